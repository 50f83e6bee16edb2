/*
 * The TID queue accounting the scheduler asks (see wal_tx_tid_acct.h):
 * queue depths, the TQM reports of a TID and its MSDU queues, and the
 * queue sizes a station reports to its access point, which go into the
 * MAC's queue-size registers.
 *
 * The counts are read without the TID's mutex: a depth read while a frame
 * is enqueued is one frame old, which the next trigger makes good.  The
 * TQM reports run on the TQM thread and the depths are read on the
 * scheduler thread; the TID's empty mark changes by atomic AND and OR.
 * The queue-size record of a pdev belongs to the thread that owns the
 * pdev's transmit path (its TQM reports and its pdev events).
 */
#include "wal/wal_tx_tid_acct.h"

#include <cstring>

#include "hostif/htt/wal_htt_stats.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_vdev.h"
#include "whal/whal_mac_ctrl.h"

uint32_t g_tx_ul_depth_override = 0;

namespace {

#define TX_QSIZE_PDEVS 3u
tx_send_qsize_rec g_qsize[TX_QSIZE_PDEVS];

wal_peer *peer_of(const wal_tid *tid)
{
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    return e != nullptr ? e->peer : nullptr;
}

/* The category registers a category's value goes to (bit per register
 * 0x10B64, 0x10B68, 0x10B6C); it takes byte lane ac of each. */
uint32_t ac_regs(uint32_t ac)
{
    switch (ac) {
    case 3: return 0x5u;
    case 2: return 0x3u;
    case 0: return 0x6u;
    default: return 0u;
    }
}

void ac_write(whal_dev *whal, tx_send_qsize_rec *r, uint32_t ac, bool to_mac)
{
    for (uint32_t i = 0; i < WHAL_MAC_AC_QSIZE_REGS; i++) {
        if (!((ac_regs(ac) >> i) & 1u))
            continue;
        r->ac_img[i] = (r->ac_img[i] & ~(0xFFu << (8 * ac))) | (uint32_t)r->ac_val[ac] << (8 * ac);
        if (to_mac)
            whal_mac_reg_byte_write(whal, WHAL_MAC_AC_QSIZE_REG0 + 4 * i, ac, r->ac_val[ac]);
    }
}

void tid_write(whal_dev *whal, const tx_send_qsize_rec *r, uint32_t tidno)
{
    whal_mac_reg_byte_write(whal, WHAL_MAC_TID_QSIZE_REG + 4 * (tidno / 4), tidno % 4, r->enc[tidno]);
}

bool pdev_up(const wal_pdev *pdev) { return pdev->power_state_done == WAL_PDEV_POWER_UP; }

/* Marks tidno's size as waiting for the MAC and has the pdev's power-up
 * event write it (the registration is made once; again it only keeps the
 * mask). */
void defer(wal_pdev *pdev, tx_send_qsize_rec *r, uint32_t tidno)
{
    if (r->dirty == 0 && pdev->cmd_pool != nullptr)
        (void)wal_pdev_register_event_handler(pdev, tx_send_queue_size_event, nullptr, WAL_PDEV_EVT_POWER_UP);
    r->dirty |= (uint8_t)(1u << tidno);
}

/* Sets or clears the TID's empty mark. */
void empty_mark(wal_tid *tid, bool empty)
{
    volatile uint16_t *f = wal_tid_tidq_flags(tid);
    if (f == nullptr)
        return;
    if (empty)
        __atomic_fetch_or(f, (uint16_t)WAL_TIDQ_CF_DRAINED, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(f, (uint16_t)~WAL_TIDQ_CF_DRAINED, __ATOMIC_SEQ_CST);
}

}  // namespace

uint32_t tx_send_tid_msduq_msdus(const wal_tid *tid)
{
    if (tid == nullptr || tid->tx == nullptr)
        return 0;
    const uint32_t mask = __atomic_load_n(&tid->tx->msduq_mask, __ATOMIC_RELAXED);
    uint32_t n = 0;
    for (uint32_t i = 0; i < WAL_SW_MSDUQ_TYPES; i++) {
        if (!((mask >> i) & 1u))
            continue;
        /* A queue present in the mask has its record. */
        const struct sw_msduq *sw_msduq = tid->tx->msduq[i];
        A_ASSERT(sw_msduq);
        n += sw_msduq->count;
    }
    return n > 0xFFFFu ? 0xFFFFu : n;
}

uint32_t tx_send_ul_tid_ac(uint32_t tidno)
{
    switch (tidno) {
    case 25: return 1;
    case 27: return 2;
    case 28: return 3;
    default: return 0;
    }
}

uint32_t tx_send_ul_tid_queue(const wal_tid *tid)
{
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    if (e == nullptr)
        return 0;
    const uint32_t tidno = WAL_TID_NO(tid);
    if (tidno == TX_UL_TID_OVERRIDE && g_tx_ul_depth_override != 0)
        return g_tx_ul_depth_override;
    return wal_rx_ul_ac_qdepth(e->sw_peer_id, tx_send_ul_tid_ac(tidno));
}

uint32_t tx_send_tid_queue_depth_full(const wal_tid *tid, uint32_t cmds_only)
{
    if (tid == nullptr)
        return 0;
    const uint32_t f2 = tid->flags2;
    if (f2 & WAL_TID_F2_NO_COUNT)
        return 0;
    if (cmds_only)
        return __atomic_load_n(&tid->sched_cmds, __ATOMIC_RELAXED);
    const uint32_t tidno = WAL_TID_NO(tid);
    if (tidno >= TX_UL_TID_FIRST && tidno <= TX_UL_TID_LAST)
        return tx_send_ul_tid_queue(tid);
    const uint32_t f = __atomic_load_n(&tid->flags, __ATOMIC_RELAXED);
    uint32_t n = 0;
    if ((f & WAL_TID_F_PENDING_FLUSH) || (f2 & WAL_TID_F2_FLUSH_MARK))
        n++;
    if (f2 & WAL_TID_F2_WORK_MARKS)
        n++;
    const bool tqm_held = (tid->sched_flags & WAL_TID_SF_TQM_MSDUQ) != 0;
    /* A TID bound to a hardware queue for host frames (a software MSDU
     * queue stands for it) keeps the frames the firmware sends on its
     * frame queue: both count. */
    const bool hw_bound =
        tqm_held && tid->tx != nullptr && __atomic_load_n(&tid->tx->msduq_mask, __ATOMIC_RELAXED) != 0;
    if (!tqm_held || hw_bound) {
        const int16_t q = __atomic_load_n(&tid->frq.num_mpdus, __ATOMIC_RELAXED);
        n += q > 0 ? (uint32_t)q : 0u;
    }
    if (tqm_held || (f & WAL_TID_F_SEQ_RESTORE))
        n += tx_send_tid_msduq_msdus(tid) + tid->num_mpdus_pending;
    return n;
}

uint32_t tx_send_tid_tqm_bytes(const wal_tid *tid)
{
    const wal_peer *peer = peer_of(tid);
    const tx_send_qsize_rec *r = peer != nullptr ? tx_send_qsize_rec_get(peer->pdev) : nullptr;
    return r != nullptr && WAL_TID_NO(tid) < TX_QSIZE_TIDS ? r->tqm_bytes[WAL_TID_NO(tid)] : 0u;
}

uint32_t tx_send_tid_queued_bytes(const wal_tid *tid)
{
    if (tid == nullptr)
        return 0;
    const uint32_t tidno = WAL_TID_NO(tid);
    if (tidno >= TX_UL_TID_FIRST && tidno <= TX_UL_TID_LAST)
        return tx_send_ul_tid_queue(tid);
    if (tid->owner != nullptr && (__atomic_load_n(&tid->owner->qpeer_flags, __ATOMIC_RELAXED) & QPEER_F_ML_LINK))
        return tx_send_tid_tqm_bytes(tid) + __atomic_load_n(&tid->frq.bytes, __ATOMIC_RELAXED);
    const int16_t q = __atomic_load_n(&tid->frq.num_mpdus, __ATOMIC_RELAXED);
    return q > 0 ? (uint32_t)q * TX_QUEUED_FRAME_BYTES : 0u;
}

/* ---- queue sizes ---------------------------------------------------------------------------------- */

uint32_t tx_send_queue_size_encode(uint32_t q)
{
    if (q <= 1008)
        return (q + 15) >> 4;
    if (q <= 1024)
        return 64;
    if (q <= 17152)
        return (64 + ((q - 769) >> 8)) & 0xFFu;
    if (q <= 17408)
        return 128;
    if (q <= 146432)
        return (128 + ((q - 15361) >> 11)) & 0xFFu;
    if (q <= 148480)
        return 192;
    if (q <= 2147328)
        return (192 + ((q - 115713) >> 15)) & 0xFFu;
    return 254;
}

uint32_t tx_send_ac_queue_size_encode(uint32_t bytes)
{
    const uint64_t s = (uint64_t)bytes + 255u;
    return s > 65023u ? 254u : (uint32_t)(s >> 8);
}

uint32_t tx_send_tid_to_ac(uint32_t tidno)
{
    static const uint8_t k_ac[TX_QSIZE_TIDS] = {0, 1, 1, 0, 2, 2, 3, 3};
    return tidno < TX_QSIZE_TIDS ? k_ac[tidno] : 0u;
}

tx_send_qsize_rec *tx_send_qsize_rec_get(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= TX_QSIZE_PDEVS)
        return nullptr;
    tx_send_qsize_rec *r = &g_qsize[pdev->mac_id];
    if (r->pair[0] == r->pair[3]) { /* never set: the TIDs of a category pair up */
        static const uint8_t k_pair[TX_QSIZE_TIDS] = {3, 2, 1, 0, 5, 4, 7, 6};
        memcpy(r->pair, k_pair, sizeof(k_pair));
    }
    return r;
}

