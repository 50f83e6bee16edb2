/*
 * The scheduler's TWT peers and the TWT timer.
 *
 * The TWT adaptor registers a peer when its TWT becomes active and
 * unregisters it on teardown or pause.  A registered peer gets a
 * peer_twt_state with its next two SPs (from the TWT AP's SP search and
 * SP descriptions) and, while it has SPs, a place in the pdev's TWT peer
 * list, which is kept ordered by the start of each peer's current SP so
 * that a timer run stops walking at the first peer beyond its window.
 *
 * The timer (one-shot, re-armed every timer period on "WLAN_SCHED0")
 * asks the TWT AP for the current and next slot.  Shortly before the
 * next slot begins it switches: the other slot queue takes the next
 * slot's window, the super-cycle parity flips and the peers are refreshed
 * once per super-cycle.  Otherwise it refreshes the peers whose SP ended.
 * Either way it marks which SPs lie in the window and runs the slot queue
 * and the restricted-TWT queue 15 for them.
 *
 * A station may negotiate more sessions than a peer's records hold: the
 * first MAX_TWT_SESSION_PER_STA (individual sessions first) are used, the
 * rest are counted with an error trace; the image never stops for it.
 *
 * Everything runs on "WLAN_SCHED0"; no lock is taken.
 */
#include "sched/sched_algo_twt.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_dbg.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_tbr.h"
#include "sched/sched_algo_trigger.h"
#include "sched/twt_ap.h"
#include "sched/twt_ap_internal.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_vdev.h"

#define TWT_LOG_MOD 8u
#define TWT_LOG_ERR 1u
#define TWT_LOG_DBG 3u
#define TWT_PDEV_TSF_ID 2u
#define TWT_UL_PLACEHOLDER_TID 28u
#define TWT_REF_MASK 0x3Fu
#define TWT_TXQ_SLOT_A 13u
#define TWT_TXQ_SLOT_B 14u
#define TWT_TXQ_RTWT 15u
#define TWT_TRACE_REG 26u
#define TWT_TRACE_UNREG 27u
#define TWT_TRACE_RELEASE 28u
// Stands in last_switched for no slot at all. Slot index 0 is a real slot, so a zeroed field could
// not say this.
#define TWT_SLOT_NONE 0xFFu

sched_twt_cfg g_sched_twt_cfg;

// Clears the whole structure first, so a setting not named below becomes zero, and resets the
// sched_tbr settings along with it. Times ending in _us are microseconds.
void sched_twt_cfg_reset(void)
{
    g_sched_twt_cfg = sched_twt_cfg{};
    sched_tbr_cfg_reset();
    sched_twt_cfg &c = g_sched_twt_cfg;
    c.sched_enable = 1;
    c.hist_bin = 20;
    c.timer_period_us = 1000;
    c.switch_lead_us = 3000;
    c.ul_trig_enable = 1;
    c.ul_nonprio_mask = 0x01;
    c.eosp_min_elapsed_us = 10000;
    c.eosp_min_left_us = 5000;
    c.eosp_inactive_us = 10000;
    c.eosp_short_inact_us = 1000;
    c.eosp_peer_limit = 4;
    c.eosp_sp_counter_max = 2;
    c.eosp_refresh_max = 1;
}

// The debug switch is held in two configurations, and both copies are written here so that the
// round's TWT logging and this code's logging change together. Writing one alone would leave them
// out of step until the next call.
void twt_dbg_set(uint8_t value)
{
    __atomic_store_n(&g_sched_twt_cfg.dbg_log, value, __ATOMIC_SEQ_CST);
    __atomic_store_n(&g_sched_round_cfg.twt_dbg_log, value, __ATOMIC_SEQ_CST);
}

void (*g_sched_twt_dbg_set_fn)(uint8_t value) = twt_dbg_set;

