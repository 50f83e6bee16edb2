/*
 * The WiFi-radar calibration of the PHY/RF layer: the receive-gain search
 * that picks, per receive chain, the gain whose captured variance meets
 * the target (a bisection between the lowest and the highest gain).
 *
 * Runs on the calibration's thread; the search state is the caller's.
 */
#pragma once

#include <cstdint>

/* The receive-gain range of the search. */
#define PHYRF_WR_RX_GAIN_LOW 0u
#define PHYRF_WR_RX_GAIN_HIGH 31u
#define PHYRF_WR_RX_GAIN_MID 16u

/* One receive chain's search. */
struct phyrf_wr_rx_search {
    uint8_t low, high, mid;
    double lowVar, highVar, midVar;
    uint8_t gain;    /* the chosen gain once done */
    uint8_t done;    /* the chain's search ended */
    uint8_t calDone; /* it ended calibrated (its cal-done bit) */
    uint8_t txIter;  /* the signal is out of the receive range: search the transmit gain */
};

/* Starts a search over the whole range. */
void phyrf_wifiradar_RxSearchStart(phyrf_wr_rx_search *s);
/* The receive gain the capture of iteration uses. */
uint8_t phyrf_wifiradar_RxSearchGain(const phyrf_wr_rx_search *s, uint32_t iteration);
/* Takes the variance captured at iteration's gain; tx_chain and chain
 * name the chain in the logs. */
void phyrf_wifiradar_RxSearchStep(phyrf_wr_rx_search *s, uint32_t iteration, double variance, double target,
                                  uint32_t tx_chain, uint32_t chain);
