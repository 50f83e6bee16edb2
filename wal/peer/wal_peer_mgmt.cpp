/*
 * Small peer operations and the release of a peer's records.
 *
 * The soc's hardware debug set-up allocates the debug transmit peer on
 * "WLAN BE" during the soc attach; only its record is allocated (no
 * queue-cache entry, no TIDs).
 *
 * Deleting a peer is a handshake across the WLAN threads.  The host's
 * peer delete (on "WLAN BE") calls _wal_peer_free, which marks the peer
 * deleting and either resumes it or, when the pdev already runs ten
 * deletions, queues it on the pdev's FIFO.  The resume posts message 9 to
 * "WLAN BE", "WLAN_TX_DE" and the pdev's first peer-processing thread
 * ("WLAN TAC0"); "WLAN_TX_DE" hands it on to "WLAN_SCHED0".  Each thread
 * drops what it holds of the peer and sets one step bit of the entry's
 * qpeer_flags with an atomic OR; the TQM flush (or the TIDs' release) sets
 * the fifth.  Whoever completes the five bits claims the "confirmation
 * posted" bit and posts message 10 to the WLAN layer's peer thread, whose
 * handler calls wal_peer_delete_conf_msg_hdlr: that resumes the next queued
 * deletion and frees the records.  The throttle counter and queue change
 * only on "WLAN BE".  Once a thread has set its bit it never touches the
 * peer again: the confirmation may free it at any moment after.
 *
 * The final free gives back everything a peer holds.  Peer deletion runs it
 * once every thread is done with the peer; peer creation runs it directly
 * to undo a half-made peer that no other thread has seen, so each step
 * skips what was never taken.  Both run on the thread of the host's peer
 * commands.
 *
 * The transmit classifier's command ring is waited for a bounded time
 * under the command lock: a ring that stays full fails the command (logged
 * and counted) instead of holding the lock for ever.
 */
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_ps_ap.h"
#include "wal/wal_wmm_prot.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_req.h"
#include "sched/sched_txbf.h"
#include "wal/blockack.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_umac_mig.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_refill.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_de.h"
#include "wal/wal_tx_de_mgmt.h"
#include "wal/wal_tx_peer_ps.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_sring.h"

#define WAL_PEER_MGMT_LOG_MODULE 5u
#define WAL_PEER_MGMT_LOG_INFO 3u

static wal_peer_dbg_special *wal_peer_dbg_special_rec;

uint32_t wal_peer_dbg_special_alloc(wal_soc *soc)
{
    wal_peer_dbg_special *p = (wal_peer_dbg_special *)wal_alloc_soc_mem(sizeof(*p));
    p->soc = soc;
    wal_peer_dbg_special_rec = p;
    return 0;
}

wal_peer_dbg_special *wal_peer_dbg_special_get(void)
{
    return wal_peer_dbg_special_rec;
}

/* ---- peer deletion ------------------------------------------------------------------------ */

#define WAL_PEER_MGMT_LOG_ERR 1u
/* The thread that runs the WLAN layer's peer handling, and so the
 * confirmation ("WLAN BE" in this image). */
#define WAL_PEER_CONF_THREAD 2u
#define WAL_PEER_BE_THREAD 2u
#define WAL_PEER_TX_DE_THREAD 3u
#define WAL_PEER_TAC_THREAD 6u
#define WAL_PEER_SCHED_THREAD 8u
/* Peer parameter a deleting peer applies first when peer_flgs bit 29 says so. */
#define WAL_PEER_DEL_PARAM 0x30u
/* Delete-all in progress: bit 0 of the vdev bookkeeping's flag byte. */

static uint32_t wal_peer_now_ms(void)
{
    return (uint32_t)cmnos_time_ms();
}

uint32_t wal_pdev_peer_thread_id(const wal_pdev *pdev, uint32_t idx)
{
    static const uint16_t dflt[2] = {WAL_PEER_TAC_THREAD, WAL_PEER_SCHED_THREAD};
    idx = idx != 0 ? 1u : 0u;
    if (pdev != nullptr && pdev->hw_cfg != nullptr && pdev->hw_cfg->thread_pair[idx] != 0)
        return pdev->hw_cfg->thread_pair[idx];
    return dflt[idx];
}

void wal_peer_trace(const wal_peer *peer, uint32_t code, const uint32_t *rec, uint32_t bytes)
{
    const uint32_t thread = cmnos_thread_get_current_id() & 0x1Fu;
    const uint32_t mac = peer != nullptr && peer->pdev != nullptr ? peer->pdev->mac_id & 0x3u : 0;
    const uint32_t word = code | thread << 8 | mac << 28;
    wlan_dbg_trace_record(word & 0x1FFFu, word, 1, rec, bytes);
}

/* A lifecycle record: step, life_flags, sw_peer_id, qpeer_flags (0 once
 * the entry is gone), time, and the calling thread. */
static void wal_peer_life_trace(const wal_peer *peer, uint32_t step)
{
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    const uint32_t rec[6] = {step, peer->life_flags, peer->sw_peer_id, e != nullptr ? e->qpeer_flags : 0,
                             wal_peer_now_ms(), cmnos_thread_get_current_id()};
    wal_peer_trace(peer, WAL_PEER_TRACE_LIFE, rec, sizeof(rec));
}

/* A peer that is no multi-link link, or the primary link of its
 * multi-link peer: the links that count in the pdev's throttle. */
static bool wal_peer_del_counts(const qcache_peer *e)
{
    if (!(e->qpeer_flags & QPEER_F_ML_LINK) || e->ml_peer == nullptr)
        return true;
    return wal_ml_peer_is_primary_link(e->ml_peer, (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 0x3u) != 0;
}

/* The vdev's own-address peer of a vdev that is no proxy station: the
 * transmit classifier holds no state for it. */
static bool wal_peer_self_no_proxy(const wal_peer *peer, const qcache_peer *e)
{
    return (e->type_flags & QPEER_T_SELF) && peer->vdev != nullptr &&
           !(peer->vdev->flags & WAL_VDEV_FLAG_PROXY_STA);
}

static void wal_peer_del_post(uint32_t thread_id, uint32_t msg_id, wal_peer *peer)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(thread_id);
    if (t == nullptr || cmnos_thread_msg_send(t, msg_id, 0, (uint64_t)(uintptr_t)peer, 0, 0) == 0) {
        WLAN_LOG(WAL_PEER_MGMT_LOG_MODULE, WAL_PEER_MGMT_LOG_ERR,
                 "wal_peer_del_post: msg %d to thread %d lost, sw_peer_id=%d", msg_id, thread_id,
                 peer->sw_peer_id);
        cmnos_error_trace_record();
    }
}

/* Takes the peer out of the vdev's peer list. */
static void wal_peer_vdev_unlink(wal_vdev *vdev, wal_peer *peer)
{
    wal_peer *prev = nullptr;
    kora_mutex_lock(&vdev->peer_list_lock);
    for (wal_peer *p = vdev->peer_head; p != nullptr; prev = p, p = p->next) {
        if (p != peer)
            continue;
        (prev != nullptr ? prev->next : vdev->peer_head) = p->next;
        if (vdev->peer_tail == p)
            vdev->peer_tail = prev;
        p->next = nullptr;
        break;
    }
    kora_mutex_unlock(&vdev->peer_list_lock);
}

