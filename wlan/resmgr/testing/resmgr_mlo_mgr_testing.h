/*
 * Test seams of resmgr_mlo_mgr: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/resmgr/resmgr_mlo_mgr.h"

void mlomgr_reset(void);
