/*
 * Scheduling rounds, dispatch and TID registration, in process on the data
 * engine's soc: a host frame enqueued on "WLAN_TX_DE" whose DE trigger
 * "WLAN_SCHED0" turns into one schedule command in its queue's command
 * ring (read here as "WLAN TAC0" would), the schedule id's counter, the
 * failure path and the pools it returns to, the command flags by decision,
 * early receive termination and the other uplink extras with the rates
 * that would divide by zero, the round's guards, registration and the
 * skip reasons, data before allow-data, descriptor credits taken and
 * returned, and the round's tail through the TQM model.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/mem/pool_mgr_api.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_run.h"
#include "tests/support/sched_algo_run_double.h"
#include "tests/support/sched_trigger_fixture.h"
#include "wal/wal_dev.h"
#include "wal/wal_rate.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_control.h"

namespace {

using namespace sched_trigger_test;

constexpr uint32_t kTac = 6;

const char *const kDispatchLog =
    "sched_algo_dispatch_result: sched_id=%d txqid=%d posted_commands=%d, sched_cmd_flags=0x%x";
const char *const kNoDescLog = "sched_algo_run_scheduler: no avail desc for q=%d";
const char *const kSeqFailLog = "sched_algo_dispatch_result failure: seq_type=%d";
const char *const kDeleteLog = "SCHED_ALGO_ERR: Tid register is called by fn %x when TID is marked for delete";

class SchedRound : public TxSchedTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        auto v = TxSchedTest::stand_ins();
        v.push_back({kTac, "fake", kFifo});
        return v;
    }
    void SetUp() override
    {
        TxSchedTest::SetUp();
        if (HasFatalFailure())
            return;
        for (sched_txq_ctxt &q : ctx->txq)
            ring_drain(q.txq_id);
    }
    /* The commands queue q's ring holds, taken as "WLAN TAC0" takes them. */
    std::vector<sched_cmd *> ring_drain(uint32_t q) { return cmd_ring_drain(ctx, q); }
    /* Enqueues n host frames on TID tidno of peer and registers it. */
    wal_tid *queued_tid(uint32_t tidno, uint32_t n = 1)
    {
        wal_tid *t = tid_of(peer, tidno);
        for (uint32_t i = 0; i < n; i++) {
            fr_prm fr = host_frame(peer, tidno, 60, 0x00801000u + i * 0x100u);
            EXPECT_EQ(enque(peer, t, fr), 0u);
        }
        on_thread(kSched, [&] { sched_algo_tid_register(t); });
        return t;
    }
    void round(uint32_t q, uint32_t source = SCHED_SRC_DE)
    {
        on_thread(kSched, [&] { sched_algo_run_scheduler(&ctx->txq[q], source); });
    }
    /* A candidate of t in res's DL (ul false) or UL list. */
    sched_user_rec *cand(sch_result *res, wal_tid *t, bool ul = false) { return result_user(res, peer, t, ul); }
    sch_result *fresh(uint32_t tx_mode) { return fresh_result(tx_mode); }
    sched_cmd *dispatch(uint32_t q, sch_result *res, uint32_t *status = nullptr)
    {
        return dispatch_one(q, res, status);
    }
};

/* ---- one round, one command ---------------------------------------------------------------- */

/* The authorised station's frame on TID 0, enqueued on "WLAN_TX_DE":
 * the DE pass registers the TID and runs one round, which leaves one
 * command in the ring of the TID's queue, raising "WLAN TAC0" signal 3 +
 * queue.  The command has one user (the TID), the flow mask and the
 * pdev's schedule id, which grows by one per dispatch and wraps at 16
 * bits; the start/done log shows the dispatch line. */
TEST_F(SchedRound, AnEnqueuedFrameGivesOneCommandInItsQueuesRing)
{
    release_assoc_hold(peer);
    g_sched_round_cfg.start_done_log = 1;
    wal_tid *t = tid_of(peer, 0);
    fr_prm fr = host_frame(peer, 0);
    ASSERT_EQ(enque(peer, t, fr), 0u);
    std::vector<sched_trigger_msg> trig = ring_take(SCHED_TRIG_RING_DE);
    ASSERT_EQ(trig.size(), 1u);
    ASSERT_EQ(sched_algo_trigger_msg_alloc(ctx->ring[SCHED_TRIG_RING_DE], &trig[0], 0), 0u);
    const uint32_t q = WAL_TID_TXQ(t);
    const uint16_t id0 = ctx->sched_id;
    on_thread(kSched, [&] { (void)sched_algo_process_trigger(ctx, ctx->ring[SCHED_TRIG_RING_DE], SCHED_SRC_DE); });
    const auto *reader = reinterpret_cast<const ring_if_attr *>((uintptr_t)ctx->ring_ctxt[q].ring->cons_attr);
    EXPECT_EQ(reader->thread_id, kTac);
    EXPECT_EQ(reader->sig, WAL_TX_SCHED_CMD_SIG_FIRST + q);
    std::vector<sched_cmd *> cmds = ring_drain(q);
    ASSERT_EQ(cmds.size(), 1u);
    const sched_cmd *c = cmds[0];
    EXPECT_EQ(c->num_users, 1u);
    ASSERT_NE(c->users, nullptr);
    EXPECT_EQ(c->users->tidq, t);
    EXPECT_EQ(c->users->next, nullptr);
    EXPECT_EQ(c->flow_mask, 0x7FFFFFu);
    EXPECT_EQ(c->sched_id, id0);
    EXPECT_EQ(c->txq_id, q);
    EXPECT_EQ(c->sched_seq_type, 0u);
    EXPECT_EQ(t->sched_cmds, 1u);
    const auto logs = logs_since(log_seq, kDispatchLog);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[0], id0);
    EXPECT_EQ(logs[0].args[1], q);
    EXPECT_EQ(logs[0].args[2], 1u);
    EXPECT_EQ(logs[0].args[3], c->flags1);
    EXPECT_EQ(log_count(log_seq, "sched_algo_run_scheduler_start: txq_id=%d"), 1u);

    /* The counter grows by one per dispatch and wraps at 16 bits. */
    ctx->sched_id = 0xFFFF;
    ctx->txq[q].cmds_in_flight = 0;
    sch_result *res = fresh(0);
    cand(res, t);
    sched_cmd *a = dispatch(q, res);
    ASSERT_NE(a, nullptr);
    res = fresh(0);
    cand(res, t);
    sched_cmd *b = dispatch(q, res);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->sched_id, 0xFFFFu);
    EXPECT_EQ(b->sched_id, 0u);
}

