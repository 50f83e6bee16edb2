/*
 * The 802.11az initiating station: request intake and the PASN gate, the
 * FTM request on the air and the responder's FTM, the NTB measurement
 * loop on the virtual clock, the TB grant and the end of an instance.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/log/wlan_log_mem.h"
#include "tests/support/openssl_hmac.h"
#include "tests/support/rtt_frames.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_rtt_ftm_env.h"
#include "wal/wal_peer.h"
#include "wal/wal_rtt_11az.h"
#include "wal/wal_rtt_ctxt.h"
#include "whal/whal_dev.h"
#include "whal/whal_rtt.h"
#include "wlan/offload/wlan_keymgmt.h"
#include "wlan/offload/wlan_keymgmt_testing.h"
#include "wlan/rtt/wlan_rtt_11az_api.h"
#include "wlan/rtt/wlan_rtt_11az_ista.h"
#include "wlan/rtt/wlan_rtt_11az_tb.h"
#include "wlan/rtt/wlan_rtt_chan.h"
#include "wlan/rtt/wlan_rtt_init.h"
#include "wlan/rtt/wlan_rtt_pasn.h"
#include "wlan/rtt/wlan_rtt_report.h"

namespace {

using namespace wlan_test;
using rtt_frames::bytes;

/* What the host asks of an 802.11az peer. */
struct az_ask {
    uint32_t sub = RTT_11AZ_SUB_NTB;
    uint32_t sec = 0;
    uint32_t num_meas = 3;
    uint32_t min_100us = 100; /* 10 ms between measurements */
    uint32_t max_10ms = 100;  /* a second of session */
    uint32_t tb_period = 10;
    uint32_t tb_duration = 20;
    uint32_t report_type = 0;
};

/* The peer TLV's 64 bytes as the request carries them. */
bytes peer_tlv(const az_ask &a, const uint8_t *mac)
{
    bytes t(RTT_AZ_PEER_TLV_BYTES, 0);
    auto put = [&](uint32_t off, uint32_t v) {
        for (uint32_t i = 0; i < 4; i++)
            t[off + i] = (uint8_t)(v >> (8 * i));
    };
    memcpy(t.data() + 12, mac, 4);
    memcpy(t.data() + 16, mac + 4, 2);
    put(32, (a.sub & 3u) | (a.sec & 3u) << 2);
    put(RTT_AZ_PEER_W_MIN, a.min_100us);
    put(RTT_AZ_PEER_W_MAX, a.max_10ms);
    put(RTT_AZ_PEER_W_TB_PERIOD, a.tb_period);
    put(RTT_AZ_PEER_W_TB_DURATION, a.tb_duration);
    return t;
}

/* The responder's FTM answer: dialog token, then its elements. */
bytes answer(uint8_t token, const bytes &elements)
{
    return rtt_frames::build({kOwn, kAp, token, 0, 0, 0, 0, 0, elements, false});
}

bytes ntb_answer(uint8_t status = 1, uint8_t fmt = 0, uint32_t min = 100, uint32_t max = 100)
{
    return answer(1, rtt_frames::ranging_params(rtt_frames::ntb_sub(min, max), rtt_frames::rp_params(status, fmt)));
}

/* A heap block of exactly the frame's bytes: a read past it is caught. */
struct exact {
    uint8_t *p;
    uint32_t n;
    explicit exact(const bytes &b) : p(static_cast<uint8_t *>(malloc(b.size() ? b.size() : 1))), n((uint32_t)b.size())
    {
        if (!b.empty())
            memcpy(p, b.data(), b.size());
    }
    ~exact() { free(p); }
};

class AzIsta : public FtmEnv {
protected:
    /* The BSS peer's WAL extension record, where its ranging context lives. */
    alignas(8) uint8_t ext_[512] = {};
    void SetUp() override
    {
        FtmEnv::SetUp();
        if (HasFatalFailure())
            return;
        wal_bss_->ext = ext_;
    }
    void TearDown() override
    {
        wal_bss_->ext = nullptr;
        bss_.peer_type = WLAN_PEER_TYPE_BSS;
        bss_.peer_flags = 0;
        FtmEnv::TearDown();
    }
    /* The host's request for an 802.11az session with kAp on 5180 MHz. */
    void ask_az(const az_ask &a, uint32_t req_id = 1)
    {
        host::rtt::peer p = rtt_msgs::peer(0, 2, 2, a.num_meas, a.report_type);
        memcpy(p.mac.data(), kAp, 6);
        p.meas_params2 = (a.sub & 3u) | (a.sec & 3u) << 2;
        p.az[0] = a.min_100us;
        p.az[1] = a.max_10ms;
        p.az[2] = a.tb_period;
        p.az[3] = a.tb_duration;
        const std::vector<uint8_t> m = rtt_msgs::meas_req(req_id, {p}, 5180);
        wlan_wmi_oem_req(0, m.data(), (uint32_t)m.size());
        rt0_.run();
    }
    /* A context in slot 0 as the request's admission leaves it, then the
     * 11az intake: its result. */
    uint32_t intake(const az_ask &a, wlan_vdev *v = nullptr)
    {
        init_ctxt *ic = &rtt_->init[0];
        ic->index = 0;
        ic->in_use = 1;
        rtt_->running_client = 0;
        ic->rtt = rtt_;
        ic->frame_type = RTT_FRAME_FTM;
        ic->tmr_subtype = (uint8_t)a.sub;
        memcpy(ic->dest_mac, kAp, 6);
        memcpy(ic->self_mac, kOwn, 6);
        rtt_->init_ctxt_usage_flags |= 1u;
        const bytes t = peer_tlv(a, kAp);
        return wlan_rtt_update_11az_init_contex(rtt_, ic, t.data(), (uint32_t)t.size(), v != nullptr ? v : &vdev_);
    }
    uint32_t ftm(const bytes &f, uint32_t iv = 0)
    {
        exact e(f);
        return wlan_rtt_11az_recv_ftm(curr(), &bss_, e.p, e.n, iv != 0, iv);
    }
    /* Serves the air's transmit completions owed, the FTM request's among
     * them, as the WAL's status interrupt would. */
    void complete_tx()
    {
        wal_tx_air_status_dsr(&wal_);
        rt0_.run();
    }
    void clear_events()
    {
        wmi_capture::complete_all();
        wmi_capture::g_sent.clear();
    }
    /* Error statuses of the ranging events caught. */
    std::vector<uint32_t> errors()
    {
        std::vector<uint32_t> out;
        for (const auto &e : events())
            if (e.first == RTT_SUB_ERROR_REPORT)
                out.push_back(e.second);
        return out;
    }
    /* The 802.11az FTM requests on the air since the last look. */
    std::vector<hw_air::tx_frame> ftmrs()
    {
        std::vector<hw_air::tx_frame> out;
        for (const hw_air::tx_frame &f : on_air()) {
            const bytes b = body_of(f);
            if (b.size() >= 3 && ((b[0] == 4 && b[1] == 32) || (b[0] == 34 && b[1] == 1)))
                out.push_back(f);
        }
        return out;
    }
    void negotiated_ntb(const az_ask &a)
    {
        ask_az(a);
        ASSERT_NE(curr(), nullptr);
        ASSERT_EQ(curr()->curr_state, RTT_AZ_ST_FTMR_SENT);
        ASSERT_EQ(ftm(ntb_answer(1, 0, a.min_100us, a.max_10ms)), 0u);
        ASSERT_EQ(curr()->curr_state, RTT_AZ_ST_NEGOTIATED);
    }
    void seq_status(uint32_t status)
    {
        rtt_11az_seq_ind rec{};
        rec.status = (uint8_t)status;
        memcpy(rec.peer_mac, kAp, 6);
        wlan_rtt_11az_process_sequence_status(RTT_11AZ_IND_ISTA, rtt_, &rec);
    }
    /* The responder's LMR of a sounding: its token, then its time of
     * departure and time of arrival (48 bits each, ps). */
    uint32_t lmr(uint8_t token, uint64_t tod_ps = 0, uint64_t toa_ps = 0)
    {
        bytes rest(RTT_LMR_FIXED_BYTES + 4, 0);
        rest[0] = token;
        for (uint32_t i = 0; i < 6; i++) {
            rest[1 + i] = (uint8_t)(tod_ps >> (8 * i));
            rest[7 + i] = (uint8_t)(toa_ps >> (8 * i));
        }
        const bytes f = rtt_frames::action(kOwn, kAp, 4, 47, rest);
        exact e(f);
        return wlan_rtt_11az_recv_lmr(rtt_, &bss_, e.p, e.n, 0);
    }
};

TEST_F(AzIsta, IntakeGivesTheFirstStateOrTheError)
{
    enum peer_kind { ASSOC, RANGING, OTHER, NONE };
    struct row {
        const char *what;
        peer_kind peer;
        uint32_t sec;
        uint32_t node_flags;
        uint32_t ret;
        uint32_t state;
    } rows[] = {
        {"unsecured, associated peer", ASSOC, 0, 0, 0, RTT_AZ_ST_READY},
        {"unsecured, ranging peer", RANGING, 0, 0, 0, RTT_AZ_ST_READY},
        {"secured, ranging peer with protected frames", RANGING, 1, RTT_AZ_NODE_PROTECTED, 0, RTT_AZ_ST_READY_SEC},
        {"secured, ranging peer without them waits for PASN", RANGING, 1, 0, 0, RTT_AZ_ST_PASN},
        {"secured, associated peer without protected frames", ASSOC, 2, 0, RTT_AZ_ERR_NOT_SECURABLE, 0},
        {"secured, associated peer waiting for its key", ASSOC, 1, RTT_AZ_NODE_PROTECTED, 0, RTT_AZ_ST_PASN},
        {"a peer of another type", OTHER, 0, 0, RTT_AZ_ERR_FRAME, 0},
        {"no peer yet", NONE, 1, 0, 0, RTT_AZ_ST_WAIT_PEER},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        bss_.peer_type = r.peer == RANGING ? WLAN_PEER_TYPE_PASN : r.peer == OTHER ? 2 : WLAN_PEER_TYPE_BSS;
        bss_.peer_flags = r.node_flags;
        const uint8_t keep[6] = {kAp[0], kAp[1], kAp[2], kAp[3], kAp[4], kAp[5]};
        if (r.peer == NONE)
            bss_.mac[5] ^= 0xFF;
        az_ask a;
        a.sec = r.sec;
        EXPECT_EQ(intake(a), r.ret);
        if (r.ret == 0)
            EXPECT_EQ(rtt_->init[0].curr_state, r.state);
        memcpy(bss_.mac, keep, 6);
        wlan_rtt_free_init_ctxt(rtt_, &rtt_->init[0]);
    }
    EXPECT_EQ(rtt_->az.ista_err42, 1u);
    /* An access point's secured request without its peer's key is refused. */
    vdev_.ic_opmode = WLAN_IC_OPMODE_AP;
    bss_.peer_type = WLAN_PEER_TYPE_PASN;
    az_ask a;
    a.sec = 1;
    EXPECT_EQ(intake(a), RTT_AZ_ERR_NOT_SECURABLE);
    a.sec = 0;
    EXPECT_EQ(intake(a), 0u);
    vdev_.ic_opmode = WLAN_IC_OPMODE_STA;
    wlan_rtt_free_init_ctxt(rtt_, &rtt_->init[0]);
}