void _wal_peer_free(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    if (__atomic_fetch_or(&peer->flags, (uint8_t)WAL_PEER_F_DELETE_IN_PROGRESS, __ATOMIC_SEQ_CST) &
        WAL_PEER_F_DELETE_IN_PROGRESS)
        A_ASSERT_AT(0, 4709);
    wal_vdev *vdev = peer->vdev;
    wal_pdev *pdev = peer->pdev;
    wal_vdev_peer_bk *bk = vdev != nullptr ? vdev->peer_bk : nullptr;
    if (bk != nullptr && peer->delete_pending != 0)
        __atomic_fetch_add(&bk->delete_all_words[WAL_VDEV_DEL_ALL_W_COUNTED], 1, __ATOMIC_SEQ_CST);
    if (bk != nullptr && (bk->flags & WAL_VDEV_DEL_ALL_IN_PROGRESS))
        peer->not_counted = 1;

    qcache_peer *qpeer = wal_get_qcache_peer(peer->sw_peer_id);
    peer->delete_time_ms[WAL_PEER_DEL_T_START] = wal_peer_now_ms();
    if (qpeer->qpeer_flags & QPEER_F_ML_LINK)
        wal_ml_peer_local_link_release(qpeer->ml_peer);
    __atomic_fetch_or(&qpeer->qpeer_flags, QPEER_F_DELETE_IN_PROGRESS, __ATOMIC_SEQ_CST);
    const wal_soc *soc = wal_soc_get();
    if (soc != nullptr && soc->tqm_flush_bypass != 0)
        __atomic_fetch_or(&peer->peer_flgs, WAL_PEER_FLGS_TQM_FLUSH_BYPASS, __ATOMIC_SEQ_CST);
    WLAN_LOG(WAL_PEER_MGMT_LOG_MODULE, WAL_PEER_MGMT_LOG_INFO, "_wal_peer_free: peer = %d delete_in_progress %d",
             peer->sw_peer_id, peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS);

    const bool counts = wal_peer_del_counts(qpeer);
    if (counts)
        wal_ast_peer_reo_reset(peer);
    wal_peer_unregister_all_events(peer);
    wal_rx_peer_delete_start(peer);
    if (vdev != nullptr)
        wal_peer_vdev_unlink(vdev, peer);

    if (peer->not_counted) {
        /* The delete-all of the vdev drives the rest. */
        peer->delete_next = nullptr;
        if (bk->delete_tail == nullptr)
            bk->delete_tail = &bk->delete_head;
        *bk->delete_tail = peer;
        bk->delete_tail = &peer->delete_next;
        __atomic_fetch_add(&bk->delete_all_words[WAL_VDEV_DEL_ALL_W_PENDING], 1, __ATOMIC_SEQ_CST);
        if (qpeer->tid_created_tidmask != 0)
            __atomic_fetch_add(&bk->delete_all_words[WAL_VDEV_DEL_ALL_W_TID_RELEASE], 1, __ATOMIC_SEQ_CST);
        return;
    }
    if (vdev != nullptr && vdev->bss_peer == peer)
        vdev->bss_peer = nullptr;
    if (!counts || pdev == nullptr) {
        wal_peer_delete_resume(peer);
        return;
    }
    if (pdev->pdev_peer_deletes_in_progress >= WAL_PEER_DELETES_MAX || pdev->peer_del_q_head != nullptr) {
        peer->delete_next = nullptr;
        if (pdev->peer_del_q_tail != nullptr)
            pdev->peer_del_q_tail->delete_next = peer;
        else
            pdev->peer_del_q_head = peer;
        pdev->peer_del_q_tail = peer;
        return;
    }
    wal_peer_delete_resume(peer);
}

void wal_peer_delete_resume(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    /* A migrating peer's delete waits for the migration's end or abort,
     * which resumes it here. */
    if (wal_pri_umac_mig_defer_delete(peer))
        return;
    wal_pdev *pdev = peer->pdev;
    qcache_peer *qpeer = wal_get_qcache_peer(peer->sw_peer_id);
    const bool counts = wal_peer_del_counts(qpeer);
    if (counts && pdev != nullptr)
        pdev->pdev_peer_deletes_in_progress++;
    WLAN_LOG(WAL_PEER_MGMT_LOG_MODULE, WAL_PEER_MGMT_LOG_INFO,
             "wal_peer_delete_resume: peer = %d, delete_in_progress %d pdev_peer_deletes_in_progress = %d\n",
             peer->sw_peer_id, peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS,
             pdev != nullptr ? pdev->pdev_peer_deletes_in_progress : 0);
    if (counts && !wal_peer_self_no_proxy(peer, qpeer) && !(peer->peer_flgs & WAL_PEER_FLGS_TQM_FLUSH_BYPASS)) {
        __atomic_fetch_or(&peer->life_flags, WAL_PEER_LIFE_TCL_CMD, __ATOMIC_SEQ_CST);
        wal_peer_life_trace(peer, WAL_PEER_TRACE_STEP_RESUME);
        wal_peer_tcl_cmd(peer, WAL_PEER_TCL_CMD_RESUME);
    }
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    peer->delete_time_ms[WAL_PEER_DEL_T_RESUME] = wal_peer_now_ms();
    /* The peer may be freed as soon as the last message is handled: nothing
     * of it is read after the posts start. */
    const uint32_t first = wal_pdev_peer_thread_id(pdev, 0);
    wal_peer_del_post(WAL_PEER_BE_THREAD, WAL_PEER_DEL_MSG, peer);
    wal_peer_del_post(WAL_PEER_TX_DE_THREAD, WAL_PEER_DEL_MSG, peer);
    wal_peer_del_post(first, WAL_PEER_DEL_MSG, peer);
}

/* "WLAN_SCHED0": releases the scheduler's part, then the TQM's. */
static void wal_peer_del_sched_step(wal_peer *peer)
{
    qcache_peer *qpeer = wal_get_qcache_peer(peer->sw_peer_id);
    wal_vdev *vdev = peer->vdev;
    peer->delete_time_ms[WAL_PEER_DEL_T_SCHED] = wal_peer_now_ms();
    if ((qpeer->type_flags & QPEER_T_SELF) && vdev != nullptr && vdev->vdev_type == WAL_VDEV_TYPE_STA) {
        const uint8_t *ts = qpeer->data != nullptr ? qpeer->data + WAL_PEER_DATA_RX_TS_OFF : nullptr;
        const uint64_t now = cmnos_time_us();
        for (uint32_t i = 0; ts != nullptr && i < WAL_PEER_DATA_RX_TS_ENTRIES; i++) {
            uint64_t t = 0;
            memcpy(&t, ts + i * 16 + 8, sizeof(t));
            WLAN_LOG(WAL_PEER_MGMT_LOG_MODULE, WAL_PEER_MGMT_LOG_INFO,
                     "Index= %d,  time_stamp_32_61 = 0x%x, time_stamp_0_31= 0x%x, flags = 0x%x, "
                     "time_stamp_32_61 = 0x%x, time_stamp_0_31 = 0x%x",
                     i, (uint32_t)(t >> 32), (uint32_t)t, ts[i * 16], (uint32_t)(now >> 32), (uint32_t)now);
        }
    }
    __atomic_fetch_or(&peer->life_flags, WAL_PEER_LIFE_TQM_FLUSH | WAL_PEER_LIFE_SCHED, __ATOMIC_SEQ_CST);
    wal_ps_ap_peer_detach(peer);
    sched_algo_peer_delete(peer);
    wal_ba_peer_timers_stop(peer);
    /* Host MSDUs wait on the TQM's queue of their TID whether or not a TID
     * of the firmware took them (a peer not yet authorised binds none):
     * the queues no TID was bound for are flushed here, on this thread's
     * command queue ahead of the TIDs' own flushes, whose answers complete
     * the deletion; nothing waits for this one.  Without TIDs the flush
     * below names every queue. */
    const uint32_t unbound = wal_tqm_peer_unbound_tids_take(peer->sw_peer_id);
    if (qpeer->tid_created_tidmask != 0 && unbound != 0 && !(peer->peer_flgs & WAL_PEER_FLGS_TQM_FLUSH_BYPASS)) {
        wal_tqm_cmdq *q = wal_tqm_cmdq_of_thread(cmnos_thread_get_current_id(), 0);
        if (q == nullptr ||
            wal_tqm_send_cmd(
                q, WAL_TQM_CMD_PEER_FLUSH, peer->sw_peer_id, unbound, 0, 0, 0, nullptr, 1, WAL_TQM_DST_CHIP_NONE) != 0)
            WLAN_LOG(WAL_PEER_MGMT_LOG_MODULE,
                     WAL_PEER_MGMT_LOG_ERR,
                     "wal_peer_del_sched_step: TQM flush of tids 0x%x not sent, sw_peer_id=%d",
                     unbound,
                     peer->sw_peer_id);
    }
    /* Out of the scheduler, the TIDs can go: the last one freed sets the
     * TID step (bit 10) in place of the TQM flush below. */
    wal_tx_peer_tids_release(peer);
    /* Read before the step bit: with TIDs, their release may complete the
     * deletion as soon as the bit is in. */
    const bool no_tids = qpeer->tid_created_tidmask == 0;
    const wal_soc *soc = wal_soc_get();
    const bool bypass = soc != nullptr && soc->tqm_flush_bypass != 0;
    const uint32_t id = peer->sw_peer_id;
    wal_peer_del_step_done(peer, QPEER_F_DEL_STEP2);
    if (!no_tids)
        return;
    if (bypass) {
        wal_peer_tqm_flush_done(peer, 0);
        return;
    }
    /* The flush command goes on this thread's command queue; the queue's
     * flush notification follows its status and runs here as message 50. */
    wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(cmnos_thread_get_current_id(), 0);
    if (cmdq == nullptr ||
        wal_tqm_send_cmd(cmdq, WAL_TQM_CMD_PEER_FLUSH, id, 0, 0, 0, 0, nullptr, 1, WAL_TQM_DST_CHIP_NONE) != 0) {
        /* No TID ever existed, so the TQM holds no queue of the peer: a
         * flush that cannot be sent has nothing to flush. */
        WLAN_LOG(WAL_PEER_MGMT_LOG_MODULE, WAL_PEER_MGMT_LOG_ERR,
                 "wal_peer_del_sched_step: TQM flush not sent, sw_peer_id=%d", id);
        wal_peer_tqm_flush_done(peer, 0);
        return;
    }
    wal_tqm_flush_cmdq(cmdq);
    wal_tqm_flush_cmdq_cb_set(cmdq, wal_peer_tqm_flush_cb, peer, cmnos_thread_get_current_id());
}

