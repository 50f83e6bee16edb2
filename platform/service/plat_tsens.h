/*
 * The integrated chip's temperature sensors as the platform reads them:
 * per sensor three status words (bit 21 valid, low 12 bits the signed
 * temperature in tenths of a degree) and the global valid flag.  The
 * words are the platform's; tests set them.
 */
#pragma once

#include <cstdint>

#define PLAT_TSENS_SENSORS 16u
#define PLAT_TSENS_READINGS 3u
#define PLAT_TSENS_VALID_BIT (1u << 21)

/* Status word r of sensor s (0 outside the sensors). */
uint32_t plat_tsens_status(uint32_t s, uint32_t r);
/* The flag that makes every status word count as valid. */
uint32_t plat_tsens_global_valid(void);
/* Test seams: a status word, the global flag, all words back to 0. */
void plat_tsens_set(uint32_t s, uint32_t r, uint32_t word);
void plat_tsens_set_global_valid(uint32_t v);
void plat_tsens_forget(void);
