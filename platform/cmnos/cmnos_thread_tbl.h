/*
 * The WLAN thread table: the rows the WLAN main init starts threads from,
 * the names by thread id, the copy-engine pipe to signal-bit map and the
 * init function of each thread.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_thread.h"

#define WLAN_THREAD_ROWS 12u
#define WLAN_THREAD_NAME_IDS 16u
/* The name-table row of the TQM's transmit-abort sync object. */
#define WLAN_THREAD_NAME_TXABORT_TQM_SYNC 13u
#define WLAN_THREAD_ROW_MAX_SIGS 64u   /* signal rows a thread may register */
#define WLAN_THREAD_ROW_MAX_DISP 16u   /* dispatched entries a thread may hold */
#define WLAN_THREAD_HANDLER_COUNT CMNOS_THREAD_MSG_MAX_ID
#define WLAN_THREAD_MAX_MSGS_PER_DRAIN 32u
#define WLAN_THREAD_SIG_NONE 255u

/* Thread ids. */
#define WLAN_THREAD_ID_HIF 0u
#define WLAN_THREAD_ID_RT0 1u
#define WLAN_THREAD_ID_BE 2u
#define WLAN_THREAD_ID_TX_DE 3u
#define WLAN_THREAD_ID_TQM 4u
#define WLAN_THREAD_ID_OFFLOADS 5u
#define WLAN_THREAD_ID_TAC0 6u
#define WLAN_THREAD_ID_TX_COMPL0 7u
#define WLAN_THREAD_ID_SCHED0 8u
#define WLAN_THREAD_ID_PKTGEN 9u
#define WLAN_THREAD_ID_MEM_DPD 10u
#define WLAN_THREAD_ID_HI_PRI_TQM 11u

/* One row of the table: eight words. */
struct wlan_thread_desc {
    const char *name;              /* first 15 characters name the RTOS thread */
    uint32_t thread_id;
    uint32_t priority;             /* RTOS priority, lower is more urgent */
    uint32_t stack_bytes;
    cmnos_thread_init_fn_t init;   /* null for rows that never start */
    uint32_t disabled;             /* 1: not started, not counted */
    uint32_t word6;                /* copied into the thread block */
    uint32_t word7;
};
static_assert(sizeof(wlan_thread_desc) == 32, "thread table row is eight words");

/* The table; only the disabled words are ever written. */
extern wlan_thread_desc wlan_thread_tbl[WLAN_THREAD_ROWS];
/* Names by thread id (null where an id has none). */
extern const char *const wlan_thread_names[WLAN_THREAD_NAME_IDS];

/* Rows whose disabled word is 0. */
uint32_t wlan_thread_desc_enabled_count(void);
/* Clears the disabled word of the row carrying thread_id. */
void wlan_thread_desc_enable(uint32_t thread_id);

/* One handler table serves every WLAN thread, so each message id the
 * thread table lists has one handler whichever threads list it: the first
 * id that a thread lists twice, or that two threads register with
 * different handlers, else CMNOS_THREAD_MSG_MAX_ID.  Every thread checks
 * it before it registers its messages. */
uint32_t wlan_thread_tbl_msg_conflict(void);

/* Copy-engine pipe to signal bit; WLAN_THREAD_SIG_NONE for other pipes. */
uint32_t wlan_thread_pipe_to_sig(uint32_t pipe);
/* "WLAN RT0" signal 12, its pause signal, shared with the copy-engine pipe
 * the thread serves on that bit: serves a pending pause
 * (wal_rt_pause_serve), then the pipe arg names
 * (WLAN_THREAD_RT0_PAUSE_NO_PIPE: none). */
#define WLAN_THREAD_RT0_PAUSE_NO_PIPE 0xFFu
uint32_t wlan_thread_rt0_pause_sig(void *arg);

/* The row of "WLAN TAC0" signal 1: the transmit completion DSR of the pdev
 * in arg (none: nothing to do) inside latency-profile point 23; the loop's
 * "again" while the DSR reports work left. */
uint32_t tbl_tac0_tx_compl_sig(void *arg);
uint32_t tbl_tac0_ppdu_stats_sig(void *arg);

/* Init functions of the started rows: each runs on its own thread, takes
 * the trampoline's argument and never returns. */
void wlan_be_thread_init(void *arg);
void wlan_rt0_thread_init(void *arg);
void wlan_tac0_thread_init(void *arg);
void wlan_hif_thread_init(void *arg);
void wlan_tx_de_thread_init(void *arg);
void wlan_tqm_thread_init(void *arg);
void wlan_sched0_thread_init(void *arg);
void wlan_pktgen_thread_init(void *arg);
void wlan_mem_dpd_thread_init(void *arg);
void wlan_hi_pri_tqm_thread_init(void *arg);

/* The TQM's transmit-abort synchronisation: the first call creates the
 * sync object "WLAN_TXABORT_TQM_SYNC" and returns 0; every later call runs
 * the TQM layer's transmit-abort step (wal_tqm_txabort_sync(1, 0, out))
 * inside the object and returns its result.  Callable from any thread
 * once created. */
int32_t wlan_thread_txabort_tqm_sync(void);
