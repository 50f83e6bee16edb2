// libFuzzer target of vdev start and restart as the host drives them: the
// command's TLV stream goes through the WMI parser (as the dispatcher runs
// it, in a heap block of exactly the stream's length plus the room the
// parser may grow into) and the parsed table to the start handler.  The
// first two bytes set the scene: byte 0 the operating modes of the eight
// vdevs (two bits each for vdevs 0-3; vdevs 4-7 mirror them) and byte 1
// {bit 0 restart, bit 1 BSS peers present, bit 2 5260 and 5500 MHz in the
// non-occupancy list, bit 3 the 6 GHz capability bits, bit 4 DFS PHY-error
// offload, bits 5-6 the transmitting MBSSID maximum, bit 7 vdev 3 free}.
// The rest is the stream.  Every input starts from a fresh start state.
// The handler must never read past the command's bytes or index a table
// with a host value, and a start must leave the counts consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "phy/phyrf_trx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_start_testing.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[2u << 20];

constexpr uint32_t kVdevs = 8;
constexpr size_t kRoom = 512;
wlan_ctx *g_dev;
wal_pdev g_wal_pdev;
wal_vdev g_wal[kVdevs];
wlan_peer g_peer;
uint32_t g_links;
uint8_t g_link_obj;

int32_t pause(wlan_vdev *, uint32_t, uint32_t) { return 24; }
void *link_create(wlan_vdev *, wal_pdev *, const wlan_vdev_link_req *req)
{
    if (req->chan == nullptr)
        abort();
    g_links++;
    return &g_link_obj;
}
void hp_start(wlan_vdev *) {}
void stop(wlan_vdev *v) { wlan_vdev_start_deactivate(v); }
void down(wlan_vdev *v) { v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_UP; }
uint32_t chan_mac(wlan_vdev *v, const wlan_vdev_chan_tlv *) { return v->mac_id; }
const wlan_vdev_start_ops k_ops = {pause, link_create, hp_start, stop, down, chan_mac};

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    cmnos_thread_register_foreign(1, "WLAN RT0");
    g_dev = wlan_dev_ctx_create();
    g_dev->res_cfg.num_vdevs = kVdevs;
    wlan_vdev_tbl_init(g_dev, kVdevs);
    g_dev->pdevs[0]->wal_dev = &g_wal_pdev;
    wal_dfs_pdev_attach(&g_wal_pdev);
    wmi_tlv_parsed_tbl_setup();
    wlan_vdev_start_ops_set(&k_ops);
}

void scene(uint8_t modes, uint8_t flags)
{
    wlan_vdev_start_reset();
    wal_dfs_calls_reset();
    if (flags & 0x4) {
        wal_dfs_nol_add(&g_wal_pdev, 5260);
        wal_dfs_nol_add(&g_wal_pdev, 5500);
    }
    phyrf_trx_6g_caps_set((flags & 0x8) ? 0x3 : 0x0);
    wlan_vdev_start_mac_get(0)->dfs_phyerr_offload = (flags >> 4) & 1u;
    wlan_vdev_start_mac_get(0)->dfs_domain = 1;
    wlan_vdev_mbssid_tx_max_set((flags >> 5) & 3u);
    for (uint32_t i = 0; i < kVdevs; i++) {
        wlan_vdev *v = g_dev->vdev_tbl[i];
        memset(&g_wal[i], 0, sizeof(g_wal[i]));
        g_wal[i].vdev_id = i;
        v->wal_vdev_ptr = &g_wal[i];
        v->vdev_state = (i == 3 && (flags & 0x80)) ? (uint16_t)WLAN_VDEV_STATE_FREE : 0;
        v->ic_opmode = (uint8_t)((modes >> (2 * (i % 4))) & 3u);
        v->sub_opmode = (uint8_t)(i >= 4 ? 7 : 0);
        v->bss_peer = (flags & 0x2) ? &g_peer : nullptr;
        v->ctrl_flags = 0;
        v->offload_flags = 0;
        v->vdev_flags = 0;
        v->resmgr_link = nullptr;
        v->bss_info = nullptr;
    }
}

void check()
{
    uint32_t active = 0;
    for (uint32_t i = 0; i < kVdevs; i++) {
        const wlan_vdev *v = g_dev->vdev_tbl[i];
        if (v->vdev_id != i)
            abort();
        if (v->vdev_state & WLAN_VDEV_STATE_ACTIVE)
            active++;
        const wlan_vdev_start_info *info = wlan_vdev_start_info_get(v);
        if (info->ssid_len > sizeof(info->ssid))
            abort();
        if ((info->chan.hdr[0] & 1u) && info->chan.chan.phy_mode > WLAN_VDEV_START_PHY_MODE_MAX)
            abort();
    }
    if (active != wlan_vdev_count_active())
        abort();
    const wlan_vdev_start_req *req = wlan_vdev_start_last_req();
    if (req != nullptr && req->num_partner_links > WLAN_VDEV_START_MAX_PARTNERS)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    if (size < 2)
        return 0;
    scene(data[0], data[1]);
    const uint32_t restart = data[1] & 1u;
    const size_t len = size - 2;
    uint8_t *buf = static_cast<uint8_t *>(malloc(len + kRoom));
    memcpy(buf, data + 2, len);
    wmi_parsed_ent *tbl = nullptr;
    const uint32_t id = restart ? WMI_VDEV_RESTART_REQUEST_CMDID : WMI_VDEV_START_REQUEST_CMDID;
    if (wmi_tlv_parse_cmd(buf, (uint32_t)len, (uint32_t)(len + kRoom), id, &tbl) == 0 && tbl != nullptr)
        wlan_vdev_start_cmd_hdlr(tbl, (uint32_t)len, restart);
    check();
    free(buf);
    return 0;
}
