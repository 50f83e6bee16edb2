/*
 * The QoS pass of a transmit queue (sched_algo_run_qos_scheduler): the
 * master sort of the downlink and uplink registered lists with their
 * mode qualification, one transmit mode per list, the pass's primary mode
 * (downlink or uplink), the candidate-list selection under the per-mode
 * limits and compatibility rules, the result build, and the per-AC
 * histories later passes read.
 *
 * The round clears the result before each pass and dispatches what the
 * pass leaves in it; a pass without a result leaves user 0 empty.  Every
 * candidate list of the queue is empty when the pass returns.  The BSRP
 * evaluation answers "no BSRP", so an 11ax BSRP, standalone or combined,
 * never goes out; an 11be one combined with a built result gets its
 * users and subchannel pattern from the frequency-domain combination;
 * TWT queues take no candidate step of their own.
 *
 * Runs on "WLAN_SCHED0" inside a round.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_dbg.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_twt.h"
#include "sched/sched_algo_txmode.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u

namespace {

bool ul_mode(uint32_t m) { return m >= 6 && m <= 12; }
bool ofdma_mode(uint32_t m) { return (m >= 4 && m <= 5) || (m >= 8 && m <= 11); }
uint32_t ac_of(const sched_txq_ctxt *q) { return q->category & 3u; }

}  // namespace

/* ---- the uplink user cap --------------------------------------------------------------------------- */

uint32_t sched_algo_qos_ul_user_cap(sched_txq_ctxt *q, sch_result *res)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    const sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    if (p == nullptr || ctx->pdev == nullptr || !(p->flag_byte & SCHED_QOS_PF_UL_PHY_CAP) ||
        !((ac_of(q) & 2u) || p->sawf_en))
        return 0;
    const uint32_t v = ctx->pdev->cur_chan.phy_mode;
    uint32_t idx;
    if (v > 30)
        idx = v - 31;
    else if (v > 23)
        idx = v - 24;
    else if (v > 20)
        idx = v - 21;
    else if (v > 15)
        idx = v - 16;
    else
        return 0;
    const uint8_t *cap = g_sched_qos_run_cfg.phy_cap;
    if (idx >= sizeof(g_sched_qos_run_cfg.phy_cap))
        return 0;
    res->ul_cap_set = 1;
    res->ul_user_cap = cap[idx] < res->max_users ? cap[idx] : res->max_users;
    return 1;
}

/* ---- the BSRP evaluation and combination ------------------------------------------------------------ */

uint32_t sched_algo_bsrp_eval(sched_txq_ctxt *q, uint32_t cap)
{
    (void)q, (void)cap;
    return 255;
}

/* ---- candidate-list selection ------------------------------------------------------------------- */

uint32_t sched_algo_cand_compat_check(sched_txq_ctxt *q, uint32_t mode, const sched_cand_node *first,
                                      const sched_cand_node *n, uint32_t dst_count, uint32_t first_su_trig)
{
    (void)q;
    if (mode >= 13)
        return 1;
    if (ofdma_mode(mode)) {
        const uint32_t c0 = first->flags & SCHED_CN_ML_SIGNED, c1 = n->flags & SCHED_CN_ML_SIGNED;
        if (mode < 12 && c0 != c1)
            return 0;
        if (c0 && c1 && mode >= 8 && dst_count >= g_sched_qos_run_cfg.ml_signed_cnt)
            return 0;
    }
    const bool su_trig = (n->flags & SCHED_CN_SU_TRIG) != 0;
    if (!first_su_trig && !su_trig)
        return 1;
    const bool odd_mode = mode == 0 || mode == 3 || mode == 5 || mode == 7 || mode == 9 || mode == 11;
    return n->bw_class > 2 && dst_count <= 1 && !odd_mode && !(first->flags & SCHED_CN_SU_TRIG_ONLY) ? 1u : 0u;
}

