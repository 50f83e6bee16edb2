/*
 * The completion of one schedule command (a kind-1 record of the pdev's
 * scheduler completion ring, drained by sched_algo_completion_hdlr on
 * "WLAN_SCHED0"), and the pdev's scheduling suspend and resume.
 *
 * A completion counts the command's SCHED2TAC (dispatch to "WLAN TAC0"
 * taking it) and TAC2SCHED (its report to this processing) latencies in
 * 200-us bins, carries out the suspend or resume the command asks for,
 * walks its served users (the peer's airtime estimate in 100-us TXOP
 * units, a multi-user command's user charged its share, the missing buffer-status tracking of uplink trigger sequences,
 * the TID's pending-command count, and the TTL pass a TID put off while
 * its work was in flight, run once its last command is back), posts the manual uplink trigger
 * feedback (message 187), returns the user records, and with a matching
 * sched_id lowers the queue's pending count, returns the command with its
 * parameter record and credits, and runs a new round (reason 0x40) when
 * the rerun is asked for.  A command whose sched_id does not match still
 * goes back to its pools; only the counters stay.
 *
 * Not done here: send-N credit, TWT trigger and slot state, the DL OFDMA
 * performance check, the multi-link recommendation, group priority, the
 * throughput monitor, the TTL pass of a multi-link TID, the
 * link-ownership follow-up and the uplink
 * response tracking (the command record carries no per-user response
 * state), and the channel-access charge of a command that failed at
 * channel access (the record carries no such status).
 *
 * Runs on "WLAN_SCHED0" only; TID counters shared with the transmit path
 * change by atomic read-modify-write.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_req.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_tbr.h"
#include "sched/sched_algo_twt.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_ml_peer_tlt.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_tx_ttl.h"
#include "wal/wal_vdev_ctrl.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u
#define SCHED_LAT_BIN_US 200u
#define SCHED_PMLO_UNIT_US 100u
#define SCHED_PMLO_ROUND_US 50u
#define SCHED_PMLO_106 106u
#define SCHED_BSR_ALL_ACS 0xFu
#define SCHED_SEQ_UL_TRIG_A 13u
#define SCHED_SEQ_UL_TRIG_B 14u
#define SCHED_SEQ_MANUAL_A 7u
#define SCHED_SEQ_MANUAL_B 8u
#define SCHED_SUSPEND_CMD_MASK 0x3u

namespace {

/* The suspend and resume count themselves in the pdev's compl_stats. */

/* Resume order of the transmit-queue contexts. */
constexpr uint8_t k_resume_order[SCHED_TXQS] = {0, 1, 2, 3, 4, 5, 6, 7, 13, 14, 15, 16, 9, 10, 11, 8, 12};

bool lat_queue(uint32_t txq_id) { return txq_id <= 3 || (txq_id >= 8 && txq_id <= 11); }

uint32_t ac_of(const wal_tid *tid)
{
    const uint32_t ac = WAL_TID_AC(tid);
    return ac > 3 ? 0u : ac;
}

/* Per-user step 2: the peer's airtime estimate of the user's TXOP, a
 * multi-user command's user charged its share of it. */
void pmlo_estimate(sched_pdev_ctxt *ctx, const sched_cmd *cmd, const sched_user_rec *u, wal_tid *tid)
{
    const uint32_t tidno = WAL_TID_NO(tid);
    wal_peer *peer = tid->owner != nullptr ? tid->owner->peer : nullptr;
    if (!g_sched_compl_cfg.pmlo_est_on || peer == nullptr || (tidno > 15 && tidno != 23))
        return;
    uint32_t dur = u->txop_usr_us != 0 ? u->txop_usr_us : cmd->txtime_us;
    if (cmd->num_users > 1) {
        float f_users = 1.0f, f_ru = 1.0f;
        sched_algo_dl_time_share(cmd, u, &f_users, &f_ru);
        const uint32_t raw = dur;
        if (f_users <= 1.0f && f_ru <= 1.0f)
            dur = (uint32_t)((float)dur * f_users * f_ru);
        if (g_sched_compl_cfg.pmlo_dbg)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "PMLO_DEBUG_V5: DL num_users = %d ppdu_duration_us = %u ppdu_duration_us_corrected = %u",
                     cmd->num_users,
                     raw,
                     dur);
    }
    const uint32_t units = sched_algo_txop_units(dur);
    const uint32_t ac = ac_of(tid);
    uint32_t &w = peer->sched_pmlo_est[ac];
    const uint32_t have = w >> 16, cap = g_sched_compl_cfg.pmlo_unit_cap;
    if (have <= cap && have + units > cap)
        ctx->compl_stats.pmlo_overflow[ac]++;
    const uint32_t sum = have + units > 0xFFFFu ? 0xFFFFu : have + units;
    w = (w & 0xFFFFu) | sum << 16;
    ctx->compl_stats.pmlo_sum_us[ac] += dur;
    ctx->compl_stats.pmlo_sum_106[ac] += SCHED_PMLO_106;
}

