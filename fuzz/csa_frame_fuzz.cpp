// libFuzzer target of the station channel-switch offload's frame hook: any
// bytes as a beacon or action frame from the station's access point, with
// the offload enabled and the vdev up; the first byte picks the vdev's
// state (idle, or an announcement being processed) and whether the frame
// comes through the access point's peer or none; the rest is the frame,
// in a heap block of exactly its length so that any read past it is a
// finding.  Another bit makes the station link 0 of a station MLD whose
// partner links are a local vdev (link 1) and a link on standby (link 2),
// so that the Basic Multi-Link element's per-STA profiles are read; one
// more keeps the local partner link on its way to another state, so that
// the multi-link lock stays queued until its wait runs out.  The switch
// timer, the lock's wait and the answer wait then run to their end.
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
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[2u << 20];

wal_vdev g_wal, g_wal0;
wlan_bss_info g_bss, g_bss0;
wlan_peer g_ap, g_ap0;
csa_dev_ctx *g_ctx;
mlomgr_vdev_mlo_info *g_ml;
mlomgr_ml_link *g_partner;
wlan_scan_sch g_sch;
virtual_rt0::Thread g_rt;
const uint8_t kAp[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kAp1[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x56};
const uint8_t kMld[6] = {0x02, 0x5a, 0x4d, 0x4c, 0x44, 0x01};

/* A station link of kMld on hardware link hw (local: of vdev vdev_id)
 * with IEEE link id ieee. */
mlomgr_ml_link *ml_link(uint8_t vdev_id, uint8_t hw, uint8_t ieee, bool local)
{
    mlomgr_link_params p{};
    p.vdev_id = vdev_id;
    p.opmode = WLAN_IC_OPMODE_STA;
    p.hw_link_id = hw;
    memcpy(p.mld_addr, kMld, 6);
    p.flags = local ? MLOMGR_CREATE_F_LOCAL : 0u;
    mlomgr_ml_link *l = mlomgr_create_link(&p, nullptr);
    if (l == nullptr)
        abort();
    mlomgr_link_prop e{};
    e.ieee_link_id = ieee;
    (void)mlomgr_set_link_props(l->ml_bss, l->link_id, &e);
    l->current = l->target = 1;
    return l;
}

mlomgr_vdev_mlo_info *ml_info(uint32_t vdev_id, mlomgr_ml_link *l)
{
    mlomgr_vdev_mlo_info *info = mlomgr_alloc_vdev_mlo_info(vdev_id);
    if (info == nullptr)
        abort();
    memcpy(info->mld_addr, kMld, 6);
    info->flags |= WLAN_VDEV_MLO_F_IS_MLO;
    info->link = l;
    info->ml_bss = l->ml_bss;
    return info;
}

/* v as an up station vdev on 5180 MHz whose BSS peer is the access point
 * ap at address mac. */
wlan_vdev *sta_vdev(wlan_vdev *v, wal_vdev *wal, wlan_bss_info *bss, wlan_peer *ap, const uint8_t mac[6])
{
    v->vdev_state = WLAN_VDEV_STATE_ACTIVE | WLAN_VDEV_STATE_UP;
    v->ic_opmode = WLAN_IC_OPMODE_STA;
    v->wal_vdev_ptr = wal;
    bss->chan_mhz = 5180;
    bss->bcn_intval = 100;
    memcpy(bss->bssid, mac, 6);
    v->bss_info = bss;
    memcpy(ap->mac, mac, 6);
    ap->vdev = v;
    v->bss_peer = ap;
    return v;
}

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
    (void)mlomgr_init(nullptr, dev);
    wlan_vdev *v0 = sta_vdev(dev->vdev_tbl[0], &g_wal0, &g_bss0, &g_ap0, kAp1);
    if (csa_vdev_create(v0) == nullptr)
        abort();
    wlan_vdev *v = sta_vdev(dev->vdev_tbl[1], &g_wal, &g_bss, &g_ap, kAp);
    g_ctx = csa_vdev_create(v);
    if (g_ctx == nullptr)
        abort();
    mlomgr_ml_link *own = ml_link(1, 0, 0, true);
    g_partner = ml_link(0, 1, 1, true);
    v0->mlo_ctx = ml_info(0, g_partner);
    (void)ml_link(20, 2, 2, false);
    g_ml = ml_info(1, own);
}

void notify(uint32_t code)
{
    wlan_vdev_event ev{};
    ev.code = code;
    wlan_vdev_event_notify(g_ap.vdev, &ev);
    wlan_vdev_event_notify(g_ap0.vdev, &ev);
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
    g_ap.vdev->mlo_ctx = (data[0] & 4u) ? g_ml : nullptr;
    g_partner->current = (data[0] & 8u) ? 0 : 1;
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
    g_partner->current = 1;
    notify(WLAN_VDEV_EVT_DOWN);
    return 0;
}
