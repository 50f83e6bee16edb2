/*
 * TWT on the access point in process, driven through its event entry as
 * the WLAN layer posts to it: stations' requests and their answers, the
 * host's add, delete, pause and resume, the session machine's retries and
 * service periods on the virtual clock, the MAC's disable, and the
 * reports (message 104) for the host.  The frames the AP sends are read
 * back through the decoders.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cmnos/cmnos_timer.h"
#include "sched/twt_ap_internal.h"
#include "tests/support/twt_ap_rig.h"

namespace {

using namespace twt_rig;

class TwtAp : public Rig {
protected:
    uint32_t state(twt_ap_twt_session_t *s)
    {
        uint32_t st = 0xFF;
        run([&] { st = twt_ap_session_state(s); });
        return st;
    }
};

const std::vector<uint8_t> kBcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

TEST_F(TwtAp, RequestIsAcceptedAtTheApsTimeAndTheAckCreatesTheSession)
{
    ap_up();
    sta(0);
    req r;
    r.twt = 0x123456; /* a Request's own time is not taken */
    rx_setup(0, r);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].ctx, (uint32_t)TWT_AP_CTX_ACCEPT);
    EXPECT_EQ(session(0, 1), nullptr) << "no session before the acknowledgement";
    const twt_setup_details a = setup_of(0);
    EXPECT_EQ(a.dialog_token, r.token);
    EXPECT_EQ(a.sets[0].setup_cmd, (uint32_t)TWT_CMD_ACCEPT);
    EXPECT_EQ(a.sets[0].flow_id, 1u) << "the AP's own flow id replaces the station's 5";
    EXPECT_EQ(a.sets[0].flags & TWT_PS_F_REQUEST, 0u);
    EXPECT_EQ(a.sets[0].wake_intvl_us, 524288u);
    EXPECT_EQ(a.sets[0].wake_dura_us, 8192u);
    EXPECT_EQ(a.sets[0].target_wake_time, g_bcn_ref_us + 32768u);
    complete(0, 0);
    twt_ap_twt_session_t *s = session(0, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(state(s), (uint32_t)TWT_SM_ACTIVE);
    EXPECT_EQ(s->wake_intvl_us, 524288u);
    const auto added = sess_msgs(TWT_AP_SESS_ADDED);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].status(), 0u);
    EXPECT_EQ(added[0].dialog(), 1u);
    EXPECT_EQ(added[0].mac(), g_macs[0].second);
    EXPECT_EQ(added[0].b.size(), TWT_AP_MSG_SESS_DETAILS_AT + TWT_SETUP_DETAILS_BYTES(1));
}

TEST_F(TwtAp, LostAcceptLeavesNoSessionAndFreesTheId)
{
    ap_up();
    sta(0);
    rx_setup(0, req{});
    complete(0, 1);
    EXPECT_EQ(session(0, 1), nullptr);
    EXPECT_EQ(tpeer(0)->session_bitmap, 0u);
    req again;
    again.token = 8;
    rx_setup(0, again);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(setup_of(1).sets[0].flow_id, 1u);
}

TEST_F(TwtAp, SecondSetupWithTheSameTokenIsDropped)
{
    ap_up();
    sta(0);
    rx_setup(0, req{});
    rx_setup(0, req{});
    EXPECT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(log_count(log_seq, "AP TWT duplicate dialog token(%d) received"), 1u);
}

/* Who gets an answer, and which. */
TEST_F(TwtAp, RefusalTable)
{
    struct refusal {
        const char *name;
        uint32_t caps;
        bool trigger, request, beaconing, mode0;
        int ctx; /* -1: no frame */
    } cases[] = {
        {"accepted", 1, false, true, true, false, TWT_AP_CTX_ACCEPT},
        {"trigger without the peer's trigger flag", 1, true, true, true, false, TWT_AP_CTX_REJECT},
        {"the same while not beaconing: no answer", 1, true, true, false, false, -1},
        {"trigger with the flag", 1 | TWT_PEER_CAP_TRIG_TWT, true, true, true, false, TWT_AP_CTX_ACCEPT},
        {"U-APSD in force", 1 | TWT_PEER_CAP_UAPSD, false, true, true, false, TWT_AP_CTX_REJECT},
        {"TWT Request bit clear", 1, false, false, true, false, TWT_AP_CTX_REJECT},
        {"vdev TWT mode 0", 1, false, true, true, true, TWT_AP_CTX_REJECT},
        {"not an individual TWT requester", 0, false, true, true, false, -1},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ap_up(c.beaconing);
        if (c.mode0)
            post(TWT_AP_EVT_VDEV_CONFIG, &vdev, nullptr, 0);
        sta(0, c.caps);
        req r;
        r.trigger = c.trigger;
        r.request = c.request;
        rx_setup(0, r);
        if (c.ctx < 0) {
            EXPECT_TRUE(g_sent.empty());
            continue;
        }
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(g_sent[0].ctx, (uint32_t)c.ctx);
        const twt_setup_details a = setup_of(0);
        EXPECT_EQ(a.sets[0].setup_cmd,
                  c.ctx == TWT_AP_CTX_REJECT ? (uint32_t)TWT_CMD_REJECT : (uint32_t)TWT_CMD_ACCEPT);
        EXPECT_EQ(a.sets[0].flags & TWT_PS_F_REQUEST, 0u);
        complete(0, 0);
        EXPECT_EQ(session(0, 1) != nullptr, c.ctx == TWT_AP_CTX_ACCEPT);
    }
}

TEST_F(TwtAp, HostAddSendsAnUnsolicitedSetupAndSilenceFreesTheId)
{
    ap_up();
    sta(0);
    add_dialog(0, 3, 524288, 512, 8192);
    ASSERT_EQ(g_sent.size(), 1u);
    twt_setup_details a = setup_of(0);
    EXPECT_EQ(a.dialog_token, 0u);
    EXPECT_NE(a.twt_ie.flags & TWT_IE_F_UNSOLICITED, 0u);
    const d_param_set &p = a.sets[0];
    EXPECT_EQ(p.flags & TWT_PS_F_REQUEST, 0u);
    EXPECT_NE(p.flags & TWT_PS_F_IMPLICIT, 0u);
    EXPECT_EQ(p.flow_id, 1u);
    EXPECT_EQ(p.wake_intvl_us, 524288u);
    EXPECT_EQ(p.wake_dura_us, 8192u);
    /* Silenced: no session and the id is free. */
    complete(0, 1);
    EXPECT_EQ(session(0, 1), nullptr);
    add_dialog(0, 3, 524288, 512, 8192);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(setup_of(1).sets[0].flow_id, 1u);
    complete(1, 0);
    twt_ap_twt_session_t *s = session(0, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->dialog_id, 3u);
    const auto added = sess_msgs(TWT_AP_SESS_ADDED);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].dialog(), 3u);
    EXPECT_EQ(added[0].status(), 0u);
}

