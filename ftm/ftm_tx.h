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
