/*
 * Time base and thread timers of the WLAN threads.
 *
 * cmnos_time_ms / cmnos_time_us are read from any thread, often on error
 * paths (the error trace stamps every entry with the time), so they take no
 * lock and cannot fail.  They convert the 64-bit system counter with a
 * 2^-31 fixed-point factor, the same arithmetic the target uses, so results
 * round the same way.  The tick rate and the microseconds-to-ticks
 * conversion come from the "SystemTimer" device, attached on first use;
 * before the device framework can attach it the nominal 19.2 MHz serves.
 *
 * Thread timers: every WLAN thread owns a list sorted by expiry.  Arm,
 * disarm and cmnos_timer_run (called by the thread loop on signals 57 and
 * 58) act only on the calling thread's list, so the list has no lock.  The
 * thread's one wake-up timer (a timer-client timer raising signal 57) is
 * programmed through the block's wake_at hook whenever the head changes.
 */
#include "platform/cmnos/cmnos_timer.h"

#include "core/dal/dal_timetick.h"
#include "core/dal/dalsys.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_hist.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"

/* ---- time base ------------------------------------------------------------ */

uint64_t cmnos_time_factor_for_rate(uint32_t unit, uint64_t rate)
{
    if (rate == 0)
        return 0;
    uint64_t scale = unit == CMNOS_TIME_UNIT_US ? 500000ULL : 500ULL;
    /* 500000 * 2^32 fits in 64 bits (about 2^51). */
    return (scale << 32) / rate;
}

/* Rate last read and factor per unit; written with the same value by
 * whichever thread computes them first. */
static volatile uint64_t cmnos_time_rate[2];
static volatile uint64_t cmnos_time_factor[2];

/* Attached once; a failed attach is tried again on the next read.  The
 * handle is one word, written with the same value by whichever thread
 * attaches first (a second attach hands out the same device). */
static DalDeviceHandle *volatile cmnos_time_dev;

static DalDeviceHandle *cmnos_time_dev_get(void)
{
    if (cmnos_time_dev == nullptr) {
        DalDeviceHandle *h = nullptr;
        if (DAL_StringDeviceAttach(DAL_TIMETICK_DEVICE_NAME, &h) == DAL_SUCCESS)
            cmnos_time_dev = h;
    }
    return cmnos_time_dev;
}

static uint64_t cmnos_time_dev_rate(void)
{
    DalDeviceHandle *h = cmnos_time_dev_get();
    uint32_t freq = 0;
    /* Until the device framework is up (unit tests of the thread layer
     * run without it) the counter's nominal rate stands in. */
    if (h == nullptr || DalTimetick_GetFreq(h, &freq) != DAL_SUCCESS)
        return KORA_TICKS_PER_SEC;
    return freq;
}

uint64_t cmnos_time_factor_get(uint32_t unit)
{
    unit = unit == CMNOS_TIME_UNIT_US ? 1 : 0;
    uint64_t rate = cmnos_time_dev_rate();
    if (rate != cmnos_time_rate[unit] && rate != 0) {
        cmnos_time_factor[unit] = cmnos_time_factor_for_rate(unit, rate);
        cmnos_time_rate[unit] = rate;
    }
    return cmnos_time_factor[unit];
}

/* Written once, with the same value by whichever thread converts first. */
uint64_t cmnos_time_ms_factor;

uint64_t cmnos_time_ms_factor_fetch(void)
{
    uint64_t factor = cmnos_time_factor_get(CMNOS_TIME_UNIT_MS);
    __atomic_store_n(&cmnos_time_ms_factor, factor, __ATOMIC_RELAXED);
    return factor;
}

uint64_t cmnos_time_ms(void) { return cmnos_time_ms_of(kora_timer_get_ticks()); }

uint64_t cmnos_time_us(void)
{
    static volatile uint64_t factor;
    if (factor == 0)
        factor = cmnos_time_factor_get(CMNOS_TIME_UNIT_US);
    return cmnos_time_convert(kora_timer_get_ticks(), factor);
}

uint64_t plat_get_time_us(void)
{
    return cmnos_time_us();
}

uint64_t cmnos_time_dev_ticks(uint64_t us)
{
    DalDeviceHandle *h = cmnos_time_dev_get();
    DalTimetickTime64Type ticks = 0;
    if (h == nullptr || DalTimetick_CvtToTimetick64(h, us, DAL_TIMETICK_UNIT_USEC, &ticks) != DAL_SUCCESS)
        return kora_us_to_ticks(us);
    return ticks;
}