TEST_F(TwtAp, EighthAddIsDroppedAndUapsdIsRefused)
{
    ap_up();
    sta(0);
    for (uint32_t d = 1; d <= 7; d++) {
        add_dialog(0, 20 + d, 524288, 512, 8192);
        ASSERT_EQ(g_sent.size(), d);
        complete_last(0);
    }
    EXPECT_EQ(tpeer(0)->session_count, 7u);
    add_dialog(0, 40, 524288, 512, 8192);
    EXPECT_EQ(g_sent.size(), 7u);
    sta(1, 1 | TWT_PEER_CAP_UAPSD);
    add_dialog(1, 1, 524288, 512, 8192);
    EXPECT_EQ(g_sent.size(), 7u);
    EXPECT_EQ(log_count(log_seq, "%d: UAPSD+TWT Not allowed"), 1u);
}

TEST_F(TwtAp, RenegotiationIsTriedFourTimesThenTheOldParametersStay)
{
    ap_up();
    sta(0);
    add_dialog(0, 3, 524288, 512, 8192);
    complete(0, 0);
    twt_ap_twt_session_t *s = session(0, 1);
    ASSERT_NE(s, nullptr);
    add_dialog(0, 3, 524288, 512, 8192);
    EXPECT_EQ(g_sent.size(), 1u) << "equal parameters do nothing";
    add_dialog(0, 3, 524288, 512, 16384);
    EXPECT_EQ(state(s), (uint32_t)TWT_SM_RENEG);
    for (uint32_t n = 2; n <= 5; n++) {
        ASSERT_EQ(g_sent.size(), n);
        EXPECT_EQ(g_sent.back().ctx, (uint32_t)TWT_AP_CTX_RENEG);
        EXPECT_EQ(setup_of(n - 1).sets[0].wake_dura_us, 16384u);
        complete_last(1);
    }
    EXPECT_EQ(g_sent.size(), 5u) << "no fifth renegotiation frame";
    EXPECT_EQ(state(s), (uint32_t)TWT_SM_ACTIVE);
    EXPECT_EQ(s->wake_dura_us, 8192u);
    /* An acknowledged one applies. */
    add_dialog(0, 3, 524288, 512, 16384);
    complete_last(0);
    EXPECT_EQ(s->wake_dura_us, 16384u);
    EXPECT_EQ(state(s), (uint32_t)TWT_SM_ACTIVE);
}

TEST_F(TwtAp, DeletionSendsTeardownAndReports)
{
    ap_up();
    sta(0);
    add_dialog(0, 3, 524288, 512, 8192);
    complete(0, 0);
    del_dialog(0, 3);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[1].body[1], TWT_ACTION_TEARDOWN);
    EXPECT_EQ(g_sent[1].body[2] & 7u, 1u);
    EXPECT_NE(session(0, 1), nullptr) << "kept until acknowledged";
    complete(1, 0);
    EXPECT_EQ(session(0, 1), nullptr);
    auto del = sess_msgs(TWT_AP_SESS_DELETED);
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(del[0].dialog(), 3u);
    EXPECT_EQ(del[0].status(), 0u);
    /* Unknown dialog; delete-all on a vdev without sessions. */
    del_dialog(0, 9);
    del_dialog(0, 0, true);
    del = sess_msgs(TWT_AP_SESS_DELETED);
    ASSERT_EQ(del.size(), 3u);
    EXPECT_EQ(del[1].dialog(), 9u);
    EXPECT_EQ(del[1].status(), 1u);
    EXPECT_EQ(log_args(log_seq, "ap_twt_del_dialog[unknown dialog_id]: peer=%d, dialog_id=%d"),
              (std::vector<uint32_t>{10, 9}));
    EXPECT_EQ(del[2].dialog(), 255u);
    EXPECT_EQ(del[2].status(), 1u);
    EXPECT_EQ(del[2].mac(), kBcast);
    EXPECT_EQ(g_sent.size(), 2u);
}

TEST_F(TwtAp, UnansweredTeardownAllIsTriedFourTimesThenTheSessionsEnd)
{
    ap_up();
    sta(0);
    negotiate(0, 7);
    negotiate(0, 8);
    ASSERT_EQ(tpeer(0)->session_count, 2u);
    const size_t first = g_sent.size();
    del_dialog(0, 255);
    for (size_t n = 1; n <= 4; n++) {
        ASSERT_EQ(g_sent.size(), first + n);
        EXPECT_EQ(g_sent.back().body[2], 0x80u) << "Teardown All";
        complete_last(1);
    }
    EXPECT_EQ(g_sent.size(), first + 4);
    EXPECT_EQ(tpeer(0)->session_count, 0u);
    const auto del = sess_msgs(TWT_AP_SESS_DELETED);
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(del[0].dialog(), 255u);
    EXPECT_EQ(del[0].status(), 5u);
}

TEST_F(TwtAp, StationTeardownEndsItsSessionWithStatus7)
{
    ap_up();
    sta(0);
    negotiate(0);
    rx_frame(0, {TWT_ACTION_CATEGORY, TWT_ACTION_TEARDOWN, 0x01});
    EXPECT_EQ(session(0, 1), nullptr);
    const auto del = sess_msgs(TWT_AP_SESS_DELETED);
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(del[0].status(), 7u);
    /* A teardown for a flow without a session is logged and dropped. */
    rx_frame(0, {TWT_ACTION_CATEGORY, TWT_ACTION_TEARDOWN, 0x03});
    EXPECT_EQ(log_count(log_seq, "%d: session not found: session_id=%d"), 1u);
}

TEST_F(TwtAp, DeleteDuringAnSpWaitsForItsEnd)
{
    ap_up();
    sta(0);
    twt_ap_twt_session_t *s = negotiate(0);
    ASSERT_NE(s, nullptr);
    /* Run to the SP start: beacon reference + 32768 µs. */
    advance(s->next_sp_start - g_tsf_us);
    ASSERT_NE(s->state_flags & TWT_SESS_SF_IN_SP, 0u);
    del_dialog(0, 1);
    complete_last(0);
    EXPECT_EQ(state(s), (uint32_t)TWT_SM_DELETING);
    EXPECT_NE(session(0, 1), nullptr);
    advance(s->wake_dura_us);
    EXPECT_EQ(session(0, 1), nullptr);
    EXPECT_EQ(sess_msgs(TWT_AP_SESS_DELETED).size(), 1u);
}

