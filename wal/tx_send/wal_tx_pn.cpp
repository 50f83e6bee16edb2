/*
 * Packet-number allocation on the way to the TID.  See wal_tx_pn.h.
 *
 * The PN context is one per soc: the pending request count (atomic), the
 * PN slot pool and the request pool, both taken and given back under one
 * mutex from any thread.  The peers' 128-bit counters are kept here by
 * sw_peer_id and changed under the peer's lock.
 */
#include "wal/wal_tx_pn.h"
#include "wal/wal_tx_pn_testing.h"

#include <cstring>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx_de.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_send.h"
#include "whal/whal_dev.h"

#define PN_LOG_MODULE 7u
#define PN_LOG_ERR 1u
#define PN_LOG_INFO 3u

namespace {

static_assert(sizeof(fr_prm) == sizeof(pn_alloc_req::fr), "the request carries the enqueue request");

struct pn_ctx {
    volatile uint32_t pending;
    uint32_t sw_pn;
    kora_mutex_t lock;
    uint64_t slot[PN_ALLOC_SLOTS];
    uint8_t slot_used[PN_ALLOC_SLOTS];
    pn_alloc_req req[PN_ALLOC_REQS];
    uint8_t req_used[PN_ALLOC_REQS];
};
pn_ctx g_pn;

/* Per peer: the transmit counter's low and high halves. */
uint64_t g_peer_ctr[WAL_PEER_MAX_SW_PEER_ID][2];

/* A zero-filled mutex is a free one: the lock needs no init. */
void lock() { kora_mutex_lock(&g_pn.lock); }
void unlock() { kora_mutex_unlock(&g_pn.lock); }

/* A free slot's index, or -1. */
int slot_take(uint64_t pn)
{
    lock();
    int r = -1;
    for (uint32_t i = 0; i < PN_ALLOC_SLOTS && r < 0; i++) {
        if (!g_pn.slot_used[i]) {
            g_pn.slot_used[i] = 1;
            g_pn.slot[i] = pn;
            r = (int)i;
        }
    }
    unlock();
    return r;
}

void slot_give(uint32_t i)
{
    if (i >= PN_ALLOC_SLOTS)
        return;
    lock();
    g_pn.slot_used[i] = 0;
    unlock();
}

int req_take()
{
    lock();
    int r = -1;
    for (uint32_t i = 0; i < PN_ALLOC_REQS && r < 0; i++) {
        if (!g_pn.req_used[i]) {
            g_pn.req_used[i] = 1;
            r = (int)i;
        }
    }
    unlock();
    return r;
}

/* The request an enqueue id names, or null. */
pn_alloc_req *req_of(uint32_t enque_id)
{
    const uint32_t i = (enque_id >> 8) & 0xFFFFu;
    if (i >= PN_ALLOC_REQS)
        return nullptr;
    lock();
    pn_alloc_req *r = g_pn.req_used[i] ? &g_pn.req[i] : nullptr;
    unlock();
    return r;
}

void req_give(uint32_t enque_id)
{
    const uint32_t i = (enque_id >> 8) & 0xFFFFu;
    if (i >= PN_ALLOC_REQS)
        return;
    lock();
    g_pn.req_used[i] = 0;
    unlock();
    __atomic_sub_fetch(&g_pn.pending, 1u, __ATOMIC_SEQ_CST);
}

/* The peer's next number: the low half before the increment; the high
 * half moves when the low half wraps to 0. */
uint64_t peer_next(uint32_t sw_peer_id)
{
    if (sw_peer_id >= WAL_PEER_MAX_SW_PEER_ID)
        return 0;
    uint64_t *c = g_peer_ctr[sw_peer_id];
    const uint64_t pn = c[0]++;
    if (c[0] == 0)
        c[1]++;
    return pn;
}

/* Records slot i in the frame: its index, msdu_flags bit 16 (and 14 for
 * TIDs 0 to 16). */
void slot_record(fr_prm *fr, uint32_t i, uint32_t tidno)
{
    fr->pn_index = (uint16_t)i;
    fr->ext_flags = (uint16_t)(i & 0x3FFu);
    fr->msdu_flags |= WAL_MSDU_F_PN_IDX;
    if (tidno <= 16)
        fr->msdu_flags |= WAL_MSDU_F_NEEDS_PN;
}

/* Queues with a slot; a refused enqueue gives the slot back. */
uint32_t enque_with_slot(wal_peer *peer, wal_tid *tq, fr_prm *fr, uint32_t flags, uint32_t i)
{
    const uint32_t r = tx_q_enque_tid(peer, tq, fr, flags);
    if (r != WAL_ENQ_OK)
        slot_give(i);
    return r;
}

bool peer_gone(const qcache_peer *q) { return q == nullptr || (q->qpeer_flags & QPEER_F_DELETE_CONFIRMED) != 0; }

/* Sends message 110 to the thread the enqueue id names; false when it
 * cannot be sent. */
bool answer(uint32_t enque_id, uint64_t pn, uint32_t status)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(enque_id & 0xFFu);
    if (t == nullptr)
        return false;
    return cmnos_thread_msg_send(t, PN_ALLOC_CMPL_MSG, 0, pn, enque_id, status) != 0;
}

