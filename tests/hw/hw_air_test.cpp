/*
 * The air model: frames a MAC hands over through its port, their
 * completions, frames the air sends into posted buffers, and the capture
 * a standard dissector (tshark) reads back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chips/int/mac.h"
#include "chips/int/phy.h"
#include "hw/hw_air.h"
#include "hw/hw_air_range.h"
#include "hw/hw_mac_crypto.h"
#include "hw/hw_mac_tsf.h"
#include "hw/hw_model.h"
#include "hw/hw_pcss.h"
#include "hw/hw_phy_regs.h"
#include "hw/hw_rx_status.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/openssl_aead.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using namespace hw_air;

alignas(64) uint8_t g_mem[4096];

const uint8_t kSta[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kOwn[6] = {0x00, 0x03, 0x7F, 0x10, 0x20, 0x30};
const uint8_t kBcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

/* A management frame (frame-control byte 0 fc0) to ra from ta. */
std::vector<uint8_t> mgmt(uint8_t fc0, const uint8_t *ra, const uint8_t *ta, size_t body = 6)
{
    std::vector<uint8_t> f = {fc0, 0, 0, 0};
    f.insert(f.end(), ra, ra + 6);
    f.insert(f.end(), ta, ta + 6);
    f.insert(f.end(), ta, ta + 6);
    f.insert(f.end(), {0, 0});
    for (size_t i = 0; i < body; i++)
        f.push_back((uint8_t)(i + 1));
    return f;
}

uint64_t bus_of(const void *p) { return (uint64_t)(uintptr_t)p; }

class HwAir : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install());
        reset();
        /* Frames delivered to MAC 0 leave their PPDUs' statuses in the
         * MAC's receive FIFO (no status buffer is ever posted here): each
         * test starts and ends with it empty. */
        hw_rx_status::air_reset();
        memset(g_mem, 0, sizeof(g_mem));
        kora_bus_map_set(0, (uint32_t)(uintptr_t)g_mem, (uint32_t)(uintptr_t)g_mem, sizeof(g_mem));
        hw_model::deassert_line(STATUS_LINE);
        hw_model::poke(PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_LO, 0);
        hw_model::poke(PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_HI, 0);
    }
    void TearDown() override
    {
        reset();
        hw_rx_status::air_reset();
        kora_sim::bus_map_reset();
    }
    /* Hands f over from g_mem; returns TX_RESULT. */
    uint32_t handoff(const std::vector<uint8_t> &f, uint32_t cookie, uint32_t tid = 17, uint64_t rate = 0)
    {
        memcpy(g_mem, f.data(), f.size());
        hwio_write(reg(0, REG_TX_ADDR_LO), (uint32_t)bus_of(g_mem));
        hwio_write(reg(0, REG_TX_ADDR_HI), 0);
        hwio_write(reg(0, REG_TX_LEN), (uint32_t)f.size());
        hwio_write(reg(0, REG_TX_TID), tid);
        hwio_write(reg(0, REG_TX_RATE_LO), (uint32_t)rate);
        hwio_write(reg(0, REG_TX_RATE_HI), (uint32_t)(rate >> 32));
        hwio_write(reg(0, REG_TX_COOKIE), cookie);
        hwio_write(reg(0, REG_TX_GO), 1);
        return hwio_read(reg(0, REG_TX_RESULT));
    }
    struct cmpl {
        uint32_t cookie, status, ppdu;
        int32_t rssi;
    };
    std::vector<cmpl> pop_all()
    {
        std::vector<cmpl> out;
        while (hwio_read(reg(0, REG_CMPL_COUNT)) != 0) {
            out.push_back({hwio_read(reg(0, REG_CMPL_COOKIE)),
                           hwio_read(reg(0, REG_CMPL_STATUS)),
                           hwio_read(reg(0, REG_CMPL_PPDU)),
                           (int32_t)hwio_read(reg(0, REG_CMPL_RSSI))});
            hwio_write(reg(0, REG_CMPL_POP), 1);
        }
        return out;
    }
    void post(uint8_t *buf, uint32_t len)
    {
        hwio_write(reg(0, REG_RXBUF_ADDR_LO), (uint32_t)bus_of(buf));
        hwio_write(reg(0, REG_RXBUF_ADDR_HI), 0);
        hwio_write(reg(0, REG_RXBUF_LEN), len);
        hwio_write(reg(0, REG_RXBUF_POST), 1);
    }
    static void place_sta(const uint8_t *a, uint32_t mhz)
    {
        station s;
        memcpy(s.addr, a, 6);
        s.mhz = mhz;
        s.rssi[0] = -37;
        place(s);
    }
};

TEST_F(HwAir, CompletesByReceiverAndRecordsWhatWasSent)
{
    place_sta(kSta, 5180);
    EXPECT_EQ(handoff(mgmt(0xB0, kSta, kOwn), 1), TX_REFUSED) << "no channel yet";
    hwio_write(reg(0, REG_CHAN), 5180);
    EXPECT_EQ(mac_mhz(0), 5180u);

    const uint64_t rate = 0x0000000240000003ull;
    ASSERT_EQ(handoff(mgmt(0xB0, kSta, kOwn), 0x101, 17, rate), 0u);
    memset(g_mem, 0xEE, 64);  // the model copied the frame at the go write
    ASSERT_EQ(handoff(mgmt(0xB0, kOwn, kOwn), 0x202), 0u);
    ASSERT_EQ(handoff(mgmt(0x80, kBcast, kOwn), 0x303, 18), 0u);
    EXPECT_TRUE(hw_model::line_asserted(STATUS_LINE));

    const auto c = pop_all();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].cookie, 0x101u);
    EXPECT_EQ(c[0].status, STATUS_OK) << "a placed station acknowledges";
    EXPECT_EQ(c[0].rssi, -37);
    EXPECT_EQ(c[1].status, STATUS_NO_ACK) << "nobody plays that receiver";
    EXPECT_EQ(c[2].status, STATUS_OK) << "group-addressed";
    EXPECT_NE(c[0].ppdu, c[1].ppdu);

    const auto s = sent();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].mhz, 5180u);
    EXPECT_EQ(s[0].tid, 17u);
    EXPECT_EQ(s[0].rate_lo, 0x40000003u);
    EXPECT_EQ(s[0].rate_hi, 2u);
    EXPECT_EQ(s[0].bytes, mgmt(0xB0, kSta, kOwn));
    EXPECT_EQ(s[2].tid, 18u);
}

TEST_F(HwAir, AStationTunedOnlyToItsMhzAcknowledgesOnlyThere)
{
    // A station that hears only its own MHz (another radio's MAC) answers
    // a frame on its MHz, not one on another; one that hears every MHz
    // answers both; the scheduler's view of the receiver follows the MAC's
    // channel the same way.
    const struct {
        const char *what;
        bool tuned_only;
        uint32_t mac_mhz;
        uint32_t status;
    } rows[] = {
        {"tuned only, on its MHz", true, 5180, STATUS_OK},
        {"tuned only, on another MHz", true, 5200, STATUS_NO_ACK},
        {"every MHz, on another MHz", false, 5200, STATUS_OK},
    };
    uint32_t cookie = 1;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        place_sta(kSta, 5180);
        ASSERT_TRUE(tune_only(kSta, r.tuned_only));
        hwio_write(reg(0, REG_CHAN), r.mac_mhz);
        ASSERT_EQ(handoff(mgmt(0xD0, kSta, kOwn), cookie++), 0u);
        const auto c = pop_all();
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].status, r.status);
        EXPECT_EQ(acknowledges(kSta), r.status == STATUS_OK);
    }
    const uint8_t nobody[6] = {0x02, 0x77, 0, 0, 0, 1};
    EXPECT_FALSE(tune_only(nobody, true)) << "no such station";
}

