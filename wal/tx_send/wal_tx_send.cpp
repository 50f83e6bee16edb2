/*
 * Local frame descriptor pools (see wal_tx_send.h).
 *
 * Descriptors are allocated by the thread that sends a frame and released
 * by the thread that completes it ("WLAN_TX_DE", the management thread,
 * "WLAN TAC0"), so the pools are the pool manager's locked pools and the
 * per-peer, per-TID and per-vdev counts change atomically.  A count that
 * would go below zero is an impossible state and stops the image.
 *
 * A descriptor named by the hardware or a partner chip (buffer id, index
 * and hardware link) is looked up with bounds: a name that does not fit,
 * or a shared table that translates to no memory, gives null, never an
 * address past a pool.  In multi-link shared mode the descriptors of the
 * shared buffer ids 4, 5 and 12 are found through the shared table of the
 * link that owns them, which the owning chip publishes in the multi-link
 * shared region.
 *
 * A peer's deletion waits for its local frames: the data engine's step
 * (tx_send_lframe_peer_delete_wait) and the release of the last frame
 * agree through two bits of the peer's life flags on which of them ends
 * the wait, so it ends exactly once.
 *
 * The completion lists are drained by the thread that owns them; their
 * handlers are registered once by the owners of the buffer ids.  The trace
 * writers run on any thread.
 */
#include "wal/wal_tx_send.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_vdev.h"
#include "whal/whal_xmit_desc.h"

#define WAL_TXS_LOG_MODULE 7u
#define WAL_TXS_LOG_INFO 3u

uint32_t g_wal_tx_dbg_state;
uint16_t g_wal_tx_dbg_window_unit;

