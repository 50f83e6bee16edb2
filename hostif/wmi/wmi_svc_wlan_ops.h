/*
 * The WLAN layer's calls the WMI service makes (wmi_svc_wlan_ops): its
 * attach to the WLAN device, the offload manager's event hook, the
 * recovery test's RSSI monitor clients and its multi-link recovery mode.
 * The WLAN layer defines the table (wlan/wmi/wlan_wmi_svc_ops.cpp); each
 * entry runs on the caller's thread.
 */
#pragma once

#include <cstdint>

#include "hostif/wmi/wmi_svc.h"

struct wmi_svc_wlan_ops {
    /* The service attaches to the WLAN device context dev (null: none):
     * the device marks the service attached and keeps owner. */
    void (*attach)(void *dev, void *owner);
    /* Registers hook under name as a filter of every event the offload
     * manager sends; 0, or non-zero when its list is full. */
    int (*event_hook_register)(uint32_t name, wmi_send_hook_fn hook);
    /* Registers the recovery test's threshold byte (side
     * WMI_RECOVERY_RSSI_LOW or _HIGH) as the host's client on the RSSI
     * monitor of every station vdev; a crossing disarms that side here
     * (wmi_recovery_rssi_disarm) and in the vdev's monitor. */
    void (*recovery_rssi_monitor_arm)(uint32_t side, uint8_t value);
    /* The multi-link recovery mode the recovery test's type selects
     * (WMI_RECOVERY_TEST_MLO_*). */
    void (*mlo_recovery_mode_set)(uint32_t type);
};

extern const wmi_svc_wlan_ops g_wmi_svc_wlan_ops;
