/*
 * Airtime fairness: the accounting of each peer's and group's airtime in
 * both directions, the eligibility decision of the QoS pass, the group
 * per-AC shares, the coefficient search, the burst budgets and the share
 * metrics of the master sort.
 *
 * The receive charge runs on "WLAN BE" for every received PPDU of a peer;
 * everything else on "WLAN_SCHED0".  A missing scheduler context, peer or
 * group makes each routine return without effect.
 */
#include "sched/sched_atf.h"

#include <cmath>
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_latency.h"
#include "wal/wal_peer.h"

// Keeps two measures of service per peer, group and AC: airtime in microseconds, which the
// eligibility decision compares with a percentage of the window, and a usage value, which the
// metrics turn into a sort key. Receive and transmit charges add to the peer, its group and,
// outside pool groups, the pdev total; the window reset clears them together. TID registrations
// drive the per-AC shares that both the decision and the metrics read. The coefficient search and
// the burst budgets keep their own state and touch none of these tallies.
#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u

namespace {

// The struct is value-initialised first, so plain fields not assigned here start at zero; that
// leaves switches such as grp_pri_en, ssid_pri_en and dyn_win_en off.
const sched_atf_cfg k_atf_cfg_default = [] {
    sched_atf_cfg c{};
    c.dyn_win_growth = 3;
    c.grp_mode_value = 1;
    c.recent_us = 500;
    c.min_consumed_us = 800;
    c.pending_ceiling = 50;
    c.small_flow = 1000;
    c.idle_pattern[0] = 100;
    c.idle_pattern[1] = 50;
    c.idle_pattern[2] = 25;
    c.idle_pattern[3] = 0;
    c.coeff_improve = 130;
    c.ac_redistrib = 50;
    c.grp_pri_ac_pct = 25.0f;
    c.atf_cfg = 1;
    c.win_cap = 2000;
    return c;
}();

/* 26-tone units of each RU size index. */
constexpr uint8_t k_ru_units_he[16] = {1, 2, 0, 4, 0, 9, 18, 0, 37, 0, 0, 74, 0, 0, 0, 0};
constexpr uint8_t k_ru_units_eht[16] = {1, 2, 3, 4, 5, 9, 18, 27, 37, 55, 64, 74, 92, 111, 129, 148};
/* 26-tone units of a whole bandwidth (20 to 320 MHz) per table kind. */
constexpr uint16_t k_bw_units[2][5] = {{9, 18, 37, 74, 74}, {9, 18, 37, 74, 148}};

// High enough that a normal first measurement becomes the best: the metric is microseconds * 100
// per MSDU, so this equals one second per MSDU.
constexpr uint32_t k_se_start_metric = 100000000u;
/* The private-only check counts at most this many group TIDs. */
constexpr uint32_t k_grp_tids_limit = 20u;
// The search climbs no further than bad - 1, so it tops out at 4 until a failure lowers the bound.
constexpr int32_t k_se_bad_start = 5;

// Maps an out-of-range AC to 0 so that the result can index the four-entry arrays.
uint32_t ac_of(uint32_t ac) { return ac > 3u ? 0u : ac; }

// True for a peer that draws on its group's per-AC shares; a peer flagged explicit is measured
// against its own percentage. The group may be null, the peer may not.
bool peer_implicit_in_ac_group(const sched_atf_group *g, const sched_atf_peer *pe)
{
    return g != nullptr && (g->flags & SCHED_ATF_GF_AC_SHARES) && !(pe->flags & SCHED_ATF_PF_EXPLICIT);
}

// Whole milliseconds only: 1999 us counts as 1. A window start ahead of now gives 0 instead of
// wrapping to a huge value.
float elapsed_ms(const sched_qos_pdev *p, uint64_t now_us)
{
    return now_us > p->win.start_us ? (float)((now_us - p->win.start_us) / 1000u) : 0.0f;
}

}  // namespace

// Must stay below k_atf_cfg_default in this file, since it copies that object during
// initialisation.
sched_atf_cfg g_sched_atf_cfg = k_atf_cfg_default;

void sched_atf_cfg_reset(void) { g_sched_atf_cfg = k_atf_cfg_default; }

sched_atf_pdev *sched_atf_pdev_of(sched_pdev_ctxt *ctx)
{
    sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    return p != nullptr ? &p->atf : nullptr;
}

sched_atf_peer *sched_atf_peer_of(sched_pdev_ctxt *ctx, uint32_t sw_peer_id)
{
    sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    if (p == nullptr || sw_peer_id >= SCHED_QOS_PEERS)
        return nullptr;
    return &p->peer[sw_peer_id].atf;
}

sched_atf_peer *sched_atf_peer_of_tid(sched_pdev_ctxt *ctx, const wal_tid *tid)
{
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    return e != nullptr ? sched_atf_peer_of(ctx, e->sw_peer_id) : nullptr;
}

