/*
 * The round-robin scheduler.  A round on a queue in round-robin mode hands
 * one of its two RR lists to sched_algo_run_rr_scheduler_tidq0: the first
 * TID the skip-reason handler accepts is the primary user; in a downlink
 * round an OFDMA-eligible primary gathers further users of its vdev, in an
 * uplink trigger round (direction 2 or 3) the EHT trigger-capable peers of
 * its vdev join it in mode 11.  sched_algo_rr_build_result completes the
 * users' records and, for an OFDMA mode, asks the RU allocator; an OFDMA
 * result the allocator cannot place, or left with one user, falls back to
 * SU.  The list is then rebuilt: the TIDs the handler moved to its second
 * list first, then the rest of the list, then those it moved behind (the
 * served TIDs among them), so the TIDs passed over come first next time.
 *
 * Runs on "WLAN_SCHED0" inside a round; user records come from the pdev's
 * user pool and go back with the result.  A built result's transmit time
 * is capped by sched_algo_result_txtime_get.  Not done here: the HTT PPDU
 * statistics flags, the multi-link SU flags, the MU-MIMO chain fitting,
 * the defer check (its configuration byte is set) and the TWT service
 * period update of an uplink round.
 */
#include "sched/sched_algo_rr.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_ofdma.h"
#include "sched/ru_alloc.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_txmode.h"
#include "sched/sched_algo_ul_tpc.h"
#include "sched/sched_txbf_prep.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rc_vdev.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_vdev.h"
#include "whal/whal_chan_switch.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr uint16_t k_rr_ppdu_cap = 10;

bool ofdma_mode(uint32_t m) { return (m >= 4 && m <= 5) || (m >= 8 && m <= 11); }
bool ul_mode(uint32_t m) { return m >= 6 && m <= 12; }

wal_peer *peer_of(const wal_tid *t)
{
    const qcache_peer *e = t != nullptr ? t->owner : nullptr;
    return e != nullptr ? e->peer : nullptr;
}

const wal_vdev *vdev_of(const wal_tid *t)
{
    const wal_peer *p = peer_of(t);
    return p != nullptr ? p->vdev : nullptr;
}

uint8_t cap_byte(const wal_tid *t, uint32_t off)
{
    const qcache_peer *e = t != nullptr ? t->owner : nullptr;
    return e != nullptr && e->data != nullptr ? e->data[off] : 0u;
}

bool in_result(const sch_result *res, const wal_tid *t)
{
    for (uint32_t i = 0; i < res->num_users && i < SCHED_MAX_USERS; i++)
        if (res->user_tidq[i] == t)
            return true;
    return false;
}

void add_user(sch_result *res, wal_tid *t)
{
    res->user_pos[res->num_users] = res->num_users;
    res->user_tidq[res->num_users++] = t;
}

}  // namespace

/* ---- the lists ------------------------------------------------------------------------------------- */

uint32_t sched_algo_rr_tid_list_select(const wal_tid *tid)
{
    const uint32_t n = WAL_TID_NO(tid);
    if (n < WAL_TID_UL_FIRST || n > WAL_TID_UL_LAST)
        return 0;
    const uint8_t cap = cap_byte(tid, WAL_PEER_DATA_CAP_OFF), trig = cap_byte(tid, WAL_PEER_DATA_TRIG_CAP_OFF);
    if (cap & WAL_PEER_CAP_EHT)
        return (trig & WAL_PEER_TRIG_CAP_EHT) ? 1u : 0u;
    if (cap & WAL_PEER_CAP_HE_ANY)
        return (trig & WAL_PEER_TRIG_CAP_HE) ? 1u : 0u;
    return 0;
}

uint32_t sched_algo_rr_lists_empty(const sched_txq_ctxt *q, uint32_t kind)
{
    if (kind == 1) {
        const sched_qos_pdev *p = q->pdev_ctxt != nullptr ? q->pdev_ctxt->qos : nullptr;
        if (p == nullptr)
            return 1;
        const sched_qos_txq &x = p->txq[q->txq_id % SCHED_TXQS];
        return x.list[0].reg_head == nullptr && x.list[1].reg_head == nullptr ? 1u : 0u;
    }
    return q->list[0].head == nullptr && q->list[1].head == nullptr ? 1u : 0u;
}

