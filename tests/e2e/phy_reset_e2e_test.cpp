// The PHY reset of a vdev start, end to end: the shipped home-channel
// scenario runs against the integrated image through wlanhost, and the
// decoded binary log shows the start's one fast-switch decision and the
// 2437 MHz channel taken into the home-channel table; the DFS start line
// carries the command's DFS domain.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"

namespace {

using wlanhost_lines::count_of;

/* The end of a run's output, for a failure's message. */
std::string tail(const std::string &out) { return out.substr(out.size() > 6000 ? out.size() - 6000 : 0); }

TEST(PhyResetE2E, AVdevStartOn2437MakesItAHomeChannelAfterOneFastSwitchDecision)
{
    wlanhost_run::options shipped;
    shipped.script = false;
    shipped.extra = {"--script", std::string(WLANHOST_SCRIPT_DIR) + "/home_chan.wlh"};
    const wlanhost_run::result r = wlanhost_run::run("home_chan", "", shipped);
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << tail(out);
    const std::string text = wlanhost_lines::read_text(r.log);
    EXPECT_EQ(count_of(text, "SetHomeChannel: phyId 0 bSet 1 mhz 2437 freq1 2437 i 3"), 1u) << text.size();
    EXPECT_EQ(count_of(text, "phyrf_reset_IsChannelSwitchFCS: "), 1u) << "one outcome for the one switch";
    EXPECT_NE(out.find("vdev start: vdev 0 5260 MHz (centre 5260/0) phy mode 8 info 0x00000408 SSID \"wlanhost\" "
                       "streams 2/2 DFS domain 1"),
              std::string::npos)
        << out;
}

/* With the country's DFS region as the MAC's domain, a start on 5260 MHz in
 * domain 1 configures the radar detector for FCC and enables detection on
 * channel 52; a second start on the same channel and domain logs the domain
 * again but does not reconfigure. */
TEST(PhyResetE2E, ADfsStartConfiguresTheDetectorOnceForTheSameChannelAndDomain)
{
    const wlanhost_run::result r =
        wlanhost_run::run("dfs_chan",
                          "wlan up\nwmi init vdevs=16 peers=512\nregdb country US\ndfs phyerr-offload\n"
                          "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                          "vdev start 0 freq=2437 width=20\nvdev stop 0\n"
                          "vdev start 0 freq=5260 centre=5260 width=20 dfs=1 cac=100\nvdev stop 0\n"
                          "vdev start 0 freq=5260 centre=5260 width=20 dfs=1 cac=100\n"
                          "vdev down 0\nlog wait\nvdev delete 0\nwlan down\n");
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << tail(out);
    const std::string text = wlanhost_lines::read_text(r.log);
    EXPECT_EQ(count_of(text, "SetHomeChannel: phyId 0 bSet 1 mhz 2437 freq1 2437 i 3"), 1u) << text.size();
    EXPECT_EQ(count_of(text, "DFS_DUMPS regdomain 1 phyId=0 g_DfsConfiguration="), 2u) << out;
    EXPECT_EQ(count_of(text, "DFS-FCC domain"), 1u);
    EXPECT_EQ(count_of(text, "Enabled radar detection on channel 52"), 1u);
    EXPECT_EQ(count_of(text, "DFS- Radar Detection Enabling Failed"), 0u);
}

/* A station's scan from an access point up on 2437 MHz: each channel the
 * scan visits logs one fast-switch outcome of its own (a scan channel's),
 * and the returns to the home channel home outcomes. */
TEST(PhyResetE2E, EachScanVisitLogsOneFastSwitchOutcome)
{
    const wlanhost_run::result r =
        wlanhost_run::run("scan_fcs",
                          "wlan up\nwmi init vdevs=16 peers=512\nvdev create 0 ap mac=02:0a:f5:10:20:31\n"
                          "vdev start 0 freq=2437 width=20\nvdev up 0 bssid=02:0a:f5:10:20:31\n"
                          "vdev create 1 sta mac=02:0a:f5:10:20:32\nscan chanlist mhz=2412,2462\n"
                          "scan start 1\nvdev down 0\nlog wait\nwlan down\n");
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << tail(out);
    const std::string text = wlanhost_lines::read_text(r.log);
    const size_t scan = count_of(text, "phyrf_reset_IsChannelSwitchFCS: Scan FCS failed") +
                        count_of(text, "phyrf_reset_IsChannelSwitchFCS: Agile Scan FCS failed") +
                        count_of(text, "HomeChan=0");
    const size_t home =
        count_of(text, "phyrf_reset_IsChannelSwitchFCS: Home FCS failed") + count_of(text, "HomeChan=1");
    EXPECT_EQ(scan, 2u) << "one outcome for each of the two scan channels";
    /* The start and the return after the first visit; the last return may
     * come after the log is flushed. */
    EXPECT_GE(home, 2u);
    EXPECT_LE(home, 3u);
}

/* The host's DFS dump command on an access point up on 5260 MHz: two
 * 0x8008 words toggle the raw-FFT dump on and off again, and sub-command 9
 * is a simulated radar 1 MHz above the centre, which reaches the host as a
 * radar event and the NOL, so that a new start on the channel is refused
 * by the NOL check. */
TEST(PhyResetE2E, TheDfsDumpCommandTogglesTheRawFftDumpAndItsSimulatedRadarFillsTheNol)
{
    const wlanhost_run::result r =
        wlanhost_run::run("dfs_dump",
                          "wlan up\nwmi init vdevs=16 peers=512\nregdb country US\ndfs phyerr-offload\n"
                          "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                          "vdev start 0 freq=5260 centre=5260 width=20 dfs=1 cac=100\n"
                          "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                          "pdev dfs-test 0 32776\npdev dfs-test 0 32776\npdev dfs-test 0 32777\nsleep 200ms\n"
                          "vdev down 0\nvdev stop 0\n"
                          "vdev start 0 freq=5260 centre=5260 width=20 dfs=1 cac=100 status=3\n"
                          "log wait\nwlan down\n");
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << tail(out);
    const std::string text = wlanhost_lines::read_text(r.log);
    const size_t on = text.find("DFS_DUMPS RAW_FFT Data Dump set to 1");
    ASSERT_NE(on, std::string::npos) << text.size();
    EXPECT_NE(text.find("DFS_DUMPS RAW_FFT Data Dump set to 0", on), std::string::npos);
    EXPECT_EQ(count_of(text, "DFS_DUMPS Freq offset 1 Chirp = 0"), 1u);
    EXPECT_EQ(count_of(out, "radar: pdev 1 on 5260 MHz (20 MHz) mode 2 detector 0 segment 0 offset 1 MHz"), 1u) << out;
    EXPECT_NE(out.find("vdev start response: vdev 0 start refused, status 3 (channel in the DFS non-occupancy list)"),
              std::string::npos);
    EXPECT_GE(count_of(text, "NOL check Failed"), 1u);
}

TEST(PhyResetE2E, AChannelOutsideTheBoardsBandsIsRefusedBeforeThePhyAndTheImageGoesOn)
{
    wlanhost_run::options no_log;
    no_log.log = false;
    const wlanhost_run::result r = wlanhost_run::run("bad_chan",
                                                     "wlan up\nwmi init vdevs=16 peers=512\n"
                                                     "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                                     "vdev start 0 freq=7300 width=20 status=14\n"
                                                     "vdev start 0 freq=2437 width=20 mode=33 status=14\n"
                                                     "vdev start 0 freq=2437 width=20\nvdev stop 0\nwlan down\n",
                                                     no_log);
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << tail(out);
    EXPECT_EQ(count_of(out, "vdev start response: vdev 0 start refused, status 14 (invalid command fields)"), 2u)
        << "a frequency past 6 GHz and the unknown mode 33: " << out;
    EXPECT_NE(out.find("image ended with exit code 0"), std::string::npos) << "no stop on the channel: " << out;
}

}  // namespace
