/*
 * The WLAN modules' registrations that WLAN main init of the PCIe-radio
 * image runs after the pdev tables (source wlan_main_modules): in one fixed
 * order, the service bits each module offers, its WMI command tables and
 * its thread-comm handlers (the vdev manager's stop-down-delete steps,
 * messages 8 and 36).
 *
 * The modules whose commands this image does not carry out yet (vdev,
 * peer, scan, management transmit, the offloads) register a handler that
 * accepts each command of its table and leaves it; their tables and
 * services are in place, so the host sees them routed and announced.
 * The offload manager (wlan_wmi_attach.h) gets its two management-frame
 * hooks here, and the beacon offload its module id (11).
 *
 * Runs once per WLAN start on the platform thread, before any WLAN thread
 * exists; nothing here is locked.
 */
#pragma once

#include <cstdint>

struct wlan_dev;

#define WLAN_OFFLD_MODULE_BEACON 11u
#define WLAN_MSG_VDEV_OFFLOAD_STOP_DOWN_DEL 8u
#define WLAN_MSG_VDEV_RT_STOP_DOWN_DEL 36u

/* Every registration of the order, on dev. */
void wlan_main_modules_register(wlan_dev *dev);

/* The modules' own registrations, each called from the order above. */
void wlan_peer_init(void);
void wlan_mgmt_tx_wmi_register(void);
void wlan_beacon_offload_attach(wlan_dev *dev);
void wlan_regdb_register(wlan_dev *dev);
void wlan_csa_wmi_register(wlan_dev *dev);
uint32_t wlan_traffic_monitor_init(wlan_dev *dev);

/* The thread-comm handlers of messages 8 and 36: {vdev id}; no vdev of the
 * id exists in this image yet, so each only counts its call. */
void wlan_vdev_offload_stop_down_del(void *arg, uint64_t vdev_id, uint64_t, uint64_t);
void wlan_vdev_rt_stop_down_del(void *arg, uint64_t vdev_id, uint64_t, uint64_t);
extern uint32_t wlan_vdev_stop_down_del_calls[2];
