/*
 * The RX DC offset calibration's packed cal DB form, its decision and its
 * state machine (phyrf_calsm_rxdco.h).
 */
#include "phy/phyrf_calsm_rxdco.h"

#include <cstring>

#include "phy/hca_HwComponent_api.h"
#include "phy/phydev.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_calsm_adc.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_reset.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"

// Decides for each call whether the RX DC offset correction is measured, restored from the cal DB,
// disabled or left as it is, and carries that out. The entry point checks the PHY, sets up the
// state on first use and calls main_routine, which tries the home-channel skip, then asks
// phyrf_rxdco_FinalCase and hands over to measure or restore. Corrections travel through g_area: a
// save fills it and the pack function writes the cal DB entry, while a restore goes the other way.
// The allowance and retry slots carry the outcome to the next call.
#define RXDCO_LOG_MODULE 3
#define RXDCO_LOG_LEVEL 4

namespace {
// A field is 9 value bits with a flag bit above them, so the two masks must fill it exactly: 0x1FF
// | 0x200 = 0x3FF.
constexpr uint32_t kFieldBits = 10;
constexpr uint32_t kFieldMask = (1u << kFieldBits) - 1;
constexpr uint32_t kValueMask = 0x1FFu;
constexpr uint32_t kFlagBit = 1u << 9;
constexpr uint16_t kAlwaysCalMhz = 2447;
constexpr uint8_t kNoState = 0xFF;

// Its pointers refer to the four arrays below once rf_RxdcoGlobalVar_Initial has run; until then
// they are null, which the entry point uses as its first-call test.
phyrf_rxdco_cal_state g_rxdco;
uint8_t g_do_cal[PHYRF_RXDCO_NUM_PHY];
uint8_t g_prev_profile[PHYRF_RXDCO_NUM_PHY * PHYRF_RXDCO_PROFILE_COLUMNS];
uint8_t g_retry[PHYRF_CAL_TBL_IDXS];
uint32_t g_allowance[PHYRF_RXDCO_ALLOWANCE_WORDS];
}  // namespace

void rf_RxdcoGlobalVar_Initial(void)
{
    // Read before the record is cleared, because this element has to outlive a re-initialisation.
    const uint8_t kept = g_rxdco.g_previous_rxdcofinalCase[1];
    g_rxdco = phyrf_rxdco_cal_state{};
    memset(g_do_cal, 0, sizeof g_do_cal);
    memset(g_prev_profile, 0, sizeof g_prev_profile);
    memset(g_retry, 0, sizeof g_retry);
    // With zero allowances, a return to the home channel cannot skip the calibration until a run
    // has succeeded.
    memset(g_allowance, 0, sizeof g_allowance);
    g_rxdco.doCalFlagRxDCO = g_do_cal;
    g_rxdco.previousProfile = g_prev_profile;
    g_rxdco.retry = g_retry;
    g_rxdco.allowance = g_allowance;
    g_rxdco.g_previous_rxdcofinalCase[0] = PHYRF_CAL_FC_NEED_CAL;
    g_rxdco.g_previous_rxdcofinalCase[1] = kept;
    g_rxdco.last_state = kNoState;
    WLAN_LOG(RXDCO_LOG_MODULE,
             RXDCO_LOG_LEVEL,
             "rf_RxdcoGlobalVar_Initial: RxDcoCal->doCalFlagRxDCO=%p, RxDcoCal->previousProfile=%p, "
             "NUM_PHY_FOR_SM | %d, MAX_COLUMN_FOR_PREVIOUS_PROFILE |%d\n",
             (uint32_t)(uintptr_t)g_rxdco.doCalFlagRxDCO,
             (uint32_t)(uintptr_t)g_rxdco.previousProfile,
             PHYRF_RXDCO_NUM_PHY,
             PHYRF_RXDCO_PROFILE_COLUMNS);
    WLAN_LOG(RXDCO_LOG_MODULE,
             RXDCO_LOG_LEVEL,
             "rf_RxdcoGlobalVar_Initial: RxDcoCal->g_previous_rxdcofinalCase[0]=%x, "
             "RxDcoCal->g_previous_rxdcofinalCase[1]=%d, NEED_TO_DO_CAL | %d\n",
             g_rxdco.g_previous_rxdcofinalCase[0],
             kept,
             PHYRF_CAL_FC_NEED_CAL);
}

