/*
 * Multi-link transmit control: the handlers of the transmit path's
 * multi-link messages (TID flush request and response, station kick-out
 * and the TQM sequence-number sync).
 */
#pragma once

#include <cstdint>

struct wal_pdev;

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
