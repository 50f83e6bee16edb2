/*
 * The 64-bit system tick counter (19.2 MHz) and its sleep-clock conversions.
 *
 * timetick_init attaches "SystemTimer" and notes the counter's start value;
 * the reads work from any thread before and after it.
 */
#pragma once

#include <cstdint>

/* System ticks per tick of the 32768 Hz sleep clock, as the system rounds it. */
#define TIMETICK_SCLK_TICKS 586u

uint64_t timetick_get(void);
void timetick_init(void);
/* The counter when timetick_init ran (0 before). */
uint64_t timetick_get_start(void);
/* All ones stands for the counter now; any other value is returned as is. */
uint64_t timetick_convert_now(uint64_t ticks);
/* Sleep-clock ticks to system ticks (times 586) and back (rounded down). */
uint64_t timetick_sclk_to_ticks(uint32_t sclk);
uint32_t timetick_ticks_to_sclk(uint64_t ticks);
