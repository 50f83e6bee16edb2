// A burst through the host and the air: wlanhost sends the authorised
// station of the AP scenario 60 ARP requests one after the other (each
// for its own target address), each waited for on the air.  Every frame
// takes a schedule command and the station's queue may hold two, so the
// burst goes through only because each command's completion comes back
// to the scheduler on "WLAN_SCHED0" (signal 3), which returns the command
// with its user and parameter records and credits, lowers the queue's and
// the TID's pending counts and runs the queue again.  tshark reads
// wlanhost's capture: 60 ARP frames, each once, in the order sent.  The
// burst stays below the host's 64 data buffers: the frames sent stay with
// the firmware (expect=queued), as nothing releases a transmitted frame's
// buffer to the host.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr unsigned kFrames = 60;

std::string burst()
{
    std::string s = "wlan up\n"
                    "wmi init vdevs=16 peers=512\n"
                    "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                    "vdev start 0 freq=5180 width=80\n"
                    "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                    "peer create 0 02:0a:f5:10:20:31\n"
                    "peer create 0 02:0a:f5:10:20:40\n"
                    "peer assoc 0 02:0a:f5:10:20:40 aid=1\n"
                    "peer set 0 02:0a:f5:10:20:40 3 1\n"
                    "wmi echo\n";
    for (unsigned i = 1; i <= kFrames; i++)
        s += "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=queued target=" + std::to_string(i) +
             "\nair wait 02:0a:f5:10:20:40" + (i > 1 ? " count=" + std::to_string(i) : std::string()) + "\n";
    s += "wmi echo\n"
         "peer delete 0 02:0a:f5:10:20:40\n"
         "peer delete 0 02:0a:f5:10:20:31\n"
         "vdev stop 0\n"
         "vdev down 0\n"
         "vdev delete 0\n"
         "wlan down\n";
    return s;
}

TEST(TxBurstE2E, SixtyHostFramesGoOnTheAirEachOnceInOrder)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("tx_burst.pcap");
    const auto run = wlanhost_traced::run("tx_burst", burst(), {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    EXPECT_EQ(run.out.find("not sent"), std::string::npos);
    std::string want;
    for (unsigned i = 1; i <= kFrames; i++)
        want += "02:0a:f5:10:20:40,192.168.1." + std::to_string(i) + "\n";
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -T fields -E separator=, -e wlan.ra -e arp.dst.proto_ipv4"
                                         " -Y arp 2>/dev/null"),
              want);
}

}  // namespace
