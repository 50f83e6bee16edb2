/*
 * The hardware scheduler's coexistence fields: the 2-bit priority fields
 * of 0x2C69C and 0x2C6A0 by selector, the coexistence byte of 0x2C6A4
 * (mirrored) and the coexistence configuration words.
 */
#pragma once

#include <cstdint>

struct whal_dev;

/* Selectors outside the table change nothing. */
void whal_hwsch_set_coex_prio(whal_dev *dev, uint32_t value, uint32_t selector);
void whal_hwsch_set_coex_byte(whal_dev *dev, uint32_t value);
uint8_t whal_hwsch_coex_byte(void);
void whal_hwsch_set_coex_cfg(whal_dev *dev, uint32_t a, uint32_t b);
