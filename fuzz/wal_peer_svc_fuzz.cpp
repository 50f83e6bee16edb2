// libFuzzer target of the peer control commands of the host and of what
// the air hands the peer services: the input is a sequence of records.
// The first byte of each picks an action:
//   0-3  a host command 0x6013, 0x6014, 0x6026 or 0x6018: a 16-bit length
//        and that many bytes of TLV stream, checked by the WMI parser
//        against the image's definitions in a heap block of exactly its
//        length, then handed to the peer command table's handler;
//   4    an HE A-Control word (four bytes) as an operating-mode indication;
//   5    a received frame: a kind byte (management, QoS data, four-address
//        QoS data), an 8-bit length and that many bytes in a heap block of
//        exactly that length, read for its A-Control field and, as a
//        management frame, by the action-frame receive event;
//   6    the peer's cipher and protection: a byte whose low four bits are
//        the transmit cipher code and bit 4 the protected state.
// Every input starts from the same soc: one pdev with a station vdev (id
// 0) and an access-point vdev (id 1), the address table holding the peer
// of the access point, and that peer with TID 2 and its TQM queue.  The
// handlers must never read past what they were handed, never index a
// per-TID table past its end and never stop the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/wal_peer_fuzz_rig.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "wal/wal_ast.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_services.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"