void sched_algo_mbssid_ctrl_frm_option_select(sched_txq_ctxt *q, sched_cand_list *dst, uint32_t cnt1, uint32_t cnt2)
{
    sched_qos_pass *ps = sched_algo_qos_pass(q->pdev_ctxt);
    const uint32_t drop = cnt1 < cnt2 ? 1u : 2u;
    for (sched_cand_node **link = &dst->head; *link != nullptr;) {
        sched_cand_node *n = *link;
        if (n->mbssid_opt != drop) {
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "MBSSID_CTRL_FRM_DBG Peer is not removed since it is a part of both the options \n");
            link = &n->next;
            continue;
        }
        if (drop == 1)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "MBSSID_CTRL_FRM_DBG Option 2 is selected since the peers selected from option 2 is high \n");
        else
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "MBSSID_CTRL_FRM_DBG Option 1 is selected since the peers selected from option 1 is high \n");
        sched_cand_list_unlink(dst, link);
        sched_cand_node_free(ps, n);
    }
}

void sched_algo_cand_link_filter(sched_txq_ctxt *q, sched_cand_list *l)
{
    sched_qos_pass *ps = sched_algo_qos_pass(q->pdev_ctxt);
    uint32_t keep[2] = {0xFFu, 0xFFu};
    uint32_t kept = 0;
    for (const sched_cand_node *n = l->head; n != nullptr && kept < 2; n = n->next)
        if (kept == 0 || keep[0] != (n->link_idx & 7u))
            keep[kept++] = n->link_idx & 7u;
    for (sched_cand_node **link = &l->head; *link != nullptr;) {
        sched_cand_node *n = *link;
        const uint32_t idx = n->link_idx & 7u;
        if (idx == keep[0] || idx == keep[1]) {
            link = &n->next;
            continue;
        }
        sched_cand_list_unlink(l, link);
        sched_cand_node_free(ps, n);
    }
}

void sched_algo_candidate_list_select(sched_txq_ctxt *q, uint32_t now, uint32_t mode)
{
    (void)now;
    sched_txq_pass *tp = sched_algo_txq_pass(q);
    if (tp == nullptr || mode >= SCHED_MODE_NONE)
        return;
    const sched_qos_run_cfg &c = g_sched_qos_run_cfg;
    const bool comb = (mode == 10 || mode == 11) && tp->comb_bsrp;
    sched_cand_list *src = &tp->cl[comb ? SCHED_CL_COMB_SRC : (ul_mode(mode) ? SCHED_CL_UL : SCHED_CL_DL)];
    sched_cand_list *dst = &tp->cl[comb ? SCHED_CL_COMB : SCHED_CL_SEL];
    uint32_t limit = sched_algo_max_users_for_mode(q->pdev_ctxt, mode, q->txq_id);
    if ((mode == 10 || mode == 11) && tp->freq_bsrp && limit > c.comb_cap_ax)
        limit = c.comb_cap_ax;
    if (ofdma_mode(mode) && (src->flags & SCHED_CL_F_SMALL_PAYLOAD) && limit > c.small_payload_cap)
        limit = c.small_payload_cap;
    if (mode == 12 && limit > c.mode12_max)
        limit = c.mode12_max;
    dst->tx_mode = src->tx_mode;
    if (src->tx_mode == 0 || src->count < 2) {
        while (src->head != nullptr) {
            sched_cand_node *n = src->head;
            sched_cand_list_unlink(src, &src->head);
            sched_cand_list_append(dst, n);
        }
        return;
    }
    sched_cand_node *first = src->head;
    sched_cand_list_unlink(src, &src->head);
    sched_cand_list_append(dst, first);
    const uint32_t first_su = (first->flags & SCHED_CN_SU_TRIG) && (mode == 8 || mode == 9) ? 1u : 0u;
    uint32_t opt_cnt[3] = {};
    opt_cnt[first->mbssid_opt % 3u]++;
    for (sched_cand_node **link = &src->head; *link != nullptr && dst->count < limit;) {
        sched_cand_node *n = *link;
        if (!sched_algo_cand_compat_check(q, mode, first, n, dst->count, first_su)) {
            link = &n->next;
            continue;
        }
        sched_cand_list_unlink(src, link);
        sched_cand_list_append(dst, n);
        opt_cnt[n->mbssid_opt % 3u]++;
    }
    if (opt_cnt[1] != 0 && opt_cnt[2] != 0)
        sched_algo_mbssid_ctrl_frm_option_select(q, dst, opt_cnt[1], opt_cnt[2]);
}

