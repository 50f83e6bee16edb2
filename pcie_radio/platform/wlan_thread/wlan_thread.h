/*
 * The WLAN thread table of the PCIe-radio image and what the thread
 * bodies share (source wlan_thread): the ten rows that WLAN start walks,
 * one signal context per thread id, the registration of signal rows
 * (direct, or hooked through the thread's dispatch stub), the
 * notification lists and the bodies' common course.
 *
 * Each started body finds its block, fills its context (afresh when it
 * holds an earlier WLAN start's rows), registers its rows in its own order
 * (the device-ready row 62, notification 59, timers 57 and 58, messages
 * 56, exit 54, and the WAL's, the scheduler's and the pipes' rows) and
 * its message handlers, joins cmnos_thread_setup with its set-up record,
 * binds its interrupts to its signals and runs the signal loop with the
 * notifications of events 4 and 5 around each wait.  WLAN_HIF adds the
 * tracer's row 18 and the host interface's messages (20, 58, 98, 100; 59
 * for the allocating threads) before the set-up, and after it brings HTC
 * up (wlan_hif.h) and starts its one-shot timer.
 *
 * A context is written only by its own thread before the start barrier and
 * grows only; the notification lists are read by their own thread.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/platform/cmnos/cmnos_thread.h"

#define WLAN_THREAD_ROWS 10u
#define WLAN_THREAD_ID_PKTGEN 8u
#define WLAN_THREAD_SIG_ROWS 48u
#define WLAN_THREAD_NOTIFY_LISTS 5u /* events 2 to 6 */
#define WLAN_THREAD_EVENT_PRE_WAIT 4u
#define WLAN_THREAD_EVENT_POST_WAIT 5u

/* One row of the thread table: eight 32-bit words. */
struct wlan_thread_desc_t {
    const char *name;
    uint32_t id;
    uint32_t priority;
    uint32_t stack_bytes;
    cmnos_thread_init_fn_t init;
    uint32_t not_started;
    uint32_t word_a;
    uint32_t word_b;
};
static_assert(sizeof(wlan_thread_desc_t) == 32, "thread table row of eight words");
extern wlan_thread_desc_t wlan_thread_desc[WLAN_THREAD_ROWS];

/* {handler, argument, signal} of a hooked row. */
struct wlan_thread_hooked {
    cmnos_sig_handler_t handler;
    void *arg;
    uint32_t signal;
};
static_assert(sizeof(wlan_thread_hooked) == 12, "handler list row of three words");

typedef uint32_t (*wlan_thread_notify_fn_t)(void *arg, uint32_t event, uint32_t signal, uint32_t w0, uint32_t w1);
struct wlan_thread_notify_node {
    uint64_t mask;
    wlan_thread_notify_fn_t fn;
    void *arg;
    wlan_thread_notify_node *next;
};

struct wlan_thread_sig_ctx {
    uint32_t row_count;
    uint32_t order[WLAN_THREAD_SIG_ROWS];
    cmnos_sig_row rows[WLAN_THREAD_SIG_ROWS];
    uint32_t hooked_count;
    wlan_thread_hooked hooked[WLAN_THREAD_SIG_ROWS];
    cmnos_thread_blk *blk;
    uint32_t priority;
    wlan_thread_notify_node *notify[WLAN_THREAD_NOTIFY_LISTS];
    uint64_t registered;
};
extern wlan_thread_sig_ctx wlan_thread_sig_ctxs[CMNOS_THREAD_IDS];

/* Appends a row unless the signal has one already (then nothing). */
void cmnos_sig_tbl_add(wlan_thread_sig_ctx *ctx, uint32_t signal, cmnos_sig_handler_t handler, void *arg);
void cmnos_sig_tbl_add_hooked(wlan_thread_sig_ctx *ctx, uint32_t signal, cmnos_sig_handler_t handler, void *arg,
                              cmnos_sig_handler_t stub);
/* Calls hooked row index of thread id's context (0 above 9). */
uint32_t wlan_thread_sig_dispatch(uint32_t thread_id, uint32_t index);
/* The real-time thread's dispatch stub: the hooked row index of the
 * calling thread's context, timed with the RTOS tick; a call that takes at
 * least wlan_thread_slow_dispatch_ticks writes a slow-dispatch record (five,
 * the write index wrapping from 4 to 0). */
