/*
 * The QoS pass in process on the data engine's soc, with three authorised
 * stations of the access point: the qualification of a TID for the
 * transmit modes, the threshold and duration paths of the mode choice,
 * downlink or uplink, the candidate-list selection (limits, MBSSID
 * options, link indexes), the histories, the BSRP ordering, the pass's
 * own outcomes, and the result builder (SU fallback, stream budget, the
 * OFDMA user cap, burst pruning, mixed multi-link users), each failure
 * checked against the node, user and RU pools.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/log/wlan_log_mem.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/ratectrl.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_dbg.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_rr.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_txmode.h"
#include "tests/support/sched_trigger_fixture.h"
#include "wal/wal_dev.h"
#include "wal/wal_rate.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_rc_peer.h"
#include "wal/wal_rc_vdev.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_vdev.h"

namespace {

using namespace sched_trigger_test;

const uint8_t kMacB[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x51};
const uint8_t kMacC[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x52};

/* Log records of format fmt written since seq, each as its arguments. */
std::vector<std::vector<uint32_t>> logs_since(uint32_t seq, const char *fmt)
{
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            out.emplace_back(r.args, r.args + r.nargs);
    }
    return out;
}

constexpr const char *kOvsLog = "OFDMA_VS_MDSB_SCHED_DECISION: Selected_Tx_Mode : %d, avg_psdu_dur_us : %d, "
                                "avg_chan_acc_lat_us : %d, num_active_clients : %d";
constexpr const char *kDurSelLog = "Duration based AC %u selected tx mode %d => tx latency %d : Max users %d "
                                   "candidate_list->num_entries %d chan_access_let %d \n";
constexpr const char *kDurTxopLog =
    "Duration based AC %u num_txop %d, over_head %d, avg_chan_acc_lat_us %d, gain %d, total_latency %d\n";
constexpr const char *kTwtLog = "twt_dbg: twt_sched_algo_qos returned (CL empty): txqid=%d";
constexpr const char *kCapLog = "ofdma_user_cap: tx_mode: %d, num_users: %d, sta_count_having_short_payload: %d, "
                                "ul_sta_count_having_low_mcs: %d, truncate_candidate_list: %d";

/* Where the three pools stand. */
struct pool_counts {
    uint32_t nodes, ru, user_free;
    bool operator==(const pool_counts &o) const { return nodes == o.nodes && ru == o.ru && user_free == o.user_free; }
};

class QosPass : public ThreeStationSchedTest {
protected:
    QosPass() : ThreeStationSchedTest(kMacB, kMacC) {}
    sched_qos_pass *ps = nullptr;
    sched_txq_ctxt *q = nullptr;
    sched_txq_pass *tp = nullptr;
    std::vector<wal_tid *> tids; /* TIDs 0-7 of the first station */
    sched_qos_container conts[SCHED_MODE_CANDS] = {};
    sched_qos_container *saved_head[2] = {};

    void SetUp() override
    {
        ThreeStationSchedTest::SetUp();
        if (HasFatalFailure())
            return;
        ps = sched_algo_qos_pass(ctx);
        ASSERT_NE(ps, nullptr);
        q = &ctx->txq[1];
        tp = sched_algo_txq_pass(q);
        for (uint32_t n = 0; n < 8; n++)
            tids.push_back(tid_of(peer, n));
        ctx->result.max_users = 8;
        q->user_cap = 8;
        for (uint32_t l = 0; l < 2; l++)
            saved_head[l] = ctx->qos->txq[q->txq_id].list[l].head;
    }
    void TearDown() override
    {
        if (ctx != nullptr && ctx->qos != nullptr)
            for (uint32_t l = 0; l < 2; l++)
                ctx->qos->txq[q->txq_id].list[l].head = saved_head[l];
        TxSchedTest::TearDown();
    }
    pool_counts pools() const
    {
        uint32_t f = 0;
        for (pool_mgr_pool *p : ctx->user_pool->pool)
            if (p != nullptr)
                f += p->free_count;
        return {ps->node_in_use, ps->ru_in_use, f};
    }
    /* A result as the round clears it. */
    sch_result *fresh(uint32_t mode)
    {
        sch_result *res = &ctx->result;
        memset(res, 0, SCH_RESULT_PASS_BYTES);
        res->dl.tail = &res->dl.head;
        res->ul.tail = &res->ul.head;
        res->candidates = 1;
        res->max_users = 8;
        res->tx_mode = mode;
        return res;
    }
    /* Candidates of a mode in the table, with containers listed on the
     * queue's list l in the same order. */
    void table(uint32_t mode, uint32_t n, int32_t dur_sum, uint32_t list)
    {
        sched_mode_cand &m = ps->mode[mode];
        for (uint32_t i = 0; i < n; i++) {
            conts[i].mode_mask |= 1u << mode;
            conts[i].code = 16;
            conts[i].next = i + 1 < n ? &conts[i + 1] : nullptr;
            m.tidq[i] = tids[i % tids.size()];
            m.cont[i] = &conts[i];
            m.dur[i] = n != 0 ? (uint16_t)((dur_sum / (int32_t)n) + 50) : 0u;
        }
        m.count = (uint8_t)n;
        m.dur_sum = dur_sum;
        ps->lst[list].mode_mask |= 1u << mode;
        ctx->qos->txq[q->txq_id].list[list].head = &conts[0];
    }
    /* A node of t in list l with flags and fields set by f. */
    template <typename F>
    sched_cand_node *node(sched_cand_list *l, wal_tid *t, F f)
    {
        sched_cand_node *n = sched_cand_node_alloc(ps);
        EXPECT_NE(n, nullptr);
        if (n == nullptr)
            return nullptr;
        sched_cand_node_init(n, t, nullptr, 0, 0, 0, nullptr, 16);
        f(n);
        sched_cand_list_append(l, n);
        return n;
    }
    sched_cand_node *node(sched_cand_list *l, wal_tid *t)
    {
        return node(l, t, [](sched_cand_node *) {});
    }
    /* n host frames on TID tidno of p, the TID registered. */
    wal_tid *queued(wal_peer *p, uint32_t tidno, uint32_t n = 1)
    {
        wal_tid *t = tid_of(p, tidno);
        for (uint32_t i = 0; i < n; i++) {
            fr_prm fr = host_frame(p, tidno, 60, 0x00801000u + i * 0x100u);
            EXPECT_EQ(enque(p, t, fr), 0u);
        }
        on_thread(kSched, [&] { sched_algo_tid_register(t); });
        return t;
    }
    void clear_lists()
    {
        for (sched_cand_list &l : tp->cl)
            sched_cand_list_free(ps, &l);
        sched_algo_reset_mode_candidates(ctx);
        for (auto &c : conts)
            c = sched_qos_container{};
    }
};

/* ---- qualification ---------------------------------------------------------------------------------- */

/* The uplink walk reaches mode 13, whose limit of 0 users takes nothing;
 * the walk stops after the first mode the TID joins unless it is asked
 * to join every one. */
TEST_F(QosPass, QualificationReachesModeThirteenWithoutCandidates)
{
    EXPECT_EQ(g_max_candidates_per_tx_mode[13], 0u);
    sch_result *res = fresh(0);
    sched_qos_container c{};
    c.code = 16;
    on_thread(kSched, [&] {
        sched_algo_reset_mode_candidates(ctx);
        EXPECT_EQ(sched_algo_tid_qualify_modes(q, tids[0], res, &c, 500, 16, 0, 1, 0, 1u << 13, SCHED_LIST_UL), 0u);
        EXPECT_EQ(ps->mode[13].count, 0u);
        /* Downlink: mode 0 and, with add-to-all, mode 0 only of {0}. */
        EXPECT_EQ(sched_algo_tid_qualify_modes(q, tids[0], res, &c, 500, 16, 0, 1, 0, 1u << 0, SCHED_LIST_DL), 1u);
        EXPECT_EQ(ps->mode[0].count, 1u);
        EXPECT_EQ(ps->mode[0].dur_sum, 450);
        /* A disabled mode is skipped and counted. */
        q->disabled_modes = 1u << 0;
        const uint32_t skips = ps->disabled_skips;
        EXPECT_EQ(sched_algo_tid_qualify_modes(q, tids[1], res, &c, 500, 16, 0, 1, 0, 1u << 0, SCHED_LIST_DL), 0u);
        EXPECT_EQ(ps->disabled_skips, skips + 1u);
        q->disabled_modes = 0;
        /* The descriptor guard: 15 % of the total above the free count. */
        ps->desc_total = 1000;
        ps->desc_free = 149;
        const uint32_t guard = ps->guard_skips;
        EXPECT_EQ(sched_algo_tid_qualify_modes(q, tids[1], res, &c, 500, 16, 0, 1, 0, 1u << 4, SCHED_LIST_DL), 0u);
        EXPECT_EQ(ps->guard_skips, guard + 1u);
        ps->desc_total = ps->desc_free = 0;
        sched_algo_reset_mode_candidates(ctx);
    });
}

/* The walk's count of the modes a TID passes for want of room: one guard
 * skip per allowed mode under the descriptor guard and one disabled skip
 * per allowed mode the queue disabled, however many of each it is
 * allowed. */
TEST_F(QosPass, RoomSkipsCountEveryGuardedAndEveryDisabledModeAllowed)
{
    sch_result *res = fresh(0);
    struct row {
        uint32_t allowed, guard, disabled;
    };
    /* Uplink modes 8-11 under the guard, 6 and 7 disabled. */
    const row rows[] = {
        {0, 0, 0},
        {1u << 8, 1, 0},
        {1u << 8 | 1u << 10, 2, 0},
        {0xFu << 8, 4, 0},
        {1u << 6, 0, 1},
        {1u << 6 | 1u << 7 | 1u << 9, 1, 2},
        {1u << 12 | 1u << 13, 0, 0},
    };
    on_thread(kSched, [&] {
        sched_algo_reset_mode_candidates(ctx);
        ps->desc_total = 1000;
        ps->desc_free = 149;
        q->disabled_modes = 1u << 6 | 1u << 7;
        sched_mode_room r{};
        sched_algo_mode_room_read(q, res, SCHED_LIST_UL, &r);
        for (const row &w : rows) {
            SCOPED_TRACE(testing::Message() << std::hex << w.allowed);
            const uint32_t g0 = ps->guard_skips, d0 = ps->disabled_skips;
            sched_algo_mode_room_skips(&r, w.allowed);
            EXPECT_EQ(ps->guard_skips - g0, w.guard);
            EXPECT_EQ(ps->disabled_skips - d0, w.disabled);
        }
        q->disabled_modes = 0;
        ps->desc_total = ps->desc_free = 0;
        sched_algo_reset_mode_candidates(ctx);
    });
}

