/*
 * The FTM responder of a vdev given the role: FTM requests as the air
 * hands them over, the FTMs it sends on the air (tshark reads them), the
 * completions the WAL gives for them, its sessions' slots in the 900 ms
 * cycle, refusals, and what the host is told.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hw/hw_air.h"
#include "tests/support/rtt_frames.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"
#include "tests/wlan/wlan_rtt_ftm_env.h"
#include "wlan/offldmgr.h"
#include "wlan/resmgr/resmgr_types.h"
#include "wlan/rtt/wlan_rtt_chan.h"
#include "wlan/rtt/wlan_rtt_ftm_resp.h"

namespace {

using namespace wlan_test;
using bytes = std::vector<uint8_t>;
using ev = std::pair<uint32_t, uint32_t>;

/* An initiator's FTM Parameters element: status 1, the number-of-bursts
 * exponent, burst duration code, ASAP, FTMs per burst, burst period. */
bytes req_params(uint8_t exp, uint8_t bd, uint8_t asap, uint8_t ftms, uint16_t period = 0, uint8_t status = 1)
{
    ftm_answer a;
    a.status = status;
    a.bursts_exp = exp;
    a.burst_duration = bd;
    a.asap = asap;
    a.ftms = ftms;
    a.min_delta = 0;
    a.burst_period = period;
    return a.element();
}

struct sent_ftm {
    uint8_t dialog, follow;
    uint64_t tod, toa;
    bool params;
    uint8_t status; /* of the parameters element */
    bool sync;      /* an FTM Synchronization Information element */
    /* The PHY the air sent it with: none for the band's lowest rate,
     * else its preamble (3 VHT, 4 HE) and bandwidth (0 20 MHz to 3 160). */
    bool fixed;
    uint8_t preamble, bw;
};

class FtmResp : public FtmEnv {
protected:
    void SetUp() override
    {
        FtmEnv::SetUp();
        if (HasFatalFailure())
            return;
        vdev_.ic_opmode = WLAN_IC_OPMODE_AP;
    }
    void ftmr(const uint8_t *from, uint8_t trigger, const bytes &elements, uint16_t seq = 1, bool retry = false)
    {
        const bytes f = rtt_frames::ftmr(kOwn, from, trigger, elements, seq, retry);
        const rtt_ftmr_rx rx = {0, wlan_rtt_resp_now_tsf()};
        rtt_tmr_rx_hdl(&rx, f.data(), (uint32_t)f.size());
    }
    /* The FTMs on the air since the last look. */
    std::vector<sent_ftm> ftms()
    {
        std::vector<sent_ftm> out;
        for (const hw_air::tx_frame &f : on_air()) {
            const bytes b = body_of(f);
            if (b.size() < 20 || b[0] != 4 || b[1] != 33)
                continue;
            sent_ftm s{b[2], b[3], 0, 0, false, 0, false, f.fixed_phy, f.phy.preamble, f.phy.bw};
            for (int i = 5; i >= 0; i--) {
                s.tod = s.tod << 8 | b[4 + i];
                s.toa = s.toa << 8 | b[10 + i];
            }
            if (b.size() >= 31 && b[20] == 206) {
                s.params = true;
                s.status = b[22] & 3u;
            }
            for (size_t at = 20; at + 2 <= b.size() && at + 2 + b[at + 1] <= b.size(); at += 2u + b[at + 1])
                if (b[at] == 255 && b[at + 1] >= 1 && b[at + 2] == 9)
                    s.sync = true;
            out.push_back(s);
        }
        return out;
    }
    resp_ctxt *ctx(uint32_t i) { return &rtt_->resp[i]; }
    uint32_t used() const
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < RTT_MAX_RESP_CTXT; i++)
            n += rtt_->resp[i].ftm_state != RTT_RESP_ST_FREE;
        return n;
    }
    /* The WAL's completion of the last FTM of a context. */
    void done(resp_ctxt *rc, uint32_t status, uint64_t tod = 0, uint64_t toa = 0)
    {
        wlan_rtt_tm_ack_handle_completion(rc, status, 0, tod, toa);
        /* the next FTM waits for the minimum delta (200 us) */
        rt0_.run_to(virtual_rt0::now_us() + 1000);
    }
};

