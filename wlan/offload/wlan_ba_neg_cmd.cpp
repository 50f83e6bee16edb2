/*
 * The host's block-ack negotiation commands (see wlan_ba_neg_cmd.h).
 */
#include "wlan/offload/wlan_ba_neg_cmd.h"

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/log/wlan_log.h"
#include "types/wmi_ids.h"
#include "wal/blockack.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define BA_CMD_LOG_MODULE 6u
#define BA_CMD_LOG_INFO 3u
/* The peer's association state once associated (assoc_state bits 0-3). */
#define BA_PEER_ASSOCIATED 3u
#define BA_MAX_VDEVS 32u

namespace {

uint32_t g_posted;

const wmi_dispatch_entry k_entries[] = {
    {wlan_ba_neg_cmd, WMI_ADDBA_CLEAR_RESP_CMDID, 0, 0},
    {wlan_ba_neg_cmd, WMI_ADDBA_SEND_CMDID, 0, 0},
    {wlan_ba_neg_cmd, WMI_DELBA_SEND_CMDID, 0, 0},
    {wlan_ba_neg_cmd, WMI_ADDBA_SET_RESP_CMDID, 0, 0},
    {wlan_ba_neg_cmd, WMI_SEND_SINGLEAMSDU_CMDID, 0, 0},
};
wmi_dispatch_tbl g_tbl = {
    nullptr,
    0,
    0xFFFFFF,
    sizeof k_entries / sizeof k_entries[0],
    k_entries,
    WMI_EXEC_MODE_INLINE,
};

}  // namespace

void wlan_ba_neg_cmd(void *, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t)
{
    const wmi_tlv_view v = wmi_tlv_view_of(tlvs);
    if (v.p == nullptr)
        return;
    const uint32_t vdev_id = wmi_tlv_view_word(v, 4);
    const uint32_t mac_w[2] = {wmi_tlv_view_word(v, 8), wmi_tlv_view_word(v, 12)};
    const uint32_t tid = wmi_tlv_view_word(v, 16), value2 = wmi_tlv_view_word(v, 20), value3 = wmi_tlv_view_word(v, 24);
    wlan_vdev *vdev = vdev_id < BA_MAX_VDEVS ? wlan_vdev_get(vdev_id) : nullptr;
    if (vdev == nullptr)
        return;
    uint8_t mac[6];
    wlan_wmi_mac_addr_from_wmi(mac_w, mac);
    wlan_peer *peer = wlan_find_peer(vdev, mac);
    if (peer == nullptr || peer == vdev->bss_peer || peer->wal_peer_ptr == nullptr ||
        (peer->state & WLAN_PEER_ST_DEL_IN_PROG) != 0 || (peer->assoc_state & 0xFu) != BA_PEER_ASSOCIATED ||
        (peer->peer_flags & WLAN_BA_PEER_F_QOS) == 0 || (peer->peer_flags & WLAN_BA_PEER_F_HT) == 0)
        return;
    if ((peer->peer_flags & WLAN_BA_PEER_F_AUTH) == 0 && cmd_id != WMI_ADDBA_CLEAR_RESP_CMDID)
        return;
    uint32_t kind, t = 0, value = 0, initiator = 0, status = 0;
    switch (cmd_id) {
    case WMI_ADDBA_CLEAR_RESP_CMDID: kind = 0; break;
    case WMI_ADDBA_SEND_CMDID: kind = 1, t = tid; break;
    case WMI_DELBA_SEND_CMDID: kind = 2, t = tid, value = value2, initiator = value3; break;
    case WMI_ADDBA_SET_RESP_CMDID: kind = 3, status = value2; break;
    case WMI_SEND_SINGLEAMSDU_CMDID:
        if ((peer->peer_flags & WLAN_BA_PEER_F_BAR) == 0)
            return;
        kind = 4, t = tid;
        break;
    default: return;
    }
    WLAN_LOG(BA_CMD_LOG_MODULE, BA_CMD_LOG_INFO, "BA host request kind %d tid %d vdev %d", kind, t, vdev_id);
    g_posted +=
        wal_ba_host_req_post(peer->wal_peer_ptr, kind, t & 0xFFu, value & 0xFFu, initiator & 0xFFu, status & 0xFFu);
}

void wlan_ba_neg_wmi_register(void) { wmi_register_dispatch_table(&g_tbl); }
const wmi_dispatch_tbl *wlan_ba_neg_wmi_tbl_get(void) { return &g_tbl; }
uint32_t wlan_ba_neg_posted(void) { return g_posted; }
