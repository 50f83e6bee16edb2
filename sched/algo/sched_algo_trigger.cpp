/*
 * The scheduler thread's triggers and its own timers.
 *
 * A thread that gives a TID queue new work calls sched_algo_send_trigger:
 * the 12-byte trigger goes into the ring of that thread ("WLAN BE",
 * "WLAN_TX_DE" or the pdev's real-time thread; the TQM path has a ring of
 * its own), and the commit raises the ring's signal bit on "WLAN_SCHED0".
 * There the ring's handler takes a pass over the ring: each entry is
 * checked against the state of its peer and TID, the TID is registered
 * with the scheduler and a round runs on the TID's transmit-queue context
 * (or, with sched_run_all_active_txqs, once per queue at the end of the
 * pass).  The TQM and DE passes take at most half their ring, so that the
 * thread's other signals are served in between; they return 2 while their
 * ring holds entries, which keeps the bit pending.
 *
 * Beside the rings the thread runs a timer per transmit queue, the
 * idle-TID sweep that takes TIDs with nothing to send out of the scheduler,
 * and the pdev power-state callback that stops and restarts them.  The
 * TWT shared queue timer, the MU EDCA period, the beamforming pdev
 * callback and MSDU-queue grading are not run here.  A QoS data TID
 * without a block-ack session starts one when its trigger is accepted.
 *
 * Locking: the TID queue's mutex is held only while the hold bit is read
 * (sched_algo_send_trigger) and taken and dropped once when a queue has an
 * owner; TID words change by atomic read-modify-write; the rest belongs to
 * "WLAN_SCHED0".  A trigger never allocates.
 */
#include "sched/sched_algo_trigger.h"
#include "sched/sched_algo_trigger_testing.h"
#include "sched/sched_algo_twt.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/debug/latency_profile.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_dbg.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_tbr.h"
#include "wal/blockack.h"
#include "wal/mlo_blockack.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_dev.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_ops.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_tx_tid_acct.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_ERR 1u
#define SCHED_LOG_INFO 3u

sched_algo_cfg g_sched_cfg = {0, 0, 0, 0, 10, 10, 5, 5, 1000, 1000};
uint32_t g_dbg_non_qos_tid_trigger;

void sched_algo_cfg_reset(void)
{
    g_sched_cfg = sched_algo_cfg{0, 0, 0, 0, 10, 10, 5, 5, 1000, 1000};
    g_dbg_non_qos_tid_trigger = 0;
    sched_algo_round_cfg_reset();
}