void _wal_peer_del_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    auto *peer = (wal_peer *)(uintptr_t)p1;
    if (peer == nullptr)
        return;
    const uint32_t thread = cmnos_thread_get_current_id();
    WLAN_LOG(WAL_PEER_MGMT_LOG_MODULE, WAL_PEER_MGMT_LOG_INFO,
             "_wal_peer_del_msg_hdlr:  thread_id =%d, sw_peer_id=%d, peer->peer_flgs=0x%x\n", thread,
             peer->sw_peer_id, peer->peer_flgs);
    if (peer->peer_flgs & WAL_PEER_FLGS_DEL_PARAM30)
        wal_peer_set_param_active(peer, WAL_PEER_DEL_PARAM, 0);
    wal_peer_life_trace(peer, WAL_PEER_TRACE_STEP_MSG);
    /* Each step's last act is the one that may complete the deletion. */
    switch (thread) {
    case WAL_PEER_TX_DE_THREAD:
        peer->delete_time_ms[WAL_PEER_DEL_T_TX_DE] = wal_peer_now_ms();
        wal_tx_de_peer_delete_flush(peer);
        break;
    case WAL_PEER_BE_THREAD: {
        peer->delete_time_ms[WAL_PEER_DEL_T_BE] = wal_peer_now_ms();
        wal_pdev_event ev = {};
        const uint32_t handle = (uint32_t)(uintptr_t)peer;
        memcpy(ev.payload, &handle, sizeof(handle));
        if (peer->pdev != nullptr)
            wal_pdev_notify_event(peer->pdev, &ev, WAL_PDEV_EVT_PEER_DELETE);
        wal_rx_peer_delete(peer);
        break;
    }
    case WAL_PEER_TAC_THREAD:
        peer->delete_time_ms[WAL_PEER_DEL_T_TAC] = wal_peer_now_ms();
        wal_tx_seq_release_all(peer->pdev);
        wal_peer_del_step_done(peer, QPEER_F_DEL_STEP4);
        break;
    case WAL_PEER_SCHED_THREAD:
        /* A delete-all's peer leaves the scheduler in its vdev's batches. */
        if (!(peer->life_flags & WAL_PEER_LIFE_DEL_ALL))
            wal_peer_del_sched_step(peer);
        break;
    default:
        break;
    }
}

void wal_peer_tqm_flush_cb(void *ctxt, uint32_t data, uint32_t exec_status, uint32_t code)
{
    (void)data, (void)code;
    wal_peer_tqm_flush_done(ctxt, exec_status);
}

void wal_peer_tqm_flush_done(void *arg, uint32_t status)
{
    (void)status;
    auto *peer = (wal_peer *)arg;
    if (peer == nullptr)
        return;
    __atomic_fetch_and(&peer->life_flags, ~WAL_PEER_LIFE_TQM_FLUSH, __ATOMIC_SEQ_CST);
    wal_peer_life_trace(peer, WAL_PEER_TRACE_STEP_TQM_DONE);
    peer->delete_time_ms[WAL_PEER_DEL_T_TQM] = wal_peer_now_ms();
    wal_peer_del_step_done(peer, QPEER_F_DEL_STEP0);
}

uint32_t wal_peer_delete_conf_post(wal_peer *peer)
{
    qcache_peer *qpeer = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (qpeer == nullptr)
        return 0;
    /* Two posters may meet here (the last step and a partner link's
     * delete report); a second message 10 would free the peer twice. */
    if (__atomic_fetch_or(&qpeer->qpeer_flags, QPEER_F_DEL_CONF_POSTED, __ATOMIC_SEQ_CST) & QPEER_F_DEL_CONF_POSTED)
        return 0;
    /* A delete-all's peer: the vdev's completion (message 125) takes it
     * with the others. */
    if (peer->life_flags & WAL_PEER_LIFE_DEL_ALL)
        return 1;
    wal_peer_del_post(WAL_PEER_CONF_THREAD, WAL_PEER_DEL_CONF_MSG, peer);
    return 1;
}

void wal_peer_del_step_done(wal_peer *peer, uint32_t bit)
{
    qcache_peer *qpeer = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (qpeer == nullptr)
        return;
    const uint32_t old = __atomic_fetch_or(&qpeer->qpeer_flags, bit, __ATOMIC_SEQ_CST);
    if (((old | bit) & WAL_PEER_DEL_STEPS_ALL) != WAL_PEER_DEL_STEPS_ALL)
        return;
    wal_peer_delete_conf_post(peer);
}

void wal_peer_state_bit_set(qcache_peer *qpeer, uint32_t bit)
{
    if (qpeer == nullptr || bit >= 32)
        return;
    if (((1u << bit) & WAL_PEER_DEL_STEPS_ALL) && qpeer->peer != nullptr) {
        wal_peer_del_step_done(qpeer->peer, 1u << bit);
        return;
    }
    __atomic_fetch_or(&qpeer->qpeer_flags, 1u << bit, __ATOMIC_SEQ_CST);
}

