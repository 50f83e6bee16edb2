// The baseband filter, power detector, IM2, PA droop and noise-floor
// state machines against a chip layer whose calibration routines keep the
// PHY input and calibration input they are handed and answer a status per
// kind: which runs each member makes and skips, the inputs' bytes, the
// statuses they report, the PHY input put back after every run, the
// power detector's validity per band class and the NF calibration's
// trigger input; and the container that deletes all its state machines.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "core/memheap/lusk_heap.h"
#include "phy/hca_HwComponentTrxKeld_Pellor_cal.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phydev.h"
#include "phy/phyrf_calsm_adc.h"
#include "phy/phyrf_calsm_misc.h"
#include "phy/phyrf_calsm_rxdco.h"
#include "phy/phyrf_calsub.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_reset.h"
#include "platform/platform_init.h"
#include "tests/support/cal_sms_rig.h"

namespace {

// One recorded call of a chip routine. Both vectors are copies taken during the call, so they
// still show the values a member wrote for its run after it has put the PHY input back.
struct run {
    uint32_t slot;
    std::vector<uint8_t> phy_in; /* the PHY input record as the routine saw it */
    std::vector<uint8_t> in;     /* the calibration input (empty: none) */
};

// The op table holds plain functions with no object to pass, so the recordings and the answers to
// give live in function-local statics. They outlast a test, which is why SetUp clears them.
class chip {
public:
    static std::vector<run> &runs()
    {
        static std::vector<run> r;
        return r;
    }
    static std::map<uint32_t, uint32_t> &status()
    {
        static std::map<uint32_t, uint32_t> s;
        return s;
    }
    static std::vector<uint32_t> &holds()
    {
        static std::vector<uint32_t> h;
        return h;
    }
    static std::vector<uint32_t> slots()
    {
        std::vector<uint32_t> v;
        for (const run &r : runs())
            v.push_back(r.slot);
        return v;
    }
    // Each slot gets its own instantiation, so a routine knows which slot it stands in without
    // being told. IN_BYTES is how much of the calibration input is copied, and the member must
    // hand over at least that many bytes.
    template <uint32_t SLOT, uint32_t IN_BYTES>
    static uint32_t op(void *phy_in, void *in, void *)
    {
        run r{SLOT, {}, {}};
        const auto *p = static_cast<const uint8_t *>(phy_in);
        r.phy_in.assign(p, p + sizeof(phyInput));
        if (in != nullptr)
            r.in.assign(static_cast<const uint8_t *>(in), static_cast<const uint8_t *>(in) + IN_BYTES);
        runs().push_back(r);
        // Looked up with find, not operator[], which would insert a 0 for a kind with no set
        // status and turn the default answer of 1 into a failure.
        auto it = status().find(SLOT);
        return it != status().end() ? it->second : 1u;
    }
    // Keeps only the flag word of each call. A member that takes the hold and gives it up again
    // leaves {1, 0}, so the tests can check both the pairing and its order.
    static uint32_t hold(void *, void *flag, void *)
    {
        holds().push_back(*static_cast<const uint32_t *>(flag));
        return 0;
    }
};

constexpr uint32_t kTxBbf = PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_TXBBF);
constexpr uint32_t kRxBbf = PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_RXBBF);
constexpr uint32_t kPkDet = PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_PKDET);
constexpr uint32_t kIm2 = PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_IM2);
constexpr uint32_t kPdc = PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_PDC);
constexpr uint32_t kNfCal = 362;

/* PHY input positions the members fill. */
constexpr size_t kAtTblIdx = 22, kAtBoard0 = 24, kAtBoard1 = 25, kAtSbs = 26, kAtPdet = 27;

