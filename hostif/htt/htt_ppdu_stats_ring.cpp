/*
 * The PPDU-statistics copy rings: 16-byte records that the transmit path
 * writes about frames it built, committed towards the host (see
 * wal_htt_ppdu_stats.h).  Each ring has one writer, the thread that owns
 * it; the full mark and the counts are that writer's.
 */
#include "hostif/htt/wal_htt_ppdu_stats.h"
#include "platform/util/ring_if.h"

namespace {
struct copy_ring {
    ring_if *ring;
    uint32_t full;
    uint32_t full_cnt;
    uint32_t recover_cnt;
};
copy_ring g_rings[HTT_PPDU_STATS_COPY_RINGS];
}  // namespace

void htt_ppdu_stats_ring_attach(uint32_t id, ring_if *r)
{
    if (id < HTT_PPDU_STATS_COPY_RINGS)
        g_rings[id] = copy_ring{r, 0, 0, 0};
}

uint8_t *htt_ppdu_stats_ring_reserve(uint32_t id)
{
    if (id >= HTT_PPDU_STATS_COPY_RINGS || g_rings[id].ring == nullptr)
        return nullptr;
    copy_ring &c = g_rings[id];
    uint32_t n = 1;
    auto *e = static_cast<uint8_t *>(ring_if_reserve(c.ring, &n));
    if (e == nullptr || n == 0) {
        c.full = 1;
        c.full_cnt++;
        return nullptr;
    }
    if (ring_if_num_free(c.ring) == 0) {
        c.full = 1;
        c.full_cnt++;
    }
    return e;
}

void htt_ppdu_stats_ring_commit(uint32_t id)
{
    if (id < HTT_PPDU_STATS_COPY_RINGS && g_rings[id].ring != nullptr)
        ring_if_write(g_rings[id].ring, 1, 1);
}

uint32_t htt_ppdu_stats_ring_full(uint32_t id)
{
    if (id >= HTT_PPDU_STATS_COPY_RINGS || g_rings[id].ring == nullptr)
        return 0;
    copy_ring &c = g_rings[id];
    if (c.full && ring_if_num_free(c.ring) > 1) {
        c.full = 0;
        c.recover_cnt++;
    }
    return c.full;
}

void htt_ppdu_stats_ring_counts(uint32_t id, uint32_t *full_cnt, uint32_t *recover_cnt)
{
    const bool known = id < HTT_PPDU_STATS_COPY_RINGS;
    *full_cnt = known ? g_rings[id].full_cnt : 0u;
    *recover_cnt = known ? g_rings[id].recover_cnt : 0u;
}
