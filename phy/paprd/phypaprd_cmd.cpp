/*
 * The PAPRD command entry of the chip layer: the per-PHY state and
 * settings, the command switch, the completion poll, the band of a
 * channel, the temperature scaling factor and the completion of a
 * training (NMSE or signal-quality decision, done and fail bits).
 */
#include <cstring>

#include "phy/phycal.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_log.h"
#include "phy/phypaprd.h"
#include "phy/phypaprd_regs.h"

namespace {

// One state and one settings record serve every caller; the accessors take no PHY argument, so
// commands for different phyIds share them.
PaprdStruct g_state[1];
PaprdCalSetting g_settings[1];
// Four blocks of one word per bin. The curve fit reads them as sample counts, residues, phases and
// x sums, at offsets 0, 64, 128 and 192.
uint32_t g_raw[4 * PAPRD_BINS];

/* 16384 x 10^(2^k / 1024), rounded. */
const uint16_t kTempPow[10] = {16421, 16458, 16532, 16681, 16984, 17606, 18920, 21848, 29135, 51811};

uint32_t base_of(const phyInput *in) { return phyInBase(in); }

}  // namespace

// Ten times the NMSE, kept outside the state record, so phy_paprd_forget has to clear it by name.
int32_t nmsex10;

PaprdStruct *phy_paprd_state(void) { return &g_state[0]; }
PaprdCalSetting *phy_paprd_settings(void) { return &g_settings[0]; }
uint32_t *phy_paprd_raw(void) { return g_raw; }

void phy_paprd_static_forget(void);
void phy_paprd_gain_forget(void);
void phy_dev_MemDpdForget(void);

// Puts the module back to its start condition. The settings are zeroed as well, so they must be
// filled again before a training, and with enable at 0 the completion poll returns 2.
void phy_paprd_forget(void)
{
    memset(g_state, 0, sizeof(g_state));
    memset(g_settings, 0, sizeof(g_settings));
    memset(g_raw, 0, sizeof(g_raw));
    nmsex10 = 0;
    phy_paprd_static_forget();
    phy_paprd_gain_forget();
    phy_dev_MemDpdForget();
}

bool phy_paprd_frame_ok(const uint8_t *cmd, uint32_t tableMax)
{
    // The table limit is inclusive while the chain and GLUT limits are exclusive. cmd must not be
    // null.
    return cmd[PAPRD_FRM_CHAIN] < PAPRD_CHAINS && cmd[PAPRD_FRM_TABLE] <= tableMax && cmd[PAPRD_FRM_GLUT] < PAPRD_GLUTS;
}

// Returns 0 for 2412 to 2484 MHz, 1 for 4915 to 7130 MHz and 2 for anything else, so a caller must
// handle 2 before using the result as an index.
uint32_t phy_core_PaprdGetBandFromChan(uint32_t freq)
{
    if (freq >= 2412 && freq <= 2484)
        return 0;
    if (freq >= 4915 && freq <= 7130)
        return 1;
    PHYDEV_LOG("Invalid channel %d", freq);
    return 2;
}

