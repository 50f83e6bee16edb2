/*
 * The recipient side of block-ack agreements (see blockack.h): the receive
 * window set-up on "WLAN RT0" (thread message 196), the recipient state
 * machine that answers ADDBA Requests and follows the completion of the
 * ADDBA Response and of the recipient's DELBA, and the receive window limit
 * coexistence sets per peer.
 *
 * The window set-up touches only the window code and the reorder queue;
 * the state machine only rx_st_bmap, addba_rsp_pend and the stored
 * request.  A request that finds the peer not yet connected is stored and
 * replayed by the peer's connection event (blockack.cpp).
 */
#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "wal/blockack.h"
#include "wal/blockack_internal.h"
#include "wal/mlo_blockack.h"
#include "wal/wal_ast.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_ctrl.h"

#define BA_LOG_MOD 7u
#define BA_LOG_INFO 3u

namespace {

uint16_t g_win_code[WAL_PEER_MAX_SW_PEER_ID];

void set_rx_state(ba_peer_handle *ba, uint32_t tid, uint32_t st)
{
    ba->rx_st_bmap = (ba->rx_st_bmap & ~(3u << (2 * tid))) | (st & 3u) << (2 * tid);
}

/* The largest window the peer's capabilities allow: 1024 for an EHT peer,
 * 256 for an HE peer, 64 below HE. */
uint32_t peer_cap_window(const wal_peer *peer)
{
    const qcache_peer *q = ba_qp(peer);
    const uint32_t t = q != nullptr ? q->type_flags : 0u;
    if (t & QPEER_T_EHT)
        return 1024u;
    return (t & QPEER_T_HE) ? 256u : 64u;
}

/* The TID's reorder queue takes the window and mode, the queue found by
 * the vdev's address when the vdev asks for it (flags2 bit 6), else by the
 * peer's. */
void reo_queue_set(wal_peer *peer, uint32_t tid, uint32_t mode, uint32_t win)
{
    uint8_t mac[6] = {};
    if (peer->vdev != nullptr && (peer->vdev->flags2 & (1u << 6)))
        memcpy(mac, peer->vdev->mac_addr, 6);
    else
        (void)wal_peer_get_mac_addr_dbg(peer, mac);
    (void)wal_ast_update_reo_queue(peer->pdev, mac, 1u << tid, 0, 0, tid, mode, win);
}

uint32_t our_window(const wal_peer *peer)
{
    const wal_ba_vdev_cfg *v = wal_ba_vdev_cfg_get(peer->vdev);
    const uint32_t ours = v != nullptr && v->window != 0 ? v->window : 64u;
    const uint32_t cap = peer_cap_window(peer);
    return ours < cap ? ours : cap;
}

/* The window of a session the peer asked for with their buffer size (0:
 * the recipient chooses): the smaller of theirs and ours, at least 1. */
uint32_t session_window(const wal_peer *peer, uint32_t theirs)
{
    const uint32_t ours = our_window(peer);
    const uint32_t win = theirs != 0 && theirs < ours ? theirs : ours;
    return win != 0 ? win : 1u;
}

/* TIDs 8-15 name traffic streams: a session on one needs a stream the
 * peer has admitted. */
bool tid_admitted(const wal_peer *peer, uint32_t tid)
{
    if (tid < 8)
        return true;
    const wal_wmmac_ctx *ts = wal_wmmac_ctx_of(peer);
    if (ts == nullptr)
        return false;
    for (uint32_t ac = 0; ac < WAL_WMM_ACS; ac++)
        if (ts->medium_time[ac] != 0)
            return true;
    return false;
}

void answer(ba_peer_handle *ba, wal_peer *peer, uint32_t tid, const wal_ba_rx_evt *e)
{
    const qcache_peer *q = ba_qp(peer);
    if (ba_conn_st(q) == 0) {
        ba->stored_req[0] = e->w0;
        ba->stored_req[1] = e->w1;
        ba->stored_req[2] = e->w2;
        ba->stored_req[3] = (uint16_t)(e->id | e->zero << 8);
        ba->flags = (ba->flags & ~(0xFFu << WAL_BA_F_STORED_TID_SHIFT)) | (tid & 0xFFu) << WAL_BA_F_STORED_TID_SHIFT |
                    WAL_BA_F_REQ_STORED;
        WLAN_LOG(BA_LOG_MOD, BA_LOG_INFO, "BA_RX_SM: BA ignored as QPEER is not in connected state");
        return;
    }
    ba->flags &= ~WAL_BA_F_REQ_STORED;
    const uint32_t theirs = e->w0 & 0x7FFFu;
    const uint32_t ours = our_window(peer);
    const uint32_t win = session_window(peer, theirs);
    WLAN_LOG(BA_LOG_MOD, BA_LOG_INFO, "BA_RX_SM: their_buf_size:%d, our_buf_size:%d", theirs, ours);
    const uint32_t token = e->w1 & 0xFFu;
    const uint32_t rsp_code = ba->flags >> WAL_BA_F_RSP_CODE_SHIFT;
    const uint32_t policy = (e->w0 >> 15) & 1u;
    if (!tid_admitted(peer, tid)) {
        (void)wal_ba_send_addba_rsp(peer, tid, win, token, WAL_BA_STATUS_DECLINED);
        WLAN_LOG(BA_LOG_MOD, BA_LOG_INFO, "BA_RX_SM: BA refused: tid %d has no admitted stream", tid);
        return;
    }
    if (!ba_aggr(peer) || !ba_qos_en(q) || rsp_code != 0 || policy == 0) {
        (void)wal_ba_send_addba_rsp(peer, tid, win, token, WAL_BA_STATUS_DECLINED);
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_INFO,
                 "BA_RX_SM: BA refused: peer 0x%x, mac %x, tid %d, aggr %d, qos_en %d, rsp_code %d ba_policy %d",
                 ba_w(peer),
                 ba_mac_word(peer),
                 tid,
                 ba_aggr(peer),
                 ba_qos_en(q),
                 rsp_code,
                 policy);
        return;
    }
    if (wal_rx_ba_reorder_setup(peer, tid, e->w2, win) != 0) {
        (void)wal_ba_send_addba_rsp(peer, tid, win, token, WAL_BA_STATUS_DECLINED);
        return;
    }
    if (wal_ba_send_addba_rsp(peer, tid, win, token, rsp_code) != 0) {
        set_rx_state(ba, tid, WAL_BA_RX_RSP_QUEUED);
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_INFO,
                 "BA_RX_SM: addba_resp queued: peer 0x%x, mac %x, tid %d, ssn %d, rc %d",
                 ba_w(peer),
                 ba_mac_word(peer),
                 tid,
                 e->w2,
                 rsp_code);
    } else {
        set_rx_state(ba, tid, WAL_BA_RX_IDLE);
        wal_ba_rx_teardown(peer, tid);
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_INFO,
                 "BA_RX_SM: addba_resp gen failed: peer 0x%x, mac %x, tid %d, ssn %d, rc %d",
                 ba_w(peer),
                 ba_mac_word(peer),
                 tid,
                 e->w2,
                 rsp_code);
    }
}