TEST_F(TwtAp, SpEndStepFindsTheCurrentStart)
{
    ap_up();
    sta(0);
    twt_ap_twt_session_t *s = negotiate(0);
    ASSERT_NE(s, nullptr);
    run([&] {
        s->wake_intvl_us = 100000;
        s->next_sp_start = 0;
        s->state_flags |= TWT_SESS_SF_IN_SP;
        g_tsf_us = 250000;
        twt_ap_sp_end_step(s, 0);
    });
    EXPECT_EQ(s->next_sp_start, 200000u);
    EXPECT_EQ(s->state_flags & TWT_SESS_SF_IN_SP, 0u);
    /* Armed for 0: the SP start runs at once, and as that SP ended
     * already, its end follows and the next start is one interval on. */
    const uint32_t starts = twt_ap_sched_rec_get()->sp_start;
    advance(0);
    EXPECT_EQ(twt_ap_sched_rec_get()->sp_start, starts + 1);
    EXPECT_EQ(s->state_flags & TWT_SESS_SF_IN_SP, 0u);
    EXPECT_EQ(s->next_sp_start, 300000u);
}

TEST_F(TwtAp, NextSpAfterAndResumeDelay)
{
    EXPECT_EQ(twt_ap_next_sp_after(0, 100000, 250000), 300000u);
    EXPECT_EQ(twt_ap_next_sp_after(500000, 100000, 250000), 500000u);
    EXPECT_EQ(twt_ap_next_sp_after(0, 0, 250000), 0u);
    struct {
        int64_t ahead;
        uint64_t delay;
    } cases[] = {{3000, 0}, {5000, 0}, {-10000, 0}, {20000, 15000}};
    for (const auto &c : cases)
        EXPECT_EQ(twt_ap_resume_delay((uint64_t)(1000000 + c.ahead), 1000000), c.delay) << c.ahead;
}

/* A station's information frame with a next TWT: paused, and resumed by
 * the resume timer 5 ms before it (at once when nearer or past). */
TEST_F(TwtAp, PeerNextTwtArmsTheResumeTimer)
{
    struct {
        int64_t ahead;
        uint64_t fires_after;
    } cases[] = {{3000, 0}, {-10000, 0}, {20000, 15000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ahead);
        TearDown();
        SetUp();
        ap_up();
        sta(0);
        twt_ap_twt_session_t *s = negotiate(0);
        ASSERT_NE(s, nullptr);
        const uint64_t next = (uint64_t)((int64_t)g_tsf_us + c.ahead);
        std::vector<uint8_t> f = {TWT_ACTION_CATEGORY, TWT_ACTION_INFO, (uint8_t)(1 | (3u << 5))};
        for (int i = 0; i < 8; i++)
            f.push_back((uint8_t)(next >> (8 * i)));
        rx_frame(0, f);
        EXPECT_EQ(state(s), (uint32_t)TWT_SM_PAUSED);
        if (c.fires_after != 0) {
            /* Steps of 5 µs: whole ticks of the 19.2 MHz counter. */
            advance(c.fires_after - 5);
            EXPECT_EQ(state(s), (uint32_t)TWT_SM_PAUSED);
            advance(5);
        } else {
            advance(0);
        }
        EXPECT_EQ(state(s), (uint32_t)TWT_SM_ACTIVE);
        /* A next TWT already past moves on by one interval. */
        EXPECT_EQ(s->next_sp_start, c.ahead < 0 ? next + s->wake_intvl_us : next);
        ASSERT_EQ(sess_msgs(TWT_AP_SESS_RESUMED).size(), 1u);
    }
}

TEST_F(TwtAp, FortyEightBitNextTwtTakesTheTsfsUpperBits)
{
    ap_up();
    sta(0);
    twt_ap_twt_session_t *s = negotiate(0);
    ASSERT_NE(s, nullptr);
    g_tsf_us = 0x0003000000100000ull;
    const uint64_t low = 0x000000140000ull;
    std::vector<uint8_t> f = {TWT_ACTION_CATEGORY, TWT_ACTION_INFO, (uint8_t)(1 | (2u << 5))};
    for (int i = 0; i < 6; i++)
        f.push_back((uint8_t)(low >> (8 * i)));
    rx_frame(0, f);
    EXPECT_EQ(s->peer_next_twt, 0x0003000000140000ull);
}

TEST_F(TwtAp, PauseAndResumeFramesAreNotRetried)
{
    ap_up();
    sta(0);
    add_dialog(0, 3, 524288, 512, 8192);
    complete(0, 0);
    twt_ap_twt_session_t *s = session(0, 1);
    ASSERT_NE(s, nullptr);
    twt_ap_event e{};
    e.kind = TWT_AP_EVT_PAUSE_DIALOG;
    e.b = &peers[0];
    e.u.dialog.dialog_id = 3;
    post(e, sizeof(e.u.dialog));
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[1].ctx, (uint32_t)TWT_AP_CTX_PAUSE);
    complete(1, 1);
    EXPECT_EQ(state(s), (uint32_t)TWT_SM_ACTIVE);
    EXPECT_EQ(g_sent.size(), 2u);
    auto paused = sess_msgs(TWT_AP_SESS_PAUSED);
    ASSERT_EQ(paused.size(), 1u);
    EXPECT_EQ(paused[0].status(), 5u);
    /* Paused for real, then a resume that is not acknowledged. */
    post(e, sizeof(e.u.dialog));
    complete(2, 0);
    EXPECT_EQ(state(s), (uint32_t)TWT_SM_PAUSED);
    e.kind = TWT_AP_EVT_RESUME_DIALOG;
    e.u.dialog.next_twt_offset_us = 4096;
    e.u.dialog.size = 3;
    post(e, sizeof(e.u.dialog));
    ASSERT_EQ(g_sent.size(), 4u);
    EXPECT_EQ(g_sent[3].ctx, (uint32_t)TWT_AP_CTX_RESUME);
    complete(3, 1);
    EXPECT_EQ(state(s), (uint32_t)TWT_SM_PAUSED);
    EXPECT_EQ(g_sent.size(), 4u);
    const auto resumed = sess_msgs(TWT_AP_SESS_RESUMED);
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0].status(), 6u);
}

TEST_F(TwtAp, PauseDuringRenegotiationMovesToPausing)
{
    ap_up();
    sta(0);
    add_dialog(0, 3, 524288, 512, 8192);
    complete(0, 0);
    twt_ap_twt_session_t *s = session(0, 1);
    add_dialog(0, 3, 524288, 512, 16384);
    ASSERT_EQ(state(s), (uint32_t)TWT_SM_RENEG);
    twt_ap_event e{};
    e.kind = TWT_AP_EVT_PAUSE_DIALOG;
    e.b = &peers[0];
    e.u.dialog.dialog_id = 3;
    post(e, sizeof(e.u.dialog));
    EXPECT_EQ(state(s), (uint32_t)TWT_SM_PAUSING);
    EXPECT_EQ(g_sent.back().ctx, (uint32_t)TWT_AP_CTX_PAUSE);
}

