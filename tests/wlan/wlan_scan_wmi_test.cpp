/*
 * The host's scan commands and the scheduler, in process: commands built by
 * the host peer's builders are parsed by the WMI parser's definitions and
 * handed to the scan handlers; the scheduler runs over a manager double
 * (its ops table) that records starts and cancels and completes a
 * cancelled request as the manager would.  Events reach the host as the
 * events a test catches and the registered requesters as records.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "host/wmi_host_scan.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wlan/resmgr_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_rx.h"
#include "wlan/resmgr/resmgr_testing.h"
#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/scan/wlan_scan_mgr_testing.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

namespace {

using wmi_capture::bytes;
using wmi_capture::g_sent;
using wmi_capture::rd32;

/* What the manager double saw and does. */
struct mgr_double {
    std::vector<uint32_t> started; /* scan ids */
    std::vector<uint32_t> cancelled;
    wlan_scan_params last_params{};
    int32_t start_ret = 0;
    bool complete_on_cancel = true;
};
mgr_double g_mgr;
wlan_scan_sch g_sch;

int32_t dbl_start(wlan_scan_mgr *, wlan_scan_req *r)
{
    g_mgr.started.push_back(r->scan_id);
    g_mgr.last_params = *r->params;
    return g_mgr.start_ret;
}

void finish_active(uint32_t type, uint32_t reason)
{
    wlan_scan_req *a = g_sch.active;
    wlan_scan_event e{};
    e.type = type;
    e.reason = reason;
    e.scan_id = a->scan_id;
    e.requestor = a->requestor;
    e.req_sub_id = a->req_sub_id;
    e.vdev_id = a->vdev->vdev_id;
    wlan_scan_sch_event(&g_sch, &e);
}

int32_t dbl_cancel(wlan_scan_mgr *, uint32_t, uint32_t scan_id)
{
    g_mgr.cancelled.push_back(scan_id);
    if (g_mgr.complete_on_cancel && g_sch.active != nullptr && g_sch.active->scan_id == scan_id)
        finish_active(WLAN_SCAN_EVT_COMPLETED, WLAN_SCAN_REASON_CANCELLED);
    return 0;
}

const wlan_scan_sch_mgr_ops k_dbl = {dbl_start, dbl_cancel};

struct evt_rec {
    uint32_t type, reason, scan_id;
    bool operator==(const evt_rec &o) const { return type == o.type && reason == o.reason && scan_id == o.scan_id; }
};
std::vector<evt_rec> g_evts;

void record_cb(wlan_scan_sch *, const wlan_scan_event *e, void *)
{
    g_evts.push_back({e->type, e->reason, e->scan_id});
}

host::wmi_scan_chan chan(uint32_t mhz, uint32_t info = 0) { return host::wmi_scan_chan{mhz, mhz, 0, info, 0, 0}; }

/* Station vdev 0, access point vdev 1, vdevs 2 and 3 free; the scheduler
 * over the double, requesters recorded, the parser's table in place. */
class ScanWmi : public wmi_capture::WmiSvcCatch {
protected:
    wlan_vdev vdevs_[4]{};
    wlan_bss_info bss_{};
    wmi_parsed_ent tbl_[WMI_TLV_PARSED_CAPACITY]{};
    cmnos_thread_blk *blk_ = nullptr;
    wlan_scan_time_fn saved_time_ = nullptr;
    wlan_pdev mac0_{};
    wal_pdev wal_{};

