// libFuzzer target of what a partner chip writes for the multi-link
// messages: this image serves hardware link 0 of chip 0, the partner link
// 1 of chip 1; the partner's link state, its four channels towards link 0
// and their rings lie in a shared region of the rig, which the input
// rewrites at will.  The input is a run of 72-byte steps, a selector byte
// (bits 0-2 the operation, 3-4 the kind, bit 6 a variant) and 71 bytes of
// argument:
//  0 a message of argument byte 0 bytes (at most 68) from byte 1, handed
//    to the kind's dispatcher on the kind's thread;
//  1 the descriptor address the partner publishes for the kind: any 64-bit
//    value (variant) or an offset into the region; then the consumer
//    set-up runs again;
//  2 up to 64 bytes (byte 2) written at an offset (bytes 0-1) of the
//    partner's area: descriptors, ring records, indexes, attributes, slots;
//  3 a doorbell: value bytes 1-4 from link byte 0 (0-5), served by the
//    doorbell handler on the thread of group byte 5;
//  4 the partner sends a message of the kind (bytes 0-67) on its channel
//    and rings the kind's doorbell bit, served on the kind's thread;
//  5 the factory-test ping handler with doorbell value bytes 1-4 from link
//    byte 0;
//  6 the ring re-kick and broadcast re-send of the recovery; with the
//    variant, the multi-link device's area instead: up to 64 bytes (byte
//    2) written at an offset (bytes 0-1) of the chip state words, the
//    link time-sync records and time slots, the recovery state (byte 3)
//    and the crashed-chip bitmap (byte 4), then the partner-down and
//    crashed-chip queries and a time-sync interrupt of this link (the
//    ping and timer-offset messages, types 11, 12 and 47, come as 0 and
//    4 do);
//  7 the descriptor address the partner publishes for hardware kind 4 +
//    (kind % 3), as in 1; then the hardware consumer set-up runs again.
// Two multi-link stations span the two links: the master link of the
// first is this image's (rig peer 1, link 0; the partner's link 1 names
// sw_peer_id 9), the second's master is the partner's (rig peer 2 is its
// link 1; link 0 names sw_peer_id 10), so that the TID-to-link messages
// (types 16-18, 20) and the link delete (type 36) reach their handlers.
// A third station, multi-link peer 3 (rig peer 2), has this link as
// its master and the partner's link 1, so that the key, key-aspect and
// report messages reach past the station lookup.
// Whatever the partner wrote, the image must never stop, never read or
// write through an address that does not translate into the region, and
// never index a table with a type or source link out of range: a message
// whose type is above 66 or whose source link is above 5 is dropped and
// counted, and nothing else is counted as such.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "fuzz/wal_peer_fuzz_rig.h"
#include "hw/hw_mlo.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "platform/platform_mlo.h"
#include "tests/support/mlo_host_cap.h"
#include "tests/support/mlo_ipc_partner.h"
#include "tests/support/wal_ml_cfg.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/ar_wal_mlo_ipc_testing.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_tlt_testing.h"
#include "wal/wal_mlo_dev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"

namespace {

constexpr uint32_t kOwn = 0, kPartner = 1;
constexpr uint32_t kMlPeer = 3;
constexpr size_t kStep = 72;
constexpr uint32_t kStateBytes = 0x1000;
constexpr uint32_t kRegionBytes = 1u << 20;
constexpr uint32_t kAreaOff = WAL_MLO_DEV_AREA_OFF + 0x1000;
static_assert(2 * kStateBytes <= WAL_MLO_DEV_AREA_OFF, "the link states lie before the device area");
/* The consumer thread of doorbell groups 0-3, and their names. */
constexpr uint32_t kGroupThread[4] = {
    WLAN_THREAD_ID_RT0, WLAN_THREAD_ID_SCHED0, WLAN_THREAD_ID_TX_DE, WLAN_THREAD_ID_BE};
const char *const kGroupName[4] = {"WLAN RT0", "WLAN_SCHED0", "WLAN_TX_DE", "WLAN BE"};
constexpr uint32_t kKindGroup[WAL_MLO_IPC_SW_KINDS] = {1, 0, 3, 2};

fuzz_rig::peer_rig<3> g_rig;
alignas(4096) uint8_t g_region[kRegionBytes];
wal_mlo_ipc_desc *g_chan[WAL_MLO_IPC_SW_KINDS];
uint32_t g_area_start;

void check(bool ok, int line = __builtin_LINE())
{
    if (ok)
        return;
    fprintf(stderr, "wal_mlo_ipc_rx_fuzz: the check at line %d failed\n", line);
    abort();
}

/* The calling thread takes the id of group g's thread.  Its pseudo block
 * lives in a buffer of its own, away from the rig's soc arena. */
void become(uint32_t g)
{
    alignas(64) static uint8_t blk[4][64];
    auto *soc_arena = const_cast<cmnos_allocram_arena *>(cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA));
    const cmnos_allocram_arena saved = *soc_arena;
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, blk[g], sizeof(blk[g]), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_thread_register_foreign(kGroupThread[g], kGroupName[g]);
    *soc_arena = saved;
}

