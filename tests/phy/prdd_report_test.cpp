/*
 * The PRDD report: slots taken per channel on the reset path's updates,
 * reset times in milliseconds, the hot-path minimum/maximum hooks, the
 * PRDD command through the PHY debug dispatcher, and the hexadecimal word
 * lines the report sends on the diagnostic channel (read back from the
 * channel's buffer).
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phy/dbg/phyrf_debug_stats.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_debug.h"
#include "tests/core/diag_msg_test_util.h"
#include "tests/support/log_records.h"
#include "tests/support/phy_debug_rig.h"

namespace {

// Channel flag that files a full update under the slot's home sub-record; with flags 0 the update
// goes to off_home instead.
constexpr uint32_t kHome = 0x8;

class Prdd : public diag_test::DiagChannel {
protected:
    phy_debug_rig::rig rig_;
    // Log position taken as the last step of SetUp, so logged() counts nothing written during the
    // setup itself.
    uint32_t mark_ = 0;

    void SetUp() override
    {
        DiagChannel::SetUp();
        enable_msg(MSG_SSID_WLAN, MSG_LEGACY_HIGH);
        mark_ = log_records::mark();
    }
    // Word 0 is 24, the PRDD command's number, word 1 the sub-command from 0 to 5, and the rest
    // are its arguments. The tests use 0 to enable, 1 to show, 2 to choose channels, 3 to clear, 4
    // to replace a channel and 5 to set the mode. The vector is a copy, so writes through data()
    // do not reach the caller's list.
    static void cmd(std::vector<uint32_t> a) { phyrf_debug_HalphyDebugDispatch((uint32_t)a.size(), a.data()); }
    static void enable() { cmd({24, 0}); }
    /* A full update of the PHY on channel freq; the slot index, or -1. */
    int32_t update(uint16_t freq, uint32_t flags = kHome, uint32_t full = 1)
    {
        phy_debug_rig::rig::channel(freq, freq, 0, 10, flags);
        // Starts outside the slot table, so a successful call that left the index unwritten would
        // show as 255 and not pass for slot 0.
        uint32_t slot = 0xFF;
        if (!phyrf_debug_PrddUpdateBasicInfo(rig_.phy(), 0x123, full, &slot))
            return -1;
        return (int32_t)slot;
    }
    static const phyrf_prdd_slot *slot_of(uint16_t freq)
    {
        // The result points into the live state, so a test that keeps it sees what later updates
        // change in that slot.
        for (const phyrf_prdd_slot &s : phyrf_prdd_state_get()->slot)
            if (s.freq == freq)
                return &s;
        return nullptr;
    }
    /* The texts of the diagnostic messages sent since SetUp. */
    static std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        // The text starts at byte 20 and is read up to its NUL; a payload of 20 bytes or fewer has
        // no text and is skipped.
        for (const auto &r : records())
            if (r.payload.size() > 20 && r.payload[0] == DIAG_EXT_MSG_F)
                out.emplace_back(reinterpret_cast<const char *>(r.payload.data() + 20));
        return out;
    }
    size_t logged(const char *fmt) const { return log_records::of(mark_, fmt).size(); }
};

TEST_F(Prdd, HexLinesBreakAfterNinetyCharactersAndDropTheTrailingBlank)
{
    uint32_t w[12];
    for (uint32_t i = 0; i < 12; i++)
        w[i] = 0xA0000000u + i;
    static const char hdr[] = "PRDD - Top: ";
    // The header is 12 characters and each word with its blank 11. After seven words a line has 12
    // + 77 = 89 characters, still under 90, so an eighth word goes on and the line breaks at 100;
    // the other four words follow behind a repeated header. Both sizes are in bytes, and the
    // header's includes its NUL.
    phyrf_debug_PrddPrintAHexStr(w, sizeof w, hdr, sizeof hdr);
    const std::vector<std::string> want = {
        "PRDD - Top: 0xa0000000 0xa0000001 0xa0000002 0xa0000003 0xa0000004 0xa0000005 0xa0000006 0xa0000007",
        "PRDD - Top: 0xa0000008 0xa0000009 0xa000000a 0xa000000b"};
    EXPECT_EQ(lines(), want);
}

