/*
 * Connection pause and block: the request builders, the dispatcher of
 * thread message 16, the holds of peers, vdevs and pdevs and their
 * inheritance by new TIDs, peers and vdevs (see the header).
 *
 * Builders run on any thread; everything else on the pdev's owner thread,
 * the scheduler thread that wal_pdev_peer_thread_id names.  A builder on
 * that thread runs its record in place, any other posts it; the
 * indications of TID creation, vdev creation, vdev reset and send-N are
 * always posted, so that the caller's own state is complete before they
 * run.  Only the pools of the pause context are shared between threads
 * (they have their own locks).
 */
#include "wal/wal_connection_pause.h"

#include <cstring>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/latency_profile.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/plat_module_idx.h"
#include "platform/util/sm.h"
#include "sched/sched_algo.h"
#include "sched/twt_ap.h"
#include "wal/wal_ml_connection_pause.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_peer_ps.h"
#include "wal/wal_vdev.h"

#define CP_LOG_MODULE 7u
#define CP_LOG_INFO 2u
#define CP_LOG_ERR 1u

/* Latency profile points of the vdev, pdev and block handlers. */
#define CP_PROF_VDEV 73u
#define CP_PROF_PDEV 74u
#define CP_PROF_BLOCK 75u

/* The TIDs a vdev request of module 42 names. */
#define CP_TID_17 17u
#define CP_TID_18 18u
#define CP_TID_19 19u
#define CP_PEER_TID_NUMS 32u

/* Peer parameter: the power-save state. */
#define CP_PEER_PARAM_PS 11u

namespace {

wal_tx_pause_ctxt g_ctxt;
bool g_ctxt_ready;

uint32_t w(const void *p) { return (uint32_t)(uintptr_t)p; }

uint32_t cur_thread(void) { return cmnos_thread_get_current_id(); }

qcache_peer *live_qpeer(uint16_t sw_peer_id)
{
    qcache_peer *q = _wal_get_qcache_peer(sw_peer_id);
    if (q == nullptr || q->peer == nullptr || (q->qpeer_flags & QPEER_F_DELETING))
        return nullptr;
    return q;
}

wal_tid_pause *tp(wal_tid *tid) { return tid != nullptr && tid->tx != nullptr ? &tid->tx->pause : nullptr; }

wal_peer *tid_peer(const wal_tid *tid) { return tid != nullptr && tid->owner != nullptr ? tid->owner->peer : nullptr; }

/* The TIDs a request's mask names once the never-held TIDs are taken out. */
uint32_t reduce_mask(uint32_t module_id, uint32_t mask)
{
    const uint32_t never = WAL_TX_PAUSE_TIDS_NEVER | (module_id == WAL_TX_PAUSE_MOD_42 ? 0u : WAL_TX_PAUSE_TID_29);
    return mask & ~never;
}

bool covers_data(uint32_t mask) { return (mask & WAL_TX_PAUSE_TIDS_DATA) == WAL_TX_PAUSE_TIDS_DATA; }

/* Answers every request of a pending list as refused (the list stays). */
void refuse_all(const wal_tx_pause_handle *h)
{
    for (const wal_tx_pause_elem *e = h != nullptr ? h->first : nullptr; e != nullptr; e = e->next)
        wal_tx_pause_refuse(&e->req);
}

/* What a builder does once a record is taken, before the owner can see
 * it: fn(ctx, record) may still fill the record. */
struct taken_hook {
    void (*fn)(void *ctx, wal_tx_pause_req *req);
    void *ctx;
};

void taken_run(const taken_hook *on_taken, wal_tx_pause_req *req)
{
    if (on_taken != nullptr)
        on_taken->fn(on_taken->ctx, req);
}

/* Posts the record to the owner's queue; on_taken runs between the
 * reservation and the commit. */
uint32_t msg_post_taken(uint32_t thread_id, wal_tx_pause_req *req, uint32_t bytes, const taken_hook *on_taken)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(thread_id);
    void *m = t != nullptr ? cmnos_thread_msg_reserve(t, WAL_TX_PAUSE_REQ_MSG_ID, bytes) : nullptr;
    if (m == nullptr)
        return WAL_TX_PAUSE_E_INVAL;
    taken_run(on_taken, req);
    memcpy(m, req, bytes);
    cmnos_thread_msg_post(t);
    return WAL_TX_PAUSE_POSTED;
}

/* Posts a record to the owner, or holds it (see the header's held list).
 * The owner's queue is tried under the list's lock: an owner that drains
 * its queue meanwhile serves the list only after the record is in it.
 * on_taken runs only for a record the queue or the list takes, before the
 * owner can see it.  WAL_TX_PAUSE_E_INVAL when neither takes it. */
uint32_t held_post(const wal_pdev *pdev, wal_tx_pause_req *req, uint32_t bytes, const taken_hook *on_taken)
{
    const uint32_t owner = wal_tx_pause_owner_thread(pdev);
    wal_pdev_pause *pp = pdev->pause;
    if (pp == nullptr || cmnos_thread_get_by_id(owner) == nullptr || bytes > sizeof(wal_tx_pause_req))
        return msg_post_taken(owner, req, bytes, on_taken);
    kora_mutex_lock(&pp->held_lock);
    uint32_t st = WAL_TX_PAUSE_E_INVAL;
    if (pp->held_count == 0)
        st = msg_post_taken(owner, req, bytes, on_taken);
    if (st != WAL_TX_PAUSE_POSTED && pp->held_count < WAL_TX_PAUSE_HELD_MAX) {
        taken_run(on_taken, req);
        wal_tx_pause_held_rec *h = &pp->held[(pp->held_head + pp->held_count) % WAL_TX_PAUSE_HELD_MAX];
        h->bytes = bytes;
        h->req = wal_tx_pause_req{};
        memcpy(&h->req, req, bytes);
        __atomic_store_n(&pp->held_count, pp->held_count + 1, __ATOMIC_RELEASE);
        pp->held_total++;
        st = WAL_TX_PAUSE_POSTED;
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: req_id:%d held for the owner's queue, held:%u",
                 req->req_id,
                 pp->held_count);
    } else if (st != WAL_TX_PAUSE_POSTED) {
        pp->held_dropped++;
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_ERR,
                 "Tx_Pause: req_id:%d dropped, the owner's queue and the held list are full, dropped:%u",
                 req->req_id,
                 pp->held_dropped);
    }
    kora_mutex_unlock(&pp->held_lock);
    return st;
}

/* Runs the record in place on the owner thread, or posts it there (hold:
 * through the held list, on_taken once it is taken). */
uint32_t post_or_run(const wal_pdev *pdev, wal_tx_pause_req *req, uint32_t bytes, bool always_post, bool hold = false,
                     const taken_hook *on_taken = nullptr)
{
    const uint32_t owner = wal_tx_pause_owner_thread(pdev);
    if (!always_post && cur_thread() == owner) {
        taken_run(on_taken, req);
        wal_tx_pause_req_run(req);
        return WAL_TX_PAUSE_POSTED;
    }
    if (hold)
        return held_post(pdev, req, bytes, on_taken);
    return msg_post_taken(owner, req, bytes, on_taken);
}

/* A message 16 payload as the handlers take it: the rest of the record
 * zero, an unpause's fields where a pause has them. */
void req_from_msg(wal_tx_pause_req *req, const void *payload, uint32_t length)
{
    *req = wal_tx_pause_req{};
    memcpy(req, payload, length < sizeof(*req) ? length : sizeof(*req));
    if (req->req_id == WAL_VDEV_TX_UNPAUSE_REQ || req->req_id == WAL_PDEV_TX_UNPAUSE_REQ) {
        const uint32_t block = req->u.devu.block, mask = req->u.devu.tid_mask;
        req->u.dev.filter = 0;
        req->u.dev.block = block;
        req->u.dev.tid_mask = mask;
    }
}

/* The pause a power-save pre-request would have made (its callback, a
 * non-empty paused mask) is answered as refused. */
void ps_pre_refuse(const wal_tx_pause_req *req)
{
    if (req->u.ps.cb == nullptr || req->u.ps.paused_tidmask == 0)
        return;
    wal_tx_pause_req r = {};
    r.req_id = WAL_PEER_TX_PAUSE_UNPAUSE_REQ;
    r.thread_id = req->thread_id;
    r.cb = req->u.ps.cb;
    r.cb_arg = req->u.ps.cb_arg;
    r.u.peer.sw_peer_id = req->u.ps.sw_peer_id;
    r.u.peer.module_id = WAL_TX_PAUSE_MOD_STA_PS;
    r.u.peer.requester_logical_link_id = 0xFF;
    wal_tx_pause_refuse(&r);
}

uint32_t peer_req_send(wal_peer *peer, uint32_t thread_id, uint32_t id, uint32_t module_id, uint32_t on, uint32_t off,
                       uint32_t filter, wal_tx_pause_cb_t cb, uint32_t cb_arg)
{
    if (peer == nullptr || peer->pdev == nullptr || wal_tx_pause_module_bit(module_id) == 0) {
        cmnos_error_trace_record();
        return WAL_TX_PAUSE_E_INVAL;
    }
    wal_tx_pause_req r = {};
    r.req_id = id;
    r.thread_id = thread_id;
    r.cb = cb;
    r.cb_arg = cb_arg;
    r.u.peer.sw_peer_id = peer->sw_peer_id;
    r.u.peer.module_id = module_id;
    r.u.peer.requester_logical_link_id = 0xFF;
    r.u.peer.filter = filter;
    r.u.peer.tids_on = on;
    r.u.peer.tids_off = off;
    /* From another thread the record goes through the held list, behind
     * any record held before it; one neither the owner's queue nor the
     * held list takes is never answered: the requester learns it here. */
    return post_or_run(peer->pdev, &r, WAL_TX_PAUSE_MSG_PEER_BYTES, false, true);
}

}  // namespace

/* ---- posting ------------------------------------------------------------------------------- */