/* An established session ends: the reorder state goes and the host gets
 * the delete indication. */
void end_session(ba_peer_handle *ba, wal_peer *peer, uint32_t tid)
{
    wal_ba_rx_teardown(peer, tid);
    set_rx_state(ba, tid, WAL_BA_RX_IDLE);
    wal_ba_htt_post(peer, WAL_BA_HTT_DEL, (uint16_t)tid);
}

}  // namespace

void wal_ba_htt_post(wal_peer *peer, uint32_t type, uint16_t value)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(WLAN_THREAD_ID_HIF);
    uint8_t *m = t != nullptr ? (uint8_t *)cmnos_thread_msg_reserve(t, WAL_BA_HTT_MSG_ID, 8) : nullptr;
    if (m == nullptr || peer == nullptr)
        return;
    memset(m, 0, 8);
    m[0] = (uint8_t)type;
    m[2] = (uint8_t)peer->sw_peer_id;
    m[3] = (uint8_t)(peer->sw_peer_id >> 8);
    m[4] = (uint8_t)value;
    m[5] = (uint8_t)(value >> 8);
    cmnos_thread_msg_post(t);
}

/* ---- receive window set-up ------------------------------------------------------------------ */

void wal_ba_rx_evt_post(wal_peer *peer, uint32_t tid, const wal_ba_rx_evt *evt)
{
    if (peer == nullptr || evt == nullptr)
        return;
    cmnos_thread_blk *t = cmnos_thread_get_by_id(WLAN_THREAD_ID_RT0);
    wal_ba_rx_msg m = {peer->sw_peer_id, (uint8_t)tid, 0, *evt};
    void *p = t != nullptr ? cmnos_thread_msg_reserve(t, WAL_BA_RX_SETUP_MSG_ID, sizeof(m)) : nullptr;
    if (p == nullptr)
        return;
    memcpy(p, &m, sizeof(m));
    cmnos_thread_msg_post(t);
}

