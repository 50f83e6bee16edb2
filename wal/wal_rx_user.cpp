/*
 * Per-user updates of a received PPDU.  See wal_rx_user.h.
 */
#include "wal/wal_rx_user.h"

#include "wal/wal_rx_status.h"

static wal_rx_user_rec g_wal_rx_user;

wal_rx_user_rec *wal_rx_user_rec_get(void) { return &g_wal_rx_user; }

void wal_rx_ppdu_user_update(wal_pdev *pdev, wal_rx_ppdu_status *rec, uint32_t user)
{
    (void)pdev;
    if (rec == nullptr || user >= WAL_RX_PPDU_USERS)
        return;
    g_wal_rx_user.user_updates++;
    g_wal_rx_user.last_user = user;
    g_wal_rx_user.last_ppdu_id = rec->ppdu_id;
    g_wal_rx_user.last_sw_peer_id = rec->users[user].sw_peer_id;
    g_wal_rx_user.last_peer = rec->peers[user];
}

void wal_rx_uplink_ppdu_done(wal_pdev *pdev, wal_rx_ppdu_status *rec, void *relayed)
{
    (void)pdev, (void)rec, (void)relayed;
    g_wal_rx_user.ppdu_done++;
}
