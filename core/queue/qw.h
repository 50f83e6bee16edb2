/*
 * Quad words: unsigned 64-bit values kept as two 32-bit words, low word
 * first (little-endian), at any byte address.
 *
 * The time-conversion code keeps its timestamps this way.  Arithmetic is
 * exact modulo 2^64.  A quad word that is not word-aligned is read and
 * written byte by byte, with the same result as an aligned one.  A null
 * pointer stops the protection domain; nothing else can fail.  No shared
 * state: any thread.
 */
#pragma once

#include <cstdint>

typedef uint32_t qword[2];

void qw_set(uint32_t *qw, uint32_t hi, uint32_t lo);
uint32_t qw_hi(const uint32_t *qw);
uint32_t qw_lo(const uint32_t *qw);
/* qw1 = qw2 */
void qw_equ(uint32_t *qw1, const uint32_t *qw2);
void qw_inc(uint32_t *qw, uint32_t addend);
void qw_dec(uint32_t *qw, uint32_t decrement);
void qw_add(uint32_t *sum, const uint32_t *addend, const uint32_t *adder);
void qw_sub(uint32_t *difference, const uint32_t *subtrahend, const uint32_t *subtractor);
/* product = low 64 bits of multiplicand * multiplier */
void qw_mul(uint32_t *product, const uint32_t *multiplicand, uint32_t multiplier);
/* quotient = dividend / divisor; returns the remainder cut to 16 bits.
 * A zero divisor stops the domain (the target would trap). */
uint16_t qw_div(uint32_t *quotient, const uint32_t *dividend, uint32_t divisor);
/* quotient = dividend >> n; returns the low n bits of the dividend's low
 * word, cut to 16 bits.  A shift of 64 or more leaves 0. */
uint16_t qw_div_by_power_of_2(uint32_t *quotient, const uint32_t *dividend, unsigned short n);
/* 1, -1 or 0 as qw1 is above, below or equal to qw2 (unsigned). */
int32_t qw_cmp(const uint32_t *qw1, const uint32_t *qw2);
/* Left by n when n > 0, logically right by -n when n < 0; a shift of 64
 * or more either way leaves 0. */
void qw_shift(uint32_t *shifticand, int32_t n);
