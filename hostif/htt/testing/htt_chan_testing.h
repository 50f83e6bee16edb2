/*
 * Test seams of htt_chan: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "hostif/htt/htt_chan.h"

/* Forgets the rings and the channel state (tests; ring memory is not
 * freed). */
void htt_tgt_chan_reset(void);
