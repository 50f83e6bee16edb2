/*
 * AP keepalive, station keepalive and station kickout (see
 * wlan_vdev_keepalive.h).
 *
 * The AP pass, per station, by its silence s (whole seconds) against the
 * vdev's three idle times: below min_idle_inactive_time_secs the station
 * is active (its inactivity generation is reset); up to
 * max_idle_inactive_time_secs it is idle and left alone; up to
 * max_unresponsive_time_secs it is probed with a null frame each pass
 * (nothing while frames are buffered for it, which the station will fetch
 * or fail) and the vdev's handlers hear event 17 at the first second past
 * the idle time; beyond it the host is told the station was kicked out,
 * once while its peer lives, again only when its silence count has moved
 * back, or on by more than 9 s, since.  A WAL peer that has never passed
 * a frame counts as active from the first pass that sees it.
 *
 * The station's keepalive: mode 0 sends only after a full interval of
 * silence (the timer re-armed for what is left of the interval otherwise),
 * any other mode every interval.  A failed send is repeated at once up to
 * three times; after the third the keepalive is marked failed until a
 * send succeeds.
 *
 * Everything runs on "WLAN RT0"; the frames' completions come back on it.
 */
#include "wlan/wlan_vdev_keepalive.h"
#include "wlan/wlan_vdev_keepalive_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_dev.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_schedule.h"
#include "wlan/wlan_vdev_tbtt.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define KA_LOG_MODULE 21u
#define KA_LOG_INFO 1u
#define KA_LOG_ERR 5u

#define US_PER_S 1000000ull
#define SILENCE_MAX 0x7FFFFFFFu
#define STAKO_RETRY_S 9u
#define GEN_KICKED 0xFFFFu
#define GEN_KICK_FAILED 0xFFFEu
#define SUBOPMODE_EXCLUDED 4u
#define TID_MLO 31u
#define TID_LOOPBACK 0u
#define CTRL_HP_STATE_DONE 2u
#define CTRL_COUNTER_SHIFT 6u
#define CTRL_COUNTER_MASK (3u << CTRL_COUNTER_SHIFT)
#define SCHED_EV_DPD_START 3u
/* The maker's OUI and the vendor element of keepalive method 5. */
static const uint8_t k_vendor_oui[3] = {0x00, 0x03, 0x7F};
static const uint8_t k_vendor_ie[10] = {0xDD, 0x08, 0x00, 0x03, 0x7F, 0x01, 0x4B, 0x41, 0x00, 0x01};

