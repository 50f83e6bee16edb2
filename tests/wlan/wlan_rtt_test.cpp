/*
 * Ranging on the WLAN layer, driven as the host drives it: ranging
 * messages built by the host peer's builder go through wlan_wmi_oem_req,
 * and the events caught on their way to HTC are decoded by the host
 * peer's decoder.  The test thread is "WLAN RT0" with a virtual timer
 * list, so the scheduler, the DFS dwell and the station responder's timer
 * run when the test moves time.  The WAL has no pdev here: a one-sided
 * frame cannot be sent, so a context whose channel is granted ends at
 * once (the frames themselves are shown end to end).
 */
#include <gtest/gtest.h>

#include <array>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hostif/wmi/wmi_evt.h"
#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/rtt_msgs.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/testing/wal_concurrency_testing.h"
#include "wal/wal_dev.h"
#include "wlan/offldmgr.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/resmgr/resmgr_types.h"
#include "wlan/rtt/wlan_rtt.h"
#include "wlan/rtt/wlan_rtt_chan.h"
#include "wlan/rtt/wlan_rtt_ctxt.h"
#include "wlan/rtt/wlan_rtt_init.h"
#include "wlan/rtt/wlan_rtt_pasn.h"
#include "wlan/rtt/wlan_rtt_report.h"
#include "wlan/rtt/wlan_rtt_ut.h"

namespace {

namespace rtt = host::rtt;
using rtt_msgs::meas_req;
using rtt_msgs::peer;
using wmi_capture::g_sent;

constexpr uint32_t kDfsInfo = 1u << 10; /* the channel TLV's DFS bit */
constexpr uint32_t kChan = 2437;

class RttTest : public wlan_test::WlanDevTest<4> {
protected:
    virtual_rt0::Thread rt0_;
    wlan_bss_info bss_[4]{};
    wlan_pm_arbiter arb_{};
    wlan_rtt_ctxt *rtt_ = nullptr;
    uint32_t log0_ = 0;
    uint32_t hist0_ = 0;

    void SetUp() override
    {
        WlanDevTest::SetUp();
        ASSERT_TRUE(rt0_.enter());
        wlan_pm_arb_pool_init(16);
        wlan_pm_arb_init(&arb_, 0, nullptr);
        pdev_->pm_arb = &arb_;
        /* vdev 0 a started station, 1 a started access point, 2 a station
         * of sub-mode 2 that is not started. */
        vdev(0, WLAN_IC_OPMODE_STA, 0, true);
        vdev(1, WLAN_IC_OPMODE_AP, 0, true);
        vdev(2, WLAN_IC_OPMODE_STA, 2, false);
        rtt_ = static_cast<wlan_rtt_ctxt *>(wlan_rtt_init(dev_));
        ASSERT_NE(rtt_, nullptr);
        log0_ = wlan_log_mem_written();
        wmi_evt_hist_get(&hist0_);
    }
    void TearDown() override
    {
        wlan_rtt_deinit();
        pdev_->pm_arb = nullptr;
        wlan_pm_arb_pool_init(WLAN_PM_ARB_CLIENTS);
        rt0_.leave();
        WlanDevTest::TearDown();
    }
    wlan_vdev *vdev(uint32_t id, uint8_t mode, uint8_t sub, bool started)
    {
        wlan_vdev *v = dev_->vdev_tbl[id];
        v->vdev_state = 0;
        v->ic_opmode = mode;
        v->sub_opmode = sub;
        v->mac_id = 0;
        const uint8_t mac[6] = {0x00, 0x03, 0x7f, 0x00, 0x00, (uint8_t)(0x10 + id)};
        memcpy(v->mac_addr, mac, 6);
        bss_[id].chan_mhz = kChan;
        bss_[id].band_center_freq1 = kChan;
        v->bss_info = started ? &bss_[id] : nullptr;
        v->is_up = started;
        return v;
    }
    void send(uint32_t client, const std::vector<uint8_t> &m)
    {
        wlan_wmi_oem_req(client, m.data(), (uint32_t)m.size());
    }
    std::vector<rtt::rsp> events() { return rtt_msgs::caught(); }
    /* {sub-type, status} of every ranging event caught. */
    std::vector<std::pair<uint32_t, uint32_t>> seq()
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const rtt::rsp &r : events())
            out.push_back({r.head.sub_type, r.head.status});
        return out;
    }
    /* Event ids handed to the WMI send since SetUp (from the history). */
    std::vector<uint32_t> sent_ids()
    {
        uint32_t next = 0;
        const wmi_evt_hist_rec *h = wmi_evt_hist_get(&next);
        std::vector<uint32_t> out;
        for (uint32_t i = hist0_; i != next; i = (i + 1) % WMI_EVT_HIST_RECS)
            out.push_back(h[i].event_id);
        return out;
    }
    uint32_t slots() const { return rtt_->init_ctxt_usage_flags; }
    std::vector<wlan_test::log_rec> logs(const std::string &prefix) { return wlan_test::logs_since(log0_, prefix); }
    void clear() { g_sent.clear(); }
};

using ev = std::pair<uint32_t, uint32_t>;

/* ---- error reports ----------------------------------------------------------------------- */

TEST_F(RttTest, ErrorReportsGoToTheirClientsOnly)
{
    struct row {
        uint32_t client;
        bool at_htc;       /* handed to HTC */
        uint32_t event_id; /* 0: nothing sent */
        bool logged;
    };
    const row rows[] = {
        {0, true, 0x27004, false},
        {1, false, 0x01027004, false},
        {2, false, 0, false},
        {7, false, 0, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.client);
        clear();
        wmi_evt_hist_get(&hist0_);
        log0_ = wlan_log_mem_written();
        const int32_t rc = RTT_ERROR_WMI_EVENT(r.client, rtt_, 9, 0x1234, nullptr);
        EXPECT_EQ(rc, r.event_id != 0 ? 0 : -1);
        EXPECT_EQ(events().size(), r.at_htc ? 1u : 0u);
        const std::vector<uint32_t> ids = sent_ids();
        if (r.event_id != 0) {
            ASSERT_EQ(ids.size(), 1u);
            EXPECT_EQ(ids[0], r.event_id);
        } else {
            EXPECT_TRUE(ids.empty());
        }
        EXPECT_EQ(logs("wlan_rtt_is_wmi_event_to_send: invalid client_id").size(), r.logged ? 1u : 0u);
    }
}

TEST_F(RttTest, ErrorReportLayout)
{
    struct row {
        uint32_t reason;
        bool wait; /* word 5 holds a wait */
    };
    rtt_->pmac_id = 0;
    for (const row &r : {row{0, false}, row{6, false}, row{29, true}, row{30, true}}) {
        SCOPED_TRACE(r.reason);
        clear();
        (void)RTT_ERROR_WMI_EVENT(0, rtt_, r.reason, 77, nullptr);
        const std::vector<rtt::rsp> e = events();
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].head.sub_type, 5u);
        EXPECT_EQ(e[0].head.req_id, 77u);
        EXPECT_EQ(e[0].head.status, r.reason);
        EXPECT_EQ(e[0].head.last, 1u) << "no context: the request ended";
        EXPECT_EQ(e[0].head.pmac_id, 0u);
        if (r.wait)
            EXPECT_NE(e[0].head.wait_us, 0xFFFFFFFFu);
        else
            EXPECT_EQ(e[0].head.wait_us, 0xFFFFFFFFu);
        EXPECT_TRUE(e[0].has_peer);
    }
}

/* The error report's bytes: byte-array header, head and peer TLV. */
TEST_F(RttTest, ErrorReportGoldenBytes)
{
    rtt_->pmac_id = 255;
    (void)RTT_ERROR_WMI_EVENT(0, rtt_, 6, 0x0102, nullptr);
    ASSERT_EQ(g_sent.size(), 1u);
    const std::vector<uint8_t> want = wmi_capture::le_words({
        0x0011002C, /* byte array of 44 bytes */
        0x00210018,
        5,          /* head: sub-type 5 */
        0x01060102, /* last, reason 6, request 0x102 */
        0,
        255,
        0xFFFFFFFF, /* fragment word, pmac, no wait */
        0x00290014,
        0,
        0,
        0,
        0, /* peer TLV */
    });
    EXPECT_EQ(g_sent[0].payload(), want);
}

/* ---- the check and the dispatch ---------------------------------------------------------- */

