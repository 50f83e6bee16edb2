/*
 * Vdev pause and unpause.
 *
 * A vdev moves unpaused -> pause pending -> paused -> unpause pending ->
 * unpaused.  Each module that wants the vdev silent sets its bit in
 * pause_bitmap; the first bit starts the pause (WAL transmit pause for AP and
 * IBSS, power save or the WAL for a station, nothing for a monitor), later
 * bits join it.  Callers whose request cannot finish at once get 24 and a
 * waiter entry; the entry's callback runs when the WAL confirms, the pause
 * timer expires or the power-save machine reports.  The last module to
 * unpause releases the transmission; earlier ones wait for it.
 *
 * For a station that pauses through power save, the completion also
 * reports how long the null frame took and how long the AP kept sending
 * after it.  Those feed two running averages, from which the pause delay
 * announced to the resource manager is derived; an AP that keeps sending
 * for more than 6 ms is a "leaky AP", and the MAC then protects pauses with
 * CTS-to-self instead.
 *
 * Runs only on "WLAN RT0" (the vdev manager's thread), completions
 * included; no lock.  Waiter callbacks are called exactly once: when no
 * waiter entry can be had, the callback is called at once with -1.
 */
#include "wlan/wlan_vdev_pause.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/powersave/wlan_powersave_sta.h"
#include "wlan/wlan_vdev_pause_testing.h"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/plat_module_idx.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_vdev.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

#define WLAN_PAUSE_LOG_MODULE 21u
#define WLAN_PAUSE_LOG_INFO 1u
#define WLAN_PAUSE_LOG_ERR 3u

/* Station power-save timeout when the caller gives none. */
#define WLAN_PAUSE_PS_DEFAULT_TIMEOUT_US 1000u
/* Leaky-AP detection and the averages' bounds. */
#define WLAN_PAUSE_LEAK_DETECT_US 6000u
#define WLAN_PAUSE_LEAK_CAP_US 4000u
#define WLAN_PAUSE_LEAK_AVG_MAX_US 6000u
#define WLAN_PAUSE_NULL_AVG_MAX_US 9000u
#define WLAN_PAUSE_NULL_AVG_MIN_US 2000u
#define WLAN_PAUSE_MARGIN_US 2000u
#define WLAN_PAUSE_LEAKY_DELAY_US 4000u
#define WLAN_PAUSE_PAIRED_AP_DELAY_US 1024u
#define WLAN_PAUSE_CTS2S_DUR_US 8000u
#define WLAN_PAUSE_TWO_CHAN_MIN_DUR_US 30720u
#define WLAN_PAUSE_OK_BEFORE_UPDATE 15u
/* Power-save parameter carrying leak window and pause delay. */
#define WLAN_PAUSE_PS_PARAM_LEAK 9u
/* Resource-manager link updates. */
#define WLAN_PAUSE_LINK_CLEAR RESMGR_VC_UPD_LEAVE_EXTRA
#define WLAN_PAUSE_LINK_DELAY RESMGR_VC_UPD_SWITCH_OUT
#define WLAN_PAUSE_LINK_LEAKY RESMGR_VC_UPD_F10
#define WLAN_PAUSE_LINK_F_NO_PS RESMGR_LINK_F_LEAVE_EXTRA
/* Power-management votes. */
#define WLAN_PAUSE_VOTE_NONE 0u
#define WLAN_PAUSE_VOTE_AWAKE 3u
/* Power-save status values of the completion. */
#define WLAN_PAUSE_PS_ST_OK 0
#define WLAN_PAUSE_PS_ST_OK3 3
#define WLAN_PAUSE_PS_ST_SKIP 5
/* History: module of an ignored power-save unpause completion. */
#define WLAN_PAUSE_HIST_MOD_IGNORED 250u
#define WLAN_PAUSE_HIST_VDEV_PS_PAUSED 0x40u
#define WLAN_PAUSE_HIST_NO_VDEV 255u
/* sub_opmode values the leak handling tests. */
#define WLAN_PAUSE_SUBMODE_NO_LEAK 2u
#define WLAN_PAUSE_SUBMODE_P2P_DEV 3u
/* HP-start state of a paired AP whose channel request runs (ctrl_flags 2-3). */
#define WLAN_PAUSE_HP_RUNNING 0x8u

