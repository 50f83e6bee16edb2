// The receive control's unit-test module (0x49) driven by wlanhost's
// unit-test command (0x1F003) against the image: command 21 sets and
// clears MAC receive filter bit 3 of pdev 0, which the register trace
// shows in receive filter register 0 (window 0xC06C of MAC 0) as one write
// with the bit and one without; commands naming a pdev index the image
// does not have, and a command without its pdev, write nothing.  The
// host's routing command (0x4029) and unit-test command 30 reach the
// receive classifier of pdev index 0 for the host's pdev id 1, as the
// image's decoded log shows; pdev id 0, an id the image does not have, a
// unit-test pdev index past the image's pdevs and routing type 19 reach
// nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/hwio_trace.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kFilterReg0 = 0xE5A80000u + 0xC06Cu;
constexpr uint32_t kBit3 = 1u << 3;

std::vector<std::string> log_lines(const std::string &path, const std::string &what)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);)
        if (l.find(what) != std::string::npos)
            out.push_back(l.substr(l.find(what)));
    return out;
}

TEST(RxUnitTestE2e, MacFilterBitThroughTheHostsUnitTestCommand)
{
    const auto r = wlanhost_traced::run("rx_unit_test",
                                        "wlan up\n"
                                        "wmi init vdevs=16 peers=512\n"
                                        "pdev rx-test 21 0 1\n"
                                        "pdev rx-test 21 7 0\n"
                                        "pdev rx-test 21 4294967295 0\n"
                                        "pdev rx-test 21\n"
                                        "pdev rx-test 13 7 1\n"
                                        "pdev rx-test 30 7 0 1\n"
                                        "pdev rx-test 21 0 0\n");
    ASSERT_EQ(r.code, 0) << r.out;

    const std::vector<uint32_t> w = hwio_trace::values_to(hwio_trace::writes(r.out), kFilterReg0);
    size_t set = 0;
    while (set < w.size() && (w[set] & kBit3) == 0)
        set++;
    ASSERT_LT(set, w.size()) << "no filter write with bit 3";
    ASSERT_EQ(w.size(), set + 2) << "the refused commands write nothing";
    EXPECT_EQ(w[set] ^ w[set + 1], kBit3) << std::hex << w[set] << " " << w[set + 1];
}

TEST(RxUnitTestE2e, RoutingRequestsReachTheReceiveClassifierOfTheirPdev)
{
    const std::string log = test_support::run_path("rx_routing.log");
    /* The vdev's down flushes the image's log, which the run then takes. */
    const auto r = wlanhost_traced::run("rx_routing",
                                        "wlan up\n"
                                        "wmi init vdevs=16 peers=512\n"
                                        "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                        "vdev start 0 freq=5180 width=80\n"
                                        "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                                        "pdev routing 2 ring=3 meta=1 value=0xabcd\n"
                                        "pdev routing 2 op=1\n"
                                        "pdev routing 1 pdev=0\n"
                                        "pdev routing 1 pdev=3\n"
                                        "pdev rx-test 30 0 0 1\n"
                                        "pdev rx-test 30 0 0 19\n"
                                        "pdev rx-test 30 1 0 1\n"
                                        "pdev rx-test 30 0 1 1\n"
                                        "wmi echo\n"
                                        "vdev down 0\n"
                                        "log wait\n"
                                        "wlan down\n");
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    EXPECT_EQ(log_lines(log, "wal_rx_offload_cfg "),
              (std::vector<std::string>{
                  "wal_rx_offload_cfg pdev:0 bitmap:0x2 op:0 ring:3 meta:1 value:0xabcd",
                  "wal_rx_offload_cfg pdev:0 bitmap:0x2 op:1 ring:0 meta:0 value:0x0",
                  "wal_rx_offload_cfg pdev:0 bitmap:0x2 op:0 ring:0 meta:0 value:0x1ced",
                  "wal_rx_offload_cfg pdev:0 bitmap:0x2 op:1 ring:0 meta:0 value:0x1ced",
              }));
    EXPECT_EQ(log_lines(log, "WMI_PDEV_UPDATE_PKT_ROUTING_CMDID SOC level command not valid").size(), 1u);
}

}  // namespace
