// The receive DMA's status writer: the stream layout (golden bytes, 8-byte
// alignment, the zero end header, the 2048-byte bound), the posted buffers
// it takes from the posting ring, and the status-ring entry it produces,
// with rings programmed by hand as the firmware programs them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "hw/hw_model.h"
#include "hw/hw_rx_status.h"
#include "hw/hw_srng.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

using hw_rx_status::tlv;

TEST(HwRxStatusLayout, GoldenBytes)
{
    const std::vector<tlv> t = {{100, 3, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5}}, {293, 0, {}}};
    const std::vector<uint8_t> want = {
        /* tag 100 (0xC8), length 5 (bit 10: 0x1400), user 3 (bit 26: 0x0C000000) */
        0xC8,
        0x14,
        0x00,
        0x0C,
        0,
        0,
        0,
        0,
        0xA1,
        0xA2,
        0xA3,
        0xA4,
        0xA5,
        0,
        0,
        0,
        /* tag 293 (0x24A), length 0 */
        0x4A,
        0x02,
        0x00,
        0x00,
        0,
        0,
        0,
        0,
        /* the end header */
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
    };
    EXPECT_EQ(hw_rx_status::layout(t), want);
    EXPECT_EQ(hw_rx_status::header(0x3FF, 0x1FFF, 0xFF), 0x1FFu << 1 | 0xFFFu << 10 | 0x3Fu << 26);
}

TEST(HwRxStatusLayout, StaysInsideTheBuffer)
{
    /* 8 + 2024 + 8 + 0 + 8 (end) = 2048: fits exactly. */
    const std::vector<tlv> fits = {{40, 0, std::vector<uint8_t>(2024, 0x11)}, {41, 0, {}}};
    EXPECT_EQ(hw_rx_status::layout(fits).size(), 2048u);
    /* One byte more rounds up past the end header's room. */
    const std::vector<tlv> over = {{40, 0, std::vector<uint8_t>(2025, 0x11)}, {41, 0, {}}};
    EXPECT_TRUE(hw_rx_status::layout(over).empty());
    EXPECT_TRUE(hw_rx_status::layout({{40, 0, std::vector<uint8_t>(4096, 0)}}).empty());
    /* A length field that lies: the header says 0x900, the stream moves by 8. */
    tlv lie{90, 0, std::vector<uint8_t>(8, 0x22)};
    lie.len_field = 0x900;
    const std::vector<uint8_t> b = hw_rx_status::layout({lie});
    ASSERT_EQ(b.size(), 24u);
    uint32_t h;
    memcpy(&h, b.data(), 4);
    EXPECT_EQ((h >> 10) & 0xFFFu, 0x900u);
}

/* Ring memory and buffers at bus = image address. */
alignas(64) uint8_t g_mem[16384];
constexpr uint32_t kPostRing = 0, kStatRing = 256, kPostTp = 512, kStatHp = 520, kBufs = 2048;
constexpr uint32_t kStatGroup = hw_srng::MAC_WINDOW + 0x17200u;

uint32_t bus(uint32_t off) { return (uint32_t)(uintptr_t)(g_mem + off); }
uint32_t *word(uint32_t off) { return reinterpret_cast<uint32_t *>(g_mem + off); }

/* A ring of n two-word entries at ring_off whose hardware end keeps its
 * pointer at ptr_off (head for a producer, tail for a consumer). */
void program(uint32_t group, uint32_t ring_off, uint32_t n, uint32_t ptr_off, bool producer)
{
    hwio_write(group + 0x00, bus(ring_off));
    hwio_write(group + 0x04, (2 * n) << 8);
    hwio_write(group + 0x08, 2);
    hwio_write(group + 0x10, hw_srng::MISC_ENABLE);
    hwio_write(group + (producer ? 0x14 : 0x1C), bus(ptr_off));
    hwio_write(group + (producer ? 0x18 : 0x20), 0);
}

class HwRxStatus : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(g_mem, 0, sizeof(g_mem));
        hw_model::reset();
        ASSERT_EQ(kora_bus_map_set(0, (uintptr_t)g_mem, bus(0), sizeof(g_mem)), KORA_EOK);
        ASSERT_TRUE(hw_rx_status::install());
        ASSERT_TRUE(hw_srng::add_group(kStatGroup));
        program(hw_rx_status::STATBUF_GROUP, kPostRing, 4, kPostTp, false);
        program(kStatGroup, kStatRing, 4, kStatHp, true);
    }
    void TearDown() override
    {
        hw_srng::remove_group(kStatGroup);
        hw_rx_status::uninstall();
        kora_sim::bus_map_reset();
    }
    /* The firmware posts buffers i = 0..n-1 at kBufs + 2048 i with cookie
     * 0x100 + i; returns its head (words). */
    uint32_t post(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i) {
            word(kPostRing)[2 * i] = bus(kBufs + 2048 * i);
            word(kPostRing)[2 * i + 1] = (0x100u + i) << 8;
        }
        return 2 * n;
    }
};

