// The attached chip's MAC reset pulses at its clock and reset block, the
// UMAC error reset and its busy stop, the MAC clock field, the channel
// timing class over every index a channel table can hand it, and the
// dynamic MAC clock with its logs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chips/ext/umac.h"
#include "chips/int/window.h"
#include "ext_radio/whal/whal_reset_ext.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/ext_chip_rig.h"
#include "tests/support/log_records.h"
#include "whal/whal_dev.h"

namespace ext_reset_clock {

namespace {

// The backing store for the SOC arena. SetUp zeroes it and registers it again before every test,
// so its contents never carry over from one test to the next.
alignas(4096) uint8_t g_arena[0x10000];

uint32_t reg(uint32_t ofs) { return hw_model::peek(WLSX_BASE_ADDR + ofs); }

/* The writes since the log was cleared, as (offset, value). */
std::vector<std::pair<uint32_t, uint32_t>> writes()
{
    // Reads are dropped and the order of the log is kept, so an expected list checks sequence as
    // well as values. Subtracting k_v turns a logged address into the offset form of the EXT_
    // register names.
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const hw_ext::access &a : hw_ext::log())
        if (a.write)
            out.emplace_back(a.addr - ext_rig::k_v, a.value);
    return out;
}

struct ResetClock : ext_rig::fixture {
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        /* The integrated model's registers start afresh: the tests share
         * offsets (a timer enable is a receive ring's control word). */
        hw_model::reset();
        platform_target_reg_base_init();
        memset(g_arena, 0, sizeof g_arena);
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof g_arena, 4, CMNOS_ALLOCRAM_SOC_ARENA);
        // The state is allocated only after the arena has been registered, and the dynamic clock
        // test then reads it through whal_reset_state_get(0).
        whal_reset_state_alloc();
        // The reset counters are global. Zeroing them lets a test expect exact totals, such as two
        // soft resets.
        g_whal_reset_ext = {};
        whal_chan_class1_mask = 0;
        // Cleared last, so that accesses made during set-up cannot appear in a test that expects
        // an empty log or an exact list of writes.
        hw_ext::log_clear();
    }
    void TearDown() override
    {
        whal_reset_state_forget();
        whal_chan_class1_mask = 0;
        ext_rig::fixture::TearDown();
    }
};

}  // namespace

TEST_F(ResetClock, TheClockFieldTakesTheClockBand)
{
    struct row {
        uint32_t mhz, field;
    };
    // All bits above the low ten start as ones, so the loop also proves that they survive each
    // update. The register is not reloaded between rows: going from 383 (0x17F) to 319 (0x13F)
    // passes only if the old field is cleared first, since ORing would leave 0x17F.
    hw_model::poke(WLSX_BASE_ADDR + EXT_MAC_CLK_FIELD, 0xFFFFFC00u);
    // The rows sit on both sides of each band edge: 384 and up gives 383, 320 to 383 gives 319,
    // and anything lower, zero included, gives 159.
    for (const row &r :
         {row{384, 383}, row{1000, 383}, row{383, 319}, row{320, 319}, row{319, 159}, row{240, 159}, row{0, 159}}) {
        SCOPED_TRACE(r.mhz);
        whal_mac_clk_field_set(r.mhz);
        EXPECT_EQ(reg(EXT_MAC_CLK_FIELD), 0xFFFFFC00u | r.field);
    }
}

TEST_F(ResetClock, TheTimingClassFollowsTheClassMasksAndNeverShiftsOutsideTheWord)
{
    struct row {
        int32_t index;
        uint64_t class1_mask;
        uint32_t want;
    };
    // Indexes such as 29, 14 and 10 have a fixed class that a set mask bit does not override: 29
    // stays 4 with a full mask. Others, like 5 and 40, give 1 when their own mask bit is set and 0
    // otherwise. An index outside 0 to 63 must give 0 even with every bit set.
    for (const row &r : {row{29, 0, 4},
                         row{30, 0, 4},
                         row{14, 0, 3},
                         row{28, 0, 3},
                         row{10, 0, 2},
                         row{26, 0, 2},
                         row{40, 0, 0},
                         row{40, 1ull << 40, 1},
                         row{63, 1ull << 63, 1},
                         row{5, 1ull << 5, 1},
                         row{5, 0, 0},
                         row{29, ~0ull, 4},
                         row{-1, ~0ull, 0},
                         row{64, ~0ull, 0},
                         row{127, ~0ull, 0},
                         row{-128, ~0ull, 0},
                         row{INT32_MIN, ~0ull, 0},
                         row{INT32_MAX, ~0ull, 0}}) {
        SCOPED_TRACE(r.index);
        whal_chan_class1_mask = r.class1_mask;
        EXPECT_EQ(whal_chan_timing_class(r.index), r.want);
    }
}

