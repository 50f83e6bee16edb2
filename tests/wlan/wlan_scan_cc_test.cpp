/*
 * The scan's channel congestion statistics over a device: the scheduler's
 * foreign-channel events snapshot the model's MAC counters and the exit
 * sends the differences as a channel-information event, which the host
 * peer reads; long visits are counted; a start clears what was kept.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/int/phy.h"
#include "host/wmi_host_scan.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hw/hw_air.h"
#include "hw/hw_mac_cca.h"
#include "hw/hw_phy_bb.h"
#include "hw/hw_pktgen.h"
#include "hw/hwio.h"
#include "phy/phyrf_ctx.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "whal/whal_dev.h"
#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/scan/wlan_scan_mgr_testing.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/scan/wlan_scan_ut.h"

namespace {

// Milliseconds seen by the code under test through wlan_scan_time_ms. It moves only when a test
// adds to it, so visit lengths are exact.
uint32_t g_cc_now_ms;
uint32_t cc_clock() { return g_cc_now_ms; }

// Fixture that feeds scan events straight into the statistics handler, with the scan manager,
// scheduler, handle and MAC objects held as plain members. No scan runs; each test plays the
// visits by moving the model's counters and the clock between an entry and an exit event.
class ScanCongestion : public wlan_test::WlanDevTest<2> {
protected:
    wal_pdev wp_{};
    phyrf_phy_ctx phy_{};
    whal_dev whal_{};
    wlan_scan_mgr mgr_{};
    wlan_scan_sch sch_{};
    wlan_scan_handle h_{};
    // The clock hook is a global function pointer, so the former value is kept here and put back
    // in TearDown; otherwise cc_clock would stay in place for tests that follow.
    wlan_scan_time_fn saved_ = nullptr;
    void prepare() override
    {
        ASSERT_TRUE(hw_air::install());
        hw_air::reset();
        ASSERT_TRUE(hw_phy_bb::install());
        hw_pktgen::install();
    }
    // Undoes prepare() with the packet generator first and the baseband second. The air has no
    // uninstall here and is reset instead, so no channel setting or frame carries over.
    void restore() override
    {
        hw_pktgen::uninstall();
        hw_phy_bb::uninstall();
        hw_air::reset();
    }
    // The base SetUp has to come first, because pdev_ and dev_, used below, belong to it.
    void SetUp() override
    {
        WlanDevTest::SetUp();
        saved_ = wlan_scan_time_ms;
        wlan_scan_time_ms = cc_clock;
        g_cc_now_ms = 1000;
        // Tunes the model MAC to the channel air_frames() sends on. The tests never retune it, so
        // the frequency in an event is only what gets reported, and frames are heard on a visit to
        // 5200 or 2412 as well.
        hwio_write(hw_air::BASE + hw_air::REG_CHAN, 5180);
        phy_.regs = PHY_BASE(0);
        whal_.regs = hw_mac_cca::MAC_WINDOW;
        wp_.mac_id = 0;
        wp_.phy = &phy_;
        wp_.whal = &whal_;
        pdev_->wal_dev = &wp_;
        mgr_.dev = dev_;
        mgr_.sch = &sch_;
        mgr_.handles[0] = &h_;
        // One engine, whose handle is h_. The last test sets this to 0 to reach the handler's
        // other error.
        mgr_.num_engines = 1;
        h_.mgr = &mgr_;
        h_.sch = &sch_;
    }
    // wp_ is a member of this fixture, so the device's pointer to it is dropped before the base
    // class takes the device down.
    void TearDown() override
    {
        wlan_scan_time_ms = saved_;
        pdev_->wal_dev = nullptr;
        WlanDevTest::TearDown();
    }
    // Calls the handler directly. Fields not set here stay zero, the requestor and vdev among
    // them; tests that need those build the event themselves.
    void event(uint32_t type, uint32_t freq)
    {
        wlan_scan_event e{};
        e.type = type;
        e.freq = freq;
        e.scan_id = 0xA001;
        wlan_scan_chan_stats_evt_hdlr(&sch_, &e, &mgr_);
    }
    /* Frames of an outside station on the MAC's channel: good ones and
     * ones whose FCS fails. */
    static void air_frames(uint32_t good, uint32_t bad)
    {
        // The good frames go first: with good 3 and bad 2, frames 0 to 2 pass and frames 3 and 4
        // carry the FCS error. The bytes are the same either way, as the error is a mark beside
        // the frame.
        for (uint32_t i = 0; i < good + bad; i++) {
            hw_air::rx_frame f;
            f.mhz = 5180;
            f.bytes = {0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0x0A, 0xF5, 0, 0,   9, 2, 0x0A,
                       0xF5, 0, 0, 9, 0,    0,    0,    0,    0,    0,    0, 0,    0,    0, 100, 0, 0, 0};
            f.has_phy = true;
            f.phy.bad_fcs = i >= good;
            (void)hw_air::send(f);
        }
    }
    // Adds to the running counters instead of setting them, so a call between entry and exit makes
    // exactly these amounts the expected differences. The parameters follow the order of the log's
    // arguments, not that of the counter positions.
    static void advance(uint32_t cycle, uint32_t busy, uint32_t tx, uint32_t rx, uint32_t my_rx)
    {
        /* Counter positions of the MAC: 0 tx, 1 rx, 2 busy, 3 own rx, 8 cycles. */
        hw_mac_cca::add_cca(hw_mac_cca::MAC_WINDOW, 8, cycle);
        hw_mac_cca::add_cca(hw_mac_cca::MAC_WINDOW, 2, busy);
        hw_mac_cca::add_cca(hw_mac_cca::MAC_WINDOW, 0, tx);
        hw_mac_cca::add_cca(hw_mac_cca::MAC_WINDOW, 1, rx);
        hw_mac_cca::add_cca(hw_mac_cca::MAC_WINDOW, 3, my_rx);
    }
};

