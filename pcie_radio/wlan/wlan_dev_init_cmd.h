/*
 * The WMI init processing of the PCIe-radio image (source
 * wlan_dev_init_cmd): the host's WMI init command (id 1) turns the host's
 * resource configuration into the firmware's, runs the module init once
 * per WLAN start, applies the host's MSDU-queue mapping to every pdev,
 * loads the regulatory rules, sends the ready event, initialises the
 * binary log once, reports that no INI item table exists and arms the WMI
 * link monitor.
 *
 * The command is host data and untrusted: its TLVs are walked inside their
 * lengths; a resource TLV shorter than 336 bytes is read as far as it goes
 * (the missing words read 0); the configuration is checked before
 * anything is sized from it (vdev count 0 or above WLAN_DEV_MAX_VDEVS, w63
 * or w81 above this image's limits, a peer-key or TID count beyond
 * 32 bits) and a refused one gets a ready event with status
 * WLAN_RES_CFG_INVALID and nothing attached.  A later WMI init of the same
 * WLAN start attaches nothing and reports the first one's status.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/wlan/wlan_dev.h"

/* The fixed TLV's word (after its header) whose bit 0 gives the host's
 * MSDU-queue entries to the first pdev only. */
#define WLAN_INIT_FIXED_PER_PDEV_WORD 6u
#define WLAN_MSDUQ_MAX_HOST 8u

/* The command as the handler parsed it (pointers into the command). */
struct wlan_init_cmd {
    const uint8_t *res; /* the resource TLV's value (word 1 on) */
    uint32_t res_len;
    const uint8_t *chunks;
    uint32_t n_chunks;
    const uint8_t *hw_mode;
    uint32_t hw_mode_len;
    const uint8_t *freq;
    uint32_t n_freq;
    const uint8_t *msduq; /* 8-byte entries */
    uint32_t n_msduq;
    uint32_t per_pdev;
};

/* Walks the command's TLVs; false when the stream is malformed. */
bool wlan_init_cmd_parse(const uint8_t *data, uint32_t len, wlan_init_cmd *out);
/* The WMI dispatcher's handler of command 1. */
int wlan_init_cmd_handler(void *ctx, uint32_t id, const uint8_t *data, uint32_t len);

/* Fills dev's resource configuration from the host words (dev->host_res);
 * 0, or WLAN_RES_CFG_INVALID with nothing changed but the saved words. */
uint32_t wlan_resource_config_fill(wlan_dev *dev);
void wlan_dev_init_cmd_process(wlan_dev *dev, const wlan_init_cmd *cmd);
void wlan_apply_pdev_htt_msdu_mapping(wlan_dev *dev, const uint8_t *entries, uint32_t count, uint32_t per_pdev);
/* The ready event; false without an event buffer (error trace). */
bool wlan_ready_event_send(wlan_dev *dev, uint32_t status);

/* The AFC deployment status of the last WMI init. */
extern uint32_t wlan_afc_deployment_status;
/* The WMI link monitor's record. */
struct wlan_wmi_link_mon {
    uint32_t state[2];
    uint16_t period_a, period_b;
    void (*on_a)(void);
    void (*on_b)(void);
    uint32_t enabled;
};
extern wlan_wmi_link_mon wlan_wmi_link_monitor;
