// The RxDCO calibration through phyPdlCalRun kind 0: the recipe's result
// words come from the hardware model's hook; validation limits, the table
// a chain gets, the attempts over the ODAC ranges, the gain LUT by front
// end, the LNA-setting runs and the result formats.
#include <gtest/gtest.h>

#include <cstring>

#include "hw/hw_phy_cal.h"
#include "phy/phycal.h"
#include "tests/support/phycal_rig.h"

using phycal_rig::cal_input;
using phycal_rig::dco_gain;
using phycal_rig::reg;
using phycal_rig::set_reg;

namespace {

// A table is 256 words, 0x400 bytes, and the tables follow one another, so table 2 starts at
// TABLE0 + 0x800.
constexpr uint32_t TABLE0 = 0x2E4000u;

class RxDco : public phycal_rig::fixture {
protected:
    phydev_rig::input in;
    std::vector<uint8_t> lut = std::vector<uint8_t>(2050, 0xEE);
    uint8_t save[16] = {};
    uint32_t run(uint8_t format = 0, uint8_t forceTrsw = 0)
    {
        cal_input ci(1);
        ci.byte(6, format).byte(7, forceTrsw).addr(8, lut.data());
        return phyPdlCalRun(in.p(), ci.p(), save, 0);
    }
    uint16_t lut16(uint32_t off) const { return (uint16_t)(lut[off] | (lut[off + 1] << 8)); }
    // A result that passes validation: flag 1, both codes within the limits and no residual. The
    // tables store a code plus 256, modulo 512, so 200 becomes 456 and 300 becomes 44.
    static dco_gain good(uint32_t re = 200, uint32_t im = 300) { return {1, re, im, 0, 0}; }
};

TEST_F(RxDco, ValidationLimitsOfCodesAndResiduals)
{
    struct limit_case {
        uint32_t re, im;
        int32_t resRe, resIm;
        uint32_t rc;
    };
    for (const limit_case &c : {limit_case{491, 20, 0, 0, 1},
                                limit_case{492, 200, 0, 0, 0},
                                limit_case{200, 19, 0, 0, 0},
                                limit_case{20, 491, -50, 50, 1},
                                limit_case{200, 200, -51, 0, 0},
                                limit_case{200, 200, 0, 51, 0}}) {
        SCOPED_TRACE(std::to_string(c.re) + "/" + std::to_string(c.im) + " res " + std::to_string(c.resRe));
        // Installed anew for each case so that the recipe count below starts from 0 and reads 1 or
        // 4 for this case alone.
        hw_phy_cal::install();
        phycal_rig::dco_results(std::vector<dco_gain>(6, dco_gain{1, c.re, c.im, c.resRe, c.resIm}));
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(run(), c.rc);
        EXPECT_EQ(phycal_rig::pdl_records(seq, "phyRxDCOCal"), (std::vector<std::vector<uint32_t>>{{0, 1, c.rc}}));
        /* A failing attempt moves to the next range: four recipes. */
        EXPECT_EQ(hw_phy_cal::recipes(hw_phy_cal::recipe::cal), c.rc ? 1u : 4u);
    }
}

TEST_F(RxDco, TwentyMhzTakesTheTrimmedMeanIntoEveryEntry)
{
    std::vector<dco_gain> g;
    // The smallest and largest codes are dropped: (110 + 120 + 130 + 140) / 4 = 125, stored as
    // 381. A plain mean would be 150, stored as 406, so the outlier 300 would show. Q is 250
    // throughout, stored as 506.
    for (uint32_t re : {100u, 110u, 120u, 130u, 140u, 300u})
        g.push_back({1, re, 250, 0, 0});
    phycal_rig::dco_results(g);
    in.in.bwCode = 0;
    EXPECT_EQ(run(), 1u);
    for (uint32_t e : {0u, 100u, 255u}) {
        EXPECT_EQ(lut16(1024 + 2 * e), 381u) << e;
        EXPECT_EQ(lut16(2 * e), 506u) << e;
        EXPECT_EQ(reg(TABLE0 + 4 * e), 506u | (381u << 9)) << e;
    }
}

TEST_F(RxDco, AChainGetsGainZeroValuesOrTheZeroTable)
{
    in.in.bwCode = 1;
    phyCalDbgFlags = PHYCAL_DBG_RXDCO;
    struct chain_case {
        bool gain0ok;
        uint32_t rc;
        uint16_t i, q;
        uint16_t range;
    };
    for (const chain_case &c : {chain_case{true, 0, 40 + 256, 60 + 256, 2}, chain_case{false, 0, 0, 0, 0}}) {
        SCOPED_TRACE(c.gain0ok);
        std::vector<dco_gain> g(6, good());
        g[0] = c.gain0ok ? good(40, 60) : dco_gain{0, 40, 60, 0, 0};
        // Gain 5 fails in both cases, which fails each range and so the run. If gain 0 passed, its
        // codes still fill the table, 40 and 60 stored as 296 and 316; if it did not, the table is
        // all 0.
        g[5] = {0, 200, 300, 0, 0};
        hw_phy_cal::install();
        phycal_rig::dco_results(g);
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(run(), c.rc);
        EXPECT_EQ(lut16(1024), c.i);
        EXPECT_EQ(lut16(0), c.q);
        EXPECT_EQ(lut16(2048), c.range);
        EXPECT_EQ(reg(TABLE0 + 4 * 255), (uint32_t)c.q | ((uint32_t)c.i << 9) | ((uint32_t)c.range << 18));
        EXPECT_EQ(
            log_records::of(seq, "RXDCO: FORCETRSW happened !! Hence using the passing MIN GAIN index value for LUTS")
                .size(),
            c.gain0ok ? 1u : 0u);
        EXPECT_EQ(log_records::of(seq, "RXDCO: Failed in all tries!").size(), 1u);
    }
}

TEST_F(RxDco, FourTimeOutsFailTheRun)
{
    phyCalDbgFlags = PHYCAL_DBG_RXDCO;
    hw_phy_cal::trigger_reads(hw_phy_cal::NEVER);
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(log_records::of(seq, "RXDCO: Range Iteration - %d Status -  HW cal timeout"),
              (std::vector<std::vector<uint32_t>>{{4}, {3}, {2}, {1}}));
    EXPECT_EQ(log_records::of(seq, "RXDCO: Failed in all tries!").size(), 1u);
    EXPECT_EQ(reg(0x291900u) & (1u << 6), 0u);
}

TEST_F(RxDco, GainLutEntryFollowsTheFrontEnd)
{
    std::vector<uint8_t> bdf(1024, 0);
    for (bool external : {true, false}) {
        SCOPED_TRACE(external);
        bdf[678] = external ? 0 : 1;
        phyWr32(in.in.bandBdf, (uint32_t)(uintptr_t)bdf.data());
        phycal_rig::dco_results(std::vector<dco_gain>(6, good()));
        set_reg(0x2E0084u, 4u << 16);
        run();
        const uint32_t want = external ? 0xFE4Au : 0x3E9Eu;
        /* Entries 4-9 from the start index, both halves. */
        EXPECT_EQ(reg(0x2E5000u + 8), want | (want << 16));
        EXPECT_EQ(reg(0x2E5000u + 512u + 16), want | (want << 16));
        EXPECT_EQ(in.in.feType[0], external ? 1u : 0u);
    }
}

/* A start index the hardware puts near the end of a half fills the
 * half up to its last entry and writes nothing past it. */
TEST_F(RxDco, GainLutEntriesStopAtTheEndOfTheirHalf)
{
    struct start_case {
        uint32_t start, written;
    };
    // Six entries are due from the start index. From 250 they just fit, 250 to 255; from 252 four
    // fit and from 255 one.
    for (const start_case &c : {start_case{250, 6}, start_case{252, 4}, start_case{255, 1}}) {
        SCOPED_TRACE(c.start);
        hw_phy_cal::install();
        phycal_rig::dco_results(std::vector<dco_gain>(6, good()));
        set_reg(0x2E0084u, c.start << 16);
        for (uint32_t a = 0x2E5000u; a < 0x2E5408u; a += 4)
            set_reg(a, 0xA5A5A5A5u);
        hw_model::write_log_clear();
        run();
        const uint16_t want = 0xFE4Au; /* no board data: the external front end */
        for (uint32_t half = 0; half < 2; half++) {
            uint32_t n = 0;
            for (uint32_t e = 0; e < 256; e++) {
                const uint32_t w = reg(0x2E5000u + half * 512u + 4u * (e / 2u));
                const uint16_t v = (uint16_t)((e & 1u) ? w >> 16 : w);
                if (v == want) {
                    // An overrun of the first half would land at the start of the second, where an
                    // entry below the start index gives it away.
                    EXPECT_GE(e, c.start) << half;
                    n++;
                }
            }
            EXPECT_EQ(n, c.written) << half;
        }
        /* The words past the second half keep their value. */
        EXPECT_EQ(reg(0x2E5400u), 0xA5A5A5A5u);
        EXPECT_EQ(reg(0x2E5404u), 0xA5A5A5A5u);
    }
}

/* With a table offset in bits 24-31 of +0x2E0080 the run and the
 * restore write the table from the offset up to its end and nothing of
 * the table after it. */
TEST_F(RxDco, AnOffsetTableStopsAtItsEnd)
{
    constexpr uint32_t kOffset = 16, kSentinel = 0xA5A5A5A5u;
    const uint32_t table1 = TABLE0 + 0x400u;
    // Marks the start of the next table, where an overrun would land: 256 entries written from
    // offset 16 would end in its words 0-15.
    auto fill_next = [&] {
        for (uint32_t e = 0; e < 2 * kOffset; e++)
            set_reg(table1 + 4u * e, kSentinel);
    };
    set_reg(0x2E0080u, kOffset << 24);
    fill_next();
    phycal_rig::dco_results(std::vector<dco_gain>(6, good()));
    EXPECT_EQ(run(), 1u);
    const uint32_t want = (300u + 256u) % 512u | ((200u + 256u) % 512u) << 9;
    EXPECT_EQ(reg(TABLE0 + 4u * kOffset), want);
    EXPECT_EQ(reg(TABLE0 + 4u * 255u), want);
    for (uint32_t e = 0; e < 2 * kOffset; e++)
        EXPECT_EQ(reg(table1 + 4u * e), kSentinel) << e;
    /* Restore from the caller's storage: the same window. */
    std::vector<uint8_t> store(2050, 0x11);
    uint8_t area[16] = {};
    phyWr32(area, (uint32_t)(uintptr_t)store.data());
    cal_input rs(2);
    rs.byte(2, 0).byte(3, 1);
    EXPECT_EQ(phyPdlCalRun(in.p(), rs.p(), area, 0), 1u);
    // Each 16-bit value of the storage is 0x1111; its low 9 bits are 0x111 and, for the range, its
    // low 2 bits are 1.
    EXPECT_EQ(reg(TABLE0 + 4u * 255u), 0x111u | (0x111u << 9) | (1u << 18));
    for (uint32_t e = 0; e < 2 * kOffset; e++)
        EXPECT_EQ(reg(table1 + 4u * e), kSentinel) << e;
}

TEST_F(RxDco, RunModeThreeRunsOnTheSecondLnaSettingAndPutsTheFieldBack)
{
    in.in.bandCode = 2;
    in.in.optFlags[1] = 2; /* byte 43 bit 1 */
    set_reg(0x291A88u, 0x12345678u & ~(3u << 10));
    // The field starts at 1, so that both the change to 3 during the run and the return to 1 can
    // be seen.
    set_reg(0x291A88u, (reg(0x291A88u) & ~(3u << 10)) | (1u << 10));
    const uint32_t before = reg(0x291A88u);
    phycal_rig::dco_results(std::vector<dco_gain>(6, good()));
    cal_input ci(1);
    ci.byte(4, 3).byte(6, 0).addr(8, lut.data());
    EXPECT_EQ(phyPdlCalRun(in.p(), ci.p(), save, 0), 1u);
    const auto w = phycal_rig::writes_to(0x291A88u);
    ASSERT_FALSE(w.empty());
    bool sawLp = false;
    for (uint32_t v : w)
        sawLp |= ((v >> 10) & 3u) == 3u;
    EXPECT_TRUE(sawLp);
    EXPECT_EQ((reg(0x291A88u) >> 10) & 3u, (before >> 10) & 3u);
    /* Run mode 3 programs table 2. */
    EXPECT_EQ(reg(TABLE0 + 2u * 0x400u), (200u + 256u) % 512u << 9 | (300u + 256u) % 512u);
}

TEST_F(RxDco, WithoutBuffersTheRunUsesItsOwnAndHandsThemBack)
{
    phycal_rig::dco_results(std::vector<dco_gain>(6, good()));
    // With no address in the command or the third record, the calibration supplies its own buffers
    // and writes their addresses back: the LUT's to offset 8 of the command, the raw results' to
    // offset 8 of the third record.
    cal_input ci(1);
    uint8_t area[16] = {};
    ci.byte(6, 0);
    EXPECT_EQ(phyPdlCalRun(in.p(), ci.p(), area, 0), 1u);
    const uint8_t *own = (const uint8_t *)(uintptr_t)phyRd32(ci.p() + 8);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own[1024] | (own[1025] << 8), 456);
    ci.byte(6, 1);
    EXPECT_EQ(phyPdlCalRun(in.p(), ci.p(), area, 0), 1u);
    const uint8_t *raw = (const uint8_t *)(uintptr_t)phyRd32(area + 8);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(phyRd32(raw + 20), 200u | (1u << 11) | (300u << 16));
}

