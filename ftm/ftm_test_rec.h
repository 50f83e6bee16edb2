/*
 * The per-rate records of the transmit and receive tests: a pool of ten
 * 1,036-byte records (each behind a word holding its pool index, from the
 * soc arena), hung on one of 219 rate slots, one table for transmit and
 * one for receive; the receive test's rate selection that gives each
 * selected rate a record; the receive report with the per-chain values of
 * the current channel; and two small helpers of the calibration code.
 *
 * Runs on the thread of the test commands; not locked.
 */
#pragma once

#include <cstdint>

#define FTM_REC_BYTES 1036u
#define FTM_REC_POOL 10u
#define FTM_RATE_SLOTS 219u
#define FTM_RATE_MASKS 9u
/* Bytes 20-23 of a receive record: the rate bit it was assigned to. */
#define FTM_REC_RATE_BIT_AT 20u

/* The test statistics block (PHY 0). */
struct ftm_test_stats {
    uint32_t txSlotsInUse;
    uint32_t txCurSlot;
    uint8_t *txSlot[FTM_RATE_SLOTS];
    uint8_t *rxSlot[FTM_RATE_SLOTS];
    uint16_t rxCount[FTM_RATE_SLOTS];
    /* The FCS-failed frames counted into each receive slot. */
    uint16_t rxFailCount[FTM_RATE_SLOTS];
};
extern ftm_test_stats ftmTestStats;

/* The receive test's rate selection: bit 6 of flags selects single-slot
 * mode, where masks[0] holds the slot number. */
#define FTM_RX_SEL_SINGLE 0x40u
struct ftm_rx_rate_sel {
    uint8_t flags;
    uint32_t masks[FTM_RATE_MASKS];
};
extern ftm_rx_rate_sel ftmRxRateSel;

/* The receive path's capture of per-chain values: valid, the value count
 * and per chain up to 64 bytes. */
#define FTM_RX_CAP_VALUES 64u
struct ftm_rx_capture {
    uint8_t valid;
    uint8_t n;
    uint8_t chain[2][FTM_RX_CAP_VALUES];
};
extern ftm_rx_capture ftmRxCapture;

/* The receive report: s16 chain arrays at 10 and 138, byte 1037 set once
 * the chain values were filled. */
#define FTM_RX_REPORT_BYTES 1044u
#define FTM_RX_REPORT_CHAIN0_AT 10u
#define FTM_RX_REPORT_CHAIN1_AT 138u
#define FTM_RX_REPORT_FILLED_AT 1037u
extern uint8_t ftmRxReport[FTM_RX_REPORT_BYTES];

/* The calibration code's chain index list. */
#define FTM_CHAIN_IDX_LIST 32u
extern uint8_t ftmChainIdxList[FTM_CHAIN_IDX_LIST];

void ftm_TestRecPoolInit(void);
void ftm_TestRecPoolAlloc(void);
/* The first free record, cleared; null when all ten are taken (or the
 * arena could not give the pool). */
uint8_t *ftm_TestRecGet(void);
/* Gives the slot's record back to the pool and empties the slot. */
void ftm_TestRecRelease(uint8_t **slot);
void ftm_RxRecReleaseAll(void);
void ftm_RxRecAssign(void);
void ftm_RxReportFill(void);
/* The slot of bit j of mask g (219 for a position outside the map). */
/* The rate code of bit j of rate mask g as the masks number them
 * (FTM_RATE_SLOTS outside the masks); the transmit test reads its rates
 * from it. */
uint32_t ftm_RateBitCode(uint32_t g, uint32_t j);
uint32_t ftm_RateBitSlot(uint32_t g, uint32_t j);
/* 1 when one of the four bytes equals value as a signed byte, else -1. */
int32_t ftm_IsInByteList4(const uint8_t *list, int32_t value);
void ftm_ChainMaskToIdxList(uint32_t mask);
/* Records of the pool taken now. */
uint32_t ftm_TestRecTaken(void);
