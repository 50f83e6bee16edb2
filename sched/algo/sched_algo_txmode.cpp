/*
 * The transmit-mode decision of a QoS pass.  The master sort's
 * eligibility walk offers each TID it keeps to sched_algo_tid_qualify_modes,
 * which stores it in the pdev's mode-candidate table under the first mode
 * (or every mode) it qualifies for; sched_algo_select_tx_mode then
 * chooses one mode per list, by the threshold path or, when the pass asks
 * for it, by comparing the estimated latency of each mode's candidates
 * with the same candidates served one by one, and builds that mode's
 * candidate list; sched_algo_pick_dl_or_ul decides whether the pass sends
 * the downlink list or triggers the uplink one.
 *
 * A duration-based comparison leaves out every mode whose total, TXOP
 * share or gain is not positive (those modes have no estimate, and a
 * latency of 0 would beat every estimated mode), and skips the SU
 * reference when its average is 0.
 *
 * Runs on "WLAN_SCHED0" only; the table is cleared at the start of every
 * pass.  The descriptor counts of the guard are written by the transmit
 * path and read here without a lock.
 */
#include "sched/sched_algo_txmode.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl.h"
#include "sched/sched_algo_dbg.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_ul_tpc.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_rc_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u

sched_txmode_cfg g_sched_txmode_cfg;
sched_qos_run_cfg g_sched_qos_run_cfg;

// Both structures are zeroed before their defaults are set, so a field not named here is 0,
// meaning off for a switch. Calling it again discards every run-time change to either structure.
void sched_algo_txmode_cfg_reset(void)
{
    sched_txmode_cfg &c = g_sched_txmode_cfg;
    c = sched_txmode_cfg{};
    c.ovs_min_users = 4;
    c.ovs_max_users = 6;
    c.chan_lat_thresh_us = 1500;
    c.avg_psdu_thresh_us = 775;
    c.ovs_rate_limit = 500;
    c.bsrp_list_cap = 4;
    c.bsrp_min_clear = 4;
    c.ul_worth_en = 1;
    c.dl_mumimo_period = 1;
    c.dl_hist_min = 1;
    c.max_consec_ul = 3;
    c.su_burst_max = 8;
    c.su_burst_ac_chk = 1;
    c.su_burst_qv_thr = 80;
    c.su_burst_cnt_thr = 15;
    c.ul_min_users = 6;
    c.ul_time_thr_us = 1000;
    c.ul_depth_thr = 90000;
    c.psd_boost_mcs = 7;
    c.ul_ofdma_age_ms = 5000;
    sched_qos_run_cfg &r = g_sched_qos_run_cfg;
    r = sched_qos_run_cfg{};
    r.ppdu_cap = 10;
    r.ul_qos_en = 1;
    r.ul_pdev_mask = 1;
    r.freq_bsrp_en = 1;
    r.freq_bsrp_mode = 14;
    r.min_ul_tids = 4;
    r.min_ul_en = 1;
    r.comb_cap_ax = 4;
    r.comb_cap_be = 4;
    r.small_payload_cap = 8;
    r.mode12_max = 2;
    r.defer_pending = 10;
    r.comb_with_ul = 1;
    r.ml_signed_cnt = 1;
    const uint8_t cap[8] = {8, 18, 36, 36, 36, 36, 36, 0};
    memcpy(r.phy_cap, cap, sizeof(cap));
    r.ofdma_max_users = 8;
    r.he_mu_mcs_cap = 11;
    r.short_payload_cnt = 8;
    r.short_payload_us = 600;
    r.low_mcs_cnt = 40;
    r.dur_default = 0xFFFF;
}

namespace {

// Loads the defaults during static initialisation. It stands below both configuration objects
// because objects of one source file are initialised in order; placed above them, its values could
// be overwritten by their own initialisation.
struct cfg_init {
    cfg_init() { sched_algo_txmode_cfg_reset(); }
} g_cfg_init;

/* The per-mode PSDU-time cap of one TXOP (µs). */
constexpr uint32_t k_txop_cap[SCHED_MODE_NONE] = {
    8000, 12000, 12000, 0, 4000, 4000, 2000, 2000, 4000, 4000, 2000, 2000, 0, 0};

const qcache_peer *entry_of(const wal_tid *t) { return t != nullptr ? t->owner : nullptr; }

uint8_t cap_byte(const wal_tid *t, uint32_t off)
{
    const qcache_peer *e = entry_of(t);
    return e != nullptr && e->data != nullptr ? e->data[off] : 0u;
}

/* The 3-bit PHY class of a TID's peer: 3 EHT, 2 HE, 1 older. */
uint32_t phy_class_of(const wal_tid *t)
{
    const uint8_t cap = cap_byte(t, WAL_PEER_DATA_CAP_OFF);
    // EHT is tested first so that a peer with both EHT and HE bits lands in class 3. A TID without
    // an owner or data block reads as 0 and falls to class 1.
    if (cap & WAL_PEER_CAP_EHT)
        return 3;
    return (cap & WAL_PEER_CAP_HE_ANY) ? 2u : 1u;
}

uint32_t popcount64(uint64_t v) { return (uint32_t)__builtin_popcountll(v); }

uint32_t ac_of(const sched_txq_ctxt *q) { return q->category & 3u; }

// Rounds up for non-negative a and positive b: 10000 over 4000 gives 3. Callers must rule out b =
// 0 first.
uint32_t ceil_div(int64_t a, int64_t b) { return (uint32_t)((a + b - 1) / b); }

}  // namespace

/* ---- pools and lists ------------------------------------------------------------------------------ */

sched_qos_pass *sched_algo_qos_pass_create(void)
{
    auto *ps = static_cast<sched_qos_pass *>(wal_alloc_soc_mem(sizeof(sched_qos_pass)));
    if (ps == nullptr)
        return nullptr;
    memset(ps, 0, sizeof(*ps));
    // Building the chain from the last index down leaves node[0] at its head, so a new pool hands
    // nodes out in index order.
    for (uint32_t i = SCHED_CAND_NODES; i-- > 0;) {
        ps->node[i].next = ps->node_free;
        ps->node_free = &ps->node[i];
    }
    for (uint32_t i = SCHED_RU_RECS; i-- > 0;) {
        ps->ru[i].next = ps->ru_free;
        ps->ru_free = &ps->ru[i];
    }
    // The memset left each tail null; a list needs its tail to point at its own head before use.
    for (sched_txq_pass &t : ps->txq)
        for (sched_cand_list &l : t.cl)
            sched_cand_list_reset(&l);
    return ps;
}

sched_qos_pass *sched_algo_qos_pass(sched_pdev_ctxt *ctx)
{
    return ctx != nullptr && ctx->qos != nullptr ? ctx->qos->pass : nullptr;
}

sched_txq_pass *sched_algo_txq_pass(sched_txq_ctxt *q)
{
    // The pass hangs off the pdev's QoS state, so a missing queue, context, QoS state or pass all
    // end in null here. The modulo keeps the queue id inside the txq array.
    sched_qos_pass *ps = q != nullptr ? sched_algo_qos_pass(q->pdev_ctxt) : nullptr;
    return ps != nullptr ? &ps->txq[q->txq_id % SCHED_TXQS] : nullptr;
}

sched_cand_node *sched_cand_node_alloc(sched_qos_pass *ps)
{
    sched_cand_node *n = ps != nullptr ? ps->node_free : nullptr;
    if (n == nullptr)
        return nullptr;
    // The free-list link has to be read before the memset wipes it. An empty pool returns null,
    // and callers must cope with that.
    ps->node_free = n->next;
    memset(n, 0, sizeof(*n));
    ps->node_in_use++;
    return n;
}