/* The walk's room after a qualification: with the room read once, each
 * step moves the counts of some modes and tells the room which; the room
 * then reads as the modes' room read anew, under the result's user
 * limit, a combined-BSRP uplink pass (its BSRP modes always have room),
 * the descriptor guard and disabled modes. */
TEST_F(QosPass, TheRoomAfterAQualificationIsTheRoomReadAgain)
{
    struct step {
        uint32_t mode, add; /* the candidates mode takes */
    };
    struct row {
        const char *name;
        uint32_t list, user_limit, comb, guarded, disabled;
        std::vector<step> steps;
    };
    const row rows[] = {
        {"DL OFDMA fills to its limit of 4", SCHED_LIST_DL, 0, 0, 0, 0, {{4, 1}, {4, 1}, {4, 1}, {4, 1}, {0, 1}}},
        {"SU and both OFDMA modes", SCHED_LIST_DL, 0, 0, 0, 0, {{0, 7}, {5, 4}, {0, 1}, {4, 3}, {4, 1}}},
        {"the result's limit of 2 users", SCHED_LIST_DL, 2, 0, 0, 0, {{0, 1}, {4, 1}, {0, 1}, {4, 1}}},
        {"under the guard, SU disabled", SCHED_LIST_DL, 0, 0, 1, 1u << 0, {{4, 2}, {0, 8}, {4, 2}}},
        {"uplink, BSRP combined", SCHED_LIST_UL, 0, 1, 0, 0, {{10, 4}, {10, 2}, {8, 4}, {11, 5}, {6, 8}}},
        {"uplink, the result's limit of 1", SCHED_LIST_UL, 1, 0, 0, 1u << 7, {{9, 1}, {6, 1}, {12, 1}}},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.name);
        sch_result *res = fresh(0);
        res->pass_user_limit = (uint8_t)w.user_limit;
        on_thread(kSched, [&] {
            sched_algo_reset_mode_candidates(ctx);
            tp->comb_bsrp = (uint8_t)w.comb;
            ps->desc_total = w.guarded ? 1000u : 0u;
            ps->desc_free = w.guarded ? 149u : 0u;
            q->disabled_modes = w.disabled;
            sched_mode_room r{};
            sched_algo_mode_room_read(q, res, w.list, &r);
            for (size_t i = 0; i < w.steps.size(); i++) {
                SCOPED_TRACE(i);
                ps->mode[w.steps[i].mode].count += (uint8_t)w.steps[i].add;
                sched_algo_mode_room_joined(&r, 1u << w.steps[i].mode);
                sched_mode_room again{};
                sched_algo_mode_room_read(q, res, w.list, &again);
                EXPECT_EQ(r.room, again.room);
                EXPECT_EQ(r.guard, again.guard);
                EXPECT_EQ(r.disabled, again.disabled);
            }
            for (uint32_t m = 0; m < SCHED_MODE_NONE; m++)
                ps->mode[m].count = 0;
            sched_algo_reset_mode_candidates(ctx);
            tp->comb_bsrp = 0;
            ps->desc_total = ps->desc_free = 0;
            q->disabled_modes = 0;
        });
    }
}

/* The aggregation sizing's kept shares over random changes: users of
 * the three stations, each step changing one input or none (the users,
 * a user's rate, bandwidth index, queue or target, the peers' A-MSDU
 * limit, the PPDU duration, the budgets, the small-MPDU limit, the
 * two-MSDU rate); the sizing with the cache gives every user the target
 * the sizing without it gives, with the same count of zero targets, and
 * each step that changed nothing takes the kept shares. */
TEST_F(QosPass, TheAggregationSizingsKeptSharesAreWhatASizingAgainGives)
{
    std::mt19937 rng(154u);
    auto pick = [&](uint32_t n) { return (uint32_t)(rng() % n); };
    const uint16_t rixes[] = {
        rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_OFDM, 0, 0), 0),
        rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_OFDM, 0, 7), 0),
        rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HT, 0, 7), 0),
        rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, 0, 0), 0),
        rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, 1, 7), 0),
        rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, 1, 11), 0),
    };
    wal_peer *peers[3] = {peer, pb, pc};
    /* The users' TIDs: TID 0 of each station, their queues set here. */
    wal_tid t[3]{};
    struct user_in {
        uint16_t rix;
        uint8_t bw;
        uint32_t target;
    } in[3];
    for (uint32_t i = 0; i < 3; i++) {
        t[i].owner = qp(peers[i]);
        t[i].frq.num_mpdus = 100;
        t[i].frq.bytes = 150000;
        in[i] = {rixes[4], 0, 0xFFFF};
    }
    wal_vdev_rate *vr = wal_vdev_rate_get(peer->vdev);
    ASSERT_NE(vr, nullptr);
    const uint8_t limit0 = vr->aggr_limit[0];
    const uint32_t bitmap0 = wal_pdev_get_aggr_tid_bitmap(peer->pdev);
    const uint32_t type0[3] = {qp(peer)->type_flags, qp(pb)->type_flags, qp(pc)->type_flags};
    wal_pdev_set_aggr_tid_bitmap(peer->pdev, 1u << 0);
    for (wal_peer *p : peers)
        qp(p)->type_flags |= 2u << QPEER_T_ASSOC_SHIFT;
    vr->aggr_limit[0] = 7;
    ASSERT_EQ(wal_rc_peer_max_ampdu_bytes(&t[0]), 7u) << "the A-MSDU limit follows the vdev's aggregation limit";
    uint32_t users = 3, dur = 5000;
    const sched_algo_aggr_cfg cfg0 = g_sched_aggr_cfg;
    const uint8_t cache0 = g_sched_qos_cfg.elig_cache;
    /* One sizing of the users as they stand: their targets. */
    auto size = [&](bool cache) {
        g_sched_qos_cfg.elig_cache = cache ? 1u : 0u;
        sch_result *res = fresh(4);
        res->ppdu_dur_us = dur;
        sched_user_rec u[3]{};
        for (uint32_t i = 0; i < users; i++) {
            u[i].tidq = &t[i];
            u[i].rix[0] = in[i].rix;
            u[i].ru_size[0] = 5;
            u[i].bw_idx = in[i].bw;
            u[i].num_frames = in[i].target;
            sched_user_list_append(&res->dl, &u[i]);
            res->user_tidq[res->num_users++] = &t[i];
        }
        const uint32_t zero0 = g_sched_aggr_cfg.zero_targets;
        sched_algo_aggr_size_calc(res);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < users; i++)
            out.push_back(u[i].num_frames);
        out.push_back(g_sched_aggr_cfg.zero_targets - zero0);
        res->dl.head = nullptr;
        res->dl.tail = &res->dl.head;
        return out;
    };
    uint32_t unchanged = 0;
    for (uint32_t step = 0; step < 1000; step++) {
        SCOPED_TRACE(step);
        const uint32_t what = pick(13), who = pick(3);
        switch (what) {
        case 0: users = 1 + pick(3); break;
        case 1: in[who].rix = rixes[pick(6)]; break;
        case 2: in[who].bw = pick(8) == 0 ? 5u : 0u; break;
        case 3: {
            /* The queue's depth at the same average size, or its bytes. */
            const uint32_t avg = t[who].frq.num_mpdus > 0 ? t[who].frq.bytes / (uint32_t)t[who].frq.num_mpdus : 1000u;
            t[who].frq.num_mpdus = (int16_t)(1 + pick(pick(2) != 0 ? 40u : 400u));
            t[who].frq.bytes = (uint32_t)t[who].frq.num_mpdus * avg;
            break;
        }
        case 12: t[who].frq.bytes = (uint32_t)t[who].frq.num_mpdus * (40u + pick(1600)); break;
        case 4: in[who].target = pick(2) != 0 ? 0xFFFFu : pick(300); break;
        case 5: vr->aggr_limit[0] = (uint8_t)(1 + pick(8)); break;
        case 6: dur = pick(4) == 0 ? 100u + pick(400) : 1000u + pick(20000); break;
        case 7: g_sched_aggr_cfg.mpdu_budget = (uint16_t)(64 + pick(512)); break;
        case 8: g_sched_aggr_cfg.small_budget = (uint16_t)(64 + pick(1024)); break;
        case 9: g_sched_aggr_cfg.small_mpdu_limit = (uint16_t)(200 + pick(1500)); break;
        case 10: g_sched_aggr_cfg.two_msdu_kbps = 20000u + pick(400000); break;
        default: break; /* nothing changes */
        }
        const std::vector<uint32_t> plain = size(false);
        const uint32_t kept0 = sched_algo_aggr_kept_count();
        EXPECT_EQ(size(true), plain);
        if (what == 11 && step != 0) {
            EXPECT_EQ(sched_algo_aggr_kept_count(), kept0 + 1u) << "an unchanged sizing takes the kept shares";
            unchanged++;
        }
    }
    EXPECT_GT(unchanged, 10u);
    /* A frame queue averaging 3 GB a frame: two of its MSDUs overflow the
     * MPDU bytes' word, so the A-MSDU limit moves the shares, and a
     * sizing after a change of the limit alone is sized again. */
    users = 2;
    dur = 50000000;
    t[0].frq.num_mpdus = 1;
    t[0].frq.bytes = 3000000000u;
    in[0] = {rixes[5], 0, 0xFFFF};
    in[1] = {rixes[5], 0, 0xFFFF};
    g_sched_aggr_cfg = cfg0;
    g_sched_aggr_cfg.two_msdu_kbps = 20000;
    vr->aggr_limit[0] = 7;
    const std::vector<uint32_t> two = size(false);
    EXPECT_EQ(size(true), two);
    vr->aggr_limit[0] = 1;
    const std::vector<uint32_t> one = size(false);
    EXPECT_NE(one, two) << "the limit moves the shares";
    EXPECT_EQ(size(true), one);
    g_sched_aggr_cfg = cfg0;
    g_sched_qos_cfg.elig_cache = cache0;
    vr->aggr_limit[0] = limit0;
    wal_pdev_set_aggr_tid_bitmap(peer->pdev, bitmap0);
    qp(peer)->type_flags = type0[0];
    qp(pb)->type_flags = type0[1];
    qp(pc)->type_flags = type0[2];
}

/* ---- the threshold path ---------------------------------------------------------------------------- */

struct thr_row {
    const char *name;
    uint32_t mode0, mode4; /* candidates */
    int32_t dur4;          /* mode 4's duration sum */
    uint8_t ovs;           /* the OFDMA-versus-SU check */
    uint32_t want;
    uint32_t logs;
};

