/*
 * Test seams of cmnos_dbglog_buf: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "platform/cmnos/cmnos_dbglog_buf.h"

/* Forgets the cached address (tests; the image never calls it). */
void cmnos_dbglog_buf_reset(void);
