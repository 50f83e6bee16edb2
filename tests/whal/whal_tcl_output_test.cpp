// The classifier model's output to the firmware's ring 2 as the firmware
// reads it: the entry a host frame becomes, byte for byte, and the output
// held by control bits 3-5.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/whal_umac_fixture.h"
#include "whal/whal_tcl.h"

using namespace whal_umac_test;

namespace {

class TclOutput : public UmacFixture {};

TEST_F(TclOutput, AHostFrameBecomesARingTwoEntryGoldenBytes)
{
    rings_up();
    /* Ethernet II, 802.1Q tag, IPv4 with DSCP 46, UDP 68 -> 67 */
    const std::vector<uint8_t> frame = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01,
                                        0x81, 0x00, 0x00, 0x05, 0x08, 0x00, 0x45, 0xB8, 0x00, 0x30, 0x00, 0x00,
                                        0x40, 0x00, 0x40, 0x11, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x01, 0xFF, 0xFF,
                                        0xFF, 0xFF, 0x00, 0x44, 0x00, 0x43, 0x00, 0x1C, 0x00, 0x00};
    uint8_t *buf = dma(128);
    memcpy(buf, frame.data(), frame.size());
    const uint64_t bus = bus_of(buf);
    ASSERT_EQ(hw_tcl::classify({bus, (uint32_t)frame.size(), 0x1234u, 1, 5, true}), 1u);
    const auto *e = static_cast<const uint8_t *>(whal_tcl_ring_take_entry(2));
    ASSERT_NE(e, nullptr);
    const uint32_t lo = (uint32_t)bus, hi = (uint32_t)(bus >> 32) & 0xFFu;
    const uint8_t golden_words[][5] = {
        /* word, bytes little-endian */
        {0, (uint8_t)lo, (uint8_t)(lo >> 8), (uint8_t)(lo >> 16), (uint8_t)(lo >> 24)},
        {1, (uint8_t)hi, 0, 0, 0},
        {2, 0x34, 0x12, 0x02, 0x28},  /* metadata 0x1234, encapsulation 1, TID 5 */
        {4, 0x00, 0x08, 0x00, 0x11},  /* IPv4, UDP */
        {5, 0x00, 0xB8, 0x00, 0x00},  /* DSCP 46 in bits 10-15 */
        {7, 0x43, 0x00, 0x44, 0x00},  /* ports 68 -> 67 */
        {14, 0x00, 0x01, 0x00, 0x00}, /* group destination */
        {18, 0x00, 0x00, 0x40, 0x00}, /* owner 1 */
        {25, 0x00, 0x5C, 0x00, 0x00}, /* length 46 */
    };
    for (const auto &g : golden_words)
        EXPECT_EQ(0, memcmp(e + 4 * g[0], g + 1, 4)) << "word " << (int)g[0];
    EXPECT_EQ(0, memcmp(e + 184, frame.data(), frame.size()));
    whal_tcl_ring_reap_done(2, 1);
}

TEST_F(TclOutput, HeldOutputWritesNothing)
{
    rings_up();
    uint8_t *buf = dma(64);
    memset(buf, 0, 64);
    whal_tcl_hold(1);
    EXPECT_EQ(whal_tcl_mgmt_get()->hold, 1u);
    EXPECT_EQ(hw_tcl::classify({bus_of(buf), 60, 0, 1, 0, true}), 0u);
    EXPECT_EQ(hw_tcl::output_held(), 1u);
    EXPECT_EQ(whal_tcl_ring_take_entry(2), nullptr);
    whal_tcl_hold(0);
    EXPECT_EQ(hw_tcl::classify({bus_of(buf), 60, 0, 1, 0, true}), 1u);
    EXPECT_NE(whal_tcl_ring_take_entry(2), nullptr);
    whal_tcl_ring_reap_done(2, 1);
    EXPECT_EQ(whal_tcl_mgmt_get()->hold, 0u);
}

}  // namespace
