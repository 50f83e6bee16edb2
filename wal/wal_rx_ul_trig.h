/*
 * The pdev's uplink trigger list, as the receive side's peer removal
 * reaches it.
 *
 * wal_rx_ul_peer_list_remove is called on "WLAN BE" when a peer's
 * receive state is cleaned up and when every peer of a vdev is deleted.
 * The list itself (the smart and deterministic basic-trigger tracking
 * that fills it and the flush to the scheduler) is not kept here: the
 * removal records the peer it was asked for and removes nothing.
 */
#pragma once

#include <cstdint>

struct wal_peer;

void wal_rx_ul_peer_list_remove(wal_peer *peer);

struct wal_rx_ul_remove_rec {
    uint32_t calls;
    wal_peer *last;
};
wal_rx_ul_remove_rec *wal_rx_ul_remove_rec_get(void);
