/*
 * The kernel of the radio chip's always-on core, as the always-on firmware
 * sees it: threads with name, priority and stack, signal objects, mutexes,
 * timers on the core's system timer, interrupt registration, the fatal
 * notification handler and the end of the program with a status.
 *
 * The program is linked with this kernel alone (no C or C++ runtime).  The
 * kernel starts from the process entry, maps the chip's register file,
 * calls the program's main on its root context and then schedules: the
 * highest-priority ready thread (lowest number) runs until it waits, sleeps
 * or ends; with no thread ready the kernel's idle context takes the chip
 * model's messages (clock advances, interrupts) and runs due timers and
 * interrupt handlers there.  Threads do not preempt each other; a handler
 * runs only while every thread waits.
 *
 * Each thread runs on a stack of the kernel's own: the thread's stack
 * address and size are recorded in the thread registry as given, since
 * frames of this build are larger than the target's.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr int AONK_OK = 0;
constexpr int AONK_ERR = -1;
constexpr int AONK_ERR_FULL = -2;
constexpr int AONK_ERR_ARG = -3;

/* Threads. */
typedef void (*aonk_entry)(void *arg);
/* Returns the new thread's id (1 up) or a negative error. */
int aonk_thread_create(const char *name, uint32_t priority, void *stack, uint32_t stack_bytes, aonk_entry entry,
                       void *arg);
[[noreturn]] void aonk_thread_exit(void);
/* The running thread's id; 0 on the kernel's root and idle context. */
uint32_t aonk_thread_self(void);

/* Signal objects: 32 bits, set by anyone, waited for by one thread. */
struct aonk_signal {
    uint32_t bits;
    int waiter; /* thread id + 1 of the waiting thread, 0 for none */
};
void aonk_signal_init(aonk_signal *s);
void aonk_signal_set(aonk_signal *s, uint32_t mask);
void aonk_signal_clear(aonk_signal *s, uint32_t mask);
/* Waits until one of mask's bits is set; returns the set bits of mask
 * (left set). */
uint32_t aonk_signal_wait(aonk_signal *s, uint32_t mask);

struct aonk_mutex {
    int owner; /* thread id + 1, 0 when free */
    aonk_signal freed;
};
void aonk_mutex_init(aonk_mutex *m);
void aonk_mutex_lock(aonk_mutex *m);
void aonk_mutex_unlock(aonk_mutex *m);

/* Timers.  The expiry routine runs on the idle context. */
typedef void (*aonk_timer_fn)(void *arg);
struct aonk_timer {
    const char *name;
    aonk_timer_fn fn;
    void *arg;
    uint64_t expiry_us;
    uint64_t period_us; /* 0: one-shot */
    int active;
    aonk_timer *next;
};
int aonk_timer_def(aonk_timer *t, const char *name, aonk_timer_fn fn, void *arg);
/* Arms t to expire delay_us from now, then every period_us (0: once). */
int aonk_timer_set(aonk_timer *t, uint64_t delay_us, uint64_t period_us);
void aonk_timer_stop(aonk_timer *t);

/* The system timer, in microseconds. */
uint64_t aonk_now_us(void);
/* Sleeps the calling thread (waits for the clock). */
void aonk_sleep_us(uint64_t us);
/* Spins for us: the clock moves by us at once. */
void aonk_busywait_us(uint32_t us);

/* Interrupts.  Lines 0 to AONK_IRQ_LINES - 1; a handler runs on the idle
 * context while its line is enabled. */
constexpr uint32_t AONK_IRQ_LINES = 64;
typedef void (*aonk_isr)(void *arg);
int aonk_irq_register(uint32_t line, aonk_isr isr, void *arg);
int aonk_irq_deregister(uint32_t line);
int aonk_irq_enable(uint32_t line, int enable);
/* Whether the line has a handler and is enabled; -1 for a bad line. */
int aonk_irq_state(uint32_t line, int *enabled);

/* The chip's register file, by chip offset. */
uint32_t aonk_reg_read(uint32_t offset);
void aonk_reg_write(uint32_t offset, uint32_t value);
/* A write whose effect the chip carries out (a kick, a message sent). */
void aonk_reg_write_fx(uint32_t offset, uint32_t value);

/* Power-collapse save and restore hooks; recorded, at most 8. */
int aonk_save_restore_register(void (*save)(void), void (*restore)(void));

/* Host memory the chip reaches by DMA: a pointer to len bytes at bus
 * address bus, or null when any of them lies outside the host memory the
 * chip can reach. */
void *aonk_host_mem(uint64_t bus, uint32_t len);

/* Idle hooks: with every thread waiting, the idle context calls enter
 * with the next hard deadline (aonk_next_deadline) before it waits for
 * the chip, and exit with enter's result once the chip woke it.  One pair;
 * AONK_ERR when a pair is registered or either is null. */
typedef uint32_t (*aonk_idle_enter_fn)(uint64_t deadline_us);
typedef void (*aonk_idle_exit_fn)(uint32_t entered);
int aonk_idle_hooks_register(aonk_idle_enter_fn enter, aonk_idle_exit_fn exit);
/* The next hard deadline: the deadline source when set, else the earliest
 * active timer or sleeping thread; ~0 when nothing waits for the clock. */
uint64_t aonk_next_deadline(void);

/* The program's memory pool; null when it cannot give n bytes. */
void *aonk_malloc(uint32_t n);

/* A log record: the format's address and up to 8 argument words. */
void aonk_log(const char *fmt, uint32_t count, const uint32_t *args);

/* The fatal notification handler: runs once when the program stops;
 * its result is the program's exit status. */
typedef uint32_t (*aonk_fatal_handler)(void);
int aonk_fatal_handler_register(aonk_fatal_handler h);
/* The kernel's fatal handling: runs the handler, reports its result to
 * the chip and ends the program. */
[[noreturn]] void aonk_fatal(void);
/* Ends the program with status (reported to the chip first). */
[[noreturn]] void aonk_exit(uint32_t status);

/* Exceptions: the handler gets the thread id and the faulting address. */
typedef void (*aonk_exception_fn)(uint32_t tid, uint32_t pc);
int aonk_exception_handler_register(aonk_exception_fn fn);
/* An environment call from the running thread: a synchronous exception
 * that enters the registered handler (the program stops when it has
 * none). */
void aonk_ecall(void);

/* The memory and text helpers the compiler's output calls; a hosted
 * build of the program's code (a test) takes its C library's. */
#if __STDC_HOSTED__
#include <string.h>
#else
extern "C" void *memcpy(void *d, const void *s, size_t n);
extern "C" void *memset(void *d, int c, size_t n);
extern "C" int memcmp(const void *a, const void *b, size_t n);
extern "C" size_t strlen(const char *s);
#endif