TEST_F(HwRxStatus, PpduGoesIntoThePostedBufferAndItsEntryOnTheStatusRing)
{
    EXPECT_EQ(hw_rx_status::take_posted(hw_rx_status::STATBUF_GROUP, post(2)), 2u);
    EXPECT_EQ(*word(kPostTp), 4u) << "the receive DMA's tail moved past both";
    memset(g_mem + kBufs, 0xEE, 2048);
    const std::vector<tlv> t = {{100, 0, std::vector<uint8_t>(168, 0x5A)}, {293, 1, {}}};
    const hw_rx_status::posted_buf b = hw_rx_status::write_ppdu(kStatGroup, t, 0);
    EXPECT_EQ(b.bus, bus(kBufs));
    EXPECT_EQ(b.cookie, 0x100u);
    EXPECT_EQ(hw_rx_status::posted(), 1u);
    const std::vector<uint8_t> want = hw_rx_status::layout(t);
    EXPECT_EQ(memcmp(g_mem + kBufs, want.data(), want.size()), 0);
    EXPECT_EQ(g_mem[kBufs + want.size()], 0xEE) << "bytes after the end header stay";
    EXPECT_EQ(*word(kStatHp), 2u);
    EXPECT_EQ(word(kStatRing)[0], bus(kBufs));
    EXPECT_EQ(word(kStatRing)[1], 0x100u << 8);

    /* A damaged stream, as given. */
    const std::vector<uint8_t> raw = {0x82, 0x01, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(hw_rx_status::write_raw(kStatGroup, raw, 0).bus, bus(kBufs + 2048));
    EXPECT_EQ(memcmp(g_mem + kBufs + 2048, raw.data(), raw.size()), 0);
    EXPECT_EQ(word(kStatRing)[3], 0x101u << 8);
    EXPECT_EQ(hw_rx_status::posted(), 0u);
}

TEST_F(HwRxStatus, RefusedWritesUseNoBuffer)
{
    const std::vector<tlv> t = {{100, 0, std::vector<uint8_t>(16, 1)}};
    EXPECT_EQ(hw_rx_status::write_ppdu(kStatGroup, t, 0).bus, 0u) << "nothing posted";
    hw_rx_status::take_posted(hw_rx_status::STATBUF_GROUP, post(3));
    EXPECT_EQ(hw_rx_status::write_ppdu(kStatGroup, {{40, 0, std::vector<uint8_t>(4000, 0)}}, 0).bus, 0u);
    EXPECT_EQ(hw_rx_status::write_raw(kStatGroup, std::vector<uint8_t>(2049, 0), 0).bus, 0u);
    /* Status ring full: the firmware's tail sits one entry ahead. */
    *word(kStatHp) = 6;
    memset(g_mem + kBufs, 0xEE, 64);
    EXPECT_EQ(hw_rx_status::write_ppdu(kStatGroup, t, 0).bus, 0u);
    EXPECT_EQ(g_mem[kBufs], 0xEE) << "the buffer keeps its bytes";
    EXPECT_EQ(hw_rx_status::posted(), 3u);
    /* A posting entry outside firmware memory. */
    *word(kStatHp) = 0;
    word(kPostRing)[6] = 0x10;
    word(kPostRing)[7] = 0x77u << 0;
    hw_rx_status::uninstall();
    ASSERT_TRUE(hw_rx_status::install());
    program(hw_rx_status::STATBUF_GROUP, kPostRing, 4, kPostTp, false);
    *word(kPostTp) = 6;
    EXPECT_EQ(hw_rx_status::take_posted(hw_rx_status::STATBUF_GROUP, 0), 1u);
    EXPECT_EQ(hw_rx_status::write_ppdu(kStatGroup, t, 0).bus, 0u);
}

/* A buffer whose entry cannot go is never written, not even for a moment:
 * the firmware takes a buffer that shows a header as the MAC's before its
 * entry comes and posts it again, so a header that appears and is taken
 * back leaves the firmware's list and the writer's queue of posted buffers
 * out of step (the next status goes into a buffer the firmware no longer
 * expects first).  A reader thread watches the oldest posted buffer while
 * the writer meets a full status ring again and again. */
TEST_F(HwRxStatus, ABufferWhoseEntryFindsNoRoomIsNeverWritten)
{
    ASSERT_EQ(hw_rx_status::take_posted(hw_rx_status::STATBUF_GROUP, post(3)), 3u);
    *word(kStatHp) = 6; /* the firmware's tail at 0: the ring is full */
    constexpr uint32_t kUnwritten = 0xEEEEEEEEu;
    __atomic_store_n(word(kBufs), kUnwritten, __ATOMIC_SEQ_CST);
    std::atomic<bool> stop{false}, reading{false};
    std::atomic<uint32_t> seen{0};
    std::thread reader([&] {
        reading.store(true);
        while (!stop.load(std::memory_order_relaxed))
            if (__atomic_load_n(word(kBufs), __ATOMIC_RELAXED) != kUnwritten)
                seen.fetch_add(1, std::memory_order_relaxed);
    });
    while (!reading.load())
        std::this_thread::yield();
    const std::vector<tlv> t = {{100, 0, std::vector<uint8_t>(16, 1)}};
    uint32_t written = 0;
    for (uint32_t i = 0; i < 200000 && seen.load(std::memory_order_relaxed) == 0; ++i)
        written += hw_rx_status::write_ppdu(kStatGroup, t, 0).bus != 0 ? 1u : 0u;
    stop.store(true);
    reader.join();
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(seen.load(), 0u) << "the oldest posted buffer showed bytes while its entry had no room";
    EXPECT_EQ(hw_rx_status::posted(), 3u);
    /* Room again: the same buffer takes the stream and its entry. */
    *word(kStatHp) = 0;
    EXPECT_EQ(hw_rx_status::write_ppdu(kStatGroup, t, 0).bus, bus(kBufs));
    EXPECT_EQ(*word(kStatHp), 2u);
}

/* The MAC's receive FIFO: a PPDU of the air without a status buffer
 * waits, in order, with what goes with it until the buffers of both are
 * posted; a full FIFO loses the PPDU and counts it. */
TEST_F(HwRxStatus, APpduWithoutABufferWaitsInTheFifoUntilTheFirmwarePostsOne)
{
    program(hw_rx_status::STATUS_GROUP, kStatRing, 4, kStatHp, true);
    hw_rx_status::air_reset();
    uint32_t next_buf = 0;
    auto post_more = [&](uint32_t n) {
        for (uint32_t i = 0; i < n; ++i, ++next_buf) {
            const uint32_t at = next_buf % 4;
            word(kPostRing)[2 * at] = bus(kBufs + 2048 * (next_buf % 7));
            word(kPostRing)[2 * at + 1] = (0x100u + next_buf) << 8;
        }
        hwio_write(hw_rx_status::STATBUF_HEAD_REG, 2 * (next_buf % 4));
    };
    hw_rx_status::air_rx rx;
    rx.frame = {0x40, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2,    0,
                0,    0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0};
    std::vector<uint16_t> with;
    ASSERT_TRUE(hw_rx_status::air_ppdu(rx)) << "nothing posted: it waits";
    ASSERT_TRUE(hw_rx_status::air_ppdu(
        rx, [&with](uint16_t id) { with.push_back(id); }, 1));
    EXPECT_EQ(hw_rx_status::counters().fifo, 2u);
    EXPECT_EQ(hw_rx_status::counters().written, 0u);

    post_more(1);
    EXPECT_EQ(hw_rx_status::counters().written, 1u) << "the first goes with the first buffer";
    EXPECT_EQ(hw_rx_status::counters().fifo, 1u);
    EXPECT_TRUE(with.empty()) << "the second needs a buffer for its companion too";
    post_more(2);
    EXPECT_EQ(hw_rx_status::counters().written, 2u);
    EXPECT_EQ(with, std::vector<uint16_t>{2}) << "the companion with its PPDU's id, after the status";
    EXPECT_EQ(word(kStatRing)[2], bus(kBufs + 2048)) << "in order, each in the next posted buffer";

    /* The status ring (room for three) fills; the FIFO takes 64 more and
     * loses the next. */
    ASSERT_TRUE(hw_rx_status::air_ppdu(rx));
    EXPECT_EQ(hw_rx_status::counters().written, 3u);
    for (uint32_t i = 0; i < hw_rx_status::FIFO_PPDUS; i++)
        ASSERT_TRUE(hw_rx_status::air_ppdu(rx)) << i;
    EXPECT_FALSE(hw_rx_status::air_ppdu(rx));
    EXPECT_EQ(hw_rx_status::counters().refused, 1u);
    EXPECT_EQ(hw_rx_status::counters().fifo, hw_rx_status::FIFO_PPDUS);
    /* The firmware consumes the three and posts: the oldest waiting go. */
    hwio_write(hw_rx_status::STATUS_TAIL_REG, 6);
    post_more(2);
    EXPECT_EQ(hw_rx_status::counters().written, 5u);
    EXPECT_EQ(hw_rx_status::counters().fifo, hw_rx_status::FIFO_PPDUS - 2);
    hw_rx_status::air_reset();
}

}  // namespace
