/*
 * The per-AC air-time estimate's arithmetic (see sched_pmlo.h).
 */
#include "sched/sched_pmlo.h"

#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_trigger.h"
#include "sched/sched_esp.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_ac_stats.h"
#include "wal/wal_pdev_hw.h"

namespace {

// Estimates, for each access category, the share of air time the pdev could offer, from sampled
// channel counters, downlink air time and channel-access latency. A sampling timer adds counter
// differences and TID counts into a pmlo_ctxt and feeds the OBSS window. A second timer reserves a
// message on the RT thread, has the build step turn those sums into shares, and clears them for
// the next interval. The small helpers do the integer percent arithmetic which that step chains
// together. A period change travels as a message to the scheduler algorithm thread, whose handler
// rearms the estimate timer.
constexpr uint32_t k_obss_change_pct = 30;
constexpr uint32_t k_ratio_limit = 90;

/* AC indexes. */
constexpr uint32_t BE = 0, BK = 1, VI = 2, VO = 3;

}  // namespace

// Receive time that was not the own BSS's, in percent: 500 received, 200 of it own, over 1000
// cycles gives 30. The pre_rx < my_rx test keeps the unsigned subtraction from wrapping.
uint32_t pmlo_obss_sample(uint32_t pre_rx, uint32_t my_rx, uint32_t cycles)
{
    if (cycles == 0 || pre_rx < my_rx)
        return 0;
    const uint64_t v = (uint64_t)(pre_rx - my_rx) * 100u / cycles;
    return v > 100 ? 100u : (uint32_t)v;
}

// Busy time explained by neither receive nor transmit: busy 700, receive 400 and transmit 200 over
// 1000 cycles give 10.
uint32_t pmlo_non_wifi_share(uint64_t busy, uint64_t pre_rx, uint64_t tx, uint64_t cycles)
{
    const uint64_t used = pre_rx + tx;
    if (cycles == 0 || busy <= used)
        return 0;
    const uint64_t v = (busy - used) * 100u / cycles;
    return v > 100 ? 100u : (uint32_t)v;
}

void pmlo_obss_push(pmlo_obss_window *w, uint32_t sample)
{
    const uint16_t s = (uint16_t)(sample > 100 ? 100u : sample);
    if (w->pos >= PMLO_OBSS_WINDOW)
        w->pos = 0;
    if (w->count < PMLO_OBSS_WINDOW) {
        w->sample[w->pos] = s;
        w->sum += s;
        w->count++;
        // While the window fills, the average divides by the samples held so far, so early values
        // are not diluted by empty slots. avg_fill follows only here and keeps its last value once
        // the window is full.
        w->avg = w->avg_fill = (uint16_t)(w->sum / w->count);
    } else {
        // The oldest sample must leave the sum before its slot is overwritten, so that the sum
        // stays equal to the window's contents.
        w->sum = w->sum - w->sample[w->pos] + s;
        w->sample[w->pos] = s;
        w->avg = (uint16_t)(w->sum / PMLO_OBSS_WINDOW);
    }
    w->pos = (uint8_t)((w->pos + 1u) % PMLO_OBSS_WINDOW);
}

// Compares with the average seen at the previous call and then replaces it, so a second call in
// the same interval would report no change. From 20, a move to 27 is 35 percent and counts; a move
// to 26 is exactly 30 and does not. A previous average of 0 never counts, which also avoids the
// division by zero.
bool pmlo_obss_changed(pmlo_obss_window *w)
{
    const uint32_t prev = w->prev_avg, cur = w->avg;
    const uint32_t diff = cur > prev ? cur - prev : prev - cur;
    w->prev_avg = w->avg;
    return prev != 0 && diff * 100u / prev > k_obss_change_pct;
}

// Part of a share left after its overhead, in percent: share 40 with overhead 10 gives 75.
uint32_t pmlo_payload_ratio(uint32_t share, uint32_t overhead)
{
    if (share == 0 || overhead >= share)
        return 0;
    return (uint32_t)((uint64_t)(share - overhead) * 100u / share);
}

// Scales a share by its payload ratio and moves the overhead part into *free_share, capped at 100.
// Share 40 at ratio 75 returns 30 and adds 10 to the free share. A ratio of 0 or above 90 returns
// the share as it is and leaves *free_share alone.
uint32_t pmlo_effective_share(uint32_t ratio, uint32_t share, uint32_t *free_share)
{
    if (ratio == 0 || ratio > k_ratio_limit || share == 0)
        return share;
    const uint32_t e = (uint32_t)((uint64_t)ratio * share / 100u);
    const uint32_t f = *free_share + (share - e);
    *free_share = f > 100 ? 100u : f;
    return e;
}