void tx_send_tid_queue_size_update(wal_tid *tid)
{
    wal_peer *peer = peer_of(tid);
    if (peer == nullptr || peer->vdev == nullptr || peer->vdev->vdev_type != WAL_VDEV_TYPE_STA)
        return;
    wal_pdev *pdev = peer->pdev;
    tx_send_qsize_rec *r = tx_send_qsize_rec_get(pdev);
    const uint32_t tidno = WAL_TID_NO(tid);
    if (r == nullptr || !r->enabled || tidno >= TX_QSIZE_TIDS)
        return;
    /* Step 1. */
    const uint64_t q64 = (uint64_t)tid->frq.bytes + r->tqm_bytes[tidno];
    const uint32_t q = q64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)q64;
    if (q == r->last_bytes[tidno])
        return;
    r->last_bytes[tidno] = q;
    /* Steps 2 and 3. */
    const bool up = pdev_up(pdev);
    const uint8_t enc = (uint8_t)tx_send_queue_size_encode(q);
    if (enc != r->enc[tidno]) {
        r->enc[tidno] = enc;
        if (up)
            tid_write(pdev->whal, r, tidno);
        else
            defer(pdev, r, tidno);
    }
    /* Step 4. */
    if (!r->ac_opt)
        return;
    const uint32_t ac = tx_send_tid_to_ac(tidno);
    const uint32_t pair = r->pair[tidno] < TX_QSIZE_TIDS ? r->pair[tidno] : tidno;
    const uint64_t s = (uint64_t)r->last_bytes[tidno] + (pair != tidno ? r->last_bytes[pair] : 0u);
    const uint8_t v = (uint8_t)tx_send_ac_queue_size_encode(s > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)s);
    if (v == r->ac_val[ac])
        return;
    r->ac_val[ac] = v;
    if (up)
        ac_write(pdev->whal, r, ac, true);
    else {
        ac_write(pdev->whal, r, ac, false);
        defer(pdev, r, tidno);
    }
}

