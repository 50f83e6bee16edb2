/*
 * Self-generated PPDUs (see wal_tx_send_selfgen.h).
 *
 * The transmit completion DSR on "WLAN TAC0" returns the descriptors of
 * BFRP and MU-BAR triggers here.  No descriptor pool is kept in this file:
 * a returned descriptor is counted and left to its owner.
 */
#include "wal/wal_tx_send_selfgen.h"

namespace {
uint32_t g_freed;
}

void wal_tx_selfgen_desc_free(void *desc)
{
    if (desc != nullptr)
        g_freed++;
}

uint32_t wal_tx_selfgen_desc_freed(void) { return g_freed; }
