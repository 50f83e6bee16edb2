/*
 * The baseband filter, power detector, IM2 and PA droop calibration state
 * machines (phyrf_calsm_misc.h).
 */
#include "phy/phyrf_calsm_misc.h"

#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phydev.h"
#include "phy/phyrf_calsm_adc.h"
#include "phy/phyrf_calsm_rxdco.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_reset.h"
#include "platform/log/wlan_log.h"

// Runs small chip-layer calibrations for the current channel through phyPdlCalRun. The power
// detector, IM2 and PA droop members borrow the shared PHY input record: they copy it, let
// fill_input load it from the current channel, run, and put the copy back. The power detector and
// IM2 then set and release the calibration hold with the restored record. State kept between calls
// is in g_pdet, whose validity flags fall from 1 to 0 in a run and return to 1 by the reset.
#define MISC_LOG_MODULE 3
#define MISC_LOG_LEVEL 4
#define MISC_LOG(fmt, ...) WLAN_LOG(MISC_LOG_MODULE, MISC_LOG_LEVEL, fmt __VA_OPT__(, ) __VA_ARGS__)

namespace {

/* Calling contexts in which the power detector keeps its last result. */
constexpr uint8_t kPdetSkipContexts[] = {5, 8, 9};
constexpr uint8_t kIm2SkipContext = 9;
constexpr uint32_t kRfModeSbs = 2;
constexpr uint32_t kRfModeIm2Sbs = 5;

// Both arrays are indexed by band class first, 0 for 5/6 GHz modes and 1 for the others; the
// second index of chain_enable is the chain.
struct pdet_state {
    uint8_t valid[2] = {1, 1};
    uint8_t chain_enable[2][2] = {{1, 1}, {1, 1}};
};
pdet_state g_pdet;

struct cal_io {
    uint8_t cmd;
    uint8_t arg;
    uint8_t pad[6];
};

// The bound keeps the shift below 64; a mode outside the bitmap counts as not 5/6 GHz.
bool in_5g6g(uint32_t mode) { return mode < 64 && ((PHYRF_CAL_MODES_5G6G >> mode) & 1u) != 0; }

// Each limit belongs to the lower band: 4800 gives 1, 5920 gives 0 and 5921 gives 2.
uint8_t band_code(uint32_t f) { return f <= 4800 ? 1 : f <= 5920 ? 0 : 2; }

/* The prologue's PHY input: band, table index, board bytes, mode, chain
 * masks and bases. */
void fill_input(phyInput *in, phyrf_phy_ctx *phy)
{
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    in->phyId = phy->phy_id;
    in->bandCode = band_code(g_phyrf_calsm_chan.mhz);
    // The field carries the table index of the current channel here, not a yes/no flag.
    in->bhomechan = g_phyrf_calsm_chan.cur_tbl_idx;
    in->feType[0] = (uint8_t)hcaTrxCmdSel_1161F(0, 1);
    in->feType[1] = (uint8_t)hcaTrxCmdSel_1161F(0, 0);
    in->isSBS = phyrf_init_GetPhyRfMode() == kRfModeSbs ? 1 : 0;
    in->txChMask = (uint8_t)tx;
    in->rxChMask = (uint8_t)rx;
    memcpy(in->phyBase, &phy->regs, 4);
    memcpy(in->phyBaseExt, &phy->phyBaseExt, 4);
}

// Copying bytes keeps the store valid at offsets that need not be aligned.
void put32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
void put16(uint8_t *p, uint16_t v) { memcpy(p, &v, 2); }

/* The chip layer's calibration hold, set and released. */
void hold_release(phyInput *in)
{
    // The flag goes by address, so one variable serves both calls; without the second call the
    // hold would not be released.
    uint32_t flag = 1;
    (void)phyDevCallA1(PHYRF_CALSM_HOLD_ENTRY, in, &flag);
    flag = 0;
    (void)phyDevCallA1(PHYRF_CALSM_HOLD_ENTRY, in, &flag);
}

}  // namespace

uint32_t phyrf_calsm_BwFilterStandalone(phyrf_phy_ctx *phy)
{
    if (phy == nullptr || phy->phy_id != 0)
        return 0;
    phyInput *in = phyrf_calsm_PhyInput(phy);
    cal_io tx{};
    tx.cmd = PHYRF_CAL_DOCAL;
    const uint32_t s_tx = phyPdlCalRun(in, &tx, nullptr, PHYRF_CAL_KIND_TXBBF);
    MISC_LOG("phyTxBBFCal status %u", s_tx);
    cal_io rx{};
    rx.cmd = PHYRF_CAL_DOCAL;
    rx.arg = hcaTrxCmdSel_1160E(hcaPtrWord(phy), band_code(g_phyrf_calsm_chan.mhz), 0);
    const uint32_t s_rx = phyPdlCalRun(in, &rx, nullptr, PHYRF_CAL_KIND_RXBBF);
    MISC_LOG("phyRxBBFCal status %u", s_rx);
    // A 0 from either run gives 0. The receive run takes place even after a failed transmit run.
    return s_tx & s_rx;
}

