/*
 * TID flushes and the many-TID flush requests (see the header).
 *
 * The drain completes the frames it unlinks through the transmit status
 * generation (_dsr_hdlr, status 255) to the threads that own them; the
 * frames of the queue keep no block-ack window of their own here, so the
 * window is not advanced.  The hardware side of a flush is the TQM's
 * reclaim of the TID's queues; the link-switch and UMAC-migration command
 * sequences of reasons 0x800 and 0x1000 are not issued, their reasons are
 * only marked.
 */
#include "wal/wal_tx_flush.h"

#include <cstring>

#include "core/timer/timer_client.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_mlo_tx.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_ttl.h"
#include "wal/wal_vdev.h"

#define WAL_TX_FLUSH_LOG_MODULE 5u
#define WAL_TX_FLUSH_LOG_INFO 3u
#define WAL_TX_FLUSH_TRACE_MODULE 7u

/* The checks at the end of a flush name the queue as the transmit path's
 * own code does. */
#define TID_FRAMEQ_HEAD(t) ((t)->frq.head)
#define STAILQ_EMPTY(h) ((h) == nullptr)
#define TID_NUM_MPDUS_IN_FRAMEQ(t) ((t)->frq.num_mpdus)
#define WAL_TXQ_ID_INVALID 0x1Fu

namespace {

wal_tx_flush_stats g_stats;
kora_mutex_t g_stats_lock; /* zero: a free plain mutex */

wal_tidq *tidq_of(wal_tid *tid) { return tid != nullptr && tid->tx != nullptr ? tid->tx->tidq : nullptr; }

wal_peer *peer_of(const wal_tid *tid) { return tid != nullptr && tid->owner != nullptr ? tid->owner->peer : nullptr; }

uint32_t flush_thread(const wal_pdev *pdev) { return wal_pdev_peer_thread_id(pdev, 1); }

void trace(const wal_pdev *pdev, uint32_t kind, const wal_tid *tid, uint32_t reason, uint32_t arg)
{
    const wal_tidq *q = tid != nullptr && tid->tx != nullptr ? tid->tx->tidq : nullptr;
    const wal_peer *peer = peer_of(tid);
    const uint32_t rec[7] = {kind,
                             tid != nullptr ? WAL_TID_NO(tid) : 0u,
                             peer != nullptr ? peer->sw_peer_id : WAL_SW_PEER_ID_NONE,
                             q != nullptr ? q->flush_flags : 0u,
                             reason,
                             arg,
                             q != nullptr ? q->flush_state : 0u};
    const uint32_t thread = cmnos_thread_get_current_id() & 0x1Fu;
    const uint32_t mac = pdev != nullptr ? pdev->mac_id & 3u : 0u;
    const uint32_t code = WAL_TX_FLUSH_TRACE_MODULE | thread << 8 | (kind & 0xFFu) << 16 | mac << 28;
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, 1, rec, sizeof(rec));
}

/* The argument a flush keeps: a TID with the selective option keeps it
 * only while selective flushes are allowed. */
uint32_t arg_rule(wal_tid *tid, uint32_t arg)
{
    const wal_tidq *q = tidq_of(tid);
    if (q != nullptr && (q->flush_opt & WAL_TID_FO_SELECTIVE) && !(q->flush_flags & WAL_TID_FL_SELECTIVE_OK))
        return 0;
    return arg;
}

void put32(uint8_t *m, uint32_t at, uint32_t v) { memcpy(m + at, &v, 4); }
uint32_t get32(const uint8_t *m, uint32_t at)
{
    uint32_t v;
    memcpy(&v, m + at, 4);
    return v;
}

struct flush_msg {
    uint32_t kind;
    void *obj;
    uint32_t reason;
    uint16_t identity;
    uint32_t ctrl_flags;
    uint32_t tid_bitmap;
};

