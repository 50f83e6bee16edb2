// The transceiver's calibration sub-component as the creation walk builds
// it: the state-machine container and the PAPRD object it holds, the
// state machines the radio attach's creation command makes (once), the
// ids that reach a state machine's operation through the transceiver's
// routing, and requests that name nothing, refused before anything is
// read through them.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "phy/phyrf_calsub.h"
#include "phy/phyrf_hca.h"
#include "phy/phyrf_reset.h"
#include "phy/testing/hca_testing.h"
#include "tests/support/cal_sms_rig.h"
#include "tests/wlan/wlan_log_capture.h"

namespace {

using cal_sms_rig::chip_call;
using cal_sms_rig::rig;

constexpr uint32_t k_adc_run = PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_ADC);
constexpr uint32_t k_dac_run = PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_DAC);
constexpr uint32_t k_spur_run = PHYRF_RXSPUR_CHIP_OP;
constexpr uint32_t k_dco_run = PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_RXDCO);
constexpr uint32_t k_txbbf = PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_TXBBF);
constexpr uint32_t k_rxbbf = PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_RXBBF);
constexpr uint32_t k_pkdet = PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_PKDET);
constexpr uint32_t k_pdc = PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_PDC);

/* Counts the general-heap allocations made while it lives. */
class heap_count {
public:
    // Replaces the global hcaHeapAlloc hook with a counting one and starts the count and the block
    // list afresh. The hook is a plain function pointer with no object argument, so the counters
    // live in function statics, and two overlapping instances would share them.
    heap_count() : saved_(hcaHeapAlloc)
    {
        n() = 0;
        made().clear();
        orig() = saved_;
        hcaHeapAlloc = count;
    }
    ~heap_count() { hcaHeapAlloc = saved_; }
    static uint32_t &n()
    {
        static uint32_t c;
        return c;
    }
    /* The blocks handed out, in their order. */
    static std::vector<void *> &made()
    {
        static std::vector<void *> m;
        return m;
    }

private:
    static void *(*&orig())(size_t)
    {
        static void *(*o)(size_t);
        return o;
    }
    static void *count(size_t bytes)
    {
        // Counted before the outcome is known, so a failed request raises the count and adds its
        // null pointer to the list.
        n()++;
        void *p = orig()(bytes);
        made().push_back(p);
        return p;
    }
    void *(*saved_)(size_t);
};

class TrxCalSub : public ::testing::Test {
protected:
    rig rig_;
};

TEST_F(TrxCalSub, TheTransceiverHoldsTheContainerAndThePaprdObjectFromItsCreation)
{
    HcaHwComponentTrx *trx = rig::trx();
    ASSERT_NE(trx, nullptr);
    ASSERT_NE(trx->cal, nullptr);
    EXPECT_NE(trx->cal->calSms, nullptr);
    EXPECT_NE(trx->cal->paprd, nullptr);
    /* Before the creation command the container holds no state machine. */
    const hcaCalContext req = rig::request(0);
    EXPECT_EQ(rig::send(0x11000, &req), HCA_CMD_UNKNOWN);
    EXPECT_TRUE(rig::calls().empty());
    /* The PAPRD object answers its ids (none answers the unknown mark). */
    EXPECT_NE(hcaTrxCmdRaw(0x11220, hcaPtrWord(phyrf_GetPhyCtx(0)), 0), HCA_CMD_UNKNOWN);
}

TEST_F(TrxCalSub, CreationMakesEighteenStateMachinesOnceAndAnnouncesThePowerDetector)
{
    const uint32_t seq = wlan_log_mem_written();
    {
        // The scope ends the counting before the log and slot checks, so whatever they allocate
        // goes through the former hook.
        heap_count count;
        EXPECT_EQ(hcaTrxCmd(HCA_TRX_CMD_10E0B), 0u);
        EXPECT_EQ(heap_count::n(), 18u);
        EXPECT_EQ(hcaTrxCmd(HCA_TRX_CMD_10E0B), 0u);
        EXPECT_EQ(heap_count::n(), 18u) << "a second creation makes nothing";
    }
    EXPECT_EQ(wlan_test::logs_since(seq, "Welcome, cal SM for Pdet Cal will be created").size(), 1u);
    auto *sms = static_cast<HcaHwComponentTrxKeld_Pellor_calSms *>(rig::trx()->cal->calSms);
    uint32_t held = 0;
    for (uint32_t s = 0; s < HCA_CALSM_SLOTS; s++)
        held += sms->member(s) != nullptr ? 1u : 0u;
    EXPECT_EQ(held, 18u);
}

