/*
 * Uplink and transmit-mode eligibility: the scheduling mode of a round
 * (whether it is an uplink opportunity), whether an uplink TID (25-28,
 * one per access category) may be triggered now, the smart basic
 * trigger's service interval, and whether a TID whose class code the
 * downlink eligibility computed may join a transmission of a given
 * transmit mode.
 *
 * The uplink TID check applies the peer's uplink permission (its
 * allow-data bit), the uplink pending-command limit, the small-backlog
 * rule on the peer's reported uplink queue of the TID's access category,
 * the rules of the scheduling modes and the buffer-status timeout, which
 * lets an uplink round poll a TID with a BSRP once its category's timeout
 * passed since its last poll (sched_algo_bsr_timeout_check); the peer's
 * uplink state bits, WMM trigger switches, TWT uplink flows and the smart
 * basic trigger's timing are not kept by this image and refuse nothing.  Of the transmit modes, the single-user modes (0 and 12)
 * follow the class code; the uplink OFDMA modes (8 to 11) pass
 * sched_algo_ul_mu_disable_check, which takes the peer's trigger
 * capability byte as its uplink OFDMA capability: HE Triggers for modes
 * 8 and 10, EHT ones for modes 9 and 11.  DL OFDMA (4 HE, 5 EHT) takes a TID of class 16
 * whose peer has the generation's capability, unless its completions came
 * back empty four times in a row, its MU completions failed four times in
 * a row (with the MU fail-streak switch), it has a command pending with
 * little queued (with the low-queue option), its AC's channel-access
 * latency switched DL OFDMA off, or (unless the caller's flag says
 * otherwise) it has more than 500 MPDUs pending; the node's OFDMA flags and DL OFDMA
 * performance state, the trigger-kind masks and the group check are not
 * kept and refuse nothing.  Uplink MU-MIMO (6, 7) is refused because no
 * peer's MU-MIMO capability is kept.  With SAWF on, a mode the service
 * classes of a SAWF or uplink TID forbid (sched_algo_sawf_mode_disabled)
 * is refused after these checks passed: an uplink TID's by the flags of
 * its uplink queue state; a downlink SAWF TID's queues carry no
 * statistics record (no served bytes), so their classes refuse no
 * downlink mode.
 *
 * Runs on "WLAN_SCHED0"; it changes only the contexts' last-uplink-round
 * times and counters.
 */
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_sawf_weight.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_vdev.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u

namespace {

constexpr uint32_t k_twt_first = 13u, k_twt_last = 15u;

bool twt_ctx(const sched_txq_ctxt *q) { return q->txq_id >= k_twt_first && q->txq_id <= k_twt_last; }

uint32_t store_mode(sched_txq_ctxt *q, sch_result *res, uint32_t mode)
{
    q->sched_mode = (uint8_t)mode;
    if (res != nullptr)
        res->sched_mode = (uint8_t)mode;
    return mode;
}

/* Whether q's QoS lists hold uplink TIDs. */
bool qos_serves_uplink(const sched_txq_ctxt *q)
{
    const sched_pdev_ctxt *ctx = q->pdev_ctxt;
    return ctx != nullptr && ctx->qos != nullptr && q->txq_id < SCHED_TXQS &&
           ctx->qos->txq[q->txq_id].list[1].reg_count != 0;
}

/* Whether the uplink period passed since q's last uplink round. */
bool period_passed(const sched_txq_ctxt *q, uint64_t now)
{
    return now >= q->ul_round_us && now - q->ul_round_us >= g_sched_elig_cfg.ul_period_us;
}

}  // namespace

uint32_t sched_algo_ul_tid_to_ac(uint32_t tidno) { return tx_send_ul_tid_ac(tidno); }

uint32_t sched_algo_ul_period_due(sched_txq_ctxt *q, sch_result *res)
{
    (void)res;
    if (q == nullptr || q->txq_id > 3)
        return 0;
    const uint64_t now = cmnos_time_us();
    if (!period_passed(q, now))
        return 0;
    q->ul_round_us = now;
    return 1;
}