/* Posts message 53 to thread: 0, or WAL_TID_FLUSH_E_POST. */
uint32_t post(uint32_t thread, const flush_msg &f)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(thread);
    auto *m = t != nullptr
                  ? static_cast<uint8_t *>(cmnos_thread_msg_reserve(t, WAL_TID_FLUSH_MSG_ID, WAL_TID_FLUSH_MSG_BYTES))
                  : nullptr;
    if (m == nullptr) {
        kora_mutex_lock(&g_stats_lock);
        g_stats.post_failed++;
        kora_mutex_unlock(&g_stats_lock);
        cmnos_error_trace_record();
        return WAL_TID_FLUSH_E_POST;
    }
    memset(m, 0, WAL_TID_FLUSH_MSG_BYTES);
    put32(m, 0, f.kind);
    put32(m, 4, (uint32_t)(uintptr_t)f.obj);
    put32(m, 8, f.reason);
    m[12] = (uint8_t)f.identity;
    m[13] = (uint8_t)(f.identity >> 8);
    put32(m, 16, f.ctrl_flags);
    put32(m, 20, f.tid_bitmap);
    cmnos_thread_msg_post(t);
    return 0;
}

void log_post(const wal_peer *peer, uint32_t bitmap, uint32_t reason, uint32_t ctrl)
{
    const uint32_t me = cmnos_thread_get_current_id();
    WLAN_LOG(WAL_TX_FLUSH_LOG_MODULE,
             WAL_TX_FLUSH_LOG_INFO,
             "_wal_peer_flush_tids: send msg to SCHED_ALGO, thread_id =%d tid_bitmap=0x%x sw_peer_id=0x%x "
             "reason=0x%x ctrl_flags=0x%x",
             me == CMNOS_THREAD_ID_NONE ? 0xFFFFFFFFu : me,
             bitmap,
             peer->sw_peer_id,
             reason,
             ctrl);
}

uint32_t post_peer(wal_peer *peer, uint32_t bitmap, uint32_t reason, uint32_t ctrl)
{
    log_post(peer, bitmap, reason, ctrl);
    return post(flush_thread(peer->pdev),
                flush_msg{WAL_TID_FLUSH_KIND_PEER, peer, reason, peer->sw_peer_id, ctrl, bitmap});
}

void count_drop(void)
{
    kora_mutex_lock(&g_stats_lock);
    g_stats.dropped++;
    kora_mutex_unlock(&g_stats_lock);
}

wal_tid_frame *unlink_frames(wal_tid *tid, bool selective, uint32_t *n, bool marked = false);

/* Frames queued after the drain, while the flush waited for the TQM (the
 * host keeps sending while a key's flush is under way): a TID that stays
 * keeps them, they are not part of this flush; a TID being released hands
 * them back through the completion path first. */
void late_frames(wal_tid *tid, uint32_t reason)
{
    kora_mutex_lock(&g_stats_lock);
    g_stats.late++;
    kora_mutex_unlock(&g_stats_lock);
    if (!(reason & WAL_TID_FLUSH_R_FREE))
        return;
    uint32_t n = 0;
    kora_mutex_lock(&tid->mutex);
    wal_tid_frame *frames = unlink_frames(tid, false, &n);
    kora_mutex_unlock(&tid->mutex);
    wal_peer *peer = peer_of(tid);
    if (frames != nullptr)
        _dsr_hdlr(peer != nullptr ? peer->pdev : nullptr, tid, nullptr, 0, 255, frames, nullptr, 1, 2, 0);
}

/* The end of a flush for reason: the reason leaves the mask, the queue
 * checks hold, and a TID flushed for its release is freed. */
