/*
 * Channel change of a pdev.
 *
 * wal_channel_change runs on the thread that owns the pdev (the channel
 * manager's vdev start on "WLAN BE", the chain-mask change, GreenAP) and
 * runs to completion: it narrows the channel for GreenAP, adjusts it to
 * the radio's capability, programs the radar detector, notes the change in
 * the MAC's history, pauses transmit and receive and closes the receive
 * filter, publishes pdev event 0x100, applies chain masks, retunes (the
 * full reset when the pause failed or the channel leaves flags bits 0-1,
 * only the chain masks for a no-retune request, else the WHAL's fast
 * switch, which falls back to the full reset itself), records the channel,
 * publishes 0x80000, moves coexistence, resumes, publishes 0x8000 after a
 * full reset, runs the calibration triggers and logs the step times in
 * ticks of Kora's counter; the soc's hardware channel-change context
 * shows a change in progress and counts the completed ones.  It does not post the packet-log record of the
 * change, set the radar module's time-outs or run the AFC transmit check.
 *
 * wal_set_greenap_channel is GreenAP's way in: a chain-mask change or a
 * phy-mode change through wal_channel_change with the home channel moved.
 */
#include "wal/wal_channel_change.h"

#include <cstring>

#include "kora/kora.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "wal/wal_beacon.h"
#include "wal/wal_chain_mgmt.h"
#include "wal/wal_chan_change_followup.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_phy.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_spectral.h"
#include "wal/wal_tx.h"
#include "whal/whal_chan_switch.h"
#include "whal/whal_dev.h"
#include "whal/whal_mac_cfg_ops.h"
#include "whal/whal_recv.h"

#define WAL_CC_LOG_MODULE 5u
#define WAL_CC_LOG_INFO 2u
#define WAL_CC_FW_MODE_FTM 1u
#define WAL_CC_HW_MODE_ML_A 8u
#define WAL_CC_HW_MODE_ML_B 9u
#define WAL_CC_SOC_FLAG_PARTNER_PAUSED 0x2u
#define WAL_CC_TX_ABORT_MODULE 2u
#define WAL_CC_RX_MODULE 2u
#define WAL_CC_PHASE_PAUSED 3u
#define WAL_CC_RC_STATS_STATE 7u
#define WAL_CC_RADAR_RESET_CMD 0x17u
#define WAL_CC_DFS_ENABLE_CMD 2u
#define WAL_CC_CAL_STATE_NO_SEL 5u
#define WAL_CC_PHY_MODE_MAX 32u
#define WAL_CC_SELFGEN_SLOTS 6u

namespace {

wal_chan_change_trace g_trace;
wal_chan_hist g_hist[WAL_SOC_MAX_PDEVS];
wal_chan_rc_block g_rc[WAL_SOC_MAX_PDEVS];
wal_channel g_req_copy[WAL_SOC_MAX_PDEVS];
uint8_t g_dpd_triggered;
wal_pdev *g_partner_pause_owner;

uint64_t ticks(void) { return kora_timer_get_ticks(); }

/* GreenAP's 20 MHz form of a channel. */
void greenap_narrow(wal_channel *c)
{
    c->band_center_freq2 = 0;
    c->band_center_freq1 = c->mhz;
    if (c->mhz <= 2999)
        c->phy_mode = 1;
    else if ((uint16_t)(c->mhz - 4900u) <= 1020u)
        c->phy_mode = 0;
    else
        c->phy_mode = 16;
}

void hist_write(uint32_t mac_id, const wal_channel *chan)
{
    if (mac_id >= WAL_SOC_MAX_PDEVS)
        return;
    wal_chan_hist *h = &g_hist[mac_id];
    if (h->idx > WAL_CHAN_HIST_ENTRIES - 1)
        h->idx = 0;
    wal_chan_hist_ent *e = &h->ent[h->idx];
    e->chan = *chan;
    e->time_ms = cmnos_time_ms();
    e->caller[0] = (uint32_t)(uintptr_t)__builtin_return_address(0);
    e->caller[1] = 0;
    e->caller[2] = 0;
    h->idx++;
}

void notify(wal_pdev *pdev, uint32_t event, const wal_channel *req)
{
    wal_pdev_event evt;
    memset(&evt, 0, sizeof evt);
    const wal_chan_change_evt body = {&pdev->cur_chan, req};
    static_assert(sizeof(body) <= sizeof(evt.payload), "the channel record fits the event");
    memcpy(evt.payload, &body, sizeof body);
    wal_pdev_notify_event(pdev, &evt, event);
}

bool chan_is_dfs(const wal_channel *c) { return (c->flags & WAL_CHAN_FLAG_DFS) != 0; }

/* Self-generated response slots from a request. */
void selfgen_apply(wal_pdev *pdev, const wal_chan_change_req *req, uint32_t flags)
{
    uint32_t slots[WAL_CC_SELFGEN_SLOTS];
    for (uint32_t i = 0; i < WAL_CC_SELFGEN_SLOTS; i++)
        slots[i] = req->selfgen_chainmask;
    if (req->selfgen_override_a != 0)
        slots[0] = req->selfgen_override_a;
    if (req->selfgen_override_b != 0)
        slots[1] = req->selfgen_override_b;
    whalUpdateSelfGenRespChainMaskAll(pdev->whal, slots, (flags & WAL_CHAN_CHANGE_F_NO_RETUNE) != 0 ? 1u : 0u);
}

}  // namespace