TEST_F(QosPass, ThresholdPathChoosesTheFirstQualifiedModeAndChecksOfdmaAgainstSu)
{
    const thr_row rows[] = {
        {"only mode 0", 2, 0, 0, 0, 0, 0},
        {"mode 4, check off", 0, 2, 1000, 0, 4, 0},
        {"3 below the minimum", 0, 3, 9000, 1, 0, 1},
        {"4 long PSDUs stay OFDMA", 0, 4, 8000, 1, 4, 1},
        {"4 short PSDUs stay OFDMA", 0, 4, 400, 1, 4, 1},
    };
    for (const thr_row &r : rows) {
        SCOPED_TRACE(r.name);
        g_sched_txmode_cfg.ovs_en = r.ovs;
        g_sched_txmode_cfg.ovs_log = 1;
        sch_result *res = fresh(0);
        const uint32_t seq = wlan_log_mem_written();
        const pool_counts before = pools();
        uint32_t mode = 99;
        on_thread(kSched, [&] {
            clear_lists();
            if (r.mode0)
                table(0, r.mode0, 1000, SCHED_LIST_DL);
            if (r.mode4)
                table(4, r.mode4, r.dur4, SCHED_LIST_DL);
            mode = sched_algo_select_tx_mode(q, res, 0, 0, 0, SCHED_LIST_DL);
        });
        EXPECT_EQ(mode, r.want);
        const uint32_t built = r.want == 0 ? r.mode0 : r.mode4;
        EXPECT_EQ(tp->cl[SCHED_CL_DL].count, built);
        EXPECT_EQ(tp->cl[SCHED_CL_DL].tx_mode, built != 0 ? r.want : SCHED_MODE_NONE);
        auto l = logs_since(seq, kOvsLog);
        ASSERT_EQ(l.size(), r.logs);
        if (r.logs != 0) {
            EXPECT_EQ(l[0][0], r.want);
            EXPECT_EQ(l[0][3], r.mode4);
        }
        on_thread(kSched, [&] { clear_lists(); });
        EXPECT_TRUE(pools() == before);
    }
}

/* ---- the duration path ----------------------------------------------------------------------------- */

struct dur_row {
    const char *name;
    uint32_t list;
    uint32_t mode_a, n_a;
    int32_t t_a;
    uint32_t mode_b, n_b; /* a second mode, or 14 */
    int32_t t_b;
    uint32_t mode0; /* mode-0 candidates */
    uint8_t keep;
    uint32_t want;
    int32_t want_latency; /* -1: not checked */
    int32_t su_latency;
};

TEST_F(QosPass, DurationPathComparesModesWithTheSuReference)
{
    const dur_row rows[] = {
        {"mode 4 beats SU", SCHED_LIST_DL, 4, 2, 3000, 14, 0, 0, 0, 0, 4, 3302, 3422},
        {"single UL OFDMA against SU", SCHED_LIST_UL, 8, 1, 1000, 14, 0, 0, 0, 0, 14, 1302, 1211},
        {"single UL OFDMA kept", SCHED_LIST_UL, 8, 1, 1000, 14, 0, 0, 0, 1, 8, 1302, -1},
        /* Modes without a total are no estimate. */
        {"mode 3 has no total", SCHED_LIST_DL, 3, 2, 2000, 4, 2, 3000, 0, 0, 4, 3302, 3422},
        {"UL mode 6 has no total", SCHED_LIST_UL, 6, 2, 2000, 8, 2, 3000, 0, 0, 8, 3302, 3422},
        /* A total that is not positive is no estimate either. */
        {"empty durations", SCHED_LIST_DL, 4, 2, -100, 14, 0, 0, 2, 0, 0, -1, -1},
        {"nothing estimated", SCHED_LIST_DL, 4, 2, 0, 14, 0, 0, 0, 0, 14, -1, -1},
    };
    ctx->chan_lat[q->category & 3u].avg_chan_lat = 100;
    g_sched_txmode_cfg.dur_log = 1;
    for (const dur_row &r : rows) {
        SCOPED_TRACE(r.name);
        g_sched_txmode_cfg.su_ul_ofdma_keep = r.keep;
        sch_result *res = fresh(0);
        res->dur_select = 1;
        const uint32_t seq = wlan_log_mem_written();
        uint32_t mode = 99;
        on_thread(kSched, [&] {
            clear_lists();
            if (r.mode0)
                table(0, r.mode0, 1000, r.list);
            table(r.mode_a, r.n_a, r.t_a, r.list);
            if (r.mode_b != 14) {
                sched_mode_cand &m = ps->mode[r.mode_b];
                for (uint32_t i = 0; i < r.n_b; i++) {
                    m.tidq[i] = tids[i + 4];
                    m.cont[i] = &conts[i];
                    conts[i].mode_mask |= 1u << r.mode_b;
                }
                m.count = (uint8_t)r.n_b;
                m.dur_sum = r.t_b;
                ps->lst[r.list].mode_mask |= 1u << r.mode_b;
            }
            mode = sched_algo_select_tx_mode(q, res, 0, 0, 0, r.list);
        });
        EXPECT_EQ(mode, r.want);
        auto sel = logs_since(seq, kDurSelLog);
        ASSERT_EQ(sel.size(), 1u);
        EXPECT_EQ(sel[0][1], r.want);
        EXPECT_EQ(sel[0][5], 100u);
        if (r.want_latency >= 0)
            EXPECT_EQ((int32_t)sel[0][2], r.want_latency);
        if (r.su_latency >= 0) {
            auto tx = logs_since(seq, kDurTxopLog);
            ASSERT_FALSE(tx.empty());
            EXPECT_EQ((int32_t)tx.back()[5], r.su_latency);
            EXPECT_EQ(tx.back()[4], 1000u);
        }
        if (r.want != SCHED_MODE_NONE) {
            const sched_cand_list &l = tp->cl[r.list == SCHED_LIST_UL ? SCHED_CL_UL : SCHED_CL_DL];
            EXPECT_EQ(l.tx_mode, r.want);
            EXPECT_NE(l.flags & SCHED_CL_F_DUR, r.want == 0 ? 1u : 0u);
        }
        on_thread(kSched, [&] { clear_lists(); });
    }
}

/* ---- downlink or uplink ---------------------------------------------------------------------------- */

TEST_F(QosPass, DownlinkOrUplink)
{
    float hi[SCHED_QOS_METRICS] = {5, 5, 5, 5, 5, 5, 5}, lo[SCHED_QOS_METRICS] = {1, 1, 1, 1, 1, 1, 1};
    sched_qos_container cd{}, cu{};
    /* DL list of mode dm with vector dv, UL list of mode um (nodes built by
     * uf), then the choice. */
    auto pick = [&](uint32_t dm, const float *dv, uint32_t um, const float *uv, uint32_t nu, auto uf) {
        uint32_t r = 99;
        on_thread(kSched, [&] {
            for (sched_cand_list &l : tp->cl)
                sched_cand_list_free(ps, &l);
            memcpy(cd.vec, dv, sizeof(cd.vec));
            memcpy(cu.vec, uv, sizeof(cu.vec));
            if (dm != 14) {
                node(&tp->cl[SCHED_CL_DL], tids[0], [&](sched_cand_node *n) { n->cont = &cd; });
                tp->cl[SCHED_CL_DL].tx_mode = dm;
            }
            for (uint32_t i = 0; i < nu; i++)
                node(&tp->cl[SCHED_CL_UL], tids[1 + i], [&](sched_cand_node *n) {
                    n->cont = &cu;
                    uf(n);
                });
            if (nu != 0)
                tp->cl[SCHED_CL_UL].tx_mode = um;
            r = sched_algo_pick_dl_or_ul(q);
            for (sched_cand_list &l : tp->cl)
                sched_cand_list_free(ps, &l);
        });
        return r;
    };
    auto none = [](sched_cand_node *) {};
    on_thread(kSched, [&] { sched_algo_qos_weight_config(ctx); });
    ASSERT_GT(ctx->qos->n_metrics, 0u);
    const pool_counts before = pools();
    /* Equal vectors: UL. */
    EXPECT_EQ(pick(0, hi, 10, hi, 1, none), 10u);
    EXPECT_EQ(pick(0, hi, 10, lo, 1, none), 0u);
    EXPECT_EQ(pick(14, hi, 10, lo, 1, none), 10u);
    /* 48 of the last 64 TXOPs and the per-pass count at its minimum: UL
     * for three passes in a row, then the vectors decide again. */
    ps->hist64[q->category & 3u] = 0xFFFFFFFFFFFFull;
    tp->consec_ul = 0;
    std::vector<uint32_t> got;
    for (int i = 0; i < 5; i++) {
        tp->pass_cnt = 1;
        got.push_back(pick(4, hi, 10, lo, 1, none));
    }
    EXPECT_EQ(got, (std::vector<uint32_t>{10, 10, 10, 4, 10}));
    tp->pass_cnt = 0;
    EXPECT_EQ(pick(4, hi, 10, lo, 1, none), 4u);
    ps->hist64[q->category & 3u] = 0x7FFFFFFFFFFFull; /* 47 */
    tp->pass_cnt = 1;
    tp->consec_ul = 0;
    EXPECT_EQ(pick(4, hi, 10, lo, 1, none), 4u);
    ps->hist64[q->category & 3u] = 0;
    /* The UL OFDMA worth check: three high-queue users are dropped and the
     * mode marked skipped; low-queue users only are kept. */
    tp->skipped_modes = 0;
    EXPECT_EQ(pick(14, hi, 8, hi, 3, [](sched_cand_node *n) { n->avg_txtime_us = 2000; }), 14u);
    EXPECT_NE(tp->skipped_modes & (1u << 8), 0u);
    tp->skipped_modes = 0;
    EXPECT_EQ(pick(14,
                   hi,
                   8,
                   hi,
                   3,
                   [](sched_cand_node *n) {
                       n->avg_txtime_us = 500;
                       n->ul_qdepth = 100;
                   }),
              8u);
    EXPECT_EQ(tp->skipped_modes, 0u);
    EXPECT_TRUE(pools() == before);
}

/* ---- candidate-list selection, histories, BSRP order ---------------------------------------------- */

