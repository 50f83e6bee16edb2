/*
 * This chip's PAPRD object (hca_HwComponentTrx_paprd.h): the training
 * operations over the chip layer's PAPRD device commands, the board-data
 * PAPRD answers and the table walk of a training run.
 *
 * Every operation selects the caller's PHY handle first (the PHY input
 * record then describes that PHY).  Board-data bytes are read from the
 * PHY's PAPRD section; chain and table numbers from a command are checked
 * before they index a record.
 */
#include <array>
#include <cstring>

#include "phy/hca_HwComponentTrx_paprd.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/phydev.h"
#include "phy/phypaprd.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_mc_paprd.h"
#include "phy/phyrf_reset.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define PAPRD_LOG_MODULE 3u
#define PAPRD_LOG_LEVEL 3u

namespace {

/* Slots this chip overrides. */
enum : uint32_t {
    SLOT_HW_DISABLE = 3,
    SLOT_TABLE_STATUS = 4,
    SLOT_TRAINING_STATUS = 6,
    SLOT_STOP_TRAINING = 8,
    SLOT_GAIN_IDX = 13,
    SLOT_PHY_ID_OP = 14,
    SLOT_COMPLETE = 27,
    SLOT_SELECT_A = 30,
    SLOT_PHY_ID_OP_B = 35,
    SLOT_RESTORE_PRE_CAL = 36,
    SLOT_CHECK_RESULT = 37,
    SLOT_POPULATE = 38,
    SLOT_CHANGE_INDEX = 39,
    SLOT_CAL_COMPLETE = 40,
    SLOT_ENABLE_DPD = 41,
    SLOT_FTM_CONTROL = 42,
    SLOT_TUNING = 44,
    SLOT_CHAN_RANGE = 46,
    SLOT_DPD_ENABLE = 47,
    SLOT_LOAD_BDF = 45,
    SLOT_TEMP_RECAL_CFG = 49,
    SLOT_ATTEMPT_LIMIT = 50,
    SLOT_SELECT_B = 51,
    SLOT_TEMP_SCALE_WORD = 56,
    SLOT_TEMP_SCALE_PROGRAM = 57,
    SLOT_THERMAL_SCALING = 58,
    SLOT_THERMAL_SLOPE = 59,
    SLOT_IGNORED_WORD = 60,
    SLOT_UNREAD_BYTE = 62,
    SLOT_ZERO = 68,
    SLOT_MEM_DPD_ENABLE = 69,
    SLOT_SELECT_C = 70,
    SLOT_RESTORE = 64,
    SLOT_START = 81,
    SLOT_STEP_INIT = 82,
    SLOT_CHECK_RETRIES = 83,
    SLOT_STEP_XMIT = 84,
    SLOT_STEP_DATA = 85,
    SLOT_STEP_TEARDOWN = 88,
    SLOT_STEP_MEM_DPD = 89,
    SLOT_STEP_NOOP = 86,
    SLOT_STEP_ENABLE = 87,
    SLOT_PROCESS_MEM_DPD = 61,
    SLOT_CANCEL_TIMER = 90,
    SLOT_START_TIMER = 91,
    SLOT_FRAME_COMPLETED = 94,
    SLOT_ABORT = 92,
    SLOT_FRAME_STARTED = 93,
    SLOT_MEM_DPD_DONE = 95,
    SLOT_RECOVERY_ALLOWED = 97,
    SLOT_DONE_STATUS = 98,
    SLOT_CAL_ENABLE_MASK = 103,
};
/* Calibration types of the DPD tables. */
constexpr uint32_t k_caltype_memless = 13, k_caltype_mem = 14;
/* The recovery-disable bit of the debug flags. */
constexpr uint32_t k_dbg_no_recovery = 1u << 31;
constexpr uint16_t k_chan_home = 0x8u;
/* The PAPRD selector's kind of the done-status command. */
constexpr uint32_t k_kind_done_status = 2;

/* The chip layer's PAPRD device command codes. */
enum : uint8_t {
    DEV_TABLE_STATUS = 1,
    DEV_DISABLE = 2,
    DEV_RESET_TABLES = 3,
    DEV_STOP = 4,
    DEV_TRAINING_STATUS = 7,
    DEV_RESTORE_PRE_CAL = 8,
    DEV_POPULATE = 9,
    DEV_GAIN_IDX = 10,
    DEV_TRAINING_GAIN = 11,
    DEV_COMPLETE = 12,
    DEV_PROGRAM_WORD = 13,
    DEV_CHECK_RESULT = 14,
    DEV_ENABLE = 15,
    DEV_READ_WORD = 16,
};
constexpr uint32_t k_dev_phy_id_op = 272, k_dev_mem_complete = 277;
constexpr uint32_t k_fw_mode_ftm = 1;
constexpr uint32_t k_attempt_limit = 3;
constexpr uint8_t k_band_24g = 1;
constexpr uint32_t k_gain_hi = 6, k_gain_lo = 5;
constexpr uint32_t k_tuning_loopback = 0, k_tuning_timing = 1;

hcaPaprdBdfParams g_bdf[PHYRF_MAX_PHYS];
hcaDpdSettings g_settings;
uint8_t g_blk[PAPRD_FRAME_BYTES];
uint8_t g_resp[PAPRD_RESP_BYTES];
/* The chain and table whose per-table work was reset last. */
uint8_t g_last_pair[2] = {0xFF, 0xFF};

phyrf_phy_ctx *handle(uint32_t w) { return hcaWordPtr<phyrf_phy_ctx>(w); }
uint32_t phy_of(const phyrf_phy_ctx *h) { return h != nullptr && h->phy_id < PHYRF_MAX_PHYS ? h->phy_id : 0u; }
bool ftm_mode() { return platform_get_fw_mode() == k_fw_mode_ftm; }

void select(phyrf_phy_ctx *h)
{
    if (h != nullptr)
        hwsBind(h, 0);
}

/* Runs device command code with a zeroed block (filled by fill) and, when
 * asked, a zeroed response. */
template <typename F>
uint32_t dev(uint8_t code, F fill, uint8_t *resp = nullptr)
{
    memset(g_blk, 0, sizeof g_blk);
    g_blk[PAPRD_FRM_CMD] = code;
    fill(g_blk);
    if (resp != nullptr)
        memset(resp, 0, PAPRD_RESP_BYTES);
    return phyDevPaprdCmd(g_blk, resp);
}
uint32_t dev(uint8_t code)
{
    return dev(code, [](uint8_t *) {});
}

/* The 5 GHz board section's byte of the expected DPD table range; 0
 * without a board image. */
constexpr uint32_t k_bdf_band_5g = 0, k_bdf_tables_at = 4555;
uint8_t band_tables_byte()
{
    const uint8_t *p = phyrf_bdf_at(phyrf_bdf_view_current(), k_bdf_band_5g, k_bdf_tables_at, 1);
    return p != nullptr ? *p : 0u;
}

uint32_t table_set_byte() { return phyrf_reset_struct_get()->cur_tbl_idx; }

const uint8_t *section(uint32_t phy) { return g_bdf[phy < PHYRF_MAX_PHYS ? phy : 0].section; }

/* Resets the work of a new table (chain and table differ from the last
 * pair). */
void reset_table_work(PaprdStruct *s)
{
    if (g_last_pair[0] != s->txChain || g_last_pair[1] != s->tableIndex) {
        s->tableSetCounter = 12;
        s->training_done_for_curr_table_idx = 0;
        s->tableUpdated = 0;
        s->curveFitError = 0;
    }
    g_last_pair[0] = s->txChain;
    g_last_pair[1] = s->tableIndex;
}

}  // namespace