    void SetUp() override
    {
        WmiSvcCatch::SetUp();
        /* MAC 0 with its WAL pdev, whose NOL the scan consults; no
         * resource manager of an earlier test names another */
        resmgr_reset();
        mac0_.wal_dev = &wal_;
        dev_.pdevs[0] = &mac0_;
        dev_.dev_count = 1;
        wal_dfs_pdev_attach(&wal_);
        cmnos_thread_register_foreign(WLAN_THREAD_ID_RT0, "WLAN RT0");
        saved_time_ = wlan_scan_time_ms;
        wlan_scan_time_ms = resmgr_test::fake_time;
        wmi_tlv_parsed_tbl_set(tbl_, WMI_TLV_PARSED_CAPACITY);
        dev_.res_cfg.num_vdevs = 4;
        for (uint32_t i = 0; i < 4; i++) {
            vdevs_[i].vdev_id = (uint8_t)i;
            vdevs_[i].dev = &dev_;
            vdevs_[i].vdev_state = i < 2 ? 0 : WLAN_VDEV_STATE_FREE;
            dev_.vdev_tbl[i] = &vdevs_[i];
        }
        vdevs_[0].ic_opmode = WLAN_IC_OPMODE_STA;
        vdevs_[1].ic_opmode = WLAN_IC_OPMODE_AP;
        bss_.chan_mhz = 5180;
        bss_.bcn_intval = 100;
        vdevs_[1].bss_info = &bss_;
        g_mgr = mgr_double{};
        g_evts.clear();
        wal_dfs_nol_clear(&wal_);
        wlan_scan_sch_init(&g_sch, nullptr, &k_dbl);
        blk_ = resmgr_test::still_rt0_blk();
        g_sch.timer_blk = blk_;
        g_sch.timer_ready = 1;
        g_sch.notify_scan_events = host::WMI_HOST_SCAN_EVT_ALL;
        ASSERT_EQ(wlan_scan_sch_register(&g_sch, 16, record_cb, nullptr), 0);
        ASSERT_TRUE(run(0x3003, host::wmi_scan_chan_list_tlvs({chan(2412), chan(2437), chan(5180), chan(5200)}, 0)));
    }
    void TearDown() override
    {
        if (g_sch.pending_running)
            cmnos_timer_disarm_on(blk_, &g_sch.pending_timer);
        delete blk_;
        wlan_scan_time_ms = saved_time_;
        wal_dfs_nol_clear(&wal_);
        wmi_tlv_parsed_tbl_set(nullptr, 0);
        /* The scheduler with this test's requester is no longer the
         * device's. */
        wlan_scan_sch_forget();
        WmiSvcCatch::TearDown();
    }
    bool run(uint32_t cmd_id, bytes tlvs)
    {
        const uint32_t len = (uint32_t)tlvs.size();
        tlvs.resize(len + 4096);
        wmi_parsed_ent *out = nullptr;
        if (wmi_tlv_parse_cmd(tlvs.data(), len, (uint32_t)tlvs.size(), cmd_id, &out) != 0 || out == nullptr)
            return false;
        switch (cmd_id) {
        case 0x3001: wlan_scan_start_cmd_hdlr(nullptr, cmd_id, out, len); break;
        case 0x3002: wlan_scan_stop_cmd_hdlr(nullptr, cmd_id, out, len); break;
        case 0x3003: wlan_scan_chan_list_cmd_hdlr(nullptr, cmd_id, out, len); break;
        case 0x3004: wlan_scan_prio_table_cmd_hdlr(nullptr, cmd_id, out, len); break;
        case 0x3006: wlan_scan_probe_req_cfg_cmd_hdlr(nullptr, cmd_id, out, len); break;
        default: return false;
        }
        return true;
    }
    /* The scan events sent to the host, decoded. */
    std::vector<host::wmi_scan_event> host_events()
    {
        std::vector<host::wmi_scan_event> out;
        for (const auto &e : g_sent)
            if (e.id() == 0x3001) {
                host::wmi_scan_event s;
                const bytes p = e.payload();
                EXPECT_TRUE(host::wmi_scan_event_decode(p.data(), p.size(), s));
                out.push_back(s);
            }
        return out;
    }
    uint32_t start(uint32_t scan_id, uint32_t vdev = 0, uint32_t prio = 1, uint32_t requestor = 16)
    {
        wlan_scan_params p{};
        p.vdev_id = (uint8_t)vdev;
        p.max_scan_time = 10000;
        uint32_t id = scan_id;
        EXPECT_EQ(wlan_scan_sch_start(&g_sch, &p, requestor, 0x10, prio, &id), 0);
        return id;
    }
};

/* ---- the start command ---------------------------------------------------------------- */

