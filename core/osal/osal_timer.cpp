/*
 * OS abstraction of the diag services: timers and sleep.
 *
 * The diag client and the diag buffer define timers that either set signal
 * bits on a thread's record or call a function on the timer client's
 * worker thread; they start, stop and delete them from their own threads.
 * Timers of the plain calls live in group A, those of the _ex calls in
 * group B; both groups are set up once by osal_init().  Every time here is
 * in milliseconds.
 *
 * The timer client owns the timers and their locking; this file keeps no
 * state beyond the two group words, written only during osal_init().
 */
#include "core/osal/osal.h"

#include <cstring>

#include "core/osal/osal_internal.h"

namespace {

timer_group_type osal_timer_group;    /* A: enabled, deferrable */
timer_group_type osal_timer_group_ex; /* B: not deferrable */

/* Timer client answers to a stop that osal counts as stopped: the timer
 * was not running, or already in that state. */
constexpr int OSAL_TIMER_NOT_ACTIVE = 13;
constexpr int OSAL_TIMER_ALREADY_STOPPED = 14;

int define(osal_timer_t *timer, timer_group_ptr group, timer_notify_type type, void *obj,
           uint32_t data)
{
    memset(timer, 0, sizeof *timer);
    return timer_def(timer, group, type, obj, data) == TE_SUCCESS ? OSAL_SUCCESS : OSAL_FAILURE;
}

int define_sig(osal_timer_t *timer, osal_tcb_t *tcb, osal_sigs_t sigs, timer_group_ptr group)
{
    if (timer == nullptr || tcb == nullptr)
        return OSAL_NULL_PTR_RECVD;
    return define(timer, group, TIMER_KORA_SIGNAL_TYPE, &tcb->sig, sigs);
}

int define_cb(osal_timer_t *timer, osal_timer_cb_type cb, osal_timer_param_type arg,
              timer_group_ptr group)
{
    if (timer == nullptr || cb == nullptr)
        return OSAL_NULL_PTR_RECVD;
    return define(timer, group, TIMER_FUNC1_CB_TYPE, (void *)cb, arg);
}

}  // namespace

void osal_timer_groups_init(void)
{
    timer_group_set_deferrable(&osal_timer_group, true);
    timer_group_enable(&osal_timer_group);
    timer_group_set_deferrable(&osal_timer_group_ex, false);
}

int osal_create_timer(osal_timer_t *timer, osal_tcb_t *tcb, osal_sigs_t sigs)
{
    return define_sig(timer, tcb, sigs, &osal_timer_group);
}

int osal_create_cb_timer(osal_timer_t *timer, osal_timer_cb_type cb, osal_timer_param_type arg)
{
    return define_cb(timer, cb, arg, &osal_timer_group);
}

int osal_create_timer_ex(osal_timer_t *timer, osal_tcb_t *tcb, osal_sigs_t sigs)
{
    return define_sig(timer, tcb, sigs, &osal_timer_group_ex);
}

int osal_create_cb_timer_ex(osal_timer_t *timer, osal_timer_cb_type cb, osal_timer_param_type arg)
{
    return define_cb(timer, cb, arg, &osal_timer_group_ex);
}

int osal_set_timer(osal_timer_t *timer, osal_timer_cnt_t ms)
{
    if (timer == nullptr)
        return OSAL_NULL_PTR_RECVD;
    return timer_set_64(timer, ms, 0, T_MSEC) == TE_SUCCESS ? OSAL_SUCCESS : OSAL_FAILURE;
}

osal_sigs_t osal_timed_wait(osal_tcb_t *tcb, osal_sigs_t sigs, osal_timer_t *timer,
                            osal_timer_cnt_t ms)
{
    if (tcb == nullptr || timer == nullptr)
        return 0;
    /* A timer that cannot start would leave the wait without an end: report
     * what is there now instead of blocking. */
    if (osal_set_timer(timer, ms) != OSAL_SUCCESS)
        return kora_signal_get(&tcb->sig) & sigs;
    return osal_wait(tcb, sigs);
}

int osal_reset_timer(osal_timer_t *timer)
{
    if (timer == nullptr)
        return OSAL_NULL_PTR_RECVD;
    uint64_t rem = 0;
    int rc = timer_clr_64(timer, T_MSEC, &rem);
    if (rc == TE_SUCCESS || rc == OSAL_TIMER_NOT_ACTIVE || rc == OSAL_TIMER_ALREADY_STOPPED)
        return OSAL_SUCCESS;
    return OSAL_FAILURE;
}

int osal_delete_timer(osal_timer_t *timer)
{
    if (timer == nullptr)
        return OSAL_NULL_PTR_RECVD;
    uint64_t rem = 0;
    timer_clr_64(timer, T_MSEC, &rem);
    return timer_undef(timer) == TE_SUCCESS ? OSAL_SUCCESS : OSAL_FAILURE;
}

osal_timer_cnt_t osal_get_remaining(osal_timer_t *timer)
{
    if (timer == nullptr)
        return 0;
    return (osal_timer_cnt_t)timer_get_64(timer, T_MSEC);
}

void osal_sleep(osal_timer_cnt_t ms) { timer_client_sleep(ms, T_MSEC, false); }

uint32_t osal_ticks_per_second(void) { return 1000; }
