/*
 * Per-user receive updates and uplink queue depths of one PPDU.
 *
 * One four-user HE trigger-based response to a basic trigger: each user a
 * QoS Data frame whose QoS Control carries a Queue Size for two TIDs and
 * whose HT Control carries a BSR A-Control, run through the per-user
 * updates (counters, airtime, peer events, the queue-depth update with
 * its BSR and Queue Size steps, the efficiency estimate, the AC post
 * update, the basic-trigger and smart-trigger updates and the A-Control
 * walk); beside a plain copy of the users' eight Queue Size bytes into a
 * per-station table.  The soc's peer table, the four stations with their
 * uplink TIDs and the trigger descriptor are the rig's own, put in for the
 * run and taken out after.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "bench/ul_stations_rig.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "sched/sched_algo_trigger.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_rx_user.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_send_selfgen.h"
#include "wal/wal_vdev.h"

namespace {

alignas(4096) uint8_t g_mem[1u << 20];
constexpr uint32_t kUsers = 4;
constexpr uint32_t kUlTids = 4; /* 25-28 */

struct rig : bench::ul_stations<kUsers> {
    wal_tid tid[kUsers][kUlTids]{};
    wal_tx_selfgen_desc *desc = nullptr;
    wal_rx_ppdu_status rec{};

    rig() : ul_stations(g_mem, sizeof(g_mem), QPEER_F_DATA_ALLOWED)
    {
        for (uint32_t p = 0; p < kUsers; p++) {
            /* The station's uplink TIDs exist: the first reports find them. */
            for (uint32_t t = 0; t < kUlTids; t++) {
                wal_tid *x = &tid[p][t];
                x->tid_info = (uint16_t)((25u + t) << 5);
                x->owner = &q[p];
                x->next = peer[p].tid_head;
                peer[p].tid_head = x;
                q[p].tid_created_tidmask |= 1u << (25u + t);
            }
        }
    }
    void enter()
    {
        put_in(false);
        wal_rx_user_reset();
        wal_tx_selfgen_seq sg{};
        sg.num_users = kUsers;
        desc = wal_tx_selfgen_desc_alloc(&pdev, &sg, 0, SG_TRIG_BASIC);
        rec = ppdu();
    }
    void leave()
    {
        if (desc != nullptr)
            wal_tx_selfgen_desc_free(&pdev, desc, 0);
        desc = nullptr;
        wal_rx_user_reset();
        take_out();
    }
    /* The response as the receive walk leaves its record. */
    wal_rx_ppdu_status ppdu() const
    {
        wal_rx_ppdu_status r{};
        r.ppdu_id = 7;
        r.ppdu_timestamp = 100000;
        r.ppdu_dur_us = 1200;
        r.reception_kind = 4;
        r.phy_err_code = WAL_RX_PHY_ERR_NONE;
        r.n_users = kUsers;
        r.user_mask = 0xF;
        for (uint32_t i = 0; i < kUsers; i++) {
            wal_rx_ppdu_user &u = r.users[i];
            u.sw_peer_id = (uint16_t)(i + 1);
            u.valid = WAL_RX_UV_FC | WAL_RX_UV_QOS | WAL_RX_UV_HT | WAL_RX_UV_TRIG_RESP;
            u.fc_field = 0x0088;
            u.qos_control_field = 0x10;
            /* BSR: ACI bitmap BE and VI, Delta TID 0, ACI High VI, scale 256. */
            u.ht_control_field = 3u | 3u << 2 | 5u << 6 | 2u << 12 | 1u << 14 | 20u << 16 | 60u << 24;
            u.qsize[0] = 0x50; /* TID 0: 1024 + 16 x 256 */
            u.qsize[5] = 0x3F; /* TID 5: 1008 */
            u.qos_data_tid_bitmap = u.qos_data_tid_eosp_bitmap = 0x21;
            u.ul_rate_info =
                desc != nullptr ? 1u << 30 | wal_tx_selfgen_desc_index(&pdev, desc) | (desc->id & 0xFFu) << 8 : 0u;
            u.mpdu_counts = 3u << 14;
            u.rx_mpdu_bytes_count = 4500;
            u.received_psdu_ok_bytes = 4500;
            u.null_delims = 20;
            r.peers[i] = const_cast<wal_peer *>(&peer[i]);
        }
        return r;
    }
};

rig &the_rig()
{
    static rig r;
    return r;
}

BENCH_OP void bench_op_ul_ppdu(rig &r)
{
    for (uint32_t i = 0; i < kUsers; i++)
        wal_rx_ppdu_user_update(&r.pdev, &r.rec, i);
}

void BM_UlPerUserQdepth4Users(benchmark::State &state)
{
    rig &r = the_rig();
    if (!r.ok) {
        state.SkipWithError("no descriptor pool");
        return;
    }
    r.enter();
    const uint32_t updates0 = wal_rx_ul_stats_get()->updates;
    for (auto _ : state)
        bench_op_ul_ppdu(r);
    const bool each = wal_rx_ul_stats_get()->updates - updates0 == kUsers * state.iterations();
    const bool depth = wal_rx_ul_ac_qdepth(1, WAL_RX_UL_AC_BE) != 0;
    r.leave();
    state.SetItemsProcessed(state.iterations());
    if (!each || !depth)
        state.SkipWithError("a user was not updated or no queue depth was kept");
}
BENCHMARK(BM_UlPerUserQdepth4Users);

/* The plain copy: each user's eight Queue Size bytes into its station's
 * row. */
BENCH_OP void bench_op_plain_qsize_copy(uint8_t (*rows)[8], const wal_rx_ppdu_status *rec)
{
    for (uint32_t i = 0; i < kUsers; i++)
        memcpy(rows[rec->users[i].sw_peer_id & 15u], rec->users[i].qsize, 8);
}

void BM_PlainQsizeCopy(benchmark::State &state)
{
    static uint8_t rows[16][8];
    rig &r = the_rig();
    const wal_rx_ppdu_status rec = r.ppdu();
    for (auto _ : state) {
        bench_op_plain_qsize_copy(rows, &rec);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainQsizeCopy);

}  // namespace

BENCH_RATIO("BM_UlPerUserQdepth4Users", "BM_PlainQsizeCopy", "vs_plain_qsize_copy");
