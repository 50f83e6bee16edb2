/*
 * The WAL device core's handlers on the WLAN threads.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_thread.h"

/* Handler of an own signal bit of a thread the WAL serves. */
cmnos_sig_handler_t wal_thread_sig_handler_get(uint32_t thread_id, uint32_t bit);
/* Handler of a message id the WAL serves (also the ids several threads
 * share, which must end with one handler whichever thread registers last). */
cmnos_msg_fn_t wal_thread_msg_handler_get(uint32_t msg_id);

/* The per-thread set-up callback that the bit-60 row of threads 0, 1, 3, 6
 * and 8 calls with the row's argument. */
void wal_thread_setup_cb(uint32_t thread_id, void *arg);

/* "WLAN RT0": MAC interrupt dispatch (bits 0 and 32, argument: the handler
 * stored for the interrupt).  Bit 31 runs wal_dmcmn_error_hdlr
 * (wal_mac_panic.h). */
uint32_t wal_mac_intr_dispatch(void *arg);
/* "WLAN RT0" park rendezvous (bit 59). */
uint32_t wal_rt0_park_handler(void *arg);

/* ---- the run-time thread table ---------------------------------------------------- */

/* Rows of 11 words; the first word of a row is the id of the thread the
 * row stands for.  Row r names thread r until the thread's start fills
 * the row; rows past the table name none. */
#define WAL_RT_THREAD_ROWS 16u
#define WAL_RT_THREAD_ROW_WORDS 11u
#define WAL_RT_THREAD_NONE 0xFFFFFFFFu
uint32_t wal_rt_thread_row_id(uint32_t row);
void wal_rt_thread_row_set(uint32_t row, uint32_t thread_id);
/* Every row back to naming the thread of its own number (tests). */
void wal_rt_thread_rows_reset(void);

/* Posts message msg_id (call form p1, p2, p3) to thread thread_id and
 * waits for done, at most wait_us: 1 answered; 0 with an error trace when
 * the thread does not exist, its FIFO is full or no answer came in time.
 * On the target thread itself the handler runs in place. */
uint32_t wal_thread_post_wait(uint32_t thread_id, uint32_t msg_id, uint64_t p1, uint32_t p2, uint32_t p3,
                              kora_sem_t *done, uint32_t wait_us);

/* ---- calls on the PHY's thread ------------------------------------------------------ */

/* "WLAN RT0" message 180: a call that must run on the thread the PHY's
 * channel changes and the pdev parameters run on (the ANI poll timer's
 * list is that thread's). */
#define WAL_PHY_CALL_MSG_ID 180u
#define WAL_PHY_CALL_WAIT_US 1000000u
typedef uint32_t (*wal_phy_call_fn)(void *arg);
/* Runs fn(arg) on "WLAN RT0" and returns its answer: in place on that
 * thread, or where that thread does not exist; from another thread it is
 * posted as message 180 and waited for, at most WAL_PHY_CALL_WAIT_US,
 * answering fail when it is then withdrawn unrun (a call already running
 * is waited for to its end).  Callers from several threads take turns. */
uint32_t wal_phy_thread_call(wal_phy_call_fn fn, void *arg, uint32_t fail);
