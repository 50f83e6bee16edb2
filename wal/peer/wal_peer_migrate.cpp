/*
 * A peer's move between pdevs and its place in a pdev.
 *
 * wal_peer_migrate runs on the caller's thread (the WLAN layer's vdev
 * thread).  It marks the move, flushes the peer's management TIDs,
 * synchronises it with the old scheduler, quiesces the old MAC when the
 * old pdev runs it (a failed stop resets that MAC and the move goes on),
 * waits out the old transmit work, drains the old pdev's transmit threads
 * by message 37, moves the bookkeeping and restarts traffic.  Each thread
 * answers message 37 by giving the old pdev's signal; the answer names the
 * move's request number, so that a late answer to an earlier move (one
 * whose wait ran out) is not taken for this one's.
 */
#include "wal/wal_peer_migrate.h"
#include "wal/wal_peer_migrate_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_services.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_thread.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"

#define MIG_LOG_MODULE 5u
#define MIG_LOG_INFO 3u
#define MIG_LOG_ERR 1u

/* The management TIDs a move flushes: 19, 21 and 22 of the self peer,
 * 18 and 19 of the BSS peer; TID 17's marked frames are purged. */
#define MIG_SELF_TIDS 0x680000u
#define MIG_BSS_TIDS 0xC0000u
#define MIG_FLUSH_REASON 0x200u
#define MIG_PURGE_TIDS 0x20000u
/* The scheduler's flush reason of a peer that arrived. */
#define MIG_SCHED_FLUSH_REASON 10u
/* The hardware reset's flags: both sides failed, or only the transmit
 * abort. */
#define MIG_RESET_FLAGS 2u
#define MIG_RESET_FLAGS_TX_ONLY 10u
/* The receive-suspend answers that leave the MAC quiet. */
#define MIG_RX_SUSPENDED 1u
#define MIG_RX_PHY_STUCK 7u

namespace {

/* The request number each pdev's threads answer (by MAC id). */
uint32_t g_request[WAL_SOC_MAX_PDEVS];
/* Bitmap words are 8-aligned (wal_peer.cpp's maps): the 64-bit atomics
 * stay inline on a 32-bit target. */
typedef uint64_t map_word __attribute__((aligned(8)));

qcache_peer *qpeer_of(const wal_peer *peer) { return _wal_get_qcache_peer(peer->sw_peer_id); }

void trace(const wal_peer *peer, uint32_t entry, uint32_t w1, uint32_t w2, uint32_t w3)
{
    const uint32_t rec[4] = {entry, w1, w2, w3};
    wal_peer_trace(peer, WAL_PEER_MIGRATE_TRACE_CODE, rec, sizeof(rec));
}

uint32_t mac_slot(const wal_pdev *pdev) { return pdev->mac_id < WAL_SOC_MAX_PDEVS ? pdev->mac_id : 0u; }

/* Message 37 to the thread of row, then the wait for its answer. */
void drain_row(wal_peer *peer, wal_pdev *old_pdev, wal_pdev *new_pdev, uint32_t row)
{
    const uint32_t tid = wal_rt_thread_row_id(row);
    const uint32_t req = __atomic_load_n(&g_request[mac_slot(old_pdev)], __ATOMIC_SEQ_CST);
    if (wal_thread_msg_send_37(tid, cmnos_thread_get_current_id(), peer->sw_peer_id, req, old_pdev, new_pdev) == 0) {
        cmnos_error_trace_record();
        return;
    }
    if (kora_sem_down_timeout(&old_pdev->mig_signal, kora_us_to_ticks(WAL_PEER_MIGRATE_WAIT_US)) != KORA_EOK)
        cmnos_error_trace_record();
}

/* An up vdev of pdev other than except keeps the pdev's receive filter open. */
bool keeps_filter_open(wal_pdev *pdev, const wal_vdev *except)
{
    for (uint32_t i = 0; pdev->vdev_table != nullptr && i < pdev->max_vdevs; i++) {
        const wal_vdev *v = (const wal_vdev *)pdev->vdev_table[i];
        if (v != nullptr && v != except && (v->flags & WAL_VDEV_FLAG_UP))
            return true;
    }
    return false;
}

void quiesce_old(wal_pdev *old_pdev)
{
    const uint32_t rx = wal_rx_suspend(old_pdev, WAL_PEER_MIGRATE_MODULE, 1);
    const uint32_t tx = wal_tx_abort(old_pdev, WAL_PEER_MIGRATE_MODULE);
    if (rx != MIG_RX_SUSPENDED || tx == 0) {
        const uint32_t cause = rx == MIG_RX_PHY_STUCK ? WAL_PEER_MIGRATE_RESET_CAUSE_PHY : WAL_PEER_MIGRATE_RESET_CAUSE;
        WLAN_LOG(MIG_LOG_MODULE,
                 MIG_LOG_ERR,
                 "peer_migrate failed: rx:%x, tx:%x MAC:%x, reset_cause %x",
                 rx,
                 tx,
                 old_pdev->mac_id & 0xFFFFu,
                 cause);
        __atomic_fetch_and(&old_pdev->mig_tx_flags, ~WAL_PDEV_MIG_TX_F_PEER, __ATOMIC_SEQ_CST);
        const uint32_t flags = rx == MIG_RX_SUSPENDED ? MIG_RESET_FLAGS_TX_ONLY : MIG_RESET_FLAGS;
        (void)wal_dev_reset_hw(old_pdev->whal, nullptr, 0, flags, cause, WAL_PEER_MIGRATE_RESET_REASON);
    }
    (void)wal_tx_resume(old_pdev, WAL_PEER_MIGRATE_MODULE);
}

}  // namespace

