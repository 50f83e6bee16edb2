/*
 * The LM entry list and its walks: the host loads a list of up to 100
 * test entries (command 70), sets the base transmit (72) and receive (80)
 * requests, and starts a walk (74) that one timer drives without a host
 * command per step.  The transmit cycle transmits on each entry for an
 * on-period and stays silent for an off-period; the receive walk runs a
 * test receive on each entry and keeps its counters and level, which
 * command 116 reads back.  Command 76 asks whether a walk runs.
 *
 * While a walk runs the receive handlers send no replies (the receive
 * walk's steps are answered by nothing); their status stores the entry's
 * results instead (ftm_lm_rx_result).
 *
 * Runs on the thread of the test commands; lmTimer is a timer of that
 * thread.
 */
#pragma once

#include <cstdint>

#define FTM_CMD_LM_LOAD 70u
#define FTM_RSP_LM_LOAD 71u
#define FTM_CMD_LM_TX_BASE 72u
#define FTM_RSP_LM_TX_BASE 73u
#define FTM_CMD_LM_START 74u
#define FTM_RSP_LM_START 75u
#define FTM_CMD_LM_QUERY 76u
#define FTM_RSP_LM_QUERY 77u
#define FTM_CMD_LM_RX_BASE 80u
#define FTM_RSP_LM_RX_BASE 81u
#define FTM_CMD_LM_RESULTS 116u
#define FTM_RSP_LM_RESULTS 117u

#define LM_ENTRIES 100u
#define LM_LOADED_MAX 1001u
#define LM_RESULT_WORDS 259u
#define LM_RESULT_REPORTED 11u
#define LM_ROUNDS_MAX 10u

/* Reply statuses of the LM commands. */
#define LM_ST_LIMIT 3u
#define LM_ST_REFUSED 5u

/* Walk actions of command 74 and 76. */
#define LM_ACT_TX_CYCLE 0u
#define LM_ACT_RX_WALK 2u
#define LM_ACT_RX_QUERY 3u

/* The entry list, laid out as command 70's record. */
struct lm_list {
    uint8_t first;
    uint8_t count;
    uint16_t p117;
    uint8_t wlanMode[LM_ENTRIES];
    uint8_t chainMask[LM_ENTRIES];
    uint8_t txPwr[LM_ENTRIES];
    uint8_t p235[LM_ENTRIES];
    uint16_t freq[LM_ENTRIES];
    uint16_t freq2[LM_ENTRIES];
    uint16_t rate[LM_ENTRIES];
    uint8_t nss[LM_ENTRIES];
    uint8_t pktType[LM_ENTRIES];
    uint32_t p365[LM_ENTRIES];
};
static_assert(sizeof(lm_list) == 1604, "the list is command 70's record");

struct lm_state_rec {
    uint32_t lmEntries, lmLoaded;
    uint32_t lmIdx, lmSteps, lmRounds;
    uint8_t lmActive, lmAbiRunning, lmRxRunning;
    uint8_t lmAbiPhase, lmRxPhase;
    uint32_t lmOnTime, lmOffTime; /* ms */
    uint32_t lmCfgWord;
    uint32_t lmResultIdx;
    /* Microseconds the current on-period has transmitted: from its start
     * to its stop on the clock. */
    uint64_t txOnSince;
    uint32_t txDurationUs;
};
extern lm_list lmList;
extern lm_state_rec lmState;
extern uint32_t lmResults[LM_ENTRIES][LM_RESULT_WORDS];
/* The wait between a receive step's end and the next entry (us). */
extern uint64_t lmRxStepWaitUs;

void lmLoadHandler(void *area);
void lmTxBaseHandler(void *area);
void lmStartHandler(void *area);
void lmQueryHandler(void *area);
void lmConfigHandler(void *area);
void lmResultsHandler(void *area);
/* Copies count result records from first into the report arrays; false
 * (nothing copied) unless 1 <= count and first + count <= 100. */
bool lmResultsCopy(uint32_t first, uint32_t count);

/* The timer callbacks of the transmit cycle and the receive walk. */
void tcmd_abi_period_update(void);
void lmRxStepRun(void);
void lmTimerArm(uint64_t us);

/* 1 while a walk runs. */
bool ftm_lm_active(void);
/* A receive status while a walk runs: the entry's two counters, fourth
 * result word and level. */
void ftm_lm_rx_result(uint32_t count1, uint32_t count2, uint32_t word4, int32_t level);
/* The list, the state and the timer as at start. */
void ftm_lm_init(void);
