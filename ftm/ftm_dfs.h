/*
 * The radar-pulse capture of the factory test: command 137
 * (dfsTestHandler) starts a capture that records the pulse reports the
 * WAL's DFS hands over, the capture timer ends it with reply 138
 * {449: pulse count}, and command 145 (dfsPulseReadHandler) reads up to
 * 20 recorded pulses back in reply 146.
 *
 * The pulse log, one per PHY, is taken from the soc arena on first use:
 * a count and ten columns of 1000 words; word j + 1 of pulse k's report
 * is column j's entry k.  Runs on the thread of the test commands; the
 * pulse records come on the WAL's receive path of the same thread.
 */
#pragma once

#include <cstdint>

#define FTM_CMD_DFS_TEST 137u
#define FTM_RSP_DFS_TEST 138u
#define FTM_CMD_DFS_READ 145u
#define FTM_RSP_DFS_READ 146u

#define FTM_DFS_PULSES 1000u
#define FTM_DFS_COLS 10u
#define FTM_DFS_READ_MAX 20u

/* Reply parameters. */
#define FTM_P_DFS_COUNT 449u
#define FTM_P_DFS_VALID 450u
#define FTM_P_DFS_COL0 402u

struct ftm_dfs_log {
    uint32_t count;
    uint32_t col[FTM_DFS_COLS][FTM_DFS_PULSES];
};
static_assert(sizeof(ftm_dfs_log) == 40004, "the pulse log is 40004 bytes");

void dfsTestHandler(void *area);
void dfsPulseReadHandler(void *area);
/* The WAL's pulse-record operation while a capture runs. */
void dfs_pulse_record(const uint32_t *report);
/* The capture timer's end: reply 138 with the count. */
void dfs_ftm_handler(void);

/* The pulse log of PHY 0 (null before the first capture). */
const ftm_dfs_log *ftm_dfs_log_get(void);
/* 1 while PHY 0's capture runs. */
uint32_t ftm_dfs_test_running(void);
void ftm_dfs_testing_reset(void);
