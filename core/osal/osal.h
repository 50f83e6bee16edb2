/*
 * OS abstraction of the diag services (osal).
 *
 * The diag client, the diag buffer and the heap are written against this
 * small interface instead of the RTOS: threads that each carry a signal
 * object, critical sections and mutexes, signals, timers that set signals
 * or call back, thread-local keys, the watchdog registration and atomic
 * word operations.  Underneath are the Kora user library and the timer
 * client.  Start-up runs osal_init() in init group 0; every call may come
 * from any thread after that (thread creation runs osal_init() itself).
 *
 * Results: OSAL_SUCCESS, OSAL_FAILURE, OSAL_NULL_PTR_RECVD (a bad or null
 * argument), unless a call says other.
 */
#pragma once

#include <cstdint>

#include "core/dog/dog_hb.h"
#include "core/timer/timer_client.h"
#include "kora/kora.h"

enum {
    OSAL_SUCCESS = 0,
    OSAL_FAILURE = 1,
    OSAL_NULL_PTR_RECVD = 2,
};

#define OSAL_MAX_THREADS 30
/* Set on a thread's record once its creator has entered it in the table. */
#define OSAL_THREAD_STARTED_SIG 0x8000u
/* The bit the watchdog sets on a thread registered by osal_dog_register. */
#define OSAL_DOG_RPT_SIG 0x4000u
#define OSAL_DOG_NAME_LEN 64

/* A thread's record, owned by its creator; it must outlive the thread. */
struct osal_tcb {
    kora_thread_t thread_id;
    kora_signal_t sig;
    kora_mutex_t lock; /* makes read-then-change of the signal bits one step */
};
typedef osal_tcb osal_tcb_t;

typedef void (*osal_thread_entry_type)(void *arg);

struct osal_thread_attr {
    uint32_t stack_size;
    osal_thread_entry_type entry;
    void *arg;
    const char *name;       /* the RTOS keeps the first 15 characters */
    uint16_t priority;      /* Kora priority: lower is more urgent */
    void *stack;            /* the firmware's stack block of stack_size bytes */
};
typedef osal_thread_attr osal_thread_attr_t;

typedef kora_mutex_t osal_crit_sect_t;
typedef kora_mutex_t osal_mutex_t;
typedef uint32_t osal_sigs_t;
typedef timer_type osal_timer_t;
typedef uint32_t osal_timer_cnt_t; /* milliseconds */
typedef uint32_t osal_timer_param_type;
typedef void (*osal_timer_cb_type)(osal_timer_param_type arg);
typedef kora_tls_key_t osal_tls_key_t;
typedef uint32_t osal_atomic_word_t;

/* ---- init and threads ---------------------------------------------------- */

void osal_init(void);

/* Creates a thread on the attribute's stack block and enters it in the
 * thread table (at most OSAL_MAX_THREADS).  The stack goes to the RTOS
 * aligned up to 8 bytes and 8 bytes shorter, so that it stays inside the
 * block.  OSAL_FAILURE when the table is full or the RTOS refuses. */
int osal_create_thread(osal_tcb_t *tcb, osal_thread_attr_t *attr);
/* The same without the table: osal_thread_self() does not find it. */
int osal_create_thread_untracked(osal_tcb_t *tcb, osal_thread_attr_t *attr);
/* Removes the record from the table and destroys its signal object and
 * lock; OSAL_FAILURE when it is not in the table. */
int osal_delete_thread(osal_tcb_t *tcb);
/* The calling thread's record, or null when osal_create_thread did not
 * create it. */
osal_tcb_t *osal_thread_self(void);
/* The RTOS result of joining the thread (KORA_EINVAL for a null record). */
int osal_thread_join(osal_tcb_t *tcb, int *status);
[[noreturn]] void osal_thread_exit(void);
uint16_t osal_get_priority(void);
/* Returns the priority the calling thread had before. */
uint16_t osal_set_priority(uint16_t prio);
/* Waits until the record's creator has finished with it, then clears the
 * started bit.  OSAL_NULL_PTR_RECVD for a null record. */
