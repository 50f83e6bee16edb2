/*
 * The QoS result builder: after the pass has moved the entries of its
 * chosen mode into the selected candidate list, sched_algo_qos_build_result
 * turns them into the pass's sch_result: a user record (and, for a
 * multi-user or uplink result, an RU record) per candidate, the
 * multi-link and MU checks, the RU allocation of the OFDMA modes, the SU
 * fallback of a result that cannot stay multi-user, the PPDU count of an
 * SU result and the pruning of a DL SU burst.
 *
 * Every way out releases the candidate list; a failure (-1) or a rejected
 * mode (14) leaves the user and RU records to the caller's release of
 * the result, which returns them to their pools, so the node, user and RU
 * pools stand where they stood before the build.  A DL SU or DL MU-MIMO
 * result's beamformees go through the beamforming preparation last
 * (sched_txbf_qos_result), which marks the users a stored sounding record
 * steers and sounds those that need one.  The TWT service histograms
 * take no part; an uplink result counts one PPDU, and only mode 12 of the
 * uplink modes asks the RU allocator.
 *
 * Runs on "WLAN_SCHED0" inside a QoS pass.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/ru_alloc.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_rr.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_tbr.h"
#include "sched/sched_algo_twt.h"
#include "sched/sched_algo_txmode.h"
#include "sched/sched_algo_ul_ppdu.h"
#include "sched/sched_txbf_prep.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_rc_pdev.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u

namespace {

bool ul_mode(uint32_t m) { return m >= 6 && m <= 12; }

constexpr uint32_t k_g_fallback_clear =
    SCH_RES_G_STATS3 | SCH_RES_G_STATS4 | SCH_RES_G_SURU10 | SCH_RES_G_RU11 | SCH_RES_G_SURU19 | SCH_RES_G_PEER21;

/* The streams of a user's rate at bandwidth 0 (a legacy rate has one). */
uint32_t user_streams(const sched_user_rec *u)
{
    if (u->rix[0] > WAL_RATE_LAST_RIX)
        return 1;
    const uint32_t n = wal_rate_table.rows[u->rix[0]].caps & 0xFFu;
    return n != 0 ? n : 1u;
}

/* A DL MU-MIMO HE user (mode 2): each HE rate entry above the configured
 * MCS cap is looked up again at the cap (an entry the table has no row
 * for stays); a capped user's rate class becomes 4. */
void he_mu_mcs_cap(sched_user_rec *u)
{
    const uint32_t cap = g_sched_qos_run_cfg.he_mu_mcs_cap;
    bool capped = false;
    for (uint32_t b = 0; b < SCHED_BWS; b++) {
        if (u->rix[b] > WAL_RATE_LAST_RIX)
            continue;
        const uint32_t code = wal_rate_table.rows[u->rix[b]].rate_code;
        if (wal_rc_preamble(code) != WAL_RATE_PREAMBLE_HE || wal_rc_mcs(code) <= cap)
            continue;
        const uint16_t rix = rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, wal_rc_nss(code), cap), b);
        if (rix > WAL_RATE_LAST_RIX)
            continue;
        u->rix[b] = rix;
        capped = true;
    }
    if (capped)
        u->rate_cls = 4;
}

/* The user record at index i of the result's list, and the link to it. */
sched_user_rec **user_link(sched_user_list *l, uint32_t i)
{
    sched_user_rec **link = &l->head;
    for (uint32_t k = 0; k < i && *link != nullptr; k++)
        link = &(*link)->next;
    return link;
}

void user_free(sched_pdev_ctxt *ctx, sched_user_rec *u)
{
    if (u->ru_rec != nullptr)
        sched_ru_rec_free(ctx, u->ru_rec);
    u->ru_rec = nullptr;
    if (u->txbf_ref != nullptr)
        sched_txbf_sounding_release(ctx->pdev, &u->txbf_ref);
    pool_mgr_free(ctx->user_pool, u);
}

