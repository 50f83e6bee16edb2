/*
 * Scheduler requests (see sched_algo_req.h).
 *
 * Posters run on any thread and only write message 75; everything else
 * runs on "WLAN_SCHED0" from sched_algo_req_handler, except the reply's
 * callback, which runs on the requester's thread from message 76.  A
 * peer's TID list is walked under the peer's lock.  A request that cannot
 * be served is logged or traced and, with a callback, still answered: a
 * poster never waits for a reply that does not come.
 *
 * Type 6 carries the host's block-ack requests to the block-ack layer
 * (wal_ba_host_req_sched; blockack.h gives its parameter words).  Types
 * 18 and 19 register and remove trigger-based ranging peers
 * (sched_algo_tbr.cpp).  Types 11 and 13 hand peers to the TxBF teardown;
 * 13 then releases the vdev's poster.  The peer migration (type 7) moves the
 * scheduler's side of the peers only: the TIDs' transmit flush and
 * re-attachment and the TWT side are not part of it.
 */
#include "sched/sched_algo_req.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_tbr.h"
#include "sched/sched_txbf.h"
#include "wal/blockack.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rtt_11az.h"
#include "wal/wal_rx.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"

#define SCHED_REQ_LOG_MODULE 8u
#define SCHED_REQ_LOG_ERR 1u
#define SCHED_REQ_LOG_INFO 3u

namespace {

void put32(uint8_t *m, uint32_t at, uint32_t v)
{
    m[at] = (uint8_t)v;
    m[at + 1] = (uint8_t)(v >> 8);
    m[at + 2] = (uint8_t)(v >> 16);
    m[at + 3] = (uint8_t)(v >> 24);
}

uint32_t get32(const uint8_t *m, uint32_t at)
{
    return (uint32_t)m[at] | (uint32_t)m[at + 1] << 8 | (uint32_t)m[at + 2] << 16 | (uint32_t)m[at + 3] << 24;
}

uint32_t sched_thread_of(const wal_pdev *pdev)
{
    const sched_pdev_ctxt *ctx = pdev != nullptr ? sched_pdev_ctxt_get(const_cast<wal_pdev *>(pdev)) : nullptr;
    return ctx != nullptr ? ctx->sched_algo_thread_id : WLAN_THREAD_ID_SCHED0;
}

bool special_tid(uint32_t tidno) { return tidno < 32 && ((SCHED_SPECIAL_TID_MASK >> tidno) & 1u); }

uint32_t g_unhandled[SCHED_REQ_TYPE_MAX + 1];
uint32_t g_peer_deletes;

/* Per-TID times: an open-addressed table keyed by the TID's address. */
constexpr uint32_t k_tid_times = 1024;
sched_tid_times g_tid_times[k_tid_times];
sched_tid_times g_tid_times_spare;

det_sched_probe g_probe[SCHED_DET_PROBE_VDEVS];

constexpr uint32_t k_peer_recs = 512;
sched_peer_rec g_peer_recs[k_peer_recs];
sched_peer_rec g_peer_rec_spare;

}  // namespace

sched_req_cfg g_sched_req_cfg = {1, 0};

namespace {

/* The record keyed by key in an open-addressed table of n records (made
 * on first use), or the spare one when the table is full. */
template <typename Rec, typename Key>
Rec *keyed_rec(Rec *table, uint32_t n, Rec *spare, const Key *key, const Key *Rec::*field)
{
    const uint32_t h = (uint32_t)(((uintptr_t)key >> 2) * 2654435761u) % n;
    for (uint32_t i = 0; i < n; i++) {
        Rec &r = table[(h + i) % n];
        if (r.*field == key)
            return &r;
        if (r.*field == nullptr) {
            r.*field = key;
            return &r;
        }
    }
    return spare;
}

}  // namespace

sched_peer_rec *sched_algo_peer_rec(const qcache_peer *e)
{
    return keyed_rec(g_peer_recs, k_peer_recs, &g_peer_rec_spare, e, &sched_peer_rec::peer);
}

sched_tid_times *sched_algo_tid_times(const wal_tid *tid)
{
    return keyed_rec(g_tid_times, k_tid_times, &g_tid_times_spare, tid, &sched_tid_times::tid);
}

void sched_algo_tid_times_reset(const wal_tid *tid)
{
    sched_tid_times *r = sched_algo_tid_times(tid);
    if (r != &g_tid_times_spare)
        *r = sched_tid_times{tid, 0, 0, 0, 0, {}};
}

/* ---- posting ---------------------------------------------------------------------------- */

uint32_t sched_algo_req_post(uint32_t target, uint32_t requester, uint32_t type, sched_algo_req_cb_t cb, void *cb_arg,
                             uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(target);
    auto *m = t != nullptr ? static_cast<uint8_t *>(cmnos_thread_msg_reserve(t, SCHED_REQ_MSG_ID, SCHED_REQ_MSG_BYTES))
                           : nullptr;
    if (m == nullptr) {
        cmnos_error_trace_record();
        return 1;
    }
    put32(m, 0, type);
    put32(m, 4, requester);
    put32(m, 8, (uint32_t)(uintptr_t)cb);
    put32(m, 12, (uint32_t)(uintptr_t)cb_arg);
    put32(m, 16, p0);
    put32(m, 20, p1);
    put32(m, 24, p2);
    put32(m, 28, p3);
    cmnos_thread_msg_post(t);
    return 0;
}

