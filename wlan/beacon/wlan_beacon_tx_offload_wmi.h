/*
 * The host's beacon, probe-response and FILS-discovery templates of its
 * access-point vdevs, and the beacon offload control and quiet-setting
 * commands: one dispatch table of five commands (0x7003, 0x7007, 0xD003,
 * 0x700B, 0x700D), registered by the WLAN start-up and run where the
 * dispatcher runs the vdev commands ("WLAN RT0").
 *
 * A template is checked whole before anything is kept: the stated length
 * against the bytes sent, the TIM and switch-count offsets against the
 * length, the EMA word against the device's EMA options, and the element
 * walk.  A refused template changes nothing but the slot's invalid count.
 * No status goes back to the host: refusals leave a log record and, where
 * the command is malformed, an error trace.
 */
#pragma once

#include "types/wmi_ids.h"
#include <cstdint>

struct wlan_vdev;
struct wmi_parsed_ent;
struct wmi_dispatch_tbl;
struct wlan_ctx;
struct bcn_ctxt;

/* Structure tags of the fixed parts and the probe-response information. */
#define WMI_TAG_BCN_TMPL_CMD 0x67u
#define WMI_TAG_PRB_TMPL_CMD 0x68u
#define WMI_TAG_BCN_PRB_INFO 0x69u
#define WMI_TAG_FILS_TMPL_CMD 0x5Au
#define WMI_TAG_BCN_OFFLOAD_CTRL_CMD 0x2B4u
#define WMI_TAG_QUIET_AP_CMD 0x2FCu

/* The command table's handler: dispatches on the command id. */
void wlan_beacon_tx_offload_wmi_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* Registers the table (WLAN start-up, once). */
void wlan_beacon_tx_offload_wmi_register(wlan_ctx *dev);
const wmi_dispatch_tbl *wlan_beacon_tx_offload_wmi_tbl(void);

/* Unit-test command: case = args[0] (at least two arguments).  1 the
 * health-counting switch; 2 a quiet setting {vdev, period, duration,
 * offset, flags} as command 0x700D (six arguments); 3 the MU EDCA debug
 * switch; 4 the HE RTS debug switch; 5 the beacon-offload stop switch; 6
 * the probe-response stop switch. */
void wlan_beacon_tx_offload_unit_test(uint32_t nargs, const uint32_t *args);

/* The module-wide switches the unit test sets and the beacon path reads. */
struct wlan_bcn_offld_switches {
    uint32_t health_count;
    uint32_t mu_edca_dbg;
    uint32_t he_rts_dbg;
    uint32_t bcn_stop;
    uint32_t prb_stop;
};
wlan_bcn_offld_switches *wlan_bcn_offld_switches_get(void);

/* Beacon template commands an access-point vdev of sub-type 8 received
 * (they are only counted). */
uint32_t wlan_beacon_subtype8_count(const wlan_vdev *vdev);

/* The smallest DTIM count of the started vdevs of dev whose bits are set
 * in map (bit per vdev id); 0 when none is below 255. */
uint32_t wlan_beacon_min_dtim_count(const wlan_ctx *dev, uint64_t map);
