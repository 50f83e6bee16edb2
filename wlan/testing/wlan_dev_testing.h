/*
 * Test seams of wlan_dev: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_dev.h"

/* Forgets the device context and the service-ready mark (WLAN off; tests).
 * The memory stays with its arena. */
void wlan_dev_ctx_reset(void);
