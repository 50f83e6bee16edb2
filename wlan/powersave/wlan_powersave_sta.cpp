/*
 * Station power-save control (wlan_powersave_sta.h): the handles, their
 * parameters, the host's commands and event 0x27007, the vdev's events,
 * the vdev pause's entries, scheduled power management and the MAC's
 * resynchronisation.  All on the vdev manager's thread.
 */
#include "wlan/powersave/wlan_powersave_sta.h"
#include "wlan/powersave/wlan_powersave_sta_testing.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wal/wal_peer.h"
#include "wal/wal_powersave_sta.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_bcn_track.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/scan/wlan_scan_types.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_pause.h"

#define PS_LOG_MODULE 8u
#define PS_LOG_INFO 1u
#define PS_LOG_ERR 3u
/* Defaults of a new handle. */
#define PS_DEF_NULL_RETRY 3u
#define PS_DEF_INACT_US 200000u
#define PS_DEF_PENDING_PERIOD_US 10000u
/* WAL vdev parameter the inactivity writes and the disconnection clears. */
#define PS_WAL_VDEV_PARAM_31 0x31u
/* The vdev pause's parameter: leak window and pause delay. */
#define PS_PAUSE_PARAM_LEAK 9u
#define PS_MOD_PM 6u
#define PS_MOD_NO_PS 28u
#define PS_HIGH_BAND_MHZ 3000u
#define PS_UNPAUSE_HIST_VDEVS 3u
#define PS_UNPAUSE_HIST_LEN 4u

namespace {

wlan_ps_sta_handle g_handles[WLAN_VDEV_TBL_SLOTS];

struct unpause_rec {
    uint32_t vdev_flags;
    uint32_t owner;
    uint32_t module_id;
};
unpause_rec g_unpause_hist[PS_UNPAUSE_HIST_VDEVS][PS_UNPAUSE_HIST_LEN];
uint8_t g_unpause_idx[PS_UNPAUSE_HIST_VDEVS];

using le::rd32;
using le::wr16;
using le::wr32;

bool is_sta(const wlan_vdev *v) { return v != nullptr && v->ic_opmode == WLAN_IC_OPMODE_STA; }
bool is_up(const wlan_vdev *v) { return (v->vdev_state & WLAN_VDEV_STATE_UP) != 0; }
uint32_t chan_of(const wlan_vdev *v) { return v->bss_info != nullptr ? v->bss_info->chan_mhz : 0; }
bool connected(const wlan_ps_sta_handle *h) { return (h->flags & PS_STA_F_CONNECTED) != 0; }
/* A multi-link station keeps its power-save state across its links'
 * connections: a link going down does not disallow power save. */
bool keeps_ps(const wlan_vdev *v) { return v->mlo_ctx != nullptr; }

/* The fixed part of a command of at least need bytes, past its header. */
const uint8_t *fixed_of(const wmi_parsed_ent *tlvs, uint32_t need)
{
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return nullptr;
    const uint8_t *hdr = static_cast<const uint8_t *>(tlvs[0].value);
    if ((rd32(hdr) & 0xFFFFu) < need)
        return nullptr;
    return hdr + 4;
}

wlan_ps_sta_handle *handle_of_id(uint32_t vdev_id)
{
    wlan_vdev *v = wlan_vdev_get(vdev_id);
    if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE))
        return nullptr;
    return wlan_ps_sta_handle_get(v);
}

uint32_t uapsd_trigger_acs(const wlan_ps_sta_handle *h) { return (h->null_ctrl >> 8) & 0xFFu; }

/* ---- the owner: the vdev pause ------------------------------------------------------------ */

void owner_doze(void *ctx, uint32_t dozing)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(ctx);
    if (dozing && h->pause_pending && wlan_ps_sta_sm_target(h) == PS_STA_STATE_PAUSED) {
        h->pause_pending = 0;
        wlan_vdev_ps_pause_complete(h->vdev, 0, h->null_delay_us, 0);
        return;
    }
    if (!dozing && h->unpause_waiting && wlan_ps_sta_sm_target(h) != PS_STA_STATE_PAUSED &&
        !(h->flags & PS_STA_F_UNPAUSE_PENDING)) {
        h->unpause_waiting = 0;
        wlan_vdev_ps_unpause_complete(h->vdev, 0);
    }
}

/* ---- scheduled power management ---------------------------------------------------------- */

void sched_pm_send(wlan_ps_sta_handle *h, uint32_t status)
{
    WLAN_LOG(PS_LOG_MODULE,
             PS_LOG_INFO,
             "wlan_ps_sta_sched_pm_send_comp_status: cmd = %d, tlv_var = %d, status = %d , ",
             32u,
             63u,
             status);
    wmi_evt_buf *e = wlan_vdev_event_alloc(WMI_STA_SCHED_PM_EVT_LEN);
    if (e == nullptr) {
        WLAN_LOG(PS_LOG_MODULE,
                 PS_LOG_ERR,
                 "wlan_ps_sta_sched_pm_send_comp_status_vdev: memory allocation failed, %d",
                 h->vdev_id);
        return;
    }
    uint8_t *p = e->payload;
    wr32(p, WMI_STA_SCHED_PM_TAG << 16 | 8u);
    wr32(p + 4, 16);
    wr32(p + 8, 2);
    wr32(p + 12, 0x11u << 16 | 16u);
    wr16(p + 16, 1);
    wr16(p + 18, 4);
    wr16(p + 20, 32);
    wr16(p + 22, 0);
    wr16(p + 24, 63);
    wr16(p + 26, 4);
    wr32(p + 28, status);
    WLAN_LOG(PS_LOG_MODULE,
             PS_LOG_INFO,
             "wlan_ps_sta_sched_pm_send_comp_status_vdev: cmd = %d, tlv_var = %d, status = %d ",
             32u,
             63u,
             status);
    wmi_event_send(e, WMI_STA_SCHED_PM_EVENTID, WMI_STA_SCHED_PM_EVT_LEN);
}

void sched_pm_disable(wlan_ps_sta_handle *h, uint32_t status, bool send)
{
    h->sched_flags = 0;
    h->sched_pause_bitmap = 0;
    wal_ps_sta_set_sched_val(h->wal_ctx, 100);
    if (wlan_ps_sta_sm_state(h) == PS_STA_STATE_SLEEP)
        wal_ps_sta_rx_hook_register(h->wal_ctx, 0);
    if (send)
        sched_pm_send(h, status);
}

