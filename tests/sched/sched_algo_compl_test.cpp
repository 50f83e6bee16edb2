/*
 * The scheduler's completion handler and command completion, in process
 * on the data engine's soc with "WLAN_SCHED0" a stand-in: the drain's
 * batch and time limits and the drain-wait signal, the channel-access
 * latency window and the DL OFDMA state, airtime charging by RU size, the
 * multi-link kick-out crossings and their partner messages, and the
 * completion of real dispatched commands (latency bins, TXOP units,
 * missing buffer-status reports, sched_id matching and the rerun, the
 * manual uplink trigger feedback, the pdev resume order).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/ratectrl.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_compl_testing.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_req.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_unit_test.h"
#include "tests/support/log_records.h"
#include "tests/support/sched_algo_run_double.h"
#include "tests/support/sched_trigger_fixture.h"
#include "wal/wal_dev.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_rate.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_tx_ttl.h"
#include "wal/wal_vdev_ctrl.h"

namespace {

using namespace sched_trigger_test;

constexpr uint32_t kTac = 6;

class SchedCompl : public TxSchedTest {
protected:
    tx_send_compl_ctx *cc = nullptr;
    ring_if *ring = nullptr;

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
        sched_compl_cfg_reset();
        g_sched_compl_cfg.compl_time_budget_ms = 1000; /* batches, not time, end the drains below */
        cc = tx_send_compl_ctx_get(pdev);
        ASSERT_NE(cc, nullptr);
        ring = cc->sched_compl_ring;
        ASSERT_NE(ring, nullptr);
        for (sched_txq_ctxt &q : ctx->txq)
            (void)ring_drain(q.txq_id);
        memset(&ctx->compl_stats, 0, sizeof(ctx->compl_stats));
        memset(ctx->chan_lat, 0, sizeof(ctx->chan_lat));
        /* No reruns (the completion block's bit 1) unless a test asks:
         * the frames of the commands here stay queued, and a rerun would
         * dispatch them again. */
        __atomic_fetch_or(&cc->flags, TX_CTX_F_ABORT, __ATOMIC_SEQ_CST);
    }
    void TearDown() override
    {
        if (cc != nullptr)
            __atomic_fetch_and(&cc->flags, ~TX_CTX_F_ABORT, __ATOMIC_SEQ_CST);
        sched_compl_cfg_reset();
        TxSchedTest::TearDown();
    }
    std::vector<sched_cmd *> ring_drain(uint32_t q) { return cmd_ring_drain(ctx, q); }
    /* Writes one record of bytes into the scheduler completion ring. */
    void put(const void *rec, size_t bytes)
    {
        uint32_t n = 1;
        void *e = ring_if_reserve(ring, &n);
        ASSERT_NE(e, nullptr);
        memset(e, 0, SCHED_COMPL_REC_BYTES);
        memcpy(e, rec, bytes);
        ring_if_write(ring, 1, 0);
    }
    void put_kind(uint32_t kind, uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++)
            put(&kind, sizeof(kind));
    }
    uint32_t drain()
    {
        uint32_t r = 0xFF;
        on_thread(kSched, [&] { r = sched_algo_completion_hdlr(pdev); });
        return r;
    }
    /* A real command: a frame enqueued on TID 0 and one round. */
    sched_cmd *dispatched(wal_tid **tid_out)
    {
        wal_tid *t = tid_of(peer, 0);
        fr_prm fr = host_frame(peer, 0, 60, 0x00801000u);
        EXPECT_EQ(enque(peer, t, fr), 0u);
        on_thread(kSched, [&] { sched_algo_tid_register(t); });
        const uint32_t q = WAL_TID_TXQ(t);
        on_thread(kSched, [&] { sched_algo_run_scheduler(&ctx->txq[q], SCHED_SRC_DE); });
        std::vector<sched_cmd *> c = ring_drain(q);
        EXPECT_EQ(c.size(), 1u);
        if (tid_out != nullptr)
            *tid_out = t;
        return c.empty() ? nullptr : c[0];
    }
    /* A command taken from the pools by hand, with one user on tid,
     * counted in flight as the dispatch counts it. */
    sched_cmd *by_hand(wal_tid *t, uint32_t seq_type)
    {
        auto *c = static_cast<sched_cmd *>(pool_mgr_alloc_by_prio(ctx->cmd_pool, 1));
        EXPECT_NE(c, nullptr);
        memset(c, 0, sizeof(*c));
        c->owner = ctx;
        c->txq_id = (uint8_t)WAL_TID_TXQ(t);
        c->sched_id = ctx->sched_id++;
        c->sched_seq_type = (uint8_t)seq_type;
        c->users_tail = &c->users;
        sched_user_rec *u = sched_algo_user_rec_alloc(ctx);
        EXPECT_NE(u, nullptr);
        u->tidq = t;
        u->peer = peer;
        *c->users_tail = u;
        c->users_tail = &u->next;
        c->num_users = 1;
        ctx->txq[c->txq_id].cmds_in_flight++;
        __atomic_fetch_add(&t->sched_cmds, 1, __ATOMIC_SEQ_CST);
        return c;
    }
    void complete(sched_cmd *c, int32_t id_delta = 0, uint32_t flags = 0)
    {
        sched_compl_cmd_rec e{};
        e.kind = SCHED_COMPL_KIND_CMD;
        e.txq_id = c->txq_id;
        e.cmd = c;
        e.rec.sched_id = (uint16_t)(c->sched_id + id_delta);
        e.rec.flags = flags;
        put(&e, sizeof(e));
        EXPECT_EQ(drain(), 0u);
    }
};

/* ---- the drain ------------------------------------------------------------------------------------- */

TEST_F(SchedCompl, ADrainHandlesAtMost32RecordsAnd16OnPdev1WithTheReducedBatch)
{
    put_kind(7, 40); /* records of an unknown kind are consumed without effect */
    EXPECT_EQ(drain(), 2u);
    EXPECT_EQ(ctx->compl_stats.skipped, 32u);
    EXPECT_EQ(drain(), 0u);
    EXPECT_EQ(ctx->compl_stats.skipped, 40u);

    const uint32_t mac = pdev->mac_id;
    g_sched_compl_cfg.reduced_batch = 1;
    put_kind(7, 20);
    EXPECT_EQ(drain(), 0u) << "pdev 0 keeps the full batch";
    EXPECT_EQ(ctx->compl_stats.skipped, 60u);
    pdev->mac_id = 1;
    put_kind(7, 20);
    EXPECT_EQ(drain(), 2u);
    pdev->mac_id = mac;
    EXPECT_EQ(ctx->compl_stats.skipped, 76u);
    EXPECT_EQ(drain(), 0u);

    /* The time budget: none left after the first record. */
    g_sched_compl_cfg.reduced_batch = 0;
    g_sched_compl_cfg.compl_time_budget_ms = 0;
    put_kind(7, 3);
    EXPECT_EQ(drain(), 2u);
    EXPECT_EQ(ctx->compl_stats.skipped, 81u);
    g_sched_compl_cfg.run_to_completion = 1;
    EXPECT_EQ(drain(), 0u) << "run to completion ignores the limits";
    EXPECT_EQ(ctx->compl_stats.skipped, 83u);
}

TEST_F(SchedCompl, AnEmptyRingWithTheDrainWaitBitRaisesTheDrainSignalOnce)
{
    (void)kora_signal_clear(&cc->sched_drain_sig, 0xFFFFFFFFu);
    __atomic_fetch_or(&cc->flags, TX_CTX_F_SCHED_DRAIN_WAIT, __ATOMIC_SEQ_CST);
    EXPECT_EQ(drain(), 0u);
    EXPECT_EQ(kora_signal_get(&cc->sched_drain_sig), 0u) << "without the enable bit nobody waits";
    EXPECT_NE(cc->flags & TX_CTX_F_SCHED_DRAIN_WAIT, 0u);

    __atomic_fetch_or(&cc->flags, TX_CTX_F_IDLE_A, __ATOMIC_SEQ_CST);
    put_kind(7, 1);
    EXPECT_EQ(drain(), 0u);
    EXPECT_EQ(kora_signal_get(&cc->sched_drain_sig), 1u);
    EXPECT_EQ(cc->flags & TX_CTX_F_SCHED_DRAIN_WAIT, 0u);
    (void)kora_signal_clear(&cc->sched_drain_sig, 1u);
    EXPECT_EQ(drain(), 0u);
    EXPECT_EQ(kora_signal_get(&cc->sched_drain_sig), 0u) << "raised once";
    __atomic_fetch_and(&cc->flags, ~TX_CTX_F_IDLE_A, __ATOMIC_SEQ_CST);
}

