// libFuzzer target of the host's management-frame commands as the WMI
// dispatcher hands them over: the input is a sequence of records, each a
// byte picking the command (0x7001, 0x7002, 0x7004, 0x7006, 0x7008, 0x7009,
// 0x700a, 0x700e, 0x700f, 0x7010), a byte of TLV-stream length and that
// many bytes of TLV stream (any headers, lengths and values), parsed with
// the image's definitions into a heap copy of exactly the stream's room, so
// that a read past it is a finding.  The device has an access point
// (vdev 0), a station (vdev 1) and a bridge access point (vdev 2) on MAC 0,
// whose air port is the air model.  After each input the air's
// completions are served: every host frame that named a descriptor has had
// exactly one completion and nothing stays outstanding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hw/hw_air.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/mem/platform_allocram.h"
#include "wal/wal_pdev.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_txrx.h"
#include "wlan/wlan_mgmt_txrx_testing.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_misc_testing.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[2u << 20];
wlan_ctx *g_dev;
wal_pdev g_wal;
wal_vdev g_wv[3];
wmi_parsed_ent g_tbl[WMI_TLV_PARSED_CAPACITY];

constexpr uint32_t kCmds[] = {0x7001, 0x7002, 0x7004, 0x7006, 0x7008, 0x7009, 0x700A, 0x700E, 0x700F, 0x7010};

void check(bool ok)
{
    if (!ok)
        abort();
}

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_soc_mem, sizeof(g_soc_mem));
    cmnos_thread_register_foreign(1, "WLAN RT0");
    check(hw_air::install());
    g_dev = wlan_dev_ctx_create();
    g_dev->res_cfg.num_vdevs = 4;
    g_dev->pdev_count = 1;
    wlan_vdev_tbl_init(g_dev, 4);
    g_pdev_p = g_dev;
    g_wal.mac_id = 0;
    g_wal.cur_chan.mhz = 5180;
    wal_tx_air_attach(&g_wal);
    static const uint8_t macs[3][6] = {
        {2, 0xA, 0xF5, 0x10, 0x20, 0x31}, {2, 0xA, 0xF5, 0x10, 0x20, 0x32}, {2, 0xA, 0xF5, 0x10, 0x20, 0x33}};
    for (uint32_t i = 0; i < 3; i++) {
        wlan_vdev *v = g_dev->vdev_tbl[i];
        v->vdev_state = WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE;
        v->ic_opmode = i == 1 ? WLAN_IC_OPMODE_STA : WLAN_IC_OPMODE_AP;
        v->sub_opmode = i == 2 ? 8 : 0;
        g_wv[i].vdev_id = i;
        g_wv[i].pdev = &g_wal;
        v->wal_vdev_ptr = &g_wv[i];
        memcpy(v->mac_addr, macs[i], 6);
    }
    hw_air::station s;
    const uint8_t sta[6] = {2, 0xA, 0xF5, 0x10, 0x20, 0x50};
    memcpy(s.addr, sta, 6);
    s.mhz = 5180;
    hw_air::place(s);
    wmi_tlv_parsed_tbl_set(g_tbl, WMI_TLV_PARSED_CAPACITY);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setup();
        ready = true;
    }
    wlan_mgmt_txrx_reset();
    wlan_vdev_fd_tmpl_reset();
    uint32_t named = 0;
    size_t at = 0;
    while (size - at >= 2) {
        const uint32_t cmd = kCmds[data[at] % (sizeof kCmds / sizeof kCmds[0])];
        const size_t len = data[at + 1];
        at += 2;
        const size_t n = len < size - at ? len : size - at;
        /* The parser may grow fixed parts in place: room beyond the bytes,
         * and nothing past the room. */
        std::vector<uint8_t> room(n + 512);
        memcpy(room.data(), data + at, n);
        at += n;
        wmi_parsed_ent *out = nullptr;
        if (wmi_tlv_parse_cmd(room.data(), (uint32_t)n, (uint32_t)room.size(), cmd, &out) != 0 || out == nullptr)
            continue;
        if (cmd == 0x7008 || cmd == 0x7009 || cmd == 0x700F) {
            if (out[0].value != nullptr)
                named++;
            wlan_mgmt_tx_wmi_dispatch(nullptr, cmd, out, (uint32_t)n);
        } else {
            wlan_mgmt_wmi_cmd_hdlr(nullptr, cmd, out, (uint32_t)n);
        }
        /* Completions run between commands, as the pdev's thread would. */
        wal_tx_air_status_dsr(&g_wal);
    }
    wal_tx_air_status_dsr(&g_wal);
    const wlan_mgmt_tx_counts *c = wlan_mgmt_tx_counts_get();
    uint32_t completed = 0;
    for (uint32_t x : c->comp_by_pdev)
        completed += x;
    check(completed == named);
    check(c->sent + c->refused == named);
    check(wlan_mgmt_tx_bundle_view().outstanding == 0);
    wlan_mgmt_tx_comp_bundle_flush();
    return 0;
}
