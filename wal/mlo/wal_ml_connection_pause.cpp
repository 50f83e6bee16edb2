/*
 * Multi-link connection pause (see the header).
 *
 * Request 16 runs on the owner thread of the initiating link peer's pdev;
 * the local completion and the final completion run there too (the local
 * peer request answers through message 17 on that thread).  Inter-chip
 * messages are handled on the thread of the multi-link message dispatch;
 * the peer requests they make go to their peer's owner thread like any
 * other.  A tracking entry is found only by its (ml_peer_id,
 * ml_request_id) under the multi-link peer's mutex: nothing a partner
 * sends back is used as a reference to memory.
 */
#include "wal/wal_ml_connection_pause.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/platform_mlo.h"
#include "types/le_bytes.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

#define MLP_LOG_MODULE 7u
#define MLP_LOG_INFO 2u
#define MLP_LOG_ERR 1u

#define MLP_MAX_LINK_IDX 3u
#define MLP_HIST_ALLOC 1u
#define MLP_HIST_DONE 2u
#define MLP_HIST_FREED 3u
#define MLP_RECOVERY_MODULE WAL_TX_PAUSE_MOD_VDEV

namespace {

struct ml_pause_ctx {
    pool_mgr_pool *pool;
    uint16_t next_id;
    bool ready;
    wal_ml_pause_hist hist;
};
ml_pause_ctx g_ml;

uint32_t w(const void *p) { return (uint32_t)(uintptr_t)p; }

using le::rd16;
using le::rd32;
using le::wr16;
using le::wr32;

qcache_peer *live_qpeer(uint32_t sw_peer_id)
{
    if (sw_peer_id >= WAL_SW_PEER_ID_NONE)
        return nullptr;
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id);
    if (q == nullptr || q->peer == nullptr || (q->qpeer_flags & QPEER_F_DELETING))
        return nullptr;
    return q;
}

wal_ml_peer *ml_of(const qcache_peer *q)
{
    return q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
}

