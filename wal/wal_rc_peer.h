/*
 * Per-peer rate answers of the rate glue, and the uplink power value the
 * receive statistics compute from a station's raw power report.
 *
 * wal_ul_power_calc is a pure function of its arguments and the pdev's
 * noise-floor word (set by the PHY's noise-floor reading, 0 until then);
 * any thread, no lock.  This file holds the uplink power value and the
 * noise-floor word of each pdev; it holds none of the fixed-rate, non-data
 * rate or aggregation-limit answers.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

/* The uplink power value: value + offset + the bandwidth term (0, -3, -6,
 * -9, -12 dB for 20 to 320 MHz, 0 for a bandwidth index above 4) + the
 * pdev's noise-floor word, plus 27 and half the chain gain of the chains
 * of chainmask (0, 0, 6, 10, 12, 14, 16, 17, 18 for 0 to 8 chains, halved
 * toward zero) when with_chains is set, else minus 6; truncated to 8 bits. */
int8_t wal_ul_power_calc(wal_pdev *pdev, int32_t value, uint32_t bw, int32_t offset, uint32_t chainmask,
                         uint32_t with_chains);
/* The pdev's noise-floor word (per MAC id; 0 for a null pdev). */
int16_t wal_rc_pdev_noise_floor(const wal_pdev *pdev);
void wal_rc_pdev_noise_floor_set(const wal_pdev *pdev, int16_t nf);