hcaPaprdBdfParams *hcaPaprdBdf(uint32_t phy_id) { return &g_bdf[phy_id < PHYRF_MAX_PHYS ? phy_id : 0]; }

hcaDpdSettings *hcaDpdSettingsGet(void) { return &g_settings; }

void hcaPaprdForget(void)
{
    for (hcaPaprdBdfParams &b : g_bdf)
        b = hcaPaprdBdfParams{};
    g_settings = hcaDpdSettings{};
    g_last_pair[0] = g_last_pair[1] = 0xFF;
}

HcaHwSubComponent *hcaTrxPaprdCreate(void) { return new HcaHwComponentTrxKeld_Pellor_paprd; }

/* ---- device commands ----------------------------------------------------------------------- */

void HcaHwComponentTrxKeld_Pellor_paprd::HwDisable(phyrf_phy_ctx *h)
{
    select(h);
    (void)dev(ftm_mode() ? DEV_RESET_TABLES : DEV_DISABLE);
}

uint32_t HcaHwComponentTrxKeld_Pellor_paprd::GetTrainingStatus(phyrf_phy_ctx *h)
{
    select(h);
    return dev(DEV_TRAINING_STATUS);
}

void HcaHwComponentTrxKeld_Pellor_paprd::StopTraining(phyrf_phy_ctx *h)
{
    select(h);
    (void)dev(DEV_STOP);
}

uint32_t HcaHwComponentTrxKeld_Pellor_paprd::GetTrainingGainIdx(phyrf_phy_ctx *h, uint8_t chain, uint8_t table,
                                                                uint16_t *gain)
{
    select(h);
    const uint32_t rc = dev(
        DEV_GAIN_IDX,
        [chain, table](uint8_t *b) {
            b[PAPRD_FRM_CHAIN] = chain;
            b[PAPRD_FRM_TABLE] = table;
        },
        g_resp);
    if (gain != nullptr)
        *gain = (uint16_t)((uint32_t)g_resp[k_gain_hi] << 8 | g_resp[k_gain_lo]);
    return rc;
}

uint32_t HcaHwComponentTrxKeld_Pellor_paprd::GetComplete(phyrf_phy_ctx *h)
{
    select(h);
    return dev(DEV_COMPLETE) & 0xFFu;
}

void HcaHwComponentTrxKeld_Pellor_paprd::RestorePreCalSettings(phyrf_phy_ctx *h)
{
    select(h);
    (void)dev(DEV_RESTORE_PRE_CAL);
}

uint32_t HcaHwComponentTrxKeld_Pellor_paprd::CheckTrainingResult(phyrf_phy_ctx *h)
{
    select(h);
    return dev(
               DEV_CHECK_RESULT, [](uint8_t *) {}, g_resp) &
           0xFFu;
}

void HcaHwComponentTrxKeld_Pellor_paprd::PopulatePaprdTables(phyrf_phy_ctx *h)
{
    select(h);
    const PaprdStruct *s = phy_paprd_state();
    WLAN_LOG(PAPRD_LOG_MODULE,
             PAPRD_LOG_LEVEL,
             "phy_paprd_device_PopulatePaprdTables : chain %d tableIndex %d paprdType %d",
             s->txChain,
             s->tableIndex,
             s->paprdType);
    (void)dev(DEV_POPULATE);
}

void HcaHwComponentTrxKeld_Pellor_paprd::EnableDpd(phyrf_phy_ctx *h)
{
    select(h);
    if (h == nullptr || h->phy_id != 0)
        return;
    phyrf_paprd_ctx *ctx = phyrf_mc_PaprdCtx(0);
    const PaprdStruct *s = phy_paprd_state();
    for (uint32_t c = 0; c < PHYRF_PAPRD_CHAINS_MAX; c++)
        ctx->paprd_done[c] = s->doneMask[c];
    (void)dev(DEV_ENABLE);
}

/* ---- the table walk ------------------------------------------------------------------------ */

HcaHwComponentTrxKeld_Pellor_paprd::range HcaHwComponentTrxKeld_Pellor_paprd::TrainingRange(uint32_t phy_id)
{
    const uint32_t set = table_set_byte();
    if (phyDevGetGlobalInput()->bandCode == k_band_24g)
        return set == 1 ? range{4, 7} : range{0, 3};
    if (set == 1)
        return {8, 15};
    (void)phy_id;
    /* The 5 GHz board section's expected table range: upper nibble the
     * highest index, lower nibble the lowest. */
    const uint8_t b = band_tables_byte();
    if (b == 0)
        return {0, 7};
    const uint32_t hi = b >> 4, lo = b & 0x0Fu;
    return {lo < hi ? lo : hi, hi};
}

uint32_t HcaHwComponentTrxKeld_Pellor_paprd::NextUntrainedIndex(uint32_t chain, uint32_t lo, uint32_t hi)
{
    if (lo > hi || chain >= PAPRD_CHAINS)
        return PHYRF_PAPRD_NO_TABLE;
    const uint32_t done = phy_paprd_state()->doneMask[chain];
    for (uint32_t i = lo; i <= hi && i < 32u; i++)
        if ((done & (1u << i)) == 0)
            return i;
    return PHYRF_PAPRD_NO_TABLE;
}

uint32_t HcaHwComponentTrxKeld_Pellor_paprd::CheckCalibrationFailure(uint32_t phy_id)
{
    PaprdStruct *s = phy_paprd_state();
    const uint32_t set = table_set_byte();
    const uint32_t mask = set == 0 ? 0x0Fu : 0xF0u;
    uint32_t chain = PAPRD_CHAINS;
    for (uint32_t c = 0; c < PAPRD_CHAINS; c++) {
        WLAN_LOG(PAPRD_LOG_MODULE,
                 PAPRD_LOG_LEVEL,
                 "halphyPaprdCheckCalibrationFailure : chain %d training_done_table %d training_fail_table %d mask "
                 "0x%8x",
                 c,
                 s->doneMask[c],
                 s->failMask[c],
                 mask);
        if (s->failMask[c] != 0) {
            chain = c;
            break;
        }
    }
    if (chain == PAPRD_CHAINS)
        return 0;
    if (set == 0) {
        s->doneMask[chain] &= 0x0Fu;
        s->failMask[chain] &= 0x0Fu;
        WLAN_LOG(PAPRD_LOG_MODULE,
                 PAPRD_LOG_LEVEL,
                 "halphyPaprdCheckCalibrationFailure : chain %d training_done_table %d training_fail_table %d mask "
                 "0x%8x",
                 chain,
                 s->doneMask[chain],
                 s->failMask[chain],
                 mask);
    }
    const phyrf_paprd_ctx *ctx = phyrf_mc_PaprdCtx(phy_id);
    s->doneMask[chain] &= mask & ~s->failMask[chain];
    WLAN_LOG(PAPRD_LOG_MODULE,
             PAPRD_LOG_LEVEL,
             "halphyPaprdCheckCalibrationFailure : chain %d training_done_table %d training_fail_table %d retry_dpd %d",
             chain,
             s->doneMask[chain],
             s->failMask[chain],
             ctx->retry_dpd);
    s->failMask[chain] = 0;
    return (uint8_t)ctx->retry_dpd <= 6u ? 1u : 0u;
}