/* ---- failures ------------------------------------------------------------------------------------- */

/* Transmit mode 2 has no sequence type: the dispatch fails with its log
 * line (255) and every pool is back at its count; the round's tail still
 * runs after a failed dispatch (its TQM update goes out). */
TEST_F(SchedRound, AResultWithoutSequenceTypeReturnsEverythingItTook)
{
    wal_tid *t = queued_tid(0);
    const uint32_t users = pool_free(ctx->user_pool), cmds = pool_free(ctx->cmd_pool),
                   params = pool_free(ctx->param_pool);
    sch_result *res = fresh(2);
    cand(res, t);
    uint32_t st = 0;
    EXPECT_EQ(dispatch(WAL_TID_TXQ(t), res, &st), nullptr);
    EXPECT_EQ(st, SCHED_DISP_E_SEQ);
    const auto l = logs_since(log_seq, kSeqFailLog);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 255u);
    EXPECT_EQ(pool_free(ctx->user_pool), users);
    EXPECT_EQ(pool_free(ctx->cmd_pool), cmds);
    EXPECT_EQ(pool_free(ctx->param_pool), params);
    EXPECT_EQ(ctx->desc_pool[0].used, 0u);

    /* A queue without a hardware queue fails its dispatch in a round; the
     * tail flushes the TQM-managed TID and sends its update. */
    const uint32_t q = WAL_TID_TXQ(t);
    auto *tx = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx);
    const uint8_t hwq = tx->hwq.hwq[q];
    tx->hwq.hwq[q] = WAL_TX_HWQ_NONE;
    t->sched_flags |= WAL_TID_SF_TQM_MSDUQ;
    ctx->txq[q].flag_word |= SCHED_TXQ_F_TQM_UPDATE;
    round(q);
    tx->hwq.hwq[q] = hwq;
    EXPECT_TRUE(ring_drain(q).empty());
    EXPECT_EQ(ctx->txq_stats[q].disp_fail, 2u);
    EXPECT_NE(ctx->txq[q].flag_byte & SCHED_TXQ_B_UPDATE_PENDING, 0u);
    EXPECT_EQ(pool_free(ctx->cmd_pool), cmds);
    EXPECT_EQ(pool_free(ctx->user_pool), users);
}

/* ---- command flags ---------------------------------------------------------------------------------- */

/* The command flags a decision gives, one row per case. */
TEST_F(SchedRound, CommandFlagsFollowTheDecision)
{
    wal_tid *t[3] = {queued_tid(0), queued_tid(1), queued_tid(2)};
    struct row {
        const char *what;
        uint32_t tx_mode;
        uint32_t users;
        uint16_t res_flags;
        uint32_t extra1;
        uint8_t airtime_avg;
        uint32_t airtime_us;
        uint32_t flags1_set;
        uint32_t prot_kind;
        uint32_t max_ppdus;
        uint32_t txop_us;
    } rows[] = {
        {"result flag bit 4", 0, 1, SCH_RES_F_PROT_A, 0, 0, 0, 0x101u, 2, 15, 0xFFFFFFFFu},
        {"a kind-6 sequence", 13, 1, 0, 0, 0, 0, 0x1u, 0, 0xFFFF, 0xFFFFFFFFu},
        {"bit 18, mean airtime 700 us", 4, 3, 0, 1u << 18, 1, 650, 0x1u, 0, 6, 0},
        {"bit 18, mean airtime 1000 us", 4, 3, 0, 1u << 18, 1, 950, 0x1u, 0, 3, 0},
        {"bit 18 without averaging", 4, 3, 0, 1u << 18, 0, 950, 0x1u, 0, 6, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        g_sched_round_cfg.airtime_avg = r.airtime_avg;
        sch_result *res = fresh(r.tx_mode);
        res->flags = r.res_flags;
        res->extra_flags[0] = r.extra1;
        res->txop_limit[1] = 0;
        for (uint32_t i = 0; i < r.users; i++) {
            sched_user_rec *u = cand(res, t[i]);
            /* bytes that take airtime_us at the user's rate */
            u->bytes = (uint32_t)(((uint64_t)r.airtime_us * sched_algo_user_kbps(u, 0) + 7999) / 8000);
        }
        ctx->txq[0].cmds_in_flight = 0;
        sched_cmd *c = dispatch(0, res);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->flags1 & r.flags1_set, r.flags1_set);
        EXPECT_EQ(c->prot_word & SCHED_PROT_KIND_MASK, r.prot_kind);
        EXPECT_EQ(c->max_ppdus, r.max_ppdus);
        EXPECT_EQ(c->txop_us, r.txop_us);
    }
}

