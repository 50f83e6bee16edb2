/*
 * The DPD calibration state machines (phyrf_calsm_dpd.h).
 */
#include "phy/phyrf_calsm_dpd.h"

#include "phy/hca_HwComponent_api.h"
#include "phy/hca_MemUtils.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_mc_paprd.h"
#include "phy/phyrf_reset.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

// Decides on each call whether DPD training may start on the current channel, and answers 1
// whatever the outcome. Both entry points pass similar gates: firmware mode, a busy memory DPD,
// PHY 0, the excluded frequency range and the board's enable for that DPD type. A request that
// passes updates the PAPRD context and the timer period before start_training issues the command.
// The shared state is that context, whose calChannel has to be compared before it is overwritten,
// and g_cfg with the delay override and the memory DPD enable.
#define DPD_SM_LOG_MODULE 3u
#define DPD_SM_LOG_LEVEL 3u

namespace {

constexpr uint32_t k_fw_mission = 0, k_fw_ftm = 1;
constexpr uint16_t k_chan_home = 0x8u;
constexpr uint32_t k_cmd_chan_range = 0x1122C;
constexpr uint32_t k_bdf_memless = 13, k_bdf_mem = 14;
constexpr uint32_t k_cfg_mem_dpd = 1u << 4;
constexpr uint32_t k_rf_modes = 8;

// Starts at zero, so memory DPD does not train and the built-in delays apply until a caller fills
// it through phyrf_dpd_config_get.
phyrf_dpd_config g_cfg;

// Writes the clamp back: a value of 8 or more resets the global phyRfMode itself to 0, so even a
// call made for a log argument can change it.
uint32_t rf_mode()
{
    if (phyRfMode >= k_rf_modes)
        phyRfMode = 0;
    return phyRfMode;
}

// A missing ops table or busy hook counts as not busy, so DPD is not held back when nothing can
// report.
bool busy()
{
    const phyrf_mem_dpd_ops *ops = phyrf_mc_MemDpdOps();
    return ops != nullptr && ops->busy != nullptr && ops->busy() != 0;
}

/* Half the span of the channel around freq1 by its phy mode (MHz); -1 for
 * a 20 MHz mode, whose edges are both the primary frequency. */
int32_t half_span(uint32_t phy_mode)
{
    // The distances reach the centres of the outermost 20 MHz channels, not the outer edges: 80
    // MHz around 5210 gives 5180 and 5240.
    if (phyrf_bdf_ModeIn(PHYRF_BDF_MC_40, phy_mode))
        return 10;
    if (phyrf_bdf_ModeIn(PHYRF_BDF_MC_80, phy_mode))
        return 30;
    if (phyrf_bdf_ModeIn(PHYRF_BDF_MC_160, phy_mode) || phyrf_bdf_ModeIn(PHYRF_BDF_MC_80_80, phy_mode))
        return 70;
    if (phyrf_bdf_ModeIn(PHYRF_BDF_MC_320, phy_mode))
        return 150;
    return -1;
}

void set_period(void)
{
    uint16_t p = platform_get_fw_mode() == k_fw_ftm ? PHYRF_DPD_PERIOD_FTM_MS : PHYRF_DPD_PERIOD_MS;
    // The override needs both the select bit and a non-zero period; with the bit set and period_ms
    // 0, the delay stays 25 ms in factory test and 300 ms in other modes.
    if ((g_cfg.byte3 & 1u) != 0 && g_cfg.period_ms != 0)
        p = g_cfg.period_ms;
    *phyrf_mc_DpdTimerPeriodMs() = p;
}

/* Prepares the calibration channel: the chain masks of the current
 * channel and freq1 as the calibration channel. */
void prepare(phyrf_phy_ctx *phy, const wal_channel &ch)
{
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    // From here on calChannel no longer tells the previous channel. The masks are read for the log
    // line.
    phyrf_mc_PaprdCtx(phy->phy_id)->calChannel = ch.band_center_freq1;
    WLAN_LOG(DPD_SM_LOG_MODULE,
             DPD_SM_LOG_LEVEL,
             "DPD:::pHdl=%x, phyRfMode=%d, phyID=%d, txCM=%d, rxCM=%d ",
             hcaPtrWord(phy),
             rf_mode(),
             phy->phy_id,
             tx,
             rx);
}

/* Marks a new channel request; true when the PAPRD object is idle and a
 * training may start now. */
bool new_channel_request(phyrf_phy_ctx *phy, uint16_t freq)
{
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy->phy_id);
    // A different channel makes the earlier training result stale, so its done status is cleared;
    // a repeat of the same channel keeps it.
    if (freq != c->calChannel)
        *phyrf_mc_DpdDoneStatus(phy->phy_id) = 0;
    // While the PAPRD object is not idle, the request is just marked as pending and the caller
    // must not send a start command.
    if (c->step != PHYRF_PAPRD_SM_IDLE) {
        c->newChanRequest = 1;
        WLAN_LOG(DPD_SM_LOG_MODULE,
                 DPD_SM_LOG_LEVEL,
                 "DPD Cal State m/c ::: new_channel_change_request(%d) on channel %d smState %d",
                 c->newChanRequest,
                 freq,
                 c->step);
    } else {
        c->newChanRequest = 0;
    }
    return c->newChanRequest == 0;
}