TEST_F(AzIsta, IntakeKeepsTheTbTimesAndTheImmediateFeedbackCounter)
{
    az_ask tb;
    tb.sub = RTT_11AZ_SUB_TB;
    tb.tb_period = 10;
    tb.tb_duration = 77;
    ASSERT_EQ(intake(tb), 0u);
    const init_ctxt &ic = rtt_->init[0];
    EXPECT_EQ(ic.az_min_time, 10u);
    EXPECT_EQ(ic.az_max_time, 77u);
    EXPECT_EQ((ic.az_tb_word >> RTT_AZ_TB_BSS_REG_SHIFT) & 0xFu, RTT_AZ_TB_BSS_REG_NONE);
    EXPECT_EQ(ic.az_vreg_index, 0xFFu);
    tb.tb_period = RTT_AZ_TB_PERIOD_MAX + 1;
    EXPECT_EQ(intake(tb), RTT_AZ_ERR_FRAME);

    /* Under a nonzero radio setting the first two requests go without
     * immediate I2R feedback; the third takes the capability's bit. */
    rtt_->az.pdev_setting = 1;
    rtt_->az.pdev_setting_cnt = 0;
    rtt_->az.cap = RTT_AZ_CAP_IMM_I2R;
    std::vector<uint32_t> imm;
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(intake(az_ask{}), 0u);
        imm.push_back((rtt_->init[0].az_rng_flags & RTT_AZ_RF_IMM_I2R) ? 1u : 0u);
    }
    EXPECT_EQ(imm, (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_EQ(rtt_->az.pdev_setting_cnt, 2u);
    rtt_->az.pdev_setting = 0;
    wlan_rtt_free_init_ctxt(rtt_, &rtt_->init[0]);
}

TEST_F(AzIsta, ThePasnWaitEndsWithItsError)
{
    struct row {
        const char *what;
        uint32_t state;
        uint32_t err;
    } rows[] = {
        {"no peer created", RTT_AZ_ST_WAIT_PEER, RTT_AZ_ERR_PASN_TIMEOUT},
        {"PASN running", RTT_AZ_ST_PASN, RTT_AZ_ERR_PASN_FAIL},
        {"waiting for the LTF key seed", RTT_AZ_ST_WAIT_LTF_SEED, RTT_AZ_ERR_PASN_FAIL},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_events();
        ASSERT_EQ(intake(az_ask{}), 0u);
        rtt_->init[0].curr_state = r.state;
        wlan_rtt_11az_start_timer(&rtt_->init[0].az_pasn_timer, RTT_AZ_PASN_ASSOC_MS);
        rt0_.advance(499 * 1000);
        EXPECT_TRUE(errors().empty());
        rt0_.advance(1000);
        EXPECT_EQ(errors(), (std::vector<uint32_t>{r.err}));
        EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u) << "the slot is freed";
    }
}

TEST_F(AzIsta, TheFtmRequestGoesOnTheAirWithItsRangingParameters)
{
    az_ask a;
    a.min_100us = 123;
    a.max_10ms = 45;
    ask_az(a);
    ASSERT_NE(curr(), nullptr);
    EXPECT_EQ(curr()->curr_state, RTT_AZ_ST_FTMR_SENT);
    const std::vector<hw_air::tx_frame> sent = ftmrs();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].tid, RTT_AZ_TID_ASSOC);
    const bytes b = body_of(sent[0]);
    const uint8_t *rp = wlan_rtt_get_ranging_params_ie(b.data(), (uint32_t)b.size());
    ASSERT_NE(rp, nullptr);
    uint32_t len = 0;
    const uint8_t *ntb = wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(rp, RTT_SUB_NTB, &len);
    ASSERT_NE(ntb, nullptr);
    uint8_t want[8];
    wlan_rtt_11az_build_ntb_sub_elem(want, 123, 45, 0, 0);
    EXPECT_EQ(bytes(ntb, ntb + 8), bytes(want, want + 8));
}

TEST_F(AzIsta, AnUnansweredFtmRequestIsResentTwice)
{
    /* Unsecured: three requests, each resent 50 ms after the last one's
     * completion, then the stop and reason 7. */
    ask_az(az_ask{});
    ASSERT_NE(curr(), nullptr);
    EXPECT_EQ(ftmrs().size(), 1u);
    complete_tx();
    rt0_.advance(50 * 1000);
    complete_tx();
    rt0_.advance(50 * 1000);
    complete_tx();
    EXPECT_EQ(ftmrs().size(), 2u) << "two resends";
    EXPECT_TRUE(errors().empty());
    rt0_.advance(50 * 1000);
    EXPECT_EQ(errors(), (std::vector<uint32_t>{RTT_AZ_ERR_NEGOTIATION}));
    EXPECT_EQ(ftmrs().size(), 1u) << "the stop";
    /* Secured, its resends spent: the PASN session's deletion is asked. */
    clear_events();
    az_ask a;
    a.sec = 1;
    bss_.peer_type = WLAN_PEER_TYPE_PASN;
    bss_.peer_flags = RTT_AZ_NODE_PROTECTED;
    ASSERT_EQ(intake(a), 0u);
    init_ctxt *ic = &rtt_->init[0];
    ic->peer = &bss_;
    ASSERT_EQ(
        wlan_rtt_pasn_add_session(wlan_rtt_pasn_ctxt(0), &vdev_, &bss_, kOwn, kAp, RTT_PASN_ROLE_ISTA, &rtt_->chan),
        0u);
    ic->curr_state = RTT_AZ_ST_FTMR_SENT;
    ic->az_ftmr_retry = RTT_AZ_FTMR_RETRIES;
    wlan_rtt_11az_start_timer(&ic->az_ftmr_timer, RTT_AZ_FTMR_RESP_MS);
    rt0_.advance(50 * 1000);
    size_t deletes = 0;
    for (const wmi_capture::sent_evt &e : wmi_capture::g_sent)
        deletes += e.id() == RTT_PASN_DEL_EVT_ID ? 1u : 0u;
    EXPECT_EQ(deletes, 1u);
    EXPECT_EQ(rtt_->az.ista_ftmr_retry_exhausted, 2u);
    wlan_rtt_free_init_ctxt(rtt_, ic);
}

/* The FTM request's own transmit completion decides what follows it, once
 * the air completes the frame: an acknowledged request starts the wait
 * for the answer at its completion, not at its send, and records its
 * completion and acknowledgement times; a request nobody acknowledges
 * (the responder silent) or that the MAC reports unsent ends the context
 * with the transmit error, without a resend. */
TEST_F(AzIsta, TheFtmRequestsTransmitCompletionStartsTheWaitOrEndsTheContext)
{
    constexpr uint32_t kAirs = 0xFFFFFFFFu;
    struct row {
        const char *what;
        bool silent;
        uint32_t mac_status; /* kAirs: the air's own */
        uint32_t error;      /* 0: the wait starts */
    } rows[] = {
        {"acknowledged", false, kAirs, 0},
        {"the responder is silent", true, kAirs, RTT_AZ_ERR_FTMR_TX},
        {"released by the MAC unsent", false, 6, RTT_AZ_ERR_FTMR_TX},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_events();
        ASSERT_TRUE(hw_air::silence(kAp, r.silent));
        if (r.mac_status != kAirs)
            hw_air::choose_next(r.mac_status, 0, 0);
        ask_az(az_ask{});
        ASSERT_NE(curr(), nullptr);
        init_ctxt *ic = curr();
        ASSERT_EQ(ic->curr_state, RTT_AZ_ST_FTMR_SENT);
        ASSERT_EQ(ftmrs().size(), 1u);
        /* Until its completion the request waits for the MAC, however
         * long: no resend, no error. */
        rt0_.advance((uint64_t)RTT_AZ_FTMR_RESP_MS * 1000u);
        EXPECT_TRUE(ftmrs().empty()) << "no resend before the completion";
        EXPECT_TRUE(errors().empty());
        EXPECT_EQ(ic->curr_state, RTT_AZ_ST_FTMR_SENT);
        const uint32_t before = (uint32_t)cmnos_time_us();
        complete_tx();
        const uint32_t after = (uint32_t)cmnos_time_us();
        ASSERT_TRUE(hw_air::silence(kAp, false));
        if (r.error != 0) {
            EXPECT_EQ(errors(), (std::vector<uint32_t>{r.error}));
            EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u) << "the context ends";
            rt0_.advance(3u * RTT_AZ_FTMR_RESP_MS * 1000u);
            complete_tx();
            for (const hw_air::tx_frame &f : ftmrs())
                EXPECT_EQ(body_of(f).at(2), 0u) << "no FTM request starts again, a stop at most";
            continue;
        }
        /* Both times are the completion's. */
        EXPECT_GE(ic->az_ftmr_ack_us, before);
        EXPECT_GE(ic->az_ftmr_cmpl_us, ic->az_ftmr_ack_us);
        EXPECT_LE(ic->az_ftmr_cmpl_us, after);
        rt0_.advance((uint64_t)RTT_AZ_FTMR_RESP_MS * 1000u - 1u);
        EXPECT_TRUE(ftmrs().empty()) << "the wait runs from the completion";
        rt0_.advance(1);
        EXPECT_EQ(ftmrs().size(), 1u) << "resent 50 ms after the completion";
        EXPECT_TRUE(errors().empty());
        /* The resend's completion outlives its context and reaches
         * nothing. */
        wlan_rtt_free_init_ctxt(rtt_, ic);
        complete_tx();
        EXPECT_TRUE(errors().empty());
    }
}

/* A completion that outlives its request reaches no later request of the
 * same context slot: the first request, unacknowledged, is cancelled with
 * its vdev before its completion is served; the next request, in the same
 * slot, is acknowledged, and only its own completion counts. */
TEST_F(AzIsta, AStaleFtmRequestCompletionReachesNoLaterRequest)
{
    ASSERT_TRUE(hw_air::silence(kAp, true));
    ask_az(az_ask{});
    ASSERT_NE(curr(), nullptr);
    ASSERT_EQ(curr()->index, 0u);
    ASSERT_EQ(ftmrs().size(), 1u);
    ASSERT_TRUE(hw_air::silence(kAp, false));
    wlan_vdev_event down{};
    down.code = 2;
    wlan_rtt_vdev_notify_handler(&vdev_, &down, rtt_);
    ASSERT_EQ(rtt_->init_ctxt_usage_flags, 0u);
    EXPECT_EQ(errors(), (std::vector<uint32_t>{RTT_ERR_CANCELLED}));
    clear_events();
    (void)ftmrs();
    /* The next request takes the same slot. */
    rtt_->free_search_start = 0;
    ask_az(az_ask{}, 2);
    ASSERT_NE(curr(), nullptr);
    ASSERT_EQ(curr()->index, 0u);
    ASSERT_EQ(ftmrs().size(), 1u);
    const uint32_t before = (uint32_t)cmnos_time_us();
    complete_tx();
    EXPECT_TRUE(errors().empty()) << "the first request's missing acknowledgement is not the second's";
    ASSERT_NE(curr(), nullptr);
    EXPECT_EQ(curr()->curr_state, RTT_AZ_ST_FTMR_SENT);
    EXPECT_GE(curr()->az_ftmr_cmpl_us, before) << "the second request's completion";
    rt0_.advance((uint64_t)RTT_AZ_FTMR_RESP_MS * 1000u);
    EXPECT_EQ(ftmrs().size(), 1u) << "the second request's wait ran";
}

/* A secured request to a ranging peer with protected frames whose WAL
 * peer has no key fails at its FTM request's build (state 16) with error
 * 4, before any report opened: the error report is the request's last
 * answer whatever the report type, so the host waits for nothing more. */