TEST_F(TwtAp, DisableEndsInTheDeleteAllEventWithItsStatus)
{
    const struct {
        uint32_t reason, status;
    } cases[] = {{1, 9}, {2, 9}, {3, 12}, {4, 13}, {7, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        TearDown();
        SetUp();
        ap_up();
        sta(0);
        negotiate(0);
        disable(c.reason);
        ASSERT_EQ(g_sent.size(), 2u);
        EXPECT_EQ(g_sent[1].body[2], 0x80u);
        complete(1, 0);
        const auto del = sess_msgs(TWT_AP_SESS_DELETED);
        ASSERT_EQ(del.size(), 1u);
        EXPECT_EQ(del[0].dialog(), 255u);
        EXPECT_EQ(del[0].status(), c.status);
        EXPECT_EQ(del[0].mac(), kBcast);
        ASSERT_FALSE(g_msgs.empty());
        EXPECT_EQ(g_msgs.back().kind(), (uint32_t)TWT_AP_MSG_DISABLE);
    }
}

TEST_F(TwtAp, PdevKindsWithoutContextAreLogged)
{
    wal_pdev other{};
    other.mac_id = 1;
    for (uint32_t kind : {TWT_AP_EVT_SCHED_MODE, TWT_AP_EVT_CTRL_FLAGS, TWT_AP_EVT_SLOT_LOG}) {
        const uint32_t seq = wlan_log_mem_written();
        post(kind, &other, nullptr, 1);
        EXPECT_EQ(log_args(seq, "%d: AP TWT not initialized on this MAC"), std::vector<uint32_t>{kind});
    }
}

TEST_F(TwtAp, VdevModeZeroFreesSessionsWithoutFrames)
{
    ap_up();
    sta(0);
    negotiate(0);
    negotiate(0, 9);
    const size_t n = g_sent.size();
    post(TWT_AP_EVT_VDEV_CONFIG, &vdev, nullptr, 0);
    EXPECT_EQ(g_sent.size(), n);
    EXPECT_EQ(tpeer(0)->session_count, 0u);
}

/* Every answer to a station's request is written to the accept history,
 * a ring of ten: the element flags, the flow answered and the peer, at
 * the time of the answer; the host's own adds are not. */
TEST_F(TwtAp, AnswersToRequestsFillTheAcceptHistoryRing)
{
    ap_up();
    sta(0);
    sta(1, 1 | TWT_PEER_CAP_UAPSD);
    uint32_t start = 0;
    run([&] { (void)twt_ap_accept_hist(&start); });
    add_dialog(0, 30, 524288, 512, 8192);
    complete_last(0);
    struct answer {
        uint32_t peer;
        uint8_t token;
        bool info_disabled;
        uint32_t flow; /* in the history */
    };
    /* The stations ask with flow 0, which the AP never hands out (a
     * request naming a flow in use renegotiates it).  Peer 0 takes flows 2
     * to 7 (the host's add took 1), then is refused for want of one; peer
     * 1's U-APSD refuses it. */
    std::vector<answer> want;
    for (uint8_t t = 1; t <= 6; t++)
        want.push_back({0, t, false, (uint32_t)t + 1});
    want.push_back({0, 7, true, 0});
    for (uint8_t t = 8; t <= 12; t++)
        want.push_back({1, t, false, 0});
    const uint64_t t0 = cmnos_time_us();
    for (const answer &a : want) {
        req r;
        r.token = a.token;
        r.flow = 0;
        rx_frame(a.peer, [&] {
            std::vector<uint8_t> b = setup_body(r);
            if (a.info_disabled)
                b[5] |= 1u << 4; /* TWT Information Frame Disabled */
            return b;
        }());
        complete_last(0);
        advance(1000);
    }
    uint32_t next = 0;
    std::vector<twt_ap_accept_ent> ring;
    run([&] {
        const twt_ap_accept_ent *h = twt_ap_accept_hist(&next);
        ring.assign(h, h + TWT_AP_ACCEPT_HIST);
    });
    EXPECT_EQ(next, (start + (uint32_t)want.size()) % TWT_AP_ACCEPT_HIST);
    /* The newest ten, oldest first. */
    for (uint32_t i = 0; i < TWT_AP_ACCEPT_HIST; i++) {
        const answer &a = want[want.size() - TWT_AP_ACCEPT_HIST + i];
        const twt_ap_accept_ent &e = ring[(next + i) % TWT_AP_ACCEPT_HIST];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.peer_id, peers[a.peer].sw_peer_id);
        EXPECT_EQ(e.flow_id, a.flow);
        /* The answer clears the flag the request carried. */
        EXPECT_EQ(e.ie_flags & TWT_IE_F_INFO_DIS, 0u);
        EXPECT_GE(e.time_us, t0);
        if (i != 0)
            EXPECT_GT(e.time_us, ring[(next + i - 1) % TWT_AP_ACCEPT_HIST].time_us);
    }
    EXPECT_NE(tpeer(0)->flags & TWT_PEER_F_INFO_DIS, 0u) << "the request's flag is kept for the peer";
}

/* A vdev going down with its sessions kept suspends them without a frame
 * (paused for the host); beaconing again resumes each at the first start
 * at or after the TSF a whole number of intervals after its stored one. */
TEST_F(TwtAp, AVdevDownKeepingItsSessionsResumesThemWhenItBeaconsAgain)
{
    ap_up();
    sta(0);
    twt_ap_twt_session_t *s = negotiate(0);
    ASSERT_NE(s, nullptr);
    const uint64_t start = s->next_sp_start;
    const uint32_t intvl = s->wake_intvl_us;
    const size_t frames = g_sent.size();
    post(TWT_AP_EVT_VDEV_PAUSED, &pdev, &vdev, 1);
    EXPECT_EQ(state(s), (uint32_t)TWT_SM_PAUSED);
    ASSERT_EQ(sess_msgs(TWT_AP_SESS_PAUSED).size(), 1u);
    EXPECT_EQ(sess_msgs(TWT_AP_SESS_PAUSED)[0].status(), 0u);
    /* Down for three and a half intervals: no SP runs meanwhile. */
    const uint32_t sps = twt_ap_sched_rec_get()->sp_start;
    advance(start - g_tsf_us + 3 * (uint64_t)intvl + intvl / 2);
    EXPECT_EQ(twt_ap_sched_rec_get()->sp_start, sps);
    post(TWT_AP_EVT_VDEV_BEACONING, &pdev, &vdev, 0, 0);
    EXPECT_EQ(state(s), (uint32_t)TWT_SM_ACTIVE);
    EXPECT_EQ(s->next_sp_start, start + 4 * (uint64_t)intvl);
    const auto resumed = sess_msgs(TWT_AP_SESS_RESUMED);
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0].status(), 0u);
    advance(s->next_sp_start - g_tsf_us);
    EXPECT_EQ(twt_ap_sched_rec_get()->sp_start, sps + 1) << "its SPs run again";
    EXPECT_EQ(g_sent.size(), frames) << "no frame for any of it";
}