/* A refusal answers a host that waits for the DPD status. */
uint32_t refuse(phyrf_phy_ctx *phy)
{
    if (phy != nullptr && phyrf_mc_DpdStatusRequested(phy->phy_id) != 0)
        phyrf_mc_SendDpdStatus(phy);
    return 1;
}

void start_training(phyrf_phy_ctx *phy) { (void)hcaTrxCmd_11259(hcaPtrWord(phy), 0); }

}  // namespace

phyrf_dpd_config *phyrf_dpd_config_get(void) { return &g_cfg; }

bool phyrf_calsm_DpdFreqAllowed(phyrf_phy_ctx *phy)
{
    uint32_t start = 0, end = 0;
    // The transceiver returns the range through the two addresses, which travel as 32-bit words.
    uint32_t words[4] = {hcaPtrWord(phy), hcaPtrWord(&start), hcaPtrWord(&end), 0};
    (void)hcaTrxSend(k_cmd_chan_range, words, 4);
    const wal_channel &ch = phyrf_cs_state_get()->cur_chan;
    const int32_t half = half_span(ch.phy_mode);
    const int32_t lo = half < 0 ? ch.mhz : (int32_t)ch.band_center_freq1 - half;
    const int32_t hi = half < 0 ? ch.mhz : (int32_t)ch.band_center_freq1 + half;
    // Both zero means no excluded range. Otherwise a touching edge counts as overlap: a span of
    // 5180 to 5240 against a range of 5240 to 5260 is refused, because 5240 < 5240 is false.
    if (start == 0 && end == 0)
        return true;
    /* The span must stay clear of the whole range: a range that lies
     * inside the span, between its edges, excludes it too. */
    return hi < (int32_t)start || lo > (int32_t)end;
}

// The early exits return 1 without telling the host; from the frequency check on, a refusal also
// answers a waiting status request.
uint32_t phyrf_calsm_DpdMemoryLessStandalone(phyrf_phy_ctx *phy)
{
    const uint32_t fw = platform_get_fw_mode();
    if (fw == PHYRF_DPD_FW_MODE_NO_DPD || busy()) {
        WLAN_LOG(DPD_SM_LOG_MODULE, DPD_SM_LOG_LEVEL, "PAPRD: background thread is active(eDPD is running)");
        return 1;
    }
    if (phy == nullptr)
        return 1;
    const wal_channel &ch = phyrf_cs_state_get()->cur_chan;
    const phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(phy->phy_id);
    const bool home = (ch.flags & k_chan_home) != 0;
    // A home channel that is already the calibration channel is left alone while its timer is
    // armed or its step is not idle, so a repeated request does not disturb the training.
    if (fw == k_fw_mission && home && c->calChannel == ch.band_center_freq1 &&
        !(c->startTimerArmed == 0 && c->step == PHYRF_PAPRD_SM_IDLE)) {
        WLAN_LOG(DPD_SM_LOG_MODULE,
                 DPD_SM_LOG_LEVEL,
                 "PAPRD: already in progress - bHomeChan %d  channel %d calChannel %d timerActive %d  dpd cal State %d "
                 "returning",
                 1u,
                 ch.band_center_freq1,
                 c->calChannel,
                 c->startTimerArmed,
                 c->step);
        return 1;
    }
    if (phy->phy_id != 0)
        return 1;
    if (!phyrf_calsm_DpdFreqAllowed(phy)) {
        WLAN_LOG(DPD_SM_LOG_MODULE, DPD_SM_LOG_LEVEL, "PAPRD: DPD disabled for this range of frequency");
        return refuse(phy);
    }
    const uint32_t w = hcaPtrWord(phy);
    if (hcaTrxCmd_11244(w, k_bdf_memless) == 0) {
        WLAN_LOG(DPD_SM_LOG_MODULE,
                 DPD_SM_LOG_LEVEL,
                 "DPD Cal::: phyRfMode = %x, cannot do cal - BDF disabled for DPD Type(MemLess), phy %d",
                 rf_mode(),
                 phy->phy_id);
        return refuse(phy);
    }
    const uint16_t freq = ch.band_center_freq1;
    // Has to come before prepare: swapped, the channels would match and the old done status would
    // survive a channel change.
    const bool start = new_channel_request(phy, freq);
    prepare(phy, ch);
    // The period is written before the start command, so that the timer does not start with an
    // earlier delay.
    set_period();
    if (start)
        start_training(phy);
    return 1;
}

