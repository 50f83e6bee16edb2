/*
 * The QoS master sort: before a QoS pass picks its users, each of the
 * queue's registered-TID lists (downlink, uplink) is ordered by a vector
 * of metrics whose types and priority follow from the pdev's active
 * schemes (the preset).  A full sort keeps the best TIDs in a bounded
 * min-heap (at most the list's capacity, never more than 50) and relinks
 * them as a container list that runs from the greatest vector down; an
 * incremental pass recomputes the metrics of the containers and re-sorts
 * them only when a completion asked for it.  The eligibility pass then
 * walks the list, drops the TIDs that may not be served now and stores
 * the transmit modes each may use.  ATF windows reset the TXOP usage the
 * metrics rest on, lazily, on each TID's next metric computation.
 *
 * With the cache setting on (the default) a container keeps, across the
 * passes between full sorts, its TID's eligibility verdict with the words
 * the checks read, its queued-data count, and its metric vector with what
 * it was computed from; a pass reuses them while those read the same, so
 * a TID whose state no enqueue, completion, pause, flush, credit, peer,
 * TWT or setting change touched is not checked again.  The TID's change
 * stamps (which every writer of its state, command, queue, flush and
 * completion words, and apart of its frame queue's count, raises) let a
 * pass take a verdict or a count without reading the words they cover
 * while the stamp reads as kept.  Verdicts that rest on the clock (fake
 * sleep, TWT service periods, uplink TIDs) are never kept, nor vectors of
 * presets with time-based metrics.  A TID none of whose allowed modes has
 * room left in the pass is not qualified.
 *
 * Runs on "WLAN_SCHED0" inside a round.  Containers come from the pdev
 * record's fixed pool.  The ATF share and bandwidth-fairness metrics come
 * from the ATF state (sched_atf.cpp), the latency metric from the TID's
 * latency record (sched_latency.cpp), the uplink SAWF metrics from the
 * uplink TID's latency record;
 * TWT and ranging sorts insert nothing; no debug records are written.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_dbg.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_trigger.h"
#include "sched/sched_algo_twt.h"
#include "sched/sched_algo_txmode.h"
#include "sched/sched_sawf_weight.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_tx_tid_acct.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u

namespace {

struct preset_row {
    uint8_t order[SCHED_QOS_METRICS];
    uint8_t n;
    uint16_t bitmap;
};
/* ATF with SAWF, SAWF, BWF, ATF, latency, none. */
constexpr preset_row k_presets[6] = {
    {{0, 1, 3, 4, 5, 2, 9}, 7, 0x23F},
    {{3, 4, 5, 9}, 4, 0x238},
    {{6, 9, 10}, 3, 0x640},
    {{0, 1, 2, 9}, 4, 0x207},
    {{7, 9, 10}, 3, 0x680},
    {{9, 10}, 2, 0x600},
};

bool is_ul_tidno(uint32_t n) { return n >= WAL_TID_UL_FIRST && n <= WAL_TID_UL_LAST; }
bool twt_txq(uint32_t id) { return id >= SCHED_TXQ_TWT_FIRST && id <= SCHED_TXQ_TWT_LAST; }

uint32_t capacity_of(const sched_qos_list &l)
{
    /* The configured capacity never exceeds the heap array. */
    uint32_t cap = l.capacity != 0 ? l.capacity : g_sched_qos_cfg.container_cap;
    return cap > SCHED_QOS_HEAP_MAX ? SCHED_QOS_HEAP_MAX : cap;
}

void heap_swap(sched_qos_container **a, uint32_t i, uint32_t j)
{
    sched_qos_container *t = a[i];
    a[i] = a[j];
    a[j] = t;
}

sched_qos_container *cont_alloc(sched_qos_pdev *p)
{
    sched_qos_container *c = p->cont_free;
    if (c == nullptr)
        return nullptr;
    p->cont_free = c->next;
    memset(c, 0, sizeof(*c));
    p->cont_in_use++;
    return c;
}

void cont_free(sched_qos_pdev *p, sched_qos_container *c, uint32_t txq_id)
{
    if (c->qt != nullptr)
        c->qt->in_sort &= ~(1u << txq_id);
    c->qt = nullptr;
    c->next = p->cont_free;
    p->cont_free = c;
    if (p->cont_in_use != 0)
        p->cont_in_use--;
}

void list_free_all(sched_qos_pdev *p, sched_qos_list &l, uint32_t txq_id)
{
    while (sched_qos_container *c = l.head) {
        l.head = c->next;
        cont_free(p, c, txq_id);
    }
    l.count = 0;
    l.heap_size = 0;
}

float metric_scale(float x, float y) { return sched_algo_metric_scale(x, y); }

/* The peer record of a TID's station (by the station's sw_peer_id), as
 * sched_algo_qos_peer_of finds it. */
inline sched_qos_peer *peer_rec(sched_qos_pdev *p, const wal_tid *tid)
{
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    return e != nullptr && e->sw_peer_id < SCHED_QOS_PEERS ? &p->peer[e->sw_peer_id] : nullptr;
}

/* sched_algo_qos_metric_greater with the count already bounded. */
inline bool vec_greater(const float *a, const float *b, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        if (a[i] != b[i])
            return a[i] > b[i];
    return true;
}

inline uint32_t metric_count(const sched_qos_pdev *p)
{
    return p->n_metrics < SCHED_QOS_METRICS ? p->n_metrics : SCHED_QOS_METRICS;
}

/* The heap's sifts: the moving container is held aside while the others
 * shift along its path, so each level costs one store. */
inline void sift_up(sched_qos_container **a, uint32_t size, uint32_t n)
{
    if (size == 0)
        return;
    uint32_t i = size - 1u;
    sched_qos_container *x = a[i];
    while (i > 0) {
        const uint32_t parent = (i - 1u) / 2u;
        if (!vec_greater(a[parent]->vec, x->vec, n))
            break;
        a[i] = a[parent];
        i = parent;
    }
    a[i] = x;
}

inline void sift_down(sched_qos_container **a, uint32_t size, uint32_t n)
{
    if (size == 0)
        return;
    uint32_t i = 0;
    sched_qos_container *x = a[0];
    for (;;) {
        const uint32_t l = 2u * i + 1u, r = l + 1u;
        if (l >= size)
            break;
        uint32_t c = l;
        if (r < size && vec_greater(a[l]->vec, a[r]->vec, n))
            c = r;
        if (!vec_greater(x->vec, a[c]->vec, n))
            break;
        a[i] = a[c];
        i = c;
    }
    a[i] = x;
}

bool dbg_on(const sched_txq_ctxt *q)
{
    return g_sched_qos_cfg.dbg && ((g_sched_qos_cfg.dbg_txq_mask >> q->txq_id) & 1u);
}

/* Resets one TID of a peer at a window change (factor 0: to 1.0). */
void tid_txop_reset(sched_qos_pdev *p, sched_qos_peer *pp, sched_qos_tid *qt, float factor)
{
    if (factor != 0.0f && !sched_algo_qos_atf_active(p)) {
        const float v = qt->rtxop / factor;
        sched_qos_tid_rtxop_set(qt, v > 1.0f ? v : 1.0f);
    } else {
        sched_qos_tid_rtxop_set(qt, 1.0f);
    }
    if (qt->tid != nullptr)
        pp->reset_mask |= 1u << WAL_TID_NO(qt->tid);
}

}  // namespace