uint32_t vdevs_up_on_mac(uint32_t mac_id)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        const wlan_vdev *v = wlan_vdev_get(i);
        if (v != nullptr && !(v->vdev_state & WLAN_VDEV_STATE_FREE) && v->mac_id == mac_id && is_up(v))
            n++;
    }
    return n;
}

void sched_pm_check(wlan_ps_sta_handle *h)
{
    if (!(h->sched_flags & PS_STA_SCHED_ENABLED))
        return;
    uint32_t status;
    if (chan_of(h->vdev) < PS_HIGH_BAND_MHZ)
        status = PS_STA_SCHED_ST_LOW_BAND;
    else if (vdevs_up_on_mac(h->vdev->mac_id) > 1)
        status = PS_STA_SCHED_ST_MULTI_VDEV;
    else if ((h->flags & (PS_STA_F_PS_ALLOWED | PS_STA_F_ALT_INACT)) != (PS_STA_F_PS_ALLOWED | PS_STA_F_ALT_INACT))
        status = PS_STA_SCHED_ST_NO_PS;
    else if (!(h->sched_flags & PS_STA_SCHED_KEEP))
        return;
    else
        status = PS_STA_SCHED_ST_KEPT;
    sched_pm_disable(h, status, true);
}

void resync_vdev(wlan_ps_sta_handle *h)
{
    wlan_vdev *v = h->vdev;
    WLAN_LOG(
        PS_LOG_MODULE,
        PS_LOG_INFO,
        "PS_STA_RESYNC vdev_id = %d VDevUpCnt = %d IsBTConnected = 0x%x Flags = 0x%08x VDevSubMode = 0x%x BitMap = "
        "0x%x",
        v->vdev_id,
        vdevs_up_on_mac(v->mac_id),
        0u,
        h->flags,
        v->sub_opmode,
        h->resync_hold_bitmap);
    sched_pm_check(h);
}

void unpause_hist_add(wlan_ps_sta_handle *h, uint32_t module_id)
{
    if (h->vdev_id >= PS_UNPAUSE_HIST_VDEVS)
        return;
    uint8_t &i = g_unpause_idx[h->vdev_id];
    g_unpause_hist[h->vdev_id][i] = {
        h->vdev_id | (h->flags & 0xFFFF0000u), (uint32_t)(uintptr_t)h->owner.ctx, module_id};
    i = (uint8_t)((i + 1u) % PS_UNPAUSE_HIST_LEN);
}

/* ---- the BSS peer and the vdev's events ------------------------------------------------------ */

void take_peer(wlan_ps_sta_handle *h)
{
    h->peer = h->vdev->bss_peer;
    h->bss_wal_peer = h->peer != nullptr ? h->peer->wal_peer_ptr : nullptr;
}

bool peer_authorised(const wlan_peer *p) { return p != nullptr && (p->peer_flags & WLAN_PEER_F_AUTH) != 0; }

/* ---- the scan scheduler's events: scheduled-PM pause client 0 ------------------------------- */

bool scan_has_high_band(const wlan_scan_event *e)
{
    if (e->chan_list == nullptr)
        return false;
    const uint32_t n = e->num_chan < WLAN_SCAN_MAX_CHANS ? e->num_chan : WLAN_SCAN_MAX_CHANS;
    for (uint32_t i = 0; i < n; i++)
        if (e->chan_list[i] >= PS_HIGH_BAND_MHZ)
            return true;
    return false;
}

void scan_evt_one(wlan_ps_sta_handle *h, const wlan_scan_event *e)
{
    uint32_t pause;
    if (e->type == WLAN_SCAN_EVT_COMPLETED) {
        pause = 0;
    } else if (e->type == WLAN_SCAN_EVT_STARTED && scan_has_high_band(e)) {
        pause = 1;
    } else {
        const wlan_vdev *sv = e->vdev_id < WLAN_VDEV_TBL_SLOTS ? wlan_vdev_get(e->vdev_id) : nullptr;
        if (chan_of(h->vdev) >= PS_HIGH_BAND_MHZ && sv != nullptr &&
            (sv->ic_opmode == WLAN_IC_OPMODE_AP || (sv->sub_opmode >= 1 && sv->sub_opmode <= 3)))
            return;
        if (e->type == WLAN_SCAN_EVT_STARTED || e->type == WLAN_SCAN_EVT_RESTARTED || e->type == WLAN_SCAN_EVT_RESUMED)
            pause = 1;
        else if (e->type == WLAN_SCAN_EVT_START_FAILED || e->type == WLAN_SCAN_EVT_SUSPENDED)
            pause = 0;
        else
            return;
    }
    wlan_ps_sta_sched_pm_pause_unpause(h, PS_STA_SCHED_CLI_SCAN, pause);
    if (pause)
        WLAN_LOG(PS_LOG_MODULE,
                 PS_LOG_INFO,
                 "wlan_ps_sta_scan_evt_handler[SCAN_STARTED]: vdev=%d, scan_vdev=%d, sched_flags=0x%x , "
                 "sta_handl_flags = 0x%x pause_bitmap = 0x%x ",
                 h->vdev_id,
                 e->vdev_id,
                 h->sched_flags,
                 h->flags,
                 h->sched_pause_bitmap);
    else
        WLAN_LOG(PS_LOG_MODULE,
                 PS_LOG_INFO,
                 "wlan_ps_sta_scan_evt_handler[SCAN_COMPLETED]: vdev=%d, scan_vdev=%d, sched_flags=0x%x , "
                 "sta_handl_flags = 0x%x pause_bitmap = 0x%x ",
                 h->vdev_id,
                 e->vdev_id,
                 h->sched_flags,
                 h->flags,
                 h->sched_pause_bitmap);
}

void scan_register(wlan_ps_sta_handle *h, bool on)
{
    h->scan_registered = on ? 1u : 0u;
    wlan_scan_sch *sch = wlan_scan_sch_get_ctx();
    if (sch == nullptr)
        return;
    bool any = false;
    for (const wlan_ps_sta_handle &x : g_handles)
        any = any || (x.in_use && x.scan_registered);
    if (any)
        (void)wlan_scan_sch_register(sch, PS_STA_SCAN_REQUESTER, wlan_ps_sta_scan_evt_handler, nullptr);
    else
        wlan_scan_sch_unregister(sch, PS_STA_SCAN_REQUESTER, wlan_ps_sta_scan_evt_handler);
}