namespace {

wlan_vdev_pause_ops g_ops;
wlan_vdev_pause_hist g_hist;
wlan_vdev_pause_dbg g_dbg;

/* ---- small helpers ----------------------------------------------------------------- */

bool is_ap_or_ibss(const wlan_vdev *v)
{
    return v->ic_opmode == WLAN_IC_OPMODE_AP || v->ic_opmode == WLAN_IC_OPMODE_IBSS;
}
bool is_sta(const wlan_vdev *v) { return v->ic_opmode == WLAN_IC_OPMODE_STA; }
bool is_up(const wlan_vdev *v) { return (v->vdev_state & WLAN_VDEV_STATE_UP) != 0; }
bool is_paused(const wlan_vdev *v) { return (v->vdev_state & WLAN_VDEV_STATE_PAUSED) != 0; }
void set_paused(wlan_vdev *v) { v->vdev_state |= WLAN_VDEV_STATE_PAUSED; }
void clear_paused(wlan_vdev *v) { v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_PAUSED; }
bool has_ctrl(const wlan_vdev *v, uint32_t bits) { return (wlan_vdev_bits_get(&v->ctrl_flags) & bits) != 0; }

uint32_t chan_of(const wlan_vdev *v) { return v->bss_info != nullptr ? v->bss_info->chan_mhz : 0; }
uint32_t umin(uint32_t a, uint32_t b) { return a < b ? a : b; }
uint32_t umax(uint32_t a, uint32_t b) { return a > b ? a : b; }
uint32_t now_us(void) { return (uint32_t)cmnos_time_us(); }

void timer_arm(wlan_vdev *v, uint32_t us)
{
    if (g_ops.timer_arm != nullptr)
        g_ops.timer_arm(v, us);
    else
        plat_timer_arm(&v->pause_timer, us, 0);
}
void timer_disarm(wlan_vdev *v)
{
    if (g_ops.timer_disarm != nullptr)
        g_ops.timer_disarm(v);
    else
        cmnos_timer_disarm(&v->pause_timer);
}

void pm_vote(wlan_vdev *v, uint32_t vote)
{
    if (g_ops.pm_vote != nullptr)
        g_ops.pm_vote(v, vote);
    else if (v->pm_client != nullptr)
        (void)wlan_pm_arb_vote(v->pm_client->owner, v->pm_client, vote);
}
/* The vdev's resource-manager link learns the pause's view of it: update 1
 * clears the leave-extra flag, 4 gives the pause delay as the time the link
 * needs before the MAC leaves, 16 sets or clears the leaky-AP flag. */
void default_link_update(wlan_vdev *v, uint32_t kind, uint32_t value)
{
    auto *link = static_cast<resmgr_vc_link *>(v->resmgr_link);
    resmgr *rm = resmgr_get();
    if (link == nullptr || rm == nullptr)
        return;
    resmgr_vc_link_attr attr{};
    attr.update_mask = kind;
    if (kind == WLAN_PAUSE_LINK_DELAY)
        attr.switch_out_us = value;
    else if (kind == WLAN_PAUSE_LINK_LEAKY)
        attr.options = value != 0 ? RESMGR_VC_ATTR_F10 : 0;
    resmgr_vc_link_update(rm, link, &attr);
}

void link_update(wlan_vdev *v, uint32_t kind, uint32_t value)
{
    if (g_ops.link_update != nullptr)
        g_ops.link_update(v, kind, value, chan_of(v));
    else
        default_link_update(v, kind, value);
}

/* The channel manager reads its CTS-to-self duration from the resource
 * manager's configuration. */
void set_cts2s_dur(wlan_vdev *v, uint32_t us)
{
    if (g_ops.cts2s_dur != nullptr) {
        g_ops.cts2s_dur(v, us);
        return;
    }
    resmgr *rm = resmgr_get();
    if (rm != nullptr && rm->cfg != nullptr)
        rm->cfg->cts2s_dur_us = us & 0xFFFFu;
}

uint32_t link_flags(const wlan_vdev *v)
{
    if (g_ops.link_flags != nullptr)
        return g_ops.link_flags(v);
    const auto *link = static_cast<const resmgr_vc_link *>(v->resmgr_link);
    return link != nullptr ? link->link_flags : 0;
}
void ps_set_param(wlan_vdev *v, uint32_t v1, uint32_t v2)
{
    if (g_ops.ps_set_param != nullptr)
        g_ops.ps_set_param(v, WLAN_PAUSE_PS_PARAM_LEAK, v1, v2);
    else
        wlan_ps_sta_vdev_set_param(v, WLAN_PAUSE_PS_PARAM_LEAK, v1, v2);
}
uint32_t two_chan(wlan_vdev *v, wlan_vdev_two_chan *tc)
{
    *tc = wlan_vdev_two_chan{};
    return g_ops.two_chan != nullptr ? g_ops.two_chan(v, tc) : 0;
}

void notify(wlan_vdev *v, uint32_t code)
{
    wlan_vdev_event ev{};
    ev.code = code;
    ev.data = chan_of(v);
    wlan_vdev_event_notify(v, &ev);
}

void announce_delay(wlan_vdev *v)
{
    link_update(v, WLAN_PAUSE_LINK_DELAY, v->pause_delay_us);
    notify(v, WLAN_VDEV_EVT_PAUSE_DELAY);
}

void hist_add(const wlan_vdev *v, uint32_t step, uint32_t module_id, uint32_t a, uint32_t b)
{
    wlan_vdev_pause_hist_rec &r = g_hist.rec[g_hist.idx];
    r.ts = now_us();
    r.step = (uint8_t)step;
    r.module_id = (uint8_t)module_id;
    r.a = (uint16_t)a;
    r.b = (uint16_t)b;
    if (v == nullptr) {
        r.bitmap = 0;
        r.vdev_id = WLAN_PAUSE_HIST_NO_VDEV;
        r.state = 0;
    } else {
        const bool ps_paused =
            (g_ops.ps_is_paused != nullptr ? g_ops.ps_is_paused(v) : wlan_ps_sta_vdev_is_paused(v)) != 0;
        r.bitmap = v->pause_bitmap;
        r.vdev_id = (uint8_t)(v->vdev_id | (ps_paused ? WLAN_PAUSE_HIST_VDEV_PS_PAUSED : 0u));
        r.state = (uint8_t)((is_paused(v) ? 0x1u : 0u) | (has_ctrl(v, WLAN_VDEV_CTRL_WAL_PAUSED) ? 0x10u : 0u));
    }
    g_hist.idx = (uint8_t)((g_hist.idx + 1) % WLAN_VDEV_PAUSE_HIST_LEN);
}

/* ---- waiters --------------------------------------------------------------------------- */

void waiter_remove(wlan_vdev_pause_waiter **list, uint32_t module_id)
{
    wlan_vdev_pause_waiter **pp = list;
    while (*pp != nullptr) {
        wlan_vdev_pause_waiter *w = *pp;
        if (w->module_id == module_id) {
            *pp = w->next;
            pool_mgr_free_to_pool(wlan_vdev_aux_pool(), w);
        } else {
            pp = &w->next;
        }
    }
}

/* A module has one waiter at most, on either list.  An entry that cannot be
 * had would leave its caller waiting for ever: the callback hears -1 now. */
void waiter_queue(wlan_vdev *v, wlan_vdev_pause_waiter **list, wlan_vdev_pause_cb_t cb, void *arg, uint32_t module_id)
{
    waiter_remove(&v->pause_waiters, module_id);
    waiter_remove(&v->unpause_waiters, module_id);
    if (cb == nullptr)
        return;
    pool_mgr_pool *pool = wlan_vdev_aux_pool();
    auto *w = pool != nullptr ? static_cast<wlan_vdev_pause_waiter *>(_pool_alloc(pool)) : nullptr;
    if (w == nullptr) {
        cmnos_error_trace_record();
        WLAN_LOG(WLAN_PAUSE_LOG_MODULE, WLAN_PAUSE_LOG_ERR,
                 "VDEV_PAUSE_WAITER_ALLOC_FAIL vdev_id %d module_id 0x%x", v->vdev_id, module_id);
        cb(v, arg, WLAN_VDEV_PAUSE_REJECTED);
        return;
    }
    w->next = nullptr;
    w->cb = cb;
    w->arg = arg;
    w->module_id = module_id;
    wlan_vdev_pause_waiter **pp = list;
    while (*pp != nullptr)
        pp = &(*pp)->next;
    *pp = w;
}

/* The list is taken off the vdev first, so callbacks that pause or unpause
 * again queue on a fresh list. */
void waiters_run(wlan_vdev *v, wlan_vdev_pause_waiter **list, int32_t status)
{
    wlan_vdev_pause_waiter *head = *list;
    *list = nullptr;
    for (wlan_vdev_pause_waiter *w = head; w != nullptr; w = w->next)
        w->cb(v, w->arg, status);
    while (head != nullptr) {
        wlan_vdev_pause_waiter *next = head->next;
        pool_mgr_free_to_pool(wlan_vdev_aux_pool(), head);
        head = next;
    }
}

/* ---- two-channel split ------------------------------------------------------------------ */

/* The vdev's channel gets 75 % of a two-channel schedule. */
void split_for_vdev(wlan_vdev *v, const wlan_vdev_two_chan &tc, bool first_flags_zero)
{
    if (g_ops.set_split == nullptr)
        return;
    const uint32_t center = v->bss_info != nullptr ? v->bss_info->band_center_freq1 : 0;
    const bool flags_ok = first_flags_zero ? tc.flags[0] == 0 : tc.flags[0] != 0;
    if (tc.freq[0] == chan_of(v) && tc.center[0] == center && flags_ok) {
        if (tc.split[1] != 25)
            g_ops.set_split(v, 75, 25);
    } else if (tc.split[0] != 25) {
        g_ops.set_split(v, 25, 75);
    }
}

/* ---- pause steps ------------------------------------------------------------------------ */

void pause_log(const wlan_vdev *v, uint32_t module_id, int32_t status, bool unpause)
{
    const uint32_t ts_ms = (uint32_t)cmnos_time_ms();
    if (unpause)
        WLAN_LOG(WLAN_PAUSE_LOG_MODULE, WLAN_PAUSE_LOG_INFO,
                 "VDEV_PAUSE_DBG wlan_vdev_unpause for vdev_id %d pdev_id %d ts %dms module_id 0x%x pause_bitmap %d "
                 "status %d",
                 v->vdev_id, v->mac_id, ts_ms, module_id, v->pause_bitmap, (uint32_t)status);
    else
        WLAN_LOG(WLAN_PAUSE_LOG_MODULE, WLAN_PAUSE_LOG_INFO,
                 "VDEV_PAUSE_DBG wlan_vdev_pause for vdev_id %d pdev_id %d ts %dms module_id 0x%x pause_bitmap %d "
                 "status %d",
                 v->vdev_id, v->mac_id, ts_ms, module_id, v->pause_bitmap, (uint32_t)status);
}

/* The WAL confirms with the pause sequence number as cookie. */
void wal_pause(wlan_vdev *v, bool with_cmpl)
{
    wal_vdev_tx_pause(v->wal_vdev_ptr, WAL_TX_PAUSE_MOD_VDEV_MGR, with_cmpl ? wlan_vdev_tx_pause_cb : nullptr,
                      v->pause_seq);
}

/* The WAL answers the unpause with the pause sequence number too, so an
 * answer from before the vdev's last pause, or from an earlier vdev of the
 * slot, is told apart. */
void wal_unpause(wlan_vdev *v)
{
    wal_vdev_tx_unpause(v->wal_vdev_ptr, WAL_TX_PAUSE_MOD_VDEV_MGR, wlan_vdev_tx_pause_cb, v->pause_seq);
}

/* Station pause: through power save when connected and allowed, else through
 * the WAL.  Returns the step's status (24 pending). */
int32_t sta_pause(wlan_vdev *v, uint32_t timeout_us, uint32_t module_id)
{
    WLAN_LOG(WLAN_PAUSE_LOG_MODULE, WLAN_PAUSE_LOG_INFO,
             "VDEV_MGR_VDEV_PAUSE: enable_null_leaky_ap_pause=0x%x no_null_to_ap_bitmap=0x%x leakyAp_cts2s_enable=%d "
             "pause_delay_us=%d req from mod_id = %x",
             v->enable_null_leaky_ap_pause, v->no_null_to_ap_bitmap,
             has_ctrl(v, WLAN_VDEV_CTRL_LEAKYAP_CTS2S) ? 1u : 0u, v->pause_delay_us, module_id);
    if (is_up(v) && !(link_flags(v) & WLAN_PAUSE_LINK_F_NO_PS) && v->no_null_to_ap_bitmap == 0 &&
        module_id != WLAN_PAUSE_MOD_NO_PS) {
        const uint32_t t = timeout_us != 0 ? timeout_us : WLAN_PAUSE_PS_DEFAULT_TIMEOUT_US;
        wlan_vdev_bits_clear(&v->ctrl_flags, WLAN_VDEV_CTRL_WAL_PAUSED);
        WLAN_LOG(WLAN_PAUSE_LOG_MODULE, WLAN_PAUSE_LOG_INFO, "wlan_ps_sta_pause: vdev_id=%d, module_id=%u, timeout_us=%u",
                 v->vdev_id, module_id, t);
        const int32_t r =
            g_ops.ps_pause != nullptr ? g_ops.ps_pause(v, module_id, t) : wlan_ps_sta_vdev_pause(v, module_id, t);
        return r == WLAN_VDEV_PAUSE_REJECTED ? WLAN_VDEV_PAUSE_REJECTED : WLAN_VDEV_PAUSE_PENDING;
    }
    int32_t status;
    if (timeout_us != 0) {
        wal_pause(v, true);
        timer_arm(v, timeout_us);
        status = WLAN_VDEV_PAUSE_PENDING;
    } else {
        wal_pause(v, false);
        status = WLAN_VDEV_PAUSE_OK;
    }
    wlan_vdev_bits_set(&v->ctrl_flags, WLAN_VDEV_CTRL_WAL_PAUSED);
    if (has_ctrl(v, WLAN_VDEV_CTRL_LEAKYAP_CTS2S))
        set_cts2s_dur(v, WLAN_PAUSE_CTS2S_DUR_US);
    return status;
}

int32_t start_pause(wlan_vdev *v, uint32_t timeout_us, uint32_t module_id)
{
    notify(v, WLAN_VDEV_EVT_PAUSE_STARTED);
    v->pause_seq = v->pause_seq == 0xFFFFu ? 1u : (uint16_t)(v->pause_seq + 1u);
    switch (v->ic_opmode) {
    case WLAN_IC_OPMODE_IBSS:
        wal_pause(v, true);
        timer_arm(v, timeout_us);
        wlan_vdev_bits_set(&v->ctrl_flags, WLAN_VDEV_CTRL_WAL_PAUSED);
        return WLAN_VDEV_PAUSE_PENDING;
    case WLAN_IC_OPMODE_AP:
        /* Without a timeout the timer at 0 completes the pause on the next
         * timer pass. */
        wal_pause(v, timeout_us != 0);
        timer_arm(v, timeout_us);
        return WLAN_VDEV_PAUSE_PENDING;
    case WLAN_IC_OPMODE_STA:
        return sta_pause(v, timeout_us, module_id);
    default:
        return WLAN_VDEV_PAUSE_OK;
    }
}

/* ---- power-save pause completion: leak measurement ------------------------------------------ */

bool paired_ap_running(const wlan_vdev *v)
{
    const wlan_vdev *p = v->paired_vdev[0];
    return p != nullptr && p->ic_opmode == WLAN_IC_OPMODE_AP && p->sub_opmode != WLAN_PAUSE_SUBMODE_P2P_DEV &&
           (wlan_vdev_bits_get(&p->ctrl_flags) & WLAN_VDEV_CTRL_HP_STATE_MASK) == WLAN_PAUSE_HP_RUNNING;
}

void ps_pause_finish(wlan_vdev *v)
{
    set_paused(v);
    waiters_run(v, &v->pause_waiters, WLAN_VDEV_PAUSE_OK);
    notify(v, WLAN_VDEV_EVT_PAUSED);
    if (v->pause_bitmap != 0)
        pm_vote(v, wlan_vdev_is_module6_paused(v) ? WLAN_PAUSE_VOTE_AWAKE : WLAN_PAUSE_VOTE_NONE);
    hist_add(v, WLAN_PAUSE_HIST_PS_PAUSED, 0, 0, v->pause_seq);
}

void delay_update(wlan_vdev *v)
{
    v->consec_pause_ok = 0;
    if (paired_ap_running(v)) {
        v->pause_delay_us = umin(v->max_pause_delay_us, WLAN_PAUSE_PAIRED_AP_DELAY_US);
        ps_set_param(v, v->avg_rx_leak_window, WLAN_PAUSE_PAIRED_AP_DELAY_US);
    } else {
        v->avg_rx_leak_window = umin(v->avg_rx_leak_window, WLAN_PAUSE_LEAK_AVG_MAX_US);
        v->avg_data_null_tx_delay =
            umax(umin(v->avg_data_null_tx_delay, WLAN_PAUSE_NULL_AVG_MAX_US), WLAN_PAUSE_NULL_AVG_MIN_US);
        const uint32_t want = v->avg_rx_leak_window + WLAN_PAUSE_MARGIN_US + v->avg_data_null_tx_delay;
        v->pause_delay_us =
            umin(umax(umin(want, WLAN_VDEV_PAUSE_DELAY_MAX_US), WLAN_PAUSE_LEAKY_DELAY_US), v->max_pause_delay_us);
        ps_set_param(v, v->avg_rx_leak_window + WLAN_PAUSE_MARGIN_US, v->avg_rx_leak_window);
    }
    announce_delay(v);
    /* The Bluetooth-connected state belongs to coexistence, which does not
     * report it here. */
    WLAN_LOG(WLAN_PAUSE_LOG_MODULE, WLAN_PAUSE_LOG_INFO,
             "VDEV_MGR_VDEV_PAUSE_DELAY_UPDATE: vdev_id = %d avg_data_null_tx_delay = %d avg_rx_leak_window = %d "
             "pause_delay_us = %d is_bt_connected = %d",
             v->vdev_id, v->avg_data_null_tx_delay, v->avg_rx_leak_window + WLAN_PAUSE_MARGIN_US, v->pause_delay_us,
             0u);
}

uint32_t avg_step(uint32_t avg, uint32_t sample)
{
    return (uint32_t)((int32_t)avg + ((int32_t)(sample - avg) >> 4));
}

}  // namespace