uint32_t pmlo_latency_share(uint32_t latency_us)
{
    const float x = (float)latency_us / 1000.0f;
    const double xd = x;
    // Cubic in milliseconds giving a fraction of air time: 1 ms gives about 0.646, so 64; 2 ms
    // gives 40; 10 ms is already negative, so 0. At 0 ms the curve exceeds 1 and is capped at 100.
    const double cubic = -0.008 * xd * xd * xd + 0.1118 * xd * xd - 0.519 * xd + 1.0615;
    const float v = 100.0f * (float)cubic;
    if (!(v > 0.0f))
        return 0;
    return v >= 100.0f ? 100u : (uint32_t)v;
}

// Settles each neighbouring pair where the lower category got more than the higher one. The higher
// is raised if its margin is larger, otherwise the lower is cut. With best effort 60 and video 40,
// margins 10 and 20 raise video to 60, while equal margins cut best effort to 40.
void pmlo_order(uint8_t *est, const uint32_t *margin)
{
    static constexpr uint32_t k_pairs[3][2] = {{VO, VI}, {VI, BE}, {BE, BK}};
    for (uint32_t ac = 0; ac < PMLO_ACS; ac++)
        if (est[ac] > 100)
            est[ac] = 100;
    for (const auto &p : k_pairs) {
        const uint32_t hi = p[0], lo = p[1];
        if (est[lo] <= est[hi])
            continue;
        if (margin[hi] > margin[lo])
            est[hi] = est[lo];
        else
            est[lo] = est[hi];
    }
}

/* ---- the per-pdev estimate ------------------------------------------------------------ */

#define PMLO_LOG_MODULE 8u
#define PMLO_LOG_INFO 3u

namespace {

constexpr uint32_t k_sat_sta = 16, k_sat_tid = 500, k_obss_light = 9, k_obss_lat = 10, k_medium_sta = 8;
constexpr uint32_t k_margin_dflt = 10, k_margin_lat = 20, k_saturated_floor = 5;
/* Scheduler queue of each AC (background 0, best effort 1, video 2, voice 3). */
constexpr uint8_t k_txq[PMLO_ACS] = {1, 0, 2, 3};
/* Message positions of the ACs in the voice-first arrays. */
constexpr uint8_t k_msg_pos[PMLO_ACS] = {2, 3, 1, 0};

// Writes byte by byte, least significant first, so neither the alignment of p nor the host's byte
// order matters.
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

int32_t clamp100(int64_t v) { return v < 0 ? 0 : (v > 100 ? 100 : (int32_t)v); }

/* value (µs) as a share of the period P (ms), 0 for a period of 0. */
uint32_t share_of_period(uint64_t us, uint32_t period_ms)
{
    // 150000 µs in a 500 ms period is 30. The result is not capped at 100; callers clamp where
    // they need it.
    return period_ms != 0 ? (uint32_t)(us * 100u / ((uint64_t)period_ms * 1000u)) : 0u;
}

}  // namespace

pmlo_ctxt *pmlo_ctxt_get(wal_pdev *pdev)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    return ctx != nullptr ? &ctx->pmlo : nullptr;
}

uint32_t pmlo_cal_push(pmlo_cal *c, uint32_t latency_us)
{
    // A latency of 0 counts as no measurement: it returns 0 and leaves the history untouched.
    if (latency_us == 0)
        return 0;
    const uint16_t l = (uint16_t)(latency_us > 0xFFFFu ? 0xFFFFu : latency_us);
    if (c->pos >= PMLO_CAL_SLOTS)
        c->pos = 0;
    uint32_t avg;
    if (c->count < PMLO_CAL_SLOTS) {
        c->slot[c->count] = l;
        c->count++;
        c->sum += l;
        avg = c->sum / c->count;
    } else {
        c->sum = c->sum - c->slot[c->pos] + l;
        avg = c->sum / PMLO_CAL_SLOTS;
        c->slot[c->pos] = (uint16_t)avg;
    }
    c->pos = (uint8_t)((c->pos + 1u) % PMLO_CAL_SLOTS);
    c->avg_us = avg;
    return avg;
}

