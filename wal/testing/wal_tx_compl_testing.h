/*
 * Test seams of wal_tx_compl: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_tx_compl.h"

void tx_send_kickout_cfg_reset(void);
