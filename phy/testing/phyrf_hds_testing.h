/*
 * Test seams of phyrf_hds: what the tests, fuzz targets and benchmarks that
 * run it many times in one process read and reset.
 */
#pragma once

#include "phy/phyrf_hds.h"

/* Puts every PHY's reset state back to its start values (tests). */
void phyrf_reset_state_init(void);