/* ---- histories ----------------------------------------------------------------------------------- */

void sched_algo_dl_ofdma_history_update(sched_pdev_ctxt *ctx, uint32_t ac, uint32_t seq_type)
{
    sched_qos_pass *ps = sched_algo_qos_pass(ctx);
    if (ps == nullptr)
        return;
    ac &= 3u;
    ps->hist_ax[ac] = ps->hist_ax[ac] * 2u + (seq_type == 4 ? 1u : 0u);
    ps->hist_be[ac] = ps->hist_be[ac] * 2u + (seq_type == 5 ? 1u : 0u);
    if (g_sched_qos_run_cfg.hist_log) {
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "DL_OFDMA_HISTORY_DBG: num_11ax_dl_ofdma_txop = %u, ac = %u",
                 (uint32_t)__builtin_popcount(ps->hist_ax[ac]),
                 ac);
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "DL_OFDMA_HISTORY_DBG: num_11be_dl_ofdma_txop = %u, ac = %u",
                 (uint32_t)__builtin_popcount(ps->hist_be[ac]),
                 ac);
    }
}

void sched_algo_ul_history_update(sched_pdev_ctxt *ctx, uint32_t ac, uint32_t seq_type)
{
    sched_qos_pass *ps = sched_algo_qos_pass(ctx);
    if (ps == nullptr)
        return;
    ac &= 3u;
    if (seq_type == 9 || seq_type == 10) {
        ps->hist64[ac] = ps->hist64[ac] * 2u + 1u;
        ps->hist64_cnt[ac][0]++;
        ctx->muedca.ul_dec[ac].passes++;
    } else if (seq_type == 7 || seq_type == 8) {
        ps->hist64[ac] = ps->hist64[ac] * 2u;
        ps->hist64_cnt[ac][1]++;
        ctx->muedca.bsrp_pair[ac][1]++;
    }
}

/* ---- the result history -------------------------------------------------------------------------- */

/* The built result's row: each user's id, its share of the TXOP as the
 * PPDU duration, its flags and its RU size at the bandwidth it uses. */
static void result_history_add(sched_pdev_ctxt *ctx, sch_result *res)
{
    sched_result_hist_user u[SCHED_RES_HIST_USERS];
    uint32_t n = 0;
    for (const sched_user_rec *r = sched_algo_result_users(res)->head; r != nullptr && n < SCHED_RES_HIST_USERS;
         r = r->next, n++) {
        u[n].aid = (uint16_t)(r->sw_peer_id & 0xFFFu);
        u[n].ppdu_dur_us = r->txtime_us;
        u[n].flag = r->flags;
        u[n].ru_size = r->ru_size[r->bw_idx % SCHED_BWS];
    }
    sched_algo_result_hist_add(ctx, res->tx_mode, u, n);
    sched_algo_pktlog_result_of(ctx, res);
}

/* ---- the single uplink TID ------------------------------------------------------------------------ */