// An out-of-range group id falls back to entry 0. With a non-null pdev and peer the result is
// therefore non-null, and callers use it untested.
sched_atf_group *sched_atf_group_of(sched_atf_pdev *a, const sched_atf_peer *pe)
{
    if (a == nullptr || pe == nullptr)
        return nullptr;
    return &a->grp[pe->grp <= SCHED_ATF_GROUP_ID_MAX ? pe->grp : 0u];
}

/* ---- the group table --------------------------------------------------------------------------- */

uint32_t sched_algo_atf_group_mode_enable(wal_pdev *pdev)
{
    sched_atf_pdev *a = sched_atf_pdev_of(sched_pdev_ctxt_get(pdev));
    if (a == nullptr)
        return 0;
    a->common_pct = 100.0f;
    // The mode value is copied from the configuration at this moment; a later change of
    // grp_mode_value reaches the pdev only when this runs again.
    a->grp_mode = g_sched_atf_cfg.grp_mode_value;
    a->mode |= SCHED_ATF_PM_GROUP;
    return 1;
}

void sched_atf_group_table_reset(wal_pdev *pdev) { sched_atf_group_table_reset_ctx(sched_pdev_ctxt_get(pdev)); }

void sched_atf_group_table_reset_ctx(sched_pdev_ctxt *ctx)
{
    sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    if (p == nullptr || p->atf_cfg == 0)
        return;
    for (sched_atf_group &g : p->atf.grp) {
        // Usage restarts at 1, not 0, because sched_algo_metric_scale divides by it and treats a
        // value not above zero as an error.
        g.usage = 1.0f;
        g.pct = 0.0f;
        g.ac_share = 0.0f;
        g.tx_us = g.rx_us = 0;
        for (uint32_t ac = 0; ac < 4; ac++) {
            g.ac_usage[ac] = 1.0f;
            g.ac_pct[ac] = 0.0f;
            g.ac_us[ac] = 0;
            g.ac_cfg[ac] = g.ac_active[ac] = 0;
            g.ac_tids[ac] = 0;
        }
    }
}

/* ---- accounting -------------------------------------------------------------------------------- */

void sched_atf_airtime_charge(wal_pdev *pdev, wal_tid *tid, uint32_t ac, uint32_t airtime_us, uint32_t kind)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    sched_atf_peer *pe = sched_atf_peer_of_tid(ctx, tid);
    if (pe == nullptr || !sched_algo_qos_atf_active(p))
        return;
    // A very short PPDU is still charged the minimum, so many small ones cannot pass as almost
    // free.
    const uint32_t t = airtime_us > SCHED_ATF_MIN_CHARGE_US ? airtime_us : SCHED_ATF_MIN_CHARGE_US;
    const uint32_t tidno = WAL_TID_NO(tid);
    if (g_sched_atf_cfg.grp_pri_en && tidno < 8u)
        pe->tid_rx_us[tidno] += t;
    pe->rx_us += t;
    sched_atf_group *g = sched_atf_group_of(&p->atf, pe);
    g->rx_us += t;
    // Pool groups stay out of the pdev totals, which the common-share test in
    // sched_atf_tid_eligible compares with its allowance.
    if ((g->flags & SCHED_ATF_GT_MASK) != SCHED_ATF_GT_POOL) {
        p->atf.total_us += t;
        p->atf.rx_tot[kind != 0 ? 1 : 0] += t;
    }
    if (peer_implicit_in_ac_group(g, pe))
        g->ac_us[ac_of(ac)] += t;
}

void sched_atf_usage_book_peer(sched_pdev_ctxt *ctx, sched_qos_tid *qt, float usage, uint32_t refund)
{
    sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    sched_atf_peer *pe = qt != nullptr ? sched_atf_peer_of(ctx, qt->sw_peer_id) : nullptr;
    // A non-null peer also proves that p is non-null, as the lookup fails without it; the code
    // below relies on that.
    if (pe == nullptr)
        return;
    sched_atf_group *g = sched_atf_group_of(&p->atf, pe);
    const bool ac_too = peer_implicit_in_ac_group(g, pe);
    float *ac_usage = ac_too ? &g->ac_usage[ac_of(qt->ac)] : nullptr;
    if (!refund) {
        pe->usage += usage;
        g->usage += usage;
        if (ac_usage != nullptr)
            *ac_usage += usage;
        return;
    }
    // A refund that would reach zero or less restarts at 1 so that the metric keeps a positive
    // divisor: 5 less 3 leaves 2, 5 less 5 leaves 1. The group and AC values follow the same rule.
    pe->usage = pe->usage > usage ? pe->usage - usage : 1.0f;
    g->usage = g->usage > usage ? g->usage - usage : 1.0f;
    if (ac_usage != nullptr)
        *ac_usage = *ac_usage > usage ? *ac_usage - usage : 1.0f;
}