void on_connected(wlan_ps_sta_handle *h)
{
    wal_ps_sta_rx_hook_register(h->wal_ctx, PS_STA_WAL_EVT_TIM);
    take_peer(h);
    /* The access point's data frames reach the WAL's station power save,
     * which finds the first frame after sleeping and a leaky access point. */
    if (h->bss_wal_peer != nullptr) {
        (void)wal_peer_register_event(h->bss_wal_peer, nullptr, wal_ps_sta_rx_event_handler, WAL_PEER_EVT_RX_DATA);
        /* And the WAL's frame filter tells of the polls, nulls and data
         * frames the station's machine reads (More Data among them). */
        (void)wal_peer_register_event(
            h->bss_wal_peer, nullptr, wal_ps_sta_frame_event, WAL_PEER_EVT_RX_DATA | WAL_PEER_EVT_MGMT_RX);
    }
    h->flags |= PS_STA_F_CONNECTED;
    h->null_ctrl &= ~0xFC000000u;
    h->tim_bcn_total = h->tim_bcn_err = 0;
    h->pspolls_sent = 0;
    h->spec_polls = h->spec_timeouts = h->spec_nodata = 0;
    if (peer_authorised(h->peer))
        h->flags |= PS_STA_F_AUTH;
    wlan_beacon_sta_connected(h->vdev, 0);
    PS_STA_RESYNC(h->vdev->mac_id);
    wlan_ps_sta_vote(h);
    if (!(h->flags & (PS_STA_F_AUTH | PS_STA_F_NO_DOZE)))
        wlan_ps_sta_timer_arm(h, PS_STA_TMR_HEALTH, PS_STA_HEALTH_US, 0);
    scan_register(h, true);
    sched_pm_check(h);
    if (keeps_ps(h->vdev))
        wlan_ps_sta_sched_pm_pause_unpause(h, PS_STA_SCHED_CLI_MOD28, 0);
}

void on_disconnected(wlan_ps_sta_handle *h)
{
    const bool keep = keeps_ps(h->vdev);
    if (h->bss_wal_peer != nullptr) {
        (void)wal_peer_unregister_event(h->bss_wal_peer, nullptr, wal_ps_sta_rx_event_handler);
        (void)wal_peer_unregister_event(h->bss_wal_peer, nullptr, wal_ps_sta_frame_event);
    }
    cmnos_timer_disarm(&h->timers[PS_STA_TMR_HEALTH]);
    h->flags &= ~PS_STA_F_CONNECTED;
    if (!keep)
        h->flags &= ~(PS_STA_F_AUTH | PS_STA_F_MUST_WAKE);
    h->flags2 &= ~((1u << 3) | (1u << 11));
    const uint32_t hold = h->resync_hold_bitmap;
    h->resync_hold_bitmap &= ~0x2u;
    if (hold != 0 && h->resync_hold_bitmap == 0)
        PS_STA_RESYNC(h->vdev->mac_id);
    h->mon_flags &= ~((1u << 4) | (1u << 7) | (1u << 8) | PS_STA_MON_NULL_REFUSED);
    h->last_txrx_us = h->last_uc_txrx_us = 0;
    if (h->vdev->wal_vdev_ptr != nullptr)
        (void)wal_vdev_set_param(h->vdev->wal_vdev_ptr, PS_WAL_VDEV_PARAM_31, 0);
    PS_STA_RESYNC(h->vdev->mac_id);
    if (!keep) {
        h->bmps_bitmap |= PS_STA_BMPS_HOST;
        h->flags &= ~PS_STA_F_PS_ALLOWED;
    }
    wlan_ps_sta_vote(h);
    if (!peer_authorised(h->peer))
        h->peer = nullptr, h->bss_wal_peer = nullptr;
    scan_register(h, false);
    if (!keep)
        sched_pm_disable(h, 0, false);
}

void on_peer_state(wlan_ps_sta_handle *h, const wlan_peer *p)
{
    if (p == nullptr || p != h->vdev->bss_peer)
        return;
    const uint32_t old = h->flags;
    take_peer(h);
    if (peer_authorised(p)) {
        cmnos_timer_disarm(&h->timers[PS_STA_TMR_HEALTH]);
        h->flags |= PS_STA_F_AUTH;
    } else {
        h->flags &= ~PS_STA_F_AUTH;
    }
    if (h->flags != old)
        wlan_ps_sta_vote(h);
}

void on_peer_removed(wlan_ps_sta_handle *h, const wlan_peer *p)
{
    if (p == nullptr || (p != h->peer && p != h->vdev->bss_peer))
        return;
    cmnos_timer_disarm(&h->timers[PS_STA_TMR_HEALTH]);
    h->flags &= ~(PS_STA_F_CONNECTED | PS_STA_F_AUTH);
    wlan_ps_sta_vote(h);
    h->peer = nullptr;
    h->bss_wal_peer = nullptr;
}

int32_t unpause_common(wlan_ps_sta_handle *h, uint32_t module_id, uint32_t event)
{
    h->flags |= PS_STA_F_UNPAUSE_PENDING;
    if (!connected(h)) {
        h->flags &= ~PS_STA_F_UNPAUSE_PENDING;
        return WLAN_VDEV_PAUSE_REJECTED;
    }
    cmnos_timer_disarm(&h->timers[PS_STA_TMR_REEVAL]);
    wlan_ps_sta_sm_post(h, event, module_id);
    const uint8_t s = wlan_ps_sta_sm_state(h);
    /* Settled without a handshake: the unpause is complete. */
    if (s == PS_STA_STATE_SLEEP || s == PS_STA_STATE_POLL || s == PS_STA_STATE_EVAL || s == PS_STA_STATE_ACTIVE)
        h->flags &= ~PS_STA_F_UNPAUSE_PENDING;
    return (h->flags & PS_STA_F_UNPAUSE_PENDING) ? WLAN_VDEV_PAUSE_PENDING : WLAN_VDEV_PAUSE_OK;
}

}  // namespace

/* One registration serves every connected station handle. */
void wlan_ps_sta_scan_evt_handler(wlan_scan_sch *, const wlan_scan_event *e, void *)
{
    if (e == nullptr)
        return;
    for (wlan_ps_sta_handle &h : g_handles)
        if (h.in_use && h.scan_registered && h.vdev != nullptr)
            scan_evt_one(&h, e);
}

