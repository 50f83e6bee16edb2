// The settings-sequence engine: which settings a run calls and in what
// order (rerun masks, change bits, forcing profiles, stop statuses), the
// chip layer's input record around a run, the reset sub-component's
// frames, the timing lines, the calibration calling context of a profile,
// the sequence editor through the PHY debug command, and the ADT runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "phy/phyrf_crash.h"
#include "phy/phyrf_debug.h"
#include "platform/platform_init.h"
#include "tests/support/hds_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace {

using hds_rig::calls;
using hds_rig::ids;
using hds_rig::install;
using hds_rig::run;

// Clock ticks in a millisecond, that is 19.2 per microsecond: 2 * kTicksPerMs spent in a setting
// is logged as 2000 us.
constexpr uint64_t kTicksPerMs = 19200;

// The engine's trace formats, compared as whole strings. A run logs its start line, then the
// channel line, and closes with the buckets and the end line, whatever its settings log in
// between.
const char *const kStart = "HDS Start - Previous HDS phyId_bw_cm_swProfile: 0x%08x,  Prev freq: %d Current HDS "
                           "phyId_bw_cm_phyRfMode:0x%08x ,freq: %d, hdtProfileCounter %d,SW Profile: %d (changed %d)";
const char *const kChan = "HDS Chan: mhz: %u, freq1: %u, freq2: %u, phy_mode: %u, flags: %u, ext_flags: %u, home: %d";
const char *const kBuckets = "HDS - INI = %d, CAL = %d, TPC = %d, MISC = %d, DEBUG = %d, RRI = %d, LOW_POWER = %d, "
                             "AF = %d, SW_Profile= %d";
const char *const kEnd =
    "HDS End- Total_Settings_Run_Time= %ld us, Profile_Run_time= %ld us, SW_Profile= %d, Prev_SW_Profile= %d";
const char *const kNull = "HDS_SEQ_EDITOR: Profile %u has NULL pointer at setting %u";

class HdsEngine : public phydev_rig::fixture {
protected:
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        // hds_rig::lay runs before and after each test, so that the settings, lists and statuses
        // installed by one do not reach the next.
        hds_rig::lay();
        platform_set_fw_mode(0);
        mark_ = log_records::mark();
    }
    void TearDown() override
    {
        platform_set_fw_mode(0);
        hds_rig::lay();
        phydev_rig::fixture::TearDown();
    }
    uint32_t mark_ = 0;
};

TEST_F(HdsEngine, AnInvalidRunRefusesWithATraceAndLogsNothing)
{
    static const uint8_t l[] = {10, 0xFF};
    // Each profile gets a runnable list, ended by 0xFF, so an empty call record shows a refusal
    // and not a lack of settings.
    install<10>();
    for (uint32_t p = 0; p < HDS_NUM_HDT_PROFILES; p++)
        hds_rig::list(p, l);
    const uint32_t before = hds_rig::traces_now();
    phyrf_hds_SetContext(83, 0, 2437, 1, 0);
    EXPECT_EQ(phyrf_hds_RunSequence(phyrf_GetPhyCtx(0)), 1u);
    phyrf_hds_SetContext(5, 0, 2437, 1, 0);
    EXPECT_EQ(phyrf_hds_RunSequence(nullptr), 1u);
    // The trace index wraps at CMNOS_ERROR_TRACE_ENTRIES. Adding the size before subtracting keeps
    // the unsigned difference right across the wrap: with N entries, before = N - 1 and now = 1
    // give (1 + N - (N - 1)) % N = 2.
    EXPECT_EQ((hds_rig::traces_now() + CMNOS_ERROR_TRACE_ENTRIES - before) % CMNOS_ERROR_TRACE_ENTRIES, 2u);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(log_records::formats(mark_).empty());
}

