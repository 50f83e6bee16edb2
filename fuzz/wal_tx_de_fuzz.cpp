// libFuzzer target of the transmit data engine's input: ring-2 entries with
// every field the host's (metadata, encapsulation, kind, TID, ethertype,
// ports, MSDU length, parameter block, frame copy) reaped by the ring
// handler, decoded, classified and settled.  Whatever the input, no run
// may stop the image or read past an entry (the sanitizers see that; each
// ring is a heap block of exactly its size); the handler ends within a few
// runs; every release entry posted names the buffer of an entry that was
// written; no more releases are posted than entries were reaped; and
// every block the classification asks for (an EAPOL frame's) is answered
// once the pdev's owner thread has run what was posted to it
// (tests/support/conn_pause_rig.h: this thread plays the owner).
//
// Input: byte 0 the metadata version (0: 1, 1: 2, 2: 21), byte 1 the vdev
// options and classes, byte 2 the peers' state bits, byte 3 the number of
// entries (1 + b3 % 15), then the entries' bytes (320 each, zeros past the
// input's end).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "hostif/htt/htt_tgt.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "tests/support/conn_pause_rig.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_block.h"
#include "wal/wal_tx_block_testing.h"
#include "wal/wal_tx_de.h"
#include "wal/wal_tx_de_mgmt.h"
#include "wal/wal_tx_de_mgmt_testing.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_enque_testing.h"
#include "wal/wal_vdev.h"
#include "whal/whal_sring.h"

namespace {

conn_pause_rig::owner g_owner;

alignas(4096) uint8_t g_mem[(2u << 20) + (1u << 20)];

void check(bool ok)
{
    if (!ok)
        abort();
}

wal_soc g_soc;
wal_pdev g_pdev;
wal_vdev g_ap, g_sta;
void *g_vdev_table[4];
wal_peer g_peer[3];
qcache_peer g_q[3];
qcache_peer_slot g_slots[16];
const uint16_t kIds[3] = {3, 4, 5};
const uint8_t kMac[3][6] = {
    {0, 0x11, 0x22, 0x33, 0x44, 0x55}, {2, 3, 0x7F, 0xAA, 0xBB, 1}, {0, 0x11, 0x22, 0x33, 0x44, 0x77}};

struct ring_mem {
    uint32_t *mem = nullptr;
    uint32_t ptr[2] = {}; /* head, tail */
};
ring_mem g_r2, g_r5, g_r16;

/* A ring-table record with heap memory of exactly its size; side is the
 * firmware's endpoint (0 producer, 1 consumer). */
whal_sring *ring_set(uint32_t no, ring_mem *m, uint32_t side)
{
    whal_sring *r = whal_ring_table_get(no);
    free(m->mem);
    m->mem = static_cast<uint32_t *>(calloc(r->ring_sz, 4));
    m->ptr[0] = m->ptr[1] = 0;
    r->base = (uintptr_t)m->mem;
    r->flags = 0;
    r->head_ptr = (uintptr_t)&m->ptr[0];
    r->tail_ptr = (uintptr_t)&m->ptr[1];
    whal_sring_fw_ep_init(&r->ep[side]);
    whal_ring_params_init(&r->ep[1 - side], 0);
    return r;
}

void world_build(uint8_t opts, uint8_t state)
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_mem, 2u << 20, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_mem + (2u << 20), 1u << 20, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    whal_ring_tables_forget();
    whal_ring_records_init();
    ring_set(WAL_TX_DE_RING_TCL2FW, &g_r2, 1);
    ring_set(WAL_TX_DE_RING_FW2TQM, &g_r5, 0);
    ring_set(WAL_TX_DE_RING_FW2WBM, &g_r16, 0);
    memset(&g_soc, 0, sizeof(g_soc));
    g_wal_soc = &g_soc;
    g_owner.begin(&g_soc, 16, 4);
    wal_peer_state_reset();
    wal_tx_block_reset();
    wal_tx_de_reset();
    wal_tx_de_mgmt_reset();
    memset(g_slots, 0, sizeof(g_slots));
    wal_soc_peer_state *s = wal_soc_peer_state_get();
    s->slots = g_slots;
    s->max_sw_peer_id = 16;
    g_pdev = wal_pdev{};
    g_pdev.vdev_table = g_vdev_table;
    g_pdev.max_vdevs = 4;
    g_soc.pdevs[0] = &g_pdev;
    g_soc.num_pdevs = 1;
    conn_pause_rig::attach_pdev(&g_pdev);
    memset(g_vdev_table, 0, sizeof(g_vdev_table));
    for (wal_vdev *v : {&g_ap, &g_sta}) {
        *v = wal_vdev{};
        v->pdev = &g_pdev;
        v->de.arp_class = opts & 7u;
        v->de.eapol_class = (opts >> 3) & 7u;
        v->de.cls_opts = opts & 0x78u;
        v->de.type_word = (opts & 0x80u) ? WAL_VDEV_DE_T_FW_PATH : 0u;
    }
    g_ap.vdev_id = 1;
    g_ap.vdev_type = WAL_VDEV_TYPE_AP;
    g_sta.vdev_id = 2;
    g_sta.vdev_type = WAL_VDEV_TYPE_STA;
    g_vdev_table[1] = &g_ap;
    g_vdev_table[2] = &g_sta;
    for (uint32_t i = 0; i < 3; i++) {
        g_peer[i] = wal_peer{};
        g_q[i] = qcache_peer{};
        g_peer[i].sw_peer_id = kIds[i];
        g_peer[i].vdev = i < 2 ? &g_ap : &g_sta;
        g_peer[i].pdev = &g_pdev;
        conn_pause_rig::init_peer(&g_peer[i]);
        g_q[i].peer = &g_peer[i];
        g_q[i].sw_peer_id = kIds[i];
        g_q[i].type_flags = QPEER_T_QOS | (uint32_t)(state & 0x30u) << 24;
        g_q[i].qpeer_flags = ((state & 1u) ? 1u << 21 : 0u) | ((state & 2u) ? 1u << 3 : 0u) |
                             ((state & 4u) ? 1u << 29 : 0u) | ((state & 8u) ? 1u : 0u);
        g_slots[kIds[i]].entry = &g_q[i];
        g_slots[kIds[i]].sw_peer_id = kIds[i];
        (void)kMac;
    }
    g_ap.bss_peer = (state & 0x40u) ? nullptr : &g_peer[1];
    g_sta.bss_peer = (state & 0x80u) ? nullptr : &g_peer[2];
}