uint32_t sched_algo_sched_mode_select(sched_txq_ctxt *q, sch_result *res)
{
    if (q == nullptr)
        return SCHED_MODE_SELECT_NONE;
    const uint64_t now = cmnos_time_us();
    const uint32_t m = g_sched_elig_cfg.ul_sched_mode;
    if (m == 6 || m == 7) {
        q->ul_round_us = now;
        return store_mode(q, res, 1);
    }
    if (m == 8 || m == 9 || m == 10 || m == 11) {
        if (m >= 10 && twt_ctx(q))
            return store_mode(q, res, 1);
        if (q->category == 3 && period_passed(q, now)) {
            q->ul_round_us = now;
            return store_mode(q, res, m <= 9 ? 3u : 2u);
        }
        return store_mode(q, res, SCHED_MODE_SELECT_NONE);
    }
    if (m == 14) {
        if (q->sched_policy != SCHED_POLICY_QOS)
            return store_mode(q, res, sched_algo_ul_period_due(q, res) ? 2u : 3u);
        /* A QoS context with uplink TIDs registered has its uplink rounds
         * (the TWT contexts excepted). */
        if (!twt_ctx(q) && qos_serves_uplink(q))
            return store_mode(q, res, sched_algo_ul_period_due(q, res) ? 2u : 1u);
        return store_mode(q, res, 1);
    }
    return store_mode(q, res, SCHED_MODE_SELECT_NONE);
}

uint32_t sched_algo_ul_check_eligibility(sched_txq_ctxt *q, wal_tid *tid, const sch_result *res)
{
    if (q == nullptr || tid == nullptr)
        return SCHED_TID_UL_NOT_NOW;
    const sched_algo_elig_cfg &c = g_sched_elig_cfg;
    /* Step 2: the peer must be allowed uplink (its uplink state is 0). */
    const qcache_peer *e = tid->owner;
    if (e == nullptr || !(__atomic_load_n(&e->qpeer_flags, __ATOMIC_RELAXED) & QPEER_F_DATA_ALLOWED))
        return SCHED_TID_UL_OFF_LOW;
    /* Step 4: the pending-command limit, before any timing test. */
    const uint32_t n_pend = __atomic_load_n(&tid->sched_cmds, __ATOMIC_RELAXED);
    if (n_pend >= c.ul_pending_limit)
        return SCHED_TID_UL_PENDING;
    const bool ul_twt_mode = c.ul_sched_mode == 14;
    const uint32_t mode = res != nullptr ? res->sched_mode : q->sched_mode;
    /* Step 7: a small backlog waits for its pending command. */
    const uint32_t backlog = sched_algo_tid_queued_frames(tid, 0);
    if (c.small_backlog_opt && backlog <= c.small_backlog_limit && n_pend != 0)
        return SCHED_TID_UL_SMALL;
    /* A deterministic basic trigger due is sent whatever the backlog. */
    if (mode >= 1 && mode <= 3 && sched_algo_ul_deter_due(q, tid, res != nullptr ? res->time_ms : 0u))
        return SCHED_TID_ELIG16;
    /* Step 11: the basic-trigger modes. */
    if (mode == 1 || mode == 3) {
        if (!ul_twt_mode || backlog != 0)
            return SCHED_TID_ELIG16;
        if (mode == 3)
            return SCHED_TID_UL_NOT_NOW;
    } else if (mode != 2) {
        return SCHED_TID_UL_NOT_NOW;
    }
    /* Steps 14 and 15: frames already queued in the uplink TWT mode wait;
     * otherwise an uplink round polls a TID whose buffer status is due. */
    if (ul_twt_mode && backlog != 0)
        return SCHED_TID_UL_QUEUED;
    if (sched_algo_bsr_timeout_check(q, tid, res))
        return SCHED_TID_ELIG16;
    return ul_twt_mode ? SCHED_TID_UL_NOT_NOW : SCHED_TID_ELIG16;
}

