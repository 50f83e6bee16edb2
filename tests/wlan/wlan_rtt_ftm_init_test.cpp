/*
 * The initiator's FTM session, driven from the host's request: its FTM
 * requests on the air (tshark reads them), the responder's answers as the
 * WAL hands them over, the session's timers on the virtual clock, and
 * what the host is told.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hw/hw_air.h"
#include "tests/support/rtt_frames.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"
#include "tests/wlan/wlan_rtt_ftm_env.h"
#include "wal/wal_dev.h"
#include "whal/whal_rtt.h"
#include "wlan/rtt/wlan_rtt_report.h"

namespace {

using namespace wlan_test;
using bytes = std::vector<uint8_t>;
using ev = std::pair<uint32_t, uint32_t>;

constexpr uint32_t kFrame = WAL_RTT_RXS_NONE | WAL_RTT_RXS_STREAMED; /* an FTM with its times */

class FtmInit : public FtmEnv {
protected:
    /* The trigger byte of each FTM request on the air since the last look. */
    std::vector<uint32_t> triggers()
    {
        std::vector<uint32_t> out;
        for (const hw_air::tx_frame &f : on_air()) {
            const bytes b = body_of(f);
            if (b.size() >= 3 && b[0] == 4 && b[1] == 32)
                out.push_back(b[2]);
        }
        return out;
    }
    uint32_t slot0_used() const { return rtt_->init_ctxt_usage_flags & 1u; }
    void run_for(uint64_t us) { rt0_.run_to(virtual_rt0::now_us() + us); }
};

TEST_F(FtmInit, AnAsapBurstOnTheAirFromRequestToStopAsTsharkReadsIt)
{
    // The request with its LCI and civic requests; an ASAP answer of
    // three FTMs; the third ends the single burst with a stop request.
    ftm_ask a;
    a.lci = 1;
    a.civic = 1;
    a.ftms = 3;
    ask(a);
    ASSERT_NE(curr(), nullptr);
    EXPECT_EQ(curr()->curr_state, RTT_FTM_ST_REQ_SENT);
    const auto req = on_air();
    ASSERT_EQ(req.size(), 1u);
    const bytes b = body_of(req[0]);
    ASSERT_EQ(b.size(), 3u + 6u + 10u + 11u);
    EXPECT_EQ(bytes(b.begin(), b.begin() + 3), (bytes{4, 32, 1})) << "public action, FTM request, trigger 1";
    EXPECT_EQ(bytes(b.begin() + 3, b.begin() + 19), (bytes{38, 4, 1, 0, 8, 1, 38, 8, 2, 0, 11, 1, 0, 0, 0, 0}));
    EXPECT_EQ(bytes(b.begin() + 19, b.begin() + 22), (bytes{206, 9, 0x00})) << "status indication 0";
    EXPECT_EQ(b[22], 0xB0) << "one burst of 128 ms";
    EXPECT_EQ(b[26], (uint8_t)(3u << 3 | 1u << 2)) << "3 FTMs per burst, ASAP, a partial TSF";

    tx_status(0);
    EXPECT_EQ(curr()->curr_state, RTT_FTM_ST_WAIT_FTM1);
    ftm_answer ans;
    ans.ftms = 3;
    ftm(kFrame, &ans);
    EXPECT_EQ(curr()->curr_state, RTT_FTM_ST_BURST);
    EXPECT_EQ(curr()->num_meas, 2u);
    ftm(kFrame);
    EXPECT_TRUE(triggers().empty()) << "nothing more while frames are due";
    ftm(kFrame);
    EXPECT_EQ(curr(), nullptr);
    EXPECT_EQ(slot0_used(), 0u);
    EXPECT_EQ(triggers(), std::vector<uint32_t>{0u}) << "the stop request";
    EXPECT_TRUE(events().empty()) << "a session that ends well sends no error";

    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string path = test_support::run_path("ftm_init_burst.pcap");
    ASSERT_TRUE(hw_air::write_pcap(path, hw_air::PCAP_LINK_RADIOTAP));
    EXPECT_EQ(test_support::shell_output(
                  "tshark -r " + path +
                  " -T fields -E separator=, -e wlan.fixed.category_code -e wlan.fixed.publicact"
                  " -e wlan.fixed.trigger -e wlan.fixed.ftm.param.burst_exponent"
                  " -e wlan.fixed.ftm.param.burst_duration -e wlan.fixed.ftm.param.asap"
                  " -e wlan.fixed.ftm.param.ftm_per_burst -e wlan.fixed.ftm.param.burst_period -e _ws.malformed"
                  " 2>/dev/null"),
              "4,0x20,1,0x0000,0x000b,0x00000001,0x00000003,0x000000,\n4,0x20,0,,,,,,\n");
    const std::string text = test_support::shell_output("tshark -r " + path + " -V 2>/dev/null");
    EXPECT_NE(text.find("Location Configuration Indication (LCI) Request"), std::string::npos);
    EXPECT_NE(text.find("Undecoded Measurement Request type"), std::string::npos)
        << "tshark reads the location subject as an undecoded type";
    EXPECT_EQ(text.find("Malformed"), std::string::npos);
}