namespace {

wal_tx_lframe_compl_fn g_compl_fn[WAL_TX_BUFFER_IDS];
wal_tx_compl_list g_compl[WAL_SOC_MAX_PDEVS][WAL_TX_COMPL_LISTS];
uint32_t g_compl_count;
uint32_t g_dbg_drops;

/* The vdev confirmation flag of the last local frame of its deleted peers. */
constexpr uint32_t VDEV_CONF_LFRAMES = 6;
/* Trace record of that confirmation (module 10). */
constexpr uint32_t TRACE_MODULE_LF = 10;
constexpr uint32_t TRACE_LF_VDEV_DONE = 20;

wal_tx_pdev_ctx *ctx_of(const wal_pdev *pdev)
{
    return pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
}

pool_mgr_pool *desc_pool(const wal_tx_pdev_ctx *ctx, uint32_t buffer_id)
{
    return ctx != nullptr && buffer_id < WAL_TX_BUFFER_IDS ? ctx->pools.desc[buffer_id] : nullptr;
}

/* Subtracts one from a count; below zero is impossible. */
int32_t count_down(int32_t *c)
{
    const int32_t v = __atomic_sub_fetch(c, 1, __ATOMIC_SEQ_CST);
    if (v < 0)
        A_ASSERT(0);
    return v;
}

/* Byte 0x30 of a descriptor of buffer id 4 or 5. */
struct hcm_view {
    uint8_t hcm_bin_idx : 4;
    uint8_t rest : 4;
};

void hcm_bin_clear(lframe_desc *d)
{
    uint8_t &b = reinterpret_cast<uint8_t *>(d)[0x30];
    b = (uint8_t)((b & 0xF0u) | WAL_TX_HCM_INVALID_BIN_IDX);
}

bool shared_mode(void)
{
    const wal_soc *soc = wal_soc_get();
    return soc != nullptr && (soc->mlo_flags & WAL_MLO_F_SHMEM_AREAS) != 0;
}

uint32_t my_chip_id(void)
{
    const wal_soc *soc = wal_soc_get();
    return soc != nullptr ? (soc->mlo_flags & WAL_MLO_F_CHIP_IDX_MASK) >> WAL_MLO_F_CHIP_IDX_SHIFT : 0;
}

/* A descriptor of a link's shared table, bounded by the table's count. */
lframe_desc *shared_desc(uint32_t index, uint32_t buffer_id, uint32_t hw_link_id)
{
    const wal_soc *soc = wal_soc_get();
    const uint32_t slot = wal_tx_lframe_shared_slot(buffer_id);
    if (hw_link_id >= WAL_SOC_HW_LINKS || slot >= WAL_TX_LFRAME_SHARED_IDS)
        return nullptr;
    const uint32_t src = soc->lframe_src_chip[hw_link_id];
    if (buffer_id == WAL_BUFFERID_TX_MLO_MGMT_EXP)
        WLAN_LOG(WAL_TXS_LOG_MODULE,
                 WAL_TXS_LOG_INFO,
                 "Accessing shared WAL_BUFFERID_TX_MLO_MGMT_EXP wal_tx_get_lframe_desc: msdu_id:0x%x, hw_link_id:%d, "
                 "my_chip_id:%d, src_chip_id:%d\n",
                 index,
                 hw_link_id,
                 my_chip_id(),
                 src);
    else if (buffer_id == WAL_BUFFERID_TX_TCL_DATA_EXP)
        WLAN_LOG(WAL_TXS_LOG_MODULE,
                 WAL_TXS_LOG_INFO,
                 "Accessing shared WAL_BUFFERID_TX_TCL_DATA_EXP wal_tx_get_lframe_desc: msdu_id:0x%x, hw_link_id:%d, "
                 "my_chip_id:%d, src_chip_id:%d\n",
                 index,
                 hw_link_id,
                 my_chip_id(),
                 src);
    else
        WLAN_LOG(WAL_TXS_LOG_MODULE,
                 WAL_TXS_LOG_INFO,
                 "Accessing shared WAL_BUFFERID_TX_HOST_DATA_EXP wal_tx_get_lframe_desc: msdu_id:0x%x, hw_link_id:%d, "
                 "my_chip_id:%d, src_chip_id:%d\n",
                 index,
                 hw_link_id,
                 my_chip_id(),
                 src);
    const wal_tx_lframe_shared_tbl *t = soc->lframe_tbl[hw_link_id];
    if (t == nullptr)
        return nullptr;
    /* The table is the partner's: its size and count are not trusted to
     * reach memory. */
    const wal_tx_lframe_shared_ent e = t->ent[slot];
    if (index >= e.elem_count || e.elem_size < sizeof(lframe_desc))
        return nullptr;
    const uint64_t pa = ((uint64_t)e.paddr_hi << 32 | e.paddr_lo) + (uint64_t)index * e.elem_size;
    const uint32_t va = platform_phys_to_virt(pa);
    if (va == PLAT_PHYS_TO_VIRT_NONE || platform_phys_to_virt(pa + sizeof(lframe_desc) - 1) == PLAT_PHYS_TO_VIRT_NONE)
        return nullptr;
    return reinterpret_cast<lframe_desc *>((uintptr_t)va);
}

/* Ends a deleting peer's wait for its local frames, once. */
void peer_lframes_done(wal_peer *peer)
{
    if (__atomic_fetch_or(&peer->life_flags, WAL_PEER_LIFE_LFRAME_DONE, __ATOMIC_SEQ_CST) & WAL_PEER_LIFE_LFRAME_DONE)
        return;
    wal_vdev *vdev = peer->vdev;
    if (vdev != nullptr && (peer->life_flags & WAL_PEER_LIFE_LFRAME_WAIT) && count_down(&vdev->lframe_del_peers) == 0) {
        const uint32_t thread = cmnos_thread_get_current_id() & 0x1Fu;
        const uint32_t mac = peer->pdev != nullptr ? peer->pdev->mac_id & 3u : 0;
        const uint32_t rec[4] = {6, vdev->vdev_id, (uint32_t)vdev->lframe_del_peers, peer->sw_peer_id};
        wlan_dbg_trace_record(TRACE_MODULE_LF | thread << 8 | TRACE_LF_VDEV_DONE << 16 | mac << 28,
                              TRACE_LF_VDEV_DONE,
                              1,
                              rec,
                              sizeof(rec));
        wal_vdev_free_event_confirmation(vdev, VDEV_CONF_LFRAMES);
    }
    wal_peer_del_step_done(peer, QPEER_F_DEL_STEP3);
}

}  // namespace

/* ---- shared tables ---------------------------------------------------------------------- */

uint32_t wal_tx_lframe_shared_slot(uint32_t buffer_id)
{
    switch (buffer_id) {
    case WAL_BUFFERID_TX_HOST_DATA_EXP: return 0;
    case WAL_BUFFERID_TX_TCL_DATA_EXP: return 1;
    case WAL_BUFFERID_TX_MLO_MGMT_EXP: return 2;
    default: return WAL_TX_LFRAME_SHARED_IDS;
    }
}

