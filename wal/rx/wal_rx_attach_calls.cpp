/*
 * The receive path's attach calls whose work the image does not do (see
 * wal_rx.h): the ranging pdev init, the per-vdev init, the monitor path's
 * stop, the multi-vdev update and the release at a peer deletion's start.
 * The receive path holds no state for them.  They sit in a file of their
 * own so that a test can link its own ahead of the WAL's library.
 */
#include "wal/wal_rx.h"

void _wal_rtt_pdev_init(wal_pdev *pdev) { (void)pdev; }

void wal_rx_vdev_init(wal_vdev *vdev) { (void)vdev; }

void wal_rx_monitor_vdev_stop(wal_pdev *pdev) { (void)pdev; }

void wal_rx_multi_vdev_update(wal_pdev *pdev) { (void)pdev; }

void wal_rx_peer_delete_start(wal_peer *peer) { (void)peer; }