namespace {

constexpr uint32_t k_non_qos_tids = 0x80FFFFu; /* TIDs 0-15 and 23 */

/* A trigger shows in the TID's trigger word and on its trigger ring. */

struct ring_row {
    uint32_t entries;
    uint32_t sig;
    uint32_t source;
};
constexpr ring_row k_rings[SCHED_TRIG_RINGS] = {
    {SCHED_TRIG_TQM_ENTRIES, SCHED_SIG_TQM_TRIGGER, SCHED_SRC_TQM},
    {SCHED_TRIG_DE_ENTRIES, SCHED_SIG_DE_TRIGGER, SCHED_SRC_DE},
    {SCHED_TRIG_RT_ENTRIES, SCHED_SIG_RT_TRIGGER, SCHED_SRC_RT},
    {SCHED_TRIG_BE_ENTRIES, SCHED_SIG_BE_TRIGGER, SCHED_SRC_BE},
};

ring_if *ring_make(uint32_t which, uint32_t writer)
{
    ring_if_params p = {};
    p.entry_size = sizeof(sched_trigger_msg);
    p.entries = k_rings[which].entries;
    p.arena = CMNOS_ALLOCRAM_SOC_ARENA;
    ring_if *r = ring_if_init(&p);
    ring_if_set_ptr_attr(r, RING_IF_CONSUMER, WLAN_THREAD_ID_SCHED0, k_rings[which].sig);
    ring_if_set_ptr_attr(r, RING_IF_PRODUCER, writer, SCHED_TRIG_PROD_SIG);
    return r;
}

uint32_t pdev_id_of(const qcache_peer *e) { return e->location & QPEER_LOC_PDEV_MASK; }

uint32_t thread_pdev_code(const sched_pdev_ctxt *ctx) { return sched_algo_thread_pdev_code(ctx); }

sched_txq_ctxt *txq_of(sched_pdev_ctxt *ctx, const wal_tid *tid)
{
    const uint32_t q = WAL_TID_TXQ(tid);
    return q < SCHED_TXQS ? &ctx->txq[q] : nullptr;
}

bool txq_active(const sched_txq_ctxt *q) { return q != nullptr && q->state != SCHED_TXQ_INACTIVE; }

/* Whether a timer is on its thread's list (armed and not yet run). */
bool listed(const cmnos_timer *t) { return t->next != CMNOS_TIMER_NOT_LISTED; }

/* A TQM trigger the scheduler of this pdev cannot take goes back to the
 * TQM thread, which hands it to the right pdev.  The message names the
 * TID by its peer and number, never by address: a 32-bit word holds no
 * pointer of this image. */
static_assert(SCHED_TQM_REDIRECT_MSG_ID == WAL_PEER_TRIGGER_MSG_ID, "the WAL serves the redirected trigger");
void tqm_redirect(const sched_trigger_msg *t)
{
    cmnos_thread_blk *tqm = cmnos_thread_get_by_id(WLAN_THREAD_ID_TQM);
    if (tqm == nullptr ||
        cmnos_thread_msg_send(tqm, SCHED_TQM_REDIRECT_MSG_ID, 0, t->sw_peer_id, t->tid_num, t->msduq_idx) == 0)
        cmnos_error_trace_record();
}

void count_source(sched_txq_stats *st, uint32_t source)
{
    switch (source) {
    case SCHED_SRC_DE: st->trig_de++; break;
    case SCHED_SRC_RT: st->trig_rt++; break;
    case SCHED_SRC_TQM: st->trig_tqm++; break;
    default: st->trig_be++; break;
    }
}

uint32_t hist_event_of(uint32_t source)
{
    switch (source) {
    case SCHED_SRC_DE: return SCHED_HIST_DE;
    case SCHED_SRC_RT: return SCHED_HIST_RT;
    case SCHED_SRC_TQM: return SCHED_HIST_TQM;
    default: return SCHED_HIST_BE;
    }
}

/* The checks of one entry before it is accepted (steps 3.1-3.10); true
 * when the entry goes on.  *rec is the TQM trigger's MSDU-queue record. */
bool entry_checks(sched_pdev_ctxt *ctx, const sched_trigger_msg *t, uint32_t source, qcache_peer **qp, msduq_info **rec)
{
    qcache_peer *e = _wal_get_qcache_peer(t->sw_peer_id);
    *qp = e;
    *rec = nullptr;
    if (e == nullptr)
        return false;
    if (e->sw_peer_id != t->sw_peer_id) {
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_ERR,
                 "sched_algo_process_trigger: sw_peer_id mismatch = %d/%d",
                 e->sw_peer_id,
                 t->sw_peer_id);
        return false;
    }
    wal_tid *tid = t->tidq;
    if (tid == nullptr) {
        cmnos_error_trace_record();
        return false;
    }
    __atomic_fetch_and(&tid->trig_word, ~WAL_TID_TRIG_QUEUED, __ATOMIC_SEQ_CST);
    const uint32_t tidno = t->tid_num & 0x1Fu;
    if ((e->qpeer_flags & QPEER_F_GOING_AWAY) || ((e->tid_pause_bitmap >> tidno) & 1u) || tid->tx == nullptr)
        return false;
    if (tid->owner != nullptr) {
        kora_mutex_lock(&tid->mutex);
        kora_mutex_unlock(&tid->mutex);
    }
    if (source == SCHED_SRC_TQM) {
        const uint32_t q = t->msduq_idx;
        if (q >= 5 || !((tid->msduq_bmap >> q) & 1u) || ((tid->msduq_bmap >> (5 + q)) & 1u))
            return false;
        /* The non-QoS TID drains the hardware queue it was bound to. */
        const uint32_t hw_tid = tidno == WAL_NON_QOS_TID ? wal_tqm_msduq_hw_tid(tid->tx, q) : tidno;
        *rec = wal_tqm_msduq_info_at(wal_tqm_peer_msduq_idx(t->sw_peer_id, hw_tid, q));
        if (*rec == nullptr) {
            cmnos_error_trace_record();
            return false;
        }
        if (tid->sched_flags & WAL_TID_SF_TQM_MSDUQ)
            __atomic_fetch_and(&tid->tqm_qword, ~(1u << (15 + q)), __ATOMIC_SEQ_CST);
    }
    if (!(e->type_flags & QPEER_T_QOS) && ((k_non_qos_tids >> tidno) & 1u)) {
        g_dbg_non_qos_tid_trigger++;
        if (g_sched_cfg.debug_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "sched_algo_process_trigger: qos_enabled=%d, tid=0x%x, g_dbg_non_qos_tid_trigger=0x%x",
                     0u,
                     tidno,
                     g_dbg_non_qos_tid_trigger);
        return false;
    }
    sched_txq_ctxt *txq = txq_of(ctx, tid);
    if (pdev_id_of(e) != (ctx->pdev->mac_id & QPEER_LOC_PDEV_MASK)) {
        if (g_sched_cfg.debug_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "discard trigger msg as pdev mismatch peer_id=%x,tid=%x,pdev=%x:%x,flag=%x",
                     t->sw_peer_id,
                     tidno,
                     pdev_id_of(e),
                     ctx->pdev->mac_id,
                     source);
        if (source == SCHED_SRC_TQM)
            tqm_redirect(t);
        if (txq_active(txq))
            ctx->txq_stats[txq->txq_id].disc_pdev++;
        return false;
    }
    if (e->qpeer_flags & QPEER_F_MIGRATING) {
        if (g_sched_cfg.debug_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "sched_algo_process_trigger: qpeer is in migration, flags=0x%x peer=%d tid=%d",
                     e->qpeer_flags,
                     t->sw_peer_id,
                     tidno);
        if (source == SCHED_SRC_TQM && !(tid->sched_state & WAL_TID_SS_PAUSED))
            tqm_redirect(t);
        if (txq_active(txq))
            ctx->txq_stats[txq->txq_id].disc_migration++;
        return false;
    }
    if (e->qpeer_flags & QPEER_F_SCHED_SUSPENDED) {
        wal_tid_word_or(tid, &tid->sched_word, WAL_TID_SW_REREGISTER);
        wal_tid_word_and(tid, &tid->sched_word, ~(1u | WAL_TID_SW_WAS_PAUSED));
        sched_algo_hist(ctx, SCHED_HIST_SUSPENDED | thread_pdev_code(ctx), tid, __builtin_return_address(0));
        return false;
    }
    return true;
}