void sched_cand_node_free(sched_qos_pass *ps, sched_cand_node *n)
{
    // Overwrites the node's next, so the node must already be out of its candidate list, or the
    // caller must have saved its successor. The node is not checked for null.
    n->next = ps->node_free;
    ps->node_free = n;
    ps->node_in_use--;
}

sched_ru_rec *sched_ru_rec_alloc(sched_qos_pass *ps)
{
    sched_ru_rec *r = ps != nullptr ? ps->ru_free : nullptr;
    if (r == nullptr)
        return nullptr;
    ps->ru_free = r->next;
    memset(r, 0, sizeof(*r));
    ps->ru_in_use++;
    return r;
}

void sched_ru_rec_free(sched_pdev_ctxt *ctx, sched_ru_rec *r)
{
    sched_qos_pass *ps = sched_algo_qos_pass(ctx);
    if (ps == nullptr || r == nullptr)
        return;
    // Like sched_cand_node_free, but it starts from the pdev context and ignores a null record or
    // a missing pass.
    r->next = ps->ru_free;
    ps->ru_free = r;
    ps->ru_in_use--;
}

uint32_t sched_cand_peer_bw(const wal_peer *peer)
{
    const rc_node *node = peer != nullptr ? wal_rc_peer_node(peer) : nullptr;
    if (node == nullptr)
        return 0;
    const rc_peer_params &p = node->peer_params;
    // The bandwidth tests run from widest to narrowest, so a peer carrying several bits gets its
    // largest class. Class 4 needs both low extension bits; a peer without a rate node gets 0.
    if ((p.ni_ext_flags & 3u) == 3u)
        return 4;
    return (p.ni_flags & (1u << 30)) ? 3u : (p.ni_flags & (1u << 26)) ? 2u : (p.ni_flags & (1u << 13)) ? 1u : 0u;
}

void sched_cand_node_init(sched_cand_node *n, wal_tid *tidq, const uint32_t *word, uint32_t w0, uint32_t w1,
                          uint32_t w2, void *ptr, uint8_t flag)
{
    // Wipes the whole node, including its next link, so a node has to be initialised before it is
    // appended. Afterwards the peer, byte count, PHY class and bandwidth class are snapshots taken
    // from the TID.
    memset(n, 0, sizeof(*n));
    n->tidq = tidq;
    n->mode_mask = word != nullptr ? *word : 0u;
    n->frames = w0;
    n->qv[0] = (uint16_t)w1;
    n->qv[1] = (uint16_t)w2;
    n->cont = ptr;
    n->code = flag;
    if (tidq != nullptr) {
        n->tid_num = (uint8_t)WAL_TID_NO(tidq);
        const qcache_peer *e = entry_of(tidq);
        n->peer = e != nullptr ? e->peer : nullptr;
        n->qdesc = tidq->tx;
        n->bytes = tidq->frq.bytes;
        n->phy_class = (uint8_t)phy_class_of(tidq);
        if (n->phy_class > 2)
            n->flags |= SCHED_CN_EHT_CLASS;
        n->bw_class = (uint8_t)sched_cand_peer_bw(n->peer);
    }
}

void sched_cand_list_reset(sched_cand_list *l)
{
    *l = sched_cand_list{};
    // An empty list's tail points at its own head. Appending can then write through the tail
    // without a special case for the first node, but a list must not be copied as plain bytes, as
    // the copy's tail would point into the original.
    l->tail = &l->head;
    l->tx_mode = SCHED_MODE_NONE;
}

void sched_cand_list_append(sched_cand_list *l, sched_cand_node *n)
{
    n->next = nullptr;
    // Covers a list that was only zeroed and not reset.
    if (l->tail == nullptr)
        l->tail = &l->head;
    *l->tail = n;
    l->tail = &n->next;
    l->count++;
}

void sched_cand_list_unlink(sched_cand_list *l, sched_cand_node **link)
{
    sched_cand_node *n = *link;
    *link = n->next;
    // When the last node goes, the tail must move back to the link that pointed at it, or the next
    // append would write into a removed node. The link now holds the successor, so a caller
    // walking the list must not advance it after an unlink.
    if (l->tail == &n->next)
        l->tail = link;
    n->next = nullptr;
    l->count--;
}

void sched_cand_list_free(sched_qos_pass *ps, sched_cand_list *l)
{
    for (sched_cand_node *n = l->head; n != nullptr;) {
        // The successor is saved first because freeing reuses next for the pool's chain.
        sched_cand_node *next = n->next;
        sched_cand_node_free(ps, n);
        n = next;
    }
    sched_cand_list_reset(l);
}

/* ---- helpers the decision reads -------------------------------------------------------------------- */

uint32_t sched_algo_mlo_su_check(const wal_peer *peer)
{
    /* A multi-link link peer goes as one user per link. */
    const qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    return e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) && e->ml_peer != nullptr ? 1u : 0u;
}

uint32_t sched_algo_chan_lat_us(sched_txq_ctxt *q)
{
    const sched_pdev_ctxt *ctx = q->pdev_ctxt;
    return ctx != nullptr ? ctx->chan_lat[ac_of(q)].avg_chan_lat : 0u;
}

uint32_t sched_algo_tid_dur_est(wal_tid *tid)
{
    const qcache_peer *e = entry_of(tid);
    const rc_node *node = e != nullptr ? rc_node_of_peer_id(e->sw_peer_id) : nullptr;
    const int32_t rix = rc_node_cur_rix(node, 0);
    // Without a valid rate the estimate assumes 6000 kbps. Bytes times 8000 over kbps gives
    // microseconds: 3000 bytes at 6000 kbps take 4000 us. The result is capped at 8000, which is
    // also the answer for a rate of 0.
    const uint32_t kbps = rix >= 0 ? wal_rate_get_kbps_by_gi((uint32_t)rix, 0) : 6000u;
    if (kbps == 0)
        return 8000u;
    const uint32_t bytes = tid->frq.bytes;
    /* In 32 bits while the product fits: the same quotient. */
    const uint64_t us =
        bytes <= 0xFFFFFFFFu / 8000u ? (uint64_t)(bytes * 8000u / kbps) : (uint64_t)bytes * 8000u / kbps;
    return us > 8000u ? 8000u : (uint32_t)us;
}

/* ---- the mode-candidate table ---------------------------------------------------------------------- */

void sched_algo_reset_mode_candidates(sched_pdev_ctxt *ctx)
{
    sched_qos_pass *ps = sched_algo_qos_pass(ctx);
    if (ps == nullptr)
        return;
    for (uint32_t m = 0; m < SCHED_MODE_NONE; m++) {
        sched_mode_cand &mc = ps->mode[m];
        uint32_t n = mc.count;
        if (n == 0)
            continue;
        // Modes 10 and 11 clear at least bsrp_min_clear entries even when fewer are in use, and
        // the clamp keeps that within the arrays. The word and dur arrays keep old values: readers
        // stop at count, and storing a candidate writes all four arrays.
        if ((m == 10 || m == 11) && n < g_sched_txmode_cfg.bsrp_min_clear)
            n = g_sched_txmode_cfg.bsrp_min_clear;
        if (n > SCHED_MODE_CANDS)
            n = SCHED_MODE_CANDS;
        memset(mc.tidq, 0, n * sizeof(mc.tidq[0]));
        memset(mc.cont, 0, n * sizeof(mc.cont[0]));
        mc.count = 0;
        mc.eht_cnt = 0;
        mc.qualified = 0;
        mc.dur_sum = 0;
    }
    // Also forgets which modes were offered and the cached mixing verdicts, so the next pass
    // judges them anew.
    for (sched_mode_list_state &l : ps->lst)
        l = sched_mode_list_state{};
}

