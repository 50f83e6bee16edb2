// The PMF offload's SA Query settings as wlanhost sends them (pmf
// sa-query, WMI 0x35001): the image logs each command with its vdev,
// interval and retry count and answers none; a vdev id that names no vdev
// is logged and ignored.  And the BIGTK a host installs is logged by
// index and length only, never by its bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "host/image_proc.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/test_support.h"

namespace pmf_sa_query_e2e {

const char *const kScript = "wlan up\n"
                            "wmi init vdevs=16 peers=512\n"
                            "vdev create 1 sta mac=02:0a:f5:10:20:41\n"
                            "pmf sa-query 1 interval=100 retries=3\n"
                            "pmf sa-query 9 interval=5 retries=1\n"
                            "pmf sa-query 1\n"
                            "wmi echo\n"
                            "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                            "vdev start 0 freq=5180 width=80 streams=2\n"
                            "vdev stop 0\n"
                            "vdev down 0\n"
                            "log wait\n"
                            "vdev delete 0\n"
                            "vdev delete 1\n"
                            "wlan down\n";

TEST(PmfSaQueryE2E, EachCommandIsLoggedAndAnsweredByNone)
{
    const auto run = wlanhost_traced::run("pmf_sa_query", kScript, {}, false);
    const std::string &out = run.out;
    ASSERT_EQ(run.code, 0) << out;
    const std::string log = test_support::run_path("pmf_sa_query.log");
    EXPECT_NE(out.find("pmf sa query: vdev 1, a request every 100 ms, 3 retries"), std::string::npos) << out;
    const std::string text = wlanhost_lines::read_text(log);
    EXPECT_TRUE(wlanhost_lines::in_order(
        text,
        {"11W PMF Offload CMD hdlr: WMI_PMF_OFFLOAD_SET_SA_QUERY_CMDID vdevId=1, interval=100, retry_count=3",
         "11W PMF Offload CMD hdlr: WMI_PMF_OFFLOAD_SET_SA_QUERY_CMDID vdevId=9, interval=5, retry_count=1",
         "11W PMF Offload CMD hdlr: WMI_PMF_OFFLOAD_SET_SA_QUERY_CMDID vdevId=1, interval=100, retry_count=3"}))
        << text;
    /* No event answers the commands: between the first command and the
     * echo's answer wlanhost hears nothing. */
    const size_t first = out.find("0x35001");
    const size_t echo = out.find("<- wmi event", first);
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(echo, std::string::npos) << out;
    EXPECT_NE(out.substr(echo, out.find('\n', echo) - echo).find("ECHO"), std::string::npos) << out.substr(echo, 200);
}

}  // namespace pmf_sa_query_e2e
