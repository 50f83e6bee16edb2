/*
 * The thermal commands: the three-entry WMI table and the thermal unit
 * test.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;
struct wlan_vdev;
struct wmi_parsed_ent;
struct wmi_dispatch_tbl;

#define WLAN_THERMAL_CMDS 3u
#define WLAN_THERMAL_UT_TEMP 13u   /* {13, enable, temperature} */
#define WLAN_THERMAL_UT_ENABLE 14u /* {14, enable} */

/* Links the table {0x1d017, 0x1d00a, 0x16011} (execution mode 1) into the
 * dispatch list (the WLAN start-up, platform thread). */
void wlan_thermal_wmi_register(wlan_ctx *dev);
wmi_dispatch_tbl *wlan_thermal_wmi_tbl_get(void);
/* The table's one handler ("WLAN RT0"): 0x1d017 goes to the WAL thermal
 * module; 0x1d00a and 0x16011 are accepted and change nothing. */
void dispatch_wlan_thermal_cmds(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* The vdev unit test's thermal sub-commands: args[0] is the sub-command,
 * nargs counts it.  0, or 14 when refused. */
int wlan_thermal_unit_test(wlan_vdev *vdev, uint32_t nargs, const uint32_t *args);
