// MAC 0's channel counters while the air counts them: the cycle counter
// counts the time the MAC is tuned, the busy counter the time a CW
// interferer at or above the busy level is on its channel and the frames
// there, the receive and receive-for-us counters the air time of others'
// frames on its channel; the freeze bit holds the counts still.  The
// cycle, transmit, receive and segment busy counters of the MAC's window
// and the vdevs' airtime counters step with the same PPDUs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "hw/hw_air.h"
#include "hw/hw_air_capture.h"
#include "hw/hw_mac_airtime.h"
#include "hw/hw_mac_cca.h"
#include "hw/hw_mac_reset.h"
#include "hw/hw_model.h"
#include "hw/hw_phy_bb.h"
#include "hw/hwio.h"

namespace {

constexpr uint32_t kTx = 0, kRx = 1, kBusy = 2, kForUs = 3, kCycle = 8;
const uint8_t kOwn[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x32};
const uint8_t kOther[6] = {0x02, 0x0a, 0xf5, 0x77, 0x77, 0x77};
const uint8_t kBcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t kAp[6] = {0x02, 0x0a, 0xf5, 0x00, 0x00, 0x08};

uint32_t cca(uint32_t i) { return hwio_read(hw_mac_cca::MAC_WINDOW + MAC_CCA_CNT_OFF[i]); }

void tune(uint32_t mhz) { hwio_write(hw_air::reg(0, hw_air::REG_CHAN), mhz); }

void freeze(bool on) { hwio_write(hw_mac_cca::MAC_WINDOW + MAC_CCA_FREEZE_OFF, on ? MAC_CCA_FREEZE_ON : 0u); }

void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::vector<uint8_t> data_frame(const uint8_t *ra, size_t body)
{
    std::vector<uint8_t> f = {0x08, 0, 0, 0};
    f.insert(f.end(), ra, ra + 6);
    f.insert(f.end(), kAp, kAp + 6);
    f.insert(f.end(), kAp, kAp + 6);
    f.insert(f.end(), {0, 0});
    f.resize(f.size() + body, 0x5A);
    return f;
}

class HwMacCcaAir : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hw_air::install());
        hw_air::reset();
        ASSERT_TRUE(hw_mac_cca::air_counting(true));
        const uint32_t lo = kOwn[0] | kOwn[1] << 8 | kOwn[2] << 16 | (uint32_t)kOwn[3] << 24;
        hw_model::poke(hw_air::PMAC_REGS[0] + hw_model::MAC_STA_ADDR3_LO, lo);
        hw_model::poke(hw_air::PMAC_REGS[0] + hw_model::MAC_STA_ADDR3_HI, kOwn[4] | kOwn[5] << 8);
        hw_model::poke(hw_air::PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_LO, 0xFFFFFFFFu);
        hw_model::poke(hw_air::PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_HI, 0xFFFFu);
    }
    void TearDown() override
    {
        freeze(false);
        tune(0);
        hw_phy_bb::cw_clear();
        (void)hw_mac_cca::air_counting(false);
        for (uint32_t a : {hw_model::MAC_STA_ADDR3_LO,
                           hw_model::MAC_STA_ADDR3_HI,
                           hw_model::MAC_ADDR_MASK_LO,
                           hw_model::MAC_ADDR_MASK_HI})
            hw_model::poke(hw_air::PMAC_REGS[0] + a, 0);
        hw_air::reset();
    }
};

