// The PHY/RF layer's core: the PHY handle and its layout, the PHY RF mode
// switch and its feature flags, the start-up's command order, the
// sub-channel centres, the hardware-mode records and the calibration
// timing statistics.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

#include "phy/hca_HwComponentBb.h"
#include "phy/hca_testing.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_phy.h"
#include "phy/phyrf_util.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "tests/support/hca_rig.h"
#include "tests/support/test_support.h"
#include "types/wal_channel.h"

namespace {

int traces() { return cmnos_error_trace_get()->index; }
// Treats the trace index as a position in a ring, so the size is added before the modulo to keep
// the difference from going negative. With before = CMNOS_ERROR_TRACE_ENTRIES - 1 and an index of
// 1 now, the result is 2. A whole ring's worth of new traces would read as 0, so the tests count
// only a few at a time.
int traces_since(int before) { return (traces() - before + CMNOS_ERROR_TRACE_ENTRIES) % CMNOS_ERROR_TRACE_ENTRIES; }

// phyRfMode and hcaBbHwModeTable are globals that outlive a test, so the fixture copies both on
// the way in and puts them back on the way out. Other state, such as the calibration profile or
// the PHY handle, is put back by the tests that change it.
class PhyrfCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The components are laid before the copies are taken, so TearDown restores the state as
        // it stood after this step.
        hca_rig::components_lay();
        saved_mode_ = phyRfMode;
        memcpy(saved_table_, hcaBbHwModeTable, sizeof saved_table_);
    }
    void TearDown() override
    {
        phyRfMode = saved_mode_;
        memcpy(hcaBbHwModeTable, saved_table_, sizeof saved_table_);
    }
    // Touches just the HCA_HW_MODE_ACTIVE bit of the mode's flags byte; the other flag bits
    // survive. The mode is not checked, so it must be below HCA_HW_MODES or the write lands
    // outside the table.
    static void set_active(uint32_t mode, bool on)
    {
        uint8_t &f = hcaBbHwModeTable[mode * HCA_HW_MODE_BYTES + HCA_HW_MODE_FLAGS];
        f = on ? (uint8_t)(f | HCA_HW_MODE_ACTIVE) : (uint8_t)(f & ~HCA_HW_MODE_ACTIVE);
    }

private:
    uint32_t saved_mode_ = 0;
    uint8_t saved_table_[HCA_HW_MODES * HCA_HW_MODE_BYTES];
};

TEST_F(PhyrfCore, OnlyPhyZeroHasAHandle)
{
    phyrf_phy_ctx *a = phyrf_GetPhyCtx(0);
    // Read after the first fetch, so the checks cover the repeated fetch, which must add no trace,
    // and then the refused PHY 1, which must add exactly one.
    int before = traces();
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(phyrf_GetPhyCtx(0), a);
    EXPECT_EQ(traces_since(before), 0);
    EXPECT_EQ(phyrf_GetPhyCtx(1), nullptr);
    EXPECT_EQ(traces_since(before), 1);
    before = traces();
    EXPECT_EQ(phyrf_init_GetPhyBase(nullptr), 0u);
    EXPECT_EQ(traces_since(before), 1);
    EXPECT_EQ(phyrf_init_GetPhyBase(a), a->regs);
}

TEST_F(PhyrfCore, TheHandleKeepsItsLayout)
{
    phyrf_phy_ctx h{};
    h.phy_id = 0x11;
    h.regs = 0x22222222;
    h.phyBaseExt = 0x33333333;
    h.word0 = 0x44444444;
    h.word1 = 0x55555555;
    h.pMacHandle = reinterpret_cast<void *>(0x66666666u);
    h.tail = 0x77;
    uint8_t b[sizeof h];
    memcpy(b, &h, sizeof h);
    // Each field holds its own repeated byte, so a swapped, moved or resized field shows up
    // whatever the byte order. The fields start at offsets 0, 4, 8, 12, 16, 20 and 24; pMacHandle
    // has four bytes, so the expected image holds only where pointers are 32 bits wide.
    const uint8_t want[] = {0x11, 0,    0,    0,    0x22, 0x22, 0x22, 0x22, 0x33, 0x33, 0x33, 0x33, 0x44, 0x44,
                            0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x66, 0x66, 0x66, 0x66, 0x77, 0,    0,    0};
    // Must stop the test on a mismatch, since the compare below reads sizeof want bytes from a
    // buffer that is sizeof h long.
    ASSERT_EQ(sizeof h, sizeof want);
    EXPECT_EQ(memcmp(b, want, sizeof want), 0);
}