/* A setting whose rerun mask shares only the factory-test change bit. */
TEST_F(HdsEngine, AFactoryTestSettingRunsFirstThenOnlyInFactoryTestOrForcingProfiles)
{
    static const uint8_t l[] = {119, 0xFF};
    install<119>((int16_t)HDS_CHG_FTM);
    for (uint32_t p : {5u, 2u, 34u, 43u})
        hds_rig::list(p, l);
    // The rows share one engine state, so their order matters. Profile 5 runs the setting once
    // because it has never run, and after that only when ftm is 1. Profiles 2, 34 and 43 run it
    // with ftm 0, and the last row shows that they leave nothing behind that would make profile 5
    // run it again.
    const struct {
        uint32_t profile, ftm;
        bool runs;
    } rows[] = {{5, 0, true},
                {5, 0, false},
                {5, 1, true},
                {5, 0, false},
                {2, 0, true},
                {34, 0, true},
                {43, 0, true},
                {5, 0, false}};
    for (const auto &r : rows) {
        calls().clear();
        run(r.profile, 2437, 1, 0, r.ftm);
        EXPECT_EQ(calls().size(), r.runs ? 1u : 0u) << "profile " << r.profile << " ftm " << r.ftm;
    }
}

TEST_F(HdsEngine, EachContextChangeSetsItsOwnChangeBit)
{
    static const uint8_t l[] = {20, 21, 22, 23, 0xFF};
    const struct {
        const char *what;
        uint32_t freq, chains, cls;
        uint32_t runs; /* the id that runs again */
    } rows[] = {{"chain mask", 2437, 3, 0, 20},
                {"frequency", 2462, 1, 0, 21},
                {"class", 2437, 1, 1, 22},
                {"band", 5180, 1, 0, 23}};
    for (const auto &r : rows) {
        // Laid afresh for each row, so that the first run meets settings that have never run and
        // no context of the previous row.
        hds_rig::lay();
        install<20>((int16_t)HDS_CHG_CHAINMASK);
        install<21>((int16_t)HDS_CHG_FREQ);
        install<22>((int16_t)HDS_CHG_BWCLASS);
        install<23>((int16_t)HDS_CHG_BAND);
        hds_rig::list(5, l);
        // The first run calls the four settings because none has run yet. The second repeats the
        // context and calls none, which leaves the changed value in the third as the only cause
        // for a rerun.
        run(5);
        EXPECT_EQ(ids(), (std::vector<uint32_t>{20, 21, 22, 23})) << r.what;
        calls().clear();
        run(5);
        EXPECT_TRUE(calls().empty()) << r.what;
        run(5, r.freq, r.chains, r.cls);
        std::vector<uint32_t> want{r.runs};
        // Going from 2437 to 5180 raises both bits, so setting 21 runs along with 23, in list
        // order.
        if (r.runs == 23)
            want = {21, 23}; /* a band change is a frequency change too */
        EXPECT_EQ(ids(), want) << r.what;
    }
}

TEST_F(HdsEngine, StatusesTwoAndThreeEndTheRunAndTheSummaryStillFollows)
{
    static const uint8_t l[] = {10, 11, 12, 0xFF};
    for (uint32_t stop : {2u, 3u}) {
        hds_rig::lay();
        install<10>();
        install<11>();
        install<12>();
        // Setting 11 returns the stop status, so 12 must not run, and the run itself must return
        // the same 2 or 3.
        hds_rig::statuses()[11] = stop;
        hds_rig::list(7, l);
        const uint32_t m = log_records::mark();
        EXPECT_EQ(run(7), stop);
        EXPECT_EQ(ids(), (std::vector<uint32_t>{10, 11})) << stop;
        const std::vector<std::string> f = log_records::formats(m);
        ASSERT_GE(f.size(), 4u);
        EXPECT_EQ(f[0], kStart);
        EXPECT_EQ(f[1], kChan);
        EXPECT_EQ(f[f.size() - 2], kBuckets);
        EXPECT_EQ(f[f.size() - 1], kEnd);
    }
}

TEST_F(HdsEngine, TheRunningFlagIsSetInsideASettingOnly)
{
    static const uint8_t l[] = {10, 11, 0xFF};
    install<10>();
    install<11>();
    hds_rig::list(5, l);
    run(5);
    ASSERT_EQ(calls().size(), 2u);
    // Each recorded call carries the flag's value at the time of the call, which a check after the
    // run could not show.
    EXPECT_EQ(calls()[0].running, 1u);
    EXPECT_EQ(calls()[1].running, 1u);
    EXPECT_EQ(phyDevGetGlobalInput()->hdsRunning, 0u);
}

