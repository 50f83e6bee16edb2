/*
 * The uplink PPDU count and the combined BSRP.  See sched_algo_ul_ppdu.h.
 *
 * Locking rule: none; "WLAN_SCHED0" only.
 */
#include "sched/sched_algo_ul_ppdu.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "sched/sched_algo_freq_bsrp.h"
#include "sched/sched_algo_trigger.h"
#include "sched/sched_algo_txmode.h"
#include "wal/wal_peer.h"

// Sets how many PPDUs an uplink OFDMA result may carry, and combines a built result with BSRP
// users. sched_algo_ul_ppdu_count runs the OFDMA build first, asks sched_algo_ul_multi_ppdu_ok
// whether more than one PPDU is allowed and then divides the requested time by the TXOP. On the
// other path sched_algo_freq_comb collects the bandwidths of a result and a candidate list, has
// the subchannel pattern derived and sends the users through sched_algo_freq_bsrp_build to the
// allocation, which drops those that cannot use the chosen bandwidth. Both paths read g_cfg; of
// the two, only the count uses the hold times.
#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u

namespace {

const sched_ul_ppdu_cfg k_cfg_default = {4, 1, 8, 1, 4, 3, 0, 0, 2000};
sched_ul_ppdu_cfg g_cfg = k_cfg_default;

/* A single user's hold after a busy trigger history (ms, 0 none), by
 * sw_peer_id. */
constexpr uint32_t k_hold_peers = 1024;
uint32_t g_hold_ms[k_hold_peers];
/* The result's flag that keeps a multi-user result to one PPDU. */
constexpr uint32_t k_h_one_ppdu = 1u << 29;

bool ul_ofdma(uint32_t mode) { return mode == 8 || mode == 9; }

// Not a pure query: a refusal for a busy history starts the peer's hold, and the first call after
// the hold ends it. With a hold_ms of 100, a hold stamped at 5000 refuses up to 5099; the call at
// 5100 clears the stamp and returns 1 without looking at the history, which counts again from the
// next call.
uint32_t one_user_ok(const sched_txq_ctxt *q, const sch_result *res)
{
    const wal_tid *t = res->user_tidq[0];
    const qcache_peer *e = t != nullptr ? t->owner : nullptr;
    const wal_peer *peer = e != nullptr ? e->peer : nullptr;
    // The queue id range keeps the history index within 0 to 3, and the id bound keeps g_hold_ms
    // in range, so a peer with a higher id gets one PPDU.
    if (peer == nullptr || q->txq_id < 8 || q->txq_id > 11 || peer->sw_peer_id >= k_hold_peers)
        return 0;
    const uint32_t hist = peer->sched_hist_word[q->txq_id - 8];
    uint32_t &stamp = g_hold_ms[peer->sw_peer_id];
    // A stamp of 0 means no hold, so a time of 0 is taken as 1.
    const uint32_t now = res->time_ms != 0 ? res->time_ms : 1u;
    if (stamp == 0) {
        if ((uint32_t)__builtin_popcount(hist) <= g_cfg.hist_threshold)
            return 1;
        stamp = now;
        return 0;
    }
    // The unsigned difference stays right when the millisecond time wraps.
    if (now - stamp < g_cfg.hold_ms)
        return 0;
    stamp = 0;
    return 1;
}

// Clears only the peers and the count; the bandwidth masks and the chosen bandwidth keep their
// values, so readers must go by num_users.
void bsrp_drop_all(sched_bsrp_result *r)
{
    memset(r->peer, 0, sizeof(r->peer));
    r->num_users = 0;
}

}  // namespace

// Hands out the live settings: a write through the pointer acts on the next call, until a reset
// restores the defaults.
sched_ul_ppdu_cfg *sched_ul_ppdu_cfg_get(void) { return &g_cfg; }
void sched_ul_ppdu_reset(void)
{
    g_cfg = k_cfg_default;
    memset(g_hold_ms, 0, sizeof(g_hold_ms));
}