TEST_F(ScanWmi, StartKeepsSixteenSsidsOf32BytesFourBssidsAndTheChannelsTheTlvCarries)
{
    host::wmi_scan_start_params p;
    for (int i = 0; i < 20; i++)
        p.ssids.push_back(i == 0 ? std::string(40, 'x') : "net" + std::to_string(i));
    for (uint8_t i = 0; i < 6; i++)
        p.bssids.push_back({0x02, 0, 0, 0, 0, i});
    /* The fixed part claims more channels than the channel TLV carries. */
    p.chans = {2412, 5180, 5200};
    p.num_chan = 500;
    /* ... and more IE bytes than it sends. */
    p.ies = {221, 4, 0, 0x50, 0xF2, 1};
    p.ie_len = 40;
    ASSERT_TRUE(run(0x3001, host::wmi_scan_start_tlvs(p)));
    ASSERT_EQ(g_mgr.started.size(), 1u);
    const wlan_scan_params &k = g_mgr.last_params;
    EXPECT_EQ(k.num_ssids, 16u);
    EXPECT_EQ(k.ssid[0].len, 32u);
    EXPECT_EQ(std::string((const char *)k.ssid[15].ssid, k.ssid[15].len), "net15");
    EXPECT_EQ(k.num_bssid, 4u);
    EXPECT_EQ(k.bssid[3][5], 3u);
    EXPECT_EQ(k.num_chan, 3u);
    EXPECT_EQ(k.chan_list[2], 5200u);
    EXPECT_EQ(k.ie_len, 8u);
    EXPECT_EQ(g_mgr.started[0], 0xA001u);
}

TEST_F(ScanWmi, VendorOuisAreBoundByTheEntriesSentAndFilterVendorElements)
{
    host::wmi_scan_start_params p;
    p.vendor_ouis = {0x01F25000u, 0x11223344u};
    p.num_vendor_oui = 40;
    p.flags = 1u << 20; /* filter the extra IEs */
    /* Kept: SSID-list element 84 (bitmap bit set), the vendor element of the
     * first OUI; dropped: a vendor element of another OUI and one shorter
     * than an OUI. */
    p.ies = {84, 1, 7, 221, 5, 0x00, 0x50, 0xF2, 0x01, 9, 221, 4, 1, 2, 3, 5, 221, 2, 0x00, 0x50};
    ASSERT_TRUE(run(0x3001, host::wmi_scan_start_tlvs(p)));
    ASSERT_EQ(g_mgr.started.size(), 1u);
    const wlan_scan_params &k = g_mgr.last_params;
    EXPECT_EQ(k.num_vendor_oui, 2u);
    EXPECT_EQ(k.vendor_oui[1], 0x11223344u);
    ASSERT_EQ(k.ie_len, 10u);
    EXPECT_EQ(bytes(k.ie_data, k.ie_data + k.ie_len), (bytes{84, 1, 7, 221, 5, 0x00, 0x50, 0xF2, 0x01, 9}));
}

TEST_F(ScanWmi, RefusedStartsSendStartFailedWithTheirReason)
{
    struct row {
        const char *what;
        uint32_t reason;
        void (*set)(host::wmi_scan_start_params &);
        std::vector<uint32_t> failed_log; /* err_ret_code, status, vdev_id; empty: not checked */
    };
    const row rows[] = {
        {"ie_len 513",
         4,
         [](host::wmi_scan_start_params &p) {
             p.ies.assign(516, 0xDD);
             p.ie_len = 513;
         },
         {}},
        {"start offset on a free vdev",
         4,
         [](host::wmi_scan_start_params &p) {
             p.vdev_id = 2;
             p.start_offset = 10;
         },
         {1, 0xE, 2}},
        {"no such vdev", 4, [](host::wmi_scan_start_params &p) { p.vdev_id = 9; }, {}},
        {"priority 5", 4, [](host::wmi_scan_start_params &p) { p.priority = 5; }, {}},
        {"a channel in the NOL",
         6,
         [](host::wmi_scan_start_params &p) {
             p.chans = {2412, 5200};
         },
         {3, 0xE, 0}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        g_sent.clear();
        const uint32_t seq = wlan_log_mem_written();
        wal_dfs_nol_clear(&wal_);
        host::wmi_scan_start_params p;
        p.scan_req_id = 0x55;
        p.scan_id = 0xA00F;
        r.set(p);
        if (r.reason == 6)
            wal_dfs_nol_add(&wal_, 5200);
        ASSERT_TRUE(run(0x3001, host::wmi_scan_start_tlvs(p)));
        const auto ev = host_events();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].type, 0x40u);
        EXPECT_EQ(ev[0].reason, r.reason);
        EXPECT_EQ(ev[0].freq, 0u);
        EXPECT_EQ(ev[0].requestor, 0x55u);
        EXPECT_EQ(ev[0].scan_id, 0xA00Fu);
        EXPECT_EQ(ev[0].vdev_id, p.vdev_id);
        if (!r.failed_log.empty()) {
            const auto failed = wlan_test::logs_since(seq, "SCAN_START_COMMAND_FAILED err_ret_code=");
            ASSERT_EQ(failed.size(), 1u);
            EXPECT_EQ(failed[0].args, r.failed_log);
        }
    }
    EXPECT_TRUE(g_mgr.started.empty());
}

