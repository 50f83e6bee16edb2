/*
 * What the rest of the firmware does with a peer's TIDs once they exist:
 * walking the TID list to count queued frames or to mark TIDs, the first
 * TID set-up at association, the packet numbers, purging marked frames,
 * freeing a deleted TID's records (with the bookkeeping of a vdev's delete
 * all peers), asking the transmit completion thread to free a TID, and the
 * dummy frames that drain the transmit rings when all peers of a vdev go.
 *
 * Callers: the transmit path (TID free on its own thread), the scheduler,
 * the receive path, the WLAN control layer (association) and the offloads.
 * TIDs are created by ar_wal_peer_alloc_tid_with_flags (wal_peer_tid.cpp).
 *
 * Locking: the peer's lock guards its TID list; every walk takes it and
 * releases it at the end.  A TID's own mutex guards its frame list.  Flags
 * other threads read (TID report-queue-empty, qpeer_flags, the peer's
 * deleted-TID mask) change by atomic read-modify-write only.  The dummy
 * frames share one lock, held while a ring entry is written.
 *
 * What never fails silently: a TID record freed twice or not on its peer's
 * list is refused with an error trace; a TID still queued in the scheduler
 * when freed stops the image.  The TCL ring is tried a bounded number of
 * times: a ring that stays full gives the dummy frame up with an error
 * (logged, traced and returned), instead of holding the lock for ever.
 */
#include <cstring>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/sched_algo.h"
#include "wal/wal_ast.h"
#include "wal/wal_mlo_tx.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_flush.h"

#include "wal/wal_tx_control.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_sring.h"

#define WAL_TID_LOG_MODULE 5u
#define WAL_TID_LOG_ERR 1u
#define WAL_TID_LOG_INFO 3u

/* Debug-trace code words: 0xA, the record kind << 16, thread << 8, MAC << 28. */
#define WAL_TID_TRACE_FREE 0x5000Au
#define WAL_TID_TRACE_LAST 0x1000Au
#define WAL_TID_TRACE_KIND_LAST 8u

#define WAL_TID_THREAD_SCHED 8u              /* "WLAN_SCHED0": the delete-all's batches */
#define WAL_TID_TCL_RING 0u                  /* the firmware's TCL command ring */
#define WAL_TID_TCL_RETRY_US 10u             /* wait between ring tries */
#define WAL_TID_DEL_ALL_MARKER 0xDEADBEEFu
#define WAL_TID_DEL_ALL_CONF_TID 2u          /* delete-all confirmation bit of the TID release */

#define CHK_TID_FLG(t, f) (((t)->flags & (f)) != 0)

/* ---- pools and helpers ---------------------------------------------------------------- */

static pool_mgr_set *wal_tid_pool(uint32_t slot)
{
    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    if (s->pools == nullptr || slot >= WAL_PEER_POOL_SLOTS)
        return nullptr;
    return (pool_mgr_set *)s->pools->slot[slot];
}

/* Gives an element back only when it is one of the set's: the records a
 * TID names may come from other layers too. */
static void wal_tid_give(uint32_t slot, void *e)
{
    pool_mgr_set *set = wal_tid_pool(slot);
    if (e != nullptr && set != nullptr && pool_mgr_buf_to_index(set, e) != POOL_MGR_NO_INDEX)
        pool_mgr_free(set, e);
}

static uint32_t wal_tid_code(uint32_t code, const wal_peer *peer)
{
    const uint32_t thread = cmnos_thread_get_current_id() & 0x1Fu;
    const uint32_t mac = peer->pdev != nullptr ? peer->pdev->mac_id & 0x3u : 0;
    return code | thread << 8 | mac << 28;
}

static void wal_tid_trace(const wal_peer *peer, uint32_t code, const uint32_t *rec, uint32_t bytes)
{
    const uint32_t word = wal_tid_code(code, peer);
    wlan_dbg_trace_record(word & 0x1FFFu, word, 1, rec, bytes);
}

/* The TID numbered tidno on the list, whatever its deletion state; the
 * peer's lock is held. */
static wal_tid *wal_tid_find_locked(wal_peer *peer, uint32_t tidno)
{
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
        if (WAL_TID_NO(t) == tidno)
            return t;
    return nullptr;
}

