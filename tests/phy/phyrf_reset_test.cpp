// The PHY reset path of a channel change: the channel record with its
// band, width and home flags, the software profiles of a switch and their
// fast variants, the home-channel table, chain masks, the width narrowing
// and the small reset-time routines.  The settings-sequence engine runs
// recording profiles; the baseband and transceiver objects answer what a
// test chooses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_crash.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_stats.h"
#include "phy/phyrf_util.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/platform_init.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/lpi_rig.h"
#include "tests/support/reset_rig.h"

namespace {

using reset_rig::chan;

// Log records are looked up by their format text, so this has to match what the reset code logs
// character for character. A difference here makes the count zero and fails the home test.
constexpr const char *kHomeFcsFailed =
    "phyrf_reset_IsChannelSwitchFCS: Home FCS failed, phyId=%d, doCalTPC=%d, doCalFlagRxDCO=%d, "
    "doCalFlagCombIQ=%d, reloadIni=%d, PRESETSTRUCT_ISHOME2=%d";
// A record's arguments are indexed from zero in the order of the conversions, so HomeChan, the
// sixth, is read as element 5.
constexpr const char *kFcsOk =
    "phyrf_reset_IsChannelSwitchFCS: FCS Successful. phyId=%d, pResetStruct->fcsEnableMask=%d, "
    "currSaveRestoreIdx=%d, rriSaveSuccess[%d]=%d, HomeChan=%d";

// The reset code keeps its state in globals reached through getters, so every test starts by
// laying that state again and leaves the firmware mode as it found it. The tests talk to the code
// through three things: the state behind the getters, the commands that reach the baseband and
// transceiver objects, and the log records.
class PhyReset : public ::testing::Test {
protected:
    // It answers each command with the word set in answer[id] and notes the ids it received in
    // ids. The slot points at this object while the swap lives, so it must outlive the swap.
    reset_rig::bb_answers bb;
    // Held by pointer so that TearDown can end the swap itself, before the fixture's members are
    // destroyed.
    hca_rig::slot_swap *swap = nullptr;
    phyrf_phy_ctx *phy = nullptr;
    uint8_t saved_fw_mode = 0;