TEST_F(PhyrfCore, AModeChangeNotesThePreviousModeAndTheFeatureEdges)
{
    phyrf_init_SetPhyRfMode(0);
    const struct {
        const char *what;
        uint32_t from, to;
        bool from_active, to_active;
        // The expected edges: entered has the bits that are set in the new mode and clear in the
        // old one, left has the reverse. Going from an inactive mode 1 to an active mode 2 gives
        // entered 1 and left 0.
        uint8_t entered, left;
    } rows[] = {
        {"same flags", 0, 1, true, true, 0, 0},
        {"bit 0 goes up", 1, 2, false, true, 1, 0},
        {"bit 0 goes down", 2, 3, true, false, 0, 1},
        {"both clear", 3, 4, false, false, 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // Both flags are set for each row because a mode serves in two rows with different needs:
        // mode 1 is active as the target of the first row and inactive as the source of the
        // second.
        set_active(r.from, r.from_active);
        set_active(r.to, r.to_active);
        // Assigned directly, not through the switch, so the starting mode is set without sending a
        // command or recomputing the edges. The edges read below can then only come from the call
        // under test.
        phyRfMode = r.from;
        *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
        phyrf_init_SetPhyRfMode(r.to);
        EXPECT_EQ(phyrf_init_GetPrevPhyRfMode(), r.from);
        EXPECT_EQ(phyrf_init_GetPhyRfMode(), r.to);
        EXPECT_EQ(phyrf_init_GetFeatureEntered(), r.entered);
        EXPECT_EQ(phyrf_init_GetFeatureLeft(), r.left);
        // One frame is expected for each row, also where no flag changes, and its only payload
        // word is the PHY handle.
        const auto sent = hca_rig::frames(HCA_COMP_BB, 0x508);
        ASSERT_EQ(sent.size(), 1u) << "the baseband hears of the change";
        EXPECT_EQ(sent[0], std::vector<uint32_t>{hcaPtrWord(phyrf_GetPhyCtx(0))});
    }
}

TEST_F(PhyrfCore, AModeTheBoardMarksAbsentIsAbsentForTheFeatureEdgesAndThePhysActiveCheck)
{
    /* The first word of mode 1's record; the board data writes 255 for a
     * mode it does not have, whose low byte has bit 0 set too. */
    const struct {
        const char *what;
        // The whole word decides, not its low byte: 255 and 0x1FF both end in 0xFF, yet the first
        // means absent and the second present.
        uint32_t first;
        bool present;
    } rows[] = {
        {"present", HCA_HW_MODE_ACTIVE, true},
        {"marked absent by the board", 255, false},
        {"present bit clear", 0x100, false},
        {"bit 0 with high bits", 0x1FF, true},
    };
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    phyrf_reset_state *rs = phyrf_reset_state_get(phy);
    ASSERT_NE(rs, nullptr);
    const uint32_t saved_profile = rs->cal_profile;
    // Sets bits 0 and 4. Bit 0 is reported only if the current mode is present as well, while bit
    // 4 depends on the profile alone.
    rs->cal_profile = 1u | 1u << 4;
    // Mode 0 is the active reference. Switching from it to mode 1 leaves the feature exactly when
    // mode 1 counts as absent, and switching back enters it again.
    set_active(0, true);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        memcpy(hcaBbHwModeTable + HCA_HW_MODE_BYTES, &r.first, 4);
        phyRfMode = 0;
        EXPECT_EQ(phyrf_IsCalProfileBitSet(phy, 0), 1u) << "mode 0 is present";
        phyrf_init_SetPhyRfMode(1);
        EXPECT_EQ(phyrf_init_GetFeatureLeft(), r.present ? 0u : 1u);
        EXPECT_EQ(phyrf_IsCalProfileBitSet(phy, 0), r.present ? 1u : 0u);
        EXPECT_EQ(phyrf_IsCalProfileBitSet(phy, 4), 1u) << "only bit 0 asks for the mode";
        phyrf_init_SetPhyRfMode(0);
        EXPECT_EQ(phyrf_init_GetFeatureEntered(), r.present ? 0u : 1u);
    }
    EXPECT_EQ(phyrf_IsCalProfileBitSet(nullptr, 0), 0u) << "no PHY";
    // The loop ends in mode 0, which is present, so a 0 for bit 0 can now come only from the
    // cleared profile.
    rs->cal_profile = 0;
    EXPECT_EQ(phyrf_IsCalProfileBitSet(phy, 0), 0u) << "the profile's own bit still counts";
    rs->cal_profile = saved_profile;
}