/* ---- channel-access latency --------------------------------------------------------------------------- */

TEST_F(SchedCompl, TheLatencyWindowHolds128SamplesAndTheNextReplacesTheFirst)
{
    const sched_chan_acc_lat_rec &r = ctx->chan_lat[1];
    (void)sched_algo_chan_acc_lat_update(ctx, 1, 16, 1, 1, 1);
    EXPECT_EQ(r.window_idx, 0u) << "16 us is no sample";
    EXPECT_EQ(r.samples, 0u);
    for (uint32_t i = 0; i < 128; i++)
        (void)sched_algo_chan_acc_lat_update(ctx, 1, 100, 1, 10 + i, 1);
    EXPECT_EQ(r.window_idx, 0u);
    EXPECT_EQ(r.avg_chan_lat, 100u); /* 12800 >> 7 */
    EXPECT_EQ(r.window_sum, 12800u);
    (void)sched_algo_chan_acc_lat_update(ctx, 1, 500, 1, 137, 1);
    EXPECT_EQ(r.avg_chan_lat, 100u) << "a repeated PPDU id changes nothing";
    (void)sched_algo_chan_acc_lat_update(ctx, 1, 228, 1, 500, 1);
    EXPECT_EQ(r.window_sum, 12928u);
    EXPECT_EQ(r.avg_chan_lat, 101u);
    EXPECT_EQ(r.prev_avg_chan_lat, 100u);
    EXPECT_EQ(r.window[0], 228u);
    EXPECT_EQ(r.window_idx, 1u);
    EXPECT_EQ(r.samples, 129u);
    /* Not windowed: the period's running average only. */
    EXPECT_EQ(sched_algo_chan_acc_lat_update(ctx, 1, 50000, 0, 501, 0), (12800u + 228u + 50000u) / 129u);
    EXPECT_EQ(r.window_sum, 12928u);
}

TEST_F(SchedCompl, TheDlOfdmaStateFollowsTheLatencyAverage)
{
    sched_chan_acc_lat_rec r{};
    g_sched_compl_cfg.chan_acc_lat_dbg = 1;
    r.avg_chan_lat = r.prev_avg_chan_lat = 100;
    sched_algo_dlofdma_state_update(&r, 2, 5000);
    EXPECT_EQ(r.chan_acc_lat_based_dlofdma_state, 0u) << "a low mark of 0 turns the rule off";
    g_sched_compl_cfg.chan_acc_lat_dlofdma_low_us = 150;
    sched_algo_dlofdma_state_update(&r, 2, 5000);
    EXPECT_EQ(r.chan_acc_lat_based_dlofdma_state, 2u);
    sched_algo_dlofdma_state_update(&r, 2, 5999);
    EXPECT_EQ(r.chan_acc_lat_based_dlofdma_state, 2u);
    sched_algo_dlofdma_state_update(&r, 2, 6000);
    EXPECT_EQ(r.chan_acc_lat_based_dlofdma_state, 1u);
    /* A rise of 10 us above the 200-us floor is not enough; 11 is. */
    g_sched_compl_cfg.chan_acc_lat_dlofdma_low_us = 400;
    r.prev_avg_chan_lat = 200;
    r.avg_chan_lat = 210;
    sched_algo_dlofdma_state_update(&r, 2, 6001);
    EXPECT_EQ(r.chan_acc_lat_based_dlofdma_state, 1u);
    r.avg_chan_lat = 211;
    sched_algo_dlofdma_state_update(&r, 2, 6002);
    EXPECT_EQ(r.chan_acc_lat_based_dlofdma_state, 0u);
    const auto logs = logs_since(
        log_seq, "CHAN_ACC_LAT_DBG : chan_acc_lat_based_dlofdma_state = %u, average channel latency = %u , ac = %u");
    ASSERT_EQ(logs.size(), 6u);
    EXPECT_EQ(logs.back().args[0], 0u);
    EXPECT_EQ(logs.back().args[1], 211u);
    EXPECT_EQ(logs.back().args[2], 2u);
}

/* ---- PPDU records ------------------------------------------------------------------------------------ */

TEST_F(SchedCompl, AnMuUserOf106TonesAt80MHzIsCharged4Of37OfThePpdu)
{
    sched_tx_compl_status r{};
    r.tx_mode = 2;
    r.duration_us = 3700;
    r.ru_size_idx = 3;                  /* 106 tones: 4 units */
    r.rc.elems[0].rate_word = 2u << 21; /* 80 MHz: 37 units */
    EXPECT_EQ(sched_algo_ppdu_airtime(&r, 4), 400u);
    r.duration_us = 1000;
    EXPECT_EQ(sched_algo_ppdu_airtime(&r, 4), 108u) << "truncated to whole microseconds";
    r.tx_mode = 0;
    EXPECT_EQ(sched_algo_ppdu_airtime(&r, 4), 1000u) << "single-user PPDUs are charged whole";

    /* An index past the tables or a bandwidth without a full-band entry:
     * the whole PPDU, with an error trace. */
    struct {
        uint32_t ru, bw, seq;
    } const bad[] = {{16, 2, 4}, {0xFF, 2, 4}, {3, 4, 4}, {3, 7, 5}, {2, 2, 4}};
    r.tx_mode = 2;
    for (const auto &b : bad) {
        r.ru_size_idx = (uint8_t)b.ru;
        r.rc.elems[0].rate_word = b.bw << 21;
        const int8_t before = cmnos_error_trace_get()->index;
        EXPECT_EQ(sched_algo_ppdu_airtime(&r, b.seq), 1000u) << b.ru << " " << b.bw;
        EXPECT_NE(cmnos_error_trace_get()->index, before);
    }
    r.ru_size_idx = 15;
    r.rc.elems[0].rate_word = 4u << 21;
    EXPECT_EQ(sched_algo_ppdu_airtime(&r, 5), 1000u) << "the multiple-RU table has 320 MHz";
}

TEST_F(SchedCompl, APpduRecordFeedsLatencyRateControlAndTheTidHistory)
{
    wal_tid *t = tid_of(peer, 0);
    tx_send_tidq tq{};
    tq.tid = t;
    const uint32_t q = WAL_TID_TXQ(t);
    const uint32_t ac = ctx->txq[q].category & 3u;
    static uint32_t calls;
    calls = 0;
    const auto saved = pdev->rc_ops.txcomp_update;
    pdev->rc_ops.txcomp_update = [](wal_pdev *, void *, rc_txcomp_info *) { calls++; };
    sched_tx_compl_status r{};
    r.kind = SCHED_COMPL_KIND_PPDU;
    r.tidq = &tq;
    r.ppdu_id = 7;
    r.chan_acc_lat_us = 300;
    r.num_users = 1;
    r.rc.elems[0].mpdus_tried = 4;
    r.rc.elems[0].mpdus_failed = 1;
    r.seq_type = 0;
    put(&r, sizeof(r));
    r.ppdu_id = 8;
    r.rc.elems[0].mpdus_tried = 0;
    r.rc.elems[0].mpdus_failed = 0;
    put(&r, sizeof(r));
    r.ppdu_id = 9;
    r.rc.elems[0].mpdus_tried = 2;
    r.rc.elems[0].mpdus_failed = 3; /* more failed than sent: no PER sample */
    put(&r, sizeof(r));
    EXPECT_EQ(drain(), 0u);
    EXPECT_EQ(ctx->compl_stats.ppdus, 3u);
    EXPECT_EQ(ctx->chan_lat[ac].window_sum, 900u);
    EXPECT_EQ(ctx->chan_lat[ac].ppduid_prev, 9);
    EXPECT_EQ(calls, 2u);
    pdev->rc_ops.txcomp_update = saved;
    EXPECT_EQ(ctx->compl_stats.rc_bad_counts, 1u);
    EXPECT_EQ((sched_algo_tid_compl_word(t) >> SCHED_TCW_EMPTY_SHIFT) & 0xFu, 0u) << "cleared by the last";
    r.ppdu_id = 10;
    r.rc.elems[0].mpdus_tried = 0;
    put(&r, sizeof(r));
    r.ppdu_id = 11;
    put(&r, sizeof(r));
    EXPECT_EQ(drain(), 0u);
    EXPECT_EQ((sched_algo_tid_compl_word(t) >> SCHED_TCW_EMPTY_SHIFT) & 0xFu, 2u);
}

/* The pdev's PPDU statistics by rate: a data TID's single-user PPDU by
 * bandwidth, MCS and streams with its MPDU counts, a multi-user one also
 * by its RU size index, the flag byte's bit 2 counting it in the second
 * set; a PPDU without users or of a management TID is not counted, and a
 * key outside the tables only as a bad key. */
