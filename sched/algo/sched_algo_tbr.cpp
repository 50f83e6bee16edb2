/*
 * Trigger-based ranging service periods (see sched_algo_tbr.h).
 *
 * A ranging SP moves forward only once it has ended, in the TWT timer's
 * passes; the ranging list and the TWT list share the one TWT timer, which
 * runs while either list has peers.  SP starts are compared as the signed
 * low word of their difference, so the order holds across a TSF wrap of
 * the low word.
 */
#include "sched/sched_algo_tbr.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_freq_bsrp.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_twt.h"
#include "types/wlan_phymode.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rtt_11az.h"

// Gives each 802.11az ranging peer a pooled state, found by sw_peer_id, whose SP decides when its
// management TID may be served. Registration takes a state, computes the first SP, links the peer
// by start time and starts the shared timer if no peer had it running. After that the timer pass
// moves ended SPs, the list build marks and queues TIDs whose SP overlaps the slot, and the
// eligibility check turns a round's code into serve or not now. A completed sequence sets the
// served bit, which holds the peer back until a slot switch clears it. A peer must be unlinked
// before its state is freed, because the links live in the state.
#define TBR_LOG_MOD 8u
#define TBR_LOG_ERR 1u
#define TBR_LOG_DBG 3u
#define TBR_TU_US 1024u
#define TBR_UL_LIST 1u
#define TBR_CODE_NOT_NOW SCHED_TID_NOT_NOW
#define TBR_CODE_SERVE 16u

sched_tbr_cfg g_sched_tbr_cfg;

void sched_tbr_cfg_reset(void) { g_sched_tbr_cfg = sched_tbr_cfg{10240u}; }

namespace {

tbr_peer_state g_states[SCHED_TBR_STATES];
// Free states are chained through their own next field, which then holds a tbr_peer_state cast to
// wal_peer; it is a real peer only while the state is on a ranging list.
tbr_peer_state *g_free;
bool g_pool_made;
tbr_peer_state *g_by_id[SCHED_TWT_PEER_IDS];

void pool_make()
{
    g_free = nullptr;
    // Counting down leaves g_states[0] at the head, so states are first handed out in ascending
    // order.
    for (uint32_t i = SCHED_TBR_STATES; i-- > 0;) {
        memset(&g_states[i], 0, sizeof(g_states[i]));
        g_states[i].next = reinterpret_cast<wal_peer *>(g_free);
        g_free = &g_states[i];
    }
    g_pool_made = true;
    // The configuration is zero until something sets it, and a zero duration would give SPs that
    // end as they start.
    if (g_sched_tbr_cfg.sp_duration_us == 0)
        sched_tbr_cfg_reset();
}

// Takes the head of the free chain, building the pool on first use. Null means all
// SCHED_TBR_STATES are taken. The clearing also wipes the chain link, so a new state starts
// unlisted, unserved and without a TID.
tbr_peer_state *state_alloc()
{
    if (!g_pool_made)
        pool_make();
    tbr_peer_state *s = g_free;
    if (s == nullptr)
        return nullptr;
    g_free = reinterpret_cast<tbr_peer_state *>(s->next);
    memset(s, 0, sizeof(*s));
    return s;
}

sched_pdev_ctxt *ctx_of(const wal_peer *peer)
{
    return peer != nullptr && peer->pdev != nullptr ? sched_pdev_ctxt_get(peer->pdev) : nullptr;
}

uint64_t now_of(const wal_peer *peer) { return sched_twt_ops_get()->pdev_tsf(peer != nullptr ? peer->pdev : nullptr); }

uint32_t lo(uint64_t v) { return (uint32_t)v; }
uint32_t hi(uint64_t v) { return (uint32_t)(v >> 32); }

// Both comparisons are strict, so touching edges do not count: an SP of 1000 to 2000 does not
// overlap a window starting at 2000, but does overlap one starting at 1999.
bool overlaps(const tbr_peer_state *st, uint64_t w0, uint64_t w1) { return st->sp_start < w1 && st->sp_end > w0; }

wal_peer *peer_of_tid(const wal_tid *tid)
{
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    return e != nullptr ? e->peer : nullptr;
}

void mark_clear(wal_tid *tid)
{
    if (tid != nullptr)
        wal_tid_word_and(tid, &tid->sched_state2, ~WAL_TID_SS2_RANGING);
}

}  // namespace

