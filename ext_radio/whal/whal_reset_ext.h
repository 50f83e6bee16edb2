/*
 * The attached chip's MAC reset pulses, UMAC error reset, MAC clock field,
 * channel timing class and dynamic MAC clock.
 *
 * The pulses go to the chip's clock and reset block; the MAC clock is the
 * reset state's clock word (whal_reset_state::timing0) and the clock
 * field of the MAC's configuration.  Run on "WLAN RT0" within the reset
 * and recovery sequences; no lock of their own.
 */
#pragma once

#include <cstdint>

/* Bits 0-9 of the MAC clock field: 383 above 383 MHz, 319 from 320 to
 * 383, else 159. */
void whal_mac_clk_field_set(uint32_t clock_mhz);
/* MAC 0 only (others make no access): reset request and hold, 100 us,
 * release, hold and request cleared, then a rising edge of bit 10 of the
 * edge register. */
void whal_mac_reset_pulse(uint32_t mac_id);
/* The soft reset: request and hold, 100 us, release; counted and timed in
 * the module's reset record, then whal_mac_reset_edge. */
void whal_mac_soft_reset(void);
/* Edge register: bit 10 cleared then set, bit 11 cleared then set. */
void whal_mac_reset_edge(void);
/* Stops the image when the UMAC soft-reset register is busy; else pulses
 * it around clearing bits 0 and 3 of the UMAC control and counts. */
void whal_umac_err_reset(void);

/* The channel's timing class, 0 to 4.  An index outside 0 to 63 has no
 * bit (class 0); 32 to 63 only meet the class-1 mask. */
uint32_t whal_chan_timing_class(int32_t chan_index);
/* The channels of timing class 1 (bit i: channel index i). */
extern uint64_t whal_chan_class1_mask;

/* MAC m's clock from code n: 160 + 80 n MHz for n up to 2; a larger code
 * is logged and the clock kept.  Both logged, and the clock word copied
 * into the MAC's reset state.  A MAC without a reset state does nothing. */
void whal_mac_clk_set_dynamic(uint32_t mac_id, uint32_t code);

/* The module's reset record. */
struct whal_reset_ext_rec {
    uint32_t soft_resets;
    uint64_t last_soft_reset_us;
    uint32_t umac_resets;
};
extern whal_reset_ext_rec g_whal_reset_ext;

constexpr int32_t WHAL_MAC_RESET_HOLD_US = 100;
constexpr int32_t WHAL_UMAC_ERR_RESET_HOLD_US = 5;
