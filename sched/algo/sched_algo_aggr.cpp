/*
 * Aggregation sizing of a scheduling decision: once a decision holds its
 * users, sched_algo_aggr_size_calc estimates per user how many MPDUs fill
 * the decision's PPDU duration at the user's rate, shares the PPDU's MPDU
 * budget among the users in proportion to their rates (water filling:
 * users needing or holding fewer MPDUs than their share get what they
 * need, the rest is shared again among the others) and caps each user's
 * target MPDU count (its num_frames) by its share.
 *
 * The first four users of the decision's candidate list are sized.  A
 * TID's average MSDU and MPDU sizes are the bytes of its frame queue per
 * queued frame (one MSDU per queued frame).  Users whose rates are all 0
 * share the budget equally; an MPDU is never taken as smaller than 64
 * bytes, so no size divides by zero.
 *
 * With the cache setting on (and no debug log) the shares of the last
 * sizing are kept with every input they follow from, and a sizing whose
 * inputs all read the same takes them instead of sharing again.
 *
 * Runs on "WLAN_SCHED0" inside a round; all per-user state lives in a
 * fixed array of four records.
 */
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_tx_tid_acct.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u

namespace {

constexpr uint32_t k_sized_users = 4u;
constexpr uint32_t k_min_bytes = 64u;
constexpr uint32_t k_msdu_fill = 1618u; /* bytes an A-MSDU of small MSDUs fills */

sched_algo_aggr_cfg aggr_default()
{
    sched_algo_aggr_cfg c{};
    c.mpdu_budget = 256;
    c.small_budget = 512;
    c.small_mpdu_limit = 1024;
    c.two_msdu_kbps = 154852;
    return c;
}

struct aggr_user {
    uint8_t assigned;
    uint32_t rate;
    uint32_t qdepth;
    uint32_t required;
    wal_tid *tidq;
    uint32_t share;
};

/* Average bytes per queued frame of the TID's frame queue, 0 when empty. */
uint32_t tid_avg_bytes(const wal_tid *tid)
{
    if (tid == nullptr || tid->frq.num_mpdus <= 0)
        return 0;
    return tid->frq.bytes / (uint32_t)tid->frq.num_mpdus;
}

uint32_t max_of(uint32_t a, uint32_t b) { return a > b ? a : b; }
uint32_t min_of(uint32_t a, uint32_t b) { return a < b ? a : b; }

/* a / b, by a 32-bit division when both fit in 32 bits (b not 0). */
uint64_t div_u64(uint64_t a, uint64_t b)
{
    return ((a | b) >> 32) == 0 ? (uint64_t)((uint32_t)a / (uint32_t)b) : a / b;
}

/* The shares of the last sizing (steps 3 to 5) with every input they
 * follow from: the users, the budget, the PPDU duration and each user's
 * rate, queue depth and average bytes.  The MPDU bytes of step 3 are
 * the average (at least 64 bytes) whatever the rate and A-MSDU limit,
 * since the average MPDU caps the A-MSDU: neither the limit nor the
 * two-MSDU rate moves a share (while two MSDUs of the average fit a
 * word).  A sizing whose inputs all read the same takes the kept
 * shares. */
struct aggr_key {
    uint32_t n, budget, dur_us;
    uint32_t rate[k_sized_users], qdepth[k_sized_users], avg[k_sized_users];
};
struct aggr_kept {
    bool valid;
    aggr_key key;
    uint32_t share[k_sized_users];
};
aggr_kept g_aggr_kept;
uint32_t g_aggr_kept_hits;

bool aggr_key_same(const aggr_key &a, const aggr_key &b)
{
    uint32_t diff = (a.n ^ b.n) | (a.budget ^ b.budget) | (a.dur_us ^ b.dur_us);
    for (uint32_t i = 0; i < a.n && i < k_sized_users; i++)
        diff |= (a.rate[i] ^ b.rate[i]) | (a.qdepth[i] ^ b.qdepth[i]) | (a.avg[i] ^ b.avg[i]);
    return diff == 0;
}

}  // namespace

uint32_t sched_algo_aggr_kept_count(void) { return g_aggr_kept_hits; }