TEST_F(ScanWmi, TheScanEventHasItsGoldenBytes)
{
    host::wmi_scan_start_params p;
    p.scan_req_id = 0x55;
    p.scan_id = 0xA00F;
    p.priority = 7;
    ASSERT_TRUE(run(0x3001, host::wmi_scan_start_tlvs(p)));
    ASSERT_EQ(g_sent.size(), 1u);
    const bytes p36 = g_sent[0].payload();
    ASSERT_GE(p36.size(), 36u);
    EXPECT_EQ(bytes(p36.begin(), p36.begin() + 36),
              wmi_capture::le_words({0x00240020, 0x40, 4, 0, 0x55, 0xA00F, 0, 0, 0}));
}

/* ---- the channel list ----------------------------------------------------------------- */

TEST_F(ScanWmi, ChannelListAppendPastTheLimitIsRefusedAndTheListStays)
{
    std::vector<host::wmi_scan_chan> many;
    for (uint32_t i = 0; i < 400; i++)
        many.push_back(chan(2412 + i));
    ASSERT_TRUE(run(0x3003, host::wmi_scan_chan_list_tlvs(many, 0)));
    EXPECT_EQ(g_sch.num_chans, 400u);
    std::vector<host::wmi_scan_chan> ten(10, chan(5180));
    ASSERT_TRUE(run(0x3003, host::wmi_scan_chan_list_tlvs(ten, 1)));
    EXPECT_EQ(g_sch.num_chans, 400u);
    std::vector<host::wmi_scan_chan> five(5, chan(5180));
    ASSERT_TRUE(run(0x3003, host::wmi_scan_chan_list_tlvs(five, 1)));
    EXPECT_EQ(g_sch.num_chans, 405u);
    EXPECT_EQ(g_sch.chans[404].mhz, 5180u);
    /* A replacing list longer than 405 keeps 405; a count above the TLV's
     * entries reads only the entries sent. */
    many.resize(410, chan(5745));
    ASSERT_TRUE(run(0x3003, host::wmi_scan_chan_list_tlvs(many, 0)));
    EXPECT_EQ(g_sch.num_chans, 405u);
    ASSERT_TRUE(run(0x3003, host::wmi_scan_chan_list_tlvs({chan(2412), chan(2437)}, 0, 300)));
    EXPECT_EQ(g_sch.num_chans, 2u);
}

TEST_F(ScanWmi, ChannelListSkipsZeroMhzAndHonoursPassiveOnlyBelow3000AndIn4900To5920)
{
    const uint32_t kPassive = 1u << 7, kDfs = 1u << 10;
    ASSERT_TRUE(run(0x3003,
                    host::wmi_scan_chan_list_tlvs({chan(2412, kPassive),
                                                   chan(0),
                                                   chan(5180, kPassive | kDfs),
                                                   chan(5920, kPassive),
                                                   chan(5940, kPassive),
                                                   chan(5955, kPassive),
                                                   chan(5180)},
                                                  0)));
    ASSERT_EQ(g_sch.num_chans, 6u);
    const struct {
        uint32_t mhz;
        uint16_t flags;
    } want[] = {{2412, 0x1}, {5180, 0x21}, {5920, 0x1}, {5940, 0}, {5955, 0}, {5180, 0}};
    for (uint32_t i = 0; i < 6; i++) {
        EXPECT_EQ(g_sch.chans[i].mhz, want[i].mhz) << i;
        EXPECT_EQ(g_sch.chans[i].flags, want[i].flags) << i;
        EXPECT_EQ(g_sch.chans[i].max_bd, 9u);
    }
}

/* ---- the priority table and probe configuration --------------------------------------- */