void wal_ba_rx_setup_msg(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    wal_ba_rx_msg m;
    if (payload == nullptr || length < sizeof(m))
        return;
    memcpy(&m, payload, sizeof(m));
    qcache_peer *q = _wal_get_qcache_peer(m.sw_peer_id);
    if (q == nullptr || q->peer == nullptr || (q->qpeer_flags & QPEER_F_DELETING) || m.tid >= WAL_BA_MAX_TIDS)
        return;
    wal_ml_rx_setup_block_ack(q->peer, m.tid, &m.evt);
}

void wal_ba_rx_win_update(qcache_peer *q, uint32_t tid, uint32_t window)
{
    if (q == nullptr || q->sw_peer_id >= WAL_PEER_MAX_SW_PEER_ID)
        return;
    const uint32_t code = window <= 64 ? 0u : window <= 256 ? 1u : window <= 512 ? 2u : 3u;
    /* TIDs above 7 use the BE field. */
    const uint32_t ac = ba_tid_ac(tid);
    const uint32_t sh = 2 * (ac < 4 ? ac : 0u);
    g_win_code[q->sw_peer_id] = (uint16_t)((g_win_code[q->sw_peer_id] & ~(3u << sh)) | code << sh);
    WLAN_LOG(BA_LOG_MOD,
             BA_LOG_INFO,
             "RX Update BA Win Size: SW peer ID = %d, tid_num = %d, buf_size = %d",
             q->sw_peer_id,
             tid,
             window);
}

uint32_t wal_ba_rx_win_code(const qcache_peer *q)
{
    return q != nullptr && q->sw_peer_id < WAL_PEER_MAX_SW_PEER_ID ? g_win_code[q->sw_peer_id] : 0u;
}

void wal_ml_rx_setup_block_ack(wal_peer *peer, uint32_t tid, const wal_ba_rx_evt *evt)
{
    qcache_peer *q = ba_qp(peer);
    if (q == nullptr || evt == nullptr || tid >= WAL_BA_MAX_TIDS)
        return;
    WLAN_LOG(BA_LOG_MOD, BA_LOG_INFO, "RX setup block-ack peer:0x%x ba_event type:%d", ba_w(peer), evt->id);
    if (ba_conn_st(q) == 0)
        return;
    uint32_t win = 0, ssn = 0, start = 0;
    if (evt->id == WAL_BA_RX_EV_TEARDOWN) {
        win = 1;
    } else if (evt->id == WAL_BA_RX_EV_START) {
        if (!tid_admitted(peer, tid))
            return; /* the request is refused */
        const uint32_t theirs = evt->w0 & 0x7FFFu;
        const uint32_t ours = our_window(peer);
        win = session_window(peer, theirs);
        ssn = evt->w2;
        start = 1;
        WLAN_LOG(BA_LOG_MOD, BA_LOG_INFO, "RX_BA_LOG our_buf_size %d their_buf_size %d buf_size %d", ours, theirs, win);
    }
    wal_ba_rx_win_update(q, tid, win);
    if ((q->qpeer_flags & QPEER_F_ML_LINK) && q->ml_peer != nullptr) {
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_INFO,
                 "MLO_BA_LOG wal_ml_rx_setup_block_ack calling wal_ml_peer_send_ipc_ba_rx_setup peer 0x%x",
                 ba_w(peer));
        wal_ml_peer_send_ipc_ba_rx_setup(peer, tid, ssn, win, start, 1);
    }
    reo_queue_set(peer, tid, 1, win);
}

