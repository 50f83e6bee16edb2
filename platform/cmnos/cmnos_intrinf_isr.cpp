/*
 * Interrupt attachment, service side: the ISR every registered cmnos id
 * runs, its arrival statistics, and the interrupt multiplexer.
 *
 * cmnos_intr_isr_entry runs on the controller's service thread (common
 * "IST%d" or a private "WLAN_IST%d") for each arrival, concurrently with
 * the WLAN threads.  It does constant work under the statistics lock (a few
 * counters and one history entry) and hands the interrupt to the WLAN
 * thread dispatch (cmnos_thread_intr_arrive), which raises the bound
 * thread's signal bit or runs an inline handler; all further work happens
 * in thread context.  An arrival must never fail: an id outside the table
 * (which only a corrupted context could give) is dropped.
 *
 * The multiplexer puts up to 64 sub-sources behind one parent id: pins are
 * attached during start-up, and the parent's signal row (cmnos_intmux_dsr)
 * runs the handler of every enabled input.  Its mask has its own lock.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "cmnos_intrinf"

#include <cstring>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_intrinf_internal.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"

static cmnos_intr_stats cmnos_intr_stats_tbl[CMNOS_INTR_ROWS];
static cmnos_intr_glob_stats cmnos_intr_glob;
static cmnos_intmux_rec cmnos_intmux;

/* Interval thresholds in ticks: 20, 50 and 100 us. */
static uint64_t cmnos_intr_thresh[CMNOS_INTR_INTERVALS - 1];

void cmnos_intr_thresholds_set(uint64_t t20, uint64_t t50, uint64_t t100)
{
    cmnos_intr_thresh[0] = t20;
    cmnos_intr_thresh[1] = t50;
    cmnos_intr_thresh[2] = t100;
}

void cmnos_intr_isr_init(void)
{
    kora_mutex_init(&cmnos_intr_glob.lock);
    for (uint32_t id = 0; id < CMNOS_INTR_ROWS; id++)
        cmnos_intr_stats_tbl[id].id = id;
    /* The time base's init sets the thresholds; before it (or without a
     * system-timer device) the counter's nominal rate keeps the counters
     * meaningful rather than putting every arrival in the last one. */
    if (cmnos_intr_thresh[0] == 0) {
        uint64_t t20 = cmnos_time_dev_ticks(20);
        if (t20 != 0)
            cmnos_intr_thresholds_set(t20, cmnos_time_dev_ticks(50), cmnos_time_dev_ticks(100));
        else
            cmnos_intr_thresholds_set(kora_us_to_ticks(20), kora_us_to_ticks(50), kora_us_to_ticks(100));
    }
}

void cmnos_intr_isr_reset(void)
{
    kora_mutex_lock(&cmnos_intr_glob.lock);
    memset(cmnos_intr_stats_tbl, 0, sizeof(cmnos_intr_stats_tbl));
    cmnos_intr_glob.total = 0;
    cmnos_intr_glob.hist_idx = 0;
    memset(cmnos_intr_glob.hist, 0, sizeof(cmnos_intr_glob.hist));
    kora_mutex_unlock(&cmnos_intr_glob.lock);
    kora_mutex_lock(&cmnos_intmux.lock);
    cmnos_intmux.enabled = 0;
    memset(cmnos_intmux.arg, 0, sizeof(cmnos_intmux.arg));
    memset(cmnos_intmux.handler, 0, sizeof(cmnos_intmux.handler));
    kora_mutex_unlock(&cmnos_intmux.lock);
}

const cmnos_intr_stats *cmnos_intr_stats_get(uint32_t id)
{
    return id < CMNOS_INTR_ROWS ? &cmnos_intr_stats_tbl[id] : nullptr;
}

const cmnos_intr_glob_stats *cmnos_intr_glob_stats_get(void)
{
    return &cmnos_intr_glob;
}

/* ---- the ISR -------------------------------------------------------------------- */

static uint32_t cmnos_intr_interval_slot(uint64_t d)
{
    for (uint32_t i = 0; i < CMNOS_INTR_INTERVALS - 1; i++) {
        if (d < cmnos_intr_thresh[i])
            return i;
    }
    return CMNOS_INTR_INTERVALS - 1;
}