TEST_F(RxDco, FormatTwoWritesNoResultsButReports)
{
    phycal_rig::dco_results(std::vector<dco_gain>(6, good()));
    std::vector<uint8_t> raw(120, 0xEE);
    phyWr32(save + 8, (uint32_t)(uintptr_t)raw.data());
    EXPECT_EQ(run(2), 1u);
    EXPECT_EQ(lut, std::vector<uint8_t>(2050, 0xEE));
    EXPECT_EQ(raw, std::vector<uint8_t>(120, 0xEE));
    EXPECT_EQ(reg(TABLE0), 0u);
    /* Format 1 writes the raw words. */
    EXPECT_EQ(run(1), 1u);
    EXPECT_EQ(phyRd32(raw.data()), 200u | (1u << 11) | (300u << 16));
}

TEST_F(RxDco, SaveAndRestoreMoveTheTableThroughTheCallersStorage)
{
    // Both codes change with each entry, in opposite directions, so a shifted, swapped or repeated
    // entry cannot pass: entry 77 holds 77 and 434.
    for (uint32_t e = 0; e < 256; e++)
        set_reg(TABLE0 + 4 * e, (e & 0x1FFu) | ((511u - e) << 9) | (2u << 18));
    std::vector<uint8_t> store(2050, 0);
    uint8_t area[16] = {};
    phyWr32(area, (uint32_t)(uintptr_t)store.data());
    cal_input sv(16);
    sv.byte(2, 0).byte(3, 1);
    EXPECT_EQ(phyPdlCalRun(in.p(), sv.p(), area, 0), 1u);
    for (uint32_t e = 0; e < 256; e++)
        set_reg(TABLE0 + 4 * e, 0);
    cal_input rs(2);
    rs.byte(2, 0).byte(3, 1);
    EXPECT_EQ(phyPdlCalRun(in.p(), rs.p(), area, 0), 1u);
    for (uint32_t e : {0u, 77u, 255u})
        EXPECT_EQ(reg(TABLE0 + 4 * e), (e & 0x1FFu) | ((511u - e) << 9) | (2u << 18)) << e;
    /* No storage (the database absent): nothing is written. */
    hw_model::write_log_clear();
    // Missing storage is answered with 1 and no writes, whether the address is 0 or the record
    // itself is null.
    uint8_t none[16] = {};
    EXPECT_EQ(phyPdlCalRun(in.p(), rs.p(), none, 0), 1u);
    EXPECT_EQ(phyPdlCalRun(in.p(), rs.p(), nullptr, 0), 1u);
    EXPECT_TRUE(hw_model::write_log().empty());
    /* Format 4: the single override word. */
    uint32_t word = 0xFC00FC00u;
    phyWr32(none + 4, (uint32_t)(uintptr_t)&word);
    set_reg(0x2E0094u, 5u | (7u << 9) | (3u << 18));
    cal_input s4(16);
    s4.byte(3, 4);
    phyPdlCalRun(in.p(), s4.p(), none, 0);
    EXPECT_EQ(word, 0xFC00FC00u | 5u | (7u << 16) | (1u << 9) | (1u << 25));
    cal_input r4(2);
    r4.byte(3, 4);
    phyPdlCalRun(in.p(), r4.p(), none, 0);
    // The restored register is not just the saved one: bits 20-25 are set as well, on top of the
    // same codes and range.
    EXPECT_EQ(reg(0x2E0094u), 5u | (7u << 9) | (3u << 18) | (3u << 20) | 0x3C00000u);
}

}  // namespace
