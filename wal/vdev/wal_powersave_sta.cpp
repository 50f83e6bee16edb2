/*
 * The WAL's station power-save context: a fixed table of records handed
 * out at vdev create and taken back at delete, the setters the offload
 * layer's station power save calls, and the receive hook that tells it of
 * the frames it must hear of (wal_powersave_sta.h).  The table and the
 * setters are the vdev manager's thread's; the hook runs on the receive
 * thread and only reads the table.
 */
#include "wal/wal_powersave_sta.h"

#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_ps_msg.h"

#define WAL_PS_STA_LOG_MODULE 9u
#define WAL_PS_STA_LOG_INFO 3u

namespace {

wal_ps_sta_ctx g_ctx[WAL_PS_STA_CTX_MAX];
bool g_used[WAL_PS_STA_CTX_MAX];

}  // namespace

wal_ps_sta_ctx *wal_ps_sta_ctx_attach(wal_vdev *vdev) { return wal_ps_sta_ctx_attach_tdls(vdev, nullptr); }

wal_ps_sta_ctx *wal_ps_sta_ctx_attach_tdls(wal_vdev *vdev, wal_peer *peer)
{
    if (vdev == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < WAL_PS_STA_CTX_MAX; i++) {
        if (g_used[i])
            continue;
        g_used[i] = true;
        g_ctx[i] = wal_ps_sta_ctx{};
        g_ctx[i].vdev = vdev;
        g_ctx[i].tdls_peer = peer;
        g_ctx[i].sched_val = 100;
        return &g_ctx[i];
    }
    return nullptr;
}

void wal_ps_sta_ctx_release(wal_ps_sta_ctx *ctx)
{
    if (ctx == nullptr || ctx < g_ctx || ctx >= g_ctx + WAL_PS_STA_CTX_MAX)
        return;
    g_used[ctx - g_ctx] = false;
    *ctx = wal_ps_sta_ctx{};
}

uint32_t wal_ps_sta_ctx_count(void)
{
    uint32_t n = 0;
    for (bool u : g_used)
        n += u ? 1u : 0u;
    return n;
}

void wal_ps_sta_set_enable(wal_ps_sta_ctx *ctx, uint32_t enable)
{
    if (ctx == nullptr)
        return;
    ctx->flags = enable ? ctx->flags | WAL_PS_STA_F_ENABLED : ctx->flags & ~WAL_PS_STA_F_ENABLED;
}

void wal_ps_sta_set_ps_state(wal_ps_sta_ctx *ctx, uint32_t on)
{
    if (ctx == nullptr)
        return;
    ctx->first_rx = 0;
    ctx->last_uc_ms = 0;
    ctx->uc_count = 0;
    ctx->ps_entry_ms = 0;
    ctx->flags &= ~(WAL_PS_STA_F_IN_PS | WAL_PS_STA_F_LEAKY_AP);
    if (on) {
        ctx->flags |= WAL_PS_STA_F_IN_PS;
        ctx->ps_entry_ms = cmnos_time_us() / 1000u;
    }
}

void wal_ps_sta_set_mode(wal_ps_sta_ctx *ctx, uint32_t value)
{
    if (ctx == nullptr)
        return;
    ctx->flags = value == 1 ? ctx->flags | WAL_PS_STA_F_MODE : ctx->flags & ~WAL_PS_STA_F_MODE;
}

void wal_ps_sta_set_uapsd(wal_ps_sta_ctx *ctx, uint32_t ac, uint32_t delivery, uint32_t trigger)
{
    if (ctx == nullptr || ac >= WAL_PS_STA_ACS)
        return;
    ctx->uapsd_deliv[ac] = delivery ? 1 : 0;
    ctx->uapsd_trig[ac] = trigger ? 1 : 0;
    /* BE, BK, VI, VO: their two TIDs. */
    static constexpr uint8_t ac_tids[WAL_PS_STA_ACS] = {0x09, 0x06, 0x30, 0xC0};
    const uint32_t bits = (uint32_t)ac_tids[ac] << WAL_PS_STA_F_DELIV_SHIFT;
    ctx->flags = delivery ? ctx->flags | bits : ctx->flags & ~bits;
}

void wal_ps_sta_set_first_rx_count(wal_ps_sta_ctx *ctx, uint32_t on)
{
    if (ctx == nullptr)
        return;
    ctx->flags = on ? ctx->flags | WAL_PS_STA_F_FIRST_RX_COUNT : ctx->flags & ~WAL_PS_STA_F_FIRST_RX_COUNT;
}

