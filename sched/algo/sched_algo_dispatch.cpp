/*
 * The dispatch of a scheduling decision: the pdev's sch_result of one pass
 * becomes a schedule command (sched_cmd) with its parameter record, its
 * users, its TXOP parameters and its descriptor credits, and its pointer
 * is written into the command ring of the transmit queue, whose reader is
 * the transmit sequence engine on "WLAN TAC0" (signal 3 + queue).  A
 * failure returns everything the pass took and ends the round.
 *
 * Runs on "WLAN_SCHED0" inside a round.  Descriptor credits are shared
 * with the completion path ("WLAN TAC0", sched_algo_txq_credit_return) and
 * change under the credit lock: the global one with the platform's
 * shared-credit bit, else the queue's.  Every record comes from the pdev's
 * pools; nothing is taken from the heap.
 *
 * A command of a TWT queue carries its window's start and end
 * (timed_start), which the transmit path hands to the MAC.
 *
 * Not done here: factory-test and TWT-window TXOP rules, the per-user
 * RU allocation, the smart basic trigger, the per-user re-indexing by the
 * subchannel pattern, manual uplink triggers and missing-BSR tracking.
 * A combined BSR poll gives the command its second user count and its
 * subchannel pattern, which the transmit path does not read.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_twt.h"
#include "sched/sched_algo_txmode.h"
#include "sched/sched_txbf.h"
#include "wal/wal_dev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_send_ppdu.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_tx_ttl.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_ERR 1u
#define SCHED_LOG_INFO 3u
#define SCHED_HIST_POST 0x1000Bu
#define SCHED_USER_PRIO 10u
#define SCHED_SHARED_CREDIT_MAX 8u

/* Mode 13 (the single-user uplink trigger) takes no candidates. */
const uint32_t g_max_candidates_per_tx_mode[SCHED_TX_MODES] = {8, 0, 0, 0, 4, 4, 8, 8, 4, 4, 4, 4, 8, 0};

namespace {

/* Zero is a free plain mutex. */
kora_mutex_t g_credit_lock{};
uint32_t g_shared_credits;

kora_mutex_t *credit_lock_of(sched_txq_ctxt *q)
{
    return g_sched_round_cfg.shared_credit ? &g_credit_lock : &q->credit_lock;
}

uint32_t free_of(const sched_desc_pool &p) { return p.credits > p.used ? (uint32_t)(p.credits - p.used) : 0u; }

bool pool_enabled(const sched_pdev_ctxt *ctx, uint32_t i)
{
    return i < SCHED_DESC_POOLS && ((ctx->desc_pool_mask >> i) & 1u);
}

/* Spreads n credits over the enabled pools from first upwards, one
 * reference per pool; false when credits are left or the references run
 * out. */
bool spread(sched_pdev_ctxt *ctx, sched_cmd *cmd, uint32_t first, uint32_t n)
{
    for (uint32_t i = first; i < SCHED_DESC_POOLS && n != 0; i++) {
        sched_desc_pool &p = ctx->desc_pool[i];
        const uint32_t f = free_of(p);
        if (!pool_enabled(ctx, i) || f == 0)
            continue;
        if (cmd->pool_ref_cnt >= SCHED_CMD_POOL_REFS)
            return false;
        const uint32_t take = f < n ? f : n;
        const uint32_t chunk = take > 15u ? 15u : take;
        p.used = (uint16_t)(p.used + chunk);
        cmd->pool_ref[cmd->pool_ref_cnt++] = SCHED_POOL_REF(i, chunk);
        n -= chunk;
        if (chunk < take)
            i--; /* a reference carries at most 15 credits */
    }
    return n == 0;
}

/* The first enabled pool 1-6 whose per-PPDU user limit covers users. */
uint32_t pool_for_users(const sched_pdev_ctxt *ctx, uint32_t users)
{
    for (uint32_t i = 1; i < SCHED_DESC_POOLS; i++)
        if (pool_enabled(ctx, i) && ctx->desc_pool[i].user_limit >= users)
            return i;
    return SCHED_DESC_POOLS;
}

/* Step 9: the command's descriptor credits.  True when taken. */
bool take_credits(sched_txq_ctxt *q, const sch_result *res, sched_cmd *cmd)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    const sched_algo_round_cfg &c = g_sched_round_cfg;
    uint32_t pcred, qcred;
    bool use_primary = true;
    if (cmd->sched_seq_type == 17) {
        pcred = 4;
        qcred = cmd->num_users == 1 ? 0u : 2u;
    } else if (cmd->flags2 & (1u << 20)) {
        pcred = 3;
        qcred = 0;
    } else if (cmd->seq_type != 0 && !(cmd->flags2 & (1u << 18))) {
        pcred = (cmd->prot_word & SCHED_PROT_KIND_MASK) != 0 ? cmd->prot_word & SCHED_PROT_KIND_MASK : q->pri_credits;
        qcred = 0;
        if (c.credit_sharing && (q->txq_id <= 3 || (q->txq_id >= 8 && q->txq_id <= 12)))
            pcred = 1;
    } else {
        pcred = q->pri_credits;
        qcred = q->sec_credits;
    }
    if ((cmd->flags2 & (1u << 21)) && (q->txq_id == 4 || q->txq_id == 16)) {
        cmd->prot_word = (cmd->prot_word & ~SCHED_PROT_KIND_MASK) | 2u;
        use_primary = false;
    }
    const uint32_t users = (cmd->flags1 & cmd->flags2 & (1u << 18))
                               ? cmd->num_users2
                               : (cmd->num_users > cmd->num_users2 ? cmd->num_users : cmd->num_users2);
    kora_mutex_lock(credit_lock_of(q));
    bool ok = true;
    if (c.shared_credit && c.credit_sharing && g_shared_credits + pcred > SCHED_SHARED_CREDIT_MAX)
        ok = false;
    const uint32_t w = q->desc_pool_word;
    const uint32_t pri = SCHED_POOLW_PRI_IDX(w) % SCHED_DESC_POOLS;
    if (ok && use_primary && pcred != 0) {
        sched_desc_pool &p = ctx->desc_pool[pri];
        if ((res->credit_flags & SCH_CREDIT_PRIMARY) && free_of(p) >= pcred && pcred <= 15) {
            p.used = (uint16_t)(p.used + pcred);
            cmd->pool_ref[cmd->pool_ref_cnt++] = SCHED_POOL_REF(pri, pcred);
            if (c.shared_credit && c.credit_sharing && pri == 0)
                g_shared_credits += pcred;
        } else {
            ok = spread(ctx, cmd, 0, pcred);
            if (!c.credit_sharing)
                cmd->prot_word |= SCHED_PROT_SPREAD;
        }
    }
    if (ok && qcred != 0) {
        if ((res->credit_flags & SCH_CREDIT_SECONDARY) && cmd->pool_ref_cnt < SCHED_CMD_POOL_REFS) {
            const uint32_t sec = SCHED_POOLW_SEC_IDX(w) % SCHED_DESC_POOLS;
            sched_desc_pool &s = ctx->desc_pool[sec];
            A_ASSERT(free_of(s) >= qcred);
            s.used = (uint16_t)(s.used + qcred);
            cmd->pool_ref[cmd->pool_ref_cnt++] = SCHED_POOL_REF(sec, qcred);
        } else {
            ok = spread(ctx, cmd, pool_for_users(ctx, users), qcred);
        }
    }
    if (!ok) {
        for (uint32_t i = 0; i < cmd->pool_ref_cnt; i++)
            if (cmd->pool_ref[i] > 15u) {
                cmd->prot_word |= SCHED_PROT_SPREAD;
                break;
            }
    }
    kora_mutex_unlock(credit_lock_of(q));
    return ok;
}