void flush_end(wal_tid *tid, uint32_t reason)
{
    wal_tidq *q = tidq_of(tid);
    bool selective = false;
    if (q != nullptr) {
        wal_tid_word_and(tid, &q->flush_reasons, ~reason);
        selective = (__atomic_fetch_and(&q->flush_flags, ~WAL_TID_FL_SELECTIVE_RUN, __ATOMIC_SEQ_CST) &
                     WAL_TID_FL_SELECTIVE_RUN) != 0;
    }
    wal_tid *tid_tx = tid;
    if (selective) {
        /* The frames not marked for purging stay queued. */
        if (!STAILQ_EMPTY(TID_FRAMEQ_HEAD(tid_tx)))
            A_ASSERT(TID_NUM_MPDUS_IN_FRAMEQ(tid_tx) > 0);
    } else {
        const uint32_t qnum = WAL_TID_TXQ(tid);
        if (!STAILQ_EMPTY(TID_FRAMEQ_HEAD(tid_tx)))
            late_frames(tid, reason);
        A_ASSERT(STAILQ_EMPTY(TID_FRAMEQ_HEAD(tid_tx)) || !(reason & WAL_TID_FLUSH_R_FREE));
        A_ASSERT(!STAILQ_EMPTY(TID_FRAMEQ_HEAD(tid_tx)) || TID_NUM_MPDUS_IN_FRAMEQ(tid_tx) == 0);
        A_ASSERT(qnum != WAL_TXQ_ID_INVALID);
    }
    kora_mutex_lock(&g_stats_lock);
    g_stats.ends++;
    kora_mutex_unlock(&g_stats_lock);
    wal_peer *peer = peer_of(tid);
    /* Partner links whose requests waited for this flush get their answer. */
    if (peer != nullptr)
        wal_mlo_tid_flush_owed_send(peer->pdev, tid, reason);
    if ((reason & WAL_TID_FLUSH_R_FREE) && peer != nullptr) {
        wal_tid_word_or(tid, &tid->sched_state2, WAL_TID_SS2_RELEASE_WANTED);
        wal_tid_release_if_idle(tid);
    }
}

/* Unlinks the frames a flush removes (all of them, or only those marked
 * for purging, and of a marked flush only those queued before its mark)
 * and keeps the queue's counters; the removed list. */
wal_tid_frame *unlink_frames(wal_tid *tid, bool selective, uint32_t *n, bool marked)
{
    wal_tid_frq &f = tid->frq;
    wal_tid_frame *out = nullptr, **out_tail = &out;
    wal_tid_frame **pp = &f.head;
    wal_tid_frame *last = nullptr;
    *n = 0;
    while (*pp != nullptr) {
        wal_tid_frame *fr = *pp;
        if ((selective && !(fr->flags1 & WAL_TID_FRAME_F1_PURGE)) ||
            (marked && !(fr->flags1 & WAL_TID_FRAME_F1_FLUSH_DUE))) {
            last = fr;
            pp = &fr->next;
            continue;
        }
        *pp = fr->next;
        fr->next = nullptr;
        *out_tail = fr;
        out_tail = &fr->next;
        f.bytes = f.bytes >= fr->bytes ? f.bytes - fr->bytes : 0;
        (*n)++;
    }
    f.tail = last;
    wal_tid_frq_removed(tid, *n);
    return out;
}

/* The drain of a TID for reason (on the flush thread); a marked drain
 * takes only the frames queued before its request's mark. */
