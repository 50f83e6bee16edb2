/*
 * The resource manager's WMI commands: the host's enable of dynamic
 * home-channel scheduling (0x21001), its channel-time quotas (0x21002) and
 * channel latencies (0x21003); and the quota-changed event (0x21001).
 */
#pragma once

#include "types/wmi_ids.h"
#include <cstdint>

struct wlan_ctx;
struct wmi_parsed_ent;
struct wmi_dispatch_tbl;

#define WMI_RESMGR_CMDS 3u

#define WMI_SERVICE_RESMGR 39u

/* Entries a quota or latency command may carry. */
#define WMI_RESMGR_MAX_ENTRIES 3u

/* Announces the resource manager's service (39), registers its command
 * table and clears the device's single-scheduler flag; called once by the
 * WLAN start-up. */
void resmgr_wmi_init(wlan_ctx *dev);

/* The table's one handler: (0, id, parsed TLVs, payload length).  Ids
 * outside 0x21001-0x21003 and malformed commands are ignored. */
void resmgr_wmi_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
