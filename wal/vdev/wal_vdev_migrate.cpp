/*
 * Vdev migration between pdevs (wal_vdev_migrate.h).
 *
 * The three calls run on the vdev command thread.  The threads that serve
 * the pdevs answer the migration's messages on their own thread; each
 * answer gives the old pdev's request semaphore and names the request it
 * answers, so that a late answer to an earlier migration (whose wait ran
 * out) is dropped.  Every wait is bounded: a thread that does not answer
 * costs an error trace, not the migration.
 */
#include "wal/wal_vdev_migrate.h"
#include "wal/wal_vdev_migrate_testing.h"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_req.h"
#include "wal/wal_ast.h"
#include "wal/wal_beacon.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_dev.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_migrate.h"
#include "wal/wal_peer_services.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_thread.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_txbf.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_ctrl.h"
#include "whal/whal_beacon.h"
#include "whal/whal_tsf.h"

#define MIG_LOG_MODULE 4u
#define MIG_LOG_INFO 3u
/* The debug-trace module and events of the pre-migration's steps. */
#define MIG_TRACE_MODULE 0x4Bu
#define MIG_TRACE_MSGS 1u
#define MIG_TRACE_SYNC 2u
#define MIG_TRACE_SYNCED 3u
/* The beamforming state of the set: in migration, and back. */
#define MIG_TXBF_IN 2u
#define MIG_TXBF_OUT 1u
/* Access points of this subtype keep no partial block-ack. */
#define MIG_PBA_SKIP_SUBTYPE 3u
/* The answers of a quiesce that leave reception stopped. */
#define MIG_RX_SUSPENDED 1u
#define MIG_RX_NOT_RUNNING 2u
#define MIG_RX_PHY_STUCK 7u
#define MIG_BSS_SLOTS 2u
#define MIG_IDS 32u

namespace {

/* The request of the migration a pdev is the old pdev of (by MAC id). */
struct mig_req {
    kora_sem_t done;
    uint32_t seq; /* atomic */
};
mig_req g_req[WAL_SOC_MAX_PDEVS];
wal_vdev_migrate_stats g_stats;
uint32_t g_pba_feature;
/* Bits 27 and 29 of each vdev (by id) from tear-down to bring-up. */
uint32_t g_slot_flags[WAL_VDEV_ID_LIMIT];

constexpr uint32_t kSlotFlags = WAL_VDEV_FLAG_ADDR_REGISTERED | WAL_VDEV_FLAG_ALT_STAID;

uint32_t mac_slot(const wal_pdev *pdev) { return pdev->mac_id < WAL_SOC_MAX_PDEVS ? pdev->mac_id : 0u; }
uint32_t pidx(const wal_pdev *pdev) { return pdev->mac_id < WAL_VDEV_MAX_PDEVS ? pdev->mac_id : 0u; }

bool selected(uint32_t bitmap, uint32_t id) { return id < MIG_IDS && (bitmap >> id & 1u) != 0; }

/* The vdevs of the set on pdev, by id. */
template <typename F>
void for_set(wal_pdev *pdev, uint32_t bitmap, F fn)
{
    for (uint32_t id = 0; pdev != nullptr && id < MIG_IDS && id < pdev->max_vdevs; id++) {
        wal_vdev *v = selected(bitmap, id) ? wal_vdev_get(pdev, id) : nullptr;
        if (v != nullptr)
            fn(v);
    }
}

template <typename F>
void for_peers(wal_vdev *vdev, F fn)
{
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next)
        fn(p);
}

void qpeer_mark(wal_peer *peer, bool on)
{
    qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr)
        return;
    if (on)
        __atomic_fetch_or(&q->qpeer_flags, QPEER_F_MIGRATING, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(&q->qpeer_flags, ~QPEER_F_MIGRATING, __ATOMIC_SEQ_CST);
}

void deliver(wal_vdev *vdev, uint32_t event)
{
    wal_vdev_event e{};
    e.event = event;
    e.target_thread = cmnos_thread_get_current_id();
    wal_vdev_deliver_event(vdev, &e, event);
}

/* Message msg_id to thread, and the wait for its answer. */
void ask(uint32_t thread_id, uint32_t msg_id, wal_pdev *old_pdev, wal_pdev *new_pdev)
{
    mig_req &r = g_req[mac_slot(old_pdev)];
    const uint64_t p1 = (old_pdev->mac_id & 0xFFu) | (uint64_t)(__atomic_load_n(&r.seq, __ATOMIC_SEQ_CST) & 0xFFFFFFu)
                                                         << 8;
    (void)wal_thread_post_wait(thread_id,
                               msg_id,
                               p1,
                               (uint32_t)(uintptr_t)old_pdev,
                               (uint32_t)(uintptr_t)new_pdev,
                               &r.done,
                               WAL_VDEV_MIGRATE_WAIT_US);
}

