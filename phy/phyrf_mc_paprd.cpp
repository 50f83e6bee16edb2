/*
 * The multi-chain PAPRD layer (phyrf_mc_paprd.h): the per-PHY calibration
 * context, the DPD state machine that steps the transceiver's PAPRD
 * object, the PA temperature read and the temperature scaling of the DPD
 * tables, the TD value of the PAPRD log records and the parameter block
 * the baseband reads (command 0x900 carries the block's address).
 */
#include "phy/phyrf_mc_paprd.h"

#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentTrx_paprd.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/hca_ProcessCmd.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_modules.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_steps.h"
#include "phy/phyrf_wifiradar.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

// Once a calibration is finished, the PA temperature is recorded as a baseline, and a timer then
// compares later readings with it, either rescaling the DPD tables or starting a new calibration.
// The calibration itself advances through a step value that the state machine dispatches to
// transceiver commands until a frame is pending. Frame messages come back as event records, which
// are passed to the transceiver by address. State lives in static arrays indexed by PHY, and most
// lookups fold a missing handle or a bad id to PHY 0. The start-up initialisation has to run
// before timers are armed or parameters are sent.
#define MC_PAPRD_LOG_MODULE 3u
#define MC_PAPRD_LOG_LEVEL 3u

namespace {

/* The multi-chain PAPRD parameter block: nine words. */
constexpr uint32_t k_bb_params[] = {0, 0, 2, 0, 0, 0, 0, 0x76020200u, 0xE19418E9u};
// Static because the baseband is given its address. The initialisation clears it, and
// phyrf_mc_PaprdSendBbParams fills it from k_bb_params, so it holds zeros between those two calls.
uint32_t g_bb_params[sizeof k_bb_params / sizeof k_bb_params[0]];

phyrf_paprd_ctx g_ctx[PHYRF_MAX_PHYS];
phyrf_paprd_therm g_therm[PHYRF_MAX_PHYS];
// The value 1 for PHY 0 is what lets temperature scaling run in mission mode; phyrf_mc_PaprdInit
// restores the same starting values.
uint8_t g_done_status[PHYRF_MAX_PHYS] = {1};
// The reading last dealt with by the temperature handler, which leaves early when a new reading
// equals it. One value serves the whole layer.
int16_t g_last_temp;
phyrf_dpd_status_sink g_status_sink;
phyrf_paprd_training_sender g_training_sender;
// Set when a channel is configured in mission mode and cleared by phyrf_mc_SendDpdStatus.
uint32_t g_status_requested[PHYRF_MAX_PHYS];

/* The temperature-scaling command and its block {handle, slope, delta,
 * address of the result word}. */
constexpr uint32_t k_cmd_temp_scale = 0x11236;
constexpr uint32_t k_kind_temp_program = 2;
constexpr uint32_t k_kind_cal_enable_mask = 1;
/* Kinds of the PAPRD selector (hcaTrxCmdSel_11200) the machine sends. */
constexpr uint32_t k_kind_teardown = 7, k_kind_start = 14;

/* PHY RF modes and the TD value of each (mode above 7: as mode 0). */
constexpr uint32_t k_rf_modes = 8;
constexpr uint32_t k_5g_6g_modes = 0x7F1FC751u;
// The first is the answer when no reading can be taken. The second is the starting value of a
// maximum search, so a reading has to be above -255 to replace it.
constexpr int16_t k_no_temp = -1, k_temp_floor = -255;
/* The home-channel flag of a channel record. */
constexpr uint16_t k_chan_home = 0x8u;
constexpr uint32_t k_fw_mode_ftm = 1;
constexpr uint32_t k_pcss_dpd_test = 6, k_pcss_kind = 2;

// The result can index the per-PHY arrays without a further check: a null handle and a handle with
// an id of PHYRF_MAX_PHYS or more both give 0.
uint32_t phy_of(const phyrf_phy_ctx *h) { return h != nullptr && h->phy_id < PHYRF_MAX_PHYS ? h->phy_id : 0u; }

}  // namespace

// Does not return null. An id out of range yields PHY 0's record, so a caller that must tell bad
// ids apart has to test the id itself.
phyrf_paprd_ctx *phyrf_mc_PaprdCtx(uint32_t phy_id) { return &g_ctx[phy_id < PHYRF_MAX_PHYS ? phy_id : 0]; }

phyrf_paprd_therm *phyrf_mc_PaprdTherm(uint32_t phy_id) { return &g_therm[phy_id < PHYRF_MAX_PHYS ? phy_id : 0]; }

void phyrf_mc_StopTempTimer(phyrf_phy_ctx *phy)
{
    // The status byte, not the timer object, decides whether there is something to stop. The
    // temperature baseline and threshold are kept, but the channel and RF mode are wiped, so a
    // caller that still needs them must write them again after this call.
    phyrf_paprd_therm *t = phyrf_mc_PaprdTherm(phy_of(phy));
    if (t->tempTimerStatus == 0)
        return;
    (void)cmnos_timer_disarm(&t->tempTimer);
    t->thermalChannel = 0;
    t->tempTimerStatus = 0;
    t->rfModeAtCal = 0;
}

void phyrf_mc_PaprdDpdEnabled(phyrf_phy_ctx *phy)
{
    if (platform_get_fw_mode() != 0)
        return;
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(phy));
    // Cleared before the mode test, so a narrow channel drops an earlier offset. wideDpd and
    // secondaryDpd are set further down but are not cleared in this function.
    c->dpdOffset = 0;
    /* The 160 MHz and 80+80 modes. */
    constexpr uint32_t k_wide_modes = 0x0808C000u;
    if (!hcaPhyModeIn(k_wide_modes, phyrf_cs_state_get()->cur_chan.phy_mode))
        return;
    c->wideDpd = 1;
    // A nonzero centre frequency takes the offset from the third option byte. Without one, both of
    // the first two option bytes must be nonzero to select secondary DPD.
    if (c->centreFreq != 0)
        c->dpdOffset = c->option[2];
    else if (c->option[0] != 0 && c->option[1] != 0)
        c->secondaryDpd = 1;
}

