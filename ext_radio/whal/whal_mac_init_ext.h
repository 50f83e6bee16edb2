/*
 * MAC hardware initialisation of the attached chip.
 *
 * After each MAC reset the reset module runs whal_mac_hw_init in place of
 * the integrated chip's sequence (selected at attach): the handshake with
 * the MAC's reset block, the fixed blocks, the band and bandwidth timing
 * (whal_mac_timing_program), the queue map, the 1150-word initial table,
 * the clock-dependent timing, the enable and closing blocks and the
 * control words.  The writes go through the handle's MAC window; the few
 * registers outside it (chips/ext/mac_init.h) through the run-time base.
 *
 * Band class: 2 and above for the 5 and 6 GHz bands, 1 or less for 2.4
 * GHz.  Clock mode (band class above 1): 0 the plain clock, 1 doubled, 2
 * quadrupled; a larger mode is taken as 0.  The per-MAC slot override of
 * the reset state replaces the default slot everywhere.
 *
 * Runs on the reset's thread with the MAC mutex and the register lock
 * held; no lock of its own.
 */
#pragma once

#include <cstdint>

#include "whal/whal_mac_init.h"

/* The whole initialisation: 0, or -1 when the handshake's done bit never
 * sets (then only the two error bits and the control words are written). */
int32_t whal_mac_hw_init(whal_dev *dev, uint32_t band_class, whal_mac_timing *t, uint32_t clock_mode, uint32_t flags);
/* The band and bandwidth timing registers; completes the record (sifs,
 * slot, sifs + slot, the response time, 2 slot - 1, DIFS, the rate shift
 * and the interframe word). */
void whal_mac_timing_program(whal_dev *dev, uint32_t band_class, uint32_t clock_mode, whal_mac_timing *t);
/* The clock-dependent response and timeout counters (the integrated
 * chip's). */
void whal_mac_timing_clk(whal_dev *dev, uint32_t band_class, uint32_t clock_mode, uint32_t clock_mhz, uint32_t flags);
void whal_mac_init_table_write(whal_dev *dev);
void whal_mac_enable_ctrl(whal_dev *dev);
void whal_mac_init_tail(whal_dev *dev);

/* Polls of each handshake wait. */
constexpr uint32_t WHAL_MAC_HS_POLLS = 10000u;
