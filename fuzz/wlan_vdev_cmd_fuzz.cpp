// libFuzzer target of the vdev command table: any bytes as the fixed part
// of a vdev command, for any command id of the table (or any other id),
// and any vdev parameter id and value on vdevs of every operating mode.
// The first 2 bytes pick the command ({table index or raw id, flags}); the
// rest is the fixed part, in a heap block of exactly its length behind a
// TLV header that tells that length, as the WMI parser leaves it, in a
// table of the parser's capacity whose other entries are empty.  Host
// vdev ids must only ever reach the table through the checked lookup.
// The harness thread is "WLAN RT0" with a timer list of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_vdev.h"
#include "wlan/beacon/wlan_quiet_ie_sta.h"
#include "wlan/beacon/wlan_quiet_ie_sta_testing.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[2u << 20];

constexpr uint32_t kVdevs = 4;
wlan_ctx *g_dev;
wal_vdev g_wal[kVdevs];
wlan_bss_info g_bss;

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    /* "WLAN RT0" with a timer list, as the quiet period arms its timer. */
    static virtual_rt0::Thread rt;
    if (!rt.enter())
        abort();
    g_dev = wlan_dev_ctx_create();
    g_dev->res_cfg.num_vdevs = kVdevs;
    wlan_vdev_tbl_init(g_dev, kVdevs);
    g_bss.bcn_intval = 0xFFFF;
    /* Vdevs 0-2 created (IBSS, STA, AP), vdev 3 free. */
    for (uint32_t i = 0; i < kVdevs; i++) {
        wlan_vdev *v = g_dev->vdev_tbl[i];
        g_wal[i].vdev_id = i;
        g_wal[i].vdev_type = i == 1 ? WAL_VDEV_TYPE_STA : WAL_VDEV_TYPE_AP;
        v->wal_vdev_ptr = &g_wal[i];
        v->bss_info = &g_bss;
        if (i < 3) {
            v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
            v->ic_opmode = (uint8_t)i;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    /* Each input starts without a quiet period or a listed timer. */
    wlan_quiet_ie_sta_reset();
    if (size < 2)
        return 0;
    const wmi_dispatch_tbl *t = wlan_vdev_wmi_tbl_get();
    uint32_t cmd_id = t->entries[data[0] % t->count].cmd_id;
    if (data[1] & 0x80)
        cmd_id = 0x5000u | data[0];
    /* Create and delete change the table's records; the vdev manager's own
     * fuzzing covers them. */
    if (cmd_id == 0x5001 || cmd_id == 0x5002)
        return 0;

    const size_t body = size - 2;
    uint8_t *tlv = static_cast<uint8_t *>(malloc(4 + body));
    const uint32_t hdr = (0x40u << 16) | (uint32_t)(body & 0xFFFFu);
    memcpy(tlv, &hdr, 4);
    memcpy(tlv + 4, data + 2, body);
    /* The parser hands a handler a table of its capacity, the entries of
     * the command's definition zeroed and the fixed part first. */
    wmi_parsed_ent ent[WMI_TLV_PARSED_CAPACITY] = {};
    ent[0] = {(data[1] & 0x40) ? nullptr : tlv, 1, 0};
    wlan_vdev_wmi_dispatch(nullptr, cmd_id, (data[1] & 0x20) ? nullptr : ent, (uint32_t)(4 + body));

    /* The parameters directly, on every vdev. */
    if (body >= 8) {
        uint32_t id, value;
        memcpy(&id, data + 2, 4);
        memcpy(&value, data + 6, 4);
        id = (data[1] & 1) ? (0x8000u | (id & 0x1F)) : (id & 0xFF);
        wlan_vdev_set_param(g_dev->vdev_tbl[data[1] % kVdevs], id, value);
    }
    free(tlv);
    return 0;
}
