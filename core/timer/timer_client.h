/*
 * Timer client: the image's side of the root domain's timer service.
 *
 * A client timer is a word in the caller's memory that holds the timer's id
 * once defined (0 before and after).  Every operation takes the word's
 * address.  An expired timer is delivered by the worker thread
 * "TIMER_CLIENT_<process id>" (priority 90): it raises a kora signal,
 * triggers a DALSYS event or calls a function, one delivery after the
 * other, so function callbacks must be short.
 *
 * Time units of every operation: T_TICK (19.2 MHz system ticks), T_USEC,
 * T_MSEC, T_SEC.
 */
#pragma once

#include <cstdint>

typedef uint32_t timer_type;
typedef timer_type *timer_ptr_type;
typedef uint32_t timer_group_type;
typedef timer_group_type *timer_group_ptr;

typedef enum {
    T_TICK = 0,
    T_USEC = 1,
    T_MSEC = 2,
    T_SEC = 3,
} timer_unit_type;

/* What an expiry does. */
typedef enum {
    TIMER_KORA_SIGNAL_TYPE = 1,  /* kora_signal_set(object, mask) */
    TIMER_KORA_SIGNAL2_TYPE = 2, /* kora_signal2_set(object, mask) */
    TIMER_LORN_SIGNAL_TYPE = 3,  /* another OS's signal: refused at delivery */
    TIMER_FUNC1_CB_TYPE = 4,     /* function(data) */
    TIMER_FUNC2_CB_TYPE = 5,     /* function(mask, data) */
    TIMER_LORN_SIGNAL2_TYPE = 6, /* another OS's signal: refused at delivery */
    TIMER_DALSYS_EVENT_TYPE = 7, /* DALSYS event trigger (control 0x100) */
} timer_notify_type;

typedef enum {
    TE_SUCCESS = 0,
    TE_FAIL = 1,                    /* no timer left */
    TE_TIMER_MODULE_NOT_INITIALIZED = 2,
    TE_INVALID_PARAMETERS = 6,
} timer_error_type;

typedef void (*timer_t1_cb_type)(uint32_t data);

/* The client's two groups: timers of the default group may be deferred
 * until the processor wakes for another reason; those of the other not.
 * A define with a null group uses the default group. */
extern timer_group_type timer_default_group;
extern timer_group_type timer_non_defer_group;

/* Init group 0: starts the worker thread (once) and sets the groups. */
void timer_client_user_init(void);

/* 6 for a null group, for the default group made non-deferrable and for
 * the non-deferrable group made deferrable. */
timer_error_type timer_group_set_deferrable(timer_group_ptr group, bool deferrable);
timer_error_type timer_group_enable(timer_group_ptr group);

/* Defines (or redefines) the timer: what its expiry does.  The timer is not
 * running afterwards. */
timer_error_type timer_def(timer_ptr_type timer, timer_group_ptr group, timer_notify_type type,
                           void *sigs_func_addr, uint32_t sigs_mask_data);
/* Starts the timer for time units from now, then every reload units (0:
 * once).  A null timer stops the image. */
timer_error_type timer_set_64(timer_ptr_type timer, uint64_t time, uint64_t reload,
                              timer_unit_type unit);
/* Stops the timer so that it cannot expire later; returns the time that was
 * left in unit (0 when it was not running, or for a null timer).  A
 * delivery already under way on the worker is waited out (unless the
 * caller is that delivery), so nothing of the timer arrives afterwards. */
uint64_t timer_clr_64(timer_ptr_type timer, timer_unit_type unit);
/* Stops and forgets the timer; the word reads 0 afterwards.  Once it
 * returns, no delivery of this timer is running on another thread. */
timer_error_type timer_undef(timer_ptr_type timer);

/* ---- First forms for the OS abstraction of diag (osal) ------------------
 * To be completed by the timer client's own work: these serve osal's
 * remaining-time query, timer reset and sleep with the least behaviour
 * those callers need, behind the names and arguments they will keep. */

/* The second form of timer_clr_64: stops the timer like the first, puts the
 * time that was left (in unit) in *rem when rem is given, and returns the
 * client's result: TE_SUCCESS, also for a defined timer that was not
 * running; TE_INVALID_PARAMETERS for a null or undefined timer or a bad
 * unit. */
timer_error_type timer_clr_64(timer_ptr_type timer, timer_unit_type unit, uint64_t *rem);
/* The time left on the timer in unit; 0 when it is not running or not
 * defined.  A null timer stops the image. */
uint64_t timer_get_64(timer_ptr_type timer, timer_unit_type unit);
/* Blocks the calling thread for duration units on a timer of its own, in
 * the non-deferrable group when non_deferrable is set, else the default
 * group.  Any number of threads may sleep at once. */
void timer_client_sleep(uint64_t duration, timer_unit_type unit, bool non_deferrable);
