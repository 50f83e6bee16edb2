/*
 * Test seams of wmi_flow_ctrl: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "hostif/wmi/wmi_flow_ctrl.h"

/* Forgets holds, refusals and in-flight counts (WLAN restart, tests). */
void wmi_flow_ctrl_reset(void);
