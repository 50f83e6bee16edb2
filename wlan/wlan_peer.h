/*
 * WLAN peers: the peer manager's start-up registration.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

/* Announces the peer services 79, 92 and 396 (in that order), registers the
 * peer thread messages and the peer command table; called once by the WLAN
 * start-up. */
void wlan_peer_init(wlan_ctx *dev);

/* Creates the peer history ring (resource init, "WLAN RT0"). */
void wlan_peer_history_init(wlan_ctx *dev);
/* Non-zero once the history ring exists. */
uint32_t wlan_peer_history_ready(void);