/* The failed request's frame goes back to its owner: a local frame through
 * the local-frame completion with status 6, a host frame through the data
 * engine with 0x2000. */
void fail_frame(fr_prm *fr, wal_peer *peer, wal_tid *tq)
{
    if (fr->msdu_flags & WAL_MSDU_F_LOCAL) {
        wal_pdev *pdev = peer != nullptr ? peer->pdev : wal_soc_get_pdev(FR_PRM_PDEV(fr->pdev_tid));
        lframe_desc *d = pdev != nullptr
                             ? wal_tx_get_lframe_desc(pdev, fr->desc_idx & 0x1FFFu, (fr->pdev_tid >> 15) & 0x1Fu, 0)
                             : nullptr;
        if (d == nullptr) {
            cmnos_error_trace_record();
            return;
        }
        const uint32_t tidno = tq != nullptr ? WAL_TID_NO(tq) : 0xFFu;
        const bool quiet = tidno == 18 || tidno == 21;
        local_frame_handle_completion(
            pdev, quiet ? tq : nullptr, nullptr, d, WAL_LOCAL_ST_TQM_RELEASED, nullptr, d->buf, peer, quiet ? 1u : 0u);
        return;
    }
    (void)tx_q_discard(peer != nullptr ? peer->vdev : nullptr, fr, 0);
}

/* A frame no number can be taken for now.  A local frame stays with its
 * caller; a host frame on "WLAN_TX_DE" has no caller that keeps it: the
 * data engine's ring entry stays, read again once a number is free. */
uint32_t refused(const fr_prm *fr)
{
    if (!(fr->msdu_flags & WAL_MSDU_F_LOCAL) && (cmnos_thread_get_current_id() & 0xFFu) == WLAN_THREAD_ID_TX_DE)
        return WAL_TX_DE_NO_ROOM;
    return PN_ALLOC_NO_RECORD;
}

}  // namespace

