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

/* What the log senders were given, for tests that watch before the host. */
struct wmi_dbglog_call {
    wlan_log_done_fn_t done;
    wlan_log_buf_desc *desc;
    uint32_t bytes;
    uint32_t dropped;
};
typedef void (*wmi_dbglog_observer_t)(const wmi_dbglog_call *call);
typedef void (*wmi_flush_observer_t)(uint32_t reason, uint32_t wire_reason);
void wmi_dbglog_observer_set(wmi_dbglog_observer_t fn);
void wmi_flush_observer_set(wmi_flush_observer_t fn);