uint32_t drain(wal_pdev *pdev, wal_tid *tid, uint32_t reason, uint32_t arg, bool marked)
{
    wal_peer *peer = peer_of(tid);
    wal_tidq *q = tidq_of(tid);
    const uint8_t opt = q != nullptr ? q->flush_opt : 0u;
    const uint32_t summary =
        1u << 26 | ((reason & WAL_TID_FLUSH_R_10) ? 1u << 1 : 0u) | ((reason & WAL_TID_FLUSH_R_400) ? 1u << 2 : 0u) |
        ((reason & WAL_TID_FLUSH_R_40) ? 1u << 4 : 0u) | ((reason & WAL_TID_FLUSH_R_NOSTAT_MASK) ? 1u : 0u) |
        (arg & 1u) << 3 | (peer != nullptr && (peer->tx_opt & WAL_PEER_TXO_TRACE) ? 1u << 5 : 0u);
    trace(pdev, 9, tid, reason, summary);
    const uint32_t tid_bit = 1u << WAL_TID_NO(tid);
    if (peer != nullptr && (peer->flush_tidmask & tid_bit)) {
        trace(pdev, 3, tid, reason, arg);
        if (!(opt & WAL_TID_FO_MOVED_OK))
            A_ASSERT(0);
        if (q != nullptr)
            __atomic_fetch_or(&q->flush_state, WAL_TID_FS_MOVED_SKIPPED, __ATOMIC_SEQ_CST);
        return 0;
    }
    const bool uncond =
        (opt & (WAL_TID_FO_UNCOND0 | WAL_TID_FO_UNCOND5)) && peer != nullptr && (peer->flush_opt & 0x20u);
    if (!uncond && wal_peer_tid_flush_mark(tid, reason, arg) == 0) {
        if (peer != nullptr && (peer->tx_opt & WAL_PEER_TXO_REPEAT_MARK) && q != nullptr)
            __atomic_fetch_or(&q->flush_state, WAL_TID_FS_REPEATED, __ATOMIC_SEQ_CST);
        return 0;
    }
    const bool selective = (arg & 1u) && (opt & WAL_TID_FO_SELECTIVE);
    uint32_t n = 0;
    kora_mutex_lock(&tid->mutex);
    wal_tid_frame *frames = unlink_frames(tid, selective, &n, marked);
    kora_mutex_unlock(&tid->mutex);
    if (frames != nullptr)
        _dsr_hdlr(pdev, tid, nullptr, 0, 255, frames, nullptr, 1, 2, 0);
    kora_mutex_lock(&g_stats_lock);
    g_stats.drains++;
    g_stats.frames += n;
    kora_mutex_unlock(&g_stats_lock);
    if (!(reason & WAL_TID_FLUSH_R_NOSTAT_MASK) && q != nullptr) {
        if (peer != nullptr && (peer->tx_opt & WAL_PEER_TXO_REPEAT_MARK) && (opt & WAL_TID_FO_UNCOND5)) {
            __atomic_fetch_or(&q->flush_flags, WAL_TID_FL_SELECTIVE_OK, __ATOMIC_SEQ_CST);
            __atomic_fetch_and(&q->flush_flags, ~WAL_TID_FL_QUEUE_USED, __ATOMIC_SEQ_CST);
        }
        if ((q->flush_reasons & WAL_TID_FLUSH_R_LINK_SWITCH) && peer != nullptr) {
            __atomic_fetch_or(&peer->flush_tidmask, tid_bit, __ATOMIC_SEQ_CST);
            __atomic_fetch_or(&q->flush_flags, WAL_TID_FL_MOVED, __ATOMIC_SEQ_CST);
        }
        if (peer != nullptr) {
            const uint32_t evt[3] = {WAL_PEER_EVT_FLUSH_DONE, 0, 0}; /* the event's 12 bytes */
            wal_peer_notify_event(peer, evt, WAL_PEER_EVT_FLUSH_DONE);
        }
    }
    /* The TQM reclaims the TID's queues; the flush ends with its answers.
     * A marked drain leaves them: the reclaim empties a queue whole, and
     * the TQM holds the MSDUs the host sent after the mark (a key's
     * installation answered, then a key handed to a new master link) as
     * well as those before, none of them bound to a key. */
    if (selective && q != nullptr)
        __atomic_fetch_or(&q->flush_flags, WAL_TID_FL_SELECTIVE_RUN, __ATOMIC_SEQ_CST);
    if (!marked && q != nullptr && (q->flush_wait & 0xC0u) == 0) {
        __atomic_fetch_or(&q->reclaim_reasons, reason, __ATOMIC_SEQ_CST);
        if (wal_peer_tid_flush_wait_tqm(pdev, tid, arg) != 0)
            cmnos_error_trace_record();
        if (q->reclaim_pending != 0)
            return 0;
        __atomic_fetch_and(&q->reclaim_reasons, ~reason, __ATOMIC_SEQ_CST);
    }
    flush_end(tid, reason);
    return 0;
}

}  // namespace

/* The flush's completions of the TID, and those of the PPDUs its schedule
 * commands still had in the air, wait on the TID's completion ring: the
 * memory release goes there too, behind them all (status 5), so no
 * completion finds the TID freed.  It is queued once the last command has
 * completed, by whichever of the flush end and that completion comes
 * second. */