// Returns 10^(x / 1024) in Q8 for dT >= 0 and its reciprocal for dT < 0, where 256 means 1.0. With
// coef 64 and dT 20, x = 16640 >> 8 = 65 and the result is 296; with dT -20 it is 221.
uint16_t phy_core_PaprdTempScaleFactor(uint32_t coef, int8_t dT)
{
    // Widened before the negation, so -128 becomes 128 instead of wrapping in 8 bits.
    const uint32_t adT = (uint32_t)(dT < 0 ? -(int32_t)dT : dT);
    const uint32_t x = (uint32_t)(((uint64_t)coef * adT * 13u) >> 8) & 0xFFFFu;
    if (x == 0)
        return 256;
    uint32_t f = 16384;
    // x is split into powers of two and the matching table factors are multiplied: 65 = 1 + 64
    // uses entries 0 and 6, giving 16421 and then 18962. The largest product, about 51700 x 51811,
    // still fits 32 bits.
    for (uint32_t k = 0; k < 10; k++)
        if (x & (1u << k))
            f = (f * kTempPow[k]) >> 14;
    if (dT >= 0)
        return (uint16_t)(f >> 6);
    /* 1 / f in Q14 by shift-and-add division. */
    int32_t rem = 16384;
    uint32_t q = 0;
    // The remainder may go negative; its sign decides whether the next quotient bit is added or
    // taken back. For f = 18962 q runs 8192, 12288, 14336, 13312 and ends at 14156, which is 221
    // in Q8.
    for (uint32_t k = 1; k <= 12 && rem != 0; k++) {
        if (rem > 0) {
            rem -= (int32_t)(f >> k);
            q += 1u << (14 - k);
        } else {
            rem += (int32_t)(f >> k);
            q -= 1u << (14 - k);
        }
    }
    return (uint16_t)((q & 0xFFFFu) >> 6);
}

// Returns 2 while DPD is not enabled, 0 while a chain is still missing or no chain is selected,
// and 1 when all are ready. The channel and chain mask are refreshed even when it returns early.
uint32_t phy_paprd_device_GetComplete(phyInput *in)
{
    PaprdStruct *s = phy_paprd_state();
    s->channel = (uint16_t)phyInFreq1(in);
    s->validChainMask = in->txChMask;
    PHYDEV_LOG("phy_paprd_device_GetComplete: phyId %d channel %d, enable %d phyInput CM %d  validmask %d",
               in->phyId,
               s->channel,
               s->enable,
               in->txChMask,
               s->validChainMask);
    if (s->enable == 0)
        return 2;
    if (s->validChainMask == 0)
        return 0;
    uint32_t done = 0;
    // Bit 0 of this register is the one phy_core_PaprdEnableDPD sets for each chain in the mask.
    for (uint32_t c = 0; c < PAPRD_CHAINS; c++)
        if ((s->validChainMask & (1u << c)) && (cal_rd(base_of(in) + PAPRD_CTRL_L(c)) & 1u))
            done |= 1u << c;
    PHYDEV_LOG("--Z9--PAPRD: dpdComplete validmask 0x%lx phyInput->validChainMask 0x%x", done, s->validChainMask);
    // All selected chains must be ready: mask 3 with only chain 1 ready gives done = 2 and the
    // answer 0.
    return done == (s->validChainMask & 3u) ? 1u : 0u;
}

void phy_core_PaprdEnableDPD(phyInput *in, uint32_t maxPwr, uint32_t minPwr)
{
    PaprdStruct *s = phy_paprd_state();
    const PaprdCalSetting *cs = phy_paprd_settings();
    const uint32_t b = base_of(in);
    PHYDEV_LOG("DPD target Power Max = %d , Target Power Min = %d", maxPwr, minPwr);
    for (uint32_t c = 0; c < PAPRD_CHAINS; c++) {
        if (!(in->txChMask & (1u << c)))
            continue;
        uint32_t v = cal_rd(b + PAPRD_CTRL_L(c));
        // Keeps bits 7 to 23, puts the maximum power in the top byte and sets bit 0; bits 1 to 6
        // are cleared. The minimum goes to the low byte of the next word.
        v = (v & 0x00FFFF80u) | ((maxPwr & 0xFFu) << 24) | 1u;
        cal_wr(b + PAPRD_CTRL_L(c), v);
        cal_field(b + PAPRD_CTRL_L(c) + 4u, 0, 8, minPwr);
    }
    cal_set(b + PAPRD_TRAIN_EN, 3u);
    cal_wr(b + PAPRD_TRAIN_PWR, cs->trainPwr);
    if (cs->postScaling) {
        // Selects the second half of the band tables from 5945 MHz upward.
        const uint32_t half = phyInFreq1(in) >= 5945 ? 1u : 0u;
        for (uint32_t c = 0; c < PAPRD_CHAINS; c++) {
            const uint32_t r = b + PAPRD_EDPD_CTRL_9_L(c);
            cal_set(r, 0x01010101u);
            cal_set(r + 4u, 0x01010101u);
            // The multiplication copies one byte into all four lanes, so 0x20 becomes 0x20202020.
            // A value above 255 would carry into the neighbouring lane.
            const uint32_t ps = cs->dpdPostScalingValue[half][c] * 0x01010101u;
            cal_wr(r + 8u, ps);
            cal_wr(r + 12u, ps);
        }
    }
    // Bits 8 to 12, 15 and 20 to 23 survive, bits 13 and 14 are set and the rest is cleared.
    cal_wr(b + PAPRD_XPA_GC0, (cal_rd(b + PAPRD_XPA_GC0) & 0xF09F00u) | 0x6000u);
    cal_wr(b + PAPRD_XPA_GC1, (cal_rd(b + PAPRD_XPA_GC1) & 0xF09F00u) | 0x6000u);
    // From here on phy_paprd_device_GetComplete looks at the chain registers instead of returning
    // 2.
    s->enable = 1;
    for (uint32_t c = 0; c < PAPRD_CHAINS; c++)
        for (uint32_t t = 0; t < PAPRD_TABLES; t++)
            PHYDEV_LOG("ch%d Glut%d: sq_idx_hw=%d, SQ_VAL=%d, nmse=%d",
                       c,
                       t,
                       s->tableResult[c][t].sq_idx_hw,
                       s->tableResult[c][t].SQ,
                       s->tableResult[c][t].nmsex10);
}