TEST_F(AzIsta, AFailureBeforeTheReportOpensIsTheRequestsLastAnswer)
{
    bss_.peer_type = WLAN_PEER_TYPE_PASN;
    bss_.peer_flags = RTT_AZ_NODE_PROTECTED;
    for (uint32_t report : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(report);
        clear_events();
        const uint32_t s0 = wlan_log_mem_written();
        az_ask a;
        a.sec = 1;
        a.report_type = report;
        ask_az(a);
        EXPECT_EQ(logs_since(s0, "wlan_frmgen_get_action_tmr: ERR: is_secure_measurement:%d, iv_len:%d").size(), 1u);
        const auto got = rtt_msgs::caught();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].head.sub_type, (uint32_t)RTT_SUB_ERROR_REPORT);
        EXPECT_EQ(got[0].head.status, RTT_AZ_ERR_FRAME);
        EXPECT_EQ(got[0].head.last, 1u);
        EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u) << "the context is released";
    }
}

TEST_F(AzIsta, ATbRequestOffersItsAvailabilityWindow)
{
    /* The TB period of 10 slots: the window element {255, 3 + 2, 98, 10,
     * 0, bitmap of 10 bits} inside the TB subelement. */
    az_ask a;
    a.sub = RTT_11AZ_SUB_TB;
    a.tb_period = 10;
    ask_az(a);
    ASSERT_NE(curr(), nullptr);
    const std::vector<hw_air::tx_frame> sent = ftmrs();
    ASSERT_EQ(sent.size(), 1u);
    const bytes b = body_of(sent[0]);
    const uint8_t *rp = wlan_rtt_get_ranging_params_ie(b.data(), (uint32_t)b.size());
    ASSERT_NE(rp, nullptr);
    uint32_t len = 0;
    const uint8_t *tb = wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(rp, RTT_SUB_TB, &len);
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(wlan_rtt_11az_check_tb_sub_elem(tb), 1u);
    ASSERT_EQ(len, 4u + 7u);
    EXPECT_EQ(bytes(tb + 6, tb + 11), (bytes{255, 5, 98, 10, 0}));
    EXPECT_EQ(tb[12] & ~0x03u, 0u) << "no slot beyond the tenth is offered";
}

TEST_F(AzIsta, RateAndTidFollowTheBandAndThePeer)
{
    struct row {
        uint32_t mhz, code;
    } rows[] = {{2412, 0x0103}, {2999, 0x0103}, {5180, 3}, {5925, 3}, {7125, 3}};
    for (const row &r : rows)
        EXPECT_EQ(wlan_rtt_11az_rate_code(r.mhz), r.code) << r.mhz;
    wlan_peer ranging{};
    ranging.peer_type = WLAN_PEER_TYPE_PASN;
    EXPECT_EQ(wlan_rtt_11az_tid(&ranging), 19u);
    EXPECT_EQ(wlan_rtt_11az_tid(&bss_), 17u);
}

TEST_F(AzIsta, TheFtmAnswerEndsOrNegotiatesTheSession)
{
    struct row {
        const char *what;
        bytes frame;
        uint32_t state; /* after the frame; 0: the instance ended */
        std::vector<uint32_t> errs;
        uint32_t bw;
    } rows[] = {
        {"dialog token 0 ends the session without a stop", answer(0, {}), 0, {}, 0},
        {"status 3 refuses", ntb_answer(3), 0, {RTT_AZ_ERR_NEGOTIATION}, 0},
        {"status 1 negotiates", ntb_answer(1, 0), RTT_AZ_ST_NEGOTIATED, {}, 1},
        {"another code is adopted with its bandwidth", ntb_answer(1, 4), RTT_AZ_ST_NEGOTIATED, {}, 4},
        {"80 MHz", ntb_answer(1, 2), RTT_AZ_ST_NEGOTIATED, {}, 3},
        {"no Ranging Parameters", answer(1, {}), 0, {RTT_AZ_ERR_NEGOTIATION}, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_events();
        ask_az(az_ask{});
        ASSERT_NE(curr(), nullptr);
        (void)ftmrs();
        EXPECT_EQ(ftm(r.frame), 0u);
        EXPECT_EQ(errors(), r.errs);
        if (r.state == 0) {
            EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u);
            if (r.errs.empty())
                EXPECT_TRUE(ftmrs().empty()) << "no stop request after the responder's end";
            continue;
        }
        ASSERT_NE(curr(), nullptr);
        EXPECT_EQ(curr()->curr_state, r.state);
        EXPECT_EQ(curr()->az_bw, r.bw);
        wlan_rtt_exit_clean(rtt_);
    }
}

TEST_F(AzIsta, AnFtmBetweenMeasurementsIsIgnored)
{
    negotiated_ntb(az_ask{});
    const uint32_t s0 = wlan_log_mem_written();
    EXPECT_EQ(ftm(ntb_answer()), 0u);
    EXPECT_EQ(logs_since(s0, "wlan_rtt_11az_recv_ftm: WARN received FTM frame in state: %d").size(), 1u);
    EXPECT_EQ(curr()->curr_state, RTT_AZ_ST_NEGOTIATED);
    EXPECT_TRUE(errors().empty());
}

TEST_F(AzIsta, ShortFtmsHaveNoElementsAndReadNothingPastTheFrame)
{
    /* 44 to 47 bytes, open or protected, leave nothing for elements. */
    for (uint32_t n = 44; n <= 47; n++) {
        for (uint32_t iv : {0u, 8u}) {
            SCOPED_TRACE(n + 100 * iv);
            clear_events();
            ask_az(az_ask{});
            ASSERT_NE(curr(), nullptr);
            bytes f = ntb_answer();
            if (iv != 0)
                f.insert(f.begin() + 24, iv, 0);
            f.resize(n + iv / 2);
            const uint32_t s0 = wlan_log_mem_written();
            (void)ftm(f, iv);
            if (f.size() >= 44 + iv) {
                EXPECT_EQ(logs_since(s0, "wlan_rtt_11az_parse_ftm: ERR: Mandatory ranging param IE missing").size(),
                          1u);
                EXPECT_EQ(errors(), (std::vector<uint32_t>{RTT_AZ_ERR_NEGOTIATION}));
            } else {
                EXPECT_TRUE(errors().empty());
                wlan_rtt_exit_clean(rtt_);
            }
        }
    }
}

TEST_F(AzIsta, TheResponderWindowsAndLocationReportsStayInTheirStorage)
{
    /* 127 broadcast windows (5 bytes each) fit no element: 40 of them do,
     * and only the first eight are kept, read at their stride. */
    const bytes awe = rtt_frames::rsta_awe(40, true);
    ASSERT_LE(awe.size(), 257u);
    const bytes tb = rtt_frames::tb_sub(bytes(awe.begin(), awe.begin() + 2 + 2 + 8 * 5));
    (void)tb;
    const bytes awe8 = rtt_frames::rsta_awe(8, true, 0x0200, 3);
    const bytes awe9 = rtt_frames::rsta_awe(12, false, 0x0300, 4);
    const bytes civic_body = [] {
        bytes b = {1, 0, 11};
        b.insert(b.end(), 150, 0xC1);
        return b;
    }();
    const bytes lci_body = [] {
        bytes b = {2, 0, 8};
        b.insert(b.end(), 60, 0x1C);
        return b;
    }();
    struct row {
        const char *what;
        bytes window;
        uint32_t kept;
        uint8_t period;
    } rows[] = {
        {"eight broadcast windows", awe8, 8, 3},
        {"twelve windows, eight kept", awe9, 8, 4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_events();
        az_ask a;
        a.sub = RTT_11AZ_SUB_TB;
        ask_az(a);
        ASSERT_NE(curr(), nullptr);
        ASSERT_EQ(curr()->curr_state, RTT_AZ_ST_FTMR_SENT);
        const bytes f = answer(
            1,
            rtt_frames::cat({rtt_frames::element(39, lci_body),
                             rtt_frames::element(39, civic_body),
                             rtt_frames::ranging_params(rtt_frames::tb_sub(r.window), rtt_frames::rp_params(1, 0))}));
        EXPECT_EQ(ftm(f), 0u);
        ASSERT_NE(curr(), nullptr);
        EXPECT_TRUE(errors().empty());
        EXPECT_EQ(curr()->curr_state, RTT_AZ_ST_TB_RUNNING);
        EXPECT_EQ(curr()->az_rsta_aw_count, r.kept);
        for (uint32_t i = 0; i < r.kept; i++)
            EXPECT_EQ(curr()->az_rsta_aw[4 * i + 3], r.period) << i;
        EXPECT_EQ(curr()->az_lci_len, RTT_AZ_LCI_MAX);
        EXPECT_EQ(curr()->az_civic_len, RTT_AZ_CIVIC_MAX);
        EXPECT_EQ(curr()->az_civic[RTT_AZ_CIVIC_MAX - 1], 0xC1);
        wlan_rtt_exit_clean(rtt_);
    }
}

TEST_F(AzIsta, NtbMeasurementsRunNumMeasSequencesAndALostLmrEndsOnlyItsOwn)
{
    rtt_->az.dialog_token = 62;
    az_ask a;
    a.num_meas = 3;
    negotiated_ntb(a);
    const uint32_t s0 = wlan_log_mem_written();
    std::vector<uint32_t> statuses;
    for (int seq = 0; seq < 3; seq++) {
        SCOPED_TRACE(seq);
        rt0_.advance(11 * 1000); /* 1 + 10 ms to the sequence */
        ASSERT_NE(curr(), nullptr);
        ASSERT_EQ(curr()->curr_state, RTT_AZ_ST_SEQ);
        seq_status(0);
        ASSERT_EQ(curr()->curr_state, RTT_AZ_ST_WAIT_LMR);
        if (seq == 1) {
            rt0_.advance(10 * 1000);
            statuses.push_back(curr() != nullptr ? curr()->last_status : 255u);
        } else {
            EXPECT_EQ(lmr((uint8_t)seq), 0u);
            if (curr() != nullptr)
                statuses.push_back(curr()->last_status);
        }
    }
    EXPECT_EQ(rtt_->az.ista_ntb_trig, 3u);
    EXPECT_EQ(logs_since(s0, "wlan_rtt_11az_wait_for_lmr_timeout_hdlr: LMR is not received").size(), 1u);
    EXPECT_EQ(statuses[1], 10u);
    EXPECT_EQ(rtt_->az.dialog_token, 1u) << "62, 63, then 0: the token wraps at six bits";
    EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u) << "the session ends after its third sequence";
    EXPECT_EQ(curr(), nullptr);
    EXPECT_EQ(logs_since(s0, "wlan_rtt_exit_clean").size(), 1u) << "the last freed slot runs the exit clean-up";
    EXPECT_EQ(rtt_->running_client, RTT_CLIENT_NONE);
}

