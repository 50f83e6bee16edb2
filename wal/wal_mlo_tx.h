/*
 * Multi-link transmit control: the request to clear a TID's multi-link
 * link ownership when the TID leaves the scheduler (the connection
 * pause's call), and the handlers of the transmit path's multi-link
 * messages (TID flush request and response, station kick-out and the TQM
 * sequence-number sync).
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_tid;

/* Asks for the clearing of the TID's link ownership (from the RT thread or
 * the scheduler).  The clear runs only with one of bits 15-17 of the
 * transmit feature word set; the image's defaults leave them clear, so the
 * request is counted and nothing else happens (no message 166). */
void wal_mlo_link_ownership_clear_req(wal_tid *tid);
/* Requests seen (tests, dumps). */
struct wal_mlo_tx_rec {
    uint32_t clear_req;
    wal_tid *last_tid;
};
wal_mlo_tx_rec *wal_mlo_tx_rec_get(void);
void wal_mlo_tx_rec_reset(void);

/* Types 2 and 3 (kind 0): TID flush request and response. */
void wal_mlo_tid_flush_proc_request(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
void wal_mlo_tid_flush_proc_response(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
/* Type 10 (kind 0): the master's check of pending schedule commands. */
void wal_mlo_stako_check_pending_cmds(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
/* Type 43 (kind 1): station kick-out. */
void wal_mlo_stako_ipc_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
/* Types 25 and 26 (TQM path): sequence-number sync and block enable. */
void wal_tqm_sync_seq_num_ipc_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
void wal_mlo_stako_block_enable(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