// Fixture for the members that run on PHY 0. It saves the masks, reset flags, RF mode and PHY
// input before changing them, because all of these are shared with other tests in the same
// process.
class CalSmMisc : public ::testing::Test {
protected:
    void SetUp() override
    {
        chip::runs().clear();
        chip::status().clear();
        chip::holds().clear();
        phyrf_calsm_misc_reset();
        // The second argument has to match the input record of the kind: too small hides bytes
        // from the checks, too large reads past the member's record.
        table_.op[kTxBbf] = chip::op<kTxBbf, 8>;
        table_.op[kRxBbf] = chip::op<kRxBbf, 8>;
        table_.op[kPkDet] = chip::op<kPkDet, 8>;
        table_.op[kIm2] = chip::op<kIm2, 0>;
        table_.op[kPdc] = chip::op<kPdc, PHYRF_PADROOP_INPUT_BYTES>;
        table_.op[kNfCal] = chip::op<kNfCal, PHYRF_NF_CAL_INPUT_BYTES>;
        table_.op[PHYRF_CALSM_HOLD_ENTRY] = chip::hold;
        phyDevOpsSelect(&table_);
        phy_ = phyrf_GetPhyCtx(0);
        // Reads the masks in force before the next line sets both to 3 (chains 0 and 1), so that
        // TearDown can put them back.
        phyrf_reset_GetCurChanParams(phy_, &tx_, &rx_);
        phyrf_reset_SetChainMask(phy_, 3, 3);
        flags_ = phyrf_reset_struct_get()->resetFlags;
        // Cleared because a PHYRF_PADROOP_DONE_FLAG left set by other code would make the PA droop
        // member skip its run.
        phyrf_reset_struct_get()->resetFlags = 0;
        rf_mode_ = phyrf_init_GetPhyRfMode();
        saved_in_ = *phyDevGetGlobalInput();
        phyDevGetGlobalInput()->phyId = 0;
        phyDevGetGlobalInput()->bhomechan = 0x5A; /* a mark each member must put back */
        // The default channel is 5180 MHz, which is why the power detector test works on the 5G6G
        // class and the IM2 test has to set its own modes.
        g_phyrf_calsm_chan = {5180, 5180, 0, 1, 0};
        g_phyrf_cal_context = 0;
    }
    void TearDown() override
    {
        // Checked here so that every test of the fixture covers it. It has to come before the next
        // line, which overwrites the PHY input and with it the mark.
        EXPECT_EQ(phyDevGetGlobalInput()->bhomechan, 0x5A) << "the PHY input is put back";
        *phyDevGetGlobalInput() = saved_in_;
        // table_ is a member of the fixture, so it must be deselected before the fixture object
        // goes away.
        phyDevOpsSelect(nullptr);
        phyrf_reset_SetChainMask(phy_, tx_, rx_);
        phyrf_reset_struct_get()->resetFlags = flags_;
        phyrf_init_SetPhyRfMode(rf_mode_);
        phyrf_calsm_adc_reset();
        phyrf_calsm_misc_reset();
    }
    phyDevOpTable table_{};
    phyrf_phy_ctx *phy_ = nullptr;
    phyInput saved_in_{};
    uint16_t tx_ = 0, rx_ = 0;
    uint32_t flags_ = 0, rf_mode_ = 0;
};

// Both runs are made in each case, even when the transmit run fails, and the member answers 1 only
// if neither status is 0. Statuses 3 and 5 give 1, so neither raw status is passed through.
TEST_F(CalSmMisc, TheFilterMemberAndsItsTransmitAndReceiveRuns)
{
    struct {
        uint32_t tx, rx, want;
    } cases[] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {3, 5, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.want);
        chip::runs().clear();
        // Assigning the whole map drops the statuses of the previous case.
        chip::status() = {{kTxBbf, c.tx}, {kRxBbf, c.rx}};
        EXPECT_EQ(phyrf_calsm_BwFilterStandalone(phy_), c.want);
        ASSERT_EQ(chip::slots(), (std::vector<uint32_t>{kTxBbf, kRxBbf}));
        EXPECT_EQ(chip::runs()[0].in[0], PHYRF_CAL_DOCAL);
        EXPECT_EQ(chip::runs()[1].in[0], PHYRF_CAL_DOCAL);
        /* The receive run carries the board's answer for the band. */
        const uint8_t board = hcaTrxCmdSel_1160E(hcaPtrWord(phy_), 0, 0);
        EXPECT_EQ(chip::runs()[1].in[1], board);
    }
    chip::runs().clear();
    // A null context and a context of PHY 1 both answer 0. The runs were cleared once before the
    // two calls, so the single emptiness check below covers both.
    EXPECT_EQ(phyrf_calsm_BwFilterStandalone(nullptr), 0u);
    // A copy, so that changing phy_id leaves the shared context of PHY 0 alone.
    phyrf_phy_ctx other = *phy_;
    other.phy_id = 1;
    EXPECT_EQ(phyrf_calsm_BwFilterStandalone(&other), 0u);
    EXPECT_TRUE(chip::runs().empty());
}