uint32_t wal_tx_pause_msg_post(uint32_t thread_id, uint32_t msg_id, const void *rec, uint32_t bytes)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(thread_id);
    void *m = t != nullptr ? cmnos_thread_msg_reserve(t, msg_id, bytes) : nullptr;
    if (m == nullptr)
        return WAL_TX_PAUSE_E_INVAL;
    memcpy(m, rec, bytes);
    cmnos_thread_msg_post(t);
    return WAL_TX_PAUSE_POSTED;
}

uint32_t wal_tx_pause_held_post(const wal_pdev *pdev, wal_tx_pause_req *req, uint32_t bytes)
{
    if (pdev == nullptr || req == nullptr)
        return WAL_TX_PAUSE_E_INVAL;
    return held_post(pdev, req, bytes, nullptr);
}

void wal_tx_pause_ind_post(wal_pdev *pdev, uint32_t id, void *obj, uint16_t sw_peer_id, uint16_t vdev_id)
{
    if (pdev == nullptr)
        return;
    wal_tx_pause_req r = {};
    r.req_id = id;
    r.thread_id = cur_thread();
    r.u.ind.obj = obj;
    r.u.ind.sw_peer_id = sw_peer_id;
    r.u.ind.vdev_id = vdev_id;
    (void)post_or_run(pdev, &r, WAL_TX_PAUSE_MSG_IND_PEER_BYTES, true, true);
}

/* ---- module bits and the owner ------------------------------------------------------------ */

uint32_t wal_tx_pause_module_bit(uint32_t module_id)
{
    const uint8_t idx = plat_module_bit_idx_get(module_id);
    /* The maps are 32 bits: an index beyond them has no bit. */
    if (idx == PLAT_MODULE_IDX_NONE || idx >= 32)
        return 0;
    return 1u << idx;
}

uint32_t wal_tx_pause_owner_thread(const wal_pdev *pdev) { return wal_pdev_peer_thread_id(pdev, 1); }

uint32_t wal_tx_pause_rsp_bytes(uint32_t rsp_id)
{
    static const uint8_t bytes[] = {32, 32, 32, 32, 28, 28, 48};
    return rsp_id < sizeof(bytes) ? bytes[rsp_id] : 12u;
}

/* ---- peer-level builders ------------------------------------------------------------------- */

uint32_t wal_peer_tx_pause_tids(wal_peer *peer, uint32_t module_id, uint32_t tids, uint32_t filter,
                                wal_tx_pause_cb_t cb, uint32_t cb_arg)
{
    return peer_req_send(peer, cur_thread(), WAL_PEER_TX_PAUSE_UNPAUSE_REQ, module_id, tids, 0, filter, cb, cb_arg);
}

uint32_t wal_peer_tx_pause_tids_ext(wal_peer *peer, uint32_t thread_id, uint32_t module_id, uint32_t tids,
                                    uint32_t filter, wal_tx_pause_cb_t cb, uint32_t cb_arg)
{
    return peer_req_send(peer, thread_id, WAL_PEER_TX_PAUSE_UNPAUSE_REQ, module_id, tids, 0, filter, cb, cb_arg);
}

uint32_t wal_peer_tx_block_tids(wal_peer *peer, uint32_t module_id, uint32_t tids, uint32_t filter,
                                wal_tx_pause_cb_t cb, uint32_t cb_arg)
{
    return peer_req_send(peer, cur_thread(), WAL_PEER_TX_BLOCK_UNBLOCK_REQ, module_id, tids, 0, filter, cb, cb_arg);
}

uint32_t wal_peer_tx_release_req(wal_peer *peer, uint32_t module_id, uint32_t tids, wal_tx_pause_cb_t cb,
                                 uint32_t cb_arg, uint32_t is_block)
{
    const uint32_t id = is_block == 1 ? WAL_PEER_TX_BLOCK_UNBLOCK_REQ : WAL_PEER_TX_PAUSE_UNPAUSE_REQ;
    return peer_req_send(peer, cur_thread(), id, module_id, 0, tids, 0, cb, cb_arg);
}

uint32_t wal_peer_tx_unpause_tids(wal_peer *peer, uint32_t module_id, uint32_t tids, wal_tx_pause_cb_t cb,
                                  uint32_t cb_arg)
{
    return wal_peer_tx_release_req(peer, module_id, tids, cb, cb_arg, 0);
}

uint32_t wal_peer_tx_unblock_tids(wal_peer *peer, uint32_t module_id, uint32_t tids, wal_tx_pause_cb_t cb,
                                  uint32_t cb_arg)
{
    return wal_peer_tx_release_req(peer, module_id, tids, cb, cb_arg, 1);
}

void wal_peer_tx_send_n_req(wal_peer *peer, uint32_t tid_num, uint32_t num_frames, uint32_t flags)
{
    if (peer == nullptr || peer->pdev == nullptr || wal_peer_get_tid(peer, tid_num) == nullptr)
        return;
    wal_tx_pause_req r = {};
    r.req_id = WAL_PEER_SEND_N_REQ;
    r.thread_id = cur_thread();
    r.u.sendn.sw_peer_id = peer->sw_peer_id;
    r.u.sendn.tid_num = tid_num;
    r.u.sendn.num_frames = (uint16_t)num_frames;
    r.u.sendn.flags = flags;
    (void)post_or_run(peer->pdev, &r, WAL_TX_PAUSE_MSG_SENDN_BYTES, true, true);
}

uint32_t wal_peer_ps_pre_req(wal_peer *peer, uint32_t force_ps, uint32_t paused_tidmask, wal_tx_pause_cb_t cb,
                             uint32_t cb_arg)
{
    if (peer == nullptr || peer->pdev == nullptr) {
        cmnos_error_trace_record();
        return WAL_TX_PAUSE_E_INVAL;
    }
    wal_tx_pause_req r = {};
    r.req_id = WAL_PEER_PS_PRE_REQ;
    r.thread_id = cur_thread();
    r.u.ps.sw_peer_id = peer->sw_peer_id;
    r.u.ps.force_ps = force_ps;
    r.u.ps.paused_tidmask = paused_tidmask;
    r.u.ps.cb = cb;
    r.u.ps.cb_arg = cb_arg;
    /* The hardware mode and the next time stamp are taken only with the
     * record, and before the owner can run it: a record neither the
     * owner's queue nor the held list takes changes neither.  Under the
     * list's lock, records of the pdev are taken in the order of their
     * stamps, and the mode is the last taken record's. */
    const taken_hook on_taken = {[](void *ctx, wal_tx_pause_req *req) {
                                     auto *p = static_cast<wal_peer *>(ctx);
                                     wal_peer_hw_ps_mode_set(p, req->u.ps.force_ps);
                                     req->u.ps.pm_ts = ++p->pause.pm_ts;
                                 },
                                 peer};
    if (post_or_run(peer->pdev, &r, WAL_TX_PAUSE_MSG_PS_BYTES, true, true, &on_taken) == WAL_TX_PAUSE_POSTED)
        return WAL_TX_PAUSE_POSTED;
    /* Neither the owner's queue nor the held list took it: the pause it
     * would have made is answered as refused. */
    ps_pre_refuse(&r);
    return WAL_TX_PAUSE_E_INVAL;
}

uint32_t wal_peer_tids_paused_mask(wal_tid *first, uint32_t mask)
{
    uint32_t out = 0;
    for (wal_tid *t = first; t != nullptr; t = t->next)
        if ((mask >> WAL_TID_NO(t)) & 1u && wal_tid_tx_pause_is(t, TX_PAUSE_PAUSED))
            out |= 1u << WAL_TID_NO(t);
    return out;
}

uint32_t wal_peer_tids_blocked_mask(wal_tid *first, uint32_t mask)
{
    uint32_t out = 0;
    for (wal_tid *t = first; t != nullptr; t = t->next)
        if ((mask >> WAL_TID_NO(t)) & 1u && wal_tid_tx_pause_is(t, TX_PAUSE_BLOCKED))
            out |= 1u << WAL_TID_NO(t);
    return out;
}

/* ---- vdev- and pdev-level builders -------------------------------------------------------- */

namespace {

wal_pdev_pause *pdev_pause(const wal_pdev *pdev) { return pdev != nullptr ? pdev->pause : nullptr; }

/* An unpause is posted without its filter word: the 36-byte form. */
uint32_t unpause_post(const wal_pdev *pdev, wal_tx_pause_req *r)
{
    if (cur_thread() == wal_tx_pause_owner_thread(pdev)) {
        wal_tx_pause_req_run(r);
        return WAL_TX_PAUSE_POSTED;
    }
    wal_tx_pause_req m = *r;
    m.u.devu.block = r->u.dev.block;
    m.u.devu.tid_mask = r->u.dev.tid_mask;
    return post_or_run(pdev, &m, WAL_TX_PAUSE_MSG_DEV_UNPAUSE_BYTES, true, true);
}

void dev_req_fill(wal_tx_pause_req *r, uint32_t id, void *obj, uint32_t module_id, wal_tx_pause_cb_t cb,
                  uint16_t cookie)
{
    *r = wal_tx_pause_req{};
    r->req_id = id;
    r->thread_id = cur_thread();
    r->cb = cb;
    r->u.dev.cookie = cookie;
    r->u.dev.obj = obj;
    r->u.dev.module_id = module_id;
    r->u.dev.filter = 1;
    r->u.dev.block = 1;
    r->u.dev.tid_mask = WAL_TX_PAUSE_TIDS_ALL;
}

}  // namespace

