// The host turns the scheduler's TWT debug switch on and off through its
// unit-test command, as wlanhost's "pdev twt-dbg" sends it: the image takes
// the case and the station's data still flows.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/ap_station_arp.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

TEST(TwtSchedE2e, TheHostSetsTheTwtDebugSwitch)
{
    const std::string script = test_support::run_path("twt_sched_dbg.wlh");
    std::ofstream(script) << ap_station_arp::setup() << "pdev twt-dbg 1\n"
                          << ap_station_arp::arp(1, "queued", false) << "pdev twt-dbg 0\n"
                          << "wmi echo\n"
                             "peer delete 0 02:0a:f5:10:20:40\n"
                             "peer delete 0 02:0a:f5:10:20:31\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "log grep sched_algo_unit_test\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("twt_sched_dbg", {"--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    const size_t on = out.find("unit test: vdev 0 module 0x47 args [0xb0 1]");
    ASSERT_NE(on, std::string::npos) << out;
    EXPECT_NE(out.find("unit test: vdev 0 module 0x47 args [0xb0 0]", on), std::string::npos) << out;
    /* The image's own line of each case, in the decoded log. */
    const size_t first = out.find("== log: ");
    ASSERT_NE(first, std::string::npos) << out;
    const size_t a = out.find("case=176,num_args=2,args=0x1 ", first);
    ASSERT_NE(a, std::string::npos) << out;
    EXPECT_NE(out.find("case=176,num_args=2,args=0x0 ", a), std::string::npos) << out;
}

}  // namespace