void wal_ps_sta_set_leaky_thresh(wal_ps_sta_ctx *ctx, uint32_t ms)
{
    if (ctx != nullptr)
        ctx->leaky_thresh_ms = ms;
}

void wal_ps_sta_set_sched_val(wal_ps_sta_ctx *ctx, uint32_t value)
{
    if (ctx != nullptr)
        ctx->sched_val = value;
}

void wal_ps_sta_rx_hook_register(wal_ps_sta_ctx *ctx, uint32_t mask)
{
    if (ctx == nullptr)
        return;
    ctx->rx_hook_mask |= mask;
    ctx->hook_changes++;
}

void wal_ps_sta_rx_hook_unregister(wal_ps_sta_ctx *ctx, uint32_t mask)
{
    if (ctx == nullptr)
        return;
    ctx->rx_hook_mask &= ~mask;
    ctx->hook_changes++;
}

/* ---- the receive side ---------------------------------------------------------------- */

namespace {

constexpr uint32_t kFcTypeMask = 0x0Cu;
constexpr uint32_t kFcTypeData = 0x08u;
constexpr uint32_t kFcQosBit = 0x80u;
constexpr uint32_t kFcNullBit = 0x40u;
constexpr uint32_t kQosTidMask = 0x7u;
constexpr uint32_t kQosEosp = 0x10u;
/* Frame-control bytes the frame filter tells of, and the PM bit. */
constexpr uint32_t kFcPsPoll = 0xA4u, kFcQosNull = 0xC8u, kFcData = 0x08u, kFcQosData = 0x88u;
constexpr uint32_t kFcPmBit = 0x1000u;
constexpr uint32_t kAllTids = 0xFFu;
/* A QoS data frame's QoS control follows its 24-byte header. */
constexpr uint32_t kQosOff = 24;

bool is_data(uint32_t fc) { return (fc & kFcTypeMask) == kFcTypeData; }
bool is_qos_data(uint32_t fc) { return is_data(fc) && (fc & kFcQosBit) != 0; }
/* Data frames that carry data: not the Null subtypes. */
bool carries_data(uint32_t fc) { return is_data(fc) && (fc & kFcNullBit) == 0; }

}  // namespace

wal_ps_sta_ctx *wal_ps_sta_ctx_of_peer(const wal_peer *peer, bool tdls)
{
    if (peer == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < WAL_PS_STA_CTX_MAX; i++) {
        if (!g_used[i])
            continue;
        if (tdls ? g_ctx[i].tdls_peer == peer : g_ctx[i].tdls_peer == nullptr && g_ctx[i].vdev == peer->vdev)
            return &g_ctx[i];
    }
    return nullptr;
}

uint32_t wal_ps_first_rx(wal_ps_sta_ctx *ctx)
{
    if (ctx == nullptr || !(ctx->flags & WAL_PS_STA_F_FIRST_RX_COUNT))
        return 1;
    return ctx->first_rx++ == 0 ? 1u : 0u;
}

