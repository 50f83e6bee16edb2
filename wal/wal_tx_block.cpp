/*
 * Connection pause of a peer's TIDs: the control path's block and unblock
 * with completion.  The target's transmit thread pauses the queues, waits
 * for the frames in flight and then calls the completion on its own
 * thread; this stand-in keeps each block with a completion in a FIFO and
 * runs the completion only when asked (wal_tx_block_complete_next), so the
 * order of completion against other events is the test's to choose.
 */
#include "wal/wal_tx_block.h"

#include <cstring>

#include "kora/kora.h"
#include "wal/wal_peer.h"

namespace {

/* Blocked TIDs of one (sw_peer_id, module) pair; a slot is free at mask 0. */
struct block_slot {
    uint32_t sw_peer_id;
    uint32_t module_id;
    uint32_t tid_mask;
};
constexpr uint32_t kSlots = 64;

struct block_state {
    kora_mutex_t lock;
    bool lock_ready;
    wal_tx_block_req fifo[WAL_TX_BLOCK_PENDING_MAX];
    uint32_t head;
    uint32_t count;
    block_slot slots[kSlots];
    wal_tx_block_counts counts;
    wal_tx_flush_rec flush;
};

block_state g_blk;

void blk_lock()
{
    if (!g_blk.lock_ready) {
        kora_mutex_init(&g_blk.lock);
        g_blk.lock_ready = true;
    }
    kora_mutex_lock(&g_blk.lock);
}

void blk_unlock() { kora_mutex_unlock(&g_blk.lock); }

/* The slot of the pair, or a free one when create; none when the table is full. */
block_slot *slot_find(uint32_t id, uint32_t module, bool create)
{
    block_slot *free_slot = nullptr;
    for (block_slot &s : g_blk.slots) {
        if (s.tid_mask != 0 && s.sw_peer_id == id && s.module_id == module)
            return &s;
        if (s.tid_mask == 0 && free_slot == nullptr)
            free_slot = &s;
    }
    if (!create || free_slot == nullptr)
        return nullptr;
    free_slot->sw_peer_id = id;
    free_slot->module_id = module;
    return free_slot;
}

void mask_apply(uint32_t id, uint32_t module, uint32_t tid_mask, bool block)
{
    block_slot *s = slot_find(id, module, block);
    if (s == nullptr)
        return;
    if (block)
        s->tid_mask |= tid_mask;
    else
        s->tid_mask &= ~tid_mask;
}

bool req_bad(const wal_peer *peer, uint32_t module_id, uint32_t tid_mask)
{
    return peer == nullptr || module_id >= WAL_TX_BLOCK_MODULES || tid_mask == 0;
}

}  // namespace

uint32_t wal_peer_tx_block_with_cb(wal_peer *peer, uint32_t module_id, uint32_t tid_mask, uint32_t enable,
                                   wal_tx_block_cb_t cb, const wal_tx_block_cb_data *cb_data)
{
    if (req_bad(peer, module_id, tid_mask) || enable != 1)
        return WAL_TX_BLOCK_EINVAL;
    wal_tx_block_req r{};
    r.sw_peer_id = peer->sw_peer_id;
    r.module_id = module_id;
    r.tid_mask = tid_mask;
    r.cb = cb;
    if (cb_data != nullptr)
        r.cb_data = *cb_data;
    blk_lock();
    if (cb != nullptr && g_blk.count == WAL_TX_BLOCK_PENDING_MAX) {
        blk_unlock();
        return WAL_TX_BLOCK_ENOSPC;
    }
    mask_apply(r.sw_peer_id, module_id, tid_mask, true);
    g_blk.counts.blocks++;
    g_blk.counts.last_block = r;
    if (cb != nullptr) {
        g_blk.fifo[(g_blk.head + g_blk.count) % WAL_TX_BLOCK_PENDING_MAX] = r;
        g_blk.count++;
    }
    blk_unlock();
    return cb != nullptr ? WAL_TX_BLOCK_POSTED : 0u;
}