namespace {

// Its constructor runs during static initialisation, so the settings hold their defaults without
// an explicit call. It must stay below g_sched_twt_cfg: objects of one source file are initialised
// in the order of their definition.
struct cfg_init {
    cfg_init() { sched_twt_cfg_reset(); }
} g_cfg_init;

bool dbg() { return g_sched_twt_cfg.dbg_log != 0; }

/* ---- neighbours ---------------------------------------------------------------------------- */

uint64_t default_tsf(wal_pdev *pdev) { return pdev != nullptr ? wal_pdev_get_tsf64_by_id(pdev, TWT_PDEV_TSF_ID) : 0u; }

// Copies the TWT AP's two slot descriptions into the scheduler's form. When the AP reports an
// error it returns 0 and leaves both outputs as they were; twt_scheduler_timer keeps the result as
// slot_valid.
uint32_t default_slots(wal_pdev *pdev, twt_slot_info *cur, twt_slot_info *next)
{
    twt_ap_slot_desc c, n;
    if (ap_twt_slot_desc(twt_ap_pdev_of(pdev), &c, &n) != 0)
        return 0;
    *cur = twt_slot_info{c.idx, {}, c.state, c.start, c.end};
    *next = twt_slot_info{n.idx, {}, n.state, n.start, n.end};
    return 1;
}

uint32_t default_sp_descs(wal_peer *peer, twt_ap_sp_desc *d) { return ap_twt_peer_next_sps(peer, d); }

// Clock, slot plan and SP descriptions are reached through this table, so replacing an entry
// through sched_twt_ops_get changes what the timer and the refresh see without touching their
// logic.
sched_twt_ops g_ops = {default_tsf, default_slots, default_sp_descs};

/* ---- the state pool ------------------------------------------------------------------------ */

peer_twt_state g_states[SCHED_TWT_STATES];
// Head of the free states, chained through their next fields. In use, the same field links peers
// in the TWT list, hence the casts between the two pointer types.
peer_twt_state *g_free;
bool g_pool_made;
sched_twt_policy_rec g_rec;

// Builds the free chain from the last state down to the first, so that state 0 ends up at the head
// and is handed out first. The test decrements after comparing, which lets the unsigned index
// reach 0 and then stop without wrapping into another pass.
void pool_make()
{
    g_free = nullptr;
    for (uint32_t i = SCHED_TWT_STATES; i-- > 0;) {
        memset(&g_states[i], 0, sizeof(g_states[i]));
        g_states[i].next = reinterpret_cast<wal_peer *>(g_free);
        g_free = &g_states[i];
    }
    g_pool_made = true;
}

// Hands out a zeroed state, building the pool on first use, and returns null once the pool is
// empty. The caller has to enter the state in g_by_id with state_set before state_of can find it.
peer_twt_state *state_alloc()
{
    if (!g_pool_made)
        pool_make();
    peer_twt_state *s = g_free;
    if (s == nullptr)
        return nullptr;
    // The link has to be read before the memset below wipes it, or the rest of the free chain
    // would be lost.
    g_free = reinterpret_cast<peer_twt_state *>(s->next);
    memset(s, 0, sizeof(*s));
    return s;
}

// The state goes to the head of the chain and is therefore the next one handed out. The caller
// must take the peer off the list and clear its g_by_id entry, since either could otherwise lead
// to a state that soon belongs to another peer.
void state_free(peer_twt_state *s)
{
    memset(s, 0, sizeof(*s));
    s->next = reinterpret_cast<wal_peer *>(g_free);
    g_free = s;
}

// Maps sw_peer_id to the peer's state, null for a peer without one. The list code follows peers
// through this table, so a listed peer must keep its entry.
peer_twt_state *g_by_id[SCHED_TWT_PEER_IDS];

peer_twt_state *state_of(const wal_peer *peer)
{
    return peer != nullptr && peer->sw_peer_id < SCHED_TWT_PEER_IDS ? g_by_id[peer->sw_peer_id] : nullptr;
}

// Does no range check of its own. Registration rejects ids beyond the table beforehand, and the
// release calls this only after state_of found a state, which proves the id is in range.
void state_set(const wal_peer *peer, peer_twt_state *st) { g_by_id[peer->sw_peer_id] = st; }

sched_pdev_ctxt *ctx_of(const wal_peer *peer)
{
    return peer != nullptr && peer->pdev != nullptr ? sched_pdev_ctxt_get(peer->pdev) : nullptr;
}

// Without a context the clock is asked with a null pdev, for which default_tsf answers 0.
uint64_t now_of(sched_pdev_ctxt *ctx) { return g_ops.pdev_tsf(ctx != nullptr ? ctx->pdev : nullptr); }

// Sets the handler once per context, and timer_init records that. Both timer_start and the end of
// a timer run come through here, so whichever is first prepares the timer.
void timer_prepare(sched_pdev_ctxt *ctx)
{
    sched_twt_pdev &t = ctx->twt;
    if (t.timer_init)
        return;
    // The context travels as the timer's 32-bit argument and twt_sched_timer_cb turns it back into
    // a pointer, so its address has to fit in 32 bits.
    cmnos_timer_setfn(&t.timer, twt_sched_timer_cb, (uint32_t)(uintptr_t)ctx);
    t.timer_init = 1;
}

void timer_start(sched_pdev_ctxt *ctx)
{
    /* No slot has been switched to yet: not even slot 0. */
    if (!ctx->twt.timer_init)
        ctx->twt.last_switched = TWT_SLOT_NONE;
    // Has to follow the test above, because it sets timer_init. In the other order last_switched
    // would never receive its initial marker. A later restart keeps the slot that was switched to
    // last.
    timer_prepare(ctx);
    (void)cmnos_timer_disarm(&ctx->twt.timer);
    cmnos_timer_arm(&ctx->twt.timer, g_sched_twt_cfg.timer_period_us, 0);
}

// A timer that was never prepared is left alone, so stopping before the first start does nothing.
void timer_stop(sched_pdev_ctxt *ctx)
{
    if (ctx->twt.timer_init)
        (void)cmnos_timer_disarm(&ctx->twt.timer);
}

uint32_t lo(uint64_t v) { return (uint32_t)v; }
uint32_t hi(uint64_t v) { return (uint32_t)(v >> 32); }

/* The peer's TIDs are TWT TIDs while it is registered. */
void tids_mark(wal_peer *peer, bool on)
{
    // Covers the TIDs on the peer's list at the moment of the call, which is why registration
    // creates a missing TID 0 before marking. The atomic operations change this one bit and keep
    // concurrent changes to other flags.
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
        if (on)
            __atomic_fetch_or(&t->flags, WAL_TID_F_TWT, __ATOMIC_SEQ_CST);
        else
            __atomic_fetch_and(&t->flags, ~WAL_TID_F_TWT, __ATOMIC_SEQ_CST);
}

// Without a context nothing is recorded. With a context but no state, as after a release, the
// history record is still written with a null TID and the detailed trace is left out.
void trace(sched_pdev_ctxt *ctx, uint32_t event, wal_peer *peer)
{
    if (ctx == nullptr)
        return;
    const peer_twt_state *st = state_of(peer);
    sched_algo_hist(ctx, event, st != nullptr ? st->dl_placeholder : nullptr, __builtin_return_address(0));
    if (st != nullptr && peer != nullptr)
        sched_algo_trace_twt(ctx,
                             peer->sw_peer_id,
                             (uint32_t)st->status | (st->sp_mode & 0xFFu) << 8,
                             TWT_SP_DL_MASK(st->sp[0].tid_word),
                             TWT_SP_DL_MASK(st->sp[1].tid_word),
                             twt_sched_slot_txq(ctx),
                             st->pending,
                             st->list_flags,
                             event);
}

}  // namespace

sched_twt_ops *sched_twt_ops_get(void) { return &g_ops; }

void sched_twt_ops_reset(void) { g_ops = sched_twt_ops{default_tsf, default_slots, default_sp_descs}; }

sched_twt_pdev *sched_twt_pdev_of(sched_pdev_ctxt *ctx) { return ctx != nullptr ? &ctx->twt : nullptr; }

void twt_sched_timer_start(sched_pdev_ctxt *ctx)
{
    if (ctx != nullptr)
        timer_start(ctx);
}

void twt_sched_timer_stop(sched_pdev_ctxt *ctx)
{
    if (ctx != nullptr)
        timer_stop(ctx);
}

peer_twt_state *twt_sched_state_of(const wal_peer *peer) { return state_of(peer); }

// The select bit names the slot queue in service: clear gives 13, set gives 14. twt_sched_run_txq
// flips it when it takes over a new slot.
uint32_t twt_sched_slot_txq(const sched_pdev_ctxt *ctx)
{
    return (ctx->twt.flags & TWT_F_QUEUE_SEL) ? TWT_TXQ_SLOT_B : TWT_TXQ_SLOT_A;
}

// Gives the record holding the peer's current SP, whose start time is the list's sort key. With
// is_later at 0 and 1 the answer is 0; after record 0's SP has ended the marks are 1 and 0 and the
// answer is 1. If both were marked later, record 0 is the fallback.
uint32_t twt_sched_cur_sp_idx(const peer_twt_state *st)
{
    if (st->sp[0].is_later == 0)
        return 0;
    return st->sp[1].is_later == 0 ? 1u : 0u;
}

/* ---- TID activation ------------------------------------------------------------------------ */

