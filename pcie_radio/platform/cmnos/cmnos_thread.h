/*
 * The WLAN threads of the PCIe-radio image (source cmnos_thread): thread
 * blocks, the start barrier, the signal loop, inter-thread messages in two
 * FIFOs per thread, and each thread's timer list.
 *
 * Who drives it: the WLAN main init (platform thread) creates one block and
 * RTOS thread per started row of the thread table (cmnos_threads_init,
 * cmnos_thread_create).  Each thread body registers its rows and message
 * handlers, joins cmnos_thread_setup (its FIFOs, then the barrier that
 * holds every started thread until the last has arrived) and enters
 * cmnos_thread_proc_sig_hdlr, which never returns.  Other threads, the
 * interrupt layer and the OS timers reach a thread only by raising bits of
 * its 64-bit signal object or by posting messages.  The platform stops
 * the threads through their exit signal 54 (cmnos_threads_stop) and then
 * forgets them (cmnos_threads_delete).
 *
 * Messages: a sender reserves room in the target's FIFO (the private FIFO
 * when the target is the sender itself, else the shared FIFO), fills the
 * payload and commits; a commit to the shared FIFO raises the target's
 * message signal 56, a commit to the private FIFO runs the message before
 * it returns.  One handler table of 159 entries serves every thread.
 *
 * Locking rule: a FIFO's lock is held from reservation to commit; only the
 * owner reads its FIFOs and walks its timer list; signal bits are raised
 * without a lock; the thread list is written by the creator before the
 * threads run and by the deletion after they ended.
 */
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "kora/kora.h"

#define CMNOS_THREAD_IDS 10u
#define CMNOS_THREAD_ID_NONE 0xFFFFFFFFu
#define CMNOS_THREAD_STACK_MARKER 0xF8u
#define CMNOS_THREAD_HIST_LEN 8u
#define CMNOS_THREAD_SLOW_LEN 5u
/* A handler or message that runs longer than this many ticks goes to the
 * slow list. */
#define CMNOS_THREAD_SLOW_TICKS 79u
#define CMNOS_THREAD_NO_ROW 0xFFu

/* Signals every WLAN thread shares. */
#define CMNOS_THREAD_SIG_EXIT 54u
#define CMNOS_THREAD_SIG_MSG 56u
#define CMNOS_THREAD_SIG_TIMER_A 57u
#define CMNOS_THREAD_SIG_TIMER_B 58u
#define CMNOS_THREAD_SIG_NOTIFY 59u
#define CMNOS_THREAD_SIG_DEV_READY 62u

/* What a row's handler returns to the loop. */
#define CMNOS_SIG_RES_CONTINUE 0u /* go on with the next row */
#define CMNOS_SIG_RES_END 1u      /* end the walk, keep what is pending */
#define CMNOS_SIG_RES_AGAIN 2u    /* keep this signal pending, go on */
#define CMNOS_SIG_RES_END3 3u     /* as 1 */
#define CMNOS_SIG_RES_HOLD 4u     /* keep this signal, end the walk */

/* Messages. */
#define CMNOS_COMM_FN_ENTRIES 159u
#define CMNOS_MSG_KIND_CALL 1u
#define CMNOS_MSG_KIND_DATA 2u
#define CMNOS_MSG_KIND_WRAP 0xFFu
#define CMNOS_MSG_DRAIN_MS 9u

/* ---- records -------------------------------------------------------------------- */

typedef uint32_t (*cmnos_sig_handler_t)(void *arg);
typedef void (*cmnos_thread_wait_cb_t)(uint32_t arg);
typedef void (*cmnos_thread_init_fn_t)(void *blk);
/* Kind 1: three 64-bit values; kind 2: the payload and its length. */
typedef void (*cmnos_msg_call_fn_t)(void *arg, uint64_t a, uint64_t b, uint64_t c);
typedef void (*cmnos_msg_data_fn_t)(void *arg, void *payload, uint32_t bytes);

/* One signal row: {signal number (signed 7-bit), handler, argument}. */
struct cmnos_sig_row {
    uint32_t signal;
    cmnos_sig_handler_t handler;
    void *arg;
};
static_assert(sizeof(cmnos_sig_row) == 12, "signal row of three words");

/* One entry of the message-handler table; the arriving message's kind says
 * which form the handler has. */