void drain_answers(wal_pdev *pdev)
{
    while (kora_sem_try_down(&g_req[mac_slot(pdev)].done) == KORA_EOK) {
    }
}

/* Abort and suspend; either failing resets the MAC with cause. */
void quiesce_hw(wal_pdev *pdev, uint32_t cause)
{
    const uint32_t tx = wal_tx_abort(pdev, WAL_VDEV_MIGRATE_MODULE);
    const uint32_t rx = wal_rx_suspend(pdev, WAL_VDEV_MIGRATE_MODULE, 1);
    if (tx == 0 || (rx != MIG_RX_SUSPENDED && rx != MIG_RX_NOT_RUNNING)) {
        if (rx == MIG_RX_PHY_STUCK)
            cause |= WAL_VDEV_MIGRATE_CAUSE_PHY;
        (void)wal_dev_reset_hw(
            pdev->whal, nullptr, 0, WAL_VDEV_MIGRATE_RESET_FLAGS, cause, WAL_VDEV_MIGRATE_RESET_REASON);
    }
    (void)wal_tx_resume(pdev, WAL_VDEV_MIGRATE_MODULE);
}

bool slot_free(const wal_pdev *pdev, const wal_vdev *vdev)
{
    if (pdev->vdev_table == nullptr || vdev->vdev_id >= pdev->max_vdevs)
        return false;
    const void *held = pdev->vdev_table[vdev->vdev_id];
    return held == nullptr || held == vdev;
}

/* The vdev leaves its pdev with its station slots (bit 27 and 29 kept in
 * g_slot_flags for the next pdev) and the pdev's hook. */
void leave_pdev(wal_vdev *vdev)
{
    wal_pdev *pdev = vdev->pdev;
    g_slot_flags[vdev->vdev_id] = vdev->flags & kSlotFlags;
    (void)wal_vdev_unregister_event_handler(vdev, wal_pdev_vdev_evt_bridge, pdev);
    wal_vdev_alt_staid_free(pdev, vdev);
    wal_vdev_unlink_from_pdev(vdev);
    auto *tx = (wal_tx_pdev_ctx *)pdev->tx_ctx;
    if (tx != nullptr && tx->ul_resp_vdev == vdev)
        tx->ul_resp_vdev = nullptr;
}

/* The vdev joins pdev with the station slots it held. */
void join_pdev(wal_vdev *vdev, wal_pdev *pdev)
{
    wal_vdev_link_to_pdev(vdev, pdev);
    wal_vdev_nontrans_slots_reset(pdev, vdev);
    const uint32_t had = g_slot_flags[vdev->vdev_id];
    g_slot_flags[vdev->vdev_id] = 0;
    if (had & WAL_VDEV_FLAG_ADDR_REGISTERED)
        wal_vdev_register_mac_addr(pdev, vdev);
    if (had & WAL_VDEV_FLAG_ALT_STAID)
        wal_vdev_alt_staid_alloc(pdev, vdev);
    if (pdev->evt_union_mask & WAL_PDEV_EVT_NO_VDEV)
        (void)wal_vdev_register_event_handler(vdev, wal_pdev_vdev_evt_bridge, pdev, WAL_PDEV_VDEV_EVT_BRIDGE_MASK);
}

/* The peer's bookkeeping follows its vdev to pdev. */
void move_peer(wal_peer *peer, wal_vdev *vdev, wal_pdev *old_pdev, wal_pdev *new_pdev)
{
    qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr)
        return;
    wal_tx_peer_queues_migrate(peer, old_pdev, new_pdev);
    if (old_pdev != new_pdev) {
        wal_peer_pdev_detach(old_pdev, peer);
        peer->pdev = new_pdev;
        wal_peer_pdev_attach(new_pdev, peer);
    }
    q->location = (q->location & ~QPEER_LOC_PDEV_MASK) | (new_pdev->mac_id & QPEER_LOC_PDEV_MASK);
    wal_ml_peer *ml = (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
    for (uint32_t i = 0; ml != nullptr && i < WAL_ML_MAX_LINKS; i++) {
        wal_ml_link &l = ml->links[i];
        if ((l.link_word & WAL_ML_LINK_VALID) && ((l.peer_word >> 16) & 0xFFu) == vdev->vdev_id)
            l.link_word = (l.link_word & ~(7u << WAL_ML_LINK_CHIP_SHIFT)) | (uint32_t)(new_pdev->chip_id & 7u)
                                                                                << WAL_ML_LINK_CHIP_SHIFT;
    }
}

