/*
 * TID registration and the scheduler's small decisions: a TID queue takes
 * part in rounds only while it is registered on the context of its
 * transmit queue, where it sits on the context's TID list.  The trigger
 * handlers, a pause that ends and the scheduler's requests register TIDs;
 * the idle sweep, the skip reasons of a round and the TID's release take
 * them out.  Beside that: the skip-reason handler a policy asks, the user
 * limit of a transmit mode, the TQM flush of a TID's MSDU queues and the
 * completion of a round's TQM update.
 *
 * Everything runs on "WLAN_SCHED0", except the unregistration of a TID
 * being freed, which its peer's owner runs while the TID can no longer be
 * triggered.  The TID's state words change by atomic read-modify-write
 * because the transmit path changes other bits of the same words; the
 * lists and counters are the scheduler thread's.
 *
 * A registered TID goes on its RR list (sched_algo_rr_tid_insert) and,
 * for the QoS policy, on its queue's QoS registered list
 * (sched_algo_tid_register_qos).  Not kept here: the access-category
 * block of a TID and the TWT scheduler's TID count.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_rr.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_tbr.h"
#include "wal/wal_peer.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx_tid_acct.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_ERR 1u
#define SCHED_LOG_INFO 3u

#define SCHED_HIST_UNPAUSE 12u

namespace {

/* Peer flags of a peer going away (the idle sweep is not armed for it). */
constexpr uint32_t k_going_away = 0x201u;

wal_peer *peer_of(const wal_tid *tid)
{
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    return e != nullptr ? e->peer : nullptr;
}

}  // namespace

sched_pdev_ctxt *sched_algo_tid_pdev_ctxt(const wal_tid *tid)
{
    wal_peer *p = peer_of(tid);
    return p != nullptr ? sched_pdev_ctxt_get(p->pdev) : nullptr;
}

void sched_algo_tid_peer_list_remove(wal_tid *tid)
{
    wal_peer *peer = peer_of(tid);
    if (peer == nullptr || !(__atomic_load_n(&tid->sched_state2, __ATOMIC_SEQ_CST) & WAL_TID_SS2_PEER_LISTED))
        return;
    for (wal_tid **p = &peer->sched_tid_head; *p != nullptr; p = &(*p)->peer_sched_next) {
        if (*p != tid)
            continue;
        *p = tid->peer_sched_next;
        if (peer->sched_tid_tail == &tid->peer_sched_next)
            peer->sched_tid_tail = p;
        break;
    }
    tid->peer_sched_next = nullptr;
    wal_tid_word_and(tid, &tid->sched_state2, ~WAL_TID_SS2_PEER_LISTED);
}

void sched_algo_tid_insert(sched_txq_ctxt *q, wal_tid *tid)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    q->num_tids++;
    q->num_active_tids++;
    ctx->txq_stats[q->txq_id].registrations++;
    ctx->txq_stats[q->txq_id].registered_mirror = q->num_tids;
    if (tid->owner != nullptr)
        __atomic_fetch_add(&tid->owner->sched_tid_word, 1u << QPEER_SCHED_TIDS_SHIFT, __ATOMIC_SEQ_CST);
    sched_algo_idle_sweep_arm(ctx);
    (void)sched_algo_rr_tid_insert(tid, 1, q);
    sched_algo_tid_register_qos(ctx, tid, 1, q);
    wal_tid_word_or(tid, &tid->sched_state, WAL_TID_SS_REGISTERED);
    __atomic_fetch_or(&tid->q_state, (uint16_t)WAL_TID_Q_SCHEDULED, __ATOMIC_SEQ_CST);
    /* The queue's timer runs while TIDs are registered on it: one that
     * lapsed while the queue had none starts again. */
    if (ctx->started)
        sched_algo_txq_timer_rearm(q);
}

