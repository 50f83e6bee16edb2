/*
 * The regulatory database offload.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

/* Logs the registration, announces services 117, 295, 323, 336, 352 and
 * 393 and registers the regulatory command table; called once by the WLAN
 * start-up. */
void wlan_regdb_register(wlan_ctx *dev);
/* The regulatory init of MAC mac_id at the host's WMI init: the
 * channel-prioritisation variant when chan_prio is set. */
void wlan_regdb_init(wlan_ctx *dev, uint32_t mac_id, uint32_t chan_prio);
/* Regulatory inits run for MAC mac_id, and the variant of the last
 * (1 channel prioritisation). */
uint32_t wlan_regdb_init_count(uint32_t mac_id, uint32_t *last_variant);