TEST_F(Prdd, HooksAndUpdatesDoNothingWhileDisabled)
{
    EXPECT_EQ(update(5180), -1);
    phyrf_debug_PrddTxPower(rig_.phy(), 10);
    phyrf_debug_PrddAniLevel(rig_.phy(), 3);
    phyrf_debug_PrddResetTime(5180, 1000, 1, 0);
    EXPECT_EQ(slot_of(5180), nullptr);
    EXPECT_TRUE(lines().empty());
    // With the report enabled, a reset time for a channel without a slot logs this line, so its
    // absence shows that the disabled hook gives up before that point.
    EXPECT_EQ(logged("PRDD - channel %d is not found in phy%d"), 0u);
}

struct time_case {
    uint32_t us;
    uint16_t ms;
};

TEST_F(Prdd, ResetTimesAreRoundedToMillisecondsOfAtLeastOne)
{
    // Rounding is to the nearest millisecond with halves going up: 2499 gives 2 and 2500 gives 3.
    // 400 and 1 would round to 0 and are raised to 1.
    const time_case cases[] = {{400, 1}, {1500, 2}, {2499, 2}, {2500, 3}, {1, 1}};
    for (const time_case &c : cases) {
        SCOPED_TRACE(c.us);
        // The first switch time is kept once set, so each row needs an empty state; the init also
        // leaves the report disabled, hence the enable after it.
        phyrf_debug_PrddInit(1);
        enable();
        ASSERT_EQ(update(5180), 0);
        phyrf_debug_PrddResetTime(5180, c.us, 0, 0);
        const phyrf_prdd_slot *s = slot_of(5180);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->first_switch_ms, c.ms);
        EXPECT_EQ(s->home.t_first, c.ms);
        EXPECT_EQ(s->home.t_min, c.ms);
        EXPECT_EQ(s->home.t_max, c.ms);
    }
}

TEST_F(Prdd, TheFirstSwitchTimeIsSetOnceAndTheRangeFollowsLaterTimes)
{
    enable();
    ASSERT_EQ(update(5180), 0);
    // The times arrive as 3, 1, 5 and 0 ms. The closing 0 is not recorded at all: t_last stays at
    // 5, and the minimum stays at 1.
    for (uint32_t us : {3000u, 1000u, 5000u, 0u})
        phyrf_debug_PrddResetTime(5180, us, 0, 0);
    const phyrf_prdd_slot *s = slot_of(5180);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->first_switch_ms, 3u);
    EXPECT_EQ(s->home.t_first, 3u);
    EXPECT_EQ(s->home.t_min, 1u);
    EXPECT_EQ(s->home.t_max, 5u);
    EXPECT_EQ(s->home.t_last, 5u);
    /* A later update of the channel restarts the last time, not the first. */
    ASSERT_EQ(update(5180), 0);
    EXPECT_EQ(s->first_switch_ms, 3u);
    EXPECT_EQ(s->home.t_last, 0u);
    EXPECT_EQ(s->home.updates, 2u);
}

TEST_F(Prdd, WithCaptureAllAFifthChannelOverwritesSlotZero)
{
    enable();
    const uint16_t freqs[] = {5180, 5200, 5220, 5240, 5260};
    const int32_t want_slot[] = {0, 1, 2, 3, 0};
    // Four channels fill slots 0 to 3 and the fifth, 5260, wraps round to slot 0, which evicts
    // 5180.
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(update(freqs[i]), want_slot[i]) << freqs[i];
    EXPECT_EQ(slot_of(5180), nullptr);
    EXPECT_EQ(slot_of(5260), &phyrf_prdd_state_get()->slot[0]);
    /* A known channel keeps its slot. */
    EXPECT_EQ(update(5220), 2);
}