void wal_vdev_tx_pause_req_send(wal_vdev *vdev, uint32_t module_id, wal_tx_pause_cb_t cb, uint16_t cookie,
                                uint32_t tid_mask)
{
    if (vdev == nullptr || vdev->pdev == nullptr || vdev->vdev_type == WAL_VDEV_TYPE_MONITOR)
        return;
    wal_tx_pause_req r;
    dev_req_fill(&r, WAL_VDEV_TX_PAUSE_REQ, vdev, module_id, cb, cookie);
    r.u.dev.vdev_id = (uint16_t)vdev->vdev_id;
    r.u.dev.tid_mask = tid_mask;
    if (post_or_run(vdev->pdev, &r, WAL_TX_PAUSE_MSG_DEV_PAUSE_BYTES, false, true) == WAL_TX_PAUSE_POSTED)
        return;
    if (pdev_pause(vdev->pdev) != nullptr)
        pdev_pause(vdev->pdev)->vdev_pause_fail++;
    /* Neither the owner's queue nor the held list took the request: its
     * requester hears the refusal. */
    wal_tx_pause_refuse(&r);
}

/* The vdev pause and unpause as the WLAN layer and the WAL's callers reach
 * them: their entries (wal_vdev_tx_pause_entry.cpp) hand every request
 * here, also one the argument checks refuse.  The request shows in the
 * pause owner's message (or, on that thread, in the vdev's TIDs at once);
 * a monitor vdev has no transmit queues to pause and gets no request; a
 * request the owner's queue cannot take waits in the pdev's held list,
 * and one the held list cannot take either counts in the pdev's failures
 * and is answered as refused.
 *
 * Both keep no record of their calls; what they change is the pause
 * machine's state, which the completion callback reports to the caller.
 * The cookie comes back in the callback, so that a caller that paused
 * several times tells the answers apart. */
uint32_t wal_vdev_tx_pause_run(wal_vdev *vdev, uint32_t module_id, wal_tx_pause_cb_t cb, uint16_t cookie)
{
    if (vdev == nullptr || wal_tx_pause_module_bit(module_id) == 0)
        return WAL_TX_PAUSE_E_INVAL;
    wal_vdev_tx_pause_req_send(vdev, module_id, cb, cookie, WAL_TX_PAUSE_TIDS_ALL);
    return 0;
}

uint32_t wal_vdev_tx_unpause_run(wal_vdev *vdev, uint32_t module_id, wal_tx_pause_cb_t cb, uint16_t cookie)
{
    if (vdev == nullptr || wal_tx_pause_module_bit(module_id) == 0)
        return WAL_TX_PAUSE_E_INVAL;
    /* On the pause owner's thread the unpause runs at once; from any
     * other thread it is posted to the owner, which takes its messages
     * in order, behind a pause posted before it.  A monitor vdev has
     * nothing to release. */
    if (vdev->pdev == nullptr || vdev->vdev_type == WAL_VDEV_TYPE_MONITOR)
        return 0;
    wal_tx_pause_req r;
    dev_req_fill(&r, WAL_VDEV_TX_UNPAUSE_REQ, vdev, module_id, cb, cookie);
    r.u.dev.vdev_id = (uint16_t)vdev->vdev_id;
    r.u.dev.filter = 0;
    if (unpause_post(vdev->pdev, &r) != WAL_TX_PAUSE_POSTED)
        wal_tx_pause_refuse(&r);
    return 0;
}

void wal_pdev_tx_pause_req_send(wal_pdev *pdev, uint32_t module_id)
{
    if (pdev == nullptr || wal_tx_pause_module_bit(module_id) == 0)
        return;
    wal_tx_pause_req r;
    dev_req_fill(&r, WAL_PDEV_TX_PAUSE_REQ, pdev, module_id, nullptr, 0);
    if (post_or_run(pdev, &r, WAL_TX_PAUSE_MSG_DEV_PAUSE_BYTES, false, true) != WAL_TX_PAUSE_POSTED)
        wal_tx_pause_refuse(&r);
}

void wal_pdev_tx_unpause_req_send(wal_pdev *pdev, uint32_t module_id)
{
    if (pdev == nullptr || wal_tx_pause_module_bit(module_id) == 0)
        return;
    wal_tx_pause_req r;
    dev_req_fill(&r, WAL_PDEV_TX_UNPAUSE_REQ, pdev, module_id, nullptr, 0);
    r.u.dev.filter = 0;
    if (unpause_post(pdev, &r) != WAL_TX_PAUSE_POSTED)
        wal_tx_pause_refuse(&r);
}

void wal_tx_pause_vdev_reset_post(wal_vdev *vdev)
{
    if (vdev != nullptr)
        wal_tx_pause_ind_post(
            vdev->pdev, WAL_VDEV_TX_PAUSE_RESET_IND, vdev, WAL_SW_PEER_ID_NONE, (uint16_t)vdev->vdev_id);
}

void wal_tx_pause_vdev_create_post(wal_vdev *vdev)
{
    if (vdev != nullptr)
        wal_tx_pause_ind_post(vdev->pdev, WAL_TX_PAUSE_VDEV_CREATE, vdev, WAL_SW_PEER_ID_NONE, (uint16_t)vdev->vdev_id);
}

void wal_tx_pause_tid_create_req(wal_tid *tid)
{
    wal_peer *peer = tid_peer(tid);
    if (peer != nullptr)
        wal_tx_pause_ind_post(peer->pdev, WAL_TX_PAUSE_TID_CREATE, tid, peer->sw_peer_id, 0);
}

bool wal_tx_pause_peer_block_covers_tid(const wal_tid *tid)
{
    const wal_peer *peer = tid != nullptr ? tid_peer(tid) : nullptr;
    if (peer == nullptr)
        return false;
    const uint32_t tidno = WAL_TID_NO(tid);
    uint32_t all = peer->pause.all_tids_block_module_bitmap, data = peer->pause.data_tids_block_module_bitmap;
    /* A link's blocks include those its multi-link peer keeps for links
     * made later, which its first TID's pause state takes. */
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    const wal_ml_peer *ml = q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
    if (ml != nullptr && ml->mlo != nullptr) {
        all |= ml->mlo->pause.all_tids_block_map;
        data |= ml->mlo->pause.data_tids_block_map;
    }
    uint32_t block = all;
    if (tidno == CP_TID_17)
        block &= ~wal_tx_pause_module_bit(WAL_TX_PAUSE_MOD_ASSOC);
    if (tidno <= WAL_NON_QOS_TID)
        block |= data;
    return block != 0;
}

static void tx_pause_hwq_empty_post(wal_peer *peer, wal_tid *tid)
{
    wal_tx_pause_ind_post(peer->pdev, WAL_TX_PAUSE_HWQ_EMPTY, tid, peer->sw_peer_id, 0);
}

/* The scheduler's completion path found the TID's queue empty.  It does
 * not ask the transmit path to re-evaluate a TID of a service class. */
void _ar_wal_peer_tidq_empty(wal_peer *peer, wal_tid *tid)
{
    if (peer == nullptr || tid == nullptr)
        return;
    const uint32_t tidno = WAL_TID_NO(tid);
    WLAN_LOG(
        CP_LOG_MODULE, CP_LOG_INFO, "_ar_wal_peer_tidq_empty: thread_id =%d,tidq->tid_num=%d\n", cur_thread(), tidno);
    if (tid->flags & WAL_TID_F_REPORT_QEMPTY)
        __atomic_fetch_and(&tid->flags, ~WAL_TID_F_REPORT_QEMPTY, __ATOMIC_SEQ_CST);
    tx_pause_hwq_empty_post(peer, tid);
    const uint32_t empty[3] = {WAL_PEER_EVT_TIDQ_EMPTY, 0, tidno};
    wal_peer_notify_event(peer, empty, WAL_PEER_EVT_TIDQ_EMPTY);
    if (wal_tid_pending_frames(tid, 0) == 0) {
        const uint32_t drained[3] = {WAL_PEER_EVT_TID_DRAINED, 0, tidno};
        wal_peer_notify_event(peer, drained, WAL_PEER_EVT_TID_DRAINED);
    }
}

/* ---- holds: the TID's pause-state initialisation ------------------------------------------- */

namespace {
void tid_pause_init(wal_tid *tid);
}

void wal_tid_tx_pause_init(wal_tid *tid)
{
    wal_tid_pause *t = tid != nullptr && tid->tx != nullptr ? &tid->tx->pause : nullptr;
    if (t != nullptr && !(t->ext_flags & WAL_TID_PAUSE_EXT_INIT))
        tid_pause_init(tid);
}