void wal_peer_delete_conf_msg_hdlr(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    wal_pdev *pdev = peer->pdev;
    wal_vdev *vdev = peer->vdev;
    qcache_peer *qpeer = wal_get_qcache_peer(peer->sw_peer_id);
    WLAN_LOG(WAL_PEER_MGMT_LOG_MODULE, WAL_PEER_MGMT_LOG_INFO, "wal_peer_delete_conf_msg_hdlr: peer=%d,num_del_in_pro=%d",
             peer->sw_peer_id, pdev != nullptr ? pdev->pdev_peer_deletes_in_progress : 0);
    __atomic_fetch_or(&peer->life_flags, WAL_PEER_LIFE_CONFIRMED, __ATOMIC_SEQ_CST);
    __atomic_fetch_or(&qpeer->qpeer_flags, QPEER_F_DELETE_CONFIRMED, __ATOMIC_SEQ_CST);
    __atomic_fetch_and(&qpeer->qpeer_flags, ~QPEER_F_DELETE_IN_PROGRESS, __ATOMIC_SEQ_CST);
    peer->delete_time_ms[WAL_PEER_DEL_T_START] = wal_peer_now_ms() - peer->delete_time_ms[WAL_PEER_DEL_T_START];
    wal_peer_life_trace(peer, WAL_PEER_TRACE_STEP_CONF);

    if (peer->not_counted == 0 && pdev != nullptr) {
        if (wal_peer_del_counts(qpeer) && pdev->pdev_peer_deletes_in_progress > 0)
            pdev->pdev_peer_deletes_in_progress--;
        WLAN_LOG(WAL_PEER_MGMT_LOG_MODULE, WAL_PEER_MGMT_LOG_INFO,
                 "wal_peer_delete_conf_msg_hdlr: peer = %d, pdev_peer_deletes_in_progress = %d\n", peer->sw_peer_id,
                 pdev->pdev_peer_deletes_in_progress);
        wal_peer *next = pdev->peer_del_q_head;
        if (next != nullptr) {
            pdev->peer_del_q_head = next->delete_next;
            if (pdev->peer_del_q_head == nullptr)
                pdev->peer_del_q_tail = nullptr;
            next->delete_next = nullptr;
            wal_peer_delete_resume(next);
        }
    }
    A_ASSERT_AT(peer->deleted_tidmask == qpeer->tid_created_tidmask, 4586);
    A_ASSERT_AT(peer->deleted_tidmask == qpeer->delete_requested_tidmask, 4587);
    wal_peer_free_ast_entries(peer);
    if (vdev != nullptr && vdev->bss_peer == peer)
        vdev->bss_peer = nullptr;
    wal_peer_free_resources(peer);
    wal_peer_free_records(peer);
}

/* ---- transmit classifier commands ------------------------------------------------------------ */

#define WAL_PEER_TCL_RING 0u                 /* the firmware's TCL command ring */
#define WAL_PEER_TCL_W0_CMD_SHIFT 28         /* command code, bits 28-31 */
#define WAL_PEER_TCL_W0_ID_SHIFT 12          /* peer id with chip id, bits 12-27 */
#define WAL_PEER_TCL_ID_CHIP_SHIFT 13        /* chip id within the id field */
#define WAL_PEER_TCL_W0_NOTIFY (1u << 10)
#define WAL_PEER_TCL_W0_ALL_PEERS 0x0FFFF000u
#define WAL_PEER_TCL_SUBMIT_BYTES 32u
#define WAL_PEER_TCL_REC_BYTES 68u

static kora_mutex_t wal_peer_tcl_lock;    /* zero-filled: a free mutex */
static uint8_t *wal_peer_tcl_buf;         /* the command buffer, shared and never freed */

void wal_peer_tcl_cmd_reset(void) { wal_peer_tcl_buf = nullptr; }

static uint64_t wal_peer_tcl_buf_pa(void)
{
    if (wal_peer_tcl_buf == nullptr) {
        wal_peer_tcl_buf = (uint8_t *)cmnos_allocram_soc_arena(WAL_PEER_TCL_SUBMIT_BYTES);
        memset(wal_peer_tcl_buf, 0, WAL_PEER_TCL_SUBMIT_BYTES);
    }
    return platform_virt_to_phys((uint32_t)(uintptr_t)wal_peer_tcl_buf);
}

/* Command word of a peer command: the code, the peer's id with the chip id. */
static uint32_t wal_peer_tcl_word(const wal_peer *peer, uint32_t cmd)
{
    const uint32_t id = ((uint32_t)peer->sw_peer_id & ~(0x7u << WAL_PEER_TCL_ID_CHIP_SHIFT)) |
                        (whal_get_chip_id(0) & 0x7u) << WAL_PEER_TCL_ID_CHIP_SHIFT;
    return (cmd & 0xFu) << WAL_PEER_TCL_W0_CMD_SHIFT | (id & 0xFFFFu) << WAL_PEER_TCL_W0_ID_SHIFT;
}

uint32_t wal_peer_tcl_cmd(wal_peer *peer, uint32_t cmd)
{
    kora_mutex_lock(&wal_peer_tcl_lock);
    uint32_t *w = nullptr;
    uint32_t tries = 0;
    /* The hardware frees entries on its own; the wait is bounded so that a
     * stuck classifier cannot hold the command lock for ever. */
    while (tries < WAL_PEER_TCL_CMD_TRIES) {
        w = (uint32_t *)whal_tcl_ring_alloc_entry(WAL_PEER_TCL_RING);
        tries++;
        if (w != nullptr || tries == WAL_PEER_TCL_CMD_TRIES)
            break;
        cmnos_sleep_us(WAL_PEER_TCL_CMD_RETRY_US);
    }
    if (w == nullptr) {
        kora_mutex_unlock(&wal_peer_tcl_lock);
        WLAN_LOG(WAL_PEER_MGMT_LOG_MODULE, WAL_PEER_MGMT_LOG_ERR,
                 "wal_peer_tcl_cmd: TCL ring full after %d tries, cmd=%d sw_peer_id=%d", tries, cmd,
                 peer != nullptr ? peer->sw_peer_id : WAL_SW_PEER_ID_NONE);
        cmnos_error_trace_record();
        return WAL_PEER_TCL_CMD_RING_FULL;
    }
    const uint64_t pa = wal_peer_tcl_buf_pa();
    if (peer != nullptr) {
        w[1] = wal_peer_tcl_word(peer, cmd) | WAL_PEER_TCL_W0_NOTIFY;
        wal_tx_dummy_frame_pending_set(peer, cmd, 1);
    } else {
        w[1] = (cmd & 0xFu) << WAL_PEER_TCL_W0_CMD_SHIFT | WAL_PEER_TCL_W0_ALL_PEERS;
    }
    w[0] = (uint32_t)pa;
    w[1] |= (uint32_t)(pa >> 32) & 0xFFu;
    whal_tcl_ring_access_end(WAL_PEER_TCL_RING);
    kora_mutex_unlock(&wal_peer_tcl_lock);
    return 0;
}

uint32_t wal_peer_tcl_cmd_submit(wal_peer *peer, uint32_t cmd)
{
    if (peer == nullptr)
        return WAL_PEER_TCL_CMD_RING_FULL;
    uint32_t d[WAL_PEER_TCL_REC_BYTES / 4] = {};
    const uint64_t pa = wal_peer_tcl_buf_pa();
    d[0] = (uint32_t)pa;
    d[1] = wal_peer_tcl_word(peer, cmd) | ((uint32_t)(pa >> 32) & 0xFFu) | WAL_PEER_TCL_W0_NOTIFY;
    uint8_t bytes[WAL_PEER_TCL_SUBMIT_BYTES];
    for (uint32_t i = 0; i < WAL_PEER_TCL_SUBMIT_BYTES / 4; i++)
        for (uint32_t b = 0; b < 4; b++)
            bytes[i * 4 + b] = (uint8_t)(d[i] >> (8 * b));
    const uint32_t st = wal_tqm_desc_post(bytes, sizeof(bytes), peer->pdev);
    if (st != 0)
        return st;
    return wal_tx_dummy_frame_pending_set(peer, cmd, 2);
}

/* ---- address entries ---------------------------------------------------------------------- */

static bool wal_peer_chain_has(const wal_peer *peer, const void *key)
{
    for (const void *k = peer->sw_peer_key; k != nullptr; k = wal_sw_peer_key_next(k))
        if (k == key)
            return true;
    return false;
}

