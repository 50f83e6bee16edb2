// libFuzzer target of what reaches the WDS, MEC and monitor-direct entries
// from outside: the AST events the MAC writes into its ring, the partner
// links' messages of types 44, 38 and 62, and the host's WDS, MEC and
// monitor-direct requests through the WLAN layer's entry points, with the
// pdev's ageing pass and the MEC timer's expiry in between.  A table of 64
// entries (search depth 4) holds two peers of an access-point vdev, one of
// them the vdev's BSS peer of type 1 and one a multi-link peer with a
// partner link on hardware link 3; this image serves hardware link 0.
//
// Input: steps of 40 bytes, an opcode byte and 39 bytes of argument:
//  0 a type-44 message of argument byte 0 bytes (at most 38) from byte 1;
//  1 the same as type 38;  2 the same as type 62;
//  3 an AST event (bytes 0-15) as the ring carries it;
//  4 a WDS add: next hop peer (byte 0 bit 0), station MAC bytes 1-6, host
//    flag byte 7 bit 0;  5 a move;  6 a free;
//  7 a MEC request {AST index bytes 1-2, MAC words bytes 3-10, by MAC
//    byte 11 bit 0};
//  8 a monitor-direct add (byte 0 bit 0 clear) or removal of MAC 1-6;
//  9 an ageing pass; 10 the MEC timer's expiry; 11 the removals of a
//    peer's WDS and MEC entries.
// Whatever the input, nothing may stop the image or reach past the table
// or a message (the sanitizers see that), the WDS and MEC counts never
// exceed the table, and a message whose destination bitmap is 0 or names
// a link above 5 changes no entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hostif/htt/htt_peer_id.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ast.h"
#include "wal/wal_ast_testing.h"
#include "wal/wal_ml_peer_control.h"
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
constexpr size_t kStep = 40;
constexpr uint16_t kIds[2] = {9, 10};
const uint8_t kMacs[2][6] = {{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, {0x02, 0x11, 0x22, 0x33, 0x44, 0x66}};

void check(bool ok)
{
    if (!ok)
        abort();
}

wal_soc g_soc;
wal_pdev g_pdev;
whal_dev g_whal;
wal_vdev g_vdev;
wal_peer g_peer[2];
qcache_peer g_q[2];
qcache_peer_slot g_slots[16];
wal_ml_peer g_ml;
bool g_setup;

uint32_t no_send(wal_pdev *, uint32_t, uint32_t, const wal_mlo_ipc_msg *) { return WAL_MLO_IPC_OK; }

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
    g_whal.hw_link_id = 0;
    whal_get_soc_ctx()[0].hw_link_id = 0;
    whal_hw_link_map_init();
    wal_ast_ml_ops_get()->send = no_send;
}

uint32_t count_valid(const wal_ast_handle *h)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < h->num_ast_entries; i++)
        n += wal_ast_entry_valid(h, (uint16_t)i) ? 1 : 0;
    return n;
}

