// The attached chip's TSF timers at their offsets 8 bytes below the
// integrated chip's, their armed masks and stops, the TSF configuration
// words, the hardware timer enables of the three groups with their ids
// without a register, and the TSF offset's scratch registers.
#include <gtest/gtest.h>

#include <vector>

#include "chips/ext/tsf.h"
#include "chips/int/window.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "ext_radio/whal/whal_tsf_ext.h"
#include "hw/hw_model.h"
#include "tests/support/ext_chip_rig.h"
#include "tests/support/log_records.h"
#include "whal/whal_dev.h"
#include "whal/whal_scratch_reg.h"

namespace ext_tsf_timer {

namespace {

/* The MAC window of the handle: MAC 0's, outside the PHY area the chip
 * model keeps as its own storage. */
constexpr uint32_t k_win_ofs = 0xA80000u;

// Takes an offset within the chip and adds the base itself, so the tables below can hold bare
// register offsets.
uint32_t reg(uint32_t ofs) { return hw_model::peek(WLSX_BASE_ADDR + ofs); }
void poke(uint32_t ofs, uint32_t v) { hw_model::poke(WLSX_BASE_ADDR + ofs, v); }

// Keeps the writes in log order and drops the reads, so comparing the result with a list checks
// addresses, values and order at once. Log addresses are absolute; taking off ext_rig::k_v gives
// the same offsets that reg() uses.
std::vector<std::pair<uint32_t, uint32_t>> writes()
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const hw_ext::access &a : hw_ext::log())
        if (a.write)
            out.emplace_back(a.addr - ext_rig::k_v, a.value);
    return out;
}

/* Scratch slots the host allocated: id -> register, the rest none. */
std::vector<std::pair<uint32_t, uint32_t>> g_slots;
// A plain function over a global list, since it is registered as a callback. An id that is not in
// the list yields WAL_SCRATCH_REG_NONE; with a duplicate id the first entry wins.
uint32_t slot_of(uint32_t id)
{
    for (const auto &s : g_slots)
        if (s.first == id)
            return s.second;
    return WAL_SCRATCH_REG_NONE;
}

struct TsfTimer : ext_rig::fixture {
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        /* The integrated model's registers start afresh: the tests share
         * offsets (a timer enable is a receive ring's control word). */
        hw_model::reset();
        platform_target_reg_base_init();
        // These globals outlive a test. An armed bit left over from an earlier one would make a
        // stop report a timer that this test never started.
        g_whal_tsf_timer_armed[0] = g_whal_tsf_timer_armed[1] = 0;
        g_whal_tsf_timer_changed = 0;
        dev = whal_dev{};
        // Must follow the clearing of dev. TSF 2 and some timeout counters are addressed relative
        // to this window, while TSF 0 and TSF 1 sit at fixed chip offsets.
        dev.regs = wlsx_reg(k_win_ofs);
        g_slots.clear();
        whal_scratch_reg_index_register(slot_of);
        // Comes last so that accesses made during set-up do not count in the tests' log checks.
        hw_ext::log_clear();
    }
    void TearDown() override
    {
        // The lookup is detached here so that no later fixture finds its slots through this file's
        // list.
        whal_scratch_reg_index_register(nullptr);
        ext_rig::fixture::TearDown();
    }
    whal_dev dev{};
};

}  // namespace