/* A vdev down without keeping, the peer's deletion and the vdev's deletion
 * free the sessions at once, without frames: the peer's deletion reports
 * each session, a vdev's frees report one delete-all (dialog 255 to the
 * broadcast address). */
TEST_F(TwtAp, VdevDownPeerDeleteAndVdevDeleteFreeSessionsWithoutFrames)
{
    enum how { DOWN, PEER_DEL, VDEV_DEL };
    for (how h : {DOWN, PEER_DEL, VDEV_DEL}) {
        SCOPED_TRACE(h);
        TearDown();
        SetUp();
        ap_up();
        sta(0);
        negotiate(0, 7);
        negotiate(0, 8);
        ASSERT_EQ(tpeer(0)->session_count, 2u);
        const size_t frames = g_sent.size();
        if (h == DOWN)
            post(TWT_AP_EVT_VDEV_PAUSED, &pdev, &vdev, 0);
        else if (h == PEER_DEL)
            post(TWT_AP_EVT_PEER_DEL, &vdev, &peers[0], 0, 0);
        else
            post(TWT_AP_EVT_VDEV_DELETE, &vdev, nullptr, 0, 0);
        EXPECT_EQ(g_sent.size(), frames);
        EXPECT_EQ(twt_ap_session_count(&pdev), 0u);
        const auto del = sess_msgs(TWT_AP_SESS_DELETED);
        ASSERT_EQ(del.size(), h == PEER_DEL ? 2u : 1u);
        for (size_t i = 0; i < del.size(); i++) {
            EXPECT_EQ(del[i].status(), 0u);
            EXPECT_EQ(del[i].dialog(), h == PEER_DEL ? i + 1 : 255u);
            EXPECT_EQ(del[i].mac(), h == PEER_DEL ? g_macs[0].second : kBcast);
        }
        EXPECT_EQ(tpeer(0) == nullptr, h != DOWN);
        uint32_t has_vdev = 0;
        run([&] { has_vdev = twt_ap_vdev_of(&vdev) != nullptr ? 1u : 0u; });
        EXPECT_EQ(has_vdev, h == VDEV_DEL ? 0u : 1u);
        /* The station's next request finds what is left. */
        rx_setup(0, req{});
        EXPECT_EQ(g_sent.size(), frames + (h == DOWN ? 1u : 0u)) << "a known peer is answered";
    }
}

/* The host's all-TWT pause and resume of a peer (kinds 22 and 23): one
 * Information frame with All TWT each, the resume's next TWT the beacon
 * reference plus the offset in 64 bits; acknowledged, every session of the
 * peer is paused, then resumed at that time; a send that fails is logged. */
TEST_F(TwtAp, AllTwtPauseAndResumeOfAPeer)
{
    ap_up();
    sta(0);
    twt_ap_twt_session_t *a = negotiate(0, 7);
    twt_ap_twt_session_t *b = negotiate(0, 8);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const size_t first = g_sent.size();
    twt_ap_event e{};
    e.kind = TWT_AP_EVT_PAUSE_ALL;
    e.a = &vdev;
    e.b = &peers[0];
    post(e, 0);
    ASSERT_EQ(g_sent.size(), first + 1);
    EXPECT_EQ(g_sent.back().body, (std::vector<uint8_t>{TWT_ACTION_CATEGORY, TWT_ACTION_INFO, 0x80}));
    complete_last(0);
    EXPECT_EQ(state(a), (uint32_t)TWT_SM_PAUSED);
    EXPECT_EQ(state(b), (uint32_t)TWT_SM_PAUSED);
    EXPECT_NE(tpeer(0)->flags & TWT_PEER_F_ALL_SUSPENDED, 0u);
    e.kind = TWT_AP_EVT_RESUME_ALL;
    e.u.dialog.next_twt_offset_us = 4096;
    const uint64_t next = g_bcn_ref_us + 4096;
    post(e, sizeof(e.u.dialog));
    ASSERT_EQ(g_sent.size(), first + 2);
    twt_info info{};
    const std::vector<uint8_t> &body = g_sent.back().body;
    ASSERT_EQ(twt_parse_info_field(&info, body.data() + 2, (uint32_t)body.size() - 2), 0u);
    EXPECT_EQ(info.all, 1u);
    EXPECT_EQ(info.size, 3u);
    EXPECT_EQ(info.next_twt, next);
    complete_last(0);
    EXPECT_EQ(state(a), (uint32_t)TWT_SM_ACTIVE);
    EXPECT_EQ(state(b), (uint32_t)TWT_SM_ACTIVE);
    EXPECT_EQ(a->next_sp_start, next);
    EXPECT_EQ(b->next_sp_start, next);
    EXPECT_EQ(tpeer(0)->flags & TWT_PEER_F_ALL_SUSPENDED, 0u);
    EXPECT_EQ(sess_msgs(TWT_AP_SESS_PAUSED).size(), 2u);
    EXPECT_EQ(sess_msgs(TWT_AP_SESS_RESUMED).size(), 2u);
    /* A send that fails, and a peer the module does not know. */
    g_send_status = 4;
    e.kind = TWT_AP_EVT_PAUSE_ALL;
    post(e, 0);
    e.kind = TWT_AP_EVT_RESUME_ALL;
    post(e, sizeof(e.u.dialog));
    g_send_status = 0;
    EXPECT_EQ(log_args(log_seq, "sending pause frame failed: status=%d"), std::vector<uint32_t>{4});
    EXPECT_EQ(log_args(log_seq, "sending resume frame failed: status=%d"), std::vector<uint32_t>{4});
    e.b = &peers[5];
    post(e, sizeof(e.u.dialog));
    EXPECT_EQ(g_sent.size(), first + 2);
    EXPECT_EQ(state(a), (uint32_t)TWT_SM_ACTIVE);
}

/* The statistics request's listing: nine words a session, individual
 * sessions first, then broadcast ones, from the start-th on; asking for
 * more than there are logs the mismatch.  The count takes both kinds. */
