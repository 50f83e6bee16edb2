/*
 * Connection pause of a peer's TIDs: the control path's block and unblock
 * with completion, on top of the connection pause (see the header).  A
 * single-link peer's request is the pause's peer block request; a link of
 * a multi-link peer goes through the multi-link pause, which applies it on
 * every link.  The requester's cookie travels as the callback argument.
 */
#include "wal/wal_tx_block.h"
#include "wal/wal_tx_block_testing.h"

#include "kora/kora.h"
#include "wal/wal_ml_connection_pause.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_peer.h"

namespace {

struct block_state {
    kora_mutex_t lock; /* zero: a free plain mutex */
    wal_tx_block_counts counts;
};

block_state g_blk;

bool req_bad(const wal_peer *peer, uint32_t module_id, uint32_t tid_mask)
{
    return peer == nullptr || module_id >= WAL_TX_BLOCK_MODULES || tid_mask == 0;
}

wal_tx_block_req req_of(const wal_peer *peer, uint32_t module_id, uint32_t tid_mask, wal_tx_block_cb_t cb,
                        const wal_tx_block_cb_data *cb_data)
{
    wal_tx_block_req r{};
    r.sw_peer_id = peer->sw_peer_id;
    r.module_id = module_id;
    r.tid_mask = tid_mask;
    r.cb = cb;
    if (cb_data != nullptr)
        r.cb_data = *cb_data;
    return r;
}

/* The pause's result as these calls report it: posted (or run), or refused
 * (no module bit, no peer, no tracking entry). */
uint32_t status_of(uint32_t st)
{
    return st == WAL_TX_PAUSE_POSTED || st == WAL_ML_PAUSE_OK ? WAL_TX_BLOCK_POSTED : WAL_TX_BLOCK_EINVAL;
}

}  // namespace

wal_tx_block_cb_data wal_tx_block_rsp_data(const wal_tx_pause_rsp *rsp)
{
    if (rsp == nullptr)
        return wal_tx_block_cb_data{0, WAL_SW_PEER_ID_NONE};
    return wal_tx_block_cb_data{rsp->cb_arg, rsp->u.peer.sw_peer_id};
}

uint32_t wal_peer_tx_block_with_cb(wal_peer *peer, uint32_t module_id, uint32_t tid_mask, uint32_t enable,
                                   wal_tx_block_cb_t cb, const wal_tx_block_cb_data *cb_data)
{
    if (req_bad(peer, module_id, tid_mask) || enable != 1)
        return WAL_TX_BLOCK_EINVAL;
    const wal_tx_block_req r = req_of(peer, module_id, tid_mask, cb, cb_data);
    kora_mutex_lock(&g_blk.lock);
    g_blk.counts.blocks++;
    g_blk.counts.last_block = r;
    kora_mutex_unlock(&g_blk.lock);
    if (wal_peer_is_primary_link(peer) == 0)
        return 0;
    return status_of(wal_ml_peer_tx_block(peer, module_id, tid_mask, 0, cb, r.cb_data.cookie));
}

uint32_t wal_peer_tx_block(wal_peer *peer, uint32_t module_id, uint32_t tid_mask, uint32_t enable)
{
    if (enable == 0) {
        const uint32_t st = wal_peer_tx_unblock_with_cb(peer, module_id, tid_mask, nullptr, nullptr);
        return st != 0 ? st : WAL_TX_BLOCK_POSTED;
    }
    const uint32_t st = wal_peer_tx_block_with_cb(peer, module_id, tid_mask, enable, nullptr, nullptr);
    return st == WAL_TX_BLOCK_EINVAL ? st : WAL_TX_BLOCK_POSTED;
}

uint32_t wal_peer_tx_unblock_with_cb(wal_peer *peer, uint32_t module_id, uint32_t tid_mask, wal_tx_block_cb_t cb,
                                     const wal_tx_block_cb_data *cb_data)
{
    if (req_bad(peer, module_id, tid_mask))
        return WAL_TX_BLOCK_EINVAL;
    const wal_tx_block_req r = req_of(peer, module_id, tid_mask, cb, cb_data);
    kora_mutex_lock(&g_blk.lock);
    g_blk.counts.unblocks++;
    g_blk.counts.last_unblock = r;
    kora_mutex_unlock(&g_blk.lock);
    if (wal_peer_is_primary_link(peer) == 0)
        return 0;
    return status_of(wal_ml_peer_tx_unblock(peer, module_id, tid_mask, cb, r.cb_data.cookie)) == WAL_TX_BLOCK_POSTED
               ? 0u
               : WAL_TX_BLOCK_EINVAL;
}

uint32_t wal_tx_block_mask(uint32_t sw_peer_id, uint32_t module_id)
{
    const uint32_t bit = wal_tx_pause_module_bit(module_id);
    qcache_peer *q = sw_peer_id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    if (q == nullptr || q->peer == nullptr || bit == 0)
        return 0;
    wal_peer *peer = q->peer;
    uint32_t mask = 0;
    kora_rmutex_lock(&peer->lock);
    for (const wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
        if (t->tx != nullptr && (t->tx->pause.block_module_id_map & bit))
            mask |= 1u << WAL_TID_NO(t);
    kora_rmutex_unlock(&peer->lock);
    return mask;
}

const wal_tx_block_counts *wal_tx_block_counts_get(void) { return &g_blk.counts; }

void wal_tx_block_reset(void)
{
    kora_mutex_lock(&g_blk.lock);
    g_blk.counts = wal_tx_block_counts{};
    kora_mutex_unlock(&g_blk.lock);
}
