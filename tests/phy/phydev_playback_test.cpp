/*
 * DAC and SysSim playback through the chip layer (API 121): the stop and
 * start paths, the tone written into the PHYDBG banks, the chains of both
 * PHYs and the SysSim waits on the PHY model's PHY/RF timer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "phy/phydev_dbg.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace {

// Drives API 121 with a zeroed byte record whose fields a test sets by offset, then judges the
// call by what the modelled hardware kept: register values, logged writes, sample entries and log
// records. The fixture holds the input that tells the call which PHY windows exist, while the
// record belongs to the test and can be sent again with a field changed. Register presets are
// poked before the call, and the log mark is taken before it, since records are picked from that
// mark on.
constexpr uint32_t B = PHY0_BASE;
constexpr uint32_t EXT = PHY0_BASE + 0x100000u;

struct pb_rec {
    std::vector<uint8_t> b = std::vector<uint8_t>(PHYDBG_PB_BYTES, 0);
    pb_rec &w(uint32_t at, uint32_t v)
    {
        phyWr32(&b[at], v);
        return *this;
    }
    uint8_t *p() { return b.data(); }
};

class PlaybackTest : public phydev_rig::fixture {
protected:
    uint32_t call(pb_rec &r) { return phyDevApiCall(in_.p(), r.p(), nullptr, 121); }
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
    static void poke(uint32_t off, uint32_t v) { hw_model::poke(B + off, v); }
    static std::vector<uint32_t> writes(uint32_t addr) { return hw_write_log::writes_to(addr); }
    phydev_rig::input in_;
};

// At k = 800 the angle is 300 degrees and the cosine 0.5, which gives 500 by arithmetic; the table
// holds 499, so that entry is spelt out.
int16_t want_cos(uint32_t k) { return k == 800 ? 499 : (int16_t)std::floor(1000.0 * std::cos(2 * M_PI * k / 960)); }
int16_t want_sin(uint32_t k) { return k == 880 ? -501 : (int16_t)std::floor(1000.0 * std::sin(2 * M_PI * k / 960)); }

TEST(PlaybackTones, TablesAreTheFlooredCosineAndSineButTwoEntries)
{
    for (uint32_t k = 0; k < 960; k++) {
        EXPECT_EQ(phyDbgToneCos(k), want_cos(k)) << k;
        EXPECT_EQ(phyDbgToneSin(k), want_sin(k)) << k;
    }
    EXPECT_EQ(phyDbgToneCos(800), 499);
    EXPECT_EQ(phyDbgToneSin(880), -501);
}

TEST_F(PlaybackTest, EnableTwoProgramsNothing)
{
    pb_rec r;
    r.w(PHYDBG_PB_EN, 2).w(PHYDBG_PB_CHMASK, 3);
    EXPECT_EQ(call(r), 1u);
    EXPECT_TRUE(hw_model::write_log().empty());
}

// Negating one of the two components reverses the rotation. Here it has to be the cosine; negating
// the sine instead would give the same frequency half a turn out of phase, and the bit checks
// would fail.
TEST_F(PlaybackTest, ToneAtMinusTenMhzNegatesOnlyTheCosine)
{
    poke(0x48000u, 3u << 8); /* 960 MHz sampling: factor 1 */
    for (const int32_t mhz : {10, -10}) {
        SCOPED_TRACE(mhz);
        pb_rec r;
        r.w(PHYDBG_PB_EN, 1).w(PHYDBG_PB_BANK, 1).w(PHYDBG_PB_DEPTH, 64).w(PHYDBG_PB_TONE_MHZ, (uint32_t)mhz);
        r.w(PHYDBG_PB_CHMASK, 1).w(PHYDBG_PB_GAIN, 5).w(PHYDBG_PB_LOOP, 3);
        const uint32_t m = log_records::mark();
        EXPECT_EQ(call(r), 1u);
        EXPECT_EQ(log_records::of(m, "Freq scaling factor = %d, Scaled Freq = %dMHz"),
                  (std::vector<std::vector<uint32_t>>{{1, (uint32_t)mhz}}));
        const int32_t sign = mhz < 0 ? -1 : 1;
        for (uint32_t i = 0; i < 32; i++) {
            uint32_t e[2];
            hw_phy_regs::cap_entry(0, i, e);
            // Phases are positions in the 960-step tables. At factor 1 a 10 MHz tone moves 10
            // steps a sample, and entry i holds samples 2i and 2i+1: entry 31 takes positions 620
            // and 630.
            const uint32_t a = (2 * i * 10) % 960, c = ((2 * i + 1) * 10) % 960;
            // Four 12-bit two's complement values are packed across the two words, the odd sine
            // split into 8 and 4 bits. For +10 MHz entry 0 holds sine 0, cosine 1000, sine 65 and
            // cosine 997, so e[0] is 0x413E8000 and the low half of e[1] is 0x3E50.
            EXPECT_EQ(e[0] & 0xFFFu, (uint32_t)want_sin(a) & 0xFFFu) << i;
            EXPECT_EQ((e[0] >> 12) & 0xFFFu, (uint32_t)(sign * want_cos(a)) & 0xFFFu) << i;
            EXPECT_EQ(((e[0] >> 24) | ((e[1] & 0xFu) << 8)), (uint32_t)want_sin(c) & 0xFFFu) << i;
            EXPECT_EQ((e[1] >> 4) & 0xFFFu, (uint32_t)(sign * want_cos(c)) & 0xFFFu) << i;
        }
        uint32_t past[2];
        hw_phy_regs::cap_entry(0, 32, past);
        EXPECT_EQ(past[0], 0u) << "depth 64 writes 32 entries";
        EXPECT_EQ(peek(0x291BC0u), (3u << 16) | 64u);
        EXPECT_EQ(peek(0x291BC4u) >> 31, 1u);
        EXPECT_EQ(hw_model::peek(PHY_DAC_CLK_REG(0)) >> 11 & 3u, 3u) << "the DAC clocks on again";
    }
}

