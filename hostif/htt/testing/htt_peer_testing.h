/*
 * Test seams of htt_peer: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "hostif/htt/htt_peer.h"

void htt_peer_stats_reset(void);
