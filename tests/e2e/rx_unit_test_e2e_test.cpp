// The receive control's unit-test module (0x49) driven by wlanhost's
// unit-test command (0x1F003) against the image: command 21 sets and
// clears MAC receive filter bit 3 of pdev 0, which the register trace
// shows in receive filter register 0 (window 0xC06C of MAC 0) as one write
// with the bit and one without; commands naming a pdev index the image
// does not have, and a command without its pdev, write nothing.
#include <gtest/gtest.h>

#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/hwio_trace.h"

namespace {

constexpr uint32_t kFilterReg0 = 0xE5A80000u + 0xC06Cu;
constexpr uint32_t kBit3 = 1u << 3;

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

}  // namespace
