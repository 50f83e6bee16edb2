// The receive DMA's host data path: refill entries taken from the MAC
// refill ring between the tail the model keeps and the head the firmware
// publishes, each data frame written into its buffer in host memory with
// a 32-byte destination entry and the new head in the host's word; and
// what neither the firmware nor the host may make it do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostlink/hostlink.h"
#include "hw/hw_model.h"
#include "hw/hw_rx_host.h"
#include "hw/hwio.h"
#include "kora/kora.h"

namespace {

using namespace hw_rx_host;

constexpr uint32_t kRange = 21;
constexpr uint32_t kMacEntries = 8;
constexpr uint32_t kDstEntries = 4;
constexpr uint32_t kBufLen = 256;

alignas(64) uint32_t g_fw[64]; /* the MAC ring (16 words), then head and tail */

uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

class HwRxHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        name_ = "hwrxhost-test-" + std::to_string(getpid());
        ASSERT_TRUE(hostlink::image_start(name_));
        mem_ = hostlink::image_host_memory();
        ASSERT_NE(mem_.base, nullptr);
        ASSERT_TRUE(install());
        reset();
        memset(g_fw, 0, sizeof(g_fw));
        ASSERT_EQ(kora_bus_map_set(kRange, fw_bus(), fw_bus(), sizeof(g_fw)), KORA_EOK);
        base_ = hostlink::HOST_MEM_BUS_BASE + 0x200000;
        memset(mem_.at(base_, 0x10000), 0, 0x10000);
        hwio_write(RR_BASE, fw_bus());
        hwio_write(RR_HP_ADDR, fw_bus() + 4 * 2 * kMacEntries);
        hwio_write(RR_TP_ADDR, fw_bus() + 4 * 2 * kMacEntries + 4);
        hwio_write(RR_ENTRIES, kMacEntries);
        hwio_write(BUF_LEN, kBufLen);
        hwio_write(DST_BASE, dst());
        hwio_write(DST_HP_ADDR, dst_hp());
        hwio_write(DST_TP, 0);
        hwio_write(DST_ENTRIES, kDstEntries);
    }
    void TearDown() override
    {
        kora_bus_map_set(kRange, 0, 0, 0);
        uninstall();
        hostlink::image_stop();
    }
    static uint32_t fw_bus() { return (uint32_t)(uintptr_t)g_fw; }
    uint32_t dst() const { return base_; }
    uint32_t dst_hp() const { return base_ + kDstEntries * DST_ENTRY_BYTES; }
    uint32_t buf(uint32_t i) const { return base_ + 0x1000 + i * kBufLen; }
    uint32_t &fw_head() { return g_fw[2 * kMacEntries]; }
    uint32_t fw_tail() const { return g_fw[2 * kMacEntries + 1]; }
    /* The firmware moves one host entry {buffer, cookie} into the MAC ring. */
    void refill(uint32_t bus, uint32_t cookie)
    {
        const uint32_t at = fw_head();
        g_fw[at] = bus;
        g_fw[at + 1] = cookie << 8;
        fw_head() = (at + 2) % (2 * kMacEntries);
    }
    bool frame(const std::string &body)
    {
        std::vector<uint8_t> f = {0x88, 0x01};
        f.resize(24 + 2, 0);
        f.insert(f.end(), body.begin(), body.end());
        return routes(f.data(), (uint32_t)f.size()) && deliver(f.data(), (uint32_t)f.size(), 5180);
    }
    std::string name_;
    hostlink::host_memory mem_;
    uint32_t base_ = 0;
};