TEST_F(SchedCompl, PpdusAreCountedByTheirRateAndRuSize)
{
    wal_tid *t = tid_of(peer, 0);
    tx_send_tidq tq{};
    tq.tid = t;
    sched_ppdu_rate_stats *s = sched_algo_ppdu_rate_stats(pdev->mac_id);
    ASSERT_NE(s, nullptr);
    memset(s, 0, sizeof(*s));
    EXPECT_EQ(sched_algo_ppdu_rate_stats(WAL_SOC_MAX_PDEVS), nullptr);
    const auto saved = pdev->rc_ops.txcomp_update;
    pdev->rc_ops.txcomp_update = nullptr;
    struct row {
        uint8_t mode, users, ru, ext;
        uint16_t code;
        uint32_t bw;
    };
    const row rows[] = {
        {0, 1, 0, 0, wal_rc_make(WAL_RATE_PREAMBLE_HE, 1, 7), 2},   /* SU, 80 MHz, MCS 7, 2 streams */
        {1, 1, 0, 4, wal_rc_make(WAL_RATE_PREAMBLE_HE, 1, 7), 2},   /* the same, both sets */
        {2, 2, 5, 0, wal_rc_make(WAL_RATE_PREAMBLE_HE, 0, 11), 3},  /* MU, 160 MHz, RU index 5 */
        {0, 0, 0, 0, wal_rc_make(WAL_RATE_PREAMBLE_HE, 1, 7), 2},   /* no users */
        {0, 1, 0, 0, wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, 16), 0}, /* MCS 16: bad key */
        {2, 2, 16, 0, wal_rc_make(WAL_RATE_PREAMBLE_HE, 0, 1), 0},  /* RU index 16: bad key */
    };
    uint16_t id = 100;
    for (const row &r : rows) {
        sched_tx_compl_status rec{};
        rec.kind = SCHED_COMPL_KIND_PPDU;
        rec.tidq = &tq;
        rec.ppdu_id = id++;
        rec.chan_acc_lat_us = 100;
        rec.tx_mode = r.mode;
        rec.num_users = r.users;
        rec.ru_size_idx = r.ru;
        rec.ext_bit = r.ext;
        rec.rc.elems[0].rate_code = r.code;
        rec.rc.elems[0].rate_word = r.bw << 21;
        rec.rc.elems[0].mpdus_tried = 4;
        rec.rc.elems[0].mpdus_failed = 1;
        rec.sched_flags = r.mode == 2 && r.ru == 5 ? SCHED_F_KEEP_RATE : 0u;
        put(&rec, sizeof(rec));
    }
    EXPECT_EQ(drain(), 0u);
    pdev->rc_ops.txcomp_update = saved;
    EXPECT_EQ(s->set[0].su_ppdus[2][7][1], 2u);
    EXPECT_EQ(s->set[0].su_enqued[2][7][1], 8u);
    EXPECT_EQ(s->set[0].su_failed[2][7][1], 2u);
    EXPECT_EQ(s->set[1].su_ppdus[2][7][1], 1u);
    EXPECT_EQ(s->set[0].mu_ppdus[3][11][0], 1u);
    EXPECT_EQ(s->set[0].mu_ru_ppdus[5], 1u);
    EXPECT_EQ(s->set[1].mu_ppdus[3][11][0], 0u);
    EXPECT_EQ(s->bad_keys, 2u);
    EXPECT_EQ(s->last_valid, 1u);
    EXPECT_EQ(s->last_mcs, 11u);
    EXPECT_EQ(s->last_nss, 0u);
    EXPECT_EQ(s->last_bw, 3u);
}

/* A PPDU's duration is charged to the stream the peer has admitted on
 * the TID's access category; sequence types that end after the latency
 * step, and peers without an admitted stream, are charged nothing. */
TEST_F(SchedCompl, APpduChargesItsDurationToThePeersAdmittedStream)
{
    wal_tid *t = tid_of(peer, 0);
    const uint32_t ac = WAL_TID_AC(t);
    ASSERT_LT(ac, 4u);
    wal_wmmac_ctx *w = wal_wmmac_ctx_of(peer);
    ASSERT_NE(w, nullptr);
    *w = wal_wmmac_ctx{};
    tx_send_tidq tq{};
    tq.tid = t;
    sched_tx_compl_status r{};
    r.kind = SCHED_COMPL_KIND_PPDU;
    r.tidq = &tq;
    r.num_users = 1;
    r.duration_us = 700;
    r.rc.elems[0].mpdus_tried = 1;
    struct row {
        uint32_t medium_time, seq_type, used;
    } const rows[] = {{0, 0, 0}, {3000, 0, 700}, {3000, 7, 700}, {3000, 14, 700}, {3000, 4, 1400}};
    uint32_t id = 20;
    for (const row &x : rows) {
        SCOPED_TRACE(x.seq_type);
        w->medium_time[ac] = x.medium_time;
        r.seq_type = (uint8_t)x.seq_type;
        r.ppdu_id = (uint16_t)id++;
        put(&r, sizeof(r));
        EXPECT_EQ(drain(), 0u);
        EXPECT_EQ(w->used_time_us[ac], x.used);
    }
    *w = wal_wmmac_ctx{};
}

/* Four crossings of the 500-ms failure time tell the partner links (from
 * pdev 0 only); one success resets the time. */
TEST_F(SchedCompl, FourCrossingsOfTheFailureTimeTellThePartnerLinks)
{
    wal_tid *t = tid_of(peer, 0);
    qcache_peer *e = qp(peer);
    wal_ml_peer ml{};
    ml.links[0].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE;
    ml.links[0].peer_word = e->sw_peer_id;
    ml.links[1].link_word =
        WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | 1u << WAL_ML_LINK_HW_SHIFT | 3u << WAL_ML_LINK_CHIP_SHIFT;
    ml.links[1].peer_word = 0x55u;
    ml.links[2].link_word = WAL_ML_LINK_VALID | 2u << WAL_ML_LINK_HW_SHIFT; /* not active */
    wal_ml_peer *saved = e->ml_peer;
    const uint32_t saved_flags = e->qpeer_flags;
    e->ml_peer = &ml;
    set_state(peer, QPEER_F_ML_LINK);
    auto check = [&](uint32_t success, uint32_t lat) {
        on_thread(kSched, [&] { sched_algo_mlo_stako_check(t, pdev, success, lat, 0); });
    };
    for (uint32_t i = 0; i < 3; i++)
        check(0, 500000);
    EXPECT_EQ(ctx->compl_stats.stako_crossings, 3u);
    EXPECT_EQ(ctx->compl_stats.stako_ipc_sent, 0u);
    check(0, 1);
    EXPECT_EQ(ctx->compl_stats.stako_ipc_sent, 1u) << "one active partner";
    EXPECT_EQ((peer->sched_stako_word[0] >> 20) & 0xFu, 4u);
    check(1, 1000);
    EXPECT_EQ(peer->sched_stako_word[0], 1000u) << "a success resets the time and the count";

    const uint32_t mac = pdev->mac_id;
    pdev->mac_id = 1;
    for (uint32_t i = 0; i < 4; i++)
        check(0, 500000);
    pdev->mac_id = mac;
    EXPECT_EQ(ctx->compl_stats.stako_ipc_sent, 1u) << "pdev 1 sends nothing";
    e->ml_peer = saved;
    e->qpeer_flags = saved_flags;
}

/* ---- command completion --------------------------------------------------------------------------- */

TEST_F(SchedCompl, LatenciesGoIn200UsBinsAndTxopsIn100UsUnits)
{
    EXPECT_EQ(sched_algo_lat_bin(200), 1u);
    EXPECT_EQ(sched_algo_lat_bin(1999), 9u);
    EXPECT_EQ(sched_algo_lat_bin(199), 0u);
    EXPECT_EQ(sched_algo_lat_bin(100000), 9u);
    EXPECT_EQ(sched_algo_txop_units(60), 1u);
    EXPECT_EQ(sched_algo_txop_units(150), 1u);
    EXPECT_EQ(sched_algo_txop_units(151), 2u);

    wal_tid *t = tid_of(peer, 0);
    const uint32_t ac = WAL_TID_AC(t) > 3 ? 0u : WAL_TID_AC(t);
    peer->sched_pmlo_est[ac] = 0;
    for (const uint32_t lat : {200u, 1999u}) {
        sched_cmd *c = by_hand(t, 0);
        c->post_time_us = 1000;
        c->tac_time_us = 1000 + lat;
        c->users->txop_usr_us = 151;
        complete(c);
    }
    EXPECT_EQ(ctx->compl_stats.sched2tac[1], 1u);
    EXPECT_EQ(ctx->compl_stats.sched2tac[9], 1u);
    EXPECT_EQ(peer->sched_pmlo_est[ac] >> 16, 4u);
    EXPECT_EQ(ctx->compl_stats.pmlo_sum_us[ac], 302u);
}