TEST_F(FtmInit, TheResponderAnswerDecidesTheSession)
{
    struct row {
        const char *what;
        uint32_t asap, bursts_exp;
        ftm_answer ans;
        bool stopped;
        uint32_t state, burst_duration;
    };
    auto answer = [](uint8_t status, uint8_t exp, uint8_t bd, uint8_t asap) {
        ftm_answer a;
        a.status = status;
        a.bursts_exp = exp;
        a.burst_duration = bd;
        a.asap = asap;
        return a;
    };
    const row rows[] = {
        {"burst duration 1 is taken as 128 ms", 1, 0, answer(1, 0, 1, 1), false, RTT_FTM_ST_BURST, 11},
        {"burst duration 12 is taken as 128 ms", 1, 0, answer(1, 0, 12, 1), false, RTT_FTM_ST_BURST, 11},
        {"burst duration 15 is taken as 128 ms", 1, 0, answer(1, 0, 15, 1), false, RTT_FTM_ST_BURST, 11},
        {"burst duration 5 is kept", 1, 0, answer(1, 0, 5, 1), false, RTT_FTM_ST_BURST, 5},
        {"status indication 2 is refused", 1, 0, answer(2, 0, 11, 1), true, 0, 0},
        {"status indication 0 is refused", 1, 0, answer(0, 0, 11, 1), true, 0, 0},
        {"one burst asked, several answered", 1, 0, answer(1, 2, 11, 1), true, 0, 0},
        {"no ASAP asked, ASAP answered", 0, 0, answer(1, 0, 11, 1), true, 0, 0},
        {"no ASAP asked and answered", 0, 0, answer(1, 0, 11, 0), false, RTT_FTM_ST_WAIT_BURST, 11},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ftm_ask a;
        a.asap = r.asap;
        a.bursts_exp = r.bursts_exp;
        ask(a);
        ASSERT_NE(curr(), nullptr);
        EXPECT_EQ(triggers(), std::vector<uint32_t>{1u});
        tx_status(0);
        ftm(kFrame, &r.ans);
        if (r.stopped) {
            EXPECT_EQ(curr(), nullptr);
            EXPECT_EQ(slot0_used(), 0u);
            EXPECT_EQ(triggers(), std::vector<uint32_t>{0u}) << "a stop request";
            /* The host hears of the refused answer at once, in the
             * request's last event. */
            const std::vector<host::rtt::rsp> got = rtt_msgs::caught();
            ASSERT_EQ(events(), (std::vector<ev>{{5u, RTT_ERR_NEGOTIATION}}));
            EXPECT_EQ(got[0].head.req_id, 1u);
            EXPECT_EQ(got[0].head.last, 1u);
        } else {
            ASSERT_NE(curr(), nullptr);
            EXPECT_EQ(curr()->curr_state, r.state);
            EXPECT_EQ(curr()->burst_duration, r.burst_duration);
            EXPECT_TRUE(triggers().empty());
            EXPECT_TRUE(events().empty());
            wlan_rtt_exit_clean(rtt_);
        }
        wmi_capture::g_sent.clear();
    }
}

TEST_F(FtmInit, AMultiBurstRequestAnsweredWithOneBurstIsNoLongerMultiBurst)
{
    ftm_ask a;
    a.bursts_exp = 1;
    a.burst_period = 2;
    a.report_type = 3;
    ask(a);
    ASSERT_NE(curr(), nullptr);
    EXPECT_EQ(curr()->multi_burst, 1u);
    EXPECT_EQ(rtt_->multi_burst_peers, 1u);
    tx_status(0);
    ftm_answer ans; /* one burst */
    ftm(kFrame, &ans);
    ASSERT_NE(curr(), nullptr);
    EXPECT_EQ(curr()->multi_burst, 0u);
    EXPECT_EQ(rtt_->multi_burst_peers, 0u);
}

TEST_F(FtmInit, FailuresReachTheHost)
{
    struct row {
        const char *what;
        uint32_t tx;      /* the request's transmit status */
        bool first_ftm;   /* the responder answers */
        uint8_t asap;     /* asked and answered */
        uint64_t wait_us; /* then time moves on */
        uint32_t reason;  /* told to the host */
    };
    const row rows[] = {
        {"the request is not delivered", 1, false, 1, 0, RTT_ERR_FTMR_TX},
        {"the request is dropped", 2, false, 1, 0, RTT_ERR_FTMR_TX},
        {"no first FTM in time", 0, false, 1, RTT_FTM1_WAIT_MS * 1000u, RTT_ERR_NO_FTM},
        {"the burst overruns its 128 ms", 0, true, 1, 128000u, RTT_ERR_NO_FTM},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        wmi_capture::g_sent.clear();
        ftm_ask a;
        a.asap = r.asap;
        ask(a);
        ASSERT_NE(curr(), nullptr);
        tx_status(r.tx);
        if (r.first_ftm) {
            ftm_answer ans;
            ans.asap = r.asap;
            /* a burst start almost a span ahead */
            ans.partial_tsf = (uint16_t)((wlan_rtt_resp_tsf(curr()) >> 10) - 1u);
            ftm(kFrame, &ans);
        }
        if (r.wait_us != 0) {
            run_for(r.wait_us - 1);
            EXPECT_NE(curr(), nullptr) << "not before its time";
            run_for(1);
        }
        EXPECT_EQ(curr(), nullptr);
        EXPECT_EQ(slot0_used(), 0u);
        EXPECT_EQ(events(), (std::vector<ev>{{5u, r.reason}}));
        (void)triggers();
    }
}