void wal_tid_release_if_idle(wal_tid *tid)
{
    if (tid == nullptr || !(__atomic_load_n(&tid->sched_state2, __ATOMIC_SEQ_CST) & WAL_TID_SS2_RELEASE_WANTED) ||
        __atomic_load_n(&tid->sched_cmds, __ATOMIC_SEQ_CST) != 0)
        return;
    if (wal_tid_word_or(tid, &tid->sched_state2, WAL_TID_SS2_RELEASE_QUEUED) & WAL_TID_SS2_RELEASE_QUEUED)
        return;
    wal_peer *peer = peer_of(tid);
    if (peer == nullptr)
        return;
    kora_mutex_lock(&g_stats_lock);
    g_stats.releases_queued++;
    kora_mutex_unlock(&g_stats_lock);
    /* Without a completion path (the WAL brought up without its transmit
     * side) nothing can still carry the TID. */
    if (tx_send_compl_ctx_get(peer->pdev) == nullptr) {
        wal_peer_tid_free_mem(peer, tid);
        return;
    }
    _dsr_hdlr(peer->pdev, tid, nullptr, 0, 0, nullptr, nullptr, 0, TX_COMP_TID_MEM_RELEASE, 0);
}

void wal_tx_flush_attach(void)
{
    g_stats = wal_tx_flush_stats{}; /* before any flush thread runs */
    cmnos_thread_msg_data_handler_set(WAL_TID_FLUSH_MSG_ID, _wal_peer_flush_tids_msg_hdlr, nullptr);
}

/* ---- one TID ------------------------------------------------------------------------------- */

uint32_t wal_peer_tid_flush_mark(wal_tid *tid, uint32_t reason, uint32_t flags)
{
    wal_tidq *q = tidq_of(tid);
    if (q == nullptr)
        return 1;
    if (flags & 1u)
        __atomic_fetch_or(&q->flush_flags, WAL_TID_FL_PENDING, __ATOMIC_SEQ_CST);
    if (q->flush_reasons & reason)
        return (flags >> 2) & 1u;
    wal_tid_word_or(tid, &q->flush_reasons, reason);
    q->flush_time_ms = (uint32_t)cmnos_time_ms();
    return 1;
}

namespace {

uint32_t tid_flush(wal_pdev *pdev, wal_tid *tid, uint32_t reason, uint32_t arg, bool marked)
{
    if (tid == nullptr)
        return 0;
    trace(pdev, 1, tid, reason, arg);
    const wal_tidq *q = tidq_of(tid);
    const qcache_peer *e = tid->owner;
    const bool ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) && e->ml_peer != nullptr;
    if (q != nullptr && ml && !(q->flush_reasons & (WAL_TID_FLUSH_R_10 | WAL_TID_FLUSH_R_400)) &&
        (q->flush_state & (WAL_TID_FS_ML_QUEUE | WAL_TID_FS_ML_QUEUE2))) {
        if ((reason & (WAL_TID_FLUSH_R_LINK_SWITCH | WAL_TID_FLUSH_R_UMAC_MIGRATION)) &&
            !(q->flush_state & WAL_TID_FS_LINK_SWITCHED)) {
            (void)wal_peer_tid_flush_mark(tid, reason, arg);
        } else if (wal_mlo_tid_flush(pdev, tid, reason, arg) == WAL_TID_FLUSH_PARTNER && wal_mlo_tx_partner_flushes()) {
            return WAL_TID_FLUSH_PARTNER;
        }
    }
    return drain(pdev, tid, reason, arg, marked);
}

}  // namespace

uint32_t wal_peer_tid_flush(wal_pdev *pdev, wal_tid *tid, uint32_t reason, uint32_t arg)
{
    return tid_flush(pdev, tid, reason, arg, false);
}

uint32_t wal_peer_tid_flush_in_thread(wal_pdev *pdev, wal_tid *tid, uint32_t reason, uint32_t arg)
{
    return wal_peer_tid_flush(pdev, tid, reason, arg_rule(tid, arg));
}