TEST_F(QosPass, SelectionLimitsOptionsAndLinks)
{
    const pool_counts before = pools();
    /* src nodes (with field setter per index) for mode; the TIDs the
     * selected list ends with. */
    auto select = [&](uint32_t mode, uint32_t n, auto f) {
        std::vector<wal_tid *> out;
        on_thread(kSched, [&] {
            sched_cand_list *src = &tp->cl[mode >= 6 && mode <= 12 ? SCHED_CL_UL : SCHED_CL_DL];
            for (uint32_t i = 0; i < n; i++)
                node(src, tids[i], [&](sched_cand_node *x) { f(i, x); });
            src->tx_mode = mode;
            if (mode == 3 || mode == 5)
                sched_algo_cand_link_filter(q, src);
            sched_algo_candidate_list_select(q, 0, mode);
            for (sched_cand_node *x = tp->cl[SCHED_CL_SEL].head; x != nullptr; x = x->next)
                out.push_back(x->tidq);
            for (sched_cand_list &l : tp->cl)
                sched_cand_list_free(ps, &l);
        });
        return out;
    };
    auto plain = [](uint32_t, sched_cand_node *) {};
    const std::vector<wal_tid *> &t = tids;
    EXPECT_EQ(select(12, 5, plain).size(), 2u);
    EXPECT_EQ(select(4, 6, plain).size(), 4u);
    /* MBSSID options: the larger stays, a tie removes option 2. */
    const uint32_t seq = wlan_log_mem_written();
    const uint8_t opts_a[] = {1, 2, 2};
    EXPECT_EQ(select(4, 3, [&](uint32_t i, sched_cand_node *x) { x->mbssid_opt = opts_a[i]; }),
              (std::vector<wal_tid *>{t[1], t[2]}));
    const uint8_t opts_b[] = {2, 1};
    EXPECT_EQ(select(4, 2, [&](uint32_t i, sched_cand_node *x) { x->mbssid_opt = opts_b[i]; }),
              (std::vector<wal_tid *>{t[1]}));
    EXPECT_EQ(
        logs_since(seq, "MBSSID_CTRL_FRM_DBG Option 2 is selected since the peers selected from option 2 is high \n")
            .size(),
        1u);
    EXPECT_EQ(
        logs_since(seq, "MBSSID_CTRL_FRM_DBG Option 1 is selected since the peers selected from option 1 is high \n")
            .size(),
        1u);
    EXPECT_EQ(
        logs_since(seq, "MBSSID_CTRL_FRM_DBG Peer is not removed since it is a part of both the options \n").size(),
        3u);
    /* An 11be selection over links 0, 1 and 2 keeps the first two. */
    const uint8_t links[] = {0, 1, 2, 0};
    EXPECT_EQ(select(5, 4, [&](uint32_t i, sched_cand_node *x) { x->link_idx = links[i]; }),
              (std::vector<wal_tid *>{t[0], t[1], t[3]}));
    EXPECT_TRUE(pools() == before);

    /* 32 passes of mode 4 (sequence type 4). */
    const uint32_t ac = q->category & 3u;
    for (int i = 0; i < 32; i++)
        sched_algo_dl_ofdma_history_update(ctx, ac, sched_algo_tx_mode_to_seq_type(4, q->txq_id));
    EXPECT_EQ(__builtin_popcount(ps->hist_ax[ac]), 32);
    EXPECT_EQ(ps->hist_be[ac], 0u);

    /* BSRP order for mode 10: eligible TIDs (container flag 8) first, by
     * queue value, and nothing past the limit. */
    sched_mode_cand m{};
    sched_qos_container elig{}, other{};
    elig.flags = 8;
    const uint32_t lens[] = {300, 100, 50, 200, 400};
    for (uint32_t i = 0; i < 5; i++)
        t[i]->frq.bytes = lens[i];
    (void)sched_algo_cand_sorted_insert(&m, 10, t[0], &other, 0, 0, 3);
    (void)sched_algo_cand_sorted_insert(&m, 10, t[1], &elig, 0, 0, 3);
    (void)sched_algo_cand_sorted_insert(&m, 10, t[2], &other, 0, 0, 3);
    (void)sched_algo_cand_sorted_insert(&m, 10, t[3], &elig, 0, 0, 3);
    EXPECT_EQ(sched_algo_cand_sorted_insert(&m, 10, t[4], &other, 0, 0, 3), 0u);
    EXPECT_EQ(m.count, 3u);
    EXPECT_EQ(std::vector<wal_tid *>(m.tidq, m.tidq + 3), (std::vector<wal_tid *>{t[1], t[3], t[2]}));
    for (uint32_t i = 0; i < 5; i++)
        t[i]->frq.bytes = 0;
}

/* The standalone BSRP turn of the background queue (AC 0) with frequent
 * BSRP on: modes 1 and 13 keep their mode and rebuild the uplink list for
 * it, the other downlink modes ask for a combined BSRP and keep the
 * uplink list; with no mode the BSRP kind follows the BSR-eligible
 * uplink TIDs, 11be when only they wait or the best of them ranks above
 * the best 11ax-eligible one, and its list holds the BSR-eligible TIDs.
 * An 11ax BSRP's evaluation answers none. */
TEST_F(QosPass, TheStandaloneBsrpTurnTakesTheKindOfTheBetterRankedTid)
{
    sched_txq_ctxt *const q1 = q;
    q = &ctx->txq[0];
    ASSERT_EQ(q->category & 3u, 0u);
    sched_txq_pass *t0 = sched_algo_txq_pass(q);
    sched_qos_container *const head1 = ctx->qos->txq[0].list[1].head;
    const uint8_t n_metrics = ctx->qos->n_metrics;
    ctx->qos->n_metrics = 1; /* the vectors differ in their first metric */
    struct row {
        const char *name;
        uint32_t mode;
        uint8_t ax_flags, be_flags; /* the two uplink containers' BSRP flags */
        float ax_vec, be_vec;       /* and their first metrics, the 11ax one listed first */
        uint32_t want_mode;
        uint8_t want_comb, want_standalone;
        uint32_t want_ul_tag, want_ul; /* the uplink list's mode tag and entries */
    };
    const row rows[] = {
        {"mode 13", 13, 8, 0, 2, 1, 13, 0, 1, 13, 2},
        {"mode 1", 1, 8, 0, 2, 1, 1, 0, 1, 1, 2},
        {"mode 4", 4, 8, 0, 2, 1, 4, 1, 0, 0, 0},
        {"no mode, 11be only", SCHED_MODE_NONE, 0, 16, 2, 1, 11, 0, 1, 11, 1},
        {"no mode, the 11be TID ranks higher", SCHED_MODE_NONE, 8, 16, 1, 2, 11, 0, 1, 11, 2},
        {"no mode, the 11ax TID ranks higher", SCHED_MODE_NONE, 8, 16, 2, 1, SCHED_MODE_NONE, 0, 1, 0, 0},
        {"no eligible TID", SCHED_MODE_NONE, 0, 0, 2, 1, SCHED_MODE_NONE, 0, 0, 0, 0},
        /* A primary that is itself a poll combines nothing: its uplink
         * list is built and selected like a standalone turn's. */
        {"mode 11, itself a poll", 11, 0, 16, 2, 1, 11, 0, 1, 11, 1},
        {"mode 10 after an evaluation that answers none", 10, 8, 0, 2, 1, SCHED_MODE_NONE, 0, 1, 0, 0},
    };
    const pool_counts before = pools();
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        clear_lists();
        sch_result *res = fresh(0);
        const uint32_t cand_mode = r.mode == SCHED_MODE_NONE ? 11u : r.mode;
        table(cand_mode, 2, 1000, SCHED_LIST_UL);
        conts[0].flags = r.ax_flags;
        conts[0].vec[0] = r.ax_vec;
        conts[1].flags = r.be_flags;
        conts[1].vec[0] = r.be_vec;
        t0->freq_bsrp = 1;
        t0->comb_bsrp = t0->standalone_bsrp = 0;
        uint32_t got = 99;
        on_thread(kSched, [&] { got = sched_algo_qos_bsrp_turn(q, res, r.mode); });
        EXPECT_EQ(got, r.want_mode);
        EXPECT_EQ(t0->comb_bsrp, r.want_comb);
        EXPECT_EQ(t0->standalone_bsrp, r.want_standalone);
        EXPECT_EQ(t0->cl[SCHED_CL_UL].count, r.want_ul);
        if (r.want_ul != 0)
            EXPECT_EQ(t0->cl[SCHED_CL_UL].tx_mode, r.want_ul_tag);
        for (sched_cand_list &l : t0->cl)
            sched_cand_list_free(ps, &l);
        EXPECT_TRUE(pools() == before);
    }
    clear_lists();
    t0->freq_bsrp = t0->comb_bsrp = t0->standalone_bsrp = 0;
    ctx->qos->txq[0].list[1].head = head1;
    ctx->qos->n_metrics = n_metrics;
    q = q1;
}

/* A built result of the background queue that asked for a combined BSRP
 * takes an 11be poll of up to four BSR-eligible uplink TIDs beside it on
 * the result's subchannels; fewer than four are never combined, and an
 * 11ax poll waits for its evaluation, which answers none. */
TEST_F(QosPass, ABuiltResultCarriesTheCombinedBsrpOfItsQueue)
{
    sched_txq_ctxt *const q1 = q;
    q = &ctx->txq[0];
    sched_txq_pass *t0 = sched_algo_txq_pass(q);
    sched_qos_container *const head1 = ctx->qos->txq[0].list[1].head;
    struct row {
        const char *name;
        uint32_t tids;
        uint8_t bsr_flags; /* the containers' BSR eligibility: 16 11be, 8 11ax */
        uint32_t want_users;
    };
    const row rows[] = {
        {"four 11be-eligible TIDs", 4, 16, 4},
        {"six 11be-eligible TIDs: four combined", 6, 16, 4},
        {"three 11be-eligible TIDs", 3, 16, 0},
        {"four 11ax-eligible TIDs", 4, 8, 0},
        {"no BSR-eligible TID", 4, 0, 0},
    };
    const pool_counts before = pools();
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        clear_lists();
        sch_result *res = fresh(4);
        res->num_users = 2;
        res->bw_mask = 1; /* the primary on 20 MHz */
        table(11, r.tids, 1000, SCHED_LIST_UL);
        for (uint32_t i = 0; i < r.tids; i++)
            conts[i].flags = r.bsr_flags;
        t0->freq_bsrp = t0->comb_bsrp = 1;
        on_thread(kSched, [&] { sched_algo_comb_bsrp_append(q, res); });
        EXPECT_EQ(res->bsrp.num_users, r.want_users);
        for (uint32_t i = 0; i < r.want_users; i++) {
            EXPECT_EQ(res->bsrp.tidq[i], tids[i]) << i;
            EXPECT_EQ(res->bsrp.peer[i], peer) << i;
        }
        if (r.want_users != 0) {
            EXPECT_EQ(res->bsrp.tx_mode, 11u);
            EXPECT_EQ(res->bsrp.pattern, 0x1u) << "the single 20 MHz subchannel";
        }
        for (sched_cand_list &l : t0->cl)
            sched_cand_list_free(ps, &l);
        EXPECT_TRUE(pools() == before);
    }
    clear_lists();
    t0->freq_bsrp = t0->comb_bsrp = t0->standalone_bsrp = 0;
    ctx->qos->txq[0].list[1].head = head1;
    q = q1;
}