/* A QoS data TID (0 to 7) of an aggregating peer with work and without a
 * block-ack session starts one when its originator side is idle: the
 * block-ack machine asks the peer (ADDBA Request) and holds the TID until
 * the answer.  Peers in manual ADDBA mode wait for the host. */
void ba_setup(const qcache_peer *e, const wal_tid *tid)
{
    wal_peer *peer = e->peer;
    const uint32_t tidno = WAL_TID_NO(tid);
    if (peer == nullptr || tidno >= 8 || (tid->flags & WAL_TID_F_BA_SESSION) || !(e->type_flags & QPEER_T_QOS) ||
        !(peer->flags & WAL_PEER_F_AGGR_MASK))
        return;
    const ba_peer_handle *ba = wal_ba_peer_handle(peer);
    if (ba == nullptr || (ba->flags & WAL_BA_F_MANUAL) || !wal_ba_tx_idle(peer, tidno))
        return;
    wal_ml_ba_start(peer, tidno);
}

/* Accepts one entry (step 4): the mask of the queue whose round is owed
 * with sched_run_all_active_txqs, else 0 (a round ran or none was due). */
uint32_t entry_accept(sched_pdev_ctxt *ctx, const sched_trigger_msg *t, uint32_t source, const qcache_peer *e)
{
    wal_tid *tid = t->tidq;
    sched_txq_ctxt *txq = txq_of(ctx, tid);
    sched_algo_trace_tid(ctx, txq, tid, SCHED_TRACE_CODE_TRIGGER, source);
    wal_tid_word_or(tid, &tid->sched_state2, WAL_TID_SS2_PAUSE_INIT);
    if ((tid->sched_flags & WAL_TID_SF_HELD) && txq_active(txq))
        sched_algo_hist(ctx, SCHED_HIST_HELD | thread_pdev_code(ctx), tid, __builtin_return_address(0));
    if (txq_active(txq)) {
        count_source(&ctx->txq_stats[txq->txq_id], source);
        sched_algo_hist(ctx, hist_event_of(source) | thread_pdev_code(ctx), tid, __builtin_return_address(0));
    }
    if ((e->qpeer_flags & QPEER_F_MIGRATING) || pdev_id_of(e) != (ctx->pdev->mac_id & QPEER_LOC_PDEV_MASK))
        return 0;
    /* A TID the TQM thread made has no pause state yet: it takes its
     * peer's holds here, on their owner, before it can be scheduled, so a
     * peer held on all its TIDs (a sleeping station's) holds it too.  A
     * TID the setting registers counts as coming alive with this trigger. */
    const bool was_registered = (tid->sched_state & WAL_TID_SS_REGISTERED) != 0;
    if (tid->tx != nullptr && !(tid->tx->pause.ext_flags & WAL_TID_PAUSE_EXT_INIT) &&
        wal_tx_pause_owner_thread(ctx->pdev) == cmnos_thread_get_current_id())
        wal_tid_tx_pause_init(tid);
    /* Away from the owner, such a TID that a block of its peer covers (a
     * key's block) waits for the owner to set its pause state from its
     * creation: it is not scheduled before the block ends. */
    if (tid->tx != nullptr && !(tid->tx->pause.ext_flags & WAL_TID_PAUSE_EXT_INIT) &&
        wal_tx_pause_peer_block_covers_tid(tid))
        return 0;
    ba_setup(e, tid);
    if (tid->sched_state & WAL_TID_SS_PAUSED) {
        if (g_sched_cfg.debug_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "sched_algo_process_trigger: TID is paused, peer_tid=0x%x flags=0x%x 0x%x pause/block bmap 0x%x "
                     "0x%x, event_bitmap=0x%x, trig-flags=0x%x, vdev_evt_bmap=0x%x, presend_pending=%u",
                     (uint32_t)t->sw_peer_id | (uint32_t)t->tid_num << 16,
                     tid->sched_state,
                     tid->sched_state2,
                     e->tid_pause_bitmap,
                     0u,
                     e->event_mask,
                     t->flags,
                     0u,
                     0u);
        return 0;
    }
    sched_algo_tid_register(tid);
    /* A TID that comes alive while TWT peers are listed gets the TWT
     * queues' run at once rather than at the next tick. */
    if (!was_registered && (tid->sched_state & WAL_TID_SS_REGISTERED) && ctx->twt.peer_count != 0) {
        (void)cmnos_timer_disarm(&ctx->twt.timer);
        twt_scheduler_timer(ctx);
    }
    if (ctx->two_ctx && txq != nullptr && txq->state == SCHED_TXQ_ACTIVE_ALT)
        txq = &ctx->txq[1];
    if (!txq_active(txq))
        return 0;
    if (g_sched_cfg.sched_run_all_active_txqs)
        return 1u << txq->txq_id;
    sched_algo_run_scheduler(txq, source);
    return 0;
}

