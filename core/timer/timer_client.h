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

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"

typedef uint32_t timer_type;
typedef timer_type *timer_ptr_type;
typedef uint32_t timer_group_type;
typedef timer_group_type *timer_group_ptr;

/* A 32-bit word, as the timer service's requests carry it: any value is
 * one of its values (the service refuses those it has no unit for). */
typedef enum : uint32_t {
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
typedef void (*timer_t2_cb_type)(uint32_t mask, uint32_t data);

/* What the driver hands the worker for one expiry (six words). */
struct timer_cb_info {
    uint32_t timer;        /* the timer's id */
    uint32_t notify_type;  /* timer_notify_type */
    void *sigs_obj;        /* signal object or DALSYS event */
    uint32_t sigs;         /* mask */
    void *func;            /* function of kinds 4 and 5 */
    uint32_t data;         /* its data */
};
static_assert(sizeof(timer_cb_info) == 24, "notification is six words");
static_assert(offsetof(timer_cb_info, func) == 16, "notification layout");

/* The last deliveries, newest at (idx - 1) mod 8.  The signal pair is
 * recorded for the signal and event kinds, the function pair for 4 and 5. */
#define TIMER_CB_HIST_LEN 8
struct timer_cb_hist_ent {
    uint32_t timer;
    uint32_t notify_type;
    uint32_t sigs_or_func;
    uint32_t mask_or_data;
    uint64_t start;        /* system tick */
    uint64_t duration;     /* ticks */
};
struct timer_cb_hist_t {
    timer_cb_hist_ent ent[TIMER_CB_HIST_LEN];
    uint32_t idx;
};
extern timer_cb_hist_t timer_cb_hist;
/* Delivery limits in ticks: above the first a diag warning, above the
 * second (unless 0) the domain stops. */
extern uint64_t timer_cb_warn_ticks;
extern uint64_t timer_cb_fatal_ticks;
/* Warnings sent for slow deliveries. */
extern volatile uint32_t timer_cb_late_reports;
/* The driver handle (-1 until opened), the process id, the worker's id. */
extern int timer_client_handle;
extern int timer_client_pid;
extern kora_thread_t timer_client_worker_tid;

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

/* ---- The OS abstraction of diag (osal) -----------------------------------
 * These serve osal's remaining-time query, timer reset and sleep with the
 * behaviour those callers need and nothing more. */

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

/* ---- The remaining driver operations ------------------------------------
 * Each returns the driver's result (6 for invalid arguments) unless it says
 * otherwise.  The sleep-clock forms (32-bit values) read unit T_TICK as
 * ticks of the 32768 Hz sleep clock: times to the driver are multiplied by
 * TIMER_SCLK_TICKS, times from it divided (rounded down). */
#define TIMER_SCLK_TICKS 586u

/* Defines the timer with both a signal and a function: a function is called
 * as function(mask, data); without one the signal gets the mask.  option
 * above 1 or a null timer gives 6. */
timer_error_type timer_def2(timer_ptr_type timer, timer_group_ptr group, kora_signal_t *sigs_obj,
                            uint32_t sigs, timer_t2_cb_type func, uint32_t data, uint32_t option);
/* As timer_def2; a 6 stops the domain. */
void timer_def2_checked(timer_ptr_type timer, timer_group_ptr group, kora_signal_t *sigs_obj,
                        uint32_t sigs, timer_t2_cb_type func, uint32_t data, uint32_t option);
/* A timer that notifies nobody, in a group; 2 before the driver is open. */
timer_error_type timer_def_group(timer_ptr_type timer, timer_group_ptr group, uint32_t flag);
void timer_def_group_checked(timer_ptr_type timer, timer_group_ptr group, uint32_t flag);

/* Sleep-clock form of timer_set_64. */
timer_error_type timer_set(timer_ptr_type timer, uint32_t time, uint32_t reload, timer_unit_type unit);
/* Starts the timer for an absolute system tick.  A null timer stops the domain. */
timer_error_type timer_set_absolute(timer_ptr_type timer, uint64_t tick);
/* Sleep-clock forms of timer_get_64 and timer_clr_64. */
uint32_t timer_get(timer_ptr_type timer, timer_unit_type unit);
uint32_t timer_clr(timer_ptr_type timer, timer_unit_type unit);
/* 1 while the timer runs.  A null timer stops the domain. */
uint8_t timer_is_active(timer_ptr_type timer);
/* Absolute tick of the next expiry / of the last start.  Null stops. */
uint64_t timer_expires_at_64(timer_ptr_type timer);
uint64_t timer_get_start_64(timer_ptr_type timer);
uint32_t timer_expires_at(timer_ptr_type timer);   /* sleep clock */
uint32_t timer_get_start(timer_ptr_type timer);    /* sleep clock */
timer_error_type timer_pause(timer_ptr_type timer);
timer_error_type timer_resume(timer_ptr_type timer);

/* Tick of the first expiry in group (null: all); all ones when none runs. */
uint64_t timer_get_first_expiry(timer_group_ptr group);
/* Ticks until the next expiry of any timer (0 when it is due). */
uint64_t timer_remaining_to_next(void);
uint32_t timer_remaining_to_next_sclk(void);
/* The driver's time, in ticks / in sleep-clock ticks. */
uint64_t timer_get_time(void);
uint32_t timer_get_time_sclk(void);
uint64_t timer_get_sys_time(void);
uint32_t timer_get_sys_time_sclk(void);
timer_error_type timer_set_sys_time(uint64_t ticks);
timer_error_type timer_set_sys_time_sclk(uint32_t sclk);
/* The entry point that answers without the driver: always 0. */
uint32_t timer_client_nop(void);