/* The combined poll's users keep their stations' own widest bandwidth:
 * 80 MHz stations combine with a primary on 80 MHz over its four 20 MHz
 * subchannels, and with one on 20 MHz over that subchannel; stations
 * narrower than the primary are never combined with it. */
TEST_F(QosPass, TheCombinedPollCombinesWithAPrimaryAsWideAsItsStations)
{
    sched_txq_ctxt *const q1 = q;
    q = &ctx->txq[0];
    sched_txq_pass *t0 = sched_algo_txq_pass(q);
    sched_qos_container *const head1 = ctx->qos->txq[0].list[1].head;
    /* The station's rate-control node, allocated here when it has none. */
    wlan_peer wp{};
    rc_node *node = wal_rc_peer_node(peer);
    const bool mine = node == nullptr;
    if (mine)
        node = rc_node_alloc(&wp, peer->sw_peer_id, RC_RATE_LIMIT_NONE);
    ASSERT_NE(node, nullptr);
    const uint32_t saved_flags = node->peer_params.ni_flags, saved_ext = node->peer_params.ni_ext_flags;
    struct row {
        const char *name;
        uint32_t ni_flags;  /* the station's bandwidth flags: bit 13 40, 26 80 MHz */
        uint8_t primary_bw; /* the primary's bandwidth index */
        uint32_t want_users;
        uint32_t want_subchannels;
    };
    const row rows[] = {
        {"80 MHz stations, 80 MHz primary", (1u << 13) | (1u << 26), 2, 4, 4},
        {"80 MHz stations, 20 MHz primary", (1u << 13) | (1u << 26), 0, 4, 1},
        {"40 MHz stations, 80 MHz primary", 1u << 13, 2, 0, 0},
        {"20 MHz stations, 40 MHz primary", 0, 1, 0, 0},
    };
    const pool_counts before = pools();
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        node->peer_params.ni_flags = r.ni_flags;
        node->peer_params.ni_ext_flags = 0;
        clear_lists();
        sch_result *res = fresh(4);
        res->num_users = 2;
        res->bw_mask = (uint8_t)(1u << r.primary_bw);
        table(11, 4, 1000, SCHED_LIST_UL);
        for (uint32_t i = 0; i < 4; i++)
            conts[i].flags = 16;
        t0->freq_bsrp = t0->comb_bsrp = 1;
        on_thread(kSched, [&] { sched_algo_comb_bsrp_append(q, res); });
        EXPECT_EQ(res->bsrp.num_users, r.want_users);
        if (r.want_users != 0)
            EXPECT_EQ((uint32_t)__builtin_popcount(res->bsrp.pattern), r.want_subchannels);
        for (sched_cand_list &l : t0->cl)
            sched_cand_list_free(ps, &l);
        EXPECT_TRUE(pools() == before);
    }
    node->peer_params.ni_flags = saved_flags;
    node->peer_params.ni_ext_flags = saved_ext;
    if (mine)
        rc_node_free(&wp);
    clear_lists();
    t0->freq_bsrp = t0->comb_bsrp = t0->standalone_bsrp = 0;
    ctx->qos->txq[0].list[1].head = head1;
    q = q1;
}

/* The combined poll's kind follows the primary: an 11be sequence (modes
 * 3, 5, 7, 9, 11, or mode 0 to an EHT station) takes only an 11be poll;
 * any other takes the kind the eligible TIDs ask for. */
TEST_F(QosPass, TheCombinedPollsKindFollowsThePrimarysSequence)
{
    wal_tid *t = tids[0];
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->owner, nullptr);
    uint8_t &cap = t->owner->data[WAL_PEER_DATA_CAP_OFF];
    const uint8_t cap0 = cap;
    clear_lists();
    struct row {
        uint32_t mode;
        bool eht; /* the first user's station */
        uint32_t ax, be, want;
    } const rows[] = {
        {5, false, 4, 4, 11},
        {5, false, 4, 0, SCHED_MODE_NONE},
        {3, false, 0, 2, 11},
        {9, false, 1, 0, SCHED_MODE_NONE},
        {0, true, 4, 4, 11},
        {0, true, 4, 0, SCHED_MODE_NONE},
        {0, false, 4, 0, 10},
        {0, false, 0, 3, 11},
        {4, false, 2, 2, 10}, /* neither ranks above the other */
        {4, false, 0, 0, SCHED_MODE_NONE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.mode * 1000 + (r.eht ? 100 : 0) + r.ax * 10 + r.be);
        sch_result *res = fresh(r.mode);
        res->user_tidq[0] = t;
        cap = r.eht ? (uint8_t)(cap0 | WAL_PEER_CAP_EHT) : (uint8_t)(cap0 & ~WAL_PEER_CAP_EHT);
        EXPECT_EQ(sched_algo_comb_bsrp_mode_select(q, res, r.ax, r.be), r.want);
    }
    cap = cap0;
    /* Below four, option bit 0 builds the poll up to the list cap instead
     * of from the BSR-eligible TIDs alone. */
    struct frow {
        uint32_t cap, opt, want;
    } const frows[] = {
        {3, 0, SCHED_BUILD_BSR_ONLY},
        {3, 1, SCHED_BUILD_BSRP_CAP},
        {4, 1, SCHED_BUILD_BSR_ONLY},
        {1, 1, SCHED_BUILD_BSRP_CAP},
    };
    for (const frow &r : frows) {
        g_sched_qos_run_cfg.comb_bsrp_opt = (uint8_t)r.opt;
        EXPECT_EQ(sched_algo_comb_bsrp_build_flags(r.cap), r.want) << r.cap << " " << r.opt;
    }
    g_sched_qos_run_cfg.comb_bsrp_opt = 0;
}

/* A pass without a mode frees every list and leaves no result; the TWT
 * line is written for queues 1 and 13 to 15 only. */
TEST_F(QosPass, APassWithoutAModeLeavesNothing)
{
    g_sched_round_cfg.twt_dbg_log = 1;
    const pool_counts before = pools();
    for (uint32_t id : {0u, 1u, 2u, 13u, 14u, 15u}) {
        SCOPED_TRACE(id);
        sched_txq_ctxt *x = &ctx->txq[id];
        sch_result *res = fresh(0);
        const uint32_t seq = wlan_log_mem_written();
        on_thread(kSched, [&] { sched_algo_run_qos_scheduler(x, res, 1); });
        EXPECT_EQ(res->user_tidq[0], nullptr);
        EXPECT_EQ(res->num_users, 0u);
        auto l = logs_since(seq, kTwtLog);
        const bool want = id == 1 || id >= 13;
        ASSERT_EQ(l.size(), want ? 1u : 0u);
        if (want)
            EXPECT_EQ(l[0][0], id);
        EXPECT_TRUE(pools() == before);
    }
}

/* Rate control holds HE MCS 7 on one stream for each peer while it
 * lives. */
struct he_rates {
    wlan_peer wp[3]{};
    rc_rate_obj rs[3]{};
    rc_node *nodes[3] = {};
    rc_rate_obj *saved[3] = {};
    bool mine[3] = {};
    explicit he_rates(std::vector<wal_peer *> peers)
    {
        for (uint32_t i = 0; i < peers.size() && i < 3; i++) {
            const uint16_t id = peers[i]->sw_peer_id;
            nodes[i] = rc_node_of_peer_id(id);
            mine[i] = nodes[i] == nullptr;
            if (mine[i])
                nodes[i] = rc_node_alloc(&wp[i], id, RC_RATE_LIMIT_NONE);
            saved[i] = nodes[i]->rs;
            rc_rate_obj_init(&rs[i]);
            rs[i].su.group_mask = 1;
            rs[i].su.groups[0].cur_rix = (int16_t)rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, 0, 7), 0);
            nodes[i]->rs = &rs[i];
        }
    }
    ~he_rates()
    {
        for (uint32_t i = 0; i < 3; i++) {
            if (nodes[i] == nullptr)
                continue;
            nodes[i]->rs = saved[i];
            if (mine[i])
                rc_node_free(&wp[i]);
        }
    }
};

/* Three HE stations with a BE frame each give one DL OFDMA result of
 * three users placed by the RU allocator; a single one is SU (its DL
 * OFDMA list of one node falls back); older stations alone give an SU
 * burst.  A pass asked for one user turns the DL OFDMA choice into SU. */
/* The uplink user cap of the pdev's PHY mode: only with the pdev's flag,
 * on the VI and VO queues or with SAWF on; the table's entry at most the
 * users possible.  A PHY mode past the table's last entry (above 38)
 * leaves the pass uncapped instead of reading beyond it. */
TEST_F(QosPass, TheUplinkUserCapFollowsThePdevsPhyMode)
{
    struct row {
        const char *name;
        uint8_t flag, ac, sawf, phy_mode, max_users;
        uint32_t set, cap;
    };
    const row rows[] = {
        {"flag clear", 0, 2, 0, 20, 40, 0, 0},
        {"BE without SAWF", 1, 0, 0, 20, 40, 0, 0},
        {"PHY mode 15", 1, 2, 0, 15, 40, 0, 0},
        {"VI, mode 16: entry 0", 1, 2, 0, 16, 40, 1, 8},
        {"VO, mode 22: entry 1", 1, 3, 0, 22, 40, 1, 18},
        {"VO, mode 22, 10 users possible", 1, 3, 0, 22, 10, 1, 10},
        {"BE with SAWF, mode 26: entry 2", 1, 0, 1, 26, 40, 1, 36},
        {"VI, mode 38: entry 7", 1, 2, 0, 38, 40, 1, 0},
        {"VI, mode 39: past the table", 1, 2, 0, 39, 40, 0, 0},
        {"VI, mode 255: past the table", 1, 2, 0, 255, 40, 0, 0},
    };
    const uint8_t phy_mode = pdev->cur_chan.phy_mode;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ctx->qos->flag_byte = r.flag ? (uint8_t)SCHED_QOS_PF_UL_PHY_CAP : 0u;
        ctx->qos->sawf_en = r.sawf;
        pdev->cur_chan.phy_mode = r.phy_mode;
        sch_result *res = fresh(0);
        res->max_users = r.max_users;
        EXPECT_EQ(sched_algo_qos_ul_user_cap(&ctx->txq[r.ac], res), r.set);
        EXPECT_EQ(res->ul_cap_set, r.set);
        EXPECT_EQ(res->ul_user_cap, r.cap);
    }
    ctx->qos->flag_byte = 0;
    ctx->qos->sawf_en = 0;
    pdev->cur_chan.phy_mode = phy_mode;
}

