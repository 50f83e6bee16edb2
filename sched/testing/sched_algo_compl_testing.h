/*
 * Test seams of sched_algo_compl: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "sched/sched_algo_compl.h"

void sched_compl_cfg_reset(void);
