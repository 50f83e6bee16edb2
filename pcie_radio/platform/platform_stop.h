/*
 * The WLAN stop's work with the WLAN threads (platform_deinit, on the
 * platform thread).
 *
 * The host queues its commands on the copy-engine pipes and asks for the
 * stop on the firmware service; nothing else orders the two.  Before the
 * threads end, plat_stop_cmds_run takes the pipes' queues in turn on the
 * threads that service them, in rounds: each round asks every WLAN thread,
 * in thread-id order, to poll its receive pipes (message
 * PLAT_MSG_STOP_STEP) and waits for each answer.  A thread answers after
 * the messages posted to it before, so a command WLAN_HIF takes in a round
 * is handled on RT0 in that round, and the events and buffers RT0 hands
 * back reach WLAN_HIF in the next.  The rounds end with the first in which
 * no pipe took anything: every command the host queued before the stop
 * has then been handled, in the order it was queued, and what its handler
 * sent has gone to HTC.
 *
 * Once the threads have ended, plat_stop_log_last stands in for WLAN_HIF
 * (cmnos_thread_stand_in) and hands the binary log's last buffers, the
 * stop's own records in them, to the host through WLAN_HIF's pipes,
 * polling their completions itself, before the pipes go.
 */
#pragma once

#include <cstdint>

#define PLAT_MSG_STOP_STEP 150u

#include "pcie_radio/platform/cmnos/cmnos_thread.h"

/* What the stops did: steps asked of each thread id, rounds run, receives
 * the rounds took, and stops whose rounds did not end within their budget
 * (their record "ZEPH Platform: Deinit: host commands still queued, rounds
 * = %d" goes to the host with the log). */
struct plat_stop_stats_t {
    volatile uint32_t steps[CMNOS_THREAD_IDS];
    uint32_t rounds;
    uint32_t taken;
    uint32_t timeouts;
};
extern plat_stop_stats_t plat_stop_stats;

/* Message PLAT_MSG_STOP_STEP's handler, on every WLAN thread: polls the
 * thread's receive pipes and answers the step's ticket. */
void plat_stop_step_msg_hdlr(void *arg, uint64_t ticket, uint64_t, uint64_t);
/* Runs the rounds on a thread that is no WLAN thread; true when a round
 * took nothing within budget_ticks (or no WLAN thread runs). */
bool plat_stop_cmds_run(uint64_t budget_ticks);
/* After cmnos_threads_stop, before the pipes go: the log's last hand-over
 * on the caller standing in for WLAN_HIF; true when every buffer came back
 * within budget_ticks (or there was nothing to send). */
bool plat_stop_log_last(uint64_t budget_ticks);
