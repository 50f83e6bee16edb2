/*
 * Test seams of wlan_module_init: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_module_init.h"

/* Forgets the run so that a fresh device context can be set up (the image
 * never does: the module init runs once per image). */
void wlan_module_init_reset(void);