TEST_F(QosPass, HeStationsGiveDlOfdmaAndOthersSu)
{
    struct row {
        const char *name;
        uint8_t cap;
        uint32_t stations;
        uint8_t one_user;
        uint32_t mode, users, fell_back;
        uint32_t tidno = 0;
    };
    const row rows[] = {
        {"three HE", 0x20, 3, 0, 4, 3, 0},
        {"one HE", 0x20, 1, 0, 0, 1, 1},
        {"older stations", 0x00, 3, 0, 0, 3, 0},
        {"one user asked", 0x20, 3, 1, 0, 1, 0},
        /* HE stations' uplink best-effort TIDs with data reported: a Basic
         * Trigger of them, none when the pass may have one user only. */
        {"uplink", 0x20, 3, 0, 8, 3, 0, 26},
        {"uplink, one user asked", 0x20, 3, 1, 0, 0, 0, 26},
    };
    wal_peer *peers[3] = {peer, pb, pc};
    he_rates rates({peer, pb, pc});
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<wal_tid *> ts;
        /* An uplink TID's backlog is its station's reported queue. */
        std::vector<std::unique_ptr<ul_queue_rig>> ul;
        for (uint32_t i = 0; i < r.stations; i++) {
            if (r.tidno == 26) {
                ul.push_back(std::make_unique<ul_queue_rig>(peers[i], 0));
                ul.back()->set(20000);
            }
            caps(peers[i], r.cap, WAL_PEER_TRIG_CAP_HE);
            qp(peers[i])->qpeer_flags |= QPEER_F_DATA_ALLOWED;
            wal_tid *t = queued(peers[i], r.tidno);
            __atomic_fetch_or(&t->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
            ts.push_back(t);
        }
        sched_txq_ctxt *x = &ctx->txq[WAL_TID_TXQ(ts[0])];
        x->sched_policy = SCHED_POLICY_QOS;
        x->user_cap = 8;
        ctx->qos->txq[x->txq_id].list[0].flags |= SCHED_QOS_LIST_FULL;
        const pool_counts before = pools();
        sch_result *res = fresh(0);
        res->pass_start_us = cmnos_time_us();
        res->pass_user_limit = r.one_user;
        /* The queue's last uplink round was just now: this round is a
         * Basic Trigger round (scheduling mode 1), not a BSRP round. */
        x->ul_round_us = cmnos_time_us();
        /* The debug dumps of the queue's first pass. */
        g_sched_qos_run_cfg.dbg = &r == &rows[0] ? 1u : 0u;
        g_sched_qos_run_cfg.dbg_txq_mask = (uint16_t)(1u << x->txq_id);
        const uint32_t seq = wlan_log_mem_written();
        const uint32_t hist_w = ctx->res_hist.widx;
        on_thread(kSched, [&] { sched_algo_run_qos_scheduler(x, res, 1); });
        /* A built result takes the next history row, its users and mode. */
        if (r.users != 0) {
            EXPECT_EQ(ctx->res_hist.widx, (hist_w + 1u) % SCHED_RES_HIST_ROWS);
            const sched_result_hist_row &h = ctx->res_hist.row[hist_w];
            EXPECT_EQ(h.tx_mode, res->tx_mode);
            EXPECT_EQ(h.users, std::min<uint32_t>(r.users, SCHED_RES_HIST_USERS));
            const sched_user_rec *u0 = r.tidno != 0 ? res->ul.head : res->dl.head;
            ASSERT_NE(u0, nullptr);
            EXPECT_EQ(h.user[0].aid, u0->sw_peer_id & 0xFFFu);
        }
        if (&r == &rows[0]) {
            EXPECT_EQ(logs_since(seq, "SCHED_ALGO_DBG: tx_mode=%d:  ").size(), (size_t)SCHED_MODE_NONE);
            EXPECT_EQ(logs_since(seq, "SCHED_ALGO_DBG: peer 0x%lu.%d").size(), 6u); /* mode 4's and the DL list's */
            EXPECT_EQ(logs_since(seq,
                                 "SCHED_ALGO_DBG: sched_algo_dump_candidate_list sw_peer_id: 0x%lu, tid_num: %d, "
                                 "list: %d, super_cycle: %d")
                          .size(),
                      3u);
        }
        EXPECT_EQ(res->tx_mode, r.mode);
        EXPECT_EQ(res->num_users, r.users);
        EXPECT_EQ(res->fell_back, r.fell_back);
        if (r.users != 0)
            EXPECT_EQ(res->seq_type, sched_algo_tx_mode_to_seq_type(r.mode, x->txq_id));
        EXPECT_EQ(r.tidno != 0 ? res->ul.count : res->dl.count, r.users);
        /* Each DL OFDMA user holds its own RU: distinct size and index. */
        std::vector<uint32_t> placed;
        for (sched_user_rec *u = res->dl.head; u != nullptr && r.mode == 4; u = u->next) {
            ASSERT_NE(u->ru_rec, nullptr);
            const uint32_t key = u->ru_rec->ru_size << 8 | u->ru_rec->ru_idx;
            EXPECT_EQ(std::count(placed.begin(), placed.end(), key), 0);
            placed.push_back(key);
        }
        EXPECT_EQ(placed.size(), r.mode == 4 ? 3u : 0u);
        sched_algo_free_result_lists(ctx, res);
        EXPECT_TRUE(pools() == before);
        for (wal_tid *t : ts)
            on_thread(kSched, [&] { sched_algo_tid_unregister(t, SCHED_UNREG_IDLE); });
    }
}

/* The walk offers an HE TID of the SU-only classes (no block-ack session
 * yet, 15; data not yet allowed, 37) SU, not DL OFDMA: with the pass's
 * user limit of 2 filled in DL OFDMA by the two busier stations, the third
 * station's TID still takes SU, where a TID of the DL OFDMA class (16)
 * waits for the full mode. */
