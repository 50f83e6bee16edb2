/*
 * Bit searches of the WLAN code over 32- and 64-bit maps.
 */
#pragma once

#include <cstdint>

/* Index of the lowest set bit; 32 for zero. */
uint32_t cmnos_lowest_set_bit(uint32_t v);
/* Index of the lowest set bit; 64 for zero. */
uint32_t cmnos_lowest_set_bit64(uint64_t v);
/* For the 64-bit map {hi, lo}: 1 + the index of its n-th set bit, counting
 * from bit 0 and n from 1; 0 when n is 0 or fewer than n bits are set. */
uint32_t cmnos_bitmap_nth_set_end(uint32_t lo, uint32_t hi, uint32_t n);
