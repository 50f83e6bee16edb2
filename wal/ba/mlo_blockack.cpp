/*
 * Multi-link block-ack routing.  See mlo_blockack.h.
 */
#include "wal/mlo_blockack.h"
#include "wal/blockack_internal.h"
#include "wal/mlo_blockack_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ast.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_vdev.h"

#define MLBA_LOG_MOD 5u
#define MLBA_LOG_INFO 3u

namespace {

uint8_t g_err_cnt[WAL_PEER_MAX_SW_PEER_ID][8]; /* two 4-bit counts per byte */

uint32_t own_idx(const qcache_peer *q) { return (q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u; }
bool on_primary(const qcache_peer *q) { return wal_ml_peer_is_primary_link(q->ml_peer, own_idx(q)) != 0; }
uint32_t link_hw(const wal_ml_link &l) { return (l.link_word >> WAL_ML_LINK_HW_SHIFT) & 7u; }
bool link_valid(const wal_ml_link &l) { return (l.link_word & WAL_ML_LINK_VALID) != 0; }

void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void put32(uint8_t *p, uint32_t v)
{
    for (uint32_t i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}
uint32_t get16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t get32(const uint8_t *p) { return get16(p) | get16(p + 2) << 16; }

bool all_links_created(const wal_ml_peer *ml)
{
    const uint32_t valid = wal_ml_peer_valid_links(ml);
    return (uint32_t)__builtin_popcount(valid) >= wal_ml_peer_num_links(ml);
}

/* A receive set-up of a TID below 8 made before every link exists waits in
 * the station's partner block-ack slot of the TID, marked not yet applied;
 * the station's set-up applies it once a partner link reports its
 * parameters or creates the TID (wal_ml_peer_control.h). */
void rx_setup_store(wal_ml_peer *ml, uint32_t tid, uint32_t ssn, uint32_t window, uint32_t start)
{
    if (ml->mlo == nullptr || tid >= 8)
        return;
    ml->mlo->partner_ba[tid] = {ssn, window, (uint8_t)tid, WAL_ML_PARTNER_BA_PENDING, (uint8_t)(start & 1u), 0};
}

/* The common first eight bytes, towards the link of index dest_idx. */
void hdr(uint8_t *m, uint32_t type, const qcache_peer *q, uint32_t dest_idx, uint32_t tid)
{
    const wal_ml_peer *ml = q->ml_peer;
    m[0] = (uint8_t)type;
    m[1] = (uint8_t)(1u << link_hw(ml->links[dest_idx & 3u]));
    m[2] = (uint8_t)link_hw(ml->links[own_idx(q)]);
    m[3] = 0;
    put16(m + 4, wal_ml_peer_id_of(ml) & 0xFFFu);
    m[6] = (uint8_t)tid;
}

/* Sends m to the link of index dest_idx: false when there is no channel. */
bool route(wal_peer *peer, const qcache_peer *q, uint32_t dest_idx, const wal_mlo_ipc_msg *m)
{
    const uint32_t kind = m->bytes[0] == ML_BA_RX_SETUP_RT ? 1u : 0u;
    wal_mlo_ipc_desc *chan = wal_mlo_ipc_chan_get(peer->pdev, kind, link_hw(q->ml_peer->links[dest_idx & 3u]));
    if (chan == nullptr) {
        if (kind == 1)
            WLAN_LOG(MLBA_LOG_MOD, MLBA_LOG_INFO, "MLO_BA_LOG ipc_cfg is NULL ");
        else
            cmnos_error_trace_record();
        return false;
    }
    (void)wal_mlo_ipc_send(chan, m);
    return true;
}

void send_start_request(wal_peer *peer, const qcache_peer *q, uint32_t tid)
{
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    if (ba == nullptr)
        return;
    const uint64_t now = cmnos_time_ms();
    if (ba->last_start_req != 0 && (ba->last_start_req > now || now - ba->last_start_req < ML_BA_START_GAP_MS))
        return;
    ba->last_start_req = now;
    wal_mlo_ipc_msg m = {};
    const uint32_t pidx = wal_ml_peer_primary_idx(q->ml_peer) & 3u;
    hdr(m.bytes, ML_BA_TX_START_REQUEST, q, pidx, tid);
    m.bytes[7] = (uint8_t)pidx;
    WLAN_LOG(MLBA_LOG_MOD,
             MLBA_LOG_INFO,
             "MLO_BA_LOG wal_ml_peer_send_ipc_ba_start_setup_to_master_link send ML_BA_TX_START_REQUEST");
    (void)route(peer, q, pidx, &m);
}

void send_sm_event(wal_peer *peer, const qcache_peer *q, uint32_t tid, const wal_ba_tx_evt *e)
{
    wal_mlo_ipc_msg m = {};
    const uint32_t pidx = wal_ml_peer_primary_idx(q->ml_peer) & 3u;
    hdr(m.bytes, ML_BA_TX_SM_EVENT, q, pidx, tid);
    put32(m.bytes + 8, e->id);
    if (e->id == WAL_BA_TX_EV_SUCCESS) {
        put16(m.bytes + 12, e->w0);
        m.bytes[16] = (uint8_t)(e->w1 & 1u);
    } else if (e->id == WAL_BA_TX_EV_TEARDOWN) {
        put16(m.bytes + 20, e->w1);
    } else if (e->id == WAL_BA_TX_EV_FAILURE) {
        m.bytes[20] = (uint8_t)e->w0;
    } else {
        cmnos_error_trace_record();
    }
    m.bytes[24] = (uint8_t)pidx;
    WLAN_LOG(MLBA_LOG_MOD,
             MLBA_LOG_INFO,
             "MLO_BA_LOG wal_ml_peer_send_ipc_ba_tx_sm_event_to_master_link send ML_BA_TX_SM_EVENT event %d",
             e->id);
    (void)route(peer, q, pidx, &m);
}

/* The peer a partner message names through the link of index idx. */
wal_peer *link_peer(const wal_ml_link &l)
{
    const qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)wal_ml_link_sw_peer_id(&l));
    if (q == nullptr || q->peer == nullptr || (q->qpeer_flags & QPEER_F_DELETING))
        return nullptr;
    return q->peer;
}

/* The multi-link peer of the message: found through any local queue-cache
 * peer whose multi-link record carries the message's ml_peer_id. */
wal_ml_peer *ml_of_msg(const uint8_t *body)
{
    const uint32_t id = get16(body + 4) & 0xFFFu;
    wal_soc_peer_state *st = wal_soc_peer_state_get();
    if (st == nullptr || st->slots == nullptr)
        return nullptr;
    for (uint32_t i = 1; i < st->max_sw_peer_id; i++) {
        const qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)i);
        if (q != nullptr && ba_is_ml(q) && wal_ml_peer_id_of(q->ml_peer) == id)
            return q->ml_peer;
    }
    return nullptr;
}