/* ---- thread timers -------------------------------------------------------- */

cmnos_timer *volatile cmnos_timer_current;
void *volatile cmnos_timer_cur_handler[12];
volatile uint32_t cmnos_timer_runs_cut_short;
static cmnos_timer_hist cmnos_timer_hists[CMNOS_THREAD_MAX_THREADS];
cmnos_hist *cmnos_timer_events;

cmnos_timer_hist *cmnos_timer_hist_get(uint32_t thread_id)
{
    return &cmnos_timer_hists[thread_id < CMNOS_THREAD_MAX_THREADS ? thread_id : CMNOS_THREAD_MAX_THREADS - 1];
}

void cmnos_timer_setfn(cmnos_timer *timer, cmnos_timer_fn_t handler, uint32_t arg)
{
    timer->expiry = 0;
    timer->period = 0;
    timer->next = CMNOS_TIMER_NOT_LISTED;
    timer->handler = handler;
    timer->arg = arg;
    timer->flags = 1;
}

void cmnos_timer_init(cmnos_timer *timer)
{
    cmnos_timer_setfn(timer, nullptr, 0);
}

void plat_timer_init(cmnos_timer *timer, cmnos_timer_fn_t handler, uint32_t arg)
{
    cmnos_timer_setfn(timer, handler, arg);
    timer->flags = 0;
}

bool cmnos_timer_is_armed(const cmnos_timer *timer)
{
    if (timer->marker != 0 && timer->marker != CMNOS_TIMER_MARKER_DISARMED)
        return true;
    return timer->handler != nullptr;
}

/* Sorted by expiry (signed difference); among equal expiries the latest
 * insertion goes first.  A new head programs the wake-up. */
static void cmnos_timer_insert(cmnos_thread_blk *blk, cmnos_timer *t)
{
    cmnos_thread_timer_state *st = &blk->timers;
    if (st->head == nullptr || (int64_t)(t->expiry - st->head->expiry) <= 0) {
        t->next = st->head;
        st->head = t;
        if (st->wake_at)
            st->wake_at(blk, t->expiry);
        return;
    }
    cmnos_timer *p = st->head;
    while (p->next && (int64_t)(p->next->expiry - t->expiry) < 0)
        p = p->next;
    t->next = p->next;
    p->next = t;
}

uint32_t cmnos_timer_disarm_on(cmnos_thread_blk *blk, cmnos_timer *timer)
{
    if (timer->next != CMNOS_TIMER_NOT_LISTED) {
        cmnos_thread_timer_state *st = &blk->timers;
        if (st->head == timer) {
            st->head = timer->next;
            if (st->head) {
                if (st->wake_at)
                    st->wake_at(blk, st->head->expiry);
            } else if (st->stop) {
                st->stop(blk);
            }
        } else {
            cmnos_timer *p = st->head;
            while (p && p->next != timer)
                p = p->next;
            /* A listed timer missing from this thread's list was armed
             * from another thread: the lists cannot be trusted any more. */
            A_ASSERT(p != nullptr);
            p->next = timer->next;
        }
    }
    timer->next = CMNOS_TIMER_NOT_LISTED;
    timer->marker = CMNOS_TIMER_MARKER_DISARMED;
    timer->period = 0;
    return 0;
}

void cmnos_timer_arm_on(cmnos_thread_blk *blk, cmnos_timer *timer, uint64_t timeout_us, uint32_t periodic)
{
    cmnos_thread_timer_state *st = &blk->timers;
    if (timer->next != CMNOS_TIMER_NOT_LISTED && (timer->flags & CMNOS_TIMER_F_ARM_REARM))
        cmnos_timer_disarm_on(blk, timer);
    uint64_t ticks = st->us_to_ticks(timeout_us);
    if (timer->next != CMNOS_TIMER_NOT_LISTED) {
        if (timer->flags & CMNOS_TIMER_F_ARM_IGNORE)
            return;
        /* Inserting a listed timer again would tie the list into a loop
         * or lose its tail. */
        A_ASSERT(timer->next == CMNOS_TIMER_NOT_LISTED);
    }
    if (periodic)
        timer->period = ticks;
    timer->expiry = st->now() + ticks;
    cmnos_timer_insert(blk, timer);
}

