/*
 * Test seams of platform_host_access: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "platform/debug/platform_host_access.h"

/* Forgets the whitelist (tests). */
void plat_breldiag_reset(void);