void post_event(wal_peer *peer, uint32_t tid, const wal_ba_tx_evt &e) { wal_ba_tx_sm_post(peer, tid, &e); }

void rx_start_request(const uint8_t *b, uint32_t len)
{
    if (len < ML_BA_SHORT_BYTES || b[7] > 3 || b[6] >= WAL_BA_MAX_TIDS) {
        cmnos_error_trace_record();
        return;
    }
    WLAN_LOG(MLBA_LOG_MOD,
             MLBA_LOG_INFO,
             "MLO_BA_LOG wal_ml_peer_ipc_ba_start_setuplink_ids 0x%x dest_hw_link_id %d",
             b[1],
             b[2]);
    wal_ml_peer *ml = ml_of_msg(b);
    if (ml == nullptr)
        return;
    const wal_ml_link &l = ml->links[b[7]];
    if (!wal_ml_peer_is_primary_link(ml, b[7])) {
        cmnos_error_trace_record();
        return;
    }
    wal_peer *peer = link_peer(l);
    if (peer == nullptr)
        return;
    WLAN_LOG(MLBA_LOG_MOD,
             MLBA_LOG_INFO,
             "MLO_BA_LOG wal_ml_peer_ipc_ba_start_setup calling wal_ba_start peer 0x%x",
             ba_w(peer));
    post_event(peer, b[6], wal_ba_tx_evt{0, 0, WAL_BA_TX_EV_START, 0});
}