// On entry training_done_for_curr_table_idx carries the signal-quality verdict; for memory DPD the
// NMSE check may still withdraw it. Returns 1 only for an accepted training.
uint32_t phy_core_PaprdLoopbackTrainingComplete(phyInput *in, uint8_t *resp)
{
    PaprdStruct *s = phy_paprd_state();
    const PaprdCalSetting *cs = phy_paprd_settings();
    const uint32_t ch = s->txChain & 1u, tb = s->tableIndex & 7u;
    uint32_t result = 0;
    if (s->training_done_for_curr_table_idx) {
        if (s->paprdType == 1) {
            PHYDEV_LOG("******Memory DPD");
            const int32_t lim = (int32_t)cs->nmseLimit * 10;
            // The NMSE is better the lower it is. With a limit of -30, lim is -300: -310 passes
            // and -285 fails.
            if (nmsex10 > lim) {
                PHYDEV_LOG("DPD NMSE check fail : nmsex10 = %d nmselimitx10 = %d", nmsex10, lim);
                // Clearing the flag keeps the done bit below from being set and shows the failure
                // in resp[3].
                s->training_done_for_curr_table_idx = 0;
            } else {
                PHYDEV_LOG("DPD NMSE check pass : nmsex10 = %d nmselimitx10 = %d", nmsex10, lim);
                result = 1;
            }
        } else {
            if (!cs->curveFit[ch]) {
                PHYDEV_LOG("******Memless DPD_curve fitting off");
                phy_core_PaprdCalcGainFxp(in, phy_paprd_raw());
            } else {
                PHYDEV_LOG("******Memless DPD_curve fitting on");
                phy_core_PaprdProcessTrainingDataWithCurveFit(in, phy_paprd_raw());
            }
            result = 1;
        }
        PHYDEV_LOG("SQ is %lu and update DPD table", s->SQ);
        // Also reached after a failed NMSE check, so an entry in tableResult does not prove that
        // the table was accepted.
        s->tableResult[ch][tb].sq_idx_hw = (uint16_t)s->sq_idx_hw;
        s->tableResult[ch][tb].nmsex10 = (int16_t)nmsex10;
        s->tableResult[ch][tb].SQ = s->SQ;
    } else {
        PHYDEV_LOG(" SQ > SQ limit, DPD cal failed at chain %d and table index %d", ch, tb);
        PHYDEV_LOG(" SQ = %lu", s->SQ);
        // A failure during a DAC gain recalibration does not set the fail bit here.
        if (!s->DynDacRecalStatus)
            s->failMask[ch] |= 1u << tb;
        // Memory DPD at a bandwidth index above 2 closes the table at once: fail and done are both
        // set, whatever the recalibration state.
        if (phyBwCodeToIdx(in->bwCode) > 2 && s->paprdType == 1) {
            s->failMask[ch] |= 1u << tb;
            s->doneMask[ch] |= 1u << tb;
            s->warmpacket_cnt = 0;
        }
    }
    // Has to follow the NMSE check, which may have cleared the flag.
    if (s->training_done_for_curr_table_idx)
        s->doneMask[ch] |= 1u << tb;
    // Only bytes 0 to 4 are used; command 10 answers in bytes 5 and 6.
    if (resp != nullptr) {
        resp[0] = s->phyId;
        resp[1] = s->sq_idx_sw;
        resp[2] = s->tableUpdated;
        resp[3] = s->training_done_for_curr_table_idx;
        resp[4] = (uint8_t)result;
    }
    // Runs after success and failure alike, so the capture is stopped and the settings are
    // restored on both paths.
    phy_dev_phydbg_capture_stop(in);
    phy_paprd_device_RestoreMeasRegs(in);
    phy_paprd_device_LogTrainingIndex(in->phyId);
    phy_paprd_RestorePreCalSettings(in);
    PHYDEV_LOG(" done = %x fail=%d", s->doneMask[ch], s->failMask[ch]);
    return result;
}