namespace {

/* ---- neighbours ------------------------------------------------------------------------------ */

uint32_t default_now_tsf(wal_pdev *pdev) { return (uint32_t)wal_pdev_get_global_tsf64(pdev); }
uint32_t default_last_txrx(wal_peer *peer) { return wal_peer_get_tsf_delta(peer, nullptr, WAL_PEER_ACT_ANY, 3); }
uint32_t default_buffered(wal_peer *peer)
{
    return wal_peer_buffered_mpdus(peer, 1) + wal_peer_buffered_mpdus(peer, 0);
}
int default_kickout(wlan_peer *peer) { return wlan_wmi_send_sta_kickout_event(peer); }
int32_t default_send_null(wlan_vdev *vdev, wlan_peer *peer) { return wlan_mgmt_send_null_frame(vdev, peer, nullptr); }

const wlan_vdev_ka_ops k_default_ops = {
    default_now_tsf, default_last_txrx, default_buffered, default_kickout, default_send_null};
wlan_vdev_ka_ops g_ops = k_default_ops;

wlan_vdev_ka_mac g_mac[WLAN_NUM_MACS];
bool g_mac_ready[WLAN_NUM_MACS];

wal_pdev *vdev_wal_pdev(const wlan_vdev *vdev)
{
    wlan_pdev *p = wlan_get_pdev(vdev->dev != nullptr ? vdev->dev : g_pdev_p, vdev->mac_id);
    return p != nullptr ? p->wal_dev : nullptr;
}

uint32_t vdev_now(const wlan_vdev *vdev)
{
    wal_pdev *wp = vdev_wal_pdev(vdev);
    return wp != nullptr ? g_ops.now_tsf(wp) : 0u;
}

bool mac_is_zero(const uint8_t m[6]) { return (m[0] | m[1] | m[2] | m[3] | m[4] | m[5]) == 0; }

void ka_timer_cb(cmnos_timer *t, uint32_t arg) { wlan_vdev_sta_keepalive_timer_hdlr(t, arg); }

void mac_timer_cb(cmnos_timer *, uint32_t arg) { wlan_vdev_ap_keepalive_hdlr(reinterpret_cast<void *>(arg)); }

/* The band's basic rate of an IBSS keepalive. */
uint32_t basic_rate(uint32_t mhz) { return mhz != 0 && mhz < 3000u ? 0x0103u : 0x0003u; }

uint32_t vdev_chan(const wlan_vdev *vdev) { return vdev->bss_info != nullptr ? vdev->bss_info->chan_mhz : 0u; }

/* ---- the AP pass ---------------------------------------------------------------------------- */

void ibss_peer(wlan_vdev *v, wlan_peer *p)
{
    const wlan_vdev_param_rec *r = wlan_vdev_params_get(v);
    const uint64_t ka_us = (uint64_t)(r != nullptr ? r->param_3c : 0u) * 1000u;
    const uint64_t now = cmnos_time_us();
    if (p->last_rx_us == 0 || p->last_rx_us + ka_us > now) {
        p->inactivity_gen = 0;
        return;
    }
    if (p->inactivity_gen == GEN_KICKED || p->inactivity_gen == GEN_KICK_FAILED)
        return;
    const uint32_t min_idle = v->min_idle_inactive_time_secs;
    if (p->inactivity_gen < min_idle) {
        p->inactivity_gen = min_idle;
        const wlan_mgmt_txrx_cmpl c = {wlan_vdev_ibss_keepalive_comp, p};
        if (wlan_mgmt_send_null_rate(v, p, 0, 0, WLAN_MGMT_TID_DEFAULT, basic_rate(vdev_chan(v)), 0, &c) == 0)
            return;
    }
    wlan_vdev_ibss_keepalive_comp(p, 1);
}

void ap_peer(wlan_vdev *v, wlan_peer *p, wal_pdev *wp)
{
    wal_peer *w = p->wal_peer_ptr;
    const uint32_t now = g_ops.now_tsf(wp);
    uint32_t last = g_ops.last_txrx(w);
    if (last == 0) {
        /* Nothing passed yet: the association was its last sign of life. */
        wal_peer_activity_note(w, WAL_PEER_ACT_RX, 0, now);
        last = g_ops.last_txrx(w);
    }
    const int32_t d = (int32_t)(now - last);
    const uint32_t silence = d < 0 ? 0u : ((uint32_t)d > SILENCE_MAX ? SILENCE_MAX : (uint32_t)d);
    const uint32_t min_idle = v->min_idle_inactive_time_secs, max_idle = v->max_idle_inactive_time_secs,
                   max_unresp = v->max_unresponsive_time_secs;
    if ((uint64_t)silence < (uint64_t)min_idle * US_PER_S) {
        if (p->inactivity_gen >= max_idle) {
            WLAN_LOG(KA_LOG_MODULE,
                     KA_LOG_INFO,
                     "VDEV_MGR_AP_KEEPALIVE timer reset vdev_id:%d, assoc_id:%d, peer->inactivity_generation:%d, "
                     "sta_last_inactivity:0x%x, peer_now:0x%x peer_last_gen:0x%x stako_sent:%d, stako_time:%d",
                     v->vdev_id,
                     p->aid,
                     p->inactivity_gen,
                     last,
                     now,
                     p->inactivity_gen,
                     p->stako_sent,
                     p->stako_time);
            p->stako_sent = 0;
            p->stako_time = 0;
        }
        p->inactivity_gen = min_idle;
        return;
    }
    const uint32_t s = silence / (uint32_t)US_PER_S;
    const uint32_t buffered = g_ops.buffered(w);
    WLAN_LOG(KA_LOG_MODULE,
             KA_LOG_INFO,
             "VDEV_MGR_AP_KEEPALIVE vdev_id %d assoc_id %d inact_gen %d n_buffered_mpdu %d min_idle_inactive_time_secs "
             "%d max_idle_inactive_time_secs %d max_unresponsive_time_secs %d",
             v->vdev_id,
             p->aid,
             p->inactivity_gen,
             buffered,
             min_idle,
             max_idle,
             max_unresp);
    if (p->stako_sent && (p->stako_time > s || s - p->stako_time > STAKO_RETRY_S)) {
        WLAN_LOG(KA_LOG_MODULE,
                 KA_LOG_INFO,
                 "VDEV_MGR_AP_KEEPALIVE retry inact STAKO: vdevid:%d, aid:%d, last_stako_sent:%d, cur_inact:%d",
                 v->vdev_id,
                 p->aid,
                 p->stako_time,
                 s);
        p->stako_sent = 0;
    }
    if (s <= max_idle) {
        /* Idle, and left alone. */
    } else if (s <= max_unresp) {
        const bool probed = (wlan_vdev_bits_get(&v->ctrl_flags) & WLAN_VDEV_CTRL_PROBE_SENT) != 0;
        wlan_vdev_bits_set(&v->ctrl_flags, WLAN_VDEV_CTRL_PROBE_SENT);
        if (!probed && s == max_idle + 1u) {
            wlan_vdev_event ev;
            memset(&ev, 0, sizeof(ev));
            ev.code = WLAN_VDEV_EVT_KEEPALIVE_PROBE;
            ev.data = (uintptr_t)p;
            wlan_vdev_event_notify(v, &ev);
        }
        if (buffered == 0)
            (void)g_ops.send_null(v, p);
    } else if (p->stako_sent) {
        WLAN_LOG(KA_LOG_MODULE,
                 KA_LOG_INFO,
                 "VDEV_MGR_AP_KEEPALIVE KICKOUT waiting for peer delete: vdevid:%d, aid:%d, STAKO time:%d, inact:%d",
                 v->vdev_id,
                 p->aid,
                 p->stako_time,
                 s);
    } else {
        p->kickout_reason = WLAN_KICKOUT_REASON_INACTIVITY;
        const int st = g_ops.kickout(p);
        if (st == 0) {
            p->stako_sent = 1;
            p->stako_time = (uint16_t)(s > 0xFFFFu ? 0xFFFFu : s);
            const uint64_t act = wal_peer_last_mgmt_ctrl_activity(w, nullptr, 0, 2);
            WLAN_LOG(KA_LOG_MODULE,
                     KA_LOG_INFO,
                     "VDEV_MGR_AP_KEEPALIVE KICKOUT: vdevid:%d, aid:%d, inact:%d, last_txrx_activity:0x%x, "
                     "curr_time:0x%x, data_act:0x%x, mgmt_ctrl_act:0x%x, IdleOption:%d",
                     v->vdev_id,
                     p->aid,
                     s,
                     last,
                     now,
                     (uint32_t)act,
                     (uint32_t)(act >> 32),
                     0u);
        } else {
            WLAN_LOG(KA_LOG_MODULE,
                     KA_LOG_ERR,
                     "VDEV_MGR_AP_KEEPALIVE KICKOUT evt FAILURE: vdevid:%d, aid:%d, status:%d, inact:%d",
                     v->vdev_id,
                     p->aid,
                     (uint32_t)st,
                     s);
        }
    }
    p->inactivity_gen = s;
}

/* A peer the pass looks at: a live, associated station of an up AP or IBSS
 * vdev of this MAC. */
bool pass_peer(const wlan_peer *p, uint32_t mac, wlan_vdev **out)
{
    const wal_peer *w = p->wal_peer_ptr;
    if (w == nullptr || (p->state & WLAN_PEER_ST_DEL_IN_PROG) || (w->flags & WAL_PEER_F_DELETE_IN_PROGRESS) ||
        mac_is_zero(p->mac))
        return false;
    wlan_vdev *v = p->vdev;
    if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || v->mac_id != mac ||
        (v->ic_opmode != WLAN_IC_OPMODE_AP && v->ic_opmode != WLAN_IC_OPMODE_IBSS) ||
        (v->vdev_state & WLAN_VDEV_STATE_UP) == 0)
        return false;
    if (p == v->bss_peer || memcmp(p->mac, v->mac_addr, 6) == 0 || p->peer_type == WLAN_PEER_TYPE_SELF_AP ||
        (p->assoc_state & 0xFu) != 3u)
        return false;
    *out = v;
    return true;
}

}  // namespace

