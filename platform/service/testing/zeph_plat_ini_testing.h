/*
 * Test seams of zeph_plat_ini: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "platform/service/zeph_plat_ini.h"

/* Forgets any download in progress and the last values (tests, and a
 * service that starts over). */
void zeph_plat_ini_reset(void);