// Clears the progress of a run and nothing else: timers, the armed flag, the done bytes, the
// completion mask and the wide-channel flags keep their values. A null context is ignored.
void phyrf_mc_PaprdResetCtx(phyrf_paprd_ctx *ctx)
{
    if (ctx == nullptr)
        return;
    ctx->step = PHYRF_PAPRD_SM_IDLE;
    ctx->counter = 0;
    ctx->phyOff_cnt = 0;
    ctx->centreFreq = 0;
    for (uint8_t &o : ctx->option)
        o = 0;
    ctx->recover_dpd = 0;
    ctx->tailWord = 0;
}

void phyrf_mc_PaprdInit(void)
{
    for (uint32_t i = 0; i < sizeof g_bb_params / sizeof g_bb_params[0]; i++)
        g_bb_params[i] = 0;
    // Registered before phyrf_mc_PaprdSendBbParams can issue command 0x900, which hands this
    // address to the baseband.
    hcaCmdAddrSet(HCA_ADDR_MC_PAPRD_PARAMS, g_bb_params);
    g_last_temp = 0;
    /* Every record of the image's PHYs, also before the PHY count is read. */
    for (uint32_t p = 0; p < PHYRF_MAX_PHYS; p++) {
        // Armed timers are stopped before their records are overwritten below; wiping a timer that
        // is still armed would destroy it while the timer service has it in use. This also lets
        // the initialisation run a second time.
        for (cmnos_timer *t : {&g_ctx[p].recoveryTimer, &g_ctx[p].startTimer, &g_therm[p].tempTimer})
            if (cmnos_timer_is_armed(t))
                (void)cmnos_timer_disarm(t);
        g_ctx[p] = phyrf_paprd_ctx{};
        g_therm[p] = phyrf_paprd_therm{};
        g_status_requested[p] = 0;
        g_done_status[p] = p == 0 ? 1u : 0u;
        // The timers sit inside the records just cleared, so they must be initialised after the
        // assignments, not before.
        cmnos_timer_init(&g_ctx[p].recoveryTimer);
        cmnos_timer_init(&g_ctx[p].startTimer);
        cmnos_timer_init(&g_therm[p].tempTimer);
        // Gives the step its idle value explicitly, so that nothing depends on idle being zero.
        phyrf_mc_PaprdResetCtx(&g_ctx[p]);
    }
}

// The values are the same for every PHY and the handle is not used. The block is filled before the
// command goes out, because the command makes the baseband look at it.
void phyrf_mc_PaprdSendBbParams(phyrf_phy_ctx *phy)
{
    (void)phy;
    for (uint32_t i = 0; i < sizeof g_bb_params / sizeof g_bb_params[0]; i++)
        g_bb_params[i] = k_bb_params[i];
    (void)hcaBbCmd_phy_900();
}

/* ---- TD, temperature and its scaling ------------------------------------------------------ */

uint32_t phyrf_mc_PaprdGetTd(phyrf_phy_ctx *phy)
{
    // An out-of-range mode is corrected in the global itself, so later readers see it too: 9
    // becomes 0 and then takes the first case below.
    if (phyRfMode >= k_rf_modes)
        phyRfMode = 0;
    // In mode 0 the TD value follows the current channel's phy mode; in modes 1, 2 and 5 it
    // follows the PHY number. Modes 3, 4, 6 and 7 give 0.
    switch (phyRfMode) {
    case 0: return hcaPhyModeIn(k_5g_6g_modes, phyrf_cs_state_get()->cur_chan.phy_mode) ? 2u : 1u;
    case 1:
    case 2:
    case 5: return phy_of(phy) != 0 ? 2u : 1u;
    default: return 0;
    }
}

// Returns the hottest of the first two chains that are enabled for transmit. With mask 3 and
// readings 41 and 47 the answer is 47; with mask 1 it is 41. A PHY other than 0, a null handle or
// an empty transmit mask gives -1.
int16_t readCurrentTemp(phyrf_phy_ctx *phy)
{
    if (phy == nullptr || phy->phy_id != 0)
        return k_no_temp;
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    // Starts at zero, so an entry the read does not fill counts as 0 degrees.
    uint32_t temps[2] = {};
    (void)phyrf_bdf_ReadTrxArray(phy, temps, 2);
    if (tx == 0)
        return k_no_temp;
    // If the mask has bits for higher chains only, such as 4, the loop accepts no reading and this
    // floor is returned.
    int16_t t = k_temp_floor;
    for (uint32_t c = 0; c < 2; c++)
        if ((tx & (1u << c)) != 0 && (int16_t)temps[c] > t)
            t = (int16_t)temps[c];
    WLAN_LOG(MC_PAPRD_LOG_MODULE,
             MC_PAPRD_LOG_LEVEL,
             " PAPRD: readCurrentTemp : phyId %d, curr chan %d txchainmask %d currtime %d, degC %d",
             phy->phy_id,
             phyrf_cs_state_get()->cur_chan.mhz,
             tx,
             (uint32_t)cmnos_time_ms(),
             t);
    return t;
}