/* Per-user step 6: missing buffer-status reports after an uplink trigger.
 * The receive path marks the categories the station reports; after the
 * miss limit of polls that left some silent, each silent category's
 * uplink TID polls at twice its timeout (at most the cap), which is the
 * timeout its buffer status falls due by.  A command the transmit path
 * refused (its Trigger was never built, as when no self-generated record
 * was free) or never ran put no poll on the air: it is no missed report. */
void bsr_track(const sched_cmd *cmd, wal_tid *tid, uint32_t compl_flags)
{
    if (cmd->sched_seq_type != SCHED_SEQ_UL_TRIG_A && cmd->sched_seq_type != SCHED_SEQ_UL_TRIG_B)
        return;
    if ((compl_flags & TX_SEQ_COMPL_F_REFUSED) == TX_SEQ_COMPL_F_REFUSED || (compl_flags & TX_SEQ_COMPL_F_UNRUN))
        return;
    wal_peer *peer = tid->owner != nullptr ? tid->owner->peer : nullptr;
    if (peer == nullptr)
        return;
    const sched_compl_cfg &cfg = g_sched_compl_cfg;
    const uint32_t aid = tid->owner->sw_peer_id;
    const uint32_t bmap = __atomic_load_n(&peer->sched_bsr_ac_bmap, __ATOMIC_SEQ_CST);
    if (cfg.bsr_dbg)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "MISSING_BSR_DEBUG: aid: %d, trigger in flight=false, updated_ac_bmap: 0x%08x, miss_count: %d",
                 aid,
                 bmap,
                 peer->sched_bsr_miss);
    if ((bmap & SCHED_BSR_ALL_ACS) == SCHED_BSR_ALL_ACS) {
        __atomic_store_n(&peer->sched_bsr_ac_bmap, (uint8_t)0, __ATOMIC_SEQ_CST);
        peer->sched_bsr_miss = 0;
        return;
    }
    peer->sched_bsr_miss++;
    if (cfg.bsr_dbg)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "MISSING_BSR_DEBUG2: aid: %d, trigger in flight=false, updated_ac_bmap: 0x%08x, miss_count: %d",
                 aid,
                 bmap,
                 peer->sched_bsr_miss);
    if ((int32_t)peer->sched_bsr_miss < cfg.bsr_miss_limit)
        return;
    for (uint32_t tidno = WAL_TID_UL_FIRST; tidno <= WAL_TID_UL_LAST; tidno++) {
        const uint32_t ac = wal_peer_tid_ac(tidno);
        wal_tid *ul = (bmap & (1u << ac)) ? nullptr : wal_peer_get_tid(peer, tidno);
        if (ul == nullptr)
            continue;
        const uint32_t orig = ul->ul_timeout_ms;
        uint32_t nt = orig * 2u;
        if (nt > cfg.trig_timeout_cap_ms)
            nt = cfg.trig_timeout_cap_ms;
        if (nt < orig)
            nt = orig;
        ul->ul_timeout_ms = (uint16_t)nt;
        if (cfg.bsr_dbg)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "MISSING_BSR_DEBUG: aid: %d, trigger in flight=false, ac=%d, orig_timeout: %d, new_timeout: %d",
                     aid,
                     ac,
                     orig,
                     nt);
    }
    __atomic_store_n(&peer->sched_bsr_ac_bmap, (uint8_t)0, __ATOMIC_SEQ_CST);
    peer->sched_bsr_miss = 0;
}