/* Drops the users of res and their records. */
void users_release(sched_pdev_ctxt *ctx, sch_result *res)
{
    sched_algo_free_result_lists(ctx, res);
    memset(res->user_tidq, 0, sizeof(res->user_tidq));
    res->num_users = 0;
}

}  // namespace

sched_user_list *sched_algo_result_users(sch_result *res) { return ul_mode(res->tx_mode) ? &res->ul : &res->dl; }

void sched_algo_release_result_list(sched_txq_ctxt *q)
{
    sched_txq_pass *tp = sched_algo_txq_pass(q);
    if (tp != nullptr)
        sched_cand_list_free(sched_algo_qos_pass(q->pdev_ctxt), &tp->cl[SCHED_CL_SEL]);
}

int32_t sched_algo_qos_result_users_alloc(sched_pdev_ctxt *ctx, sched_cand_list *l, sch_result *res)
{
    sched_qos_pass *ps = sched_algo_qos_pass(ctx);
    sched_user_list *ul = sched_algo_result_users(res);
    res->num_users = 0;
    res->flags = (uint16_t)((res->flags & ~(0x1Fu << SCH_RES_F_BWCLS_SHIFT)) | SCH_RES_F_SPECIAL);
    const bool need_ru = l->count > 1 || ul_mode(res->tx_mode);
    uint32_t i = 0;
    for (sched_cand_node *n = l->head; n != nullptr && i < SCHED_MAX_USERS; n = n->next, i++) {
        sched_user_rec *u = sched_algo_user_rec_of_tid(&ctx->txq[0], n->tidq);
        if (u == nullptr) {
            users_release(ctx, res);
            return -1;
        }
        if (need_ru && (u->ru_rec = sched_ru_rec_alloc(ps)) == nullptr) {
            pool_mgr_free(ctx->user_pool, u);
            users_release(ctx, res);
            return -1;
        }
        n->user = u;
        res->user_tidq[i] = n->tidq;
        res->user_pos[i] = (uint8_t)i;
        res->user_streams[i] = (uint8_t)user_streams(u);
        u->txtime_us = (uint16_t)(n->txtime_us < 0xFFFFu ? n->txtime_us : 0xFFFFu);
        const uint32_t cls = (res->flags & SCH_RES_F_BWCLS_MASK) >> SCH_RES_F_BWCLS_SHIFT;
        if ((n->bw_class & 7u) < cls)
            res->flags = (uint16_t)((res->flags & ~SCH_RES_F_BWCLS_MASK) | (n->bw_class & 7u) << SCH_RES_F_BWCLS_SHIFT);
        if (res->tx_mode != 1 && res->tx_mode != 2)
            u->bytes = n->bytes;
        sched_user_list_append(ul, u);
        res->num_users++;
    }
    return 0;
}

void sched_algo_result_user_remove(sched_pdev_ctxt *ctx, sch_result *res, uint32_t index)
{
    sched_user_list *l = sched_algo_result_users(res);
    if (index >= res->num_users || index >= SCHED_MAX_USERS)
        return;
    sched_user_rec **link = user_link(l, index);
    sched_user_rec *u = *link;
    if (u == nullptr)
        return;
    *link = u->next;
    if (l->tail == &u->next)
        l->tail = link;
    l->count--;
    user_free(ctx, u);
    for (uint32_t i = index; i + 1 < SCHED_MAX_USERS; i++) {
        res->user_tidq[i] = res->user_tidq[i + 1];
        res->user_pos[i] = res->user_pos[i + 1] != 0 ? (uint8_t)(res->user_pos[i + 1] - 1u) : 0u;
        res->user_streams[i] = res->user_streams[i + 1];
    }
    res->user_tidq[SCHED_MAX_USERS - 1] = nullptr;
    res->num_users--;
    if (res->num_users == 1)
        res->flags &= (uint16_t)~SCH_RES_F_DL_BURST;
}