uint32_t sched_algo_rr_tid_insert(wal_tid *tid, uint32_t at_tail, sched_txq_ctxt *q)
{
    const uint32_t which = sched_algo_rr_tid_list_select(tid);
    sched_tid_list *l = &q->list[which];
    if (at_tail || l->head == nullptr) {
        sched_tid_list_append(l, tid);
    } else {
        tid->sched_next = l->head;
        l->head = tid;
    }
    return which;
}

/* ---- results ------------------------------------------------------------------------------------ */

void sched_algo_result_fallback_su(sched_txq_ctxt *q, sch_result *res)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    /* User 0's record stays (moved to the downlink list), the others go. */
    sched_user_rec *first = res->dl.head != nullptr ? res->dl.head : res->ul.head;
    sched_user_list *from = res->dl.head != nullptr ? &res->dl : &res->ul;
    if (first != nullptr) {
        from->head = first->next;
        if (from->head == nullptr)
            from->tail = &from->head;
        from->count = from->count != 0 ? (uint8_t)(from->count - 1u) : 0u;
        first->next = nullptr;
    }
    sched_algo_free_result_lists(ctx, res);
    if (first != nullptr)
        sched_user_list_append(&res->dl, first);
    for (uint32_t i = 1; i < SCHED_MAX_USERS; i++) {
        res->user_tidq[i] = nullptr;
        res->user_pos[i] = 0;
    }
    res->num_users = 1;
    res->tx_mode = 0;
    res->candidates = 1;
    res->seq_type = (uint8_t)sched_algo_tx_mode_to_seq_type(0, q->txq_id);
    res->fell_back = 1;
}