/* ---- uplink extras ---------------------------------------------------------------------------------- */

class SchedUl : public SchedRound {
protected:
    static uint16_t he(uint32_t mcs) { return rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, 0, mcs), 0); }
    /* A trigger command (mode 8, sequence type 7) with users of the HE
     * MCS given, each on an RU106. */
    sched_cmd *trigger(std::initializer_list<uint32_t> mcs, uint32_t gi = 0)
    {
        sch_result *res = fresh(8);
        res->rts_cts = 1;
        res->trig_rix = res->mba_rix = rt_code_to_index(SCHED_DEFAULT_RATE_CODE, 0);
        res->tb_ppdu_dur[0] = 2000;
        uint32_t i = 0;
        for (uint32_t m : mcs) {
            sched_user_rec *u = cand(res, tid_of(peer, i++), true);
            u->rix[0] = he(m);
            u->ru_size[0] = 3;
            u->rc_flags[0] = gi << SCHED_RC_GI_SHIFT;
        }
        ctx->txq[0].cmds_in_flight = 0;
        return dispatch(0, res);
    }
};

/* Early receive termination with the fixed delimiter time 0: a two-user
 * trigger carries the delimiters of the higher-MCS user, bit 5 and RTS/CTS
 * 0; a one-user trigger 2 x MCS + 2.  A rate of 0 or a guard-interval code
 * without a symbol time leaves the command as it was. */
TEST_F(SchedUl, EarlyReceiveTerminationCountsTheOtherUsersDelimiters)
{
    g_sched_round_cfg.early_term = 1;
    /* MCS 3 on an RU106 at 0.8 us: the rate gives D = ceil(32000 / rate),
     * N = ceil(10 D / 136); the MCS 7 user's N_DBPS = 102 x 6 x 10 / 12. */
    const uint32_t rate = wal_rate_code_to_kbps(he(3), 0, 3);
    ASSERT_NE(rate, 0u);
    const uint32_t d = (32000 + rate - 1) / rate, n = (10 * d + 135) / 136;
    const uint32_t delims = (510 * n + 31) / 32;
    sched_cmd *c = trigger({3, 7});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ((c->prot_word >> 12) & 0xFFFFu, delims);
    EXPECT_NE(c->prot_word & SCHED_PROT_EARLY_TERM, 0u);
    EXPECT_EQ(c->rts_cts, 0u);
    c = trigger({5});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ((c->prot_word >> 12) & 0xFFFFu, 12u);
    EXPECT_EQ(c->rts_cts, 0u);

    /* Guard-interval code 1 has no symbol time; a user without a rate
     * has none to divide by: no field, the RTS setting kept. */
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        sch_result *res = fresh(8);
        res->rts_cts = 1;
        sched_user_rec *u = cand(res, tid_of(peer, 0), true);
        u->rix[0] = k == 0 ? he(3) : (uint16_t)0xFFFF;
        u->ru_size[0] = 3;
        u->rc_flags[0] = k == 0 ? 1u << SCHED_RC_GI_SHIFT : 0u;
        cand(res, tid_of(peer, 1), true)->rix[0] = he(7);
        ctx->txq[0].cmds_in_flight = 0;
        c = dispatch(0, res);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->prot_word & (SCHED_PROT_EARLY_TERM | SCHED_PROT_DELIM_MASK), 0u);
        EXPECT_EQ(c->rts_cts, 1u);
    }
}

/* Adaptive uplink RTS: every recent trigger failed, protection on; none
 * failed, off.  The SU probe of a rate that gives 0 kbit/s takes the
 * shortest time instead of dividing by it. */