uint32_t HcaHwComponentTrxKeld_Pellor_paprd::ChangeTrainingIndex(phyrf_phy_ctx *h)
{
    select(h);
    PaprdStruct *s = phy_paprd_state();
    phyrf_paprd_ctx *ctx = phyrf_mc_PaprdCtx(phy_of(h));
    range r = TrainingRange(phy_of(h));
    if (s->fixedIndexMode)
        r = {0, 0};
    const uint32_t tx = phyDevGetGlobalInput()->txChMask;
    uint32_t chain = PAPRD_CHAINS;
    for (uint32_t c = 0; c < PAPRD_CHAINS && chain == PAPRD_CHAINS; c++) {
        if ((tx & (1u << c)) == 0)
            continue;
        const uint32_t idx = NextUntrainedIndex(c, r.lo, r.hi);
        s->tableIndex = (uint8_t)idx;
        if (idx >= r.lo && idx <= r.hi)
            chain = c;
    }
    if (chain == PAPRD_CHAINS) {
        if (CheckCalibrationFailure(phy_of(h)) == 1)
            return 1;
        s->calComplete = 1;
        WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "PAPRD Calibration complete");
        s->tableIndex = (uint8_t)r.lo;
        return 0;
    }
    s->txChain = (uint8_t)chain;
    reset_table_work(s);
    uint16_t gain = 0;
    (void)GetTrainingGainIdx(h, s->txChain, s->tableIndex, &gain);
    s->tx_gain_idx = (uint8_t)gain;
    ctx->curChain = s->txChain;
    ctx->curTable = s->tableIndex;
    s->paprdType = ctx->paprdType;
    WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "ChangeTrainingIndex : paprdType %d", ctx->paprdType);
    s->trainingStarted = 1;
    if (s->fixedIndexMode)
        s->tx_gain_idx = ctx->fixedGainIdx;
    (void)dev(DEV_TRAINING_GAIN);
    WLAN_LOG(PAPRD_LOG_MODULE,
             PAPRD_LOG_LEVEL,
             "PAPRDTUNING: Channel %d chainIdx %d glutIdx %d gainIdx %d\n",
             phyrf_cs_state_get()->cur_chan.mhz,
             s->txChain,
             s->tableIndex,
             s->tx_gain_idx);
    return 0;
}

uint32_t HcaHwComponentTrxKeld_Pellor_paprd::GetCalibrationComplete(phyrf_phy_ctx *h)
{
    select(h);
    const PaprdStruct *s = phy_paprd_state();
    WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "PAPRD Calibration complete %d", s->calComplete);
    if (s->calComplete == 0)
        return 0;
    if (s->paprdType != 0) {
        uint8_t one = 1;
        (void)phyDevCallG(k_dev_mem_complete, &one, nullptr);
    }
    return s->calComplete;
}

/* ---- board-data answers and settings ------------------------------------------------------- */

void HcaHwComponentTrxKeld_Pellor_paprd::FtmControl(phyrf_phy_ctx *h, uint16_t channel, uint32_t enable)
{
    select(h);
    const uint8_t en = (uint8_t)enable;
    if (h != nullptr && h->phy_id == 0) {
        g_settings.enable = en;
        g_bdf[0].enable = en;
        phy_paprd_state()->enable = en;
        WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "PAPRD phy_core_set_paprd_enable : enable %d \n", en);
    }
    WLAN_LOG(PAPRD_LOG_MODULE,
             PAPRD_LOG_LEVEL,
             "HwComponentTrxKeld_paprd::FtmControl : channel %d dpd_enable %d \n",
             channel,
             en);
    if (ftm_mode() && dev(DEV_COMPLETE) == 1)
        (void)dev(DEV_DISABLE);
}

void HcaHwComponentTrxKeld_Pellor_paprd::SetTuningParam(phyrf_phy_ctx *h, uint32_t kind, uint8_t value, uint8_t glut)
{
    select(h);
    if (kind == k_tuning_timing) {
        phy_paprd_state()->tuningOverride = value;
        WLAN_LOG(
            PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "PAPRDTUNING: SETTING - Timing Delay | Glut %d Value %d\n", glut, value);
    } else if (kind == k_tuning_loopback) {
        WLAN_LOG(PAPRD_LOG_MODULE,
                 PAPRD_LOG_LEVEL,
                 "PAPRDTUNING: SETTING - LoopBack Attn | Glut %d Value %d\n",
                 glut,
                 value);
    }
}

void HcaHwComponentTrxKeld_Pellor_paprd::GetDpdChannelRange(phyrf_phy_ctx *h, uint32_t *start, uint32_t *end)
{
    select(h);
    const uint8_t *sec = section(phy_of(h));
    const uint32_t s = phyRd16(sec + HCA_PAPRD_BDF_DPD_START), e = phyRd16(sec + HCA_PAPRD_BDF_DPD_END);
    const bool both = s != 0 && e != 0;
    if (start != nullptr)
        *start = both ? s : 0u;
    if (end != nullptr)
        *end = both ? e : 0u;
    WLAN_LOG(PAPRD_LOG_MODULE,
             PAPRD_LOG_LEVEL,
             "PAPRD PHY ID %d start %d end %d chan start %d chan end %d \n",
             phy_of(h),
             s,
             e,
             both ? s : 0u,
             both ? e : 0u);
}

uint32_t HcaHwComponentTrxKeld_Pellor_paprd::GetDPDEnable(phyrf_phy_ctx *h)
{
    select(h);
    const uint32_t bdf = section(phy_of(h))[HCA_PAPRD_BDF_ENABLE];
    const uint32_t en = ftm_mode() ? (bdf != 0 || phy_paprd_state()->enable != 0 ? 1u : 0u) : bdf;
    WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "PAPRD PHY ID %d GetDPDEnable() DPD enable %d", phy_of(h), en);
    return en;
}

uint32_t HcaHwComponentTrxKeld_Pellor_paprd::GetDpdTempRecalCfg(phyrf_phy_ctx *h, uint8_t *threshold)
{
    select(h);
    const uint8_t *sec = section(phy_of(h));
    const uint32_t on = sec[HCA_PAPRD_BDF_TEMP_RECAL];
    if (on != 0 && threshold != nullptr)
        *threshold = sec[HCA_PAPRD_BDF_TEMP_DELTA] != 0 ? sec[HCA_PAPRD_BDF_TEMP_DELTA] : HCA_PAPRD_TEMP_DELTA_DEFAULT;
    return on;
}

