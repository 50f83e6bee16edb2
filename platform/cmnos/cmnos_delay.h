/*
 * Short delays and sleeps of the WLAN code.
 */
#pragma once

#include <cstdint>

/* Above this many microseconds a delay sleeps; at or below it busy-waits. */
#define CMNOS_DELAY_BUSY_MAX_US 200

/* Above 200 us the caller sleeps through the timer client; 200 us or less,
 * and negative values, busy-wait (a negative wait is no wait). */
void cmnos_delay_us(int32_t us);
/* Always sleeps through the timer client. */
void cmnos_sleep_us(uint32_t us);
/* Spins for us microseconds on the system tick counter (24 ticks per
 * microsecond), however long: the PHY's settle and poll steps. */
void busy_wait_us(uint32_t us);
