/*
 * The hardware counter that seeds the WLAN layer's random numbers.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

/* The free-running entropy counter (WLSX window). */
#define WHAL_RNG_COUNTER_ADDR ZTIMER_RNG_COUNTER_ADDR

/* One reading of the counter; successive readings differ on hardware. */
uint32_t whal_rng_counter_read(void);