/* The TID flags a manual trigger sets on a station's uplink TID: the
 * trigger flag and the pending flag. */
constexpr uint32_t k_manual_tid_flags = 1u << 3 | 1u << 4;

/* The pdev's manual trigger record takes up the host's trigger of the
 * TID's vdev when it holds none: a single-user trigger counts its one
 * peer (mode 1), a multi-user one every user (mode 2); its count of
 * Triggers is clamped to the record's byte. */
void manual_trig_arm(sched_manual_ul_trig &m, const wal_peer *peer)
{
    if (m.active)
        return;
    const wal_ul_trig_rec *r = wal_vdev_ul_trig_get(peer->vdev);
    if (r == nullptr)
        return;
    m.active = 1;
    m.mode = r->type ? 2u : 1u;
    m.trig_type = (uint8_t)(r->type ? 1u : 0u);
    m.count = (uint8_t)(r->count > 0xFFu ? 0xFFu : r->count);
    m.aid = r->sw_peer_id[0];
}

/* Per-user step 7: a user of a manual uplink trigger.  Only a command
 * the dispatch built for the host's trigger (its first user's TID of the
 * manual kind) is one of the host's Triggers: a Basic Trigger the
 * scheduler built on its own before the host's trigger came, for a
 * station whose buffer status it had, may complete while the vdev's
 * record is active, and is neither counted nor reported as the host's. */
void manual_trig_user(sched_pdev_ctxt *ctx, const sched_cmd *cmd, wal_tid *tid)
{
    sched_manual_ul_trig &m = ctx->manual_trig;
    if (cmd->sched_seq_type != SCHED_SEQ_MANUAL_A && cmd->sched_seq_type != SCHED_SEQ_MANUAL_B)
        return;
    if (!(cmd->flags2 & SCHED_CMD_F2_MANUAL_UL))
        return;
    const qcache_peer *e = tid->owner;
    wal_peer *peer = e != nullptr ? e->peer : nullptr;
    if (peer == nullptr)
        return;
    manual_trig_arm(m, peer);
    if (!m.active || m.mode == 0)
        return;
    const uint32_t tidno = WAL_TID_NO(tid);
    if (tidno >= WAL_TID_UL_FIRST && tidno <= WAL_TID_UL_LAST)
        __atomic_fetch_and(&tid->flags, ~k_manual_tid_flags, __ATOMIC_SEQ_CST);
    if (m.mode == 1) {
        if (e->sw_peer_id != m.aid)
            return;
        m.fb.answered++;
    } else {
        if (m.fb.pending != 0xFF)
            m.fb.pending++;
    }
    /* The station's own address. */
    if (m.fb.num_peers < 4)
        (void)wal_peer_get_mac_addr_dbg(peer, m.fb.macs[m.fb.num_peers++]);
    m.users++;
}

/* After the users of a manual-trigger command: the command is one of the
 * host's Triggers.  When it was the last one the host asked for, the
 * vdev's record ends and every user's uplink TID is an ordinary uplink
 * TID again. */
void manual_trig_step(sched_pdev_ctxt *ctx, const sched_cmd *cmd)
{
    sched_manual_ul_trig &m = ctx->manual_trig;
    if (!m.active || m.count == 0 || --m.count != 0)
        return;
    wal_vdev *vdev = nullptr;
    for (const sched_user_rec *u = cmd->users; u != nullptr; u = u->next) {
        wal_tid *tid = u->tidq;
        const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
        if (e == nullptr || e->peer == nullptr)
            continue;
        if (vdev == nullptr)
            vdev = e->peer->vdev;
        wal_tid_ul_manual_mark(tid, 0);
    }
    sched_algo_manual_ul_trig_reset(&m);
    if (vdev != nullptr)
        wal_vdev_ul_trig_clear(vdev);
}

