// The attached chip's MAC initialisation at MAC 0's window: the band and
// bandwidth timing over every clock, band class, clock mode and slot
// override, each register and record word against its formula worked out
// here; the second MAC's path (no UMAC table, its own clock pulse); and a
// handshake that never completes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/int/window.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "ext_radio/whal/whal_mac_init_ext.h"
#include "hw/hw_ext_chip.h"
#include "hw/hw_model.h"
#include "hw/hw_quiesce.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/platform_reg_base.h"
#include "tests/support/ext_chip_rig.h"
#include "tests/support/ext_mac_init_words.h"
#include "whal/whal_dev.h"

namespace ext_mac_hw_init {

namespace {

// Offset of the window from the chip's base. The tests pair it with two bases: register values are
// peeked through WLSX_BASE_ADDR, while the access log holds addresses relative to ext_rig::k_v.
constexpr uint32_t k_win_ofs = 0xA80000u;
alignas(4096) uint8_t g_arena[0x10000];

uint32_t reg(uint32_t ofs) { return hw_model::peek(WLSX_BASE_ADDR + ofs); }
/* A register of MAC 0's window. */
uint32_t mac(uint32_t ofs) { return reg(k_win_ofs + ofs); }
// The shift binds tighter than the mask, so this takes width bits starting at lo: bits(0x1234, 8,
// 4) is 2. The width must stay below 32, because shifting a 32-bit value by 32 is undefined.
uint32_t bits(uint32_t v, uint32_t lo, uint32_t width) { return v >> lo & ((1u << width) - 1u); }

struct MacHwInit : ext_rig::fixture {
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        hw_model::reset();
        platform_target_reg_base_init();
        memset(g_arena, 0, sizeof g_arena);
        // The arena is zeroed and registered before the reset state is allocated. The timing test
        // dereferences that state for MAC 0 without a null check.
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof g_arena, 4, CMNOS_ALLOCRAM_SOC_ARENA);
        whal_reset_state_alloc();
        /* The MAC's quiesce engine answers the handshake. */
        ASSERT_TRUE(hw_quiesce::install());
        // A fresh handle each time leaves pmac_id at 0, so a test that wants the other MAC sets it
        // itself.
        dev = whal_dev{};
        dev.regs = wlsx_reg(k_win_ofs);
        // Cleared last, so the exact write lists and read counts in the tests leave out whatever
        // the set-up touched.
        hw_ext::log_clear();
    }
    void TearDown() override
    {
        // The handshake test leaves both holds on. Releasing them here, before the engine is
        // removed, keeps them from reaching the next test even when an assertion ends that one
        // early.
        hw_quiesce::hold_not_ready(hw_quiesce::engine::mac, false);
        hw_quiesce::hold_not_done(hw_quiesce::engine::mac, false);
        hw_quiesce::uninstall();
        whal_reset_state_forget();
        ext_rig::fixture::TearDown();
    }
    /* Writes of the log at absolute offset ofs, as logged. */
    static std::vector<uint32_t> writes_at(uint32_t ofs)
    {
        std::vector<uint32_t> out;
        // The subtraction is unsigned, so an address below k_v wraps to a huge offset and cannot
        // match a register by accident.
        for (const hw_ext::access &a : hw_ext::log())
            if (a.write && a.addr - ext_rig::k_v == ofs)
                out.push_back(a.value);
        return out;
    }
    // Counts accesses in the half-open range [first, end); a range of four bytes therefore counts
    // one register word.
    static size_t accesses_in(uint32_t first, uint32_t end, bool write)
    {
        size_t n = 0;
        for (const hw_ext::access &a : hw_ext::log())
            if (a.write == write && a.addr - ext_rig::k_v >= first && a.addr - ext_rig::k_v < end)
                n++;
        return n;
    }
    whal_dev dev{};
};

/* What the timing comes to, worked out from the band class's base values:
 * each clock mode doubles the times of the one below it. */
