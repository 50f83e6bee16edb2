// The PRDD report driven by the host's PHY debug command (unit-test module
// 67, sub-command 24) against the image: a show before any update logs
// that there is no report, an enabled report takes a slot for the channel
// a vdev starts on and shows it, and clearing all PHYs empties it again;
// a command with one word is refused.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

TEST(PrddE2E, TheHostEnablesShowsAndClearsTheReportOfAStartedChannel)
{
    const std::string script = test_support::run_path("prdd.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:51\n"
                             "phy debug 24\n"
                             "phy debug 24 1\n"
                             "phy debug 24 0\n"
                             "vdev start 0 freq=5180 width=20 streams=1\n"
                             "phy debug 24 1\n"
                             "phy debug 24 3\n"
                             "phy debug 24 1\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const auto r = wlanhost_lines::run("prdd", {"--seconds", "0", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("unit test: vdev 0 module 0x43 args [0x18 0]"), std::string::npos) << r.out;
    const std::string l = read_text(test_support::run_path("prdd.log"));
    EXPECT_EQ(count_of(l, "PRDD - Invalid number of args in PRDD command (should be >= 2 args)"), 1u) << l;
    EXPECT_EQ(count_of(l, "No PRDD report"), 2u) << l;
    EXPECT_GE(count_of(l, "PRDD - 5180 MHz, phy0, 1swT "), 1u) << l;
}

/* The lines of r.out that wlanhost printed for diag messages, without the
 * "diag: " it puts in front. */
std::vector<std::string> diag_lines(const std::string &out)
{
    std::vector<std::string> l;
    std::istringstream in(out);
    std::string line;
    const std::string mark = "diag: ";
    while (std::getline(in, line)) {
        const size_t at = line.find(mark);
        if (at != std::string::npos)
            l.push_back(line.substr(at + mark.size()));
    }
    return l;
}

/* The report goes out as lines of hexadecimal words on the diag channel,
 * which the image opens for the PRDD command; wlanhost prints them.  After a
 * channel change the started channel's records follow the top record. */
TEST(PrddE2E, TheReportsWordLinesReachTheHostThroughTheDiagChannel)
{
    const std::string script = test_support::run_path("prdd_diag.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:52\n"
                             "phydbg 24 0\n"
                             "vdev start 0 freq=5180 width=20 streams=1\n"
                             "phydbg 24 1\n"
                             "sleep 100ms\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const auto r = wlanhost_lines::run("prdd_diag", {"--seconds", "0", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> d = diag_lines(r.out);
    /* A header, then words of eleven characters each, the last one without
     * its blank; a line is ended once it holds more than 90 characters. */
    const std::regex word_line("PRDD - (Top: |PHY[0-9] |  )(0x[0-9a-f]{8} )*0x[0-9a-f]{8}");
    size_t top = 0, sub = 0;
    for (const std::string &l : d) {
        if (l.rfind("PRDD", 0) != 0)
            continue; /* the image's other messages */
        EXPECT_TRUE(std::regex_match(l, word_line)) << l;
        EXPECT_LE(l.size(), 90u + 11u) << l;
        top += l.rfind("PRDD - Top: ", 0) == 0;
        sub += l.rfind("PRDD -   ", 0) == 0;
    }
    EXPECT_GE(top, 1u) << r.out;
    /* The started channel's two sub-records, each on more than one line. */
    EXPECT_GE(sub, 4u) << r.out;
    const std::string l = read_text(test_support::run_path("prdd_diag.log"));
    EXPECT_GE(count_of(l, "PRDD - 5180 MHz, phy0, 1swT "), 1u) << l;
    EXPECT_EQ(count_of(l, "No PRDD report"), 0u) << l;
}

}  // namespace
