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

/* Handler of thread message 10 (peer delete confirmation, p1: the WAL
 * peer) on the pdev's peer thread: releases the WLAN layer's state of the
 * peer, then the WAL's records. */
void wlan_peer_delete_conf_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