mlo_ipc_test::bus_bump g_bump;

/* One station of two links: link own_idx is rig peer p on this image's
 * link, the other the partner's, whose parameters arrived with sw_peer_id
 * partner_sw; master_here says which link is the master. */
bool station(uint32_t p, uint32_t ml_peer_id, uint32_t own_idx, bool master_here, uint32_t partner_sw)
{
    using namespace wal_test;
    const uint32_t other = own_idx ^ 1u;
    ml_link mine, theirs;
    mine.chip = 0, mine.hw = kOwn, mine.vdev = 0, mine.master = master_here, mine.primary = master_here;
    mine.assoc = master_here;
    theirs.chip = 1, theirs.hw = kPartner, theirs.vdev = 1, theirs.master = !master_here;
    theirs.primary = !master_here, theirs.assoc = !master_here;
    ml_cfg c(2, ml_peer_id, own_idx);
    c.link(own_idx, mine).link(other, theirs);
    if (wal_peer_init_ml_peer(&g_rig.peer[p], c.get(), 0) != WAL_ML_OK)
        return false;
    wal_ml_peer *ml = g_rig.entry[p].ml_peer;
    if (ml == nullptr || ml->mlo == nullptr)
        return false;
    ml->links[other].peer_word = (ml->links[other].peer_word & ~0xFFFFu) | partner_sw;
    ml->mlo->assoc_ipc |= 1u << other;
    return true;
}

bool stations() { return station(0, 1, 0, true, 9) && station(1, 2, 1, false, 10); }