/* ---- the handle's life ------------------------------------------------------------------------ */

wlan_ps_sta_handle *wlan_ps_sta_handle_get(const wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->ps_sta == nullptr || !vdev->ps_sta->in_use)
        return nullptr;
    return vdev->ps_sta;
}

wlan_ps_sta_handle *wlan_ps_sta_handle_by_id(uint32_t vdev_id)
{
    if (vdev_id >= WLAN_VDEV_TBL_SLOTS || !g_handles[vdev_id].in_use)
        return nullptr;
    return &g_handles[vdev_id];
}

wlan_ps_sta_handle *wlan_ps_sta_vdev_attach(wlan_vdev *vdev)
{
    if (!is_sta(vdev) || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return nullptr;
    if (vdev->ps_sta != nullptr)
        wlan_ps_sta_vdev_detach(vdev);
    wlan_ps_sta_handle *h = &g_handles[vdev->vdev_id];
    if (h->in_use) {
        /* Left by a vdev of this id that was never deleted (WLAN went
         * down under it): its timers stop and its WAL context goes back;
         * its arbiter client went with the arbiters' pool. */
        wlan_ps_sta_sm_stop_timers(h);
        wal_ps_sta_ctx_release(h->wal_ctx);
    }
    *h = wlan_ps_sta_handle{};
    h->in_use = 1;
    h->vdev_id = vdev->vdev_id;
    h->vdev = vdev;
    h->owner.doze = owner_doze;
    h->owner.ctx = h;
    h->param[PS_STA_PARAM_NULL_RETRY] = PS_DEF_NULL_RETRY;
    h->param[PS_STA_PARAM_INACT] = PS_DEF_INACT_US;
    h->param[PS_STA_PARAM_PENDING_PERIOD] = PS_DEF_PENDING_PERIOD_US;
    h->bmps_bitmap = PS_STA_BMPS_HOST;
    wlan_pm_arbiter *arb = wlan_pm_arb_of_vdev(vdev);
    h->pm_client = wlan_pm_arb_client_create(arb, PS_STA_SM_MODULE, vdev->vdev_id);
    h->wal_ctx = wal_ps_sta_ctx_attach(vdev->wal_vdev_ptr);
    wlan_ps_sta_sm_init(h);
    vdev->ps_sta = h;
    (void)wlan_vdev_event_handler_register(vdev, wlan_ps_sta_vdev_event_handler, h);
    if (vdev->wal_vdev_ptr != nullptr)
        (void)wal_vdev_register_event_handler(
            vdev->wal_vdev_ptr, wlan_ps_sta_wal_vdev_event_handler, h, PS_STA_WAL_EVT_TIM | PS_STA_WAL_EVT_8);
    return h;
}

void wlan_ps_sta_vdev_detach(wlan_vdev *vdev)
{
    wlan_ps_sta_handle *h = wlan_ps_sta_handle_get(vdev);
    if (h == nullptr)
        return;
    (void)wlan_vdev_event_handler_unregister(vdev, wlan_ps_sta_vdev_event_handler, h);
    scan_register(h, false);
    if (vdev->wal_vdev_ptr != nullptr)
        (void)wal_vdev_unregister_event_handler(vdev->wal_vdev_ptr, wlan_ps_sta_wal_vdev_event_handler, h);
    wlan_ps_sta_sm_stop_timers(h);
    if (h->pm_client != nullptr)
        wlan_pm_arb_client_delete(h->pm_client->owner, h->pm_client);
    wal_ps_sta_ctx_release(h->wal_ctx);
    *h = wlan_ps_sta_handle{};
    vdev->ps_sta = nullptr;
}

uint32_t wlan_ps_sta_handles_in_use(void)
{
    uint32_t n = 0;
    for (const auto &h : g_handles)
        n += h.in_use ? 1u : 0u;
    return n;
}

void wlan_ps_sta_reset(void)
{
    for (auto &h : g_handles)
        h = wlan_ps_sta_handle{};
    memset(g_unpause_hist, 0, sizeof g_unpause_hist);
    memset(g_unpause_idx, 0, sizeof g_unpause_idx);
    wlan_ps_sta_sm_forget();
}

/* ---- events ---------------------------------------------------------------------------------- */

void wlan_ps_sta_vdev_event_handler(wlan_vdev *vdev, void *evt, void *arg)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    const auto *e = static_cast<const wlan_vdev_event *>(evt);
    if (h == nullptr || e == nullptr || !h->in_use || h->vdev != vdev)
        return;
    const auto *peer = reinterpret_cast<const wlan_peer *>(e->data);
    switch (e->code) {
    case WLAN_VDEV_EVT_UP: on_connected(h); return;
    case WLAN_VDEV_EVT_DOWN:
    case WLAN_VDEV_EVT_STOP:
        if (connected(h))
            on_disconnected(h);
        return;
    case 4:
    case 5: take_peer(h); return;
    case 6: on_peer_state(h, peer); return;
    case 7: on_peer_removed(h, peer); return;
    default: return;
    }
}

void wlan_ps_sta_wal_peer_hook(wal_peer *peer, uint32_t event)
{
    if (peer == nullptr || (event != 0x4u && event != 0x10u))
        return;
    for (auto &h : g_handles) {
        if (!h.in_use || h.bss_wal_peer != peer || !connected(&h))
            continue;
        wlan_ps_sta_sm_post(&h, event == 0x4u ? PS_STA_EVT_PEER_4 : PS_STA_EVT_NULL_DONE, 0);
        return;
    }
}

void wlan_ps_sta_wal_rx_hook(wal_peer *peer, uint32_t event, uint32_t word)
{
    if (peer == nullptr || (event != PS_STA_EVT_RX_DATA && event != PS_STA_EVT_RX_FRAME))
        return;
    for (auto &h : g_handles) {
        if (!h.in_use || h.bss_wal_peer != peer || !connected(&h))
            continue;
        wlan_ps_sta_sm_post(&h, event, word);
        return;
    }
}

