/*
 * Test seams of wmi_svc: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "hostif/wmi/wmi_svc.h"

/* Forgets the context and the service's records (WLAN off; tests).  Arena
 * memory is not given back. */
void wmi_svc_reset(void);

void wmi_recovery_rssi_reset(void);

/* Installs a context built elsewhere (tests); null forgets it. */
void wmi_svc_ctx_set(wmi_svc_ctx *ctx);
