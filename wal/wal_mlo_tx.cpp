/*
 * Multi-link transmit control (see the header): the coordinated TID flush
 * and the link-ownership clear request.  The clear request is called on
 * the scheduler thread when a TID leaves the ACTIVE pause state; with the
 * transmit feature word's link-ownership bits clear (the defaults) it
 * records the request and does nothing else.
 */
#include "wal/wal_mlo_tx.h"

#include <cstring>

#include "hostif/trace/wlan_dbg_trace.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tx_flush.h"

#define WAL_MLO_TX_LOG_MODULE 5u
#define WAL_MLO_TX_LOG_INFO 3u
#define WAL_MLO_TX_TRACE_MODULE 7u

static wal_mlo_tx_rec wal_mlo_tx_calls;

void wal_mlo_link_ownership_clear_req(wal_tid *tid)
{
    wal_mlo_tx_calls.clear_req++;
    wal_mlo_tx_calls.last_tid = tid;
}

wal_mlo_tx_rec *wal_mlo_tx_rec_get(void) { return &wal_mlo_tx_calls; }

void wal_mlo_tx_rec_reset(void) { wal_mlo_tx_calls = wal_mlo_tx_rec{}; }

/* ---- the coordinated TID flush ---------------------------------------------------------- */

namespace {

constexpr uint32_t k_reasons = 32;
constexpr uint32_t k_links = WAL_ML_MAX_LINKS;

/* A TID's flush maps: per reason index a nibble of link bits. */
struct flush_rec {
    const wal_tid *tid;
    uint8_t pending[k_reasons];
    uint8_t requested[k_reasons];
    uint8_t owed[k_reasons];
};

flush_rec g_recs[WAL_MLO_TID_FLUSH_RECS];
kora_mutex_t g_recs_lock; /* zero: a free plain mutex */

flush_rec *rec_find(const wal_tid *tid)
{
    for (flush_rec &r : g_recs)
        if (tid != nullptr && r.tid == tid)
            return &r;
    return nullptr;
}

flush_rec *rec_get(const wal_tid *tid)
{
    kora_mutex_lock(&g_recs_lock);
    flush_rec *r = rec_find(tid);
    for (uint32_t i = 0; r == nullptr && i < WAL_MLO_TID_FLUSH_RECS; i++)
        if (g_recs[i].tid == nullptr) {
            r = &g_recs[i];
            memset(r, 0, sizeof(*r));
            r->tid = tid;
        }
    kora_mutex_unlock(&g_recs_lock);
    if (r == nullptr)
        cmnos_error_trace_record();
    return r;
}

/* Gives the record back once nothing is pending, asked or owed. */
void rec_put_if_idle(flush_rec *r)
{
    if (r == nullptr)
        return;
    for (uint32_t i = 0; i < k_reasons; i++)
        if (r->pending[i] | r->requested[i] | r->owed[i])
            return;
    kora_mutex_lock(&g_recs_lock);
    r->tid = nullptr;
    kora_mutex_unlock(&g_recs_lock);
}

uint32_t reason_index(uint32_t reason) { return reason == 0 ? 0u : 31u - (uint32_t)__builtin_clz(reason); }

void set_bit(uint8_t *map, uint32_t r, uint32_t link)
{
    __atomic_fetch_or(&map[r], (uint8_t)(1u << link), __ATOMIC_SEQ_CST);
}
void clear_bit(uint8_t *map, uint32_t r, uint32_t link)
{
    __atomic_fetch_and(&map[r], (uint8_t)~(1u << link), __ATOMIC_SEQ_CST);
}

wal_tidq *tidq_of(const wal_tid *tid) { return tid != nullptr && tid->tx != nullptr ? tid->tx->tidq : nullptr; }
uint32_t reasons_of(const wal_tid *tid)
{
    const wal_tidq *q = tidq_of(tid);
    return q != nullptr ? q->flush_reasons : 0u;
}

wal_ml_peer *ml_of(const qcache_peer *e)
{
    return e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
}
uint32_t primary_idx(const qcache_peer *e) { return (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u; }

void rd_words(const uint8_t *m, uint32_t *w, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        memcpy(&w[i], m + 4 + 4 * i, 4);
}

/* Sends a message to the link record l of a multi-link peer. */
void send_to_link(wal_pdev *pdev, const wal_ml_link &src, const wal_ml_link &l, uint8_t type, const uint32_t *w,
                  uint32_t nwords)
{
    if (pdev != nullptr && pdev->mac_id != 0)
        A_ASSERT_SRC_AT(0, "whal_main_mgmt", __LINE__);
    uint8_t m[WAL_MLO_IPC_MSG_MAX] = {};
    m[0] = type;
    m[1] = (uint8_t)(1u << wal_ml_link_hw(&l));
    m[2] = (uint8_t)wal_ml_link_hw(&src);
    for (uint32_t i = 0; i < nwords; i++)
        memcpy(m + 4 + 4 * i, &w[i], 4);
    const uint32_t len = 4 + 4 * nwords;
    const uint32_t chip = wal_ml_link_chip(&l);
    if (chip == platform_mlo_this_chip_id()) {
        wal_mlo_ipc_recv(pdev, m, len);
        return;
    }
    if (wal_mlo_ipc_send(wal_mlo_ipc_chan_get(pdev, 0, chip), m, len) != 0)
        cmnos_error_trace_record();
}

void flush_trace(const wal_tid *tid, uint32_t kind, uint32_t reasons, uint32_t extra)
{
    const wal_peer *peer = tid != nullptr && tid->owner != nullptr ? tid->owner->peer : nullptr;
    const uint32_t rec[5] = {kind, tid != nullptr ? WAL_TID_NO(tid) : 0u,
                             peer != nullptr ? peer->sw_peer_id : WAL_SW_PEER_ID_NONE, reasons, extra};
    const uint32_t code = WAL_MLO_TX_TRACE_MODULE | (cmnos_thread_get_current_id() & 0x1Fu) << 8 | 0x20u << 16;
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, 1, rec, sizeof(rec));
}

}  // namespace

