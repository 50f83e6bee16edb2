// libFuzzer target of vdev up: any bytes as the up command's fixed part,
// on started vdevs of every operating mode and MBSSID role.  The first
// byte picks the vdev's role (bits 0-1 operating mode, bit 2 transmitting,
// bit 3 non-transmitting, bit 4 no BSS peer, bit 5 not started, bit 6 the
// WAL refuses); the rest is the fixed part, in a heap block of exactly its
// length behind a TLV header that tells that length, as the WMI parser
// leaves it.  The WAL up and start are stand-ins, so every path past them
// runs; the vdev is taken down again after each input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[2u << 20];

constexpr uint32_t kVdevs = 2;
wlan_ctx *g_dev;
wal_vdev g_wal[kVdevs];
wlan_bss_info g_bss[kVdevs];
wlan_peer g_peer;
uint32_t g_wal_status;

uint32_t fake_wal_up(wal_vdev *, const uint8_t *, uint32_t) { return g_wal_status; }
uint32_t fake_wal_start(wal_vdev *) { return 0; }
const wlan_vdev_up_ops k_ops = {fake_wal_up, fake_wal_start};

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    cmnos_thread_register_foreign(1, "WLAN RT0");
    g_dev = wlan_dev_ctx_create();
    g_dev->res_cfg.num_vdevs = kVdevs;
    wlan_vdev_tbl_init(g_dev, kVdevs);
    wlan_vdev_up_ops_set(&k_ops);
    for (uint32_t i = 0; i < kVdevs; i++) {
        wlan_vdev *v = g_dev->vdev_tbl[i];
        g_wal[i].vdev_id = i;
        v->wal_vdev_ptr = &g_wal[i];
        v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    if (size < 1)
        return 0;
    const uint8_t role = data[0];
    wlan_vdev_up_reset();
    for (uint32_t i = 0; i < kVdevs; i++) {
        wlan_vdev *v = g_dev->vdev_tbl[i];
        v->ic_opmode = (uint8_t)(role & 3u);
        v->sub_opmode = 0;
        v->vdev_flags = (role >> 1) & 0x6u;
        v->bss_peer = (role & 0x10) ? nullptr : &g_peer;
        v->vdev_state = (role & 0x20) ? 0 : WLAN_VDEV_STATE_ACTIVE;
        v->ctrl_flags = 0;
        v->hp_chreq = nullptr;
        g_bss[i] = wlan_bss_info{};
        g_bss[i].chan_mhz = (role & 0x80) ? 2412 : 5180;
        v->bss_info = (role & 0x40) && i == 1 ? nullptr : &g_bss[i];
    }
    g_wal_status = (role & 0x40) ? 3u : 0u;

    const size_t body = size - 1;
    uint8_t *tlv = static_cast<uint8_t *>(malloc(4 + body));
    const uint32_t hdr = (0x3Du << 16) | (uint32_t)(body & 0xFFFFu);
    memcpy(tlv, &hdr, 4);
    memcpy(tlv + 4, data + 1, body);
    wmi_parsed_ent ent[1] = {{tlv, 1, 0}};
    wlan_vdev_up(ent, (uint32_t)(4 + body));
    wlan_vdev_up(ent, (uint32_t)(4 + body));
    for (uint32_t i = 0; i < kVdevs; i++)
        wlan_vdev_up_uncount(g_dev->vdev_tbl[i]);
    free(tlv);
    return 0;
}