#define WLAN_THREAD_SLOW_RECS 5u
struct wlan_thread_slow_rec {
    uint32_t start;    /* low word of the tick */
    uint32_t duration; /* ticks */
    uint32_t index;    /* handler-list index */
};
extern uint64_t wlan_thread_slow_dispatch_ticks;
extern wlan_thread_slow_rec wlan_thread_slow_hist[WLAN_THREAD_SLOW_RECS];
extern uint32_t wlan_thread_slow_idx;
uint32_t wlan_thread_sig_dispatch_timed(void *index);
/* The dispatch stub of thread id (null above 9). */
cmnos_sig_handler_t wlan_thread_sig_stub(uint32_t thread_id);

/* Adds node (caller's storage) to the list of event (2 to 6). */
void wlan_thread_notify_add(uint32_t thread_id, uint32_t event, wlan_thread_notify_node *node);
uint32_t wlan_thread_notify(uint32_t thread_id, uint32_t event);
uint32_t wlan_thread_notify_bit(uint32_t thread_id, uint32_t event, uint32_t signal);
cmnos_thread_blk *wlan_thread_handle_get(uint32_t thread_id);
void wlan_thread_pktgen_enable(void);

/* Signal 62's per-thread step after the WLAN device is set up (device
 * record, or null before one is installed), by the calling thread's id:
 * 0 the HTT target's step, 1 each pdev's timer, 4 the data engine's step,
 * 6 the transmit scheduler's step and its pdev event rule, 2 and 5
 * nothing; 3 and ids above 6 an error-path record. */
uint32_t wlan_thread_dev_ready(void *dev);
/* The real-time thread's pdev timer (periodic at
 * wlan_rt_pdev_timer_period_us) and its event rule for pdev events 0x200
 * (a channel change stops it) and 0x400 (up again: it runs again). */
extern uint64_t wlan_rt_pdev_timer_period_us;
void wlan_rt_pdev_timer_setup(void *pdev);
void wlan_rt_pdev_event_handler(void *pdev, uint32_t event, const uint32_t *words);
/* WLAN_TX_DE's device-ready step: clears the watchdog count and sets up
 * the watchdog timer (not armed); with pdevs, the data engine's mode word
 * and enable byte, and each pdev's two data-engine words, unless the
 * device record's skip word is set. */
#define WLAN_TX_DE_MODE 4u
#define WLAN_TX_DE_PDEV_WORD 100u
void wlan_tx_de_dev_ready(void *dev);
/* WLAN TAC0's completion DSR: 2 (keep the signal) while work is left. */
uint32_t wlan_tac_tx_compl_dsr(void *ctx);
/* The transmit-completion interrupt (source 15 only) with the context
 * registered for it. */
#define WLAN_TX_COMPL_SRC 15u
extern void *wlan_tx_compl_ctx;
void wlan_tx_compl_isr(uint32_t source);
/* Thread 3 takes its context's priority when it differs from thread 1's
 * (nothing while thread 3 has no block). */
void wlan_offload_prio_apply(void);

/* Interrupt irq raises signal bit of thread (one that came before its
 * binding is delivered at once). */
void cmnos_thread_irq_bind(uint32_t irq, cmnos_thread_blk *thread, uint32_t bit);
/* Makes handler the argument of thread id's rows of signal bit: of its
 * hooked rows of that bit, or, when it has none, of its direct rows of that
 * bit (bit 255 does nothing). */
void cmnos_thread_signal_handler_set(uint32_t thread_id, uint32_t bit, void *handler);
/* Keeps handler as irq's handler and, when it is not null and irq is bound
 * to a thread's signal, makes it that signal's argument. */
void cmnos_intr_handler_set(uint32_t irq, void *handler);

/* Raises signal 60 on the thread that serves register-dump requests (RT0
 * installs it as the platform's request callback). */
void plat_rri_request_raise(void);

/* The table's bodies. */
void wlan_be_thread_init(void *blk);
void wlan_thread_entry_rt(void *blk);
void wlan_tac_thread_init(void *blk);
void wlan_hif_thread_init(void *blk);
void wlan_tx_de_thread_init(void *blk);
void wlan_tqm_thread_init(void *blk);
void wlan_pktgen_thread_init(void *blk);
void wlan_thread_mem_dpd_init(void *blk);
