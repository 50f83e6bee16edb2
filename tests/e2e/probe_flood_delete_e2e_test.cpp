// An access point's own peer deleted while the firmware's probe responses
// to a flood of probe requests are still on their way: a station on the
// air sends bursts of wildcard probe requests (25 to a burst, "air
// rx-pcap"), and right after the last burst the host deletes the access
// point's own peer, then stops the vdev and takes it down.  The responses
// still queued or in the air are completed as sent or flushed, the peer's
// TIDs go only after their last completion, the host gets the peer's
// delete, and the image runs on: every burst is reaped, no assertion stops
// it, and every response the firmware queued is accounted for in its log
// (sent and completed, or flushed), and no status of a response the delete
// took back from the hardware resets the MAC.  Six runs: the stop this
// guards against came in about one run of six.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/rx_capture.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};

TEST(ProbeFloodDeleteE2E, TheOwnPeerDeletedWithResponsesInFlightStopsNothingAndLosesNoResponse)
{
    constexpr int kBurst = 25;
    constexpr int kBursts = 40;
    std::vector<test_support::rx_cap_frame> cap;
    for (int i = 0; i < kBurst; i++) {
        test_support::rx_cap_frame c;
        c.frame = test_support::rx_cap_probe_request(kSta, (uint16_t)i);
        cap.push_back(c);
    }
    const std::string pcap = test_support::run_path("probe_flood_delete.pcap");
    ASSERT_TRUE(test_support::rx_cap_write(pcap, cap));

    for (int run = 0; run < 6; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::string script = "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=80 streams=2\n"
                             "vdev beacon 0\n"
                             "peer create 0 02:0a:f5:10:20:31\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "air place 02:0a:f5:10:20:40 mhz=5180\n";
        for (int i = 0; i < kBursts; i++)
            script += "air rx-pcap\n";
        /* The delete response comes once the deletion's flushes have
         * ended (the TIDs are freed before it is sent): the stop follows
         * it. */
        script += "peer delete 0 02:0a:f5:10:20:31\n"
                  "vdev stop 0\n"
                  "vdev down 0\n"
                  "log wait\n"
                  "vdev delete 0\n"
                  "wmi echo\n"
                  "wlan down\n";
        const std::string name = "probe_flood_delete" + std::to_string(run);
        const auto r = wlanhost_traced::run(name, script, {"--rx-pcap", pcap});
        ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0);
        EXPECT_EQ(count_of(r.out, "Assertion"), 0u) << r.out;
        EXPECT_EQ(
            count_of(r.out,
                     std::to_string(kBurst) + " PPDUs of " + pcap + " played, " + std::to_string(kBurst) + " arrived"),
            (size_t)kBursts);

        /* Every response the offload queued is sent and completed, or
         * flushed with the TID: none is left without its completion. */
        const std::string l = read_text(test_support::run_path(name + ".log"));
        SCOPED_TRACE("records the image dropped: " + std::to_string(wlanhost_lines::log_dropped(l)));
        const size_t sent = count_of(l, "WOW_PROBE_RESP_TX: send probe resp");
        const size_t done = count_of(l, "WOW_PROBE_RESP_TX: tx done cb, compl status=");
        EXPECT_GT(sent, 0u) << l.substr(l.size() > 4000 ? l.size() - 4000 : 0);
        EXPECT_EQ(done, sent) << l.substr(l.size() > 4000 ? l.size() - 4000 : 0);
        /* A response the delete took back from the hardware ends without
         * a reset when its status comes. */
        EXPECT_EQ(count_of(l, "tx status error"), 0u) << l.substr(l.size() > 4000 ? l.size() - 4000 : 0);
        EXPECT_EQ(count_of(l, "_wal_dev_reset[0]: mode=9 "), 0u);
    }
}

}  // namespace