TEST_F(HdsEngine, ChannelProfilesRefreshTheInputBeforeTheyGetIt)
{
    // Profiles 0, 1 and 27 send 0x53A ahead of 0x539; profile 11 sends 0x539 alone. The test
    // installs no settings, so these frames come from the run's own steps.
    const struct {
        uint32_t profile;
        std::vector<uint32_t> frames;
    } rows[] = {{0, {0x53A, 0x539}}, {1, {0x53A, 0x539}}, {27, {0x53A, 0x539}}, {11, {0x539}}};
    for (const auto &r : rows) {
        *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
        run(r.profile);
        EXPECT_EQ(hds_rig::bb_frames(), r.frames) << r.profile;
    }
}

TEST_F(HdsEngine, TheRefreshFillsTheInputFromTheCurrentChannel)
{
    // Primary frequency and centre differ on purpose: 5190 in freq1 shows that the input takes the
    // centre and not the 5180 that the run was given.
    phyrf_cs_state_get()->cur_chan = wal_channel{5180, 5190, 0, WAL_CHAN_BAND_5G, 10, 0};
    phyrf_reset_SetCurChanMasks(phyrf_GetPhyCtx(0), 3, 3);
    run(1, 5180, 3, 1);
    const phyInput *in = phyDevGetGlobalInput();
    EXPECT_EQ(in->bandCode, 0u); /* 5 GHz */
    EXPECT_EQ(phyInFreq1(in), 5190u);
    EXPECT_EQ(in->txChMask, 3u);
    EXPECT_EQ(in->rxChMask, 3u);
}

TEST_F(HdsEngine, ASettingWithoutAnOperationIsLoggedAndSkipped)
{
    static const uint8_t l[] = {50, 10, 0xFF};
    install<10>();
    hds_rig::list(5, l);
    run(5);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{10}));
    EXPECT_EQ(log_records::of(mark_, kNull), (std::vector<std::vector<uint32_t>>{{5, 50}}));
    // Being skipped does not count as having run, so ranOnce must stay 0.
    EXPECT_EQ(phyrf_hds_hdtSettings[50].ranOnce, 0u);
}

TEST_F(HdsEngine, SettingTimesAreLoggedOnTheVirtualClockAndSummedByCategory)
{
    // Time moves by the ticks the settings spend, so exact microseconds can be compared whatever
    // the speed of the host.
    kora_sim::set_virtual_clock(true);
    static const uint8_t l[] = {10, 11, 12, 0xFF};
    // The second argument is the category whose sum receives the time. The rerun mask of 0 lets
    // these settings run again in the second, unchanged run.
    install<10>(0, 8); /* INI */
    install<11>(0, 8);
    install<12>(0, 6); /* CAL */
    hds_rig::spend_ticks()[10] = 2 * kTicksPerMs;
    hds_rig::spend_ticks()[11] = kTicksPerMs;
    hds_rig::spend_ticks()[12] = 3 * kTicksPerMs;
    hds_rig::list(5, l);
    run(5);
    EXPECT_TRUE(log_records::of(mark_, "HDS - Setting %d Run time = %ld us").empty());
    phyrf_dbgLogMask = HDS_DBG_SETTING_TIME;
    const uint32_t m = log_records::mark();
    run(5);
    EXPECT_EQ(log_records::of(m, "HDS - Setting %d Run time = %ld us"),
              (std::vector<std::vector<uint32_t>>{{10, 2000}, {11, 1000}, {12, 3000}}));
    const auto b = log_records::of(m, kBuckets);
    ASSERT_EQ(b.size(), 1u);
    // 2000 us of setting 10 plus 1000 us of setting 11; with the 3000 of CAL the settings' total
    // is 6000.
    EXPECT_EQ(b[0][0], 3000u); /* INI */
    EXPECT_EQ(b[0][1], 3000u); /* CAL */
    const auto e = log_records::of(m, kEnd);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0][0], 6000u);
    EXPECT_GE(e[0][1], 6000u);
}

