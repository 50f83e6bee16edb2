/*
 * The uplink trigger list's peer removal (see the header: the call is
 * recorded; there is no list to remove the peer's TIDs from).
 */
#include "wal/wal_rx_ul_trig.h"

namespace {
wal_rx_ul_remove_rec g_remove;
}

void wal_rx_ul_peer_list_remove(wal_peer *peer)
{
    g_remove.calls++;
    g_remove.last = peer;
}

wal_rx_ul_remove_rec *wal_rx_ul_remove_rec_get(void) { return &g_remove; }
