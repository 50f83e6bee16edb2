/*
 * Stand-in of the root domain's timer driver "/dev/timers", and what tests
 * see of it.
 *
 * On the target the root domain keeps every protection domain's timers on
 * its own timer wheel and queues an expiry notification to the owning
 * domain, whose timer-client worker collects it (method 300).  Here the
 * wheel lives in this process on the 19.2 MHz counter (kora_timer_get_ticks,
 * so it follows the virtual clock), and the worker's wait sleeps on a kora
 * RTOS timer set for the earliest expiry.
 *
 * Arguments are the client's words: a client timer is passed as the address
 * of the caller's word, which the driver fills with the timer's id on a
 * define; out values are addresses in the caller's memory (the kernel's
 * copy to the caller, done directly here).  64-bit values travel as
 * (high, low) word pairs.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "rootpd/rootpd.h"

/* The driver's descriptor, listed in the registry's table. */
extern const rootpd_driver rootpd_timers;

/* Method numbers the client uses. */
enum : uint32_t {
    TIMERS_GROUP_SET_DEFERRABLE = 256, /* group, flag */
    TIMERS_GROUP_ENABLE = 258,         /* group */
    TIMERS_GET_FIRST_EXPIRY = 261,     /* out u64, group (0: all) */
    TIMERS_GET_TIME = 263,             /* out u64 */
    TIMERS_DEF2 = 268,                 /* timer, group, sig, mask, func, data, option */
    TIMERS_DEF_GROUP = 269,            /* timer, group, flag */
    TIMERS_DEF = 270,                  /* timer, group, type, sig/func, mask/data, option */
    TIMERS_SET = 273,                  /* timer, time hi, lo, reload hi, lo, unit */
    TIMERS_SET_ABSOLUTE = 274,         /* timer, tick hi, lo */
    TIMERS_GET = 276,                  /* timer, unit, out u64 */
    TIMERS_IS_ACTIVE = 279,            /* timer; result 0 or 1 */
    TIMERS_EXPIRES_AT = 280,           /* timer, out u64 */
    TIMERS_GET_START = 283,            /* timer, out u64 */
    TIMERS_UNDEF = 286,                /* timer */
    TIMERS_PAUSE = 287,                /* timer */
    TIMERS_RESUME = 288,               /* timer */
    TIMERS_GET_SYS_TIME = 291,         /* out u64 */
    TIMERS_SET_SYS_TIME = 293,         /* time hi, lo */
    TIMERS_CLR = 295,                  /* timer, unit, out u64 remaining */
    TIMERS_WAIT = 300,                 /* out notification (6 words) */
};

/* Results the client relies on. */
enum : int {
    TIMERS_OK = 0,
    TIMERS_AGAIN = 1,      /* method 300: nothing to deliver yet, ask again */
    TIMERS_INVALID = 6,
};

/* The notification method 300 writes: six words, in this order. */
enum : uint32_t {
    TIMERS_NOTE_TIMER = 0,
    TIMERS_NOTE_TYPE = 1,
    TIMERS_NOTE_SIGS_OBJ = 2,
    TIMERS_NOTE_SIGS_MASK = 3,
    TIMERS_NOTE_FUNC = 4,
    TIMERS_NOTE_DATA = 5,
    TIMERS_NOTE_WORDS = 6,
};

/* One invocation as the driver received it. */
struct rootpd_timers_call {
    uint32_t method;
    std::vector<uint32_t> words;
};

/* From now on every call of method (other than the wait, 300) answers
 * result and changes nothing, as a root domain out of timers would;
 * TIMERS_OK serves the method again. */
void rootpd_timers_refuse(uint32_t method, int result);
/* Every invocation except the worker's waits (300), in order. */
std::vector<rootpd_timers_call> rootpd_timers_log(void);
void rootpd_timers_log_clear(void);
/* How many times method 300 was invoked. */
uint32_t rootpd_timers_waits(void);
/* The deferrable flag last set for a group word (by address), or -1. */
int rootpd_timers_group_deferrable(uint32_t group);
/* Queues a notification ahead of every due timer and wakes the waiter, as
 * the root domain would for a notification of any kind. */
void rootpd_timers_inject(const uint32_t note[TIMERS_NOTE_WORDS]);
/* From now on the waiter runs hook() as method 300 begins, before it
 * looks for a due timer (null: none). */
void rootpd_timers_on_wait(void (*hook)(void));
/* From now on the waiter, once it has taken a notification and before
 * method 300 returns it, runs hook(note) outside the driver's lock (null:
 * none), as the domain's worker may be held between the two on the
 * target. */
void rootpd_timers_on_take(void (*hook)(const uint32_t *note));
/* Number of timers defined now. */
uint32_t rootpd_timers_defined(void);