void wlan_vdev_ka_ops_set(const wlan_vdev_ka_ops *ops) { g_ops = ops != nullptr ? *ops : k_default_ops; }

uint32_t wlan_vdev_ap_keepalive_batch(uint32_t usr_cfg_batch_sz)
{
    return usr_cfg_batch_sz >= 1u && usr_cfg_batch_sz <= 99u ? usr_cfg_batch_sz : WLAN_KA_BATCH_DEF;
}

/* The passes' timers belong to "WLAN RT0": only its own loop runs them. */
static bool on_rt0_with_timers(void)
{
    const cmnos_thread_blk *me = cmnos_thread_get_current();
    return cmnos_thread_has_timers(me) && me->thread_id == WLAN_THREAD_ID_RT0;
}

void wlan_vdev_keepalive_init(wlan_ctx *dev)
{
    if (dev == nullptr)
        return;
    /* Called elsewhere, the contexts are made but no pass runs by itself. */
    const bool arm = on_rt0_with_timers();
    for (uint32_t m = 0; m < dev->dev_count && m < WLAN_NUM_MACS; m++) {
        wlan_vdev_ka_mac *c = &g_mac[m];
        if (g_mac_ready[m])
            continue;
        memset(c, 0, sizeof(*c));
        c->mac_id = (uint8_t)m;
        cmnos_timer_setfn(&c->timer, mac_timer_cb, (uint32_t)(uintptr_t)c);
        c->timer.flags |= CMNOS_TIMER_F_ARM_REARM;
        if (arm)
            cmnos_timer_arm(&c->timer, WLAN_KA_PERIOD_US, 1);
        g_mac_ready[m] = true;
    }
}