void wlan_ps_sta_wal_vdev_event_handler(wal_vdev *wvdev, wal_vdev_event *evt, void *arg)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    if (h == nullptr || evt == nullptr || !h->in_use)
        return;
    if (evt->event & PS_STA_WAL_EVT_TIM) {
        /* The MAC's TIM match of the station's BSS slot: the beacon's TIM
         * holds the station's association id.  Its message carries no
         * data, so the TSF is the vdev's at the event. */
        h->tim_bcn_total++;
        h->tim_tsf = wvdev != nullptr ? wal_vdev_get_tsf64(wvdev) : 0u;
        wlan_ps_sta_sm_post(h, PS_STA_EVT_TIM, PS_STA_TIM_BUFFERED);
    } else if (evt->event & PS_STA_WAL_EVT_8) {
        wlan_ps_sta_sm_post(h, PS_STA_EVT_WAL_8, 0);
    }
}

/* ---- parameters ------------------------------------------------------------------------------- */

void PS_STA_SET_PARAM(wlan_ps_sta_handle *h, uint32_t id, uint32_t value)
{
    if (h == nullptr)
        return;
    WLAN_LOG(
        PS_LOG_MODULE, PS_LOG_INFO, "PS_STA_SET_PARAM vdev_id = %d param = 0x%x value = 0x%x", h->vdev_id, id, value);
    if (id >= PS_STA_PARAMS)
        return;
    switch (id) {
    case PS_STA_PARAM_NULL_RETRY:
    case PS_STA_PARAM_RX_WAKE_POLICY:
    case PS_STA_PARAM_MODE_BYTE:
    case 27: h->param[id] = value & 0xFFu; break;
    case PS_STA_PARAM_PAUSE_WAIT:
    case PS_STA_PARAM_RX_WAKE_THRESH:
    case PS_STA_PARAM_TRIG_INTVL:
    case PS_STA_PARAM_PSPOLL_LIMIT:
    case PS_STA_PARAM_PAUSE_DUR:
    case PS_STA_PARAM_PENDING_PERIOD: h->param[id] = value & 0xFFFFu; break;
    case PS_STA_PARAM_UAPSD: {
        h->param[id] = value & 0xFFu;
        /* Bits 0-3 delivery-enabled, 4-7 trigger-enabled access categories. */
        h->null_ctrl = (h->null_ctrl & ~0xFFFFu) | (value & 0xFu) | ((value >> 4) & 0xFu) << 8;
        /* The trigger frame goes on the highest trigger-enabled category. */
        uint32_t tac = 0;
        for (uint32_t ac = 0; ac < PS_STA_ACS; ac++)
            if (value & (0x10u << ac))
                tac = ac;
        h->null_ctrl = (h->null_ctrl & ~(3u << PS_STA_NULL_TRIG_AC_SHIFT)) | tac << PS_STA_NULL_TRIG_AC_SHIFT;
        for (uint32_t ac = 0; ac < PS_STA_ACS; ac++)
            wal_ps_sta_set_uapsd(h->wal_ctx, ac, (value >> ac) & 1u, (value >> (ac + 4)) & 1u);
        break;
    }
    case PS_STA_PARAM_RATIO_DIV:
    case PS_STA_PARAM_RATIO_NUM: {
        h->param[id] = value;
        const uint32_t d = h->param[PS_STA_PARAM_RATIO_DIV], n = h->param[PS_STA_PARAM_RATIO_NUM];
        const uint32_t r = d == 0 || n == 0 ? 0u : n / d;
        h->ratio = (uint8_t)(r > 255 ? 255 : r);
        break;
    }
    case PS_STA_PARAM_KEEP_AWAKE:
        h->flags = value ? h->flags | PS_STA_F_KEEP_AWAKE : h->flags & ~PS_STA_F_KEEP_AWAKE;
        break;
    case PS_STA_PARAM_USER_SPEC:
        /* A non-zero interval is the user-defined speculative wake. */
        h->param[id] = value;
        h->mon_flags = value ? h->mon_flags | PS_STA_MON_USER_SPEC : h->mon_flags & ~PS_STA_MON_USER_SPEC;
        break;
    case 17:
    case 22:
    case 23:
    case 24:
    case 25:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35: break;
    default: h->param[id] = value; break;
    }
}

/* Host milliseconds in microseconds, bounded to 32 bits. */
static uint32_t ms_to_us(uint32_t ms)
{
    const uint64_t us = (uint64_t)ms * 1000u;
    return us > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)us;
}

void wlan_ps_sta_host_param(wlan_ps_sta_handle *h, uint32_t param, uint32_t value)
{
    if (h == nullptr || param > PS_STA_HOST_PARAM_MAX)
        return;
    static const uint8_t k_map[PS_STA_HOST_PARAM_MAX + 1] = {8, 3, 7, 2, 5, 14, 16, 15, 11, 12, 27, 0xFF, 36};
    const uint32_t id = k_map[param];
    switch (param) {
    case 3:
    case 12: PS_STA_SET_PARAM(h, id, ms_to_us(value)); break;
    case 6: {
        if (value > 2) {
            WLAN_LOG(PS_LOG_MODULE,
                     PS_LOG_INFO,
                     "PS_STA_SET_PARAM vdev_id = %d param = 0x%x value = 0x%x",
                     h->vdev_id,
                     id,
                     value);
            return;
        }
        static const uint8_t k_mode[3] = {1, 2, 0};
        PS_STA_SET_PARAM(h, id, k_mode[value]);
        PS_STA_RESYNC(h->vdev->mac_id);
        return;
    }
    case 11:
        WLAN_LOG(PS_LOG_MODULE,
                 PS_LOG_INFO,
                 "PS_STA_SET_PARAM vdev_id = %d param = 0x%x value = 0x%x",
                 h->vdev_id,
                 0xFFu,
                 value);
        return;
    default: PS_STA_SET_PARAM(h, id, value); break;
    }
    if (param == 12)
        PS_STA_RESYNC(h->vdev->mac_id);
    if (param == 8 && connected(h) && wlan_ps_sta_sm_state(h) == PS_STA_STATE_SLEEP && value != 0)
        wlan_ps_sta_timer_arm(h, PS_STA_TMR_SPEC, value, 0);
}

