/*
 * Test seams of sched_algo_hold: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "sched/sched_algo_hold.h"

void sched_algo_hold_cfg_reset(void);
