// The WiFi-radar calibration as the host sees it: wlanhost downloads a
// board that enables the calibration and starts an access point on a
// two-chain 5 GHz home channel; the vdev's start and the channel change's
// start timer run the calibration, whose training packets go to the
// transmit path and come back as transmit and capture completions, whose
// captures the capture engine measures, until the run ends at its packet
// limit.  The PHY debug
// command 131 then shows the run's status and the channel list, sends a
// single training packet and checks its arguments.  On the host's default
// board nothing runs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

const char *const kScript = "wlan up\n"
                            "wmi init vdevs=4 peers=32\n"
                            "vdev create 0 ap mac=02:0a:f5:10:20:61\n"
                            "phy debug 45 0 1 3 3\n"
                            "vdev start 0 freq=5180 width=20 streams=2\n"
                            "vdev up 0\n"
                            "sleep 2s\n"
                            "phy debug 131 0 5\n"
                            "phy debug 131 0 2\n"
                            "phydbg 131 0 3 2 0 1 5\n"
                            "phy debug 131 0 3 2\n"
                            "phydbg 131 0 0 0 2 1 0 1\n"

                            "sleep 50ms\n"
                            "vdev stop 0\n"
                            "vdev down 0\n"
                            "log wait\n"
                            "vdev delete 0\n"
                            "wlan down\n";

/* The host's default board with the WiFi-radar enable byte set. */
std::string radar_board(const std::string &name)
{
    std::vector<uint8_t> img = host::bdf_default_image();
    if (img.size() <= host::kBdfWifiRadarAt)
        return {};
    const size_t at = host::kBdfWifiRadarAt & ~(size_t)1;
    const uint16_t word = (uint16_t)(img[at] | img[at + 1] << 8);
    const uint16_t en =
        (host::kBdfWifiRadarAt & 1) != 0 ? (uint16_t)((word & 0x00FF) | 0x0100) : (uint16_t)((word & 0xFF00) | 1);
    host::bdf_put16(img, at, en);
    const std::string path = test_support::run_path(name + ".bdf");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(img.data()), (std::streamsize)img.size());
    return path;
}

TEST(WifiRadarE2E, ABoardWithTheCalibrationRunsItOnItsHomeChannelAndTheDebugCommandShowsIt)
{
    wlanhost_run::options o;
    const std::string board = radar_board("wifiradar");
    ASSERT_FALSE(board.empty());
    o.extra = {"--bdf", board};
    const wlanhost_run::result r = wlanhost_run::run("wifiradar", kScript, o);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("== vdev 0: started"), std::string::npos) << r.out;
    const std::string l = read_text(r.log);
    EXPECT_GE(count_of(l, "wifiradar: PreCal check passed hence Triggering SM"), 1u) << l;
    EXPECT_GE(count_of(l, "wifiradar: Sm exited phyrf_sdbc_setupWiFiRadarPkt send Tx"), 2u) << l;
    EXPECT_GE(count_of(l, "wifiradar: activating tx gain iterator since very weak signal"), 1u) << l;
    EXPECT_EQ(count_of(l, "wifiradar: exit Reason number of chains < 2"), 0u) << l;
    /* The radio model captures nothing: every gain reads too weak a signal,
     * the transmit gain climbs to its top and the run ends at its packet
     * limit, failed; the debug command's status and channel list show it
     * (the capture engine's per-sample lines of the run crowd out some of
     * the run's own on the way to the host). */
    EXPECT_EQ(count_of(l, "wifiradar_dbg: wr_cal_complete 1, wr_cal_failed, 1, wr_cal_valid 0, wr aborted 0"), 1u) << l;
    EXPECT_EQ(count_of(l, "wifiradar_dbg: Calibration packet success count 100"), 1u) << l;
    EXPECT_EQ(count_of(l, "wifiradar: cal_channel_list num 0, band_center_freq1 5180, channel bW 0, sm_ended 0"), 1u)
        << l;
    EXPECT_EQ(count_of(l, "wifiradar: Tx gain[0] 127"), 1u) << l;
    EXPECT_EQ(count_of(l, "wifiradar: requires 7 args"), 1u) << l;
    EXPECT_EQ(count_of(l, "wifiradar: Invoking SM\n"), 1u) << l;
    EXPECT_EQ(count_of(l, "wifiradar: requires 9 args"), 1u) << l;
}

TEST(WifiRadarE2E, TheDefaultBoardRunsNoCalibration)
{
    const wlanhost_run::result r = wlanhost_run::run("wifiradar_none", kScript);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string l = read_text(r.log);
    EXPECT_EQ(count_of(l, "wifiradar: PreCal check passed hence Triggering SM"), 0u) << l;
    EXPECT_GE(count_of(l, "wifiradar: Not Enabled"), 1u) << l;
    EXPECT_EQ(count_of(l, "wifiradar: Sm exited phyrf_sdbc_setupWiFiRadarPkt send Tx"), 0u) << l;
}

}  // namespace