TEST_F(ScanWmi, PriorityTableRewritesAtMostTheSlotsRowsAndMayShrinkIt)
{
    std::vector<std::array<uint32_t, 5>> rows(5, {1, 2, 3, 4, 5});
    /* Type 2 is slot 1, the station slot of three rows. */
    ASSERT_TRUE(run(0x3004, host::wmi_scan_prio_table_tlvs(2, 5, rows)));
    EXPECT_EQ(g_sch.prio[1].rows, 3u);
    vdevs_[0].sub_opmode = 2;
    EXPECT_EQ(wlan_scan_sch_abs_priority(&g_sch, &vdevs_[0], 4), 5u);
    ASSERT_TRUE(run(0x3004, host::wmi_scan_prio_table_tlvs(2, 1, {{9, 9, 9, 9, 11}})));
    EXPECT_EQ(g_sch.prio[1].rows, 1u);
    EXPECT_EQ(wlan_scan_sch_abs_priority(&g_sch, &vdevs_[0], 4), 11u);
    /* Types 1, 3, 4 select slots 2, 0, 3; a slot without rows (3) stays
     * without. */
    const uint32_t slot_of[] = {0, 2, 1, 0, 3};
    for (uint32_t type : {1u, 3u, 4u}) {
        const uint8_t before = g_sch.prio[slot_of[type]].rows;
        ASSERT_TRUE(run(0x3004, host::wmi_scan_prio_table_tlvs(type, 1, {{7, 7, 7, 7, 7}})));
        EXPECT_EQ(g_sch.prio[slot_of[type]].rows, before < 1 ? before : 1) << type;
        if (before != 0) {
            EXPECT_EQ(g_sch.prio[slot_of[type]].row[0][2], 7u) << type;
        }
    }
}

TEST_F(ScanWmi, ProbeConfigurationCountIsBoundByTheEntriesSentAndTheVdevById)
{
    ASSERT_TRUE(run(0x3006, host::wmi_scan_probe_cfg_tlvs(0x5, 1, 40, {{1, 2}, {3, 4}})));
    EXPECT_EQ(g_sch.probe_cfg[1].flags, 0x5u);
    EXPECT_EQ(g_sch.probe_cfg[1].count, 2u);
    EXPECT_EQ(g_sch.probe_cfg[1].entries[1][1], 4u);
    ASSERT_TRUE(run(0x3006, host::wmi_scan_probe_cfg_tlvs(0x7, 1000, 1, {{1, 2}})));
    EXPECT_EQ(g_sch.probe_cfg[1].flags, 0x5u);
}

/* ---- the scheduler -------------------------------------------------------------------- */

TEST_F(ScanWmi, EqualPriorityRunsInArrivalOrderAndPreemptedRunsBeforeNewOnesOfItsPriority)
{
    const uint32_t a = start(0xA001), b = start(0xA002), c = start(0xA003);
    EXPECT_EQ(g_mgr.started, (std::vector<uint32_t>{a}));
    finish_active(WLAN_SCAN_EVT_STARTED, 7);
    finish_active(WLAN_SCAN_EVT_COMPLETED, 0);
    EXPECT_EQ(g_mgr.started, (std::vector<uint32_t>{a, b}));
    finish_active(WLAN_SCAN_EVT_STARTED, 7);
    /* Equal priority does not preempt; higher does: preempted reason 2,
     * then b restarts before c once the higher one is done. */
    const uint32_t same = start(0xA004);
    EXPECT_TRUE(g_mgr.cancelled.empty());
    const uint32_t high = start(0xA005, 0, 4);
    EXPECT_EQ(g_mgr.cancelled, (std::vector<uint32_t>{b}));
    EXPECT_EQ(g_mgr.started.back(), high);
    finish_active(WLAN_SCAN_EVT_STARTED, 7);
    finish_active(WLAN_SCAN_EVT_COMPLETED, 0);
    EXPECT_EQ(g_mgr.started.back(), b);
    finish_active(WLAN_SCAN_EVT_STARTED, 7);
    finish_active(WLAN_SCAN_EVT_COMPLETED, 0);
    EXPECT_EQ(g_mgr.started.back(), c);
    finish_active(WLAN_SCAN_EVT_STARTED, 7);
    finish_active(WLAN_SCAN_EVT_COMPLETED, 0);
    EXPECT_EQ(g_mgr.started.back(), same);
    const std::vector<evt_rec> b_events = [&] {
        std::vector<evt_rec> v;
        for (const auto &e : g_evts)
            if (e.scan_id == b)
                v.push_back(e);
        return v;
    }();
    EXPECT_EQ(b_events, (std::vector<evt_rec>{{0x1, 7, b}, {0x20, 2, b}, {0x80, 7, b}, {0x2, 0, b}}));
}

