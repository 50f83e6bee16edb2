/*
 * Waiting on a word, shared by the stand-in's own files (not for image
 * code): the raw futex calls, the unified tick clock and the timed wait that
 * follows either the monotonic clock or the virtual clock.
 *
 * Every lock, signal object and sleep of kora/ blocks through wait_word(),
 * so that one place knows about the virtual clock: a timed wait under the
 * virtual clock registers its word and deadline, and advance_ticks wakes the
 * words whose deadline has passed.
 */
#pragma once

#include <cstdint>

namespace kora_wait {

constexpr uint64_t NO_DEADLINE = ~0ULL;

/* Raw futex operations (process-shared flavour, so that words in memory
 * shared between processes work too).  futex_wait returns 0 when woken or
 * interrupted, -EAGAIN when *addr != expected, -ETIMEDOUT after rel_ns
 * (rel_ns < 0: no timeout).  Both are async-signal-safe. */
int futex_wait(volatile uint32_t *addr, uint32_t expected, int64_t rel_ns);
int futex_wake(volatile uint32_t *addr, int n);

/* Sleeps while *addr == expected, at most until the tick deadline (on the
 * clock that runs: virtual or monotonic).  Returns 0 when woken, when the
 * word differs or spuriously (the caller re-checks its condition), and
 * KORA_ETIMEDOUT once the deadline has passed. */
int wait_word(volatile uint32_t *addr, uint32_t expected, uint64_t deadline);

/* now + ticks, saturating (and ticks == ~0 means no deadline). */
uint64_t deadline_after(uint64_t ticks);

/* kora_time.cpp: fire the RTOS timers due at or before now (virtual clock). */
void timers_fire_due(uint64_t now);
/* kora_time.cpp: the timer service thread re-reads the clock mode. */
void timers_kick(void);

/* kora_lock.cpp: the busy count of the image's threads (kora_sim::settle).
 * The creator counts a thread made by kora_thread_create before it starts;
 * the thread marks itself counted first thing and uncounts itself at its
 * end. */
void thread_counted_created(void);
/* kora_thread_create made a thread (kora_sim::image_threads_started). */
void image_thread_created(void);
bool image_threads_made(void);
/* True while a timed wait on the virtual clock whose deadline has passed
 * has not yet woken (its wake may have come just before it slept). */
bool timed_wait_due(void);
/* Undoes thread_counted_created for a thread that never started. */
void thread_counted_gone(void);
void thread_counted_start(void);
void thread_counted_end(void);
/* A counted thread that leaves the image for a call that may block outside
 * the stand-in's waits (a root-domain driver's method, a join) counts as
 * blocked until it is back: outside_end(outside_begin()) around the call. */
bool outside_begin(void);
void outside_end(bool was);
struct outside_scope {
    bool was = outside_begin();
    ~outside_scope() { outside_end(was); }
};
/* Every counted thread blocked in a futex wait and no wake in flight. */
bool threads_quiet(void);

/* kora_intr.cpp: with KORA_LOCKSTEP=1 on the virtual clock, an interrupt
 * that a thread of the image raises (a hardware model block serving the
 * thread's register write) is kept until that thread stops running: its
 * next wait, busy-wait, call that leaves the image, or its end hands it
 * on (raises_flush).  kora_thread_create's threads mark themselves
 * (raises_image_thread) first thing; one inside a call that leaves the
 * image (a root-domain driver's method) raises at once, since it may block
 * where nothing hands the raise on. */
void raises_image_thread(void);
void raises_flush(void);
/* kora_lock.cpp: the calling thread counts as running in the settle (not
 * in a call that leaves the image). */
bool counted_here(void);

/* kora_time.cpp: the earliest deadline of an armed RTOS timer or a timed
 * wait: true with its tick, false when nothing waits for the clock. */
bool next_deadline(uint64_t *tick);

/* For tests: how many threads sit in a timed wait under the virtual clock
 * (so that a test can advance only once its waiter is really waiting). */
int virtual_waiters(void);

}  // namespace kora_wait