// The id check keeps the lookup inside g_by_id; a null peer, an id out of range and an
// unregistered peer all give null.
tbr_peer_state *tbr_peer_state_of(const wal_peer *peer)
{
    return peer != nullptr && peer->sw_peer_id < SCHED_TWT_PEER_IDS ? g_by_id[peer->sw_peer_id] : nullptr;
}

/* ---- the SP -------------------------------------------------------------------------------- */

void tbr_get_next_unified_sp(wal_peer *peer)
{
    tbr_peer_state *st = tbr_peer_state_of(peer);
    rtt_11az_peer_ctx *az = wal_rtt_11az_peer_ctx_of(peer);
    if (st == nullptr || az == nullptr)
        return;
    // The context's period counts units of 1024 us, so a value of 100 is a period of 102400 us.
    // Widening before the multiplication keeps a large period from overflowing 32 bits.
    const uint64_t p = (uint64_t)az->periodicity_us * TBR_TU_US;
    const uint64_t l = az->last_start_time_us;
    const uint64_t now = now_of(peer);
    WLAN_LOG(TBR_LOG_MOD,
             TBR_LOG_DBG,
             "RTT tbr_get_next_unified_sp: peer:%p, sw_peer_id:%u, periodicity_us:%u, last_start_time_us:0x%x%08x, "
             "tsf_time_now_us:0x%x%08x tsf_diff:%d",
             (uint32_t)(uintptr_t)peer,
             peer->sw_peer_id,
             (uint32_t)az->periodicity_us,
             hi(l),
             lo(l),
             hi(now),
             lo(now),
             0u);
    // A start still ahead, or a period of 0, keeps the stored start. Otherwise it is rounded up to
    // the period's grid: with L = 0, P = 10 and now = 25, 25 + 9 - (34 % 10) = 30, while now = 20
    // gives exactly 20.
    uint64_t start = l;
    /* the first L + k * P that is not before now */
    if (p != 0 && now > l)
        start = now + (p - 1u) - ((now - l + p - 1u) % p);
    // Written back so that the next call steps on from this start and stays on the same grid.
    az->last_start_time_us = start;
    st->sp_start = start;
    st->sp_end = start + g_sched_tbr_cfg.sp_duration_us;
}

/* ---- the ranging list ------------------------------------------------------------------------- */

void tbr_sched_peer_list_insert(wal_peer *peer)
{
    tbr_peer_state *st = tbr_peer_state_of(peer);
    sched_pdev_ctxt *ctx = ctx_of(peer);
    if (st == nullptr || ctx == nullptr || (st->list_flags & TBR_PS_IN_LIST))
        return;
    sched_twt_pdev &t = ctx->twt;
    // A context that has had no insert yet has a null tail; an empty list is represented by the
    // tail pointing at the head link.
    if (t.tbr_tail == nullptr)
        t.tbr_tail = &t.tbr_head;
    wal_peer **link = &t.tbr_head;
    while (*link != nullptr) {
        const tbr_peer_state *o = tbr_peer_state_of(*link);
        // Stops at the first peer that starts later, so equal starts keep their insertion order. A
        // start of 0x00000100 against 0xFFFFFF00 differs by 0x200 and counts as later, although
        // its low word is smaller. This holds while listed starts lie less than 2^31 us apart.
        if ((int32_t)(lo(o->sp_start) - lo(st->sp_start)) > 0)
            break;
        link = &const_cast<tbr_peer_state *>(o)->next;
    }
    st->next = *link;
    // prev holds the address of the link that points at this peer, either the list head or the
    // predecessor's next, so removal needs no walk and no special case for the first peer.
    st->prev = link;
    if (*link != nullptr)
        tbr_peer_state_of(*link)->prev = &st->next;
    else
        t.tbr_tail = &st->next;
    *link = peer;
    // The parity bit is replaced by the pdev's current one at each insert, so a re-inserted peer
    // does not carry its old value.
    st->list_flags = (uint8_t)((st->list_flags | TBR_PS_IN_LIST) & ~TBR_PS_PARITY);
    if (t.flags & TWT_F_PARITY)
        st->list_flags |= TBR_PS_PARITY;
}

