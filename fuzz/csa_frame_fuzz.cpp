// libFuzzer target of the station channel-switch offload's frame hook: any
// bytes as a beacon or action frame from the station's access point, with
// the offload enabled and the vdev up; the first byte picks the vdev's
// state (idle, or an announcement being processed) and whether the frame
// comes through the access point's peer or none; the rest is the frame,
// in a heap block of exactly its length so that any read past it is a
// finding.  The switch timer and the answer wait then run to their end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_vdev.h"
#include "wlan/beacon/csa_offload_main.h"
#include "wlan/offldmgr.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[2u << 20];

wal_vdev g_wal;
wlan_bss_info g_bss;
wlan_peer g_ap;
csa_dev_ctx *g_ctx;
wlan_scan_sch g_sch;
virtual_rt0::Thread g_rt;
const uint8_t kAp[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    cmnos_thread_register_foreign(1, "WLAN RT0");
    if (!g_rt.enter())
        abort();
    wlan_scan_sch_init(&g_sch, nullptr, nullptr);
    const uint16_t chans[] = {2412, 5180, 5200, 5240, 6135};
    for (uint32_t i = 0; i < 5; i++)
        g_sch.chans[i].mhz = chans[i];
    g_sch.num_chans = 5;
    wlan_ctx *dev = wlan_dev_ctx_create();
    dev->res_cfg.num_vdevs = 2;
    wlan_vdev_tbl_init(dev, 2);
    wlan_csa_offload_init(dev);
    wlan_vdev *v = dev->vdev_tbl[1];
    v->vdev_state = WLAN_VDEV_STATE_ACTIVE | WLAN_VDEV_STATE_UP;
    v->ic_opmode = WLAN_IC_OPMODE_STA;
    v->wal_vdev_ptr = &g_wal;
    g_bss.chan_mhz = 5180;
    g_bss.bcn_intval = 100;
    memcpy(g_bss.bssid, kAp, 6);
    v->bss_info = &g_bss;
    memcpy(g_ap.mac, kAp, 6);
    g_ap.vdev = v;
    v->bss_peer = &g_ap;
    g_ctx = csa_vdev_create(v);
    if (g_ctx == nullptr)
        abort();
}

void notify(uint32_t code)
{
    wlan_vdev_event ev{};
    ev.code = code;
    wlan_vdev_event_notify(g_ap.vdev, &ev);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    if (size < 1)
        return 0;
    static const uint8_t enable[] = {0x08, 0x00, 0x92, 0x00, 1, 0, 0, 0, 1, 0, 0, 0};
    wmi_parsed_ent ent{(void *)enable, 1, 0};
    csa_wmi_handler(nullptr, 0x1A001, &ent, sizeof enable);
    notify(WLAN_VDEV_EVT_UP);
    if (data[0] & 1u)
        g_ctx->csa_proc_state = CSA_STATE_WAIT;
    const size_t flen = size - 1;
    uint8_t *frame = flen != 0 ? static_cast<uint8_t *>(malloc(flen)) : nullptr;
    if (flen != 0)
        memcpy(frame, data + 1, flen);
    offldmgr_rxbuf b{};
    b.frame = frame;
    b.len = (uint32_t)flen;
    b.chan_mhz = 5180;
    (void)_csa_handler(nullptr, (data[0] & 2u) ? nullptr : &g_ap, &b);
    free(frame);
    g_rt.run_to(virtual_rt0::now_us() + (1ull << 28));
    notify(WLAN_VDEV_EVT_DOWN);
    return 0;
}