/* Step 5 (sched_algo_cmd_update_user_info): the users of the command from
 * the candidate records; -1 when a user cannot be filled. */
int32_t fill_users(sched_txq_ctxt *q, const sch_result *res, sched_cmd *cmd)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    const sched_user_list &cands = res->tx_mode >= 6 && res->tx_mode <= 12 ? res->ul : res->dl;
    const sched_user_rec *cand = cands.head;
    for (uint32_t i = 0; i < res->num_users; i++, cand = cand != nullptr ? cand->next : nullptr) {
        if (cand == nullptr || cand->tidq == nullptr || (res->num_users > 1 && i > 4 && res->tx_mode < 6))
            return -1;
        const qcache_peer *e = cand->tidq->owner;
        if (e == nullptr || (e->qpeer_flags & QPEER_F_GOING_AWAY))
            return -1;
        auto *u = static_cast<sched_user_rec *>(pool_mgr_alloc_by_prio(ctx->user_pool, SCHED_USER_PRIO));
        if (u == nullptr)
            return -1;
        *u = *cand;
        u->next = nullptr;
        /* The sounding reference moves into the command's user. */
        const_cast<sched_user_rec *>(cand)->txbf_ref = nullptr;
        /* The RU record stays the result's, which gives it back to the
         * pass's pool once the command is posted: the command's user
         * carries its placed RU in its own fields (bandwidth, size and
         * index). */
        u->ru_rec = nullptr;
        u->word0 = (u->word0 & ~0xFFu) | 1u;
        *cmd->users_tail = u;
        cmd->users_tail = &u->next;
        const uint16_t qnull = g_sched_round_cfg.qnull_peer_id;
        if (qnull != 0) {
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "sched_algo_cmd_update_user_info: g_qnull_peer_id%x %x",
                     qnull,
                     u->sw_peer_id);
            if (u->sw_peer_id == qnull && res->tx_mode == 0 && q->txq_id <= 3) {
                g_sched_round_cfg.qnull_toggle ^= 1u;
                if (g_sched_round_cfg.qnull_toggle) {
                    cmd->flags1 |= SCHED_CMD_F1_QNULL;
                    WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "NEW_STATS: qnull set");
                }
            }
        }
    }
    return 0;
}