uint32_t own_idx(const qcache_peer *q) { return (q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u; }

bool link_valid(const wal_ml_link &l) { return (l.link_word & WAL_ML_LINK_VALID) != 0; }
uint32_t link_idx(const wal_ml_link &l) { return (l.link_word >> WAL_ML_LINK_IDX_SHIFT) & 3u; }

void hist_add(uint16_t id, uint32_t ml_peer_id, uint32_t event)
{
    wal_ml_pause_hist_ent &e = g_ml.hist.ent[g_ml.hist.idx % WAL_ML_PAUSE_HIST];
    e.ml_request_id = id;
    e.ml_peer_id = (uint16_t)ml_peer_id;
    e.event = event;
    g_ml.hist.idx++;
}

/* ---- the tracking list (the multi-link peer's mutex held) ---------------------------------- */

wal_ml_pause_state *list_of(wal_ml_peer *ml)
{
    if (ml == nullptr || ml->mlo == nullptr)
        return nullptr;
    wal_ml_pause_state *s = &ml->mlo->pause;
    if (s->last == nullptr) {
        s->first = nullptr;
        s->last = &s->first;
    }
    return s;
}

wal_ml_pause_req *list_find(wal_ml_pause_state *s, uint32_t id)
{
    for (wal_ml_pause_req *e = s->first; e != nullptr; e = e->next)
        if (e->ml_request_id == id)
            return e;
    return nullptr;
}

void list_unlink(wal_ml_pause_state *s, wal_ml_pause_req *e)
{
    for (wal_ml_pause_req **link = &s->first; *link != nullptr; link = &(*link)->next) {
        if (*link != e)
            continue;
        *link = e->next;
        if (e->next == nullptr)
            s->last = link;
        return;
    }
}

void entry_free(wal_ml_pause_req *e)
{
    memset(e, 0, sizeof(*e));
    if (g_ml.pool != nullptr)
        pool_mgr_free_to_pool(g_ml.pool, e);
}

/* ---- inter-chip messages ------------------------------------------------------------------- */

/* Sends len bytes of msg on the pdev's channel towards hardware link
 * dest_hw. */
void ipc_send(wal_pdev *pdev, uint32_t dest_hw, const uint8_t *msg, uint32_t len)
{
    wal_mlo_ipc_msg m = {};
    memcpy(m.bytes, msg, len < sizeof(m.bytes) ? len : sizeof(m.bytes));
    if (wal_mlo_ipc_send(wal_mlo_ipc_chan_get(pdev, WAL_ML_PAUSE_IPC_KIND, dest_hw), &m) != WAL_MLO_IPC_OK)
        cmnos_error_trace_record();
}

struct ipc_rsp_fields {
    uint32_t dest_hw, src_hw, ml_request_id, ml_peer_id, rsp_type, module_id, tids_on, tids_off, ref;
    uint32_t src_idx, dest_idx;
};

void ipc_rsp_build(uint8_t *m, const ipc_rsp_fields &f)
{
    memset(m, 0, WAL_ML_PAUSE_IPC_RSP_BYTES);
    m[0] = WAL_ML_PAUSE_IPC_RSP_TYPE;
    m[1] = (uint8_t)(1u << f.dest_hw);
    m[2] = (uint8_t)(f.src_hw & 7u);
    wr16(m + 4, f.ml_request_id);
    wr16(m + 6, f.ml_peer_id);
    wr32(m + 8, f.rsp_type);
    wr32(m + 12, f.module_id);
    wr32(m + 16, f.tids_on);
    wr32(m + 20, f.tids_off);
    wr32(m + 24, f.ref);
    m[28] = (uint8_t)f.src_idx;
    m[29] = (uint8_t)f.dest_idx;
}

/* A parsed type-0 request. */
struct ipc_req {
    uint32_t dest_bmp, src_hw, ml_request_id, ml_peer_id, req_type, module_id, tid_bitmap, enable, filter;
    uint32_t want_rsp, ref, src_idx, dest_idx;
};

/* Answers a request for a link that cannot answer itself (its peer is
 * gone or was never there). */
void answer_on_behalf(wal_pdev *pdev, const wal_ml_peer *ml, const ipc_req &r)
{
    if (r.req_type > WAL_ML_PAUSE_TYPE_BLOCK)
        return;
    uint32_t init_hw, resp_hw;
    if (ml != nullptr) {
        init_hw = wal_ml_link_hw(&ml->links[r.src_idx]);
        resp_hw = wal_ml_link_hw(&ml->links[r.dest_idx]);
    } else {
        if ((r.dest_bmp & 0x3Fu) == 0) {
            cmnos_error_trace_record();
            return;
        }
        init_hw = r.src_hw & 7u;
        resp_hw = (uint32_t)__builtin_ctz(r.dest_bmp & 0x3Fu);
    }
    if (pdev == nullptr || init_hw >= WAL_ML_HW_LINK_MAX)
        return;
    ipc_rsp_fields f = {};
    f.dest_hw = init_hw;
    f.src_hw = resp_hw;
    f.ml_request_id = r.ml_request_id;
    f.ml_peer_id = r.ml_peer_id;
    f.rsp_type = r.req_type;
    f.module_id = r.module_id;
    (r.enable != 0 ? f.tids_on : f.tids_off) = r.tid_bitmap;
    f.ref = r.ref;
    f.src_idx = r.dest_idx;
    f.dest_idx = r.src_idx;
    WLAN_LOG(MLP_LOG_MODULE,
             MLP_LOG_INFO,
             "wal_ml_non_iniator_link_assemble_response_ipc_msg: ml_request_id=%d, ml_peer_id=%d, module_id=%d, "
             "src_ll_id=%d, dest_ll_id=%d, dest_hw_link_id=%d, non_initiator_hw_link_id=%d, initiator_hw_link_id=%d, "
             "thread_id=%d",
             r.ml_request_id,
             r.ml_peer_id,
             r.module_id,
             f.src_idx,
             f.dest_idx,
             init_hw,
             resp_hw,
             init_hw,
             cmnos_thread_get_current_id());
    uint8_t m[WAL_ML_PAUSE_IPC_RSP_BYTES];
    ipc_rsp_build(m, f);
    ipc_send(pdev, init_hw, m, sizeof(m));
}

/* ---- completions ----------------------------------------------------------------------------- */

/* The answer of a tracked request that can no longer complete (its link
 * peer went): refused, nothing held, posted to the requester's thread. */
void refuse_entry(const wal_ml_pause_req &e)
{
    wal_tx_pause_req r = {};
    r.req_id = e.req_type;
    r.thread_id = e.thread_id;
    r.cb = e.cb;
    r.cb_arg = e.cb_arg;
    r.u.peer.cookie = e.ml_request_id;
    r.u.peer.sw_peer_id = e.sw_peer_id;
    r.u.peer.module_id = e.module_id;
    r.u.peer.requester_logical_link_id = 0;
    wal_tx_pause_refuse(&r);
}

void final_completion(wal_ml_peer *ml, uint32_t ml_peer_id, uint32_t id)
{
    wal_ml_pause_state *s = list_of(ml);
    if (s == nullptr)
        return;
    kora_mutex_lock(&ml->mutex);
    wal_ml_pause_req *e = list_find(s, id);
    const wal_ml_pause_req copy = e != nullptr ? *e : wal_ml_pause_req{};
    kora_mutex_unlock(&ml->mutex);
    if (e == nullptr)
        return;
    WLAN_LOG(MLP_LOG_MODULE,
             MLP_LOG_INFO,
             "post_request_completed_event: ml_req_id=%u wal_peer=0x%x",
             id,
             w(live_qpeer(copy.sw_peer_id) != nullptr ? live_qpeer(copy.sw_peer_id)->peer : nullptr));
    if (copy.cb == nullptr)
        return;
    /* A requester whose link peer went (or is being deleted) is answered
     * as refused, and the entry goes. */
    if (live_qpeer(copy.sw_peer_id) == nullptr) {
        kora_mutex_lock(&ml->mutex);
        e = list_find(s, id);
        if (e != nullptr) {
            list_unlink(s, e);
            hist_add((uint16_t)id, ml_peer_id, MLP_HIST_FREED);
            entry_free(e);
        }
        kora_mutex_unlock(&ml->mutex);
        if (e != nullptr)
            refuse_entry(copy);
        return;
    }
    wal_tx_pause_rsp rsp = {};
    rsp.rsp_id = copy.req_type;
    rsp.cb = copy.cb;
    rsp.cb_arg = copy.cb_arg;
    rsp.u.peer.cookie = copy.ml_request_id;
    rsp.u.peer.requester_logical_link_id = 0;
    rsp.u.peer.sw_peer_id = copy.sw_peer_id;
    rsp.u.peer.module_id = copy.module_id;
    (copy.enable != 0 ? rsp.u.peer.tids_on : rsp.u.peer.tids_off) = copy.tid_bitmap;
    if (copy.thread_id == cmnos_thread_get_current_id()) {
        copy.cb(&rsp);
    } else if (wal_tx_pause_msg_post(
                   copy.thread_id, WAL_TX_PAUSE_RSP_MSG_ID, &rsp, wal_tx_pause_rsp_bytes(rsp.rsp_id)) !=
               WAL_TX_PAUSE_POSTED) {
        cmnos_error_trace_record();
    }
    kora_mutex_lock(&ml->mutex);
    e = list_find(s, id);
    if (e != nullptr) {
        list_unlink(s, e);
        hist_add((uint16_t)id, ml_peer_id, MLP_HIST_DONE);
        entry_free(e);
    }
    kora_mutex_unlock(&ml->mutex);
}

/* A link of the request has completed: true when it was the last one. */
bool link_done(wal_ml_peer *ml, uint32_t id, uint32_t link)
{
    wal_ml_pause_state *s = list_of(ml);
    if (s == nullptr || link > MLP_MAX_LINK_IDX)
        return false;
    kora_mutex_lock(&ml->mutex);
    wal_ml_pause_req *e = list_find(s, id);
    bool last = false;
    if (e != nullptr && (e->pending_links & (1u << link))) {
        e->pending_links &= (uint8_t) ~(1u << link);
        last = e->pending_links == 0;
    }
    kora_mutex_unlock(&ml->mutex);
    return last;
}

/* The local link's peer request completed (message 17 on the owner). */
void local_cmpl(const wal_tx_pause_rsp *rsp)
{
    if (rsp == nullptr || rsp->rsp_id > WAL_TX_PAUSE_RSP_PEER_BLOCK) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t ml_peer_id = rsp->cb_arg >> 16, id = rsp->cb_arg & 0xFFFFu;
    wal_ml_peer *ml = wal_get_ml_peer_noassert(ml_peer_id);
    if (ml == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    if (link_done(ml, id, rsp->u.peer.requester_logical_link_id))
        final_completion(ml, ml_peer_id, id);
}

/* The peer request a partner asked for completed: the response goes back
 * to the initiator's hardware link. */
void remote_cmpl(const wal_tx_pause_rsp *rsp)
{
    if (rsp == nullptr || rsp->rsp_id > WAL_TX_PAUSE_RSP_PEER_BLOCK) {
        cmnos_error_trace_record();
        return;
    }
    qcache_peer *q =
        rsp->u.peer.sw_peer_id <= 0xFFFFu ? _wal_get_qcache_peer((sw_peer_id_t)rsp->u.peer.sw_peer_id) : nullptr;
    wal_ml_peer *ml = ml_of(q);
    const uint32_t init_idx = rsp->u.peer.requester_logical_link_id;
    if (ml == nullptr || init_idx > MLP_MAX_LINK_IDX) {
        cmnos_error_trace_record();
        return;
    }
    const wal_ml_link &own = ml->links[own_idx(q)];
    const wal_ml_link &init = ml->links[init_idx];
    ipc_rsp_fields f = {};
    f.dest_hw = wal_ml_link_hw(&init);
    f.src_hw = wal_ml_link_hw(&own);
    f.ml_request_id = rsp->u.peer.cookie;
    f.ml_peer_id = wal_ml_peer_id_of(ml);
    f.rsp_type = rsp->rsp_id;
    f.module_id = rsp->u.peer.module_id;
    f.tids_on = rsp->u.peer.tids_on;
    f.tids_off = rsp->u.peer.tids_off;
    f.ref = rsp->cb_arg;
    f.src_idx = own_idx(q);
    f.dest_idx = init_idx;
    if (f.dest_hw >= WAL_ML_HW_LINK_MAX)
        return;
    uint8_t m[WAL_ML_PAUSE_IPC_RSP_BYTES];
    ipc_rsp_build(m, f);
    ipc_send(q->peer->pdev, f.dest_hw, m, sizeof(m));
}

/* ---- request 16 -------------------------------------------------------------------------------- */

void local_link(const wal_tx_pause_req *req, const qcache_peer *q, uint32_t idx, uint32_t key, uint16_t id)
{
    const uint32_t type = req->u.ml.req_type;
    if (type > WAL_ML_PAUSE_TYPE_BLOCK) {
        WLAN_LOG(MLP_LOG_MODULE, MLP_LOG_ERR, "Tx_Pause: unsupported peer request id:%d", type);
        return;
    }
    wal_tx_pause_req r = {};
    r.req_id = type;
    r.thread_id = cmnos_thread_get_current_id();
    r.cb = req->cb != nullptr ? local_cmpl : nullptr;
    r.cb_arg = key;
    r.u.peer.cookie = id;
    r.u.peer.sw_peer_id = q->sw_peer_id;
    r.u.peer.module_id = req->u.ml.module_id;
    r.u.peer.requester_logical_link_id = (uint8_t)idx;
    r.u.peer.filter = req->u.ml.filter;
    (req->u.ml.enable != 0 ? r.u.peer.tids_on : r.u.peer.tids_off) = req->u.ml.tid_bitmap;
    (void)wal_tx_pause_peer_req_handler(&r);
}

void remote_link(const wal_tx_pause_req *req, const wal_ml_peer *ml, const qcache_peer *q, const wal_ml_link &dst,
                 uint16_t id)
{
    const wal_ml_link &own = ml->links[own_idx(q)];
    uint8_t m[WAL_ML_PAUSE_IPC_REQ_BYTES] = {};
    m[0] = WAL_ML_PAUSE_IPC_REQ_TYPE;
    m[1] = (uint8_t)(1u << wal_ml_link_hw(&dst));
    m[2] = (uint8_t)(wal_ml_link_hw(&own) & 7u);
    wr16(m + 4, req->cb != nullptr ? id : 0u);
    wr16(m + 6, wal_ml_peer_id_of(ml));
    wr32(m + 8, req->u.ml.req_type);
    wr32(m + 12, req->u.ml.module_id);
    wr32(m + 16, req->u.ml.tid_bitmap);
    wr32(m + 20, req->u.ml.enable);
    wr32(m + 24, req->u.ml.filter);
    wr32(m + 28, req->cb != nullptr ? 1u : 0u);
    /* The tracking reference is opaque to the partner: the request id. */
    wr32(m + 32, req->cb != nullptr ? id : 0u);
    m[36] = (uint8_t)own_idx(q);
    m[37] = (uint8_t)link_idx(dst);
    ipc_send(q->peer->pdev, wal_ml_link_hw(&dst), m, sizeof(m));
}

/* The holds the multi-link peer keeps on this chip for links made later:
 * a request on all TIDs or on every data TID sets or clears its module's
 * bit, whichever link made it, so that a hold one link put on and another
 * lifted leaves nothing behind. */
void ml_maps_update(wal_ml_peer *ml, uint32_t req_type, uint32_t module_id, uint32_t tid_bitmap, uint32_t enable)
{
    wal_ml_pause_state *s = &ml->mlo->pause;
    uint32_t *all, *data;
    if (req_type == WAL_ML_PAUSE_TYPE_BLOCK) {
        all = &s->all_tids_block_map;
        data = &s->data_tids_block_map;
    } else {
        all = &s->all_tids_pause_map;
        data = &s->data_tids_pause_map;
    }
    const uint32_t bit = wal_tx_pause_module_bit(module_id);
    uint32_t *map = nullptr;
    if (tid_bitmap == WAL_TX_PAUSE_TIDS_ALL)
        map = all;
    else if ((tid_bitmap & WAL_TX_PAUSE_TIDS_DATA) == WAL_TX_PAUSE_TIDS_DATA)
        map = data;
    if (map == nullptr || bit == 0)
        return;
    kora_mutex_lock(&ml->mutex);
    if (enable != 0)
        *map |= bit;
    else
        *map &= ~bit;
    kora_mutex_unlock(&ml->mutex);
}

}  // namespace

uint16_t wal_ml_pause_next_request_id(void)
{
    if (g_ml.next_id < WAL_ML_PAUSE_REQ_ID_FIRST)
        g_ml.next_id = WAL_ML_PAUSE_REQ_ID_FIRST;
    const uint16_t id = g_ml.next_id;
    g_ml.next_id = id == 0xFFFFu ? (uint16_t)WAL_ML_PAUSE_REQ_ID_FIRST : (uint16_t)(id + 1);
    return id;
}

uint32_t wal_ml_connection_pause_req_handler(const wal_tx_pause_req *req)
{
    WLAN_LOG(MLP_LOG_MODULE,
             MLP_LOG_INFO,
             "ML Tx_Pause Tx_block: req rcvd: peer_id:%u, req_type:%u, enable:%u, module_id:%d, tid_bitmap:0x%lx, "
             "filter:%d, cb_func:%p, cb_data:%p",
             req->u.ml.sw_peer_id,
             req->u.ml.req_type,
             req->u.ml.enable,
             req->u.ml.module_id,
             req->u.ml.tid_bitmap,
             req->u.ml.filter,
             w((const void *)req->cb),
             req->cb_arg);
    /* No link applies or answers a module without a bit: no entry for it. */
    if (wal_tx_pause_module_bit(req->u.ml.module_id) == 0) {
        cmnos_error_trace_record();
        return WAL_ML_PAUSE_BAD_MODULE;
    }
    qcache_peer *q = live_qpeer(req->u.ml.sw_peer_id);
    if (q == nullptr)
        return WAL_ML_PAUSE_NO_PEER;
    wal_ml_peer *ml = ml_of(q);
    wal_ml_pause_state *s = list_of(ml);
    if (s == nullptr) {
        cmnos_error_trace_record();
        return WAL_ML_PAUSE_NO_PEER;
    }
    const uint32_t ml_peer_id = wal_ml_peer_id_of(ml);
    ml_maps_update(ml, req->u.ml.req_type, req->u.ml.module_id, req->u.ml.tid_bitmap, req->u.ml.enable);
    uint16_t id = 0;
    if (req->cb != nullptr) {
        id = wal_ml_pause_next_request_id();
        wal_ml_pause_req *e = g_ml.pool != nullptr ? (wal_ml_pause_req *)_pool_alloc(g_ml.pool) : nullptr;
        if (e == nullptr) {
            cmnos_error_trace_record();
            return WAL_ML_PAUSE_NO_ENTRY;
        }
        memset(e, 0, sizeof(*e));
        e->ml_request_id = id;
        e->req_type = req->u.ml.req_type;
        e->thread_id = req->thread_id;
        e->sw_peer_id = q->sw_peer_id;
        e->module_id = req->u.ml.module_id;
        e->tid_bitmap = req->u.ml.tid_bitmap;
        e->enable = req->u.ml.enable;
        e->filter = req->u.ml.filter;
        e->cb = req->cb;
        e->cb_arg = req->cb_arg;
        for (const wal_ml_link &l : ml->links)
            if (link_valid(l))
                e->pending_links |= (uint8_t)(1u << link_idx(l));
        kora_mutex_lock(&ml->mutex);
        *s->last = e;
        s->last = &e->next;
        hist_add(id, ml_peer_id, MLP_HIST_ALLOC);
        kora_mutex_unlock(&ml->mutex);
    }
    const uint32_t own = own_idx(q);
    const uint32_t key = ml_peer_id << 16 | id;
    for (const wal_ml_link &l : ml->links) {
        if (!link_valid(l))
            continue;
        if (link_idx(l) == own)
            local_link(req, q, own, key, id);
        else
            remote_link(req, ml, q, l, id);
    }
    return WAL_ML_PAUSE_OK;
}

uint32_t wal_ml_connection_pause_block_enable_disable(wal_peer *peer, uint32_t req_type, uint32_t enable,
                                                      uint32_t module_id, uint32_t tid_bitmap, uint32_t filter,
                                                      wal_tx_pause_cb_t cb, uint32_t cb_arg, uint32_t thread_id)
{
    WLAN_LOG(MLP_LOG_MODULE,
             MLP_LOG_INFO,
             "wal_ml_connection_pause_block_enable_disable: peer_id:%u, is_enable:%u, module_id:%d, "
             "tid_bitmap:0x%lx, filter:%d, cb_func:%p, cb_data:%p, thread_id:%u",
             peer != nullptr ? peer->sw_peer_id : 0xFFFFu,
             enable,
             module_id,
             tid_bitmap,
             filter,
             w((const void *)cb),
             cb_arg,
             thread_id);
    /* A module without a bit in the 32-bit maps is refused here, before
     * anything is posted: no link could apply or answer it. */
    if (peer == nullptr || peer->pdev == nullptr || wal_tx_pause_module_bit(module_id) == 0) {
        cmnos_error_trace_record();
        return WAL_TX_PAUSE_E_INVAL;
    }
    wal_tx_pause_req r = {};
    r.req_id = WAL_ML_PEER_TX_PAUSE_BLOCK_REQ;
    r.thread_id = thread_id;
    r.cb = cb;
    r.cb_arg = cb_arg;
    r.u.ml.sw_peer_id = peer->sw_peer_id;
    r.u.ml.req_type = req_type;
    r.u.ml.enable = enable;
    r.u.ml.module_id = module_id;
    r.u.ml.tid_bitmap = tid_bitmap;
    r.u.ml.filter = filter;
    const uint32_t owner = wal_tx_pause_owner_thread(peer->pdev);
    if (cmnos_thread_get_current_id() == owner)
        return wal_ml_connection_pause_req_handler(&r);
    /* Posted behind the records the pdev holds, so that it never runs
     * ahead of them. */
    return wal_tx_pause_held_post(peer->pdev, &r, WAL_TX_PAUSE_MSG_ML_BYTES);
}

namespace {

bool is_ml_link(const wal_peer *peer)
{
    return peer != nullptr && ml_of(_wal_get_qcache_peer(peer->sw_peer_id)) != nullptr;
}

}  // namespace

uint32_t wal_ml_peer_tx_block_ext(wal_peer *peer, uint32_t module_id, uint32_t tid_bitmap, uint32_t filter,
                                  wal_tx_pause_cb_t cb, uint32_t cb_arg, uint32_t thread_id)
{
    if (!is_ml_link(peer))
        return wal_peer_tx_block_tids(peer, module_id, tid_bitmap, filter, cb, cb_arg);
    if (wal_peer_is_primary_link(peer) == 0)
        return 0;
    if (module_id == WAL_TX_PAUSE_MOD_ML_BA)
        g_ml.hist.blocks_m12++;
    return wal_ml_connection_pause_block_enable_disable(
        peer, WAL_ML_PAUSE_TYPE_BLOCK, 1, module_id, tid_bitmap, filter, cb, cb_arg, thread_id);
}

uint32_t wal_ml_peer_tx_block(wal_peer *peer, uint32_t module_id, uint32_t tid_bitmap, uint32_t filter,
                              wal_tx_pause_cb_t cb, uint32_t cb_arg)
{
    return wal_ml_peer_tx_block_ext(peer, module_id, tid_bitmap, filter, cb, cb_arg, cmnos_thread_get_current_id());
}

uint32_t wal_ml_peer_tx_unblock_ext(wal_peer *peer, uint32_t module_id, uint32_t tid_bitmap, wal_tx_pause_cb_t cb,
                                    uint32_t cb_arg, uint32_t thread_id)
{
    if (!is_ml_link(peer))
        return wal_peer_tx_unblock_tids(peer, module_id, tid_bitmap, cb, cb_arg);
    if (wal_peer_is_primary_link(peer) == 0)
        return 0;
    wal_ml_peer *ml = ml_of(_wal_get_qcache_peer(peer->sw_peer_id));
    if (module_id == WAL_TX_PAUSE_MOD_ML_BA && cb != nullptr && ml->mlo != nullptr) {
        kora_mutex_lock(&ml->mutex);
        ml->mlo->pause.m12_unblock_mask |= tid_bitmap;
        kora_mutex_unlock(&ml->mutex);
    }
    return wal_ml_connection_pause_block_enable_disable(
        peer, WAL_ML_PAUSE_TYPE_BLOCK, 0, module_id, tid_bitmap, 0, cb, cb_arg, thread_id);
}

uint32_t wal_ml_peer_tx_unblock(wal_peer *peer, uint32_t module_id, uint32_t tid_bitmap, wal_tx_pause_cb_t cb,
                                uint32_t cb_arg)
{
    return wal_ml_peer_tx_unblock_ext(peer, module_id, tid_bitmap, cb, cb_arg, cmnos_thread_get_current_id());
}

/* ---- inter-chip handlers ----------------------------------------------------------------------- */

namespace {

void maps_update(wal_ml_peer *ml, const ipc_req &r)
{
    ml_maps_update(ml, r.req_type, r.module_id, r.tid_bitmap, r.enable);
}

}  // namespace

void wal_ml_connection_pause_ipc_req_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len < WAL_ML_PAUSE_IPC_REQ_BYTES) {
        cmnos_error_trace_record();
        return;
    }
    ipc_req r = {};
    r.dest_bmp = msg[1];
    r.src_hw = msg[2] & 7u;
    r.ml_request_id = rd16(msg + 4);
    r.ml_peer_id = rd16(msg + 6);
    r.req_type = rd32(msg + 8);
    r.module_id = rd32(msg + 12);
    r.tid_bitmap = rd32(msg + 16);
    r.enable = rd32(msg + 20);
    r.filter = rd32(msg + 24);
    r.want_rsp = rd32(msg + 28);
    r.ref = rd32(msg + 32);
    r.src_idx = msg[36];
    r.dest_idx = msg[37];
    /* Link indexes are two bits: anything larger names no link record. */
    if (r.src_idx > MLP_MAX_LINK_IDX || r.dest_idx > MLP_MAX_LINK_IDX || r.req_type > WAL_ML_PAUSE_TYPE_BLOCK) {
        cmnos_error_trace_record();
        return;
    }
    wal_ml_peer *ml = wal_get_ml_peer_noassert(r.ml_peer_id);
    if (ml == nullptr || ml->mlo == nullptr) {
        cmnos_error_trace_record();
        if (ml == nullptr)
            WLAN_LOG(
                MLP_LOG_MODULE, MLP_LOG_ERR, "wal_ml_connection_pb_handle_non_initiator_link_request ml_peer is NULL");
        else
            WLAN_LOG(MLP_LOG_MODULE,
                     MLP_LOG_ERR,
                     "wal_ml_connection_pb_handle_non_initiator_link_request ml_peer_ext is NULL");
        if (r.want_rsp != 0)
            answer_on_behalf(pdev, nullptr, r);
        return;
    }
    /* This chip's maps have no bit for the module: nothing is applied, and
     * the partner, which waits for this link, is answered all the same. */
    if (wal_tx_pause_module_bit(r.module_id) == 0) {
        cmnos_error_trace_record();
        if (r.want_rsp != 0)
            answer_on_behalf(pdev, ml, r);
        return;
    }
    maps_update(ml, r);
    const wal_ml_link &dst = ml->links[r.dest_idx];
    qcache_peer *q = link_valid(dst) ? live_qpeer(wal_ml_link_sw_peer_id(&dst)) : nullptr;
    if (q == nullptr || ml_of(q) != ml) {
        if (r.req_type == WAL_ML_PAUSE_TYPE_BLOCK)
            WLAN_LOG(MLP_LOG_MODULE, MLP_LOG_ERR, "wal_ml_handle_non_initiator_block_unblock_request wal_peer is NULL");
        else
            WLAN_LOG(MLP_LOG_MODULE, MLP_LOG_ERR, "wal_ml_handle_non_initiator_pause_unpause_request wal_peer is NULL");
        WLAN_LOG(
            MLP_LOG_MODULE, MLP_LOG_ERR, "wal_ml_connection_pb_handle_non_initiator_link_request wal_peer is NULL");
        if (r.want_rsp != 0)
            answer_on_behalf(pdev, ml, r);
        return;
    }
    wal_tx_pause_req p = {};
    p.req_id = r.req_type;
    p.thread_id = cmnos_thread_get_current_id();
    p.cb = r.want_rsp != 0 ? remote_cmpl : nullptr;
    p.cb_arg = r.ref;
    p.u.peer.cookie = (uint16_t)r.ml_request_id;
    p.u.peer.sw_peer_id = q->sw_peer_id;
    p.u.peer.module_id = r.module_id;
    p.u.peer.requester_logical_link_id = (uint8_t)r.src_idx;
    p.u.peer.filter = r.filter;
    (r.enable != 0 ? p.u.peer.tids_on : p.u.peer.tids_off) = r.tid_bitmap;
    /* The peer request runs on its own owner thread. */
    const uint32_t owner = wal_tx_pause_owner_thread(q->peer->pdev);
    if (cmnos_thread_get_current_id() == owner) {
        (void)wal_tx_pause_peer_req_handler(&p);
        return;
    }
    /* Behind the records the pdev holds, as a local request would be. */
    if (wal_tx_pause_held_post(q->peer->pdev, &p, WAL_TX_PAUSE_MSG_PEER_BYTES) != WAL_TX_PAUSE_POSTED)
        cmnos_error_trace_record();
}

