/*
 * Block-ack sessions on the virtual clock: the originator machine on the
 * pdev's scheduler thread (a timer-list block playing "WLAN_SCHED0"), the
 * recipient machine and the receive window set-up on "WLAN RT0", the
 * Block Ack action-frame parser fed with crafted frames, and the host's
 * requests.  The action-frame sender is a recording double that keeps the
 * parameter words of every frame asked for; completions are handed back
 * as the WLAN layer would.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/blockack_fixture.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_connection_pause.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_ctrl.h"

namespace {

using namespace blockack_test;

/* ---- the ADDBA Request ------------------------------------------------------------------------------- */

TEST_F(BlockAck, TheAddbaRequestCarriesTheWindowOfTheBandAndThePeer)
{
    struct row {
        const char *name;
        uint16_t mhz;
        uint32_t peer_bits;
        uint16_t vflags;
        uint32_t q22;
        uint32_t win;
        uint32_t amsdu;
        uint16_t ext;
    };
    const row rows[] = {
        {"legacy peer: the vdev window capped at 64", 5180, 0, 0, 0, 64, 1, 0},
        {"query 22: 32, no A-MSDU", 5180, 0, 0, 1, 32, 0, 0},
        {"HE peer with the HE window on", 5180, QPEER_T_HE, WAL_BA_VF_WIN256, 0, 256, 1, 0x0101},
        {"HE peer without it", 5180, QPEER_T_HE, 0, 0, 64, 1, 0x0101},
        {"EHT peer at 5 GHz: 1024 as Buffer Size 0", 5180, QPEER_T_EHT, 0, 0, 1024, 1, 0x0121},
        {"EHT peer at 2.4 GHz: 256", 2412, QPEER_T_EHT, 0, 0, 256, 1, 0},
        {"EHT peer, vdev window 512", 5180, QPEER_T_EHT, WAL_BA_VF_WIN512, 0, 512, 1, 0},
        {"EHT peer, vdev window 64", 5180, QPEER_T_EHT, WAL_BA_VF_WIN64, 0, 64, 1, 0},
    };
    uint32_t t = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        pdev->cur_chan.mhz = r.mhz;
        qp(peer)->type_flags = (qp(peer)->type_flags & ~(QPEER_T_HE | QPEER_T_EHT)) | r.peer_bits;
        wal_ba_vdev_cfg_get(ap)->flags = r.vflags;
        wal_peer_ba_restrict_set(peer, r.q22);
        wal_peer_get_tid(peer, t)->seq_base = (uint16_t)(0x120 + t);
        g_sent.clear();
        start(t);
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(st(t), WAL_BA_TX_REQ_QUEUED);
        const sent_frame &s = g_sent[0];
        EXPECT_EQ(s.action, WAL_BA_ACTION_ADDBA_REQ);
        EXPECT_EQ(s.token, 1u);
        EXPECT_EQ(s.p[0], r.amsdu | 1u << 1 | t << 2 | (r.win & 0x3FFu) << 6);
        EXPECT_EQ(s.p[1], (0x120 + t) << 4);
        EXPECT_EQ(s.p[2], r.ext);
        t++;
    }
}

/* ---- originator timing ------------------------------------------------------------------------------- */

/* The association's generation flags reach the queue-cache entry and the
 * capability byte of the peer's data block (bit 5 HE, bit 7 EHT), which
 * the scheduler's downlink OFDMA eligibility reads; its other bits (6
 * and 3 here) stay. */
TEST_F(BlockAck, TheGenerationFlagsReachTheCapabilityByte)
{
    struct row {
        const char *name;
        uint32_t he, eht;
        uint32_t type_bits;
        uint8_t cap;
        uint8_t trig; /* the trigger-capability byte, other bits kept */
    };
    const row rows[] = {
        {"HE", 1, 0, QPEER_T_HE, 0x68, 0x8B},
        {"EHT", 1, 1, QPEER_T_HE | QPEER_T_EHT, 0xE8, 0x8F},
        {"neither", 0, 0, 0, 0x48, 0x89},
    };
    ASSERT_NE(qp(peer)->data, nullptr);
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        qp(peer)->data[WAL_PEER_DATA_CAP_OFF] = 0xE8;
        qp(peer)->data[WAL_PEER_DATA_TRIG_CAP_OFF] = 0x8D;
        wal_ba_peer_caps_set(peer, 1, r.he, r.eht);
        EXPECT_EQ(qp(peer)->type_flags & (QPEER_T_HE | QPEER_T_EHT), r.type_bits);
        EXPECT_EQ(qp(peer)->data[WAL_PEER_DATA_CAP_OFF], r.cap);
        EXPECT_EQ(qp(peer)->data[WAL_PEER_DATA_TRIG_CAP_OFF], r.trig);
    }
}

TEST_F(BlockAck, ThreeResponseTimeoutsHoldTheTidOffForASecond)
{
    for (uint32_t attempt = 1; attempt <= 3; attempt++) {
        SCOPED_TRACE(attempt);
        start(0);
        ASSERT_EQ(st(0), WAL_BA_TX_REQ_QUEUED);
        req_sent();
        ms(99);
        EXPECT_EQ(st(0), WAL_BA_TX_REQ_QUEUED) << "the response timer runs 100 ms";
        ms(1);
        EXPECT_EQ(wal_ba_retry_count(peer, 0), attempt);
        EXPECT_EQ(st(0), attempt < 3 ? WAL_BA_TX_IDLE : WAL_BA_TX_HELD_OFF);
        EXPECT_EQ(blocked(0), false);
    }
    const size_t sent = g_sent.size();
    start(0);
    EXPECT_EQ(g_sent.size(), sent) << "held off: START changes nothing";
    ms(999);
    EXPECT_EQ(st(0), WAL_BA_TX_HELD_OFF);
    ms(1);
    EXPECT_EQ(g_sent.size(), sent + 1) << "the retry timer starts the next attempt";
    EXPECT_EQ(st(0), WAL_BA_TX_REQ_QUEUED);
    EXPECT_EQ(wal_ba_retry_count(peer, 0), 0u);
}

/* The peer deletion's scheduler step takes the machine's timers off the
 * scheduler thread's list, where they were armed, so the records can go
 * on "WLAN BE" without touching another thread's list; the machine takes
 * no further events for the leaving peer. */
TEST_F(BlockAck, ThePeerDeletionsSchedulerStepTakesTheMachinesTimersOffItsList)
{
    g_send_ok = 0;
    start(0);
    ASSERT_EQ(st(0), 6u) << "the failed attempt arms the retry timer";
    g_send_ok = 1;
    start(1);
    ASSERT_EQ(st(1), 6u);
    const size_t sent = g_sent.size();
    wal_ba_peer_timers_stop(peer);
    ms(1000);
    EXPECT_EQ(st(0), WAL_BA_TX_REQ_QUEUED) << "off the scheduler thread the step does nothing: the retry ran";
    EXPECT_EQ(g_sent.size(), sent + 2);
    g_send_ok = 0;
    start(2);
    ASSERT_EQ(st(2), 6u);
    sched.run([&] { wal_ba_peer_timers_stop(peer); });
    const size_t before = g_sent.size();
    ms(5000);
    EXPECT_EQ(g_sent.size(), before) << "no retry after the step";
    g_send_ok = 1;
    start(3);
    EXPECT_EQ(st(3), WAL_BA_TX_IDLE) << "the leaving peer's machine ignores a start";
    EXPECT_EQ(g_sent.size(), before);
}