TEST_F(HdsEngine, TheStartLineCarriesThePreviousAndCurrentProfileWords)
{
    run(1, 2437, 1, 0);
    const uint32_t m = log_records::mark();
    run(53, 2412, 3, 2);
    const auto s = log_records::of(m, kStart);
    ASSERT_EQ(s.size(), 1u);
    // The previous word is profile 1 with chain mask 1 at bit 12, so 0x1001. The current word is
    // 0x203000: chain mask 3 at bit 12 and class 2 at bit 20, with 0 in the low bits, where the
    // format names the RF mode instead of the profile. The counter has reached 2 and changed is 1.
    EXPECT_EQ(s[0], (std::vector<uint32_t>{1u | (1u << 12), 2437, (3u << 12) | (2u << 20), 2412, 2, 53, 1}));
}

TEST_F(HdsEngine, TheCallingContextOfAProfile)
{
    phyrf_phy_ctx *ctx = phyrf_GetPhyCtx(0);
    phyrf_cs_state_get()->cur_chan.flags = 0x8; /* home */
    EXPECT_EQ(phyrf_hds_GetProfileCallingContext(ctx, 1), 1u);
    EXPECT_EQ(phyrf_curCallingCtx, 1u);
    phyrf_cs_state_get()->cur_chan.flags = 0;
    EXPECT_EQ(phyrf_hds_GetProfileCallingContext(ctx, 1), 2u);
    // 11 is a marker: in firmware mode 5 the answer must be 0 and the stored context must stay as
    // it was.
    phyrf_curCallingCtx = 11;
    platform_set_fw_mode(5);
    EXPECT_EQ(phyrf_hds_GetProfileCallingContext(ctx, 1), 0u);
    EXPECT_EQ(phyrf_curCallingCtx, 11u); /* nothing stored */
    platform_set_fw_mode(0);
    // Profile 27 gives 3 by itself, as the end of the test shows, so the 2 here comes from the
    // forced context. The variable is global and has to be cleared again before the checks that
    // follow.
    phyrf_forcedCtx = 1;
    EXPECT_EQ(phyrf_hds_GetProfileCallingContext(ctx, 27), 2u);
    phyrf_forcedCtx = 0;
    phyrf_hds_SetContext(11, 0, 2437, 1, 0);
    EXPECT_EQ(phyrf_hds_GetCallingContext(ctx), 11u);
    phyrf_hds_SetContext(27, 0, 2437, 1, 0);
    EXPECT_EQ(phyrf_hds_GetCallingContext(ctx), 3u);
}

/* ---- the sequence editor through the PHY debug command ---- */

void editor(std::vector<uint32_t> w) { phyrf_debug_HalphyDebugDispatch((uint32_t)w.size(), w.data()); }

TEST_F(HdsEngine, TheEditorCommandsAnswerAsTheirWordsSay)
{
    const char *const kDisabled = "HDS_SEQ_EDITOR: feature is disabled, you can enable it with this cmd: radiotool "
                                  "brel0 setUnitTestCmd 67 3 121 0 1";
    // Word 0 is the debug command, 121 for the sequence editor, and word 1 the sub-command: 0
    // switches the editor on or off, 1 deletes, 2 inserts. The order of the rows matters: the
    // first meets the editor disabled, the fourth enables it, and the edits after it need that.
    // Rows two and three get their own messages while it is still disabled, so argument count and
    // sub-command are checked before the enabled state.
    const struct {
        std::vector<uint32_t> words;
        const char *log;
    } rows[] = {
        {{121, 3, 0, 0}, kDisabled},
        {{121, 0}, "HDS_SEQ_EDITOR: Invalid number of arguments, correct is 4 or 5"},
        {{121, 5, 0}, "HDS_SEQ_EDITOR: Invalid sub_cmd"},
        {{121, 0, 1}, "HDS_SEQ_EDITOR: Enabled state: %d"},
        {{121, 0, 5, 1}, "HDS_SEQ_EDITOR: Invalid sub cmd - 0 sub cmd is to enable needs only 3 args"},
        {{121, 2, 5, 1}, "HDS_SEQ_EDITOR: Invalid sub cmd - requires setting ID arg"},
        {{121, 1, 5, 10}, "HDS_SEQ_EDITOR: deleted setting"},
        {{121, 2, 5, 1, 10}, "HDS_SEQ_EDITOR: Inserted setting"},
        {{121, 2, 5, 2, 200}, "HDS_SEQ_EDITOR: Invalid setting ID %d or profile %d"},
        {{121, 1, 90, 10}, "HDS_SEQ_EDITOR: Invalid setting ID %d or profile %d"},
        {{72, 1}, "Invalid or Unsupported halphy debug sub command: %d"},
    };
    for (const auto &r : rows) {
        const uint32_t m = log_records::mark();
        editor(r.words);
        const auto f = log_records::formats(m);
        EXPECT_NE(std::find(f.begin(), f.end(), std::string(r.log)), f.end()) << r.log;
    }
    EXPECT_EQ(phyrf_hds_editorEnable, 1u);
    // A key holds the profile in its high byte and, in the low byte, the setting for a deletion or
    // the position for an insertion. 0x050A is setting 10 deleted from profile 5; 0x0501 is
    // position 1 of profile 5.
    EXPECT_EQ(phyrf_hds_SeqEditorFind(0x050A, 0), 1u);
    EXPECT_EQ(phyrf_hds_SeqEditorGetInserted(0x0501), 10u);
    EXPECT_EQ(phyrf_hds_SeqEditorGetInserted(0x0502), 255u); /* id 200 has no row */
    EXPECT_EQ(log_records::of(mark_, "HDS_SEQ_EDITOR: Enabled state: %d"), (std::vector<std::vector<uint32_t>>{{1}}));
}

