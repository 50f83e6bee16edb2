/*
 * Test seams of genpipe: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "hostif/hif/genpipe.h"

/* Forgets every association and every recycled node, for an arena that is
 * set up anew (tests): nodes taken from the old arena must not be reused
 * once its memory holds other records. */
void genpipe_reset(void);