// Plays a table of visits on one handle without resetting it, so the long-visit count and the
// MAC's counters carry from row to row.
TEST_F(ScanCongestion, EachForeignChannelSendsItsCounterDifferencesWhenAsked)
{
    struct visit {
        const char *name;
        uint32_t freq;
        // Sets WLAN_SCAN_F_CHAN_STATS for the visit. It decides only whether the event goes to the
        // host; the two log lines are expected in both cases.
        bool ask;
        uint32_t ms;
        // Counter increments in the order cycle, busy, tx, rx, own rx.
        uint32_t d[5];
        bool sent;
        // A running total, not a flag for the row: it becomes 1 at the 501 ms visit and stays 1
        // for the 500 ms and 10 ms visits that follow.
        uint32_t long_visits; /* after the visit */
        uint32_t good, bad;   /* frames heard during the visit */
    };
    const visit visits[] = {
        {"asked: sent", 5180, true, 40, {40000, 12000, 300, 9000, 800}, true, 0, 3, 2},
        {"not asked: logged only", 5200, false, 40, {1, 2, 3, 4, 5}, false, 0, 1, 0},
        {"a visit of 501 ms is long", 5240, true, 501, {501000, 0, 0, 0, 0}, true, 1, 0, 0},
        {"500 ms is not", 5260, true, 500, {7, 7, 7, 7, 7}, true, 1, 0, 4},
        {"counters that wrap", 5280, true, 10, {0x10, 0x20, 0x30, 0x40, 0x50}, true, 1, 5, 1},
    };
    // Starts the cycle counter 8 below its 32-bit wrap. The first visit adds 40000, which takes it
    // to 39992, and the unsigned difference must still come out as 40000.
    hw_mac_cca::set_cca(hw_mac_cca::MAC_WINDOW, 8, 0xFFFFFFF8u);
    for (const visit &v : visits) {
        SCOPED_TRACE(v.name);
        // The size check below expects this visit's event alone, so what earlier rounds sent must
        // be out of the way first.
        complete_all();
        h_.params.scan_flags = v.ask ? WLAN_SCAN_F_CHAN_STATS : 0u;
        const uint32_t mark = wlan_log_mem_written();
        // The entry must come before the counters, frames and clock move, since it takes the
        // values the exit subtracts. Anything added earlier would be missing from the differences.
        event(WLAN_SCAN_EVT_FOREIGN_CHAN, v.freq);
        advance(v.d[0], v.d[1], v.d[2], v.d[3], v.d[4]);
        air_frames(v.good, v.bad);
        g_cc_now_ms += v.ms;
        event(WLAN_SCAN_EVT_FOREIGN_CHAN_EXIT, v.freq);
        // The mark was taken before the entry, so one match means that entry and exit together log
        // the statistics once.
        const auto logs = wlan_test::logs_since(mark, "CHANNEL_CONGESTION_PRINTS");
        ASSERT_EQ(logs.size(), 1u);
        const auto rx = wlan_test::logs_since(mark, "MPDU_FCS_RX_CHAN_DIFF");
        ASSERT_EQ(rx.size(), 1u);
        // Frame counts are differences too: the first row gives 3, 2 and the second 1, 0, although
        // the MAC has by then heard 4 good frames.
        EXPECT_EQ(std::vector<uint32_t>(rx[0].args.begin(), rx[0].args.begin() + 4),
                  (std::vector<uint32_t>{v.good, v.bad, 0, 1}));
        EXPECT_EQ(std::vector<uint32_t>(logs[0].args.begin(), logs[0].args.begin() + 6),
                  (std::vector<uint32_t>{v.d[0], v.d[1], v.d[2], v.d[3], v.d[4], v.freq}));
        EXPECT_EQ(h_.cc_long_visits, v.long_visits);
        const auto ev = events(WMI_CHAN_INFO_EVENTID);
        ASSERT_EQ(ev.size(), v.sent ? 1u : 0u);
        if (!v.sent)
            continue;
        const auto p = ev[0].payload();
        // The payload has to satisfy the firmware's own TLV check before the host's decoder reads
        // it, so both sides agree on the layout.
        EXPECT_EQ(0, wmi_tlv_check_event(p.data(), (uint32_t)p.size(), WMI_CHAN_INFO_EVENTID));
        host::wmi_chan_info c;
        std::string why;
        ASSERT_TRUE(host::wmi_chan_info_decode(p.data(), p.size(), c, &why)) << why;
        EXPECT_EQ(c.freq, v.freq);
        // 1 marks the report sent at the exit; the entry report of a measuring scan carries 2.
        EXPECT_EQ(c.flags, 1u);
        EXPECT_EQ(std::vector<uint32_t>({c.cycle, c.busy, c.tx, c.rx, c.rx_for_us}),
                  std::vector<uint32_t>(v.d, v.d + 5));
        EXPECT_EQ(c.noise, -95) << "the air's noise floor";
        EXPECT_EQ(c.visit_ms, v.ms);
        // The host's pdev numbers start at 1 here: MAC 0 is reported as 1.
        EXPECT_EQ(c.pdev_id, 1u);
        EXPECT_EQ(c.long_visits, v.long_visits);
        EXPECT_EQ(c.mpdu, v.good);
        EXPECT_EQ(c.fcs_err, v.bad);
    }
    // Still holds the last visit's event, so this text depends on the last row being one that is
    // sent. Its increments 0x10 to 0x50 print as 16 to 80.
    EXPECT_EQ(host::wmi_chan_info_detail({WMI_CHAN_INFO_EVENTID, events(WMI_CHAN_INFO_EVENTID).at(0).payload()}),
              "channel info: 5280 MHz on pdev 1: cycle 16 busy 32 tx 48 rx 64 rx-for-us 80 mpdu 5 fcs-err 1, noise -95 "
              "dBm, 10 ms, long visits 1");
}