/* A multi-user command's user: the MU-MIMO share is one over the users,
 * the OFDMA share the user's RU over the full band (by the sequence
 * type's table); other types are not corrected. */
TEST_F(SchedCompl, AMultiUserUserIsChargedItsShareOfTheTxop)
{
    struct row {
        uint32_t seq, users, ru, bw;
        float f_users, f_ru;
    } const rows[] = {
        {1, 2, 0, 2, 0.5f, 1.0f},         /* MU-MIMO, two users */
        {10, 4, 0, 2, 0.25f, 1.0f},       /* MU-MIMO, four users */
        {4, 2, 3, 2, 1.0f, 4.0f / 37.0f}, /* OFDMA: 106 tones of 80 MHz */
        {5, 2, 2, 1, 1.0f, 3.0f / 18.0f}, /* OFDMA with multiple-RU sizes: 52+26 of 40 MHz */
        {7, 2, 2, 1, 1.0f, 1.0f},         /* a size the plain table lacks: whole */
        {8, 2, 15, 4, 1.0f, 1.0f},        /* 320 MHz with multiple-RU sizes: the full band */
        {0, 2, 3, 2, 2.0f, 1.0f},         /* SU types: no correction */
        {12, 2, 3, 2, 2.0f, 1.0f},
    };
    for (const row &x : rows) {
        SCOPED_TRACE(x.seq);
        sched_cmd c{};
        c.sched_seq_type = (uint8_t)x.seq;
        c.num_users = (uint8_t)x.users;
        sched_user_rec u{};
        u.bw_idx = (uint8_t)x.bw;
        u.ru_size[x.bw] = (uint8_t)x.ru;
        float fu = 0, fr = 0;
        sched_algo_dl_time_share(&c, &u, &fu, &fr);
        EXPECT_FLOAT_EQ(fu, x.f_users);
        EXPECT_FLOAT_EQ(fr, x.f_ru);
    }

    /* The estimate of a two-user MU-MIMO command's user: half its TXOP. */
    wal_tid *t = tid_of(peer, 0);
    const uint32_t ac = WAL_TID_AC(t) > 3 ? 0u : WAL_TID_AC(t);
    peer->sched_pmlo_est[ac] = 0;
    ctx->compl_stats.pmlo_sum_us[ac] = 0;
    sched_cmd *c = by_hand(t, 1);
    c->num_users = 2;
    c->users->txop_usr_us = 1000;
    complete(c);
    EXPECT_EQ(ctx->compl_stats.pmlo_sum_us[ac], 500u);
    EXPECT_EQ(peer->sched_pmlo_est[ac] >> 16, 5u);
    /* An OFDMA user with the RU factor switched off: the whole TXOP. */
    g_sched_compl_cfg.ru_factor_off = 1;
    c = by_hand(t, 4);
    c->num_users = 2;
    c->users->txop_usr_us = 1000;
    c->users->bw_idx = 2;
    c->users->ru_size[2] = 3;
    complete(c);
    EXPECT_EQ(ctx->compl_stats.pmlo_sum_us[ac], 1500u);
}

/* The dispatched command comes back: the queue's pending count, the
 * TID's count and every pool are back where they were.  With the rerun
 * asked for (the completion block's bit 1 clear) a round with reason 0x40
 * follows, which dispatches the frame still queued again. */
TEST_F(SchedCompl, AMatchingCompletionFreesTheCommandAndRerunsTheQueue)
{
    const uint32_t cmds = pool_free(ctx->cmd_pool), users = pool_free(ctx->user_pool),
                   params = pool_free(ctx->param_pool);
    wal_tid *t = nullptr;
    sched_cmd *c = dispatched(&t);
    ASSERT_NE(c, nullptr);
    const uint32_t q = c->txq_id;
    EXPECT_EQ(ctx->txq[q].cmds_in_flight, 1u);
    EXPECT_EQ(t->sched_cmds, 1u);
    EXPECT_LT(pool_free(ctx->cmd_pool), cmds);
    EXPECT_EQ(ctx->desc_pool[0].used, 1u);
    const uint32_t rounds = sched_algo_round_count();
    complete(c);
    EXPECT_EQ(ctx->txq[q].cmds_in_flight, 0u);
    EXPECT_EQ(t->sched_cmds, 0u);
    EXPECT_EQ(pool_free(ctx->cmd_pool), cmds);
    EXPECT_EQ(pool_free(ctx->user_pool), users);
    EXPECT_EQ(pool_free(ctx->param_pool), params);
    EXPECT_EQ(ctx->desc_pool[0].used, 0u) << "credits not yet returned go back with the command";
    EXPECT_EQ(sched_algo_round_count(), rounds) << "no rerun with bit 1 set";
    EXPECT_EQ(ctx->compl_stats.sched_id_mismatch, 0u);

    /* The same record again names no live command: nothing changes. */
    complete(c);
    EXPECT_EQ(pool_free(ctx->cmd_pool), cmds);

    /* The rerun. */
    __atomic_fetch_and(&cc->flags, ~TX_CTX_F_ABORT, __ATOMIC_SEQ_CST);
    on_thread(kSched, [&] { sched_algo_run_scheduler(&ctx->txq[q], SCHED_SRC_DE); });
    std::vector<sched_cmd *> again = ring_drain(q);
    ASSERT_EQ(again.size(), 1u);
    const uint32_t r2 = sched_algo_round_count();
    complete(again[0]);
    ASSERT_EQ(sched_algo_round_count(), r2 + 1);
    EXPECT_EQ(sched_algo_round_at(r2)->source, SCHED_SRC_COMPL_RERUN);
    EXPECT_EQ(sched_algo_round_at(r2)->txq_id, q);
    again = ring_drain(q);
    ASSERT_EQ(again.size(), 1u) << "the queued frame goes again";
    __atomic_fetch_or(&cc->flags, TX_CTX_F_ABORT, __ATOMIC_SEQ_CST);
    complete(again[0]);
    EXPECT_EQ(pool_free(ctx->cmd_pool), cmds);
    EXPECT_EQ(ctx->txq[q].cmds_in_flight, 0u);
}

/* A TID whose TTL pass was put off while work was in flight has it run
 * when its last command comes back: a completion while a PPDU of the TID
 * is still in the hardware keeps the pass owed; the one after it drops
 * the aged frames (completed as dropped and logged) and owes nothing. */
TEST_F(SchedCompl, ATtlPassPutOffWhileACommandWasInFlightRunsWhenItComesBack)
{
    static const char *const kFollowup = "TTL tid:%d txq_id:%d, flg-clr:%x %x ttl_st:%d";
    static const char *const kDropped = "TTL dropped count:%d, tid:%d";
    wal_tid *t = nullptr;
    sched_cmd *c = dispatched(&t);
    ASSERT_NE(c, nullptr);
    __atomic_fetch_and(&t->flags, ~WAL_TID_F_TQM_FLUSH, __ATOMIC_SEQ_CST);
    const uint32_t ac = WAL_TID_AC(t) > 3 ? 0u : WAL_TID_AC(t);
    ASSERT_EQ(tx_send_vdev_ttl_set(peer->vdev, ac, 100), 0u);
    struct ttl_off {
        wal_vdev *v;
        uint32_t ac;
        ~ttl_off() { (void)tx_send_vdev_ttl_set(v, ac, 0); }
    } off{peer->vdev, ac};
    /* Every queued frame aged past its TTL.  A stamp of 0 marks a frame
     * without one, so the clock first passes the stamp's first tick. */
    const std::vector<wal_tid_frame *> frames = queued(t);
    ASSERT_FALSE(frames.empty());
    while (tx_send_ttl_stamp(cmnos_time_ms(), 0) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (wal_tid_frame *f : frames)
        f->desc[2] = (f->desc[2] & 0xFFFFFu) | tx_send_ttl_stamp(cmnos_time_ms(), 0) << 20;
    uint32_t r = 0;
    on_thread(kSched, [&] { r = tx_send_ttl_check(pdev, t); });
    ASSERT_EQ(r, TX_SEND_TTL_INFLIGHT);
    ASSERT_TRUE(tx_send_ttl_pending(t));

    /* A second command comes back first, while a PPDU is still queued. */
    sched_cmd *c2 = by_hand(t, 0);
    t->hw_count = 1;
    complete(c2);
    EXPECT_TRUE(tx_send_ttl_pending(t)) << "a command is still pending";
    EXPECT_EQ(queued(t).size(), frames.size());
    EXPECT_TRUE(logs(kFollowup).empty());
    /* The last command: the PPDU still in the hardware keeps it owed. */
    const uint32_t c_id = c->sched_id;
    complete(c);
    EXPECT_TRUE(tx_send_ttl_pending(t));
    EXPECT_EQ(queued(t).size(), frames.size());
    EXPECT_EQ(ctx->compl_stats.ttl_reruns, 0u);

    /* Once nothing is in flight, the next completion runs it. */
    t->hw_count = 0;
    sched_cmd *c3 = by_hand(t, 0);
    ASSERT_NE(c3->sched_id, c_id);
    complete(c3);
    EXPECT_FALSE(tx_send_ttl_pending(t));
    EXPECT_TRUE(queued(t).empty());
    EXPECT_EQ(ctx->compl_stats.ttl_reruns, 1u);
    const auto f = logs(kFollowup);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0][0], 0u);
    EXPECT_EQ(f[0][1], WAL_TID_TXQ(t));
    EXPECT_EQ(f[0][4], 0u);
    const auto d = logs(kDropped);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0][0], (uint32_t)frames.size());
}