TEST_F(TwtAp, SessionListingAndCount)
{
    ap_up();
    vdev_mode(2);
    sta(0);
    add_dialog(0, 3, 524288, 512, 8192);
    complete_last(0);
    twt_ap_twt_session_t *a = session(0, 1);
    ASSERT_NE(a, nullptr);
    req r;
    r.trigger = true;
    sta(1, 1 | TWT_PEER_CAP_TRIG_TWT);
    rx_setup(1, r);
    complete_last(0);
    ASSERT_NE(session(1, 1), nullptr);
    btwt_add(4, 102400, 100, 8192);
    EXPECT_EQ(twt_ap_session_count(&pdev), 3u);
    const uint32_t mac0 = 0x10F50A02u, mac1 = 0x4020u, mac1b = 0x4120u;
    const std::vector<std::vector<uint32_t>> want = {
        {TWT_AP_LIST_W0, 1, mac0, mac1, 1 | TWT_AP_LIST_F_ANNOUNCED, 3, 8192, 524288, a->twt_offset_us},
        {TWT_AP_LIST_W0,
         1,
         mac0,
         mac1b,
         1 | TWT_AP_LIST_F_TRIGGER | TWT_AP_LIST_F_ANNOUNCED,
         1,
         8192,
         524288,
         session(1, 1)->twt_offset_us},
        {TWT_AP_LIST_W0,
         1,
         0,
         0,
         4 | TWT_AP_LIST_F_BROADCAST | TWT_AP_LIST_F_ANNOUNCED,
         4,
         8192,
         102400,
         bsession(4)->cur.twt_offset_us},
    };
    const struct {
        uint32_t start, n, filled, first;
    } cases[] = {{1, 3, 3, 0}, {2, 2, 2, 1}, {3, 1, 1, 2}, {1, 5, 3, 0}, {4, 1, 0, 0}, {0, 1, 1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        SCOPED_TRACE(c.n);
        const uint32_t seq = wlan_log_mem_written();
        std::vector<uint32_t> out(TWT_AP_LIST_WORDS * c.n, 0xDEADBEEFu);
        EXPECT_EQ(twt_ap_session_list(&pdev, c.start, c.n, out.data()), c.filled);
        twt_ap_session_list_done(&pdev);
        for (uint32_t i = 0; i < c.filled; i++)
            EXPECT_EQ(
                std::vector<uint32_t>(out.begin() + i * TWT_AP_LIST_WORDS, out.begin() + (i + 1) * TWT_AP_LIST_WORDS),
                want[c.first + i])
                << i;
        for (size_t i = c.filled * TWT_AP_LIST_WORDS; i < out.size(); i++)
            EXPECT_EQ(out[i], 0xDEADBEEFu) << "nothing past the records filled";
        const std::vector<uint32_t> mismatch =
            c.filled < c.n ? std::vector<uint32_t>{0, c.n, c.filled} : std::vector<uint32_t>{};
        EXPECT_EQ(log_args(seq, "%d: Mismatch between reported number ofsessions %d and actual number of sessions %d"),
                  mismatch);
    }
    /* A MAC without a context lists nothing and holds no mutex. */
    wal_pdev other{};
    other.mac_id = 1;
    std::vector<uint32_t> out(TWT_AP_LIST_WORDS, 0);
    EXPECT_EQ(twt_ap_session_list(&other, 1, 1, out.data()), 0u);
    twt_ap_session_list_done(&other);
    EXPECT_EQ(twt_ap_session_count(&other), 0u);
}

/* The capability test hook rewrites the peer's capability flags from six
 * bits and leaves the others; without a TWT peer it logs. */
TEST_F(TwtAp, PeerCapabilityUpdate)
{
    ap_up();
    sta(0);
    negotiate(0);
    const uint16_t other = (uint16_t)(tpeer(0)->flags & ~(0xF0u | TWT_PEER_F_INFO_DIS | TWT_PEER_F_RTWT));
    ASSERT_NE(other, 0u) << "the peer has a session";
    const struct {
        uint32_t value;
        uint16_t flags;
    } cases[] = {{0, 0},
                 {1, TWT_PEER_F_REQUESTER},
                 {0xF, 0xF0},
                 {0x10, TWT_PEER_F_INFO_DIS},
                 {0x20, TWT_PEER_F_RTWT},
                 {0xFFFFFFFFu, 0xF0 | TWT_PEER_F_INFO_DIS | TWT_PEER_F_RTWT}};
    for (const auto &c : cases) {
        run([&] { twt_ap_peer_caps_update(&peers[0], c.value); });
        EXPECT_EQ(tpeer(0)->flags, other | c.flags) << c.value;
    }
    run([&] { twt_ap_peer_caps_update(&peers[4], 1); });
    EXPECT_EQ(log_args(log_seq, "%d: TWT not enabled on this peer"), std::vector<uint32_t>{14});
}

/* The host's dialog records out of range or naming nothing: no frame, no
 * session, no state change; a resume of a session that is not paused is
 * dropped; a resume's next-TWT size beyond the field's two bits sends a
 * frame whose size and length agree. */
TEST_F(TwtAp, HostDialogRecordsOutOfRange)
{
    ap_up();
    sta(0);
    add_dialog(0, 3, 524288, 512, 8192);
    complete_last(0);
    twt_ap_twt_session_t *s = session(0, 1);
    ASSERT_NE(s, nullptr);
    const size_t frames = g_sent.size();
    const auto dialog = [&](uint32_t kind, uint32_t peer, uint32_t id, uint32_t size = 3) {
        twt_ap_event e{};
        e.kind = kind;
        e.a = &vdev;
        e.b = &peers[peer];
        e.u.dialog.dialog_id = (uint8_t)id;
        e.u.dialog.next_twt_offset_us = 4096;
        e.u.dialog.size = size;
        post(e, sizeof(e.u.dialog));
    };
    add_dialog(0, 255, 524288, 512, 8192);
    dialog(TWT_AP_EVT_PAUSE_DIALOG, 0, 9);
    dialog(TWT_AP_EVT_PAUSE_DIALOG, 0, 255);
    dialog(TWT_AP_EVT_RESUME_DIALOG, 0, 9);
    dialog(TWT_AP_EVT_RESUME_DIALOG, 0, 3); /* active, not paused */
    dialog(TWT_AP_EVT_PAUSE_DIALOG, 6, 3);  /* a peer without TWT */
    add_dialog(6, 4, 524288, 512, 8192);
    EXPECT_EQ(g_sent.size(), frames);
    EXPECT_EQ(state(s), (uint32_t)TWT_SM_ACTIVE);
    EXPECT_EQ(tpeer(0)->session_count, 1u);
    EXPECT_EQ(tpeer(0)->session_bitmap, 1u << 1);
    EXPECT_GE(log_count(log_seq, "%d: TWT not enabled on this peer"), 2u);
    /* Paused, then resumed with a size of 7. */
    dialog(TWT_AP_EVT_PAUSE_DIALOG, 0, 3);
    ASSERT_EQ(g_sent.size(), frames + 1);
    complete_last(0);
    ASSERT_EQ(state(s), (uint32_t)TWT_SM_PAUSED);
    dialog(TWT_AP_EVT_RESUME_DIALOG, 0, 3, 7);
    ASSERT_EQ(g_sent.size(), frames + 2);
    const std::vector<uint8_t> &b = g_sent.back().body;
    twt_info info{};
    ASSERT_EQ(twt_parse_info_field(&info, b.data() + 2, (uint32_t)b.size() - 2), 0u);
    const uint32_t octets[4] = {0, 4, 6, 8};
    EXPECT_EQ(b.size(), 3u + octets[info.size]);
    complete_last(0);
    EXPECT_EQ(state(s), (uint32_t)TWT_SM_ACTIVE);
}

/* The WAL's transmit pause of a vdev between its start and its first
 * beacon arrives as a vdev down (kind 7) after the vdev up: the vdev that
 * then beacons is up and beaconing again, so a refused request is answered
 * and the agreement's service periods run. */
TEST_F(TwtAp, AVdevPausedBeforeItsFirstBeaconIsUpOnceItBeacons)
{
    enable();
    post(TWT_AP_EVT_VDEV_CREATE, &pdev, &vdev, 0, 0);
    post(TWT_AP_EVT_VDEV_UP, &pdev, &vdev, 0);
    post(TWT_AP_EVT_VDEV_PAUSED, &pdev, &vdev, 0);
    req r;
    r.trigger = true;
    sta(0);
    rx_setup(0, r);
    EXPECT_TRUE(g_sent.empty()) << "down: a refusal is not answered";
    post(TWT_AP_EVT_VDEV_BEACONING, &pdev, &vdev, 0, 0);
    /* The beacon interval the start lacked, once the vdev is up. */
    post(TWT_AP_EVT_VDEV_UP, &pdev, &vdev, 100);
    r.token = 8;
    rx_setup(0, r);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].ctx, (uint32_t)TWT_AP_CTX_REJECT);
    twt_ap_twt_session_t *s = negotiate(0, 9);
    ASSERT_NE(s, nullptr);
    advance(s->next_sp_start - g_tsf_us);
    EXPECT_NE(s->state_flags & TWT_SESS_SF_IN_SP, 0u) << "the SP starts";
    /* The MAC counts the vdev once among its active and beaconing ones. */
    uint32_t active = 0, beaconing = 0, intvl = 0, mac_intvl = 0;
    run([&] {
        const twt_ap_pdev *tp = twt_ap_pdev_of(&pdev);
        active = tp->active_ap_vdevs;
        beaconing = tp->beaconing_ap_vdevs;
        intvl = twt_ap_vdev_of(&vdev)->bcn_intvl_tu;
        mac_intvl = tp->bcn_intvl_tu;
    });
    EXPECT_EQ(active, 1u);
    EXPECT_EQ(beaconing, 1u);
    EXPECT_EQ(intvl, 100u);
    EXPECT_EQ(mac_intvl, 100u);
}

