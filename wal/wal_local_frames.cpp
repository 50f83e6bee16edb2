/*
 * Local frames: the frames the firmware builds itself (management frames
 * of the WLAN layer, null and QoS-null data frames), carried to the
 * transmit path in management buffers (kbf) and described there by a
 * local frame descriptor.
 *
 * A send runs on the thread that owns the frame's TID: the pdev's thread
 * for management frames, "WLAN_TX_DE" for data frames.  A caller on
 * another thread posts the request as thread message 30 and gets 0; the
 * owner thread's handler then takes a descriptor, builds the enqueue's
 * MSDU descriptor and hands the frame on.  The frame reaches the air
 * through the MAC's hand-off port (wal_tx_air_send); its completion
 * returns to the thread that allocated the buffer (in place, or as thread
 * message 31), where the requester's callback runs, the buffer is freed
 * unless the requester keeps it, and the descriptor goes back to its pool.
 * A request the handler refuses completes the same way with status 2, or
 * 7 for a peer that is gone or migrating.  A frame the TQM releases is
 * completed from its buffer cookie, which is checked before it is used.
 */
#include "wal/wal_local_frames.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wlan_buf_internal.h"

#define WAL_LF_LOG_MODULE 10u
#define WAL_LF_LOG_INFO 3u
#define WAL_LF_LOG_ERR 1u