    void SetUp() override
    {
        // Read before the next statement overwrites it. The mode is global to the program, and
        // mode 0 is the base that the tests not setting a mode rely on.
        saved_fw_mode = platform_get_fw_mode();
        platform_set_fw_mode(0);
        reset_rig::lay();
        swap = new hca_rig::slot_swap(HCA_COMP_BB, &bb);
        phy = phyrf_GetPhyCtx(0);
        // The starting point of every test is a 2.4 GHz channel in mode 1 without the home bit. A
        // test that needs a different starting channel writes this record directly.
        phyrf_cs_state_get()->cur_chan = chan(2412, 1);
    }
    void TearDown() override
    {
        // This comes first while bb still exists, so the slot never points at a destroyed object.
        delete swap;
        trx_rec_rig::uninstall();
        platform_set_fw_mode(saved_fw_mode);
    }
    // The flag word goes in with the caller's bits and comes out with the bits the update added,
    // so the return value holds both. The home answer is copied out only when the caller passes a
    // place for it.
    uint32_t update(const wal_channel &c, uint32_t in_flags = 0, uint32_t *home = nullptr)
    {
        uint32_t f = in_flags, h = 0;
        phyrf_reset_UpdateHomeChanParms(phy, &c, 0, &f, &h);
        if (home != nullptr)
            *home = h;
        return f;
    }
    // Returns a reference to the live record, not a copy, so each use after an update sees what
    // that update stored.
    const wal_channel &cur() { return phyrf_cs_state_get()->cur_chan; }
};

/* ---- the channel record ------------------------------------------------------------------ */

TEST_F(PhyReset, AChannelChangeSetsTheBandAndWidthFlagsOfTheCaller)
{
    // Caller bit 4 (0x10) stays in the word and moves the result to the ALT flags: the same change
    // of 2412 to 5180 gives BAND without it and BAND_ALT with it. Band and width are judged
    // separately, so 5180 in mode 10 reached from 2412 gives both. The last row does change
    // frequency, 5180 to 5200, but neither band nor width, so no flag is set.
    const struct {
        const char *what;
        wal_channel from, to;
        uint32_t in, want;
    } rows[] = {
        {"band change", chan(2412, 1), chan(5180, 0), 0, PHYRF_RESET_F_BAND},
        {"band change, caller bit 4", chan(2412, 1), chan(5180, 0), 0x10, 0x10 | PHYRF_RESET_F_BAND_ALT},
        {"band and width", chan(2412, 1), chan(5180, 10, 5210), 0, PHYRF_RESET_F_BAND | PHYRF_RESET_F_WIDTH},
        {"band and width, caller bit 4",
         chan(2412, 1),
         chan(5180, 10, 5210),
         0x10,
         0x10 | PHYRF_RESET_F_BAND_ALT | PHYRF_RESET_F_WIDTH_ALT},
        {"width only", chan(5180, 0), chan(5180, 6, 5190), 0, PHYRF_RESET_F_WIDTH},
        {"reduced rate is class 0", chan(5180, 0), chan(5180, 6, 5190, 0x1), 0, 0},
        {"nothing changes", chan(5180, 0), chan(5200, 0), 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // The old channel is written straight into the state rather than through an update, so
        // that prevChan can only come from the one update under test.
        phyrf_cs_state_get()->cur_chan = r.from;
        EXPECT_EQ(update(r.to, r.in), r.want);
        EXPECT_EQ(cur().mhz, r.to.mhz);
        // The word handed back to the caller is also kept in the reset structure, and the two have
        // to agree.
        EXPECT_EQ(phyrf_reset_struct_get()->resetFlags, r.want);
        // Two rows stay on 5180 and change the width alone. For them the previous channel is not
        // checked.
        if (r.from.mhz != r.to.mhz)
            EXPECT_EQ(phyrf_reset_struct_get()->prevChan.mhz, r.from.mhz);
    }
}

TEST_F(PhyReset, ARestricted160ChannelIsCentredOn5732)
{
    bb.answer[0x527] = 1; /* restricted 160 MHz supported */
    // The pair is recognised in either order. Both centres are replaced by one, which is the
    // whole-number midpoint: (5690 + 5775) / 2 = 5732. The second centre becomes 0, and the flag
    // goes both into the stored channel and into the caller's word.
    for (const auto &cfs : {std::pair<uint16_t, uint16_t>{5690, 5775}, {5775, 5690}}) {
        const uint32_t f = update(chan(5745, 15, cfs.first, 0, cfs.second));
        EXPECT_EQ(cur().band_center_freq1, 5732u);
        EXPECT_EQ(cur().band_center_freq2, 0u);
        EXPECT_NE(cur().flags & PHYRF_RESET_F_R160, 0u);
        EXPECT_NE(f & PHYRF_RESET_F_R160, 0u);
    }
    // The baseband still answers that restricted 160 MHz is supported, so only the second centre,
    // 5850 instead of 5775, keeps this channel out of the special case.
    const uint32_t f = update(chan(5745, 15, 5690, 0, 5850));
    EXPECT_EQ(cur().band_center_freq1, 5690u) << "other centres stay";
    EXPECT_EQ(f & PHYRF_RESET_F_R160, 0u);
}

TEST_F(PhyReset, HomeNeedsTheTableAndTheChannelBitUnlessTheFirmwareModeIsFive)
{
    wal_channel home_c = chan(5180, 0);
    // Only 5180 enters the table. The rows on 5200 therefore show what happens to a channel the
    // table does not know.
    phyrf_reset_SetHomeChannel(phy, &home_c, 1);
    // With mode 0, the home bit and the table entry are both needed: the bit alone (5200) or the
    // entry alone (5180 without the bit) gives 0. With mode 5 neither is needed, as 5200 without
    // the bit still counts as home.
    const struct {
        uint32_t flags;
        uint16_t mhz;
        uint8_t fw_mode;
        uint32_t home;
    } rows[] = {
        {PHYRF_RESET_F_HOME, 5180, 0, 1},
        {0, 5180, 0, 0},
        {0, 5180, 5, 1},
        {PHYRF_RESET_F_HOME, 5200, 0, 0},
        {0, 5200, 5, 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.mhz << " flags " << r.flags << " mode " << (uint32_t)r.fw_mode);
        platform_set_fw_mode(r.fw_mode);
        uint32_t home = 9;
        update(chan(r.mhz, 0, 0, r.flags), 0, &home);
        EXPECT_EQ(home, r.home);
        // The stored home bit follows the decision, not the request. On 5200 in mode 0 the bit is
        // passed in and comes out cleared; in mode 5 it is not passed in and comes out set.
        EXPECT_EQ((cur().flags & PHYRF_RESET_F_HOME) != 0, r.home != 0);
    }
}

TEST_F(PhyReset, Modes2And3AreStoredAsMode1)
{
    // Both modes are folded into 1 in the stored record, so later comparisons with the current
    // channel see mode 1 and not the mode that was asked for.
    for (uint8_t m : {2, 3}) {
        update(chan(2437, m));
        EXPECT_EQ(cur().phy_mode, 1u);
    }
    EXPECT_EQ(reset_rig::trx_count(0x1179F), 2u) << "the eMLSR query of each update";
}

/* ---- profiles ---------------------------------------------------------------------------- */

TEST_F(PhyReset, ASwitchWithoutEmlsrRunsItsTwoStepsAndListensBetween)
{
    // The sense of this answer is inverted: 1 means off and 0 means on.
    trx_rec_rig::answer_set(0x1179F, 1);      /* eMLSR off */
    // A nonzero calibration word keeps the fast variants from being chosen. Without it, 35 and 37
    // could be replaced by their pairs 36 and 38, and the expected list would not hold.
    phyrf_reset_state_get(phy)->cal_word = 1; /* full variants */
    uint32_t listen_at_37 = 9;
    EXPECT_EQ(phyrf_reset_HdsEmlsrChannelSwitch(phy, 0, 0), 1u);
    // Read after the whole switch has returned, so it shows the final value of the listen word and
    // not its value while profile 37 ran.
    listen_at_37 = phyrf_reset_struct_get()->listen;
    EXPECT_EQ(reset_rig::ran().profiles, (std::vector<uint32_t>{35, 37}));
    EXPECT_EQ(listen_at_37, 0u) << "cleared after the second step";
    EXPECT_EQ(phyrf_reset_struct_get()->eMlsrListenCount, 1u);
    EXPECT_EQ(bb.count(0x559), 1u) << "the step between the two profiles";
}

TEST_F(PhyReset, AnEmlsrSwitchRuns65AndEndsWhenTheEngineLeaves66)
{
    // With eMLSR on, the switch starts with profile 65 instead of the pair 35 and 37.
    trx_rec_rig::answer_set(0x1179F, 0); /* eMLSR on */
    reset_rig::ran().status[65] = {};
    /* Profile 65's fast variant is itself; the engine reports 66 by the
     * profile the reset state keeps, which the test sets from the run. */
    phyrf_hds_hdtOverrides[65] = [](phyrf_phy_ctx *, phyInput *) -> uint32_t {
        // The override takes the place of the recording profile, so it has to note its own run.
        // Otherwise the list of profiles would stay empty.
        reset_rig::ran().profiles.push_back(65);
        // A kept profile of 66 is what the switch takes as done. It then returns without choosing
        // a second profile, which is why the list ends after 65.
        phyrf_cs_state_get()->cur_sw_profile = 66;
        return 1;
    };
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(phyrf_reset_HdsEmlsrChannelSwitch(phy, 0, 1), 1u);
    EXPECT_EQ(reset_rig::ran().profiles, (std::vector<uint32_t>{65}));
    EXPECT_EQ(log_records::of(seq, "phyrf_reset_HdsEmlsrChannelSwitch: eMlsrActiveDone = %d, done = %d, eMLSR_FCS = %d")
                  .size(),
              1u);
}

TEST_F(PhyReset, AnEmlsrSwitchNotDoneRunsTheProfileTheModeWordNames)
{
    // Here nothing sets the kept profile to 66, so the first run of 65 does not finish the switch.
    // The mode word then picks the second one: 2 gives 67, 1 gives 68 and 0 runs 65 once more.
    const struct {
        uint32_t mode;
        uint32_t second;
    } rows[] = {{2, 67}, {1, 68}, {0, 65}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mode);
        // The list of runs grows from row to row unless it is emptied, and each row compares the
        // whole list.
        reset_rig::ran() = reset_rig::runs{};
        trx_rec_rig::answer_set(0x1179F, 0);
        phyrf_reset_struct_get()->emlsrMode = r.mode;
        phyrf_reset_state_get(phy)->cal_word = 1;
        EXPECT_EQ(phyrf_reset_HdsEmlsrChannelSwitch(phy, 0, 1), 1u);
        EXPECT_EQ(reset_rig::ran().profiles, (std::vector<uint32_t>{65, r.second}));
    }
}

TEST_F(PhyReset, FcsOnAScanChannelNeedsOnlyCalibrationAndIni)
{
    // The record is written directly and carries no flag, so the home conditions do not apply to
    // this decision.
    phyrf_cs_state_get()->cur_chan = chan(5180, 0); /* not home, not agile */
    phyrf_reset_IsIniReloadNotNeeded();             /* remembers the mode */
    // A pending TPC recalibration does not stop the fast switch on a scan channel. It matters for
    // a home channel, whose failure record lists the TPC flag.
    trx_rec_rig::answer_set(0x1080F, 1);            /* TPC wants recalibration */
    const uint32_t seq = log_records::mark();
    // The return value is the profile to run. 37 goes in, and because the fast switch is allowed
    // its pair 38 comes out; a refusal would hand back 37.
    EXPECT_EQ(phyrf_reset_IsChannelSwitchFCS(phy, 37), 38u) << "the paired profile";
    EXPECT_EQ(phyrf_reset_struct_get()->fcsEnableMask, 5u);
    ASSERT_EQ(log_records::of(seq, kFcsOk).size(), 1u);
    EXPECT_EQ(log_records::of(seq, kFcsOk)[0][5], 0u);
}

TEST_F(PhyReset, AFailedHomeDecisionLogsAndClearsTheSaveFlagsOfItsIndex)
{
    // A channel counts as home only with both the table entry and its own bit. The entry has to be
    // made before the update, because the update looks it up there when it decides.
    wal_channel c = chan(5180, 0, 0, PHYRF_RESET_F_HOME);
    phyrf_reset_SetHomeChannel(phy, &c, 1);
    update(c);
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    // Every slot starts as successful, so that the slots cleared by the refusal stand out and the
    // others prove they were not touched.
    memset(rs->rriSaveSuccess, 1, sizeof rs->rriSaveSuccess);
    memset(rs->rriRestoreSuccess, 1, sizeof rs->rriRestoreSuccess);
    phyrf_reset_state_get(phy)->cal_word = 1; /* calibration due */
    const uint32_t seq = log_records::mark();
    // Profile 44 is its own pair, so the return value would be 44 in either case. The failure
    // record and the cleared slots are what show the refusal.
    EXPECT_EQ(phyrf_reset_IsChannelSwitchFCS(phy, 44), 44u) << "index 11: the full profile";
    ASSERT_EQ(log_records::of(seq, kHomeFcsFailed).size(), 1u);
    for (uint32_t i = 1; i < PHYRF_RRI_SLOTS; i++) {
        // Index 11 belongs to profile 44 itself, 4 to the pair 41 and 42, and 5 to the pair 39 and
        // 40. Every other index from 1 upwards keeps its flags, and slot 0 is not checked.
        const uint8_t want = i == 4 || i == 5 || i == 11 ? 0 : 1;
        EXPECT_EQ(rs->rriSaveSuccess[i], want) << i;
        EXPECT_EQ(rs->rriRestoreSuccess[i], want) << i;
    }
}

TEST_F(PhyReset, ARestoreFailureRerunsThePairedProfile)
{
    trx_rec_rig::answer_set(0x1179F, 1);
    phyrf_cs_state_get()->cur_chan = chan(5180, 0);
    phyrf_reset_IsIniReloadNotNeeded();
    // Asking for 35 runs its fast pair 36 first. The scripted status makes that run report a
    // failed restore, so the full profile 35 has to follow in the same call.
    reset_rig::ran().status[36] = {3}; /* the fast variant's restore fails */
    const uint32_t seq = log_records::mark();
    phyrf_reset_HdsEmlsrRunSwProfile(phy, 0, 0, 35);
    EXPECT_EQ(reset_rig::ran().profiles, (std::vector<uint32_t>{36, 35}));
    const auto l =
        log_records::of(seq, "phyrf_reset_HdsEmlsrRunSwProfile: RRI restore failed = %d, taking nominal profile");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][0], 1u);
    // The kept profile ends as the one that finally ran, 35, and not as the fast variant that was
    // tried first.
    EXPECT_EQ(phyrf_cs_state_get()->cur_sw_profile, 35u);
}

