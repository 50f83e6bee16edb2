// The bandwidth a PPDU went out at: the pdev's channel segments at vdev
// start, the 6 GHz bandwidth recipe over a series of transmissions, the
// sequence's bandwidth update and the hand-off of an FES's bandwidth TLVs,
// with their refusals, and the legacy PPDU duration.
#include <gtest/gtest.h>

#include <vector>

#include "chips/int/mac.h"
#include "chips/int/tx_status_tlv.h"
#include "hw/hw_hwsch.h"
#include "hw/hwio.h"
#include "phy/phyrf_dfs.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "sched/sched_algo_cmd.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_tx_bw_recipe.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_txbf.h"
#include "whal/whal_xmit_bw.h"

using namespace wal_test;

namespace {

constexpr uint32_t kMode20 = 0, kMode40 = 6, kMode80 = 10, kMode160 = 15, kMode8080 = 14;
constexpr char kDrop[] = "tx bw dropping, disable dpd for ETSI";
constexpr char kRecover[] = "tx bw recover, enable dpd for ETSI";

// Builds a channel from its PHY mode, primary frequency and centre frequencies in MHz. The second
// centre is used only by the 80+80 row and is 0 otherwise.
wal_channel chan_of(uint32_t mode, uint16_t mhz, uint16_t cf1, uint16_t cf2 = 0)
{
    wal_channel c{};
    c.mhz = mhz;
    c.band_center_freq1 = cf1;
    c.band_center_freq2 = cf2;
    c.phy_mode = (uint8_t)mode;
    return c;
}

/* A TLV as the status ring holds it: header (tag, payload length), a
 * second header word, then the payload words. */
std::vector<uint32_t> tlv(uint32_t tag, std::vector<uint32_t> payload)
{
    // The length field counts payload bytes without the two header words: four payload words give
    // 16.
    std::vector<uint32_t> t{(tag << TX_TLV_HDR_TAG_SHIFT) | ((uint32_t)payload.size() * 4u << TX_TLV_HDR_LEN_SHIFT), 0};
    t.insert(t.end(), payload.begin(), payload.end());
    return t;
}

/* The bandwidth TLV of a PPDU sent at bandwidth code bw (payload byte 15). */
std::vector<uint32_t> ed_tlv(uint32_t bw) { return tlv(TX_TLV_PPDU_TX_START, {0x1234u, 0, 0xABCD5678u, bw << 24}); }

// Runs each test on a 6 GHz channel with the recipe enabled, programming allowed and its log lines
// on. Tests drive the recipe either directly through send() or through the hand-off of a
// sequence's TLVs, and then read the state record and the width programmed into the WHAL.
class WalTxBw : public WalSocTest {
protected:
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        // The reset comes before the configuration is written; tests that reset again inside a
        // loop also write their flags again.
        tx_6g_bw_recipe_reset(pdev);
        whal_set_max_tx_bw(pdev->whal, WHAL_MAX_TX_BW_NONE);
        phyrf_regulatory_band_domain_set(1);
        pdev->cur_chan = chan_of(kMode80, 5955, 5985);
        cfg = tx_6g_bw_recipe_cfg_get(pdev);
        st = tx_6g_bw_recipe_state_get(pdev);
        cfg->pdev_flags = TX_BW_RECIPE_PDEV_ENABLE;
        cfg->tx_features = TX_BW_RECIPE_FEAT_PROGRAM;
        cfg->debug = 1;
    }
    void TearDown() override
    {
        // The programmed maximum and the regulatory answer are put back while the pdev still
        // exists, so the base class is torn down last.
        tx_6g_bw_recipe_reset(pdev);
        whal_set_max_tx_bw(pdev->whal, WHAL_MAX_TX_BW_NONE);
        phyrf_regulatory_band_domain_set(1);
        WalSocTest::TearDown();
    }
    /* n transmissions queued at q and sent at t, spread evenly from start
     * over span µs; the time after the last. */
    uint64_t send(uint32_t n, uint32_t q, uint32_t t, uint64_t start, uint64_t span)
    {
        // The last transmission falls exactly on start + span: 25 over 300000 µs are 12500 µs
        // apart. A single one goes at start, which also avoids dividing by n - 1 = 0.
        for (uint32_t i = 0; i < n; i++)
            tx_6g_bw_recipe_update_at(pdev, q, t, start + (n > 1 ? span * i / (n - 1) : 0));
        return start + span;
    }
    // The counters are unsigned, so a sum of 0 means that each of them is 0.
    uint32_t counters_sum() const
    {
        uint32_t s = 0;
        for (uint32_t c : st->num_intereference_at_sec)
            s += c;
        return s;
    }
    tx_6g_bw_recipe_cfg *cfg = nullptr;
    tx_6g_bw_recipe_state *st = nullptr;
};