uint32_t HcaHwComponentTrxKeld_Pellor_paprd::TempScaleWord(phyrf_phy_ctx *h, uint32_t slope, uint32_t delta,
                                                           uint32_t *result)
{
    select(h);
    (void)dev(
        DEV_READ_WORD,
        [slope, delta](uint8_t *b) {
            phyWr32(b + PAPRD_FRM_WORD, slope);
            b[PAPRD_FRM_DT] = (uint8_t)delta;
        },
        g_resp);
    const uint32_t w = phyRd32(g_resp);
    if (result != nullptr)
        *result = w;
    return w;
}

void HcaHwComponentTrxKeld_Pellor_paprd::ProgramTempScale(phyrf_phy_ctx *h, uint32_t value)
{
    select(h);
    (void)dev(DEV_PROGRAM_WORD, [value](uint8_t *b) { phyWr32(b + PAPRD_FRM_WORD, value); });
}

uint32_t HcaHwComponentTrxKeld_Pellor_paprd::GetCalEnableMask(phyrf_phy_ctx *h)
{
    const uint32_t m = (GetDPDEnable(h) * 2u) & 0xFEu;
    WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "GetCalEnableMask: calEnableMask = 0x%x", m);
    return m;
}

/* ---- calibration steps ------------------------------------------------------------------ */

namespace {
/* The last table a retry pass chose: PHY, chain and table. */
uint8_t g_last_training[3];
}  // namespace

void HcaHwComponentTrxKeld_Pellor_paprd::CheckRetries(phyrf_phy_ctx *h)
{
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(h));
    if (c->retry_dpd < c->retryLimit) {
        (void)ChangeTrainingIndex(h);
        (void)Slot(SLOT_PHY_ID_OP_B, std::array<uint32_t, HCA_OP_ARGS>{hcaPtrWord(h)}.data());
        c->step = PHYRF_PAPRD_SM_SEND_FRAME;
    } else {
        WLAN_LOG(PAPRD_LOG_MODULE,
                 PAPRD_LOG_LEVEL,
                 "PAPRD: Aborting Excess Retries. retry_dpd %d, Tx_Err %d",
                 c->retry_dpd,
                 c->txErrCount);
        c->step = PHYRF_PAPRD_SM_STOP;
    }
    const PaprdStruct *s = phy_paprd_state();
    g_last_training[0] = (uint8_t)phy_of(h);
    g_last_training[1] = s->txChain;
    g_last_training[2] = s->tableIndex;
}

void HcaHwComponentTrxKeld_Pellor_paprd::StepEnable(phyrf_phy_ctx *h)
{
    EnableDpd(h);
    phyrf_mc_PaprdDpdEnabled(h);
    select(h);
    phyrf_mc_PaprdCtx(phy_of(h))->step = PHYRF_PAPRD_SM_STOP;
}

void HcaHwComponentTrxKeld_Pellor_paprd::CancelTimer(phyrf_phy_ctx *h)
{
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(h));
    if (c->startTimerArmed != 0) {
        c->startTimerArmed = 0;
        const wal_channel &ch = phyrf_cs_state_get()->cur_chan;
        WLAN_LOG(PAPRD_LOG_MODULE,
                 PAPRD_LOG_LEVEL,
                 "PAPRD Calibration : Cancel Timer channel %d home chan %d",
                 ch.mhz,
                 (ch.flags & k_chan_home) != 0 ? 1u : 0u);
        (void)cmnos_timer_disarm(&c->startTimer);
    }
    c->timerRequest = 0;
    phyrf_mc_StopTempTimer(h);
}

void HcaHwComponentTrxKeld_Pellor_paprd::AbortCalibration(phyrf_phy_ctx *h)
{
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(h));
    const wal_channel &ch = phyrf_cs_state_get()->cur_chan;
    WLAN_LOG(PAPRD_LOG_MODULE,
             PAPRD_LOG_LEVEL,
             "PAPRD: DPD calibration aborted on chain %d, tableIdx %d, channel %d, state %d, "
             "new_channel_change_request %d home %d ",
             c->curChain,
             c->curTable,
             ch.mhz,
             c->step,
             0u,
             (ch.flags & k_chan_home) != 0 ? 1u : 0u);
    if (c->step == PHYRF_PAPRD_SM_IDLE)
        return;
    c->abortFlag = 1;
    c->abortCount++;
    c->extWord = 0;
    WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "PAPRD: DPD calibration aborted on channel %d", ch.mhz);
    c->step = PHYRF_PAPRD_SM_STOP;
    phyrf_mc_PaprdRunSm(h);
}

void HcaHwComponentTrxKeld_Pellor_paprd::TrainingFrameStarted(phyrf_phy_ctx *h, const phyrf_paprd_frame_start *ev)
{
    if (ev == nullptr || ev->status != 1)
        return;
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(h));
    c->trainingStatus = 0;
    const uint32_t w = hcaPtrWord(h);
    if (ev->abort == 0 && ev->flushed == 0 && ev->homeChannel != 0) {
        if (hcaTrxCmd_11203(w) != 0) {
            WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "PAPRD: phyrf_paprd_TrainingStatus success");
            c->trainingStatus = 1;
        } else {
            WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, " PAPRD: phyrf_paprd_TrainingStatus fail");
        }
        select(h);
        return;
    }
    select(h);
    c->abortFlag = 1;
    WLAN_LOG(PAPRD_LOG_MODULE,
             PAPRD_LOG_LEVEL,
             "PAPRD: Aborted. Status %d abort_ppdu %d cur_tbl_idx %d",
             ev->abort,
             ev->flushed,
             table_set_byte());
}

void HcaHwComponentTrxKeld_Pellor_paprd::RestorePaprd(phyrf_phy_ctx *h, uint32_t cal_type)
{
    select(h);
    const phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(h));
    if (cal_type != k_caltype_memless && cal_type != k_caltype_mem) {
        WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "RestorePaprd : Invalid caltype %d ", cal_type);
        return;
    }
    if ((cal_type == k_caltype_memless) != (c->paprdType == 0))
        return;
    WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "RestorePaprd : caltype %d ", cal_type);
    if (cal_type == k_caltype_mem) {
        WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "*********** RestorePaprd : caltype %d ", cal_type);
        WLAN_LOG(PAPRD_LOG_MODULE,
                 PAPRD_LOG_LEVEL,
                 "*********** RestoreMemPaprd : caltype %d channel %d paprdType %d",
                 cal_type,
                 phyrf_cs_state_get()->cur_chan.mhz,
                 c->paprdType);
        phy_paprd_state()->paprdType = c->paprdType;
    }
}

