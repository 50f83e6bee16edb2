// The coex scheduler end to end: wlanhost on the virtual clock switches
// the model's Bluetooth controller on, starts an access point on 2412 MHz
// (AFH: the WLAN-channels message takes BT channels 0 to 19, which the
// host prints), has Bluetooth report an LE link and schedule activity 6
// (its scheduled-activity message sets BT priority 7), and for the link the
// algorithm selection chooses the free run: the coex MAC alternates BT and
// WLAN intervals of the 30 ms base interval in CXC 0x100 (a BT interval
// pulses bit 1 and sets bit 0, a WLAN interval clears it) with weight
// reasons 3 and 4.  The link's down leaves the policy (bit 0 clear,
// BTSMState 0) and the vdev's stop gives BT its channels back.
#include <gtest/gtest.h>

#include <unistd.h>

#include "chips/int/coex.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/hwio_trace.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::in_order;
using wlanhost_lines::read_text;

TEST(CoexSchedE2e, AnLeLinkBesideAnAccessPointAlternatesBtAndWlanIntervalsAndAfhFollowsTheChannel)
{
    const std::string script = "wlan up\n"
                               "bt on\n"
                               "wmi init vdevs=16 peers=512\n"
                               "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                               "vdev start 0 freq=2412 width=20 streams=2\n"
                               "vdev beacon 0\n"
                               "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                               "bt link 1 profile=le interval=6\n"
                               "bt sched 6 start=5000 len=1250 period=10000 prio=120\n"
                               "sleep 300ms\n"
                               "bt link 1 state=down\n"
                               "sleep 200ms\n"
                               "vdev down 0\n"
                               "log wait\n"
                               "vdev stop 0\n"
                               "vdev delete 0\n"
                               "wlan down\n";
    const std::string log = test_support::run_path("coex_sched.log");
    unlink(log.c_str());
    const auto r = wlanhost_traced::run("coex_sched", script, {"--virtual-clock"}, false);
    ASSERT_EQ(r.code, 0) << r.out;

    /* AFH as Bluetooth sees it: taken at the start, given back at the stop. */
    EXPECT_TRUE(in_order(r.out,
                         {"-> bt on 9.1",
                          "<- bt gpm 0x0c/0x04 wlan channels: bt channels 0-19 taken",
                          "-> bt link 1 profile=16 state=2",
                          "-> bt sched 6 start=5000 len=1250 period=10000 prio=120",
                          /* Its scheduled activity: a / b = 4, so BT priority 7 is 64. */
                          "<- bt gpm 0x0c/0x09 priority config: id=7 priority=64",
                          "<- bt gpm 0x0c/0x04 wlan channels: no bt channel taken"}))
        << r.out;

    const std::string l = read_text(log);
    EXPECT_TRUE(in_order(l,
                         {"COEX_UPDATE_AFH: IsAdd(1) Freq(2412), 2G(1) BW(0), extend(0)",
                          "WAL_COEX_ALGO: algo(0)",
                          "WAL_COEX_SCHED_INTERVAL: Error(0x0) Warn(0x0) bt_grant(0)",
                          "COEX_WLAN_INTERVAL_START: Error(0x0) Warn(0x0) wlan_intrvl_cnt(0) duration(30000)",
                          "WAL_COEX_SCHED_INTERVAL: Error(0x0) Warn(0x0) bt_grant(1)",
                          "COEX_BT_INTERVAL_START: Error(0x0) Warn(0x0) bt_intrvl_cnt(0) duration(30000) "
                          "enable_bt_bw_lim(0),mac_id 0",
                          "WAL_COEX_ALGO: algo(255)",
                          "COEX_UPDATE_AFH: IsAdd(0) Freq(2412), 2G(1) BW(0), extend(0)"}))
        << l;
    /* BT's priority budget follows the link: an LE link of 6 slots without
     * busy slots leaves 6 idle slots, and its down leaves no budget. */
    EXPECT_TRUE(in_order(l,
                         {"COEX_BT_PRIO_BUDGET: idle(3750) low(28) hi(22)",
                          "COEX_BT_INTERVAL_START:",
                          "COEX_BT_PRIO_BUDGET: idle(0) low(0) hi(0)",
                          "WAL_COEX_ALGO: algo(255)"}))
        << l;
    EXPECT_GE(count_of(l, "COEX_BT_INTERVAL_START:"), 3u);
    EXPECT_GE(count_of(l, "COEX_WLAN_INTERVAL_START:"), 3u);
    EXPECT_GE(count_of(l, "reason(3) idle_o"), 3u) << "each BT interval's weight group";
    EXPECT_GE(count_of(l, "reason(4) idle_o"), 3u) << "each WLAN interval's weight group";
    /* After the link's down the policy is left: no interval runs. */
    const size_t down = l.find("WAL_COEX_ALGO: algo(255)", l.find("COEX_BT_INTERVAL_START:"));
    ASSERT_NE(down, std::string::npos) << r.out;
    const size_t mngr = l.rfind("WAL_COEX_MNGR:");
    ASSERT_NE(mngr, std::string::npos);
    EXPECT_NE(l.substr(mngr, 200).find("BTSMState(0x0)"), std::string::npos) << l.substr(mngr, 200);
    EXPECT_EQ(l.find("INTERVAL_START:", down), std::string::npos) << "no interval after the down";

    /* CXC 0x100: a BT interval pulses bit 1 and then sets bit 0. */
    const std::vector<uint32_t> iv = hwio_trace::values_to(hwio_trace::writes(r.out), CXC_INTVL);
    size_t bt_starts = 0;
    for (size_t i = 0; i + 2 < iv.size(); i++)
        bt_starts += (iv[i] & 3u) == 2u && (iv[i + 1] & 3u) == 0u && (iv[i + 2] & 3u) == 1u ? 1u : 0u;
    EXPECT_GE(bt_starts, 3u);
    ASSERT_FALSE(iv.empty());
    EXPECT_EQ(iv.back() & 1u, 0u) << "bit 0 clear once the policy is left";
}

}  // namespace
