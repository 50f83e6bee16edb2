/*
 * A multi-link peer's receive block-ack set-up that came before every one
 * of its links exists (see mlo_blockack.h): it is not sent, and this entry
 * keeps nothing.  It sits in a file of its own so that a test can link its
 * own entry ahead of the WAL's library.
 */
#include "wal/mlo_blockack.h"

void wal_ml_ba_rx_setup_defer(const wal_ml_peer *ml, uint32_t tid, uint32_t ssn, uint32_t window, uint32_t start)
{
    (void)ml, (void)tid, (void)ssn, (void)window, (void)start;
}