namespace {
constexpr uint8_t DEV_INIT_STATIC = 5, DEV_RESET_TRAINING = 6;
constexpr int8_t k_retry_limit_mission = 6, k_retry_limit_other = 12;
constexpr uint16_t k_frame_len = 9000;
constexpr uint8_t k_frame_mpdu_a = 9, k_frame_mpdu_b = 3;
constexpr uint32_t k_dur_us = 3000, k_dur_wide_us = 5000;
constexpr uint32_t k_mcs_24g = 5, k_mcs_5g = 10;
/* The chain mask of each chain. */
constexpr uint8_t k_chain_masks[PAPRD_CHAINS] = {0x1, 0x2};
uint32_t g_tx_count;
}  // namespace

void HcaHwComponentTrxKeld_Pellor_paprd::StartCalibration(phyrf_phy_ctx *h)
{
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(h));
    c->retryLimit = k_retry_limit_mission;
    c->txErrCount = 0;
    phyrf_mc_PaprdResetCtx(c);
    c->paprd_done[0] = c->paprd_done[1] = 0;
    phyrf_mc_PaprdTxStatsStart(phy_of(h));
    c->timerRequest = 0;
    HwDisable(h);
    c->step = PHYRF_PAPRD_SM_STARTED;
    (void)hcaBbCmd_reset_529(hcaPtrWord(h), 1);
}

void HcaHwComponentTrxKeld_Pellor_paprd::InitPaprdTraining(phyrf_phy_ctx *h)
{
    select(h);
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(h, &tx, &rx);
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(h));
    PaprdStruct *s = phy_paprd_state();
    c->txChainMask = (uint8_t)(tx & 0x0Fu);
    c->retryLimit = platform_get_fw_mode() == 0 ? k_retry_limit_mission : k_retry_limit_other;
    c->paprdType = g_bdf[phy_of(h)].memDpd != 0 ? 1u : 0u;
    s->paprdType = c->paprdType;
    s->validChainMask = c->txChainMask;
    WLAN_LOG(PAPRD_LOG_MODULE,
             PAPRD_LOG_LEVEL,
             " postProcessingConfig  %d, valid chain mask %d paprdType %d",
             0u,
             s->validChainMask,
             c->paprdType);
    (void)dev(DEV_INIT_STATIC);
    s->tx_gain_idx = c->fixedGainIdx;
    s->fixedIndexMode = c->fixedIndexMode;
}

uint32_t HcaHwComponentTrxKeld_Pellor_paprd::XmitTrainingFrame(phyrf_phy_ctx *h)
{
    select(h);
    (void)dev(DEV_RESET_TRAINING);
    const PaprdStruct *s = phy_paprd_state();
    const phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(h));
    phyInput *in = phyDevGetGlobalInput();
    const bool g24 = in->bandCode == k_band_24g;
    const bool wide = !g24 && phyBwCodeToIdx(in->bwCode) != 0;
    uint32_t flags = g24 ? PHYRF_PAPRD_TREQ_F_24G : PHYRF_PAPRD_TREQ_F_5G;
    if (c->paprdType != 0)
        flags += PHYRF_PAPRD_TREQ_F_MEM_DPD;
    if (!g24)
        flags += PHYRF_PAPRD_TREQ_F_5G_EXTRA;
    const uint32_t mcs = g24 ? k_mcs_24g : k_mcs_5g, dur = wide ? k_dur_wide_us : k_dur_us;
    uint8_t req[PHYRF_PAPRD_TREQ_BYTES] = {};
    const uint32_t chain = s->txChain < PAPRD_CHAINS ? s->txChain : 0u;
    req[PHYRF_PAPRD_TREQ_PHY] = (uint8_t)phy_of(h);
    req[PHYRF_PAPRD_TREQ_TABLE] = s->tableIndex;
    req[PHYRF_PAPRD_TREQ_CHAIN] = (uint8_t)chain;
    req[PHYRF_PAPRD_TREQ_CHAIN_MASK] = k_chain_masks[chain];
    req[PHYRF_PAPRD_TREQ_LEN] = (uint8_t)k_frame_len;
    req[PHYRF_PAPRD_TREQ_LEN + 1] = (uint8_t)(k_frame_len >> 8);
    req[PHYRF_PAPRD_TREQ_MPDU_A] = k_frame_mpdu_a;
    req[PHYRF_PAPRD_TREQ_MPDU_B] = k_frame_mpdu_b;
    phyWr32(req + PHYRF_PAPRD_TREQ_DURATION, dur);
    phyWr32(req + PHYRF_PAPRD_TREQ_MODE, PHYRF_PAPRD_TREQ_MODE_BY_FLAGS);
    phyWr32(req + PHYRF_PAPRD_TREQ_PHY_INPUT, hcaPtrWord(in));
    phyWr32(req + PHYRF_PAPRD_TREQ_HANDLE, hcaPtrWord(h));
    const uint16_t mhz = phyrf_cs_state_get()->cur_chan.mhz;
    req[PHYRF_PAPRD_TREQ_CHANNEL] = (uint8_t)mhz;
    req[PHYRF_PAPRD_TREQ_CHANNEL + 1] = (uint8_t)(mhz >> 8);
    req[PHYRF_PAPRD_TREQ_FLAGS] = (uint8_t)flags;
    req[PHYRF_PAPRD_TREQ_MCS] = (uint8_t)mcs;
    WLAN_LOG(
        PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, " PAPRD: send_cfg_flags 0x%x, mcs %u, ppdu_duration %u", flags, mcs, dur);
    const phyrf_paprd_training_sender send = phyrf_mc_TrainingSender();
    const uint32_t status = send != nullptr ? send(req) : PHYRF_PAPRD_TX_NO_DEVICE;
    if (status != 0) {
        WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, " PAPRD: XmitTrainingFrame failed. Status %d \n", status);
    } else {
        g_tx_count++;
        WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, " PAPRD: XmitTrainingFrame tx_count %d\n", g_tx_count);
    }
    if (h != nullptr)
        phyWr32(in->phyBase, h->regs);
    return status;
}

void HcaHwComponentTrxKeld_Pellor_paprd::TrainingDataReady(phyrf_phy_ctx *h)
{
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(h));
    c->trainingStatus = hcaTrxCmd_11203(hcaPtrWord(h));
    if (c->trainingStatus == 0) {
        c->retry_dpd++;
        WLAN_LOG(PAPRD_LOG_MODULE,
                 PAPRD_LOG_LEVEL,
                 "PAPRD: PAPRD_CAL_SM_DPD_TRAINING_PROCESS_DATA hwPaPrdStatus(fail) retry_dpd %d",
                 c->retry_dpd);
    } else {
        StopTraining(h);
        RestorePreCalSettings(h);
        if (c->paprdType != 0) {
            const phyrf_mem_dpd_ops *ops = phyrf_mc_MemDpdOps();
            const uint32_t busy = ops != nullptr && ops->busy != nullptr ? ops->busy() : 0u;
            WLAN_LOG(
                PAPRD_LOG_MODULE,
                PAPRD_LOG_LEVEL,
                "PAPRD: eDPD PAPRD_CAL_SM_DPD_TRAINING_PROCESS_DATA Triggered for chain:%d PHY                     "
                "Id :%d bg thread status %d",
                c->curChain,
                phy_of(h),
                busy);
            if (ops != nullptr && ops->schedule != nullptr && busy == 0) {
                ops->schedule(phy_of(h));
                /* The background thread's completion (0x1125D) runs the
                 * machine on from the memory-DPD step. */
                c->framePending = 1;
            } else {
                WLAN_LOG(
                    PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "PAPRD: Skip. eDPD Bg thread active for PHY id %d", phy_of(h));
            }
        } else {
            if (CheckTrainingResult(h) != 0) {
                PopulatePaprdTables(h);
                (void)ChangeTrainingIndex(h);
                c->retry_dpd = 0;
            } else {
                c->retry_dpd++;
            }
        }
    }
    if (c->paprdType != 0) {
        c->step = PHYRF_PAPRD_SM_MEM_DPD;
        return;
    }
    (void)GetCalibrationComplete(h);
    c->step = GetCalibrationComplete(h) != 0 ? PHYRF_PAPRD_SM_ALL_TRAINED : PHYRF_PAPRD_SM_NEXT_TABLE;
}

