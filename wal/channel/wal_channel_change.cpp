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
#include "wal/wal_channel_change_testing.h"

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

namespace {

/* One channel change in progress: what the steps share. */
struct cc_run {
    wal_pdev *pdev;
    wal_chan_change_req *req;
    uint32_t flags;
    uint32_t mac_id;
    phyrf_phy_ctx *phy;
    whal_dev *whal;
    wal_soc *soc;
    wal_chan_change_hw_ctx *hw_ctx;
    wal_chan_rc_block *rc;
    wal_channel *req_chan; /* the request's channel, phy mode checked */
    wal_channel new_c;     /* the channel recorded (GreenAP's narrowing) */
    wal_channel orig;      /* the channel tuned */
    uint32_t fw_mode;
    bool home;
    bool greenap;
    bool partner_pause;
    bool spectral;
    uint32_t tx_status;
    uint32_t rx_status;
    bool paused;
    uint32_t result;
    uint32_t pf_cnt;
    /* Kora ticks at each step, for the closing log lines. */
    uint64_t t_start, t_dpd, t_tx_abort, t_pm_pre, t_rx_suspend, t_paused, t_switch, t_switched, t_coex, t_radar,
        t_rx_resume, t_pm_post, t_tx_resume, t_resumed, t_spectral, t_end;
};

/* Traces the request, marks the change in progress and takes the request's
 * channel, a phy mode beyond the radio's modes taken as 20 MHz. */
void cc_begin(cc_run &r)
{
    r.t_start = ticks();
    g_trace.count++;
    g_trace.last_flags = r.flags;
    g_trace.last_mac_id = r.pdev->mac_id;
    g_trace.last_req = *r.req;
    g_trace.last_chan = *r.req->chan;
    g_trace.last_req.chan = &g_trace.last_chan;

    r.hw_ctx = wal_channel_change_hw_ctx_get();
    if (r.hw_ctx != nullptr)
        r.hw_ctx->in_progress = 1;
    r.mac_id = r.pdev->mac_id;
    r.phy = r.pdev->phy;
    r.whal = r.pdev->whal;
    r.rc = &g_rc[r.mac_id];
    r.req_chan = &g_req_copy[r.mac_id];
    *r.req_chan = *r.req->chan;
    if (r.req_chan->phy_mode > WAL_CC_PHY_MODE_MAX) {
        WLAN_LOG(WAL_CC_LOG_MODULE,
                 WAL_CC_LOG_INFO,
                 "wal_channel_change: phy_mode %d taken as 20 MHz",
                 (uint32_t)r.req_chan->phy_mode);
        r.req_chan->phy_mode = 0;
        r.req_chan->band_center_freq1 = r.req_chan->mhz;
        r.req_chan->band_center_freq2 = 0;
    }
    r.new_c = *r.req_chan;
    r.orig = *r.req_chan;
    g_dpd_triggered = 0;
    r.fw_mode = platform_get_fw_mode();
    r.soc = wal_soc_get();
    r.home = (r.req_chan->flags & WAL_CHAN_FLAG_HOME) != 0;
    r.partner_pause = r.fw_mode == WAL_CC_FW_MODE_FTM && r.soc != nullptr &&
                      (r.soc->hw_mode == WAL_CC_HW_MODE_ML_A || r.soc->hw_mode == WAL_CC_HW_MODE_ML_B) &&
                      (r.flags & WAL_CHAN_CHANGE_F_ML_PAUSE) != 0;
    r.greenap = (r.pdev->greenap_word & WAL_GREENAP_ENABLED) != 0;
}

/* GreenAP's narrowing of a home channel, the radio's capability, the radar
 * detector and the MAC's channel history. */
void cc_adjust(cc_run &r)
{
    wal_pdev *pdev = r.pdev;
    if (r.greenap && r.home) {
        greenap_narrow(&r.new_c);
        pdev->greenap_chan = r.new_c;
        WLAN_LOG(WAL_CC_LOG_MODULE,
                 WAL_CC_LOG_INFO,
                 "GreenAP wal_channel_change chan.mhz=%d chan.flags=0x%x; override orig_bcf1=%d orig_chan.phymode=%d "
                 "with new_bcf1=%d new_chan.phymode=%d",
                 r.req_chan->mhz,
                 r.req_chan->flags,
                 r.req_chan->band_center_freq1,
                 r.req_chan->phy_mode,
                 r.new_c.band_center_freq1,
                 r.new_c.phy_mode);
    }
    phyrf_reset_AdjustChanToCaps(r.phy, &r.orig);
    phyrf_reset_AdjustChanToCaps(r.phy, &r.new_c);
    if (r.fw_mode != WAL_CC_FW_MODE_FTM && r.home) {
        if (r.new_c.mhz == pdev->greenap_chan.mhz && r.greenap) {
            r.orig = pdev->greenap_chan;
            phyrf_reset_AdjustChanToCaps(r.phy, &r.orig);
        }
        wal_phy_prog_dfs(pdev, &r.new_c, 1);
    }
    hist_write(r.mac_id, &r.new_c);
    if (r.whal != nullptr)
        whal_cur_chan_set(r.whal, &r.new_c, sizeof r.new_c);
}

/* Queries DPD and aborts a running spectral scan. */
void cc_dpd_and_spectral(cc_run &r)
{
    r.t_dpd = ticks();
    ftmIf_Cmd1121A_k7(r.phy);
    if (r.phy != nullptr && phyrf_cal_state_get(r.phy) != WAL_CC_CAL_STATE_NO_SEL)
        ftmIf_CmdSel_k20(r.phy);
    r.spectral = phyrf_spectral_IsEnabled(r.phy, 0) != 0;
    if (r.spectral)
        wal_abort_spectral_scan(r.pdev);
}

/* Pauses transmit and receive (and the multi-link partner's where asked),
 * closes the receive filter and publishes the change. */
void cc_pause(cc_run &r)
{
    wal_pdev *pdev = r.pdev;
    r.t_tx_abort = ticks();
    pdev->saved_rx_filter = whal_recv_get_rx_filter(r.whal);
    r.rc->phase = WAL_CC_PHASE_PAUSED;
    r.tx_status = wal_tx_abort(pdev, WAL_CC_TX_ABORT_MODULE);
    r.t_pm_pre = ticks();
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    phyrf_reset_BbResetCmd501_k10(r.phy, 0);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    r.t_rx_suspend = ticks();
    r.rx_status = wal_rx_suspend(pdev, WAL_CC_RX_MODULE, 1);
    if (r.partner_pause) {
        g_partner_pause_owner = pdev;
        wal_pdev *partner = wal_soc_get_pdev(0);
        if (r.soc->hw_mode == WAL_CC_HW_MODE_ML_A && partner != nullptr && partner != pdev &&
            partner->mac_id != r.mac_id && partner->mac_active == 1) {
            wal_tx_abort(partner, WAL_CC_TX_ABORT_MODULE);
            wal_rx_suspend(partner, WAL_CC_RX_MODULE, 1);
        }
        r.soc->chan_change_flags |= WAL_CC_SOC_FLAG_PARTNER_PAUSED;
    }
    whal_recv_update_rx_filter(r.whal, 0);
    notify(pdev, WAL_PDEV_EVT_CHAN_CHANGE, r.req_chan);
    r.t_paused = ticks();
    r.paused = r.tx_status != 0 && (r.rx_status == 1 || r.rx_status == 2);
}

/* Applies the request's chain masks.  A radio with no chain in a direction
 * cannot run: such masks are refused and the change goes on with the masks
 * it has. */
void cc_chain_masks(cc_run &r)
{
    const wal_chan_change_req *req = r.req;
    const bool masks_ok = req->tx_chainmask != 0 && req->rx_chainmask != 0;
    if (req->chainmask_valid != 0 && !masks_ok)
        WLAN_LOG(WAL_CC_LOG_MODULE,
                 WAL_CC_LOG_INFO,
                 "wal_channel_change: chain masks tx 0x%x rx 0x%x refused",
                 (uint32_t)req->tx_chainmask,
                 (uint32_t)req->rx_chainmask);
    if (req->chainmask_valid != 0 && masks_ok) {
        whal_reset_phy_cmd(r.whal, req->tx_chainmask, req->rx_chainmask);
        if (req->selfgen_chainmask != 0)
            selfgen_apply(r.pdev, req, r.flags);
        r.rc->class1_chainmask = req->class1_chainmask;
        r.rc->class0_chainmask = req->class0_chainmask;
    }
    if (r.rc->force_selfgen_chainmask != 0)
        wal_pdev_force_selfgen_chainmask(r.pdev, r.rc->force_selfgen_chainmask);
    r.pdev->chan_change_flag = r.flags & WAL_CHAN_CHANGE_F_HOME;
}

/* The full reset when the pause failed or the channel leaves class 0, the
 * chain masks alone for a no-retune request, else the fast switch (which
 * falls back to the full reset itself).  Sets the result: 1 after a full
 * reset. */
void cc_retune(cc_run &r)
{
    const bool leaves_class0 =
        (r.pdev->cur_chan.flags & WAL_CHAN_FLAG_CLASS0) != 0 && (r.req_chan->flags & WAL_CHAN_FLAG_CLASS0) == 0;
    r.result = 0;
    r.pf_cnt = WAL_CHAN_CHANGE_PF_NONE;
    /* A home channel enters the PHY's home-channel table before the PHY
     * reset, which then runs it as a home channel. */
    if (r.home)
        phyrf_reset_SetHomeChannel(r.phy, &r.new_c, 1);
    r.t_switch = ticks();
    if (!r.paused || leaves_class0) {
        uint32_t cause = r.paused ? WAL_CHAN_CHANGE_CAUSE_PAUSED : WAL_CHAN_CHANGE_CAUSE_NOT_PAUSED;
        if (r.rx_status == 7)
            cause |= WAL_CHAN_CHANGE_CAUSE_RX_DRAIN;
        const uint32_t reason = (cause & 0x2u) != 0 ? WAL_CHAN_CHANGE_REASON_NOT_PAUSED : WAL_CHAN_CHANGE_REASON;
        wal_dev_reset_hw(r.whal, &r.orig, r.flags & WAL_CHAN_CHANGE_F_HOME, 2, cause, reason);
        r.result = 1;
    } else if ((r.flags & WAL_CHAN_CHANGE_F_NO_RETUNE) != 0) {
        phyrf_reset_ReapplyChannel(r.phy, &r.orig, r.req->tx_chainmask, r.req->rx_chainmask);
    } else {
        r.result = whal_channel_switch(r.pdev, r.whal, &r.orig, r.flags & WAL_CHAN_CHANGE_F_HOME);
        const whal_chan_switch_ctx *cs = r.whal != nullptr ? whal_chan_switch_ctx_get(r.whal->mac_id) : nullptr;
        if (r.result == 0 && cs != nullptr)
            r.pf_cnt = cs->last_profile;
    }
    r.t_switched = ticks();
}

/* Records the new current (and home) channel, tells the air and publishes
 * the change done, with its log lines. */
void cc_record(cc_run &r)
{
    wal_pdev *pdev = r.pdev;
    pdev->cur_chan = *r.req_chan;
    if (r.home) {
        pdev->home_chan = *r.req_chan;
        if (r.greenap) {
            pdev->cur_chan = r.new_c;
            pdev->home_chan = r.new_c;
        }
    }
    wal_tx_air_chan_set(pdev, pdev->cur_chan.mhz);
    notify(pdev, WAL_CHAN_CHANGE_EVT_DONE, r.req_chan);
    WLAN_LOG(WAL_CC_LOG_MODULE,
             WAL_CC_LOG_INFO,
             "WAL_DBGID_CHANNEL_CHANGE_FORCE_RESET: OBW mhz:%d cf1:%d cf2:%d bw:%d",
             r.new_c.mhz,
             r.new_c.band_center_freq1,
             r.new_c.band_center_freq2,
             r.new_c.phy_mode);
    if (r.paused)
        WLAN_LOG(WAL_CC_LOG_MODULE,
                 WAL_CC_LOG_INFO,
                 "WAL_DBGID_CHANNEL_CHANGE: mhz = %04d cfreq1 = %04d cfreq2 = %04d mac_id = %d phy_mode = %02d flags = "
                 "0x%04x pf_cnt = %02d ch_flags=0x%04x",
                 r.orig.mhz,
                 r.orig.band_center_freq1,
                 r.new_c.band_center_freq2,
                 r.mac_id,
                 r.orig.phy_mode,
                 r.flags,
                 r.pf_cnt,
                 r.orig.flags);
    else
        WLAN_LOG(WAL_CC_LOG_MODULE,
                 WAL_CC_LOG_INFO,
                 "WAL_DBGID_CHANNEL_CHANGE_FORCE_RESET: mhz = %04d cfreq1 = %04d cfreq2 = %04d mac_id = %d phy_mode = "
                 "%02d flags = 0x%04x rx_stop|tx_stop = 0x%x pf_cnt = %02d",
                 r.orig.mhz,
                 r.orig.band_center_freq1,
                 r.new_c.band_center_freq2,
                 r.mac_id,
                 r.orig.phy_mode,
                 r.flags,
                 (r.rx_status & 0xFFFFu) << 16 | (r.tx_status & 0xFFFFu),
                 r.pf_cnt);
}

/* The band capability, coexistence's band, the rate-control statistics and
 * the radar detector's reset on a radar channel. */
void cc_band_coex_radar(cc_run &r)
{
    wal_pdev *pdev = r.pdev;
    r.t_coex = ticks();
    const phyrf_cs_state *ps = phyrf_cs_state_get();
    if (ps->trx_cap_flag != 0)
        pdev->band_cap = hcaTrxCmdSel_1161C(r.phy, pdev->cur_chan.mhz > 2999 ? 0u : 1u, 3) != 0 ? 1u : 0u;
    else
        pdev->band_cap = 0;
    wal_chan_change_coex_band(pdev, r.req);
    r.t_radar = ticks();
    memset(r.rc->stats64, 0, sizeof r.rc->stats64);
    memset(r.rc->stats, 0, sizeof r.rc->stats);
    r.rc->stats_state = WAL_CC_RC_STATS_STATE;
    if (chan_is_dfs(&pdev->cur_chan) && (pdev->cur_chan.flags & WAL_CHAN_FLAG_NO_RADAR_CMD) == 0)
        hcaBbCmdSel_reset_503(r.phy, WAL_CC_RADAR_RESET_CMD);
}

/* Reopens the receive filter, resumes receive and transmit, and publishes
 * the reset done after a full reset. */
void cc_resume(cc_run &r)
{
    wal_pdev *pdev = r.pdev;
    r.t_rx_resume = ticks();
    whal_recv_update_rx_filter(r.whal, pdev->saved_rx_filter);
    wal_rx_resume(pdev, WAL_CC_RX_MODULE, 0);
    r.t_pm_post = ticks();
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    phyrf_reset_BbResetCmd501_k10(r.phy, 1);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    wal_pdev_refresh_rx_filter(pdev);
    r.t_tx_resume = ticks();
    wal_tx_abort_resume(pdev, 1, WAL_CC_TX_ABORT_MODULE);
    r.t_resumed = ticks();
    if (r.result == 1)
        notify(pdev, WAL_PDEV_EVT_RESET_DONE, r.req_chan);
}

/* Calibration triggers, spectral resume, radar detection on, and the
 * hardware context's count of completed changes. */
void cc_finish(cc_run &r)
{
    wal_pdev *pdev = r.pdev;
    WLAN_LOG(WAL_CC_LOG_MODULE, WAL_CC_LOG_INFO, "Trigger DPD Timer from channel change: tx_resumed %d", 1u);
    g_dpd_triggered = 1;
    wal_chan_change_cal_trigger(pdev, r.phy);
    r.t_spectral = ticks();
    if (r.spectral)
        wal_resume_spectral_scan(pdev);
    if (chan_is_dfs(&pdev->cur_chan))
        hcaBbCmdSel_dfs_1500(r.phy, WAL_CC_DFS_ENABLE_CMD);
    const whal_chan_switch_ctx *cs = r.whal != nullptr ? whal_chan_switch_ctx_get(r.whal->mac_id) : nullptr;
    if (cs != nullptr)
        pdev->chan_switch_status = (uint8_t)cs->status;
    if (r.hw_ctx != nullptr) {
        r.hw_ctx->in_progress = 0;
        r.hw_ctx->changes++;
        r.hw_ctx->last_freq = pdev->cur_chan.mhz;
    }
    r.t_end = ticks();
}

/* The step times, in ticks of Kora's counter. */
void cc_log_times(const cc_run &r)
{
    const uint32_t mac_ticks = (uint32_t)((r.t_switch - r.t_start) + (r.t_end - r.t_switched));
    WLAN_LOG(WAL_CC_LOG_MODULE,
             WAL_CC_LOG_INFO,
             "wal_channel_change: DPD_AbortSpectral = %d tx_abort = %d rx_suspend = %d pm_pre = %d WhalChanSwitch = %d "
             "pm_post = %d rx_resume = %d tx_resume = %d DPD_ResumeSpectral = %d",
             (uint32_t)(r.t_tx_abort - r.t_dpd),
             (uint32_t)(r.t_pm_pre - r.t_tx_abort),
             (uint32_t)(r.t_paused - r.t_rx_suspend),
             (uint32_t)(r.t_rx_suspend - r.t_pm_pre),
             (uint32_t)(r.t_switched - r.t_switch),
             (uint32_t)(r.t_tx_resume - r.t_pm_post),
             (uint32_t)(r.t_pm_post - r.t_rx_resume),
             (uint32_t)(r.t_resumed - r.t_tx_resume),
             (uint32_t)(r.t_end - r.t_spectral));
    WLAN_LOG(WAL_CC_LOG_MODULE,
             WAL_CC_LOG_INFO,
             "wal_channel_change: COEX = %d wal_radar = %d POWER = %d MAC_CORE = %d PROTOCOL = %d",
             (uint32_t)(r.t_radar - r.t_coex),
             (uint32_t)(r.t_rx_resume - r.t_radar),
             (uint32_t)(r.t_pm_pre - r.t_tx_abort),
             (uint32_t)(r.t_switched - r.t_switch),
             (uint32_t)(r.t_coex - r.t_switched));
    WLAN_LOG(WAL_CC_LOG_MODULE,
             WAL_CC_LOG_INFO,
             "wal_channel_change: mac_ticks = %d halphy_ticks = %d",
             mac_ticks,
             (uint32_t)(r.t_switched - r.t_switch));
}

}  // namespace

