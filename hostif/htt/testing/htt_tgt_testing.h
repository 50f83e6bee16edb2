/*
 * Test seams of htt_tgt: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "hostif/htt/htt_tgt.h"

/* Forgets the context and every table (tests; arena memory is not freed). */
void htt_tgt_reset(void);