void ApplyTempScaling(phyrf_phy_ctx *phy, uint32_t slope, int32_t delta)
{
    /* The transceiver writes the scaling word through the address; a
     * word it did not write stays 0 and nothing is programmed. */
    uint32_t scaling = 0;
    // The block holds the address of a local variable, so the result must be written before
    // processCmd returns. A negative delta travels as its two's complement word: -5 is sent as
    // 0xFFFFFFFB.
    const uint32_t blk[] = {hcaPtrWord(phy), slope, (uint32_t)delta, hcaPtrWord(&scaling)};
    hcaCmdFrame f = {k_cmd_temp_scale, sizeof blk, const_cast<uint32_t *>(blk)};
    // With no transceiver object the scaling word stays 0, which also suppresses the programming
    // step at the end.
    if (hcaComponentTable[HCA_COMP_TRX] != nullptr)
        (void)hcaComponentTable[HCA_COMP_TRX]->processCmd(&f);
    WLAN_LOG(MC_PAPRD_LOG_MODULE,
             MC_PAPRD_LOG_LEVEL,
             "PAPRD ApplyTempScaling: PhyId %d slope %d temp delta %d scaling %d",
             phy_of(phy),
             slope,
             delta,
             scaling);
    if (scaling != 0)
        (void)hcaTrxCmdSel_11214(hcaPtrWord(phy), scaling, k_kind_temp_program);
}

/* ---- the state machine -------------------------------------------------------------------- */

void phyrf_mc_CancelRecoveryTimer(uint32_t phy_id)
{
    phyrf_paprd_ctx *ctx = phyrf_mc_PaprdCtx(phy_id);
    // The flag set by phyrf_mc_ArmPaprdTimer decides; when it is clear, neither the log nor the
    // timer is touched. That makes it harmless to call this on each entry to the state machine.
    if (ctx->recoveryArmed == 0)
        return;
    ctx->recoveryArmed = 0;
    const wal_channel &c = phyrf_cs_state_get()->cur_chan;
    WLAN_LOG(MC_PAPRD_LOG_MODULE,
             MC_PAPRD_LOG_LEVEL,
             "PAPRD Calibration : Cancel Timer channel %d home chan %d",
             c.mhz,
             (c.flags & k_chan_home) != 0 ? 1u : 0u);
    (void)cmnos_timer_disarm(&ctx->recoveryTimer);
}

uint32_t phyrf_mc_IsDpdCalComplete(phyrf_phy_ctx *phy)
{
    // Both sides are cut to a signed byte before the comparison, so just the low eight bits count:
    // an answer of 0x103 matches a completion mask of 3. Two zero masks also count as complete.
    const int8_t mask = (int8_t)hcaTrxCmdSel_1121A(hcaPtrWord(phy), k_kind_cal_enable_mask);
    return mask == (int8_t)phyrf_mc_PaprdCtx(phy_of(phy))->completeMask ? 1u : 0u;
}

// Runs steps back to back until one of the transceiver commands leaves framePending set, or a
// branch returns. The step is read afresh on each pass, so a command may move the machine on and
// have the next step run in the same call.
void phyrf_mc_PaprdRunSm(phyrf_phy_ctx *phy)
{
    phyrf_paprd_ctx *ctx = phyrf_mc_PaprdCtx(phy_of(phy));
    const uint32_t w = hcaPtrWord(phy);
    // Must be cleared on entry; a flag left over from the previous frame would end the loop after
    // a single step.
    ctx->framePending = 0;
    // An expiring recovery timer starts a calibration, so it is cancelled before the machine goes
    // on by itself.
    phyrf_mc_CancelRecoveryTimer(phy_of(phy));
    do {
        WLAN_LOG(MC_PAPRD_LOG_MODULE, MC_PAPRD_LOG_LEVEL, "PAPRD:SM state %d", ctx->step);
        switch (ctx->step) {
        case PHYRF_PAPRD_SM_NEXT_TABLE: (void)hcaTrxCmd_11251(w); break;
        case PHYRF_PAPRD_SM_SEND_FRAME: (void)hcaTrxCmd_11252(w); break;
        case PHYRF_PAPRD_SM_FRAME_SENT: (void)hcaTrxCmd_11253(w); break;
        case PHYRF_PAPRD_SM_STOP:
            (void)hcaTrxCmdSel_11200(w, k_kind_teardown);
            (void)hcaTrxCmd_1124D(w, (uint8_t)ctx->step);
            ctx->runByte[0] = 0;
            // Asked after the teardown commands. The radar gain calibration starts only when the
            // finished mask matches the enabled one; otherwise this stop just clears the run
            // fields.
            if (phyrf_mc_IsDpdCalComplete(phy) == 1) {
                WLAN_LOG(MC_PAPRD_LOG_MODULE, MC_PAPRD_LOG_LEVEL, "wifiradar: DpD Cal ended. Trigger WR Rx Gain cal");
                phyrf_sdbc_StartWiFiRadarCal(phy_of(phy));
            }
            ctx->runByte[1] = ctx->runByte[2] = 0;
            ctx->runWord = 0;
            break;
        // Idle does not leave the loop by itself. After the start command, the pending flag
        // decides whether the caller gets control back or another pass runs.
        case PHYRF_PAPRD_SM_IDLE:
            (void)hcaTrxCmdSel_11200(w, k_kind_start);
            if (platform_get_fw_mode() == k_fw_mode_ftm && ctx->dpdRunning != 0)
                (void)hcaBbCmdSel_pcssIf_1122(w, k_pcss_dpd_test, k_pcss_kind);
            break;
        case PHYRF_PAPRD_SM_ALL_TRAINED: (void)hcaTrxCmd_11255(w); break;
        case PHYRF_PAPRD_SM_STARTED: (void)hcaTrxCmd_11250(w); break;
        case PHYRF_PAPRD_SM_MEM_DPD: (void)hcaTrxCmd_11257(w); break;
        case PHYRF_PAPRD_SM_UNUSED_9:
            (void)hcaTrxCmd_11254(w);
            // Returns directly, so the pending flag has no say here and the next call begins from
            // idle.
            ctx->step = PHYRF_PAPRD_SM_IDLE;
            return;
        // Sends no command. The pending flag is still 0 at this point, so the loop goes round and
        // runs the next-table step in the same call.
        case PHYRF_PAPRD_SM_RESTART: ctx->step = PHYRF_PAPRD_SM_NEXT_TABLE; break;
        default:
            /* No step leaves 1 or a value above 10, and none of them runs
             * a step that could set the pending flag: such a state is
             * idle and the machine leaves. */
            ctx->step = PHYRF_PAPRD_SM_IDLE;
            return;
        }
    } while (ctx->framePending == 0);
}

