/*
 * Timers of the WLAN threads of the PCIe-radio image (source cmnos_timer):
 * each thread keeps its own list of software timers sorted by expiry and
 * one OS timer (a timer-client timer) that raises the thread's signal 57
 * at the head's expiry; the thread's rows for 57 and 58 run
 * cmnos_timer_run, which calls the expired handlers on the owning thread.
 * Also the time functions of the common OS layer.
 *
 * A timer is armed on the list of the thread that arms it and is only ever
 * touched by that thread: the list takes no lock.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/platform/cmnos/cmnos_thread.h"

struct cmnos_timer;
typedef void (*cmnos_timer_fn_t)(cmnos_timer *timer, void *arg);

/* next is CMNOS_TIMER_UNARMED while the timer is not on a list. */
#define CMNOS_TIMER_UNARMED (reinterpret_cast<cmnos_timer *>(~uintptr_t{0}))

struct cmnos_timer {
    cmnos_timer *next;
    uint64_t expiry; /* ticks */
    uint64_t period; /* ticks; 0 for a one-shot timer */
    cmnos_timer_fn_t handler;
    void *arg;
    cmnos_thread_blk *owner;
    uint32_t rearmed; /* armed again since its handler was called */
};

/* Current timer per thread id (ids above 9 use entry 0) and image-wide,
 * written before a handler runs. */
extern cmnos_timer *cmnos_timer_current[CMNOS_THREAD_IDS];
extern cmnos_timer *cmnos_timer_current_any;
/* Microseconds one cmnos_timer_run may spend. */
extern uint64_t cmnos_timer_budget_us;

void cmnos_timer_setfn(cmnos_timer *timer, cmnos_timer_fn_t handler, void *arg);
/* Arms the timer timeout_us from now on the calling thread's list
 * (periodic: again every timeout_us); a timer already armed moves. */
void cmnos_timer_arm(cmnos_timer *timer, uint64_t timeout_us, uint32_t periodic);
void cmnos_timer_disarm(cmnos_timer *timer);
/* Runs the calling thread's expired timers. */
void cmnos_timer_run(void);
/* The row handler of signals 57 and 58 (argument: the block). */
uint32_t cmnos_timer_sig_hdlr(void *blk);

/* The trampoline defines the thread's OS timer; the exit stops it. */
void cmnos_timer_thread_init(cmnos_thread_blk *blk);
void cmnos_timer_thread_stop(cmnos_thread_blk *blk);

uint64_t cmnos_time_us(void);
uint64_t cmnos_time_ms(void);
