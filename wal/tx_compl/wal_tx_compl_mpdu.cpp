/*
 * MPDU completion: what happens to the MPDUs of a completed PPDU user.
 *
 * The transmit ISR splits the MPDUs of a user into its FREE list
 * (acknowledged or given up) and its REQUEUE list (not acknowledged, still
 * retryable).  dsr_proc_ppdu_done, on "WLAN TAC0" for every type-2 entry,
 * puts the REQUEUE list back in front of the TID's frame queue in sequence
 * order, slides the TID's block-ack window (tx_send_ba_window_advance) and
 * hands the released MPDUs with their completion code to the owner thread
 * as one tx_status record (_dsr_hdlr): "WLAN_TX_DE" for the data TIDs 0 to
 * 16 and TIDs 23 and 24, the pdev's management thread for the others.  On
 * the way it keeps the per-peer counters that find stuck peers:
 * consecutive failures, consecutive no-response completions (peer event
 * 0x8000000 every twentieth), QoS Null stalls and the activity times.  A
 * TID whose queue the TQM keeps (TID flag bit 16) is not merged here: the
 * TQM's own completion path releases and resends its MPDUs.
 *
 * The TID's frame queue and window are shared with the enqueue path and
 * the scheduler: every change is made under the TID's mutex.  The
 * tx_status rings have one producer (this thread); their mutexes order a
 * second producer path on the same ring.  Bitmap shifts by 64 or more give
 * 0 (all ones for the enqueue bitmap's arithmetic shift): the window and
 * the alignment distance reach 64 and more.
 */
#include "wal/wal_tx_compl.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/debug/latency_profile.h"
#include "platform/log/wlan_log.h"
#include "platform/util/ring_if.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_peer.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl_internal.h"
#include "wal/wal_tx_seq.h"

#define TX_TRACE_TID 7u
#define TX_LP_MGMT_STATUS 76u
#define TX_PEER_EVT_NO_RESP 0x8000000u
#define TX_PEER_EVT_FRAME 0x20000u
#define TX_NO_RESP_LIMIT 20u
#define TX_QOSNULL_RESET_MODE 9u
#define TX_QOSNULL_RESET_REASON 1u
#define TX_SEQ_MASK 0xFFFu

/* ---- lists and shifts ---------------------------------------------------------------------- */

void tx_mpdu_list_init(tx_mpdu_list *l)
{
    l->head = nullptr;
    l->tail = &l->head;
    l->count = 0;
}

void tx_mpdu_list_append(tx_mpdu_list *l, wal_tid_frame *f)
{
    f->next = nullptr;
    *l->tail = f;
    l->tail = &f->next;
    l->count++;
}

bool tx_mpdu_list_empty(const tx_mpdu_list *l) { return l->head == nullptr; }

uint64_t tx_send_shr64(uint64_t x, uint32_t n) { return n >= 64 ? 0 : x >> n; }

uint64_t tx_send_sar64(uint64_t x, uint32_t n)
{
    const uint64_t fill = (x >> 63) != 0 ? ~0ull : 0ull;
    if (n >= 64)
        return fill;
    if (n == 0)
        return x;
    return x >> n | fill << (64 - n);
}

/* ---- per peer ---------------------------------------------------------------------------- */

tx_send_peer_compl *tx_send_peer_compl_get(wal_pdev *pdev, uint32_t sw_peer_id)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr || c->peers == nullptr || sw_peer_id >= c->num_peers)
        return nullptr;
    return &c->peers[sw_peer_id];
}