void wal_peer_migrate_state_reset(void)
{
    for (uint32_t &r : g_request)
        __atomic_store_n(&r, 0u, __ATOMIC_SEQ_CST);
}

/* ---- marks, attach and detach -------------------------------------------------------- */

void wal_peer_migration_mark(wal_peer *peer, wal_pdev *pdev, uint32_t done)
{
    if (peer == nullptr || pdev == nullptr)
        return;
    qcache_peer *q = qpeer_of(peer);
    if (done != 1) {
        __atomic_fetch_or(&pdev->mig_tx_flags, WAL_PDEV_MIG_TX_F_PEER, __ATOMIC_SEQ_CST);
        if (q != nullptr)
            __atomic_fetch_or(&q->qpeer_flags, QPEER_F_MIGRATING, __ATOMIC_SEQ_CST);
        return;
    }
    __atomic_fetch_and(&pdev->mig_tx_flags, ~WAL_PDEV_MIG_TX_F_PEER, __ATOMIC_SEQ_CST);
    if (q != nullptr)
        __atomic_fetch_and(&q->qpeer_flags, ~QPEER_F_MIGRATING, __ATOMIC_SEQ_CST);
}

static uint64_t *pdev_valid_bitmap(const wal_pdev *pdev)
{
    const wal_pdev_peer_state *ps = wal_pdev_peer_state_get(pdev->mac_id);
    return ps != nullptr ? ps->pdev_peer_bitmap : nullptr;
}

static bool id_in_range(const wal_peer *peer) { return peer->sw_peer_id < wal_soc_peer_state_get()->max_sw_peer_id; }

void wal_peer_pdev_detach(wal_pdev *pdev, wal_peer *peer)
{
    if (pdev == nullptr || peer == nullptr)
        return;
    uint64_t *bm = pdev_valid_bitmap(pdev);
    if (bm != nullptr && id_in_range(peer))
        __atomic_fetch_and(
            (map_word *)&bm[peer->sw_peer_id / 64], ~(1ull << (peer->sw_peer_id % 64)), __ATOMIC_SEQ_CST);
    if (peer->pdev_sta_slot < WAL_PDEV_PEER_STA_SLOTS)
        pdev->peer_sta_slots &= ~(1u << peer->pdev_sta_slot);
    peer->pdev_sta_slot = WAL_PEER_STA_SLOT_NONE;
    wal_peer_disable_pdg_notify_acceleration(peer, pdev);
}