TEST_F(HdsEngine, InsertionsAndDeletionsChangeWhatARunCalls)
{
    static const uint8_t l[] = {10, 11, 0xFF};
    static const uint8_t empty[] = {0xFF};
    install<10>();
    install<11>();
    install<12>();
    install<13>();
    // Hooks are recorded as 1000 plus the setting number, once before and once after the setting.
    hds_rig::hooks_on<11>();
    hds_rig::list(5, l);
    hds_rig::list(6, empty);
    editor({121, 0, 1});
    editor({121, 2, 5, 2, 12}); /* after the last setting */
    editor({121, 2, 6, 0, 13}); /* position 0 of an empty profile */
    editor({121, 1, 5, 11});    /* delete 11 */
    run(5);
    // Deleting 11 removes only its operation: both hooks still run, and ranOnce is still set.
    EXPECT_EQ(ids(), (std::vector<uint32_t>{10, 1011, 1011, 12}));
    EXPECT_EQ(phyrf_hds_hdtSettings[11].ranOnce, 1u);
    EXPECT_EQ(log_records::of(mark_, "HDS_SEQ_EDITOR: inserted setting= %d key: %d"),
              (std::vector<std::vector<uint32_t>>{{12, 0x0502}}));
    EXPECT_EQ(log_records::of(mark_, "HDS_SEQ_EDITOR: In curr_sw_profile: %d skipping setting ID: %d"),
              (std::vector<std::vector<uint32_t>>{{5, 11}}));
    calls().clear();
    run(6);
    // A list holding only the terminator stays empty, even with an insertion stored for its
    // position 0.
    EXPECT_TRUE(calls().empty());
    /* Disabled, the databases are not read. */
    editor({121, 0, 0});
    calls().clear();
    run(5);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{10, 1011, 11, 1011}));
}

TEST_F(HdsEngine, KeysSharingAHomeSlotAreAllStoredFoundAndRemoved)
{
    static const uint8_t l[] = {10, 11, 0xFF};
    install<10>();
    install<11>();
    install<12>();
    install<13>();
    hds_rig::list(5, l);
    hds_rig::list(25, l);
    editor({121, 0, 1});
    /* (5 << 8) | 0 and (25 << 8) | 0 both have home slot 0. */
    editor({121, 2, 5, 0, 12});
    // Position 0 puts the setting ahead of the first one in the list. As both keys want the same
    // slot, each run must get its own profile's setting, 12 or 13, and not whatever sits in the
    // home slot.
    editor({121, 2, 25, 0, 13});
    run(5);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{12, 10, 11}));
    calls().clear();
    run(25);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{13, 10, 11}));
    /* The key in the home slot goes first; the one past it is still found
     * and removed. */
    editor({121, 4, 5, 0});
    // Sub-command 4 removes an insertion by profile and position. The home slot has just been
    // emptied, so a search that stopped at an empty slot would miss 0x1900 and leave 13 in the
    // run.
    editor({121, 4, 25, 0});
    EXPECT_EQ(phyrf_hds_SeqEditorFind(0x1900, 1), 0u);
    calls().clear();
    run(25);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{10, 11}));
}

