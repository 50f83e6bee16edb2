/*
 * Test seams of wal_powersave_sta: what the tests, fuzz targets and benchmarks that
 * run it many times in one process read and reset.
 */
#pragma once

#include "wal/wal_powersave_sta.h"

/* Contexts in use (tests). */
uint32_t wal_ps_sta_ctx_count(void);
