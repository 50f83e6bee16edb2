// The PPDU post's test rig: the hardware scheduler and air models in
// place with the post's settings at their defaults, and the users of a
// schedule command for one peer's TID at OFDM 6 Mbit/s.
#pragma once

#include <cstdint>

#include "hw/hw_air.h"
#include "hw/hw_hwsch.h"
#include "sched/sched_algo_cmd.h"
#include "wal/wal_rate.h"
#include "wal/wal_tx_send_ppdu.h"
#include "wal/wal_tx_seq.h"

namespace tx_post_rig {

/* Installs the models and resets the settings. */
inline void start()
{
    hw_hwsch::install();
    hw_air::reset();
    g_wal_tx_seq_cfg = wal_tx_seq_cfg{};
    g_tx_send_post_cfg = tx_send_post_cfg{};
}

/* The n users all serve tid of peer, every rate OFDM 6 Mbit/s. */
inline void users_of(sched_user_rec *users, uint32_t n, wal_tid *tid, wal_peer *peer)
{
    for (uint32_t i = 0; i < n; i++) {
        sched_user_rec &u = users[i];
        u.tidq = tid;
        u.peer = peer;
        u.sw_peer_id = peer->sw_peer_id;
        for (uint16_t &r : u.rix)
            r = rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_OFDM, 0, WIFIOFDM_6_MBPS_E), 0);
    }
}

}  // namespace tx_post_rig