uint32_t wal_peer_tid_flush_request(wal_pdev *pdev, wal_tid *tid, uint32_t reason, uint32_t arg)
{
    if (tid == nullptr)
        return 0;
    /* A flush that frees the TID marks it being removed at once, on the
     * caller's thread, before the request waits for the flush thread.
     * The request itself shows in message 53 on that thread or, made on
     * the flush thread, in the reason it marks on the TID's queue and in
     * the drain the statistics count. */
    if (reason & WAL_TID_FLUSH_R_FREE)
        wal_tqm_tid_remove_mark(tid);
    if (cmnos_thread_get_current_id() != flush_thread(pdev)) {
        const wal_peer *peer = peer_of(tid);
        return post(flush_thread(pdev),
                    flush_msg{WAL_TID_FLUSH_KIND_TID,
                              tid,
                              reason,
                              (uint16_t)(peer != nullptr ? peer->sw_peer_id : WAL_SW_PEER_ID_NONE),
                              arg,
                              0});
    }
    return wal_peer_tid_flush(pdev, tid, reason, arg_rule(tid, arg));
}

uint32_t wal_peer_tid_flush_wait_tqm(wal_pdev *pdev, wal_tid *tid, uint32_t arg)
{
    (void)arg;
    wal_tidq *q = tidq_of(tid);
    /* A thread without a TQM command queue has no TQM to wait for. */
    if (q == nullptr || wal_tqm_cmdq_of_thread(cmnos_thread_get_current_id(), 0) == nullptr)
        return 0;
    const wal_tqm_cmd_cb cb = {wal_peer_tid_flush_reclaim_done, tid, cmnos_thread_get_current_id()};
    for (uint32_t tries = 0;; tries++) {
        uint32_t sent = 0;
        const uint32_t left = wal_tqm_link_switch_reclaim(pdev, tid, &cb, &sent);
        q->reclaim_pending = (uint16_t)(q->reclaim_pending + sent);
        if (left == 0)
            return 0;
        if (tries + 1 >= 10)
            return 1;
        timer_client_sleep(WAL_TID_FLUSH_RETRY_US, T_USEC, false);
    }
}

void wal_peer_tid_flush_reclaim_done(void *ctxt, uint32_t data, uint32_t exec_status, uint32_t code)
{
    (void)data, (void)exec_status, (void)code;
    auto *tid = static_cast<wal_tid *>(ctxt);
    wal_tidq *q = tidq_of(tid);
    if (q == nullptr || q->reclaim_pending == 0)
        return;
    if (--q->reclaim_pending != 0)
        return;
    const uint32_t reasons = __atomic_exchange_n(&q->reclaim_reasons, 0u, __ATOMIC_SEQ_CST);
    wal_tqm_link_switch_reclaim_reset(tid);
    flush_end(tid, reasons);
}

/* ---- many TIDs --------------------------------------------------------------------------- */

uint32_t _wal_peer_flush_tids(wal_peer *peer, uint32_t tid_bitmap, uint32_t reason, uint32_t ctrl_flags)
{
    if (peer == nullptr)
        return 0;
    /* The request shows in its log (log_post), which names the peer, the
     * TIDs, the reason and the control flags, and in message 53 on the
     * flush thread.  That thread checks the peer's identity and TIDs again
     * when it takes the message: a peer gone by then, or without any of
     * the TIDs, makes the request count as dropped rather than run, and
     * the TIDs it does run count in the drains and the flushed frames. */
    return post_peer(peer, tid_bitmap, reason, ctrl_flags);
}

uint32_t _wal_vdev_flush_tids(wal_vdev *vdev, uint32_t tid_bitmap, uint32_t reason, uint32_t ctrl_flags)
{
    if (vdev == nullptr)
        return 0;
    return post(flush_thread(vdev->pdev),
                flush_msg{WAL_TID_FLUSH_KIND_VDEV, vdev, reason, (uint16_t)vdev->vdev_id, ctrl_flags, tid_bitmap});
}