TEST_F(HwAir, AStationDecodesOnlyTheMcsItIsGiven)
{
    // A station given a highest MCS decodes the MCS-coded rates (HT to
    // EHT) up to it and every legacy rate; a station without one, a group
    // address and an address nobody plays decode everything.
    place_sta(kSta, 5180);
    auto phy = [](uint8_t preamble, uint8_t mcs) {
        hostlink::air_phy p;
        p.preamble = preamble;
        p.mcs = mcs;
        return p;
    };
    const uint8_t nobody[6] = {0x02, 0x77, 0, 0, 0, 1};
    const struct {
        const char *what;
        const uint8_t *ra;
        uint8_t highest;
        hostlink::air_phy phy;
        bool decoded;
    } rows[] = {
        {"HE at its highest", kSta, 10, phy(4, 10), true},
        {"HE above it", kSta, 10, phy(4, 11), false},
        {"HT above it", kSta, 3, phy(2, 7), false},
        {"EHT above it", kSta, 10, phy(5, 13), false},
        {"OFDM, whatever its code", kSta, 0, phy(0, 7), true},
        {"CCK", kSta, 0, phy(1, 3), true},
        {"no highest MCS", kSta, MCS_ANY, phy(4, 11), true},
        {"a group address", kBcast, 0, phy(4, 11), true},
        {"nobody plays it", nobody, 0, phy(4, 11), true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(set_mcs_max(kSta, r.highest));
        EXPECT_EQ(decodes(r.ra, r.phy), r.decoded);
    }
    EXPECT_FALSE(set_mcs_max(nobody, 3)) << "no such station";
}

TEST_F(HwAir, CompletionsAndReceivedFramesCarryRangingTimeStamps)
{
    // The completion's acknowledgement arrives a frame time at 6 Mbit/s
    // and a SIFS after the frame left, plus the way there and back; a
    // frame nobody acknowledges, or a group-addressed one, has no arrival.
    // A received frame's acknowledgement leaves a frame time and a SIFS
    // after its arrival.  PHY clock: 960 ticks a microsecond.
    hwio_write(reg(0, REG_CHAN), 5180);
    const struct {
        const char *what;
        uint32_t dist_cm;
        const uint8_t *ra;
        uint32_t toa_minus_tod; /* 0: no arrival */
    } cases[] = {
        {"44 bytes at no distance: 100 us", 0, kSta, 96000},
        {"15 m: 50 ns each way", 1500, kSta, 96000 + 96},
        {"45 m", 4500, kSta, 96000 + 288},
        {"not acknowledged", 1500, kOwn, 0},
        {"group-addressed", 1500, kBcast, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        unplace(kSta);
        place_sta(kSta, 5180);
        ASSERT_TRUE(set_ranging(kSta, FTM_NONE, k.dist_cm));
        ASSERT_EQ(handoff(mgmt(0xD0, k.ra, kOwn, 20), 7), 0u);
        ASSERT_EQ(hwio_read(reg(0, REG_CMPL_COUNT)), 1u);
        const uint32_t tod = hwio_read(reg(0, REG_CMPL_TOD)), toa = hwio_read(reg(0, REG_CMPL_TOA));
        EXPECT_NE(tod, 0u);
        if (k.toa_minus_tod == 0)
            EXPECT_EQ(toa, 0u);
        else
            EXPECT_EQ(toa - tod, k.toa_minus_tod);
        hwio_write(reg(0, REG_CMPL_POP), 1);
    }
    EXPECT_FALSE(set_ranging(kOwn, FTM_NONE, 0)) << "no station has the address";
    EXPECT_FALSE(set_ranging(kSta, 7, 0)) << "no such role";
    EXPECT_FALSE(set_ranging(kSta, FTM_RESPONDER, 0, 4, 0)) << "no such status indication";
    EXPECT_FALSE(set_ranging(kSta, FTM_RESPONDER, 0, 0, 16)) << "no such number-of-bursts exponent";

    post(g_mem + 2048, 1024);
    ASSERT_EQ(send_from(kSta, mgmt(0xD0, kOwn, kSta, 20)), 1u);
    ASSERT_EQ(hwio_read(reg(0, REG_RX_COUNT)), 1u);
    const uint32_t rx_toa = hwio_read(reg(0, REG_RX_TOA));
    EXPECT_EQ(hwio_read(reg(0, REG_RX_ACK_TOD)) - rx_toa, 96000u);
    hwio_write(reg(0, REG_RX_POP), 1);
    post(g_mem + 2048, 1024);
    ASSERT_EQ(send_from(kSta, mgmt(0xD0, kBcast, kSta, 20)), 1u);
    EXPECT_EQ(hwio_read(reg(0, REG_RX_ACK_TOD)), 0u) << "nobody acknowledges a group-addressed frame";
    hwio_write(reg(0, REG_RX_POP), 1);
    /* A ranging NDP Announcement to the MAC comes with its arrival and the
     * departure of the MAC's answer: 21 bytes (52 us) and a SIFS. */
    hw_air_range::ranging_ndpa n;
    memcpy(n.ra, kOwn, 6);
    memcpy(n.ta, kSta, 6);
    n.token = 9;
    post(g_mem + 2048, 1024);
    ASSERT_EQ(send_from(kSta, hw_air_range::ndpa_frame(n)), 1u);
    ASSERT_EQ(hwio_read(reg(0, REG_RX_COUNT)), 1u);
    EXPECT_EQ(hwio_read(reg(0, REG_RX_LEN)), 21u);
    EXPECT_EQ(hwio_read(reg(0, REG_RX_ACK_TOD)) - hwio_read(reg(0, REG_RX_TOA)), 68u * 960u);
    hwio_write(reg(0, REG_RX_POP), 1);
}

TEST_F(HwAir, WhileTheCaptureIsOnEachAcknowledgedFrameFillsTheNextCfrBuffer)
{
    // With the MAC's channel-response capture on, the completion of an
    // acknowledged frame of the port names the capture the PHY wrote into
    // the next posted buffer of its CFR ring (the ring's report: tag, ring
    // and a sequence rising per capture) and carries the capture's record,
    // the same words as the capture's header, naming the buffer; a frame
    // nobody acknowledges, a capture that is off or a ring without a posted
    // buffer give none, and a zero record.
    ASSERT_TRUE(hw_pcss::install());
    hwio_write(reg(0, REG_CHAN), 5180);
    place_sta(kSta, 5180);
    uint8_t *const bufs[2] = {g_mem + 2048, g_mem + 2048 + 512};
    auto capture_on = [](bool on) {
        hw_model::poke(PMAC_REGS[0] + MAC_CFIR_RX_CTRL_OFF, on ? MAC_CFIR_RX_CAPTURE_ON : 0u);
    };
    auto post_bufs = [&bufs]() {
        hwio_write(PHY_PCSS_CAP_SLOT(0), 0);
        for (uint8_t *b : bufs) {
            hwio_write(PHY_PCSS_CAP_DATA_LO(0), (uint32_t)bus_of(b));
            hwio_write(PHY_PCSS_CAP_DATA_HI(0), 0);
        }
        hwio_write(PHY_PCSS_CAP_COUNT(0), 2);
        hwio_write(PHY_PCSS_CAP_CMD(0), PHY_PCSS_OP_POST | PHY_PCSS_RING_CFR << PHY_PCSS_CAP_RING_SHIFT);
    };
    auto word = [](const uint8_t *p, uint32_t i) {
        uint32_t v;
        memcpy(&v, p + 4 * i, 4);
        return v;
    };
    struct step {
        const char *what;
        bool on, post;
        const uint8_t *ra;
        int buf; /* the buffer named, -1 none */
    } steps[] = {
        {"capture off", false, false, kSta, -1},
        {"no buffer posted", true, false, kSta, -1},
        {"the first posted buffer", true, true, kSta, 0},
        {"not acknowledged", true, false, kOwn, -1},
        {"the second buffer", true, false, kSta, 1},
        {"no buffer left", true, false, kSta, -1},
    };
    uint32_t cookie = 1;
    for (const step &k : steps) {
        SCOPED_TRACE(k.what);
        capture_on(k.on);
        if (k.post)
            post_bufs();
        ASSERT_EQ(handoff(mgmt(0xD0, k.ra, kOwn, 20), cookie++), 0u);
        ASSERT_EQ(hwio_read(reg(0, REG_CMPL_COUNT)), 1u);
        const uint64_t addr = (uint64_t)hwio_read(reg(0, REG_CMPL_CFR_HI)) << 32 | hwio_read(reg(0, REG_CMPL_CFR_LO));
        const uint32_t len = hwio_read(reg(0, REG_CMPL_CFR_LEN));
        uint32_t rec[PHY_CFR_REC_WORDS];
        for (uint32_t i = 0; i < PHY_CFR_REC_WORDS; i++)
            rec[i] = hwio_read(reg(0, REG_CMPL_CFR_REC + 4 * i));
        hwio_write(reg(0, REG_CMPL_POP), 1);
        if (k.buf < 0) {
            EXPECT_EQ(len, 0u);
            EXPECT_EQ(addr, 0u);
            EXPECT_EQ(std::count(rec, rec + PHY_CFR_REC_WORDS, 0u), (long)PHY_CFR_REC_WORDS);
            continue;
        }
        EXPECT_EQ(addr, bus_of(bufs[k.buf]));
        EXPECT_EQ(len, PHY_CFR_CAPTURE_BYTES);
        for (uint32_t i = 0; i < PHY_CFR_REC_WORDS; i++)
            EXPECT_EQ(rec[i], word(bufs[k.buf], PHY_CFR_REC_FIRST + i)) << i;
        EXPECT_EQ(rec[0], (uint32_t)addr) << "the record names its buffer";
        EXPECT_EQ(rec[PHY_CFR_W_FLAGS - PHY_CFR_REC_FIRST] & PHY_CFR_F_VALID, PHY_CFR_F_VALID);
        EXPECT_EQ(word(bufs[k.buf], 0), PHY_PCSS_REPORT_TAG);
        EXPECT_EQ(word(bufs[k.buf], 1), PHY_PCSS_RING_CFR);
        EXPECT_EQ(word(bufs[k.buf], 2), (uint32_t)k.buf) << "the ring's captures in order";
    }
    const hw_pcss::ring_state st = hw_pcss::state(0, PHY_PCSS_RING_CFR);
    EXPECT_EQ(st.filled, 2u);
    EXPECT_EQ(st.captures, 2u);
    capture_on(false);
    hw_pcss::uninstall();
}

// The capture the engine writes of a frame, byte for byte: the report
// head, the capture record (the buffer's address, the PPDU id's low byte,
// the flags with status and bandwidth, the start, the RSSI of the two
// receive chains and none for the others, the data's length, tones and
// chain mask, type and chain count), then the data.
TEST(HwPcssCfr, TheCaptureOfAFrameIsItsHeaderWithTheRecordThenTheData)
{
    hw_pcss::cfr_frame f;
    f.ppdu_id = 0x1ABC;
    f.bw = 2;
    f.start_clk = 0x01020304;
    f.rssi = -40;
    f.chain_mask = 0x3;
    const std::vector<uint8_t> got = hw_pcss::cfr_capture_bytes(0x380001000ull, 5, f, 1);
    const uint8_t want[64] = {
        0x41, 0x43, 0x53, 0x53, 0x09, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x30, 0x01, 0x00, 0x00,
        0x00, 0x10, 0x00, 0x80, 0x03, 0x00, 0xBC, 0x00, 0x03, 0x04, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01,
        0xD8, 0xD6, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x01, 0x00, 0x00, 0x40, 0x00, 0x03, 0x00,
        0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    ASSERT_EQ(got.size(), 320u);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 64), std::vector<uint8_t>(want, want + 64));
    EXPECT_EQ(got[64], 0x63);
    EXPECT_EQ(got[65], 0x64);
    EXPECT_EQ(got[319], 0x62);
}

// A radio transmits for as long as it runs: the model keeps the newest
// 4096 frames it was handed, oldest dropped first, while a wait counts
// every frame since the reset.
TEST_F(HwAir, KeepsTheNewestFramesOfALongRun)
{
    hwio_write(reg(0, REG_CHAN), 5180);
    const uint32_t total = 4096 + 100;
    for (uint32_t i = 0; i < total; i++) {
        ASSERT_EQ(handoff(mgmt(0x80, kBcast, kOwn), i), 0u) << i;
        pop_all();
    }
    const auto s = sent();
    ASSERT_EQ(s.size(), 4096u);
    EXPECT_EQ(s.front().cookie, 100u);
    EXPECT_EQ(s.back().cookie, total - 1);
    EXPECT_TRUE(wait_sent(total, 0));
    EXPECT_FALSE(wait_sent(total + 1, 0));
}

TEST_F(HwAir, RefusesHandOffsItCannotRead)
{
    hwio_write(reg(0, REG_CHAN), 2412);
    const struct {
        const char *what;
        uint64_t bus;
        uint32_t len;
    } cases[] = {
        {"shorter than a control frame", bus_of(g_mem), 9},
        {"longer than the air carries", bus_of(g_mem), FRAME_MAX + 1},
        {"runs past the region", bus_of(g_mem) + sizeof(g_mem) - 8, 24},
        {"in no region", 0x10, 24},
    };
    for (const auto &k : cases) {
        hwio_write(reg(0, REG_TX_ADDR_LO), (uint32_t)k.bus);
        hwio_write(reg(0, REG_TX_ADDR_HI), (uint32_t)(k.bus >> 32));
        hwio_write(reg(0, REG_TX_LEN), k.len);
        hwio_write(reg(0, REG_TX_GO), 1);
        EXPECT_EQ(hwio_read(reg(0, REG_TX_RESULT)), TX_REFUSED) << k.what;
    }
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(pop_all().empty());
}

TEST_F(HwAir, HeldCompletionsWaitAndChosenOnesApply)
{
    hwio_write(reg(0, REG_CHAN), 5180);
    hold(true);
    choose_next(5, 0xABCDEF, -61);
    ASSERT_EQ(handoff(mgmt(0xD0, kSta, kOwn), 7), 0u);
    ASSERT_EQ(handoff(mgmt(0xD0, kSta, kOwn), 8), 0u);
    EXPECT_EQ(held(), 2u);
    EXPECT_TRUE(pop_all().empty());
    EXPECT_EQ(release(1), 1u);
    auto c = pop_all();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].cookie, 7u);
    EXPECT_EQ(c[0].status, 5u);
    EXPECT_EQ(c[0].ppdu, 0xABCDEFu);
    EXPECT_EQ(c[0].rssi, -61);
    EXPECT_EQ(release(), 1u);
    c = pop_all();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].cookie, 8u);
    EXPECT_EQ(c[0].status, STATUS_NO_ACK);
}

