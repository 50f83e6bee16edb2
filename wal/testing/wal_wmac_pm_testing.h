/*
 * Test seam of wal_wmac_pm: the reset for the tests, fuzz targets and
 * benchmarks that run it many times in one process.
 */
#pragma once

#include "wal/wal_wmac_pm.h"

/* Every pdev's context back to idle with nothing read. */
void wal_wmac_pm_reset(void);