/* ---- the preset --------------------------------------------------------------------------------- */

void sched_algo_qos_weight_config(sched_pdev_ctxt *ctx)
{
    sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    if (p == nullptr)
        return;
    const bool atf = sched_algo_qos_atf_active(p), sawf = p->sawf_en != 0;
    uint32_t row = 5;
    if (atf && sawf)
        row = 0;
    else if (sawf)
        row = 1;
    else if (p->scheme & SCHED_SCHEME_BWF)
        row = 2;
    else if (atf)
        row = 3;
    else if (p->scheme & SCHED_SCHEME_LATENCY)
        row = 4;
    memset(p->type_idx, SCHED_QOS_NO_INDEX, sizeof(p->type_idx));
    p->bitmap &= (uint16_t)~0x7FFu;
    const preset_row &r = k_presets[row];
    for (uint32_t i = 0; i < SCHED_QOS_METRICS; i++) {
        p->order[i] = i < r.n ? r.order[i] : (uint8_t)SCHED_QOS_NO_INDEX;
        if (i < r.n)
            p->type_idx[r.order[i]] = (uint8_t)i;
    }
    p->bitmap |= r.bitmap;
    p->n_metrics = r.n;
    p->preset_gen++;
    p->cached_scheme_cnt = p->scheme_cnt;
    p->preset_valid = 1;
}

/* ---- the heap ------------------------------------------------------------------------------------- */

bool sched_algo_qos_metric_greater(const float *a, const float *b, uint32_t n)
{
    return vec_greater(a, b, n < SCHED_QOS_METRICS ? n : SCHED_QOS_METRICS);
}

void sched_algo_heap_sift_up(sched_qos_container **a, uint32_t size, uint32_t n)
{
    sift_up(a, size, n < SCHED_QOS_METRICS ? n : SCHED_QOS_METRICS);
}

void sched_algo_heap_sift_down(sched_qos_container **a, uint32_t size, uint32_t n)
{
    sift_down(a, size, n < SCHED_QOS_METRICS ? n : SCHED_QOS_METRICS);
}

void sched_algo_qos_heap_to_list(sched_txq_ctxt *q, uint32_t list)
{
    sched_qos_pdev *p = q->pdev_ctxt->qos;
    sched_qos_list &l = p->txq[q->txq_id].list[list];
    sched_qos_container **a = p->heap[list];
    const uint32_t size = l.heap_size, n = metric_count(p);
    for (uint32_t s = size; s > 1; s--) {
        heap_swap(a, 0, s - 1u);
        sift_down(a, s - 1u, n);
    }
    l.head = nullptr;
    sched_qos_container **tail = &l.head;
    for (uint32_t i = 0; i < size; i++) {
        a[i]->next = nullptr;
        *tail = a[i];
        tail = &a[i]->next;
    }
    l.count = (uint16_t)size;
}

/* ---- windows -------------------------------------------------------------------------------------- */

void sched_algo_check_window(sched_pdev_ctxt *ctx, uint64_t now_us)
{
    sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    if (p == nullptr)
        return;
    sched_qos_window &w = p->win;
    const bool time_based = now_us < w.start_us || now_us > w.start_us + (uint64_t)w.len_ms * 1000u;
    bool dyn;
    if (p->scheme & SCHED_SCHEME_LATENCY) {
        const uint32_t t = p->non_latency_tids * 4u;
        dyn = w.lat_sched_cnt >= (t > 32u ? t : 32u);
    } else if (sched_algo_qos_atf_active(p)) {
        uint32_t groups = 0;
        for (const sched_atf_group &g : p->atf.grp)
            groups += (g.flags & SCHED_ATF_GF_CONFIGURED) ? 1u : 0u;
        const uint32_t t = groups * 100u > 32u ? groups * 100u : 32u;
        const uint32_t cap = g_sched_atf_cfg.win_cap;
        dyn = w.sched_cnt >= (t < cap ? t : cap);
    } else {
        const uint32_t t = p->active_peers * 4u;
        dyn = w.sched_cnt >= (t > 32u ? t : 32u);
    }
    if (!time_based && !dyn)
        return;
    if (g_sched_qos_cfg.dbg)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "SCHED_ALGO_DBG: sched_algo_check_window switching atf window from %llu to %llu, dyn_window_switch: "
                 "%d, time_based_win_switch: %d",
                 (uint32_t)w.start_us,
                 (uint32_t)(w.start_us >> 32),
                 (uint32_t)now_us,
                 (uint32_t)(now_us >> 32),
                 dyn,
                 time_based);
    w.start_us = now_us;
    if (time_based && sched_algo_qos_atf_active(p)) {
        const float wt = (float)g_sched_qos_cfg.window_ewma;
        for (uint32_t i = 0; i < 3; i++) {
            w.usage_avg[i] = ((100.0f - wt) * w.usage_avg[i] + wt * w.usage_acc[i]) / 100.0f;
            w.usage_acc[i] = 0.0f;
        }
    }
    w.sched_cnt = 0;
    w.lat_sched_cnt = 0;
    w.id++;
    if (p->atf.preset)
        sched_atf_burst_budget_reload(&p->atf);
}

uint32_t sched_algo_tid_reset_txop_on_window_switch(sched_pdev_ctxt *ctx, sched_qos_tid *qt, uint64_t now_us)
{
    (void)now_us;
    sched_qos_pdev *p = ctx->qos;
    sched_qos_peer *pp = p != nullptr ? peer_rec(p, qt->tid) : nullptr;
    if (pp == nullptr)
        return 0;
    /* The common case: the peer is in the current window and the TID was
     * reset in it already. */
    if (pp->win_id == p->win.id && ((pp->reset_mask >> WAL_TID_NO(qt->tid)) & 1u) &&
        !(qt->word & SCHED_QT_RESET_ONESHOT))
        return 0;
    const int32_t d = (int32_t)(uint16_t)(p->win.id - pp->win_id) - 1;
    const float factor = d == 0 ? 50.0f : d == 1 ? 100.0f : d == 2 ? 150.0f : 0.0f;
    const bool current = pp->win_id == p->win.id;
    if (current) {
        if (!((pp->reset_mask >> WAL_TID_NO(qt->tid)) & 1u))
            tid_txop_reset(p, pp, qt, factor);
    } else {
        sched_qos_peer_window_restart(pp, p->win.id);
        if (sched_algo_qos_atf_active(p))
            sched_atf_peer_window_reset(ctx, &pp->atf);
        else if (factor != 0.0f) {
            const float v = pp->txop_factor / factor;
            pp->txop_factor = v > 1.0f ? v : 1.0f;
        } else {
            pp->txop_factor = 1.0f;
        }
        /* Every record of the peer: its chain under the id the record keeps. */
        sched_qos_peer *chain = qt->sw_peer_id < SCHED_QOS_PEERS ? &p->peer[qt->sw_peer_id] : nullptr;
        for (sched_qos_tid *o = chain != nullptr ? chain->tids : nullptr; o != nullptr; o = o->peer_next)
            if (o->tid != nullptr) {
                tid_txop_reset(p, pp, o, factor);
                if (g_sched_qos_cfg.dbg)
                    WLAN_LOG(SCHED_LOG_MODULE,
                             SCHED_LOG_INFO,
                             "SCHED_ALGO_DBG: sched_algo_tid_reset_txop_on_window_switch peerid: %d, tid_num: %d, "
                             "rtxop: %d",
                             o->sw_peer_id,
                             WAL_TID_NO(o->tid),
                             (uint32_t)(o->rtxop * 1000.0f));
            }
    }
    if (qt->word & SCHED_QT_RESET_ONESHOT) {
        qt->word &= ~SCHED_QT_RESET_ONESHOT;
        sched_qos_tid_vec_changed(qt);
        return 1;
    }
    return current ? 0u : 1u;
}