TEST_F(HwAir, DeliversOnlyOnTheChannelToAcceptedReceiversIntoPostedBuffers)
{
    uint8_t *small = g_mem + 1024, *big = g_mem + 2048;
    hwio_write(reg(0, REG_CHAN), 5180);
    /* Slot 3 holds the own address, every bit compared. */
    hw_model::poke(PMAC_REGS[0] + hw_model::MAC_STA_ADDR3_LO, 0x107F0300u);
    hw_model::poke(PMAC_REGS[0] + hw_model::MAC_STA_ADDR3_HI, 0x3020u);
    hw_model::poke(PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_LO, 0xFFFFFFFFu);
    hw_model::poke(PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_HI, 0xFFFFu);
    place_sta(kSta, 5180);

    const std::vector<uint8_t> auth = mgmt(0xB0, kOwn, kSta, 200);
    EXPECT_EQ(send_from(kSta, auth), 0u) << "no buffer posted";
    post(small, 64);
    post(big, 1024);
    rx_frame off;
    off.mhz = 2412;
    off.bytes = auth;
    EXPECT_EQ(send(off), 0u);
    EXPECT_EQ(send_from(kSta, mgmt(0xB0, kSta, kOwn)), 0u) << "receiver not accepted";
    rx_frame runt;
    runt.mhz = 5180;
    runt.bytes.assign(9, 0);
    EXPECT_EQ(send(runt), 0u);
    EXPECT_EQ(send_from(kSta, auth), 1u) << "skips the 64-byte buffer, lands in the 1024-byte one";

    ASSERT_EQ(hwio_read(reg(0, REG_RX_COUNT)), 1u);
    EXPECT_EQ(hwio_read(reg(0, REG_RX_ADDR_LO)), (uint32_t)bus_of(big));
    EXPECT_EQ(hwio_read(reg(0, REG_RX_LEN)), auth.size());
    EXPECT_EQ(hwio_read(reg(0, REG_RX_MHZ)), 5180u);
    EXPECT_EQ(hwio_read(reg(0, REG_RX_RSSI)) & 0xFFu, (uint8_t)-37);
    EXPECT_EQ(0, memcmp(big, auth.data(), auth.size()));
    hwio_write(reg(0, REG_RX_POP), 1);
    EXPECT_EQ(hwio_read(reg(0, REG_RX_COUNT)), 0u);

    const rx_counters n = counters(0);
    EXPECT_EQ(n.delivered, 1u);
    EXPECT_EQ(n.off_channel, 1u);
    EXPECT_EQ(n.not_accepted, 1u);
    EXPECT_EQ(n.too_short, 1u);
    EXPECT_EQ(n.no_buffer, 1u);
}

TEST_F(HwAir, ThePhysMpduCheckCountsWhatItTakesOffItsChannelWithAGoodFcs)
{
    ASSERT_TRUE(hw_phy_regs::install());
    hwio_write(hw_phy_regs::MPDU_CHK, 0);
    hwio_write(reg(0, REG_CHAN), 5180);
    struct row {
        const char *what;
        uint32_t mhz;
        size_t body;
        bool bad_fcs;
        uint32_t counted;
    };
    const row rows[] = {
        {"on its channel, not for it", 5180, 6, false, 1},
        {"on another channel", 2412, 6, false, 0},
        {"FCS failed", 5180, 6, true, 0},
        {"too short for a frame", 5180, 0, false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t before = hwio_read(hw_phy_regs::MPDU_CHK);
        rx_frame f;
        f.mhz = r.mhz;
        f.bytes = r.body == 0 ? std::vector<uint8_t>(9, 0) : mgmt(0xB0, kSta, kOwn, r.body);
        f.has_phy = r.bad_fcs;
        f.phy.bad_fcs = r.bad_fcs;
        (void)send(f);
        EXPECT_EQ(hwio_read(hw_phy_regs::MPDU_CHK) - before, r.counted);
    }
    hw_phy_regs::uninstall();
}

TEST_F(HwAir, CaptureDecodesWithTshark)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    hwio_write(reg(0, REG_CHAN), 2437);
    place_sta(kSta, 2437);
    ASSERT_EQ(handoff(mgmt(0xB0, kSta, kOwn), 1), 0u);
    std::vector<uint8_t> deauth = mgmt(0xC0, kSta, kOwn, 2);
    deauth[24] = 7;
    deauth[25] = 0;
    ASSERT_EQ(handoff(deauth, 2), 0u);

    const std::string rtap = test_support::run_path("air_rtap.pcap");
    ASSERT_TRUE(write_pcap(rtap));
    EXPECT_FALSE(write_pcap(test_support::run_path("air_bad.pcap"), 1));
    EXPECT_FALSE(write_pcap(test_support::run_path("air_plain.pcap"), 105))
        << "every capture carries the radiotap header";

    const std::string fields = " -T fields -E separator=, -e wlan.fc.type_subtype -e wlan.ra -e wlan.ta"
                               " -e wlan.fixed.reason_code";
    EXPECT_EQ(test_support::shell_output("tshark -r " + rtap + fields + " 2>/dev/null"),
              "0x000b,02:11:22:33:44:55,00:03:7f:10:20:30,\n"
              "0x000c,02:11:22:33:44:55,00:03:7f:10:20:30,0x0007\n");
    /* The port's frames go at the band's lowest rate: 1 Mbit/s at 2.4 GHz. */
    EXPECT_EQ(test_support::shell_output("tshark -r " + rtap +
                                         " -T fields -e radiotap.channel.freq -e radiotap.datarate"
                                         " -e wlan.fc.type_subtype 2>/dev/null"),
              "2437\t1\t0x000b\n2437\t1\t0x000c\n");
}

