// The host's messages that set a placed station's uplink (AIR_UPLINK: its
// power headroom, BSR switch and association id; AIR_UL_QUEUE: the bytes
// it holds on a TID): their bytes and the lines that tell them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/air_client.h"
#include "hostlink/hostlink.h"

namespace {

const uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};

TEST(AirUplinkMsg, TheUplinkAndQueueMessagesGoldenBytes)
{
    using bytes = std::vector<uint8_t>;
    EXPECT_EQ(host::air_uplink(kSta, 12, true, 0x0102),
              (bytes{23, 0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40, 12, 1, 0x02, 0x01}));
    EXPECT_EQ(host::air_uplink(kSta, -1, false), (bytes{23, 0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40, 0xFF, 0, 0, 0}));
    EXPECT_EQ(host::air_uplink(kSta, 0, false).size(), 1u + hostlink::AIR_UPLINK_BYTES);
    EXPECT_EQ(host::air_ul_queue(kSta, 6, 0x0A0B0C0D),
              (bytes{24, 0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40, 6, 0x0D, 0x0C, 0x0B, 0x0A}));
    EXPECT_EQ(host::air_ul_queue(kSta, 0, 0).size(), 1u + hostlink::AIR_UL_QUEUE_BYTES);
    EXPECT_EQ(host::air_uplink_line(kSta, 12, false, 3),
              "air uplink 02:0a:f5:10:20:40 AID 3 power headroom 12 dB, BSR off");
    EXPECT_EQ(host::air_uplink_line(kSta, -1, true), "air uplink 02:0a:f5:10:20:40 no power headroom, BSR on");
    EXPECT_EQ(host::air_ul_queue_line(kSta, 0, 4000), "air ul-queue 02:0a:f5:10:20:40 TID 0: 4000 bytes");
}

}  // namespace