/* A command of a TWT queue is timed to its window (twt_sched_cmd_window):
 * its start and end go into the command in TSF 1, which the transmit
 * path times it by, so that the MAC holds its PPDUs until the window
 * opens; the scheduler may take a sequence up to its timer period
 * before.  The global TSF is read before TSF 1: the time between the two
 * reads can only move the window later. */
void timed_start(const sched_txq_ctxt *q, const sch_result *res, sched_cmd *cmd)
{
    uint64_t s = 0, e = 0;
    if (twt_sched_cmd_window(q, res, &s, &e) == 0)
        return;
    wal_pdev *pdev = q->pdev_ctxt != nullptr ? q->pdev_ctxt->pdev : nullptr;
    const uint64_t global = wal_pdev_get_tsf64_by_id(pdev, 2);
    const uint64_t tsf1 = wal_pdev_get_tsf64_by_id(pdev, 1);
    cmd->timing_flags |= SCHED_CMD_T_START_TIME;
    cmd->start_tsf = s + (tsf1 - global);
    cmd->end_tsf = e + (tsf1 - global);
}

/* The flags of the result-flag table. */
void result_flags(const sched_txq_ctxt *q, const sch_result *res, sched_cmd *cmd)
{
    if (q->txq_id >= SCHED_TXQ_TWT_FIRST && q->txq_id <= SCHED_TXQ_TWT_LAST)
        cmd->flags1 |= SCHED_CMD_F1_TWT | ((res->flags & SCH_RES_F_TWT_BIT1) ? SCHED_CMD_F1_TWT_B : SCHED_CMD_F1_TWT_A);
    if (res->flags & SCH_RES_F_PROT_A) {
        cmd->flags1 |= SCHED_CMD_F1_PROT_A | SCHED_CMD_F1_MULTI_PPDU;
        cmd->prot_word = (cmd->prot_word & ~SCHED_PROT_KIND_MASK) | 2u;
        cmd->prot_dur = res->prot_dur;
    }
    if (res->flags & SCH_RES_F_PROT_B) {
        cmd->flags1 |= SCHED_CMD_F1_PROT_B | SCHED_CMD_F1_MULTI_PPDU;
        cmd->prot_word = (cmd->prot_word & ~SCHED_PROT_KIND_MASK) | 2u;
        cmd->prot_dur = res->prot_dur;
    }
    const uint32_t f67 = (res->flags & SCH_RES_F_FIELD67_MASK) >> SCH_RES_F_FIELD67_SHIFT;
    if (f67 != 0) {
        cmd->flags2 |= SCHED_CMD_F2_FIELD67;
        cmd->flags3 |= f67 == 2 ? SCHED_CMD_F3_FIELD_2 : SCHED_CMD_F3_FIELD_OTHER;
    }
    if (res->flags & SCH_RES_F_FLAG3)
        cmd->flags2 |= SCHED_CMD_F2_FLAG3;
    if (res->flags & SCH_RES_F_PROT_BIT5)
        cmd->prot_word |= SCHED_PROT_BIT3;
}

sched_ring_ctxt *ring_of(sched_txq_ctxt *q)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    return ctx->ring_ctxt != nullptr ? &ctx->ring_ctxt[q->txq_id] : nullptr;
}

