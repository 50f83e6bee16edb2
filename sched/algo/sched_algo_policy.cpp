/*
 * The scheduling policies a round runs: the single-list policy and its
 * one-user result, and the round-robin and QoS policies.
 *
 * The single-list policy walks one TID list of a context from its head:
 * each TID's eligibility goes to the skip-reason handler, which moves it
 * behind or takes it out, until one is taken; that TID becomes user 0 of a
 * single-user decision in transmit mode 0, and the list is rebuilt so that
 * the TIDs looked at go to its end.  The round-robin policy is
 * sched_algo_rr.cpp's and the QoS policy sched_algo_qos_run.cpp's; both
 * hand their TQM-managed TIDs to the round's flush list.
 *
 * Runs on "WLAN_SCHED0" inside a round; candidate records come from the
 * pdev's user pool and go back when the pass ends.
 */
#include "platform/cmnos/cmnos_assert.h"
#include "sched/ratectrl.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_rc.h"
#include "wal/wal_rc_peer.h"
#include "wal/wal_rc_vdev.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_vdev.h"

namespace {

/* Appends the TIDs of a TQM-managed decision to the round's flush list
 * (32 at most; one more leaves an error trace). */
void flush_list_add(sch_result *res)
{
    for (uint32_t i = 0; i < res->num_users && i < SCHED_MAX_USERS; i++) {
        wal_tid *t = res->user_tidq[i];
        if (t == nullptr || !(t->sched_flags & WAL_TID_SF_TQM_MSDUQ))
            continue;
        bool listed = false;
        for (uint32_t k = 0; k < res->flush_cnt && !listed; k++)
            listed = res->flush_list[k] == t;
        if (listed)
            continue;
        if (res->flush_cnt >= SCHED_FLUSH_LIST_MAX) {
            g_sched_round_cfg.flush_overflow++;
            cmnos_error_trace_record();
            continue;
        }
        res->flush_list[res->flush_cnt++] = t;
    }
}

/* The one-user decision of chosen: transmit mode 0, its candidate record
 * and a PPDU that lasts the round's DL TXOP limit. */
void su_result_of(sched_txq_ctxt *q, sch_result *res, wal_tid *chosen)
{
    (void)sched_algo_tid_num_frames(chosen);
    res->tx_mode = 0;
    res->num_users = 1;
    res->candidates = 1;
    res->user_tidq[0] = chosen;
    res->user_pos[0] = 0;
    res->max_ppdus = SCHED_NO_LIMIT16;
    res->txop_limit[0] = res->txop_limit[1] = g_sched_round_cfg.txop_limit;
    res->single_user = 1;
    sched_algo_single_result_build(q, res);
    res->ppdu_dur_us = res->round_txop[0];
    sched_algo_aggr_size_calc(res);
}

}  // namespace

uint32_t sched_algo_tid_offer(sched_txq_ctxt *q, sched_tid_list *l, wal_tid *t, sched_tid_list *behind,
                              sched_tid_list *second, const sch_result *res, uint32_t *code)
{
    const uint32_t reason = sched_algo_tid_eligibility_fake_sleep(q, t, res);
    const uint32_t r = sched_algo_tid_skip(q, l, t, behind, second, reason, 0);
    if (l->head == t) /* a reason that leaves the TID where it is */
        sched_tid_list_append(behind, sched_tid_list_pop(l));
    if (code != nullptr)
        *code = reason;
    return r;
}

void sched_tid_list_rejoin(sched_tid_list *l, sched_tid_list *first, sched_tid_list *last)
{
    sched_tid_list rebuilt;
    sched_tid_list_init(&rebuilt);
    sched_tid_list_splice(&rebuilt, first);
    sched_tid_list_splice(&rebuilt, l);
    sched_tid_list_splice(&rebuilt, last);
    *l = rebuilt;
    if (l->head == nullptr)
        l->tail = &l->head;
}

/* A data TID of a peer whose rate the host fixed, or of a vdev whose data
 * rate the host fixed, takes its rates from the unicast rate query: each
 * bandwidth the query filled, and the others the widest rate's code at
 * that bandwidth. */
static void user_rec_fixed_rates(sched_txq_ctxt *q, wal_tid *t, sched_user_rec *u)
{
    const qcache_peer *e = t->owner;
    if (e == nullptr || u->tid_num > 16 || q->pdev_ctxt == nullptr)
        return;
    const wal_vdev_rate *vr = e->peer != nullptr ? wal_vdev_rate_get(e->peer->vdev) : nullptr;
    if (!(e->rate_opt & QPEER_RATE_OPT_FIXED) && (vr == nullptr || vr->data_rc == 0xFFFF))
        return;
    rate_sched rs;
    wal_rc_rate_req req{};
    req.fixed_word = WAL_RC_FIXED_WORD_NONE;
    const wal_rate_tbl *table = nullptr;
    uint32_t out = 0;
    wal_rc_pdev_query_rate_info_unicast(q->pdev_ctxt->pdev, &rs, &table, t, &req, &out);
    if ((rs.bw_mask & 0x1Fu) == 0 || rs.rix[rs.widest_bw] > WAL_RATE_LAST_RIX)
        return;
    const uint32_t code = wal_rate_table.rows[rs.rix[rs.widest_bw]].rate_code;
    for (uint32_t b = 0; b < SCHED_BWS && b < BW_CNT; b++) {
        uint16_t rix = rs.rix[b];
        uint32_t flags = rs.rc_flags[b];
        if (!(rs.bw_mask & (1u << b))) {
            rix = rt_code_to_index(code, b);
            flags = (rs.rc_flags[rs.widest_bw] & ~(WAL_RC_FLAG_BW_MASK << WAL_RC_FLAG_BW_SHIFT)) |
                    b << WAL_RC_FLAG_BW_SHIFT;
        }
        if (rix > WAL_RATE_LAST_RIX)
            continue;
        u->rix[b] = rix;
        u->rc_flags[b] = flags;
    }
}