void sched_atf_tx_airtime_add(sched_pdev_ctxt *ctx, sched_qos_tid *qt, uint32_t airtime_us)
{
    sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    sched_atf_peer *pe = qt != nullptr ? sched_atf_peer_of(ctx, qt->sw_peer_id) : nullptr;
    if (pe == nullptr)
        return;
    sched_atf_group *g = sched_atf_group_of(&p->atf, pe);
    // Transmit airtime is booked as given, without the minimum that the receive charge applies.
    pe->tx_us += airtime_us;
    g->tx_us += airtime_us;
    if (peer_implicit_in_ac_group(g, pe))
        g->ac_us[ac_of(qt->ac)] += airtime_us;
    if ((g->flags & SCHED_ATF_GT_MASK) != SCHED_ATF_GT_POOL)
        p->atf.total_us += airtime_us;
}

/* ---- eligibility ------------------------------------------------------------------------------- */

void sched_atf_ssid_grp_count(sched_pdev_ctxt *ctx, sched_qos_tid *qt, uint32_t txq_id, bool add)
{
    sched_atf_pdev *a = sched_atf_pdev_of(ctx);
    if (a == nullptr || qt == nullptr)
        return;
    const sched_atf_cfg &c = g_sched_atf_cfg;
    if (add) {
        // Counting is limited to queue 1, and a TID that already carries a mark is skipped so that
        // it is not counted twice.
        if (!c.ssid_pri_en || txq_id != 1u || (qt->word & (SCHED_QT_GRP_PRIVATE | SCHED_QT_GRP_PUBLIC)))
            return;
        const sched_atf_peer *pe = sched_atf_peer_of(ctx, qt->sw_peer_id);
        // Private means that the group's percentage is above the threshold; a TID whose peer is
        // unknown or unflagged counts as public.
        const bool priv =
            pe != nullptr && (pe->flags & SCHED_ATF_PF_PEER) && sched_atf_group_of(a, pe)->pct > c.ssid_pri_thresh;
        // The class is remembered in the TID's word so that removal lowers the same counter even
        // if the group's percentage has changed since.
        qt->word |= priv ? SCHED_QT_GRP_PRIVATE : SCHED_QT_GRP_PUBLIC;
        (priv ? a->priv_tids : a->pub_tids)++;
        if (c.grp_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "GRP_SSID_DBG: num_active_private_grp_tid_cnt: %d, num_active_public_grp_tid_cnt: %d",
                     a->priv_tids,
                     a->pub_tids);
        return;
    }
    if (!(qt->word & (SCHED_QT_GRP_PRIVATE | SCHED_QT_GRP_PUBLIC)))
        return;
    if (qt->word & SCHED_QT_GRP_PRIVATE) {
        if (a->priv_tids != 0)
            a->priv_tids--;
    } else if (a->pub_tids != 0 && --a->pub_tids == 0) {
        // Stamped only when the last public TID leaves; sched_atf_grp_private_only measures its
        // grace time from here.
        a->pub_empty_ms = (uint32_t)cmnos_time_ms();
    }
    qt->word &= ~(SCHED_QT_GRP_PRIVATE | SCHED_QT_GRP_PUBLIC);
    if (c.grp_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "GRP_SSID_DBG: num_active_private_grp_tid_cnt: %d, num_active_public_grp_tid_cnt %d",
                 a->priv_tids,
                 a->pub_tids);
}

uint32_t sched_atf_grp_private_only(sched_pdev_ctxt *ctx, uint32_t now_ms)
{
    sched_atf_pdev *a = sched_atf_pdev_of(ctx);
    if (a == nullptr)
        return 0;
    // The signed difference keeps this right across a wrap of the 32-bit millisecond clock, and a
    // stamp slightly ahead of now counts as 0.
    const uint32_t since = (int32_t)(now_ms - a->pub_empty_ms) > 0 ? now_ms - a->pub_empty_ms : 0u;
    const bool ok =
        a->priv_tids + a->pub_tids < k_grp_tids_limit && (a->pub_tids != 0 || since <= g_sched_atf_cfg.pub_empty_ms);
    a->priv_only = ok ? 1u : 0u;
    return a->priv_only;
}