/* A beacon (fc0 0x80) or probe response (0x50) from kOwn with a zero
 * Timestamp, interval 100, an SSID and a Supported Rates element; order
 * sets the Order bit and puts an HT Control field before the body. */
std::vector<uint8_t> bcn(uint8_t fc0, bool order = false)
{
    std::vector<uint8_t> f = {fc0, (uint8_t)(order ? 0x80 : 0), 0, 0};
    f.insert(f.end(), kBcast, kBcast + 6);
    f.insert(f.end(), kOwn, kOwn + 6);
    f.insert(f.end(), kOwn, kOwn + 6);
    f.insert(f.end(), {0x10, 0x00});
    if (order)
        f.insert(f.end(), {0x03, 0, 0, 0});
    f.insert(f.end(), 8, 0);
    f.insert(f.end(), {100, 0, 0x01, 0x00, 0, 3, 'a', 'i', 'r', 1, 2, 0x8C, 0x12});
    return f;
}

/* A FILS Discovery frame from kOwn (public action, category 4, action 34):
 * FD Frame Control 0x0043, a zero Timestamp, interval 100 and a short
 * SSID; action sets another public action. */
std::vector<uint8_t> fils(uint8_t action = 34)
{
    std::vector<uint8_t> f = {0xD0, 0, 0, 0};
    f.insert(f.end(), kBcast, kBcast + 6);
    f.insert(f.end(), kOwn, kOwn + 6);
    f.insert(f.end(), kOwn, kOwn + 6);
    f.insert(f.end(), {0x20, 0x00, 4, action, 0x43, 0x00});
    f.insert(f.end(), 8, 0);
    f.insert(f.end(), {100, 0, 0x5A, 0xA5, 0x3C, 0xC3});
    return f;
}

uint64_t le64(const std::vector<uint8_t> &b, size_t at)
{
    uint64_t v = 0;
    for (size_t i = 0; i < 8; i++)
        v |= (uint64_t)b[at + i] << (8 * i);
    return v;
}

/* The MAC's TSF block, installed for one test: its TSFs get offsets far
 * from the model's clock. */
struct tsf_block {
    tsf_block() { installed = hw_mac_tsf::install(); }
    ~tsf_block() { hw_mac_tsf::uninstall(); }
    bool installed;
};

// The MAC writes its TSF at transmission (of the TSF its beacon timer is
// bound to) into the Timestamp of beacons, probe responses and FILS
// Discovery frames (after their FD Frame Control), after the HT Control
// field when the Order bit is set; other frames (another public action, a
// protected one) and frames too short for a Timestamp go as they were
// handed over.  Every frame is recorded with that TSF.
TEST_F(HwAir, BeaconsAndProbeResponsesCarryTheMacsTsfInTheirTimestamp)
{
    tsf_block blk;
    ASSERT_TRUE(blk.installed);
    hw_mac_tsf::set_tsf(0, 7000000000ull);
    hw_mac_tsf::set_tsf(1, 90000000000ull);
    hwio_write(reg(0, REG_CHAN), 5180);
    struct row {
        const char *what;
        std::vector<uint8_t> frame;
        bool tsf1; /* the beacon timer runs on TSF 1 */
        int at;    /* where the Timestamp lies; -1: untouched */
    };
    std::vector<uint8_t> auth = mgmt(0xB0, kSta, kOwn, 8);
    std::vector<uint8_t> short_bcn = bcn(0x80);
    short_bcn.resize(31);
    std::vector<uint8_t> short_fils = fils();
    short_fils.resize(35);
    std::vector<uint8_t> protected_fils = fils();
    protected_fils[1] = 0x40;
    const row rows[] = {
        {"beacon", bcn(0x80), false, 24},
        {"probe response", bcn(0x50), false, 24},
        {"beacon on TSF 1", bcn(0x80), true, 24},
        {"beacon with HT Control", bcn(0x80, true), false, 28},
        {"authentication", auth, false, -1},
        {"beacon of 31 bytes", short_bcn, false, -1},
        {"FILS discovery", fils(), false, 28},
        {"FILS discovery on TSF 1", fils(), true, 28},
        {"another public action", fils(33), false, -1},
        {"FILS discovery of 35 bytes", short_fils, false, -1},
        {"protected action", protected_fils, false, -1},
    };
    uint32_t cookie = 1;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        hwio_write(hw_mac_tsf::MAC_WINDOW + 0x17644u, r.tsf1 ? 2u : 0u);
        const uint64_t before = hw_mac_tsf::tsf(r.tsf1 ? 1 : 0);
        ASSERT_EQ(handoff(r.frame, cookie++), 0u);
        const uint64_t after = hw_mac_tsf::tsf(r.tsf1 ? 1 : 0);
        const tx_frame f = sent().back();
        EXPECT_GE(f.tsf, before);
        EXPECT_LE(f.tsf, after);
        ASSERT_EQ(f.bytes.size(), r.frame.size());
        if (r.at < 0) {
            EXPECT_EQ(f.bytes, r.frame);
            continue;
        }
        EXPECT_EQ(le64(f.bytes, (size_t)r.at), f.tsf);
        std::vector<uint8_t> rest = f.bytes;
        std::fill(rest.begin() + r.at, rest.begin() + r.at + 8, 0);
        EXPECT_EQ(rest, r.frame) << "only the Timestamp changes";
    }
    hwio_write(hw_mac_tsf::MAC_WINDOW + 0x17644u, 0);
}

// The capture gives each frame the radiotap header: TSFT (the Timestamp
// of a beacon), flags without FCS, the rate (a port frame at the band's
// lowest) and the channel; tshark reads it without a malformed frame or
// an expert warning.
TEST_F(HwAir, CaptureCarriesTheRadiotapHeaderWithTheTsftOfTheTimestamp)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tsf_block blk;
    ASSERT_TRUE(blk.installed);
    hw_mac_tsf::set_tsf(0, 7000000000ull);
    place_sta(kSta, 5180);
    hwio_write(reg(0, REG_CHAN), 5180);
    ASSERT_EQ(handoff(bcn(0x80), 1), 0u);
    ASSERT_EQ(handoff(bcn(0x50), 2), 0u);
    hwio_write(reg(0, REG_CHAN), 2412);
    ASSERT_EQ(handoff(bcn(0x80), 3), 0u);
    const std::vector<tx_frame> s = sent();
    ASSERT_EQ(s.size(), 3u);
    const std::string pcap = test_support::run_path("air_tsft.pcap");
    ASSERT_TRUE(write_pcap(pcap));
    std::string want;
    const char *rate[] = {"6", "6", "1"};
    const char *mhz[] = {"5180", "5180", "2412"};
    for (size_t i = 0; i < s.size(); i++) {
        const std::string t = std::to_string(s[i].tsf);
        want += t + "," + t + ",0," + rate[i] + "," + mhz[i] + "\n";
    }
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -T fields -E separator=, -e radiotap.mactime -e wlan.fixed.timestamp"
                                         " -e radiotap.flags.fcs -e radiotap.datarate -e radiotap.channel.freq"
                                         " 2>/dev/null"),
              want);
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000'"
                                         " -T fields -e frame.number 2>/dev/null"),
              "");
}

// A halted MAC takes what it is handed, through its port and from the
// hardware scheduler, but the air carries none of it (no capture, no
// acknowledgement, no completion) until the halt is lifted; then the
// frames go out in the order they came.
TEST_F(HwAir, HaltedMacHoldsItsFramesUntilResumed)
{
    hwio_write(reg(0, REG_CHAN), 5180);
    place_sta(kSta, 5180);
    EXPECT_EQ(hwio_read(reg(0, REG_TX_HALT)), 0u);
    hwio_write(reg(0, REG_TX_HALT), 1);
    EXPECT_TRUE(halted(0));
    EXPECT_EQ(hwio_read(reg(0, REG_TX_HALT)), 1u);
    ASSERT_EQ(handoff(mgmt(0xB0, kSta, kOwn), 0x11), 0u) << "the MAC takes the frame";
    tx_frame f;
    f.sched_id = 5;
    f.bytes = mgmt(0xD0, kSta, kOwn);
    transmitted(f);
    ASSERT_EQ(handoff(mgmt(0xC0, kSta, kOwn, 2), 0x22), 0u);
    EXPECT_EQ(halted_frames(0), 3u);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(pop_all().empty());
    EXPECT_FALSE(hw_model::line_asserted(STATUS_LINE));
    if (test_support::have_tshark()) {
        const std::string pcap = test_support::run_path("air_halted.pcap");
        ASSERT_TRUE(write_pcap(pcap));
        EXPECT_EQ(test_support::shell_output("tshark -r " + pcap + " -T fields -e wlan.fc.type_subtype 2>/dev/null"),
                  "");
    }

    hwio_write(reg(0, REG_TX_HALT), 0);
    EXPECT_FALSE(halted(0));
    EXPECT_EQ(halted_frames(0), 0u);
    const auto s = sent();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].bytes[0], 0xB0u);
    EXPECT_TRUE(s[1].sched);
    EXPECT_EQ(s[2].bytes[0], 0xC0u);
    const auto c = pop_all();
    ASSERT_EQ(c.size(), 2u) << "the port's frames complete, acknowledged";
    EXPECT_EQ(c[0].cookie, 0x11u);
    EXPECT_EQ(c[1].cookie, 0x22u);
    EXPECT_EQ(c[0].status, STATUS_OK);
    if (test_support::have_tshark()) {
        const std::string pcap = test_support::run_path("air_resumed.pcap");
        ASSERT_TRUE(write_pcap(pcap));
        EXPECT_EQ(test_support::shell_output("tshark -r " + pcap + " -T fields -e wlan.fc.type_subtype 2>/dev/null"),
                  "0x000b\n0x000d\n0x000c\n");
    }
}