TEST_F(SchedCompl, AMismatchingSchedIdKeepsTheCountsButReturnsTheCommand)
{
    const uint32_t cmds = pool_free(ctx->cmd_pool), users = pool_free(ctx->user_pool),
                   params = pool_free(ctx->param_pool);
    wal_tid *t = nullptr;
    sched_cmd *c = dispatched(&t);
    ASSERT_NE(c, nullptr);
    const uint32_t q = c->txq_id;
    const uint32_t rounds = sched_algo_round_count();
    complete(c, 1);
    EXPECT_EQ(ctx->compl_stats.sched_id_mismatch, 1u);
    EXPECT_EQ(ctx->txq[q].cmds_in_flight, 1u);
    EXPECT_EQ(sched_algo_round_count(), rounds);
    EXPECT_EQ(pool_free(ctx->cmd_pool), cmds);
    EXPECT_EQ(pool_free(ctx->user_pool), users);
    EXPECT_EQ(pool_free(ctx->param_pool), params);
    EXPECT_EQ(ctx->desc_pool[0].used, 0u);
    ctx->txq[q].cmds_in_flight = 0;

    /* A user whose TID counts no pending command is skipped. */
    sched_cmd *d = by_hand(t, 0);
    t->sched_cmds = 0;
    complete(d);
    EXPECT_EQ(t->sched_cmds, 0u);
    EXPECT_EQ(ctx->compl_stats.tidq_not_pending, 1u);
}

/* Four polls that leave categories silent double the timeouts of the
 * silent categories' uplink TIDs (by which their buffer status falls
 * due), never above 2000 ms; a category the station reported keeps its
 * timeout, and a poll with all four reported starts the count again. */
TEST_F(SchedCompl, FourMissedBufferStatusReportsDoubleTheSilentAcsTimeouts)
{
    wal_tid *t = tid_of(peer, 0);
    const uint16_t start[4] = {100, 1500, 300, 400}; /* by AC */
    const uint16_t want[4] = {100, 2000, 600, 800};  /* AC 0 reports; 3000 is capped */
    uint16_t before[4];
    wal_tid *ul[4];
    for (uint32_t i = 0; i < 4; i++) {
        ul[i] = tid_of(peer, WAL_TID_UL_FIRST + i);
        before[i] = ul[i]->ul_timeout_ms;
        ul[i]->ul_timeout_ms = start[wal_peer_tid_ac(WAL_TID_UL_FIRST + i)];
    }
    peer->sched_bsr_miss = 0;
    for (uint32_t i = 0; i < 4; i++) {
        peer->sched_bsr_ac_bmap = 0x1; /* only AC 0 reports */
        complete(by_hand(t, 13));
        if (i < 3) {
            EXPECT_EQ(peer->sched_bsr_miss, i + 1);
            for (uint32_t k = 0; k < 4; k++)
                EXPECT_EQ(ul[k]->ul_timeout_ms, start[wal_peer_tid_ac(WAL_TID_UL_FIRST + k)]) << "not before four";
        }
    }
    for (uint32_t k = 0; k < 4; k++)
        EXPECT_EQ(ul[k]->ul_timeout_ms, want[wal_peer_tid_ac(WAL_TID_UL_FIRST + k)]) << WAL_TID_UL_FIRST + k;
    EXPECT_EQ(peer->sched_bsr_miss, 0u);
    EXPECT_EQ(peer->sched_bsr_ac_bmap, 0u);
    /* All four ACs reported: the count starts again. */
    peer->sched_bsr_ac_bmap = 0xF;
    peer->sched_bsr_miss = 2;
    complete(by_hand(t, 14));
    EXPECT_EQ(peer->sched_bsr_miss, 0u);
    for (uint32_t k = 0; k < 4; k++)
        EXPECT_EQ(ul[k]->ul_timeout_ms, want[wal_peer_tid_ac(WAL_TID_UL_FIRST + k)]);
    for (uint32_t i = 0; i < 4; i++)
        ul[i]->ul_timeout_ms = before[i];
}

/* A poll that never reached the air is no missed report: commands the
 * transmit path refused (no Trigger built) or never ran leave the count
 * and the timeouts alone, whatever else their completion says; one that
 * ran and was flushed or aborted still counts. */
TEST_F(SchedCompl, APollThatNeverReachedTheAirIsNoMissedReport)
{
    wal_tid *t = tid_of(peer, 0);
    wal_tid *ul = tid_of(peer, WAL_TID_UL_LAST);
    const uint16_t before = ul->ul_timeout_ms;
    ul->ul_timeout_ms = 40;
    struct row {
        uint32_t flags;
        bool counts;
    };
    const row rows[] = {
        {TX_SEQ_COMPL_F_REFUSED, false},
        {TX_SEQ_COMPL_F_REFUSED | TX_SEQ_COMPL_F_NEVER_REPOSTED, false},
        {TX_SEQ_COMPL_F_UNRUN, false},
        {0, true},
        {TX_SEQ_COMPL_F_FLUSH, true},
        {TX_SEQ_COMPL_F_ABORT | TX_SEQ_COMPL_F_NEVER_REPOSTED, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.flags);
        peer->sched_bsr_miss = 1;
        peer->sched_bsr_ac_bmap = 0;
        complete(by_hand(t, 13), 0, r.flags);
        EXPECT_EQ(peer->sched_bsr_miss, r.counts ? 2u : 1u);
    }
    /* Three counted misses and any number of refused polls: no doubling
     * until the fourth poll that was on the air. */
    peer->sched_bsr_miss = 3;
    for (uint32_t i = 0; i < 5; i++)
        complete(by_hand(t, 13), 0, TX_SEQ_COMPL_F_REFUSED);
    EXPECT_EQ(ul->ul_timeout_ms, 40u);
    complete(by_hand(t, 13));
    EXPECT_EQ(ul->ul_timeout_ms, 80u);
    EXPECT_EQ(peer->sched_bsr_miss, 0u);
    ul->ul_timeout_ms = before;
}

TEST_F(SchedCompl, AManualUplinkTriggerCompletionPostsMessage187)
{
    wal_tid *t = tid_of(peer, 0);
    (void)take(cc->mgmt_thread);
    ctx->manual_trig = sched_manual_ul_trig{};
    ctx->manual_trig.active = 1;
    ctx->manual_trig.mode = 2;
    ctx->manual_trig.count = 1;
    ctx->manual_trig.trig_type = 3;
    sched_cmd *c = by_hand(t, 7);
    c->flags2 |= SCHED_CMD_F2_MANUAL_UL; /* built for the host's trigger */
    complete(c);
    EXPECT_EQ(ctx->manual_trig.active, 0u) << "its one trigger is done";
    EXPECT_EQ(ctx->manual_trig.count, 0u);
    EXPECT_EQ(ctx->manual_trig.mode, 2u) << "the reset keeps the record's mode";
    EXPECT_EQ(ctx->manual_trig.trig_type, 3u);
    const auto msgs = take(cc->mgmt_thread);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, SCHED_MANUAL_UL_TRIG_MSG_ID);
    ASSERT_EQ(msgs[0].payload.size(), sizeof(sched_manual_ul_fb));
    sched_manual_ul_fb fb{};
    memcpy(&fb, msgs[0].payload.data(), sizeof(fb));
    EXPECT_EQ(fb.num_peers, 1u);
    EXPECT_EQ(fb.pending, 1u);
    EXPECT_EQ(fb.status, 0u);
    EXPECT_EQ(fb.trig_type, 3u);
    uint8_t mac[6] = {};
    (void)wal_peer_get_mac_addr_dbg(peer, mac);
    EXPECT_EQ(memcmp(fb.macs[0], mac, 6), 0) << "the station's own address";
    /* Without an active record nothing is posted. */
    c = by_hand(t, 7);
    c->flags2 |= SCHED_CMD_F2_MANUAL_UL;
    complete(c);
    EXPECT_TRUE(take(cc->mgmt_thread).empty());
}

