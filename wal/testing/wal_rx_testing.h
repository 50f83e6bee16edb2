/*
 * Test seam of the receive path: what the receive recovery, the status-ring
 * reaps and the attach's calls were asked, and the resets of those records.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

/* What the receive recovery was asked. */
struct wal_rx_recovery_rec {
    uint32_t calls;
    uint32_t last_step;
    uint32_t last_mac;
};
wal_rx_recovery_rec *wal_rx_recovery_rec_get(void);

/* What the receive path's "WLAN BE" side was asked by the receive control:
 * status-ring reaps (thread message 66) and how many met the suspend,
 * ring-2 starts, recovery-check runs, ring refill timer runs. */
struct wal_rx_reap_rec {
    uint32_t reaps;
    uint32_t meetings;
    wal_pdev *last_pdev;
    uint32_t ring2_starts;
    uint32_t rchk_runs;
    uint32_t refills;
};
wal_rx_reap_rec *wal_rx_reap_rec_get(void);

/* Clears the records and the list (tests). */
void wal_dfs_calls_reset(void);

void wal_rx_pdev_rec_reset(void);
void wal_rx_vdev_rec_reset(void);
void wal_rx_vdev_up_rec_reset(void);
void wal_rx_peer_del_rec_reset(void);
void wal_rx_note_rec_reset(void);

/* Peers whose transmit-beamforming state was ended. */
uint32_t txbf_peer_teardown_count(void);
