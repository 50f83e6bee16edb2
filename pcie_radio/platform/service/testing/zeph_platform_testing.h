/*
 * Test seams of zeph_platform: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "pcie_radio/platform/service/zeph_platform.h"

/* Back to the state at load (tests). */
void wlfw_state_reset(void);