TEST_F(HwMacCcaAir, TheCycleAndBusyCountersFollowTheTunedChannelAndItsInterferer)
{
    struct row {
        const char *what;
        uint32_t tuned;
        uint32_t cw_mhz;
        int32_t cw_dbm;
        bool cycles, busy;
    };
    const row rows[] = {
        {"untuned: nothing counts", 0, 5180, -60, false, false},
        {"tuned, no interferer", 5180, 0, 0, true, false},
        {"an interferer on the channel at the busy level", 5180, 5180, hw_mac_cca::CW_BUSY_DBM, true, true},
        {"one below it", 5180, 5180, hw_mac_cca::CW_BUSY_DBM - 1, true, false},
        {"an interferer on another channel", 5180, 5200, -40, true, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        if (r.cw_mhz != 0)
            hw_phy_bb::cw(r.cw_mhz, r.cw_dbm);
        tune(r.tuned);
        freeze(true);
        const uint32_t c0 = cca(kCycle), b0 = cca(kBusy);
        freeze(false);
        wait_ms(20);
        freeze(true);
        const uint32_t dc = cca(kCycle) - c0, db = cca(kBusy) - b0;
        freeze(false);
        EXPECT_EQ(dc >= 20000u, r.cycles) << dc;
        if (r.cycles)
            EXPECT_LT(dc, 2000000u) << "the clock's µs";
        if (r.busy)
            EXPECT_EQ(db, dc) << "busy all the time";
        else
            EXPECT_EQ(db, 0u);
        tune(0);
        hw_phy_bb::cw_clear();
    }
}

TEST_F(HwMacCcaAir, AnInterfererArrivingOrLeavingSplitsTheBusyTime)
{
    /* Each change comes while the counters are frozen, so the reads
     * around it agree with it to the microsecond. */
    tune(5180);
    freeze(true);
    const uint32_t b0 = cca(kBusy);
    freeze(false);
    wait_ms(10);
    freeze(true);
    EXPECT_EQ(cca(kBusy), b0) << "quiet until it comes";
    hw_phy_bb::cw(5180, -50);
    freeze(false);
    wait_ms(10);
    freeze(true);
    hw_phy_bb::cw(5180, hw_phy_bb::NOT_UP_DBM);
    const uint32_t b1 = cca(kBusy);
    EXPECT_GE(b1 - b0, 10000u);
    freeze(false);
    wait_ms(10);
    freeze(true);
    EXPECT_EQ(cca(kBusy), b1) << "quiet again once it left";
}

TEST_F(HwMacCcaAir, FramesOnTheChannelCountTheirAirTime)
{
    struct row {
        const char *what;
        uint32_t mhz;
        const uint8_t *ra;
        bool counted, for_us;
    };
    const row rows[] = {
        {"to the MAC on its channel", 5180, kOwn, true, true},
        {"group-addressed on its channel", 5180, kBcast, true, false},
        {"to another station on its channel", 5180, kOther, true, false},
        {"to the MAC on another channel", 5200, kOwn, false, false},
    };
    tune(5180);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        freeze(true);
        const uint32_t rx0 = cca(kRx), us0 = cca(kForUs), b0 = cca(kBusy), tx0 = cca(kTx);
        freeze(false);
        hw_air::rx_frame f;
        f.mhz = r.mhz;
        f.bytes = data_frame(r.ra, 200);
        (void)hw_air::send(f);
        freeze(true);
        const uint32_t drx = cca(kRx) - rx0, dus = cca(kForUs) - us0, db = cca(kBusy) - b0, dtx = cca(kTx) - tx0;
        freeze(false);
        if (!r.counted) {
            EXPECT_EQ(drx, 0u);
            EXPECT_EQ(db, 0u);
        } else {
            EXPECT_EQ(drx, hw_air::airtime_us(f.bytes.size(), r.mhz, nullptr));
            /* The MAC's acknowledgement of a frame to it is its own. */
            EXPECT_EQ(db, drx + dtx);
        }
        EXPECT_EQ(dus, r.for_us ? drx : 0u);
        EXPECT_EQ(dtx != 0, r.for_us) << "an ACK only to a frame for the MAC";
    }
}

TEST_F(HwMacCcaAir, FrozenCountersStandStillAndGoOnFromThere)
{
    tune(5180);
    freeze(true);
    const uint32_t c0 = cca(kCycle);
    wait_ms(10);
    EXPECT_EQ(cca(kCycle), c0);
    freeze(false);
    wait_ms(10);
    const uint32_t c1 = cca(kCycle);
    EXPECT_GE(c1 - c0, 10000u);
    EXPECT_LT(c1 - c0, 20000u + 1000000u) << "the frozen time does not count afterwards either";
}

TEST_F(HwMacCcaAir, TheMacsResetPulseRestartsTheCounts)
{
    ASSERT_TRUE(hw_mac_reset::install());
    tune(5180);
    hw_phy_bb::cw(5180, -40);
    wait_ms(5);
    freeze(true);
    EXPECT_GE(cca(kCycle), 5000u);
    EXPECT_GE(cca(kBusy), 5000u);
    hwio_write(hw_mac_reset::SOC_RESET_CTRL, hw_mac_reset::PMAC_RESET_BIT);
    hwio_write(hw_mac_reset::SOC_RESET_CTRL, 0);
    /* The pulse also let go of the freeze: the counts run again from 0. */
    const uint32_t c = cca(kCycle), b = cca(kBusy);
    EXPECT_LT(c, 5000u);
    EXPECT_LT(b, 5000u);
    EXPECT_EQ(cca(kRx), 0u);
    hw_mac_reset::uninstall();
}

