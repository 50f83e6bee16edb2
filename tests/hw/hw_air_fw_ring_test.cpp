// Frames of the air for the firmware receive ring when the firmware is
// slow to give link descriptors back: the MAC's receive DMA keeps such a
// frame with its PPDU's status in the receive FIFO until a descriptor and
// a ring entry are free, so a burst of frames the firmware has not caught
// up with arrives late, never as a status without its frame.  Rings,
// descriptors and buffers are programmed by hand as the firmware does.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/int/rx_fw_ring.h"
#include "hw/hw_air.h"
#include "hw/hw_fw_rx_ring.h"
#include "hw/hw_model.h"
#include "hw/hw_rx_status.h"
#include "hw/hw_srng.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

alignas(128) uint8_t g_mem[32768];
/* Posting ring (8 entries) and its tail, status ring (8) and its head,
 * firmware receive ring (4 entries of 8 words) and its head, release ring
 * (4) and its tail, the link descriptors, the status buffers. */
constexpr uint32_t kPostRing = 0, kPostTp = 256, kStatRing = 512, kStatHp = 768, kFwRing = 1024, kFwHp = 1280,
                   kRelRing = 1536, kRelTp = 1664, kDesc = 2048, kBufs = 8192;
constexpr uint32_t kBufCount = 8;

const uint8_t kSta[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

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

/* A wildcard probe request of the station, sequence number seq. */
std::vector<uint8_t> probe(uint8_t seq)
{
    std::vector<uint8_t> f = {0x40, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    f.insert(f.end(), kSta, kSta + 6);
    f.insert(f.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, (uint8_t)(seq << 4), 0, 0, 0});
    return f;
}

class HwAirFwRing : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(g_mem, 0, sizeof(g_mem));
        hw_model::reset();
        ASSERT_EQ(kora_bus_map_set(0, (uintptr_t)g_mem, bus(0), sizeof(g_mem)), KORA_EOK);
        ASSERT_TRUE(hw_air::install());
        hw_air::reset();
        ASSERT_TRUE(hw_rx_status::install());
        ASSERT_TRUE(hw_fw_rx_ring::install());
        hw_rx_status::air_reset();
        hw_fw_rx_ring::reset_counters();
        program(hw_rx_status::STATBUF_GROUP, kPostRing, kBufCount, 2, kPostTp, false);
        program(hw_rx_status::STATUS_GROUP, kStatRing, kBufCount, 2, kStatHp, true);
        program(hw_fw_rx_ring::FWRX_GROUP, kFwRing, 4, RX_FW_ENTRY_WORDS, kFwHp, true);
        program(hw_fw_rx_ring::REL_GROUP, kRelRing, 4, 2, kRelTp, false);
        /* One link descriptor: the second frame needs the first one's back. */
        hwio_write(hw_fw_rx_ring::LDESC_BASE_LO, bus(kDesc));
        hwio_write(hw_fw_rx_ring::LDESC_BASE_HI, 0);
        hwio_write(hw_fw_rx_ring::LDESC_COUNT, 1);
        hwio_write(hw_fw_rx_ring::DATA_OFFSET, 0);
        for (uint32_t i = 0; i + 1 < kBufCount; ++i) {
            word(kPostRing)[2 * i] = bus(kBufs + 2048 * i);
            word(kPostRing)[2 * i + 1] = (0x100u + i) << 8;
        }
        hwio_write(hw_rx_status::STATBUF_HEAD_REG, 2 * (kBufCount - 1));
        ASSERT_EQ(hw_rx_status::posted(), kBufCount - 1);
        hwio_write(hw_air::reg(0, hw_air::REG_CHAN), 5180);
        hw_air::station s;
        memcpy(s.addr, kSta, 6);
        s.mhz = 5180;
        s.rssi[0] = -40;
        hw_air::place(s);
    }
    void TearDown() override
    {
        hw_air::reset();
        hw_fw_rx_ring::uninstall();
        hw_rx_status::uninstall();
        hw_model::reset();
        kora_sim::bus_map_reset();
    }
    /* The firmware's work on the ring's first unread entry: it reads it
     * (its tail moves on by one entry) and gives the entry's descriptor
     * back, returned and re-initialised, on the release ring.  The
     * entry's PPDU id. */
    uint16_t firmware_takes(uint32_t entry)
    {
        const uint32_t *e = word(kFwRing) + RX_FW_ENTRY_WORDS * entry;
        const uint16_t id = (uint16_t)e[RX_FW_ENTRY_PPDU_ID_WORD];
        const uint32_t desc = e[RX_FW_ENTRY_DESC_LO_WORD];
        hwio_write(hw_fw_rx_ring::FWRX_TAIL_REG, RX_FW_ENTRY_WORDS * (entry + 1));
        uint8_t *d = g_mem + (desc - bus(0));
        d[RX_LDESC_STATE_OFS] = RX_LDESC_RETURNED;
        d[RX_LDESC_MSDU_OFS + RX_MSDU_ENTRY_MARK_OFS] = RX_MSDU_ENTRY_UNWRITTEN & 0xFF;
        d[RX_LDESC_MSDU_OFS + RX_MSDU_ENTRY_MARK_OFS + 1] = RX_MSDU_ENTRY_UNWRITTEN >> 8;
        word(kRelRing)[2 * entry] = desc;
        word(kRelRing)[2 * entry + 1] = 0;
        hwio_write(hw_fw_rx_ring::REL_HEAD_REG, 2 * (entry + 1));
        return id;
    }
};