void tx_send_queue_size_event(void *pdev_arg, void *evt, void *arg)
{
    (void)arg;
    auto *pdev = static_cast<wal_pdev *>(pdev_arg);
    const auto *e = static_cast<const wal_pdev_event *>(evt);
    tx_send_qsize_rec *r = tx_send_qsize_rec_get(pdev);
    if (r == nullptr || e == nullptr || e->event_id != WAL_PDEV_EVT_POWER_UP || !pdev_up(pdev) || !r->enabled)
        return;
    for (uint32_t t = 0; t < TX_QSIZE_TIDS; t++) {
        if (!((r->dirty >> t) & 1u))
            continue;
        tid_write(pdev->whal, r, t);
        if (r->ac_opt)
            ac_write(pdev->whal, r, tx_send_tid_to_ac(t), true);
        r->dirty &= (uint8_t) ~(1u << t);
    }
}

void tx_send_tid_tqm_update(wal_tid *tid, uint32_t count, uint32_t bytes)
{
    if (tid == nullptr)
        return;
    tid->num_mpdus_pending = (uint16_t)(count > 0xFFFFu ? 0xFFFFu : count);
    wal_peer *peer = peer_of(tid);
    tx_send_qsize_rec *r = peer != nullptr ? tx_send_qsize_rec_get(peer->pdev) : nullptr;
    if (r != nullptr && WAL_TID_NO(tid) < TX_QSIZE_TIDS)
        r->tqm_bytes[WAL_TID_NO(tid)] = bytes;
    empty_mark(tid, count == 0 && tx_send_tid_msduq_msdus(tid) == 0);
    tx_send_tid_queue_size_update(tid);
}

