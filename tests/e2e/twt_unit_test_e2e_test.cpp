// The TWT unit test through the host: wlanhost's "unit-test 8" sends
// 0x1F003; an enable test reaches the TWT enable command and the host
// hears its completion (0x3E001), an add with too few arguments is logged
// and sends nothing, and a type past the 32-row table or an unknown vdev
// does nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

size_t count_of(const std::string &out, const std::string &what)
{
    size_t n = 0;
    for (size_t p = out.find(what); p != std::string::npos; p = out.find(what, p + 1))
        n++;
    return n;
}

TEST(TwtUnitTestE2e, EnableAnswersAndBadTestsSendNothing)
{
    const std::string name = "twt_unit_test";
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 1 ap mac=02:0a:f5:10:20:34\n"
                             "unit-test 8 1 2 1 2 3\n"
                             "unit-test 8 1 32 1 2\n"
                             "unit-test 8 1 4294967295\n"
                             "unit-test 8 7 0 1\n"
                             "unit-test 8 1 0\n"
                             "unit-test 8 1 0 1 100 1\n"
                             "vdev start 1 freq=5180 width=20\n"
                             "vdev down 1\n"
                             "log wait\n"
                             "log grep twt\n"
                             "log grep NULL\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--virtual-clock", "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_NE(out.find("wlan_twt_unit_test: wrong num_args==4, for WLAN_TWT_TEST_TYPE_ADD"), std::string::npos) << out;
    EXPECT_NE(out.find("wlan_twt_unit_test: wrong num_args==1, for WLAN_TWT_TEST_TYPE_EN"), std::string::npos) << out;
    EXPECT_NE(out.find("vdev == NULL: 7"), std::string::npos) << out;
    EXPECT_NE(out.find("wlan_twt_wmi_enable: pdev_id=1, sta_cong_timer_ms=100, pdev-flags=0x1"), std::string::npos)
        << out;
    /* One enable reached the handler; the add never did. */
    EXPECT_EQ(count_of(out, "wlan_twt_wmi_enable: pdev_id="), 1u) << out;
    EXPECT_EQ(out.find("wlan_twt_wmi_add_dialog"), std::string::npos) << out;
    EXPECT_NE(out.find("0x3e001"), std::string::npos) << out;
}

}  // namespace