TEST_F(HwMacCcaAir, NoiseOnThePrimaryKeepsItsShareOfTheTimeBusy)
{
    tune(5180);
    ASSERT_TRUE(hw_mac_cca::noise(1, 90, 1));
    freeze(true);
    const uint32_t c0 = cca(kCycle), b0 = cca(kBusy);
    freeze(false);
    wait_ms(20);
    freeze(true);
    EXPECT_EQ(cca(kBusy), b0) << "noise off the primary leaves it free";
    ASSERT_TRUE(hw_mac_cca::noise(0, 50, 1));
    const uint32_t c1 = cca(kCycle), b1 = cca(kBusy);
    freeze(false);
    wait_ms(40);
    freeze(true);
    const uint32_t dc = cca(kCycle) - c1, db = cca(kBusy) - b1;
    EXPECT_GE(dc, 40000u);
    EXPECT_LE(db, dc / 2 + 1);
    EXPECT_GE(db + 1, dc / 2);
    EXPECT_GT(c1, c0);
    freeze(false);
    hw_mac_cca::noise_stop();
}

/* The MAC's window counters and a vdev's airtime counters as the air
 * steps them. */
struct chan_counts {
    uint32_t cycle, tx, rx, seg[hw_mac_cca::SEG_COUNT];
    uint32_t vdev28[4];
    uint64_t vdev36[4];
};

chan_counts chan_now()
{
    const uint32_t w = hw_mac_cca::MAC_WINDOW;
    chan_counts c{};
    c.cycle = hwio_read(w + MAC_CYCLE_CNT_OFF);
    c.tx = hwio_read(w + MAC_TX_CNT_OFF);
    c.rx = hwio_read(w + MAC_RX_CNT_OFF);
    for (uint32_t i = 0; i < hw_mac_cca::SEG_COUNT; i++)
        c.seg[i] = hwio_read(w + MAC_SEG_BUSY0_OFF + 4 * i);
    for (uint32_t v = 0; v < 4; v++) {
        hwio_write(w + hw_mac_airtime::R_INDEX, v);
        c.vdev28[v] = hwio_read(w + hw_mac_airtime::R_CNT28);
        const uint64_t hi = hwio_read(w + hw_mac_airtime::R_CNT36_HI);
        c.vdev36[v] = hwio_read(w + hw_mac_airtime::R_CNT36_LO) | hi << 32;
    }
    return c;
}

class HwMacChanAir : public HwMacCcaAir {
protected:
    void SetUp() override
    {
        HwMacCcaAir::SetUp();
        /* Earlier tests' frames and noise counted into the CCA counters
         * while the window's own counters stood: both start from 0. */
        zero_counters();
        ASSERT_TRUE(hw_mac_airtime::install(hw_mac_cca::MAC_WINDOW));
    }
    void TearDown() override
    {
        hw_mac_cca::noise_stop();
        hw_mac_airtime::uninstall();
        HwMacCcaAir::TearDown();
        /* The noise's stop left what it counted in the stored registers. */
        zero_counters();
    }
    static void zero_counters()
    {
        const uint32_t w = hw_mac_cca::MAC_WINDOW;
        for (uint32_t off : {MAC_CYCLE_CNT_OFF, MAC_TX_CNT_OFF, MAC_RX_CNT_OFF})
            hw_model::poke(w + off, 0);
        for (uint32_t i = 0; i < hw_mac_cca::SEG_COUNT; i++)
            hw_model::poke(w + MAC_SEG_BUSY0_OFF + 4 * i, 0);
        for (uint32_t i : {kTx, kRx, kBusy, kForUs, kCycle})
            hw_model::poke(w + MAC_CCA_CNT_OFF[i], 0);
    }
};