uint32_t pn_alloc(wal_peer *peer, wal_tid *tq, fr_prm *fr, uint32_t flags)
{
    const uint32_t tidno = WAL_TID_NO(tq);
    if (g_pn.sw_pn) {
        kora_rmutex_lock(&peer->lock);
        const uint64_t pn = peer_next(peer->sw_peer_id);
        const int i = slot_take(pn);
        if (i < 0) {
            /* The number is not used: the counter goes back. */
            if (peer->sw_peer_id < WAL_PEER_MAX_SW_PEER_ID) {
                uint64_t *c = g_peer_ctr[peer->sw_peer_id];
                if (c[0]-- == 0)
                    c[1]--;
            }
            kora_rmutex_unlock(&peer->lock);
            return refused(fr);
        }
        kora_rmutex_unlock(&peer->lock);
        slot_record(fr, (uint32_t)i, tidno);
        return enque_with_slot(peer, tq, fr, flags, (uint32_t)i);
    }
    if (flags & PN_ALLOC_F_REG) {
        const whal_dev *w = peer->pdev != nullptr ? peer->pdev->whal : nullptr;
        const uint64_t pn = w != nullptr ? whal_pn_register_read(w->regs) : 0u;
        const int i = slot_take(pn);
        if (i < 0)
            return refused(fr);
        slot_record(fr, (uint32_t)i, tidno);
        fr->msdu_flags |= PN_ALLOC_REG_MSDU_FLAGS;
        return enque_with_slot(peer, tq, fr, flags, (uint32_t)i);
    }
    const int ri = req_take();
    if (ri < 0)
        return refused(fr);
    const uint32_t pending = __atomic_add_fetch(&g_pn.pending, 1u, __ATOMIC_SEQ_CST);
    pn_alloc_req *r = &g_pn.req[ri];
    memcpy(r->fr, fr, sizeof(r->fr));
    r->flags = flags;
    r->sw_peer_id = peer->sw_peer_id;
    r->tid = (uint16_t)tidno;
    const uint32_t me = cmnos_thread_get_current_id() & 0xFFu;
    const uint32_t enque_id = me | (uint32_t)ri << 8;
    WLAN_LOG(PN_LOG_MODULE,
             PN_LOG_INFO,
             "pn_alloc:fc=%x,comp_type=%x,flen=%lx,msdu_flags=%lx,id=%x,buffer_id=%x,enque_id=%x,pending_local=%x",
             fr->frame_control,
             fr->disposition,
             fr->msdu_len,
             fr->msdu_flags,
             fr->desc_idx,
             WAL_ENQ_BUF_POOL(fr->pdev_tid),
             enque_id,
             pending);
    if (me == WLAN_THREAD_ID_TX_DE)
        return pn_alloc_req_process(peer, enque_id);
    cmnos_thread_blk *de = cmnos_thread_get_by_id(WLAN_THREAD_ID_TX_DE);
    if (de == nullptr || cmnos_thread_msg_send(de, PN_ALLOC_REQ_MSG, 0, 0, enque_id, 0) == 0) {
        /* Nothing was sent: the frame stays with the caller. */
        req_give(enque_id);
        return refused(fr);
    }
    return PN_ALLOC_SENT;
}

void pn_alloc_req_hdlr(void *arg, uint64_t p1, uint32_t enque_id, uint32_t p3)
{
    (void)arg;
    (void)p1;
    (void)p3;
    const pn_alloc_req *r = req_of(enque_id);
    if (r == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const qcache_peer *q = _wal_get_qcache_peer(r->sw_peer_id);
    wal_peer *peer = q != nullptr ? wal_get_peer_entry(r->sw_peer_id) : nullptr;
    if (peer == nullptr || peer_gone(q) || (q->qpeer_flags & QPEER_F_DELETE_IN_PROGRESS)) {
        (void)answer(enque_id, 0, 1);
        return;
    }
    if (pn_alloc_req_process(peer, enque_id) != 0)
        (void)answer(enque_id, 0, 1);
}

uint32_t pn_alloc_req_process(wal_peer *peer, uint32_t enque_id)
{
    kora_rmutex_lock(&peer->lock);
    const uint64_t pn = peer_next(peer->sw_peer_id);
    kora_rmutex_unlock(&peer->lock);
    if (!answer(enque_id, pn, 0)) {
        cmnos_error_trace_record();
        return PN_ALLOC_NO_RECORD;
    }
    return 0;
}

void pn_alloc_complete(void *arg, uint64_t pn, uint32_t enque_id, uint32_t status)
{
    (void)arg;
    pn_alloc_req *r = req_of(enque_id);
    if (r == nullptr) {
        /* An answer naming no request comes from nowhere we sent to. */
        cmnos_error_trace_record();
        return;
    }
    fr_prm fr;
    memcpy(&fr, r->fr, sizeof(fr));
    const uint32_t flags = r->flags, tidno = r->tid, sw_peer_id = r->sw_peer_id;
    const qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id);
    /* A peer deleted while the request was out fails the request. */
    wal_peer *peer = !peer_gone(q) ? wal_get_peer_entry((sw_peer_id_t)sw_peer_id) : nullptr;
    wal_tid *tq = peer != nullptr ? wal_peer_get_tid(peer, tidno) : nullptr;
    bool ok = status == 0 && peer != nullptr && !(q->qpeer_flags & QPEER_F_DELETE_IN_PROGRESS);
    if (ok && pn == PN_ALLOC_INVALID_PN) {
        WLAN_LOG(PN_LOG_MODULE, PN_LOG_ERR, "pn_alloc: invalid PN assigned");
        ok = false;
    }
    int i = -1;
    if (ok) {
        i = slot_take(pn);
        ok = i >= 0;
    }
    if (ok && tq == nullptr) {
        cmnos_error_trace_record();
        slot_give((uint32_t)i);
        ok = false;
    }
    if (ok) {
        slot_record(&fr, (uint32_t)i, tidno);
        WLAN_LOG(PN_LOG_MODULE,
                 PN_LOG_INFO,
                 "pn_alloc_complete:fc=%x,flen=%lx,msdu_flags=%lx,tid_num=%x,enque_id=%x,pn_idx=%x,pn=%llx",
                 fr.frame_control,
                 fr.msdu_len,
                 fr.msdu_flags,
                 tidno,
                 enque_id,
                 (uint32_t)i,
                 (uint32_t)pn,
                 (uint32_t)(pn >> 32));
        ok = enque_with_slot(peer, tq, &fr, flags, (uint32_t)i) == WAL_ENQ_OK;
    }
    req_give(enque_id);
    if (ok)
        return;
    WLAN_LOG(PN_LOG_MODULE,
             PN_LOG_ERR,
             "pn_alloc failed: id:%x,flags:%x,tid_no:%x,fc:%x,enqeu_id=%x,pending_local=%x",
             fr.desc_idx,
             fr.msdu_flags,
             tidno,
             fr.frame_control,
             enque_id,
             __atomic_load_n(&g_pn.pending, __ATOMIC_SEQ_CST));
    fail_frame(&fr, peer, tq);
}