wlan_vdev_ka_mac *wlan_vdev_ka_mac_get(uint32_t mac_id)
{
    return mac_id < WLAN_NUM_MACS && g_mac_ready[mac_id] ? &g_mac[mac_id] : nullptr;
}

void wlan_vdev_keepalive_reset(void)
{
    memset(g_mac, 0, sizeof(g_mac));
    memset(g_mac_ready, 0, sizeof(g_mac_ready));
    g_ops = k_default_ops;
}

void wlan_vdev_ap_keepalive_hdlr(void *mac_ctx)
{
    auto *c = static_cast<wlan_vdev_ka_mac *>(mac_ctx);
    wlan_ctx *dev = g_pdev_p;
    if (c == nullptr || dev == nullptr || c->mac_id >= WLAN_NUM_MACS)
        return;
    const uint32_t mac = c->mac_id;
    wlan_pdev *pd = wlan_get_pdev(dev, mac);
    wal_pdev *wp = pd != nullptr ? pd->wal_dev : nullptr;
    if (wp == nullptr)
        return;
    c->passes++;
    for (uint32_t i = 0; i < WLAN_MAX_VDEVS; i++) {
        wlan_vdev *v = dev->vdev_tbl[i];
        if (v != nullptr && v->mac_id == mac)
            wlan_vdev_bits_clear(&v->ctrl_flags, WLAN_VDEV_CTRL_PROBE_SENT);
    }
    const uint32_t batch = wlan_vdev_ap_keepalive_batch(c->usr_cfg_batch_sz);
    uint32_t idx = c->saved_peer_idx, taken = 0, next = 0;
    wlan_peer *p = nullptr;
    while (wlan_peer_get_next_all(dev, idx, &next, &p)) {
        if (taken == batch) {
            c->saved_peer_idx = (uint16_t)next;
            WLAN_LOG(KA_LOG_MODULE,
                     KA_LOG_INFO,
                     "VDEV_MGR_AP_KEEPALIVE STAKO batch size (%d) reached, usr_cfg_batch_sz:%d, mac_id:%d, saved "
                     "peer_id:%d",
                     batch,
                     c->usr_cfg_batch_sz,
                     mac,
                     next);
            return;
        }
        taken++;
        wlan_vdev *v = nullptr;
        if (pass_peer(p, mac, &v)) {
            if (v->ic_opmode == WLAN_IC_OPMODE_IBSS)
                ibss_peer(v, p);
            else
                ap_peer(v, p, wp);
        }
        idx = next + 1u;
    }
    c->saved_peer_idx = 0;
}

