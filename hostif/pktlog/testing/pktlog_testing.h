/*
 * Test seams of pktlog: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "hostif/pktlog/pktlog.h"

/* Forgets the context's counters and the handler state (tests). */
void pktlog_reset(void);

/* Forgets the context itself, as before pktlog_init: the next init lays a
 * new one in the soc arena of its time (tests that re-lay the arena). */
void pktlog_forget(void);

/* Forgets the on/off algorithm's samples, averages and state and the
 * buffer list with its consumer (tests). */
void wal_soc_pkt_info_algo_reset(void);
