/*
 * Coexistence limits on WLAN transmit power.
 *
 * The coexistence layer keeps one signed 16-bit limit and an enable per
 * coexistence band (0 to 2) in the coexistence context and names the band
 * in force in the configuration (255: unknown); the transmit power set-up
 * asks whal_coex_limit_tx_power for every chain's power.  The records here
 * hold only those fields; the MCI, PTA and controller state of the
 * coexistence hardware is not part of this file.
 *
 * Written by the coexistence layer's thread, read on the transmit threads
 * without a lock (a limit read mid-update is one of its two values).
 */
#pragma once

#include <cstdint>

#define WHAL_COEX_BANDS 3u
#define WHAL_COEX_BAND_UNKNOWN 255u

struct whal_coex_ctx {
    int16_t tx_limit[WHAL_COEX_BANDS];
    uint16_t tx_limit_en[WHAL_COEX_BANDS];
};
struct whal_coex_cfg {
    uint8_t coex_band; /* 0 to 2, or 255 */
};

whal_coex_ctx *whal_coex_ctx_get(void);
whal_coex_cfg *whal_coex_cfg_get(void);
/* With flag 0 and a known band whose limit is enabled, *power becomes the
 * smaller of *power and that limit; otherwise *power is left alone. */
void whal_coex_limit_tx_power(int16_t *power, uint32_t flag);
/* The start values: no limit enabled, band unknown. */
void whal_coex_limits_reset(void);
