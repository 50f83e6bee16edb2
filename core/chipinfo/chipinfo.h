/*
 * The host chip's hardware version word, read through the chip-information
 * driver's radio method.
 */
#pragma once

#include <cstdint>

/* The hardware version word as the driver answers it (every call asks the
 * driver; callers keep what they need). */
uint32_t chipinfo_get(void);
