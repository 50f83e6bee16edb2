/*
 * Test seams of htt_h2t: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "hostif/htt/htt_h2t.h"

/* Forgets the flag, the statistics and the table (tests). */
void htt_h2t_reset(void);