TEST_F(FtmResp, AnAsapSessionOnTheAirAsTsharkReadsIt)
{
    ftmr(kAp, 1, req_params(0, 11, 1, 5));
    ASSERT_EQ(used(), 1u);
    resp_ctxt *rc = ctx(0);
    EXPECT_EQ(rc->ftm_state, RTT_RESP_ST_FTM1);
    std::vector<sent_ftm> all = ftms();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].params) << "the first FTM carries the answer";
    EXPECT_EQ(all[0].status, 1u);
    EXPECT_EQ(all[0].dialog, 1u);
    EXPECT_EQ(all[0].follow, 0u);
    // Each completion gives the exchange's times, which the next FTM
    // carries.
    for (uint64_t k = 1; k <= 6 && rc->ftm_state != RTT_RESP_ST_FREE; k++) {
        done(rc, 0, k * 1000000, k * 1000000 + 100000);
        for (const sent_ftm &s : ftms())
            all.push_back(s);
    }
    ASSERT_EQ(all.size(), 5u) << "the burst's five, the first FTM the first of them";
    const uint8_t want_dialog[5] = {1, 2, 3, 4, 0};
    for (uint32_t i = 1; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all[i].dialog, want_dialog[i]);
        EXPECT_EQ(all[i].follow, want_dialog[i - 1]);
        EXPECT_EQ(all[i].tod, i * 1000000ull);
        EXPECT_EQ(all[i].toa, i * 1000000ull + 100000);
        EXPECT_FALSE(all[i].params);
    }
    EXPECT_EQ(used(), 0u) << "the session ends with its last FTM";
    EXPECT_EQ(rtt_->arb_active & 1u, 0u) << "the responder role is given back";

    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string path = test_support::run_path("ftm_resp_asap.pcap");
    ASSERT_TRUE(hw_air::write_pcap(path, hw_air::PCAP_LINK_RADIOTAP));
    EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                         " -T fields -E separator=, -e wlan.fixed.category_code"
                                         " -e wlan.fixed.publicact -e wlan.fixed.dialog_token"
                                         " -e wlan.fixed.followup_dialog_token -e wlan.fixed.ftm_tod"
                                         " -e wlan.fixed.ftm.param.status_indication -e _ws.malformed 2>/dev/null"),
              "4,0x21,0x01,0x00,0,0x0001,\n4,0x21,0x02,0x01,1000000,,\n4,0x21,0x03,0x02,2000000,,\n"
              "4,0x21,0x04,0x03,3000000,,\n4,0x21,0x00,0x04,4000000,,\n");
}

TEST_F(FtmResp, AnAsapSessionsFirstFtmIsTheFirstOfItsFirstBurstsFtms)
{
    // The first FTM, with the answer, counts among the first burst's FTMs
    // per burst: the burst is that many FTMs in all, tokens rising from 1,
    // and the session's last has token 0 (an only FTM carries it itself).
    // A session of more bursts then waits for its next trigger.
    struct row {
        uint8_t exp, ftms;
        std::vector<uint8_t> dialogs;
        uint32_t state_after;
    };
    const row rows[] = {
        {0, 1, {0}, RTT_RESP_ST_FREE},
        {0, 2, {1, 0}, RTT_RESP_ST_FREE},
        {0, 5, {1, 2, 3, 4, 0}, RTT_RESP_ST_FREE},
        {1, 1, {1}, RTT_RESP_ST_BETWEEN},
        {1, 3, {1, 2, 3}, RTT_RESP_ST_BETWEEN},
    };
    uint16_t seq = 40;
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "bursts 2^" << (int)r.exp << ", " << (int)r.ftms << " FTMs");
        ftmr(kAp, 1, req_params(r.exp, 11, 1, r.ftms, r.exp != 0 ? 9 : 0), seq++);
        resp_ctxt *rc = ctx(0);
        ASSERT_EQ(rc->ftm_state, RTT_RESP_ST_FTM1);
        std::vector<sent_ftm> all = ftms();
        for (int k = 0; k < 8 && rc->ftm_state != RTT_RESP_ST_FREE && rc->ftm_state != RTT_RESP_ST_BETWEEN; k++) {
            done(rc, 0, 1000u * (k + 1), 1000u * (k + 1) + 100);
            for (const sent_ftm &f : ftms())
                all.push_back(f);
        }
        std::vector<uint8_t> dialogs;
        for (const sent_ftm &f : all)
            dialogs.push_back(f.dialog);
        EXPECT_EQ(dialogs, r.dialogs);
        ASSERT_FALSE(all.empty());
        EXPECT_TRUE(all[0].params) << "the first carries the answer";
        for (size_t i = 1; i < all.size(); i++)
            EXPECT_EQ(all[i].follow, all[i - 1].dialog) << i;
        EXPECT_EQ(rc->ftm_state, r.state_after);
        if (rc->ftm_state != RTT_RESP_ST_FREE)
            ftmr(kAp, 0, {}, seq++);
        EXPECT_EQ(used(), 0u);
    }
}