uint32_t sched_algo_qos_single_ul_tid(sched_txq_ctxt *q, sch_result *inp)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    sched_qos_pdev *p = ctx->qos;
    sched_qos_pass *ps = sched_algo_qos_pass(ctx);
    sched_txq_pass *tp = sched_algo_txq_pass(q);
    sched_qos_list &l = p->txq[q->txq_id % SCHED_TXQS].list[1];
    sched_qos_tid *qt = l.reg_head;
    wal_tid *tid = qt != nullptr ? qt->tid : nullptr;
    tp->dir = 0;
    if (tid == nullptr)
        return 0;
    const uint32_t code = sched_algo_tid_eligibility_fake_sleep(q, tid, inp);
    if (sched_algo_tid_skip(q, nullptr, tid, nullptr, nullptr, code, 1) != 0)
        return 1;
    sched_qos_container *c = l.head;
    if (qt->in_sort & (1u << q->txq_id)) {
        if (c == nullptr || c->qt != qt) {
            cmnos_error_trace_record();
            return 0;
        }
    } else {
        /* The container comes from the master sort of this list. */
        l.flags |= SCHED_QOS_LIST_FULL;
        sched_algo_qos_master_sort(q, inp, 1);
        c = l.head;
        if (c == nullptr || c->qt != qt) {
            cmnos_error_trace_record();
            return 0;
        }
    }
    c->code = (uint8_t)code;
    sched_cand_list *ul = &tp->cl[SCHED_CL_UL];
    sched_cand_list_free(ps, ul);
    sched_cand_node *n = sched_cand_node_alloc(ps);
    if (n == nullptr) {
        cmnos_error_trace_record();
        return 0;
    }
    sched_cand_node_init(n,
                         tid,
                         &c->mode_mask,
                         tid->sw_count + tid->hw_count,
                         (uint32_t)tid->frq.num_mpdus,
                         tid->frq.bytes,
                         c,
                         (uint8_t)code);
    n->avg_txtime_us = n->txtime_us = n->dur_us = sched_algo_tid_dur_est(tid);
    sched_cand_list_append(ul, n);
    ul->flags = 0;
    /* The list takes the lowest uplink mode the TID qualified for. */
    const uint32_t ul_modes = c->mode_mask & 0x3FC0u;
    ul->tx_mode = ul_modes != 0 ? (uint32_t)__builtin_ctz(ul_modes) : SCHED_MODE_NONE;
    return 1;
}

/* ---- the extra TIDs ------------------------------------------------------------------------------ */

void sched_algo_qos_extra_tids_fill(sched_txq_ctxt *q, sch_result *res)
{
    const sched_qos_pdev *p = q->pdev_ctxt->qos;
    res->extra_cnt = 0;
    for (const sched_qos_container *c = p->txq[q->txq_id % SCHED_TXQS].list[0].head;
         c != nullptr && res->extra_cnt < SCH_RESULT_EXTRA_TIDS;
         c = c->next) {
        wal_tid *t = c->qt != nullptr ? c->qt->tid : nullptr;
        if (t != nullptr && (t->sched_state & WAL_TID_SS_REGISTERED))
            res->extra_tidq[res->extra_cnt++] = t;
    }
}

/* ---- debug ---------------------------------------------------------------------------------------- */

