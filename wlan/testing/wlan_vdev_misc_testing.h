/*
 * Test seams of wlan_vdev_misc: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_vdev_misc.h"

/* Gives every template buffer back (tests). */
void wlan_vdev_fd_tmpl_reset(void);

void wlan_vdev_misc_reset(void);