TEST_F(SchedUl, AdaptiveRtsFollowsTheFailedTriggersAndAProbeWithoutRateIsShortest)
{
    g_sched_round_cfg.ul_prot = 1;
    g_sched_round_cfg.ul_prot_adaptive = 1;
    for (uint64_t hist : {~0ull, 0ull}) {
        ctx->txq[0].trig_fail_hist = hist;
        sched_cmd *c = trigger({3, 7});
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->rts_cts, hist != 0 ? 1u : 0u);
    }
    uint32_t zero = RATE_TABLE_SIZE;
    for (uint32_t rix = 0; rix <= 411 && rix < RATE_TABLE_SIZE && zero == RATE_TABLE_SIZE; rix++)
        if (wal_rate_get_kbps_by_gi(rix, 0) == 0)
            zero = rix;
    sch_result *res = fresh(0);
    res->probe = 1;
    res->probe_bytes = 1500;
    res->probe_rix = (uint16_t)(zero != RATE_TABLE_SIZE ? zero : 7);
    cand(res, tid_of(peer, 0));
    ctx->txq[0].cmds_in_flight = 0;
    sched_cmd *c = dispatch(0, res);
    ASSERT_NE(c, nullptr);
    if (zero != RATE_TABLE_SIZE)
        EXPECT_EQ(c->txtime_us, 16u + 92u);
    else
        EXPECT_GT(c->txtime_us, 16u + 92u);
}

/* ---- guards ----------------------------------------------------------------------------------------- */

TEST_F(SchedRound, GuardsEndRoundsWithoutCommands)
{
    wal_tid *t = queued_tid(0, 2);
    const uint32_t q = WAL_TID_TXQ(t);
    /* A round inside a round only counts. */
    ctx->running = 1;
    round(q);
    ctx->running = 0;
    EXPECT_EQ(ctx->num_sched_recursive_calls, 1u);
    EXPECT_TRUE(ring_drain(q).empty());

    /* Every credit of the primary pool in use. */
    ctx->desc_pool[0].used = ctx->desc_pool[0].credits;
    round(q);
    EXPECT_TRUE(ring_drain(q).empty());
    EXPECT_EQ(log_count(log_seq, kNoDescLog), 1u);
    ctx->desc_pool[0].used = 0;

    /* Two-list mode: list 0, list 1 (whose selector chooses nothing), list
     * 0 again in the next round. */
    ASSERT_NE(ctx->txq[q].flag_word & SCHED_TXQ_F_TWO_LIST, 0u);
    round(q);
    EXPECT_EQ(ctx->txq_stats[q].passes_list[0], 1u);
    EXPECT_EQ(ctx->txq_stats[q].passes_list[1], 1u);
    EXPECT_EQ(ring_drain(q).size(), 1u);
    round(q);
    EXPECT_EQ(ctx->txq_stats[q].passes_list[0], 2u);
    EXPECT_EQ(ring_drain(q).size(), 1u);

    /* A TWT queue past its slot end, here serving a TID registered on it
     * straight by round robin (its own QoS sorts take TWT peers only);
     * its two frames take a command each. */
    ctx->txq[13].sched_policy = SCHED_POLICY_RR;
    wal_tid *t13 = queued_tid(3, 2);
    on_thread(kSched, [&] { sched_algo_tid_unregister(t13, SCHED_UNREG_IDLE); });
    t13->sched_word = (t13->sched_word & ~WAL_TID_SW_TXQ_MASK) | 13u << WAL_TID_SW_TXQ_SHIFT;
    on_thread(kSched, [&] { sched_algo_tid_register(t13); });
    ctx->txq[13].twt_slot_end = wal_pdev_get_global_tsf64(pdev);
    round(13);
    EXPECT_TRUE(ring_drain(13).empty());
    EXPECT_EQ(ctx->txq_stats[13].rounds, 0u);
    ctx->txq[13].twt_slot_end = ~0ull;
    round(13);
    EXPECT_EQ(ring_drain(13).size(), 2u) << "before the slot end its two commands";
}

/* The pdev's scheduler setting (WAL parameter 94, from the host's device
 * parameter 191): 1 and 2 are taken, anything else is refused with its
 * log.  An access-category queue takes the policy at a round of its own
 * with no command in flight, logging the change; queue 4 keeps round
 * robin.  Under QoS the frame goes out from the QoS pass, and the queue
 * goes back to round robin the same way. */