TEST_F(TsfTimer, ATimerStartsAtItsBlocksOffsetsAndStopAllStopsOnlyWhatIsArmed)
{
    using w = std::vector<std::pair<uint32_t, uint32_t>>;
    /* TSF 1's first timer */
    whal_tsf_timer_start(&dev, 1, 1);
    // The two parameter words come before the enable, and the list comparison fixes that order.
    // The 1 passed to the start leads to the enable at 0x90014C, which the read below finds under
    // selector 0, not 1.
    EXPECT_EQ(writes(), (w{{0x900164u, 0x140000u}, {0x900168u, 16u}, {0x90014Cu, 1u}}));
    EXPECT_EQ(whal_tsf_timer_is_enabled(&dev, 1, 0), 1u);
    EXPECT_EQ(whal_tsf_timer_is_enabled(&dev, 1, 1), 0u);
    EXPECT_EQ(whal_tsf_timer_stop_all(&dev, 1), 1u);
    EXPECT_EQ(reg(0x90014Cu) & 1u, 0u);
    EXPECT_EQ(g_whal_tsf_timer_changed, 1u);
    // The first stop used up the armed bit, so a repeated stop finds nothing and returns 0.
    EXPECT_EQ(whal_tsf_timer_stop_all(&dev, 1), 0u);

    /* The second timer of TSF 2 in the MAC window, for MAC index 1; the
     * other MAC's timer stays armed. */
    hw_ext::log_clear();
    dev.pmac_id = 1;
    whal_tsf_timer_start(&dev, 2, 0);
    const uint32_t win = k_win_ofs + 0x3100u;
    EXPECT_EQ(writes(), (w{{win + 0x54u, 0x140000u}, {win + 0x58u, 16u}, {win + 0x50u, 1u}}));
    // The copy differs only in its MAC index and shares the window, so a 0 from its stop shows
    // that arming is kept per MAC. It has to be asked first: after dev's own stop nothing would be
    // armed and the 0 would prove nothing.
    whal_dev other = dev;
    other.pmac_id = 0;
    EXPECT_EQ(whal_tsf_timer_stop_all(&other, 2), 0u);
    EXPECT_EQ(whal_tsf_timer_stop_all(&dev, 2), 1u);
    EXPECT_EQ(reg(win + 0x50u) & 1u, 0u);

    /* TSF 0's timers start but have no stop; ids above 2 make no access. */
    hw_ext::log_clear();
    whal_tsf_timer_start(&dev, 3, 1);
    EXPECT_EQ(whal_tsf_timer_stop_all(&dev, 0), 0u);
    EXPECT_EQ(whal_tsf_timer_stop_all(&dev, 3), 0u);
    EXPECT_EQ(whal_tsf_timer_is_enabled(&dev, 7, 0), 0u);
    EXPECT_TRUE(hw_ext::log().empty());
}

// Selector 1 reads the enable at block + 0x50; 0 and 2 both read block + 0x4C. For TSF 0, whose
// block starts at 0xA30100, that gives 0xA30150 and 0xA3014C.
TEST_F(TsfTimer, TheEnableReadPicksTheTimerBySelector)
{
    struct row {
        uint32_t tsf, sel, reg;
    };
    for (const row &r : {row{0, 1, 0xA30150u},
                         row{0, 0, 0xA3014Cu},
                         row{0, 2, 0xA3014Cu},
                         row{1, 1, 0x900150u},
                         row{2, 1, k_win_ofs + 0x3150u}}) {
        SCOPED_TRACE(r.reg);
        poke(r.reg, 1);
        hw_ext::log_clear();
        EXPECT_EQ(whal_tsf_timer_is_enabled(&dev, r.tsf, r.sel), 1u);
        const std::vector<hw_ext::access> log = hw_ext::log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].addr, ext_rig::k_v + r.reg);
        // Cleared so that in the next row only the expected register holds a 1; reading a wrong
        // one would then return 0.
        poke(r.reg, 0);
    }
}

// Both words share a layout: the 16-bit value in bits 0-15, the flag in bit 16 and a three-bit
// field from bit 17. The first word sits at block + 8, the second at block + 0xC.
TEST_F(TsfTimer, TheConfigurationWordsTakeTheirThreeFieldsInOrder)
{
    // Bits 20-31 are preset to show that the write keeps them: the result is 0xFFFBBEEF.
    poke(0x900108u, 0xFFF00000u);
    whal_tsf_set_cfg0(&dev, 1, 1, 0xBEEF, 5);
    EXPECT_EQ(reg(0x900108u), 0xFFF00000u | 1u << 16 | 0xBEEFu | 5u << 17);
    // 9 & 7 is 1, so the word becomes 0x21234. Without the mask, bit 20 would be set as well.
    whal_tsf_set_cfg1(&dev, 0, 0, 0x1234, 9); /* 9 keeps its low three bits */
    EXPECT_EQ(reg(0xA3010Cu), 0x1234u | 1u << 17);
    whal_tsf_set_cfg1(&dev, 2, 1, 0, 0);
    EXPECT_EQ(reg(k_win_ofs + 0x310Cu), 1u << 16);
    hw_ext::log_clear();
    whal_tsf_set_cfg0(&dev, 3, 1, 1, 1);
    EXPECT_TRUE(hw_ext::log().empty());
}