void wal_tx_lframe_shared_link_set(uint32_t hw_link_id, uint32_t src_chip, wal_tx_lframe_shared_tbl *tbl)
{
    if (hw_link_id >= WAL_SOC_HW_LINKS)
        return;
    wal_soc *soc = wal_soc_get();
    soc->lframe_src_chip[hw_link_id] = (uint8_t)src_chip;
    soc->lframe_tbl[hw_link_id] = tbl;
}

void wal_tx_lframe_shared_publish(wal_pdev *pdev, wal_tx_lframe_shared_tbl *tbl)
{
    const wal_tx_pdev_ctx *ctx = ctx_of(pdev);
    if (ctx == nullptr || tbl == nullptr)
        return;
    static constexpr uint32_t ids[WAL_TX_LFRAME_SHARED_IDS] = {
        WAL_BUFFERID_TX_HOST_DATA_EXP, WAL_BUFFERID_TX_TCL_DATA_EXP, WAL_BUFFERID_TX_MLO_MGMT_EXP};
    for (uint32_t i = 0; i < WAL_TX_LFRAME_SHARED_IDS; i++) {
        const pool_mgr_pool *p = desc_pool(ctx, ids[i]);
        wal_tx_lframe_shared_ent e = {};
        if (p != nullptr) {
            const uint64_t pa = platform_virt_to_phys((uint32_t)(uintptr_t)p->first);
            e = {(uint32_t)pa, (uint32_t)(pa >> 32), p->elem_size, p->elem_count};
        }
        tbl->ent[i] = e;
    }
}

/* ---- look-up and pools ------------------------------------------------------------------- */

lframe_desc *wal_tx_get_lframe_desc(wal_pdev *pdev, uint32_t index, uint32_t buffer_id, uint32_t hw_link_id)
{
    if (shared_mode() && wal_tx_lframe_shared_slot(buffer_id) < WAL_TX_LFRAME_SHARED_IDS)
        return shared_desc(index, buffer_id, hw_link_id);
    pool_mgr_pool *p = desc_pool(ctx_of(pdev), buffer_id);
    if (p == nullptr || index >= p->elem_count)
        return nullptr;
    return reinterpret_cast<lframe_desc *>(p->first + (size_t)index * p->elem_size);
}

uint32_t wal_tx_lframe_desc_index(const wal_tx_pdev_ctx *ctx, const lframe_desc *desc)
{
    if (desc == nullptr)
        return 0xFFFFFFFFu;
    pool_mgr_pool *p = desc_pool(ctx, WAL_LFRAME_ID_BUF(desc));
    const uint8_t *b = reinterpret_cast<const uint8_t *>(desc);
    if (p == nullptr || b < p->first || b > p->last || (size_t)(b - p->first) % p->elem_size != 0)
        return 0xFFFFFFFFu;
    return (uint32_t)((size_t)(b - p->first) / p->elem_size);
}

void *tx_send_lframe_pool_get(wal_tx_pool_tbl *t, uint32_t buffer_id)
{
    if (t == nullptr || buffer_id >= WAL_TX_BUFFER_IDS || t->comp[buffer_id] == nullptr)
        return nullptr;
    return _pool_alloc(t->comp[buffer_id]);
}

lframe_desc *tx_send_lframe_desc_alloc(wal_peer *peer, wal_tid *tid, wal_tx_pdev_ctx *ctx, uint32_t buffer_id)
{
    if (g_wal_tx_dbg_state != 0 && tid != nullptr && WAL_TID_NO(tid) == WAL_MLO_MGMT_TID) {
        __atomic_fetch_add(&g_dbg_drops, 1u, __ATOMIC_RELAXED);
        return nullptr;
    }
    pool_mgr_pool *p = desc_pool(ctx, buffer_id);
    if (p == nullptr)
        return nullptr;
    auto *d = static_cast<lframe_desc *>(_pool_alloc(p));
    if (d == nullptr)
        return nullptr;
    memset(d, 0, sizeof(*d));
    d->id = (uint16_t)(buffer_id & 0x1Fu);
    if (buffer_id == WAL_BUFFERID_TX_HOST_DATA_EXP || buffer_id == WAL_BUFFERID_TX_TCL_DATA_EXP)
        hcm_bin_clear(d);
    if (tid != nullptr)
        __atomic_add_fetch(&tid->sw_count, 1u, __ATOMIC_SEQ_CST);
    if (peer != nullptr) {
        __atomic_add_fetch(&peer->lframe_out, 1, __ATOMIC_SEQ_CST);
        if (tid != nullptr && WAL_TID_NO(tid) == WAL_MLO_MGMT_TID)
            __atomic_add_fetch(&peer->lframe_out_tid31, 1, __ATOMIC_SEQ_CST);
    }
    if (buffer_id == WAL_BUFFERID_LOCAL_MGMT || buffer_id == WAL_BUFFERID_HOST_MGMT)
        d->seq |= WAL_LFRAME_MGMT_IDX_NONE << WAL_LFRAME_MGMT_IDX_SHIFT;
    return d;
}