TEST_F(ScanWmi, SuppressedRequestStartsAndCompletesWithReasonFourWithoutRunning)
{
    wlan_scan_sch_suppress_req(&g_sch, 2, 16, 1);
    const uint32_t a = start(0xA001);
    EXPECT_TRUE(g_mgr.started.empty());
    EXPECT_EQ(g_evts, (std::vector<evt_rec>{{0x1, 4, a}, {0x2, 4, a}}));
    EXPECT_EQ(g_sch.active, nullptr);
    wlan_scan_sch_suppress_req(&g_sch, 2, 16, 0);
    wlan_scan_sch_suppress_req(&g_sch, 4, 0, 1);
    start(0xA002);
    EXPECT_TRUE(g_mgr.started.empty());
    start(0xA003, 1);
    EXPECT_EQ(g_mgr.started.size(), 1u);
}

TEST_F(ScanWmi, QueuedRequestsLeaveDequeuedOnCancelAndOnTimeOut)
{
    start(0xA001);
    const uint32_t b = start(0xA002), c = start(0xA003);
    g_evts.clear();
    ASSERT_TRUE(run(0x3002, host::wmi_scan_stop_tlvs(b, 0, 0)));
    EXPECT_EQ(g_evts, (std::vector<evt_rec>{{0x10, 1, b}}));
    g_sch.head->created_ms -= 20000;
    wlan_scan_sch_pending_timeout(&g_sch);
    EXPECT_EQ(g_evts.back(), (evt_rec{0x10, 3, c}));
    EXPECT_EQ(g_sch.head, nullptr);
    /* A stop of every request cancels the active one through the manager,
     * which completes it with reason 1; an unknown type matches nothing. */
    ASSERT_TRUE(run(0x3002, host::wmi_scan_stop_tlvs(0, 3u << 24, 0)));
    EXPECT_TRUE(g_mgr.cancelled.empty());
    ASSERT_TRUE(run(0x3002, host::wmi_scan_stop_tlvs(0, 4u << 24, 0)));
    EXPECT_EQ(g_mgr.cancelled.size(), 1u);
    EXPECT_EQ(g_evts.back().type, 0x2u);
    EXPECT_EQ(g_evts.back().reason, 1u);
    EXPECT_EQ(g_sch.active, nullptr);
}

TEST_F(ScanWmi, SkipBitsLetRequestorsFiveAnd46RunWhileSuspendedAndResumeWithoutSuspendDoesNothing)
{
    wlan_scan_sch_resume(&g_sch, 7, 1);
    EXPECT_EQ(g_sch.suspend_skip, 0u);
    wlan_scan_sch_suspend(&g_sch, 7, 2);
    wlan_scan_sch_suspend(&g_sch, 8, 4);
    start(0xA001, 0, 1, 16);
    EXPECT_TRUE(g_mgr.started.empty());
    const uint32_t five = start(0xA002, 0, 4, 5);
    EXPECT_EQ(g_mgr.started, (std::vector<uint32_t>{five}));
    finish_active(WLAN_SCAN_EVT_STARTED, 7);
    finish_active(WLAN_SCAN_EVT_COMPLETED, 0);
    const uint32_t r46 = start(0xA003, 0, 4, 46);
    EXPECT_EQ(g_mgr.started.back(), r46);
    finish_active(WLAN_SCAN_EVT_STARTED, 7);
    finish_active(WLAN_SCAN_EVT_COMPLETED, 0);
    EXPECT_EQ(g_mgr.started.size(), 2u);
    wlan_scan_sch_resume(&g_sch, 7, 2);
    wlan_scan_sch_resume(&g_sch, 8, 4);
    EXPECT_EQ(g_mgr.started.size(), 3u);
}

TEST_F(ScanWmi, FirmwareScanIdsAreAllocatedAndNeverReachTheHost)
{
    const uint32_t a = start(0);
    EXPECT_EQ(a & 0xF000u, 0xC000u);
    finish_active(WLAN_SCAN_EVT_STARTED, 7);
    finish_active(WLAN_SCAN_EVT_COMPLETED, 0);
    EXPECT_NE(start(0), a);
    EXPECT_TRUE(host_events().empty());
    EXPECT_EQ(g_evts.size(), 2u);
}

