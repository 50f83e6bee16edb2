// libFuzzer target of the compressed-beamforming reports the MAC hands to
// the CBF ring (ring 8 of the PHY model's PCSS engine): the CV buffer's
// bytes (header and CV data) and the ring entry's address are the input.
// Whatever they hold, the drain never reads outside a CV buffer of the
// pool (the sanitizers see that), the ring keeps as many posted buffers as
// before, every CV buffer is marked lent, free or held by exactly one live
// record, and the peer holds at most its three records.
//
// Input: byte 0 world bits (bit 0 the marker check, bit 1 the SU sounding
// switch, bit 2 the MU sounding switch, bit 3 the peer is a Txbfer peer,
// bits 4-5 the entry's address: 0 the lent buffer, 1 the u64 of bytes
// 1-8, 2 the lent buffer plus the low 16 bits of bytes 1-2); bytes 9 on
// the CV buffer (at most 2048 bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chips/int/phy.h"
#include "hw/hw_pcss.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/sched_txbf.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_txbf.h"
#include "wal/wal_vdev.h"

namespace {

constexpr uint16_t kPeerId = 1;
alignas(4096) uint8_t g_arena[512u << 10];
wal_pdev g_pdev;
wal_vdev g_vdev;
wal_peer g_peer;
qcache_peer g_q;
qcache_peer_slot g_slots[4];
alignas(8) uint8_t g_ext[WAL_PEER_EXT_BYTES];
sched_txbf_pdev *g_bf;

void check(bool ok)
{
    if (!ok)
        abort();
}

uint8_t *virt_of(uint64_t bus)
{
    const uint32_t v = platform_phys_to_virt(bus);
    return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(v != PLAT_PHYS_TO_VIRT_NONE ? v : (uint32_t)bus));
}

bool setup()
{
    cmnos_allocram_arena_set(0, g_arena, sizeof(g_arena), 8, 0);
    /* The CV buffers lie in the arena, which the bus map resolves for the
     * MAC model's writes. */
    platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
    if (!hw_pcss::install())
        return false;
    g_pdev.mac_id = 0;
    g_pdev.phy = phyrf_GetPhyCtx(0);
    g_vdev.pdev = &g_pdev;
    g_peer.vdev = &g_vdev;
    g_peer.pdev = &g_pdev;
    g_peer.sw_peer_id = kPeerId;
    g_peer.ext = g_ext;
    g_q.peer = &g_peer;
    g_q.sw_peer_id = kPeerId;
    g_slots[kPeerId].entry = &g_q;
    g_slots[kPeerId].sw_peer_id = kPeerId;
    wal_soc_peer_state *ps = wal_soc_peer_state_get();
    ps->slots = g_slots;
    ps->max_sw_peer_id = 4;
    wal_txbf_peer_init(&g_peer);
    g_bf = sched_txbf_pdev_ensure(&g_pdev);
    return g_bf != nullptr;
}

uint32_t posted_slots() { return hw_pcss::state(0, PHY_PCSS_RING_CBF).posted; }

uint32_t live_records()
{
    uint32_t n = 0;
    for (const sched_txbf_rec *r = g_bf->head; r != nullptr; r = r->next)
        n++;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = setup();
    check(ready);
    if (size < 9)
        return 0;
    const uint8_t world = data[0];
    uint64_t raw = 0;
    memcpy(&raw, data + 1, sizeof(raw));
    sched_txbf_cfg_reset();
    wal_txbf_cv_marker_check_set(world & 1u);
    g_sched_txbf_cfg.su_sounding = (world >> 1) & 1u;
    g_sched_txbf_cfg.mu_sounding = (world >> 2) & 1u;
    wal_peer_txbf *t = wal_peer_txbf_of(&g_peer);
    t->mu_cv_lifetime_ms = 100;
    if (world & 8u)
        t->state |= WAL_PEER_TXBF_ST_BFER;
    else
        t->state &= ~WAL_PEER_TXBF_ST_BFER;

    const uint32_t posted = posted_slots();
    const std::vector<uint64_t> ring = hw_pcss::slots(0, PHY_PCSS_RING_CBF);
    check(posted != 0 && ring.size() == posted);
    const uint64_t bus = ring[0];
    check(bus != 0);
    const uint32_t mode = (world >> 4) & 3u;
    if (mode != 0) {
        /* The baseband wrote an address of its own in place of the posted
         * one: the posted buffer is lost to the ring and given back here. */
        const uint64_t addr = mode == 1 ? raw : bus + (raw & 0xFFFFu);
        check(hw_pcss::cbf_complete_addr(0, addr));
        /* Only a buffer the ring holds is read. */
        const bool refused = addr != 0 && sched_txbf_cv_buf_of_bus(g_bf, addr) == nullptr;
        const uint32_t bad = g_bf->stats.bad_addr;
        cbf_mimo_ctrl(&g_pdev);
        check(g_bf->stats.bad_addr == bad + (refused ? 1u : 0u));
        if (addr != bus)
            sched_txbf_token_release(&g_pdev, virt_of(bus));
    } else {
        const size_t n = size - 9 < SCHED_TXBF_CV_BUF_BYTES ? size - 9 : SCHED_TXBF_CV_BUF_BYTES;
        std::vector<uint8_t> cv(SCHED_TXBF_CV_BUF_BYTES, 0);
        memcpy(cv.data(), data + 9, n);
        check(hw_pcss::cbf_deliver(0, cv) == bus);
        cbf_mimo_ctrl(&g_pdev);
    }
    check(posted_slots() == posted);
    /* Every buffer is lent, free or held by one record. */
    const uint32_t recs = live_records();
    check(recs <= WAL_PEER_TXBF_SLOTS);
    uint32_t marked = 0;
    for (uint64_t w : g_bf->lent)
        marked += (uint32_t)__builtin_popcountll(w);
    check(g_bf->token_pool->free_count + recs + marked == WAL_TXBF_POOL_ELEMS);
    return 0;
}