struct cmnos_comm_fn {
    void *handler;
    void *arg;
};
static_assert(sizeof(cmnos_comm_fn) == 8, "handler entry of two words");
extern cmnos_comm_fn cmnos_comm_fn_tbl[CMNOS_COMM_FN_ENTRIES];

/* A FIFO of 8-byte slots. */
struct cmnos_msg_fifo {
    kora_mutex_t lock;
    uint64_t *slot;
    uint32_t size; /* slots */
    uint32_t read_idx;
    uint32_t write_idx;
    uint32_t low_free;   /* lowest free count seen */
    uint32_t resv_count; /* slots of the open reservation */
    uint32_t flags;      /* bit 0: a reservation is open */
    uint32_t rx_calls;   /* drains run */
    uint32_t draining;   /* a drain of this FIFO is running */
};

/* {signal or header word, start tick, end tick (0xFFFFFFFF while running)} */
struct cmnos_thread_hist_ent {
    uint32_t word;
    uint32_t start;
    uint32_t end;
};

struct cmnos_timer;

struct cmnos_thread_blk {
    uint32_t kora_tid;
    uint32_t thread_id;
    const char *name;
    uint32_t word_a;
    uint32_t word_b;
    uint8_t *stack; /* the stack block; byte 0 is the marker */
    uint32_t stack_bytes;
    alignas(8) kora_signal64_t sig;
    uint64_t pending;
    uint64_t prev_pending;
    uint64_t handled;
    uint64_t wait_mask;
    cmnos_msg_fifo shared_fifo;
    cmnos_msg_fifo private_fifo;
    cmnos_comm_fn *handlers;
    uint32_t handler_count;
    uint32_t bitmap_bits;
    uint32_t max_msgs; /* messages one drain may run past */
    cmnos_thread_hist_ent sig_hist[CMNOS_THREAD_HIST_LEN];
    cmnos_thread_hist_ent msg_hist[CMNOS_THREAD_HIST_LEN];
    cmnos_thread_hist_ent sig_slow[CMNOS_THREAD_SLOW_LEN];
    cmnos_thread_hist_ent msg_slow[CMNOS_THREAD_SLOW_LEN];
    uint8_t sig_hist_idx;
    uint8_t msg_hist_idx;
    uint8_t sig_slow_idx;
    uint8_t msg_slow_idx;
    uint8_t cur_row; /* row the running handler belongs to */
    uint8_t current_signal;
    /* Messages and signal handlers the thread has run to their end (the
     * message drain itself is not counted: each message it runs is).
     * Written by the owner only, after each one ends. */
    volatile uint32_t runs;
    cmnos_timer *timers; /* sorted by expiry */
    uint32_t os_timer;   /* one-shot timer-client timer: raises 57 */
    uint32_t timer_overruns;
    jmp_buf exit_point; /* return point of the thread-exit exception */
    uint32_t exc_ret[2];
    cmnos_thread_init_fn_t init_fn;
    cmnos_thread_blk *next;
};

/* Set-up record of one thread body. */
struct cmnos_thread_setup_rec {
    cmnos_comm_fn *handlers;
    uint32_t handler_count; /* 159 */
    uint32_t fifo_slots;
    uint32_t bitmap_bits; /* 0: the default */
    uint32_t max_msgs;    /* 32 */
};

/* ---- creation, set-up, lookup ---------------------------------------------------- */

/* The statistics pools of the threads, made by cmnos_threads_init. */
struct sm_pool;
struct cmnos_thread_pools_rec {
    sm_pool *dsr;  /* "DSR durations" */
    sm_pool *isr;  /* "ISR durations" */
    sm_pool *msgs; /* "thread messages" */
};
extern cmnos_thread_pools_rec cmnos_thread_pools;

/* Before the threads are created: the spawn gate open, the start and
 * completion semaphores at 0, the thread-local key, the statistics pools
 * made afresh and reset; the barrier expects nthreads arrivals. */
void cmnos_threads_init(uint32_t nthreads);
/* Returns once the last created thread has started (taken its start
 * signal and registered its block). */
void cmnos_thread_spawn_settle(void);
/* Allocates block and stack from the soc arena, names the block and
 * starts the thread (after the previous one has started);
 * init_fn(block) is its whole life.  The usable stack is stack_bytes less
 * the bytes that align its base to 8, filled with 0xF8 (the usage
 * watermark); the RTOS gets the aligned base, that size and the name cut
 * to 15 characters.  A refusal of the RTOS stops the image through the
 * assertion path ("cmnos_thread_spawn"). */