/* A TID whose TTL pass waited for its work in flight runs it once its
 * last command is back; a pass that ran (0) is no longer owed, one that
 * finds PPDUs still in the hardware queues (5) stays owed.  A multi-link
 * TID's pass belongs to its links and is not run here. */
void ttl_followup(wal_pdev *pdev, sched_pdev_ctxt *ctx, wal_tid *tid)
{
    if (__atomic_load_n(&tid->sched_cmds, __ATOMIC_SEQ_CST) != 0 || !tx_send_ttl_pending(tid))
        return;
    if (tid->owner != nullptr && (tid->owner->qpeer_flags & QPEER_F_ML_LINK))
        return;
    const uint32_t st = tx_send_ttl_check(pdev, tid);
    if (st != 0)
        return;
    sched_algo_tid_times(tid)->ttl_pending = 0;
    ctx->compl_stats.ttl_reruns++;
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "TTL tid:%d txq_id:%d, flg-clr:%x %x ttl_st:%d",
             WAL_TID_NO(tid),
             WAL_TID_TXQ(tid),
             tid->flags,
             tid->flags2,
             st);
}

/* After the users, step 1: message 187 to the pdev's WLAN thread. */
void manual_trig_post(wal_pdev *pdev, sched_pdev_ctxt *ctx)
{
    sched_manual_ul_trig &m = ctx->manual_trig;
    if (m.users == 0)
        return;
    m.fb.status = m.users > 1 ? 1u : 0u;
    m.fb.trig_type = m.trig_type;
    if (g_sched_compl_cfg.manual_trig_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "ULOFDMA_MANUAL_TRIG trigger status = %d, trigger type = %d",
                 m.fb.status,
                 m.fb.trig_type);
    const tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    cmnos_thread_blk *t = c != nullptr ? cmnos_thread_get_by_id(c->mgmt_thread) : nullptr;
    void *p = t != nullptr ? cmnos_thread_msg_reserve(t, SCHED_MANUAL_UL_TRIG_MSG_ID, sizeof(m.fb)) : nullptr;
    if (p != nullptr) {
        memcpy(p, &m.fb, sizeof(m.fb));
        cmnos_thread_msg_post(t);
        ctx->compl_stats.manual_trig_posts++;
    } else {
        cmnos_error_trace_record();
    }
    m.fb = sched_manual_ul_fb{};
    m.users = 0;
}

}  // namespace

void sched_algo_dl_time_share(const sched_cmd *cmd, const sched_user_rec *u, float *f_users, float *f_ru)
{
    *f_users = 1.0f;
    *f_ru = 1.0f;
    if (cmd == nullptr || u == nullptr || u->bw_idx >= SCHED_BWS)
        return;
    const uint32_t seq = cmd->sched_seq_type;
    switch (seq) {
    case 1:
    case 2:
    case 9:
    case 10: *f_users = cmd->num_users != 0 ? 1.0f / (float)cmd->num_users : 1.0f; return;
    case 4:
    case 5:
    case 7:
    case 8: {
        if (g_sched_compl_cfg.ru_factor_off)
            return;
        uint32_t units = 0, full = 0;
        if (!sched_algo_ru_units(u->ru_size[u->bw_idx], u->bw_idx, seq == 5 || seq == 8, &units, &full)) {
            /* No entry for the user's RU: its whole duration is charged. */
            cmnos_error_trace_record();
            return;
        }
        *f_ru = (float)units / (float)full;
        return;
    }
    default: *f_users = 2.0f; return;
    }
}

uint32_t sched_algo_lat_bin(uint32_t us)
{
    const uint32_t b = us / SCHED_LAT_BIN_US;
    return b < SCHED_LAT_BINS - 1 ? b : SCHED_LAT_BINS - 1;
}

uint32_t sched_algo_txop_units(uint32_t txop_us)
{
    if (txop_us < SCHED_PMLO_UNIT_US)
        return 1;
    const uint32_t n = txop_us / SCHED_PMLO_UNIT_US;
    return txop_us % SCHED_PMLO_UNIT_US > SCHED_PMLO_ROUND_US ? n + 1 : n;
}