/* ---- the module-id map ---------------------------------------------------------------------- */

uint32_t wlan_module_id_to_bit(uint32_t module_id)
{
    if (module_id > WLAN_MODULE_ID_MAX)
        return WLAN_MODULE_BIT_NONE;
    const uint8_t idx = plat_module_idx_get(module_id);
    /* Indexes run past 31 once enough modules have asked; such a module
     * cannot be held in a 32-bit word. */
    if (idx == PLAT_MODULE_IDX_NONE || idx >= 32)
        return WLAN_MODULE_BIT_NONE;
    return idx;
}

uint32_t wlan_module_id_to_mask(uint32_t module_id)
{
    const uint32_t bit = wlan_module_id_to_bit(module_id);
    return bit == WLAN_MODULE_BIT_NONE ? 0 : 1u << bit;
}

/* ---- pause ------------------------------------------------------------------------------------ */

int32_t _wlan_vdev_pause(wlan_vdev *vdev, uint32_t timeout_us, uint32_t module_id, wlan_vdev_pause_cb_t cb, void *arg)
{
    g_dbg.last_pause = (vdev != nullptr ? vdev->pause_bitmap : 0) | module_id << 24;
    g_dbg.last_pause_ts = cmnos_time_us();
    const uint32_t mask = wlan_module_id_to_mask(module_id);
    if (vdev == nullptr || mask == 0)
        return WLAN_VDEV_PAUSE_REJECTED;

    if (is_ap_or_ibss(vdev) && is_up(vdev) && !(vdev->pause_flags & WLAN_VDEV_PAUSE_F_TID18_KICK) &&
        (module_id == WLAN_PAUSE_MOD_QUIET || !has_ctrl(vdev, WLAN_VDEV_CTRL_COEX_AP_PAUSE))) {
        wal_vdev_trigger_bss_tid18(vdev->wal_vdev_ptr);
        vdev->pause_flags |= WLAN_VDEV_PAUSE_F_TID18_KICK;
    }

    const uint32_t prev = vdev->pause_bitmap;
    vdev->pause_bitmap |= mask;
    waiter_remove(&vdev->unpause_waiters, module_id);

    if (is_paused(vdev) && prev != 0) {
        if (is_sta(vdev) && module_id == WLAN_PAUSE_MOD_PM)
            pm_vote(vdev, WLAN_PAUSE_VOTE_AWAKE);
        hist_add(vdev, WLAN_PAUSE_HIST_ALREADY, module_id, timeout_us, vdev->pause_seq);
        if (cb != nullptr)
            cb(vdev, arg, WLAN_VDEV_PAUSE_OK);
        return WLAN_VDEV_PAUSE_OK;
    }
    if (is_paused(vdev)) {
        WLAN_LOG(WLAN_PAUSE_LOG_MODULE, WLAN_PAUSE_LOG_ERR,
                 "VDEV_PAUSE_FAIL ifPaused set with pause_bitmap = 0 in _wlan_vdev_pause");
        clear_paused(vdev);
    }

    wlan_vdev_two_chan tc;
    if (vdev->ic_opmode != WLAN_IC_OPMODE_AP && has_ctrl(vdev, WLAN_VDEV_CTRL_LEAKYAP_CTS2S) && two_chan(vdev, &tc))
        split_for_vdev(vdev, tc, true);

    if (prev != 0) {
        hist_add(vdev, WLAN_PAUSE_HIST_JOIN, module_id, timeout_us, vdev->pause_seq);
        waiter_queue(vdev, &vdev->pause_waiters, cb, arg, module_id);
        return WLAN_VDEV_PAUSE_PENDING;
    }

    const int32_t status = start_pause(vdev, timeout_us, module_id);
    if (status == WLAN_VDEV_PAUSE_PENDING && is_paused(vdev)) {
        /* The completion came within the request (a station already
         * dozing pauses without a handshake): the caller hears now. */
        if (cb != nullptr)
            cb(vdev, arg, WLAN_VDEV_PAUSE_OK);
    } else if (status == WLAN_VDEV_PAUSE_PENDING) {
        waiter_queue(vdev, &vdev->pause_waiters, cb, arg, module_id);
        if (is_sta(vdev) && vdev->pause_start_us == 0)
            vdev->pause_start_us = now_us();
    } else {
        set_paused(vdev);
        if (cb != nullptr)
            cb(vdev, arg, status);
    }
    hist_add(vdev, WLAN_PAUSE_HIST_PAUSE_REQ, module_id, timeout_us, vdev->pause_seq);
    pause_log(vdev, module_id, status, false);
    return status;
}