namespace {

uint32_t tid_no(const wal_tid *tid) { return tid != nullptr ? WAL_TID_NO(tid) : 31u; }

qcache_peer *peer_entry(const tx_send_tidq *tq)
{
    return tq != nullptr && tq->tid != nullptr ? tq->tid->owner : nullptr;
}

/* The multicast peer of an access point is its own-address peer. */
bool is_mcast(const qcache_peer *q) { return q != nullptr && (q->type_flags & QPEER_T_SELF) != 0; }

/* The AC of a TID: uplink TIDs 25-28 through their table, the data TIDs
 * from their AC field (0 above 3). */
uint32_t tid_ac(const wal_tid *tid)
{
    static const uint8_t k_ul_ac[4] = {0, 1, 2, 3};
    const uint32_t n = tid_no(tid);
    if (n >= WAL_TID_UL_FIRST && n <= WAL_TID_UL_LAST)
        return k_ul_ac[n - WAL_TID_UL_FIRST];
    if (n <= WAL_NON_QOS_TID && tid != nullptr)
        return WAL_TID_AC(tid) > 3 ? 0u : WAL_TID_AC(tid);
    return 0;
}

/* comp of a user: 0 acknowledged, 2 flushing TID, 3 no response, 6
 * flushed, 1 otherwise. */
uint32_t comp_of(const user_status *u, bool flushing)
{
    if (u->compl_status == TX_USER_ST_OK)
        return TX_COMP_OK;
    if (flushing)
        return TX_COMP_FLUSH;
    if (u->compl_status == TX_USER_ST_NO_RESP)
        return TX_COMP_NO_RESP;
    if (u->compl_status == TX_USER_ST_FLUSH)
        return TX_COMP_DROP;
    return TX_COMP_FAIL;
}

void trace_tid(const wal_pdev *pdev, uint32_t tag, const tx_send_tidq *tq, uint32_t a)
{
    const uint32_t rec[6] = {
        tag, (uint32_t)(uintptr_t)tq, tq->ssn | (uint32_t)tq->sent << 16, tq->acked, tq->enq_bitmap[0], a};
    tx_compl_trace(pdev, TX_COMPL_TRACE_MODULE, TX_TRACE_TID, rec, sizeof(rec));
}

/* Position of a sequence number in the window. */
uint32_t rel(const tx_send_tidq *tq, uint32_t seq) { return (seq - tq->ssn) & TX_SEQ_MASK; }

/* Puts the REQUEUE list back into the TID's frame queue, each MPDU before
 * the first queued MPDU with a higher sequence number; the TID's mutex is
 * held.  Returns the number requeued. */
uint32_t requeue_merge(wal_tid *tid, const tx_send_tidq *tq, tx_mpdu_list *req)
{
    if (req->head == nullptr)
        return 0;
    const wal_tid_frame *last_q = tid->frq.tail;
    wal_tid_frame *last_r = nullptr;
    uint32_t n = 0;
    wal_tid_frame **link = &tid->frq.head;
    wal_tid_frame *m = req->head;
    while (m != nullptr) {
        wal_tid_frame *next = m->next;
        const uint32_t pos = rel(tq, m->seqno);
        while (*link != nullptr && rel(tq, (*link)->seqno) <= pos)
            link = &(*link)->next;
        m->next = *link;
        *link = m;
        link = &m->next;
        last_r = m;
        n++;
        tid->frq.bytes += m->bytes;
        m = next;
    }
    /* The relinked queue ends at its former last MPDU or at the requeue
     * list's last one. */
    const bool queue_ends = last_q != nullptr && last_q->next == nullptr;
    if (queue_ends) {
        const wal_tid_frame *last_frameq_mpdu = last_q;
        A_ASSERT(last_frameq_mpdu);
        tid->frq.tail = const_cast<wal_tid_frame *>(last_q);
    } else {
        const wal_tid_frame *last_reque_mpdu = last_r->next == nullptr ? last_r : nullptr;
        A_ASSERT(last_reque_mpdu);
        tid->frq.tail = last_r;
    }
    tx_mpdu_list_init(req);
    tid->frq.num_mpdus = (int16_t)(tid->frq.num_mpdus + n);
    wal_tid_count_changed(tid);
    tid->sw_count += n;
    return n;
}

/* Steps 1 and 2: the peer's consecutive failures and no-response count. */
void peer_counters(tx_send_compl_ctx *c, const isr_status *e, const user_status *u, const tx_send_tidq *tq)
{
    const qcache_peer *q = peer_entry(tq);
    const uint32_t n = tid_no(tq->tid);
    tx_send_peer_compl *pc = q != nullptr ? tx_send_peer_compl_get(c->pdev, q->sw_peer_id) : nullptr;
    if (pc == nullptr || n > WAL_NON_QOS_TID)
        return;
    const tx_send_compl_cfg *cfg = tx_send_compl_cfg_get();
    if (!is_mcast(q) && (tq->tid->flags & TX_TID_F_TQM_QUEUE)) {
        pc->consec_fail = u->compl_status == TX_USER_ST_FAIL ? (uint16_t)((pc->consec_fail + 1) & 0x3FFu) : 0;
        const uint32_t limit = cfg->consec_fail_crash_limit & 0xFFFu;
        const bool panic_check = limit == 0 || pc->consec_fail <= limit;
        A_ASSERT(panic_check);
    }
    if (e->flags & TX_ISR_F_NO_EVENT)
        return;
    if (u->compl_status != TX_USER_ST_NO_RESP || !u->no_resp) {
        pc->no_resp = 0;
        return;
    }
    if (++pc->no_resp < TX_NO_RESP_LIMIT)
        return;
    /* The event's record: its id, the high word and the pause value 1,
     * as long as the event's layout (a longer one reaches no listener). */
    const uint32_t evt[3] = {TX_PEER_EVT_NO_RESP, 0, 1};
    if (q->peer != nullptr)
        wal_peer_notify_event(q->peer, evt, TX_PEER_EVT_NO_RESP);
    c->stats.no_resp_events++;
    pc->no_resp = 0;
}

/* Step 9: the per-pdev MPDU counters. */
void pdev_counters(tx_send_compl_ctx *c, const user_status *u, const tx_send_tidq *tq)
{
    const uint32_t queued = tq->tid != nullptr ? tq->tid->sw_count : 0u;
    if (u->compl_status == TX_USER_ST_NO_RESP)
        c->stats.mpdus_no_resp += u->mpdus_failed;
    else if (u->compl_status == TX_USER_ST_FLUSH)
        c->stats.mpdus_flushed += queued;
    else if (u->compl_status == TX_USER_ST_OK && u->mpdus_tried != 0) {
        c->stats.mpdus_failed += u->mpdus_failed;
        c->stats.mpdus_unsent += queued > u->mpdus_tried ? queued - u->mpdus_tried : 0u;
    }
    if (u->mpdus_tried != 0)
        c->stats.mpdus_tried += u->mpdus_tried;
}

/* Step 13: QoS Null frames that stall on a CCA error. */
void qosnull_stall(tx_send_compl_ctx *c, const user_status *u, const tx_send_tidq *tq)
{
    const tx_send_compl_cfg *cfg = tx_send_compl_cfg_get();
    if (cfg->qosnull_stall_thresh == 0 || !c->qosnull_check || u->compl_status == TX_USER_ST_FLUSH ||
        is_mcast(peer_entry(tq)) || tid_no(tq->tid) <= WAL_NON_QOS_TID || (u->fc & 0xFCu) != 0xC8u)
        return;
    if ((u->ppdu_rec[2] >> 27) != FES_CODE_STUCK) {
        c->qosnull_stall_cnt = 0;
        return;
    }
    if (++c->qosnull_stall_cnt < cfg->qosnull_stall_thresh)
        return;
    WLAN_LOG(TX_COMPL_LOG_MODULE,
             TX_COMPL_LOG_ERR,
             "pdev=%d, QoS NULL stall by CCA error, trigger dev reset!",
             c->pdev->mac_id);
    c->stats.qosnull_resets++;
    (void)_wal_dev_reset(c->pdev, TX_QOSNULL_RESET_MODE, TX_QOSNULL_RESET_REASON);
    c->qosnull_stall_cnt = 0;
}

/* Builds and commits the tx_status record of the lists. */
void release(wal_pdev *pdev, wal_tid *tid, isr_status *e, uint32_t caller_word, uint32_t caller_value, tx_mpdu_list *a,
             tx_mpdu_list *b, uint32_t frame_event, uint32_t comp, uint32_t cmd_word);

}  // namespace