struct expect_timing {
    // k4 is what EIFS adds to two PIFS, k5 the rate shift and x the whole word expected at 0xF000.
    // The other k values are base figures whose use shows in the register checks below.
    uint32_t sifs, slot, k1, k2, k3, x, k4, k5, k6, k7, k8;
};
expect_timing expected(uint32_t c, uint32_t band, uint32_t mode, uint32_t slot_override)
{
    expect_timing e{};
    // Only bands above 1 scale with the clock mode. Bands 0 and 1 share fixed times, so mode must
    // make no difference to them.
    if (band > 1) {
        const uint32_t f = 1u << mode;
        // The factor f is 1, 2 or 4. The slot has a fixed part, giving 9, 13 and 21, and k1 falls
        // as SIFS grows, so their product stays 5120 in each mode.
        e = {16 * f, 5 + 4 * f, 320 / f, 14886 * f, 14 * f, 0, 42 * f, 2 * mode, 3100 * f, 5484 * f, 0};
        // Two byte values, each repeated twice in the word: mode 0 gives 0x3A3A2626 and mode 2
        // gives 0xE8E89898. Four times 0x3A is 0xE8, so the byte masks drop nothing in these
        // modes.
        const uint32_t hi = 0x3Au * f & 0xFF, lo = 0x26u * f & 0xFF;
        e.x = hi << 24 | hi << 16 | lo << 8 | lo;
        // Mode 2 takes a fixed 0xFF. Otherwise only the lowest bits of the clock reach bits 16 to
        // 23, and since the test's clocks are multiples of 4 the byte comes to 0.
        e.k8 = mode == 2 ? 0xFFu : bits(c << (22 + mode), 16, 8);
    } else {
        e = {10, 9, 320, 0, 14, 0x50603C4Cu, 304, 0, 3100, 5484, bits(c << 22, 16, 8)};
    }
    // Applied last so that it replaces the slot of either band class; zero means no override. PIFS
    // and EIFS are worked out from the result, so they follow it.
    if (slot_override != 0)
        e.slot = slot_override;
    return e;
}