void answer(wal_pdev *old_pdev, uint64_t p1)
{
    mig_req &r = g_req[mac_slot(old_pdev)];
    if (((p1 >> 8) & 0xFFFFFFu) != (__atomic_load_n(&r.seq, __ATOMIC_SEQ_CST) & 0xFFFFFFu))
        return;
    g_stats.answers++;
    if (g_stats.answered_cnt < sizeof(g_stats.answered) / sizeof(g_stats.answered[0]))
        g_stats.answered[g_stats.answered_cnt++] = cmnos_thread_get_current_id();
    kora_sem_up(&r.done);
}

}  // namespace

const wal_vdev_migrate_stats *wal_vdev_migrate_stats_get(void) { return &g_stats; }

void wal_vdev_migrate_state_reset(void)
{
    g_stats = wal_vdev_migrate_stats{};
    g_pba_feature = 0;
    for (mig_req &r : g_req)
        kora_sem_init(&r.done, 0);
    for (uint32_t &f : g_slot_flags)
        f = 0;
}

void wal_vdev_migrate_partial_ba_feature_set(uint32_t on) { g_pba_feature = on != 0 ? 1u : 0u; }

/* ---- the threads' answers ------------------------------------------------------------ */

void wal_vdev_migrate_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    (void)p3;
    auto *old_pdev = (wal_pdev *)(uintptr_t)p2;
    if (old_pdev != nullptr)
        answer(old_pdev, p1);
}

void wal_vdev_migrate_sync_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    auto *old_pdev = (wal_pdev *)(uintptr_t)p2;
    auto *new_pdev = (wal_pdev *)(uintptr_t)p3;
    if (old_pdev == nullptr || new_pdev == nullptr)
        return;
    const uint32_t me = cmnos_thread_get_current_id();
    for_set(old_pdev, old_pdev->mig_vdev_bitmap, [&](wal_vdev *v) {
        for_peers(v, [&](wal_peer *p) {
            WLAN_LOG(MIG_LOG_MODULE,
                     MIG_LOG_INFO,
                     "VDEV migration sync: ba_migrate, thread_id=%d, peer=%p, vdev_id=%d, vdev_type=%d, pdev_id=%d:%d",
                     me,
                     (uint32_t)(uintptr_t)p,
                     v->vdev_id,
                     v->vdev_type,
                     old_pdev->mac_id,
                     new_pdev->mac_id);
        });
    });
    answer(old_pdev, p1);
}

/* ---- before ---------------------------------------------------------------------------- */

