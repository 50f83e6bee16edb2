// The cold-boot calibration and the cal DB regeneration: the calibration
// channel list over default and board-data lists, the passes the repeat
// byte gives, the resets and synopsis entries a run makes, the cal DB's
// header and size, the areas a short or a long cal data area keeps, and
// the regeneration's PHY power, home channels and restored channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "phy/hca_HwComponent.h"
#include "phy/hca_testing.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/bdf_board_rig.h"
#include "tests/support/cold_cal_rig.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"

namespace {

using cold_cal_rig::ColdCalRig;
using cold_cal_rig::the_board;

bool has(const std::vector<uint32_t> &v, uint32_t f) { return std::find(v.begin(), v.end(), f) != v.end(); }

class CalChList : public ColdCalRig {};

TEST_F(CalChList, DefaultListsWithoutSixGigahertzStopEachFiveGigahertzListAtItsFirstSixGigahertzChannel)
{
    struct row {
        uint32_t has_6g;
        bool want_6g;
    };
    // The row with 6 GHz stays last: the entry checks after the loop read the list it leaves, so
    // they cover the 6 GHz channels too.
    for (const row &c : {row{0, false}, row{1, true}}) {
        the_board().has_6g = c.has_6g;
        uint8_t repeat = 0;
        phyrf_cbc_BuildCalChList(phy_, &repeat);
        const std::vector<uint32_t> f = listed();
        EXPECT_EQ(repeat, 1u) << "no board list: one pass";
        // 5901 is the lowest channel treated as 6 GHz, the same border determineSkip6Gchannel
        // draws between 5900 and 5901.
        EXPECT_EQ(std::any_of(f.begin(), f.end(), [](uint32_t x) { return x >= 5901; }), c.want_6g);
        /* A list walked on after the 6 GHz channel would bring 5955 and
         * 6035 (the 20 MHz list goes back to 6135 after 6140). */
        EXPECT_EQ(has(f, 5945), c.want_6g);
        // These channels are due in both rows: cutting a list at its first 6 GHz channel must not
        // cost it the channels before that point.
        for (uint32_t want : {2472u, 2484u, 5160u, 5825u, 5795u, 5775u, 5250u, 5570u, 5650u})
            EXPECT_TRUE(has(f, want)) << want;
        // The entry at index count is the end entry. A walk over the list can stop on its 0xFFFF
        // without knowing the count.
        const phyrf_cal_ch_entry &end = phyrf_cbc_CalChList()[phyrf_cbc_CalChCount()];
        EXPECT_EQ(end.freq, 0xFFFFu);
        EXPECT_EQ(end.rf_mode, 0xFFFFu);
        EXPECT_EQ(end.phy_mode, 0xFFFFu);
    }
    /* Every entry's band centre 1 is its channel, centre 2 is 0, and the
     * B lists (skipped rows, RF mode 5) add nothing. */
    for (uint32_t i = 0; i < phyrf_cbc_CalChCount(); i++) {
        const phyrf_cal_ch_entry &e = phyrf_cbc_CalChList()[i];
        EXPECT_EQ(e.cf1, e.freq);
        EXPECT_EQ(e.cf2, 0u);
        EXPECT_EQ(e.rf_mode, 0u);
    }
}

TEST_F(CalChList, BoardListsReplaceTheDefaultsAndOneSixtyMegahertzChannelsInTheGapGoToTheBaseband)
{
    the_board().list_flag = 1;
    the_board().lists[0] = {2412, 2417, 2422, 2427, 2432, 2437, 2442, 2447}; /* full: no end mark */
    // The gap runs from 5660 to 5805 with both ends included: 5659 and 5806 stay in the list,
    // while 5660, 5700 and 5805 leave it. 5570 after the gap shows that the walk goes on past the
    // channels it diverts.
    the_board().lists[5] = {5250, 5659, 5660, 5700, 5805, 5806, 5570};
    the_board().lists[9] = {5180}; /* a skipped row */
    hca_rig::components_lay();
    /* A channel just past the full list's capacity is never walked to. */
    uint16_t *lists[PHYRF_CBC_MODE_LISTS];
    phyrf_cbc_GetCalChLists(lists);
    // A full list has no end mark, so the capacity alone has to stop the walk. If it read one
    // element further, 2457 would turn up between 2447 and 5250 in the expected list.
    lists[0][phyrf_cbc_ListCapacity(0)] = 2457;
    uint8_t repeat = 0;
    phyrf_cbc_BuildCalChList(phy_, &repeat);
    const std::vector<uint32_t> f = listed();
    EXPECT_EQ(f, (std::vector<uint32_t>{2412, 2417, 2422, 2427, 2432, 2437, 2442, 2447, 5250, 5659, 5806, 5570}));
    // List 0 fills entries 0 to 7 and list 5 entries 8 to 11. Entries of one list share a PHY
    // mode, and the two lists have different ones.
    EXPECT_EQ(phyrf_cbc_CalChList()[8].phy_mode, phyrf_cbc_CalChList()[11].phy_mode);
    EXPECT_NE(phyrf_cbc_CalChList()[0].phy_mode, phyrf_cbc_CalChList()[8].phy_mode);
    // The diverted channels are counted by command id 0x52F in the baseband's journal. The loop is
    // bounded by HCA_JOURNAL_FRAMES as well as by n, so a larger n cannot carry it past the
    // frames.
    const hcaJournal *j = hcaJournalGet(HCA_COMP_BB);
    uint32_t to_bb = 0;
    for (uint32_t i = 0; i < j->n && i < HCA_JOURNAL_FRAMES; i++)
        to_bb += j->f[i].cmdId == 0x52F ? 1u : 0u;
    EXPECT_EQ(to_bb, 3u) << "5660, 5700 and 5805 go to the baseband";
}

TEST_F(CalChList, TheRepeatByteGivesThePasses)
{
    struct row {
        uint8_t byte;
        uint8_t passes;
    };
    // A non-zero byte gives at most two passes, so 7 counts like 1. 255 gives none, which is also
    // what 255 + 1 comes to in 8 bits.
    for (const row &c : {row{0, 1}, row{1, 2}, row{7, 2}, row{255, 0}}) {
        the_board().list_flag = 1;
        the_board().repeat = c.byte;
        the_board().lists[0] = {2412};
        // 9 is not a pass count any row expects, so a build that left the output unwritten would
        // show.
        uint8_t repeat = 9;
        phyrf_cbc_BuildCalChList(phy_, &repeat);
        EXPECT_EQ(repeat, c.passes) << "byte " << (int)c.byte;
    }
    // The same byte that gave two passes above gives one here, because the list flag is off.
    the_board().list_flag = 0;
    the_board().repeat = 1;
    uint8_t repeat = 9;
    phyrf_cbc_BuildCalChList(phy_, &repeat);
    EXPECT_EQ(repeat, 1u) << "the repeat byte counts only with the list flag";
}

TEST_F(CalChList, TheListRefusesAnEntryBeyondItsRoomAndKeepsItsEndEntry)
{
    const uint16_t list[] = {5180};
    // The same channel is added every time and each add counts, so duplicates are not merged and
    // the list fills to exactly PHYRF_CAL_CH_MAX entries.
    for (uint32_t i = 0; i < PHYRF_CAL_CH_MAX; i++)
        ASSERT_EQ(phyrf_cbc_AddCalChEntry(phy_, list, 2, 0, 0), 1u) << i;
    const uint32_t mark = log_records::mark();
    EXPECT_EQ(phyrf_cbc_AddCalChEntry(phy_, list, 2, 0, 0), 0u);
    EXPECT_EQ(phyrf_cbc_CalChCount(), PHYRF_CAL_CH_MAX);
    // The end entry sits at index PHYRF_CAL_CH_MAX, so the array needs one element more than the
    // list may hold. An add that was not refused would overwrite it and leave the list without an
    // end.
    EXPECT_EQ(phyrf_cbc_CalChList()[PHYRF_CAL_CH_MAX].freq, 0xFFFFu);
    EXPECT_EQ(log_records::of(mark, "calChList full: channel %d of list %d not added\n").size(), 1u);
    EXPECT_EQ(phyrf_cbc_AddCalChEntry(nullptr, list, 2, 0, 0), 0u);
    EXPECT_EQ(phyrf_cbc_AddCalChEntry(phy_, nullptr, 2, 0, 0), 0u);
}

TEST_F(CalChList, SixGigahertzSkipAndWarmUpFrequencies)
{
    EXPECT_EQ(determineSkip6Gchannel(nullptr, 6000), 0u);
    EXPECT_EQ(determineSkip6Gchannel(phy_, 5900), 0u);
    EXPECT_EQ(determineSkip6Gchannel(phy_, 5901), 1u);
    EXPECT_EQ(determineSkip6Gchannel(phy_, 0x10000u + 5180), 0u) << "the channel is taken as 16 bits";
    // On a board with 6 GHz the channel refused above is no longer skipped.
    the_board().has_6g = 1;
    EXPECT_EQ(determineSkip6Gchannel(phy_, 6000), 0u);
    // Warm-up frequencies are matched exactly and not by range: 5509 is one and 5510 is not, 6140
    // is one and 6135 is not. The calibration runs below rely on 2472 and 5160 being in this set.
    for (uint32_t f : {2307u, 2472u, 5160u, 5209u, 5509u, 5945u, 6140u, 7145u})
        EXPECT_EQ(phyrf_caldb_IsWarmUpFreq(f), 1u) << f;
    for (uint32_t f : {2412u, 5180u, 5510u, 6135u})
        EXPECT_EQ(phyrf_caldb_IsWarmUpFreq(f), 0u) << f;
}

/* ---- cal DB size ---------------------------------------------------------------------- */

TEST(CalDbSize, SubBandRecordsAddUpToThePlatformsLimit)
{
    struct row {
        uint32_t a, b;
        uint8_t mem_mode;
        uint32_t want;
    };
    // With no sub-band records the size is 2042956 bytes; counts of 10 and 5 add 192520. The sum
    // is capped at 4194304 (4 MiB) in memory mode 0 and at 3145728 (3 MiB) in mode 1. The all-ones
    // counts must meet the cap too, and not wrap round to a small size.
    for (const row &c : {row{0, 0, 0, 2042956},
                         row{10, 5, 0, 2235476},
                         row{200, 0, 0, 4194304},
                         row{100, 0, 1, 3145728},
                         row{0xFFFFFFFFu, 0xFFFFFFFFu, 0, 4194304}}) {
        phyrf_caldb_SetSubbandCounts(c.a, c.b);
        platform_host_mem_mode_set(c.mem_mode);
        EXPECT_EQ(phyrf_caldb_GetCalDbSize(), c.want) << c.a << " " << c.b;
    }
    // The memory mode and the sub-band counts outlive the test and decide the cal DB size that
    // later tests allocate, so both are put back.
    platform_host_mem_mode_set(0);
    phyrf_caldb_test_reset();
}

/* ---- time budget ---------------------------------------------------------------------- */

/* The budget of a calibration run comes from the board: the time-out
 * word of the section of PHY 0's band, in ms.  A board that gives none
 * (no section for the band, a zero word, all ones) keeps 20 s, and a word
 * too long for the µs clock gives the longest budget it measures. */
class CalTimeout : public bdf_board_rig::BoardData {};

TEST_F(CalTimeout, TheBudgetIsTheBoardsWordOfThePhysBandAndNoneKeepsTheDefault)
{
    using host::bdf_band;
    struct row {
        const char *what;
        uint8_t mask;
        uint16_t phy_flags; /* RF capability mode flags: bit 0 5 GHz, bit 1 2.4 GHz */
        uint32_t word_5g, word_2g;
        uint32_t want_us;
    };
    // The largest count of ms that still fits 32 bits in µs: 4294967 * 1000 = 4294967000, while
    // 4294968 * 1000 would pass 4294967295 and wrap to a very short budget.
    const uint32_t k_max = 4294967u;
    // The first two rows hold the same board data and differ only in the PHY's flags, so they show
    // which band's word is picked. In the row without a 5 GHz section the 7000 of the 2.4 GHz
    // section must not be borrowed: the default of 20000000 µs applies.
    for (const row &c : {row{"5 GHz word", bdf_board_rig::k_5g | bdf_board_rig::k_2g, 0x1, 7000, 3, 7000000},
                         row{"2.4 GHz word", bdf_board_rig::k_5g | bdf_board_rig::k_2g, 0x2, 7000, 3, 3000},
                         row{"a zero word", bdf_board_rig::k_5g, 0x1, 0, 0, 20000000},
                         row{"all ones", bdf_board_rig::k_5g, 0x1, 0xFFFFFFFFu, 0, 20000000},
                         row{"no section for the band", bdf_board_rig::k_2g, 0x1, 0, 7000, 20000000},
                         row{"one ms", bdf_board_rig::k_5g, 0x1, 1, 0, 1000},
                         row{"the longest word the clock holds", bdf_board_rig::k_5g, 0x1, k_max, 0, k_max * 1000u},
                         row{"one ms longer", bdf_board_rig::k_5g, 0x1, k_max + 1, 0, k_max * 1000u},
                         row{"a word far too long", bdf_board_rig::k_5g, 0x1, 0xF2EBE4DDu, 0, k_max * 1000u}}) {
        SCOPED_TRACE(c.what);
        // The default operations are put in place so that the time-out is read from the board data
        // built below.
        g_phyrf_cbc_bdf_ops = g_phyrf_cbc_bdf_ops_default;
        host::bdf_builder b(c.mask);
        // The time-out word lies at a different offset in each band's section: 108 for 5 GHz and
        // 68 for 2.4 GHz.
        b.rf_capability(c.phy_flags, 0).band32(bdf_band::b5g, 108, c.word_5g).band32(bdf_band::b2g, 68, c.word_2g);
        use(b.build());
        EXPECT_EQ(phyrf_cbc_GetCalTimeout(phyrf_GetPhyCtx(0)), c.want_us);
        // A null context gives 0, not the 20 s default that a board without a setting gets.
        EXPECT_EQ(phyrf_cbc_GetCalTimeout(nullptr), 0u);
    }
}

/* ---- cold calibration ----------------------------------------------------------------- */

class ColdCal : public ColdCalRig {};

TEST_F(ColdCal, ResetsEveryListedChannelButWarmUpsAndRecordsEachInTheSynopsis)
{
    lend();
    the_board().list_flag = 1;
    the_board().lists[0] = {2472, 2412, 2437};
    the_board().lists[2] = {5160, 5180, 5825};
    // The upper limit of 5800 leaves 5825 outside the radio's range while 5180 stays inside. 2472
    // and 5160 are within the limits and miss their reset for another reason: they are warm-ups.
    set_limits(2300, 2500, 4900, 5800); /* 5825 is not this radio's */
    const uint32_t mark = log_records::mark();
    phyrf_caldb_ColdCalibration();

    EXPECT_EQ(resets(), (std::vector<uint32_t>{2412, 2437, 5180}));
    for (const cold_cal_rig::wal_call &c : cold_cal_rig::calls()) {
        EXPECT_EQ(std::vector<uint32_t>(c.args, c.args + 4), (std::vector<uint32_t>{1, 2, 8, 0x56}));
        EXPECT_EQ(c.profile, PHYRF_CAL_PROFILE_COLD_BOOT) << "each reset runs the cold-boot profile";
        EXPECT_EQ(c.mac, phy_->pMacHandle) << "each reset goes through the PHY's MAC handle";
    }
    EXPECT_EQ(log_records::of(mark, "CALDB_DEBUG: skipping the wrong channel for the radio : %d \n"),
              (std::vector<std::vector<uint32_t>>{{5825}}));
    /* One synopsis entry per entry handled, the warm-ups included, ended
     * after the last. */
    const std::vector<uint16_t> want = {2472, 2412, 2437, 5160, 5180, 5825, 0xFFFF};
    // An entry that gets no reset, whether a warm-up or the unsupported 5825, still takes its
    // place, so synopsis index i is list index i. The end mark therefore stands at index 6
    // although only three channels were reset.
    for (uint32_t i = 0; i < want.size(); i++)
        EXPECT_EQ(synopsis_freq(i), want[i]) << i;
    EXPECT_EQ(word(4), 0x00010001u) << "header bytes 4-7: 1, 0, 1, 0";
    EXPECT_EQ(word(12), 1u);
    EXPECT_NE(word(28), 0u);
    EXPECT_GE(word(32), word(28));
    EXPECT_EQ(log_records::of(mark, "starts phyrfDoColdBootCalibration, iPphyId=%d\n").size(), 1u);
    EXPECT_EQ(log_records::of(mark, "done docoldboot cal\n").size(), 1u);
    EXPECT_EQ(log_records::of(mark, "complete cold boot cal: need_upload = %d\n"),
              (std::vector<std::vector<uint32_t>>{{1}}));
    // The profile is global and must not stay in force once the run is over.
    EXPECT_EQ(calProfile, PHYRF_CAL_PROFILE_NONE);
}

TEST_F(ColdCal, PassesFollowTheRepeatByte)
{
    struct row {
        uint8_t byte;
        uint32_t resets;
    };
    // Two channels are listed, so the resets are twice the passes: one pass gives 2, two give 4,
    // and byte 255 gives no pass and so no reset.
    for (const row &c : {row{0, 2}, row{1, 4}, row{255, 0}}) {
        phyrf_cbc_reset();
        // The operations are set after the module's reset, so the run asks the_board() whatever
        // the reset leaves in the table.
        g_phyrf_cbc_bdf_ops = cold_cal_rig::board_ops();
        cold_cal_rig::calls().clear();
        lend();
        the_board().list_flag = 1;
        the_board().repeat = c.byte;
        the_board().lists[0] = {2412, 2437};
        phyrf_caldb_ColdCalibration();
        EXPECT_EQ(resets().size(), c.resets) << "byte " << (int)c.byte;
    }
}

/* The budget covers all passes together and is counted on the clock the
 * resets move: a pass stops at the first entry that finds it spent, the
 * next pass then ends at once, and the synopsis keeps every entry a pass
 * recorded, ended after the most entries any pass handled.  A zero word
 * or no setting is the 20 s default, never a run without a budget. */
TEST_F(ColdCal, TheBudgetEndsThePassesAndTheSynopsisKeepsWhatWasCalibrated)
{
    struct row {
        const char *what;
        uint32_t timeout_ms;
        uint8_t repeat; /* the board's repeat byte: 0 one pass, 1 two */
        uint32_t resets;
        uint32_t ended_at; /* the synopsis entry holding the end mark */
    };
    const std::vector<uint16_t> list = {2412, 2417, 2422, 2427, 2432, 2437};
    // Each reset costs 1 ms. With 9 ms and two passes, the first pass takes 6 resets and the
    // second stops after 3, so 9 resets run while the synopsis still ends at 6. A budget used up
    // exactly counts as spent: 3 ms allow three resets and no fourth, and 12 ms are just enough
    // for both passes.
    for (const row &c : {row{"three resets' budget, one pass", 3, 0, 3, 3},
                         row{"one ms: only the first reset", 1, 0, 1, 1},
                         row{"three resets' budget, two passes", 3, 1, 3, 3},
                         row{"a pass and a half", 9, 1, 9, 6},
                         row{"room for both passes", 12, 1, 12, 6},
                         row{"a zero word keeps the default", 0, 1, 12, 6},
                         row{"no setting keeps the default", 0xFFFFFFFFu, 1, 12, 6}}) {
        SCOPED_TRACE(c.what);
        phyrf_cbc_reset();
        g_phyrf_cbc_bdf_ops = cold_cal_rig::board_ops();
        cold_cal_rig::calls().clear();
        lend();
        on_virtual_clock();
        the_board().list_flag = 1;
        the_board().repeat = c.repeat;
        the_board().lists[0] = list;
        the_board().cal_timeout = c.timeout_ms;
        // The virtual clock moves 1000 µs per reset, which makes the budget in ms equal to the
        // number of resets it pays for.
        the_board().reset_us = 1000;
        const uint32_t mark = log_records::mark();
        phyrf_caldb_ColdCalibration();
        const std::vector<uint32_t> r = resets();
        ASSERT_EQ(r.size(), c.resets);
        // The index wraps at the list's length: in the 9 ms row, reset 6 is list[0] again, the
        // start of the second pass.
        for (uint32_t i = 0; i < r.size(); i++)
            EXPECT_EQ(r[i], list[i % list.size()]) << "reset " << i << " in the list's order";
        for (uint32_t i = 0; i < c.ended_at; i++)
            EXPECT_EQ(synopsis_freq(i), list[i]) << "synopsis entry " << i;
        EXPECT_EQ(synopsis_freq(c.ended_at), 0xFFFFu) << "the end mark";
        EXPECT_EQ(log_records::of(mark, "done docoldboot cal\n").size(), 1u);
        EXPECT_EQ(log_records::of(mark, "complete cold boot cal: need_upload = %d\n"),
                  (std::vector<std::vector<uint32_t>>{{1}}))
            << "a run the budget cut short still uploads";
    }
}

TEST_F(ColdCal, ASecondCalibrationKeepsTheAreaAndUploadsAgain)
{
    lend();
    the_board().list_flag = 1;
    the_board().lists[0] = {2412};
    phyrf_caldb_ColdCalibration();
    uint8_t st = 0;
    EXPECT_EQ(SetGetdownLoadDone(0, &st), PHYRF_UPLOAD_ENABLED);
    // Written between the two runs, this byte survives only if the second run does not clear the
    // area. It lies in a part of the header the run leaves alone, so a kept value cannot be a
    // rewritten one.
    area_[40] = 0xA5; /* a header byte the run does not write */
    const uint32_t mark = log_records::mark();
    phyrf_caldb_ColdCalibration();
    EXPECT_EQ(area_[40], 0xA5) << "the area is not cleared again";
    EXPECT_EQ(log_records::of(mark, "complete cold boot cal: need_upload = %d\n").size(), 1u);
    // The call index counts calibrations, so it stands at 2 after the second run.
    EXPECT_EQ(SetGetphyCallIdx(0, nullptr), 2u);
}

TEST_F(ColdCal, TheClearStaysWithinTheAreaAndAShortAreaNeitherRunsNorUploads)
{
    const uint32_t size = phyrf_caldb_GetCalDbSize();
    struct row {
        uint32_t len;
        bool runs;
    };
    // One area is 64 bytes longer than the cal DB and one is a byte too short. The first checks
    // that the clear stops at the cal DB's size and not at the area's length, the second that a
    // short area is refused before anything is written.
    for (const row &c : {row{size + 64, true}, row{size - 1, false}}) {
        phyrf_cbc_reset();
        g_phyrf_cbc_bdf_ops = cold_cal_rig::board_ops();
        cold_cal_rig::calls().clear();
        // The vector is 16 bytes longer than the length handed over below, so a write past the
        // lent length lands in memory the test owns and shows as a changed 0x5A.
        area_.assign(c.len + 16, 0x5A); /* 16 bytes past the lent length */
        platform_cal_area_set((uint32_t)(uintptr_t)area_.data(), c.len);
        const uint32_t mark = log_records::mark();
        phyrf_caldb_ColdCalibration();
        EXPECT_EQ(area_[c.len], 0x5A) << "nothing past the lent length";
        EXPECT_EQ(area_[c.len + 15], 0x5A);
        if (c.runs) {
            EXPECT_EQ(area_[size], 0x5A) << "the clear ends at the cal DB's size";
            EXPECT_EQ(area_[size - 1], 0u);
        } else {
            EXPECT_EQ(area_[0], 0x5A) << "a short area is left alone";
            EXPECT_EQ(
                log_records::of(mark, "CALDB: cal data area of %d bytes cannot hold the cal DB of %d bytes\n").size(),
                1u);
        }
        EXPECT_EQ(resets().empty(), !c.runs);
        EXPECT_EQ(log_records::of(mark, "complete cold boot cal: need_upload = %d\n").size(), c.runs ? 1u : 0u);
    }
}

/* An area holding a cal DB from an earlier run (header bytes 4 and 6 at
 * 1) on a board whose persistence setting answers 1 is kept: only the
 * result tables, the synopsis, the header fields the run writes and the
 * upload sections change.  Without the setting, or with an area that
 * holds no cal DB, the run starts from an empty one.  An area longer than
 * the cal DB holds it in its first cal-DB-size bytes. */
TEST_F(ColdCal, AStoredCalDbIsKeptOnlyWhereTheBoardSaysAndItsListIsCalibratedAgain)
{
    const uint32_t size = phyrf_caldb_GetCalDbSize();
    // kTables is the first byte after the 84-byte header, where the result tables begin and which
    // every run clears. kKept lies far behind it, in content that only a run starting from an
    // empty cal DB clears.
    constexpr uint32_t kKept = 0x100000, kTables = 84;
    struct row {
        const char *what;
        uint32_t persistent;
        uint8_t hdr4, hdr6;
        uint32_t extra; /* area bytes past the cal DB */
        bool kept;
    };
    for (const row &c : {row{"kept", 1, 1, 1, 0, true},
                         row{"kept in a longer area", 1, 1, 1, 64, true},
                         row{"no persistence", 0, 1, 1, 0, false},
                         row{"header byte 4 not 1", 1, 0, 1, 0, false},
                         row{"header byte 6 not 1", 1, 1, 0, 0, false}}) {
        SCOPED_TRACE(c.what);
        phyrf_cbc_reset();
        g_phyrf_cbc_bdf_ops = cold_cal_rig::board_ops();
        cold_cal_rig::calls().clear();
        // A fresh board for every row, so that no setting of the row before carries over.
        the_board() = cold_cal_rig::board{};
        the_board().persistent = c.persistent;
        the_board().list_flag = 1;
        the_board().lists[0] = {2412, 2437};
        lend(size + c.extra);
        // Bytes 4 and 6 have to be 1 both, beside the board's setting, for the area to count as
        // holding a cal DB. The rows switch off one of the three conditions at a time.
        area_[4] = c.hdr4;
        area_[6] = c.hdr6;
        area_[kKept] = 0xA7;
        area_[kTables] = 0xA7;
        for (uint32_t i = 0; i < c.extra; i++)
            area_[size + i] = 0x5A;
        /* A stale synopsis entry past the new list's end. */
        const uint32_t stale = PHYRF_CALDB_SYNOPSIS_OFF + 5 * PHYRF_CALDB_SYNOPSIS_ENTRY;
        // Entry 5 lies behind the end mark, which two listed channels put at entry 2. A run on a
        // kept area writes no synopsis entry that far, so the old byte stays; readers must stop at
        // the end mark.
        area_[stale] = 0x34;
        const uint32_t mark = log_records::mark();
        phyrf_caldb_ColdCalibration();
        EXPECT_EQ(area_[kKept], c.kept ? 0xA7 : 0u);
        EXPECT_EQ(area_[stale], c.kept ? 0x34 : 0u);
        EXPECT_EQ(area_[kTables], 0u) << "the result tables are cleared";
        EXPECT_EQ(word(4), 0x00010001u);
        // The stored results do not stand in for a calibration: both channels are reset again in
        // the kept rows too.
        EXPECT_EQ(resets(), (std::vector<uint32_t>{2412, 2437}));
        EXPECT_EQ(synopsis_freq(0), 2412u);
        EXPECT_EQ(synopsis_freq(1), 2437u);
        EXPECT_EQ(synopsis_freq(2), 0xFFFFu);
        for (uint32_t i = 0; i < c.extra; i++)
            ASSERT_EQ(area_[size + i], 0x5A) << "byte " << i << " past the cal DB";
        // The message follows the board's setting alone. The two rows with a wrong header byte log
        // it as well, although their area is cleared.
        EXPECT_EQ(log_records::of(mark, "calDB persistent functionality invoked\n").size(), c.persistent);
        EXPECT_EQ(log_records::of(mark, "complete cold boot cal: need_upload = %d\n").size(), 1u);
    }
}

TEST_F(ColdCal, WithoutAMacHandleNothingIsCalibratedButTheUploadStillHappens)
{
    lend();
    // A cold calibration without the handle skips the resets but still completes and uploads. A
    // regeneration without it, tested further down, makes no call at all.
    phy_->pMacHandle = nullptr;
    const uint32_t mark = log_records::mark();
    phyrf_caldb_ColdCalibration();
    EXPECT_TRUE(resets().empty());
    EXPECT_EQ(log_records::of(mark, "complete cold boot cal: need_upload = %d\n").size(), 1u);
}

TEST_F(ColdCal, ClearingTheTablesStaysWithinTheCalDbWhateverTheSubBandCounts)
{
    phyrf_caldb_SetSubbandCounts(200, 0); /* more records than the limit leaves room for */
    // The size depends on the sub-band counts, so it is read after they are set. It is the capped
    // size here, and the clear has to end there instead of following the record counts.
    const uint32_t size = phyrf_caldb_GetCalDbSize();
    area_.assign(size + 64, 0x5A);
    caldb_tempBinFile = area_.data();
    caldb_tempBinLen = (uint32_t)area_.size();
    // The clear covers bytes 84 to size - 1. The area is 64 bytes longer than the cal DB and
    // caldb_tempBinLen says so, yet byte size must keep its 0x5A.
    EXPECT_EQ(phyrf_caldb_ClearCalTables(), 1u);
    EXPECT_EQ(area_[size - 1], 0u);
    EXPECT_EQ(area_[size], 0x5A);
    EXPECT_EQ(area_[83], 0x5A) << "the header stays";
    EXPECT_EQ(area_[84], 0u);
}

/* ---- regeneration --------------------------------------------------------------------- */

class Regen : public ColdCalRig {
protected:
    void SetUp() override
    {
        ColdCalRig::SetUp();
        lend();
        // These tests call the regeneration without a cold calibration before it, so the fixture
        // itself points the cal DB at the area. That has to follow lend(), which provides the
        // storage the pointer aims at.
        caldb_tempBinFile = area_.data();
        caldb_tempBinLen = (uint32_t)area_.size();
        the_board().list_flag = 1;
        // 5500 is the channel in use beforehand and is in none of the lists below, so a 5500 among
        // the resets can only be the return to it.
        cold_cal_rig::pdev_chan().mhz = 5500;
        cold_cal_rig::pdev_chan().band_center_freq1 = 5500;
    }
};

TEST_F(Regen, TheSkipSettingLeavesEverythingAsItWas)
{
    the_board().skip_regen = 1;
    the_board().lists[0] = {2412};
    // Byte 84 is the first of the result tables, the first to go if the tables were cleared before
    // the skip setting was looked at.
    area_[84] = 0x77;
    const uint32_t mark = log_records::mark();
    phyrf_caldb_RegenCalDb(0, &cold_cal_rig::pdev_marker());
    EXPECT_EQ(log_records::of(mark, "REGEN_CALDB: Software configuration to skip CalDb Regen").size(), 1u);
    EXPECT_TRUE(cold_cal_rig::calls().empty());
    EXPECT_EQ(area_[84], 0x77) << "nothing cleared";
}

TEST_F(Regen, EachChannelBecomesTheHomeChannelBeforeItsResetAndThePreviousChannelComesBack)
{
    the_board().lists[0] = {2412, 2472, 2437};
    const uint32_t mark = log_records::mark();
    phyrf_caldb_RegenCalDb(0, &cold_cal_rig::pdev_marker());
    // The calls of all kinds go into one list, since the order between power, home channel and
    // reset is what counts here.
    std::vector<std::string> seq;
    for (const cold_cal_rig::wal_call &c : cold_cal_rig::calls())
        seq.push_back(c.what + " " + std::to_string(c.mhz));
    // The PHY is switched off before the first change and on after the last. For each channel the
    // old home channel is released (home0), the new one is set (home1), and only then comes the
    // reset. 2472 is a warm-up and makes no call, so 2437 follows directly on 2412. The return to
    // 5500 takes the same three steps.
    EXPECT_EQ(seq,
              (std::vector<std::string>{"off 0",
                                        "home0 5500",
                                        "home1 2412",
                                        "reset 2412",
                                        "home0 2412",
                                        "home1 2437",
                                        "reset 2437",
                                        "home0 2437",
                                        "home1 5500",
                                        "reset 5500",
                                        "on 0"}));
    EXPECT_EQ(cold_cal_rig::pdev_chan().mhz, 5500u) << "the channel of before is in use";
    for (const cold_cal_rig::wal_call &c : cold_cal_rig::calls())
        if (c.what == "reset" || c.what == "off" || c.what == "on")
            EXPECT_EQ(c.profile, c.what == "reset" ? PHYRF_CAL_PROFILE_FULL_CHAN_SWITCH : PHYRF_CAL_PROFILE_NONE)
                << c.what << " " << c.mhz << ": the profile is in force only around a reset";
    EXPECT_EQ(log_records::of(mark, "REGEN_CALDB: Skipping WARM up freq %u in regen"),
              (std::vector<std::vector<uint32_t>>{{2472}}));
    /* The warm-up has no synopsis entry; the entry after it keeps its
     * list position. */
    EXPECT_EQ(synopsis_freq(0), 2412u);
    // A gap, not an end: a reader has to go on over the zero entry to the 0xFFFF. A cold
    // calibration differs here, as it records its warm-ups.
    EXPECT_EQ(synopsis_freq(1), 0u);
    EXPECT_EQ(synopsis_freq(2), 2437u);
    EXPECT_EQ(synopsis_freq(3), 0xFFFFu);
    const auto done = log_records::of(mark, "REGEN_CALDB: completed in %u uSec,g_regen_in_progress = %d");
    ASSERT_EQ(done.size(), 1u);
    // The second value logged is the in-progress flag, which is thus already back at 0 when the
    // message is written.
    EXPECT_EQ(done[0][1], 0u);
    EXPECT_EQ(phyrf_caldb_RegenInProgress(0), 0u);
    EXPECT_EQ(calProfile, PHYRF_CAL_PROFILE_NONE);
}

/* A regeneration is counted against the same budget: a pass cut short
 * keeps the synopsis entries the pass before it recorded, and the channel
 * of before still comes back with the PHY on. */
TEST_F(Regen, TheBudgetEndsThePassesAndTheSynopsisKeepsWhatWasCalibrated)
{
    struct row {
        const char *what;
        uint32_t timeout_ms;
        uint8_t repeat;
        uint32_t resets; /* of the list's channels */
        uint32_t ended_at;
    };
    const std::vector<uint16_t> list = {2412, 2417, 2422, 2427};
    // Each reset costs 1 ms again. With 6 ms, four resets make up the first pass and two the
    // second, and the end mark stays at entry 4. The default budget has room for both passes, 8
    // resets.
    for (const row &c : {row{"two resets' budget, one pass", 2, 0, 2, 2},
                         row{"two resets' budget, two passes", 2, 1, 2, 2},
                         row{"a pass and a half", 6, 1, 6, 4},
                         row{"a zero word keeps the default", 0, 1, 8, 4}}) {
        SCOPED_TRACE(c.what);
        phyrf_cbc_reset();
        g_phyrf_cbc_bdf_ops = cold_cal_rig::board_ops();
        cold_cal_rig::calls().clear();
        // The area is zeroed in place and not lent again, so its storage does not move and old
        // entries cannot pass for this row's.
        std::fill(area_.begin(), area_.end(), 0);
        on_virtual_clock();
        the_board().repeat = c.repeat;
        the_board().lists[0] = list;
        the_board().cal_timeout = c.timeout_ms;
        the_board().reset_us = 1000;
        phyrf_caldb_RegenCalDb(0, &cold_cal_rig::pdev_marker());
        std::vector<uint32_t> r = resets();
        // One reset more than the budget pays for: the return to 5500 is made even when the budget
        // is spent. It is checked and taken off before the rest is compared with the list.
        ASSERT_EQ(r.size(), c.resets + 1);
        EXPECT_EQ(r.back(), 5500u) << "the channel of before comes back";
        r.pop_back();
        for (uint32_t i = 0; i < r.size(); i++)
            EXPECT_EQ(r[i], list[i % list.size()]) << "reset " << i;
        for (uint32_t i = 0; i < c.ended_at; i++)
            EXPECT_EQ(synopsis_freq(i), list[i]) << "synopsis entry " << i;
        EXPECT_EQ(synopsis_freq(c.ended_at), 0xFFFFu) << "the end mark";
        EXPECT_EQ(cold_cal_rig::calls().back().what, "on");
    }
}

TEST_F(Regen, SkippedEntriesStillGetThePreviousChannelBack)
{
    struct row {
        const char *why;
        bool no_pdev;
        bool unsupported;
        const char *log;
    };
    for (const row &c : {row{"no pdev", true, false, "REGEN_CALDB: Invalid pdev Handle"},
                         row{"unsupported", false, true, "REGEN_CALDB: Skipping cal as freq %u is not supported"}}) {
        cold_cal_rig::calls().clear();
        cold_cal_rig::no_pdev() = c.no_pdev;
        // An upper limit of 2400 puts both listed channels out of range, while 5500 stays within
        // the 5 GHz limits.
        set_limits(2300, c.unsupported ? 2400 : 2500, 4900, 7200);
        the_board().lists[0] = {2412, 2437};
        const uint32_t mark = log_records::mark();
        phyrf_caldb_RegenCalDb(0, &cold_cal_rig::pdev_marker());
        EXPECT_EQ(resets(), (std::vector<uint32_t>{5500})) << c.why;
        // Two messages, one per listed channel: a skipped entry does not end the pass.
        EXPECT_EQ(log_records::of(mark, c.log).size(), 2u) << c.why;
        EXPECT_EQ(cold_cal_rig::calls().front().what, "off") << c.why;
        EXPECT_EQ(cold_cal_rig::calls().back().what, "on") << c.why;
    }
}

TEST_F(Regen, OnlyPhyZeroWithAMacHandleIsRegenerated)
{
    the_board().lists[0] = {2412};
    // PHY 1 is tried while the MAC handle is still there and PHY 0 after it is gone, so each call
    // fails on one condition only. Both must give up before the PHY is switched off, as no "off"
    // may be recorded.
    phyrf_caldb_RegenCalDb(1, &cold_cal_rig::pdev_marker());
    phy_->pMacHandle = nullptr;
    phyrf_caldb_RegenCalDb(0, &cold_cal_rig::pdev_marker());
    EXPECT_TRUE(cold_cal_rig::calls().empty());
}

}  // namespace