bool sched_algo_bsrp_cand_before(uint32_t mode, uint32_t a_flags, uint32_t a_qv, uint32_t b_flags, uint32_t b_qv)
{
    // Candidates whose container carries the mode's flag come first (8 for mode 10, otherwise 16);
    // within each group the smaller byte count leads. Equal candidates compare as not before, so
    // the sorted insert places a newcomer behind those already there.
    const uint32_t bit = mode == 10 ? 8u : 16u;
    const bool ea = (a_flags & bit) != 0, eb = (b_flags & bit) != 0;
    if (ea != eb)
        return ea;
    return a_qv < b_qv;
}

namespace {

uint32_t cont_flags(const sched_qos_container *c) { return c != nullptr ? c->flags : 0u; }

uint32_t tid_qv(const wal_tid *t) { return t != nullptr ? t->frq.bytes : 0u; }

}  // namespace

uint32_t sched_algo_cand_sorted_insert(sched_mode_cand *m, uint32_t mode, wal_tid *t, sched_qos_container *c,
                                       uint32_t word, uint16_t dur, uint32_t limit)
{
    if (limit > SCHED_MODE_CANDS)
        limit = SCHED_MODE_CANDS;
    uint32_t pos = 0;
    while (pos < m->count &&
           !sched_algo_bsrp_cand_before(mode, cont_flags(c), tid_qv(t), cont_flags(m->cont[pos]), tid_qv(m->tidq[pos])))
        pos++;
    // With a limit of 0 this returns at once, which also keeps limit - 1 below from wrapping.
    if (pos >= limit)
        return 0;
    // With limit 4 and a full table, inserting at position 1 moves entries 1 and 2 to 2 and 3, and
    // the old entry 3 drops out. With only two entries, entry 1 moves to 2 and the count becomes
    // 3.
    uint32_t last = m->count < limit ? m->count : limit - 1u;
    for (uint32_t i = last; i > pos; i--) {
        m->tidq[i] = m->tidq[i - 1];
        m->cont[i] = m->cont[i - 1];
        m->word[i] = m->word[i - 1];
        m->dur[i] = m->dur[i - 1];
    }
    m->tidq[pos] = t;
    m->cont[pos] = c;
    m->word[pos] = word;
    m->dur[pos] = dur;
    if (m->count < limit)
        m->count++;
    return 1;
}

namespace {

/* The SU-burst state test: true when the TID may not join a burst. */
bool tid_state_excludes(const sched_txq_pass *tp, const wal_tid *t)
{
    (void)tp;
    // Exclusion needs bits 3 and 13 set with bit 8 clear; bits 4 and 14 set with bit 9 clear lift
    // it again. What is left is excluded only while both the burst count and the queued bytes lie
    // below their thresholds, 15 and 80 by default.
    const uint32_t f = t->flags;
    if (!((f & (1u << 3)) && (f & (1u << 13)) && !(f & (1u << 8))))
        return false;
    if ((f & (1u << 4)) && !(f & (1u << 9)) && (f & (1u << 14)))
        return false;
    return tp->dl_burst_cnt < g_sched_txmode_cfg.su_burst_cnt_thr && t->frq.bytes < g_sched_txmode_cfg.su_burst_qv_thr;
}

/* The conditions a burst member or leader meets. */
bool burst_ok(const sched_txq_pass *tp, const wal_tid *t, uint32_t kind)
{
    const qcache_peer *e = entry_of(t);
    return !tid_state_excludes(tp, t) && e != nullptr && e->sw_peer_id != WAL_SW_PEER_ID_NONE && kind != 37 &&
           t->sched_cmds == 0;
}

/* A BSRP mode of an uplink pass that combines its BSRP. */
bool comb_bsrp_pass(const sched_txq_pass *tp, uint32_t mode, uint32_t list)
{
    return list == SCHED_LIST_UL && tp->comb_bsrp && (mode == 10 || mode == 11);
}

/* The mode's limit; the table holds 14 modes, mode 13 none. */
uint32_t mode_limit(const sched_txq_pass *tp, const sch_result *inp, uint32_t mode, uint32_t list)
{
    // The order matters: the BSRP cap applies first, then a user limit in the result replaces the
    // value, except for modes 1 and 10. With a table limit of 8, a cap of 4 and a user limit of 2,
    // a combined pass gives mode 11 a limit of 2 and mode 10 a limit of 4.
    uint32_t limit = g_max_candidates_per_tx_mode[mode];
    if (comb_bsrp_pass(tp, mode, list) && limit > g_sched_txmode_cfg.bsrp_list_cap)
        limit = g_sched_txmode_cfg.bsrp_list_cap;
    if (inp->pass_user_limit != 0 && mode != 1 && mode != 10)
        limit = inp->pass_user_limit;
    return limit;
}

uint32_t qualify_one(sched_txq_ctxt *q, sched_qos_pass *ps, sched_txq_pass *tp, wal_tid *tid, sch_result *inp,
                     sched_qos_container *c, uint32_t duration, uint32_t kind, uint32_t check_count,
                     uint32_t link_check, uint32_t mode, uint32_t list, uint32_t *ret)
{
    // Tries one mode for one TID: first whether it fits the candidates already stored, then the
    // limit, then the mode's own eligibility test. A refusal returns 0 before the table is
    // touched.
    sched_mode_cand &m = ps->mode[mode];
    const uint32_t mlo = sched_algo_mlo_su_check(entry_of(tid) != nullptr ? entry_of(tid)->peer : nullptr);
    uint32_t word = mlo ? SCHED_CW_MLO_SU : 0u;
    if (m.count != 0) {
        const uint32_t w0 = m.word[0];
        bool incompatible = ((w0 ^ word) & SCHED_CW_MLO_SU) != 0;
        (void)link_check;
        // The first stored candidate decides whether the mode serves multi-link SU peers or other
        // peers; outside mode 0 a TID of the other kind is refused.
        if (incompatible && mode != 0)
            return 0;
        if (mode == 0) {
            const wal_tid *f = m.tidq[0];
            // Joining a mode 0 burst is judged against entry 0, whose word holds the burst size
            // and longest duration set when it was stored. Without the burst bit there, mode 0
            // keeps its single candidate.
            const bool same_ac = !g_sched_txmode_cfg.su_burst_ac_chk || WAL_TID_AC(f) == WAL_TID_AC(tid);
            const uint32_t size = (w0 >> SCHED_CW_BURST_SIZE_SHIFT) & SCHED_CW_BURST_SIZE_MASK;
            const uint32_t thr = (w0 >> SCHED_CW_THRESH_SHIFT) & SCHED_CW_THRESH_MASK;
            if (incompatible || !(w0 & SCHED_CW_BURST) || !same_ac || !burst_ok(tp, tid, kind) || duration > thr ||
                m.count >= size)
                return 0;
        }
    } else if (list == SCHED_LIST_DL) {
        const sched_qos_pdev *p = q->pdev_ctxt->qos;
        const uint32_t reg = p->txq[q->txq_id % SCHED_TXQS].list[0].reg_count;
        // No burst is opened when at most one TID is registered on the queue, nor on queues 13 to
        // 15.
        if (!(reg <= 1 || (q->txq_id >= 13 && q->txq_id <= 15))) {
            const uint32_t bmax = g_sched_txmode_cfg.su_burst_max;
            if (burst_ok(tp, tid, kind)) {
                const uint32_t su_thr = inp->su_thresh_us;
                // With su_burst_max 8 and five registered TIDs, a duration within su_thresh_us
                // opens a burst of 5; a longer one up to 2000 us opens one of 4, half the maximum.
                // Above both limits the word gets no burst bit and nobody can join.
                if (duration <= su_thr) {
                    word |= SCHED_CW_BURST | (bmax < reg ? bmax : reg) << SCHED_CW_BURST_SIZE_SHIFT |
                            su_thr << SCHED_CW_THRESH_SHIFT;
                } else if (duration <= 2000) {
                    const uint32_t half = bmax / 2u;
                    word |= SCHED_CW_BURST | (half < reg ? half : reg) << SCHED_CW_BURST_SIZE_SHIFT |
                            2000u << SCHED_CW_THRESH_SHIFT;
                }
            }
        }
    }
    const bool comb_pass = comb_bsrp_pass(tp, mode, list);
    const uint32_t limit = mode_limit(tp, inp, mode, list);
    // A full mode refuses the TID, except in a combined BSRP pass: there the sorted insert may
    // still take it by pushing out the last entry.
    if ((check_count || m.count != 0) && m.count >= limit && !comb_pass)
        return 0;
    if (!sched_algo_tx_mode_eligible(tid, mode, c != nullptr ? c->code : 15u, 0))
        return 0;
    if (limit > SCHED_MODE_CANDS)
        return 0;
    bool stored = false;
    if (m.count < limit || comb_pass) {
        ps->lst[list].mode_mask |= 1u << mode;
        if (comb_pass) {
            stored = sched_algo_cand_sorted_insert(&m, mode, tid, c, word, (uint16_t)duration, limit) != 0;
        } else {
            m.tidq[m.count] = tid;
            m.cont[m.count] = c;
            m.word[m.count] = word;
            m.dur[m.count] = (uint16_t)duration;
            m.count++;
            stored = true;
        }
    }
    // EHT-class peers are counted only for modes 8 and 10, the two modes select_by_threshold
    // passes to sched_algo_mode_mix_check.
    if (stored && phy_class_of(tid) > 2 && (mode == 8 || mode == 10)) {
        m.eht_cnt++;
        *ret |= 1u << (mode == 8 ? 8u : 10u);
    }
    // Each candidate adds its duration less 50: 550 and 1050 us sum to 1500. Very short ones can
    // pull the sum to 0 or below, which is why it is signed and mode_latency rejects such totals.
    m.dur_sum += (int32_t)duration - 50;
    *ret |= 1u << mode;
    return 1;
}

}  // namespace