void wal_ml_connection_pause_ipc_rsp_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    (void)pdev;
    if (msg == nullptr || len < WAL_ML_PAUSE_IPC_RSP_MIN_BYTES) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t id = rd16(msg + 4), ml_peer_id = rd16(msg + 6), type = rd32(msg + 8), link = msg[28];
    if (type > WAL_ML_PAUSE_TYPE_BLOCK || link > MLP_MAX_LINK_IDX) {
        cmnos_error_trace_record();
        return;
    }
    wal_ml_peer *ml = wal_get_ml_peer_noassert(ml_peer_id);
    wal_ml_pause_state *s = list_of(ml);
    if (s == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    kora_mutex_lock(&ml->mutex);
    const bool known = list_find(s, id) != nullptr;
    kora_mutex_unlock(&ml->mutex);
    /* A response that matches no request of ours is dropped. */
    if (!known) {
        cmnos_error_trace_record();
        return;
    }
    if (link_done(ml, id, link))
        final_completion(ml, ml_peer_id, id);
}

/* ---- link peer free, recovery, set-up ---------------------------------------------------------- */

void wal_ml_connection_pause_block_free_requests(wal_peer *peer)
{
    qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    wal_ml_peer *ml = ml_of(q);
    wal_ml_pause_state *s = list_of(ml);
    if (s == nullptr)
        return;
    const wal_ml_link *primary = nullptr;
    for (const wal_ml_link &l : ml->links)
        if (primary == nullptr && link_valid(l) && (l.link_word & WAL_ML_LINK_MASTER))
            primary = &l;
    if (primary == nullptr)
        return;
    WLAN_LOG(MLP_LOG_MODULE,
             MLP_LOG_INFO,
             "wal_ml_connection_pause_block_free_requests: wal_peer=0x%x, thread_id=%d",
             w(peer),
             cmnos_thread_get_current_id());
    const uint32_t own = own_idx(q), ml_peer_id = wal_ml_peer_id_of(ml);
    if (link_idx(*primary) == own) {
        /* Each request is answered as refused, once it is off the list. */
        for (;;) {
            kora_mutex_lock(&ml->mutex);
            wal_ml_pause_req *e = s->first;
            wal_ml_pause_req copy = e != nullptr ? *e : wal_ml_pause_req{};
            if (e != nullptr) {
                list_unlink(s, e);
                hist_add(e->ml_request_id, ml_peer_id, MLP_HIST_FREED);
                entry_free(e);
            }
            kora_mutex_unlock(&ml->mutex);
            if (e == nullptr)
                return;
            if (copy.cb != nullptr)
                refuse_entry(copy);
        }
    }
    /* The entries wait on the primary link: the freed link answers for
     * itself there, one request at a time. */
    for (;;) {
        uint32_t id = 0;
        kora_mutex_lock(&ml->mutex);
        for (wal_ml_pause_req *e = s->first; e != nullptr && id == 0; e = e->next)
            if (e->pending_links & (1u << own))
                id = e->ml_request_id;
        kora_mutex_unlock(&ml->mutex);
        if (id == 0)
            return;
        if (link_done(ml, id, own))
            final_completion(ml, ml_peer_id, id);
    }
}