uint32_t sched_algo_ul_deter_due(sched_txq_ctxt *q, const wal_tid *tid, uint32_t now_ms)
{
    uint32_t si_ms = 0;
    const uint32_t state = tid != nullptr ? wal_rx_ul_deter_trig_wanted(tid, &si_ms) : WAL_RX_UL_DETER_NONE;
    if (state == WAL_RX_UL_DETER_DUE)
        return 1;
    if (state != WAL_RX_UL_DETER_OUTSTANDING || q == nullptr)
        return 0;
    const sched_qos_tid *qt = sched_algo_qos_tid_find(q->pdev_ctxt, tid);
    if (qt == nullptr)
        return 0;
    const uint32_t wait = si_ms != 0 ? si_ms : g_sched_elig_cfg.ul_period_us / 1000u;
    const uint32_t since = (int32_t)(now_ms - qt->deter_ms) > 0 ? now_ms - qt->deter_ms : 0u;
    return since >= wait ? 1u : 0u;
}

uint32_t sched_algo_bsr_timeout_check(sched_txq_ctxt *q, wal_tid *tid, const sch_result *res)
{
    if (q == nullptr || tid == nullptr || twt_ctx(q))
        return 0;
    const sched_algo_elig_cfg &c = g_sched_elig_cfg;
    const sched_qos_tid *qt = sched_algo_qos_tid_find(q->pdev_ctxt, tid);
    if (qt == nullptr || __atomic_load_n(&tid->sched_cmds, __ATOMIC_RELAXED) != 0)
        return 0;
    const uint32_t now = res != nullptr ? res->time_ms : (uint32_t)cmnos_time_ms();
    const uint32_t mode = res != nullptr ? res->sched_mode : q->sched_mode;
    /* A clock behind the reference counts no time. */
    const uint32_t elapsed = (int32_t)(now - qt->poll_ms) > 0 ? now - qt->poll_ms : 0u;
    const uint32_t timeout = tid->ul_timeout_ms + (mode == 2 ? c.bsr_mode2_extra_ms : 0u);
    if (elapsed < timeout)
        return 0;
    /* The station's own last report of the category. */
    const qcache_peer *e = tid->owner;
    const peer_ul_state *st = e != nullptr ? wal_rx_ul_state_of(e->sw_peer_id) : nullptr;
    const uint32_t ac = sched_algo_ul_tid_to_ac(WAL_TID_NO(tid));
    const ul_tid_state *r = st != nullptr && ac < WAL_RX_UL_ACS ? st->ac[ac] : nullptr;
    if (r != nullptr && r->last_report_ms != 0) {
        const uint32_t since = (int32_t)(now - r->last_report_ms) > 0 ? now - r->last_report_ms : 0u;
        if ((uint64_t)since * 1000u < c.bsr_min_interval_us)
            return 0;
    }
    return 1;
}

void sched_algo_smart_trig_service_interval(uint64_t rate, uint32_t size, uint32_t *interval_ms, uint32_t *exp_bytes)
{
    uint32_t iv = 0, bytes = 0;
    /* A rate of 0 chooses nothing: the caller resets the smart trigger. */
    if (rate != 0) {
        const float p = (float)size / 1500.0f;
        const float threshold = p >= 1.0f ? 1.5f : 1.5f * p;
        for (uint32_t cand = 10; cand <= 30; cand += 10) {
            const float x = p * (float)cand * 1000.0f / (float)rate;
            if (x > threshold) {
                iv = cand;
                const float b = x * 1500.0f;
                bytes = b >= 4294967040.0f ? 0xFFFFFFFFu : (uint32_t)b;
                break;
            }
        }
    }
    if (interval_ms != nullptr)
        *interval_ms = iv;
    if (exp_bytes != nullptr)
        *exp_bytes = bytes;
}