TEST_F(RttTest, MessagesCheckedBeforeDispatch)
{
    std::vector<uint8_t> not_tlv = rtt::message({rtt::head(1, 5), {34, {1, 2}}});
    not_tlv[2] = 31; /* head tag 31 */
    std::vector<uint8_t> past = rtt::message({rtt::head(1, 5), {34, {1, 2}}});
    past[16] = 60;
    std::vector<uint8_t> huge(RTT_MSG_BUF_BYTES + 4, 0);
    {
        const std::vector<uint8_t> h = rtt::message({rtt::head(25, 9)});
        std::copy(h.begin(), h.end(), huge.begin());
    }
    struct row {
        const char *what;
        std::vector<uint8_t> m;
        std::vector<ev> want;
        const char *log;
    };
    const row rows[] = {
        {"a head of another tag", not_tlv, {}, "_wlan_wmi_oem_req: Non TLV format msg received; tlv_head: %d"},
        {"a TLV past the end", past, {{5, 0}}, nullptr},
        {"larger than the command buffer", huge, {{5, 0}}, nullptr},
        {"an unknown sub-type", rtt::message({rtt::head(5, 5)}), {{5, 0}}, nullptr},
        {"a capability request", rtt::message({rtt::head(1, 5), {34, {1, 2}}}), {{2, 0x13}}, nullptr},
        {"a short capability request is padded", rtt::message({rtt::head(1, 5), {34, {}}}), {{2, 0x13}}, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear();
        log0_ = wlan_log_mem_written();
        send(0, r.m);
        EXPECT_EQ(seq(), r.want);
        if (r.log != nullptr) {
            const auto l = logs(r.log);
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(l[0].args[0], 31u);
        }
    }
}

/* ---- admission --------------------------------------------------------------------------- */

TEST_F(RttTest, AdmissionFailuresFreeEverySlot)
{
    std::vector<rtt::peer> ten;
    for (uint8_t i = 0; i < 10; i++)
        ten.push_back(peer(i));
    auto mb = [](uint8_t n, uint32_t report) {
        rtt::peer p = peer(n, 2, 2, 5, report);
        p.meas_params1 = 1u << 4; /* one burst exponent: multi-burst */
        return p;
    };
    struct row {
        const char *what;
        std::vector<uint8_t> m;
        std::vector<ev> want;
    };
    const row rows[] = {
        {"sta_num 11", meas_req(1, ten, kChan, 11), {{5, 3}, {5, 0}}},
        {"sta_num above the peers sent", meas_req(1, {peer(1)}, kChan, 3), {{5, 0}}},
        {"a third multi-burst peer", meas_req(1, {mb(1, 3), mb(2, 3), mb(3, 3)}), {{5, 23}, {5, 0}}},
        {"multi-burst without report type 3", meas_req(1, {mb(1, 2)}), {{5, 24}, {5, 0}}},
        {"an unknown vdev type", meas_req(1, {peer(1, 6)}), {{5, 5}, {5, 0}}},
        {"no vdev of the type", meas_req(1, {peer(1, 4)}), {{5, 5}, {5, 0}}},
        {"a vdev not started", meas_req(1, {peer(1, 5)}), {{5, 4}, {5, 0}}},
        {"report types 2 and 0 mixed", meas_req(1, {peer(1, 2, 1, 5, 2), peer(2, 2, 1, 5, 0)}), {{5, 14}, {5, 0}}},
        {"report types 3 and 0 mixed", meas_req(1, {peer(1, 2, 1, 5, 3), peer(2, 2, 1, 5, 0)}), {{5, 15}, {5, 0}}},
        {"two channels",
         [] {
             rtt::meas_req r;
             r.num_chan = 2;
             r.peers = {peer(1)};
             return rtt::message(rtt::meas_req_tlvs(r));
         }(),
         {{5, 21}, {5, 0}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear();
        send(0, r.m);
        EXPECT_EQ(seq(), r.want);
        EXPECT_EQ(slots(), 0u);
        EXPECT_EQ(rtt_->running_client, RTT_CLIENT_NONE) << "the radio's ranging work ended";
        EXPECT_EQ(rtt_->multi_burst_peers, 0u);
    }
}

TEST_F(RttTest, VdevTypesMapToModes)
{
    struct row {
        uint32_t type;
        uint32_t rc;
        uint8_t mode, sub;
    };
    const row rows[] = {
        {1, 0, 2, 0}, {2, 0, 1, 0}, {3, 0, 4, 0}, {4, 0, 2, 3}, {5, 0, 1, 2}, {0, 1, 0, 0}, {6, 1, 0, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.type);
        uint8_t mode = 0xEE, sub = 0xEE;
        EXPECT_EQ(wlan_rtt_vdev_type_mode(r.type, &mode, &sub), r.rc);
        if (r.rc == 0) {
            EXPECT_EQ(mode, r.mode);
            EXPECT_EQ(sub, r.sub);
        }
    }
}

/* A DFS channel keeps the first context in its dwell: the request runs. */
TEST_F(RttTest, ARunningRequestIsKeptFromOthers)
{
    send(0, meas_req(1, {peer(1), peer(2)}, kChan, -1, kDfsInfo));
    ASSERT_EQ(slots(), 0x3u);
    ASSERT_NE(rtt_->curr_init, nullptr);
    init_ctxt *const running = rtt_->curr_init;
    EXPECT_TRUE(events().empty());

    send(0, meas_req(1, {peer(3)}, kChan, -1, kDfsInfo));
    EXPECT_EQ(seq(), (std::vector<ev>{{5, 22}}));
    EXPECT_EQ(slots(), 0x3u) << "the running request is untouched";
    EXPECT_EQ(rtt_->curr_init, running);

    clear();
    wmi_evt_hist_get(&hist0_);
    send(1, meas_req(2, {peer(4)}, kChan, -1, kDfsInfo));
    EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{0x01027004})) << "client 1's answer";
    {
        /* Its head, as the event history keeps it: sub-type 5, reason 29
         * for request 2, the request's last answer. */
        uint32_t next = 0;
        const wmi_evt_hist_rec *h = wmi_evt_hist_get(&next);
        const wmi_evt_hist_rec &rec = h[(next + WMI_EVT_HIST_RECS - 1) % WMI_EVT_HIST_RECS];
        EXPECT_EQ(wmi_capture::rd32(rec.payload + 8), 5u);
        EXPECT_EQ(wmi_capture::rd32(rec.payload + 12), 1u << 24 | 29u << 16 | 2u);
    }
    EXPECT_EQ(slots(), 0x3u);
    EXPECT_GT(wlan_rtt_expected_wait_us(rtt_), 50000u);
}

/* The wait another client is told: what every slot still needs (a
 * one-sided slot its time-out, a multi-burst FTM slot its bursts still to
 * come), less what the current one has run. */
TEST_F(RttTest, TheExpectedWaitCountsWhatEverySlotStillNeeds)
{
    auto one_sided = [](uint8_t n, uint32_t timeout_ms) {
        rtt::peer p = peer(n);
        p.timeout_ms = timeout_ms;
        return p;
    };
    send(0, meas_req(1, {one_sided(1, 100)}, kChan, -1, kDfsInfo));
    const uint32_t base = wlan_rtt_expected_wait_us(rtt_);
    (void)cancel_measurement_req(rtt_, RTT_VDEV_TYPE_ANY, RTT_REQ_ID_ANY, nullptr, 0, 0);
    struct row {
        const char *what;
        std::vector<rtt::peer> peers;
        int64_t more_us; /* than one peer of 100 ms */
    };
    rtt::peer mb = peer(3, 2, 2, 5, 3);
    mb.meas_params1 = 1u << 4 | 5u << 8; /* two bursts of code 5 (2 ms) */
    const row rows[] = {
        {"two peers of 100 ms", {one_sided(1, 100), one_sided(2, 100)}, 100000},
        {"one peer of 250 ms", {one_sided(1, 250)}, 150000},
        {"two bursts of 2 ms", {mb}, 4000 - 100000},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        send(0, meas_req(2, r.peers, kChan, -1, kDfsInfo));
        ASSERT_NE(slots(), 0u);
        EXPECT_EQ((int64_t)wlan_rtt_expected_wait_us(rtt_) - (int64_t)base, r.more_us);
        (void)cancel_measurement_req(rtt_, RTT_VDEV_TYPE_ANY, RTT_REQ_ID_ANY, nullptr, 0, 0);
        ASSERT_EQ(slots(), 0u);
    }
    /* One of the two bursts done: only the other is waited for. */
    send(0, meas_req(3, {mb}, kChan, -1, kDfsInfo));
    ASSERT_NE(rtt_->curr_init, nullptr);
    rtt_->curr_init->num_burst_done = 1;
    EXPECT_EQ((int64_t)wlan_rtt_expected_wait_us(rtt_) - (int64_t)base, 2000 - 100000);
}

TEST_F(RttTest, ClientZeroTakesTheRadioFromClientOne)
{
    send(1, meas_req(1, {peer(1), peer(2)}, kChan, -1, kDfsInfo));
    ASSERT_EQ(slots(), 0x3u);
    EXPECT_EQ(rtt_->running_client, 1u);
    wmi_evt_hist_get(&hist0_);
    send(0, meas_req(2, {peer(3)}, kChan, -1, kDfsInfo));
    const std::vector<uint32_t> ids = sent_ids();
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x01027004, 0x01027004})) << "client 1 told of both contexts";
    EXPECT_EQ(rtt_->running_client, 0u);
    ASSERT_NE(rtt_->curr_init, nullptr);
    EXPECT_EQ(rtt_->curr_init->req_id, 2u);
    EXPECT_EQ(__builtin_popcount(slots()), 1);
}

TEST_F(RttTest, FtmFramesPerBurstAreCapped)
{
    send(0, meas_req(1, {peer(1, 2, 2, 40), peer(2, 2, 2, 12)}, kChan, -1, kDfsInfo));
    ASSERT_EQ(slots(), 0x3u);
    EXPECT_EQ(rtt_->init[0].ftm_per_burst, 31u);
    EXPECT_EQ(rtt_->init[1].ftm_per_burst, 12u);
}

TEST_F(RttTest, TenPeersTakeAllTenSlots)
{
    std::vector<rtt::peer> ten;
    for (uint8_t i = 0; i < 10; i++)
        ten.push_back(peer(i));
    send(0, meas_req(1, ten, kChan, -1, kDfsInfo));
    EXPECT_EQ(slots(), 0x3FFu);
    EXPECT_TRUE(events().empty()) << "no false error 3 for the tenth";
}

/* ---- scheduling -------------------------------------------------------------------------- */

TEST_F(RttTest, PeersAreServedInSlotOrder)
{
    send(0, meas_req(1, {peer(1), peer(2), peer(3)}));
    for (int i = 0; i < 4; i++)
        rt0_.run();
    const auto starts = logs("wlan_rtt_init_handler: Starting initiator");
    ASSERT_EQ(starts.size(), 3u);
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(starts[i].args[2], i) << "init_idx";
    EXPECT_EQ(logs("All requests done nothing to schedule").size(), 1u);
    EXPECT_EQ(logs("wlan_rtt_exit_clean").size(), 1u);
    EXPECT_EQ(slots(), 0u);
    EXPECT_EQ(rtt_->running_client, RTT_CLIENT_NONE);
}

/* Each context's start sets up its report buffer; a context on a vdev
 * other than the one the channel was granted for takes that vdev's place,
 * with the log, and a context on the same vdev does not. */