TEST_F(BlockAck, AResponseWithBufferSize1IsARefusalHeldOffThreeSeconds)
{
    start(2);
    req_sent();
    rx(ba_frames::addba_rsp(kApMac, kPeerMac, {}, 1, 0, ba_frames::addba_param(2, 1)));
    EXPECT_EQ(st(2), WAL_BA_TX_HELD_OFF);
    EXPECT_EQ(wal_ba_retry_count(peer, 2), 0u) << "a refusal counts no attempt";
    ms(2999);
    EXPECT_EQ(st(2), WAL_BA_TX_HELD_OFF);
    ms(1);
    EXPECT_EQ(st(2), WAL_BA_TX_REQ_QUEUED);
}

TEST_F(BlockAck, ASendFailureDefersEveryStartUntilACompletionOrTheRetryTimer)
{
    g_send_ok = 0;
    start(0);
    EXPECT_EQ(st(0), 6u);
    EXPECT_EQ(wal_ba_allowed(), 0u);
    EXPECT_FALSE(blocked(0)) << "the failed attempt gives its block back";
    g_send_ok = 1;
    start(1);
    EXPECT_EQ(st(1), 6u) << "BA-allowed 0 defers every START";
    EXPECT_EQ(g_sent.size(), 1u);
    /* The deferred state ignores every event. */
    start(0);
    EXPECT_EQ(st(0), 6u);
    /* Any Block Ack frame completion allows starts again. */
    complete(WAL_BA_ACTION_DELBA, 1u << 11 | 5u << 12, 0);
    EXPECT_EQ(wal_ba_allowed(), 1u);
    start(3);
    EXPECT_EQ(st(3), WAL_BA_TX_REQ_QUEUED);
    /* The retry timer (1 s after the first deferral) restarts both. */
    ms(1000);
    EXPECT_EQ(st(0), WAL_BA_TX_REQ_QUEUED);
    EXPECT_EQ(st(1), WAL_BA_TX_REQ_QUEUED);
}

TEST_F(BlockAck, StartWhileTheRequestIsQueuedChangesNothing)
{
    start(4);
    ASSERT_EQ(st(4), WAL_BA_TX_REQ_QUEUED);
    start(4);
    EXPECT_EQ(g_sent.size(), 1u);
    /* The attempt is given up before the request left the queue. */
    on_sched([&] {
        wal_ba_tx_evt e = {0, 0, WAL_BA_TX_EV_FAILURE, 0};
        wal_ba_tx_sm_event(peer, 4, &e);
    });
    ASSERT_EQ(st(4), WAL_BA_TX_IDLE);
    const uint32_t seq = wlan_log_mem_written();
    start(4);
    EXPECT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(st(4), WAL_BA_TX_IDLE);
    EXPECT_EQ(log_count(seq, "TX_BA_LOG: ADDBA request pending in frameQ: tid=%d bmap=0x%x"), 1u);
}

TEST_F(BlockAck, StartForAPeerWithoutAggregationLogsReturnFromEvStart)
{
    peer->flags &= (uint8_t)~WAL_PEER_F_AGGR_MASK;
    const uint32_t seq = wlan_log_mem_written();
    start(0);
    EXPECT_EQ(st(0), WAL_BA_TX_IDLE);
    EXPECT_TRUE(g_sent.empty());
    const auto l = logs_since(seq, kNoStartLog);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[3], 0u);
    EXPECT_EQ(l[0].args[5], 2u);
}

/* ---- sessions ---------------------------------------------------------------------------------------- */

TEST_F(BlockAck, TheSessionTakesTheSmallerWindowAndAmsduOnlyWhenOffered)
{
    qp(peer)->type_flags |= QPEER_T_EHT;
    establish(0, 256, 1);
    const wal_tid *t = wal_peer_get_tid(peer, 0);
    EXPECT_EQ(t->tx->win[0], 256u);
    EXPECT_TRUE(t->flags & WAL_TID_F_BA_SESSION);
    EXPECT_TRUE(t->flags & WAL_TID_F_AMSDU) << "offered and accepted";
    EXPECT_FALSE(blocked(0));

    wal_ba_vdev_cfg_get(ap)->amsdu_ac[1] = 0; /* TID 1 is BK */
    establish(1, 256, 1);
    EXPECT_EQ(wal_peer_get_tid(peer, 1)->tx->win[0], 256u);
    EXPECT_FALSE(wal_peer_get_tid(peer, 1)->flags & WAL_TID_F_AMSDU) << "the peer's bit counts only when offered";
}

TEST_F(BlockAck, ARecipientsDelbaTearsDownWithoutSendingOne)
{
    establish(0);
    rx(ba_frames::delba(kApMac, kPeerMac, {}, 0, 0, 39));
    EXPECT_EQ(st(0), WAL_BA_TX_IDLE);
    EXPECT_EQ(count(WAL_BA_ACTION_DELBA), 0u);
    EXPECT_FALSE(wal_peer_get_tid(peer, 0)->flags & WAL_TID_F_BA_SESSION);
    EXPECT_EQ(wal_peer_get_tid(peer, 0)->tx->win[0], 1u);
}

TEST_F(BlockAck, AHostDelbaIsSentAndTearsDownOnceTransmitted)
{
    establish(6);
    on_sched([&] {
        wal_ba_host_req_t r = {peer, 2, 6, 39, 1, 0};
        wal_ba_host_req(&r);
    });
    const sent_frame *d = last(WAL_BA_ACTION_DELBA);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->p[0], 1u << 11 | 6u << 12);
    EXPECT_EQ(d->p[1], 39u);
    EXPECT_EQ(st(6), WAL_BA_TX_ESTABLISHED) << "until the DELBA is transmitted";
    complete(WAL_BA_ACTION_DELBA, d->p[0], 0);
    EXPECT_EQ(st(6), WAL_BA_TX_IDLE);
}

TEST_F(BlockAck, WithTheDelayedUnblockTheTidStaysBlockedForTheDelay)
{
    wal_ba_global_cfg_get()->delayed_unblock = 0x09; /* on, 4 ms */
    establish(5);
    EXPECT_TRUE(blocked(5));
    ms(3);
    EXPECT_TRUE(blocked(5));
    ms(1);
    EXPECT_FALSE(blocked(5));
}

/* ---- parsing ------------------------------------------------------------------------------------------ */

