/*
 * Message 78 of the transmit data engine: the TQM hold of the transmit
 * queues and the restore of every TID's sequence number afterwards.
 *
 * The pdev's owner sends message 78 with a 64-bit argument.  On thread 8
 * ("WLAN_SCHED0") a non-zero argument holds the TQM's queues with one TQM
 * command (sub-operation 4), whose completion signals the requester.  On
 * "WLAN_TX_DE" a zero argument walks every pdev's peers and restores the
 * TQM's sequence number of each TID with a frame queue: the next sequence
 * number comes from the TID's block-ack window, or from the queue's last
 * MPDU; a queue whose last MPDU already is next_sn - 1 needs no command and
 * completes at once ("skip"); any other gets an MPDU-queue head update and
 * a TQM command (sub-operation 3) whose completion,
 * wal_tx_de_tqm_ssn_sync_cb, clears the TID's pending mark and wakes the
 * scheduler for it.  Either way the requester's completion count rises and
 * its semaphore is released.  The WAL monitor's pause and resume of the
 * thread-8 branch are not done here.
 *
 * Locking: a TID's state bits change by atomic read-modify-write; the
 * pending bit is set under the peer's TID lock and cleared under the TID's
 * mutex.  The walk skips peers being deleted.
 */
#include <cstring>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_trigger.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_de_mgmt.h"
#include "whal/whal_dev.h"

#define WAL_TX_DE_SN_LOG_MODULE 7u
#define WAL_TX_DE_SN_LOG_INFO 2u

