/*
 * Test seams of ru_alloc: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "sched/ru_alloc.h"

void ru_alloc_cfg_reset(void);