void wal_peer_free_ast_entry(wal_pdev *pdev, wal_peer *peer, const uint8_t mac[6], uint32_t mcast,
                             uint32_t release)
{
    if (release == 0 || pdev == nullptr || peer == nullptr || pdev->ast == nullptr)
        return;
    uint16_t index = WAL_AST_INDEX_NONE;
    void *key = wal_ast_find_peer_key(pdev, mac, mcast, &index, 0);
    if (key == nullptr || index == WAL_AST_INDEX_NONE)
        return;
    wal_ast_handle *h = pdev->ast;
    WLAN_LOG(WAL_PEER_MGMT_LOG_MODULE, WAL_PEER_MGMT_LOG_INFO,
             "FREE_AST_ENTRY: peer=%p sw_peer_id=%umac_addr=0x%x %x  ast_index=0x%x valid_bmap[ast_index]=0x%x",
             (uint32_t)(uintptr_t)peer, peer->sw_peer_id,
             (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24,
             (uint32_t)mac[4] | (uint32_t)mac[5] << 8, index, h->ast_entry_valid_bmap[index / 8]);
    /* The record goes back on the chain, so that the final free gives it back. */
    const wal_ast_entry *e = wal_ast_get_entry(0, index);
    if (!wal_peer_chain_has(peer, key) && wal_sw_peer_key_owner(key) != nullptr && e != nullptr &&
        (e->w[1] & WAL_AST_W1_ENABLED) && !(e->w[1] & WAL_AST_W1_WDS)) {
        wal_sw_peer_key_next_set(key, peer->sw_peer_key);
        peer->sw_peer_key = key;
    }
    wal_ast_del_peer_mec_entries(pdev, peer);
    wal_ast_free_entry(h, index);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    wal_ast_entry_sync(peer, index, WAL_AST_SYNC_COMMIT | WAL_AST_SYNC_FLUSH | WAL_AST_SYNC_REO);
}

void wal_peer_free_ast_entries(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    if (e == nullptr)
        return;
    qpeer_type_update(e, 0, QPEER_T_AST_RELEASED);
    __atomic_fetch_and(&e->qpeer_flags, ~QPEER_F_OWN_ADDR, __ATOMIC_SEQ_CST);
    if (peer->ast_index == WAL_AST_INDEX_NONE)
        return;
    uint8_t mac[6];
    wal_peer_copy_mac_addr(peer->pdev, peer->ast_index, mac);
    wal_vdev *vdev = peer->vdev;
    /* The WDS addresses behind the peer go with it: nothing may point at
     * its hardware record once it is freed. */
    const uint32_t wds = wal_ast_del_peer_wds_entries(peer->pdev, peer);
    peer->sw_peer_key = nullptr;
    wal_peer_free_ast_entry(peer->pdev, peer, mac, 0, 1);
    wal_peer_free_ast_entry(peer->pdev, peer, mac, 1, (e->type_flags & QPEER_T_MCAST_ENTRY) ? 1u : 0u);
    if (!(e->type_flags & QPEER_T_SELF))
        wal_ast_peer_unmap_send(peer, mac, 0, wds);
    peer->ast_index = WAL_AST_INDEX_NONE;
    if ((e->type_flags & QPEER_T_TYPE1) && vdev != nullptr && vdev->vdev_type == WAL_VDEV_TYPE_STA &&
        vdev->own_ast_valid) {
        wal_peer_free_ast_entry(peer->pdev, peer, vdev->mac_addr, 0, 1);
        vdev->own_ast_valid = 0;
        vdev->own_ast_index = WAL_AST_INDEX_NONE;
    }
}

/* ---- the final free ------------------------------------------------------------------------- */

static pool_mgr_set *wal_peer_mgmt_set(uint32_t slot)
{
    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    return s->pools != nullptr ? (pool_mgr_set *)s->pools->slot[slot] : nullptr;
}

static void wal_peer_mgmt_set_free(uint32_t slot, void *elem)
{
    pool_mgr_set *set = wal_peer_mgmt_set(slot);
    if (set != nullptr && elem != nullptr)
        pool_mgr_free(set, elem);
}

/* Frees the MSDU flow queues of every flow slot of a hardware peer record
 * once: a TID place that names the non-QoS place's flows (a peer without
 * QoS) is only cleared. */
static void wal_peer_key_flows_free(wal_pdev *pdev, wal_peer *peer, void *key)
{
    constexpr uint32_t places = WAL_FLOW_SLOT_GROUP_BYTES / sizeof(wal_flow_slot);
    for (uint32_t g = 0; g < WAL_FLOW_SLOT_GROUPS; g++) {
        auto *block = (wal_flow_slot *)((uint8_t *)key + WAL_SW_PEER_KEY_QBLOCKS + g * WAL_FLOW_SLOT_GROUP_BYTES);
        for (uint32_t i = places; i-- > 0;) {
            if (wal_flow_slot_shares_default(block, i))
                block[i] = wal_flow_slot{};
            else
                wal_tx_msdu_flowq_ptr_free(pdev, &block[i], peer);
        }
    }
}

static bool wal_peer_id_in_bitmap(const wal_vdev *vdev, uint16_t id)
{
    return vdev != nullptr && vdev->vdev_peer_bitmap != nullptr &&
           ((vdev->vdev_peer_bitmap[id / 64] >> (id % 64)) & 1u) != 0;
}

void wal_peer_free_resources(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    wal_pdev *pdev = peer->pdev;
    wal_vdev *vdev = peer->vdev;
    qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    for (wal_tcl_flow *&flow : peer->classify_flow) {
        if (flow != nullptr)
            ar_wal_peer_clean_up_flow(pdev, flow, peer);
        flow = nullptr;
    }
    void *key = peer->sw_peer_key;
    peer->sw_peer_key = nullptr;
    while (key != nullptr) {
        void *next = wal_sw_peer_key_next(key);
        wal_sw_peer_key_next_set(key, nullptr);
        wal_peer_key_flows_free(pdev, peer, key);
        ar_wal_sw_peer_key_free(key, pdev);
        key = next;
    }
    if (vdev != nullptr) {
        for (wal_peer *&own : vdev->own_peer)
            if (own == peer)
                own = nullptr;
        if (vdev->own_peer2 == peer)
            vdev->own_peer2 = nullptr;
        if (vdev->bss_peer == peer)
            vdev->bss_peer = nullptr;
    }
    if (peer->hw_slot != 0) {
        wal_peer_hw_slot_free(pdev, peer->hw_slot);
        peer->hw_slot = 0;
    }
    if (wal_peer_id_in_bitmap(vdev, peer->sw_peer_id))
        wal_peer_clear_valid_sw_peer_id_bitmap(peer, peer->sw_peer_id);
    uint8_t *data = e != nullptr ? e->data : nullptr;
    if (data != nullptr) {
        void *sched = nullptr;
        memcpy(&sched, data + WAL_PEER_DATA_SCHED_OFF, sizeof(sched));
        wal_peer_mgmt_set_free(WAL_PEER_POOL_SCHED_REC, sched);
        memset(data + WAL_PEER_DATA_SCHED_OFF, 0, sizeof(sched));
        kora_mutex_destroy((kora_mutex_t *)(data + WAL_PEER_DATA_MUTEX_OFF));
    }
    kora_mutex_destroy(&peer->lock);
    for (kora_rmutex_t &m : peer->locks)
        kora_mutex_destroy(&m);
    if (e == nullptr)
        return;
    /* Creation counted every ordinary peer of an access point. */
    if (vdev != nullptr && vdev->vdev_type == WAL_VDEV_TYPE_AP && !(e->type_flags & QPEER_T_NOT_ORDINARY)) {
        wal_peer_create_state *cs = wal_peer_create_state_get();
        if (vdev->peer_bk != nullptr && vdev->peer_bk->peer_count > 0)
            vdev->peer_bk->peer_count--;
        if (pdev != nullptr && pdev->mac_id < WAL_PEER_MAX_PDEVS && cs->pdev[pdev->mac_id].peer_count > 0)
            cs->pdev[pdev->mac_id].peer_count--;
        if (cs->soc_peer_count > 0)
            cs->soc_peer_count--;
    }
    if ((e->type_flags & QPEER_T_TYPE1) && (e->qpeer_flags & QPEER_F_VDEV_FLOW) && vdev != nullptr &&
        vdev->vdev_flow != nullptr) {
        ar_wal_peer_clean_up_flow(pdev, vdev->vdev_flow, peer);
        vdev->vdev_flow = nullptr;
        __atomic_fetch_and(&e->qpeer_flags, ~QPEER_F_VDEV_FLOW, __ATOMIC_SEQ_CST);
    }
    wal_peer_mgmt_set_free(WAL_PEER_STATS_POOL, e->stats);
    e->stats = nullptr;
}

void wal_qcache_peer_free(wal_pdev *pdev, uint16_t sw_peer_id)
{
    wal_soc_peer_state *s = wal_soc_peer_state_get();
    if (s->slots == nullptr || s->pools == nullptr || sw_peer_id == 0 || sw_peer_id >= s->max_sw_peer_id)
        return;
    /* The transmit hardware's power-save state forgets the id. */
    wal_tx_hw_ps_event_3(pdev, sw_peer_id);
    wal_tx_hw_ps_event_5(pdev, sw_peer_id);
    qcache_peer_slot *slot = &s->slots[sw_peer_id];
    qcache_peer *e = slot->entry;
    slot->entry = nullptr;
    /* Marked before the id can be taken again. */
    wal_tqm_peer_id_departed(sw_peer_id);
    pool_mgr_free_to_pool((pool_mgr_pool *)s->pools->slot[WAL_PEER_POOL_SLOT_TABLE], slot);
    if (e == nullptr)
        return;
    e->slot = nullptr;
    __atomic_fetch_or(&e->qpeer_flags, QPEER_F_DELETE_CONFIRMED, __ATOMIC_SEQ_CST);
    wal_peer_mgmt_set_free(WAL_PEER_POOL_DATA, e->data);
    e->data = nullptr;
    wal_peer_mgmt_set_free(WAL_PEER_POOL_QCACHE, e);
}

void wal_peer_free_records(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    /* The peer's roles end and its sounding records go (those a queued
     * PPDU still uses stay, orphaned, until it completes). */
    txbf_peer_teardown(peer);
    sched_txbf_peer_cleanup(peer, peer->pdev);
    wal_tx_pause_peer_free(peer);
    wal_ba_peer_detach(peer);
    wal_pri_umac_mig_ctx_release(peer);
    if (wal_wmmac_peer_get(peer) != nullptr)
        (void)wal_wmmac_admission_post(peer, 0, 0, WAL_WMMAC_ACT_FREE);
    qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    if (e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK))
        wal_ml_peer_detach_link(e);
    wal_qcache_peer_free(peer->pdev, peer->sw_peer_id);
    wal_peer_mgmt_set_free(WAL_PEER_POOL_EXT, peer->ext);
    peer->ext = nullptr;
    pool_mgr_set *handles =
        peer->pdev != nullptr ? (pool_mgr_set *)peer->pdev->peer_handle_pool : wal_peer_mgmt_set(WAL_PEER_POOL_HANDLE);
    if (handles != nullptr)
        pool_mgr_free(handles, peer);
}