uint32_t sched_algo_seq_type_stat_index(uint32_t seq_type)
{
    switch (seq_type) {
    case 4: return 4;
    case 5: return 5;
    case 13: return 10;
    case 14: return 11;
    case 17: return 12;
    default: return 0;
    }
}

void sched_algo_completion_process(wal_pdev *pdev, sched_compl_cmd_rec *rec)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    if (ctx == nullptr || rec == nullptr)
        return;
    sched_cmd *cmd = rec->cmd;
    ctx->compl_stats.cmds++;
    if (!sched_algo_cmd_of_pool(ctx, cmd)) {
        /* No command of this pdev (or one finished already). */
        cmnos_error_trace_record();
        return;
    }
    sched_txq_ctxt *q = &ctx->txq[cmd->txq_id];
    const uint32_t now_us = (uint32_t)cmnos_time_us();
    if (lat_queue(cmd->txq_id)) {
        cmd->compl_time_us = now_us;
        if (cmd->tac_sig_time_us != 0)
            ctx->compl_stats.tac2sched[sched_algo_lat_bin(now_us - cmd->tac_sig_time_us)]++;
        if (cmd->tac_time_us != 0)
            ctx->compl_stats.sched2tac[sched_algo_lat_bin(cmd->tac_time_us - cmd->post_time_us)]++;
    }
    /* Suspend and resume carried by the command. */
    if (cmd->flags2 & SCHED_CMD_F2_FIELD67) {
        if ((cmd->flags3 & SCHED_CMD_F3_FIELD_OTHER) && ctx->compl_stats.suspended_mask == 0)
            (void)sched_algo_pdev_suspend(pdev, SCHED_SUSPEND_CMD_MASK);
        else if (cmd->flags3 & SCHED_CMD_F3_FIELD_2)
            (void)sched_algo_pdev_resume(pdev);
    }
    const bool multi_ac = g_sched_compl_cfg.multi_ac_qos && cmd->txq_id <= 3;
    sched_txq_ctxt *hq = multi_ac ? &ctx->txq[1] : q;
    if (q->sched_policy == SCHED_POLICY_QOS)
        sched_algo_qos_compl_hook(ctx, hq, cmd, rec);
    if (g_sched_compl_cfg.debug)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "SCHED_ALGO_DBG: sched_algo_cmd_completion_hdlr debug: cur_time_in_us= %u sched_id=0x%x flush=0x%x",
                 now_us,
                 (uint32_t)cmd->num_users << 24 | cmd->sched_id,
                 rec->rec.flags);
    sched_txq_stats &st = ctx->txq_stats[cmd->txq_id];
    /* A command that never posted a PPDU still holds its users' claims,
     * and one whose PPDUs took of a TQM queue what no report settled holds
     * that: they go before its TIDs count it done (a TID may go with its
     * last command). */
    sched_algo_cmd_claims_release_all(cmd);
    for (sched_user_rec *u = cmd->users; u != nullptr; u = u->next) {
        wal_tid *tid = u->tidq;
        if (tid == nullptr)
            continue;
        pmlo_estimate(ctx, cmd, u, tid);
        if (twt_sched_txq(cmd->txq_id)) {
            twt_sched_cmd_completed(tid, cmd->txq_id, cmd->sched_seq_type);
            tbr_sched_cmd_completed(tid, cmd->sched_seq_type);
        }
        st.compl_by_seq[sched_algo_seq_type_stat_index(cmd->sched_seq_type)]++;
        st.last_compl_us = now_us;
        bsr_track(cmd, tid, rec->rec.flags);
        manual_trig_user(ctx, cmd, tid);
        uint8_t pending = __atomic_load_n(&tid->sched_cmds, __ATOMIC_SEQ_CST);
        bool taken = false;
        while (pending != 0 &&
               !(taken = __atomic_compare_exchange_n(
                     &tid->sched_cmds, &pending, (uint8_t)(pending - 1), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))) {
        }
        if (!taken) {
            ctx->compl_stats.tidq_not_pending++;
            cmnos_error_trace_record();
            continue;
        }
        wal_tid_changed(tid);
        sched_algo_grp_user_hook(ctx, u);
        ttl_followup(pdev, ctx, tid);
        /* The TID's last command: a hold waiting for it ends, a release
         * its flush left waiting goes now, and nothing here touches the
         * TID after it. */
        if (pending == 1) {
            /* A TID-to-link block waits for this: its scheduler thread
             * confirms it (message 169). */
            if (__atomic_load_n(&tid->sched_state, __ATOMIC_SEQ_CST) & WAL_TID_SS_TLT_CONF_OWED)
                (void)wal_ml_peer_tlt_post(WAL_ML_OWNERSHIP_CLEAR_MSG_ID, tid);
            wal_tid_tx_pause_sched_drained(tid);
            wal_tid_release_if_idle(tid);
        }
    }
    /* A Trigger the host's trigger counted users of is one of its
     * Triggers. */
    const bool counted = ctx->manual_trig.users != 0;
    manual_trig_post(pdev, ctx);
    if (counted)
        manual_trig_step(ctx, cmd);
    sched_algo_free_cmd_users(ctx, cmd);
    const tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    rec->rerun = c == nullptr || !(__atomic_load_n(&c->flags, __ATOMIC_SEQ_CST) & TX_CTX_F_ABORT) ? 1u : 0u;
    const bool match = cmd->sched_id == rec->rec.sched_id && q->cmds_in_flight != 0;
    if (match) {
        q->cmds_in_flight--;
        st.pending_mirror = q->cmds_in_flight;
        if (q->cmds_in_flight == 0 && cmd->txq_id <= 3)
            ctx->compl_stats.ac_done_ms[cmd->txq_id] = (uint32_t)cmnos_time_ms();
    } else {
        ctx->compl_stats.sched_id_mismatch++;
        cmnos_error_trace_record();
    }
    /* The command, its parameter record and any credits still held go back
     * whether or not its completion matched. */
    sched_algo_cmd_release(q, cmd);
    if (!match)
        return;
    if (rec->rerun) {
        ctx->compl_stats.reruns++;
        sched_algo_run_scheduler(hq, SCHED_SRC_COMPL_RERUN);
    }
    if (ctx->started)
        sched_algo_txq_timer_rearm(hq);
}

