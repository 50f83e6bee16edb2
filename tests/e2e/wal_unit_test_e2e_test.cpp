// The WAL's unit-test module (0x22) driven by wlanhost's "wal test" line
// (0x1F003) against the image, as its decoded log shows: each command of
// an existing vdev logs the entry line, the level check and the argument
// count checks log what they refuse, the address search dump lists the
// station's entry, and commands naming an address no memory region holds,
// a thread or signal out of range or a vdev the image lacks leave the
// image running without any other line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char *kEntry = "wal_unit_test: num_args";

/* The lines of the decoded log from the first line that holds from on. */
std::vector<std::string> lines_from(const std::string &path, const std::string &from)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) {
        const size_t at = l.find(from);
        if (at != std::string::npos || !out.empty())
            out.push_back(l);
    }
    return out;
}

size_t count_of(const std::vector<std::string> &lines, const std::string &what)
{
    size_t n = 0;
    for (const std::string &l : lines)
        n += l.find(what) != std::string::npos;
    return n;
}

TEST(WalUnitTestE2e, CommandsReachTheWalAndRefuseWhatTheyCannotTake)
{
    const std::string log = test_support::run_path("wal_unit_test.log");
    const auto r = wlanhost_traced::run("wal_unit_test",
                                        "wlan up\n"
                                        "wmi init vdevs=16 peers=512\n"
                                        "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                        "vdev start 0 freq=5180 width=80\n"
                                        "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                                        "peer create 0 02:0a:f5:44:55:66\n"
                                        "wal test 200 1 2\n"
                                        "wal test 63 7\n"
                                        "wal test 63 3\n"
                                        "wal test 63\n"
                                        "wal test 249 1\n"
                                        "wal test 34 1\n"
                                        "wal test 4 12 1\n"
                                        "wal test 4 1 33\n"
                                        "wal test 39 16 4 5\n"
                                        "wal test 39 16 3 5\n"
                                        "wal test 39 4026531840 8 5 6\n"
                                        "wal test 5 16 4096\n"
                                        "wal test 6 4294967292 8\n"
                                        "wal test 42 0 1 1 0\n"
                                        "wal test 63 9 vdev=7\n"
                                        "wal test 57\n"
                                        "wal test 14 25\n"
                                        "wal test 18\n"
                                        "wal test 19 4 7\n"
                                        "wal test 48\n"
                                        "wal test 38\n"
                                        "wal test 60 1 0\n"
                                        "wal test 60 1 1\n"
                                        "wal test 50 1\n"
                                        "wal test 50 2 3\n"
                                        "wal test 50 3\n"
                                        "wal test 47 0 4294967295\n"
                                        "wal test 52 1 2\n"
                                        "wal test 10\n"
                                        "wal test 9 0 6\n"
                                        "wal test 15 1\n"
                                        "wal test 15 5\n"
                                        "wal test 58 1 1 2 3\n"
                                        "wal test 241 0 3\n"
                                        "wmi echo\n"
                                        "vdev down 0\n"
                                        "log wait\n"
                                        "wlan down\n");
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    const std::vector<std::string> l = lines_from(log, kEntry);
    ASSERT_FALSE(l.empty()) << "no unit-test line in " << log;

    /* Thirty-three commands on vdev 0 log the entry line (the crash wait
     * of 2^32 - 1 ms among them, which is refused, so the echo after it
     * comes back); the one for vdev 7 logs nothing.  The TQM commands,
     * the beacon engine's control, the trace service and the pool-table
     * blocks come after it with their arguments. */
    EXPECT_EQ(count_of(l, kEntry), 33u);
    for (const char *line : {"num_args = 1 test_cmd = 10 arg[1] = 0 arg[2] = 0 ",
                             "num_args = 3 test_cmd = 9 arg[1] = 0 arg[2] = 6 ",
                             "num_args = 2 test_cmd = 15 arg[1] = 1 arg[2] = 0 ",
                             "num_args = 2 test_cmd = 15 arg[1] = 5 arg[2] = 0 ",
                             "num_args = 5 test_cmd = 58 arg[1] = 1 arg[2] = 1 ",
                             "num_args = 3 test_cmd = 241 arg[1] = 0 arg[2] = 3 "})
        EXPECT_EQ(count_of(l, std::string("wal_unit_test: ") + line), 1u) << line;
    EXPECT_EQ(count_of(l, "wal_unit_test: num_args = 3 test_cmd = 47 arg[1] = 0 arg[2] = -1 "), 1u);
    EXPECT_EQ(count_of(l, "wal_unit_test: num_args = 3 test_cmd = 200 arg[1] = 1 arg[2] = 2 "), 1u);
    EXPECT_EQ(count_of(l, "wal_unit_test: num_args = 1 test_cmd = 57 arg[1] = 0 arg[2] = 0 "), 1u);
    EXPECT_EQ(count_of(l, "Invalid Log Level update received"), 1u) << "63 7 only";
    EXPECT_EQ(count_of(l, "Incorrect args set"), 2u) << "63 without a level, 249 with one argument";
    EXPECT_EQ(count_of(l, "Recorded page fault count: 0, Total page fault count: 0"), 1u);
    /* 14 asks the statistics dispatch for its own pdev (soc bit and pdev
     * 0's); 38 logs the idle feeder's counters. */
    EXPECT_EQ(count_of(l, "htt ext stats req: type 25 pdevs 0x3"), 1u);
    EXPECT_EQ(count_of(l,
                       "pcss_ring_feeder num_interrupts:0, num_pcss_elem_zero:0, num_in_elem_zero:0, "
                       "num_out_elem_zero:0, num_elem_moved:0"),
              1u);

    /* The dump: its header, then the station's entry with a running count
     * from 1 and its three detail lines. */
    EXPECT_EQ(count_of(l, "DDR AST Entries - Max Num AST Entries : "), 1u);
    const std::vector<std::string> alloc = lines_from(log, "WAL_AST_ALLOC_PEER");
    uint32_t index = 0;
    for (const std::string &a : alloc)
        if (a.find("0x6655 ast_index:0x") != std::string::npos)
            index = (uint32_t)std::stoul(a.substr(a.find("ast_index:0x") + 12), nullptr, 16);
    ASSERT_NE(index, 0u) << "no address entry allocated for the station";
    EXPECT_EQ(count_of(l, "1) AST index : " + std::to_string(index) + " MAC Address : 2:a:f5:44:55:66 "), 1u);
    EXPECT_EQ(count_of(l, "   next_hop : 0 mcast : 0 chip_id : 0 sw_peer_id : 1"), 1u);
    EXPECT_EQ(count_of(l, "   pmac_id : 0 vdev_id : 0 dest_chip_id : 0 dest_chip_pmac_id : 0"), 1u);
    EXPECT_EQ(count_of(l, "   Intra Bss  : 0 MEC      : 0"), 1u);
}