uint32_t phyrf_calsm_PdetStandalone(phyrf_phy_ctx *phy)
{
    phyInput *in = phyrf_calsm_PhyInput(phy);
    // phy is tested first, so the record is not read for a null PHY.
    if (phy == nullptr || in->phyId != 0)
        return 1;
    const phyInput saved = *in;
    const uint8_t ctx = g_phyrf_cal_context;
    bool skip = false;
    for (uint8_t c : kPdetSkipContexts)
        skip = skip || c == ctx;
    // A skipped context leaves out the run alone; the validity check and the hold calls below
    // still happen.
    if (skip) {
        MISC_LOG("calSmDET: PDET_Standalone callingContext = %d", ctx);
    } else {
        MISC_LOG("In CALSM Standalone PKDetCal");
        fill_input(in, phy);
        // Replaces the values fill_input has just read, so it must come after that call.
        in->feType[0] = 1;
        in->feType[1] = 1;
        in->resetOpt27 = 1;
        MISC_LOG("calSmDET: invoke PDET cal on chainMask = %d", in->txChMask);
        cal_io io{};
        io.cmd = PHYRF_CAL_DOCAL;
        // A failed run still answers 1 and leaves the validity flags as they were.
        if (phyPdlCalRun(in, &io, nullptr, PHYRF_CAL_KIND_PKDET) != 1) {
            *in = saved;
            hold_release(in);
            return 1;
        }
    }
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    const uint32_t cls = in_5g6g(g_phyrf_calsm_chan.phy_mode) ? PHYRF_PDET_CLASS_5G6G : PHYRF_PDET_CLASS_2G;
    // With rx = 3 and chain 1 disabled in class 0, valid[0] becomes 0. Enabling the chain again
    // later does not set the flag back.
    for (uint32_t c = 0; c < 2; c++)
        if ((rx & (1u << c)) && g_pdet.chain_enable[cls][c] == 0)
            g_pdet.valid[cls] = 0;
    *in = saved;
    hold_release(in);
    return 1;
}

uint32_t phyrf_calsm_Im2Standalone(phyrf_phy_ctx *phy)
{
    if (phy == nullptr || g_phyrf_cal_context == kIm2SkipContext || in_5g6g(g_phyrf_calsm_chan.phy_mode))
        return 1;
    phyInput *in = phyrf_calsm_PhyInput(phy);
    const phyInput saved = *in;
    fill_input(in, phy);
    in->bhomechan = 0;
    in->feType[0] = 1;
    in->feType[1] = 1;
    // fill_input has already set isSBS for RF mode 2; this calibration sets it for mode 5 as well.
    if (phyrf_init_GetPhyRfMode() == kRfModeIm2Sbs)
        in->isSBS = 1;
    (void)phyPdlCalRun(in, nullptr, nullptr, PHYRF_CAL_KIND_IM2);
    MISC_LOG("IM2CAL:  completed");
    *in = saved;
    hold_release(in);
    return 1;
}

void phyrf_calsm_PadroopInput(uint8_t in[PHYRF_PADROOP_INPUT_BYTES], uint32_t tx_mask)
{
    // Clearing first makes each byte that the lines below leave out read as 0.
    memset(in, 0, PHYRF_PADROOP_INPUT_BYTES);
    in[0] = PHYRF_CAL_DOCAL;
    put32(in + 4, tx_mask);
    static constexpr struct {
        uint8_t at;
        uint32_t v;
    } kWords[] = {{28, 0x08081020u},
                  {36, 39},
                  {40, 32},
                  {44, 32},
                  {48, 255},
                  {52, 64},
                  {56, 64},
                  {60, 0x002A020Au},
                  {88, 0x02710020u},
                  {92, 0x0320CBE8u},
                  {96, 0x032193E8u},
                  {100, 0x032323E8u}};
    // Offsets are byte positions in the 128-byte input, so a new word must start at 124 or lower.
    for (const auto &w : kWords)
        put32(in + w.at, w.v);
    in[64] = 31;
    in[66] = 10;
    in[67] = 1;
    in[81] = 4;
    put16(in + 82, 0x0201);
    put16(in + 86, 32);
}

uint32_t phyrf_calsm_PadroopStandalone(phyrf_phy_ctx *phy)
{
    if (phy == nullptr || phy->phy_id != 0)
        return 1;
    const phyrf_reset_struct *rs = phyrf_reset_struct_get();
    // A missing reset record counts as not done, so the calibration runs.
    if (rs != nullptr && (rs->resetFlags & PHYRF_PADROOP_DONE_FLAG) != 0)
        return 1;
    phyInput *in = phyrf_calsm_PhyInput(phy);
    const phyInput saved = *in;
    fill_input(in, phy);
    uint8_t pdc[PHYRF_PADROOP_INPUT_BYTES];
    phyrf_calsm_PadroopInput(pdc, in->txChMask);
    const uint32_t r = phyPdlCalRun(in, pdc, nullptr, PHYRF_CAL_KIND_PDC);
    *in = saved;
    // The chip layer's status goes back unchanged, and the done flag is read here but not set.
    return r;
}

uint8_t phyrf_calsm_PdetValid(uint32_t band_class) { return band_class < 2 ? g_pdet.valid[band_class] : 0; }

void phyrf_calsm_PdetSetChainEnable(uint32_t band_class, uint32_t chain, uint8_t on)
{
    // Validity does not change here; the setting takes effect at the next power detector run that
    // reaches its check.
    if (band_class < 2 && chain < 2)
        g_pdet.chain_enable[band_class][chain] = on;
}

void phyrf_calsm_misc_reset(void) { g_pdet = pdet_state{}; }
