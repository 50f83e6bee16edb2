// The board-data chip class's temperature of the 2.4 GHz radio: the
// hottest valid sensor reading, kept within 30 degrees of the running
// average of the last ten and averaged with them, or the PHY debug
// temperature override while it is on; nothing for another radio or
// without a valid reading.  The sensors are the hardware model's
// status block, which the class reads through hwio.
#include <gtest/gtest.h>

#include <vector>

#include "hw/hw_tsens.h"
#include "kora/kora.h"
#include "phy/hca_HwComponentTrx_bdf.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "tests/support/bdf_board_rig.h"

namespace {

class BdfTemp : public bdf_board_rig::BoardData {
protected:
    void SetUp() override
    {
        BoardData::SetUp();
        saved_band_ = kora_thread_ucb()[KORA_UCB_BAND];
        kora_ucb_set(KORA_UCB_BAND, 2);
        ASSERT_TRUE(hw_tsens::install());
        g_phyrf_bdf_temp_ring = {};
    }
    void TearDown() override
    {
        hw_tsens::uninstall();
        g_phyrf_bdf_temp_ring = {};
        kora_ucb_set(KORA_UCB_BAND, saved_band_);
        BoardData::TearDown();
    }
    /* Sensor s's first reading valid at tenths of a degree. */
    static void sensor(uint32_t s, int32_t tenths) { ASSERT_TRUE(hw_tsens::set_reading(s, 0, tenths)); }
    uint16_t read()
    {
        uint16_t out[2] = {0xAAAA, 0xAAAA};
        send(0x11606, {hcaPtrWord(&phy_), hcaPtrWord(out), 1});
        EXPECT_EQ(out[1], 0xAAAA) << "one entry asked for";
        return out[0];
    }
    phyrf_phy_ctx phy_{};
    uint32_t saved_band_ = 0;
};

TEST_F(BdfTemp, AReadingFarFromTheAverageIsKeptWithinThirtyDegrees)
{
    const struct {
        int32_t first, second;
        int32_t stored;
    } rows[] = {{400, 850, 70}, {400, 690, 69}, {400, -50, 10}, {400, 100, 10}, {400, 110, 11}, {400, 400, 40}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.first << " then " << r.second);
        g_phyrf_bdf_temp_ring = {};
        sensor(14, r.first);
        EXPECT_EQ(read(), r.first / 10);
        sensor(14, r.second);
        EXPECT_EQ(read(), (r.first / 10 + r.stored) / 2) << "the ring's average";
        EXPECT_EQ(g_phyrf_bdf_temp_ring.t[1], r.stored);
    }
}

TEST_F(BdfTemp, TheHottestOfTheLastThreeSensorsCounts)
{
    const struct {
        const char *what;
        std::vector<std::pair<uint32_t, int32_t>> sensors;
        bool global_valid;
        uint16_t want;
    } rows[] = {{"hottest of 13-15", {{13, 300}, {14, 550}, {15, 420}}, false, 55},
                {"sensors 11 and 12 do not count", {{11, 900}, {12, 900}, {15, 250}}, false, 25},
                {"no valid sensor", {}, false, 255},
                {"only 11 and 12", {{11, 500}, {12, 500}}, false, 255},
                {"below zero, as a signed entry", {{13, -120}}, false, (uint16_t)-12}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        hw_tsens::clear();
        g_phyrf_bdf_temp_ring = {};
        for (const auto &[s, t] : r.sensors)
            sensor(s, t);
        EXPECT_EQ(read(), r.want);
    }
    /* The global flag makes an unflagged word count. */
    hw_tsens::clear();
    g_phyrf_bdf_temp_ring = {};
    ASSERT_TRUE(hw_tsens::set_reading(15, 0, 330, false));
    EXPECT_EQ(read(), 255);
    hw_tsens::global_valid(true);
    EXPECT_EQ(read(), 33);
}

