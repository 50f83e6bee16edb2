/*
 * The transmit test handlers: command 14 (txHandler) turns the host's
 * parameters into continuous-transmit requests of the engine, by rate
 * masks or by a rate list, and runs transmit lists; command 53 stops the
 * transmission of PHY 0.
 */
#pragma once

#include <cstdint>

#define FTM_TX_LIST_MAX 8u
#define FTM_TX_RATE_SLOTS 219u

void txHandler(void *area);
void dpdResetHandler(void *area);
/* The stop callback of a transmit list: the next step. */
void txCmdListNext(void);

/* A stop (mode 0) whose packet generator still runs waits for its end
 * before it answers: the generator is polled up to 100 times, 2000 us
 * apart.  The return addresses of the four innermost frames that asked for
 * the stop are kept in the 16-byte debug record. */
#define FTM_TX_FLUSH_POLLS 100
#define FTM_TX_FLUSH_WAIT_US 2000u
#define FTM_TX_STOP_CALLERS 4u
extern uint32_t ftmTxStopCallers[FTM_TX_STOP_CALLERS];

/* The transmit list state. */
extern uint8_t ftmTxListCount, ftmTxListIdx, ftmTxListActive, ftmTxListLast;
extern uint32_t ftmTxListRounds;

/* The per-rate schedule the rate-list path fills. */
struct ftm_tx_rate_slot {
    uint8_t rate;
    uint8_t power;
    uint16_t extra;
    uint32_t rate_word;
};
struct ftm_tx_rate_sched {
    uint32_t count;
    uint32_t cur;
    ftm_tx_rate_slot slot[FTM_TX_RATE_SLOTS];
};
extern ftm_tx_rate_sched ftmTxRateSched;

/* The temperature timer of each PHY row: armed periodic by the first
 * accepted transmit command of PHY 0 or 1 (the idle flag then 0), it
 * refreshes the transceiver's open-loop power control every period while
 * the pdev's PHY is up; the transmit status disarms it. */
#define FTM_TEMP_TIMER_ROWS 2u
extern uint32_t ftmTempTimerIdle[FTM_TEMP_TIMER_ROWS];
/* The timer's period (us). */
extern uint64_t ftmTempTimerPeriodUs;
struct cmnos_timer;
/* The timer's handler; arg is the pdev's address word. */
void ftm_termperature_timer_handler(cmnos_timer *timer, uint32_t arg);
/* Disarms the row's timer and marks it idle. */
void ftm_temp_timer_stop(uint32_t phyId);