/* ---- channel segments ------------------------------------------------------------------------- */

TEST_F(WalTxBw, ChannelSegmentsAtVdevStart)
{
    // The expected centres of the 160, 80 and 40 MHz segments around the primary; 0 means the
    // channel has no segment of that width.
    struct row {
        const char *what;
        wal_channel c;
        uint16_t c160, c80, c40;
        uint16_t flags;
    };
    // Each narrower centre lies on the primary's side of the wider one. For 160 MHz at 5250 with
    // primary 5180, the 80 MHz centre is 5250 - 40 = 5210 and the 40 MHz one 5210 - 20 = 5190.
    // With 80+80, primary 5500 is 30 MHz from 5530 but 290 from 5210, so 5530 becomes the 80 MHz
    // centre and 5210 goes into the 160 MHz field.
    const row rows[] = {
        {"80 MHz, primary 5180, centre 5210", chan_of(kMode80, 5180, 5210), 0, 5210, 5190, WAL_CHAN_SEG_F_CHANGED},
        {"80 MHz, primary above the centre", chan_of(kMode80, 5240, 5210), 0, 5210, 5230, WAL_CHAN_SEG_F_CHANGED},
        {"40 MHz", chan_of(kMode40, 5180, 5190), 0, 0, 5190, WAL_CHAN_SEG_F_CHANGED},
        {"20 MHz mode", chan_of(kMode20, 5180, 5180), 0, 0, 0, WAL_CHAN_SEG_F_CHANGED},
        {"160 MHz, primary 5180, centre 5250", chan_of(kMode160, 5180, 5250), 5250, 5210, 5190, WAL_CHAN_SEG_F_CHANGED},
        {"80+80, the second segment nearer and above",
         chan_of(kMode8080, 5500, 5210, 5530),
         5210,
         5530,
         5510,
         WAL_CHAN_SEG_F_CHANGED | WAL_CHAN_SEG_F_CF2_ABOVE},
        {"a PHY mode beyond every set", chan_of(127, 5180, 5250), 5250, 5210, 5190, WAL_CHAN_SEG_F_CHANGED},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The record is not cleared between rows, so each row must differ from the one before to
        // show the changed flag. The last row also shows that the above flag of the 80+80 row does
        // not linger.
        wal_pdev_chan_segments_update(pdev, &r.c);
        const wal_pdev_chan_segs *s = wal_pdev_chan_segments_get(pdev);
        EXPECT_EQ(s->primary, r.c.mhz);
        EXPECT_EQ(s->centre160, r.c160);
        EXPECT_EQ(s->centre80, r.c80);
        EXPECT_EQ(s->centre40, r.c40);
        EXPECT_EQ(s->flags, r.flags);
    }
}