void sched_algo_dump_candidate_list(sched_txq_ctxt *q)
{
    const sched_qos_pdev *p = q->pdev_ctxt->qos;
    sched_txq_pass *tp = sched_algo_txq_pass(q);
    if (p == nullptr || tp == nullptr)
        return;
    const sched_qos_txq &xq = p->txq[q->txq_id % SCHED_TXQS];
    for (uint32_t type = 0; type < SCHED_QOS_LISTS; type++) {
        const sched_qos_list &l = xq.list[type];
        if (l.flags & SCHED_QOS_LIST_FULL) {
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "SCHED_ALGO_DBG: QOS Sched list type %u num entries %lu \n",
                     type,
                     l.reg_count);
            for (const sched_qos_tid *qt = l.reg_head; qt != nullptr; qt = qt->next)
                WLAN_LOG(SCHED_LOG_MODULE,
                         SCHED_LOG_INFO,
                         "SCHED_ALGO_DBG: peer 0x%lu.%d ",
                         qt->sw_peer_id,
                         qt->tid != nullptr ? WAL_TID_NO(qt->tid) : 0u);
            WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "SCHED_ALGO_DBG: null \n\n");
        }
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "SCHED_ALGO_DBG: tidq container list type %d num entries %lu \n",
                 type,
                 l.count);
        for (const sched_qos_container *c = l.head; c != nullptr; c = c->next) {
            const sched_qos_tid *qt = c->qt;
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "SCHED_ALGO_DBG: sched_algo_dump_candidate_list sw_peer_id: 0x%lu, tid_num: %d, list: %d, "
                     "super_cycle: %d",
                     qt != nullptr ? qt->sw_peer_id : 0xFFFFu,
                     qt != nullptr && qt->tid != nullptr ? WAL_TID_NO(qt->tid) : 0u,
                     type,
                     0u);
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "SCHED_ALGO_DBG: sched_algo_dump_candidate_list weight[0]: %d, weight[1]: %d, weight[2]: %d, "
                     "weight[3]: %d, rtxop: %d",
                     (int32_t)c->vec[0],
                     (int32_t)c->vec[1],
                     (int32_t)(c->vec[3] * 10000.0f),
                     (int32_t)c->vec[4],
                     qt != nullptr ? (int32_t)(qt->rtxop * 1000.0f) : 0);
        }
        const sched_cand_list &cl = tp->cl[type];
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "SCHED_ALGO_DBG: candidate tid list type %d num entries %lu \n",
                 type,
                 cl.count);
        for (const sched_cand_node *n = cl.head; n != nullptr; n = n->next) {
            const qcache_peer *e = n->tidq != nullptr ? n->tidq->owner : nullptr;
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "SCHED_ALGO_DBG: peer 0x%lu.%d",
                     e != nullptr ? (uint32_t)e->sw_peer_id : 0xFFFFu,
                     n->tid_num);
        }
    }
}

/* ---- the pass ------------------------------------------------------------------------------------- */

namespace {

void free_pass_lists(sched_qos_pass *ps, sched_txq_pass *tp)
{
    for (sched_cand_list &l : tp->cl)
        sched_cand_list_free(ps, &l);
}

void bsr_counts(const sched_qos_pdev *p, const sched_txq_ctxt *q, uint32_t *ax, uint32_t *be)
{
    *ax = *be = 0;
    for (const sched_qos_container *c = p->txq[q->txq_id % SCHED_TXQS].list[1].head; c != nullptr; c = c->next) {
        *ax += (c->flags & 8u) ? 1u : 0u;
        *be += (c->flags & 16u) ? 1u : 0u;
    }
    *ax = *ax < 4u ? *ax : 4u;
    *be = *be < 4u ? *be : 4u;
}

/* Whether the uplink list's best 11be-BSRP-eligible TID ranks above its
 * best 11ax-eligible one: the container list runs from the greatest
 * metric vector down, so the first of each kind is its best. */
bool bsr_best_be_greater(const sched_qos_pdev *p, const sched_txq_ctxt *q)
{
    const sched_qos_container *ax = nullptr, *be = nullptr;
    for (const sched_qos_container *c = p->txq[q->txq_id % SCHED_TXQS].list[1].head; c != nullptr; c = c->next) {
        if (ax == nullptr && (c->flags & 8u))
            ax = c;
        if (be == nullptr && (c->flags & 16u))
            be = c;
    }
    return ax != nullptr && be != nullptr && sched_algo_qos_metric_greater(be->vec, ax->vec, p->n_metrics);
}

}  // namespace