void wlan_vdev_ibss_keepalive_comp(void *ctx, uint32_t status)
{
    auto *p = static_cast<wlan_peer *>(ctx);
    if (p == nullptr || p->vdev == nullptr || p->inactivity_gen != p->vdev->min_idle_inactive_time_secs)
        return;
    if (status == 0) {
        p->inactivity_gen = 0;
        p->last_rx_us = cmnos_time_us();
        return;
    }
    p->inactivity_gen = g_ops.kickout(p) == 0 ? GEN_KICKED : GEN_KICK_FAILED;
}

/* ---- the station's keepalive ---------------------------------------------------------------- */

uint64_t wlan_vdev_keepalive_interval_ms(const wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return 0;
    const uint64_t s =
        vdev->keepalive_interval > WLAN_KA_INTERVAL_MAX_S ? WLAN_KA_INTERVAL_MAX_S : vdev->keepalive_interval;
    return s * 1000u;
}

void wlan_vdev_sta_keepalive_arm(wlan_vdev *vdev, uint64_t ms)
{
    if (vdev == nullptr)
        return;
    vdev->keepalive_start_tsf = vdev_now(vdev);
    cmnos_timer_arm(&vdev->keepalive_timer, ms * 1000u, 0);
}

void wlan_vdev_keepalive_stop(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    (void)cmnos_timer_disarm(&vdev->keepalive_timer);
    vdev->keepalive_start_tsf = 0;
}

void wlan_vdev_keepalive_restart(wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->ic_opmode != WLAN_IC_OPMODE_STA)
        return;
    vdev->keepalive_flags &= (uint8_t)~WLAN_VDEV_KA_F_FAILED;
    vdev->keepalive_retry = 0;
    if ((vdev->vdev_state & WLAN_VDEV_STATE_UP) == 0 || vdev->keepalive_interval == 0)
        return;
    wlan_vdev_sta_keepalive_arm(vdev, wlan_vdev_keepalive_interval_ms(vdev));
}

void wlan_vdev_keepalive_create(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    cmnos_timer_setfn(&vdev->keepalive_timer, ka_timer_cb, (uint32_t)(uintptr_t)vdev);
    vdev->keepalive_timer.flags |= CMNOS_TIMER_F_ARM_REARM;
    vdev->keepalive_interval = 0;
    vdev->keepalive_start_tsf = 0;
    vdev->keepalive_method = WLAN_KA_METHOD_NULL;
    vdev->keepalive_mode = 0;
    vdev->keepalive_retry = 0;
    vdev->keepalive_flags = 0;
    vdev->if_out_of_sync = 0;
    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA)
        (void)wlan_vdev_event_handler_register(vdev, wlan_vdev_sta_keepalive_event_hdlr, nullptr);
}

void wlan_vdev_keepalive_delete(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    wlan_vdev_keepalive_stop(vdev);
    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA)
        (void)wlan_vdev_event_handler_unregister(vdev, wlan_vdev_sta_keepalive_event_hdlr, nullptr);
    vdev->keepalive_flags = 0;
}