void tbr_sched_peer_list_remove(wal_peer *peer)
{
    tbr_peer_state *st = tbr_peer_state_of(peer);
    sched_pdev_ctxt *ctx = ctx_of(peer);
    if (st == nullptr || ctx == nullptr || (st->list_flags & TBR_PS_IN_LIST) == 0)
        return;
    sched_twt_pdev &t = ctx->twt;
    *st->prev = st->next;
    if (st->next != nullptr)
        tbr_peer_state_of(st->next)->prev = st->prev;
    else
        t.tbr_tail = st->prev;
    st->next = nullptr;
    st->prev = nullptr;
    st->list_flags &= (uint8_t)~TBR_PS_IN_LIST;
}

// Does not unlink the peer: tbr_sched_peer_list_remove has to run first, since it finds the links
// through this state.
void tbr_peer_state_free(wal_peer *peer)
{
    tbr_peer_state *st = tbr_peer_state_of(peer);
    if (st == nullptr)
        return;
    // Must come before the memset, which loses the TID pointer; otherwise the TID would keep its
    // ranging mark with no state left to clear it.
    mark_clear(st->mgmt_tid);
    memset(st, 0, sizeof(*st));
    st->next = reinterpret_cast<wal_peer *>(g_free);
    g_free = st;
    g_by_id[peer->sw_peer_id] = nullptr;
}

uint32_t tbr_is_ranging_mgmt_tid(const wal_tid *tid)
{
    const wal_peer *peer = tid != nullptr && tid->owner != nullptr ? tid->owner->peer : nullptr;
    const tbr_peer_state *st = peer != nullptr ? tbr_peer_state_of(peer) : nullptr;
    return st != nullptr && st->mgmt_tid == tid ? 1u : 0u;
}

/* ---- registration ------------------------------------------------------------------------- */

void tbr_peer_register(wal_peer *peer)
{
    if (peer == nullptr || peer->sw_peer_id >= SCHED_TWT_PEER_IDS || wal_rtt_11az_peer_ctx_of(peer) == nullptr)
        return;
    // A peer registering again keeps its state and has only its TID looked up afresh; the list
    // check further down keeps it from being inserted or counted twice.
    if (tbr_peer_state_of(peer) == nullptr) {
        tbr_peer_state *s = state_alloc();
        if (s == nullptr) {
            cmnos_error_trace_record();
            return;
        }
        g_by_id[peer->sw_peer_id] = s;
    }
    tbr_peer_state *st = tbr_peer_state_of(peer);
    wal_tid *tid = wal_peer_get_tid(peer, TBR_MGMT_TID);
    // The TID is created only if the peer has a queue cache entry. When creation fails the peer is
    // still listed, but the uplink build passes it over because it has no TID to queue.
    if (tid == nullptr && _wal_get_qcache_peer(peer->sw_peer_id) != nullptr) {
        wal_tid *made = nullptr;
        if (ar_wal_peer_alloc_tid_with_flags(peer, TBR_MGMT_TID, &made, 0) != WAL_TID_ALLOC_OK)
            WLAN_LOG(TBR_LOG_MOD, TBR_LOG_ERR, "WAL_MGMT_TID TID NULL");
        tid = wal_peer_get_tid(peer, TBR_MGMT_TID);
    }
    st->mgmt_tid = tid;
    if (tid != nullptr)
        sched_algo_tid_activate(tid);
    sched_pdev_ctxt *ctx = ctx_of(peer);
    if (ctx == nullptr || (st->list_flags & TBR_PS_IN_LIST))
        return;
    // The insert sorts by sp_start, so the SP has to be known first.
    tbr_get_next_unified_sp(peer);
    tbr_sched_peer_list_insert(peer);
    sched_twt_pdev &t = ctx->twt;
    // Tested before the increment: the timer starts only for the first peer of either list, and
    // unregistering mirrors this by stopping it once both counts are 0.
    if (t.tbr_peer_count == 0 && t.peer_count == 0)
        twt_sched_timer_start(ctx);
    t.tbr_peer_count++;
    peer->twt_flags |= WAL_PEER_TWT_TBR_REGISTERED;
}

