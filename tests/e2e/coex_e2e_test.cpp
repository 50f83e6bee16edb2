// Bluetooth coexistence end to end: wlanhost switches the model's
// Bluetooth controller on, brings WLAN up (the soc attach powers MCI up
// and the handshake switches coex on), starts an access point on 2437 MHz
// and has Bluetooth report an A2DP link, then take it down.  The decoded
// binary log shows the vdev events and the system updates; the image's
// register writes (KORA_TRACE through --trace) show the weight set of the
// selected group written once, the weight selection's value and mode in
// CXC 0x100 and the WLAN share in CXC 0x594.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "chips/int/coex.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/hwio_trace.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::in_order;
using wlanhost_lines::read_text;

constexpr uint32_t kWght0 = CXC_WGHT_W0;
constexpr uint32_t kWght1 = CXC_WGHT_W1;
constexpr uint32_t kIntvl = CXC_INTVL;
constexpr uint32_t kShare = CXC_WLAN_SHARE;

/* Group 1's and group 4's static words W1 {sw_ctrl0, wait_bcn,
 * wait_ack_cts, selfgen}: 2 54 54 55 and 2 108 108 109. */
constexpr uint32_t kGroup1W1 = 0x37363602u;
constexpr uint32_t kGroup4W1 = 0x6D6C6C02u;

TEST(CoexE2e, AnA2dpLinkBesideAnAccessPointSelectsGroupOneAndItsDownReturnsToGroupFour)
{
    const std::string script = "wlan up\n"
                               "bt on\n"
                               "wmi init vdevs=16 peers=512\n"
                               "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                               "vdev start 0 freq=2437 width=20 streams=2\n"
                               "vdev beacon 0\n"
                               "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                               "bt link 1 profile=a2dp interval=6\n"
                               "sleep 500ms\n"
                               "bt link 1 state=down\n"
                               "sleep 500ms\n"
                               "vdev down 0\n"
                               "log wait\n"
                               "vdev stop 0\n"
                               "vdev delete 0\n"
                               "wlan down\n";
    const std::string log = test_support::run_path("coex_a2dp.log");
    unlink(log.c_str());
    const auto r = wlanhost_traced::run("coex_a2dp", script, {}, false);
    ASSERT_EQ(r.code, 0) << r.out;

    /* What the firmware sent Bluetooth: the handshake, then BT's answers
     * crossed the capability blocks. */
    EXPECT_TRUE(in_order(r.out,
                         {"-> bt on 9.1",
                          "<- bt gpm 0x0c/0x00 version query",
                          "<- bt gpm 0x0c/0x01 version response: major=9 minor=1",
                          "-> bt link 1 profile=2 state=2",
                          "-> bt link 1 profile=2 state=0"}));

    const std::string l = read_text(log);
    EXPECT_TRUE(in_order(l,
                         {"WAL_COEX_VDEV_STATE: Error(0x0) id(0) stimulus(1) vdev_state(0x1) strict_dur_scan(0) "
                          "num_peers(0) pdev(0) chan(2437) [2gndl|op|subop](0x00)",
                          "WAL_COEX_VDEV_STATE: Error(0x0) id(0) stimulus(2) vdev_state(0x2) strict_dur_scan(0) "
                          "num_peers(0) pdev(0) chan(2437) [2gndl|op|subop](0x00)",
                          "WAL_COEX_BT_ALLOC: Ret(1) LocalId(0) Remote_Id(1)",
                          "WAL_COEX_ALGO: algo(",
                          "COEX_SYSTEM_UPDATE: status(3) stimulus(1) hw_mode(0) num_chains(1) aggr_lim(",
                          "COEX_SET_COEX_WEIGHT: wght_grp(1) reason(5)",
                          "COEX_SET_COEX_WEIGHT: wght_grp(4) reason(5)"}))
        << l;
    EXPECT_GE(count_of(l, "COEX_SYSTEM_UPDATE: status(3) stimulus(2)"), 2u) << "the vdev's start and up";
    /* The link's down leaves no BT profile: the limit is back at 4000 us. */
    const size_t down = l.rfind("COEX_SET_COEX_WEIGHT: wght_grp(4) reason(5)");
    ASSERT_NE(down, std::string::npos);
    const size_t upd = l.rfind("COEX_SYSTEM_UPDATE: status(3) stimulus(1)", down);
    ASSERT_NE(upd, std::string::npos);
    EXPECT_NE(l.substr(upd, 120).find("aggr_lim(4000)"), std::string::npos) << l.substr(upd, 200);

    const std::vector<hwio_trace::write> w = hwio_trace::writes(r.out);
    /* Group 1's set is written once, then group 4's again after the down. */
    const std::vector<uint32_t> w1 = hwio_trace::values_to(w, kWght1);
    EXPECT_EQ(std::count(w1.begin(), w1.end(), kGroup1W1), 1) << "group 1's weight set written once";
    const auto g1 = std::find(w1.begin(), w1.end(), kGroup1W1);
    ASSERT_NE(g1, w1.end());
    EXPECT_NE(std::find(g1, w1.end(), kGroup4W1), w1.end()) << "group 4 after the link's down";
    EXPECT_FALSE(hwio_trace::values_to(w, kWght0).empty());
    /* The weight selection: group 1's value 90 with mode field 1, then
     * group 4 without an active BT link: 54. */
    const std::vector<uint32_t> iv = hwio_trace::values_to(w, kIntvl);
    const auto v90 = std::find_if(iv.begin(), iv.end(), [](uint32_t v) { return (v >> 8 & 0xFFFFu) == 0x5A01u; });
    ASSERT_NE(v90, iv.end()) << "value 90, mode 1";
    EXPECT_NE(std::find_if(v90, iv.end(), [](uint32_t v) { return (v >> 8 & 0xFFFFu) == 0x3601u; }), iv.end())
        << "value 54 after the down";
    /* The WLAN share of group 1: 40 % (BT's offset) of BT's period. */
    const std::vector<uint32_t> sh = hwio_trace::values_to(w, kShare);
    ASSERT_FALSE(sh.empty());
    EXPECT_NE(std::find_if(sh.begin(), sh.end(), [](uint32_t v) { return v != 0; }), sh.end());
    EXPECT_EQ(sh.back(), 0u) << "no share once BT has no link";
}