namespace {

/* The allocator's records of one OFDMA build: one candidate and peer RU
 * record per user ("WLAN_SCHED0" only). */
ru_candidate g_ofdma_cand[SCHED_MAX_USERS];
ru_peer_rec g_ofdma_peer[SCHED_MAX_USERS];
uint32_t g_ofdma_calls;

/* The allocator context's words besides its scratch records: the
 * per-call words from gen to the primary channel, which an allocation of
 * mode 0 writes (large MRU included) before it reads them, the receive
 * chains only the uplink modes read among them; the words from the
 * primary channel up to the counters, which it reads (the primary
 * channel the build sets, the static RU slots and the equal-split
 * settings); then its counters. */
constexpr size_t k_ra_at = offsetof(ru_alloc_ctx, gen);
constexpr size_t k_ra_len = offsetof(ru_alloc_ctx, pri20) - k_ra_at;
constexpr size_t k_ra_key_at = offsetof(ru_alloc_ctx, pri20);
constexpr size_t k_ra_key_len = offsetof(ru_alloc_ctx, dbg_id) - k_ra_key_at;
constexpr size_t k_ra_cnt_at = offsetof(ru_alloc_ctx, dbg_id);
constexpr size_t k_ra_cnt_len = offsetof(ru_alloc_ctx, work48) - k_ra_cnt_at;

/* The user's rate at bandwidth bw when it is an HE or EHT rate, else
 * none: an OFDMA user needs one. */
uint16_t ofdma_rix(const sched_user_rec *u, uint32_t bw)
{
    const uint16_t rix = u->rix[bw];
    if (rix > WAL_RATE_LAST_RIX)
        return WAL_RATE_NONE;
    const uint32_t pre = wal_rc_preamble(wal_rate_table.rows[rix].rate_code);
    return pre == WAL_RATE_PREAMBLE_HE || pre == WAL_RATE_PREAMBLE_EHT ? rix : WAL_RATE_NONE;
}

/* What the build hands the allocator for one user: its candidate and
 * peer RU records are made from these alone (ofdma_fill). */
struct ofdma_user_in {
    const rc_node *rc; /* the station's rate-control node */
    wal_tid *tid;
    uint32_t bytes;
    uint32_t rc_flags;
    uint16_t aid; /* the station's AID, or its position for a user without one */
    uint16_t rix;
    int16_t rssi_ref_100x, target_rssi_error_100x; /* its uplink power figures */
    uint8_t bw;
    uint8_t ul_fixed, ul_mcs, ul_streams; /* its vdev's fixed uplink rate */
};

/* Builds the request and each user's inputs of res's users; the number
 * of users. */
uint32_t ofdma_request(sched_txq_ctxt *q, sch_result *res, sched_user_list *l, ru_input *in, ofdma_user_in *users)
{
    const uint32_t mode = res->tx_mode;
    const uint32_t bw = l->head != nullptr && l->head->bw_idx < SCHED_BWS ? l->head->bw_idx : 0u;
    memset(static_cast<void *>(in), 0, sizeof(*in));
    in->ppdu_time = (uint16_t)(res->round_txop[0] != 0 && res->round_txop[0] < 0xFFFFu ? res->round_txop[0] : 2000u);
    in->flags = ul_mode(mode) ? RU_F_MODE1 : RU_F_MODE0;
    in->gen = mode == 5 || mode == 9 || mode == 11 ? RU_GEN_EHT : RU_GEN_HE;
    in->sched_ctx = q;
    in->tx_mode = 0;
    in->pats.pat_mask = 1;
    in->pats.n_pat = 1;
    in->pats.n_order = 1;
    in->pats.pat[0].bw = (uint8_t)bw;
    in->pats.pat[0].chan_mask = (uint16_t)((1u << (1u << bw)) - 1u);
    uint32_t i = 0;
    for (sched_user_rec *u = l->head; u != nullptr && i < SCHED_MAX_USERS; u = u->next, i++) {
        ofdma_user_in *x = &users[i];
        memset(static_cast<void *>(x), 0, sizeof(*x));
        /* The station's AID selects its per-AID manual target; a user
         * without one takes its position. */
        const uint16_t aid = wal_rx_ul_peer_aid(u->sw_peer_id);
        x->aid = aid != 0 ? aid : (uint16_t)(i + 1u);
        x->bw = (uint8_t)bw;
        x->rix = ofdma_rix(u, bw);
        x->rc_flags = u->rc_flags[bw];
        x->bytes = u->bytes;
        x->tid = u->tidq;
        x->rc = rc_node_of_peer_id(u->sw_peer_id);
        /* The station's uplink power figures the uplink statistics keep. */
        if (const sched_ul_tpc_peer *t = u->peer != nullptr ? sched_ul_tpc_peer_get(u->peer) : nullptr) {
            x->rssi_ref_100x = t->rssi_ref_100x;
            x->target_rssi_error_100x = t->target_rssi_error_100x;
        }
        /* The vdev's uplink data rate code (vdev parameter 0x23) is its
         * fixed uplink rate: the allocator triggers the station at it and
         * computes no target for it. */
        const wal_vdev_rate *vr = u->peer != nullptr ? wal_vdev_rate_get(u->peer->vdev) : nullptr;
        if (vr != nullptr && vr->ul_data_rc != 0xFFFF) {
            x->ul_fixed = 1;
            x->ul_mcs = (uint8_t)(wal_rc_mcs(vr->ul_data_rc) << 4);
            x->ul_streams = (uint8_t)(wal_rc_nss(vr->ul_data_rc) + 1u);
        }
    }
    return i;
}

/* The allocator's candidate and peer RU record of each user, listed in
 * cands. */
void ofdma_fill(const ofdma_user_in *users, uint32_t n, ru_cand_list *cands)
{
    ru_cand_list_init(cands);
    for (uint32_t i = 0; i < n; i++) {
        const ofdma_user_in &x = users[i];
        ru_peer_rec *r = &g_ofdma_peer[i];
        *r = ru_peer_rec{};
        r->rate_series = 1;
        r->aid = x.aid;
        r->bw_cap = x.bw;
        r->allowed_pat_mask = 1;
        r->cap_bitmap = 1;
        r->rix[0] = x.rix;
        r->rc_flags[0] = x.rc_flags;
        r->ul_q_est = x.bytes + 82u;
        r->rc = x.rc;
        r->rssi_ref_100x = x.rssi_ref_100x;
        r->target_rssi_error_100x = x.target_rssi_error_100x;
        if (x.ul_fixed) {
            r->ul_fixed = 1;
            r->flags |= RU_PEER_F_CAP; /* the fixed rate applies to the station */
            r->ul_mcs = x.ul_mcs;
            r->ul_streams = x.ul_streams;
        }
        ru_candidate *c = &g_ofdma_cand[i];
        *c = ru_candidate{};
        c->qos_weight = 1.0f;
        c->queue_depth = x.bytes;
        c->tid = x.tid;
        c->ru = r;
        ru_cand_list_append(cands, c);
    }
}

/* The last downlink allocation, kept while g_sched_qos_cfg.elig_cache is
 * on, and what it was computed from.  A downlink allocation (the request
 * asks for mode 0 alone) is a function of:
 *   - the request, and each user's inputs (ofdma_user_in: from the user
 *     records, the station's AID, uplink power figures, vdev uplink rate
 *     and rate-control node), from which the build makes the candidate
 *     and peer RU records;
 *   - the allocator context's words it reads (above: this build's
 *     primary channel, the static RU and equal-split settings of the
 *     unit-test command);
 *   - the allocator settings g_ru_alloc_cfg (the unit-test command and
 *     the setting commands write them);
 *   - each user's rate-control node's downlink RU rates
 *     (ratectrl_dl_ru_rate_words: the rate change and the state
 *     initialisation of rate control write them);
 *   - the constant rate and RU tables.
 * The key holds the values themselves, not counts of their writers: a
 * build whose values all read as kept takes the kept allocation (the
 * status, the result, the placed peer records, the dropped users'
 * count, the context's per-call words and the steps it moved the
 * context's counters by), which equals what the allocator would give;
 * any other value asks the allocator.  Not kept: the debug dump
 * (feature 7, it logs), the clock's user shuffle (feature 11) and the
 * factory-test plan (feature 12).  The allocator's scratch records
 * (placement state, group) are rebuilt by every allocation before it
 * reads them and are left as they are; the build's candidate and peer
 * records are left as the last allocator run left them (the build reads
 * the kept copies). */
struct ofdma_keep {
    const ru_alloc_ctx *ra;
    uint32_t n; /* users; 0: nothing kept */
    ru_input in;
    ofdma_user_in users[SCHED_MAX_USERS];
    uint32_t rc_words[SCHED_MAX_USERS][3];
    uint8_t ra_in[k_ra_key_len];
    ru_alloc_cfg cfg;
    /* the allocation */
    uint32_t status;
    uint32_t n_dropped;
    uint32_t cnt_moved; /* whether it moved a counter */
    ru_result out;
    ru_peer_rec peer_out[SCHED_MAX_USERS];
    uint8_t ra_out[k_ra_len];
    uint16_t imb_first, imb_second;
    uint32_t cnt_step[k_ra_cnt_len / 4u]; /* how far it moved each counter */
};
static_assert(k_ra_cnt_len % 4u == 0, "the counters are words");
ofdma_keep g_ofdma_keep;
uint32_t g_ofdma_kept;

bool ofdma_keepable(const ru_alloc_ctx *ra, const ru_input *in, uint32_t n)
{
    return g_sched_qos_cfg.elig_cache != 0 && ra != nullptr && in->flags == RU_F_MODE0 && n >= 2 &&
           n <= SCHED_MAX_USERS && !RU_FEAT(7) && !RU_FEAT(11) && !RU_FEAT(12);
}

/* Whether the kept allocation was computed from exactly these inputs. */
bool ofdma_kept_same(const ru_alloc_ctx *ra, const ru_input *in, const ofdma_user_in *users, uint32_t n)
{
    const ofdma_keep &k = g_ofdma_keep;
    if (k.n != n || k.ra != ra || memcmp(&k.in, in, sizeof(*in)) != 0 ||
        memcmp(k.users, users, n * sizeof(*users)) != 0 ||
        memcmp(k.ra_in, reinterpret_cast<const uint8_t *>(ra) + k_ra_key_at, k_ra_key_len) != 0 ||
        memcmp(&k.cfg, &g_ru_alloc_cfg, sizeof(k.cfg)) != 0)
        return false;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t w[3];
        ratectrl_dl_ru_rate_words(users[i].rc, w);
        if (w[0] != k.rc_words[i][0] || w[1] != k.rc_words[i][1] || w[2] != k.rc_words[i][2])
            return false;
    }
    return true;
}

