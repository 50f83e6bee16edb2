/*
 * Small operations of the scheduling round: the TID lists of a transmit
 * queue, a peer's list of TIDs with work, the command counters of a
 * queue, the round's TXOP limits, the frames a TID offers, an airtime
 * estimate and a TID's activity stamp.
 *
 * They run on "WLAN_SCHED0" only (the TID lists, the peer's list and the
 * counters are the scheduler thread's); the TID's flag word changes by
 * atomic read-modify-write because the transmit path changes other bits
 * of it.  Nothing here allocates or fails.
 */
#include "sched/sched_algo_run.h"

#include "platform/cmnos/cmnos_timer.h"
#include "wal/wal_dev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx_tid_acct.h"

#define SCHED_TRACE_TID_LIST 11u

/* ---- TID lists ----------------------------------------------------------------------------------- */

void sched_tid_list_init(sched_tid_list *l)
{
    l->head = nullptr;
    l->tail = &l->head;
}

void sched_tid_list_append(sched_tid_list *l, wal_tid *tid)
{
    tid->sched_next = nullptr;
    *l->tail = tid;
    l->tail = &tid->sched_next;
}

wal_tid *sched_tid_list_pop(sched_tid_list *l)
{
    wal_tid *t = l->head;
    if (t == nullptr)
        return nullptr;
    l->head = t->sched_next;
    if (l->head == nullptr)
        l->tail = &l->head;
    t->sched_next = nullptr;
    return t;
}

bool sched_tid_list_remove(sched_tid_list *l, wal_tid *tid)
{
    for (wal_tid **p = &l->head; *p != nullptr; p = &(*p)->sched_next) {
        if (*p != tid)
            continue;
        *p = tid->sched_next;
        if (l->tail == &tid->sched_next)
            l->tail = p;
        tid->sched_next = nullptr;
        return true;
    }
    return false;
}

void sched_tid_list_splice(sched_tid_list *to, sched_tid_list *from)
{
    if (from->head == nullptr)
        return;
    *to->tail = from->head;
    to->tail = from->tail;
    sched_tid_list_init(from);
}

/* ---- the peer's list ------------------------------------------------------------------------------ */

uint32_t sched_algo_tid_link_counts(const wal_tid *first)
{
    uint32_t data = 0, special = 0;
    for (const wal_tid *t = first; t != nullptr; t = t->peer_sched_next) {
        if (WAL_TID_NO(t) <= WAL_NON_QOS_TID)
            data++;
        else
            special++;
    }
    return (data & 0xFFFu) | (special & 0xFFFu) << 12;
}

void sched_algo_tid_empty_list_add(wal_tid *tid)
{
    qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    wal_peer *peer = e != nullptr ? e->peer : nullptr;
    if (peer == nullptr)
        return;
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(peer->pdev);
    sched_algo_hist(
        ctx, SCHED_TRACE_TID_LIST, tid, (const void *)(uintptr_t)sched_algo_tid_link_counts(peer->sched_tid_head));
    if (peer->sched_tid_tail == nullptr)
        peer->sched_tid_tail = &peer->sched_tid_head;
    if (__atomic_load_n(&tid->sched_state2, __ATOMIC_SEQ_CST) & WAL_TID_SS2_PEER_LISTED)
        return;
    tid->peer_sched_next = nullptr;
    *peer->sched_tid_tail = tid;
    peer->sched_tid_tail = &tid->peer_sched_next;
    wal_tid_word_or(tid, &tid->sched_state2, WAL_TID_SS2_PEER_LISTED);
    sched_algo_hist(
        ctx, SCHED_TRACE_TID_LIST, tid, (const void *)(uintptr_t)sched_algo_tid_link_counts(peer->sched_tid_head));
}

/* ---- counters and limits --------------------------------------------------------------------------- */

void sched_algo_txq_cmd_count_add(sched_txq_ctxt *q, int32_t delta, uint32_t stats_slot, uint32_t dir)
{
    if (q == nullptr || q->pdev_ctxt == nullptr)
        return;
    uint32_t &c = dir == 1 ? q->dl_cmd_count : q->ul_cmd_count;
    c = (uint32_t)((int32_t)c + delta);
    if (stats_slot < SCHED_TXQS) {
        sched_txq_stats &st = q->pdev_ctxt->txq_stats[stats_slot];
        (dir == 1 ? st.dl_cmd_count : st.ul_cmd_count) = c;
    }
}

void sched_algo_txop_limit_get(wal_pdev *pdev, uint32_t kind_flags, uint32_t *dl_us, uint32_t *ul_us)
{
    (void)pdev, (void)kind_flags;
    uint32_t lim = SCHED_TXOP_CEILING_US;
    if (g_sched_round_cfg.txop_cap != 0 && g_sched_round_cfg.txop_cap < lim)
        lim = g_sched_round_cfg.txop_cap;
    if (dl_us != nullptr)
        *dl_us = lim;
    if (ul_us != nullptr)
        *ul_us = lim;
}

void sched_algo_txop_limits_set(sched_txq_ctxt *q, sch_result *res, uint32_t kind_flags)
{
    if (q == nullptr || q->pdev_ctxt == nullptr || res == nullptr)
        return;
    sched_algo_txop_limit_get(q->pdev_ctxt->pdev, kind_flags, &res->round_txop[0], &res->round_txop[1]);
}

uint32_t sched_algo_tid_ba_window_check(wal_tid *tid)
{
    if (tid == nullptr)
        return 0;
    wal_tid_word_and(tid, &tid->sched_word, ~WAL_TID_SW_BA_CHECK);
    const qcache_peer *e = tid->owner;
    /* A peer being deleted or without its handle has no window to send in. */
    if (e == nullptr || e->peer == nullptr || (e->qpeer_flags & 0x201u) != 0)
        return 0;
    return 1;
}

uint32_t sched_algo_tid_num_frames(wal_tid *tid)
{
    const uint32_t n = sched_algo_tid_unclaimed_frames(tid);
    return n > 0xFFFFu ? 0xFFFFu : n;
}

uint64_t sched_algo_bytes_airtime(uint32_t tid_word, uint32_t bytes, uint32_t count, uint32_t kbps)
{
    (void)tid_word;
    if (kbps == 0)
        return 0;
    return (uint64_t)bytes * count * 8000u / kbps;
}

void sched_algo_tid_delay_stamp(wal_pdev *pdev, wal_tid *tid)
{
    if (tid == nullptr)
        return;
    tid->last_activity_us = pdev != nullptr ? (uint32_t)wal_pdev_get_global_tsf64(pdev) : (uint32_t)cmnos_time_us();
}