uint32_t sched_algo_qos_result_mu_check(sched_txq_ctxt *q, sch_result *res)
{
    const uint32_t mode = res->tx_mode;
    if (mode != 1 && mode != 2)
        return 0; /* every user passes the per-user check of its level */
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    uint32_t budget;
    if (res->mu_groups > 1)
        budget = res->mu_budget + 1u;
    else if (g_sched_qos_run_cfg.mu_fixed_budget)
        budget = 8;
    else
        budget = ctx->pdev != nullptr ? wal_pdev_get_num_chains(ctx->pdev) : 1u;
    const uint32_t walk = res->mu_groups > 1 && res->mu_groups < res->num_users ? res->mu_groups : res->num_users;
    uint32_t used = 0, fit = 0;
    sched_user_rec *u = sched_algo_result_users(res)->head;
    for (uint32_t i = 0; i < walk && u != nullptr; i++, u = u->next) {
        if (mode == 2)
            he_mu_mcs_cap(u);
        const uint32_t s = user_streams(u);
        if (used + s > budget) {
            cmnos_error_trace_record();
            break;
        }
        used += s;
        fit++;
    }
    while (res->num_users > fit)
        sched_algo_result_user_remove(ctx, res, res->num_users - 1u);
    if (fit < 2)
        return 3;
    /* A user that must go in a PPDU of its own holds the result to one. */
    for (const sched_user_rec *k = sched_algo_result_users(res)->head; k != nullptr; k = k->next)
        if (k->uflags & SCHED_UF_SINGLE_PPDU)
            res->max_ppdus = 1;
    return 0;
}

void sched_algo_qos_result_fallback_su(sched_txq_ctxt *q, sch_result *res)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    while (res->num_users > 1)
        sched_algo_result_user_remove(ctx, res, res->num_users - 1u);
    sched_user_list *from = sched_algo_result_users(res);
    sched_user_rec *u = from->head;
    if (u != nullptr && u->ru_rec != nullptr) {
        sched_ru_rec_free(ctx, u->ru_rec);
        u->ru_rec = nullptr;
    }
    if (from == &res->ul && u != nullptr) {
        res->ul.head = nullptr;
        res->ul.tail = &res->ul.head;
        res->ul.count = 0;
        sched_user_list_append(&res->dl, u);
    }
    res->num_users = u != nullptr ? 1u : 0u;
    res->tx_mode = 0;
    res->candidates = 1;
    res->gflags &= ~k_g_fallback_clear;
    res->seq_type = (uint8_t)sched_algo_tx_mode_to_seq_type(0, q->txq_id);
    res->fell_back = 1;
}

uint32_t sched_algo_qos_result_su_finalize(uint32_t mode, sch_result *inp, sch_result *res)
{
    (void)inp;
    const uint32_t limit = g_sched_qos_run_cfg.ppdu_cap;
    res->dur_field[0] = res->dur_field[1] = g_sched_qos_run_cfg.dur_default;
    if (res->max_ppdus == 0 || res->max_ppdus > limit)
        res->max_ppdus = (uint16_t)limit;
    const sched_user_rec *u = res->dl.head;
    res->flags &= (uint16_t)~SCH_RES_F_SINGLE_PPDU;
    if (mode == 0 && u != nullptr && (u->uflags & SCHED_UF_SINGLE_PPDU))
        res->flags |= SCH_RES_F_SINGLE_PPDU;
    return limit;
}

int32_t sched_algo_qos_result_mlo_check(sch_result *res, sched_cand_list *l)
{
    (void)res;
    uint32_t pass = 0, n = 0;
    for (const sched_cand_node *c = l->head; c != nullptr; c = c->next, n++)
        pass += (c->flags & SCHED_CN_MLO_SU) ? 1u : 0u;
    return pass == 0 || pass == n ? 0 : -1;
}