TEST_F(BlockAck, TheParserDropsRepeatsMismatchesAndShortBodies)
{
    using namespace ba_frames;
    const uint32_t seq = wlan_log_mem_written();
    auto req = [&](bool retry, bool prot) {
        return addba_req(kApMac, kPeerMac, {77, retry, prot}, 9, addba_param(3, 64), 5);
    };
    rx(req(false, false));
    ASSERT_EQ(count(WAL_BA_ACTION_ADDBA_RSP), 1u);
    complete(WAL_BA_ACTION_ADDBA_RSP, last(WAL_BA_ACTION_ADDBA_RSP)->p[0], 0);
    struct step {
        const char *name;
        uint32_t advance_ms;
        std::vector<uint8_t> frame;
        size_t responses;
    };
    std::vector<uint8_t> short_req = req(false, false);
    short_req.resize(24 + 8);
    std::vector<uint8_t> short_delba = delba(kApMac, kPeerMac, {78}, 3, 1, 37);
    short_delba.resize(24 + 5);
    const step steps[] = {
        {"a retried repeat within 9 ms is dropped", 9, req(true, false), 1},
        {"the same repeat 10 ms after the first is processed", 1, req(true, false), 2},
        {"a Protected bit the peer does not use is dropped", 20, req(false, true), 2},
        {"an ADDBA body of 8 bytes is dropped", 20, short_req, 2},
        {"a DELBA body of 5 bytes is dropped", 20, short_delba, 2},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.name);
        kora_sim::advance_ticks(19200ull * s.advance_ms);
        rx(s.frame);
        EXPECT_EQ(count(WAL_BA_ACTION_ADDBA_RSP), s.responses);
        if (count(WAL_BA_ACTION_ADDBA_RSP) > 1 && rxst(3) == WAL_BA_RX_RSP_QUEUED)
            complete(WAL_BA_ACTION_ADDBA_RSP, last(WAL_BA_ACTION_ADDBA_RSP)->p[0], 0);
    }
    const auto dups = logs_since(seq, kDupLog);
    ASSERT_EQ(dups.size(), 1u);
    EXPECT_EQ(dups[0].args[0], WAL_BA_ACTION_ADDBA_REQ);
    EXPECT_EQ(dups[0].args[1], (uint32_t)peer->sw_peer_id);
    EXPECT_EQ(dups[0].args[2], 1u);
    EXPECT_EQ(wal_ba_stats_get()->short_body, 2u);
    EXPECT_EQ(rxst(3), WAL_BA_RX_ESTABLISHED) << "the DELBA that was too short ended nothing";
}

TEST_F(BlockAck, AnUnprotectedResponseToAnMfpPeerFailsWithDelbaReason37)
{
    qp(peer)->type_flags |= QPEER_T_MFP;
    start(1);
    req_sent();
    rx(ba_frames::addba_rsp(kApMac, kPeerMac, {}, 1, 0, ba_frames::addba_param(1, 64)));
    const sent_frame *d = last(WAL_BA_ACTION_DELBA);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->p[0], 1u << 11 | 1u << 12);
    EXPECT_EQ(d->p[1], 37u);
    EXPECT_EQ(st(1), WAL_BA_TX_REQ_QUEUED) << "the response timer moves it on";
    EXPECT_EQ(wal_ba_retry_count(peer, 1), 1u);
    ms(100);
    EXPECT_EQ(st(1), WAL_BA_TX_IDLE);
}

TEST_F(BlockAck, ExtensionBitsWithBufferSize0Mean1024)
{
    qp(peer)->type_flags |= QPEER_T_HE | QPEER_T_EHT; /* a window above 256 needs an EHT peer */
    rx(ba_frames::addba_req(kApMac, kPeerMac, {}, 4, ba_frames::addba_param(0, 0), 200, 0x20));
    const sent_frame *r = last(WAL_BA_ACTION_ADDBA_RSP);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->token, 4u);
    EXPECT_EQ((r->p[0] >> 6) & 0x3FFu, 0u) << "1024 goes as Buffer Size 0";
    EXPECT_EQ(r->p[2], 0x120u) << "with the extended buffer size 1";
    EXPECT_EQ(wal_rx_ba_reorder_window(peer, 0), 1024u);
}

/* ---- recipient ---------------------------------------------------------------------------------------- */

TEST_F(BlockAck, TheReceiveWindowSetUpProgramsTheReorderQueue)
{
    struct row {
        uint32_t bufsz;
        uint32_t win;
        uint32_t code;
    };
    qp(peer)->type_flags |= QPEER_T_HE | QPEER_T_EHT; /* a window above 256 needs an EHT peer */
    const row rows[] = {{0, 1024, 3}, {64, 64, 0}, {300, 300, 2}, {1024, 1024, 3}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.bufsz);
        on_thread(kRt0, [&] {
            wal_ba_rx_evt e = {(uint16_t)(r.bufsz | 0x8000u), 1, 7, WAL_BA_RX_EV_START, 0};
            wal_ml_rx_setup_block_ack(peer, 0, &e);
        });
        EXPECT_EQ(wal_ast_reo_window(peer, 0).ba_win, r.win);
        EXPECT_EQ(wal_ast_reo_window(peer, 0).ba_mode, 1u);
        EXPECT_EQ(wal_ba_rx_win_code(qp(peer)) & 3u, r.code);
    }
    on_thread(kRt0, [&] {
        wal_ba_rx_evt e = {0, 37, 0, WAL_BA_RX_EV_TEARDOWN, 0};
        wal_ml_rx_setup_block_ack(peer, 0, &e);
    });
    EXPECT_EQ(wal_ast_reo_window(peer, 0).ba_win, 1u) << "a teardown programs window 1";
    EXPECT_EQ(wal_ba_rx_win_code(qp(peer)) & 3u, 0u);
}

/* The recipient's answer: a window of at least 1 and at most what the
 * peer's capabilities allow (64 below HE, 256 for HE, 1024 for EHT), the
 * requested one when smaller (Buffer Size 0 leaves the choice to the
 * recipient); TIDs 8-15 only with an admitted traffic stream. */
/* A peer created on the id of a deleted peer that had a stream admitted
 * has none: its request for a TID above 7 is declined. */
TEST_F(BlockAck, APeerOnTheIdOfADeletedPeerWithAStreamHasNone)
{
    /* Every id has had a peer with a stream: the new peer's id is one. */
    static wal_peer former;
    for (uint32_t id = 0; id < WAL_VDEV_CTRL_PEERS; id++) {
        former.sw_peer_id = (uint16_t)id;
        ASSERT_EQ(wal_wmmac_addts(wal_wmmac_ctx_of(&former), 1, 1000, 0, 0), 0u);
    }
    wal_ba_peer_detach(peer);
    made.erase(std::remove(made.begin(), made.end(), peer), made.end());
    destroy(peer);
    peer = create(ap, kPeerMac);
    ASSERT_NE(peer, nullptr);
    connect(peer);
    tid(peer, 9);
    drain();
    g_sent.clear();
    rx(ba_frames::addba_req(kApMac, kPeerMac, {next_seq++}, 9, ba_frames::addba_param(9, 16), 10));
    const sent_frame *a = last(WAL_BA_ACTION_ADDBA_RSP);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->p[1], WAL_BA_STATUS_DECLINED);
    EXPECT_EQ(rxst(9), WAL_BA_RX_IDLE);
}