/* ---- small peer operations ------------------------------------------------------------------- */

void wal_peer_ast_refresh(wal_peer *peer, const uint8_t mac[6])
{
    if (peer == nullptr || mac == nullptr || peer->pdev == nullptr)
        return;
    /* An entry the table already holds for the address (a bridged or
     * earlier one) may sit in the search cache: commit and flush it, so
     * that the hardware reads it again from the table. */
    const uint16_t index = wal_ast_find_index(peer->pdev, mac);
    if (index != WAL_AST_INDEX_NONE)
        wal_ast_entry_sync(peer, index, WAL_AST_SYNC_COMMIT | WAL_AST_SYNC_FLUSH);
}

uint32_t wal_ml_peer_links_invalidate(uint32_t sw_peer_id, uint32_t hw_link_id, uint32_t link_mask)
{
    const qcache_peer *e = sw_peer_id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    wal_ml_peer *ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    const uint32_t own = e != nullptr ? (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u : 0u;
    if (ml == nullptr || (link_mask & ~0xFu) != 0 || ((link_mask >> own) & 1u)) {
        WLAN_LOG(WAL_PEER_MGMT_LOG_MODULE,
                 WAL_PEER_MGMT_LOG_ERR,
                 "wal_ml_peer_links_invalidate: sw_peer_id %d hw_link_id %d link mask 0x%x refused",
                 sw_peer_id,
                 hw_link_id,
                 link_mask);
        cmnos_error_trace_record();
        return WAL_ML_E_BAD_CFG;
    }
    kora_mutex_lock(&ml->mutex);
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++)
        if ((link_mask >> i) & 1u)
            ml->links[i].link_word &= ~WAL_ML_LINK_VALID;
    wal_ml_link &l = ml->links[own];
    l.link_word = (l.link_word & ~(0xFFu << WAL_ML_LINK_CFG_SHIFT)) | link_mask << WAL_ML_LINK_CFG_SHIFT;
    kora_mutex_unlock(&ml->mutex);
    return WAL_ML_OK;
}

uint32_t wal_peer_ast_ml_bits_set(wal_peer *peer, uint32_t enable, uint32_t ml_peer_id)
{
    wal_ast_entry *a = peer != nullptr ? wal_ast_peer_entry(peer) : nullptr;
    if (a == nullptr || ml_peer_id > WAL_AST_W11_ML_ID_MASK) {
        cmnos_error_trace_record();
        return WAL_AST_EINVAL;
    }
    a->w[11] = (a->w[11] & ~(WAL_AST_W11_ML_ID_MASK | WAL_AST_W11_ML_EN)) | ml_peer_id |
               (enable != 0 ? WAL_AST_W11_ML_EN : 0u);
    wal_ast_entry_sync(peer, peer->ast_index, WAL_AST_SYNC_COMMIT);
    return WAL_AST_OK;
}

/* ---- delete all peers of a vdev ------------------------------------------------------------ */

/* The exchange.  The WLAN layer resets the state (start 1), deletes the
 * chosen peers (each one queued on the vdev's delete list, counted in
 * pending and, when it holds TIDs, in the tid-release count) and calls the
 * resume on "WLAN BE".  Message 124 then runs on three threads: "WLAN BE"
 * releases the peers' receive state (bit 1), "WLAN_TX_DE" their transmit
 * data-engine state and queues the vdev's TQM dummy frame, whose
 * completion with the TCL one hands message 124 to "WLAN_SCHED0".  There
 * each peer leaves the scheduler and starts its TID release in batches of
 * ten: a batch whose peers still hold frames waits for the TID release of
 * the last of them, which posts message 124 again.  The scheduler thread's
 * last peer sets bit 5; the TID release of the last peer holding frames
 * (or the scheduler thread, when no peer holds any) bit 2; the local
 * frames bit 6.  The delete list is written only before the resume and
 * read after it, so it is walked without a lock. */

/* The source name the exchange's assertions carry. */
#define WAL_VDEV_SRC_NAME "wal_vdev"

static void wal_vdev_del_all_trace(const wal_vdev *vdev, uint32_t type, uint32_t a, uint32_t b, uint32_t c)
{
    const uint32_t rec[5] = {type, a, b, c, wal_peer_now_ms()};
    const uint32_t thread = cmnos_thread_get_current_id() & 0x1Fu;
    const uint32_t mac = vdev->pdev != nullptr ? vdev->pdev->mac_id & 0x3u : 0;
    const uint32_t word = WAL_PEER_TRACE_LIFE | thread << 8 | mac << 28;
    wlan_dbg_trace_record(word & 0x1FFFu, word, 1, rec, sizeof(rec));
}