uint32_t wal_pdev_flush_all_non_pause_tids(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return 0;
    const uint32_t thread = flush_thread(pdev);
    WLAN_LOG(WAL_TX_FLUSH_LOG_MODULE,
             WAL_TX_FLUSH_LOG_INFO,
             "wal_pdev_flush_all_non_pause_tids: send msg to SCHED_ALGO, thread_id =%d\n",
             thread);
    return post(thread, flush_msg{WAL_TID_FLUSH_KIND_ALL, pdev, pdev->mac_id, 0, 0, 0});
}

uint32_t wal_peer_flush_marked_tids(wal_peer *peer, uint32_t tid_bitmap, uint32_t reason, uint32_t ctrl_flags)
{
    if (peer == nullptr)
        return 0;
    log_post(peer, tid_bitmap, reason, ctrl_flags);
    return post(flush_thread(peer->pdev),
                flush_msg{WAL_TID_FLUSH_KIND_PEER_MARKED, peer, reason, peer->sw_peer_id, ctrl_flags, tid_bitmap});
}

void wal_peer_flush_tids_mark(wal_peer *peer, uint32_t tid_bitmap)
{
    if (peer == nullptr)
        return;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
        if (!((tid_bitmap >> WAL_TID_NO(t)) & 1u))
            continue;
        kora_mutex_lock(&t->mutex);
        for (wal_tid_frame *f = t->frq.head; f != nullptr; f = f->next)
            f->flags1 |= WAL_TID_FRAME_F1_FLUSH_DUE;
        kora_mutex_unlock(&t->mutex);
    }
    kora_rmutex_unlock(&peer->lock);
}

namespace {

void flush_tids_local(wal_peer *peer, uint32_t bitmap, uint32_t arg, uint32_t reason, bool marked)
{
    if (peer == nullptr)
        return;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *t = peer->tid_head, *next = nullptr; t != nullptr; t = next) {
        /* A flush that frees its TID unlinks it: take the next one first. */
        next = t->next;
        if ((t->byte_flags & 0x10u) || !((bitmap >> WAL_TID_NO(t)) & 1u))
            continue;
        (void)tid_flush(peer->pdev, t, reason, arg_rule(t, arg), marked);
    }
    kora_rmutex_unlock(&peer->lock);
}

}  // namespace

void wal_peer_flush_tids_local(wal_peer *peer, uint32_t bitmap, uint32_t arg, uint32_t reason)
{
    flush_tids_local(peer, bitmap, arg, reason, false);
}

