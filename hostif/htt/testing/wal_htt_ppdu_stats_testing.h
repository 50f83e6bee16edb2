/*
 * Test seams of wal_htt_ppdu_stats: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "hostif/htt/wal_htt_ppdu_stats.h"

/* Forgets the PPDU words, the staging state and the stream state (tests;
 * arena memory is not freed). */
void wal_htt_ppdu_stats_reset(void);