bool pn_alloc_slot_pn(const wal_tid_frame *d, uint64_t *pn)
{
    if (d == nullptr || !(d->desc[0] & WAL_MSDU_F_PN_IDX))
        return false;
    const uint32_t i = (d->desc[3] >> WAL_MSDU_DESC_EXT_SHIFT) & 0x3FFu;
    lock();
    const bool used = g_pn.slot_used[i] != 0;
    if (used && pn != nullptr)
        *pn = g_pn.slot[i];
    unlock();
    return used;
}

void pn_alloc_slot_release(const wal_tid_frame *d)
{
    if (d == nullptr || !(d->desc[0] & WAL_MSDU_F_PN_IDX))
        return;
    slot_give((d->desc[3] >> WAL_MSDU_DESC_EXT_SHIFT) & 0x3FFu);
}

void pn_alloc_sw_mode_set(uint32_t on) { g_pn.sw_pn = on != 0 ? 1u : 0u; }

void pn_alloc_peer_ctr_set(uint32_t sw_peer_id, uint64_t lo, uint64_t hi)
{
    if (sw_peer_id >= WAL_PEER_MAX_SW_PEER_ID)
        return;
    g_peer_ctr[sw_peer_id][0] = lo;
    g_peer_ctr[sw_peer_id][1] = hi;
}

void pn_alloc_peer_ctr_get(uint32_t sw_peer_id, uint64_t *lo, uint64_t *hi)
{
    const bool in = sw_peer_id < WAL_PEER_MAX_SW_PEER_ID;
    if (lo != nullptr)
        *lo = in ? g_peer_ctr[sw_peer_id][0] : 0u;
    if (hi != nullptr)
        *hi = in ? g_peer_ctr[sw_peer_id][1] : 0u;
}

uint32_t pn_alloc_pending(void) { return __atomic_load_n(&g_pn.pending, __ATOMIC_SEQ_CST); }

uint32_t pn_alloc_slots_free(void)
{
    lock();
    uint32_t n = 0;
    for (uint32_t i = 0; i < PN_ALLOC_SLOTS; i++)
        n += g_pn.slot_used[i] ? 0u : 1u;
    unlock();
    return n;
}

void pn_alloc_reset(void)
{
    lock();
    memset(g_pn.slot_used, 0, sizeof(g_pn.slot_used));
    memset(g_pn.req_used, 0, sizeof(g_pn.req_used));
    g_pn.sw_pn = 0;
    __atomic_store_n(&g_pn.pending, 0u, __ATOMIC_SEQ_CST);
    unlock();
    memset(g_peer_ctr, 0, sizeof(g_peer_ctr));
}

uint32_t pn_alloc_slots_hold(uint32_t left)
{
    uint32_t n = 0;
    while (pn_alloc_slots_free() > left && slot_take(0) >= 0)
        n++;
    return n;
}