const phyrf_rxdco_cal_state *phyrf_rxdco_CalState(void) { return &g_rxdco; }

void phyrf_rxdco_PackLut(const uint16_t i_vals[PHYRF_RXDCO_ENTRIES], const uint16_t q_vals[PHYRF_RXDCO_ENTRIES],
                         const uint8_t flags[PHYRF_RXDCO_ENTRIES], uint16_t out[PHYRF_RXDCO_CALDB_WORDS])
{
    memset(out, 0, PHYRF_RXDCO_CALDB_WORDS * sizeof(uint16_t));
    /* The bit string goes out through an accumulator: 8 fields fill
     * exactly 5 words, so the last word is full. */
    uint32_t acc = 0, nbits = 0, w = 0;
    for (uint32_t e = 0; e < PHYRF_RXDCO_ENTRIES; e++) {
        // With i = 5, q = 3 and flags = 1 the fields are 0x205 and 0x003. Joined they are 0xE05 in
        // 20 bits, so 0x0E05 goes out and 4 zero bits wait for the next entry. Value bits above
        // bit 8 are dropped.
        const uint32_t lo = (i_vals[e] & kValueMask) | ((flags[e] & 1u) ? kFlagBit : 0u);
        const uint32_t hi = (q_vals[e] & kValueMask) | ((flags[e] & 2u) ? kFlagBit : 0u);
        for (uint32_t f : {lo, hi}) {
            // At most 15 bits are waiting when 10 more arrive, so the accumulator needs 25 of its
            // 32 bits.
            acc |= (f & kFieldMask) << nbits;
            nbits += kFieldBits;
            while (nbits >= 16) {
                out[w++] = (uint16_t)acc;
                acc >>= 16;
                nbits -= 16;
            }
        }
    }
}

void phyrf_rxdco_UnpackLut(const uint16_t in[PHYRF_RXDCO_CALDB_WORDS], uint16_t i_vals[PHYRF_RXDCO_ENTRIES],
                           uint16_t q_vals[PHYRF_RXDCO_ENTRIES], uint8_t flags[PHYRF_RXDCO_ENTRIES])
{
    uint32_t acc = 0, nbits = 0, w = 0;
    auto field = [&]() {
        // Refills one word at a time and just when a field would run short, so a full table is
        // read without going past its last word. From 0x0E05 the first field is 0x205, and the 6
        // bits left over begin the next one.
        while (nbits < kFieldBits) {
            acc |= (uint32_t)in[w++] << nbits;
            nbits += 16;
        }
        const uint32_t f = acc & kFieldMask;
        acc >>= kFieldBits;
        nbits -= kFieldBits;
        return f;
    };
    for (uint32_t e = 0; e < PHYRF_RXDCO_ENTRIES; e++) {
        const uint32_t lo = field();
        const uint32_t hi = field();
        // The 9-bit value comes back without sign extension, so 0x1FF reads as 511.
        i_vals[e] = (uint16_t)(lo & kValueMask);
        q_vals[e] = (uint16_t)(hi & kValueMask);
        flags[e] = (uint8_t)(((lo & kFlagBit) ? 1u : 0u) | ((hi & kFlagBit) ? 2u : 0u));
    }
}

uint32_t phyrf_rxdco_FinalCase(const phyrf_rxdco_decide_in *in)
{
    if (in == nullptr)
        return PHYRF_CAL_FC_NEED_CAL;
    // The cal DB's case counts only while the DB is in use. The overrides below can turn any case,
    // even a forced disable, into a measurement; none works the other way.
    uint32_t fc = in->caldb_in_use ? (uint32_t)in->caldb_case : (uint32_t)PHYRF_CAL_FC_NEED_CAL;
    WLAN_LOG(RXDCO_LOG_MODULE, RXDCO_LOG_LEVEL, "FINALCASE out finalCase \t\t=%x for calMode=%d\n", fc, 4);
    if (in->force == 1)
        fc = PHYRF_CAL_FC_NEED_CAL;
    // main_routine sets retry after a failed measurement or hardware restore, so the return home
    // measures again instead of relying on the stored entry.
    if (in->context == PHYRF_CAL_CTX_RETURN && in->retry == 1 && in->caldb_in_use)
        fc = PHYRF_CAL_FC_NEED_CAL;
    if (in->freq1 == kAlwaysCalMhz)
        fc = PHYRF_CAL_FC_NEED_CAL;
    return fc;
}