// Returns 1 to hold the TID back for this pass. AC 3 skips the pending and airtime tests, so it
// can be held only on the latency path; the other ACs must first pass both.
uint32_t sched_atf_tid_hold(sched_txq_ctxt *q, sched_qos_tid *qt, uint32_t queued, uint64_t now_us)
{
    const wal_tid *tid = qt->tid;
    const uint32_t tidno = WAL_TID_NO(tid);
    if ((qt->word & SCHED_QT_SAWF) || tidno > 16u)
        return 0;
    const sched_atf_cfg &c = g_sched_atf_cfg;
    /* With group priority and its per-TID bypass, the data TIDs 0 to 7
     * are held by their latency instead of their recent service. */
    const bool lat_path = c.grp_pri_en && c.grp_pri_bypass && tidno <= 7u;
    if (qt->ac != 3u) {
        sched_atf_peer *pe = sched_atf_peer_of(q->pdev_ctxt, qt->sw_peer_id);
        const uint32_t pending = tid->sched_cmds;
        // Exactly one pending command, or more than the ceiling, exempts the TID from holding;
        // zero pending does not.
        if (pending == 1u || pending > c.pending_ceiling)
            return 0;
        // A peer that has sent less than min_consumed_us in this window is not held, so light
        // senders are not delayed.
        if (pe == nullptr || pe->tx_us < c.min_consumed_us)
            return 0;
        if (!lat_path) {
            // Unsigned 32-bit subtraction survives a wrap of the clock's low word. With the
            // defaults, a TID served 300 us ago with 400 queued is held; at 500 us it is released.
            const uint32_t since = (uint32_t)now_us - qt->served_us;
            return since < c.recent_us && queued < c.small_flow ? 1u : 0u;
        }
    } else if (!lat_path) {
        return 0;
    }
    /* The latency path: held while only private groups are active and
     * the TID's transmit queue was served less than its latency interval
     * / 1000 ms ago. */
    if (!sched_atf_grp_private_only(q->pdev_ctxt, (uint32_t)(now_us / 1000u)))
        return 0;
    const sched_lat_tid *lt = sched_lat_tid_rec(q->pdev_ctxt, qt->sw_peer_id, tidno, false);
    const sched_qos_pdev *p = sched_algo_qos_pdev(q->pdev_ctxt);
    if (lt == nullptr || p == nullptr || lt->si == 0)
        return 0;
    // This is the queue's last service, not the TID's, so service to another TID of the same queue
    // restarts the interval.
    const uint32_t served = p->txq[qt->txq_id % SCHED_TXQS].served_us;
    const float ago_ms = (float)((uint32_t)now_us - served) / 1000.0f;
    // With si 20000 the interval is 20 ms: a queue served 15 ms ago holds the TID, one served 20
    // ms ago does not.
    return ago_ms < (float)lt->si / 1000.0f ? 1u : 0u;
}

// Picks one allowance and admits the TID while the matching airtime is strictly below it. Missing
// state admits the TID, so absent accounting does not block traffic. The tests run from the
// special cases to the peer's own share, and the first that applies decides.
uint32_t sched_atf_tid_eligible(sched_txq_ctxt *q, sched_qos_tid *qt, uint32_t queued, uint32_t atf_cfg,
                                uint64_t now_us)
{
    sched_pdev_ctxt *ctx = q != nullptr ? q->pdev_ctxt : nullptr;
    sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    if (p == nullptr || qt == nullptr || qt->tid == nullptr)
        return 1;
    (void)sched_algo_tid_reset_txop_on_window_switch(ctx, qt, now_us);
    sched_atf_pdev *a = &p->atf;
    // Holds have their own counter, so inelig_cnt reflects only allowance failures.
    if (sched_atf_tid_hold(q, qt, queued, now_us)) {
        a->hold_cnt++;
        return 0;
    }
    sched_atf_peer *pe = sched_atf_peer_of(ctx, qt->sw_peer_id);
    if (pe == nullptr || !(pe->flags & SCHED_ATF_PF_PEER))
        return 1;
    sched_atf_group *g = sched_atf_group_of(a, pe);
    // Percent * milliseconds * 10 gives microseconds: 25% of 40 ms is 25 * 40 * 10 = 10000 us. In
    // the first millisecond e is 0, so allowances based on it are 0 and even an unused peer fails
    // them.
    const float e = elapsed_ms(p, now_us);
    const bool bwf = (p->scheme & SCHED_SCHEME_BWF) != 0;
    const float win = (float)p->win.len_ms;
    const float bwf_air = (float)pe->bwf_tput;
    const uint32_t type = g->flags & SCHED_ATF_GT_MASK;
    const bool versioned = (a->mode & SCHED_ATF_PM_VERSIONED) != 0;
    if (!bwf || ((a->mode & SCHED_ATF_PM_GROUP) && !versioned)) {
        const float ap = a->common_pct * e * 10.0f;
        const uint32_t mark = a->idle_mark[q->txq_id & 3u];
        // Once this queue's idle count has reached a non-zero mark, the pdev total is tested
        // against the common share instead of the peer's own, letting a peer past its share use
        // otherwise idle time. Pool and capped groups and a pending dyn_req rule this out.
        if (atf_cfg && type != SCHED_ATF_GT_POOL && type != SCHED_ATF_GT_CAPPED && (a->mode & SCHED_ATF_PM_GROUP) &&
            a->idle_cnt[q->txq_id & 3u] == mark && mark != 0 && !a->dyn_req) {
            if ((float)a->total_us < ap)
                return 1;
            a->inelig_cnt++;
            return 0;
        }
    }
    // A capped group is judged by the airtime of all its peers together; a negative percentage
    // switches the cap off.
    if (!versioned && type == SCHED_ATF_GT_CAPPED && g->pct >= 0.0f) {
        const float ag = bwf ? win * bwf_air * 10.0f : g->pct * e * 10.0f;
        if ((float)(g->tx_us + g->rx_us) < ag)
            return 1;
        a->inelig_cnt++;
        return 0;
    }
    if (peer_implicit_in_ac_group(g, pe)) {
        const uint32_t ac = ac_of(qt->ac);
        float share = g->ac_pct[ac];
        // An AC without a configured percentage also gets the group's shared part; a configured
        // one is limited to its own.
        if (!g->ac_cfg[ac])
            share += g->ac_share;
        // The floor of 1% keeps an AC with no share from being shut out for the window. Written as
        // a negation, the test also catches NaN.
        if (!(share >= 1.0f))
            share = 1.0f;
        // Under BWF the allowance covers the whole window length at once instead of growing with
        // the elapsed time.
        const float allow = bwf ? share * win * 10.0f : share * e * 10.0f;
        if ((float)g->ac_us[ac] < allow)
            return 1;
        a->inelig_cnt++;
        return 0;
    }
    const float allow = bwf ? win * bwf_air * 10.0f : pe->pct * e * 10.0f;
    if ((float)(pe->tx_us + pe->rx_us) < allow)
        return 1;
    a->inelig_cnt++;
    return 0;
}