/* The rounds owed by one pass: queues 3, 2, 1, 0, then 4 to 16. */
void run_all(sched_pdev_ctxt *ctx, uint32_t mask, uint32_t source)
{
    if (g_sched_cfg.debug_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "SCHED_ALGO_DEBUG: sched_algo_run_scheduler_all_active_txqs active_txq_id_bmask: %u",
                 mask);
    static const uint8_t order[SCHED_TXQS] = {3, 2, 1, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (uint8_t q : order)
        if ((mask >> q) & 1u)
            sched_algo_run_scheduler(&ctx->txq[q], source);
}

/* One pass of a handler over its ring; the handler has logged its name. */
uint32_t trigger_hdlr(void *pdev, uint32_t which)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get((wal_pdev *)pdev);
    if (ctx == nullptr)
        return CMNOS_SIG_RES_CONTINUE;
    sched_algo_thread_start(ctx->pdev);
    return sched_algo_process_trigger(ctx, ctx->ring[which], k_rings[which].source);
}

}  // namespace

/* ---- the pdev's context ---------------------------------------------------------------- */

sched_pdev_ctxt *sched_algo_pdev_ctxt_create(wal_pdev *pdev)
{
    sched_pdev_ctxt *ctx = (sched_pdev_ctxt *)wal_alloc_soc_mem(sizeof(sched_pdev_ctxt));
    memset(ctx, 0, sizeof(*ctx));
    ctx->pdev = pdev;
    ctx->sched_algo_thread_id = WLAN_THREAD_ID_SCHED0;
    ctx->rt_thread_id = pdev->owner != nullptr ? pdev->owner->thread_id : WLAN_THREAD_ID_RT0;
    cmnos_timer_init(&ctx->muedca.timer);
    ctx->esp.pdev = pdev;
    ctx->esp.sample_period_ms = ESP_SAMPLE_PERIOD_DFLT_MS;
    cmnos_timer_init(&ctx->esp.report_timer);
    cmnos_timer_init(&ctx->esp.sample_timer);
    ctx->pmlo.pdev = pdev;
    ctx->pmlo.period_ms = PMLO_PERIOD_DFLT_MS;
    cmnos_timer_init(&ctx->pmlo.est_timer);
    cmnos_timer_init(&ctx->pmlo.cca_timer);
    const uint32_t writers[SCHED_TRIG_RINGS] = {
        WLAN_THREAD_ID_TQM, WLAN_THREAD_ID_TX_DE, ctx->rt_thread_id, WLAN_THREAD_ID_BE};
    for (uint32_t i = 0; i < SCHED_TRIG_RINGS; i++)
        ctx->ring[i] = ring_make(i, writers[i]);
    /* The outgoing rings run the other way: the scheduler writes, the
     * ring's thread reads. */
    for (uint32_t i = 0; i < SCHED_OUT_RINGS; i++) {
        ring_if_params p = {};
        p.entry_size = sizeof(sched_trigger_msg);
        p.entries = k_rings[i].entries;
        p.arena = CMNOS_ALLOCRAM_SOC_ARENA;
        ctx->out_ring[i] = ring_if_init(&p);
        ring_if_set_ptr_attr(ctx->out_ring[i], RING_IF_CONSUMER, writers[i], SCHED_TRIG_PROD_SIG);
        ring_if_set_ptr_attr(ctx->out_ring[i], RING_IF_PRODUCER, WLAN_THREAD_ID_SCHED0, k_rings[i].sig);
    }
    for (uint32_t q = 0; q < SCHED_TXQS; q++) {
        sched_txq_ctxt *t = &ctx->txq[q];
        t->txq_id = (uint8_t)q;
        t->state = SCHED_TXQ_ACTIVE;
        t->category = (uint8_t)(q < 4 ? q : 0xFFu);
        t->pdev_ctxt = ctx;
        cmnos_timer_init(&t->timer);
        sched_tid_list_init(&t->list[0]);
        sched_tid_list_init(&t->list[1]);
        /* The TWT queues run the QoS policy: their sorts take the TIDs
         * of the peers whose SPs lie in the queue's window. */
        t->sched_policy = twt_sched_txq(q) ? SCHED_POLICY_QOS : SCHED_POLICY_RR;
        t->cmd_limit = SCHED_TXQ_CMD_LIMIT;
        t->max_users = 1;
        t->user_cap = 1;
        t->pri_credits = 1;
        t->desc_pool_word = 0x1u; /* primary pool 0 */
        if (q <= 3)
            t->flag_word = SCHED_TXQ_F_TWO_LIST;
        kora_mutex_init(&t->credit_lock);
    }
    cmnos_timer_init(&ctx->idle_timer);
    ctx->qos = sched_algo_qos_pdev_create();
    return ctx;
}

