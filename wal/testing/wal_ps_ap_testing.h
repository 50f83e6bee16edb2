/*
 * Test seams of wal_ps_ap: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_ps_ap.h"

/* Forgets the commands, the sleeping stations and the bitmaps (tests, WLAN off). */
void wal_ps_ap_reset(void);
