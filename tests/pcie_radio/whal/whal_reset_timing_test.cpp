// The MAC's timing and memory set-up at a full reset: the timing record,
// the cycle fields it leaves in the timing registers (golden values), the
// memory initialisation with a chip whose initialisation never ends, and
// the conversion's clamping of products outside a field.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chips/pcie/mac_timing.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_mac.h"
#include "pcie_radio/whal/whal_reset_timing.h"
#include "tests/support/pcie_chip.h"
#include "tests/support/pcie_mac.h"

namespace {

// Each test starts from a freshly built device and ends with the MAC reset, because the register
// model is shared by the whole test process.
struct ResetTiming : pcie_test::fixture {
    whal_dev *dev = nullptr;
    void SetUp() override
    {
        pcie_test::fixture::SetUp();
        dev = pcie_mac::fresh_mac0();
        /* The register file outlives a test: the one field the set-up
         * writes only at some clocks starts as at power-on. */
        hw_chip::reg_write(MAC_WINDOW + MAC_TIM_F06C, 0);
    }
    void TearDown() override
    {
        hw_chip::mac_reset();
        pcie_test::fixture::TearDown();
    }
    static uint32_t reg(uint32_t off) { return hw_chip::reg_read(MAC_WINDOW + off); }
    static uint32_t lo16(uint32_t off) { return reg(off) & 0xFFFFu; }
};

TEST_F(ResetTiming, GoldenTimingFieldsPerBand)
{
    struct row {
        // A clock of 0 asks for the default, and the record then comes back with 160; the row with
        // 240 shows that a clock given by the caller is kept.
        uint32_t band, clock;
        uint32_t rec[4];
        // The wanted fields are microseconds times the clock. For band 2 at 160, 4000 is 25 x 160
        // and 2560 is 16 x 160; at 240 the same times give 6000 and 3840. Band 1 wants 1584 in
        // sifs_cyc, which is 9.9 x 160 and not the record's 10 x 160.
        uint32_t sifs_field, sifs_cyc, f06c_lo, f068_lo, f070_lo, a140_lo, c690_lo, f06c_hi;
    } const rows[] = {
        {2, 0, {160, 16, 9, 25}, 1760, 2560, 3280, 1840, 1760, 1921, 4000, 0},
        {1, 0, {160, 10, 9, 19}, 800, 1584, 2320, 864, 784, 1921, 3040, 0},
        {2, 240, {240, 16, 9, 25}, 2680, 3840, 4920, 2760, 2680, 2881, 6000, 0x1E0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.band * 1000 + r.clock);
        // Laid afresh for each row, so a field left by the row before cannot satisfy this row's
        // checks.
        SetUp();
        whal_timing_params rec{};
        // Word 0 is both input and output: it carries the clock in and holds the clock in use
        // afterwards.
        rec.w[0] = r.clock;
        ASSERT_EQ(whal_reset_timing_init(dev->base, r.band, &rec), 1);
        EXPECT_EQ(rec.w[0], r.rec[0]);
        EXPECT_EQ(rec.w[1], r.rec[1]);
        EXPECT_EQ(rec.w[2], r.rec[2]);
        EXPECT_EQ(rec.w[3], r.rec[3]);
        // This field is 15 bits wide and starts at bit 8, so the neighbouring bits are shifted and
        // masked away.
        EXPECT_EQ((reg(MAC_TIM_SIFS) >> 8) & 0x7FFFu, r.sifs_field);
        EXPECT_EQ(reg(MAC_TIM_SIFS_CYC) & 0x7FFFu, r.sifs_cyc);
        EXPECT_EQ(lo16(MAC_TIM_F06C), r.f06c_lo);
        // The upper half stays 0 at a clock of 160 and becomes 0x1E0, that is 480 or 2 x 240, at
        // 240. This is the part that SetUp has to zero.
        EXPECT_EQ(reg(MAC_TIM_F06C) >> 16, r.f06c_hi);
        EXPECT_EQ(lo16(MAC_TIM_F068), r.f068_lo);
        // The upper half of this register carries the clock itself, beside the converted time in
        // the lower half.
        EXPECT_EQ(reg(MAC_TIM_F068) >> 16, r.rec[0]);
        EXPECT_EQ(lo16(MAC_TIM_F070), r.f070_lo);
        EXPECT_EQ(lo16(MAC_TIM_2A140), r.a140_lo);
        EXPECT_EQ(lo16(MAC_TIM_2C690), r.c690_lo);
        EXPECT_EQ(lo16(MAC_TIM_TICK), 2 * r.rec[0]);
    }
}

TEST_F(ResetTiming, CountValuesRiseFromTwentyToThirtyTwoThousand)
{
    whal_timing_params rec{};
    ASSERT_EQ(whal_reset_timing_init(dev->base, 2, &rec), 1);
    struct row {
        // A mask of 0xFFFF leaves the upper half of the register unchecked, while a full mask pins
        // the whole word. The values climb in steps of 2000 from 20000 to 28000 and again from
        // 24000 to 32000, with 0x20000 standing between the two runs.
        uint32_t reg, mask, want;
    } const rows[] = {{0xF010, 0xFFFF, 20000},
                      {0x28018, 0xFFFFFFFF, 22000},
                      {0x1E014, 0xFFFF, 24000},
                      {0x300C, 0xFFFF, 26000},
                      {0x101C, 0xFFFF, 28000},
                      {0x2A2A4, 0xFFFFFFFF, 0x20000},
                      {0x64E4, 0xFFFFFFFF, 24000},
                      {0x15120, 0xFFFF, 26000},
                      {0x28080, 0xFFFFFFFF, 28000},
                      {0xC298, 0xFFFF, 30000},
                      {0x34000, 0xFFFF, 32000}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.reg);
        EXPECT_EQ(reg(r.reg) & r.mask, r.want);
    }
}

