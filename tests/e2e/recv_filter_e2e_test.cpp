// The access point's vdev up, driven by wlanhost against the image, puts
// the access-point bit into the WAL's receive filter word: the image's
// register writes (KORA_TRACE through --trace) show receive filter
// register 0 (window 0xC06C of MAC 0) with the bit's image, register bit
// 9, beside bit 13, and the vdev down takes exactly that bit away again.
#include <gtest/gtest.h>

#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/hwio_trace.h"

namespace {

constexpr uint32_t kFilterReg0 = 0xE5A80000u + 0xC06Cu;
constexpr uint32_t kApBit = 1u << 9;
constexpr uint32_t kBit13 = 1u << 13;

TEST(RecvFilterE2e, AccessPointUpAndDownWriteTheFilterRegisterImage)
{
    const auto r = wlanhost_traced::run("recv_filter_up",
                                        "wlan up\n"
                                        "wmi init vdevs=16 peers=512\n"
                                        "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                        "vdev start 0 freq=5180 width=80 streams=2\n"
                                        "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                                        "vdev stop 0\n"
                                        "vdev down 0\n");
    ASSERT_EQ(r.code, 0) << r.out;

    const std::vector<uint32_t> w = hwio_trace::values_to(hwio_trace::writes(r.out), kFilterReg0);
    size_t up = 0;
    while (up < w.size() && (w[up] & kApBit) == 0)
        up++;
    ASSERT_LT(up, w.size()) << "no filter write with the access-point bit";
    EXPECT_NE(w[up] & kBit13, 0u) << std::hex << w[up];
    size_t down = up + 1;
    while (down < w.size() && (w[down] & kApBit) != 0)
        down++;
    ASSERT_LT(down, w.size()) << "the access-point bit stays";
    EXPECT_EQ(w[up] ^ w[down], kApBit) << std::hex << w[up] << " " << w[down];
}

}  // namespace
