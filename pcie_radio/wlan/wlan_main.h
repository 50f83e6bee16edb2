/*
 * The WLAN main init of the PCIe-radio image (source wlan_main): lays the
 * WAL's first globals and the channel change's hardware context, creates
 * the WLAN device with its service bits, empties the management buffers'
 * quota manager, makes HTC and WMI, attaches the WMI layer and the offload
 * manager, the local frames and the management buffers' context,
 * registers the WMI tables this image serves (the WMI init command, the
 * pdev tables, then every module's in its order, wlan_main_modules.h),
 * sets the service bits the service-ready events announce and creates the
 * WLAN threads from the thread table.  Runs once per WLAN start on the
 * platform thread, before any WLAN thread exists.
 *
 * wlan_htc_setup_complete runs on WLAN_HIF when the host's HTC set-up is
 * complete: service available (3), service ready (1), the extension
 * (0x4009) when service 77 is set and the second extension (0x4022) when
 * service 220 is; then WMI is ready (wlan_wmi_ready 1).  With service 77
 * set and no extension buffer it records an error trace and stops there,
 * WMI not ready.
 */
#pragma once

#include <cstdint>

struct wlan_dev;

extern volatile uint32_t wlan_wmi_ready;

void wlan_main_init(void);
void wlan_htc_setup_complete(wlan_dev *dev);
/* Routes the interrupts the WLAN threads serve (cmnos_intr_route_tbl):
 * 0 and 16 to WLAN RT0 (bits 3, 0), 14 and 42 to WLAN BE (bits 0, 3), 10
 * to thread 3 (bit 1); every other id stays unrouted. */
void wlan_intr_routes_init(void);
/* The WMI init command, the multiple pdev/vdev parameter command
 * (0x1D01F) and the pdev table, and their services. */
void wlan_pdev_wmi_register(void);