TEST_F(TrxCalSub, CreationMakesTheStateMachinesInTheirOrder)
{
    std::vector<void *> made;
    {
        heap_count count;
        ASSERT_EQ(hcaTrxCmd(HCA_TRX_CMD_10E0B), 0u);
        made = heap_count::made();
    }
    auto *sms = static_cast<HcaHwComponentTrxKeld_Pellor_calSms *>(rig::trx()->cal->calSms);
    std::vector<uint32_t> order;
    // Turns each block address into the slot that holds it, which relies on a state machine
    // starting at the first byte of its allocation. An extra block held by no slot would add
    // nothing to the order; only the count in the test above would reveal it.
    for (void *p : made)
        for (uint32_t s = 0; s < HCA_CALSM_SLOTS; s++)
            if (sms->member(s) == p)
                order.push_back(s);
    EXPECT_EQ(order,
              (std::vector<uint32_t>{HCA_CALSM_ADC,
                                     HCA_CALSM_DAC,
                                     HCA_CALSM_PROCESS,
                                     HCA_CALSM_NF,
                                     HCA_CALSM_RXDCO,
                                     HCA_CALSM_PAL,
                                     HCA_CALSM_COMB,
                                     HCA_CALSM_IM2,
                                     HCA_CALSM_DPD_MEMORYLESS,
                                     HCA_CALSM_DPD_MEMORY,
                                     HCA_CALSM_PDET,
                                     HCA_CALSM_TPC,
                                     HCA_CALSM_BWFILTER,
                                     HCA_CALSM_PADROOP,
                                     HCA_CALSM_GIM,
                                     HCA_CALSM_RXBPF,
                                     HCA_CALSM_TXBPF,
                                     HCA_CALSM_RXSPUR}));
}

// chip_status is what the rig makes the chip operations answer, answer is what the command must
// return, and calls is the exact sequence expected, empty when the chip must not be touched.
// Keeping status and answer apart shows which commands pass the chip's status on.
struct routed_case {
    const char *name;
    uint32_t id;
    uint32_t chip_status;
    uint32_t answer;
    std::vector<chip_call> calls;
};

TEST_F(TrxCalSub, RoutedIdsReachTheirStateMachinesOperation)
{
    // Without the creation command the container is empty and these ids would answer
    // HCA_CMD_UNKNOWN.
    ASSERT_EQ(hcaTrxCmd(HCA_TRX_CMD_10E0B), 0u);
    // The filter needs both runs recorded even when the first answers 0, so its AND must not
    // short-circuit. PA droop returns 7 unchanged, while the power detector and the noise floor
    // answer 1 over a chip status of 0.
    const std::vector<routed_case> cases = {
        {"ADC measures and answers the chip's status", 0x11000, 1, 1, {{k_adc_run, PHYRF_CAL_DOCAL}}},
        {"a failed ADC measurement fails the command", 0x11000, 0, 0, {{k_adc_run, PHYRF_CAL_DOCAL}}},
        {"DAC measures", 0x11002, 1, 1, {{k_dac_run, PHYRF_CAL_DOCAL}}},
        {"RX spur calibrates its home channel", 0x1102A, 1, 1, {{k_spur_run, PHYRF_CAL_DOCAL}}},
        {"RX DC offset measures (no cal DB to save into)", 0x11008, 1, 1, {{k_dco_run, PHYRF_CAL_DOCAL}}},
        {"the filter ANDs its transmit and receive runs",
         0x11018,
         1,
         1,
         {{k_txbbf, PHYRF_CAL_DOCAL}, {k_rxbbf, PHYRF_CAL_DOCAL}}},
        {"a failed filter run fails the command",
         0x11018,
         0,
         0,
         {{k_txbbf, PHYRF_CAL_DOCAL}, {k_rxbbf, PHYRF_CAL_DOCAL}}},
        {"the power detector succeeds whatever its run says", 0x11013, 0, 1, {{k_pkdet, PHYRF_CAL_DOCAL}}},
        {"IM2 skips a 5 GHz mode", 0x1100F, 1, 1, {}},
        {"PA droop answers its run", 0x1101E, 7, 7, {{k_pdc, PHYRF_CAL_DOCAL}}},
        {"the noise floor triggers the NF calibration", 0x11006, 0, 1, {{PHYRF_NF_CHIP_CAL_OP, 1}}},
        {"ADC's last request-only operation answers 0", 0x11029, 1, 0, {}},
        {"a second ADC operation answers 1 without a run", 0x11001, 0, 1, {}},
        {"a placeholder member succeeds without a run", 0x11026, 0, 1, {}},
        {"an id without a member", 0x11015, 1, HCA_CMD_UNKNOWN, {}},
        {"an unfilled place", 0x1101A, 1, HCA_CMD_UNKNOWN, {}},
        {"past the state machines' ids", 0x1102C, 1, HCA_CMD_UNKNOWN, {}},
    };
    for (const routed_case &c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded calls pile up across rows, so without this the comparison would include
        // those of the row before.
        rig::calls().clear();
        rig::status() = c.chip_status;
        const hcaCalContext req = rig::request(0);
        uint32_t result = 0;
        EXPECT_EQ(rig::send(c.id, &req, &result), c.answer);
        EXPECT_EQ(rig::calls(), c.calls);
    }
}