/* An allocation's outcome as the build reads it. */
struct ofdma_outcome {
    uint32_t status;
    uint32_t n_dropped;
    const ru_result *out;
    const ru_peer_rec *peer; /* the users' placed records, in user order */
};

/* The allocation of the users: the allocator's, or the kept one when its
 * inputs read the same (the same status, result, placed records, dropped
 * count, context words and counter steps as the allocator's). */
ofdma_outcome ofdma_alloc(ru_alloc_ctx *ra, const ru_input *in, const ofdma_user_in *users, uint32_t n, ru_result *out)
{
    ru_cand_list cands, dropped;
    if (!ofdma_keepable(ra, in, n)) {
        ofdma_fill(users, n, &cands);
        const uint32_t status = ru_alloc(ra, in, &cands, &dropped, out);
        return {status, dropped.count, out, g_ofdma_peer};
    }
    ofdma_keep &k = g_ofdma_keep;
    uint8_t *raw = reinterpret_cast<uint8_t *>(ra);
    if (ofdma_kept_same(ra, in, users, n)) {
        g_ofdma_kept++;
        memcpy(raw + k_ra_at, k.ra_out, k_ra_len);
        ra->imb.n_first = k.imb_first;
        ra->imb.n_second = k.imb_second;
        for (uint32_t w = 0; k.cnt_moved && w < k_ra_cnt_len / 4u; w++) {
            uint32_t v;
            memcpy(&v, raw + k_ra_cnt_at + 4u * w, 4);
            v += k.cnt_step[w];
            memcpy(raw + k_ra_cnt_at + 4u * w, &v, 4);
        }
        return {k.status, k.n_dropped, &k.out, k.peer_out};
    }
    k.n = 0;
    k.ra = ra;
    k.in = *in;
    memcpy(k.users, users, n * sizeof(*users));
    for (uint32_t i = 0; i < n; i++)
        ratectrl_dl_ru_rate_words(users[i].rc, k.rc_words[i]);
    memcpy(k.ra_in, raw + k_ra_key_at, k_ra_key_len);
    k.cfg = g_ru_alloc_cfg;
    uint32_t cnt0[k_ra_cnt_len / 4u];
    memcpy(cnt0, raw + k_ra_cnt_at, k_ra_cnt_len);
    ofdma_fill(users, n, &cands);
    const uint32_t status = ru_alloc(ra, in, &cands, &dropped, out);
    k.status = status;
    k.n_dropped = dropped.count;
    k.out = *out;
    memcpy(k.peer_out, g_ofdma_peer, n * sizeof(ru_peer_rec));
    memcpy(k.ra_out, raw + k_ra_at, k_ra_len);
    k.imb_first = ra->imb.n_first;
    k.imb_second = ra->imb.n_second;
    k.cnt_moved = 0;
    for (uint32_t w = 0; w < k_ra_cnt_len / 4u; w++) {
        uint32_t v;
        memcpy(&v, raw + k_ra_cnt_at + 4u * w, 4);
        k.cnt_step[w] = v - cnt0[w];
        k.cnt_moved |= k.cnt_step[w];
    }
    k.n = n;
    return {status, dropped.count, out, g_ofdma_peer};
}

}  // namespace

