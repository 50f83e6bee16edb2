/*
 * The MAC's TSF counters and the system timer they are compared with.
 *
 * Read from any WLAN thread; a 64-bit TSF read holds the MAC's register
 * lock so that its two halves belong together.
 */
#pragma once

#include <cstdint>

struct whal_dev;

/* TSF registers in the MAC window: index 0 or 1, low then high word. */
#define WHAL_TSF_LO_OFS(idx) (0x24054u + 8u * (idx))
#define WHAL_TSF_HI_OFS(idx) (0x24058u + 8u * (idx))
/* The free-running system timer the TSF report compares with (WLSX window). */
#define WHAL_ZTIMER_LO_ADDR 0xE51C0040u

/* The 64-bit TSF idx (0 or 1) of the MAC; 0 for a null handle or an index
 * above 1. */
uint64_t whal_get_tsf64(whal_dev *h, uint32_t idx);
/* The low word of the system timer. */
uint32_t whal_get_ztimer32(void);