TEST_F(TrxCalSub, RxSpurResetAnswersZeroAndForgetsTheHomeChannel)
{
    ASSERT_EQ(hcaTrxCmd(HCA_TRX_CMD_10E0B), 0u);
    // Index 1 selects the allowance entry checked below: the calibration must fill allowance[1],
    // and the reset must bring it back to 0.
    g_phyrf_calsm_chan.cur_tbl_idx = 1;
    const hcaCalContext req = rig::request(25);
    ASSERT_EQ(rig::send(0x1102A, &req), 1u);
    ASSERT_NE(phyrf_rxspur_State()->allowance[1], 0u);
    rig::status() = 7; /* whatever the spur run would answer */
    EXPECT_EQ(rig::send(0x1102B, nullptr), 0u);
    EXPECT_EQ(phyrf_rxspur_State()->allowance[1], 0u);
    /* The return to the same home channel now calibrates again. */
    rig::calls().clear();
    rig::status() = 1;
    g_phyrf_cal_context = PHYRF_CAL_CTX_RETURN;
    EXPECT_EQ(rig::send(0x1102A, &req), 1u);
    EXPECT_EQ(rig::calls(), (std::vector<chip_call>{{k_spur_run, PHYRF_CAL_DOCAL}}));
}

TEST_F(TrxCalSub, ARequestNamingNothingIsRefusedWithoutAChipCall)
{
    ASSERT_EQ(hcaTrxCmd(HCA_TRX_CMD_10E0B), 0u);
    // Value-initialised, so the handle is zero while the request itself has a valid address.
    const hcaCalContext no_phy{}; /* a request without a PHY handle */
    for (uint32_t id : {0x11000u, 0x11002u, 0x11009u, 0x1102Au}) {
        SCOPED_TRACE(id);
        rig::calls().clear();
        EXPECT_EQ(rig::send(id, nullptr), HCA_CALSM_NO_REQUEST);
        // This frame goes straight to processCmd with length 0 and a null argument pointer, so the
        // refusal must come before the first argument word is read.
        hcaCmdFrame bare = {id, 0, nullptr};
        EXPECT_EQ(rig::trx()->processCmd(&bare), HCA_CALSM_NO_REQUEST) << "a frame without arguments";
        // Either 0 or 1 is accepted as the answer here; the strict condition is the empty call
        // list that follows.
        EXPECT_LE(rig::send(id, &no_phy), 1u);
        EXPECT_TRUE(rig::calls().empty());
    }
    /* The noise-floor settings without a value word write nothing. */
    static constexpr uint8_t w[] = {4, 4, 4};
    // Three 4-byte words: the PHY handle, a word with bit 25 set, and a zero in the value's place.
    const uint32_t v[] = {hcaPtrWord(phyrf_GetPhyCtx(0)), 1u << 25, 0};
    EXPECT_EQ(hcaCmdSend(HCA_COMP_TRX, 0x10E15, w, 3, v), 0u);
}

/* The chip layer's table dump: keeps the nibbles it is handed. */
std::vector<std::vector<uint8_t>> &dumps()
{
    // dump_luts sits in a table of plain function pointers and cannot carry test state, so what it
    // sees is kept in a static that the test clears first.
    static std::vector<std::vector<uint8_t>> d;
    return d;
}
uint32_t dump_luts(void *, void *in, void *)
{
    const auto *b = static_cast<const uint8_t *>(in);
    dumps().push_back({b[0], b[1]});
    return 0;
}

