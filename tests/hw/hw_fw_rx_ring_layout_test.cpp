// The firmware receive ring as the model writes it through the chip's
// named fields: a two-MSDU frame's ring entry, its link descriptor with
// the two MSDU entries, and the receive TLV area of its first buffer,
// matched against bytes written out by hand at the chip's offsets; a frame
// whose entry finds the ring full leaves the posted buffers alone.  Rings
// and descriptors are programmed by hand as the firmware programs them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_fw_rx_ring.h"
#include "hw/hw_model.h"
#include "hw/hw_rx_status.h"
#include "hw/hw_srng.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

/* Ring memory, descriptors and buffers at bus = image address. */
alignas(128) uint8_t g_mem[16384];
constexpr uint32_t kPostRing = 0, kPostTp = 256, kFwRing = 512, kFwHp = 1024, kDesc = 1152, kBufs = 4096;
constexpr uint32_t kDataOff = 16;

uint32_t bus(uint32_t off) { return (uint32_t)(uintptr_t)(g_mem + off); }
uint32_t *word(uint32_t off) { return reinterpret_cast<uint32_t *>(g_mem + off); }

/* A ring of n entries of esz words at ring_off whose hardware end keeps its
 * pointer at ptr_off (head for a producer, tail for a consumer). */
void program(uint32_t group, uint32_t ring_off, uint32_t n, uint32_t esz, uint32_t ptr_off, bool producer)
{
    hwio_write(group + 0x00, bus(ring_off));
    hwio_write(group + 0x04, (esz * n) << 8);
    hwio_write(group + 0x08, esz);
    hwio_write(group + 0x10, hw_srng::MISC_ENABLE);
    hwio_write(group + (producer ? 0x14 : 0x1C), bus(ptr_off));
    hwio_write(group + (producer ? 0x18 : 0x20), 0);
}

/* Bytes n at off of g_mem. */
std::vector<uint8_t> at(uint32_t off, uint32_t n) { return std::vector<uint8_t>(g_mem + off, g_mem + off + n); }
/* Four little-endian bytes of v. */
std::vector<uint8_t> le32(uint32_t v)
{
    return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
}

class HwFwRxRingLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(g_mem, 0, sizeof(g_mem));
        hw_model::reset();
        ASSERT_EQ(kora_bus_map_set(0, (uintptr_t)g_mem, bus(0), sizeof(g_mem)), KORA_EOK);
        ASSERT_TRUE(hw_rx_status::install());
        ASSERT_TRUE(hw_fw_rx_ring::install());
        program(hw_rx_status::STATBUF_GROUP, kPostRing, 4, 2, kPostTp, false);
        program(hw_fw_rx_ring::FWRX_GROUP, kFwRing, 4, 8, kFwHp, true);
        hwio_write(hw_fw_rx_ring::LDESC_BASE_LO, bus(kDesc));
        hwio_write(hw_fw_rx_ring::LDESC_BASE_HI, 0);
        hwio_write(hw_fw_rx_ring::LDESC_COUNT, 2);
        hwio_write(hw_fw_rx_ring::DATA_OFFSET, kDataOff);
        for (uint32_t i = 0; i < 2; ++i) {
            word(kPostRing)[2 * i] = bus(kBufs + 2048 * i);
            word(kPostRing)[2 * i + 1] = (0x100u + i) << 8;
        }
        ASSERT_EQ(hw_rx_status::take_posted(hw_rx_status::STATBUF_GROUP, 4), 2u);
    }
    void TearDown() override
    {
        hw_fw_rx_ring::uninstall();
        hw_rx_status::uninstall();
        kora_sim::bus_map_reset();
    }
};