void sched_algo_tid_activate(wal_tid *tid)
{
    // A TID that is already registered is left untouched, so repeated registration of a peer does
    // not insert its placeholders twice.
    if (tid == nullptr || (__atomic_load_n(&tid->sched_state, __ATOMIC_RELAXED) & WAL_TID_SS_REGISTERED) != 0)
        return;
    sched_algo_tid_register(tid);
    /* A placeholder is registered without frames: it stands for its peer
     * in the TWT queues' sorts. */
    const uint32_t st = __atomic_load_n(&tid->sched_state, __ATOMIC_RELAXED);
    // The state word is read again to see whether the call above registered the TID. If it did,
    // the manual insertion must be skipped. A TID being deleted, one without an owner, or one
    // whose peer is suspended is not forced in either.
    if ((st & (WAL_TID_SS_REGISTERED | WAL_TID_SS_DELETE)) != 0 || tid->owner == nullptr ||
        (tid->owner->qpeer_flags & QPEER_F_SCHED_SUSPENDED) != 0)
        return;
    sched_txq_ctxt *q = sched_algo_tid_txq(tid);
    if (q == nullptr)
        return;
    sched_algo_tid_insert(q, tid);
    const uint32_t n = WAL_TID_NO(tid);
    // The last argument gives the direction of the count: 0 for a TID number within the uplink
    // range, both ends included, and 1 for any other.
    sched_algo_txq_cmd_count_add(q, 1, q->txq_id, n >= WAL_TID_UL_FIRST && n <= WAL_TID_UL_LAST ? 0u : 1u);
}

// Takes a registered TID out only when nothing depends on it. A placeholder is kept as long as its
// peer has a state, so twt_sched_peer_state_release frees the state first and then calls this for
// the peer's TIDs.
void sched_algo_tid_deactivate(wal_tid *tid)
{
    if (tid == nullptr || (__atomic_load_n(&tid->sched_state, __ATOMIC_RELAXED) & WAL_TID_SS_REGISTERED) == 0)
        return;
    const qcache_peer *q = tid->owner;
    const peer_twt_state *st = q != nullptr && q->peer != nullptr ? state_of(q->peer) : nullptr;
    if (st != nullptr && (tid == st->dl_placeholder || tid == st->ul_placeholder))
        return;
    /* A registered ranging peer's management TID stands for it in the
     * TWT queues' uplink sorts, frames or none. */
    if (tbr_is_ranging_mgmt_tid(tid))
        return;
    // Queued frames, pending MPDUs, a non-zero hardware count or outstanding scheduler commands
    // each keep the TID registered, because work for it is still to come or to complete.
    if (tx_send_tid_queue_depth(tid, 0) != 0 || TID_NUM_MPDUS_PENDING(tid) != 0 || tid->hw_count != 0 ||
        tid->sched_cmds != 0)
        return;
    sched_algo_tid_unregister(tid, SCHED_UNREG_IDLE);
}

/* ---- the list ------------------------------------------------------------------------------ */

void twt_sched_peer_list_insert(wal_peer *peer)
{
    // Finds the peer's place by the start of its current SP and links it in. The peer's SP records
    // must be filled beforehand, since they supply the key.
    sched_pdev_ctxt *ctx = ctx_of(peer);
    peer_twt_state *st = twt_sched_state_of(peer);
    if (ctx == nullptr || st == nullptr)
        return;
    sched_twt_pdev &t = ctx->twt;
    // Inserting a listed peer again would overwrite its links and corrupt the list, so the call is
    // traced and counted and the list stays as it is.
    if (st->list_flags & TWT_PS_IN_LIST) {
        cmnos_error_trace_record();
        g_rec.list_dups++;
        return;
    }
    // A zeroed context has no tail yet. For an empty list the tail is the address of the head
    // pointer, and this sets that up on first use.
    if (t.tail == nullptr)
        t.tail = &t.head;
    const uint64_t start = st->sp[twt_sched_cur_sp_idx(st)].start_time;
    wal_peer **pp = &t.head;
    while (*pp != nullptr) {
        peer_twt_state *o = state_of(*pp);
        // The comparison is strict, so a peer goes behind those with an equal start. With starts
        // 100 and 300 listed, a new 200 goes between them and a new 300 goes last.
        if (o->sp[twt_sched_cur_sp_idx(o)].start_time > start)
            break;
        pp = &o->next;
    }
    st->next = *pp;
    // prev holds the address of the pointer that leads to this peer, either the head or the
    // previous state's next. Removal can therefore unlink the first peer just like one in the
    // middle.
    st->prev = pp;
    if (*pp != nullptr)
        state_of(*pp)->prev = &st->next;
    else
        t.tail = &st->next;
    *pp = peer;
    // Taking over the pdev's present parity marks the peer as already handled in this super-cycle,
    // so a slot_switch walk that meets it again does not refresh it a second time.
    st->list_flags =
        (uint8_t)((st->list_flags & ~TWT_PS_PARITY) | TWT_PS_IN_LIST | ((t.flags & TWT_F_PARITY) ? TWT_PS_PARITY : 0u));
}

// Does nothing for a peer that is not listed, so callers may use it without checking. It leaves
// peer_count alone; callers that drop a peer for good adjust the count themselves.
void twt_sched_peer_list_remove(wal_peer *peer)
{
    sched_pdev_ctxt *ctx = ctx_of(peer);
    peer_twt_state *st = twt_sched_state_of(peer);
    if (ctx == nullptr || st == nullptr || (st->list_flags & TWT_PS_IN_LIST) == 0)
        return;
    sched_twt_pdev &t = ctx->twt;
    *st->prev = st->next;
    // Removing the last peer moves the tail back to the pointer that led to it. If the list is now
    // empty, that is the head pointer again, ready for the next insertion.
    if (st->next != nullptr)
        state_of(st->next)->prev = st->prev;
    else
        t.tail = st->prev;
    st->next = nullptr;
    st->prev = nullptr;
    st->list_flags &= (uint8_t)~TWT_PS_IN_LIST;
}

/* ---- SP records ---------------------------------------------------------------------------- */