void cmnos_intr_isr(uint32_t id)
{
    if (id >= CMNOS_INTR_ROWS)
        return;
    kora_mutex_lock(&cmnos_intr_glob.lock);
    cmnos_intr_glob.total++;
    uint64_t now = kora_timer_get_ticks();
    cmnos_intr_stats *s = &cmnos_intr_stats_tbl[id];
    s->intervals[cmnos_intr_interval_slot(now - s->last_tick)]++;
    cmnos_intr_hist_ent *h = &cmnos_intr_glob.hist[cmnos_intr_glob.hist_idx];
    h->id = id;
    h->tick_lo = (uint32_t)now;
    s->last_tick = now;
    s->arrivals++;
    cmnos_intr_glob.hist_idx = (cmnos_intr_glob.hist_idx + 1) % CMNOS_INTR_HIST_LEN;
    kora_mutex_unlock(&cmnos_intr_glob.lock);
    cmnos_thread_intr_arrive(id);
}

void *cmnos_intr_isr_entry(void *ctx)
{
    uintptr_t base = (uintptr_t)&cmnos_intr_st.ctx[0];
    uintptr_t p = (uintptr_t)ctx;
    /* A context outside the array maps to no id and is dropped. */
    if (p < base)
        return nullptr;
    cmnos_intr_isr((uint32_t)((p - base) / sizeof(cmnos_intr_ctx)));
    return nullptr;
}

/* ---- multiplexer ---------------------------------------------------------------- */

void cmnos_intmux_init(void)
{
    kora_mutex_init(&cmnos_intmux.lock);
}

cmnos_intmux_rec *cmnos_intmux_get(void)
{
    return &cmnos_intmux;
}

int cmnos_intmux_dsr_attach(uint32_t pin, cmnos_intmux_handler_t handler, void *arg)
{
    if (pin <= CMNOS_INTR_MAX_ID) {
        cmnos_intr_handler_set(pin, arg);
        return 0;
    }
    if (handler == nullptr) {
        WLAN_LOG(CMNOS_INTR_LOG_MODULE, CMNOS_INTR_LOG_LEVEL,
                 "cmnos_intmux_dsr_attach error: handler = %p, pinum = %p, pparg=%p",
                 (uint32_t)(uintptr_t)handler, (uint32_t)(uintptr_t)&pin,
                 (uint32_t)(uintptr_t)&arg);
        cmnos_intr_handler_set(pin, arg);
        return -1;
    }
    uint32_t group = (pin >> 16) & 0xFF;
    uint32_t parent = (pin >> 8) & 0xFF;
    uint32_t input = pin & 0xFF;
    if (group != 0 || input >= CMNOS_INTMUX_INPUTS) {
        cmnos_error_trace_record();
        cmnos_intr_handler_set(pin, arg);
        return -1;
    }
    cmnos_intmux.arg[input] = arg;
    cmnos_intmux.handler[input] = handler;
    kora_mutex_lock(&cmnos_intmux.lock);
    cmnos_intmux.enabled |= 1ULL << input;
    kora_mutex_unlock(&cmnos_intmux.lock);
    cmnos_intr_handler_set(parent, &cmnos_intmux);
    return 0;
}

int cmnos_intmux_enable(uint32_t pin)
{
    (void)pin;
    kora_mutex_lock(&cmnos_intmux.lock);
    kora_mutex_unlock(&cmnos_intmux.lock);
    return 0;
}

uint32_t cmnos_intmux_dsr(void *mux)
{
    cmnos_intmux_rec *m = (cmnos_intmux_rec *)mux;
    if (m == nullptr)
        return CMNOS_SIG_RES_CONTINUE;
    kora_mutex_lock(&m->lock);
    uint64_t enabled = m->enabled;
    kora_mutex_unlock(&m->lock);
    while (enabled != 0) {
        uint32_t input = (uint32_t)__builtin_ctzll(enabled);
        enabled &= enabled - 1;
        if (m->handler[input] != nullptr)
            m->handler[input](m->arg[input]);
    }
    return CMNOS_SIG_RES_CONTINUE;
}
