/*
 * Access-point power save: the contexts, the host's peer parameters, the
 * vdev and WAL events and CAB delivery (see wlan_powersave_ap.h).
 *
 * Everything here runs on "WLAN BE" (the WMI commands, the vdev manager's
 * events, the WAL vdev and peer events delivered as thread messages, the
 * guard timer); the contexts have that one owner and take no lock.
 */
#include "wlan/powersave/wlan_powersave_ap.h"
#include "wlan/powersave/wlan_powersave_ap_testing.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wal/wal_peer.h"
#include "wal/wal_ps_ap.h"
#include "wal/wal_vdev.h"
#include "wlan/powersave/wlan_powersave_sta.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_up.h"

#define PS_AP_LOG_MODULE 8u
#define PS_AP_LOG_INFO 1u
#define PS_AP_LOG_ERR 3u

namespace {

wlan_ps_ap_ctx g_ctx[WLAN_VDEV_TBL_SLOTS];
const wlan_ps_ap_ops k_wal_ops = {wal_ps_ap_mcast_queued, wal_ps_ap_mcast_deliver, wal_ps_ap_tim_update};
const wlan_ps_ap_ops *g_ops = &k_wal_ops;

using le::rd32;

bool is_ap(const wlan_vdev *v) { return v != nullptr && v->ic_opmode == WLAN_IC_OPMODE_AP; }
bool is_up(const wlan_vdev *v) { return (v->vdev_state & WLAN_VDEV_STATE_UP) != 0; }

const uint8_t *fixed_of(const wmi_parsed_ent *tlvs, uint32_t need)
{
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return nullptr;
    const uint8_t *hdr = static_cast<const uint8_t *>(tlvs[0].value);
    if ((rd32(hdr) & 0xFFFFu) < need)
        return nullptr;
    return hdr + 4;
}

/* The multicast peer: the WAL vdev's BSS peer. */
wal_peer *mcast_peer(const wlan_vdev *v) { return v->wal_vdev_ptr != nullptr ? v->wal_vdev_ptr->bss_peer : nullptr; }

void peer_hook_register(wlan_ps_ap_ctx *c)
{
    wal_peer *p = mcast_peer(c->vdev);
    if (p == nullptr || (c->peer_hook && c->hook_peer == p))
        return;
    if (wal_peer_register_event(
            p, c->vdev->wal_vdev_ptr, wlan_ps_ap_wal_peer_event_handler, WLAN_PS_AP_PEER_EVT_DRAINED) == 0) {
        c->peer_hook = 1;
        c->hook_peer = p;
    }
}

void peer_hook_unregister(wlan_ps_ap_ctx *c)
{
    if (c->peer_hook && c->vdev->wal_vdev_ptr != nullptr)
        (void)wal_peer_unregister_event(c->hook_peer, c->vdev->wal_vdev_ptr, wlan_ps_ap_wal_peer_event_handler);
    c->peer_hook = 0;
    c->hook_peer = nullptr;
}

void cab_timer_fn(cmnos_timer *, uint32_t arg)
{
    auto *c = reinterpret_cast<wlan_ps_ap_ctx *>((uintptr_t)arg);
    if (c != nullptr && c->in_use)
        wlan_ps_ap_cab_end(c, 1);
}

uint32_t beacon_tu(const wlan_vdev *v)
{
    const wlan_beacon_ctx *b = wlan_beacon_ctx_get(v);
    return b != nullptr && b->bcn_intval != 0 ? b->bcn_intval : 100u;
}

/* Hands the next multicast queue to the scheduler, or ends CAB. */
void cab_deliver(wlan_ps_ap_ctx *c)
{
    wal_vdev *wv = c->vdev->wal_vdev_ptr;
    const uint32_t q17 = g_ops->mcast_queued(wv, WAL_PS_AP_MCAST_TID_B);
    const uint32_t q16 = g_ops->mcast_queued(wv, WAL_PS_AP_MCAST_TID_A);
    if (q17 == 0 && q16 == 0) {
        wlan_ps_ap_cab_end(c, 1);
        return;
    }
    const uint32_t tid = q17 != 0 ? WAL_PS_AP_MCAST_TID_B : WAL_PS_AP_MCAST_TID_A;
    const uint32_t n = q17 != 0 ? q17 : q16;
    const uint32_t flags = q17 != 0 && q16 != 0 ? WLAN_PS_AP_CAB_FLAGS_MORE : WLAN_PS_AP_CAB_FLAGS_LAST;
    WLAN_LOG(PS_AP_LOG_MODULE,
             PS_AP_LOG_INFO,
             "AP_PS_DBGID_DELIVER_CAB vdev_id = %d Tid = %d NumMPDU = %d Flags = 0x%x RetryOther = %d",
             c->vdev->vdev_id,
             tid,
             n,
             flags,
             0u);
    g_ops->mcast_deliver(wv, tid, n, flags);
}

void cab_start(wlan_ps_ap_ctx *c)
{
    wal_vdev *wv = c->vdev->wal_vdev_ptr;
    if (g_ops->mcast_queued(wv, WAL_PS_AP_MCAST_TID_A) == 0 && g_ops->mcast_queued(wv, WAL_PS_AP_MCAST_TID_B) == 0)
        return;
    WLAN_LOG(PS_AP_LOG_MODULE, PS_AP_LOG_INFO, "AP_PS_DBGID_START_CAB vdev_id = %d", c->vdev->vdev_id);
    cmnos_timer_disarm(&c->cab_timer);
    cmnos_timer_arm(&c->cab_timer, (uint64_t)beacon_tu(c->vdev) * WLAN_PS_AP_CAB_US_PER_TU, 0);
    c->flags |= WLAN_PS_AP_F_CAB;
    (void)wlan_ps_ap_send_message(c->vdev, WAL_PS_AP_CMD_CAB_START, wv, is_up(c->vdev) ? 1u : 0u, 0);
    cab_deliver(c);
}

void beacon_one(wlan_ps_ap_ctx *c, uint32_t dtim_word)
{
    const uint32_t want = WLAN_PS_AP_BCN_DTIM | WLAN_PS_AP_BCN_TIM_MCAST;
    if ((dtim_word & want) == want)
        cab_start(c);
    else
        wlan_ps_ap_cab_end(c, 1);
}

/* The context whose vdev's multicast peer is p. */
wlan_ps_ap_ctx *ctx_of_wal_peer(const wal_peer *p)
{
    for (auto &c : g_ctx)
        if (c.in_use && p != nullptr && mcast_peer(c.vdev) == p)
            return &c;
    return nullptr;
}

}  // namespace

