// The power-save unit tests through the host: wlanhost's "unit-test"
// sends 0x1F003 for module 10 (station power save) and 2 (access point
// power save) and 22; a station's inactivity pattern 5 sets a 200 ms
// timeout and a 5 ms speculative wake-up, pattern 9 is ignored, and the
// access point's test only logs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

TEST(PsUnitTestE2e, StationPatternsSetTheInactivityTimeout)
{
    const std::string name = "ps_unit_test";
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "unit-test 10 1 1 5\n"
                             "unit-test 10 1 1 9\n"
                             "unit-test 10 1 0 70 3\n"
                             "vdev create 2 sta mac=02:0a:f5:10:20:35\n"
                             "vdev create 3 ap mac=02:0a:f5:10:20:36\n"
                             "unit-test 10 1 2 2 40 6\n"
                             "unit-test 10 1 2 1 90 7\n"
                             "unit-test 2 1 7 8\n"
                             "unit-test 22 1 1 2 3\n"
                             "vdev start 1 freq=2437 width=20\n"
                             "vdev down 1\n"
                             "log wait\n"
                             "log grep STA\n"
                             "log grep unit_test\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--virtual-clock", "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_NE(out.find("-> wmi cmd 0x1f003 UNIT_TEST_CMDID len 28 tlvs [0xaf:12 0x10:8]"), std::string::npos);
    /* The station's lines in the order of the tests (the log's lines
     * holding "STA" first, then those holding "unit_test"). */
    const char *in_order[] = {
        "STA PS ITO pattern 5 ito 200 ms specWakeup 5 ms",
        "PS_STA_SET_PARAM vdev_id = 1 param = 0x2 value = 0x30d40",
        "PS_STA_SET_PARAM vdev_id = 1 param = 0xb value = 0x1388",
        "STA PS Unit Test ignoring ITO = 9",
        "STA PS ITO config ito=70 ms specWakeup=3 ms",
        "PS_STA_SET_PARAM vdev_id = 1 param = 0x2 value = 0x11170",
        /* pdev 2 has no station: no write; pdev 1 sets both stations. */
        "STA PS USER_DEF ITO config pdev_id=2 ito=40 ms specWakeup=6 ms",
        "STA PS USER_DEF ITO config pdev_id=1 ito=90 ms specWakeup=7 ms",
        "PS_STA_SET_PARAM vdev_id = 1 param = 0x2 value = 0x15f90",
        "PS_STA_SET_PARAM vdev_id = 1 param = 0xb value = 0x1b58",
        "PS_STA_SET_PARAM vdev_id = 2 param = 0x2 value = 0x15f90",
        "PS_STA_SET_PARAM vdev_id = 2 param = 0xb value = 0x1b58",
        "wlan_powersave_sta_unit_test vdev_id = 1, args[0] = 1, args[1] = 5, args[2] = 0, args[3] = 0",
        "wlan_powersave_ap_unit_test num_args = 2, vdev_id = 1,  arg[0] = 7",
    };
    size_t at = 0;
    for (const char *line : in_order) {
        const size_t next = out.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << out;
        at = next + 1;
    }
    /* Pattern 9 set nothing: one pattern line and two parameter writes
     * before the direct configuration. */
    const size_t cfg = out.find("STA PS ITO config");
    size_t writes = 0;
    for (size_t p = out.find("param = 0x2 value"); p != std::string::npos && p < cfg;
         p = out.find("param = 0x2 value", p + 1))
        writes++;
    EXPECT_EQ(writes, 1u) << out;
}

}  // namespace