void twt_sched_sp_info_set(qcache_peer *qp, peer_twt_state *st, const twt_ap_sp_desc *d, uint32_t rec, uint32_t desc)
{
    // Writes description desc into record rec. The two indexes are separate so that the refresh
    // can cross them, and anything other than 0 or 1 is ignored.
    if (qp == nullptr || st == nullptr || d == nullptr || rec > 1 || desc > 1)
        return;
    const twt_ap_sp_desc &s = d[desc];
    twt_sp_info &r = st->sp[rec];
    r.start_time = s.start;
    r.end_time = s.end;
    // Both flags have to be set in the description; one of them alone leaves is_trigger_sp false.
    r.is_trigger_sp = (s.flags & (TWT_SPD_F_TRIGGER | TWT_SPD_F_NO_UL)) == (TWT_SPD_F_TRIGGER | TWT_SPD_F_NO_UL);
    r.sp_counter = 0;
    st->sp_mode = (s.flags & TWT_SPD_F_MODE) ? TWT_SP_MODE_MARK : TWT_SP_MODE_NONE;
    // Each record has its own pair of announced and uplink-received bits in the queue-cache word,
    // so the state of one SP does not leak into the other.
    const uint32_t ann = rec == 0 ? QPEER_TWT_ANNOUNCED : QPEER_TWT_ANNOUNCED_SP1;
    const uint32_t ulr = rec == 0 ? QPEER_TWT_UL_RECEIVED : QPEER_TWT_UL_RECEIVED_SP1;
    if (s.flags & TWT_SPD_F_ANNOUNCED)
        __atomic_fetch_or(&qp->twt_word, ann, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(&qp->twt_word, ~ann, __ATOMIC_SEQ_CST);
    // A newly written record starts with no uplink frame seen. sched_algo_twt_sp_info_update sets
    // the bit again when one arrives during an announced SP.
    __atomic_fetch_and(&qp->twt_word, ~ulr, __ATOMIC_SEQ_CST);
    // A restricted SP carries its TID masks, uplink above downlink: ul_tids 0x30 and dl_tids 0x05
    // give 0x3005 besides the restricted mark. Other SPs admit all TIDs.
    if (s.flags & TWT_SPD_F_RTWT)
        r.tid_word = TWT_SP_RTWT | (uint32_t)s.ul_tids << 8 | s.dl_tids;
    else
        r.tid_word = TWT_SP_ALL_TIDS;
}

// Refreshes both SP records from the TWT AP. It returns 1 when they were rewritten and 0 with the
// records unchanged, for instance when the AP has no SPs for the peer. A listed peer may need a
// new place afterwards, since its sort key can change; that is left to the caller.
uint32_t twt_update_start_end_time(wal_peer *peer)
{
    sched_pdev_ctxt *ctx = ctx_of(peer);
    peer_twt_state *st = twt_sched_state_of(peer);
    if (ctx == nullptr || st == nullptr)
        return 0;
    const uint64_t now = now_of(ctx);
    qcache_peer *qp = _wal_get_qcache_peer(peer->sw_peer_id);
    if (qp == nullptr)
        return 0;
    twt_ap_sp_desc d[2];
    memset(d, 0, sizeof(d));
    if (g_ops.sp_descs(peer, d) == 0)
        return 0;
    // Two zero start times mean a state that has not been filled yet. The first description, the
    // nearer SP, then goes to record 0 and the second to record 1.
    if (st->sp[0].start_time == 0 && st->sp[1].start_time == 0) {
        twt_sched_sp_info_set(qp, st, d, 0, 0);
        twt_sched_sp_info_set(qp, st, d, 1, 1);
        st->sp[0].is_later = 0;
        st->sp[1].is_later = 1;
    } else if (st->sp[0].end_time < now) {
        /* The record of the SP that ended takes the SP after next. */
        twt_sched_sp_info_set(qp, st, d, 1, 0);
        // The SP still ahead stays in its record. With record 0 at 100 to 200, record 1 at 300 to
        // 400 and now 250, the descriptions are 300 to 400 and 500 to 600: record 1 keeps the
        // first and becomes current, and record 0 takes the second as the later one.
        twt_sched_sp_info_set(qp, st, d, 0, 1);
        st->sp[1].is_later = 0;
        st->sp[0].is_later = 1;
    } else {
        // Continuing that example at 450, record 0 holds 500 to 600 and has not ended, so it takes
        // the first description and is current again, while record 1 receives the SP after it. The
        // records thus change roles as SPs pass.
        twt_sched_sp_info_set(qp, st, d, 0, 0);
        twt_sched_sp_info_set(qp, st, d, 1, 1);
        st->sp[0].is_later = 0;
        st->sp[1].is_later = 1;
    }
    st->refresh_cnt = 0;
    st->status |= TWT_PS_REFRESHED;
    g_rec.refreshes++;
    if (dbg()) {
        const uint32_t id = peer->sw_peer_id;
        WLAN_LOG(TWT_LOG_MOD,
                 TWT_LOG_DBG,
                 "twt_dbg: twt_update_start_end_time peer_id=%u, sp0_start_time=%u, sp0_end_time=%u, sp0_flags=0x%x, "
                 "valid=%u",
                 id,
                 lo(d[0].start),
                 lo(d[0].end),
                 d[0].flags,
                 d[0].end > d[0].start);
        WLAN_LOG(TWT_LOG_MOD,
                 TWT_LOG_DBG,
                 "twt_dbg: twt_update_start_end_time peer_id=%u, sp1_start_time=%u, sp1_end_time=%u, sp1_flags=0x%x",
                 id,
                 lo(d[1].start),
                 lo(d[1].end),
                 d[1].flags);
        WLAN_LOG(TWT_LOG_MOD,
                 TWT_LOG_DBG,
                 "twt_dbg: twt_update_start_end_time peer_id=%u, peer_twt_state sp0_start_time=%u, sp0_end_time=%u",
                 id,
                 lo(st->sp[0].start_time),
                 lo(st->sp[0].end_time));
        WLAN_LOG(TWT_LOG_MOD,
                 TWT_LOG_DBG,
                 "twt_dbg: twt_update_start_end_time peer_id=%u, peer_twt_state sp1_start_time=%u, sp1_end_time=%u, "
                 "last_updated_sp=%u",
                 id,
                 lo(st->sp[1].start_time),
                 lo(st->sp[1].end_time),
                 twt_sched_cur_sp_idx(st));
    }
    return 1;
}

/* ---- registration -------------------------------------------------------------------------- */

void twt_peer_register(wal_peer *peer)
{
    // May be called again for a registered peer: the state, the list place and the registration
    // count are then kept, and the placeholders are looked up anew.
    if (peer == nullptr)
        return;
    /* A pdev without a scheduler context keeps the registration but has
     * no list and no timer. */
    sched_pdev_ctxt *ctx = ctx_of(peer);
    if (peer->sw_peer_id >= SCHED_TWT_PEER_IDS) {
        cmnos_error_trace_record();
        return;
    }
    // An existing state is reused, for example one that an earlier release had to keep because it
    // was still referenced.
    if (state_of(peer) == nullptr) {
        peer_twt_state *st = state_alloc();
        if (st == nullptr) {
            cmnos_error_trace_record();
            g_rec.pool_empty++;
            return;
        }
        state_set(peer, st);
    }
    peer_twt_state *st = state_of(peer);
    /* The TID work needs the peer's queue-cache entry. */
    const qcache_peer *qp = _wal_get_qcache_peer(peer->sw_peer_id);
    // The queue-cache entry must point back to this very peer. Without that check the TID work
    // could act on an entry with the same id that belongs to another peer.
    const bool has_tids = qp != nullptr && qp->peer == peer;
    wal_tid *dl = has_tids ? wal_peer_get_tid(peer, 0) : nullptr;
    if (has_tids && dl == nullptr) {
        wal_tid *made = nullptr;
        if (ar_wal_peer_alloc_tid_with_flags(peer, 0, &made, 0) != WAL_TID_ALLOC_OK)
            WLAN_LOG(TWT_LOG_MOD, TWT_LOG_ERR, "Default TID NULL");
        dl = wal_peer_get_tid(peer, 0);
    }
    // Both placeholders are stored in the state before they are activated, so
    // sched_algo_tid_deactivate recognises them and does not take them out for being idle.
    st->dl_placeholder = dl;
    st->ul_placeholder = has_tids ? wal_peer_get_tid(peer, TWT_UL_PLACEHOLDER_TID) : nullptr;
    sched_algo_tid_activate(st->dl_placeholder);
    sched_algo_tid_activate(st->ul_placeholder);
    tids_mark(peer, true);
    const sched_twt_cfg &c = g_sched_twt_cfg;
    if (c.sched_enable && ctx != nullptr) {
        sched_twt_pdev &t = ctx->twt;
        // Only a peer whose refresh succeeded enters the list and is counted, so peer_count
        // follows the listed peers and not the registered ones. A peer without SPs stays
        // registered but unlisted.
        if ((st->list_flags & TWT_PS_IN_LIST) == 0 && twt_update_start_end_time(peer) == 1) {
            twt_sched_peer_list_insert(peer);
            // Checked before the count is raised, so the timer starts with the first peer. Ranging
            // peers share the timer; if one is already present, it is running and must not be
            // restarted.
            if (t.peer_count == 0 && t.tbr_peer_count == 0)
                timer_start(ctx);
            t.peer_count++;
        }
        if (c.dbg_disable_wmm_trig)
            peer->twt_flags |= WAL_PEER_TWT_WMM_UL_TRIG_OFF;
        if (dbg()) {
            WLAN_LOG(TWT_LOG_MOD,
                     TWT_LOG_DBG,
                     "twt_dbg: twt_peer_register peer_id=%u, twt_peer_count=%u",
                     peer->sw_peer_id,
                     t.peer_count);
            WLAN_LOG(TWT_LOG_MOD,
                     TWT_LOG_DBG,
                     "twt_dbg: twt_peer_register g_dbg_disable_triggers_from_wmm_txq = %u; "
                     "peer->is_wmm_txq_ul_trig_disabled = %u",
                     c.dbg_disable_wmm_trig,
                     (peer->twt_flags & WAL_PEER_TWT_WMM_UL_TRIG_OFF) != 0);
        }
    }
    // The flag is tested before it is set below, so a repeated registration is not counted twice.
    if ((peer->twt_flags & WAL_PEER_TWT_REGISTERED) == 0) {
        g_rec.registered++;
        g_rec.registrations++;
    }
    peer->twt_flags |= WAL_PEER_TWT_REGISTERED;
    trace(ctx, TWT_TRACE_REG, peer);
}

// Gives the state back unless the low six bits of ref_cnt show that it is still referenced. In
// that case the state, and with it the protection of its placeholders, remains. The peer's idle
// TIDs are unregistered either way.
void twt_sched_peer_state_release(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    peer_twt_state *st = state_of(peer);
    if (st != nullptr && (st->ref_cnt & TWT_REF_MASK) == 0) {
        /* A listed state leaves the list before it is given back. */
        twt_sched_peer_list_remove(peer);
        state_free(st);
        state_set(peer, nullptr);
    }
    for (wal_tid *t = peer->tid_head; t != nullptr;) {
        // The successor is read before the TID is deactivated, so the walk does not rely on the
        // TID's link afterwards.
        wal_tid *next = t->next;
        if ((t->flags & 1u) == 0)
            sched_algo_tid_deactivate(t);
        t = next;
    }
    trace(ctx_of(peer), TWT_TRACE_RELEASE, peer);
}

// Undoes the registration in a fixed order: list and timer first, then the flag and the TID marks,
// and the state last. With TWT scheduling disabled it returns at once and changes nothing.
void twt_peer_unregister(wal_peer *peer)
{
    if (peer == nullptr || !g_sched_twt_cfg.sched_enable)
        return;
    sched_pdev_ctxt *ctx = ctx_of(peer);
    twt_sched_cl_purge_peer(peer);
    peer_twt_state *st = state_of(peer);
    uint32_t count = 0;
    // Only listed peers were counted at registration, so only they lower the count here. The timer
    // stops when neither TWT nor ranging peers are left.
    if (ctx != nullptr && st != nullptr && (st->list_flags & TWT_PS_IN_LIST)) {
        sched_twt_pdev &t = ctx->twt;
        if (t.peer_count != 0)
            t.peer_count--;
        if (t.peer_count == 0 && t.tbr_peer_count == 0)
            timer_stop(ctx);
        twt_sched_peer_list_remove(peer);
        count = t.peer_count;
    }
    // Recorded before the release, while the state still exists, so that the trace can show its
    // contents.
    trace(ctx, TWT_TRACE_UNREG, peer);
    if (peer->twt_flags & WAL_PEER_TWT_REGISTERED) {
        if (g_rec.registered != 0)
            g_rec.registered--;
        g_rec.unregistrations++;
    }
    peer->twt_flags &= (uint8_t)~WAL_PEER_TWT_REGISTERED;
    tids_mark(peer, false);
    twt_sched_peer_state_release(peer);
    if (dbg())
        WLAN_LOG(TWT_LOG_MOD,
                 TWT_LOG_DBG,
                 "twt_dbg: twt_peer_unregister peer_id=%u, twt_peer_count=%u, peer_twt_state=0x%x",
                 peer->sw_peer_id,
                 count,
                 (uint32_t)(uintptr_t)state_of(peer));
}

/* ---- the timer ----------------------------------------------------------------------------- */

namespace {

/* What one run found in its window. */
struct run_marks {
    // The marks gather over all peers of a walk and are only ever set. twt_sp0 and twt_sp1 ask for
    // a slot-queue run for that record, r_cur_sp0 and r_cur_sp1 for a run of queue 15. r_twt_sp
    // and i_twt_sp gate the two groups, and tbr_seen reports ranging work.
    bool twt_sp0, twt_sp1, r_cur_sp0, r_cur_sp1, r_twt_sp, i_twt_sp, tbr_seen;
};

void classify(const wal_peer *peer, const peer_twt_state *st, uint64_t win_end, uint64_t now, run_marks &m)
{
    bool counted[2] = {};
    bool restricted = false, slot_sp = false;
    for (uint32_t i = 0; i < 2; i++) {
        const twt_sp_info &r = st->sp[i];
        const bool rt = (r.tid_word & TWT_SP_RTWT) != 0;
        restricted |= rt;
        // An SP counts when it begins no later than the window's end and has not ended. For now
        // 1000 and a window end of 5000, an SP from 5000 to 6000 counts, while one from 400 to
        // 1000 does not.
        counted[i] = r.start_time <= win_end && r.end_time > now;
        if (!counted[i])
            continue;
        // A restricted SP goes to queue 15 only while it is the peer's current one. An
        // unrestricted SP, or a restricted one marked later, belongs to the slot queue.
        if (!rt || r.is_later != 0) {
            (i == 0 ? m.twt_sp0 : m.twt_sp1) = true;
            slot_sp |= rt;
        } else {
            (i == 0 ? m.r_cur_sp0 : m.r_cur_sp1) = true;
        }
    }
    // Set for a peer with a restricted record even if that SP lies outside the window. run_queues
    // therefore also looks at the per-record marks before it runs queue 15.
    if (restricted)
        m.r_twt_sp = true;
    /* A restricted SP that is the peer's later one is served by the slot
     * queue, so it opens the slot queue's run as an individual SP does. */
    if (!restricted || slot_sp)
        m.i_twt_sp = true;
    if (!dbg())
        return;
    WLAN_LOG(TWT_LOG_MOD,
             TWT_LOG_DBG,
             "twt_dbg: twt_scheduler_timer1:                         peer_id:%u i_twt_qid=%d "
             "is_sp0_valid_in_curr_slot:%d is_sp1_valid_in_curr_slot:%d is_twt_sp0:%d                         "
             "is_twt_sp1:%d is_i_twt_sp:%d",
             peer->sw_peer_id,
             twt_sched_slot_txq(ctx_of(peer)),
             counted[0],
             counted[1],
             m.twt_sp0,
             m.twt_sp1,
             m.i_twt_sp);
    WLAN_LOG(TWT_LOG_MOD,
             TWT_LOG_DBG,
             "twt_dbg: twt_scheduler_timer: peer_sp0_end_tsf msb=%u, lsb=%u, peer_sp1_end_tsf msb=%u, lsb=%u",
             hi(st->sp[0].end_time),
             lo(st->sp[0].end_time),
             hi(st->sp[1].end_time),
             lo(st->sp[1].end_time));
    WLAN_LOG(TWT_LOG_MOD,
             TWT_LOG_DBG,
             "twt_dbg: twt_scheduler_timer: sp0_r_twt:%d, sp1_r_twt:%d, is_r_twt_sp=%d",
             (st->sp[0].tid_word & TWT_SP_RTWT) != 0,
             (st->sp[1].tid_word & TWT_SP_RTWT) != 0,
             m.r_twt_sp);
}

// The strict comparison matches classify, which still counts an SP starting exactly at the
// window's end.
bool both_after(const peer_twt_state *st, uint64_t win_end)
{
    return st->sp[0].start_time > win_end && st->sp[1].start_time > win_end;
}

// Runs queue 15 before the slot queue, and each queue once per marked record. sw is 1 on a slot
// switch and makes the queue take over the next slot. With neither TWT nor ranging peers listed,
// nothing runs.
void run_queues(sched_pdev_ctxt *ctx, const run_marks &m, uint32_t flags, uint32_t sw)
{
    const sched_twt_pdev &t = ctx->twt;
    if (t.head == nullptr && t.tbr_head == nullptr)
        return;
    if (m.r_twt_sp) {
        if (m.r_cur_sp0)
            twt_sched_run_txq(ctx, flags, 1, sw, 0);
        if (m.r_cur_sp1)
            twt_sched_run_txq(ctx, flags | TWT_RUN_SP1, 1, sw, 1);
    }
    if (m.tbr_seen || m.i_twt_sp) {
        // Ranging work has no record of its own and shares the run for record 0.
        if (m.twt_sp0 || m.tbr_seen)
            twt_sched_run_txq(ctx, flags, 0, sw, 0);
        if (m.twt_sp1)
            twt_sched_run_txq(ctx, flags | TWT_RUN_SP1, 0, sw, 1);
    }
}

void slot_switch(sched_pdev_ctxt *ctx, uint64_t now)
{
    sched_twt_pdev &t = ctx->twt;
    if (dbg()) {
        WLAN_LOG(TWT_LOG_MOD,
                 TWT_LOG_DBG,
                 "twt_dbg: twt_scheduler_timer1: tsf_now_msb=%u, lsb=%u, curr_slot_idx=%d, curr_slot_start msb=%u, "
                 "lsb=%u",
                 hi(now),
                 lo(now),
                 t.cur_slot.slot_idx,
                 hi(t.cur_slot.start),
                 lo(t.cur_slot.start));
        WLAN_LOG(TWT_LOG_MOD,
                 TWT_LOG_DBG,
                 "twt_dbg: twt_scheduler_timer1: 5ghz=%d, next_slot_idx=%d, next_slot_start msb=%u, lsb=%u",
                 0u,
                 t.next_slot.slot_idx,
                 hi(t.next_slot.start),
                 lo(t.next_slot.start));
    }
    // Remembers the slot so that the switch happens once. With a period of 1000 and a lead of 3000
    // microseconds, several timer runs fall inside the lead time and each would otherwise switch
    // again.
    t.last_switched = t.next_slot.slot_idx;
    // Flipping the parity makes every listed peer differ from it at once. The walk below brings
    // each peer it visits back into line, which limits a peer to one refresh per super-cycle
    // without a separate marker to clear.
    t.flags ^= TWT_F_PARITY;
    t.switches++;
    run_marks m = {};
    const uint64_t win_end = t.next_slot.end;
    const bool parity = (t.flags & TWT_F_PARITY) != 0;
    /* A re-inserted peer may come round again; the walk is bounded by the
     * list's length either way. */
    uint32_t budget = 2u * t.peer_count + 2u;
    for (wal_peer *p = t.head; p != nullptr && budget-- != 0;) {
        peer_twt_state *st = state_of(p);
        // Saved before the peer may be removed, because removal clears its next pointer.
        wal_peer *next = st->next;
        if (((st->list_flags & TWT_PS_PARITY) != 0) != parity) {
            st->list_flags ^= TWT_PS_PARITY;
            if (st->sp[0].end_time < now || st->sp[1].end_time < now) {
                // Taken out before the refresh, as new SP times change its sort key. If the
                // refresh fails, the peer stays out and the count drops with it; the check further
                // down then keeps it from being classified.
                twt_sched_peer_list_remove(p);
                if (twt_update_start_end_time(p) == 1)
                    twt_sched_peer_list_insert(p);
                else if (t.peer_count != 0)
                    t.peer_count--;
            }
        }
        if (st->list_flags & TWT_PS_IN_LIST) {
            if (both_after(st, win_end))
                break;
            classify(p, st, win_end, now, m);
        }
        p = next;
    }
    // The last argument tells the ranging pass whether this is a slot switch, 1 here and 0 in the
    // normal pass.
    m.tbr_seen = tbr_sched_timer_pass(ctx, now, win_end, 1) != 0;
    run_queues(ctx, m, TWT_RUN_SLOT_SP | TWT_RUN_SRC, 1);
}

// Works on the current slot and lets the queues keep the slots they have. A peer whose refresh
// fails keeps its place in the list here, unlike in slot_switch.
void normal_pass(sched_pdev_ctxt *ctx, uint64_t now)
{
    sched_twt_pdev &t = ctx->twt;
    run_marks m = {};
    // A run starts with the plain source flag. The slot-SP flag is added once a refreshed peer
    // still has an SP ahead that begins before the current slot ends.
    uint32_t flags = TWT_RUN_SRC;
    const uint64_t win_end = t.cur_slot.end;
    uint32_t budget = 2u * t.peer_count + 2u;
    for (wal_peer *p = t.head; p != nullptr && budget-- != 0;) {
        peer_twt_state *st = state_of(p);
        wal_peer *next = st->next;
        if (st->sp[0].end_time <= now || st->sp[1].end_time <= now) {
            /* Refreshed records move the peer to its new place whether or
             * not an SP still runs: the list stays ordered, so the walk's
             * early stop never passes over a peer. */
            if (twt_update_start_end_time(p) == 1) {
                twt_sched_peer_list_remove(p);
                twt_sched_peer_list_insert(p);
                if (st->sp[0].end_time > now || st->sp[1].end_time > now)
                    for (const twt_sp_info &r : st->sp)
                        if (r.end_time != 0 && r.start_time < t.cur_slot.end)
                            flags = TWT_RUN_SLOT_SP | TWT_RUN_SRC;
            }
        }
        if (both_after(st, win_end))
            break;
        classify(p, st, win_end, now, m);
        p = next;
    }
    m.tbr_seen = tbr_sched_timer_pass(ctx, now, win_end, 0) != 0;
    run_queues(ctx, m, flags, 0);
}

}  // namespace

// Points the chosen queue at its slot and runs the scheduler on it. Without sw the queue goes on
// with the slot copied at its last switch.
void twt_sched_run_txq(sched_pdev_ctxt *ctx, uint32_t flags, uint32_t restricted, uint32_t sw, uint32_t sp1)
{
    (void)sp1;
    sched_twt_pdev &t = ctx->twt;
    sched_txq_ctxt *q;
    if (restricted) {
        q = &ctx->txq[TWT_TXQ_RTWT];
        if (sw)
            q->twt.slot = t.next_slot;
    } else {
        // Flipped before the queue is looked up, so the next slot goes to the other queue: with 13
        // in service, 14 receives it, and 13 keeps its own slot data. Queue 15 takes part in no
        // such exchange.
        if (sw)
            t.flags ^= TWT_F_QUEUE_SEL;
        q = &ctx->txq[twt_sched_slot_txq(ctx)];
        if (sw)
            q->twt.slot = t.next_slot;
    }
    // Has to be set before the run, so that the round starts with the end of the slot just
    // assigned and not that of an older one.
    q->twt_slot_end = q->twt.slot.end;
    sched_algo_run_scheduler(q, flags);
}

// One complete timer step, also called directly when an uplink frame opens an announced SP. It
// refreshes the slot plan, chooses the kind of pass and arms the next run.
void twt_scheduler_timer(sched_pdev_ctxt *ctx)
{
    if (ctx == nullptr)
        return;
    sched_twt_pdev &t = ctx->twt;
    t.runs++;
    const uint64_t now = now_of(ctx);
    t.slot_valid = (uint8_t)g_ops.slots(ctx->pdev, &t.cur_slot, &t.next_slot);
    if (t.slot_valid) {
        // With a lead of 3000 and a next start of 10000, the switch is due at 7500, since 2500
        // remain, but not at 6000. If the start is already past, the unsigned difference wraps to
        // a huge value and the normal pass runs.
        const bool due =
            t.next_slot.start - now <= g_sched_twt_cfg.switch_lead_us && t.next_slot.slot_idx != t.last_switched;
        if (due)
            slot_switch(ctx, now);
        else
            normal_pass(ctx, now);
    } else {
        /* without a slot plan no queue runs; ranging SPs still move on */
        (void)tbr_sched_timer_pass(ctx, now, now, 0);
    }
    // Re-armed at the end and also without a slot plan, so that the timer keeps asking until a
    // plan exists. Disarming first covers a direct call made while the timer was still pending.
    timer_prepare(ctx);
    (void)cmnos_timer_disarm(&t.timer);
    cmnos_timer_arm(&t.timer, g_sched_twt_cfg.timer_period_us, 0);
}

void twt_sched_timer_cb(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    twt_scheduler_timer(reinterpret_cast<sched_pdev_ctxt *>((uintptr_t)arg));
}

/* ---- uplink frames in announced SPs -------------------------------------------------------- */

void sched_algo_twt_sp_info_update(uint32_t peer_id)
{
    // The two records are written before any check, so they also count calls for peers that are
    // then ignored.
    g_rec.sp_updates++;
    g_rec.last_sp_peer = peer_id;
    qcache_peer *qp = _wal_get_qcache_peer((sw_peer_id_t)peer_id);
    if (qp == nullptr || qp->peer == nullptr || (qp->qpeer_flags & QPEER_F_DELETING) != 0)
        return;
    wal_peer *peer = qp->peer;
    peer_twt_state *st = state_of(peer);
    sched_pdev_ctxt *ctx = ctx_of(peer);
    if (st == nullptr || ctx == nullptr)
        return;
    const uint32_t w = qp->twt_word;
    if (dbg())
        WLAN_LOG(TWT_LOG_MOD,
                 TWT_LOG_DBG,
                 "twt_dbg: sched_algo_twt_sp_info_update peer_id=%u, is_announced_sp0=%d, is_ul_received_sp0=%d,  "
                 "              is_announced_sp1=%d, is_ul_received_sp1=%d",
                 peer_id,
                 (w & QPEER_TWT_ANNOUNCED) != 0,
                 (w & QPEER_TWT_UL_RECEIVED) != 0,
                 (w & QPEER_TWT_ANNOUNCED_SP1) != 0,
                 (w & QPEER_TWT_UL_RECEIVED_SP1) != 0);
    const uint64_t now = now_of(ctx);
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t ann = i == 0 ? QPEER_TWT_ANNOUNCED : QPEER_TWT_ANNOUNCED_SP1;
        const uint32_t ulr = i == 0 ? QPEER_TWT_UL_RECEIVED : QPEER_TWT_UL_RECEIVED_SP1;
        const twt_sp_info &r = st->sp[i];
        // Acts only on an announced SP that is running now and has seen no uplink frame yet, so
        // further frames in the same SP cause no extra run. The word is read afresh, because the
        // timer run for record 0 may have rewritten it.
        if ((qp->twt_word & ann) == 0 || (qp->twt_word & ulr) != 0 || r.start_time > now || r.end_time < now)
            continue;
        // Set before the scheduler runs, so that the run started below already sees the uplink as
        // received.
        __atomic_fetch_or(&qp->twt_word, ulr, __ATOMIC_SEQ_CST);
        const uint32_t qid = (r.tid_word & TWT_SP_RTWT) ? TWT_TXQ_RTWT : twt_sched_slot_txq(ctx);
        ctx->txq[qid].twt.flags |= TWT_Q_UL_RECEIVED;
        // The pending timer is stopped and its work done at once, so the peer need not wait for
        // the next period. The run arms the timer again.
        timer_stop(ctx);
        twt_scheduler_timer(ctx);
        if (dbg())
            WLAN_LOG(TWT_LOG_MOD,
                     TWT_LOG_DBG,
                     "twt_dbg: sched_algo_twt_sp_info_update_triggered_super_cycle peer_id=%u",
                     peer_id);
    }
}