uint32_t wal_vdev_pre_migrate(const uint32_t *vdev_bitmap, wal_pdev *old_pdev, wal_pdev *new_pdev)
{
    if (vdev_bitmap == nullptr || old_pdev == nullptr || new_pdev == nullptr) {
        cmnos_error_trace_record();
        return WAL_PDEV_MIG_DONE;
    }
    const uint32_t bitmap = vdev_bitmap[0];
    WLAN_LOG(MIG_LOG_MODULE,
             MIG_LOG_INFO,
             "wal_vdev_pre_migrate - old_pdev is %d, new_pdev is = %d",
             old_pdev->mac_id,
             new_pdev->mac_id);
    if (old_pdev->mig_state != WAL_PDEV_MIG_IDLE)
        cmnos_error_trace_record();
    kora_mutex_lock(&old_pdev->pdev_lock);
    old_pdev->mig_state = WAL_PDEV_MIG_PRE;
    kora_mutex_unlock(&old_pdev->pdev_lock);
    __atomic_add_fetch(&g_req[mac_slot(old_pdev)].seq, 1u, __ATOMIC_SEQ_CST);
    drain_answers(old_pdev);
    g_stats.answered_cnt = 0;

    __atomic_fetch_or(&old_pdev->mig_flags, WAL_PDEV_MIG_F_VDEVS, __ATOMIC_SEQ_CST);
    for_set(old_pdev, bitmap, [](wal_vdev *v) { for_peers(v, [](wal_peer *p) { qpeer_mark(p, true); }); });
    old_pdev->mig_vdev_bitmap = bitmap;
    new_pdev->mig_vdev_bitmap = bitmap;

    wal_txbf_vdevs_migrate_mode(old_pdev, bitmap, MIG_TXBF_IN);
    if (old_pdev->vdev_list_head != nullptr) {
        wal_pdev_flush_all_non_pause_tids(old_pdev);
        (void)sched_algo_peer_migrate_req(old_pdev, bitmap, SCHED_MIGRATE_OUT);
    }
    if (old_pdev->mig_reset_needed == 1)
        quiesce_hw(old_pdev, WAL_VDEV_MIGRATE_CAUSE_OLD);
    if (new_pdev->mig_reset_needed == 1)
        quiesce_hw(new_pdev, WAL_VDEV_MIGRATE_CAUSE_NEW);

    const uint32_t rec[3] = {bitmap, old_pdev->mac_id, new_pdev->mac_id};
    wlan_dbg_trace_record(MIG_TRACE_MODULE, MIG_TRACE_MSGS, 1, rec, sizeof(rec));
    ask(WLAN_THREAD_ID_TX_DE, WAL_VDEV_MIGRATE_MSG_ID, old_pdev, new_pdev);
    ask(WLAN_THREAD_ID_BE, WAL_VDEV_MIGRATE_MSG_ID, old_pdev, new_pdev);

    for_set(old_pdev, bitmap, [&](wal_vdev *v) {
        if (!(v->flags & WAL_VDEV_FLAG_UP))
            for_peers(v, [&](wal_peer *p) { wal_tx_peer_queues_migrate(p, old_pdev, new_pdev); });
    });

    (void)tx_send_process_compl_status_hdlr(old_pdev);
    wlan_dbg_trace_record(MIG_TRACE_MODULE, MIG_TRACE_SYNC, 1, rec, sizeof(rec));
    ask(wal_pdev_peer_thread_id(old_pdev, 0), WAL_VDEV_MIGRATE_SYNC_MSG_ID, old_pdev, new_pdev);
    ask(wal_pdev_peer_thread_id(old_pdev, 1), WAL_VDEV_MIGRATE_SYNC_MSG_ID, old_pdev, new_pdev);
    wlan_dbg_trace_record(MIG_TRACE_MODULE, MIG_TRACE_SYNCED, 1, rec, sizeof(rec));
    for_set(old_pdev, bitmap, [](wal_vdev *v) { deliver(v, WAL_VDEV_EVT_MIGRATE_PRE); });

    old_pdev->mig_state = WAL_PDEV_MIG_DONE;
    return WAL_PDEV_MIG_DONE;
}

/* ---- one vdev ---------------------------------------------------------------------------- */

void _wal_vdev_migrate_tear_down(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->pdev == nullptr)
        return;
    wal_pdev *pdev = vdev->pdev;
    if (vdev->migrating != 0)
        cmnos_error_trace_record();
    vdev->migrating = 1;
    const uint32_t slot = vdev->bss_id[pidx(pdev)];
    if (slot < MIG_BSS_SLOTS) {
        vdev->rssi_beacon = whal_beacon_get_rssi_avg(pdev->whal, slot);
        WLAN_LOG(MIG_LOG_MODULE,
                 MIG_LOG_INFO,
                 "_wal_vdev_migrate_tear_down: vdev_id = %d rssi_beacon = %d",
                 vdev->vdev_id,
                 (int32_t)vdev->rssi_beacon);
    }
    if (vdev->sta_time != nullptr) {
        vdev->sta_time->sta_bss_tstamp = wal_vdev_get_bss_tsf64(vdev);
        vdev->sta_time->time_at_sta_bss_tstamp = wal_pdev_get_global_tsf64(pdev);
        WLAN_LOG(MIG_LOG_MODULE,
                 MIG_LOG_INFO,
                 "_wal_vdev_migrate_tear_down: vdev_id = %d sta_bss_tstamp = 0x%x time_at_sta_bss_tstamp = 0x%x",
                 vdev->vdev_id,
                 (uint32_t)vdev->sta_time->sta_bss_tstamp,
                 (uint32_t)vdev->sta_time->time_at_sta_bss_tstamp);
    }
    (void)wal_vdev_stop(vdev);
    if (vdev->vdev_type == WAL_VDEV_TYPE_AP || vdev->vdev_type == WAL_VDEV_TYPE_IBSS)
        wal_vdev_tbtt_stop(vdev);
    (void)wal_vdev_down(vdev);
    leave_pdev(vdev);
}