uint32_t sched_algo_ul_multi_ppdu_ok(sched_txq_ctxt *q, const sch_result *inp, const sch_result *res)
{
    (void)inp;
    if (q == nullptr || res == nullptr || !ul_ofdma(res->tx_mode) || !g_cfg.multi_ul_on ||
        res->num_users > g_cfg.multi_ul_max_users || (q->txq_id >= 13 && q->txq_id <= 15))
        return 0;
    // With several users the hold plays no part; only the setting and the result's flag can
    // refuse.
    if (res->num_users > 1)
        return g_cfg.mu_ppdu_on && (res->hflags & k_h_one_ppdu) ? 0u : 1u;
    return one_user_ok(q, res);
}

// The division rounds down: 5000 us over a TXOP of 2000 gives 2, and 1500 over 2000 gives 0, which
// is raised to 1. Either limit can lower the count, but even a limit of 0 still yields one PPDU.
uint32_t sched_algo_ul_ppdu_count_of(uint32_t req_us, uint32_t txop_us, uint32_t max_ppdus, uint32_t cap)
{
    /* A TXOP of 0 leaves nothing to divide the time by: one PPDU. */
    uint32_t n = txop_us != 0 ? req_us / txop_us : 1u;
    if (n > max_ppdus)
        n = max_ppdus;
    if (n > cap)
        n = cap;
    return n != 0 ? n : 1u;
}

// Other modes return 0 with res untouched. Modes 10 and 11 are built too, but stay at one PPDU
// because the multi-PPDU check takes only 8 and 9. -1 means that the build failed or no bandwidth
// is usable.
int32_t sched_algo_ul_ppdu_count(sched_txq_ctxt *q, sch_result *inp, sch_result *res, uint32_t mode)
{
    if (mode < 8 || mode > 11)
        return 0;
    if (sched_algo_qos_ofdma_build(q, res, 0) != 0)
        return -1;
    // Kept before the field is set to 1, so that the returns below leave a single PPDU while the
    // division can still use the limit.
    const uint32_t max = res->max_ppdus;
    res->max_ppdus = 1;
    if (!sched_algo_ul_multi_ppdu_ok(q, inp, res))
        return 0;
    const uint32_t nbw = SCHED_BWS;
    const uint32_t usable = res->bw_mask & ((1u << nbw) - 1u);
    if (usable == 0)
        return -1;
    // The widest usable bandwidth is the highest set bit: a mask of 0x5 gives index 2. The zero
    // check above is needed because clz of 0 is undefined.
    const uint32_t i = 31u - (uint32_t)__builtin_clz(usable);
    uint32_t txop = res->txop_limit[1];
    // A per-bandwidth TXOP of 0 sets no limit; otherwise the shorter of the two applies.
    if (res->bw_txop_us[i] != 0 && res->bw_txop_us[i] < txop)
        txop = res->bw_txop_us[i];
    res->max_ppdus = (uint16_t)sched_algo_ul_ppdu_count_of(res->ul_req_us, txop, max, g_cfg.ppdu_cap);
    res->dur_field[0] = (uint16_t)txop;
    res->dur_field[1] = res->ul_req_us;
    if (g_cfg.log)
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, " ul_ppdu_count %d\n", res->max_ppdus);
    return 0;
}

uint32_t sched_algo_freq_bsrp_build(sched_bsrp_result *r, uint32_t candidates)
{
    if (r == nullptr)
        return 3;
    // candidates counts the whole list, while num_users stops at the record's size, so both must
    // reach the minimum.
    if (candidates < g_cfg.bsrp_min_users || r->num_users < g_cfg.bsrp_min_users) {
        bsrp_drop_all(r);
        return 3;
    }
    return sched_algo_freq_bsrp_ru_alloc(r);
}