void tbr_peer_unregister(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    tbr_peer_state *st = tbr_peer_state_of(peer);
    sched_pdev_ctxt *ctx = ctx_of(peer);
    if (st != nullptr && ctx != nullptr && (st->list_flags & TBR_PS_IN_LIST)) {
        sched_twt_pdev &t = ctx->twt;
        if (t.tbr_peer_count != 0)
            t.tbr_peer_count--;
        if (t.tbr_peer_count == 0 && t.peer_count == 0)
            twt_sched_timer_stop(ctx);
        // Runs while the state is still reachable through g_by_id; the free below ends that.
        tbr_sched_peer_list_remove(peer);
    }
    peer->twt_flags &= (uint8_t)~WAL_PEER_TWT_TBR_REGISTERED;
    tbr_peer_state_free(peer);
}

/* ---- the timer's pass ------------------------------------------------------------------------- */

uint32_t tbr_sched_timer_pass(sched_pdev_ctxt *ctx, uint64_t now, uint64_t win_end, uint32_t slot_switch)
{
    if (ctx == nullptr)
        return 0;
    sched_twt_pdev &t = ctx->twt;
    /* Re-inserted peers go behind the ones still to come: the walk is
     * bounded by the list's length either way. */
    uint32_t budget = 2u * t.tbr_peer_count + 2u;
    uint32_t seen = 0;
    for (wal_peer *p = t.tbr_head; p != nullptr && budget-- != 0;) {
        tbr_peer_state *st = tbr_peer_state_of(p);
        // Taken before the peer may be moved, since removal and re-insertion rewrite its next.
        wal_peer *next = st->next;
        if (slot_switch)
            st->status &= (uint8_t)~TBR_STATUS_SERVED;
        // An SP that ends exactly now has ended. The peer is taken out before its start changes
        // and put back afterwards, so the list is never out of order while it is being searched.
        if (st->sp_end <= now) {
            tbr_sched_peer_list_remove(p);
            tbr_get_next_unified_sp(p);
            tbr_sched_peer_list_insert(p);
        }
        // Checked after the move, so an SP just advanced into the window counts too; a start equal
        // to win_end is included.
        if (st->sp_start <= win_end && st->sp_end > now)
            seen = 1;
        p = next;
    }
    return seen;
}

/* ---- the list build and eligibility ------------------------------------------------------------ */