uint32_t sched_algo_req_post_nocb(uint32_t target, uint32_t requester, uint32_t type, uint32_t p0)
{
    (void)sched_algo_req_post(target, requester, type, nullptr, nullptr, p0, 0, 0, 0);
    return 0;
}

uint32_t sched_algo_peer_tids_req(wal_peer *peer, uint32_t resume)
{
    if (peer == nullptr)
        return 3;
    return sched_algo_req_post(sched_thread_of(peer->pdev),
                               cmnos_thread_get_current_id(),
                               resume ? SCHED_REQ_PEER_RESUME : SCHED_REQ_PEER_SUSPEND,
                               nullptr,
                               nullptr,
                               (uint32_t)(uintptr_t)peer,
                               0,
                               0,
                               0);
}

uint32_t sched_algo_det_probe_start_req(wal_vdev *vdev, uint32_t value, uint32_t first_ms, uint32_t second_ms)
{
    det_sched_probe *p = sched_algo_det_probe_get(vdev);
    if (p == nullptr)
        return 3;
    return sched_algo_req_post(sched_thread_of(vdev->pdev),
                               cmnos_thread_get_current_id(),
                               SCHED_REQ_DET_PROBE_START,
                               nullptr,
                               nullptr,
                               (uint32_t)(uintptr_t)p,
                               value,
                               first_ms,
                               second_ms);
}

uint32_t sched_algo_det_probe_stop_req(wal_vdev *vdev)
{
    det_sched_probe *p = sched_algo_det_probe_get(vdev);
    if (p == nullptr)
        return 3;
    return sched_algo_req_post_nocb(
        sched_thread_of(vdev->pdev), cmnos_thread_get_current_id(), SCHED_REQ_DET_PROBE_STOP, (uint32_t)(uintptr_t)p);
}

uint32_t sched_algo_det_probe_stop_sync(wal_vdev *vdev)
{
    det_sched_probe *p = sched_algo_det_probe_get(vdev);
    if (p == nullptr)
        return 0;
    if (sched_algo_req_post(sched_thread_of(vdev->pdev),
                            cmnos_thread_get_current_id(),
                            SCHED_REQ_DET_PROBE_STOP_SYNC,
                            nullptr,
                            nullptr,
                            (uint32_t)(uintptr_t)p,
                            0,
                            0,
                            0) != 0)
        return 0;
    kora_sem_down(&p->stop_done);
    return 0;
}

uint32_t sched_algo_vdev_txbf_teardown_sync(wal_vdev *vdev)
{
    det_sched_probe *p = sched_algo_det_probe_get(vdev);
    if (p == nullptr || sched_algo_req_post_nocb(sched_thread_of(vdev->pdev),
                                                 cmnos_thread_get_current_id(),
                                                 SCHED_REQ_VDEV_TXBF_TEARDOWN,
                                                 (uint32_t)(uintptr_t)vdev) != 0)
        return 1;
    kora_sem_down(&p->txbf_done);
    return 0;
}

uint32_t sched_algo_standalone_sounding_req(wal_pdev *pdev, uint32_t sw_peer_id, uint32_t tid_num, uint32_t v1,
                                            uint32_t v2)
{
    qcache_peer *e = sw_peer_id <= 0xFFFFu ? _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    if (e == nullptr || e->peer == nullptr || e->data == nullptr)
        return 3;
    const uint8_t *caps = e->data + WAL_PEER_DATA_CAP_OFF;
    sched_peer_rec *rec = sched_algo_peer_rec(e);
    uint8_t ctl = rec->sounding_ctl;
    if ((*caps & WAL_PEER_CAP_EHT) && v1 <= 1 && v2 <= 1) {
        ctl = (uint8_t)((ctl & ~0x0Fu) | v2 | v1 << 1);
    } else if ((*caps & WAL_PEER_CAP_HE_ANY) && !(*caps & WAL_PEER_CAP_EHT) && v1 <= 1 && v2 <= 3) {
        ctl = (uint8_t)((ctl & ~0x1Fu) | v2 | v1 << 2 | 1u << 3);
    } else {
        return 3;
    }
    rec->sounding_ctl = ctl;
    wal_tid *tid = tid_num < WAL_MAX_TIDS ? wal_peer_get_tid(e->peer, tid_num) : nullptr;
    if (tid == nullptr)
        return 3;
    const uint32_t target = sched_thread_of(pdev != nullptr ? pdev : e->peer->pdev);
    WLAN_LOG(SCHED_REQ_LOG_MODULE,
             SCHED_REQ_LOG_INFO,
             "STANDALONE : SEND MESSAGE TO SCHEDULER %d thread id %d ",
             SCHED_REQ_STANDALONE_SOUNDING,
             target);
    (void)sched_algo_req_post_nocb(
        target, cmnos_thread_get_current_id(), SCHED_REQ_STANDALONE_SOUNDING, (uint32_t)(uintptr_t)tid);
    return 0;
}

