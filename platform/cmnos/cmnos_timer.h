/*
 * Time base and thread timers of the WLAN threads.
 *
 * The time base (cmnos_time_ms, cmnos_time_us) is read from any thread.
 * The thread timers belong to the WLAN thread that arms them: arm, disarm
 * and the run act on the calling thread's sorted list, and the handlers run
 * from that thread's loop (signals 57 and 58), never in interrupt context.
 * Callers: every WLAN module that needs a delay or a period; the thread
 * loop (cmnos_timer_run); the platform init (cmnos_timer_module_init).
 */
#pragma once

#include <cstdint>

/* Milliseconds / microseconds since the system timer started. */
uint64_t cmnos_time_ms(void);
/* The milliseconds cmnos_time_ms gives at a tick value read before
 * (defined in line below). */
inline uint64_t cmnos_time_ms_of(uint64_t ticks);
uint64_t cmnos_time_us(void);
uint64_t plat_get_time_us(void);

#define CMNOS_TIME_UNIT_MS 0
#define CMNOS_TIME_UNIT_US 1

/* The conversion factor of unit for the current tick rate. */
uint64_t cmnos_time_factor_get(uint32_t unit);
/* floor(500 * 2^32 / rate) for ms, floor(500000 * 2^32 / rate) for us;
 * 0 for a rate of 0. */
uint64_t cmnos_time_factor_for_rate(uint32_t unit, uint64_t rate);
/* ticks * factor / 2^31 without overflowing 64 bits: the high word counts
 * 2^32 ticks, i.e. 2 * factor after the shift by 31. */
inline uint64_t cmnos_time_convert(uint64_t ticks, uint64_t factor)
{
    uint32_t lo = (uint32_t)ticks, hi = (uint32_t)(ticks >> 32);
    /* Every tick rate from 500 Hz up has a factor below 2^32: the products
     * are then single 32-by-32 multiplications. */
    if (__builtin_expect(factor >> 32 == 0, 1)) {
        uint32_t f = (uint32_t)factor;
        return 2 * ((uint64_t)hi * f) + (((uint64_t)lo * f) >> 31);
    }
    return 2 * (uint64_t)hi * factor + (((uint64_t)lo * factor) >> 31);
}

/* The millisecond factor, fetched on the first conversion and kept. */
extern uint64_t cmnos_time_ms_factor;
uint64_t cmnos_time_ms_factor_fetch(void);

inline uint64_t cmnos_time_ms_of(uint64_t ticks)
{
    uint64_t factor = __atomic_load_n(&cmnos_time_ms_factor, __ATOMIC_RELAXED);
    if (__builtin_expect(factor == 0, 0))
        factor = cmnos_time_ms_factor_fetch();
    return cmnos_time_convert(ticks, factor);
}
/* Microseconds to system ticks through the system-timer device. */
uint64_t cmnos_time_dev_ticks(uint64_t us);

/* ---- thread timers --------------------------------------------------------- */

#include "platform/cmnos/cmnos_thread.h"

typedef void (*cmnos_timer_fn_t)(cmnos_timer *timer, uint32_t arg);

#define CMNOS_TIMER_NOT_LISTED ((cmnos_timer *)(uintptr_t)0xFFFFFFFFu)

/* flags */
#define CMNOS_TIMER_F_ARM_IGNORE 0x04   /* arming a listed timer changes nothing */
#define CMNOS_TIMER_F_ARM_REARM 0x08    /* arming a listed timer disarms it first */

#define CMNOS_TIMER_MARKER_DISARMED 0xFFFFu

/* A run longer than this (ms since the run started) stops the image. */
#define CMNOS_TIMER_RUN_FATAL_MS 5001u
/* Time a run may take before it leaves the remaining due timers listed. */
#define CMNOS_TIMER_RUN_BUDGET_US 10000u

struct cmnos_timer {
    uint64_t expiry;           /* absolute, system ticks */
    uint64_t period;           /* 0: one-shot */
    cmnos_timer *next;         /* CMNOS_TIMER_NOT_LISTED when not on a list */
    cmnos_timer_fn_t handler;
    uint32_t arg;
    uint8_t flags;
    uint8_t spare;
    uint16_t marker;
};

void cmnos_timer_setfn(cmnos_timer *timer, cmnos_timer_fn_t handler, uint32_t arg);
void cmnos_timer_init(cmnos_timer *timer);
void plat_timer_init(cmnos_timer *timer, cmnos_timer_fn_t handler, uint32_t arg);

/* Arms on the calling WLAN thread's list; timeout in microseconds.  A
 * listed timer may be armed only with flag bit 2 or 3 set. */
void cmnos_timer_arm(cmnos_timer *timer, uint64_t timeout_us, uint32_t periodic);
void plat_timer_arm(cmnos_timer *timer, uint32_t timeout_us, uint32_t periodic);
/* Takes the timer off the calling thread's list; returns 0. */
uint32_t cmnos_timer_disarm(cmnos_timer *timer);
bool cmnos_timer_is_armed(const cmnos_timer *timer);

/* The same on a given thread block: only the block's own thread may call
 * them (the wrappers above pass the calling thread's block). */
void cmnos_timer_arm_on(cmnos_thread_blk *blk, cmnos_timer *timer, uint64_t timeout_us, uint32_t periodic);
uint32_t cmnos_timer_disarm_on(cmnos_thread_blk *blk, cmnos_timer *timer);

/* Runs the expired timers of the thread's list, on that thread. */
void cmnos_timer_run(cmnos_thread_blk *blk);

void cmnos_timer_module_init(void);
/* The "timers" event history (null before module init). */
extern struct cmnos_hist *cmnos_timer_events;

/* Observation: the timer being run, the handler being run per thread id
 * (0-11; others use slot 0), runs that ended with timers still due. */
extern cmnos_timer *volatile cmnos_timer_current;
extern void *volatile cmnos_timer_cur_handler[12];
extern volatile uint32_t cmnos_timer_runs_cut_short;

/* Expiry history of a thread's latest run (kept beside the thread blocks,
 * one per thread id; ids beyond the table share the last row). */
struct cmnos_timer_hist {
    uint32_t handler_start_ms;
    uint32_t idx;                     /* restarts at 0 with every run */
    struct {
        cmnos_timer *timer;
        void *handler;
        uint32_t dur_ms;              /* 0xFFFFFFFF while the handler runs */
    } ent[32];
};
cmnos_timer_hist *cmnos_timer_hist_get(uint32_t thread_id);