/* ---- the context's life ------------------------------------------------------------------ */

wlan_ps_ap_ctx *wlan_ps_ap_ctx_get(const wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return nullptr;
    wlan_ps_ap_ctx *c = &g_ctx[vdev->vdev_id];
    return c->in_use && c->vdev == vdev ? c : nullptr;
}

wlan_ps_ap_ctx *wlan_ps_ap_vdev_attach(wlan_vdev *vdev)
{
    if (!is_ap(vdev))
        return nullptr;
    if (vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS) {
        WLAN_LOG(PS_AP_LOG_MODULE,
                 PS_AP_LOG_ERR,
                 "AP_PS_DBGID_VDEV_CREATION_FAILURE AP PS:vdev_id = %d vdev alloc failed",
                 vdev->vdev_id);
        return nullptr;
    }
    wlan_ps_ap_ctx *c = &g_ctx[vdev->vdev_id];
    if (c->in_use)
        cmnos_timer_disarm(&c->cab_timer);
    *c = wlan_ps_ap_ctx{};
    c->in_use = 1;
    c->vdev = vdev;
    cmnos_timer_init(&c->cab_timer);
    cmnos_timer_setfn(&c->cab_timer, cab_timer_fn, (uint32_t)(uintptr_t)c);
    (void)wlan_vdev_event_handler_register(vdev, wlan_ps_ap_vdev_event_handler, c);
    if (vdev->wal_vdev_ptr != nullptr)
        (void)wal_vdev_register_event_handler(
            vdev->wal_vdev_ptr, wlan_ps_ap_wal_vdev_event_handler, c, WLAN_PS_AP_WAL_EVT_BCN);
    return c;
}