/* ---- ADT profiles ---- */

template <uint32_t S>
uint32_t adt_op(phyrf_phy_ctx *, void *params, uint32_t)
{
    // The handler's signature carries no setting number, so the template makes a separate function
    // for each one and records the number from S.
    calls().push_back({S, 0, params});
    return hds_rig::statuses()[S];
}

TEST_F(HdsEngine, AdtProfile13RunsItsListInOrder)
{
    // Fourteen steps from twelve settings: 33 and 34 run twice, so the run follows the profile's
    // list and not the table order.
    const uint32_t list[] = {31, 32, 33, 34, 35, 33, 36, 37, 38, 39, 34, 40, 41, 42};
    const hdsAdtOp ops[] = {adt_op<31>,
                            adt_op<32>,
                            adt_op<33>,
                            adt_op<34>,
                            adt_op<35>,
                            adt_op<36>,
                            adt_op<37>,
                            adt_op<38>,
                            adt_op<39>,
                            adt_op<40>,
                            adt_op<41>,
                            adt_op<42>};
    for (uint32_t i = 0; i < 12; i++)
        phyrf_hds_adtSettings[31 + i].handler = reinterpret_cast<void *>(ops[i]);
    uint32_t rec[5] = {0, 0, 0, 0, 0};
    phyrf_adt_RunProfile(phyrf_GetPhyCtx(0), 13, rec, 0);
    EXPECT_EQ(ids(), std::vector<uint32_t>(std::begin(list), std::end(list)));
}

TEST_F(HdsEngine, AdtRunsLogTheirStartEndAndVerboseLines)
{
    // Profiles 23 to 25 log no start line, yet the end line is expected in each row.
    const struct {
        uint32_t profile;
        bool start;
    } rows[] = {{22, true}, {23, false}, {24, false}, {25, false}, {26, true}};
    for (const auto &r : rows) {
        const uint32_t m = log_records::mark();
        phyrf_adt_RunProfile(phyrf_GetPhyCtx(0), r.profile, nullptr, 0);
        EXPECT_EQ(log_records::of(m, "ADT Profile Start - PHYID:%d, Profile:%d").size(), r.start ? 1u : 0u)
            << r.profile;
        EXPECT_EQ(log_records::of(m, "ADT Profile End").size(), 1u) << r.profile;
    }
    // Five words, low byte first: 1, 7, 0, 9 and F6 FF FF FF, which is -10 and is logged as the
    // word 0xFFFFFFF6.
    const uint8_t rec32[20] = {1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0xF6, 0xFF, 0xFF, 0xFF};
    uint32_t m = log_records::mark();
    phyrf_adt_RunProfile(phyrf_GetPhyCtx(0), 32, const_cast<uint8_t *>(rec32), 0);
    EXPECT_TRUE(log_records::of(m,
                                "HDS ADT flag %u maxNumTxOps %u msdTimerInus %u msdSwitchBackTimerInus %u "
                                "ccaThrDbm %d")
                    .empty());
    phyrf_dbgLogMask = HDS_DBG_VERBOSE;
    m = log_records::mark();
    phyrf_adt_RunProfile(phyrf_GetPhyCtx(0), 32, const_cast<uint8_t *>(rec32), 0);
    EXPECT_EQ(log_records::of(m,
                              "HDS ADT flag %u maxNumTxOps %u msdTimerInus %u msdSwitchBackTimerInus %u "
                              "ccaThrDbm %d"),
              (std::vector<std::vector<uint32_t>>{{1, 7, 0, 9, 0xFFFFFFF6u}}));
    m = log_records::mark();
    uint8_t scan = 0;
    phyrf_adt_RunProfile(phyrf_GetPhyCtx(0), 9, &scan, 0);
    EXPECT_EQ(log_records::of(m, "ADT - SEQ ID %d"), (std::vector<std::vector<uint32_t>>{{8}, {24}}));
}