// The enable is bit 6. Each register starts at 0x81, so setting gives 0xC1 and clearing gives 0x81
// again, with the neighbouring bits kept. Id 9 of group 1 also depends on the MAC index: MAC 1's
// register lies 0x78 above MAC 0's.
TEST_F(TsfTimer, TimerEnablesOfTheThreeGroupsAndTheIdsWithoutARegister)
{
    struct row {
        int group;
        uint32_t id, pmac, reg; /* reg 0: no access */
    };
    for (const row &r : {row{1, 0, 0, 0xA388D0u},
                         row{1, 9, 0, 0x942010u},
                         row{1, 9, 1, 0x942088u},
                         row{1, 22, 0, 0xA44A88u},
                         row{1, 7, 0, 0},
                         row{1, 8, 0, 0},
                         row{1, 10, 0, 0},
                         row{1, 23, 0, 0},
                         row{2, 2, 1, 0x9421F0u},
                         row{2, 5, 0, 0xA44BF0u},
                         row{2, 4, 0, 0},
                         row{2, 6, 0, 0},
                         row{3, 0, 0, 0xA3429Cu},
                         row{3, 3, 0, 0x942790u},
                         row{3, 4, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "group " << r.group << " id " << r.id);
        dev.pmac_id = (uint8_t)r.pmac;
        // Reg 0 is only a marker here; poking it would write to the chip's offset 0.
        if (r.reg != 0)
            poke(r.reg, 0x81u);
        hw_ext::log_clear();
        auto get = [&] {
            return r.group == 1   ? whal_timer_grp1_get(&dev, r.id)
                   : r.group == 2 ? whal_timer_grp2_get(&dev, r.id)
                                  : whal_timer_grp3_get(r.id);
        };
        auto set = [&](uint32_t v) {
            if (r.group == 1)
                whal_timer_grp1_set(&dev, r.id, v);
            else if (r.group == 2)
                whal_timer_grp2_set(&dev, r.id, v);
            else
                whal_timer_grp3_set(r.id, v);
        };
        EXPECT_EQ(get(), 0u);
        set(1);
        EXPECT_EQ(get(), r.reg != 0 ? 1u : 0u);
        if (r.reg == 0) {
            // Covers the get, the set and the second get: an id without a register must not even
            // cause a read.
            EXPECT_TRUE(hw_ext::log().empty());
            continue;
        }
        EXPECT_EQ(reg(r.reg), 0xC1u);
        set(0);
        EXPECT_EQ(reg(r.reg), 0x81u);
    }
}

// Each offset needs two slots, and both are looked up before anything is written: with only id 2
// present, its word is not written either. Slot n lives at 0xB500FC + 4 * n, so slot 5 is
// 0xB50110. Slot 23 is still accepted, while 24 is treated as missing. The log text counts TSFs
// from 1, the argument from 0.
TEST_F(TsfTimer, TheScratchSlotsTakeTheOffsetOrTheMissingSlotIsLoggedAndNothingWritten)
{
    struct row {
        uint32_t mac, tsf;
        std::vector<std::pair<uint32_t, uint32_t>> slots;
        const char *missing; /* null: written */
    };
    const std::vector<row> rows = {
        {0, 0, {{2, 5}, {3, 9}}, nullptr},
        {1, 1, {{8, 0}, {9, 23}}, nullptr},
        {0, 0, {{2, 5}}, "scratch registers have not been allocated by host for mac0 tsf1 offset"},
        {0, 1, {{5, 1}}, "scratch registers have not been allocated by host for mac0 tsf2 offset"},
        {1, 0, {}, "scratch registers have not been allocated by host for mac1 tsf1 offset"},
        {1, 1, {{8, 24}, {9, 2}}, "scratch registers have not been allocated by host for mac1 tsf2 offset"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "mac " << r.mac << " tsf " << r.tsf);
        g_slots = r.slots;
        hw_ext::log_clear();
        const uint32_t m = log_records::mark();
        whal_tsf_set_scratch(r.mac, r.tsf, 0x11111111u, 0x22222222u);
        if (r.missing != nullptr) {
            EXPECT_TRUE(writes().empty());
            EXPECT_EQ(log_records::of(m, r.missing).size(), 1u);
            continue;
        }
        EXPECT_EQ(writes(),
                  (std::vector<std::pair<uint32_t, uint32_t>>{{0xB500FCu + 4 * r.slots[0].second, 0x11111111u},
                                                              {0xB500FCu + 4 * r.slots[1].second, 0x22222222u}}));
    }
    hw_ext::log_clear();
    whal_tsf_set_scratch(2, 0, 1, 1);
    EXPECT_TRUE(hw_ext::log().empty());
}

// Forcing replaces a counter's field with a short value, and restoring puts back a fixed value,
// not the one found before. The pattern 0xA5A5A5A5 around the field exposes any bit changed by
// mistake.
TEST_F(TsfTimer, TheTimeoutHooksShortenAndRestoreEachMaskedCounterOfThisChipsMap)
{
    struct row {
        uint32_t bit, pmac, reg; /* reg: offset of the chip, or of the window when in_window */
        bool in_window;
        uint32_t field, forced, restored; /* restored: the field after restore */
    };
    for (const row &r : {row{1, 0, 0xA3E0D8u, false, 0xFFFFu, 32, 0},
                         row{2, 0, 0xA340B0u, false, 0xFFFu, 3450, 3616},
                         row{3, 0, 0xA38B18u, false, ~0u, 32, 65540000},
                         row{4, 1, 0x93B00Cu, false, 0xFFFFu, 32, 26000},
                         row{6, 0, 0x9445A0u, false, 0xFFFF0000u, 32u << 16, 24000u << 16},
                         row{7, 0, 0x92124Cu, false, 0xFFFFu, 32, 26000},
                         row{10, 0, 0xF018u, true, 0xFFFFu, 32, 10000},
                         row{14, 0, 0x15438u, true, 0x3FFFFFu, 32, 32}}) {
        SCOPED_TRACE(r.bit);
        dev.pmac_id = (uint8_t)r.pmac;
        const uint32_t ofs = r.in_window ? k_win_ofs + r.reg : r.reg;
        poke(ofs, 0xA5A5A5A5u);
        hw_ext::log_clear();
        whal_timeout_force(&dev, 1u << r.bit);
        /* only this counter is written */
        for (const auto &w : writes())
            EXPECT_EQ(w.first, ofs);
        // Bit 2's counter also gets bits 12-13 set. Its word goes from 0xA5A5A5A5 to 0xA5A5BD7A:
        // the low 14 bits are cleared, then 3450 (0xD7A) and 0x3000 are put in.
        const uint32_t extra = r.bit == 2 ? 3u << 12 : 0u;
        EXPECT_EQ(reg(ofs), (0xA5A5A5A5u & ~(r.field | extra)) | r.forced | extra);
        whal_timeout_restore(&dev, 1u << r.bit);
        // Only the field is compared, so the bits outside it are not checked after a restore.
        EXPECT_EQ(reg(ofs) & r.field, r.restored);
    }
    /* Bit 1's counter sits 8 bytes above the integrated chip's. */
    hw_ext::log_clear();
    whal_timeout_force(&dev, 1u << 1);
    ASSERT_FALSE(writes().empty());
    EXPECT_EQ(writes().back().first, 0xA3E0D8u);

    /* The flags, and a mask outside the 15 bits touches nothing. */
    g_whal_timeout_flag_a = 1;
    // Both flags start opposite to what the force should leave, so each must really change; the
    // restore then has to turn both back.
    g_whal_timeout_flag_b = 0;
    whal_timeout_force(&dev, 1u << 3 | 1u << 12);
    EXPECT_EQ(g_whal_timeout_flag_a, 0u);
    EXPECT_EQ(g_whal_timeout_flag_b, 1u);
    whal_timeout_restore(&dev, 1u << 2 | 1u << 5);
    EXPECT_EQ(g_whal_timeout_flag_a, 1u);
    EXPECT_EQ(g_whal_timeout_flag_b, 0u);
    hw_ext::log_clear();
    whal_timeout_force(&dev, 0xFFFF8000u);
    whal_timeout_restore(&dev, 1u << 9);
    // With a window base of 0, forcing bit 11 must make no access. SetUp rebuilds dev, so the zero
    // does not reach the next test.
    dev.regs = 0;
    whal_timeout_force(&dev, 1u << 11);
    EXPECT_TRUE(hw_ext::log().empty());
}

}  // namespace ext_tsf_timer