void HcaHwComponentTrxKeld_Pellor_paprd::MemDpdProcessed(phyrf_phy_ctx *h)
{
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(h));
    const phyrf_mem_dpd_ops *ops = phyrf_mc_MemDpdOps();
    const uint32_t busy = ops != nullptr && ops->busy != nullptr ? ops->busy() : 0u;
    WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "PAPRD PAPRD_CAL_SM_MEM_DPD_POST_PROC_DATA. thread status %d", busy);
    if (busy == 0 && c->trainingStatus != 0) {
        if (CheckTrainingResult(h) != 0) {
            PopulatePaprdTables(h);
            (void)ChangeTrainingIndex(h);
            c->retry_dpd = 0;
        } else {
            c->retry_dpd++;
            WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "PAPRD mem dpd retry count %d ", c->retry_dpd);
        }
    }
    c->step = GetCalibrationComplete(h) != 0 ? PHYRF_PAPRD_SM_ALL_TRAINED : PHYRF_PAPRD_SM_NEXT_TABLE;
}

uint32_t HcaHwComponentTrxKeld_Pellor_paprd::PaprdDoneStatus(phyrf_phy_ctx *h)
{
    select(h);
    const uint32_t p = phy_of(h);
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(p);
    const range r = TrainingRange(p);
    uint32_t expected = 0;
    for (uint32_t i = r.lo; i <= r.hi && i < 32u; i++)
        expected |= 1u << i;
    const uint32_t tx = phyDevGetGlobalInput()->txChMask;
    for (uint32_t ch = 0; ch < PHYRF_PAPRD_CHAINS_MAX; ch++) {
        if ((tx & (1u << ch)) == 0)
            continue;
        WLAN_LOG(PAPRD_LOG_MODULE,
                 PAPRD_LOG_LEVEL,
                 "PAPRD: pPaprdStruct->paprd_done[%d] is %x GlutTable = 0x%X",
                 ch,
                 c->paprd_done[ch],
                 0u);
        if (c->paprd_done[ch] != expected)
            c->failCase |= 0x2u;
        else
            c->failCase &= (uint8_t)~0x2u;
    }
    WLAN_LOG(PAPRD_LOG_MODULE,
             PAPRD_LOG_LEVEL,
             "PAPRD: dpd_num_tbl_mask=0x%x g_paprd_fail_case_bmask=%d",
             expected,
             c->failCase);
    uint8_t *done = phyrf_mc_DpdDoneStatus(p);
    if (c->failCase == 0) {
        c->recover_dpd = 0;
        c->dpd_recovery_count = 0;
        *done = 1;
    } else {
        *done = 0;
        const uint32_t allow[HCA_OP_ARGS] = {hcaPtrWord(h), 1};
        if (platform_get_fw_mode() == 0 && Slot(SLOT_RECOVERY_ALLOWED, allow) == 1)
            c->recover_dpd = c->flushCount > 5 || c->dpd_recovery_count <= 2 ? 1u : 0u;
    }
    WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "PAPRD: Paprd Done status is %d and phyId is %d\n", *done, p);
    WLAN_LOG(PAPRD_LOG_MODULE,
             PAPRD_LOG_LEVEL,
             "PAPRD: pPaprdStruct->recover_dpd = %d and pPaprdStruct->dpd_recovery_count = %d\n",
             c->recover_dpd,
             c->dpd_recovery_count);
    return *done;
}

void HcaHwComponentTrxKeld_Pellor_paprd::Teardown(phyrf_phy_ctx *h)
{
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(h));
    c->retry_dpd = 0;
    c->timerRequest = 0;
    if (phyrf_mc_PaprdTxStatsEnd(phy_of(h)) != 0)
        phyrf_mc_LogPaprdTxStats();
    if (c->abortFlag != 0) {
        c->paprd_done[0] = c->paprd_done[1] = 0;
        c->paprdType = 0;
        c->abortFlag = 0;
        WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "PAPRD: PAPRD_CAL_SM_TEARDOWN_TRAINING : DPD ABORT");
    }
    c->centreFreq = 0;
    c->framePending = 1;
    if (c->paprdType <= 2)
        c->completeMask |= (uint8_t)(1u << c->paprdType);
    (void)hcaTrxCmdSel_11200(hcaPtrWord(h), k_kind_done_status);
    c->step = PHYRF_PAPRD_SM_IDLE;
    c->extWord = 0;
    if (phyrf_mc_DpdStatusRequested(phy_of(h)) != 0)
        phyrf_mc_SendDpdStatus(h);
    c->calFinished = 1;
    if (phyrf_mc_PaprdTxStatsEnd(phy_of(h)) != 0)
        phyrf_mc_LogPaprdTxStats();
    (void)hcaBbCmd_reset_529(hcaPtrWord(h), 0);
    phyrf_mc_StartTempRecalTimer(h);
    if (c->recover_dpd != 0)
        phyrf_mc_ArmPaprdTimer(h, 1);
}

/* ---- board data, start timer and transmit events ----------------------------------------- */

namespace {
constexpr uint8_t DEV_MEM_DPD = 17;
constexpr uint32_t k_status_ftm_ok = 1;
}  // namespace

void HcaHwComponentTrxKeld_Pellor_paprd::LoadBdfParams(phyrf_phy_ctx *h)
{
    select(h);
    if (h == nullptr || h->phy_id != 0)
        return;
    hcaPaprdBdfParams &b = g_bdf[0];
    b = hcaPaprdBdfParams{};
    memset(phy_paprd_state(), 0, sizeof(PaprdStruct));
    const uint8_t *sec =
        phyrf_bdf_at(phyrf_bdf_view_current(), PHYRF_BDF_COMMON, HCA_PAPRD_BDF_SECTION_AT, HCA_PAPRD_BDF_SECTION_BYTES);
    if (sec != nullptr)
        memcpy(b.section, sec, sizeof b.section);
    b.enable = b.memDpd = b.section[HCA_PAPRD_BDF_ENABLE];
    phy_paprd_state()->enable = b.enable;
    g_settings.enable = b.enable;
    g_settings.tempRecal = b.section[HCA_PAPRD_BDF_TEMP_RECAL];
    WLAN_LOG(PAPRD_LOG_MODULE,
             PAPRD_LOG_LEVEL,
             "PAPRD: LoadBdfParams dpd enable %d temp recal %d",
             b.enable,
             g_settings.tempRecal);
}