TEST_F(RttTest, AContextOnAnotherVdevThanTheGrantsTakesItsPlace)
{
    struct row {
        const char *what;
        std::vector<uint32_t> vdev_types; /* of the request's peers */
        size_t other_vdev_logs;
    };
    const row rows[] = {
        {"both on the station", {2, 2}, 0},
        {"the station, then the access point", {2, 1}, 1},
        {"the station, the access point, the station", {2, 1, 2}, 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t since = wlan_log_mem_written();
        std::vector<rtt::peer> peers;
        for (size_t i = 0; i < r.vdev_types.size(); i++)
            peers.push_back(peer((uint8_t)(i + 1), r.vdev_types[i]));
        send(0, meas_req(1, peers));
        for (size_t i = 0; i < peers.size(); i++)
            rt0_.run();
        EXPECT_EQ(slots(), 0u);
        const auto bufs = wlan_test::logs_since(since, "wlan_rtt_buffer_init() p_pdev_rtt_ctxt");
        ASSERT_EQ(bufs.size(), peers.size());
        for (uint32_t i = 0; i < bufs.size(); i++)
            EXPECT_EQ(bufs[i].args[3], i) << "the context's index";
        EXPECT_EQ(wlan_test::logs_since(since, "RTT request on a different vdev than the one set during channel change")
                      .size(),
                  r.other_vdev_logs);
        EXPECT_EQ(rtt_->pm_arb_vdev, nullptr) << "forgotten at the exit";
        clear();
    }
}

TEST_F(RttTest, AzSessionsWaitForTheirPeerAndFtmRequestsWithoutARadioFail)
{
    // An 802.11az session to a station the vdev does not know waits for
    // the host to make its peer, and ends with reason 40 when it does not
    // within 5 s; an 802.11mc session runs, but with no WAL pdev its FTM
    // request cannot go (reason 11).
    rtt::peer az = peer(1, 2, 2);
    az.meas_params2 = 1;
    send(0, meas_req(1, {az}));
    EXPECT_TRUE(seq().empty());
    EXPECT_EQ(slots(), 1u);
    rt0_.advance(5000 * 1000);
    EXPECT_EQ(seq(), (std::vector<ev>{{5, 40}}));
    EXPECT_EQ(slots(), 0u);
    clear();
    send(0, meas_req(2, {peer(1, 2, 2)}));
    EXPECT_EQ(seq(), (std::vector<ev>{{5, 11}}));
    EXPECT_EQ(slots(), 0u);
    EXPECT_EQ(rtt_->ftmr_tx_fail, 1u);
}

/* A single-peer (sps) request starts its measurement only after its
 * interval; one of two peers is refused with reason 3. */
TEST_F(RttTest, ASinglePeerRequestWaitsForItsInterval)
{
    auto sps_req = [](uint32_t req_id, std::vector<rtt::peer> peers) {
        rtt::meas_req r;
        r.req_id = req_id;
        r.sps = 1;
        r.sps_interval_ms = 40;
        r.ch.mhz = r.ch.center_freq1 = kChan;
        r.peers = std::move(peers);
        return rtt::message(rtt::meas_req_tlvs(r));
    };
    send(0, sps_req(4, {peer(1), peer(2)}));
    EXPECT_EQ(seq(), (std::vector<ev>{{5, 3}, {5, 0}}));
    EXPECT_EQ(slots(), 0u);
    clear();
    log0_ = wlan_log_mem_written();
    send(0, sps_req(3, {peer(1)}));
    EXPECT_EQ(slots(), 1u);
    rt0_.advance(39000);
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(logs("wlan_rtt_init_handler_pt2").empty()) << "nothing measured within the interval";
    rt0_.advance(1000);
    EXPECT_EQ(logs("wlan_rtt_init_handler_pt2").size(), 1u);
    /* Without a WAL pdev the frame cannot go: the request ends reporting
     * its frames not acknowledged. */
    EXPECT_EQ(seq(), (std::vector<ev>{{5, 6}}));
    EXPECT_EQ(slots(), 0u);
    EXPECT_EQ(rtt_->flags & RTT_F_SPS, 0u);
}

TEST_F(RttTest, ADfsChannelWithoutBeaconEndsWithReason27)
{
    send(0, meas_req(1, {peer(1)}, kChan, -1, kDfsInfo));
    EXPECT_TRUE(events().empty());
    rt0_.advance(109000);
    EXPECT_TRUE(events().empty()) << "the dwell is 110 ms";
    rt0_.advance(1000);
    EXPECT_EQ(seq(), (std::vector<ev>{{5, 27}}));
    EXPECT_EQ(slots(), 0u);
}

/* A beacon heard on the ranging channel ends the DFS dwell and the
 * context goes on (here to its frame, which cannot go without a WAL pdev:
 * reason 6, not 27); a beacon of another channel changes nothing. */
TEST_F(RttTest, ABeaconOnTheDfsChannelEndsTheDwell)
{
    send(0, meas_req(1, {peer(1)}, kChan, -1, kDfsInfo));
    ASSERT_EQ(slots(), 1u);
    uint8_t beacon[36] = {0x80, 0x00};
    offldmgr_rxbuf buf{};
    buf.frame = beacon;
    buf.len = sizeof beacon;
    struct row {
        uint32_t mhz;
        bool ends;
    };
    for (const row &r : {row{kChan + 5, false}, row{kChan, true}}) {
        SCOPED_TRACE(r.mhz);
        rt0_.advance(50000);
        log0_ = wlan_log_mem_written();
        buf.chan_mhz = r.mhz;
        (void)wlan_rtt_nondata_rx_handler(nullptr, OFLD_FRM_BEACON, &buf);
        EXPECT_EQ(logs("RTT_CALL_FLOW: WLAN_RTT_BEACON_RX").size(), r.ends ? 1u : 0u);
        EXPECT_EQ(slots(), r.ends ? 0u : 1u);
    }
    rt0_.advance(110000);
    EXPECT_EQ(seq(), (std::vector<ev>{{5, 6}})) << "the dwell ended: no reason 27";
}

/* A vdev that goes down or stops, or pauses while the ranging channel is
 * held, ends the ranging on it (reason 4); other vdevs' notifications and
 * a pause before the grant change nothing; the vdev stops telling ranging
 * once no context uses it. */
TEST_F(RttTest, AVdevGoingDownEndsTheRangingOnIt)
{
    struct row {
        const char *what;
        uint32_t vdev, code;
        bool granted, ends;
    };
    const row rows[] = {
        {"another vdev goes down", 1, 2, false, false},
        {"a pause before the grant", 0, 8, false, false},
        {"a pause while granted", 0, 8, true, true},
        {"the vdev stops", 0, 3, false, true},
        {"the vdev goes down", 0, 2, false, true},
    };
    wlan_vdev *v0 = dev_->vdev_tbl[0];
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear();
        send(0, meas_req(1, {peer(1)}, kChan, -1, kDfsInfo));
        ASSERT_EQ(slots(), 1u);
        ASSERT_NE(wlan_vdev_evt_handler_find(
                      static_cast<wlan_vdev_evt_entry *>(v0->evt_head), wlan_rtt_vdev_notify_handler, rtt_),
                  nullptr);
        if (r.granted)
            rtt_->chan_state = RTT_CHAN_GRANTED;
        wlan_vdev_event note{};
        note.code = r.code;
        wlan_vdev_event_notify(dev_->vdev_tbl[r.vdev], &note);
        EXPECT_EQ(seq(), r.ends ? (std::vector<ev>{{5, 4}}) : std::vector<ev>{});
        EXPECT_EQ(slots(), r.ends ? 0u : 1u);
        (void)cancel_measurement_req(rtt_, RTT_VDEV_TYPE_ANY, RTT_REQ_ID_ANY, nullptr, 0, 0);
        ASSERT_EQ(slots(), 0u);
        EXPECT_EQ(wlan_vdev_evt_handler_find(
                      static_cast<wlan_vdev_evt_entry *>(v0->evt_head), wlan_rtt_vdev_notify_handler, rtt_),
                  nullptr);
    }
}

TEST_F(RttTest, CancelOfTwoSlots)
{
    send(0, meas_req(7, {peer(1), peer(2)}, kChan, -1, kDfsInfo));
    ASSERT_EQ(slots(), 0x3u);
    EXPECT_EQ(cancel_measurement_req(rtt_, RTT_VDEV_TYPE_ANY, 7, nullptr, 1, 1), 1u);
    EXPECT_EQ(seq(), (std::vector<ev>{{5, 4}, {5, 4}}));
    EXPECT_EQ(slots(), 0u);
    EXPECT_EQ(rtt_->running_client, RTT_CLIENT_NONE);
}

TEST_F(RttTest, HostCancel)
{
    struct row {
        const char *what;
        uint32_t cancel_id;
        uint32_t status, nothing;
        uint32_t slots_after;
    };
    const row rows[] = {
        {"an unknown request", 99, 0x1F, 1, 0x3},
        {"the running request", 7, 0x13, 0, 0},
    };
    send(0, meas_req(7, {peer(1), peer(2)}, kChan, -1, kDfsInfo));
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear();
        send(0, rtt::message({rtt::head(20, 40), {52, {r.cancel_id}}}));
        const std::vector<rtt::rsp> e = events();
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].head.sub_type, 21u);
        EXPECT_EQ(e[0].head.req_id, 40u);
        EXPECT_EQ(e[0].head.status, r.status);
        EXPECT_EQ(rtt::tlv_words(e[0], 53), (std::vector<uint32_t>{r.cancel_id, r.nothing}));
        EXPECT_EQ(slots(), r.slots_after);
    }
}

/* An aggregated report in three fragments: each carries its index, its
 * payload length and the request's token; the host peer joins them. */
