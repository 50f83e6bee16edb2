/*
 * The MAC's channel counters, read through the WHAL: the fifteen CCA
 * counters, the cycle, transmit and receive counters and the per-segment
 * busy counters of a MAC register window.
 *
 * Called on the pdev's WLAN thread by the pdev monitor and the
 * interference detection.  Reads only; the hardware clears nothing on a
 * read.
 */
#pragma once

#include <cstdint>

struct whal_dev;

#define WHAL_CCA_COUNTERS 15u
#define WHAL_SEG_BUSY_COUNTERS 16u
#define WHAL_SEG_BUSY_MASK 0xFFFFFu

/* Fills out[0..14] with the CCA counters; 0, or 3 without a handle or
 * buffer (out is then untouched). */
uint32_t whalGetCCACounters_itr(const whal_dev *whal, uint32_t *out);
/* The cycle, transmit and receive counters; 0, or 3 without a handle. */
uint32_t whal_get_cycle_tx_rx(const whal_dev *whal, uint32_t *cycle, uint32_t *tx, uint32_t *rx);
/* The 20-bit busy counter of 20 MHz segment seg (0 the primary); 0 for a
 * segment out of range or without a handle. */
uint32_t whal_get_seg_busy(const whal_dev *whal, uint32_t seg);
