/*
 * Management frames for the host: transmit commands and receive forwarding.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

/* Registers the management command tables and hooks and announces the
 * management services: 299 when both bytes of the firmware configuration
 * pair are set, then 76, 123 and 264. */
void wlan_mgmt_txrx_register(wlan_ctx *dev);
/* The firmware configuration pair that enables service 299 (both 0 until
 * the firmware configuration sets them). */
void wlan_mgmt_txrx_cfg_pair_set(uint8_t first, uint8_t second);

/* The management transmit and receive module's attach (WLAN module init,
 * "WLAN RT0"); returns its context. */
void *wlan_mgmt_txrx_init(wlan_ctx *dev);

/* ---- management receive from the offload manager ---------------------------- */

struct wlan_peer;
struct offldmgr_rxbuf;
/* Receives a management frame that no offload consumed and hands it to
 * the host.  For now it counts the frame and gives the buffer back. */
void wlan_mgmt_rx_frame_handler(wlan_peer *peer, wlan_ctx *dev, offldmgr_rxbuf *buf, uint32_t mac);
/* Frames received so far and the last one (tests). */
uint32_t wlan_mgmt_rx_frame_count(void);
const offldmgr_rxbuf *wlan_mgmt_rx_last_frame(void);
void wlan_mgmt_rx_frame_count_reset(void);
