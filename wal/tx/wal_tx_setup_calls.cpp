/*
 * The transmit path's entries that have no work in this image (see
 * wal_tx.h): the pdev attach's per-queue init, statistics init, hook and
 * pdev init; the vdev's congestion-control and TID inits, its teardown
 * and queue release; the pdev's flow list and a flow's flush; the pdev's
 * queue check; the tickle of a hardware MSDU queue.  The transmit queues
 * hold the state these would set up, so each does nothing (the queue
 * check answers 0, no queue kinds 8-11; a flow's flush has nothing queued
 * and is done, 0).  They sit in a file of their own so that a test can
 * link its own entries ahead of the WAL's library.
 */
#include "wal/wal_tx.h"

void wal_tx_queue_init(wal_pdev *pdev, uint32_t queue) { (void)pdev, (void)queue; }

void wal_tx_stats_init(wal_pdev *pdev) { (void)pdev; }

void wal_tx_pdev_hook(wal_pdev *pdev) { (void)pdev; }

void wal_tx_pdev_init(wal_pdev *pdev) { (void)pdev; }

void wal_tx_vdev_cc_init(wal_vdev *vdev) { (void)vdev; }

void wal_tx_vdev_tid_init(wal_vdev *vdev) { (void)vdev; }

void wal_tx_vdev_teardown(wal_vdev *vdev) { (void)vdev; }

void wal_tx_vdev_queue_release(wal_vdev *vdev) { (void)vdev; }

uint32_t wal_tx_pdev_txq_check(wal_pdev *pdev)
{
    (void)pdev;
    return 0;
}

void wal_tx_flow_list_add(wal_pdev *pdev, wal_tcl_flow *flow) { (void)pdev, (void)flow; }

void wal_tx_flow_list_remove(wal_pdev *pdev, wal_tcl_flow *flow) { (void)pdev, (void)flow; }

int32_t wal_tx_flow_flush(wal_pdev *pdev, wal_tcl_flow *flow)
{
    (void)pdev, (void)flow;
    return 0;
}

void wal_tx_hw_msduq_tickle(uint32_t hw_msduq, uint32_t timestamp) { (void)hw_msduq, (void)timestamp; }