namespace {

/* A bare A_ASSERT cannot spell the record's expression with the TID's
 * fields where they are kept: the text is given as the system has it. */
#define CP_ASSERT(cond, text) A_ASSERT_CHECK_(cond, "Assertion " text " failed", FW_SRC_NAME, __LINE__)

sm_obj *sm_of(const wal_peer *peer)
{
    wal_pdev_pause *pp = peer != nullptr ? pdev_pause(peer->pdev) : nullptr;
    return pp != nullptr ? pp->sm : nullptr;
}

/* The multi-link peer a link peer belongs to, or none. */
wal_ml_peer *ml_of(const wal_peer *peer)
{
    qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    return q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
}

void tid_pause_init(wal_tid *tid)
{
    wal_tid_pause *t = tp(tid);
    wal_peer *peer = tid_peer(tid);
    sm_obj *sm = sm_of(peer);
    if (t == nullptr || sm == nullptr)
        return;
    CP_ASSERT((t->block_module_id_map == 0) && (t->pause_module_id_map == 0),
              "(tid->block_module_id_map == 0) && (tid->pause_module_id_map == 0)");
    sm_event_hdr_init(sm, &t->sm_hdr);
    wal_peer_pause *pp = &peer->pause;
    wal_ml_peer *ml = ml_of(peer);
    /* A link takes every hold its multi-link peer keeps for links made
     * later: all TIDs and the data TIDs, blocked and paused. */
    if (ml != nullptr && ml->mlo != nullptr) {
        pp->all_tids_block_module_bitmap |= ml->mlo->pause.all_tids_block_map;
        pp->all_tids_pause_module_bitmap |= ml->mlo->pause.all_tids_pause_map;
        pp->data_tids_block_module_bitmap |= ml->mlo->pause.data_tids_block_map;
        pp->data_tids_pause_module_bitmap |= ml->mlo->pause.data_tids_pause_map;
    }
    const uint32_t tidno = WAL_TID_NO(tid);
    uint32_t block = pp->all_tids_block_module_bitmap;
    if (tidno == CP_TID_17)
        block &= ~wal_tx_pause_module_bit(WAL_TX_PAUSE_MOD_ASSOC);
    if (!((pp->tl_unblocked_tids >> tidno) & 1u))
        block |= wal_tx_pause_module_bit(WAL_TX_PAUSE_MOD_TLT);
    uint32_t pause = pp->all_tids_pause_module_bitmap;
    if (tidno <= WAL_NON_QOS_TID) {
        block |= pp->data_tids_block_module_bitmap;
        pause |= pp->data_tids_pause_module_bitmap;
    }
    t->block_module_id_map = block;
    t->pause_module_id_map = pause;
    __atomic_fetch_or(&t->ext_flags, WAL_TID_PAUSE_EXT_INIT, __ATOMIC_SEQ_CST);
    if (tidno == CP_TID_18 || tidno == CP_TID_19) {
        sched_algo_tid_register(tid);
        return;
    }
    if (block != 0)
        wal_tid_tx_pause_event(tid, TX_PAUSE_EV_BLOCK, 0, nullptr);
    else if (pause != 0)
        wal_tid_tx_pause_event(tid, TX_PAUSE_EV_PAUSE, 0, nullptr);
    else
        sched_algo_tid_register(tid);
}

void tid_pause_init_if_needed(wal_tid *tid) { wal_tid_tx_pause_init(tid); }

uint16_t hold_event(bool block, uint32_t filter)
{
    if (block)
        return filter != 0 ? TX_PAUSE_EV_BLOCK_FILTERED : TX_PAUSE_EV_BLOCK;
    return filter != 0 ? TX_PAUSE_EV_PAUSE_FILTERED : TX_PAUSE_EV_PAUSE;
}

/* A module-12 block of a TID a multi-link link does not have yet. */
void hold_create_tid(wal_peer *peer, uint32_t bit, uint32_t mask, bool block, uint32_t filter)
{
    if (!block) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t tidno = (uint32_t)__builtin_ctz(mask);
    WLAN_LOG(CP_LOG_MODULE, CP_LOG_INFO, "TID not present for tid num %d, Create new tid", tidno);
    /* A peer without QoS has no QoS data TID to make, and a TID still
     * counted as created (one going away) is not made twice. */
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr || (!(q->type_flags & QPEER_T_QOS) && WAL_IS_TID_QOS_DATA(tidno)) ||
        (q->tid_created_tidmask & (1u << tidno))) {
        cmnos_error_trace_record();
        return;
    }
    wal_tid *tid = nullptr;
    const uint32_t st = ar_wal_peer_alloc_tid_with_flags(peer, tidno, &tid, 0);
    if (st != WAL_TID_ALLOC_OK || tid == nullptr) {
        WLAN_LOG(CP_LOG_MODULE, CP_LOG_ERR, "MLO BA Block tid requested TID:%d, tid_alloc_status=%d", tidno, st);
        return;
    }
    tid_pause_init_if_needed(tid);
    wal_tid_pause *t = tp(tid);
    t->block_module_id_map |= bit;
    wal_tid_tx_pause_event(tid, hold_event(true, filter), 0, nullptr);
}

/* The peer-level maps of a hold on all TIDs or on every data TID, set (on)
 * or cleared, and the TIDs TID-to-link mapping's block leaves (module
 * 100); the mask
 * the TIDs get (TID 30 never; reduce_mask's). */
uint32_t peer_maps_update(wal_peer_pause *pp, uint32_t module_id, uint32_t bit, uint32_t mask, bool block, bool on)
{
    uint32_t *map = nullptr;
    if (mask == WAL_TX_PAUSE_TIDS_ALL) {
        map = block ? &pp->all_tids_block_module_bitmap : &pp->all_tids_pause_module_bitmap;
        mask = WAL_TX_PAUSE_TIDS_ALL_BUT_30;
    } else if (covers_data(mask)) {
        map = block ? &pp->data_tids_block_module_bitmap : &pp->data_tids_pause_module_bitmap;
    }
    if (map != nullptr)
        *map = on ? (*map | bit) : (*map & ~bit);
    mask = reduce_mask(module_id, mask);
    if (module_id == WAL_TX_PAUSE_MOD_TLT && block)
        pp->tl_unblocked_tids = on ? (pp->tl_unblocked_tids & ~mask) : (pp->tl_unblocked_tids | mask);
    return mask;
}

/* Runs apply(tid, pause state) for each TID of mask the peer has and does
 * not skip, under the peer's lock; true when the peer has any TID of mask. */
template <typename F>
bool hold_tids(wal_peer *peer, uint32_t mask, bool on, F apply)
{
    bool matched = false;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *tid = peer->tid_head; tid != nullptr; tid = tid->next) {
        const uint32_t tidno = WAL_TID_NO(tid);
        wal_tid_pause *t = tp(tid);
        if (!((mask >> tidno) & 1u) || t == nullptr)
            continue;
        if (on)
            WLAN_LOG(CP_LOG_MODULE, CP_LOG_INFO, " Block Enable tid_bmap = 0x%x tid_num = 0x%x ", mask, tidno);
        else
            WLAN_LOG(CP_LOG_MODULE, CP_LOG_INFO, " UnBlock Enable tid_bmap = 0x%x tid_num = 0x%x ", mask, tidno);
        matched = true;
        if (t->skip)
            continue;
        tid_pause_init_if_needed(tid);
        apply(tid, t);
    }
    kora_rmutex_unlock(&peer->lock);
    return matched;
}

void hold_enable(wal_peer *peer, uint32_t module_id, uint32_t mask, bool block, uint32_t filter)
{
    if (peer == nullptr || _wal_get_qcache_peer(peer->sw_peer_id) == nullptr)
        return;
    WLAN_LOG(CP_LOG_MODULE,
             CP_LOG_INFO,
             " Block Enable tid_bmap = 0x%x block = 0x%x filter = 0x%x module_id = 0x%x ",
             mask,
             block ? 1u : 0u,
             filter,
             module_id);
    const uint32_t bit = wal_tx_pause_module_bit(module_id);
    if (bit == 0)
        return;
    mask = peer_maps_update(&peer->pause, module_id, bit, mask, block, true);
    const bool matched = hold_tids(peer, mask, true, [&](wal_tid *tid, wal_tid_pause *t) {
        uint32_t &map = block ? t->block_module_id_map : t->pause_module_id_map;
        const bool first = map == 0;
        map |= bit;
        if (first)
            wal_tid_tx_pause_event(tid, hold_event(block, filter), 0, nullptr);
    });
    if (matched)
        return;
    if (mask != 0 && module_id == WAL_TX_PAUSE_MOD_ML_BA && ml_of(peer) != nullptr) {
        hold_create_tid(peer, bit, mask, block, filter);
        return;
    }
    wal_peer_tx_pause_summary_update(peer, block ? WAL_PEER_PAUSE_ALL_BLOCKED : WAL_PEER_PAUSE_ALL_HELD);
    wal_tx_pause_check_all(peer);
}

void hold_disable(wal_peer *peer, uint32_t module_id, uint32_t mask, bool block)
{
    if (peer == nullptr || _wal_get_qcache_peer(peer->sw_peer_id) == nullptr)
        return;
    WLAN_LOG(CP_LOG_MODULE,
             CP_LOG_INFO,
             " UNBlock Enable tid_bmap = 0x%x block = 0x%x  module_id = 0x%x ",
             mask,
             block ? 1u : 0u,
             module_id);
    const uint32_t bit = wal_tx_pause_module_bit(module_id);
    if (bit == 0)
        return;
    mask = peer_maps_update(&peer->pause, module_id, bit, mask, block, false);
    const bool matched = hold_tids(peer, mask, false, [&](wal_tid *tid, wal_tid_pause *t) {
        uint32_t &map = block ? t->block_module_id_map : t->pause_module_id_map;
        if (!(map & bit))
            return;
        map &= ~bit;
        if (map == 0)
            wal_tid_tx_pause_event(tid, block ? TX_PAUSE_EV_UNBLOCK : TX_PAUSE_EV_UNPAUSE, 0, nullptr);
    });
    if (matched)
        return;
    peer->pause.summary &= (uint8_t) ~(block ? WAL_PEER_PAUSE_ALL_BLOCKED : WAL_PEER_PAUSE_ALL_HELD);
    wal_tx_pause_check_all(peer);
}

/* Request 0's steps for one peer (also each peer of request 15).  The
 * queue-cache entry, or none when the request is dropped. */
qcache_peer *peer_pause_apply(uint16_t sw_peer_id, uint32_t module_id, uint32_t *on, uint32_t *off, uint32_t filter)
{
    qcache_peer *q = live_qpeer(sw_peer_id);
    if (q == nullptr)
        return nullptr;
    wal_peer *peer = q->peer;
    *on &= ~peer->pause.pause_exempt_tids;
    *off &= ~peer->pause.pause_exempt_tids;
    WLAN_LOG(CP_LOG_MODULE,
             CP_LOG_INFO,
             "Tx_Pause: WAL_PEER_TX_PAUSE_UNPAUSE_REQ rcvd: peer:0x%p, mod_id:%d, tids_to_pause:0x%x, "
             "tids_to_unpause:0x%x, filter:%d",
             w(peer),
             module_id,
             *on,
             *off,
             filter);
    if (*on != 0)
        hold_enable(peer, module_id, *on, false, filter);
    if (*off != 0)
        hold_disable(peer, module_id, *off, false);
    return q;
}