/* ---- DPD status to the host --------------------------------------------------------------- */

namespace {

constexpr uint32_t k_kind_dpd_enable = 7;
constexpr uint32_t k_fw_mode_mission = 0;

}  // namespace

// Null is accepted and means no receiver: phyrf_mc_SendDpdStatus tests the pointer before calling
// it.
void phyrf_mc_SetDpdStatusSink(phyrf_dpd_status_sink sink) { g_status_sink = sink; }

void phyrf_mc_SetTrainingSender(phyrf_paprd_training_sender sender) { g_training_sender = sender; }

phyrf_paprd_training_sender phyrf_mc_TrainingSender(void) { return g_training_sender; }

namespace {
// The table is held by pointer, not copied, so whoever registers it must keep it alive while it is
// in use.
const phyrf_mem_dpd_ops *g_mem_dpd_ops;
phyrf_paprd_tx_stats_getter g_tx_stats_getter;
uint32_t g_tx_stats_start[PHYRF_PAPRD_TX_STATS_BYTES / 4u];
uint32_t g_tx_stats_end[PHYRF_PAPRD_TX_STATS_BYTES / 4u];

// Returns false and leaves the destination untouched when no getter is registered or the getter
// has no data for the PHY.
bool tx_stats_copy(uint32_t phy_id, uint32_t *to)
{
    const uint32_t *s = g_tx_stats_getter != nullptr ? g_tx_stats_getter(phy_id) : nullptr;
    if (s == nullptr)
        return false;
    memcpy(to, s, PHYRF_PAPRD_TX_STATS_BYTES);
    return true;
}
}  // namespace

void phyrf_mc_SetTxStatsGetter(phyrf_paprd_tx_stats_getter getter) { g_tx_stats_getter = getter; }

void phyrf_mc_PaprdTxStatsStart(uint32_t phy_id)
{
    // Both snapshots are cleared, so a copy that fails later leaves zeros instead of counters from
    // an earlier run.
    memset(g_tx_stats_start, 0, sizeof g_tx_stats_start);
    memset(g_tx_stats_end, 0, sizeof g_tx_stats_end);
    (void)tx_stats_copy(phy_id, g_tx_stats_start);
}

// Call this after phyrf_mc_PaprdTxStatsStart, which would otherwise wipe the end snapshot. An
// answer of 0 means that the snapshot was not updated.
uint32_t phyrf_mc_PaprdTxStatsEnd(uint32_t phy_id) { return tx_stats_copy(phy_id, g_tx_stats_end) ? 1u : 0u; }

void phyrf_mc_LogPaprdTxStats(void)
{
    // Meaningful after a start and an end snapshot have both been taken. The nine records below
    // need at least nine counters, and the snapshot arrays must be no shorter than this one.
    uint32_t d[PHYRF_PAPRD_TX_STATS_COUNTERS];
    // Unsigned subtraction copes with a counter that wrapped between the snapshots: from
    // 0xFFFFFFFE to 3 gives 5.
    for (uint32_t i = 0; i < PHYRF_PAPRD_TX_STATS_COUNTERS; i++)
        d[i] = g_tx_stats_end[i] - g_tx_stats_start[i];
    WLAN_LOG(MC_PAPRD_LOG_MODULE, MC_PAPRD_LOG_LEVEL, "PAPRD:Tx stats : hw_queued %d", d[0]);
    WLAN_LOG(MC_PAPRD_LOG_MODULE, MC_PAPRD_LOG_LEVEL, "PAPRD:Tx stats : hw_reaped %d", d[1]);
    WLAN_LOG(MC_PAPRD_LOG_MODULE, MC_PAPRD_LOG_LEVEL, "PAPRD:Tx stats : tx_done %d", d[2]);
    WLAN_LOG(MC_PAPRD_LOG_MODULE, MC_PAPRD_LOG_LEVEL, "PAPRD:Tx stats : tx_abort %d", d[3]);
    WLAN_LOG(MC_PAPRD_LOG_MODULE, MC_PAPRD_LOG_LEVEL, "PAPRD:Tx stats : tx_abort_compl_err_status %d", d[4]);
    WLAN_LOG(MC_PAPRD_LOG_MODULE, MC_PAPRD_LOG_LEVEL, "PAPRD:Tx stats : tx_abort_pdev_suspend %d", d[5]);
    WLAN_LOG(MC_PAPRD_LOG_MODULE, MC_PAPRD_LOG_LEVEL, "PAPRD:Tx stats : tx_async_enqueue %d", d[6]);
    WLAN_LOG(MC_PAPRD_LOG_MODULE, MC_PAPRD_LOG_LEVEL, "PAPRD:Tx stats : tx_async_dequeue %d", d[7]);
    WLAN_LOG(MC_PAPRD_LOG_MODULE, MC_PAPRD_LOG_LEVEL, "PAPRD:Tx stats : tx_fail %d", d[8]);
}

void phyrf_mc_SetMemDpdOps(const phyrf_mem_dpd_ops *ops) { g_mem_dpd_ops = ops; }

const phyrf_mem_dpd_ops *phyrf_mc_MemDpdOps(void) { return g_mem_dpd_ops; }

