/*
 * Performance monitor: eight event counters and the bus latency counters.
 *
 * The image's profiling and diagnostics code configures counters to events,
 * enables them around the work it measures and reads them; any thread may
 * call, and no call may fail on a valid counter.
 *
 * On the target these are processor PMU registers counting real events;
 * here there is no such hardware, so the counters are synthetic: each one
 * counts processor cycles (kora_cycles_get) spent enabled, divided by a
 * small per-event rate, so values rise while enabled, stand still while
 * disabled and differ between events the way real counts would.  Like the
 * hardware's, a counter is 32 bits wide and wraps.
 *
 * Locking rule: g_lock covers all state here.
 */
#include <mutex>

#include "kora/kora.h"

namespace {

struct counter {
    bool configured;
    uint32_t event;
    uint64_t start;   /* enabled cycles when it was configured or reset */
};

std::mutex g_lock;
counter g_counter[KORA_PMU_COUNTERS];
bool g_enabled;
uint32_t g_cfg_reg[KORA_PMU_CFG_REGS];
kora_blc_cfg g_blc;
uint64_t g_enabled_at;   /* cycle counter when last enabled */
uint64_t g_banked;       /* enabled cycles before g_enabled_at */

/* Cycles spent enabled so far: the time base of every counter. g_lock held. */
uint64_t enabled_cycles()
{
    if (!g_enabled)
        return g_banked;
    return g_banked + (kora_cycles_get() - g_enabled_at);
}

/* Event 0 counts cycles; other events count a fraction of them. */
uint32_t event_divisor(uint32_t event) { return 1 + (event & 3); }

}  // namespace

int kora_pmu_config(uint32_t ctr, uint32_t event)
{
    if (ctr >= KORA_PMU_COUNTERS)
        return KORA_EINVAL;
    std::lock_guard lk(g_lock);
    g_counter[ctr] = counter{true, event, enabled_cycles()};
    return KORA_EOK;
}

int kora_pmu_enable(int on)
{
    std::lock_guard lk(g_lock);
    if (on && !g_enabled) {
        g_enabled_at = kora_cycles_get();
        g_enabled = true;
    } else if (!on && g_enabled) {
        g_banked = enabled_cycles();
        g_enabled = false;
    }
    return KORA_EOK;
}

uint32_t kora_pmu_read(uint32_t ctr)
{
    if (ctr >= KORA_PMU_COUNTERS)
        return 0;
    std::lock_guard lk(g_lock);
    const counter &c = g_counter[ctr];
    if (!c.configured)
        return 0;
    return (uint32_t)((enabled_cycles() - c.start) / event_divisor(c.event));
}

int kora_pmu_reset(void)
{
    std::lock_guard lk(g_lock);
    uint64_t now = enabled_cycles();
    for (counter &c : g_counter)
        c.start = now;
    return KORA_EOK;
}

/* The target's bus monitor averages over a sliding window; here each master
 * has a fixed base latency with a slow drift, and the maximum always lies
 * above the average. */
int kora_bus_latency_read(uint32_t master, uint32_t *avg, uint32_t *max)
{
    if (!avg || !max)
        return KORA_EINVAL;
    uint32_t drift = (uint32_t)(kora_cycles_get() >> 20) & 7;
    *avg = 24 + 4 * (master & 7) + drift;
    *max = *avg + 16 + ((master * 7) & 31);
    return KORA_EOK;
}

/* Here the configuration registers select nothing: they only keep what the
 * image wrote, for the image's own reads and for tests. */
int kora_pmu_cfg_write(uint32_t reg, uint32_t value)
{
    if (reg >= KORA_PMU_CFG_REGS)
        return KORA_EINVAL;
    std::lock_guard lk(g_lock);
    g_cfg_reg[reg] = value;
    return KORA_EOK;
}

uint32_t kora_pmu_cfg_read(uint32_t reg)
{
    if (reg >= KORA_PMU_CFG_REGS)
        return 0;
    std::lock_guard lk(g_lock);
    return g_cfg_reg[reg];
}

int kora_bus_latency_config(const kora_blc_cfg *cfg)
{
    if (cfg == nullptr)
        return KORA_EINVAL;
    std::lock_guard lk(g_lock);
    g_blc = *cfg;
    return KORA_EOK;
}

int kora_bus_latency_config_get(kora_blc_cfg *cfg)
{
    if (cfg == nullptr)
        return KORA_EINVAL;
    std::lock_guard lk(g_lock);
    *cfg = g_blc;
    return KORA_EOK;
}