void rx_sm_event(const uint8_t *b, uint32_t len)
{
    if (len < ML_BA_EVT_BYTES || b[24] > 3 || b[6] >= WAL_BA_MAX_TIDS) {
        cmnos_error_trace_record();
        return;
    }
    wal_ml_peer *ml = ml_of_msg(b);
    if (ml == nullptr || !link_valid(ml->links[b[24]]))
        return;
    if (!wal_ml_peer_is_primary_link(ml, b[24])) {
        cmnos_error_trace_record();
        return;
    }
    wal_peer *peer = link_peer(ml->links[b[24]]);
    if (peer == nullptr)
        return;
    const uint32_t id = get32(b + 8);
    wal_ba_tx_evt e = {0, 0, (uint8_t)id, 0};
    if (id == WAL_BA_TX_EV_TEARDOWN) {
        e.w1 = (uint16_t)get16(b + 20);
    } else if (id == WAL_BA_TX_EV_FAILURE) {
        e.w0 = b[20];
    } else if (id == WAL_BA_TX_EV_SUCCESS) {
        const uint32_t win = get16(b + 12);
        e.w0 = (uint16_t)(win > ML_BA_MAX_WINDOW ? ML_BA_MAX_WINDOW : win);
        e.w1 = (uint16_t)(b[16] & 1u);
    } else {
        cmnos_error_trace_record();
        return;
    }
    post_event(peer, b[6], e);
}

void rx_send_setup(const uint8_t *b, uint32_t len)
{
    if (len < ML_BA_SETUP_BYTES || b[24] > 3 || b[6] >= WAL_BA_MAX_TIDS) {
        cmnos_error_trace_record();
        return;
    }
    wal_ml_peer *ml = ml_of_msg(b);
    if (ml == nullptr || !link_valid(ml->links[b[24]]))
        return;
    wal_peer *peer = link_peer(ml->links[b[24]]);
    if (peer == nullptr)
        return;
    uint32_t win = get32(b + 12);
    if (win > ML_BA_MAX_WINDOW)
        win = ML_BA_MAX_WINDOW;
    (void)wal_tx_send_ba_ctrl_frame(
        peer, b[6], get32(b + 8) & 0xFFFu, win, get32(b + 16) != 0 ? 1u : 0u, get32(b + 20) != 0 ? 1u : 0u);
}

void rx_rx_setup(const uint8_t *b, uint32_t len)
{
    const bool rt = b[0] == ML_BA_RX_SETUP_RT;
    if (len < ML_BA_RX_SETUP_BYTES) {
        if (rt)
            WLAN_LOG(MLBA_LOG_MOD,
                     MLBA_LOG_INFO,
                     "MLO_BA_LOG num_bytes less then the sizeof ml_ba_rx_setup_ipc_msg + ipc_msg_hdr");
        else
            cmnos_error_trace_record();
        return;
    }
    if (b[20] > 3) {
        if (rt)
            WLAN_LOG(MLBA_LOG_MOD, MLBA_LOG_INFO, "MLO_BA_LOG link_idx is greater than the MAX_MLO_LINKS");
        else
            cmnos_error_trace_record();
        return;
    }
    if (b[6] >= WAL_BA_MAX_TIDS)
        return;
    wal_ml_peer *ml = ml_of_msg(b);
    if (ml == nullptr || !link_valid(ml->links[b[20]]))
        return;
    wal_peer *peer = link_peer(ml->links[b[20]]);
    if (peer == nullptr)
        return;
    wal_peer_rx_ba_set_partner_params(peer, b[6], get32(b + 8), get32(b + 12), get32(b + 16) != 0 ? 1u : 0u);
}

void rx_teardown(const uint8_t *b, uint32_t len)
{
    if (len < ML_BA_SHORT_BYTES || b[7] > 3 || b[6] >= WAL_BA_MAX_TIDS) {
        cmnos_error_trace_record();
        return;
    }
    wal_ml_peer *ml = ml_of_msg(b);
    if (ml == nullptr || !link_valid(ml->links[b[7]]))
        return;
    wal_peer *peer = link_peer(ml->links[b[7]]);
    if (peer != nullptr)
        wal_ba_tx_teardown(peer, b[6]);
}

}  // namespace

/* ---- message 68 ---------------------------------------------------------------------------------- */

void wal_ml_ba_tx_sm_trigger(const void *payload, uint32_t length)
{
    wal_ml_ba_sm_msg m = {};
    if (payload == nullptr || length < sizeof(m))
        return;
    memcpy(&m, payload, sizeof(m));
    qcache_peer *e = _wal_get_qcache_peer(m.sw_peer_id);
    if (e == nullptr || e->peer == nullptr)
        return;
    WLAN_LOG(MLBA_LOG_MOD, MLBA_LOG_INFO, "MLO_BA_LOG wal_ml_ba_tx_sm_trigger peer 0x%x", (uint32_t)m.sw_peer_id);
    if (ba_is_ml(e) && !on_primary(e)) {
        send_sm_event(e->peer, e, m.tid, &m.evt);
        return;
    }
    wal_ba_tx_sm_event(e->peer, m.tid, &m.evt);
}

