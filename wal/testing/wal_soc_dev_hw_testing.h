/*
 * Test seams of wal_soc_dev_hw: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_soc_dev_hw.h"

void wal_pdev_tx_stats_reset(void);
/* Restores the record's defaults (inactive, period 10 ms, no MAC). */
void wal_unit_test_rec_reset(void);