TEST_F(RttTest, AggregatedReportFragments)
{
    rtt_->report_token = 31;
    send(0, meas_req(5, {peer(1, 2, 1, 5, 2)}, kChan, -1, kDfsInfo));
    ASSERT_NE(rtt_->curr_init, nullptr);
    EXPECT_EQ(rtt_->report_token, 1u) << "31 is followed by 1";
    clear();
    /* Three halves as the WAL hands them: 12 bytes before the message, 28
     * of byte-array header and head, then the payload. */
    const uint32_t lens[] = {28 + 40, 28 + 8, 28};
    std::vector<uint8_t> joined_want;
    for (uint32_t i = 0; i < 3; i++) {
        std::vector<uint8_t> half(12 + lens[i], 0);
        for (uint32_t k = 40; k < half.size(); k++)
            half[k] = (uint8_t)(i * 50 + k);
        joined_want.insert(joined_want.end(), half.begin() + 40, half.end());
        wlan_rtt_send_measurement_report_hdl(rtt_, i < 2 ? 1u : 0u, half.data(), lens[i]);
    }
    const std::vector<rtt::rsp> e = events();
    ASSERT_EQ(e.size(), 3u);
    rtt::frag_joiner j;
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e[i].head.sub_type, 4u);
        EXPECT_EQ(e[i].head.req_id, 5u);
        EXPECT_EQ(e[i].head.status, 0x13u);
        EXPECT_EQ(e[i].head.frag_idx, i);
        EXPECT_EQ(e[i].head.more, i < 2 ? 1u : 0u);
        EXPECT_EQ(e[i].head.frag_len, lens[i] - 28);
        EXPECT_EQ(e[i].head.token, 1u);
        EXPECT_EQ(e[i].head.last, i == 2 ? 1u : 0u);
        const std::vector<uint8_t> p = g_sent[i].payload();
        EXPECT_EQ(j.add(e[i], p.data() + 4, p.size() - 4), i == 2);
    }
    EXPECT_EQ(j.payload, joined_want);
    EXPECT_EQ(rtt_->frag_idx, 0u) << "back to 0 after the last";
}

/* ---- the page log ------------------------------------------------------------------------ */

/* The page log's lines since the last mark: {direction, caller, stop count}. */
struct page_line {
    uint32_t dir, caller, stops;
    bool operator==(const page_line &) const = default;
};

/* The outermost ranging handler is traced at its entry and its exit while
 * the session arbiter is idle, and its exit that finds it idle is a stop;
 * with the arbiter busy only the debug switch traces; a handler inside
 * another traces its depth. */
TEST_F(RttTest, ThePageLogTracesTheOutermostHandler)
{
    auto lines = [this] {
        std::vector<page_line> v;
        for (const wlan_test::log_rec &l : logs("wlan_rtt_page_log: "))
            v.push_back({l.args[0], l.args[1], l.args[2]});
        return v;
    };
    const uint32_t cmd = RTT_PAGE_LOG_CALLER(wlan_wmi_oem_req);
    const uint32_t stops = rtt_->page_log_stops;
    send(0, rtt::message({rtt::head(1, 3), {34, {1, 0}}}));
    EXPECT_EQ(lines(), (std::vector<page_line>{{'>', cmd, stops}, {'<', cmd, stops + 1}})) << "a capability request";

    /* The request takes the arbiter: its exit is not traced nor a stop. */
    log0_ = wlan_log_mem_written();
    send(0, meas_req(1, {peer(1)}, kChan, -1, kDfsInfo));
    ASSERT_EQ(slots(), 1u);
    EXPECT_EQ(lines(), (std::vector<page_line>{{'>', cmd, stops + 1}}));
    EXPECT_EQ(rtt_->page_log_stops, stops + 1);

    /* The DFS dwell ends on its timer: the request ends and frees the
     * arbiter, so the timer handler's exit is traced and counted. */
    log0_ = wlan_log_mem_written();
    rt0_.advance(110000);
    ASSERT_EQ(slots(), 0u);
    EXPECT_EQ(lines(), (std::vector<page_line>{{'<', RTT_PAGE_LOG_CALLER(wlan_rtt_dfs_timeout), stops + 2}}));

    /* The debug switch traces while the arbiter is busy; a nested handler
     * logs its depth only. */
    rtt_->page_log_debug = 1;
    log0_ = wlan_log_mem_written();
    send(0, meas_req(2, {peer(1)}, kChan, -1, kDfsInfo));
    wlan_rtt_page_log(rtt_, '>', 7);
    wlan_rtt_page_log(rtt_, '>', 8);
    wlan_rtt_page_log(rtt_, '<', 8);
    wlan_rtt_page_log(rtt_, '<', 7);
    EXPECT_EQ(lines(),
              (std::vector<page_line>{
                  {'>', cmd, stops + 2}, {'<', cmd, stops + 2}, {'>', 7, stops + 2}, {'<', 7, stops + 2}}));
    std::vector<std::vector<uint32_t>> nested;
    for (const wlan_test::log_rec &l : logs("wlan_rtt_page_log_reentrancy"))
        nested.push_back(l.args);
    EXPECT_EQ(nested, (std::vector<std::vector<uint32_t>>{{'>', '>', 8, 2}, {'<', '<', 8, 2}}));
    EXPECT_EQ(rtt_->page_log_entries, 0u);
    rtt_->page_log_debug = 0;
    (void)cancel_measurement_req(rtt_, RTT_VDEV_TYPE_ANY, RTT_REQ_ID_ANY, nullptr, 0, 0);
}

/* ---- power votes and the channel ---------------------------------------------------------- */

TEST_F(RttTest, PowerVotesOfTwoClients)
{
    struct row {
        const char *what;
        uint32_t state, client;
        uint32_t result; /* 255: not voted */
        bool awake;
    };
    const row rows[] = {
        {"initiator strong wake", 4, 0, 0, true},
        {"station responder holds", 3, 1, 0, true},
        {"initiator releases", 0, 0, 255, true},
        {"station responder releases", 0, 1, 0, false},
        {"a MAC out of range", 4, 0, 255, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t mac = std::string(r.what) == "a MAC out of range" ? 2u : 0u;
        log0_ = wlan_log_mem_written();
        const uint32_t got = wlan_rtt_pm_arb_req(rtt_, mac, r.state, r.client);
        if (r.result == 255)
            EXPECT_EQ(got, 255u);
        else
            EXPECT_NE(got, 255u);
        EXPECT_EQ(arb_.state == WLAN_PM_ARB_AWAKE, r.awake);
        /* The arbiter resolves only what was voted, and logs the power
         * state it resolved to. */
        const auto resolved = logs("PS_STA_PM_ARB_RESOLVE");
        ASSERT_EQ(resolved.size(), r.result == 255 ? 0u : 1u);
        if (!resolved.empty())
            EXPECT_EQ((resolved[0].args[0] >> 16) & 0xFFu,
                      r.awake ? (uint32_t)WLAN_PM_ARB_PWR_AWAKE : (uint32_t)WLAN_PM_ARB_PWR_SLEEP);
    }
}

/* A context that voted its vdev's MAC awake and is granted its channel on
 * the other MAC takes its vote there: every vote it took is given back
 * when it ends, and a context that never voted gives back none. */
TEST_F(RttTest, TheContextsPowerVoteFollowsTheGrantedMac)
{
    vdev(3, WLAN_IC_OPMODE_STA, 0, true)->mac_id = 1;
    auto votes = [this] {
        std::vector<std::pair<uint32_t, uint32_t>> v; /* {MAC, state} of the initiator's votes */
        for (const wlan_test::log_rec &l : logs("wlan_rtt_pm_arb_req(): "))
            if (l.args[2] == RTT_PM_CLIENT_INIT)
                v.push_back({l.args[0], l.args[1]});
        return v;
    };
    /* The context as it waits for its grant: its vdev's MAC voted awake,
     * the channel asked for. */
    send(0, meas_req(1, {peer(1)}, kChan, -1, kDfsInfo));
    ASSERT_NE(rtt_->curr_init, nullptr);
    init_ctxt *ic = rtt_->curr_init;
    ASSERT_EQ(ic->pm_state, RTT_PM_RELEASED) << "no vote during the dwell";
    (void)wlan_rtt_pm_arb_req(rtt_, 0, RTT_PM_STATE_STRONG_WAKE, RTT_PM_CLIENT_INIT);
    ic->pm_state = 0;
    ic->dfs_flags &= (uint8_t)~RTT_DFS_RUNNING;
    rtt_->chan_req_sync = 0;
    rtt_->chan_state = RTT_CHAN_REQUESTED;
    log0_ = wlan_log_mem_written();
    RTT_CHANNEL_SWITCH_GRANT(rtt_, RESMGR_CHREQ_EV_GRANT, 1);
    EXPECT_EQ(logs("pm arbibtration mac id(%d) not same as channel granted pmac mac id(%d)").size(), 1u);
    const std::vector<std::pair<uint32_t, uint32_t>> after = votes();
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], std::make_pair(0u, (uint32_t)RTT_PM_STATE_RELEASE));
    EXPECT_EQ(after[1], std::make_pair(1u, (uint32_t)RTT_PM_STATE_STRONG_WAKE));
    EXPECT_EQ(slots(), 0u) << "no WAL pdev: its frame cannot go and it ends";
    EXPECT_EQ(rtt_->pm_client_bitmap[0], 0u) << "nothing left voted on the first MAC";
    EXPECT_EQ(rtt_->pm_client_bitmap[1], 0u);
    vdev(3, WLAN_IC_OPMODE_STA, 0, false);
}