TEST_F(HwAirFwRing, AFrameWithoutAFreeLinkDescriptorWaitsWithItsStatusUntilTheFirmwareGivesOneBack)
{
    ASSERT_EQ(hw_air::send_from(kSta, probe(1)), 1u);
    ASSERT_EQ(hw_air::send_from(kSta, probe(2)), 1u);
    ASSERT_EQ(hw_air::send_from(kSta, probe(3)), 1u);
    /* The first frame took the only descriptor; the other two wait in the
     * receive FIFO, their statuses with them. */
    EXPECT_EQ(hw_fw_rx_ring::counters().written, 1u);
    EXPECT_EQ(hw_fw_rx_ring::counters().refused, 0u) << "no frame is dropped behind a written status";
    EXPECT_EQ(hw_rx_status::counters().written, 1u);
    EXPECT_EQ(hw_rx_status::counters().fifo, 2u);

    const uint16_t first = firmware_takes(0);
    EXPECT_EQ(hw_fw_rx_ring::counters().written, 2u) << "the returned descriptor takes the next frame";
    EXPECT_EQ(hw_rx_status::counters().written, 2u);
    EXPECT_EQ(hw_rx_status::counters().fifo, 1u);
    const uint16_t second = firmware_takes(1);
    EXPECT_EQ(second, (uint16_t)(first + 1)) << "frames keep their PPDUs' order";
    const uint16_t third = firmware_takes(2);
    EXPECT_EQ(third, (uint16_t)(first + 2));
    EXPECT_EQ(hw_fw_rx_ring::counters().written, 3u);
    EXPECT_EQ(hw_fw_rx_ring::counters().refused, 0u);
    EXPECT_EQ(hw_rx_status::counters().written, 3u);
    EXPECT_EQ(hw_rx_status::counters().fifo, 0u);
    EXPECT_EQ(hw_rx_status::counters().refused, 0u);
    /* Each frame's bytes in its buffer: the third sits after the two
     * before it and their statuses (status, frame, status, frame, ...). */
    const uint8_t *b = g_mem + kBufs + 2048 * 5 + hw_fw_rx_ring::BUF_HDR + hw_fw_rx_ring::FRAME_AT;
    const std::vector<uint8_t> want = probe(3);
    EXPECT_EQ(std::vector<uint8_t>(b, b + want.size()), want);
}

}  // namespace