/* The host's PTA record (coex configuration type 17: pta_num, mode, first
 * slot time, BT priority time, algorithm index, priority).  A record for
 * PTA 2 is dropped: no PTA register gets its first slot time or priority
 * and neither record takes it; the record for PTA 1 programs PTA 1's
 * control, arbitration and priority registers; an algorithm index of 3
 * keeps the algorithm the previous record chose.  The AP coex enable then
 * lists both records. */
TEST(CoexE2e, TheHostsPtaRecordProgramsItsInterfaceAndAPtaNumberPastOneIsDropped)
{
    const std::string script = "wlan up\n"
                               "bt on\n"
                               "wmi init vdevs=16 peers=512\n"
                               "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                               "vdev start 0 freq=2437 width=20 streams=2\n"
                               "vdev beacon 0\n"
                               "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                               "coex config 0 17 2 1 165 11 2 195\n"
                               "coex config 0 17 1 1 90 9 1 60\n"
                               "coex config 0 17 1 2 90 9 3 60\n"
                               "coex config 0 5 1 0\n"
                               "sleep 200ms\n"
                               "vdev down 0\n"
                               "log wait\n"
                               "vdev stop 0\n"
                               "vdev delete 0\n"
                               "wlan down\n";
    const std::string log = test_support::run_path("coex_pta_rec.log");
    unlink(log.c_str());
    const auto r = wlanhost_traced::run("coex_pta_rec", script, {}, false);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(in_order(r.out,
                         {"coex config: vdev 0 type 17 words 2 1 165 11 2 195",
                          "coex config: vdev 0 type 17 words 1 1 90 9 1 60",
                          "coex config: vdev 0 type 5 words 1 0"}))
        << r.out;

    const std::string l = read_text(log);
    /* PTA 1 keeps mode 2 of the last record and algorithm 0 (index 1) of
     * the one before; PTA 0 holds nothing of the dropped record. */
    EXPECT_TRUE(in_order(l,
                         {"COEX_PTA_ENABLE: [AP] coex enable.. en_coex = 1, dis_bttx_concurrency = 0",
                          "COEX_WAL_PTA_COEX_INIT: pta_num(0)",
                          "COEX_WAL_PTA_COEX_INIT: pta_num(1) pta_mode(2) first_slot_time(90) bt_priority_time(9) "
                          "pta_algo(0) pta_priority(60)"}))
        << l;
    const size_t p0 = l.find("COEX_WAL_PTA_COEX_INIT: pta_num(0)");
    ASSERT_NE(p0, std::string::npos);
    const std::string rec0 = l.substr(p0, l.find('\n', p0) - p0);
    EXPECT_EQ(rec0.find("first_slot_time(165)"), std::string::npos) << rec0;
    EXPECT_EQ(rec0.find("pta_priority(195)"), std::string::npos) << rec0;
    EXPECT_EQ(count_of(l, "first_slot_time(165)"), 0u);

    const std::vector<hwio_trace::write> w = hwio_trace::writes(r.out);
    for (const uint32_t reg : {CXC_PTA0_CTRL, CXC_PTA1_CTRL}) {
        const std::vector<uint32_t> v = hwio_trace::values_to(w, reg);
        EXPECT_EQ(std::count_if(v.begin(), v.end(), [](uint32_t x) { return x >> 24 == 165u; }), 0) << std::hex << reg;
    }
    for (const uint32_t reg : {CXC_PTA0_PRIO, CXC_PTA1_PRIO}) {
        const std::vector<uint32_t> v = hwio_trace::values_to(w, reg);
        EXPECT_EQ(std::count_if(v.begin(), v.end(), [](uint32_t x) { return (x & 0xFFu) == 195u; }), 0)
            << std::hex << reg;
    }
    /* PTA 1's control: first slot time 90 in bits 24-31, then mode 2 in
     * bits 1-2 with the mode enable (bit 3); its BT priority time 9 in
     * bits 18-23 of the arbitration register; priority 60. */
    const std::vector<uint32_t> ctrl1 = hwio_trace::values_to(w, CXC_PTA1_CTRL);
    ASSERT_FALSE(ctrl1.empty());
    EXPECT_EQ(ctrl1.back() >> 24, 90u);
    EXPECT_EQ(ctrl1.back() >> 1 & 3u, 2u);
    EXPECT_EQ(ctrl1.back() >> 3 & 1u, 1u);
    const std::vector<uint32_t> mode1 = [&] {
        std::vector<uint32_t> m;
        for (uint32_t x : ctrl1)
            if (x >> 24 == 90u)
                m.push_back(x >> 1 & 3u);
        return m;
    }();
    EXPECT_NE(std::find(mode1.begin(), mode1.end(), 1u), mode1.end()) << "the first record's mode 1";
    const std::vector<uint32_t> arb1 = hwio_trace::values_to(w, CXC_PTA1_ARB);
    ASSERT_FALSE(arb1.empty());
    EXPECT_EQ(arb1.back() >> 18 & 0x3Fu, 9u);
    const std::vector<uint32_t> prio1 = hwio_trace::values_to(w, CXC_PTA1_PRIO);
    ASSERT_FALSE(prio1.empty());
    EXPECT_EQ(prio1.back() & 0xFFu, 60u);
    /* PTA 0 got none of PTA 1's record. */
    const std::vector<uint32_t> ctrl0 = hwio_trace::values_to(w, CXC_PTA0_CTRL);
    EXPECT_EQ(std::count_if(ctrl0.begin(), ctrl0.end(), [](uint32_t x) { return x >> 24 == 90u; }), 0);
}