uint32_t wal_channel_change(wal_pdev *pdev, wal_chan_change_req *req, uint32_t flags)
{
    if (pdev == nullptr || req == nullptr || req->chan == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return 0;
    const uint64_t t_start = ticks();
    g_trace.count++;
    g_trace.last_flags = flags;
    g_trace.last_mac_id = pdev->mac_id;
    g_trace.last_req = *req;
    g_trace.last_chan = *req->chan;
    g_trace.last_req.chan = &g_trace.last_chan;

    wal_chan_change_hw_ctx *hw_ctx = wal_channel_change_hw_ctx_get();
    if (hw_ctx != nullptr)
        hw_ctx->in_progress = 1;
    const uint32_t mac_id = pdev->mac_id;
    phyrf_phy_ctx *phy = pdev->phy;
    whal_dev *whal = pdev->whal;
    wal_chan_rc_block *rc = &g_rc[mac_id];
    wal_channel *req_chan = &g_req_copy[mac_id];
    *req_chan = *req->chan;
    /* A phy mode beyond the radio's modes is taken as 20 MHz. */
    if (req_chan->phy_mode > WAL_CC_PHY_MODE_MAX) {
        WLAN_LOG(WAL_CC_LOG_MODULE,
                 WAL_CC_LOG_INFO,
                 "wal_channel_change: phy_mode %d taken as 20 MHz",
                 (uint32_t)req_chan->phy_mode);
        req_chan->phy_mode = 0;
        req_chan->band_center_freq1 = req_chan->mhz;
        req_chan->band_center_freq2 = 0;
    }
    wal_channel new_c = *req_chan;
    wal_channel orig = *req_chan;
    g_dpd_triggered = 0;
    const uint32_t fw_mode = platform_get_fw_mode();
    wal_soc *soc = wal_soc_get();
    const bool home = (req_chan->flags & WAL_CHAN_FLAG_HOME) != 0;

    /* Partner pause and GreenAP narrowing. */
    const bool partner_pause = fw_mode == WAL_CC_FW_MODE_FTM && soc != nullptr &&
                               (soc->hw_mode == WAL_CC_HW_MODE_ML_A || soc->hw_mode == WAL_CC_HW_MODE_ML_B) &&
                               (flags & WAL_CHAN_CHANGE_F_ML_PAUSE) != 0;
    const bool greenap = (pdev->greenap_word & WAL_GREENAP_ENABLED) != 0;
    if (greenap && home) {
        greenap_narrow(&new_c);
        pdev->greenap_chan = new_c;
        WLAN_LOG(WAL_CC_LOG_MODULE,
                 WAL_CC_LOG_INFO,
                 "GreenAP wal_channel_change chan.mhz=%d chan.flags=0x%x; override orig_bcf1=%d orig_chan.phymode=%d "
                 "with new_bcf1=%d new_chan.phymode=%d",
                 req_chan->mhz,
                 req_chan->flags,
                 req_chan->band_center_freq1,
                 req_chan->phy_mode,
                 new_c.band_center_freq1,
                 new_c.phy_mode);
    }
    phyrf_reset_AdjustChanToCaps(phy, &orig);
    phyrf_reset_AdjustChanToCaps(phy, &new_c);
    if (fw_mode != WAL_CC_FW_MODE_FTM && home) {
        if (new_c.mhz == pdev->greenap_chan.mhz && greenap) {
            orig = pdev->greenap_chan;
            phyrf_reset_AdjustChanToCaps(phy, &orig);
        }
        wal_phy_prog_dfs(pdev, &new_c, 1);
    }
    hist_write(mac_id, &new_c);
    if (whal != nullptr)
        whal_cur_chan_set(whal, &new_c, sizeof new_c);

    /* DPD query and spectral abort. */
    const uint64_t t_dpd = ticks();
    ftmIf_Cmd1121A_k7(phy);
    if (phy != nullptr && phyrf_cal_state_get(phy) != WAL_CC_CAL_STATE_NO_SEL)
        ftmIf_CmdSel_k20(phy);
    const bool spectral = phyrf_spectral_IsEnabled(phy, 0) != 0;
    if (spectral)
        wal_spectral_scan_abort(pdev);

    /* Pause. */
    const uint64_t t_tx_abort = ticks();
    pdev->saved_rx_filter = whal_recv_get_rx_filter(whal);
    rc->phase = WAL_CC_PHASE_PAUSED;
    const uint32_t tx_status = wal_tx_abort(pdev, WAL_CC_TX_ABORT_MODULE);
    const uint64_t t_pm_pre = ticks();
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    phyrf_reset_BbResetCmd501_k10(phy, 0);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    const uint64_t t_rx_suspend = ticks();
    const uint32_t rx_status = wal_rx_suspend(pdev, WAL_CC_RX_MODULE, 1);
    if (partner_pause) {
        g_partner_pause_owner = pdev;
        wal_pdev *partner = wal_soc_get_pdev(0);
        if (soc->hw_mode == WAL_CC_HW_MODE_ML_A && partner != nullptr && partner != pdev && partner->mac_id != mac_id &&
            partner->mac_active == 1) {
            wal_tx_abort(partner, WAL_CC_TX_ABORT_MODULE);
            wal_rx_suspend(partner, WAL_CC_RX_MODULE, 1);
        }
        soc->chan_change_flags |= WAL_CC_SOC_FLAG_PARTNER_PAUSED;
    }
    whal_recv_update_rx_filter(whal, 0);
    notify(pdev, WAL_PDEV_EVT_CHAN_CHANGE, req_chan);
    const uint64_t t_paused = ticks();

    /* Chain masks. */
    /* A radio with no chain in a direction cannot run: such masks are
     * refused and the change goes on with the masks it has. */
    const bool masks_ok = req->tx_chainmask != 0 && req->rx_chainmask != 0;
    if (req->chainmask_valid != 0 && !masks_ok)
        WLAN_LOG(WAL_CC_LOG_MODULE,
                 WAL_CC_LOG_INFO,
                 "wal_channel_change: chain masks tx 0x%x rx 0x%x refused",
                 (uint32_t)req->tx_chainmask,
                 (uint32_t)req->rx_chainmask);
    if (req->chainmask_valid != 0 && masks_ok) {
        whal_reset_phy_cmd(whal, req->tx_chainmask, req->rx_chainmask);
        if (req->selfgen_chainmask != 0)
            selfgen_apply(pdev, req, flags);
        rc->class1_chainmask = req->class1_chainmask;
        rc->class0_chainmask = req->class0_chainmask;
    }
    if (rc->force_selfgen_chainmask != 0)
        wal_pdev_force_selfgen_chainmask(pdev, rc->force_selfgen_chainmask);
    pdev->chan_change_flag = flags & WAL_CHAN_CHANGE_F_HOME;

    /* Retune. */
    const bool paused = tx_status != 0 && (rx_status == 1 || rx_status == 2);
    const bool leaves_class0 =
        (pdev->cur_chan.flags & WAL_CHAN_FLAG_CLASS0) != 0 && (req_chan->flags & WAL_CHAN_FLAG_CLASS0) == 0;
    uint32_t result = 0;
    uint32_t pf_cnt = WAL_CHAN_CHANGE_PF_NONE;
    const uint64_t t_switch = ticks();
    if (!paused || leaves_class0) {
        uint32_t cause = paused ? WAL_CHAN_CHANGE_CAUSE_PAUSED : WAL_CHAN_CHANGE_CAUSE_NOT_PAUSED;
        if (rx_status == 7)
            cause |= WAL_CHAN_CHANGE_CAUSE_RX_DRAIN;
        const uint32_t reason = (cause & 0x2u) != 0 ? WAL_CHAN_CHANGE_REASON_NOT_PAUSED : WAL_CHAN_CHANGE_REASON;
        wal_dev_reset_hw(whal, &orig, flags & WAL_CHAN_CHANGE_F_HOME, 2, cause, reason);
        result = 1;
    } else if ((flags & WAL_CHAN_CHANGE_F_NO_RETUNE) != 0) {
        phyrf_reset_ReapplyChannel(phy, &orig, req->tx_chainmask, req->rx_chainmask);
    } else {
        result = whal_channel_switch(pdev, whal, &orig, flags & WAL_CHAN_CHANGE_F_HOME);
        const whal_chan_switch_ctx *cs = whal != nullptr ? whal_chan_switch_ctx_get(whal->mac_id) : nullptr;
        if (result == 0 && cs != nullptr)
            pf_cnt = cs->last_profile;
    }
    const uint64_t t_switched = ticks();

    /* Record the channel. */
    pdev->cur_chan = *req_chan;
    if (home) {
        phyrf_home_channel_set(phy, &new_c);
        pdev->home_chan = *req_chan;
        if (greenap) {
            pdev->cur_chan = new_c;
            pdev->home_chan = new_c;
        }
    }
    wal_tx_air_chan_set(pdev, pdev->cur_chan.mhz);
    notify(pdev, WAL_CHAN_CHANGE_EVT_DONE, req_chan);
    WLAN_LOG(WAL_CC_LOG_MODULE,
             WAL_CC_LOG_INFO,
             "WAL_DBGID_CHANNEL_CHANGE_FORCE_RESET: OBW mhz:%d cf1:%d cf2:%d bw:%d",
             new_c.mhz,
             new_c.band_center_freq1,
             new_c.band_center_freq2,
             new_c.phy_mode);
    if (paused)
        WLAN_LOG(WAL_CC_LOG_MODULE,
                 WAL_CC_LOG_INFO,
                 "WAL_DBGID_CHANNEL_CHANGE: mhz = %04d cfreq1 = %04d cfreq2 = %04d mac_id = %d phy_mode = %02d flags = "
                 "0x%04x pf_cnt = %02d ch_flags=0x%04x",
                 orig.mhz,
                 orig.band_center_freq1,
                 new_c.band_center_freq2,
                 mac_id,
                 orig.phy_mode,
                 flags,
                 pf_cnt,
                 orig.flags);
    else
        WLAN_LOG(WAL_CC_LOG_MODULE,
                 WAL_CC_LOG_INFO,
                 "WAL_DBGID_CHANNEL_CHANGE_FORCE_RESET: mhz = %04d cfreq1 = %04d cfreq2 = %04d mac_id = %d phy_mode = "
                 "%02d flags = 0x%04x rx_stop|tx_stop = 0x%x pf_cnt = %02d",
                 orig.mhz,
                 orig.band_center_freq1,
                 new_c.band_center_freq2,
                 mac_id,
                 orig.phy_mode,
                 flags,
                 (rx_status & 0xFFFFu) << 16 | (tx_status & 0xFFFFu),
                 pf_cnt);

    /* Band capability, coexistence, radar. */
    const uint64_t t_coex = ticks();
    const phyrf_cs_state *ps = phyrf_cs_state_get();
    if (ps->trx_cap_flag != 0)
        pdev->band_cap = hcaTrxCmdSel_1161C(phy, pdev->cur_chan.mhz > 2999 ? 0u : 1u, 3) != 0 ? 1u : 0u;
    else
        pdev->band_cap = 0;
    wal_chan_change_coex_band(pdev, req);
    const uint64_t t_radar = ticks();
    memset(rc->stats64, 0, sizeof rc->stats64);
    memset(rc->stats, 0, sizeof rc->stats);
    rc->stats_state = WAL_CC_RC_STATS_STATE;
    if (chan_is_dfs(&pdev->cur_chan) && (pdev->cur_chan.flags & WAL_CHAN_FLAG_NO_RADAR_CMD) == 0)
        hcaBbCmdSel_reset_503(phy, WAL_CC_RADAR_RESET_CMD);

    /* Resume. */
    const uint64_t t_rx_resume = ticks();
    whal_recv_update_rx_filter(whal, pdev->saved_rx_filter);
    wal_rx_resume(pdev, WAL_CC_RX_MODULE, 0);
    const uint64_t t_pm_post = ticks();
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    phyrf_reset_BbResetCmd501_k10(phy, 1);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    wal_pdev_refresh_rx_filter(pdev);
    const uint64_t t_tx_resume = ticks();
    wal_tx_abort_resume(pdev, 1, WAL_CC_TX_ABORT_MODULE);
    const uint64_t t_resumed = ticks();
    if (result == 1)
        notify(pdev, WAL_PDEV_EVT_RESET_DONE, req_chan);

    WLAN_LOG(WAL_CC_LOG_MODULE, WAL_CC_LOG_INFO, "Trigger DPD Timer from channel change: tx_resumed %d", 1u);
    g_dpd_triggered = 1;
    wal_chan_change_cal_trigger(pdev, phy);
    const uint64_t t_spectral = ticks();
    if (spectral)
        wal_spectral_scan_resume(pdev);
    if (chan_is_dfs(&pdev->cur_chan))
        hcaBbCmdSel_dfs_1500(phy, WAL_CC_DFS_ENABLE_CMD);
    const whal_chan_switch_ctx *cs = whal != nullptr ? whal_chan_switch_ctx_get(whal->mac_id) : nullptr;
    if (cs != nullptr)
        pdev->chan_switch_status = (uint8_t)cs->status;
    if (hw_ctx != nullptr) {
        hw_ctx->in_progress = 0;
        hw_ctx->changes++;
        hw_ctx->last_freq = pdev->cur_chan.mhz;
    }
    const uint64_t t_end = ticks();

    const uint32_t mac_ticks = (uint32_t)((t_switch - t_start) + (t_end - t_switched));
    WLAN_LOG(WAL_CC_LOG_MODULE,
             WAL_CC_LOG_INFO,
             "wal_channel_change: DPD_AbortSpectral = %d tx_abort = %d rx_suspend = %d pm_pre = %d WhalChanSwitch = %d "
             "pm_post = %d rx_resume = %d tx_resume = %d DPD_ResumeSpectral = %d",
             (uint32_t)(t_tx_abort - t_dpd),
             (uint32_t)(t_pm_pre - t_tx_abort),
             (uint32_t)(t_paused - t_rx_suspend),
             (uint32_t)(t_rx_suspend - t_pm_pre),
             (uint32_t)(t_switched - t_switch),
             (uint32_t)(t_tx_resume - t_pm_post),
             (uint32_t)(t_pm_post - t_rx_resume),
             (uint32_t)(t_resumed - t_tx_resume),
             (uint32_t)(t_end - t_spectral));
    WLAN_LOG(WAL_CC_LOG_MODULE,
             WAL_CC_LOG_INFO,
             "wal_channel_change: COEX = %d wal_radar = %d POWER = %d MAC_CORE = %d PROTOCOL = %d",
             (uint32_t)(t_radar - t_coex),
             (uint32_t)(t_rx_resume - t_radar),
             (uint32_t)(t_pm_pre - t_tx_abort),
             (uint32_t)(t_switched - t_switch),
             (uint32_t)(t_coex - t_switched));
    WLAN_LOG(WAL_CC_LOG_MODULE,
             WAL_CC_LOG_INFO,
             "wal_channel_change: mac_ticks = %d halphy_ticks = %d",
             mac_ticks,
             (uint32_t)(t_switched - t_switch));
    return result;
}

void wal_set_greenap_channel(wal_pdev *pdev, uint32_t tx_chainmask, uint32_t rx_chainmask, uint32_t phy_mode,
                             const wal_channel *chan, uint32_t flag)
{
    if (pdev == nullptr)
        return;
    const uint32_t mode_change = (flag >> 4) & 1u;
    const uint32_t mask_change = (flag >> 3) & 1u;
    WLAN_LOG(WAL_CC_LOG_MODULE,
             WAL_CC_LOG_INFO,
             "GreenAP wal_set_greenap_channel pdev_id = %d tx_chain_mask = 0x%x rx_chain_mask = 0x%x WLAN_PHY_MODE = "
             "%d  flag = 0x%x phymode change = %d chainmask change = %d",
             pdev->mac_id,
             tx_chainmask,
             rx_chainmask,
             phy_mode,
             flag,
             mode_change,
             mask_change);
    if (mode_change == 0 && mask_change == 0) {
        WLAN_LOG(WAL_CC_LOG_MODULE,
                 WAL_CC_LOG_INFO,
                 "GreenAP wal_set_greenap_channel error tx/rx chainmask: %d/%d, phy_mode: %d, flag: %d",
                 tx_chainmask,
                 rx_chainmask,
                 phy_mode,
                 flag);
        return;
    }
    if (flag & 0x2u)
        pdev->greenap_word &= ~WAL_GREENAP_NARROWED;
    if (mode_change == 0) {
        wal_set_hw_chainmask(pdev, tx_chainmask, rx_chainmask);
        return;
    }
    if (chan == nullptr)
        return;
    wal_channel copy = *chan;
    wal_chan_change_req req = {};
    req.chan = &copy;
    if (phy_mode <= WAL_CC_PHY_MODE_MAX)
        copy.phy_mode = (uint8_t)phy_mode;
    if (flag & 0x1u) {
        copy.band_center_freq1 = copy.mhz;
        copy.band_center_freq2 = 0;
        copy.flags |= WAL_CHAN_FLAG_HOME;
        pdev->greenap_word |= WAL_GREENAP_NARROWED;
    }
    const bool masks = mask_change != 0 && tx_chainmask != 0 && rx_chainmask != 0 && tx_chainmask <= 0xFFFFu &&
                       rx_chainmask <= 0xFFFFu;
    if (masks) {
        req.chainmask_valid = 1;
        req.tx_chainmask = (uint16_t)tx_chainmask;
        req.selfgen_chainmask = tx_chainmask;
        req.rx_chainmask = (uint16_t)rx_chainmask;
    }
    wal_channel old = {};
    if (platform_get_fw_mode() == WAL_CC_FW_MODE_FTM) {
        old = phyrf_cs_state_get()->cur_chan;
    } else if (pdev->whal != nullptr) {
        const whal_mac_cfg *mc = whal_mac_cfg_get(pdev->whal->mac_id);
        if (mc != nullptr)
            memcpy(&old, mc->cur_chan, sizeof old);
    }
    WLAN_LOG(WAL_CC_LOG_MODULE,
             WAL_CC_LOG_INFO,
             "GreenAP: Clear home channel chan->mhz %d chan->bcf %d\n",
             old.mhz,
             old.band_center_freq1);
    wal_set_home_channel(pdev, &old, 0);
    WLAN_LOG(WAL_CC_LOG_MODULE,
             WAL_CC_LOG_INFO,
             "GreenAP: Set new home channel mhz %d bcf %d\n",
             copy.mhz,
             copy.band_center_freq1);
    wal_set_home_channel(pdev, &copy, 1);
    wal_channel_change(pdev, &req, 0);
    if (masks) {
        uint16_t tx = 0, rx = 0;
        whal_get_chainmask(pdev->whal, &tx, &rx);
        const uint8_t m[WAL_RC_TX_CHAIN_MASKS] = {(uint8_t)tx, (uint8_t)tx};
        wal_rc_set_tx_chainmask(pdev, 3, m);
    }
}

wal_chan_hist *wal_chan_hist_get(uint32_t mac_id) { return mac_id < WAL_SOC_MAX_PDEVS ? &g_hist[mac_id] : nullptr; }

wal_chan_rc_block *wal_chan_rc_block_get(uint32_t mac_id)
{
    return mac_id < WAL_SOC_MAX_PDEVS ? &g_rc[mac_id] : nullptr;
}

uint8_t wal_chan_change_dpd_triggered(void) { return g_dpd_triggered; }

void wal_chan_change_state_reset(void)
{
    memset(g_hist, 0, sizeof g_hist);
    memset(g_rc, 0, sizeof g_rc);
    memset(g_req_copy, 0, sizeof g_req_copy);
    g_dpd_triggered = 0;
    g_partner_pause_owner = nullptr;
}

const wal_chan_change_trace *wal_channel_change_trace(void) { return &g_trace; }

void wal_channel_change_trace_reset(void) { memset(&g_trace, 0, sizeof(g_trace)); }

/* ---- what the transmit reset reads of the WAL ------------------------------------- */

namespace {

uint64_t g_excluded_phymodes;
uint32_t g_xmit_reset_log;

}  // namespace

uint64_t wal_chan_excluded_phymodes(void) { return g_excluded_phymodes; }

void wal_chan_excluded_phymodes_set(uint64_t mask) { g_excluded_phymodes = mask; }

uint32_t wal_xmit_reset_log_on(void) { return g_xmit_reset_log; }

void wal_xmit_reset_log_set(uint32_t on) { g_xmit_reset_log = on; }
