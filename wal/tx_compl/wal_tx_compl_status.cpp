/*
 * The owner threads' side of transmit completions: the tx_status rings the
 * completion DSR on "WLAN TAC0" fills (wal_tx_compl_mpdu.cpp), drained by
 * tx_send_process_compl_status_hdlr.
 *
 * Who calls it: "WLAN_TX_DE" signal 1 (the pdev of MAC 0) and signal 2
 * (MAC 1) for the data ring of the pdev, the pdev's completion thread
 * ("WLAN RT0" signal 5) for its management ring.  Each ring has one reader,
 * the thread bound to it; the pdev's requeue lists, the records and the
 * histograms change on that thread alone.  The TID's drained flag and the
 * pending bitmap change by atomic read-modify-write: the enqueue and the
 * other pdev's passes share them.
 *
 * One pass: run the requeue work a previous pass could not finish (on
 * "WLAN_TX_DE", only while the data engine's input ring holds more than the
 * high watermark; the ring below is drained either way), then for each
 * entry complete the firmware frames in place (tx_send_mpdu_swdone), hand
 * the other MPDUs to the pdev's requeue list of the entry's status, lower
 * the TID's counters (with the TID's settling frames, in one step, for an
 * entry of a send-N's PPDU the air took: wal_tx_settle.cpp) and mark a
 * TID with nothing pending drained.  The
 * requeue pass hands each listed MPDU back to the host with its status (0
 * for frames the peer acknowledged, released for the others) and its
 * descriptor to its pool; a release ring without room stops it, and the
 * pdev's pending bit makes the next pass carry on.  Entries of a
 * multi-link TID from another recovery session are dropped, their MPDUs
 * released all the same.
 *
 * Each pass keeps a record per thread class and MAC: the ring's entries at
 * the start and histograms of the time spent per entry, per software
 * completion and per requeued list, in 300 µs buckets.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/util/ring_if.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_compl_internal.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_tx_de.h"
#include "wal/wal_tx_enque.h"
#include "whal/whal_sring.h"

#define TID_NUM_MPDUS_IN_FRAMEQ(t) ((t)->frq.num_mpdus)
/* The two lists of a consumed entry, as its assertions name them. */
#define STAILQ_EMPTY(head) ((head)->stqh_first == nullptr)