/* The vdev's BSS peer and its reserved (own-address) peer of the pdev are
 * never deleted here. */
static bool wal_vdev_del_all_special(const wal_vdev *vdev, const wal_peer *peer)
{
    if (peer == vdev->bss_peer)
        return true;
    const uint32_t mac = vdev->pdev != nullptr ? vdev->pdev->mac_id : 0;
    return mac < WAL_VDEV_MAX_PDEVS && peer == vdev->own_peer[mac];
}

/* A peer whose TIDs are not released yet still holds frames: its TID
 * release finishes it. */
/* The reason a delete-all's scheduler flush carries. */
#define WAL_VDEV_DEL_ALL_SCHED_FLUSH_REASON 13u

static bool wal_vdev_del_all_busy(const wal_peer *peer)
{
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    return e != nullptr && e->tid_created_tidmask != 0 && !(e->qpeer_flags & QPEER_F_TIDS_RELEASED);
}

void wal_vdev_delete_all_peer_resume(wal_vdev *vdev)
{
    wal_vdev_peer_bk *bk = vdev != nullptr ? vdev->peer_bk : nullptr;
    wal_vdev_del_all_tid_rec *r = wal_vdev_del_all_tid_rec_get(vdev);
    if (bk == nullptr || r == nullptr)
        return;
    WLAN_LOG(WAL_PEER_MGMT_LOG_MODULE,
             WAL_PEER_MGMT_LOG_INFO,
             "wal_vdev_delete_all_peer_resume: vdev = %d, delete_all_peer_in_progress %d \n",
             vdev->vdev_id,
             bk->flags & WAL_VDEV_DEL_ALL_IN_PROGRESS);
    if (!(bk->flags & WAL_VDEV_DEL_ALL_IN_PROGRESS))
        return;
    uint32_t n = 0;
    for (wal_peer *p = bk->delete_head; p != nullptr && n < WAL_VDEV_DEL_ALL_MAX_PEERS; p = p->delete_next, n++) {
        if (wal_vdev_del_all_special(vdev, p))
            continue;
        __atomic_fetch_or(&p->life_flags, WAL_PEER_LIFE_DEL_ALL, __ATOMIC_SEQ_CST);
        const qcache_peer *e = _wal_get_qcache_peer(p->sw_peer_id);
        wal_vdev_del_all_trace(
            vdev, WAL_VDEV_DEL_ALL_TRACE_RESUME, p->flags, p->sw_peer_id, e != nullptr ? e->qpeer_flags : 0);
    }
    /* The TID release confirms bit 2 when the last of the peers it
     * releases is done. */
    r->expected = __atomic_load_n(&bk->delete_all_words[WAL_VDEV_DEL_ALL_W_TID_RELEASE], __ATOMIC_SEQ_CST);
    /* A TCL dummy frame that cannot be queued never comes back: the TQM
     * one's return alone then hands the work to the scheduler thread. */
    if (vdev->pdev == nullptr ||
        wal_vdev_delete_all_peer_queue_dummy_frame_into_tcl(vdev, WAL_TX_DE_BUF_VDEV_TCL_DUMMY) != WAL_TID_DUMMY_OK)
        __atomic_fetch_or(&bk->delete_all_words[WAL_VDEV_DEL_ALL_W_STATE], WAL_VDEV_DEL_ALL_TCL_DONE, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&r->local_frames, __ATOMIC_SEQ_CST) == 0 &&
        __atomic_load_n(&vdev->lframe_del_peers, __ATOMIC_SEQ_CST) == 0) {
        WLAN_LOG(WAL_PEER_MGMT_LOG_MODULE,
                 WAL_PEER_MGMT_LOG_INFO,
                 "wal_vdev_delete_all_peer_resume: vdev = %d, set WAL_VDEV_DEL_ALL_PEER_CONF_FROM_LOCAL_FRAME_COMPL \n",
                 vdev->vdev_id);
        wal_vdev_free_event_confirmation(vdev, WAL_VDEV_DEL_ALL_CONF_LFRAME);
    }
    /* The scheduler thread flushes the queued peers' TIDs before its
     * message 124 comes. */
    (void)sched_algo_vdev_peer_flush(vdev, WAL_VDEV_DEL_ALL_SCHED_FLUSH_REASON);
    if (vdev->bss != nullptr)
        __atomic_fetch_add(&vdev->bss->wait_obj[1], 1u, __ATOMIC_SEQ_CST);
    for (uint32_t thread : {WAL_PEER_BE_THREAD, WAL_PEER_TX_DE_THREAD}) {
        WLAN_LOG(WAL_PEER_MGMT_LOG_MODULE,
                 WAL_PEER_MGMT_LOG_INFO,
                 "wal_vdev_delete_all_peer_resume: vdev = %d, thread_id = %d, msg_id = %d \n",
                 vdev->vdev_id,
                 thread,
                 WAL_VDEV_DEL_ALL_PEER_MSG);
        wal_vdev_msg_send(thread, WAL_VDEV_DEL_ALL_PEER_MSG, vdev);
    }
}

/* "WLAN BE": the receive side of each queued peer, then of the vdev. */
static void wal_vdev_del_all_be(wal_vdev *vdev, wal_vdev_del_all_tid_rec *r)
{
    wal_vdev_peer_bk *bk = vdev->peer_bk;
    uint32_t n = 0;
    for (wal_peer *p = bk->delete_head; p != nullptr && n < WAL_VDEV_DEL_ALL_MAX_PEERS; p = p->delete_next, n++) {
        if (wal_vdev_del_all_special(vdev, p))
            continue;
        const qcache_peer *e = _wal_get_qcache_peer(p->sw_peer_id);
        if (e == nullptr || (e->qpeer_flags & QPEER_F_DEL_STEP1))
            continue;
        p->delete_time_ms[WAL_PEER_DEL_T_BE] = wal_peer_now_ms();
        wal_pdev_event ev = {};
        const uint32_t handle = (uint32_t)(uintptr_t)p;
        memcpy(ev.payload, &handle, sizeof(handle));
        if (p->pdev != nullptr)
            wal_pdev_notify_event(p->pdev, &ev, WAL_PDEV_EVT_PEER_DELETE);
        wal_rx_peer_delete(p);
        __atomic_fetch_add(&r->dbg[WAL_VDEV_DEL_ALL_DBG_BE], 1u, __ATOMIC_SEQ_CST);
    }
    wal_rx_delete_all_peer_hdlr(vdev);
    wal_vdev_free_event_confirmation(vdev, WAL_VDEV_DEL_ALL_CONF_RX);
}

/* "WLAN_TX_DE": the transmit data engine's side of each queued peer. */
static void wal_vdev_del_all_tx_de(wal_vdev *vdev, wal_vdev_del_all_tid_rec *r)
{
    wal_vdev_peer_bk *bk = vdev->peer_bk;
    uint32_t n = 0;
    for (wal_peer *p = bk->delete_head; p != nullptr && n < WAL_VDEV_DEL_ALL_MAX_PEERS; p = p->delete_next, n++) {
        if (wal_vdev_del_all_special(vdev, p) || (p->life_flags & WAL_PEER_LIFE_DEL_ALL_TX_DE))
            continue;
        __atomic_fetch_or(&p->life_flags, WAL_PEER_LIFE_DEL_ALL_TX_DE, __ATOMIC_SEQ_CST);
        p->delete_time_ms[WAL_PEER_DEL_T_TX_DE] = wal_peer_now_ms();
        wal_tx_de_peer_delete_flush(p);
        __atomic_fetch_add(&r->dbg[WAL_VDEV_DEL_ALL_DBG_TX_DE], 1u, __ATOMIC_SEQ_CST);
    }
    wal_tx_de_delete_all_peer_handler(vdev);
}

