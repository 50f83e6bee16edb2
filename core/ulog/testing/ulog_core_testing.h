/*
 * Test seams of ulog_core: what tests, fuzz targets and benchmarks use to
 * look into the module or put it back as an image start leaves it.
 */
#pragma once

#include "core/ulog/ulog_core.h"

/* Forgets every log (tests only; logs live for the image's life). */
void ulog_reset_for_test(void);