namespace {

wal_tx_de_sync g_sync;
bool g_sync_init;

wal_tx_de_sync *sync_rec(void)
{
    if (!g_sync_init) {
        g_sync_init = true;
        kora_sem_init(&g_sync.sem, 0);
    }
    return &g_sync;
}

void trace(uint32_t kind, uint32_t a, uint32_t b, uint32_t c)
{
    const uint32_t rec[4] = {kind, a, b, c};
    wlan_dbg_trace_record(WAL_TX_DE_SN_LOG_MODULE, kind, 0, rec, sizeof(rec));
}

void requester_done(void)
{
    wal_tx_de_sync *s = sync_rec();
    __atomic_fetch_add(&s->done, 1u, __ATOMIC_SEQ_CST);
    kora_sem_up(&s->sem);
}

uint32_t cookie_of(const qcache_peer *q, const wal_tid *tid) { return (uint32_t)q->sw_peer_id << 16 | WAL_TID_NO(tid); }

/* The TQM command's completion as the TQM calls it back (message 50). */
void ssn_sync_done(void *ctxt, uint32_t data, uint32_t exec_status, uint32_t code)
{
    (void)data, (void)code;
    wal_tx_de_tqm_ssn_sync_cb(wal_soc_get_pdev(0), exec_status, (uint32_t)(uintptr_t)ctxt);
}

void hold_done(void *ctxt, uint32_t data, uint32_t exec_status, uint32_t code)
{
    (void)data, (void)exec_status, (void)code;
    wal_tx_de_tqm_hold_done(static_cast<wal_pdev *>(ctxt));
}

/* The current link of a multi-link peer is not its primary one. */
bool secondary_link(const qcache_peer *q)
{
    if (!(q->qpeer_flags & QPEER_F_ML_LINK) || q->ml_peer == nullptr)
        return false;
    const uint32_t idx = (q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u;
    return !(q->ml_peer->links[idx].link_word & WAL_ML_LINK_PRIMARY);
}

}  // namespace

wal_tx_de_sync *wal_tx_de_sync_get(void) { return sync_rec(); }

uint32_t wal_tx_de_next_sn(const wal_tid *tid)
{
    const wal_tidq *q = tid->tx != nullptr ? tid->tx->tidq : nullptr;
    const auto *qd = q != nullptr ? static_cast<const wal_tqm_queue_desc *>(q->tqm_desc) : nullptr;
    const wal_tid_ba_win *w = qd != nullptr ? qd->ba_win : nullptr;
    if (w == nullptr)
        return (tid->frq.last_seq + 1u) & 0xFFFu;
    if (w->bitmap == 0)
        return w->start_sn & 0xFFFu;
    const uint32_t top = 63u - (uint32_t)__builtin_clzll(w->bitmap);
    return (w->start_sn + top + 1u) % 4096u;
}

void wal_tx_de_tid_restore_sn(wal_pdev *pdev, wal_tid *tid)
{
    if (tid == nullptr || tid->tx == nullptr || tid->owner == nullptr)
        return;
    const qcache_peer *q = tid->owner;
    const uint32_t cookie = cookie_of(q, tid);
    if (secondary_link(q)) {
        trace(2, q->sw_peer_id, WAL_TID_NO(tid), 0x3C00000u);
        wal_tx_de_tqm_ssn_sync_cb(pdev, 0, cookie);
        return;
    }
    const uint32_t next_sn = wal_tx_de_next_sn(tid);
    wal_tqm_mpduq_update u = {};
    u.mask = 1;
    u.ssn = u.lsn = (next_sn - 1u) & 0xFFFu;
    const uint32_t last = tid->frq.last_seq & 0xFFFu;
    const uint32_t skip = last == ((next_sn - 1u) & 0xFFFu) ? 1u : 0u;
    WLAN_LOG(WAL_TX_DE_SN_LOG_MODULE,
             WAL_TX_DE_SN_LOG_INFO,
             "restore SN (skip=%d): tid=%x, mpdu_last_seq_num=%X, next_sn=%X frameq=%p %x",
             skip,
             WAL_TID_NO(tid),
             last,
             next_sn,
             (uint32_t)(uintptr_t)tid->tx->tidq,
             q->sw_peer_id);
    if (skip) {
        wal_tx_de_tqm_ssn_sync_cb(pdev, 0, cookie);
        return;
    }
    const uint32_t thread = WAL_TID_THREAD(tid);
    wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(thread, 0);
    /* Only the queue's owner may fill it: from another thread the TID
     * stays pending, as without a queue. */
    if (cmdq == nullptr || cmdq->owner != cmnos_this_thread_app_id())
        return;
    wal_tqm_update_mpdu_queue_head(cmdq, tid, &u, 1);
    const wal_tqm_cmd_cb cb = {ssn_sync_done, (void *)(uintptr_t)cookie, thread};
    (void)wal_tqm_send_cmd_cb(cmdq,
                              WAL_TX_DE_TQM_SUB_SN_SYNC,
                              cookie,
                              1u << (pdev != nullptr ? pdev->mac_id : 0u),
                              0,
                              0,
                              0,
                              pdev,
                              1,
                              whal_get_chip_id(0),
                              &cb);
}

void wal_tx_de_tqm_ssn_sync_cb(wal_pdev *pdev, uint32_t status, uint32_t cookie)
{
    (void)pdev, (void)status;
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)(cookie >> 16));
    const uint32_t tidno = cookie & 0xFFu;
    if (q == nullptr || q->peer == nullptr || (q->qpeer_flags & QPEER_F_DELETE_IN_PROGRESS) || tidno >= WAL_MAX_TIDS ||
        (q->delete_requested_tidmask & (1u << tidno)))
        return;
    wal_tid *tid = wal_peer_get_tid(q->peer, tidno);
    if (tid == nullptr)
        return;
    wal_tid_word_or(tid, &tid->sched_state, WAL_TID_SS_SN_SYNCED);
    kora_mutex_lock(&tid->mutex);
    wal_tid_word_and(tid, &tid->sched_state, ~WAL_TID_SS_SN_SYNC_PENDING);
    const uint32_t owed = (__atomic_load_n(&tid->sched_state2, __ATOMIC_SEQ_CST) & WAL_TID_SS2_TRIGGER_OWED) ? 1u : 0u;
    if (owed)
        wal_tid_word_and(tid, &tid->sched_state2, ~WAL_TID_SS2_TRIGGER_OWED);
    kora_mutex_unlock(&tid->mutex);
    /* The scheduler is woken when a trigger was owed or frames wait. */
    if (!owed && tx_send_get_num_frames(tid, 0) == 0)
        return;
    WLAN_LOG(WAL_TX_DE_SN_LOG_MODULE,
             WAL_TX_DE_SN_LOG_INFO,
             "TQM SSN sync cb tickle, peer=%u, tid=%u, tickle=%u",
             q->sw_peer_id,
             tidno,
             owed);
    sched_trigger_msg m = {};
    m.sw_peer_id = q->sw_peer_id;
    m.tid_num = (uint8_t)tidno;
    m.tidq = tid;
    sched_algo_send_trigger(tid, &m);
}