void sched_algo_su_burst_prune(sched_txq_ctxt *q, sch_result *res)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    sched_user_list *l = sched_algo_result_users(res);
    const sched_user_rec *first = l->head;
    if (first == nullptr)
        return;
    bool flagged_removed = false;
    if (!res->keep_all && !(first->uflags & SCHED_UF_FLAGGED)) {
        const uint32_t ref = first->bw_idx;
        for (uint32_t i = 1; i < res->num_users;) {
            const sched_user_rec *u = *user_link(l, i);
            if (u != nullptr && !(u->uflags & SCHED_UF_FLAGGED) && u->bw_idx == ref) {
                i++;
                continue;
            }
            flagged_removed = flagged_removed || (u != nullptr && (u->uflags & SCHED_UF_FLAGGED));
            sched_algo_result_user_remove(ctx, res, i);
        }
    }
    res->flags &= (uint16_t)~SCH_RES_F_FLAG3;
    if (!(res->num_users < 2 && flagged_removed))
        res->gflags &= ~SCH_RES_G_STATS3;
    if (res->num_users == 1 && l->head != nullptr) {
        if (!(l->head->uflags & SCHED_UF_BIT12))
            res->gflags &= ~SCH_RES_G_STATS4;
        if (!(l->head->uflags & SCHED_UF_FLAGGED))
            res->gflags &= ~SCH_RES_G_STATS3;
    }
    sched_txq_pass *tp = sched_algo_txq_pass(q);
    if (res->num_users >= 2 && tp != nullptr)
        tp->dl_burst_cnt += res->num_users - 1u;
}

void ofdma_user_cap(sched_pdev_ctxt *ctx, sched_cand_list *l, sch_result *res)
{
    const sched_qos_run_cfg &c = g_sched_qos_run_cfg;
    const uint32_t mode = res->tx_mode;
    const uint32_t gen = mode == 5 ? RU_GEN_EHT : RU_GEN_HE;
    if (ctx->ru_ctx != nullptr && ru_alloc_static_ru_enabled(ctx->ru_ctx, mode == 8 ? 1u : 0u, gen))
        return;
    if (l->count <= c.ofdma_max_users)
        return;
    uint32_t short_cnt = 0, low_mcs = 0;
    for (const sched_cand_node *n = l->head; n != nullptr && short_cnt <= c.short_payload_cnt; n = n->next)
        short_cnt += n->txtime_us <= c.short_payload_us ? 1u : 0u;
    /* Uplink OFDMA: the nodes whose UL OFDMA rate check holds count as
     * low-MCS. */
    for (const sched_cand_node *n = l->head; mode == 8 && n != nullptr && low_mcs <= c.low_mcs_cnt; n = n->next)
        low_mcs += sched_algo_ul_ofdma_rate_ok(n->tidq);
    const bool truncate = short_cnt <= c.short_payload_cnt && low_mcs <= c.low_mcs_cnt;
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "ofdma_user_cap: tx_mode: %d, num_users: %d, sta_count_having_short_payload: %d, "
             "ul_sta_count_having_low_mcs: %d, truncate_candidate_list: %d",
             mode,
             l->count,
             short_cnt,
             low_mcs,
             truncate ? 1u : 0u);
    if (!truncate)
        return;
    sched_qos_pass *ps = sched_algo_qos_pass(ctx);
    sched_cand_node **link = &l->head;
    for (uint32_t i = 0; i < c.ofdma_max_users && *link != nullptr; i++)
        link = &(*link)->next;
    while (*link != nullptr) {
        sched_cand_node *n = *link;
        sched_cand_list_unlink(l, link);
        if (n->user != nullptr) {
            uint32_t idx = 0;
            for (sched_user_rec *u = sched_algo_result_users(res)->head; u != nullptr && u != n->user; u = u->next)
                idx++;
            sched_algo_result_user_remove(ctx, res, idx);
        }
        sched_cand_node_free(ps, n);
    }
}