TEST_F(RttTest, AGrantOnANarrowerChannelDowngradesTheFormat)
{
    struct row {
        const char *what;
        uint32_t preamble, bw; /* asked: 1 HT, 2 VHT, 3 HE; 0 20 MHz to 3 160 */
        uint32_t vdev_phymode; /* the granted channel's */
        uint32_t want_bw, want_fmt;
        bool logged;
    };
    const row rows[] = {
        {"VHT 80 granted on 40", 2, 2, 12, 1, 12, true},
        {"HE 160 granted on 80", 3, 3, 13, 2, 19, true},
        {"HT 40 granted on 20", 1, 1, 11, 0, 9, true},
        {"VHT 40 granted on 80", 2, 1, 13, 1, 12, false},
        {"VHT 80 granted on 80", 2, 2, 10, 2, 13, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear();
        log0_ = wlan_log_mem_written();
        bss_[0].phymode = r.vdev_phymode;
        rtt::peer p = peer(1);
        p.preamble = r.preamble;
        p.bw = r.bw;
        send(0, meas_req(1, {p}, kChan, -1, kDfsInfo));
        ASSERT_NE(rtt_->curr_init, nullptr);
        init_ctxt *ic = rtt_->curr_init;
        EXPECT_EQ(ic->chnl_format, wlan_rtt_chnl_format(r.preamble, r.bw)) << "as asked";
        wlan_rtt_grant_bw_downgrade(ic, dev_->vdev_tbl[0]);
        EXPECT_EQ(ic->bw, r.want_bw);
        EXPECT_EQ(ic->chnl_format, r.want_fmt);
        EXPECT_EQ(logs("Downgraded the BW").size(), r.logged ? 1u : 0u);
        (void)cancel_measurement_req(rtt_, RTT_VDEV_TYPE_ANY, RTT_REQ_ID_ANY, nullptr, 0, 0);
        ASSERT_EQ(slots(), 0u);
    }
    bss_[0].phymode = 0;
}

TEST_F(RttTest, BandCentres)
{
    struct row {
        uint32_t mhz, bw, centre;
        const char *log;
    };
    const row rows[] = {
        {2412, 1, 2422, nullptr},
        {2437, 3, 0, "wlan_rtt_get_band_center_freq: Invalid band/bandwidth combination - chan.mhz: %u, bw: VHT160"},
        {2437, 2, 0, "wlan_rtt_get_band_center_freq: Invalid band/bandwidth combination - chan.mhz: %u, bw: VHT80"},
        {5180, 1, 5190, nullptr},
        {5200, 2, 5210, nullptr},
        {5240, 3, 5250, nullptr},
        {5955, 2, 5985, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.mhz);
        log0_ = wlan_log_mem_written();
        rtt_chan_rec c{};
        c.mhz = (uint16_t)r.mhz;
        EXPECT_EQ(wlan_rtt_get_band_center_freq(&c, r.bw), r.centre);
        if (r.log != nullptr)
            EXPECT_EQ(logs(r.log).size(), 1u);
    }
}

/* ---- the configuration sub-types ---------------------------------------------------------- */

TEST_F(RttTest, CapabilitiesCarryTheWidestChannel)
{
    struct row {
        uint32_t width;
        uint32_t bw_word;
    };
    const row rows[] = {{0, 0x0F070001}, {1, 0x0F070101}, {2, 0x0F070201}, {3, 0x0F070301}, {9, 0x0F070301}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.width);
        clear();
        wal_mac_hw_caps_get(0)->max_bw_code = r.width;
        send(0, rtt::message({rtt::head(1, 3), {34, {0x00020001, 5}}}));
        const std::vector<rtt::rsp> e = events();
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].head.sub_type, 2u);
        EXPECT_EQ(e[0].head.status, 0x13u);
        EXPECT_EQ(e[0].head.last, 1u);
        EXPECT_EQ(rtt::tlv_words(e[0], 35), (std::vector<uint32_t>{0x00010001, 3, 0, 0, 0, 0}));
        EXPECT_EQ(rtt::tlv_words(e[0], 36), (std::vector<uint32_t>{0x1F0A0B03, r.bw_word, 0xCA010203, 0x1F}));
    }
    wal_mac_hw_caps_get(0)->max_bw_code = 0;
}

std::vector<uint8_t> sta_resp(uint32_t req_id, uint32_t disable, uint32_t seconds)
{
    /* TLV 50: byte 12 disable, byte 16 seconds, bytes 24-36 the channel */
    return rtt::message({rtt::head(18, req_id), {50, {0, 0, disable, seconds, 0, 5180, 5180, 0, 10, 0, 0}}});
}

TEST_F(RttTest, StationResponderAnswers)
{
    send(0, sta_resp(1, 0, 5000));
    std::vector<rtt::rsp> e = events();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].head.sub_type, 19u);
    EXPECT_EQ(e[0].head.status, 26u);
    EXPECT_EQ(rtt::tlv_words(e[0], 38)[0], kChan) << "the connected station's channel";
    EXPECT_EQ(rtt_->sta_resp.duration_us, 5000000000ull) << "5000 s do not wrap";
    clear();
    send(0, sta_resp(2, 0, 5));
    e = events();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].head.status, 25u);
    EXPECT_EQ(rtt::tlv_words(e[0], 38), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));
    clear();
    send(0, meas_req(9, {peer(1)}));
    EXPECT_EQ(seq(), (std::vector<ev>{{5, 30}}));
    EXPECT_NE(events()[0].head.wait_us, 0xFFFFFFFFu);
    send(0, sta_resp(3, 1, 0));
    EXPECT_EQ(rtt_->flags & RTT_F_STA_RESP, 0u);
}

/* The station responder's vdev going down disables it; the vdev stops
 * telling ranging then. */
TEST_F(RttTest, TheStationRespondersVdevGoingDownDisablesIt)
{
    send(0, sta_resp(1, 0, 60));
    ASSERT_NE(rtt_->flags & RTT_F_STA_RESP, 0u);
    wlan_vdev *v0 = dev_->vdev_tbl[0];
    auto told = [&] {
        return wlan_vdev_evt_handler_find(
                   static_cast<wlan_vdev_evt_entry *>(v0->evt_head), wlan_rtt_vdev_notify_handler, rtt_) != nullptr;
    };
    EXPECT_TRUE(told());
    wlan_vdev_event note{};
    note.code = 2;
    wlan_vdev_event_notify(dev_->vdev_tbl[1], &note);
    EXPECT_NE(rtt_->flags & RTT_F_STA_RESP, 0u) << "another vdev";
    wlan_vdev_event_notify(v0, &note);
    EXPECT_EQ(rtt_->flags & RTT_F_STA_RESP, 0u);
    EXPECT_FALSE(told());
}

/* A migration's start ends every measurement and stops the station
 * responder, which stays enabled, its timer stopped, and restarts (awake
 * again, its timer running) at the migration's end. */
TEST_F(RttTest, AMigrationStopsRangingAndTheStationResponderResumesAfter)
{
    wlan_vdev *v0 = dev_->vdev_tbl[0];
    wlan_vdev_event note{};
    send(0, meas_req(1, {peer(1)}, kChan, -1, kDfsInfo));
    ASSERT_EQ(slots(), 1u);
    note.code = 18;
    wlan_vdev_event_notify(v0, &note);
    EXPECT_EQ(seq(), (std::vector<ev>{{5, 4}}));
    EXPECT_EQ(slots(), 0u);
    clear();

    send(0, sta_resp(2, 0, 10));
    ASSERT_NE(rtt_->flags & RTT_F_STA_RESP, 0u);
    EXPECT_EQ(arb_.state, WLAN_PM_ARB_AWAKE);
    rt0_.advance(4000000);
    wlan_vdev_event_notify(v0, &note);
    EXPECT_NE(rtt_->flags & RTT_F_STA_RESP, 0u) << "still enabled";
    EXPECT_NE(arb_.state, WLAN_PM_ARB_AWAKE) << "its vote released";
    rt0_.advance(20000000);
    EXPECT_NE(rtt_->flags & RTT_F_STA_RESP, 0u) << "its time does not run while stopped";
    note.code = 19;
    wlan_vdev_event_notify(v0, &note);
    EXPECT_EQ(arb_.state, WLAN_PM_ARB_AWAKE);
    /* Its timer runs again: at most the 10 s it was enabled for remain
     * (the time it ran is accounted on the system clock). */
    rt0_.advance(10000000);
    EXPECT_EQ(rtt_->flags & RTT_F_STA_RESP, 0u) << "ended within its duration";
    EXPECT_NE(arb_.state, WLAN_PM_ARB_AWAKE);
}

TEST_F(RttTest, StationResponderWaitsForAnotherClient)
{
    send(1, meas_req(1, {peer(1)}, kChan, -1, kDfsInfo));
    ASSERT_EQ(rtt_->running_client, 1u);
    send(0, sta_resp(4, 0, 5));
    const std::vector<rtt::rsp> e = events();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].head.status, 29u);
    EXPECT_GT(e[0].head.wait_us, 50000u);
    EXPECT_EQ(e[0].head.wait_us, wlan_rtt_expected_wait_us(rtt_)) << "the running request's wait";
    EXPECT_NE(e[0].head.wait_us, 0xFFFFFFFFu);
    EXPECT_EQ(rtt_->flags & RTT_F_STA_RESP, 0u);
}

/* The error reports that tell the host to wait: 29 carries what the
 * running request still needs, 30 what is left of the station responder's
 * enable; both decode with their request, the last flag and the pmac. */
TEST_F(RttTest, ErrorReportsOf29And30CarryTheWait)
{
    rtt_->pmac_id = 0;
    send(0, meas_req(1, {peer(1), peer(2)}, kChan, -1, kDfsInfo));
    ASSERT_EQ(slots(), 0x3u);
    clear();
    (void)RTT_ERROR_WMI_EVENT(0, rtt_, 29, 5, nullptr);
    std::vector<rtt::rsp> e = events();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].head.sub_type, 5u);
    EXPECT_EQ(e[0].head.req_id, 5u);
    EXPECT_EQ(e[0].head.status, 29u);
    EXPECT_EQ(e[0].head.last, 1u);
    EXPECT_EQ(e[0].head.pmac_id, 0u);
    EXPECT_EQ(e[0].head.wait_us, wlan_rtt_expected_wait_us(rtt_)) << "the two slots still to run";
    (void)cancel_measurement_req(rtt_, RTT_VDEV_TYPE_ANY, RTT_REQ_ID_ANY, nullptr, 0, 0);
    ASSERT_EQ(slots(), 0u);

    constexpr uint64_t kEnabledUs = 5000000; /* sta_resp(.., 5) */
    send(0, sta_resp(2, 0, 5));
    ASSERT_NE(rtt_->flags & RTT_F_STA_RESP, 0u);
    const uint64_t start = rtt_->sta_resp.start_us;
    clear();
    const uint64_t before = cmnos_time_us();
    send(0, meas_req(9, {peer(1)}));
    const uint64_t after = cmnos_time_us();
    e = events();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].head.sub_type, 5u);
    EXPECT_EQ(e[0].head.req_id, 9u);
    EXPECT_EQ(e[0].head.status, 30u);
    EXPECT_EQ(e[0].head.last, 1u);
    EXPECT_TRUE(e[0].has_peer);
    EXPECT_LE(e[0].head.wait_us, start + kEnabledUs - before) << "what is left of the enable";
    EXPECT_GE(e[0].head.wait_us, start + kEnabledUs - after);
    EXPECT_EQ(slots(), 0u);
    send(0, sta_resp(3, 1, 0));
    EXPECT_EQ(rtt_->flags & RTT_F_STA_RESP, 0u);
}