TEST_F(HwFwRxRingLayout, EntryDescriptorAndTlvAreaSitAtTheChipsOffsets)
{
    hw_fw_rx_ring::frame_opts o;
    o.err_code = 0x15;
    o.kind = 2;
    o.rxdma_err = 0x9;
    o.msdus = 2;
    o.mpdu_flags = 0xA5A5A5A5u;
    o.attention = 0x01020304u;
    hw_fw_rx_ring::set_opts(o);
    hw_fw_rx_ring::frame f;
    f.bytes.assign(40, 0x33);
    for (uint8_t i = 0; i < 6; ++i)
        f.bytes[10 + i] = static_cast<uint8_t>(0xC0 + i); /* the transmitter address */
    f.ppdu_id = 0x4567;
    f.ast_index = 0x0BCD;
    f.mhz = 5180;
    ASSERT_TRUE(hw_fw_rx_ring::write_frame(f));

    /* The ring entry: words 0-1 the descriptor's bus address, word 2 the MPDU
     * flags, word 3 the PPDU id, word 6 kind 2 and rxdma_error_code 9
     * (2 | 9 << 2 = 0x26). */
    std::vector<uint8_t> entry = le32(bus(kDesc));
    for (uint32_t v : {0u, 0xA5A5A5A5u, 0x4567u, 0u, 0u, 0x26u, 0u})
        for (uint8_t b : le32(v))
            entry.push_back(b);
    EXPECT_EQ(at(kFwRing, 32), entry);

    /* The link descriptor: word 0 zero, no next descriptor (bytes 4-11);
     * the MSDU entries from byte 32, 16 bytes each: the buffer's bus
     * address, its high byte, flags (length 20 in bits 3-16, bit 1 first,
     * bit 2 last), a zero word. */
    std::vector<uint8_t> desc(128, 0);
    const auto put = [&desc](uint32_t off, uint32_t v) {
        const std::vector<uint8_t> b = le32(v);
        std::copy(b.begin(), b.end(), desc.begin() + off);
    };
    put(32, bus(kBufs));
    put(40, 20u << 3 | 1u << 1);
    put(48, bus(kBufs + 2048));
    put(56, 20u << 3 | 1u << 2);
    EXPECT_EQ(at(kDesc, 128), desc);

    /* The TLV area after the 104-byte buffer header and the data offset: the
     * error code in bits 2-8 of the word at 44 (0x15 << 2 = 0x54), the AST
     * index at 48, bit 3 of byte 60 (the transmitter address is valid), the
     * MHz at 64 (5180 = 0x143C), the transmitter address at 74, the
     * attention word at 128 and the frame at 136. */
    std::vector<uint8_t> area(140, 0);
    area[44] = 0x54;
    area[48] = 0xCD;
    area[49] = 0x0B;
    area[60] = 0x08;
    area[64] = 0x3C;
    area[65] = 0x14;
    for (uint8_t i = 0; i < 6; ++i)
        area[74 + i] = static_cast<uint8_t>(0xC0 + i);
    area[128] = 0x04;
    area[129] = 0x03;
    area[130] = 0x02;
    area[131] = 0x01;
    for (uint32_t i = 136; i < 140; ++i)
        area[i] = 0x33;
    EXPECT_EQ(at(kBufs + 104 + kDataOff, 140), area);
}

}  // namespace

namespace {

/* A frame whose ring entry finds no room takes no buffer: the buffers stay
 * posted in their order, and once the firmware consumed the entry before
 * it the frame goes into the same buffer the MAC would have used. */
TEST_F(HwFwRxRingLayout, AFrameWhoseEntryFindsNoRoomTakesNoBuffer)
{
    program(hw_fw_rx_ring::FWRX_GROUP, kFwRing, 2, 8, kFwHp, true); /* room for one entry */
    hw_fw_rx_ring::frame f;
    f.bytes = std::vector<uint8_t>(24, 0xB0);
    ASSERT_TRUE(hw_fw_rx_ring::write_frame(f));
    ASSERT_EQ(hw_rx_status::posted(), 1u);
    const uint32_t refused = hw_fw_rx_ring::counters().refused;
    EXPECT_FALSE(hw_fw_rx_ring::write_frame(f)) << "the ring is full";
    EXPECT_EQ(hw_fw_rx_ring::counters().refused, refused + 1);
    EXPECT_EQ(hw_rx_status::posted(), 1u) << "the buffer stays posted";
    EXPECT_EQ(hw_fw_rx_ring::counters().desc_free, 1u) << "and the descriptor free";
    hwio_write(hw_fw_rx_ring::FWRX_TAIL_REG, 8); /* the firmware consumed the first entry */
    ASSERT_TRUE(hw_fw_rx_ring::write_frame(f));
    EXPECT_EQ(hw_rx_status::posted(), 0u);
    const uint32_t *e = word(kFwRing) + 8;
    const uint8_t *d = g_mem + (e[RX_FW_ENTRY_DESC_LO_WORD] - bus(0));
    uint32_t buf_lo = 0;
    memcpy(&buf_lo, d + RX_LDESC_MSDU_OFS + RX_MSDU_ENTRY_BUF_LO_OFS, 4);
    EXPECT_EQ(buf_lo, bus(kBufs + 2048)) << "the second posted buffer holds the second frame";
}

}  // namespace