void sched_atf_idle_update(sched_txq_ctxt *q, uint32_t empty)
{
    sched_atf_pdev *a = q != nullptr ? sched_atf_pdev_of(q->pdev_ctxt) : nullptr;
    sched_qos_pdev *p = q != nullptr ? sched_algo_qos_pdev(q->pdev_ctxt) : nullptr;
    // A null queue leaves a null, so this test also covers q before its id is read.
    if (a == nullptr || q->txq_id > 3u)
        return;
    const uint32_t id = q->txq_id;
    p->txq[id].list[0].flags |= SCHED_QOS_LIST_RESORT;
    uint8_t mark = 0;
    // The mark becomes non-zero only if another AC queue has registered TIDs and fewer than 50
    // consecutive empty rounds; without such a competitor it stays 0 and disables the common-share
    // branch.
    for (uint32_t o = 0; o < 4; o++)
        if (o != id && a->empty_cnt[o] < 50u && p->txq[o].list[0].reg_count + p->txq[o].list[1].reg_count != 0)
            mark = g_sched_atf_cfg.idle_pattern[2];
    a->idle_mark[id] = mark;
    if (empty) {
        if (a->empty_cnt[id] < 100u)
            a->empty_cnt[id]++;
        // The count runs from 0 up to the mark and then wraps. With a mark of 25, the common-share
        // test opens on the round where the count equals 25 and closes on the next empty one.
        a->idle_cnt[id] = a->idle_cnt[id] >= mark ? 0u : (uint8_t)(a->idle_cnt[id] + 1u);
        return;
    }
    // A round with work clears the idle counts of all four queues, not just this one, so the
    // common share opens only after a fresh run of empty rounds.
    a->empty_cnt[id] = 0;
    for (uint32_t o = 0; o < 4; o++)
        a->idle_cnt[o] = 0;
}

void sched_atf_peer_window_reset(sched_pdev_ctxt *ctx, sched_atf_peer *pe)
{
    sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    if (p == nullptr || pe == nullptr)
        return;
    sched_atf_pdev *a = &p->atf;
    const sched_atf_cfg &c = g_sched_atf_cfg;
    // This check has to come before the tallies are cleared, since it reads the airtime of the
    // window that is ending.
    if (c.dyn_win_en) {
        const uint32_t used = (pe->tx_us + pe->rx_us) / 50u;
        const float allowed = pe->pct * (float)p->win.len_ms * 10.0f / 50.0f;
        // Used, allowed and growth are in 50 us units. A 100 ms window with growth 3 gives 100 * 3
        // * 10 / 50 = 60 units, or 3000 us, which is 3% of the window.
        const uint32_t growth = p->win.len_ms * c.dyn_win_growth * 10u / 50u;
        // Asks for a dynamic window when the peer's use grew by at least that much yet stayed
        // below its share. Testing used > last_used first keeps the unsigned subtraction from
        // wrapping.
        if (used > pe->last_used && (float)used < allowed && used - pe->last_used >= growth)
            a->dyn_req = 1;
        pe->last_used = used;
    }
    pe->tx_us = pe->rx_us = 0;
    if (p->scheme & SCHED_SCHEME_BWF)
        pe->bwf_bytes = 0;
    pe->usage = 1.0f;
    pe->win_id = p->win.id;
    sched_atf_group *g = sched_atf_group_of(a, pe);
    g->usage = 1.0f;
    // The group and the pdev totals restart together with the peer, so every level is again
    // measured from the new window.
    g->tx_us = g->rx_us = 0;
    for (uint32_t ac = 0; ac < 4; ac++) {
        g->ac_usage[ac] = 1.0f;
        g->ac_us[ac] = 0;
    }
    g->resets++;
    a->total_us = 0;
    a->rx_tot[0] = a->rx_tot[1] = 0;
    // In versioned mode an implicit peer's percentage is refreshed from the group here, so a new
    // peer_pool takes effect at the peer's next window.
    if ((a->mode & SCHED_ATF_PM_VERSIONED) && !(pe->flags & SCHED_ATF_PF_EXPLICIT))
        pe->pct = g->peer_pool;
}