TEST_F(MacHwInit, TimingRegistersAndRecordFollowTheirFormulas)
{
    // The four loops make 72 combinations. The trace names the one that failed, as the
    // expectations alone would not.
    for (uint32_t c : {120u, 160u, 240u, 320u})
        for (uint32_t band : {0u, 1u, 2u})
            for (uint32_t mode : {0u, 1u, 2u})
                for (uint32_t ovr : {0u, 13u}) {
                    SCOPED_TRACE(testing::Message()
                                 << "clock " << c << " band " << band << " mode " << mode << " override " << ovr);
                    // Registers are reset for every combination, so a value left by the previous
                    // one cannot satisfy a check. The override is rewritten each time too, which
                    // removes the 13 of the round before.
                    hw_model::reset();
                    whal_reset_state_get(0)->slot_override = ovr;
                    whal_mac_timing t{};
                    t.clock_mhz = c;
                    ASSERT_EQ(whal_mac_hw_init(&dev, band, &t, mode, 0), 0);
                    const expect_timing e = expected(c, band, mode, ovr);
                    const bool high = band > 1;
                    // PIFS, then EIFS. In the high class at mode 0 without override: 16 + 9 = 25,
                    // and 42 + 2 * 25 = 92. In the low class: 19 and 342.
                    const uint32_t t1 = e.sifs + e.slot, t2 = e.k4 + 2 * t1;
                    const float w12 = high ? 0.0f : 0.1f;
                    const float w1 = high ? 16.0f : 10.0f;

                    EXPECT_EQ(bits(mac(0x15204), 0, 8), e.sifs);
                    EXPECT_EQ(bits(mac(0x9230), 0, 16), 2 * c);
                    // The cast goes through int32_t because converting a negative float straight
                    // to unsigned is undefined. At 160 the high class gives 12 * 160 = 1920.
                    EXPECT_EQ(bits(mac(0xF07C), 0, 16), (uint32_t)(int32_t)((w1 - (2.0f + 2.0f)) * (float)c) & 0xFFFF);
                    EXPECT_EQ(bits(mac(0xF07C), 16, 16), c);
                    EXPECT_EQ(bits(mac(0xF084), 0, 16),
                              (uint32_t)(int32_t)((w1 - 3.0f - w12) * (float)c - 80.0f) & 0xFFFF);
                    EXPECT_EQ(bits(mac(0x15264), 0, 8), 5u);
                    EXPECT_EQ(bits(mac(0x15264), 8, 15), (high ? (e.sifs - 3) * c - 81 : 7 * c - 81) & 0x7FFF);
                    // The low class uses 9.9 in place of its SIFS of 10, kept in integers as
                    // thousandths: 9900 * 160 / 1000 = 1584. The division is exact for all four
                    // clocks.
                    EXPECT_EQ(mac(0x152C4), high ? e.sifs * c : 9900 * c / 1000);
                    EXPECT_EQ(bits(mac(0x152A8), 0, 4), 2u);
                    EXPECT_EQ(mac(0x176B8), 25000u);
                    EXPECT_EQ(bits(mac(0x1764C), 0, 10), c - 1);
                    EXPECT_EQ(reg(0xB51048), 2u);
                    EXPECT_EQ(bits(mac(0x1502C), 0, 8), e.slot);
                    EXPECT_EQ(bits(mac(0x1502C), 8, 9), t1);
                    EXPECT_EQ(bits(mac(0x0C), 0, 8), e.slot);
                    // The one check here that separates band 1 from band 0; everywhere else the
                    // two share their values.
                    EXPECT_EQ(bits(mac(0x0C), 8, 8), band == 1 ? 0x13u : 0x19u);
                    EXPECT_EQ(bits(mac(0x0C), 24, 8), 0xAAu);
                    EXPECT_EQ(bits(mac(0x00), 0, 8), e.sifs);
                    EXPECT_EQ(bits(mac(0x00), 8, 5), e.k5);
                    EXPECT_EQ(bits(mac(0x00), 13, 1), e.k5 != 0 ? 1u : 0u);
                    EXPECT_EQ(bits(mac(0x04), 0, 24), e.sifs * 0x10101u);
                    EXPECT_EQ(bits(mac(0xC098), 9, 7), e.sifs & 0x7F);
                    EXPECT_EQ(bits(mac(0xC098), 16, 8), e.k8);
                    EXPECT_EQ(bits(mac(0xC098), 0, 4), 4u);
                    EXPECT_EQ(bits(mac(0xC0F4), 22, 10), c);
                    // Adding 65524 modulo 65536 subtracts 12, so the high class expects 5120 - 12
                    // = 5108 and the low class 3200 - 12 = 3188.
                    EXPECT_EQ(bits(mac(0x12000), 0, 16), (65524 + e.k1 * e.sifs) & 0xFFFF);
                    EXPECT_EQ(bits(mac(0x1527C), 0, 9), 5u);
                    EXPECT_EQ(bits(mac(0x1527C), 10, 12), 3 * c);
                    EXPECT_EQ(bits(mac(0x15030), 0, 16), t2);
                    EXPECT_EQ(bits(mac(0x152A0), 0, 8), 2 * e.slot - 1);
                    EXPECT_EQ(bits(mac(0x15268), 1, 15), 2 * c * (e.slot - 3) & 0x7FFF);
                    EXPECT_EQ(bits(mac(0xC0BC), 25, 1), high ? 0u : 1u);
                    EXPECT_EQ(mac(0xF000), e.x);
                    EXPECT_EQ(mac(0x10BE4), e.k2);
                    EXPECT_EQ(bits(mac(0xF00C), 8, 16), e.k7 + e.sifs);
                    EXPECT_EQ(bits(mac(0xF00C), 0, 8), e.k3);
                    EXPECT_EQ(mac(0xF004), 24640u);
                    EXPECT_EQ(mac(0x3C), e.k6);
                    EXPECT_EQ(mac(0x40), e.k7);
                    EXPECT_EQ(mac(0x44), e.k7);
                    EXPECT_EQ(bits(mac(0xF068), 16, 16), high ? 0x280u : 0x640u);
                    EXPECT_EQ(bits(mac(0xF024), 8, 6), c == 120 ? 0x14u : c == 160 ? 1u : c == 240 ? 0x13u : 0u);
                    // Unlike 0xF084, which uses the unscaled 16 or 10, this word takes the mode's
                    // SIFS. For the high class at clock 160 and mode 0 the low half is 13 * 160 -
                    // 80 = 2000, so the word is 0x014007D0.
                    EXPECT_EQ(mac(0xF080),
                              c << 17 |
                                  ((uint32_t)(int32_t)(((float)e.sifs - 3.0f - w12) * (float)c - 80.0f) & 0xFFFF));

                    EXPECT_EQ(t.clock_mhz, c);
                    EXPECT_EQ(t.sifs, e.sifs);
                    EXPECT_EQ(t.slot, e.slot);
                    EXPECT_EQ(t.pifs, t1);
                    EXPECT_EQ(t.eifs, t2);
                    EXPECT_EQ(t.slot2m1, 2 * e.slot - 1);
                    EXPECT_EQ(t.difs, e.sifs + 2 * e.slot);
                    EXPECT_EQ(t.rate_shift, e.k5);
                    EXPECT_EQ(t.ifs_word, e.x);
                    EXPECT_EQ(t.t64, 80u);
                    EXPECT_EQ(t.t68, 80u);
                    // The division is done in integers before the conversion, so each of these
                    // clocks, all above 80, expects exactly 0.
                    EXPECT_EQ(t.t72, (float)(80 / c));
                    EXPECT_EQ(t.t48, w12);
                    EXPECT_EQ(t.t52, high ? 0.48f : 0.1f);
                }
}