/* The host's manual trigger on the peer's vdev arms the pdev's record at
 * the first completion of a manual sequence: a single-user trigger counts
 * its own peer as answered, a multi-user one counts pending users; once
 * its count of Triggers is done the vdev's record ends and the uplink TID
 * is an ordinary one again, its trigger and pending flags cleared.  A
 * Basic Trigger the dispatch did not build for the host's trigger (its
 * user's TID was not yet of the manual kind) completing while the record
 * is active is not one of the host's Triggers. */
TEST_F(SchedCompl, TheHostsManualTriggerIsCountedUntilItsTriggersAreDone)
{
    struct row {
        const char *what;
        uint32_t type, count;
        bool names_peer;
        uint32_t completions;
        uint8_t answered, pending; /* of the last post */
        bool posts;
        bool for_host = true; /* the dispatch built it for the host's trigger */
    };
    const row rows[] = {
        {"single user, one Trigger", 0, 1, true, 1, 1, 0, true},
        {"multi user, two Triggers", 1, 2, true, 2, 0, 1, true},
        {"single user naming another peer", 0, 1, false, 1, 0, 0, false},
        {"single user, the scheduler's own Trigger", 0, 1, true, 1, 0, 0, false, false},
        {"multi user, the scheduler's own Trigger", 1, 1, true, 1, 0, 0, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        (void)take(cc->mgmt_thread);
        ctx->manual_trig = sched_manual_ul_trig{};
        wal_tid *t = tid_of(peer, wal_peer_ul_tid_of_ac(0));
        wal_tid_ul_manual_mark(t, 1);
        wal_ul_trig_rec rec{};
        rec.type = r.type;
        rec.count = r.count;
        rec.num_peers = 1;
        rec.sw_peer_id[0] = (uint16_t)(r.names_peer ? peer->sw_peer_id : peer->sw_peer_id + 1u);
        wal_vdev_ul_trig_set(peer->vdev, &rec);
        ASSERT_NE(wal_vdev_ul_trig_get(peer->vdev), nullptr);
        std::vector<uint8_t> last;
        for (uint32_t i = 0; i < r.completions; i++) {
            __atomic_fetch_or(&t->flags, 1u << 3 | 1u << 4, __ATOMIC_SEQ_CST);
            if (!r.for_host)
                wal_tid_ul_manual_mark(t, 0);
            sched_cmd *c = by_hand(t, 7);
            sched_algo_manual_ul_trig_mark(c);
            wal_tid_ul_manual_mark(t, 1);
            EXPECT_EQ((c->flags2 & SCHED_CMD_F2_MANUAL_UL) != 0, r.for_host);
            complete(c);
            const auto msgs = take(cc->mgmt_thread);
            if (!msgs.empty())
                last = msgs.back().payload;
            if (r.names_peer)
                EXPECT_EQ(t->flags & (1u << 3 | 1u << 4), r.for_host ? 0u : (1u << 3 | 1u << 4));
            if (i + 1 < r.completions) {
                EXPECT_NE(wal_vdev_ul_trig_get(peer->vdev), nullptr) << "Triggers left";
                EXPECT_EQ(WAL_TID_KIND(t), WAL_TID_KIND_MANUAL_UL);
            }
        }
        ASSERT_EQ(!last.empty(), r.posts);
        if (r.posts) {
            sched_manual_ul_fb fb{};
            ASSERT_EQ(last.size(), sizeof(fb));
            memcpy(&fb, last.data(), sizeof(fb));
            EXPECT_EQ(fb.answered, r.answered);
            EXPECT_EQ(fb.pending, r.pending);
            EXPECT_EQ(fb.trig_type, r.type);
            EXPECT_EQ(ctx->manual_trig.active, 0u);
            EXPECT_EQ(wal_vdev_ul_trig_get(peer->vdev), nullptr) << "the host's trigger is done";
            EXPECT_NE(WAL_TID_KIND(t), WAL_TID_KIND_MANUAL_UL);
        } else {
            EXPECT_NE(wal_vdev_ul_trig_get(peer->vdev), nullptr) << "none of the host's Triggers came back";
            EXPECT_EQ(WAL_TID_KIND(t), WAL_TID_KIND_MANUAL_UL) << "the TID still waits for the host's Trigger";
        }
        wal_vdev_ul_trig_clear(peer->vdev);
        wal_tid_ul_manual_mark(t, 0);
    }
}

/* A multi-user Trigger of the host's trigger counts as one of its
 * Triggers however many users it has, and when it is the last one every
 * user's uplink TID gets its uplink kind back, not only the last user's. */
TEST_F(SchedCompl, TheLastTriggerOfAMultiUserManualTriggerGivesEveryUsersTidItsKindBack)
{
    static const uint8_t kMacB[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x77};
    wal_peer *pb = create(ap, kMacB);
    ASSERT_NE(pb, nullptr);
    struct row {
        const char *what;
        uint32_t count; /* the host's Triggers */
        uint32_t triggers;
        bool done;
    };
    const row rows[] = {
        {"one Trigger asked, one sent", 1, 1, true},
        {"two Triggers asked, one sent", 2, 1, false},
        {"two Triggers asked, two sent", 2, 2, true},
    };
    const uint32_t ul_tid = wal_peer_ul_tid_of_ac(0);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        (void)take(cc->mgmt_thread);
        ctx->manual_trig = sched_manual_ul_trig{};
        wal_tid *t[2] = {tid_of(peer, ul_tid), tid_of(pb, ul_tid)};
        ASSERT_TRUE(t[0] != nullptr && t[1] != nullptr);
        for (wal_tid *x : t)
            wal_tid_ul_manual_mark(x, 1);
        wal_ul_trig_rec rec{};
        rec.type = 1;
        rec.count = r.count;
        rec.num_peers = 2;
        rec.sw_peer_id[0] = peer->sw_peer_id;
        rec.sw_peer_id[1] = pb->sw_peer_id;
        wal_vdev_ul_trig_set(peer->vdev, &rec);
        std::vector<uint8_t> last;
        for (uint32_t i = 0; i < r.triggers; i++) {
            sched_cmd *c = by_hand(t[0], 7);
            sched_algo_manual_ul_trig_mark(c);
            sched_user_rec *u = sched_algo_user_rec_alloc(ctx);
            ASSERT_NE(u, nullptr);
            u->tidq = t[1];
            u->peer = pb;
            *c->users_tail = u;
            c->users_tail = &u->next;
            c->num_users = 2;
            __atomic_fetch_add(&t[1]->sched_cmds, 1, __ATOMIC_SEQ_CST);
            complete(c);
            const auto msgs = take(cc->mgmt_thread);
            ASSERT_EQ(msgs.size(), 1u) << "one feedback per Trigger";
            last = msgs.back().payload;
        }
        sched_manual_ul_fb fb{};
        ASSERT_EQ(last.size(), sizeof(fb));
        memcpy(&fb, last.data(), sizeof(fb));
        EXPECT_EQ(fb.status, 1u) << "more than one user";
        EXPECT_EQ(fb.pending, 2u);
        ASSERT_EQ(fb.num_peers, 2u);
        uint8_t mac[6];
        (void)wal_peer_get_mac_addr_dbg(pb, mac);
        EXPECT_EQ(memcmp(fb.macs[1], mac, 6), 0) << "the second user's own address";
        EXPECT_EQ(wal_vdev_ul_trig_get(peer->vdev) == nullptr, r.done);
        for (wal_tid *x : t)
            EXPECT_EQ(WAL_TID_KIND(x) != WAL_TID_KIND_MANUAL_UL, r.done) << "TID of peer " << x->owner->sw_peer_id;
        wal_vdev_ul_trig_clear(peer->vdev);
        for (wal_tid *x : t)
            wal_tid_ul_manual_mark(x, 0);
    }
}