void tx_send_lframe_desc_release(wal_peer *peer, wal_tid *tid, wal_tx_pdev_ctx *ctx, lframe_desc *desc)
{
    const bool tid31 = tid != nullptr && WAL_TID_NO(tid) == WAL_MLO_MGMT_TID;
    if (tid != nullptr && !(tid31 && peer != nullptr && peer->local_tid)) {
        const uint32_t v = __atomic_sub_fetch(&tid->sw_count, 1u, __ATOMIC_SEQ_CST);
        if ((int32_t)v < 0)
            A_ASSERT(0);
    }
    if (peer != nullptr) {
        const int32_t left = count_down(&peer->lframe_out);
        if (tid31)
            count_down(&peer->lframe_out_tid31);
        if (left == 0 && (peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS) &&
            (peer->life_flags & WAL_PEER_LIFE_LFRAME_WAIT)) {
            peer_lframes_done(peer);
        } else if (left == 0 && peer->local_tid) {
            qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
            if (q != nullptr && !(q->qpeer_flags & QPEER_F_DEL_STEP3))
                wal_peer_state_bit_set(q, 18);
        }
    }
    const uint32_t id = desc != nullptr ? WAL_LFRAME_ID_BUF(desc) : 0xFFu;
    if (id == WAL_BUFFERID_LOCAL_MGMT || id == WAL_BUFFERID_HOST_MGMT) {
        const uint32_t m = (desc->seq >> WAL_LFRAME_MGMT_IDX_SHIFT) & WAL_LFRAME_MGMT_IDX_NONE;
        if (m != WAL_LFRAME_MGMT_IDX_NONE)
            wal_tx_mgmt_desc_free(m);
    }
    tx_send_lframe_desc_free(ctx, desc);
}

bool tx_send_lframe_peer_delete_wait(wal_peer *peer)
{
    if (peer == nullptr)
        return true;
    if (__atomic_load_n(&peer->lframe_out, __ATOMIC_SEQ_CST) == 0) {
        /* Nothing in flight: the step is done here, and no release ends it. */
        __atomic_fetch_or(&peer->life_flags, WAL_PEER_LIFE_LFRAME_DONE, __ATOMIC_SEQ_CST);
        return true;
    }
    if (peer->vdev != nullptr)
        __atomic_add_fetch(&peer->vdev->lframe_del_peers, 1, __ATOMIC_SEQ_CST);
    __atomic_fetch_or(&peer->life_flags, WAL_PEER_LIFE_LFRAME_WAIT, __ATOMIC_SEQ_CST);
    /* The last frame may have gone before the wait bit was set. */
    if (__atomic_load_n(&peer->lframe_out, __ATOMIC_SEQ_CST) == 0)
        peer_lframes_done(peer);
    return false;
}

uint32_t tx_send_lframe_dbg_drops(void) { return __atomic_load_n(&g_dbg_drops, __ATOMIC_RELAXED); }

void tx_send_lframe_desc_free(wal_tx_pdev_ctx *ctx, lframe_desc *desc)
{
    if (desc == nullptr)
        return;
    const uint32_t id = WAL_LFRAME_ID_BUF(desc);
    if (id == WAL_BUFFERID_TX_HOST_DATA_EXP || id == WAL_BUFFERID_TX_TCL_DATA_EXP) {
        const auto *exp_desc = reinterpret_cast<const hcm_view *>(reinterpret_cast<const uint8_t *>(desc) + 0x30);
        A_ASSERT(exp_desc->hcm_bin_idx == WAL_TX_HCM_INVALID_BIN_IDX);
    }
    pool_mgr_pool *p = desc_pool(ctx, id);
    if (p == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    pool_mgr_free_to_pool(p, desc);
}

/* ---- management descriptors ---------------------------------------------------------------- */

namespace {

wal_tx_mgmt_desc_pool *mgmt_pool(void)
{
    wal_soc *soc = wal_soc_get();
    if (soc->mgmt_desc_pool == nullptr) {
        auto *p = (wal_tx_mgmt_desc_pool *)cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(wal_tx_mgmt_desc_pool), 0);
        kora_mutex_init(&p->lock);
        soc->mgmt_desc_pool = p;
    }
    return soc->mgmt_desc_pool;
}

}  // namespace