void peer_req_pause(wal_tx_pause_req *req)
{
    qcache_peer *q = peer_pause_apply(
        req->u.peer.sw_peer_id, req->u.peer.module_id, &req->u.peer.tids_on, &req->u.peer.tids_off, req->u.peer.filter);
    if (q == nullptr) {
        wal_tx_pause_refuse(req);
        return;
    }
    if (req->u.peer.module_id != WAL_TX_PAUSE_MOD_VDEV)
        wal_tx_pause_record(q->peer->pause.pending_cmds, req);
    wal_tx_pause_check_peer(q->peer);
}

void peer_req_block(wal_tx_pause_req *req)
{
    qcache_peer *q = live_qpeer(req->u.peer.sw_peer_id);
    if (q == nullptr) {
        wal_tx_pause_refuse(req);
        return;
    }
    wal_peer *peer = q->peer;
    req->u.peer.tids_on &= ~peer->pause.pause_exempt_tids;
    req->u.peer.tids_off &= ~peer->pause.pause_exempt_tids;
    WLAN_LOG(CP_LOG_MODULE,
             CP_LOG_INFO,
             "Tx_Pause: WAL_PEER_TX_BLOCK_UNBLOCK_REQ rcvd: peer:0x%x, mod_id:%d, tids_to_block:0x%x, "
             "tids_to_unblock:0x%x, filter:%d, requester_logical_link_id:%d",
             w(peer),
             req->u.peer.module_id,
             req->u.peer.tids_on,
             req->u.peer.tids_off,
             req->u.peer.filter,
             req->u.peer.requester_logical_link_id);
    latency_profile_enter(CP_PROF_BLOCK);
    if (req->u.peer.tids_on != 0)
        hold_enable(peer, req->u.peer.module_id, req->u.peer.tids_on, true, req->u.peer.filter);
    if (req->u.peer.tids_off != 0)
        hold_disable(peer, req->u.peer.module_id, req->u.peer.tids_off, true);
    latency_profile_exit(CP_PROF_BLOCK);
    if (req->u.peer.module_id != WAL_TX_PAUSE_MOD_VDEV)
        wal_tx_pause_record(peer->pause.pending_cmds, req);
    wal_tx_pause_check_peer(peer);
}

void peer_req_ext(wal_tx_pause_req *req)
{
    const uint32_t n = req->u.ext.num_peers;
    WLAN_LOG(CP_LOG_MODULE,
             CP_LOG_INFO,
             "Tx_Pause: WAL_PEER_TX_PAUSE_UNPAUSE_EXT_REQ rcvd: 1st_peer:%u, num_peers:%u, module_id:%d, "
             "tids_to_pause:0x%x, tids_to_unpause:0x%x, filter:%d",
             n != 0 ? req->u.ext.sw_peer_ids[0] : 0xFFFFu,
             n,
             req->u.ext.module_id,
             req->u.ext.tids_to_pause,
             req->u.ext.tids_to_unpause,
             req->u.ext.filter);
    /* The record holds at most nine peers: a larger count is no builder's. */
    if (n > WAL_TX_PAUSE_EXT_MAX_PEERS || req->u.ext.pdev == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    for (uint32_t i = 0; i < n; i++) {
        uint32_t on = req->u.ext.tids_to_pause, off = req->u.ext.tids_to_unpause;
        (void)peer_pause_apply(req->u.ext.sw_peer_ids[i], req->u.ext.module_id, &on, &off, req->u.ext.filter);
    }
    wal_pdev_pause *pp = pdev_pause(req->u.ext.pdev);
    if (pp != nullptr)
        wal_tx_pause_record(pp->pending_cmds, req);
    wal_tx_pause_check_pdev(req->u.ext.pdev);
}

}  // namespace

uint32_t wal_tx_pause_peer_req_handler(wal_tx_pause_req *req)
{
    switch (req->req_id) {
    case WAL_PEER_TX_PAUSE_UNPAUSE_REQ:
        if (wal_tx_pause_module_bit(req->u.peer.module_id) != 0)
            peer_req_pause(req);
        else
            wal_tx_pause_refuse(req);
        return 0;
    case WAL_PEER_TX_BLOCK_UNBLOCK_REQ:
        if (wal_tx_pause_module_bit(req->u.peer.module_id) != 0)
            peer_req_block(req);
        else
            wal_tx_pause_refuse(req);
        return 0;
    case WAL_PEER_TX_PAUSE_UNPAUSE_EXT_REQ:
        if (wal_tx_pause_module_bit(req->u.ext.module_id) != 0)
            peer_req_ext(req);
        return 0;
    case WAL_ML_PEER_TX_PAUSE_BLOCK_REQ: return wal_ml_connection_pause_req_handler(req);
    default: WLAN_LOG(CP_LOG_MODULE, CP_LOG_ERR, "Tx_Pause: unsupported peer request id:%d", req->req_id); return 0;
    }
}

/* ---- vdev and pdev handlers ------------------------------------------------------------------ */

namespace {

uint32_t peer_level_module(uint32_t module_id)
{
    return module_id == WAL_TX_PAUSE_MOD_42 || module_id == WAL_TX_PAUSE_MOD_TLT ? module_id : WAL_TX_PAUSE_MOD_VDEV;
}

bool vdev_known(const wal_vdev *vdev)
{
    /* A posted vdev record names a vdev that is still attached to a pdev. */
    return vdev != nullptr && vdev->pdev != nullptr && vdev->vdev_id < WAL_VDEV_ID_LIMIT &&
           wal_vdev_get(vdev->pdev, vdev->vdev_id) == vdev;
}

void vdev_req(wal_tx_pause_req *req)
{
    wal_vdev *vdev = (wal_vdev *)req->u.dev.obj;
    if (!vdev_known(vdev) || wal_tx_pause_module_bit(req->u.dev.module_id) == 0) {
        wal_tx_pause_refuse(req);
        return;
    }
    latency_profile_enter(CP_PROF_VDEV);
    if (req->req_id == WAL_VDEV_TX_PAUSE_REQ) {
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_VDEV_TX_PAUSE_REQ rcvd: vdev_id:%d, module_id:%d, block:%d, filter:%d",
                 vdev->vdev_id,
                 req->u.dev.module_id,
                 req->u.dev.block,
                 req->u.dev.filter);
        wal_vdev_peers_tx_pause(vdev, req->u.dev.module_id, req->u.dev.filter, req->u.dev.block, req->u.dev.tid_mask);
        if (!((vdev->flags & WAL_VDEV_FLAG_STARTED) && !(vdev->flags & (1u << 28)))) {
            twt_ap_event ev = {};
            ev.kind = TWT_AP_EVT_VDEV_PAUSED;
            ev.a = vdev->pdev;
            ev.b = vdev;
            ev.u.keep = (vdev->flags >> 15) & 1u;
            twt_ap_pause_event(nullptr, &ev, TWT_AP_EVT_HDR_BYTES + sizeof(ev.u.keep));
        }
    } else if (req->req_id == WAL_VDEV_TX_UNPAUSE_REQ) {
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_VDEV_TX_UNPAUSE_REQ rcvd: vdev_id:%d, module_id:%d, block:%d",
                 vdev->vdev_id,
                 req->u.dev.module_id,
                 req->u.dev.block);
        wal_vdev_peers_tx_unpause(vdev, req->u.dev.module_id, req->u.dev.block, req->u.dev.tid_mask);
    } else {
        WLAN_LOG(CP_LOG_MODULE, CP_LOG_ERR, "Tx_Pause: unsupported vdev request id:%d", req->req_id);
        latency_profile_exit(CP_PROF_VDEV);
        return;
    }
    wal_tx_pause_record(vdev->pending_cmds, req);
    wal_tx_pause_check_vdev(vdev);
    latency_profile_exit(CP_PROF_VDEV);
}

template <typename F>
void each_vdev(wal_pdev *pdev, F f)
{
    if (pdev == nullptr || pdev->vdev_table == nullptr)
        return;
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        wal_vdev *v = (wal_vdev *)pdev->vdev_table[i];
        if (v != nullptr)
            f(v);
    }
}

void pdev_req(wal_tx_pause_req *req)
{
    wal_pdev *pdev = (wal_pdev *)req->u.dev.obj;
    wal_pdev_pause *pp = pdev_pause(pdev);
    const uint32_t bit = wal_tx_pause_module_bit(req->u.dev.module_id);
    if (pp == nullptr || bit == 0) {
        wal_tx_pause_refuse(req);
        return;
    }
    latency_profile_enter(CP_PROF_PDEV);
    const uint32_t module_id = req->u.dev.module_id, block = req->u.dev.block, mask = req->u.dev.tid_mask;
    if (req->req_id == WAL_PDEV_TX_PAUSE_REQ) {
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_PDEV_TX_PAUSE_REQ rcvd: pdev_id:%d, module_id:%d, block:%d, filter:%d",
                 pdev->mac_id,
                 module_id,
                 block,
                 req->u.dev.filter);
        (block != 0 ? pp->block_module_bitmap : pp->pause_module_bitmap) |= bit;
        each_vdev(pdev, [&](wal_vdev *v) { wal_vdev_peers_tx_pause(v, module_id, req->u.dev.filter, block, mask); });
    } else if (req->req_id == WAL_PDEV_TX_UNPAUSE_REQ) {
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_PDEV_TX_UNPAUSE_REQ rcvd: pdev_id:%d, module_id:%d, block:%d",
                 pdev->mac_id,
                 module_id,
                 block);
        (block != 0 ? pp->block_module_bitmap : pp->pause_module_bitmap) &= ~bit;
        each_vdev(pdev, [&](wal_vdev *v) { wal_vdev_peers_tx_unpause(v, module_id, block, mask); });
    } else {
        WLAN_LOG(CP_LOG_MODULE, CP_LOG_ERR, "Tx_Pause: unsupported pdev request id:%d", req->req_id);
        latency_profile_exit(CP_PROF_PDEV);
        return;
    }
    wal_tx_pause_hist_ent &h = pp->hist[pp->hist_idx];
    h.req = *req;
    h.ts_us = cmnos_time_us();
    pp->hist_idx = (pp->hist_idx + 1) % WAL_TX_PAUSE_PDEV_HIST;
    wal_tx_pause_record(pp->pending_cmds, req);
    wal_tx_pause_check_pdev(pdev);
    latency_profile_exit(CP_PROF_PDEV);
}

}  // namespace

