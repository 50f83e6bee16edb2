/*
 * TID-to-link mapping of multi-link peers, the scheduler thread's side of
 * the TQM's ownership statuses.  The TQM thread posts a message with the
 * TID and its peer's sw_peer_id; the handler runs on "WLAN_SCHED0" (the
 * scheduler thread of the TID's pdev) and drops a message whose peer is
 * gone, being deleted, or no longer the TID's owner.
 *
 * The handlers log what the TQM reported for the TID and count it.  This
 * image keeps no link-selection state for a TID (the tuple, its pending
 * confirmations and block bits), so the master's confirmation to the
 * partner links and the next tuple selection are not run here.
 */
#include "wal/wal_ml_peer_tlt.h"

#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_tlt_testing.h"
#include "wal/wal_mlo_tx.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"

#define WAL_ML_TLT_LOG_MODULE 5u
#define WAL_ML_TLT_LOG_INFO 3u

namespace {

wal_ml_peer_tlt_counts g_counts;

uint32_t ml_peer_id_of_entry(const qcache_peer *q)
{
    return q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK) && q->ml_peer != nullptr ? wal_ml_peer_id_of(q->ml_peer)
                                                                                       : 0xFFFFu;
}

/* The TID of a message when its peer still owns it and is not going away. */
wal_tid *msg_tid(uint64_t p1, uint32_t sw_peer_id)
{
    auto *tid = (wal_tid *)(uintptr_t)(uint32_t)p1;
    const qcache_peer *q = tid != nullptr ? wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    if (q == nullptr || tid->owner != q || (q->qpeer_flags & QPEER_F_DELETING)) {
        g_counts.dropped++;
        return nullptr;
    }
    return tid;
}

}  // namespace

bool wal_ml_peer_tlt_post(uint32_t msg_id, wal_tid *tid)
{
    const qcache_peer *q = tid != nullptr ? tid->owner : nullptr;
    if (q == nullptr || q->peer == nullptr)
        return false;
    cmnos_thread_blk *t = cmnos_thread_get_by_id(wal_pdev_peer_thread_id(q->peer->pdev, 1));
    if (t == nullptr)
        return false;
    cmnos_thread_msg_send(t, msg_id, 0, (uint64_t)(uintptr_t)tid, q->sw_peer_id, ml_peer_id_of_entry(q));
    return true;
}

void wal_ml_peer_tlt_update_status_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    wal_tid *tid = msg_tid(p1, p2);
    if (tid == nullptr)
        return;
    g_counts.update_status++;
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg tlt_update_status (SA thread - master) ml_peer_id:%d, sw_peer_id=%u, tid_num:%d, "
             "tlt_master_link=0x%x",
             p3,
             p2,
             WAL_TID_NO(tid),
             0);
}

void ownership_clear_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    wal_tid *tid = msg_tid(p1, p2);
    if (tid == nullptr)
        return;
    g_counts.ownership_clear++;
    /* The TQM removed the MPDUs of a link-ownership clear: it is over. */
    wal_mlo_link_ownership_done(tid);
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg ownership_clear_handler (SA thread) ml_peer_id:%d, sw_peer_id=%u, tid_num:%d",
             p3,
             p2,
             WAL_TID_NO(tid));
}

const wal_ml_peer_tlt_counts *wal_ml_peer_tlt_counts_get(void) { return &g_counts; }

/* ---- the host's link priorities ------------------------------------------------------------------ */

namespace {
wal_ml_peer_mlo *mlo_of(wal_peer *peer)
{
    const qcache_peer *q = peer != nullptr ? wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    wal_ml_peer *ml = q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
    return ml != nullptr ? ml->mlo : nullptr;
}
}  // namespace

uint32_t wal_ml_peer_tlt_cfg(wal_peer *peer, const uint8_t hw_link_ids[4], uint32_t enable)
{
    wal_ml_peer_mlo *mlo = mlo_of(peer);
    if (mlo == nullptr || hw_link_ids == nullptr)
        return WAL_ML_TLT_E_NO_PEER;
    if (enable) {
        for (uint32_t i = 0; i < 4; i++)
            mlo->host_prio[i] = hw_link_ids[i];
        mlo->host_prio_valid = 1;
    } else {
        mlo->host_prio_valid = 0;
    }
    return 0;
}

uint32_t process_wmi_tlt_update(wal_peer *peer, const uint8_t hw_link_ids[4], uint32_t selection)
{
    const qcache_peer *q = peer != nullptr ? wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    wal_ml_peer *ml = q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
    if (ml == nullptr || ml->mlo == nullptr || hw_link_ids == nullptr)
        return WAL_ML_TLT_E_NO_PEER;
    /* The link indexes of the selected hardware links. */
    uint32_t bitmap = 0;
    for (uint32_t i = 0; i < 4; i++) {
        if (!(selection & (1u << i)))
            continue;
        for (uint32_t l = 0; l < WAL_ML_MAX_LINKS; l++)
            if ((ml->links[l].link_word & WAL_ML_LINK_VALID) && wal_ml_link_hw(&ml->links[l]) == hw_link_ids[i])
                bitmap |= 1u << l;
    }
    ml->mlo->host_tx_link_bitmap = bitmap;
    return 0;
}
