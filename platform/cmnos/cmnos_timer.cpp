/*
 * Time base and thread timers of the WLAN threads.
 *
 * cmnos_time_ms is read from any thread, often on error paths (the error
 * trace stamps every entry with it), so it takes no lock and cannot fail.
 * It converts the 64-bit system counter with a 2^-31 fixed-point factor,
 * the same arithmetic the target uses, so results round the same way.
 *
 * The system-timer device that reports the tick rate is not attached yet;
 * until then the rate is the counter's nominal 19.2 MHz.
 *
 * Thread timers: cmnos_timer_run is what the thread loop calls on signals
 * 57 and 58, on the owning thread, so the list needs no lock.  This first
 * form runs the due timers of the list; arming, disarming, the run budget
 * and the histories are completed by the timer module's own work.
 */
#include "platform/cmnos/cmnos_timer.h"

#include "kora/kora.h"
#include "platform/cmnos/cmnos_thread.h"

/* floor(500 * 2^32 / rate): ticks to ms as t * F / 2^31. */
static uint64_t cmnos_time_factor_ms(uint64_t rate)
{
    if (rate == 0)
        return 0;
    return (500ULL << 32) / rate;
}

static uint64_t cmnos_time_convert(uint64_t ticks, uint64_t factor)
{
    /* Split so that no product overflows 64 bits: the high word counts
     * 2^32 ticks, i.e. 2 * F after the shift by 31. */
    return 2 * (ticks >> 32) * factor + (((ticks & 0xFFFFFFFFULL) * factor) >> 31);
}

uint64_t cmnos_time_ms(void)
{
    uint64_t factor = cmnos_time_factor_ms(KORA_TICKS_PER_SEC);
    return cmnos_time_convert(kora_timer_get_ticks(), factor);
}

/* Sorted by expiry; among equal expiries the latest insertion goes first. */
static void cmnos_timer_insert(cmnos_thread_blk *blk, cmnos_timer *t)
{
    cmnos_timer **pp = &blk->timers.head;
    while (*pp && (int64_t)((*pp)->expiry - t->expiry) < 0)
        pp = &(*pp)->next;
    t->next = *pp;
    *pp = t;
}

/* A periodic timer goes back on the list from its previous expiry, so it
 * does not drift. */
void cmnos_timer_run(cmnos_thread_blk *blk)
{
    cmnos_thread_timer_state *st = &blk->timers;
    st->handlers_run = 0;
    st->run_start_ms = (uint32_t)cmnos_time_ms();
    while (st->head && (int64_t)(st->head->expiry - kora_timer_get_ticks()) <= 0) {
        cmnos_timer *t = st->head;
        st->head = t->next;
        t->next = CMNOS_TIMER_NOT_LISTED;
        st->handlers_run++;
        if (t->handler)
            t->handler(t, t->arg);
        if (t->next == CMNOS_TIMER_NOT_LISTED && t->period != 0) {
            t->expiry += t->period;
            cmnos_timer_insert(blk, t);
        }
    }
    if (st->head && st->wake_at)
        st->wake_at(blk, st->head->expiry);
}
