/*
 * Test seams of sched_algo_trigger: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "sched/sched_algo_trigger.h"

/* Puts the settings back to their defaults (start-up and tests). */
void sched_algo_cfg_reset(void);