uint32_t wal_tx_mgmt_desc_alloc(const uint8_t *ra, const uint8_t *ta)
{
    if (ra == nullptr || ta == nullptr)
        return WAL_LFRAME_MGMT_IDX_NONE;
    wal_tx_mgmt_desc_pool *p = mgmt_pool();
    kora_mutex_lock(&p->lock);
    for (uint32_t i = 0; i < WAL_TX_MGMT_DESCS; i++) {
        wal_tx_mgmt_desc &e = p->ent[i];
        if (e.used)
            continue;
        e.used = 1;
        memcpy(e.ra, ra, 6);
        memcpy(e.ta, ta, 6);
        kora_mutex_unlock(&p->lock);
        return i;
    }
    kora_mutex_unlock(&p->lock);
    return WAL_LFRAME_MGMT_IDX_NONE;
}

void wal_tx_mgmt_desc_free(uint32_t idx)
{
    wal_tx_mgmt_desc_pool *p = mgmt_pool();
    if (idx >= WAL_TX_MGMT_DESCS) {
        cmnos_error_trace_record();
        return;
    }
    kora_mutex_lock(&p->lock);
    if (!p->ent[idx].used)
        cmnos_error_trace_record();
    p->ent[idx] = wal_tx_mgmt_desc{};
    kora_mutex_unlock(&p->lock);
}

uint32_t wal_tx_mgmt_desc_used(void)
{
    wal_tx_mgmt_desc_pool *p = mgmt_pool();
    kora_mutex_lock(&p->lock);
    uint32_t n = 0;
    for (const wal_tx_mgmt_desc &e : p->ent)
        n += e.used;
    kora_mutex_unlock(&p->lock);
    return n;
}

/* ---- completion lists ---------------------------------------------------------- */

bool tx_send_lframe_compl_handler_set(uint32_t buffer_id, wal_tx_lframe_compl_fn fn)
{
    if (buffer_id >= WAL_TX_BUFFER_IDS)
        return false;
    g_compl_fn[buffer_id] = fn;
    return true;
}

void tx_send_lframe_compl_add(wal_pdev *pdev, uint32_t list, wal_tx_compl_entry *e)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS || list >= WAL_TX_COMPL_LISTS || e == nullptr)
        return;
    wal_tx_compl_list &l = g_compl[pdev->mac_id][list];
    e->next = nullptr;
    if (l.head == nullptr)
        l.head = e;
    else
        l.tail->next = e;
    l.tail = e;
}

uint32_t tx_send_lframe_compl_drain(wal_pdev *pdev, uint32_t list)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS || list >= WAL_TX_COMPL_LISTS)
        return 0;
    wal_tx_compl_list &l = g_compl[pdev->mac_id][list];
    wal_tx_pdev_ctx *ctx = ctx_of(pdev);
    while (l.head != nullptr) {
        wal_tx_compl_entry *e = l.head;
        const uint32_t id = (e->w2 >> 16) & 0xFu;
        lframe_desc *d = wal_tx_get_lframe_desc(pdev, e->w2 & 0xFFFFu, id, 0);
        wal_tx_lframe_compl_fn fn = g_compl_fn[id];
        if (fn == nullptr || d == nullptr) {
            cmnos_error_trace_record();
            l.head = e->next;
            continue;
        }
        if ((id == WAL_BUFFERID_TX_HOST_DATA_EXP || id == WAL_BUFFERID_TX_TCL_DATA_EXP) && (e->w0 & (1u << 16))) {
            const wal_tx_soc_queues *q = wal_tx_soc_queues_get();
            const uint32_t idx = (e->w3 >> 16) & 0x3FFu;
            if (q != nullptr && q->msduq128 != nullptr && idx < q->msduq128->elem_count)
                pool_mgr_free_to_pool(q->msduq128, q->msduq128->first + (size_t)idx * q->msduq128->elem_size);
            else
                cmnos_error_trace_record();
            e->w0 &= ~(1u << 16);
        }
        if (fn(d, pdev) != 0)
            return 1;
        g_compl_count++;
        l.head = e->next;
        tx_send_lframe_desc_free(ctx, d);
    }
    l.tail = nullptr;
    return 0;
}