void _wal_vdev_migrate_bring_up(wal_vdev *vdev, wal_pdev *new_pdev, uint32_t was_started)
{
    if (vdev == nullptr || new_pdev == nullptr)
        return;
    if (!slot_free(new_pdev, vdev)) {
        cmnos_error_trace_record();
        vdev->migrating = 0;
        return;
    }
    join_pdev(vdev, new_pdev);
    vdev->home_pdev = new_pdev;
    const uint8_t *bssid = vdev->vdev_type == WAL_VDEV_TYPE_AP ? vdev->mac_addr : vdev->bssid;
    (void)wal_vdev_up(vdev, bssid, vdev->assoc_id);
    if (was_started) {
        (void)wal_vdev_start(vdev);
        g_stats.started_moves++;
    } else {
        g_stats.up_moves++;
    }
    const uint32_t slot = vdev->bss_id[pidx(new_pdev)];
    if (slot < MIG_BSS_SLOTS) {
        whal_beacon_set_rssi_avg(new_pdev->whal, slot, vdev->rssi_beacon);
        vdev->rssi_beacon = whal_beacon_get_rssi_avg(new_pdev->whal, slot);
        WLAN_LOG(MIG_LOG_MODULE,
                 MIG_LOG_INFO,
                 "_wal_vdev_migrate_bring_up: vdev_id = %d rssi_beacon = %d",
                 vdev->vdev_id,
                 (int32_t)vdev->rssi_beacon);
    }
    wal_vdev_sta_time *st = vdev->sta_time;
    if (vdev->vdev_type != WAL_VDEV_TYPE_MONITOR && st != nullptr) {
        const uint64_t now = wal_pdev_get_global_tsf64(new_pdev);
        st->sta_bss_tstamp += now - st->time_at_sta_bss_tstamp;
        st->time_at_sta_bss_tstamp = now;
        if (vdev->tsf_id <= 1) {
            const uint64_t offset = st->sta_bss_tstamp - st->time_at_sta_bss_tstamp;
            whal_set_tsf_offset(new_pdev->whal, vdev->tsf_id, (uint32_t)offset, (uint32_t)(offset >> 32));
        } else if (vdev->vdev_type != WAL_VDEV_TYPE_STA) {
            cmnos_error_trace_record();
        }
        WLAN_LOG(MIG_LOG_MODULE,
                 MIG_LOG_INFO,
                 "_wal_vdev_migrate_bring_up: vdev_id = %d cur_tsf_64 = 0x%x sta_bss_tstamp = 0x%x "
                 "time_at_sta_bss_tstamp = 0x%x",
                 vdev->vdev_id,
                 (uint32_t)wal_vdev_get_bss_tsf64(vdev),
                 (uint32_t)st->sta_bss_tstamp,
                 (uint32_t)st->time_at_sta_bss_tstamp);
    }
    vdev->migrating = 0;
}

uint32_t wal_vdev_migrate(wal_vdev *vdev, wal_pdev *new_pdev)
{
    wal_pdev *old_pdev = vdev != nullptr ? vdev->pdev : nullptr;
    if (old_pdev == nullptr || vdev->vdev_id >= WAL_VDEV_ID_LIMIT) {
        cmnos_error_trace_record();
        return 0;
    }
    if (old_pdev == new_pdev)
        cmnos_error_trace_record();
    /* The WLAN layer asks only for a free slot of an existing pdev; a
     * request for anything else leaves the vdev, with its slots, where
     * it is. */
    if (new_pdev == nullptr || !slot_free(new_pdev, vdev)) {
        cmnos_error_trace_record();
        g_stats.refused++;
        return 0;
    }
    const uint32_t up = vdev->flags & WAL_VDEV_FLAG_UP ? 1u : 0u;
    const uint32_t started = vdev->flags & WAL_VDEV_FLAG_STARTED ? 1u : 0u;
    if (up) {
        _wal_vdev_migrate_tear_down(vdev);
    } else {
        leave_pdev(vdev);
        join_pdev(vdev, new_pdev);
    }
    for_peers(vdev, [&](wal_peer *p) { move_peer(p, vdev, old_pdev, new_pdev); });
    (void)sched_algo_peer_migrate_req(new_pdev, vdev->vdev_id < MIG_IDS ? 1u << vdev->vdev_id : 0u, SCHED_MIGRATE_IN);
    if (up)
        _wal_vdev_migrate_bring_up(vdev, new_pdev, started);
    else
        g_stats.idle_moves++;
    WLAN_LOG(MIG_LOG_MODULE,
             MIG_LOG_INFO,
             "wal_vdev_migrate (%d, 0x%x): pdev %d->%d, active=%d/%d",
             vdev->vdev_id,
             vdev->flags,
             old_pdev->mac_id,
             new_pdev->mac_id,
             up,
             started);
    return 0;
}