void hcaPaprdStartTimerHandler(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    phyrf_phy_ctx *h = hcaWordPtr<phyrf_phy_ctx>(arg);
    if (h == nullptr) {
        WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "PAPRD: dpd_cal_start_timer_handler_0: pHandle NULL");
        return;
    }
    if (phyrf_GetPhyCtx(h->phy_id) != h) {
        WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "PAPRD: PhyId %d Inactive, returning without CAL", h->phy_id);
        return;
    }
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(h));
    c->startTimerArmed = 0;
    const wal_channel &ch = phyrf_cs_state_get()->cur_chan;
    if (c->timerChannel == ch.mhz && (ch.flags & k_chan_home) != 0) {
        WLAN_LOG(PAPRD_LOG_MODULE,
                 PAPRD_LOG_LEVEL,
                 "PAPRD: Start Calibration : %d ms Timer expired ",
                 *phyrf_mc_DpdTimerPeriodMs());
        phyrf_mc_PaprdRunSm(h);
        return;
    }
    WLAN_LOG(PAPRD_LOG_MODULE,
             PAPRD_LOG_LEVEL,
             "PAPRD: Timer Handler %d  current channel conntext is different from timer channel context [%d %d]",
             h->phy_id,
             ch.mhz,
             c->timerChannel);
    c->timerRequest = 0;
}

void HcaHwComponentTrxKeld_Pellor_paprd::StartTimer(phyrf_phy_ctx *h)
{
    if (h == nullptr || (hcaTrxCmdSel_1121A(hcaPtrWord(h), 7) == 0 && !ftm_mode()))
        return;
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(h));
    c->timerRequest = 1;
    c->lastTornType = 0;
    c->timerChannel = phyrf_cs_state_get()->cur_chan.mhz;
    if (c->startTimerArmed == 0)
        cmnos_timer_setfn(&c->startTimer, hcaPaprdStartTimerHandler, hcaPtrWord(h));
    (void)cmnos_timer_disarm(&c->startTimer);
    cmnos_timer_arm(&c->startTimer, (uint64_t)*phyrf_mc_DpdTimerPeriodMs() * 1000u, 0);
    c->startTimerArmed = 1;
    if (ftm_mode())
        phyrf_mc_PaprdDisable(h);
}

void HcaHwComponentTrxKeld_Pellor_paprd::TrainingFrameCompleted(phyrf_phy_ctx *h, phyrf_paprd_frame_done *ev)
{
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(h));
    if (ev == nullptr || c->step == PHYRF_PAPRD_SM_IDLE || ev->kind != 1)
        return;
    WLAN_LOG(PAPRD_LOG_MODULE,
             PAPRD_LOG_LEVEL,
             "PAPRD: phyrf_mc_SendTxCompletion(phy %d) : channel %d, txchain %d, table %d, new_channel_change_request "
             "%d, cal abort_ppdu %d, status %d, retry_cnt %d",
             phy_of(h),
             ev->channel,
             ev->chain,
             ev->table,
             c->newChanRequest,
             ev->abort_ppdu,
             ev->status,
             c->retry_dpd);
    phyrf_mc_PaprdCheckTxChannel(h, ev);
    if (ev->status != 0 && ftm_mode())
        (void)hcaTrxCmdSel_11216(hcaPtrWord(h), k_status_ftm_ok, 1);
    if (ev->abort_ppdu != 0)
        ev->status = PHYRF_PAPRD_DONE_ABORT;
    if (c->newChanRequest != 0) {
        WLAN_LOG(PAPRD_LOG_MODULE,
                 PAPRD_LOG_LEVEL,
                 "PAPRD: new_channel_change_request : channel %d, txchain %d, table %d, new_channel_change_request %d, "
                 "cal abort_ppdu %d, status %d, retry_cnt %d",
                 ev->channel,
                 ev->chain,
                 ev->table,
                 c->newChanRequest,
                 ev->abort_ppdu,
                 ev->status,
                 c->retry_dpd);
        c->newChanRequest = 0;
        /* The abort tears the calibration down and leaves the machine
         * idle: running it again here would start a new calibration on
         * the channel being left. */
        phyrf_mc_PaprdAbort(h);
        return;
    }
    switch (ev->status) {
    case PHYRF_PAPRD_DONE_SENT:
        c->completedFrames++;
        c->flushCount = 0;
        break;
    default:
        WLAN_LOG(PAPRD_LOG_MODULE,
                 PAPRD_LOG_LEVEL,
                 "PAPRD: Status %d, whal_tx_err_status_t %d, Flush_req_reason %d, tx_ctxt_flags %d, pdev_paused %d "
                 "sch_cmd_result %d",
                 ev->status,
                 ev->txErrStatus,
                 ev->flushReason,
                 ev->ctxFlags,
                 ev->pdevPaused,
                 ev->schCmdResult);
        if (ev->status == PHYRF_PAPRD_DONE_ABORT) {
            (void)phyrf_mc_PaprdTrxCmd1124A(h);
            phyrf_mc_PaprdAbort(h);
            return;
        }
        if (ev->status == PHYRF_PAPRD_DONE_RETRY) {
            WLAN_LOG(PAPRD_LOG_MODULE,
                     PAPRD_LOG_LEVEL,
                     "PAPRD: Tx Completion Status %d, whal_tx_err_status_t = %d , retrying (chain %d table %d)",
                     ev->status,
                     ev->txErrStatus,
                     ev->chain,
                     ev->table);
            c->step = PHYRF_PAPRD_SM_NEXT_TABLE;
            c->retry_dpd++;
            c->txErrCount++;
            if (ev->flushReason == PHYRF_PAPRD_FLUSH_COUNTED)
                c->flushCount++;
        } else if (ev->status == PHYRF_PAPRD_DONE_TBTT) {
            WLAN_LOG(PAPRD_LOG_MODULE,
                     PAPRD_LOG_LEVEL,
                     "PAPRD: TBTT Flush condition hit , flush_req_reason = %d",
                     ev->flushReason);
            c->retry_dpd = 0;
            c->step = PHYRF_PAPRD_SM_NEXT_TABLE;
        } else {
            break;
        }
        phyrf_mc_PaprdTrxCmd11233(h);
        phyrf_mc_PaprdTrxCmd11232(h);
        (void)phyrf_mc_PaprdTrxCmd1124A(h);
        phyrf_mc_PaprdTrxCmd11241(h);
        break;
    }
    phyrf_mc_PaprdRunSm(h);
}

void HcaHwComponentTrxKeld_Pellor_paprd::ProcessMemDPD(phyrf_phy_ctx *h)
{
    select(h);
    WLAN_LOG(PAPRD_LOG_MODULE, PAPRD_LOG_LEVEL, "PAPRD ProcessMemDPD");
    (void)dev(DEV_MEM_DPD);
}

