/*
 * Multi-link transmit control (see wal_mlo_tx.h).
 *
 * The link-ownership clear request is called on the scheduler thread
 * when a TID leaves the ACTIVE pause state; with the transmit feature
 * word's link-ownership bits clear (the defaults) it records the request
 * and does nothing else.
 *
 * The multi-link message dispatchers (ar_wal_mlo_ipc.cpp) call the message
 * handlers on the consumer thread of the message's kind, or from the TQM
 * status for the TQM-path types.  Each records the message it is given
 * (wal_mlo_ipc_msg_record) and does nothing else: no TID is flushed,
 * blocked or unblocked and no sequence number is changed.
 */
#include "wal/wal_mlo_tx.h"

#include "wal/ar_wal_mlo_ipc.h"

static wal_mlo_tx_rec wal_mlo_tx_calls;

void wal_mlo_link_ownership_clear_req(wal_tid *tid)
{
    wal_mlo_tx_calls.clear_req++;
    wal_mlo_tx_calls.last_tid = tid;
}

wal_mlo_tx_rec *wal_mlo_tx_rec_get(void) { return &wal_mlo_tx_calls; }

void wal_mlo_tx_rec_reset(void) { wal_mlo_tx_calls = wal_mlo_tx_rec{}; }

void wal_mlo_tid_flush_proc_request(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    wal_mlo_ipc_msg_record(pdev, msg, len);
}

void wal_mlo_tid_flush_proc_response(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    wal_mlo_ipc_msg_record(pdev, msg, len);
}

void wal_mlo_stako_check_pending_cmds(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    wal_mlo_ipc_msg_record(pdev, msg, len);
}

void wal_mlo_stako_ipc_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    wal_mlo_ipc_msg_record(pdev, msg, len);
}

void wal_tqm_sync_seq_num_ipc_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    wal_mlo_ipc_msg_record(pdev, msg, len);
}

void wal_mlo_stako_block_enable(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    wal_mlo_ipc_msg_record(pdev, msg, len);
}
