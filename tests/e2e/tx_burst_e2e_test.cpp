// A burst through the host and the air: wlanhost sends the authorised
// station of the AP scenario 100 ARP requests one after the other (each
// for its own target address), each waited for on the air and for its
// completion.  Every frame takes a schedule command and the station's
// queue may hold two, so the burst goes through only because each
// command's completion comes back to the scheduler on "WLAN_SCHED0"
// (signal 3), which returns the command with its user and parameter
// records and credits, lowers the queue's and the TID's pending counts and
// runs the queue again; and it goes past the host's 64 data buffers only
// because each transmitted frame's completion ("WLAN_TX_DE") gives its
// buffer back to the host with status 0 (expect=completed).  tshark reads
// wlanhost's capture: 100 ARP frames, each once, in the order sent, numbered
// 0 to 99 by the station's TID.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/ap_station_arp.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr unsigned kFrames = 100;

TEST(TxBurstE2E, AHundredHostFramesGoOnTheAirEachOnceInOrderAndEachCompletes)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("tx_burst.pcap");
    const auto run =
        wlanhost_traced::run("tx_burst", ap_station_arp::scenario(true, kFrames, true, "completed"), {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    EXPECT_EQ(run.out.find("not sent"), std::string::npos);
    std::string want;
    for (unsigned i = 1; i <= kFrames; i++)
        want += "02:0a:f5:10:20:40,192.168.1." + std::to_string(i) + "," + std::to_string(i - 1) + "\n";
    /* Each with the next sequence number of the station's TID. */
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -T fields -E separator=, -e wlan.ra -e arp.dst.proto_ipv4 -e wlan.seq"
                                         " -Y arp 2>/dev/null"),
              want);
}

}  // namespace
