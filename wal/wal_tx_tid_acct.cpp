/*
 * The TID queue accounting the scheduler asks (see wal_tx_tid_acct.h).
 * The counts are read without the TID's mutex: a depth read while a frame
 * is enqueued is one frame old, which the next trigger makes good.
 */
#include "wal/wal_tx_tid_acct.h"

#include "wal/wal_peer.h"

uint32_t tx_send_tid_queue_depth(const wal_tid *tid, uint32_t cmds_only)
{
    if (tid == nullptr)
        return 0;
    if (cmds_only)
        return __atomic_load_n(&tid->sched_cmds, __ATOMIC_RELAXED);
    const int16_t n = __atomic_load_n(&tid->frq.num_mpdus, __ATOMIC_RELAXED);
    return n > 0 ? (uint32_t)n : 0u;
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