namespace {

struct mpdu_list_view {
    const wal_tid_frame *stqh_first;
};
struct status_lists_view {
    mpdu_list_view mpdu_free_list;
    mpdu_list_view mpdu_requeue_list;
};

tx_send_compl_stats g_stats[TX_SEND_CLASSES][WAL_SOC_MAX_PDEVS];
tx_send_compl_stats g_snap[WAL_SOC_MAX_PDEVS];
tx_send_requeue_cfg g_cfg = {10, 30, 1024};
uint32_t g_session;
volatile uint32_t g_pending;
/* The entry being processed (crash dumps). */
const tx_status *volatile g_cur_status;

uint32_t mac_of(const wal_pdev *pdev) { return pdev->mac_id < WAL_SOC_MAX_PDEVS ? pdev->mac_id : 0u; }
uint32_t bit_of(const wal_pdev *pdev) { return 1u << (pdev->mac_id & 31u); }

void hist_add(uint32_t *hist, uint64_t start_us) { hist[tx_send_compl_hist_bucket(cmnos_time_us() - start_us)]++; }

/* The record of the calling thread class, or null (other threads keep none). */
tx_send_compl_stats *class_rec(uint32_t cls, const wal_pdev *pdev)
{
    return cls < TX_SEND_CLASSES ? &g_stats[cls][mac_of(pdev)] : nullptr;
}

uint32_t tid_no(const wal_tid *tid) { return tid != nullptr ? WAL_TID_NO(tid) : 31u; }

/* Counters of a TID lowered by n; they never go below 0. */
void tid_counters_sub(wal_tid *tid, uint32_t n)
{
    if (tid == nullptr || n == 0)
        return;
    uint32_t v = __atomic_load_n(&tid->sw_count, __ATOMIC_SEQ_CST);
    while (!__atomic_compare_exchange_n(
        &tid->sw_count, &v, v >= n ? v - n : 0u, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
    /* The enqueue raises the pending count on another thread ("WLAN BE"
     * for the firmware's own frames): lower it in one atomic step, or a
     * raise in between is lost. */
    uint16_t p = __atomic_load_n(&tid->num_mpdus_pending, __ATOMIC_SEQ_CST);
    while (!__atomic_compare_exchange_n(
        &tid->num_mpdus_pending, &p, (uint16_t)(p >= n ? p - n : 0u), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
}

/* The frames of a record of a send-N's PPDU the air took leave their
 * TID's settling count in the same step as its counters, once. */
__attribute__((noinline, cold)) void settled_counters_sub(tx_status *st, wal_tid *tid, uint32_t n)
{
    const uint32_t fw = st->flag_word;
    st->flag_word = fw & ~(TX_STATUS_FW_SETTLING | TX_STATUS_FW_SETTLING_N);
    tx_settle_release(tid, fw & TX_STATUS_FW_SETTLING_N, tid_counters_sub, n);
}

/* Lowers a record's TID counters by n: in line, so that a plain record
 * pays one test of its flag word. */
__attribute__((always_inline)) inline void record_counters_sub(tx_status *st, wal_tid *tid, uint32_t n)
{
    if (st->flag_word & TX_STATUS_FW_SETTLING)
        settled_counters_sub(st, tid, n);
    else
        tid_counters_sub(tid, n);
}

/* Step 4: completes the done MPDUs of one list; returns the number
 * purged and keeps the last state seen. */
uint32_t purge_list(wal_pdev *pdev, tx_status *st, wal_tid_frame **head, wal_tid_frame ***tail, uint32_t *last_state)
{
    uint32_t purged = 0;
    wal_tid_frame **link = head;
    while (*link != nullptr) {
        wal_tid_frame *m = *link;
        const uint32_t mpdu_state = tx_send_mpdu_swdone(pdev, st, m);
        const uint32_t last_mpdu_state = *last_state;
        A_ASSERT((last_mpdu_state == WAL_TX_SWDONE_MPDU_UNKNOWN) || (last_mpdu_state == mpdu_state));
        *last_state = mpdu_state;
        if (mpdu_state != WAL_TX_SWDONE_MPDU_DONE) {
            link = &m->next;
            continue;
        }
        *link = m->next;
        m->next = nullptr;
        wal_tx_msdu_desc_free(m);
        purged++;
    }
    *tail = link;
    return purged;
}

uint32_t tx_send_purge_mpdus(wal_pdev *pdev, tx_status *st, uint32_t *last_state)
{
    uint32_t n = purge_list(pdev, st, &st->a_head, &st->a_tail, last_state);
    n += purge_list(pdev, st, &st->b_head, &st->b_tail, last_state);
    return n;
}

/* Runs the requeue passes of reasons 0 to 4 in order; 8 when one stopped. */
uint32_t requeue_passes(wal_pdev *pdev)
{
    for (uint32_t r = 0; r < TX_SEND_REQUEUE_REASONS; r++)
        if (tx_send_requeue_pass(pdev, r) == TX_SEND_REQUEUE_MORE)
            return TX_SEND_REQUEUE_MORE;
    return 0;
}

/* The entries of the data engine's input ring (ring 2). */
uint32_t de_input_entries(void)
{
    const whal_sring *r = whal_ring_table_get(WAL_TX_DE_RING_TCL2FW);
    if (r == nullptr || r->entry_size == 0)
        return 0;
    return whal_sring_num_entries(WAL_TX_DE_RING_TCL2FW, 0) / r->entry_size;
}

/* Step 2: the deferred requeue work of the pdev.  It runs only while the
 * input ring is past both watermarks; otherwise it waits, and the pass
 * goes on with the status ring all the same. */
void deferred_work(wal_pdev *pdev)
{
    if (!(__atomic_load_n(&g_pending, __ATOMIC_SEQ_CST) & bit_of(pdev)))
        return;
    const uint32_t n = de_input_entries();
    const uint32_t low = g_cfg.low_pct * g_cfg.ring_size / 100u;
    const uint32_t high = g_cfg.high_pct * g_cfg.ring_size / 100u;
    if (!(n >= low && n > high))
        return;
    if (requeue_passes(pdev) == TX_SEND_REQUEUE_MORE)
        return;
    __atomic_and_fetch(&g_pending, ~bit_of(pdev), __ATOMIC_SEQ_CST);
}

/* Step 7: a TID with nothing pending is drained. */
void drained_check(wal_pdev *pdev, wal_tid *tid, uint32_t me)
{
    if (tid == nullptr || tid->num_mpdus_pending != 0)
        return;
    if (__atomic_load_n(&tid->flags, __ATOMIC_SEQ_CST) & WAL_TID_F_SEQ_RESTORE)
        wal_tx_tid_seqno_restore(pdev, tid);
    volatile uint16_t *flags = wal_tid_tidq_flags(tid);
    const uint32_t f = flags != nullptr ? __atomic_load_n(flags, __ATOMIC_SEQ_CST) : 0u;
    if (f & WAL_TIDQ_CF_DRAINED)
        return;
    if (me == WLAN_THREAD_ID_TX_DE && (tid->tid_flags & WAL_TID_SWF_DE_HELD))
        wal_tx_de_tid_release(tid, pdev);
    if (flags != nullptr)
        __atomic_or_fetch(flags, (uint16_t)WAL_TIDQ_CF_DRAINED, __ATOMIC_SEQ_CST);
}

/* Step 3: an entry of a multi-link TID (TIDs 16, 31 or flagged) is
 * dropped when the TID has nothing pending or the entry belongs to
 * another recovery session. */
bool mlo_stale(const tx_status *st)
{
    wal_tid *tid = st->tid;
    if (tid == nullptr)
        return false;
    const uint32_t n = WAL_TID_NO(tid);
    volatile uint16_t *flags = wal_tid_tidq_flags(tid);
    const bool checked = flags != nullptr && (__atomic_load_n(flags, __ATOMIC_SEQ_CST) & WAL_TIDQ_CF_MLO_UR);
    if (n != WAL_NON_QOS_TID && n != 31u && !checked)
        return false;
    return (tid->tx != nullptr && tid->num_mpdus_pending == 0) || st->mlo_session_id != g_session;
}

/* One entry; returns whether requeue work was produced. */
bool process_entry(wal_pdev *pdev, tx_status *st, uint32_t me)
{
    g_cur_status = st;
    wal_tid *tid = st->tid;
    if (tx_compl_dbg())
        WLAN_LOG(TX_COMPL_LOG_MODULE,
                 TX_COMPL_LOG_DBG,
                 "tx_send_process_compl_status_hdlr: tid_num %d, ppdu_id 0x%x tx_comp_status %d",
                 tid_no(tid),
                 st->sched_cmd & 0xFFFFFFu,
                 st->comp);
    if (st->comp == TX_COMP_TID_MEM_RELEASE) {
        /* The TID's memory goes; nothing is purged. */
        if (tid != nullptr && tid->owner != nullptr && tid->owner->peer != nullptr)
            wal_peer_tid_free_mem(tid->owner->peer, tid);
        return false;
    }
    if (mlo_stale(st)) {
        WLAN_LOG(TX_COMPL_LOG_MODULE,
                 TX_COMPL_LOG_ERR,
                 "MLO_U.R tx_send_purge_mpdus skipped for MLO U.R Session ID mismatch.");
        /* The dropped entry's MPDUs still go back: released, not requeued. */
        const bool work = st->a_head != nullptr || st->b_head != nullptr;
        if (st->a_head != nullptr)
            tx_send_requeue_mpdu_list(pdev, st, &st->a_head, &st->a_tail, 1);
        if (st->b_head != nullptr)
            tx_send_requeue_mpdu_list(pdev, st, &st->b_head, &st->b_tail, 1);
        drained_check(pdev, tid, me);
        return work;
    }
    uint32_t last_state = WAL_TX_SWDONE_MPDU_UNKNOWN;
    uint32_t purged = 0;
    if (st->flags & TX_STATUS_F_LISTS)
        purged = tx_send_purge_mpdus(pdev, st, &last_state);
    if (tid != nullptr && purged != 0) {
        const wal_tid *tid_tx = tid;
        const uint32_t num_purge_mpdus = purged;
        A_ASSERT(TID_NUM_MPDUS_PENDING(tid_tx) >= num_purge_mpdus);
        record_counters_sub(st, tid, purged);
        if (tid->frq.head != nullptr)
            A_ASSERT(TID_NUM_MPDUS_PENDING(tid_tx) >= TID_NUM_MPDUS_IN_FRAMEQ(tid_tx));
    }
    bool work = false;
    if (last_state == WAL_TX_SWDONE_MPDU_NOT_DONE) {
        const uint32_t reason = tx_send_requeue_reason(st->comp);
        tx_send_requeue_mpdu_list(pdev, st, &st->a_head, &st->a_tail, reason);
        if (st->b_head != nullptr)
            tx_send_requeue_mpdu_list(pdev, st, &st->b_head, &st->b_tail, reason);
        work = true;
    }
    drained_check(pdev, tid, me);
    return work;
}

}  // namespace

uint32_t tx_send_compl_hist_bucket(uint64_t us)
{
    if (us > TX_SEND_COMPL_HIST_MAX_US)
        return TX_SEND_COMPL_HIST_BINS - 1u;
    return (uint32_t)((us & ~3ull) / 300u);
}

tx_send_compl_stats *tx_send_compl_stats_get(uint32_t thread_class, uint32_t mac)
{
    return thread_class < TX_SEND_CLASSES && mac < WAL_SOC_MAX_PDEVS ? &g_stats[thread_class][mac] : nullptr;
}

tx_send_compl_stats *tx_send_compl_stats_snapshot_get(uint32_t mac)
{
    return mac < WAL_SOC_MAX_PDEVS ? &g_snap[mac] : nullptr;
}

void tx_send_compl_pass_end(uint32_t thread_class, uint32_t mac, uint64_t elapsed_us)
{
    tx_send_compl_stats *r = tx_send_compl_stats_get(thread_class, mac);
    if (r == nullptr)
        return;
    r->in_progress = 0;
    if (thread_class == TX_SEND_CLASS_DE && elapsed_us > TX_SEND_COMPL_SLOW_PASS_US)
        g_snap[mac] = *r;
}

uint32_t tx_send_mlo_ur_session_get(void) { return __atomic_load_n(&g_session, __ATOMIC_SEQ_CST); }
void tx_send_mlo_ur_session_set(uint32_t id) { __atomic_store_n(&g_session, id, __ATOMIC_SEQ_CST); }
tx_send_requeue_cfg *tx_send_requeue_cfg_get(void) { return &g_cfg; }
uint32_t tx_send_requeue_pending_get(void) { return __atomic_load_n(&g_pending, __ATOMIC_SEQ_CST); }

void tx_send_compl_status_reset(void)
{
    memset(g_stats, 0, sizeof(g_stats));
    memset(g_snap, 0, sizeof(g_snap));
    g_cfg = tx_send_requeue_cfg{10, 30, 1024};
    g_session = 0;
    __atomic_store_n(&g_pending, 0u, __ATOMIC_SEQ_CST);
}

uint32_t tx_send_requeue_reason(uint32_t tx_comp_status)
{
    switch (tx_comp_status) {
    case 0: return 0;
    case 1:
    case 3: return 3;
    case 2: return 1;
    case 4: A_ASSERT(0); return 1;
    default: return 1;
    }
}

uint32_t tx_send_mpdu_swdone(wal_pdev *pdev, tx_status *st, wal_tid_frame *mpdu)
{
    if (!(mpdu->desc[0] & WAL_MSDU_F_LOCAL))
        return WAL_TX_SWDONE_MPDU_NOT_DONE;
    const uint64_t start = cmnos_time_us();
    wal_tid *tid = st->tid;
    /* The record of the firmware frame: its descriptor, the PPDU and the
     * acknowledgement's RSSI. */
    wal_local_tx_rec rec{};
    rec.desc_index = mpdu->index;
    rec.buffer_id = mpdu->pool;
    rec.ppdu_id = st->sched_cmd & 0xFFFFFFu;
    rec.ack_rssi = st->rssi_summary != 0x80u ? (int32_t)(int8_t)st->rssi_summary : WAL_LOCAL_NO_RSSI;
    const uint32_t n = tid_no(tid);
    wal_peer *peer = tid != nullptr && tid->owner != nullptr ? tid->owner->peer : nullptr;
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c != nullptr)
        c->stats.ppdus_ac[n <= WAL_NON_QOS_TID && tid != nullptr && WAL_TID_AC(tid) <= 3 ? WAL_TID_AC(tid) : 0u]++;
    local_frame_handle_completion(
        pdev, tid, &rec, nullptr, st->comp, st, nullptr, peer, n == 18u || n == 21u ? 1u : 0u);
    const uint32_t cls = cmnos_thread_get_current_id() == WLAN_THREAD_ID_TX_DE ? TX_SEND_CLASS_DE : TX_SEND_CLASS_COMPL;
    hist_add(g_stats[cls][mac_of(pdev)].hist_swdone, start);
    return WAL_TX_SWDONE_MPDU_DONE;
}

void tx_send_requeue_mpdu_list(wal_pdev *pdev, tx_status *st, wal_tid_frame **head, wal_tid_frame ***tail,
                               uint32_t reason)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr || *head == nullptr || reason >= TX_SEND_REQUEUE_REASONS)
        return;
    const uint64_t start = cmnos_time_us();
    wal_tid *tid = st->tid;
    uint32_t n = 0;
    wal_tid_frame *last = nullptr;
    /* The list's status travels as its reason: the release of each frame
     * takes it from the list, the frames' descriptors keep what the
     * enqueue wrote. */
    for (wal_tid_frame *m = *head; m != nullptr; m = m->next) {
        last = m;
        n++;
    }
    record_counters_sub(st, tid, n);
    tx_mpdu_list *l = &c->requeue[reason];
    *l->tail = *head;
    l->tail = &last->next;
    l->count = (uint16_t)(l->count + n);
    *head = nullptr;
    *tail = head;
    const uint32_t cls = cmnos_thread_get_current_id() == WLAN_THREAD_ID_TX_DE ? TX_SEND_CLASS_DE : TX_SEND_CLASS_COMPL;
    hist_add(g_stats[cls][mac_of(pdev)].hist_requeue, start);
}

uint32_t tx_send_requeue_pass(wal_pdev *pdev, uint32_t reason)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr || reason >= TX_SEND_REQUEUE_REASONS)
        return 0;
    tx_mpdu_list *l = &c->requeue[reason];
    while (l->head != nullptr) {
        wal_tid_frame *m = l->head;
        wal_tid_frame *next = m->next;
        const uint32_t r = wal_tx_msdu_complete(m, reason == 0 ? 0u : 1u);
        if (r == WAL_ENQ_KEEP)
            return TX_SEND_REQUEUE_MORE;
        l->head = next;
        if (next == nullptr)
            l->tail = &l->head;
        if (l->count != 0)
            l->count--;
        /* A frame without a descriptor in use has nothing to hand back. */
    }
    return 0;
}

