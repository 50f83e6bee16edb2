// PA droop compensation commands through calibration kind 13: the board
// data's enable byte, disable and enable of the correction, and the save
// and restore of a chain's result words, with missing records refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "phy/phycal.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace {

constexpr uint32_t B = PHY0_BASE;
constexpr uint32_t KIND_PDC = 13;
constexpr uint32_t RESULT0 = 0x2a0108, WORDS = 38;

class PdcCal : public phydev_rig::fixture {
protected:
    phydev_rig::input in_;
    std::vector<uint8_t> bdf_ = std::vector<uint8_t>(256, 1);
    uint8_t cmd_[108] = {};
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        phyWr32(in_.in.bandBdf, (uint32_t)(uintptr_t)bdf_.data());
        phyCalDbgFlags = PHYCAL_DBG_PDC;
    }
    uint32_t run(uint8_t id, uint8_t *third = nullptr)
    {
        cmd_[0] = id;
        return phyPdlCalRun(in_.p(), cmd_, third, KIND_PDC);
    }
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
};

TEST_F(PdcCal, TheBoardDataCanTurnTheCorrectionOff)
{
    hw_model::poke(B + 0x2900fc, 1);
    bdf_[128] = 0;
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(run(CAL_ENABLE), 1u);
    EXPECT_EQ(log_records::of(seq, "PDCCaL:phyPDCCal_ravelx BDF disabled").size(), 1u);
    EXPECT_EQ(peek(0x290180) & 1u, 1u) << "correction off";
    EXPECT_EQ(peek(0x2900fc) & 1u, 0u);
}

TEST_F(PdcCal, DisableAndEnable)
{
    hw_model::poke(B + 0x2900fc, 1);
    EXPECT_EQ(run(CAL_DISABLE), 1u);
    EXPECT_EQ(peek(0x290180) & 1u, 1u);
    EXPECT_EQ(peek(0x2900fc) & 1u, 0u);
    cmd_[86] = 32, cmd_[88] = 20, cmd_[90] = 100;
    EXPECT_EQ(run(CAL_ENABLE), 1u);
    EXPECT_EQ(peek(0x290180) & 1u, 0u);
    EXPECT_EQ(peek(0x2900fc) & 1u, 1u);
    EXPECT_EQ(peek(0x290198), 40u * 32);
    EXPECT_EQ(peek(0x29018c), 40u * 100);
    EXPECT_EQ(peek(0x290190), 0xffffffffu);
}

TEST_F(PdcCal, SaveAndRestoreMoveTheChainsResultWords)
{
    for (uint32_t w = 0; w < WORDS + 1; w++)
        hw_model::poke(B + RESULT0 + 0x10000 + 4 * w, 0x1000 + w);
    std::vector<uint8_t> saved(4 * (WORDS + 1), 0xEE);
    uint8_t third[12] = {};
    phyWr32(third + 8, (uint32_t)(uintptr_t)saved.data());
    cmd_[80] = 1;
    EXPECT_EQ(run(CAL_SAVE, third), 1u);
    for (uint32_t w = 0; w < WORDS; w++)
        EXPECT_EQ(phyRd32(saved.data() + 4 * w), 0x1000 + w) << w;
    EXPECT_EQ(saved[4 * WORDS], 0xEE) << "38 words, no more";

    for (uint32_t w = 0; w < WORDS; w++)
        phyWr32(saved.data() + 4 * w, 0x2000 + w);
    phyWr32(cmd_ + 76, (uint32_t)(uintptr_t)saved.data());
    cmd_[80] = 0;
    EXPECT_EQ(run(CAL_RESTORE), 1u);
    EXPECT_EQ(peek(RESULT0), 0x2000u);
    EXPECT_EQ(peek(RESULT0 + 4 * 37), 0x2000u + 37);
    EXPECT_EQ(peek(RESULT0 + 4 * 38), 0u) << "38 words, no more";
}

TEST_F(PdcCal, MissingRecordsAreRefused)
{
    hw_model::write_log_clear();
    EXPECT_EQ(run(CAL_SAVE, nullptr), 0u) << "no third record";
    uint8_t third[12] = {};
    EXPECT_EQ(run(CAL_SAVE, third), 0u) << "no destination";
    EXPECT_EQ(run(CAL_RESTORE), 0u) << "no source";
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(phyPdlCalRun(in_.p(), nullptr, nullptr, KIND_PDC), 0u);
}

}  // namespace
