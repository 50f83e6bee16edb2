// libFuzzer target of the host's TWT commands (0x3E001-0x3E00C), the
// scheduler's TWT completions (message 104) and the received TWT action
// frames, on a device with an access-point vdev (0, on 5180 MHz, with its
// TWT context), a station vdev (1) and a free slot (2).  The first byte
// picks what the rest is: bits 0-3 the command (0-9 in id order), bit 4
// the command's bytes as a TLV stream through the WMI TLV parser (else a
// bare fixed part), bit 5 a completion message instead, bit 6 an action
// frame instead (802.11 header first), bit 7 events suppressed.  The
// requests the commands post are checked against the record and dropped.
// Every input lies in a heap block of exactly its length (the parser's
// stream: of its capacity), so a read past it is a sanitizer finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/wmi_dev_fuzz_rig.h"
#include "fuzz/wmi_evt_keep.h"
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_svc.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "sched/twt_ap.h"
#include "types/wmi_ids.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_twt.h"
#include "wlan/wlan_twt_ap.h"
#include "wlan/wlan_twt_ap_testing.h"
#include "wlan/wlan_vdev.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[4u << 20];

wlan_ctx *g_dev;
wal_pdev g_wal;
wal_vdev g_wv[3];
wal_peer g_wp;
wlan_peer g_peer;
wlan_bss_info g_bss;

const uint32_t k_cmds[] = {WMI_TWT_ENABLE_CMDID,
                           WMI_TWT_DISABLE_CMDID,
                           WMI_TWT_ADD_DIALOG_CMDID,
                           WMI_TWT_DEL_DIALOG_CMDID,
                           WMI_TWT_PAUSE_DIALOG_CMDID,
                           WMI_TWT_RESUME_DIALOG_CMDID,
                           WMI_TWT_BTWT_INVITE_STA_CMDID,
                           WMI_TWT_BTWT_REMOVE_STA_CMDID,
                           WMI_TWT_NUDGE_DIALOG_CMDID,
                           WMI_TWT_VDEV_CONFIG_CMDID};

uint32_t sink(const twt_ap_event *e, uint32_t len)
{
    /* A request names a kind of the service and fits its record. */
    if (e == nullptr || len < TWT_AP_EVT_HDR_BYTES || len > sizeof(twt_ap_event) || e->kind >= TWT_AP_EVT_KINDS)
        abort();
    return 0;
}

void setup()
{
    fuzz_rig::wmi_arenas_set(g_soc_mem, sizeof(g_soc_mem), g_arena0, sizeof(g_arena0));
    cmnos_thread_register_foreign(2, "WLAN BE");
    fuzz_rig::wmi_link_fresh();
    g_dev = fuzz_rig::wmi_dev_create(3);
    g_dev->pdevs[0]->wal_dev = &g_wal;
    wlan_twt_ap_init(g_dev);
    twt_ap_ops_get()->post_event = sink;
    for (uint32_t i = 0; i < 2; i++) {
        wlan_vdev *v = g_dev->vdev_tbl[i];
        v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
        v->ic_opmode = i == 0 ? WLAN_IC_OPMODE_AP : WLAN_IC_OPMODE_STA;
        v->mac_id = 0;
        g_wv[i].vdev_id = i;
        v->wal_vdev_ptr = &g_wv[i];
    }
    g_bss.chan_mhz = 5180;
    g_bss.bcn_intval = 100;
    g_dev->vdev_tbl[0]->bss_info = &g_bss;
    wlan_twt_ap_vdev_mark(0, 1);
    g_peer.vdev = g_dev->vdev_tbl[0];
    g_peer.wal_peer_ptr = &g_wp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    if (size < 1)
        return 0;
    const uint8_t sel = data[0];
    const size_t body = size - 1;
    wlan_twt_pdev_ctx *c = wlan_twt_ap_ctx();
    c->flags =
        (uint16_t)((c->flags & ~WLAN_TWT_PDEV_F_EVT_SUPPRESS) | ((sel & 0x80) ? WLAN_TWT_PDEV_F_EVT_SUPPRESS : 0u));
    uint8_t *buf = static_cast<uint8_t *>(malloc(body + 64u));
    if (body)
        memcpy(buf, data + 1, body);
    if (sel & 0x40) {
        uint8_t *f = static_cast<uint8_t *>(malloc(body ? body : 1));
        memcpy(f, buf, body);
        (void)wlan_twt_action_frame_handler(g_dev->vdev_tbl[0], &g_peer, f, (uint32_t)body);
        free(f);
    } else if (sel & 0x20) {
        uint8_t *m = static_cast<uint8_t *>(malloc(body ? body : 1));
        memcpy(m, buf, body);
        wlan_twt_ap_complete(nullptr, m, (uint16_t)(body > 0xFFFF ? 0xFFFF : body));
        free(m);
    } else {
        const uint32_t cmd_id = k_cmds[(sel & 0x0F) % 10u];
        if (sel & 0x10) {
            wmi_parsed_ent *tbl = nullptr;
            if (wmi_tlv_parse_cmd(buf, (uint32_t)body, (uint32_t)body + 64u, cmd_id, &tbl) == 0 && tbl != nullptr)
                wlan_twt_wmi_handler(nullptr, cmd_id, tbl, (uint32_t)body);
        } else {
            uint8_t *tlv = static_cast<uint8_t *>(malloc(4 + body));
            const uint32_t hdr = (0x2D5u << 16) | (uint32_t)(body & 0xFFFFu);
            memcpy(tlv, &hdr, 4);
            if (body)
                memcpy(tlv + 4, buf, body);
            wmi_parsed_ent ent[2] = {{tlv, 1, 0}, {nullptr, 0, 0}};
            wlan_twt_wmi_handler(nullptr, cmd_id, ent, (uint32_t)(4 + body));
            free(tlv);
        }
    }
    free(buf);
    fuzz_rig::wmi_evt_keep::release();
    return 0;
}
