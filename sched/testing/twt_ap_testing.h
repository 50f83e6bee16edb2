/*
 * Test seams of twt_ap: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "sched/twt_ap.h"

void twt_ap_evt_rec_reset(void);