TEST_F(FtmInit, ABurstsFaultyFtmsAreLoggedAndToldToAPerFrameHost)
{
    // The WAL's status bits of an FTM in a running burst: a follow-up
    // token mismatch, a channel-capture error or a sequence restart is
    // logged; a host asking per-frame reports is told error 13 for the
    // capture error or restart (which outweighs a mismatch), else error 12
    // for the mismatch, with the FTM's marks in the error's peer TLV (bit
    // 15 capture error, 16 mismatch, 18 the session's end, 19 restart); an
    // error about the responder's last FTM is the request's last event; a
    // host asking streamed reports is told nothing.
    struct row {
        const char *what;
        uint32_t bits, report_type;
        const char *log; /* none when nullptr */
        std::vector<ev> told;
        uint32_t marks; /* the told error's peer TLV info bits above the types */
        uint32_t last;  /* its last mark */
    };
    const uint32_t st = WAL_RTT_RXS_STREAMED;
    const row rows[] = {
        {"token mismatch",
         st | WAL_RTT_RXS_FOLLOW_MISMATCH,
         1,
         "RTT_ERROR_REPORT :TM_TOKEN_MISMATCH",
         {{5u, RTT_ERR_TM_TOKEN}},
         1u << 16,
         0},
        {"capture error",
         st | WAL_RTT_RXS_RATE,
         1,
         "RTT_ERROR_REPORT :TM_CFR_CAPTURE_ERROR",
         {{5u, RTT_ERR_TM_BAD}},
         1u << 15,
         0},
        {"sequence restart",
         st | WAL_RTT_RXS_NO_T2T3,
         1,
         "RTT_ERROR_REPORT :TM_SEQUENCE_RESTART",
         {{5u, RTT_ERR_TM_BAD}},
         1u << 19,
         0},
        {"restart of a frame without times",
         st | WAL_RTT_RXS_NONE | WAL_RTT_RXS_NO_T2T3,
         1,
         nullptr,
         {{5u, RTT_ERR_TM_BAD}},
         1u << 19,
         0},
        {"mismatch and capture error",
         st | WAL_RTT_RXS_FOLLOW_MISMATCH | WAL_RTT_RXS_RATE,
         1,
         "RTT_ERROR_REPORT :TM_TOKEN_MISMATCH",
         {{5u, RTT_ERR_TM_BAD}},
         1u << 15 | 1u << 16,
         0},
        {"the responder's last FTM restarting",
         st | WAL_RTT_RXS_LAST | WAL_RTT_RXS_NO_T2T3,
         1,
         "RTT_ERROR_REPORT :TM_SEQUENCE_RESTART",
         {{5u, RTT_ERR_TM_BAD}},
         1u << 18 | 1u << 19,
         1},
        {"token mismatch, streamed reports",
         st | WAL_RTT_RXS_FOLLOW_MISMATCH,
         2,
         "RTT_ERROR_REPORT :TM_TOKEN_MISMATCH",
         {},
         0,
         0},
        {"a good FTM", kFrame, 1, nullptr, {}, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        wmi_capture::g_sent.clear();
        ftm_ask a;
        a.report_type = r.report_type;
        ask(a);
        ASSERT_NE(curr(), nullptr);
        tx_status(0);
        ftm_answer ans;
        ans.asap = 1;
        ftm(kFrame, &ans);
        ASSERT_NE(curr(), nullptr);
        ASSERT_EQ(curr()->curr_state, RTT_FTM_ST_BURST);
        wmi_capture::g_sent.clear();
        log0_ = wlan_log_mem_written();
        ftm(r.bits);
        if (r.log != nullptr)
            EXPECT_EQ(logs(r.log).size(), 1u);
        if (r.log == nullptr)
            EXPECT_TRUE(logs("RTT_ERROR_REPORT :TM_").empty());
        const std::vector<host::rtt::rsp> told = rtt_msgs::caught();
        std::vector<ev> got;
        for (const host::rtt::rsp &m : told)
            got.push_back({m.head.sub_type, m.head.status});
        EXPECT_EQ(got, r.told);
        if (!r.told.empty() && told.size() == 1u) {
            ASSERT_TRUE(told[0].has_peer);
            EXPECT_EQ(told[0].peer_info, r.report_type | 2u << 10 | r.marks) << "report and frame type, the marks";
            EXPECT_EQ(told[0].head.last, r.last);
        }
        wlan_rtt_exit_clean(rtt_);
        (void)triggers();
    }
}

TEST_F(FtmInit, AnFtmOutsideTheSessionsWaitChangesNothing)
{
    ask(ftm_ask{});
    ASSERT_NE(curr(), nullptr);
    struct row {
        const char *what;
        uint32_t state;
        bool ftm1_done;
    };
    for (const row &r : {row{"stopped", RTT_FTM_ST_STOPPED, true},
                         row{"request sent, no first FTM yet", RTT_FTM_ST_REQ_SENT, false},
                         row{"timed out", RTT_FTM_ST_TIMED_OUT, true}}) {
        SCOPED_TRACE(r.what);
        curr()->curr_state = r.state;
        curr()->ftm1_done = r.ftm1_done;
        curr()->num_meas = 4;
        log0_ = wlan_log_mem_written();
        ftm(kFrame);
        EXPECT_EQ(logs("RTT_ERROR_REPORT :RTT_GET_TM_NOTWAIT_TM").size(), 1u);
        ASSERT_NE(curr(), nullptr);
        EXPECT_EQ(curr()->curr_state, r.state);
        EXPECT_EQ(curr()->num_meas, 4u);
    }
    EXPECT_TRUE(triggers().size() == 1u) << "only the initial request";
    EXPECT_TRUE(events().empty());
}

TEST_F(FtmInit, ANonAsapBurstStartsAtThePartialTsf)
{
    struct row {
        const char *what;
        uint64_t now;
        uint16_t ptsf;
        uint32_t burst_us;
        uint64_t wait;
    };
    constexpr uint64_t kSpan = 1ull << 26;
    constexpr uint64_t kNow = 5 * kSpan + (0x400u << 10); /* TSF bits 10-25 are 0x400 */
    const row rows[] = {
        {"just after now", kNow, 0x401, 128000, 1024 + 1000},
        {"just below now: almost a span ahead",
         kNow,
         0x3FF,
         128000,
         (kSpan - 1024 + 1000) + (kSpan - 1024 + 1000) / 5000},
        {"equal to now: at once after the guard", kNow, 0x400, 128000, 1000},
        {"a short burst adds no guard", kNow, 0x401, 1000, 1024},
        {"the next span's start",
         kNow + 7,
         0x0,
         128000,
         (kSpan - (0x400u << 10) - 7 + 1000) + (kSpan - (0x400u << 10) - 7 + 1000) / 5000},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(rtt_ftm_ptsf_wait_us(r.now, r.ptsf, r.burst_us), r.wait);
        const uint64_t start = rtt_ftm_ptsf_start(r.now, r.ptsf);
        EXPECT_GT(start, r.now);
        EXPECT_LE(start - r.now, kSpan);
        EXPECT_EQ((start >> 10) & 0xFFFFu, r.ptsf);
    }

    // A session: the partial-TSF timer sends the trigger request, whose
    // acknowledgement starts the burst.
    ftm_ask a;
    a.asap = 0;
    ask(a);
    tx_status(0);
    ftm_answer ans;
    ans.asap = 0;
    ans.ftms = 2;
    // The answer's partial TSF lies 20 TU ahead of the session's TSF, read
    // from the running clock: far enough that a loaded machine does not
    // pass it before the answer is handled.
    constexpr uint32_t kLeadTu = 20;
    ans.partial_tsf = (uint16_t)((wlan_rtt_resp_tsf(curr()) >> 10) + kLeadTu);
    (void)triggers();
    ftm(kFrame, &ans);
    ASSERT_NE(curr(), nullptr);
    EXPECT_EQ(curr()->curr_state, RTT_FTM_ST_WAIT_BURST);
    EXPECT_EQ(curr()->num_meas, 2u) << "the answer does not count in its burst: the burst's two FTMs are due";
    const uint64_t armed = rt0_.next_expiry();
    EXPECT_LE(armed - virtual_rt0::now_us(), (kLeadTu + 1u) * 1024u + 1000u + 10u) << "the wait of about 20 TU";
    run_for(armed - virtual_rt0::now_us());
    EXPECT_EQ(triggers(), std::vector<uint32_t>{1u}) << "the trigger request";
    EXPECT_EQ(curr()->curr_state, RTT_FTM_ST_WAIT_BURST);
    tx_status(0);
    EXPECT_EQ(curr()->curr_state, RTT_FTM_ST_BURST);
}

TEST_F(FtmInit, ThePeerTimeoutRunsWhileTheSessionWaitsForItsResponderNotForItsBurstStart)
{
    // The peer timeout (250 ms for these requests) runs from the session's
    // start to the responder's first FTM and again from the burst's start.
    // A non-ASAP answer names a burst start 600 TU ahead, beyond the
    // timeout: the session waits for it, and the timeout still ends a
    // responder that falls silent at the burst.
    constexpr uint64_t kTimeoutUs = 250000;
    struct row {
        const char *what;
        uint8_t asap;
        bool first_ftm;     /* the request completes and the responder answers */
        bool trigger_acked; /* the burst's trigger request completes, its FTMs come */
        uint32_t reason;    /* told to the host; 0 nothing, the session ranged */
    };
    const row rows[] = {
        {"an ASAP request that never completes", 1, false, false, RTT_ERR_NO_CHAN_FTM},
        {"a non-ASAP request that never completes", 0, false, false, RTT_ERR_NO_CHAN_FTM},
        {"a trigger request that never completes at the burst start", 0, true, false, RTT_ERR_NO_CHAN_FTM},
        {"the burst's FTMs after the trigger", 0, true, true, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        wmi_capture::g_sent.clear();
        (void)triggers();
        ftm_ask a;
        a.asap = r.asap;
        a.ftms = 2;
        ask(a);
        ASSERT_NE(curr(), nullptr);
        EXPECT_EQ(triggers(), std::vector<uint32_t>{1u}) << "the initial request";
        if (r.first_ftm) {
            tx_status(0);
            ftm_answer ans;
            ans.asap = 0;
            ans.ftms = 2;
            ans.partial_tsf = (uint16_t)((wlan_rtt_resp_tsf(curr()) >> 10) + 600u);
            ftm(kFrame, &ans);
            ASSERT_NE(curr(), nullptr);
            ASSERT_EQ(curr()->curr_state, RTT_FTM_ST_WAIT_BURST);
            const uint64_t wait = rt0_.next_expiry() - virtual_rt0::now_us();
            EXPECT_GT(wait, kTimeoutUs) << "the burst start lies beyond the timeout";
            run_for(wait - 1);
            ASSERT_NE(curr(), nullptr) << "the session waits for its burst start";
            EXPECT_EQ(curr()->curr_state, RTT_FTM_ST_WAIT_BURST);
            EXPECT_TRUE(triggers().empty());
            EXPECT_TRUE(events().empty());
            run_for(1);
            ASSERT_NE(curr(), nullptr);
            EXPECT_EQ(triggers(), std::vector<uint32_t>{1u}) << "the burst's trigger request";
            if (r.trigger_acked) {
                tx_status(0);
                EXPECT_EQ(curr()->curr_state, RTT_FTM_ST_BURST);
                ftm(kFrame);
                ftm(kFrame);
                ftm(kFrame);
                EXPECT_EQ(curr(), nullptr) << "the burst's FTMs end the session";
                EXPECT_EQ(triggers(), std::vector<uint32_t>{0u}) << "and its stop request";
                EXPECT_EQ(slot0_used(), 0u);
                EXPECT_TRUE(events().empty()) << "no error";
                continue;
            }
        }
        run_for(kTimeoutUs - 1);
        ASSERT_NE(curr(), nullptr) << "not before the timeout";
        run_for(1);
        EXPECT_EQ(curr(), nullptr);
        EXPECT_EQ(slot0_used(), 0u);
        EXPECT_EQ(events(), (std::vector<ev>{{5u, r.reason}}));
    }
}

TEST_F(FtmInit, BurstsFollowTheirPeriodAndEndWithAStop)
{
    EXPECT_EQ(rtt_ftm_burst_period_us(0xFFFF), 6553500000ull) << "a long period is not cut to 32 bits";

    ftm_ask a;
    a.bursts_exp = 1;
    a.burst_period = 3;
    a.report_type = 3;
    a.ftms = 2;
    ask(a);
    tx_status(0);
    ftm_answer ans;
    ans.bursts_exp = 1;
    ans.burst_period = 3;
    ans.ftms = 2;
    ftm(kFrame, &ans);
    ftm(kFrame);
    // The first burst is in: the context waits for its period with its
    // slot kept, and no stop goes.
    EXPECT_EQ(curr(), nullptr);
    EXPECT_EQ(slot0_used(), 1u);
    EXPECT_EQ(rtt_->init[0].curr_state, RTT_FTM_ST_WAIT_BURST);
    EXPECT_EQ(rtt_->init[0].num_burst_done, 1u);
    EXPECT_EQ(triggers(), std::vector<uint32_t>{1u}) << "only the initial request so far";
    run_for(299999);
    EXPECT_EQ(curr(), nullptr) << "not before the period";
    run_for(1);
    ASSERT_EQ(curr(), &rtt_->init[0]);
    EXPECT_EQ(triggers(), std::vector<uint32_t>{1u}) << "the second burst's trigger request";
    tx_status(0);
    EXPECT_EQ(curr()->curr_state, RTT_FTM_ST_BURST);
    ftm(kFrame);
    ftm(kFrame);
    EXPECT_EQ(curr(), nullptr);
    EXPECT_EQ(slot0_used(), 0u);
    EXPECT_EQ(triggers(), std::vector<uint32_t>{0u}) << "the last burst ends with the stop request";
    EXPECT_TRUE(events().empty()) << "no error";
}

TEST_F(FtmInit, EachFtmOfABurstMovesTheChainIterationOnThroughTheRadiosChains)
{
    // The host's chain settings for the initiator: a transmit chain to
    // start on and frames per chain.  Each FTM counted hands the MAC the
    // chain its exchange ranges on (both ways), moved to the next of the
    // radio's transmit chains after the frames per chain, the highest
    // wrapping to 0; without iteration the asked chain stays; a chain the
    // radio lacks, or more than 31 frames a chain, leaves the MAC its own
    // choice.  The session's end gives the MAC its choice back.
    struct row {
        const char *what;
        uint32_t tx_mask, tx_chain, per_chain;
        std::vector<uint32_t> chains; /* after each of the first five FTMs */
    };
    const row rows[] = {
        {"two chains, two frames a chain", 0x3, 0, 2, {0, 0, 1, 1, 0}},
        {"three chains, one frame a chain from chain 1", 0x7, 1, 1, {1, 2, 0, 1, 2}},
        {"chains 0 and 2, one frame a chain", 0x5, 0, 1, {0, 1, 2, 0, 1}},
        {"no iteration: the chain asked", 0x3, 1, 0, {1, 1, 1, 1, 1}},
        {"a chain the radio lacks", 0x1, 1, 2, {0, 0, 0, 0, 0}},
        {"32 frames a chain", 0x3, 1, 32, {0, 0, 0, 0, 0}},
    };
    uint32_t kept_tx = 0, kept_rx = 0;
    wal_dev_chainmask_kept(&wal_, &kept_tx, &kept_rx);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        wal_set_hw_chainmask(&wal_, r.tx_mask, r.tx_mask, 0, 0);
        wal_rtt_set_chain(&wal_, WAL_RTT_CHAIN_RESET);
        ftm_ask a;
        a.ftms = 6;
        a.report_type = 3;
        a.tx_chain = r.tx_chain;
        a.rx_chain = r.tx_chain;
        a.chain_iter = r.per_chain;
        ask(a);
        ASSERT_NE(curr(), nullptr);
        tx_status(0);
        ftm_answer ans;
        ans.ftms = 6;
        std::vector<uint32_t> got;
        for (uint32_t i = 0; i < 5; i++) {
            ftm(kFrame, i == 0 ? &ans : nullptr);
            uint32_t tx = 99, rx = 99;
            wal_rtt_chain_now(&wal_, &tx, &rx);
            EXPECT_EQ(rx, tx) << "one chain both ways";
            got.push_back(tx);
        }
        EXPECT_EQ(got, r.chains);
        ftm(kFrame);
        EXPECT_EQ(curr(), nullptr) << "the sixth FTM ends the burst";
        EXPECT_EQ(whal_rtt_chain_cfg_get(wal_.mac_id)->selfgen_mode, 0u) << "the MAC's own choice again";
        (void)triggers();
        (void)events();
    }
    wal_set_hw_chainmask(&wal_, kept_tx, kept_rx, 0, 0);
}

}  // namespace

