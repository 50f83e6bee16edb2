/*
 * ESP air-time fraction estimation (see sched_esp.h).
 */
#include "sched/sched_esp.h"

#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_trigger.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_ac_stats.h"
#include "wal/wal_pdev_hw.h"

esp_cfg g_esp_cfg = {20, 3, 250, 0.9};

namespace {

/* ESP AC i reads scheduler queue k_txq[i] (the queues are numbered
 * background 0, best effort 1, video 2, voice 3). */
constexpr uint8_t k_txq[ESP_ACS] = {1, 0, 2, 3};
/* Report order of the ACs. */
constexpr uint8_t k_visit[ESP_ACS] = {1, 0, 2, 3};

uint32_t pct(uint64_t v, uint64_t of) { return of != 0 ? (uint32_t)(v * 100u / of) : 0u; }

/* The two timers' handlers, set once; a timer is taken off its list
 * before its handler is set, so that setting never drops a listed timer. */
void fns_set(esp_ctxt *e)
{
    if (e->report_timer.handler != esp_report_timer) {
        (void)cmnos_timer_disarm(&e->report_timer);
        cmnos_timer_setfn(&e->report_timer, esp_report_timer, (uint32_t)(uintptr_t)e);
    }
    if (e->sample_timer.handler != esp_sample_timer) {
        (void)cmnos_timer_disarm(&e->sample_timer);
        cmnos_timer_setfn(&e->sample_timer, esp_sample_timer, (uint32_t)(uintptr_t)e);
    }
}

void arm_both(esp_ctxt *e)
{
    /* A period can come before the scheduler's first round has set the
     * handlers. */
    fns_set(e);
    (void)cmnos_timer_disarm(&e->sample_timer);
    (void)cmnos_timer_disarm(&e->report_timer);
    if (e->report_period_ms != 0 && e->sample_period_ms != 0) {
        cmnos_timer_arm(&e->sample_timer, (uint64_t)e->sample_period_ms * 1000u, 0);
        cmnos_timer_arm(&e->report_timer, (uint64_t)e->report_period_ms * 1000u, 0);
    }
}

uint16_t ms16(uint32_t ms) { return ms > 0xFFFFu ? (uint16_t)0xFFFFu : (uint16_t)ms; }

}  // namespace

esp_ctxt *esp_ctxt_get(wal_pdev *pdev)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    return ctx != nullptr ? &ctx->esp : nullptr;
}

uint32_t esp_counter_delta(uint32_t old_v, uint32_t new_v)
{
    return new_v >= old_v ? new_v - old_v : (0xFFFFFFFFu - old_v) + new_v;
}

uint32_t esp_pct_of_samples(uint32_t sum, uint32_t samples)
{
    return sum != 0 && samples != 0 ? (uint32_t)((uint64_t)sum * 100u / samples) : 0u;
}

uint32_t esp_air_time_share(uint64_t air_time_us, uint32_t a, uint64_t now_us, uint64_t last_us)
{
    if (air_time_us == 0)
        return 0;
    const uint64_t dt = now_us >= last_us ? now_us - last_us : now_us - last_us + 0xFFFFFFFFu;
    if (dt == 0)
        return 0;
    return (uint32_t)((air_time_us * 100u / ((uint64_t)a + 100u)) * 100u / dt);
}

void esp_channel_pct(uint64_t cycles, uint64_t busy, uint64_t tx, uint16_t *free_pct, uint16_t *others_pct)
{
    *free_pct = 0;
    *others_pct = 0;
    if (cycles == 0)
        return;
    /* Counters of the air: a busy sum above the cycles reads as all busy. */
    const uint32_t b = busy == 0 ? 0u : (pct(busy, cycles) > 100 ? 100u : pct(busy, cycles));
    const uint32_t f = 100u - b;
    *free_pct = (uint16_t)f;
    if (tx != 0) {
        const uint32_t t = pct(tx, cycles);
        *others_pct = (uint16_t)(b > t ? b - t : 0u);
    }
}

uint32_t esp_ac_value(uint32_t free_pct, uint32_t others_pct, uint32_t share, uint32_t a)
{
    const esp_cfg &c = g_esp_cfg;
    uint32_t v = free_pct;
    if (free_pct < c.free_threshold) {
        v = share;
        if (a < c.tid_limit) {
            const uint32_t div = c.others_divisor != 0 ? c.others_divisor : 1u;
            v = (uint32_t)(c.weight * share + free_pct + c.weight * (others_pct / div));
        }
    }
    return v > 100 ? 100u : v;
}

void esp_timers_init(esp_ctxt *esp)
{
    if (esp == nullptr)
        return;
    (void)cmnos_timer_disarm(&esp->sample_timer);
    (void)cmnos_timer_disarm(&esp->report_timer);
    fns_set(esp);
    if (esp->report_period_ms != 0 && esp->sample_period_ms != 0) {
        cmnos_timer_arm(&esp->sample_timer, (uint64_t)esp->sample_period_ms * 1000u, 0);
        cmnos_timer_arm(&esp->report_timer, (uint64_t)esp->report_period_ms * 1000u, 0);
    }
}

