/*
 * Time base and thread timers of the WLAN threads.
 *
 * So far only the time base: milliseconds of the 64-bit system counter.
 */
#pragma once

#include <cstdint>

/* Milliseconds since the system timer started (the image's start here). */
uint64_t cmnos_time_ms(void);
