// libFuzzer target of the compressed-beamforming reports the baseband
// leaves in the CBF ring: the CV buffer's bytes (header and CV data) and
// the ring entry's address are the input.  Whatever they hold, the drain
// never reads outside a CV buffer of the pool (the sanitizers see that),
// the ring keeps as many lent buffers as before, every CV buffer is marked
// lent, free or held by exactly one live record, and the peer holds at
// most its three records.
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

#include "phy/phyrf_pcss.h"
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
    g_pdev.mac_id = 0;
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
    phyrf_pcss_reset();
    g_bf = sched_txbf_pdev_ensure(&g_pdev);
    return g_bf != nullptr;
}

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

    const uint32_t lent = phyrf_pcss_lent(PHYRF_PCSS_RING_CBF);
    const uint64_t bus = phyrf_pcss_complete(PHYRF_PCSS_RING_CBF);
    check(bus != 0);
    const size_t n = size - 9 < SCHED_TXBF_CV_BUF_BYTES ? size - 9 : SCHED_TXBF_CV_BUF_BYTES;
    uint8_t *buf = virt_of(bus);
    memset(buf, 0, SCHED_TXBF_CV_BUF_BYTES);
    memcpy(buf, data + 9, n);
    const uint32_t mode = (world >> 4) & 3u;
    if (mode != 0) {
        /* The baseband wrote an address of its own in place of the lent
         * one: the lent buffer is lost to the ring and given back here. */
        const uint64_t addr = mode == 1 ? raw : bus + (raw & 0xFFFFu);
        uint32_t c = 1;
        uint64_t *e = hcaBbCmd_pcssIf_1107(nullptr, PHYRF_PCSS_RING_CBF, &c);
        check(e != nullptr);
        *e = addr;
        /* Only a buffer the ring holds is read. */
        const bool refused = addr != 0 && sched_txbf_cv_buf_of_bus(g_bf, addr) == nullptr;
        const uint32_t bad = g_bf->stats.bad_addr;
        cbf_mimo_ctrl(&g_pdev);
        check(g_bf->stats.bad_addr == bad + (refused ? 1u : 0u));
        if (addr != bus)
            sched_txbf_token_release(&g_pdev, buf);
    } else {
        cbf_mimo_ctrl(&g_pdev);
    }
    const uint32_t zero_entry = mode != 0 && (mode == 1 ? raw : bus + (raw & 0xFFFFu)) == 0 ? 1u : 0u;
    check(phyrf_pcss_lent(PHYRF_PCSS_RING_CBF) + zero_entry == lent);
    /* Every buffer is lent, free or held by one record. */
    const uint32_t recs = live_records();
    check(recs <= WAL_PEER_TXBF_SLOTS);
    uint32_t marked = 0;
    for (uint64_t w : g_bf->lent)
        marked += (uint32_t)__builtin_popcountll(w);
    check(g_bf->token_pool->free_count + recs + marked == WAL_TXBF_POOL_ELEMS);
    /* A zero address ends the drain and leaves the ring one short. */
    if (phyrf_pcss_lent(PHYRF_PCSS_RING_CBF) < lent) {
        uint8_t *fresh = sched_txbf_cbf_buf_alloc(&g_pdev);
        check(fresh != nullptr);
        sched_txbf_cv_buf_lent(g_bf, fresh, 1);
        const uint64_t a = sched_txbf_cv_buf_bus(fresh);
        check(hcaBbCmd_pcssIf_1104(nullptr, PHYRF_PCSS_RING_CBF, &a, 1) == 1);
    }
    return 0;
}