uint32_t ru_alloc_call_count(void) { return g_ofdma_calls; }

uint32_t ru_alloc_kept_count(void) { return g_ofdma_kept; }

uint32_t sched_algo_result_ofdma_build(sched_txq_ctxt *q, sch_result *res)
{
    const uint32_t mode = res->tx_mode;
    A_ASSERT_CHECK_(mode < SCHED_TX_MODES && res->num_users <= g_max_candidates_per_tx_mode[mode],
                    "sch_result->num_users <= g_max_candidates_per_tx_mode[sch_result->tx_mode]",
                    FW_SRC_NAME,
                    1235);
    sched_user_list *l = ul_mode(mode) ? &res->ul : &res->dl;
    ru_alloc_ctx *ra = q->pdev_ctxt != nullptr ? q->pdev_ctxt->ru_ctx : nullptr;
    const wal_pdev *pdev = q->pdev_ctxt != nullptr ? q->pdev_ctxt->pdev : nullptr;
    if (ra != nullptr && pdev != nullptr) {
        ra->pri20 = whal_chan_pri20_index(&pdev->cur_chan);
        ra->freq = pdev->cur_chan.mhz;
    }
    ru_input in;
    ofdma_user_in users[SCHED_MAX_USERS];
    const uint32_t n = ofdma_request(q, res, l, &in, users);
    g_ofdma_calls++;
    /* Every user must be served: a result keeps its users or falls back.
     * A downlink PPDU needs two users to be OFDMA; a Trigger may solicit
     * one station. */
    if (ra == nullptr || n < (ul_mode(mode) ? 1u : 2u)) {
        sched_algo_result_fallback_su(q, res);
        return 0;
    }
    ru_result out{};
    const ofdma_outcome got = ofdma_alloc(ra, &in, users, n, &out);
    if (got.status != RU_ALLOC_OK || got.n_dropped != 0 || !(got.out->pat_mask & 1u)) {
        sched_algo_result_fallback_su(q, res);
        return 0;
    }
    const uint32_t bw = in.pats.pat[0].bw;
    /* A downlink PPDU signals its RUs in HE-SIG-B or EHT-SIG; the
     * command carries the subfields of up to 160 MHz. */
    const ru_sig &sig = got.out->sig[0];
    if (!ul_mode(mode) && sig.n_sub != 0 && sig.n_sub <= SCHED_RU_SIG_SUBS) {
        res->ru_sig.n_sub = sig.n_sub;
        res->ru_sig.centre26 = sig.centre26;
        res->ru_sig.sig_mcs = sig.sig_mcs;
        res->ru_sig.eht = in.gen == RU_GEN_EHT ? 1u : 0u;
        res->ru_sig.sub_hi = 0;
        for (uint32_t k = 0; k < sig.n_sub; k++) {
            res->ru_sig.sub[k] = (uint8_t)sig.subfield[k];
            if (sig.subfield[k] & 0x100u)
                res->ru_sig.sub_hi |= (uint8_t)(1u << k);
        }
    }
    uint32_t i = 0;
    for (sched_user_rec *u = l->head; u != nullptr && i < n; u = u->next, i++) {
        const ru_area *a = &got.peer[i].area[0];
        u->ru_size[bw] = (uint8_t)a->ru_size[0];
        u->ru_idx = a->ru_index[0];
        u->bw_idx = (uint8_t)bw;
        /* An uplink user's Trigger asks for the target RSSI and the rate
         * the power step finalised (power-imbalance notches included). */
        if (ul_mode(mode)) {
            u->ul_target_rssi = a->target_rssi[0];
            if (a->resp_rix[0] <= WAL_RATE_LAST_RIX)
                u->rix[bw] = a->resp_rix[0];
        } else {
            /* A downlink user goes at rate control's rate for its RU's
             * size, once rate control holds one. */
            u->rix[bw] = ratectrl_dl_ru_rate_get(a->ru_size[0], got.peer[i].rc, u->rix[bw]);
        }
    }
    return 0;
}