uint32_t sched_algo_tid_qualify_modes(sched_txq_ctxt *q, wal_tid *tid, sch_result *inp, sched_qos_container *c,
                                      uint32_t duration, uint32_t kind, uint32_t add_all, uint32_t check_count,
                                      uint32_t link_check, uint32_t allowed, uint32_t list)
{
    sched_qos_pass *ps = sched_algo_qos_pass(q->pdev_ctxt);
    if (ps == nullptr || tid == nullptr || list > SCHED_LIST_UL)
        return 0;
    /* The queue's pass record, as sched_algo_txq_pass finds it. */
    sched_txq_pass *tp = &ps->txq[q->txq_id % SCHED_TXQS];
    // Modes 0 to 5 belong to the downlink list and 6 to 13 to the uplink one.
    // sched_algo_mode_room_read uses the same split, and the two must stay in step.
    const uint32_t first = list == SCHED_LIST_DL ? 0u : 6u, last = list == SCHED_LIST_DL ? 5u : 13u;
    uint32_t ret = 0;
    /* The allowed modes from first up, lowest first. */
    uint32_t pending = allowed & ~((1u << first) - 1u);
    // Tries the modes in rising order. Without add_all the first mode that accepts the TID ends
    // the loop, so low modes take precedence; a guarded, disabled or refusing mode passes the TID
    // on to the next one.
    while (pending != 0) {
        const uint32_t mode = (uint32_t)__builtin_ctz(pending);
        if (mode > last)
            break;
        pending &= pending - 1u;
        const bool guarded = mode == 1 || mode == 2 || mode == 4 || mode == 5 || (mode >= 8 && mode <= 11);
        /* 15 % of the descriptors (rounded down) above the free ones:
         * total * 15 / 100 > free exactly when total * 15 >= (free + 1) * 100. */
        if (guarded) {
            // With 1000 descriptors, 149 free ones skip the guarded modes (15000 >= 15000) and 150
            // free ones do not (15000 < 15100). The 64-bit products avoid overflow.
            const uint64_t total15 = (uint64_t)ps->desc_total * 15u;
            if (total15 >= ((uint64_t)ps->desc_free + 1u) * 100u) {
                ps->guard_skips++;
                continue;
            }
        }
        if (q->disabled_modes & (1u << mode)) {
            ps->disabled_skips++;
            continue;
        }
        /* An uplink TID's back-off doubling belongs to the uplink part of
         * the registration; it is not applied here. */
        if (qualify_one(q, ps, tp, tid, inp, c, duration, kind, check_count, link_check, mode, list, &ret) && !add_all)
            break;
    }
    return ret;
}

void sched_algo_mode_room_read(sched_txq_ctxt *q, const sch_result *inp, uint32_t list, sched_mode_room *r)
{
    *r = sched_mode_room{};
    sched_qos_pass *ps = sched_algo_qos_pass(q->pdev_ctxt);
    if (ps == nullptr || inp == nullptr || list > SCHED_LIST_UL)
        return;
    const sched_txq_pass *tp = &ps->txq[q->txq_id % SCHED_TXQS];
    const uint32_t first = list == SCHED_LIST_DL ? 0u : 6u, last = list == SCHED_LIST_DL ? 5u : 13u;
    r->ps = ps;
    // Sets bits first to last: 0x3F for the downlink and 0x3FC0 for the uplink.
    r->range = ((2u << last) - 1u) & ~((1u << first) - 1u);
    for (uint32_t mode = first; mode <= last; mode++) {
        // A combined BSRP mode counts as having room even when full, because a better candidate
        // can still displace a stored one.
        if (comb_bsrp_pass(tp, mode, list)) {
            r->always |= 1u << mode;
            r->room |= 1u << mode;
            continue;
        }
        /* Below 256: the table's limit or the result's user limit. */
        r->limit[mode] = (uint8_t)mode_limit(tp, inp, mode, list);
        if (ps->mode[mode].count < r->limit[mode])
            r->room |= 1u << mode;
    }
    /* The descriptor guard: 15 % of the descriptors above the free ones. */
    const uint32_t guarded = 1u << 1 | 1u << 2 | 1u << 4 | 1u << 5 | 0xFu << 8;
    // Must give the same answer as the guard in sched_algo_tid_qualify_modes, or the masks read
    // here would not match what qualifying a TID does.
    const bool low = (uint64_t)ps->desc_total * 15u >= ((uint64_t)ps->desc_free + 1u) * 100u;
    r->guard = low ? guarded & r->range : 0u;
    // A mode that is both guarded and disabled is listed only under guard. The qualify loop tests
    // the guard first, so it raises guard_skips and not disabled_skips for such a mode.
    r->disabled = q->disabled_modes & r->range & ~r->guard;
    r->counted = r->guard | r->disabled;
}

bool sched_algo_mode_has_room(sched_txq_ctxt *q, const sch_result *inp, uint32_t mode, uint32_t list)
{
    sched_qos_pass *ps = sched_algo_qos_pass(q->pdev_ctxt);
    if (ps == nullptr || inp == nullptr || mode >= SCHED_MODE_NONE || list > SCHED_LIST_UL)
        return false;
    // Compares the count with the limit only; the descriptor guard and the queue's disabled modes
    // are not considered.
    const sched_txq_pass *tp = &ps->txq[q->txq_id % SCHED_TXQS];
    return comb_bsrp_pass(tp, mode, list) || ps->mode[mode].count < mode_limit(tp, inp, mode, list);
}

/* ---- the mixing check -------------------------------------------------------------------------------- */