uint32_t tx_send_process_compl_status_hdlr(void *arg)
{
    auto *pdev = static_cast<wal_pdev *>(arg);
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr)
        return CMNOS_SIG_RES_CONTINUE;
    const uint32_t me = cmnos_thread_get_current_id();
    ring_if *ring;
    uint32_t cls;
    if (me == WLAN_THREAD_ID_TX_DE) {
        ring = c->data_ring;
        cls = TX_SEND_CLASS_DE;
    } else if (me == c->mgmt_thread) {
        ring = c->mgmt_ring;
        cls = TX_SEND_CLASS_COMPL;
    } else {
        return CMNOS_SIG_RES_CONTINUE;
    }
    if (ring == nullptr)
        return CMNOS_SIG_RES_CONTINUE;
    const uint64_t pass_start = cmnos_time_us();
    if (cls == TX_SEND_CLASS_DE)
        deferred_work(pdev);
    tx_send_compl_stats *rec = class_rec(cls, pdev);
    memset(rec, 0, sizeof(*rec));
    rec->in_progress = 1;
    rec->thread_id = me;
    rec->ring_entries = ring_if_num_pending(ring);
    bool work = false;
    while (auto *st = static_cast<tx_status *>(ring_if_get_next(ring))) {
        const uint64_t start = cmnos_time_us();
        const bool has_tid = st->tid != nullptr;
        if (process_entry(pdev, st, me))
            work = true;
        {
            const uint32_t tx_status_ring_head = ring_if_num_pending(ring) + 1u, tx_status_ring_tail = 0;
            A_ASSERT(tx_status_ring_head != tx_status_ring_tail);
            const status_lists_view lists = {{st->a_head}, {st->b_head}};
            const status_lists_view *tx_status = &lists;
            A_ASSERT(STAILQ_EMPTY(&tx_status->mpdu_free_list));
            A_ASSERT(STAILQ_EMPTY(&tx_status->mpdu_requeue_list));
        }
        ring_if_advance(ring, 1, 1);
        hist_add(has_tid ? rec->hist_tid : rec->hist_no_tid, start);
        rec->in_progress = 0;
    }
    g_cur_status = nullptr;
    uint32_t more = 0;
    if (work)
        more = requeue_passes(pdev);
    if (more == TX_SEND_REQUEUE_MORE) {
        __atomic_or_fetch(&g_pending, bit_of(pdev), __ATOMIC_SEQ_CST);
    } else if (work) {
        /* The passes ran every list to its end: nothing is left deferred. */
        __atomic_and_fetch(&g_pending, ~bit_of(pdev), __ATOMIC_SEQ_CST);
    }
    tx_send_compl_pass_end(cls, mac_of(pdev), cmnos_time_us() - pass_start);
    if (more == TX_SEND_REQUEUE_MORE || (__atomic_load_n(&g_pending, __ATOMIC_SEQ_CST) & bit_of(pdev)))
        return CMNOS_SIG_RES_AGAIN;
    return CMNOS_SIG_RES_CONTINUE;
}