uint32_t sched_algo_freq_bsrp_ru_alloc(sched_bsrp_result *r)
{
    const uint32_t n = r->num_users < SCHED_BSRP_USERS ? r->num_users : SCHED_BSRP_USERS;
    // Limiting the shift to 16 keeps it defined whatever num_bws holds.
    const uint32_t usable = r->usable_mask & ((1u << (r->num_bws < 16 ? r->num_bws : 16u)) - 1u);
    if (n == 0 || usable == 0) {
        if (g_cfg.bsrp_dbg)
            WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "freq_bsrp_dbg - Overall RU Alloc failure - all users dropped");
        bsrp_drop_all(r);
        return 3;
    }
    const uint32_t bw = r->primary_su ? r->primary_bw : 31u - (uint32_t)__builtin_clz(usable);
    r->chosen_bw = (uint8_t)bw;
    r->chosen_mask = (uint16_t)(1u << (bw & 15u));
    // For a primary that is not SU, the widest usable bandwidth must equal the primary's limit:
    // with a limit of 3, a mask whose top bit is 2 drops everyone. sched_algo_freq_comb gives an
    // SU primary equal values, so it passes.
    if (r->primary_max_bw != bw) {
        if (g_cfg.bsrp_dbg)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "freq_bsrp_dbg: check_bw : drop_users : pri_max_bw : %d sec_max_bw : %d",
                     r->primary_max_bw,
                     bw);
        if (r->primary_su)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "freq_bsrp_dbg - DL SU -Max BW mismatch - all users dropped, tx_ppdu_max_bw = %d, bw = %d",
                     r->primary_max_bw,
                     bw);
        else
            WLAN_LOG(
                SCHED_LOG_MODULE,
                SCHED_LOG_INFO,
                "freq_bsrp_dbg - Non-SU TX mode -Max BW mismatch - all users dropped, tx_ppdu_max_bw = %d, bw = %d",
                r->primary_max_bw,
                bw);
        bsrp_drop_all(r);
        return 3;
    }
    // Compacts in place; kept never passes i, so no unread entry is overwritten. The users' order
    // survives, which sched_algo_freq_comb relies on to find their TIDs.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (r->user_bw_mask[i] & r->chosen_mask) {
            r->peer[kept] = r->peer[i];
            r->user_bw_mask[kept] = r->user_bw_mask[i];
            kept++;
        } else if (g_cfg.bsrp_dbg) {
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "freq_bsrp_dbg - DL SU -RU Alloc failure - user dropped, sec mu_info->pat_mask = %d, pri "
                     "punc_pattern.pat_mask = %d",
                     r->user_bw_mask[i],
                     r->chosen_mask);
        }
    }
    for (uint32_t i = kept; i < SCHED_BSRP_USERS; i++)
        r->peer[i] = nullptr, r->user_bw_mask[i] = 0;
    r->num_users = (uint8_t)kept;
    if (kept == 0) {
        if (g_cfg.bsrp_dbg && r->primary_su)
            WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "freq_bsrp_dbg - DL SU -RU Alloc failure - all users dropped");
        else if (g_cfg.bsrp_dbg)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "freq_bsrp_dbg - Non-SU TX mode -RU Alloc failure - all users dropped");
        return 3;
    }
    return 0;
}

/* The frequency-domain combination: the primary result's bandwidths give
 * the sequence's primary bandwidth and limit, the candidates their own
 * widest bandwidth; the combined frequency BSRP derives the subchannel
 * pattern, and the allocation keeps the candidates whose bandwidth the
 * chosen one is. */