/* The congestion limits go in with a zero selector and come back in the
 * log with a non-zero one; a short list or a vdev the image lacks leaves
 * them as they were.  The trace configuration, video-over-WLAN, vdev
 * word, MAC debug record and sampling commands run with their counts and
 * the image goes on answering. */
TEST(WalUnitTestE2e, CongestionLimitsGoInAndComeBackInTheLog)
{
    const std::string log = test_support::run_path("wal_unit_test_cc.log");
    const auto r = wlanhost_traced::run("wal_unit_test_cc",
                                        "wlan up\n"
                                        "wmi init vdevs=16 peers=512\n"
                                        "vdev create 0 ap mac=02:0a:f5:10:20:32\n"
                                        "vdev start 0 freq=5180 width=80\n"
                                        "vdev up 0 bssid=02:0a:f5:10:20:32\n"
                                        "wal test 11 0 0 1\n"
                                        "wal test 11 300 400 0\n"
                                        "wal test 11 0 0 1\n"
                                        "wal test 11 5 6\n"
                                        "wal test 11 7 8 0 vdev=9\n"
                                        "wal test 11 1 1 7\n"
                                        "wal test 16 33 1 2 3 4\n"
                                        "wal test 16 33 0 0 0 0\n"
                                        "wal test 16 33 1 2 3\n"
                                        "wal test 25 1 10 20 30\n"
                                        "wal test 25 1 10 20\n"
                                        "wal test 27 5\n"
                                        "wal test 240 1 2 3 4 5\n"
                                        "wal test 240\n"
                                        "wal test 243\n"
                                        "wal test 243\n"
                                        "wmi echo\n"
                                        "vdev down 0\n"
                                        "log wait\n"
                                        "wlan down\n");
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    const std::vector<std::string> l = lines_from(log, kEntry);
    ASSERT_FALSE(l.empty()) << "no unit-test line in " << log;
    EXPECT_EQ(count_of(l, kEntry), 15u) << "every line but the one for vdev 9";
    /* Start values, the limits set, then the same after the refused two. */
    EXPECT_EQ(count_of(l, "CONGCTRL FW_CONTROL mac_id 0 max_msdu_required 0, max_msdu_available 0"), 1u);
    EXPECT_EQ(count_of(l, "CONGCTRL FW_CONTROL mac_id 0 max_msdu_required 300, max_msdu_available 400"), 2u);
    EXPECT_EQ(count_of(l, "CONGCTRL FW_CONTROL"), 3u);
    EXPECT_EQ(count_of(l, "max_msdu_required 5,"), 0u);
    EXPECT_EQ(count_of(l, "max_msdu_required 7,"), 0u);
}

}  // namespace