uint32_t _wal_ps_sta_process_rx_event(wal_peer *peer, uint32_t fc, uint32_t qos, uint32_t time_ms, uint32_t mc)
{
    if (peer == nullptr || peer->sw_peer_id == WAL_SW_PEER_ID_NONE)
        return 0;
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr || q->peer != peer)
        return 0;
    const bool tdls = (q->type_flags & QPEER_T_TDLS_ON_STA) != 0;
    wal_ps_sta_ctx *h = wal_ps_sta_ctx_of_peer(peer, tdls);
    if (h == nullptr) {
        if (tdls)
            WLAN_LOG(WAL_PS_STA_LOG_MODULE, WAL_PS_STA_LOG_INFO, "sta_handle is NULL for tdls case");
        return tdls ? 1u : 0u;
    }
    const uint32_t deliv = (h->flags & WAL_PS_STA_F_DELIV_MASK) >> WAL_PS_STA_F_DELIV_SHIFT;
    if (!(h->flags & WAL_PS_STA_F_IN_PS)) {
        if (mc)
            return 0;
        if (is_qos_data(fc) && (deliv >> (qos & kQosTidMask) & 1u) && !(qos & kQosEosp))
            return 0;
        if (is_data(fc) && !(fc & kFcQosBit) && deliv == kAllTids)
            return 0;
        return wal_ps_first_rx(h);
    }
    WLAN_LOG(WAL_PS_STA_LOG_MODULE,
             WAL_PS_STA_LOG_INFO,
             "_wal_ps_sta_process_rx_event: frame_control|qos_control=0x%x, thread_id=%d",
             (fc & 0xFFFFu) | qos << 16,
             cmnos_thread_get_current_id());
    /* A Null frame (the end of a service period) is no leak. */
    if (!carries_data(fc) || mc)
        return 0;
    h->last_uc_ms = time_ms;
    h->uc_count++;
    if (h->flags & WAL_PS_STA_F_LEAKY_AP || h->ps_entry_ms == 0)
        return 0;
    /* A frame stamped before the entry has waited no time at all. */
    const int32_t since = (int32_t)(time_ms - (uint32_t)h->ps_entry_ms);
    if (since < 0 || (uint32_t)since < h->leaky_thresh_ms)
        return 0;
    h->flags |= WAL_PS_STA_F_LEAKY_AP;
    WLAN_LOG(WAL_PS_STA_LOG_MODULE, WAL_PS_STA_LOG_INFO, "wal_ps_sta_process_rx_event: leaky AP detected");
    return 1;
}

namespace {

/* The fields of a data-PPDU event's record (the receive status's layout)
 * or of a received frame's; the time is the time it is handled, in
 * milliseconds as the power-save entry time.  False for another event or
 * a frame too short for its frame control, duration and receiver. */
bool evt_fields(const wal_peer_event *evt, wal_ps_sta_rx_note *out)
{
    wal_ps_sta_rx_note n{};
    const uint8_t *p = evt->payload;
    if (evt->event == WAL_PEER_EVT_RX_DATA) {
        n.flags = p[WAL_PS_STA_RXD_FLAGS];
        n.fc = (uint32_t)p[WAL_PS_STA_RXD_FC] | (uint32_t)p[WAL_PS_STA_RXD_FC + 1] << 8;
        n.qos = (uint32_t)p[WAL_PS_STA_RXD_QOS] | (uint32_t)p[WAL_PS_STA_RXD_QOS + 1] << 8;
        memcpy(&n.ppdu_us, p + WAL_PS_STA_RXD_TIME, 4);
    } else if (evt->event == WAL_PEER_EVT_MGMT_RX) {
        uint32_t len;
        memcpy(&len, p, 4);
        const uint8_t *frame = p + WAL_PEER_EVT_MGMT_FRAME_OFF;
        const uint32_t have = len < WAL_PEER_EVT_MGMT_FRAME ? len : WAL_PEER_EVT_MGMT_FRAME;
        /* Frame control, duration and the receiver address at least. */
        if (have < 10)
            return false;
        n.fc = (uint32_t)frame[0] | (uint32_t)frame[1] << 8;
        n.mc = frame[4] & 1u;
        if (is_qos_data(n.fc) && have >= kQosOff + 2)
            n.qos = (uint32_t)frame[kQosOff] | (uint32_t)frame[kQosOff + 1] << 8;
    } else {
        return false;
    }
    n.time_ms = (uint32_t)cmnos_time_ms();
    *out = n;
    return true;
}

}  // namespace

uint32_t wal_ps_sta_rx_fields(const wal_peer_event *evt, wal_ps_sta_rx_note *out)
{
    *out = wal_ps_sta_rx_note{};
    return evt != nullptr && evt_fields(evt, out) ? 1u : 0u;
}