void wal_peer_rx_ba_set_partner_params(wal_peer *peer, uint32_t tid, uint32_t seq_st, uint32_t win_sz, uint32_t state)
{
    (void)seq_st;
    qcache_peer *q = ba_qp(peer);
    if (q == nullptr || tid >= WAL_BA_MAX_TIDS)
        return;
    const uint32_t win = win_sz > WAL_BA_RX_PARTNER_MAX_WINDOW ? WAL_BA_RX_PARTNER_MAX_WINDOW : win_sz;
    wal_ba_rx_win_update(q, tid, win);
    reo_queue_set(peer, tid, state & 1u, win);
}

/* ---- recipient machine ---------------------------------------------------------------------- */

void wal_ba_rx_sm_event(wal_peer *peer, uint32_t tid, const wal_ba_rx_evt *evt)
{
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    if (ba == nullptr || evt == nullptr || tid >= WAL_BA_MAX_TIDS)
        return;
    const uint32_t st = ba_rx_state(ba, tid);
    const uint32_t f = evt->w0 & 0xFFu;
    const bool log = wal_ba_global_cfg_get()->log_on != 0;
    if (log)
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_INFO,
                 "BA_RX_SM: Entry :peerid=%d tid_num=%d state=%d event=%d",
                 peer->sw_peer_id,
                 tid,
                 st,
                 evt->id);
    switch (st) {
    case WAL_BA_RX_IDLE:
        if (evt->id == WAL_BA_RX_EV_START)
            answer(ba, peer, tid, evt);
        break;
    case WAL_BA_RX_RSP_QUEUED:
        if (evt->id == WAL_BA_RX_EV_SEND_COMPLETE && (f & 1u)) {
            set_rx_state(ba, tid, WAL_BA_RX_ESTABLISHED);
            WLAN_LOG(BA_LOG_MOD,
                     BA_LOG_INFO,
                     "RX_BA_LOG: ADDBA rsp send successful: peer 0x%x, mac %x, tid %d",
                     ba_w(peer),
                     ba_mac_word(peer),
                     tid);
        } else if (evt->id == WAL_BA_RX_EV_TEARDOWN || (evt->id == WAL_BA_RX_EV_SEND_FAIL && (f & 1u))) {
            wal_ba_rx_teardown(peer, tid);
            set_rx_state(ba, tid, WAL_BA_RX_IDLE);
            if (f & 1u) {
                WLAN_LOG(BA_LOG_MOD,
                         BA_LOG_INFO,
                         "BA_RX_SM: ADDBA rsp fail: peer 0x%x, mac %x, tid %d",
                         ba_w(peer),
                         ba_mac_word(peer),
                         tid);
                wal_ba_send_delba(peer, tid, 0, WAL_BA_STATUS_DECLINED);
            }
        } else if (evt->id == WAL_BA_RX_EV_START) {
            wal_ba_rx_teardown(peer, tid);
            set_rx_state(ba, tid, WAL_BA_RX_IDLE);
            WLAN_LOG(BA_LOG_MOD,
                     BA_LOG_INFO,
                     "BA_RX_SM: BA restarting: peer 0x%x, mac %x, tid %d",
                     ba_w(peer),
                     ba_mac_word(peer),
                     tid);
            answer(ba, peer, tid, evt);
        }
        break;
    case WAL_BA_RX_ESTABLISHED:
        if (evt->id == WAL_BA_RX_EV_SEND_COMPLETE) {
            if (f & 2u)
                WLAN_LOG(BA_LOG_MOD,
                         BA_LOG_INFO,
                         "BA_RX_SM: DELBA send successful: peer 0x%x, mac %x, tid %d",
                         ba_w(peer),
                         ba_mac_word(peer),
                         tid);
            end_session(ba, peer, tid);
        } else if (evt->id == WAL_BA_RX_EV_START) {
            end_session(ba, peer, tid);
            answer(ba, peer, tid, evt);
        } else if (evt->id == WAL_BA_RX_EV_TEARDOWN) {
            if (f & 1u)
                wal_ba_send_delba(peer, tid, 0, evt->w1);
            else
                end_session(ba, peer, tid);
        }
        break;
    default: break;
    }
    if (log)
        WLAN_LOG(BA_LOG_MOD, BA_LOG_INFO, "BA_RX_SM : Exit : state=%d", ba_rx_state(ba, tid));
}