uint32_t sched_algo_mode_mix_check(sched_txq_ctxt *q, uint32_t mode, uint32_t count, uint32_t *out, uint32_t skip)
{
    *out = 0;
    sched_qos_pass *ps = sched_algo_qos_pass(q->pdev_ctxt);
    if (ps == nullptr || mode >= SCHED_MODE_NONE)
        return 1;
    sched_mode_cand &m = ps->mode[mode];
    // With no EHT-class candidate there is nothing to mix: the mode stands and out stays 0, so the
    // build keeps everyone.
    if (m.eht_cnt == 0 || skip)
        return 1;
    sched_mode_list_state &ls = ps->lst[SCHED_LIST_UL];
    const uint16_t bit = (uint16_t)(1u << mode);
    // The verdict is worked out once per mode and pass and then read from mix_res. Candidates
    // stored after the first call no longer change it; sched_algo_reset_mode_candidates clears
    // both masks.
    if (!(ls.mix_eval & bit)) {
        ls.mix_eval |= bit;
        uint32_t with = 0, without = 0;
        bool ok = true;
        // Mixing passes when exactly one EHT-class candidate is present, it stands first, and
        // mix_opt12 is clear. An older peer in front fails at once, and a second EHT-class peer
        // ends the loop.
        for (uint32_t i = 0; i < m.count && with <= 1 && without <= 1; i++) {
            const wal_tid *t = m.tidq[i];
            if (phy_class_of(t) <= 2) {
                if (i == 0) {
                    ok = false;
                    break;
                }
                continue;
            }
            /* The peer's mixing bit is not kept: every EHT-class peer
             * counts as one without it. */
            without++;
        }
        const sched_txmode_cfg &c = g_sched_txmode_cfg;
        const bool pass =
            ok && ((with == 1 && without == 0 && !c.mix_opt11) || (!c.mix_opt12 && without == 1 && with == 0));
        if (pass)
            ls.mix_res |= bit;
    }
    if (!(ls.mix_res & bit)) {
        ps->mix_fail++;
        return 1;
    }
    // When every candidate is EHT class, leaving them out would empty the list, so the mode is
    // refused with out 255. Otherwise the mode stands and the build drops the EHT-class ones:
    // three candidates with one EHT give a list of two.
    if (m.eht_cnt >= count) {
        *out = 255;
        return 0;
    }
    *out = SCHED_BUILD_NO_EHT;
    return 1;
}

/* ---- mode selection ---------------------------------------------------------------------------------- */

namespace {

struct dur_eval {
    uint32_t mode;
    uint32_t latency;
};

/* The latency estimate of one mode, or false when the mode has none. */
bool mode_latency(uint32_t m, uint32_t n, int32_t t, uint32_t lat, uint32_t list, uint32_t ac, uint32_t *out)
{
    if (n == 0 || t <= 0)
        return false;
    const int64_t avg = t / (int32_t)n;
    int64_t g = 1000;
    // The gain is in thousandths. Below 4000 us in total it shrinks: mode 2 with two users and t =
    // 2000 gives 2000 * 2000 * 4182 / (2182 * 4000) = 1916. At 4000 the formula reaches base, so
    // there is no jump.
    if (m == 2 || m == 6 || m == 7) {
        const int64_t k = m == 2 ? 182 : 232;
        const int64_t base = m == 2 ? (n == 2 ? 2000 : n > 2 ? 1500 : 1000) : 1000;
        g = t < 4000 ? base * t * (k + 4000) / ((k + t) * 4000) : base;
    }
    int64_t p = 0, d = 0, o = 0;
    if (m == 4 || m == 5 || m == 8 || m == 9) {
        if (g <= 0)
            return false;
        // Mode 4 with four users, t = 10000 and lat = 1000: avg is 2500, p is 10000, d is capped
        // at 4000 and o is 1202. That makes 3 TXOPs and a latency of 3 * 5202 = 15606 us.
        p = (int64_t)n * avg * 1000 / g;
        d = p < (int64_t)k_txop_cap[m] ? p : (int64_t)k_txop_cap[m];
        o = lat + 202;
        if (m == 8 || m == 9)
            o += 202 * (d / 4000);
    } else if (m == 2) {
        if (n == 1 && list == SCHED_LIST_UL)
            return false;
        if (g <= 0)
            return false;
        p = (int64_t)n * avg * 1000 / g;
        d = avg < (int64_t)k_txop_cap[m] ? avg : (int64_t)k_txop_cap[m];
        o = lat;
    }
    // Modes other than 2, 4, 5, 8 and 9 still have p and d at 0 and end here without an estimate.
    // The test also keeps 0 out of the division in ceil_div.
    if (p <= 0 || d <= 0)
        return false;
    const uint32_t nt = ceil_div(p, d);
    *out = (uint32_t)(nt * (o + d));
    if (g_sched_txmode_cfg.dur_log) {
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "Duration based AC %u tx_mode %d, total_psdu_time %d, avg_su_psdu_dur %d, adj_avg_psdu_dur %d, "
                 "txop_duration %d, max_avg_psdu_dur %d, total_psdu %d\n",
                 ac,
                 m,
                 t,
                 (int32_t)avg,
                 (int32_t)(avg * 1000 / g),
                 (int32_t)d,
                 k_txop_cap[m],
                 (int32_t)p);
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "Duration based AC %u num_txop %d, over_head %d, avg_chan_acc_lat_us %d, gain %d, total_latency %d\n",
                 ac,
                 nt,
                 (int32_t)o,
                 lat,
                 (int32_t)g,
                 *out);
    }
    return true;
}

uint32_t select_by_duration(sched_txq_ctxt *q, sched_qos_pass *ps, uint32_t mask, uint32_t list, uint32_t lat)
{
    const uint32_t ac = ac_of(q);
    bool found = false;
    uint32_t best = SCHED_MODE_NONE, best_lat = 0;
    for (uint32_t m = 1; m <= 13; m++) {
        if (!(mask & (1u << m)) || m == 1 || m == 10)
            continue;
        uint32_t l = 0;
        if (!mode_latency(m, ps->mode[m].count, ps->mode[m].dur_sum, lat, list, ac, &l))
            continue;
        // The strict comparison keeps the lower mode on a tie.
        if (!found || l < best_lat) {
            found = true;
            best = m;
            best_lat = l;
        }
    }
    /* A single UL OFDMA candidate is kept without the comparison only
     * with the keep flag. */
    const bool keep =
        found && (best == 8 || best == 9) && ps->mode[best].count == 1 && g_sched_txmode_cfg.su_ul_ofdma_keep;
    if (found && !keep) {
        const uint32_t n = ps->mode[best].count;
        const int64_t avg = ps->mode[best].dur_sum / (int32_t)n;
        if (avg > 0) {
            const bool dl = list == SCHED_LIST_DL;
            // The SU reference serves the same candidates singly. For the downlink with avg 2500,
            // n = 4 and lat = 1000: d is 2500, o is 1000 + 111 + 111 = 1222 and nt is 4, so su is
            // 4 * 3722 = 14888 us. Mode 4 at 15606 us would lose to it.
            const int64_t p = avg * n;
            const int64_t d = avg < (dl ? 8000 : 4000) ? avg : (dl ? 8000 : 4000);
            const int64_t o = lat + 111 + 111 * (d / (dl ? 2000 : 4000));
            const uint32_t nt = ceil_div(p, d);
            const uint32_t su = (uint32_t)(nt * (o + d));
            if (g_sched_txmode_cfg.dur_log) {
                WLAN_LOG(SCHED_LOG_MODULE,
                         SCHED_LOG_INFO,
                         "Duration based AC %u tx_mode %d, total_psdu_time %d, avg_su_psdu_dur %d, adj_avg_psdu_dur "
                         "%d, txop_duration %d, max_avg_psdu_dur %d, total_psdu %d\n",
                         ac,
                         0,
                         ps->mode[best].dur_sum,
                         (int32_t)avg,
                         (int32_t)avg,
                         (int32_t)d,
                         8000,
                         (int32_t)p);
                WLAN_LOG(SCHED_LOG_MODULE,
                         SCHED_LOG_INFO,
                         "Duration based AC %u num_txop %d, over_head %d, avg_chan_acc_lat_us %d, gain %d, "
                         "total_latency %d\n",
                         ac,
                         nt,
                         (int32_t)o,
                         lat,
                         1000,
                         su);
            }
            // Equal latencies keep the multi-user mode.
            if (best_lat > su)
                found = false;
        }
    }
    // Reached when no mode had an estimate or SU was faster. The uplink then selects nothing and
    // counts an SU decision for the access category; the downlink falls back to mode 0 if that
    // mode has candidates.
    if (!found) {
        sched_txq_pass *tp = sched_algo_txq_pass(q);
        if (list == SCHED_LIST_UL) {
            tp->su_dec[ac]++;
            best = SCHED_MODE_NONE;
        } else {
            best = ps->mode[0].count != 0 ? 0u : SCHED_MODE_NONE;
        }
    }
    if (g_sched_txmode_cfg.dur_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "Duration based AC %u selected tx mode %d => tx latency %d : Max users %d "
                 "candidate_list->num_entries %d chan_access_let %d \n",
                 ac,
                 best,
                 best_lat,
                 best < SCHED_MODE_NONE ? g_max_candidates_per_tx_mode[best] : 0u,
                 best < SCHED_MODE_NONE ? ps->mode[best].count : 0u,
                 lat);
    return best;
}