TEST_F(HwAir, SchedulerFramesCarryTheirPhyInTheRadiotapHeader)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    hwio_write(reg(0, REG_CHAN), 5180);
    struct row {
        hostlink::air_phy phy;
        const char *fields; /* as tshark prints them */
    };
    hostlink::air_phy ofdm, ht, vht, he, he_last;
    ofdm.mcs = 3; /* 6 Mbit/s */
    ht.preamble = 2, ht.mcs = 5, ht.nss = 2, ht.bw = 1, ht.gi = 1;
    vht.preamble = 3, vht.mcs = 9, vht.nss = 2, vht.bw = 2;
    he.preamble = 4, he.mcs = 11, he.nss = 1, he.bw = 2, he.gi = 2, he.ampdu = true;
    he_last = he, he_last.ampdu_last = true;
    /* Rate, HT MCS index, bandwidth and short GI; VHT MCS, streams and
     * bandwidth code (4: 80 MHz); HE MCS, bandwidth (2: 80 MHz), GI (1:
     * 1.6 us), streams; the A-MPDU reference and last-subframe bit. */
    const row rows[] = {
        {ofdm, "6,,,,,,,,,,,,"},
        {ht, "240,13,1,1,,,,,,,,,"},
        {vht, ",,,,9,2,4,,,,,,"},
        {he, ",,,,,,,0x000b,0x0002,0x0001,0x0001,77,0"},
        {he_last, ",,,,,,,0x000b,0x0002,0x0001,0x0001,77,1"},
    };
    for (const row &r : rows) {
        tx_frame f;
        f.phy = r.phy;
        f.sched_id = 77;
        f.bytes = mgmt(0xD0, kSta, kOwn);
        transmitted(f);
    }
    const std::string rtap = test_support::run_path("air_sched_rtap.pcap");
    ASSERT_TRUE(write_pcap(rtap, PCAP_LINK_RADIOTAP));
    std::string want;
    for (const row &r : rows)
        want += std::string(r.fields) + "\n";
    EXPECT_EQ(test_support::shell_output(
                  "tshark -r " + rtap +
                  " -T fields -E separator=, -e radiotap.datarate -e radiotap.mcs.index -e radiotap.mcs.bw"
                  " -e radiotap.mcs.gi -e radiotap.vht.mcs.0 -e radiotap.vht.nss.0 -e radiotap.vht.bw"
                  " -e radiotap.he.data_3.data_mcs -e radiotap.he.data_5.data_bw_ru_allocation"
                  " -e radiotap.he.data_5.gi -e radiotap.he.data_6.nsts -e radiotap.ampdu.reference"
                  " -e radiotap.ampdu.flags.last 2>/dev/null"),
              want);
}

TEST_F(HwAir, PortFramesAtAFixedRateGoWithItsPhy)
{
    // The port's rate words: the rate code (MCS bits 0-4, streams less one
    // bits 5-7, preamble bits 8-10) and the bandwidth class in bits 19-21,
    // taken with bit 38.  HT and later rates give the frame its PHY; the
    // default rate and OFDM codes go at the band's lowest rate.
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    place_sta(kSta, 5180);
    hwio_write(reg(0, REG_CHAN), 5180);
    struct row {
        uint64_t rate;
        const char *fields; /* as tshark prints them */
    };
    const uint64_t bw_valid = 1ull << 38;
    const row rows[] = {
        {~0ull, "6,,,,,,"},
        {0x0000000240000003ull, "6,,,,,,"},
        {0x0300ull | 2ull << 19 | bw_valid, ",0,1,4,,,"},          /* VHT MCS 0, 1 stream, 80 MHz */
        {0x0325ull | 2ull << 19, ",5,2,0,,,"},                     /* no bandwidth bit: 20 MHz */
        {0x0307ull | 1ull << 19 | bw_valid, ",7,1,1,,,"},          /* VHT 40 MHz */
        {0x0402ull | 1ull << 19 | bw_valid, ",,,,0x0002,0x0001,"}, /* HE MCS 2, 40 MHz */
        {0x0200ull, "6.5,,,,,,0"},                                 /* HT MCS 0 (tshark gives its rate) */
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++)
        ASSERT_EQ(handoff(mgmt(0xD0, kSta, kOwn), 0x100 + (uint32_t)i, 17, rows[i].rate), 0u) << i;
    EXPECT_EQ(pop_all().size(), sizeof rows / sizeof rows[0]);
    const std::string rtap = test_support::run_path("air_port_rate_rtap.pcap");
    ASSERT_TRUE(write_pcap(rtap, PCAP_LINK_RADIOTAP));
    std::string want;
    for (const row &r : rows)
        want += std::string(r.fields) + "\n";
    EXPECT_EQ(
        test_support::shell_output("tshark -r " + rtap +
                                   " -Y 'wlan.fc.type_subtype == 0x000d' -T fields -E separator=, -e radiotap.datarate"
                                   " -e radiotap.vht.mcs.0 -e radiotap.vht.nss.0 -e radiotap.vht.bw"
                                   " -e radiotap.he.data_3.data_mcs -e radiotap.he.data_5.data_bw_ru_allocation"
                                   " -e radiotap.mcs.index 2>/dev/null"),
        want);
}

TEST_F(HwAir, PortFramesAtAFixedRateGoOnTheChainsTheirWordNames)
{
    // The transmit chain mask in bits 11-18, taken with bit 40: the
    // capture names an antenna per chain; without the bit, or at the
    // default rate, the frame names none.
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    place_sta(kSta, 5180);
    hwio_write(reg(0, REG_CHAN), 5180);
    struct row {
        uint64_t rate;
        const char *fields; /* VHT MCS, antennas, as tshark prints them */
    };
    const uint64_t bw_valid = 1ull << 38, chains_valid = 1ull << 40;
    const row rows[] = {
        {0x0307ull | 0x3ull << 11 | 2ull << 19 | bw_valid | chains_valid, "7,0,1"},
        {0x0305ull | 0x4ull << 11 | chains_valid, "5,2"},
        {0x0301ull | 0x3ull << 11, "1,"},
        {~0ull, ","},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++)
        ASSERT_EQ(handoff(mgmt(0xD0, kSta, kOwn), 0x200 + (uint32_t)i, 17, rows[i].rate), 0u) << i;
    EXPECT_EQ(pop_all().size(), sizeof rows / sizeof rows[0]);
    const std::string rtap = test_support::run_path("air_port_chains_rtap.pcap");
    ASSERT_TRUE(write_pcap(rtap, PCAP_LINK_RADIOTAP));
    std::string want;
    for (const row &r : rows)
        want += std::string(r.fields) + "\n";
    EXPECT_EQ(test_support::shell_output("tshark -r " + rtap +
                                         " -Y 'wlan.fc.type_subtype == 0x000d' -T fields -E separator=,"
                                         " -E aggregator=, -e radiotap.vht.mcs.0 -e radiotap.antenna 2>/dev/null"),
              want);
}

/* ---- access points of the air ---------------------------------------------------------- */

/* What the air sent, as its listener saw it. */
struct heard_log {
    std::mutex m;
    std::vector<std::pair<std::vector<uint8_t>, std::chrono::steady_clock::time_point>> frames;
    size_t count(uint8_t fc0)
    {
        std::lock_guard<std::mutex> g(m);
        return (size_t)std::count_if(frames.begin(), frames.end(), [fc0](const auto &f) { return f.first[0] == fc0; });
    }
};