TEST_F(AzIsta, ASequenceThatNeverCompletesOrNeverStartsStillEndsTheInstance)
{
    /* The sounding's status never comes, or the trigger is refused (no
     * ranging context for the peer): each sequence still ends, with the
     * lost report's status or the failed sequence's, and the session ends
     * after its count instead of waiting for ever. */
    struct row {
        const char *what;
        bool refuse;
        uint32_t status;
        uint32_t lost_logs;
    } rows[] = {
        {"no sequence status", false, 10, 2},
        {"the trigger is refused", true, 1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_events();
        az_ask a;
        a.num_meas = 2;
        negotiated_ntb(a);
        if (r.refuse)
            wal_bss_->ext = nullptr;
        const uint32_t s0 = wlan_log_mem_written();
        std::vector<uint32_t> statuses;
        for (int seq = 0; seq < 4 && curr() != nullptr; seq++) {
            rt0_.advance(11 * 1000);
            if (curr() != nullptr && curr()->curr_state == RTT_AZ_ST_SEQ) {
                EXPECT_FALSE(r.refuse);
                rt0_.advance(RTT_11AZ_SEQ_WAIT_MS * 1000);
            }
            statuses.push_back(curr() != nullptr ? curr()->last_status : 255u);
        }
        wal_bss_->ext = ext_;
        EXPECT_EQ(statuses, (std::vector<uint32_t>{r.status, 255u})) << "the first sequence's status, then the end";
        EXPECT_EQ(logs_since(s0, "wlan_rtt_11az_wait_for_lmr_timeout_hdlr: LMR is not received").size(), r.lost_logs);
        EXPECT_EQ(curr(), nullptr);
        EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u) << "the instance ends after its two sequences";
        EXPECT_TRUE(errors().empty()) << "a lost or failed sequence is no error";
    }
}

TEST_F(AzIsta, ASoundingLaterThanItsWaitEndsNoSecondSequenceAndKeepsTheMinimumToTheNext)
{
    /* The sounding waited for the air past its sequence's wait, so its
     * status comes after that sequence ended ("sequence status is not
     * received"): the status ends no second sequence, a sounding that went
     * out still takes its LMR, and the next sounding comes no sooner than
     * the negotiated minimum (10 ms) after the late one. */
    struct row {
        const char *what;
        uint32_t status;
        uint32_t lmr;
    } rows[] = {
        {"the late sounding went out", 0, 0},
        {"the late sounding failed", 5, RTT_11AZ_DROP},
    };
    constexpr uint64_t t1 = 0x1000000, t4 = 0x1200000, tod = 0x2000000, toa = 0x1F00000;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_events();
        az_ask a;
        a.num_meas = 3;
        negotiated_ntb(a);
        rtt_11az_seq_ctxt *s = wal_rtt_find_peer_entry(wal_rtt_ctxt_get(&wal_), kAp);
        ASSERT_NE(s, nullptr);
        rt0_.advance(11 * 1000);
        ASSERT_EQ(curr()->curr_state, RTT_AZ_ST_SEQ);
        const uint8_t first = (uint8_t)((rtt_->az.dialog_token + 63u) & 0x3Fu);
        const uint32_t s0 = wlan_log_mem_written();
        rt0_.advance(RTT_11AZ_SEQ_WAIT_MS * 1000);
        ASSERT_NE(curr(), nullptr);
        EXPECT_EQ(logs_since(s0, "wlan_rtt_11az_wait_for_lmr_timeout_hdlr: sequence status is not received").size(),
                  1u);
        EXPECT_EQ(curr()->num_meas, 2u);
        rt0_.advance(5 * 1000);
        s->ndpa_dia_tkn = first;
        s->t1 = t1;
        s->t4 = t4;
        s->flags |= RTT_11AZ_SF_LOC_INFO_VALID;
        seq_status(r.status);
        ASSERT_NE(curr(), nullptr);
        EXPECT_EQ(curr()->num_meas, 2u) << "the late status ends no second sequence";
        EXPECT_EQ(curr()->curr_state, RTT_AZ_ST_NEGOTIATED);
        EXPECT_EQ(lmr(first, tod, toa), r.lmr);
        ASSERT_NE(curr(), nullptr);
        EXPECT_EQ(curr()->num_meas, 2u) << "the late LMR ends no sequence";
        rt0_.advance(10 * 1000);
        ASSERT_NE(curr(), nullptr);
        EXPECT_EQ(curr()->curr_state, RTT_AZ_ST_NEGOTIATED) << "no sounding within the minimum of the late one";
        rt0_.advance(1 * 1000);
        EXPECT_EQ(curr()->curr_state, RTT_AZ_ST_SEQ) << "the next sounding at the minimum after the late one";
        for (int k = 0; k < 8 && curr() != nullptr; k++)
            rt0_.advance((RTT_11AZ_SEQ_WAIT_MS + 11) * 1000);
        EXPECT_EQ(curr(), nullptr);
        EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u) << "the session ended";
        EXPECT_TRUE(errors().empty());
    }
}

TEST_F(AzIsta, TheWalsSequenceStatusReachesTheInitiatorOfItsPeer)
{
    /* The WAL's status callback: a status without the peer's address is
     * nobody's; the sequence's end of the initiator's peer moves it on to
     * the wait for the LMR, a failure ends the sequence. */
    struct row {
        const char *what;
        uint8_t has_mac, code;
        uint32_t state;
    } rows[] = {
        {"no address", 0, 0, RTT_AZ_ST_SEQ},
        {"the sequence ended", 1, 0, RTT_AZ_ST_WAIT_LMR},
        {"the sequence failed", 1, 1, RTT_AZ_ST_NEGOTIATED},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_events();
        negotiated_ntb(az_ask{});
        rt0_.advance(11 * 1000);
        ASSERT_EQ(curr()->curr_state, RTT_AZ_ST_SEQ);
        rtt_11az_seq_status st{};
        st.has_mac = r.has_mac;
        st.code = r.code;
        memcpy(st.peer_mac, kAp, 6);
        wlan_rtt_11az_wal_seq_status(rtt_, RTT_11AZ_ST_DONE, &st);
        wlan_rtt_11az_wal_seq_status(nullptr, RTT_11AZ_ST_DONE, &st);
        wlan_rtt_11az_wal_seq_status(rtt_, RTT_11AZ_ST_DONE, nullptr);
        ASSERT_NE(curr(), nullptr);
        EXPECT_EQ(curr()->curr_state, r.state);
        if (r.code != 0)
            EXPECT_EQ(curr()->last_status, 1u);
        wlan_rtt_exit_clean(rtt_);
    }
}

/* The responder's end (an FTM of token 0) may overtake the LMR of the
 * sequence under way: the sequence still finishes, by its LMR or its
 * wait, and then the session ends without a stop of the initiator's own
 * and without an error. */
TEST_F(AzIsta, AnEndFromTheResponderDuringASequenceWaitsForItsLmr)
{
    struct row {
        const char *what;
        bool status_first; /* the sequence status before the end */
        bool lmr;          /* the LMR comes */
    } rows[] = {
        {"the end during the sounding", false, true},
        {"the end while the LMR is awaited", true, true},
        {"the end, then the LMR is lost", true, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_events();
        az_ask a;
        a.num_meas = 3;
        negotiated_ntb(a);
        rt0_.advance(11 * 1000);
        ASSERT_EQ(curr()->curr_state, RTT_AZ_ST_SEQ);
        if (r.status_first)
            seq_status(0);
        (void)ftmrs();
        EXPECT_EQ(ftm(answer(0, {})), 0u);
        ASSERT_NE(curr(), nullptr) << "the sequence under way finishes first";
        const uint32_t s0 = wlan_log_mem_written();
        if (!r.status_first)
            seq_status(0);
        if (r.lmr)
            EXPECT_EQ(lmr(0), 0u);
        else
            rt0_.advance(10 * 1000);
        EXPECT_EQ(logs_since(s0, "wlan_rtt_11az_wait_for_lmr_timeout_hdlr: LMR is not received").size(),
                  r.lmr ? 0u : 1u);
        EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u) << "the session ended";
        EXPECT_TRUE(ftmrs().empty()) << "no stop request after the responder's end";
        EXPECT_TRUE(errors().empty());
        rt0_.advance(100 * 1000);
        EXPECT_TRUE(ftmrs().empty()) << "and no further sequence";
    }
}

/* The responder's LMR may reach the initiator before the status of the
 * sounding it answers (and its end of the session right behind it): the
 * LMR waits for that status, and its measurement, with the times the
 * sounding recorded, is in the host's report.  A sounding that fails or
 * never reports measures nothing. */
TEST_F(AzIsta, AnLmrAheadOfItsSoundingsStatusKeepsItsMeasurement)
{
    enum then { STATUS, END_THEN_STATUS, FAILS, NO_STATUS };
    struct row {
        const char *what;
        then next;
        uint32_t num_meas;
        size_t records;
    } rows[] = {
        {"the LMR, the status", STATUS, 1, 1},
        {"the LMR, the responder's end, the status", END_THEN_STATUS, 3, 1},
        {"the LMR, a failed sounding", FAILS, 1, 0},
        {"the LMR, no status", NO_STATUS, 1, 0},
    };
    constexpr uint64_t t1 = 0x1000000, t4 = 0x1200000, tod = 0x2000000, toa = 0x1F00000;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_events();
        az_ask a;
        a.num_meas = r.num_meas;
        a.report_type = 2;
        negotiated_ntb(a);
        rt0_.advance(11 * 1000);
        ASSERT_NE(curr(), nullptr);
        ASSERT_EQ(curr()->curr_state, RTT_AZ_ST_SEQ);
        /* The WAL's sounding of the sequence: the announcement's token,
         * which the responder's LMR answers. */
        const uint8_t token = (uint8_t)((rtt_->az.dialog_token + 63u) & 0x3Fu);
        rtt_11az_seq_ctxt *s = wal_rtt_find_peer_entry(wal_rtt_ctxt_get(&wal_), kAp);
        ASSERT_NE(s, nullptr);
        s->ndpa_dia_tkn = token;
        EXPECT_EQ(lmr(token, tod, toa), 0u);
        ASSERT_NE(curr(), nullptr);
        EXPECT_EQ(curr()->curr_state, RTT_AZ_ST_SEQ) << "the sequence waits for its sounding";
        (void)ftmrs();
        if (r.next == END_THEN_STATUS) {
            EXPECT_EQ(ftm(answer(0, {})), 0u);
            ASSERT_NE(curr(), nullptr) << "the sequence under way finishes first";
        }
        /* The sounding ends: its times, then its status. */
        if (r.next != FAILS && r.next != NO_STATUS) {
            s->t1 = t1;
            s->t4 = t4;
            s->flags |= RTT_11AZ_SF_LOC_INFO_VALID;
        }
        if (r.next == NO_STATUS)
            rt0_.advance(RTT_11AZ_SEQ_WAIT_MS * 1000);
        else
            seq_status(r.next == FAILS ? 1u : 0u);
        EXPECT_EQ(curr(), nullptr);
        EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u) << "the session ended";
        EXPECT_TRUE(errors().empty());
        if (r.next == END_THEN_STATUS)
            EXPECT_TRUE(ftmrs().empty()) << "no stop request after the responder's end";
        const std::vector<host::rtt::rsp> got = rtt_msgs::caught();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].head.last, 1u);
        const std::vector<host::rtt::frame_rec> fr = host::rtt::frame_records(got[0]);
        ASSERT_EQ(fr.size(), r.records);
        if (r.records != 0) {
            EXPECT_EQ(fr[0].t1, t1);
            EXPECT_EQ(fr[0].t2, toa);
            EXPECT_EQ(fr[0].t4 - fr[0].t1, t4 - t1) << "the sounding's times, recorded after the LMR came";
            EXPECT_EQ(fr[0].rtt_ps(), (int64_t)(t4 - t1) - (int64_t)(tod - toa));
        }
        s->flags &= ~RTT_11AZ_SF_LOC_INFO_VALID;
    }
}

/* An LMR that comes after its sequence's wait ran out, before the next
 * sequence starts, still carries that sequence's measurement: it joins
 * the report and ends no sequence of its own, and the loop goes on (or the
 * responder's end right behind it ends the session).  Once the next
 * sequence has started, the old LMR is nobody's. */
