// The host's PHY debug command reaching the calibration, noise-floor and
// transmit-power commands of wlanfw_int, two processes: wlanhost sends the
// unit-test command of module 67 and the decoded binary log holds each
// command's lines, with the state one command set read back by the next.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

TEST(PhyDebugCalE2E, TheHostsCommandsSetAndReadBackThePhyDebugState)
{
    const std::string script = test_support::run_path("phydbg_cal.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:43\n"
                             "vdev start 0 freq=2437 width=20 streams=1\n"
                             "phy debug 11 0 12 1\n"
                             "phy debug 11 0 12 0\n"
                             "phy debug 11 0 5\n"
                             "phy debug 95 0 1 1\n"
                             "phy debug 95 0 0\n"
                             "phy debug 60 0 1\n"
                             "phy debug 69 0 0\n"
                             "phy debug 67 3 0\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const auto r = wlanhost_lines::run("phydbg_cal", {"--seconds", "0", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("unit test: vdev 0 module 0x43 args [0xb 0 12 1]"), std::string::npos) << r.out;

    const std::string l = read_text(test_support::run_path("phydbg_cal.log"));
    /* The second noise-floor command reads what the first set. */
    EXPECT_EQ(count_of(l, "DO_NFCAL_ACTION: phyId 0, g_periodicNFcalDisable is 0, new val is 1"), 1u) << l;
    EXPECT_EQ(count_of(l, "DO_NFCAL_ACTION: phyId 0, g_periodicNFcalDisable is 1, new val is 0"), 1u) << l;
    EXPECT_EQ(count_of(l, "DO_NFCAL_ACTION Invalid Command"), 1u) << l;
    EXPECT_EQ(count_of(l, "DO_TEMP_RECAL_ACTION: Setting pResetStruct->tempReCalControl to 1 for phyId = 0"), 1u) << l;
    EXPECT_EQ(count_of(l, "DO_TEMP_RECAL_ACTION: tempReCalCnt 0"), 1u) << l;
    EXPECT_EQ(count_of(l, "CTL_DISABLE DEBUG : disabling CTL power limits!"), 1u) << l;
    EXPECT_EQ(count_of(l, "MMHostCmdCalStats : num_args 3 cmd_id 69 phy_id 0 sub_cmd_id 0"), 1u) << l;
    EXPECT_EQ(count_of(l, "CAL_STATS : Reset calibration stats"), 1u) << l;
    EXPECT_EQ(count_of(l, "TPC_HM TPC Stats(latest at TOP) cur_idx 0 phyID 0"), 1u) << l;
    EXPECT_EQ(count_of(l, "TPC_HM|idx|valid|"), 2u) << l;
}

}  // namespace
