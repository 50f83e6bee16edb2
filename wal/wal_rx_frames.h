/*
 * Frames the MAC hands to the firmware on the pdev's firmware receive
 * ring, and the peer receive events that consume the status buffers of a
 * completed PPDU.
 *
 * peer_rx_event runs on "WLAN BE" with each status buffer the receive
 * status walk has finished: it checks the buffer's return against the
 * posting's sequence window and gives an accepted buffer back to the
 * posting.  It collects no frames: the firmware receive ring and the
 * delivery of its frames are not kept here.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_rx_stat_node;

void peer_rx_event(wal_pdev *pdev, wal_rx_stat_node *node);
/* Buffers given back and refused by the window (tests, dumps). */
struct peer_rx_event_rec {
    uint32_t returned;
    uint32_t refused;
};
peer_rx_event_rec *peer_rx_event_rec_get(void);
