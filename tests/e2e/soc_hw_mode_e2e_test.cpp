// The host's hardware mode in WMI init, driven by wlanhost against the
// image: with the default mode 0 the soc's mode switch starts once, finds
// the soc already in mode 0 and changes nothing, so no pdev is quiesced
// and no MAC is activated again, while the attach's default receive
// classification rule and the CCE enable word still reach the hardware
// (--trace).  A mode whose MACs carry band requests quiesces the image's
// MAC, sets the coexistence controller's MAC count between its pause and
// resume and starts MAC 0 again by a channel change; a mode beyond the
// soc's eight is refused.  Either way the access point started after it
// beacons on the air (tshark reads the capture).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/cce_block.h"
#include "tests/support/hwio_trace.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

TEST(SocHwModeE2e, WmiInitWithModeZeroStartsTheSwitchOnceAndChangesNothing)
{
    const std::string log = test_support::run_path("soc_hw_mode0.log");
    unlink(log.c_str());
    /* A vdev's down flushes the log. */
    const auto r = wlanhost_traced::run("soc_hw_mode0",
                                        "wlan up\n"
                                        "wmi init vdevs=16 peers=512\n"
                                        "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                        "vdev start 0 freq=5180 width=20 streams=1\n"
                                        "vdev stop 0\n"
                                        "vdev down 0\n"
                                        "log wait\n"
                                        "vdev delete 0\n"
                                        "wlan down\n",
                                        {"--seconds", "0"});
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string l = read_text(log);
    EXPECT_EQ(count_of(l, "wal_soc_switch_mode: Start switching to mode = 0, current mode = 0"), 1u) << l;
    EXPECT_EQ(count_of(l, "wal_soc_switch_mode: mac_id="), 0u) << "no pdev quiesced";
    EXPECT_EQ(count_of(l, "wal_soc_set_mac_active:"), 0u) << "no MAC activated again";
    EXPECT_EQ(count_of(l, "WAL_COEX_MODE_CHANGE:"), 0u);
    EXPECT_EQ(count_of(l, "whal_set_num_macs:"), 0u);
    const std::vector<hwio_trace::write> w = hwio_trace::writes(r.out);
    const std::vector<uint32_t> en = hwio_trace::values_to(w, cce_block::kEnableWord);
    EXPECT_NE(std::find(en.begin(), en.end(), 0x2000000u), en.end());
}

/* The host's hardware mode in WMI init, and what the image made of it:
 * the log text and the host's printout. */
struct host_mode_run {
    wlanhost_run::result r;
    std::string log;
};

host_mode_run run_host_mode(const std::string &name, uint32_t host_mode)
{
    host_mode_run h;
    unlink(test_support::run_path(name + ".log").c_str());
    wlanhost_run::options o;
    o.pcap = true;
    o.extra = {"--seconds", "0"};
    /* An access point started after the switch shows the MAC serving on:
     * its beacons reach the air. */
    h.r = wlanhost_run::run(name,
                            "wlan up\n"
                            "wmi init vdevs=16 peers=512 hw_mode=" +
                                std::to_string(host_mode) +
                                "\n"
                                "vdev create 0 ap mac=02:0a:f5:10:20:32\n"
                                "vdev start 0 freq=5180 width=20 streams=1\n"
                                "vdev beacon 0\n"
                                "peer create 0 02:0a:f5:10:20:32\n"
                                "vdev up 0 bssid=02:0a:f5:10:20:32\n"
                                "sleep 400ms\n"
                                "vdev down 0\n"
                                "log wait\n"
                                "wlan down\n",
                            o);
    h.log = read_text(h.r.log);
    return h;
}

/* The access point's beacons in the run's capture. */
uint32_t beacons_of(const host_mode_run &h)
{
    const std::string f = wlanhost_run::tshark_fields(
        h.r.pcap, "-Y 'wlan.fc.type_subtype == 8 && wlan.ta == 02:0a:f5:10:20:32' -e frame.number");
    return (uint32_t)std::count(f.begin(), f.end(), '\n');
}

TEST(SocHwModeE2e, AHostModeWithBandRequestsSwitchesTheSocAndStartsMacZeroOnItsChannel)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* The host's mode 1 is the soc's mode 2, whose MACs carry band
     * requests: the image's one MAC is quiesced when it runs, the
     * coexistence controller gets the new MAC count between its two TLV
     * calls, and MAC 0 starts again by a channel change on its PHY's
     * start channel. */
    const host_mode_run h = run_host_mode("soc_hw_mode_host1", 1);
    ASSERT_EQ(h.r.code, 0) << h.r.out << h.r.err;
    const std::string &l = h.log;
    EXPECT_EQ(count_of(l, "wal_soc_switch_mode: Start switching to mode = 2, current mode = "), 1u) << l;
    EXPECT_EQ(count_of(l, "wal_soc_switch_mode: mac_id=0 Tx/Rx chainmask:"), 1u) << "one pdev in the image";
    EXPECT_EQ(count_of(l, "wal_soc_switch_mode: mac_id=1"), 0u);
    EXPECT_EQ(count_of(l, "wal_soc_switch_mode: mode = "), 0u) << "not refused";
    /* The MAC count between the controller's pause and its resume. */
    const size_t pause = l.find("WLAN_COEX_CXC_TLV: PAUSE:1"), macs = l.find("whal_set_num_macs: num_macs = 2");
    ASSERT_NE(pause, std::string::npos) << l;
    ASSERT_NE(macs, std::string::npos) << l;
    EXPECT_LT(pause, macs);
    EXPECT_NE(l.find("WLAN_COEX_CXC_TLV: PAUSE:0", macs), std::string::npos);
    /* No request names a channel for MAC 0 (the image has no PHY record
     * for the mode): it runs again on the one it had, by a channel change,
     * and its quiesce is lifted. */
    EXPECT_EQ(count_of(l, "MODE_SWITCH: chan_change_dur = "), 1u) << l;
    EXPECT_EQ(count_of(l, "wal_soc_set_mac_active: mhz="), 1u);
    EXPECT_EQ(count_of(l, "tx_resumed=1 last_pdev_state=1"), 1u);
    EXPECT_EQ(count_of(l, "has no channel to start on"), 0u);
    /* The access point after it starts and beacons on the MAC. */
    EXPECT_EQ(count_of(h.r.out, "vdev start response: vdev 0 start done"), 1u) << h.r.out;
    EXPECT_GE(beacons_of(h), 2u);
}

TEST(SocHwModeE2e, AHostModeBeyondTheSocsEightIsRefusedAndTheImageServesOn)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* The host's mode 12 has no soc mode: the switch refuses it before it
     * changes anything, and the image carries on in mode 0. */
    const host_mode_run h = run_host_mode("soc_hw_mode_host12", 12);
    ASSERT_EQ(h.r.code, 0) << h.r.out << h.r.err;
    const std::string &l = h.log;
    EXPECT_EQ(count_of(l, "wal_soc_switch_mode: mode = 10 not supported, current mode = 0"), 1u) << l;
    EXPECT_EQ(count_of(l, "wal_soc_switch_mode: Start switching"), 0u);
    EXPECT_EQ(count_of(l, "wal_soc_switch_mode: mac_id="), 0u);
    EXPECT_EQ(count_of(l, "whal_set_num_macs:"), 0u);
    EXPECT_EQ(count_of(l, "wal_soc_set_mac_active:"), 0u);
    EXPECT_EQ(count_of(h.r.out, "vdev start response: vdev 0 start done"), 1u) << h.r.out;
    EXPECT_GE(beacons_of(h), 2u);
}

}  // namespace