// The entry report carries the counters as they stand, not differences, and there is no exit event
// in this test.
TEST_F(ScanCongestion, AMeasuringScanReportsEachEntryWithTheCountsThere)
{
    /* The MAC's counts before the visit. */
    hw_mac_cca::set_cca(hw_mac_cca::MAC_WINDOW, 8, 0x01020304u);
    // Each counter gets a different value, so two swapped fields or a wrong byte order would show
    // in the byte comparison below.
    hw_mac_cca::set_cca(hw_mac_cca::MAC_WINDOW, 2, 0x00A0B0C0u);
    hw_mac_cca::set_cca(hw_mac_cca::MAC_WINDOW, 0, 0x11u);
    hw_mac_cca::set_cca(hw_mac_cca::MAC_WINDOW, 1, 0x22u);
    hw_mac_cca::set_cca(hw_mac_cca::MAC_WINDOW, 3, 0x33u);
    // Heard before the entry event, and still expected in the report as 2 MPDUs and 1 FCS error,
    // because these counts are absolute as well.
    air_frames(2, 1);
    struct row {
        const char *name;
        uint32_t flags2;
        size_t entry_events;
    };
    const row rows[] = {{"measuring: an entry report", WLAN_SCAN_F2_MEASURE, 1}, {"not measuring: none", 0, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        complete_all();
        // Without the channel-statistics flag, the report can come only from the measure flag in
        // scan_flags2.
        h_.params.scan_flags = 0;
        h_.params.scan_flags2 = r.flags2;
        h_.params.vdev_id = 3;
        event(WLAN_SCAN_EVT_FOREIGN_CHAN, 5955);
        const auto ev = events(WMI_CHAN_INFO_EVENTID);
        ASSERT_EQ(ev.size(), r.entry_events);
        if (ev.empty())
            continue;
        /* TLV 0x26 of 88 bytes {5955, flags 2, noise -95, busy, cycle, tx,
         * rx, rx-for-us, vdev 3, pdev 1, 0 ms, 0 long visits, 2 MPDUs, 1
         * FCS error, 0...}, then the empty array of entries. */
        std::vector<uint8_t> want = {0x58, 0x00, 0x26, 0x00};
        // 22 words of 4 bytes make the 88 (0x58) of the header. Each is appended low byte first:
        // 5955 is 0x1743 and becomes 43 17 00 00.
        for (uint32_t w : {5955u,       2u,          (uint32_t)-95,
                           0x00A0B0C0u, 0x01020304u, 0x11u,
                           0x22u,       0x33u,       3u,
                           1u,          0u,          0u,
                           2u,          1u,          0u,
                           0u,          0u,          0u,
                           0u,          0u,          0u,
                           0u})
            for (int i = 0; i < 4; i++)
                want.push_back((uint8_t)(w >> (8 * i)));
        const auto p = ev[0].payload();
        // The payload goes on after these bytes with the empty array, so only a minimum is
        // required. The check also keeps the comparison below from reading past the end.
        ASSERT_GE(p.size(), want.size());
        EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + (long)want.size()), want);
        EXPECT_EQ(0, wmi_tlv_check_event(p.data(), (uint32_t)p.size(), WMI_CHAN_INFO_EVENTID));
        // The entry text leaves out the visit time and the long visits that the exit text ends
        // with.
        EXPECT_EQ(host::wmi_chan_info_detail({WMI_CHAN_INFO_EVENTID, p}),
                  "channel info: entry of 5955 MHz on pdev 1: cycle 16909060 busy 10531008 tx 17 rx 34 rx-for-us 51 "
                  "mpdu 2 fcs-err 1, noise -95 dBm");
    }
}

