/*
 * The MAC's transmit bandwidth limit and the legacy PPDU duration.
 */
#pragma once

#include <cstdint>

struct whal_dev;

#define WHAL_MAX_TX_BW_NONE 7u /* no restriction */
#define WHAL_MAX_TX_BW_CAP 4u  /* the MAC's widest bandwidth code */

/* Keeps the restricted maximum transmit bandwidth level (0 to 7; 7 lifts
 * the restriction) of the MAC of whal in the WHAL's soc state.  Levels
 * above 7 are ignored. */
void whal_set_max_tx_bw(whal_dev *whal, uint32_t level);
/* The MAC's restricted level (7 when none, or for an unknown MAC). */
uint32_t whal_max_tx_bw_level(uint32_t mac_id);
/* 1 when the MAC's level lies below its widest bandwidth. */
uint32_t whal_is_max_bw_restricted(uint32_t mac_id);

/* Duration (µs) of a legacy PPDU of length bytes at the 4-bit legacy rate
 * code: 20 + 4 x symbols.  Codes below 8 have no rate: 0. */
uint16_t whal_legacy_ppdu_duration(uint32_t rate_code, uint32_t length);
