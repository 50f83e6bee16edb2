// The coex unit test through the host: wlanhost's "unit-test 18" sends
// 0x1F003 for a station vdev; the firmware runs each command on the MAC's
// scheduler thread, and the log shows what each sub-command did, in the
// order the host sent them.  Sub-commands outside 11 to 48 and refused
// values change nothing and keep the image running.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

struct coex_case {
    const char *args;   /* after "unit-test 18 1" */
    const char *expect; /* a line the command leaves in the log, or "" */
};

/* In the order they run: a read after a write sees the written value. */
const coex_case k_cases[] = {
    {"48 1 1 0", "COEX_UNIT_TEST_COMMANDS: Enable coex = 1 dis_bttx_concurrency = 0"},
    {"", "COEX_PTA_ENABLE: [AP] coex enable.. en_coex = 1, dis_bttx_concurrency = 0"},
    {"48 3 1", "COEX_UNIT_TEST_COMMANDS: Invalid Values -- Command = 3"},
    {"", "COEX_UNIT_TEST_COMMANDS: COEX_CONFIG_WLAN_PKT_PRIORITY - 4 inputs ---> 0-63 0 0-255 0-255"},
    {"48 1 2 0", "COEX_UNIT_TEST_COMMANDS: Invalid Values -- Command = 1"},
    {"48 4 100 200", "COEX_UNIT_TEST_COMMANDS: Invalid Values -- Command = 4"},
    {"48 4 200 50", "COEX_UNIT_TEST_COMMANDS: Configure duty cycle period = 200 wlan_dur = 50 bt_dur = 150"},
    {"48 2 0 1 2 3 4 5", "COEX_UNIT_TEST_COMMANDS: Invalid Values -- Command = 2"},
    {"17 70000", "wlan_coex_test: TDM guard 70000 refused, error 2"},
    {"24 7", "Automation Code 7"},
    {"37 5000 20000", ""},
    {"36", "WAL_COEX_GET_INTERVAL: GET: OCS_Duration(5000) OCS_Interval(20000)"},
    {"38 1 0 77", "PTA set cont info delay pta_num : 0, time:77"},
    {"39 1 0", "PTA Cont info delay time 77"},
    {"38 2 1 33", "PTA set cont nack pta_num:1, time:33"},
    {"39 2 1", "PTA Cont info nack time  33"},
    {"38 3 0 1", "COEX_SET_PTA_TIMERS_INTERVALS: invalid argument"},
    {"39 0 0", "COEX_GET_PTA_TIMERS_INTERVALS: invalid argument"},
    {"19 1", "COEX_STATS_PDG_CNTRS: COEX STATS PDG CNTRS"},
    {"41", "WAL_COEX_FORCED_ALGO: forced_algo("},
    /* Below and above the table: nothing, and the next command still runs. */
    {"0 1 2", ""},
    {"10 1", ""},
    {"49 1", ""},
    {"4294967295", ""},
    {"24 8", "Automation Code 8"},
};

TEST(CoexUnitTestE2e, SubCommandsRunInTheOrderSent)
{
    const std::string name = "coex_unit_test";
    const std::string script = test_support::run_path(name + ".wlh");
    std::string body = "wlan up\n"
                       "wmi init vdevs=16 peers=512\n"
                       "vdev create 1 sta mac=02:0a:f5:10:20:33\n";
    for (const coex_case &c : k_cases)
        if (c.args[0] != '\0')
            body += std::string("unit-test 18 1 ") + c.args + "\n";
    body += "unit-test 18 1\n"
            "vdev start 1 freq=2437 width=20\n"
            "vdev down 1\n"
            "log wait\n"
            "log grep COEX\n"
            "log grep PTA\n"
            "log grep Automation\n"
            "log grep wlan_coex_test\n";
    std::ofstream(script) << body;
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--virtual-clock", "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_NE(out.find("-> wmi cmd 0x1f003 UNIT_TEST_CMDID"), std::string::npos) << out;
    /* Thread 8 is the MAC's scheduler thread "WLAN_SCHED0". */
    EXPECT_NE(out.find("T8 M11 wlan_coex_unit_test"), std::string::npos) << out;
    EXPECT_EQ(out.find("T1 M11 wlan_coex_unit_test"), std::string::npos) << out;
    /* Lines of one grep keep the order of the commands. */
    for (const char *word : {"COEX_UNIT_TEST", "PTA ", "Automation Code"}) {
        size_t at = 0;
        for (const coex_case &c : k_cases) {
            const std::string e = c.expect;
            if (e.empty() || e.find(word) == std::string::npos)
                continue;
            const size_t next = out.find(e, at);
            ASSERT_NE(next, std::string::npos) << e << "\n" << out;
            at = next + 1;
        }
    }
    for (const coex_case &c : k_cases)
        if (c.expect[0] != '\0')
            EXPECT_NE(out.find(c.expect), std::string::npos) << c.expect << "\n" << out;
    /* Only the accepted enable reached the WAL (its line is printed by
     * the "COEX" and the "PTA" grep). */
    size_t enables = 0;
    for (size_t p = out.find("COEX_PTA_ENABLE"); p != std::string::npos; p = out.find("COEX_PTA_ENABLE", p + 1))
        enables++;
    EXPECT_EQ(enables, 2u) << out;
}

}  // namespace