TEST_F(SchedRound, TheSchedulerSettingSwitchesTheAccessCategoryQueuesBetweenPolicies)
{
    const char *const refused = "sched_pdev_param_set: sched_policy %d not valid";
    const char *const taken = "sched_algo_run_scheduler: txq_id=%d sched_policy %d -> %d";
    struct row {
        uint32_t value, policy;
        bool ok;
    };
    for (const row &r :
         {row{2, 2, true}, row{0, 2, false}, row{3, 2, false}, row{0xFFFFFFFFu, 2, false}, row{1, 1, true}}) {
        SCOPED_TRACE(r.value);
        const uint32_t seq = wlan_log_mem_written();
        wal_pdev_set_param(pdev, SCHED_PDEV_PARAM_POLICY, r.value);
        EXPECT_EQ(sched_pdev_param_policy(pdev), r.policy);
        EXPECT_EQ(log_count(seq, refused), r.ok ? 0u : 1u);
    }
    EXPECT_EQ(log_count(log_seq, taken), 0u) << "nothing changes before a round";

    wal_tid *t = queued_tid(0, 3);
    const uint32_t q = WAL_TID_TXQ(t);
    ASSERT_LE(q, 3u);
    sched_txq_ctxt *x = &ctx->txq[q];
    /* The commands a round posted come back (as their completions would
     * give them back, with the frames they claimed and never took). */
    std::vector<sched_cmd *> posted;
    auto drained = [&] {
        const std::vector<sched_cmd *> c = ring_drain(q);
        posted.insert(posted.end(), c.begin(), c.end());
        return c.size();
    };
    auto completed = [&] {
        for (sched_cmd *c : posted)
            sched_algo_cmd_claims_release(c);
        posted.clear();
        x->cmds_in_flight = 0;
        __atomic_store_n(&t->sched_cmds, 0, __ATOMIC_SEQ_CST);
    };
    wal_pdev_set_param(pdev, SCHED_PDEV_PARAM_POLICY, 2);
    /* A command in flight: the round is still round robin's. */
    x->cmds_in_flight = 1;
    uint32_t seq = wlan_log_mem_written();
    round(q);
    EXPECT_EQ(x->sched_policy, SCHED_POLICY_RR);
    EXPECT_EQ(ctx->txq_stats[q].passes_list[0], 1u);
    EXPECT_EQ(drained(), 1u);
    completed();
    /* None in flight: the QoS passes fill the queue's command space. */
    round(q);
    EXPECT_EQ(x->sched_policy, SCHED_POLICY_QOS);
    EXPECT_EQ(log_count(seq, taken), 1u);
    EXPECT_EQ(ctx->txq_stats[q].passes_list[0] + ctx->txq_stats[q].passes_list[1], 1u);
    EXPECT_EQ(drained(), SCHED_TXQ_CMD_LIMIT);
    round(4);
    EXPECT_EQ(ctx->txq[4].sched_policy, SCHED_POLICY_RR);
    /* Back to round robin, which goes on with its second list (the one
     * whose selector has nothing) and then its first. */
    completed();
    wal_pdev_set_param(pdev, SCHED_PDEV_PARAM_POLICY, 1);
    seq = wlan_log_mem_written();
    round(q);
    EXPECT_EQ(x->sched_policy, SCHED_POLICY_RR);
    EXPECT_EQ(log_count(seq, taken), 1u);
    round(q);
    EXPECT_EQ(ctx->txq_stats[q].passes_list[0], 2u);
    EXPECT_EQ(drained(), 1u);
    completed();
}

/* The combined access-category budget: queue 2 at 1 of 2, queue 0 at 2
 * of 2, a total of 3: nothing left once queue 0 is counted. */
TEST_F(SchedRound, TheCombinedBudgetIsSpentOnceTheTotalIsCounted)
{
    ctx->txq[2].cmds_in_flight = 1;
    ctx->txq[0].cmds_in_flight = 2;
    g_sched_round_cfg.combined_total = 3;
    EXPECT_EQ(sched_algo_sched_cmd_space(ctx), 0u);
    ctx->txq[0].cmds_in_flight = 0;
    EXPECT_EQ(sched_algo_sched_cmd_space(ctx), 1u);
}

/* ---- registration and skip reasons ---------------------------------------------------------------- */