/* ---- walks of the TID list -------------------------------------------------------------- */

void wal_tid_state_update_locked(wal_peer *peer, uint32_t tid_mask)
{
    if (peer == nullptr)
        return;
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    if (e == nullptr || (e->qpeer_flags & QPEER_F_DELETING))
        return;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
        if ((tid_mask >> WAL_TID_NO(t)) & 1u)
            __atomic_fetch_or(&t->flags, WAL_TID_F_REPORT_QEMPTY, __ATOMIC_SEQ_CST);
    kora_rmutex_unlock(&peer->lock);
}

uint32_t wal_peer_tid_sched_check(wal_peer *peer, uint32_t tidno)
{
    const wal_tid *t = wal_peer_get_tid(peer, tidno);
    return t != nullptr ? t->seq_base & 0xFFFu : 0u;
}

uint32_t wal_peer_tid_ba_check(wal_peer *peer, uint32_t tidno)
{
    const wal_tid *t = wal_peer_get_tid(peer, tidno);
    return t != nullptr && (t->hw_count != 0 || t->sched_cmds != 0) ? 1u : 0u;
}

uint32_t wal_peer_tids_pending_sum(wal_peer *peer, uint32_t tid_mask, uint32_t kind)
{
    if (peer == nullptr)
        return 0;
    const uint32_t sw_only = kind != WAL_TID_COUNT_ALL;
    uint32_t sum = 0;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
        if ((tid_mask >> WAL_TID_NO(t)) & 1u)
            sum += wal_tid_pending_frames(t, sw_only);
    kora_rmutex_unlock(&peer->lock);
    return sum;
}

uint32_t wal_peer_sw_pending_frames(wal_peer *peer)
{
    return wal_peer_tids_pending_sum(peer, WAL_TID_MASK_NO_UL_RESP, WAL_TID_COUNT_SW);
}

uint32_t wal_peer_pending_frames(wal_peer *peer)
{
    return wal_peer_tids_pending_sum(peer, WAL_TID_MASK_ALL, WAL_TID_COUNT_ALL);
}

uint32_t wal_peer_tid_pending_frames(wal_peer *peer, uint32_t tidno)
{
    wal_tid *t = wal_peer_get_tid(peer, tidno);
    return t == nullptr ? 0 : wal_tid_pending_frames(t, 0);
}

uint32_t wal_peer_tid_pending_frames_or(wal_peer *peer, uint32_t tidno, uint32_t dflt)
{
    wal_tid *t = wal_peer_get_tid(peer, tidno);
    if (t == nullptr)
        return 0;
    if ((t->flags & WAL_TID_F_BLOCK_CNT) == WAL_TID_F_BLOCK_CNT)
        return dflt;
    return wal_tid_pending_frames(t, 0);
}

uint32_t wal_peer_tids_pending_bitmap(wal_peer *peer, uint32_t tid_mask, uint32_t kind)
{
    if (peer == nullptr)
        return 0;
    const uint32_t sw_only = kind != WAL_TID_COUNT_ALL;
    uint32_t map = 0;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
        const uint32_t bit = 1u << WAL_TID_NO(t);
        if ((tid_mask & bit) && wal_tid_pending_frames(t, sw_only) != 0)
            map |= bit;
    }
    kora_rmutex_unlock(&peer->lock);
    return map;
}

uint32_t wal_peer_tid_flag_get(wal_peer *peer, uint32_t tidno)
{
    const wal_tid *t = wal_peer_get_tid(peer, tidno);
    return t == nullptr ? 0 : t->flags & WAL_TID_F_BIT2;
}

/* The TID's packet-number record, or none. */
static uint8_t *wal_tid_pn(wal_peer *peer, uint32_t tidno)
{
    const wal_tid *t = wal_peer_get_tid(peer, tidno);
    if (t == nullptr || t->tx == nullptr || t->tx->tidq == nullptr)
        return nullptr;
    return (uint8_t *)t->tx->tidq->pn;
}

void wal_peer_tid_set_pn(wal_peer *peer, const uint32_t pn[4], uint32_t tidno)
{
    uint8_t *rec = pn != nullptr ? wal_tid_pn(peer, tidno) : nullptr;
    if (rec != nullptr)
        memcpy(rec, pn, 16);
}

