/*
 * The WLAN thread framework (cmnos threads): thread blocks, signal tables,
 * the thread loop, interrupt-to-signal bindings, the park rendezvous, the
 * orderly deletion of all threads, and the inter-thread messages.
 *
 * Who drives it: the WLAN main init creates one block and one RTOS thread
 * per started row of the thread table (cmnos_thread_create); each thread's
 * init function fills its cmnos_sig_tbl, registers message handlers, calls
 * cmnos_thread_setup and enters cmnos_thread_loop, which never returns.
 * Other threads, interrupt service threads and timer callbacks reach a WLAN
 * thread only by raising bits on its 64-bit signal object or by posting
 * messages to its FIFOs.  The platform thread parks (bit 59) and deletes
 * (bit 54) the WLAN threads.
 *
 * Locking rule: signal bits are raised lock-free; a thread's rows, order
 * array and timer list are touched only by that thread (the handler-binding
 * calls only replace a row's argument, during start-up); a FIFO's mutex is
 * held from reserve to commit and during a send; the thread list, the park
 * record and the barrier list each have their own lock.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"

/* ---- constants ---------------------------------------------------------- */

/* The id a thread carries when it is not a cmnos thread. */
#define CMNOS_THREAD_ID_NONE 0xFFFFFFFFu

#define CMNOS_THREAD_MAX_THREADS 12          /* WLAN thread ids 0..11 */
#define CMNOS_THREAD_MAX_IDS 16              /* ids with a name slot (12, 13 foreign) */
#define CMNOS_THREAD_STACK_MAGIC_PATTERN 0xF8u
#define CMNOS_THREAD_NAME_CMP_MAX 80         /* bound of the name compare */

/* Signal bits reserved by the framework, the same on every thread. */
#define CMNOS_THREAD_SIG_EXIT 54
#define CMNOS_THREAD_SIG_MSG 56
#define CMNOS_THREAD_SIG_TIMER_A 57
#define CMNOS_THREAD_SIG_TIMER_B 58
#define CMNOS_THREAD_SIG_PARK 59
#define CMNOS_THREAD_SIG_SETUP 60

/* Results of a signal handler, acted on by the thread loop. */
#define CMNOS_SIG_RES_CONTINUE 0   /* go on with the next row */
#define CMNOS_SIG_RES_END 1        /* end the round, carry what is pending */
#define CMNOS_SIG_RES_AGAIN 2      /* keep this bit pending, go on */
#define CMNOS_SIG_RES_END3 3       /* as 1 */
#define CMNOS_SIG_RES_HOLD 4       /* keep this bit, end the round, no acknowledge */

/* Codes of the two wait-hook lists (pre-wait, post-wait). */
#define CMNOS_THREAD_WAIT_HOOK_PRE 4
#define CMNOS_THREAD_WAIT_HOOK_POST 5

/* Interrupts: cmnos interrupt ids 0..75, a 64-entry bit map per thread. */
#define CMNOS_INTR_MAX 76
#define CMNOS_INTR_UNBOUND_BIT 0xFFu

/* Messages. */
#define CMNOS_THREAD_MSG_MAX_ID 198          /* ids 0..197 */
#define CMNOS_THREAD_MSG_ID_QUEUED 34        /* a send to self is still queued */
#define CMNOS_THREAD_MSG_KIND_CALL 1u
#define CMNOS_THREAD_MSG_KIND_DATA 2u
#define CMNOS_THREAD_MSG_WRAP_LO 0xFF000000u
#define CMNOS_THREAD_MSG_WRAP_HI 0xFFFFFFFFu
#define CMNOS_THREAD_MSG_SELF_DEFAULT_SLOTS 992  /* self FIFO bytes 0 */
#define CMNOS_THREAD_MSG_DRAIN_BUDGET_MS 10
#define CMNOS_THREAD_LONG_RUN_MS 80

#define CMNOS_THREAD_HIST_LEN 64
#define CMNOS_THREAD_LONG_RUN_LEN 5

/* ---- handlers -------------------------------------------------------------- */

