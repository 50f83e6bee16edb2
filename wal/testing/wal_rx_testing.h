/*
 * Test seam of the receive path: the resets of the records of the attach's
 * calls.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

/* Clears the records and the list (tests). */
void wal_dfs_calls_reset(void);

void wal_rx_pdev_rec_reset(void);
void wal_rx_vdev_rec_reset(void);
void wal_rx_vdev_up_rec_reset(void);
void wal_rx_peer_del_rec_reset(void);
void wal_rx_note_rec_reset(void);