/* ---- histograms ---------------------------------------------------------------------------- */

void sched_algo_twt_hist_add(uint32_t value, uint16_t *bins)
{
    if (bins == nullptr)
        return;
    const uint32_t w = g_sched_twt_cfg.hist_bin;
    uint32_t b = 0;
    // Searches from the top, so the first hit is the highest bin whose lower bound the value
    // exceeds. With a width of 20, a value of 20 stays in bin 0 and 21 goes to bin 1; the last bin
    // takes everything above its bound.
    for (uint32_t k = TWT_HIST_BINS - 1; k > 0; k--)
        if (value > k * w) {
            b = k;
            break;
        }
    // A full bin stays at its maximum instead of wrapping to 0.
    if (bins[b] != 0xFFFFu)
        bins[b]++;
}

namespace {

peer_twt_state *tid_state(const wal_tid *tid)
{
    return tid != nullptr && tid->owner != nullptr ? state_of(tid->owner->peer) : nullptr;
}

uint32_t kind_field(uint32_t w, uint32_t kind) { return (w >> TWT_TW_KIND_SHIFT(kind)) & TWT_TW_KIND_MASK; }

// Replaces one queue's field in the TID word and keeps the other bits; a value too large for the
// field is cut to its width.
uint32_t kind_put(uint32_t w, uint32_t kind, uint32_t v)
{
    const uint32_t sh = TWT_TW_KIND_SHIFT(kind);
    return (w & ~(TWT_TW_KIND_MASK << sh)) | (v & TWT_TW_KIND_MASK) << sh;
}

}  // namespace