uint32_t wlan_vdev_sta_keepalive_check(wlan_vdev *vdev, uint32_t rearm)
{
    if (vdev == nullptr)
        return 0;
    const uint64_t ival = wlan_vdev_keepalive_interval_ms(vdev);
    if (ival == 0)
        return 0;
    wlan_peer *bss = vdev->bss_peer;
    if (bss == nullptr || bss->wal_peer_ptr == nullptr) {
        if (rearm)
            wlan_vdev_sta_keepalive_arm(vdev, ival);
        return 0;
    }
    if ((vdev->vdev_state & WLAN_VDEV_STATE_UP) == 0)
        return 0;
    wal_peer *w = bss->wal_peer_ptr;
    const uint32_t now = vdev_now(vdev);
    uint32_t last = g_ops.last_txrx(w);
    if (last == 0) {
        wal_peer_activity_note(w, WAL_PEER_ACT_RX, 0, now);
        last = g_ops.last_txrx(w);
    }
    const int32_t d = (int32_t)(now - last);
    const uint64_t idle = d < 0 ? ival : (uint64_t)(uint32_t)d / 1000u;
    WLAN_LOG(
        KA_LOG_MODULE,
        KA_LOG_INFO,
        "KA: VDEV_MGR_AP_KEEPALIVE_INACTIVE  vdev_id = %d cur_txrx_ref_time = 0x%x last_txrx_time = 0x%xlast_tx_time "
        "= 0x%x last_rx_time = 0x%xinactive_time_ms = %d keepalive_interval_ms = %d",
        vdev->vdev_id,
        now,
        last,
        wal_peer_get_tsf_delta(w, nullptr, WAL_PEER_ACT_TX, 3),
        wal_peer_get_tsf_delta(w, nullptr, WAL_PEER_ACT_RX, 3),
        (uint32_t)idle,
        (uint32_t)ival);
    const uint64_t t = idle < ival ? idle : ival;
    if (vdev->keepalive_mode == 0) {
        const bool due = ival < t + WLAN_KA_DUE_SLACK_MS;
        if (due)
            vdev->keepalive_retry = 0;
        if (rearm)
            wlan_vdev_sta_keepalive_arm(vdev, due ? ival : ival - t);
        return due ? 1u : 0u;
    }
    const uint64_t since = (uint64_t)(uint32_t)(now - vdev->keepalive_start_tsf) / 1000u;
    return since > ival / 2u && since <= ival ? 1u : 0u;
}

void wlan_vdev_sta_keepalive_timer_hdlr(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *vdev = reinterpret_cast<wlan_vdev *>(arg);
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE) || wlan_vdev_mlo_test_flag2(vdev))
        return;
    /* Every up link of a multi-link station must be due: one of them
     * talking keeps the AP's side of all of them alive. */
    const uint32_t partners = wlan_vdev_mlo_partner_bitmap(vdev->vdev_id);
    bool all_due = wlan_vdev_sta_keepalive_check(vdev, 1) != 0;
    for (uint32_t i = 0; i < WLAN_MAX_VDEVS; i++) {
        if (!(partners & (1u << i)) || i == vdev->vdev_id)
            continue;
        wlan_vdev *o = wlan_vdev_get(i);
        if (o != nullptr && (o->vdev_state & WLAN_VDEV_STATE_UP) && wlan_vdev_sta_keepalive_check(o, 1) == 0)
            all_due = false;
    }
    if (!all_due)
        return;
    (void)wlan_vdev_sta_keepalive_send(vdev);
}

namespace {

void ka_done(void *ctx, uint32_t status) { wlan_vdev_sta_keepalive_comp(ctx, status); }

/* An 802.11 data frame to the access point carrying an Ethernet loopback
 * reply (LLC/SNAP, ethertype 0x9000: skip count 0, function 1, receipt 0). */
int32_t send_loopback(wlan_vdev *vdev, wlan_peer *bss, uint32_t tid, const wlan_mgmt_txrx_cmpl *c)
{
    const uint32_t len = 24u + 8u + 6u;
    uint8_t *f = nullptr;
    kbf *b = wlan_mgmt_frame_buf(len, &f);
    if (b == nullptr)
        return -1;
    f[0] = 0x08; /* data */
    f[1] = 0x01; /* to the distribution system */
    memcpy(f + 4, bss->mac, 6);
    memcpy(f + 10, vdev->mac_addr, 6);
    memcpy(f + 16, bss->mac, 6);
    static const uint8_t snap[8] = {0xAA,
                                    0xAA,
                                    0x03,
                                    0x00,
                                    0x00,
                                    0x00,
                                    (uint8_t)(WLAN_KA_LOOPBACK_ETHERTYPE >> 8),
                                    (uint8_t)WLAN_KA_LOOPBACK_ETHERTYPE};
    memcpy(f + 24, snap, sizeof(snap));
    f[32] = 0; /* skip count */
    f[33] = 0;
    f[34] = (uint8_t)WLAN_KA_LOOPBACK_REPLY;
    f[35] = 0;
    return wlan_mgmt_txrx_send_from_local(
        vdev, bss, tid, b, WLAN_MGMT_RATE_DEFAULT, WLAN_MGMT_RATE_DEFAULT, WAL_LOCAL_REQ_F_AUTHZ_OK, c, nullptr);
}

}  // namespace