/* "WLAN_SCHED0": one peer out of the scheduler and the transmit path. */
static void wal_vdev_del_all_sched_release(wal_vdev *vdev, wal_vdev_del_all_tid_rec *r, wal_peer *p)
{
    qcache_peer *e = _wal_get_qcache_peer(p->sw_peer_id);
    if (e == nullptr)
        return;
    if ((e->qpeer_flags & QPEER_F_ML_LINK) && e->ml_peer != nullptr)
        wal_ml_peer_local_link_release(e->ml_peer);
    const bool busy = wal_vdev_del_all_busy(p);
    __atomic_fetch_or(&p->life_flags, WAL_PEER_LIFE_DEL_ALL_SCHED, __ATOMIC_SEQ_CST);
    p->delete_time_ms[WAL_PEER_DEL_T_SCHED] = wal_peer_now_ms();
    wal_ps_ap_peer_detach(p);
    sched_algo_peer_delete(p);
    wal_ba_peer_timers_stop(p);
    __atomic_fetch_or(&e->qpeer_flags, QPEER_F_DEL_ALL_SCHED_DONE, __ATOMIC_SEQ_CST);
    if (busy) {
        /* Its TID release counts it (and confirms bit 2 for the last one). */
        (void)wal_tx_peer_tids_release(p);
        return;
    }
    /* pending counts the peers still to release: one released more than
     * were queued is a broken exchange (the vdev module's assertion). */
    const uint32_t before =
        __atomic_fetch_sub(&vdev->peer_bk->delete_all_words[WAL_VDEV_DEL_ALL_W_PENDING], 1u, __ATOMIC_SEQ_CST);
    if (before == 0)
        A_ASSERT_SRC_AT(0, WAL_VDEV_SRC_NAME, __LINE__);
    __atomic_fetch_or(&e->qpeer_flags, QPEER_F_TIDS_RELEASED, __ATOMIC_SEQ_CST);
    __atomic_fetch_add(&r->dbg[WAL_VDEV_DEL_ALL_DBG_TQM], 1u, __ATOMIC_SEQ_CST);
    wal_vdev_del_all_trace(vdev, WAL_VDEV_DEL_ALL_TRACE_RELEASED, p->flags, p->sw_peer_id, e->qpeer_flags);
}

static void wal_vdev_del_all_sched(wal_vdev *vdev, wal_vdev_del_all_tid_rec *r)
{
    wal_vdev_peer_bk *bk = vdev->peer_bk;
    /* Skip what earlier batches processed (special peers do not count). */
    const uint32_t done = __atomic_load_n(&r->dbg[WAL_VDEV_DEL_ALL_DBG_SCHED], __ATOMIC_SEQ_CST);
    wal_peer *p = bk->delete_head;
    for (uint32_t i = 0, guard = 0; p != nullptr && i < done && guard < WAL_VDEV_DEL_ALL_MAX_PEERS;
         p = p->delete_next, guard++)
        if (!wal_vdev_del_all_special(vdev, p))
            i++;
    wal_vdev_del_all_trace(vdev, WAL_VDEV_DEL_ALL_TRACE_SKIP, done, 0, 0);
    if (p == nullptr && done != 0)
        return; /* every peer was processed: a late batch message */
    uint32_t wait = 0;
    uint32_t k = 0;
    for (wal_peer *q = p; q != nullptr && k < WAL_VDEV_DEL_ALL_SCHED_BATCH; q = q->delete_next) {
        if (wal_vdev_del_all_special(vdev, q))
            continue;
        k++;
        if (wal_vdev_del_all_busy(q))
            wait++;
    }
    r->batch_wait = wait;
    __atomic_store_n(&r->done, 0u, __ATOMIC_SEQ_CST);
    __atomic_store_n(&r->expected_other, wait, __ATOMIC_SEQ_CST);
    wal_peer *last = nullptr;
    for (uint32_t guard = 0; p != nullptr && guard < WAL_VDEV_DEL_ALL_MAX_PEERS; guard++) {
        wal_peer *next = p->delete_next;
        if (wal_vdev_del_all_special(vdev, p)) {
            p = next;
            continue;
        }
        while (next != nullptr && wal_vdev_del_all_special(vdev, next))
            next = next->delete_next;
        const uint32_t count = __atomic_add_fetch(&r->dbg[WAL_VDEV_DEL_ALL_DBG_SCHED], 1u, __ATOMIC_SEQ_CST);
        if (next != nullptr && count % WAL_VDEV_DEL_ALL_SCHED_BATCH == 0)
            __atomic_store_n(&r->progress[1], WAL_VDEV_DEL_ALL_MARK_TENTH, __ATOMIC_SEQ_CST);
        if (next == nullptr)
            __atomic_store_n(&r->progress[0], WAL_VDEV_DEL_ALL_MARK_LAST, __ATOMIC_SEQ_CST);
        wal_vdev_del_all_sched_release(vdev, r, p);
        last = p;
        if (next == nullptr)
            break;
        if (__atomic_load_n(&bk->delete_all_words[WAL_VDEV_DEL_ALL_W_TID_RELEASE], __ATOMIC_SEQ_CST) == 0) {
            wal_vdev_del_all_trace(vdev, WAL_VDEV_DEL_ALL_TRACE_TID_CONF, count, 0, 0);
            wal_vdev_free_event_confirmation(vdev, WAL_VDEV_DEL_ALL_CONF_TID);
        }
        /* The TID release of the batch's last busy peer resumes the work. */
        if (count % WAL_VDEV_DEL_ALL_SCHED_BATCH == 0 && wait != 0)
            return;
        p = next;
    }
    if (last == nullptr && done == 0) {
        /* An empty list: nothing is left to release. */
        wal_vdev_free_event_confirmation(vdev, WAL_VDEV_DEL_ALL_CONF_SCHED);
        wal_vdev_free_event_confirmation(vdev, WAL_VDEV_DEL_ALL_CONF_TID);
        return;
    }
    if (last == nullptr)
        return;
    wal_vdev_del_all_trace(vdev, WAL_VDEV_DEL_ALL_TRACE_LAST, last->sw_peer_id, 0, 0);
    wal_vdev_free_event_confirmation(vdev, WAL_VDEV_DEL_ALL_CONF_SCHED);
    if (__atomic_load_n(&bk->delete_all_words[WAL_VDEV_DEL_ALL_W_PENDING], __ATOMIC_SEQ_CST) == 0 &&
        !wal_vdev_del_all_busy(last)) {
        wal_vdev_del_all_trace(vdev, WAL_VDEV_DEL_ALL_TRACE_TID_CONF, last->sw_peer_id, 0, 0);
        wal_vdev_free_event_confirmation(vdev, WAL_VDEV_DEL_ALL_CONF_TID);
    }
}

void wal_vdev_delete_all_peer_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    auto *vdev = (wal_vdev *)(uintptr_t)p1;
    wal_vdev_del_all_tid_rec *r = wal_vdev_del_all_tid_rec_get(vdev);
    if (r == nullptr || vdev->peer_bk == nullptr)
        return;
    const uint32_t thread = cmnos_thread_get_current_id();
    WLAN_LOG(WAL_PEER_MGMT_LOG_MODULE,
             WAL_PEER_MGMT_LOG_INFO,
             "wal_vdev_delete_all_peer_msg_hdlr:  thread_id =%d, vdev_id=%d\n",
             thread,
             vdev->vdev_id);
    if (!(vdev->peer_bk->flags & WAL_VDEV_DEL_ALL_IN_PROGRESS))
        return;
    wal_vdev_del_all_trace(vdev, WAL_VDEV_DEL_ALL_TRACE_MSG, thread, 0, 0);
    switch (thread) {
    case WAL_PEER_BE_THREAD: wal_vdev_del_all_be(vdev, r); break;
    case WAL_PEER_TX_DE_THREAD: wal_vdev_del_all_tx_de(vdev, r); break;
    case WAL_PEER_SCHED_THREAD: wal_vdev_del_all_sched(vdev, r); break;
    default: break;
    }
}