bool wait_until(const std::function<bool()> &done, int ms)
{
    for (int i = 0; i < ms / 5; i++) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

std::vector<uint8_t> probe_req(const uint8_t *sa, const uint8_t *bssid, const std::string &ssid, bool with_ssid = true)
{
    std::vector<uint8_t> f = {0x40, 0, 0, 0};
    f.insert(f.end(), kBcast, kBcast + 6);
    f.insert(f.end(), sa, sa + 6);
    f.insert(f.end(), bssid, bssid + 6);
    f.insert(f.end(), {0x10, 0});
    if (with_ssid) {
        f.push_back(0);
        f.push_back((uint8_t)ssid.size());
        f.insert(f.end(), ssid.begin(), ssid.end());
    }
    f.insert(f.end(), {1, 1, 0x82});
    return f;
}

TEST_F(HwAir, AnAccessPointsHtElementsFollowItsHtChoice)
{
    const struct {
        const char *what;
        bool ht, intolerant;
        std::vector<uint8_t> after_ds; /* the elements after the DS parameter set */
    } cases[] = {
        {"HT: capabilities and operation", true, false, {45, 26, 0x00, 0x00}},
        {"40 MHz intolerant: bit 14 of the capabilities", true, true, {45, 26, 0x00, 0x40}},
        {"non-HT: neither", false, true, {221, 3, 1, 2, 3}},
    };
    uint8_t last = 0x20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t ap[6] = {0x02, 0x0A, 0xF5, 0, 0, last++};
        heard_log log;
        on_receive([&log, &ap](const rx_frame &f, rx_fate) {
            std::lock_guard<std::mutex> g(log.m);
            if (f.bytes.size() >= 16 && std::equal(ap, ap + 6, f.bytes.begin() + 10))
                log.frames.push_back({f.bytes, std::chrono::steady_clock::now()});
        });
        station s;
        memcpy(s.addr, ap, 6);
        s.mhz = 2412;
        s.ap = true;
        s.ht = c.ht;
        s.intolerant = c.intolerant;
        s.ssid = "ht";
        s.bcn_intval = 10;
        s.elements = {221, 3, 1, 2, 3};
        place(s);
        hwio_write(reg(0, REG_CHAN), 2412);
        ASSERT_TRUE(wait_until([&log] { return log.count(0x80) >= 1; }, 2000));
        std::vector<uint8_t> bcn;
        {
            std::lock_guard<std::mutex> g(log.m);
            bcn = log.frames.front().first;
        }
        /* SSID "ht" (4), rates (10), DS (3) after the fixed fields. */
        const size_t at = 36 + 4 + 10 + 3;
        ASSERT_GE(bcn.size(), at + c.after_ds.size());
        EXPECT_EQ(std::vector<uint8_t>(bcn.begin() + (long)at, bcn.begin() + (long)(at + c.after_ds.size())),
                  c.after_ds);
        if (c.ht)
            EXPECT_EQ(bcn[at + 28], 61u) << "HT Operation after the capabilities";
        unplace(ap);
        on_receive(nullptr);
    }
}

TEST_F(HwAir, AccessPointBeaconsOnlyWhileTheMacIsOnItsChannelAndAnswersMatchingProbes)
{
    const uint8_t ap[6] = {0x02, 0x0A, 0xF5, 0, 0, 9}, other[6] = {0x02, 0x0A, 0xF5, 0, 0, 8};
    heard_log log;
    on_receive([&log](const rx_frame &f, rx_fate) {
        std::lock_guard<std::mutex> g(log.m);
        log.frames.push_back({f.bytes, std::chrono::steady_clock::now()});
    });
    station s;
    memcpy(s.addr, ap, 6);
    s.mhz = 2437;
    s.ap = true;
    s.ssid = "lab";
    s.bcn_intval = 10;
    s.elements = {221, 3, 1, 2, 3};
    place(s);
    hwio_write(reg(0, REG_CHAN), 5180);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(log.count(0x80), 0u) << "no beacon while the MAC is elsewhere";
    hwio_write(reg(0, REG_CHAN), 2437);
    ASSERT_TRUE(wait_until([&log] { return log.count(0x80) >= 2; }, 2000));
    std::vector<uint8_t> bcn;
    {
        std::lock_guard<std::mutex> g(log.m);
        for (const auto &f : log.frames)
            if (f.first[0] == 0x80)
                bcn = f.first;
    }
    ASSERT_GE(bcn.size(), 36u);
    EXPECT_TRUE(std::equal(kBcast, kBcast + 6, bcn.begin() + 4));
    EXPECT_TRUE(std::equal(ap, ap + 6, bcn.begin() + 10));
    EXPECT_TRUE(std::equal(ap, ap + 6, bcn.begin() + 16));
    EXPECT_EQ(bcn[32], 10u) << "beacon interval";
    const std::vector<uint8_t> ies(bcn.begin() + 36, bcn.end());
    std::vector<uint8_t> want = {0,    3,    'l',  'a', 'b', 1, 8,  0x82, 0x84, 0x8B, 0x96, 0x0C,
                                 0x12, 0x18, 0x24, 3,   1,   6, 45, 26,   0,    0,    0,    0xFF};
    want.insert(want.end(), 22, 0);
    want.insert(want.end(), {61, 22, 6});
    want.insert(want.end(), 21, 0);
    want.insert(want.end(), {221, 3, 1, 2, 3});
    EXPECT_EQ(ies, want);

    /* Probes: wildcard to broadcast and own SSID to own BSSID answer 2 ms
     * later to the prober; another SSID, another BSSID or no SSID element
     * draw nothing. */
    const struct {
        const char *what;
        std::vector<uint8_t> f;
        bool answered;
    } probes[] = {
        {"wildcard", probe_req(kOwn, kBcast, ""), true},
        {"own SSID and BSSID", probe_req(kOwn, ap, "lab"), true},
        {"another SSID", probe_req(kOwn, kBcast, "lab2"), false},
        {"another BSSID", probe_req(kOwn, other, ""), false},
        {"no SSID element", probe_req(kOwn, kBcast, "", false), false},
    };
    for (const auto &p : probes) {
        const size_t before = log.count(0x50);
        const auto sent_at = std::chrono::steady_clock::now();
        ASSERT_EQ(handoff(p.f, 1), 0u) << p.what;
        const bool got = wait_until([&] { return log.count(0x50) > before; }, p.answered ? 2000 : 100);
        EXPECT_EQ(got, p.answered) << p.what;
        if (!got)
            continue;
        std::lock_guard<std::mutex> g(log.m);
        const auto &r =
            *std::find_if(log.frames.rbegin(), log.frames.rend(), [](const auto &f) { return f.first[0] == 0x50; });
        EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(r.second - sent_at).count(), 2000) << p.what;
        EXPECT_TRUE(std::equal(kOwn, kOwn + 6, r.first.begin() + 4)) << p.what;
        EXPECT_EQ(std::vector<uint8_t>(r.first.begin() + 36, r.first.begin() + 41),
                  (std::vector<uint8_t>{0, 3, 'l', 'a', 'b'}));
    }
    on_receive(nullptr);
}

/* The body of the first element id (and, for 255, extension ext) in a
 * beacon's elements, or empty. */
std::vector<uint8_t> beacon_element(const std::vector<uint8_t> &bcn, uint8_t id, uint8_t ext = 0)
{
    for (size_t at = 36; at + 2 <= bcn.size() && at + 2 + bcn[at + 1] <= bcn.size(); at += 2u + bcn[at + 1]) {
        const std::vector<uint8_t> body(bcn.begin() + (long)at + 2, bcn.begin() + (long)at + 2 + bcn[at + 1]);
        if (bcn[at] == id && (id != 255 || (!body.empty() && body[0] == ext)))
            return body;
    }
    return {};
}

// An access point announcing a switch counts its announcement down beacon
// by beacon, in the CSA and ECSA elements, and beacons on the new channel
// from the TBTT the count names; one announcing a colour change counts
// its BSS Color Change element down and then carries the new colour in its
// HE Operation.  Announcements an access point cannot make are refused.
TEST_F(HwAir, AnAccessPointCountsItsSwitchAndColourChangeDownAndMoves)
{
    const uint8_t ap[6] = {0x02, 0x0A, 0xF5, 0, 0, 7}, none[6] = {0x02, 0x0A, 0xF5, 0, 0, 6};
    heard_log log;
    on_receive([&log](const rx_frame &f, rx_fate) {
        std::lock_guard<std::mutex> g(log.m);
        log.frames.push_back({f.bytes, std::chrono::steady_clock::now()});
    });
    station s;
    memcpy(s.addr, ap, 6);
    s.mhz = 5180;
    s.ap = true;
    s.ssid = "sw";
    s.bcn_intval = 10;
    s.elements = {255, 7, 36, 0, 0, 0, 5, 0xFC, 0xFF};
    place(s);
    EXPECT_FALSE(announce_csa(none, 5200, 3, 1, true));
    EXPECT_FALSE(announce_csa(ap, 5003, 3, 1, true)) << "no channel";
    EXPECT_FALSE(announce_colour(ap, 64, 2));
    EXPECT_FALSE(announce_colour(ap, 0, 2));
    hwio_write(reg(0, REG_CHAN), 5180);
    ASSERT_TRUE(wait_until([&log] { return log.count(0x80) >= 1; }, 2000));
    ASSERT_TRUE(announce_csa(ap, 5200, 3, 1, true));
    ASSERT_TRUE(announce_colour(ap, 17, 2));
    /* The access point leaves 5180 MHz: no beacon comes there any more. */
    size_t seen = log.count(0x80);
    for (int quiet = 0; quiet < 10;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const size_t n = log.count(0x80);
        quiet = n == seen ? quiet + 1 : 0;
        seen = n;
    }
    std::vector<std::vector<uint8_t>> csa, ecsa, cca;
    std::vector<uint8_t> colours;
    {
        std::lock_guard<std::mutex> g(log.m);
        /* From the first beacon that announces. */
        for (const auto &f : log.frames) {
            if (f.first[0] != 0x80 || (csa.empty() && beacon_element(f.first, 37).empty()))
                continue;
            csa.push_back(beacon_element(f.first, 37));
            ecsa.push_back(beacon_element(f.first, 60));
            cca.push_back(beacon_element(f.first, 255, 42));
            const std::vector<uint8_t> he = beacon_element(f.first, 255, 36);
            colours.push_back(he.size() >= 5 ? he[4] : 0xFF);
        }
    }
    ASSERT_EQ(csa.size(), 3u) << "the beacons of counts 3, 2 and 1";
    for (uint8_t i = 0; i < 3; i++) {
        EXPECT_EQ(csa[i], (std::vector<uint8_t>{1, 40, (uint8_t)(3 - i)})) << (int)i;
        EXPECT_EQ(ecsa[i], (std::vector<uint8_t>{1, 115, 40, (uint8_t)(3 - i)})) << (int)i;
    }
    EXPECT_EQ(cca[0], (std::vector<uint8_t>{42, 2, 17}));
    EXPECT_EQ(cca[1], (std::vector<uint8_t>{42, 1, 17}));
    EXPECT_TRUE(cca[2].empty());
    EXPECT_EQ(colours, (std::vector<uint8_t>{5, 5, 17}));

    const size_t on_old = log.count(0x80);
    hwio_write(reg(0, REG_CHAN), 5200);
    ASSERT_TRUE(wait_until([&log, on_old] { return log.count(0x80) > on_old; }, 2000));
    {
        std::lock_guard<std::mutex> g(log.m);
        const auto &b = std::find_if(log.frames.rbegin(), log.frames.rend(), [](const auto &f) {
                            return f.first[0] == 0x80;
                        })->first;
        EXPECT_EQ(beacon_element(b, 3), (std::vector<uint8_t>{40})) << "DS parameter of the new channel";
        EXPECT_TRUE(beacon_element(b, 37).empty());
        EXPECT_TRUE(beacon_element(b, 60).empty());
        EXPECT_EQ(beacon_element(b, 255, 36)[4], 17u);
    }
    on_receive(nullptr);
    unplace(ap);
}