int osal_wait_started(osal_tcb_t *tcb);
/* Registers the calling thread, by its RTOS name, with the watchdog
 * heartbeat: pinged with OSAL_DOG_RPT_SIG on its record's signal.  Null for
 * a thread that has no record (not created by osal_create_thread). */
dog_hb_client *osal_dog_register(void);

/* ---- critical sections and mutexes ----------------------------------------- */

int osal_init_crit_sect(osal_crit_sect_t *cs);
int osal_delete_crit_sect(osal_crit_sect_t *cs);
int osal_enter_crit_sect(osal_crit_sect_t *cs);
int osal_exit_crit_sect(osal_crit_sect_t *cs);
int osal_init_mutex(osal_mutex_t *m);
int osal_delete_mutex(osal_mutex_t *m);
void osal_lock(osal_mutex_t *m);
void osal_unlock(osal_mutex_t *m);

/* ---- signals ------------------------------------------------------------------ */

int osal_set_sigs(osal_tcb_t *tcb, osal_sigs_t sigs, osal_sigs_t *prev);
int osal_reset_sigs(osal_tcb_t *tcb, osal_sigs_t sigs, osal_sigs_t *prev);
int osal_get_sigs(osal_tcb_t *tcb, osal_sigs_t *sigs);
/* Waits for any of sigs; returns every bit set at that moment (0 for a
 * null record). */
osal_sigs_t osal_wait(osal_tcb_t *tcb, osal_sigs_t sigs);

/* ---- timers -------------------------------------------------------------------- */

/* Group A timers: setting sigs on the record, or calling back. */
int osal_create_timer(osal_timer_t *timer, osal_tcb_t *tcb, osal_sigs_t sigs);
int osal_create_cb_timer(osal_timer_t *timer, osal_timer_cb_type cb, osal_timer_param_type arg);
/* The same in group B. */
int osal_create_timer_ex(osal_timer_t *timer, osal_tcb_t *tcb, osal_sigs_t sigs);
int osal_create_cb_timer_ex(osal_timer_t *timer, osal_timer_cb_type cb, osal_timer_param_type arg);
int osal_set_timer(osal_timer_t *timer, osal_timer_cnt_t ms);
/* Starts the timer for ms, then waits for any of sigs; returns the bits
 * present (0 for null arguments). */
osal_sigs_t osal_timed_wait(osal_tcb_t *tcb, osal_sigs_t sigs, osal_timer_t *timer,
                            osal_timer_cnt_t ms);
/* Stops the timer; a timer that was not running counts as stopped. */
int osal_reset_timer(osal_timer_t *timer);
/* Stops and undefines; OSAL_FAILURE when the timer client refuses. */
int osal_delete_timer(osal_timer_t *timer);
/* Milliseconds left; 0 when not running. */
osal_timer_cnt_t osal_get_remaining(osal_timer_t *timer);
void osal_sleep(osal_timer_cnt_t ms);
uint32_t osal_ticks_per_second(void);

/* ---- thread-local storage ------------------------------------------------------- */

int osal_tls_create_key(osal_tls_key_t *key, void (*destructor)(void *));
int osal_tls_delete_key(osal_tls_key_t key);
int osal_tls_set_specific(osal_tls_key_t key, const void *value);
void *osal_tls_get_specific(osal_tls_key_t key);

/* ---- atomics ---------------------------------------------------------------------- */

/* Bit bit of the bit array at base: word bit / 32, bit bit % 32. */
void osal_atomic_set_bit(volatile osal_atomic_word_t *base, uint32_t bit);
void osal_atomic_clear_bit(volatile osal_atomic_word_t *base, uint32_t bit);
void osal_atomic_add(volatile osal_atomic_word_t *ptr, int32_t n);
/* 1 when *ptr held old_val and now holds new_val, else 0. */
int osal_atomic_compare_and_set(volatile osal_atomic_word_t *ptr, osal_atomic_word_t old_val,
                                osal_atomic_word_t new_val);
void osal_memory_barrier(void);