uint32_t phyrf_rxdco_HomeSkip(uint8_t do_cal, uint32_t context, uint32_t allowance, uint32_t home_ch)
{
    // The skip needs all three: no calibration asked for, a return to the home channel, and a
    // non-zero allowance, which measure and restore grant after status 1.
    if (do_cal != 0 || context != PHYRF_CAL_CTX_RETURN || allowance == 0)
        return 0;
    WLAN_LOG(
        RXDCO_LOG_MODULE, RXDCO_LOG_LEVEL, "RxDCO:: Switch back to same homeChannel skip RxDCO. homeCh:%d", home_ch);
    return 1;
}

/* ---- the state machine ------------------------------------------------------------------- */

namespace {

// At these frequencies measure reports 0 to ValidateRxdcoCurChSwForFCS even after a successful
// run.
constexpr uint16_t kNotValidFreqs[] = {2472, 5160, 5209, 5509, 5945, 6140};
constexpr uint32_t kRfModeSbs = 2;
constexpr uint8_t kRxdcoCalType = 4;
constexpr uint8_t kSaveCmd = 16, kRestoreCmd = 2;

// One buffer serves save and restore, with a part for each chain, so two calibrations must not
// overlap.
phyrf_rxdco_area g_area;

// The chip layer fixes the layout: eight single bytes put area at byte 8, and the 12 reserved
// bytes after it bring the record to 24. A field inserted before area would move it.
struct rxdco_io {
    uint8_t cmd;
    uint8_t tx2;
    uint8_t chain;
    uint8_t rsv3;
    uint8_t one4;
    uint8_t rsv5[2];
    uint8_t one7;
    uint32_t area;
    uint8_t rsv12[12];
};
static_assert(sizeof(rxdco_io) == PHYRF_RXDCO_INPUT_BYTES, "RX DC offset input is 24 bytes");
struct rxdco_out {
    uint32_t area;
    uint32_t rsv[3];
};
static_assert(sizeof(rxdco_out) == PHYRF_RXDCO_OUTPUT_BYTES, "RX DC offset output is 16 bytes");

#define RXLOG(fmt, ...) WLAN_LOG(RXDCO_LOG_MODULE, RXDCO_LOG_LEVEL, fmt __VA_OPT__(, ) __VA_ARGS__)

// Sets just cmd and chain; main_routine must have filled the rest of io before the first run. The
// output record points at g_area too, which is where a save leaves its values.
uint32_t run(phyInput *in, rxdco_io *io, uint8_t cmd, uint8_t chain)
{
    io->cmd = cmd;
    io->chain = chain;
    rxdco_out out{};
    out.area = (uint32_t)(uintptr_t)&g_area;
    return phyPdlCalRun(in, io, &out, PHYRF_CAL_KIND_RXDCO);
}

void prep_ops(phyInput *in)
{
    (void)phyDevCallA0(PHYRF_RXDCO_PREP_OP0, in);
    (void)phyDevCallA0(PHYRF_RXDCO_PREP_OP1, in);
}

void hold_release(phyInput *in)
{
    uint32_t flag = 1;
    (void)phyDevCallA1(300, in, &flag);
    flag = 0;
    (void)phyDevCallA1(300, in, &flag);
}

uint8_t band_code(uint32_t f) { return f <= 4800 ? 1 : f <= 5920 ? 0 : 2; }

/* The prologue's PHY input of the RX DC offset routine. */
void fill_input(phyInput *in, phyrf_phy_ctx *phy, uint16_t tx, uint16_t rx)
{
    // This changes the shared record itself, so main_routine has to put its copy back. Codes 5 and
    // 6 become 0; code 7 becomes 4 and loses its second centre frequency.
    if (in->bwCode == 5 || in->bwCode == 6) {
        in->bwCode = 0;
        RXLOG("COMPOSE RXDCO INPUT override bwCode \t=%x\n", in->bwCode);
    } else if (in->bwCode == 7) {
        in->bwCode = 4;
        memset(in->band_center_freq2, 0, sizeof in->band_center_freq2);
    }
    in->bhomechan = g_phyrf_calsm_chan.cur_tbl_idx;
    RXLOG("RxDCO:: cur_tbl_idx: %d", in->bhomechan);
    in->phyId = phy->phy_id;
    in->bandCode = band_code(g_phyrf_calsm_chan.mhz);
    in->feType[0] = (uint8_t)hcaTrxCmdSel_1161F(0, 1);
    in->feType[1] = (uint8_t)hcaTrxCmdSel_1161F(0, 0);
    in->isSBS = 0;
    memcpy(in->phyBase, &phy->regs, 4);
    memcpy(in->phyBaseExt, &phy->phyBaseExt, 4);
    // Two chains are handled, so a mask of 0xF is cut to 3.
    in->txChMask = (uint8_t)(tx & 3u);
    in->rxChMask = (uint8_t)(rx & 3u);
}

uint32_t measure(phyrf_phy_ctx *phy, phyInput *in, rxdco_io *io, uint32_t calCmd, uint16_t rx, uint32_t idx)
{
    const uint32_t ctx = g_phyrf_cal_context;
    // Withdrawn before the run, so that no old permission to skip outlasts a failure. A scan
    // leaves the slot alone, so the home channel's outcome survives it.
    if (ctx != PHYRF_CAL_CTX_SCAN)
        g_rxdco.allowance[idx] = 0;
    RXLOG("rxdcoHandleFinalCase: NEED_TO_DO_CAL, callingContext=%d, calls phyRxDCOCal\n", ctx);
    uint32_t t0 = phyrf_calsm_Now();
    // This one run does the measurement; the chain number matters for the saves that follow.
    const uint32_t status = run(in, io, (uint8_t)calCmd, 0);
    phyrf_calsm_TimingSet(PHYRF_CALSM_T_RXDCO_MEAS, t0);
    RXLOG("rxdcoHandleFinalCase: NEED_TO_DO_CAL, callingContext=%d ,  calls phyRxDCOCal\n", ctx);
    if (status == 1 && masterCalDbExist()) {
        t0 = phyrf_calsm_Now();
        for (uint8_t c = 0; c < 2; c++) {
            if (!(rx & (1u << c)))
                continue;
            RXLOG("rxdcoHandleFinalCase: NEED_TO_DO_CAL, callingContext=%d , chainIdx=%d, calls phyRxDCOCal - save\n",
                  ctx,
                  c);
            // The save must come before the packing, because it fills this chain's part of g_area.
            const uint32_t s = run(in, io, kSaveCmd, c);
            RXLOG("RXDCO ::: BF CAL_SAVE bwCode=%d, chainIdx=%d homeCh=%d", in->bwCode, c, in->bhomechan);
            // A failed save or a missing entry skips this chain alone: its old DB entry stays, the
            // other chain is still tried and the measurement's status does not change.
            if (s != 1) {
                RXLOG("RXDCO ::: AFTER:CAL_SAVE convertNewRxdcoLutfromCalDb failed\n");
                continue;
            }
            uint16_t *e = getTablePtrRxdco(phy, c, idx);
            RXLOG("RXDCO ::: save TablePtr chain:%d = %p", c, (uint32_t)(uintptr_t)e);
            if (e == nullptr) {
                RXLOG("NEED_TO_DO_CAL:: cannot update rxdco caldb for chainIdx = %d!", c);
                continue;
            }
            phyrf_rxdco_PackLut(g_area.i[c], g_area.q[c], g_area.flags[c], e);
        }
        phyrf_calsm_TimingSet(PHYRF_CALSM_T_RXDCO_SAVE, t0);
    }
    if (ctx != PHYRF_CAL_CTX_SCAN)
        g_rxdco.allowance[idx] = status == 1 ? 0xFFFFFFFFu : 0u;
    // Validity is reported for a home-channel calibration alone. A success at 5209 still reports
    // 0, because that frequency is in kNotValidFreqs.
    if (masterCalDbExist() && ctx == PHYRF_CAL_CTX_HOME) {
        uint8_t valid = status == 1 ? 1 : 0;
        for (uint16_t f : kNotValidFreqs)
            if (g_phyrf_calsm_chan.freq1 == f)
                valid = 0;
        ValidateRxdcoCurChSwForFCS(phy, rx, valid);
    }
    return status;
}

uint32_t restore(phyrf_phy_ctx *phy, phyInput *in, rxdco_io *io, uint16_t rx, uint32_t idx)
{
    const uint32_t ctx = g_phyrf_cal_context;
    uint32_t status = 1;
    io->cmd = kRestoreCmd;
    // Without a cal DB there is nothing to restore: the answer is 1 and the allowance keeps its
    // value.
    if (!masterCalDbExist())
        return status;
    for (uint8_t c = 0; c < 2; c++) {
        if (!(rx & (1u << c)))
            continue;
        RXLOG("rxdcoHandleFinalCase: callingContext=%d , chainIdx=%d, calls phyRxDCOCal - RESTORE\n", ctx, c);
        const uint16_t *e = getTablePtrRxdco(phy, c, idx);
        RXLOG("RXDCO ::: restore TablePtr chain:%d = %p", c, (uint32_t)(uintptr_t)e);
        // A missing entry ends the loop with status 0, which outside a scan also clears the
        // allowance below, so the next return home does not skip.
        if (e == nullptr) {
            RXLOG("APPLICALBE_RESUBMISSION_ONLY:: failure on not getting pStart (= NULL) from caldb!");
            status = 0;
            break;
        }
        // The values must be in g_area before the run, since the restore command takes them from
        // there.
        phyrf_rxdco_UnpackLut(e, g_area.i[c], g_area.q[c], g_area.flags[c]);
        RXLOG("RXDCO ::: BF CAL_RESTORE bwCode=%d, chainIdx=%d homech=%d", in->bwCode, c, in->bhomechan);
        status = run(in, io, kRestoreCmd, c);
    }
    if (ctx != PHYRF_CAL_CTX_SCAN)
        g_rxdco.allowance[idx] = status == 1 ? 0xFFFFFFFFu : 0u;
    RXLOG("RXDCO ::: CAL_RESTORE phyRxDCOCal status :: %d", status);
    return status;
}

uint32_t main_routine(phyrf_phy_ctx *phy, phyInput *in, uint32_t calCmd, uint32_t calMode)
{
    const phyrf_calsm_chan &ch = g_phyrf_calsm_chan;
    const uint32_t ctx = g_phyrf_cal_context;
    // The mask maps any table index onto slot 0 or 1; index 3, for example, uses slot 1.
    const uint32_t idx = ch.cur_tbl_idx & 1u;
    const phyInput saved = *in;
    // A missing flag array counts as a request to calibrate, which rules the skip out. A skip
    // still runs the two preparation operations, but neither the calibration routine nor the hold
    // calls.
    if (phyrf_rxdco_HomeSkip(g_rxdco.doCalFlagRxDCO != nullptr ? g_rxdco.doCalFlagRxDCO[0] : 1,
                             ctx,
                             g_rxdco.allowance[idx],
                             ch.cur_tbl_idx)) {
        in->bhomechan = ch.cur_tbl_idx;
        in->phyId = phy->phy_id;
        in->isSBS = phyrf_init_GetPhyRfMode() == kRfModeSbs ? 1 : 0;
        prep_ops(in);
        *in = saved;
        return 1;
    }
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    fill_input(in, phy, tx, rx);
    prep_ops(in);
    rxdco_io io{};
    io.tx2 = (uint8_t)(tx & 3u);
    io.one4 = 1;
    io.one7 = 1;
    io.area = (uint32_t)(uintptr_t)&g_area;

    phyrf_rxdco_decide_in d{};
    d.caldb_in_use = masterCalDbExist() ? 1 : 0;
    // Without a cal DB caldb_case stays 0, and the decision does not look at it.
    if (d.caldb_in_use) {
        uint32_t r = 0;
        d.caldb_case = phyrf_caldb_GetFinalCase(phy, rx, &r, kRxdcoCalType);
    }
    d.force = ch.force;
    d.context = (uint8_t)ctx;
    d.retry = g_rxdco.retry != nullptr ? g_rxdco.retry[idx] : 0;
    d.freq1 = ch.freq1;
    const uint32_t fc = phyrf_rxdco_FinalCase(&d);
    RXLOG("FC_HANDLE  finalCase before switch statement=%d, rxDCO->localrxDcoValid=%d\n", fc, g_rxdco.localrxDcoValid);
    g_rxdco.localrxDcoValid = 0;

    uint32_t status = 1;
    if (fc == PHYRF_CAL_FC_RESTORE || fc == PHYRF_CAL_FC_RESTORE_HW) {
        status = restore(phy, in, &io, rx, idx);
    } else if (fc == PHYRF_CAL_FC_FORCE_DISABLE) {
        RXLOG("rxdcoHandleFinalCase: APPLICABLE_FORCE_CAL_DISABLE starts\n");
        // With neither chain in the receive mask, status keeps its initial 1.
        for (uint8_t c = 0; c < 2; c++)
            if (rx & (1u << c))
                status = run(in, &io, PHYRF_CAL_DISABLE, c);
        RXLOG("rxdcoHandleFinalCase: APPLICABLE_FORCE_CAL_DISABLE ends\n");
    } else {
        // A case without a branch of its own also ends here, so an unexpected value is measured
        // rather than ignored.
        status = measure(phy, in, &io, calCmd, rx, idx);
    }
    RXLOG("rxdcoHandleFinalCase: end of  final case handling, *finalCase=%d, callingContext=%d ,  calls "
          "phyRxDCOCal\n",
          fc,
          ctx);
    (void)calMode;
    if (ctx == PHYRF_CAL_CTX_RETURN)
        g_rxdco.home_result[0] = 0;
    // A plain restore, a forced disable and a scan leave the flag as it was. After a failed home
    // measurement it is 1 and the allowance is 0, so the next return home is not skipped, and with
    // the cal DB in use the decision is a new measurement.
    if (ctx != PHYRF_CAL_CTX_SCAN && (fc == PHYRF_CAL_FC_NEED_CAL || fc == PHYRF_CAL_FC_RESTORE_HW))
        g_rxdco.retry[idx] = status != 1 ? 1 : 0;
    // A pending retry must not be hidden by an allowance, which would let the home skip pass over
    // it.
    if (g_rxdco.retry[idx] == 1)
        g_rxdco.allowance[idx] = 0;
    RXLOG("RxDCO cal return: foundHomeIdx:%d rxdcoCalFCSAllowance:0x%x , rxDcoRetryCntV3: %d",
          idx,
          g_rxdco.allowance[idx],
          g_rxdco.retry[idx]);
    *in = saved;
    // The hold calls follow the cases decided without a new measurement, and they take the record
    // after its restoration above.
    if (fc != PHYRF_CAL_FC_NEED_CAL && masterCalDbExist())
        hold_release(in);
    RXLOG("calSmRxDcoStandaloneNominal: callingContext=%d\n", ctx);
    return status;
}

}  // namespace