/* Steps 11 and 12: the command into the ring. */
void post(sched_txq_ctxt *q, sched_ring_ctxt *rc, sch_result *res, sched_cmd *cmd)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    sched_txq_stats &st = ctx->txq_stats[q->txq_id];
    sched_algo_hist(ctx, SCHED_HIST_POST | sched_algo_thread_pdev_code(ctx), res->user_tidq[0], nullptr);
    if (g_sched_round_cfg.start_done_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "sched_algo_dispatch_result: sched_id=%d txqid=%d posted_commands=%d, sched_cmd_flags=0x%x",
                 cmd->sched_id,
                 q->txq_id,
                 st.posted + 1u,
                 cmd->flags1);
    const sched_user_rec *u0 = cmd->users;
    const uint32_t peer_tid = u0 != nullptr ? (uint32_t)u0->sw_peer_id << 16 | u0->tid_num : 0x7Bu;
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "SCHED_ALGO_DBG: sched_algo_post_sched_cmd PPDU Duration debug: sched_id=0x%x sched_seq_type=0x%x "
             "txop_us=%d txtime_us=%d max_ppdus=%d flags=0x%x 0x%x tx_ctxt_flags=0x%x peer_tid=0x%x",
             (uint32_t)cmd->num_users << 24 | cmd->sched_id,
             (uint32_t)cmd->seq_type << 8 | cmd->sched_seq_type,
             cmd->txop_us,
             cmd->txtime_us,
             cmd->max_ppdus,
             cmd->flags1,
             cmd->flags2,
             rc->tx_flags != nullptr ? (uint32_t)*rc->tx_flags : 0u,
             peer_tid);
    cmd->post_time_us = (uint32_t)cmnos_time_us();
    uint32_t n = 1;
    auto *slot = static_cast<sched_cmd **>(ring_if_reserve(rc->ring, &n));
    if (slot == nullptr || n == 0) {
        st.ring_full++;
        A_ASSERT(slot != nullptr && n != 0);
    }
    *slot = cmd;
    ring_if_write(rc->ring, 1, 1);
    st.last_post_us = cmd->post_time_us;
    st.posted++;
    g_sched_round_cfg.posted++;
    q->cmds_in_flight++;
    /* Each user's peer counts the command. */
    if (sched_qos_pdev *qp = cmd->owner != nullptr ? sched_algo_qos_pdev(cmd->owner) : nullptr)
        for (const sched_user_rec *u = cmd->users; u != nullptr; u = u->next)
            if (u->sw_peer_id < SCHED_QOS_PEERS)
                qp->peer[u->sw_peer_id].cnt.schedules++;
    if (g_sched_round_cfg.twt_dbg_log &&
        ((q->txq_id >= SCHED_TXQ_TWT_FIRST && q->txq_id <= SCHED_TXQ_TWT_LAST) || q->txq_id == 1))
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "twt_dbg_eosp / ul_dbg: sched_dispatch_sched_cmd txqid=%d, sched_id=%d, posted_commands=%d,"
                 "sched_cmd_flags=0x%x, is_partial=%d, tsf_low=%u, start_time=%u, end_time=%u \n",
                 q->txq_id,
                 cmd->sched_id,
                 st.posted,
                 cmd->flags1,
                 (res->flags & SCH_RES_F_TWT_BIT1) ? 1u : 0u,
                 (uint32_t)res->pdev_tsf,
                 (uint32_t)cmd->start_tsf,
                 (uint32_t)cmd->end_tsf);
    if (res->tx_mode < SCHED_TX_MODES)
        st.mode_cnt[res->tx_mode]++;
    sched_algo_free_result_lists(ctx, res);
}

uint32_t fail(sched_txq_ctxt *q, sch_result *res, sched_cmd *cmd, sched_param_rec *param, uint32_t kind)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    ctx->txq_stats[q->txq_id].disp_fail++;
    g_sched_round_cfg.fail_kind[kind % 8u]++;
    /* The in-flight word of uplink users' peers is not kept, so there is
     * no access-category bit to clear. */
    if (cmd != nullptr) {
        sched_algo_cmd_release(q, cmd);
    } else if (param != nullptr) {
        pool_mgr_free(ctx->param_pool, param);
    }
    sched_algo_free_result_lists(ctx, res);
    return kind;
}

}  // namespace

uint32_t sched_algo_tx_mode_to_seq_type(uint32_t tx_mode, uint32_t txq_id)
{
    switch (tx_mode) {
    case 0:
        if (txq_id == 12)
            return 12;
        if (txq_id >= 8 && txq_id <= 11)
            return g_sched_round_cfg.alt_queue == 0 ? 16u : 0u;
        return 0;
    case 4: return 4;
    case 5: return 5;
    case 6: return 9;
    case 7: return 10;
    case 8: return 7;
    case 9: return 8;
    case 10: return 13;
    case 11: return 14;
    case 12: return 17;
    case 13: return 6;
    default: return SCHED_SEQ_INVALID;
    }
}

sched_user_rec *sched_algo_user_rec_alloc(sched_pdev_ctxt *ctx)
{
    if (ctx->user_pool == nullptr)
        return nullptr;
    auto *u = static_cast<sched_user_rec *>(pool_mgr_alloc_by_prio(ctx->user_pool, SCHED_USER_PRIO));
    if (u != nullptr)
        memset(u, 0, sizeof(*u));
    return u;
}

void sched_user_list_append(sched_user_list *list, sched_user_rec *rec)
{
    rec->next = nullptr;
    if (list->tail == nullptr)
        list->tail = &list->head;
    *list->tail = rec;
    list->tail = &rec->next;
    list->count++;
}

namespace {

/* Returns a chain of user records to the user pool. */
void free_users(sched_pdev_ctxt *ctx, sched_user_rec *u)
{
    while (u != nullptr) {
        sched_user_rec *next = u->next;
        if (u->ru_rec != nullptr)
            sched_ru_rec_free(ctx, u->ru_rec);
        if (u->txbf_ref != nullptr)
            sched_txbf_sounding_release(ctx->pdev, &u->txbf_ref);
        pool_mgr_free(ctx->user_pool, u);
        u = next;
    }
}

}  // namespace