TEST_F(AzIsta, AnLmrAfterItsSequencesWaitStillJoinsTheReport)
{
    enum then { NEXT_SEQUENCE, RESPONDER_ENDS, END_THEN_LMR, AFTER_NEXT_TRIGGER };
    struct row {
        const char *what;
        then next;
        size_t records;
    } rows[] = {
        {"the next sequence runs", NEXT_SEQUENCE, 2},
        {"the responder's end follows", RESPONDER_ENDS, 1},
        {"the responder's end overtakes the late LMR", END_THEN_LMR, 1},
        {"the old LMR during the next sounding", AFTER_NEXT_TRIGGER, 1},
    };
    constexpr uint64_t t1 = 0x1000000, t4 = 0x1200000, tod = 0x2000000, toa = 0x1F00000;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_events();
        az_ask a;
        a.num_meas = 2;
        a.report_type = 2;
        negotiated_ntb(a);
        rtt_11az_seq_ctxt *s = wal_rtt_find_peer_entry(wal_rtt_ctxt_get(&wal_), kAp);
        ASSERT_NE(s, nullptr);
        /* A sequence's sounding: its token, its times, its status. */
        auto sound = [&]() {
            rt0_.advance(11 * 1000);
            EXPECT_EQ(curr()->curr_state, RTT_AZ_ST_SEQ);
            const uint8_t token = (uint8_t)((rtt_->az.dialog_token + 63u) & 0x3Fu);
            s->ndpa_dia_tkn = token;
            s->t1 = t1;
            s->t4 = t4;
            s->flags |= RTT_11AZ_SF_LOC_INFO_VALID;
            return token;
        };
        const uint8_t first = sound();
        seq_status(0);
        const uint32_t s0 = wlan_log_mem_written();
        rt0_.advance(10 * 1000);
        ASSERT_NE(curr(), nullptr);
        EXPECT_EQ(logs_since(s0, "wlan_rtt_11az_wait_for_lmr_timeout_hdlr: LMR is not received").size(), 1u);
        EXPECT_EQ(curr()->last_status, 10u);
        if (r.next != AFTER_NEXT_TRIGGER && r.next != END_THEN_LMR) {
            EXPECT_EQ(lmr(first, tod, toa), 0u);
            ASSERT_NE(curr(), nullptr);
            EXPECT_EQ(curr()->num_meas, 1u) << "the late LMR ends no sequence";
            EXPECT_EQ(curr()->curr_state, RTT_AZ_ST_NEGOTIATED);
        }
        if (r.next == RESPONDER_ENDS || r.next == END_THEN_LMR) {
            (void)ftmrs();
            EXPECT_EQ(ftm(answer(0, {})), 0u);
            if (r.next == END_THEN_LMR) {
                rt0_.advance((RTT_11AZ_LMR_TIMER_MS - 1) * 1000);
                ASSERT_NE(curr(), nullptr) << "the end waits for the LMR ahead of it";
                EXPECT_EQ(lmr(first, tod, toa), 0u);
            }
            EXPECT_TRUE(ftmrs().empty()) << "no stop request after the responder's end";
        } else {
            const uint8_t second = sound();
            if (r.next == AFTER_NEXT_TRIGGER)
                EXPECT_EQ(lmr(first, tod, toa), RTT_11AZ_DROP);
            seq_status(0);
            EXPECT_EQ(lmr(second, tod, toa), 0u);
        }
        EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u) << "the session ended";
        EXPECT_TRUE(errors().empty());
        const std::vector<host::rtt::rsp> got = rtt_msgs::caught();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].head.last, 1u);
        const std::vector<host::rtt::frame_rec> fr = host::rtt::frame_records(got[0]);
        ASSERT_EQ(fr.size(), r.records);
        for (const host::rtt::frame_rec &f : fr)
            EXPECT_EQ(f.rtt_ps(), (int64_t)(t4 - t1) - (int64_t)(tod - toa));
        s->flags &= ~RTT_11AZ_SF_LOC_INFO_VALID;
    }
}

/* The responder's end overtakes the LMR it sent before it: the wait for
 * that LMR runs from the end's arrival, so an LMR later than the wait
 * after the sounding's status but within the wait after the end is the
 * session's last measurement. */
TEST_F(AzIsta, TheWaitForTheLmrAheadOfTheRespondersEndRunsFromTheEnd)
{
    az_ask a;
    a.num_meas = 3;
    a.report_type = 2;
    negotiated_ntb(a);
    rt0_.advance(11 * 1000);
    ASSERT_EQ(curr()->curr_state, RTT_AZ_ST_SEQ);
    const uint8_t token = (uint8_t)((rtt_->az.dialog_token + 63u) & 0x3Fu);
    rtt_11az_seq_ctxt *s = wal_rtt_find_peer_entry(wal_rtt_ctxt_get(&wal_), kAp);
    ASSERT_NE(s, nullptr);
    s->ndpa_dia_tkn = token;
    s->flags |= RTT_11AZ_SF_LOC_INFO_VALID;
    seq_status(0);
    const uint32_t s0 = wlan_log_mem_written();
    rt0_.advance((RTT_11AZ_LMR_TIMER_MS - 2) * 1000);
    (void)ftmrs();
    EXPECT_EQ(ftm(answer(0, {})), 0u);
    rt0_.advance((RTT_11AZ_LMR_TIMER_MS - 2) * 1000);
    ASSERT_NE(curr(), nullptr) << "the LMR is still awaited";
    EXPECT_EQ(lmr(token), 0u);
    EXPECT_TRUE(logs_since(s0, "wlan_rtt_11az_wait_for_lmr_timeout_hdlr: LMR is not received").empty());
    EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u) << "the session ended";
    EXPECT_TRUE(ftmrs().empty()) << "no stop request after the responder's end";
    const std::vector<host::rtt::rsp> got = rtt_msgs::caught();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(host::rtt::frame_records(got[0]).size(), 1u);
    s->flags &= ~RTT_11AZ_SF_LOC_INFO_VALID;
}

TEST_F(AzIsta, AnInstanceEndWhileTheSoundingIsLostStillEnds)
{
    negotiated_ntb(az_ask{});
    rt0_.advance(11 * 1000);
    ASSERT_EQ(curr()->curr_state, RTT_AZ_ST_SEQ);
    wlan_rtt_11az_ranging_instance_done(curr());
    ASSERT_NE(curr(), nullptr) << "state 21 waits for its sequence";
    rt0_.advance(RTT_11AZ_SEQ_WAIT_MS * 1000);
    EXPECT_EQ(curr(), nullptr);
    EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u);
}

TEST_F(AzIsta, AnInstanceEndDuringASequenceOnlyZeroesNumMeas)
{
    negotiated_ntb(az_ask{});
    rt0_.advance(11 * 1000);
    ASSERT_EQ(curr()->curr_state, RTT_AZ_ST_SEQ);
    wlan_rtt_11az_ranging_instance_done(curr());
    ASSERT_NE(curr(), nullptr);
    EXPECT_EQ(curr()->num_meas, 0u);
    EXPECT_EQ(curr()->curr_state, RTT_AZ_ST_SEQ);
    seq_status(0);
    EXPECT_EQ(lmr(1), 0u);
    EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u) << "the sequence's end ends the instance";
}

TEST_F(AzIsta, TheSessionTimeAndTheTbGrantEndTheInstance)
{
    struct row {
        const char *what;
        uint32_t sub;
        uint32_t state;      /* forced before the grant; 0 no grant */
        uint32_t advance_ms; /* before the grant, or of the session */
        uint32_t err;
    } rows[] = {
        {"the NTB session time runs out", RTT_11AZ_SUB_NTB, 0, 1000, RTT_AZ_ERR_SESSION_TIME},
        {"a grant in a wrong state", RTT_11AZ_SUB_TB, RTT_AZ_ST_FTMR_SENT, 0, RTT_AZ_ERR_STATE},
        {"a TB grant after the measurement duration",
         RTT_11AZ_SUB_TB,
         RTT_AZ_ST_TB_PREPARE,
         2001,
         RTT_AZ_ERR_SESSION_TIME},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_events();
        az_ask a;
        a.sub = r.sub;
        a.num_meas = 200;
        a.max_10ms = 100;
        a.tb_duration = 20; /* 2 s */
        ask_az(a);
        ASSERT_NE(curr(), nullptr);
        if (r.state == 0) {
            ASSERT_EQ(ftm(ntb_answer(1, 0, 20000, 100)), 0u);
            wlan_rtt_11az_start_timer(&curr()->az_session_timer, 1000);
            rt0_.advance((uint64_t)r.advance_ms * 1000);
        } else {
            /* The FTM request completed advance_ms before the grant. */
            curr()->curr_state = r.state;
            curr()->az_ftmr_cmpl_us = (uint32_t)(cmnos_time_us() - (uint64_t)r.advance_ms * 1000);
            rtt_11az_process_chan_grant_completion(curr());
        }
        EXPECT_EQ(errors(), (std::vector<uint32_t>{r.err}));
        EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u);
    }
}

}  // namespace

/* The vdev's peer events, as ranging's vdev handler gets them, move a
 * waiting 802.11az initiator on: the peer's creation starts its PASN, the
 * authorised peer's update (the host's PASN result, or the ranging peer's
 * pairwise key installed) and its LTF key seed make it ready for secured
 * measurements, and the peer's deletion ends it without a report.  An
 * event of another peer, or an update of a peer neither authorised nor
 * keyed, changes nothing. */
TEST_F(AzIsta, TheVdevsPeerEventsMoveTheInitiator)
{
    struct row {
        const char *what;
        uint32_t code;
        uint32_t from;
        bool other_peer;
        uint32_t to; /* 0: the slot is freed */
        bool authorized = true; /* the host's PASN result taken */
        bool keyed = false;     /* the ranging peer's protected-frames flag */
    } rows[] = {
        /* secured: the peer's creation starts PASN */
        {"peer created", 4, RTT_AZ_ST_WAIT_PEER, false, RTT_AZ_ST_PASN},
        {"another peer created", 4, RTT_AZ_ST_WAIT_PEER, true, RTT_AZ_ST_WAIT_PEER},
        {"authorised peer updated", 6, RTT_AZ_ST_PASN, false, RTT_AZ_ST_READY_SEC},
        {"keyed ranging peer updated", 6, RTT_AZ_ST_PASN, false, RTT_AZ_ST_READY_SEC, false, true},
        {"unkeyed ranging peer updated", 6, RTT_AZ_ST_PASN, false, RTT_AZ_ST_PASN, false, false},
        {"LTF key seed set", 29, RTT_AZ_ST_WAIT_LTF_SEED, false, RTT_AZ_ST_READY_SEC},
        {"another peer deleted", 7, RTT_AZ_ST_PASN, true, RTT_AZ_ST_PASN},
        {"peer deleted", 7, RTT_AZ_ST_PASN, false, 0},
    };
    wlan_peer other = bss_;
    other.mac[5] ^= 0x5A;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_events();
        az_ask a;
        a.sec = 1;
        bss_.peer_type = WLAN_PEER_TYPE_PASN;
        bss_.mac[5] ^= 0xFF;
        ASSERT_EQ(intake(a), 0u);
        bss_.mac[5] ^= 0xFF;
        init_ctxt *ic = &rtt_->init[0];
        ASSERT_EQ(ic->curr_state, RTT_AZ_ST_WAIT_PEER);
        ic->curr_state = r.from;
        if (r.from != RTT_AZ_ST_WAIT_PEER)
            ic->peer = &bss_;
        if (r.authorized)
            ic->az_req_flags |= RTT_AZ_REQ_AUTHORIZED;
        const uint32_t flags = bss_.peer_flags;
        if (r.keyed)
            bss_.peer_flags |= RTT_AZ_NODE_PROTECTED;
        else
            bss_.peer_flags &= ~RTT_AZ_NODE_PROTECTED;
        wlan_vdev_event note{};
        note.code = r.code;
        note.data = (uintptr_t)(r.other_peer ? &other : &bss_);
        /* Another context is being served: a ready one waits its turn. */
        rtt_->curr_init = &rtt_->init[1];
        wlan_rtt_vdev_notify_handler(&vdev_, &note, rtt_);
        rtt_->curr_init = nullptr;
        bss_.peer_flags = flags;
        if (r.to == 0) {
            EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u);
            EXPECT_TRUE(errors().empty()) << "no report";
            continue;
        }
        EXPECT_EQ(ic->curr_state, r.to);
        if (r.code == 4)
            EXPECT_EQ(ic->peer, r.other_peer ? nullptr : &bss_);
        cmnos_timer_disarm(&ic->az_pasn_timer);
        wlan_rtt_free_init_ctxt(rtt_, ic);
    }
    bss_.peer_type = WLAN_PEER_TYPE_BSS;
}

