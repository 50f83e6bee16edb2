/*
 * The host's TDMA schedule command (WMI 0x4C001): adds a time-division
 * transmit schedule to a pdev's TDMA module or removes all of them.
 *
 * The command is one fixed TLV (words after its header): pdev id (1 names
 * MAC 0), schedule word (255 removes every schedule of the pdev, else bit
 * 0 is the schedule's mode flag), schedule id, start offset in seconds
 * (added × 1,000,000 µs to the MAC's TSF of port 1), repeat count,
 * duration (ms), interval (ms), then the four slot entries as three
 * arrays: four bytes, four half-words, four half-words.  Runs in place on
 * "WLAN RT0"; no lock.
 */
#pragma once

#include <cstdint>

struct wmi_parsed_ent;

#define WLAN_TDMA_CMD_REMOVE_ALL 255u
#define WLAN_TDMA_CMD_BYTES 52u
#define WLAN_TDMA_TSF_PORT 1u
#define WLAN_TDMA_OK 0u
#define WLAN_TDMA_BAD_PDEV 1u
#define WLAN_TDMA_REFUSED 2u
#define WLAN_TDMA_SHORT 3u

/* The command's handler (its dispatch entry). */
void wlan_tdma_schedule_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* The same on a command's first TLV: WLAN_TDMA_*. */
uint32_t wlan_tdma_schedule_apply(const wmi_parsed_ent *tlv);
/* Links the command's table (WLAN start-up, once). */
void wlan_tdma_wmi_register(void);
/* The command's table. */
const struct wmi_dispatch_tbl *wlan_tdma_wmi_tbl_get(void);
