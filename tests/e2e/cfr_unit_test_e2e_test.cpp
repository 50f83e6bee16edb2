// The CFR unit test through the host: wlanhost's "unit-test 9" fills the
// capture filter command piece by piece and sends it for MAC 0; a TA
// without its full mask logs the missing argument and sets nothing, a
// sub-command past the table and a MAC id the image does not have are
// refused with their status, the send reaches the filter command's
// handler, and the scan module's test keeps its own
// module id beside it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

TEST(CfrUnitTestE2e, TheFilterCommandIsFilledAndSentForAMacTheImageHas)
{
    const std::string name = "cfr_unit_test";
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "unit-test 9 1 0 1 3 100 20\n"
                             "unit-test 9 1 1 2 3\n"
                             "unit-test 9 1 2 2 0x00f50a02 0x1020 0xffffffff\n"
                             "unit-test 9 1 2 2 0x00f50a02 0x1020 0xffffffff 0xffff\n"
                             "unit-test 9 1 9 0\n"
                             "unit-test 9 1 5 7 0\n"
                             "unit-test 9 1 5 0 1\n"
                             "scan test 2 vdev=1\n"
                             "vdev start 1 freq=2437 width=20\n"
                             "vdev down 1\n"
                             "log wait\n"
                             "log grep CFR_UNIT_TEST\n"
                             "log grep wmi_pdev_id\n"
                             "log grep ta_addr\n"
                             "log grep SCAN_NUM_SUPP_CHAN_LIST\n"
                             "log grep wlan_cfr_pm_arb_req\n"
                             "log grep groups\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--virtual-clock", "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    const char *in_order[] = {
        "<<< CFR_UNIT_TEST_CMD, num_args = 5 arg0 = 0 vdev_id = 1 mac_id = 0",
        ">>> CFR_UNIT_TEST_CMD, status = 0",
        "<<< CFR_UNIT_TEST_CMD, num_args = 5 arg0 = 2",
        "CFR_UNIT_TEST_CMD_SET_TA_AND_MASK, there's some missing argument, cannot set here",
        "<<< CFR_UNIT_TEST_CMD, num_args = 2 arg0 = 9",
        "CFR_UNIT_TEST_CMD: mac_id 7 invalid or greater than or equal to WLAN_MAC_MAX",
        "<<< CFR_UNIT_TEST_CMD, num_args = 3 arg0 = 5",
        ">>> CFR_UNIT_TEST_CMD, status = 0",
    };
    size_t at = 0;
    for (const char *line : in_order) {
        const size_t next = out.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << out;
        at = next + 1;
    }
    /* Only the one send for MAC 0 lists the fields. */
    const std::string fields = "wmi_pdev_id = 0x1 filter_type = 0x3 capture_interval = 0x64 capture_duration = 0x14 "
                               "filter_group_bitmap = 0x4";
    const size_t f = out.find(fields);
    ASSERT_NE(f, std::string::npos) << out;
    EXPECT_EQ(out.find(fields, f + 1), std::string::npos);
    EXPECT_NE(out.find("ta_addr.mac_addr31to0 = 0xf50a02 ta_addr.mac_addr47to32 = 0x1020 "
                       "ta_addr_mask.mac_addr31to0 = 0xffffffff ta_addr_mask.mac_addr47to32 = 0xffff"),
              std::string::npos)
        << out;
    /* The send votes the MAC awake and hands the command to the filter
     * command's handler, which programs the one group for MAC 0; the
     * refused sends reach neither. */
    EXPECT_EQ(wlanhost_lines::count_of(out, "wlan_cfr_pm_arb_req(): mac_id: 0 state: 3"), 2u)
        << out << "the send's and the handler's";
    EXPECT_EQ(wlanhost_lines::count_of(out, "CFR filter: mac_id 0 filter_type 0x3 groups 1 of 1"), 1u) << out;
    EXPECT_EQ(out.find("wlan_cfr_pm_arb_req(): mac_id: 7"), std::string::npos) << out;
    /* The scan test answers on its own module. */
    EXPECT_NE(out.find("== log: "), std::string::npos);
    EXPECT_NE(out.find("SCAN_NUM_SUPP_CHAN_LIST "), std::string::npos) << out;
}

}  // namespace
