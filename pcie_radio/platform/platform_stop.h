/*
 * The WLAN stop's work with the WLAN threads (platform_deinit, on the
 * platform thread).
 *
 * The host queues its commands on the copy-engine pipes and asks for the
 * stop on the firmware service; nothing else orders the two, and a
 * handler may pass its work on to another thread, which may pass it on
 * again.  Before the threads end, plat_stop_cmds_run works in rounds: each
 * round asks every WLAN thread at once for a step (message
 * PLAT_MSG_STOP_STEP) and waits for every answer.  A thread takes its
 * step after the messages posted to it before; the step polls the
 * thread's receive pipes and answers with what it took, the count of
 * messages and handlers the thread has run (cmnos_thread_blk::runs) and
 * whether a signal of its rows is raised and not yet served (a signal is
 * not served in order with the messages).  The rounds end with the first
 * one, after the first, in which no pipe took anything, no signal waited
 * and no thread ran anything between its step of the round before and
 * this one's but that step itself.  Work still held after such a round
 * would have been posted by a run that began after its own thread's step
 * of the round (one that ended before it is counted), and that run needed
 * work posted to it later still, and so on back without end, which cannot
 * be.  So every command the host queued before the stop
 * has been handled, in the order it was queued, however many threads its
 * work passed over, and what its handlers sent has gone to HTC.  Work that keeps moving (a thread that posts again and
 * again, a host that keeps sending) ends the rounds after
 * PLAT_STOP_ROUNDS_MAX with the record "ZEPH Platform: Deinit: work still
 * passing between threads, rounds = %d", and the stop goes on: what is
 * still queued then goes with the threads.
 *
 * Once the threads have ended, plat_stop_log_last stands in for WLAN_HIF
 * (cmnos_thread_stand_in) and hands the binary log's last buffers, the
 * stop's own records in them, to the host through WLAN_HIF's pipes,
 * polling their completions itself, before the pipes go.
 */
#pragma once

#include <cstdint>

#define PLAT_MSG_STOP_STEP 150u
/* Rounds after which the stop gives up waiting for the threads to settle;
 * a chain of work needs at most one round per hop between threads. */
#define PLAT_STOP_ROUNDS_MAX 64u

#include "pcie_radio/platform/cmnos/cmnos_thread.h"

/* What the stops did: steps asked of and answered by each thread id,
 * rounds run, receives the rounds took, stops whose rounds did not end
 * within their budget (their record "ZEPH Platform: Deinit: host commands
 * still queued, rounds = %d" goes to the host with the log) and stops
 * that gave up after PLAT_STOP_ROUNDS_MAX rounds. */
struct plat_stop_stats_t {
    volatile uint32_t steps[CMNOS_THREAD_IDS];
    volatile uint32_t answered[CMNOS_THREAD_IDS];
    uint32_t rounds;
    uint32_t taken;
    uint32_t timeouts;
    uint32_t gave_up;
};
extern plat_stop_stats_t plat_stop_stats;

/* Message PLAT_MSG_STOP_STEP's handler, on every WLAN thread: polls the
 * thread's receive pipes and answers the step's ticket with what they
 * took and the thread's run count. */
void plat_stop_step_msg_hdlr(void *arg, uint64_t ticket, uint64_t, uint64_t);
/* Runs the rounds on a thread that is no WLAN thread; true when a round
 * found every thread settled within budget_ticks (or no WLAN thread
 * runs). */
bool plat_stop_cmds_run(uint64_t budget_ticks);
/* After cmnos_threads_stop, before the pipes go: the log's last hand-over
 * on the caller standing in for WLAN_HIF; true when every buffer came back
 * within budget_ticks (or there was nothing to send). */
bool plat_stop_log_last(uint64_t budget_ticks);
