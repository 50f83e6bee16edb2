/*
 * MSDU time to live (see wal_tx_ttl.h).
 *
 * The check walks the TID's frame queue from its head under the TID's
 * mutex and stops at the first frame without an expiry or not yet
 * expired: frames enter the queue in time order.  With PPDUs of the TID
 * in the hardware queues or schedule commands pending it touches nothing
 * of the frame queue (the frames may be part of what is in flight) and
 * answers 5: a TID whose host frames the TQM holds has the TQM expire
 * them (tx_send_tqm_msdu_ttl, not forced), any other TID has its pass
 * marked pending.  Multi-link TIDs are not checked against their links.
 *
 * The TQM expiry runs on the caller's thread and sends through that
 * thread's TQM command queue; a thread without one sends nothing.
 */
#include "wal/wal_tx_ttl.h"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_req.h"
#include "wal/wal_dev.h"
#include "wal/wal_monitor.h"
#include "wal/wal_peer.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_vdev.h"

#define TX_TTL_LOG_MODULE 7u
#define TX_TTL_LOG_INFO 3u

tx_send_ttl_cfg g_tx_send_ttl_cfg;

namespace {

uint32_t g_vdev_ttl[TX_SEND_TTL_VDEVS][TX_SEND_TTL_ACS];

uint32_t ac_of(const wal_tid *tid)
{
    const uint32_t ac = WAL_TID_AC(tid);
    return ac > 3 ? 0u : ac;
}

const wal_vdev *vdev_of(const wal_tid *tid)
{
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    return e != nullptr && e->peer != nullptr ? e->peer->vdev : nullptr;
}

}  // namespace

uint32_t tx_send_vdev_ttl_set(const wal_vdev *vdev, uint32_t ac, uint32_t ttl_ms)
{
    if (vdev == nullptr || vdev->vdev_id >= TX_SEND_TTL_VDEVS || ac >= TX_SEND_TTL_ACS)
        return 3;
    g_vdev_ttl[vdev->vdev_id][ac] = ttl_ms;
    return 0;
}

uint32_t tx_send_vdev_ttl_get(const wal_vdev *vdev, uint32_t ac)
{
    if (vdev == nullptr || vdev->vdev_id >= TX_SEND_TTL_VDEVS || ac >= TX_SEND_TTL_ACS)
        return 0;
    return g_vdev_ttl[vdev->vdev_id][ac];
}

uint64_t tx_send_ttl_threshold(const wal_tid *tid, uint64_t now_us, uint32_t *ttl_us)
{
    const uint32_t us = tx_send_vdev_ttl_get(vdev_of(tid), ac_of(tid)) * 1000u;
    if (ttl_us != nullptr)
        *ttl_us = us;
    /* Soon after start the MAC time is below the TTL: nothing is old
     * enough yet, so the threshold stays at 0 rather than wrapping. */
    return now_us > us ? now_us - us : 0u;
}

uint32_t tx_send_ttl_stamp(uint64_t now_ms, uint32_t ttl_ms) { return (uint32_t)(((now_ms + ttl_ms) >> 5) & 0xFFFu); }

bool tx_send_ttl_expired(uint32_t expiry, uint64_t now_ms)
{
    const uint32_t now = (uint32_t)((now_ms >> 5) & 0xFFFu);
    expiry &= 0xFFFu;
    if ((expiry ^ now) & 0x800u)
        return !((expiry & 0x7FFu) < (now & 0x7FFu));
    return !(expiry > now);
}

bool tx_send_ttl_pending(const wal_tid *tid) { return tid != nullptr && sched_algo_tid_times(tid)->ttl_pending != 0; }

uint32_t tx_send_ttl_check(wal_pdev *pdev, wal_tid *tid)
{
    if (tid == nullptr || (g_tx_send_ttl_cfg.dbg & TX_SEND_TTL_DBG_OFF))
        return 0;
    if (tx_send_vdev_ttl_get(vdev_of(tid), ac_of(tid)) == 0)
        return 0;
    sched_tid_times *rec = sched_algo_tid_times(tid);
    if (tid->hw_count != 0 || tid->sched_cmds != 0) {
        if (__atomic_load_n(&tid->flags, __ATOMIC_SEQ_CST) & WAL_TID_F_TQM_FLUSH)
            (void)tx_send_tqm_msdu_ttl(pdev, tid, 0);
        else
            rec->ttl_pending = 1;
        g_tx_send_ttl_cfg.deferred++;
        WLAN_LOG(TX_TTL_LOG_MODULE,
                 TX_TTL_LOG_INFO,
                 "TTL tid:%d ppdu:%d %d,cmd:%d txq_id:%d,flg:%x %x,caller:%x",
                 WAL_TID_NO(tid),
                 tid->hw_count,
                 tid->hw_count,
                 tid->sched_cmds,
                 (tid->sched_word >> 1) & 0x1Fu,
                 tid->flags,
                 tid->flags2,
                 (uint32_t)(uintptr_t)__builtin_return_address(0));
        cmnos_error_trace_record();
        return TX_SEND_TTL_INFLIGHT;
    }
    const uint64_t now_ms = cmnos_time_ms();
    wal_tid_frame *expired = nullptr, **tail = &expired;
    uint32_t n = 0;
    kora_mutex_lock(&tid->mutex);
    wal_tid_frq &f = tid->frq;
    while (f.head != nullptr) {
        wal_tid_frame *fr = f.head;
        if (fr->desc[2] < 0x100000u || !tx_send_ttl_expired(fr->desc[2] >> 20, now_ms))
            break;
        f.head = fr->next;
        fr->next = nullptr;
        *tail = fr;
        tail = &fr->next;
        f.bytes = f.bytes >= fr->bytes ? f.bytes - fr->bytes : 0u;
        n++;
    }
    if (n != 0)
        wal_tid_frq_removed(tid, n);
    kora_mutex_unlock(&tid->mutex);
    rec->ttl_pending = 0;
    if (n == 0)
        return 0;
    g_tx_send_ttl_cfg.expired += n;
    WLAN_LOG(TX_TTL_LOG_MODULE, TX_TTL_LOG_INFO, "TTL dropped count:%d, tid:%d", n, WAL_TID_NO(tid));
    _dsr_hdlr(pdev, tid, nullptr, 0, 255, expired, nullptr, 1, 2, 0);
    return 0;
}