uint32_t sched_algo_11az_ntbr_req(wal_peer *peer, const sched_11az_ntbr_req *req)
{
    if (peer == nullptr || req == nullptr)
        return 3;
    qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    if (e != nullptr)
        sched_algo_peer_rec(e)->az_kind = req->kind;
    wal_tid *tid = req->tid_num < WAL_MAX_TIDS ? wal_peer_get_tid(peer, req->tid_num) : nullptr;
    if (tid == nullptr) {
        if (g_sched_req_cfg.az_log)
            WLAN_LOG(SCHED_REQ_LOG_MODULE, SCHED_REQ_LOG_ERR, "11AZ NTBR: tidq is NUL cannot post message to sched");
        return 3;
    }
    (void)sched_algo_req_post(sched_thread_of(peer->pdev),
                              cmnos_thread_get_current_id(),
                              SCHED_REQ_11AZ_NTBR,
                              nullptr,
                              nullptr,
                              (uint32_t)(uintptr_t)tid,
                              req->value,
                              0,
                              0);
    return 0;
}

uint32_t sched_algo_tbr_peer_update(wal_peer *peer, uint32_t remove)
{
    if (peer == nullptr)
        return 3;
    return sched_algo_req_post(sched_thread_of(peer->pdev),
                               cmnos_thread_get_current_id(),
                               remove == 1 ? SCHED_REQ_TBR_PEER_REMOVE : SCHED_REQ_TBR_PEER_SETUP,
                               nullptr,
                               nullptr,
                               (uint32_t)(uintptr_t)peer,
                               0,
                               0,
                               0);
}

uint32_t sched_algo_vdev_peer_flush(wal_vdev *vdev, uint32_t reason)
{
    if (vdev == nullptr)
        return 3;
    cmnos_thread_blk *t = cmnos_thread_get_by_id(sched_thread_of(vdev->pdev));
    if (t == nullptr ||
        cmnos_thread_msg_send(t, SCHED_VDEV_PEER_FLUSH_MSG_ID, 0, (uint64_t)(uintptr_t)vdev, reason, 0) == 0) {
        cmnos_error_trace_record();
        return 1;
    }
    return 0;
}

void sched_algo_vdev_peer_flush_msg_hdlr(void *arg, uint64_t vdev, uint32_t reason, uint32_t unused)
{
    (void)arg;
    (void)unused;
    sched_algo_vdev_peers_flush((wal_vdev *)(uintptr_t)vdev, reason);
}

/* ---- message 75 and 76 ------------------------------------------------------------------------ */

namespace {

void run_request(uint32_t type, const uint32_t *p)
{
    switch (type) {
    case SCHED_REQ_PEER_RESUME:
    case SCHED_REQ_PEER_SUSPEND:
        sched_algo_peer_tids_suspend((wal_peer *)(uintptr_t)p[0], type == SCHED_REQ_PEER_RESUME);
        break;
    case SCHED_REQ_VDEV_TIDS_REGISTER:
    case SCHED_REQ_VDEV_TIDS_UNREGISTER:
        sched_algo_vdev_tids_register((wal_vdev *)(uintptr_t)p[0], type == SCHED_REQ_VDEV_TIDS_REGISTER);
        break;
    case SCHED_REQ_TID_REGISTER: sched_algo_tid_register((wal_tid *)(uintptr_t)p[0]); break;
    case SCHED_REQ_TID_UNREGISTER: sched_algo_tid_unregister((wal_tid *)(uintptr_t)p[0], SCHED_UNREG_PAUSE); break;
    case SCHED_REQ_BA: wal_ba_host_req_sched(p); break;
    case SCHED_REQ_TXBF_SETUP: txbf_peer_setup((wal_peer *)(uintptr_t)p[0]); break;
    case SCHED_REQ_TXBF_TEARDOWN:
        if (p[0] != 0)
            txbf_peer_teardown((wal_peer *)(uintptr_t)p[0]);
        break;
    case SCHED_REQ_SOUNDING_RESTART:
        if (p[0] != 0)
            wal_txbf_vdev_timers_restart(((wal_peer *)(uintptr_t)p[0])->vdev);
        break;
    case SCHED_REQ_VDEV_TXBF_TEARDOWN: {
        auto *vdev = (wal_vdev *)(uintptr_t)p[0];
        det_sched_probe *probe = sched_algo_det_probe_get(vdev);
        if (probe == nullptr)
            break;
        for (wal_peer *peer = vdev->peer_head; peer != nullptr; peer = peer->next)
            if (peer != vdev->bss_peer)
                txbf_peer_teardown(peer);
        kora_sem_up(&probe->txbf_done);
        break;
    }
    case SCHED_REQ_DET_PROBE_STOP_SYNC: {
        auto *probe = (det_sched_probe *)(uintptr_t)p[0];
        if (probe == nullptr)
            break;
        sched_algo_det_probe_stop(probe);
        kora_sem_up(&probe->stop_done);
        break;
    }
    case SCHED_REQ_STANDALONE_SOUNDING:
        sched_algo_tid_trigger_flag((wal_tid *)(uintptr_t)p[0], 0, SCHED_TID_TRIG_SOUNDING);
        break;
    case SCHED_REQ_11AZ_NTBR:
        sched_algo_tid_trigger_flag((wal_tid *)(uintptr_t)p[0], p[1], SCHED_TID_TRIG_11AZ);
        sched_algo_11az_ntbr_sequence((wal_tid *)(uintptr_t)p[0]);
        break;
    case SCHED_REQ_TBR_PEER_SETUP:
        if (p[0] != 0)
            tbr_peer_register((wal_peer *)(uintptr_t)p[0]);
        break;
    case SCHED_REQ_TBR_PEER_REMOVE:
        if (p[0] != 0)
            tbr_peer_unregister((wal_peer *)(uintptr_t)p[0]);
        break;
    case SCHED_REQ_PEER_MIGRATE: sched_algo_peer_migrate((wal_pdev *)(uintptr_t)p[0], p[1], p[2]); break;
    case SCHED_REQ_SEQ_RELEASE_ALL:
        if (p[0] != 0)
            wal_tx_seq_release_all((wal_pdev *)(uintptr_t)p[0]);
        break;
    case SCHED_REQ_DET_PROBE_START:
        if (p[0] != 0)
            sched_algo_det_probe_start((det_sched_probe *)(uintptr_t)p[0], p[1], p[2], p[3]);
        break;
    case SCHED_REQ_DET_PROBE_STOP:
        if (p[0] != 0)
            sched_algo_det_probe_stop((det_sched_probe *)(uintptr_t)p[0]);
        break;
    default: g_unhandled[type]++; break;
    }
}

}  // namespace

