/*
 * Test seams of hif_ce: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "pcie_radio/platform/hif/hif_ce.h"

/* Back to no instance and an empty table (tests, WLAN stop). */
void hif_ce_reset(void);
