/*
 * The entries of the receive path's per-user update and of its uplink
 * hook at the end of a PPDU (see wal_rx_user.h): each hands every call on
 * to its work in wal_rx_user.cpp.  They sit in a file of their own so that
 * a test can link its own entries ahead of the WAL's library; they only
 * pass the record on, so one compile serves either layout of it.
 */
#include "wal/wal_rx_user.h"

void wal_rx_ppdu_user_update(wal_pdev *pdev, wal_rx_ppdu_status *rec, uint32_t user)
{
    wal_rx_ppdu_user_apply(pdev, rec, user);
}

void wal_rx_uplink_ppdu_done(wal_pdev *pdev, wal_rx_ppdu_status *rec, void *relayed)
{
    wal_rx_uplink_ppdu_complete(pdev, rec, relayed);
}