void sched_algo_req_handler(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    if (payload == nullptr || length < SCHED_REQ_MSG_BYTES) {
        cmnos_error_trace_record();
        return;
    }
    const auto *m = static_cast<const uint8_t *>(payload);
    const uint32_t type = get32(m, 0);
    const uint32_t requester = get32(m, 4);
    const uint32_t cb = get32(m, 8), cb_arg = get32(m, 12);
    const uint32_t p[4] = {get32(m, 16), get32(m, 20), get32(m, 24), get32(m, 28)};
    if (type > SCHED_REQ_TYPE_MAX || type == 8 || type == 9 || type == 15 || type == 20)
        WLAN_LOG(SCHED_REQ_LOG_MODULE, SCHED_REQ_LOG_ERR, "sched_algo_req_handler: unsupported msg type:%d", type);
    else
        run_request(type, p);
    if (cb == 0)
        return;
    cmnos_thread_blk *t = cmnos_thread_get_by_id(requester);
    auto *r = t != nullptr
                  ? static_cast<uint8_t *>(cmnos_thread_msg_reserve(t, SCHED_REQ_REPLY_MSG_ID, SCHED_REQ_REPLY_BYTES))
                  : nullptr;
    if (r == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    put32(r, 0, cb);
    put32(r, 4, cb_arg);
    cmnos_thread_msg_post(t);
}

void sched_algo_req_reply_hdlr(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    if (payload == nullptr || length < SCHED_REQ_REPLY_BYTES) {
        cmnos_error_trace_record();
        return;
    }
    const auto *m = static_cast<const uint8_t *>(payload);
    const auto cb = (sched_algo_req_cb_t)(uintptr_t)get32(m, 0);
    if (cb == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    cb((void *)(uintptr_t)get32(m, 4));
}

uint32_t sched_algo_req_unhandled_count(uint32_t type) { return type <= SCHED_REQ_TYPE_MAX ? g_unhandled[type] : 0u; }

/* ---- suspend, resume and the TIDs of a vdev ------------------------------------------------------- */

void sched_algo_tid_restore_pause(wal_tid *tid)
{
    if (tid == nullptr || !(tid->sched_word & WAL_TID_SW_WAS_PAUSED))
        return;
    wal_tid_word_or(tid, &tid->sched_state, WAL_TID_SS_PAUSED);
    sched_algo_tid_times(tid)->pause_ms = (uint32_t)cmnos_time_ms();
}

void sched_algo_peer_tids_suspend(wal_peer *peer, uint32_t resume)
{
    qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (e == nullptr || !(e->qpeer_flags & QPEER_F_MIGRATING))
        return;
    if (resume)
        __atomic_fetch_and(&e->qpeer_flags, ~QPEER_F_SCHED_SUSPENDED, __ATOMIC_SEQ_CST);
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
        if (resume) {
            if (t->sched_word & WAL_TID_SW_REREGISTER) {
                wal_tid_word_and(t, &t->sched_word, ~WAL_TID_SW_REREGISTER);
                sched_algo_tid_register(t);
            }
            sched_algo_tid_restore_pause(t);
            continue;
        }
        const bool paused = (t->sched_state & WAL_TID_SS_PAUSED) != 0;
        if (paused)
            wal_tid_word_or(t, &t->sched_word, WAL_TID_SW_WAS_PAUSED);
        else
            wal_tid_word_and(t, &t->sched_word, ~WAL_TID_SW_WAS_PAUSED);
        if (special_tid(WAL_TID_NO(t)) || (t->sched_state & WAL_TID_SS_REGISTERED)) {
            wal_tid_word_or(t, &t->sched_word, WAL_TID_SW_REREGISTER);
            sched_algo_tid_unregister(t, SCHED_UNREG_IDLE);
        } else {
            wal_tid_word_and(t, &t->sched_word, ~WAL_TID_SW_REREGISTER);
        }
    }
    kora_rmutex_unlock(&peer->lock);
    if (!resume)
        __atomic_fetch_or(&e->qpeer_flags, QPEER_F_SCHED_SUSPENDED, __ATOMIC_SEQ_CST);
}

void sched_algo_vdev_tids_register(wal_vdev *vdev, uint32_t reg)
{
    if (vdev == nullptr)
        return;
    for (wal_peer *peer = vdev->peer_head; peer != nullptr; peer = peer->next) {
        kora_rmutex_lock(&peer->lock);
        for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
            if (reg)
                sched_algo_tid_register(t);
            else
                sched_algo_tid_unregister(t, SCHED_UNREG_IDLE);
        }
        kora_rmutex_unlock(&peer->lock);
    }
}