uint32_t sched_algo_rr_build_result(sched_txq_ctxt *q, sch_result *res)
{
    const uint32_t mode = res->tx_mode;
    if (mode != 0 && mode != 13 && !(mode >= 4 && mode <= 11)) {
        cmnos_error_trace_record();
        return 3;
    }
    sched_user_list *l = ul_mode(mode) ? &res->ul : &res->dl;
    for (uint32_t i = 0; i < res->num_users; i++) {
        sched_user_rec *u = res->user_tidq[i] != nullptr ? sched_algo_user_rec_of_tid(q, res->user_tidq[i]) : nullptr;
        if (u == nullptr) {
            cmnos_error_trace_record();
            return 3;
        }
        sched_user_list_append(l, u);
    }
    res->bw_mask = 1u;
    res->seq_type = (uint8_t)sched_algo_tx_mode_to_seq_type(mode, q->txq_id);
    if (ofdma_mode(mode)) {
        (void)sched_algo_result_ofdma_build(q, res);
    } else {
        /* An SU result of a multi-link peer that goes as one user per
         * link is a multi-link result. */
        const wal_tid *t = res->user_tidq[0];
        if (t != nullptr && t->owner != nullptr && sched_algo_mlo_su_check(t->owner->peer))
            res->hflags |= SCH_RES_H_ALL_MLO;
        if (res->hflags & SCH_RES_H_ALL_MLO)
            res->hflags |= SCH_RES_H_MLO;
    }
    /* An SU result, built so or fallen back from OFDMA, is prepared for
     * beamforming: its beamformee is steered or sounded. */
    if (res->tx_mode == 0)
        (void)sched_txbf_qos_result(q->pdev_ctxt, res);
    return 0;
}