TEST_F(FtmResp, AnInitiatorsReservedOrSuccessfulStatusIsServed)
{
    // An initiator's request carries status indication 0 (reserved) as
    // this firmware's initiator sends it, or 1: both get the answer.
    for (uint8_t status : {0, 1}) {
        SCOPED_TRACE(status);
        uint8_t mac[6] = {0x02, 0x66, 0, 0, 0, status};
        const size_t before = used();
        ftmr(mac, 1, req_params(0, 11, 1, 5, 0, status));
        EXPECT_EQ(used(), before + 1);
        const std::vector<sent_ftm> s = ftms();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_TRUE(s[0].params);
        EXPECT_EQ(s[0].status, 1u) << "successful";
    }
}

TEST_F(FtmResp, RequestsTheResponderRefuses)
{
    struct row {
        const char *what;
        bytes elements;
        const char *log;
        bool failure_ftm;
    };
    const bytes rp = rtt_frames::ranging_params({0, 6, 1, 2, 3, 4, 5, 6});
    const row rows[] = {
        {"both parameter elements",
         rtt_frames::cat({req_params(0, 11, 1, 5), rp}),
         "wlan_rtt_check_iftmr_ie: ERR: 11mc and 11az both IEs present together",
         false},
        {"an element past the frame", {206, 12, 1, 2}, "wlan_rtt_check_iftmr_ie: received invalid FTMR frame", false},
        {"an FTM Parameters element of length 8", {206, 8, 1, 0, 0, 0, 0, 0, 0, 0}, nullptr, false},
        {"an LCI request of length 5",
         rtt_frames::cat({req_params(0, 11, 1, 5), {38, 5, 1, 0, 8, 1, 0}}),
         nullptr,
         false},
        {"status indication 2", req_params(0, 11, 1, 5, 0, 2), "END_FTM_INVALID_REQUEST", true},
        {"an LCI request of token 0", rtt_frames::cat({req_params(0, 11, 1, 5), {38, 4, 0, 0, 8, 1}}), nullptr, true},
        {"no parameters", {38, 4, 1, 0, 8, 1}, nullptr, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        log0_ = wlan_log_mem_written();
        ftmr(kAp, 1, r.elements);
        EXPECT_EQ(used(), 0u);
        if (r.log != nullptr)
            EXPECT_EQ(logs(r.log).size(), 1u);
        const std::vector<sent_ftm> s = ftms();
        if (r.failure_ftm) {
            ASSERT_EQ(s.size(), 1u);
            EXPECT_TRUE(s[0].params);
            EXPECT_EQ(s[0].status, 2u) << "incapable";
            done(ctx(RTT_RESP_SPARE), 0);
            EXPECT_EQ(ctx(RTT_RESP_SPARE)->ftm_state, RTT_RESP_ST_FREE);
        } else {
            EXPECT_TRUE(s.empty());
        }
        EXPECT_EQ(rtt_->arb_active & 1u, 0u);
    }
    EXPECT_TRUE(events().empty()) << "refusals are not the host's";
}

TEST_F(FtmResp, ASeventeenthInitiatorIsBusy)
{
    uint8_t mac[6] = {0x02, 0x55, 0, 0, 0, 0};
    for (uint8_t i = 0; i < 16; i++) {
        mac[5] = i;
        ftmr(mac, 1, req_params(0, 11, 1, 5));
    }
    EXPECT_EQ(used(), 16u);
    EXPECT_EQ(ftms().size(), 16u);
    mac[5] = 16;
    ftmr(mac, 1, req_params(0, 11, 1, 5));
    EXPECT_EQ(logs("RTT_RESP_BUSY").size(), 1u);
    const std::vector<sent_ftm> s = ftms();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].status, 2u) << "a failure FTM";
    EXPECT_EQ(used(), 16u);
    // The same initiator again finds its own session.
    mac[5] = 3;
    log0_ = wlan_log_mem_written();
    ftmr(mac, 1, req_params(0, 11, 1, 5), 2);
    EXPECT_EQ(logs("RTT_RESP_CTXT_EXIST").size(), 1u);
    EXPECT_EQ(used(), 16u);
    wlan_rtt_terminate_all_ftm_resp_context(rtt_);
    EXPECT_EQ(used(), 0u);
    EXPECT_EQ(rtt_->arb_active & 1u, 0u);
}

