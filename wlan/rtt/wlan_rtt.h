/*
 * Ranging (RTT): the start-up registration, the ranging configuration,
 * the module's attach and the host's ranging commands.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;
struct wmi_parsed_ent;

#define WLAN_RTT_CFG_11AZ 1u   /* the ranging configuration word that enables 313 and 356 */

/* The ranging commands. */
#define WLAN_RTT_CMD_OEM_REQ 0x27001u
#define WLAN_RTT_CMD_OEM_REQ_CLIENT1 0x27003u
#define WLAN_RTT_CMD_PASN_A 0x14003u
#define WLAN_RTT_CMD_PASN_B 0x14004u

/* The ranging commands the ranging services stand for. */
#define WLAN_RTT_WMI_CMDS 2u
extern const uint32_t wlan_rtt_wmi_cmds[WLAN_RTT_WMI_CMDS];
/* Links the ranging command table (0x27001, 0x27003, 0x14003, 0x14004;
 * run in place on "WLAN RT0") and the ranging unit test's module.  Called once by the WLAN start-up, before the
 * services are announced. */
void wlan_rtt_wmi_tbl_register(void);
/* The ranging command table. */
const struct wmi_dispatch_tbl *wlan_rtt_wmi_tbl_get(void);
/* Announces services 12, 312, 314 and 315, and 313 and 356 when the
 * ranging configuration word is WLAN_RTT_CFG_11AZ, each only while the
 * ranging commands have handlers.  Called once by the WLAN start-up. */
void wlan_rtt_wmi_register(wlan_ctx *dev);
/* The ranging configuration word (0 until the firmware configuration sets it). */
void wlan_rtt_cfg_word_set(uint32_t word);
uint32_t wlan_rtt_cfg_word_get(void);

/* The ranging module's attach (WLAN module init, once): the radio's
 * ranging context, the WAL ranging init of each MAC with the report
 * callback, and an arbiter client per MAC; returns the context. */
void *wlan_rtt_init(wlan_ctx *dev);
/* Forgets the context and stops its timers (WLAN off, tests). */
void wlan_rtt_deinit(void);

/* The ranging commands' handler. */
void dispatch_wlan_rtt_cmds(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* One ranging message of len bytes from client (0 or 1). */
void wlan_wmi_oem_req(uint32_t client, const uint8_t *msg, uint32_t len);

struct wlan_peer;
struct offldmgr_rxbuf;
/* The ranging receive handler of non-data frames (offload manager, on
 * "WLAN RT0"): 1 when ranging consumed the frame, which it does with every
 * FTM request (the responder's). */
uint32_t wlan_rtt_nondata_rx_handler(wlan_peer *peer, uint32_t cls, offldmgr_rxbuf *buf);