void wal_ml_connection_pause_recovery_block(wal_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next) {
        wal_ml_peer *ml = ml_of(_wal_get_qcache_peer(p->sw_peer_id));
        if (ml == nullptr || !(ml->flags & WAL_ML_F_RECOVERY))
            continue;
        for (const wal_ml_link &l : ml->links) {
            if (!link_valid(l) || !(l.link_word & WAL_ML_LINK_LOST))
                continue;
            WLAN_LOG(MLP_LOG_MODULE,
                     MLP_LOG_INFO,
                     "wal_mlo_recovery blocking the ML peer connection crashed chip is : %d",
                     wal_ml_link_chip(&l));
            (void)wal_peer_tx_block_tids(p, MLP_RECOVERY_MODULE, WAL_TX_PAUSE_TIDS_ALL, 1, nullptr, 0);
            break;
        }
    }
}

void wal_ml_connection_pause_ml_peer_init(wal_ml_peer *ml)
{
    if (ml == nullptr || ml->mlo == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    if (ml->flags_byte & WAL_ML_FB_PARTNER_CHIP)
        return;
    kora_mutex_lock(&ml->mutex);
    ml->mlo->pause.first = nullptr;
    ml->mlo->pause.last = &ml->mlo->pause.first;
    kora_mutex_unlock(&ml->mutex);
}

void wal_ml_connection_pause_attach(uint32_t ml_peer_entries)
{
    g_ml = ml_pause_ctx{};
    g_ml.next_id = WAL_ML_PAUSE_REQ_ID_FIRST;
    if (ml_peer_entries == 0) {
        WLAN_LOG(MLP_LOG_MODULE, MLP_LOG_ERR, "Attach failed - Invalid ml_peer_entries: %lu", ml_peer_entries);
        return;
    }
    g_ml.pool = pool_mgr_create(sizeof(wal_ml_pause_req), 2 * ml_peer_entries, POOL_MGR_F_ZERO_ON_FREE, 0, 0x100u);
    g_ml.ready = true;
}

const wal_ml_pause_req *wal_ml_pause_req_find(uint32_t ml_peer_id, uint32_t ml_request_id)
{
    wal_ml_peer *ml = wal_get_ml_peer_noassert(ml_peer_id);
    wal_ml_pause_state *s = list_of(ml);
    if (s == nullptr)
        return nullptr;
    kora_mutex_lock(&ml->mutex);
    const wal_ml_pause_req *e = list_find(s, ml_request_id);
    kora_mutex_unlock(&ml->mutex);
    return e;
}

const wal_ml_pause_hist *wal_ml_pause_hist_get(void) { return &g_ml.hist; }
