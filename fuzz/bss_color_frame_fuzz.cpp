// libFuzzer target of the BSS colour offload's beacon handler: any bytes as
// a received beacon or probe response on the channel of an access point
// and of a station with colour contexts, both detecting collisions and the
// station's listen running, so that every parse path (HE Operation with
// its optional fields, colour change announcements, the own BSS and
// others) is reachable.  The first byte picks the channel (the vdevs' or
// another), the second which of the two is the station's access point;
// the rest is the frame, in a heap block of exactly its length so that any
// read past it is a finding.  A colour change it announces is then run to
// its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_vdev.h"
#include "wlan/beacon/bss_color_offload_int.h"
#include "wlan/offldmgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[2u << 20];

wal_vdev g_wal[2];
wlan_bss_info g_bss[2];
bss_color_ctx *g_ctx[2];
virtual_rt0::Thread g_rt;
const uint8_t kAp[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kOwn[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x61};

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    cmnos_thread_register_foreign(1, "WLAN RT0");
    /* The colour-change timer the frames arm runs on a clock of the
     * target's own. */
    if (!g_rt.enter())
        abort();
    wlan_ctx *dev = wlan_dev_ctx_create();
    dev->res_cfg.num_vdevs = 2;
    wlan_vdev_tbl_init(dev, 2);
    bss_color_offload_init(dev);
    const uint8_t modes[2] = {WLAN_IC_OPMODE_AP, WLAN_IC_OPMODE_STA};
    for (uint32_t i = 0; i < 2; i++) {
        wlan_vdev *v = dev->vdev_tbl[i];
        v->vdev_state = WLAN_VDEV_STATE_ACTIVE | WLAN_VDEV_STATE_UP;
        v->ic_opmode = modes[i];
        v->mac_id = 0;
        v->wal_vdev_ptr = &g_wal[i];
        g_bss[i].chan_mhz = 5180;
        g_bss[i].bcn_intval = 100;
        memcpy(g_bss[i].bssid, i == 0 ? kOwn : kAp, 6);
        v->bss_info = &g_bss[i];
        g_ctx[i] = bss_color_vdev_attach(v);
    }
}

void arm(bss_color_ctx *c)
{
    if (c == nullptr)
        return;
    c->flags |= BSS_COLOR_F_DETECT | BSS_COLOR_F_SCAN_RUNNING | BSS_COLOR_F_OFFLOAD |
                (BSS_COLOR_EVT_COLLISION << BSS_COLOR_F_EVT_TYPE_SHIFT);
    /* A pending change keeps later announcements out: clear it. */
    c->flags &= ~(BSS_COLOR_F_CHG_PENDING | BSS_COLOR_F_AP_DISABLED);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    if (size < 2)
        return 0;
    arm(g_ctx[0]);
    arm(g_ctx[1]);
    memcpy(g_bss[1].bssid, (data[1] & 1u) ? kAp : kOwn, 6);
    const size_t flen = size - 2;
    uint8_t *frame = flen != 0 ? static_cast<uint8_t *>(malloc(flen)) : nullptr;
    if (flen != 0)
        memcpy(frame, data + 2, flen);
    offldmgr_rxbuf b{};
    b.frame = frame;
    b.len = (uint32_t)flen;
    b.chan_mhz = (data[0] & 1u) ? 5180u : 5200u;
    (void)bss_color_nondata_hdlr(nullptr, nullptr, &b);
    free(frame);
    /* A colour change the frame announced takes effect. */
    g_rt.run_to(virtual_rt0::now_us() + (1ull << 32));
    return 0;
}