TEST_F(HwMacChanAir, EachPpduStepsTheWindowsCountersItsSegmentsAndItsVdevsAirtime)
{
    /* A PPDU of frames (bytes each) pushed as one (further frames with
     * same_ppdu: subframes of an A-MPDU or users of a multi-user PPDU), by
     * whom, on which channel (MAC 0 is on 5180 MHz), at which bandwidth,
     * with which vdev tag; it must add its medium time on transmit (the
     * MAC's own) or receive, to segments 0..segs-1 and to vdev. */
    enum kind { one, ampdu, mu };
    struct row {
        const char *what;
        hw_air::origin from;
        uint32_t mhz;
        uint8_t bw;
        std::vector<size_t> frames;
        kind k;
        uint8_t tag;
        uint32_t segs;
        int vdev;
    };
    using o = hw_air::origin;
    const row rows[] = {
        {"own 20 MHz PPDU of vdev 3", o::image, 5180, 0, {300}, one, 0x83, 1, 3},
        {"own 80 MHz PPDU without a tag", o::image, 5180, 2, {300}, one, 0, 4, -1},
        {"own A-MPDU of vdev 1: one preamble", o::image, 5180, 1, {900, 200, 1500}, ampdu, 0x81, 2, 1},
        {"own multi-user PPDU of vdev 2: its longest user", o::image, 5180, 1, {900, 200, 1500}, mu, 0x82, 2, 2},
        {"the MAC's answer: its own, no vdev's", o::mac_response, 5180, 0, {14}, one, 0x82, 1, -1},
        {"a station's 40 MHz PPDU", o::air, 5180, 1, {600}, one, 0x82, 2, -1},
        {"a 160 MHz PPDU spans eight segments", o::air, 5180, 3, {600}, one, 0, 8, -1},
        {"own PPDU on another channel", o::image, 5200, 0, {300}, one, 0x83, 0, -1},
    };
    tune(5180);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const bool own = r.from == o::image || r.from == o::mac_response;
        hostlink::air_phy phy;
        phy.preamble = 4;
        phy.mcs = 7;
        phy.bw = r.bw;
        phy.ampdu = r.k == ampdu;
        phy.mu = r.k == mu;
        freeze(true);
        const chan_counts a = chan_now();
        /* An A-MPDU's subframes follow each other under one preamble; the
         * users of a multi-user PPDU run side by side. */
        uint32_t longest = 0, sum = 0;
        for (size_t i = 0; i < r.frames.size(); i++) {
            const std::vector<uint8_t> f = data_frame(kOther, r.frames[i]);
            const uint32_t us = hw_air::airtime_us(f.size(), r.mhz, &phy);
            longest = std::max(longest, us);
            sum += i == 0 ? us : us - hostlink::air_preamble_us(r.mhz, &phy);
            (void)hw_air::cap::push(0, r.mhz, r.from, &phy, 0, nullptr, f, i != 0, nullptr, r.tag);
        }
        const chan_counts b = chan_now();
        freeze(false);
        const uint32_t t = r.mhz != 5180 ? 0u : r.k == ampdu ? sum : longest;
        EXPECT_EQ(b.cycle, a.cycle) << "frozen";
        EXPECT_EQ(b.tx - a.tx, own ? t : 0u);
        EXPECT_EQ(b.rx - a.rx, own ? 0u : t);
        for (uint32_t i = 0; i < hw_mac_cca::SEG_COUNT; i++)
            EXPECT_EQ((b.seg[i] - a.seg[i]) & hw_mac_cca::SEG_MASK, i < r.segs ? t : 0u) << "segment " << i;
        for (int v = 0; v < 4; v++) {
            EXPECT_EQ(b.vdev28[v] - a.vdev28[v], v == r.vdev ? t : 0u) << "vdev " << v;
            EXPECT_EQ(b.vdev36[v] - a.vdev36[v], v == r.vdev ? t : 0u) << "vdev " << v;
        }
    }
}

TEST_F(HwMacChanAir, TheWindowsCycleTransmitAndReceiveCountersReadAsTheCcaOnesAndTheNoiseAddsItsShares)
{
    tune(5180);
    (void)hw_air::cap::push(0, 5180, hw_air::origin::image, nullptr, 0, nullptr, data_frame(kOther, 100));
    (void)hw_air::cap::push(0, 5180, hw_air::origin::air, nullptr, 0, nullptr, data_frame(kOther, 200));
    freeze(true);
    chan_counts c = chan_now();
    EXPECT_EQ(c.cycle, cca(kCycle));
    EXPECT_EQ(c.tx, cca(kTx));
    EXPECT_EQ(c.rx, cca(kRx));
    EXPECT_NE(c.tx, 0u);
    EXPECT_NE(c.rx, 0u);
    freeze(false);
    /* The noise counts on top of the air: 40 % of segment 1, 10 % own. */
    ASSERT_TRUE(hw_mac_cca::noise(1, 40, 10));
    const chan_counts n0 = chan_now();
    const uint32_t cyc0 = cca(kCycle);
    wait_ms(30);
    const chan_counts n1 = chan_now();
    const uint32_t dc = cca(kCycle) - cyc0;
    EXPECT_GE(dc, 30000u);
    EXPECT_NEAR((double)(n1.seg[1] - n0.seg[1]), dc * 0.4, dc * 0.02 + 50);
    EXPECT_NEAR((double)(n1.tx - n0.tx), dc * 0.1, dc * 0.02 + 50);
    EXPECT_EQ(n1.seg[2], n0.seg[2]) << "a segment without noise stands";
    /* Stopped, the counters keep what the noise counted. */
    hw_mac_cca::noise_stop();
    const chan_counts s = chan_now();
    EXPECT_GE(s.seg[1], n1.seg[1]);
    EXPECT_GE(s.tx, n1.tx);
}

}  // namespace