int32_t wlan_vdev_sta_keepalive_send(wlan_vdev *vdev)
{
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_UP) == 0)
        return -1;
    wlan_peer *bss = vdev->bss_peer;
    if (bss == nullptr || (bss->state & WLAN_PEER_ST_DEL_IN_PROG))
        return -1;
    const bool ml = wlan_vdev_is_mlo(vdev) != 0;
    const wlan_mgmt_txrx_cmpl c = {ka_done, vdev};
    switch (vdev->keepalive_method) {
    case WLAN_KA_METHOD_NULL:
        return wlan_mgmt_send_null_rate(
            vdev, bss, 0, 0, ml ? TID_MLO : WLAN_MGMT_TID_DEFAULT, WLAN_MGMT_RATE_DEFAULT, WLAN_MGMT_RATE_DEFAULT, &c);
    case WLAN_KA_METHOD_LOOPBACK: return send_loopback(vdev, bss, ml ? TID_MLO : TID_LOOPBACK, &c);
    case WLAN_KA_METHOD_VENDOR: {
        /* The key of a protected link would protect it: no key is kept
         * here, so the frame goes plain, category 127. */
        uint8_t body[2 + sizeof(k_vendor_ie)];
        body[0] = k_vendor_oui[1];
        body[1] = k_vendor_oui[2];
        memcpy(body + 2, k_vendor_ie, sizeof(k_vendor_ie));
        return wlan_mgmt_send_action(vdev,
                                     bss,
                                     WLAN_KA_VENDOR_CAT,
                                     k_vendor_oui[0],
                                     body,
                                     sizeof(body),
                                     ml ? TID_MLO : WLAN_MGMT_TID_DEFAULT,
                                     0,
                                     &c);
    }
    default:
        WLAN_LOG(KA_LOG_MODULE,
                 KA_LOG_ERR,
                 "KA: vdev_id = %d keepalive_method = %d not sent",
                 vdev->vdev_id,
                 vdev->keepalive_method);
        return -1;
    }
}

void wlan_vdev_sta_keepalive_comp(void *ctx, uint32_t status)
{
    auto *vdev = static_cast<wlan_vdev *>(ctx);
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE))
        return;
    if (status == 0) {
        vdev->keepalive_flags &= (uint8_t)~WLAN_VDEV_KA_F_FAILED;
        vdev->keepalive_retry = 0;
        return;
    }
    vdev->keepalive_retry++;
    if (vdev->keepalive_retry < WLAN_KA_MAX_RETRY && wlan_vdev_sta_keepalive_send(vdev) == 0)
        return;
    vdev->keepalive_flags |= WLAN_VDEV_KA_F_FAILED;
    WLAN_LOG(KA_LOG_MODULE,
             KA_LOG_ERR,
             "KA: vdev_id = %d keepalive failed retry_cnt = %d",
             vdev->vdev_id,
             vdev->keepalive_retry);
}

void wlan_vdev_sta_keepalive_event_hdlr(wlan_vdev *vdev, void *evt, void *arg)
{
    (void)arg;
    const auto *e = static_cast<const wlan_vdev_event *>(evt);
    if (vdev == nullptr || e == nullptr)
        return;
    switch (e->code) {
    case WLAN_VDEV_EVT_DOWN:
    case WLAN_VDEV_EVT_STOP:
    case WLAN_VDEV_EVT_MIGRATE_START: vdev->keepalive_flags &= (uint8_t)~WLAN_VDEV_KA_F_WATCH; return;
    case WLAN_VDEV_EVT_UP:
    case WLAN_VDEV_EVT_MIGRATE_END:
        if (vdev->vdev_state & WLAN_VDEV_STATE_UP)
            vdev->keepalive_flags |= WLAN_VDEV_KA_F_WATCH;
        return;
    default: return;
    }
}

void wlan_vdev_sta_keepalive_data_activity(wlan_vdev *vdev, uint32_t kind)
{
    if (vdev == nullptr || kind != 1u || (vdev->keepalive_flags & WLAN_VDEV_KA_F_WATCH) == 0)
        return;
    const uint32_t due = wlan_vdev_sta_keepalive_check(vdev, 0);
    const bool failed = (vdev->keepalive_flags & WLAN_VDEV_KA_F_FAILED) != 0;
    if (due && (vdev->keepalive_mode != 0 || !failed))
        cmnos_timer_arm(&vdev->keepalive_timer, 0, 0);
}