// Contexts 5, 8 and 9 skip the measurement, and the answer is 1 in every case, also for context 1
// where the routine fails. Callers therefore can't learn of a failure from the status.
TEST_F(CalSmMisc, ThePowerDetectorSkipsItsContextsAlwaysSucceedsAndKeepsItsValidity)
{
    struct {
        uint8_t ctx;
        uint32_t chip_status;
        bool runs;
    } cases[] = {{0, 1, true}, {1, 0, true}, {5, 1, false}, {8, 1, false}, {9, 1, false}, {2, 1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ctx);
        chip::runs().clear();
        chip::holds().clear();
        chip::status() = {{kPkDet, c.chip_status}};
        g_phyrf_cal_context = c.ctx;
        EXPECT_EQ(phyrf_calsm_PdetStandalone(phy_), 1u);
        // Expected for the skipped contexts too: the hold is taken and released around the context
        // check, unlike IM2, which takes no hold when it skips.
        EXPECT_EQ(chip::holds(), (std::vector<uint32_t>{1, 0}));
        if (!c.runs) {
            EXPECT_TRUE(chip::runs().empty());
            continue;
        }
        ASSERT_EQ(chip::slots(), (std::vector<uint32_t>{kPkDet}));
        const run &r = chip::runs()[0];
        EXPECT_EQ(r.in[0], PHYRF_CAL_DOCAL);
        EXPECT_EQ(r.phy_in[kAtBoard0], 1u);
        EXPECT_EQ(r.phy_in[kAtBoard1], 1u);
        EXPECT_EQ(r.phy_in[kAtPdet], 1u);
        EXPECT_EQ(r.phy_in[kAtTblIdx], 1u) << "the channel's table index";
    }
    /* A chain of the receive mask with its detector disabled makes the
     * band class not valid; the other class stays valid. */
    g_phyrf_cal_context = 0;
    // With no status set the routine answers 1, so the runs below count as successful measurements
    // and may change the validity.
    chip::status().clear();
    EXPECT_EQ(phyrf_calsm_PdetValid(PHYRF_PDET_CLASS_5G6G), 1u);
    // The arguments are class, chain and enable. Chain 1 is bit 1 of the mask: mask 1 leaves it
    // out and the class stays valid, mask 3 takes it in and the next run makes the class not
    // valid.
    phyrf_calsm_PdetSetChainEnable(PHYRF_PDET_CLASS_5G6G, 1, 0);
    phyrf_reset_SetChainMask(phy_, 1, 1);
    EXPECT_EQ(phyrf_calsm_PdetStandalone(phy_), 1u);
    EXPECT_EQ(phyrf_calsm_PdetValid(PHYRF_PDET_CLASS_5G6G), 1u) << "chain 1 is outside the mask";
    phyrf_reset_SetChainMask(phy_, 3, 3);
    EXPECT_EQ(phyrf_calsm_PdetStandalone(phy_), 1u);
    EXPECT_EQ(phyrf_calsm_PdetValid(PHYRF_PDET_CLASS_5G6G), 0u);
    EXPECT_EQ(phyrf_calsm_PdetValid(PHYRF_PDET_CLASS_2G), 1u);
    /* A failed measurement leaves the validity alone. */
    phyrf_calsm_misc_reset();
    // Chain 0 lies in the mask of 3 still in force, so a successful run would make the class not
    // valid as above. Only the status 0 set next keeps the validity at 1.
    phyrf_calsm_PdetSetChainEnable(PHYRF_PDET_CLASS_5G6G, 0, 0);
    chip::status() = {{kPkDet, 0}};
    EXPECT_EQ(phyrf_calsm_PdetStandalone(phy_), 1u);
    EXPECT_EQ(phyrf_calsm_PdetValid(PHYRF_PDET_CLASS_5G6G), 1u);
}

