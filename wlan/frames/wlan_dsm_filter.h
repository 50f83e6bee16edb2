/*
 * The BSSID disallow list: access points the station side must not
 * connect or roam to for a while, each with its retry delay, an optional
 * RSSI threshold and the entry's source and reason.
 *
 * The host replaces the list (0x4038, through the pdev command handler);
 * rows the firmware added itself (the connection code sets their bit)
 * survive a replacement while their delay has not run out.  Runs on
 * "WLAN RT0"; no locks.  The host's entry count is bounded by the array it
 * sends and by the list's 28 rows.
 */
#pragma once

#include <cstdint>

struct wmi_parsed_ent;
struct wlan_ctx;

#define WLAN_DSM_ROWS 28u
#define WLAN_DSM_FW_SAVED_MAX 10u
#define WLAN_DSM_TYPE_BSSID 5u
/* Row flag byte. */
#define WLAN_DSM_F_TYPE_MASK 0x07u
#define WLAN_DSM_F_ACTIVE 0x08u
#define WLAN_DSM_F_FW_ADDED 0x10u
#define WLAN_DSM_F_RSSI_THRESH 0x20u
/* Status word: bit 0 firmware rows present, bits 1-5 their number. */
#define WLAN_DSM_ST_FW_PRESENT 0x1u
#define WLAN_DSM_ST_FW_COUNT_SHIFT 1u
#define WLAN_DSM_ST_FW_COUNT_MASK 0x3Eu
/* The host's entry: TLV header and 23 words. */
#define WLAN_DSM_HOST_ENTRY_LEN 96u

struct wlan_dsm_row {
    uint8_t bssid[6];
    uint8_t flags;
    int8_t rssi;
    uint32_t last_update_ms;
    uint32_t delay_ms;
    uint32_t original_timestamp;
    uint32_t original_timeout;
    uint8_t src_reason; /* bits 0-4 reason, 5-7 source */
    uint8_t pad;
    uint16_t rssi_thresh;
};

struct wlan_dsm_list {
    wlan_dsm_row rows[WLAN_DSM_ROWS];
    uint32_t status;
};

/* One host entry as the command carries it. */
struct wlan_dsm_host_entry {
    uint32_t type;
    uint8_t bssid[6];
    uint32_t retry_delay_ms;
    int32_t rssi;
    uint32_t reason;
    uint32_t source;
    uint32_t original_timestamp;
    uint32_t original_timeout;
    uint32_t rssi_thresh;
};

wlan_dsm_list *wlan_dsm_list_get(void);
void wlan_dsm_reset(void);
/* Replaces the list with count host entries (at most 28 are taken). */
void wlan_dsm_list_update(const wlan_dsm_host_entry *entries, uint32_t count, uint32_t now_ms);
/* Ages one row to now_ms. */
void wlan_dsm_entry_age(uint32_t now_ms, wlan_dsm_row *row);
/* 0x4038 {pdev id, entry count} and the array of entries. */
void wlan_bssid_disallow_list_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs);