/* ---- group per-AC shares ----------------------------------------------------------------------- */

void sched_atf_grp_ac_share_even(sched_atf_group *g)
{
    uint32_t n = 0;
    for (uint32_t ac = 0; ac < 4; ac++)
        n += g->ac_active[ac] ? 1u : 0u;
    // A group of 40% with two active ACs gives 20 each; with none active the divisor is 1 and the
    // share is the full 40.
    g->ac_share = g->pct / (float)(n != 0 ? n : 1u);
}

// An AC gaining its first TID takes its configured percentage out of the free pool, and one losing
// its last gives it back. Then every AC's active flag is rebuilt, since a changed pool can move
// the others across the threshold.
void sched_atf_grp_ac_share_redistribute(sched_atf_group *g, uint32_t ac, uint32_t add)
{
    const float pct = g->ac_pct[ac];
    if (add)
        g->free_pct -= g->free_pct < pct ? g->free_pct : pct;
    else
        g->free_pct += pct;
    uint32_t n = 0;
    for (uint32_t k = 0; k < 4; k++) {
        g->ac_active[k] = 0;
        if (g->ac_tids[k] == 0)
            continue;
        // A configured AC joins the sharing only when the given part of the pool is at least its
        // own percentage. With 60 free and ac_redistrib 50 the bar is 30, so an AC at 20 joins and
        // one at 40 does not.
        if (!g->ac_cfg[k] || g->free_pct * (float)g_sched_atf_cfg.ac_redistrib / 100.0f >= g->ac_pct[k]) {
            g->ac_active[k] = 1;
            n++;
        }
    }
    g->ac_share = g->free_pct / (float)(n != 0 ? n : 1u);
}

void sched_atf_grp_ac_active_update(sched_pdev_ctxt *ctx, uint32_t ac, const sched_atf_peer *pe, uint32_t add)
{
    sched_atf_pdev *a = sched_atf_pdev_of(ctx);
    sched_atf_group *g = sched_atf_group_of(a, pe);
    if (g == nullptr || (pe->flags & SCHED_ATF_PF_EXPLICIT) || !(g->flags & SCHED_ATF_GF_AC_SHARES))
        return;
    ac = ac_of(ac);
    const uint16_t before = g->ac_tids[ac];
    if (add)
        g->ac_tids[ac]++;
    else if (g->ac_tids[ac] != 0)
        g->ac_tids[ac]--;
    // Only a move between zero and one TID changes the shares. Removing from a count already at
    // zero is not an edge, so the pool is not credited twice.
    const bool edge = (before == 0 && g->ac_tids[ac] == 1) || (before == 1 && g->ac_tids[ac] == 0);
    if (!edge)
        return;
    if ((g->flags & SCHED_ATF_GT_MASK) == SCHED_ATF_GT_POOL) {
        // In a pool group a configured AC's active flag is left alone; only unconfigured ones
        // follow their TID count.
        if (!g->ac_cfg[ac])
            g->ac_active[ac] = g->ac_tids[ac] != 0 ? 1u : 0u;
        sched_atf_grp_ac_share_even(g);
        return;
    }
    sched_atf_grp_ac_share_redistribute(g, ac, add);
}

/* ---- the coefficient search -------------------------------------------------------------------- */

void sched_atf_se_start(sched_atf_se *se, uint64_t now_us)
{
    se->start_us = now_us;
    // Starts at 1 so that the metric has a non-zero divisor even if no MSDU is counted.
    __atomic_store_n(&se->msdus, 1u, __ATOMIC_SEQ_CST);
    se->cur_metric = k_se_start_metric;
    if (!se->active) {
        se->best_metric = k_se_start_metric;
        se->coeff = 0;
        se->bad = k_se_bad_start;
        se->good = 0;
        se->active = 1;
        return;
    }
    // A running search keeps its best metric and its bad bound across rounds; only the good mark
    // is folded into the coefficient and cleared.
    se->coeff = se->coeff > se->good ? se->coeff : se->good;
    se->good = 0;
}

