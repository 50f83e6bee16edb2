/*
 * Test seams of channel_mgr: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/resmgr/channel_mgr.h"

/* Forgets the class, the CTS-to-self records and the paused-link marks
 * (WLAN off; tests).  Memory stays with its arena. */
void chan_mgr_reset(void);
