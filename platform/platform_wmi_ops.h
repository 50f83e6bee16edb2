/*
 * The host interface's WMI calls the platform's modules make: the debug
 * log and the latency profile register their command tables, the latency
 * profile takes, fills and sends its report event, and the debug log hands
 * its buffers to the log-event sender and reports its flushes.  The image composes the table from
 * WMI's functions (images/wlanfw_int/platform_init_ops.cpp); tests replace
 * rows through g_plat_wmi_ops and put back g_plat_wmi_ops_default.
 */
#pragma once

#include <cstdint>

#include "platform/log/dbglog.h"
#include "types/wmi_dispatch_tbl.h"
#include "types/wmi_evt_buf.h"
#include "types/wmi_ids.h"

struct plat_wmi_ops {
    /* Appends a command table to the ones WMI searches. */
    void (*cmds_register)(wmi_dispatch_tbl *tbl);
    /* An event buffer of class cls for size payload bytes, or null. */
    wmi_evt_buf *(*evt_alloc)(uint32_t cls, uint32_t size, uint32_t flags);
    /* An event that spans several buffers, its payload at data, or null. */
    wmi_evt_buf *(*evt_alloc_large)(uint32_t size);
    /* Sends the event with len payload bytes. */
    void (*evt_send)(wmi_evt_buf *evt, uint32_t event_id, uint32_t len);
    /* Sends one log buffer of bytes bytes; done gives it back. */
    wlan_log_send_fn_t log_send;
    /* Tells the host a flush for reason is complete, in the log's event
     * buffer evt_buf. */
    void (*log_flush_complete)(uint32_t reason, uint8_t *evt_buf);
};
extern plat_wmi_ops g_plat_wmi_ops;
extern const plat_wmi_ops g_plat_wmi_ops_default;
