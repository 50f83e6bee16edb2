/*
 * Test seams of htt_tgt_tx: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "hostif/htt/htt_tgt_tx.h"

/* Forgets the state (tests). */
void htt_tgt_tx_reset(void);
