/*
 * Test seams of wlan_smps: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/offload/wlan_smps.h"

/* Frees every instance and per-vdev record (WLAN off; tests). */
void wlan_smps_virtual_chan_reset(void);

/* Sets the host-forced, configured and firmware-forced modes (tests,
 * other modules). */
void wlan_smps_set_modes(wlan_smps_inst *inst, uint32_t cfg_mode, uint32_t host_forced, uint32_t fw_forced);

/* Instances in use (tests). */
uint32_t wlan_smps_virtual_chan_count(void);