TEST_F(SchedRound, RegistrationNeedsWorkExceptForUplinkTids)
{
    wal_tid *t0 = tid_of(peer, 0), *t26 = tid_of(peer, 26);
    ASSERT_TRUE(t0 != nullptr && t26 != nullptr);
    on_thread(kSched, [&] {
        sched_algo_tid_register(t0);
        sched_algo_tid_register(t26);
    });
    EXPECT_EQ(t0->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_NE(t26->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_EQ(ctx->txq[WAL_TID_TXQ(t26)].list[0].head, t26);
    EXPECT_EQ(peer->sched_tid_head, t26);

    /* Marked for delete: refused with the caller's address and a trace. */
    wal_tid *t1 = queued_tid(1);
    on_thread(kSched, [&] { sched_algo_tid_unregister(t1, SCHED_UNREG_IDLE); });
    __atomic_fetch_or(&t1->sched_state, WAL_TID_SS_DELETE, __ATOMIC_SEQ_CST);
    const int traces = error_traces();
    on_thread(kSched, [&] { sched_algo_tid_register(t1); });
    EXPECT_EQ(t1->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_EQ(log_count(log_seq, kDeleteLog), 1u);
    EXPECT_NE(error_traces(), traces);
    __atomic_fetch_and(&t1->sched_state, ~WAL_TID_SS_DELETE, __ATOMIC_SEQ_CST);

    /* Unpausing a TID whose queue object holds a command keeps it out. */
    __atomic_fetch_or(&t1->sched_state, WAL_TID_SS_PAUSED, __ATOMIC_SEQ_CST);
    t1->sched_cmds = 1;
    int32_t r = 0;
    on_thread(kSched, [&] { r = sched_algo_tid_unpause(t1, 0, 0); });
    EXPECT_EQ(r, -1);
    t1->sched_cmds = 0;
    on_thread(kSched, [&] { r = sched_algo_tid_unpause(t1, 0, SCHED_UNPAUSE_F_KIND); });
    EXPECT_EQ(r, 0);
    EXPECT_NE(t1->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_EQ(sched_algo_round_at(sched_algo_round_count() - 1)->source, SCHED_SRC_UNPAUSE);
}

TEST_F(SchedRound, SkipReasonsAndUserLimits)
{
    wal_tid *t = tid_of(peer, 0);
    sched_txq_ctxt *q = &ctx->txq[0];
    sched_tid_list src, skipped, second;
    for (sched_tid_list *l : {&src, &skipped, &second})
        sched_tid_list_init(l);
    sched_tid_list_append(&src, t);
    EXPECT_EQ(sched_algo_tid_skip(q, &src, t, &skipped, &second, 16, 0), 0u);
    EXPECT_EQ(src.head, nullptr);
    EXPECT_EQ(skipped.head, t);
    EXPECT_EQ(ctx->txq_stats[0].skip[16], 1u);
    EXPECT_EQ(sched_algo_tid_skip(q, &skipped, t, nullptr, &second, 14, 0), 1u);
    EXPECT_EQ(second.head, t);
    /* Reasons past the counters are refused without a count. */
    const int traces = error_traces();
    uint32_t before[SCHED_SKIP_REASONS];
    memcpy(before, ctx->txq_stats[0].skip, sizeof(before));
    EXPECT_EQ(sched_algo_tid_skip(q, &second, t, &skipped, nullptr, 41, 0), 1u);
    EXPECT_EQ(sched_algo_tid_skip(q, &second, t, &skipped, nullptr, 200, 0), 1u);
    EXPECT_EQ(memcmp(before, ctx->txq_stats[0].skip, sizeof(before)), 0);
    EXPECT_EQ(second.head, t);
    EXPECT_EQ(error_traces(), (traces + 2) % CMNOS_ERROR_TRACE_ENTRIES);

    ctx->result.max_users = 3;
    ctx->txq[0].user_cap = 8;
    EXPECT_EQ(sched_algo_max_users_for_mode(ctx, 12, 0), 3u);
    EXPECT_EQ(sched_algo_max_users_for_mode(ctx, 2, 0), 1u);
}

/* ---- data before allow-data ------------------------------------------------------------------------ */

TEST_F(SchedRound, DataBeforeAllowDataIsPostedMarkedAndTracedFromTheSecond)
{
    wal_tid *t = queued_tid(0);
    __atomic_fetch_and(&qp(peer)->qpeer_flags, ~QPEER_F_DATA_ALLOWED, __ATOMIC_SEQ_CST);
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const int traces = error_traces();
        sch_result *res = fresh(0);
        cand(res, t);
        ctx->txq[0].cmds_in_flight = 0;
        sched_cmd *c = dispatch(WAL_TID_TXQ(t), res);
        ASSERT_NE(c, nullptr);
        EXPECT_NE(c->flags2 & SCHED_CMD_F2_BEFORE_ALLOW_DATA, 0u);
        EXPECT_EQ(error_traces() != traces, i == 1);
    }
}

/* ---- descriptor credits ------------------------------------------------------------------------------- */

/* A command takes its primary credits from its queue's pool; a pool short
 * of them spreads the credits over the enabled pools and marks the
 * protection word; the return gives each pool what its reference
 * carries. */
TEST_F(SchedRound, CreditsComeFromTheQueuesPoolAndGoBackExactly)
{
    wal_tid *t = queued_tid(0);
    sch_result *res = fresh(0);
    cand(res, t);
    sched_cmd *c = dispatch(0, res);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ctx->desc_pool[0].used, 1u);
    ASSERT_EQ(c->pool_ref_cnt, 1u);
    EXPECT_EQ(c->pool_ref[0], SCHED_POOL_REF(0, 1));
    EXPECT_EQ(c->prot_word & SCHED_PROT_SPREAD, 0u);

    ctx->txq[0].pri_credits = 3;
    ctx->desc_pool[0].used = (uint16_t)(ctx->desc_pool[0].credits - 1);
    res = fresh(0);
    cand(res, t);
    ctx->txq[0].cmds_in_flight = 0;
    sched_cmd *s = dispatch(0, res);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->pool_ref_cnt, 2u);
    EXPECT_EQ(s->pool_ref[0], SCHED_POOL_REF(0, 1));
    EXPECT_EQ(s->pool_ref[1], SCHED_POOL_REF(1, 2));
    EXPECT_NE(s->prot_word & SCHED_PROT_SPREAD, 0u);
    EXPECT_EQ(ctx->desc_pool[1].used, 2u);

    /* The completion path hands the command words back. */
    tx_send_compl_ctx *owner = tx_send_compl_ctx_get(pdev);
    ASSERT_NE(owner, nullptr);
    sched_algo_txq_credit_return(owner, (uint32_t)(uintptr_t)s);
    EXPECT_EQ(ctx->desc_pool[0].used, ctx->desc_pool[0].credits - 1u);
    EXPECT_EQ(ctx->desc_pool[1].used, 0u);
    sched_algo_txq_credit_return(owner, (uint32_t)(uintptr_t)s); /* once only */
    EXPECT_EQ(ctx->desc_pool[1].used, 0u);
    sched_algo_txq_credit_return(owner, (uint32_t)(uintptr_t)c);
    EXPECT_EQ(ctx->desc_pool[0].used, ctx->desc_pool[0].credits - 2u);
    sched_algo_txq_credit_return(owner, 0x1201u); /* no command of this pdev */
    EXPECT_EQ(ctx->desc_pool[0].used, ctx->desc_pool[0].credits - 2u);
}

/* A decision carrying a combined BSR poll counts the poll's users when
 * its secondary credits choose a pool by user count, and its command
 * carries the poll's subchannel pattern; without a poll the decision's
 * own single user chooses. */
TEST_F(SchedRound, ACombinedBsrpsUsersChooseTheSecondaryPoolOfItsCommand)
{
    wal_tid *t = queued_tid(0);
    sched_txq_ctxt &x = ctx->txq[0];
    const uint8_t pri = x.pri_credits, sec = x.sec_credits;
    const uint32_t mask = ctx->desc_pool_mask;
    const sched_desc_pool p1 = ctx->desc_pool[1], p2 = ctx->desc_pool[2];
    x.pri_credits = 1;
    x.sec_credits = 2;
    ctx->desc_pool_mask |= 0x6u;
    ctx->desc_pool[1].user_limit = 1; /* pool 1 serves single-user PPDUs, pool 2 up to eight users */
    ctx->desc_pool[2].user_limit = 8;
    ctx->desc_pool[1].credits = ctx->desc_pool[2].credits = 8;
    ctx->desc_pool[1].used = ctx->desc_pool[2].used = 0;
    tx_send_compl_ctx *owner = tx_send_compl_ctx_get(pdev);
    ASSERT_NE(owner, nullptr);
    struct row {
        uint8_t bsrp_users;
        uint32_t want_pool;
    } const rows[] = {{0, 1}, {4, 2}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.bsrp_users);
        sch_result *res = fresh(0);
        cand(res, t);
        res->bsrp.num_users = r.bsrp_users;
        res->bsrp.tx_mode = 11;
        for (uint32_t i = 0; i < r.bsrp_users; i++) {
            res->bsrp.peer[i] = peer;
            res->bsrp.tidq[i] = tid_of(peer, 25 + i);
        }
        (void)sched_algo_bsrp_pattern_build(0x3, &res->bsrp.pat); /* 20 and 40 MHz */
        x.cmds_in_flight = 0;
        sched_cmd *c = dispatch(0, res);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->num_users2, r.bsrp_users);
        /* The poll's users share the 40 MHz pattern's two subchannels:
         * 106-tone RUs from the lowest up, each with its uplink TID. */
        for (uint32_t i = 0; i < r.bsrp_users; i++) {
            EXPECT_EQ(c->bsrp_users[i].tidq, tid_of(peer, 25 + i));
            EXPECT_EQ(c->bsrp_users[i].sw_peer_id, peer->sw_peer_id);
            EXPECT_EQ(c->bsrp_users[i].bw_idx, 1u);
            EXPECT_EQ(c->bsrp_users[i].ru_size, SCHED_RU_SIZE_106);
            EXPECT_EQ(c->bsrp_users[i].ru_idx, i);
        }
        if (r.bsrp_users != 0)
            EXPECT_EQ(c->bsrp_mode, 11u);
        ASSERT_EQ(c->pool_ref_cnt, 2u);
        EXPECT_EQ(c->pool_ref[1], SCHED_POOL_REF(r.want_pool, 2));
        EXPECT_EQ(c->bsrp_pat.count_a, r.bsrp_users != 0 ? 2u : 0u);
        EXPECT_EQ(c->bsrp_pat.mask, r.bsrp_users != 0 ? 0x3u : 0u);
        sched_algo_txq_credit_return(owner, (uint32_t)(uintptr_t)c);
        EXPECT_EQ(ctx->desc_pool[r.want_pool].used, 0u);
    }
    x.pri_credits = pri;
    x.sec_credits = sec;
    ctx->desc_pool_mask = mask;
    ctx->desc_pool[1] = p1;
    ctx->desc_pool[2] = p2;
}