void pmlo_timers_init(pmlo_ctxt *p)
{
    // The guard makes the timer setup happen once, however often the period is changed. Both
    // handlers get the context itself as their argument.
    if (p == nullptr || p->timers_set)
        return;
    p->timers_set = 1;
    cmnos_timer_setfn(&p->est_timer, pmlo_air_time_estimate, (uint32_t)(uintptr_t)p);
    cmnos_timer_setfn(&p->cca_timer, pmlo_cca_raw_timer, (uint32_t)(uintptr_t)p);
}

// Only posts the request, so that the timers are handled on the scheduler algorithm thread.
// Returns 0 when the pdev has no context or the thread is not found.
uint32_t pmlo_stats_period_set(wal_pdev *pdev, uint32_t period_ms)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    cmnos_thread_blk *t = ctx != nullptr ? cmnos_thread_get_by_id(ctx->sched_algo_thread_id) : nullptr;
    return t != nullptr ? cmnos_thread_msg_send(t, PMLO_PERIOD_MSG_ID, 0, (uintptr_t)pdev, period_ms, 0) : 0u;
}

void pmlo_stats_timer_update_hdlr(void *arg, uint64_t pdev, uint32_t period_ms, uint32_t unused)
{
    (void)arg;
    (void)unused;
    auto *wp = (wal_pdev *)(uintptr_t)pdev;
    pmlo_ctxt *p = pmlo_ctxt_get(wp);
    if (p == nullptr)
        return;
    WLAN_LOG(PMLO_LOG_MODULE,
             PMLO_LOG_INFO,
             "PMLO_DEBUG pmlo_stats_timer_update_hdlr thread - %d, pdev_id %d, value %d",
             cmnos_thread_get_current_id(),
             wp->mac_id,
             period_ms);
    pmlo_timers_init(p);
    p->period_ms = period_ms;
    (void)cmnos_timer_disarm(&p->est_timer);
    // The timer was disarmed above, so a period of 0 simply leaves the estimate stopped.
    if (period_ms > 0) {
        cmnos_timer_arm(&p->est_timer, (uint64_t)period_ms * 1000u, 1);
        p->est_armed = 1;
    }
}

void pmlo_cca_raw_timer(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *p = (pmlo_ctxt *)(uintptr_t)arg;
    if (p == nullptr || p->pdev == nullptr)
        return;
    uint32_t w[WAL_CU_WORDS] = {};
    // A failed read leaves p->last as it was, so the next good sample's differences cover the
    // skipped time too.
    if (wal_pdev_get_cca_counters_ext(p->pdev, w) != 0)
        return;
    // This order is shared by last[], d[] and the sums below; change them together.
    const uint32_t now[5] = {w[WAL_CU_TX], w[WAL_CU_BUSY], w[WAL_CU_MY_RX], w[WAL_CU_PRE_RX], w[WAL_CU_CYCLE]};
    uint32_t d[5];
    for (uint32_t i = 0; i < 5; i++)
        d[i] = esp_counter_delta(p->last[i], now[i]);
    p->sum_tx += d[0];
    p->sum_busy += d[1];
    p->sum_my_rx += d[2];
    p->sum_pre_rx += d[3];
    p->sum_cycles += d[4];
    pmlo_obss_push(&p->obss, pmlo_obss_sample(d[3], d[2], d[4]));
    memcpy(p->last, now, sizeof p->last);
    if (sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(p->pdev))
        for (uint32_t ac = 0; ac < PMLO_ACS; ac++) {
            const uint32_t n = p->ac[ac].tid_count_sum + ctx->txq[k_txq[ac]].num_tids;
            // Saturates at 16 bits instead of wrapping, as the sample count does below.
            p->ac[ac].tid_count_sum = (uint16_t)(n > 0xFFFFu ? 0xFFFFu : n);
        }
    if (p->samples != 0xFFFFu)
        p->samples++;
}