TEST_F(HwRxHost, FrameGoesIntoTheNextPostedBufferWithItsDestinationEntry)
{
    refill(buf(0), 0x123456);
    refill(buf(1), 7);
    ASSERT_TRUE(frame("first"));
    ASSERT_TRUE(frame("second"));
    EXPECT_EQ(std::string((const char *)mem_.at(buf(0) + 26, 5), 5), "first");
    EXPECT_EQ(std::string((const char *)mem_.at(buf(1) + 26, 6), 6), "second");
    /* Golden bytes of the first destination entry. */
    const uint8_t want[DST_ENTRY_BYTES] = {
        (uint8_t)buf(0),
        (uint8_t)(buf(0) >> 8),
        (uint8_t)(buf(0) >> 16),
        (uint8_t)(buf(0) >> 24),
        0x00,
        0x56,
        0x34,
        0x12, /* address bits 32-39, cookie */
        31,
        0,
        0,
        0, /* length */
        0,
        0,
        0,
        0, /* the first frame */
        0x3C,
        0x14,
        0,
        0, /* 5180 MHz */
    };
    EXPECT_EQ(memcmp(mem_.at(dst(), DST_ENTRY_BYTES), want, sizeof(want)), 0);
    EXPECT_EQ(rd32(mem_.at(dst() + 32 + 12, 4)), 1u) << "the running count";
    EXPECT_EQ(rd32(mem_.at(dst_hp(), 4)), 16u) << "two entries, in words";
    EXPECT_EQ(fw_tail(), 4u) << "two refill entries taken";
    EXPECT_EQ(counters().delivered, 2u);
}

TEST_F(HwRxHost, DropsAndCountsWithoutABufferOrRoom)
{
    EXPECT_FALSE(frame("none posted"));
    EXPECT_EQ(counters().no_buffer, 1u);
    for (uint32_t i = 0; i < 4; i++)
        refill(buf(i), i);
    /* Four entries, one kept free: three frames fill the ring the host has
     * not reaped (its mirrored tail 0); the fourth waits in the MAC. */
    EXPECT_TRUE(frame("a"));
    EXPECT_TRUE(frame("b"));
    EXPECT_TRUE(frame("c"));
    EXPECT_FALSE(frame("d"));
    EXPECT_EQ(counters().dest_full, 1u);
    EXPECT_EQ(fw_tail(), 6u) << "a full destination ring leaves the buffer posted";
    hwio_write(DST_TP, 8); /* the host reaped one */
    EXPECT_TRUE(frame("d"));
    EXPECT_EQ(rd32(mem_.at(dst() + 3 * 32, 4)), buf(3));
    const std::string big(kBufLen, 'x');
    refill(buf(4), 4);
    EXPECT_FALSE(frame(big));
    EXPECT_EQ(counters().too_long, 1u);
}

/* What the firmware publishes and the buffers the host posted are checked:
 * a head outside the ring or odd gives no buffer, a buffer outside host
 * memory is taken and refused, and a ring the firmware took away routes
 * nothing. */
TEST_F(HwRxHost, BadHeadsAndBuffersAreRefusedAndTouchNothing)
{
    struct {
        uint32_t head;
    } bad[] = {{2 * kMacEntries}, {3}, {0xFFFFFFFFu}};
    for (const auto &b : bad) {
        fw_head() = b.head;
        EXPECT_FALSE(frame("x")) << b.head;
    }
    EXPECT_EQ(counters().bad_heads, 3u);
    fw_head() = 0;
    refill(0x1000, 1); /* not host memory */
    refill(buf(0), 2);
    EXPECT_TRUE(frame("good"));
    EXPECT_EQ(counters().bad_buffers, 1u);
    EXPECT_EQ(rd32(mem_.at(dst() + 4, 4)) >> 8, 2u) << "the frame went into the good buffer";
    hwio_write(DST_ENTRIES, 0);
    const uint8_t f[30] = {0x88, 0x01};
    EXPECT_FALSE(routes(f, sizeof(f)));
    /* A null frame or a management frame is not the host's. */
    hwio_write(DST_ENTRIES, kDstEntries);
    const uint8_t null_frame[30] = {0xC8, 0x01};
    const uint8_t mgmt[30] = {0x80, 0x00};
    EXPECT_FALSE(routes(null_frame, sizeof(null_frame)));
    EXPECT_FALSE(routes(mgmt, sizeof(mgmt)));
}

}  // namespace