TEST_F(FtmResp, RetriesStopsAndDuplicates)
{
    // A stop from an initiator without a session changes nothing.
    ftmr(kAp, 0, {});
    EXPECT_EQ(logs("RTT_ERROR_REPORT :RTT_GET_INVALID_TMR_STOP").size(), 1u);
    EXPECT_EQ(used(), 0u);
    EXPECT_TRUE(ftms().empty());

    // A retransmitted request of the same sequence number is dropped.
    ftmr(kAp, 1, req_params(0, 11, 1, 3), 7);
    ASSERT_EQ(ftms().size(), 1u);
    ftmr(kAp, 1, req_params(0, 11, 1, 3), 7, true);
    EXPECT_EQ(logs("Duplicate FTM frame received, drop!!").size(), 1u);
    EXPECT_TRUE(ftms().empty());

    // A failed FTM goes again up to five times with its tokens; status 2
    // ends the burst at once.
    resp_ctxt *rc = ctx(0);
    done(rc, 0, 10, 20);
    ASSERT_EQ(rc->ftm_state, RTT_RESP_ST_BURST);
    EXPECT_EQ(ftms().size(), 1u);
    for (int i = 0; i < 5; i++) {
        done(rc, 1);
        const std::vector<sent_ftm> s = ftms();
        ASSERT_EQ(s.size(), 1u) << "retry " << i;
        EXPECT_EQ(s[0].dialog, 2u);
        EXPECT_EQ(s[0].follow, 1u);
    }
    done(rc, 1);
    EXPECT_TRUE(ftms().empty()) << "no sixth retry";
    EXPECT_EQ(used(), 0u) << "the only burst ended";

    ftmr(kAp, 1, req_params(0, 11, 1, 3), 8);
    rc = ctx(0);
    done(rc, 0);
    (void)ftms();
    done(rc, 2);
    EXPECT_TRUE(ftms().empty()) << "status 2 is not retried";
    EXPECT_EQ(used(), 0u);

    // A stop from the initiator ends its session.
    ftmr(kAp, 1, req_params(0, 11, 1, 3), 9);
    EXPECT_EQ(used(), 1u);
    ftmr(kAp, 0, {}, 10);
    EXPECT_EQ(used(), 0u);
    EXPECT_TRUE(events().empty());
}

TEST_F(FtmResp, TheDialogTokenWrapsTo1)
{
    ftmr(kAp, 1, req_params(0, 11, 1, 5));
    resp_ctxt *rc = ctx(0);
    rc->dialog = 254;
    done(rc, 0);
    done(rc, 0);
    done(rc, 0);
    std::vector<sent_ftm> s = ftms();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[1].dialog, 255u);
    EXPECT_EQ(s[2].dialog, 1u) << "255 wraps to 1";
    EXPECT_EQ(s[2].follow, 255u);
    EXPECT_EQ(s[3].dialog, 2u);
}