TEST_F(Prdd, OnlyGivenChannelsGetSlotsWhenCaptureAllIsOff)
{
    enable();
    cmd({24, 2, 0, 5500}); /* PHY 0, channel 5500: capture-all off, a slot preset */
    EXPECT_EQ(update(5180), -1);
    // Which slot the preset took is left open; what counts is that the listed channel is accepted
    // while 5180 was refused.
    EXPECT_GE(update(5500), 0);
    cmd({24, 2, 0}); /* capture-all on again */
    EXPECT_GE(update(5180), 0);
}

TEST_F(Prdd, AFullUpdateFillsTheSubRecordOfTheHomeBitAndRingsTheSequence)
{
    enable();
    // One sequence runs across both sub-records. The first update has flags 0 and gives off_home
    // sequence 1; the next two give home 2 and then 3, and the third pushes the 2 into
    // prev_seq[0].
    ASSERT_EQ(update(5180, 0), 0);
    ASSERT_EQ(update(5180, kHome), 0);
    ASSERT_EQ(update(5180, kHome), 0);
    const phyrf_prdd_slot *s = slot_of(5180);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->off_home.seq, 1u);
    EXPECT_EQ(s->off_home.updates, 1u);
    EXPECT_EQ(s->home.seq, 3u);
    EXPECT_EQ(s->home.updates, 2u);
    EXPECT_EQ(s->home.prev_seq[0], 2u);
    EXPECT_EQ(s->home.reset_flags, 0x123u);
    EXPECT_EQ(s->home.chan_flags, kHome);
    EXPECT_EQ(s->home.phy_mode, 10u);
    // The power range starts inverted, 200 as minimum and -200 as maximum, so that the first
    // reading replaces both ends.
    EXPECT_EQ(s->home.pwr_min, 200);
    EXPECT_EQ(s->home.pwr_max, -200);
    EXPECT_EQ(phyrf_prdd_state_get()->phy[0].last_home_freq, 5180u);
    /* A partial update marks the status word of another thread. */
    ASSERT_EQ(update(5180, kHome, 0), 0);
    // A partial update still finds the channel's slot, but it only sets bit 1 here and leaves the
    // home sequence at 3.
    EXPECT_EQ(s->status[1] & 2u, 2u);
    EXPECT_EQ(s->home.seq, 3u);
}

// The hooks are given no channel: they write to the sub-record that the last full update selected
// for the PHY. That is why an update must come before them, and why a clear has to detach them.
TEST_F(Prdd, TheHotPathHooksMoveTheRangeOfTheLastFullUpdate)
{
    enable();
    // Must be set before the update, which copies the current level into the ANI ranges as their
    // starting value.
    rig_.ani_level(5);
    ASSERT_EQ(update(5180), 0);
    const phyrf_prdd_slot *s = slot_of(5180);
    ASSERT_NE(s, nullptr);
    // From the inverted start, 14 sets both ends, 20 raises the maximum, -3 lowers the minimum and
    // 8 changes neither.
    for (int32_t p : {14, 20, -3, 8})
        phyrf_debug_PrddTxPower(rig_.phy(), p);
    EXPECT_EQ(s->home.pwr_min, -3);
    EXPECT_EQ(s->home.pwr_max, 20);
    EXPECT_EQ(s->home.ani_min, 5u);
    EXPECT_EQ(s->home.ani2_max, 5u);
    // The range already holds 5 from the update, so 9 and 2 widen it and 7 falls inside.
    for (uint32_t l : {9u, 2u, 7u})
        phyrf_debug_PrddAniLevel(rig_.phy(), l);
    EXPECT_EQ(s->home.ani_max, 9u);
    EXPECT_EQ(s->home.ani_min, 2u);
    /* Clearing all drops the pointers: the hooks touch nothing. */
    cmd({24, 3});
    phyrf_debug_PrddTxPower(rig_.phy(), -50);
    EXPECT_EQ(slot_of(5180), nullptr);
    EXPECT_EQ(phyrf_prdd_state_get()->enable, 0u);
}