void sched_algo_rr_result_finish(sched_txq_ctxt *q, sch_result *res)
{
    (void)q;
    if ((res->tx_mode == 4 || res->tx_mode == 5) && !(g_sched_rr_cfg.single_ppdu & 1u))
        res->max_ppdus = 1;
    res->ppdu_dur_us = res->round_txop[0];
    sched_algo_aggr_size_calc(res);
}

/* ---- the round ------------------------------------------------------------------------------------- */

namespace {
constexpr sched_algo_rr_cfg k_rr_cfg_defaults = {0, 2, 0, 100, 0xFFFFu, 4000u, 2000u};
}

sched_algo_rr_cfg g_sched_rr_cfg = k_rr_cfg_defaults;

void sched_algo_rr_cfg_reset(void) { g_sched_rr_cfg = k_rr_cfg_defaults; }

uint32_t sched_algo_result_txtime_get(const sch_result *res)
{
    const sched_algo_rr_cfg &c = g_sched_rr_cfg;
    const sched_user_rec *u = res->dl.head;
    if (!c.txtime_opt || res->tx_mode != 0 || u == nullptr)
        return c.txtime_default_us;
    const uint16_t rix = u->rix[u->bw_idx < SCHED_BWS ? u->bw_idx : 0u];
    if (rix > WAL_RATE_LAST_RIX || wal_rate_table.rows[rix].kbps[0] / 1000u < c.txtime_rate_mbps)
        return c.txtime_default_us;
    const wal_tid *t = res->user_tidq[0];
    return t != nullptr && tx_send_tid_queue_depth(t, 0) != 0 ? c.txtime_pending_us : c.txtime_idle_us;
}

void sched_algo_rr_dl_users_add(sched_txq_ctxt *q, sched_tid_list *l, sch_result *res, uint32_t mode)
{
    const wal_vdev *v0 = vdev_of(res->user_tidq[0]);
    const uint32_t limit = sched_algo_max_users_for_mode(q->pdev_ctxt, mode, q->txq_id);
    for (wal_tid *t = l->head; t != nullptr && res->num_users < limit && res->num_users < SCHED_MAX_USERS;
         t = t->sched_next) {
        /* A TID already in the result is never a second user of it. */
        if (in_result(res, t) || t->sched_cmds >= g_sched_rr_cfg.max_pending || vdev_of(t) != v0)
            continue;
        /* A TID whose frames all belong to its unfilled commands has
         * nothing for this one. */
        if (t->sched_cmds != 0 && sched_algo_tid_unclaimed_frames(t) == 0)
            continue;
        (void)sched_algo_tid_num_frames(t);
        if (sched_algo_tx_mode_eligible(t, mode, tx_sched_check_tid_eligible(q, t), 0))
            add_user(res, t);
    }
}

void sched_algo_rr_ul_users_add(sched_txq_ctxt *q, sched_tid_list *l, sch_result *res, sched_tid_list *side_a,
                                sched_tid_list *side_b)
{
    res->tx_mode = 11;
    const uint32_t limit = sched_algo_max_users_for_mode(q->pdev_ctxt, 11, q->txq_id);
    const wal_vdev *v0 = vdev_of(res->user_tidq[0]);
    /* The handler moves each TID it looks at off the list, so the walk
     * reads the head again after every TID. */
    while (wal_tid *t = l->head) {
        if (res->num_users >= limit || res->num_users >= SCHED_MAX_USERS)
            break;
        if (sched_algo_tid_offer(q, l, t, side_a, side_b, res, nullptr) != 0 || in_result(res, t))
            continue;
        if (vdev_of(t) == v0 && (cap_byte(t, WAL_PEER_DATA_TRIG_CAP_OFF) & WAL_PEER_TRIG_CAP_EHT)) {
            (void)sched_algo_tid_num_frames(t);
            add_user(res, t);
        }
    }
}

