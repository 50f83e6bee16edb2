/*
 * Test seams of phy_dev: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "phy/phy_dev.h"

void phy_dev_feature_reset(void);