TEST_F(ResetTiming, BandAboveTwoWritesNothingAndLeavesTheRecord)
{
    whal_timing_params rec{};
    // A marker value: a record filled before the band is checked would lose it.
    rec.w[1] = 77;
    hw_model::write_log_clear();
    EXPECT_EQ(whal_reset_timing_init(dev->base, 3, &rec), -1);
    // The default clock of 160 is not filled in either, so the refusal comes before the record is
    // touched.
    EXPECT_EQ(rec.w[0], 0u);
    EXPECT_EQ(rec.w[1], 77u);
    EXPECT_FALSE(pcie_mac::wrote_window());
}

TEST_F(ResetTiming, AMemoryInitialisationThatNeverEndsStopsBeforeTheTimingRegisters)
{
    hw_chip::mac_mem_init_never_done(true);
    whal_timing_params rec{};
    hw_model::write_log_clear();
    EXPECT_EQ(whal_reset_timing_init(dev->base, 2, &rec), -1);
    const uint32_t b = dev->base;
    for (const hw_model::hw_write &w : hw_model::write_log()) {
        // Writes outside this MAC's register window are not judged here.
        if (w.addr < b || w.addr >= b + MAC_WINDOW_BYTES)
            continue;
        const uint32_t off = w.addr - b;
        // The accepted range runs from the start of the first size table to the end of the second,
        // with four bytes per row.
        const bool size_table = off >= MAC_MEM_SIZE_A && off < MAC_MEM_SIZE_B + 4 * MAC_MEM_SIZE_ROWS;
        const bool start = off == MAC_MEM_INIT_START || off == MAC_MEM_INIT_ECHO || off == MAC_MEM_INIT_CTRL ||
                           off == MAC_MEM_INIT_CTRL2 || off == MAC_MEM_INIT_WAIT;
        EXPECT_TRUE(size_table || start) << std::hex << off;
    }
    // Row 4 of the second table is written exactly once, so the sizes go in before the wait that
    // fails.
    EXPECT_EQ(pcie_mac::writes_to(MAC_MEM_SIZE_B + 4 * 4), (std::vector<uint32_t>{0x9Fu}));
    EXPECT_EQ(pcie_mac::writes_to(MAC_MEM_INIT_WAIT), (std::vector<uint32_t>{800u}));
    EXPECT_TRUE(pcie_mac::writes_to(MAC_TIM_SIFS).empty());
    EXPECT_EQ(whal_reset_ram_init(dev->base), -1);
    hw_chip::mac_mem_init_never_done(false);
    // The same call succeeds once the chip finishes, so a failed attempt leaves nothing behind
    // that blocks a later one.
    EXPECT_EQ(whal_reset_ram_init(dev->base), 1);
}

TEST_F(ResetTiming, CycleConversionClampsToTheField)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct row {
        float us, clock;
        // Results stay within 0 and field_max: negative products give 0, while products too large
        // and NaN give the maximum. The float 9.9f lies just below 9.9, so its exact product with
        // 160 is just below 1584, yet 1584 is wanted and not 1583. In the last row 8e9 exceeds 32
        // bits and gives all ones.
        uint32_t field_max, want;
    } const rows[] = {{11.5f, 160.0f, 0x7FFF, 1840},
                      {-3.0f, 160.0f, 0x7FFF, 0},
                      {1e9f, 160.0f, 0x7FFF, 0x7FFF},
                      {inf, 1.0f, 0xFFFF, 0xFFFF},
                      {-inf, 1.0f, 0xFFFF, 0},
                      {nan, 160.0f, 0xFFFF, 0xFFFF},
                      {9.9f, 160.0f, 0x7FFF, 1584},
                      {4e9f, 2.0f, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.want);
        EXPECT_EQ(whal_us_to_cycles(r.us, r.clock, r.field_max), r.want);
    }
}

TEST_F(ResetTiming, CallerRecordWithWordsOutsideTheFieldsIsClampedNotUndefined)
{
    // A caller's record whose clock makes the products overflow the
    // fields: the fields saturate rather than wrap.
    whal_timing_params rec{};
    // 0xFFFFF is 1048575, so 16 microseconds alone make 16777200 cycles, far beyond a 15-bit or
    // 16-bit field.
    rec.w[0] = 0xFFFFF;
    ASSERT_EQ(whal_reset_timing_init(dev->base, 2, &rec), 1);
    // Only the register fields saturate; the record keeps the caller's clock as given.
    EXPECT_EQ(rec.w[0], 0xFFFFFu);
    EXPECT_EQ(reg(MAC_TIM_SIFS_CYC) & 0x7FFFu, 0x7FFFu);
    EXPECT_EQ(lo16(MAC_TIM_F06C), 0xFFFFu);
    EXPECT_EQ(lo16(MAC_TIM_2C690), 0xFFFFu);
}

}  // namespace