static sched_vdev_flush_stats g_vdev_flush;

void sched_algo_vdev_peers_flush(wal_vdev *vdev, uint32_t reason)
{
    if (vdev == nullptr || vdev->peer_bk == nullptr)
        return;
    g_vdev_flush.flushes++;
    g_vdev_flush.last_reason = reason;
    /* The delete list changes only on this thread once the exchange runs,
     * and the scheduler thread's batches that shorten it come after. */
    uint32_t n = 0;
    for (wal_peer *peer = vdev->peer_bk->delete_head; peer != nullptr && n < WAL_VDEV_DEL_ALL_MAX_PEERS;
         peer = peer->delete_next, n++) {
        if (peer == vdev->bss_peer)
            continue;
        kora_rmutex_lock(&peer->lock);
        for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
            sched_algo_tid_unregister(t, SCHED_UNREG_IDLE);
            g_vdev_flush.tids++;
        }
        kora_rmutex_unlock(&peer->lock);
    }
}

const sched_vdev_flush_stats *sched_algo_vdev_flush_stats_get(void) { return &g_vdev_flush; }

void sched_algo_vdev_flush_stats_reset(void) { g_vdev_flush = sched_vdev_flush_stats{}; }

void sched_algo_tid_trigger_flag(wal_tid *tid, uint32_t value, uint32_t flag)
{
    if (tid == nullptr)
        return;
    wal_tid_word_or(tid, &tid->sched_state2, flag);
    if (flag == SCHED_TID_TRIG_11AZ)
        g_sched_req_cfg.ranging_param = value;
    if (tid->sched_state & WAL_TID_SS_PAUSED)
        return;
    sched_algo_tid_register(tid);
    sched_txq_ctxt *q = sched_algo_tid_txq(tid);
    if (q != nullptr)
        sched_algo_run_scheduler(q, SCHED_SRC_RT);
}

void sched_algo_11az_ntbr_sequence(wal_tid *tid)
{
    if (tid == nullptr || !(__atomic_load_n(&tid->sched_state2, __ATOMIC_SEQ_CST) & SCHED_TID_TRIG_11AZ))
        return;
    /* A paused TID keeps its request; the ranging module's wait ends a
     * sequence that never runs. */
    if (tid->sched_state & WAL_TID_SS_PAUSED)
        return;
    wal_tid_word_and(tid, &tid->sched_state2, ~SCHED_TID_TRIG_11AZ);
    wal_peer *peer = tid->owner != nullptr ? tid->owner->peer : nullptr;
    const uint32_t st = peer != nullptr ? wal_rtt_11az_ntb_sound(peer, WAL_TID_NO(tid)) : 3u;
    if (st != 0 && g_sched_req_cfg.az_log)
        WLAN_LOG(SCHED_REQ_LOG_MODULE, SCHED_REQ_LOG_ERR, "11AZ NTBR: sounding not sent status:%d", st);
}

/* ---- peer migration between MACs ----------------------------------------------------------------- */