/* ---- unpause ---------------------------------------------------------------------------------- */

namespace {

/* The last pause is released: 24 when a completion follows, else the
 * final status. */
int32_t release_pause(wlan_vdev *v, uint32_t module_id)
{
    set_paused(v);
    if (v->ic_opmode <= WLAN_IC_OPMODE_AP)
        timer_disarm(v);
    switch (v->ic_opmode) {
    case WLAN_IC_OPMODE_IBSS:
        if (!has_ctrl(v, WLAN_VDEV_CTRL_WAL_PAUSED))
            return WLAN_VDEV_PAUSE_OK;
        wal_unpause(v);
        return WLAN_VDEV_PAUSE_PENDING;
    case WLAN_IC_OPMODE_AP: wal_unpause(v); return WLAN_VDEV_PAUSE_PENDING;
    case WLAN_IC_OPMODE_STA: {
        if (has_ctrl(v, WLAN_VDEV_CTRL_WAL_PAUSED)) {
            wal_unpause(v);
            v->offload_flags &= ~WLAN_VDEV_OFFLD_FORCE_UNPAUSE;
            return WLAN_VDEV_PAUSE_PENDING;
        }
        pm_vote(v, WLAN_PAUSE_VOTE_AWAKE);
        const uint32_t force = (v->offload_flags & WLAN_VDEV_OFFLD_FORCE_UNPAUSE) != 0;
        const int32_t r = g_ops.ps_unpause != nullptr ? g_ops.ps_unpause(v, module_id, force)
                                                      : wlan_ps_sta_vdev_unpause(v, module_id, force);
        v->offload_flags &= ~WLAN_VDEV_OFFLD_FORCE_UNPAUSE;
        return r;
    }
    default:
        return WLAN_VDEV_PAUSE_OK;
    }
}

}  // namespace