void esp_sample_timer(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *e = (esp_ctxt *)(uintptr_t)arg;
    if (e == nullptr || e->pdev == nullptr)
        return;
    uint32_t w[WAL_CU_WORDS] = {};
    if (wal_pdev_get_cca_counters_ext(e->pdev, w) == 0) {
        const uint32_t now[6] = {w[WAL_CU_CYCLE], w[WAL_CU_BUSY], w[WAL_CU_RX], w[WAL_CU_TX], 0, w[WAL_CU_MY_RX]};
        e->sum_cycles += esp_counter_delta(e->last[0], now[0]);
        e->sum_busy += esp_counter_delta(e->last[1], now[1]);
        e->sum_rx += esp_counter_delta(e->last[2], now[2]);
        e->sum_tx += esp_counter_delta(e->last[3], now[3]);
        memcpy(e->last, now, sizeof e->last);
    }
    if (sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(e->pdev))
        for (uint32_t i = 0; i < ESP_ACS; i++) {
            const uint32_t n = e->ac[i].tid_count_sum + ctx->txq[k_txq[i]].num_tids;
            e->ac[i].tid_count_sum = n > 0xFFFFu ? (uint16_t)0xFFFFu : (uint16_t)n;
        }
    if (e->samples != 0xFFFFu)
        e->samples++;
    if (e->sample_period_ms != 0)
        cmnos_timer_arm(&e->sample_timer, (uint64_t)e->sample_period_ms * 1000u, 0);
}

void esp_report_timer(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *e = (esp_ctxt *)(uintptr_t)arg;
    if (e == nullptr)
        return;
    (void)cmnos_timer_disarm(&e->sample_timer);
    esp_channel_pct(e->sum_cycles, e->sum_busy, e->sum_tx, &e->free_pct, &e->others_pct);
    const uint64_t now = cmnos_time_us();
    uint32_t packed = 0;
    for (uint32_t k = 0; k < ESP_ACS; k++) {
        const uint32_t i = k_visit[k];
        const uint32_t a = esp_pct_of_samples(e->ac[i].tid_count_sum, e->samples);
        uint32_t share = 0;
        if (e->free_pct < g_esp_cfg.free_threshold)
            share = esp_air_time_share(e->ac[i].air_time_us, a, now, e->last_report_us);
        packed |= esp_ac_value(e->free_pct, e->others_pct, share, a) << (8 * i);
    }
    if (e->pdev != nullptr)
        (void)wal_pdev_set_esp_info(e->pdev, packed, e->include);
    e->reports++;
    memset(e->ac, 0, sizeof e->ac);
    e->samples = 0;
    e->last_report_us = cmnos_time_us();
    e->sum_cycles = e->sum_busy = e->sum_rx = e->sum_tx = 0;
    arm_both(e);
}

uint32_t esp_report_period_set(wal_pdev *pdev, uint32_t period_ms, uint32_t include)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    cmnos_thread_blk *t = ctx != nullptr ? cmnos_thread_get_by_id(ctx->sched_algo_thread_id) : nullptr;
    return t != nullptr ? cmnos_thread_msg_send(t, ESP_REPORT_PERIOD_MSG_ID, 0, (uintptr_t)pdev, period_ms, include)
                        : 0u;
}

uint32_t esp_sample_period_set(wal_pdev *pdev, uint32_t period_ms)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    cmnos_thread_blk *t = ctx != nullptr ? cmnos_thread_get_by_id(ctx->sched_algo_thread_id) : nullptr;
    return t != nullptr ? cmnos_thread_msg_send(t, ESP_SAMPLE_PERIOD_MSG_ID, 0, (uintptr_t)pdev, period_ms, 0) : 0u;
}

void esp_report_period_msg(void *arg, uint64_t pdev, uint32_t period_ms, uint32_t flags)
{
    (void)arg;
    esp_ctxt *e = esp_ctxt_get((wal_pdev *)(uintptr_t)pdev);
    if (e == nullptr)
        return;
    e->include = flags & 1u;
    if (e->include && period_ms == 0) {
        period_ms = 1000;
        e->include = 0;
    }
    e->report_period_ms = ms16(period_ms);
    arm_both(e);
}

void esp_sample_period_msg(void *arg, uint64_t pdev, uint32_t period_ms, uint32_t unused)
{
    (void)arg;
    (void)unused;
    esp_ctxt *e = esp_ctxt_get((wal_pdev *)(uintptr_t)pdev);
    if (e == nullptr)
        return;
    e->sample_period_ms = ms16(period_ms);
    arm_both(e);
}

uint32_t esp_setting_set(wal_pdev *pdev, uint32_t id, uint32_t value)
{
    esp_ctxt *e = esp_ctxt_get(pdev);
    if (e == nullptr || id < 73 || id > 75)
        return 3;
    e->setting[id - 73] = (uint16_t)value;
    return 0;
}
