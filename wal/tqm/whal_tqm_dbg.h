/*
 * TQM debug commands: the acked-MPDU command a test asks for on a TID, the
 * callback that unblocks the TID when the TQM has cleaned up the MPDUs it
 * names.
 */
#pragma once

#include <cstdint>

struct wal_peer;
struct wal_tid;
struct wal_tqm_cmd;

/* The peer and TID whose acked-MPDU commands are dumped (on: dumps on). */
struct wal_tqm_dbg_sel {
    uint16_t sw_peer_id;
    uint8_t tid;
    uint8_t on;
};
extern wal_tqm_dbg_sel g_wal_tqm_dbg_sel;
/* True when tid is the TID the debug selection names. */
bool wal_tqm_dbg_selected(const wal_tid *tid);
/* Logs an acked-MPDU command record: its number, TID, thread, callback,
 * context, bitmap address and start sequence number. */
void wal_tqm_dbg_dump_acked_mpdu(const wal_tqm_cmd *cmd, const wal_tid *tid);

/* Module whose block the acked-MPDU callback releases. */
#define WAL_TQM_DBG_BLOCK_MODULE 19u

/* Issues the acked-MPDU command (type 7) for tid with the window from ssn
 * (bitmap of len bytes), calling back for cb_tid; 3 when not called on the
 * TID's owning thread or the thread has no command queue, else 0. */
uint32_t wal_tqm_ack_mpdus(wal_tid *tid, uint32_t ssn, const uint8_t *bitmap, uint32_t len, wal_tid *cb_tid);
/* The debug test: the TID's block-ack window acknowledged as it stands; 3
 * for a TID the peer lacks or a TID without a window. */
uint32_t wal_tqm_test_tqm_ack_mpdus(wal_peer *peer, uint32_t tidno);
/* The command's completion (message 50 on the TID's thread): releases the
 * TID's block of module 19. */
void wal_tqm_cleaup_transmitted_mpdus_cb_func(void *ctxt, uint32_t data, uint32_t exec_status, uint32_t code);
