/*
 * Peer fast path: software MSDU queues, the receive RSSI fold and the key
 * words of a PPDU (see the header).
 *
 * The software MSDU queues come from one pool set made at soc attach; the
 * TQM status processing creates them and the TQM queue code releases
 * them, both on the TQM's threads.  The flows of the peer's flow table
 * are only forgotten when their hardware queue goes: the TCL flow records
 * behind them are released by the flow code, not here.  Extension buffers
 * belong to the service classes, which attach none in this image: a
 * queue's release drops its reference and returns nothing to a pool.
 */
#include "wal/wal_peer_fast.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"

/* Pool priorities: peers whose queues come first, and the others. */
#define WAL_SW_MSDUQ_PRIO_HI 9u
#define WAL_SW_MSDUQ_PRIO 10u
/* MSDU-queue information word 0: one bit per link that uses the queue. */
#define WAL_MSDUQ_LINK_SHIFT 26
#define WAL_MSDUQ_LINK_MASK (7u << WAL_MSDUQ_LINK_SHIFT)
/* Word 2 bits 21-28: the service class, all set for none. */
#define WAL_MSDUQ_CLASS_SHIFT 21
#define WAL_MSDUQ_CLASS_NONE 0xFFu

namespace {

pool_mgr_set *g_msduq_set;
wal_pdev_rssi g_pdev_rssi[WAL_SOC_MAX_PDEVS];

wal_peer *tid_peer(const wal_tid *tid) { return tid != nullptr && tid->owner != nullptr ? tid->owner->peer : nullptr; }

/* The link index of the peer on its multi-link peer (0 for a single-link
 * peer), and whether that link is active (always for single-link). */
uint32_t peer_link(const wal_peer *peer, bool *active)
{
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    *active = true;
    if (e == nullptr || !(e->qpeer_flags & QPEER_F_ML_LINK) || e->ml_peer == nullptr)
        return 0;
    const uint32_t idx = (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u;
    *active = (e->ml_peer->links[idx].link_word & WAL_ML_LINK_ACTIVE) != 0;
    return idx;
}

}  // namespace

void wal_peer_fast_soc_attach(uint32_t peer_entries)
{
    const uint32_t n = peer_entries != 0 ? peer_entries : 1u;
    g_msduq_set = pool_mgr_pool_set_create(sizeof(sw_msduq), 2 * n, 3 * n, 0, POOL_MGR_F_ZERO_ON_FREE);
}

sw_msduq *wal_tid_sw_msduq_get(wal_tid *tid, uint32_t qtype)
{
    if (tid == nullptr || tid->tx == nullptr || qtype >= WAL_SW_MSDUQ_TYPES)
        return nullptr;
    return tid->tx->msduq[qtype];
}

uint32_t wal_tid_sw_msduq_mask(const wal_tid *tid)
{
    return tid != nullptr && tid->tx != nullptr ? tid->tx->msduq_mask : 0u;
}

sw_msduq *wal_peer_sw_msduq_create(wal_tid *tid, uint32_t hw_msduq, uint32_t qtype)
{
    wal_peer *peer = tid_peer(tid);
    if (peer == nullptr || tid->tx == nullptr || qtype >= WAL_SW_MSDUQ_TYPES || hw_msduq >= WAL_SW_MSDUQ_HWQ_NONE ||
        g_msduq_set == nullptr)
        return nullptr;
    const uint32_t prio = (tid->owner->type_flags & QPEER_T_HI_PRIO_MASK) ? WAL_SW_MSDUQ_PRIO_HI : WAL_SW_MSDUQ_PRIO;
    sw_msduq *q = (sw_msduq *)pool_mgr_alloc_by_prio(g_msduq_set, prio);
    if (q == nullptr)
        return nullptr;
    q->flags = WAL_SW_MSDUQ_F_VALID | qtype << WAL_SW_MSDUQ_TYPE_SHIFT | (qtype != 0 ? WAL_SW_MSDUQ_F_NOT_TYPE0 : 0u) |
               (qtype == 4 ? WAL_SW_MSDUQ_F_TYPE4 : 0u);
    q->size = WAL_SW_MSDUQ_MAX_MSDU;
    q->timeout = WAL_SW_MSDUQ_TIMEOUT << 16;
    q->create_ms = (uint32_t)cmnos_time_ms();
    q->count = 0;
    q->tid = tid;
    q->weight = 1.0f;
    q->ext = nullptr;
    wal_tid_tx *tx = tid->tx;
    if (tx->msduq[qtype] != nullptr)
        cmnos_error_trace_record();
    tx->msduq[qtype] = q;
    tx->msduq_hwq[qtype] = (uint16_t)(hw_msduq + 1);
    /* The hardware queue is set up on this peer's link from here on. */
    bool active;
    wal_tqm_msduq_link_init(hw_msduq, peer_link(peer, &active));
    /* The per-class flag of the peer is not kept: type 0 uses entry 0. */
    if (qtype == 0)
        peer->msduq_flow[0] = (uint16_t)(hw_msduq + 1);
    __atomic_fetch_or(&tx->msduq_mask, (uint8_t)(1u << qtype), __ATOMIC_SEQ_CST);
    tx->msduq_count++;
    return q;
}

void wal_peer_sw_msduq_release(sw_msduq *q)
{
    A_ASSERT_CHECK_(q != nullptr, "Assertion sw_msduq failed", FW_SRC_NAME, __LINE__);
    A_ASSERT_CHECK_(q->tid != nullptr, "Assertion sw_msduq->tid failed", FW_SRC_NAME, __LINE__);
    wal_tid *tid = q->tid;
    wal_peer *peer = tid_peer(tid);
    A_ASSERT(peer);
    const uint32_t qtype = (q->flags >> WAL_SW_MSDUQ_TYPE_SHIFT) & 0xFu;
    if (qtype >= WAL_SW_MSDUQ_TYPES)
        return;
    wal_tid_tx *tx = tid->tx;
    const uint32_t hwq = tx->msduq_hwq[qtype];
    wal_tx_hw_msduq_tickle(hwq != 0 ? hwq - 1 : WAL_SW_MSDUQ_HWQ_NONE, (uint32_t)cmnos_time_ms());
    tx->msduq[qtype] = nullptr;
    tx->msduq_hwq[qtype] = 0;
    __atomic_fetch_and(&tx->msduq_mask, (uint8_t) ~(1u << qtype), __ATOMIC_SEQ_CST);
    if (tx->msduq_count != 0)
        tx->msduq_count--;
    A_ASSERT_CHECK_(hwq != 0, "Assertion hw_msduq failed", FW_SRC_NAME, __LINE__);
    msduq_info *rec = wal_tqm_msduq_info_at(hwq - 1);
    bool active;
    const uint32_t link = peer_link(peer, &active);
    if (rec != nullptr)
        rec->w0 &= ~(1u << (WAL_MSDUQ_LINK_SHIFT + (link < 3 ? link : 2u)));
    const bool still_used = rec != nullptr && (rec->w0 & WAL_MSDUQ_LINK_MASK) != 0;
    if (active && !still_used) {
        for (uint16_t &f : peer->msduq_flow)
            if (f == hwq)
                f = 0;
        if (tx->default_flow_hwq == hwq)
            tx->default_flow_hwq = 0;
    }
    const bool no_class = rec == nullptr || ((rec->w2 >> WAL_MSDUQ_CLASS_SHIFT) & 0xFFu) == WAL_MSDUQ_CLASS_NONE;
    if (q->ext != nullptr && !(no_class && !(q->timeout & WAL_SW_MSDUQ_TO_KEEP_EXT)))
        q->ext = nullptr;
    if (g_msduq_set != nullptr)
        pool_mgr_free(g_msduq_set, q);
}

/* ---- receive RSSI ------------------------------------------------------------------------------- */

wal_pdev_rssi *wal_pdev_rssi_get(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS ? &g_pdev_rssi[pdev->mac_id] : nullptr;
}

wal_peer_rssi_stats *wal_peer_rssi_stats_get(wal_peer *peer)
{
    qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    /* A peer being deleted gets no statistics. */
    if (e == nullptr || e->stats == nullptr || (e->qpeer_flags & QPEER_F_DELETING))
        return nullptr;
    return (wal_peer_rssi_stats *)((uint8_t *)e->stats + WAL_PEER_STATS_RSSI_OFF);
}

int8_t wal_rssi_avg_fold(int8_t avg, int8_t rssi)
{
    if (avg == 0)
        return rssi;
    /* Arithmetic shifts of the signed values. */
    return (int8_t)(avg - (avg >> 2) + (rssi >> 2));
}

void wal_peer_rx_rssi_update(wal_pdev *pdev, wal_peer *peer, int8_t rssi, uint32_t data, uint32_t skip_vdev)
{
    wal_pdev_rssi *p = wal_pdev_rssi_get(pdev);
    if (p == nullptr || rssi == WAL_RSSI_INVALID)
        return;
    if (peer == nullptr) {
        p->last_rssi = rssi;
        (data != 0 ? p->last_data_rssi : p->last_mgmt_rssi) = rssi;
        p->data_flag = data != 0 ? 1 : 0;
        return;
    }
    wal_peer_rssi_stats *s = wal_peer_rssi_stats_get(peer);
    if (s == nullptr)
        return;
    memcpy(s->chain_words, p->chain_words, sizeof(s->chain_words));
    memcpy(s->chain_a, p->chain_a, sizeof(s->chain_a));
    memcpy(s->chain_b, p->chain_b, sizeof(s->chain_b));
    for (uint32_t row = 0; row < 2; row++) {
        const int8_t v = p->chain_a[row][0] == WAL_RSSI_INVALID ? 0 : p->chain_a[row][0];
        s->chain_avg[row] = wal_rssi_avg_fold(s->chain_avg[row], v);
    }
    p->last_rssi = rssi;
    if (data == 0) {
        s->last_mgmt_rssi = rssi;
        p->last_mgmt_rssi = rssi;
        s->peer_last_mgmt_rssi = rssi;
        return;
    }
    s->last_data_rssi = rssi;
    p->last_data_rssi = rssi;
    s->data_rssi = rssi;
    if (s->data_avg == 0)
        s->data_updates = 0;
    s->data_avg = wal_rssi_avg_fold(s->data_avg, rssi);
    s->data_updates++;
    if (skip_vdev == 0 && peer->vdev != nullptr) {
        memcpy(p->vdev_chain_words, p->chain_words, sizeof(p->vdev_chain_words));
        p->vdev_id = peer->vdev->vdev_id;
    }
    p->data_flag = 1;
    s->peer_last_data_rssi = rssi;
}

/* ---- key words --------------------------------------------------------------------------------- */

void wal_key_words_pack(uint32_t *out, const uint8_t *in, uint32_t len, uint32_t nwords)
{
    const uint32_t n = (len + 3) / 4;
    for (uint32_t i = 0; i < n && i < nwords; i++) {
        uint32_t v = 0;
        for (uint32_t b = 0; b < 4 && 4 * i + b < len; b++)
            v |= (uint32_t)in[4 * i + b] << (8 * b);
        out[i] = v;
    }
}

uint32_t wal_key_id_octet(uint32_t cipher, uint32_t key_id)
{
    switch (cipher) {
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
    case 10: return ((key_id & 3u) << 6) | 0x20u;
    case 1:
    case 2:
    case 3: return (key_id & 3u) << 6;
    case 7:
    case 11: return key_id;
    default: return 0;
    }
}

uint32_t wal_ppdu_key_words(const wal_ppdu_key *table, uint32_t nkeys, uint32_t *out, uint32_t idx)
{
    if (table == nullptr || out == nullptr || idx >= nkeys)
        return 0;
    const wal_ppdu_key &k = table[idx];
    const uint32_t len = k.key_len <= sizeof(k.key) ? k.key_len : (uint32_t)sizeof(k.key);
    wal_key_words_pack(out, k.key, len, 8);
    if (k.key_len == 16) {
        /* A 16-byte key keeps its MIC keys after it. */
        wal_key_words_pack(out + 4, k.mic_tx, 8, 2);
        wal_key_words_pack(out + 6, k.mic_rx, 8, 2);
    }
    return wal_key_id_octet(k.cipher, k.key_id);
}