/* ---- the window ----------------------------------------------------------------------------- */

void tx_send_ba_window_advance(tx_send_tidq *tq, uint64_t acked, uint64_t requeued, uint32_t released)
{
    uint64_t enq = tx_w64(tq->enq_bitmap);
    uint64_t comp = tx_w64(tq->compl_bitmap);
    const uint64_t x = enq ^ acked ^ comp;
    uint32_t n = x == 0 ? 64u : (uint32_t)__builtin_ctzll(x);
    const uint32_t dist = (uint16_t)(tq->sent - tq->acked);
    if (n > dist)
        n = dist;
    const uint32_t rec[6] = {tid_no(tq->tid), n, released, (uint32_t)acked, (uint32_t)requeued, tq->ssn};
    tx_compl_trace(nullptr, TX_COMPL_TRACE_MODULE, TX_TRACE_TID, rec, sizeof(rec));
    enq |= requeued;
    tq->acked = (uint16_t)(tq->acked + released);
    comp = tx_send_shr64(comp ^ acked, n);
    if (n > 0)
        enq = tx_send_sar64(enq | 1ull << 63, n);
    tx_w64_set(tq->enq_bitmap, enq);
    tx_w64_set(tq->compl_bitmap, comp);
    tq->acked = (uint16_t)(tq->acked + n);
    tq->ssn = (uint16_t)((tq->ssn + n) & TX_SEQ_MASK);
}