uint32_t phyrf_mc_DpdStatusRequested(uint32_t phy_id)
{
    // Unlike the context lookups, an id out of range is not folded to PHY 0 but reports no
    // request.
    return phy_id < PHYRF_MAX_PHYS ? g_status_requested[phy_id] : 0u;
}

uint32_t phyrf_mc_DpdStatus(phyrf_phy_ctx *phy)
{
    const uint32_t w = hcaPtrWord(phy);
    // The enable query comes first and settles the answer when it is 0. Otherwise the second query
    // must answer exactly 1; other nonzero values also report 0.
    if (hcaTrxCmdSel_1121A(w, k_kind_dpd_enable) == 0)
        return 0;
    return hcaTrxCmd_1121A(w) == 1 ? 1u : 0u;
}

void phyrf_mc_SendDpdStatus(phyrf_phy_ctx *phy)
{
    const uint32_t status = phyrf_mc_DpdStatus(phy);
    if (g_status_sink != nullptr)
        g_status_sink(phy_of(phy), status);
    // The request is dropped even when no sink is registered, so it does not stay pending for lack
    // of a receiver.
    g_status_requested[phy_of(phy)] = 0;
}

void phyrf_mc_PaprdChannel(phyrf_phy_ctx *phy, uint16_t channel, uint32_t enable)
{
    (void)hcaTrxCmd_11228(hcaPtrWord(phy), channel, enable);
    WLAN_LOG(MC_PAPRD_LOG_MODULE, MC_PAPRD_LOG_LEVEL, "PAPRD: Channel = %d, dpd_enable = %d", channel, enable);
    if (platform_get_fw_mode() != k_fw_mode_mission)
        return;
    // Marked before the checks below, so a request that cannot be answered yet stays visible
    // through phyrf_mc_DpdStatusRequested.
    g_status_requested[phy_of(phy)] = 1;
    // Leaves the request pending if the transceiver reports DPD enabled or the caller is switching
    // it off. The remaining case, enable asked for but the query answering 0, is reported at once,
    // because phyrf_mc_DpdStatus would stop at the same query.
    if (hcaTrxCmdSel_1121A(hcaPtrWord(phy), k_kind_dpd_enable) != 0 || enable == 0)
        return;
    phyrf_mc_SendDpdStatus(phy);
}

/* ---- temperature supervision and recovery ------------------------------------------------- */

namespace {

constexpr uint32_t k_mem_dpd_query = 14;

// Applies the same correction as phyrf_mc_PaprdGetTd, so that the mode stored at calibration and
// the mode compared later are both in range.
uint32_t rf_mode_now()
{
    if (phyRfMode >= k_rf_modes)
        phyRfMode = 0;
    return phyRfMode;
}

}  // namespace

uint8_t *phyrf_mc_DpdDoneStatus(uint32_t phy_id) { return &g_done_status[phy_id < PHYRF_MAX_PHYS ? phy_id : 0]; }

int16_t *phyrf_mc_LastTemp(void) { return &g_last_temp; }

// Just the value 1 selects the recovery timer; other values select the temperature timer. Arming a
// timer that is already running restarts its interval.
void phyrf_mc_ArmPaprdTimer(phyrf_phy_ctx *phy, uint32_t isRecovery)
{
    const uint32_t p = phy_of(phy);
    cmnos_timer *t = isRecovery == 1 ? &g_ctx[p].recoveryTimer : &g_therm[p].tempTimer;
    // A running timer keeps the handler and handle it was given earlier and is only stopped. One
    // that is not armed gets them set here.
    if (cmnos_timer_is_armed(t)) {
        (void)cmnos_timer_disarm(t);
    } else {
        cmnos_timer_setfn(
            t, isRecovery == 1 ? dpd_recovery_timer_handler_0 : dpd_temp_timer_handler_0, hcaPtrWord(phy));
        (void)cmnos_timer_disarm(t);
    }
    if (isRecovery == 1) {
        cmnos_timer_arm(t, PHYRF_PAPRD_RECOVERY_US, 0);
        // phyrf_mc_CancelRecoveryTimer looks at this flag and not at the timer, so it must be set
        // whenever the recovery timer is armed.
        g_ctx[p].recoveryArmed = 1;
    } else {
        // The temperature handler does not arm the timer again after an ordinary tick; it relies
        // on the final argument to keep the ticks coming.
        cmnos_timer_arm(t, PHYRF_PAPRD_TEMP_PERIOD_US, 1);
        g_therm[p].tempTimerStatus = 1;
    }
}

void phyrf_mc_StartTempTimer(phyrf_phy_ctx *phy)
{
    // Outside mission mode, or with temperature recalibration turned off in the DPD settings, no
    // ticks are started.
    if (phy != nullptr && platform_get_fw_mode() == k_fw_mode_mission && hcaDpdSettingsGet()->tempRecal != 0)
        phyrf_mc_ArmPaprdTimer(phy, 0);
}