sched_txq_ctxt *sched_algo_tid_txq(wal_tid *tid)
{
    sched_pdev_ctxt *ctx = sched_algo_tid_pdev_ctxt(tid);
    if (ctx == nullptr || WAL_TID_TXQ(tid) >= SCHED_TXQS)
        return nullptr;
    sched_txq_ctxt *q = &ctx->txq[WAL_TID_TXQ(tid)];
    if (ctx->combined_ac && q->state == SCHED_TXQ_ACTIVE_ALT)
        q = &ctx->txq[1];
    return q;
}

/* ---- registration -------------------------------------------------------------------------------- */

int32_t sched_algo_tid_unpause(wal_tid *tid, uint32_t queue_idx, uint32_t pause_flags)
{
    (void)queue_idx;
    sched_txq_ctxt *q = sched_algo_tid_txq(tid);
    if (q == nullptr || tid->sched_cmds != 0 || tid->sweep_defer != 0 || !(tid->sched_state & WAL_TID_SS_PAUSED))
        return -1;
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    sched_algo_tid_unregister(tid, SCHED_UNREG_IDLE);
    const qcache_peer *e = tid->owner;
    if (e != nullptr && (e->sched_tid_word & QPEER_SCHED_TIDS_MASK) && !(e->qpeer_flags & k_going_away))
        sched_algo_idle_sweep_arm(ctx);
    wal_tid_word_and(tid, &tid->sched_state, ~WAL_TID_SS_PAUSED);
    if (pause_flags & SCHED_UNPAUSE_F_KIND)
        wal_tid_word_or(tid, &tid->sched_state, WAL_TID_SS_PAUSE_KIND);
    sched_algo_tid_delay_stamp(ctx->pdev, tid);
    if (!(tid->sched_state & (WAL_TID_SS_REGISTERED | WAL_TID_SS_DELETE))) {
        sched_algo_tid_insert(q, tid);
        sched_algo_tid_empty_list_add(tid);
    }
    sched_algo_hist(ctx, SCHED_HIST_UNPAUSE | sched_algo_thread_pdev_code(ctx), tid, __builtin_return_address(0));
    sched_algo_run_scheduler(q, SCHED_SRC_UNPAUSE);
    return 0;
}

/* ---- the policies' decisions ---------------------------------------------------------------------- */

uint32_t sched_algo_tid_skip(sched_txq_ctxt *q, sched_tid_list *src, wal_tid *tid, sched_tid_list *skipped,
                             sched_tid_list *second, uint32_t reason, uint32_t no_move)
{
    if (q == nullptr || tid == nullptr)
        return 1;
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    /* Reasons above the counters are refused without a count. */
    if (reason < SCHED_SKIP_REASONS)
        ctx->txq_stats[q->txq_id].skip[reason]++;
    auto move_to = [&](sched_tid_list *to) {
        if (src == nullptr || to == nullptr || no_move)
            return;
        if (sched_tid_list_remove(src, tid))
            sched_tid_list_append(to, tid);
    };
    /* A ranging peer's management TID with nothing queued is passed over,
     * not unregistered: it stands for its peer in the ranging SPs. */
    if (reason == 12 && tbr_is_ranging_mgmt_tid(tid)) {
        move_to(skipped);
        return 1;
    }
    switch (reason) {
    case 11:
    case 12:
    case 13:
    case 21:
        if (src != nullptr)
            (void)sched_tid_list_remove(src, tid);
        ctx->txq_stats[q->txq_id].unreg_by_skip++;
        sched_algo_tid_unregister(tid, 0);
        if ((tid->q_state & WAL_TID_Q_SCHEDULED) && tid->hw_count != 0)
            cmnos_error_trace_record();
        return 1;
    case 15:
    case 16:
    case 18:
    case 37: move_to(skipped); return 0;
    case 14: move_to(second); return 1;
    case 22: cmnos_error_trace_record(); return 1;
    default:
        if (reason >= SCHED_SKIP_REASONS) {
            cmnos_error_trace_record();
            return 1;
        }
        move_to(skipped);
        return 1;
    }
}