/* A TB initiator's channel grant prepares its session: state 20, the
 * receive filter open to ranging triggers, and an unassociated initiator
 * holds one of the MAC's four TB BSSID registers, programmed with its
 * responder's BSSID and RSID, until the next grant or the instance's end
 * gives it back.  With every register busy the instance ends with error 4.
 * (The rig's pdev has no receive context, so the trigger filter is not
 * seen here.) */
TEST_F(AzIsta, ATbGrantPreparesTheSessionAndAnUnassociatedOneHoldsABssidRegister)
{
    az_ask a;
    a.sub = RTT_11AZ_SUB_TB;
    a.tb_period = 10;
    ask_az(a);
    init_ctxt *ic = curr();
    ASSERT_NE(ic, nullptr);
    wal_pdev *wp = &wal_;
    const uintptr_t regs = wp->whal != nullptr ? wp->whal->regs : 0; /* as the WAL reaches its MAC */
    const auto reg_of = [&] { return (ic->az_tb_word >> RTT_AZ_TB_BSS_REG_SHIFT) & 0xFu; };

    /* Associated: no register; the radio's vote held awake. */
    ic->curr_state = RTT_AZ_ST_TB_RUNNING;
    ic->az_ftmr_cmpl_us = (uint32_t)cmnos_time_us();
    ic->pm_state = RTT_PM_RELEASED;
    const uint32_t s0 = wlan_log_mem_written();
    wlan_rtt_11az_tmr_post_ch_switch_handler(rtt_);
    EXPECT_EQ(ic->curr_state, RTT_AZ_ST_TB_PREPARE);
    const auto votes =
        wlan_test::logs_since(s0, "wlan_rtt_pm_arb_req(): mac_id: %d state: %d client: %d client_bitmap: 0x%x");
    ASSERT_EQ(votes.size(), 1u);
    EXPECT_EQ(votes[0].args[1], (uint32_t)RTT_PM_STATE_STRONG_WAKE);
    EXPECT_EQ(votes[0].args[2], (uint32_t)RTT_PM_CLIENT_INIT);
    EXPECT_EQ(ic->pm_state, ic->vdev->mac_id);
    EXPECT_EQ(reg_of(), RTT_AZ_TB_BSS_REG_NONE);
    EXPECT_EQ(whal_rtt_11az_bss_reg_get(regs) & 0x0Fu, 0u);

    /* Unassociated (its peer is not the vdev's BSS peer): the next grant
     * ends the last window and takes register 0 for this one. */
    wlan_vdev *v = ic->vdev;
    wlan_peer *bss = v->bss_peer;
    v->bss_peer = nullptr;
    ic->az_aid_rsid = 0x1A5;
    wlan_rtt_11az_tmr_post_ch_switch_handler(rtt_);
    EXPECT_EQ(ic->curr_state, RTT_AZ_ST_TB_PREPARE);
    ASSERT_EQ(reg_of(), 0u);
    uint8_t got[6];
    EXPECT_EQ(whal_rtt_11az_bssid_get(regs, 0, got), 0x1A5u);
    EXPECT_EQ(memcmp(got, ic->dest_mac, 6), 0);
    /* A grant later the same register is given back and taken again. */
    wlan_rtt_11az_tmr_post_ch_switch_handler(rtt_);
    EXPECT_EQ(reg_of(), 0u);
    EXPECT_EQ(whal_rtt_11az_bss_reg_get(regs) & 0x0Fu, 0x01u);

    /* The other three taken by others: this grant finds none free. */
    const uint8_t others[6] = {2, 9, 9, 9, 9, 9};
    for (uint32_t i = 1; i < 4; i++)
        ASSERT_EQ(wal_rtt_11az_alloc_and_setup_bssid_rsid(wp, nullptr, 0, others, i), i);
    ASSERT_EQ(wal_rtt_11az_alloc_and_setup_bssid_rsid(wp, nullptr, 0, others, 9), WAL_RTT_11AZ_BSSID_NONE);
    rtt_11az_tb_release_session(ic);
    ASSERT_EQ(wal_rtt_11az_alloc_and_setup_bssid_rsid(wp, nullptr, 0, others, 0), 0u);
    clear_events();
    ic->curr_state = RTT_AZ_ST_TB_RUNNING;
    wlan_rtt_11az_tmr_post_ch_switch_handler(rtt_);
    EXPECT_EQ(errors(), (std::vector<uint32_t>{RTT_AZ_ERR_FRAME}));
    EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u);
    for (uint32_t i = 0; i < 4; i++)
        (void)wal_rtt_11az_free_and_setup_bssid_rsid(wp, nullptr, i);
    v->bss_peer = bss;
}

/* The host's PASN result for an initiator's peer (0x14003): success
 * authorizes the initiator once, and only from its wait for the result
 * (state 15; another state is refused with an error trace); a failure
 * ends its instance with error 41. */
TEST_F(AzIsta, TheHostsPasnResultAuthorizesTheInitiatorOrEndsIt)
{
    struct row {
        const char *what;
        uint32_t state, status;
        bool authorized_before;
        bool authorized, ended, trace;
    } rows[] = {
        {"success while waiting for it", RTT_AZ_ST_READY_SEC, 0, false, true, false, false},
        {"success in another state", RTT_AZ_ST_PASN, 0, false, false, false, true},
        {"success once more", RTT_AZ_ST_READY_SEC, 0, true, true, false, false},
        {"a failure", RTT_AZ_ST_PASN, 1, false, false, true, false},
    };
    bss_.peer_type = WLAN_PEER_TYPE_PASN;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_events();
        az_ask a;
        ask_az(a);
        init_ctxt *ic = curr();
        ASSERT_NE(ic, nullptr);
        pasn_ctxt *pc = wlan_rtt_pasn_ctxt(0);
        ASSERT_EQ(wlan_rtt_pasn_add_session(pc, &vdev_, &bss_, kOwn, kAp, RTT_PASN_ROLE_ISTA, nullptr), 0u);
        ic->curr_state = r.state;
        if (r.authorized_before)
            ic->az_req_flags |= RTT_AZ_REQ_AUTHORIZED;
        uint8_t e[RTT_PASN_STATUS_ENTRY] = {};
        const uint32_t hdr_word = RTT_PASN_TLV_STATUS << 16 | (RTT_PASN_STATUS_ENTRY - 4);
        memcpy(e, &hdr_word, 4);
        memcpy(e + 4, kAp, 6);
        memcpy(e + 12, &r.status, 4);
        memcpy(e + 16, kOwn, 6);
        wmi_parsed_ent ent{e, 1, 0};
        const uint32_t s0 = wlan_log_mem_written(), t0 = wlan_test::trace_idx();
        wlan_rtt_pasn_auth_status_cmd_hdlr(&ent, 1);
        const auto logs = wlan_test::logs_since(
            s0, "wlan_rtt_11az_ista_set_peer_authorized dest_mac 0x%x:0x%x curr_state %d authorized %d");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args[2], r.state);
        EXPECT_EQ(logs[0].args[3], r.authorized_before ? 1u : 0u);
        EXPECT_EQ(wlan_test::trace_idx() != t0, r.trace);
        if (r.ended) {
            EXPECT_EQ(errors(), (std::vector<uint32_t>{RTT_AZ_ERR_PASN_FAIL}));
            EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u);
        } else {
            EXPECT_EQ((ic->az_req_flags & RTT_AZ_REQ_AUTHORIZED) != 0, r.authorized);
            EXPECT_EQ(ic->az_authorized != 0, r.authorized && !r.authorized_before);
            ic->az_req_flags &= ~RTT_AZ_REQ_AUTHORIZED;
            wlan_rtt_11az_ranging_instance_done(ic);
        }
        wlan_rtt_pasn_delete_session(&bss_);
    }
}