int32_t _wlan_vdev_unpause(wlan_vdev *vdev, uint32_t module_id, wlan_vdev_pause_cb_t cb, void *arg)
{
    g_dbg.last_unpause = (vdev != nullptr ? vdev->pause_bitmap : 0) | module_id << 24;
    g_dbg.last_unpause_ts = cmnos_time_us();
    const uint32_t mask = wlan_module_id_to_mask(module_id);
    if (vdev == nullptr || mask == 0)
        return WLAN_VDEV_PAUSE_REJECTED;

    if (is_sta(vdev) && module_id == WLAN_PAUSE_MOD_PM && is_up(vdev) &&
        (vdev->offload_flags & WLAN_VDEV_OFFLD_STA_PS_ACTIVE) && has_ctrl(vdev, WLAN_VDEV_CTRL_WAL_PAUSED))
        pm_vote(vdev, WLAN_PAUSE_VOTE_NONE);

    const uint32_t prev = vdev->pause_bitmap;
    vdev->pause_bitmap &= ~mask;
    waiter_remove(&vdev->pause_waiters, module_id);

    if (is_ap_or_ibss(vdev) && is_up(vdev) && (vdev->pause_flags & WLAN_VDEV_PAUSE_F_TID18_KICK) &&
        !(vdev->pause_bitmap & wlan_module_id_to_mask(WLAN_PAUSE_MOD_QUIET)) &&
        (has_ctrl(vdev, WLAN_VDEV_CTRL_COEX_AP_PAUSE) || vdev->pause_bitmap == 0)) {
        wal_vdev_trigger_bss_tid18(vdev->wal_vdev_ptr);
        vdev->pause_flags &= (uint8_t)~WLAN_VDEV_PAUSE_F_TID18_KICK;
    }

    if (!is_paused(vdev)) {
        if (prev == 0) {
            hist_add(vdev, WLAN_PAUSE_HIST_UNPAUSE_REQ, module_id, WLAN_PAUSE_HIST_NOTHING_PAUSED,
                     WLAN_PAUSE_HIST_UNPAUSE_DONE);
            if (cb != nullptr)
                cb(vdev, arg, WLAN_VDEV_PAUSE_OK);
            return WLAN_VDEV_PAUSE_OK;
        }
        WLAN_LOG(WLAN_PAUSE_LOG_MODULE, WLAN_PAUSE_LOG_ERR,
                 "VDEV_UNPAUSE_FAIL: ifPaused not set with pause_bitmap = 0x%x in _wlan_vdev_unpause",
                 vdev->pause_bitmap);
    }

    if (vdev->pause_bitmap != 0) {
        hist_add(vdev, WLAN_PAUSE_HIST_UNPAUSE_REQ, module_id, WLAN_PAUSE_HIST_OTHERS_HOLD,
                 WLAN_PAUSE_HIST_UNPAUSE_DONE);
        waiter_queue(vdev, &vdev->unpause_waiters, cb, arg, module_id);
        return WLAN_VDEV_PAUSE_PENDING;
    }

    const int32_t status = release_pause(vdev, module_id);
    if (status == WLAN_VDEV_PAUSE_PENDING) {
        waiter_queue(vdev, &vdev->unpause_waiters, cb, arg, module_id);
    } else {
        clear_paused(vdev);
        if (cb != nullptr)
            cb(vdev, arg, status);
    }
    hist_add(vdev, WLAN_PAUSE_HIST_UNPAUSE_REQ, module_id, WLAN_PAUSE_HIST_UNPAUSE_DONE, WLAN_PAUSE_HIST_UNPAUSE_DONE);
    if (vdev->no_null_to_ap_bitmap == 0)
        pause_log(vdev, module_id, status, true);
    return status;
}