uint32_t sched_algo_qos_bsrp_turn(sched_txq_ctxt *q, sch_result *res, uint32_t mode)
{
    sched_qos_pass *ps = sched_algo_qos_pass(q->pdev_ctxt);
    sched_txq_pass *tp = sched_algo_txq_pass(q);
    if (ps == nullptr || tp == nullptr || q->pdev_ctxt->qos == nullptr)
        return mode;
    uint32_t ax, be;
    bsr_counts(q->pdev_ctxt->qos, q, &ax, &be);
    if (g_sched_qos_run_cfg.freq_bsrp_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "freq_bsrp_dbg: AC : %d num_ax_bsr_elig_users : %d num_be_bsr_elig_users : %d primary_tx_mode : %d",
                 ac_of(q),
                 ax,
                 be,
                 mode);
    if (q->txq_id > 3 || tp->freq_bsrp != 1 || (ax == 0 && be == 0))
        return mode;
    /* Modes 1 and 13 and no mode take a standalone BSRP turn, the other
     * downlink modes a combined one; an uplink mode follows the
     * combine-with-uplink byte, except a primary that is itself a BSR poll
     * (10 or 11): nothing combines with it, so its own uplink candidates
     * stay its selection's source and the poll goes out. */
    const bool dl = mode <= 5 || mode == 13;
    const bool poll = mode == 10 || mode == 11;
    if ((mode <= 5 && mode != 1) || (ul_mode(mode) && !poll && g_sched_qos_run_cfg.comb_with_ul))
        tp->comb_bsrp = 1;
    else
        tp->standalone_bsrp = ac_of(q) == 0 ? 1u : 0u;
    if (!tp->standalone_bsrp)
        return mode;
    sched_cand_list_free(ps, &tp->cl[SCHED_CL_UL]);
    if (dl) {
        (void)sched_algo_build_candidate_list(q, res, SCHED_LIST_UL, mode, SCHED_BUILD_BSR_ONLY);
        return mode;
    }
    uint32_t kind = be != 0 && ax == 0 ? 11u : 10u;
    if (ax != 0 && be != 0)
        kind = bsr_best_be_greater(q->pdev_ctxt->qos, q) ? 11u : 10u;
    uint32_t flags = 8;
    if (kind == 10) {
        const uint32_t a = sched_algo_bsrp_eval(q, ax);
        if (a == 255)
            return SCHED_MODE_NONE;
        flags |= a;
    }
    (void)sched_algo_build_candidate_list(q, res, SCHED_LIST_UL, kind, flags);
    return tp->cl[SCHED_CL_UL].count != 0 ? kind : SCHED_MODE_NONE;
}

uint32_t sched_algo_comb_bsrp_mode_select(sched_txq_ctxt *q, const sch_result *res, uint32_t ax, uint32_t be)
{
    const uint32_t m = res->tx_mode;
    const wal_tid *t0 = res->user_tidq[0];
    const bool be_seq =
        m == 3 || m == 5 || m == 7 || m == 9 || m == 11 || (m == 0 && t0 != nullptr && sched_algo_tid_ul_type(t0) == 3);
    if (be_seq) {
        if (be != 0 && g_sched_qos_run_cfg.freq_bsrp_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "freq_bsrp_dbg: Puncturing enabled, combining 11be BSRP with 11be sequence");
        return be != 0 ? 11u : SCHED_MODE_NONE;
    }
    if (ax == 0 && be == 0)
        return SCHED_MODE_NONE;
    if (ax == 0)
        return 11;
    if (be == 0)
        return 10;
    return bsr_best_be_greater(q->pdev_ctxt->qos, q) ? 11u : 10u;
}

uint32_t sched_algo_comb_bsrp_build_flags(uint32_t cap)
{
    return cap < 4 && (g_sched_qos_run_cfg.comb_bsrp_opt & 1u) ? SCHED_BUILD_BSRP_CAP : SCHED_BUILD_BSR_ONLY;
}

/* The BSR poll combined with a built result: its kind (above); an 11ax
 * poll needs the BSRP evaluation.  The candidates go to the
 * combined-BSRP list and from there to the frequency-domain
 * combination. */