void phyrf_mc_StartTempRecalTimer(phyrf_phy_ctx *phy)
{
    const uint32_t w = hcaPtrWord(phy);
    const uint32_t scaling = hcaTrxCmd_11238(w), slope = hcaTrxCmd_11239(w);
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(phy));
    phyrf_paprd_therm *t = phyrf_mc_PaprdTherm(phy_of(phy));
    // The order matters: the transceiver is asked for the temperature threshold only when the
    // machine is idle and a calibration has finished. An answer of 0 ends the function with any
    // running timer left as it was.
    if (c->step != PHYRF_PAPRD_SM_IDLE || c->calFinished == 0 ||
        hcaTrxCmd_1122F(w, hcaPtrWord(&t->dpdTemperatureDelta)) == 0)
        return;
    // Stopped before the new baseline is stored, since stopping clears the recorded channel and RF
    // mode.
    phyrf_mc_StopTempTimer(phy);
    if (hcaTrxCmd_11244(w, k_mem_dpd_query) != 0)
        c->paprdType = 1;
    // The reference for later drift calculations. Temperature, RF mode and channel are recorded
    // before the timer starts, because the handler checks the mode and channel on its ticks.
    t->calTemp = readCurrentTemp(phy);
    t->rfModeAtCal = (uint8_t)rf_mode_now();
    t->thermalChannel = phyrf_cs_state_get()->cur_chan.mhz;
    phyrf_mc_StartTempTimer(phy);
    // At this moment the drift is zero by definition, so the scaling is applied with delta 0.
    if (scaling == 1 && *phyrf_mc_DpdDoneStatus(phy_of(phy)) == 1)
        ApplyTempScaling(phy, slope, 0);
    WLAN_LOG(MC_PAPRD_LOG_MODULE,
             MC_PAPRD_LOG_LEVEL,
             "PAPRD: temp_recal_timer started. tempRecalcount %d, phyId %d, calTemp %d",
             t->tempRecalcount,
             phy_of(phy),
             t->calTemp);
}

uint32_t phyrf_mc_IsCalInProgress(uint32_t phy_id)
{
    // An id out of range or a PHY without a handle counts as not calibrating; otherwise a step
    // other than idle means a run is under way.
    if (phy_id >= PHYRF_MAX_PHYS || phyrf_GetPhyCtx(phy_id) == nullptr || g_ctx[phy_id].step == PHYRF_PAPRD_SM_IDLE)
        return 0;
    WLAN_LOG(MC_PAPRD_LOG_MODULE, MC_PAPRD_LOG_LEVEL, "Calibration is in progress on phyId %d", phy_id);
    return 1;
}

// Works for PHY 0 only. A tick first checks that the baseline still applies, then measures the
// drift from it: a small drift rescales the tables, while one that reaches the threshold triggers
// a new calibration in mission mode.
void dpd_temp_timer_handler_0(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    phyrf_phy_ctx *phy = hcaWordPtr<phyrf_phy_ctx>(arg);
    if (phy == nullptr || phy->phy_id != 0)
        return;
    phyrf_paprd_therm *t = &g_therm[0];
    phyrf_paprd_ctx *c = &g_ctx[0];
    const uint32_t w = hcaPtrWord(phy);
    t->recalInProgress = 0;
    const uint32_t scaling = hcaTrxCmd_11238(w), slope = hcaTrxCmd_11239(w);
    const int16_t cur = readCurrentTemp(phy);
    const wal_channel &ch = phyrf_cs_state_get()->cur_chan;
    WLAN_LOG(
        MC_PAPRD_LOG_MODULE,
        MC_PAPRD_LOG_LEVEL,
        "PAPRD: dpd_temp_timer_handler_0 phy %d Channel %d thermal channel %d uwb %d highInterference %d HwDisable "
        "%d tempTimerStatus %d",
        0u,
        ch.mhz,
        t->thermalChannel,
        0u,
        0u,
        0u,
        t->tempTimerStatus);
    // A tick arriving after the timer was marked stopped goes no further than the reading and the
    // log.
    if (t->tempTimerStatus == 0)
        return;
    const bool home = (ch.flags & k_chan_home) != 0;
    // The baseline holds for one channel and one RF mode, and only on the home channel. If that no
    // longer applies, supervision stops until phyrf_mc_StartTempRecalTimer records a new baseline.
    if (ch.mhz != t->thermalChannel || !home || rf_mode_now() != t->rfModeAtCal) {
        phyrf_mc_StopTempTimer(phy);
        WLAN_LOG(MC_PAPRD_LOG_MODULE,
                 MC_PAPRD_LOG_LEVEL,
                 "PAPRD: Abort TempRecal phy %d Channel %d thermal channel %d  HwDisable %d bHomeChan %d isMccLite %d "
                 "tempTimerStatus %d",
                 0u,
                 ch.mhz,
                 t->thermalChannel,
                 0u,
                 home ? 1u : 0u,
                 0u,
                 t->tempTimerStatus);
        return;
    }
    c->paprdType = hcaTrxCmd_11244(w, k_mem_dpd_query) != 0 ? 1u : 0u;
    t->bNeedTempRecal = 0;
    // Taken in 32 bits, so subtracting two 16-bit readings cannot overflow. Calibrated at 40 and
    // now at 33, the drift is -7 and diff is 7; the sign is kept for scaling and the size is used
    // for the threshold.
    const int32_t drift = (int32_t)cur - (int32_t)t->calTemp;
    const uint32_t diff = (uint32_t)(drift < 0 ? -drift : drift);
    WLAN_LOG(
        MC_PAPRD_LOG_MODULE,
        MC_PAPRD_LOG_LEVEL,
        "PAPRD : dpd_temp_timer_handler_0 tempDiff %d currTemp %d temp %d dpdTemperatureDelta %d thermalScaling %d "
        "thermalSlope %d",
        diff,
        cur,
        g_last_temp,
        t->dpdTemperatureDelta,
        scaling,
        slope);
    // Nothing has changed since the last reading that was dealt with. The FTM path and the
    // postponed recalibration below do not update g_last_temp, so they can run again at the same
    // temperature.
    if (cur == g_last_temp)
        return;
    const int16_t scale = (int16_t)drift;
    // The threshold itself counts. With a delta of 10 and a baseline of 40, a reading of 50 asks
    // for recalibration, while 49 is handled by scaling with 9.
    if (diff >= t->dpdTemperatureDelta)
        t->bNeedTempRecal = 1;
    WLAN_LOG(MC_PAPRD_LOG_MODULE,
             MC_PAPRD_LOG_LEVEL,
             "PAPRD : PHY id %d degC %d cal temp %d tempDiff_scale %d channel %d bNeedTempRecal %d",
             0u,
             cur,
             t->calTemp,
             scale,
             ch.mhz,
             t->bNeedTempRecal);
    // In FTM mode this handler starts no calibration, whatever the drift. Any nonzero scaling
    // setting is enough here, while mission mode wants exactly 1 and a done status of 1.
    if (platform_get_fw_mode() == k_fw_mode_ftm) {
        if (scaling != 0)
            ApplyTempScaling(phy, slope, scale);
        return;
    }
    if (t->bNeedTempRecal == 0) {
        if (g_done_status[0] == 1 && scaling == 1) {
            WLAN_LOG(MC_PAPRD_LOG_MODULE, MC_PAPRD_LOG_LEVEL, "PAPRD : Apply Temp Scaling tempDiff_scale %d", scale);
            ApplyTempScaling(phy, slope, scale);
        }
        // Updated even if scaling was not applied, so the same reading is not processed again on
        // the next tick.
        g_last_temp = cur;
        return;
    }
    WLAN_LOG(MC_PAPRD_LOG_MODULE,
             MC_PAPRD_LOG_LEVEL,
             "PAPRD : TempRecal triggered phy %d, curr time %d, currTemp %d, temp channel %d",
             0u,
             (uint32_t)cmnos_time_ms(),
             cur,
             t->thermalChannel);
    // Set before the check for a running calibration, so it stays set if the recalibration is
    // postponed; the next tick clears it and decides afresh.
    t->recalInProgress = 1;
    if (phyrf_mc_IsCalInProgress(0) == 1) {
        WLAN_LOG(MC_PAPRD_LOG_MODULE, MC_PAPRD_LOG_LEVEL, "Calibration is in progress on other phy, cur phyId %d", 0u);
        return;
    }
    // A run that belongs to recovery is not marked as caused by temperature.
    if (c->recover_dpd == 0)
        t->tempTriggered = 1;
    phyrf_mc_StopTempTimer(phy);
    // Written again because stopping the timer has just zeroed it.
    t->thermalChannel = ch.mhz;
    WLAN_LOG(MC_PAPRD_LOG_MODULE, MC_PAPRD_LOG_LEVEL, "wifiradar: Temp DPD retrigger needed so Abort Wifi Radar Cal");
    // The radar calibration is aborted before the DPD calibration starts; the state machine
    // triggers it again when the new run is complete.
    phyrf_sdbc_AbortWiFiRadarCal(phy_of(phy));
    phyrf_cal_RunDPDCalibration(phy);
    t->bNeedTempRecal = 0;
    g_last_temp = cur;
}