phyrf_rxdco_area *phyrf_rxdco_Area(void) { return &g_area; }

uint32_t phyrf_calsm_RxDcoStandalone(phyrf_phy_ctx *phy, uint32_t calCmd, uint32_t calMode)
{
    RXLOG("HcaHwComponentTrxKeld_Pellor_calSmRxDco::Standalone:\n");
    RXLOG("sizeof(PHYDEVLIB_RXDCO_INPUT)=%d, sizeof(PHYDEVLIB_RXDCO_OUTPUT)=%d, sizeof(PHYDEVLIB_PHY_INPUT)\n",
          PHYRF_RXDCO_INPUT_BYTES,
          PHYRF_RXDCO_OUTPUT_BYTES,
          (uint32_t)sizeof(phyInput));
    // A null PHY leaves a trace and answers 0, while a record of another PHY answers 1 because
    // there is nothing to do for it.
    if (phy == nullptr) {
        cmnos_error_trace_record();
        return 0;
    }
    phyInput *in = phyrf_calsm_PhyInput(phy);
    if (in->phyId != 0)
        return 1;
    // Without this, the first call would index through a null allowance pointer in main_routine.
    if (g_rxdco.allowance == nullptr)
        rf_RxdcoGlobalVar_Initial();
    const phyInput saved = *in;
    RXLOG("HcaHwComponentTrxKeld_Pellor_calSmRxDco::Standalone after checking\n");
    const uint32_t status = main_routine(phy, in, calCmd, calMode);
    *in = saved;
    return status;
}