namespace ista_sec_ltf {

using namespace wlan_test;
using rtt_frames::bytes;

/* A PHY-secured initiator (security mode 2) to a ranging peer with
 * protected frames and the RSTA's LTF key seed, its FTM request sent. */
class AzIstaPhySec : public AzIsta {
protected:
    bytes seed_ = bytes(32);
    void SetUp() override
    {
        AzIsta::SetUp();
        if (HasFatalFailure())
            return;
        for (size_t i = 0; i < seed_.size(); i++)
            seed_[i] = (uint8_t)(0x21 + 5 * i);
        wlan_keymgmt_keyseed_req req = {};
        memcpy(req.mac, kAp, 6);
        req.seed_len = (uint32_t)seed_.size();
        req.seed = seed_.data();
        ASSERT_EQ(KEYMGMT_ADD_KEYSEED_ENTRY(&vdev_, &req), 0u);
        ASSERT_EQ(wal_rtt_11az_alloc(wal_bss_), 0u);
    }
    void TearDown() override
    {
        if (rtt_->init_ctxt_usage_flags != 0)
            wlan_rtt_exit_clean(rtt_);
        wal_rtt_11az_free(wal_bss_);
        wlan_keymgmt_reset();
        AzIsta::TearDown();
    }
    uint32_t sac_of(uint64_t c) const
    {
        bytes be;
        for (int i = 5; i >= 0; i--)
            be.push_back((uint8_t)(c >> (8 * i)));
        const bytes k = openssl_hmac::kdf_sha256(seed_, "Secure LTF Expansion", be, 272);
        return (uint32_t)k[0] | (uint32_t)k[1] << 8;
    }
    static bytes sltf_ie(uint64_t c, uint32_t val, uint32_t meas)
    {
        bytes e = {255, 12, 94};
        for (int i = 0; i < 6; i++)
            e.push_back((uint8_t)(c >> (8 * i)));
        e.insert(e.end(), {(uint8_t)val, (uint8_t)(val >> 8), (uint8_t)meas, (uint8_t)(meas >> 8), 0});
        return e;
    }
    /* The context in state 17 as its FTM request left it. */
    init_ctxt *secured_sent()
    {
        az_ask a;
        a.sec = 2;
        bss_.peer_type = WLAN_PEER_TYPE_PASN;
        bss_.peer_flags = RTT_AZ_NODE_PROTECTED;
        EXPECT_EQ(intake(a), 0u);
        init_ctxt *ic = &rtt_->init[0];
        EXPECT_EQ(ic->curr_state, RTT_AZ_ST_READY_SEC);
        ic->peer = &bss_;
        ic->num_meas = 3;
        ic->curr_state = RTT_AZ_ST_FTMR_SENT;
        rtt_->curr_init = ic;
        return ic;
    }
    static bytes secured_answer(const bytes &sltf)
    {
        return answer(
            1,
            rtt_frames::cat({rtt_frames::ranging_params(rtt_frames::cat({rtt_frames::ntb_sub(100, 100), {2, 1, 0x08}}),
                                                        rtt_frames::rp_params(1, 0)),
                             sltf}));
    }
};

/* The RSTA's Secure LTF Parameters in its FTM: a validation SAC that is
 * the SAC of the element's counter (recomputed with OpenSSL's HMAC)
 * negotiates and programs the MAC; another ends the instance with error
 * 41 and asks for the PASN session's deletion. */
TEST_F(AzIstaPhySec, TheFtmsValidationSacMustBeItsCountersSac)
{
    const uint64_t c = 0x7001;
    ASSERT_NE(sac_of(c), 0u);
    struct row {
        const char *what;
        uint32_t val;
        bool negotiated;
    } rows[] = {{"the counter's SAC", sac_of(c), true}, {"another SAC", sac_of(c) ^ 0x0101u, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_events();
        init_ctxt *ic = secured_sent();
        ASSERT_EQ(
            wlan_rtt_pasn_add_session(wlan_rtt_pasn_ctxt(0), &vdev_, &bss_, kOwn, kAp, RTT_PASN_ROLE_ISTA, &rtt_->chan),
            0u);
        const uint32_t s0 = wlan_log_mem_written();
        const bytes e = sltf_ie(c, r.val, 0x3344);
        EXPECT_EQ(ftm(secured_answer(e)), 0u);
        size_t deletes = 0;
        for (const wmi_capture::sent_evt &ev : wmi_capture::g_sent)
            deletes += ev.id() == RTT_PASN_DEL_EVT_ID ? 1u : 0u;
        const auto mismatch = logs_since(
            s0,
            "11az_update_peer_ranging_info:SAC mismatch terminating the session sac 0x%x, 11az.validation_sac 0x%x ");
        if (r.negotiated) {
            EXPECT_EQ(ic->curr_state, RTT_AZ_ST_NEGOTIATED);
            EXPECT_TRUE(errors().empty());
            EXPECT_TRUE(mismatch.empty());
            EXPECT_EQ(deletes, 0u);
            EXPECT_EQ(wal_rtt_11az_get_hw_value(wal_bss_), sac_of(c)) << "the MAC sounds with the counter's SAC";
            uint8_t sltf[WAL_RTT_11AZ_SLTF_BYTES];
            ASSERT_EQ(wal_rtt_11az_get_sltf_params(wal_bss_->sw_peer_id, sltf), 0u);
            EXPECT_EQ(bytes(sltf, sltf + sizeof sltf), e) << "the measurement parameters";
            wlan_rtt_exit_clean(rtt_);
        } else {
            EXPECT_EQ(errors(), (std::vector<uint32_t>{RTT_AZ_ERR_PASN_FAIL}));
            ASSERT_EQ(mismatch.size(), 1u);
            EXPECT_EQ(mismatch[0].args[0], sac_of(c));
            EXPECT_EQ(mismatch[0].args[1], r.val);
            EXPECT_EQ(deletes, 1u);
            EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u) << "the instance ended";
        }
        wlan_rtt_pasn_delete_session(&bss_);
    }
}

/* The RSTA's LMR with its Secure LTF Parameters: the next sounding's keys
 * go to the MAC and the element becomes the peer's measurement parameters
 * with validation SAC 0; outside PHY security the element is refused. */
TEST_F(AzIstaPhySec, TheLmrsSecureParametersLeadTheNextSounding)
{
    init_ctxt *ic = secured_sent();
    const uint64_t c = 0x7001;
    ASSERT_EQ(ftm(secured_answer(sltf_ie(c, sac_of(c), 0))), 0u);
    ASSERT_EQ(ic->curr_state, RTT_AZ_ST_NEGOTIATED);
    rt0_.advance(20 * 1000);
    ASSERT_EQ(ic->curr_state, RTT_AZ_ST_SEQ);
    seq_status(0);
    ASSERT_EQ(ic->curr_state, RTT_AZ_ST_WAIT_LMR);
    const uint64_t n = 0x7003;
    /* Token, follow-up, TOD, TOA and their errors after category and
     * action, then the element. */
    bytes rest(19, 0);
    const bytes lmr_sltf = sltf_ie(n, 0x5566, 0x7788);
    rest.insert(rest.end(), lmr_sltf.begin(), lmr_sltf.end());
    const bytes f = rtt_frames::action(kOwn, kAp, 4, 47, rest);
    uint8_t *p = static_cast<uint8_t *>(malloc(f.size()));
    memcpy(p, f.data(), f.size());
    EXPECT_EQ(wlan_rtt_11az_recv_lmr(rtt_, &bss_, p, (uint32_t)f.size(), 0), 0u);
    EXPECT_EQ(wal_rtt_11az_get_hw_value(wal_bss_), sac_of(n)) << "the keys of the LMR's counter";
    uint8_t sltf[WAL_RTT_11AZ_SLTF_BYTES];
    ASSERT_EQ(wal_rtt_11az_get_sltf_params(wal_bss_->sw_peer_id, sltf), 0u);
    EXPECT_EQ(bytes(sltf, sltf + sizeof sltf), sltf_ie(n, 0, 0x7788)) << "validation SAC cleared";
    /* Outside PHY security. */
    ic->az_rng_flags = (uint8_t)(ic->az_rng_flags & ~RTT_AZ_RF_SEC_MASK);
    ic->curr_state = RTT_AZ_ST_WAIT_LMR;
    const uint32_t s0 = wlan_log_mem_written();
    EXPECT_EQ(wlan_rtt_11az_recv_lmr(rtt_, &bss_, p, (uint32_t)f.size(), 0), 0u);
    EXPECT_EQ(logs_since(s0, "wlan_rtt_11az_recv_lmr: ERROR: sec_ltf_IE received in non PHY sec mode").size(), 1u);
    EXPECT_EQ(wal_rtt_11az_get_hw_value(wal_bss_), sac_of(n)) << "nothing programmed";
    free(p);
}

/* Only PHY security (mode 2) asks for secure LTF: the requirement bit of
 * the secure/repetition word follows the request's own mode. */
TEST_F(AzIstaPhySec, OnlyPhySecurityRequiresSecureLtf)
{
    bss_.peer_type = WLAN_PEER_TYPE_PASN;
    bss_.peer_flags = RTT_AZ_NODE_PROTECTED;
    for (uint32_t mode : {0u, 1u, 2u, 1u, 0u}) {
        SCOPED_TRACE(mode);
        az_ask a;
        a.sec = mode;
        ASSERT_EQ(intake(a), 0u);
        EXPECT_EQ(rtt_->init[0].az_sec_rep & 1u, mode == 2 ? 1u : 0u);
        EXPECT_EQ(rtt_->init[0].az_rng_flags & RTT_AZ_RF_SEC_MASK, mode);
        wlan_rtt_free_init_ctxt(rtt_, &rtt_->init[0]);
    }
}

}  // namespace ista_sec_ltf

/* A request of two peers in one aggregated report: a QoS Null peer whose
 * part of the report is in, then an 802.11az peer that ends before its own
 * part opens.  Whatever ends it, the running report goes to the host once,
 * marked as the request's last answer and holding the first peer's part,
 * after the error report (not last) that says why. */
TEST_F(AzIsta, ARunningReportIsTheLastAnswerWhenTheRequestsLastPeerEndsBeforeItsPart)
{
    uint8_t stranger[6];
    memcpy(stranger, kAp, 6);
    stranger[5] ^= 0x40;
    enum ending { RSTA_ENDS, RSTA_REFUSES, NOT_ACKED, NOT_BUILT, NO_PEER, VDEV_DOWN };
    struct row {
        const char *what;
        ending end;
        uint32_t error; /* 0: none */
    } rows[] = {
        {"the responder ends the session", RSTA_ENDS, 0},
        {"the responder refuses", RSTA_REFUSES, RTT_AZ_ERR_NEGOTIATION},
        {"the FTM request is not acknowledged", NOT_ACKED, RTT_AZ_ERR_FTMR_TX},
        {"a secured ranging peer without its key: no FTM request", NOT_BUILT, RTT_AZ_ERR_FRAME},
        {"the host never creates its peer", NO_PEER, RTT_AZ_ERR_PASN_TIMEOUT},
        {"its vdev goes down", VDEV_DOWN, RTT_ERR_CANCELLED},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_events();
        const bool secured = r.end == NOT_BUILT;
        bss_.peer_type = secured ? WLAN_PEER_TYPE_PASN : WLAN_PEER_TYPE_BSS;
        bss_.peer_flags = secured ? RTT_AZ_NODE_PROTECTED : 0u;
        host::rtt::peer q = rtt_msgs::peer(0, 2, RTT_FRAME_QOS_NULL, 2, 2);
        memcpy(q.mac.data(), kAp, 6);
        host::rtt::peer p = rtt_msgs::peer(0, 2, RTT_FRAME_FTM, 3, 2);
        memcpy(p.mac.data(), r.end == NO_PEER ? stranger : kAp, 6);
        p.meas_params2 = RTT_11AZ_SUB_NTB | (secured ? 1u : 0u) << 2;
        p.az[0] = 100;
        p.az[1] = 100;
        const std::vector<uint8_t> m = rtt_msgs::meas_req(1, {q, p}, 5180);
        wlan_wmi_oem_req(0, m.data(), (uint32_t)m.size());
        rt0_.run();
        /* The QoS Null frames go and are acknowledged: the first peer's
         * part is in the report, which waits for the second peer (a peer
         * whose FTM request cannot be built ends as it starts). */
        for (uint32_t i = 0; i < 8 && (rtt_->init_ctxt_usage_flags & 1u) != 0; i++) {
            wal_tx_air_status_dsr(&wal_);
            rt0_.run();
        }
        if (r.end != NOT_BUILT) {
            ASSERT_EQ(rtt_->init_ctxt_usage_flags, 2u);
            EXPECT_TRUE(rtt_msgs::caught().empty()) << "nothing for the host yet";
            EXPECT_NE(rtt_->flags & RTT_F_AGG_REPORT_RUNNING, 0u);
        }
        wlan_vdev_event down{};
        down.code = 2;
        switch (r.end) {
        case RSTA_ENDS: ftm(answer(0, {})); break;
        case RSTA_REFUSES: ftm(ntb_answer(3)); break;
        case NOT_ACKED: wlan_rtt_11az_ftmr_ack_hdl(curr(), 1); break;
        case NOT_BUILT: break;
        case NO_PEER: rt0_.advance((uint64_t)RTT_AZ_PASN_HOST_MS * 1000u); break;
        case VDEV_DOWN: wlan_rtt_vdev_notify_handler(&vdev_, &down, rtt_); break;
        }
        const std::vector<host::rtt::rsp> got = rtt_msgs::caught();
        ASSERT_EQ(got.size(), r.error != 0 ? 2u : 1u);
        if (r.error != 0) {
            EXPECT_EQ(got[0].head.sub_type, (uint32_t)RTT_SUB_ERROR_REPORT);
            EXPECT_EQ(got[0].head.status, r.error);
            EXPECT_EQ(got[0].head.last, 0u) << "the report follows";
        }
        const host::rtt::rsp &rep = got.back();
        EXPECT_EQ(rep.head.sub_type, (uint32_t)RTT_SUB_MEAS_REPORT);
        EXPECT_EQ(rep.head.last, 1u);
        EXPECT_EQ(rep.head.more, 0u);
        std::vector<std::vector<uint8_t>> parts;
        for (const host::rtt::any_tlv &t : rep.tlvs)
            if (t.tag == WAL_RTT_TAG_PEER)
                parts.push_back(t.value);
        ASSERT_EQ(parts.size(), 1u) << "the first peer's part only";
        EXPECT_EQ(bytes(parts[0].begin(), parts[0].begin() + 6), bytes(kAp, kAp + 6));
        EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u);
        EXPECT_EQ(rtt_->flags & RTT_F_AGG_REPORT_RUNNING, 0u);
    }
}