// Counts a command towards its queue and towards the peer's pending total. Commands for queues
// other than the TWT queues, and TIDs whose peer has no state, are ignored.
void twt_sched_cmd_posted(wal_tid *tid, uint32_t kind)
{
    peer_twt_state *st = tid_state(tid);
    if (st == nullptr || !twt_sched_txq(kind))
        return;
    uint32_t &w = st->tid_word[WAL_TID_NO(tid)];
    const uint32_t v = kind_field(w, kind);
    // For queues 13 and 14 the field counts commands under way and stops at its maximum. Queue
    // 15's field is left alone here because it counts completions.
    if (kind != TWT_TXQ_RTWT && v < TWT_TW_KIND_MASK)
        w = kind_put(w, kind, v + 1);
    if (st->pending < TWT_REF_MASK)
        st->pending++;
}

// Counterpart of twt_sched_cmd_posted, to be called with the same TID and queue so that the counts
// go back down.
void twt_sched_cmd_completed(wal_tid *tid, uint32_t kind, uint32_t seq_type)
{
    peer_twt_state *st = tid_state(tid);
    if (st == nullptr || !twt_sched_txq(kind))
        return;
    uint32_t &w = st->tid_word[WAL_TID_NO(tid)];
    // The end of an announced sequence clears the pending mark, sets the done mark and takes one
    // off the announced count, which stays at 0 if it was already there.
    if (seq_type == TWT_SEQ_ANNOUNCED_END) {
        const uint32_t n = w & TWT_TW_ANN_CNT_MASK;
        w = (w & ~(TWT_TW_ANN_PENDING | TWT_TW_ANN_CNT_MASK)) | TWT_TW_ANN_DONE | (n != 0 ? n - 1 : 0u);
    }
    const uint32_t v = kind_field(w, kind);
    // Queue 15 counts its completions upward to the field's maximum, whereas the slot queues take
    // back what posting added, without going below 0.
    if (kind == TWT_TXQ_RTWT)
        w = kind_put(w, kind, v < TWT_TW_KIND_MASK ? v + 1 : v);
    else
        w = kind_put(w, kind, v != 0 ? v - 1 : 0u);
    // The notification goes out only when this completion brings the total from 1 to 0 and no slot
    // is held. A total that is already 0 neither wraps nor notifies.
    if (st->pending != 0 && --st->pending == 0 && !st->held_slot)
        sched_algo_twt_slot_notify(tid->owner->peer);
}