uint32_t select_by_threshold(sched_txq_ctxt *q, sched_qos_pass *ps, uint32_t mask, uint32_t list, uint32_t lat,
                             uint32_t *build_flags)
{
    const sched_txmode_cfg &c = g_sched_txmode_cfg;
    const sched_qos_pdev *p = q->pdev_ctxt->qos;
    uint32_t left = mask;
    // Walks the sorted containers and judges each mode once, at the first container that lists it.
    // The loop ends when every mode in the mask has been judged; a mode that no container of this
    // list names stays unqualified.
    for (const sched_qos_container *k = p->txq[q->txq_id % SCHED_TXQS].list[list].head; k != nullptr && left != 0;
         k = k->next) {
        const uint32_t both = left & k->mode_mask;
        for (uint32_t m = 0; m < SCHED_MODE_NONE; m++) {
            if (!(both & (1u << m)))
                continue;
            left &= ~(1u << m);
            sched_mode_cand &mc = ps->mode[m];
            bool q_ok = false;
            // One candidate is enough for modes 0, 12 and 13, while the others need more than
            // min_cnt. Mode 2 gets no mark on this path and is selected only by the duration
            // comparison.
            if (m == 0 || m == 12 || m == 13) {
                q_ok = mc.count != 0;
            } else if (m == 8 || m == 10) {
                uint32_t out = 0;
                q_ok = mc.count > c.min_cnt[m] && sched_algo_mode_mix_check(q, m, mc.count, &out, 0) != 0;
                if (q_ok)
                    *build_flags |= out;
            } else if (m != 2) {
                q_ok = mc.count > c.min_cnt[m];
            }
            if (q_ok)
                mc.qualified = 1;
        }
    }
    uint32_t chosen = SCHED_MODE_NONE;
    // The lowest-numbered qualified mode wins, however many candidates a higher one has.
    for (uint32_t m = 0; m < SCHED_MODE_NONE && chosen == SCHED_MODE_NONE; m++)
        if ((mask & (1u << m)) && ps->mode[m].qualified)
            chosen = m;
    if ((chosen == 4 || chosen == 5) && c.ovs_en && c.ovs_rate_limit <= 8000) {
        const uint32_t n = ps->mode[chosen].count;
        const int32_t avg = n != 0 ? ps->mode[chosen].dur_sum / (int32_t)n : 0;
        uint32_t sel = chosen;
        // With the defaults, three users go to mode 0 and five keep the chosen mode. Seven users
        // averaging 600 us keep it too, since that is below 775; seven averaging 900 us with a
        // channel latency of 1000 go to mode 0.
        if (n < c.ovs_min_users)
            sel = 0;
        else if (avg < (int32_t)c.avg_psdu_thresh_us || lat >= c.chan_lat_thresh_us)
            sel = chosen;
        else if (n >= c.ovs_max_users)
            sel = 0;
        if (c.ovs_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "OFDMA_VS_MDSB_SCHED_DECISION: Selected_Tx_Mode : %d, avg_psdu_dur_us : %d, "
                     "avg_chan_acc_lat_us : %d, num_active_clients : %d",
                     sel,
                     avg,
                     lat,
                     n);
        chosen = sel;
    }
    return chosen;
}

}  // namespace

uint32_t sched_algo_select_tx_mode(sched_txq_ctxt *q, sch_result *inp, uint32_t excluded, uint32_t reset,
                                   uint32_t build_flags, uint32_t list)
{
    sched_qos_pass *ps = sched_algo_qos_pass(q->pdev_ctxt);
    sched_txq_pass *tp = sched_algo_txq_pass(q);
    if (ps == nullptr || list > SCHED_LIST_UL)
        return SCHED_MODE_NONE;
    if (reset)
        sched_cand_list_free(ps, &tp->cl[list]);
    sched_algo_pktlog_modes_of(q->pdev_ctxt, list);
    // Only modes that received a TID in this pass have a bit, less those the caller excludes.
    const uint32_t mask = ps->lst[list].mode_mask & ~excluded;
    if (mask == 0)
        return SCHED_MODE_NONE;
    const uint32_t lat = sched_algo_chan_lat_us(q);
    constexpr uint32_t k_dur_modes = (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9);
    uint32_t mode;
    // The duration path also needs at least one mode outside 0, 1, 3 and 10 to 13 on offer;
    // otherwise the threshold path decides, and it may add to build_flags.
    if (inp->dur_select && (mask & k_dur_modes))
        mode = select_by_duration(q, ps, mask, list, lat);
    else
        mode = select_by_threshold(q, ps, mask, list, lat, &build_flags);
    // The mode is returned even if the build ended with no entries, so a reader of the list must
    // look at its count, as sched_algo_pick_dl_or_ul does.
    if (mode != SCHED_MODE_NONE)
        (void)sched_algo_build_candidate_list(q, inp, list, mode, build_flags);
    return mode;
}

/* ---- candidate lists --------------------------------------------------------------------------------- */