void sched_algo_tid_txq_set(wal_tid *tid)
{
    const uint32_t tidno = WAL_TID_NO(tid);
    /* A station's uplink queues are served by the access-category queue
     * of their category, where the rounds decide between downlink and
     * uplink; the other special TIDs have queue 4. */
    uint32_t q = tidno > WAL_NON_QOS_TID ? 4u : (WAL_TID_AC(tid) < 4 ? WAL_TID_AC(tid) : 0u);
    if (tidno >= WAL_TID_UL_FIRST && tidno <= WAL_TID_UL_LAST)
        q = sched_algo_ul_tid_to_ac(tidno);
    uint32_t w = __atomic_load_n(&tid->sched_word, __ATOMIC_SEQ_CST);
    while (!__atomic_compare_exchange_n(&tid->sched_word,
                                        &w,
                                        (w & ~WAL_TID_SW_TXQ_MASK) | q << WAL_TID_SW_TXQ_SHIFT,
                                        false,
                                        __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
    }
    wal_tid_changed(tid);
}

sched_pdev_ctxt *sched_pdev_ctxt_get(wal_pdev *pdev)
{
    return pdev != nullptr ? static_cast<sched_pdev_ctxt *>(pdev->sched_ctx) : nullptr;
}

wal_pdev *sched_algo_served_pdev(void) { return wal_soc_get_pdev(0); }

ring_if *sched_algo_trigger_ring(uint32_t which)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(sched_algo_served_pdev());
    return ctx != nullptr && which < SCHED_TRIG_RINGS ? ctx->ring[which] : nullptr;
}

uint32_t sched_algo_thread_pdev_code(const sched_pdev_ctxt *ctx)
{
    const uint32_t tid = cmnos_thread_get_current_id() & 0x1Fu;
    const uint32_t pdev = ctx != nullptr && ctx->pdev != nullptr ? ctx->pdev->mac_id & 3u : 0u;
    return tid << 8 | pdev << 28;
}

void sched_algo_hist(sched_pdev_ctxt *ctx, uint32_t event, const wal_tid *tid, const void *caller)
{
    if (ctx == nullptr)
        return;
    sched_hist_rec &r = ctx->hist[ctx->hist_idx++ % SCHED_HIST_RECS];
    r.code = event;
    r.state = tid != nullptr ? tid->sched_state : 0u;
    r.state2 = tid != nullptr ? tid->sched_state2 : 0u;
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    r.peer_tid = (e != nullptr ? e->sw_peer_id : 0xFFFFu) | (tid != nullptr ? WAL_TID_NO(tid) : 0u) << 16;
    r.caller = caller;
}

/* ---- sending ------------------------------------------------------------------------------- */

uint32_t sched_algo_trigger_msg_alloc(ring_if *ring, const sched_trigger_msg *trig, uint32_t wait)
{
    if (ring == nullptr || trig == nullptr)
        return SCHED_TRIG_E_NO_ENTRY;
    uint32_t n = 1;
    void *slot = wait ? ring_if_reserve_wait(ring, &n, RING_IF_WAIT_BLOCK) : ring_if_reserve(ring, &n);
    if (slot == nullptr || n == 0)
        return SCHED_TRIG_E_NO_ENTRY;
    memcpy(slot, trig, sizeof(*trig));
    ring_if_write(ring, 1, 1);
    return 0;
}