void wal_peer_pdev_attach(wal_pdev *pdev, wal_peer *peer)
{
    if (pdev == nullptr || peer == nullptr)
        return;
    uint64_t *bm = pdev_valid_bitmap(pdev);
    if (bm != nullptr && id_in_range(peer))
        __atomic_fetch_or((map_word *)&bm[peer->sw_peer_id / 64], 1ull << (peer->sw_peer_id % 64), __ATOMIC_SEQ_CST);
    if (pdev->peer_sta_slots == ~0u) {
        peer->pdev_sta_slot = WAL_PEER_STA_SLOT_NONE;
        cmnos_error_trace_record();
    } else {
        const uint32_t slot = (uint32_t)__builtin_ctz(~pdev->peer_sta_slots);
        pdev->peer_sta_slots |= 1u << slot;
        peer->pdev_sta_slot = (uint8_t)slot;
    }
    if (peer->ext != nullptr) {
        const uint32_t w = wal_peer_pdg_notify_word(peer);
        memcpy(static_cast<uint8_t *>(peer->ext) + WAL_PEER_EXT_NOTIFY_WORD_OFF, &w, sizeof(w));
    }
}

/* ---- the notify word and register ---------------------------------------------------- */

uint32_t wal_peer_pdg_notify_word(const wal_peer *peer)
{
    if (peer == nullptr)
        return 0;
    const wal_pdev *pdev = peer->pdev;
    const wal_soc *soc = pdev != nullptr ? pdev->soc : nullptr;
    const uint32_t mode = soc != nullptr ? (soc->options & WAL_SOC_OPT_ML_MODE_MASK) >> WAL_SOC_OPT_ML_MODE_SHIFT : 0u;
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    const wal_ml_peer *ml = q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
    if (mode != 0 && ml != nullptr) {
        const uint32_t link_idx = (q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u;
        const uint32_t hw = (ml->links[link_idx].link_word >> WAL_ML_LINK_HW_SHIFT) & 7u;
        uint32_t w = WAL_PEER_NOTIFY_W_ML;
        w |= (ml->id_word & WAL_ML_ID_ID_MASK) >> WAL_ML_ID_ID_SHIFT;
        w |= hw << WAL_PEER_NOTIFY_W_HW_LINK_SHIFT;
        w |= link_idx << WAL_PEER_NOTIFY_W_LINK_IDX_SHIFT;
        w |= (uint32_t)(soc != nullptr ? soc->mlo_group : 0xFFu) << WAL_PEER_NOTIFY_W_GROUP_SHIFT;
        if (mode == 3 && pdev != nullptr && pdev->whal != nullptr)
            w |= (uint32_t)(pdev->whal->hw_link_id & 7u) << WAL_PEER_NOTIFY_W_OWN_LINK_SHIFT;
        return w;
    }
    if (mode == 1 && pdev != nullptr)
        return pdev->mac_id != 0 ? 0xFFFFFFFFu : pdev->mac_id;
    const uint32_t vdev_id = peer->vdev != nullptr ? peer->vdev->vdev_id & 0xFFu : 0u;
    return (uint32_t)peer->sw_peer_id | vdev_id << WAL_PEER_NOTIFY_W_VDEV_SHIFT;
}

void wal_peer_disable_pdg_notify_acceleration(wal_peer *peer, wal_pdev *pdev)
{
    if (peer == nullptr || pdev == nullptr)
        return;
    auto *tx = (wal_tx_pdev_ctx *)pdev->tx_ctx;
    kora_rmutex_lock(&peer->locks[WAL_PEER_NOTIFY_LOCK]);
    const uint32_t enabled = peer->notify_byte & WAL_PEER_NOTIFY_ACC_EN;
    const uint32_t idx = (peer->notify_byte >> WAL_PEER_NOTIFY_REG_SHIFT) & 7u;
    uint32_t count = 0, rate = WAL_TX_PDG_SLOT_FREE, update = 0;
    if (enabled && tx != nullptr) {
        /* A count already 0 is traced by the release itself. */
        wal_peer_notify_reg_release(peer, &peer->notify_byte, tx->pdg, idx);
        count = tx->pdg[idx].refcnt;
        rate = tx->pdg[idx].value;
        const qcache_peer *q = qpeer_of(peer);
        if (q != nullptr && (q->type_flags & QPEER_T_TYPE1) && peer->notify_half == WAL_PEER_NOTIFY_HALF_NONE &&
            peer->vdev != nullptr) {
            peer->vdev->bss_notify_update = 1;
            update = 1;
        }
    }
    kora_rmutex_unlock(&peer->locks[WAL_PEER_NOTIFY_LOCK]);
    WLAN_LOG(MIG_LOG_MODULE,
             MIG_LOG_INFO,
             "wal_peer_disable_pdg_notify_acceleration sw_peer_id %x  notify_acc_enabled %d  notify_reg_index %d "
             "peer_count %d vdev_type %d rate_code %x update_bss_noti_reg %d",
             peer->sw_peer_id,
             enabled,
             idx,
             count,
             peer->vdev != nullptr ? peer->vdev->vdev_type : 0u,
             rate,
             update);
}

/* ---- message 37 -------------------------------------------------------------------- */

uint32_t wal_thread_msg_send_37(uint32_t thread_id, uint32_t sender, uint32_t sw_peer_id, uint32_t request,
                                wal_pdev *pdev, wal_pdev *new_pdev)
{
    cmnos_thread_blk *t = thread_id != WAL_RT_THREAD_NONE ? cmnos_thread_get_by_id(thread_id) : nullptr;
    if (t == nullptr)
        return 0;
    const uint64_t p1 = (sw_peer_id & 0xFFFFu) | (request & 0xFFu) << 16 | (sender & 0xFFu) << 24;
    return cmnos_thread_msg_send(
        t, WAL_PEER_MIGRATE_MSG_ID, 0, p1, (uint32_t)(uintptr_t)pdev, (uint32_t)(uintptr_t)new_pdev);
}

void wal_peer_migrate_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    (void)p3;
    auto *old_pdev = (wal_pdev *)(uintptr_t)p2;
    if (old_pdev == nullptr)
        return;
    /* Everything the thread queued for the old pdev before the message
     * has run by now, and the completion statuses of its ring are taken;
     * an answer to an earlier move is dropped. */
    (void)tx_send_process_compl_status_hdlr(old_pdev);
    if (((p1 >> 16) & 0xFFu) != (__atomic_load_n(&g_request[mac_slot(old_pdev)], __ATOMIC_SEQ_CST) & 0xFFu))
        return;
    kora_sem_up(&old_pdev->mig_signal);
}

