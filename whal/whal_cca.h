/*
 * The MAC's channel counters, read through the WHAL: the fifteen CCA
 * counters, the cycle, transmit and receive counters and the per-segment
 * busy counters of a MAC register window.
 *
 * Called on the pdev's WLAN thread by the pdev monitor and the
 * interference detection.  The counter reads write only the counters'
 * freeze bit; the hardware clears nothing on a read.
 */
#pragma once

#include <cstdint>

struct whal_dev;

#define WHAL_CCA_COUNTERS 15u
#define WHAL_SEG_BUSY_COUNTERS 16u
#define WHAL_SEG_BUSY_MASK 0xFFFFFu

/* Fills out[0..14] with the CCA counters (0 transmit, 1 receive, 2 CCA
 * busy, 3 own-BSS receive, 4 pre-receive, 8 cycles, 12 virtual CCA; from
 * window 0x17834, 0x17850, 0x1782C, 0x17848, 0x17830, 0x17838, 0x1783C,
 * 0x17840, 0x17844, 0x1526C, 0x15270, 0x15274, 0x1784C, 0xC2C4, 0xC2C8)
 * with the counters frozen.  With the handle's counter check on, counters
 * 2 and 4 reading all ones are re-read up to five times, 20 us apart (logged
 * when they stay so); the last values read are returned either way.  0, or
 * 3 without a handle or buffer (out is then untouched). */
uint32_t whalGetCCACounters_itr(const whal_dev *whal, uint32_t *out);
/* The five-counter record: transmit, receive, CCA busy, cycles, own-BSS
 * receive; the busy counters retried as above, the counters not frozen.
 * 0, or 3 without a handle or buffer. */
#define WHAL_CCA5_COUNTERS 5u
uint32_t whalGetCCACounters(const whal_dev *whal, uint32_t *out);
/* The cycle, transmit and receive counters; 0, or 3 without a handle. */
uint32_t whal_get_cycle_tx_rx(const whal_dev *whal, uint32_t *cycle, uint32_t *tx, uint32_t *rx);
/* The 20-bit busy counter of 20 MHz segment seg (0 the primary); 0 for a
 * segment out of range or without a handle. */
uint32_t whal_get_seg_busy(const whal_dev *whal, uint32_t seg);
