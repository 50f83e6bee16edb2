// libFuzzer target of the peer parameters the host sends: every id (those
// above 125 too) with every value, on a peer whose vdev and pdev the input
// also chooses.  Whatever the input, no parameter may stop the image or
// write outside the peer's records (the sanitizers see that); an id above
// 125 or on the no-op list leaves the entry, the handle and the data block
// exactly as they were; and every transmit-header update a parameter
// starts has released the peer again once the pdev's owner thread has run
// what was posted to it (tests/support/conn_pause_rig.h: this thread plays
// the owner), with no request of the peer left waiting.
//
// Input: operations of 6 bytes: u8 parameter id, u8 world bits (bit 0 the
// peer's vdev is a station, bit 1 the vdev's QoS byte, bit 2 the pdev's
// transmit-control bit, bit 3 the entry's own-address bit, bit 4 QoS on
// the entry), then the u32 value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/wal_peer_fuzz_rig.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "tests/support/conn_pause_rig.h"
#include "wal/wal_ast.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_key_testing.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_block.h"
#include "wal/wal_tx_block_testing.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"

namespace {

conn_pause_rig::owner g_owner;

alignas(4096) uint8_t g_mem[fuzz_rig::kAstMemBytes];
constexpr uint64_t kBus = 0x1260000000ull;
constexpr uint32_t kOpBytes = 6;
constexpr uint16_t kPeerId = 5;
constexpr uint32_t kTid = 3;
const uint8_t kMac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x66};
/* The header update's blocking reasons in the handle's security word. */
constexpr uint32_t kHdrReasons = (1u << WAL_PEER_HDR_REASONS) - 1u;

void check(bool ok)
{
    if (!ok)
        abort();
}

wal_soc g_soc;
wal_pdev g_pdev;
whal_dev g_whal;
wal_vdev g_vdev;
void *g_vdev_slots[2];
wal_peer g_peer;
qcache_peer g_q;
qcache_peer_slot g_slots[16];
alignas(8) uint8_t g_data[WAL_PEER_DATA_BYTES];
alignas(8) uint8_t g_ext[WAL_PEER_EXT_BYTES];
fuzz_rig::one_tid g_tid;
bool g_setup;

void setup_once()
{
    if (g_setup)
        return;
    g_setup = true;
    fuzz_rig::ast_mem_region(g_mem, kBus);
    g_whal.regs = WHAL_PMAC0_REGS;
}

bool is_noop(uint32_t id)
{
    static const uint8_t noop[] = {0x05, 0x08, 0x0C, 0x0F, 0x10, 0x11, 0x12, 0x16, 0x1C, 0x25, 0x2D,
                                   0x2E, 0x2F, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x43, 0x4B};
    for (uint8_t n : noop)
        if (n == id)
            return true;
    return false;
}

/* A soc with its address table, a pdev, a vdev (id 1) and a peer with its
 * receive entry, address entry and TID 3. */
bool world_build()
{
    fuzz_rig::ast_arenas(g_mem);
    if (!fuzz_rig::ast_soc_attach(&g_soc, g_slots, 16, 8))
        return false;
    g_owner.begin(&g_soc, 16, 2);
    wal_peer_key_reset();
    wal_tx_block_reset();
    g_pdev = wal_pdev{};
    g_pdev.ast = g_soc.ast;
    g_pdev.whal = &g_whal;
    g_pdev.max_vdevs = 2;
    g_pdev.vdev_table = g_vdev_slots;
    g_soc.pdevs[0] = &g_pdev;
    g_soc.num_pdevs = 1;
    wal_ast_pdev_attach(&g_pdev);
    conn_pause_rig::attach_pdev(&g_pdev);
    g_vdev = wal_vdev{};
    g_vdev.vdev_id = 1;
    g_vdev.pdev = &g_pdev;
    kora_rmutex_init(&g_vdev.peer_evt_lock);
    g_vdev_slots[0] = nullptr;
    g_vdev_slots[1] = &g_vdev;
    g_peer = wal_peer{};
    g_q = qcache_peer{};
    memset(g_data, 0, sizeof(g_data));
    memset(g_ext, 0xFF, 4);
    memset(g_ext + 4, 0, sizeof(g_ext) - 4);
    g_peer.sw_peer_id = kPeerId;
    g_peer.vdev = &g_vdev;
    g_peer.pdev = &g_pdev;
    g_peer.ext = g_ext;
    g_vdev.peer_head = g_vdev.peer_tail = &g_peer;
    conn_pause_rig::init_peer(&g_peer);
    g_q.peer = &g_peer;
    g_q.sw_peer_id = kPeerId;
    g_q.data = g_data;
    g_slots[kPeerId].entry = &g_q;
    g_slots[kPeerId].sw_peer_id = kPeerId;
    g_q.slot = &g_slots[kPeerId];
    if (!fuzz_rig::peer_key_and_ast(&g_pdev, &g_peer, kMac))
        return false;
    g_tid.lay_in(&g_peer, &g_q, kTid);
    return true;
}

void world_bits(uint8_t bits)
{
    g_vdev.vdev_type = (bits & 1u) ? WAL_VDEV_TYPE_STA : WAL_VDEV_TYPE_AP;
    g_vdev.qos = (bits & 2u) ? 1u : 0u;
    wal_txctl_mask_bit_set(g_pdev.mac_id, (bits >> 2) & 1u);
    g_q.type_flags = (g_q.type_flags & ~(QPEER_T_TYPE1 | QPEER_T_QOS)) | ((bits & 8u) ? QPEER_T_TYPE1 : 0u) |
                     ((bits & 16u) ? QPEER_T_QOS : 0u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kOpBytes || size > 128 * kOpBytes)
        return 0;
    setup_once();
    check(world_build());
    for (size_t off = 0; off + kOpBytes <= size; off += kOpBytes) {
        const uint8_t *op = data + off;
        const uint32_t id = op[0];
        uint32_t value;
        memcpy(&value, op + 2, 4);
        world_bits(op[1]);
        const qcache_peer e_before = g_q;
        const wal_peer h_before = g_peer;
        const std::vector<uint8_t> d_before(g_data, g_data + sizeof(g_data));
        wal_peer_set_param_active(&g_peer, id, value);
        if (id > WAL_PEER_PARAM_MAX || is_noop(id)) {
            check(memcmp(&e_before, &g_q, sizeof(g_q)) == 0);
            check(memcmp(&h_before, &g_peer, sizeof(g_peer)) == 0);
            check(memcmp(d_before.data(), g_data, sizeof(g_data)) == 0);
        }
        g_owner.drain();
        check(conn_pause_rig::settled(&g_peer));
        check((g_peer.sec_word & kHdrReasons) == 0);
        uint32_t out = 0;
        (void)wal_peer_get_param(&g_peer, id, &out);
    }
    wal_txctl_mask_bit_set(g_pdev.mac_id, 0);
    return 0;
}