/* ---- metrics ---------------------------------------------------------------------------------------- */

namespace {

constexpr uint32_t k_frames_unknown = 0xFFFFFFFFu;

/* The metric vector; frames is the TID's queued-data count when the
 * caller has it (k_frames_unknown: read it here when a metric needs it). */
int32_t weights_calc(sched_txq_ctxt *q, sched_qos_tid *qt, uint64_t now_us, float *vec, uint32_t frames)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    sched_qos_pdev *p = ctx->qos;
    /* The window reset check, here only when it has work: a peer out of
     * the current window, a TID not yet reset in it, or a one-shot reset. */
    const sched_qos_peer *pp = peer_rec(p, qt->tid);
    if (pp != nullptr && (pp->win_id != p->win.id || !((pp->reset_mask >> WAL_TID_NO(qt->tid)) & 1u) ||
                          (qt->word & SCHED_QT_RESET_ONESHOT)))
        (void)sched_algo_tid_reset_txop_on_window_switch(ctx, qt, now_us);
    const bool ul = is_ul_tidno(WAL_TID_NO(qt->tid));
    const float factor = ul ? g_sched_qos_cfg.txop_factor_ul : g_sched_qos_cfg.txop_factor_dl;
    for (uint32_t i = 0; i < SCHED_QOS_METRICS; i++)
        vec[i] = 0.0f;
    const uint16_t bm = p->bitmap;
    sched_atf_peer *pe = qt->sw_peer_id < SCHED_QOS_PEERS ? &p->peer[qt->sw_peer_id].atf : nullptr;
    if ((bm & 1u) && p->atf_cfg && sched_algo_qos_atf_active(p) && pe != nullptr &&
        (__atomic_load_n(&pe->flags, __ATOMIC_SEQ_CST) & SCHED_ATF_PF_PEER)) {
        const sched_atf_group *g = sched_atf_group_of(&p->atf, pe);
        if (g->pct < 0.0f) {
            p->atf.neg_grp_cnt++;
            return -1;
        }
        if (p->type_idx[0] < SCHED_QOS_METRICS)
            vec[p->type_idx[0]] = sched_atf_group_share_metric(g->usage, g->pct);
        if (p->type_idx[1] < SCHED_QOS_METRICS)
            vec[p->type_idx[1]] = sched_atf_ac_share_metric(ctx, g, pe, qt->tid);
        if (p->type_idx[2] < SCHED_QOS_METRICS)
            vec[p->type_idx[2]] = sched_atf_peer_share_metric(pe->usage, pe->pct, pe->pending_us);
    }
    /* The SAWF slots.  A TID whose MSDU queues carry service classes
     * (its SAWF flag follows them while SAWF is on) takes the weighting's
     * largest terms: delay urgency (type 3), interval urgency (type 4) and
     * the minimum-throughput term (type 5), all 0 when no queue has a
     * positive credit metric; an uplink TID ranks by its latency metric
     * (type 3) and by how far its rate is below its minimum throughput
     * (type 5); other downlink TIDs keep 0. */
    if ((bm & (1u << 3)) && p->sawf_en && !ul) {
        sched_sawf_tid view;
        sched_sawf_msduq mq[SCHED_SAWF_MSDUQS];
        sched_sawf_class cls[SCHED_SAWF_MSDUQS];
        if (sched_sawf_tid_view(qt->tid, &view, mq, cls) != 0) {
            qt->word |= SCHED_QT_SAWF;
            float maxima[SCHED_SAWF_TERMS] = {};
            uint32_t flags = 0;
            const uint32_t now_ms = (uint32_t)(now_us / 1000u);
            if (sched_algo_sawf_msduq_weights(
                    &view, now_ms, (uint32_t)(now_us / 1024u), now_us, p->win.start_us, maxima, &flags) == 0) {
                const uint8_t slot[3] = {p->type_idx[3], p->type_idx[4], p->type_idx[5]};
                const float val[3] = {maxima[1], maxima[0], maxima[2]};
                for (uint32_t k = 0; k < 3; k++)
                    if (slot[k] < SCHED_QOS_METRICS)
                        vec[slot[k]] = val[k];
            }
        } else {
            qt->word &= ~SCHED_QT_SAWF;
        }
    }
    if ((bm & (1u << 3)) && ul && !(qt->word & SCHED_QT_SAWF)) {
        if (p->type_idx[3] < SCHED_QOS_METRICS)
            vec[p->type_idx[3]] = sched_algo_tid_latency_metric(ctx, qt, now_us);
        if (p->type_idx[5] < SCHED_QOS_METRICS) {
            const uint32_t queued = frames != k_frames_unknown ? frames : tx_send_tid_queue_depth(qt->tid, 0);
            vec[p->type_idx[5]] = sched_algo_ul_min_tput_ratio(ctx, qt, queued, p->win.start_us, now_us);
        }
    }
    if ((bm & (1u << 6)) && pe != nullptr && p->type_idx[6] < SCHED_QOS_METRICS)
        vec[p->type_idx[6]] = sched_atf_bwf_metric(p->win.start_us, pe, factor, now_us);
    if ((bm & (1u << 7)) && p->type_idx[7] < SCHED_QOS_METRICS)
        vec[p->type_idx[7]] = sched_algo_tid_latency_metric(ctx, qt, now_us);
    if ((p->bitmap & (1u << 9)) && p->type_idx[9] < SCHED_QOS_METRICS)
        vec[p->type_idx[9]] = metric_scale(qt->rtxop, factor);
    if ((p->bitmap & (1u << 10)) && p->type_idx[10] < SCHED_QOS_METRICS)
        vec[p->type_idx[10]] = (float)(frames != k_frames_unknown ? frames : tx_send_tid_queue_depth(qt->tid, 0));
    if (dbg_on(q))
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "SCHED_DBG is_ul %d, peer %d, weight0 %d, weight1 %d, weight2 %d, weight3 %d, weight4 %d, weight5 %d",
                 ul,
                 qt->sw_peer_id,
                 (int32_t)vec[0],
                 (int32_t)vec[1],
                 (int32_t)vec[2],
                 (int32_t)vec[3],
                 (int32_t)vec[4],
                 (int32_t)vec[5]);
    if (vec[0] < 0.0f) {
        vec[0] = 0.0f;
        return -1;
    }
    return 0;
}

}  // namespace