void wlan_ps_sta_bmps_request(wlan_ps_sta_handle *h, uint32_t client, uint32_t mode)
{
    if (h == nullptr || client >= 32)
        return;
    if (mode == 0)
        h->bmps_bitmap |= 1u << client;
    else
        h->bmps_bitmap &= ~(1u << client);
    WLAN_LOG(PS_LOG_MODULE,
             PS_LOG_INFO,
             "wlan_ps_sta_bmps_request: bmps_cli_bitmap:0x%x ps-mode:%d\n",
             h->bmps_bitmap,
             mode);
    const bool allowed = (h->bmps_bitmap & PS_STA_BMPS_MASK) == 0;
    h->flags = allowed ? h->flags | PS_STA_F_PS_ALLOWED : h->flags & ~PS_STA_F_PS_ALLOWED;
    wal_ps_sta_set_enable(h->wal_ctx, allowed ? 1u : 0u);
    sched_pm_check(h);
    wlan_ps_sta_vote(h);
}

int32_t wlan_ps_sta_unpause(wlan_ps_sta_handle *h, uint32_t module_id)
{
    if (h == nullptr)
        return WLAN_VDEV_PAUSE_REJECTED;
    WLAN_LOG(PS_LOG_MODULE, PS_LOG_INFO, "wlan_ps_sta_unpause: vdev_id=%d, mod_id=%u", h->vdev_id, module_id);
    const int32_t r = unpause_common(h, module_id, PS_STA_EVT_UNPAUSE);
    if (r == WLAN_VDEV_PAUSE_REJECTED)
        return r;
    unpause_hist_add(h, module_id);
    if (module_id != PS_MOD_PM)
        wlan_ps_sta_sched_pm_pause_unpause(h, PS_STA_SCHED_CLI_UNPAUSE, 0);
    return r;
}

int32_t wlan_ps_sta_force_unpause(wlan_ps_sta_handle *h, uint32_t module_id)
{
    if (h == nullptr)
        return WLAN_VDEV_PAUSE_REJECTED;
    WLAN_LOG(PS_LOG_MODULE, PS_LOG_INFO, "wlan_ps_sta_force_unpause: vdev_id=%d, mod_id=%u", h->vdev_id, module_id);
    return unpause_common(h, module_id, PS_STA_EVT_FORCE_UNPAUSE);
}

int32_t wlan_ps_sta_pause(wlan_ps_sta_handle *h, uint32_t module_id, uint32_t timeout_us)
{
    if (h == nullptr || !connected(h))
        return WLAN_VDEV_PAUSE_REJECTED;
    PS_STA_SET_PARAM(h, PS_STA_PARAM_PAUSE_DUR, timeout_us);
    h->pause_pending = 1;
    wlan_ps_sta_sm_post(h, PS_STA_EVT_PAUSE, module_id);
    return WLAN_VDEV_PAUSE_PENDING;
}

int32_t wlan_ps_sta_coex_mode(wlan_ps_sta_handle *h, uint32_t enable)
{
    if (h == nullptr)
        return WLAN_VDEV_PAUSE_REJECTED;
    WLAN_LOG(PS_LOG_MODULE, PS_LOG_INFO, "PS_STA_COEX_MODE vdev_id = %d Enable = %d", h->vdev_id, enable);
    if (enable) {
        h->flags |= PS_STA_F_COEX;
        cmnos_timer_disarm(&h->timers[PS_STA_TMR_SPEC]);
    } else {
        h->flags &= ~PS_STA_F_COEX;
    }
    wal_ps_sta_set_mode(h->wal_ctx, enable ? 1u : 0u);
    const uint8_t before = wlan_ps_sta_sm_state(h);
    wlan_ps_sta_vote(h);
    const uint8_t s = wlan_ps_sta_sm_state(h);
    if (s == PS_STA_STATE_ACTIVE && enable)
        wlan_ps_sta_sm_post(h, PS_STA_EVT_INACTIVE, 0);
    else if ((s == PS_STA_STATE_SLEEP || s == PS_STA_STATE_POLL) && !enable)
        wlan_ps_sta_sm_post(h, PS_STA_EVT_COEX_OFF, 0);
    const uint8_t after = wlan_ps_sta_sm_state(h);
    const bool pending = after == PS_STA_STATE_SLEEP_PENDING || after == PS_STA_STATE_WAKE_PENDING ||
                         after == PS_STA_STATE_SLEEP_PENDING_ALT || after == PS_STA_STATE_WAKE_PENDING_ALT;
    (void)before;
    return pending ? WLAN_VDEV_PAUSE_PENDING : WLAN_VDEV_PAUSE_OK;
}

int32_t wlan_ps_sta_data_pause(wlan_ps_sta_handle *h, uint32_t pause)
{
    if (h == nullptr)
        return WLAN_VDEV_PAUSE_REJECTED;
    if (h->bss_wal_peer != nullptr)
        wlan_peer_wal_set_param(h->bss_wal_peer, PS_WAL_PEER_PARAM_DATA_PAUSE, pause ? 1u : 0u);
    if (pause) {
        h->flags |= PS_STA_F_DATA_PAUSED;
        return WLAN_VDEV_PAUSE_OK;
    }
    h->flags &= ~PS_STA_F_DATA_PAUSED;
    if (!(h->flags & PS_STA_F_WAKE_REQ))
        return WLAN_VDEV_PAUSE_OK;
    const uint8_t s = wlan_ps_sta_sm_state(h);
    if (s != PS_STA_STATE_SLEEP && s != PS_STA_STATE_POLL)
        return PS_STA_DATA_RESUME_LATER;
    wlan_ps_sta_sm_post(h, PS_STA_EVT_RESUME_B, 0);
    return WLAN_VDEV_PAUSE_OK;
}

void wlan_ps_sta_keep_awake(wlan_ps_sta_handle *h, uint32_t enable)
{
    if (h == nullptr)
        return;
    PS_STA_SET_PARAM(h, PS_STA_PARAM_KEEP_AWAKE, enable ? 1u : 0u);
    wlan_ps_sta_vote(h);
}

void wlan_ps_sta_enable_disable_dbg_logs(wlan_vdev *vdev, uint32_t enable)
{
    wlan_ps_sta_handle *h = wlan_ps_sta_handle_get(vdev);
    if (h == nullptr || !is_sta(vdev) || !is_up(vdev))
        return;
    WLAN_LOG(PS_LOG_MODULE,
             PS_LOG_INFO,
             "wlan_ps_sta_enable_disable_dbg_logs vdev_id = %d, enable = %d",
             h->vdev_id,
             enable);
    h->flags2 = enable ? h->flags2 | PS_STA_F2_DBG_LOGS : h->flags2 & ~PS_STA_F2_DBG_LOGS;
}