void wal_ml_ba_recs_reset(void) { memset(g_err_cnt, 0, sizeof(g_err_cnt)); }

/* ---- operations ------------------------------------------------------------------------------------ */

void wal_ml_ba_start(wal_peer *peer, uint32_t tid)
{
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    if (ba == nullptr) {
        WLAN_LOG(MLBA_LOG_MOD,
                 MLBA_LOG_INFO,
                 "MLO_BA_LOG wal_ml_ba_start peer 0x%x 0x%d -- skip, null ba handle",
                 ba_w(peer),
                 tid);
        return;
    }
    WLAN_LOG(MLBA_LOG_MOD, MLBA_LOG_INFO, "MLO_BA_LOG wal_ml_ba_start peer 0x%x tid_num=%d", ba_w(peer), tid);
    const qcache_peer *q = ba_qp(peer);
    if (ba_is_ml(q)) {
        if (!on_primary(q) && !(ba->flags & WAL_BA_F_MANUAL)) {
            send_start_request(peer, q, tid);
            return;
        }
        if ((q->ml_peer->flags & (1u << 1)) && !all_links_created(q->ml_peer)) {
            WLAN_LOG(
                MLBA_LOG_MOD, MLBA_LOG_INFO, "MLO_BA_LOG Do not start the BA negotiation till all links are created");
            return;
        }
    }
    wal_ba_start(peer, tid);
}

void wal_ml_ba_tx_send_setup_block_ack(wal_peer *peer, uint32_t tid, uint32_t ssn, uint32_t window,
                                       uint32_t established, uint32_t amsdu)
{
    (void)wal_tx_send_ba_ctrl_frame(peer, tid, ssn, window, established, amsdu);
    WLAN_LOG(MLBA_LOG_MOD, MLBA_LOG_INFO, "MLO_BA_LOG wal_ml_ba_tx_send_setup_block_ack peer 0x%x", ba_w(peer));
    const qcache_peer *q = ba_qp(peer);
    if (!ba_is_ml(q))
        return;
    const uint32_t own = own_idx(q);
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        if (i == own || !link_valid(q->ml_peer->links[i]))
            continue;
        wal_mlo_ipc_msg m = {};
        hdr(m.bytes, ML_BA_TX_SEND_SETUP, q, i, tid);
        put32(m.bytes + 8, ssn);
        put32(m.bytes + 12, window);
        put32(m.bytes + 16, established ? 1u : 0u);
        put32(m.bytes + 20, amsdu);
        m.bytes[24] = (uint8_t)i;
        WLAN_LOG(
            MLBA_LOG_MOD, MLBA_LOG_INFO, "MLO_BA_LOG wal_ml_peer_send_ipc_ba_tx_send_setup send ML_BA_TX_SEND_SETUP");
        if (!route(peer, q, i, &m))
            return;
    }
}

void wal_ml_ba_tear_down(wal_peer *peer, uint32_t tid)
{
    WLAN_LOG(MLBA_LOG_MOD, MLBA_LOG_INFO, "MLO_BA_LOG wal_ml_ba_tear_down peer 0x%x", ba_w(peer));
    const qcache_peer *q = ba_qp(peer);
    if (!ba_is_ml(q) || on_primary(q)) {
        wal_ba_tx_teardown(peer, tid);
        return;
    }
    wal_mlo_ipc_msg m = {};
    const uint32_t pidx = wal_ml_peer_primary_idx(q->ml_peer) & 3u;
    hdr(m.bytes, ML_BA_TEARDOWN, q, pidx, tid);
    m.bytes[7] = (uint8_t)pidx;
    WLAN_LOG(MLBA_LOG_MOD, MLBA_LOG_INFO, "MLO_BA_LOG wal_ml_peer_send_ipc_ba_tear_down send ML_BA_TEARDOWN");
    (void)route(peer, q, pidx, &m);
}

