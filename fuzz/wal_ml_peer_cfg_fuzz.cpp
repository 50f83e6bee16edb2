// libFuzzer target of the multi-link peer configuration blocks that reach
// the WAL from the host's association and from partner chips.  The input
// is a run of 41-byte steps: a selector byte (bits 0-1 the link peer, bit 2
// no peer, bit 7 detach that peer's link instead) and a 40-byte
// configuration block.  Whatever the blocks say, the initialisation must
// return a status, never stop the image and never touch a record outside
// the id table; afterwards every entry that says it is a link names a
// record the id table finds under that record's own id, the count stays
// within the pool, and detaching every link returns what local links held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/platform_mlo.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"

namespace {

alignas(4096) uint8_t g_soc_arena[4u << 20];
alignas(4096) uint8_t g_arena0[1u << 20];

constexpr uint32_t kPeers = 4;
constexpr uint32_t kMlPeers = 6;

wal_pdev g_pdev;
wal_vdev g_vdev;
wal_peer g_peer[kPeers];
qcache_peer g_entry[kPeers];
alignas(8) uint8_t g_data[kPeers][64];

void check(bool ok)
{
    if (!ok)
        abort();
}

bool setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_arena, sizeof(g_soc_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    wal_peer_state_reset();
    wal_soc_peer_state_get()->max_remote_peer_sw_key_in_local_mem = 0;
    platform_mlo_reset();
    uint8_t r[WAL_RES_MIN_BYTES] = {};
    const uint32_t words[][2] = {{WAL_RES_OFF_VDEVS, 2},
                                 {WAL_RES_OFF_PEERS, 8},
                                 {WAL_RES_OFF_SW_KEYS, 8},
                                 {WAL_RES_OFF_TQM_QUEUES, 16},
                                 {WAL_RES_OFF_TIDS, 32},
                                 {WAL_RES_OFF_MAX_SW_PEER_ID, 16},
                                 {WAL_RES_OFF_ML_PEERS, kMlPeers}};
    for (const auto &w : words)
        memcpy(r + w[0], &w[1], 4);
    static wal_peer_pool_ctx ctx;
    if (wal_soc_peer_pools_create(nullptr, &ctx, r, sizeof(r)) != WAL_PEER_POOLS_OK)
        return false;
    g_vdev = wal_vdev{};
    g_vdev.pdev = &g_pdev;
    g_vdev.vdev_type = WAL_VDEV_TYPE_STA;
    for (uint32_t i = 0; i < kPeers; i++) {
        const uint16_t id = (uint16_t)(i + 1);
        g_peer[i] = wal_peer{};
        g_entry[i] = qcache_peer{};
        g_peer[i].sw_peer_id = id;
        g_peer[i].vdev = &g_vdev;
        g_peer[i].pdev = &g_pdev;
        kora_rmutex_init(&g_peer[i].lock);
        g_entry[i].peer = &g_peer[i];
        g_entry[i].sw_peer_id = id;
        g_entry[i].data = g_data[i];
        qcache_peer_slot *slot = &wal_soc_peer_state_get()->slots[id];
        slot->entry = &g_entry[i];
        slot->sw_peer_id = id;
        g_entry[i].slot = slot;
    }
    return true;
}

void check_links()
{
    check(wal_ml_peer_count() <= kMlPeers);
    for (const qcache_peer &e : g_entry) {
        if (!(e.qpeer_flags & QPEER_F_ML_LINK))
            continue;
        check(e.ml_peer != nullptr);
        check(wal_get_ml_peer(wal_ml_peer_id_of(e.ml_peer)) == e.ml_peer);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr size_t kStep = 1 + sizeof(wal_ml_peer_cfg);
    if (size > 64 * kStep || !setup())
        return 0;
    for (size_t at = 0; at + kStep <= size; at += kStep) {
        const uint8_t sel = data[at];
        const uint32_t i = sel & 3u;
        if (sel & 0x80u) {
            wal_ml_peer_detach_link(&g_entry[i]);
        } else {
            wal_ml_peer_cfg cfg;
            memcpy(&cfg, data + at + 1, sizeof(cfg));
            const uint32_t st = wal_peer_init_ml_peer((sel & 4u) ? nullptr : &g_peer[i], &cfg, 0);
            check(st == WAL_ML_OK || st == WAL_ML_E_NO_MEM || st == WAL_ML_E_BAD_ID);
        }
        check_links();
    }
    for (qcache_peer &e : g_entry)
        wal_ml_peer_detach_link(&e);
    for (const qcache_peer &e : g_entry)
        check(!(e.qpeer_flags & QPEER_F_ML_LINK) && e.ml_peer == nullptr);
    return 0;
}