/* ---- after --------------------------------------------------------------------------------- */

void wal_vdev_post_migrate(const uint32_t *vdev_bitmap, wal_pdev *old_pdev, wal_pdev *new_pdev)
{
    if (vdev_bitmap == nullptr || old_pdev == nullptr || new_pdev == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t bitmap = vdev_bitmap[0];
    /* Answers still to come belong to no wait any more. */
    __atomic_add_fetch(&g_req[mac_slot(old_pdev)].seq, 1u, __ATOMIC_SEQ_CST);
    drain_answers(old_pdev);
    for_set(new_pdev, bitmap, [](wal_vdev *v) { deliver(v, WAL_VDEV_EVT_MIGRATE_POST); });
    WLAN_LOG(MIG_LOG_MODULE,
             MIG_LOG_INFO,
             "wal_vdev_post_migrate - old_pdev is %d, new_pdev is = %d",
             old_pdev->mac_id,
             new_pdev->mac_id);

    wal_txbf_vdevs_migrate_mode(new_pdev, bitmap, MIG_TXBF_OUT);
    (void)sched_algo_peer_migrate_req(new_pdev, bitmap, SCHED_MIGRATE_DONE);
    if (old_pdev != new_pdev)
        (void)sched_algo_peer_migrate_req(old_pdev, bitmap, SCHED_MIGRATE_DONE);
    __atomic_fetch_and(&old_pdev->mig_flags, ~WAL_PDEV_MIG_F_VDEVS, __ATOMIC_SEQ_CST);
    /* The set's vdevs are on the new pdev, or on the old one when their
     * move was refused. */
    for (wal_pdev *p : {old_pdev, new_pdev})
        for_set(p, bitmap, [](wal_vdev *v) { for_peers(v, [](wal_peer *q) { qpeer_mark(q, false); }); });

    if (old_pdev->mig_reset_needed == 1)
        (void)wal_rx_resume(old_pdev, WAL_VDEV_MIGRATE_MODULE, 0);
    if (new_pdev->mig_reset_needed == 1) {
        bool synced = false;
        for_set(new_pdev, bitmap, [&](wal_vdev *v) {
            wal_peer *bss = v->bss_peer;
            if (synced || bss == nullptr)
                return;
            synced = true;
            if (bss->ast_index != 0xFFFFu)
                wal_ast_entry_sync_all(bss, bss->ast_index);
        });
        (void)wal_rx_resume(new_pdev, WAL_VDEV_MIGRATE_MODULE, 0);
    }

    old_pdev->mig_state = WAL_PDEV_MIG_IDLE;
    for_set(new_pdev, bitmap, [&](wal_vdev *v) {
        if (v->vdev_type != WAL_VDEV_TYPE_STA || v->bss_peer == nullptr)
            return;
        const uint32_t *o = old_pdev->bcn_timing;
        uint32_t *n = new_pdev->bcn_timing;
        const bool differs = n[0] != o[0] || n[1] != o[1] || n[2] != o[2];
        if (differs && o[1] != 0 && o[0] == 0) {
            n[0] = 0;
            n[1] = o[1];
            n[2] = o[2];
        }
    });
    if (g_pba_feature) {
        wal_vdev_migrate_partial_ba_update(old_pdev);
        wal_vdev_migrate_partial_ba_update(new_pdev);
    }
}

void wal_vdev_migrate_partial_ba_update(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    uint32_t on = 0;
    for (uint32_t id = 0; pdev->vdev_table != nullptr && id < pdev->max_vdevs && !on; id++) {
        const wal_vdev *v = (const wal_vdev *)pdev->vdev_table[id];
        if (v == nullptr || v->vdev_type != WAL_VDEV_TYPE_AP || v->subtype == MIG_PBA_SKIP_SUBTYPE ||
            v->bss_peer == nullptr)
            continue;
        const qcache_peer *q = _wal_get_qcache_peer(v->bss_peer->sw_peer_id);
        on = q != nullptr && (q->type_flags & QPEER_T_EHT) ? 1u : 0u;
    }
    pdev->partial_ba = on;
    WLAN_LOG(MIG_LOG_MODULE, MIG_LOG_INFO, "vdev migrate: partial BA set:%d, pdev:%d", on, pdev->mac_id);
}