uint32_t tx_send_lframe_compl_count(void) { return g_compl_count; }

/* ---- trace records ----------------------------------------------------------------- */

namespace {

void trace(const wal_pdev *pdev, uint32_t id, const void *rec, uint32_t bytes)
{
    const uint32_t thread = cmnos_thread_get_current_id() & 0x1Fu;
    const uint32_t mac = pdev != nullptr ? pdev->mac_id & 3u : 0;
    wlan_dbg_trace_record(WAL_TX_TRACE_MODULE | thread << 8 | id << 16 | mac << 28, id, 1, rec, bytes);
}

uint32_t now_ms(void) { return (uint32_t)cmnos_time_ms(); }

}  // namespace

void tx_send_trace_isr(wal_pdev *pdev, uint32_t w0, uint32_t w1, uint32_t w2)
{
    const wal_tx_pdev_ctx *c = ctx_of(pdev);
    const uint32_t rec[6] = {w0,
                             w1,
                             w2,
                             c != nullptr ? (uint32_t)c->state << 24 | (c->outstanding & 0xFFFFFFu) : 0,
                             c != nullptr ? c->pause_state : 0,
                             (uint32_t)cmnos_time_us()};
    trace(pdev, WAL_TX_TRACE_ISR, rec, sizeof(rec));
}

void tx_send_trace_dsr(wal_pdev *pdev, uint32_t code, uint32_t flags, uint32_t w0, uint32_t w1)
{
    const wal_tx_pdev_ctx *c = ctx_of(pdev);
    const uint32_t rec[7] = {
        code, c != nullptr ? c->state : 0u, flags, c != nullptr ? c->outstanding : 0u, w0, w1, now_ms()};
    trace(pdev, WAL_TX_TRACE_DSR, rec, sizeof(rec));
}

void tx_send_trace_hwq(wal_pdev *pdev, const tx_send_hwq *q)
{
    if (q == nullptr)
        return;
    const uint32_t queued = q->ppdu_count + q->ppdu_pending;
    uint32_t rec[5] = {};
    uint32_t n = 0;
    for (const tx_send_tidq *tq = q->tidq_head; tq != nullptr; tq = tq->next, n++)
        if (n < 4)
            rec[1 + n] = (uint32_t)(uintptr_t)tq;
    if (n == 0 && queued == 0)
        return;
    rec[0] = (uint32_t)q->hwq_num | (n & 0xFFu) << 8 | (queued & 0xFFFFu) << 16;
    trace(pdev, WAL_TX_TRACE_HWQ, rec, sizeof(rec));
}

void tx_send_trace_user_status(wal_pdev *pdev, uint32_t rate, uint32_t sched, uint32_t ppdu_id, uint32_t tx_mode,
                               uint32_t tid)
{
    /* The rate word: bandwidth bits 0-2, NSS 3-5, MCS 6-9, preamble 10-12,
     * guard interval 13-14. */
    const uint32_t packed = (rate & 7u) | ((rate >> 3) & 7u) << 4 | ((rate >> 6) & 0xFu) << 8 |
                            ((rate >> 10) & 7u) << 16 | ((rate >> 13) & 3u) << 20;
    const uint32_t rec[7] = {packed, rate, sched, ppdu_id, tx_mode, tid, 0};
    trace(pdev, WAL_TX_TRACE_USER_STATUS, rec, sizeof(rec));
}

void tx_send_trace_ring_event(wal_pdev *pdev, uint32_t w, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t f0, uint8_t f1)
{
    const uint8_t rec[12] = {(uint8_t)w, (uint8_t)(w >> 8), (uint8_t)(w >> 16), (uint8_t)(w >> 24), b0, b1, b2, f0, f1};
    trace(pdev, WAL_TX_TRACE_RING_EVENT, rec, sizeof(rec));
}

void tx_send_trace_tx_de(wal_pdev *pdev, uint32_t w0, uint32_t w1, uint32_t w2)
{
    const uint32_t rec[4] = {now_ms(), w0, w1, w2};
    trace(pdev, WAL_TX_TRACE_TX_DE, rec, sizeof(rec));
}

