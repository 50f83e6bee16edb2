/*
 * Local frames: the frames the firmware builds itself (management frames
 * of the WLAN layer, null and QoS-null data frames) and the host's
 * management frames, carried to the transmit path in management buffers
 * (kbf) and described there by a local frame descriptor.
 *
 * A send runs on the thread that owns the frame's TID: "WLAN BE" (the
 * management thread, which owns TIDs 17 to 22, 30 and 31) for management
 * frames, "WLAN_TX_DE" for data frames.  A caller on another thread posts
 * the request as thread message 30 and gets 0; the owner thread's handler
 * finds the peer again by its sw_peer_id, substitutes the pdev's beacon or
 * TID-18 peer where the frame asks for it, applies the rate rules,
 * classifies the frame, takes a descriptor (counted against the peer and
 * the TID), builds the enqueue's MSDU descriptor and enqueues the frame
 * (ar_wal_tx_q_enque_ipc_send).  A frame whose TID the scheduler may
 * serve (no pause, block or send-N of the connection pause, no sleeping
 * station) is queued on the TID: the scheduler takes it into a transmit
 * sequence and a PPDU of the hardware scheduler, and its transmit status
 * completes it.  A frame of a held TID goes to the MAC's hand-off port
 * (wal_tx_air_send), which puts it on the air and reports its transmit
 * status; without a port it waits for the transmit status processing.
 *
 * The completion (from the transmit status, a TQM release, or a partner
 * chip's message 61) reports a host frame to the host through the WMI
 * completion callback, then returns to the thread that allocated the
 * buffer (in place, or as thread message 31), where the requester's
 * callback runs, the buffer is freed unless the requester keeps it, and
 * the descriptor goes back to its pool.  A request the handler refuses
 * completes the same way with status 2, or 7 for a peer that is gone or
 * migrating.
 *
 * Everything that names a descriptor from outside (a TQM release cookie, a
 * partner's message, a transmit record) is checked before it is used: a
 * cookie naming nothing usable is traced and dropped, never an assertion.
 * A host frame with a TID the path does not take is refused with status 3
 * and completion type 1.  The counters are atomic.
 */
#include "wal/wal_local_frames.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ast.h"
#include "wal/wal_beacon.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "whal/whal_xmit_control.h"

#define WAL_LF_LOG_MODULE 10u
#define WAL_LF_LOG_INFO 3u
#define WAL_LF_LOG_ERR 1u