TEST_F(BlockAck, TheRecipientAnswersWithinThePeersCapabilities)
{
    struct row {
        const char *what;
        uint32_t peer_type;
        uint32_t tid, bufsz;
        int ext;
        bool admitted;
        uint32_t status, win;
    };
    const row rows[] = {
        {"non-HE asks 1023", 0, 0, 1023, -1, false, 0, 64},
        {"non-HE leaves the choice", 0, 1, 0, -1, false, 0, 64},
        {"non-HE asks 32", 0, 2, 32, -1, false, 0, 32},
        {"non-HE asks 1024 by the extension", 0, 3, 0, 0x20, false, 0, 64},
        {"HE asks 1023", QPEER_T_HE, 4, 1023, -1, false, 0, 256},
        {"HE leaves the choice", QPEER_T_HE, 5, 0, -1, false, 0, 256},
        {"EHT asks 1024", QPEER_T_HE | QPEER_T_EHT, 6, 0, 0x20, false, 0, 1024},
        {"EHT asks 300", QPEER_T_HE | QPEER_T_EHT, 7, 300, -1, false, 0, 300},
        {"TID 15 without an admitted stream", 0, 15, 0, -1, false, WAL_BA_STATUS_DECLINED, 0},
        {"TID 8 without an admitted stream", QPEER_T_HE, 8, 64, -1, false, WAL_BA_STATUS_DECLINED, 0},
        {"TID 9 with an admitted stream", 0, 9, 16, -1, true, 0, 16},
    };
    wal_wmmac_ctx *ts = wal_wmmac_ctx_of(peer);
    ASSERT_NE(ts, nullptr);
    const wal_wmmac_ctx saved_ts = *ts;
    const uint32_t saved_type = qp(peer)->type_flags;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        qp(peer)->type_flags = (saved_type & ~(QPEER_T_HE | QPEER_T_EHT)) | r.peer_type;
        ts->medium_time[2] = r.admitted ? 1000u : 0u;
        if (r.tid >= 8)
            tid(peer, r.tid);
        g_sent.clear();
        rx(ba_frames::addba_req(kApMac, kPeerMac, {next_seq++}, 9, ba_frames::addba_param(r.tid, r.bufsz), 10, r.ext));
        const sent_frame *a = last(WAL_BA_ACTION_ADDBA_RSP);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->p[1], r.status);
        const uint32_t bs = (a->p[0] >> 6) & 0x3FFu, ext = (a->p[2] >> 5) & 7u;
        const uint32_t win = bs | ext << 10;
        EXPECT_GE(win, 1u) << "a response's window is at least 1";
        EXPECT_EQ((a->p[0] >> 2) & 0xFu, r.tid);
        if (r.status == 0) {
            EXPECT_EQ(win, r.win);
            EXPECT_EQ(wal_rx_ba_reorder_window(peer, r.tid), r.win);
            complete(WAL_BA_ACTION_ADDBA_RSP, a->p[0], 0);
            EXPECT_EQ(rxst(r.tid), WAL_BA_RX_ESTABLISHED);
        } else {
            EXPECT_EQ(rxst(r.tid), WAL_BA_RX_IDLE);
        }
    }
    qp(peer)->type_flags = saved_type;
    *ts = saved_ts;
}

TEST_F(BlockAck, TheReceiveWindowLimitRefusesOrCapsTheResponse)
{
    on_sched([&] { wal_ba_post_tid_msgs(peer, 1); });
    rx(ba_frames::addba_req(kApMac, kPeerMac, {1}, 2, ba_frames::addba_param(0, 64, 1), 0));
    const sent_frame *r = last(WAL_BA_ACTION_ADDBA_RSP);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->p[1], 37u);
    EXPECT_EQ(r->p[0], 1u << 1 | 1u << 6) << "Buffer Size 1, no A-MSDU";
    complete(WAL_BA_ACTION_ADDBA_RSP, r->p[0], 0);

    on_sched([&] { wal_ba_post_tid_msgs(peer, 32); });
    rx(ba_frames::addba_req(kApMac, kPeerMac, {2}, 3, ba_frames::addba_param(2, 64, 1), 0));
    r = last(WAL_BA_ACTION_ADDBA_RSP);
    EXPECT_EQ(r->p[1], 0u);
    EXPECT_EQ(r->p[0], 1u << 1 | 2u << 2 | 32u << 6) << "window 32, no A-MSDU";
    /* Each limit reaches the host as message 70 type 6 for the peer's TIDs. */
    ASSERT_FALSE(htt.empty());
    EXPECT_EQ(htt.back()[0], WAL_BA_HTT_DEL);
}

TEST_F(BlockAck, ARequestBeforeTheConnectionIsReplayedWhenItsProtectionMatches)
{
    auto event_0x800 = [&] {
        on_thread(kRt0, [&] {
            wal_peer_event ev = {};
            ev.event = WAL_BA_PEER_EVT_CONN;
            wal_ba_event_peer_rx(peer, &ev);
        });
        drain();
    };
    qp(peer)->type_flags &= ~(3u << QPEER_T_ASSOC_SHIFT);
    rx(ba_frames::addba_req(kApMac, kPeerMac, {1}, 2, ba_frames::addba_param(4, 64), 0));
    EXPECT_EQ(count(WAL_BA_ACTION_ADDBA_RSP), 0u) << "stored";
    event_0x800();
    EXPECT_EQ(count(WAL_BA_ACTION_ADDBA_RSP), 0u) << "not connected yet: it stays";
    connect(peer);
    event_0x800();
    EXPECT_EQ(count(WAL_BA_ACTION_ADDBA_RSP), 1u);
    EXPECT_EQ(rxst(4), WAL_BA_RX_RSP_QUEUED);

    /* A stored request whose Protected bit the peer does not match. */
    qp(peer)->type_flags &= ~(3u << QPEER_T_ASSOC_SHIFT);
    qp(peer)->type_flags |= QPEER_T_MFP;
    rx(ba_frames::addba_req(kApMac, kPeerMac, {2, false, true}, 3, ba_frames::addba_param(5, 64), 0));
    qp(peer)->type_flags &= ~QPEER_T_MFP;
    connect(peer);
    const uint32_t seq = wlan_log_mem_written();
    event_0x800();
    EXPECT_EQ(count(WAL_BA_ACTION_ADDBA_RSP), 1u);
    const auto l = logs_since(seq, "ADDBA Req dropped WEP:%d MFP_SUPPORT:%d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 1u);
    EXPECT_EQ(l[0].args[1], 0u);
}

TEST_F(BlockAck, AHostDelbaForARecipientSessionEndsItOnlyWhenTransmitted)
{
    recipient_session(2);
    auto host_delba = [&] {
        on_sched([&] {
            wal_ba_host_req_t r = {peer, 2, 2, 32, 0, 0};
            wal_ba_host_req(&r);
        });
    };
    host_delba();
    const sent_frame *d = last(WAL_BA_ACTION_DELBA);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->p[0], 2u << 12) << "initiator 0";
    EXPECT_EQ(d->p[1], 32u);
    EXPECT_EQ(rxst(2), WAL_BA_RX_ESTABLISHED);
    complete(WAL_BA_ACTION_DELBA, d->p[0], 1);
    EXPECT_EQ(rxst(2), WAL_BA_RX_ESTABLISHED) << "a failed transmission leaves it";
    host_delba();
    complete(WAL_BA_ACTION_DELBA, last(WAL_BA_ACTION_DELBA)->p[0], 0);
    EXPECT_EQ(rxst(2), WAL_BA_RX_IDLE);
    EXPECT_EQ(wal_rx_ba_reorder_window(peer, 2), 0u);
}

/* Each recipient session is counted on the peer's pdev and announced to
 * the peer's registrations (event 0x200 {add, TID, start, window}); a
 * pdev at its limit refuses the next with status 37 and no event, and the
 * session's end gives its count back. */