// The mode and the context are checked before anything is touched, so a skipped case leaves
// neither a run nor a hold and still answers 1.
TEST_F(CalSmMisc, ImTwoRunsOnlyForTwoGigahertzModesOutsideItsSkipContext)
{
    struct {
        uint8_t phy_mode, ctx;
        uint32_t rf_mode;
        bool runs;
        uint8_t sbs;
    } cases[] = {
        {0, 0, 0, false, 0},  /* a 5 GHz mode */
        {26, 0, 0, false, 0}, /* a 6 GHz 80 MHz mode */
        {3, 9, 0, false, 0},  /* its skip context */
        {3, 0, 0, true, 0},
        {7, 2, 5, true, 1}, /* RF mode 5 runs as SBS */
        {5, 0, 2, true, 1}, /* RF mode 2 is SBS already */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.phy_mode) << " ctx " << int(c.ctx) << " rf " << c.rf_mode);
        chip::runs().clear();
        chip::holds().clear();
        g_phyrf_calsm_chan.phy_mode = c.phy_mode;
        g_phyrf_cal_context = c.ctx;
        // The SBS byte follows the RF mode: 0 gives 0, while 2 and 5 both give 1. TearDown puts
        // the saved mode back.
        phyrf_init_SetPhyRfMode(c.rf_mode);
        chip::status() = {{kIm2, 0}}; /* IM2 reports success whatever the routine says */
        EXPECT_EQ(phyrf_calsm_Im2Standalone(phy_), 1u);
        if (!c.runs) {
            EXPECT_TRUE(chip::runs().empty());
            EXPECT_TRUE(chip::holds().empty());
            continue;
        }
        ASSERT_EQ(chip::slots(), (std::vector<uint32_t>{kIm2}));
        const run &r = chip::runs()[0];
        EXPECT_TRUE(r.in.empty()) << "IM2 has no calibration input";
        // The table index is 0 here, where the power detector's run with the fixture's channel
        // carries 1.
        EXPECT_EQ(r.phy_in[kAtTblIdx], 0u);
        EXPECT_EQ(r.phy_in[kAtBoard0], 1u);
        EXPECT_EQ(r.phy_in[kAtBoard1], 1u);
        EXPECT_EQ(r.phy_in[kAtSbs], c.sbs);
        EXPECT_EQ(chip::holds(), (std::vector<uint32_t>{1, 0}));
    }
}

// Reads a word in the host's byte order. memcpy is used because a byte vector can't be read
// through a uint32_t pointer without breaking the aliasing rules. The caller must make sure that
// at + 4 lies within the vector.
uint32_t w32(const std::vector<uint8_t> &b, size_t at)
{
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}

TEST_F(CalSmMisc, PaDroopGoldenInputItsStatusAndTheDoneFlag)
{
    /* Golden bytes of the PA droop input for transmit mask 3. */
    std::vector<uint8_t> want(PHYRF_PADROOP_INPUT_BYTES, 0);
    // Pairs of offset and value. Offsets not listed must be 0, since the whole record is compared.
    // Offset 4 is the low byte of the transmit mask word, here 3.
    const uint8_t golden[][2] = {
        {0, 1},     {4, 3},     {28, 0x20},  {29, 0x10},  {30, 0x08},  {31, 0x08},  {36, 39},   {40, 32},
        {44, 32},   {48, 255},  {52, 64},    {56, 64},    {60, 0x0A},  {61, 0x02},  {62, 0x2A}, {64, 31},
        {66, 10},   {67, 1},    {81, 4},     {82, 0x01},  {83, 0x02},  {86, 32},    {88, 0x20}, {89, 0x00},
        {90, 0x71}, {91, 0x02}, {92, 0xE8},  {93, 0xCB},  {94, 0x20},  {95, 0x03},  {96, 0xE8}, {97, 0x93},
        {98, 0x21}, {99, 0x03}, {100, 0xE8}, {101, 0x23}, {102, 0x23}, {103, 0x03},
    };
    for (const auto &g : golden)
        want[g[0]] = g[1];
    // The routine's status comes back unchanged: 7 stays 7, where the filter member would answer 1
    // and the power detector ignores it. The input has to be the same for each status.
    for (uint32_t st : {1u, 0u, 7u}) {
        SCOPED_TRACE(st);
        chip::runs().clear();
        chip::status() = {{kPdc, st}};
        EXPECT_EQ(phyrf_calsm_PadroopStandalone(phy_), st);
        ASSERT_EQ(chip::slots(), (std::vector<uint32_t>{kPdc}));
        EXPECT_EQ(chip::runs()[0].in, want);
    }
    /* The transmit chain mask goes in as its word. */
    phyrf_reset_SetChainMask(phy_, 1, 3);
    chip::runs().clear();
    chip::status().clear();
    EXPECT_EQ(phyrf_calsm_PadroopStandalone(phy_), 1u);
    // The masks were set to 1 for transmit and 3 for receive, so a 1 here shows that the transmit
    // mask was used.
    EXPECT_EQ(w32(chip::runs()[0].in, 4), 1u);
    /* With the reset path's done flag nothing is measured. */
    chip::runs().clear();
    // The routine would answer 0, so the 1 expected below can only come from the skip.
    chip::status() = {{kPdc, 0}};
    phyrf_reset_struct_get()->resetFlags = PHYRF_PADROOP_DONE_FLAG;
    EXPECT_EQ(phyrf_calsm_PadroopStandalone(phy_), 1u);
    EXPECT_TRUE(chip::runs().empty());
}

