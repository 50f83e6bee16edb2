// libFuzzer target of the peer key installation with every field the host's
// key command carries: key kind, key length, key id, the MIC lengths, the
// host cipher, the key flags, the direction, and the key bytes.  Whatever
// the input, no call may stop the image or write past the entry (the
// sanitizers see that); a refused key (kind above 11, key longer than 32
// bytes, key id above 3) leaves the receive entry exactly as it was; an
// accepted key never touches another key slot than its own; and every
// block it asks for is answered once the pdev's owner thread has run what
// was posted to it (tests/support/conn_pause_rig.h: this thread plays the
// owner), with no request of the peer left waiting.
//
// Input: operations of 40 bytes: u32 key_type, u32 key_len, u32 key_id,
// u32 rx_mic_len, u32 tx_mic_len, u8 is_mcast, u8 key_cipher, u8 key_flags,
// u8 vdev type (bit 0 station) and peer bits (bit 1 authorized, bit 2
// wait for message 4, bit 3 BSS peer), then 16 bytes of key and counter
// material repeated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/wal_peer_fuzz_rig.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/conn_pause_rig.h"
#include "wal/wal_ast.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_key_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_tx_block.h"
#include "wal/wal_tx_block_testing.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"

namespace {

conn_pause_rig::owner g_owner;

alignas(4096) uint8_t g_mem[fuzz_rig::kAstMemBytes];
constexpr uint64_t kBus = 0x1240000000ull;
constexpr uint32_t kOpBytes = 40;
constexpr uint16_t kPeerId = 9;
const uint8_t kMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

void check(bool ok)
{
    if (!ok)
        abort();
}

uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

wal_soc g_soc;
wal_pdev g_pdev;
whal_dev g_whal;
wal_vdev g_vdev;
wal_peer g_peer;
qcache_peer g_q;
qcache_peer_slot g_slots[16];
alignas(8) uint8_t g_data[WAL_PEER_DATA_BYTES];
alignas(8) uint8_t g_ext[WAL_PEER_EXT_BYTES];
bool g_setup;

void setup_once()
{
    if (g_setup)
        return;
    g_setup = true;
    fuzz_rig::ast_mem_region(g_mem, kBus);
    g_whal.regs = WHAL_PMAC0_REGS;
}

void *make_key()
{
    void *k = cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, WAL_SW_PEER_KEY_BYTES, 0);
    memset(k, 0, WAL_SW_PEER_KEY_BYTES);
    wal_sw_peer_key_owner_set(k, &g_peer);
    return k;
}

/* A soc with one table, a pdev, a vdev and a peer with a unicast and a
 * multicast entry, each with its own receive entry. */
