/*
 * The device's WMI commands: registration of the WMI init table and of the
 * device command tables, and the WMI init command's handler.
 */
#pragma once

#include <cstdint>

#include "hostif/wmi/wmi_dispatch.h"

struct wlan_ctx;

#define WMI_INIT_CMDID 0x1u

/* Registers the WMI init table (command 0x1, execution mode 0) and sets
 * the device's services 77, 120, 220, 235, 322 and 330, in that order.
 * Called once by the WLAN start-up. */
void wlan_pdev_wmi_register(wlan_ctx *dev);

/* The WMI init command's handler (execution mode 0, on "WLAN RT0"). */
void wlan_wmi_init_cmd_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* How many WMI init commands have arrived. */
uint32_t wlan_wmi_init_cmd_count(void);
/* The WMI init table (for tests that walk the dispatch list). */
wmi_dispatch_tbl *wlan_wmi_init_tbl_get(void);