namespace {

/* Whether any TID of peer is held by the connection pause. */
bool any_tid_paused(const wal_peer *peer)
{
    for (const wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
        if (t->tx != nullptr && t->tx->pause.pause_module_id_map != 0)
            return true;
    return false;
}

}  // namespace

namespace {

/* Whether the peer carries callback's own registration for the event. */
bool carries(wal_peer *peer, wal_peer_evt_cb_t callback, uint32_t event)
{
    return (wal_peer_event_mask_of(peer, nullptr, callback) & event) != 0;
}

/* The receive hook's decision: a frame the offload layer must hear of is
 * logged and posted as power-save message 10; true when it was. */
bool rx_hook_post(wal_peer *peer, wal_peer_event *evt)
{
    wal_ps_sta_rx_note n;
    if (!evt_fields(evt, &n))
        return false;
    if (_wal_ps_sta_process_rx_event(peer, n.fc, n.qos, n.time_ms, n.mc) != 1)
        return false;
    /* The timestamp is the PPDU's (us) for a data-PPDU event, the time it
     * was handled (ms) for a frame. */
    WLAN_LOG(WAL_PS_STA_LOG_MODULE,
             WAL_PS_STA_LOG_INFO,
             "wal_ps_sta_rx_event_handler: is_mc=%d, frame/qos_control=0x%x, timestamp=%u, flags=0x%x",
             n.mc,
             (n.fc & 0xFFFFu) | n.qos << 16,
             evt->event == WAL_PEER_EVT_RX_DATA ? n.ppdu_us : n.time_ms,
             n.flags);
    if (peer->pdev != nullptr)
        (void)wal_ps_msg_post(peer->pdev->mac_id, WAL_PS_MSG_STA_RX, peer, evt, sizeof *evt);
    return true;
}

}  // namespace

void wal_ps_sta_rx_event_handler(wal_peer *peer, wal_peer_event *evt)
{
    if (peer == nullptr || evt == nullptr)
        return;
    /* A peer that also carries the frame filter for this event has both
     * decided in the filter's call, so that a frame is told once. */
    if (carries(peer, wal_ps_sta_frame_event, evt->event))
        return;
    (void)rx_hook_post(peer, evt);
}

void wal_ps_sta_pm_req_set(wal_ps_sta_ctx *ctx, uint32_t pending)
{
    if (ctx == nullptr)
        return;
    ctx->pm_req_pending = pending != 0 ? 1 : 0;
    ctx->pm_req_state = 0;
}

uint32_t wal_ps_sta_frame_event_filter(wal_peer *peer, const wal_peer_event *evt)
{
    if (peer == nullptr || evt == nullptr || peer->sw_peer_id == WAL_SW_PEER_ID_NONE)
        return 0;
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr || q->peer != peer)
        return 0;
    wal_ps_sta_ctx *h = wal_ps_sta_ctx_of_peer(peer, (q->type_flags & QPEER_T_TDLS_ON_STA) != 0);
    wal_ps_sta_rx_note n;
    if (h == nullptr || !evt_fields(evt, &n))
        return 0;
    const uint32_t fc = n.fc, qos = n.qos;
    /* A pending power-management request learns what the frame said. */
    if (h->pm_req_pending)
        h->pm_req_state = (fc & kFcPmBit) ? WAL_PS_STA_PM_REQ_SLEEP : WAL_PS_STA_PM_REQ_AWAKE;
    const uint32_t deliv = (h->flags & WAL_PS_STA_F_DELIV_MASK) >> WAL_PS_STA_F_DELIV_SHIFT;
    switch (fc & 0xFFu) {
    case kFcPsPoll: return 1;
    case kFcQosNull: return (h->flags & WAL_PS_STA_F_QOS_NULL_EVT) ? 1u : 0u;
    case kFcData: return any_tid_paused(peer) ? 0u : 1u;
    case kFcQosData: return (deliv >> (qos & kQosTidMask) & 1u) ? 1u : 0u;
    default: return 0;
    }
}

void wal_ps_sta_frame_event(wal_peer *peer, wal_peer_event *evt)
{
    /* The filter runs first: a pending power-management request takes the
     * frame's PM bit whatever is told. */
    const uint32_t pass = wal_ps_sta_frame_event_filter(peer, evt);
    if (peer == nullptr || evt == nullptr)
        return;
    /* With the receive hook on the peer for this event, a frame the hook
     * tells of (message 10) is not told again as message 9. */
    if (carries(peer, wal_ps_sta_rx_event_handler, evt->event) && rx_hook_post(peer, evt))
        return;
    if (pass == 1 && peer->pdev != nullptr)
        (void)wal_ps_msg_post(peer->pdev->mac_id, WAL_PS_MSG_STA_RX_BUF, peer, evt, sizeof *evt);
}

void wal_ps_sta_set_qos_null_evt(wal_ps_sta_ctx *ctx, uint32_t on)
{
    if (ctx != nullptr)
        ctx->flags = on ? ctx->flags | WAL_PS_STA_F_QOS_NULL_EVT : ctx->flags & ~WAL_PS_STA_F_QOS_NULL_EVT;
}