void sched_atf_se_update(sched_atf_se *se, uint64_t now_us, const sched_qos_tid *qt)
{
    // If the clock has not advanced, the current metric keeps the start value, which is far above
    // any realistic best.
    if (now_us <= se->start_us)
        return;
    const uint32_t n = __atomic_load_n(&se->msdus, __ATOMIC_SEQ_CST);
    const uint64_t diff = now_us - se->start_us;
    // 2000 us for 50 MSDUs gives 4000. The product is formed in 64 bits before the result is
    // narrowed.
    se->cur_metric = (uint32_t)(diff * 100u / (n != 0 ? n : 1u));
    if (se->cur_metric < se->best_metric)
        se->best_metric = se->cur_metric;
    if (g_sched_atf_cfg.grp_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "GRP_PRI_DBG,PeerID, %d,tid->tid_num, %d, se->num_msdus, %d, time diff, %d, se->cur_metric, %d, "
                 "se->best_metric, %d, se->cur_coeff, %d, se->good_coeff, %d, se->bad_coeff, %d\n",
                 qt != nullptr ? qt->sw_peer_id : 0u,
                 qt != nullptr && qt->tid != nullptr ? WAL_TID_NO(qt->tid) : 0u,
                 n,
                 (uint32_t)diff,
                 se->cur_metric,
                 se->best_metric,
                 se->coeff,
                 se->good,
                 se->bad);
}

// Closes one round and starts the next. Good rounds raise the coefficient one step towards bad -
// 1. If 3 fails, bad becomes 3 and the coefficient drops to 2, where later good rounds keep it.
void sched_atf_se_evaluate(sched_atf_se *se, uint64_t now_us, const sched_qos_tid *qt)
{
    sched_atf_se_update(se, now_us, qt);
    // With coeff_improve 130 a best of 4000 accepts up to 5200. The 64-bit product is needed
    // because the start metric times 130 exceeds 32 bits.
    if ((uint64_t)se->cur_metric <= (uint64_t)se->best_metric * g_sched_atf_cfg.coeff_improve / 100u) {
        se->good = se->coeff > se->good ? se->coeff : se->good;
        if (se->coeff < se->bad - 1)
            se->coeff++;
    } else {
        se->bad = se->coeff < se->bad ? se->coeff : se->bad;
        if (se->coeff > 0)
            se->coeff--;
    }
    sched_atf_se_start(se, now_us);
}

/* ---- burst budgets, RU share --------------------------------------------------------------------- */

void sched_atf_burst_budget_consume(sched_atf_pdev *a, uint32_t ac, uint32_t amount_us)
{
    // Only ACs 2 and 3 have a budget; other ACs leave both untouched.
    uint32_t *b = ac == 2u ? &a->vi_budget_us : ac == 3u ? &a->vo_budget_us : nullptr;
    if (b != nullptr)
        *b = *b > amount_us ? *b - amount_us : 0u;
}

void sched_atf_burst_budget_reload(sched_atf_pdev *a)
{
    a->vi_budget_us = (uint32_t)g_sched_atf_cfg.burst_vi_ms * 1000u;
    a->vo_budget_us = (uint32_t)g_sched_atf_cfg.burst_vo_ms * 1000u;
}

// Derives the burst bits from the budgets as they stand, with the voice budget taking precedence.
// Consuming or reloading a budget does not touch the bits, so this must run afterwards for the
// change to show.
void sched_algo_burst_mode_update(sched_atf_pdev *a)
{
    if (a->vo_budget_us != 0 && a->preset)
        a->burst_bits = SCHED_ATF_BURST_ALL;
    else if (a->vi_budget_us != 0 && g_sched_atf_cfg.burst_cnt != 0)
        a->burst_bits = SCHED_ATF_BURST_VI;
    else
        a->burst_bits = 0;
}

uint32_t sched_atf_operator_preset(wal_pdev *pdev)
{
    sched_qos_pdev *p = sched_algo_qos_pdev(sched_pdev_ctxt_get(pdev));
    if (p == nullptr || !(p->atf.mode & SCHED_ATF_PM_PRESET))
        return 0;
    if (!p->atf_cfg) {
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "SCHED_DBG : operator burst preset needs an ATF-configured pdev");
        return 0;
    }
    sched_atf_cfg &c = g_sched_atf_cfg;
    // These settings are global, so the preset of one pdev changes the behaviour of the others
    // too, until sched_atf_cfg_reset.
    c.grp_mode_value = 1;
    // A zero here keeps the idle marks at 0, which turns off the common-share branch of the
    // eligibility decision.
    c.idle_pattern[2] = 0;
    c.grp_pri_bypass = 1;
    c.grp_pri_en = 1;
    c.win_cap = 2000;
    p->atf.preset = 1;
    sched_atf_burst_budget_reload(&p->atf);
    return 1;
}