/* A per-frame request (report type 1): each sequence whose LMR comes
 * reaches the host at once as a report of its measurement; the request's
 * last answer is the report of its last sequence, or, when that LMR is
 * lost, a report of the peer without a measurement.  A lost LMR is no
 * error, and exactly one answer is marked last. */
TEST_F(AzIsta, EachSequenceOfAPerFrameRequestIsReportedAndOneAnswerIsLast)
{
    struct row {
        const char *what;
        int lost; /* the sequence whose LMR is lost, -1 none */
        std::vector<size_t> records;
    } rows[] = {
        {"every LMR comes", -1, {1, 1, 1}},
        {"the first LMR is lost", 0, {1, 1}},
        {"the last LMR is lost", 2, {1, 1, 0}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_events();
        az_ask a;
        a.num_meas = 3;
        a.report_type = 1;
        negotiated_ntb(a);
        for (int seq = 0; seq < 3; seq++) {
            SCOPED_TRACE(seq);
            rt0_.advance(11 * 1000);
            ASSERT_NE(curr(), nullptr);
            ASSERT_EQ(curr()->curr_state, RTT_AZ_ST_SEQ);
            seq_status(0);
            if (seq == r.lost) {
                rt0_.advance(10 * 1000);
                continue;
            }
            /* The WAL's sounding of the sequence: the announcement's token,
             * which the responder's LMR answers. */
            const uint8_t token = (uint8_t)((rtt_->az.dialog_token + 63u) & 0x3Fu);
            rtt_11az_seq_ctxt *s = wal_rtt_find_peer_entry(wal_rtt_ctxt_get(&wal_), kAp);
            ASSERT_NE(s, nullptr);
            s->ndpa_dia_tkn = token;
            EXPECT_EQ(lmr(token), 0u);
        }
        EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u);
        EXPECT_TRUE(errors().empty());
        const std::vector<host::rtt::rsp> got = rtt_msgs::caught();
        ASSERT_EQ(got.size(), r.records.size());
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].head.sub_type, (uint32_t)RTT_SUB_MEAS_REPORT);
            EXPECT_EQ(got[i].head.last, i + 1 == got.size() ? 1u : 0u);
            EXPECT_EQ(host::rtt::frame_records(got[i]).size(), r.records[i]);
            EXPECT_TRUE(got[i].has_peer);
            EXPECT_EQ(bytes(got[i].peer_mac.begin(), got[i].peer_mac.end()), bytes(kAp, kAp + 6));
        }
    }
}

/* A trigger-based session with a streamed report (types 2 and 3): each
 * LMR's measurement reaches the host as it comes, in a report of its own
 * (its own token) not marked last while the session runs; the session's
 * end, by its time or by the responder, sends the request's last report,
 * which holds what came after the last LMR (nothing here).  A session
 * without an LMR still ends with exactly one report marked last. */
TEST_F(AzIsta, EachLmrOfATbSessionReachesTheHostAndOnlyTheSessionsEndIsLast)
{
    enum ending { SESSION_TIME, RESPONDER_ENDS };
    struct row {
        const char *what;
        uint32_t report_type;
        uint32_t lmrs;
        ending end;
    } rows[] = {
        {"three LMRs, the session's time runs out", 2, 3, SESSION_TIME},
        {"two LMRs of a type-3 report, the responder ends", 3, 2, RESPONDER_ENDS},
        {"no LMR, the responder ends", 2, 0, RESPONDER_ENDS},
    };
    constexpr uint64_t tod = 0x2000000, toa = 0x1F00000;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_events();
        az_ask a;
        a.sub = RTT_11AZ_SUB_TB;
        a.report_type = r.report_type;
        ask_az(a);
        ASSERT_NE(curr(), nullptr);
        ASSERT_EQ(curr()->curr_state, RTT_AZ_ST_FTMR_SENT);
        /* The responder agrees, with immediate feedback: each LMR carries
         * the measurement of the sounding it follows. */
        ASSERT_EQ(ftm(answer(1,
                             rtt_frames::ranging_params(rtt_frames::tb_sub(rtt_frames::rsta_awe(8, true, 0x0200, 3)),
                                                        rtt_frames::rp_params(1, 0x40)))),
                  0u);
        ASSERT_NE(curr(), nullptr);
        ASSERT_EQ(curr()->curr_state, RTT_AZ_ST_TB_RUNNING);
        init_ctxt *ic = curr();
        for (uint32_t i = 0; i < r.lmrs; i++) {
            SCOPED_TRACE(i);
            const uint8_t token = (uint8_t)(5 + i);
            rtt_11az_seq_ctxt *s = wal_rtt_find_peer_entry(wal_rtt_ctxt_get(&wal_), kAp);
            ASSERT_NE(s, nullptr);
            s->ndpa_dia_tkn = token;
            s->t1 = 0x1000000 + i;
            s->t4 = 0x1200000 + i;
            s->flags |= RTT_11AZ_SF_LOC_INFO_VALID;
            EXPECT_EQ(lmr(token, tod, toa + i), 0u);
            const std::vector<host::rtt::rsp> got = rtt_msgs::caught();
            ASSERT_EQ(got.size(), i + 1) << "the LMR's report comes with it";
            EXPECT_EQ(got[i].head.last, 0u) << "the session runs on";
            EXPECT_EQ(curr(), ic);
        }
        if (r.end == SESSION_TIME)
            rt0_.advance((uint64_t)(256u << 15) * 1000u);
        else
            EXPECT_EQ(ftm(answer(0, {})), 0u);
        EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u) << "the session ended";
        EXPECT_EQ(errors(),
                  r.end == SESSION_TIME ? std::vector<uint32_t>{RTT_AZ_ERR_SESSION_TIME} : std::vector<uint32_t>{});
        std::vector<host::rtt::rsp> reports;
        for (const host::rtt::rsp &m : rtt_msgs::caught())
            if (m.head.sub_type == RTT_SUB_MEAS_REPORT)
                reports.push_back(m);
            else
                EXPECT_EQ(m.head.last, 0u) << "the error is not the last answer";
        ASSERT_EQ(reports.size(), r.lmrs + 1u);
        for (size_t i = 0; i < reports.size(); i++) {
            SCOPED_TRACE(i);
            const host::rtt::rsp &m = reports[i];
            EXPECT_EQ(m.head.req_id, 1u);
            EXPECT_EQ(m.head.more, 0u);
            EXPECT_EQ(m.head.last, i + 1 == reports.size() ? 1u : 0u);
            if (i != 0)
                EXPECT_NE(m.head.token, reports[i - 1].head.token) << "a report of its own";
            std::vector<bytes> parts;
            for (const host::rtt::any_tlv &t : m.tlvs)
                if (t.tag == WAL_RTT_TAG_PEER)
                    parts.emplace_back(t.value.begin(), t.value.begin() + 6);
            EXPECT_EQ(parts, std::vector<bytes>{bytes(kAp, kAp + 6)}) << "the peer's part";
            const std::vector<host::rtt::frame_rec> fr = host::rtt::frame_records(m);
            if (i == r.lmrs) {
                EXPECT_TRUE(fr.empty()) << "the session's end carries no LMR";
                continue;
            }
            ASSERT_EQ(fr.size(), 1u) << "one LMR's measurement";
            EXPECT_EQ(fr[0].t2, toa + i) << "in the order the LMRs came";
            EXPECT_EQ(fr[0].t1, 0x1000000u + i);
        }
        if (rtt_11az_seq_ctxt *s = wal_rtt_find_peer_entry(wal_rtt_ctxt_get(&wal_), kAp))
            s->flags &= ~RTT_11AZ_SF_LOC_INFO_VALID;
    }
}

/* The host cancels a request whose aggregated report is running (its QoS
 * Null peer's part is in, its 802.11az peer waits for its peer): the
 * cancel's answer is all it gets, and the next request's report is a new
 * one of its own, with its request id, the next token and only its own
 * peer, marked last. */
TEST_F(AzIsta, AHostCancelDropsTheRunningReportAndTheNextRequestOpensItsOwn)
{
    uint8_t stranger[6];
    memcpy(stranger, kAp, 6);
    stranger[5] ^= 0x40;
    auto qos_null = [] {
        host::rtt::peer q = rtt_msgs::peer(0, 2, RTT_FRAME_QOS_NULL, 2, 2);
        memcpy(q.mac.data(), kAp, 6);
        return q;
    };
    host::rtt::peer p = rtt_msgs::peer(0, 2, RTT_FRAME_FTM, 3, 2);
    memcpy(p.mac.data(), stranger, 6);
    p.meas_params2 = RTT_11AZ_SUB_NTB;
    auto run_frames = [this] {
        for (uint32_t i = 0; i < 8 && curr() != nullptr && curr()->frame_type == RTT_FRAME_QOS_NULL; i++) {
            wal_tx_air_status_dsr(&wal_);
            rt0_.run();
        }
    };
    std::vector<uint8_t> m = rtt_msgs::meas_req(1, {qos_null(), p}, 5180);
    wlan_wmi_oem_req(0, m.data(), (uint32_t)m.size());
    rt0_.run();
    run_frames();
    ASSERT_EQ(rtt_->init_ctxt_usage_flags, 2u);
    ASSERT_NE(rtt_->flags & RTT_F_AGG_REPORT_RUNNING, 0u);
    const uint32_t token = rtt_->report_token;
    clear_events();
    m = host::rtt::message({host::rtt::head(RTT_SUB_CANCEL, 40), {host::rtt::TAG_CANCEL, {1}}});
    wlan_wmi_oem_req(0, m.data(), (uint32_t)m.size());
    rt0_.run();
    std::vector<host::rtt::rsp> got = rtt_msgs::caught();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].head.sub_type, (uint32_t)host::rtt::SUB_CANCEL_RSP);
    EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u);
    EXPECT_EQ(rtt_->flags & RTT_F_AGG_REPORT_RUNNING, 0u);

    clear_events();
    m = rtt_msgs::meas_req(2, {qos_null()}, 5180);
    wlan_wmi_oem_req(0, m.data(), (uint32_t)m.size());
    rt0_.run();
    run_frames();
    got = rtt_msgs::caught();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].head.sub_type, (uint32_t)RTT_SUB_MEAS_REPORT);
    EXPECT_EQ(got[0].head.req_id, 2u);
    EXPECT_EQ(got[0].head.last, 1u);
    EXPECT_EQ(rtt_->report_token, token + 1u);
    size_t parts = 0;
    for (const host::rtt::any_tlv &t : got[0].tlvs)
        parts += t.tag == WAL_RTT_TAG_PEER ? 1u : 0u;
    EXPECT_EQ(parts, 1u) << "the cancelled request's part is not in it";
}