uint32_t sched_algo_ul_mu_disable_check(wal_tid *tid, uint32_t cls, uint32_t tx_mode)
{
    const sched_algo_elig_cfg &c = g_sched_elig_cfg;
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    const wal_peer *peer = e != nullptr ? e->peer : nullptr;
    if (!sched_algo_dl_eligible_code(cls) || !c.ul_ofdma_en || peer == nullptr)
        return 0;
    /* The peer answers HE Triggers (modes 8 and 10) or EHT ones (9 and
     * 11) as its trigger-capability byte says. */
    const uint8_t trig = e->data != nullptr ? e->data[WAL_PEER_DATA_TRIG_CAP_OFF] : 0u;
    uint32_t peer_cap = 0;
    if (tx_mode == 8 || tx_mode == 10)
        peer_cap = (trig & WAL_PEER_TRIG_CAP_HE) ? 1u : 0u;
    else if (tx_mode == 9 || tx_mode == 11)
        peer_cap = (trig & WAL_PEER_TRIG_CAP_EHT) ? 1u : 0u;
    const uint32_t ok = peer_cap && cls == SCHED_TID_ELIG16 ? 1u : 0u;
    if (c.ul_disable_log)
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "UL_MU_DISABLE_DBG - UL OFDMA Trig Eligibility = %u", ok);
    return ok;
}

namespace {

/* DL OFDMA needs an HE peer (mode 4) or an EHT peer (mode 5), as the
 * peer's capability byte (or its HE OMI capability) says. */
bool dl_ofdma_capable(const wal_tid *tid, uint32_t tx_mode)
{
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    if (e == nullptr || e->peer == nullptr || e->data == nullptr)
        return false;
    const uint8_t cap = e->data[WAL_PEER_DATA_CAP_OFF];
    if (tx_mode == 5)
        return (cap & WAL_PEER_CAP_EHT) != 0;
    return (cap & WAL_PEER_CAP_HE_ANY) != 0 || (e->peer->omi_caps & WAL_PEER_OMI_CAP_HE) != 0;
}

}  // namespace

uint32_t sched_algo_dl_ofdma_eligible(wal_tid *tid, uint32_t tx_mode, uint32_t cls, uint32_t flag)
{
    sched_algo_elig_cfg &c = g_sched_elig_cfg;
    if (!(c.tx_mode_opt & SCHED_TXM_OPT_DL_OFDMA) || tid == nullptr)
        return 0;
    const uint32_t ac = WAL_TID_AC(tid) > 3 ? 0u : WAL_TID_AC(tid);
    /* The AC's latency-based DL OFDMA state is counted. */
    const sched_pdev_ctxt *ctx = sched_algo_tid_pdev_ctxt(tid);
    const uint32_t lat_state = ctx != nullptr ? ctx->chan_lat[ac].chan_acc_lat_based_dlofdma_state : 0u;
    if (lat_state <= SCHED_DLOFDMA_PENDING)
        c.dl_ofdma_lat_state_ac[lat_state][ac]++;
    /* The peer's capability for the generation; a peer without it only
     * with the option that grants it anyway. */
    const bool cap = dl_ofdma_capable(tid, tx_mode) || (c.tx_mode_opt & SCHED_TXM_OPT_DL_NO_CAP);
    /* Streaks of completions with nothing enqueued and of fully failed MU
     * completions. */
    const uint32_t w = sched_algo_tid_compl_word(tid);
    const bool empty =
        (c.tx_mode_opt & SCHED_TXM_OPT_EMPTY_STREAK) && ((w >> SCHED_TCW_EMPTY_SHIFT) & 0xFu) >= SCHED_DL_OFDMA_STREAK;
    const bool mu_fail = g_sched_compl_cfg.mu_fail_streak_en && (c.tx_mode_opt & SCHED_TXM_OPT_DL_RESTRICT) &&
                         ((w >> SCHED_TCW_MUFAIL_SHIFT) & 0xFu) >= SCHED_DL_OFDMA_STREAK;
    if (mu_fail)
        c.dl_ofdma_mu_fail_ac[ac]++;
    c.dl_ofdma_calls++;
    if (!sched_algo_dl_eligible_code(cls)) {
        c.dl_ofdma_cls_refused++;
        return 0;
    }
    /* A TID with a command pending whose queue holds little. */
    bool lowq = false;
    if ((c.lowq_opt & SCHED_LOWQ_OPT_DL) && __atomic_load_n(&tid->sched_cmds, __ATOMIC_RELAXED) != 0 &&
        __atomic_load_n(&tid->frq.bytes, __ATOMIC_RELAXED) + tx_send_tid_tqm_bytes(tid) <= c.dl_lowq_bytes) {
        lowq = true;
        c.dl_ofdma_lowq_ac[ac]++;
    }
    const uint32_t ok = cap && !empty && !mu_fail && cls == SCHED_TID_ELIG16 ? 1u : 0u;
    if (cls != SCHED_TID_ELIG16) {
        c.dl_ofdma_cls16_refused++;
        c.dl_ofdma_cls16_refused_ac[ac]++;
    }
    if (!cap)
        c.dl_ofdma_no_cap++;
    if (empty) {
        c.dl_ofdma_empty_streak++;
        c.dl_ofdma_empty_streak_ac[ac]++;
    }
    if (!ok || lowq)
        return 0;
    /* An AC whose channel-access latency switched DL OFDMA off. */
    if (lat_state == SCHED_DLOFDMA_DISABLED)
        return 0;
    /* A TID with more frames than the limit (its MPDUs pending, or its
     * queued MSDUs by the setting) stays out unless the caller asks
     * without it. */
    if (flag == 0) {
        const uint32_t frames =
            c.dl_frame_sel ? (uint32_t)tid->num_mpdus_pending : __atomic_load_n(&tid->sw_count, __ATOMIC_RELAXED);
        if (frames > c.dl_frame_limit) {
            c.dl_ofdma_frames_refused++;
            return 0;
        }
    }
    return 1;
}

