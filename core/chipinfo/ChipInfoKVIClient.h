/*
 * Chip-information client: the image's calls on the root domain's
 * chip-information driver "ChipInfo".
 *
 * Seventeen queries, one per KVI method 256 to 272; the platform reads the
 * chip identification through method 257, the radio code through 272 (and
 * keeps its lower 16 bits).  Every call returns the invocation's result
 * unchanged.  The first call opens the driver for the life of the image; a
 * failed open stops the protection domain.
 */
#pragma once

#include <cstdint>

enum {
    CHIPINFO_KVI_FIRST = 256,
    CHIPINFO_KVI_CHIP_ID = 257,
    CHIPINFO_KVI_RADIO = 272,
    CHIPINFO_KVI_LAST = 272,
};

/* Invokes chip-information method 256..272.  Methods 258, 260, 261 and 263
 * pass a and b in that order; the others pass no words (a and b are
 * ignored).  A method outside the range gives -1 without a call. */
int32_t ChipInfo_Invoke(uint32_t method, uint32_t a, uint32_t b);

/* The shared KVI handle: 0 until the first call opened it. */
extern int32_t ChipInfo_KviHandle;