TEST_F(RttTest, DirectDmaConfiguration)
{
    struct row {
        const char *what;
        uint32_t client, word, status;
    };
    const row rows[] = {
        {"mode 3", 0, 0x13, 20},
        {"mode 1 from client 1", 1, 0x11, 20},
        {"enable mode 1", 0, 0x11, 19},
        {"another client while owned", 1, 0x10, 2},
        {"disable", 0, 0x01, 19},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear();
        wmi_evt_hist_get(&hist0_);
        send(r.client, rtt::message({rtt::head(22, 6, 0, 0xABCD), {54, {r.word}}}));
        if (r.client == 0) {
            const std::vector<rtt::rsp> e = events();
            ASSERT_EQ(e.size(), 1u);
            EXPECT_EQ(e[0].head.sub_type, 23u);
            EXPECT_EQ(e[0].head.status, r.status);
            EXPECT_EQ(e[0].head.wait_us, 0xABCDu) << "word 3 of the head echoed";
        } else {
            EXPECT_EQ(sent_ids().size(), 1u);
        }
    }
}

TEST_F(RttTest, ConfigurationAndLocationAreStored)
{
    send(0, rtt::message({rtt::head(25, 1), {57, {0, 0x11, 0, 0}}}));
    send(0, rtt::message({rtt::head(25, 1), {57, {1, 0x22, 0, 0}}}));
    send(0, rtt::message({rtt::head(25, 1), {57, {2, 0x33, 0x44, 40}}}));
    send(0, rtt::message({rtt::head(25, 1), {57, {9, 0x55, 0x66, 8}}}));
    EXPECT_EQ(rtt_->cfg_param[0], 0x11u);
    EXPECT_EQ(rtt_->cfg_param[1], 0x22u);
    EXPECT_EQ(rtt_->cfg_value64, 0x0000004400000033ull);
    EXPECT_EQ(rtt_->cfg_bit_len, 40u);
    EXPECT_TRUE(events().empty()) << "no answer";

    /* A civic location whose length byte says 255: one element holds it
     * only up to its own length byte. */
    std::vector<uint32_t> civic(65, 0x41414141);
    civic[0] = 0x414141FF;
    send(0, rtt::message({rtt::head(6, 1), {46, civic}}));
    EXPECT_EQ(rtt_->civic_elem[0], 39u);
    EXPECT_LE(rtt_->civic_elem[1], 255u);
    EXPECT_EQ(rtt_->civic_len, rtt_->civic_elem[1] + 2u);
    EXPECT_EQ(rtt_->civic_elem[4], 11u) << "civic location report";

    send(0, rtt::message({rtt::head(7, 1), {47, {1, 0, 2, 0, 3, 0x01020304, 0, 0, 0, 0, 0}}}));
    EXPECT_EQ(rtt_->lci_elem[0], 39u);
    EXPECT_EQ(rtt_->lci_elem[4], 8u) << "LCI report";
    EXPECT_EQ(rtt_->lci_len, rtt_->lci_elem[1] + 2u);
    EXPECT_TRUE(events().empty());
}

/* The civic location the host gives (its length byte, then the
 * location) is kept whole up to what one element's length byte can
 * carry besides the report's own six bytes, and never more than was
 * sent. */
TEST_F(RttTest, ACivicLocationIsKeptUpToOneElement)
{
    struct row {
        uint32_t len; /* the host's length byte */
        uint32_t kept;
    };
    constexpr uint32_t kElemMax = 255 - 6; /* length byte less token, mode, type, location type, subelement */
    const row rows[] = {{0, 0}, {10, 10}, {kElemMax, kElemMax}, {kElemMax + 1, kElemMax}, {255, kElemMax}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.len);
        std::vector<uint8_t> b(260, 0);
        b[0] = (uint8_t)r.len;
        for (size_t i = 1; i < b.size(); i++)
            b[i] = (uint8_t)(0x30 + i);
        std::vector<uint32_t> words;
        for (size_t i = 0; i < b.size(); i += 4)
            words.push_back(b[i] | b[i + 1] << 8 | b[i + 2] << 16 | (uint32_t)b[i + 3] << 24);
        send(0, rtt::message({rtt::head(6, 1), {46, words}}));
        EXPECT_EQ(rtt_->civic_elem[0], 39u);
        EXPECT_EQ(rtt_->civic_elem[1], r.kept + 6);
        EXPECT_EQ(rtt_->civic_elem[4], 11u) << "civic location report";
        EXPECT_EQ(rtt_->civic_elem[7], r.kept) << "the location subelement's length";
        EXPECT_EQ(rtt_->civic_len, r.kept + 8);
        EXPECT_TRUE(std::equal(b.begin() + 1, b.begin() + 1 + r.kept, rtt_->civic_elem + 8)) << "the host's bytes";
        EXPECT_TRUE(events().empty());
    }
}

}  // namespace

/* A peer update on an access point now on another channel than the
 * ranging channel disables the station responder; the same channel, an
 * access point of sub-mode 2 or a station change nothing. */
TEST_F(RttTest, AnAccessPointLeavingTheRangingChannelDisablesTheStationResponder)
{
    struct row {
        const char *what;
        uint32_t vdev;
        uint8_t sub;
        uint32_t mhz;
        bool disables;
    };
    const row rows[] = {
        {"access point on the ranging channel", 1, 0, kChan, false},
        {"access point of sub-mode 2 elsewhere", 1, 2, 5180, false},
        {"station elsewhere", 3, 0, 5180, false},
        {"access point elsewhere", 1, 0, 5180, true},
    };
    vdev(3, WLAN_IC_OPMODE_STA, 0, true);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear();
        send(0, sta_resp(1, 0, 60));
        ASSERT_NE(rtt_->flags & RTT_F_STA_RESP, 0u);
        ASSERT_EQ(rtt_->chan.mhz, kChan);
        wlan_vdev *v = dev_->vdev_tbl[r.vdev];
        v->sub_opmode = r.sub;
        bss_[r.vdev].chan_mhz = (uint16_t)r.mhz;
        ASSERT_EQ(wlan_rtt_vdev_notify_register(rtt_, v), 0u);
        wlan_vdev_event note{};
        note.code = 6;
        wlan_vdev_event_notify(v, &note);
        EXPECT_EQ((rtt_->flags & RTT_F_STA_RESP) == 0, r.disables);
        wlan_rtt_vdev_notify_release(rtt_, nullptr, v);
        bss_[r.vdev].chan_mhz = kChan;
        v->sub_opmode = 0;
        send(0, sta_resp(2, 1, 0));
        EXPECT_EQ(rtt_->flags & RTT_F_STA_RESP, 0u);
    }
}

/* A deleted peer is forgotten by the one-sided context that measured it,
 * which goes on (no report, its slot kept); another peer's deletion
 * leaves the context's peer alone. */
TEST_F(RttTest, ADeletedPeerIsForgottenByItsContext)
{
    send(0, meas_req(1, {peer(1)}, kChan, -1, kDfsInfo));
    ASSERT_EQ(slots(), 1u);
    init_ctxt *ic = &rtt_->init[0];
    wlan_peer gone{}, other{};
    memcpy(gone.mac, ic->dest_mac, 6);
    memcpy(other.mac, ic->dest_mac, 6);
    other.mac[5] ^= 0xFF;
    wlan_vdev_event note{};
    note.code = 7;
    ic->peer = &gone;
    note.data = (uintptr_t)&other;
    wlan_vdev_event_notify(dev_->vdev_tbl[0], &note);
    EXPECT_EQ(ic->peer, &gone);
    note.data = (uintptr_t)&gone;
    wlan_vdev_event_notify(dev_->vdev_tbl[0], &note);
    EXPECT_EQ(ic->peer, nullptr);
    EXPECT_EQ(slots(), 1u);
    EXPECT_TRUE(events().empty());
    (void)cancel_measurement_req(rtt_, RTT_VDEV_TYPE_ANY, RTT_REQ_ID_ANY, nullptr, 0, 0);
}

/* ---- the ranging unit test ---------------------------------------------------------------- */

/* The unit test's statuses, and the requests it does not make: without a
 * stored peer or channel nothing is admitted and nothing reaches the host. */