void wlan_ps_sta_check_long_inactive_duration(wlan_ps_sta_handle *h, uint32_t enable, uint32_t duration_ms,
                                              uint32_t count)
{
    if (h == nullptr)
        return;
    WLAN_LOG(PS_LOG_MODULE,
             PS_LOG_INFO,
             "wlan_ps_sta_check_long_inactive_duration: is_enabled=%d, duration_ms=%d",
             enable,
             duration_ms);
    if (!enable || duration_ms == 0 || count == 0) {
        h->mon_flags &= ~PS_STA_MON_ENABLED;
        cmnos_timer_disarm(&h->timers[PS_STA_TMR_LONG_INACT]);
        return;
    }
    h->mon_flags |= PS_STA_MON_ENABLED;
    h->long_inact_period_ms = duration_ms;
    h->long_inact_limit = (uint8_t)(count < PS_STA_LONG_INACT_SAMPLES ? count : PS_STA_LONG_INACT_SAMPLES);
    h->long_inact_idx = 0;
}

void wlan_ps_sta_force_data_stall_event(wlan_ps_sta_handle *h, uint32_t enable)
{
    if (h == nullptr)
        return;
    h->mon_flags = enable ? h->mon_flags | PS_STA_MON_DATA_STALL : h->mon_flags & ~PS_STA_MON_DATA_STALL;
    WLAN_LOG(PS_LOG_MODULE, PS_LOG_INFO, "wlan_ps_sta_force_data_stall_event: flags_3=0x%x", h->mon_flags);
}

void wlan_ps_sta_sched_pm_enable(wlan_ps_sta_handle *h, uint32_t keep)
{
    if (h == nullptr)
        return;
    h->sched_flags = PS_STA_SCHED_ENABLED | (keep ? PS_STA_SCHED_KEEP : 0u);
    h->sched_pause_bitmap = 0;
}

void wlan_ps_sta_sched_pm_pause_unpause(wlan_ps_sta_handle *h, uint32_t client, uint32_t pause)
{
    if (h == nullptr || client >= 32)
        return;
    if (h->sched_flags & PS_STA_SCHED_ENABLED) {
        if (pause)
            h->sched_pause_bitmap |= 1u << client;
        else
            h->sched_pause_bitmap &= ~(1u << client);
        if (h->sched_pause_bitmap != 0) {
            h->sched_flags |= PS_STA_SCHED_PAUSED;
            if (wlan_ps_sta_sm_state(h) == PS_STA_STATE_SLEEP) {
                wal_ps_sta_rx_hook_register(h->wal_ctx, 0);
                cmnos_timer_disarm(&h->timers[PS_STA_TMR_SPEC]);
            }
        } else {
            h->sched_flags &= ~PS_STA_SCHED_PAUSED;
        }
    } else {
        h->sched_pause_bitmap = 0;
        h->sched_flags &= ~PS_STA_SCHED_PAUSED;
    }
    WLAN_LOG(PS_LOG_MODULE,
             PS_LOG_INFO,
             "wlan_ps_sta_sched_pm_pause_unpause mod_id = 0x%x , pause = %d , sched_enabled = %d, sched_paused = %d , "
             "pause_cli_bitmap = 0x%x ",
             client,
             pause,
             h->sched_flags & PS_STA_SCHED_ENABLED,
             (h->sched_flags & PS_STA_SCHED_PAUSED) ? 1u : 0u,
             h->sched_pause_bitmap);
}

void wlan_ps_sta_sched_pm_pause_unpause_ext(wlan_vdev *vdev, uint32_t module_id, uint32_t pause)
{
    if (vdev == nullptr) {
        WLAN_LOG(PS_LOG_MODULE, PS_LOG_ERR, "wlan_ps_sta_sched_pm_pause_unpause_ext :: vdev NULL ");
        return;
    }
    wlan_ps_sta_handle *h = wlan_ps_sta_handle_get(vdev);
    if (h == nullptr) {
        WLAN_LOG(PS_LOG_MODULE, PS_LOG_ERR, "wlan_ps_sta_sched_pm_pause_unpause_ext :: Sta handle NULL ");
        return;
    }
    if (module_id == PS_MOD_NO_PS)
        wlan_ps_sta_sched_pm_pause_unpause(h, PS_STA_SCHED_CLI_MOD28, pause);
}

void PS_STA_RESYNC(uint32_t mac_id)
{
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        wlan_vdev *v = wlan_vdev_get(i);
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || !is_sta(v) || v->mac_id != mac_id || !is_up(v) ||
            (wlan_vdev_bits_get(&v->ctrl_flags) & WLAN_VDEV_CTRL_DEL_PENDING))
            continue;
        wlan_ps_sta_handle *h = wlan_ps_sta_handle_get(v);
        if (h != nullptr)
            resync_vdev(h);
    }
}

/* ---- the vdev pause's entries ------------------------------------------------------------------ */

int32_t wlan_ps_sta_vdev_pause(wlan_vdev *vdev, uint32_t module_id, uint32_t timeout_us)
{
    return wlan_ps_sta_pause(wlan_ps_sta_handle_get(vdev), module_id, timeout_us);
}

int32_t wlan_ps_sta_vdev_unpause(wlan_vdev *vdev, uint32_t module_id, uint32_t force)
{
    wlan_ps_sta_handle *h = wlan_ps_sta_handle_get(vdev);
    if (h == nullptr)
        return WLAN_VDEV_PAUSE_OK;
    h->pause_pending = 0;
    const int32_t r = force ? wlan_ps_sta_force_unpause(h, module_id) : wlan_ps_sta_unpause(h, module_id);
    if (r == WLAN_VDEV_PAUSE_PENDING)
        h->unpause_waiting = 1;
    return r == WLAN_VDEV_PAUSE_REJECTED ? WLAN_VDEV_PAUSE_OK : r;
}

uint32_t wlan_ps_sta_vdev_is_paused(const wlan_vdev *vdev)
{
    const wlan_ps_sta_handle *h = wlan_ps_sta_handle_get(vdev);
    return h != nullptr && wlan_ps_sta_sm_state(h) == PS_STA_STATE_PAUSED ? 1u : 0u;
}

void wlan_ps_sta_vdev_set_param(wlan_vdev *vdev, uint32_t param, uint32_t v1, uint32_t v2)
{
    wlan_ps_sta_handle *h = wlan_ps_sta_handle_get(vdev);
    if (h == nullptr || param != PS_PAUSE_PARAM_LEAK)
        return;
    /* The leak window (v1) and the pause delay (v2): the wait before the
     * pause timer of PS_STA_STATE_SLEEP. */
    (void)v1;
    PS_STA_SET_PARAM(h, PS_STA_PARAM_PAUSE_WAIT, v2);
}

