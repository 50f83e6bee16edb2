// libFuzzer target of the beacon path between the host's templates and the
// air: beacon alerts and beacon completions in any order with the host's
// template and control commands.  The input is a sequence of records, the
// first byte picking the action, the second its argument: a command (the
// argument picks 0x7003 or 0x700B, then a 16-bit length and that many
// bytes of TLV stream, parsed by the image's WMI parser in a heap block of
// exactly its length), a vdev down (the context freed, or kept while its
// beacon is in flight), the virtual clock moved by the argument in
// milliseconds, a beacon alert (argument bits 0-3 the vdevs due, bit 4 the
// alert late, bit 5 the MAC on another channel, bit 6 the MAC refusing the
// hand-over), or the completion of the beacon a vdev has in flight
// (argument bits 0-1 the vdev, bits 2-4 the status).  Every input starts
// from a fresh device with EMA options set: vdevs 0 and 2 access points on
// the MAC's channel, 1 a station, 3 an EMA transmitting access point.  The
// beacon path must never write past the beacon buffer or a template slot,
// allocate, or complete a context twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/wlan_dev_fuzz_rig.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_testing.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi_testing.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace {

constexpr uint32_t kVdevs = 4;
alignas(64) uint8_t g_soc_mem[2u << 20];
alignas(64) uint8_t g_arena0[1u << 20];
wlan_ctx g_dev;
wlan_pdev g_pdev;
wal_pdev g_wal_pdev;
wal_vdev g_wal[kVdevs];
wlan_bss_info g_bss[kVdevs];
wlan_beacon_ctx g_core[kVdevs];
const uint32_t k_cmds[] = {0x7003, 0x700B};
int32_t g_refuse = 0;

int32_t caught_send(wlan_vdev *, wlan_peer *, uint32_t, kbf *buf, int32_t, int32_t, const wlan_mgmt_local_tx_params *)
{
    /* The frame the MAC would read: every byte of it. */
    volatile uint8_t sum = 0;
    const uint8_t *f = kbf_frame(buf);
    for (uint32_t i = 0; i < kbf_len(buf); i++)
        sum = (uint8_t)(sum + f[i]);
    return g_refuse;
}

void cmd(uint32_t id, const uint8_t *p, size_t len)
{
    std::unique_ptr<uint8_t[]> buf(new uint8_t[len ? len : 1]);
    memcpy(buf.get(), p, len);
    wmi_parsed_ent *tlvs = nullptr;
    if (wmi_tlv_parse_cmd(buf.get(), (uint32_t)len, (uint32_t)len, id, &tlvs) != 0 || tlvs == nullptr)
        return;
    wlan_beacon_tx_offload_wmi_handler(nullptr, id, tlvs, (uint32_t)len);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    static virtual_rt0::Thread rt;
    if (!rt.enter())
        abort();
    static bool parsed_tbl = [] {
        wmi_tlv_parsed_tbl_setup();
        return true;
    }();
    (void)parsed_tbl;
    wlan_bcn_offload_reset();
    wlan_beacon_tx_offload_wmi_reset();
    wlan_vdev_up_reset();
    wlan_buf_forget();
    wlan_mgmt_buf_bcn_reserve_set(0, kVdevs);
    wlan_vdev_up_cfg *cfg = wlan_vdev_up_cfg_get();
    cfg->bcn_maxpp = 3;
    cfg->ema_max_vap_cnt = 1;
    cfg->max_bcn_size = 2000;
    g_wal_pdev = wal_pdev{};
    fuzz_rig::wlan_dev_fresh(g_dev, g_pdev, &g_wal_pdev, kVdevs);
    wlan_ctx *dev = &g_dev;
    if (wlan_vdev_tbl_init(dev, kVdevs) != 0)
        abort();
    fuzz_rig::wlan_vdevs_bind(g_dev, g_wal, nullptr, kVdevs);
    (void)wlan_beacon_offload_init(dev, kVdevs);
    wlan_bcn_send_fn_set(caught_send);
    g_refuse = 0;
    memset(g_wal_pdev.pdev_tsf_id_map, 0xFF, sizeof(g_wal_pdev.pdev_tsf_id_map));
    memset(g_wal_pdev.pdev_bss_id_map, 0xFF, sizeof(g_wal_pdev.pdev_bss_id_map));
    const uint8_t opmode[kVdevs] = {WLAN_IC_OPMODE_AP, WLAN_IC_OPMODE_STA, WLAN_IC_OPMODE_AP, WLAN_IC_OPMODE_AP};
    for (uint32_t i = 0; i < kVdevs; i++) {
        wlan_vdev *v = dev->vdev_tbl[i];
        g_wal[i].pdev = &g_wal_pdev;
        g_wal[i].vdev_type = opmode[i] == WLAN_IC_OPMODE_STA ? WAL_VDEV_TYPE_STA : WAL_VDEV_TYPE_AP;
        g_wal[i].tsf_id = WAL_VDEV_SLOT_NONE;
        g_wal[i].flags |= WAL_VDEV_FLAG_UP | WAL_VDEV_FLAG_BIT21;
        for (uint32_t &b : g_wal[i].bss_id)
            b = WAL_VDEV_SLOT_NONE;
        g_bss[i] = wlan_bss_info{};
        g_bss[i].chan_mhz = 5180;
        g_bss[i].bcn_intval = 100;
        v->bss_info = &g_bss[i];
        g_core[i] = wlan_beacon_ctx{};
        g_core[i].dtim_period = 3;
        v->bcn_core = &g_core[i];
        v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
        v->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
        v->ic_opmode = opmode[i];
        v->vdev_flags = i == 3 ? 0xAu : 0u;
    }

    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at++];
        const uint8_t arg = data[at++];
        switch (op % 5) {
        case 0: {
            if (at + 2 > size)
                break;
            size_t len = data[at] | data[at + 1] << 8;
            at += 2;
            len = len < size - at ? len : size - at;
            cmd(k_cmds[arg % 2], data + at, len);
            at += len;
            break;
        }
        case 1:
            wlan_bcn_ctxt_free(dev->vdev_tbl[arg % kVdevs]);
            break;
        case 2:
            virtual_rt0::now_us() += (uint64_t)arg * 1000u;
            rt.run();
            break;
        case 3: {
            const uint32_t map[WLAN_BCN_MAP_WORDS_MAX] = {arg & 0xFu};
            g_wal_pdev.cur_chan.mhz = (arg & 0x20) ? 5955 : 5180;
            g_refuse = (arg & 0x40) ? -1 : 0;
            wlan_beacon_tx_offload_swba(dev, 0, map, (arg >> 4) & 1u);
            break;
        }
        default: {
            wlan_vdev *v = dev->vdev_tbl[arg % kVdevs];
            /* The transmit path completes only beacons it was handed. */
            if (bcn_ctxt *c = wlan_bcn_ctxt(v); c != nullptr && c->bcn_pending_count != 0)
                wlan_beacon_tx_completion_handler(v, c->bcn_buf, (arg >> 2) & 7u, nullptr);
            break;
        }
        }
    }
    for (uint32_t i = 0; i < kVdevs; i++) {
        wlan_vdev *v = dev->vdev_tbl[i];
        if (bcn_ctxt *c = wlan_bcn_ctxt(v))
            c->bcn_pending_count = 0;
        wlan_bcn_ctxt_free(v);
    }
    wlan_bcn_offload_reset();
    g_pdev_p = nullptr;
    return 0;
}
