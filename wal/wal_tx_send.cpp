/*
 * Local frame descriptor pools (see wal_tx_send.h).
 *
 * Descriptors are allocated by the thread that sends a frame and released
 * by the thread that completes it ("WLAN_TX_DE", the management thread,
 * "WLAN TAC0"), so the pools are the pool manager's locked pools and the
 * per-peer and per-TID counts change atomically.  A count that would go
 * below zero is an impossible state and stops the image.  A descriptor
 * named by the hardware or a partner chip (buffer id and index) is looked
 * up with bounds: a name that does not fit gives null, never an address
 * past a pool.  The completion lists are drained by the thread that owns
 * them; their handlers are registered once by the owners of the buffer
 * ids.
 */
#include "wal/wal_tx_send.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

namespace {

wal_tx_lframe_compl_fn g_compl_fn[WAL_TX_BUFFER_IDS];
wal_tx_compl_list g_compl[WAL_SOC_MAX_PDEVS][WAL_TX_COMPL_LISTS];
uint32_t g_compl_count;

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

}  // namespace

lframe_desc *wal_tx_get_lframe_desc(wal_pdev *pdev, uint32_t index, uint32_t buffer_id, uint32_t hw_link_id)
{
    (void)hw_link_id;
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
    if (tid != nullptr) {
        const uint32_t v = __atomic_sub_fetch(&tid->sw_count, 1u, __ATOMIC_SEQ_CST);
        if ((int32_t)v < 0)
            A_ASSERT(0);
    }
    if (peer != nullptr) {
        count_down(&peer->lframe_out);
        if (tid != nullptr && WAL_TID_NO(tid) == WAL_MLO_MGMT_TID)
            count_down(&peer->lframe_out_tid31);
    }
    tx_send_lframe_desc_free(ctx, desc);
}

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