TEST_F(WalTxBw, AnUnchangedOrEmptyChannelChangesNothing)
{
    const wal_channel c = chan_of(kMode80, 5180, 5210);
    wal_pdev_chan_segments_update(pdev, &c);
    // The getter returns a const record; the cast lets the test clear the flag in the reader's
    // place.
    wal_pdev_chan_segs *s = const_cast<wal_pdev_chan_segs *>(wal_pdev_chan_segments_get(pdev));
    s->flags = 0; /* a reader took the change */
    wal_pdev_chan_segments_update(pdev, &c);
    // The same channel again must not raise the flag, or a reader would take a change that never
    // happened.
    EXPECT_EQ(s->flags, 0u);
    EXPECT_EQ(s->centre80, 5210u);
    const wal_channel empty{};
    wal_pdev_chan_segments_update(pdev, &empty);
    // An all-zero channel is ignored and the earlier primary stays.
    EXPECT_EQ(s->primary, 5180u);
    /* null: the pdev's current channel */
    pdev->cur_chan = chan_of(kMode40, 5200, 5190);
    wal_pdev_chan_segments_update(pdev, nullptr);
    EXPECT_EQ(s->centre40, 5190u);
    // Going from 80 to 40 MHz also clears the 80 MHz centre, so no stale value is left behind.
    EXPECT_EQ(s->centre80, 0u);
}

/* A vdev's beamforming capability update takes the pdev's current channel
 * into its segment record, as the vdev start does. */
TEST_F(WalTxBw, ABeamformingCapabilityUpdateTakesThePdevsChannelIntoItsSegments)
{
    pdev->cur_chan = chan_of(kMode160, 5260, 5250);
    wal_vdev v{};
    v.pdev = pdev;
    wal_txbf_vdev_roles_set(&v, WAL_TXBF_VHT_SU_BFEE);
    const wal_pdev_chan_segs *s = wal_pdev_chan_segments_get(pdev);
    EXPECT_EQ(s->primary, 5260u);
    EXPECT_EQ(s->centre160, 5250u);
    // Primary 5260 is above 5250, so the 80 MHz centre is 5250 + 40 = 5290; it is below 5290, so
    // the 40 MHz centre is 5290 - 20 = 5270.
    EXPECT_EQ(s->centre80, 5290u);
    EXPECT_EQ(s->centre40, 5270u);
    // A null vdev only has to come back without a crash; nothing is checked after it.
    wal_txbf_vdev_roles_set(nullptr, WAL_TXBF_VHT_SU_BFEE);
}

/* ---- the recipe ------------------------------------------------------------------------------------ */

TEST_F(WalTxBw, TransmissionsAtTheQueuedWidthLeaveEveryCounterAtZero)
{
    const uint32_t seq = wlan_log_mem_written();
    send(100, 2, 2, 0, 1000000);
    // Sent wider than queued, code 3 against 2, which must not count as interference either.
    send(100, 2, 3, 1000000, 1000000);
    EXPECT_EQ(counters_sum(), 0u);
    EXPECT_EQ(st->restricted_level, TX_BW_RECIPE_NO_LIMIT);
    EXPECT_TRUE(logs_since(seq, kDrop).empty());
}