/* An ADDBA Request (Block Ack action 0) from kOwn to ra: dialog token 7,
 * parameter set param, timeout 0x0102, an ADDBA Extension element when
 * ext. */
std::vector<uint8_t> addba_req(const uint8_t *ra, uint16_t param, bool ext = false, uint8_t fc1 = 0)
{
    std::vector<uint8_t> f = {0xD0, fc1, 0, 0};
    f.insert(f.end(), ra, ra + 6);
    f.insert(f.end(), kOwn, kOwn + 6);
    f.insert(f.end(), kOwn, kOwn + 6);
    f.insert(f.end(), {0x30, 0});
    f.insert(f.end(), {3, 0, 7, (uint8_t)param, (uint8_t)(param >> 8), 0x02, 0x01, 0x50, 0});
    if (ext)
        f.insert(f.end(), {159, 1, 0x21});
    return f;
}

TEST_F(HwAir, AStationAnswersAnAddbaRequestToItWithAnAddbaResponse)
{
    const uint8_t quiet[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x56}, ap[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x57};
    const uint8_t nobody[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x58};
    heard_log log;
    on_receive([&log](const rx_frame &f, rx_fate) {
        std::lock_guard<std::mutex> g(log.m);
        log.frames.push_back({f.bytes, std::chrono::steady_clock::now()});
    });
    station s;
    memcpy(s.addr, kSta, 6);
    s.mhz = 5180;
    place(s);
    memcpy(s.addr, quiet, 6);
    place(s);
    ASSERT_TRUE(silence(quiet, true));
    memcpy(s.addr, ap, 6);
    s.ap = true;
    s.bcn_intval = 0;
    place(s);
    hwio_write(reg(0, REG_CHAN), 5180);
    /* Parameter set: A-MSDU bit 0, immediate policy bit 1, TID bits 2-5,
     * buffer size bits 6-15. */
    const uint16_t tid5_64 = 1u | 2u | 5u << 2 | 64u << 6;
    const struct {
        const char *what;
        std::vector<uint8_t> f;
        bool by_scheduler;
        bool answered;
        uint16_t param; /* of the answer */
    } cases[] = {
        {"64 buffers through the port", addba_req(kSta, tid5_64), false, true, tid5_64},
        {"1024 in the extension, from the scheduler",
         addba_req(kSta, 2u | 6u << 2, true),
         true,
         true,
         2u | 6u << 2 | 256u << 6},
        {"512 asked", addba_req(kSta, 2u | 512u << 6), false, true, 2u | 256u << 6},
        {"protected", addba_req(kSta, tid5_64, false, 0x40), false, false, 0},
        {"to a silent station", addba_req(quiet, tid5_64), false, false, 0},
        {"to an access point", addba_req(ap, tid5_64), false, false, 0},
        {"to nobody the air plays", addba_req(nobody, tid5_64), false, false, 0},
    };
    for (const auto &c : cases) {
        const size_t before = log.count(0xD0);
        const auto sent_at = std::chrono::steady_clock::now();
        if (c.by_scheduler) {
            tx_frame f;
            f.bytes = c.f;
            transmitted(f);
        } else {
            ASSERT_EQ(handoff(c.f, 1), 0u) << c.what;
        }
        const bool got = wait_until([&] { return log.count(0xD0) > before; }, c.answered ? 2000 : 100);
        EXPECT_EQ(got, c.answered) << c.what;
        if (!got)
            continue;
        std::lock_guard<std::mutex> g(log.m);
        const auto &r = log.frames.back();
        EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(r.second - sent_at).count(), 2000) << c.what;
        ASSERT_EQ(r.first.size(), 33u) << c.what;
        EXPECT_TRUE(std::equal(kOwn, kOwn + 6, r.first.begin() + 4)) << c.what;
        EXPECT_TRUE(std::equal(kSta, kSta + 6, r.first.begin() + 10)) << c.what;
        EXPECT_TRUE(std::equal(kOwn, kOwn + 6, r.first.begin() + 16)) << c.what;
        const std::vector<uint8_t> body(r.first.begin() + 24, r.first.end());
        EXPECT_EQ(body, (std::vector<uint8_t>{3, 1, 7, 0, 0, (uint8_t)c.param, (uint8_t)(c.param >> 8), 0x02, 0x01}))
            << c.what;
    }
    on_receive(nullptr);
}

/* MAC 0's crypto engine on the receive path: the transmitter's key found
 * through an address-search table of one entry whose peer record holds a
 * CCMP-128 key in slot 0.  A frame sealed with it (by OpenSSL) arrives
 * deciphered, its MIC gone; one whose MIC fails, one naming a key id
 * without a key and one too short for its headers and MIC are decrypt
 * errors: with no firmware receive ring up, dropped and counted, never
 * written. */
TEST_F(HwAir, ProtectedFramesArriveDecipheredAndThoseTheEngineRefusesAreDropped)
{
    hw_mac_crypto::reset();
    hwio_write(reg(0, REG_CHAN), 5180);
    hw_model::poke(PMAC_REGS[0] + hw_model::MAC_STA_ADDR3_LO, 0x107F0300u);
    hw_model::poke(PMAC_REGS[0] + hw_model::MAC_STA_ADDR3_HI, 0x3020u);
    hw_model::poke(PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_LO, 0xFFFFFFFFu);
    hw_model::poke(PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_HI, 0xFFFFu);
    place_sta(kSta, 5180);
    /* The table: one entry for the station, its record at 512. */
    uint8_t *table = g_mem + 256, *rec = g_mem + 512, *buf = g_mem + 2048;
    const uint32_t w[5] = {(uint32_t)kSta[0] | kSta[1] << 8 | kSta[2] << 16 | (uint32_t)kSta[3] << 24,
                           (uint32_t)kSta[4] | kSta[5] << 8 | 1u << 21 | 3u << 19,
                           0,
                           (uint32_t)bus_of(rec),
                           0};
    memcpy(table, w, sizeof(w));
    hwio_write(hw_model::AST_TABLE_LO, (uint32_t)bus_of(table));
    hwio_write(hw_model::AST_TABLE_HI, 0);
    hwio_write(hw_model::AST_COUNT, 1);
    hwio_write(hw_model::AST_SEARCH, 1);
    const uint32_t w0 = hw_mac_crypto::CODE_CCMP128 | 1u << hw_mac_crypto::REC_W0_SLOT_VALID_SHIFT;
    memcpy(rec, &w0, 4);
    std::vector<uint8_t> key;
    for (uint8_t b = 0x30; b < 0x40; b++)
        key.push_back(b);
    memcpy(rec + hw_mac_crypto::REC_SLOT0, key.data(), key.size());

    /* QoS data, to DS, Protected, TID 3, with its CCMP header (key id). */
    auto plain = [](uint64_t pn, uint8_t key_id) {
        std::vector<uint8_t> f = {0x88, 0x41, 0, 0};
        f.insert(f.end(), kOwn, kOwn + 6);
        f.insert(f.end(), kSta, kSta + 6);
        f.insert(f.end(), kOwn, kOwn + 6);
        f.insert(f.end(), {0x10, 0, 3, 0});
        f.insert(f.end(), {(uint8_t)pn, (uint8_t)(pn >> 8), 0, (uint8_t)(0x20 | key_id << 6), 0, 0, 0, 0});
        for (uint8_t i = 0; i < 40; i++)
            f.push_back(i);
        return f;
    };
    const std::vector<uint8_t> p1 = plain(1, 0);
    post(buf, 1024);
    EXPECT_EQ(send_from(kSta, openssl_aead::seal_frame(false, key, p1)), 1u);
    ASSERT_EQ(hwio_read(reg(0, REG_RX_COUNT)), 1u);
    EXPECT_EQ(hwio_read(reg(0, REG_RX_LEN)), p1.size());
    EXPECT_EQ(0, memcmp(buf, p1.data(), p1.size()));
    hwio_write(reg(0, REG_RX_POP), 1);

    std::vector<uint8_t> bad_mic = openssl_aead::seal_frame(false, key, plain(2, 0));
    bad_mic.back() ^= 0x80;
    std::vector<uint8_t> other_id = openssl_aead::seal_frame(false, key, plain(3, 1));
    std::vector<uint8_t> shorty = openssl_aead::seal_frame(false, key, plain(4, 0));
    shorty.resize(26 + 8 + 7);
    post(buf, 1024);
    for (const auto &f : {bad_mic, other_id, shorty})
        EXPECT_EQ(send_from(kSta, f), 0u);
    EXPECT_EQ(hwio_read(reg(0, REG_RX_COUNT)), 0u);
    const rx_counters n = counters(0);
    EXPECT_EQ(n.delivered, 1u);
    EXPECT_EQ(n.decrypt_error, 3u);
    const hw_mac_crypto::counters_t c = hw_mac_crypto::counters();
    EXPECT_EQ(c.rx_ok, 1u);
    EXPECT_EQ(c.rx_mic, 1u);
    EXPECT_EQ(c.rx_no_key, 1u);
    EXPECT_EQ(c.rx_too_short, 1u);
    hwio_write(hw_model::AST_COUNT, 0);
    hw_mac_crypto::reset();
}