bool setup()
{
    if (!g_rig.setup(WAL_VDEV_TYPE_AP, 32, 4))
        return false;
    wal_mlo_ipc_reset();
    memset(g_region, 0, sizeof(g_region));
    /* The region is the group's multi-link region, mapped again after
     * the regions' reset. */
    static std::optional<mlo_ipc_test::mlo_region> mlo;
    mlo.reset();
    platform_mem_region_reset();
    platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_region, sizeof(g_region));
    mlo.emplace(g_region, (uint32_t)sizeof(g_region));
    if (!mlo_ipc_test::mac0_mlo_install(kOwn))
        return false;
    whal_dev *d = &whal_get_soc_ctx()[0];
    wal_pdev *pdev = &g_rig.pdev;
    pdev->mac_id = 0;
    pdev->whal = d;
    memset(pdev->ipc_prod, 0, sizeof(pdev->ipc_prod));
    memset(pdev->ipc_cons, 0, sizeof(pdev->ipc_cons));
    pdev->mlo_ipc_stats = wal_mlo_ipc_stats{};
    wal_soc *soc = wal_soc_get();
    soc->pdevs[0] = pdev;
    soc->num_pdevs = 1;
    pdev->soc = soc;
    soc->mlo_flags = WAL_MLO_F_SUPPORTED | WAL_MLO_F_SHMEM_AREAS;
    /* The group's chips as the host names them, and the partner's link
     * entry: its hardware channels of every kind come from its link. */
    using namespace mlo_cap_test;
    const wlfw_host_cap_req_msg cap = cap_v1(0, 2, 0, {chip(0, 1, kOwn, 1), chip(1, 1, kPartner, 1)});
    platform_mlo_host_cap_parse(&cap);
    memset(soc->link_entries, 0, sizeof(soc->link_entries));
    soc->num_link_entries = 1;
    const uint8_t entry[6] = {1, 1, 1, 1, 1u << kPartner, 0};
    memcpy(soc->link_entries[0], entry, sizeof(entry));
    memset(soc->mlo_link_chip, WAL_MLO_CHIP_NONE, sizeof(soc->mlo_link_chip));
    memset(soc->mlo_link_state, 0, sizeof(soc->mlo_link_state));
    for (uint32_t l = kOwn; l <= kPartner; l++) {
        auto *st = reinterpret_cast<wal_mlo_link_state *>(g_region + l * kStateBytes);
        st->chip = (uint8_t)l;
        st->hw_link_id = (uint8_t)l;
        st->flags = WAL_MLO_LINK_READY;
        soc->mlo_link_chip[l] = (uint8_t)l;
        soc->mlo_link_state[l] = st;
    }
    wal_mlo_producer_sw_ipc_init(soc, pdev);
    /* The partner's channels lie past the multi-link device's area (its
     * page of the region), so that a message on a ring never rewrites the
     * chips' state words: a partner whose word says it is down and that
     * rings the broadcast bit is a partner crash, which in recovery modes
     * 0 and 1 stops this image as the group's restart. */
    g_area_start = (uint32_t)(uintptr_t)(g_region + kAreaOff);
    g_bump.reset(g_region + kAreaOff, sizeof(g_region) - kAreaOff);
    wal_mlo_link_state *ps = soc->mlo_link_state[kPartner];
    for (uint32_t k = 0; k < WAL_MLO_IPC_SW_KINDS; k++) {
        g_chan[k] = mlo_ipc_test::partner_channel(g_bump, k, kOwn, 1, 0, 15);
        if (g_chan[k] == nullptr)
            return false;
        ps->desc_pa[k + WAL_MLO_IPC_KINDS * kOwn] = mlo_ipc_test::bus_of(g_chan[k]);
    }
    wal_mlo_consumer_sw_ipc_init(pdev);
    for (uint32_t g = 0; g < 4; g++)
        wal_mlo_doorbell_enable(pdev, g);
    soc->mlo_flags |= WAL_MLO_F_RX_READY;
    wal_ml_peer_tlt_reset();
    /* A station of multi-link peer 3: link 0 is the first peer's (this
     * link, primary and master), link 1 the partner's, whose association
     * parameters (sw_peer_id 77) arrived; the partner's key, key-aspect
     * and report messages have a station to work on. */
    for (qcache_peer &e : g_rig.entry)
        e.type_flags = QPEER_T_QOS;
    wal_test::ml_link own;
    own.hw = kOwn, own.primary = own.assoc = own.master = true;
    wal_test::ml_link other;
    other.chip = 1, other.hw = kPartner;
    wal_test::ml_cfg cfg(2, kMlPeer, 0);
    cfg.link(0, own).link(1, other);
    if (wal_peer_init_ml_peer(&g_rig.peer[2], cfg.get(), 0) != WAL_ML_OK)
        return false;
    wal_test::ml_cfg partner(2, kMlPeer, 0);
    partner.partner(77, 1);
    if (wal_peer_init_ml_peer(&g_rig.peer[2], partner.get(), 0) != WAL_ML_OK)
        return false;
    return wal_mlo_own_link() == kOwn && pdev->ipc_cons[0][kPartner] == g_chan[0] && stations();
}