TEST_F(MacHwInit, AZeroClockIsTakenAs160)
{
    whal_mac_timing t{};
    ASSERT_EQ(whal_mac_hw_init(&dev, 2, &t, 0, 0), 0);
    EXPECT_EQ(t.clock_mhz, 160u);
    // Literal results at 160 in the high class, so that the default is checked without the helper:
    // (16 - 3) * 160 - 81 = 1999.
    EXPECT_EQ(bits(mac(0x15264), 8, 15), 1999u);
    EXPECT_EQ(mac(0x152C4), 2560u);
    EXPECT_EQ(bits(mac(0x12000), 0, 16), 5108u);
}

TEST_F(MacHwInit, EachMacLoadsItsUmacTableAndPulsesItsOwnClockBit)
{
    struct row {
        uint8_t pmac;
        bool loads;
        uint32_t pulse_bit;
    };
    for (const row r : {row{0, true, 1u << 10}, row{1, false, 1u << 11}}) {
        SCOPED_TRACE(r.pmac);
        hw_model::reset();
        hw_ext::log_clear();
        // Only the MAC number changes between the rows; dev.regs still points at MAC 0's window,
        // which is why both rows look for the table there.
        dev.pmac_id = r.pmac;
        whal_mac_timing t{};
        ASSERT_EQ(whal_mac_hw_init(&dev, 2, &t, 0, 0), 0);
        /* The UMAC configuration block below the handshake words. */
        EXPECT_EQ(accesses_in(k_win_ofs + 0x6000, k_win_ofs + 0x60F4, true) != 0, r.loads);
        // The register lies outside the window, so its offset is used alone. The list must match
        // exactly: one write of zero, then one of this MAC's bit and nothing else.
        EXPECT_EQ(writes_at(0xB500CC), (std::vector<uint32_t>{0u, r.pulse_bit}));
    }
}

TEST_F(MacHwInit, AHandshakeThatNeverCompletesWritesOnlyTheErrorBitsAndTheControlWords)
{
    // Both answers are withheld, so each of the two waits has to run to its own limit.
    hw_quiesce::hold_not_ready(hw_quiesce::engine::mac, true);
    hw_quiesce::hold_not_done(hw_quiesce::engine::mac, true);
    whal_mac_timing t{};
    t.clock_mhz = 160;
    EXPECT_EQ(whal_mac_hw_init(&dev, 2, &t, 0, 0), -1);
    EXPECT_EQ(bits(mac(0xC5A8), 3, 1), 1u);
    EXPECT_EQ(bits(mac(0xF040), 1, 1), 1u);
    EXPECT_EQ(bits(mac(0x3090), 0, 30), 1u);
    /* Nothing of the later steps: the timing, the table, the enables. */
    for (uint32_t ofs : {0x6108u, 0x15204u, 0xF000u, 0xF344u, 0x10538u, 0xCC70u, 0x2101Cu, 0x21314u})
        EXPECT_TRUE(writes_at(k_win_ofs + ofs).empty()) << std::hex << ofs;
    EXPECT_TRUE(writes_at(0xB51048).empty());
    /* Bounded waits: the acknowledge and the done bit, each 10000 reads. */
    EXPECT_EQ(accesses_in(k_win_ofs + 0x6668, k_win_ofs + 0x666C, false), 10000u);
    EXPECT_EQ(accesses_in(k_win_ofs + 0x60F4, k_win_ofs + 0x60F8, false), 10000u);
}

TEST_F(MacHwInit, TheInitialTableWritesItsWholeRangeInOffsetOrder)
{
    whal_mac_init_table_write(&dev);
    std::vector<uint32_t> offs;
    for (const hw_ext::access &a : hw_ext::log())
        if (a.write)
            offs.push_back(a.addr - ext_rig::k_v - k_win_ofs);
    // 1150 words from 0xF344 end at 0xF344 + 4 * 1149 = 0x10538. Those are the first and last
    // table offsets that the handshake test expects to find unwritten.
    ASSERT_EQ(offs.size(), 1150u);
    for (size_t i = 0; i < offs.size(); i++)
        ASSERT_EQ(offs[i], 0xF344u + 4 * i);
    /* The 45 words of this chip where the integrated chip's differ. */
    ASSERT_EQ(ext_mac_init_words::k_own_count, 45u);
    for (const auto &w : ext_mac_init_words::k_own)
        EXPECT_EQ(mac(w.first), w.second) << std::hex << w.first;
}

}  // namespace

}  // namespace ext_mac_hw_init
