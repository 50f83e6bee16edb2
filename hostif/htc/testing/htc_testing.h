/*
 * Test seams of htc: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "hostif/htc/htc.h"

void htc_recv_dispatch_rec_reset(void);
/* Forgets every instance (WLAN off; tests).  Arena memory is not freed. */
void htc_reset(void);