/* ---- completions ------------------------------------------------------------------------------ */

void wlan_vdev_tx_pause_cb(const wal_tx_pause_rsp *rsp)
{
    /* A refused request held nothing, and its WAL vdev may be gone: the
     * vdev's state stays as it is.  A pause still waiting is completed by
     * its timer; an unpause leaves the vdev paused through the WAL. */
    if (wal_tx_pause_rsp_refused(rsp)) {
        WLAN_LOG(WLAN_PAUSE_LOG_MODULE,
                 WLAN_PAUSE_LOG_INFO,
                 "VDEV_PAUSE_DBG WAL refused rsp_id %d cookie %d",
                 rsp->rsp_id,
                 (uint32_t)rsp->u.vdev.cookie);
        return;
    }
    /* The WAL vdev the answer names may have been detached and freed since
     * the request went: the vdev is found by the id the request carried,
     * and the pointer is only compared with the vdev's own. */
    const wal_vdev *wv = rsp != nullptr ? rsp->u.vdev.vdev : nullptr;
    wlan_vdev *v = wv != nullptr ? wlan_vdev_get(rsp->u.vdev.vdev_id) : nullptr;
    if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || v->wal_vdev_ptr != wv) {
        cmnos_error_trace_record();
        return;
    }
    const uint16_t cookie = rsp->u.vdev.cookie;
    if (rsp->rsp_id == WAL_TX_PAUSE_RSP_VDEV_PAUSE) {
        /* A response is sent once the vdev's peers are held: it always
         * reports the pause in place. */
        if (cookie == 0 || cookie == v->pause_seq) {
            notify(v, WLAN_VDEV_EVT_PAUSED);
            if (!is_paused(v)) {
                timer_disarm(v);
                set_paused(v);
                waiters_run(v, &v->pause_waiters, WLAN_VDEV_PAUSE_OK);
            }
        }
        hist_add(v, WLAN_PAUSE_HIST_WAL_PAUSED, 0, cookie, v->pause_seq);
        return;
    }
    if (cookie != 0 && cookie != v->pause_seq) {
        /* An unpause from before the vdev's last pause, or from an earlier
         * vdev of the slot whose WAL vdev had the same address: the WAL's
         * state it reports is not the vdev's now. */
        WLAN_LOG(WLAN_PAUSE_LOG_MODULE,
                 WLAN_PAUSE_LOG_INFO,
                 "VDEV_PAUSE_DBG stale WAL unpause vdev_id %d cookie %d pause_seq %d",
                 v->vdev_id,
                 (uint32_t)cookie,
                 (uint32_t)v->pause_seq);
        hist_add(v, WLAN_PAUSE_HIST_WAL_UNPAUSED, 0, cookie, v->pause_seq);
        return;
    }
    if (v->pause_bitmap == 0) {
        /* The WAL holds the queues until this unpause: only now is the vdev
         * no longer paused through the WAL. */
        wlan_vdev_bits_clear(&v->ctrl_flags, WLAN_VDEV_CTRL_WAL_PAUSED);
        clear_paused(v);
        waiters_run(v, &v->unpause_waiters, WLAN_VDEV_PAUSE_OK);
        notify(v, WLAN_VDEV_EVT_UNPAUSED);
    } else {
        WLAN_LOG(WLAN_PAUSE_LOG_MODULE, WLAN_PAUSE_LOG_ERR,
                 "VDEV Unpause Failure: VDEV ID = %d pause_bitmap = 0x%x in Unpause complete", v->vdev_id,
                 v->pause_bitmap);
    }
    hist_add(v, WLAN_PAUSE_HIST_WAL_UNPAUSED, 0, 0, v->pause_seq);
}

void wlan_vdev_pause_timer_handler(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *v = reinterpret_cast<wlan_vdev *>((uintptr_t)arg);
    if (v == nullptr)
        return;
    if (!is_paused(v)) {
        set_paused(v);
        waiters_run(v, &v->pause_waiters, WLAN_VDEV_PAUSE_OK);
        notify(v, WLAN_VDEV_EVT_PAUSED);
    }
    hist_add(v, WLAN_PAUSE_HIST_TIMER, 0, 0, v->pause_seq);
}

