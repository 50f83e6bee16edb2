/*
 * Test seams of ratectrl: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "sched/ratectrl.h"

/* Empties the pool's book-keeping (WLAN off and tests). */
void rc_node_pool_reset(void);

void rc_posted_reset(void);
void rc_node_init_reset(void);
