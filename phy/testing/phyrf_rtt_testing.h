/*
 * Test seams of phyrf_rtt: what the tests, fuzz targets and benchmarks that
 * run it many times in one process read and reset.
 */
#pragma once

#include "phy/phyrf_rtt.h"

/* The answer of the delay query (tests): ok 0 means it does not answer. */
void phyrf_trx_delay_answer_set(uint32_t ok, int32_t delay);