void wlan_vdev_ps_pause_complete(wlan_vdev *v, int32_t status, uint32_t d, uint32_t w)
{
    if (v == nullptr)
        return;
    wlan_vdev_two_chan tc;
    const uint32_t two = two_chan(v, &tc);
    bool consider = v->sub_opmode != WLAN_PAUSE_SUBMODE_NO_LEAK && !(v->pause_flags & WLAN_VDEV_PAUSE_F_SKIP_LEAK);
    if (two && !(tc.ocm_mac_flags & 0x1u) &&
        !(tc.dur_us[0] > WLAN_PAUSE_TWO_CHAN_MIN_DUR_US && tc.dur_us[1] > WLAN_PAUSE_TWO_CHAN_MIN_DUR_US))
        consider = false;

    if (has_ctrl(v, WLAN_VDEV_CTRL_LEAKYAP_CTS2S) || status == WLAN_PAUSE_PS_ST_SKIP) {
        ps_pause_finish(v);
        return;
    }
    uint32_t leak = consider ? w : 0;
    if (v->bss_info != nullptr && v->bss_info->phymode > 15)
        leak = umin(leak, WLAN_PAUSE_LEAK_CAP_US);

    if (consider && v->enable_null_leaky_ap_pause == 0 && leak > WLAN_PAUSE_LEAK_DETECT_US &&
        !wlan_vdev_any_cts2s_on_mac(v->dev, v->mac_id)) {
        v->consec_detect_leaky_ap_cnt++;
        if (v->consec_detect_leaky_ap_cnt == 1) {
            wlan_vdev_bits_set(&v->ctrl_flags, WLAN_VDEV_CTRL_LEAKYAP_CTS2S);
            if (g_ops.ocm_cts2s != nullptr)
                g_ops.ocm_cts2s(v, 1);
            if (two)
                split_for_vdev(v, tc, false);
            link_update(v, WLAN_PAUSE_LINK_CLEAR, 0);
            v->pause_delay_us = umin(v->max_pause_delay_us, WLAN_PAUSE_LEAKY_DELAY_US);
            ps_set_param(v, 0, v->pause_delay_us);
            announce_delay(v);
        }
        WLAN_LOG(WLAN_PAUSE_LOG_MODULE, WLAN_PAUSE_LOG_INFO,
                 "VDEV_MGR_VDEV_PAUSE_COMP: vdev_id = %d pause_status = LEAKY AP DETECTED data_null_tx_delay = %d "
                 "actual_leak_window = %d pause_delay_us = %d consec_detect_leaky_ap_cnt = %d",
                 v->vdev_id, d, w, v->pause_delay_us, v->consec_detect_leaky_ap_cnt);
        ps_pause_finish(v);
        return;
    }

    const bool status_ok = status == WLAN_PAUSE_PS_ST_OK || status == WLAN_PAUSE_PS_ST_OK3;
    const bool leak_worse = consider && leak > v->avg_rx_leak_window;
    if (d <= v->avg_data_null_tx_delay && status_ok && !leak_worse) {
        v->consec_detect_leaky_ap_cnt = 0;
        if (paired_ap_running(v)) {
            v->avg_data_null_tx_delay = 0;
            v->avg_rx_leak_window = 0;
        } else {
            v->avg_data_null_tx_delay = avg_step(v->avg_data_null_tx_delay, d);
            v->avg_rx_leak_window = avg_step(v->avg_rx_leak_window, leak);
        }
        WLAN_LOG(WLAN_PAUSE_LOG_MODULE, WLAN_PAUSE_LOG_INFO,
                 "VDEV_MGR_VDEV_PAUSE_COMP: vdev_id = %d pause_status = SUCCESS data_null_tx_delay = %d "
                 "avg_data_null_tx_delay = %d actual_leak_window = %d avg_rx_leak_window = %d",
                 v->vdev_id, d, v->avg_data_null_tx_delay, w, v->avg_rx_leak_window);
        link_update(v, WLAN_PAUSE_LINK_LEAKY, 0);
        if (++v->consec_pause_ok > WLAN_PAUSE_OK_BEFORE_UPDATE)
            delay_update(v);
        ps_pause_finish(v);
        return;
    }

    v->consec_detect_leaky_ap_cnt = 0;
    const uint32_t maxd = v->max_pause_delay_us;
    if (leak_worse)
        v->avg_rx_leak_window = umin(leak + WLAN_PAUSE_MARGIN_US, WLAN_PAUSE_LEAK_AVG_MAX_US);
    if (d > v->avg_data_null_tx_delay)
        v->avg_data_null_tx_delay = maxd > 7000 ? umin(d + WLAN_PAUSE_MARGIN_US, WLAN_PAUSE_NULL_AVG_MAX_US)
                                                : umin(d + 1000, maxd);
    if (!status_ok)
        v->avg_data_null_tx_delay =
            maxd > 7000 ? WLAN_PAUSE_NULL_AVG_MAX_US : umin(v->avg_data_null_tx_delay + WLAN_PAUSE_MARGIN_US, maxd);
    const bool leaky = d == 0 || (d != 0 && leak != 0 && d + leak + WLAN_PAUSE_MARGIN_US > v->pause_delay_us);
    link_update(v, WLAN_PAUSE_LINK_LEAKY, leaky ? WLAN_PAUSE_LINK_LEAKY : 0);
    WLAN_LOG(WLAN_PAUSE_LOG_MODULE, WLAN_PAUSE_LOG_INFO,
             "VDEV_MGR_VDEV_PAUSE_COMP: vdev_id = %d pause_status = FAILURE data_null_tx_delay = %d "
             "avg_data_null_tx_delay = %d actual_leak_window = %d avg_rx_leak_window = %d",
             v->vdev_id, d, v->avg_data_null_tx_delay, w, v->avg_rx_leak_window);
    delay_update(v);
    ps_pause_finish(v);
}

void wlan_vdev_ps_unpause_complete(wlan_vdev *v, int32_t status)
{
    if (v == nullptr)
        return;
    if (has_ctrl(v, WLAN_VDEV_CTRL_WAL_PAUSED)) {
        hist_add(v, WLAN_PAUSE_HIST_PS_UNPAUSED, WLAN_PAUSE_HIST_MOD_IGNORED, 0, v->pause_seq);
        return;
    }
    clear_paused(v);
    waiters_run(v, &v->unpause_waiters, status);
    notify(v, WLAN_VDEV_EVT_UNPAUSED);
    hist_add(v, WLAN_PAUSE_HIST_PS_UNPAUSED, 0, 0, v->pause_seq);
}

/* ---- queries and settings --------------------------------------------------------------------- */

uint32_t wlan_vdev_pause_duration_us(const wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return 0;
    if (is_sta(vdev))
        return WLAN_VDEV_PAUSE_DURATION_US;
    if (vdev->ic_opmode != WLAN_IC_OPMODE_AP || vdev->bss_info == nullptr)
        return 0;
    for (const wlan_vdev *p : vdev->paired_vdev)
        if (p != nullptr && p->bss_info != nullptr && p->bss_info->chan_mhz == vdev->bss_info->chan_mhz)
            return WLAN_VDEV_PAUSE_DURATION_US;
    return 0;
}

uint32_t wlan_vdev_is_paused(const wlan_vdev *vdev)
{
    return vdev != nullptr && is_paused(vdev) ? 1u : 0u;
}

uint32_t wlan_vdev_is_module6_paused(const wlan_vdev *vdev)
{
    return vdev != nullptr && (vdev->pause_bitmap & wlan_module_id_to_mask(WLAN_PAUSE_MOD_PM)) ? 1u : 0u;
}

uint32_t wlan_vdev_any_cts2s_on_mac(wlan_ctx *dev, uint32_t mac_id)
{
    if (dev == nullptr)
        dev = g_pdev_p;
    if (dev == nullptr)
        return 0;
    const bool single_mac = dev->pdev_count <= 1;
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        const wlan_vdev *v = wlan_vdev_find_vdev(dev, i);
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || !is_up(v) ||
            !has_ctrl(v, WLAN_VDEV_CTRL_LEAKYAP_CTS2S))
            continue;
        if (single_mac || v->mac_id == mac_id)
            return 1;
    }
    return 0;
}