void sched_algo_free_result_lists(sched_pdev_ctxt *ctx, sch_result *res)
{
    if (ctx->user_pool == nullptr)
        return;
    for (sched_user_list *l : {&res->dl, &res->ul}) {
        free_users(ctx, l->head);
        l->head = nullptr;
        l->tail = &l->head;
        l->count = 0;
    }
}

uint32_t sched_algo_tid_unclaimed_frames(const wal_tid *tid)
{
    if (tid == nullptr)
        return 0;
    /* The claim is read first: the fill takes its frames off the queue
     * (or, off a TQM queue, holds them) before it gives the claim back,
     * and the TQM's report lowers the queued count before the hold goes,
     * so a released claim is never seen with the frames it covered still
     * counted. */
    const uint32_t claim = __atomic_load_n(&tid->q_state, __ATOMIC_SEQ_CST) & WAL_TID_Q_CLAIM_MASK;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    const uint32_t n = tx_send_tid_queue_depth(tid, 0);
    return n > claim ? n - claim : 0u;
}

namespace {

/* Whether the users of a command of sequence type t take frames of their
 * TIDs: the types whose users the sequence build asks for no queued work
 * (7 to 10, 12 to 14 and 17) take none. */
bool seq_takes_frames(uint32_t t) { return !((t >= 7 && t <= 10) || (t >= 12 && t <= 14) || t == 17); }

/* Adds up to n frames to tid's claim, which stops at its field's top;
 * returns what it added. */
uint32_t claim_add(wal_tid *tid, uint32_t n)
{
    uint16_t w = __atomic_load_n(&tid->q_state, __ATOMIC_SEQ_CST), nw;
    uint32_t add;
    do {
        const uint32_t have = w & WAL_TID_Q_CLAIM_MASK;
        add = n < WAL_TID_Q_CLAIM_MASK - have ? n : WAL_TID_Q_CLAIM_MASK - have;
        nw = (uint16_t)((w & ~WAL_TID_Q_CLAIM_MASK) | (have + add));
    } while (!__atomic_compare_exchange_n(&tid->q_state, &w, nw, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST));
    return add;
}

void claim_sub(wal_tid *tid, uint32_t n)
{
    uint16_t w = __atomic_load_n(&tid->q_state, __ATOMIC_SEQ_CST), nw;
    do {
        const uint32_t have = w & WAL_TID_Q_CLAIM_MASK;
        nw = (uint16_t)((w & ~WAL_TID_Q_CLAIM_MASK) | (have > n ? have - n : 0u));
    } while (!__atomic_compare_exchange_n(&tid->q_state, &w, nw, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST));
}

}  // namespace

void sched_algo_cmd_claims_release(sched_cmd *cmd)
{
    if (cmd == nullptr)
        return;
    for (sched_user_rec *u = cmd->users; u != nullptr; u = u->next) {
        const uint32_t c = __atomic_exchange_n(&u->claim, (uint16_t)0, __ATOMIC_SEQ_CST);
        if (c != 0 && u->tidq != nullptr)
            claim_sub(u->tidq, c);
    }
}

void sched_algo_user_tqm_take(sched_user_rec *u, uint32_t n)
{
    if (u == nullptr || u->tidq == nullptr || n == 0)
        return;
    /* The TID's claim first, then the user's part of it: a settle that
     * runs in between gives back nothing it did not find. */
    const uint32_t add = claim_add(u->tidq, n);
    uint16_t w = __atomic_load_n(&u->tqm_taken, __ATOMIC_SEQ_CST);
    while (!__atomic_compare_exchange_n(&u->tqm_taken,
                                        &w,
                                        (uint16_t)(w + add > 0xFFFFu ? 0xFFFFu : w + add),
                                        false,
                                        __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
    }
}

void sched_algo_user_tqm_settle(sched_user_rec *u, uint32_t n)
{
    if (u == nullptr || u->tidq == nullptr || n == 0)
        return;
    uint16_t w = __atomic_load_n(&u->tqm_taken, __ATOMIC_SEQ_CST);
    uint32_t sub;
    do {
        sub = n < w ? n : w;
    } while (!__atomic_compare_exchange_n(
        &u->tqm_taken, &w, (uint16_t)(w - sub), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST));
    if (sub != 0)
        claim_sub(u->tidq, sub);
}

void sched_algo_cmd_claims_release_all(sched_cmd *cmd)
{
    if (cmd == nullptr)
        return;
    sched_algo_cmd_claims_release(cmd);
    for (sched_user_rec *u = cmd->users; u != nullptr; u = u->next) {
        const uint32_t c = __atomic_exchange_n(&u->tqm_taken, (uint16_t)0, __ATOMIC_SEQ_CST);
        if (c != 0 && u->tidq != nullptr)
            claim_sub(u->tidq, c);
    }
}

void sched_algo_free_cmd_users(sched_pdev_ctxt *ctx, sched_cmd *cmd)
{
    free_users(ctx, cmd->users);
    cmd->users = nullptr;
    cmd->users_tail = &cmd->users;
}

void sched_algo_cmd_credit_return(sched_txq_ctxt *q, sched_cmd *cmd)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    kora_mutex_lock(credit_lock_of(q));
    for (uint32_t i = 0; i < cmd->pool_ref_cnt && i < SCHED_CMD_POOL_REFS; i++) {
        const uint32_t ref = cmd->pool_ref[i];
        if (ref <= 15u)
            continue;
        const uint32_t pool = ref & 0xFu, credits = ref >> 4;
        if (pool >= SCHED_DESC_POOLS)
            continue;
        sched_desc_pool &p = ctx->desc_pool[pool];
        if (cmd->reserved) {
            cmd->reserved = 0;
            p.reserve = (uint16_t)(p.reserve >= credits ? p.reserve - credits : 0u);
        } else {
            p.used = (uint16_t)(p.used >= credits ? p.used - credits : 0u);
        }
        if (g_sched_round_cfg.shared_credit && p.reserve != 0)
            g_shared_credits = g_shared_credits >= credits ? g_shared_credits - credits : 0u;
    }
    cmd->pool_ref_cnt = 0;
    kora_mutex_unlock(credit_lock_of(q));
}