void sched_algo_run_rr_scheduler_tidq0(sched_txq_ctxt *q, uint32_t which, sch_result *res, uint32_t space)
{
    (void)space;
    sched_tid_list *l = &q->list[which & 1u];
    if (l->head == nullptr)
        return;
    const uint32_t dir = which != 0 ? res->sched_mode : 0u;
    sched_algo_txop_limits_set(q, res, dir != 0 ? 1u : 0u);
    sched_tid_list side_a, side_b;
    sched_tid_list_init(&side_a);
    sched_tid_list_init(&side_b);
    wal_tid *primary = nullptr;
    uint32_t code = 0;
    while (wal_tid *t = l->head) {
        if (sched_algo_tid_offer(q, l, t, &side_a, &side_b, res, &code) == 0) {
            primary = t;
            break;
        }
        if (g_sched_round_cfg.twt_dbg_log && q->txq_id >= SCHED_TXQ_TWT_FIRST && q->txq_id <= 15)
            WLAN_LOG(
                8u, 3u, "twt_dbg: sched_algo_run_rr_scheduler_tidq0 skip tid tid:%d elgble: %d", WAL_TID_NO(t), code);
    }
    if (primary != nullptr) {
        (void)sched_algo_tid_num_frames(primary);
        res->num_users = 0;
        add_user(res, primary);
        res->candidates = 1;
        res->tx_mode = 0;
        res->max_ppdus = k_rr_ppdu_cap;
        res->txop_limit[0] = res->txop_limit[1] = g_sched_round_cfg.txop_limit;
        res->single_user = 1;
        res->flags &= (uint16_t)~SCH_RES_F_TWT_BIT1;
        if (dir == 0) {
            const uint32_t c = code - 15u;
            const bool su_only = c == 0 || c == 3 || c == 22 || (q->txq_id >= 8 && q->txq_id <= 11);
            uint32_t mode = 0;
            if (!su_only) {
                if (sched_algo_tx_mode_eligible(primary, 5, code, 0))
                    mode = 5;
                else if (sched_algo_tx_mode_eligible(primary, 4, code, 0))
                    mode = 4;
            }
            if (mode != 0) {
                sched_algo_rr_dl_users_add(q, l, res, mode);
                res->tx_mode = res->num_users > 1 ? mode : 0u;
            }
        } else if (dir == 2 || dir == 3) {
            sched_algo_rr_ul_users_add(q, l, res, &side_a, &side_b);
            if (q->pdev_ctxt != nullptr && q->txq_id < SCHED_TXQS)
                q->pdev_ctxt->txq_stats[q->txq_id]
                    .rr_ul_users[dir - 2][res->num_users <= SCHED_MAX_USERS ? res->num_users : SCHED_MAX_USERS]++;
        }
    }
    /* The list is rebuilt: second list, the rest, then the TIDs moved
     * behind (every side list joins, so no TID is lost). */
    sched_tid_list_rejoin(l, &side_b, &side_a);
    if (primary == nullptr)
        return;
    if (sched_algo_rr_build_result(q, res) != 0) {
        sched_algo_free_result_lists(q->pdev_ctxt, res);
        for (uint32_t i = 0; i < SCHED_MAX_USERS; i++)
            res->user_tidq[i] = nullptr;
        res->num_users = 0;
        return;
    }
    const uint32_t cap = sched_algo_result_txtime_get(res);
    if (cap < res->round_txop[0])
        res->round_txop[0] = cap;
    sched_algo_rr_result_finish(q, res);
    res->extra_cnt = 0;
    for (wal_tid *t = l->head; t != nullptr && res->extra_cnt < SCH_RESULT_EXTRA_TIDS; t = t->sched_next)
        if (t->sched_state & WAL_TID_SS_REGISTERED)
            res->extra_tidq[res->extra_cnt++] = t;
    sched_algo_flush_list_add(res);
}