/* ---- the MPDU bookkeeping of a type-2 entry -------------------------------------------------- */

void dsr_proc_ppdu_done(wal_pdev *pdev, isr_status *e, tx_send_tidq *tq)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    user_status *u = e->user;
    wal_tid *tid = tq->tid;
    if (c == nullptr || u == nullptr || tid == nullptr)
        return;
    peer_counters(c, e, u, tq);
    const bool flushing = (tid->flags & TX_TID_F_FLUSHING) != 0;
    const uint32_t comp = comp_of(u, flushing);
    /* A TID of the hardware queue still sends its firmware frames from its
     * frame queue: a user whose completion carries such MPDUs is settled
     * as a frame-queue user. */
    const bool fw_mpdus = !tx_mpdu_list_empty(&u->free_list) || !tx_mpdu_list_empty(&u->requeue_list);
    if (!(tid->flags & TX_TID_F_TQM_QUEUE) || fw_mpdus) {
        kora_mutex_lock(&tid->mutex);
        trace_tid(pdev, 5, tq, u->ssn);
        uint64_t acked = tx_w64(u->ack_bitmap);
        uint64_t requeued = tx_w64(u->requeue_bitmap);
        if (!(e->flags & TX_ISR_F_ALIGNED) && !(u->status_byte & 0x40u)) {
            const uint32_t shift = (tq->ssn - u->ssn) & TX_SEQ_MASK;
            acked = tx_send_shr64(acked, shift);
            requeued = tx_send_shr64(requeued, shift);
        }
        if (flushing) {
            e->flags |= TX_ISR_F_FLUSHED;
            acked = 0;
            requeued = 0;
        } else {
            (void)requeue_merge(tid, tq, &u->requeue_list);
        }
        if (!(e->flags & TX_ISR_F_ALIGNED) && !tq->no_window)
            tx_send_ba_window_advance(tq, acked, requeued, u->free_list.count);
        kora_mutex_unlock(&tid->mutex);
        tx_mpdu_list none;
        tx_mpdu_list_init(&none);
        release(pdev,
                tid,
                e,
                0,
                0,
                &u->free_list,
                flushing ? &u->requeue_list : &none,
                u->sched_flags & 1u,
                comp,
                e->sched_cmd);
        /* An ordering point with the enqueue thread. */
        kora_mutex_lock(&tid->mutex);
        kora_mutex_unlock(&tid->mutex);
    } else {
        /* The MAC took the user's MSDUs from the TID's type-0 queue: the
         * MPDUs it reports tried, one MSDU each. */
        wal_tqm_user_tried(tid, u->mpdus_tried);
        tx_ppdu_tqm_settled(e->ppdu, tid, u->mpdus_tried);
        if (u->sched_flags & SCHED_F_FRAME_EVENT)
            tx_send_frame_compl_event(pdev, tid, u, e, 0);
        (void)tx_send_tid_xretry_check(pdev, tq, u->mpdus_failed >= u->mpdus_tried ? 1u : 0u, u, 0);
    }
    trace_tid(pdev, 6, tq, e->ppdu_id);
    if (tid->flags & TX_TID_F_XRETRY) {
        kora_mutex_lock(&tid->mutex);
        tx_send_xretry_set(tq);
        kora_mutex_unlock(&tid->mutex);
    }
    pdev_counters(c, u, tq);
    const uint32_t n = tid_no(tid);
    if (tx_send_compl_cfg_get()->twt_dbg_enable && n <= WAL_NON_QOS_TID)
        WLAN_LOG(TX_COMPL_LOG_MODULE,
                 TX_COMPL_LOG_DBG,
                 "twt_dbg/ul_tcp: dsr_proc_ppdu_done txqid=%d, sched_id=%d, tx_status=%d, peer=%u, ftype=%u, "
                 "queued=%d, tried=%d, failed=%d \n",
                 ISR_QUEUE_ID(e),
                 e->ppdu_id,
                 u->compl_status,
                 tq->tid->owner != nullptr ? tq->tid->owner->sw_peer_id : 0,
                 e->ppdu != nullptr ? e->ppdu->ftype : 0,
                 tid->sw_count,
                 u->mpdus_tried,
                 u->mpdus_failed);
    const tx_ppdu *p = e->ppdu;
    if (!(p != nullptr && p->ftype != 0 && u->first_byte) && u->mpdus_tried != 0) {
        if (n <= WAL_NON_QOS_TID)
            c->stats.ppdus_ac[tid_ac(tid)]++;
        else
            c->stats.ppdus_mgmt++;
    }
    tx_send_peer_tx_ts_update(pdev, u);
    qosnull_stall(c, u, tq);
    const uint32_t ftype = p != nullptr ? p->ftype : TXSEND_FTYPE_DATA;
    if (ftype == TXSEND_FTYPE_BAR || ftype == TXSEND_FTYPE_DATA ||
        (ftype == TXSEND_FTYPE_UL && (u->user_flags & (1u << 11)))) {
        const uint32_t cfg = tx_send_compl_cfg_get()->compl_cfg;
        const qcache_peer *q = peer_entry(tq);
        const bool limited = ((cfg & (1u << 25)) && n > WAL_NON_QOS_TID) ||
                             ((cfg & (1u << 24)) && (q == nullptr || q->ml_peer == nullptr));
        const bool some_acked = u->compl_status == TX_USER_ST_FAIL && u->mpdus_failed < u->mpdus_tried;
        if (!limited)
            tx_send_xretry_sta_kickout(pdev, tq, (u->compl_status == TX_USER_ST_OK || some_acked) ? 0u : 1u, e);
    }
}