uint32_t tx_send_msduq_update(sw_msduq *q, uint32_t count)
{
    wal_tid *tid = q != nullptr ? q->tid : nullptr;
    const uint32_t idx = q != nullptr ? (q->flags >> WAL_SW_MSDUQ_TYPE_SHIFT) & 0xFu : 0xFu;
    if (tid == nullptr || tid->tx == nullptr || idx >= WAL_SW_MSDUQ_TYPES || !((tid->tx->msduq_mask >> idx) & 1u) ||
        tid->tx->msduq[idx] != q) {
        cmnos_error_trace_record();
        return 1;
    }
    q->count = count;
    empty_mark(tid, tid->num_mpdus_pending == 0 && tx_send_tid_msduq_msdus(tid) == 0);
    tx_send_tid_queue_size_update(tid);
    return 0;
}

uint64_t tx_send_sn_bitmap_release(tx_send_sn_bitmap *bm, uint32_t count)
{
    if (bm == nullptr)
        return 0;
    bm->in_use = (uint16_t)(bm->in_use >= count ? bm->in_use - count : 0u);
    uint64_t moved = 0;
    if (count >= 64) {
        moved = bm->pending;
    } else {
        uint64_t rest = bm->pending;
        for (uint32_t i = 0; i < count && rest != 0; i++) {
            const uint64_t low = rest & (~rest + 1u);
            moved |= low;
            rest &= ~low;
        }
    }
    bm->pending &= ~moved;
    bm->released |= moved;
    return moved;
}

void wal_tid_tqm_stats_update(const wal_tid *tid, uint32_t flushed, wal_tid_tqm_stats *st)
{
    if (tid == nullptr || st == nullptr)
        return;
    st->tid_no = WAL_TID_NO(tid);
    st->hw_count = __atomic_load_n(&tid->hw_count, __ATOMIC_RELAXED);
    st->sw_count = __atomic_load_n(&tid->sw_count, __ATOMIC_RELAXED);
    st->pending_count = __atomic_load_n(&tid->pending_count, __ATOMIC_RELAXED);
    st->host_count = __atomic_load_n(&tid->host_count, __ATOMIC_RELAXED);
    st->mpdus_pending = tid->num_mpdus_pending;
    st->sw_peer_id = tid->owner != nullptr ? tid->owner->sw_peer_id : 0xFFFFu;
    st->msdus = tid->stat_msdus;
    st->bytes = tid->stat_bytes;
    st->drops = tid->stat_drops;
    st->flushed = flushed;
}

uint32_t wal_tid_tqm_stats_write(wal_htt_stats_req *req, const wal_tid_tqm_stats *st)
{
    if (req == nullptr || st == nullptr)
        return 8;
    uint8_t *p = wal_htt_stats_buf_reserve(req, 4 + 4 * WAL_TID_TQM_STATS_WORDS);
    if (p == nullptr)
        return 8;
    const uint32_t w[WAL_TID_TQM_STATS_WORDS] = {st->tid_no,
                                                 st->hw_count,
                                                 st->sw_count,
                                                 st->pending_count,
                                                 st->host_count,
                                                 st->mpdus_pending,
                                                 st->sw_peer_id,
                                                 st->msdus,
                                                 st->bytes,
                                                 st->drops,
                                                 st->flushed};
    const uint32_t hdr = wal_htt_stats_tlv_hdr(WAL_TID_TQM_STATS_TAG, 4 * WAL_TID_TQM_STATS_WORDS);
    for (uint32_t i = 0; i <= WAL_TID_TQM_STATS_WORDS; i++) {
        const uint32_t v = i == 0 ? hdr : w[i - 1];
        for (uint32_t b = 0; b < 4; b++)
            p[4 * i + b] = (uint8_t)(v >> (8 * b));
    }
    return 0;
}

/* ---- scheduler queries ---------------------------------------------------------------------------- */

#define TX_ACCT_LOG_MODULE 7u
#define TX_ACCT_LOG_INFO 3u

namespace {

void ba_delete(wal_tid *tid)
{
    tid->tx->win[0] = tid->tx->win[1] = 1;
    __atomic_fetch_and(&tid->flags, ~(WAL_TID_F_BA_SESSION | WAL_TID_F_BA_SESSION2), __ATOMIC_SEQ_CST);
}

struct link_param_table {
    tx_send_mlo_link_param_t t[TX_MLO_LINK_CLASSES][TX_MLO_LINK_CLASSES][TX_MLO_LINK_CLASS_IDX];
};
/* All zero but the pairs of classes 1, 3 and 4 at class index 1. */
const link_param_table g_link_param = [] {
    struct init {
        uint8_t own, other, idx;
        int8_t value;
        uint16_t limit;
    };
    const init k[] = {
        {1, 3, 1, 1, 4000},
        {1, 4, 1, 1, 2000},
        {3, 1, 1, 0, 4000},
        {3, 4, 1, 1, 4000},
        {4, 1, 1, 0, 4000},
        {4, 3, 1, 0, 4000},
    };
    link_param_table tb{};
    for (const init &i : k)
        tb.t[i.own][i.other][i.idx] = {i.value, 0, i.limit};
    return tb;
}();

const tx_send_mlo_link_param_t g_link_param_default = {0, 0, 0};

}  // namespace