namespace {

/* Step 6: each user's target capped by its share. */
void aggr_cap(sched_user_rec *const *rec, const aggr_user *w, uint32_t n)
{
    const sched_algo_aggr_cfg &c = g_sched_aggr_cfg;
    for (uint32_t i = 0; i < n; i++) {
        sched_user_rec *u = rec[i];
        u->num_frames = min_of(u->num_frames, w[i].share);
        if (u->num_frames == 0)
            g_sched_aggr_cfg.zero_targets++;
        if (c.aggr_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "AGGR_DBG: user %d: assigned: %d, rate_kbps: %d, qdepth: %d, target_mpdu: %d\n",
                     i,
                     (uint32_t)w[i].assigned,
                     w[i].rate,
                     w[i].qdepth,
                     u->num_frames);
    }
}

}  // namespace

sched_algo_aggr_cfg g_sched_aggr_cfg = aggr_default();

void sched_algo_aggr_cfg_reset(void) { g_sched_aggr_cfg = aggr_default(); }

uint32_t sched_algo_aggr_mpdu_bytes(uint32_t kbps, uint32_t avg_msdu, uint32_t avg_mpdu, uint32_t max_amsdu,
                                    uint32_t *msdus_per_mpdu)
{
    uint32_t msdus = kbps > g_sched_aggr_cfg.two_msdu_kbps ? 2u : 1u;
    const uint32_t am = max_of(avg_msdu, k_min_bytes);
    if (am < k_msdu_fill)
        msdus = max_of(msdus, k_msdu_fill / am);
    if (msdus > max_amsdu)
        msdus = max_amsdu;
    if (msdus == 0) /* a peer limit of 0 still carries one MSDU */
        msdus = 1;
    if (msdus_per_mpdu != nullptr)
        *msdus_per_mpdu = msdus;
    return min_of(msdus * am, max_of(avg_mpdu, k_min_bytes));
}