void wal_peer_tid_get_pn(wal_peer *peer, uint32_t pn[4], uint32_t tidno)
{
    const uint8_t *rec = pn != nullptr ? wal_tid_pn(peer, tidno) : nullptr;
    if (rec != nullptr)
        memcpy(pn, rec, 16);
}

/* Moves the marked frames of t's frame queue to a list of their own, in
 * order; t's mutex is held. */
static wal_tid_frame *wal_tid_take_marked(wal_tid *t)
{
    wal_tid_frq *q = &t->frq;
    wal_tid_frame *out = nullptr, **out_tail = &out;
    wal_tid_frame **link = &q->head;
    wal_tid_frame *last = nullptr;
    while (*link != nullptr) {
        wal_tid_frame *f = *link;
        if (!(f->flags1 & WAL_TID_FRAME_F1_PURGE)) {
            last = f;
            link = &f->next;
            continue;
        }
        *link = f->next;
        f->next = nullptr;
        *out_tail = f;
        out_tail = &f->next;
        if (t->sw_count != 0)
            t->sw_count--;
        if (q->num_mpdus > 0) {
            q->num_mpdus--;
            wal_tid_count_changed(t);
        }
        if (t->num_mpdus_pending != 0)
            t->num_mpdus_pending--;
        if (q->last_desc == f)
            q->last_desc = nullptr;
        q->bytes = q->bytes >= f->bytes ? q->bytes - f->bytes : 0;
    }
    q->tail = last;
    if (q->last_desc == nullptr)
        q->last_desc = last;
    if (q->head == nullptr)
        q->bytes = 0;
    return out;
}

uint16_t wal_tid_seq_base(const wal_tid *tid) { return tid != nullptr ? tid->seq_base : 0u; }

void wal_peer_tids_purge_marked(wal_peer *peer, uint32_t tid_mask)
{
    if (peer == nullptr)
        return;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
        if (!((tid_mask >> WAL_TID_NO(t)) & 1u) || (t->flag_byte6 & 1u) || t->frq.head == nullptr)
            continue;
        kora_mutex_lock(&t->mutex);
        wal_tid_frame *marked = wal_tid_take_marked(t);
        kora_mutex_unlock(&t->mutex);
        if (marked != nullptr)
            _dsr_hdlr(peer->pdev, t, 0, 0, 255, marked, 0, 1, 2, 0);
    }
    kora_rmutex_unlock(&peer->lock);
}

/* ---- first TID set-up --------------------------------------------------------------------- */

void wal_peer_tid_setup(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    qcache_peer *e = wal_get_qcache_peer(peer->sw_peer_id);
    if ((e->type_flags & (QPEER_T_TYPE1 | QPEER_T_SELF)) || e->tid_info != nullptr)
        return;
    const uint32_t prio = (e->type_flags & (QPEER_T_TDLS_ON_STA | QPEER_T_TYPE80)) ? 1u : 10u;
    pool_mgr_set *set = wal_tid_pool(WAL_PEER_POOL_TID_INFO);
    void *info = set != nullptr ? pool_mgr_alloc_by_prio(set, prio) : nullptr;
    /* The pools are sized for the configured peers: none left is a broken
     * configuration, not a state to carry on in. */
    A_ASSERT(info != nullptr);
    memset(info, 0, WAL_TID_INFO_QTBL_OFF + WAL_TID_INFO_QTBL_ENTRIES * 4);
    e->tid_info = info;
    wal_peer_tid_info_defaults(peer->sw_peer_id);

    wal_tid *tid = nullptr;
    const uint32_t st = ar_wal_peer_alloc_tid_with_flags(peer, WAL_TID_UL_LAST, &tid, 0);
    if (st != WAL_TID_ALLOC_OK || tid == nullptr) {
        /* A peer deleted meanwhile: undo, so that nothing half set up stays. */
        WLAN_LOG(WAL_TID_LOG_MODULE, WAL_TID_LOG_ERR, "wal_peer_tid_setup: sw_peer_id=%d tid alloc status %d",
                 peer->sw_peer_id, st);
        e->tid_info = nullptr;
        pool_mgr_free(set, info);
        return;
    }
    const sched_trigger_msg trig = {peer->sw_peer_id, (uint8_t)WAL_TID_UL_LAST, 0, tid, 0};
    sched_algo_send_trigger(tid, &trig);
}