namespace {

uint32_t float_bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

/* The preset's metrics are the TXOP usage and the queued-data count
 * only: a vector then follows from the TID's usage, its factor and its
 * count alone. */
bool vec_keepable(const sched_qos_pdev *p) { return (p->bitmap & 0x7FFu & ~0x600u) == 0; }

/* The generation of what a kept vector follows from that stays the same
 * for a whole refresh: the preset number and bitmap, the bits of both
 * TXOP factors, the ATF window and the alternative scale setting, read
 * now and compared with what the last refresh read. */
uint32_t vec_key_gen_now(sched_qos_pdev *p)
{
    const uint32_t k[5] = {(uint32_t)p->preset_gen | (uint32_t)p->bitmap << 16,
                           float_bits(g_sched_qos_cfg.txop_factor_dl),
                           float_bits(g_sched_qos_cfg.txop_factor_ul),
                           p->win.id,
                           g_sched_qos_cfg.alt_scale};
    if (memcmp(k, p->vec_key, sizeof(k)) != 0) {
        memcpy(p->vec_key, k, sizeof(k));
        p->vec_key_gen++;
    }
    return p->vec_key_gen;
}

/* Whether c's kept vector holds: computed from the same queued-data
 * count, under the same settings' generation, and with the record's
 * vector stamp as it reads now -- no write to the TID's usage, its reset
 * mark or its peer's window since, so the window check that passed then
 * passes still. */
bool vec_kept(const sched_qos_container *c, const sched_qos_tid *qt, uint32_t frames, uint32_t key_gen)
{
    return (c->ck_valid & SCHED_QC_CK_VEC) && c->ck_frames == frames && c->ck_key_gen == key_gen &&
           c->ck_vec_chg == qt->vec_chg;
}

/* Keeps c's vector just computed, when the window check reads as done
 * (weights_calc makes it first). */
void vec_keep(sched_qos_pdev *p, sched_qos_container *c, uint32_t frames, uint32_t key_gen)
{
    const sched_qos_tid *qt = c->qt;
    const qcache_peer *e = qt->tid->owner;
    const bool window_done =
        e == nullptr || e->sw_peer_id >= SCHED_QOS_PEERS ||
        (p->peer[e->sw_peer_id].win_id == p->win.id &&
         ((p->peer[e->sw_peer_id].reset_mask >> WAL_TID_NO(qt->tid)) & 1u) && !(qt->word & SCHED_QT_RESET_ONESHOT));
    /* A usage of 0 or less leaves an error trace on every computation. */
    if (!(qt->rtxop > 0.0f) || !window_done) {
        c->ck_valid &= (uint8_t)~SCHED_QC_CK_VEC;
        return;
    }
    c->ck_frames = frames;
    c->ck_vec_chg = qt->vec_chg;
    c->ck_key_gen = key_gen;
    c->ck_valid |= SCHED_QC_CK_VEC;
}

/* The queued-data count of c's TID, also left in c->frames: the one c
 * read on an earlier pass while the TID's count stamp and flags words
 * read as then, else read now (and kept, when it is the in-line count of
 * the TID's frame queue, whose inputs are the MPDU count and the
 * scheduler flags byte under the count stamp and the two flags words). */
uint32_t depth_kept_or_read(sched_qos_container *c, const wal_tid *tid)
{
    const uint32_t chg = wal_tid_count_chg(tid);
    const uint32_t f = __atomic_load_n(&tid->flags, __ATOMIC_RELAXED), f2 = tid->flags2;
    if ((c->ck_valid & SCHED_QC_CK_DEPTH) && chg == c->depth_chg && f == c->depth_f && f2 == c->depth_f2)
        return c->frames;
    const uint32_t frames = tx_send_tid_queue_depth(tid, 0);
    c->frames = frames;
    if ((f2 & WAL_TID_F2_NO_COUNT) == 0 && (f & WAL_TID_F_SEQ_RESTORE) == 0 &&
        (tid->sched_flags & WAL_TID_SF_TQM_MSDUQ) == 0 && !is_ul_tidno(WAL_TID_NO(tid))) {
        c->depth_chg = chg;
        c->depth_f = f;
        c->depth_f2 = f2;
        c->ck_valid |= SCHED_QC_CK_DEPTH;
    } else {
        c->ck_valid &= (uint8_t)~SCHED_QC_CK_DEPTH;
    }
    return frames;
}

}  // namespace

int32_t sched_algo_qos_weights_calc(sched_txq_ctxt *q, sched_qos_tid *qt, uint64_t now_us, float *vec)
{
    return weights_calc(q, qt, now_us, vec, k_frames_unknown);
}

/* ---- eligibility codes ------------------------------------------------------------------------------ */

namespace {

/* The eligibility code of the master sort, given the TID's queued-data
 * count. */
uint32_t elig_master(sched_txq_ctxt *q, sched_qos_tid *qt, uint32_t now_ms, uint32_t list, uint32_t frames)
{
    wal_tid *tid = qt->tid;
    const uint32_t data = frames != 0 ? 16u : tid->sched_cmds != 0 ? 7u : 12u;
    const uint32_t tidno = WAL_TID_NO(tid);
    /* On a TWT queue the peer's TID 0 stands for the peer in its SP. */
    if (list == 0 && twt_txq(q->txq_id) && (tid->flags & WAL_TID_F_TWT)) {
        const peer_twt_state *st = tid->owner != nullptr ? twt_sched_state_of(tid->owner->peer) : nullptr;
        if (st != nullptr && st->dl_placeholder == tid)
            return 16;
    }
    if (list == 0)
        return data;
    if (!is_ul_tidno(tidno) || twt_txq(q->txq_id))
        return 16;
    const qcache_peer *e = tid->owner;
    /* The TID's report time follows the station's own reports of its
     * category; polls it leaves unanswered do not move it. */
    const peer_ul_state *st = e != nullptr ? wal_rx_ul_state_of(e->sw_peer_id) : nullptr;
    const uint32_t ac = sched_algo_ul_tid_to_ac(tidno);
    const ul_tid_state *r = st != nullptr && ac < WAL_RX_UL_ACS ? st->ac[ac] : nullptr;
    if (r != nullptr && r->tid == tid && r->last_bsr_ms != 0 && (int32_t)(r->last_bsr_ms - qt->bsr_ms) > 0)
        qt->bsr_ms = r->last_bsr_ms;
    const uint32_t inactive = (int32_t)(now_ms - qt->bsr_ms) > 0 ? now_ms - qt->bsr_ms : 0u;
    const uint32_t aid = e != nullptr ? e->sw_peer_id : 0u;
    const sched_qos_cfg &c = g_sched_qos_cfg;
    if (c.ul_dbg)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "ul_dbg_check_eligibility_master: aid=%u, tid_num=%d, ul_tid_inactive_time=%u, ul_qdepth=%d, "
                 "curr_time = %u, bsr_ts=%u, bsr_timeout_ms=%u, flags=%u, pending_cmds=%u",
                 aid,
                 tidno,
                 inactive,
                 frames,
                 now_ms,
                 qt->bsr_ms,
                 tid->ul_timeout_ms,
                 qt->bsr_flags,
                 tid->sched_cmds);
    if (!(c.ul_removal_feature && c.ul_removal_en && frames == 0 && inactive >= c.ul_idle_ms && tid->sched_cmds == 0))
        return 16;
    if (qt->bsr_flags & 0x8Cu)
        return 16;
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "ul_dbg_check_eligibility_master : remove UL TID aid=%u, tid_num=%u, ul_tid_inactive_time=%u",
             aid,
             tidno,
             inactive);
    return 21;
}

}  // namespace

