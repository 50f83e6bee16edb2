/*
 * Offload manager: the hooks through which offloads see WMI traffic.
 *
 * Only the WMI event hook registration exists so far.  Called once from
 * the WMI service set-up on the thread that runs it; the hook itself runs
 * on every thread that sends an event from outside "WLAN_HIF".
 *
 * Locking rule: none; registration happens before events flow.
 */
#pragma once

#include <cstdint>

#include "hostif/wmi/wmi_svc.h"

/* Installs hook as the WMI event send hook; name tells the registrant
 * (3: the HIF event back-pressure).  0, or -1 before the WMI service
 * exists. */
int offldmgr_register_wmi_hook(uint32_t name, wmi_send_hook_fn hook);
/* The name of the installed hook (0 when none). */
uint32_t offldmgr_wmi_hook_name(void);

struct wlan_ctx;
/* The offload manager's module init (WLAN module init, "WLAN RT0"):
 * its lists, synchronisation objects and thread messages 1 and 87. */
void offldmgr_init(wlan_ctx *dev);
/* Non-zero once offldmgr_init has run. */
uint32_t offldmgr_is_init(void);