uint32_t sched_algo_build_candidate_list(sched_txq_ctxt *q, sch_result *inp, uint32_t list, uint32_t mode,
                                         uint32_t build_flags)
{
    sched_qos_pass *ps = sched_algo_qos_pass(q->pdev_ctxt);
    sched_txq_pass *tp = sched_algo_txq_pass(q);
    if (ps == nullptr)
        return 0;
    // A combined BSRP pass builds its list in a separate slot, so the normal uplink list is
    // neither emptied nor filled by it.
    const bool comb = (mode == 10 || mode == 11) && tp->comb_bsrp;
    sched_cand_list *l = &tp->cl[comb ? SCHED_CL_COMB_SRC : (list == SCHED_LIST_UL ? SCHED_CL_UL : SCHED_CL_DL)];
    // Emptied before the mode is checked, so an invalid mode leaves an empty list and not the
    // previous one. The old nodes also return to the pool before new ones are taken.
    sched_cand_list_free(ps, l);
    if (mode >= SCHED_MODE_NONE)
        return 0;
    const sched_mode_cand &m = ps->mode[mode];
    const uint32_t bsr_bits = mode == 10 ? 8u : (8u | 16u);
    for (uint32_t i = 0; i < m.count; i++) {
        wal_tid *t = m.tidq[i];
        if ((build_flags & SCHED_BUILD_NO_EHT) && phy_class_of(t) > 2)
            continue;
        if ((mode == 10 || mode == 11) && (build_flags & SCHED_BUILD_BSR_ONLY) && !(cont_flags(m.cont[i]) & bsr_bits))
            continue;
        if ((build_flags & SCHED_BUILD_BSRP_CAP) && l->count >= g_sched_txmode_cfg.bsrp_list_cap)
            break;
        sched_cand_node *n = sched_cand_node_alloc(ps);
        // An exhausted pool is not an error: the list keeps the candidates added so far, which are
        // the first ones in the mode's table order.
        if (n == nullptr) {
            WLAN_LOG(
                SCHED_LOG_MODULE, SCHED_LOG_INFO, "Candidate list: Num entries = %d, TX_MODE = %d", l->count, mode);
            break;
        }
        sched_cand_node_init(
            n, t, &m.cont[i]->mode_mask, 0, 0, 0, m.cont[i], m.cont[i] != nullptr ? m.cont[i]->code : 0);
        n->bytes = t->frq.bytes;
        n->dur_us = m.dur[i];
        n->txtime_us = m.dur[i];
        n->avg_txtime_us = m.dur[i];
        n->ul_qdepth = t->frq.bytes;
        if (m.word[i] & SCHED_CW_MLO_SU)
            n->flags |= SCHED_CN_MLO_SU;
        n->link_idx = 7;
        sched_cand_list_append(l, n);
    }
    // An empty list keeps SCHED_MODE_NONE from the reset and is not counted in mode_cnt.
    if (l->count == 0)
        return 0;
    l->tx_mode = mode;
    tp->mode_cnt[list & 1u][mode]++;
    // This flag tells sched_algo_ul_ofdma_skip_check that durations were already weighed, so it
    // skips sorting the users into low and high.
    if (inp != nullptr && inp->dur_select && (mode == 2 || (mode >= 4 && mode <= 9)))
        l->flags |= SCHED_CL_F_DUR;
    return 1;
}

/* ---- UL OFDMA worth check ----------------------------------------------------------------------------- */

namespace {

/* The peer's widest bandwidth index (0 20 MHz .. 3 160 MHz) by its flags. */
uint32_t peer_max_bw(const rc_peer_params &p)
{
    return (p.ni_flags & (1u << 30)) ? 3u : (p.ni_flags & (1u << 26)) ? 2u : (p.ni_flags & (1u << 13)) ? 1u : 0u;
}

uint32_t he_kbps(uint32_t nss, uint32_t mcs, uint32_t bw)
{
    // nss must be at least 1, as nss - 1 goes into the rate code. A combination with no rate index
    // yields 0.
    const uint16_t rix = rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, nss - 1u, mcs), bw);
    return rix <= WAL_RATE_LAST_RIX ? wal_rate_get_kbps_by_gi(rix, 0) : 0u;
}

/* The uplink rate the node holds for its widest RU size, at three
 * streams; 0 for none. */
uint32_t node_ul_rate_3ss(const rc_node *n, uint32_t *rix_out)
{
    for (int32_t s = (int32_t)(sizeof(n->ul_ru_rix) / sizeof(n->ul_ru_rix[0])) - 1; s >= 0; s--) {
        const uint16_t rix = n->ul_ru_rix[s];
        // Searches from the last RU entry down and stops at the first valid one. Its MCS, preamble
        // and bandwidth are kept while the stream field is set to 2, meaning three streams; if
        // that rate has no index the result is 0, and smaller RUs are not tried.
        if (rix > WAL_RATE_LAST_RIX)
            continue;
        const uint32_t code = wal_rate_table.rows[rix].rate_code;
        const uint32_t bw = wal_rate_get_bw_flags(&wal_rate_table, rix) >> WAL_RC_FLAG_BW_SHIFT & 7u;
        const uint16_t r3 = rt_code_to_index(wal_rc_make(wal_rc_preamble(code), 2, wal_rc_mcs(code)), bw);
        *rix_out = r3;
        return r3 <= WAL_RATE_LAST_RIX ? wal_rate_get_kbps_by_gi(r3, 0) : 0u;
    }
    return 0;
}

}  // namespace

uint32_t sched_algo_ul_ofdma_rate_ok(const wal_tid *tid)
{
    const sched_txmode_cfg &c = g_sched_txmode_cfg;
    if (!(c.ul_rate_chk & SCHED_UL_RATE_CHK_EN) || tid == nullptr || tid->owner == nullptr)
        return 0;
    const wal_peer *peer = tid->owner->peer;
    const sched_ul_tpc_peer *t = sched_ul_tpc_peer_get(peer);
    if (t == nullptr)
        return 0;
    const uint32_t now = (uint32_t)cmnos_time_ms();
    const uint32_t aid = tid->owner->sw_peer_id;
    // The measured uplink rate is used only if it is recent and the peer was triggered recently
    // too. A 0 timestamp means it never was, and the unsigned differences survive a wrap of the
    // millisecond counter.
    const bool fresh = t->ul_su_kbps != 0 && now - t->ul_su_update_ms < SCHED_UL_SU_FRESH_MS &&
                       t->ul_ofdma_trig_ms != 0 && now - t->ul_ofdma_trig_ms <= c.ul_ofdma_age_ms;
    const rc_node *node = wal_rc_peer_node(peer);
    uint32_t rix = 0xFFFFu, est = 0;
    if (fresh)
        est = t->ul_su_kbps;
    else if (node != nullptr)
        est = node_ul_rate_3ss(node, &rix);
    if (est == 0)
        est = SCHED_UL_SU_DEFAULT_KBPS;
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "OFDMA_SCHED_DECISION: aid: %d, cur_time_ms: %d, use_ul_su_phy_rate: %d, avg_ul_su_phy_rate: %d, rix: %d, "
             "phy_rate_kbps: %d",
             aid,
             now,
             fresh ? 1u : 0u,
             t->ul_su_kbps,
             rix,
             est);
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "OFDMA_SCHED_DECISION: aid: %d, cur_time_ms: %d, ul_su_update_time: %d, ul_ofdma_trig_time: %d",
             aid,
             now,
             t->ul_su_update_ms,
             t->ul_ofdma_trig_ms);
    // A node without a stream count is taken as one stream, which also keeps he_kbps from
    // computing nss - 1 on 0.
    const uint32_t nss = node != nullptr && node->peer_params.ul_nss != 0 ? node->peer_params.ul_nss : 1u;
    const uint32_t bw = node != nullptr ? peer_max_bw(node->peer_params) : 0u;
    const uint32_t ref = he_kbps(1, c.psd_boost_mcs, 0);
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "OFDMA_SCHED_DECISION: aid: %d, psd_boost_ref_phy_rate: %d, ul_max_nss: %d, ul_max_bw: %d",
             aid,
             ref,
             nss,
             bw);
    const uint32_t boost = he_kbps(nss, c.psd_boost_mcs, bw);
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "OFDMA_SCHED_DECISION: aid: %d, psd_boost_phy_rate_max: %d, phy_rate_estimate %d",
             aid,
             boost,
             est);
    // Accepts the TID when the rate at the boost MCS, with the peer's full streams and bandwidth,
    // is at least the estimated uplink rate.
    return boost >= est ? 1u : 0u;
}