cmnos_thread_blk *cmnos_thread_create(const char *name, uint32_t thread_id, uint32_t priority, uint32_t stack_bytes,
                                      cmnos_thread_init_fn_t init_fn, uint32_t word_a, uint32_t word_b);
/* The calling thread's FIFOs and handler table from rec, then the start
 * barrier. */
void cmnos_thread_setup(const cmnos_thread_setup_rec *rec);
/* A counted start object: the count it was made with, the arrivals still
 * missing and the waiters.  cmnos_thread_list_add (re)initialises one and
 * links it once into the image's circular list; adding an object already
 * on the list initialises it again and leaves the list as it is. */
struct cmnos_counted_start {
    uint32_t count;
    uint32_t remaining;
    uint32_t waiters;
    cmnos_counted_start *next;
};
void cmnos_thread_list_add(cmnos_counted_start *obj, uint32_t count);
/* One object of the circular list (null while it is empty). */
cmnos_counted_start *cmnos_counted_start_list(void);
/* The two counted start objects WLAN start makes after the spawn. */
extern cmnos_counted_start cmnos_thread_start_objs[2];

/* Arrivals at the start barrier and the count it expects. */
uint32_t cmnos_thread_barrier_arrived(void);
uint32_t cmnos_thread_barrier_expected(void);
/* Sends every thread its exit signal and waits for each to end; their
 * blocks and signal objects stay until cmnos_threads_delete, so what is
 * still bound to a thread's signal can be taken down after the thread has
 * stopped using it.  A second call does nothing. */
void cmnos_threads_stop(void);
/* Stops the threads (unless cmnos_threads_stop did) and forgets them. */
void cmnos_threads_delete(void);
/* Between cmnos_threads_stop and cmnos_threads_delete, a thread that is
 * no WLAN thread (the platform thread) takes a stopped thread's place: its
 * block is the caller's own (cmnos_thread_get_current) until
 * cmnos_thread_stand_in_end, so what only that thread may do (WLAN_HIF's
 * sends and the polls of its pipes) runs on the caller.  False, and
 * nothing changes, while the threads run, for an id without a block or on
 * a WLAN thread. */
bool cmnos_thread_stand_in(uint32_t thread_id);
void cmnos_thread_stand_in_end(void);

extern kora_tls_key_t cmnos_thread_key;
extern volatile uint32_t cmnos_thread_key_ready;
inline cmnos_thread_blk *cmnos_thread_get_current(void)
{
    if (!__atomic_load_n(&cmnos_thread_key_ready, __ATOMIC_ACQUIRE))
        return nullptr;
    return (cmnos_thread_blk *)kora_tls_get_specific(cmnos_thread_key);
}
inline uint32_t cmnos_thread_get_current_id(void)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    return me ? me->thread_id : CMNOS_THREAD_ID_NONE;
}
/* A thread outside the thread table takes a WLAN identity: on the calling
 * thread, cmnos_thread_get_current answers a block of the image's own with
 * thread_id and name (ids 10 to 10 + CMNOS_THREAD_IDENTITIES - 1; the
 * blocks live for the image's life and carry no signals, FIFOs or timers).
 * False, and nothing changes, for any other id. */
#define CMNOS_THREAD_IDENTITIES 2u
bool cmnos_thread_set_identity(uint32_t thread_id, const char *name);

/* The block of WLAN thread id (null above 9 or when not started). */
cmnos_thread_blk *cmnos_thread_get_by_id(uint32_t thread_id);
cmnos_thread_blk *cmnos_thread_find_by_name(const char *name);
cmnos_thread_blk *cmnos_thread_list_head(void);
uint32_t cmnos_thread_count(void);

/* ---- signals ---------------------------------------------------------------------- */

void cmnos_thread_signal_raise(cmnos_thread_blk *thread, uint32_t signal);
/* Signal 59 on thread 1 / on every other WLAN thread. */
void cmnos_thread_sig_rt(void);
void cmnos_thread_sig_others(void);
/* 2 when the thread's stack marker is no longer 0xF8, else 0. */
uint32_t cmnos_thread_stack_check(cmnos_thread_blk *thread);

/* The image-wide hooks run around every handler with (thread id, signal),
 * and the restart mask the loop takes up after a thread-exit exception. */
typedef void (*cmnos_thread_hdlr_hook_t)(uint32_t thread_id, uint32_t signal);
extern cmnos_thread_hdlr_hook_t cmnos_thread_pre_hdlr_hook;
extern cmnos_thread_hdlr_hook_t cmnos_thread_post_hdlr_hook;
extern uint64_t cmnos_thread_restart_mask;