namespace {

bool qpeer_gone(const qcache_peer *e) { return e == nullptr || e->peer == nullptr || (e->qpeer_flags & 1u); }

void hdlr_tid(const flush_msg &f)
{
    auto *tid = static_cast<wal_tid *>(f.obj);
    const qcache_peer *e = tid->owner;
    if (qpeer_gone(e) || e->peer->sw_peer_id != f.identity) {
        count_drop();
        return;
    }
    (void)wal_peer_tid_flush(e->peer->pdev, tid, f.reason, arg_rule(tid, f.ctrl_flags));
}

void hdlr_peer(flush_msg &f, uint8_t *m, bool marked)
{
    auto *peer = static_cast<wal_peer *>(f.obj);
    const qcache_peer *e =
        (int16_t)f.identity == (int16_t)peer->sw_peer_id ? _wal_get_qcache_peer((sw_peer_id_t)f.identity) : nullptr;
    if (qpeer_gone(e) || e->peer != peer) {
        count_drop();
        return;
    }
    uint32_t have = 0;
    kora_rmutex_lock(&peer->lock);
    for (const wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
        have |= 1u << WAL_TID_NO(t);
    kora_rmutex_unlock(&peer->lock);
    f.tid_bitmap &= have;
    put32(m, 20, f.tid_bitmap);
    if (f.tid_bitmap == 0) {
        count_drop();
        return;
    }
    if (!(f.ctrl_flags & WAL_TID_FLUSH_CTRL_LIFETIME)) {
        flush_tids_local(peer, f.tid_bitmap, f.ctrl_flags, f.reason, marked);
        return;
    }
    /* Each TID of the peer's flush mask gets its lifetime pass: its
     * expired frames leave, or the pass waits for its work in flight. */
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
        if (!((peer->flush_tidmask >> WAL_TID_NO(t)) & 1u))
            continue;
        (void)tx_send_ttl_check(peer->pdev, t);
    }
    kora_rmutex_unlock(&peer->lock);
}

void hdlr_vdev(const flush_msg &f)
{
    auto *vdev = static_cast<wal_vdev *>(f.obj);
    if (vdev->vdev_id != f.identity || vdev->vdev_peer_bitmap == nullptr) {
        count_drop();
        return;
    }
    for (uint32_t id = wal_peer_bitmap_next(vdev->vdev_peer_bitmap, 0, WAL_PEER_BITMAP_SW); id != WAL_SW_PEER_ID_NONE;
         id = wal_peer_bitmap_next(vdev->vdev_peer_bitmap, id + 1, WAL_PEER_BITMAP_SW)) {
        qcache_peer *e = wal_get_qcache_peer((sw_peer_id_t)id);
        if (e == nullptr || e->peer == nullptr || (e->qpeer_flags & 0x201u))
            continue;
        wal_peer *peer = e->peer;
        if (peer->pdev == vdev->pdev)
            wal_peer_flush_tids_local(peer, f.tid_bitmap, f.ctrl_flags, f.reason);
        else
            (void)post_peer(peer, f.tid_bitmap, f.reason, f.ctrl_flags);
    }
}

void hdlr_all(const flush_msg &f)
{
    auto *pdev = static_cast<wal_pdev *>(f.obj);
    const wal_soc *soc = wal_soc_get();
    const uint32_t n = soc != nullptr ? soc->num_pdevs : 1u;
    for (uint32_t i = 0; i < n && i < WAL_SOC_MAX_PDEVS; i++) {
        wal_pdev *p = soc != nullptr ? soc->pdevs[i] : pdev;
        if (p == nullptr)
            continue;
        for (auto *v = static_cast<wal_vdev *>(p->vdev_list_head); v != nullptr; v = v->next)
            wal_vdev_flush_special_tids(pdev, v);
    }
}

}  // namespace

void _wal_peer_flush_tids_msg_hdlr(void *arg, void *msg, uint16_t len)
{
    (void)arg;
    auto *m = static_cast<uint8_t *>(msg);
    if (m == nullptr || len != WAL_TID_FLUSH_MSG_BYTES || get32(m, 4) == 0) {
        count_drop();
        return;
    }
    flush_msg f;
    f.kind = get32(m, 0);
    f.obj = (void *)(uintptr_t)get32(m, 4);
    f.reason = get32(m, 8);
    f.identity = (uint16_t)(m[12] | m[13] << 8);
    f.ctrl_flags = get32(m, 16);
    f.tid_bitmap = get32(m, 20);
    switch (f.kind) {
    case WAL_TID_FLUSH_KIND_TID: hdlr_tid(f); return;
    case WAL_TID_FLUSH_KIND_PEER: hdlr_peer(f, m, false); return;
    case WAL_TID_FLUSH_KIND_PEER_MARKED: hdlr_peer(f, m, true); return;
    case WAL_TID_FLUSH_KIND_VDEV: hdlr_vdev(f); return;
    case WAL_TID_FLUSH_KIND_ALL: hdlr_all(f); return;
    default: count_drop(); return;
    }
}

const wal_tx_flush_stats *wal_tx_flush_stats_get(void) { return &g_stats; }

void wal_tid_frq_removed(wal_tid *tid, uint32_t n)
{
    wal_tid_frq *f = &tid->frq;
    const int32_t left = (int32_t)f->num_mpdus - (int32_t)n * (f->per_frame != 0 ? f->per_frame : 1);
    f->num_mpdus = (int16_t)(left > 0 && f->head != nullptr ? left : 0);
    wal_tid_count_changed(tid);
    if (f->head != nullptr)
        return;
    f->tail = nullptr;
    f->last_desc = nullptr;
    f->bytes = 0;
    f->num_mpdus = 0;
    f->pad_last = 0;
}