uint32_t u32_at(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

typedef void (*dispatch_fn)(void *, void *, uint16_t);
constexpr dispatch_fn kDispatch[WAL_MLO_IPC_SW_KINDS] = {
    wal_mlo_ipc_dispatch_sched, wal_mlo_ipc_dispatch_rt, wal_mlo_ipc_dispatch_be, wal_mlo_ipc_dispatch_txde};

void dispatch_step(uint32_t kind, const uint8_t *arg)
{
    const uint32_t len = arg[0] % (WAL_MLO_IPC_MSG_MAX + 1);
    uint8_t m[WAL_MLO_IPC_MSG_MAX];
    memcpy(m, arg + 1, sizeof(m));
    const wal_mlo_ipc_rx_rec *rx = wal_mlo_ipc_rx_get(kind);
    const uint32_t bad = rx->bad, count = rx->count;
    become(kKindGroup[kind]);
    kDispatch[kind](&g_rig.pdev, m, (uint16_t)len);
    const bool out = len < sizeof(wal_mlo_msg_hdr) || m[0] >= WAL_MLO_MSG_TYPES || WAL_MLO_MSG_SRC_LINK(m[2]) >= 6;
    /* A message out of range counts as bad and reaches no handler; one in
     * range counts once, and once more for each answer its handler hands
     * to a link of this chip at once (a TID flush answered locally). */
    check(rx->bad == bad + (out ? 1u : 0u));
    check(out ? rx->count == count : rx->count > count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 48 * kStep)
        return 0;
    check(setup());
    wal_pdev *pdev = &g_rig.pdev;
    wal_mlo_link_state *ps = wal_soc_get()->mlo_link_state[kPartner];
    for (size_t at = 0; at + kStep <= size; at += kStep) {
        const uint8_t sel = data[at];
        const uint8_t *arg = data + at + 1;
        const uint32_t kind = (sel >> 3) & 3u;
        switch (sel & 7u) {
        case 0: dispatch_step(kind, arg); break;
        case 1:
        case 7: {
            uint64_t pa;
            if (sel & 0x40u)
                memcpy(&pa, arg, 8);
            else
                pa = mlo_ipc_test::bus_of(g_region) + u32_at(arg) % kRegionBytes;
            const uint32_t k = (sel & 7u) == 1 ? kind : WAL_MLO_IPC_SW_KINDS + kind % 3u;
            ps->desc_pa[k + WAL_MLO_IPC_KINDS * kOwn] = pa;
            (void)wal_mlo_ipc_channel_lookup(k, kPartner, kOwn);
            if ((sel & 7u) == 1) {
                wal_mlo_consumer_sw_ipc_init(pdev);
            } else {
                wal_soc_get()->mlo_flags &= ~WAL_MLO_F_HW_CHAN_INIT;
                wal_mlo_consumer_hw_ipc_init(pdev);
            }
            break;
        }
        case 2: {
            const uint32_t span = g_bump.next - g_area_start;
            const uint32_t off = (uint32_t)(arg[0] | arg[1] << 8) % span;
            const uint32_t n = arg[2] % 65u;
            memcpy((void *)(uintptr_t)(g_area_start + off), arg + 3, n < span - off ? n : span - off);
            break;
        }
        case 3:
            hw_mlo::ring(arg[0] % 6u, u32_at(arg + 1));
            become(arg[5] % 4u);
            wal_mlo_doorbell_process(pdev);
            break;
        case 4: {
            wal_mlo_ipc_msg m;
            memcpy(m.bytes, arg, sizeof(m.bytes));
            (void)wal_mlo_ipc_send(g_chan[kind], &m);
            hw_mlo::ring(kPartner, 1u << wal_mlo_ipc_kind_doorbell_bit(kind));
            become(kKindGroup[kind]);
            wal_mlo_doorbell_process(pdev);
            break;
        }
        case 5:
            hw_mlo::ring(arg[0] % 6u, u32_at(arg + 1));
            become(0);
            wal_mlo_ftm_ping_process(pdev);
            break;
        case 6: {
            wal_mlo_dev_area *a = wal_mlo_dev_area_get();
            if (!(sel & 0x40u) || a == nullptr) {
                wal_mlo_ipc_kick_rings(0);
                wal_mlo_bcast_doorbell_resend(pdev);
                break;
            }
            const uint32_t off = (uint32_t)(arg[0] | arg[1] << 8) % sizeof(*a);
            const uint32_t n = arg[2] % 65u;
            memcpy((uint8_t *)a + off, arg + 5, n < sizeof(*a) - off ? n : sizeof(*a) - off);
            wal_soc *soc = wal_soc_get();
            soc->mlo_recovery_mode = arg[3];
            soc->mlo_crashed_chips = arg[4];
            const uint32_t down = wal_mlo_partner_chip_down();
            const uint32_t crashed = wal_mlo_crashed_chip_count(arg[4]);
            check(down <= 1 && crashed <= 32);
            become(0);
            wal_mlo_handle_mlo_ts_sync_int(pdev);
            soc->mlo_partner_down = 0;
            soc->mlo_recovery_mode = 0;
            /* The partner runs again: what the step wrote into the chips'
             * state words does not outlive it (see kAreaOff). */
            for (uint32_t &w : a->chip_state)
                w = WAL_MLO_CHIP_RUNNING;
            break;
        }
        }
    }
    return 0;
}