TEST_F(RttTest, TheUnitTestAnswersItsStatusAndNeedsAPeerAndAChannel)
{
    struct row {
        const char *name;
        std::vector<uint32_t> setup;
        std::vector<uint32_t> args;
        uint32_t status;
        const char *log; /* the log it leaves, or none */
    };
    const std::vector<uint32_t> req = {0, 3, 0, 1, 1, 0, 0, 0, 0};
    const std::vector<uint32_t> peer_set = {3, 2, 0, 0, 0, 0, 1};
    const std::vector<uint32_t> az_req = {20, 1, 3, 3, 2, 0, 7, 9, 0, 2, 10, 20, 5};
    const row rows[] = {
        {"no arguments", {}, {}, 14, nullptr},
        {"unknown sub-command", {}, {99}, 17, nullptr},
        {"request without its eight fields", {}, {0, 3, 0, 1, 1, 0, 0, 0}, 14, nullptr},
        {"masks without the force mask", {}, {16, 7}, 14, nullptr},
        {"maximum without its value", {}, {21}, 14, nullptr},
        {"channel of five words", {}, {1, 2437, 2437, 0, 0, 0}, 14, nullptr},
        {"request without a peer", {}, req, 0, "MAC address not configured"},
        {"request without a channel", peer_set, req, 0, "Channel not configured"},
        {"802.11az request without its twelve fields", {}, {20, 1, 3, 3, 2, 0, 7, 9, 0, 2, 10, 20}, 14, nullptr},
        {"802.11az request without a peer", {}, az_req, 0, "MAC address not configured"},
        {"802.11az request without a channel", peer_set, az_req, 0, "Channel not configured"},
        {"forced peer without its key", {}, {17, 2, 0, 0, 0, 0, 1, 1, 2, 3}, 14, nullptr},
        {"window without its third word", {}, {18, 12, 1, 2}, 14, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        clear();
        const uint32_t since = wlan_log_mem_written();
        if (!r.setup.empty())
            ASSERT_EQ(wlan_rtt_unit_test_cmd((uint32_t)r.setup.size(), r.setup.data(), 0), 0u);
        EXPECT_EQ(wlan_rtt_unit_test_cmd((uint32_t)r.args.size(), r.args.empty() ? nullptr : r.args.data(), 0),
                  r.status);
        const auto st = wlan_test::logs_since(since, "RTT_UNIT_TEST_CMD 2");
        ASSERT_FALSE(st.empty());
        EXPECT_EQ(st.back().args, std::vector<uint32_t>{r.status});
        if (r.log != nullptr)
            EXPECT_EQ(wlan_test::logs_since(since, r.log).size(), 1u);
        EXPECT_EQ(slots(), 0u);
        EXPECT_TRUE(seq().empty());
        rtt_->ut_peer_set = 0;
    }
}

/* Each 802.11az maximum of the unit test reaches the secure/repetition
 * word of the next 802.11az request, in its own field, the others kept. */
TEST_F(RttTest, TheUnitTestsAzMaximaReachTheNextRequestsRepetitionWord)
{
    auto az_request_word = [this](uint32_t req_id) {
        rtt::peer az = peer(1, 2, 2);
        az.meas_params2 = 1;
        send(0, meas_req(req_id, {az}));
        for (const init_ctxt &ic : rtt_->init)
            if (ic.req_id == req_id && (slots() & (1u << ic.index)))
                return ic.az_sec_rep;
        ADD_FAILURE() << "request " << req_id << " not admitted";
        return 0u;
    };
    const uint32_t base = az_request_word(1);
    struct row {
        uint32_t sub;
        uint32_t shift; /* the field of the word */
    };
    /* transmit STS <= 80 MHz, receive STS <= 80, transmit STS > 80, receive
     * STS > 80, transmit repetitions, receive repetitions */
    const row rows[] = {{21, 24}, {22, 16}, {23, 27}, {24, 19}, {25, 8}, {26, 11}};
    uint32_t req_id = 2;
    for (const row &r : rows) {
        for (uint32_t value : {5u, 0u}) {
            SCOPED_TRACE(testing::Message() << "sub " << r.sub << " value " << value);
            const uint32_t saved = rtt_->az.cap;
            const uint32_t args[2] = {r.sub, value};
            ASSERT_EQ(wlan_rtt_unit_test_cmd(2, args, 0), 0u);
            EXPECT_EQ(cancel_measurement_req(rtt_, RTT_VDEV_TYPE_ANY, RTT_REQ_ID_ANY, nullptr, 1, 0), 1u);
            EXPECT_EQ(az_request_word(req_id++), (base & ~(7u << r.shift)) | value << r.shift);
            rtt_->az.cap = saved;
        }
    }
}

/* The unit test's forced secure-LTF counter and key: the keys of any
 * counter are those of the forced one, the forced key replaces both LTF
 * keys while the SAC stays derived, and forcing ends with zero words. */
TEST_F(RttTest, TheUnitTestsForcedLtfCounterAndKeyReplaceTheDerivedOnes)
{
    using keys = std::array<uint8_t, RTT_SEC_LTF_KEY_BUF>;
    auto derive = [](uint64_t ctr) {
        keys k{};
        (void)wlan_rtt_11az_get_ista_rsta_tlf_keys(nullptr, nullptr, (uint32_t)ctr, (uint32_t)(ctr >> 32), k.data());
        return k;
    };
    auto ut = [](std::vector<uint32_t> a) { return wlan_rtt_unit_test_cmd((uint32_t)a.size(), a.data(), 0); };
    const keys of5 = derive(5), of9 = derive(0x1234'0000'0009ull);
    ASSERT_NE(of5, of9);
    ASSERT_EQ(ut({32, 1, 9, 0x1234}), 0u);
    EXPECT_EQ(derive(5), of9) << "the forced counter";
    ASSERT_EQ(ut({31, 0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C}), 0u);
    keys want = of9;
    for (uint32_t i = 0; i < 32; i++)
        want[2 + i] = (uint8_t)(i % 16);
    EXPECT_EQ(derive(5), want) << "the SAC of the forced counter, the forced key twice";
    ASSERT_EQ(ut({31, 0, 0, 0, 0}), 0u);
    ASSERT_EQ(ut({32, 0, 0, 0}), 0u);
    EXPECT_EQ(derive(5), of5) << "forcing ended";
    EXPECT_EQ(ut({31, 1, 2, 3}), 14u);
    EXPECT_EQ(ut({32, 1, 2}), 14u);
}

/* ---- multi-burst planning ----------------------------------------------------------------- */

namespace {

/* A multi-burst FTM session kept in slot i between its bursts: its last
 * burst started at start_us, its period in 100 ms, its duration code. */
void mb_waiting(wlan_rtt_ctxt *rtt, uint32_t i, uint64_t start_us, uint16_t period, uint8_t code)
{
    init_ctxt &ic = rtt->init[i];
    rtt->init_ctxt_usage_flags |= (uint16_t)(1u << i);
    ic.multi_burst = 1;
    ic.frame_type = RTT_FRAME_FTM;
    ic.tmr_subtype = 0;
    ic.state_flags |= RTT_IF_WAIT_BURST;
    ic.burst_start_us = start_us;
    ic.burst_period = period;
    ic.burst_duration = code;
}

}  // namespace

TEST_F(RttTest, TheMultiBurstPlanFindsTheEarliestNextBurstAndARunningOne)
{
    // At 1 s: the next multi-burst start is the earliest last start plus
    // period among the sessions waiting between bursts; a burst whose
    // duration (250 us x 2^(code - 2)) has not passed is running.
    constexpr uint64_t kNow = 1'000'000;
    struct sess {
        uint32_t slot;
        uint64_t start_us;
        uint16_t period;
        uint8_t code;
    };
    struct row {
        const char *what;
        uint32_t report_type;
        std::vector<sess> sessions;
        uint32_t not_waiting; /* a slot whose flag is cleared (none: 10) */
        uint32_t az_slot;     /* a slot made 802.11az (none: 10) */
        uint32_t next_slot;
        uint64_t next_start_us;
        uint32_t running_left_us;
    };
    const row rows[] = {
        {"no session", 3, {}, 10, 10, 10, 0, 0},
        {"one, its burst of 250 us over", 3, {{2, 900'000, 1, 2}}, 10, 10, 2, 1'000'000, 0},
        {"the earlier of two", 3, {{1, 950'000, 2, 2}, {4, 800'000, 3, 2}}, 10, 10, 4, 1'100'000, 0},
        {"a burst of 8 ms over", 3, {{3, 990'000, 1, 7}}, 10, 10, 3, 1'090'000, 0},
        {"a burst of 16 ms running", 3, {{3, 990'000, 1, 8}}, 10, 10, 3, 1'090'000, 6000},
        {"not a request of report type 3", 2, {{2, 900'000, 1, 2}}, 10, 10, 10, 0, 0},
        {"a session not between bursts", 3, {{2, 900'000, 1, 2}}, 2, 10, 10, 0, 0},
        {"an 802.11az session", 3, {{2, 900'000, 1, 2}}, 10, 2, 10, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        rtt_->req_report_type = (uint8_t)r.report_type;
        for (const sess &s : r.sessions)
            mb_waiting(rtt_, s.slot, s.start_us, s.period, s.code);
        if (r.not_waiting < RTT_MAX_INIT_CTXT)
            rtt_->init[r.not_waiting].state_flags &= (uint8_t)~RTT_IF_WAIT_BURST;
        if (r.az_slot < RTT_MAX_INIT_CTXT)
            rtt_->init[r.az_slot].tmr_subtype = 1;
        const rtt_mb_plan p = wlan_rtt_mb_plan(rtt_, kNow);
        EXPECT_EQ(p.next_slot, r.next_slot);
        if (r.next_slot < RTT_MAX_INIT_CTXT)
            EXPECT_EQ(p.next_start_us, r.next_start_us);
        EXPECT_EQ(p.burst_running, r.running_left_us != 0 ? 1u : 0u);
        EXPECT_EQ(p.running_left_us, r.running_left_us);
        for (init_ctxt &ic : rtt_->init) {
            ic.multi_burst = 0;
            ic.tmr_subtype = 0;
            ic.state_flags = 0;
            ic.burst_start_us = 0;
        }
        rtt_->init_ctxt_usage_flags = 0;
    }
}

TEST_F(RttTest, ASingleBurstPeerThatWouldCreepIntoTheNextMultiBurstWaits)
{
    // A request of report type 3 beside a multi-burst session kept in slot
    // 9: its single-burst FTM peer (a burst of 128 ms) is skipped while the
    // session's next burst starts within 128 ms, and served when it starts
    // later; the session itself is never served between its bursts.
    struct row {
        const char *what;
        uint16_t period; /* the session's, 100 ms; its last burst started now */
        bool served;
    };
    const row rows[] = {{"next burst in 100 ms", 1, false}, {"next burst in 300 ms", 3, true}};
    /* The ranging channel the session holds: the request's. */
    send(0, meas_req(7, {peer(2)}, kChan, -1, kDfsInfo));
    ASSERT_NE(rtt_->curr_init, nullptr);
    const rtt_chan_rec chan = rtt_->chan;
    (void)cancel_measurement_req(rtt_, RTT_VDEV_TYPE_ANY, RTT_REQ_ID_ANY, nullptr, 0, 0);
    ASSERT_EQ(slots(), 0u);
    clear();
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        rtt_->req_report_type = 3;
        rtt_->chan = chan;
        mb_waiting(rtt_, 9, cmnos_time_us(), r.period, 2);
        const uint32_t since = wlan_log_mem_written();
        rtt::peer single = peer(1, 2, 2, 5, 3);
        single.meas_params1 = 11u << 8; /* one burst of 128 ms */
        send(0, meas_req(1, {single}, kChan, -1, kDfsInfo));
        const uint32_t other = slots() & ~0x200u;
        ASSERT_EQ(__builtin_popcount(other), 1) << "the peer admitted beside the session";
        const uint32_t slot = (uint32_t)__builtin_ctz(other);
        EXPECT_EQ(rtt_->curr_init, r.served ? &rtt_->init[slot] : nullptr);
        const auto skipped = wlan_test::logs_since(since, "wlan_rtt_init_scheduler: Skipping initiator with index");
        ASSERT_EQ(skipped.size(), r.served ? 0u : 1u);
        if (!r.served)
            EXPECT_EQ(skipped[0].args, std::vector<uint32_t>{slot});
        rtt_->init_ctxt_usage_flags &= (uint16_t) ~(1u << 9);
        rtt_->init[9].multi_burst = 0;
        rtt_->init[9].state_flags = 0;
        (void)cancel_measurement_req(rtt_, RTT_VDEV_TYPE_ANY, RTT_REQ_ID_ANY, nullptr, 0, 0);
        ASSERT_EQ(slots(), 0u);
        clear();
    }
}

/* With no slot to serve and no burst running, the session whose next burst
 * comes first asks for the channel from that start (granted at once on its
 * vdev's own channel) and owns the request while no context is current: a
 * grant leaves the channel granted for it, an end or a refusal leaves it
 * to be asked again, and neither ends the session or reports to the host. */
TEST_F(RttTest, ASessionBetweenItsBurstsAsksTheChannelFromItsNextStartAndOwnsItsEvents)
{
    /* The ranging channel of a request (its DFS dwell keeps it current). */
    send(0, meas_req(7, {peer(2)}, kChan, -1, kDfsInfo));
    ASSERT_NE(rtt_->curr_init, nullptr);
    rtt_chan_rec chan = rtt_->chan;
    chan.flags = 0;
    (void)cancel_measurement_req(rtt_, RTT_VDEV_TYPE_ANY, RTT_REQ_ID_ANY, nullptr, 0, 0);
    ASSERT_EQ(slots(), 0u);
    struct row {
        const char *what;
        uint32_t state_before, event;
        uint32_t state_after;
    };
    const row rows[] = {
        {"granted again", RTT_CHAN_REQUESTED, RESMGR_CHREQ_EV_GRANT, RTT_CHAN_GRANTED},
        {"its window over", RTT_CHAN_GRANTED, RESMGR_CHREQ_EV_COMPLETE, RTT_CHAN_NONE},
        {"refused", RTT_CHAN_REQUESTED, 3, RTT_CHAN_NONE},
        {"ended", RTT_CHAN_GRANTED, RESMGR_CHREQ_EV_TERMINATED, RTT_CHAN_NONE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear();
        rtt_->req_report_type = 3;
        rtt_->chan = chan;
        const uint64_t last = cmnos_time_us() - 1000; /* a burst of 250 us, over */
        mb_waiting(rtt_, 3, last, 3, 2);
        init_ctxt &ic = rtt_->init[3];
        ic.vdev = dev_->vdev_tbl[0];
        ic.req_id = 9;
        const uint32_t since = wlan_log_mem_written();
        wlan_rtt_init_scheduler(rtt_);
        const auto req = wlan_test::logs_since(since, "RTT_CHANNEL_SWITCH_REQ  module_id");
        ASSERT_EQ(req.size(), 1u);
        ASSERT_EQ(req[0].args.size(), 7u);
        EXPECT_EQ(req[0].args[5], (uint32_t)(last + 300'000)) << "from the next burst's start";
        EXPECT_EQ(req[0].args[6], 3u) << "a later start";
        EXPECT_EQ(rtt_->chan_state, RTT_CHAN_GRANTED) << "its vdev is on the channel";
        EXPECT_EQ(rtt_->curr_init, nullptr) << "the burst waits for its period timer";
        EXPECT_EQ(rtt_->chreq_owner, &ic);
        rtt_->chan_state = (uint8_t)r.state_before;
        rtt_->pmac_id = 1;
        RTT_CHANNEL_SWITCH_GRANT(rtt_, r.event, 0);
        EXPECT_EQ(rtt_->chan_state, r.state_after);
        if (r.event == RESMGR_CHREQ_EV_GRANT)
            EXPECT_EQ(rtt_->pmac_id, 0u);
        EXPECT_EQ(slots(), 1u << 3) << "the session is kept";
        EXPECT_TRUE(seq().empty()) << "nothing reported";
        rtt_->init_ctxt_usage_flags = 0;
        ic.multi_burst = 0;
        ic.state_flags = 0;
        ic.vdev = nullptr;
        rtt_->chreq_owner = nullptr;
        rtt_->chan_state = RTT_CHAN_NONE;
    }
}

/* The grant of the channel asked for a session's next burst while no
 * context is current is the initiator's grant for that session: logged,
 * on a narrower channel than its format it narrows the format of the
 * burst to come, and it leaves the burst to the period timer. */
TEST_F(RttTest, AGrantForASessionBetweenItsBurstsFitsItsNextBurstToTheGrantedChannel)
{
    send(0, meas_req(7, {peer(2)}, kChan, -1, kDfsInfo));
    ASSERT_NE(rtt_->curr_init, nullptr);
    rtt_chan_rec chan = rtt_->chan;
    chan.flags = 0;
    (void)cancel_measurement_req(rtt_, RTT_VDEV_TYPE_ANY, RTT_REQ_ID_ANY, nullptr, 0, 0);
    ASSERT_EQ(slots(), 0u);
    struct row {
        const char *what;
        uint32_t vdev_phymode; /* the granted channel's */
        uint32_t want_bw, want_fmt;
        size_t downgraded; /* "Downgraded the BW" logs */
    };
    /* A VHT 80 MHz session (format 13). */
    const row rows[] = {{"granted on 40 MHz", 12, 1, 12, 1}, {"granted on 80 MHz", 13, 2, 13, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear();
        bss_[0].phymode = r.vdev_phymode;
        rtt_->req_report_type = 3;
        rtt_->chan = chan;
        mb_waiting(rtt_, 3, cmnos_time_us() - 1000, 3, 2);
        init_ctxt &ic = rtt_->init[3];
        ic.vdev_mode = WLAN_IC_OPMODE_STA;
        ic.vdev_submode = 0;
        ic.vdev = dev_->vdev_tbl[0];
        ic.req_id = 9;
        ic.preamble = 3;
        ic.bw = 2;
        ic.chnl_format = (uint8_t)wlan_rtt_chnl_format(2, 2);
        ASSERT_EQ(ic.chnl_format, 13u);
        const uint32_t since = wlan_log_mem_written();
        wlan_rtt_init_scheduler(rtt_);
        EXPECT_EQ(wlan_test::logs_since(since, "RTT_CHANNEL_SWITCH_REQ  module_id").size(), 1u);
        EXPECT_EQ(wlan_test::logs_since(since, "Channel Granted(Initiator)").size(), 1u);
        EXPECT_EQ(wlan_test::logs_since(since, "Downgraded the BW").size(), r.downgraded);
        EXPECT_EQ(ic.bw, r.want_bw);
        EXPECT_EQ(ic.chnl_format, r.want_fmt);
        EXPECT_EQ(rtt_->chan_state, RTT_CHAN_GRANTED);
        EXPECT_EQ(rtt_->curr_init, nullptr) << "the burst waits for its period timer";
        EXPECT_EQ(slots(), 1u << 3) << "the session is kept";
        EXPECT_TRUE(seq().empty()) << "nothing reported";
        rtt_->init_ctxt_usage_flags = 0;
        ic.multi_burst = 0;
        ic.state_flags = 0;
        ic.vdev = nullptr;
        rtt_->chreq_owner = nullptr;
        rtt_->chan_state = RTT_CHAN_NONE;
    }
    bss_[0].phymode = 0;
}

/* ---- the self address -------------------------------------------------------------------- */

/* An access point vdev ranges from the address of its BSS peer: one other
 * than the vdev's own is held by the MAC's address filter for the
 * instance and given back at its end; without a WAL vdev it cannot be, and
 * the instance ends; a station ranges from its own address, which needs
 * nothing. */
TEST_F(RttTest, ASelfAddressOtherThanTheVdevsIsHeldByTheMacForTheInstance)
{
    wlan_peer bss{};
    const uint8_t other[6] = {0x02, 0xAA, 0, 0, 0, 0x31};
    memcpy(bss.mac, other, 6);
    struct row {
        const char *what;
        uint32_t vdev_type;
        bool wal_vdev;
        std::vector<uint32_t> registered; /* the log's first word, none when empty */
        size_t failed;                    /* "... failed" logs */
    };
    const row rows[] = {
        {"access point with its WAL vdev", 1, true, {1}, 0},
        {"access point without a WAL vdev", 1, false, {0}, 1},
        {"station", 2, true, {}, 0},
    };
    uint32_t req = 1;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        bind_wal_vdevs();
        if (!r.wal_vdev)
            dev_->vdev_tbl[1]->wal_vdev_ptr = nullptr;
        dev_->vdev_tbl[1]->bss_peer = &bss;
        const uint32_t since = wlan_log_mem_written();
        send(0, meas_req(req++, {peer(1, r.vdev_type, 1, 2, 1)}));
        const auto reg = wlan_test::logs_since(since, "wlan_rtt_register_mac_addr: mac_addr_registered");
        std::vector<uint32_t> first;
        for (const auto &l : reg)
            first.push_back(l.args.at(0));
        EXPECT_EQ(first, r.registered);
        if (!reg.empty()) {
            EXPECT_EQ(reg[0].args.at(1), 0x0000AA02u) << "the BSS peer's address";
            EXPECT_EQ(reg[0].args.at(2), 0x0031u);
        }
        EXPECT_EQ(wlan_test::logs_since(since, "RTT wlan_rtt_register_mac_addr failed").size(), r.failed);
        EXPECT_EQ(wlan_test::logs_since(since, "wal_vdev_add_random_mac_addr").size(),
                  wlan_test::logs_since(since, "wal_vdev_del_random_mac_addr").size())
            << "every address held is given back";
        EXPECT_EQ(wal_random_mac_valid(), 0u);
        EXPECT_EQ(slots(), 0u) << "the instance ended";
        dev_->vdev_tbl[1]->bss_peer = nullptr;
        for (uint32_t i = 0; i < 4; i++)
            dev_->vdev_tbl[i]->wal_vdev_ptr = nullptr;
        clear();
    }
}