/* ---- freeing a TID ------------------------------------------------------------------------ */

/* Queue-table entry of the TID-info block of each uplink TID's extra
 * descriptor. */
static uint32_t wal_tid_info_qslot(uint32_t tidno)
{
    static const uint8_t slot_of[4] = {1, 2, 3, 0x1A};
    return slot_of[tidno - WAL_TID_UL_FIRST];
}

/* The TID's transmit side: TQM descriptor, queue-state records, uplink
 * extra descriptor and the transmit state itself. */
static void wal_tid_free_tx(wal_peer *peer, const qcache_peer *e, wal_tid *ptid, uint32_t tidno)
{
    wal_mlo_tid_flush_forget(ptid);
    wal_mlo_link_ownership_forget(ptid);
    wal_tid_tx *tx = ptid->tx;
    wal_tidq *tidq = tx != nullptr ? tx->tidq : nullptr;
    if (tidq == nullptr) {
        if (ptid->rx != nullptr) {
            void **rx = (void **)ptid->rx;
            wal_tid_give(32, rx[1]);
            wal_tid_give(WAL_PEER_POOL_TID_RX, ptid->rx);
            A_ASSERT(0);
        }
        wal_tid_give(WAL_PEER_POOL_TID_TX, tx);
        return;
    }
    if (tidq->tqm_desc != nullptr) {
        /* The companion word of the queue buffer is taken with the queue
         * buffer only by the TQM path; this allocation takes none. */
        wal_tqm_queue_desc_release(tidq->tqm_desc);
        wal_tid_give(WAL_PEER_POOL_TQM_DESC, tidq->tqm_desc);
        tidq->tqm_desc = nullptr;
    }
    wal_tid_give(WAL_PEER_POOL_TID_THREAD, tidq->thread_rec);
    wal_tid_give(WAL_PEER_POOL_TID_THREAD, tidq->sched_rec);
    wal_tid_give(WAL_PEER_POOL_TID_PN, tidq->pn);
    wal_tx_tid_queue_release(ptid);
    wal_tid_give(WAL_PEER_POOL_TIDQ, tidq);
    if (tidno >= WAL_TID_UL_FIRST && tidno <= WAL_TID_UL_LAST && tx->ul_desc != nullptr) {
        sched_algo_special_tid_remove(peer->pdev, ptid);
        wal_tid_give(WAL_PEER_POOL_TID_UL, tx->ul_desc);
        tx->ul_desc = nullptr;
        if (e != nullptr && e->tid_info != nullptr) {
            auto *qtbl = (uint8_t *)e->tid_info + WAL_TID_INFO_QTBL_OFF;
            memset(qtbl + wal_tid_info_qslot(tidno) * 4, 0, 4);
        }
    }
    wal_tid_give(WAL_PEER_POOL_TID_TX, tx);
}

/* The last TID of a peer is gone: the delete-all accounting or the peer's
 * own delete step. */
