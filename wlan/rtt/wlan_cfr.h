/*
 * Channel frequency response capture of the WLAN layer.
 *
 * The host's CFR filter command (0x44001) selects a MAC and programs its
 * capture engine: the global capture configuration and the filter groups
 * the command carries.  While a filter is set the MAC's CFR client of the
 * power-management arbiter keeps the MAC awake and the MAC's capture
 * request stays on the WAL's capture list; filter type 0 withdraws both.
 *
 * Command layout (words after the TLV header): pdev id (1-based, 0 = the
 * one active MAC), filter type (bits 0-6), capture interval (24 bits),
 * capture duration (24 bits), two pass-through words, a 5-bit word, a word
 * whose bit 0 validates its bits 1-8, the filter-group bitmap (17 bits)
 * and a reserved word: 40 bytes.  Filter groups of 60 bytes follow inside
 * the same TLV: group id, valid mask, TA, TA mask, RA, RA mask (two words
 * each), the bandwidth/NSS word (bits 0-5, second byte in bits 16-23),
 * the management, control and data subtype filters and a reserved word.
 *
 * Runs on "WLAN BE" with the other WMI tables; no lock is taken.
 */
#pragma once

#include <cstdint>

#include "types/wmi_dispatch_tbl.h"

struct wlan_ctx;

#define WLAN_CFR_FILTER_FIXED_BYTES 40u
#define WLAN_CFR_FILTER_GROUP_BYTES 60u
/* The highest filter group the capture engine has. */
#define WLAN_CFR_FILTER_GROUP_MAX 15u

/* Arbiter states of the CFR client. */
#define WLAN_CFR_PM_RELEASE 0u
#define WLAN_CFR_PM_AWAKE 3u

/* Registers the 0x44001 table and keeps dev for the arbiter clients; the
 * state of an earlier start is forgotten. */
void wlan_cfr_wmi_register(wlan_ctx *dev);
/* Withdraws every MAC's capture request and arbiter vote and forgets dev
 * (WLAN off, tests). */
void wlan_cfr_reset(void);

/* 0x44001. */
void wlan_peer_cfr_capture_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);

/* Filter groups a filter TLV of tlv_len bytes (header excluded) holds:
 * none below the fixed part. */
uint32_t wlan_cfr_filter_group_count(uint32_t tlv_len);

/* The CFR client's vote for MAC mac_id; a MAC at or above the MAC count is
 * refused (assertion log) and returns false. */
bool wlan_cfr_pm_arb_req(uint32_t mac_id, uint32_t state);

/* Whether MAC mac_id's capture request is on the WAL's capture list. */
bool wlan_cfr_capture_queued(uint32_t mac_id);
/* The last state the CFR client voted for MAC mac_id (0 when none). */
uint32_t wlan_cfr_pm_state(uint32_t mac_id);
