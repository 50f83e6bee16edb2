/*
 * The ranging module's receive buffers.  See wal_rtt.h.
 */
#include "wal/wal_rtt.h"

#include "wal/wal_rtt_ctxt.h"

#include <cstring>

namespace {

// Two static pools back the allocator, each with one in-use byte per buffer. A buffer belongs to
// whoever turned its byte from 0 to 1, and the address alone tells the free routine which pool and
// slot it came from. Allocations and underruns are counted globally and, if the pdev has a
// measurement context, in that context too.
struct rtt_rx_pools {
    uint8_t ind[WAL_RTT_RX_IND_BUFS][WAL_RTT_RX_IND_BYTES];
    uint8_t ofld[WAL_RTT_RX_OFLD_BUFS][WAL_RTT_RX_OFLD_BYTES];
    uint8_t ind_used[WAL_RTT_RX_IND_BUFS];
    uint8_t ofld_used[WAL_RTT_RX_OFLD_BUFS];
};
rtt_rx_pools g_pools;
wal_rtt_rx_counts g_counts;

/* The first free slot of a pool, marked used; -1 when none is free. */
int take(uint8_t *used, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        uint8_t expect = 0;
        // The exchange lets just one of two competing threads win a slot. Its acquire order pairs
        // with the release in give, so the previous user's writes are finished before the buffer
        // is cleared.
        if (__atomic_compare_exchange_n(&used[i], &expect, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
            return (int)i;
    }
    return -1;
}

/* Frees the slot of p in a pool of n buffers of size bytes. */
bool give(uint8_t *base, uint32_t size, uint32_t n, uint8_t *used, const uint8_t *p)
{
    // Besides foreign pointers this refuses one into the middle of a buffer: offset 20 in the
    // 16-byte pool leaves remainder 4.
    if (p < base || p >= base + size * n || (uint32_t)(p - base) % size != 0)
        return false;
    __atomic_store_n(&used[(uint32_t)(p - base) / size], 0, __ATOMIC_RELEASE);
    return true;
}

/* The measurement context's debug counter idx of the pdev, when it has one. */
void count(wal_pdev *pdev, uint32_t idx)
{
    if (rtt_ctxt *c = wal_rtt_ctxt_get(pdev))
        c->debug_cnt[idx]++;
}

}  // namespace

void *wal_rtt_rx_buf_alloc(wal_pdev *pdev, uint32_t kind)
{
    if (kind == 1) {
        const int i = take(g_pools.ind_used, WAL_RTT_RX_IND_BUFS);
        if (i < 0) {
            g_counts.rxind_under_cnt++;
            count(pdev, WAL_RTT_CNT_RXIND_UNDER);
            return nullptr;
        }
        g_counts.rxind_alloc_cnt++;
        count(pdev, WAL_RTT_CNT_RXIND_ALLOC);
        // The clearing follows the claim, so no other thread can still be using the buffer.
        memset(g_pools.ind[i], 0, WAL_RTT_RX_IND_BYTES);
        return g_pools.ind[i];
    }
    const int i = take(g_pools.ofld_used, WAL_RTT_RX_OFLD_BUFS);
    if (i < 0) {
        g_counts.rxoffld_under_cnt++;
        count(pdev, WAL_RTT_CNT_RXOFLD_UNDER);
        return nullptr;
    }
    g_counts.rxoffld_alloc_cnt++;
    count(pdev, WAL_RTT_CNT_RXOFLD_ALLOC);
    memset(g_pools.ofld[i], 0, WAL_RTT_RX_OFLD_BYTES);
    return g_pools.ofld[i];
}

void wal_rtt_rx_buf_free(void *buf)
{
    const uint8_t *p = static_cast<const uint8_t *>(buf);
    if (p == nullptr)
        return;
    if (!give(&g_pools.ind[0][0], WAL_RTT_RX_IND_BYTES, WAL_RTT_RX_IND_BUFS, g_pools.ind_used, p))
        (void)give(&g_pools.ofld[0][0], WAL_RTT_RX_OFLD_BYTES, WAL_RTT_RX_OFLD_BUFS, g_pools.ofld_used, p);
}

// The marks are read one after another, so while other threads take or free buffers the sum is
// only an approximate snapshot.
uint32_t wal_rtt_rx_bufs_used(void)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < WAL_RTT_RX_IND_BUFS; i++)
        n += __atomic_load_n(&g_pools.ind_used[i], __ATOMIC_ACQUIRE);
    for (uint32_t i = 0; i < WAL_RTT_RX_OFLD_BUFS; i++)
        n += __atomic_load_n(&g_pools.ofld_used[i], __ATOMIC_ACQUIRE);
    return n;
}

wal_rtt_rx_counts *wal_rtt_rx_counts_get(void) { return &g_counts; }
