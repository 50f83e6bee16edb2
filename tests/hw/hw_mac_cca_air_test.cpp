// MAC 0's channel counters while the air counts them: the cycle counter
// counts the time the MAC is tuned, the busy counter the time a CW
// interferer at or above the busy level is on its channel and the frames
// there, the receive and receive-for-us counters the air time of others'
// frames on its channel; the freeze bit holds the counts still.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "hw/hw_air.h"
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

}  // namespace
