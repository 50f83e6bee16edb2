/*
 * Test seams of the transmit path: resets of its records and queues.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
/* Forgets the hardware queues the transmit attach set up on the pdev: the
 * queue table is empty again and the MAC abstraction's queues of the
 * pdev's MAC are free. */
void wal_tx_hwq_forget(wal_pdev *pdev);

void wal_tx_pdev_rec_reset(void);
void wal_tx_vdev_rec_reset(void);
void wal_tx_tid_rec_reset(void);
void wal_tx_vdev_up_rec_reset(void);
void wal_tx_peer_del_rec_reset(void);
/* Forgets every port's frames in flight and buffers (tests). */
void wal_tx_air_reset(void);

void wal_tx_rx_ba_rec_reset(void);
