/*
 * The transmit time-to-live check (see wal_tx_ttl.h).  The frames queued
 * on a TID carry no expiry time, so nothing expires here.
 */
#include "wal/wal_tx_ttl.h"

uint32_t tx_send_ttl_check(wal_pdev *pdev, wal_tid *tid)
{
    (void)pdev, (void)tid;
    return 0;
}