TEST_F(Prdd, AResetTimeOfAChannelWithoutASlotIsLogged)
{
    enable();
    ASSERT_EQ(update(5180), 0);
    phyrf_debug_PrddResetTime(2412, 900, 1, 0);
    EXPECT_EQ(log_records::of(mark_, "PRDD - channel %d is not found in phy%d"),
              (std::vector<std::vector<uint32_t>>{{2412, 0}}));
}

TEST_F(Prdd, AResetTimePrintsTheTopThePhyRecordAndTheSlot)
{
    enable();
    ASSERT_EQ(update(5180), 0);
    // The last two arguments are the counter, 7, and its companion, 9; both are kept in the PHY
    // record and printed there as one word.
    phyrf_debug_PrddResetTime(5180, 2000, 7, 9);
    const phyrf_prdd_slot *s = slot_of(5180);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->home.counter_incs, 1u);
    EXPECT_EQ(phyrf_prdd_state_get()->phy[0].last_counter, 7u);
    EXPECT_EQ(phyrf_prdd_state_get()->phy[0].companion, 9u);
    const std::vector<std::string> l = lines();
    /* Top (8 words), the PHY record (7 words), two sub-records of 14 words. */
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[0].rfind("PRDD - Top: 0x", 0), 0u);
    // Word n of a line begins at 12 + 11n, as both headers used here are 12 characters long. Since
    // find gives the first match, the check also shows that no earlier word has this value.
    EXPECT_EQ(l[0].find("0x0000ffff"), 12u + 6u * 11u) << l[0]; /* word 6: the 0xFFFF half */
    EXPECT_EQ(l[1].rfind("PRDD - PHY0 0x", 0), 0u);
    EXPECT_EQ(l[1].find("0x00090007"), 12u + 5u * 11u) << l[1]; /* word 5: counter 7, companion 9 */
    for (size_t i = 2; i < 6; i++)
        EXPECT_EQ(l[i].rfind("PRDD -   0x", 0), 0u) << l[i];
    /* The home sub-record's first word: sequence 1, one update. */
    EXPECT_EQ(l[4].substr(9, 10), "0x00010001");
    EXPECT_EQ(log_records::of(mark_, "PRDD - %d MHz, phy%d, 1swT %d ms"),
              (std::vector<std::vector<uint32_t>>{{5180, 0, 2}}));
    /* The same counter again is no increase. */
    phyrf_debug_PrddResetTime(5180, 2000, 7, 9);
    // The count moves only when the counter differs from the one stored by the previous reset
    // time, so a repeated 7 adds nothing.
    EXPECT_EQ(s->home.counter_incs, 1u);
}

TEST_F(Prdd, TheChannelSwitchHookReportsTheSwitchTime)
{
    enable();
    ASSERT_EQ(update(5180), 0);
    // The hook takes its duration in ticks, so the microseconds are converted first; 3600 us come
    // back rounded to 4 ms. The 4 expected in last_counter is the last argument, not the time.
    phyrf_prdd_check_channel(5180, (uint32_t)kora_us_to_ticks(3600), 1, 4);
    const phyrf_prdd_slot *s = slot_of(5180);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->first_switch_ms, 4u);
    EXPECT_EQ(phyrf_prdd_state_get()->phy[0].last_counter, 4u);
}

struct cmd_case {
    const char *name;
    std::vector<uint32_t> a;
    const char *fmt; /* the one log line expected after the entry line */
};

