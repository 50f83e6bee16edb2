/*
 * The per-AC air-time estimate's arithmetic (see sched_pmlo.h).
 */
#include "sched/sched_pmlo.h"

namespace {

constexpr uint32_t k_obss_change_pct = 30;
constexpr uint32_t k_ratio_limit = 90;

/* AC indexes. */
constexpr uint32_t BE = 0, BK = 1, VI = 2, VO = 3;

}  // namespace

uint32_t pmlo_obss_sample(uint32_t pre_rx, uint32_t my_rx, uint32_t cycles)
{
    if (cycles == 0 || pre_rx < my_rx)
        return 0;
    const uint64_t v = (uint64_t)(pre_rx - my_rx) * 100u / cycles;
    return v > 100 ? 100u : (uint32_t)v;
}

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
        w->avg = w->avg_fill = (uint16_t)(w->sum / w->count);
    } else {
        w->sum = w->sum - w->sample[w->pos] + s;
        w->sample[w->pos] = s;
        w->avg = (uint16_t)(w->sum / PMLO_OBSS_WINDOW);
    }
    w->pos = (uint8_t)((w->pos + 1u) % PMLO_OBSS_WINDOW);
}

bool pmlo_obss_changed(pmlo_obss_window *w)
{
    const uint32_t prev = w->prev_avg, cur = w->avg;
    const uint32_t diff = cur > prev ? cur - prev : prev - cur;
    w->prev_avg = w->avg;
    return prev != 0 && diff * 100u / prev > k_obss_change_pct;
}

uint32_t pmlo_payload_ratio(uint32_t share, uint32_t overhead)
{
    if (share == 0 || overhead >= share)
        return 0;
    return (uint32_t)((uint64_t)(share - overhead) * 100u / share);
}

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
    const double cubic = -0.008 * xd * xd * xd + 0.1118 * xd * xd - 0.519 * xd + 1.0615;
    const float v = 100.0f * (float)cubic;
    if (!(v > 0.0f))
        return 0;
    return v >= 100.0f ? 100u : (uint32_t)v;
}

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