TEST_F(ResetClock, TheDynamicClockTakesThreeCodesAndKeepsTheClockOnAnyOther)
{
    const char *current = "DYNAMIC : Current MAC Clk settings %d";
    const char *invalid = "DYNAMIC : Invalid MAC Clock frequency !!! ";
    const char *changed = "DYNAMIC : MAC Clk Changed to ==> %d";
    struct row {
        uint32_t code, before, after;
        bool invalid;
    };
    for (const row &r : {row{0, 320, 160, false},
                         row{1, 160, 240, false},
                         row{2, 160, 320, false},
                         row{3, 240, 240, true},
                         row{0xFFFFFFFFu, 160, 160, true}}) {
        SCOPED_TRACE(r.code);
        whal_reset_state_get(0)->timing0 = r.before;
        // A fresh mark for each row limits the lookups below to the records of this one call.
        const uint32_t m = log_records::mark();
        whal_mac_clk_set_dynamic(0, r.code);
        EXPECT_EQ(whal_reset_state_get(0)->timing0, r.after);
        EXPECT_EQ(log_records::of(m, current), (std::vector<std::vector<uint32_t>>{{r.before}}));
        EXPECT_EQ(log_records::of(m, invalid).size(), r.invalid ? 1u : 0u);
        // The change record is expected for a refused code too, carrying the clock that was kept:
        // code 3 at 240 logs 240.
        EXPECT_EQ(log_records::of(m, changed), (std::vector<std::vector<uint32_t>>{{r.after}}));
    }
    /* A MAC without a reset state: nothing, no log. */
    const uint32_t m = log_records::mark();
    // Code 1 is valid for MAC 0, so the silence here comes from the MAC index alone.
    whal_mac_clk_set_dynamic(WHAL_MAX_MACS, 1);
    EXPECT_TRUE(log_records::formats(m).empty());
}

TEST_F(ResetClock, TheResetPulsesReachTheChipsResetBlockInOrder)
{
    using w = std::vector<std::pair<uint32_t, uint32_t>>;
    /* Other MACs make no access. */
    whal_mac_reset_pulse(1);
    whal_mac_reset_pulse(7);
    EXPECT_TRUE(hw_ext::log().empty());

    whal_mac_reset_pulse(0);
    EXPECT_EQ(writes(),
              (w{{EXT_MAC_RESET_REQ, 2},
                 {EXT_MAC_RESET_CTRL_A, 4},
                 {EXT_MAC_RESET_RELEASE_A, 1},
                 {EXT_MAC_RESET_CTRL_A, 0},
                 {EXT_MAC_RESET_REQ, 0},
                 {EXT_MAC_RESET_EDGE, 0},
                 {EXT_MAC_RESET_EDGE, 1u << 10}}));

    hw_ext::log_clear();
    whal_mac_soft_reset();
    whal_mac_soft_reset();
    const w two = writes();
    ASSERT_EQ(two.size(), 18u);
    // The last four writes take bit 10 low then high, then raise bit 11 with bit 10 still high: 0,
    // 0x400, 0x400, 0xC00. The second reset is checked only by its share of the count.
    EXPECT_EQ(w(two.begin(), two.begin() + 9),
              (w{{EXT_MAC_RESET_REQ, 1u << 5},
                 {EXT_MAC_SOFT_RESET_CTRL, 4},
                 {EXT_MAC_SOFT_RESET_CTRL, 5},
                 {EXT_MAC_SOFT_RESET_CTRL, 1},
                 {EXT_MAC_RESET_REQ, 0},
                 {EXT_MAC_RESET_EDGE, 0},
                 {EXT_MAC_RESET_EDGE, 1u << 10},
                 {EXT_MAC_RESET_EDGE, 1u << 10},
                 {EXT_MAC_RESET_EDGE, 3u << 10}}));
    EXPECT_EQ(g_whal_reset_ext.soft_resets, 2u);
    EXPECT_NE(g_whal_reset_ext.last_soft_reset_us, 0u);
}

TEST_F(ResetClock, TheUmacErrorResetPulsesAnIdleRegisterAndStopsOnABusyOne)
{
    using w = std::vector<std::pair<uint32_t, uint32_t>>;
    // Starting from 0xFF shows which bits are dropped: bit 3 first (0xF7), then bit 0 (0xF6), with
    // the others kept.
    hw_model::poke(WLSX_BASE_ADDR + EXT_UMAC_CTRL, 0xFFu);
    whal_umac_err_reset();
    EXPECT_EQ(writes(),
              (w{{EXT_UMAC_SOFT_RESET, EXT_UMAC_SOFT_RESET_VALUE},
                 {EXT_UMAC_CTRL, 0xF7u},
                 {EXT_UMAC_CTRL, 0xF6u},
                 {EXT_UMAC_SOFT_RESET, 0}}));
    EXPECT_EQ(g_whal_reset_ext.umac_resets, 1u);

    // The call above left this register at 0, so a nonzero value has to be planted to reach the
    // assertion.
    hw_model::poke(WLSX_BASE_ADDR + EXT_UMAC_SOFT_RESET, 0x10u);
    PLAT_EXPECT_STOP(whal_umac_err_reset(), "msg=<Assertion !soft_reset_reg_value failed>");
}

}  // namespace ext_reset_clock