uint32_t wal_ba_rx_state(const wal_peer *peer, uint32_t tid)
{
    const ba_peer_handle *ba = wal_ba_peer_handle(peer);
    return ba != nullptr && tid < WAL_BA_MAX_TIDS ? ba_rx_state(ba, tid) : 0u;
}

uint32_t wal_ba_send_addba_rsp(wal_peer *peer, uint32_t tid, uint32_t window, uint32_t token, uint32_t status)
{
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    const wal_ba_vdev_cfg *v = peer != nullptr ? wal_ba_vdev_cfg_get(peer->vdev) : nullptr;
    qcache_peer *q = ba_qp(peer);
    if (ba == nullptr || v == nullptr || q == nullptr || !wal_ba_sender_registered())
        return 0;
    const wal_ba_global_cfg *g = wal_ba_global_cfg_get();
    const uint32_t ac = ba_tid_ac(tid);
    uint32_t cand = ac < 4 ? v->amsdu_ac[ac] : 0u;
    if ((g->flags & WAL_BA_GF_PEER_AMSDU) && (peer->flags & 0x30u) == 0x10u && !(peer->flags & 0x40u))
        cand = 1;
    uint32_t amsdu = cand > 1 ? (v->amsdu_supported & 1u) : 0u;
    if (g->flags & WAL_BA_GF_24G_AMSDU) {
        const wal_vdev *vd = peer->vdev;
        const uint32_t mhz = vd->vdev_type == 6 && vd->pdev != nullptr ? vd->pdev->cur_chan.mhz
                                                                       : (vd->bss != nullptr ? vd->bss->chan_freq : 0u);
        if (mhz >= 1 && mhz <= 2999 && !(q->type_flags & QPEER_T_HE))
            amsdu = 0;
    }
    uint32_t win = window;
    uint32_t q22 = 0;
    if (wal_peer_lookup_tid_info(peer, WAL_PEER_INFO_BA_RESTRICT, &q22) == WAL_KEY_OK && q22 != 0 && win > 32)
        win = 32;
    if (ba->rx_win_limit >= 2) {
        win = ba->rx_win_limit < win ? ba->rx_win_limit : win;
        amsdu = 0;
    } else if (ba->rx_win_limit == 1) {
        status = WAL_BA_STATUS_DECLINED;
        win = 1;
        amsdu = 0;
    }
    const uint16_t param = (uint16_t)(amsdu | 1u << 1 | (tid & 0xFu) << 2 | (win & 0x3FFu) << 6);
    const uint16_t ext = win >= 1024 ? (uint16_t)(0x100u | ((win >> 5) & 0xE0u)) : 0;
    const uint16_t params[3] = {param, (uint16_t)status, ext};
    const uint32_t queued = wal_ba_send(peer, WAL_BA_ACTION_ADDBA_RSP, token, params);
    if (queued != 0)
        ba->addba_rsp_pend |= (uint16_t)(1u << tid);
    WLAN_LOG(BA_LOG_MOD, BA_LOG_INFO, "wal_ba_send_addba_rsp: amsdusupported=%d, buffersize=%d", amsdu, win);
    return queued;
}

void wal_ba_rx_teardown(wal_peer *peer, uint32_t tid) { (void)wal_rx_ba_reorder_teardown(peer, tid); }

void wal_ba_post_tid_msgs(wal_peer *peer, uint32_t limit)
{
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    if (ba == nullptr || (peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS))
        return;
    ba->rx_win_limit = (uint8_t)limit;
    const qcache_peer *q = ba_qp(peer);
    const uint32_t rx_tids = q != nullptr ? q->tid_created_tidmask : 0u;
    for (uint32_t tid = 0; tid < WAL_BA_MAX_TIDS; tid++)
        if (rx_tids & (1u << tid))
            wal_ba_htt_post(peer, WAL_BA_HTT_DEL, (uint16_t)((limit & 0xFFu) << 4 | tid | 0x8000u));
}