namespace {

alignas(4096) uint8_t g_mem[fuzz_rig::kAstMemBytes];
constexpr uint64_t kBus = 0x1240000000ull;
constexpr uint16_t kPeerId = 9;
constexpr uint32_t kTid = 2;
const uint8_t kPeerMac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint32_t k_cmds[4] = {0x6013, 0x6014, 0x6026, 0x6018};

wal_soc g_soc;
wal_pdev g_pdev;
whal_dev g_whal;
wal_vdev g_vdev[2];
void *g_vdev_slots[2];
wal_peer g_peer;
qcache_peer g_q;
qcache_peer_slot g_slots[16];
alignas(8) uint8_t g_data[WAL_PEER_DATA_BYTES];
fuzz_rig::one_tid g_tid;
bool g_setup;

void setup_once()
{
    if (g_setup)
        return;
    g_setup = true;
    fuzz_rig::ast_mem_region(g_mem, kBus);
    g_whal.regs = WHAL_PMAC0_REGS;
    g_whal.pmac_id = 1;
    cmnos_thread_register_foreign(1, "WLAN RT0");
    wmi_tlv_parsed_tbl_setup();
}

/* The soc, its pdev and vdevs, the address table and the peer, fresh. */
bool setup_run()
{
    if (!fuzz_rig::ast_soc_attach(&g_soc, g_slots, 16, 4))
        return false;
    wal_reo_err_inj_reset();
    g_pdev = wal_pdev{};
    g_pdev.mac_id = 0;
    g_pdev.ast = g_soc.ast;
    g_pdev.whal = &g_whal;
    g_pdev.max_vdevs = 2;
    g_pdev.vdev_table = g_vdev_slots;
    wal_ast_pdev_attach(&g_pdev);
    wal_ast_hw_config(&g_pdev);
    g_soc.pdevs[0] = &g_pdev;
    g_soc.num_pdevs = 1;
    for (uint32_t i = 0; i < 2; i++) {
        g_vdev[i] = wal_vdev{};
        g_vdev[i].vdev_id = i;
        g_vdev[i].pdev = &g_pdev;
        g_vdev[i].vdev_type = i == 0 ? WAL_VDEV_TYPE_STA : WAL_VDEV_TYPE_AP;
        g_vdev[i].mac_addr[5] = (uint8_t)(0x10 + i);
        g_vdev_slots[i] = &g_vdev[i];
    }
    g_pdev.vdev_list_head = &g_vdev[0];
    g_vdev[0].next = &g_vdev[1];

    g_peer = wal_peer{};
    g_q = qcache_peer{};
    memset(g_data, 0, sizeof(g_data));
    g_peer.sw_peer_id = kPeerId;
    g_peer.vdev = &g_vdev[1];
    g_peer.pdev = &g_pdev;
    g_peer.ast_index = WAL_AST_INDEX_NONE;
    g_q.peer = &g_peer;
    g_q.sw_peer_id = kPeerId;
    g_q.data = g_data;
    g_slots[kPeerId].entry = &g_q;
    g_slots[kPeerId].sw_peer_id = kPeerId;
    g_q.slot = &g_slots[kPeerId];
    g_vdev[1].peer_head = g_vdev[1].peer_tail = &g_peer;
    if (!fuzz_rig::peer_key_and_ast(&g_pdev, &g_peer, kPeerMac))
        return false;
    g_tid.lay_in(&g_peer, &g_q, kTid);
    return true;
}

/* A copy of n input bytes in a block of exactly n (one byte for 0). */
std::unique_ptr<uint8_t[]> exact(const uint8_t *p, size_t n)
{
    std::unique_ptr<uint8_t[]> b(new uint8_t[n ? n : 1]);
    memcpy(b.get(), p, n);
    return b;
}

void command(uint32_t id, const uint8_t *p, size_t n)
{
    std::unique_ptr<uint8_t[]> buf = exact(p, n);
    wmi_parsed_ent *tlvs = nullptr;
    if (wmi_tlv_parse_cmd(buf.get(), (uint32_t)n, (uint32_t)n, id, &tlvs) != 0 || tlvs == nullptr)
        return;
    if (id == 0x6018)
        qdepth_thresh_update_cmd_handler(nullptr, id, tlvs, (uint32_t)n);
    else
        wal_peer_reorder_queue_cmd_handler(nullptr, id, tlvs, (uint32_t)n);
}

void frame(uint8_t kind, const uint8_t *p, size_t n)
{
    std::unique_ptr<uint8_t[]> buf = exact(p, n);
    static const uint32_t k_types[3] = {WAL_RX_FI_MGMT, WAL_RX_FI_DATA, WAL_RX_FI_DATA};
    wal_rx_frame_info fi = {k_types[kind % 3], kind % 3 == 2 ? WAL_RX_FI_F_4ADDR : 0u, buf.get(), (uint32_t)n, 0};
    wal_peer_a_control_rx(&g_peer, &fi);
    fi.type = WAL_RX_FI_MGMT;
    fi.flags = 0;
    wal_peer_rx_event_dispatch(&g_peer, &fi);
}

void cipher(uint8_t b)
{
    uint32_t w;
    memcpy(&w, g_data + WAL_TXE_CIPHER_OFF, 4);
    w = (w & ~WAL_TXE_CIPHER_MASK) | ((uint32_t)(b & 0xFu) << WAL_TXE_CIPHER_SHIFT);
    memcpy(g_data + WAL_TXE_CIPHER_OFF, &w, 4);
    if (b & 0x10u)
        g_q.type_flags |= 1u << 20;
    else
        g_q.type_flags &= ~(1u << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    fuzz_rig::ast_arenas(g_mem);
    setup_once();
    if (!setup_run())
        abort();
    size_t at = 0;
    while (at < size) {
        const uint8_t op = data[at++];
        switch (op % 7) {
        case 0:
        case 1:
        case 2:
        case 3: {
            if (at + 2 > size)
                return 0;
            size_t len = data[at] | data[at + 1] << 8;
            at += 2;
            len = len < size - at ? len : size - at;
            command(k_cmds[op % 7], data + at, len);
            at += len;
            break;
        }
        case 4: {
            if (at + 4 > size)
                return 0;
            uint32_t w;
            memcpy(&w, data + at, 4);
            at += 4;
            wal_peer_omi_event(&g_peer, w);
            break;
        }
        case 5: {
            if (at + 2 > size)
                return 0;
            const uint8_t kind = data[at];
            size_t len = data[at + 1];
            at += 2;
            len = len < size - at ? len : size - at;
            frame(kind, data + at, len);
            at += len;
            break;
        }
        default:
            if (at + 1 > size)
                return 0;
            cipher(data[at++]);
            break;
        }
        /* The per-TID tables keep their size: only TID 2 ever gets a threshold. */
        for (uint32_t t = 0; t < WAL_PEER_DROP_TH_TIDS; t++)
            for (uint32_t qt = 0; qt < WAL_TIDQ_QTYPES; qt++)
                if (t != kTid && g_peer.host_drop_th[t][qt] != 0)
                    abort();
    }
    return 0;
}
