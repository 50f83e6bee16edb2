/*
 * Each user of a received PPDU updates its station, and the stations'
 * uplink queue depths are kept.
 *
 * Both run on "WLAN BE" from the receive status walk.  They record their
 * calls (the user, the PPDU id and the user's peer); no station, uplink
 * queue depth or trigger state is updated.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_peer;
struct wal_rx_ppdu_status;

/* The per-user updates of user (0-3) of the record. */
void wal_rx_ppdu_user_update(wal_pdev *pdev, wal_rx_ppdu_status *rec, uint32_t user);
/* The uplink hook at the end of a PPDU (record or none, relayed trigger
 * descriptor or none). */
void wal_rx_uplink_ppdu_done(wal_pdev *pdev, wal_rx_ppdu_status *rec, void *relayed);

struct wal_rx_user_rec {
    uint32_t user_updates;
    uint32_t last_user;
    uint16_t last_ppdu_id;
    uint16_t last_sw_peer_id;
    wal_peer *last_peer;
    uint32_t ppdu_done;
};
wal_rx_user_rec *wal_rx_user_rec_get(void);