namespace {

/* Whether the service classes of tid forbid tx_mode while the pdev's SAWF
 * is on: for a TID the master sort found SAWF queues on, by its queues'
 * classes; for an uplink TID, by the flags of its uplink queue state. */
bool sawf_forbids(wal_tid *tid, uint32_t tx_mode)
{
    sched_pdev_ctxt *ctx = sched_algo_tid_pdev_ctxt(tid);
    const sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    if (p == nullptr || !p->sawf_en)
        return false;
    const sched_qos_tid *qt = sched_algo_qos_tid_find(ctx, tid);
    const uint32_t no = WAL_TID_NO(tid);
    const bool ul = no >= WAL_TID_UL_FIRST && no <= WAL_TID_UL_LAST;
    const bool sawf_tid = ul || (qt != nullptr && (qt->word & SCHED_QT_SAWF));
    if (!sawf_tid)
        return false;
    uint32_t ul_flags = 0;
    if (ul) {
        const peer_ul_state *st = tid->owner != nullptr ? wal_rx_ul_state_of(tid->owner->sw_peer_id) : nullptr;
        const uint32_t ac = sched_algo_ul_tid_to_ac(no);
        const ul_tid_state *r = st != nullptr && ac < WAL_RX_UL_ACS ? st->ac[ac] : nullptr;
        ul_flags = r != nullptr ? r->flags : 0u;
    }
    sched_sawf_tid view;
    sched_sawf_msduq q[SCHED_SAWF_MSDUQS];
    sched_sawf_class cls[SCHED_SAWF_MSDUQS];
    const bool dl = tx_mode == 1 || tx_mode == 2 || tx_mode == 4 || tx_mode == 5;
    if (dl)
        (void)sched_sawf_tid_view(tid, &view, q, cls);
    return sched_algo_sawf_mode_disabled(1, 1, dl ? &view : nullptr, tx_mode, ul_flags) != 0;
}

}  // namespace

uint32_t sched_algo_tx_mode_eligible(wal_tid *tid, uint32_t tx_mode, uint32_t cls, uint32_t flag)
{
    uint32_t ok;
    switch (tx_mode) {
    case 0:
    case 12: return sched_algo_dl_eligible_code(cls) ? 1u : 0u;
    case 4:
    case 5: ok = sched_algo_dl_ofdma_eligible(tid, tx_mode, cls, flag); break;
    case 6:
    case 7: return 0;
    case 8:
    case 9:
    case 10:
    case 11: ok = sched_algo_ul_mu_disable_check(tid, cls, tx_mode); break;
    default:
        g_sched_elig_cfg.tx_mode_invalid++;
        cmnos_error_trace_record();
        return 0;
    }
    if (ok && sawf_forbids(tid, tx_mode)) {
        g_sched_elig_cfg.sawf_mode_refused++;
        return 0;
    }
    return ok;
}
