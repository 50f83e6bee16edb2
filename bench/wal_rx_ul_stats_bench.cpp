/*
 * The per-user uplink receive statistics: one HE OFDMA PPDU of four data
 * users (each its own station, MCS 7, no trigger descriptor), each user's
 * update as the per-user receive processing calls it: the share, the MSDU
 * classes, the payload estimate, the receive rate histogram, the station's
 * and its vdev's rate counts and the robust response sample of a capable
 * station; beside a plain copy of the users'
 * words.  Nothing is allocated: the record and the stations are the
 * rig's, put in for the run and taken out after.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "bench/ul_stations_rig.h"
#include "wal/wal_rc_peer.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_rx_ul_stats.h"

namespace {

alignas(4096) uint8_t g_mem[1u << 20];
constexpr uint32_t kUsers = 4;
constexpr uint32_t kMcs = 7, kBw40 = 1, kHe = 4;

struct rig : bench::ul_stations<kUsers> {
    wal_rx_ppdu_status rec{};

    rig() : ul_stations(g_mem, sizeof(g_mem), QPEER_F_AUTHORIZED)
    {
        rec.reception_kind = kHe;
        rec.bw = kBw40;
        rec.ppdu_dur_us = 500;
        rec.n_users = kUsers;
        rec.user_mask = (1u << kUsers) - 1u;
        for (uint32_t i = 0; i < kUsers; i++) {
            wal_rx_ppdu_user &u = rec.users[i];
            u.sw_peer_id = (uint16_t)(i + 1);
            u.valid = WAL_RX_UV_FC | WAL_RX_UV_QOS;
            u.fc_field = 0x0088;
            u.seq_ctrl = (uint16_t)(0x100 * (i + 1));
            u.rate = kMcs;
            u.mpdu_counts = 4u << 14;
            u.received_psdu_ok_bytes = 6000;
            u.msdu_cnt[0] = 1, u.msdu_cnt[1] = 1, u.msdu_cnt[2] = 6, u.msdu_cnt[3] = 2;
            rec.peers[i] = &peer[i];
        }
    }
};

rig &the_rig()
{
    static rig r;
    return r;
}

BENCH_OP void bench_op_ul_user_stats(rig *r, uint32_t i)
{
    wal_rx_mu_edca_traffic_stats(&r->pdev, &r->peer[i], &r->rec, i, &r->rec.users[i], 1, 0);
}

void BM_UlUserStats(benchmark::State &state)
{
    rig &r = the_rig();
    r.put_in(false);
    wal_rx_ul_stats_reset();
    for (uint32_t i = 0; i < kUsers; i++) {
        wal_rx_robust_sta *s = wal_rx_robust_sta_get(i + 1);
        s->capable = 1, s->needed = 1, s->has_slots = 1;
    }
    uint64_t n = 0;
    for (auto _ : state) {
        const uint32_t i = (uint32_t)(n++ % kUsers);
        bench_op_ul_user_stats(&r, i);
    }
    const wal_rc_rate_hist *h = wal_rx_ul_rx_hist_get(0);
    const bool ran = h != nullptr && h->rate[0][kBw40][kMcs] == (uint32_t)n &&
                     wal_rx_ul_stats_counts_get()->tcp_dominated == (uint32_t)n &&
                     wal_rx_robust_sta_get(1)->samples != 0;
    wal_rx_ul_stats_reset();
    r.take_out();
    state.SetItemsProcessed(state.iterations());
    if (!ran)
        state.SkipWithError("a user's update did not count its rate, its MSDUs and its robust sample");
}
BENCHMARK(BM_UlUserStats);

BENCH_OP void bench_op_plain_copy(uint32_t *dst, const wal_rx_ppdu_user *u) { memcpy(dst, u, sizeof(*u)); }

void BM_PlainUlUserCopy(benchmark::State &state)
{
    rig &r = the_rig();
    static uint32_t words[sizeof(wal_rx_ppdu_user) / 4 + 1];
    uint64_t n = 0;
    for (auto _ : state) {
        bench_op_plain_copy(words, &r.rec.users[n++ % kUsers]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainUlUserCopy);

}  // namespace

BENCH_RATIO("BM_UlUserStats", "BM_PlainUlUserCopy", "vs_plain_copy");