TEST_F(FtmInit, AMismatchedFollowUpCountsOnlyAsABurstsFirstFtm)
{
    // An FTM whose follow-up token the WAL's ranging state does not expect
    // (another session held that state between the bursts) measures
    // nothing, but the first FTM of a later burst still counts as one of
    // the burst's FTMs, as does the first of a session at a partial TSF;
    // elsewhere in a burst, or with a capture error, it does not count.
    struct row {
        const char *what;
        uint8_t asap;
        uint32_t bursts_done;
        uint32_t left; /* FTMs the burst still expects, from ftm_per_burst (8) */
        uint32_t bits;
        bool counts;
    };
    const uint32_t mm = WAL_RTT_RXS_STREAMED | WAL_RTT_RXS_FOLLOW_MISMATCH;
    const row rows[] = {
        {"a later burst's first", 1, 1, 8, mm, true},
        {"a later burst's first, a session at a partial TSF", 0, 1, 8, mm, true},
        {"the first burst's first, a session at a partial TSF", 0, 0, 8, mm, true},
        {"a later burst's second", 1, 1, 7, mm, false},
        {"the first burst's second", 1, 0, 7, mm, false},
        {"a later burst's first with a capture error", 1, 1, 8, mm | WAL_RTT_RXS_RATE, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ftm_ask a;
        a.bursts_exp = 2;
        a.burst_period = 3;
        a.report_type = 3;
        ask(a);
        ASSERT_NE(curr(), nullptr);
        tx_status(0);
        ftm_answer ans;
        ans.bursts_exp = 2;
        ans.burst_period = 3;
        ftm(kFrame, &ans);
        ASSERT_NE(curr(), nullptr);
        curr()->asap = r.asap;
        curr()->num_burst_done = r.bursts_done;
        curr()->num_meas = r.left;
        curr()->curr_state = RTT_FTM_ST_BURST;
        ftm(r.bits);
        ASSERT_NE(curr(), nullptr);
        EXPECT_EQ(curr()->num_meas, r.counts ? r.left - 1u : r.left);
        wlan_rtt_exit_clean(rtt_);
        (void)triggers();
        (void)events();
    }
}

TEST_F(FtmInit, ABurstFallingDueWhileAnotherSessionsRunsWaitsForItsEnd)
{
    // Two requests, each a session of two bursts 300 ms apart, whose
    // first bursts ran back to back at one instant of the clock, so both
    // second bursts fall due together: the first to start runs, the
    // other's waits for it to end and then runs, and each session ends
    // after its two bursts with its stop request.
    ftm_ask a;
    a.bursts_exp = 1;
    a.burst_period = 3;
    a.report_type = 3;
    a.ftms = 2;
    ask(a, 1);
    ask(a, 2);
    ftm_answer ans;
    ans.bursts_exp = 1;
    ans.burst_period = 3;
    ans.ftms = 2;
    /* One burst of the current session: its request's or trigger's
     * transmit status, then its two FTMs (the first burst's first with the
     * answer); the air's completions of its frames are then served, before
     * the next session sends. */
    auto burst = [&](bool first) {
        tx_status(0);
        ftm(kFrame, first ? &ans : nullptr);
        ftm(kFrame);
        wal_tx_air_status_dsr(&wal_);
        rt0_.run();
    };
    std::vector<const init_ctxt *> served;
    for (int k = 0; k < 2; k++) {
        ASSERT_NE(curr(), nullptr) << "first burst " << k;
        served.push_back(curr());
        burst(true);
    }
    ASSERT_NE(served[0], served[1]);
    EXPECT_EQ(curr(), nullptr) << "both wait for their period";
    run_for(300000);
    for (int k = 0; k < 2; k++) {
        ASSERT_NE(curr(), nullptr) << "second burst " << k << " runs";
        EXPECT_EQ(curr()->num_burst_done, 1u) << "nothing skipped";
        burst(false);
    }
    EXPECT_EQ(curr(), nullptr);
    EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u) << "both sessions ended";
    std::vector<uint32_t> ends; /* bursts done at each burst's end */
    for (const log_rec &l : logs("wlan_rtt_burst_instance_done: num_burst_done:"))
        ends.push_back(l.args.at(0));
    EXPECT_EQ(ends, (std::vector<uint32_t>{1, 1, 2, 2})) << "each ran both its bursts";
    EXPECT_EQ(logs("wlan_rtt_ftm_init_burst_periodic_timeout: Some other request is in progress; defer").size(), 1u)
        << "the second to fall due waited";
    EXPECT_TRUE(logs("wlan_rtt_ftm_init_burst_periodic_timeout: ERR:").empty()) << "no burst skipped";
    EXPECT_EQ(triggers(), (std::vector<uint32_t>{1u, 1u, 1u, 0u, 1u, 0u}))
        << "the requests, then each second burst's trigger and the stop after it";
}