uint32_t phyrf_calsm_DpdMemoryStandalone(phyrf_phy_ctx *phy)
{
    const uint32_t fw = platform_get_fw_mode();
    if (fw == PHYRF_DPD_FW_MODE_NO_DPD || busy() || phy == nullptr || phy->phy_id != 0)
        return 1;
    if (!phyrf_calsm_DpdFreqAllowed(phy)) {
        WLAN_LOG(DPD_SM_LOG_MODULE, DPD_SM_LOG_LEVEL, "PAPRD: DPD disabled for this range of frequency");
        return refuse(phy);
    }
    const uint32_t w = hcaPtrWord(phy);
    // Two enables are needed, this bit and the board's answer below. The board's is tested first
    // for both paths; a missing bit is reported to a waiting host in mission mode alone.
    const uint32_t cfg = (g_cfg.word0 & k_cfg_mem_dpd) != 0 ? 1u : 0u;
    const uint32_t edpd = hcaTrxCmd_11244(w, k_bdf_mem);
    WLAN_LOG(DPD_SM_LOG_MODULE,
             DPD_SM_LOG_LEVEL,
             "PAPRD: edpdEnable %d g_dbg_halphy_mm_paprd_en[pHandle->phyId] %d ",
             edpd,
             cfg);
    if (edpd == 0) {
        WLAN_LOG(DPD_SM_LOG_MODULE,
                 DPD_SM_LOG_LEVEL,
                 "DPD Cal::: phyRfMode = %x, cannot do cal - BDF disabled for DPD(Memory), phy %d",
                 rf_mode(),
                 phy->phy_id);
        return refuse(phy);
    }
    set_period();
    const wal_channel &ch = phyrf_cs_state_get()->cur_chan;
    WLAN_LOG(DPD_SM_LOG_MODULE, DPD_SM_LOG_LEVEL, "PAPRD: Memory DPD , Final Case  %d", fw == k_fw_mission ? 1u : 0u);
    if (fw == k_fw_mission) {
        if (cfg == 0)
            return refuse(phy);
        const uint16_t freq = ch.band_center_freq1;
        const bool start = new_channel_request(phy, freq);
        prepare(phy, ch);
        WLAN_LOG(DPD_SM_LOG_MODULE,
                 DPD_SM_LOG_LEVEL,
                 " new chnnel request %d channel %d",
                 phyrf_mc_PaprdCtx(0)->newChanRequest,
                 freq);
        WLAN_LOG(DPD_SM_LOG_MODULE, DPD_SM_LOG_LEVEL, "Start Memory DPD Timer");
        if (start)
            start_training(phy);
        return 1;
    }
    WLAN_LOG(DPD_SM_LOG_MODULE,
             DPD_SM_LOG_LEVEL,
             "PAPRD: paprdEnable %d g_dbg_halphy_mm_paprd_en[pHandle->phyId] %d ",
             edpd,
             cfg);
    // Outside mission mode the start command goes out without the idle check or the pending mark.
    if (cfg != 0) {
        prepare(phy, ch);
        start_training(phy);
    }
    return 1;
}
