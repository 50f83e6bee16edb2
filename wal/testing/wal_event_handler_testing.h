/*
 * Test seams of wal_event_handler: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_event_handler.h"

/* Frees every slot (tests). */
void wal_event_handler_reset(void);
