// libFuzzer target of the transmit-enqueue messages (type 0x3C) that a
// partner chip sends for the TID 31 of a multi-link peer.  The input is a
// run of 48-byte messages, each handed to the handler on "WLAN_TX_DE" with
// a length taken from its first byte's top bits (full, short or empty).
// The soc keeps a multi-link peer (id 5) whose link 0 is on this chip and
// owns it, and whose link 1 is on chip 1.  Whatever a message says, the
// handler must return, never stop the image, and either enqueue the frame
// on the local link's TID 31 or drop it; every drop of a message whose
// sender link is known sends exactly one completion back with status 2,
// and no host buffer is ever released for a partner's frame.  The
// completions are read from the far ends of this chip's kind-3 channels,
// one towards each link (link l on chip l).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/wal_peer_fuzz_rig.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/mlo_ipc_far_end.h"
#include "tests/support/wal_ml_cfg.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_enque_testing.h"
#include "wal/wal_vdev.h"

namespace {

constexpr uint32_t kPeers = 2;

fuzz_rig::peer_rig<kPeers> g_rig;
bool g_thread_set;
alignas(4096) uint8_t g_ring_arena[1u << 20];
mlo_ipc_test::far_end g_far[WAL_MLO_HW_LINKS];

uint32_t taken()
{
    uint32_t n = 0;
    for (mlo_ipc_test::far_end &f : g_far)
        n += (uint32_t)f.take().size();
    return n;
}

void check(bool ok)
{
    if (!ok)
        abort();
}

bool setup()
{
    if (!g_thread_set) {
        /* The thread's block in memory no later run hands out again. */
        alignas(64) static uint8_t blk_mem[256];
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, blk_mem, sizeof(blk_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_thread_register_foreign(3, "WLAN_TX_DE");
        g_thread_set = true;
    }
    tx_q_enque_state_reset();
    wal_soc *soc = wal_soc_get();
    soc->chip_id = 0;
    if (!g_rig.setup(WAL_VDEV_TYPE_AP, 64, 6))
        return false;
    g_rig.pdev.mac_id = 0;
    soc->pdevs[0] = &g_rig.pdev;
    soc->num_pdevs = 1;
    cmnos_allocram_arena_set(14, g_ring_arena, sizeof(g_ring_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_ring_arena, sizeof(g_ring_arena));
    for (uint32_t l = 0; l < WAL_MLO_HW_LINKS; l++) {
        soc->mlo_link_chip[l] = (uint8_t)l;
        g_far[l].open(&g_rig.pdev, 3, l);
    }
    for (qcache_peer &e : g_rig.entry) {
        e.type_flags = QPEER_T_QOS;
        e.qpeer_flags = QPEER_F_AUTHORIZED;
    }
    wal_test::ml_link own;
    own.primary = own.assoc = own.anchor = true;
    wal_test::ml_link other;
    other.chip = 1;
    other.hw = 2;
    wal_test::ml_cfg cfg(2, 5, 0);
    cfg.link(0, own).link(1, other);
    return wal_peer_init_ml_peer(&g_rig.peer[0], cfg.get(), 0) == WAL_ML_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 32 * WAL_ENQ_IPC_MSG_BYTES)
        return 0;
    check(setup() && wal_get_ml_peer(5) != nullptr);
    for (size_t at = 0; at + WAL_ENQ_IPC_MSG_BYTES <= size; at += WAL_ENQ_IPC_MSG_BYTES) {
        const uint8_t *m = data + at;
        const uint32_t len = (m[7] >> 6) == 3 ? 0u : (m[7] >> 6) == 2 ? m[7] & 0x3Fu : WAL_ENQ_IPC_MSG_BYTES;
        const tx_q_enque_stats *st = tx_q_enque_stats_get(0);
        const uint32_t dropped = st->ipc_dropped, released = st->discard;
        ar_wal_tx_q_enque_ipc_msg_handler(m, len);
        const bool drop = st->ipc_dropped != dropped;
        const bool back = len >= WAL_ENQ_IPC_MSG_BYTES && m[2] <= 5;
        check(taken() == (drop && back ? 1u : 0u));
        check(st->discard == released);
    }
    return 0;
}