void sched_algo_comb_bsrp_append(sched_txq_ctxt *q, sch_result *res)
{
    sched_txq_pass *tp = sched_algo_txq_pass(q);
    uint32_t ax, be;
    bsr_counts(q->pdev_ctxt->qos, q, &ax, &be);
    const uint32_t kind = sched_algo_comb_bsrp_mode_select(q, res, ax, be);
    if (kind == SCHED_MODE_NONE) {
        if (g_sched_qos_run_cfg.freq_bsrp_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "freq_bsrp_dbg: Selected sched_tx_mode not 11ax/11be UL BSR, hence not doing combined BSRP");
        return;
    }
    const sched_qos_run_cfg &c = g_sched_qos_run_cfg;
    const uint32_t cap =
        kind == 10 ? (ax < c.comb_cap_ax ? ax : c.comb_cap_ax) : (be < c.comb_cap_be ? be : c.comb_cap_be);
    uint32_t flags = sched_algo_comb_bsrp_build_flags(cap);
    if (kind == 10) {
        const uint32_t a = sched_algo_bsrp_eval(q, cap);
        if (a == 255)
            return;
        flags |= a;
    }
    (void)sched_algo_build_candidate_list(q, res, SCHED_LIST_UL, kind, flags);
    sched_algo_candidate_list_select(q, res->time_ms, kind);
    sched_cand_list *l = &tp->cl[SCHED_CL_COMB];
    if (g_sched_qos_run_cfg.freq_bsrp_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "freq_bsrp_dbg: combined_type : AC: %d candidate_list_entries : %d, sched_tx_mode = %d ",
                 ac_of(q),
                 l->count,
                 kind);
    if (l->count != 0 && l->tx_mode != SCHED_MODE_NONE)
        (void)sched_algo_freq_comb(q, res, l);
}

namespace {

/* A built result as the dispatch takes it. */
void result_finish(sched_txq_ctxt *q, sch_result *res)
{
    res->txop_limit[0] = res->txop_limit[1] = g_sched_round_cfg.txop_limit;
    res->single_user = res->num_users <= 1 ? 1u : 0u;
    if (res->max_ppdus == 0)
        res->max_ppdus = g_sched_qos_run_cfg.ppdu_cap;
    res->ppdu_dur_us = res->round_txop[0];
    sched_algo_aggr_size_calc(res);
    (void)q;
}

}  // namespace

