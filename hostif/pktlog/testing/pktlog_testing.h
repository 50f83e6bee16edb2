/*
 * Test seams of pktlog: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "hostif/pktlog/pktlog.h"

/* Forgets the context's counters and the handler state (tests). */
void pktlog_reset(void);