void htt_version(uint8_t sel)
{
    const uint16_t v = sel % 3 == 0 ? 1 : (sel % 3 == 1 ? 2 : 21);
    uint8_t msg[8] = {0, 0, 0, 0, 5, 0, (uint8_t)v, (uint8_t)(v >> 8)};
    htt_tgt_h2t_version_req(msg, sizeof(msg));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4 || size > 4 + 15 * WAL_TX_DE_ENTRY_BYTES)
        return 0;
    world_build(data[1], data[2]);
    htt_version(data[0]);
    const uint32_t n = 1 + data[3] % 15u;
    whal_sring *r2 = whal_ring_table_get(WAL_TX_DE_RING_TCL2FW);
    const uint32_t words = r2->entry_size;
    std::set<std::pair<uint32_t, uint32_t>> bufs;
    for (uint32_t i = 0; i < n; i++) {
        uint8_t *e = reinterpret_cast<uint8_t *>(g_r2.mem + i * words);
        const size_t off = 4 + (size_t)i * WAL_TX_DE_ENTRY_BYTES;
        if (off < size)
            memcpy(e, data + off, std::min<size_t>(WAL_TX_DE_ENTRY_BYTES, size - off));
        uint32_t w[2];
        memcpy(w, e, 8);
        bufs.insert({w[0], w[1]});
    }
    g_r2.ptr[0] = n * words;
    uint32_t runs = 0;
    while (wal_tx_de_tcl2fw_handler(nullptr) != WAL_TX_DE_OK) {
        check(++runs < 8);
        g_owner.drain();
    }
    const uint32_t posted = g_r16.ptr[0] / 8u;
    check(posted <= wal_tx_de_get()->cnt.reaped);
    for (uint32_t i = 0; i < posted; i++) {
        const uint32_t *rel = g_r16.mem + i * 8;
        check(bufs.count({rel[0], rel[1]}) == 1);
        check((rel[2] & 7u) == 2u);
    }
    g_owner.drain();
    for (const wal_peer &p : g_peer)
        check(conn_pause_rig::settled(&p));
    htt_version(0);
    return 0;
}