TEST_F(TrxCalSub, TheChainCommandsForceBothChainsAndPutTheSavedOnesBack)
{
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    uint16_t tx0 = 0, rx0 = 0;
    // Read before anything changes, so that the last phyrf_reset_SetChainMask call can put the PHY
    // back as it was.
    phyrf_reset_GetCurChanParams(phy, &tx0, &rx0);
    // 1 and 2 differ from each other and from the forced 3, so swapped or unsaved masks would
    // show.
    phyrf_reset_SetChainMask(phy, 1, 2);
    // Emptying the journal ensures that the last frame read below was sent by the command.
    hcaJournalGet(HCA_COMP_BB)->n = 0;
    EXPECT_EQ(hcaTrxCmdRaw(0x10E03, hcaPtrWord(phy), 0), 0u);
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    EXPECT_EQ(tx, 3u);
    EXPECT_EQ(rx, 3u);
    const hcaJournal *bb = hcaJournalGet(HCA_COMP_BB);
    ASSERT_GE(bb->n, 1u);
    EXPECT_EQ(bb->f[bb->n - 1].cmdId, 0x503u) << "the masks applied through the baseband";
    uint32_t saved_tx = 0, saved_rx = 0;
    // Kind 1 of the selector writes the saved masks through the two addresses; they must still be
    // 1 and 2 while the live masks are 3.
    EXPECT_EQ(hcaTrxCmdSel_10E03(hcaPtrWord(phy), hcaPtrWord(&saved_tx), hcaPtrWord(&saved_rx), 1), 0u);
    EXPECT_EQ(saved_tx, 1u);
    EXPECT_EQ(saved_rx, 2u);
    EXPECT_EQ(hcaTrxCmdRaw(0x10E04, hcaPtrWord(phy), 0), 0u);
    phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    EXPECT_EQ(tx, 1u);
    EXPECT_EQ(rx, 2u);
    phyrf_reset_SetChainMask(phy, tx0, rx0);

    /* The table dump hands the chip the mask's nibbles; without a handle
     * it dumps nothing. */
    phyDevOpTable t{};
    // Only this operation is filled in. The table is a local whose address goes to
    // phyDevOpsSelect, so it has to be deselected before the function returns.
    t.op[PHYRF_CAL_DUMP_LUTS_OP] = dump_luts;
    phyDevOpsSelect(&t);
    dumps().clear();
    const uint32_t seq = wlan_log_mem_written();
    // 0x3A is split with the low nibble first, giving 0x0A then 0x03. The second call has no
    // handle: it logs the mask as well, hence two mask lines, but stops before the chip operation.
    EXPECT_EQ(hcaTrxCmd_10E17(hcaPtrWord(phy), 0x3A), 0u);
    EXPECT_EQ(hcaTrxCmd_10E17(0, 0x3A), 0u);
    EXPECT_EQ(dumps(), (std::vector<std::vector<uint8_t>>{{0x0A, 0x03}}));
    EXPECT_EQ(wlan_test::logs_since(seq, "DumpCalLuts Dump mask = %d").size(), 2u);
    EXPECT_EQ(wlan_test::logs_since(seq, "pHandle is NULL").size(), 1u);
    phyDevOpsSelect(nullptr);
}

std::vector<std::vector<uint8_t>> &nf_inputs()
{
    static std::vector<std::vector<uint8_t>> v;
    return v;
}
uint32_t nf_input(void *in, void *, void *)
{
    // Here the bytes come from the first argument, at offsets 26 and 27, whereas dump_luts reads
    // the second.
    const auto *b = static_cast<const uint8_t *>(in);
    nf_inputs().push_back({b[26], b[27]});
    return 0;
}

TEST_F(TrxCalSub, TheNoiseFloorInputCommandHandsTheChipItsTwoBytes)
{
    phyDevOpTable t{};
    t.op[PHYRF_CAL_NF_INPUT_OP] = nf_input;
    phyDevOpsSelect(&t);
    nf_inputs().clear();
    // The whole global input record is copied and restored, so bytes that the command may leave in
    // it do not reach later tests.
    const phyInput saved = *phyDevGetGlobalInput();
    EXPECT_EQ(hcaTrxCmdSel_10E03(hcaPtrWord(phyrf_GetPhyCtx(0)), 5, 9, 2), 0u);
    EXPECT_EQ(hcaTrxCmdSel_10E03(0, 6, 7, 2), 0u);
    EXPECT_EQ(nf_inputs(), (std::vector<std::vector<uint8_t>>{{5, 9}})) << "nothing without a handle";
    *phyDevGetGlobalInput() = saved;
    phyDevOpsSelect(nullptr);
}

}  // namespace