/*
 * MAC 0's beacon queue on the virtual clock: a beacon handed over between
 * its SWBA alert and its TBTT goes on the air at the TBTT, stamped with it,
 * and only then completes; the clock's step stops there.
 */
class HwAirBeaconTime : public HwAir {
protected:
    bool was_virtual_ = false;
    void SetUp() override
    {
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        HwAir::SetUp();
    }
    void TearDown() override
    {
        HwAir::TearDown();
        kora_sim::set_virtual_clock(was_virtual_);
    }
    static void write64(uint32_t off, uint64_t v)
    {
        hwio_write(hw_mac_tsf::MAC_WINDOW + off, (uint32_t)v);
        hwio_write(hw_mac_tsf::MAC_WINDOW + off + 4, (uint32_t)(v >> 32));
    }
    /* TBTT 0 at tbtt every period µs on TSF 0, its SWBA alert lead µs
     * before it, timer control ctrl (bit 0 TBTT 0, bit 1 SWBA). */
    static void program(uint64_t tbtt, uint64_t period, uint64_t lead, uint32_t ctrl)
    {
        hwio_write(hw_mac_tsf::MAC_WINDOW + 0x1762Cu, 0);
        hwio_write(hw_mac_tsf::MAC_WINDOW + 0x17644u, 0);
        write64(0x175AC, tbtt);
        write64(0x175B4, period);
        write64(0x175BC, tbtt - lead);
        write64(0x175C4, period);
        hwio_write(hw_mac_tsf::MAC_WINDOW + 0x1762Cu, ctrl);
    }
    /* One step of the virtual clock of us µs, settled. */
    static void step_us(uint64_t us) { kora_sim::step(kora_us_to_ticks(us), 2000000000ull, 2000000000ull); }
};

TEST_F(HwAirBeaconTime, ABeaconHandedOverBeforeItsTbttGoesOnTheAirAtTheTbtt)
{
    tsf_block blk;
    ASSERT_TRUE(blk.installed);
    hwio_write(reg(0, REG_CHAN), 5180);
    constexpr uint64_t kTbtt = 50000000000ull, kPeriod = 102400, kLead = 5120;
    struct row {
        const char *what;
        uint32_t ctrl;
        int64_t at; /* the hand-over, µs from the TBTT */
        bool waits;
    };
    const row rows[] = {
        {"at its alert", 3, -(int64_t)kLead, true},
        {"between its alert and its TBTT", 3, -1000, true},
        {"a microsecond before its TBTT", 3, -1, true},
        {"before its alert", 3, -(int64_t)kLead - 1, false},
        {"at its TBTT", 3, 0, false},
        {"after its TBTT", 3, 2000, false},
        {"with the timers off", 0, -1000, false},
        {"with only the SWBA alert on", 2, -1000, false},
        {"with only the TBTT timer on", 1, -1000, false},
    };
    uint32_t cookie = 1;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        reset();
        hwio_write(reg(0, REG_CHAN), 5180);
        hw_mac_tsf::set_tsf(0, kTbtt + r.at);
        program(kTbtt, kPeriod, kLead, r.ctrl);
        const uint64_t handed = hw_mac_tsf::tsf(0);
        ASSERT_EQ(handoff(bcn(0x80), cookie), 0u);
        /* A probe response handed over after it does not wait. */
        ASSERT_EQ(handoff(bcn(0x50), cookie + 1), 0u);
        step_us(0);
        std::vector<tx_frame> s = sent();
        if (!r.waits) {
            ASSERT_EQ(s.size(), 2u);
            EXPECT_EQ(s[0].bytes[0], 0x80u);
            EXPECT_EQ(s[0].tsf, handed);
            EXPECT_EQ(pop_all().size(), 2u);
            cookie += 2;
            continue;
        }
        ASSERT_EQ(s.size(), 1u) << "only the probe response is on the air";
        EXPECT_EQ(s[0].bytes[0], 0x50u);
        std::vector<cmpl> c = pop_all();
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].cookie, cookie + 1);
        /* Up to a microsecond before the TBTT nothing more goes. */
        if (r.at < -1) {
            step_us((uint64_t)(-r.at) - 1);
            ASSERT_LT(hw_mac_tsf::tsf(0), kTbtt);
            EXPECT_EQ(sent().size(), 1u);
            EXPECT_TRUE(pop_all().empty());
        }
        /* A step well past the TBTT sends it at the TBTT. */
        step_us(30000);
        s = sent();
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[1].bytes[0], 0x80u);
        EXPECT_EQ(s[1].tsf, kTbtt) << "on the air at its TBTT";
        EXPECT_EQ(le64(s[1].bytes, 24), kTbtt) << "its Timestamp is the TBTT";
        c = pop_all();
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].cookie, cookie);
        EXPECT_EQ(c[0].status, 0u);
        cookie += 2;
    }
}

// Two beacons handed over in one alert's lead go in order, the second
// behind the first at the same TBTT; a halted MAC keeps a beacon whose
// TBTT came until the halt ends.
TEST_F(HwAirBeaconTime, BeaconsWaitInOrderAndAHaltKeepsOneWhoseTbttCame)
{
    tsf_block blk;
    ASSERT_TRUE(blk.installed);
    hwio_write(reg(0, REG_CHAN), 5180);
    constexpr uint64_t kTbtt = 70000000000ull;
    hw_mac_tsf::set_tsf(0, kTbtt - 3000);
    program(kTbtt, 102400, 5120, 3);
    std::vector<uint8_t> second = bcn(0x80);
    second.back() = 0x34;
    ASSERT_EQ(handoff(bcn(0x80), 1), 0u);
    ASSERT_EQ(handoff(second, 2), 0u);
    hwio_write(reg(0, REG_TX_HALT), 1);
    step_us(10000);
    EXPECT_TRUE(sent().empty()) << "the MAC is halted";
    EXPECT_EQ(halted_frames(0), 2u);
    hwio_write(reg(0, REG_TX_HALT), 0);
    const std::vector<tx_frame> s = sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].cookie, 1u);
    EXPECT_EQ(s[1].cookie, 2u);
    EXPECT_EQ(s[1].bytes, [&] {
        std::vector<uint8_t> b = second;
        for (size_t i = 0; i < 8; i++)
            b[24 + i] = (uint8_t)(s[1].tsf >> (8 * i));
        return b;
    }());
    const std::vector<cmpl> c = pop_all();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].cookie, 1u);
    EXPECT_EQ(c[1].cookie, 2u);
}

// The beacon timers stop with the TSF block: a beacon handed over where
// it waited for its TBTT while the block ran goes at once after the block
// is gone.
TEST_F(HwAirBeaconTime, BeaconsStopWaitingOnceTheTsfBlockIsGone)
{
    hwio_write(reg(0, REG_CHAN), 5180);
    constexpr uint64_t kTbtt = 90000000000ull, kPeriod = 102400, kLead = 5120;
    {
        tsf_block blk;
        ASSERT_TRUE(blk.installed);
        hw_mac_tsf::set_tsf(0, kTbtt - 1000);
        program(kTbtt, kPeriod, kLead, 3);
        ASSERT_EQ(handoff(bcn(0x80), 1), 0u);
        step_us(0);
        EXPECT_TRUE(sent().empty()) << "it waits for its TBTT while the block runs";
        step_us(1000);
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(pop_all().size(), 1u);
    }
    /* As far before the next TBTT as the first hand-over was before its. */
    step_us(kPeriod - 1000);
    ASSERT_EQ(handoff(bcn(0x80), 2), 0u);
    step_us(0);
    const std::vector<tx_frame> s = sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].cookie, 2u);
    EXPECT_EQ(pop_all().size(), 1u);
}

}  // namespace