/* ---- frame events and activity ---------------------------------------------------------------- */

void tx_send_frame_compl_event(wal_pdev *pdev, wal_tid *tid, user_status *user, isr_status *entry, uint32_t value)
{
    (void)pdev;
    if (tid == nullptr || user == nullptr)
        return;
    if (entry != nullptr && entry->ppdu != nullptr && (entry->ppdu->fc & (1u << 12)))
        user->fc = (uint16_t)(user->fc | (1u << 12));
    user->ext_flags = (user->ext_flags & ~(3u << 18)) | (1u << 18);
    if ((int16_t)user->status16 < 0)
        user->fc = (uint16_t)(user->fc | (1u << 11));
    qcache_peer *q = tid->owner;
    if (q == nullptr || q->peer == nullptr)
        return;
    /* The event's 28 bytes: frame control and QoS control share the last
     * word, as the 16-bit fields they are. */
    const uint32_t evt[7] = {TX_PEER_EVT_FRAME,
                             0,
                             user->ts_lo,
                             user->ts_hi,
                             value,
                             WAL_TID_NO(tid),
                             (uint32_t)user->fc | (uint32_t)user->qos_ctrl << 16};
    wal_peer_notify_event(q->peer, evt, TX_PEER_EVT_FRAME);
}

void tx_send_peer_tx_ts_update(wal_pdev *pdev, user_status *user)
{
    if (user == nullptr || user->tidq == nullptr)
        return;
    const qcache_peer *q = peer_entry(user->tidq);
    tx_send_peer_compl *pc = q != nullptr ? tx_send_peer_compl_get(pdev, q->sw_peer_id) : nullptr;
    if (pc == nullptr)
        return;
    const wal_tid *tid = user->tidq->tid;
    const uint32_t ac = tid_ac(tid);
    if (user->compl_status == TX_USER_ST_OK) {
        pc->last_ack_ts[ac][0] = user->ts_lo;
        pc->last_ack_ts[ac][1] = user->ts_hi;
        const uint32_t n = tid_no(tid);
        if (n == WAL_MGMT_TID || n == WAL_QOS_NULL_TID) {
            pc->mgmt_ack_ts[0] = user->ts_lo;
            pc->mgmt_ack_ts[1] = user->ts_hi;
        }
    }
    if (user->compl_status != TX_USER_ST_FLUSH) {
        pc->last_compl_ts[ac][0] = user->ts_lo;
        pc->last_compl_ts[ac][1] = user->ts_hi;
    }
}