void sched_algo_trigger_send(wal_tid *tidq, const sched_trigger_msg *trig)
{
    /* Every trigger the entry (sched_algo_trigger_entry.cpp) is asked for
     * comes here: a held TID owes it, one without a context or off the
     * three producer threads only traces an error. */
    if (tidq == nullptr || trig == nullptr)
        return;
    const uint32_t me = cmnos_thread_get_current_id();
    const qcache_peer *e = tidq->owner;
    wal_pdev *pdev = e != nullptr ? wal_soc_get_pdev(pdev_id_of(e)) : nullptr;
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    kora_mutex_lock(&tidq->mutex);
    if (tidq->sched_flags & WAL_TID_SF_HELD) {
        wal_tid_word_or(tidq, &tidq->sched_state2, WAL_TID_SS2_TRIGGER_OWED);
        kora_mutex_unlock(&tidq->mutex);
        return;
    }
    kora_mutex_unlock(&tidq->mutex);
    if (g_sched_cfg.trigger_log)
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "sched_algo_send_trigger  thread_id=%d", me);
    ring_if *ring = nullptr;
    if (ctx != nullptr) {
        if (me == WLAN_THREAD_ID_BE)
            ring = ctx->ring[SCHED_TRIG_RING_BE];
        else if (me == WLAN_THREAD_ID_TX_DE)
            ring = ctx->ring[SCHED_TRIG_RING_DE];
        else if (me == ctx->rt_thread_id)
            ring = ctx->ring[SCHED_TRIG_RING_RT];
    }
    if (ring == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    __atomic_fetch_or(&tidq->trig_word, WAL_TID_TRIG_QUEUED, __ATOMIC_SEQ_CST);
    if (sched_algo_trigger_msg_alloc(ring, trig, 1) != 0) {
        /* No entry is queued: nothing is owed a ring's reader. */
        __atomic_fetch_and(&tidq->trig_word, ~WAL_TID_TRIG_QUEUED, __ATOMIC_SEQ_CST);
        cmnos_error_trace_record();
    }
}

/* The trigger rings' readers follow: each takes its ring's entries on
 * "WLAN_SCHED0" when the producers' signal arrives, the TQM's and the
 * data engine's at most half a ring at a time. */

/* ---- the trigger rings' reader ----------------------------------------------------------- */

uint32_t sched_algo_process_trigger(sched_pdev_ctxt *ctx, ring_if *ring, uint32_t source)
{
    if (ctx == nullptr || ring == nullptr)
        return 0;
    const bool half = source == SCHED_SRC_TQM || source == SCHED_SRC_DE;
    const uint32_t bound = half ? (ring->slots - 1u) / 2u : 0xFFFFFFFFu;
    uint32_t taken = 0, mask = 0;
    while (taken < bound) {
        const auto *t = static_cast<const sched_trigger_msg *>(ring_if_get_next(ring));
        if (t == nullptr)
            break;
        qcache_peer *e;
        msduq_info *rec;
        if (entry_checks(ctx, t, source, &e, &rec))
            mask |= entry_accept(ctx, t, source, e);
        taken++;
    }
    if (taken != 0)
        ring_if_advance(ring, taken, 1);
    if (mask != 0)
        run_all(ctx, mask, source);
    if (half && ring_if_num_free(ring) < (uint32_t)ring->slots - 1u)
        return CMNOS_SIG_RES_AGAIN;
    return CMNOS_SIG_RES_CONTINUE;
}

uint32_t sched_algo_tqm_trigger_hdlr(void *pdev)
{
    if (g_sched_cfg.trigger_log)
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "sched_algo_tqm_trigger_hdlr");
    return trigger_hdlr(pdev, SCHED_TRIG_RING_TQM);
}

/* The DE pass returns its own result: a burst longer than half the ring
 * leaves entries whose bit would otherwise wait for the next ring write. */
uint32_t sched_algo_de_trigger_hdlr(void *pdev)
{
    if (g_sched_cfg.trigger_log)
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "sched_algo_de_trigger_hdlr");
    return trigger_hdlr(pdev, SCHED_TRIG_RING_DE);
}

uint32_t sched_algo_rt_trigger_hdlr(void *pdev)
{
    if (g_sched_cfg.trigger_log)
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "sched_algo_rt_trigger_hdlr");
    (void)trigger_hdlr(pdev, SCHED_TRIG_RING_RT);
    return CMNOS_SIG_RES_CONTINUE;
}

uint32_t sched_algo_be_trigger_hdlr(void *pdev)
{
    if (g_sched_cfg.trigger_log)
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "sched_algo_be_trigger_hdlr");
    (void)trigger_hdlr(pdev, SCHED_TRIG_RING_BE);
    return CMNOS_SIG_RES_CONTINUE;
}

