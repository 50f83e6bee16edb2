// The PHY debug dispatcher's board, PAPRD, polarisation and regulatory
// commands end to end: wlanhost starts an access point and sends them with
// phydbg; the decoded binary log shows what each read or changed.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

TEST(PhyDebugMiscE2E, BoardPaprdPolarisationAndRegulatoryCommandsShowTheirEffectInTheLog)
{
    const std::string script = test_support::run_path("phydbg_misc.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:44\n"
                             "vdev start 0 freq=5180 width=20 streams=1\n"
                             "phydbg 77 0 1 0xF0\n"
                             "phydbg 77 0 2 0\n"
                             "phydbg 77 0 1\n"
                             "phydbg 78 0 1\n"
                             "phydbg 78 0 5\n"
                             "phydbg 78 3 1\n"
                             "phydbg 70 0\n"
                             "phydbg 70 2\n"
                             "phydbg 91 0 0\n"
                             "phydbg 91 0 1 0 0xFFFE\n"
                             "phydbg 91 0 1 7 1\n"
                             "phydbg 91 0 2\n"
                             "phydbg 59\n"
                             "phydbg 87 9\n"
                             "phydbg 22\n"
                             "phydbg 71 0 5\n"
                             "phydbg 71 0 200\n"
                             "phydbg 119 1 2 3 4 5 6 7 8\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const auto r = wlanhost_lines::run("phydbg_misc", {"--seconds", "0", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;

    const std::string l = read_text(test_support::run_path("phydbg_misc.log"));
    /* Chains 4-7 are not the PHY's: the diversity mask keeps none of them. */
    EXPECT_EQ(count_of(l, "POL_DIV: phy 0 enable 1 txChainMask 0x0 nTx 0"), 1u) << l;
    EXPECT_EQ(count_of(l, "POL_DIV: phy 0 cleared"), 1u) << l;
    EXPECT_EQ(count_of(l, "POL_DIV: "), 2u) << "the three-word form is refused\n" << l;
    /* DPD on and off on the access point's channel, through the transceiver. */
    EXPECT_EQ(count_of(l, "PAPRD: Channel = 5180, dpd_enable = 1"), 1u) << l;
    EXPECT_EQ(count_of(l, "PAPRD: Channel = 5180, dpd_enable = 0"), 1u) << l;
    EXPECT_EQ(count_of(l, "PAPRD: Channel = "), 2u) << l;
    EXPECT_EQ(count_of(l, "START_END_FREQ: phy 0 5 GHz start "), 1u) << l;
    EXPECT_EQ(count_of(l, "Invalid PHY ID = 2"), 1u) << l;
    EXPECT_EQ(count_of(l, "REGDB_QUERY: regdb selected 1 "), 1u) << l;
    EXPECT_EQ(count_of(l, "REGDB_QUERY: code type 0 code 0xfffe known 0"), 1u) << l;
    EXPECT_EQ(count_of(l, "REGDB_QUERY: invalid code query, num_args 5"), 1u) << l;
    EXPECT_EQ(count_of(l, "REGDB_QUERY: current country 0x"), 1u) << l;
    EXPECT_EQ(count_of(l, "GET BOARD CAL DETAILS : BDF SW version "), 1u) << l;
    EXPECT_EQ(count_of(l, "GET BOARD CAL DETAILS : radiotool : ProjectID to OTP unsupported!"), 1u) << l;
    EXPECT_EQ(count_of(l, "COEX_SEM_CRASH: value = 9"), 1u) << l;
    EXPECT_EQ(count_of(l, "PDL Version : "), 1u) << l;
    EXPECT_EQ(count_of(l, "BDF_FEATURE_FLAGS: custom board flags word "), 8u) << l;
    EXPECT_EQ(count_of(l, "BDF_FEATURE_FLAGS: bit 5 = "), 1u) << l;
    EXPECT_EQ(count_of(l, "BDF_FEATURE_FLAGS: invalid bit 200"), 1u) << l;
    EXPECT_EQ(count_of(l, "SETTGTR2PTABLE return status = "), 1u) << l;
    EXPECT_EQ(count_of(l, "Invalid or Unsupported halphy debug sub command"), 0u) << l;
}

}  // namespace