/* ---- the move ---------------------------------------------------------------------- */

void wal_peer_migrate(wal_peer *peer, wal_pdev *new_pdev)
{
    wal_pdev *old_pdev = peer != nullptr ? peer->pdev : nullptr;
    if (old_pdev == nullptr || new_pdev == nullptr || old_pdev == new_pdev || peer->vdev == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wal_vdev *vdev = peer->vdev;
    qcache_peer *q = qpeer_of(peer);
    const uint32_t tf = q != nullptr ? q->type_flags : 0u;
    (void)__atomic_add_fetch(&g_request[mac_slot(old_pdev)], 1u, __ATOMIC_SEQ_CST);
    /* Answers a timed-out wait of an earlier move left are not this one's. */
    while (kora_sem_try_down(&old_pdev->mig_signal) == KORA_EOK) {
    }

    trace(peer,
          1,
          peer->sw_peer_id | old_pdev->mig_mode << 16 | new_pdev->mig_mode << 24,
          tf & (QPEER_T_TYPE1 | QPEER_T_SELF),
          vdev->vdev_type);
    wal_peer_migration_mark(peer, old_pdev, 0);
    uint32_t tids = 0;
    if (tf & QPEER_T_SELF)
        tids |= MIG_SELF_TIDS;
    if (tf & QPEER_T_TYPE1)
        tids |= MIG_BSS_TIDS;
    if (tids != 0)
        (void)_wal_peer_flush_tids(peer, tids, MIG_FLUSH_REASON, 0);
    (void)wal_peer_sched_sync(old_pdev, peer, 1);

    const bool own_mac = old_pdev->mig_mode == 1;
    if (own_mac)
        quiesce_old(old_pdev);
    trace(peer, 5, peer->sw_peer_id, old_pdev->mac_id, new_pdev->mac_id);

    for (uint32_t n = 0; __atomic_load_n(&old_pdev->mig_busy, __ATOMIC_SEQ_CST) != 0; n++) {
        if (n == WAL_PEER_MIGRATE_BUSY_POLLS) {
            cmnos_error_trace_record();
            break;
        }
        cmnos_delay_us(WAL_PEER_MIGRATE_BUSY_POLL_US);
    }

    drain_row(peer, old_pdev, new_pdev, WAL_PEER_MIGRATE_ROW_A);
    drain_row(peer, old_pdev, new_pdev, WAL_PEER_MIGRATE_ROW_B);
    wal_peer_tids_purge_marked(peer, MIG_PURGE_TIDS);
    (void)tx_send_process_compl_status_hdlr(old_pdev);
    drain_row(peer, old_pdev, new_pdev, old_pdev->mig_thread_row);
    drain_row(peer, old_pdev, new_pdev, WAL_PEER_MIGRATE_ROW_C);
    trace(peer, 6, peer->sw_peer_id, 0, 0);

    if (vdev->pdev == new_pdev) {
        if (!keeps_filter_open(old_pdev, vdev) && !(tf & QPEER_T_TDLS_ON_STA))
            wal_rx_vdev_filter_off(old_pdev);
    } else if (!keeps_filter_open(new_pdev, vdev)) {
        new_pdev->rx_filter_active = 1;
        whal_rx_enable(new_pdev->whal, 1);
        wal_rx_vdev_filter_on(new_pdev);
    }

    wal_peer_pdev_detach(old_pdev, peer);
    peer->pdev = new_pdev;
    peer->mig_count++;
    if (q != nullptr)
        q->location = (q->location & ~QPEER_LOC_PDEV_MASK) | (new_pdev->mac_id & QPEER_LOC_PDEV_MASK);
    wal_peer_pdev_attach(new_pdev, peer);

    trace(peer, 7, peer->sw_peer_id, 0, 0);
    /* The context's signal is given twice and taken once; the next move
     * takes back what is left before it waits on the signal. */
    kora_sem_up(&old_pdev->mig_signal);
    kora_sem_up(&old_pdev->mig_signal);
    (void)kora_sem_down_timeout(&old_pdev->mig_signal, kora_us_to_ticks(WAL_PEER_MIGRATE_WAIT_US));
    trace(peer, 8, peer->sw_peer_id, 0, 0);

    if (vdev->pdev == new_pdev)
        sched_algo_peer_flush(new_pdev, peer, MIG_SCHED_FLUSH_REASON);
    (void)wal_peer_sched_sync(new_pdev, peer, 2);
    wal_peer_migration_mark(peer, old_pdev, 1);

    if (own_mac) {
        (void)wal_rx_resume(old_pdev, WAL_PEER_MIGRATE_MODULE, 0);
        (void)wal_tx_ctrl_msg_send(old_pdev);
    }
    trace(peer, 2, peer->sw_peer_id, new_pdev->mac_id, 0);
}