uint32_t sched_algo_freq_comb(sched_txq_ctxt *q, sch_result *res, sched_cand_list *l)
{
    (void)q;
    if (res == nullptr)
        return 0;
    // Cleared before the checks, so that each refusal below leaves an empty record.
    res->bsrp.num_users = 0;
    if (l == nullptr || l->head == nullptr || (l->tx_mode != 10 && l->tx_mode != 11))
        return 0;
    uint32_t bws = res->bw_mask & ((1u << SCHED_BWS) - 1u);
    /* A result that leaves its bandwidth to rate control (an SU
     * transmission, or OFDMA fallen back to one) goes out on the narrowest
     * of its users' widest bandwidths. */
    if (bws == 0) {
        uint32_t narrowest = SCHED_BWS;
        const uint32_t n = res->num_users < SCHED_MAX_USERS ? res->num_users : SCHED_MAX_USERS;
        for (uint32_t i = 0; i < n; i++) {
            const wal_tid *t = res->user_tidq[i];
            // A user without a TID or owner counts as SCHED_BWS and so never narrows the result;
            // if all are like that, no bandwidth is found and the combination is refused.
            const uint32_t bw = t != nullptr && t->owner != nullptr ? sched_cand_peer_bw(t->owner->peer) : SCHED_BWS;
            narrowest = bw < narrowest ? bw : narrowest;
        }
        if (narrowest < SCHED_BWS)
            bws = 1u << narrowest;
    }
    if (bws == 0)
        return 0;
    const uint32_t top = 31u - (uint32_t)__builtin_clz(bws);
    sched_bsrp_seq s{};
    s.seq_type = res->seq_type;
    s.pri_bw = (uint8_t)top;
    s.vdev_bw_limit = s.vdev_bw_limit2 = (uint8_t)top;
    s.multi_bw = __builtin_popcount(bws) > 1 ? 1u : 0u;
    s.sec_pat_mask = (uint16_t)(1u << top);
    sched_bsrp_result r{};
    r.tx_mode = (uint8_t)l->tx_mode;
    r.primary_su = res->num_users == 1 ? 1u : 0u;
    r.primary_max_bw = r.primary_bw = (uint8_t)top;
    r.num_bws = SCHED_BWS;
    wal_tid *tidq[SCHED_BSRP_USERS] = {};
    uint32_t candidates = 0;
    for (const sched_cand_node *n = l->head; n != nullptr; n = n->next, candidates++) {
        const uint32_t bw = n->bw_class < SCHED_BWS ? n->bw_class : SCHED_BWS - 1u;
        if (s.num_users < SCHED_BSRP_SEQ_USERS)
            s.user_bw[s.num_users++] = (uint8_t)bw;
        if (r.num_users < SCHED_BSRP_USERS) {
            r.peer[r.num_users] = n->peer;
            tidq[r.num_users] = n->tidq;
            // Sets the bit of each bandwidth up to the user's widest: index 2 gives 0x7, index 1
            // gives 0x3. With index 2 chosen (0x4), the first user stays and the second is
            // dropped.
            r.user_bw_mask[r.num_users++] = (uint16_t)((2u << bw) - 1u);
        }
    }
    if (sched_algo_combined_freq_bsrp(&s) != 0)
        return 0;
    r.usable_mask = s.pat.mask;
    // The allocation compacts r.peer and knows nothing of tidq, so the original order is saved to
    // pair them again.
    wal_peer *const before[SCHED_BSRP_USERS] = {r.peer[0], r.peer[1], r.peer[2], r.peer[3]};
    if (sched_algo_freq_bsrp_build(&r, candidates) != 0)
        return 0;
    /* The allocation keeps its users in their order: each kept peer takes
     * the TID it came with. */
    uint32_t from = 0;
    // from only moves forward. If A, B, C went in and B was dropped, A takes TID 0, then C skips
    // slot 1 and takes TID 2. A peer listed twice and kept twice gets its two TIDs in order.
    for (uint32_t i = 0; i < r.num_users; i++) {
        while (from < SCHED_BSRP_USERS && before[from] != r.peer[i])
            from++;
        res->bsrp.peer[i] = r.peer[i];
        res->bsrp.tidq[i] = from < SCHED_BSRP_USERS ? tidq[from++] : nullptr;
    }
    res->bsrp.num_users = r.num_users;
    res->bsrp.tx_mode = r.tx_mode;
    res->bsrp.pattern = s.pattern;
    sched_algo_ru_pattern_copy(&res->bsrp.pat, &s.pat);
    return r.num_users;
}