static void wal_tid_last_freed(wal_peer *peer, uint32_t tidno)
{
    qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    __atomic_fetch_and(&peer->flags, (uint8_t)~WAL_PEER_F_TIDS_HELD, __ATOMIC_SEQ_CST);
    const uint32_t rec[6] = {WAL_TID_TRACE_KIND_LAST, peer->flags, peer->sw_peer_id,
                             e != nullptr ? e->qpeer_flags : 0, (uint32_t)cmnos_time_ms(),
                             cmnos_thread_get_current_id()};
    wal_tid_trace(peer, WAL_TID_TRACE_LAST, rec, sizeof(rec));

    if (peer->not_counted == 0) {
        wal_peer_del_step_done(peer, QPEER_F_DEL_STEP0);
        peer->tid_freed_time_ms = (uint32_t)cmnos_time_ms();
        return;
    }
    if (e != nullptr)
        __atomic_fetch_or(&e->qpeer_flags, QPEER_F_TIDS_RELEASED, __ATOMIC_SEQ_CST);
    wal_vdev *vdev = peer->vdev;
    wal_vdev_del_all_tid_rec *r = wal_vdev_del_all_tid_rec_get(vdev);
    if (r == nullptr)
        return;
    const uint32_t freed = __atomic_add_fetch(&r->tid_freed, 1, __ATOMIC_SEQ_CST);
    const uint32_t done = __atomic_add_fetch(&r->done, 1, __ATOMIC_SEQ_CST);
    /* The end of a batch resumes the scheduler thread, also when it is the
     * last peer to free TIDs while the scheduler thread has not reached the
     * last peer: idle peers behind the batch still wait for it. */
    const bool sched_done = __atomic_load_n(&r->progress[0], __ATOMIC_SEQ_CST) == WAL_VDEV_DEL_ALL_MARK_LAST;
    if (done == r->expected_other && (freed != r->expected || !sched_done)) {
        WLAN_LOG(WAL_TID_LOG_MODULE, WAL_TID_LOG_INFO,
                 "delete_all_peer wal_peer_tid_free_mem: WLAN_THREAD_COMM_FUNC_VDEV_DEL_ALL_PEER peer_id:%d",
                 peer->sw_peer_id);
        __atomic_store_n(&r->marker, WAL_TID_DEL_ALL_MARKER, __ATOMIC_SEQ_CST);
        __atomic_store_n(&r->done, 0, __ATOMIC_SEQ_CST);
        wal_vdev_msg_send(WAL_TID_THREAD_SCHED, WAL_VDEV_DEL_ALL_PEER_MSG, vdev);
    }
    if (freed == r->expected) {
        const uint32_t trec[4] = {4, vdev->vdev_id, peer->sw_peer_id, tidno};
        wal_tid_trace(peer, WAL_TID_TRACE_LAST, trec, sizeof(trec));
        wal_vdev_free_event_confirmation(vdev, WAL_TID_DEL_ALL_CONF_TID);
    }
}

/* Unlinks ptid from the peer's list; false when it is not there. */
static bool wal_tid_unlink_locked(wal_peer *peer, wal_tid *ptid)
{
    wal_tid *prev = nullptr;
    for (wal_tid *t = peer->tid_head; t != nullptr; prev = t, t = t->next) {
        if (t != ptid)
            continue;
        if (prev == nullptr)
            peer->tid_head = t->next;
        else
            prev->next = t->next;
        if (peer->tid_tail == t)
            peer->tid_tail = prev;
        t->next = nullptr;
        return true;
    }
    return false;
}

void wal_peer_tid_free_mem(wal_peer *peer, wal_tid *ptid)
{
    const uint32_t caller = (uint32_t)(uintptr_t)__builtin_return_address(0);
    if (peer == nullptr || ptid == nullptr)
        return;
    const uint32_t tidno = WAL_TID_NO(ptid);
    WLAN_LOG(WAL_TID_LOG_MODULE, WAL_TID_LOG_INFO, "wal_peer_tid_free_mem: sw_peer_id=%d, tidno = %d",
             peer->sw_peer_id, tidno);
    kora_rmutex_lock(&peer->lock);
    if (!wal_tid_unlink_locked(peer, ptid)) {
        /* Freed twice, or another peer's TID: nothing of this list to free. */
        kora_rmutex_unlock(&peer->lock);
        cmnos_error_trace_record();
        return;
    }
    __atomic_fetch_or(&peer->deleted_tidmask, 1u << tidno, __ATOMIC_SEQ_CST);
    const qcache_peer *owner = ptid->owner;
    const wal_tid_tx *tx = ptid->tx;
    const uint32_t rec[7] = {ptid->flags,
                             ptid->flags2,
                             ptid->type_word,
                             (uint32_t)(uintptr_t)ptid->rx,
                             tidno | (owner != nullptr ? (uint32_t)owner->sw_peer_id << 8 : 0),
                             caller,
                             tx != nullptr ? (uint32_t)tx->win[0] | (uint32_t)tx->win[1] << 16 : 0};
    wal_tid_trace(peer, WAL_TID_TRACE_FREE, rec, sizeof(rec));
    A_ASSERT(!CHK_TID_FLG(ptid, WAL_TID_IN_SCHEDQ));
    sched_algo_tid_unregister(ptid, SCHED_UNREG_FREE);
    tx_q_enque_tid_release_frames(ptid);
    kora_mutex_destroy(&ptid->mutex);

    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    wal_tid_free_tx(peer, e, ptid, tidno);
    if (ptid->rx != nullptr) {
        void **rx = (void **)ptid->rx;
        wal_tid_give(32, rx[1]);
        wal_tid_give(WAL_PEER_POOL_TID_RX, ptid->rx);
    }
    if (tidno < 8 && peer->tid_slot[tidno] == ptid)
        peer->tid_slot[tidno] = nullptr;
    else if (tidno == 31 && peer->tid31_slot == ptid)
        peer->tid31_slot = nullptr;
    wal_tid_give(WAL_PEER_POOL_TID, ptid);
    const bool last = peer->tid_head == nullptr;
    kora_rmutex_unlock(&peer->lock);
    if (last)
        wal_tid_last_freed(peer, tidno);
}