TEST_F(SchedCompl, TheResumeRunsTheSuspendedQueuesInItsOrder)
{
    on_thread(kSched, [&] { (void)sched_algo_pdev_suspend(pdev, 0); });
    for (const sched_txq_ctxt &q : ctx->txq)
        if (q.state != SCHED_TXQ_INACTIVE) {
            EXPECT_NE(q.paused & SCHED_TXQ_PAUSED_SUSPENDED, 0u) << (int)q.txq_id;
        }
    const uint32_t rounds = sched_algo_round_count();
    on_thread(kSched, [&] { (void)sched_algo_pdev_resume(pdev); });
    const std::vector<uint8_t> want = {0, 1, 2, 3, 4, 5, 6, 7, 13, 14, 15, 16, 9, 10, 11, 8, 12};
    std::vector<uint8_t> active;
    for (uint8_t i : want)
        if (ctx->txq[i].state != SCHED_TXQ_INACTIVE)
            active.push_back(i);
    ASSERT_EQ(sched_algo_round_count(), rounds + active.size());
    ASSERT_LE(active.size(), SCHED_ROUND_RECS);
    /* The contexts resume in the order, each with its round. */
    std::vector<uint8_t> got;
    for (uint32_t i = 0; i < active.size(); i++) {
        got.push_back((uint8_t)sched_algo_round_at(rounds + i)->txq_id);
        EXPECT_EQ(sched_algo_round_at(rounds + i)->source, SCHED_SRC_RESUME);
    }
    EXPECT_EQ(got, active);
    EXPECT_EQ(ctx->compl_stats.suspended_mask, 0u);

    /* A command asking to suspend holds queues 0 and 1. */
    wal_tid *t = tid_of(peer, 0);
    sched_cmd *c = by_hand(t, 0);
    c->flags2 |= SCHED_CMD_F2_FIELD67;
    c->flags3 |= SCHED_CMD_F3_FIELD_OTHER;
    complete(c);
    EXPECT_EQ(ctx->compl_stats.suspended_mask, 3u);
    EXPECT_NE(ctx->txq[1].paused & SCHED_TXQ_PAUSED_SUSPENDED, 0u);
    EXPECT_EQ(ctx->txq[2].paused & SCHED_TXQ_PAUSED_SUSPENDED, 0u);
    on_thread(kSched, [&] { (void)sched_algo_pdev_resume(pdev); });
}

}  // namespace

/* The unit-test command's per-peer counts: the QoS results a peer is a
 * user of and, from its PPDU completions, the PPDUs with their enqueued
 * and failed MPDUs, printed by the peer's AID; the peer's deletion clears
 * them for the next peer of its id. */
TEST_F(SchedCompl, EachPeersScheduleAndPpduCountsArePrintedByItsAidUntilItIsDeleted)
{
    sched_qos_pdev *qp = sched_algo_qos_pdev(ctx);
    ASSERT_NE(qp, nullptr);
    ASSERT_LT(peer->sw_peer_id, SCHED_QOS_PEERS);
    sched_qos_peer_cnt &c = qp->peer[peer->sw_peer_id].cnt;
    c = sched_qos_peer_cnt{};
    wal_rx_ul_peer_aid_set(peer, 37);
    const auto counts = [this] {
        const uint32_t seq = log_records::mark();
        const uint32_t w[1] = {SCHED_UT_CASE_PEER_SCHED_CNT};
        sched_algo_unit_test(1, w);
        std::vector<uint32_t> mine;
        for (const auto &v : log_records::of(seq,
                                             "SCHED_LOGS: Peer AID %d: num_schedules = %d, ppdus_queued = %d, "
                                             "mpdus_enqueued = %d, mpdus_failed = %d\n"))
            if (!v.empty() && v[0] == wal_rx_ul_peer_aid(peer->sw_peer_id))
                mine = v;
        return mine;
    };
    const uint16_t aid = wal_rx_ul_peer_aid(peer->sw_peer_id);
    ASSERT_EQ(aid, 37u) << "the peer parameter's AID";
    EXPECT_EQ(counts(), (std::vector<uint32_t>{aid, 0, 0, 0, 0}));

    /* One round posts one command with the peer as its user. */
    wal_tid *t = nullptr;
    sched_cmd *cmd = dispatched(&t);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(counts(), (std::vector<uint32_t>{aid, 1, 0, 0, 0}));

    tx_send_tidq tq{};
    tq.tid = t;
    const auto saved = pdev->rc_ops.txcomp_update;
    pdev->rc_ops.txcomp_update = nullptr;
    struct ppdu {
        uint8_t tried, failed;
    };
    const ppdu ppdus[] = {{4, 1}, {6, 0}, {3, 3}};
    uint16_t id = 40;
    for (const ppdu &p : ppdus) {
        sched_tx_compl_status r{};
        r.kind = SCHED_COMPL_KIND_PPDU;
        r.tidq = &tq;
        r.ppdu_id = id++;
        r.num_users = 1;
        r.rc.elems[0].mpdus_tried = p.tried;
        r.rc.elems[0].mpdus_failed = p.failed;
        put(&r, sizeof(r));
    }
    EXPECT_EQ(drain(), 0u);
    pdev->rc_ops.txcomp_update = saved;
    EXPECT_EQ(counts(), (std::vector<uint32_t>{aid, 1, 3, 13, 4}));

    /* A wrong count prints nothing. */
    uint32_t seq = log_records::mark();
    const uint32_t two[2] = {SCHED_UT_CASE_PEER_SCHED_CNT, 1};
    sched_algo_unit_test(2, two);
    EXPECT_EQ(log_records::formats(seq).size(), 1u) << "only the entry line";

    complete(cmd);
    on_thread(kSched, [&] { sched_algo_peer_delete(peer); });
    EXPECT_EQ(counts(), (std::vector<uint32_t>{aid, 0, 0, 0, 0})) << "the deletion clears the counts";
}

/* ---- the frames of unfilled commands -------------------------------------------------------------------- */

/* A command takes its frames only when the transmit path fills its first
 * PPDU; until then they are still queued on the TID.  One frame queued,
 * rounds run while the commands posted for it stay unfilled (taken off
 * the ring but not built, as behind a sequence that holds the queue):
 * under either policy the frame is in exactly one command, however many
 * rounds run and however much command space the queue has, and the TID
 * is skipped as one whose frames are all taken (7), not offered again.
 * Once the commands come back without having posted a PPDU, the frame is
 * the TID's to offer again (the next row's). */
TEST_F(SchedCompl, AQueuedFrameGoesIntoOneCommandWhileThatCommandIsUnfilled)
{
    struct row {
        const char *policy;
        uint32_t param;
    };
    wal_tid *t = tid_of(peer, 0);
    const uint32_t q = WAL_TID_TXQ(t);
    sched_txq_ctxt *x = &ctx->txq[q];
    /* Each round takes the one list. */
    x->flag_word &= (uint16_t)~SCHED_TXQ_F_TWO_LIST;
    fr_prm fr = host_frame(peer, 0, 60, 0x00801000u);
    ASSERT_EQ(enque(peer, t, fr), 0u);
    for (const row &r : {row{"round robin", 1}, row{"qos", 2}}) {
        SCOPED_TRACE(r.policy);
        wal_pdev_set_param(pdev, SCHED_PDEV_PARAM_POLICY, r.param);
        on_thread(kSched, [&] { sched_algo_tid_register(t); });
        std::vector<sched_cmd *> cmds;
        for (int n = 0; n < 3; n++) {
            on_thread(kSched, [&] { sched_algo_run_scheduler(x, SCHED_SRC_DE); });
            for (sched_cmd *c : ring_drain(q))
                cmds.push_back(c);
        }
        EXPECT_EQ(x->sched_policy, r.param == 2 ? SCHED_POLICY_QOS : SCHED_POLICY_RR);
        uint32_t holding = 0;
        for (const sched_cmd *c : cmds)
            for (const sched_user_rec *u = c->users; u != nullptr; u = u->next)
                holding += u->tidq == t ? 1u : 0u;
        EXPECT_EQ(holding, 1u) << "the frame in one command";
        EXPECT_EQ(t->sched_cmds, holding);
        EXPECT_EQ(tx_send_tid_queue_depth(t, 0), 1u) << "the frame is still on its TID";
        EXPECT_EQ(sched_algo_tid_unclaimed_frames(t), 0u);
        uint32_t code = 0;
        on_thread(kSched, [&] { code = sched_algo_tid_eligibility_fake_sleep(x, t, nullptr); });
        EXPECT_EQ(code, SCHED_TID_IDLE_WAIT);
        /* The commands come back without having posted a PPDU: the frame
         * is the TID's again. */
        for (sched_cmd *c : cmds)
            complete(c);
        EXPECT_EQ(t->sched_cmds, 0u);
        EXPECT_EQ(x->cmds_in_flight, 0u);
        EXPECT_EQ(sched_algo_tid_unclaimed_frames(t), 1u);
    }
    wal_pdev_set_param(pdev, SCHED_PDEV_PARAM_POLICY, 1);
}