/* Beamforming beside BT: an access point that may act as SU beamformee
 * (vdev parameter 0x2D); the coex unit test's TXBF flags (sub-command 22)
 * re-decide at once.  While BT is idle the vdev may act as beamformee;
 * with a HID link (no OCS mode) a change of the second flag forbids it, the
 * TXBF-always flag allows it again, and a flag number past 1 changes
 * nothing. */
TEST(CoexE2e, BeamformingIsAllowedWhileBtIsIdleOrTheTxbfAlwaysFlagIsSet)
{
    const std::string script = "wlan up\n"
                               "bt on\n"
                               "wmi init vdevs=16 peers=512\n"
                               "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                               "vdev start 0 freq=2437 width=20 streams=2\n"
                               "vdev param 0 0x2d 1\n"
                               "vdev beacon 0\n"
                               "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                               "sleep 100ms\n"
                               "unit-test 18 0 22 1 1\n"
                               "sleep 50ms\n"
                               "bt link 1 profile=hid interval=6\n"
                               "sleep 200ms\n"
                               "unit-test 18 0 22 1 0\n"
                               "sleep 50ms\n"
                               "unit-test 18 0 22 0 1\n"
                               "sleep 50ms\n"
                               "unit-test 18 0 22 5 0\n"
                               "sleep 50ms\n"
                               "bt link 1 state=down\n"
                               "sleep 200ms\n"
                               "vdev down 0\n"
                               "log wait\n"
                               "vdev stop 0\n"
                               "vdev delete 0\n"
                               "wlan down\n";
    const std::string log = test_support::run_path("coex_txbf.log");
    unlink(log.c_str());
    const auto r = wlanhost_traced::run("coex_txbf", script, {}, false);
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string l = read_text(log);
    EXPECT_TRUE(in_order(l,
                         {"wal_txbf_update_txbfee_filter:en:1,txbfee_dis_bitmap:0x0",
                          "WAL_COEX_BT_ALLOC: Ret(1) LocalId(0) Remote_Id(1)",
                          "wal_txbf_update_txbfee_filter:en:0,txbfee_dis_bitmap:0x1",
                          "wal_txbf_update_txbfee_filter:en:1,txbfee_dis_bitmap:0x0"}))
        << l;
    EXPECT_EQ(count_of(l, "wal_txbf_update_txbfee_filter:"), 3u) << "flag 5 re-decides nothing";
}

}  // namespace