/* The host-scan monitor of the unit test (id 10) over the visits the
 * congestion statistics see: host scans from a station vdev, the frames
 * the MAC received during each visit of the monitored channel. */
TEST_F(ScanCongestion, TheHostScanMonitorCountsEachInstancesCaseOnce)
{
    // The steps' vdev numbers refer to these two: scans from vdev 1, the station, are watched, and
    // those from vdev 0 are not.
    created(1, WLAN_IC_OPMODE_STA);
    created(0, WLAN_IC_OPMODE_AP);
    // The monitor's state lives outside the fixture, so it is cleared before the steps and again
    // by the guard below.
    wlan_scan_ut_state_reset();
    /* The unit-test command reaches the scheduler of the device. */
    wlan_scan_sch_init(&sch_, nullptr, nullptr);
    // Does its work in a destructor so that it also runs when an ASSERT leaves the test early. As
    // a local it goes before the fixture does, so the scheduler is forgotten while sch_ still
    // exists.
    struct forget {
        ~forget()
        {
            wlan_scan_sch_forget();
            wlan_scan_ut_state_reset();
        }
    } forget_sch;
    struct step {
        const char *name;
        uint32_t type;              /* 0: the unit-test command args */
        std::vector<uint32_t> args; /* command, or {requestor, vdev, MHz, frames heard} */
        const char *log;            /* the monitor's log expected ("" none) */
        uint32_t instance;          /* the log's instance argument, or rx_cnt for a visit log */
    };
    // VISIT is the exit event's type, but the loop plays such a step as a whole visit: entry,
    // frames, exit.
    const uint32_t VISIT = WLAN_SCAN_EVT_FOREIGN_CHAN_EXIT, START = WLAN_SCAN_EVT_STARTED;
    // The steps build on each other and cannot be reordered. The first command sets mode 2 with a
    // limit of 2 cases: the first case comes in the first host scan, a second visit there does not
    // count, and the next scan gives case 2. After that the monitor is silent until the next
    // command.
    const step steps[] = {
        {"mode 2 (frames heard), two cases, 5180 MHz",
         0,
         {10, 2, 2, 5180},
         "UNIT_TEST_MONITOR_HOST_SCANS monitor_mode",
         2},
        {"a host scan starts", START, {16, 1, 0, 0}, "", 0},
        {"another channel: not watched", VISIT, {16, 1, 5200, 3}, "", 0},
        {"5180 with frames: the good case", VISIT, {16, 1, 5180, 3}, "Good case", 1},
        {"again in the same scan: once per instance", VISIT, {16, 1, 5180, 2}, "already case got executed", 0},
        {"a scan of requestor 9 is not watched", START, {9, 1, 0, 0}, "", 0},
        {"the next host scan", START, {16, 1, 0, 0}, "", 0},
        {"nothing heard: logged, no case", VISIT, {16, 1, 5180, 0}, "5Ghz scan channel", 0},
        {"an access point's scan is not watched", VISIT, {16, 0, 5180, 4}, "", 0},
        {"frames: the second good case", VISIT, {16, 1, 5180, 1}, "Good case", 2},
        {"after the limit the monitor stops", START, {16, 1, 0, 0}, "", 0},
        {"no case any more", VISIT, {16, 1, 5180, 5}, "", 0},
        {"mode 1 (nothing heard) on 2412 MHz, no limit",
         0,
         {10, 1, 0, 2412},
         "UNIT_TEST_MONITOR_HOST_SCANS monitor_mode",
         0},
        {"a host scan starts", START, {16, 1, 0, 0}, "", 0},
        {"frames heard: no bad case", VISIT, {16, 1, 2412, 2}, "2Ghz scan channel", 2},
        {"nothing heard: the bad case", VISIT, {16, 1, 2412, 0}, "Bad case", 1},
        {"mode 3 is no mode", 0, {10, 3, 0, 2412}, "UNIT_TEST_MONITOR_HOST_SCANS monitor_mode", 3},
        {"a host scan starts", START, {16, 1, 0, 0}, "", 0},
        {"nothing counted", VISIT, {16, 1, 2412, 0}, "", 0},
    };
    uint32_t good = 0, bad = 0;
    for (const step &st : steps) {
        SCOPED_TRACE(st.name);
        const uint32_t mark = wlan_log_mem_written();
        // The arguments are copied because the command takes a pointer to data it may change,
        // while the table is const.
        if (st.type == 0) {
            std::vector<uint32_t> a = st.args;
            wlan_scan_unit_test((uint32_t)a.size(), a.data(), 1);
        } else {
            wlan_scan_event e{};
            e.type = st.type;
            e.requestor = st.args[0];
            e.vdev_id = st.args[1];
            e.freq = st.args[2];
            e.scan_id = 0xA001;
            // Each visit also gets one frame with a bad FCS, so even a step with nothing heard has
            // traffic. An expected rx_cnt of 0 shows that such frames are left out.
            if (st.type == VISIT) {
                e.type = WLAN_SCAN_EVT_FOREIGN_CHAN;
                wlan_scan_chan_stats_evt_hdlr(&sch_, &e, &mgr_);
                air_frames(st.args[3], 1);
                e.type = VISIT;
            }
            wlan_scan_chan_stats_evt_hdlr(&sch_, &e, &mgr_);
        }
        const auto logs = wlan_test::logs_since(mark, "UNIT_TEST_MONITOR_HOST_SCANS");
        if (*st.log == 0) {
            // The front() is evaluated only when the check fails, which means the list is not
            // empty.
            EXPECT_TRUE(logs.empty()) << logs.front().fmt;
            continue;
        }
        ASSERT_FALSE(logs.empty());
        // A visit that ends in a case logs the visit first and the case second, so the last line
        // is the one to match.
        EXPECT_NE(logs.back().fmt.find(st.log), std::string::npos) << logs.back().fmt;
        if (std::string(st.log) == "Good case")
            good++;
        if (std::string(st.log) == "Bad case")
            bad++;
        // A visit without a case leaves one line, whose second argument is the number of good
        // frames.
        if (std::string(st.log).find("scan channel") != std::string::npos) {
            ASSERT_EQ(logs.size(), 1u) << "no case";
            EXPECT_EQ(logs[0].args.at(1), st.instance) << "rx_cnt: the good-FCS frames, not the FCS error";
        } else if (st.type != 0 && std::string(st.log).find("case got") == std::string::npos) {
            // With a case there are two lines, and the case's own line starts with its instance
            // number. Commands and the repeated case are checked by their text alone.
            ASSERT_EQ(logs.size(), 2u) << "the visit and its case";
            EXPECT_EQ(logs[1].args.at(0), st.instance);
        }
    }
    // The two good cases belonged to the first command's setting. The later commands started the
    // count afresh and no good case followed.
    EXPECT_EQ(wlan_scan_ut_state_get()->monitor_good, 0u) << "counted again from the last setting";
    EXPECT_EQ(good, 2u);
    EXPECT_EQ(bad, 1u);
}