void wal_vdev_peers_tx_pause(wal_vdev *vdev, uint32_t module_id, uint32_t filter, uint32_t is_block, uint32_t tid_mask)
{
    const uint32_t bit = wal_tx_pause_module_bit(module_id);
    if (vdev == nullptr || bit == 0)
        return;
    (is_block != 0 ? vdev->block_module_bitmap : vdev->pause_module_bitmap) |= bit;
    const uint32_t peer_module = peer_level_module(module_id);
    if (module_id == WAL_TX_PAUSE_MOD_42)
        tid_mask = WAL_TX_PAUSE_MOD42_VDEV_TIDS;
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next) {
        if (_wal_get_qcache_peer(p->sw_peer_id) == nullptr)
            continue;
        const uint32_t m = tid_mask & ~p->pause.pause_exempt_tids;
        if (m == 0)
            continue;
        if (is_block != 0)
            (void)wal_peer_tx_block_tids(p, peer_module, m, filter, nullptr, 0);
        else
            (void)wal_peer_tx_pause_tids(p, peer_module, m, filter, nullptr, 0);
    }
}

void wal_vdev_peers_tx_unpause(wal_vdev *vdev, uint32_t module_id, uint32_t is_block, uint32_t tid_mask)
{
    const uint32_t bit = wal_tx_pause_module_bit(module_id);
    if (vdev == nullptr || bit == 0)
        return;
    uint32_t &map = is_block != 0 ? vdev->block_module_bitmap : vdev->pause_module_bitmap;
    map &= ~bit;
    const bool own_id = module_id == WAL_TX_PAUSE_MOD_42 || module_id == WAL_TX_PAUSE_MOD_TLT;
    const uint32_t keep_ids =
        wal_tx_pause_module_bit(WAL_TX_PAUSE_MOD_42) | wal_tx_pause_module_bit(WAL_TX_PAUSE_MOD_TLT);
    /* Other vdev-level modules still hold the peers under module 32. */
    if (!own_id && (map & ~keep_ids) != 0)
        return;
    const uint32_t peer_module = peer_level_module(module_id);
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next)
        (void)wal_peer_tx_release_req(p, peer_module, tid_mask, nullptr, 0, is_block);
}

/* ---- indications without response ---------------------------------------------------------- */

namespace {

/* The TID a posted record names, when it is still a TID of its peer. */
wal_tid *ind_tid(const wal_tx_pause_req *req, qcache_peer **out_q)
{
    qcache_peer *q = live_qpeer(req->u.ind.sw_peer_id);
    *out_q = q;
    if (q == nullptr)
        return nullptr;
    wal_peer *peer = q->peer;
    wal_tid *found = nullptr;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
        if (t == req->u.ind.obj)
            found = t;
    kora_rmutex_unlock(&peer->lock);
    return found;
}

/* The vdev a posted record names, when its id still names it. */
wal_vdev *ind_vdev(const wal_tx_pause_req *req)
{
    wal_vdev *v = (wal_vdev *)req->u.ind.obj;
    return vdev_known(v) && v->vdev_id == req->u.ind.vdev_id ? v : nullptr;
}

void peer_reset(uint16_t sw_peer_id)
{
    WLAN_LOG(
        CP_LOG_MODULE, CP_LOG_INFO, "Tx_Pause: WAL_TX_PAUSE_PEER_RESET rcvd: sw_peer_id:0x%x [No_Resp]", sw_peer_id);
    qcache_peer *q = live_qpeer(sw_peer_id);
    if (q == nullptr)
        return;
    wal_peer *peer = q->peer;
    wal_peer_pause *pp = &peer->pause;
    /* The requests still waiting lose their holds: each is answered as
     * refused, then discarded, so that the state changes below answer
     * nothing. */
    if (pp->pending_cmds != nullptr)
        for (const wal_tx_pause_elem *e = pp->pending_cmds->first; e != nullptr; e = e->next)
            wal_tx_pause_refuse(&e->req);
    wal_tx_pause_discard(pp->pending_cmds);
    pp->summary = 0;
    pp->sendn_active = 0;
    pp->deferred_sendn_set = 0;
    pp->all_tids_pause_module_bitmap = pp->all_tids_block_module_bitmap = 0;
    pp->data_tids_pause_module_bitmap = pp->data_tids_block_module_bitmap = 0;
    sm_obj *sm = sm_of(peer);
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *tid = peer->tid_head; tid != nullptr; tid = tid->next) {
        const uint32_t tidno = WAL_TID_NO(tid);
        wal_tid_pause *t = tp(tid);
        if (t == nullptr || tidno == CP_TID_18 || tidno == CP_TID_19 || tidno == 30)
            continue;
        t->pause_module_id_map = t->block_module_id_map = 0;
        if ((t->ext_flags & WAL_TID_PAUSE_EXT_INIT) && sm != nullptr)
            sm_state_change(sm, &t->sm_hdr, tid, TX_PAUSE_ACTIVE);
        else
            tid_pause_init(tid);
    }
    kora_rmutex_unlock(&peer->lock);
}

void vdev_reset(const wal_tx_pause_req *req)
{
    wal_vdev *vdev = ind_vdev(req);
    WLAN_LOG(CP_LOG_MODULE,
             CP_LOG_INFO,
             "Tx_Pause: WAL_VDEV_TX_PAUSE_RESET_IND rcvd: vdev_id:%d [No_Resp]",
             req->u.ind.vdev_id);
    if (vdev == nullptr || vdev->pending_cmds == nullptr)
        return;
    /* The vdev requests still waiting lose their holds: each is answered
     * as refused, then discarded first, so that the peers' resets below
     * answer nothing of theirs. */
    refuse_all(vdev->pending_cmds);
    wal_tx_pause_discard(vdev->pending_cmds);
    vdev->pause_module_bitmap = vdev->block_module_bitmap = 0;
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next)
        peer_reset(p->sw_peer_id);
}

void vdev_create(const wal_tx_pause_req *req)
{
    wal_vdev *vdev = ind_vdev(req);
    WLAN_LOG(CP_LOG_MODULE,
             CP_LOG_INFO,
             "Tx_Pause: WAL_TX_PAUSE_VDEV_CREATE rcvd: vdev_id:%d [No_Resp]",
             req->u.ind.vdev_id);
    wal_pdev_pause *pp = vdev != nullptr ? pdev_pause(vdev->pdev) : nullptr;
    if (pp == nullptr || vdev->pending_cmds == nullptr)
        return;
    const uint32_t m = WAL_TX_PAUSE_MOD_PDEV_VDEV;
    if (pp->block_module_bitmap != 0)
        wal_vdev_peers_tx_pause(vdev, m, 0, 1, WAL_TX_PAUSE_TIDS_ALL);
    else
        wal_vdev_peers_tx_unpause(vdev, m, 1, WAL_TX_PAUSE_TIDS_ALL);
    if (pp->pause_module_bitmap != 0)
        wal_vdev_peers_tx_pause(vdev, m, 0, 0, WAL_TX_PAUSE_TIDS_ALL);
    else
        wal_vdev_peers_tx_unpause(vdev, m, 0, WAL_TX_PAUSE_TIDS_ALL);
}

void sendn_req(const wal_tx_pause_req *req)
{
    qcache_peer *q = live_qpeer(req->u.sendn.sw_peer_id);
    const uint32_t tidno = req->u.sendn.tid_num;
    if (q == nullptr || tidno >= CP_PEER_TID_NUMS || ((q->peer->pause.pause_exempt_tids >> tidno) & 1u))
        return;
    WLAN_LOG(CP_LOG_MODULE,
             CP_LOG_INFO,
             "Tx_Pause: WAL_PEER_SEND_N_REQ rcvd: peer:0x%x, tidno:%d, num_frames:%d, flags:0x%x [No_Resp]",
             w(q->peer),
             tidno,
             req->u.sendn.num_frames,
             req->u.sendn.flags);
    wal_tid *tid = wal_peer_get_tid(q->peer, tidno);
    if (tid == nullptr || tp(tid) == nullptr || tp(tid)->skip)
        return;
    tid_pause_init_if_needed(tid);
    wal_tx_pause_sendn_data d = {req->u.sendn.num_frames, 0, req->u.sendn.flags};
    wal_tid_tx_pause_event(tid, TX_PAUSE_EV_SEND_N, sizeof(d), &d);
}

void ps_pre_req(const wal_tx_pause_req *req)
{
    qcache_peer *q = live_qpeer(req->u.ps.sw_peer_id);
    WLAN_LOG(CP_LOG_MODULE,
             CP_LOG_INFO,
             "Tx_Pause: WAL_PEER_PS_PRE_REQ rcvd: peer:0x%x, force_ps:%d, pm_ts:%d, paused_tidmask:0x%x  [No_Resp]",
             w(q != nullptr ? q->peer : nullptr),
             req->u.ps.force_ps,
             req->u.ps.pm_ts,
             req->u.ps.paused_tidmask);
    if (q == nullptr) {
        ps_pre_refuse(req);
        return;
    }
    wal_peer *peer = q->peer;
    /* The power-save time stamp update: a stamp not newer than the last
     * one (16-bit serial order) changes nothing. */
    const int16_t age = (int16_t)(uint16_t)(req->u.ps.pm_ts - peer->pause.last_pm_ts);
    if (age > 0) {
        peer->pause.last_pm_ts = req->u.ps.pm_ts;
        if (peer->pause.ps_state != req->u.ps.force_ps) {
            peer->pause.ps_state = (uint8_t)req->u.ps.force_ps;
            wal_peer_set_param_active(peer, CP_PEER_PARAM_PS, req->u.ps.force_ps);
        }
    }
    const uint32_t m = req->u.ps.paused_tidmask;
    if (m != 0)
        (void)wal_peer_tx_pause_tids_ext(
            peer, req->thread_id, WAL_TX_PAUSE_MOD_STA_PS, m, 1, req->u.ps.cb, req->u.ps.cb_arg);
    if (m != WAL_TX_PAUSE_TIDS_ALL)
        (void)wal_peer_tx_release_req(peer, WAL_TX_PAUSE_MOD_STA_PS, ~m, nullptr, 0, 0);
}