uint32_t wal_mlo_tid_flush_class(uint32_t x)
{
    if (x == 1)
        return 8;
    if (x & (3u << 11))
        return 0x800;
    if (x == 0x400)
        return 0x400;
    if (x & (0xFu << 6))
        return 0x40;
    if (x == 0x10)
        return 0x10;
    if (x & (7u << 1))
        return 2;
    return 0;
}

bool wal_mlo_tx_partner_flushes(void) { return platform_mlo_num_chips() > 1; }

uint32_t wal_mlo_tid_flush(wal_pdev *pdev, wal_tid *tid, uint32_t reason, uint32_t flags)
{
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr || tidq_of(tid) == nullptr || reason == 0)
        return 0;
    const uint32_t cur = reasons_of(tid);
    const uint32_t sw = e->sw_peer_id, tidno = WAL_TID_NO(tid);
    if (!(flags & WAL_MLO_TID_FLUSH_FORCE) && cur != 0) {
        const uint32_t cls = wal_mlo_tid_flush_class(reason);
        const bool upwards_ok = cls == 0 || (cur & ~(cls - 1u)) <= cls;
        if ((cur & reason) || cls == wal_mlo_tid_flush_class(cur) || !upwards_ok) {
            WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
                     WAL_MLO_TX_LOG_INFO,
                     "TID_FLUSH_DBG: tid flush not required - sw peer id = %d, tidnum = %d, current flush reasons = "
                     "%d, req flush reason = %d",
                     sw,
                     tidno,
                     cur,
                     reason);
            return WAL_MLO_TID_FLUSH_PENDING;
        }
    }
    flush_rec *r = rec_get(tid);
    if (r == nullptr)
        return 0;
    const uint32_t ri = reason_index(reason), prim = primary_idx(e);
    uint32_t sent = 0;
    if (reason == WAL_TID_FLUSH_R_XRETRY || reason == 0x80u || !(cur & reason)) {
        WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
                 WAL_MLO_TX_LOG_INFO,
                 "TID_FLUSH_DBG: setting flush reason and sending messages to partners - sw peer id = %d, tidnum = "
                 "%d, flush reason = %d\n",
                 sw,
                 tidno,
                 reason);
        (void)wal_peer_tid_flush_mark(tid, reason, flags);
        for (uint32_t k = 0; k < k_links; k++) {
            const wal_ml_link &l = ml->links[k];
            const uint32_t dst_sw = wal_ml_link_sw_peer_id(&l);
            if (k == prim || !(l.link_word & WAL_ML_LINK_VALID) || dst_sw == WAL_SW_PEER_ID_NONE)
                continue;
            const uint32_t w[3] = {prim | k << 2 | tidno << 4 | dst_sw << 9, wal_ml_peer_id_of(ml) | sw << 16, reason};
            set_bit(r->pending, ri, k);
            send_to_link(pdev, ml->links[prim], l, WAL_MLO_TID_FLUSH_REQ_TYPE, w, 3);
            sent++;
        }
        set_bit(r->requested, ri, prim);
    }
    flush_trace(tid, 1, reasons_of(tid), sent);
    WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
             WAL_MLO_TX_LOG_INFO,
             "TID_FLUSH_DBG: is_ipc_sent = %d - sw peer id = %d, tidnum = %d, flush reason = %d\n",
             sent != 0 ? 1u : 0u,
             sw,
             tidno,
             reason);
    return r->pending[ri] != 0 ? WAL_MLO_TID_FLUSH_PENDING : 0u;
}