TEST_F(QosPass, TidsOfTheSuOnlyClassesTakeSuWhileDlOfdmaIsFull)
{
    struct row {
        const char *name;
        bool ba, allowed; /* the third TID's block-ack session; data allowed */
        uint32_t want_mask;
    };
    const row rows[] = {
        {"a block-ack session (16)", true, true, 0},
        {"no block-ack session (15)", false, true, 1u << 0},
        {"data not allowed (37)", true, false, 1u << 0},
    };
    wal_peer *peers[3] = {peer, pb, pc};
    he_rates rates({peer, pb, pc});
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<wal_tid *> ts;
        for (uint32_t i = 0; i < 3; i++) {
            const bool third = i == 2;
            caps(peers[i], 0x20, WAL_PEER_TRIG_CAP_HE);
            if (!third || r.allowed)
                qp(peers[i])->qpeer_flags |= QPEER_F_DATA_ALLOWED;
            else
                qp(peers[i])->qpeer_flags &= ~QPEER_F_DATA_ALLOWED;
            /* The first two rank first with more frames queued. */
            wal_tid *t = queued(peers[i], 0, third ? 1u : 3u);
            if (!third || r.ba)
                __atomic_fetch_or(&t->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
            else
                __atomic_fetch_and(&t->flags, ~WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
            ts.push_back(t);
        }
        sched_txq_ctxt *x = &ctx->txq[WAL_TID_TXQ(ts[0])];
        x->sched_policy = SCHED_POLICY_QOS;
        x->user_cap = 8;
        ctx->qos->txq[x->txq_id].list[0].flags |= SCHED_QOS_LIST_FULL;
        sch_result *res = fresh(0);
        res->pass_start_us = cmnos_time_us();
        res->pass_user_limit = 2;
        on_thread(kSched, [&] { sched_algo_run_qos_scheduler(x, res, 1); });
        std::vector<uint32_t> masks;
        for (wal_tid *t : ts) {
            const sched_qos_container *c = ctx->qos->txq[x->txq_id].list[0].head;
            while (c != nullptr && (c->qt == nullptr || c->qt->tid != t))
                c = c->next;
            ASSERT_NE(c, nullptr);
            masks.push_back(c->mode_mask);
        }
        EXPECT_EQ(masks, (std::vector<uint32_t>{1u << 4, 1u << 4, r.want_mask}));
        sched_algo_free_result_lists(ctx, res);
        for (wal_tid *t : ts)
            on_thread(kSched, [&] { sched_algo_tid_unregister(t, SCHED_UNREG_IDLE); });
    }
}
/* Two HE MU beamformees of an HE SU and MU beamformer access point with a
 * frame queued to each: with no user limit on the pass, or one of 2 or 4,
 * the transmit-mode decision gives no DL MU-MIMO mode (1 to 3) a
 * candidate and the pass builds one DL OFDMA result of both stations. */
TEST_F(QosPass, HeMuBeamformeesGetDlOfdmaAndNoDlMuMimoWhateverThePassesUserLimit)
{
    struct bf_roles {
        wal_vdev *v;
        std::vector<wal_peer *> ps;
        uint32_t caps0;
        std::vector<uint32_t> words;
        bf_roles(wal_vdev *vdev, std::vector<wal_peer *> peers)
            : v(vdev), ps(std::move(peers)), caps0(vdev->txbf.he_caps)
        {
            v->txbf.he_caps = WAL_TXBF_X_SU_BFER | WAL_TXBF_X_MU_BFER;
            for (wal_peer *p : ps) {
                words.push_back(wal_peer_txbf_of(p)->he_word);
                wal_peer_txbf_of(p)->he_word = WAL_PEER_TXBF_HE_SU_BFEE | WAL_PEER_TXBF_HE_MU_BFEE;
            }
        }
        ~bf_roles()
        {
            v->txbf.he_caps = caps0;
            for (size_t i = 0; i < ps.size(); i++)
                wal_peer_txbf_of(ps[i])->he_word = words[i];
        }
    } roles(ap, {peer, pb});
    he_rates rates({peer, pb});
    for (uint8_t user_limit : {0, 2, 4}) {
        SCOPED_TRACE((int)user_limit);
        std::vector<wal_tid *> ts;
        for (wal_peer *p : {peer, pb}) {
            caps(p, 0x20, WAL_PEER_TRIG_CAP_HE);
            qp(p)->qpeer_flags |= QPEER_F_DATA_ALLOWED;
            wal_tid *t = queued(p, 0);
            __atomic_fetch_or(&t->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
            ts.push_back(t);
        }
        sched_txq_ctxt *x = &ctx->txq[WAL_TID_TXQ(ts[0])];
        x->sched_policy = SCHED_POLICY_QOS;
        x->user_cap = 8;
        ctx->qos->txq[x->txq_id].list[0].flags |= SCHED_QOS_LIST_FULL;
        const pool_counts before = pools();
        sch_result *res = fresh(0);
        res->pass_start_us = cmnos_time_us();
        res->pass_user_limit = user_limit;
        on_thread(kSched, [&] { sched_algo_run_qos_scheduler(x, res, 1); });
        for (uint32_t m = 1; m <= 3; m++)
            EXPECT_EQ(ps->mode[m].count, 0u) << "mode " << m;
        EXPECT_EQ(res->tx_mode, 4u);
        EXPECT_EQ(res->num_users, 2u);
        EXPECT_EQ(res->fell_back, 0u);
        std::vector<wal_peer *> served;
        for (sched_user_rec *u = res->dl.head; u != nullptr; u = u->next)
            served.push_back(u->peer);
        std::sort(served.begin(), served.end());
        std::vector<wal_peer *> both = {peer, pb};
        std::sort(both.begin(), both.end());
        EXPECT_EQ(served, both);
        sched_algo_free_result_lists(ctx, res);
        EXPECT_TRUE(pools() == before);
        for (wal_tid *t : ts)
            on_thread(kSched, [&] { sched_algo_tid_unregister(t, SCHED_UNREG_IDLE); });
    }
}

/* A dispatched OFDMA command holds its users' placed RUs, and its
 * completion gives every record back exactly once: three HE stations'
 * downlink frames (one DL OFDMA command) and one HE station's reported
 * uplink data (a Basic Trigger soliciting that station alone).  Once the
 * commands completed the RU pool stands where it stood and still hands
 * out each of its records once, so a later result of three users gets
 * its RU records. */
TEST_F(QosPass, ACompletedOfdmaCommandGivesItsRuRecordsBackOnce)
{
    struct row {
        const char *name;
        uint32_t stations, tidno, seq_type;
    };
    const row rows[] = {
        {"three HE stations' downlink", 3, 0, sched_algo_tx_mode_to_seq_type(4, 0)},
        {"one HE station's uplink", 1, 26, sched_algo_tx_mode_to_seq_type(8, 0)},
    };
    wal_peer *peers[3] = {peer, pb, pc};
    he_rates rates({peer, pb, pc});
    tx_send_compl_ctx *cc = tx_send_compl_ctx_get(pdev);
    ASSERT_NE(cc, nullptr);
    /* No reruns: the completions below only give the commands back. */
    __atomic_fetch_or(&cc->flags, TX_CTX_F_ABORT, __ATOMIC_SEQ_CST);
    wal_pdev_set_param(pdev, SCHED_PDEV_PARAM_POLICY, 2);
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<wal_tid *> ts;
        std::vector<std::unique_ptr<ul_queue_rig>> ul;
        for (uint32_t i = 0; i < r.stations; i++) {
            if (r.tidno == 26) {
                ul.push_back(std::make_unique<ul_queue_rig>(peers[i], 0));
                ul.back()->set(20000);
            }
            caps(peers[i], 0x20, WAL_PEER_TRIG_CAP_HE);
            qp(peers[i])->qpeer_flags |= QPEER_F_DATA_ALLOWED;
            wal_tid *t = queued(peers[i], r.tidno);
            __atomic_fetch_or(&t->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
            ts.push_back(t);
        }
        const uint32_t qid = WAL_TID_TXQ(ts[0]);
        sched_txq_ctxt *x = &ctx->txq[qid];
        x->user_cap = 8;
        /* The queue's last uplink round was just now: a Basic Trigger
         * round, not a BSRP round. */
        x->ul_round_us = cmnos_time_us();
        for (sched_txq_ctxt &c : ctx->txq)
            (void)cmd_ring_drain(ctx, c.txq_id);
        const pool_counts before = pools();
        on_thread(kSched, [&] { sched_algo_run_scheduler(x, SCHED_SRC_DE); });
        const std::vector<sched_cmd *> cmds = cmd_ring_drain(ctx, qid);
        ASSERT_FALSE(cmds.empty());
        EXPECT_EQ(x->sched_policy, SCHED_POLICY_QOS);
        EXPECT_EQ(cmds[0]->sched_seq_type, r.seq_type);
        EXPECT_EQ(cmds[0]->num_users, r.stations);
        /* Each user of the command carries its own placed RU. */
        std::vector<uint32_t> placed;
        for (const sched_user_rec *u = cmds[0]->users; u != nullptr; u = u->next) {
            const uint32_t key = (uint32_t)u->ru_size[u->bw_idx % SCHED_BWS] << 8 | u->ru_idx;
            EXPECT_EQ(std::count(placed.begin(), placed.end(), key), 0);
            placed.push_back(key);
        }
        EXPECT_EQ(placed.size(), r.stations);
        EXPECT_EQ(ps->ru_in_use, before.ru) << "the posted result gave its RU records back";
        for (sched_cmd *c : cmds) {
            sched_compl_cmd_rec e{};
            e.kind = SCHED_COMPL_KIND_CMD;
            e.txq_id = c->txq_id;
            e.cmd = c;
            e.rec.sched_id = c->sched_id;
            on_thread(kSched, [&] { sched_algo_completion_process(pdev, &e); });
        }
        EXPECT_EQ(x->cmds_in_flight, 0u);
        EXPECT_TRUE(pools() == before) << "RU records in use " << ps->ru_in_use << ", were " << before.ru;
        /* The pool hands out each of its records once, then none. */
        std::vector<sched_ru_rec *> taken;
        for (uint32_t i = 0; i <= SCHED_RU_RECS; i++)
            if (sched_ru_rec *rr = sched_ru_rec_alloc(ps))
                taken.push_back(rr);
        std::sort(taken.begin(), taken.end());
        EXPECT_EQ(taken.size(), (size_t)SCHED_RU_RECS - before.ru);
        EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end()) << "a record handed out twice";
        for (sched_ru_rec *rr : taken)
            sched_ru_rec_free(ctx, rr);
        for (wal_tid *t : ts) {
            __atomic_store_n(&t->sched_cmds, 0, __ATOMIC_SEQ_CST);
            on_thread(kSched, [&] { sched_algo_tid_unregister(t, SCHED_UNREG_IDLE); });
        }
    }
    wal_pdev_set_param(pdev, SCHED_PDEV_PARAM_POLICY, 1);
    __atomic_fetch_and(&cc->flags, ~TX_CTX_F_ABORT, __ATOMIC_SEQ_CST);
}

/* Two older stations' frames taken together by a QoS round go into one
 * burst command of two users, which claims them.  A TID linked to its
 * transmit queue may keep further commands pending up to the TID
 * pending-command limit (2), so with a frame more queued after the burst
 * a TID of the pending burst can take one more command of its own:
 * the round's commands hold each TID at most twice, each TID counts
 * exactly the commands that hold it, and once the limit is reached while
 * the queue has commands in flight the TID is skipped with 6.  A TID
 * without the linked mark serves one command at a time (4). */
TEST_F(QosPass, ATidOfAPendingBurstTakesCommandsUpToThePendingCommandLimit)
{
    wal_peer *stations[2] = {peer, pb};
    std::vector<wal_tid *> ts;
    for (wal_peer *p : stations) {
        caps(p, 0x00, 0);
        __atomic_fetch_or(&qp(p)->qpeer_flags, QPEER_F_DATA_ALLOWED, __ATOMIC_SEQ_CST);
        wal_tid *t = queued(p, 0, 3);
        __atomic_fetch_or(&t->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
        ts.push_back(t);
    }
    const uint32_t qid = WAL_TID_TXQ(ts[0]);
    ASSERT_EQ(WAL_TID_TXQ(ts[1]), qid);
    sched_txq_ctxt *x = &ctx->txq[qid];
    wal_pdev_set_param(pdev, SCHED_PDEV_PARAM_POLICY, 2);
    for (sched_txq_ctxt &c : ctx->txq)
        (void)cmd_ring_drain(ctx, c.txq_id);
    std::vector<sched_cmd *> cmds;
    const auto rounds = [&](uint32_t count) {
        for (uint32_t n = 0; n < count; n++) {
            on_thread(kSched, [&] { sched_algo_run_scheduler(x, SCHED_SRC_DE); });
            for (sched_cmd *c : cmd_ring_drain(ctx, qid))
                cmds.push_back(c);
        }
    };
    rounds(1);
    ASSERT_EQ(x->sched_policy, SCHED_POLICY_QOS);
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds[0]->num_users, 2u) << "the first command is the burst of both";
    for (size_t i = 0; i < ts.size(); i++) {
        fr_prm fr = host_frame(stations[i], 0, 60, 0x00801300u);
        EXPECT_EQ(enque(stations[i], ts[i], fr), 0u);
        on_thread(kSched, [&] { sched_algo_tid_register(ts[i]); });
    }
    rounds(3);
    EXPECT_LE(cmds.size(), (size_t)SCHED_TXQ_CMD_LIMIT);
    for (wal_tid *t : ts) {
        uint32_t held = 0;
        for (sched_cmd *c : cmds)
            for (const sched_user_rec *u = c->users; u != nullptr; u = u->next)
                held += u->tidq == t ? 1u : 0u;
        EXPECT_GE(held, 1u);
        EXPECT_LE(held, g_sched_elig_cfg.tid_pending_limit);
        EXPECT_EQ(t->sched_cmds, held);
        uint32_t code = 0;
        on_thread(kSched, [&] { code = sched_algo_tid_eligibility_fake_sleep(x, t, nullptr); });
        if (held >= g_sched_elig_cfg.tid_pending_limit)
            EXPECT_EQ(code, SCHED_TID_LIMIT);
        else
            EXPECT_TRUE(sched_algo_dl_eligible_code(code)) << code;
        /* Without the linked mark a pending command is enough to wait. */
        __atomic_fetch_and(&t->sched_state2, ~WAL_TID_SS2_LINKED, __ATOMIC_SEQ_CST);
        on_thread(kSched, [&] { code = sched_algo_tid_eligibility_fake_sleep(x, t, nullptr); });
        EXPECT_EQ(code, SCHED_TID_PENDING);
        __atomic_fetch_or(&t->sched_state2, WAL_TID_SS2_LINKED, __ATOMIC_SEQ_CST);
    }
    x->cmds_in_flight = 0;
    for (wal_tid *t : ts)
        __atomic_store_n(&t->sched_cmds, 0, __ATOMIC_SEQ_CST);
    wal_pdev_set_param(pdev, SCHED_PDEV_PARAM_POLICY, 1);
}

/* ---- the result ------------------------------------------------------------------------------------ */

TEST_F(QosPass, ResultBuilderFallsBackCapsAndPrunes)
{
    const pool_counts before = pools();
    sched_cand_list *sel = &tp->cl[SCHED_CL_SEL];
    /* A DL OFDMA list of one node: SU with the fell-back word. */
    sch_result *res = fresh(0);
    int32_t r = 99;
    on_thread(kSched, [&] {
        node(sel, tids[0]);
        r = sched_algo_qos_build_result(q, 4, res, res);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(res->tx_mode, 0u);
    EXPECT_EQ(res->fell_back, 1u);
    EXPECT_EQ(res->num_users, 1u);
    EXPECT_EQ(sel->count, 0u);
    sched_algo_free_result_lists(ctx, res);
    EXPECT_TRUE(pools() == before);

    /* Mixed multi-link users: -1. */
    res = fresh(0);
    on_thread(kSched, [&] {
        node(sel, tids[0], [](sched_cand_node *n) { n->flags |= SCHED_CN_MLO_SU; });
        node(sel, tids[1]);
        r = sched_algo_qos_build_result(q, 4, res, res);
        sched_algo_free_result_lists(ctx, res);
    });
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(pools() == before);

    /* DL MU-MIMO: the second user exceeds the budget of 2 streams. */
    res = fresh(2);
    uint32_t mu = 99;
    on_thread(kSched, [&] {
        node(sel, tids[0]);
        node(sel, tids[1]);
        ASSERT_EQ(sched_algo_qos_result_users_alloc(ctx, sel, res), 0);
        res->dl.head->rix[0] = rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, 1, 7), 0);
        res->mu_groups = 2;
        res->mu_budget = 1;
        mu = sched_algo_qos_result_mu_check(q, res);
        sched_algo_release_result_list(q);
    });
    EXPECT_EQ(mu, 3u);
    EXPECT_EQ(res->num_users, 1u);
    EXPECT_EQ(res->user_tidq[0], tids[0]);
    EXPECT_EQ(res->user_tidq[1], nullptr);
    sched_algo_free_result_lists(ctx, res);
    EXPECT_TRUE(pools() == before);

    /* A DL MU-MIMO result keeps its PPDU count unless a user that fits
     * must go in a PPDU of its own. */
    for (uint32_t flagged : {0u, 1u}) {
        SCOPED_TRACE(flagged);
        res = fresh(2);
        res->max_ppdus = 10;
        on_thread(kSched, [&] {
            node(sel, tids[0]);
            node(sel, tids[1]);
            ASSERT_EQ(sched_algo_qos_result_users_alloc(ctx, sel, res), 0);
            if (flagged)
                res->dl.head->next->uflags |= SCHED_UF_SINGLE_PPDU;
            res->mu_groups = 2;
            res->mu_budget = 1;
            mu = sched_algo_qos_result_mu_check(q, res);
            sched_algo_release_result_list(q);
        });
        EXPECT_EQ(mu, 0u);
        EXPECT_EQ(res->num_users, 2u);
        EXPECT_EQ(res->max_ppdus, flagged ? 1u : 10u);
        sched_algo_free_result_lists(ctx, res);
        EXPECT_TRUE(pools() == before);
    }

    /* DL MU-MIMO HE users (mode 2) above the MCS cap are looked up again
     * at the cap, and their rate class becomes 4; mode 1, VHT rates and
     * rates at the cap stay. */
    struct mcs_row {
        const char *name;
        uint32_t mode, preamble, mcs, cap, want_mcs, want_cls;
    };
    const mcs_row mcs_rows[] = {
        {"HE MCS 13 at the default cap", 2, WAL_RATE_PREAMBLE_HE, 13, 11, 11, 4},
        {"HE MCS 9 at a cap of 7", 2, WAL_RATE_PREAMBLE_HE, 9, 7, 7, 4},
        {"HE MCS 7 at a cap of 7", 2, WAL_RATE_PREAMBLE_HE, 7, 7, 7, 0},
        {"VHT MCS 9 at a cap of 7", 2, WAL_RATE_PREAMBLE_VHT, 9, 7, 9, 0},
        {"HE MCS 13, mode 1", 1, WAL_RATE_PREAMBLE_HE, 13, 11, 13, 0},
    };
    for (const mcs_row &r : mcs_rows) {
        SCOPED_TRACE(r.name);
        g_sched_qos_run_cfg.he_mu_mcs_cap = (uint8_t)r.cap;
        res = fresh(r.mode);
        std::vector<uint32_t> got;
        uint32_t cls = 99;
        on_thread(kSched, [&] {
            node(sel, tids[0]);
            node(sel, tids[1]);
            ASSERT_EQ(sched_algo_qos_result_users_alloc(ctx, sel, res), 0);
            for (sched_user_rec *u = res->dl.head; u != nullptr; u = u->next)
                for (uint32_t b = 0; b < 3; b++)
                    u->rix[b] = rt_code_to_index(wal_rc_make(r.preamble, 0, r.mcs), b);
            res->mu_groups = 2;
            res->mu_budget = 1;
            EXPECT_EQ(sched_algo_qos_result_mu_check(q, res), 0u);
            for (sched_user_rec *u = res->dl.head; u != nullptr; u = u->next)
                for (uint32_t b = 0; b < 3; b++)
                    got.push_back(wal_rc_mcs(wal_rate_table.rows[u->rix[b]].rate_code));
            cls = res->dl.head->rate_cls;
            sched_algo_release_result_list(q);
        });
        EXPECT_EQ(got, std::vector<uint32_t>(6, r.want_mcs));
        EXPECT_EQ(cls, r.want_cls);
        sched_algo_free_result_lists(ctx, res);
        EXPECT_TRUE(pools() == before);
    }
    g_sched_qos_run_cfg.he_mu_mcs_cap = 11;

    /* OFDMA user cap: ten nodes; nine short payloads keep them, three are
     * cut to eight. */
    for (uint32_t shorts : {9u, 3u}) {
        SCOPED_TRACE(shorts);
        res = fresh(4);
        const uint32_t seq = wlan_log_mem_written();
        on_thread(kSched, [&] {
            for (uint32_t i = 0; i < 10; i++)
                node(sel, tids[i % 8], [&](sched_cand_node *n) { n->txtime_us = i < shorts ? 500u : 900u; });
            ASSERT_EQ(sched_algo_qos_result_users_alloc(ctx, sel, res), 0);
            ofdma_user_cap(ctx, sel, res);
        });
        const uint32_t keep = shorts == 9 ? 10u : 8u;
        EXPECT_EQ(sel->count, keep);
        EXPECT_EQ(res->num_users, 8u);
        auto l = logs_since(seq, kCapLog);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0][1], 10u);
        EXPECT_EQ(l[0][4], shorts == 9 ? 0u : 1u);
        on_thread(kSched, [&] { sched_algo_release_result_list(q); });
        sched_algo_free_result_lists(ctx, res);
        EXPECT_TRUE(pools() == before);
    }

    /* A mode-0 burst whose second user is on another bandwidth keeps
     * users 1 and 3. */
    res = fresh(0);
    on_thread(kSched, [&] {
        for (uint32_t i = 0; i < 3; i++)
            node(sel, tids[i]);
        ASSERT_EQ(sched_algo_qos_result_users_alloc(ctx, sel, res), 0);
        sched_algo_release_result_list(q);
        res->dl.head->next->bw_idx = 1;
        res->flags |= SCH_RES_F_DL_BURST;
        sched_algo_su_burst_prune(q, res);
    });
    EXPECT_EQ(res->num_users, 2u);
    EXPECT_EQ(res->user_tidq[0], tids[0]);
    EXPECT_EQ(res->user_tidq[1], tids[2]);
    EXPECT_EQ(res->dl.count, 2u);
    sched_algo_free_result_lists(ctx, res);
    EXPECT_TRUE(pools() == before);
}