uint32_t sched_algo_ul_ofdma_skip_check(uint32_t ac, sched_pdev_ctxt *ctx, sched_cand_list *ul)
{
    const sched_txmode_cfg &c = g_sched_txmode_cfg;
    sched_qos_pass *ps = sched_algo_qos_pass(ctx);
    sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    // Keeps the index inside the per-category counters. The result is 1 to skip the uplink list
    // and 0 to go on with it.
    ac &= 3u;
    if (c.ul_skip_log)
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "OFDMA_SCHED_DECISION: num_entries: %d", ul->count);
    const bool flagged = p != nullptr && (p->scheme & SCHED_SCHEME_LATENCY);
    if ((flagged && ul->count <= c.ul_flag_bound) || ul->count <= c.ul_low_bound)
        return 1;
    // A list picked by the duration comparison is accepted whole, and all its users count as
    // latency sensitive.
    if (ul->flags & SCHED_CL_F_DUR) {
        ps->lowq[ac] += ul->count;
        ctx->muedca.ul_dec[ac].latency_sensitive += ul->count;
        return 0;
    }
    uint32_t low = 0, high = 0;
    for (const sched_cand_node *n = ul->head; n != nullptr; n = n->next) {
        // A user is low only if both values are small, by default under 1000 us and under 90000
        // bytes; one large value makes it high.
        const bool lowq = n->avg_txtime_us < c.ul_time_thr_us && n->ul_qdepth < c.ul_depth_thr;
        if (lowq)
            low++;
        else
            high++;
        if (c.ul_skip_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "OFDMA_SCHED_DECISION: aid: %d, avg_txtime_us: %d, avg_ul_qdepth_bytes: %d, txtime_us: %d, "
                     "qdepth_bytes: %lu",
                     n->tid_num,
                     n->avg_txtime_us,
                     n->ul_qdepth,
                     n->txtime_us,
                     n->bytes);
    }
    if (c.ul_skip_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "OFDMA_SCHED_DECISION: num_entries: %d, lowq_users: %d, highq_low_mcs_users: %d",
                 ul->count,
                 low,
                 high);
    if (high == 0) {
        ps->lowq[ac] += low;
        ctx->muedca.ul_dec[ac].latency_sensitive += low;
        return 0;
    }
    // Too few high users are removed and the low ones go alone. With ul_min_users 6, two high and
    // five low users leave a list of five; six high users would keep the list whole.
    if (high < c.ul_min_users) {
        if (low <= c.ul_low_bound)
            return 1;
        for (sched_cand_node **link = &ul->head; *link != nullptr;) {
            sched_cand_node *n = *link;
            if (n->avg_txtime_us < c.ul_time_thr_us && n->ul_qdepth < c.ul_depth_thr) {
                link = &n->next;
                continue;
            }
            // Unlink before free, since freeing overwrites next. The link then already points at
            // the following node, so it is not advanced on this branch.
            sched_cand_list_unlink(ul, link);
            sched_cand_node_free(ps, n);
        }
        if (ul->count == 0)
            return 1;
    }
    ps->lowq[ac] += low;
    ctx->muedca.ul_dec[ac].latency_sensitive += low;
    // True only if high users are still listed, so those removed above are not counted as boosted.
    if (ul->count > low) {
        ps->highq[ac] += high;
        ctx->muedca.ul_dec[ac].psd_boost += high;
    }
    return 0;
}

/* ---- downlink or uplink --------------------------------------------------------------------------------- */

namespace {

const float *vec_of(const sched_cand_list &l)
{
    // The first candidate's metrics stand for the whole list. An empty list or a first node
    // without a container gives null.
    const auto *c = l.head != nullptr ? static_cast<const sched_qos_container *>(l.head->cont) : nullptr;
    return c != nullptr ? c->vec : nullptr;
}

}  // namespace

uint32_t sched_algo_pick_dl_or_ul(sched_txq_ctxt *q)
{
    sched_qos_pass *ps = sched_algo_qos_pass(q->pdev_ctxt);
    sched_txq_pass *tp = sched_algo_txq_pass(q);
    if (ps == nullptr)
        return SCHED_MODE_NONE;
    const sched_txmode_cfg &c = g_sched_txmode_cfg;
    const uint32_t ac = ac_of(q);
    sched_cand_list &dl = tp->cl[SCHED_CL_DL], &ul = tp->cl[SCHED_CL_UL];
    uint32_t d = dl.count != 0 ? dl.tx_mode : SCHED_MODE_NONE;
    uint32_t u = ul.count != 0 ? ul.tx_mode : SCHED_MODE_NONE;
    if (d != SCHED_MODE_NONE || u != SCHED_MODE_NONE)
        ps->decisions++;
    // The worth check runs before the comparison because it can empty the uplink list or remove
    // users from it. A rejected mode is recorded in skipped_modes and ul_skipped, and the downlink
    // then competes alone.
    if ((u == 8 || u == 9) && c.ul_worth_en) {
        if (sched_algo_ul_ofdma_skip_check(ac, q->pdev_ctxt, &ul)) {
            sched_cand_list_free(ps, &ul);
            tp->skipped_modes |= 1u << u;
            tp->ul_skipped |= 1u << u;
            u = SCHED_MODE_NONE;
        } else {
            ps->ul_offer[ac] += ul.count;
            q->pdev_ctxt->muedca.ul_dec[ac].count += ul.count;
        }
    }
    if (d == 4 || d == 5) {
        ps->dl_hist_set_bits = popcount64(ps->hist64[ac]);
        // With at least 48 of the 64 history bits set, the uplink gets the turn without a
        // comparison. By default that happens at most three times in a row; the next time the
        // counter returns to 0 and the normal decision runs.
        if (ps->dl_hist_set_bits > 47 && tp->pass_cnt >= c.dl_hist_min && tp->consec_ul < c.max_consec_ul) {
            tp->consec_ul++;
            return u;
        }
        tp->consec_ul = 0;
    }
    if (d == 1 || d == 2) {
        // Paces downlink modes 1 and 2. With the default period of 1, the first pass raises the
        // counter to 1 and drops the downlink list; the second reaches 2, resets it and lets the
        // list through.
        if (++tp->mumimo_pace > c.dl_mumimo_period) {
            tp->mumimo_pace = 0;
        } else {
            sched_cand_list_free(ps, &dl);
            d = SCHED_MODE_NONE;
        }
    }
    if (u == SCHED_MODE_NONE)
        return d;
    if (d == SCHED_MODE_NONE)
        return u;
    const float *dv = vec_of(dl), *uv = vec_of(ul);
    const sched_qos_pdev *p = q->pdev_ctxt->qos;
    // The clamp keeps the loop and the comparison inside the local array, whatever metric count
    // the pdev holds.
    const uint32_t nt = p->n_metrics < SCHED_QOS_METRICS ? p->n_metrics : SCHED_QOS_METRICS;
    float scaled[SCHED_QOS_METRICS] = {};
    // Raises the bar for the uplink: with ul_pref_pct 20 each downlink metric is multiplied by 1.2
    // before the comparison. Missing downlink metrics leave zeros, while an uplink list without
    // metrics is chosen outright.
    for (uint32_t i = 0; i < nt && dv != nullptr; i++)
        scaled[i] = dv[i] * (1.0f + (float)c.ul_pref_pct / 100.0f);
    if (uv == nullptr || sched_algo_qos_metric_greater(uv, scaled, nt)) {
        ps->ul_choice[ac]++;
        return u;
    }
    return d;
}

/* ---- debug -------------------------------------------------------------------------------------------- */

void sched_algo_dump_mode_candidates(sched_pdev_ctxt *ctx)
{
    sched_qos_pass *ps = sched_algo_qos_pass(ctx);
    if (ps == nullptr)
        return;
    for (uint32_t m = 0; m < SCHED_MODE_NONE; m++) {
        const sched_mode_cand &mc = ps->mode[m];
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "SCHED_ALGO_DBG: tx_mode=%d:  ", m);
        // The second bound keeps the dump inside the table whatever count holds. An entry without
        // an owner prints peer 0xFFFF, and one without a TID prints TID 0.
        for (uint32_t i = 0; i < mc.count && i < SCHED_MODE_CANDS; i++) {
            const qcache_peer *e = entry_of(mc.tidq[i]);
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "SCHED_ALGO_DBG: peer 0x%lu.%d",
                     e != nullptr ? (uint32_t)e->sw_peer_id : 0xFFFFu,
                     mc.tidq[i] != nullptr ? WAL_TID_NO(mc.tidq[i]) : 0u);
        }
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "SCHED_ALGO_DBG: null \n\n");
    }
}