uint32_t sched_algo_periodic_hdlr(void *pdev)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get((wal_pdev *)pdev);
    if (ctx == nullptr)
        return CMNOS_SIG_RES_CONTINUE;
    sched_algo_thread_start(ctx->pdev);
    for (sched_txq_ctxt &q : ctx->txq)
        if (txq_active(&q) && q.category <= 3)
            sched_algo_run_scheduler(&q, SCHED_SRC_TIMER);
    return CMNOS_SIG_RES_CONTINUE;
}

/* ---- messages -------------------------------------------------------------------------------- */

void sched_algo_run_txq_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p3;
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(sched_algo_served_pdev());
    const auto *q = (const sched_txq_ctxt *)(uintptr_t)(uint32_t)p1;
    if (ctx == nullptr || q < &ctx->txq[0] || q >= &ctx->txq[SCHED_TXQS]) {
        cmnos_error_trace_record();
        return;
    }
    sched_algo_run_scheduler(&ctx->txq[q - &ctx->txq[0]], p2 & 0xFFFFu);
}

void sched_algo_ml_ba_msg_hdlr(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    latency_profile_enter(SCHED_ML_BA_PROFILE_POINT);
    wal_ml_ba_tx_sm_trigger(payload, length);
    latency_profile_exit(SCHED_ML_BA_PROFILE_POINT);
}

/* ---- the thread's timers ------------------------------------------------------------------ */

void sched_algo_thread_start(wal_pdev *pdev)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    if (ctx == nullptr || ctx->started)
        return;
    ctx->started = 1;
    for (sched_txq_ctxt &q : ctx->txq)
        if (txq_active(&q))
            cmnos_timer_setfn(&q.timer, sched_algo_txq_timer_hdlr, (uint32_t)(uintptr_t)&q);
    cmnos_timer_setfn(&ctx->idle_timer, sched_algo_idle_tid_sweep, (uint32_t)(uintptr_t)ctx);
    for (sched_txq_ctxt &q : ctx->txq)
        if (txq_active(&q) && (q.txq_id < SCHED_TXQ_TWT_FIRST || q.txq_id > SCHED_TXQ_TWT_LAST))
            cmnos_timer_arm(&q.timer, g_sched_cfg.txq_timer_us, 0);
    (void)wal_pdev_register_event_handler(pdev, sched_algo_power_state_cb, ctx, SCHED_PDEV_EVT_MASK);
    sched_muedca_timer_start(pdev);
    esp_timers_init(&ctx->esp);
    pmlo_timers_init(&ctx->pmlo);
}

void sched_algo_txq_timer_rearm(sched_txq_ctxt *q)
{
    if (q == nullptr || q->num_tids == 0 || listed(&q->timer))
        return;
    cmnos_timer_arm(&q->timer, g_sched_cfg.txq_timer_us, 0);
}

void sched_algo_txq_timer_hdlr(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *q = (sched_txq_ctxt *)(uintptr_t)arg;
    if (q == nullptr || q->pdev_ctxt == nullptr)
        return;
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    ctx->txq_timer_expiries++;
    ctx->txq_stats[q->txq_id].timer_expired++;
    sched_algo_run_scheduler(q, SCHED_SRC_TIMER);
    if (q->txq_id != SCHED_TXQ_SKIP_REARM)
        sched_algo_txq_timer_rearm(q);
}

void sched_algo_idle_sweep_arm(sched_pdev_ctxt *ctx)
{
    if (ctx == nullptr || ctx->idle_armed || !ctx->started || listed(&ctx->idle_timer))
        return;
    ctx->idle_armed = 1;
    cmnos_timer_arm(&ctx->idle_timer, (uint64_t)g_sched_cfg.idle_sweep_ms * 1000u, 0);
}

void sched_algo_power_state_cb(void *pdev, void *evt, void *arg)
{
    (void)pdev;
    auto *ctx = (sched_pdev_ctxt *)arg;
    if (ctx == nullptr || evt == nullptr)
        return;
    uint32_t w[4];
    memcpy(w, evt, sizeof(w));
    const uint32_t event = w[0], state = w[3];
    if (event == WAL_PDEV_EVT_POWER_DOWN && (state == 1 || state == 3)) {
        cmnos_timer_disarm(&ctx->idle_timer);
        ctx->idle_armed = 0;
        for (sched_txq_ctxt &q : ctx->txq)
            cmnos_timer_disarm(&q.timer);
        return;
    }
    if (event != WAL_PDEV_EVT_POWER_UP || state != 2)
        return;
    cmnos_timer_disarm(&ctx->idle_timer);
    cmnos_timer_arm(&ctx->idle_timer, (uint64_t)g_sched_cfg.idle_sweep_ms * 1000u, 0);
    ctx->idle_armed = 1;
    for (sched_txq_ctxt &q : ctx->txq)
        if (txq_active(&q) && (q.txq_id < SCHED_TXQ_TWT_FIRST || q.txq_id > SCHED_TXQ_TWT_LAST))
            sched_algo_txq_timer_rearm(&q);
}

