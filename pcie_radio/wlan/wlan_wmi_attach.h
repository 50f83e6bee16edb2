/*
 * The WMI layer's attach to the WLAN device of the PCIe-radio image
 * (source wlan_wmi_attach): WLAN main init attaches the WMI-layer context
 * (the device and its per-device WMI block) and the offload manager, which
 * keeps the offload modules that registered (by module id) and the two
 * management-frame hooks main init installs: the receive hook sees each
 * management frame handed to the offloads first, the transmit-completion
 * hook each completion of a frame the offloads sent.
 *
 * Each WLAN start takes the contexts afresh from the soc arena.  Written on the platform thread before any
 * WLAN thread exists; read on "WLAN BE" afterwards.
 */
#pragma once

#include <cstdint>

struct wlan_dev;

#define WLAN_OFFLDMGR_MODULES 16u

/* 0: the frame goes on to the host, non-zero: an offload took it. */
typedef uint32_t (*wlan_offldmgr_rx_hook)(void *ctx, const uint8_t *frame, uint32_t len);
typedef void (*wlan_offldmgr_txcomp_hook)(void *ctx, uint32_t status);

struct wlan_offldmgr {
    uint32_t module_ids[WLAN_OFFLDMGR_MODULES];
    uint32_t module_count;
    wlan_offldmgr_rx_hook rx_hook;
    wlan_offldmgr_txcomp_hook txcomp_hook;
};

struct wlan_wmi_block {
    uint32_t cmds_handled;
};

struct wlan_wmi_ctx {
    wlan_dev *dev;
    wlan_wmi_block *block;
    wlan_offldmgr *offldmgr;
};

/* Attaches the three to dev and returns the WMI-layer context. */
wlan_wmi_ctx *wlan_wmi_attach(wlan_dev *dev);
wlan_offldmgr *wlan_offldmgr_get(void);
/* Registers offload module id (once; a full table refuses it): 0, or -1. */
int wlan_offldmgr_module_register(uint32_t id);
bool wlan_offldmgr_module_registered(uint32_t id);
void wlan_offldmgr_mgmt_hooks_set(wlan_offldmgr_rx_hook rx, wlan_offldmgr_txcomp_hook txcomp);
