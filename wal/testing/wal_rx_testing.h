/*
 * Test seam of the receive path's suspend: the result wal_rx_suspend
 * gives and what the suspend and the resume were asked.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

struct wal_rx_suspend_script {
    uint32_t suspend_result; /* wal_rx_suspend's answer (1: suspended) */
    uint32_t suspend_calls;
    uint32_t last_suspend_module;
    uint32_t last_suspend_wait;
    uint32_t resume_calls;
    uint32_t last_resume_module;
    uint32_t last_resume_arg;
    /* 0: the scripted result answers and nothing else runs (what a
     * whole-struct assignment of the fields above gives); 1: the real
     * suspend and resume run (the image's default). */
    uint32_t live;
};
wal_rx_suspend_script *wal_rx_suspend_script_get(void);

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
