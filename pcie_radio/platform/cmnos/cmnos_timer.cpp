/*
 * Thread timers of the PCIe-radio image (see cmnos_timer.h).
 *
 * cmnos_timer_run takes the time once and runs while the list's head has
 * expired and the run's time budget lasts: the head becomes the current
 * timer, leaves the list and its handler runs; a periodic timer that its
 * handler did not arm again is armed at its expiry plus its period, so a
 * late run does not shift its phase.  When the budget ends with expired
 * timers left the overrun count grows.  Last, the OS timer is armed for
 * the new head.  No history of timer runs is kept.
 */
#include "pcie_radio/platform/cmnos/cmnos_timer.h"

#include "core/timer/timer_client.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"

cmnos_timer *cmnos_timer_current[CMNOS_THREAD_IDS];
cmnos_timer *cmnos_timer_current_any;
uint64_t cmnos_timer_budget_us = 10000;

namespace {

void insert(cmnos_thread_blk *me, cmnos_timer *t)
{
    cmnos_timer **p = &me->timers;
    while (*p != nullptr && (*p)->expiry <= t->expiry)
        p = &(*p)->next;
    t->next = *p;
    *p = t;
}

void unlink(cmnos_timer *t)
{
    if (t->next == CMNOS_TIMER_UNARMED || t->owner == nullptr)
        return;
    for (cmnos_timer **p = &t->owner->timers; *p != nullptr; p = &(*p)->next) {
        if (*p == t) {
            *p = t->next;
            break;
        }
    }
    t->next = CMNOS_TIMER_UNARMED;
}

void os_timer_arm(cmnos_thread_blk *me)
{
    if (me->timers == nullptr)
        return;
    uint64_t now = kora_timer_get_ticks();
    uint64_t at = me->timers->expiry;
    timer_set_64(&me->os_timer, at > now ? at - now : 1, 0, T_TICK);
}

void os_timer_expired(uint32_t data)
{
    cmnos_thread_signal_raise(reinterpret_cast<cmnos_thread_blk *>(static_cast<uintptr_t>(data)),
                              CMNOS_THREAD_SIG_TIMER_A);
}

}  // namespace

uint64_t cmnos_time_us(void) { return kora_ticks_to_us(kora_timer_get_ticks()); }

uint64_t cmnos_time_ms(void) { return cmnos_time_us() / 1000; }

void cmnos_timer_setfn(cmnos_timer *timer, cmnos_timer_fn_t handler, void *arg)
{
    timer->next = CMNOS_TIMER_UNARMED;
    timer->expiry = 0;
    timer->period = 0;
    timer->handler = handler;
    timer->arg = arg;
    timer->owner = nullptr;
    timer->rearmed = 0;
}

void cmnos_timer_arm(cmnos_timer *timer, uint64_t timeout_us, uint32_t periodic)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    if (me == nullptr)
        cmnos_assert_fail("cmnos_timer", "cmnos_timer_arm", __LINE__);
    unlink(timer);
    uint64_t ticks = kora_us_to_ticks(timeout_us);
    timer->expiry = kora_timer_get_ticks() + ticks;
    timer->period = periodic ? ticks : 0;
    timer->owner = me;
    timer->rearmed = 1;
    insert(me, timer);
    if (me->timers == timer)
        os_timer_arm(me);
}

/* A handler that disarms its own periodic timer stops it. */
void cmnos_timer_disarm(cmnos_timer *timer)
{
    unlink(timer);
    timer->rearmed = 1;
}

void cmnos_timer_run(void)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    if (me == nullptr)
        return;
    const uint64_t start = kora_timer_get_ticks();
    const uint64_t budget = kora_us_to_ticks(cmnos_timer_budget_us);
    const uint32_t slot = me->thread_id < CMNOS_THREAD_IDS ? me->thread_id : 0;
    while (me->timers != nullptr && me->timers->expiry <= start) {
        if (kora_timer_get_ticks() - start > budget) {
            me->timer_overruns++;
            break;
        }
        cmnos_timer *t = me->timers;
        cmnos_timer_current[slot] = t;
        cmnos_timer_current_any = t;
        me->timers = t->next;
        t->next = CMNOS_TIMER_UNARMED;
        t->rearmed = 0;
        t->handler(t, t->arg);
        if (t->period != 0 && !t->rearmed && t->next == CMNOS_TIMER_UNARMED) {
            t->expiry += t->period;
            t->owner = me;
            insert(me, t);
        }
    }
    os_timer_arm(me);
}

uint32_t cmnos_timer_sig_hdlr(void *blk)
{
    (void)blk;
    cmnos_timer_run();
    return CMNOS_SIG_RES_CONTINUE;
}

void cmnos_timer_thread_init(cmnos_thread_blk *blk)
{
    blk->timers = nullptr;
    timer_def(&blk->os_timer,
              nullptr,
              TIMER_FUNC1_CB_TYPE,
              reinterpret_cast<void *>(os_timer_expired),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(blk)));
}

void cmnos_timer_thread_stop(cmnos_thread_blk *blk)
{
    if (blk != nullptr)
        timer_clr_64(&blk->os_timer, T_TICK);
}