uint32_t tbr_construct_cl_super_cycle(sched_txq_ctxt *q, sch_result *res, uint32_t dir)
{
    sched_pdev_ctxt *ctx = q != nullptr ? q->pdev_ctxt : nullptr;
    if (ctx == nullptr || res == nullptr)
        return 0;
    const uint64_t w0 = q->twt.slot.start, w1 = q->twt.slot.end;
    const sched_twt_pdev &t = ctx->twt;
    // Downlink queues nothing: one overlapping SP is enough to claim the pass. The budget of one
    // more than the peer count bounds the walk.
    if (dir != TBR_UL_LIST) {
        uint32_t budget = t.tbr_peer_count + 1u;
        for (wal_peer *p = t.tbr_head; p != nullptr && budget-- != 0; p = tbr_peer_state_of(p)->next)
            if (overlaps(tbr_peer_state_of(p), w0, w1))
                return 1;
        return 0;
    }
    uint32_t budget = t.tbr_peer_count + 1u;
    for (wal_peer *p = t.tbr_head; p != nullptr && budget-- != 0;) {
        const tbr_peer_state *st = tbr_peer_state_of(p);
        WLAN_LOG(TBR_LOG_MOD,
                 TBR_LOG_DBG,
                 "tbr_dbg: tbr_construct_cl_super_cycle:peer_id=%u, START_TSF msb=%u, lsb=%u, peer_end_tsf msb=%u, "
                 "lsb=%u",
                 p->sw_peer_id,
                 hi(st->sp_start),
                 lo(st->sp_start),
                 hi(st->sp_end),
                 lo(st->sp_end));
        wal_tid *tid = st->mgmt_tid;
        sched_qos_tid *qt = tid != nullptr ? sched_algo_qos_tid_find(ctx, tid) : nullptr;
        if (overlaps(st, w0, w1) && qt != nullptr) {
            // The mark set here stays until the eligibility check rejects the TID or the peer's
            // state is freed.
            wal_tid_word_or(tid, &tid->sched_state2, WAL_TID_SS2_RANGING);
            qt->ul_type = (uint8_t)sched_algo_tid_ul_type(tid);
            // in_sort has one bit per transmit queue, so a TID already in this queue's sort is not
            // inserted again, though its ul_type is still refreshed.
            if ((qt->in_sort & (1u << q->txq_id)) == 0)
                (void)sched_algo_qos_master_sort_insert(q, qt, TBR_UL_LIST, res->pass_start_us);
        } else {
            WLAN_LOG(TBR_LOG_MOD,
                     TBR_LOG_DBG,
                     "tbr_dbg: tbr_construct_cl_super_cycle not in time peer_id=%u",
                     p->sw_peer_id);
        }
        // The list is ordered by start, so once an SP begins after the slot's end no later peer
        // can overlap it.
        if (st->sp_start > w1)
            break;
        p = st->next;
    }
    const sched_qos_pdev *qp = sched_algo_qos_pdev(ctx);
    // The answer is whether this queue's uplink heap holds anything, not whether this walk added
    // an entry.
    return qp != nullptr && qp->txq[q->txq_id].list[TBR_UL_LIST].heap_size != 0 ? 1u : 0u;
}

void tbr_sched_eligibility_adjust(sched_txq_ctxt *q, wal_tid *tid, uint32_t *code, const sch_result *res)
{
    (void)res;
    if (q == nullptr || tid == nullptr || code == nullptr)
        return;
    // These are the four codes for which sched_algo_tid_skip returns 0. Any other code is left as
    // it is and only the ranging mark is dropped.
    if (*code != 15 && *code != 16 && *code != 18 && *code != 37) {
        mark_clear(tid);
        return;
    }
    const wal_peer *peer = peer_of_tid(tid);
    const tbr_peer_state *st = tbr_peer_state_of(peer);
    if (st == nullptr) {
        mark_clear(tid);
        *code = TBR_CODE_NOT_NOW;
        return;
    }
    const uint64_t s = st->sp_start, e = st->sp_end;
    const uint64_t n = now_of(peer);
    const uint64_t w0 = q->twt.slot.start, w1 = q->twt.slot.end;
    const uint64_t lead = g_sched_twt_cfg.timer_period_us;
    uint32_t out;
    // The served bit alone is 128, above the limit of 63, so a served peer is refused whatever its
    // times are.
    if (st->status > TBR_STATUS_DONE_ABOVE)
        out = TBR_CODE_NOT_NOW;
    else if ((s > n && s - n > lead) || e < n)
        out = TBR_CODE_NOT_NOW;
    else if (s > n)
        out = s >= w0 ? TBR_CODE_SERVE : TBR_CODE_NOT_NOW;
    else if (e <= w1)
        out = TBR_CODE_SERVE;
    else
        out = s == n && s >= w0 ? TBR_CODE_SERVE : TBR_CODE_NOT_NOW;
    if (out == TBR_CODE_NOT_NOW)
        mark_clear(tid);
    *code = out;
}