TEST_F(PhyReset, APlainResetRunsProfile30)
{
    // The cast gives the temporary channel an address. It lives until the end of this statement,
    // so the call may use the pointer, but nothing may rely on it afterwards.
    phyrf_reset_HdsReset(phy, &(const wal_channel &)chan(2437, 1), 3, 3);
    EXPECT_EQ(reset_rig::ran().profiles, (std::vector<uint32_t>{30}));
    EXPECT_EQ(phyrf_cs_state_get()->cur_sw_profile, 30u);
    EXPECT_EQ(cur().mhz, 2437u);
    EXPECT_EQ(reset_rig::trx_count(0x11793), 1u) << "the maximum transmit power of the channel";
}

TEST_F(PhyReset, ProfilesPairAndIndexAsTheEngineKnowsThem)
{
    // Pairing works both ways and both members of a pair share one index: 3 and 4 name each other
    // and both use 1. A profile without a fast variant is returned as it is. 200 has no place in
    // the mapping and falls back to index 0, which 30 has too, while profile 0 has index 10.
    const struct {
        uint32_t p, paired, idx;
    } rows[] = {{3, 4, 1},
                {4, 3, 1},
                {35, 36, 6},
                {38, 37, 7},
                {39, 40, 5},
                {41, 42, 4},
                {30, 30, 0},
                {0, 0, 10},
                {44, 44, 11},
                {67, 67, 15},
                {70, 70, 16},
                {200, 200, 0}};
    for (const auto &r : rows) {
        EXPECT_EQ(phyrf_reset_GetPairedProfile(r.p), r.paired) << r.p;
        EXPECT_EQ(phyrf_reset_GetSaveRestoreIdx(r.p), r.idx) << r.p;
    }
}

/* ---- the home table and chains ------------------------------------------------------------ */

TEST_F(PhyReset, TheHomeTableHoldsThreeChannelsAndLogsAFourth)
{
    const uint32_t seq = log_records::mark();
    for (uint16_t f : {2437, 5180, 5500}) {
        // The 2.4 GHz channel gets mode 1 and the two 5 GHz channels get mode 0.
        wal_channel c = chan(f, f < 3000 ? 1 : 0);
        phyrf_reset_SetHomeChannel(phy, &c, 1);
    }
    EXPECT_EQ(log_records::of(seq, "SetHomeChannel: phyId %d bSet %d mhz %d freq1 %d i %d").size(), 3u);
    // The copy is taken when the table is full and before the fourth request, so comparing it
    // afterwards shows that the refused channel overwrote no entry.
    phyrf_home_chan_ent before[PHYRF_HOME_CHANS];
    memcpy(before, phyrf_reset_struct_get()->home, sizeof before);
    wal_channel fourth = chan(5745, 0);
    phyrf_reset_SetHomeChannel(phy, &fourth, 1);
    const auto full =
        log_records::of(seq, "SetHomeChannel: ERROR: Should not get here, no more space for home channel... i = %d");
    ASSERT_EQ(full.size(), 1u);
    // The logged i is the position where the search ended. Slots 0 to 2 are taken, so it is 3, one
    // past the last slot.
    EXPECT_EQ(full[0][0], 3u);
    EXPECT_EQ(memcmp(before, phyrf_reset_struct_get()->home, sizeof before), 0);
    // The frequency list follows the order in which the channels were added: the first sits at 0
    // and the second at 1.
    EXPECT_EQ(phyrf_reset_struct_get()->cur_tbl_freq[0], 2437u);
    EXPECT_EQ(phyrf_reset_struct_get()->cur_tbl_freq[1], 5180u);
    // The third channel still counts as home although the fourth was refused.
    EXPECT_EQ(phyrf_reset_IsHomeFreq(5500), 1u);
    EXPECT_EQ(phyrf_reset_IsHomeFreq(5745), 0u);
}

TEST_F(PhyReset, AReleaseEmptiesItsEntryAndClearsTheCurrentChannelsHomeBit)
{
    wal_channel c = chan(5180, 0, 0, PHYRF_RESET_F_HOME);
    phyrf_reset_SetHomeChannel(phy, &c, 1);
    update(c);
    // If the bit were not set at this point, the check that the release clears it would pass
    // without showing anything.
    ASSERT_NE(cur().flags & PHYRF_RESET_F_HOME, 0u);
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    rs->homeTimerArmed = 1; /* armed by the calibration of the home channel */
    const uint32_t seq = log_records::mark();
    // The third argument chooses the direction: 1 adds the channel, 0 releases it. A release also
    // undoes what depends on the entry: it disarms the home timer, sends one frame to the
    // transceiver, empties the frequency slot and clears the home bit of the current channel if
    // that is the one released.
    phyrf_reset_SetHomeChannel(phy, &c, 0);
    EXPECT_EQ(log_records::of(seq, "ReleaseHomeChannel: phyId %d mhz %d freq1 %d freq2 %d index %d").size(), 1u);
    EXPECT_EQ(rs->homeTimerArmed, 0u);
    EXPECT_EQ(reset_rig::trx_count(0x11258), 1u);
    EXPECT_EQ(rs->home[0].centre, 0u);
    // An empty entry is marked by a centre of 0 together with a calibration state of 8, not 0.
    // Code that only zeroes an entry would leave it different from a released one.
    EXPECT_EQ(rs->home[0].cal_state, 8u);
    EXPECT_EQ(rs->cur_tbl_freq[0], 0u);
    EXPECT_EQ(cur().flags & PHYRF_RESET_F_HOME, 0u);
    /* A channel not in the table is not released. */
    const uint32_t seq2 = log_records::mark();
    wal_channel other = chan(5500, 0);
    phyrf_reset_SetHomeChannel(phy, &other, 0);
    EXPECT_TRUE(log_records::of(seq2, "ReleaseHomeChannel: phyId %d mhz %d freq1 %d freq2 %d index %d").empty());
}