void wlan_ps_ap_vdev_detach(wlan_vdev *vdev)
{
    wlan_ps_ap_ctx *c = wlan_ps_ap_ctx_get(vdev);
    if (c == nullptr)
        return;
    (void)wlan_vdev_event_handler_unregister(vdev, wlan_ps_ap_vdev_event_handler, c);
    if (vdev->wal_vdev_ptr != nullptr)
        (void)wal_vdev_unregister_event_handler(vdev->wal_vdev_ptr, wlan_ps_ap_wal_vdev_event_handler, c);
    peer_hook_unregister(c);
    cmnos_timer_disarm(&c->cab_timer);
    *c = wlan_ps_ap_ctx{};
}

uint32_t wlan_ps_ap_ctxs_in_use(void)
{
    uint32_t n = 0;
    for (const auto &c : g_ctx)
        n += c.in_use ? 1u : 0u;
    return n;
}

void wlan_ps_ap_reset(void)
{
    for (auto &c : g_ctx)
        c = wlan_ps_ap_ctx{};
}

void wlan_ps_ap_ops_set(const wlan_ps_ap_ops *ops) { g_ops = ops != nullptr ? ops : &k_wal_ops; }

const wlan_ps_ap_ops *wlan_ps_ap_ops_get(void) { return g_ops; }

/* ---- the host's peer parameter ------------------------------------------------------------ */

void wlan_ps_ap_peer_param_cmd(void *, uint32_t, wmi_parsed_ent *tlvs, uint32_t)
{
    /* {vdev id, peer MAC (two words), parameter id, value} */
    const uint8_t *f = fixed_of(tlvs, 20);
    if (f == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t vdev_id = rd32(f), param = rd32(f + 12), value = rd32(f + 16);
    wlan_ctx *dev = g_pdev_p;
    if (dev == nullptr || vdev_id >= dev->res_cfg.num_vdevs)
        return;
    wlan_vdev *v = wlan_vdev_get(vdev_id);
    if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE))
        return;
    uint8_t mac[6];
    memcpy(mac, f + 4, 6);
    wlan_peer *p = wlan_find_peer(v, mac);
    if (p == nullptr || p->wal_peer_ptr == nullptr)
        return;
    if ((param == 0 || param == 1) && value == 0)
        WLAN_LOG(PS_AP_LOG_MODULE,
                 PS_AP_LOG_INFO,
                 "wlan_ps_ap_send_message dropped for peer %u param id: %d",
                 (uint32_t)p->wal_peer_ptr->sw_peer_id,
                 param);
    /* Every pair, those two included, reaches the WAL on its own thread. */
    (void)wlan_ps_ap_send_message(v, WAL_PS_AP_CMD_PEER_PARAM, p->wal_peer_ptr, param, value);
}

/* ---- events ------------------------------------------------------------------------------- */

void wlan_ps_ap_vdev_event_handler(wlan_vdev *vdev, void *evt, void *arg)
{
    auto *c = static_cast<wlan_ps_ap_ctx *>(arg);
    const auto *e = static_cast<const wlan_vdev_event *>(evt);
    if (c == nullptr || e == nullptr || !c->in_use || c->vdev != vdev)
        return;
    switch (e->code) {
    case 0: peer_hook_register(c); return;
    case WLAN_VDEV_EVT_UP: PS_STA_RESYNC(vdev->mac_id); return;
    case WLAN_VDEV_EVT_DOWN:
    case WLAN_VDEV_EVT_STOP:
        wlan_ps_ap_cab_end(c, 0);
        PS_STA_RESYNC(vdev->mac_id);
        return;
    case 5: {
        const auto *peer = reinterpret_cast<const wlan_peer *>(e->data);
        (void)wlan_ps_ap_send_message(vdev, WAL_PS_AP_CMD_VDEV_VALUE, vdev->wal_vdev_ptr, e->words[0], 0);
        if (peer != nullptr && peer->wal_peer_ptr != nullptr)
            (void)wlan_ps_ap_send_message(vdev, WAL_PS_AP_CMD_PEER_STATE, peer->wal_peer_ptr, e->words[1], 0);
        return;
    }
    default: return;
    }
}