/* ---- the TQM's expiry ------------------------------------------------------------------------- */

namespace {

/* The MSDU-queue information index of queue type q of tid, when the
 * queue exists and is not being flushed; WAL_TQM_MSDUQ_INFO_NONE else. */
uint32_t live_queue(const wal_tid *tid, uint32_t q)
{
    const uint32_t bm = tid->msduq_bmap;
    if (!((bm >> q) & 1u) || ((bm >> (5 + q)) & 1u) || tid->tx == nullptr || tid->tx->msduq_hwq[q] == 0)
        return WAL_TQM_MSDUQ_INFO_NONE;
    return (uint32_t)tid->tx->msduq_hwq[q] - 1u;
}

}  // namespace

uint32_t tx_send_tqm_msdu_ttl(wal_pdev *pdev, wal_tid *tid, uint32_t force)
{
    (void)pdev;
    if (tid == nullptr || tid->tx == nullptr)
        return TX_SEND_TQM_TTL_NONE;
    const uint32_t ttl_ms = tx_send_vdev_ttl_get(vdev_of(tid), ac_of(tid));
    if (ttl_ms == 0 || (__atomic_load_n(&tid->tx->tidq_flags, __ATOMIC_SEQ_CST) & WAL_TIDQ_CF_DRAINED))
        return TX_SEND_TQM_TTL_NONE;
    uint32_t ttl_us = 0;
    const uint64_t threshold = tx_send_ttl_threshold(tid, cmnos_time_us(), &ttl_us);
    sched_tid_times *rec = sched_algo_tid_times(tid);
    const uint32_t now_ms = (uint32_t)cmnos_time_ms();
    const uint32_t since_ms = now_ms - rec->tqm_ttl_ms;
    if (since_ms > ttl_ms)
        force = 1;
    wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(cmnos_thread_get_current_id(), 0);
    const qcache_peer *e = tid->owner;
    uint32_t sent = 0;
    for (uint32_t q = 0; force && cmdq != nullptr && e != nullptr && q < WAL_TQM_TID_MSDUQ_TYPE_MAX; q++) {
        const uint32_t idx = live_queue(tid, q);
        const msduq_info *info = idx != WAL_TQM_MSDUQ_INFO_NONE ? wal_tqm_msduq_info_at(idx) : nullptr;
        if (info == nullptr)
            continue;
        const wal_monitor_msduq *mon = wal_monitor_msduq_get(idx);
        const uint32_t deq = mon != nullptr ? mon->deq : 0u;
        if (g_tx_send_ttl_cfg.dbg & TX_SEND_TTL_DBG_TQM_LOG)
            WLAN_LOG(TX_TTL_LOG_MODULE,
                     TX_TTL_LOG_INFO,
                     "MSDUTTL TQM peer_id:%d deq:%d tid_num:%d qtype:%d",
                     e->sw_peer_id,
                     deq,
                     WAL_TID_NO(tid),
                     q);
        /* A queue that drains its MSDUs within the TTL has nothing old. */
        const uint64_t msdus = info->w1 & WAL_TQM_MSDUQ_INFO_COUNT_MASK;
        if (deq > 99 && msdus <= (((uint64_t)deq * ttl_us) >> 20))
            continue;
        if (wal_tqm_send_cmd(cmdq,
                             TX_SEND_TQM_SUB_MSDUQ_EXPIRE,
                             wal_tqm_msduq_id_encode(info),
                             0,
                             (uint32_t)threshold,
                             (uint32_t)(threshold >> 32),
                             0,
                             nullptr,
                             0,
                             WAL_TQM_DST_CHIP_NONE) == 0) {
            sent++;
            g_tx_send_ttl_cfg.tqm_expiries++;
        }
    }
    if (force)
        rec->tqm_ttl_ms = now_ms;
    if (sent == 0 || (since_ms <= g_tx_send_ttl_cfg.tqm_rerun_ms && cmdq->cmd_pending == 0))
        return 0;
    if (tid->sched_cmds != 0) {
        rec->ttl_pending = 1;
        return 0;
    }
    tx_send_tqm_ttl_flush(tid, cmdq, threshold);
    return 0;
}

void tx_send_tqm_ttl_flush(wal_tid *tid, wal_tqm_cmdq *cmdq, uint64_t threshold)
{
    if (tid == nullptr)
        return;
    sched_algo_tid_times(tid)->ttl_pending = 0;
    const qcache_peer *e = tid->owner;
    if (cmdq == nullptr || e == nullptr)
        return;
    if (wal_tqm_send_cmd(cmdq,
                         TX_SEND_TQM_SUB_TTL_FLUSH,
                         e->sw_peer_id,
                         1u << WAL_TID_NO(tid),
                         (uint32_t)threshold,
                         (uint32_t)(threshold >> 32),
                         0,
                         nullptr,
                         1,
                         WAL_TQM_DST_CHIP_NONE) == 0)
        g_tx_send_ttl_cfg.tqm_flushes++;
}
