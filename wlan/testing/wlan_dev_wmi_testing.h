/*
 * Test seams of wlan_dev_wmi: what the tests, fuzz targets and benchmarks that
 * run it many times in one process read and reset.
 */
#pragma once

#include "wlan/wlan_dev_wmi.h"

/* What the commands keep (tests): 1 while suspended; the configured
 * hardware mode index; the soc's packet classification bitmap. */
uint32_t wlan_dev_wmi_suspended(void);