TEST_F(Prdd, CommandRefusalsAreLoggedAndChangeNothing)
{
    // Each sub-command has its own range of word counts, with 24 itself counted. Enable is refused
    // with five words but works with two or four, replace is refused with four and works with
    // five, and mode is refused with four and works with three.
    const cmd_case cases[] = {
        {"one argument", {24}, "PRDD - Invalid number of args in PRDD command (should be >= 2 args)"},
        {"sub-command above 5", {24, 6}, "PRDD - Invalid PRDD command (should be 0..%d)"},
        {"PHY 1", {24, 0, 1}, "PRDD - Invalid phyId - should be 0..%lu"},
        {"enable with five words", {24, 0, 0, 1, 1}, "PRDD - Invalid number of args (should be %d..%d)"},
        {"replace with four words", {24, 4, 0, 5180}, "PRDD - Invalid number of args (should be %d..%d)"},
        {"mode with four words", {24, 5, 1, 1}, "PRDD - Invalid number of args (should be %d..%d)"},
        {"mode 0", {24, 5, 0}, "PRDD - Not enough memory to support fixed mode"},
        {"show before any update", {24, 1}, "No PRDD report"},
        {"show of one PHY and channel", {24, 1, 0, 5180}, "PRDD - No report for phy%u at %u MHz"},
    };
    for (const cmd_case &c : cases) {
        SCOPED_TRACE(c.name);
        phyrf_debug_PrddInit(1);
        const uint32_t m = log_records::mark();
        cmd(c.a);
        // Exactly two formats are expected, the dispatcher's entry line and one answer; the count
        // is asserted first because f[1] is read below.
        const std::vector<std::string> f = log_records::formats(m);
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(f[0], "HALPHY DUMP: RADIOTOOL issued with subcommand ID %d");
        EXPECT_EQ(f[1], c.fmt);
        EXPECT_EQ(phyrf_prdd_state_get()->enable, 0u);
        EXPECT_EQ(phyrf_prdd_state_get()->mode, 1u);
    }
}

TEST_F(Prdd, EnableLevelModeAndReplaceCommands)
{
    cmd({24, 0, 0, 3});
    EXPECT_EQ(phyrf_prdd_state_get()->enable, 3u);
    cmd({24, 5, 2});
    EXPECT_EQ(phyrf_prdd_state_get()->mode, 2u);
    ASSERT_EQ(update(5180), 0);
    // Replacing gives 5745 a slot without any update and drops 5180. It also turns capture-all off
    // for the PHY, as choosing channels with sub-command 2 does.
    cmd({24, 4, 0, 5180, 5745});
    EXPECT_EQ(slot_of(5180), nullptr);
    ASSERT_NE(slot_of(5745), nullptr);
    EXPECT_EQ(phyrf_prdd_state_get()->capture_all[0], 0u);
    /* Clearing all PHYs turns mode 2 back into 1 and disables the report. */
    cmd({24, 3});
    EXPECT_EQ(phyrf_prdd_state_get()->mode, 1u);
    EXPECT_EQ(phyrf_prdd_state_get()->enable, 0u);
    EXPECT_EQ(phyrf_prdd_state_get()->capture_all[0], 1u);
    EXPECT_EQ(slot_of(5745), nullptr);
}

}  // namespace

namespace {

TEST_F(Prdd, DfsRecordsKeepAtMostTheirWordsAndPrintWithTheirHeaders)
{
    const uint32_t six[6] = {1, 2, 3, 4, 5, 6};
    phyrf_debug_PrddDfsSummary(six, 7);
    const uint32_t nine[9] = {11, 12, 13, 14, 15, 16, 17, 18, 19};
    // The last argument selects the long record, which keeps six words: of the nine given, 11 to
    // 16 are printed and the rest dropped.
    phyrf_debug_PrddDfsFft(nine, 9, 1);
    // A short record has five words; the three that the caller did not supply print as zero.
    phyrf_debug_PrddDfsFft(nine, 2, 0);
    phyrf_debug_PrddDfsFft(nullptr, 5, 0); /* no words: nothing */
    const std::vector<std::string> want = {
        "PRDD-DFS_SUMMARY 0x00000001 0x00000002 0x00000003 0x00000004 0x00000005 0x00000006 0x00000007",
        "PRDD-DFS_LONG_FFT 0x0000000b 0x0000000c 0x0000000d 0x0000000e 0x0000000f 0x00000010",
        "PRDD-DFS_SHORT_FFT 0x0000000b 0x0000000c 0x00000000 0x00000000 0x00000000"};
    EXPECT_EQ(lines(), want);
}

}  // namespace