void tbr_sched_cmd_completed(wal_tid *tid, uint32_t seq_type)
{
    // A non-zero answer from tbr_is_ranging_mgmt_tid proves that the owner, the peer and its state
    // exist, so they are used below without checks.
    if (seq_type != TBR_SEQ_TYPE || tbr_is_ranging_mgmt_tid(tid) == 0)
        return;
    const wal_peer *peer = tid->owner->peer;
    tbr_peer_state *st = tbr_peer_state_of(peer);
    st->status |= TBR_STATUS_SERVED;
    st->seqs_done++;
    WLAN_LOG(TBR_LOG_MOD,
             TBR_LOG_DBG,
             "tbr_dbg: tbr_sched_cmd_completed peer_id=%u sequences:%u",
             peer->sw_peer_id,
             (uint32_t)st->seqs_done);
}

void sched_tbr_reset(void)
{
    // Cleared before the pool is rebuilt, so no id still leads to a state that is back on the free
    // chain.
    memset(g_by_id, 0, sizeof(g_by_id));
    sched_tbr_cfg_reset();
    pool_make();
}

namespace {

/* Bandwidth index (0 = 20 MHz to 4 = 320 MHz) of a width in MHz. */
uint32_t bw_index_of(uint32_t mhz)
{
    uint32_t i = 0;
    for (uint32_t w = 20; w < mhz && i < 4; w *= 2)
        i++;
    return i;
}

}  // namespace

uint32_t tbr_result_bw_select(sched_txq_ctxt *q, sch_result *res)
{
    sched_pdev_ctxt *ctx = q != nullptr ? q->pdev_ctxt : nullptr;
    if (ctx == nullptr || res == nullptr)
        return 0;
    sched_bsrp_seq s{};
    s.seq_type = 12;
    s.num_users = (uint8_t)(res->num_users < SCHED_BSRP_SEQ_USERS ? res->num_users : SCHED_BSRP_SEQ_USERS);
    const wal_pdev *pd = ctx->pdev;
    s.pdev_bw = (uint8_t)(pd != nullptr ? bw_index_of(wlan_phymode_to_bw_mhz(pd->cur_chan.phy_mode, 0)) : 0u);
    // The starting value, kept when the result has no first user or that user has no 11az context.
    s.peer_rtt_bw = s.pdev_bw;
    /* The vdev runs on the pdev's channel: its limit is the channel's. */
    s.vdev_bw_limit = s.vdev_bw_limit2 = s.pdev_bw;
    const wal_tid *t0 = res->user_tidq[0];
    if (t0 != nullptr) {
        s.tid_num = (uint8_t)WAL_TID_NO(t0);
        const rtt_11az_peer_ctx *az = t0->owner != nullptr ? wal_rtt_11az_peer_ctx_of(t0->owner->peer) : nullptr;
        if (az != nullptr) {
            // The field is three bits wide and can exceed the highest bandwidth index, so it is
            // clamped below.
            const uint32_t b = (az->flags0 >> RTT_11AZ_F0_MAX_BW_SHIFT) & 7u;
            s.peer_rtt_bw = (uint8_t)(b < SCHED_BSRP_BWS ? b : SCHED_BSRP_BWS - 1u);
        }
    }
    sched_algo_rtt_ntbr_select_bw(&s);
    // One bit per bandwidth index: a choice of 2 gives a mask of 0x04. On the early return of 0
    // above the mask is left untouched.
    res->bw_mask = (uint8_t)(1u << s.chosen_bw);
    return s.chosen_bw;
}