int32_t sched_algo_ul_user_ru_share(uint32_t desc_kind, uint32_t kind_byte, uint32_t bw_idx, uint32_t ru_idx,
                                    float *out)
{
    // On -1 the output is left unwritten, so the caller must test the result before reading it; an
    // unknown descriptor kind instead succeeds with a share of 0.
    if (out == nullptr || bw_idx > 4u || kind_byte != 3u)
        return -1;
    if (desc_kind > 1u) {
        *out = 0.0f;
        return 0;
    }
    // For kind 0, bandwidth index 2 and RU index 5 the share is 9 / 37, about 0.24.
    const uint32_t n = k_bw_units[desc_kind][bw_idx];
    const uint32_t size = (desc_kind == 0 ? k_ru_units_he : k_ru_units_eht)[ru_idx & 0xFu];
    *out = (float)size / (float)n;
    return 0;
}

uint32_t sched_atf_ru_units(uint32_t desc_kind, uint32_t ru_idx)
{
    if (desc_kind > 1u)
        return 0;
    return (desc_kind == 0 ? k_ru_units_he : k_ru_units_eht)[ru_idx & 0xFu];
}

/* ---- metrics ---------------------------------------------------------------------------------- */

float sched_algo_metric_scale(float x, float y)
{
    // The negated test also catches NaN; the error is traced and 0 returned instead of dividing.
    if (!(x > 0.0f)) {
        cmnos_error_trace_record();
        return 0.0f;
    }
    // Both forms fall as x grows and rise with y. For x 4 and y 20 the default gives 5 and the
    // alternative 2000000 - 20 = 1999980, so the two must not be mixed in one sort.
    if (g_sched_qos_cfg.alt_scale)
        return 2000000.0f - 100.0f * x / y;
    return y / x;
}

float sched_atf_peer_share_metric(float usage, float factor, uint32_t pending_us)
{
    // Pending airtime counts as use already made, in whole 50 us steps: 149 us adds 2.
    return sched_algo_metric_scale(usage + (float)(pending_us / 50u), factor);
}

float sched_atf_group_share_metric(float value, float factor) { return sched_algo_metric_scale(value, factor); }

float sched_atf_ac_share_metric(sched_pdev_ctxt *ctx, const sched_atf_group *g, const sched_atf_peer *pe,
                                const wal_tid *tid)
{
    const sched_atf_pdev *a = sched_atf_pdev_of(ctx);
    if (g != nullptr && pe != nullptr && !(pe->flags & SCHED_ATF_PF_EXPLICIT) &&
        ((g->flags & SCHED_ATF_GF_AC_SHARES) || (a != nullptr && (a->mode & SCHED_ATF_PM_GROUP)))) {
        const uint32_t ac = ac_of(tid != nullptr ? WAL_TID_AC(tid) : 0u);
        // A configured AC outside the sharing is scaled by its own percentage alone; the others
        // add the group's shared part, with the same floor of 1 as in the eligibility decision.
        if (g->ac_cfg[ac] && !g->ac_active[ac])
            return sched_algo_metric_scale(g->ac_usage[ac], g->ac_pct[ac]);
        float x = g->ac_pct[ac] + g->ac_share;
        if (!(x >= 1.0f))
            x = 1.0f;
        return sched_algo_metric_scale(g->ac_usage[ac], x);
    }
    if (pe == nullptr)
        return 0.0f;
    return sched_atf_peer_share_metric(pe->usage, pe->pct, pe->pending_us);
}

float sched_atf_bwf_metric(uint64_t win_start_us, const sched_atf_peer *pe, float factor, uint64_t now_us)
{
    uint64_t el = now_us > win_start_us ? now_us - win_start_us : 0u;
    // At least 1 us, so the rate below has a non-zero divisor at the very start of a window.
    if (el == 0)
        el = 1;
    // Bits per microsecond, which is the same as Mbit/s.
    const double achieved = (double)pe->bwf_bytes * 8.0 / (double)el;
    const float m = sched_algo_metric_scale(pe->usage, factor);
    const float t = (float)pe->bwf_tput;
    if (t == 0.0f)
        return m;
    // A peer that has sent nothing is treated as having reached 1, which avoids dividing by zero
    // and still ranks it high.
    const float r = achieved == 0.0 ? 1.0f : (float)achieved;
    const float k = r >= t ? 1.0f : 10.0f;
    // With a target of 20, a peer at 10 gets m * 10 * 2 = 20m and one at 40 gets 0.5m, so peers
    // below their target move well ahead of those that have met it.
    return m * k * t / r;
}