namespace {

sched_migrate_rec g_migrate[2];

/* The peer of vdev with the smallest sw_peer_id above after (-1: the
 * first), or none: the walk in sw_peer_id order whatever the list's. */
wal_peer *next_peer(wal_vdev *vdev, int32_t after)
{
    wal_peer *best = nullptr;
    for (wal_peer *peer = vdev->peer_head; peer != nullptr; peer = peer->next)
        if ((int32_t)peer->sw_peer_id > after && (best == nullptr || peer->sw_peer_id < best->sw_peer_id))
            best = peer;
    return best;
}

void migrate_tids(sched_migrate_rec *m, wal_pdev *pdev, wal_peer *peer, uint32_t phase, bool skip)
{
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
        if (phase == SCHED_MIGRATE_IN) {
            if (!skip && (t->sched_word & WAL_TID_SW_REREGISTER)) {
                wal_tid_word_and(t, &t->sched_word, ~WAL_TID_SW_REREGISTER);
                sched_algo_tid_register(t);
            }
            sched_algo_tid_restore_pause(t);
            continue;
        }
        if (special_tid(WAL_TID_NO(t)) || (t->sched_state & WAL_TID_SS_REGISTERED)) {
            const bool paused = (t->sched_state & WAL_TID_SS_PAUSED) != 0;
            wal_tid_word_or(t, &t->sched_word, WAL_TID_SW_REREGISTER);
            if (paused) {
                wal_tid_word_or(t, &t->sched_word, WAL_TID_SW_WAS_PAUSED);
            } else {
                wal_tid_word_and(t, &t->sched_word, ~WAL_TID_SW_WAS_PAUSED);
                WLAN_LOG(SCHED_REQ_LOG_MODULE,
                         SCHED_REQ_LOG_INFO,
                         "migrate peer %d, tid(%u) isnot paused! pdev=%u, total_cnt=%u",
                         peer->sw_peer_id,
                         WAL_TID_NO(t),
                         pdev->mac_id,
                         ++m->not_paused);
            }
        }
        if (t->sched_word & WAL_TID_SW_REREGISTER)
            sched_algo_tid_unregister(t, SCHED_UNREG_IDLE);
    }
    kora_rmutex_unlock(&peer->lock);
}

}  // namespace

sched_migrate_rec *sched_algo_migrate_rec_get(const wal_pdev *pdev)
{
    sched_migrate_rec *m = &g_migrate[pdev != nullptr && pdev->mac_id < 2 ? pdev->mac_id : 0u];
    if (!m->ready) {
        kora_sem_init(&m->waiter, 0);
        m->ready = 1;
    }
    return m;
}

void sched_algo_peer_migrate(wal_pdev *pdev, uint32_t vdev_bitmap, uint32_t phase)
{
    if (pdev == nullptr)
        return;
    sched_migrate_rec *m = sched_algo_migrate_rec_get(pdev);
    if (phase == SCHED_MIGRATE_DONE) {
        __atomic_fetch_and(&m->tx_flags, ~SCHED_PDEV_TX_F_MIGRATING, __ATOMIC_SEQ_CST);
        sched_algo_pdev_resume(pdev);
    } else if (phase > SCHED_MIGRATE_DONE) {
        cmnos_error_trace_record();
    } else {
        for (uint32_t id = 0; id < pdev->max_vdevs && id < 32; id++) {
            auto *vdev = pdev->vdev_table != nullptr ? static_cast<wal_vdev *>(pdev->vdev_table[id]) : nullptr;
            if (vdev == nullptr || !((vdev_bitmap >> id) & 1u))
                continue;
            for (wal_peer *peer = next_peer(vdev, -1); peer != nullptr; peer = next_peer(vdev, peer->sw_peer_id)) {
                qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
                const bool deleted = e != nullptr && (e->qpeer_flags & QPEER_F_DELETING) != 0;
                if (deleted) {
                    WLAN_LOG(SCHED_REQ_LOG_MODULE,
                             SCHED_REQ_LOG_INFO,
                             "migrate peer in delete prog %p, flags:%x, sw_peer_id:%x",
                             (uint32_t)(uintptr_t)peer,
                             e->qpeer_flags,
                             peer->sw_peer_id);
                    if (phase == SCHED_MIGRATE_IN)
                        continue;
                }
                if (e == nullptr || e->peer == nullptr) {
                    cmnos_error_trace_record();
                    continue;
                }
                if (!(e->qpeer_flags & QPEER_F_MIGRATING))
                    continue;
                if (phase == SCHED_MIGRATE_OUT) {
                    const uint32_t peer_mac = peer->pdev != nullptr ? peer->pdev->mac_id : pdev->mac_id;
                    if (peer_mac != pdev->mac_id) {
                        WLAN_LOG(SCHED_REQ_LOG_MODULE,
                                 SCHED_REQ_LOG_INFO,
                                 "migrate peer %d, already on MAC(%u %u)",
                                 peer->sw_peer_id,
                                 peer_mac,
                                 pdev->mac_id);
                        continue;
                    }
                } else {
                    __atomic_fetch_and(&e->qpeer_flags, ~QPEER_F_SCHED_SUSPENDED, __ATOMIC_SEQ_CST);
                }
                migrate_tids(m, pdev, peer, phase, deleted);
                if (phase == SCHED_MIGRATE_OUT)
                    __atomic_fetch_or(&e->qpeer_flags, QPEER_F_SCHED_SUSPENDED, __ATOMIC_SEQ_CST);
            }
        }
    }
    /* The poster waits for every phase, also one that did nothing. */
    kora_sem_up(&m->waiter);
}

