/*
 * Test seam of bss_color_offload_int: the reset that forgets the contexts
 * as an image start leaves them, for tests that make many devices in one
 * process.
 */
#pragma once

#include "wlan/beacon/bss_color_offload_int.h"

/* Forgets the pool, the list and the scan registration. */
void bss_color_offload_reset(void);