int32_t _ar_wal_peer_free_tid(wal_peer *peer, uint32_t tidno)
{
    if (peer == nullptr || peer->vdev == nullptr || tidno >= WAL_MAX_TIDS)
        return -1;
    kora_rmutex_lock(&peer->lock);
    wal_tid *tid = wal_tid_find_locked(peer, tidno);
    kora_rmutex_unlock(&peer->lock);
    if (tid == nullptr)
        return -1;
    WLAN_LOG(WAL_TID_LOG_MODULE, WAL_TID_LOG_INFO, "_ar_wal_peer_free_tid:                sw_peer_id=%d, tidno=%d",
             peer->sw_peer_id, tidno);
    WLAN_LOG(WAL_TID_LOG_MODULE, WAL_TID_LOG_INFO,
             "_ar_wal_peer_free_tid: sending tid flush cmd to tac thread_id=%d, tidno=%d\n",
             cmnos_thread_get_current_id(), tidno);
    (void)wal_peer_tid_flush_req(peer->pdev, tid, WAL_TID_FREE_REASON, 0);
    return 0;
}

/* ---- dummy frames on a vdev's delete-all ------------------------------------------------------ */

static kora_mutex_t wal_tid_dummy_lock;            /* zero-filled: a free mutex */
static uint8_t *wal_tid_dummy_buf;                 /* shared by every vdev, never freed */

void wal_tid_dummy_state_reset(void) { wal_tid_dummy_buf = nullptr; }

/* Bus address of the shared dummy buffer, made on first use. */
static uint64_t wal_tid_dummy_buf_pa(void)
{
    if (wal_tid_dummy_buf == nullptr) {
        wal_tid_dummy_buf = (uint8_t *)cmnos_allocram_soc_arena(WAL_TID_DUMMY_FRAME_LEN);
        memset(wal_tid_dummy_buf, 0, WAL_TID_DUMMY_FRAME_LEN);
    }
    return platform_virt_to_phys((uint32_t)(uintptr_t)wal_tid_dummy_buf);
}

uint32_t wal_tid_dummy_cookie(uint32_t vdev_id, uint32_t chip_id, uint32_t buffer_id)
{
    return ((vdev_id & 0xFFFu) << 12) | ((chip_id & 0x7u) << 13) | ((buffer_id & 0xFu) << 28);
}

/* TCL command words of the dummy frame. */
#define WAL_TID_TCL_W1_RBM (1u << 10)
#define WAL_TID_TCL_W2_BUF_EXT 0x1u
#define WAL_TID_TCL_W2_LEN_SHIFT 16
#define WAL_TID_TCL_W3_FLAGS (3u << 16)
#define WAL_TID_TCL_W4_F29 (1u << 29)

static bool wal_tid_dummy_args_ok(const wal_vdev *vdev, uint32_t buffer_id)
{
    return vdev != nullptr && vdev->pdev != nullptr && buffer_id < WAL_TID_DUMMY_BUF_IDS;
}

/* The TCL ring's next free entry, tried a bounded number of times. */
static uint32_t *wal_tid_tcl_entry(void)
{
    for (uint32_t i = 0; i < WAL_TID_TCL_RING_TRIES; i++) {
        auto *w = (uint32_t *)whal_tcl_ring_alloc_entry(WAL_TID_TCL_RING);
        if (w != nullptr)
            return w;
        kora_busywait_us(WAL_TID_TCL_RETRY_US);
    }
    return nullptr;
}