/* Records shorter than their kind's fields, unknown kinds and frames for
 * peers the module does not know change nothing. */
TEST_F(TwtAp, ShortAndUnknownRecordsAreIgnored)
{
    ap_up();
    twt_ap_event e{};
    e.kind = TWT_AP_EVT_PEER_ADD;
    e.a = &vdev;
    e.b = &peers[0];
    e.u.caps = 1;
    post(e, 2);
    EXPECT_EQ(tpeer(0), nullptr);
    for (uint32_t kind : {13u, 27u, 0xFFFFFFFFu})
        post(kind, &vdev, &peers[0], 1);
    EXPECT_EQ(tpeer(0), nullptr);
    rx_setup(1, req{});
    EXPECT_TRUE(g_sent.empty());
    /* A setup record that claims more sets than it carries. */
    sta(0);
    twt_ap_event f{};
    f.kind = TWT_AP_EVT_FRAME_RX;
    f.a = &vdev;
    f.b = &peers[0];
    f.u.frame.type = TWT_AP_FRAME_SETUP;
    f.u.frame.setup.twt_ie.num_sets = 3;
    post(f, 8 + TWT_SETUP_DETAILS_BYTES(1));
    f.u.frame.type = 9;
    post(f, 8);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(log_count(log_seq, "TWT AP Unexpected frame type %d"), 1u);
}

}  // namespace

namespace {

using namespace twt_rig;

class TwtApInput : public Rig {};

/* A next TWT far in the future and a service period without length must
 * neither spin the timers nor resume early. */
TEST_F(TwtApInput, FarNextTwtAndZeroLengthSpsKeepTimeMoving)
{
    ap_up();
    sta(0);
    rx_setup(0, req{});
    complete(0, 0);
    twt_ap_twt_session_t *s = session(0, 1);
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> f = {TWT_ACTION_CATEGORY, TWT_ACTION_INFO, (uint8_t)(1 | (3u << 5))};
    const uint64_t far = 0x4000000000000000ull;
    for (int i = 0; i < 8; i++)
        f.push_back((uint8_t)(far >> (8 * i)));
    rx_frame(0, f);
    uint32_t st = 0;
    advance(1000000);
    run([&] { st = twt_ap_session_state(s); });
    EXPECT_EQ(st, (uint32_t)TWT_SM_PAUSED);
    /* A zero-length SP starting exactly now ends and moves on. */
    twt_ap_twt_session_t *t = nullptr;
    req r;
    r.token = 9;
    rx_setup(0, r);
    complete_last(0);
    t = session(0, 2);
    ASSERT_NE(t, nullptr);
    run([&] {
        t->wake_dura_us = 0;
        t->next_sp_start = g_tsf_us;
        t->state_flags |= TWT_SESS_SF_IN_SP;
        twt_ap_sp_end_step(t, 0);
    });
    EXPECT_EQ(t->next_sp_start, g_tsf_us + t->wake_intvl_us);
}

/* Host parameters the element cannot carry are answered with status 3
 * and send nothing. */
TEST_F(TwtApInput, HostAddWithParametersTheElementCannotCarry)
{
    ap_up();
    sta(0);
    const struct {
        uint32_t intvl, mantissa, dura;
    } bad[] = {{524288, 512, 0},
               {524288, 512, 100},
               {524288, 512, 65536},
               {1000000, 3000, 8192},
               {0, 512, 8192},
               {524288, 0, 8192},
               {4096, 512, 8192}};
    for (const auto &b : bad)
        add_dialog(0, 3, b.intvl, b.mantissa, b.dura);
    EXPECT_TRUE(g_sent.empty());
    const auto added = sess_msgs(TWT_AP_SESS_ADDED);
    ASSERT_EQ(added.size(), std::size(bad));
    for (const auto &m : added)
        EXPECT_EQ(m.status(), 3u);
}

}  // namespace