TEST_F(WalTxBw, NarrowerTransmissionsRestrictAfterCountAndWindow)
{
    struct row {
        const char *what;
        uint32_t n;
        uint64_t span_us;
        uint32_t level;
    };
    // The rows sit on both sides of the two limits, which must both be met: 25 transmissions, and
    // 300000 µs from first to last. A span of 299999 µs is one microsecond short.
    const row rows[] = {
        {"25 over 300 ms", 25, 300000, 1},
        {"24 over 300 ms: one short", 24, 300000, TX_BW_RECIPE_NO_LIMIT},
        {"25 within 299 ms", 25, 299999, TX_BW_RECIPE_NO_LIMIT},
        {"40 over a second", 40, 1000000, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        tx_6g_bw_recipe_reset(pdev);
        cfg->pdev_flags = TX_BW_RECIPE_PDEV_ENABLE;
        cfg->tx_features = TX_BW_RECIPE_FEAT_PROGRAM;
        cfg->debug = 1;
        whal_set_max_tx_bw(pdev->whal, WHAL_MAX_TX_BW_NONE);
        const uint32_t seq = wlan_log_mem_written();
        /* queued at 80 MHz (code 2), sent at 40 (code 1): level 1 counts */
        send(r.n, 2, 1, 5000000, r.span_us);
        EXPECT_EQ(st->restricted_level, r.level);
        EXPECT_EQ(whal_max_tx_bw_level(pdev->whal->mac_id), r.level);
        // The drop is logged once per restriction: the row of 40 transmissions also expects a
        // single line.
        EXPECT_EQ(logs_since(seq, kDrop).size(), r.level == TX_BW_RECIPE_NO_LIMIT ? 0u : 1u);
        EXPECT_EQ(st->num_intereference_at_sec[0], 0u) << "levels below the transmitted one never count";
    }
}

TEST_F(WalTxBw, TheMaximumWidthIsProgrammedIntoTheMacsLimitRegisterWhichTheModelHonours)
{
    /* The WHAL attach gives MAC 0 its register window. */
    const uintptr_t saved = pdev->whal->regs;
    // The limit is written relative to the WHAL's register base, so the base must point at MAC 0
    // before the first write for the test and the hardware model to see the same register.
    pdev->whal->regs = PMAC0_BASE;
    const uint32_t reg = PMAC0_BASE + MAC_TX_MAX_BW_OFF;
    struct row {
        uint32_t level;
        uint32_t word;    /* golden: the register's value */
        uint8_t sent_160; /* the width a 160 MHz PPDU goes on the air at */
    };
    // Bit 3 turns the limit on and the low bits hold the width, so level 1 reads 0x9 and no limit
    // reads 0. The row order matters at the end: level 8 is not a width, and after level 2 the
    // register must still read 0xA.
    const row rows[] = {{1, 0x9, 1}, {0, 0x8, 0}, {3, 0xB, 3}, {WHAL_MAX_TX_BW_NONE, 0, 3}, {2, 0xA, 2}, {8, 0xA, 2}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.level);
        whal_set_max_tx_bw(pdev->whal, r.level);
        EXPECT_EQ(hwio_read(reg), r.word);
        // Asks the hardware model at which width a PPDU of code 3 is sent; a limit of 1 brings it
        // down to 1, and without a limit it stays 3.
        EXPECT_EQ(hw_hwsch::air_bw(3), r.sent_160);
    }
    // The limit is lifted while the base still points at MAC 0. After the base is put back, the
    // write would no longer go through this window.
    whal_set_max_tx_bw(pdev->whal, WHAL_MAX_TX_BW_NONE);
    pdev->whal->regs = saved;
}

TEST_F(WalTxBw, TheFirstQualifyingLevelIsChosenAndDpdGoesOffOnce)
{
    const uint32_t seq = wlan_log_mem_written();
    /* queued at 160 MHz, sent at 20: levels 0 to 2 count together */
    send(30, 3, 0, 0, 400000);
    // Several levels reach the limits at the same moment, and the lowest, 0, is taken.
    EXPECT_EQ(st->restricted_level, 0u);
    EXPECT_EQ(st->dpd_disabled, 1u);
    // A second burst that qualifies finds DPD already off, so the drop is not logged again.
    send(30, 3, 0, 500000, 400000);
    EXPECT_EQ(logs_since(seq, kDrop).size(), 1u);
}