void tx_send_trace_lists(wal_pdev *pdev, uint32_t w0, uint32_t w1, uint16_t h0, uint16_t h1, uint32_t w2,
                         const uint32_t *list0, const uint32_t *list1)
{
    const uint32_t s0 = list0 != nullptr ? list0[1] & 0xFFFFu : 0, s1 = list1 != nullptr ? list1[1] & 0xFFFFu : 0;
    const uint32_t rec[7] = {w0,
                             w1,
                             (uint32_t)h0 | (uint32_t)h1 << 16,
                             w2,
                             (uint32_t)(uintptr_t)list0,
                             (uint32_t)(uintptr_t)list1,
                             s0 | s1 << 16};
    trace(pdev, WAL_TX_TRACE_LISTS, rec, sizeof(rec));
}

void tx_send_trace_hwq_state(wal_pdev *pdev, uint32_t w0, uint8_t b, uint32_t w1, uint8_t f, uint32_t w2)
{
    const uint32_t rec[4] = {w0, (uint32_t)b | (uint32_t)f << 8, w1, w2};
    trace(pdev, WAL_TX_TRACE_HWQ_STATE, rec, sizeof(rec));
}

/* ---- debug windows and rate words ------------------------------------------------------- */

void tx_send_dbg_time_window(wal_tx_pdev_ctx *ctx)
{
    if (ctx == nullptr)
        return;
    const uint64_t ts = kora_timer_get_ticks();
    if (ts <= ctx->dbg_last_ts)
        return;
    ctx->dbg_last_ts = ts;
    const uint64_t unit = g_wal_tx_dbg_window_unit != 0 ? g_wal_tx_dbg_window_unit : 1u;
    for (uint32_t w = 0; w < WAL_TX_DBG_WINDOWS; w++) {
        ctx->dbg_win[w].start = ctx->dbg_evt[w] / unit;
        ctx->dbg_win[w].end = ctx->dbg_evt[w + 1] / unit;
    }
}

uint32_t tx_send_hwq_max_rate_word(uint32_t value)
{
    uint32_t best = 0;
    for (uint32_t t = 0; t < WHAL_PPDU_DESC_TYPES; t++)
        if (whalGetDescNumUser(t) == value && whal_xmit_word_table_get(t) > best)
            best = whal_xmit_word_table_get(t);
    return best;
}

/* ---- ring pause watchdog ----------------------------------------------------------- */

namespace {

uint32_t g_ring_pause_war[WAL_SOC_MAX_PDEVS][WAL_TX_RING_PAUSE_TIMERS];

}  // namespace

void wal_tx_ring_pause_war(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    const uint32_t mac = arg >> 16, ring = arg & 0xFFFFu;
    if (mac < WAL_SOC_MAX_PDEVS && ring < WAL_TX_RING_PAUSE_TIMERS)
        g_ring_pause_war[mac][ring]++;
}

uint32_t wal_tx_ring_pause_war_count(uint32_t mac_id, uint32_t ring)
{
    return mac_id < WAL_SOC_MAX_PDEVS && ring < WAL_TX_RING_PAUSE_TIMERS ? g_ring_pause_war[mac_id][ring] : 0;
}

/* ---- block-ack state of a TID ---------------------------------------------------------- */

uint32_t wal_tx_send_ba_ctrl_frame(wal_peer *peer, uint32_t tidno, uint32_t ssn, uint32_t window, uint32_t established,
                                   uint32_t amsdu)
{
    (void)ssn;
    wal_tid *tid = wal_peer_get_tid(peer, tidno);
    if (tid == nullptr || tid->tx == nullptr)
        return 1;
    if (established == 0) {
        tid->tx->win[0] = tid->tx->win[1] = 1;
        __atomic_fetch_and(&tid->flags, ~(WAL_TID_F_BA_SESSION | WAL_TID_F_BA_SESSION2), __ATOMIC_SEQ_CST);
    } else {
        tid->tx->win[0] = tid->tx->win[1] = (uint16_t)window;
        __atomic_fetch_or(&tid->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
    }
    if (amsdu != 0)
        __atomic_fetch_or(&tid->flags, WAL_TID_F_AMSDU, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(&tid->flags, ~WAL_TID_F_AMSDU, __ATOMIC_SEQ_CST);
    return 0;
}