uint32_t wal_peer_tx_block(wal_peer *peer, uint32_t module_id, uint32_t tid_mask, uint32_t enable)
{
    if (enable == 0) {
        const uint32_t st = wal_peer_tx_unblock_with_cb(peer, module_id, tid_mask, nullptr, nullptr);
        return st != 0 ? st : WAL_TX_BLOCK_POSTED;
    }
    const uint32_t st = wal_peer_tx_block_with_cb(peer, module_id, tid_mask, enable, nullptr, nullptr);
    return st != 0 ? st : WAL_TX_BLOCK_POSTED;
}

uint32_t wal_peer_tx_unblock_with_cb(wal_peer *peer, uint32_t module_id, uint32_t tid_mask, wal_tx_block_cb_t cb,
                                     const wal_tx_block_cb_data *cb_data)
{
    if (req_bad(peer, module_id, tid_mask))
        return WAL_TX_BLOCK_EINVAL;
    wal_tx_block_req r{};
    r.sw_peer_id = peer->sw_peer_id;
    r.module_id = module_id;
    r.tid_mask = tid_mask;
    r.cb = cb;
    if (cb_data != nullptr)
        r.cb_data = *cb_data;
    blk_lock();
    mask_apply(r.sw_peer_id, module_id, tid_mask, false);
    g_blk.counts.unblocks++;
    g_blk.counts.last_unblock = r;
    blk_unlock();
    if (cb != nullptr)
        cb(&r.cb_data);
    return 0;
}

bool wal_tx_block_complete_next(void)
{
    blk_lock();
    if (g_blk.count == 0) {
        blk_unlock();
        return false;
    }
    wal_tx_block_req r = g_blk.fifo[g_blk.head];
    g_blk.head = (g_blk.head + 1) % WAL_TX_BLOCK_PENDING_MAX;
    g_blk.count--;
    blk_unlock();
    r.cb(&r.cb_data);
    return true;
}

uint32_t wal_tx_block_complete_all(void)
{
    uint32_t n = 0;
    while (wal_tx_block_complete_next())
        n++;
    return n;
}

uint32_t wal_tx_block_pending(void)
{
    blk_lock();
    const uint32_t n = g_blk.count;
    blk_unlock();
    return n;
}

bool wal_tx_block_pending_at(uint32_t i, wal_tx_block_req *out)
{
    blk_lock();
    const bool ok = i < g_blk.count;
    if (ok && out != nullptr)
        *out = g_blk.fifo[(g_blk.head + i) % WAL_TX_BLOCK_PENDING_MAX];
    blk_unlock();
    return ok;
}

uint32_t wal_tx_block_mask(uint32_t sw_peer_id, uint32_t module_id)
{
    blk_lock();
    const block_slot *s = slot_find(sw_peer_id, module_id, false);
    const uint32_t m = s != nullptr ? s->tid_mask : 0u;
    blk_unlock();
    return m;
}

const wal_tx_block_counts *wal_tx_block_counts_get(void)
{
    return &g_blk.counts;
}

void wal_tx_block_reset(void)
{
    blk_lock();
    g_blk.head = g_blk.count = 0;
    memset(g_blk.fifo, 0, sizeof(g_blk.fifo));
    memset(g_blk.slots, 0, sizeof(g_blk.slots));
    g_blk.counts = wal_tx_block_counts{};
    g_blk.flush = wal_tx_flush_rec{};
    blk_unlock();
}

void _wal_peer_flush_tids(wal_peer *peer, uint32_t tid_mask, uint32_t reason, uint32_t mode)
{
    if (peer == nullptr)
        return;
    blk_lock();
    g_blk.flush.count++;
    g_blk.flush.sw_peer_id = peer->sw_peer_id;
    g_blk.flush.tid_mask = tid_mask;
    g_blk.flush.reason = reason;
    g_blk.flush.mode = mode;
    blk_unlock();
}

const wal_tx_flush_rec *wal_tx_flush_rec_get(void)
{
    return &g_blk.flush;
}