TEST_F(WalTxBw, FourConsecutiveWiderTransmissionsRecover)
{
    // The smallest burst that restricts, as the table of counts and windows shows: queued at code
    // 2 and sent at 1, it leaves level 1.
    send(25, 2, 1, 0, 300000);
    ASSERT_EQ(st->restricted_level, 1u);
    const uint32_t seq = wlan_log_mem_written();
    /* three wider, one at the level: the count starts over */
    send(3, 2, 2, 400000, 3);
    send(1, 2, 1, 400010, 0);
    // Six wider transmissions have now been sent, but no more than three in a row, so the
    // restriction holds. The next one is the fourth in a row and lifts it.
    send(3, 2, 2, 400020, 3);
    EXPECT_EQ(st->restricted_level, 1u);
    EXPECT_TRUE(logs_since(seq, kRecover).empty());
    send(1, 2, 2, 400030, 0);
    EXPECT_EQ(st->restricted_level, TX_BW_RECIPE_NO_LIMIT);
    EXPECT_EQ(logs_since(seq, kRecover).size(), 1u);
    EXPECT_EQ(st->dpd_disabled, 0u);
    // Recovery also empties the counters, so the earlier narrow transmissions cannot count towards
    // a new restriction.
    EXPECT_EQ(counters_sum(), 0u);
    EXPECT_EQ(whal_max_tx_bw_level(pdev->whal->mac_id), TX_BW_RECIPE_NO_LIMIT);
}

TEST_F(WalTxBw, TheModeWordAndTheRegulatoryCheckGateTheLevel)
{
    struct row {
        const char *what;
        uint32_t mode;
        uint32_t reg_ok;
        uint32_t features;
        uint32_t level, programmed;
    };
    // Level 7 means no limit. Bit 27 alone applies the level without asking the regulatory check,
    // bit 28 alone applies it only if the check passes, and both together keep it from being
    // applied even when the check passes. Without the programming bit the state still records
    // level 1, but the WHAL stays at 7.
    const row rows[] = {
        {"no mode bits", 0, 1, TX_BW_RECIPE_FEAT_PROGRAM, 1, 1},
        {"bit 27 alone", TX_BW_RECIPE_MODE_FORCE, 0, TX_BW_RECIPE_FEAT_PROGRAM, 1, 1},
        {"bits 27 and 28", TX_BW_RECIPE_MODE_FORCE | TX_BW_RECIPE_MODE_REG, 1, TX_BW_RECIPE_FEAT_PROGRAM, 7, 7},
        {"bit 28, the check passing", TX_BW_RECIPE_MODE_REG, 1, TX_BW_RECIPE_FEAT_PROGRAM, 1, 1},
        {"bit 28, the check failing", TX_BW_RECIPE_MODE_REG, 0, TX_BW_RECIPE_FEAT_PROGRAM, 7, 7},
        {"no programming bit", 0, 1, 0, 1, 7},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        tx_6g_bw_recipe_reset(pdev);
        whal_set_max_tx_bw(pdev->whal, WHAL_MAX_TX_BW_NONE);
        cfg->pdev_flags = TX_BW_RECIPE_PDEV_ENABLE;
        cfg->tx_features = (uint8_t)r.features;
        cfg->mode_word = r.mode;
        phyrf_regulatory_band_domain_set(r.reg_ok);
        // Every row gets the same minimal burst, so differences in the result come from the gates
        // alone.
        send(25, 2, 1, 0, 300000);
        EXPECT_EQ(st->restricted_level, r.level);
        EXPECT_EQ(whal_max_tx_bw_level(pdev->whal->mac_id), r.programmed);
        EXPECT_EQ(st->dpd_disabled, 1u) << "DPD goes off whether or not the level applies";
    }
}

