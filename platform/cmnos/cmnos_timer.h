/*
 * Time base and thread timers of the WLAN threads.
 *
 * So far only the time base: milliseconds of the 64-bit system counter.
 */
#pragma once

#include <cstdint>

/* Milliseconds since the system timer started (the image's start here). */
uint64_t cmnos_time_ms(void);

/* ---- thread timers ---------------------------------------------------------
 * A software timer of a WLAN thread: it sits on its owner thread's list and
 * its handler runs from that thread's loop (signals 57 and 58).  What the
 * loop needs so far is the run; arming and the list's wake-up programming
 * are completed by the timer module's own work. */

#include "platform/cmnos/cmnos_thread.h"

typedef void (*cmnos_timer_fn_t)(cmnos_timer *timer, uint32_t arg);

#define CMNOS_TIMER_NOT_LISTED ((cmnos_timer *)(uintptr_t)0xFFFFFFFFu)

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

/* Runs the expired timers of the thread's list, on that thread. */
void cmnos_timer_run(cmnos_thread_blk *blk);