// After a reset, the entry's values no longer match the counters. Subtracting anyway would give 60
// - 1000, which wraps to 4294966356, so the expected result is the plain 60 counted since.
TEST_F(ScanCongestion, AWalResetDuringTheVisitCountsTheCountersFromZero)
{
    struct row {
        const char *what;
        bool reset;
        uint32_t after[5]; /* the counters at the exit */
        uint32_t want[5];
        size_t cleared;
    };
    /* The entry sees 1000 of each. */
    const row rows[] = {
        {"no reset: the differences", false, {1500, 1400, 1300, 1200, 1100}, {500, 400, 300, 200, 100}, 0},
        {"a reset restarted them: what they counted since", true, {60, 50, 40, 30, 20}, {60, 50, 40, 30, 20}, 1},
    };
    h_.params.scan_flags = WLAN_SCAN_F_CHAN_STATS;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        complete_all();
        // Maps the table's columns to counter positions, so after[0] goes to position 8 and
        // after[4] to position 3.
        const uint32_t pos[5] = {8, 2, 0, 1, 3}; /* cycle, busy, tx, rx, own rx */
        for (uint32_t i = 0; i < 5; i++)
            hw_mac_cca::set_cca(hw_mac_cca::MAC_WINDOW, pos[i], 1000);
        const uint32_t mark = wlan_log_mem_written();
        event(WLAN_SCAN_EVT_FOREIGN_CHAN, 5180);
        // The number of completed resets is what tells the handler that one happened between entry
        // and exit. It does not touch the model's counters, which the loop below sets to their
        // restarted values.
        if (r.reset)
            wp_.reset_stats.completed++;
        for (uint32_t i = 0; i < 5; i++)
            hw_mac_cca::set_cca(hw_mac_cca::MAC_WINDOW, pos[i], r.after[i]);
        g_cc_now_ms += 20;
        event(WLAN_SCAN_EVT_FOREIGN_CHAN_EXIT, 5180);
        const auto cleared = wlan_test::logs_since(mark, "SCAN_CLEAR_CHAN_STATS due to PDEV:%d wal reset");
        ASSERT_EQ(cleared.size(), r.cleared);
        if (r.cleared != 0)
            EXPECT_EQ(cleared[0].args.at(0), 0u) << "MAC 0";
        const auto ev = events(WMI_CHAN_INFO_EVENTID);
        ASSERT_EQ(ev.size(), 1u);
        host::wmi_chan_info c;
        const auto p = ev[0].payload();
        ASSERT_TRUE(host::wmi_chan_info_decode(p.data(), p.size(), c));
        EXPECT_EQ(std::vector<uint32_t>({c.cycle, c.busy, c.tx, c.rx, c.rx_for_us}),
                  std::vector<uint32_t>(r.want, r.want + 5));
    }
    // The counters belong to the MAC model, not to the fixture, so they are set back by hand for
    // the tests after this one.
    for (uint32_t i : {8u, 2u, 0u, 1u, 3u})
        hw_mac_cca::set_cca(hw_mac_cca::MAC_WINDOW, i, 0);
    wp_.reset_stats.completed = 0;
}

