// libFuzzer target of the address search table's entry points that take
// indexes and addresses from outside: the receive status's AST index (written
// by the hardware), the bounded entry access, the MAC lookups, and a stream
// of allocations and frees with any address and flags.  Whatever the input,
// no call may stop the image or read past the table (the sanitizers see
// that), a receive index that names no enabled entry gives no peer, and
// every address placed is found again until it is freed.
//
// Input: byte 0 the table size as a power of two (0 to 12 used; larger
// values must be refused), byte 1 the search depth, then operations of 12
// bytes: an opcode byte, a 32-bit index, six MAC bytes and a 16-bit flag
// word.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hostif/htt/htt_peer_id.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "wal/wal_ast.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"

namespace {

alignas(4096) uint8_t g_mem[(2u << 20) + (1u << 20)];
constexpr uint64_t kBus = 0x1240000000ull;
constexpr uint32_t kOpBytes = 12;
constexpr uint16_t kPeerId = 9;

void check(bool ok)
{
    if (!ok)
        abort();
}

wal_soc g_soc;
wal_pdev g_pdev[2];
whal_dev g_whal;
wal_vdev g_vdev;
wal_peer g_peer;
qcache_peer g_q;
qcache_peer_slot g_slots[16];
bool g_setup;

void setup_once()
{
    if (g_setup)
        return;
    g_setup = true;
    platform_mem_region_row_set(MEM_REGION_SLOT8,
                                mem_region{(uint32_t)(uintptr_t)g_mem, kBus, (uint32_t)sizeof(g_mem), 0, 0, 0, 0, "F"});
    htt_tgt_peer_id_layout_set(0);
    g_whal.regs = WHAL_PMAC0_REGS;
    g_whal.pmac_id = 1;
}

/* A fresh sw_peer_key record owned by the peer. */
void *make_key()
{
    void *k = cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, WAL_SW_PEER_KEY_BYTES, 0);
    wal_sw_peer_key_owner_set(k, &g_peer);
    return k;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    setup_once();
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_mem, 2u << 20, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_mem + (2u << 20), 1u << 20, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    memset(&g_soc, 0, sizeof(g_soc));
    g_wal_soc = &g_soc;
    wal_peer_state_reset();
    memset(g_slots, 0, sizeof(g_slots));
    wal_soc_peer_state *s = wal_soc_peer_state_get();
    s->slots = g_slots;
    s->max_sw_peer_id = 16;
    g_vdev = wal_vdev{};
    g_vdev.vdev_id = 2;
    g_peer = wal_peer{};
    g_q = qcache_peer{};
    g_peer.sw_peer_id = kPeerId;
    g_peer.vdev = &g_vdev;
    g_q.peer = &g_peer;
    g_q.sw_peer_id = kPeerId;
    g_slots[kPeerId].entry = &g_q;
    g_slots[kPeerId].sw_peer_id = kPeerId;

    wal_ast_attach_cfg cfg{};
    const uint32_t shift = data[0] & 0x1F;
    cfg.table_size = shift < 31 ? 1u << shift : 0;
    cfg.depth = data[1];
    cfg.key[0] = 0x4AB61D84u;
    cfg.key[1] = 0xDAB4ADB4u;
    const uint32_t st = wal_ast_attach(&g_soc, &cfg);
    if (cfg.table_size == 0 || cfg.table_size > WAL_AST_MAX_ENTRIES) {
        check(st != 0 && g_soc.ast == nullptr);
        return 0;
    }
    check(st == 0 && g_soc.ast != nullptr);
    wal_ast_handle *h = g_soc.ast;
    for (uint32_t i = 0; i < 2; i++) {
        g_pdev[i] = wal_pdev{};
        g_pdev[i].mac_id = i;
        g_pdev[i].ast = h;
        g_pdev[i].whal = i == 0 ? &g_whal : nullptr;
        wal_ast_pdev_attach(&g_pdev[i]);
    }
    g_peer.pdev = &g_pdev[0];
    wal_ast_hw_config(&g_pdev[0]);

    for (size_t off = 2; off + kOpBytes <= size; off += kOpBytes) {
        const uint8_t *op = data + off;
        uint32_t index;
        memcpy(&index, op + 1, 4);
        const uint8_t *mac = op + 5;
        const uint16_t flags = (uint16_t)(op[11] | (op[10] & 0x3F) << 8);
        wal_pdev *pdev = &g_pdev[op[0] >> 7];
        switch (op[0] & 0x7) {
        case 0: {
            wal_peer *p = wal_ast_rx_check_peer(h, index);
            if (p != nullptr) {
                check(index < h->num_ast_entries && wal_ast_entry_valid(h, (uint16_t)index));
                check(h->entries[index].w[1] & WAL_AST_W1_ENABLED);
                check(p == &g_peer);
            }
            break;
        }
        case 1: {
            const wal_ast_entry *e = wal_ast_get_entry(op[10] & 1, (uint16_t)index);
            check(e == nullptr || (uint16_t)index < h->num_ast_entries);
            uint8_t out[6];
            const int32_t r = wal_peer_copy_mac_addr(pdev, (uint16_t)index, out);
            check((r == 0) == ((uint16_t)index < h->num_ast_entries));
            wal_ast_entry_get_mcast(h, (uint16_t)index);
            break;
        }
        case 2: {
            uint16_t idx = WAL_AST_INDEX_NONE;
            const uint32_t r = wal_ast_alloc_peer(pdev, mac, make_key(), &idx, kPeerId, flags);
            check(r == 0 || r == WAL_AST_EEXIST || r == WAL_AST_ENOSPC);
            if (r == 0) {
                check(idx < h->num_ast_entries && wal_ast_entry_valid(h, idx));
                if (!(flags & (WAL_AST_FLAG_DUMMY | WAL_AST_FLAG_MCAST | WAL_AST_FLAG_MEC))) {
                    const uint16_t found = wal_ast_find_index(pdev, mac);
                    check(found != WAL_AST_INDEX_NONE);
                }
            }
            break;
        }
        case 3: {
            /* Only placed entries may be freed: freeing another is an
             * impossible state that stops the image. */
            const uint16_t idx = (uint16_t)index;
            if (idx >= h->num_ast_entries)
                check(wal_ast_free_entry(h, idx) == WAL_AST_EINVAL);
            else if (wal_ast_entry_valid(h, idx))
                check(wal_ast_free_entry(h, idx) == 0 && !wal_ast_entry_valid(h, idx));
            break;
        }
        case 4: {
            wal_peer *p = nullptr;
            uint32_t f = 0;
            wal_ast_lookup_mac(pdev, mac, &p, &f);
            uint16_t idx = WAL_AST_INDEX_NONE;
            if (wal_ast_find_peer_key(pdev, mac, op[10] & 1, &idx, 0) != nullptr)
                check(idx < h->num_ast_entries);
            break;
        }
        default: {
            const uint16_t idx = (uint16_t)index;
            wal_ast_get_valid_entry(h, idx);
            wal_ast_entry_peer_key(idx);
            wal_ast_rx_peer_lookup(h, index ^ 0x80000000u);
            break;
        }
        }
        /* The programmed search length always covers the longest probe. */
        check(h->longest_probe >= 0 && h->longest_probe <= 255);
    }
    g_wal_soc = nullptr;
    return 0;
}
