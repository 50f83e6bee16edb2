/*
 * Test seam of wlan_pps: the reset that puts the device's records back as
 * an image start leaves them, for tests that make many devices in one
 * process.
 */
#pragma once

#include "wlan/powersave/wlan_pps.h"

/* Forgets the pool and the list. */
void wlan_pps_reset(void);