void wal_tx_de_restore_sn_all_peers(uint64_t arg)
{
    const uint32_t npdev = wal_soc_pdev_count();
    if (arg == 0 && npdev != 0) {
        for (uint32_t i = 0; i < npdev; i++) {
            wal_pdev *pdev = wal_soc_get_pdev(i);
            const wal_pdev_peer_state *ps = pdev != nullptr ? wal_pdev_peer_state_get(pdev->mac_id) : nullptr;
            if (ps == nullptr || ps->pdev_peer_bitmap == nullptr)
                continue;
            for (uint32_t id = wal_peer_bitmap_next(ps->pdev_peer_bitmap, 0, WAL_PEER_BITMAP_SW);
                 id != WAL_SW_PEER_ID_NONE;
                 id = wal_peer_bitmap_next(ps->pdev_peer_bitmap, id + 1, WAL_PEER_BITMAP_SW)) {
                qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)id);
                wal_peer *peer = q != nullptr ? q->peer : nullptr;
                if (peer == nullptr || (q->qpeer_flags & QPEER_F_DELETING))
                    continue;
                kora_rmutex_lock(&peer->lock);
                if (!(peer->flags & WAL_PEER_F_SN_KEEP)) {
                    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
                        if (WAL_TID_NO(t) > WAL_NON_QOS_TID)
                            continue;
                        wal_tid_word_or(t, &t->sched_state, WAL_TID_SS_SN_SYNC_PENDING);
                        if (TID_NUM_MPDUS_PENDING(t) == 0)
                            wal_tx_de_tid_restore_sn(pdev, t);
                    }
                }
                kora_rmutex_unlock(&peer->lock);
            }
        }
    }
    requester_done();
}

void wal_tx_de_tqm_hold_done(wal_pdev *pdev)
{
    trace(4, pdev != nullptr ? pdev->mac_id : 0xFFu, 0, 0);
    requester_done();
}

void wal_tx_de_pause_resume_msg_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)p2, (void)p3;
    auto *pdev = static_cast<wal_pdev *>(arg);
    trace(3, pdev != nullptr ? pdev->mac_id : 0xFFu, (uint32_t)p1, (uint32_t)(p1 >> 32));
    const uint32_t me = cmnos_thread_get_current_id();
    if (me == WLAN_THREAD_ID_SCHED0) {
        if (p1 == 0 || pdev == nullptr)
            return;
        wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(me, 0);
        if (cmdq == nullptr)
            return;
        const wal_tqm_cmd_cb cb = {hold_done, pdev, me};
        (void)wal_tqm_send_cmd_cb(cmdq,
                                  WAL_TX_DE_TQM_SUB_HOLD,
                                  pdev->mac_id,
                                  1u << pdev->mac_id,
                                  0,
                                  0,
                                  0,
                                  pdev,
                                  7,
                                  WAL_TQM_DST_CHIP_NONE,
                                  &cb);
        return;
    }
    if (me == WLAN_THREAD_ID_TX_DE)
        wal_tx_de_restore_sn_all_peers(p1);
}
