/*
 * Test seams of sched_algo: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "sched/sched_algo.h"

void sched_algo_round_rec_reset(void);
