// The TI-ADC calibration through phyPdlCalRun kind 5: the even and odd DC
// and powers come from the model's calibration-information memory at the
// end of each recipe.
#include <gtest/gtest.h>

#include "hw/hw_phy_cal.h"
#include "phy/phycal.h"
#include "tests/support/phycal_rig.h"

using phycal_rig::cal_input;
using phycal_rig::reg;
using phycal_rig::set_reg;

namespace {

struct phase_words {
    int32_t evenI, evenQ, oddI, oddQ;
    uint32_t pwrEven, pwrOdd;
};
void put_tiadc(uint32_t chain, const phase_words &p)
{
    const uint32_t mem = hw_phy_cal::CALINFO0 + chain * 0x4000u;
    hw_model::poke(mem + 0, ((uint32_t)p.evenI & 0x3FFu) | (((uint32_t)p.evenQ & 0x3FFu) << 16));
    hw_model::poke(mem + 8, p.pwrEven);
    hw_model::poke(mem + 12, 0);
    hw_model::poke(mem + 16, ((uint32_t)p.oddI & 0x3FFu) | (((uint32_t)p.oddQ & 0x3FFu) << 16));
    hw_model::poke(mem + 24, p.pwrOdd);
    hw_model::poke(mem + 28, 0);
}

class TiAdc : public phycal_rig::fixture {
protected:
    phydev_rig::input in;
    void SetUp() override
    {
        phycal_rig::fixture::SetUp();
        in.in.bwCode = 2; /* 80 MHz */
    }
    uint32_t run()
    {
        cal_input ci(1, 8);
        return phyPdlCalRun(in.p(), ci.p(), nullptr, 5);
    }
    /* The first recipe leaves first on both chains, every later one second. */
    static void recipes(const phase_words &first, const phase_words &second)
    {
        hw_phy_cal::on_done([first, second](hw_phy_cal::recipe, uint32_t n) {
            for (uint32_t c = 0; c < 2; c++)
                put_tiadc(c, n == 1 ? first : second);
        });
    }
};

TEST_F(TiAdc, OnlyEightyAndOneSixtyCalibrate)
{
    for (uint8_t bw : {0, 1, 8}) {
        in.in.bwCode = bw;
        hw_model::write_log_clear();
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(run(), 1u);
        EXPECT_EQ(log_records::of(seq, "BW = %d, only 80/160 need TIADC cal"),
                  (std::vector<std::vector<uint32_t>>{{cal_bw_class(bw)}}));
        EXPECT_TRUE(hw_model::write_log().empty());
    }
}

TEST_F(TiAdc, DcUpdatesAtTheCorrectionsReachAndADoneRunIsNotRepeated)
{
    struct dc_case {
        int32_t residue;
        int32_t kept;
    };
    for (const dc_case &c : {dc_case{-55, 55}, dc_case{-56, 0}, dc_case{55, -55}, dc_case{56, 0}}) {
        SCOPED_TRACE(c.residue);
        phycal_forget();
        hw_phy_cal::install();
        recipes({10, 10, 10 + c.residue, 10 + c.residue, 1000, 1000}, {3, 3, 3, 3, 1000, 1000});
        EXPECT_EQ(run(), 1u);
        EXPECT_EQ(hw_phy_cal::recipes(hw_phy_cal::recipe::cal), 2u);
        EXPECT_EQ(reg(0x2A01A4u) & 0x1FFu, (uint32_t)c.kept & 0x1FFu);
        EXPECT_EQ((reg(0x2B01A4u) >> 16) & 0x1FFu, (uint32_t)c.kept & 0x1FFu);
        /* The correction is left off until an enable. */
        EXPECT_EQ(reg(0x2901B4u) & 1u, 0u);
        hw_model::write_log_clear();
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(run(), 1u);
        EXPECT_EQ(log_records::of(seq, "TIADC calibration has been done before, no need to do cal again").size(), 1u);
        EXPECT_TRUE(hw_model::write_log().empty());
        cal_input en(4, 8);
        phyPdlCalRun(in.p(), en.p(), nullptr, 5);
        EXPECT_EQ(reg(0x2901B4u) & 1u, 1u);
        EXPECT_EQ(reg(0x2A01A4u) & 0x1FFu, (uint32_t)c.kept & 0x1FFu);
    }
}

TEST_F(TiAdc, GainFromThePowersSignedBelowUnity)
{
    struct gain_case {
        uint32_t even, odd;
        uint32_t gain;
    };
    for (const gain_case &c :
         {gain_case{1000, 0, 258}, gain_case{1024, 1024, 256}, gain_case{512, 1024, 192}, gain_case{2048, 1024, 384}}) {
        SCOPED_TRACE(c.even);
        phycal_forget();
        hw_phy_cal::install();
        recipes({0, 0, 0, 0, c.even, c.odd}, {0, 0, 0, 0, c.even, c.odd});
        const uint32_t seq = log_records::mark();
        run();
        const auto g = log_records::of(seq, "residue gain: chain%d DCO_GAIN_I = %d");
        ASSERT_EQ(g.size(), 4u);
        EXPECT_EQ(g[0], (std::vector<uint32_t>{0, c.gain}));
    }
}

TEST_F(TiAdc, TimeOutDisablesTheCorrectionRestoresAndLeavesCalMode)
{
    set_reg(0x291A90u, 0x0000AB05u);
    set_reg(0x29185Cu, 0x00000040u);
    hw_phy_cal::trigger_reads(hw_phy_cal::NEVER);
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(log_records::of(seq, "TIADC CAL fail! disable TIADC Correction").size(), 1u);
    EXPECT_EQ(phycal_rig::pdl_records(seq, "phyTIAdcCal"), (std::vector<std::vector<uint32_t>>{{0, 1, 1}}));
    EXPECT_EQ(reg(0x291A90u), 0x0000AB05u);
    EXPECT_EQ(reg(0x29185Cu), 0x00000040u);
    EXPECT_EQ(reg(0x2901B4u) & 1u, 0u);
    EXPECT_EQ(reg(0x2901B0u) & (1u << 24), 0u);
    EXPECT_EQ(reg(0x2900C8u) & (1u << 14), 0u);
    /* Not done: the next run calibrates again. */
    hw_phy_cal::trigger_reads(1);
    const uint32_t again = log_records::mark();
    run();
    EXPECT_TRUE(log_records::of(again, "TIADC calibration has been done before, no need to do cal again").empty());
    EXPECT_EQ(hw_phy_cal::recipes(hw_phy_cal::recipe::cal), 2u);
}

}  // namespace
