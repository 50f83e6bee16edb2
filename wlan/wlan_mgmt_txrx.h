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
/* Receives a frame that no offload consumed.  Dropped (counted, buffer
 * given back): frames for a bridge access point (sub-opmode 8), frames of
 * 19 bytes or less, with receive status bit 0, or refused by
 * wlan_mgmt_rx_drop_check; a null or QoS-null frame whose transmitter is
 * not peer (no peer, or the vdev's own entry) also
 * draws a deauthentication of its sender from the vdev it was sent to.
 * The rest are counted as forwarded and their buffer given back: the host
 * event and the firmware consumers are not built. */
void wlan_mgmt_rx_frame_handler(wlan_peer *peer, wlan_ctx *dev, offldmgr_rxbuf *buf, uint32_t mac);
/* Frames dropped by the handler, by reason (tests, dumps). */
struct wlan_mgmt_rx_drops {
    uint32_t bridge;
    uint32_t checks;
    uint32_t unknown_null;
};
const wlan_mgmt_rx_drops *wlan_mgmt_rx_drops_get(void);
#define WLAN_MGMT_RX_MIN_LEN 19u
#define WLAN_VDEV_SUBOPMODE_BRIDGE 8u
/* Frames forwarded and the last one (tests). */
uint32_t wlan_mgmt_rx_frame_count(void);
const offldmgr_rxbuf *wlan_mgmt_rx_last_frame(void);
void wlan_mgmt_rx_frame_count_reset(void);