/* A new peer takes the holds its vdev has now: the vdev modules' block and
 * pause, under the TLT module when that is among them. */
void peer_vdev_holds(const wal_tx_pause_req *req)
{
    qcache_peer *q = live_qpeer(req->u.ind.sw_peer_id);
    wal_peer *peer = q != nullptr ? q->peer : nullptr;
    if (peer == nullptr || peer != req->u.ind.obj || peer->vdev == nullptr)
        return;
    const wal_vdev *vdev = peer->vdev;
    const uint32_t tlt_bit = wal_tx_pause_module_bit(WAL_TX_PAUSE_MOD_TLT);
    if (vdev->block_module_bitmap != 0)
        (void)wal_peer_tx_block_tids(peer,
                                     (vdev->block_module_bitmap & tlt_bit) != 0 ? WAL_TX_PAUSE_MOD_TLT
                                                                                : WAL_TX_PAUSE_MOD_VDEV,
                                     WAL_TX_PAUSE_TIDS_ALL,
                                     0,
                                     nullptr,
                                     0);
    if (vdev->pause_module_bitmap != 0)
        (void)wal_peer_tx_pause_tids(peer,
                                     (vdev->pause_module_bitmap & tlt_bit) != 0 ? WAL_TX_PAUSE_MOD_TLT
                                                                                : WAL_TX_PAUSE_MOD_VDEV,
                                     WAL_TX_PAUSE_TIDS_ALL,
                                     0,
                                     nullptr,
                                     0);
}

void no_rsp_handler(wal_tx_pause_req *req)
{
    switch (req->req_id) {
    case WAL_PEER_SEND_N_REQ: sendn_req(req); return;
    case WAL_PEER_PS_PRE_REQ: ps_pre_req(req); return;
    case WAL_VDEV_TX_PAUSE_RESET_IND: vdev_reset(req); return;
    case WAL_TX_PAUSE_TID_CREATE: {
        qcache_peer *q;
        wal_tid *tid = ind_tid(req, &q);
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_TX_PAUSE_TID_CREATE rcvd: peer:0x%x, tid_num:%d [No_Resp]",
                 w(q != nullptr ? q->peer : nullptr),
                 tid != nullptr ? WAL_TID_NO(tid) : 0xFFu);
        if (tid != nullptr)
            tid_pause_init_if_needed(tid);
        return;
    }
    case WAL_TX_PAUSE_VDEV_CREATE: vdev_create(req); return;
    case WAL_PEER_TX_VDEV_HOLDS_IND: peer_vdev_holds(req); return;
    case WAL_TX_PAUSE_HWQ_EMPTY: {
        qcache_peer *q;
        wal_tid *tid = ind_tid(req, &q);
        if (tid == nullptr) {
            WLAN_LOG(CP_LOG_MODULE,
                     CP_LOG_INFO,
                     "Tx_Pause: WAL_TX_PAUSE_HWQ_EMPTY rcvd for deleted/delete_in_progress peer");
            return;
        }
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_TX_PAUSE_HWQ_EMPTY rcvd: tid_num:%d [No_Resp] sw_peer_id: %d",
                 WAL_TID_NO(tid),
                 req->u.ind.sw_peer_id);
        wal_tid_tx_pause_hwq_empty(tid);
        return;
    }
    case WAL_TX_PAUSE_PEER_RESET: peer_reset(req->u.ind.sw_peer_id); return;
    case WAL_CHECK_PENDING_CMDS_VDEV: {
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_CHECK_PENDING_CMDS_VDEV rcvd: vdev_id:%d [No_Resp]",
                 req->u.ind.vdev_id);
        wal_vdev *v = ind_vdev(req);
        if (v != nullptr)
            wal_tx_pause_check_vdev(v);
        return;
    }
    case WAL_CHECK_PENDING_CMDS_PDEV: {
        wal_pdev *pdev = (wal_pdev *)req->u.ind.obj;
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_CHECK_PENDING_CMDS_PDEV rcvd: pdev_id:%d [No_Resp]",
                 pdev != nullptr ? pdev->mac_id : 0xFFu);
        if (pdev_pause(pdev) != nullptr)
            wal_tx_pause_check_pdev(pdev);
        return;
    }
    case WAL_RTWT_NOTIFY_REQ:
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_RTWT_NOTIFY_REQ rcvd: peer:0x%x, b_start:%d, tidmask:0x%x  [No_Resp]",
                 req->u.rtwt.sw_peer_id,
                 req->u.rtwt.b_start,
                 req->u.rtwt.tidmask);
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "ar_wal_connection_pause_rtwt_notify: peer=%u, b_start=%u, rtwt_tidmask=0x%x",
                 req->u.rtwt.sw_peer_id,
                 req->u.rtwt.b_start,
                 req->u.rtwt.tidmask);
        return;
    default: WLAN_LOG(CP_LOG_MODULE, CP_LOG_ERR, "Tx_Pause: unsupported no-resp request id:%d", req->req_id); return;
    }
}

}  // namespace

/* ---- the dispatcher -------------------------------------------------------------------------- */

void wal_tx_pause_req_run(wal_tx_pause_req *req)
{
    switch (req->req_id) {
    case WAL_PEER_TX_PAUSE_UNPAUSE_REQ:
    case WAL_PEER_TX_BLOCK_UNBLOCK_REQ:
    case WAL_PEER_TX_PAUSE_UNPAUSE_EXT_REQ:
    case WAL_ML_PEER_TX_PAUSE_BLOCK_REQ: (void)wal_tx_pause_peer_req_handler(req); return;
    case WAL_VDEV_TX_PAUSE_REQ:
    case WAL_VDEV_TX_UNPAUSE_REQ: vdev_req(req); return;
    case WAL_PDEV_TX_PAUSE_REQ:
    case WAL_PDEV_TX_UNPAUSE_REQ: pdev_req(req); return;
    default:
        if (req->req_id < WAL_TX_PAUSE_REQ_IDS) {
            no_rsp_handler(req);
            return;
        }
        WLAN_LOG(CP_LOG_MODULE, CP_LOG_ERR, "Tx_Pause: unsupported request id:%d", req->req_id);
        return;
    }
}

void wal_tx_pause_req_dispatch(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    if (payload == nullptr || length < offsetof(wal_tx_pause_req, u))
        return;
    /* The record is copied whole: a shorter message leaves the rest zero. */
    wal_tx_pause_req req;
    req_from_msg(&req, payload, length);
    /* A posted multi-link request's requester was told 9: a refusal
     * reaches it through its callback, as refused. */
    if (req.req_id == WAL_ML_PEER_TX_PAUSE_BLOCK_REQ) {
        if (wal_ml_connection_pause_req_handler(&req) != WAL_ML_PAUSE_OK && req.cb != nullptr) {
            wal_tx_pause_req r = {};
            r.req_id = req.u.ml.req_type;
            r.thread_id = req.thread_id;
            r.cb = req.cb;
            r.cb_arg = req.cb_arg;
            r.u.peer.sw_peer_id = req.u.ml.sw_peer_id;
            r.u.peer.module_id = req.u.ml.module_id;
            r.u.peer.requester_logical_link_id = 0xFF;
            wal_tx_pause_refuse(&r);
        }
        return;
    }
    wal_tx_pause_req_run(&req);
}

/* ---- new peers ----------------------------------------------------------------------------- */

void wal_conn_pause_pdev_event_hdlr(void *pdev, void *evt, void *arg)
{
    (void)pdev;
    (void)arg;
    const wal_pdev_event *e = (const wal_pdev_event *)evt;
    if (e == nullptr || e->event_id != WAL_PDEV_EVT_PEER_CREATE)
        return;
    uint32_t handle;
    memcpy(&handle, e->payload, 4);
    wal_peer *peer = (wal_peer *)(uintptr_t)handle;
    if (peer == nullptr || live_qpeer(peer->sw_peer_id) == nullptr || live_qpeer(peer->sw_peer_id)->peer != peer)
        return;
    WLAN_LOG(CP_LOG_MODULE, CP_LOG_INFO, "Tx_Pause: Pdev event PEER_CREATE for peer:0x%x rcvd", w(peer));
    peer->pause.last_pm_ts = 0;
    if (peer->pause.pending_cmds == nullptr)
        peer->pause.pending_cmds = wal_tx_pause_alloc_handle();
    if (peer->vdev == nullptr)
        return;
    /* The vdev's holds are read on the owner thread, in order with the
     * vdev's own pause and unpause requests: read here, a hold the owner
     * lifts meanwhile would come back on the new peer and stay. */
    wal_tx_pause_ind_post(peer->pdev, WAL_PEER_TX_VDEV_HOLDS_IND, peer, peer->sw_peer_id, 0);
}

/* ---- the state dump ------------------------------------------------------------------------ */

void wal_conn_pause_dump_state(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    const wal_peer_pause *pp = &peer->pause;
    WLAN_LOG(
        CP_LOG_MODULE,
        CP_LOG_INFO,
        "PM_STATE_DBG: PEER_STATE: peer:0x%p, all_tids_pause_module_bitmap:0x%x, all_tids_block_module_bitmap:0x%x "
        "data_tids_pause_module_bitmap:0x%x, data_tids_block_module_bitmap:0x%x",
        w(peer),
        pp->all_tids_pause_module_bitmap,
        pp->all_tids_block_module_bitmap,
        pp->data_tids_pause_module_bitmap,
        pp->data_tids_block_module_bitmap);
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *tid = peer->tid_head; tid != nullptr; tid = tid->next) {
        const wal_tid_pause *t = tp(tid);
        if (t == nullptr)
            continue;
        WLAN_LOG(
            CP_LOG_MODULE,
            CP_LOG_INFO,
            " PM_STATE_DBG: TID_STATE: peer:0x%p, tid_num:%d, flags:0x%x, ext_flags:0x%x, pause_module_id_map:0x%x, "
            "block_module_id_map:0x%x",
            w(peer),
            WAL_TID_NO(tid),
            tid->flags,
            t->ext_flags,
            t->pause_module_id_map,
            t->block_module_id_map);
    }
    kora_rmutex_unlock(&peer->lock);
}

