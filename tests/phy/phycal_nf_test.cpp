// The noise-floor calibration through the chip layer's API ids 362 and
// 160-163, as the transceiver's handlers call them on the baseband's
// global PHY input: poll budget, time-out, measure-only requests, the
// words moved per bandwidth class and the result reads.
#include <gtest/gtest.h>

#include <cstring>

#include "hw/hw_phy_cal.h"
#include "phy/phycal.h"
#include "tests/support/phycal_rig.h"

using phycal_rig::cal_input;
using phycal_rig::reg;
using phycal_rig::set_reg;

namespace {

// Each test builds a request with req(), sends it through cal() or an API id, and checks the
// registers written, the log records and the recipes started. The request's flags choose the path:
// bit 0 loads fixed values from src, bit 1 measures without loading, bit 2 changes the poll
// budget, and bits 11 and 12 turn tracking on and off. Results that are read back arrive in dst,
// which the call reaches through the address stored in res. The PHY input is global state, so the
// fixture sets it up before each test and clears it afterwards.
constexpr const char *kTimedOut = "phyNFCal: CAL Timed out...!!! loopCount = %d, maxLoopCount = %d";
constexpr const char *kSuccess = "phyNFCal: CAL Success..!!! loopCount = %d, maxLoopCount = %d";

class NoiseFloor : public phycal_rig::fixture {
protected:
    // Both buffers hold 16 words, eight for each of two chains. Chain 1 starts at byte 32 even
    // when the bandwidth class uses fewer words.
    uint8_t src[64] = {};
    uint8_t dst[64] = {};
    uint8_t res[8] = {};
    void SetUp() override
    {
        phycal_rig::fixture::SetUp();
        phyCalDbgFlags = PHYCAL_DBG_NF;
        global(0);
        phyWr32(res + 4, (uint32_t)(uintptr_t)dst);
    }
    void TearDown() override
    {
        // The global input outlives the fixture object, so it is zeroed here to keep a test's
        // bandwidth from reaching later tests.
        memset(phyDevGetGlobalInput(), 0, sizeof(phyInput));
        phycal_rig::fixture::TearDown();
    }
    // The whole structure is replaced, so fields other than the bandwidth code go back to the
    // rig's starting values.
    static void global(uint8_t bwCode)
    {
        phydev_rig::input in;
        in.in.bwCode = bwCode;
        *phyDevGetGlobalInput() = in.in;
    }
    cal_input req(uint8_t cca, uint32_t flags, uint32_t type = 0)
    {
        cal_input r(0, 44);
        // The value 0x5A in byte 32 is a marker: the fixed-value test looks for it in the low byte
        // of +0x2001E0.
        r.byte(8, cca).word(12, flags).word(20, type).addr(28, src).byte(32, 0x5A);
        return r;
    }
    uint32_t cal(cal_input &r) { return phyDevNoiseFloorCal(r.p(), res); }
};

TEST_F(NoiseFloor, PollBudgetByCountAndShortWait)
{
    hw_phy_cal::nf_polls(hw_phy_cal::NEVER);
    struct budget_case {
        uint8_t cca;
        uint32_t flags;
        uint32_t max;
    };
    // Counts 0, 8 and 15 share the budget of 650, a count of 1 gets sixty times as much, and the
    // short wait with a count of 3 gives 1560.
    for (const budget_case &c : {budget_case{0, 0, 650},
                                 budget_case{8, 0, 650},
                                 budget_case{15, 0, 650},
                                 budget_case{3, 1u << 2, 1560},
                                 budget_case{1, 0, 39000}}) {
        SCOPED_TRACE(c.cca);
        auto r = req(c.cca, c.flags);
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(cal(r), 0u);
        // Both logged values equal the budget, so the loop used up its polls before it gave up.
        EXPECT_EQ(log_records::of(seq, kTimedOut), (std::vector<std::vector<uint32_t>>{{c.max, c.max}}));
    }
}

TEST_F(NoiseFloor, DoneOnTheLastPollIsATimeOutAndLoadsNothing)
{
    // The result counts only if it arrives before the loop count reaches the budget. Done at 649
    // is a success, while done at 650 is already a time-out.
    for (uint32_t done : {650u, 649u}) {
        SCOPED_TRACE(done);
        hw_phy_cal::install();
        hw_phy_cal::nf_polls(done);
        for (uint32_t c = 0; c < 2; c++)
            set_reg(0x20C320u + c * 0x1000u, 0x00400030u + c);
        // Zeroing the target lets the time-out case prove that no measured value was loaded.
        set_reg(0x20C0A0u, 0);
        hw_model::write_log_clear();
        auto r = req(0, 0);
        const uint32_t seq = log_records::mark();
        const bool ok = done < 650u;
        EXPECT_EQ(cal(r), ok ? 1u : 0u);
        EXPECT_EQ(log_records::of(seq, ok ? kSuccess : kTimedOut), (std::vector<std::vector<uint32_t>>{{done, 650}}));
        EXPECT_EQ(phycal_rig::writes_to(0x20C0A0u).size(), ok ? 1u : 0u);
        EXPECT_EQ(reg(0x20C0A0u), ok ? 0x00400030u : 0u);
        EXPECT_EQ(reg(0x2001D0u) & (1u << 8), 0u);
        // The upper half holds two threshold bytes, and both end at 0x80 whether the measurement
        // succeeded or timed out.
        EXPECT_EQ(reg(0x2001D0u) >> 16, 0x8080u);
    }
}

TEST_F(NoiseFloor, MeasureOnlyRequestLoadsNothing)
{
    hw_phy_cal::nf_polls(5);
    set_reg(0x20C320u, 0x11112222u);
    auto r = req(0, 1u << 1);
    EXPECT_EQ(cal(r), 1u);
    // The measurement itself must run, which separates this request from one that is ignored.
    EXPECT_EQ(hw_phy_cal::recipes(hw_phy_cal::recipe::nf), 1u);
    EXPECT_TRUE(phycal_rig::writes_to(0x20C0A0u).empty());
    EXPECT_EQ(phycal_rig::writes_to(0x2001E0u).size(), 0u);
}

TEST_F(NoiseFloor, FixedValuesMoveTheClassesWordsPerChain)
{
    struct class_case {
        uint8_t bwCode;
        uint32_t words;
    };
    for (const class_case &c : {class_case{0, 1}, class_case{2, 2}, class_case{3, 4}, class_case{8, 8}}) {
        SCOPED_TRACE(c.bwCode);
        global(c.bwCode);
        // The words are numbered, so the value 0xA0000008 in chain 1's registers shows that its
        // data starts at source word 8 in each class.
        for (uint32_t i = 0; i < 16; i++)
            phyWr32(src + 4 * i, 0xA0000000u + i);
        hw_model::write_log_clear();
        auto r = req(0, 1u);
        EXPECT_EQ(cal(r), 1u);
        // The window of 0x20 bytes spans eight words, so a class that moved too many words would
        // be counted too.
        EXPECT_EQ(phycal_rig::writes_in(0x20C0A0u, 0x20), c.words);
        EXPECT_EQ(phycal_rig::writes_in(0x20D0A0u, 0x20), c.words);
        EXPECT_EQ(reg(0x20D0A0u), 0xA0000008u);
        EXPECT_EQ(reg(0x20D090u), 0xA0000008u);
        EXPECT_EQ(reg(0x2001E0u) & 0xFFu, 0x5Au);
        EXPECT_EQ(hw_phy_cal::recipes(hw_phy_cal::recipe::nf), 0u);
    }
}

TEST_F(NoiseFloor, ReadResultTypeSelectsMinimaOrAverages)
{
    set_reg(0x20C300u, 0x1111u);
    set_reg(0x20D300u, 0x2222u);
    set_reg(0x20C320u, 0x3333u);
    set_reg(0x20D320u, 0x4444u);
    struct read_case {
        uint32_t type;
        uint32_t c0, c1;
    };
    for (const read_case &c :
         {read_case{64, 0x1111, 0x2222}, read_case{1024, 0x3333, 0x4444}, read_case{7, 0x3333, 0x4444}}) {
        // The buffer is cleared so that the result of the previous type cannot satisfy the checks.
        memset(dst, 0, sizeof(dst));
        auto r = req(0, 0, c.type);
        EXPECT_EQ(phyDevApiCall(phyDevGetGlobalInput(), r.p(), res, 163), 1u);
        EXPECT_EQ(phyRd32(dst), c.c0) << c.type;
        EXPECT_EQ(phyRd32(dst + 32), c.c1) << c.type;
    }
    /* The register access reads the loaded values for other types. */
    set_reg(0x20C0A0u, 0x5555u);
    // Type 7 gives the averages through id 163, but through id 162 it gives the loaded value at
    // +0x20C0A0.
    auto r = req(0, 0, 7);
    phyDevApiCall(phyDevGetGlobalInput(), r.p(), res, 162);
    EXPECT_EQ(phyRd32(dst), 0x5555u);
    /* Control bits and the status log. */
    auto bits = req(0, 0);
    bits.byte(26, 9).byte(27, 0);
    phyDevApiCall(phyDevGetGlobalInput(), bits.p(), nullptr, 161);
    EXPECT_EQ(reg(0x200398u) & 0x18u, 0x08u);
    // The log splits this word into a count of 5 in the low bits, 0x81 in bits 16-23 and 0x82 in
    // bits 24-31.
    set_reg(0x2001D0u, 0x82810005u);
    const uint32_t seq = log_records::mark();
    phyDevApiCall(phyDevGetGlobalInput(), nullptr, nullptr, 160);
    EXPECT_EQ(log_records::of(seq, "NFCAL phyId %u, phy_idx %d, ccaCountMax %u, firPwrThrdB2 %u, relPwrThrdB2 %u"),
              (std::vector<std::vector<uint32_t>>{{0, 0, 5, 0x81, 0x82}}));
}

TEST_F(NoiseFloor, ContinuousTrackingOnAndOff)
{
    auto on = req(0, 1u << 11);
    EXPECT_EQ(cal(on), 1u);
    EXPECT_EQ(reg(0x2001D4u) & 1u, 1u);
    // Tracking sets both threshold bytes to 0x82, where a single calibration leaves 0x80.
    EXPECT_EQ(reg(0x2001D0u) >> 16, 0x8282u);
    auto off = req(0, 1u << 12);
    EXPECT_EQ(cal(off), 1u);
    EXPECT_EQ(reg(0x2001D4u) & 1u, 0u);
    EXPECT_EQ(reg(0x2001D0u) & (1u << 8), 0u);
    // Switching tracking on or off changes control registers and returns 1 without starting a
    // recipe.
    EXPECT_EQ(hw_phy_cal::recipes(hw_phy_cal::recipe::nf), 0u);
    /* No request record: nothing done. */
    EXPECT_EQ(phyDevNoiseFloorCal(nullptr, res), 0u);
}

}  // namespace