void wlan_vdev_set_null_leaky_ap_pause(wlan_vdev *vdev, uint32_t enable, uint32_t requester)
{
    if (vdev == nullptr)
        return;
    uint8_t bit;
    if (requester == WLAN_NULL_LEAKY_REQ_COEX)
        bit = 0x2;
    else if (requester == WLAN_NULL_LEAKY_REQ_HOST)
        bit = 0x8;
    else
        return;
    if (enable)
        vdev->enable_null_leaky_ap_pause |= bit;
    else
        vdev->enable_null_leaky_ap_pause &= (uint8_t)~bit;
    if (vdev->enable_null_leaky_ap_pause != 0 && has_ctrl(vdev, WLAN_VDEV_CTRL_LEAKYAP_CTS2S)) {
        wlan_vdev_bits_clear(&vdev->ctrl_flags, WLAN_VDEV_CTRL_LEAKYAP_CTS2S);
        vdev->consec_detect_leaky_ap_cnt = 0;
        if (g_ops.ocm_cts2s != nullptr)
            g_ops.ocm_cts2s(vdev, 0);
        link_update(vdev, WLAN_PAUSE_LINK_CLEAR, 0);
        vdev->pause_delay_us = umin(vdev->max_pause_delay_us, WLAN_VDEV_PAUSE_DELAY_MAX_US);
        announce_delay(vdev);
        ps_set_param(vdev, WLAN_PAUSE_LEAK_AVG_MAX_US, 0);
        WLAN_LOG(WLAN_PAUSE_LOG_MODULE, WLAN_PAUSE_LOG_INFO, "Disable leaky AP CTS2S: vdev_id = %d pause_delay_us = %d ",
                 vdev->vdev_id, vdev->pause_delay_us);
    }
    WLAN_LOG(WLAN_PAUSE_LOG_MODULE, WLAN_PAUSE_LOG_INFO, "enable_null_leaky_ap_pause=0x%x",
             vdev->enable_null_leaky_ap_pause);
}

void wlan_vdev_set_coex_ap_pause_flag(wlan_vdev *vdev, uint32_t set)
{
    if (vdev == nullptr || vdev->ic_opmode != WLAN_IC_OPMODE_AP)
        return;
    if (set)
        wlan_vdev_bits_set(&vdev->ctrl_flags, WLAN_VDEV_CTRL_COEX_AP_PAUSE);
    else
        wlan_vdev_bits_clear(&vdev->ctrl_flags, WLAN_VDEV_CTRL_COEX_AP_PAUSE);
}

uint32_t wlan_vdev_max_sta_pause_delay(wlan_ctx *dev)
{
    if (dev == nullptr)
        dev = g_pdev_p;
    if (dev == nullptr)
        return 0;
    uint32_t best = 0;
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        const wlan_vdev *v = wlan_vdev_find_vdev(dev, i);
        if (v != nullptr && (v->vdev_state & WLAN_VDEV_STATE_ACTIVE) && !(v->vdev_state & WLAN_VDEV_STATE_FREE))
            best = umax(best, v->pause_delay_us);
    }
    return umin(best, WLAN_VDEV_PAUSE_DELAY_MAX_US);
}

void wlan_vdev_pause_init(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    vdev->pause_bitmap = 0;
    vdev->pause_seq = 0;
    vdev->pause_waiters = nullptr;
    vdev->unpause_waiters = nullptr;
    vdev->pause_start_us = 0;
    vdev->avg_data_null_tx_delay = WLAN_PAUSE_NULL_AVG_MAX_US;
    vdev->avg_rx_leak_window = WLAN_PAUSE_LEAK_AVG_MAX_US;
    vdev->consec_detect_leaky_ap_cnt = 0;
    vdev->consec_pause_ok = 0;
    wlan_vdev_timer_setfn(&vdev->pause_timer, vdev);
}

void wlan_vdev_pause_release(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    timer_disarm(vdev);
    for (wlan_vdev_pause_waiter **list : {&vdev->pause_waiters, &vdev->unpause_waiters}) {
        wlan_vdev_pause_waiter *w = *list;
        *list = nullptr;
        while (w != nullptr) {
            wlan_vdev_pause_waiter *next = w->next;
            pool_mgr_free_to_pool(wlan_vdev_aux_pool(), w);
            w = next;
        }
    }
    vdev->pause_bitmap = 0;
    vdev->pause_flags = 0;
    vdev->pause_start_us = 0;
    /* A WAL answer still on its way carries the old number. */
    vdev->pause_seq = vdev->pause_seq == 0xFFFFu ? 1u : (uint16_t)(vdev->pause_seq + 1u);
    clear_paused(vdev);
    wlan_vdev_bits_clear(&vdev->ctrl_flags, WLAN_VDEV_CTRL_WAL_PAUSED);
}

void wlan_vdev_timer_setfn(cmnos_timer *timer, wlan_vdev *vdev)
{
    if (timer == nullptr)
        return;
    plat_timer_init(timer, wlan_vdev_pause_timer_handler, (uint32_t)(uintptr_t)vdev);
    /* A new pause may start while the previous one's timer is still listed
     * (a failed WAL drain leaves it to the timer): re-arming moves it. */
    timer->flags |= CMNOS_TIMER_F_ARM_REARM;
}

void wlan_vdev_timer_arm_oneshot(cmnos_timer *timer, uint32_t time_us)
{
    if (timer != nullptr)
        plat_timer_arm(timer, time_us, 0);
}

void wlan_vdev_pm_arb_client_set(wlan_pm_arbiter *arb, wlan_pm_arb_client *client)
{
    if (arb != nullptr && client != nullptr)
        (void)wlan_pm_arb_vote(arb, client, 3);
}

void wlan_vdev_pm_arb_client_clear(wlan_pm_arbiter *arb, wlan_pm_arb_client *client)
{
    if (arb != nullptr && client != nullptr)
        (void)wlan_pm_arb_vote(arb, client, 0);
}

/* ---- history, debug words, neighbours --------------------------------------------------------- */

const wlan_vdev_pause_hist *wlan_vdev_pause_hist_get(void)
{
    return &g_hist;
}

const wlan_vdev_pause_dbg *wlan_vdev_pause_dbg_get(void)
{
    return &g_dbg;
}

void wlan_vdev_pm_client_vote(wlan_vdev *vdev, uint32_t vote) { pm_vote(vdev, vote); }

void wlan_vdev_pause_ops_set(const wlan_vdev_pause_ops *ops)
{
    g_ops = ops != nullptr ? *ops : wlan_vdev_pause_ops{};
}

void wlan_vdev_pause_reset(void)
{
    g_hist = wlan_vdev_pause_hist{};
    g_dbg = wlan_vdev_pause_dbg{};
}