/* The signal loop of a WLAN thread; never returns. */
[[noreturn]] void cmnos_thread_proc_sig_hdlr(const cmnos_sig_row *rows, const uint32_t *order, uint32_t count,
                                             cmnos_thread_wait_cb_t pre_wait, cmnos_thread_wait_cb_t post_wait);
/* Leaves the running handler through the thread-exit exception: the loop
 * logs the point it was left at and starts again with the restart mask. */
[[noreturn]] void cmnos_thread_exit_exception(void);

/* Row handlers: signal 54 (argument: an exit callback or null; ends the
 * thread), 56 (argument: the block; drains the shared FIFO) and 59 (the
 * platform's notification). */
uint32_t cmnos_thread_exit_sig_hdlr(void *exit_cb);
uint32_t cmnos_thread_msg_rx_hdlr(void *blk);
uint32_t cmnos_thread_notify_sig_hdlr(void *arg);
/* Times signal 59 ran on each thread id. */
uint32_t cmnos_thread_notify_count(uint32_t thread_id);

/* ---- messages --------------------------------------------------------------------- */

void wlan_thread_comm_func_register(uint32_t msg_id, void *handler);
/* The payload of a reservation in thread's FIFO, with its lock held; null
 * when the FIFO has no room (logged) or the id is out of the table. */
void *cmnos_thread_msg_enqueue(cmnos_thread_blk *thread, uint32_t msg_id, uint32_t bytes);
/* The same; a full FIFO stops the image. */
void *cmnos_thread_msg_buf_alloc(cmnos_thread_blk *thread, uint32_t msg_id, uint32_t bytes);
/* Commits the open reservation in thread's FIFO. */
void cmnos_thread_msg_post_ex(cmnos_thread_blk *thread);
/* Runs the messages waiting in fifo; 1 when some are left. */
uint32_t cmnos_thread_msg_rx_private_base(cmnos_thread_blk *thread, cmnos_msg_fifo *fifo);
/* A call of three 64-bit values (kind 1): 1 posted, 0 refused. */
uint32_t cmnos_thread_msg_send(cmnos_thread_blk *thread, uint32_t msg_id, uint64_t a, uint64_t b, uint64_t c);
/* Free slots of a FIFO (the reader's view). */
uint32_t cmnos_thread_msg_free(const cmnos_msg_fifo *fifo);
/* The target id of the last fatal reservation (the crash context). */
extern uint32_t cmnos_thread_msg_fail_id;

/* ---- the platform thread's loop ------------------------------------------------------ */

/* The platform thread is no WLAN thread: it has no block of its own and
 * serves a table of rows over its 32-bit signal object.  Rows are added
 * before the loop starts and never change afterwards, so the table needs
 * no lock; any thread raises its bits. */
#define CMNOS_PLAT_SIG_ROWS 24u

struct cmnos_sig_tbl {
    cmnos_sig_row *rows; /* the block's own row area */
    uint32_t count;
    cmnos_sig_row area[CMNOS_PLAT_SIG_ROWS];
};

struct cmnos_plat_thread_ctx {
    cmnos_sig_tbl *sig_tbl;
    uint32_t priority;
    kora_signal_t sig;
    uint32_t pending; /* bits carried into the next walk */
    uint32_t handled; /* bits whose handler ran since start */
};

/* Binds signal (0 to 31) to handler(arg); a full table, a missing table or
 * another signal is an impossible state and stops the image. */
void cmnos_thread_sig_tbl_add(cmnos_sig_tbl *tbl, uint32_t signal, cmnos_sig_handler_t handler, void *arg);
/* Makes ctx's signal object the one cmnos_thread_signal_raise32 raises. */
void cmnos_thread_plat_signal_init(cmnos_plat_thread_ctx *ctx);
/* Raises bit (0 to 31) of the platform thread's signal object; nothing
 * before the object exists. */
void cmnos_thread_signal_raise32(uint32_t bit);
/* One walk: waits when nothing is carried, serves the pending rows in
 * table order with the handler results of the WLAN threads' loop; returns
 * the bits carried into the next walk. */
uint32_t cmnos_thread_loop_once(cmnos_plat_thread_ctx *ctx);
/* Walks for ever. */
[[noreturn]] void cmnos_thread_loop(cmnos_plat_thread_ctx *ctx);
