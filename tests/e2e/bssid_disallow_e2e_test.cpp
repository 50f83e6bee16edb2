// The BSSID disallow list through the host: wlanhost's "pdev disallow"
// sends 0x4038 with the entries given, and the image logs each entry it
// takes with its address, delay, RSSI, source and reason.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

// Two runs cover both outcomes: a well-formed command is followed from the host's own printout to
// the image's log, and a malformed entry has to fail the script.
TEST(BssidDisallowE2e, TheHostsEntriesReachTheList)
{
    const std::string name = "bssid_disallow";
    const std::string script = test_support::run_path(name + ".wlh");
    // The second entry leaves out the RSSI, which the lines expected below show as 0 dBm. The
    // unnamed stream closes at the end of this statement, so the script is on disk before wlanhost
    // opens it.
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "pdev disallow 02:0a:f5:00:00:01:5000:-70 02:0a:f5:00:00:2a:300\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "vdev start 1 freq=2437 width=20\n"
                             "vdev down 1\n"
                             "log wait\n"
                             "log grep bssid_disallow_ap\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--virtual-clock", "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    // Each text is searched for on its own, so order is not checked. The length 208 is the 8 and
    // 192 payload bytes plus a 4-byte header for each TLV.
    for (const char *line : {
             "-> wmi cmd 0x4038 PDEV_BSSID_DISALLOW_LIST_CMDID len 208 tlvs [0x838:8 0x12:192]",
             "bssid disallow list: 02:0a:f5:00:00:01 5000 ms -70 dBm; 02:0a:f5:00:00:2a 300 ms 0 dBm",
             "i | bssid_type = 5, bssid_disallow_ap = 020af5000001 retry_delay = 5000 msec, rssi = -70 dbm "
             "source|reason = 0 original_timestamp = 0 original_timeout = 0",
             "i | bssid_type = 5, bssid_disallow_ap = 020af500002a retry_delay = 300 msec, rssi = 0 dbm",
         })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // This entry has an address but no delay. The separate name keeps the first run's script from
    // being overwritten.
    const std::string bad = test_support::run_path(name + "_bad.wlh");
    std::ofstream(bad) << "wlan up\nwmi init vdevs=16 peers=512\npdev disallow 02:0a:f5:00:00:01\n";
    const wlanhost_lines::run_result b = wlanhost_lines::run(name + "_bad", {"--virtual-clock", "--script", bad});
    EXPECT_NE(b.code, 0);
    EXPECT_NE((b.out + b.err).find("is no BSSID:DELAY[:RSSI]"), std::string::npos) << b.out + b.err;
}

}  // namespace
