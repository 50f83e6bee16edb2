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