void wal_mlo_tid_flush_rsp_send(wal_pdev *pdev, wal_tid *tid, uint32_t reasons, uint32_t requester_link,
                                const uint8_t *req_msg)
{
    if (requester_link >= k_links)
        return;
    uint32_t w0 = 0, w1 = 0, ml_id = WAL_ML_PEER_ID_NONE, resp_idx = 0, tidno = 0, req_sw = WAL_SW_PEER_ID_NONE;
    if (req_msg != nullptr) {
        uint32_t w[3];
        rd_words(req_msg, w, 3);
        ml_id = w[1] & 0xFFFu;
        resp_idx = (w[0] >> 2) & 3u;
        tidno = (w[0] >> 4) & 0x1Fu;
        req_sw = w[1] >> 16;
    } else {
        const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
        const wal_ml_peer *ml = ml_of(e);
        if (ml == nullptr)
            return;
        ml_id = wal_ml_peer_id_of(ml);
        resp_idx = primary_idx(e);
        tidno = WAL_TID_NO(tid);
        req_sw = wal_ml_link_sw_peer_id(&ml->links[requester_link]);
    }
    const wal_ml_peer *ml = wal_get_ml_peer_noassert(ml_id);
    if (ml == nullptr)
        return;
    w0 = requester_link | resp_idx << 2 | tidno << 4 | (req_sw & 0xFFFFu) << 9;
    w1 = ml_id | (req_sw & 0xFFFFu) << 16;
    const uint32_t w[3] = {w0, w1, reasons};
    send_to_link(pdev, ml->links[resp_idx], ml->links[requester_link], WAL_MLO_TID_FLUSH_RSP_TYPE, w, 3);
}

namespace {

/* The TID tidno (0-7 or 31) of the live peer sw, or null. */
qcache_peer *live_entry(uint32_t sw)
{
    qcache_peer *e = sw < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)sw) : nullptr;
    return e != nullptr && e->peer != nullptr ? e : nullptr;
}

bool tid_ok(uint32_t tidno) { return tidno < 8 || tidno == 31; }

}  // namespace

void wal_mlo_tid_flush_proc_request(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len < WAL_MLO_TID_FLUSH_MSG_BYTES) {
        cmnos_error_trace_record();
        return;
    }
    uint32_t w[3];
    rd_words(msg, w, 3);
    const uint32_t req_idx = w[0] & 3u, dst_idx = (w[0] >> 2) & 3u, tidno = (w[0] >> 4) & 0x1Fu;
    const uint32_t reasons = w[2];
    wal_ml_peer *ml = wal_get_ml_peer_noassert(w[1] & 0xFFFu);
    if (ml == nullptr || !tid_ok(tidno)) {
        cmnos_error_trace_record();
        return;
    }
    qcache_peer *e = live_entry(wal_ml_link_sw_peer_id(&ml->links[dst_idx]));
    if (e == nullptr || (e->qpeer_flags & QPEER_F_DELETING) || (e->peer->flush_tidmask >> tidno) & 1u) {
        wal_mlo_tid_flush_rsp_send(pdev, nullptr, reasons, req_idx, msg);
        return;
    }
    wal_peer *peer = e->peer;
    wal_tid *tid = wal_peer_get_tid(peer, tidno);
    if (tid == nullptr && (reasons & WAL_TID_FLUSH_R_LINK_SWITCH)) {
        wal_mlo_tid_flush_rsp_send(pdev, nullptr, reasons, req_idx, msg);
        return;
    }
    if (tid == nullptr && ar_wal_peer_alloc_tid_with_flags(peer, tidno, &tid, 0) != WAL_TID_ALLOC_OK)
        tid = nullptr;
    wal_tidq *q = tidq_of(tid);
    if (q == nullptr || ((q->flush_reasons & WAL_TID_FLUSH_R_NOSTAT_MASK) && (reasons & WAL_TID_FLUSH_R_NOSTAT_MASK))) {
        wal_mlo_tid_flush_rsp_send(pdev, nullptr, reasons, req_idx, msg);
        return;
    }
    WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
             WAL_MLO_TX_LOG_INFO,
             "TID_FLUSH_DBG: proc_request - sw peer id = %d, tidnum = %d, curr reasons = %d, requested_reasons = %d",
             peer->sw_peer_id,
             tidno,
             q->flush_reasons,
             reasons);
    __atomic_fetch_or(&q->flush_reasons, reasons, __ATOMIC_SEQ_CST);
    q->flush_time_ms = (uint32_t)cmnos_time_ms();
    flush_rec *r = rec_get(tid);
    const uint32_t ri = reason_index(reasons);
    if (r != nullptr)
        set_bit(r->requested, ri, req_idx);
    flush_trace(tid, 2, q->flush_reasons, req_idx);
    if (tid->sched_cmds == 0 || r == nullptr) {
        wal_mlo_tid_flush_rsp_send(pdev, nullptr, reasons, req_idx, msg);
        return;
    }
    set_bit(r->owed, ri, req_idx);
}