/* What a command claims and when it gives it back: the frames queued
 * when it is posted that no other unfilled command claimed; a frame
 * queued after it is the next command's; a command that comes back
 * unfilled gives its frame back, which the next round posts again; the
 * transmit path's release after the first post gives each claim back
 * once. */
TEST_F(SchedCompl, ACommandClaimsTheFramesNoUnfilledCommandHoldsAndGivesThemBackOnce)
{
    wal_tid *t = nullptr;
    sched_cmd *a = dispatched(&t);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->users, nullptr);
    const uint32_t q = a->txq_id;
    sched_txq_ctxt *x = &ctx->txq[q];
    /* Each round takes the one list. */
    x->flag_word &= (uint16_t)~SCHED_TXQ_F_TWO_LIST;
    EXPECT_EQ(a->users->claim, 1u);
    const auto round = [&] {
        on_thread(kSched, [&] { sched_algo_run_scheduler(x, SCHED_SRC_DE); });
        return ring_drain(q);
    };
    EXPECT_TRUE(round().empty()) << "one pending command under the limit of 2, but no frame for another";

    fr_prm fr = host_frame(peer, 0, 60, 0x00801100u);
    ASSERT_EQ(enque(peer, t, fr), 0u);
    on_thread(kSched, [&] { sched_algo_tid_register(t); });
    std::vector<sched_cmd *> b = round();
    ASSERT_EQ(b.size(), 1u) << "the frame queued after the first command";
    ASSERT_NE(b[0]->users, nullptr);
    EXPECT_EQ(b[0]->users->tidq, t);
    EXPECT_EQ(b[0]->users->claim, 1u);
    EXPECT_EQ(t->sched_cmds, 2u);
    EXPECT_EQ(sched_algo_tid_unclaimed_frames(t), 0u);

    /* The first comes back unfilled: its frame is offered again. */
    complete(a);
    EXPECT_EQ(t->sched_cmds, 1u);
    EXPECT_EQ(sched_algo_tid_unclaimed_frames(t), 1u);
    std::vector<sched_cmd *> c = round();
    ASSERT_EQ(c.size(), 1u);
    ASSERT_NE(c[0]->users, nullptr);
    EXPECT_EQ(c[0]->users->claim, 1u);
    EXPECT_EQ(sched_algo_tid_unclaimed_frames(t), 0u);

    /* The release of b's claim, twice: once only. */
    sched_algo_cmd_claims_release(b[0]);
    EXPECT_EQ(b[0]->users->claim, 0u);
    EXPECT_EQ(sched_algo_tid_unclaimed_frames(t), 1u);
    sched_algo_cmd_claims_release(b[0]);
    EXPECT_EQ(sched_algo_tid_unclaimed_frames(t), 1u) << "c's claim stands";
    complete(b[0]);
    complete(c[0]);
    EXPECT_EQ(t->sched_cmds, 0u);
    EXPECT_EQ(t->q_state & WAL_TID_Q_CLAIM_MASK, 0u);
    EXPECT_EQ(x->cmds_in_flight, 0u);
}

/* A TID whose MSDU queues the TQM manages counts what a PPDU took of
 * them as queued (MPDUs pending) until the TQM reports the PPDU.  The
 * fill holds what it takes as its user's claim, and the first post gives
 * back the dispatch's claim: a round before the report finds nothing for
 * a second command, which would be built on the pending count and filled
 * with nothing.  MSDUs landing meanwhile are offered, and only they; the
 * report gives the hold back; a PPDU that never reaches the hardware
 * gives its MSDUs back to the queue and its hold with them; the
 * completion gives back what no report settled. */
TEST_F(SchedCompl, WhatAPpduTookOfATqmQueueIsOfferedToNoSecondCommandBeforeTheTqmReportsIt)
{
    const uint32_t tidno = 0, qnum = WAL_TQM_QNUM_PEER_FORM | (uint32_t)peer->sw_peer_id << 8 | tidno << 4;
    wal_tid *t = tid_of(peer, tidno);
    ASSERT_NE(t, nullptr);
    const auto land = [&](uint32_t n, uint32_t want) {
        uint32_t bound = 0xFF;
        on_thread(kTqm, [&] { bound = wal_tqm_msduq_bind(qnum, n); });
        EXPECT_EQ(bound, want);
        (void)ring_take(SCHED_TRIG_RING_TQM);
    };
    land(4, WAL_TQM_BIND_BOUND);
    const uint32_t q = WAL_TID_TXQ(t);
    sched_txq_ctxt *x = &ctx->txq[q];
    x->flag_word &= (uint16_t)~SCHED_TXQ_F_TWO_LIST;
    const auto round = [&] {
        on_thread(kSched, [&] {
            sched_algo_tid_register(t);
            sched_algo_run_scheduler(x, SCHED_SRC_DE);
        });
        return ring_drain(q);
    };
    const auto one = [&] {
        std::vector<sched_cmd *> c = round();
        EXPECT_EQ(c.size(), 1u);
        return c.empty() || c[0]->users == nullptr || c[0]->users->tidq != t ? nullptr : c[0];
    };
    /* The transmit path's first post of c: the user's MSDUs reserved and
     * held, the dispatch's claims given back. */
    uint32_t ssn = 0;
    const auto fill = [&](sched_cmd *c, uint32_t want) {
        uint32_t got = 0;
        on_thread(kTac, [&] {
            got = wal_tqm_msduq_reserve(t, 0, 511, &ssn);
            sched_algo_user_tqm_take(c->users, got);
            sched_algo_cmd_claims_release(c);
        });
        EXPECT_EQ(got, want) << "the MSDUs the fill takes";
    };
    /* The PPDU-done of c's user: the TQM's report, then the hold. */
    const auto report = [&](sched_cmd *c, uint32_t tried) {
        on_thread(kTac, [&] {
            wal_tqm_user_tried(t, tried);
            sched_algo_user_tqm_settle(c->users, tried);
        });
    };
    const auto claimed = [&] { return (uint32_t)(t->q_state & WAL_TID_Q_CLAIM_MASK); };

    sched_cmd *a = one();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->users->claim, 4u);
    fill(a, 4);
    EXPECT_EQ(a->users->claim, 0u);
    EXPECT_EQ(a->users->tqm_taken, 4u);
    EXPECT_EQ(tx_send_tid_queue_depth(t, 0), 4u) << "pending until the TQM reports";
    EXPECT_EQ(sched_algo_tid_unclaimed_frames(t), 0u);
    EXPECT_TRUE(round().empty()) << "no second command for the frames the first took";

    /* Three more land before the report: they, and only they, are offered. */
    land(3, WAL_TQM_BIND_COUNTED);
    sched_cmd *b = one();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->users->claim, 3u);

    /* a's report and completion; b's three stay claimed until b fills,
     * then held until its report. */
    report(a, 4);
    EXPECT_EQ(a->users->tqm_taken, 0u);
    EXPECT_EQ(claimed(), 3u);
    complete(a);
    EXPECT_EQ(tx_send_tid_queue_depth(t, 0), 3u);
    EXPECT_TRUE(round().empty());
    fill(b, 3);
    EXPECT_EQ(claimed(), 3u);
    EXPECT_TRUE(round().empty()) << "b's frames wait for its report";
    report(b, 3);
    EXPECT_EQ(tx_send_tid_queue_depth(t, 0), 0u);
    EXPECT_EQ(claimed(), 0u);
    complete(b);

    /* A PPDU that never reaches the hardware gives its MSDUs back to the
     * queue, and the hold with them: they are offered again. */
    land(2, WAL_TQM_BIND_COUNTED);
    sched_cmd *d = one();
    ASSERT_NE(d, nullptr);
    fill(d, 2);
    EXPECT_EQ(sched_algo_tid_unclaimed_frames(t), 0u);
    on_thread(kTac, [&] {
        wal_tqm_msduq_unreserve(t, 0, 2, ssn);
        sched_algo_user_tqm_settle(d->users, 2);
    });
    EXPECT_EQ(sched_algo_tid_unclaimed_frames(t), 2u);
    sched_cmd *e = one();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->users->claim, 2u);
    /* e fills and completes with no report: the completion gives its
     * hold back. */
    fill(e, 2);
    EXPECT_EQ(claimed(), 2u);
    complete(d);
    complete(e);
    EXPECT_EQ(claimed(), 0u);
    EXPECT_EQ(x->cmds_in_flight, 0u);
}
