/*
 * The attached chip's TSF configuration and timers and its hardware timer
 * enables.
 *
 * TSF ids: 0 the block at 0xA30100, 1 the block at 0x900100, 2 the block
 * in the handle's MAC window.  A handle's MAC index (pmac_id) picks the
 * per-MAC register of a pair and its bit in the armed masks.  Ids, timer
 * selectors and group ids outside their ranges make no access.  Run on the
 * WLAN threads, serialised by their callers; no lock.
 */
#pragma once

#include <cstdint>

struct whal_dev;

/* The two armed-timer masks (first and second timer: bit 0 TSF 0, bit 1
 * TSF 1, bit 2 << MAC index TSF 2) and the byte set when a timer stops. */
extern uint32_t g_whal_tsf_timer_armed[2];
extern uint8_t g_whal_tsf_timer_changed;

/* The first timer (sel non-zero) or the second: value 0x140000, period
 * 16, enable, armed bit. */
void whal_tsf_timer_start(const whal_dev *h, uint32_t tsf_id, uint32_t sel);
/* Bit 0 of the enable register of the second timer (sel 1) or the first. */
uint32_t whal_tsf_timer_is_enabled(const whal_dev *h, uint32_t tsf_id, uint32_t sel);
/* TSF 2 (the handle's MAC) or 1: stops each armed timer; 1 when it
 * stopped one, else 0; other ids 0. */
uint32_t whal_tsf_timer_stop_all(const whal_dev *h, uint32_t tsf_id);

/* Register 0x108 (cfg0) or 0x10C (cfg1) of the TSF block: bit 16 = a,
 * bits 0-15 = b, bits 17-19 = c, in that order. */
void whal_tsf_set_cfg0(const whal_dev *h, uint32_t tsf_id, uint32_t a, uint32_t b, uint32_t c);
void whal_tsf_set_cfg1(const whal_dev *h, uint32_t tsf_id, uint32_t a, uint32_t b, uint32_t c);
void whal_tsf_cfg_write(uint32_t tsf_id, const whal_dev *h, uint32_t win_ofs, uint32_t a, uint32_t b, uint32_t c,
                        uint32_t ofs0, uint32_t ofs1);
/* The cached 64-bit TSF, high word then low word. */
uint64_t whal_get_cached_tsf64(void);
/* Publishes the two words of MAC mac (0, 1) TSF tsf (0: TSF 1, 1: TSF 2)
 * in the host's scratch registers; a slot the host did not allocate is
 * logged and nothing is written. */
void whal_tsf_set_scratch(uint32_t mac, uint32_t tsf, uint32_t lo, uint32_t hi);

/* Hardware timer enables (bit 6 of the id's register): get 0 for an id
 * without one; set does nothing then.  Group 3 id 2 also records the time
 * of the set. */
uint32_t whal_timer_grp1_get(const whal_dev *h, uint32_t id);
void whal_timer_grp1_set(const whal_dev *h, uint32_t id, uint32_t v);
uint32_t whal_timer_grp2_get(const whal_dev *h, uint32_t id);
void whal_timer_grp2_set(const whal_dev *h, uint32_t id, uint32_t v);
uint32_t whal_timer_grp3_get(uint32_t id);
void whal_timer_grp3_set(uint32_t id, uint32_t v);
extern uint32_t g_whal_timer_grp3_id2_ms;

/* Test hooks of the hardware timeout counters: for each bit of the 15-bit
 * mask, the counter of that bit gets its very short value (force) or its
 * default (restore); a counter the chip does not have is left.  Forcing
 * bit 2 or 3 clears flag A, bits 5, 10, 12 or 13 set flag B; restoring
 * them sets flag A and clears flag B.  The handle's MAC index picks the
 * per-MAC counters, its window the window's counters (none without one). */
void whal_timeout_force(const whal_dev *h, uint32_t mask);
void whal_timeout_restore(const whal_dev *h, uint32_t mask);
extern uint8_t g_whal_timeout_flag_a;
extern uint32_t g_whal_timeout_flag_b;
