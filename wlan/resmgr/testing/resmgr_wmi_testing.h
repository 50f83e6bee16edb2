/*
 * Test seams of resmgr_wmi: what the tests, fuzz targets and benchmarks that
 * run it many times in one process read and reset.
 */
#pragma once

#include "wlan/resmgr/resmgr_wmi.h"

/* The command table (tests). */
wmi_dispatch_tbl *resmgr_wmi_tbl_get(void);
