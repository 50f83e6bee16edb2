/*
 * Test seams of hif: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "hostif/hif/hif.h"

void hif_dma_copy_log_reset(void);