/* ---- the round's tail through the TQM model ------------------------------------------------------------ */

/* A TQM-managed TID on the flush list has its active MSDU queue flushed;
 * with flag bit 1 one update (sub-operation 7) goes out, and its
 * completion runs a round with source 0; the flush's completion ends the
 * TID's flush. */
TEST_F(SchedRound, TheTailFlushesAndItsUpdateCompletesIntoARound)
{
    wal_tid *t = queued_tid(0);
    const uint32_t q = WAL_TID_TXQ(t);
    t->sched_flags |= WAL_TID_SF_TQM_MSDUQ;
    t->msduq_bmap = 1u;
    ASSERT_NE(wal_tqm_alloc_msduq_info(peer->sw_peer_id, 0, 0), WAL_TQM_MSDUQ_INFO_NONE);
    ctx->txq[q].flag_word |= SCHED_TXQ_F_TQM_UPDATE;
    hw_tqm::clear();
    round(q);
    EXPECT_EQ(ctx->txq_stats[q].flush_refused, 0u);
    EXPECT_NE(wal_tqm_cmdq_of_thread(kSched, 0), nullptr);
    EXPECT_EQ(ring_drain(q).size(), 1u);
    EXPECT_NE(t->sched_state2 & WAL_TID_SS2_TQM_FLUSH, 0u);
    EXPECT_EQ(t->flushing_cnt, 1u);
    on_thread(kTqm, [] {
        uint32_t more = 0;
        wal_tqm_dispatch_cmd(0, 0, &more);
    });
    std::vector<std::vector<uint32_t>> cmds = hw_tqm::commands();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0][7], WAL_TQM_SUB_MSDUQ_FLUSH);
    EXPECT_EQ(cmds[1][7], WAL_TQM_SUB_TXQ_UPDATE);
    on_thread(kTqm, [] {
        uint32_t more = 0;
        wal_tqm_process_status_ring(0, 0, &more);
    });
    /* The queue's commands fill its space: the round of the update's
     * completion sends nothing new. */
    ctx->txq[q].cmds_in_flight = ctx->txq[q].cmd_limit;
    const uint32_t rounds = sched_algo_round_count();
    EXPECT_EQ(run_tqm_callbacks(kSched), 2u);
    EXPECT_EQ(t->sched_state2 & WAL_TID_SS2_TQM_FLUSH, 0u);
    EXPECT_EQ(ctx->txq[q].flag_byte & SCHED_TXQ_B_UPDATE_PENDING, 0u);
    ASSERT_EQ(sched_algo_round_count(), rounds + 1);
    EXPECT_EQ(sched_algo_round_at(rounds)->source, 0u);
    EXPECT_EQ(sched_algo_round_at(rounds)->txq_id, q);
}