TEST_F(FtmInit, APerFrameHostGetsEachExchangesFourTimesAndTheSessionsEndMarkedLast)
{
    // Per-frame reports (report type 1) with the responder's FTMs given
    // to the WAL's receive as the air gives them, each with its arrival
    // and its acknowledgement's departure on the MAC's clock and the TOD
    // and TOA of the exchange before: the first FTM is adopted, each FTM
    // gives the host a report of the exchange it follows up (t1 and t4
    // from the FTM, t2 and t3 from the FTM before and its
    // acknowledgement; the first follows up nothing and holds no times),
    // and the token-0 FTM ends the session with its report marked last,
    // without a stop request.  An ASAP session ranges in its first burst;
    // a session without ASAP waits for its partial TSF and ranges in the
    // burst it triggers.
    using rtt_frames::distant_peer;
    struct row {
        const char *what;
        uint32_t asap;
    };
    for (const row &r : {row{"ASAP", 1}, row{"not ASAP", 0}}) {
        SCOPED_TRACE(r.what);
        wmi_capture::g_sent.clear();
        (void)on_air();
        ftm_ask a;
        a.asap = r.asap;
        a.ftms = 3;
        ask(a);
        ASSERT_NE(curr(), nullptr);
        tx_status(0);
        wal_pdev *wp = wlan_get_pdev(dev_, vdev_.mac_id)->wal_dev;
        ASSERT_NE(wp, nullptr);
        distant_peer peer;
        uint32_t k = 0; /* exchanges on the air */
        /* The responder's FTM of token dialog following up follow, the
         * times of exchange k - 1 in it; elements for the first. */
        auto air_ftm = [&](uint8_t dialog, uint8_t follow, const rtt_frames::bytes &elements) {
            rtt_frames::tm_frame f{kOwn, kAp, dialog, follow};
            if (follow != 0) {
                f.tod = peer.t1(k - 1);
                f.toa = peer.t4(k - 1);
                f.tod_err = 3;
                f.toa_err = 5;
            }
            f.elements = elements;
            const rtt_frames::bytes b = rtt_frames::build(f);
            wal_rtt_rx_desc d{};
            d.pdev = wp;
            d.valid = 1;
            d.toa_clk = peer.arrival_clk(k);
            d.tx_bw = d.rx_bw = 0;
            d.rssi[0] = -40;
            d.rssi[1] = -42;
            d.rssi[2] = d.rssi[3] = -128; /* no third or fourth chain */
            wal_rtt_air_tm_rx(&d, b.data(), (uint32_t)b.size(), peer.ack_clk(k));
            k++;
        };
        ftm_answer ans;
        ans.asap = (uint8_t)r.asap;
        ans.ftms = 3;
        if (!r.asap)
            ans.partial_tsf = (uint16_t)((wlan_rtt_resp_tsf(curr()) >> 10) + 5u);
        air_ftm(1, 0, ans.element());
        ASSERT_NE(curr(), nullptr);
        if (!r.asap) {
            EXPECT_EQ(curr()->curr_state, RTT_FTM_ST_WAIT_BURST);
            run_for(10000);
            ASSERT_NE(curr(), nullptr);
            EXPECT_EQ(triggers(), (std::vector<uint32_t>{1u, 1u})) << "the request, then the burst's trigger";
            tx_status(0);
        }
        EXPECT_EQ(curr()->curr_state, RTT_FTM_ST_BURST);
        /* The rest of the burst, {token, follow-up}: ASAP, two more after
         * the first; else three, the first following up nothing. */
        const std::vector<std::pair<uint8_t, uint8_t>> burst =
            r.asap ? std::vector<std::pair<uint8_t, uint8_t>>{{2, 1}, {0, 2}}
                   : std::vector<std::pair<uint8_t, uint8_t>>{{2, 0}, {3, 2}, {0, 3}};
        for (const auto &[dialog, follow] : burst) {
            ASSERT_NE(curr(), nullptr) << "an FTM due";
            air_ftm(dialog, follow, {});
        }
        EXPECT_EQ(curr(), nullptr) << "the token-0 FTM ends the session";
        EXPECT_EQ(rtt_->init_ctxt_usage_flags, 0u);
        const std::vector<uint32_t> trig = triggers();
        EXPECT_EQ(std::count(trig.begin(), trig.end(), 0u), 0) << "no stop request after the responder's end";

        std::vector<wmi_capture::bytes> reports;
        for (const wmi_capture::sent_evt &e : wmi_capture::g_sent)
            if (e.id() == host::WMI_HOST_EVT_RTT_OEM)
                reports.push_back(e.payload());
        ASSERT_EQ(reports.size(), (size_t)k) << "a report per FTM, no error";
        /* The golden report of the FTM following up exchange x: byte-array
         * header, head (sub-type 4, request 1, status 19, the last mark,
         * the fragment word's payload length), peer record (with the FTM's
         * mark of a follow-up that is not the FTM before, and of the
         * session's end), the frame list
         * with its 64-byte frame record, the per-chain RSSI, the location
         * information and the end. */
        auto golden = [&](bool times, uint32_t x, bool last, bool mismatch) {
            const uint64_t t1 = times ? peer.t1(x) : 0, t4 = times ? peer.t4(x) : 0;
            const uint64_t t2 = times ? distant_peer::ps(peer.arrival_clk(x)) : 0;
            const uint64_t t3 = times ? distant_peer::ps(peer.ack_clk(x)) : 0;
            const uint32_t rssi = 0x80803A3Cu; /* -40 and -42 dBm, no third or fourth chain */
            wmi_capture::bytes g =
                wmi_capture::le_words({0x001100FCu,
                                       0x00210018u,
                                       4u,
                                       1u | 19u << 16 | (last ? 1u : 0u) << 24,
                                       228u << 6,
                                       0u, /* the radio ranging */
                                       0xFFFFFFFFu,
                                       0x00290014u,
                                       1u | 2u << 10 | (mismatch ? 1u << 16 : 0u) | (last ? 1u << 18 : 0u),
                                       (uint32_t)kAp[0] | kAp[1] << 8 | kAp[2] << 16 | (uint32_t)kAp[3] << 24,
                                       (uint32_t)kAp[4] | kAp[5] << 8,
                                       0u,
                                       0x00100004u,
                                       0x00110004u,
                                       0x00100004u,
                                       0x002B0040u,
                                       rssi,
                                       (uint32_t)(t1 >> 32),
                                       (uint32_t)t1,
                                       (uint32_t)(t2 >> 32),
                                       (uint32_t)t2,
                                       (uint32_t)(t3 - t2),
                                       (uint32_t)(t4 - t1),
                                       times ? 0x80u : 0u,
                                       0u,
                                       times ? 0x80u : 0u,
                                       0u,
                                       times ? 5u << 16 | 3u : 0u,
                                       0u,
                                       0u,
                                       0u,
                                       0x00120008u,
                                       rssi,
                                       0x00120078u,
                                       0x00050004u});
            g.resize(252, 0);
            const wmi_capture::bytes end = wmi_capture::le_words({0x00110004u});
            g.insert(g.end(), end.begin(), end.end());
            return g;
        };
        for (uint32_t i = 0; i < k; i++) {
            SCOPED_TRACE("report " + std::to_string(i));
            /* the FTMs that follow one up: the burst's but a non-ASAP
             * session's first */
            const bool times = i != 0 && (r.asap || i != 1);
            /* a non-ASAP burst's first follows up nothing */
            const wmi_capture::bytes want = golden(times, i - 1, i + 1 == k, !r.asap && i == 1);
            ASSERT_EQ(reports[i].size(), want.size());
            for (size_t w = 0; w < want.size(); w += 4)
                EXPECT_EQ(wmi_capture::rd32(reports[i].data() + w), wmi_capture::rd32(want.data() + w))
                    << "word " << w / 4;
        }
        /* each measured exchange is 2 x 100 ns of flight */
        for (const host::rtt::rsp &m : rtt_msgs::caught())
            for (const host::rtt::frame_rec &f : host::rtt::frame_records(m))
                if (f.t1 != 0)
                    EXPECT_EQ(f.rtt_ps(), (int64_t)(2 * peer.flight_ps));
        wal_tx_air_status_dsr(&wal_);
        rt0_.run();
    }
}
