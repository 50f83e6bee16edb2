/*
 * The receive-local ring and the return of a dropped frame's buffers (see
 * wal_rx.h), which the image does not model: a notification is taken
 * (the ring is never full), and a frame the duplicate check drops holds no
 * status buffer of the posting window (data frames reach the firmware
 * through its hand-off port), so nothing goes back to a ring.  They sit in
 * a file of their own so that a test can link its own ahead of the WAL's
 * library.
 */
#include "wal/wal_rx.h"

uint32_t wal_rx_local_notify(wal_pdev *pdev, uint32_t type, uint32_t value, uint32_t flags, const void *block)
{
    (void)pdev, (void)type, (void)value, (void)flags, (void)block;
    return WAL_RX_LOCAL_NOTIFY_OK;
}

void wal_rx_stats_from_de(const void *status) { (void)status; }
