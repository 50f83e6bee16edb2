/*
 * Test seam of the transmit path's abort: the result wal_tx_abort gives
 * and what the abort and the abort resume were asked.
 */
#pragma once

#include <cstdint>

struct wal_tx_abort_script {
    uint32_t abort_result; /* wal_tx_abort's answer (1: stopped) */
    uint32_t abort_calls;
    uint32_t last_abort_module;
    uint32_t resume_calls; /* wal_tx_abort_resume */
    uint32_t last_resume_kind;
    uint32_t last_resume_module;
};
wal_tx_abort_script *wal_tx_abort_script_get(void);

struct wal_pdev;
/* Forgets the hardware queues the transmit attach set up on the pdev: the
 * queue table is empty again and the MAC abstraction's queues of the
 * pdev's MAC are free. */
void wal_tx_hwq_forget(wal_pdev *pdev);

void wal_tx_pdev_rec_reset(void);
void wal_tx_vdev_rec_reset(void);
void wal_tx_tid_rec_reset(void);
void wal_tx_peer_rec_reset(void);
void wal_tx_tid_free_rec_reset(void);
void wal_tx_vdev_up_rec_reset(void);
void wal_tx_peer_del_rec_reset(void);
/* Forgets every port's frames in flight and buffers (tests). */
void wal_tx_air_reset(void);

void wal_tx_rx_ba_rec_reset(void);
