// libFuzzer target of the resource manager's WMI commands (0x21001-0x21003):
// any bytes as the command's TLV stream, through the WMI TLV parser into the
// resource manager's handler, on a device with one MAC, two home channels
// (2412 and 5180 MHz) and dynamic scheduling running.  The first byte picks
// the command (low two bits: one of the three, or with bit 2 any id of the
// 0x21000 range) and the device flags the handler reads (bit 3 pdev ids
// 1-based, bit 4 one scheduler for every MAC, bit 5 host quotas disabled);
// bit 6 hands the bytes to the handler as a bare fixed part instead, as a
// direct caller could.  The stream lies in a heap block of exactly its
// capacity, so any read past what the host sent is a sanitizer finding.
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
#include "wal/wal_pdev.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_dyn_sch.h"
#include "wlan/resmgr/resmgr_ocm.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/resmgr/resmgr_wmi.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/wlan_dev.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[4u << 20];

wlan_ctx *g_dev;
wal_pdev g_wal;
resmgr *g_rm;
cmnos_thread_blk g_blk;
resmgr_vc_chan_param g_chans[2];
uint64_t still_clock() { return 0; }
uint64_t us_ticks(uint64_t us) { return us; }
void no_wake(cmnos_thread_blk *, uint64_t) {}
void no_stop(cmnos_thread_blk *) {}

void add_home(uint32_t i, uint16_t mhz)
{
    g_chans[i].chan_mhz = mhz;
    g_chans[i].band_center_freq1 = mhz;
    resmgr_vc_link_param p{&g_wal, nullptr, nullptr, 0};
    resmgr_vc_link_attr a{};
    a.options = RESMGR_VC_ATTR_NO_PROG;
    a.chan = &g_chans[i];
    if (resmgr_vc_link_create(g_rm->vcm, i + 1, &p, nullptr, &a) == nullptr)
        abort();
}

void setup()
{
    fuzz_rig::wmi_arenas_set(g_soc_mem, sizeof(g_soc_mem), g_arena0, sizeof(g_arena0));
    cmnos_thread_register_foreign(1, "WLAN RT0");
    fuzz_rig::wmi_link_fresh();
    g_dev = fuzz_rig::wmi_dev_create();
    g_dev->pdevs[0]->wal_dev = &g_wal;
    g_dev->pdevs[0]->band_cap = 0x3;
    g_dev->res_cfg.num_vdevs = 8;
    g_blk.thread_id = 1;
    g_blk.name = "WLAN RT0";
    g_blk.timers.wake_at = no_wake;
    g_blk.timers.now = still_clock;
    g_blk.timers.stop = no_stop;
    g_blk.timers.us_to_ticks = us_ticks;
    resmgr_wmi_init(g_dev);
    g_rm = resmgr_create(g_dev, 8);
    g_rm->ocm->dyn_sch[0]->timer_blk = &g_blk;
    g_rm->ocm->ocs[0]->timer_blk = &g_blk;
    add_home(0, 2412);
    add_home(1, 5180);
}

/* Gives every event sent back to the transport, as HTC would. */
void complete_sent() { fuzz_rig::wmi_evt_keep::release(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    if (size < 1)
        return 0;
    const uint8_t sel = data[0];
    uint32_t cmd_id = WMI_RESMGR_DYN_SCH_ENABLE_CMDID + (sel & 3u) % 3u;
    if (sel & 0x04)
        cmd_id = 0x21000u | (sel & 3u);
    g_dev->resmgr_flags = ((sel & 0x08) ? WLAN_DEV_RESMGR_F_PDEV_ID_1BASED : 0u) |
                          ((sel & 0x10) ? WLAN_DEV_RESMGR_F_SINGLE_SCHED : 0u) |
                          ((sel & 0x20) ? WLAN_DEV_RESMGR_F_HOST_QUOTA_DIS : 0u);
    const size_t body = size - 1;
    /* The minimum quota the host may set drifts only through the firmware;
     * keep the configuration as module init left it. */
    g_rm->cfg->min_quota = 20;

    if (sel & 0x40) {
        uint8_t *tlv = static_cast<uint8_t *>(malloc(4 + body));
        const uint32_t hdr = (1042u << 16) | (uint32_t)(body & 0xFFFFu);
        memcpy(tlv, &hdr, 4);
        if (body)
            memcpy(tlv + 4, data + 1, body);
        wmi_parsed_ent ent[2] = {{tlv, 1, 0}, {nullptr, 0, 0}};
        resmgr_wmi_cmd_handler(nullptr, cmd_id, ent, (uint32_t)(4 + body));
        free(tlv);
    } else {
        /* Room for the parser to pad short structures. */
        const uint32_t cap = (uint32_t)body + 64u;
        uint8_t *buf = static_cast<uint8_t *>(malloc(cap));
        if (body)
            memcpy(buf, data + 1, body);
        wmi_parsed_ent *tbl = nullptr;
        if (wmi_tlv_parse_cmd(buf, (uint32_t)body, cap, cmd_id, &tbl) == 0 && tbl != nullptr)
            resmgr_wmi_cmd_handler(nullptr, cmd_id, tbl, (uint32_t)body);
        free(buf);
    }
    complete_sent();
    return 0;
}