uint32_t wal_tid_dummy_frame_into_tcl(wal_pdev *pdev, uint32_t cookie)
{
    if (pdev == nullptr)
        return WAL_TID_DUMMY_BAD_ARG;
    kora_mutex_lock(&wal_tid_dummy_lock);
    uint32_t *w = wal_tid_tcl_entry();
    if (w == nullptr) {
        kora_mutex_unlock(&wal_tid_dummy_lock);
        cmnos_error_trace_record();
        return WAL_TID_DUMMY_RING_FULL;
    }
    w[2] &= ~WAL_TID_TCL_W2_BUF_EXT;
    const uint64_t pa = wal_tid_dummy_buf_pa();
    w[0] = (uint32_t)pa;
    w[1] = ((uint32_t)(pa >> 32) & 0xFFu) | WAL_TID_TCL_W1_RBM | cookie;
    w[4] = wal_tx_pdev_tcl_bank_get(pdev) | WAL_TID_TCL_W4_F29;
    w[3] |= WAL_TID_TCL_W3_FLAGS;
    w[2] = (w[2] & 0xFFFFu) | WAL_TID_DUMMY_FRAME_LEN << WAL_TID_TCL_W2_LEN_SHIFT;
    whal_tcl_ring_access_end(WAL_TID_TCL_RING);
    kora_mutex_unlock(&wal_tid_dummy_lock);
    return WAL_TID_DUMMY_OK;
}

uint32_t wal_vdev_delete_all_peer_queue_dummy_frame_into_tcl(wal_vdev *vdev, uint32_t buffer_id)
{
    if (!wal_tid_dummy_args_ok(vdev, buffer_id))
        return WAL_TID_DUMMY_BAD_ARG;
    const uint32_t cookie = wal_tid_dummy_cookie(vdev->vdev_id, whal_get_chip_id(0), buffer_id);
    const uint32_t st = wal_tid_dummy_frame_into_tcl(vdev->pdev, cookie);
    if (st == WAL_TID_DUMMY_RING_FULL) {
        WLAN_LOG(WAL_TID_LOG_MODULE,
                 WAL_TID_LOG_ERR,
                 "wal_vdev_delete_all_peer_queue_dummy_frame_into_tcl: TCL ring full after %d tries, vdev = %d, "
                 "buffer_id = %d",
                 WAL_TID_TCL_RING_TRIES,
                 vdev->vdev_id,
                 buffer_id);
        return st;
    }
    WLAN_LOG(WAL_TID_LOG_MODULE,
             WAL_TID_LOG_INFO,
             "wal_vdev_delete_all_peer_queue_dummy_frame_into_tcl: vdev = %d, sw_cookie = %d, buffer_id = %d \n",
             vdev->vdev_id,
             cookie,
             buffer_id);
    wal_tx_dummy_frame_register(vdev, buffer_id, 3);
    return WAL_TID_DUMMY_OK;
}

/* TQM dummy descriptor: bus address low word, then its high byte with the
 * cookie and bit 10, the length, the MAC id; 68 bytes in all. */
#define WAL_TID_TQM_DESC_BYTES 68u

uint32_t wal_vdev_delete_all_peer_queue_dummy_frame_into_tqm(wal_vdev *vdev, uint32_t buffer_id)
{
    if (!wal_tid_dummy_args_ok(vdev, buffer_id))
        return WAL_TID_DUMMY_BAD_ARG;
    uint32_t d[WAL_TID_TQM_DESC_BYTES / 4] = {};
    const uint64_t pa = wal_tid_dummy_buf_pa();
    const uint32_t cookie = wal_tid_dummy_cookie(vdev->vdev_id, whal_get_chip_id(0), buffer_id) | (1u << 10);
    d[0] = (uint32_t)pa;
    d[1] = ((uint32_t)(pa >> 32) & 0xFFu) | cookie;
    d[2] = WAL_TID_DUMMY_FRAME_LEN;
    d[3] = vdev->pdev->mac_id;
    WLAN_LOG(WAL_TID_LOG_MODULE, WAL_TID_LOG_INFO,
             "wal_vdev_delete_all_peer_queue_dummy_frame_into_tqm: vdev = %d, sw_cookie = %d, buffer_id = %d \n",
             vdev->vdev_id, cookie, buffer_id);
    uint8_t bytes[WAL_TID_TQM_DESC_BYTES];
    for (uint32_t i = 0; i < WAL_TID_TQM_DESC_BYTES / 4; i++)
        for (uint32_t b = 0; b < 4; b++)
            bytes[i * 4 + b] = (uint8_t)(d[i] >> (8 * b));
    const uint32_t st = wal_tqm_desc_post(bytes, sizeof(bytes), vdev->pdev);
    if (st == 0)
        wal_tx_dummy_frame_register(vdev, buffer_id, 4);
    return st;
}