void wlan_ps_ap_wal_vdev_event_handler(wal_vdev *wvdev, wal_vdev_event *evt, void *arg)
{
    auto *c = static_cast<wlan_ps_ap_ctx *>(arg);
    if (c == nullptr || evt == nullptr || !c->in_use || evt->event != WLAN_PS_AP_WAL_EVT_BCN ||
        c->vdev->wal_vdev_ptr != wvdev)
        return;
    uint32_t word;
    memcpy(&word, evt->data, 4);
    wlan_ps_ap_beacon_sent(c->vdev, word);
}

void wlan_ps_ap_wal_peer_event_handler(wal_peer *peer, wal_peer_event *evt)
{
    if (evt == nullptr || !(evt->event & WLAN_PS_AP_PEER_EVT_DRAINED))
        return;
    wlan_ps_ap_ctx *c = ctx_of_wal_peer(peer);
    if (c == nullptr)
        return;
    /* The event carries the queue whose grant ended: queue 17 goes first,
     * so while queue 16 still holds frames CAB goes on with it. */
    const uint32_t tid = rd32(evt->payload);
    if ((c->flags & WLAN_PS_AP_F_CAB) && tid == WAL_PS_AP_MCAST_TID_B &&
        g_ops->mcast_queued(c->vdev->wal_vdev_ptr, WAL_PS_AP_MCAST_TID_A) != 0) {
        wlan_ps_ap_cab_deliver(c);
        return;
    }
    wlan_ps_ap_cab_end(c, 1);
}

/* ---- CAB ---------------------------------------------------------------------------------- */

void wlan_ps_ap_beacon_sent(wlan_vdev *vdev, uint32_t dtim_word)
{
    wlan_ps_ap_ctx *c = wlan_ps_ap_ctx_get(vdev);
    if (c == nullptr)
        return;
    beacon_one(c, dtim_word);
    if (!(vdev->vdev_flags & WLAN_VDEV_FLAG_MBSSID_TX) || vdev->dev == nullptr)
        return;
    for (uint32_t i = 0; i < vdev->dev->res_cfg.num_vdevs && i < WLAN_VDEV_TBL_SLOTS; i++) {
        wlan_vdev *m = vdev->dev->vdev_tbl[i];
        if (m == nullptr || m == vdev || !is_ap(m) || !is_up(m) || m->mac_id != vdev->mac_id ||
            !(m->vdev_flags & WLAN_VDEV_FLAG_MBSSID_NON_TX) || m->vdevid_trans != vdev->vdev_id)
            continue;
        wlan_ps_ap_ctx *mc = wlan_ps_ap_ctx_get(m);
        if (mc != nullptr)
            beacon_one(mc, dtim_word);
    }
}

void wlan_ps_ap_cab_end(wlan_ps_ap_ctx *c, uint32_t status)
{
    if (c == nullptr || !(c->flags & WLAN_PS_AP_F_CAB))
        return;
    WLAN_LOG(PS_AP_LOG_MODULE, PS_AP_LOG_INFO, "AP_PS_DBGID_CAB_FINISH vdev_id = %d", c->vdev->vdev_id);
    c->flags &= (uint8_t)~WLAN_PS_AP_F_CAB;
    cmnos_timer_disarm(&c->cab_timer);
    (void)wlan_ps_ap_send_message(c->vdev, WAL_PS_AP_CMD_CAB_DONE, c->vdev->wal_vdev_ptr, status, 0);
}

void wlan_ps_ap_cab_deliver(wlan_ps_ap_ctx *c)
{
    if (c != nullptr && c->in_use && (c->flags & WLAN_PS_AP_F_CAB))
        cab_deliver(c);
}

/* ---- module start ------------------------------------------------------------------------- */

#define E(h, id)                                                                                                       \
    {                                                                                                                  \
        (h), (id), 0, 0                                                                                                \
    }
static const wmi_dispatch_entry k_entries[] = {
    E(wlan_ps_ap_peer_param_cmd, WMI_AP_PS_PEER_PARAM_CMDID),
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

const wmi_dispatch_tbl *wlan_ps_ap_wmi_tbl_get(void) { return &g_tbl; }

void wlan_ps_ap_module_start(void)
{
    wmi_register_dispatch_table(&g_tbl);
    cmnos_thread_msg_data_handler_set(WLAN_PS_AP_MSG_ID, wlan_ps_ap_msg_handler, nullptr);
    wal_ps_ap_null_cb_set(wlan_ps_ap_peer_null_cb);
}
