/*
 * Ranging (RTT): the start-up registration and the ranging configuration.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

#define WLAN_RTT_CFG_11AZ 1u   /* the ranging configuration word that enables 313 and 356 */

/* The ranging commands the ranging services stand for. */
#define WLAN_RTT_WMI_CMDS 2u
extern const uint32_t wlan_rtt_wmi_cmds[WLAN_RTT_WMI_CMDS];
/* Announces services 12, 312, 314 and 315, and 313 and 356 when the
 * ranging configuration word is WLAN_RTT_CFG_11AZ, each only while the
 * ranging commands have handlers.  Called once by the WLAN start-up. */
void wlan_rtt_wmi_register(wlan_ctx *dev);
/* The ranging configuration word (0 until the firmware configuration sets it). */
void wlan_rtt_cfg_word_set(uint32_t word);
uint32_t wlan_rtt_cfg_word_get(void);

/* The ranging module's attach (WLAN module init, "WLAN RT0", once):
 * its context, the WAL ranging init and per-MAC arbiter clients; returns
 * the context. */
void *wlan_rtt_init(wlan_ctx *dev);

struct wlan_peer;
struct offldmgr_rxbuf;
/* The ranging receive handler of non-data frames (offload manager, on
 * "WLAN RT0"): 1 when ranging consumed the frame.  Ranging takes no
 * frame: always 0. */
uint32_t wlan_rtt_nondata_rx_handler(wlan_peer *peer, uint32_t cls, offldmgr_rxbuf *buf);
