/*
 * The WMI layer's module record of the PCIe-radio image (source wlan_wmi):
 * WLAN main init fills wmi_module_desc once per WLAN start (the WMI-ready
 * flag, the configuration record and the three operations) and runs its
 * init, which sets up the recovery-delay timer unarmed.
 *
 * The recovery-delay timer fires on the thread that armed it: its handler
 * marks the record fired and, when the recovery test type is 1, stops the
 * image through the assertion path (source "wlan_wmi").  The completion
 * operation hands a frame the host sent back to the management path; a
 * null frame records an error trace and nothing else.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/platform/cmnos/cmnos_timer.h"

struct wmi_module_cfg {
    uint32_t words[4];
};

struct wmi_module_ops {
    uint32_t (*query)(void);
    void (*rx_complete)(void *frame);
    void (*init)(void);
};

struct wmi_module_rec {
    volatile uint32_t *ready;
    wmi_module_cfg cfg;
    wmi_module_ops ops;
};

extern wmi_module_rec wmi_module_desc;

/* The recovery test's record: the last test type, the fired flag, the
 * delay timer. */
struct wlan_wmi_recovery_rec {
    uint32_t type;
    uint32_t fired;
    cmnos_timer timer;
};
extern wlan_wmi_recovery_rec wlan_wmi_recovery;

uint32_t wlan_wmi_query_op(void);
void wlan_wmi_rx_complete_op(void *frame);
void wlan_wmi_module_init_op(void);
void recovery_delay_timer_handle(cmnos_timer *timer, void *arg);
/* Fills wmi_module_desc: the WMI-ready flag, a cleared configuration and
 * the three operations. */
void wlan_wmi_module_desc_fill(volatile uint32_t *ready);

/* The management path's completion of a frame the host returned; this
 * image's management path keeps no frames of its own yet, so it counts
 * them. */
void wlan_mgmt_rx_complete_from_host(void *frame);
extern uint32_t wlan_mgmt_rx_host_completed;