namespace {

constexpr uint32_t NO_PEER = 0xFFFFu;
constexpr uint32_t TID_PROBE = 18u;
constexpr uint32_t TID_PROBE_OWN = 19u;
constexpr uint64_t RATE_NONE = WAL_RATE_DEFAULT;
/* The management thread: the owner of the management TIDs. */
constexpr uint32_t MGMT_THREAD = WLAN_THREAD_ID_BE;
/* Host-frame failure codes of the WMI report. */
constexpr uint32_t ERR_ENQ2 = 0xBADBA11u, ERR_ENQ3 = 0xBADBA12u, ERR_OTHER = 0xBADBA13u;
/* Completion flags of host frames. */
constexpr uint32_t CMPL_F_WMI_DESC = 0x100u, CMPL_F_NULL = 0x200u;
/* Trace of the sends (module 10, id 1). */
constexpr uint32_t TRACE_ID_SEND = 1u;

wal_local_frames g_lf;
uint32_t g_lf_inited;

bool mgmt_tid_ok(uint32_t tid) { return tid > WAL_NON_QOS_TID && tid != WAL_QOS_NULL_TID && tid <= WAL_MLO_MGMT_TID; }
bool data_tid_ok(uint32_t tid)
{
    return tid <= WAL_NON_QOS_TID || tid == WAL_QOS_NULL_TID || tid == WAL_EXP_NON_QOS_TID || tid == WAL_MLO_MGMT_TID;
}

wal_tx_pdev_ctx *ctx_of(const wal_pdev *pdev)
{
    return pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
}

uint32_t mac_of(const wal_pdev *pdev) { return pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS ? pdev->mac_id : 0; }

void count(uint32_t *c) { __atomic_add_fetch(c, 1u, __ATOMIC_RELAXED); }

bool on_thread(const cmnos_thread_blk *t) { return t == nullptr || t->thread_id == cmnos_thread_get_current_id(); }

bool is_group(const uint8_t *frame, uint32_t len) { return len >= 10 && (frame[4] & 1u) != 0; }

/* A management frame to a link of a multi-link peer goes on that link's
 * air with the link's addresses: each of its three addresses that is the
 * vdev's MLD address becomes the vdev's own address, and one that is the
 * peer's MLD address the peer's link address.  The frame builders address
 * some frames (the block-ack actions) to the MLDs. */
void link_addr_translate(wal_peer *peer, uint8_t *frame, uint32_t len)
{
    static const uint8_t zero[6] = {};
    const wal_vdev *v = peer->vdev;
    if (len < 24 || ((frame[0] >> 2) & 3u) != 0 || v == nullptr || !(peer->ml_addr_flags & WAL_PEER_ML_ADDR_TID))
        return;
    uint8_t link[6];
    const bool have_link = wal_peer_copy_mac_addr(peer->pdev, peer->ast_index, link) == 0;
    for (uint32_t off : {4u, 10u, 16u}) {
        uint8_t *a = frame + off;
        if (memcmp(peer->ml_own_mld, zero, 6) != 0 && memcmp(a, peer->ml_own_mld, 6) == 0)
            memcpy(a, v->mac_addr, 6);
        else if (have_link && memcmp(peer->ml_peer_mld, zero, 6) != 0 && memcmp(a, peer->ml_peer_mld, 6) == 0)
            memcpy(a, link, 6);
    }
}

uint32_t my_chip(void)
{
    const wal_soc *soc = wal_soc_get();
    return soc != nullptr ? soc->chip_id & 7u : 0u;
}

/* The peer's 3-bit link field: its link index of a multi-link peer. */
uint32_t link_field(const wal_peer *peer)
{
    const qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (q == nullptr || !(q->qpeer_flags & QPEER_F_ML_LINK))
        return 0;
    return (q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 7u;
}

/* A rate's preamble field (bits 8-10). */
uint32_t preamble(uint64_t rate) { return (uint32_t)(rate >> 8) & 7u; }

/* The 6 GHz rule of every send. */
uint64_t rate_6g(const wal_pdev *pdev, uint64_t rate)
{
    const wal_tx_pdev_ctx *c = ctx_of(pdev);
    if (c == nullptr || !c->rate_6g_opt || rate == RATE_NONE || preamble(rate) != 0)
        return rate;
    const uint32_t f = pdev->cur_chan.mhz;
    if (f < 5925 || f > 7125)
        return rate;
    return rate | (uint64_t)whal_xmit_mode_table_lookup(pdev->cur_chan.phy_mode) << WAL_RATE_BW_SHIFT |
           WAL_RATE_BW_VALID;
}

/* ---- completion -------------------------------------------------------------------------- */

wal_peer *peer_of(uint32_t sw_peer_id)
{
    if (sw_peer_id == NO_PEER)
        return nullptr;
    qcache_peer *q = _wal_get_qcache_peer(sw_peer_id);
    return q != nullptr ? q->peer : nullptr;
}

/* The descriptor's release with its peer and TID. */
void desc_release(wal_pdev *pdev, lframe_desc *d)
{
    wal_peer *peer = peer_of(d->sw_peer_id);
    wal_tid *tid = peer != nullptr ? wal_peer_get_tid(peer, WAL_LFRAME_ID_TID(d)) : nullptr;
    tx_send_lframe_desc_release(peer, tid, ctx_of(pdev), d);
}

/* The buffer goes back through the pdev's buffer-free callback. */
void buf_free(const wal_pdev *pdev, kbf *b)
{
    if (b == nullptr)
        return;
    if (pdev != nullptr && pdev->buf_free_cb != nullptr)
        pdev->buf_free_cb(b);
    else
        wlan_mgmt_buf_free(b);
}

bool host_frame(const lframe_desc *d)
{
    const uint32_t id = WAL_LFRAME_ID_BUF(d);
    return id == WAL_BUFFERID_HOST_MGMT || id == WAL_BUFFERID_HOST_MGMT_WMI ||
           (id == WAL_BUFFERID_TX_MLO_MGMT_EXP && (d->flags & WAL_LFRAME_F_BY_MGMT_SEND));
}

/* Reports a host frame's completion to the host (desc_hdr.flags bit 4). */
void host_report(wal_pdev *pdev, const lframe_desc *d, uint32_t status, const wal_local_tx_rec *rec)
{
    const uint32_t id = WAL_LFRAME_ID_BUF(d);
    const uint32_t type = wal_mgmt_tx_compl_type(status);
    const uint32_t fc0 = d->fc & 0xFFu;
    if (d->flags & WAL_LFRAME_F_WMI_CMPL) {
        uint32_t flags = id == WAL_BUFFERID_HOST_MGMT_WMI ? CMPL_F_WMI_DESC : fc0;
        if (d->id & WAL_LFRAME_ID_NULL_FRAME) {
            flags = CMPL_F_NULL;
            count(&g_lf.null_cmpl[mac_of(pdev)]);
        }
        const uint32_t value = (rec != nullptr ? rec->value24 : d->value24) & 0xFFFFFFu;
        const int32_t rssi = rec != nullptr ? rec->ack_rssi : WAL_LOCAL_NO_RSSI;
        const wal_peer *peer = peer_of(d->sw_peer_id);
        const uint32_t vdev_id = peer != nullptr && peer->vdev != nullptr ? peer->vdev->vdev_id : 0xFFu;
        const wal_local_frames *local_ctxt = &g_lf;
        A_ASSERT(local_ctxt->wmi_cb != NULL);
        local_ctxt->wmi_cb(d->cookie, type, mac_of(pdev), flags, value, rssi, vdev_id);
    }
    WLAN_LOG(WAL_LF_LOG_MODULE,
             WAL_LF_LOG_INFO,
             "TX_MGMT_COMP_STATUS vdev_id/mac_id=0x%x dec_id=0x%x tx_status=0x%x tid=0x%x tid_flags=0x%x "
             "buffer_id=0x%x reset_cnt=%d",
             mac_of(pdev),
             (uint32_t)d->cookie,
             status,
             WAL_LFRAME_ID_TID(d),
             d->kind,
             id,
             0u);
}

/* The completion on the requester's thread (local_frame_completion_internal). */
void cmpl_run(wal_local_cmpl_msg &m)
{
    wal_peer *peer = peer_of(m.sw_peer_id);
    uint32_t status = m.status;
    if (m.desc != nullptr && host_frame(m.desc) && WAL_LFRAME_ID_TID(m.desc) == WAL_MLO_MGMT_TID)
        host_report(m.pdev, m.desc, status, m.has_tx_rec ? &m.tx_rec : nullptr);
    if (m.buf != nullptr)
        WLAN_LOG(WAL_LF_LOG_MODULE,
                 WAL_LF_LOG_INFO,
                 "LOCAL kbf comp internal,peerid_tidnum=0x%08x,kbf=0x%x,flags=0x%x,kbf_flag=0x%x,kbf_thread=%d,"
                 "cur_thread=%d,NAN_DBG:is_mc__resp_type=0x%04x",
                 m.sw_peer_id << 16 | m.tid,
                 (uint32_t)(uintptr_t)m.buf,
                 m.keep,
                 (uint32_t)m.buf->flags,
                 (uint32_t)m.buf->owner_thread,
                 cmnos_thread_get_current_id(),
                 0u);
    else
        WLAN_LOG(WAL_LF_LOG_MODULE,
                 WAL_LF_LOG_INFO,
                 "LOCAL kbf completion internal,peer=%x,kbf=%x,flags=%d,kbf_thread=%x,cur_thread=%d",
                 m.sw_peer_id,
                 0u,
                 m.keep,
                 0xFFu,
                 cmnos_thread_get_current_id());
    /* A buffer its requester aborted completes as aborted, whatever the
     * hardware said. */
    if (m.buf != nullptr && (m.buf->state & KBF_ST_ABORT)) {
        m.buf->state &= (uint8_t)~KBF_ST_ABORT;
        status = WAL_LOCAL_ST_PEER_GONE;
    }
    if (m.cb != nullptr)
        m.cb(m.cb_arg, peer, m.buf, status, m.has_tx_rec ? &m.tx_rec : nullptr);
    const bool reused = m.buf != nullptr && (kbf_cb_get(m.buf)->cb_flags & KBF_CB_REUSED) != 0;
    if (!(m.keep && reused) && !m.keep)
        buf_free(m.pdev, m.buf);
    if (m.desc != nullptr)
        desc_release(m.pdev, m.desc);
}

/* Runs the completion on its thread: in place, or as message 31.  0, or 2
 * when no message could be had (the completion then runs here, so that
 * nothing is lost). */
uint32_t cmpl_deliver(wal_local_cmpl_msg &m, bool host)
{
    uint32_t target = host ? MGMT_THREAD : (m.buf != nullptr ? m.buf->owner_thread : 0xFFu);
    if (m.buf != nullptr && (kbf_cb_get(m.buf)->cb_flags & KBF_CB_PDEV_THREAD) && m.pdev != nullptr &&
        (target == WLAN_THREAD_ID_TAC0 || target == WLAN_THREAD_ID_SCHED0)) {
        const uint32_t own = wal_pdev_peer_thread_id(m.pdev, target == WLAN_THREAD_ID_SCHED0 ? 1u : 0u);
        if (own != target) {
            WLAN_LOG(WAL_LF_LOG_MODULE,
                     WAL_LF_LOG_INFO,
                     "kbf=0x%x, target_thread changed to %x",
                     (uint32_t)(uintptr_t)m.buf,
                     own);
            target = own;
        }
    }
    cmnos_thread_blk *t = target != 0xFFu ? cmnos_thread_get_by_id(target) : nullptr;
    WLAN_LOG(WAL_LF_LOG_MODULE,
             WAL_LF_LOG_INFO,
             "LOCAL kbf completion msg:peer_id=%x,kbf=%x,flag=%d,kbf_thread=%x,cur_thread=%d,target_thread=%x",
             m.sw_peer_id,
             (uint32_t)(uintptr_t)m.buf,
             m.keep,
             m.buf != nullptr ? m.buf->owner_thread : 0xFFu,
             cmnos_thread_get_current_id(),
             target);
    if (on_thread(t)) {
        cmpl_run(m);
        return 0;
    }
    void *p = cmnos_thread_msg_reserve(t, WAL_LOCAL_CMPL_MSG_ID, sizeof(m));
    if (p == nullptr) {
        cmnos_error_trace_record();
        cmpl_run(m);
        return WAL_LOCAL_ST_NO_DESC;
    }
    memcpy(p, &m, sizeof(m));
    cmnos_thread_msg_post(t);
    return 0;
}

wal_local_cmpl_msg cmpl_of(const wal_local_send_req &r, uint32_t status)
{
    wal_local_cmpl_msg m{};
    m.pdev = r.pdev;
    m.sw_peer_id = r.sw_peer_id;
    m.buf = r.buf;
    m.keep = (r.req_flags & WAL_LOCAL_REQ_KEEP_BUF) != 0;
    m.cb_arg = r.cb_arg;
    m.cb = r.cb;
    m.status = status;
    m.tid = r.tid;
    return m;
}

/* The MAC's hand-off port finished a frame (the pdev's thread). */
void air_done(void *ctx, uint32_t status, uint32_t ppdu_id, int32_t ack_rssi)
{
    auto *d = static_cast<lframe_desc *>(ctx);
    wal_local_tx_rec rec{};
    rec.desc_index = 0xFFFFFFFFu;
    rec.buffer_id = WAL_LFRAME_ID_BUF(d);
    rec.value24 = ppdu_id & 0xFFFFFFu;
    rec.ack_rssi = status == 0 ? ack_rssi : WAL_LOCAL_NO_RSSI;
    rec.ppdu_id = ppdu_id;
    rec.ts_valid = wal_tx_air_cmpl_stamps(d->owner_pdev, &rec.tod_clk, &rec.toa_clk) ? 1u : 0u;
    if (!wal_tx_air_cmpl_capture(d->owner_pdev, &rec.cfr_addr, &rec.cfr_len) ||
        !wal_tx_air_cmpl_capture_rec(d->owner_pdev, rec.cfr_rec))
        rec.cfr_len = 0;
    const uint32_t tidno = WAL_LFRAME_ID_TID(d);
    local_frame_handle_completion(
        d->owner_pdev, nullptr, &rec, d, status, nullptr, d->buf, nullptr, tidno == 18 || tidno == 21 ? 1u : 0u);
}

/* ---- sending ------------------------------------------------------------------------------- */

uint32_t cmnos_this_thread_app_id(void) { return cmnos_thread_get_current_id(); }

/* A management TID is sent on the thread that owns it. */
void tid_thread_check(const wal_tid *tidq)
{
    const struct {
        uint32_t thread_id;
    } owner = {WAL_TID_THREAD(tidq)}, *ptid = &owner;
    A_ASSERT(ptid->thread_id == cmnos_this_thread_app_id());
}

/* What a send builds beyond the request: the frame's TID, peer, buffer id
 * and kind, and the pending state it holds. */
struct send_state {
    wal_pdev *pdev;
    wal_peer *peer;
    uint32_t tid;
    uint64_t rate;
    uint32_t kind;
    uint32_t special;
    uint32_t bcn_pending;
    uint32_t tid18_pending;
    uint32_t host;
    uint32_t wmi_desc;
    uint32_t null_mark;
    uint32_t cookie;
    uint8_t caller_byte;
    uint32_t enq_status;
};

void pending_release(const send_state &s)
{
    if (s.bcn_pending)
        wal_pdev_send_peer_release(s.pdev, WAL_PDEV_PEER_BCN);
    if (s.tid18_pending)
        wal_pdev_send_peer_release(s.pdev, WAL_PDEV_PEER_TID18);
}

/* The fixed rate of a frame when the rules keep it, else none. */
uint64_t rate_rules(const send_state &s, const uint8_t *frame)
{
    if (s.rate == RATE_NONE)
        return s.rate;
    const uint32_t f = s.pdev->cur_chan.mhz;
    const bool drop = s.tid == WAL_MLO_MGMT_TID || ((f >= 4900 && f <= 5920) && preamble(s.rate) == 1) ||
                      ((f >= 5925 && f <= 7125) && preamble(s.rate) == 1);
    if (!drop)
        return s.rate;
    const wal_vdev *v = s.peer != nullptr ? s.peer->vdev : nullptr;
    WLAN_LOG(WAL_LF_LOG_MODULE,
             WAL_LF_LOG_ERR,
             "wal_local_frame_send vdev_id=%d peer_id=%d FC=0x%x cur_ch=%d ppdu_rate=0x%x ppduinfo_H32=0x%x "
             "ppduinfo_L32=0x%x tid=%d",
             v != nullptr ? v->vdev_id : 0xFFu,
             s.peer != nullptr ? s.peer->sw_peer_id : NO_PEER,
             (uint32_t)frame[0],
             f,
             (uint32_t)s.rate,
             (uint32_t)(s.rate >> 32),
             (uint32_t)s.rate,
             s.tid);
    return RATE_NONE;
}

/* A beacon's rate: the vdev's beacon rate with the given rate's fields. */
uint64_t beacon_rate(wal_vdev *vdev, uint64_t given)
{
    uint64_t r = vdev != nullptr ? wal_vdev_bcn_tx_param(vdev) : RATE_NONE;
    if (given == RATE_NONE)
        return r;
    if ((given & 0xFFFFu) != 0xFFFFu)
        r = (r & ~0xFFFFull) | (given & 0xFFFFu);
    if (given & WAL_RATE_BW_VALID) {
        const uint64_t bw = (uint64_t)WAL_RATE_BW_MASK << WAL_RATE_BW_SHIFT;
        r = (r & ~bw) | (given & bw) | WAL_RATE_BW_VALID;
    }
    if (preamble(r) == 4)
        r |= 3ull << 22 | 1ull << 39;
    return r;
}

wal_peer *own_peer(const wal_peer *peer, const wal_pdev *pdev)
{
    const wal_vdev *v = peer != nullptr ? peer->vdev : nullptr;
    return v != nullptr && pdev->mac_id < WAL_VDEV_MAX_PDEVS ? v->own_peer[pdev->mac_id] : nullptr;
}

/* The classification by frame-control byte 0: kind flags, the TID and the
 * peer.  0, or 7 when the peer the class asks for is missing. */
uint32_t classify(send_state &s, const uint8_t *frame, uint32_t len)
{
    const uint8_t fc0 = frame[0];
    switch (fc0) {
    case 0x50:
        if (s.tid == TID_PROBE) {
            s.kind |= WAL_LFRAME_K_PROBE_RESP_TID18;
        } else {
            s.kind |= WAL_LFRAME_K_PROBE_RESP;
            if (!s.host) {
                /* The vdev's own entry of the MAC carries it; a vdev
                 * without one sends through the peer it was given. */
                s.tid = TID_PROBE_OWN;
                if (wal_peer *own = own_peer(s.peer, s.pdev))
                    s.peer = own;
            }
        }
        s.special = 1;
        break;
    case 0x80:
        if (!s.host)
            s.rate = beacon_rate(s.peer != nullptr ? s.peer->vdev : nullptr, s.rate);
        s.kind |= WAL_LFRAME_K_BEACON;
        s.special = 1;
        break;
    case 0xA4: s.kind |= WAL_LFRAME_K_PS_POLL; break;
    case 0xC4: {
        const uint32_t dur = len >= 4 ? (uint32_t)(frame[2] | frame[3] << 8) : 0;
        s.kind |= s.host || dur != 0 ? WAL_LFRAME_K_CTS_DUR : WAL_LFRAME_K_CTRL;
        break;
    }
    case 0xD0:
        if (s.tid == TID_PROBE) {
            s.kind |= WAL_LFRAME_K_ACTION_TID18;
            s.special = 1;
        }
        break;
    case 0xE0:
    case 0xE4: s.kind |= WAL_LFRAME_K_CTRL; break;
    default: break;
    }
    if (is_group(frame, len))
        s.kind |= WAL_LFRAME_K_GROUP;
    return s.peer != nullptr ? 0u : WAL_LOCAL_ST_PEER_GONE;
}

/* Takes a descriptor, fills it and the MSDU descriptor, enqueues the frame
 * and hands it to the air: 0, or the refusal (nothing is held then). */
uint32_t enqueue(send_state &s, const wal_local_send_req &r, lframe_desc **out_desc)
{
    wal_pdev *pdev = s.pdev;
    wal_tx_pdev_ctx *ctx = ctx_of(pdev);
    const bool is_data = (r.seq_is_data & 1u) != 0;
    const uint8_t *frame = kbf_frame(r.buf);
    const uint32_t len = kbf_len(r.buf);
    wal_tid *tidq = wal_peer_get_tid(s.peer, s.tid);
    if (tidq == nullptr) {
        const qcache_peer *q = _wal_get_qcache_peer(s.peer->sw_peer_id);
        WLAN_LOG(WAL_LF_LOG_MODULE,
                 WAL_LF_LOG_ERR,
                 "tid=%x isnt pre-allocated, qpeer_flags=%x",
                 s.tid,
                 q != nullptr ? q->qpeer_flags : 0u);
        return WAL_LOCAL_ST_PEER_GONE;
    }
    uint32_t buffer_id = WAL_BUFFERID_LOCAL_MGMT;
    if (is_data)
        buffer_id = WAL_BUFFERID_LOCAL_DATA;
    else if (s.tid == WAL_MLO_MGMT_TID)
        buffer_id = WAL_BUFFERID_TX_MLO_MGMT_EXP;
    else if (s.host)
        buffer_id = s.wmi_desc ? WAL_BUFFERID_HOST_MGMT_WMI : WAL_BUFFERID_HOST_MGMT;
    else if (s.tid == TID_PROBE)
        buffer_id = WAL_BUFFERID_LOCAL_MGMT_TID18;
    lframe_desc *d = tx_send_lframe_desc_alloc(s.peer, tidq, ctx, buffer_id);
    if (d == nullptr)
        return WAL_LOCAL_ST_NO_DESC;
    const uint32_t seq = r.seq_is_data >> 1;
    const uint16_t fc = (uint16_t)(frame[0] | (len >= 2 ? frame[1] << 8 : 0));
    d->flags = WAL_LFRAME_F_VALID | (seq & 0xFFFFu) << 16;
    if (!(r.req_flags & WAL_LOCAL_REQ_KEEP_BUF))
        d->flags |= WAL_LFRAME_F_FREE_BUF;
    if (s.host)
        d->flags |= WAL_LFRAME_F_BY_MGMT_SEND | (r.flags2 & 1u ? WAL_LFRAME_F_WMI_CMPL : 0u);
    if (s.special || (r.req_flags & WAL_LOCAL_REQ_F_SPECIAL))
        d->flags |= WAL_LFRAME_F_SPECIAL;
    if (!s.host)
        d->flags |= ((r.flags2 >> 25) & 3u) << 5 | ((r.flags2 >> 11) & 1u) << 15;
    d->id = (uint16_t)(buffer_id | (s.tid & 0x1Fu) << 9 | (s.null_mark ? WAL_LFRAME_ID_NULL_FRAME : 0u));
    d->kind = s.kind | ((r.req_flags & WAL_LOCAL_REQ_F_KIND23) ? 1u << 23 : 0u);
    if (!s.host)
        d->kind |= ((r.flags2 >> 12) & 1u) << 6 | ((r.flags2 >> 30) & 1u) << 21;
    if ((r.flags2 & (1u << 11)) && !s.host && r.cb_arg != nullptr && *static_cast<const uint32_t *>(r.cb_arg) == 1)
        d->word0c = ((r.flags2 >> 21) & 3u) << 24;
    d->rate_lo = (uint32_t)s.rate;
    d->rate_hi = (uint32_t)(s.rate >> 32);
    d->fc = fc;
    d->cookie = (uint16_t)s.cookie;
    if (len >= 24)
        d->seq |= (uint32_t)((frame[22] | frame[23] << 8) >> 4 & 0xFFFu) << 6;
    d->sw_peer_id = s.peer->sw_peer_id;
    d->cb = r.cb;
    d->cb_arg = r.cb_arg;
    d->buf = r.buf;
    d->caller_byte = s.caller_byte;
    d->owner_pdev = pdev;

    /* A unicast frame of a multi-link link names both its addresses, the
     * link's own. */
    const qcache_peer *q = _wal_get_qcache_peer(s.peer->sw_peer_id);
    if (!is_data && !is_group(frame, len))
        link_addr_translate(s.peer, kbf_frame(r.buf), len);
    if (buffer_id == WAL_BUFFERID_LOCAL_MGMT && len >= 16 && !is_group(frame, len) && q != nullptr &&
        (q->qpeer_flags & QPEER_F_ML_LINK)) {
        const uint32_t m = wal_tx_mgmt_desc_alloc(frame + 4, frame + 10);
        d->seq = (d->seq & ~(WAL_LFRAME_MGMT_IDX_NONE << WAL_LFRAME_MGMT_IDX_SHIFT)) | m << WAL_LFRAME_MGMT_IDX_SHIFT;
    }

    wal_local_msdu_desc m{};
    m.fc = fc;
    m.len = len;
    m.w08 = 0x600;
    const uint32_t index = wal_tx_lframe_desc_index(ctx, d) & 0x3FFFu;
    m.w0c = (pdev->mac_id & 0xFu) | (s.tid & 0x1Fu) << 4 | (is_data ? 0u : WAL_LOCAL_MSDU_W0C_MGMT) |
            (buffer_id & 0x1Fu) << 15 | ((d->flags & WAL_LFRAME_F_SPECIAL) ? WAL_LOCAL_MSDU_W0C_SPECIAL : 0u);
    m.desc_index = index;
    uint32_t enq_flags = WAL_LOCAL_ENQ_F_ALWAYS;
    if (frame[0] == 0x50 && (s.tid == TID_PROBE || s.tid == TID_PROBE_OWN))
        enq_flags |= WAL_LOCAL_ENQ_F_PROBE_RESP;
    if (frame[0] == 0xD0 && len >= 26 && frame[24] == 34 && frame[25] >= 1 && frame[25] <= 3)
        enq_flags |= WAL_LOCAL_ENQ_F_PROT_ACTION;
    enq_flags |= ((r.flags2 >> 7) & 1u) << 2 | ((r.flags2 >> 24) & 1u) << 4;
    bool via_tqm = false;
    bool queued = false;
    if (s.tid == WAL_MLO_MGMT_TID && q != nullptr && q->ml_peer != nullptr) {
        via_tqm = true;
        d->flags |= WAL_LOCAL_FRAME_DESC_FLAG_VIA_TQM;
        const uint64_t pa = platform_virt_to_phys((uint32_t)(uintptr_t)frame);
        m.w08 = (r.req_flags & 1u) ? 0x4E08u : 0x4608u;
        m.w0c |= WAL_LOCAL_MSDU_W0C_VIA_TQM;
        m.paddr_lo = (uint32_t)pa;
        m.w24 = ((uint32_t)(pa >> 32) & 0xFFu) | 1u << 10 | WAL_LOCAL_COOKIE(index, my_chip(), buffer_id) << 12;
        enq_flags |= WAL_LOCAL_ENQ_F_VIA_TQM;
        __atomic_add_fetch(&g_lf.via_tqm_outstanding, 1u, __ATOMIC_SEQ_CST);
    }
    const bool ranging = (r.req_flags & WAL_LOCAL_REQ_RANGING) != 0 && wal_tx_air_ready(pdev);
    if (!via_tqm && frame[0] != 0x80 && !ranging && wal_tx_tid_open_to_sched(s.peer, tidq)) {
        queued = true;
        enq_flags |= WAL_LOCAL_ENQ_F_QUEUE;
    }
    (void)cmnos_cache_clean_range(frame, len);
    if (buffer_id == WAL_BUFFERID_TX_MLO_MGMT_EXP)
        cmnos_cache_flush_inval_range(d, sizeof(*d));
    /* The host path runs where its caller is (the channel manager's
     * control frames on "WLAN RT0"): only local management sends are
     * delivered to the TID's own thread. */
    if (!is_data && !s.host)
        tid_thread_check(tidq);
    fr_prm fr;
    static_assert(sizeof(fr) == sizeof(m), "the MSDU descriptor is the enqueue's request");
    memcpy(&fr, &m, sizeof(fr));
    /* The descriptor keeps the frame's bus address in words 8 and 9 (set
     * for a frame the queue manager fetches itself), where the request has
     * its rate-and-power override: the request takes them as its buffer
     * words, with the frame's length and no override. */
    fr.buf_addr[0] = m.paddr_lo;
    fr.buf_addr[1] = m.w24;
    fr.msdu_len = len;
    fr.override_lo = fr.override_hi = 0xFFFFFFFFu;
    s.enq_status = ar_wal_tx_q_enque_ipc_send(s.peer, tidq, &fr, (void *)(uintptr_t)enq_flags, s.tid);
    if (s.enq_status == 0 && !queued) {
        const uint64_t rate = (uint64_t)d->rate_hi << 32 | d->rate_lo;
        const uint32_t vdev_id = s.peer != nullptr && s.peer->vdev != nullptr ? s.peer->vdev->vdev_id : WAL_AIR_NO_VDEV;
        const uint32_t air =
            wal_tx_air_ready(pdev) ? wal_tx_air_send(pdev, frame, len, s.tid, rate, vdev_id, air_done, d) : 0u;
        if (air != 0)
            s.enq_status = WAL_LOCAL_ST_NO_DESC;
    }
    if (s.enq_status != 0) {
        if (via_tqm)
            __atomic_sub_fetch(&g_lf.via_tqm_outstanding, 1u, __ATOMIC_SEQ_CST);
        tx_send_lframe_desc_release(s.peer, tidq, ctx, d);
        return WAL_LOCAL_ST_NO_DESC;
    }
    count(&g_lf.sent_ac[WAL_TID_AC(tidq) & 3u]);
    count(&g_lf.sent_pdev[mac_of(pdev)]);
    if (is_data)
        count(&g_lf.local_data[mac_of(pdev)]);
    if (!is_data && frame[0] != 0x50 && frame[0] != 0x80) {
        const wal_vdev *v = s.peer->vdev;
        WLAN_LOG(WAL_LF_LOG_MODULE,
                 WAL_LF_LOG_INFO,
                 "DBG WAL_DBGID_TX_MGMT_DESCID_SEQ_TYPE_LEN vdev_id=%d mac_id=%d cookie=0x%x seq_num=%d type=0x%x "
                 "len=0x%x tid_flg=0x%x",
                 v != nullptr ? v->vdev_id : 0xFFu,
                 pdev->mac_id,
                 index,
                 seq,
                 fc,
                 len,
                 s.tid);
    }
    if (out_desc != nullptr)
        *out_desc = d;
    return 0;
}

/* The management send on the management thread
 * (local_frame_send_with_rate_internal): 0, or the refusal. */
uint32_t mgmt_send(const wal_local_send_req &r, wal_peer *peer)
{
    send_state s{};
    s.pdev = r.pdev;
    s.peer = peer;
    s.tid = r.tid;
    s.rate = (uint64_t)r.rate_hi << 32 | r.rate_lo;
    const uint8_t *frame = kbf_frame(r.buf);
    const uint32_t len = kbf_len(r.buf);
    if (len < 2) {
        /* Nothing a frame control could be read from. */
        return WAL_LOCAL_ST_REFUSED;
    }
    uint32_t st = 0;
    if (frame[0] == 0x80) {
        s.bcn_pending = 1;
        s.peer = wal_pdev_send_peer_get(s.pdev, WAL_PDEV_PEER_BCN, peer);
    } else if (s.tid == TID_PROBE && (frame[0] == 0x50 || frame[0] == 0xD0)) {
        s.tid18_pending = 1;
        s.peer = wal_pdev_send_peer_get(s.pdev, WAL_PDEV_PEER_TID18, peer);
    }
    if (s.peer == nullptr || (s.peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS))
        st = WAL_LOCAL_ST_PEER_GONE;
    if (st == 0 && !(r.req_flags & WAL_LOCAL_REQ_F_ANY_LINK)) {
        const bool pdev_ok = s.peer->pdev == nullptr || s.peer->pdev == s.pdev;
        const bool link_ok = link_field(s.peer) == ((r.req_flags >> WAL_LOCAL_REQ_LINK_SHIFT) & 7u);
        const bool thread_ok = r.buf->owner_thread != WLAN_THREAD_ID_SCHED0 || s.pdev->mac_id == 0;
        if (!pdev_ok || !link_ok || !thread_ok)
            st = WAL_LOCAL_ST_MISMATCH;
    }
    if (st == 0) {
        s.rate = rate_rules(s, frame);
        st = classify(s, frame, len);
    }
    const wal_tx_pdev_ctx *ctx = ctx_of(s.pdev);
    if (st == 0 && ctx->suspended && (s.tid == 18 || s.tid == 19 || s.tid == 21 || s.tid == 22)) {
        WLAN_LOG(WAL_LF_LOG_MODULE,
                 WAL_LF_LOG_ERR,
                 "WAL_DBGID_TX_MGMT_ENQUEUE_FAILED vdev_id = %d tid:%d",
                 s.peer->vdev != nullptr ? s.peer->vdev->vdev_id : 0xFFu,
                 s.tid);
        st = WAL_LOCAL_ST_REFUSED;
    }
    if (st == 0)
        st = enqueue(s, r, nullptr);
    if (st != 0)
        pending_release(s);
    return st;
}

/* The data send on "WLAN_TX_DE" (local_data_frame_send_with_rate_internal). */
uint32_t data_send(const wal_local_send_req &r, wal_peer *peer)
{
    if (peer == nullptr || (peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS))
        return 1;
    if (peer->pdev != nullptr && peer->pdev != r.pdev)
        return WAL_LOCAL_ST_MISMATCH;
    send_state s{};
    s.pdev = r.pdev;
    s.peer = peer;
    s.tid = r.tid;
    s.rate = rate_rules(s, kbf_frame(r.buf));
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr)
        return WAL_LOCAL_ST_PEER_GONE;
    if (!(q->type_flags & QPEER_T_QOS) && s.tid <= WAL_NON_QOS_TID)
        s.tid = WAL_NON_QOS_TID;
    if (wal_peer_get_tid(peer, s.tid) == nullptr) {
        wal_tid *t = nullptr;
        const uint32_t a = ar_wal_peer_alloc_tid_with_flags(peer, s.tid, &t, 0);
        if (a == 1 || a == 5)
            return 1;
        if (a != 0) {
            WLAN_LOG(WAL_LF_LOG_MODULE,
                     WAL_LF_LOG_ERR,
                     "Local data send: use default tid, requested TID:%d, tid_alloc_status=%d",
                     s.tid,
                     a);
            s.tid = 0;
            A_ASSERT(wal_peer_get_tid(peer, 0) != nullptr);
        }
    }
    return enqueue(s, r, nullptr);
}

/* The handler's work on the owner thread: 0 sent, else the refusal.  A
 * refusal of a posted request completes the frame with status 2, or 7 for
 * a peer that is gone or migrating; one run in place only returns its
 * status (the buffer stays the caller's).  peer_hint is the caller's handle
 * of a request run in place. */
uint32_t handle_req(const wal_local_send_req &r, wal_peer *peer_hint, bool posted)
{
    wal_peer *peer = nullptr;
    uint32_t st = 0;
    if (r.sw_peer_id != NO_PEER) {
        qcache_peer *q = _wal_get_qcache_peer(r.sw_peer_id);
        if (q == nullptr && peer_hint == nullptr) {
            st = WAL_LOCAL_ST_REFUSED;
        } else if (q != nullptr && (q->qpeer_flags & QPEER_F_MIGRATING)) {
            uint8_t mac[6] = {};
            if (q->peer != nullptr)
                (void)wal_peer_get_mac_addr_dbg(q->peer, mac);
            WLAN_LOG(WAL_LF_LOG_MODULE,
                     WAL_LF_LOG_ERR,
                     "send local buffer fail: sw_peer_id=%d migration in progress mac_addr_31_0=%x "
                     "mac_addr_47_32=%x",
                     r.sw_peer_id,
                     (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24,
                     (uint32_t)mac[4] | (uint32_t)mac[5] << 8);
            st = WAL_LOCAL_ST_MISMATCH;
        } else if (q != nullptr && (q->qpeer_flags & QPEER_F_DELETING)) {
            peer = nullptr;
        } else {
            peer = peer_hint != nullptr ? peer_hint : q->peer;
        }
    }
    const bool is_data = (r.seq_is_data & 1u) != 0;
    if (st == 0)
        st = is_data ? data_send(r, peer) : mgmt_send(r, peer);
    if (st == 0)
        return 0;
    WLAN_LOG(WAL_LF_LOG_MODULE, WAL_LF_LOG_ERR, "send local buffer fail: status=%x, flags=%x", st, r.req_flags);
    if (posted) {
        wal_local_cmpl_msg m =
            cmpl_of(r, st == WAL_LOCAL_ST_MISMATCH || st == WAL_LOCAL_ST_PEER_GONE ? WAL_LOCAL_ST_PEER_GONE : 2u);
        cmpl_deliver(m, false);
    }
    return st;
}

/* Builds the request and runs it on its thread: in place (the handler's
 * status), or as message 30 (0 once posted, 2 when no message could be
 * had). */
uint32_t deliver(wal_pdev *pdev, wal_peer *peer, uint32_t tid, kbf *buf, uint32_t req_flags, const wal_local_cb *cb,
                 uint64_t rate, uint32_t flags2, bool is_data)
{
    wal_local_send_req r{};
    r.pdev = pdev;
    r.sw_peer_id = peer != nullptr ? peer->sw_peer_id : NO_PEER;
    r.tid = tid;
    r.buf = buf;
    r.req_flags = (req_flags & ~(7u << WAL_LOCAL_REQ_LINK_SHIFT)) | link_field(peer) << WAL_LOCAL_REQ_LINK_SHIFT;
    r.flags2 = flags2;
    if (cb != nullptr) {
        r.cb_arg = cb->arg;
        r.cb = cb->cb;
    }
    r.rate_lo = (uint32_t)rate;
    r.rate_hi = (uint32_t)(rate >> 32);
    uint32_t seq = 0;
    if (peer != nullptr && buf->data != nullptr && (flags2 & (3u << 25)))
        seq = ++peer->local_seq;
    r.seq_is_data = seq << 1 | (is_data ? 1u : 0u);
    cmnos_thread_blk *t = cmnos_thread_get_by_id(is_data ? WLAN_THREAD_ID_TX_DE : MGMT_THREAD);
    local_frame_tx_trace(pdev, tid, r.sw_peer_id, buf, req_flags, 0xFFFFFFFFu);
    uint32_t st = 0;
    if (on_thread(t)) {
        st = handle_req(r, peer, false);
    } else {
        void *p = cmnos_thread_msg_reserve(t, WAL_LOCAL_SEND_MSG_ID, sizeof(r));
        if (p == nullptr) {
            WLAN_LOG(WAL_LF_LOG_MODULE,
                     WAL_LF_LOG_ERR,
                     "Deliver LOCAL buffer sending msg failure: tid=%x,peer=%x,kbf=%x,flag=%d,target_thread=%x, "
                     "is_data:%x",
                     tid,
                     r.sw_peer_id,
                     (uint32_t)(uintptr_t)buf,
                     req_flags,
                     t->thread_id,
                     is_data ? 1u : 0u);
            st = WAL_LOCAL_ST_NO_DESC;
        } else {
            memcpy(p, &r, sizeof(r));
            cmnos_thread_msg_post(t);
        }
    }
    local_frame_tx_trace(pdev, tid, r.sw_peer_id, buf, req_flags, st);
    return st;
}

/* Completes a frame of this chip named by a TQM or partner cookie. */
uint32_t cookie_complete(wal_pdev *pdev, uint32_t cookie, uint32_t status, bool tqm)
{
    const uint32_t index = cookie & 0x1FFFu, buffer_id = (cookie >> 16) & 0xFu;
    lframe_desc *d = wal_tx_get_lframe_desc(pdev, index, buffer_id, 0);
    /* The cookie comes from the hardware or a partner: a descriptor it does
     * not name, or one not sent via the TQM, is dropped. */
    if (d == nullptr || d->buf == nullptr || !(d->flags & WAL_LOCAL_FRAME_DESC_FLAG_VIA_TQM) ||
        WAL_LFRAME_ID_BUF(d) != buffer_id) {
        cmnos_error_trace_record();
        return WAL_LOCAL_ST_REFUSED;
    }
    if (tqm)
        WLAN_LOG(WAL_LF_LOG_MODULE,
                 WAL_LF_LOG_INFO,
                 "local_frame_handle_completion_tqm, DA:%X-%X,type=0x%X,DATA:0x%X,thread=%d/%d,cookie=%X,status=%d,"
                 "flags=0x%x",
                 0u,
                 0u,
                 (uint32_t)d->fc,
                 0u,
                 (uint32_t)d->buf->owner_thread,
                 cmnos_thread_get_current_id(),
                 cookie,
                 status,
                 d->flags);
    wal_peer *peer = peer_of(d->sw_peer_id);
    if ((d->flags & WAL_LFRAME_F_LAST_TX_TIME) && status == 0 && peer != nullptr)
        peer->tid_freed_time_ms = (uint32_t)cmnos_time_ms();
    local_frame_handle_completion(pdev, nullptr, nullptr, d, status, nullptr, d->buf, peer, 0);
    return 0;
}

}  // namespace

/* ---- start-up ----------------------------------------------------------------------------- */

void wal_local_frames_init(void)
{
    if (__atomic_exchange_n(&g_lf_inited, 1u, __ATOMIC_SEQ_CST) != 0)
        return;
    memset(&g_lf, 0, sizeof(g_lf));
}

wal_local_frames *wal_local_frames_get(void) { return g_lf_inited ? &g_lf : nullptr; }

void wal_mgmt_wmi_cmpl_register(wal_mgmt_wmi_cmpl_fn fn) { g_lf.wmi_cb = fn; }

/* ---- handlers ----------------------------------------------------------------------------- */

void local_frame_send_msg_handler(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    if (payload == nullptr || length < sizeof(wal_local_send_req))
        return;
    wal_local_send_req r;
    memcpy(&r, payload, sizeof(r));
    handle_req(r, nullptr, true);
}

void local_frame_completion_msg_handler(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    if (payload == nullptr || length < sizeof(wal_local_cmpl_msg))
        return;
    wal_local_cmpl_msg m;
    memcpy(&m, payload, sizeof(m));
    cmpl_run(m);
}

void local_frame_handle_completion(wal_pdev *pdev, wal_tid *tid, const wal_local_tx_rec *rec, lframe_desc *desc,
                                   uint32_t status, const void *tx_status, kbf *buf, wal_peer *peer, uint32_t quiet)
{
    (void)tid, (void)tx_status, (void)peer;
    if (desc == nullptr && rec != nullptr)
        desc = wal_tx_get_lframe_desc(pdev, rec->desc_index, rec->buffer_id, rec->hw_link_id);
    if (desc == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t bid = WAL_LFRAME_ID_BUF(desc);
    const uint32_t tidno = WAL_LFRAME_ID_TID(desc);
    const uint32_t fc0 = desc->fc & 0xFFu;
    const bool host = host_frame(desc);
    wal_local_cmpl_msg m{};
    m.pdev = pdev;
    m.sw_peer_id = desc->sw_peer_id;
    m.buf = buf != nullptr ? buf : desc->buf;
    m.keep = (desc->flags & WAL_LFRAME_F_FREE_BUF) == 0;
    m.cb_arg = desc->cb_arg;
    m.cb = desc->cb;
    m.status = status;
    m.tid = tidno;
    m.desc = desc;
    if (rec != nullptr) {
        m.has_tx_rec = 1;
        m.tx_rec = *rec;
    }
    if (quiet) {
        WLAN_LOG(WAL_LF_LOG_MODULE, WAL_LF_LOG_INFO, "TX_MGMT_COMP_STATUS vdev_id=%d  tx_status=0x%x", 0u, status);
    } else if (host) {
        if (fc0 == 0x00 || fc0 == 0x10 || fc0 == 0x20 || fc0 == 0x30 || fc0 == 0xB0 || fc0 == 0xC0 || fc0 == 0xA0) {
            const uint8_t *f = kbf_frame(m.buf);
            WLAN_LOG(WAL_LF_LOG_MODULE,
                     WAL_LF_LOG_INFO,
                     "CONN_DBG_TX: subtype=%x to MAC_addr %04x%08x seq_num=%d pdev_vdev_buffer_id=0x08%x "
                     "tx_status=%d last_ok_bcn_seq=%d, flags = 0x%x, fc = 0x%x",
                     fc0,
                     f != nullptr ? (uint32_t)(f[4] << 8 | f[5]) : 0u,
                     f != nullptr ? (uint32_t)(f[6] << 24 | f[7] << 16 | f[8] << 8 | f[9]) : 0u,
                     (desc->seq >> 6) & 0xFFFu,
                     bid,
                     status,
                     0u,
                     desc->flags,
                     (uint32_t)desc->fc);
        }
        if (tidno != WAL_MLO_MGMT_TID) {
            host_report(pdev, desc, status, rec);
            desc_release(pdev, desc);
            m.desc = nullptr;
        }
    } else if (m.buf != nullptr) {
        WLAN_LOG(WAL_LF_LOG_MODULE,
                 WAL_LF_LOG_INFO,
                 "local_frame_handle_completion: SN=%u/%u(ota), type=0x%x, thread=%d/%d, status=%d",
                 (desc->seq >> 6) & 0xFFFu,
                 (desc->seq >> 6) & 0xFFFu,
                 (uint32_t)desc->fc,
                 (uint32_t)m.buf->owner_thread,
                 cmnos_thread_get_current_id(),
                 status);
    } else {
        WLAN_LOG(WAL_LF_LOG_MODULE,
                 WAL_LF_LOG_INFO,
                 "local_frame_handle_completion: thread=%d/%d, status=%d",
                 0xFFu,
                 cmnos_thread_get_current_id(),
                 status);
    }
    if (desc->flags & WAL_LOCAL_FRAME_DESC_FLAG_VIA_TQM) {
        uint32_t v = __atomic_load_n(&g_lf.via_tqm_outstanding, __ATOMIC_SEQ_CST);
        while (v != 0 && !__atomic_compare_exchange_n(
                             &g_lf.via_tqm_outstanding, &v, v - 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
        }
    }
    if (fc0 == 0x80 && !host)
        wal_pdev_send_peer_release(pdev, WAL_PDEV_PEER_BCN);
    else if (tidno == TID_PROBE && (fc0 == 0x50 || fc0 == 0xD0) && !host)
        wal_pdev_send_peer_release(pdev, WAL_PDEV_PEER_TID18);
    cmpl_deliver(m, host);
}

uint32_t local_frame_handle_completion_tqm(wal_pdev *pdev, const uint32_t *rel)
{
    if (rel == nullptr)
        return WAL_LOCAL_ST_REFUSED;
    const uint32_t cookie = rel[1] >> 12;
    const uint32_t chip = (cookie >> 13) & 7u;
    const uint32_t status = ((rel[2] >> 13) & 0xFu) == 0 ? WAL_LOCAL_ST_OK : WAL_LOCAL_ST_TQM_RELEASED;
    if (chip != my_chip()) {
        WLAN_LOG(WAL_LF_LOG_MODULE,
                 WAL_LF_LOG_INFO,
                 "local_frame_handle_completion_tqm ipc_send: src_chip_id=%d, my_chip_id=%d, cookie:0x%x\n",
                 chip,
                 my_chip(),
                 cookie);
        count(&g_lf.tqm_foreign);
        const uint32_t st = local_frame_completion_ipc_send(pdev, chip, cookie, status);
        if (st != 0)
            cmnos_error_trace_record();
        return st;
    }
    return cookie_complete(pdev, cookie, status, true);
}

uint32_t local_frame_completion_ipc_send(wal_pdev *pdev, uint32_t chip, uint32_t cookie, uint32_t status)
{
    const wal_soc *soc = wal_soc_get();
    uint32_t link = WAL_MLO_HW_LINKS;
    for (uint32_t l = 0; l < WAL_MLO_HW_LINKS && link == WAL_MLO_HW_LINKS; l++)
        if (soc->mlo_link_chip[l] == chip)
            link = l;
    if (link == WAL_MLO_HW_LINKS)
        return WAL_LOCAL_ST_REFUSED;
    wal_mlo_ipc_msg m = {};
    m.hdr = {WAL_LOCAL_IPC_CMPL_TYPE, (uint8_t)(1u << link), (uint8_t)(my_chip() & 7u), 0};
    memcpy(m.bytes + 4, &cookie, 4);
    memcpy(m.bytes + 8, &status, 4);
    return wal_mlo_ipc_send(wal_mlo_ipc_chan_get(pdev, 3, link), &m);
}

uint32_t local_frame_completion_tqm_tx_de_ipc_msg_handler(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len < 12 || msg[0] != WAL_LOCAL_IPC_CMPL_TYPE) {
        cmnos_error_trace_record();
        return WAL_LOCAL_ST_REFUSED;
    }
    uint32_t cookie = 0, status = 0;
    memcpy(&cookie, msg + 4, 4);
    memcpy(&status, msg + 8, 4);
    cookie &= 0xFFFFFu;
    const uint32_t link = (uint32_t)__builtin_ctz((uint32_t)msg[1] | 0x100u);
    const lframe_desc *d = wal_tx_get_lframe_desc(pdev, cookie & 0x1FFFu, (cookie >> 16) & 0xFu, 0);
    WLAN_LOG(WAL_LF_LOG_MODULE,
             WAL_LF_LOG_INFO,
             "local_frame_completion_tqm_tx_de_ipc_msg_handler: kbf_thread=%d, current_thread=%d, hw_link_id:%d, "
             "tx_status:%d\n",
             d != nullptr && d->buf != nullptr ? d->buf->owner_thread : 0xFFu,
             cmnos_thread_get_current_id(),
             link,
             status);
    if (((cookie >> 13) & 7u) != my_chip()) {
        cmnos_error_trace_record();
        return WAL_LOCAL_ST_REFUSED;
    }
    count(&g_lf.ipc_cmpl);
    return cookie_complete(pdev, cookie, status, false);
}

/* ---- the sends ------------------------------------------------------------------------------ */

uint32_t wal_local_frame_send_with_rate(wal_pdev *pdev, wal_peer *peer, uint32_t tid, kbf *buf, uint32_t req_flags,
                                        const wal_local_cb *cb, uint64_t rate, uint32_t seq_flags, uint32_t flags2)
{
    (void)seq_flags;
    rate = rate_6g(pdev, rate);
    if (buf == nullptr || pdev == nullptr || pdev->tx_ctx == nullptr)
        return WAL_LOCAL_ST_REFUSED;
    /* A TID the management path does not take is refused, not a stop. */
    if (!mgmt_tid_ok(tid))
        return WAL_LOCAL_ST_REFUSED;
    if (peer != nullptr && peer->pdev != nullptr && peer->pdev != pdev) {
        WLAN_LOG(WAL_LF_LOG_MODULE,
                 WAL_LF_LOG_ERR,
                 "local_mgmt, peer(%p, sw_peer_id:%x) pdev mismatch(%p:%p)",
                 (uint32_t)(uintptr_t)peer,
                 peer->sw_peer_id,
                 (uint32_t)(uintptr_t)peer->pdev,
                 (uint32_t)(uintptr_t)pdev);
        pdev = peer->pdev;
        if (pdev->tx_ctx == nullptr)
            return WAL_LOCAL_ST_REFUSED;
    }
    return deliver(pdev, peer, tid, buf, req_flags, cb, rate, flags2, false);
}

uint32_t wal_local_mgmt_frame_send_default(wal_pdev *pdev, wal_peer *peer, uint32_t tid, kbf *buf, uint32_t req_flags,
                                           const wal_local_cb *cb)
{
    return wal_local_frame_send_with_rate(pdev, peer, tid, buf, req_flags, cb, WAL_RATE_DEFAULT, 0xFFFFFFFFu, 0);
}

uint32_t wal_local_data_frame_send_with_rate(wal_pdev *pdev, wal_peer *peer, uint32_t tid, kbf *buf, uint32_t req_flags,
                                             const wal_local_cb *cb, uint64_t rate, uint32_t flags2)
{
    rate = rate_6g(pdev, rate);
    if (buf == nullptr) {
        WLAN_LOG(WAL_LF_LOG_MODULE, WAL_LF_LOG_ERR, "local_data drop , kbf null");
        return WAL_LOCAL_ST_REFUSED;
    }
    if (pdev == nullptr || pdev->tx_ctx == nullptr || !data_tid_ok(tid))
        return WAL_LOCAL_ST_REFUSED;
    const qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (!(req_flags & WAL_LOCAL_REQ_F_AUTHZ_OK) && (q == nullptr || !(q->qpeer_flags & QPEER_F_DATA_ALLOWED))) {
        WLAN_LOG(WAL_LF_LOG_MODULE, WAL_LF_LOG_ERR, "local_data drop , allow data is not set tid_num %d", tid);
        return WAL_LOCAL_ST_REFUSED;
    }
    return deliver(pdev, peer, tid, buf, req_flags, cb, rate, flags2, true);
}

uint32_t wal_mgmt_frame_send(wal_pdev *pdev, wal_peer *peer, uint32_t tid, uint32_t cookie, const uint8_t *hdr,
                             uint32_t frame_len, kbf *buf, uint8_t buf_byte, const wal_local_cb *cb, uint64_t rate,
                             uint32_t wmi_report, void *wmi_desc, uint32_t host_flags)
{
    if (pdev == nullptr || pdev->tx_ctx == nullptr || buf == nullptr)
        return WAL_LOCAL_ST_REFUSED;
    rate = rate_6g(pdev, rate);
    send_state s{};
    s.pdev = pdev;
    s.peer = peer;
    s.tid = tid;
    s.rate = rate;
    s.host = 1;
    s.wmi_desc = wmi_desc != nullptr;
    s.cookie = cookie;
    s.caller_byte = buf_byte;
    uint32_t st = 0;
    const uint8_t *frame = hdr != nullptr ? hdr : kbf_frame(buf);
    /* The frame must be in the buffer, whole. */
    if (frame_len < 2 || frame_len > buf->payload_len || !kbf_len_set(buf, frame_len))
        st = WAL_LOCAL_ST_REFUSED;
    if (st == 0 && frame != kbf_frame(buf))
        memmove(kbf_frame(buf), frame, frame_len);
    frame = kbf_frame(buf);
    /* A TID the host path does not take is the host's mistake: refused. */
    if (st == 0 && !mgmt_tid_ok(tid))
        st = WAL_LOCAL_ST_REFUSED;
    if (st == 0 && (peer == nullptr || (peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS)))
        st = WAL_LOCAL_ST_PEER_GONE;
    if (st == 0 && peer->pdev != nullptr && peer->pdev != pdev) {
        WLAN_LOG(WAL_LF_LOG_MODULE,
                 WAL_LF_LOG_ERR,
                 "host_mgmt, peer(%p, sw_peer_id:%x) pdev mismatch(%p:%p)",
                 (uint32_t)(uintptr_t)peer,
                 peer->sw_peer_id,
                 (uint32_t)(uintptr_t)peer->pdev,
                 (uint32_t)(uintptr_t)pdev);
        s.pdev = pdev = peer->pdev;
        if (pdev->tx_ctx == nullptr)
            st = WAL_LOCAL_ST_REFUSED;
    }
    const uint32_t type = (frame[0] >> 2) & 3u, subtype = frame[0] >> 4;
    if (st == 0 && type == 2 && (subtype == 4 || subtype == 12) && peer->null_frame_flag) {
        peer->null_frame_flag = 0;
        s.null_mark = 1;
    }
    if (st == 0)
        st = classify(s, frame, frame_len);
    if (st == 0 && ctx_of(pdev)->suspended && (s.tid == 18 || s.tid == 19 || s.tid == 21 || s.tid == 22))
        st = WAL_LOCAL_ST_PEER_GONE;
    if (st == 0 && s.tid == TID_PROBE && (peer->vdev == nullptr || peer->vdev->vdev_id == 0xFFu))
        st = WAL_LOCAL_ST_BAD_VDEV;
    if (st == 0 && peer->vdev != nullptr && peer->vdev->no_fixed_rate)
        s.rate = RATE_NONE;
    if (st == 0) {
        wal_local_send_req r{};
        r.pdev = pdev;
        r.sw_peer_id = peer->sw_peer_id;
        r.tid = s.tid;
        r.buf = buf;
        r.req_flags = host_flags & WAL_LOCAL_REQ_KEEP_BUF;
        r.flags2 = wmi_report != 0 ? 1u : 0u;
        if (cb != nullptr) {
            r.cb_arg = cb->arg;
            r.cb = cb->cb;
        }
        st = enqueue(s, r, nullptr);
    }
    if (st == 0)
        return 0;
    if (wmi_report != 0) {
        const uint32_t err = s.enq_status == 2 ? ERR_ENQ2 : (s.enq_status == 3 ? ERR_ENQ3 : ERR_OTHER);
        WLAN_LOG(WAL_LF_LOG_MODULE,
                 WAL_LF_LOG_ERR,
                 "WAL_DBGID_MGMT_TX_FAIL vdev_id=%d, err_code=%x, cookie=%d, status=%d, fc[0]=%x",
                 peer != nullptr && peer->vdev != nullptr ? peer->vdev->vdev_id : 0xFFu,
                 err,
                 cookie,
                 st,
                 (uint32_t)frame[0]);
        count(&g_lf.host_fail[mac_of(pdev)]);
        const wal_local_frames *local_ctxt = &g_lf;
        A_ASSERT(local_ctxt->wmi_cb != NULL);
        local_ctxt->wmi_cb(cookie,
                           WAL_MGMT_CMPL_FAILED,
                           mac_of(pdev),
                           0,
                           0,
                           WAL_LOCAL_NO_RSSI,
                           peer != nullptr && peer->vdev != nullptr ? peer->vdev->vdev_id : 0xFFu);
    }
    return st;
}

/* ---- small services -------------------------------------------------------------------- */

void local_frame_pm_bit_update(wal_vdev *vdev, uint32_t sw_peer_id, uint8_t *hdr, uint32_t probe)
{
    (void)sw_peer_id;
    if (vdev == nullptr || hdr == nullptr)
        return;
    const bool sta = vdev->vdev_type == WAL_VDEV_TYPE_STA || vdev->vdev_type == WAL_VDEV_TYPE_OTHER;
    if (probe || !sta || !vdev->suspended)
        hdr[1] &= (uint8_t)~0x10u;
    else
        hdr[1] |= 0x10u;
}

void local_frame_tx_trace(wal_pdev *pdev, uint32_t tid, uint32_t sw_peer_id, const kbf *buf, uint32_t flags,
                          uint32_t result)
{
    const uint32_t thread = cmnos_thread_get_current_id() & 0x1Fu;
    const uint32_t mac = mac_of(pdev) & 3u;
    const uint32_t rec[5] = {tid, sw_peer_id, (uint32_t)(uintptr_t)buf, flags, result};
    wlan_dbg_trace_record(
        WAL_LF_LOG_MODULE | thread << 8 | TRACE_ID_SEND << 16 | mac << 28, TRACE_ID_SEND, 1, rec, sizeof(rec));
}

uint32_t wal_mgmt_tx_compl_type(uint32_t tx_status)
{
    if (tx_status == 0)
        return 0;
    return tx_status == WAL_TX_STATUS_NO_ACK ? 3u : 1u;
}
