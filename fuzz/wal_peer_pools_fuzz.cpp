// libFuzzer target of the peer pools the soc attach sizes from the host's
// resource configuration.  The input is the resource record as the WLAN
// layer hands it on (its size as given, so short records are covered too).
// Whatever the words say, the pool creation must return a status and never
// stop the image (an assertion or an exhausted arena ends the run, which
// counts as a finding); an accepted configuration must leave the id limits
// and bitmaps that the lookups rely on, and a pdev must be able to attach.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cmnos/cmnos_allocram.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"

namespace {

alignas(4096) uint8_t g_soc_arena[8u << 20];
alignas(4096) uint8_t g_arena0[2u << 20];

void check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_arena, sizeof(g_soc_arena), 8,
                             CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    wal_peer_state_reset();
    std::vector<uint8_t> res(data, data + size);
    wal_peer_pool_ctx ctx{};
    const uint32_t rc = wal_soc_peer_pools_create(nullptr, &ctx, res.data(), (uint32_t)res.size());
    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    if (rc != WAL_PEER_POOLS_OK) {
        check(rc == WAL_PEER_POOLS_BAD_CFG || rc == WAL_PEER_POOLS_NO_RESOURCE);
        check(s->max_sw_peer_id == 0 && s->slots == nullptr);
        return 0;
    }
    check(size >= WAL_RES_MIN_BYTES);
    check(s->max_sw_peer_id >= 2 && s->max_sw_peer_id <= WAL_PEER_MAX_SW_PEER_ID);
    check(s->slots != nullptr && s->soc_peer_bitmap != nullptr);
    check(s->peer_bitmap_bytes * 8u >= s->max_sw_peer_id);
    check(s->max_ml_peer_id == 0 || s->ml_peer_bitmap_bytes * 8u >= s->max_ml_peer_id);
    /* A multi-link peer is also a peer; every multi-link id 1 .. M is below the bound. */
    uint32_t peers = 0;
    memcpy(&peers, data + WAL_RES_OFF_PEERS, 4);
    check(s->max_ml_peers <= peers && (s->max_ml_peers == 0 || s->max_ml_peer_id > s->max_ml_peers));
    for (uint32_t slot : {0u, 1u, 4u, 19u, 20u, 21u, 22u, 24u, 5u, 6u, 7u, 16u, 17u})
        check(ctx.slot[slot] != nullptr);
    /* An empty table has no peer, at its edges either. */
    const uint32_t edges[] = {0u, 1u, s->max_sw_peer_id - 1u, s->max_sw_peer_id, WAL_SW_PEER_ID_NONE};
    for (uint32_t id : edges)
        check(_wal_get_qcache_peer((uint16_t)id) == nullptr && wal_peer_handle_by_sw_id((uint16_t)id) == nullptr);
    check(wal_peer_bitmap_next(s->soc_peer_bitmap, 0, WAL_PEER_BITMAP_SW) == WAL_SW_PEER_ID_NONE);
    wal_pdev pdev{};
    check(wal_pdev_peer_pools_attach(&pdev, true) == WAL_PEER_POOLS_OK);
    return 0;
}