/* ---- attach and detach --------------------------------------------------------------------- */

wal_tx_pause_ctxt *wal_tx_pause_ctxt_get(void) { return g_ctxt_ready ? &g_ctxt : nullptr; }

wal_tx_pause_handle *wal_tx_pause_alloc_handle(void)
{
    wal_tx_pause_handle *h = g_ctxt_ready ? (wal_tx_pause_handle *)_pool_alloc(g_ctxt.handles) : nullptr;
    if (h == nullptr) {
        WLAN_LOG(CP_LOG_MODULE, CP_LOG_ERR, "wal_tx_pause_alloc_handle POOL ALLOC FAILURE");
        return nullptr;
    }
    h->first = nullptr;
    h->last = &h->first;
    return h;
}

void wal_tx_pause_free_handle(wal_tx_pause_handle *h)
{
    if (h != nullptr && g_ctxt_ready)
        pool_mgr_free_to_pool(g_ctxt.handles, h);
}

void wal_tx_pause_soc_attach(wal_soc *soc, uint32_t peer_entries, uint32_t vdev_entries, uint32_t num_pdevs,
                             uint32_t ml_peer_entries)
{
    (void)soc;
    const uint32_t n = peer_entries + vdev_entries + (num_pdevs != 0 ? num_pdevs : 1u);
    g_ctxt.elems = pool_mgr_create(sizeof(wal_tx_pause_elem), n, POOL_MGR_F_ZERO_ON_FREE, 0, 0x100u);
    g_ctxt.handles = pool_mgr_create(sizeof(wal_tx_pause_handle), n, POOL_MGR_F_ZERO_ON_FREE, 0, 0x100u);
    g_ctxt.count = n;
    g_ctxt_ready = true;
    cmnos_thread_msg_data_handler_set(WAL_TX_PAUSE_REQ_MSG_ID, wal_tx_pause_req_dispatch, nullptr);
    cmnos_thread_msg_data_handler_set(WAL_TX_PAUSE_RSP_MSG_ID, wal_tx_pause_rsp_handler, nullptr);
    (void)cmnos_thread_msg_drained_hook_set(wal_tx_pause_owner_drained);
    wal_ml_connection_pause_attach(ml_peer_entries);
}

void wal_tx_pause_pdev_attach(wal_pdev *pdev, uint32_t n_before)
{
    if (pdev == nullptr)
        return;
    wal_pdev_pause *pp = (wal_pdev_pause *)wal_alloc_soc_mem(sizeof(wal_pdev_pause));
    memset(pp, 0, sizeof(*pp));
    kora_mutex_init(&pp->held_lock);
    pp->sm = wal_tx_pause_sm_create(n_before);
    pp->pending_cmds = wal_tx_pause_alloc_handle();
    pdev->pause = pp;
    (void)wal_pdev_register_event_handler(pdev, wal_conn_pause_pdev_event_hdlr, nullptr, WAL_TX_PAUSE_PDEV_EVT_MASK);
}

void wal_tx_pause_vdev_attach(wal_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    vdev->pause_module_bitmap = vdev->block_module_bitmap = 0;
    vdev->pending_cmds = wal_tx_pause_alloc_handle();
    wal_tx_pause_vdev_create_post(vdev);
}

namespace {

/* Whether a held record names the vdev. */
bool held_names(const wal_tx_pause_req *r, const wal_vdev *vdev)
{
    switch (r->req_id) {
    case WAL_VDEV_TX_PAUSE_REQ:
    case WAL_VDEV_TX_UNPAUSE_REQ: return r->u.dev.obj == vdev;
    case WAL_VDEV_TX_PAUSE_RESET_IND:
    case WAL_TX_PAUSE_VDEV_CREATE:
    case WAL_CHECK_PENDING_CMDS_VDEV: return r->u.ind.obj == vdev;
    default: return false;
    }
}

/* Takes the vdev's held records out of its pdev's list, the others keeping
 * their order; its requests are answered as refused. */
void held_drop_vdev(const wal_vdev *vdev)
{
    wal_pdev_pause *pp = vdev->pdev != nullptr ? vdev->pdev->pause : nullptr;
    if (pp == nullptr || __atomic_load_n(&pp->held_count, __ATOMIC_ACQUIRE) == 0)
        return;
    kora_mutex_lock(&pp->held_lock);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < pp->held_count; i++) {
        const wal_tx_pause_held_rec *h = &pp->held[(pp->held_head + i) % WAL_TX_PAUSE_HELD_MAX];
        if (held_names(&h->req, vdev)) {
            wal_tx_pause_req req;
            req_from_msg(&req, &h->req, h->bytes);
            wal_tx_pause_refuse(&req);
            continue;
        }
        if (kept != i)
            pp->held[(pp->held_head + kept) % WAL_TX_PAUSE_HELD_MAX] = *h;
        kept++;
    }
    __atomic_store_n(&pp->held_count, kept, __ATOMIC_RELEASE);
    kora_mutex_unlock(&pp->held_lock);
}

}  // namespace

void wal_tx_pause_held_serve(wal_pdev *pdev)
{
    wal_pdev_pause *pp = pdev != nullptr ? pdev->pause : nullptr;
    if (pp == nullptr)
        return;
    while (__atomic_load_n(&pp->held_count, __ATOMIC_ACQUIRE) != 0) {
        kora_mutex_lock(&pp->held_lock);
        if (pp->held_count == 0) {
            kora_mutex_unlock(&pp->held_lock);
            return;
        }
        const wal_tx_pause_held_rec h = pp->held[pp->held_head];
        pp->held_head = (pp->held_head + 1) % WAL_TX_PAUSE_HELD_MAX;
        __atomic_store_n(&pp->held_count, pp->held_count - 1, __ATOMIC_RELEASE);
        kora_mutex_unlock(&pp->held_lock);
        /* Run as the posted message would have run; a record it posts
         * meanwhile is held behind the rest and served by this loop. */
        wal_tx_pause_req_dispatch(nullptr, (void *)&h.req, (uint16_t)h.bytes);
    }
}

void wal_tx_pause_owner_drained(cmnos_thread_blk *thread)
{
    if (thread == nullptr)
        return;
    const uint32_t n = wal_soc_pdev_count();
    for (uint32_t i = 0; i < n; i++) {
        wal_pdev *pdev = wal_soc_get_pdev(i);
        if (pdev != nullptr && pdev->pause != nullptr &&
            __atomic_load_n(&pdev->pause->held_count, __ATOMIC_ACQUIRE) != 0 &&
            wal_tx_pause_owner_thread(pdev) == thread->thread_id)
            wal_tx_pause_held_serve(pdev);
    }
}

uint32_t wal_tx_pause_held_count(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->pause != nullptr ? __atomic_load_n(&pdev->pause->held_count, __ATOMIC_ACQUIRE) : 0u;
}

void wal_tx_pause_vdev_detach(wal_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    /* Requests still waiting on the vdev (no reset came first) are
     * answered as refused and go with the handle. */
    refuse_all(vdev->pending_cmds);
    wal_tx_pause_discard(vdev->pending_cmds);
    wal_tx_pause_free_handle(vdev->pending_cmds);
    vdev->pending_cmds = nullptr;
    held_drop_vdev(vdev);
}

void wal_tx_pause_peer_init(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    peer->pause = wal_peer_pause{};
    peer->pause.tl_unblocked_tids = WAL_TX_PAUSE_TIDS_ALL;
    /* The handle is there before the first request: requests that come
     * before the PEER_CREATE event are tracked too. */
    peer->pause.pending_cmds = wal_tx_pause_alloc_handle();
}

void wal_tx_pause_peer_free(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    /* The requests still waiting on the peer are answered as refused. */
    if (peer->pause.pending_cmds != nullptr)
        for (const wal_tx_pause_elem *e = peer->pause.pending_cmds->first; e != nullptr; e = e->next)
            wal_tx_pause_refuse(&e->req);
    wal_tx_pause_discard(peer->pause.pending_cmds);
    wal_tx_pause_free_handle(peer->pause.pending_cmds);
    peer->pause.pending_cmds = nullptr;
    wal_ml_connection_pause_block_free_requests(peer);
}

/* ---- TIDs ------------------------------------------------------------------------------ */

void wal_tid_tx_pause_sched_drained(wal_tid *tid)
{
    wal_peer *peer = tid != nullptr ? tid_peer(tid) : nullptr;
    if (peer == nullptr || tid->tx == nullptr || !(tid->tx->pause.ext_flags & WAL_TID_PAUSE_EXT_INIT) ||
        wal_tid_tx_pause_state(tid) == TX_PAUSE_ACTIVE || __atomic_load_n(&tid->sched_cmds, __ATOMIC_SEQ_CST) != 0 ||
        __atomic_load_n(&tid->hw_count, __ATOMIC_SEQ_CST) != 0)
        return;
    _ar_wal_peer_tidq_empty(peer, tid);
}

void wal_connection_pause_tid_resume(wal_tid *tid)
{
    wal_peer *peer = tid != nullptr ? tid_peer(tid) : nullptr;
    if (peer == nullptr)
        return;
    if (cur_thread() == wal_tx_pause_owner_thread(peer->pdev))
        wal_tid_tx_pause_hwq_empty(tid);
    else
        tx_pause_hwq_empty_post(peer, tid);
}