TEST_F(FtmResp, ANonAsapSessionGetsAPartialTsfInItsSlot)
{
    struct row {
        uint64_t ref, now;
        uint32_t slot;
        uint64_t start;
    };
    const row rows[] = {
        {0, 0, 0, 900000},
        {0, 0, 3, 3 * 128571},
        {1000, 5000000, 6, 1000 + 5 * 900000 + 6 * 128571},
        {0, 900000 - 20000, 0, 900000},
        {0, 900000 - 19999, 0, 1800000},
    };
    for (const row &r : rows)
        EXPECT_EQ(wlan_rtt_resp_slot_start(r.ref, r.now, r.slot, 20000), r.start);

    uint8_t mac[6] = {0x02, 0x66, 0, 0, 0, 0};
    for (uint8_t i = 0; i < 3; i++) {
        mac[5] = i;
        ftmr(mac, 1, req_params(1, 11, 0, 2, 18));
    }
    ASSERT_EQ(used(), 3u);
    EXPECT_EQ(rtt_->resp_slot_bitmap, 0x07u);
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        resp_ctxt *rc = ctx(i);
        EXPECT_EQ(rc->slot, i);
        const uint64_t in_cycle = (rc->next_burst_tsf - rtt_->resp_ref_tsf) % RTT_RESP_CYCLE_US;
        EXPECT_EQ(in_cycle, i * RTT_RESP_SLOT_US) << "the burst starts with its slot";
        const uint16_t ptsf = (uint16_t)(rc->params[5] | rc->params[6] << 8);
        EXPECT_EQ(ptsf, (uint16_t)(rc->next_burst_tsf >> 10));
        EXPECT_EQ(rc->params[7] & 4u, 0u) << "not ASAP";
        EXPECT_EQ(rc->params[9], 18u) << "a multiple of the cycle";
        done(rc, 0, 1000000 + i, 2000000 + i);
        EXPECT_EQ(rc->ftm_state, RTT_RESP_ST_WAIT_SLOT);
    }
    (void)ftms();
    // A trigger in the slot starts the burst with the TSF sync element;
    // the first burst's first FTM follows up nothing, the answer's
    // exchange lying outside the burst.
    resp_ctxt *rc = ctx(1);
    rc->next_burst_tsf = wlan_rtt_resp_now_tsf();
    mac[5] = 1;
    ftmr(mac, 1, {}, 5);
    EXPECT_EQ(rc->ftm_state, RTT_RESP_ST_BURST);
    EXPECT_NE(rc->tsf_sync, 0u);
    std::vector<sent_ftm> burst = ftms();
    ASSERT_EQ(burst.size(), 1u);
    EXPECT_EQ(burst[0].dialog, 2u);
    EXPECT_EQ(burst[0].follow, 0u);
    EXPECT_EQ(burst[0].tod, 0u);
    EXPECT_EQ(burst[0].toa, 0u);
    EXPECT_TRUE(burst[0].sync) << "the trigger's TSF sync information";
    // Once it is acknowledged, the burst's next FTM goes without it.
    done(rc, 0, 3000000, 3000100);
    burst = ftms();
    ASSERT_EQ(burst.size(), 1u);
    EXPECT_EQ(burst[0].follow, 2u);
    EXPECT_FALSE(burst[0].sync);
    // One far from its slot gets the stop FTM.
    rc = ctx(2);
    rc->next_burst_tsf = wlan_rtt_resp_now_tsf() + 5 * RTT_RESP_SLOT_US;
    mac[5] = 2;
    ftmr(mac, 1, {}, 5);
    const std::vector<sent_ftm> s = ftms();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].dialog, 0u) << "the stop FTM";
}