TEST_F(HdsEngine, AnInactivePhySkipsTheAdtProfile)
{
    phyrf_reset_state_get(phyrf_GetPhyCtx(0))->cal_profile = 0;
    phyrf_adt_RunProfile(phyrf_GetPhyCtx(0), 4, nullptr, 0);
    EXPECT_EQ(log_records::of(mark_, "Skipping ADT Profile since call is on inactive PHY - PHYID:%d, Profile:%d"),
              (std::vector<std::vector<uint32_t>>{{0, 4}}));
    EXPECT_TRUE(log_records::of(mark_, "ADT Profile End").empty());
}

TEST_F(HdsEngine, AdtAniLevelNeedsARecordAndSendsItsLevel)
{
    const hdsAdtOp ani = reinterpret_cast<hdsAdtOp>(phyrf_hds_adtSettings[30].handler);
    ASSERT_NE(ani, nullptr);
    // A null record answers 0, and a null PHY with a valid record answers 1. Only the last call
    // has both, and a single level line is expected for the three calls together.
    EXPECT_EQ(ani(phyrf_GetPhyCtx(0), nullptr, 0), 0u);
    uint32_t level = 5;
    EXPECT_EQ(ani(nullptr, &level, 0), 1u);
    *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
    EXPECT_EQ(ani(phyrf_GetPhyCtx(0), &level, 0), 1u);
    EXPECT_EQ(log_records::of(mark_, "YMV_ANI Level= %d"), (std::vector<std::vector<uint32_t>>{{5}}));
    const hcaJournal *j = hcaJournalGet(HCA_COMP_BB);
    ASSERT_EQ(j->n, 1u);
    EXPECT_EQ(j->f[0].cmdId, 0x10Au);
    EXPECT_EQ(j->f[0].w[1], 5u);
}

/* Settings 19 and 21 carry a one-byte mode record: the ranging selector's
 * selector 0 takes it as the capture record, never as a peer's longer vreg
 * record (which would read past it). */
TEST_F(HdsEngine, AdtRangingSettingsSendTheirSelectorsCommandWithTheirOneByteRecord)
{
    const struct {
        uint32_t setting, cmd;
    } rows[] = {{19, 0x304}, {21, 0x304}, {23, 0x303}};
    for (const auto &r : rows) {
        const hdsAdtOp op = reinterpret_cast<hdsAdtOp>(phyrf_hds_adtSettings[r.setting].handler);
        ASSERT_NE(op, nullptr) << r.setting;
        // The frame carries the address of this byte and not its value, as w[1] shows, so the
        // record has to outlive the send.
        uint8_t rec = 0xA0;
        *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
        EXPECT_EQ(op(phyrf_GetPhyCtx(0), &rec, 0), 1u) << r.setting;
        const hcaJournal *j = hcaJournalGet(HCA_COMP_BB);
        ASSERT_EQ(j->n, 1u) << r.setting;
        EXPECT_EQ(j->f[0].cmdId, r.cmd) << r.setting;
        EXPECT_EQ(j->f[0].w[1], hcaPtrWord(&rec)) << r.setting;
    }
}

TEST_F(HdsEngine, AdtRequestsOutsideTheTablesAreRefused)
{
    const uint32_t before = hds_rig::traces_now();
    phyrf_adt_RunProfile(phyrf_GetPhyCtx(0), 72, nullptr, 0);
    // Taken as signed this would be -1 and slip under an upper limit, so the bound has to hold for
    // the unsigned value.
    phyrf_adt_RunProfile(phyrf_GetPhyCtx(0), 0xFFFFFFFFu, nullptr, 0);
    EXPECT_EQ((hds_rig::traces_now() + CMNOS_ERROR_TRACE_ENTRIES - before) % CMNOS_ERROR_TRACE_ENTRIES, 2u);
    EXPECT_TRUE(log_records::of(mark_, "ADT Profile End").empty());
    /* A spectral instance above 1 is refused before it indexes the state. */
    uint8_t inst = 7;
    // These handlers are called directly, without the checks of a profile run, so each one has to
    // refuse instance 7 by itself and answer 0.
    for (uint32_t s : {8u, 9u, 10u, 24u, 26u, 27u}) {
        const hdsAdtOp op = reinterpret_cast<hdsAdtOp>(phyrf_hds_adtSettings[s].handler);
        ASSERT_NE(op, nullptr) << s;
        EXPECT_EQ(op(phyrf_GetPhyCtx(0), &inst, 0), 0u) << s;
    }
}

}  // namespace
