/*
 * Test seam of blockack: puts the soc's block-ack state back as its
 * attach leaves it (BA allowed 1, no negotiation context in use, every
 * record returned) without taking a new pool, for the fuzz targets and
 * benchmarks that run it many times in one process.
 */
#pragma once

#include "wal/blockack.h"

void wal_ba_soc_state_reset(void);