// Covers the cases where the handler has nothing to report: a snapshot dropped by a start, and two
// entries it refuses with different error codes.
TEST_F(ScanCongestion, AStartClearsTheSnapshotAndAChannelOfZeroNeedsAHomeChannel)
{
    h_.params.scan_flags = WLAN_SCAN_F_CHAN_STATS;
    event(WLAN_SCAN_EVT_FOREIGN_CHAN, 5180);
    // The start falls between entry and exit and drops the entry's snapshot. The exit then sends
    // nothing, although the flag asks for the event.
    event(WLAN_SCAN_EVT_STARTED, 0);
    event(WLAN_SCAN_EVT_FOREIGN_CHAN_EXIT, 5180);
    EXPECT_TRUE(events(WMI_CHAN_INFO_EVENTID).empty()) << "no snapshot after the start";
    const uint32_t mark = wlan_log_mem_written();
    // An event without a frequency has to fall back on the home channel, and the scheduler here
    // has none, so the entry ends in error 2.
    event(WLAN_SCAN_EVT_FOREIGN_CHAN, 0);
    const auto err = wlan_test::logs_since(mark, "AUTO_CHAN_EVT_HDNLR CURR_CHAN_STATS_ERROR");
    ASSERT_EQ(err.size(), 1u);
    EXPECT_EQ(err[0].args.at(0), 2u);
    mgr_.num_engines = 0;
    // The frequency is valid this time, so the error comes from the missing engine and has code 1.
    event(WLAN_SCAN_EVT_FOREIGN_CHAN, 5180);
    const auto err2 = wlan_test::logs_since(mark, "AUTO_CHAN_EVT_HDNLR CURR_CHAN_STATS_ERROR");
    // Counted from the same mark as before, so the list holds the earlier error at index 0 and the
    // new one at index 1.
    ASSERT_EQ(err2.size(), 2u);
    EXPECT_EQ(err2[1].args.at(0), 1u);
}

}  // namespace
