// The factory test's PHY debug commands as wlanhost drives them: in factory
// mode the bit width is refused for selector 1 on both chains and taken
// otherwise, the debug write within its limit only, the calibration run,
// the combined calibration group, the first capture dump, the two PHY
// debug kinds, the fixed transmit gain and both capture configurations are
// answered and the PHY debug mode echoes its words (the transmit gain's log
// line, read from the decoded log the flush timer pushes, names the values
// handed on); beside an access point whose PHY is up, the
// generic unit-test command's sub-command 9 (given as "ftm utf 9 40 ..." or
// with cmd= and args=) hands the dispatcher 31 of the 40 arguments it asks
// for and the bit width's log line names the width taken (read from the
// decoded binary log, which the vdev's going down flushes).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

TEST(FtmPhyDbgE2e, PhyDebugRequestsAreAnsweredWithTheirStatus)
{
    struct row {
        std::string cmd;
        std::string reply;
    };
    const row rows[] = {
        {"ftm bit-width select=1 chainmask=3 width=9", "== ftm reply bit-width 60: phy=0 status=73"},
        {"ftm bit-width chainmask=1 width=12", "== ftm reply bit-width 60: phy=0 status=0"},
        {"ftm bit-width phy=1", "== ftm reply bit-width 60: phy=1 status=73"},
        {"ftm phydbg-write length=4 data=01020304", "== ftm reply phydbg-write 85: phy=0 status=0"},
        {"ftm phydbg-write length=513", "== ftm reply phydbg-write 85: phy=0 status=73"},
        {"ftm cal-run words=1,2,3", "== ftm reply cal-run 87: phy=0 status=0 289=1,2,3,0,0,0,0,0,0,0,0,0,0,0,0,0"},
        /* The marker 0xDEAD in element 1, as a signed 16-bit element. */
        {"ftm comb-cal cmdid=2 result=7,8", "== ftm reply comb-cal 89: phy=0 status=0 316=7,-8531,0,"},
        /* The first chunk of the baseband's capture, more to follow. */
        {"ftm dump option=1", "== ftm reply dump 83: phy=0 status=80 bytes=<4096 bytes>"},
        {"ftm phydbg-kind6 value=5", "== ftm reply phydbg-kind6 91: phy=0 status=0"},
        {"ftm phydbg-kind8 a=1 d=15", "== ftm reply phydbg-kind8 95: phy=0 status=0"},
        {"ftm tx-gain chainmask=3 gain=40 dac=-6 force=1", "== ftm reply tx-gain 114: phy=0 status=0"},
        {"ftm tx-gain phy=1", "== ftm reply tx-gain 114: phy=1 status=73"},
        {"ftm capture-cfg s501=7 list514=1,2,3", "== ftm reply cmd-status 13: cmd=181 phy=0 status=0"},
        {"ftm capture-cfg2 s529=7", "== ftm reply cmd-status 13: cmd=182 phy=0 status=0"},
        {"ftm phydbg-mode mode=3 w1=44 w4=9",
         "== ftm reply phydbg-mode 10008: 10030=3 10031=44 10032=0 10033=0 10034=9 phy=0"},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = wlanhost_lines::run_ftm_rows("ftm_phydbg", rows, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
    EXPECT_EQ(count_of(r.out, "== ftm reply "), std::size(rows)) << r.out;
}

/* In factory mode nothing flushes the log: the fixed transmit gain's log
 * line reaches the host with the buffer the flush timer pushes, and shows
 * the values handed on (the gain 15 unless given, the DAC gain signed). */
TEST(FtmPhyDbgE2e, TheFixedTransmitGainLogsWhatItHandsOnInFactoryMode)
{
    const std::string script = test_support::run_path("ftm_tx_gain_log.wlh");
    std::ofstream(script) << "wlan up mode=ftm\n"
                             "wmi init vdevs=16 peers=512\n"
                             "ftm tx-gain chainmask=3 gain=40 dac=-6 force=1\n"
                             "log grep forceCal\n"
                             "ftm tx-gain chainmask=1 dac=-128\n"
                             "log grep -128,\n"
                             "wlan down\n";
    const auto r = wlanhost_lines::run("ftm_tx_gain_log", {"--seconds", "0", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "== ftm reply tx-gain 114: phy=0 status=0"), 2u) << r.out;
    EXPECT_EQ(count_of(r.out, "Tx Gain Control:Chain 3, Gain 40, dacGain -6, forceCal 1 "), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "Tx Gain Control:Chain 1, Gain 15, dacGain -128, forceCal 0 "), 1u) << r.out;
}

TEST(FtmPhyDbgE2e, TheGenericCommandHandsTheDispatcherAtMost31Arguments)
{
    const std::string script = test_support::run_path("ftm_phydbg_log.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:61\n"
                             "vdev start 0 freq=2437 width=20 streams=1\n"
                             /* Sub-command 138 with a choice other than 3
                              * logs the count it got. */
                             "ftm utf 9 40 138 0 9\n"
                             "ftm utf cmd=9 args=5,138,0,9,1,2\n"
                             "ftm utf cmd=9 args=0xffffffff,138,0,9\n"
                             "ftm bit-width select=1 chainmask=3 width=9\n"
                             "ftm bit-width chainmask=1 width=12\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const auto r = wlanhost_lines::run("ftm_phydbg_log", {"--seconds", "0", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "== ftm reply utf 79: phy=0"), 3u) << r.out;
    EXPECT_EQ(count_of(r.out, "== ftm reply bit-width 60: phy=0 status=73"), 1u) << r.out;

    const std::string l = read_text(test_support::run_path("ftm_phydbg_log.log"));
    EXPECT_EQ(count_of(l, "#### Halphy Unit Test #### "), 3u) << l;
    EXPECT_EQ(count_of(l, "input num_args is 31 required args"), 1u) << l;
    EXPECT_EQ(count_of(l, "input num_args is 5 required args"), 1u) << l;
    /* A negative count hands nothing on: the dispatcher logs its entry
     * line with sub-command 0 and nothing more. */
    EXPECT_EQ(count_of(l, "input num_args is "), 2u) << l;
    EXPECT_EQ(count_of(l, "HALPHY DUMP: RADIOTOOL issued with subcommand ID 0\n"), 1u) << l;
    EXPECT_EQ(count_of(l, "FTM bitWidth: 12 "), 1u) << l;
    EXPECT_EQ(count_of(l, "FTM bitWidth: "), 1u) << l;
}

}  // namespace