/* ---- the idle-TID sweep ----------------------------------------------------------------------- */

namespace {

/* Whether tid has been idle for longer than the limit with nothing left
 * to send.  The MSDUs the TQM holds in the TID's MSDU queues count as
 * left to send: they are in none of the TID's frame counts, and a TID
 * taken out with some waits for a trigger that only a later enqueue
 * gives. */
bool tid_idle(const wal_tid *tid, uint64_t now_us)
{
    if ((tid->sched_flags & WAL_TID_SF_NO_SWEEP) || !(tid->q_state & WAL_TID_Q_SCHEDULED))
        return false;
    /* A station's uplink TIDs hold nothing of ours: they stay registered
     * for the buffer-status polls that learn what the station holds. */
    if (WAL_TID_NO(tid) >= WAL_TID_UL_FIRST && WAL_TID_NO(tid) <= WAL_TID_UL_LAST)
        return false;
    if (tbr_is_ranging_mgmt_tid(tid))
        return false;
    const uint32_t idle = (uint32_t)now_us - tid->last_activity_us;
    return idle > g_sched_cfg.tid_idle_limit * 1000u && wal_tid_pending_frames((wal_tid *)tid, 0) == 0 &&
           tx_send_tid_msduq_msdus(tid) == 0;
}

}  // namespace

void sched_algo_idle_tid_sweep(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *ctx = (sched_pdev_ctxt *)(uintptr_t)arg;
    if (ctx == nullptr)
        return;
    ctx->sweeps++;
    const wal_soc_peer_state *ps = wal_soc_peer_state_get();
    const uint64_t now = wal_pdev_get_global_tsf64(ctx->pdev);
    uint32_t visited = 0;
    bool any = false;
    for (uint32_t id = wal_peer_bitmap_next(ps->soc_peer_bitmap, 0, WAL_PEER_BITMAP_SW); id != WAL_SW_PEER_ID_NONE;
         id = wal_peer_bitmap_next(ps->soc_peer_bitmap, id + 1, WAL_PEER_BITMAP_SW)) {
        qcache_peer *e = _wal_get_qcache_peer((sw_peer_id_t)id);
        visited++;
        if (e == nullptr || e->peer == nullptr || !(e->sched_tid_word & QPEER_SCHED_TIDS_MASK) ||
            (e->qpeer_flags & (QPEER_F_DELETE_IN_PROGRESS | QPEER_F_DELETE_CONFIRMED)))
            continue;
        any = true;
        wal_peer *peer = e->peer;
        wal_tid *taken[SCHED_SWEEP_MAX_PER_PEER];
        uint32_t n = 0;
        kora_rmutex_lock(&peer->lock);
        for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
            if (!tid_idle(t, now))
                continue;
            if (t->sweep_defer) {
                wal_tid_word_or(t, &t->sched_state2, WAL_TID_SS2_SWEPT_DEFERRED);
                continue;
            }
            if (n == SCHED_SWEEP_MAX_PER_PEER) {
                cmnos_error_trace_record();
                break;
            }
            taken[n++] = t;
            const uint32_t q = WAL_TID_TXQ(t);
            if (q < SCHED_TXQS)
                ctx->txq_stats[q].idle_unreg++;
        }
        kora_rmutex_unlock(&peer->lock);
        for (uint32_t i = 0; i < n; i++) {
            sched_algo_tid_unregister(taken[i], SCHED_UNREG_IDLE);
            const uint32_t ev[3] = {SCHED_PEER_EVT_TID_IDLE, 0, (uint8_t)WAL_TID_NO(taken[i])};
            wal_peer_notify_event(peer, ev, SCHED_PEER_EVT_TID_IDLE);
            wal_connection_pause_tid_resume(taken[i]);
        }
    }
    uint32_t period = g_sched_cfg.idle_sweep_base_ms;
    if (ctx->twt_active && g_sched_cfg.idle_sweep_twt_ms < period)
        period = g_sched_cfg.idle_sweep_twt_ms;
    period += 10u * (visited / 100u);
    if (period > SCHED_SWEEP_PERIOD_CAP_MS)
        period = SCHED_SWEEP_PERIOD_CAP_MS;
    g_sched_cfg.idle_sweep_ms = period;
    if (any) {
        cmnos_timer_disarm(&ctx->idle_timer);
        cmnos_timer_arm(&ctx->idle_timer, (uint64_t)period * 1000u, 0);
        ctx->idle_armed = 1;
        return;
    }
    ctx->idle_armed = 0;
    cmnos_timer_disarm(&ctx->idle_timer);
}