TEST_F(PhyrfCore, AModeAboveSevenIsTracedStoredAndReadAsZero)
{
    phyrf_init_SetPhyRfMode(2);
    const int before = traces();
    phyrf_init_SetPhyRfMode(9);
    EXPECT_EQ(traces_since(before), 1);
    // The getter returns the stored 9 unchanged; the replacement by 0 shows up when 9 becomes the
    // previous mode.
    EXPECT_EQ(phyrf_init_GetPhyRfMode(), 9u);
    EXPECT_EQ(phyrf_init_GetPrevPhyRfMode(), 2u);
    phyrf_init_SetPhyRfMode(1);
    EXPECT_EQ(phyrf_init_GetPrevPhyRfMode(), 0u) << "the stored 9 counts as 0";
}

TEST_F(PhyrfCore, HardwareModeRecordsExistOnlyForTheEightModes)
{
    const uint8_t *r0 = phyrf_GetHwModeRecord(0);
    ASSERT_NE(r0, nullptr);
    EXPECT_EQ(phyrf_GetHwModeRecord(7), r0 + 7 * HCA_HW_MODE_BYTES);
    const int before = traces();
    EXPECT_EQ(phyrf_GetHwModeRecord(8), nullptr);
    // The largest word checks that the bound is unsigned: taken as a signed index it would be -1
    // and pass a plain "below 8" test. Each refusal leaves its own trace, hence the 2 below.
    EXPECT_EQ(phyrf_GetHwModeRecord(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(traces_since(before), 2);
}

TEST_F(PhyrfCore, SubChannelCentresFollowTheWidth)
{
    const struct {
        const char *what;
        uint8_t mode;
        uint16_t c, p;
        // In the wide rows [4] lies half the channel width from [3], towards the centre: 5190 + 40
        // = 5230 at 80 MHz, 5310 - 80 = 5230 at 160 MHz and 5965 + 160 = 6125 at 320 MHz. At 20
        // and 40 MHz it equals [3].
        uint16_t want[5]; /* [2] .. [6] */
    } rows[] = {
        {"80 MHz", 10, 5210, 5180, {5200, 5190, 5230, 5210, 5210}},
        {"160 MHz", 15, 5250, 5300, {5320, 5310, 5230, 5290, 5250}},
        {"40 MHz leaves [5] and [6]", 9, 5190, 5180, {5200, 5190, 5190, 0xAAAA, 0xAAAA}},
        {"40 MHz mode 32", 32, 5190, 5200, {5180, 5190, 5190, 0xAAAA, 0xAAAA}},
        {"20 MHz", 0, 5180, 5180, {5180, 5180, 5180, 0xAAAA, 0xAAAA}},
        {"the unknown mode is 20 MHz", 33, 5180, 5180, {5180, 5180, 5180, 0xAAAA, 0xAAAA}},
        {"320 MHz, the primary below the centre", 29, 6105, 5975, {5955, 5965, 6125, 5985, 6025}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        wal_channel ch{};
        ch.mhz = r.p;
        ch.band_center_freq1 = r.c;
        ch.phy_mode = r.mode;
        uint16_t out[7];
        // The fill tells an entry left alone from one that was written, which is how the narrow
        // rows show that [5] and [6] stay untouched.
        for (uint16_t &o : out)
            o = 0xAAAA;
        phyrf_GetSubchanCenters(&ch, out);
        EXPECT_EQ(out[0], r.c);
        EXPECT_EQ(out[1], r.p);
        EXPECT_EQ(std::vector<uint16_t>(out + 2, out + 7), std::vector<uint16_t>(r.want, r.want + 5));
    }
}

TEST_F(PhyrfCore, CalibrationStatisticsStartCleared)
{
    // A non-zero fill, so that the zero words below must really have been written.
    memset(phyrf_phy_calStats, 0x5A, sizeof phyrf_phy_calStats);
    phyrf_phy_InitCalStats();
    for (const auto &ctx : phyrf_phy_calStats)
        for (const phyrf_cal_stat &s : ctx) {
            uint32_t w[13];
            memcpy(w, &s, sizeof w);
            for (uint32_t i = 0; i < 13; i++)
                EXPECT_EQ(w[i], i == 2 ? 0xFFFFFFFFu : i == 6 ? 2000u : 0u) << "word " << i;
        }
}

TEST_F(PhyrfCore, TheStartUpSendsItsBasebandCommandsInOrder)
{
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    // The start-up rewrites fields of the one shared handle, so a copy is kept and put back at the
    // end.
    const phyrf_phy_ctx saved = *phy;
    memset(phyrf_phy_calStats, 0x5A, sizeof phyrf_phy_calStats);
    int marker = 0;
    phyrf_init_SetMacHandle(&marker);
    *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
    EXPECT_EQ(phyrf_init_Init(), phyrf_hds_Attach());
    const hcaJournal *j = hcaJournalGet(HCA_COMP_BB);
    std::vector<uint32_t> ids;
    // The second bound keeps the read inside the frame array should n count more frames than it
    // holds.
    for (uint32_t i = 0; i < j->n && i < HCA_JOURNAL_FRAMES; i++)
        ids.push_back(j->f[i].cmdId);
    // The full list is compared, so an extra, missing or moved command fails. 0x704 is expected
    // twice, first and fifth.
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x704, 0x705, 0x700, 0x900, 0x704, 0xD19, 0x110E, 0x703, 0x709}));
    EXPECT_EQ(phy->pMacHandle, &marker);
    EXPECT_EQ(phy->word0, 0u);
    EXPECT_EQ(phy->tail, 0u);
    EXPECT_EQ(phyrf_phy_calStats[3][25].threshold, 2000u) << "the statistics were initialised";
    ASSERT_NE(pPhyrfCtlArea, nullptr);
    EXPECT_EQ(pPhyrfCtlArea[PHYRF_CTL_AREA_BYTES - 1], 0u);
    // The handle points at a local variable, so it must be dropped before this test returns.
    phyrf_init_SetMacHandle(nullptr);
    *phy = saved;
}

