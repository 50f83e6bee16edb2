// The calibration mode driven from wlanhost against the integrated-radio
// image: mode 7 runs the cold calibration on "WLAN RT0" over the image's
// calibration channel list, the host pulls the cal DB the indication
// announces and finds its header marks, start and end times and one
// synopsis entry per listed channel, and the status, calibration-done and
// FW-ready indications follow.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

TEST(WlanhostCal, CalibrationModeRunsTheColdCalibrationAndUploadsTheCalDb)
{
    const std::string script = test_support::run_path("cal_mode.wlh");
    std::ofstream(script) << "wlan up mode=cal\n";
    auto r = wlanhost_lines::run("cal_mode", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"<- indication 0x2a",
                                          "-> request 0x29 CAL_UPDATE",
                                          "end=1",
                                          "== cal DB pulls: done",
                                          "cal DB ",
                                          "<- indication 0x2c FW_STATUS_IND",
                                          "<- indication 0x3e CAL_DONE_IND",
                                          "<- indication 0x21 FW_READY_IND",
                                          "== WLAN is up in calibration mode"}))
        << r.out;

    /* Header bytes 4-7 are 1, 0, 1, 0; the word at 12 is 1; the run's
     * start and end times are set, the end not before the start. */
    std::smatch m;
    const std::regex hdr("cal DB (\\d+) bytes: header words 0x[0-9a-f]{8} 0x00010001 0x[0-9a-f]{8} 0x00000001 start "
                         "(\\d+) end (\\d+)");
    ASSERT_TRUE(std::regex_search(r.out, m, hdr)) << r.out;
    const unsigned long start = std::stoul(m[2]), end = std::stoul(m[3]);
    EXPECT_NE(start, 0u);
    EXPECT_GE(end, start);

    /* The default lists of a radio without 6 GHz: every 5 GHz list ends
     * before its first channel of 5901 MHz or more; the 160 MHz channels
     * 5250 and 5570 are listed; the warm-up 5160 keeps its entries. */
    const std::regex cnt("synopsis count (\\d+)");
    ASSERT_TRUE(std::regex_search(r.out, m, cnt)) << r.out;
    const size_t n = std::stoul(m[1]);
    EXPECT_GT(n, 0u);
    const std::regex syn("   synopsis:(( \\d+/\\d+/\\d+)*)");
    ASSERT_TRUE(std::regex_search(r.out, m, syn)) << r.out;
    const std::string entries = m[1];
    EXPECT_EQ(wlanhost_lines::count_of(entries, "/"), 2 * n);
    for (const char *want : {" 5250/5250/15", " 5570/5570/15", " 5160/5160/8", " 2437/2437/5"})
        EXPECT_NE(entries.find(want), std::string::npos) << want << " in" << entries;
    const std::regex big(" (59\\d\\d|6\\d\\d\\d|7\\d\\d\\d)/");
    EXPECT_FALSE(std::regex_search(entries, big)) << entries;
}

}  // namespace
