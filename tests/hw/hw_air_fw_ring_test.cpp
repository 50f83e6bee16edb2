// Frames of the air for the firmware receive ring when the firmware is
// slow to give link descriptors back: the MAC's receive DMA keeps such a
// frame with its PPDU's status in the receive FIFO until a descriptor and
// a ring entry are free, so a burst of frames the firmware has not caught
// up with arrives late, never as a status without its frame.  Rings,
// descriptors and buffers are programmed by hand as the firmware does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "chips/int/rx_fw_ring.h"
#include "hw/hw_air.h"
#include "hw/hw_air_range.h"
#include "hw/hw_fw_rx_ring.h"
#include "hw/hw_model.h"
#include "hw/hw_rx_status.h"
#include "hw/hw_srng.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/rtt_frames.h"

namespace {

alignas(128) uint8_t g_mem[32768];
/* Posting ring (8 entries) and its tail, status ring (8) and its head,
 * firmware receive ring (4 entries of 8 words) and its head, release ring
 * (4) and its tail, the link descriptors, the status buffers. */
constexpr uint32_t kPostRing = 0, kPostTp = 256, kStatRing = 512, kStatHp = 768, kFwRing = 1024, kFwHp = 1280,
                   kRelRing = 1536, kRelTp = 1664, kDesc = 2048, kBufs = 8192;
constexpr uint32_t kBufCount = 8;

const uint8_t kSta[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kOwn[6] = {0x00, 0x03, 0x7F, 0x10, 0x20, 0x30};
/* Two receive buffers of the hand-off port, past the ring's buffers. */
constexpr uint32_t kPortBufs = 24576, kPortBufLen = 1024;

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

/* The status of the MAC's answer to the receive FIFO's head frame.  For
 * a ranging NDP Announcement (answered): golden bytes of its transmit
 * status word, PPDU information word, ranging bit, the answer's length in
 * PHY clock ticks (an HE NDP of two long training fields, 52 us at 960 a
 * us) and the 28 words of location information (valid and present, no
 * first-arrival correction), all little-endian; the answer starts at the
 * departure the FIFO gives.  Any other frame: no status, no location. */
void expect_answer_status(bool answered)
{
    auto rd = [](uint32_t off) { return hwio_read(hw_air::reg(0, off)); };
    std::vector<uint8_t> got;
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            got.push_back((uint8_t)(v >> (8 * i)));
    };
    const uint32_t start = rd(hw_air::REG_RX_RESP_START);
    put(rd(hw_air::REG_RX_RESP_TXS));
    put(rd(hw_air::REG_RX_RESP_PPDU));
    put(rd(hw_air::REG_RX_RESP_RANGING));
    put(rd(hw_air::REG_RX_RESP_END) - start);
    for (uint32_t w = 0; w < 28; w++) {
        hwio_write(hw_air::reg(0, hw_air::REG_RX_LOC_SEL), w);
        put(rd(hw_air::REG_RX_LOC));
    }
    std::vector<uint8_t> want(16 + 112, 0);
    if (answered) {
        const uint8_t head[] = {0x06, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0x00, 0xC3, 0, 0, 0x03, 0, 0, 0};
        std::copy(std::begin(head), std::end(head), want.begin());
        EXPECT_EQ(start, rd(hw_air::REG_RX_ACK_TOD)) << "the answer leaves at the departure the FIFO gives";
    } else {
        EXPECT_EQ(start, 0u);
    }
    EXPECT_EQ(got, want);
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

TEST_F(HwAirFwRing, EachReceivedFrameGoesOneWayAndAnFtmOnlyToThePortsFifoWithItsTimeStamps)
{
    // With the firmware receive ring set up, an FTM to the MAC reaches the
    // firmware once: through the hand-off port's receive FIFO, with its
    // arrival and its acknowledgement's departure; only its PPDU's status
    // is written beside the ring.  A ranging NDP Announcement does the
    // same, with the status of the NDP the MAC answers it with; the LMR behind the FTM and other management frames go through
    // the ring only.
    hw_model::poke(hw_air::PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_LO, 0);
    hw_model::poke(hw_air::PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_HI, 0);
    hw_air::unplace(kSta);
    hw_air::station s;
    memcpy(s.addr, kSta, 6);
    s.mhz = 5180;
    s.rssi[0] = -40;
    s.distance_cm = 1500;
    hw_air::place(s);
    for (uint32_t i = 0; i < 2; i++) {
        hwio_write(hw_air::reg(0, hw_air::REG_RXBUF_ADDR_LO), bus(kPortBufs + kPortBufLen * i));
        hwio_write(hw_air::reg(0, hw_air::REG_RXBUF_ADDR_HI), 0);
        hwio_write(hw_air::reg(0, hw_air::REG_RXBUF_LEN), kPortBufLen);
        hwio_write(hw_air::reg(0, hw_air::REG_RXBUF_POST), 1);
    }
    rtt_frames::tm_frame tm;
    tm.to = kOwn;
    tm.from = kSta;
    tm.dialog = 2;
    tm.follow = 1;
    tm.fcs = false;
    hw_air_range::lmr l;
    memcpy(l.ra, kOwn, 6);
    memcpy(l.ta, kSta, 6);
    l.token = 2;
    hw_air_range::ranging_ndpa n;
    memcpy(n.ra, kOwn, 6);
    memcpy(n.ta, kSta, 6);
    n.token = 3;
    const struct {
        const char *what;
        std::vector<uint8_t> frame;
        bool to_port;           /* else the firmware receive ring */
        uint32_t ack_minus_toa; /* PHY clock ticks; 0: not checked */
    } rows[] = {
        /* 44 bytes: 84 us at 6 Mb/s and a SIFS, at 960 ticks a us. */
        {"FTM", rtt_frames::build(tm), true, 96000},
        {"the LMR behind it", hw_air_range::lmr_frame(l, 7), false, 0},
        {"a probe request", probe(8), false, 0},
        {"a ranging NDP Announcement", hw_air_range::ndpa_frame(n), true, 0},
    };
    uint32_t ring_entry = 0, port_buf = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t ring_before = hw_fw_rx_ring::counters().written;
        ASSERT_EQ(hw_air::send_from(kSta, r.frame), 1u);
        EXPECT_EQ(hw_fw_rx_ring::counters().written - ring_before, r.to_port ? 0u : 1u);
        EXPECT_EQ(hw_fw_rx_ring::counters().refused, 0u);
        ASSERT_EQ(hwio_read(hw_air::reg(0, hw_air::REG_RX_COUNT)), r.to_port ? 1u : 0u);
        if (r.to_port) {
            EXPECT_EQ(hwio_read(hw_air::reg(0, hw_air::REG_RX_ADDR_LO)), bus(kPortBufs + kPortBufLen * port_buf));
            ASSERT_EQ(hwio_read(hw_air::reg(0, hw_air::REG_RX_LEN)), (uint32_t)r.frame.size());
            const uint8_t *b = g_mem + kPortBufs + kPortBufLen * port_buf;
            EXPECT_EQ(std::vector<uint8_t>(b, b + r.frame.size()), r.frame);
            const uint32_t toa = hwio_read(hw_air::reg(0, hw_air::REG_RX_TOA));
            EXPECT_NE(toa, 0u) << "the arrival after the station's flight";
            if (r.ack_minus_toa != 0)
                EXPECT_EQ(hwio_read(hw_air::reg(0, hw_air::REG_RX_ACK_TOD)) - toa, r.ack_minus_toa);
            expect_answer_status(r.frame == hw_air_range::ndpa_frame(n));
            hwio_write(hw_air::reg(0, hw_air::REG_RX_POP), 1);
            port_buf++;
        } else {
            (void)firmware_takes(ring_entry++);
        }
    }
    EXPECT_EQ(hw_rx_status::counters().refused, 0u);
    EXPECT_EQ(hw_rx_status::counters().fifo, 0u) << "no status waits for a ring entry";
}

}  // namespace