/* The baseband as the attach made it, except that while it handles the
 * mode change (0x508) a second thread asks for the PHY/RF-mode mutex: it
 * notes whether that thread was blocked throughout the frame. */
class ModeChangeWitness final : public HcaHwComponent {
public:
    // Keeps the pointer without owning it; frames and queries are passed on to that component, so
    // it must outlive the witness.
    explicit ModeChangeWitness(HcaHwComponent *bb) : bb_(bb) {}
    bool contender_blocked = false;
    bool contender_got_it = false;
    test_support::task contender;

    // Runs inside the mode switch, on the switching thread. It gives the second thread time to
    // block on the mutex, records the outcome, and only then forwards the frame, so the real
    // baseband still handles it.
    uint32_t processCmd(hcaCmdFrame *f) override
    {
        if (f->cmdId == 0x508) {
            contender.start(
                [this] {
                    tid_.store(test_support::kernel_tid());
                    phyrf_LockPhyCtxMutex();
                    contender_got_it = true;
                    phyrf_UnlockPhyCtxMutex();
                },
                "mode_contender");
            // An id of 0 means the thread has not started yet. Once it has, being asleep without
            // having set contender_got_it is taken as waiting for the mutex.
            const bool asleep = test_support::poll_until(
                [this] { return tid_.load() != 0 && test_support::thread_asleep(tid_.load()); });
            contender_blocked = asleep && !contender_got_it;
        }
        return bb_->processCmd(f);
    }
    uint32_t queryPair(uint32_t a, uint32_t *b, uint32_t *c) override { return bb_->queryPair(a, b, c); }

private:
    HcaHwComponent *bb_;
    std::atomic<long> tid_{0};
};

TEST_F(PhyrfCore, TheModeChangeReachesTheBasebandUnderThePhyRfModeMutex)
{
    phyrf_init_SetPhyRfMode(0);
    // The real component must be read from the table before the swap; afterwards the slot holds
    // the witness, which would forward to itself.
    ModeChangeWitness witness(hcaComponentTable[HCA_COMP_BB]);
    {
        hca_rig::slot_swap swap(HCA_COMP_BB, &witness);
        phyrf_init_SetPhyRfMode(2);
    }
    // The join waits until the switch has returned. Joining inside the frame would deadlock, as
    // the contender needs the mutex the switch holds. Without the join, contender_got_it might be
    // read too early and the thread could outlive the witness it captures.
    witness.contender.join();
    EXPECT_TRUE(witness.contender_blocked) << "the mutex is held while the baseband hears of the change";
    EXPECT_TRUE(witness.contender_got_it) << "and released after it";
    EXPECT_EQ(phyrf_init_GetPhyRfMode(), 2u);
    phyrf_init_SetPhyRfMode(0);
}

}  // namespace