/* A user record takes the lead rate of each bandwidth rate control holds
 * a rate for, and OFDM 6 Mbit/s (with no rate flags) at every other:
 * a station whose rate state serves 20 MHz only, and the same station
 * once its rate state holds no rate at all. */
TEST_F(QosPass, AUserRecordTakesOfdmSixWhereRateControlHoldsNoRate)
{
    he_rates rates({peer});
    rc_node *node = rates.nodes[0];
    ASSERT_NE(node, nullptr);
    const uint16_t he7 = (uint16_t)rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, 0, 7), 0);
    struct row {
        const char *name;
        uint32_t group_mask;
        uint32_t rated; /* the bandwidths with rate control's rate */
    };
    const row rows[] = {
        {"20 MHz served", 1u, 1u},
        {"no rate held", 0u, 0u},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        rates.rs[0].su.group_mask = r.group_mask;
        sched_user_rec *u = nullptr;
        on_thread(kSched, [&] { u = sched_algo_user_rec_of_tid(&ctx->txq[0], tids[0]); });
        ASSERT_NE(u, nullptr);
        for (uint32_t b = 0; b < SCHED_BWS; b++) {
            SCOPED_TRACE(b);
            if ((r.rated >> b) & 1u) {
                EXPECT_EQ(u->rix[b], he7);
                continue;
            }
            ASSERT_LE(u->rix[b], WAL_RATE_LAST_RIX);
            EXPECT_EQ(wal_rc_preamble(wal_rate_table.rows[u->rix[b]].rate_code), (uint32_t)WAL_RATE_PREAMBLE_OFDM);
            EXPECT_EQ(wal_rate_get_kbps_by_gi(u->rix[b], 0), 6000u);
            EXPECT_EQ(u->rc_flags[b], 0u);
        }
        pool_mgr_free(ctx->user_pool, u);
    }
}
/* A candidate record of an uplink TID takes the uplink rate rate control
 * learned from the station's answers, at each bandwidth; a data TID keeps
 * rate control's downlink rate, as does an uplink TID before any answer. */
TEST_F(QosPass, AnUplinkTidsRecordTakesTheUplinkRateItsAnswersTaught)
{
    he_rates rates({peer});
    rc_node *node = rates.nodes[0];
    ASSERT_NE(node, nullptr);
    uint16_t saved[16];
    memcpy(saved, node->ul_ru_rix, sizeof(saved));
    memset(node->ul_ru_rix, 0xFF, sizeof(node->ul_ru_rix));
    sched_txq_ctxt *q = &ctx->txq[0];
    const uint16_t dl = (uint16_t)rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, 0, 7), 0);
    auto rix_of = [&](uint32_t tidno) {
        wal_tid *t = tid_of(peer, tidno);
        sched_user_rec *u = t != nullptr ? sched_algo_user_rec_of_tid(q, t) : nullptr;
        std::vector<uint16_t> r(3, 0xFFFF);
        EXPECT_NE(u, nullptr) << "TID " << tidno;
        if (u == nullptr)
            return r;
        r.assign(u->rix, u->rix + 3);
        pool_mgr_free(ctx->user_pool, u);
        return r;
    };
    EXPECT_EQ(rix_of(26)[0], dl) << "no answer yet";
    node->ul_ru_rix[5] = (uint16_t)rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, 1, 3), 0);
    const std::vector<uint16_t> ul = rix_of(26);
    for (uint32_t bw = 0; bw < 3; bw++)
        EXPECT_EQ(ul[bw], rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, 1, 3), bw)) << bw;
    EXPECT_EQ(rix_of(0)[0], dl) << "a data TID";
    memcpy(node->ul_ru_rix, saved, sizeof(saved));
}

}  // namespace