void wal_ml_peer_send_ipc_ba_rx_setup(wal_peer *peer, uint32_t tid, uint32_t ssn, uint32_t window, uint32_t start,
                                      uint32_t in_rt)
{
    const qcache_peer *q = ba_qp(peer);
    if (!ba_is_ml(q) || wal_peer_get_tid(peer, tid) == nullptr)
        return;
    if (!all_links_created(q->ml_peer)) {
        rx_setup_store(q->ml_peer, tid, ssn, window, start);
        if (in_rt)
            WLAN_LOG(MLBA_LOG_MOD,
                     MLBA_LOG_INFO,
                     "MLO_BA_LOG wal_ml_peer_send_ipc_ba_rx_setup_in_rt do not send ML_BA_RX_SETUP as all links not "
                     "initialized");
        else
            WLAN_LOG(MLBA_LOG_MOD,
                     MLBA_LOG_INFO,
                     "MLO_BA_LOG wal_ml_peer_send_ipc_ba_rx_setup do not send ML_BA_RX_SETUP as all links not "
                     "initialized");
        return;
    }
    const uint32_t own = own_idx(q);
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        if (i == own || !link_valid(q->ml_peer->links[i]))
            continue;
        wal_mlo_ipc_msg m = {};
        hdr(m.bytes, in_rt ? ML_BA_RX_SETUP_RT : ML_BA_RX_SETUP, q, i, tid);
        put32(m.bytes + 8, ssn);
        put32(m.bytes + 12, window);
        put32(m.bytes + 16, start & 1u);
        m.bytes[20] = (uint8_t)i;
        if (in_rt)
            WLAN_LOG(
                MLBA_LOG_MOD, MLBA_LOG_INFO, "MLO_BA_LOG wal_ml_peer_send_ipc_ba_rx_setup_in_rt send ML_BA_RX_SETUP");
        else
            WLAN_LOG(MLBA_LOG_MOD, MLBA_LOG_INFO, "MLO_BA_LOG wal_ml_peer_send_ipc_ba_rx_setup send ML_BA_RX_SETUP");
        if (!route(peer, q, i, &m))
            return;
    }
}

void wal_ml_ba_ipc_recv_handler(wal_pdev *pdev, const uint8_t *body, uint32_t length)
{
    (void)pdev;
    if (body == nullptr || length == 0)
        return;
    WLAN_LOG(MLBA_LOG_MOD, MLBA_LOG_INFO, "MLO_BA_LOG wal_ml_ba_ipc_recv_handler msg_type %d", body[0]);
    switch (body[0]) {
    case ML_BA_TX_START_REQUEST: rx_start_request(body, length); return;
    case ML_BA_TX_SM_EVENT: rx_sm_event(body, length); return;
    case ML_BA_TX_SEND_SETUP: rx_send_setup(body, length); return;
    case ML_BA_RX_SETUP:
    case ML_BA_RX_SETUP_RT: rx_rx_setup(body, length); return;
    case ML_BA_TEARDOWN: rx_teardown(body, length); return;
    default: return;
    }
}

/* ---- the error count of the transmit path ------------------------------------------------------------ */

void wal_ba_tid_err_count_add(const wal_peer *peer, uint32_t tid)
{
    if (peer == nullptr || peer->sw_peer_id >= WAL_PEER_MAX_SW_PEER_ID || tid >= WAL_BA_MAX_TIDS)
        return;
    uint8_t &b = g_err_cnt[peer->sw_peer_id][tid / 2];
    const uint32_t sh = (tid & 1u) * 4;
    const uint32_t n = (b >> sh) & 0xFu;
    if (n < 15)
        b = (uint8_t)((b & ~(0xFu << sh)) | (n + 1) << sh);
}

uint32_t wal_ba_tid_err_count(const wal_peer *peer, uint32_t tid)
{
    if (peer == nullptr || peer->sw_peer_id >= WAL_PEER_MAX_SW_PEER_ID || tid >= WAL_BA_MAX_TIDS)
        return 0;
    return (g_err_cnt[peer->sw_peer_id][tid / 2] >> ((tid & 1u) * 4)) & 0xFu;
}

void wal_ba_tid_err_check(wal_peer *peer, uint32_t tid)
{
    wal_tid *t = wal_peer_get_tid(peer, tid);
    if (t == nullptr || tid > 15 || (wal_peer_tids_paused_mask(peer->tid_head, 1u << tid) & (1u << tid)))
        return;
    if (!(t->flags & WAL_TID_F_BA_SESSION) || wal_ba_tid_err_count(peer, tid) <= 10)
        return;
    g_err_cnt[peer->sw_peer_id][tid / 2] &= (uint8_t) ~(0xFu << ((tid & 1u) * 4));
    wal_ml_ba_tear_down(peer, tid);
}