uint32_t sched_algo_ul_check_eligibility_master(sched_txq_ctxt *q, sched_qos_tid *qt, uint32_t now_ms, uint32_t list)
{
    return elig_master(q, qt, now_ms, list, tx_send_tid_queue_depth(qt->tid, 0));
}

/* ---- the sort ------------------------------------------------------------------------------------- */

uint32_t sched_algo_qos_sort_need(sched_txq_ctxt *q, uint32_t list, uint64_t now_ms, uint32_t twt_resort)
{
    sched_qos_pdev *p = q->pdev_ctxt->qos;
    const sched_qos_list &l = p->txq[q->txq_id].list[list];
    const sched_qos_cfg &c = g_sched_qos_cfg;
    if (now_ms - l.last_sort_ms > c.sort_age_ms)
        return c.timed_resort ? 1u : 5u;
    /* TIDs registered since the last sort are not in the list yet. */
    const uint32_t cap = capacity_of(l);
    if (l.count < (l.reg_count < cap ? l.reg_count : cap))
        return 4;
    if (twt_resort && twt_txq(q->txq_id))
        return 6;
    if (c.always_incremental)
        return 0;
    if (l.count < c.sort_need_conts)
        return 2;
    if (l.reg_count < c.sort_need_tids)
        return 3;
    return 0;
}

uint32_t sched_algo_qos_master_sort_insert(sched_txq_ctxt *q, sched_qos_tid *qt, uint32_t list, uint64_t now_us)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    sched_qos_pdev *p = ctx->qos;
    sched_qos_list &l = p->txq[q->txq_id].list[list];
    /* The queued-data count the eligibility code and the metrics read. */
    uint32_t frames = k_frames_unknown;
    if (!g_sched_qos_cfg.skip_elig_in_sort) {
        frames = tx_send_tid_queue_depth(qt->tid, 0);
        const uint32_t code = elig_master(q, qt, (uint32_t)(now_us / 1000u), list, frames);
        wal_tid *tid = qt->tid;
        const uint32_t skip = sched_algo_tid_skip(q, nullptr, tid, nullptr, nullptr, code, 1);
        if (dbg_on(q))
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "SCHED_ALGO_DBG: Master sort eligibility:: peer_id: %d, tid_num: %d, is_skip_tid: %d, "
                     "sched_eligible: %d",
                     tid->owner != nullptr ? tid->owner->sw_peer_id : 0u,
                     WAL_TID_NO(tid),
                     skip,
                     code);
        if (skip)
            return 0;
    }
    float vec[SCHED_QOS_METRICS];
    if (weights_calc(q, qt, now_us, vec, frames) < 0)
        return 0;
    sched_qos_container **a = p->heap[list];
    const uint32_t n = metric_count(p);
    if (l.heap_size < capacity_of(l)) {
        sched_qos_container *c = cont_alloc(p);
        if (c == nullptr) {
            cmnos_error_trace_record();
            return 0;
        }
        c->qt = qt;
        memcpy(c->vec, vec, sizeof(vec));
        c->last_report = 0xFFFFFFFFu;
        c->list = (uint8_t)list;
        c->frames = frames;
        c->frames_pass = frames != k_frames_unknown ? l.passes : l.passes - 1u;
        if (qt->in_sort & (1u << q->txq_id))
            cmnos_error_trace_record();
        qt->in_sort |= 1u << q->txq_id;
        a[l.heap_size++] = c;
        sift_up(a, l.heap_size, n);
        return 1;
    }
    if (!vec_greater(vec, a[0]->vec, n)) {
        p->dropped_full++;
        return 0;
    }
    if (a[0]->qt != nullptr)
        a[0]->qt->in_sort &= ~(1u << q->txq_id);
    a[0]->qt = qt;
    a[0]->ck_valid = 0;
    a[0]->frames = frames;
    a[0]->frames_pass = frames != k_frames_unknown ? l.passes : l.passes - 1u;
    qt->in_sort |= 1u << q->txq_id;
    memcpy(a[0]->vec, vec, sizeof(vec));
    sift_down(a, l.heap_size, n);
    return 1;
}

void sched_algo_container_reposition(sched_txq_ctxt *q, sched_qos_container *c)
{
    sched_qos_pdev *p = q->pdev_ctxt->qos;
    sched_qos_list &l = p->txq[q->txq_id].list[c->list % SCHED_QOS_LISTS];
    sched_qos_container **pp = &l.head;
    while (*pp != nullptr && *pp != c)
        pp = &(*pp)->next;
    if (*pp == nullptr)
        return;
    *pp = c->next;
    pp = &l.head;
    while (*pp != nullptr && sched_algo_qos_metric_greater((*pp)->vec, c->vec, p->n_metrics) &&
           !sched_algo_qos_metric_greater(c->vec, (*pp)->vec, p->n_metrics))
        pp = &(*pp)->next;
    /* Past the containers strictly greater, before the first not greater. */
    c->next = *pp;
    *pp = c;
}

void sched_algo_tid_containers_remove(sched_pdev_ctxt *ctx, sched_qos_tid *qt)
{
    sched_qos_pdev *p = ctx != nullptr ? ctx->qos : nullptr;
    if (p == nullptr || qt == nullptr)
        return;
    for (uint32_t id = 0; id < SCHED_TXQS && qt->in_sort != 0; id++) {
        if (!((qt->in_sort >> id) & 1u))
            continue;
        for (sched_qos_list &l : p->txq[id].list) {
            for (sched_qos_container **pp = &l.head; *pp != nullptr;) {
                sched_qos_container *c = *pp;
                if (c->qt != qt) {
                    pp = &c->next;
                    continue;
                }
                *pp = c->next;
                if (l.count != 0)
                    l.count--;
                cont_free(p, c, id);
            }
            /* A container still in the heap array belongs to a sort under
             * way: the array is rebuilt from the list by the next sort. */
            l.heap_size = 0;
        }
        qt->in_sort &= ~(1u << id);
    }
}

void sched_algo_qos_peer_containers_purge(sched_txq_ctxt *q, const wal_peer *peer)
{
    sched_qos_pdev *p = q != nullptr && q->pdev_ctxt != nullptr ? q->pdev_ctxt->qos : nullptr;
    if (p == nullptr || peer == nullptr)
        return;
    for (sched_qos_list &l : p->txq[q->txq_id].list) {
        bool any = false;
        for (sched_qos_container **pp = &l.head; *pp != nullptr;) {
            sched_qos_container *c = *pp;
            const wal_tid *t = c->qt != nullptr ? c->qt->tid : nullptr;
            if (t == nullptr || t->owner == nullptr || t->owner->peer != peer) {
                pp = &c->next;
                continue;
            }
            *pp = c->next;
            if (l.count != 0)
                l.count--;
            c->qt->in_sort &= ~(1u << q->txq_id);
            cont_free(p, c, q->txq_id);
            any = true;
        }
        if (any)
            l.heap_size = 0;
    }
}