std::vector<wal_peer_event> g_ba_events;
void ba_evt_cb(wal_peer *, wal_peer_event *e) { g_ba_events.push_back(*e); }

TEST_F(BlockAck, RecipientSessionsAreCountedOnThePdevAndAnnouncedToThePeer)
{
    g_ba_events.clear();
    wal_rx_ctx *rxc = wal_rx_ctx_of(pdev);
    ASSERT_NE(rxc, nullptr);
    EXPECT_EQ(rxc->rx_ba_max, WAL_RX_BA_SESSIONS_MAX);
    uint32_t st = 1;
    on_thread(kBe, [&] { st = wal_peer_register_event(peer, nullptr, ba_evt_cb, WAL_RX_BA_PEER_EVENT); });
    ASSERT_EQ(st, 0u);
    auto payload = [](const wal_peer_event &e) {
        wal_rx_ba_notify_evt n = {};
        memcpy(&n.add, e.payload, sizeof(n) - sizeof(n.event));
        return n;
    };

    recipient_session(2, 64);
    EXPECT_EQ(wal_rx_ba_sessions_used(pdev), 1u);
    drain();
    ASSERT_EQ(g_ba_events.size(), 1u);
    EXPECT_EQ(g_ba_events[0].event, WAL_RX_BA_PEER_EVENT);
    wal_rx_ba_notify_evt n = payload(g_ba_events[0]);
    EXPECT_EQ(n.add, 1u);
    EXPECT_EQ(n.tid, 2u);
    EXPECT_EQ(n.ssn, 100u);
    EXPECT_EQ(n.win, 64u);

    /* The pdev at its limit: TID 3 is refused, nothing is announced. */
    rxc->rx_ba_max = 1;
    rx(ba_frames::addba_req(kApMac, kPeerMac, {next_seq++}, 6, ba_frames::addba_param(3, 64), 200));
    const sent_frame *r = last(WAL_BA_ACTION_ADDBA_RSP);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->p[1], 37u);
    complete(WAL_BA_ACTION_ADDBA_RSP, r->p[0], 0);
    EXPECT_EQ(wal_rx_ba_reorder_window(peer, 3), 0u);
    EXPECT_EQ(wal_rx_ba_sessions_used(pdev), 1u);
    drain();
    EXPECT_EQ(g_ba_events.size(), 1u);

    /* The host's DELBA ends TID 2's session: its count comes back. */
    on_sched([&] {
        wal_ba_host_req_t d = {peer, 2, 2, 32, 0, 0};
        wal_ba_host_req(&d);
    });
    complete(WAL_BA_ACTION_DELBA, last(WAL_BA_ACTION_DELBA)->p[0], 0);
    EXPECT_EQ(wal_rx_ba_sessions_used(pdev), 0u);
    drain();
    ASSERT_EQ(g_ba_events.size(), 2u);
    n = payload(g_ba_events[1]);
    EXPECT_EQ(n.add, 0u);
    EXPECT_EQ(n.tid, 2u);
    EXPECT_EQ(n.win, 1u);
    /* With the count free again TID 3 gets its session. */
    recipient_session(3, 64);
    EXPECT_EQ(wal_rx_ba_sessions_used(pdev), 1u);
    rxc->rx_ba_max = WAL_RX_BA_SESSIONS_MAX;
    on_thread(kBe, [&] { (void)wal_peer_unregister_event(peer, nullptr, ba_evt_cb); });
}

/* A peer that goes while the ADDBA response of a recipient session is
 * still on its way ends that session too: the pdev's count comes back and
 * its id keeps no reorder window for the next peer to take it. */
TEST_F(BlockAck, APeerDetachedWithItsAddbaResponseInFlightGivesItsSessionBack)
{
    rx(ba_frames::addba_req(kApMac, kPeerMac, {next_seq++}, 5, ba_frames::addba_param(4, 64), 100));
    ASSERT_EQ(rxst(4), WAL_BA_RX_RSP_QUEUED);
    EXPECT_EQ(wal_rx_ba_sessions_used(pdev), 1u);
    EXPECT_NE(wal_rx_ba_reorder_window(peer, 4), 0u);
    wal_ba_peer_detach(peer);
    EXPECT_EQ(wal_rx_ba_sessions_used(pdev), 0u);
    EXPECT_EQ(wal_rx_ba_reorder_window(peer, 4), 0u);
}

TEST_F(BlockAck, TheResponseCompletionAnnouncesTheSessionToTheHost)
{
    qp(peer)->type_flags |= QPEER_T_HE; /* a window of 256 needs an HE peer */
    recipient_session(6, 256);
    ASSERT_FALSE(htt.empty());
    const std::vector<uint8_t> &m = htt.front();
    ASSERT_EQ(m.size(), 8u);
    EXPECT_EQ(m[0], WAL_BA_HTT_ADD);
    EXPECT_EQ(m[2] | m[3] << 8, peer->sw_peer_id);
    EXPECT_EQ((m[4] | m[5] << 8) & 0xFu, 6u);
    EXPECT_EQ((m[4] | m[5] << 8) >> 4, 256u);
}

}  // namespace