void wal_mlo_tid_flush_proc_response(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len < WAL_MLO_TID_FLUSH_MSG_BYTES) {
        cmnos_error_trace_record();
        return;
    }
    uint32_t w[3];
    rd_words(msg, w, 3);
    const uint32_t req_idx = w[0] & 3u, resp_idx = (w[0] >> 2) & 3u, tidno = (w[0] >> 4) & 0x1Fu;
    const uint32_t reasons = w[2], ri = reason_index(reasons);
    wal_ml_peer *ml = wal_get_ml_peer_noassert(w[1] & 0xFFFu);
    if (ml == nullptr || !tid_ok(tidno)) {
        cmnos_error_trace_record();
        return;
    }
    qcache_peer *e = live_entry(wal_ml_link_sw_peer_id(&ml->links[req_idx]));
    wal_tid *tid = e != nullptr ? wal_peer_get_tid(e->peer, tidno) : nullptr;
    flush_rec *r = tid != nullptr ? rec_find(tid) : nullptr;
    if (r == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    clear_bit(r->pending, ri, resp_idx);
    WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
             WAL_MLO_TX_LOG_INFO,
             "TID_FLUSH_DBG: proc_response - sw peer id = %d, tidnum = %d, curr reasons = %d, requested_reasons = %d",
             e->peer->sw_peer_id,
             tidno,
             reasons_of(tid),
             reasons);
    if (r->pending[ri] != 0)
        return;
    const uint32_t cur = reasons_of(tid);
    clear_bit(r->requested, ri, primary_idx(e));
    rec_put_if_idle(r);
    if (!(cur & reasons))
        return;
    /* A higher reason pending takes this one along. */
    if ((cur & ~reasons) > reasons) {
        __atomic_fetch_and(&tidq_of(tid)->flush_reasons, ~reasons, __ATOMIC_SEQ_CST);
        return;
    }
    if (tid->sched_cmds != 0)
        return;
    if (reasons == WAL_TID_FLUSH_R_SINGLE) {
        wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(WAL_TID_THREAD(tid), 0);
        if (cmdq != nullptr)
            wal_tqm_remove_mpdus(cmdq, tid, 0, 0, 0, 0, 0, 1);
        __atomic_fetch_and(&tidq_of(tid)->flush_reasons, ~reasons, __ATOMIC_SEQ_CST);
        return;
    }
    (void)wal_peer_tid_flush(e->peer->pdev, tid, reasons, WAL_MLO_TID_FLUSH_FORCE);
}

namespace {

uint32_t map_of(const wal_tid *tid, uint32_t r, int which)
{
    if (r >= k_reasons)
        return 0;
    kora_mutex_lock(&g_recs_lock);
    const flush_rec *f = rec_find(tid);
    const uint32_t v = f == nullptr ? 0u : which == 0 ? f->pending[r] : which == 1 ? f->requested[r] : f->owed[r];
    kora_mutex_unlock(&g_recs_lock);
    return v;
}

}  // namespace

uint32_t wal_mlo_tid_flush_pending(const wal_tid *tid, uint32_t r) { return map_of(tid, r, 0); }
uint32_t wal_mlo_tid_flush_requested(const wal_tid *tid, uint32_t r) { return map_of(tid, r, 1); }
uint32_t wal_mlo_tid_flush_owed(const wal_tid *tid, uint32_t r) { return map_of(tid, r, 2); }

void wal_mlo_tid_flush_forget(const wal_tid *tid)
{
    kora_mutex_lock(&g_recs_lock);
    flush_rec *r = rec_find(tid);
    if (r != nullptr)
        r->tid = nullptr;
    kora_mutex_unlock(&g_recs_lock);
}

void wal_mlo_tid_flush_reset(void)
{
    kora_mutex_lock(&g_recs_lock);
    memset(g_recs, 0, sizeof(g_recs));
    kora_mutex_unlock(&g_recs_lock);
}