uint32_t sched_algo_max_users_for_mode(sched_pdev_ctxt *ctx, uint32_t tx_mode, uint32_t txq_id)
{
    const sched_algo_round_cfg &c = g_sched_round_cfg;
    uint32_t n;
    switch (tx_mode) {
    case 0:
    case 6:
    case 7: n = 1; break;
    case 4:
    case 5:
        n = tx_mode == 4 ? c.mode4_users : c.mode5_users;
        if (n > 4)
            n = 4;
        if (c.extra_cap_en[0] && n > c.extra_cap[0])
            n = c.extra_cap[0];
        if (c.extra_cap_en[1] && n > c.extra_cap[1])
            n = c.extra_cap[1];
        break;
    case 8:
    case 10:
    case 11: n = c.mode_8_10_11_users < 4 ? c.mode_8_10_11_users : 4; break;
    case 9: n = c.mode9_users < 4 ? c.mode9_users : 4; break;
    case 12: n = 8; break;
    default: /* 1 to 3 and above 12 */ cmnos_error_trace_record(); return 1;
    }
    if (ctx == nullptr || txq_id >= SCHED_TXQS)
        return n;
    const uint32_t pass_max = ctx->result.max_users;
    if (n > pass_max) {
        n = pass_max;
        ctx->txq_stats[txq_id].user_cap_hits++;
    }
    const uint32_t cap = ctx->txq[txq_id].user_cap;
    return n > cap ? cap : n;
}

/* ---- TQM flush and update ------------------------------------------------------------------------- */

uint32_t sched_algo_tqm_flush_peer(wal_pdev *pdev, wal_tid *tid, uint32_t thread, uint32_t flag)
{
    (void)thread;
    if (tid == nullptr || !(tid->sched_flags & WAL_TID_SF_TQM_MSDUQ) || (tid->sched_state2 & WAL_TID_SS2_TQM_FLUSH))
        return 0;
    const uint32_t active = tid->msduq_bmap & 0x1Fu, flushing = (tid->msduq_bmap >> 5) & 0x1Fu;
    const uint32_t todo = active & ~flushing;
    const uint32_t n = (uint32_t)__builtin_popcount(todo);
    tid->flushing_cnt = (uint8_t)n;
    if (n == 0)
        return 0;
    wal_tid_word_or(tid, &tid->sched_state2, WAL_TID_SS2_TQM_FLUSH);
    sched_txq_ctxt *q = sched_algo_tid_txq(tid);
    uint32_t sent = 0;
    for (uint32_t i = 0; i < WAL_TQM_TID_MSDUQ_TYPE_MAX; i++) {
        if (!((todo >> i) & 1u))
            continue;
        if (wal_tqm_queue_flush_req(pdev, tid, i, flag) == 0) {
            sent++;
            continue;
        }
        if (tid->flushing_cnt != 0 && --tid->flushing_cnt == 0)
            wal_tid_word_and(tid, &tid->sched_state2, ~WAL_TID_SS2_TQM_FLUSH);
        if (q != nullptr)
            q->pdev_ctxt->txq_stats[q->txq_id].flush_refused++;
    }
    return sent;
}

void sched_algo_tqm_update_done(void *ctxt, uint32_t data, uint32_t exec_status, uint32_t code)
{
    (void)data, (void)exec_status, (void)code;
    auto *q = static_cast<sched_txq_ctxt *>(ctxt);
    if (q == nullptr || q->pdev_ctxt == nullptr)
        return;
    q->flag_byte &= (uint8_t)~SCHED_TXQ_B_UPDATE_PENDING;
    sched_txq_stats &st = q->pdev_ctxt->txq_stats[q->txq_id];
    st.update_pending_word = 0;
    st.tqm_updates++;
    sched_algo_run_scheduler(q, 0);
}