TEST_F(FtmResp, AFailedOnlyBurstAtAPartialTsfGetsOneMoreChance)
{
    ftmr(kAp, 1, req_params(0, 11, 0, 2));
    resp_ctxt *rc = ctx(0);
    done(rc, 0);
    ASSERT_EQ(rc->ftm_state, RTT_RESP_ST_WAIT_SLOT);
    for (uint16_t attempt = 0; attempt < 2; attempt++) {
        SCOPED_TRACE(attempt);
        (void)ftms();
        rc->next_burst_tsf = wlan_rtt_resp_now_tsf();
        ftmr(kAp, 1, {}, (uint16_t)(2 + attempt));
        ASSERT_EQ(rc->ftm_state, RTT_RESP_ST_BURST);
        for (int i = 0; i < 6; i++)
            done(rc, 3);
        EXPECT_EQ(ftms().size(), 6u) << "the FTM and its five retries";
        if (attempt == 0) {
            EXPECT_EQ(rc->ftm_state, RTT_RESP_ST_WAIT_SLOT) << "the next trigger gets another burst";
            EXPECT_EQ(rc->tsf_sync, 0u);
        }
    }
    EXPECT_EQ(used(), 0u) << "only one more chance";
}

TEST_F(FtmResp, StaleSessionsEndInTheHouseKeeping)
{
    // A waiting session is stale 900001 us after its last burst, or after
    // its next burst was due when that is later: a burst period that
    // equals the responder cycle, or a slot almost a cycle ahead, does
    // not end a session whose initiator triggers a little late.
    struct row {
        const char *what;
        uint32_t state;
        uint64_t age; /* of the last burst, us */
        int64_t due;  /* when the next burst is due, us from now */
        bool ends;
    };
    const row rows[] = {
        {"waiting for its slot 900001 us", RTT_RESP_ST_WAIT_SLOT, 900001, -900001, true},
        {"between bursts 900001 us", RTT_RESP_ST_BETWEEN, 900001, -900001, true},
        {"waiting 900000 us", RTT_RESP_ST_WAIT_SLOT, 900000 - 50, -(900000 - 50), false},
        {"in a burst", RTT_RESP_ST_BURST, 5000000, -5000000, false},
        {"between bursts, its trigger 3 ms late", RTT_RESP_ST_BETWEEN, 900439, -3000, false},
        {"negotiated a second ago, its slot ahead", RTT_RESP_ST_WAIT_SLOT, 1000000, 100000, false},
        {"between bursts, overdue 900001 us", RTT_RESP_ST_BETWEEN, 1800001, -900001, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ftmr(kAp, 1, req_params(0, 11, 0, 2));
        ASSERT_EQ(used(), 1u);
        resp_ctxt *rc = ctx(0);
        rc->ftm_state = r.state;
        const uint64_t now = wlan_rtt_resp_now_tsf();
        rc->last_burst_tsf = now - r.age;
        rc->next_burst_tsf = (uint64_t)((int64_t)now + r.due);
        wlan_rtt_resp_house_keeping(rtt_);
        EXPECT_EQ(used(), r.ends ? 0u : 1u);
        wlan_rtt_terminate_all_ftm_resp_context(rtt_);
        EXPECT_EQ(rtt_->resp_slot_bitmap, 0u) << "the slot is given back";
        (void)ftms();
    }
}

TEST_F(FtmResp, AnAsapSessionsNextBurstIsServedWhenItsTriggerComesAPeriodAfterTheLastOneStarted)
{
    // Two ASAP bursts of three FTMs a responder cycle apart: the
    // initiator triggers the second a burst period after the first one
    // started, which is more than 900001 us after it ended.
    ftmr(kAp, 1, req_params(1, 11, 1, 3, 9));
    resp_ctxt *rc = ctx(0);
    ASSERT_EQ(rc->ftm_state, RTT_RESP_ST_FTM1);
    for (int k = 0; k < 4 && rc->ftm_state != RTT_RESP_ST_BETWEEN; k++)
        done(rc, 0);
    ASSERT_EQ(rc->ftm_state, RTT_RESP_ST_BETWEEN);
    (void)ftms();
    // The responder's clock is the image's: the session's times move back
    // by what passed until the trigger, 900,500 us after the burst ended.
    const uint64_t passed = wlan_rtt_resp_now_tsf() - rc->last_burst_tsf + 900500;
    rc->last_burst_tsf -= passed;
    rc->next_burst_tsf -= passed;
    ftmr(kAp, 1, {}, 2);
    std::vector<sent_ftm> burst = ftms();
    ASSERT_EQ(burst.size(), 1u);
    EXPECT_FALSE(burst[0].params) << "a burst's FTM, not a refusal";
    EXPECT_EQ(burst[0].dialog, 4u) << "after the first burst's three";
    EXPECT_EQ(rc->ftm_state, RTT_RESP_ST_BURST);
    for (int k = 0; k < 3 && rc->ftm_state != RTT_RESP_ST_FREE; k++) {
        done(rc, 0);
        for (const sent_ftm &f : ftms())
            burst.push_back(f);
    }
    ASSERT_EQ(burst.size(), 3u);
    EXPECT_EQ(burst[2].dialog, 0u) << "the last FTM of the last burst";
    EXPECT_EQ(used(), 0u);
}

TEST_F(FtmResp, TheFtmsTakeTheRequestedWidthOrMoveToAWiderChannel)
{
    struct row {
        const char *what;
        uint32_t phymode; /* the vdev's, on 5180 MHz */
        uint8_t format, asap;
        uint8_t wider, tx_bw;
        uint32_t wide_phymode, wide_centre;
        /* The first FTM's PHY on the air: it goes on the vdev's channel,
         * at its width for a session bound for a wider one. */
        uint8_t first_preamble, first_bw;
    };
    const row rows[] = {
        {"VHT20 asked on VHT20", 8, 10, 0, 0, 0, 0, 0, 3, 0},
        {"VHT80 asked on VHT20", 8, 13, 0, 1, 2, 10, 5210, 3, 0},
        {"VHT80 asked on VHT20, ASAP", 8, 13, 1, 0, 0, 0, 0, 3, 0},
        {"HE160 asked on HE20", 16, 21, 0, 1, 3, 19, 5250, 4, 0},
        {"VHT20 asked on VHT80", 10, 10, 0, 0, 0, 0, 0, 3, 0},
        {"no preference on VHT80", 10, 0, 0, 0, 2, 0, 0, 3, 2},
        {"VHT40 asked on VHT80", 10, 12, 0, 0, 1, 0, 0, 3, 1},
        {"VHT80 asked on a legacy channel", 0, 13, 0, 0, 0, 0, 0, 3, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        bss_info_.phymode = r.phymode;
        ftm_answer a;
        a.asap = r.asap;
        a.ftms = 5;
        a.format = r.format;
        a.min_delta = 0;
        ftmr(kAp, 1, a.element());
        ASSERT_EQ(used(), 1u);
        resp_ctxt *rc = ctx(0);
        EXPECT_EQ(rc->req_higher_bw, r.wider);
        EXPECT_EQ(rc->tx_bw, r.tx_bw);
        EXPECT_EQ((rc->tx_rate >> 12) & 0xFu, r.tx_bw) << "the rate word's bandwidth";
        if (r.wider) {
            EXPECT_EQ(rc->hbw_chan.mhz, 5180u);
            EXPECT_EQ(rc->hbw_chan.phy_mode, r.wide_phymode);
            EXPECT_EQ(rc->hbw_chan.center_freq1, r.wide_centre);
        }
        const std::vector<sent_ftm> first = ftms();
        ASSERT_EQ(first.size(), 1u);
        EXPECT_TRUE(first[0].fixed) << "an HT or later rate";
        EXPECT_EQ(first[0].preamble, r.first_preamble);
        EXPECT_EQ(first[0].bw, r.first_bw);
        wlan_rtt_terminate_resp_context(rc);
        EXPECT_EQ(used(), 0u);
        (void)ftms();
    }
}

TEST_F(FtmResp, TheNextSessionsChannelIsGrantedAndAWiderOneRefusedEndsItsSession)
{
    // A session at a partial TSF on the vdev's own width waits for its
    // slot; the house-keeping of the next request asks for its channel,
    // which the vdev serves at once.  A session that asked for a wider
    // width moves to it after its first FTM; no scheduler here gives it,
    // and the session ends.
    bss_info_.phymode = 8;
    ftm_answer a;
    a.asap = 0;
    a.ftms = 5;
    a.format = 10;
    ftmr(kAp, 1, a.element());
    resp_ctxt *rc = ctx(0);
    ASSERT_EQ(rc->req_higher_bw, 0u);
    done(rc, 0);
    ASSERT_EQ(rc->ftm_state, RTT_RESP_ST_WAIT_SLOT);
    EXPECT_EQ(rtt_->resp_chan_state, RTT_CHAN_NONE) << "no move for the vdev's own width";
    log0_ = wlan_log_mem_written();
    const uint8_t other[6] = {0x02, 0x77, 0, 0, 0, 1};
    a.format = 13;
    ftmr(other, 1, a.element());
    EXPECT_EQ(rtt_->resp_chan_state, RTT_CHAN_GRANTED) << "the waiting session's channel";
    EXPECT_EQ(rtt_->resp_chan_ctxt, rc->index);
    EXPECT_EQ(logs("wlan_rtt_resp_chan_switch: start_tsf:").size(), 1u);
    EXPECT_EQ(logs("Channel Granted(Responder)").size(), 1u);
    EXPECT_EQ(rc->ftm_state, RTT_RESP_ST_WAIT_SLOT);
    resp_ctxt *wide = ctx(1);
    ASSERT_EQ(wide->req_higher_bw, 1u);
    wlan_rtt_terminate_resp_context(rc);
    EXPECT_EQ(rtt_->resp_chan_state, RTT_CHAN_NONE) << "the ended session's channel is given back";
    done(wide, 0);
    EXPECT_EQ(logs("wlan_rtt_resp_chan_switch (req_higher_bw): chan.dump").size(), 1u);
    EXPECT_EQ(wide->ftm_state, RTT_RESP_ST_FREE) << "a wider channel refused ends the session";
    EXPECT_EQ(rtt_->resp_chan_state, RTT_CHAN_NONE);
    EXPECT_EQ(used(), 0u);
    (void)ftms();
}

TEST_F(FtmResp, AStationWithoutTheRoleTellsTheHost)
{
    vdev_.ic_opmode = WLAN_IC_OPMODE_STA;
    wlan_rtt_resp_role_set(rtt_, vdev_.vdev_id, 1);
    ftmr(kAp, 1, req_params(0, 11, 1, 5));
    EXPECT_EQ(used(), 1u) << "a station given the role answers";
    wlan_rtt_terminate_all_ftm_resp_context(rtt_);
    (void)ftms();
    wlan_rtt_resp_role_set(rtt_, vdev_.vdev_id, 0);
    ftmr(kAp, 1, req_params(0, 11, 1, 5));
    EXPECT_EQ(used(), 0u);
    EXPECT_TRUE(ftms().empty());
    const std::vector<host::rtt::rsp> e = rtt_msgs::caught();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].head.status, RTT_ERR_NO_RESP_ROLE);
    EXPECT_EQ(e[0].head.req_id, 0u);
    EXPECT_EQ(rtt_->resp_role_refused, 1u);
}

TEST_F(FtmResp, TheOffloadManagerHandsFtmRequestsToTheResponder)
{
    const bytes f = rtt_frames::ftmr(kOwn, kAp, 1, req_params(0, 11, 1, 5));
    offldmgr_rxbuf buf{};
    buf.frame = f.data();
    buf.len = (uint32_t)f.size();
    EXPECT_EQ(wlan_rtt_nondata_rx_handler(nullptr, OFLD_FRM_ACTION, &buf), 1u);
    EXPECT_EQ(used(), 1u);
    bytes other = f;
    other[25] = 33; /* an FTM is not a request */
    buf.frame = other.data();
    EXPECT_EQ(wlan_rtt_nondata_rx_handler(nullptr, OFLD_FRM_ACTION, &buf), 0u);
    buf.len = 26;
    buf.frame = f.data();
    EXPECT_EQ(wlan_rtt_nondata_rx_handler(nullptr, OFLD_FRM_ACTION, &buf), 0u) << "too short";
}

}  // namespace
