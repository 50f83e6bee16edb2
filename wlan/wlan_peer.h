/*
 * WLAN peers: the peer manager's start-up registration.
 */
#pragma once

struct wlan_ctx;

/* Announces the peer services 79, 92 and 396 (in that order), registers the
 * peer thread messages and the peer command table; called once by the WLAN
 * start-up. */
void wlan_peer_init(wlan_ctx *dev);