void sched_algo_cmd_release(sched_txq_ctxt *q, sched_cmd *cmd)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    sched_algo_cmd_credit_return(q, cmd);
    if (cmd->param != nullptr)
        pool_mgr_free(ctx->param_pool, cmd->param);
    sched_algo_free_cmd_users(ctx, cmd);
    pool_mgr_free(ctx->cmd_pool, cmd);
}

/* The completion path hands back a command word of a queue owner (whose
 * second word is the pdev); a word that is no command of that pdev's pool
 * is left alone. */
void sched_algo_txq_credit_return_run(void *owner, uint32_t sched_cmd_word)
{
    /* The entry, sched_algo_txq_credit_return, sits in
     * sched_algo_credit_return.cpp and hands every word here, so that a
     * test can link its own entry ahead of the scheduler's library and see
     * the words the completion path and the sequences handed back. */
    wal_pdev *pdev = owner != nullptr ? static_cast<wal_pdev **>(owner)[1] : nullptr;
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    auto *cmd = reinterpret_cast<sched_cmd *>((uintptr_t)sched_cmd_word);
    if (!sched_algo_cmd_of_pool(ctx, cmd))
        return;
    sched_algo_cmd_credit_return(&ctx->txq[cmd->txq_id], cmd);
}

bool sched_algo_cmd_of_pool(const sched_pdev_ctxt *ctx, const sched_cmd *cmd)
{
    if (ctx == nullptr || cmd == nullptr || ctx->cmd_pool == nullptr)
        return false;
    const uint32_t idx = pool_mgr_buf_to_index(ctx->cmd_pool, const_cast<sched_cmd *>(cmd));
    return idx != POOL_MGR_NO_INDEX && pool_mgr_find_pool_for_size(ctx->cmd_pool, idx) == cmd && cmd->owner == ctx &&
           cmd->txq_id < SCHED_TXQS;
}

uint32_t sched_algo_user_kbps(const sched_user_rec *u, uint32_t bw)
{
    if (u == nullptr || bw >= SCHED_BWS || u->rix[bw] >= RATE_TABLE_SIZE)
        return 0;
    /* HE and EHT users have an RU; the older rates fill the channel. */
    const uint32_t pre = wal_rc_preamble(wal_rate_table.rows[u->rix[bw]].rate_code);
    if (pre == WAL_RATE_PREAMBLE_HE || pre == WAL_RATE_PREAMBLE_EHT)
        return wal_rate_code_to_kbps(u->rix[bw], u->rc_flags[bw], u->ru_size[bw]);
    return wal_rate_get_kbps_by_gi(u->rix[bw], u->rc_flags[bw]);
}