namespace {

/* Rebuilds the heap from the list's containers and sorts it back; more
 * containers than the capacity leave an error trace and the ones past it
 * are freed. */
void heap_rebuild(sched_txq_ctxt *q, uint32_t list)
{
    sched_qos_pdev *p = q->pdev_ctxt->qos;
    sched_qos_list &l = p->txq[q->txq_id].list[list];
    sched_qos_container **a = p->heap[list];
    const uint32_t cap = capacity_of(l);
    l.heap_size = 0;
    bool over = false;
    for (sched_qos_container *c = l.head; c != nullptr;) {
        sched_qos_container *next = c->next;
        if (l.heap_size >= cap) {
            over = true;
            cont_free(p, c, q->txq_id);
        } else {
            a[l.heap_size++] = c;
            sift_up(a, l.heap_size, metric_count(p));
        }
        c = next;
    }
    if (over)
        cmnos_error_trace_record();
    sched_algo_qos_heap_to_list(q, list);
}

}  // namespace

void sched_algo_qos_master_sort(sched_txq_ctxt *q, sch_result *res, uint32_t list)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    if (p == nullptr || list >= SCHED_QOS_LISTS)
        return;
    if (!p->preset_valid || p->cached_scheme_cnt != p->scheme_cnt)
        sched_algo_qos_weight_config(ctx);
    const uint64_t now_us = res->pass_start_us;
    sched_algo_check_window(ctx, now_us);
    sched_qos_list &l = p->txq[q->txq_id].list[list];
    l.passes++;
    if (sched_algo_qos_sort_need(q, list, now_us / 1000u, res->twt_resort) != 0)
        l.flags |= SCHED_QOS_LIST_FULL;
    if (l.flags & SCHED_QOS_LIST_FULL) {
        l.flags &= (uint16_t) ~(SCHED_QOS_LIST_FULL | SCHED_QOS_LIST_RESORT);
        l.last_sort_ms = now_us / 1000u;
        list_free_all(p, l, q->txq_id);
        if (list == 1)
            p->ul_idle_cnt = 0;
        if (!twt_txq(q->txq_id)) {
            for (sched_qos_tid *qt = l.reg_head; qt != nullptr;) {
                /* The skip test may take the TID out, and its record with it. */
                sched_qos_tid *next = qt->next;
                (void)sched_algo_qos_master_sort_insert(q, qt, list, now_us);
                qt = next;
            }
        } else if (tbr_construct_cl_super_cycle(q, res, list) == 0) {
            (void)twt_construct_cl_super_cycle(q, res, list);
        }
        l.sorts++;
        sched_algo_qos_heap_to_list(q, list);
        l.prev_count = l.count;
    } else {
        const bool keep = g_sched_qos_cfg.elig_cache != 0 && !dbg_on(q) && vec_keepable(p);
        const bool depth_keep = g_sched_qos_cfg.elig_cache != 0;
        /* A vector computed in this loop leaves the settings as they were:
         * a window reset moves the peers' own windows only, and nothing
         * here changes the preset or the settings. */
        const uint32_t key_gen = vec_key_gen_now(p);
        const uint32_t passes = l.passes;
        uint32_t vec_hits = 0;
        for (sched_qos_container *c = l.head; c != nullptr; c = c->next) {
            sched_qos_tid *qt = c->qt;
            wal_tid *tid = qt->tid;
            if (c->ck_tid != tid) {
                c->ck_valid = 0;
                c->ck_tid = tid;
            }
            uint32_t frames;
            if (depth_keep) {
                frames = depth_kept_or_read(c, tid);
            } else {
                frames = tx_send_tid_queue_depth(tid, 0);
                c->frames = frames;
            }
            c->frames_pass = passes;
            if (keep && vec_kept(c, qt, frames, key_gen)) {
                vec_hits++;
                continue;
            }
            (void)weights_calc(q, qt, now_us, c->vec, frames);
            if (keep)
                vec_keep(p, c, frames, key_gen);
            else
                c->ck_valid &= (uint8_t)~SCHED_QC_CK_VEC;
        }
        p->vec_hits += vec_hits;
        if (l.flags & SCHED_QOS_LIST_RESORT) {
            l.flags &= (uint16_t)~SCHED_QOS_LIST_RESORT;
            heap_rebuild(q, list);
        }
    }
    /* The uplink list's eligibility reads the round's scheduling mode. */
    if (list == 1)
        (void)sched_algo_sched_mode_select(q, res);
    sched_algo_qos_check_eligibility(q, res, list);
}

namespace {

/* The words the eligibility checks of a downlink TID on a queue outside
 * TWT read, besides those elig_live reads: its state words and pending
 * commands, its kind and queue words, its queue's flush reasons and
 * completion word (idle counter, short-PPDU history) -- all of them
 * under the TID's change stamp -- its flags word, its station's queue
 * flags, and the settings the checks compare with. */
struct elig_settings {
    uint32_t w[2];
    uint32_t gen; /* the pdev's generation of them (sched_qos_pdev.elig_set_gen) */
};

/* The settings' two kept words, read once per walk, with their
 * generation: p's, raised whenever a walk reads them different from the
 * walk before. */
elig_settings elig_settings_now(sched_qos_pdev *p)
{
    const sched_algo_elig_cfg &c = g_sched_elig_cfg;
    const uint32_t w0 = (uint32_t)c.dbg_excluded_tid | (uint32_t)c.short_ppdu_limit << 8, w1 = c.tid_pending_limit;
    if (w0 != p->elig_set_last[0] || w1 != p->elig_set_last[1]) {
        p->elig_set_last[0] = w0;
        p->elig_set_last[1] = w1;
        p->elig_set_gen++;
    }
    return {{w0, w1}, p->elig_set_gen};
}

void elig_words(const wal_tid *tid, const elig_settings &set, uint32_t *w)
{
    const wal_tidq *tq = tid->tx != nullptr ? tid->tx->tidq : nullptr;
    const qcache_peer *e = tid->owner;
    w[0] = __atomic_load_n(&tid->sched_state, __ATOMIC_RELAXED);
    w[1] = __atomic_load_n(&tid->flags, __ATOMIC_RELAXED);
    w[2] = __atomic_load_n(&tid->sched_state2, __ATOMIC_RELAXED);
    w[3] = __atomic_load_n(&tid->sched_cmds, __ATOMIC_RELAXED);
    w[4] = tid->type_word;
    w[5] = __atomic_load_n(&tid->sched_word, __ATOMIC_RELAXED);
    w[6] = (uint32_t)(uintptr_t)tq;
    w[7] = tq != nullptr ? __atomic_load_n(&tq->flush_reasons, __ATOMIC_RELAXED) : 0u;
    w[8] = tq != nullptr ? __atomic_load_n(&tq->sched_compl_word, __ATOMIC_RELAXED) : 0u;
    w[9] = (uint32_t)(uintptr_t)e;
    w[10] = e != nullptr ? __atomic_load_n(&e->qpeer_flags, __ATOMIC_RELAXED) : 0u;
    w[11] = set.w[0];
    w[12] = set.w[1];
}

/* Whether the words of the TID's checks read as c kept them: while the
 * TID's stamp reads as kept, the two words no stamp covers and the
 * settings' generation (equal: the settings read as when c kept its
 * words); else all of them, and when they read the same the stamp read
 * now is kept (it was read before the words), and the generation with
 * it. */
bool elig_words_same(const wal_tid *tid, const qcache_peer *e, const elig_settings &set, sched_qos_container *c)
{
    const uint32_t chg = wal_tid_chg(tid);
    if (chg == c->ck_chg) {
        const uint32_t f = __atomic_load_n(&tid->flags, __ATOMIC_RELAXED);
        const uint32_t qf = e != nullptr ? __atomic_load_n(&e->qpeer_flags, __ATOMIC_RELAXED) : 0u;
        return ((f ^ c->ck_word[1]) | (qf ^ c->ck_word[10]) | (set.gen ^ c->ck_set_gen)) == 0;
    }
    uint32_t w[SCHED_QC_CK_WORDS];
    elig_words(tid, set, w);
    uint32_t diff = 0;
    for (uint32_t i = 0; i < SCHED_QC_CK_WORDS; i++)
        diff |= w[i] ^ c->ck_word[i];
    if (diff != 0)
        return false;
    c->ck_chg = chg;
    c->ck_set_gen = set.gen;
    return true;
}

/* What the checks read that no kept word holds, and that must read as
 * follows for a verdict to be kept or reused: no fake-sleep stamp on the
 * station, the station not registered for TWT, and, with the access
 * categories sharing one command budget (shared: the pdev's queues, else
 * null), room in the TID's own queue. */
bool elig_live(const sched_txq_ctxt *shared, const wal_tid *tid, const qcache_peer *e)
{
    const wal_peer *peer = e != nullptr ? e->peer : nullptr;
    if (peer != nullptr && (__atomic_load_n(&peer->last_fake_sleep_ms, __ATOMIC_RELAXED) != 0 ||
                            (peer->twt_flags & WAL_PEER_TWT_REGISTERED) != 0))
        return false;
    if (shared != nullptr && WAL_TID_TXQ(tid) <= 3) {
        const sched_txq_ctxt &own = shared[WAL_TID_TXQ(tid)];
        if (own.cmds_in_flight >= own.cmd_limit)
            return false;
    }
    return true;
}

}  // namespace