void sched_algo_run_qos_scheduler(sched_txq_ctxt *q, sch_result *res, uint32_t space)
{
    (void)space;
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    sched_qos_pass *ps = sched_algo_qos_pass(ctx);
    if (p == nullptr || ps == nullptr)
        return;
    sched_txq_pass *tp = &ps->txq[q->txq_id % SCHED_TXQS];
    const sched_qos_run_cfg &c = g_sched_qos_run_cfg;
    if (p->cached_scheme_cnt != p->scheme_cnt && p->preset_valid)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "SCHED_DBG : sched_scheme change pdev_ctxt_scheme_cnt %d, pdev_scheme_cnt %d",
                 p->cached_scheme_cnt,
                 p->scheme_cnt);
    res->max_ppdus = c.ppdu_cap;
    res->candidates = 1;
    tp->bsrp_pass_cnt = 0;
    tp->pass_cnt = 0;
    sched_algo_reset_mode_candidates(ctx);
    sched_algo_txop_limits_set(q, res, 0);
    sched_qos_txq &xq = p->txq[q->txq_id % SCHED_TXQS];
    (void)sched_algo_qos_ul_user_cap(q, res);
    /* Frequent BSRP on the access-category queues. */
    if (q->txq_id <= 3 && c.freq_bsrp_en) {
        tp->freq_bsrp = c.freq_bsrp_mode == 14 ? 1u : 0u;
        if (c.min_ul_en && xq.list[1].reg_count < c.min_ul_tids)
            tp->freq_bsrp = 0;
        tp->comb_bsrp = tp->standalone_bsrp = 0;
    }
    if (p->atf.preset)
        sched_algo_burst_mode_update(&p->atf);
    bool ul_only = false;
    if (c.ul_bit2 && xq.list[1].reg_count == 1 && !p->sawf_en)
        ul_only = sched_algo_qos_single_ul_tid(q, res) != 0;
    const uint32_t pdev_id = ctx->pdev != nullptr ? ctx->pdev->mac_id : 0u;
    for (uint32_t list = 0; list < SCHED_QOS_LISTS; list++) {
        if (ul_only)
            break;
        if (list == 1 && !(c.ul_qos_en && ((c.ul_pdev_mask >> pdev_id) & 1u)))
            break;
        tp->dir = (uint8_t)list;
        sched_algo_qos_master_sort(q, res, list);
        (void)sched_algo_select_tx_mode(q, res, tp->comb_bsrp ? 0xC00u : 0u, 0, 0, list);
    }
    /* The restricted-TWT queue offers the TIDs its SPs did not name when
     * the named ones have nothing to send. */
    if (q->txq_id == SCHED_TXQ_TWT_LAST)
        twt_sched_algo_qos(q, res);
    if (c.dbg && ((c.dbg_txq_mask >> q->txq_id) & 1u)) {
        sched_algo_dump_mode_candidates(ctx);
        sched_algo_dump_candidate_list(q);
    }
    sched_algo_pktlog_qos_lists(q);
    uint32_t mode = sched_algo_pick_dl_or_ul(q);
    if (res->pass_user_limit == 1 && mode != SCHED_MODE_NONE)
        mode = ul_mode(mode) ? SCHED_MODE_NONE : 0u;
    mode = sched_algo_qos_bsrp_turn(q, res, mode);
    if (mode != SCHED_MODE_NONE)
        tp->mode_cnt[ul_mode(mode) ? 1 : 0][mode]++;
    tp->dir = ul_mode(mode) ? 1u : 0u;
    if (mode == SCHED_MODE_NONE) {
        if (g_sched_round_cfg.twt_dbg_log && (q->txq_id == 1 || (q->txq_id >= 13 && q->txq_id <= 15)))
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "twt_dbg: twt_sched_algo_qos returned (CL empty): txqid=%d",
                     q->txq_id);
        free_pass_lists(ps, tp);
        if (sched_algo_qos_atf_active(p))
            sched_atf_idle_update(q, 1);
        return;
    }
    sched_cand_list *src = &tp->cl[ul_mode(mode) ? SCHED_CL_UL : SCHED_CL_DL];
    if (mode == 3 || mode == 5)
        sched_algo_cand_link_filter(q, src);
    if (mode == 1 || mode == 2) {
        free_pass_lists(ps, tp);
        return;
    }
    if (mode == 10 || mode == 11)
        tp->bsrp_passes++;
    sched_algo_candidate_list_select(q, res->time_ms, mode);
    if (tp->cl[SCHED_CL_SEL].count != 0) {
        const int32_t r = sched_algo_qos_build_result(q, mode, res, res);
        if (r != 0) {
            sched_algo_free_result_lists(ctx, res);
            memset(res->user_tidq, 0, sizeof(res->user_tidq));
            res->num_users = 0;
        } else {
            if (tp->comb_bsrp && mode != 10 && mode != 11 && q->txq_id <= 3)
                sched_algo_comb_bsrp_append(q, res);
            if (tp->dir == 1)
                sched_algo_ul_history_update(ctx, ac_of(q), res->seq_type);
            sched_algo_dl_ofdma_history_update(ctx, ac_of(q), res->seq_type);
            result_history_add(ctx, res);
            sched_algo_qos_extra_tids_fill(q, res);
            result_finish(q, res);
            sched_algo_flush_list_add(res);
        }
    }
    free_pass_lists(ps, tp);
    if (sched_algo_qos_atf_active(p))
        sched_atf_idle_update(q, res->num_users == 0 ? 1u : 0u);
}