TEST_F(BdfTemp, EachSensorGivesItsFirstValidReadingOfThree)
{
    /* Sensor 13's words {reading 0, 1, 2} as {tenths, valid}; sensor 15
     * reads 10 degrees throughout, so a sensor 13 without a valid word
     * leaves 10. */
    struct word {
        int32_t tenths;
        bool valid;
    };
    const struct {
        const char *what;
        word w[3];
        uint16_t want;
    } rows[] = {{"the first word", {{500, true}, {700, true}, {900, true}}, 50},
                {"past an invalid first", {{900, false}, {600, true}, {800, true}}, 60},
                {"the last one", {{900, false}, {900, false}, {400, true}}, 40},
                {"none valid", {{900, false}, {900, false}, {900, false}}, 10}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        hw_tsens::clear();
        g_phyrf_bdf_temp_ring = {};
        for (uint32_t k = 0; k < 3; k++)
            ASSERT_TRUE(hw_tsens::set_reading(13, k, r.w[k].tenths, r.w[k].valid));
        ASSERT_TRUE(hw_tsens::set_reading(15, 0, 100));
        EXPECT_EQ(read(), r.want);
    }
}

TEST_F(BdfTemp, ThePlatformAtOneTemperatureReadsItAndNoReadingAfterwardsIsNone)
{
    /* What the air's temperature message sets: every sensor's words. */
    ASSERT_TRUE(hw_tsens::set_temperature(-155));
    EXPECT_EQ(read(), (uint16_t)-15) << "tenths dropped toward zero";
    g_phyrf_bdf_temp_ring = {};
    ASSERT_TRUE(hw_tsens::set_temperature(620));
    EXPECT_EQ(read(), 62);
    g_phyrf_bdf_temp_ring = {};
    ASSERT_TRUE(hw_tsens::set_temperature(620, false));
    EXPECT_EQ(read(), 255);
}

/* The override (PHY debug command 86) answers its value in place of the
 * average while it is on, and the ring still takes the sensors' reading;
 * without a reading there is nothing to answer, override or not. */
TEST_F(BdfTemp, TheDebugTemperatureOverrideStandsInForTheAverageWhileItIsOn)
{
    phyrf_debug_config *d = phyrf_reset_GetDebugConfig();
    const phyrf_debug_config saved = *d;
    const struct {
        const char *what;
        bool reading, on;
        int8_t value;
        uint16_t want;
    } rows[] = {{"on, below zero", true, true, -5, (uint16_t)-5},
                {"on", true, true, 60, 60},
                {"off", true, false, -5, 40},
                {"on without a reading", false, true, -5, 255}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        hw_tsens::clear();
        g_phyrf_bdf_temp_ring = {};
        if (r.reading)
            sensor(14, 400);
        d->flags = r.on ? saved.flags | PHYRF_DBG_TEMP_OVERRIDE : saved.flags & ~PHYRF_DBG_TEMP_OVERRIDE;
        d->tempOverride = r.value;
        EXPECT_EQ(read(), r.want);
        EXPECT_EQ(g_phyrf_bdf_temp_ring.count, r.reading ? 1u : 0u);
        if (r.reading)
            EXPECT_EQ(g_phyrf_bdf_temp_ring.t[0], 40) << "the ring keeps the sensors' reading";
    }
    *d = saved;
}

TEST_F(BdfTemp, AnotherRadioReadsNoTemperature)
{
    kora_ucb_set(KORA_UCB_BAND, 1);
    sensor(14, 400);
    uint16_t out[2] = {0, 0};
    send(0x11606, {hcaPtrWord(&phy_), hcaPtrWord(out), 2});
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(g_phyrf_bdf_temp_ring.count, 0u);
}

TEST_F(BdfTemp, AWordNamingNoPhyReadsWithBothChains)
{
    /* No PHY to ask for the chain masks: both chains of mask 3 get the
     * temperature, and nothing stops the image. */
    sensor(13, 370);
    uint16_t out[3] = {0, 0, 0xAAAA};
    send(0x11606, {0, hcaPtrWord(out), 2});
    EXPECT_EQ(out[0], 37);
    EXPECT_EQ(out[1], 37);
    EXPECT_EQ(out[2], 0xAAAA);
}

}  // namespace