void sched_algo_aggr_size_calc(sch_result *res)
{
    if (res == nullptr)
        return;
    const sched_algo_aggr_cfg &c = g_sched_aggr_cfg;
    const sched_user_list &list = res->tx_mode <= 5 ? res->dl : res->ul;
    sched_user_rec *rec[k_sized_users] = {};
    aggr_user w[k_sized_users] = {};
    uint32_t n = 0;
    for (sched_user_rec *u = list.head; u != nullptr && n < k_sized_users && n < res->num_users; u = u->next)
        rec[n++] = u;
    if (n == 0)
        return;

    /* Step 1: rates, queue depths, the small first user, A-MSDU ability. */
    bool first_small = false, can_amsdu = false;
    uint32_t max_amsdu[k_sized_users] = {};
    for (uint32_t i = 0; i < n; i++) {
        sched_user_rec *u = rec[i];
        w[i].tidq = u->tidq;
        if (u->bw_idx >= SCHED_BWS) {
            cmnos_error_trace_record();
            w[i].rate = 0;
        } else {
            w[i].rate = sched_algo_user_kbps(u, u->bw_idx);
        }
        const uint32_t d = tx_send_tid_queue_depth(u->tidq, 0);
        w[i].qdepth = d != 0 ? d : 1u;
        max_amsdu[i] = wal_rc_peer_max_ampdu_bytes(u->tidq);
        if (i == 0)
            first_small = max_of(tid_avg_bytes(u->tidq), k_min_bytes) <= c.small_mpdu_limit;
        if (!can_amsdu && max_amsdu[i] > 1)
            can_amsdu = true;
    }
    /* Step 2: the budget. */
    const uint32_t budget = first_small && !can_amsdu ? c.small_budget : c.mpdu_budget;

    /* With the cache setting on and no debug log, shares sized from the
     * same inputs are the kept ones. */
    bool keep = g_sched_qos_cfg.elig_cache != 0 && !c.aggr_log;
    aggr_key key;
    if (keep) {
        key.n = n;
        key.budget = budget;
        key.dur_us = res->ppdu_dur_us;
        uint32_t avgs = 0;
        for (uint32_t i = 0; i < n; i++) {
            key.rate[i] = w[i].rate;
            key.qdepth[i] = w[i].qdepth;
            key.avg[i] = tid_avg_bytes(w[i].tidq);
            avgs |= key.avg[i];
        }
        /* Two MSDUs of 2 GB or more would not fit the MPDU bytes' word:
         * such a sizing is not kept. */
        keep = (avgs >> 31) == 0;
        if (keep && g_aggr_kept.valid && aggr_key_same(key, g_aggr_kept.key)) {
            g_aggr_kept_hits++;
            for (uint32_t i = 0; i < n; i++) {
                w[i].share = g_aggr_kept.share[i];
                w[i].assigned = 1;
            }
            aggr_cap(rec, w, n);
            return;
        }
    }

    /* Step 3: required MPDUs per user. */
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t avg = tid_avg_bytes(w[i].tidq);
        uint32_t msdus = 0;
        const uint32_t mpdu_bytes = sched_algo_aggr_mpdu_bytes(w[i].rate, avg, avg, max_amsdu[i], &msdus);
        const uint64_t req_bytes = div_u64((uint64_t)w[i].rate * res->ppdu_dur_us, 8000u);
        const uint64_t req = div_u64(req_bytes + mpdu_bytes - 1u, mpdu_bytes);
        w[i].required = req > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)req;
        if (c.aggr_log) {
            const wal_tid *t = w[i].tidq;
            const uint32_t aid = t != nullptr && t->owner != nullptr ? t->owner->sw_peer_id : 0u;
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "AGGR_DBG: aid: %u avg_msdu_bytes: %u, avg_mpdu_bytes: %u, new_mpdu_bytes_estimate: %u, "
                     "required_bytes: %d, required_mpdu: %u, ppdu duration: %u, phy_rate_kbps: %u",
                     aid,
                     avg,
                     avg,
                     msdus * max_of(avg, k_min_bytes),
                     (uint32_t)req_bytes,
                     w[i].required,
                     res->ppdu_dur_us,
                     w[i].rate);
        }
    }

    /* Step 4: water filling. */
    int64_t left = budget;
    uint32_t unassigned = n;
    while (unassigned != 0) {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < n; i++)
            if (!w[i].assigned)
                sum += w[i].rate;
        const uint64_t avail = left > 0 ? (uint64_t)left : 0u;
        for (uint32_t i = 0; i < n; i++) {
            if (w[i].assigned)
                continue;
            const uint64_t s = sum != 0 ? div_u64((uint64_t)w[i].rate * avail, sum) : div_u64(avail, unassigned);
            w[i].share = s == 0 ? 1u : (uint32_t)s;
        }
        bool any = false;
        for (uint32_t i = 0; i < n; i++) {
            if (w[i].assigned)
                continue;
            if (w[i].share > w[i].required)
                w[i].share = w[i].required != 0 ? w[i].required : 1u;
            else if (w[i].share > w[i].qdepth)
                w[i].share = w[i].qdepth;
            else
                continue;
            w[i].assigned = 1;
            left -= w[i].share;
            unassigned--;
            any = true;
        }
        if (any)
            continue;
        for (uint32_t i = 0; i < n; i++) {
            if (w[i].assigned)
                continue;
            w[i].assigned = 1;
            left -= w[i].share;
        }
        unassigned = 0;
    }

    /* Step 5: a leftover budget scales the shares up. */
    if (left > 0) {
        const uint64_t used = (uint64_t)budget - (uint64_t)left;
        for (uint32_t i = 0; i < n && used != 0; i++) {
            const uint64_t s = div_u64((uint64_t)w[i].share * budget, used);
            w[i].share = s > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)s;
            if (c.aggr_log) {
                const wal_tid *t = w[i].tidq;
                const uint32_t aid = t != nullptr && t->owner != nullptr ? t->owner->sw_peer_id : 0u;
                WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "AGGR_DBG: aid: %u, final target_mpdu: %u", aid, w[i].share);
            }
        }
    }

    if (keep) {
        g_aggr_kept.key = key;
        for (uint32_t i = 0; i < n; i++)
            g_aggr_kept.share[i] = w[i].share;
        g_aggr_kept.valid = true;
    }
    aggr_cap(rec, w, n);
}
