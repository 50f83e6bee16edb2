// A vdev id the host deletes and creates again, as a host driver reuses its
// ids: the access point is stopped (which pauses it), taken down and
// deleted, and the vdev created on the same id with another address starts
// (its start answered), comes up and beacons; tshark reads the beacons of
// both in the capture (--pcap), the second's after the first's.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "host/image_proc.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

std::string ap_run(const std::string &mac)
{
    return "vdev create 0 ap mac=" + mac +
           "\n"
           "vdev start 0 freq=5180 width=80 streams=2\n"
           "vdev beacon 0\n"
           "vdev up 0 bssid=" +
           mac + "\npeer create 0 " + mac +
           "\n"
           "air beacons 0 count=3\n"
           "vdev stop 0\n"
           "vdev down 0\n"
           "peer delete 0 " +
           mac + "\nvdev delete 0\n";
}

TEST(VdevRecreateE2E, AVdevCreatedAgainOnADeletedIdStartsComesUpAndBeacons)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("vdev_recreate.pcap");
    const std::string path = test_support::run_path("vdev_recreate.wlh");
    std::ofstream(path) << "wlan up\nwmi init vdevs=16 peers=512\n" + ap_run("02:0a:f5:10:20:31") +
                               ap_run("02:0a:f5:10:20:32") + "wlan down\n";
    auto p = wlanhost_run::start({"--timeout", "30", "--pcap", pcap, "--script", path, WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    const int code = p->wait_exit(std::chrono::seconds(300)).value_or(-1);
    const std::string out = p->out() + p->err();
    ASSERT_EQ(code, 0) << out;

    const std::vector<std::string> rows = test_support::lines_of(test_support::shell_output(
        "tshark -r " + pcap + " -Y 'wlan.fc.type_subtype == 8' -T fields -e wlan.bssid 2>/dev/null"));
    size_t first = 0, second = 0;
    bool order_kept = true;
    for (const std::string &r : rows) {
        if (r == "02:0a:f5:10:20:31") {
            first++;
            order_kept = order_kept && second == 0;
        } else if (r == "02:0a:f5:10:20:32") {
            second++;
        }
    }
    EXPECT_GE(first, 3u);
    EXPECT_GE(second, 3u) << "the vdev created again beacons";
    EXPECT_TRUE(order_kept) << "the first vdev beacons no more once deleted";
}

}  // namespace
