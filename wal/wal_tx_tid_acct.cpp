/*
 * The TID queue accounting the scheduler asks (see wal_tx_tid_acct.h).
 * The counts are read without the TID's mutex: a depth read while a frame
 * is enqueued is one frame old, which the next trigger makes good.
 */
#include "wal/wal_tx_tid_acct.h"

#include <cstring>

#include "hostif/htt/wal_htt_stats.h"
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