void sched_algo_set_sched_cmd_txop(sched_ring_ctxt *rc, sched_txq_ctxt *q, sch_result *res, sched_cmd *cmd)
{
    (void)rc, (void)q;
    const sched_algo_round_cfg &c = g_sched_round_cfg;
    if (cmd->sched_seq_type == 6) {
        cmd->max_ppdus = SCHED_NO_LIMIT16;
        cmd->txop_us = SCHED_NO_LIMIT32;
        if (!c.kind6_keep_single)
            cmd->flags1 |= SCHED_CMD_F1_MULTI_PPDU;
    }
    if (cmd->flags1 & SCHED_CMD_F1_USERS_PPDUS) {
        if (c.multi_ppdu_opt & 2u) {
            cmd->flags1 &= ~SCHED_CMD_F1_MULTI_PPDU;
            cmd->flags1 |= SCHED_CMD_F1_MULTI_PPDU_ALT;
        } else {
            cmd->flags1 |= SCHED_CMD_F1_MULTI_PPDU;
        }
        const uint32_t n = cmd->num_users;
        if (!c.airtime_avg) {
            cmd->max_ppdus = (uint16_t)(n <= 4 ? 2 * n : n);
        } else if (n <= 4 && n != 0) {
            uint64_t sum = 0;
            for (const sched_user_rec *u = cmd->users; u != nullptr; u = u->next)
                sum += sched_algo_bytes_airtime(0, u->bytes, 1, sched_algo_user_kbps(u, 0)) + 50u;
            const uint64_t mean = sum / n;
            cmd->max_ppdus = (uint16_t)(mean > c.airtime_low_us && mean < c.airtime_high_us ? 2 * n : n);
        } else {
            cmd->max_ppdus = (uint16_t)n;
        }
    }
    if (res->flags & SCH_RES_F_PROT_A) {
        cmd->max_ppdus = 15;
        cmd->txop_us = SCHED_NO_LIMIT32;
        cmd->flags1 |= SCHED_CMD_F1_MULTI_PPDU;
    }
    if (res->flags & SCH_RES_F_PROT_B) {
        cmd->max_ppdus = 2;
        cmd->txop_us = SCHED_NO_LIMIT32;
        cmd->flags1 |= SCHED_CMD_F1_MULTI_PPDU;
    }
    if (res->flags & SCH_RES_F_FIELD67_MASK) {
        cmd->flags1 &= ~SCHED_CMD_F1_MULTI_PPDU;
        cmd->max_ppdus = 1;
    }
}