uint32_t sched_algo_qos_ofdma_build(sched_txq_ctxt *q, sch_result *res, uint32_t extra_req)
{
    (void)extra_req;
    sched_txq_pass *tp = sched_algo_txq_pass(q);
    const uint32_t mode = res->tx_mode;
    if (mode == 4 || mode == 5 || mode == 8)
        ofdma_user_cap(q->pdev_ctxt, &tp->cl[SCHED_CL_SEL], res);
    const bool asks =
        (res->gflags & (SCH_RES_G_SURU10 | SCH_RES_G_RU11 | SCH_RES_G_SURU19)) || (res->hflags & SCH_RES_H_ALL_MLO);
    if ((mode <= 1 || mode == 3 || mode == 6 || mode == 7) && !asks) {
        cmnos_error_trace_record();
        return 3;
    }
    if (mode >= SCHED_TX_MODES || res->num_users > g_max_candidates_per_tx_mode[mode])
        return 3;
    (void)sched_algo_result_ofdma_build(q, res);
    if (res->fell_back) {
        sched_user_rec *u = res->dl.head;
        if (u != nullptr && u->ru_rec != nullptr) {
            sched_ru_rec_free(q->pdev_ctxt, u->ru_rec);
            u->ru_rec = nullptr;
        }
        res->gflags &= ~k_g_fallback_clear;
        tp->ofdma_fallback[q->category & 3u]++;
        return 0;
    }
    for (sched_user_rec *u = sched_algo_result_users(res)->head; u != nullptr; u = u->next) {
        if (u->ru_rec == nullptr)
            continue;
        u->ru_rec->bw_idx = u->bw_idx;
        u->ru_rec->ru_size = u->ru_size[u->bw_idx % SCHED_BWS];
        u->ru_rec->ru_idx = u->ru_idx;
        u->ru_rec->seg_mask[0] = res->bw_mask;
    }
    return 0;
}

uint32_t sched_algo_su_in_ru_build(sched_txq_ctxt *q, sch_result *res, wal_tid *tid)
{
    const sched_qos_run_cfg &c = g_sched_qos_run_cfg;
    if (tid == nullptr || WAL_TID_NO(tid) > 16 || res->dl.head == nullptr || res->dl.head->ru_rec != nullptr)
        return 0;
    res->gflags |= c.su_ru_opt[0] ? SCH_RES_G_SURU10 : SCH_RES_G_SURU19;
    sched_user_rec *u = res->dl.head;
    if ((u->ru_rec = sched_ru_rec_alloc(sched_algo_qos_pass(q->pdev_ctxt))) == nullptr)
        return 3;
    /* One user is placed on an RU of its own: the RU allocator needs at
     * least two, so the result stays SU and keeps the record. */
    return 0;
}