/* ---- the host's commands -------------------------------------------------------------------- */

void wlan_ps_sta_mode_cmd(void *, uint32_t, wmi_parsed_ent *tlvs, uint32_t)
{
    const uint8_t *f = fixed_of(tlvs, 8);
    if (f == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wlan_ps_sta_handle *h = handle_of_id(rd32(f));
    if (h == nullptr)
        return;
    wlan_ps_sta_bmps_request(h, 0, rd32(f + 4));
}

void wlan_ps_sta_param_cmd(void *, uint32_t, wmi_parsed_ent *tlvs, uint32_t)
{
    const uint8_t *f = fixed_of(tlvs, 12);
    if (f == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wlan_ps_sta_handle *h = handle_of_id(rd32(f));
    const uint32_t param = rd32(f + 4), value = rd32(f + 8);
    if (h == nullptr)
        return;
    if (param > PS_STA_HOST_PARAM_MAX) {
        WLAN_LOG(PS_LOG_MODULE,
                 PS_LOG_INFO,
                 "PS_STA_SET_PARAM vdev_id = %d param = 0x%x value = 0x%x",
                 h->vdev_id,
                 param,
                 value);
        return;
    }
    wlan_ps_sta_host_param(h, param, value);
}

void wlan_ps_sta_uapsd_auto_trig_cmd(void *, uint32_t, wmi_parsed_ent *tlvs, uint32_t)
{
    const uint8_t *f = fixed_of(tlvs, 8);
    if (f == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wlan_ps_sta_handle *h = handle_of_id(rd32(f));
    const uint32_t num_ac = rd32(f + 4);
    if (h == nullptr || !is_sta(h->vdev))
        return;
    WLAN_LOG(PS_LOG_MODULE, PS_LOG_INFO, "PS_STA_UAPSD_AUTO_TRIG VdevID = %d NumAC = %d", h->vdev_id, num_ac);
    /* The records the command carries bound the walk, whatever NumAC says. */
    const uint32_t present = tlvs[1].value != nullptr ? tlvs[1].count : 0u;
    const uint32_t n = num_ac < present ? num_ac : present;
    const uint8_t *rec = static_cast<const uint8_t *>(tlvs[1].value);
    for (uint32_t i = 0; i < n; i++, rec += PS_STA_UAPSD_REC_LEN) {
        const uint32_t ac = rd32(rec + 4), up = rd32(rec + 8);
        const uint32_t iv[3] = {rd32(rec + 12), rd32(rec + 16), rd32(rec + 20)};
        WLAN_LOG(PS_LOG_MODULE,
                 PS_LOG_INFO,
                 "PS_STA_UAPSD_AUTO_TRIG_PER_AC vdev_id = %d WMM_AC = %d UserPriority = %d SrvIntl = %d SuspIntl = %d "
                 "DelayIntl = %d",
                 h->vdev_id,
                 ac,
                 up,
                 iv[0],
                 iv[1],
                 iv[2]);
        if (ac >= PS_STA_ACS)
            continue;
        for (uint32_t k = 0; k < 3; k++)
            h->uapsd_intv[ac][k] = (uint16_t)(iv[k] > 0xFFFFu ? 0xFFFFu : iv[k]);
    }
    bool on = false;
    for (uint32_t ac = 0; ac < PS_STA_ACS; ac++)
        on = on || h->uapsd_intv[ac][0] != 0 || h->uapsd_intv[ac][1] != 0;
    h->flags = on ? h->flags | PS_STA_F_AUTO_TRIG : h->flags & ~PS_STA_F_AUTO_TRIG;
    PS_STA_RESYNC(h->vdev->mac_id);
    cmnos_timer_disarm(&h->timers[PS_STA_TMR_DELIVERY]);
    const uint8_t s = wlan_ps_sta_sm_state(h);
    if (on && (s == PS_STA_STATE_SLEEP || s == PS_STA_STATE_POLL) && h->param[PS_STA_PARAM_TRIG_INTVL] != 0 &&
        uapsd_trigger_acs(h) != 0)
        wlan_ps_sta_timer_arm(h, PS_STA_TMR_DELIVERY, h->param[PS_STA_PARAM_TRIG_INTVL], 0);
}

void wlan_ps_wmi_vdev_pause_handler(void *, uint32_t, wmi_parsed_ent *tlvs, uint32_t)
{
    const uint8_t *f = fixed_of(tlvs, 12);
    wlan_vdev *v = f != nullptr ? wlan_vdev_get(rd32(f)) : nullptr;
    if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE)) {
        WLAN_LOG(PS_LOG_MODULE, PS_LOG_ERR, "wlan_ps_wmi_vdev_pause_handler: Failed to get the wlan vdev");
        return;
    }
    WLAN_LOG(PS_LOG_MODULE,
             PS_LOG_INFO,
             "wlan_ps_wmi_vdev_pause_handler: pause_type=%d, pause_dur_ms=%d",
             rd32(f + 4),
             rd32(f + 8));
}

#define E(h, id)                                                                                                       \
    {                                                                                                                  \
        (h), (id), 0, 0                                                                                                \
    }
static const wmi_dispatch_entry k_entries[] = {
    E(wlan_ps_sta_mode_cmd, WMI_STA_POWERSAVE_MODE_CMDID),
    E(wlan_ps_sta_param_cmd, WMI_STA_POWERSAVE_PARAM_CMDID),
    E(wlan_ps_sta_uapsd_auto_trig_cmd, WMI_STA_UAPSD_AUTO_TRIG_CMDID),
    E(wlan_ps_wmi_vdev_pause_handler, WMI_VDEV_PAUSE_CMDID),
};
#undef E

static wmi_dispatch_tbl g_tbl = {
    nullptr,
    0,
    0xFFFFFF,
    sizeof k_entries / sizeof k_entries[0],
    k_entries,
    WMI_EXEC_MODE_INLINE,
};

void wlan_ps_sta_wmi_register(void) { wmi_register_dispatch_table(&g_tbl); }

const wmi_dispatch_tbl *wlan_ps_sta_wmi_tbl_get(void) { return &g_tbl; }