void sched_algo_manual_ul_trig_reset(sched_manual_ul_trig *m)
{
    m->active = 0;
    m->count = 0;
    m->aid = 0;
}

/* ---- suspend and resume ------------------------------------------------------------------------ */

uint32_t sched_algo_pdev_suspend(void *pdev, uint32_t mask)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(static_cast<wal_pdev *>(pdev));
    if (ctx == nullptr)
        return 0;
    uint32_t suspended = 0;
    for (uint32_t i = 0; i < SCHED_TXQS; i++) {
        sched_txq_ctxt &q = ctx->txq[i];
        if (q.state == SCHED_TXQ_INACTIVE || (mask != 0 && !(mask & (1u << i))))
            continue;
        q.paused |= SCHED_TXQ_PAUSED_SUSPENDED;
        q.suspend_ms = (uint32_t)cmnos_time_ms();
        suspended |= 1u << i;
    }
    ctx->compl_stats.suspends++;
    ctx->compl_stats.suspended_mask |= suspended;
    return 0;
}

uint32_t sched_algo_pdev_resume(void *pdev)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(static_cast<wal_pdev *>(pdev));
    if (ctx == nullptr)
        return 0;
    for (const uint8_t i : k_resume_order) {
        sched_txq_ctxt &q = ctx->txq[i];
        if (q.state == SCHED_TXQ_INACTIVE || !(q.paused & SCHED_TXQ_PAUSED_SUSPENDED))
            continue;
        q.paused &= (uint8_t)~SCHED_TXQ_PAUSED_SUSPENDED;
        sched_algo_run_scheduler(&q, SCHED_SRC_RESUME);
        if (ctx->started)
            sched_algo_txq_timer_rearm(&q);
    }
    ctx->compl_stats.resumes++;
    ctx->compl_stats.suspended_mask = 0;
    return 0;
}
