// libFuzzer target of the MLO manager's host commands (0x48001-0x4800b)
// and of its partner-chip messages (types 31-48 through the soc's receive
// hook), on a device in a two-chip multi-link group (mode 3) with one
// multi-link access point up on vdev 0 and a partner link of chip 1.  The
// first byte picks what the rest is: bit 7 set, a partner message of the
// remaining length (at most one 68-byte slot, in a heap block of exactly
// that length); clear, the command of index (byte % 10) of the group,
// 0x48008 and 0x4800a included, as its TLV stream through the WMI parser.
// Any read past what arrived is a sanitizer finding.  The link state
// machine's home channels resume and suspend at once; the forced-link
// commands pause the vdevs themselves, and those pauses' timers run on a
// virtual "WLAN RT0" clock that moves two seconds after each input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/wmi_dev_fuzz_rig.h"
#include "fuzz/wmi_evt_keep.h"
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_svc.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/platform_mlo.h"
#include "tests/support/mlo_host_cap.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_soc.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_ipc.h"
#include "wlan/resmgr/resmgr_mlo_mgr_sm.h"
#include "wlan/resmgr/resmgr_mlo_mgr_wmi.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[4u << 20];

wlan_ctx *g_dev;
virtual_rt0::Thread g_rt;
const uint8_t kMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x31};

/* The links' home channels resume and suspend at once: the vdev layer's
 * pauses are not what this target drives. */
uint32_t home_chan_done(uint32_t) { return 0; }
const mlo_link_sm_ops k_sm_ops = {home_chan_done, home_chan_done};

void setup()
{
    fuzz_rig::wmi_arenas_set(g_soc_mem, sizeof(g_soc_mem), g_arena0, sizeof(g_arena0));
    if (!g_rt.enter())
        abort();
    fuzz_rig::wmi_link_fresh();
    using namespace mlo_cap_test;
    const wlfw_host_cap_req_msg c = cap_v1(0, 2, 0, {chip(0, 1, 0, 1), chip(1, 1, 1, 1)});
    platform_mlo_host_cap_parse(&c);
    g_dev = fuzz_rig::wmi_dev_create(8);
    (void)mlomgr_init(nullptr, g_dev);
    mlo_link_sm_ops_set(&k_sm_ops);
    mlomgr_hw_link_id_set(0, 0);
    wlan_vdev *v = g_dev->vdev_tbl[0];
    v->vdev_state = WLAN_VDEV_STATE_UP;
    v->ic_opmode = WLAN_IC_OPMODE_AP;
    mlomgr_vdev_mlo_info *info = mlomgr_alloc_vdev_mlo_info(0);
    memcpy(info->mld_addr, kMld, 6);
    info->flags |= WLAN_VDEV_MLO_F_IS_MLO;
    v->mlo_ctx = info;
    mlomgr_link_params p{};
    p.opmode = WLAN_IC_OPMODE_AP;
    memcpy(p.mld_addr, kMld, 6);
    p.link_addr[0] = 2;
    p.flags = MLOMGR_CREATE_F_AP | MLOMGR_CREATE_F_LOCAL;
    mlomgr_ml_link *l = mlomgr_create_link(&p, nullptr);
    info->link = l;
    info->link_info = l;
    info->ml_bss = l != nullptr ? l->ml_bss : nullptr;
    p.vdev_id = 3;
    p.hw_link_id = 1;
    p.flags = MLOMGR_CREATE_F_AP;
    (void)mlomgr_create_link(&p, nullptr);
    /* The hook the set-up installs. */
    wal_soc_get()->mlo_ipc_rx_hook = resmgr_mlomgr_ipc_rx;
}

void complete_sent() { fuzz_rig::wmi_evt_keep::release(); }

const uint32_t k_ids[10] = {0x48001, 0x48002, 0x48003, 0x48004, 0x48005, 0x48006, 0x48007, 0x48008, 0x48009, 0x4800B};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    if (size < 1)
        return 0;
    const uint8_t sel = data[0];
    const size_t body = size - 1;
    if (sel & 0x80) {
        const size_t n = body < 68 ? body : 68;
        uint8_t *m = static_cast<uint8_t *>(malloc(n ? n : 1));
        if (n)
            memcpy(m, data + 1, n);
        resmgr_mlomgr_ipc_rx(nullptr, m, (uint32_t)n);
        free(m);
    } else {
        const uint32_t cmd_id = k_ids[sel % 10u];
        const uint32_t cap = (uint32_t)body + 64u;
        uint8_t *buf = static_cast<uint8_t *>(malloc(cap));
        if (body)
            memcpy(buf, data + 1, body);
        wmi_parsed_ent *tbl = nullptr;
        if (wmi_tlv_parse_cmd(buf, (uint32_t)body, cap, cmd_id, &tbl) == 0 && tbl != nullptr)
            resmgr_mlomgr_wmi_cmd_handler(nullptr, cmd_id, tbl, (uint32_t)body);
        free(buf);
    }
    g_rt.run_to(virtual_rt0::now_us() + 2'000'000ull);
    complete_sent();
    return 0;
}