TEST_F(WalTxBw, TheRecipeRunsOnlyWhenThePdevEnablesIt)
{
    struct row {
        const char *what;
        uint8_t pdev_flags, features, reg;
        uint32_t on;
    };
    // The pdev flag is enough by itself; the feature bit and the regulatory bit work only as a
    // pair.
    const row rows[] = {
        {"pdev flag", TX_BW_RECIPE_PDEV_ENABLE, 0, 0, 1},
        {"feature with the regulatory bit", 0, TX_BW_RECIPE_FEAT_ENABLE, TX_BW_RECIPE_REG_ENABLE, 1},
        {"feature alone", 0, TX_BW_RECIPE_FEAT_ENABLE, 0, 0},
        {"regulatory bit alone", 0, 0, TX_BW_RECIPE_REG_ENABLE, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        tx_6g_bw_recipe_reset(pdev);
        cfg->pdev_flags = r.pdev_flags;
        cfg->tx_features = r.features;
        cfg->reg_flags = r.reg;
        seq_ctrl seq{};
        // Queued at code 2 and sent at 1, a single PPDU counts at level 1 only, so the sum is
        // exactly 1 if the recipe ran and 0 if it did not.
        seq.max_queued_bw = 2;
        const std::vector<uint32_t> ed = ed_tlv(1);
        EXPECT_EQ(tx_send_bw_status_handoff(pdev, nullptr, &seq, ed.data(), nullptr, nullptr), 0);
        EXPECT_EQ(counters_sum(), r.on);
    }
}

/* ---- the sequence's update and the hand-off ------------------------------------------------------- */

TEST_F(WalTxBw, TheHandOffRefusesMissingShortAndMistaggedTlvs)
{
    const std::vector<uint32_t> ed = ed_tlv(1);
    // Three payload words are 12 bytes, so byte 15, which holds the bandwidth code, lies past the
    // end.
    const std::vector<uint32_t> short_ed = tlv(TX_TLV_PPDU_TX_START, {0, 0, 0});
    // Long enough to hold a code at byte 15, so only its tag can cause the refusal.
    const std::vector<uint32_t> other = tlv(TX_TLV_PPDU_TX_BW, {0, 0, 0, 1u << 24});
    const std::vector<uint32_t> t49 = tlv(TX_TLV_SKIP_49, {0, 0, 0x0B | (100u << 5)});
    const std::vector<uint32_t> t4a = tlv(TX_TLV_SKIP_4A, {0, 0, 0});
    struct row {
        const char *what;
        const uint32_t *ed, *t49, *t4a;
        int32_t want;
    };
    // The first TLV is required, while the other two may be null. When one of those is given, its
    // tag has to match its slot; the two wrong rows simply swap them.
    const row rows[] = {
        {"no 0xED", nullptr, nullptr, nullptr, -1},
        {"another tag first", other.data(), nullptr, nullptr, -1},
        {"0xED too short for byte 15", short_ed.data(), nullptr, nullptr, -1},
        {"a 0x49 slot holding another TLV", ed.data(), t4a.data(), nullptr, -1},
        {"a 0x4A slot holding another TLV", ed.data(), nullptr, t49.data(), -1},
        {"0xED alone", ed.data(), nullptr, nullptr, 0},
        {"with 0x49 and 0x4A", ed.data(), t49.data(), t4a.data(), 0},
    };
    seq_ctrl seq{};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(tx_send_bw_status_handoff(pdev, nullptr, &seq, r.ed, r.t49, r.t4a), r.want);
    }
}

TEST_F(WalTxBw, ABandwidthCodeAbove4IsRefusedWithAnErrorTrace)
{
    for (uint32_t code = 0; code <= 7; code++) {
        SCOPED_TRACE(code);
        // Only a change of the trace index matters, so earlier traces do not disturb the check.
        const int before = cmnos_error_trace_get()->index;
        const std::vector<uint32_t> ed = ed_tlv(code);
        seq_ctrl seq{};
        const int32_t r = tx_send_bw_status_handoff(pdev, nullptr, &seq, ed.data(), nullptr, nullptr);
        EXPECT_EQ(r, code > TX_BW_CODE_MAX ? TX_BW_E_BAD_CODE : 0);
        EXPECT_EQ(cmnos_error_trace_get()->index != before, code > TX_BW_CODE_MAX);
    }
    // Of the codes 0 to 7, just 5, 6 and 7 are above the maximum of 4, and each is counted once.
    EXPECT_EQ(st->bad_codes, 3u);
}