// For each user of a result, bin the time since its peer was last served and, if a mark is
// pending, the time since that mark.
void sched_algo_twt_service_hist(uint32_t time_ms, const sch_result *res)
{
    if (res == nullptr)
        return;
    for (uint32_t i = 0; i < res->num_users && i < SCHED_MAX_USERS; i++) {
        const wal_tid *t = res->user_tidq[i];
        peer_twt_state *st = t != nullptr && t->owner != nullptr ? state_of(t->owner->peer) : nullptr;
        if (st == nullptr)
            continue;
        // Zero means the peer has not been served yet, so its first service gives no interval.
        // Later, 1000 followed by 1035 adds a sample of 35.
        if (st->last_service_ms != 0)
            sched_algo_twt_hist_add(time_ms - st->last_service_ms, st->svc_hist[0]);
        // Clearing the mark makes each one yield a single sample, at the first service after it
        // was set.
        if (st->mark_pending) {
            sched_algo_twt_hist_add(time_ms - st->mark_ms, st->svc_hist[1]);
            st->mark_pending = 0;
        }
        st->last_service_ms = time_ms;
    }
}

/* ---- records ------------------------------------------------------------------------------- */

const sched_twt_policy_rec *sched_twt_policy_rec_get(void) { return &g_rec; }

uint32_t sched_twt_peer_registered(const wal_peer *peer)
{
    return peer != nullptr && (peer->twt_flags & WAL_PEER_TWT_REGISTERED) != 0 ? 1u : 0u;
}

// The id table and the pool are reset together, since entries left behind would point at states
// that count as free again. The peer lists of the scheduler contexts are not touched and must be
// empty by then, because walking them needs each peer's state.
void sched_twt_policy_reset(void)
{
    sched_tbr_reset();
    memset(g_by_id, 0, sizeof(g_by_id));
    pool_make();
    g_rec = sched_twt_policy_rec{};
}