void dpd_recovery_timer_handler_0(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    phyrf_phy_ctx *phy = hcaWordPtr<phyrf_phy_ctx>(arg);
    if (phy == nullptr)
        return;
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(phy));
    WLAN_LOG(MC_PAPRD_LOG_MODULE,
             MC_PAPRD_LOG_LEVEL,
             "PAPRD : dpd_recovery_timer_handler_0 PHY id %d paprdType  %d channel %d",
             phy_of(phy),
             c->paprdType,
             phyrf_cs_state_get()->cur_chan.mhz);
    // Cleared first, as the timer has expired. The state machine then finds nothing to cancel when
    // the calibration runs.
    c->recoveryArmed = 0;
    // Counts recoveries across runs: phyrf_mc_PaprdResetCtx leaves it alone, and the
    // initialisation zeroes it along with the record.
    c->dpd_recovery_count++;
    WLAN_LOG(MC_PAPRD_LOG_MODULE,
             MC_PAPRD_LOG_LEVEL,
             "PAPRD : Recovery DPD cal triggered pPaprdStruct->dpd_recovery_count = %d\n",
             c->dpd_recovery_count);
    WLAN_LOG(
        MC_PAPRD_LOG_MODULE, MC_PAPRD_LOG_LEVEL, "wifiradar: Recovery DPD retrigger needed so Abort Wifi Radar Cal");
    phyrf_sdbc_AbortWiFiRadarCal(phy_of(phy));
    phyrf_cal_RunDPDCalibration(phy);
}

/* ---- training-frame completions ----------------------------------------------------------- */

namespace {

constexpr uint32_t k_kind_abort = 4, k_kind_cancel_timer = 5, k_kind_1124a = 15, k_kind_11241 = 18, k_kind_11233 = 21,
                   k_kind_11232 = 22, k_kind_load_bdf = 24, k_kind_disable = 0;
// Raised by phyrf_mc_PaprdNoteReset. A frame event carrying a different count was prepared before
// a reset and is treated as stale.
uint32_t g_reset_count;
uint16_t g_period_ms = 300;

}  // namespace

uint32_t phyrf_mc_PaprdResetCount(void) { return g_reset_count; }

void phyrf_mc_PaprdNoteReset(void) { g_reset_count++; }

// Hands out the variable itself, so a caller can change the period as well as read it.
uint16_t *phyrf_mc_DpdTimerPeriodMs(void) { return &g_period_ms; }