sched_user_rec *sched_algo_user_rec_of_tid(sched_txq_ctxt *q, wal_tid *t)
{
    sched_user_rec *u = t != nullptr ? sched_algo_user_rec_alloc(q->pdev_ctxt) : nullptr;
    if (u == nullptr)
        return nullptr;
    qcache_peer *e = t->owner;
    u->tidq = t;
    u->peer = e != nullptr ? e->peer : nullptr;
    u->sw_peer_id = e != nullptr ? e->sw_peer_id : WAL_SW_PEER_ID_NONE;
    u->tid_num = (uint8_t)WAL_TID_NO(t);
    u->msduq_work = t->msduq_bmap & 0x1Fu;
    u->num_frames = sched_algo_tid_num_frames(t);
    u->bytes = t->frq.bytes;
    u->vdev_id = u->peer != nullptr && u->peer->vdev != nullptr ? (uint8_t)u->peer->vdev->vdev_id : 0xFFu;
    /* Each bandwidth takes the lead rate of rate control's series for the
     * peer; a peer without rate state takes OFDM 6 Mbit/s, whose index
     * the rate table's fixed layout gives once. */
    static const uint16_t def_rix = rt_code_to_index(SCHED_DEFAULT_RATE_CODE, 0);
    const rc_node *node = rc_node_of_peer_id(u->sw_peer_id);
    /* An uplink TID's stations answer at the uplink rate rate control
     * learned from their answers, while it holds one. */
    const bool ul = u->tid_num >= WAL_TID_UL_FIRST && u->tid_num <= WAL_TID_UL_LAST;
    int32_t cur[SCHED_BWS];
    rc_node_cur_rixes(node, cur, SCHED_BWS);
    for (uint32_t b = 0; b < SCHED_BWS; b++) {
        const int32_t ul_rix = ul ? rc_node_ul_rix(node, b) : RC_RIX_NONE;
        const int32_t rix = ul_rix >= 0 ? ul_rix : cur[b];
        u->rix[b] = rix >= 0 ? (uint16_t)rix : def_rix;
        u->rc_flags[b] = rix >= 0 ? rc_get_series_flags(node, &wal_rate_table, (uint32_t)rix) : 0u;
        u->ru_size[b] = 5; /* the 242-tone full band */
    }
    user_rec_fixed_rates(q, t, u);
    return u;
}

void sched_algo_single_result_build(sched_txq_ctxt *q, sch_result *res)
{
    sched_user_rec *u = sched_algo_user_rec_of_tid(q, res->user_tidq[0]);
    if (u == nullptr)
        return;
    sched_user_list_append(&res->dl, u);
    res->bw_mask = 1u;
}

void sched_algo_single_list_policy(sched_txq_ctxt *q, uint32_t which, sch_result *res)
{
    sched_tid_list *l = &q->list[which & 1u];
    sched_tid_list skipped, second;
    sched_tid_list_init(&skipped);
    sched_tid_list_init(&second);
    sched_algo_txop_limits_set(q, res, 0);
    wal_tid *chosen = nullptr;
    while (wal_tid *t = l->head) {
        if (sched_algo_tid_offer(q, l, t, &skipped, &second, res, nullptr) == 0) {
            chosen = t;
            break;
        }
    }
    sched_tid_list_rejoin(l, &second, &skipped);
    if (chosen == nullptr)
        return;
    su_result_of(q, res, chosen);
}

void sched_algo_flush_list_add(sch_result *res) { flush_list_add(res); }

/* ---- completion hooks ---------------------------------------------------------------------- */

/* The QoS hook hands the completion to the QoS accounting; the policies
 * keep no per-command, group or TWT slot state, so the other hooks change
 * nothing. */
void sched_algo_qos_compl_hook(sched_pdev_ctxt *ctx, sched_txq_ctxt *q, sched_cmd *cmd, const void *rec)
{
    const auto *r = static_cast<const sched_compl_cmd_rec *>(rec);
    sched_algo_qos_completion(ctx, q, cmd, r != nullptr ? r->rec.status_word : 0u);
}

void sched_atf_peer_airtime_update(wal_peer *peer, uint32_t airtime_us) { (void)peer, (void)airtime_us; }

void sched_algo_grp_user_hook(sched_pdev_ctxt *ctx, sched_user_rec *u) { (void)ctx, (void)u; }

void sched_algo_twt_slot_notify(wal_peer *peer) { (void)peer; }