/* A signal row's handler: handler(argument) -> result code above. */
typedef uint32_t (*cmnos_sig_handler_t)(void *arg);
/* Pre-wait and post-wait hooks of the loop, called with argument 0. */
typedef void (*cmnos_thread_wait_hook_t)(uint32_t arg);
/* A wait-hook node's handler: handler(argument, code). */
typedef void (*cmnos_wait_hook_fn_t)(void *arg, uint32_t code);
/* Message handlers: kind 1 (posted call) and kind 2 (inline payload). */
typedef void (*cmnos_msg_call_fn_t)(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
typedef void (*cmnos_msg_data_fn_t)(void *arg, void *payload, uint16_t length);
/* A handler of either kind, as the handler tables and the thread table's
 * message getters hold it: the kind of the message that arrives says which
 * form the handler has, and the dispatcher converts it back to that form
 * before it calls.  Only these two conversions make one. */
typedef void (*cmnos_msg_fn_t)(void);
inline cmnos_msg_fn_t cmnos_msg_fn_call(cmnos_msg_call_fn_t fn) { return reinterpret_cast<cmnos_msg_fn_t>(fn); }
inline cmnos_msg_fn_t cmnos_msg_fn_data(cmnos_msg_data_fn_t fn) { return reinterpret_cast<cmnos_msg_fn_t>(fn); }
/* A thread table row's init function: runs on its thread, never returns. */
typedef void (*cmnos_thread_init_fn_t)(void *arg);
/* An inline interrupt handler: handler(interrupt id). */
typedef void (*cmnos_intr_inline_fn_t)(uint32_t irq);
/* Exit hook run by the bit-54 row before the thread ends. */
typedef void (*cmnos_thread_exit_hook_t)(void);

/* ---- messages: data model ---------------------------------------------------- */

/* One entry of the shared handler table: which form the handler has is
 * decided by the kind of the message that arrives. */
struct cmnos_comm_fn {
    void *handler;   /* cmnos_msg_call_fn_t or cmnos_msg_data_fn_t */
    void *arg;
};
static_assert(sizeof(cmnos_comm_fn) == 8, "handler table entry is two words");

/* The shared table, indexed by message id 0..197. */
extern cmnos_comm_fn cmnos_comm_fn_tbl[CMNOS_THREAD_MSG_MAX_ID];

/* A ring of 8-byte slots; one slot always stays empty. */
struct cmnos_msg_fifo {
    kora_mutex_t mutex;       /* reserve..commit, and a send */
    void *alloc;              /* n + 1 slots and 7 bytes from the soc arena */
    uint64_t *buf;            /* first 8-byte aligned address in alloc */
    uint32_t size;            /* slots: n + 1 */
    uint32_t low_water;       /* least free-slot count seen */
    uint32_t nesting;         /* drains running on this FIFO */
    uint32_t read_idx;        /* next slot the drain reads */
    uint32_t saved_read_idx;  /* oldest slot still in use */
    uint32_t write_idx;
    uint32_t resv_len;        /* reservation length in slots, header included */
    uint32_t resv_flags;      /* bit 0: a reservation is open */
    kora_mutex_t reader_lock; /* held while the read index advances */
};

struct cmnos_thread_blk;

/* A message as a caller describes it (target, id, call arguments or a
 * payload); the FIFOs store it in the slot formats, never as this struct. */
struct cmnos_thread_msg {
    cmnos_thread_blk *thread;
    uint32_t msg_id;
    uint64_t p1;
    uint32_t p2;
    uint32_t p3;
    void *payload;
    uint32_t length;
};

/* ---- thread block ------------------------------------------------------------ */

struct cmnos_thread_hist_ent {
    uint32_t id;        /* message id or signal bit */
    uint32_t start_ms;
    uint32_t end_ms;    /* 0xFFFFFFFF while running */
};

/* {signal bit, signal object} that a thread timer's expiry raises. */
struct cmnos_thread_timer_rec {
    uint32_t bit;
    kora_signal64_t *sig;
};

struct cmnos_timer;

/* Per-thread software-timer state (the run itself is cmnos_timer's). */
struct cmnos_thread_timer_state {
    cmnos_timer *head;
    void (*wake_at)(cmnos_thread_blk *blk, uint64_t tick);  /* program timer A */
    uint64_t (*now)(void);                                    /* system tick */
    void (*stop)(cmnos_thread_blk *blk);                      /* no-op here */
    uint64_t (*us_to_ticks)(uint64_t us);
    uint32_t handlers_run;
    uint32_t run_start_ms;
};

struct cmnos_thread_blk {
    uint32_t reserved;            /* 0; 1 in a foreign pseudo block */
    uint32_t kora_tid;
    uint32_t thread_id;
    const char *name;
    /* the four fields above are all that a foreign pseudo block holds */
    alignas(8) uint64_t cur_signals;
    uint64_t pending;
    uint64_t prev_pending;
    uint64_t handled;
    uint64_t wait_mask;
    uint64_t handler_start_tick;
    uint64_t running_mask;
    uint8_t *stack;               /* first byte of the stack allocation */
    uint32_t stack_size;          /* usable bytes from the 8-aligned start */
    kora_signal64_t sig_obj;
    kora_signal64_t *sig;         /* &sig_obj */
    uint32_t handler_count;       /* message ids covered (198) */
    cmnos_comm_fn *handlers;      /* cmnos_comm_fn_tbl */
    cmnos_msg_fifo main_fifo;
    cmnos_msg_fifo self_fifo;
    uint32_t max_msgs_per_drain;
    cmnos_thread_blk *next;
    uint32_t timer_a;             /* timer-client timer: expiry raises 57 */
    cmnos_thread_timer_state timers;
    uint32_t timer_b;             /* timer-client timer: expiry raises 58 */
    cmnos_thread_timer_rec timer_a_rec;
    cmnos_thread_timer_rec timer_b_rec;
    cmnos_thread_hist_ent msg_hist[CMNOS_THREAD_HIST_LEN];
    cmnos_thread_hist_ent sig_hist[CMNOS_THREAD_HIST_LEN];
    uint16_t msg_hist_idx;
    uint16_t sig_hist_idx;
    uint32_t word6;
    uint32_t word7;
    cmnos_thread_hist_ent msg_long[CMNOS_THREAD_LONG_RUN_LEN];
    cmnos_thread_hist_ent sig_long[CMNOS_THREAD_LONG_RUN_LEN];
    uint16_t msg_long_idx;
    uint16_t sig_long_idx;
    /* The init function, which the trampoline calls once the thread runs. */
    cmnos_thread_init_fn_t init_fn;
};

/* True for a thread block that runs timers: a table thread's own block
 * once its timer state is set up, not a foreign pseudo block (which holds
 * only the four head fields) and not a thread still starting. */
inline bool cmnos_thread_has_timers(const cmnos_thread_blk *blk)
{
    return blk != nullptr && blk->reserved == 0 && blk->timers.now != nullptr;
}
static_assert(offsetof(cmnos_thread_blk, thread_id) == 8, "block head");
static_assert(offsetof(cmnos_thread_blk, name) == 12, "block head");
static_assert(offsetof(cmnos_thread_blk, cur_signals) == 16, "signals start at 16");

/* ---- signal table ------------------------------------------------------------ */

struct cmnos_sig_row {
    uint32_t bit;
    cmnos_sig_handler_t handler;
    void *arg;
};
static_assert(sizeof(cmnos_sig_row) == 12, "signal row is three words");

struct cmnos_sig_disp {
    cmnos_sig_handler_t handler;
    void *arg;
    uint32_t bit;
};
static_assert(sizeof(cmnos_sig_disp) == 12, "dispatched entry is three words");

struct cmnos_wait_hook_node {
    uint32_t flags;               /* bit 0: enabled */
    cmnos_wait_hook_fn_t handler;
    void *arg;
    cmnos_wait_hook_node *next;
};

struct cmnos_sig_tbl {
    uint32_t row_count;
    uint32_t *order;              /* order[i] = i: registration order */
    cmnos_sig_row *rows;
    uint32_t disp_count;
    cmnos_sig_disp *disp;
    cmnos_thread_blk *blk;
    uint32_t priority;            /* the table row's RTOS priority */
    cmnos_wait_hook_node *hooks_pre;   /* code 4 */
    cmnos_wait_hook_node *hooks_post;  /* code 5 */
    /* capacities of the caller's arrays, checked on every add */
    uint32_t row_cap;
    uint32_t disp_cap;
};

/* One per thread id 0..11. */
extern cmnos_sig_tbl cmnos_sig_tbls[CMNOS_THREAD_MAX_THREADS];

/* Fills the header: the caller's arrays (order and rows hold row_cap
 * entries, disp disp_cap), both counts 0, the block and the priority.
 * disp may be null with disp_cap 0. */
void cmnos_sig_tbl_init(cmnos_sig_tbl *tbl, cmnos_thread_blk *blk, uint32_t priority,
                        cmnos_sig_row *rows, uint32_t *order, uint32_t row_cap,
                        cmnos_sig_disp *disp, uint32_t disp_cap);
/* Adds a direct row {bit, handler, arg}; returns its index. */
uint32_t cmnos_sig_tbl_add(cmnos_sig_tbl *tbl, uint32_t bit, cmnos_sig_handler_t handler,
                           void *arg);
/* Adds a dispatched row: the entry {handler, arg, bit} goes to the
 * dispatched array, the row carries the thread's dispatcher and the entry's
 * index.  Returns the row's index. */
uint32_t cmnos_sig_tbl_add_dispatched(cmnos_sig_tbl *tbl, uint32_t bit,
                                      cmnos_sig_handler_t handler, void *arg);
/* Calls dispatched entry index of the thread; an id above 11 is recorded
 * in the error trace and returns 0. */
uint32_t cmnos_thread_dispatch(uint32_t thread_id, uint32_t index);
/* Adds the framework's rows every thread registers, in this order: bit 59
 * (park), 54 (exit, hook may be null), 56 (drain); with_timers adds 57 and
 * 58.  Threads with a bit-60 row add it first themselves. */
void cmnos_sig_tbl_add_common(cmnos_sig_tbl *tbl, cmnos_thread_exit_hook_t exit_hook,
                              bool with_timers);

/* The framework's row handlers, for init functions that order rows
 * themselves (argument in brackets). */
uint32_t cmnos_thread_exit_handler(void *exit_hook);      /* [hook or null] never returns */
uint32_t cmnos_thread_msg_drain_handler(void *blk);       /* [block] bit 56 */
uint32_t cmnos_thread_timer_handler(void *blk);           /* [block] bits 57, 58 */
uint32_t cmnos_thread_park_handler(void *unused);         /* bit 59 */

/* Wait hooks: adds an enabled node (caller's storage) to the list of code
 * 4 or 5 of the thread; runs every enabled node of that list. */
void cmnos_thread_wait_hook_add(uint32_t thread_id, uint32_t code, cmnos_wait_hook_node *node,
                                cmnos_wait_hook_fn_t handler, void *arg);
void cmnos_thread_wait_hooks_run(uint32_t thread_id, uint32_t code);

/* ---- creation and set-up -------------------------------------------------------- */

/* Set-up record of one thread. */
struct cmnos_thread_setup_cfg {
    cmnos_comm_fn *handlers;      /* cmnos_comm_fn_tbl */
    uint32_t handler_count;       /* 198 */
    uint32_t main_fifo_msgs;      /* capacity = 4 x this, in slots */
    uint32_t self_fifo_bytes;     /* 0 -> 992 slots, else ceil(bytes / 8) */
    uint32_t max_msgs_per_drain;
};

/* Before creating threads: start barrier for nthreads parties, start token,
 * creation lock, thread-local key, event histories.  nthreads is the
 * number of threads about to be created. */
void cmnos_threads_init(uint32_t nthreads);
/* Allocates block and stack (soc arena), fills the stack with 0xF8, sets
 * name, id, words 6 and 7, puts the block at the head of the list and
 * starts the RTOS thread on the trampoline, which runs init_fn(block).
 * A creation failure asserts.  Returns the block. */
cmnos_thread_blk *cmnos_thread_create(const char *name, uint32_t thread_id, uint32_t priority,
                                      uint32_t stack_bytes, cmnos_thread_init_fn_t init_fn,
                                      uint32_t word6, uint32_t word7);
/* The creator's side of the start barrier: returns once every created
 * thread has reached cmnos_thread_setup. */
void cmnos_threads_start_wait(void);
/* On the calling thread: allocates both FIFOs and waits at the start
 * barrier. */
void cmnos_thread_setup(const cmnos_thread_setup_cfg *cfg);
/* The thread loop; never returns. */
[[noreturn]] void cmnos_thread_loop(cmnos_sig_row *rows, uint32_t *order, uint32_t count,
                                    cmnos_thread_wait_hook_t pre_wait_hook,
                                    cmnos_thread_wait_hook_t post_wait_hook);

/* ---- lookup ------------------------------------------------------------------- */

/* The thread-local key under which each thread keeps its block, and
 * whether it exists yet (cmnos_thread.cpp creates it on first use).  The
 * two lookups below read them in line: log calls and every message send
 * ask who is calling. */
extern kora_tls_key_t cmnos_thread_key;
extern volatile uint32_t cmnos_thread_key_ready;

/* The calling thread's block (a foreign thread's pseudo block), or null. */
inline cmnos_thread_blk *cmnos_thread_get_current(void)
{
    if (!__atomic_load_n(&cmnos_thread_key_ready, __ATOMIC_ACQUIRE))
        return nullptr;
    return (cmnos_thread_blk *)kora_tls_get_specific(cmnos_thread_key);
}
/* The calling thread's cmnos id in a word of its own, set wherever its
 * block is set, so that the log stamps a record with two thread-local loads
 * and one compare: the id holds while gen equals cmnos_thread_self_gen,
 * which starts at 1 (a thread that never set its word reads as no id) and
 * moves on when the key is deleted (every word set before reads as no id). */
struct cmnos_thread_self_t {
    uint32_t id;
    uint32_t gen;
};
extern __thread cmnos_thread_self_t cmnos_thread_self;
extern uint32_t cmnos_thread_self_gen;
/* The calling thread's cmnos id, or CMNOS_THREAD_ID_NONE. */
inline uint32_t cmnos_thread_get_current_id(void)
{
    return cmnos_thread_self.gen == __atomic_load_n(&cmnos_thread_self_gen, __ATOMIC_ACQUIRE) ? cmnos_thread_self.id
                                                                                              : CMNOS_THREAD_ID_NONE;
}
cmnos_thread_blk *cmnos_thread_get_by_id(uint32_t thread_id);
cmnos_thread_blk *cmnos_thread_find_by_name(const char *name);
/* Head of the thread list (newest first), for the platform and tests. */
cmnos_thread_blk *cmnos_thread_list_head(void);
/* Number of threads created (the park count). */
uint32_t cmnos_thread_count(void);
/* Gives a thread outside the table a cmnos id (pseudo block). */
void cmnos_thread_register_foreign(uint32_t thread_id, const char *name);
/* The calling RTOS thread registers itself as WLAN thread thread_id. */
void cmnos_thread_register_current(uint32_t thread_id, const char *name);
bool cmnos_thread_is_not_rt(void);

/* ---- priorities -------------------------------------------------------------- */

void cmnos_thread_set_priority(uint32_t kora_tid, uint32_t priority);
/* Sets the calling WLAN thread's priority to 20; restores nothing. */
void cmnos_thread_raise_priority(void);
#define CMNOS_THREAD_RAISED_PRIORITY 20

/* ---- signals ----------------------------------------------------------------- */

/* Sets 1 << bit; a null object or a bit above 63 sets nothing. */
void cmnos_thread_signal_raise(kora_signal64_t *sig, uint32_t bit);
/* Clears mask on the calling thread's signal object. */
void cmnos_thread_signal_clear_current(uint64_t mask);
/* 1: the lowest arrived bit of mask is cleared and written to *out_bit;
 * 0: timed out (bit 58 raised again).  timeout_ms 0 waits without end.
 * *out_elapsed gets the elapsed ms in every case. */
uint32_t cmnos_thread_signal_wait_timeout(uint64_t mask, uint32_t timeout_ms, uint32_t *out_bit,
                                          uint32_t *out_elapsed);

/* ---- handler binding and interrupts ------------------------------------------------ */

/* Bit 255 does nothing.  Replaces the argument of the dispatched entries
 * with that bit, or failing that of the direct rows with that bit. */
void cmnos_thread_signal_handler_set(uint32_t thread_id, uint32_t bit, void *handler);
/* Stores the handler of interrupt irq; passes it on when the interrupt
 * has a binding word. */
void cmnos_intr_handler_set(uint32_t irq, void *handler);
void *cmnos_intr_handler_get(uint32_t irq);
/* Binding word of an interrupt: thread id bits 16-31, bit 0-7 (0xFF none).
 * Written by the WAL's interrupt binding. */
void cmnos_intr_binding_word_set(uint32_t irq, uint32_t word);
uint32_t cmnos_intr_binding_word_get(uint32_t irq);
/* Binds interrupt irq to bit on thread; asserts bit < 64 and irq < 76. */
void cmnos_thread_irq_bind(uint32_t irq, cmnos_thread_blk *thread, uint32_t bit);
/* Interrupt id bound to bit of thread id (0 when none). */
uint32_t cmnos_thread_irq_of_bit(uint32_t thread_id, uint32_t bit);
/* Stores an inline handler; runs it at once if the interrupt is pending. */
void cmnos_intr_pending_run(uint32_t irq, cmnos_intr_inline_fn_t handler);
/* An interrupt arrived (interrupt service thread). */
void cmnos_thread_intr_arrive(uint32_t irq);
uint32_t cmnos_thread_intr_arrivals(uint32_t irq);
/* Raises interrupt irq by software: it arrives as from the hardware, on
 * the calling thread.  Ids of 76 or more are ignored. */
void cmnos_intr_trigger(uint32_t irq);
/* Software raises of irq since start. */
uint32_t cmnos_intr_triggers(uint32_t irq);

/* The platform's deinit filter pair: expiries of thread timers and
 * interrupt arrivals are swallowed while filter returns 1; lock_get gives
 * the mutex taken around it.  Until both are set a thread timer's expiry
 * raises nothing. */
typedef kora_mutex_t *(*cmnos_thread_filter_lock_fn_t)(void);
typedef uint32_t (*cmnos_thread_filter_fn_t)(uint32_t value);
void cmnos_thread_deinit_filter_set(cmnos_thread_filter_lock_fn_t lock_get,
                                    cmnos_thread_filter_fn_t filter);

/* ---- activity record ------------------------------------------------------------ */

struct cmnos_thread_activity {
    uint64_t tick;
    uint32_t state;
    uint32_t reg;        /* 0: no register configured */
    uint32_t expected;
    uint32_t mask;
};
cmnos_thread_activity *cmnos_thread_activity_get(void);
void cmnos_thread_activity_config(uint32_t reg, uint32_t expected, uint32_t mask);
void cmnos_thread_activity_stamp(uint32_t state);

/* ---- park ------------------------------------------------------------------- */

#define CMNOS_THREAD_PARK_PLAT_SIG_ARRIVED 14
#define CMNOS_THREAD_PARK_PLAT_SIG_LEFT 15

struct cmnos_thread_park_ent {
    uint32_t thread_id;
    uint64_t tick;
    uint64_t ms;
};

/* The park rendezvous's record.  The platform sets the mode byte before a
 * park sequence (0 or 2, '%') and 3 when it ends; the one-shot hook of the
 * assertion path reads it to pick its slot, and sets the called flag so the
 * hook runs once per sequence. */
struct cmnos_thread_park_rec {
    uint8_t mode;         /* park mode byte */
    uint8_t hook_called;  /* one-shot hook already ran in this sequence */
    uint8_t arrived_once; /* platform signal 14 raised in this sequence */
    uint8_t left_once;    /* platform signal 15 raised in this sequence */
    uint32_t to_park;     /* number of started threads */
    uint32_t arrivals;
    uint32_t departures;
    cmnos_thread_park_ent arrived[CMNOS_THREAD_MAX_IDS];
    cmnos_thread_park_ent left[CMNOS_THREAD_MAX_IDS];
    kora_mutex_t lock;
    kora_sem_t sem;       /* parked threads wait here; the platform posts first */
    volatile uint8_t *mode_flag;  /* cleared by the last leaver in mode '%' */
};

cmnos_thread_park_rec *cmnos_thread_park_record(void);
/* Starts a new park sequence: counts and once-flags to 0, mode set. */
void cmnos_thread_park_reset(uint8_t mode);
/* Posts the park semaphore once (the platform's first release). */
void cmnos_thread_park_release(void);
/* Raises bit 59 on every thread but thread 1 / on thread 1 only. */
void cmnos_thread_park_all(void);
void cmnos_thread_park_rt(void);

/* ---- deletion, mutexes, barriers ------------------------------------------------- */

void cmnos_threads_delete(void);
void cmnos_mutex_init(kora_mutex_t *m);

struct cmnos_barrier {
    kora_barrier_t barrier;
    cmnos_barrier *next;
};
void cmnos_barrier_init(cmnos_barrier *b, uint32_t parties);
/* The global 2-party barrier of the WLAN main init. */
void cmnos_global_obj_sync(void);
cmnos_barrier *cmnos_global_barrier(void);

/* ---- messages ---------------------------------------------------------------- */

/* Sets id's handler (argument 0 unless given); the generic form takes a
 * handler of either kind. */
void cmnos_thread_msg_handler_set(uint32_t msg_id, cmnos_msg_call_fn_t handler, void *arg);
void cmnos_thread_msg_data_handler_set(uint32_t msg_id, cmnos_msg_data_fn_t handler, void *arg);
void cmnos_thread_msg_fn_set(uint32_t msg_id, cmnos_msg_fn_t handler, void *arg);

/* 1 sent (or run in place), 0 main FIFO full or id 198 or more. */
uint32_t cmnos_thread_msg_send(cmnos_thread_blk *thread, uint32_t msg_id, uint32_t flags,
                               uint64_t p1, uint32_t p2, uint32_t p3);
/* Payload pointer with the chosen FIFO's mutex held, or null (no room, or
 * id 198 or more: then no mutex is held). */
void *cmnos_thread_msg_reserve(cmnos_thread_blk *thread, uint32_t msg_id, uint32_t length);
void *cmnos_thread_msg_reserve_ex(cmnos_thread_blk *thread, uint32_t msg_id, uint32_t length,
                                  uint32_t self_flag);
/* As reserve; a failure stops the image. mode 1 passes self_flag 1. */
void *cmnos_thread_msg_alloc(cmnos_thread_blk *thread, uint32_t msg_id, uint32_t length);
void *cmnos_thread_msg_alloc_ex(cmnos_thread_blk *thread, uint32_t msg_id, uint32_t length,
                                uint32_t mode);
/* Commits the reservation made with the same arguments. */
void cmnos_thread_msg_post(cmnos_thread_blk *thread);
void cmnos_thread_msg_post_ex(cmnos_thread_blk *thread, uint32_t self_flag);
/* 0 FIFO empty, 1 stopped with messages left. */
uint32_t cmnos_thread_msg_process(cmnos_thread_blk *thread, cmnos_msg_fifo *fifo);
/* process(main FIFO): 2 when messages are left, else 0; a drain that
 * leaves the FIFO empty (not one nested in a handler) then calls the
 * drained hook with the thread's block. */
uint32_t cmnos_thread_msg_drain(cmnos_thread_blk *thread);
/* The hook every thread's drain calls once its main FIFO is empty: work
 * that waited for room in a queue can go on.  Returns the hook it
 * replaces; null sets none. */
typedef void (*cmnos_thread_msg_drained_fn_t)(cmnos_thread_blk *thread);
cmnos_thread_msg_drained_fn_t cmnos_thread_msg_drained_hook_set(cmnos_thread_msg_drained_fn_t fn);
uint32_t cmnos_thread_msg_free_slots(cmnos_thread_blk *thread);
/* Low byte of the RTOS id of the target of a failed alloc. */
extern uint8_t cmnos_thread_msg_alloc_fail_tid;