namespace {

using namespace blockack_test;

/* The host's requests through the scheduler's requests: each type, and
 * records that must change nothing. */
TEST_F(BlockAck, HostRequestsOfMessage75AreAppliedAndBadOnesIgnored)
{
    auto post = [&](uint32_t type, uint32_t t, uint32_t value, uint32_t initiator, uint32_t status) {
        on_sched([&] { EXPECT_EQ(wal_ba_host_req_post(peer, type, t, value, initiator, status), 1u); });
    };
    /* Type 0: manual mode, START goes no further. */
    post(0, 0, 0, 0, 0);
    start(0);
    EXPECT_EQ(st(0), WAL_BA_TX_IDLE);
    /* Type 1 with the TID not blocked: automatic again. */
    post(1, 0, 0, 0, 0);
    start(0);
    EXPECT_EQ(st(0), WAL_BA_TX_REQ_QUEUED);
    /* Type 3: the response code answers every request. */
    post(3, 0, 0, 0, 47);
    rx(ba_frames::addba_req(kApMac, kPeerMac, {3}, 2, ba_frames::addba_param(1, 64), 0));
    ASSERT_NE(last(WAL_BA_ACTION_ADDBA_RSP), nullptr);
    EXPECT_EQ(last(WAL_BA_ACTION_ADDBA_RSP)->p[1], 37u) << "refused while the host's code is set";
    /* Type 4: the TID's transmit path gets the aggregation reset. */
    post(4, 2, 0, 0, 0);
    EXPECT_EQ(wal_peer_get_tid(peer, 2)->tx->win[0], 1u);
    EXPECT_TRUE(wal_peer_get_tid(peer, 2)->flags & WAL_TID_F_AMSDU);
    /* Bad requests: a type above 4, a TID above 15, an unknown peer, a
     * sw_peer_id that names another peer than the peer word, and one whose
     * low half names the peer but is not its id.  Each is a manual-mode
     * request (type 0) but for what is bad in it. */
    const size_t sent = g_sent.size();
    const uint64_t tx = wal_ba_peer_handle(peer)->tx_st_bmap;
    const uint32_t flags = wal_ba_peer_handle(peer)->flags;
    ASSERT_EQ(flags & WAL_BA_F_MANUAL, 0u);
    post(5, 0, 0, 0, 0);
    post(2, 16, 37, 1, 0);
    const uint32_t self = (uint32_t)(uintptr_t)peer, id = peer->sw_peer_id;
    const uint32_t bad[][WAL_BA_HOST_REQ_PARAMS] = {
        {self, 0, 0, 0xEEE},
        {self + 8, 0, 0, id},
        {self, 0, 0, id | 0x10000u},
    };
    for (const auto &p : bad)
        on_sched([&] { wal_ba_host_req_sched(p); });
    EXPECT_EQ(g_sent.size(), sent);
    EXPECT_EQ(wal_ba_peer_handle(peer)->tx_st_bmap, tx);
    EXPECT_EQ(wal_ba_peer_handle(peer)->flags, flags);
}

/* The host's Block Ack Request (type 4) of a TID that exists goes to the
 * BAR sender with the oldest sequence number the TID may still send, also
 * when the sender refuses it; a TID the peer does not have, or no sender,
 * sends nothing. */
TEST_F(BlockAck, TheHostsBlockAckRequestNamesTheTidsOldestSequenceNumber)
{
    struct row {
        uint32_t tid, seq_base, send_ok;
        bool sender;
        size_t bars;
    };
    const row rows[] = {
        {2, 0x123, 1, true, 1},
        {7, 0xFFF, 0, true, 1},
        {9, 0x10, 1, true, 0}, /* TIDs 0-7 only are made */
        {3, 0x40, 1, false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.tid);
        g_bars.clear();
        g_send_ok = r.send_ok;
        wal_ba_bar_sender_register(r.sender ? rec_bar_sender : nullptr);
        if (wal_tid *t = wal_peer_get_tid(peer, r.tid))
            t->seq_base = (uint16_t)r.seq_base;
        on_sched([&] { EXPECT_EQ(wal_ba_host_req_post(peer, 4, r.tid, 0, 0, 0), 1u); });
        ASSERT_EQ(g_bars.size(), r.bars);
        if (r.bars != 0) {
            EXPECT_EQ(g_bars[0].peer, peer);
            EXPECT_EQ(g_bars[0].tid, r.tid);
            EXPECT_EQ(g_bars[0].ssn, r.seq_base);
        }
    }
}

/* The host's ADDBA (type 1) for a TID another module holds with nothing
 * queued starts its negotiation at once, and the peer stays manual for
 * the others; a held TID with frames in the hardware, like one not held,
 * only makes the negotiation automatic again. */
TEST_F(BlockAck, TheHostsAddbaOfAHeldEmptyTidNegotiatesItAtOnce)
{
    struct row {
        uint32_t tid, hw_count;
        bool at_once;
    };
    const row rows[] = {{4, 0, true}, {6, 1, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.tid);
        on_sched([&] { EXPECT_EQ(wal_ba_host_req_post(peer, 0, 0, 0, 0, 0), 1u); });
        on_sched([&] { (void)wal_ml_peer_tx_block(peer, 30, 1u << r.tid, 0, nullptr, 0); });
        drain();
        ASSERT_TRUE(blocked(r.tid));
        wal_peer_get_tid(peer, r.tid)->hw_count = r.hw_count;
        const size_t sent = count(WAL_BA_ACTION_ADDBA_REQ);
        on_sched([&] { EXPECT_EQ(wal_ba_host_req_post(peer, 1, r.tid, 0, 0, 0), 1u); });
        drain();
        wal_peer_get_tid(peer, r.tid)->hw_count = 0;
        EXPECT_EQ(st(r.tid), r.at_once ? WAL_BA_TX_REQ_QUEUED : WAL_BA_TX_IDLE);
        ASSERT_EQ(count(WAL_BA_ACTION_ADDBA_REQ), sent + (r.at_once ? 1u : 0u));
        if (r.at_once)
            EXPECT_EQ((last(WAL_BA_ACTION_ADDBA_REQ)->p[0] >> 2) & 0xFu, r.tid);
        /* Another TID's start: held back only while the peer is manual. */
        start(1);
        EXPECT_EQ(st(1), r.at_once ? WAL_BA_TX_IDLE : WAL_BA_TX_REQ_QUEUED);
    }
}

/* The host's requests reach the peer's scheduler thread as scheduler
 * requests of type 6, 32 bytes byte for byte: the type, the poster's
 * thread, no callback and its argument, then the peer, the request's
 * type, its TID, value, initiator and status bytes and the peer's
 * sw_peer_id. */
TEST_F(BlockAck, TheHostsRequestIsAType6SchedulerRequestOf32Bytes)
{
    struct row {
        uint8_t type, tid, value, initiator, status;
    };
    const row rows[] = {{0, 0, 0, 0, 0}, {1, 3, 0, 0, 0}, {2, 3, 37, 1, 0}, {3, 0, 0, 0, 47}, {4, 5, 0, 0, 0}};
    const uint32_t a = (uint32_t)(uintptr_t)peer, id = peer->sw_peer_id;
    for (const row &r : rows) {
        SCOPED_TRACE((int)r.type);
        on_thread(kBe,
                  [&] { EXPECT_EQ(wal_ba_host_req_post(peer, r.type, r.tid, r.value, r.initiator, r.status), 1u); });
        std::vector<msg> posted = take(kPauseOwner);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].id, SCHED_REQ_MSG_ID);
        // clang-format off
        const std::vector<uint8_t> want = {
            6, 0, 0, 0,  /* type */
            2, 0, 0, 0,  /* "WLAN BE" */
            0, 0, 0, 0,  /* no callback */
            0, 0, 0, 0,
            (uint8_t)a, (uint8_t)(a >> 8), (uint8_t)(a >> 16), (uint8_t)(a >> 24),  /* the peer */
            r.type, 0, 0, 0,
            r.tid, r.value, r.initiator, r.status,
            (uint8_t)id, (uint8_t)(id >> 8), 0, 0,
        };
        // clang-format on
        EXPECT_EQ(posted[0].payload, want);
    }
}

/* A scheduler request shorter than 32 bytes leaves an error trace and
 * nothing else, also when its 12 bytes are a block-ack record naming the
 * peer (sw_peer_id, TID, value, type 0 for manual mode, initiator,
 * status); the whole request the host's path posts sets manual mode. */