/* ---- addresses ---------------------------------------------------------------------------------- */

/* The vdev of the entry's vdev slot in the soc's table, or none. */
static wal_vdev *wal_tid_slot_vdev(const qcache_peer *e)
{
    const wal_soc *soc = wal_soc_get();
    const uint32_t slot = (e->location & QPEER_LOC_VDEV_MASK) >> QPEER_LOC_VDEV_SHIFT;
    if (soc == nullptr || soc->vdev_table == nullptr || soc->cfg == nullptr || slot >= soc->cfg->max_vdevs)
        return nullptr;
    return (wal_vdev *)soc->vdev_table[slot];
}

/* The peer's AST record in the MAC's table, or none. */
static const wal_ast_entry *wal_tid_ast_entry(const wal_peer *peer)
{
    if (peer->ast_index == WAL_AST_INDEX_NONE)
        return nullptr;
    return wal_ast_get_entry(0, peer->ast_index);
}

void wal_peer_get_mac_addr_by_kind(wal_peer *peer, uint32_t kind, uint8_t out[6])
{
    if (peer == nullptr || out == nullptr)
        return;
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    if (e == nullptr)
        return;
    const auto *tx = (const uint8_t *)e->dcache_peer;
    switch (kind) {
    case WAL_PEER_MAC_TX0:
    case WAL_PEER_MAC_TX1:
        if (tx != nullptr)
            memcpy(out, tx + (kind == WAL_PEER_MAC_TX0 ? 4 : 10), 6);
        return;
    case WAL_PEER_MAC_AST: {
        const wal_vdev *vdev = peer->vdev;
        if ((e->qpeer_flags & QPEER_F_ML_LINK) && vdev != nullptr && (vdev->flags2 & WAL_VDEV_FLAGS2_MLD_TX)) {
            if (tx != nullptr)
                memcpy(out, tx + 66, 6);
            return;
        }
        const wal_ast_entry *a = wal_tid_ast_entry(peer);
        if (a == nullptr)
            return;
        for (uint32_t i = 0; i < 6; i++)
            out[i] = (uint8_t)(a->w[(48 + i) / 4] >> (8 * ((48 + i) % 4)));
        return;
    }
    case WAL_PEER_MAC_VDEV: {
        const wal_vdev *v = wal_tid_slot_vdev(e);
        if (v != nullptr)
            memcpy(out, v->mac_addr, 6);
        return;
    }
    default:
        return;
    }
}

void wal_peer_get_tx_mac_addr(wal_peer *peer, uint8_t out[6])
{
    if (peer == nullptr)
        return;
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    if (e == nullptr)
        return;
    uint32_t kind = WAL_PEER_MAC_TX1;
    const wal_vdev *v = wal_tid_slot_vdev(e);
    if (v != nullptr && (v->vdev_type == WAL_VDEV_TYPE_STA || v->vdev_type == 4) &&
        (e->type_flags & QPEER_T_TYPE1) && !(e->type_flags & QPEER_T_TDLS_ON_STA))
        kind = WAL_PEER_MAC_TX0;
    wal_peer_get_mac_addr_by_kind(peer, kind, out);
}

uint32_t wal_peer_ast_flags_get(wal_peer *peer)
{
    const wal_ast_entry *a = peer != nullptr ? wal_tid_ast_entry(peer) : nullptr;
    return a == nullptr ? 0 : (a->w[1] >> 29) & 0x7u;
}