namespace {

constexpr uint32_t NO_PEER = 0xFFFFu;
constexpr uint32_t TID_PROBE = 18u;

wal_local_enq_rec g_enq;
uint32_t g_tqm_foreign;

bool mgmt_tid_ok(uint32_t tid) { return tid > WAL_NON_QOS_TID && tid != WAL_QOS_NULL_TID && tid <= WAL_MLO_MGMT_TID; }
bool data_tid_ok(uint32_t tid)
{
    return tid <= WAL_NON_QOS_TID || tid == WAL_QOS_NULL_TID || tid == WAL_EXP_NON_QOS_TID || tid == WAL_MLO_MGMT_TID;
}

wal_tx_pdev_ctx *ctx_of(const wal_pdev *pdev)
{
    return pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
}

/* The thread that runs a send: the pdev's for management frames,
 * "WLAN_TX_DE" for data; null runs it in place. */
cmnos_thread_blk *send_thread(const wal_pdev *pdev, bool is_data)
{
    return is_data ? cmnos_thread_get_by_id(WLAN_THREAD_ID_TX_DE) : pdev->owner;
}

bool on_thread(const cmnos_thread_blk *t) { return t == nullptr || t->thread_id == cmnos_thread_get_current_id(); }

void cmpl_run(const wal_local_cmpl_msg &m)
{
    wal_peer *peer = nullptr;
    if (m.sw_peer_id != NO_PEER) {
        qcache_peer *q = _wal_get_qcache_peer(m.sw_peer_id);
        peer = q != nullptr ? q->peer : nullptr;
    }
    uint32_t status = m.status;
    /* A buffer its requester aborted completes as aborted, whatever the
     * hardware said. */
    if (m.buf != nullptr && (m.buf->state & KBF_ST_ABORT)) {
        m.buf->state &= (uint8_t)~KBF_ST_ABORT;
        status = WAL_LOCAL_ST_PEER_GONE;
    }
    WLAN_LOG(WAL_LF_LOG_MODULE,
             WAL_LF_LOG_INFO,
             "LOCAL kbf completion internal,peer=%x,kbf=%x,flags=%d,kbf_thread=%x,cur_thread=%d",
             m.sw_peer_id,
             (uint32_t)(uintptr_t)m.buf,
             m.keep,
             m.buf != nullptr ? m.buf->owner_thread : 0xFFu,
             cmnos_thread_get_current_id());
    if (m.cb != nullptr)
        m.cb(m.cb_arg, peer, m.buf, status, nullptr);
    if (!m.keep && m.buf != nullptr)
        wlan_mgmt_buf_free(m.buf);
    if (m.desc != nullptr)
        tx_send_lframe_desc_release(nullptr, nullptr, ctx_of(m.pdev), m.desc);
}

/* Runs the completion on the buffer's owner thread: in place, or as
 * message 31.  0, or 2 when no message could be had (the completion then
 * runs here so that nothing is lost). */
uint32_t cmpl_deliver(const wal_local_cmpl_msg &m)
{
    const uint32_t owner = m.buf != nullptr ? m.buf->owner_thread : 0xFFu;
    cmnos_thread_blk *t = owner != 0xFFu ? cmnos_thread_get_by_id(owner) : nullptr;
    WLAN_LOG(WAL_LF_LOG_MODULE,
             WAL_LF_LOG_INFO,
             "LOCAL kbf completion msg:peer_id=%x,kbf=%x,flag=%d,kbf_thread=%x,cur_thread=%d,target_thread=%x",
             m.sw_peer_id,
             (uint32_t)(uintptr_t)m.buf,
             m.keep,
             owner,
             cmnos_thread_get_current_id(),
             t != nullptr ? t->thread_id : 0xFFu);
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

wal_local_cmpl_msg cmpl_of(const wal_local_send_req &r, uint32_t status, lframe_desc *d)
{
    wal_local_cmpl_msg m{};
    m.pdev = r.pdev;
    m.sw_peer_id = r.sw_peer_id;
    m.buf = r.buf;
    m.keep = (r.req_flags & WAL_LOCAL_REQ_KEEP_BUF) != 0;
    m.cb_arg = r.cb_arg;
    m.cb = r.cb;
    m.status = status;
    m.desc = d;
    return m;
}

/* The MAC's hand-off port finished a frame (the pdev's thread). */
void air_done(void *ctx, uint32_t status, uint32_t ppdu_id, int32_t ack_rssi)
{
    (void)ppdu_id, (void)ack_rssi;
    auto *d = static_cast<lframe_desc *>(ctx);
    local_frame_handle_completion(d->owner_pdev, d, status);
}

/* Takes a descriptor, fills it and the MSDU descriptor, and hands the
 * frame on: 0, or the refusal (nothing taken then). */
uint32_t send_internal(const wal_local_send_req &r, wal_peer *peer)
{
    wal_pdev *pdev = r.pdev;
    const bool is_data = (r.seq_is_data & 1u) != 0;
    if (peer != nullptr && (peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS))
        return WAL_LOCAL_ST_PEER_GONE;
    if (peer != nullptr && peer->pdev != nullptr && peer->pdev != pdev)
        return WAL_LOCAL_ST_MISMATCH;
    const uint32_t len = kbf_len(r.buf);
    if (len == 0)
        return WAL_LOCAL_ST_REFUSED;
    const uint8_t *frame = kbf_frame(r.buf);
    const uint16_t fc = (uint16_t)(frame[0] | (len >= 2 ? frame[1] << 8 : 0));
    uint32_t buffer_id = WAL_BUFFERID_LOCAL_MGMT;
    if (is_data)
        buffer_id = WAL_BUFFERID_LOCAL_DATA;
    else if (r.tid == WAL_MLO_MGMT_TID)
        buffer_id = WAL_BUFFERID_TX_MLO_MGMT_EXP;
    else if (r.tid == TID_PROBE)
        buffer_id = WAL_BUFFERID_LOCAL_MGMT_TID18;
    wal_tx_pdev_ctx *ctx = ctx_of(pdev);
    /* Not counted against the peer: the completion finds its peer again by
     * sw_peer_id, which may name another peer by then. */
    lframe_desc *d = tx_send_lframe_desc_alloc(nullptr, nullptr, ctx, buffer_id);
    if (d == nullptr)
        return WAL_LOCAL_ST_NO_DESC;
    const uint32_t seq = r.seq_is_data >> 1;
    d->flags = WAL_LFRAME_F_VALID | (seq & 0xFFFFu) << 16;
    if (!(r.req_flags & WAL_LOCAL_REQ_KEEP_BUF))
        d->flags |= WAL_LFRAME_F_FREE_BUF;
    const bool special = !is_data && ((frame[0] == 0x50) || (frame[0] == 0xD0 && r.tid == TID_PROBE));
    if (special)
        d->flags |= WAL_LFRAME_F_SPECIAL;
    d->id = (uint16_t)(buffer_id | (r.tid & 0x1Fu) << 9);
    d->rate_lo = r.rate_lo;
    d->rate_hi = r.rate_hi;
    d->fc = fc;
    if (len >= 24)
        d->seq |= (uint32_t)((frame[22] | frame[23] << 8) >> 4 & 0xFFFu) << 6;
    d->sw_peer_id = (uint16_t)r.sw_peer_id;
    d->cb = r.cb;
    d->cb_arg = r.cb_arg;
    d->buf = r.buf;
    d->owner_pdev = pdev;

    wal_local_msdu_desc m{};
    m.fc = fc;
    m.len = len;
    m.w08 = 0x600;
    m.w0c = (pdev->mac_id & 0xFu) | (r.tid & 0x1Fu) << 4 | (is_data ? 0u : 1u << 14) | (buffer_id & 0x1Fu) << 15 |
            (special ? 1u << 21 : 0u);
    m.desc_index = wal_tx_lframe_desc_index(ctx, d) & 0x3FFFu;
    uint32_t enq_flags = WAL_LOCAL_ENQ_F_ALWAYS;
    if (frame[0] == 0x50 && (r.tid == TID_PROBE || r.tid == 19))
        enq_flags |= WAL_LOCAL_ENQ_F_PROBE_RESP;
    g_enq.count++;
    g_enq.msdu = m;
    g_enq.flags = enq_flags;
    g_enq.tid = r.tid;

    const uint64_t rate = (uint64_t)r.rate_hi << 32 | r.rate_lo;
    const uint32_t st = wal_tx_air_send(pdev, frame, len, r.tid, rate, air_done, d);
    if (st != 0) {
        tx_send_lframe_desc_release(nullptr, nullptr, ctx, d);
        return WAL_LOCAL_ST_NO_DESC;
    }
    if (!is_data && frame[0] != 0x50 && frame[0] != 0x80)
        WLAN_LOG(WAL_LF_LOG_MODULE,
                 WAL_LF_LOG_INFO,
                 "DBG WAL_DBGID_TX_MGMT_DESCID_SEQ_TYPE_LEN vdev_id=%d mac_id=%d cookie=0x%x seq_num=%d type=0x%x "
                 "len=0x%x tid_flg=0x%x",
                 peer != nullptr && peer->vdev != nullptr ? 0u : 0xFFu,
                 pdev->mac_id,
                 m.desc_index,
                 seq,
                 fc,
                 len,
                 r.tid);
    return 0;
}

/* The handler's work on the owner thread: 0 sent, else the refusal.  A
 * refusal of a posted request completes the frame with status 2, or 7
 * for a peer that is gone or migrating; one run in place only returns
 * its status (the buffer stays the caller's).  peer_hint is the caller's
 * handle of a request run in place. */
uint32_t handle_req(const wal_local_send_req &r, wal_peer *peer_hint, bool posted)
{
    wal_peer *peer = nullptr;
    uint32_t st = 0;
    if (r.sw_peer_id != NO_PEER) {
        qcache_peer *q = _wal_get_qcache_peer(r.sw_peer_id);
        if (q == nullptr && peer_hint == nullptr) {
            st = WAL_LOCAL_ST_REFUSED;
        } else if (q != nullptr && (q->qpeer_flags & QPEER_F_MIGRATING)) {
            /* The WAL peer keeps no address: the words are 0. */
            WLAN_LOG(WAL_LF_LOG_MODULE,
                     WAL_LF_LOG_ERR,
                     "send local buffer fail: sw_peer_id=%d migration in progress mac_addr_31_0=%x "
                     "mac_addr_47_32=%x",
                     r.sw_peer_id,
                     0u,
                     0u);
            st = WAL_LOCAL_ST_MISMATCH;
        } else {
            peer = peer_hint != nullptr ? peer_hint : q->peer;
        }
    }
    if (st == 0)
        st = send_internal(r, peer);
    if (st == 0)
        return 0;
    WLAN_LOG(WAL_LF_LOG_MODULE, WAL_LF_LOG_ERR, "send local buffer fail: status=%x, flags=%x", st, r.req_flags);
    if (posted)
        cmpl_deliver(cmpl_of(r,
                             st == WAL_LOCAL_ST_MISMATCH || st == WAL_LOCAL_ST_PEER_GONE ? WAL_LOCAL_ST_PEER_GONE
                                                                                         : WAL_LOCAL_ST_NO_DESC,
                             nullptr));
    return st == WAL_LOCAL_ST_MISMATCH ? WAL_LOCAL_ST_PEER_GONE : st;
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
    r.req_flags = req_flags;
    r.flags2 = flags2;
    if (cb != nullptr) {
        r.cb_arg = cb->arg;
        r.cb = cb->cb;
    }
    r.rate_lo = (uint32_t)rate;
    r.rate_hi = (uint32_t)(rate >> 32);
    uint32_t seq = 0;
    if (peer != nullptr && flags2 != 0xFFFFFFFFu && (flags2 & (3u << 25)))
        seq = ++peer->local_seq;
    r.seq_is_data = seq << 1 | (is_data ? 1u : 0u);
    cmnos_thread_blk *t = send_thread(pdev, is_data);
    if (on_thread(t))
        return handle_req(r, peer, false);
    void *p = cmnos_thread_msg_reserve(t, WAL_LOCAL_SEND_MSG_ID, sizeof(r));
    if (p == nullptr) {
        WLAN_LOG(WAL_LF_LOG_MODULE,
                 WAL_LF_LOG_ERR,
                 "Deliver LOCAL buffer sending msg failure: tid=%x,peer=%x,kbf=%x,flag=%d,target_thread=%x, is_data:%x",
                 tid,
                 r.sw_peer_id,
                 (uint32_t)(uintptr_t)buf,
                 req_flags,
                 t->thread_id,
                 is_data ? 1u : 0u);
        return WAL_LOCAL_ST_NO_DESC;
    }
    memcpy(p, &r, sizeof(r));
    cmnos_thread_msg_post(t);
    return 0;
}

}  // namespace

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

void local_frame_handle_completion(wal_pdev *pdev, lframe_desc *desc, uint32_t status)
{
    if (desc == nullptr)
        return;
    wal_local_cmpl_msg m{};
    m.pdev = pdev;
    m.sw_peer_id = desc->sw_peer_id;
    m.buf = desc->buf;
    m.keep = (desc->flags & WAL_LFRAME_F_FREE_BUF) == 0;
    m.cb_arg = desc->cb_arg;
    m.cb = desc->cb;
    m.status = status;
    m.desc = desc;
    WLAN_LOG(WAL_LF_LOG_MODULE,
             WAL_LF_LOG_INFO,
             "local_frame_handle_completion: thread=%d/%d, status=%d",
             m.buf != nullptr ? m.buf->owner_thread : 0xFFu,
             cmnos_thread_get_current_id(),
             status);
    cmpl_deliver(m);
}

uint32_t local_frame_handle_completion_tqm(wal_pdev *pdev, const uint32_t *rel)
{
    if (rel == nullptr)
        return WAL_LOCAL_ST_REFUSED;
    const uint32_t cookie = rel[1] >> 12;
    const uint32_t index = cookie & 0x1FFFu, chip = (cookie >> 13) & 7u, buffer_id = (cookie >> 16) & 0xFu;
    const wal_soc *soc = wal_soc_get();
    const uint32_t my_chip = soc != nullptr ? soc->chip_id & 7u : 0u;
    if (chip != my_chip) {
        WLAN_LOG(WAL_LF_LOG_MODULE,
                 WAL_LF_LOG_INFO,
                 "local_frame_handle_completion_tqm ipc_send: src_chip_id=%d, my_chip_id=%d, cookie:0x%x\n",
                 chip,
                 my_chip,
                 cookie);
        g_tqm_foreign++;
        return WAL_LOCAL_ST_REFUSED;
    }
    lframe_desc *d = wal_tx_get_lframe_desc(pdev, index, buffer_id, 0);
    /* The cookie comes from the hardware or a partner: a descriptor it
     * does not name, or one not sent via the TQM, is dropped. */
    if (d == nullptr || d->buf == nullptr || !(d->flags & WAL_LOCAL_FRAME_DESC_FLAG_VIA_TQM) ||
        WAL_LFRAME_ID_BUF(d) != buffer_id) {
        cmnos_error_trace_record();
        return WAL_LOCAL_ST_REFUSED;
    }
    const uint32_t reason = (rel[2] >> 13) & 0xFu;
    local_frame_handle_completion(pdev, d, reason == 0 ? WAL_LOCAL_ST_OK : WAL_LOCAL_ST_TQM_RELEASED);
    return 0;
}

uint32_t local_frame_tqm_foreign_count(void) { return g_tqm_foreign; }

const wal_local_enq_rec *wal_local_enq_rec_get(void) { return &g_enq; }

uint32_t wal_local_frame_send_with_rate(wal_pdev *pdev, wal_peer *peer, uint32_t tid, kbf *buf, uint32_t req_flags,
                                        const wal_local_cb *cb, uint64_t rate, uint32_t seq_flags, uint32_t flags2)
{
    (void)seq_flags;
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
    return wal_local_frame_send_with_rate(
        pdev, peer, tid, buf, req_flags, cb, WAL_RATE_DEFAULT, 0xFFFFFFFFu, 0xFFFFFFFFu);
}

uint32_t wal_local_data_frame_send_with_rate(wal_pdev *pdev, wal_peer *peer, uint32_t tid, kbf *buf, uint32_t req_flags,
                                             const wal_local_cb *cb, uint64_t rate, uint32_t flags2)
{
    if (buf == nullptr) {
        WLAN_LOG(WAL_LF_LOG_MODULE, WAL_LF_LOG_ERR, "local_data drop , kbf null");
        return WAL_LOCAL_ST_REFUSED;
    }
    if (pdev == nullptr || pdev->tx_ctx == nullptr || !data_tid_ok(tid))
        return WAL_LOCAL_ST_REFUSED;
    return deliver(pdev, peer, tid, buf, req_flags, cb, rate, flags2, true);
}

uint32_t wal_mgmt_tx_compl_type(uint32_t tx_status)
{
    if (tx_status == 0)
        return 0;
    return tx_status == WAL_TX_STATUS_NO_ACK ? 3u : 1u;
}