/* The modes offered to a downlink TID of kind type (0-4) with code: SU
 * for codes 15, 18 and 37 and for kinds 0 and 4; else DL OFDMA of kind 2
 * (HE) or 3 (EHT), nothing for kind 1. */
static inline uint32_t dl_offered(uint32_t type, uint32_t code)
{
    /* Codes 15, 18 and 37 as bits from 15 up; the DL OFDMA mode of each
     * kind 0-3 a byte (kind 2: mode 4, kind 3: mode 5). */
    constexpr uint32_t k_su_codes = 1u << 0 | 1u << 3 | 1u << 22;
    constexpr uint32_t k_ofdma_of_kind = (1u << 4) << 16 | (1u << 5) << 24;
    if (((0x11u >> type) & 1u) || (code - 15u < 32u && ((k_su_codes >> (code - 15u)) & 1u)))
        return 1u << 0;
    return (k_ofdma_of_kind >> (type * 8u)) & 0xFFu;
}

/* An uplink TID's buffer status is due when its last poll is at least its
 * trigger timeout old (5 ms early). */
static bool ul_bsrp_due(const sched_qos_tid *qt, const wal_tid *tid, uint32_t now_ms)
{
    const uint32_t age = (int32_t)(now_ms - qt->poll_ms) > 0 ? now_ms - qt->poll_ms : 0u;
    return age + 5u >= tid->ul_timeout_ms;
}