bool same_entries(const wal_ast_handle *h, const uint8_t *saved)
{
    return memcmp((const void *)h->entries, saved, h->num_ast_entries * sizeof(wal_ast_entry)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 40 * kStep)
        return 0;
    setup_once();
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_mem, 2u << 20, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_mem + (2u << 20), 1u << 20, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    memset(&g_soc, 0, sizeof(g_soc));
    g_wal_soc = &g_soc;
    wal_peer_state_reset();
    wal_ast_wds_reset();
    memset(g_slots, 0, sizeof(g_slots));
    wal_soc_peer_state *s = wal_soc_peer_state_get();
    s->slots = g_slots;
    s->max_sw_peer_id = 16;

    wal_ast_attach_cfg cfg{};
    cfg.table_size = 64;
    cfg.depth = 4;
    cfg.key[0] = 0x4AB61D84u;
    cfg.key[1] = 0xDAB4ADB4u;
    check(wal_ast_attach(&g_soc, &cfg) == 0);
    wal_ast_handle *h = g_soc.ast;
    g_pdev = wal_pdev{};
    g_pdev.mac_id = 0;
    g_pdev.ast = h;
    g_pdev.whal = &g_whal;
    g_pdev.soc = &g_soc;
    g_soc.pdevs[0] = &g_pdev;
    g_soc.num_pdevs = 1;
    wal_ast_pdev_attach(&g_pdev);
    wal_ast_hw_config(&g_pdev);
    g_vdev = wal_vdev{};
    g_vdev.vdev_id = 2;
    g_vdev.pdev = &g_pdev;
    g_vdev.vdev_type = WAL_VDEV_TYPE_AP;
    g_vdev.de.type_word = WAL_VDEV_DE_T_ML;
    g_pdev.vdev_list_head = &g_vdev;
    g_pdev.ml_link_present = 0x3;
    g_pdev.ml_link_id[0] = 1;
    g_pdev.ml_link_id[1] = 3;
    g_ml = wal_ml_peer{};
    g_ml.id_word = 2u | 0x12u << WAL_ML_ID_ID_SHIFT;
    g_ml.links[0].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_MASTER;
    g_ml.links[0].peer_word = kIds[1];
    g_ml.links[1].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | 3u << WAL_ML_LINK_HW_SHIFT;
    g_ml.links[1].peer_word = 0x21;
    g_ml.links[2].peer_word = 0xFFFF;
    g_ml.links[3].peer_word = 0xFFFF;
    for (uint32_t i = 0; i < 2; i++) {
        g_peer[i] = wal_peer{};
        g_q[i] = qcache_peer{};
        g_peer[i].sw_peer_id = kIds[i];
        g_peer[i].vdev = &g_vdev;
        g_peer[i].pdev = &g_pdev;
        g_q[i].peer = &g_peer[i];
        g_q[i].sw_peer_id = kIds[i];
        g_slots[kIds[i]].entry = &g_q[i];
        g_slots[kIds[i]].sw_peer_id = kIds[i];
        void *k = cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, WAL_SW_PEER_KEY_BYTES, 0);
        memset(k, 0, WAL_SW_PEER_KEY_BYTES);
        wal_sw_peer_key_owner_set(k, &g_peer[i]);
        g_peer[i].sw_peer_key = k;
        uint16_t idx = WAL_AST_INDEX_NONE;
        check(wal_ast_alloc_peer(&g_pdev, kMacs[i], k, &idx, kIds[i], 0) == 0);
        g_peer[i].ast_index = idx;
    }
    g_q[0].type_flags = QPEER_T_TYPE1;
    g_vdev.bss_peer = &g_peer[0];
    g_q[1].ml_peer = &g_ml;
    g_q[1].qpeer_flags = QPEER_F_ML_LINK;

    static uint8_t saved[64 * sizeof(wal_ast_entry)];
    for (size_t off = 0; off + kStep <= size; off += kStep) {
        const uint8_t *a = data + off + 1;
        const uint8_t *mac = a + 1;
        wal_peer *peer = &g_peer[a[0] & 1];
        switch (data[off] % 12) {
        case 0:
        case 1:
        case 2: {
            const uint32_t len = a[0] < kStep - 2 ? a[0] : kStep - 2;
            uint8_t msg[kStep];
            memcpy(msg, a + 1, len);
            static const uint8_t types[3] = {WAL_AST_ML_TYPE_ENTRY, WAL_AST_ML_TYPE_EVENT, WAL_AST_ML_TYPE_MEC};
            if (len > 0)
                msg[0] = types[data[off] % 12];
            const bool bad_dest = len < 2 || msg[1] == 0 || __builtin_ctz(msg[1]) > 5;
            memcpy(saved, (const void *)h->entries, sizeof(saved));
            const uint32_t n = count_valid(h);
            if (data[off] % 12 == 0)
                wal_ast_ml_entry_rx(nullptr, msg, len);
            else if (data[off] % 12 == 1)
                wal_ast_ml_event_rx(nullptr, msg, len);
            else
                wal_ast_mec_ipc_rx(nullptr, msg, len);
            if (bad_dest)
                check(count_valid(h) == n && same_entries(h, saved));
            break;
        }
        case 3: {
            wal_ast_event ev;
            memcpy(ev.w, a, sizeof(ev.w));
            wal_ast_event_handle(&g_pdev, &ev, (a[16] & 1) != 0);
            break;
        }
        case 4: {
            const uint32_t st = wal_ast_add_wds_entry(&g_pdev, kMacs[a[0] & 1], mac, a[7] & 1);
            check(st == 0 || st == WAL_AST_ENOPEER || st == WAL_AST_EINVAL || st == WAL_AST_EEXIST);
            break;
        }
        case 5: wal_ast_update_wds_entry(&g_pdev, kMacs[a[0] & 1], mac, a[7]); break;
        case 6: wal_ast_free_wds_entry(&g_pdev, mac); break;
        case 7: {
            wal_ast_mec_req r{};
            r.peer = (a[0] & 2) ? nullptr : peer;
            r.ast_index = (uint16_t)(a[1] | a[2] << 8);
            memcpy(&r.mac_lo, a + 3, 4);
            memcpy(&r.mac_hi, a + 7, 4);
            r.by_mac = a[11] & 1;
            (void)wal_ast_mec_update(&g_pdev, &r);
            const uint16_t i = wal_ast_find_mec(&g_pdev, mac);
            check(i == WAL_AST_INDEX_NONE || i < h->num_ast_entries);
            break;
        }
        case 8:
            if (a[0] & 2)
                (void)wal_ast_del_monitor_direct_entry(&g_vdev, mac);
            else
                (void)wal_ast_add_monitor_direct_entry(&g_vdev, mac);
            break;
        case 9: wal_ast_wds_age(nullptr, (uint32_t)(uintptr_t)&g_pdev); break;
        case 10: wal_ast_mec_timer_expiry(nullptr, 0); break;
        case 11:
            (void)wal_ast_del_peer_wds_entries(&g_pdev, peer);
            wal_ast_del_peer_mec_entries(&g_pdev, peer);
            break;
        }
        check(h->wds_count <= h->num_ast_entries && h->mec_count <= h->num_ast_entries);
    }
    return 0;
}