/* ---- frames of the air ---------------------------------------------------------------- */

TEST_F(ScanWmi, FrameChannelComesFromWholeElementsOnly)
{
    auto frame = [](std::initializer_list<uint8_t> ies) {
        bytes f(36, 0);
        f[0] = 0x80;
        f.insert(f.end(), ies);
        return f;
    };
    const struct {
        const char *what;
        bytes f;
        uint32_t freq, want;
    } rows[] = {
        {"DS parameter", frame({0, 0, 3, 1, 6}), 2437, 2437},
        {"HT operation without DS", frame({61, 1, 40}), 5200, 5200},
        {"DS of length 0 falls to HT", frame({3, 0, 61, 1, 36}), 5180, 5180},
        {"DS running past the frame", frame({3, 5, 6}), 2437, 0},
        {"element past the end hides a later DS", frame({0, 200, 3, 1, 6}), 2437, 0},
        {"no elements", frame({}), 2437, 0},
        {"6 GHz", frame({3, 1, 5}), 5975, 5975},
    };
    for (const auto &r : rows)
        EXPECT_EQ(wlan_scan_frame_chan_freq(r.f.data(), (uint32_t)r.f.size(), r.freq), r.want) << r.what;
}

/* ---- the manager over a busy engine -------------------------------------------------- */

TEST_F(ScanWmi, CancelBeforeTheEngineStartedReportsStartedThenCompletedWithReasonOne)
{
    /* The engine is still finishing a scan: the manager's start stays
     * pending, the scheduler cancels the request, and the manager ends it
     * without the engine. */
    static wlan_scan_handle h;
    memset(&h, 0, sizeof(h));
    h.flags = WLAN_SCAN_H_IN_PROGRESS;
    wlan_scan_mgr mgr{};
    mgr.sch = &g_sch;
    mgr.handles[0] = &h;
    mgr.num_engines = 1;
    h.mgr = &mgr;
    static const wlan_scan_sch_mgr_ops real = {wlan_scan_mgr_start, wlan_scan_mgr_cancel};
    g_sch.mgr = &mgr;
    g_sch.ops = &real;
    const uint32_t a = start(0xA001);
    EXPECT_EQ(g_evts, (std::vector<evt_rec>{{0x1, 7, a}, {0x2, 1, a}}));
    EXPECT_EQ(g_sch.active, nullptr);
    EXPECT_EQ(mgr.cur, nullptr);
    EXPECT_EQ(mgr.pm_withdrawals, 1u);
    const auto ev = host_events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[1].type, 0x2u);
    EXPECT_EQ(ev[1].reason, 1u);
}

TEST_F(ScanWmi, PreemptedRequestKeepsWhereItStoppedForItsNextStart)
{
    static wlan_scan_handle h;
    memset(&h, 0, sizeof(h));
    wlan_scan_mgr mgr{};
    mgr.sch = &g_sch;
    mgr.handles[0] = &h;
    mgr.num_engines = 1;
    h.mgr = &mgr;
    /* The request runs (the double starts it); the manager then reports
     * for it as its engine would, after three channels of five. */
    const uint32_t a = start(0xA001);
    mgr.cur = g_sch.active;
    g_sch.active->mgr.valid = 1;
    g_sch.active->mgr.compl_pending = 1;
    h.num_2g = 2;
    h.num_5g = 3;
    h.pos_2g = 2;
    h.pos_5g = 0;
    wlan_scan_mgr_event(&h, WLAN_SCAN_EVT_STARTED, 7, 0, 0, 0);
    g_sch.active->flags |= WLAN_SCAN_REQ_F_PREEMPT;
    wlan_scan_req *r = g_sch.active;
    wlan_scan_mgr_event(&h, WLAN_SCAN_EVT_COMPLETED, 1, 0, 0, 0);
    EXPECT_EQ(g_evts.back(), (evt_rec{0x20, 2, a}));
    EXPECT_EQ(r->mgr.pos_2g, 2);
    EXPECT_EQ(r->mgr.pos_5g, 0);
    /* Requeued ahead of newer requests and started again at once. */
    ASSERT_EQ(g_mgr.started.back(), a);
    ASSERT_EQ(g_sch.active, r);
}

}  // namespace
