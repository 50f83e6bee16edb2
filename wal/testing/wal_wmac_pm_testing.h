/*
 * Test seams of wal_wmac_pm: what the tests, fuzz targets and benchmarks that
 * run it many times in one process read and reset.
 */
#pragma once

#include "wal/wal_wmac_pm.h"

/* Calls so far (tests). */
uint32_t wal_wmac_pm_hook_calls(void);
/* Every pdev's context back to idle with nothing read. */
void wal_wmac_pm_reset(void);