uint32_t sched_algo_dispatch_result(sched_txq_ctxt *q, sch_result *res)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    sched_txq_stats &st = ctx->txq_stats[q->txq_id];
    st.last_source = res->source;
    st.users += res->num_users;
    const qcache_peer *e0 = res->user_tidq[0] != nullptr ? res->user_tidq[0]->owner : nullptr;
    const bool data_not_allowed = e0 != nullptr && !(e0->qpeer_flags & QPEER_F_DATA_ALLOWED);
    sched_ring_ctxt *rc = ring_of(q);
    auto *param = ctx->param_pool != nullptr && ctx->cmd_pool != nullptr
                      ? static_cast<sched_param_rec *>(pool_mgr_alloc_by_prio(ctx->param_pool, 1))
                      : nullptr;
    auto *cmd = param != nullptr ? static_cast<sched_cmd *>(pool_mgr_alloc_by_prio(ctx->cmd_pool, 1)) : nullptr;
    if (param == nullptr || cmd == nullptr || rc == nullptr || !rc->valid || rc->ring == nullptr) {
        if (g_sched_cfg.debug_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_ERR,
                     "sched_algo_dispatch_result failure: sched_param=0x%x, sched_cmd=0x%x, ring_ctxt_valid=%d",
                     (uint32_t)(uintptr_t)param,
                     (uint32_t)(uintptr_t)cmd,
                     rc != nullptr ? rc->valid : 0u);
        return fail(q, res, nullptr, param, SCHED_DISP_E_NOREC);
    }
    memset(cmd, 0, sizeof(*cmd));
    cmd->owner = ctx;
    cmd->users_tail = &cmd->users;
    cmd->param = param;
    const uint32_t qnum = wal_tx_hwq_of(ctx->pdev, q->txq_id);
    if (qnum > 20) {
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_ERR, "sched_algo_dispatch_result failure: qnum=%d", qnum);
        return fail(q, res, cmd, nullptr, SCHED_DISP_E_QNUM);
    }
    param->hwq = (uint8_t)qnum;
    param->seq_no = ctx->cmd_seq++;
    param->zero = 0;
    cmd->num_users = res->num_users;
    cmd->candidates = res->candidates;
    cmd->sched_id = ctx->sched_id++;
    cmd->txop_us = res->txop_limit[1];
    const wal_tid *t0 = res->user_tidq[0];
    const bool twt = q->txq_id >= SCHED_TXQ_TWT_FIRST && q->txq_id <= SCHED_TXQ_TWT_LAST;
    cmd->max_ppdus = t0 != nullptr && (t0->sched_state & WAL_TID_SS_PAUSED) && !twt ? 1u : res->max_ppdus;
    cmd->flow_mask = SCHED_CMD_FLOW_MASK;
    cmd->txq_id = q->txq_id;
    cmd->rts_cts = res->rts_cts;
    cmd->bw_mask = res->bw_mask;
    cmd->probe = res->probe;
    cmd->trig_rix = res->trig_rix;
    cmd->mba_rix = res->mba_rix;
    cmd->probe_rix = res->probe_rix;
    cmd->probe_bytes = res->probe_bytes;
    memcpy(cmd->tb_ppdu_dur, res->tb_ppdu_dur, sizeof(cmd->tb_ppdu_dur));
    cmd->ru_sig = res->ru_sig;
    /* The BSR poll combined with the decision: its users count among the
     * command's users for the descriptor pools, and the command carries
     * its subchannel pattern. */
    if (res->bsrp.num_users != 0 && res->bsrp.num_users <= SCHED_BSRP_USERS_MAX) {
        sched_algo_ru_pattern_copy(&cmd->bsrp_pat, &res->bsrp.pat);
        (void)sched_algo_bsrp_users_place(cmd, res->bsrp.peer, res->bsrp.tidq, res->bsrp.num_users, res->bsrp.tx_mode);
    }
    if (cmd->num_users2 != 0) {
        if (g_sched_qos_run_cfg.freq_bsrp_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "freq_bsrp_dbg: Freq BSRP enabled : AC : %d num_entries : %d",
                     q->category & 3u,
                     cmd->num_users2);
    }
    result_flags(q, res, cmd);
    timed_start(q, res, cmd);
    const uint32_t seq = sched_algo_tx_mode_to_seq_type(res->tx_mode, q->txq_id);
    if (seq == SCHED_SEQ_INVALID) {
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_ERR, "sched_algo_dispatch_result failure: seq_type=%d", seq);
        return fail(q, res, cmd, nullptr, SCHED_DISP_E_SEQ);
    }
    cmd->sched_seq_type = (uint8_t)seq;
    if (fill_users(q, res, cmd) != 0) {
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_ERR,
                 "sched_algo_dispatch_result failure: update_user_info with error code=%d",
                 (uint32_t)-1);
        return fail(q, res, cmd, nullptr, SCHED_DISP_E_USER);
    }
    if ((seq == 0 || seq == 16) && data_not_allowed) {
        wal_peer *p0 = e0->peer;
        if (p0 != nullptr && p0->before_allow_cnt++ != 0)
            cmnos_error_trace_record();
        cmd->flags2 |= SCHED_CMD_F2_BEFORE_ALLOW_DATA;
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "sched_algo_dispatch_result data before allow data for txq_id=%d",
                 q->txq_id);
    }
    cmd->flags1 |= res->extra_flags[0];
    cmd->flags2 |= res->extra_flags[1];
    cmd->flags3 |= res->extra_flags[2];
    sched_algo_set_sched_cmd_txop(rc, q, res, cmd);
    sched_algo_configure_ul_rts_protection(q, cmd);
    sched_algo_early_rx_term(q, cmd);
    sched_algo_ul_su_probe(cmd);
    sched_algo_mbssid_users_check(cmd);
    sched_algo_manual_ul_trig_mark(cmd);
    sched_algo_bsrp_poll_mark(ctx, cmd, res->time_ms);
    if (!take_credits(q, res, cmd))
        return fail(q, res, cmd, nullptr, SCHED_DISP_E_CREDIT);
    sched_algo_manual_ul_trig_sent(cmd);
    sched_algo_deter_trig_mark(ctx, cmd, res->time_ms);
    /* The TTL pass runs before the command counts on its TIDs: with no
     * other work in flight, the frames that aged are dropped now. */
    for (const sched_user_rec *u = cmd->users; u != nullptr; u = u->next)
        if (u->tidq != nullptr)
            (void)tx_send_ttl_check(ctx->pdev, u->tidq);
    const bool takes = seq_takes_frames(cmd->sched_seq_type);
    const uint32_t ppdus = takes ? tx_send_seq_first_post_ppdus(cmd) : 0u;
    for (sched_user_rec *u = cmd->users; u != nullptr; u = u->next)
        if (u->tidq != nullptr) {
            __atomic_fetch_add(&u->tidq->sched_cmds, 1, __ATOMIC_SEQ_CST);
            wal_tid_changed(u->tidq);
            if (twt_sched_txq(q->txq_id))
                twt_sched_cmd_posted(u->tidq, q->txq_id);
            /* The user claims what its TID holds that no unfilled command
             * claimed yet, as far as the command's first post can take it
             * (uplink TIDs count bytes of the station's). */
            const uint32_t no = WAL_TID_NO(u->tidq);
            u->claim = 0;
            u->tqm_taken = 0;
            if (takes && !(u->flags & SCHED_USER_F_UL) && !(no >= WAL_TID_UL_FIRST && no <= WAL_TID_UL_LAST)) {
                uint32_t n = sched_algo_tid_unclaimed_frames(u->tidq);
                const uint32_t most = tx_send_fill_mpdus_max(u->tidq) * ppdus;
                if (n > most)
                    n = most;
                u->claim = (uint16_t)(n != 0 ? claim_add(u->tidq, n) : 0u);
            }
        }
    if (q->sched_policy == SCHED_POLICY_QOS)
        (void)sched_algo_qos_ppdu_txtime_account(q, cmnos_time_us(), cmd, res, res->ppdu_dur_us);
    post(q, rc, res, cmd);
    return SCHED_DISP_OK;
}