TEST_F(PhyReset, ChainMasksFollowTheConfigurationWordTheDebugOverrideAndTellTheTransceiver)
{
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    // A nonzero configuration word replaces both masks, so 0x3 and 0x1 both become 0xF. With the
    // debug flag set, an override of 0 means no override: transmit becomes 0x5, while receive
    // keeps the caller's 0x1. A transmit mask of 0x30, on chains 4 to 7 alone, tells the
    // transceiver 0 instead of 1.
    const struct {
        const char *what;
        uint32_t cfg, dbg_flags;
        uint16_t dbg_tx, dbg_rx, tx, rx;
        uint16_t want_tx, want_rx;
        int trx_value; /* -1: no 0x10008 frame */
    } rows[] = {
        {"as given", 0, 0, 0, 0, 0x3, 0x3, 0x3, 0x3, 1},
        {"configuration word", 0xF, 0, 0, 0, 0x3, 0x1, 0xF, 0xF, 1},
        {"debug override", 0, 1, 0x5, 0, 0x3, 0x1, 0x5, 0x1, 1},
        {"chains 4-7", 0, 0, 0, 0, 0x30, 0x3, 0x30, 0x3, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // The recording starts afresh in each row, so the single frame asked for below is the one
        // this row caused.
        trx_rec_rig::install();
        g_phyrf_chainmask_config = r.cfg;
        phyrf_reset_GetDebugConfig()->flags = r.dbg_flags;
        phyrf_reset_GetDebugConfig()->txChainMaskOverride = r.dbg_tx;
        phyrf_reset_GetDebugConfig()->rxChainMaskOverride = r.dbg_rx;
        phyrf_reset_SetChainMask(phy, r.tx, r.rx);
        EXPECT_EQ(rs->curTxMask, r.want_tx);
        EXPECT_EQ(rs->curRxMask, r.want_rx);
        const auto f = hca_rig::frames(HCA_COMP_TRX, 0x10008);
        ASSERT_EQ(f.size(), 1u);
        // Only the low byte of the second word is compared; the rest of the word is left open.
        EXPECT_EQ(f[0][1] & 0xFFu, (uint32_t)r.trx_value);
        uint16_t tx = 0, rx = 0;
        phyrf_reset_GetCurChanParams(phy, &tx, &rx);
        // The configuration word also decides what is read back, while without it the mask just
        // set is returned.
        EXPECT_EQ(tx, r.cfg != 0 ? (uint16_t)r.cfg : r.want_tx);
    }
    // This word lies outside the reset structure and would go on overriding the masks in later
    // tests.
    g_phyrf_chainmask_config = 0;
}

TEST_F(PhyReset, TheWidestChannelNarrowsToTheDevicesMaximum)
{
    phyrf_reset_struct_get()->pDevCapsStruct->maxBandwidth = 3;
    // With this answer at 1, the channel is reduced to its second centre: mode 19 becomes 20, 5290
    // moves into the first centre and the second is emptied.
    bb.answer[0x52C] = 1;
    wal_channel c = chan(5180, 19, 5210, 0, 5290);
    phyrf_reset_AdjustChanToMaxBw(phy, &c);
    EXPECT_EQ(c.phy_mode, 20u);
    EXPECT_EQ(c.band_center_freq1, 5290u);
    EXPECT_EQ(c.band_center_freq2, 0u);
    // With the answer at 0 the mode stays 19 and only the second centre moves, by 40 MHz towards
    // the primary. For 5180, below 5290, that gives 5250; for 5500, above it, 5330.
    bb.answer[0x52C] = 0;
    wal_channel d = chan(5180, 19, 5210, 0, 5290);
    phyrf_reset_AdjustChanToMaxBw(phy, &d);
    EXPECT_EQ(d.phy_mode, 19u);
    EXPECT_EQ(d.band_center_freq2, 5250u) << "40 MHz towards mhz";
    wal_channel e = chan(5500, 19, 5530, 0, 5290);
    phyrf_reset_AdjustChanToMaxBw(phy, &e);
    EXPECT_EQ(e.band_center_freq2, 5330u);
    // The narrowing applies to a maximum of 3. With 2 the second centre stays at 5290 although the
    // answer is still 0.
    phyrf_reset_struct_get()->pDevCapsStruct->maxBandwidth = 2;
    wal_channel g = chan(5180, 19, 5210, 0, 5290);
    phyrf_reset_AdjustChanToMaxBw(phy, &g);
    EXPECT_EQ(g.band_center_freq2, 5290u) << "an 80 MHz device is left alone";
}

/* ---- small routines -------------------------------------------------------------------------- */

TEST_F(PhyReset, PrimaryPositionsAndTheArrayReadHistory)
{
    // Positions count 20 MHz steps from the centre: upwards from 0, and downwards from the highest
    // number. In 80 MHz around 5210, 5240 is the second step up and gives 1, and 5180 is the
    // second step down and gives 6. In 320 MHz around 6105, 6115 gives 0, 6095 gives 15, and 5955,
    // the eighth step down, gives 8.
    EXPECT_EQ(phyrf_reset_GetPrimaryChanPosition(&(const wal_channel &)chan(5180, 0)), 0u);
    EXPECT_EQ(phyrf_reset_GetPrimaryChanPosition(&(const wal_channel &)chan(5180, 10, 5210)), 6u);
    EXPECT_EQ(phyrf_reset_GetPrimaryChanPosition(&(const wal_channel &)chan(5240, 10, 5210)), 1u);
    EXPECT_EQ(phyrf_reset_GetPrimaryChanPosition(&(const wal_channel &)chan(6115, 29, 6105)), 0u);
    EXPECT_EQ(phyrf_reset_GetPrimaryChanPosition(&(const wal_channel &)chan(5955, 29, 6105)), 8u);
    EXPECT_EQ(phyrf_reset_GetPrimaryChanPosition(&(const wal_channel &)chan(6095, 29, 6105)), 15u);
    const uint16_t v[5] = {11, 22, 33, 44, 55};
    uint32_t next = 9;
    // The history outlives a single test, so the write position has to be asked for before
    // recording. Slot 0 cannot be assumed.
    phyrf_reset_trx_reads(&next);
    const uint32_t at = next;
    phyrf_reset_RecordTrxArrayRead(v, 5);
    const phyrf_trx_read_ent *h = phyrf_reset_trx_reads(&next);
    EXPECT_EQ(h[at].value[0], 11u);
    EXPECT_EQ(h[at].value[1], 22u);
    // The history is a ring of three entries. From position 2 the next one is 0, and the oldest
    // entry is then overwritten.
    EXPECT_EQ(next, (at + 1) % 3);
}

TEST_F(PhyReset, PpetThresholdsFollowChainsAndWidth)
{
    phyrf_ppet_record rec{};
    // Two chains give a stream count, stored less one, of 1. The first two threshold words are
    // filled, one for each stream, and the third stays 0.
    phyrf_reset_UpdatePpet(2, 1, &rec);
    EXPECT_EQ(rec.numNss_m1, 1u);
    EXPECT_EQ(rec.ruMask, 0x3u);
    EXPECT_EQ(rec.ppet16_8ru0_3[0], 0xE38u);
    EXPECT_EQ(rec.ppet16_8ru0_3[1], 0xE38u);
    EXPECT_EQ(rec.ppet16_8ru0_3[2], 0u);
    const uint32_t seq = log_records::mark();
    // The same record is used again while it still holds the values for two chains, so the zeros
    // afterwards show that an invalid chain count clears it and does not merely leave it alone.
    phyrf_reset_UpdatePpet(3, 1, &rec);
    EXPECT_EQ(log_records::of(seq, "Invalid number of chains %d. Resetting PPET to all 0s").size(), 1u);
    EXPECT_EQ(rec.ruMask, 0u);
    EXPECT_EQ(rec.ppet16_8ru0_3[0], 0u);
}

TEST_F(PhyReset, ForcedTransmitPowerKeeps126AsNoLimit)
{
    // 127 alone is turned into 126. It is no upper limit, since 200 passes through unchanged.
    for (const auto &r : {std::pair<uint32_t, uint16_t>{127, 126}, {200, 200}, {100, 100}}) {
        phyrf_reset_SetTxChanPower(phy, r.first);
        EXPECT_EQ(phyrf_reset_struct_get()->forcedTxPower, r.second) << r.first;
    }
}

}  // namespace

