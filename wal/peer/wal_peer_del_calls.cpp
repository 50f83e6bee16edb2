/*
 * The deletion sequence's continuation after the receive side marked a
 * vdev's peers, and a peer's receive clean-up: the image runs neither
 * from here.  They sit in a file of their own so that a test can link its
 * own entries ahead of the WAL's library.
 */
#include "wal/wal_peer.h"

void wal_vdev_delete_peers_next(wal_vdev *vdev, uint32_t stage) { (void)vdev, (void)stage; }

void wal_peer_rx_cleanup(wal_peer *peer, uint32_t code) { (void)peer, (void)code; }