TEST_F(PlaybackTest, AToneFarPastTheSampleRateWritesTheSamplesOfItsRemainder)
{
    poke(0x48000u, 0); /* 120 MHz sampling: factor 8, 120 MHz apart give one tone */
    struct row {
        int32_t huge, small;
    };
    // Divided by 120, 0x7FFFFFF0 leaves 112 and 0x80000000 leaves 8. The most negative int32_t has
    // no positive counterpart, so its remainder is taken unsigned and negated after the cast,
    // giving -8.
    for (const row k : {row{0x7FFFFFF0, 0x7FFFFFF0 % 120}, row{(int32_t)0x80000000, -(int32_t)(0x80000000u % 120u)}}) {
        SCOPED_TRACE(k.huge);
        std::vector<std::vector<uint32_t>> banks;
        // Both calls fill the same bank, so its words are copied out before the next call
        // overwrites them. At factor 8 the large value would overflow 32 bits if it were
        // multiplied before being reduced.
        for (const int32_t mhz : {k.huge, k.small}) {
            pb_rec r;
            r.w(PHYDBG_PB_EN, 1).w(PHYDBG_PB_BANK, 1).w(PHYDBG_PB_DEPTH, 256).w(PHYDBG_PB_TONE_MHZ, (uint32_t)mhz);
            r.w(PHYDBG_PB_CHMASK, 1);
            EXPECT_EQ(call(r), 1u);
            std::vector<uint32_t> b;
            for (uint32_t i = 0; i < 128; i++) {
                uint32_t e[2];
                hw_phy_regs::cap_entry(0, i, e);
                b.push_back(e[0]);
                b.push_back(e[1]);
            }
            banks.push_back(b);
        }
        EXPECT_EQ(banks[0], banks[1]);
        EXPECT_NE(banks[0], std::vector<uint32_t>(256, 0u));
    }
}

TEST_F(PlaybackTest, DepthIsBoundByTheSelectedBanks)
{
    pb_rec r;
    // Bank mask 2 selects one bank, so the huge depth is cut to 1024 entries of two samples, 2048
    // samples.
    r.w(PHYDBG_PB_EN, 1).w(PHYDBG_PB_BANK, 2).w(PHYDBG_PB_DEPTH, 0xFFFFFFFFu).w(PHYDBG_PB_TONE_MHZ, 1);
    EXPECT_EQ(call(r), 1u);
    EXPECT_EQ(writes(B + 0x291B24u).size(), PHYDBG_BANK_ENTRIES) << "bank 1 only: 1024 entries";
    EXPECT_EQ(writes(B + 0x291B18u), (std::vector<uint32_t>{2048u}));
}