uint32_t sched_algo_peer_migrate_req(wal_pdev *pdev, uint32_t vdev_bitmap, uint32_t phase)
{
    if (pdev == nullptr)
        return 1;
    sched_migrate_rec *m = sched_algo_migrate_rec_get(pdev);
    if (phase < SCHED_MIGRATE_DONE)
        __atomic_fetch_or(&m->tx_flags, SCHED_PDEV_TX_F_MIGRATING, __ATOMIC_SEQ_CST);
    /* On the scheduler thread itself the phase runs in place. */
    if (cmnos_thread_get_current_id() == sched_thread_of(pdev)) {
        sched_algo_peer_migrate(pdev, vdev_bitmap, phase);
        kora_sem_down(&m->waiter);
        return 0;
    }
    if (sched_algo_req_post(sched_thread_of(pdev),
                            cmnos_thread_get_current_id(),
                            SCHED_REQ_PEER_MIGRATE,
                            nullptr,
                            nullptr,
                            (uint32_t)(uintptr_t)pdev,
                            vdev_bitmap,
                            phase,
                            0) != 0)
        return 1;
    kora_sem_down(&m->waiter);
    return 0;
}

/* ---- peer deletion ------------------------------------------------------------------------------ */

/* Every TID of the peer leaves the scheduler (mode 1) and loses the
 * scheduler's references; the transmit side's flush and the TID teardown
 * follow in the peer delete that calls this. */
void sched_algo_peer_delete(wal_peer *peer)
{
    g_peer_deletes++;
    qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (e == nullptr)
        return;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
        sched_algo_tid_unregister(t, SCHED_UNREG_IDLE);
        sched_algo_tid_peer_list_remove(t);
        wal_tid_word_and(t, &t->sched_word, ~(WAL_TID_SW_REREGISTER | WAL_TID_SW_WAS_PAUSED));
    }
    kora_rmutex_unlock(&peer->lock);
    peer->sched_tid_head = nullptr;
    peer->sched_tid_tail = &peer->sched_tid_head;
    sched_peer_rec *r = sched_algo_peer_rec(e);
    r->sounding_ctl = 0;
    r->az_kind = 0;
    /* Its sounding records go; one a queued PPDU still uses stays,
     * orphaned, until the PPDU completes. */
    sched_txbf_peer_cleanup(peer, peer->pdev);
    /* The next peer of this sw_peer_id counts its schedules afresh. */
    sched_pdev_ctxt *ctx = peer->pdev != nullptr ? sched_pdev_ctxt_get(peer->pdev) : nullptr;
    if (ctx != nullptr && ctx->qos != nullptr && peer->sw_peer_id < SCHED_QOS_PEERS)
        ctx->qos->peer[peer->sw_peer_id].cnt = sched_qos_peer_cnt{};
}

uint32_t sched_algo_peer_delete_count(void) { return g_peer_deletes; }

/* ---- the deterministic-scheduling probe ---------------------------------------------------------- */

#define DET_PROBE_LOG "DET_SCHED_PROBE: vdev_id: %u, time: %u, state %u->%u, re-arm timeout (ms): %u"

det_sched_probe *sched_algo_det_probe_get(const wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= SCHED_DET_PROBE_VDEVS)
        return nullptr;
    det_sched_probe *p = &g_probe[vdev->vdev_id];
    if (!p->timer_set)
        sched_algo_det_probe_init(const_cast<wal_vdev *>(vdev));
    return p;
}

void sched_algo_det_probe_init(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= SCHED_DET_PROBE_VDEVS)
        return;
    det_sched_probe *p = &g_probe[vdev->vdev_id];
    if (p->timer_set && p->timer.next != CMNOS_TIMER_NOT_LISTED)
        return;
    memset(p, 0, sizeof(*p));
    p->vdev_id = (uint8_t)vdev->vdev_id;
    p->vdev = vdev;
    cmnos_timer_init(&p->timer);
    cmnos_timer_setfn(&p->timer, sched_algo_det_probe_step, vdev->vdev_id);
    kora_sem_init(&p->stop_done, 0);
    kora_sem_init(&p->txbf_done, 0);
    p->timer_set = 1;
}

namespace {

void probe_arm(det_sched_probe *p, uint32_t now, uint32_t from, uint32_t to, uint32_t ms)
{
    WLAN_LOG(SCHED_REQ_LOG_MODULE, SCHED_REQ_LOG_INFO, DET_PROBE_LOG, p->vdev_id, now, from, to, ms);
    if (ms != 0)
        cmnos_timer_arm(&p->timer, (uint64_t)ms * 1000u, 0);
}

uint32_t rate_of(uint64_t count, uint32_t ms) { return ms != 0 ? (uint32_t)(count * 8u / ((uint64_t)ms * 1000u)) : 0u; }

/* Message 195 goes to the WLAN layer's handler on the pdev's real-time
 * thread as a call: p1 the vdev id, p2 and p3 the two rates. */
void probe_result_post(det_sched_probe *p, uint32_t r1, uint32_t r2)
{
    const wal_pdev *pdev = p->vdev != nullptr ? p->vdev->pdev : nullptr;
    const sched_pdev_ctxt *ctx = pdev != nullptr ? sched_pdev_ctxt_get(const_cast<wal_pdev *>(pdev)) : nullptr;
    const uint32_t rt = ctx != nullptr ? ctx->rt_thread_id : WLAN_THREAD_ID_RT0;
    cmnos_thread_blk *t = cmnos_thread_get_by_id(rt);
    if (t == nullptr || cmnos_thread_msg_send(t, SCHED_DET_PROBE_RESULT_MSG_ID, 0, p->vdev_id, r1, r2) == 0)
        cmnos_error_trace_record();
}

}  // namespace