int32_t sched_algo_qos_build_result(sched_txq_ctxt *q, uint32_t mode, sch_result *inp, sch_result *res)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    sched_txq_pass *tp = sched_algo_txq_pass(q);
    if (tp == nullptr)
        return -1;
    sched_cand_list *l = &tp->cl[SCHED_CL_SEL];
    const sched_qos_run_cfg &c = g_sched_qos_run_cfg;
    if (l->count == 0 || l->head == nullptr || l->head->peer == nullptr) {
        sched_algo_release_result_list(q);
        return -1;
    }
    res->tx_mode = mode;
    if (inp != res)
        memcpy(res->round_txop, inp->round_txop, sizeof(res->round_txop));
    const bool su = mode == 0 || l->count < 2;
    res->candidates = su ? 1u : (uint8_t)(l->count < SCHED_MAX_USERS ? l->count : SCHED_MAX_USERS);
    res->seq_type = (uint8_t)sched_algo_tx_mode_to_seq_type(mode, q->txq_id);
    if (res->stream_cls[0] == 0 || su) {
        const uint32_t chains = ctx->pdev != nullptr ? wal_pdev_get_num_chains(ctx->pdev) : 1u;
        for (uint8_t &s : res->stream_cls)
            s = (uint8_t)(chains != 0 ? chains - 1u : 0u);
    }
    if (sched_algo_qos_result_users_alloc(ctx, l, res) != 0) {
        tp->fail_alloc++;
        sched_algo_release_result_list(q);
        return -1;
    }
    /* A TWT queue's result whose head peer's SP covers only part of the
     * slot window is marked for the dispatch. */
    if (twt_sched_txq(q->txq_id) && res->user_tidq[0] != nullptr && res->user_tidq[0]->owner != nullptr &&
        twt_sched_sp_window_overlap(q, res->user_tidq[0]->owner->peer, inp->source) == 2)
        res->flags |= SCH_RES_F_TWT_BIT1;
    if (res->num_users == 1 && (mode == 4 || mode == 5)) {
        tp->ofdma_fallback[q->category & 3u]++;
        sched_algo_qos_result_fallback_su(q, res);
    } else if (res->num_users == 1 && (mode == 1 || mode == 2)) {
        sched_algo_qos_result_fallback_su(q, res);
        res->fell_back = 0;
    }
    const int32_t mlo = sched_algo_qos_result_mlo_check(res, l);
    if (mlo != 0) {
        sched_algo_release_result_list(q);
        return -1;
    }
    bool all_mlo = l->head != nullptr;
    for (const sched_cand_node *n = l->head; n != nullptr; n = n->next)
        all_mlo = all_mlo && (n->flags & SCHED_CN_MLO_SU);
    if (all_mlo) {
        res->hflags |= SCH_RES_H_ALL_MLO;
        const uint32_t m = res->tx_mode;
        if (m != 10 && m != 11 && ((m == 0 && c.mlo_su_opt) || m == 12 || (m != 0 && c.mlo_su_opt && !c.mlo_mu_opt)))
            res->hflags |= SCH_RES_H_MLO;
    }
    if (!res->fell_back) {
        if (sched_algo_qos_result_mu_check(q, res) != 0) {
            sched_algo_release_result_list(q);
            return SCHED_QOS_RES_MU_FAIL;
        }
        if (res->tx_mode == 0 && res->num_users > 1)
            res->flags |= SCH_RES_F_DL_BURST;
        res->bw_mask = 1u;
    }
    const uint32_t m = res->tx_mode;
    if (m == 12) {
        (void)tbr_result_bw_select(q, res);
        const uint32_t r = sched_algo_qos_ofdma_build(q, res, 0);
        res->max_ppdus = 1;
        sched_algo_release_result_list(q);
        return r == 0 ? 0 : -1;
    }
    if (ul_mode(m)) {
        /* Modes 6 and 7: one uplink PPDU; the uplink OFDMA and BSRP modes
         * place their users and count their PPDUs per TXOP. */
        int32_t r = 0;
        if (m >= 8 && m <= 11)
            r = sched_algo_ul_ppdu_count(q, inp, res, m);
        else
            res->max_ppdus = 1;
        sched_algo_release_result_list(q);
        return r;
    }
    if (m == 4 || m == 5) {
        if (sched_algo_qos_ofdma_build(q, res, 0) != 0) {
            sched_algo_release_result_list(q);
            return -1;
        }
        if (res->fell_back) {
            (void)sched_algo_qos_result_mu_check(q, res);
            if (res->hflags & SCH_RES_H_ALL_MLO)
                res->hflags |= SCH_RES_H_MLO;
        }
    }
    if (res->tx_mode <= 2)
        (void)sched_algo_qos_result_su_finalize(res->tx_mode, inp, res);
    if (res->tx_mode == 0 && (c.su_ru_opt[0] || c.su_ru_opt[1]) &&
        sched_algo_su_in_ru_build(q, res, res->user_tidq[0]) != 0) {
        sched_algo_release_result_list(q);
        return -1;
    }
    if (res->tx_mode == 0 && res->num_users != 0) {
        sched_qos_pass *ps = sched_algo_qos_pass(ctx);
        const uint32_t t = res->dl.head != nullptr ? res->dl.head->txtime_us : 0u;
        if (t < 12000)
            tp->su_txtime_hist[t / 1000u]++;
        if (ps != nullptr)
            tp->last_burst = res->num_users;
    }
    if (g_sched_twt_cfg.hist_enable)
        sched_algo_twt_service_hist(res->time_ms, res);
    if (res->flags & SCH_RES_F_DL_BURST)
        sched_algo_su_burst_prune(q, res);
    (void)sched_txbf_qos_result(ctx, res);
    sched_algo_release_result_list(q);
    return 0;
}