TEST_F(WalTxBw, TheSequenceTakesTheCodeUnlessItsScheduleKeepsItsOwn)
{
    struct row {
        const char *what;
        uint32_t pending, bw_before;
        uint8_t sched_type, cmd_flags;
        uint32_t bw_after, pending_after;
    };
    // The rows send code 3 against different reasons for a sequence to keep its bandwidth. The
    // pending bit 0 is cleared even when the code is not taken, and the other pending bits
    // survive: 3 becomes 2.
    const row rows[] = {
        {"update pending", 1, 0, 0, 0, 3, 0},
        {"no update pending", 0, 0, 0, 0, 0, 0},
        {"the sequence's bandwidth 6", 1, 6, 0, 0, 6, 0},
        {"the sequence's bandwidth 7", 1, 7, 0, 0, 7, 0},
        {"schedule type 12", 1, 0, 12, 0, 0, 0},
        {"schedule type 16", 1, 0, 16, 0, 0, 0},
        {"the schedule's flag bit 6", 1, 0, 0, 0x40, 0, 0},
        {"other pending bits stay", 3, 0, 0, 0, 3, 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        sched_cmd cmd{};
        cmd.sched_seq_type = r.sched_type;
        cmd.cmd_flags = r.cmd_flags;
        // The mask lists the allowed codes as bits: 0x1A has bits 1, 3 and 4 set. Code 3 has one
        // lower bit set below it, so its position in the list is 1.
        cmd.bw_mask = 0x1Au; /* codes 1, 3 and 4 */
        seq_ctrl seq{};
        seq.sched_cmd = &cmd;
        seq.state.bw_update_pending = r.pending;
        seq.bw = r.bw_before;
        const std::vector<uint32_t> ed = ed_tlv(3);
        EXPECT_EQ(tx_send_bw_status_handoff(pdev, nullptr, &seq, ed.data(), nullptr, nullptr), 0);
        EXPECT_EQ(seq.bw, r.bw_after);
        EXPECT_EQ(seq.state.bw_update_pending, r.pending_after);
        // The position depends on the pending bit alone; it is stored even in rows where the
        // sequence keeps its own bandwidth.
        EXPECT_EQ(seq.bw_value, r.pending & 1u ? 1u : 0u) << "code 3 is the list's second";
    }
}

TEST_F(WalTxBw, UserIndexFind)
{
    const uint8_t t[] = {4, 9, 2, 7};
    struct row {
        uint8_t id;
        int32_t want;
        bool traced;
    };
    // An id that is not in the table gives the last index, 3 of four entries, plus an error trace.
    // The result alone cannot tell this from a real match on the last entry, as the rows for 7 and
    // 5 show.
    const row rows[] = {{4, 0, false}, {2, 2, false}, {7, 3, false}, {5, 3, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.id);
        const int before = cmnos_error_trace_get()->index;
        EXPECT_EQ(tx_send_user_index_find(t, sizeof(t), r.id), r.want);
        EXPECT_EQ(cmnos_error_trace_get()->index != before, r.traced);
    }
    // With no table or no entries there is no last index to fall back to, so the answer is -1.
    EXPECT_EQ(tx_send_user_index_find(nullptr, 4, 4), -1);
    EXPECT_EQ(tx_send_user_index_find(t, 0, 4), -1);
}

TEST_F(WalTxBw, LegacyPpduDurations)
{
    struct row {
        uint32_t code, length;
        uint16_t us;
    };
    /* 20 µs of preamble and 4 µs a symbol */
    const row rows[] = {
        {11, 100, 156},   /* 6 Mbit/s: 34 symbols */
        {8, 1500, 272},   /* 48 Mbit/s, 192 bits a symbol: 63 */
        {12, 1500, 244},  /* 54 Mbit/s, 216: 56 */
        {15, 0, 24},      /* 9 Mbit/s, 3 bytes: 1 */
        {7, 100, 0},      /* no legacy rate */
        {0x1B, 100, 156}, /* only the low 4 bits are the code */
    };
    // A code without a legacy rate gives 0, without even the preamble's 20 µs. For 0x1B the low
    // four bits are 11, so it must match the first row: 20 + 34 * 4 = 156.
    for (const row &r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(whal_legacy_ppdu_duration(r.code, r.length), r.us);
    }
}

}  // namespace
