// The host's PHY debug command end to end, two processes: wlanhost brings
// WLAN up, starts an access point and sends unit-test module 67 with the
// dispatcher's own settings and dumps; the decoded binary log shows what
// each did.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

TEST(PhyDebugE2E, TheHostsPhyDebugCommandsReachTheDispatcherAndTheLogShowsTheirEffect)
{
    const std::string script = test_support::run_path("phydbg.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:43\n"
                             "vdev start 0 freq=2437 width=20 streams=1\n"
                             "unit-test 67 0\n"
                             "phy debug 139 0\n"
                             "phy debug 72\n"
                             "phy debug 13 0 25\n"
                             "phy debug 13 1 5\n"
                             "phy debug 20 3 40960 85\n"
                             "phy debug 20 3\n"
                             "phy debug 20 12\n"
                             "phy debug 20\n"
                             "phy debug 58 0\n"
                             "phy debug 88 1 0 17\n"
                             "phy debug 88 1 0\n"
                             "phy debug 33 0 2\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const auto r = wlanhost_lines::run("phydbg", {"--seconds", "0", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("unit test: vdev 0 module 0x43 args [0x14 3 40960 85]"), std::string::npos) << r.out;

    const std::string l = read_text(test_support::run_path("phydbg.log"));
    /* No arguments: the entry line only. */
    EXPECT_EQ(count_of(l, "HALPHY DUMP: RADIOTOOL issued with subcommand ID 0\n"), 1u) << l;
    EXPECT_EQ(count_of(l, "Invalid or Unsupported halphy debug sub command: 0\n"), 0u) << l;
    EXPECT_EQ(count_of(l, "Invalid or Unsupported halphy debug sub command: 139"), 1u) << l;
    EXPECT_EQ(count_of(l, "Invalid or Unsupported halphy debug sub command: 72"), 1u) << l;
    EXPECT_EQ(count_of(l, "g_XtalCalPPM[0]=4"), 1u) << l;
    EXPECT_EQ(count_of(l, "XTAL: Invalid PHY ID = 1"), 1u) << l;
    /* The list: row 3 set and enabled, the row past it refused. */
    EXPECT_EQ(count_of(l, "ADDRVAL: indx = "), 10u) << l;
    EXPECT_EQ(count_of(l, "ADDRVAL: indx = 3 addr = 0xA000 val = 0x55 en=1"), 1u) << l;
    EXPECT_EQ(count_of(l, "ADDRVAL: indx = 9 addr = 0x0 val = 0x0 en=0"), 1u) << l;
    EXPECT_EQ(count_of(l, "Coldboot Calibration Feature Not Supported"), 1u) << l;
    EXPECT_EQ(count_of(l, "phyrf_debug_MMHostCmdForceTxPower: Enabling Forced Tx Power. Pwr = 17 dBm"), 1u) << l;
    EXPECT_EQ(count_of(l, "CTL_DISABLE: Invalid test arguments"), 1u) << l;
    /* The access point's PHY is up: the PBS mode takes its valid bit. */
    EXPECT_EQ(count_of(l, "Setting PBS Mode to 130"), 1u) << l;
}

/* phydbg carries the sub-command and every argument word the firmware's
 * unit-test command takes: without words the dispatcher logs its entry line
 * only, a record built from fifteen words is complete only when all of
 * them arrive, and a command of the full width reaches the handler whole. */
TEST(PhyDebugE2E, PhydbgCarriesTheSubCommandAndEveryArgumentWord)
{
    std::string wide = "phydbg 133 0";
    for (int i = 2; i < 64; i++)
        wide += " 0";
    const std::string script = test_support::run_path("phydbg_words.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:44\n"
                             "vdev start 0 freq=5180 width=20 streams=1\n"
                             "phydbg\n"
                             "phydbg 139 0\n"
                             "phydbg 133 0 0 10 12 1 0 2 0 0 0 5180 5200 20\n"
                             "phydbg 133 0 0 10 12 1 0 2 0 0 0 5180 5200 20 22\n"
                          << wide << "\n"
                          << "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const auto r = wlanhost_lines::run("phydbg_words", {"--seconds", "0", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("unit test: vdev 0 module 0x43 args []"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("unit test: vdev 0 module 0x43 args [0x85 0 0 10 12 1 0 2 0 0 0 5180 5200 20 22]"),
              std::string::npos)
        << r.out;

    const std::string l = read_text(test_support::run_path("phydbg_words.log"));
    /* No words: the entry line and nothing else of the dispatcher. */
    EXPECT_EQ(count_of(l, "HALPHY DUMP: RADIOTOOL issued with subcommand ID 0\n"), 1u) << l;
    EXPECT_EQ(count_of(l, "Invalid or Unsupported halphy debug sub command: 0\n"), 0u) << l;
    EXPECT_EQ(count_of(l, "Invalid or Unsupported halphy debug sub command: 139"), 1u) << l;
    EXPECT_EQ(count_of(l, "num_args 14\n"), 1u) << l;
    EXPECT_EQ(count_of(l, "num_args 15\n"), 1u) << l;
    EXPECT_EQ(count_of(l, "num_args 64\n"), 1u) << l;
    /* The short record is dropped, the whole one and the wide one are sent. */
    EXPECT_EQ(count_of(l, "radiotool SET TPC WMI simulation sent successfully"), 2u) << l;
}

/* One word past the firmware's argument array is refused before anything is sent. */
TEST(PhyDebugE2E, PhydbgRefusesMoreWordsThanTheFirmwareTakes)
{
    std::string wide = "phydbg 133";
    for (int i = 1; i < 65; i++)
        wide += " 0";
    const std::string script = test_support::run_path("phydbg_wide.wlh");
    std::ofstream(script) << "wlan up\n" << wide << "\n";
    const auto r = wlanhost_lines::run("phydbg_wide", {"--seconds", "0", "--script", script});
    EXPECT_NE(r.code, 0) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(".wlh:2: too many arguments"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("unit test: vdev 0 module 0x43"), std::string::npos) << r.out;
}

}  // namespace
