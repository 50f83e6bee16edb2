/*
 * The MAC's timing and memory set-up at a full reset: the timing record
 * of a band, the memory initialisation, the timing registers in clock
 * cycles, the MAC's byte and descriptor tables and the per-block count
 * values.  Offsets are from the register block the caller passes.
 */
#pragma once

#include <cstdint>

/* The timing record: 18 words; words 6, 10 and 12 hold single-precision
 * floats (their bit patterns). */
constexpr uint32_t WHAL_TIMING_WORDS = 18u;
struct whal_timing_params {
    uint32_t w[WHAL_TIMING_WORDS];
};
constexpr uint32_t WHAL_TIMING_POLL_READS = 10000u;

/* 1, or -1 for a band above 2 (the record untouched). */
int32_t whal_timing_params_fill(uint32_t band, whal_timing_params *record);
/* 1, or -1 when the done bit does not appear within the poll reads. */
int32_t whal_reset_ram_init(uint32_t block);
void whal_reset_byte_tables_fill(uint32_t block);
/* 1 when done; -1 for a band above 2 (nothing written) or a memory
 * initialisation that does not finish. */
int32_t whal_reset_timing_init(uint32_t block, uint32_t band, whal_timing_params *record);
/* µs x clock in single precision into a field of field_max: not a number
 * gives field_max; a product below 0 gives 0 and one above the field its
 * maximum. */
uint32_t whal_us_to_cycles(float us, float clock, uint32_t field_max);