namespace {

/* ---- fixed-kind wrappers and the DFS operating channel -------------------------------------------- */

TEST_F(PhyReset, TheFixedKindWrappersSendTheIdsOfTheirKinds)
{
    // At 0 the registers are in reach. The first wrapper needs that, as it sends nothing when they
    // are not.
    phyrf_reset_ext_get()->reg_access = 0;
    const struct {
        const char *what;
        uint32_t (*send)(phyrf_phy_ctx *);
        uint32_t id;
    } rows[] = {
        {"55F kind 1", [](phyrf_phy_ctx *p) { return phyrf_reset_BbResetCmd55F_k1(p); }, 0x56C},
        {"501 kind 7", [](phyrf_phy_ctx *p) { return phyrf_reset_BbResetCmd501_k7(p, 1); }, 0x52B},
        {"501 kind 9", [](phyrf_phy_ctx *p) { return phyrf_reset_BbResetCmd501_k9(p, 1); }, 0x51E},
        {"501 kind 10", [](phyrf_phy_ctx *p) { return phyrf_reset_BbResetCmd501_k10(p, 1); }, 0x51C},
        {"505 kind 10", [](phyrf_phy_ctx *p) { return phyrf_reset_BbResetCmd505_k10(p), 0u; }, 0x525},
        {"505 kind 11", [](phyrf_phy_ctx *p) { return phyrf_reset_BbResetCmd505_k11(p); }, 0x524},
        {"50A kind 1", [](phyrf_phy_ctx *p) { return (uint32_t)phyrf_reset_BbResetCmd50A_k1(p); }, 0x50B},
        {"54E kind 1", [](phyrf_phy_ctx *p) { return phyrf_reset_BbResetCmd54E_k1(p, 2, 3); }, 0x54E},
        {"DFS 1509", [](phyrf_phy_ctx *p) { return phyrf_reset_BbDfsCmd1509(p, 1); }, 0x1509},
    };
    for (const auto &r : rows) {
        // The ids are cleared for each wrapper, so the comparison fails on a missing frame as well
        // as on an extra one.
        bb.ids.clear();
        bb.answer[r.id] = 0x1234u;
        const uint32_t got = r.send(phy);
        EXPECT_EQ(bb.ids, (std::vector<uint32_t>{r.id})) << r.what;
        // The row for 0x525 discards its result and returns a constant 0, so there is no answer to
        // compare.
        if (r.id != 0x525)
            EXPECT_EQ(got, 0x1234u) << r.what << ": the baseband's answer is returned";
    }
    bb.ids.clear();
    // The baseband would still answer 0x1234 to this command, so the 0 comes from the wrapper
    // itself.
    EXPECT_EQ(phyrf_reset_BbDfsCmd1509(phy, 0), 0u);
    EXPECT_TRUE(bb.ids.empty()) << "no DFS command without enable";
    /* Registers out of reach (sleep or eMLSR): 0x56C is not sent. */
    for (uint8_t state : {0x80, 0x81, 0x01, 0x00}) {
        phyrf_reset_ext_get()->reg_access = state;
        bb.ids.clear();
        const uint32_t got = phyrf_reset_BbResetCmd55F_k1(phy);
        // Of these four states only 0x80 holds the command back. Bit 7 alone is not enough to
        // decide it, as 0x81 still sends. The answer set for 0x56C in the loop above is still in
        // place, hence 0x1234.
        const bool sent = state != 0x80;
        EXPECT_EQ(bb.ids.size(), sent ? 1u : 0u) << (int)state;
        EXPECT_EQ(got, sent ? 0x1234u : 0u) << (int)state;
    }
    phyrf_reset_ext_get()->reg_access = 0;
}

TEST_F(PhyReset, TheDfsOperatingChannelSetsTheModeChangeBitOnlyForAHomeChannelOfAnotherModeOnFiveGigahertz)
{
    struct row {
        const char *what;
        wal_channel cur, req;
        uint32_t flags;
        uint8_t fw_mode;
        uint32_t want;
    };
    wal_channel home5 = chan(5180, 10);
    // The home bit is put into the record by hand, and the home table is not filled here. The DFS
    // routine goes by the bit of the current channel.
    home5.flags |= PHYRF_RESET_F_HOME;
    wal_channel home2 = chan(2437, 1);
    home2.flags |= PHYRF_RESET_F_HOME;
    const row rows[] = {
        {"home 5 GHz, other mode", home5, chan(5180, 14), 4, 0, PHYRF_DFS_PROG_MODE_CHANGE},
        {"without the update flag bit 0 stays", home5, chan(5180, 14), 0, 0, PHYRF_DFS_PROG_SET},
        {"same mode", home5, chan(5180, 10), 4, 0, 0},
        {"unknown requested mode", home5, chan(5180, MODE_UNKNOWN), 4, 0, 0},
        {"not home", chan(5180, 10), chan(5180, 14), 4, 0, 0},
        {"2.4 GHz home", home2, chan(2437, 3), 4, 0, 0},
        {"factory-test mode", home5, chan(5180, 14), 4, 1, 0},
    };
    for (const row &r : rows) {
        // The flag word carries over from one call to the next, as the end of this test shows, so
        // each row starts from a fresh state. The current channel is written after that.
        phyrf_reset_Init();
        phyrf_cs_state_get()->cur_chan = r.cur;
        platform_set_fw_mode(r.fw_mode);
        // With the update flag the word is worked out anew: either the mode-change bit alone or 0.
        // Without it, the mode-change bit is not touched even if the modes differ.
        phyrf_reset_SetDfsOperatingChan(&r.req, r.flags);
        EXPECT_EQ(phyrf_reset_DfsProgFlags(), r.want) << r.what;
        uint16_t f = 0;
        uint32_t m = 0;
        phyrf_reset_DfsOperatingChan(&f, &m);
        // The requested channel is recorded in every row, also where the flag word comes out as 0.
        EXPECT_EQ(f, r.req.band_center_freq1) << r.what;
        EXPECT_EQ(m, r.req.phy_mode) << r.what;
    }
    /* Without the update flag, bit 1 keeps what the last update gave. */
    phyrf_reset_Init();
    phyrf_cs_state_get()->cur_chan = home5;
    platform_set_fw_mode(0);
    const wal_channel other = chan(5180, 14);
    phyrf_reset_SetDfsOperatingChan(&other, PHYRF_DFS_OP_F_UPDATE);
    // The first call leaves the mode-change bit alone in the word. This one adds the set bit and
    // keeps the other, so both are present.
    phyrf_reset_SetDfsOperatingChan(&other, 0);
    EXPECT_EQ(phyrf_reset_DfsProgFlags(), PHYRF_DFS_PROG_SET | PHYRF_DFS_PROG_MODE_CHANGE);
    // A null channel is accepted and changes nothing, even with the update flag.
    phyrf_reset_SetDfsOperatingChan(nullptr, PHYRF_DFS_OP_F_UPDATE);
    EXPECT_EQ(phyrf_reset_DfsProgFlags(), PHYRF_DFS_PROG_SET | PHYRF_DFS_PROG_MODE_CHANGE);
}

}  // namespace