void sched_algo_qos_check_eligibility(sched_txq_ctxt *q, sch_result *res, uint32_t list)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    sched_qos_pdev *p = ctx->qos;
    sched_qos_list &l = p->txq[q->txq_id].list[list];
    /* The pass's eligibility record, when the packet log takes it. */
    const bool rec = sched_algo_pktlog_elig_on();
    uint32_t rec_entries[SCHED_PKTLOG_ELIG_MAX];
    uint32_t rec_total = 0, rec_elig = 0;
    sched_qos_pass *ps = nullptr;
    sched_txq_pass *tp = nullptr;
    uint32_t hist_bits = 0;
    /* Verdicts kept across passes: on queues outside TWT, whose checks
     * read no SP clock. */
    const bool cache = g_sched_qos_cfg.elig_cache != 0 && !twt_txq(q->txq_id);
    constexpr uint32_t k_dur_unknown = 0xFFFFFFFFu;
    /* Neither the settings nor the pdev's sharing of the command budget
     * change during the walk. */
    const elig_settings settings = elig_settings_now(p);
    const sched_txq_ctxt *shared = ctx->combined_ac && q->txq_id <= 3 ? ctx->txq : nullptr;
    sched_mode_room room[2] = {};
    uint32_t room_known = 0;
    /* Neither the schemes nor the ATF setting change during the walk. */
    const bool atf = sched_algo_qos_atf_active(p);
    /* The kept verdicts of the walk, and the skip test's counts by code. */
    uint32_t hits = 0;
    uint32_t *const skips = ctx->txq_stats[q->txq_id].skip;
    /* The kept verdicts' skip counts, run by run of one code: the walk's
     * last run goes to its count when the walk ends (nothing reads the
     * counts during it). */
    uint32_t run_code = 0, run = 0;
    /* The list's pass: the refresh of this pass read the counts it marked
     * with it. */
    const uint32_t passes = l.passes;
    for (sched_qos_container *c = l.head; c != nullptr;) {
        sched_qos_container *next = c->next;
        sched_qos_tid *qt = c->qt;
        wal_tid *tid = qt != nullptr ? qt->tid : nullptr;
        c->mode_mask = 0;
        if (tid == nullptr) {
            c = next;
            continue;
        }
        /* A downlink TID with queued data whose checked words read as when
         * its verdict was kept gets that verdict again; any other is
         * checked. */
        const bool dl_tid = !is_ul_tidno(WAL_TID_NO(tid));
        bool live = false, kept = false;
        if (cache && dl_tid) {
            const uint32_t frames = c->frames_pass == passes ? c->frames : tx_send_tid_queue_depth(tid, 0);
            const qcache_peer *e = tid->owner;
            live = frames != 0 && elig_live(shared, tid, e);
            kept = live && (c->ck_valid & SCHED_QC_CK_ELIG) && c->ck_tid == tid && elig_words_same(tid, e, settings, c);
        }
        uint32_t code;
        /* The stamp a verdict given now is kept with: read before the
         * checks, so that a change while they run is seen next pass. */
        uint32_t chg = 0;
        if (kept) {
            code = c->ck_code;
            hits++;
        } else {
            if (live)
                chg = wal_tid_chg(tid);
            code = sched_algo_tid_eligibility_fake_sleep(q, tid, res);
            if (cache)
                p->elig_misses++;
            /* On a TWT queue with its slot window open, a TWT TID follows
             * its SP's edges: an SP still to come waits. */
            if (twt_txq(q->txq_id) && q->twt.slot.end > q->twt.slot.start &&
                (__atomic_load_n(&tid->flags, __ATOMIC_RELAXED) & WAL_TID_F_TWT) &&
                !(__atomic_load_n(&tid->sched_state2, __ATOMIC_RELAXED) & WAL_TID_SS2_RANGING))
                twt_sched_eligibility_adjust(q, tid, &code, res);
            if (twt_txq(q->txq_id) && g_sched_round_cfg.twt_dbg_log)
                WLAN_LOG(SCHED_LOG_MODULE,
                         SCHED_LOG_INFO,
                         "twt_dbg: check_eligibility:curr_time_us=%u, txqid=%u, pdev_id=%u, peer_id=%u, tid_num=%u, "
                         "is_skip_tid=%u, sched_eligible=%u",
                         (uint32_t)res->pass_start_us,
                         q->txq_id,
                         ctx->pdev != nullptr ? ctx->pdev->mac_id : 0u,
                         tid->owner != nullptr ? tid->owner->sw_peer_id : 0u,
                         WAL_TID_NO(tid),
                         sched_algo_dl_eligible_code(code) ? 0u : 1u,
                         code);
        }
        c->code = (uint8_t)code;
        if (rec) {
            if (rec_total < SCHED_PKTLOG_ELIG_MAX)
                rec_entries[rec_total] = sched_algo_pktlog_elig_entry(
                    tid->owner != nullptr ? tid->owner->sw_peer_id : 0u, code, WAL_TID_NO(tid), qt->ul_type);
            rec_total++;
            if (sched_algo_dl_eligible_code(code))
                rec_elig++;
        }
        if (kept) {
            /* The skip test's count of an eligible code; it moves nothing. */
            if (code != run_code) {
                skips[run_code] += run;
                run_code = code;
                run = 0;
            }
            run++;
        } else {
            /* The skip test may take the TID out, its container with it. */
            if (sched_algo_tid_skip(q, nullptr, tid, nullptr, nullptr, code, 1) != 0) {
                room_known = 0;
                c = next;
                continue;
            }
            /* An eligible verdict given with nothing pending up to the
             * limit and no check depending on the clock is kept, with
             * the words as the checks left them. */
            if (live && sched_algo_dl_eligible_code(code) &&
                __atomic_load_n(&tid->sched_cmds, __ATOMIC_RELAXED) < g_sched_elig_cfg.tid_pending_limit) {
                elig_words(tid, settings, c->ck_word);
                c->ck_chg = chg;
                c->ck_set_gen = settings.gen;
                c->ck_code = (uint8_t)code;
                c->ck_offered = (uint8_t)(qt->ul_type <= 4 ? dl_offered(qt->ul_type, code) : 0u);
                c->ck_tid = tid;
                c->ck_valid |= SCHED_QC_CK_ELIG;
            } else {
                c->ck_valid &= (uint8_t)~SCHED_QC_CK_ELIG;
            }
        }
        if (atf &&
            !sched_atf_tid_eligible(q, qt, sched_algo_tid_queued_frames(tid, 0), p->atf_cfg, res->pass_start_us)) {
            c = next;
            continue;
        }
        uint32_t offered = 0;
        const uint32_t type = qt->ul_type;
        if (dl_tid && type <= 4) {
            /* A kept verdict offers the modes it offered when it was
             * kept: they follow from the code and the kind alone. */
            offered = kept ? c->ck_offered : dl_offered(type, code);
        } else if (__atomic_load_n(&tid->sched_state2, __ATOMIC_RELAXED) & WAL_TID_SS2_RANGING) {
            /* A ranging peer's management TID in its ranging SP: the
             * trigger-based ranging mode. */
            offered = 1u << 12;
        } else {
            /* An uplink TID of the host's manual trigger, or one whose
             * station reported data, is offered the uplink modes of its
             * kind (MU-MIMO and Basic Trigger), and so is one whose
             * deterministic basic trigger is due; any other the kind's
             * BSRP while its buffer status is due. */
            c->flags &= (uint8_t) ~(8u | 16u);
            const bool eht = type == 6;
            const bool manual = WAL_TID_KIND(tid) == SCHED_TID_KIND_MANUAL_UL;
            if (manual || sched_algo_tid_queued_frames(tid, 0) != 0 || sched_algo_ul_deter_due(q, tid, res->time_ms))
                offered = eht ? (1u << 7 | 1u << 9) : (1u << 6 | 1u << 8);
            if (!manual && ul_bsrp_due(qt, tid, res->time_ms)) {
                c->flags |= eht ? 16u : 8u;
                offered |= eht ? 1u << 11 : 1u << 10;
            }
        }
        /* The duration estimate reads the rate and the queue only: with
         * the cache it is made when something asks for it. */
        uint32_t dur = cache ? k_dur_unknown : sched_algo_tid_dur_est(tid);
        if (type == 2 || type == 3) {
            /* The AC's history stands still during the walk: its count is
             * taken, and given to the pass record, once. */
            if (ps == nullptr) {
                ps = sched_algo_qos_pass(ctx);
                tp = sched_algo_txq_pass(q);
                hist_bits = (uint32_t)__builtin_popcountll(ps->hist64[q->category & 3u]);
                ps->dl_hist_set_bits = hist_bits;
            }
            if (hist_bits > 47 && tp->pass_cnt < 0xFFu) {
                if (dur == k_dur_unknown)
                    dur = sched_algo_tid_dur_est(tid);
                if (dur <= 300)
                    tp->pass_cnt++;
            }
        }
        const uint32_t qlist = offered >= (1u << 6) ? 1u : 0u;
        const uint32_t allowed = offered | (res->ul_cap_set && !qlist ? 1u : 0u);
        /* With every allowed mode full already, no qualification (nor the
         * SU fallback below) can give the TID a mode this pass.  Only a
         * qualification fills a mode, and only a mode it joins: the room
         * of the modes joined is counted again after one. */
        if (cache) {
            if (!((room_known >> qlist) & 1u)) {
                sched_algo_mode_room_read(q, res, qlist, &room[qlist]);
                room_known |= 1u << qlist;
            }
            if ((allowed & room[qlist].room) == 0) {
                sched_algo_mode_room_skips(&room[qlist], allowed);
                c = next;
                continue;
            }
        }
        if (dur == k_dur_unknown)
            dur = sched_algo_tid_dur_est(tid);
        uint32_t mask =
            sched_algo_tid_qualify_modes(q, tid, res, c, dur, code, res->ul_cap_set ? 1u : 0u, 1, 0, allowed, qlist);
        /* A downlink TID that the DL OFDMA mode of its kind refuses for
         * itself (more frames than the mode takes, a streak, its
         * capability, the descriptor guard) is served SU; only a mode
         * already full of candidates keeps it for a later pass.  A TID with
         * queued frames thus always has a mode. */
        const uint32_t dl_ofdma = qlist == 0 ? offered & (1u << 4 | 1u << 5) : 0u;
        if (mask == 0 && dl_ofdma != 0 && !res->ul_cap_set &&
            sched_algo_mode_has_room(q, res, (uint32_t)__builtin_ctz(dl_ofdma), 0))
            mask = sched_algo_tid_qualify_modes(q, tid, res, c, dur, code, 0, 1, 0, 1u << 0, 0);
        if (mask != 0) {
            c->mode_mask = mask;
            if (cache)
                sched_algo_mode_room_joined(&room[qlist], mask);
        }
        c = next;
    }
    p->elig_hits += hits;
    skips[run_code] += run;
    if (rec && rec_total != 0)
        sched_algo_pktlog_elig(ctx, rec_entries, rec_total, rec_elig, q->category, list == 0 ? 1u : 0u);
}