static cmnos_thread_blk *cmnos_timer_owner(void)
{
    cmnos_thread_blk *blk = cmnos_thread_get_current();
    /* Only a WLAN thread (with its timer hooks) owns a timer list. */
    A_ASSERT(cmnos_thread_has_timers(blk));
    return blk;
}

void cmnos_timer_arm(cmnos_timer *timer, uint64_t timeout_us, uint32_t periodic)
{
    cmnos_timer_arm_on(cmnos_timer_owner(), timer, timeout_us, periodic);
}

void plat_timer_arm(cmnos_timer *timer, uint32_t timeout_us, uint32_t periodic)
{
    cmnos_timer_arm(timer, timeout_us, periodic);
}

uint32_t cmnos_timer_disarm(cmnos_timer *timer)
{
    if (timer->next == CMNOS_TIMER_NOT_LISTED) {
        timer->marker = CMNOS_TIMER_MARKER_DISARMED;
        timer->period = 0;
        return 0;
    }
    return cmnos_timer_disarm_on(cmnos_timer_owner(), timer);
}

/* A periodic timer goes back on the list from its previous expiry, so it
 * does not drift. */
void cmnos_timer_run(cmnos_thread_blk *blk)
{
    cmnos_thread_timer_state *st = &blk->timers;
    uint32_t tid = blk->thread_id;
    uint32_t slot = tid < 12 ? tid : 0;
    uint64_t start = st->now();
    st->run_start_ms = (uint32_t)cmnos_time_ms();
    cmnos_timer_hist *hs = cmnos_timer_hist_get(tid);
    hs->idx = 0;
    st->handlers_run = 0;
    uint64_t deadline = start + st->us_to_ticks(CMNOS_TIMER_RUN_BUDGET_US);
    uint64_t now = start;
    while (st->head && (int64_t)(st->head->expiry - now) <= 0) {
        cmnos_timer *t = st->head;
        st->head = t->next;
        t->next = CMNOS_TIMER_NOT_LISTED;
        cmnos_timer_current = t;
        cmnos_timer_cur_handler[slot] = (void *)t->handler;
        /* Every WLAN thread's runs share one history: take its lock. */
        if (cmnos_timer_events != nullptr)
            cmnos_hist_record_locked(cmnos_timer_events, ((tid * 4) & 0x7C) | 1, 1,
                                     (uint32_t)(uintptr_t)t);
        uint32_t h = hs->idx;
        hs->ent[h].timer = t;
        hs->ent[h].handler = (void *)t->handler;
        hs->ent[h].dur_ms = 0xFFFFFFFFu;
        st->handlers_run++;
        hs->handler_start_ms = (uint32_t)cmnos_time_ms();
        if (t->handler)
            t->handler(t, t->arg);
        uint32_t end_ms = (uint32_t)cmnos_time_ms();
        hs->ent[h].dur_ms = end_ms - hs->handler_start_ms;
        if (hs->ent[h].dur_ms != 0)
            hs->idx = (h + 1) % 32;
        uint32_t run_ms = end_ms - st->run_start_ms;
        if (run_ms >= CMNOS_TIMER_RUN_FATAL_MS) {
            WLAN_LOG(1, 5, "cmnos timer thread_id %d", tid);
            A_ASSERT_AT(run_ms < CMNOS_TIMER_RUN_FATAL_MS, 723);
        }
        if (t->next == CMNOS_TIMER_NOT_LISTED && t->period != 0) {
            t->expiry += t->period;
            cmnos_timer_insert(blk, t);
        }
        now = st->now();
        if ((int64_t)(now - deadline) >= 0) {
            if (st->head && (int64_t)(st->head->expiry - now) <= 0)
                cmnos_timer_runs_cut_short = cmnos_timer_runs_cut_short + 1;
            break;
        }
    }
    cmnos_timer_current = nullptr;
    if (st->head && st->wake_at)
        st->wake_at(blk, st->head->expiry);
}

void cmnos_timer_module_init(void)
{
    cmnos_timer_events = cmnos_hist_create(64, 0, 4, "timers");
    if (cmnos_timer_events != nullptr)
        cmnos_hist_enable(cmnos_timer_events);
    (void)cmnos_time_factor_get(CMNOS_TIME_UNIT_MS);
    (void)cmnos_time_factor_get(CMNOS_TIME_UNIT_US);
    cmnos_intr_thresholds_set(cmnos_time_dev_ticks(20), cmnos_time_dev_ticks(50), cmnos_time_dev_ticks(100));
}