namespace {

using namespace twt_rig;

/* Two MACs: the rig's and a second one, each with its TWT context. */
class TwtApMigrate : public Rig {
protected:
    wal_pdev pdev2{};

    void SetUp() override
    {
        Rig::SetUp();
        /* The rig's stand-ins survive the module's new start. */
        const twt_ap_ops ops = *twt_ap_ops_get();
        run([] { twt_ap_reset(); });
        twt_ap_forget();
        *twt_ap_ops_get() = ops;
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, arena, kArenaBytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        twt_ap_soc_attach(2, 4, 16);
        pdev2.mac_id = 1;
        run([&] {
            twt_ap_pdev_attach(&pdev);
            twt_ap_pdev_attach(&pdev2);
        });
        twt_ap_enable_req r{};
        r.kind = TWT_AP_EVT_ENABLE;
        r.pdev = &pdev2;
        twt_ap_event e{};
        memcpy(&e, &r, sizeof(r));
        post(e, (uint32_t)(sizeof(r) - TWT_AP_EVT_HDR_BYTES));
        log_seq = wlan_log_mem_written();
    }
    void migrate()
    {
        run([&] { twt_ap_vdev_migrate(&vdev, &pdev2, &pdev); });
        vdev.pdev = &pdev2;
    }
    uint32_t state(twt_ap_twt_session_t *s)
    {
        uint32_t st = 0xFF;
        run([&] { st = twt_ap_session_state(s); });
        return st;
    }
};

/* A vdev with two agreements moves to the other MAC: its sessions, counts,
 * reference, scheduling block and slot plan follow it, no frame goes out,
 * and after kind 26 its service periods run on the new MAC; the same move
 * again is a duplicate, and a MAC without a context moves nothing. */
TEST_F(TwtApMigrate, AVdevAndItsSessionsMoveToTheOtherMac)
{
    twt_ap_enable_cmd cmd{};
    cmd.sched[0] = 20;
    enable(cmd);
    post(TWT_AP_EVT_VDEV_CREATE, &pdev, &vdev, 0, 0);
    post(TWT_AP_EVT_VDEV_UP, &pdev, &vdev, 100);
    post(TWT_AP_EVT_VDEV_BEACONING, &pdev, &vdev, 0, 0);
    sta(0);
    twt_ap_twt_session_t *a = negotiate(0, 7);
    twt_ap_twt_session_t *b = negotiate(0, 8);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const size_t frames = g_sent.size();
    migrate();
    EXPECT_EQ(log_args(log_seq, "twt_ap_vdev_migrate: vdev %d migrating from MAC %d to MAC %d"),
              (std::vector<uint32_t>{1, 0, 1}));
    struct macs {
        uint32_t sessions[2], active[2], beaconing[2], vdevs[2], slot_dur, bcn, slots;
        wal_vdev *ref[2];
        bool vdev_on_new;
    } m{};
    run([&] {
        const twt_ap_pdev *t[2] = {twt_ap_pdev_of(&pdev), twt_ap_pdev_of(&pdev2)};
        for (int i = 0; i < 2; i++) {
            m.sessions[i] = twt_ap_session_count(i == 0 ? &pdev : &pdev2);
            m.active[i] = t[i]->active_ap_vdevs;
            m.beaconing[i] = t[i]->beaconing_ap_vdevs;
            m.vdevs[i] = t[i]->vdev_count;
            m.ref[i] = t[i]->ref_vdev;
        }
        m.slot_dur = t[1]->sched.slot_dur_tu;
        m.bcn = t[1]->bcn_intvl_tu;
        m.slots = t[1]->slot_count;
        m.vdev_on_new = twt_ap_vdev_of(&vdev)->tpdev == t[1];
    });
    EXPECT_EQ(m.sessions[0], 0u);
    EXPECT_EQ(m.sessions[1], 2u);
    EXPECT_EQ(m.active[0], 0u);
    EXPECT_EQ(m.active[1], 1u);
    EXPECT_EQ(m.beaconing[0], 0u);
    EXPECT_EQ(m.beaconing[1], 1u);
    EXPECT_EQ(m.vdevs[0], 0u);
    EXPECT_EQ(m.vdevs[1], 1u);
    EXPECT_EQ(m.ref[0], nullptr);
    EXPECT_EQ(m.ref[1], &vdev);
    EXPECT_EQ(m.slot_dur, 20u) << "the old MAC's scheduling block";
    EXPECT_EQ(m.bcn, 100u);
    EXPECT_EQ(m.slots, 5u) << "the new MAC's plan: 100 TU in slots of 20";
    EXPECT_TRUE(m.vdev_on_new);
    EXPECT_EQ(g_sent.size(), frames);
    /* Kind 26 re-arms: the next SPs start on the new MAC. */
    post(TWT_AP_EVT_REARM, &vdev, nullptr, 0, 0);
    for (twt_ap_twt_session_t *s : {a, b}) {
        ASSERT_GE(s->next_sp_start, g_tsf_us);
        advance(s->next_sp_start - g_tsf_us);
        EXPECT_NE(s->state_flags & TWT_SESS_SF_IN_SP, 0u) << "an SP on the new MAC";
        EXPECT_EQ(state(s), (uint32_t)TWT_SM_ACTIVE);
        advance(s->wake_dura_us);
        EXPECT_EQ(s->state_flags & TWT_SESS_SF_IN_SP, 0u);
    }
    /* The host's delete on the new MAC ends an agreement as before. */
    del_dialog(0, a->dialog_id);
    ASSERT_EQ(g_sent.size(), frames + 1);
    complete_last(0);
    EXPECT_EQ(twt_ap_session_count(&pdev2), 1u);
    /* The same move again, and a move from a MAC without a context. */
    run([&] { twt_ap_vdev_pre_migrate(&vdev, &pdev2, &pdev); });
    EXPECT_EQ(log_count(log_seq, "%d: DUPLICATE REQ twt_ap_vdev_pre_migrate for vdev:%x migrating from MAC%d to MAC%d"),
              1u);
    wal_pdev none{};
    none.mac_id = 3;
    run([&] { twt_ap_vdev_pre_migrate(&vdev, &pdev, &none); });
    EXPECT_EQ(twt_ap_session_count(&pdev2), 1u);
    EXPECT_EQ(twt_ap_session_count(&pdev), 0u);
}

}  // namespace
