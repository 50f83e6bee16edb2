/*
 * The device's WMI init processing: the host's resource configuration, the
 * module init, the per-MAC MSDU-queue mapping, the regulatory init, the
 * ready, soc-entry and spectral-capability events, the debug-log service
 * and the INI print.
 */
#pragma once

#include "types/wmi_ids.h"
#include <cstdint>

#include "types/wlan_res_cfg.h"
#include "types/wmi_ready_layout.h"

struct wlan_ctx;
struct wlan_module_init_args;
struct wmi_parsed_ent;
struct wal_pdev;

#define WMI_READY_BUILD_ID 0x20261217u
#define WMI_SOC_ENTRY_BYTES 204u
#define WMI_SOC_ENTRY_FIXED_TAG 0x433u
#define WMI_SOC_ENTRY_TAG 0x434u
#define WMI_SOC_ENTRIES 24u
/* Spectral capabilities: a fixed TLV {active PHY count}, then an array of
 * per-PHY records {PHY id, lowest MHz, highest MHz}. */
#define WMI_SPECTRAL_CAPS_FIXED_TAG 0x3F0u
#define WMI_SPECTRAL_CAPS_PHY_TAG 0x3F1u
#define WMI_SPECTRAL_MAX_PHYS 10u

/* The WMI init command's TLVs in the parsed-command table. */
#define WMI_INIT_TLV_FIXED 0u
#define WMI_INIT_TLV_RES_CFG 1u
#define WMI_INIT_TLV_HOST_PARAMS 2u
#define WMI_INIT_TLV_HW_MODE 3u
#define WMI_INIT_TLV_BAND_TO_MAC 4u
#define WMI_INIT_TLV_MSDUQ_MAP 5u
#define WMI_INIT_TLVS 6u

/* MSDU-queue mapping of one MAC. */
#define WLAN_MSDUQ_ENTRIES 8u
#define WLAN_MSDUQ_NONE 0xFFu         /* map entry: no flow-queue type */
#define WLAN_MSDUQ_REV_NONE 8u        /* reverse entry: no MSDU queue */
#define HTT_MSDU_QTYPE_MAX 8u

/* Where the WMI init stands. */
#define WLAN_DEV_INIT_NONE 0u
#define WLAN_DEV_INIT_DONE 1u         /* ready sent with status 0 */
#define WLAN_DEV_INIT_FAILED 2u       /* ready sent with an error status */

/* Runs the host's WMI init command (on "WLAN RT0"). */
void wlan_dev_init_cmd_process(wmi_parsed_ent *tlvs);

/* State of the WMI init and the status the ready event reported. */
uint32_t wlan_dev_init_state(void);
uint32_t wlan_dev_init_status(void);
/* Copy of the host's resource configuration and the commands processed. */
const uint8_t *wlan_dev_init_res_cfg_copy(void);
uint16_t wlan_dev_init_cmd_count(void);
/* Flags the host-support word set: AFC enabled, 320 MHz radar. */
extern uint32_t g_wlan_afc_enable;
extern uint32_t g_wlan_radar_320m;

/*
 * Builds one MAC's MSDU-queue map (msduq_idx_to_flowq_type) and its
 * reverse (flowq_type_to_msduq_idx) in its WAL pdev.  entries: count host
 * records of 8 bytes {TLV header, word: bits 0-7 MSDU-queue index, bits
 * 8-15 flow-queue type}, or null; without them the pdev's default mapping
 * is copied (the image stops when there is none).  swap23: entries 2 and 3
 * become 0 and 1 when both are unset.
 */
void wlan_msduq_map_build(wal_pdev *pdev, const uint8_t *entries, uint32_t count, bool swap23);

/* The firmware INI items, when an INI file provided them. */
struct wlan_ini_iteminfo {
    char name[44];
    int16_t *value;
};
#define WLAN_INI_ITEMS 63u
extern wlan_ini_iteminfo *g_ini_iteminfo;
/* Logs the roaming INI items (or that there is no table). */
void wlan_ini_print_items(void);

/* Neighbours of the processing; tests stand in for them.  null restores
 * the defaults (wlan_module_init). */
struct wlan_dev_init_ops {
    uint32_t (*module_init)(wlan_ctx *dev, const wlan_module_init_args *args);
};
void wlan_dev_init_ops_set(const wlan_dev_init_ops *ops);