namespace {

/* ---- chain translation, test chains, crystal tone, RSSI parameters, CFIR ---------------------------- */

TEST_F(PhyReset, TheChainTranslationMovesEachChainBitToItsField)
{
    // Each hex digit of the map, counted from the lowest, gives the new bit of one chain. With
    // 0x0123, chain 0 goes to bit 3, chain 1 to bit 2 and chain 2 to bit 1. Mask 0x5 has chains 0
    // and 2, so it becomes 0x8 | 0x2 = 0xA. Map 0x76543210 sends each chain to itself.
    const struct {
        uint32_t map;
        uint8_t enable;
        uint16_t in, out;
    } rows[] = {{0x0123, 1, 0x1, 0x8},
                {0x0123, 1, 0x3, 0xC},
                {0x0123, 1, 0x5, 0xA},
                {0x0123, 0, 0x5, 0x5},
                {0x76543210, 1, 0xA5, 0xA5},
                {0x9, 1, 0x1, 0x0} /* bit 9 is past the low byte */,
                {0x0123, 1, 0x1F0, 0x1} /* chains 4-7 map to bit 0 each; bit 8 is no chain */};
    for (const auto &r : rows) {
        phyrf_reset_SetChainTranslation(r.map, r.enable);
        uint16_t m = r.in;
        const uint32_t seq = log_records::mark();
        phyrf_reset_TranslateChainMask(&m);
        EXPECT_EQ(m, r.enable ? r.out : r.in) << std::hex << r.map << " " << r.in;
        // The record is written only when the translation is enabled, even if the mask comes out
        // the same.
        EXPECT_EQ(log_records::of(seq, "Translated chainmask 0x%x ").size(), r.enable ? 1u : 0u);
    }
    phyrf_reset_TranslateChainMask(nullptr);
    // The translation is global, so it is switched off again for the tests that follow.
    phyrf_reset_SetChainTranslation(0, 0);
}

TEST_F(PhyReset, TheTestChainCheckCountsTheSupportedChainsOfTheMask)
{
    bb.answer[0x509] = 0x3;
    bb.answer[0x50A] = 0xF;
    // Kind 0 asks the baseband with 0x509 and kind 1 with 0x50A. The mask is cut down to the
    // chains in the answer and then counted: 0x7 against 0x3 leaves two chains, enough for 2
    // streams but not for 3, while against 0xF it leaves three. The stream count is signed, so -1
    // is met by any number of chains.
    const struct {
        uint16_t mask;
        int8_t nss;
        uint32_t kind, want, id;
    } rows[] = {{0x7, 2, 0, 1, 0x509},
                {0x7, 3, 0, 0, 0x509},
                {0x7, 3, 1, 1, 0x50A},
                {0x1, 2, 1, 0, 0x50A},
                {0xF0, 1, 1, 0, 0x50A} /* chains 4-7 are not counted */,
                {0x7, -1, 0, 1, 0x509}};
    for (const auto &r : rows) {
        bb.ids.clear();
        EXPECT_EQ(phyrf_reset_CheckTestChains(phy, r.mask, r.nss, r.kind), r.want)
            << std::hex << r.mask << " nss " << (int)r.nss << " kind " << r.kind;
        EXPECT_EQ(bb.ids, (std::vector<uint32_t>{r.id}));
    }
    bb.ids.clear();
    // An unknown kind and a null handle are both refused before the baseband is asked, so the id
    // list stays empty.
    EXPECT_EQ(phyrf_reset_CheckTestChains(phy, 0x3, 1, 2), 0u);
    EXPECT_EQ(phyrf_reset_CheckTestChains(nullptr, 0x3, 1, 0), 0u);
    EXPECT_TRUE(bb.ids.empty());
}

TEST_F(PhyReset, TheCrystalToneKeepsTheGainIndexItsModeNames)
{
    // The order of the rows matters, because the index is carried from one to the next. Setting
    // 0x1A7 keeps the low byte 0xA7; modes 0x81 and 0x02 leave it there whatever gain they are
    // given; the reset mode makes it 0 despite a gain of 5.
    const struct {
        uint8_t mode;
        uint16_t gain;
        uint8_t want;
    } rows[] = {{PHYRF_XTAL_MODE_SET, 0x1A7, 0xA7},
                {0x81, 3, 0xA7},
                {0x02, 9, 0xA7},
                {PHYRF_XTAL_MODE_RESET, 5, 0},
                {PHYRF_XTAL_MODE_SET, 4, 4}};
    for (const auto &r : rows) {
        const uint32_t before = trx_rec_rig::log().n_sent;
        (void)phyrf_reset_RunXtalCal(phy, 7, r.mode, r.gain);
        EXPECT_EQ(phyrf_reset_XtalGainIndex(), r.want) << (int)r.mode;
        // One command goes out in each mode, also in those that leave the index alone.
        ASSERT_EQ(trx_rec_rig::log().n_sent, before + 1);
        EXPECT_EQ(trx_rec_rig::cmds().back(), 0x10A02u);
    }
}

TEST_F(PhyReset, RssiParametersByKindAndTheCfirRunOnlyWithThePhyUp)
{
    // The word is handed out lowest byte first, so byte 0 reads 0x44 and byte 3 reads 0x11.
    phyrf_reset_SetRssiConversionWord(0x11223344u);
    uint8_t out[PHYRF_RSSI_PARMS_BYTES];
    // The fill value marks bytes that were not written. Kind 5, for example, writes zeros to bytes
    // 0 and 1 and leaves 0xEE in byte 2.
    memset(out, 0xEE, sizeof out);
    phyrf_reset_GetRssiDbmConversionParms(phy, 1, out);
    EXPECT_EQ(out[0], 0x44u);
    EXPECT_EQ(out[3], 0x11u);
    memset(out, 0xEE, sizeof out);
    phyrf_reset_GetRssiDbmConversionParms(phy, 5, out);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0u);
    EXPECT_EQ(out[2], 0xEEu);
    memset(out, 0xEE, sizeof out);
    const uint32_t sent = trx_rec_rig::log().n_sent;
    for (uint32_t kind : {4u, 8u, 200u})
        phyrf_reset_GetRssiDbmConversionParms(phy, kind, out);
    EXPECT_EQ(out[0], 0xEEu) << "kind 4 and kinds above 7 write nothing";
    EXPECT_EQ(trx_rec_rig::log().n_sent, sent);
    phyrf_reset_GetRssiDbmConversionParms(phy, 1, nullptr);

    const uint8_t req[4] = {0x5, 10, 20, 30};
    // This is a running counter, so only its difference over the call can be checked.
    const uint32_t calls = phyrf_crash_state_get()->profile_calls;
    EXPECT_EQ(phyrf_reset_CfirEnable(phy, req), 1u);
    EXPECT_EQ(phyrf_crash_state_get()->profile_calls, calls + 1);
    EXPECT_EQ(phyrf_crash_state_get()->last_profile, PHYRF_CFIR_ADT_PROFILE);
    phyrf_reset_state_get(phy)->cal_profile = 0;
    EXPECT_EQ(phyrf_reset_CfirEnable(phy, req), 0u);
    EXPECT_EQ(phyrf_crash_state_get()->profile_calls, calls + 1) << "no run with the PHY down";
    // The PHY is up again before the last call, so the 0 there is due to the null request alone.
    phyrf_reset_state_get(phy)->cal_profile = 1;
    EXPECT_EQ(phyrf_reset_CfirEnable(phy, nullptr), 0u);
}

TEST_F(PhyReset, TheCustomerLpiBitFollowsBitZeroAndTheGlutCopyFollowsTheHomeBit)
{
    phyrf_debug_config *d = phyrf_reset_GetDebugConfig();
    // Only bit 0 of the value counts: 2 clears the flag and 3 sets it. The sequence ends with 0,
    // so the flag is clear when the null handle is tried, and a wrong write would show.
    for (uint32_t v : {1u, 2u, 3u, 0u}) {
        const uint32_t seq = log_records::mark();
        phyrf_reset_SetCustomerLpiOpt(phy, v);
        EXPECT_EQ((d->flags & PHYRF_DBG_LPI_OPT_OFF) != 0, (v & 1u) != 0) << v;
        EXPECT_EQ(log_records::of(seq, "lpi_chain_limit Customer_LPI_Optimization : %d"),
                  (std::vector<std::vector<uint32_t>>{{v & 1u}}));
    }
    phyrf_reset_SetCustomerLpiOpt(nullptr, 1);
    EXPECT_EQ(d->flags & PHYRF_DBG_LPI_OPT_OFF, 0u);

    EXPECT_EQ(phyrf_reset_GetGLUTChannelCopy(nullptr), nullptr);
    phyrf_cs_state_get()->cur_chan = chan(5180, 10);
    EXPECT_EQ(phyrf_reset_GetGLUTChannelCopy(phy), phyrf_reset_GlutCopy(2)) << "a scan channel";
    // A scan channel uses copy 2 whatever the table index is. Once the home bit is set, the
    // current table index selects copy 0 or 1.
    phyrf_cs_state_get()->cur_chan.flags |= PHYRF_RESET_F_HOME;
    for (uint8_t idx : {1, 0}) {
        phyrf_reset_struct_get()->cur_tbl_idx = idx;
        EXPECT_EQ(phyrf_reset_GetGLUTChannelCopy(phy), phyrf_reset_GlutCopy(idx));
    }
    // The number of copies is the first index out of range and gives a null pointer.
    EXPECT_EQ(phyrf_reset_GlutCopy(PHYRF_GLUT_COPIES), nullptr);
}

}  // namespace

namespace {

/* Hands every baseband frame to the fixture's object and notes whether the
 * PHY access mutex was held when it came. */
class mutex_probe final : public HcaHwComponent {
public:
    explicit mutex_probe(HcaHwComponent *next) : next_(next) {}
    std::vector<std::pair<uint32_t, uint32_t>> seen; /* id, held */
    uint32_t processCmd(hcaCmdFrame *f) override
    {
        // The mutex is looked at before the frame is passed on, so the note shows its state on
        // arrival and not after the command was handled.
        seen.emplace_back(f->cmdId, phyrf_CalMutexHeld());
        return next_->processCmd(f);
    }
    uint32_t queryPair(uint32_t w, uint32_t *a, uint32_t *b) override { return next_->queryPair(w, a, b); }

private:
    // Not owned; it is the fixture's object, which outlives the probe.
    HcaHwComponent *next_;
};

TEST_F(PhyReset, TheChannelRecordIsWrittenUnderThePhyAccessMutexFromTheFirstBasebandCommandToTheEnd)
{
    mutex_probe probe(&bb);
    // This swap lies on top of the fixture's. Locals end in reverse order, so it goes before the
    // probe it points to, and both go before TearDown ends the fixture's swap. Changing the order
    // of the two declarations would break that.
    hca_rig::slot_swap over(HCA_COMP_BB, &probe);
    EXPECT_EQ(phyrf_CalMutexHeld(), 0u);
    wal_channel agile = chan(5180, 10);
    // The agile flag brings the 0x559 command into the update, so the check reaches as far as that
    // late step.
    agile.flags |= PHYRF_RESET_F_AGILE;
    (void)update(agile);
    // With no frame seen, the loop would check nothing and pass.
    ASSERT_FALSE(probe.seen.empty());
    bool agile_sent = false;
    for (const auto &s : probe.seen) {
        EXPECT_EQ(s.second, 1u) << std::hex << s.first;
        agile_sent |= s.first == 0x559;
    }
    EXPECT_TRUE(agile_sent) << "the agile-scan command comes before the release";
    EXPECT_EQ(phyrf_CalMutexHeld(), 0u) << "released at the end";
}

}  // namespace

