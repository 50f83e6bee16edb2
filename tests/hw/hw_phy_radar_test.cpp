// The PHY's radar report in the model: a radar on the channel a MAC is
// tuned to becomes a record in that PHY's report, read word by word
// through hwio and dropped by a write of POP, and the detector's line
// pulses once per record; a radar on another channel, or beyond the
// report's room, is not reported.
#include <gtest/gtest.h>

#include "chips/int/phy.h"
#include "hw/hw_air.h"
#include "hw/hw_model.h"
#include "hw/hw_phy_radar.h"
#include "hw/hwio.h"
#include "kora/kora.h"

namespace {

constexpr uint32_t kHome = 5260;
const uint32_t kRegs = PHY_BASE(0);

uint32_t reg(uint32_t off) { return hwio_read(PHY_RADAR_REG(kRegs, off)); }

class HwPhyRadar : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hw_air::install());
        hw_air::reset();
        ASSERT_TRUE(hw_phy_radar::install());
        hwio_write(hw_air::BASE + hw_air::REG_CHAN, kHome);
        /* A pulse an earlier test left unacknowledged stays pending on the
         * line and would be delivered at registration. */
        kora_intr_clear(hw_phy_radar::RADAR_LINE);
        kora_signal_init(&sig_);
        ASSERT_EQ(kora_intr_register(hw_phy_radar::RADAR_LINE, &sig_, kBit), KORA_EOK);
    }
    void TearDown() override
    {
        kora_intr_deregister(hw_phy_radar::RADAR_LINE);
        kora_signal_destroy(&sig_);
        hw_phy_radar::uninstall();
        hw_air::reset();
    }
    /* One pulse was delivered since the last call (and is acknowledged). */
    bool pulsed()
    {
        const bool got = (kora_signal_get(&sig_) & kBit) != 0;
        kora_signal_clear(&sig_, kBit);
        kora_intr_ack(hw_phy_radar::RADAR_LINE);
        return got;
    }
    static constexpr uint32_t kBit = 0x10;
    kora_signal_t sig_;
};

TEST_F(HwPhyRadar, ARadarOnTheMacsChannelIsReportedWordByWordAndPoppedOldestFirst)
{
    EXPECT_EQ(reg(PHY_RADAR_COUNT_OFF), 0u);
    EXPECT_EQ(reg(PHY_RADAR_REC_OFF), 0u) << "no record reads 0";
    ASSERT_TRUE(hw_phy_radar::radar(kHome, 5, 0, 0));
    EXPECT_TRUE(pulsed());
    ASSERT_TRUE(hw_phy_radar::radar(kHome, -25, 1, 1));
    EXPECT_TRUE(pulsed());
    EXPECT_EQ(reg(PHY_RADAR_COUNT_OFF), 2u);
    struct rec {
        uint32_t w[4];
    };
    /* Golden words: pdev 0, no flags, {detector, segment, sub-channel,
     * chirp} bytes, the offset in two's complement. */
    const rec want[] = {{{0, 0, 0x00000000u, 5}}, {{0, 0, 0x01000100u, 0xFFFFFFE7u}}};
    for (const rec &r : want) {
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(reg(PHY_RADAR_REC_OFF + 4 * i), r.w[i]) << "word " << i;
        hwio_write(PHY_RADAR_REG(kRegs, PHY_RADAR_POP_OFF), 1);
    }
    EXPECT_EQ(reg(PHY_RADAR_COUNT_OFF), 0u);
    hwio_write(PHY_RADAR_REG(kRegs, PHY_RADAR_POP_OFF), 1);
    EXPECT_EQ(reg(PHY_RADAR_COUNT_OFF), 0u) << "a pop of an empty report changes nothing";
    hwio_write(PHY_RADAR_REG(kRegs, PHY_RADAR_COUNT_OFF), 7);
    EXPECT_EQ(reg(PHY_RADAR_COUNT_OFF), 0u) << "the count is read-only";
}

TEST_F(HwPhyRadar, ARadarElsewhereOrBeyondTheRoomIsNotReported)
{
    EXPECT_FALSE(hw_phy_radar::radar(5300, 5, 0, 0)) << "no MAC on 5300 MHz";
    EXPECT_FALSE(pulsed());
    EXPECT_FALSE(hw_phy_radar::radar(0, 0, 0, 0));
    uint32_t taken = 0;
    while (hw_phy_radar::radar(kHome, 0, 0, 0) && taken < 100)
        taken++;
    EXPECT_EQ(taken, hw_phy_radar::MAX_RECORDS);
    EXPECT_EQ(reg(PHY_RADAR_COUNT_OFF), hw_phy_radar::MAX_RECORDS);
    EXPECT_EQ(hw_phy_radar::waiting(0), hw_phy_radar::MAX_RECORDS);
    EXPECT_EQ(hw_phy_radar::waiting(2), 0u);
}

}  // namespace
