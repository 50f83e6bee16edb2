/*
 * Test seams of zeph_plat_handlers: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "platform/service/zeph_plat_handlers.h"

/* Ends any transfer (tests; the image never calls it). */
void wlfw_file_xfer_reset(void);
