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

/* Forgets the current vdev of every pdev's transmit context. */
void wal_tx_cur_vdev_reset(void);
/* Clears the soc's transmit-control MAC bits and their override. */
void wal_txctl_reset(void);
/* Forgets every MAC's uplink-response vdev and UL-MU byte. */
void wal_tx_ul_resp_reset(void);
/* Forgets every port's frames in flight and buffers (tests). */
void wal_tx_air_reset(void);