bool world_build(uint8_t **ukey, uint8_t **mkey)
{
    fuzz_rig::ast_arenas(g_mem);
    if (!fuzz_rig::ast_soc_attach(&g_soc, g_slots, 16, 8))
        return false;
    g_owner.begin(&g_soc, 16, 1);
    wal_peer_key_reset();
    wal_tx_block_reset();
    g_pdev = wal_pdev{};
    g_pdev.ast = g_soc.ast;
    g_pdev.whal = &g_whal;
    g_soc.pdevs[0] = &g_pdev;
    g_soc.num_pdevs = 1;
    wal_ast_pdev_attach(&g_pdev);
    conn_pause_rig::attach_pdev(&g_pdev);
    g_vdev = wal_vdev{};
    g_vdev.vdev_id = 1;
    g_vdev.pdev = &g_pdev;
    kora_rmutex_init(&g_vdev.peer_evt_lock);
    g_peer = wal_peer{};
    g_q = qcache_peer{};
    memset(g_data, 0, sizeof(g_data));
    memset(g_ext, 0xFF, 4);
    memset(g_ext + 4, 0, sizeof(g_ext) - 4);
    g_peer.sw_peer_id = kPeerId;
    g_peer.vdev = &g_vdev;
    g_peer.pdev = &g_pdev;
    g_peer.ext = g_ext;
    conn_pause_rig::init_peer(&g_peer);
    g_q.peer = &g_peer;
    g_q.sw_peer_id = kPeerId;
    g_q.data = g_data;
    g_q.type_flags = QPEER_T_MCAST_ENTRY | QPEER_T_QOS;
    g_slots[kPeerId].entry = &g_q;
    g_slots[kPeerId].sw_peer_id = kPeerId;
    *ukey = (uint8_t *)make_key();
    *mkey = (uint8_t *)make_key();
    uint16_t idx = WAL_AST_INDEX_NONE;
    if (wal_ast_alloc_peer(&g_pdev, kMac, *ukey, &idx, kPeerId, 0) != 0)
        return false;
    g_peer.ast_index = idx;
    g_peer.sw_peer_key = *ukey;
    uint16_t midx = WAL_AST_INDEX_NONE;
    return wal_ast_alloc_peer(&g_pdev, kMac, *mkey, &midx, kPeerId, WAL_AST_FLAG_MCAST) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kOpBytes || size > 64 * kOpBytes)
        return 0;
    setup_once();
    uint8_t *ukey = nullptr;
    uint8_t *mkey = nullptr;
    check(world_build(&ukey, &mkey));
    for (size_t off = 0; off + kOpBytes <= size; off += kOpBytes) {
        const uint8_t *op = data + off;
        key_info ki{};
        ki.key_type = rd32(op);
        ki.key_len = rd32(op + 4);
        const uint32_t key_id = rd32(op + 8);
        ki.rx_mic_len = rd32(op + 12);
        ki.tx_mic_len = rd32(op + 16);
        const uint32_t mcast = op[20] & 1u;
        const uint32_t cipher = op[21];
        const uint32_t flags = op[22];
        const uint8_t bits = op[23];
        for (uint32_t i = 0; i < 32; i++)
            ki.key[i] = op[24 + i % 16];
        memcpy(ki.rx_mic_key, op + 24, 8);
        memcpy(ki.tx_mic_key, op + 32, 8);
        memcpy(ki.tx_counter, op + 24, 16);
        g_vdev.vdev_type = (bits & 1u) ? WAL_VDEV_TYPE_STA : WAL_VDEV_TYPE_AP;
        g_q.type_flags = (g_q.type_flags & ~(QPEER_T_AUTH | QPEER_T_BSS)) | ((bits & 2u) ? QPEER_T_AUTH : 0u) |
                         ((bits & 8u) ? QPEER_T_BSS : 0u);
        if (bits & 4u)
            __atomic_fetch_or(&g_peer.peer_flgs, WAL_PEER_FLGS_WAIT_M4, __ATOMIC_SEQ_CST);

        uint8_t *entry = mcast ? mkey : ukey;
        std::vector<uint8_t> before(entry, entry + WAL_SW_PEER_KEY_BYTES);
        const uint32_t st = _wal_peer_set_key(&g_peer, &ki, key_id, mcast, cipher, flags);
        const bool refused = ki.key_type >= WAL_KEY_TYPES || ki.key_len > WAL_KEY_MAX_BYTES || key_id > 3;
        if (refused) {
            check(st != WAL_KEY_OK);
            check(memcmp(entry, before.data(), before.size()) == 0);
        } else {
            /* Only word 0 and the key's own slot may change. */
            for (uint32_t i = 4; i < WAL_SW_PEER_KEY_BYTES; i++) {
                const bool own_slot = i >= WAL_SPK_SLOT0 + key_id * WAL_SPK_SLOT_BYTES &&
                                      i < WAL_SPK_SLOT0 + (key_id + 1) * WAL_SPK_SLOT_BYTES;
                if (!own_slot && i != WAL_SPK_W276 && i != WAL_SPK_W276 + 1 && i != WAL_SPK_W276 + 2 &&
                    i != WAL_SPK_W276 + 3)
                    check(entry[i] == before[i]);
            }
            check(st == WAL_KEY_OK);
            check((rd32(entry) & 0xFu) == wal_key_cipher_code[ki.key_type]);
        }
        g_owner.drain();
        check(conn_pause_rig::settled(&g_peer));
        if (op[20] & 2u) {
            wal_peer_event ev{};
            wal_peer_pm4_sent_handler(&g_peer, &ev);
        }
    }
    return 0;
}