void pmlo_estimate_build(pmlo_ctxt *p, uint8_t *msg)
{
    memset(msg, 0, PMLO_ESTIMATE_BYTES);
    wal_pdev *pdev = p->pdev;
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    put32(msg + 4, pdev != nullptr ? pdev->mac_id : 0u);
    const uint64_t now = cmnos_time_us();
    const uint64_t cyc = p->sum_cycles;
    /* Shares of the interval; none after a start (no cycles yet). */
    const uint32_t nw = pmlo_non_wifi_share(p->sum_busy, p->sum_pre_rx, p->sum_tx, cyc);
    const uint32_t r = cyc != 0 ? (uint32_t)(p->sum_my_rx * 100u / cyc) : 0u;
    const uint32_t t = cyc != 0 ? (uint32_t)(p->sum_tx * 100u / cyc) : 0u;
    // A marked change in OBSS load drops the latency history of the categories, so that old
    // averages do not carry into the new conditions.
    if (pmlo_obss_changed(&p->obss))
        for (pmlo_cal &c : p->cal) {
            c.count = 0;
            c.sum = 0;
        }
    const uint32_t o = p->obss.avg;
    /* Nothing measured (the first estimate after a start): no free share
     * either. */
    const int32_t f = cyc != 0 ? clamp100((int64_t)100 - o - nw - (t + r)) : 0;
    msg[36] = (uint8_t)o;
    msg[37] = (uint8_t)f;
    const int32_t others = cyc != 0 ? 100 - f - (int32_t)t : 0;
    wal_ac_sta_stats sta{};
    (void)wal_pdev_get_ac_sta_stats(pdev, 0, &sta);
    const uint32_t assoc = sta.num_sta;
    uint8_t est[PMLO_ACS] = {};
    uint32_t lat[PMLO_ACS] = {};
    int32_t F = f;
    uint64_t dl_cum = 0, dl_all = 0;
    uint32_t ratios_dl = 0;
    for (uint32_t ac = 0; ac < PMLO_ACS; ac++)
        lat[ac] = ctx != nullptr ? ctx->chan_lat[ac].avg_chan_lat : 0u;
    // The order matters: dl_cum and F carry over from one category to the next, so g for video
    // includes background and best effort, and overhead freed by a lower category adds to the free
    // share seen by the higher ones.
    static constexpr uint8_t k_order[PMLO_ACS] = {1, 0, 2, 3}; /* BK, BE, VI, VO */
    for (uint32_t k = 0; k < PMLO_ACS; k++) {
        const uint32_t ac = k_order[k];
        pmlo_ac_rec &a = p->ac[ac];
        const bool low = ac == 0 || ac == 1;
        const uint32_t d = share_of_period(a.dl_air_us, p->period_ms);
        const uint32_t ovh = share_of_period(a.dl_txop_ovh_us, p->period_ms);
        const uint32_t ratio = t != 0 ? pmlo_payload_ratio(d, ovh) : 0u;
        ratios_dl |= (ratio > 255 ? 255u : ratio) << (8 * ac);
        uint32_t Fu = (uint32_t)F;
        const uint32_t e_dl = pmlo_effective_share(ratio, d, &Fu);
        F = (int32_t)Fu;
        dl_cum += a.dl_air_us;
        dl_all += a.dl_air_us;
        const uint32_t g = share_of_period(dl_cum, p->period_ms);
        const uint32_t tid_a = esp_pct_of_samples(a.tid_count_sum, p->samples);
        /* The sampling formula over the period; 0 over no elapsed time. */
        const uint32_t s_raw = esp_air_time_share(dl_cum, tid_a, now, p->last_est_us);
        uint32_t s;
        if (F < 100)
            s = tid_a < g_esp_cfg.tid_limit
                    ? (uint32_t)clamp100((int64_t)(g_esp_cfg.weight * s_raw + F + g_esp_cfg.weight * (others / 3)))
                    : (s_raw > 100 ? 100u : s_raw);
        else
            s = (uint32_t)F;
        p->sampling_word |= (s & 0xFFu) << (8 * ac);
        p->error_margin[ac] = k_margin_dflt;
        /* No per-peer air-time units are kept yet: no effective stations. */
        const uint32_t n_act = 0;
        int64_t E;
        uint32_t tc;
        // The first matching case wins. OBSS up to 9 may be light and above 10 uses latency, so
        // exactly 10 goes to medium, as does a low OBSS that fails the light test. With g 30, d 20
        // and F 40, g + F - d is 50, which is above 19 and not below d, so the case is light.
        if (assoc > k_sat_sta && tid_a > k_sat_tid) {
            tc = PMLO_TC_SATURATED;
            E = F > (int32_t)k_saturated_floor ? F : (int32_t)k_saturated_floor;
        } else if (o <= k_obss_light && (int64_t)g + F - d > 19 && (int64_t)d <= (int64_t)g + F - d) {
            tc = PMLO_TC_LIGHT;
            E = low ? F : (int64_t)clamp100((int64_t)g - e_dl) + F;
        } else if (o > k_obss_lat) {
            tc = PMLO_TC_CHAN_LAT;
            p->error_margin[ac] = k_margin_lat;
            const uint32_t L = pmlo_cal_push(&p->cal[ac], lat[ac]);
            // Without a latency the share must be 0 here, because the curve would turn 0 into 100.
            const uint32_t cl = L != 0 ? pmlo_latency_share(L) : 0u;
            const int32_t A = (int32_t)(cl > 100 ? 100u : cl) > F ? (int32_t)(cl > 100 ? 100u : cl) : F;
            int32_t I = A - (int32_t)e_dl;
            if (I < F)
                I = F;
            E = I;
            // With n_act 0 this lifts E to the category's own effective downlink share: latency
            // share 64, e_dl 40 and F 20 give I 24, then E 40.
            if ((int32_t)e_dl > I)
                E += ((int32_t)e_dl - I) / (int32_t)(n_act + 1);
        } else {
            tc = PMLO_TC_MEDIUM;
            E = low ? (int64_t)s + F : (int64_t)g + s + F - e_dl;
            if (n_act <= k_medium_sta) {
                // Caps the estimate at own use plus free share: for a low category with s 50, F 30
                // and e_dl 10, 80 is cut to 40.
                const int64_t total = clamp100((int64_t)e_dl + F);
                if (E > total / (n_act + 1))
                    E = total / (n_act + 1);
            }
        }
        p->traffic_condition[ac] = tc;
        est[ac] = (uint8_t)clamp100(E);
        // Restarts the category's air time and TID sum for the next interval, so it has to follow
        // their last use above.
        memset(&a, 0, sizeof a);
    }
    pmlo_order(est, p->error_margin);
    uint32_t packed = 0;
    for (uint32_t ac = 0; ac < PMLO_ACS; ac++)
        packed |= (uint32_t)est[ac] << (8 * ac);
    put32(msg + 8, p->sampling_word);
    put32(msg + 16, packed);
    for (uint32_t ac = 0; ac < PMLO_ACS; ac++) {
        const uint32_t at = k_msg_pos[ac] * 4u;
        put32(msg + 20 + at, lat[ac]);
        put32(msg + 40 + at, p->traffic_condition[ac]);
        put32(msg + 64 + at, p->error_margin[ac]);
        put32(msg + 80 + at, p->dl_asymmetric_clients[ac]);
        put32(msg + 96 + at, p->ul_asymmetric_clients[ac]);
    }
    const uint32_t dl_share = share_of_period(dl_all, p->period_ms);
    // Transmit share not accounted for by downlink air time, floored at 0: 30 measured against 24
    // gives 6.
    msg[39] = (uint8_t)(t > dl_share ? t - dl_share : 0u);
    put32(msg + 56, ratios_dl);
    p->estimates++;
    /* A new interval. */
    p->last_est_us = now;
    p->samples = 0;
    p->sampling_word = 0;
    p->sum_tx = p->sum_busy = p->sum_my_rx = p->sum_pre_rx = p->sum_cycles = 0;
}

void pmlo_air_time_estimate(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *p = (pmlo_ctxt *)(uintptr_t)arg;
    sched_pdev_ctxt *ctx = p != nullptr ? sched_pdev_ctxt_get(p->pdev) : nullptr;
    if (ctx == nullptr)
        return;
    cmnos_thread_blk *t = cmnos_thread_get_by_id(ctx->rt_thread_id);
    /* A full queue skips this estimate (counted): the sums keep growing
     * until the next one. */
    auto *msg = t != nullptr
                    ? static_cast<uint8_t *>(cmnos_thread_msg_reserve(t, PMLO_ESTIMATE_MSG_ID, PMLO_ESTIMATE_BYTES))
                    : nullptr;
    if (msg == nullptr) {
        p->msg_no_room++;
        return;
    }
    (void)cmnos_timer_disarm(&p->cca_timer);
    // Built directly in the reserved message, with the sampling timer disarmed while the sums are
    // read and cleared. Sampling is armed again before the message is posted.
    pmlo_estimate_build(p, msg);
    cmnos_timer_arm(&p->cca_timer, PMLO_CCA_SAMPLE_US, 1);
    cmnos_thread_msg_post(t);
}