namespace {

TEST_F(PhyReset, TheLpiChainLimitAppliesOnlyToLpiAndVlpPowerOnSixGigahertzInMissionMode)
{
    constexpr const char *kOn = "lpi_chain_limit Current LPI Optimization : enabled";
    constexpr const char *kOff = "lpi_chain_limit Current LPI Optimization : disabled";
    lpi_rig::state lpi(5955);
    phyrf_debug_config *d = phyrf_reset_GetDebugConfig();
    // The customer switch is a bit in these flags and changes from row to row, so the whole word
    // is saved and put back at the end.
    const uint32_t saved_flags = d->flags;
    // OFF and SILENT both return 0 and differ in the log: OFF writes the disabled record, SILENT
    // writes neither record.
    enum outcome { ON, OFF, SILENT };
    // The band is judged first: off 6 GHz nothing is logged even when every other switch says off.
    // The edges belong to the band, so 5925 and 7125 count while 5924 and 7126 do not. Power type
    // 4 is silent as well, whereas type 3 logs that the limit is off.
    struct row {
        const char *name;
        uint16_t mhz;
        uint8_t type;
        bool disable_word, customer_bit;
        uint8_t fw_mode;
        outcome want;
    } rows[] = {
        {"LPI on 6 GHz", 5955, PHYRF_POWER_TYPE_LPI, false, false, 0, ON},
        {"VLP on 6 GHz", 7125, PHYRF_POWER_TYPE_VLP, false, false, 0, ON},
        {"lowest 6 GHz channel edge", 5925, PHYRF_POWER_TYPE_LPI, false, false, 0, ON},
        {"below 6 GHz", 5924, PHYRF_POWER_TYPE_LPI, false, false, 0, SILENT},
        {"above 6 GHz", 7126, PHYRF_POWER_TYPE_LPI, false, false, 0, SILENT},
        {"5 GHz even with every switch off", 5180, PHYRF_POWER_TYPE_SP, true, true, 1, SILENT},
        {"SP power", 5955, PHYRF_POWER_TYPE_SP, false, false, 0, OFF},
        {"power type 3", 5955, PHYRF_POWER_TYPE_3, false, false, 0, OFF},
        {"factory-test mode", 5955, PHYRF_POWER_TYPE_LPI, false, false, 1, OFF},
        {"the disable word", 5955, PHYRF_POWER_TYPE_VLP, true, false, 0, OFF},
        {"the customer bit", 5955, PHYRF_POWER_TYPE_LPI, false, true, 0, OFF},
        {"an unknown power type", 5955, 4, false, false, 0, SILENT},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        lpi_rig::state::chan(r.mhz);
        lpi_rig::state::power_type(r.type);
        // The rig takes whether the optimisation is on, so the row's disable word is passed
        // inverted.
        lpi_rig::state::optimisation(!r.disable_word);
        phyrf_reset_SetCustomerLpiOpt(phy, r.customer_bit ? 1u : 0u);
        platform_set_fw_mode(r.fw_mode);
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(phyrf_reset_LpiChainLimit(phy), r.want == ON ? 1u : 0u);
        EXPECT_EQ(log_records::of(seq, kOn).size(), r.want == ON ? 1u : 0u);
        EXPECT_EQ(log_records::of(seq, kOff).size(), r.want == OFF ? 1u : 0u);
        platform_set_fw_mode(0);
    }
    EXPECT_EQ(phyrf_reset_LpiChainLimit(nullptr), 0u);
    d->flags = saved_flags;
}

TEST_F(PhyReset, APhyThatIsNotUpAnswersItsFixedNoiseFloorsAndReadsNothing)
{
    /* Up: each answer is the baseband's, asked with the handle and the
     * caller's flag (0x518) or selector (0x555). */
    bb.answer[0x518] = (uint32_t)-340;
    bb.answer[0x555] = 0x1FFB8u; /* an s16 answer in a wider word: -72 */
    // The answers are read from the baseband only while this bit is set, so the first half of the
    // test depends on it.
    ASSERT_EQ(phyrf_IsCalProfileBitSet(phy, 0), 1u);
    struct row {
        uint32_t id, flag;
        int32_t want;
    };
    for (const row &r : {row{0x518, 0, -340}, row{0x518, 1, -340}, row{0x555, 0, -72}, row{0x555, 1, -72}}) {
        SCOPED_TRACE(testing::Message() << std::hex << r.id << " " << r.flag);
        hcaJournal *j = hcaJournalGet(HCA_COMP_BB);
        // Emptying the journal puts the frame of this call at entry 0 and makes the count of one
        // meaningful.
        j->n = 0;
        const int32_t got =
            r.id == 0x518 ? phyrf_reset_GetHwNf(phy, r.flag) : phyrf_reset_BbResetCmd555_k1(phy, r.flag);
        EXPECT_EQ(got, r.want);
        ASSERT_EQ(j->n, 1u);
        EXPECT_EQ(j->f[0].cmdId, r.id);
        EXPECT_EQ(j->f[0].w[0], hcaPtrWord(phy));
        EXPECT_EQ(j->f[0].w[1], r.flag);
    }
    /* Down: the fixed floors, and no frame. */
    phyrf_reset_state_get(phy)->cal_profile = 0;
    bb.ids.clear();
    // While the PHY is down, the flag matters for this routine: 1 gives -96 and 0 gives -110. The
    // 0x555 wrapper gives -110 for either selector.
    EXPECT_EQ(phyrf_reset_GetHwNf(phy, 1), -96);
    EXPECT_EQ(phyrf_reset_GetHwNf(phy, 0), -110);
    EXPECT_EQ(phyrf_reset_BbResetCmd555_k1(phy, 0), -110);
    EXPECT_EQ(phyrf_reset_BbResetCmd555_k1(phy, 1), -110);
    EXPECT_TRUE(bb.ids.empty()) << "no frame while the PHY is down";
    phyrf_reset_state_get(phy)->cal_profile = 1;
    // A null handle gives -110 even with flag 1, where a PHY that is merely down gives -96.
    EXPECT_EQ(phyrf_reset_GetHwNf(nullptr, 1), -110) << "no PHY at all";
    EXPECT_TRUE(bb.ids.empty());
}

}  // namespace