/* ---- the tx_status record ------------------------------------------------------------------------- */

namespace {

/* Moves list l into the record's list (head, tail link). */
void move_list(tx_mpdu_list *l, wal_tid_frame **head, wal_tid_frame ***tail)
{
    if (l->head == nullptr) {
        *head = nullptr;
        *tail = head;
        return;
    }
    *head = l->head;
    *tail = l->tail;
    tx_mpdu_list_init(l);
}

/* Settling frames that leave without a record leave the settling count
 * too. */
void settle_drop(wal_tid *tid, uint32_t caller_value)
{
    if (caller_value & TX_STATUS_FW_SETTLING)
        tx_settle_release(tid, caller_value & TX_STATUS_FW_SETTLING_N, nullptr, 0);
}

void release(wal_pdev *pdev, wal_tid *tid, isr_status *e, uint32_t caller_word, uint32_t caller_value, tx_mpdu_list *a,
             tx_mpdu_list *b, uint32_t frame_event, uint32_t comp, uint32_t cmd_word)
{
    /* The lists leave as one tx_status record on the owner thread's ring;
     * without a completion context (the WAL brought up without its
     * transmit side) or a PPDU dropped for a non-data TID they leave no
     * record, the first with an error trace, the second counted. */
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr) {
        settle_drop(tid, caller_value);
        cmnos_error_trace_record();
        return;
    }
    const uint32_t n = tid_no(tid);
    if (e != nullptr && e->ppdu != nullptr && (e->ppdu->drop & TX_PPDU_DROP)) {
        e->ppdu->drop = (uint8_t)(e->ppdu->drop & ~TX_PPDU_DROP);
        if (n == 31 || n == WAL_NON_QOS_TID) {
            tx_mpdu_list_init(a);
            tx_mpdu_list_init(b);
            c->stats.tx_status_dropped++;
            return;
        }
    }
    const bool data = n <= WAL_NON_QOS_TID || n == WAL_QOS_NULL_TID || n == WAL_EXP_NON_QOS_TID;
    const uint32_t thread = data ? WLAN_THREAD_ID_TX_DE : c->mgmt_thread;
    if (a->head == nullptr && b->head == nullptr && comp != 5 && comp != 8)
        return;
    if (tx_compl_dbg())
        WLAN_LOG(TX_COMPL_LOG_MODULE,
                 TX_COMPL_LOG_DBG,
                 "_dsr_hdlr: generate_tx_status: thread_id=%d, comp=%d tid_num %d\n",
                 thread,
                 comp,
                 n);
    ring_if *ring = data ? c->data_ring : c->mgmt_ring;
    kora_mutex_t *lock = data ? &c->data_ring_lock : &c->mgmt_ring_lock;
    if (!data)
        latency_profile_enter(TX_LP_MGMT_STATUS);
    kora_mutex_lock(lock);
    uint32_t cnt = 1;
    auto *s = static_cast<tx_status *>(ring_if_reserve_wait(ring, &cnt, RING_IF_WAIT_BLOCK));
    if (s == nullptr) {
        /* Only a caller off the WLAN threads cannot wait for room: its
         * frames are dropped, counted and traced. */
        kora_mutex_unlock(lock);
        if (!data)
            latency_profile_exit(TX_LP_MGMT_STATUS);
        settle_drop(tid, caller_value);
        tx_mpdu_list_init(a);
        tx_mpdu_list_init(b);
        c->stats.tx_status_dropped++;
        cmnos_error_trace_record();
        return;
    }
    memset(s, 0, sizeof(*s));
    if (frame_event && e != nullptr && caller_word == 0 && e->user != nullptr && a->head != nullptr)
        tx_send_frame_compl_event(pdev, tid, e->user, e, caller_value);
    if (a->head != nullptr || b->head != nullptr)
        s->flags = TX_STATUS_F_LISTS;
    move_list(a, &s->a_head, &s->a_tail);
    move_list(b, &s->b_head, &s->b_tail);
    uint32_t fw = (caller_value & 0xFFFFu) | (frame_event ? TX_STATUS_FW_EVENT : 0u);
    const user_status *u = e != nullptr ? e->user : nullptr;
    if (u != nullptr) {
        s->ts[0] = u->ts_lo;
        s->ts[1] = u->ts_hi;
        s->rate[0] = u->rate_code;
        s->rate[1] = u->rate_word;
        memcpy(s->rssi, u->rssi, sizeof(s->rssi));
        memcpy(s->counters, u->ack.counters, sizeof(u->ack.counters));
        memcpy(s->counters + 4, u->counters, sizeof(u->counters));
        s->compl_status = u->compl_status;
        s->user_word = u->ack.word;
        s->rc_cookie = u->rc_cookie;
        s->word88 = u->word2;
        s->fields[0] = u->fields[0];
        s->fields[1] = u->fields[1];
        s->rssi_summary = u->rssi_summary;
        s->status2 = u->status2;
        s->status16 = u->status16;
        s->time_word = u->time_word;
        s->bytes[0] = u->bytes[0];
        s->bytes[1] = u->bytes[1];
        s->bytes[2] = (uint8_t)((u->user_flags >> 5) & 0x1Fu);
        fw |= ((u->user_flags >> 25) & 0xFu) << 17 | TX_STATUS_FW_USER | ((u->user_flags >> 19) & 0x3Fu) << 22;
    }
    s->tid = tid;
    s->comp = comp;
    s->sched_cmd = cmd_word;
    s->caller_word = caller_word;
    s->flag_word = fw;
    s->seq = tx_send_compl_seq_get();
    s->mlo_session_id = tx_send_mlo_ur_session_get();
    (void)ring_if_write(ring, 1, 1);
    kora_mutex_unlock(lock);
    if (!data)
        latency_profile_exit(TX_LP_MGMT_STATUS);
}

/* A list given by its head: its tail and count by walking it. */
tx_mpdu_list list_of(wal_tid_frame *head)
{
    tx_mpdu_list l;
    tx_mpdu_list_init(&l);
    while (head != nullptr) {
        wal_tid_frame *next = head->next;
        tx_mpdu_list_append(&l, head);
        head = next;
    }
    return l;
}

}  // namespace

void tx_compl_lists_release(wal_pdev *pdev, wal_tid *tid, isr_status *entry, uint32_t caller_word,
                            uint32_t caller_value, wal_tid_frame *list_a, wal_tid_frame *list_b, uint32_t frame_event,
                            uint32_t comp, uint32_t cmd_word)
{
    tx_mpdu_list a = list_of(list_a);
    tx_mpdu_list b = list_of(list_b);
    release(pdev, tid, entry, caller_word, caller_value, &a, &b, frame_event, comp, cmd_word);
}
