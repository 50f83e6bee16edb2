/*
 * The hardware counter that seeds the WLAN layer's random numbers.
 */
#pragma once

#include <cstdint>

/* The free-running entropy counter (WLSX window). */
#define WHAL_RNG_COUNTER_ADDR 0xE51C0050u

/* One reading of the counter; successive readings differ on hardware. */
uint32_t whal_rng_counter_read(void);
