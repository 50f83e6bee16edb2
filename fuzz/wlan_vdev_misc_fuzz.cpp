// libFuzzer target of the vdev's WMM, key, element and remaining commands
// and of the vdev manager's air hooks, as the host and the air drive them:
// the input is a sequence of records.  The first byte of each picks an
// action: create a peer (the next byte picks the vdev and the MAC's last
// byte), send a command (the next byte picks one of the commands; then a
// 16-bit length and that many bytes of TLV stream, which the WMI parser
// checks against the image's definitions in a heap block of exactly its
// length before the handler runs), deliver an EAPOL completion to a peer's
// pending key, or hand the air hooks a frame's fields (operating-mode
// indication, multiple-BSSID indicator, IBSS beacon elements of the
// record's length).  Every input starts from a fresh vdev and peer table:
// vdevs 0-3 are IBSS, station (up), access point (up) and monitor.  The
// handlers must never read past what the parser or the frame handed them.
// The peers are the WLAN tests' stand-in records and WAL peers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/wlan_dev_fuzz_rig.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "sched/ratectrl.h"
#include "tests/wlan/wlan_peer_stand_in.h"
#include "types/wlan_phymode.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_ctrl.h"
#include "wal/wal_vdev_ctrl_testing.h"
#include "wlan/offload/wlan_keymgmt.h"
#include "wlan/offload/wlan_keymgmt_testing.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_misc_testing.h"
#include "wlan/wlan_vdev_wmm.h"

namespace {

constexpr uint32_t kVdevs = 4;
alignas(64) uint8_t g_soc_mem[1u << 20];
wlan_ctx g_dev;
wlan_pdev g_pdev;
wal_pdev g_wal_pdev;
wal_vdev g_wal_vdevs[kVdevs];
wlan_bss_info g_bss;

using peer_stand_in::g_wal;
using peer_stand_in::g_wal_used;
constexpr uint32_t kRecs = peer_stand_in::kPeers;

const uint32_t k_cmds[] = {0x5009, 0x500A, 0x500B,  0x500C,  0x500D,  0x5012,  0x5013,  0x5014, 0x5018,
                           0x5019, 0x501B, 0x501C,  0x501D,  0x501F,  0x5020,  0x502A,  0x502B, 0x502D,
                           0x5032, 0x5034, 0x15001, 0x15002, 0x1D013, 0x1F007, 0x4D001, 0x4D002};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_thread_register_foreign(1, "WLAN RT0");
    static bool parsed_tbl = [] {
        wmi_tlv_parsed_tbl_setup();
        return true;
    }();
    (void)parsed_tbl;
    fuzz_rig::wlan_dev_fresh(g_dev, g_pdev, &g_wal_pdev, kVdevs);
    peer_stand_in::install();
    wal_vdev_ctrl_reset();
    wlan_vdev_misc_reset();
    wlan_keymgmt_reset();
    if (wlan_vdev_tbl_init(&g_dev, kVdevs) != 0)
        abort();
    g_bss = wlan_bss_info{};
    g_bss.chan_mhz = 5955;
    /* The channel's width (its phy mode) from the first byte, which also
     * starts the first step. */
    g_bss.phymode = size != 0 ? data[0] % (WLAN_PHYMODE_MAX + 1u) : 0u;
    fuzz_rig::wlan_vdevs_bind(g_dev, g_wal_vdevs, nullptr, kVdevs);
    for (uint32_t i = 0; i < kVdevs; i++) {
        wlan_vdev *v = g_dev.vdev_tbl[i];
        v->bss_info = &g_bss;
        v->vdev_state &= static_cast<uint16_t>(~WLAN_VDEV_STATE_FREE);
        if (i == 1 || i == 2)
            v->vdev_state |= WLAN_VDEV_STATE_UP;
        v->ic_opmode = static_cast<uint8_t>(i);
        wlan_vdev_ie_store_reset(v);
    }

    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at++];
        const uint8_t arg = data[at++];
        switch (op % 4) {
        case 0: {
            uint8_t mac[6] = {0x02, 0, 0, 0, 0, static_cast<uint8_t>(arg >> 2)};
            uint32_t st = 0;
            wlan_vdev *v = g_dev.vdev_tbl[arg % kVdevs];
            wlan_peer *p = wlan_peer_alloc(v, mac, 0, &st);
            if (p != nullptr) {
                p->assoc_state = (uint16_t)((p->assoc_state & ~0xFu) | ((op >> 2) & 3u ? 3u : 0u));
                p->peer_flags = (uint32_t)op << 8;
                p->nss = (uint8_t)(op >> 6);
                if (p->wal_peer_ptr != nullptr)
                    p->wal_peer_ptr->peer_flgs = (op & 0x40) ? (WAL_PEER_FLGS_WAIT_M4 | WAL_PEER_FLGS_B13) : 0u;
                if (v->ic_opmode == WLAN_IC_OPMODE_STA && v->bss_peer == nullptr)
                    v->bss_peer = p;
            }
            break;
        }
        case 1: {
            const uint32_t cmd = k_cmds[arg % (sizeof(k_cmds) / sizeof(k_cmds[0]))];
            if (at + 2 > size)
                break;
            size_t len = data[at] | data[at + 1] << 8;
            at += 2;
            len = len < size - at ? len : size - at;
            std::unique_ptr<uint8_t[]> buf(new uint8_t[len ? len : 1]);
            memcpy(buf.get(), data + at, len);
            at += len;
            wmi_parsed_ent *tlvs = nullptr;
            if (wmi_tlv_parse_cmd(buf.get(), static_cast<uint32_t>(len), static_cast<uint32_t>(len), cmd, &tlvs) != 0 ||
                tlvs == nullptr)
                break;
            wlan_vdev_wmi_dispatch(nullptr, cmd, tlvs, static_cast<uint32_t>(len));
            break;
        }
        case 2: {
            wal_peer *w = &g_wal[arg % kRecs];
            if (!g_wal_used[arg % kRecs])
                break;
            wal_peer_event ev{};
            ev.event = (op & 4) ? WAL_PEER_EVT_PM4_SENT : 0x1000u;
            ev.payload[0] = static_cast<uint8_t>(op >> 4);
            w->peer_flgs = WAL_PEER_FLGS_WAIT_M4;
            wlan_peer_ptk_handler(w, &ev);
            break;
        }
        default: {
            wlan_vdev *v = g_dev.vdev_tbl[(op >> 2) % kVdevs];
            const uint8_t ta[6] = {0x02, 0, 0, 0, 0, arg};
            switch ((op >> 4) % 3) {
            case 0: (void)wlan_vdev_omi_rx_hook(v, &g_wal[arg % kRecs], arg & 7u, (arg >> 3) & 7u, op, arg); break;
            case 1: (void)wlan_vdev_mbssid_learn(v, arg, ta); break;
            default: {
                size_t len = arg < size - at ? arg : size - at;
                std::unique_ptr<uint8_t[]> ies(new uint8_t[len ? len : 1]);
                memcpy(ies.get(), data + at, len);
                at += len;
                (void)wlan_vdev_ibss_beacon_hook(v, nullptr, ies.get(), static_cast<uint32_t>(len), op);
                break;
            }
            }
            break;
        }
        }
    }
    peer_stand_in::remove();
    wlan_keymgmt_reset();
    return 0;
}