/* The flush list collects the TIDs of every pass of a round, not only the
 * last one's. */
TEST_F(SchedRound, TheFlushListKeepsTheTidsOfEveryPass)
{
    wal_tid *a = queued_tid(0), *b = queued_tid(3);
    ASSERT_EQ(WAL_TID_TXQ(a), WAL_TID_TXQ(b));
    const uint32_t q = WAL_TID_TXQ(a);
    ctx->txq[q].flag_word &= (uint16_t)~SCHED_TXQ_F_TWO_LIST;
    for (wal_tid *t : {a, b}) {
        t->sched_flags |= WAL_TID_SF_TQM_MSDUQ;
        t->msduq_bmap = 1u;
        ASSERT_NE(wal_tqm_alloc_msduq_info(peer->sw_peer_id, WAL_TID_NO(t), 0), WAL_TQM_MSDUQ_INFO_NONE);
    }
    round(q);
    EXPECT_EQ(ring_drain(q).size(), 2u);
    EXPECT_EQ(a->flushing_cnt, 1u);
    EXPECT_EQ(b->flushing_cnt, 1u);
    EXPECT_EQ(ctx->result.flush_cnt, 0u);
}

}  // namespace

namespace {

/* The host's peer parameter 0x28 sets bit 26 of the queue-cache peer's
 * flags: a trigger of such a peer still reaches its round (migration is
 * flag 0x010). */
TEST_F(SchedRound, APeerWithParameter0x28SetIsNotTakenForMigrating)
{
    release_assoc_hold(peer);
    wal_tid *t = tid_of(peer, 0);
    __atomic_fetch_or(&qp(peer)->qpeer_flags, 1u << 26, __ATOMIC_SEQ_CST);
    fr_prm fr = host_frame(peer, 0);
    ASSERT_EQ(enque(peer, t, fr), 0u);
    on_thread(kSched, [&] { (void)sched_algo_process_trigger(ctx, ctx->ring[SCHED_TRIG_RING_DE], SCHED_SRC_DE); });
    EXPECT_EQ(ctx->txq_stats[WAL_TID_TXQ(t)].disc_migration, 0u);
    EXPECT_EQ(ring_drain(WAL_TID_TXQ(t)).size(), 1u);
    __atomic_fetch_and(&qp(peer)->qpeer_flags, ~(1u << 26), __ATOMIC_SEQ_CST);
}

}  // namespace

namespace {

/* The flush list holds 32 TIDs; one more leaves an error trace and is not
 * listed. */
TEST_F(SchedRound, TheFlushListHoldsThirtyTwoTids)
{
    wal_tid *t = queued_tid(0);
    t->sched_flags |= WAL_TID_SF_TQM_MSDUQ;
    sch_result *res = fresh(0);
    static wal_tid others[SCHED_FLUSH_LIST_MAX];
    for (uint32_t i = 0; i < SCHED_FLUSH_LIST_MAX; i++)
        res->flush_list[i] = &others[i];
    res->flush_cnt = SCHED_FLUSH_LIST_MAX;
    const int traces = error_traces();
    on_thread(kSched, [&] { sched_algo_run_rr_scheduler_tidq0(&ctx->txq[WAL_TID_TXQ(t)], 0, res, 1); });
    EXPECT_EQ(res->user_tidq[0], t);
    EXPECT_EQ(res->flush_cnt, SCHED_FLUSH_LIST_MAX);
    EXPECT_EQ(error_traces(), (traces + 1) % CMNOS_ERROR_TRACE_ENTRIES);
    on_thread(kSched, [&] { sched_algo_free_result_lists(ctx, res); });
    res->flush_cnt = 0;
}

}  // namespace
