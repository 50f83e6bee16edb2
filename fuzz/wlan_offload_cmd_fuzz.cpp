// libFuzzer target of the host's DFS switches (0xA001-0xA008), the
// regulatory country selection (0x3A004) and the block-ack negotiation
// commands (0x8001-0x8006), on a device with an access-point vdev (0) and
// a station vdev (1).  The first byte picks what the rest is: bits 0-4 the
// command (in the order of k_cmds, modulo its length), bit 5 the command's
// bytes as a TLV stream through the WMI TLV parser (else the rest is the
// first TLV's value, its header made here), and the handler is the one the
// command's dispatch table names.  Every input lies in a heap block of
// exactly its length (the parser's stream: of its capacity), so a read
// past it is a sanitizer finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/wmi_dev_fuzz_rig.h"
#include "fuzz/wmi_evt_keep.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/cmnos/cmnos_thread.h"
#include "types/wmi_ids.h"
#include "wlan/offload/wlan_ba_neg_cmd.h"
#include "wlan/offload/wlan_dfs_phyerr_offload.h"
#include "wlan/offload/wlan_regdb_offload.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[4u << 20];

wlan_ctx *g_dev;

const uint32_t k_cmds[] = {WMI_PDEV_DFS_ENABLE_CMDID,
                           WMI_PDEV_DFS_DISABLE_CMDID,
                           WMI_DFS_PHYERR_FILTER_ENA_CMDID,
                           WMI_DFS_PHYERR_FILTER_DIS_CMDID,
                           WMI_PDEV_DFS_PHYERR_OFFLOAD_ENABLE_CMDID,
                           WMI_PDEV_DFS_PHYERR_OFFLOAD_DISABLE_CMDID,
                           WMI_PDEV_DFS_PHYERR_OFFLOAD_DISABLE_CMDID + 1u,
                           WMI_PDEV_DFS_PHYERR_OFFLOAD_DISABLE_CMDID + 2u,
                           WMI_SET_INIT_COUNTRY_CMDID,
                           WMI_ADDBA_CLEAR_RESP_CMDID,
                           WMI_ADDBA_SEND_CMDID,
                           WMI_ADDBA_SEND_CMDID + 1u,
                           WMI_DELBA_SEND_CMDID,
                           WMI_ADDBA_SET_RESP_CMDID,
                           WMI_SEND_SINGLEAMSDU_CMDID};
constexpr uint32_t k_ncmds = sizeof k_cmds / sizeof k_cmds[0];

/* The handler the tables name for cmd_id (null: none). */
wmi_cmd_handler_t handler_of(uint32_t cmd_id)
{
    const wmi_dispatch_tbl *tbls[] = {wlan_dfs_wmi_tbl_get(), wlan_regdb_wmi_tbl_get(), wlan_ba_neg_wmi_tbl_get()};
    for (const wmi_dispatch_tbl *t : tbls)
        for (uint32_t i = 0; t != nullptr && i < t->count; i++)
            if (t->entries[i].cmd_id == cmd_id)
                return t->entries[i].handler;
    return nullptr;
}

void setup()
{
    fuzz_rig::wmi_arenas_set(g_soc_mem, sizeof(g_soc_mem), g_arena0, sizeof(g_arena0));
    cmnos_thread_register_foreign(2, "WLAN BE");
    fuzz_rig::wmi_link_fresh();
    g_dev = fuzz_rig::wmi_dev_create(3);
    for (uint32_t i = 0; i < 2; i++) {
        wlan_vdev *v = g_dev->vdev_tbl[i];
        v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
        v->ic_opmode = i == 0 ? WLAN_IC_OPMODE_AP : WLAN_IC_OPMODE_STA;
        v->mac_id = 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    if (size < 1 || size > 0xFFFF)
        return 0;
    const uint8_t sel = data[0];
    const size_t body = size - 1;
    const uint32_t cmd_id = k_cmds[(sel & 0x1Fu) % k_ncmds];
    const wmi_cmd_handler_t h = handler_of(cmd_id);
    if (sel & 0x20) {
        uint8_t *buf = static_cast<uint8_t *>(malloc(body + 64u));
        if (body)
            memcpy(buf, data + 1, body);
        wmi_parsed_ent *tbl = nullptr;
        if (wmi_tlv_parse_cmd(buf, (uint32_t)body, (uint32_t)body + 64u, cmd_id, &tbl) == 0 && tbl != nullptr &&
            h != nullptr)
            h(nullptr, cmd_id, tbl, (uint32_t)body);
        free(buf);
    } else if (h != nullptr) {
        uint8_t *tlv = static_cast<uint8_t *>(malloc(4 + body));
        const uint32_t hdr = (0x425u << 16) | (uint32_t)body;
        memcpy(tlv, &hdr, 4);
        if (body)
            memcpy(tlv + 4, data + 1, body);
        wmi_parsed_ent ent[2] = {{tlv, 1, 0}, {nullptr, 0, 0}};
        h(nullptr, cmd_id, ent, (uint32_t)(4 + body));
        free(tlv);
    }
    fuzz_rig::wmi_evt_keep::release();
    return 0;
}