/* ---- beacon-miss events -------------------------------------------------------------------------- */

void wlan_vdev_swbmiss_set_all(uint32_t enable, uint32_t chan_mhz, uint32_t reason, uint32_t mac_id)
{
    wlan_ctx *dev = g_pdev_p;
    if (dev == nullptr)
        return;
    const bool one_mac = dev->dev_count > 1 && mac_id < WLAN_VDEV_SWBMISS_ANY_MAC;
    for (uint32_t i = 0; i < WLAN_MAX_VDEVS; i++) {
        wlan_vdev *v = dev->vdev_tbl[i];
        if (v == nullptr || v->swbmiss == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) ||
            v->ic_opmode != WLAN_IC_OPMODE_STA || (v->vdev_state & WLAN_VDEV_STATE_UP) == 0 ||
            v->sub_opmode == SUBOPMODE_EXCLUDED || wlan_vdev_mlo_test_flag2(v))
            continue;
        if (chan_mhz != WLAN_VDEV_SWBMISS_ANY_CHAN && vdev_chan(v) == chan_mhz)
            continue;
        if (one_mac && v->mac_id != mac_id)
            continue;
        if (enable)
            wlan_swbmiss_enable(v->swbmiss, reason);
        else
            wlan_swbmiss_disable(v->swbmiss, reason);
    }
}

void wlan_vdev_swbmiss_event_hdlr(wlan_vdev *vdev, const wlan_swbmiss_evt *evt, void *arg)
{
    (void)arg;
    if (vdev == nullptr || evt == nullptr)
        return;
    WLAN_LOG(KA_LOG_MODULE,
             KA_LOG_INFO,
             "swbmiss_evt: vdev_id = %d evt->evt_type = %d vdevp->ifOutOfSync = %d",
             vdev->vdev_id,
             evt->evt_type,
             vdev->if_out_of_sync);
    switch (evt->evt_type) {
    case WLAN_SWBMISS_EVT_FIRST: wlan_vdev_bmiss_crit_chreq(vdev, 0); return;
    case WLAN_SWBMISS_EVT_FINAL:
        vdev->if_out_of_sync = 0;
        (void)wlan_vdev_bmiss_crit_chreq_end(vdev);
        if (vdev->bss_peer != nullptr)
            wlan_vdev_sta_kickout(vdev->bss_peer, 0);
        return;
    case WLAN_SWBMISS_EVT_BCN: {
        vdev->if_out_of_sync = 0;
        (void)wlan_vdev_bmiss_crit_chreq_end(vdev);
        const bool pending = (vdev->vdev_state & WLAN_VDEV_STATE_FIRST_BCN_PEND) != 0;
        if (evt->arg != 0)
            return;
        if (pending) {
            vdev->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FIRST_BCN_PEND;
            wlan_vdev_schedule_event_hdlr(vdev, WLAN_VDEV_SCHED_EV_FIRST_BCN);
            wlan_vdev_mlo_first_beacon_recv(vdev);
        }
        const uint32_t cf = wlan_vdev_bits_get(&vdev->ctrl_flags);
        if (((cf & WLAN_VDEV_CTRL_HP_STATE_MASK) >> 2) != CTRL_HP_STATE_DONE) {
            if (cf & CTRL_COUNTER_MASK) {
                const uint32_t n = ((cf & CTRL_COUNTER_MASK) >> CTRL_COUNTER_SHIFT) - 1u;
                wlan_vdev_bits_clear(&vdev->ctrl_flags, CTRL_COUNTER_MASK);
                wlan_vdev_bits_set(&vdev->ctrl_flags, n << CTRL_COUNTER_SHIFT);
            } else {
                wlan_vdev_schedule_event_hdlr(vdev, SCHED_EV_DPD_START);
            }
        }
        if (vdev->vdev_state & WLAN_VDEV_STATE_UP)
            wlan_vdev_ap_tbtt_config_update(vdev);
        return;
    }
    case WLAN_SWBMISS_EVT_PRE:
        vdev->if_out_of_sync = 1;
        BEACON_RESYNC_ARBITER_REQUEST(vdev, 6, reinterpret_cast<const void *>(&wlan_vdev_swbmiss_event_hdlr));
        return;
    default: return;
    }
}