TEST_F(BlockAck, AShortSchedulerRequestLeavesOnlyAnErrorTrace)
{
    on_thread(kBe, [&] { EXPECT_EQ(wal_ba_host_req_post(peer, 0, 0, 0, 0, 0), 1u); });
    std::vector<msg> posted = take(kPauseOwner);
    ASSERT_EQ(posted.size(), 1u);
    const std::vector<uint8_t> whole = posted[0].payload;
    ASSERT_EQ(whole.size(), 32u);
    const std::vector<uint8_t> record = {
        (uint8_t)peer->sw_peer_id, (uint8_t)(peer->sw_peer_id >> 8), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    struct row {
        uint16_t len;
        const std::vector<uint8_t> *bytes;
        bool acts;
    };
    const row rows[] = {{0, &whole, false}, {12, &record, false}, {31, &whole, false}, {32, &whole, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.len);
        ba_peer_handle *ba = wal_ba_peer_handle(peer);
        ba->flags &= ~WAL_BA_F_MANUAL;
        const uint32_t flags = ba->flags;
        const uint64_t tx = ba->tx_st_bmap;
        const size_t sent = g_sent.size();
        std::vector<uint8_t> buf(*r.bytes);
        const int before = trace_index();
        on_sched([&] { sched_algo_req_handler(nullptr, buf.data(), r.len); });
        const int traced = ((trace_index() - before) % CMNOS_ERROR_TRACE_ENTRIES + CMNOS_ERROR_TRACE_ENTRIES) %
                           CMNOS_ERROR_TRACE_ENTRIES;
        EXPECT_EQ(traced, r.acts ? 0 : 1);
        EXPECT_EQ(ba->flags, r.acts ? flags | WAL_BA_F_MANUAL : flags);
        EXPECT_EQ(ba->tx_st_bmap, tx);
        EXPECT_EQ(g_sent.size(), sent);
        EXPECT_TRUE(take(kBe).empty()) << "no reply";
    }
}

/* ---- outstanding frames and migration ---------------------------------------------------------------- */

/* A migration completes every outstanding Block Ack frame with status 6:
 * a request still queued gives its attempt up, a transmitted one ends as
 * a response timeout, a queued ADDBA Response fails its session with a
 * DELBA; the sender's own later completion of those frames changes
 * nothing. */
TEST_F(BlockAck, AMigrationCompletesEachOutstandingFrameWithStatus6)
{
    start(0);
    ASSERT_EQ(st(0), WAL_BA_TX_REQ_QUEUED);
    wal_ba_frame *req0 = g_sent.back().frame;
    start(1);
    wal_ba_frame *req1 = g_sent.back().frame;
    complete_frame(req1, 0);
    rx(ba_frames::addba_req(kApMac, kPeerMac, {next_seq++}, 5, ba_frames::addba_param(5, 64), 100));
    ASSERT_EQ(rxst(5), WAL_BA_RX_RSP_QUEUED);
    wal_ba_frame *rsp5 = last(WAL_BA_ACTION_ADDBA_RSP)->frame;
    ASSERT_NE(req0, nullptr);
    ASSERT_NE(rsp5, nullptr);
    EXPECT_EQ(wal_ba_kbf_count(peer), 2u) << "the transmitted request left the list";

    const uint32_t seq = wlan_log_mem_written();
    const size_t delbas = count(WAL_BA_ACTION_DELBA);
    on_sched([&] { wal_ba_peer_migrate(peer); });
    const auto l = logs_since(seq, "BA peer 0x%p migrate %x buffer");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[1], 2u);
    EXPECT_TRUE(req0->flags & WAL_BA_FRAME_F_MIGRATED);
    EXPECT_TRUE(rsp5->flags & WAL_BA_FRAME_F_MIGRATED);
    EXPECT_FALSE(req1->flags & WAL_BA_FRAME_F_MIGRATED);
    EXPECT_EQ(st(0), WAL_BA_TX_IDLE) << "the queued request's attempt is given up";
    EXPECT_EQ(wal_ba_retry_count(peer, 0), 0u);
    EXPECT_FALSE(blocked(0));
    EXPECT_EQ(st(1), WAL_BA_TX_IDLE) << "the transmitted request ends as a response timeout";
    EXPECT_EQ(wal_ba_retry_count(peer, 1), 1u);
    EXPECT_EQ(rxst(5), WAL_BA_RX_IDLE) << "the response's session fails";
    ASSERT_EQ(count(WAL_BA_ACTION_DELBA), delbas + 1);
    EXPECT_EQ(last(WAL_BA_ACTION_DELBA)->p[0], 5u << 12) << "initiator 0";
    EXPECT_EQ(last(WAL_BA_ACTION_DELBA)->p[1], 37u);
    const ba_peer_handle *ba = wal_ba_peer_handle(peer);
    EXPECT_EQ(ba->addba_req_pend, 0u);
    EXPECT_EQ(ba->addba_rsp_pend, 0u);
    EXPECT_EQ(wal_ba_kbf_count(peer), 1u) << "only the new DELBA is outstanding";

    /* The frames' own completions arrive later and change nothing. */
    const size_t indications = htt.size();
    complete_frame(rsp5, 0);
    complete_frame(req0, 0);
    EXPECT_EQ(htt.size(), indications) << "no session announced";
    EXPECT_EQ(rxst(5), WAL_BA_RX_IDLE);
    EXPECT_EQ(st(0), WAL_BA_TX_IDLE);
    EXPECT_EQ(wal_ba_kbf_count(peer), 1u);
    ms(200);
    EXPECT_EQ(wal_ba_retry_count(peer, 1), 1u) << "no second timeout";
    /* A new attempt goes out: nothing is left pending. */
    start(0);
    EXPECT_EQ(st(0), WAL_BA_TX_REQ_QUEUED);
}

/* A frame that completes with status 7 stays outstanding; one queued
 * twice is listed once; any other status takes it off. */
TEST_F(BlockAck, TheOutstandingListKeepsEachFrameOnceUntilItCompletes)
{
    start(2);
    wal_ba_frame *f = g_sent.back().frame;
    EXPECT_EQ(wal_ba_kbf_count(peer), 1u);
    on_sched([&] { wal_ba_kbf_list_add(peer, f); });
    EXPECT_EQ(wal_ba_kbf_count(peer), 1u);
    complete_frame(f, WAL_BA_TX_STATUS_KEEP);
    EXPECT_EQ(wal_ba_kbf_count(peer), 1u);
    EXPECT_EQ(st(2), WAL_BA_TX_REQ_QUEUED);
    complete_frame(f, 1);
    EXPECT_EQ(wal_ba_kbf_count(peer), 0u);
    EXPECT_EQ(st(2), WAL_BA_TX_IDLE) << "not sent: the attempt is given up";
    EXPECT_EQ(wal_ba_retry_count(peer, 2), 1u) << "and counted";
}

/* A peer that never acknowledges the ADDBA Request is asked up to the
 * vdev's attempt limit (3), then held off for a second, and asked again
 * once the retry timer ends the hold-off. */
TEST_F(BlockAck, APeerThatNeverAcknowledgesTheRequestIsHeldOffAfterTheLimit)
{
    for (uint32_t i = 1; i <= 3; i++) {
        start(2);
        ASSERT_EQ(st(2), WAL_BA_TX_REQ_QUEUED) << i;
        complete_frame(g_sent.back().frame, 1);
        EXPECT_EQ(wal_ba_retry_count(peer, 2), i);
        EXPECT_EQ(st(2), i < 3 ? WAL_BA_TX_IDLE : WAL_BA_TX_HELD_OFF) << i;
    }
    start(2);
    EXPECT_EQ(st(2), WAL_BA_TX_HELD_OFF) << "no new attempt while held off";
    ms(1100);
    EXPECT_EQ(st(2), WAL_BA_TX_REQ_QUEUED) << "the retry timer starts it again";
}

/* ---- the active TIDs, the BA link monitor and manual mode ------------------------------------------- */