/* ---- the slots ----------------------------------------------------------------------------- */

uint32_t HcaHwComponentTrxKeld_Pellor_paprd::Slot(uint32_t slot, const uint32_t *a)
{
    phyrf_phy_ctx *h = handle(a[0]);
    switch (slot) {
    case SLOT_HW_DISABLE: HwDisable(h); return 0;
    case SLOT_TABLE_STATUS:
        select(h);
        return dev(DEV_TABLE_STATUS, [a](uint8_t *b) {
            b[1] = (uint8_t)a[2];
            b[2] = (uint8_t)a[1];
        });
    case SLOT_TRAINING_STATUS: return GetTrainingStatus(h);
    case SLOT_STOP_TRAINING: StopTraining(h); return 0;
    case SLOT_GAIN_IDX: return GetTrainingGainIdx(h, (uint8_t)a[1], (uint8_t)a[2], hcaWordPtr<uint16_t>(a[3]));
    case SLOT_PHY_ID_OP:
    case SLOT_PHY_ID_OP_B:
        select(h);
        phyDevGetGlobalInput()->phyId &= 1u;
        return phyDevCallG(k_dev_phy_id_op, nullptr, nullptr);
    case SLOT_COMPLETE: return GetComplete(h);
    case SLOT_SELECT_A:
    case SLOT_SELECT_B:
    case SLOT_SELECT_C: select(h); return 0;
    case SLOT_RESTORE_PRE_CAL: RestorePreCalSettings(h); return 0;
    case SLOT_CHECK_RESULT: return CheckTrainingResult(h);
    case SLOT_POPULATE: PopulatePaprdTables(h); return 0;
    case SLOT_CHANGE_INDEX: return ChangeTrainingIndex(h);
    case SLOT_CAL_COMPLETE: return GetCalibrationComplete(h);
    case SLOT_ENABLE_DPD: EnableDpd(h); return 0;
    case SLOT_FTM_CONTROL: FtmControl(h, (uint16_t)a[1], a[2]); return 0;
    case SLOT_TUNING: SetTuningParam(h, a[1], (uint8_t)a[2], (uint8_t)a[3]); return 0;
    case SLOT_CHAN_RANGE: GetDpdChannelRange(h, hcaWordPtr<uint32_t>(a[1]), hcaWordPtr<uint32_t>(a[2])); return 0;
    case SLOT_DPD_ENABLE: return GetDPDEnable(h);
    case SLOT_TEMP_RECAL_CFG: return GetDpdTempRecalCfg(h, hcaWordPtr<uint8_t>(a[1]));
    case SLOT_ATTEMPT_LIMIT: return k_attempt_limit;
    case SLOT_TEMP_SCALE_WORD: return TempScaleWord(h, a[1], a[2], hcaWordPtr<uint32_t>(a[3]));
    case SLOT_TEMP_SCALE_PROGRAM: ProgramTempScale(h, a[1]); return 0;
    case SLOT_THERMAL_SCALING: select(h); return section(phy_of(h))[HCA_PAPRD_BDF_THERMAL_SCALING];
    case SLOT_THERMAL_SLOPE: select(h); return section(phy_of(h))[HCA_PAPRD_BDF_THERMAL_SLOPE];
    case SLOT_IGNORED_WORD: return 0;
    case SLOT_UNREAD_BYTE: phyrf_mc_PaprdCtx(phy_of(h))->unreadByte = (uint8_t)a[1]; return 0;
    case SLOT_ZERO: return 0;
    case SLOT_MEM_DPD_ENABLE: select(h); return ftm_mode() ? 1u : section(phy_of(h))[HCA_PAPRD_BDF_ENABLE];
    case SLOT_CAL_ENABLE_MASK: return GetCalEnableMask(h);
    case SLOT_RESTORE: RestorePaprd(h, (uint8_t)a[1]); return 0;
    case SLOT_START: StartCalibration(h); return 0;
    case SLOT_STEP_INIT:
        phyrf_mc_PaprdCtx(phy_of(h))->step = PHYRF_PAPRD_SM_NEXT_TABLE;
        InitPaprdTraining(h);
        return 0;
    case SLOT_CHECK_RETRIES: CheckRetries(h); return 0;
    case SLOT_STEP_XMIT: {
        phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(h));
        if (XmitTrainingFrame(h) != 0) {
            /* No completion follows a frame the transmit path refused: the
             * table is retried, and the retry limit ends the run. */
            c->retry_dpd++;
            c->txErrCount++;
            c->step = PHYRF_PAPRD_SM_NEXT_TABLE;
            return 0;
        }
        c->resetCountAtFrame = phyrf_mc_PaprdResetCount();
        c->framePending = 1;
        c->step = PHYRF_PAPRD_SM_FRAME_SENT;
        return PHYRF_PAPRD_SM_FRAME_SENT;
    }
    case SLOT_LOAD_BDF: LoadBdfParams(h); return 0;
    case SLOT_START_TIMER: StartTimer(h); return 0;
    case SLOT_FRAME_COMPLETED: TrainingFrameCompleted(h, hcaWordPtr<phyrf_paprd_frame_done>(a[1])); return 0;
    case SLOT_PROCESS_MEM_DPD: ProcessMemDPD(h); return 0;
    case SLOT_STEP_DATA: TrainingDataReady(h); return 0;
    case SLOT_STEP_TEARDOWN: Teardown(h); return 0;
    case SLOT_STEP_MEM_DPD: MemDpdProcessed(h); return 0;
    case SLOT_STEP_NOOP: return 0;
    case SLOT_STEP_ENABLE: StepEnable(h); return 0;
    case SLOT_CANCEL_TIMER: CancelTimer(h); return 0;
    case SLOT_ABORT: AbortCalibration(h); return 0;
    case SLOT_FRAME_STARTED: TrainingFrameStarted(h, hcaWordPtr<const phyrf_paprd_frame_start>(a[1])); return 0;
    case SLOT_MEM_DPD_DONE:
        if (h == nullptr)
            return 0;
        WLAN_LOG(PAPRD_LOG_MODULE,
                 PAPRD_LOG_LEVEL,
                 "PAPRD: phyrf_mc_PaprdMemDPD_post_proc_complete. PHY id %d SM state %d",
                 h->phy_id,
                 phyrf_mc_PaprdCtx(phy_of(h))->step);
        /* Only a calibration that handed its data to the background
         * thread waits for this completion; any other is stale. */
        if (phyrf_mc_PaprdCtx(phy_of(h))->step == PHYRF_PAPRD_SM_MEM_DPD)
            phyrf_mc_PaprdRunSm(h);
        return 0;
    case SLOT_DONE_STATUS: return PaprdDoneStatus(h);
    case SLOT_RECOVERY_ALLOWED:
        return a[1] == 0 || (phyrf_reset_GetDebugConfig()->flags & k_dbg_no_recovery) == 0 ? 1u : 0u;
    default: return HcaHwComponentTrx_paprd::Slot(slot, a);
    }
}