uint32_t wal_channel_change(wal_pdev *pdev, wal_chan_change_req *req, uint32_t flags)
{
    if (pdev == nullptr || req == nullptr || req->chan == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return 0;
    /* The PHY stops the image on a mode of a band the board lacks or a
     * channel outside the board's bands, so such a channel from outside
     * goes no further than here.  It is checked as the change takes it: a
     * mode past the radio's last as 20 MHz on the primary. */
    wal_channel c = *req->chan;
    if (c.phy_mode > WAL_CC_PHY_MODE_MAX) {
        c.phy_mode = 0;
        c.band_center_freq1 = c.mhz;
    }
    if (phyrf_reset_IsChanSupported(&c) == 0) {
        WLAN_LOG(WAL_CC_LOG_MODULE,
                 WAL_CC_LOG_INFO,
                 "wal_channel_change: channel mhz %d freq1 %d outside the board's bands refused",
                 req->chan->mhz,
                 req->chan->band_center_freq1);
        return 0;
    }
    cc_run r{};
    r.pdev = pdev;
    r.req = req;
    r.flags = flags;
    cc_begin(r);
    cc_adjust(r);
    cc_dpd_and_spectral(r);
    cc_pause(r);
    cc_chain_masks(r);
    cc_retune(r);
    cc_record(r);
    cc_band_coex_radar(r);
    cc_resume(r);
    cc_finish(r);
    cc_log_times(r);
    return r.result;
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