// A return of 1 does not prove that work was done: a null in or cmd, an unknown command and the
// handlers without a result give 1 too. Commands 3, 5, 7, 10, 12 and 14 pass on their handler's
// value.
uint32_t phyPaprdCmd_ravelx(phyInput *in, void *a1, void *a2)
{
    const uint8_t *cmd = (const uint8_t *)a1;
    uint8_t *resp = (uint8_t *)a2;
    if (in == nullptr || cmd == nullptr)
        return 1;
    switch (cmd[PAPRD_FRM_CMD]) {
    case 1: phy_core_PaprdEnableDPD(in, cmd[PAPRD_FRM_TPWR_MAX], cmd[PAPRD_FRM_TPWR_MIN]); return 1;
    case 2: phy_paprd_device_HwDisableAll(in); return 1;
    case 3: return phy_dev_MmPaprdHwReset(in);
    case 4: phy_paprd_StopTraining(in); return 1;
    case 5: return phy_paprd_device_InitStaticSettings(in, cmd);
    case 6: phy_paprd_device_ResetPaprdTraining(in); return 1;
    case 7: return phy_paprd_device_TrainingStatus(in);
    case 8: phy_paprd_RestorePreCalSettings(in); return 1;
    case 9: phy_paprd_device_PopulatePaprdTables(in); return 1;
    case 10: return phy_paprd_device_GetGlutIdxFromTgtPwr_lumox(in, cmd, resp);
    case 11: phy_paprd_device_SetTrainingDacGain(in); return 1;
    case 12: return phy_paprd_device_GetComplete(in);
    case 13: phy_paprd_ConfigTempScaling(in, phyRd32(cmd + PAPRD_FRM_WORD)); return 1;
    case 14: return phy_core_PaprdLoopbackTrainingComplete(in, resp);
    // The same enable as command 1, with the power limits from the settings instead of the frame.
    case 15:
        phy_core_PaprdEnableDPD(in, phy_paprd_settings()->dpdTgtPwrMax, phy_paprd_settings()->dpdTgtPwrMin);
        return 1;
    case 16: {
        // The temperature step is a signed byte: 0xEC in the frame means -20.
        const uint16_t f = phy_core_PaprdTempScaleFactor(phyRd32(cmd + PAPRD_FRM_WORD), (int8_t)cmd[PAPRD_FRM_DT]);
        if (resp != nullptr)
            phyWr32(resp, f);
        return 1;
    }
    case 17: phyrf_paprd_post_processing(in); return 1;
    default: return 1;
    }
}
