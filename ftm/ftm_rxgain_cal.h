/*
 * The receive gain calibration: command 5 starts it for one chain over
 * the board data's calibration channels (bands 5, 2.4 and 6 GHz in that
 * order) and answers 6 with what the test set sends next (rate, packets,
 * reference level, frequency); each host report 7 stops the burst,
 * checks that at least 90 % of the packets arrived, stores the noise
 * floors in dBm and dBr and the minimum CCA threshold of the channel and
 * chain in the RF component and starts the next burst (6); each band's
 * results go into that band's record of the board calibration data when
 * the walk leaves the band and at DONE 8.
 * Command 223 reads the results back (224); 205 is the debug command
 * (clear, measure once, save; answer 206).
 *
 * Runs on the thread of the test commands; one calibration at a time; not
 * locked.
 */
#pragma once

#include <cstdint>

#define FTM_CMD_RXGAIN_START 5u
#define FTM_RSP_RXGAIN 6u
#define FTM_CMD_RXGAIN_REPORT 7u
#define FTM_RSP_RXGAIN_DONE 8u
#define FTM_CMD_RXGAIN_DBG 205u
#define FTM_RSP_RXGAIN_DBG 206u
#define FTM_CMD_RXGAIN_RESULTS 223u
#define FTM_RSP_RXGAIN_RESULTS 224u
/* Read-back statuses. */
#define FTM_RXGAIN_ST_NO_REQ 82u
#define FTM_RXGAIN_ST_BAD_PHY 83u
#define FTM_RXGAIN_ST_BAD_CHAIN 84u
/* Debug save: a frequency the device does not support. */
#define FTM_RXGAIN_ST_BAD_FREQ 2u

void rxGainCal_chain(void *area);
void rxGainCal(void *area);
void rxGainCal_resultHandler(void *area);
/* Codes 205 (variant 0) and 203 (variant 1). */
void cust_cal_dbg_print(void *area, uint32_t variant);

/* The state the rest of the factory test reads. */
struct ftm_rxgain_view {
    uint8_t running;     /* the calibration-running flag */
    uint8_t veryFirst;   /* veryFirstRxGainCal */
    bool loopPending;    /* nextLoopRxCal is set */
    uint8_t calband;     /* the commanded band */
    uint8_t slot;        /* the channel slot counter */
    uint32_t goodPkt[4]; /* per channel slot */
    uint32_t totalPkt[4];
};
ftm_rxgain_view ftm_rxgain_state(void);
