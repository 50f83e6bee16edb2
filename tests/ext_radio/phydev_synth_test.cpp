// The attached chip's synthesiser: the channel index and band of each
// frequency in the channel words, the loop setting and spur code for the
// reference clock, the divider against exact integer arithmetic, the
// divider's skip, and the chains switched off first and on last with this
// image's settle wait.
#include <gtest/gtest.h>

#include <cstring>

#include "kora/kora.h"
#include "tests/support/ext_phy_rig.h"

namespace ext_phy_synth {

using ext_phy_rig::ctx;
using ext_phy_rig::k_phy;
using ext_phy_rig::writes_to;

// Bit 3 of the status marks it valid and the low three bits hold the mode, so 0xF is mode 7 and
// the next value, 0xB, is mode 3.
constexpr uint32_t k_ref_fast = 0xF; /* valid, 153.6 MHz */
constexpr uint32_t k_ref_slow = 0xB; /* valid, 96 MHz */

// Runs one complete channel change per call. The reference status has to be set before the call,
// since the loop setting, spur code and divider depend on it, and the log is cleared last so that
// it holds only the accesses of the change itself.
struct PhySynth : ext_phy_rig::fixture {
    static void program(uint32_t f, uint32_t ref = k_ref_fast, uint8_t byte3 = 2)
    {
        hw_ext::phy_refclk_set(ref);
        ctx c;
        c.freq(f);
        c.p()->mode3 = byte3;
        hw_ext::log_clear();
        set_synth_channel_lumox(c.p());
    }
};

// A frequency without a channel is logged and gets index 0, but the channel words are still
// written.
TEST_F(PhySynth, ChannelIndexAndBandLandInTheChannelWords)
{
    struct row {
        uint32_t f;
        int32_t idx;
        bool valid;
    };
    // Above 4900 MHz the index counts 5 MHz steps from 5000 MHz, so 5180 gives 36 and 4940 gives
    // -12. The register field has nine bits, in which -12 is stored as 0x1F4.
    const row rows[] = {{2412, 1, true},
                        {2484, 14, true},
                        {4940, -12, true},
                        {5180, 36, true},
                        {5955, 191, true},
                        {7125, 425, true},
                        {2500, 0, false},
                        {7130, 0, false}};
    phyCalDbgFlags = PHY_LX_CHAN_LOG;
    for (const row &r : rows) {
        SCOPED_TRACE(r.f);
        hw_ext::phy_poke(0x2D4180, 0x0A5A5A5A);
        hw_ext::phy_poke(0x2D4184, 0xFFFFFFFF);
        // Taken anew for each row, so that records of earlier frequencies are not counted.
        const uint32_t seq = log_records::mark();
        program(r.f);
        const uint32_t w = hw_ext::phy_peek(0x2D4180);
        EXPECT_EQ((w >> 9) & 0x1FFu, (uint32_t)r.idx & 0x1FFu);
        EXPECT_EQ(w >> 28, 0xFu);
        /* Bits outside the index and the top nibble stay. */
        EXPECT_EQ(w & 0x0FF801FFu, 0x0A5A5A5Au & 0x0FF801FFu);
        const uint32_t w2 = hw_ext::phy_peek(0x2D4184);
        // This bit only separates 2.4 GHz from everything above 4900 MHz; the band code in the log
        // also tells 6 GHz apart.
        EXPECT_EQ((w2 >> 29) & 1u, r.f > 4900 ? 1u : 0u);
        // From a word of all ones, bits 8-14, 16-21, 30 and 31 must come out cleared, and the
        // other bits besides 29 must be kept.
        EXPECT_EQ(w2 & ~(1u << 29), 0xFFFFFFFFu & 0x1FC080FFu);
        const auto chan = log_records::of(seq, "synth channel: freq %d chanIdx %d sBandCode %d");
        ASSERT_EQ(chan.size(), 1u);
        EXPECT_EQ(chan[0][0], r.f);
        EXPECT_EQ((int32_t)chan[0][1], r.idx);
        EXPECT_EQ(chan[0][2], r.f > 5925 ? 2u : r.f > 4900 ? 1u : 0u);
        const auto bad = log_records::of(seq, "set_synth_channel_lumox: invalid frequency %d");
        EXPECT_EQ(bad.size(), r.valid ? 0u : 1u);
    }
}

TEST_F(PhySynth, LoopSettingAndSpurCodeFollowTheReferenceAndTheFrequency)
{
    struct row {
        uint32_t f, ref;
        bool wide;
        uint32_t s;
    };
    // The same frequency can fall on either side depending on the reference: 6855 MHz is wide with
    // code 2 at 153.6 MHz but narrow with code 0 at 96 MHz. In these rows code 2 and the wide
    // setting go together.
    const row rows[] = {
        {6855, k_ref_fast, true, 2},
        {7085, k_ref_fast, true, 2},
        {6105, k_ref_fast, false, 3},
        {6200, k_ref_fast, false, 0},
        {4945, k_ref_fast, false, 3},
        {5855, k_ref_fast, false, 0},
        {5180, k_ref_fast, false, 1},
        {2412, k_ref_fast, false, 1},
        {5180, k_ref_slow, false, 1},
        {6335, k_ref_slow, true, 2},
        {6695, k_ref_slow, true, 2},
        {7055, k_ref_slow, true, 2},
        {5975, k_ref_slow, false, 3},
        {6155, k_ref_slow, false, 3},
        {6265, k_ref_slow, false, 3},
        {6105, k_ref_slow, false, 0},
        {6855, k_ref_slow, false, 0},
        {7115, k_ref_slow, false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.f << " MHz, reference status 0x" << std::hex << r.ref);
        hw_ext::phy_poke(0x2D6204, 0xFFFFFFFF);
        program(r.f, r.ref);
        /* Bits 0-3 carry the spur code; bits 4-11 and 19-23 stay. */
        const uint32_t w = hw_ext::phy_peek(0x2D6204);
        EXPECT_EQ(w & 0xFu, r.s);
        EXPECT_EQ(w & 0x00F80FF0u, 0x00F80FF0u);
        EXPECT_EQ((hw_ext::phy_peek(0x2D6250) >> 23) & 0x3Fu, r.wide ? 48u : 63u);
        // In the narrow setting each word has its own value, repeated in two neighbouring 6-bit
        // fields; the wide setting puts 63 in all of them.
        const uint32_t f14[3] = {26, 22, 20};
        for (uint32_t i = 0; i < 3; i++) {
            const uint32_t v = hw_ext::phy_peek(0x2D6194 + 4 * i);
            EXPECT_EQ((v >> 14) & 0x3Fu, r.wide ? 63u : f14[i]);
            EXPECT_EQ((v >> 8) & 0x3Fu, r.wide ? 63u : f14[i]);
        }
        for (uint32_t i = 0; i < 2; i++) {
            const uint32_t v = hw_ext::phy_peek(0x2D61B4 + 4 * i);
            if (!r.wide) {
                EXPECT_EQ(v >> 26, f14[i]);
                EXPECT_EQ((v >> 20) & 0x3Fu, f14[i]);
            }
        }
        /* The wide setting gives all three words of 0x2D61B4 one pair. */
        if (r.wide)
            EXPECT_EQ(hw_ext::phy_peek(0x2D61B4) & 0xFFF00000u, hw_ext::phy_peek(0x2D61BC) & 0xFFF00000u);
    }
}

TEST_F(PhySynth, TheReferenceModeChangesOnlyOnAValidReading)
{
    struct step {
        uint32_t status, mode;
    };
    /* Before any valid reading 96 MHz; a reading without its valid bit, or
     * with a mode that is neither 7 nor 3, keeps the last one. */
    const step steps[] = {{0x7, 3}, {0xF, 7}, {0x3, 7}, {0xD, 7}, {0xB, 3}, {0x7, 3}, {0xF, 7}};
    // The steps share the remembered mode, so their order is part of the test. Status 0xD has the
    // valid bit but mode 5, and therefore keeps the 7 read before it.
    for (const step &s : steps) {
        SCOPED_TRACE(s.status);
        hw_ext::phy_refclk_set(s.status);
        EXPECT_EQ(phyGetRefClkMode_lumox(k_phy), s.mode);
    }
    // Without a register base nothing can be read, and the mode is the 7 kept from the final step.
    EXPECT_EQ(phyGetRefClkMode_lumox(0), 7u);
}

TEST_F(PhySynth, TheDividerIsTheExactQuotientOfTheFormula)
{
    const phySynthConsts &k = phySynthConsts_lumox();
    uint32_t checked = 0;
    // Every whole MHz is tried, not just channel centres, so the divider must not depend on a
    // valid channel index.
    for (uint32_t ref : {k_ref_fast, k_ref_slow})
        for (uint32_t f = 2407; f <= 7125; f += 1) {
            hw_ext::phy_refclk_set(ref);
            ctx c;
            c.freq(f);
            // Both start outside the ranges checked below, so an output that was not written
            // fails.
            uint32_t frac = 0xFFFFFFFF, integer = 0xFFFFFFFF;
            ASSERT_EQ(phyCalcSynthDivider_lumox(c.p(), &frac, &integer), 1u);
            /* (f + d1) * m / Fref with Fref = 1536/10 or 960/10, in
             * integers: the constants are whole numbers here. */
            const uint32_t band = f > 5925 ? 2 : f > 4900 ? 1 : 0;
            // The integer check is only exact if the casts lose nothing; a constant with a
            // fractional part stops the test here.
            ASSERT_EQ(k.d1, (double)(int64_t)k.d1);
            ASSERT_EQ(k.m[band], (double)(int64_t)k.m[band]);
            ASSERT_EQ(k.d2, (double)(int64_t)k.d2);
            // The factor 10 cancels the tenths of the reference, so 153.6 MHz can be used as the
            // whole number 1536.
            const uint64_t num = (uint64_t)((int64_t)f + (int64_t)k.d1) * (uint64_t)k.m[band] * 10u;
            const uint64_t den = ref == k_ref_fast ? 1536u : 960u;
            const uint64_t want_int = (uint64_t)(num / den);
            // The remainder is scaled by d2 to give the fraction. The comparison below is
            // unsigned, so a result above the exact value wraps to a huge difference and fails;
            // just an equal value or one less passes.
            const uint64_t want_frac = (num % den) * (uint64_t)k.d2 / den;
            ASSERT_EQ(integer, want_int) << f;
            /* Double precision may land one below an exact whole fraction. */
            ASSERT_LE(want_frac - frac, 1u) << f;
            // The limits of 23 and 9 bits let both parts share one 32-bit register without
            // overlapping.
            ASSERT_LT(frac, 1u << 23);
            ASSERT_LT(integer, 1u << 9);
            checked++;
        }
    // 2407 to 7125 inclusive is 4719 frequencies, once for each reference.
    EXPECT_EQ(checked, 2u * 4719u);
}

TEST_F(PhySynth, TheDividerIsWrittenOnlyForByteThreeTwo)
{
    for (uint8_t b3 : {0, 1, 2, 3}) {
        SCOPED_TRACE(b3);
        hw_ext::phy_poke(0x2D6000, 0x12345678);
        hw_ext::phy_poke(0x2D6008, 0xFFFFFFFF);
        program(5180, k_ref_fast, b3);
        const uint32_t ctrl = hw_ext::phy_peek(0x2D6008);
        if (b3 != 2) {
            EXPECT_TRUE(writes_to(0x2D6000).empty());
            EXPECT_EQ(hw_ext::phy_peek(0x2D6000), 0x12345678u);
            // Bit 25 and bits 28-31 are cleared even when the divider is skipped; with byte three
            // at 2, bit 25 ends up set.
            EXPECT_EQ(ctrl, 0x0DFFFFFFu);
            continue;
        }
        ctx c;
        c.freq(5180);
        uint32_t frac = 0, integer = 0;
        ASSERT_EQ(phyCalcSynthDivider_lumox(c.p(), &frac, &integer), 1u);
        EXPECT_EQ(hw_ext::phy_peek(0x2D6000), (integer << 23) | frac);
        /* The fraction first, then the integer. */
        ASSERT_EQ(writes_to(0x2D6000).size(), 2u);
        // Only the low 23 bits are compared, because the integer part is not yet in place at the
        // first write.
        EXPECT_EQ(writes_to(0x2D6000)[0] & 0x7FFFFFu, frac);
        EXPECT_EQ(ctrl, 0x0FFFFFFFu & (0x0DFFFFFFu | (1u << 25)));
    }
}

TEST_F(PhySynth, ChainsGoOffFirstAndOnLastWithTheSettleWait)
{
    const uint32_t *pair = phyChainPair_lumox(0);
    ASSERT_NE(pair, nullptr);
    // Chain registers are 0x8000 apart, so chain number 1 has its enable word at 0x2E8004.
    const uint32_t en0 = 0x2E0004 + (pair[0] << 15), en1 = 0x2E0004 + (pair[1] << 15);
    const bool was_virtual = kora_sim::virtual_clock();
    // On the virtual clock the time spent can be compared exactly, which shows that the whole
    // change waits once and no longer.
    kora_sim::set_virtual_clock(true);
    hw_ext::phy_refclk_set(k_ref_fast);
    ctx c;
    c.freq(5500);
    hw_ext::log_clear();
    const uint64_t t0 = kora_timer_get_ticks_slow();
    set_synth_channel_lumox(c.p());
    const uint64_t spent = kora_timer_get_ticks_slow() - t0;
    // The earlier clock mode is put back before the first check, so a failing assertion cannot
    // leave later tests on the virtual clock.
    kora_sim::set_virtual_clock(was_virtual);
    EXPECT_EQ(spent, kora_us_to_ticks(PHY_RFA_CHAIN_ON_WAIT_US));
    const auto w = ext_phy_rig::phy_writes();
    // The checks below index from both ends of the log and need at least four writes.
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ(w[0], (ext_phy_rig::phy_access{en0, 0, true}));
    EXPECT_EQ(w[1], (ext_phy_rig::phy_access{en1, 0, true}));
    EXPECT_EQ(w[w.size() - 2], (ext_phy_rig::phy_access{en0, 1, true}));
    EXPECT_EQ(w[w.size() - 1], (ext_phy_rig::phy_access{en1, 1, true}));
    /* Band select (bit 1 of +0x30) is 1 above 4900 MHz on both chains. */
    EXPECT_EQ(hw_ext::phy_peek(0x2E0030 + (pair[0] << 15)) & 2u, 2u);
    EXPECT_EQ(hw_ext::phy_peek(0x2E0030 + (pair[1] << 15)) & 2u, 2u);
}

TEST_F(PhySynth, ChainControlKeepsTheBitsOfEachCase)
{
    const uint32_t pair[2] = {0, 1};
    struct row {
        uint32_t kind, ofs, keep, bit;
    };
    // Each register starts as all ones, so keep lists the bits that survive and everything else is
    // cleared. Case 1 gives 0x4000 for value 0 and 0xC000 for value 1. Value 3 must act like 1,
    // since only bit 0 of the value counts.
    const row rows[] = {{0, 0x04, 0, 0x1}, {1, 0x88, 0x4000, 0x8000}, {2, 0x10, 0x1B, 0x4}, {3, 0x30, 0xFE000001, 0x2}};
    for (const row &r : rows)
        for (uint32_t v : {0u, 1u, 3u}) {
            SCOPED_TRACE(testing::Message() << "case " << r.kind << " value " << v);
            for (uint32_t n : pair)
                hw_ext::phy_poke(0x2E0000 + (n << 15) + r.ofs, 0xFFFFFFFF);
            phyRfaChainCtrl(k_phy, r.kind, v, pair);
            for (uint32_t n : pair)
                EXPECT_EQ(hw_ext::phy_peek(0x2E0000 + (n << 15) + r.ofs), r.keep | ((v & 1u) ? r.bit : 0u));
        }
    /* No register base: no access, the wait still happens. */
    const bool was_virtual = kora_sim::virtual_clock();
    kora_sim::set_virtual_clock(true);
    hw_ext::log_clear();
    const uint64_t t0 = kora_timer_get_ticks_slow();
    phyRfaChainCtrl(0, 0, 1, pair);
    const uint64_t spent = kora_timer_get_ticks_slow() - t0;
    kora_sim::set_virtual_clock(was_virtual);
    EXPECT_TRUE(hw_ext::log().empty());
    EXPECT_EQ(spent, kora_us_to_ticks(PHY_RFA_CHAIN_ON_WAIT_US));
}

}  // namespace ext_phy_synth