TEST_F(BlockAck, TheActiveTidRefreshMarksEveryTidNotIdle)
{
    start(0);
    establish(3);
    auto refresh = [&] {
        on_sched([&] {
            (void)cmnos_thread_msg_send(
                cmnos_thread_get_by_id(kPauseOwner), WAL_BA_ACTIVE_TID_MSG_ID, 0, (uint32_t)(uintptr_t)peer, 0, 0);
        });
    };
    EXPECT_EQ(wal_ba_peer_handle(peer)->active_tids, 0u) << "refreshed only by the message";
    refresh();
    EXPECT_EQ(wal_ba_peer_handle(peer)->active_tids, 1u << 0 | 1u << 3);
    rx(ba_frames::delba(kApMac, kPeerMac, {next_seq++}, 3, 0, 39));
    ASSERT_EQ(st(3), WAL_BA_TX_IDLE);
    refresh();
    EXPECT_EQ(wal_ba_peer_handle(peer)->active_tids, 1u << 0);
}

struct link_mon_row {
    const char *name;
    int prep;         /* what the row changes first */
    int32_t want_tid; /* the TID probed, -1 none */
};
enum { LM_NONE, LM_TID0_UP, LM_PROBING, LM_NO_QOS, LM_ALL_BUSY };

class BlockAckLinkMonitor : public BlockAck, public ::testing::WithParamInterface<link_mon_row> {
protected:
    wal_peer *saved_bss = nullptr;
    void SetUp() override
    {
        BlockAck::SetUp();
        if (HasFatalFailure())
            return;
        saved_bss = ap->bss_peer;
        ap->bss_peer = peer;
        qp(peer)->type_flags |= QPEER_T_TYPE1;
    }
    void TearDown() override
    {
        if (ap != nullptr)
            ap->bss_peer = saved_bss;
        BlockAck::TearDown();
    }
};

TEST_P(BlockAckLinkMonitor, TheLowestIdleTidOfTheBssPeerIsProbed)
{
    const link_mon_row &r = GetParam();
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    switch (r.prep) {
    case LM_TID0_UP: establish(0); break;
    case LM_PROBING: on_sched([&] { ba->probe_tid = 2; }); break;
    case LM_NO_QOS: qp(peer)->type_flags &= ~QPEER_T_QOS; break;
    case LM_ALL_BUSY: on_sched([&] { ba->tx_st_bmap = 0x33333333ull; }); break;
    default: break;
    }
    on_sched([&] { ba->flags |= WAL_BA_F_MANUAL; });
    wal_ba_vdev_cfg_get(ap)->probe_done = 1;
    const size_t sent = g_sent.size();
    const uint32_t seq = wlan_log_mem_written();
    on_sched([&] { wal_ba_link_monitor_start(ap); });
    EXPECT_EQ(log_count(seq, "BA-Link-Monitor implementation Start"), 1u);
    if (r.want_tid < 0) {
        EXPECT_EQ(g_sent.size(), sent);
        EXPECT_TRUE(ba->flags & WAL_BA_F_MANUAL);
        EXPECT_EQ(wal_ba_vdev_cfg_get(ap)->probe_done, 1u);
        return;
    }
    const uint32_t t = (uint32_t)r.want_tid;
    EXPECT_NE(wal_peer_get_tid(peer, t), nullptr);
    EXPECT_EQ(ba->probe_tid, t);
    EXPECT_FALSE(ba->flags & WAL_BA_F_MANUAL) << "the probe turns automatic mode on";
    EXPECT_EQ(wal_ba_vdev_cfg_get(ap)->probe_done, 0u);
    EXPECT_EQ(st(t), WAL_BA_TX_REQ_QUEUED);
    ASSERT_EQ(g_sent.size(), sent + 1);
    EXPECT_EQ((g_sent.back().p[0] >> 2) & 0xFu, t);

    /* Once up, the probe session is marked done and not kept. */
    req_sent();
    rx(ba_frames::addba_rsp(kApMac, kPeerMac, {next_seq++}, 1, 0, ba_frames::addba_param(t, 64)));
    EXPECT_EQ(wal_ba_vdev_cfg_get(ap)->probe_done, 1u);
    const sent_frame *d = last(WAL_BA_ACTION_DELBA);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->p[0], 1u << 11 | t << 12);
    EXPECT_EQ(d->p[1], 37u);
    complete(WAL_BA_ACTION_DELBA, d->p[0], 0);
    EXPECT_EQ(st(t), WAL_BA_TX_IDLE);
    EXPECT_EQ(ba->probe_tid, WAL_BA_PROBE_NONE);
    const wal_tid *pt = wal_peer_get_tid(peer, t);
    ASSERT_NE(pt, nullptr);
    ASSERT_NE(pt->tx, nullptr);
    ASSERT_NE(pt->tx->tidq, nullptr);
    EXPECT_TRUE(pt->tx->tidq->flush_reasons & WAL_TID_FREE_REASON) << "the probe's empty TID is freed";
}

INSTANTIATE_TEST_SUITE_P(Rows, BlockAckLinkMonitor,
                         ::testing::Values(link_mon_row{"idle", LM_NONE, 0}, link_mon_row{"tid0_up", LM_TID0_UP, 1},
                                           link_mon_row{"probe_running", LM_PROBING, -1},
                                           link_mon_row{"no_qos", LM_NO_QOS, -1},
                                           link_mon_row{"no_idle_tid", LM_ALL_BUSY, -1}),
                         [](const ::testing::TestParamInfo<link_mon_row> &i) { return std::string(i.param.name); });

/* In manual mode START goes no further; a TID of the pdev's manual mask
 * of a connected QoS peer without a session gets flag bit 3. */
TEST_F(BlockAck, ManualModeMarksOnlyAManualTidOfAConnectedPeerWithoutASession)
{
    struct row {
        const char *name;
        uint32_t in_mask;
        uint32_t conn_st;
        uint32_t session;
        uint32_t want;
    };
    const row rows[] = {
        {"a TID of the mask", 1, 2, 0, 1},
        {"a TID outside the mask", 0, 2, 0, 0},
        {"a peer not connected", 1, 1, 0, 0},
        {"a TID whose session is up", 1, 2, 1, 0},
    };
    on_sched([&] { wal_ba_peer_handle(peer)->flags |= WAL_BA_F_MANUAL; });
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_tid *t = wal_peer_get_tid(peer, 4);
        on_sched([&] {
            t->flags = (t->flags & ~(WAL_TID_F_AMSDU | WAL_TID_F_BA_SESSION)) | (r.session ? WAL_TID_F_BA_SESSION : 0u);
            qp(peer)->type_flags = (qp(peer)->type_flags & ~(3u << QPEER_T_ASSOC_SHIFT)) | r.conn_st
                                                                                               << QPEER_T_ASSOC_SHIFT;
        });
        wal_ba_manual_tids_set(pdev->mac_id, r.in_mask ? 1u << 4 : 1u << 5);
        const uint32_t seq = wlan_log_mem_written();
        start(4);
        EXPECT_EQ(st(4), WAL_BA_TX_IDLE);
        EXPECT_EQ(
            log_count(seq, "BA_LOG: skipped wal_ba_tx_sm: peer 0x%x, mac %x, tid %d, is data tid %d, addba mode %d"),
            1u);
        EXPECT_EQ((t->flags & WAL_TID_F_AMSDU) != 0, r.want != 0);
    }
    wal_ba_manual_tids_set(pdev->mac_id, 0);
}

}  // namespace
