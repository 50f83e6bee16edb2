/*
 * TQM debug commands.  A test asks, on the TID's owning thread, for the
 * TQM to take the MPDUs of the TID's block-ack window as acknowledged: the
 * acked-MPDU command (type 7) carries the window's start and bitmap, and
 * its status (tag 269) brings the callback back to that thread as message
 * 50, which releases the TID's block of module 19.
 */
#include "wal/whal_tqm_dbg.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_peer.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"

#define TQM_DBG_LOG_MODULE 7u
#define TQM_DBG_LOG_INFO 3u

wal_tqm_dbg_sel g_wal_tqm_dbg_sel;

bool wal_tqm_dbg_selected(const wal_tid *tid)
{
    const qcache_peer *q = tid != nullptr ? tid->owner : nullptr;
    const wal_tqm_dbg_sel sel = g_wal_tqm_dbg_sel;
    return sel.on && q != nullptr && q->sw_peer_id == sel.sw_peer_id && WAL_TID_NO(tid) == sel.tid;
}

void wal_tqm_dbg_dump_acked_mpdu(const wal_tqm_cmd *cmd, const wal_tid *tid)
{
    if (cmd == nullptr)
        return;
    const uint32_t *a = cmd->u.c.arg;
    WLAN_LOG(TQM_DBG_LOG_MODULE,
             TQM_DBG_LOG_INFO,
             "TQM_DBG:  wal_tqm_dbg_dump_acked_mpdu TQM CMD Number: 0x%08X",
             cmd->id.word);
    WLAN_LOG(TQM_DBG_LOG_MODULE, TQM_DBG_LOG_INFO, "TQM_DBG:  ptid: 0x%08X", (uint32_t)(uintptr_t)tid);
    WLAN_LOG(TQM_DBG_LOG_MODULE, TQM_DBG_LOG_INFO, "TQM_DBG:  thread_id: %d", cmd->u.c.thread_id);
    WLAN_LOG(TQM_DBG_LOG_MODULE, TQM_DBG_LOG_INFO, "TQM_DBG:  cb_func: 0x%08X", (uint32_t)(uintptr_t)cmd->u.c.cb);
    WLAN_LOG(TQM_DBG_LOG_MODULE, TQM_DBG_LOG_INFO, "TQM_DBG:  cb_ctxt: 0x%08X", (uint32_t)(uintptr_t)cmd->u.c.cb_ctxt);
    WLAN_LOG(TQM_DBG_LOG_MODULE,
             TQM_DBG_LOG_INFO,
             "TQM_DBG:  acked_mpdu_info->bmap_start_addr: 0x%08X",
             (uint32_t)(uintptr_t)&a[4]);
    WLAN_LOG(TQM_DBG_LOG_MODULE, TQM_DBG_LOG_INFO, "TQM_DBG:  acked_mpdu_info->ssn: %d", a[2]);
}

uint32_t wal_tqm_ack_mpdus(wal_tid *tid, uint32_t ssn, const uint8_t *bitmap, uint32_t len, wal_tid *cb_tid)
{
    if (tid == nullptr || cmnos_this_thread_app_id() != WAL_TID_THREAD(tid))
        return 3;
    wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(WAL_TID_THREAD(tid), 0);
    if (cmdq == nullptr)
        return 3;
    const qcache_peer *q = tid->owner;
    WLAN_LOG(TQM_DBG_LOG_MODULE,
             TQM_DBG_LOG_INFO,
             "TQM_DBG: wal_tqm_ack_mpdus: sw_peer_id: %d, tid_num: %d, tid_ssn: %d(0x%x)",
             q != nullptr && q->peer != nullptr ? q->peer->sw_peer_id : WAL_SW_PEER_ID_NONE,
             WAL_TID_NO(tid),
             ssn,
             ssn);
    wal_tqm_acked_mpdu(cmdq, tid, ssn, bitmap, len, wal_tqm_cleaup_transmitted_mpdus_cb_func, cb_tid, 1);
    return 0;
}

uint32_t wal_tqm_test_tqm_ack_mpdus(wal_peer *peer, uint32_t tidno)
{
    wal_tid *tid = peer != nullptr ? wal_peer_get_tid(peer, tidno) : nullptr;
    const wal_tidq *tq = tid != nullptr && tid->tx != nullptr ? tid->tx->tidq : nullptr;
    const auto *desc = tq != nullptr ? static_cast<const wal_tqm_queue_desc *>(tq->tqm_desc) : nullptr;
    if (desc == nullptr || desc->ba_win == nullptr)
        return 3;
    WLAN_LOG(TQM_DBG_LOG_MODULE,
             TQM_DBG_LOG_INFO,
             "TQM_DBG: wal_tqm_test_tqm_ack_mpdus: tid_tx->win_size_o: %d",
             tq->win_size);
    uint8_t bitmap[sizeof(desc->ba_win->bitmap)];
    memcpy(bitmap, &desc->ba_win->bitmap, sizeof(bitmap));
    return wal_tqm_ack_mpdus(tid, desc->ba_win->start_sn, bitmap, sizeof(bitmap), tid);
}

void wal_tqm_cleaup_transmitted_mpdus_cb_func(void *ctxt, uint32_t data, uint32_t exec_status, uint32_t code)
{
    auto *tid = static_cast<wal_tid *>(ctxt);
    WLAN_LOG(TQM_DBG_LOG_MODULE,
             TQM_DBG_LOG_INFO,
             "TQM_DBG: wal_tqm_cleaup_transmitted_mpdus_cb_func: curr thread_id: %d, *ctxt[ptid]: 0x%08X, data_val: "
             "%ld, tqm_cmd_execution_status: %ld, cmd_execution_code: %ld",
             cmnos_this_thread_app_id(),
             (uint32_t)(uintptr_t)tid,
             data,
             exec_status,
             code);
    if (tid == nullptr || tid->owner == nullptr || tid->owner->peer == nullptr)
        return;
    (void)wal_peer_tx_unblock_tids(tid->owner->peer, WAL_TQM_DBG_BLOCK_MODULE, 1u << WAL_TID_NO(tid), nullptr, 0);
}
