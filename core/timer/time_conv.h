/*
 * Conversions between the 64-bit diag timestamp (time_type: units of
 * 1.25 ms in bits 16-63, sub-units 0..49151 in bits 0-15), microseconds,
 * milliseconds, seconds and calendar dates counted from 1980-01-06.
 */
#pragma once

#include <cstdint>

#include "core/timer/time_svc.h"

/* A calendar date: month 1-12, day of week 0 = Monday. */
struct time_julian_type {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t day_of_week;
};
static_assert(sizeof(time_julian_type) == 14, "date is seven half-words");

#define TIME_SUBUNITS_PER_UNIT 49152u
#define TIME_SECS_TO_TIMESTAMP 52428800ull /* 800 units per second << 16 */

uint64_t timestamp_to_us(time_type ts);
uint64_t timestamp_to_ms(time_type ts);
time_type ms_to_timestamp(uint64_t ms);
time_type us_to_timestamp(uint64_t us);
time_type secs_to_timestamp(uint32_t secs);
uint32_t timestamp_to_secs(time_type ts);
time_type timestamp_add(time_type a, time_type b);
time_type timestamp_sub(time_type a, time_type b);
/* Adds a count of 19.2 MHz ticks; counts that the fixed-point scaling
 * cannot hold stop the domain. */
time_type timestamp_add_sclk(time_type ts, uint64_t count);

void secs_to_julian(uint32_t secs, time_julian_type *date);
uint32_t julian_to_secs(const time_julian_type *date);