void phyrf_mc_PaprdCheckTxChannel(phyrf_phy_ctx *phy, phyrf_paprd_frame_done *ev)
{
    if (ev == nullptr)
        return;
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(phy));
    // Picks the channel to compare with the frame's own: the centre frequency if the context uses
    // one, otherwise the primary.
    c->walChannel = c->centreFreq != 0 ? ev->walCentre : ev->walPrimary;
    // Set before the stale test, so that an abort found below overrides it.
    if (ev->reason == PHYRF_PAPRD_REASON_TBTT)
        ev->status = PHYRF_PAPRD_DONE_TBTT;
    const bool moved = ev->channel != c->walChannel;
    const bool reset = ev->resetCount != g_reset_count;
    // Mission mode also rejects frames sent during a scan or after an abort request; other modes
    // look at the channel and the reset count alone. For example, a matching channel with reset
    // count 3 against a current 4 is stale in either case.
    const bool stale = platform_get_fw_mode() == k_fw_mode_mission
                           ? moved || ev->scan != 0 || reset || c->abortFlag != 0
                           : moved || reset;
    // A frame that is still valid keeps the status it came with, or the TBTT status set above.
    if (!stale)
        return;
    ev->status = PHYRF_PAPRD_DONE_ABORT;
    WLAN_LOG(MC_PAPRD_LOG_MODULE,
             MC_PAPRD_LOG_LEVEL,
             "PAPRD: cur_channel %d, wal_channel %d, scan_channel %d, phyReset %d",
             ev->channel,
             c->walChannel,
             ev->scan,
             reset ? 1u : 0u);
}

void phyrf_mc_PaprdAbort(phyrf_phy_ctx *phy) { (void)hcaTrxCmdSel_11200(hcaPtrWord(phy), k_kind_abort); }

void phyrf_mc_PaprdCancelTimer(phyrf_phy_ctx *phy) { (void)hcaTrxCmdSel_11200(hcaPtrWord(phy), k_kind_cancel_timer); }

void phyrf_mc_PaprdTrxCmd11232(phyrf_phy_ctx *phy) { (void)hcaTrxCmdSel_11200(hcaPtrWord(phy), k_kind_11232); }

void phyrf_mc_PaprdTrxCmd11233(phyrf_phy_ctx *phy) { (void)hcaTrxCmdSel_11200(hcaPtrWord(phy), k_kind_11233); }

void phyrf_mc_PaprdTrxCmd11241(phyrf_phy_ctx *phy) { (void)hcaTrxCmdSel_11200(hcaPtrWord(phy), k_kind_11241); }

uint32_t phyrf_mc_PaprdTrxCmd1124A(phyrf_phy_ctx *phy)
{
    const uint32_t mode = platform_get_fw_mode();
    // Outside FTM mode no command is sent and the firmware mode itself is returned, so mission
    // mode gives 0.
    if (mode != k_fw_mode_ftm)
        return mode;
    return hcaTrxCmdSel_11200(hcaPtrWord(phy), k_kind_1124a);
}

void phyrf_mc_PaprdDisable(phyrf_phy_ctx *phy)
{
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy_of(phy));
    // Both done bytes are cleared before the transceiver is told to disable.
    c->paprd_done[0] = c->paprd_done[1] = 0;
    (void)hcaTrxCmdSel_11200(hcaPtrWord(phy), k_kind_disable);
}

void phyrf_mc_PaprdLoadBdfParams(phyrf_phy_ctx *phy) { (void)hcaTrxCmdSel_11200(hcaPtrWord(phy), k_kind_load_bdf); }

namespace {

constexpr uint32_t k_cmd_frame_started = 0x1125B, k_cmd_frame_completed = 0x1125C;

uint32_t rd32(const uint8_t *p)
{
    // Assembled byte by byte, lowest first, so the message needs no alignment: 78 56 34 12 in hex
    // reads as 0x12345678.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

}  // namespace

void phyrf_mc_PaprdTxCompletion(const uint8_t *msg, uint32_t len, uint16_t walPrimary, uint16_t walCentre)
{
    // The length is tested before any field is read. A short or missing message, and one naming a
    // PHY without a handle, is dropped silently.
    if (msg == nullptr || len < PHYRF_PAPRD_MSG_BYTES)
        return;
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(msg[PHYRF_PAPRD_TREQ_PHY]);
    if (phy == nullptr)
        return;
    // Zero-filled, so the scan and reason fields not set below stay 0. It lives on the stack, and
    // the transceiver may use its address only during the send.
    phyrf_paprd_frame_done ev{};
    ev.kind = 1;
    ev.chain = msg[PHYRF_PAPRD_TREQ_CHAIN];
    ev.table = msg[PHYRF_PAPRD_TREQ_TABLE];
    // Two bytes, low one first: 3C 14 in hex gives 0x143C, which is 5180.
    ev.channel = (uint16_t)(msg[PHYRF_PAPRD_TREQ_CHANNEL] | msg[PHYRF_PAPRD_TREQ_CHANNEL + 1] << 8);
    ev.walPrimary = walPrimary;
    ev.walCentre = walCentre;
    ev.status = rd32(msg + PHYRF_PAPRD_MSG_STATUS);
    // The count stored with the frame, not the current one; the difference is what reveals a reset
    // in between.
    ev.resetCount = phyrf_mc_PaprdCtx(phy->phy_id)->resetCountAtFrame;
    uint32_t words[2] = {hcaPtrWord(phy), hcaPtrWord(&ev)};
    (void)hcaTrxSend(k_cmd_frame_completed, words, 2);
}

void phyrf_mc_PaprdTxStarted(const uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len < PHYRF_PAPRD_MSG_BYTES)
        return;
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(msg[PHYRF_PAPRD_TREQ_PHY]);
    if (phy == nullptr)
        return;
    // As with a completion, the record is passed by address and is gone once this function
    // returns.
    phyrf_paprd_frame_start ev{};
    ev.status = 1;
    ev.time = rd32(msg + PHYRF_PAPRD_MSG_TIME);
    // Taken from the current channel when the message is handled, not from the message itself.
    ev.homeChannel = (phyrf_cs_state_get()->cur_chan.flags & k_chan_home) != 0 ? 1u : 0u;
    uint32_t words[2] = {hcaPtrWord(phy), hcaPtrWord(&ev)};
    (void)hcaTrxSend(k_cmd_frame_started, words, 2);
}
