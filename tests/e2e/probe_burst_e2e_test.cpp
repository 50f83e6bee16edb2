// Bursts of probe requests the firmware cannot keep up with: a station on
// the air sends the access point bursts of 64 wildcard probe requests back
// to back, more than the firmware's link descriptors and management
// buffers hold at once.  The MAC keeps what it cannot hand over in its
// receive FIFO, so every request of every burst is reaped and reaches the
// firmware's probe-request handler, and each one the handler meets is
// answered or refused for want of a management buffer (the allocation's
// log record with no buffer): no request is lost behind its reaped status
// and no response goes without its completion.  Six runs of five bursts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/rx_capture.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x41};

/* The capture's records a microsecond apart, less than a frame's airtime:
 * the air plays them back to back. */
std::vector<uint8_t> burst_pcap(int n)
{
    std::vector<std::vector<uint8_t>> records;
    for (int i = 0; i < n; i++) {
        test_support::rx_cap_frame c;
        c.frame = test_support::rx_cap_probe_request(kSta, (uint16_t)i);
        std::vector<uint8_t> r = test_support::rx_cap_radiotap(c);
        r.insert(r.end(), c.frame.begin(), c.frame.end());
        records.push_back(std::move(r));
    }
    return test_support::pcap_bytes(records, 127);
}

TEST(ProbeBurstE2E, EveryRequestOfABurstReachesTheHandlerAndEveryResponseIsSentOrRefusedForWantOfABuffer)
{
    constexpr int kBurst = 64;
    constexpr int kBursts = 5;
    const std::string pcap = test_support::run_path("probe_burst.pcap");
    ASSERT_TRUE(test_support::pcap_write_bytes(pcap, burst_pcap(kBurst)));

    for (int run = 0; run < 6; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::string script = "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=80 streams=2\n"
                             "vdev beacon 0\n"
                             "peer create 0 02:0a:f5:10:20:31\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "air place 02:0a:f5:10:20:41 mhz=5180\n";
        for (int i = 0; i < kBursts; i++)
            script += "air rx-pcap\n";
        script += "sleep 300ms\n"
                  "vdev stop 0\n"
                  "vdev down 0\n"
                  "log wait\n"
                  "peer delete 0 02:0a:f5:10:20:31\n"
                  "vdev delete 0\n"
                  "wlan down\n";
        const std::string name = "probe_burst" + std::to_string(run);
        wlanhost_run::options o;
        o.before.push_back("--quiet");
        o.extra = {"--rx-pcap", pcap};
        const wlanhost_run::result r = wlanhost_run::run(name, script, o);
        const std::string out = r.out + r.err;
        ASSERT_EQ(r.code, 0) << out.substr(out.size() > 6000 ? out.size() - 6000 : 0);
        EXPECT_EQ(count_of(out,
                           std::to_string(kBurst) + " PPDUs of " + pcap + " played, " + std::to_string(kBurst) +
                               " arrived and reaped"),
                  (size_t)kBursts)
            << out;

        const std::string l = read_text(test_support::run_path(name + ".log"));
        const std::string tail = l.substr(l.size() > 4000 ? l.size() - 4000 : 0);
        const size_t handled = count_of(l, "_ofld_nondata_hdlr: status_h");
        const size_t sent = count_of(l, "WOW_PROBE_RESP_TX: send probe resp");
        const size_t no_buf = count_of(l, "MGMT_BUF_REQ kbf = 0x0,");
        const size_t done = count_of(l, "WOW_PROBE_RESP_TX: tx done cb, compl status=");
        /* A record the image could not write (its buffers all with the host)
         * is counted in its buffer's header: a short count of handled
         * requests then says so rather than blaming the receive path. */
        size_t log_dropped = 0;
        for (size_t at = l.find("# buffer "); at != std::string::npos; at = l.find("# buffer ", at + 1)) {
            const size_t comma = l.find(" records, ", at);
            const size_t eol = l.find('\n', at);
            if (comma != std::string::npos && comma < eol)
                log_dropped += std::stoul(l.substr(comma + 10, eol - comma - 10));
        }
        EXPECT_EQ(handled, (size_t)(kBurst * kBursts))
            << "every request reaches the handler (" << log_dropped << " log records dropped by the image)\n"
            << tail;
        EXPECT_GT(sent, 0u) << tail;
        EXPECT_EQ(sent + no_buf, handled) << "each request answered or refused for want of a buffer\n" << tail;
        EXPECT_EQ(done, sent) << tail;
    }
}

}  // namespace
