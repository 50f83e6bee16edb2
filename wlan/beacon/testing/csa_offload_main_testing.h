/*
 * Test seam of csa_offload_main: the reset that forgets the contexts and
 * the device-wide state as an image start leaves them.
 */
#pragma once

#include "wlan/beacon/csa_offload_main.h"

void wlan_csa_offload_reset(void);