namespace {

/* ---- hardware modes ------------------------------------------------------------------------------- */

class HwModes : public PhyReset {
protected:
    // Aligned to four bytes because the report is handed over as a word address and holds 32-bit
    // fields.
    alignas(4) uint8_t table[HCA_HW_MODE_REPORT_BYTES] = {};
    void SetUp() override
    {
        // The base SetUp comes first: it lays the state and puts bb into the slot. The answer to
        // 0x500 is then the address of this table, which is how the code under test finds the
        // report.
        PhyReset::SetUp();
        bb.answer[0x500] = hcaPtrWord(table);
    }
    // Modes lie one after another at a fixed size, and the capability record starts at a fixed
    // offset within each.
    uint8_t *caps(uint32_t m) { return table + m * HCA_HW_MODE_BYTES + PHYRF_HWM_CAPS_AT; }
    // Marks mode m present and fills the fields the tests need. The stream arguments go into the
    // first word of each PPE record and are stored less one, so 2 means three streams.
    void mode(uint32_t m, uint16_t m2a, uint16_t m2b, uint16_t m5a, uint16_t m5b, uint32_t width, uint32_t nss2,
              uint32_t nss5)
    {
        table[m * HCA_HW_MODE_BYTES] = PHYRF_HWM_PRESENT_BIT;
        uint8_t *c = caps(m);
        // The four masks are copied in one go, so the 5 GHz pair has to follow the 2.4 GHz pair
        // directly in the record.
        const uint16_t masks[] = {m2a, m2b, m5a, m5b};
        memcpy(c + PHYRF_HWM_CAPS_MASKS_2G, masks, sizeof masks);
        memcpy(c + PHYRF_HWM_CAPS_WIDTH, &width, 4);
        memcpy(c + PHYRF_HWM_CAPS_PPET_2G, &nss2, 4);
        memcpy(c + PHYRF_HWM_CAPS_PPET_5G, &nss5, 4);
    }
    phyrf_ppet_record ppet(uint32_t m, uint32_t at)
    {
        phyrf_ppet_record r;
        memcpy(&r, caps(m) + at, sizeof r);
        return r;
    }
};

TEST_F(HwModes, ThePpeThresholdsOfEachPresentModeFollowItsChainCount)
{
    mode(0, 0x3, 0x3, 0x1, 0x3, 1, 2, 1); /* 2.4 GHz: 3 streams on 2 chains; 5 GHz masks differ */
    mode(1, 0x1, 0x1, 0x7, 0x7, 2, 0, 1); /* 5 GHz: 2 streams on 3 chains */
    mode(3, 0x3, 0x3, 0x3, 0x3, 0, 0, 1); /* 2.4 GHz: no streams given; 5 GHz right */
    mode(2, 0x3, 0x3, 0x3, 0x3, 0, 3, 3);
    // The mode is filled in first and then marked absent, so a routine that ignored the mark would
    // visibly change its values.
    table[2 * HCA_HW_MODE_BYTES] = 0; /* mode 2 is absent */
    const uint32_t seq = log_records::mark();
    phyrf_reset_UpdatePpetForHwModes();
    const phyrf_ppet_record m0 = ppet(0, PHYRF_HWM_CAPS_PPET_2G);
    // Three streams do not fit on two chains, so the record is rewritten for two streams, stored
    // as 1.
    EXPECT_EQ(m0.numNss_m1, 1u);
    EXPECT_EQ(m0.ruMask, 0x3u);
    EXPECT_EQ(m0.ppet16_8ru0_3[0], 0xE38u);
    EXPECT_EQ(m0.ppet16_8ru0_3[1], 0xE38u);
    EXPECT_EQ(ppet(0, PHYRF_HWM_CAPS_PPET_5G).numNss_m1, 1u) << "unequal masks are left";
    const phyrf_ppet_record m1 = ppet(1, PHYRF_HWM_CAPS_PPET_5G);
    EXPECT_EQ(m1.numNss_m1, 0u) << "three chains clear the record";
    EXPECT_EQ(m1.ruMask, 0u);
    EXPECT_EQ(log_records::of(seq, "Invalid number of chains %d. Resetting PPET to all 0s"),
              (std::vector<std::vector<uint32_t>>{{3}}));
    EXPECT_EQ(ppet(2, PHYRF_HWM_CAPS_PPET_2G).numNss_m1, 3u) << "an absent mode is left";
    EXPECT_EQ(ppet(3, PHYRF_HWM_CAPS_PPET_5G).numNss_m1, 1u) << "two streams on two chains already";
    // One record is logged for each present mode, 0, 1 and 3, and none for mode 2.
    EXPECT_EQ(log_records::of(seq, "PPET updated = %d (1=YES,0=NO) phyId %d rf_mode %d"),
              (std::vector<std::vector<uint32_t>>{{1, 0, 0}, {1, 0, 1}, {1, 0, 3}}));
}

TEST_F(HwModes, ModesDifferByTheirIdentityBlockOrTheirCapabilityRecord)
{
    mode(0, 0x3, 0x3, 0x3, 0x3, 1, 1, 1);
    // A byte-for-byte copy makes the two modes equal, so each difference found afterwards comes
    // from the one change made before it.
    memcpy(caps(4), caps(0), PHYRF_HWM_CAPS_BYTES);
    EXPECT_EQ(phyrf_reset_HwModesDiffer(0, 4), 0u);
    EXPECT_EQ(phyrf_reset_HwModesDiffer(0, 0), 0u);
    caps(4)[PHYRF_HWM_CAPS_WIDTH] = 2;
    EXPECT_NE(phyrf_reset_HwModesDiffer(0, 4), 0u);
    // The width is put back so that the next comparison can only differ through the identity.
    caps(4)[PHYRF_HWM_CAPS_WIDTH] = 1;
    const uint8_t id_a[PHYRF_HWM_IDENTITY_BYTES] = {1, 2, 3};
    const uint8_t id_b[PHYRF_HWM_IDENTITY_BYTES] = {1, 2, 4};
    // The record refers to the identity block by a 32-bit address word, so both arrays have to
    // stay alive during the comparison.
    const uint32_t wa = hcaPtrWord(id_a), wb = hcaPtrWord(id_b);
    memcpy(caps(0) + PHYRF_HWM_CAPS_IDENTITY, &wa, 4);
    memcpy(caps(4) + PHYRF_HWM_CAPS_IDENTITY, &wb, 4);
    EXPECT_NE(phyrf_reset_HwModesDiffer(0, 4), 0u);
    // An index out of range, starting at 8, counts as different, and asking for its record gives a
    // null pointer.
    EXPECT_EQ(phyrf_reset_HwModesDiffer(8, 0), 1u);
    EXPECT_EQ(phyrf_reset_HwModesDiffer(0, 200), 1u);
    EXPECT_EQ(phyrf_reset_GetHwModeCaps(8), nullptr);
    EXPECT_EQ(phyrf_reset_GetHwModeCaps(1), caps(1));
}

}  // namespace

namespace {

TEST_F(PhyReset, TheResetStateTimerSendsTheStateOnlyWithThePhyUpAKnownModeAndNoInhibit)
{
    // The timer handler receives the PHY handle as a plain word in its argument. A word of 0 means
    // no handle, and nothing is sent.
    const uint32_t arg = hcaPtrWord(phy);
    struct row {
        const char *what;
        uint32_t arg, inhibit, mode, up;
        bool sent;
    } rows[] = {
        {"up, mode 1", arg, 0, 1, 1, true},
        {"inhibit bit 0", arg, 1, 1, 1, false},
        {"inhibit bit 1 only", arg, 2, 1, 1, true},
        {"unknown mode", arg, 0, MODE_UNKNOWN, 1, false},
        {"PHY down", arg, 0, 1, 0, false},
        {"no handle", 0, 0, 1, 1, false},
    };
    const bool was_virtual = kora_sim::virtual_clock();
    // The send time is compared for equality with the clock, which works only if time stands still
    // between the call and the check.
    kora_sim::set_virtual_clock(true);
    for (const row &r : rows) {
        phyrf_reset_struct_get()->timerInhibit = r.inhibit;
        phyrf_cs_state_get()->cur_chan.phy_mode = (uint8_t)r.mode;
        phyrf_reset_state_get(phy)->cal_profile = r.up;
        // Moving the clock by 5 ms in each row gives every row its own time. A time left over from
        // an earlier row could otherwise pass for a new one.
        kora_sim::advance_ticks(kora_us_to_ticks(5000));
        const uint32_t before = trx_rec_rig::log().n_sent;
        const uint64_t sent_ms = phyrf_reset_CalTimerSentMs();
        phyrf_reset_CalTimerHandler(nullptr, r.arg);
        // The last command is looked at only if exactly one frame was added, so an old 0x10E05
        // from an earlier row is not taken for a new one.
        const bool sent = trx_rec_rig::log().n_sent == before + 1 && trx_rec_rig::cmds().back() == 0x10E05u;
        EXPECT_EQ(sent, r.sent) << r.what;
        if (r.sent)
            EXPECT_EQ(phyrf_reset_CalTimerSentMs(), cmnos_time_ms()) << r.what;
        else
            EXPECT_EQ(phyrf_reset_CalTimerSentMs(), sent_ms) << r.what;
    }
    phyrf_reset_struct_get()->timerInhibit = 0;
    phyrf_reset_state_get(phy)->cal_profile = 1;
    kora_sim::set_virtual_clock(was_virtual);
}

}  // namespace