// Mask 5 is binary 0101: bit 0 plays chain 0 of the first window and bit 2 chain 0 of the second,
// which the call knows through ext(). The chain 1 registers, 0x10000 higher, stay unwritten in
// both.
TEST_F(PlaybackTest, ChainMaskFiveWithASecondPhyPlaysChainZeroOnBoth)
{
    in_.ext(EXT);
    pb_rec r;
    r.w(PHYDBG_PB_EN, 1).w(PHYDBG_PB_LOADED, 1).w(PHYDBG_PB_CHMASK, 5).w(PHYDBG_PB_GAIN, 7);
    EXPECT_EQ(call(r), 1u);
    const std::vector<uint32_t> cmds = {9, 8};
    const std::vector<uint32_t> vals = {1024, 7u << 10};
    EXPECT_EQ(writes(B + 0x2A9528u), cmds);
    EXPECT_EQ(writes(B + 0x2A9530u), vals);
    EXPECT_EQ(writes(EXT + 0x2A9528u), cmds);
    EXPECT_EQ(writes(EXT + 0x2A9530u), vals);
    EXPECT_TRUE(writes(B + 0x2B9528u).empty());
    EXPECT_TRUE(writes(EXT + 0x2B9528u).empty());
    EXPECT_EQ(peek(0x291CCCu), 5u << 16);
    EXPECT_TRUE(writes(B + 0x291B24u).empty()) << "a loaded bank is not written";
}

TEST_F(PlaybackTest, SysSimModeOneWaitsAroundItsPacketOnThePhyRfTimer)
{
    pb_rec r;
    r.w(PHYDBG_PB_SYSSIM, 1).w(PHYDBG_PB_CHMASK, 1).w(PHYDBG_PB_GAIN, 2);
    const uint32_t m = log_records::mark();
    const uint64_t t0 = kora_timer_get_ticks();
    EXPECT_EQ(call(r), 1u);
    const uint64_t spent_us = (kora_timer_get_ticks() - t0) * 1000000ull / KORA_TICKS_PER_SEC;
    std::vector<uint32_t> waits;
    for (const auto &a : log_records::of(m, "Current_timer_count is %d and new_timer_count is %d"))
        waits.push_back(a[1] - a[0]);
    // At 960 ticks per microsecond these waits are 100, 2, 1, 2100 and 3 us, in the order they
    // were made.
    EXPECT_EQ(waits, (std::vector<uint32_t>{96000, 1920, 960, 2016000, 2880}));
    EXPECT_EQ(log_records::of(m, "Hit..! current_timer_count is %d").size(), 5u);
    EXPECT_GE(spent_us, 100u + 2u + 1u + 2100u + 3u);
    EXPECT_EQ(writes(PHY_SYSSIM_TRIGGER), (std::vector<uint32_t>{1u, 0u}));
    EXPECT_EQ(hw_model::peek(B + 0x2900E8u), 0x11000000u);
}