uint32_t wal_tx_tid_ba_params_set(wal_peer *peer, uint32_t tidno, uint32_t ssn, uint32_t win, uint32_t add,
                                  uint32_t request)
{
    wal_tid *tid = peer != nullptr ? wal_peer_get_tid(peer, tidno) : nullptr;
    if (tid == nullptr || tid->tx == nullptr)
        return 1;
    const bool he = (peer->omi_caps & WAL_PEER_OMI_CAP_HE) != 0;
    if (!(peer->tx_caps & WAL_PEER_TXC_EXT_BA) && !he && win > WAL_TX_BA_WIN_LEGACY_MAX)
        win = WAL_TX_BA_WIN_LEGACY_MAX;
    WLAN_LOG(TX_ACCT_LOG_MODULE,
             TX_ACCT_LOG_INFO,
             "wal_tx_tid_ba_params_set: peer %d tid %d ssn %d win %d add %d",
             (uint32_t)peer->sw_peer_id,
             tidno,
             ssn,
             win,
             add);
    /* The frame queue's markers: two words all ones, two counters cleared. */
    wal_tidq *tq = tid->tx->tidq;
    if (tq != nullptr && tq->swq != nullptr) {
        tq->swq[0] = tq->swq[1] = 0xFFFFFFFFu;
        tq->swq[2] = tq->swq[3] = 0;
    }
    if (!add) {
        ba_delete(tid);
    } else {
        if (tid->flags & WAL_TID_F_BA_SESSION)
            ba_delete(tid);
        tid->tx->win[0] = tid->tx->win[1] = (uint16_t)(win > 0xFFFFu ? 0xFFFFu : win);
        kora_mutex_lock(&tid->mutex);
        tid->seq_base = (uint16_t)(ssn & 0xFFFu);
        kora_mutex_unlock(&tid->mutex);
        __atomic_fetch_or(&tid->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
    }
    if (request)
        __atomic_fetch_or(&tid->flags, WAL_TID_F_BAR_PENDING, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(&tid->flags, ~WAL_TID_F_BAR_PENDING, __ATOMIC_SEQ_CST);
    return 0;
}

uint32_t wal_tx_tid_ba_ssn_get(wal_tid *tid)
{
    if (tid == nullptr)
        return 0;
    /* The oldest number the TID may still send: a retried frame waiting at
     * the head of its queue keeps its number; else the next new one. */
    kora_mutex_lock(&tid->mutex);
    const wal_tid_frame *h = tid->frq.head;
    const uint32_t ssn = h != nullptr && (h->flags1 & WAL_TID_FRAME_F1_SN) ? h->seqno & WAL_TID_SN_MASK
                                                                           : tid->seq_base & WAL_TID_SN_MASK;
    kora_mutex_unlock(&tid->mutex);
    return ssn;
}

uint32_t wal_tx_tid_first_mpdu_desc_get(wal_tid *tid)
{
    if (tid == nullptr || (tid->owner != nullptr && (tid->owner->qpeer_flags & QPEER_F_ML_LINK)))
        return 0;
    uint32_t addr = 0;
    kora_mutex_lock(&tid->mutex);
    const wal_tid_frame *f = tid->frq.head;
    if (f != nullptr && (f->pool == 0 || f->pool == 3))
        addr = (uint32_t)(uintptr_t)f->desc;
    kora_mutex_unlock(&tid->mutex);
    return addr;
}

const tx_send_mlo_link_param_t *tx_send_mlo_link_param_lookup(uint32_t own_cls, uint32_t other_cls, uint32_t cls_idx)
{
    /* The own class is a 4-bit field: it is checked like the other one. */
    if (own_cls >= TX_MLO_LINK_CLASSES || other_cls >= TX_MLO_LINK_CLASSES || cls_idx >= TX_MLO_LINK_CLASS_IDX)
        return &g_link_param_default;
    return &g_link_param.t[own_cls][other_cls][cls_idx];
}

const tx_send_mlo_link_param_t *tx_send_mlo_link_param(uint32_t tid_id, wal_peer *peer, uint32_t cls_idx)
{
    (void)tid_id, (void)peer, (void)cls_idx;
    return &g_link_param_default;
}
