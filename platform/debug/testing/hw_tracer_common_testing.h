/*
 * Test seams of hw_tracer_common: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "platform/debug/hw_tracer_common.h"

/* For tests: forgets the download, the parse and the memory. */
void hw_tracer_reset(void);