void sched_algo_det_probe_start(det_sched_probe *p, uint32_t value, uint32_t first_ms, uint32_t second_ms)
{
    if (p->state != DET_PROBE_IDLE) {
        WLAN_LOG(SCHED_REQ_LOG_MODULE,
                 SCHED_REQ_LOG_INFO,
                 "DET_SCHED_PROBE: ignored probe request, current state: %u",
                 p->state);
        return;
    }
    p->first_ms = first_ms;
    p->second_ms = second_ms;
    p->start_ms = (uint32_t)cmnos_time_ms();
    p->value = value;
    p->first_cnt = p->second_cnt = 0;
    p->state = DET_PROBE_FIRST;
    sched_algo_det_probe_step(&p->timer, p->vdev_id);
}

void sched_algo_det_probe_step(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    if (arg >= SCHED_DET_PROBE_VDEVS)
        return;
    det_sched_probe *p = &g_probe[arg];
    const uint32_t now = (uint32_t)cmnos_time_ms();
    switch (p->state) {
    case DET_PROBE_FIRST: {
        const uint32_t spent = now - p->start_ms;
        if (spent < p->first_ms) {
            probe_arm(p, now, DET_PROBE_FIRST, DET_PROBE_FIRST, p->first_ms - spent);
            return;
        }
        p->state = DET_PROBE_SECOND;
        probe_arm(p, now, DET_PROBE_FIRST, DET_PROBE_SECOND, p->second_ms);
        if (p->second_ms == 0)
            sched_algo_det_probe_step(timer, arg);
        return;
    }
    case DET_PROBE_SECOND: {
        const uint32_t spent = now - (p->start_ms + p->first_ms);
        if (spent < p->second_ms) {
            probe_arm(p, now, DET_PROBE_SECOND, DET_PROBE_SECOND, p->second_ms - spent);
            return;
        }
        const uint32_t r1 = rate_of(p->first_cnt, p->first_ms), r2 = rate_of(p->second_cnt, p->second_ms);
        p->state = DET_PROBE_IDLE;
        probe_arm(p, now, DET_PROBE_SECOND, DET_PROBE_IDLE, 0);
        probe_result_post(p, r1, r2);
        return;
    }
    default: return;
    }
}

void sched_algo_det_probe_stop(det_sched_probe *p)
{
    p->state = DET_PROBE_IDLE;
    if (p->timer.next != CMNOS_TIMER_NOT_LISTED)
        (void)cmnos_timer_disarm(&p->timer);
}

/* ---- per-AC block counters ------------------------------------------------------------------------ */

namespace {

sched_ac_block g_ac_block[2];

bool ul_tid_no(uint32_t tidno) { return tidno >= WAL_TID_UL_FIRST && tidno <= WAL_TID_UL_LAST; }

}  // namespace

sched_ac_block *sched_algo_ac_block_get(const wal_pdev *pdev)
{
    return &g_ac_block[pdev != nullptr && pdev->mac_id < 2 ? pdev->mac_id : 0u];
}

void sched_algo_tid_ac_block(wal_pdev *pdev, wal_tid *tid)
{
    if (tid == nullptr)
        return;
    sched_tid_times *r = sched_algo_tid_times(tid);
    if (r->block_flags & SCHED_TID_BLK_BLOCKED)
        return;
    sched_ac_block *b = sched_algo_ac_block_get(pdev);
    const uint32_t ac = r->block_flags >> SCHED_TID_BLK_AC_SHIFT;
    if (ac <= 2) {
        b->count[ac]++;
        b->bitmap |= 1u << ac;
    }
    if (ul_tid_no(WAL_TID_NO(tid)) || (r->block_flags & SCHED_TID_BLK_PDEV)) {
        b->count[3]++;
        b->bitmap |= 1u << 3;
    }
    r->block_flags |= SCHED_TID_BLK_BLOCKED;
}

void sched_algo_tid_ac_unblock(wal_pdev *pdev, wal_tid *tid)
{
    if (tid == nullptr)
        return;
    sched_tid_times *r = sched_algo_tid_times(tid);
    if (!(r->block_flags & SCHED_TID_BLK_BLOCKED))
        return;
    sched_ac_block *b = sched_algo_ac_block_get(pdev);
    const uint32_t ac = r->block_flags >> SCHED_TID_BLK_AC_SHIFT;
    if (ac <= 2 && b->count[ac] != 0 && --b->count[ac] == 0)
        b->bitmap &= ~(1u << ac);
    if ((ul_tid_no(WAL_TID_NO(tid)) || (r->block_flags & SCHED_TID_BLK_PDEV)) && b->count[3] != 0 && --b->count[3] == 0)
        b->bitmap &= ~(1u << 3);
    r->block_flags &= (uint8_t)~SCHED_TID_BLK_BLOCKED;
}