TEST_F(CalSmMisc, TheNoiseFloorCalibrationTriggersWithTheKindsCountTheTypesModeAndTheControlWords)
{
    // Mode 0 here and in the next call gives mission mode, whose control words are the 130 checked
    // in the loop.
    platform_set_fw_mode(0);
    phyrf_calsub_Construct(0);
    const uint32_t home = PHYRF_NF_CHAN_HOME_FLAG;
    uint32_t iter = 4;
    phyrf_cal_NfCalSettings(phy_, home, (1u << 17) | (1u << 16), &iter); /* home channel: four iterations */
    // Worked modes: type 1 gives 2, bit 8 adds 128 (130), and bits 11 and 12 move down by eight
    // places. So 0x100 | 0x800 gives 130 + 8 = 138, and 0x80000 | 0x1000 gives 2 + 16 = 18. The
    // count is 4 with the home flag and 1 without it.
    struct {
        uint32_t type, chan_flags;
        uint8_t want_iter, want_mode;
    } cases[] = {
        {1, home, 4, 2},
        {1, 0, 1, 2},
        {0x100, home, 4, 130},
        {0x100 | 0x800, home, 4, 138},
        {0x80000 | 0x1000, 0, 1, 18},
        {0x800, 0, 1, 2}, /* bits 11-12 count only with a mode bit */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        chip::runs().clear();
        EXPECT_EQ(phyrf_cal_NfCalibration(phy_, c.chan_flags, c.type), 1u);
        ASSERT_EQ(chip::slots(), (std::vector<uint32_t>{kNfCal}));
        const std::vector<uint8_t> &in = chip::runs()[0].in;
        EXPECT_EQ(in[0], c.want_iter);
        EXPECT_EQ(in[1], c.want_mode);
        EXPECT_EQ(w32(in, 4), 130u) << "mission mode's control words";
        EXPECT_EQ(w32(in, 8), 130u);
    }
    /* Type 0 triggers nothing; a failed trigger still answers 1. */
    chip::runs().clear();
    EXPECT_EQ(phyrf_cal_NfCalibration(phy_, home, 0), 1u);
    EXPECT_TRUE(chip::runs().empty());
    chip::status() = {{kNfCal, 255}};
    // The run is made and fails with 255, yet the answer is 1, the same as for type 0.
    EXPECT_EQ(phyrf_cal_NfCalibration(phy_, home, 1), 1u);
    /* The factory test's control words are 0. */
    phyrf_calsub_Construct(1);
    chip::runs().clear();
    EXPECT_EQ(phyrf_cal_NfCalibration(phy_, 0, 1), 1u);
    EXPECT_EQ(w32(chip::runs()[0].in, 4), 0u);
    // The fixture's TearDown doesn't reset this module, so the test does it itself and later tests
    // don't start in the factory test's mode.
    phyrf_calsub_reset();
}

// Counts heap blocks around creation and deletion. A state machine the destructor forgot would
// leave the final difference below 18 plus the container's own block.
TEST(CalSmContainer, DestroyingTheContainerDeletesAllEighteenStateMachines)
{
    cal_sms_rig::rig rig;
    const uint32_t before_new = lusk_heap_used_blocks();
    auto *sms = new HcaHwComponentTrxKeld_Pellor_calSms;
    // This is 0 if operator new doesn't draw on this heap. Measuring it instead of assuming it
    // lets the last check hold either way.
    const uint32_t own = lusk_heap_used_blocks() - before_new; /* the container's own block, if any */
    const uint32_t before = lusk_heap_used_blocks();
    sms->CreateCalSms();
    const uint32_t after_create = lusk_heap_used_blocks();
    EXPECT_EQ(after_create - before, 18u);
    uint32_t held = 0;
    // Walks all the slots and counts the filled ones, which ties the 18 blocks to 18 reachable
    // members. It must run before the delete.
    for (uint32_t s = 0; s < HCA_CALSM_SLOTS; s++)
        held += sms->member(s) != nullptr ? 1u : 0u;
    EXPECT_EQ(held, 18u);
    delete sms;
    EXPECT_EQ(after_create - lusk_heap_used_blocks(), 18u + own);
}

}  // namespace