TEST_F(PlaybackTest, SysSimModeTwoPlaysEachPacketOnceItsTriggerPacketIsCounted)
{
    pb_rec r;
    r.w(PHYDBG_PB_SYSSIM, 2).w(PHYDBG_PB_COUNT, 1).w(PHYDBG_PB_PREDELAY, 960).w(PHYDBG_PB_DURATION, 960);
    struct row {
        uint32_t count; /* the MPDU check count before the trigger packet */
    };
    // 0xFFFF checks the wrap: the trigger packet moves the count to 0, which must still be seen as
    // a change, where a test for a greater count would miss it.
    for (const row k : {row{0x0041u}, row{0xFFFFu}}) {
        SCOPED_TRACE(k.count);
        // The upper half is filled so that a count read without its 16-bit mask shows up in the
        // logged value.
        poke(0x140194u, 0x5A5A0000u | k.count);
        hw_phy_regs::mpdu_at_read(4);
        const uint32_t m = log_records::mark();
        EXPECT_EQ(call(r), 1u);
        EXPECT_EQ(log_records::of(m, "Current MPDU_CHK_COUNT is 0x%x"),
                  (std::vector<std::vector<uint32_t>>{{k.count}}));
        EXPECT_EQ(log_records::of(m, "Waiting for Trigger..! MPDU_CHK_COUNT is 0x%x"),
                  (std::vector<std::vector<uint32_t>>{{(k.count + 1u) & 0xFFFFu}}));
        EXPECT_TRUE(log_records::of(m, "PollForMPDU_CHK_COUNT: no trigger packet, count stays 0x%x").empty());
        EXPECT_EQ(log_records::of(m, "Playing packet #%d"), (std::vector<std::vector<uint32_t>>{{1}}));
        EXPECT_EQ(writes(PHY_SYSSIM_TRIGGER), (std::vector<uint32_t>{1u, 0u}));
        // The trigger check is exact, so the first row's 1 and 0 must not remain in the log for
        // the second.
        hw_model::write_log_clear();
    }
    hw_phy_regs::mpdu_at_read(0);
}

TEST_F(PlaybackTest, DacPlaybackPlaysOnceStartedAndStopsWithItsClocks)
{
    pb_rec r;
    r.w(PHYDBG_PB_EN, 1).w(PHYDBG_PB_BANK, 1).w(PHYDBG_PB_DEPTH, 64).w(PHYDBG_PB_CHMASK, 1).w(PHYDBG_PB_TONE_MHZ, 10);
    EXPECT_EQ(call(r), 1u);
    EXPECT_TRUE(hw_phy_regs::dac_playing());
    // The other fields still describe a start, so the stop depends on the enable word alone.
    r.w(PHYDBG_PB_EN, 0);
    EXPECT_EQ(call(r), 1u);
    EXPECT_FALSE(hw_phy_regs::dac_playing());
    EXPECT_EQ(hw_model::peek(hw_phy_regs::DAC_CLK0) & hw_phy_regs::DAC_CLK_ON, 0u);
}

TEST_F(PlaybackTest, SysSimModeThreePlaysItsPacketsWithoutATrigger)
{
    pb_rec r;
    r.w(PHYDBG_PB_SYSSIM, 3).w(PHYDBG_PB_COUNT, 3).w(PHYDBG_PB_CHMASK, 1);
    // Predelay and duration are arrays of 32-bit words with one element per packet, so packet k
    // lies 4k bytes on.
    for (uint32_t k = 0; k < 3; k++)
        r.w(PHYDBG_PB_PREDELAY + 4 * k, 96).w(PHYDBG_PB_DURATION + 4 * k, 96);
    const uint32_t m = log_records::mark();
    EXPECT_EQ(call(r), 1u);
    EXPECT_EQ(hw_phy_regs::syssim_packets(), 3u);
    EXPECT_EQ(hw_model::peek(hw_phy_regs::SYSSIM_TRIGGER), 0u) << "the last packet ended";
    EXPECT_TRUE(log_records::of(m, "Current MPDU_CHK_COUNT is 0x%x").empty()) << "no poll in mode 3";
}

// No packet hook is set, so the count does not move. The poll has to end by itself, and the packet
// is then played all the same.
TEST_F(PlaybackTest, SysSimModeTwoWithoutATriggerPacketGivesUpItsPoll)
{
    pb_rec r;
    r.w(PHYDBG_PB_SYSSIM, 2).w(PHYDBG_PB_COUNT, 1).w(PHYDBG_PB_PREDELAY, 960).w(PHYDBG_PB_DURATION, 960);
    const uint32_t m = log_records::mark();
    EXPECT_EQ(call(r), 1u);
    EXPECT_EQ(log_records::of(m, "PollForMPDU_CHK_COUNT: no trigger packet, count stays 0x%x").size(), 1u);
    EXPECT_EQ(log_records::of(m, "Playing packet #%d"), (std::vector<std::vector<uint32_t>>{{1}}));
    /* Count 0 plays nothing. */
    r.w(PHYDBG_PB_COUNT, 0);
    hw_model::write_log_clear();
    EXPECT_EQ(call(r), 1u);
    EXPECT_TRUE(hw_model::write_log().empty());
}

}  // namespace
