/*
 * The peer WMI commands: the command table and its dispatcher, peer
 * create and delete, and their response events.
 *
 * Everything here runs on "WLAN RT0".  The command fields come from the
 * host and are checked before use: a short fixed part is read as zeros
 * past what the host sent, a vdev id is range-checked before it indexes
 * anything, and the peer type is limited to the types the host may
 * create.
 */
#include <cstring>

#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/rtt/wlan_cfr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_peer_assoc.h"
#include "wlan/wlan_peer_wmi.h"

#define WLAN_PEER_LOG_MODULE 21u
#define WLAN_PEER_LOG_INFO 1u
#define WLAN_PEER_LOG_ERR 5u

/* Multi-link TLV flags of the create command. */
#define WLAN_PEER_CREATE_ML_PEER (1u << 0)
#define WLAN_PEER_CREATE_ML_BRIDGE (1u << 10)
/* Multi-link TLV flag of the delete command (word at +8). */
#define WLAN_PEER_DELETE_ML_FLAG (1u << 13)

/* Host peer types at and above this value are the firmware's own. */
#define WLAN_PEER_HOST_TYPE_LIMIT 0x80u

/* ---- table --------------------------------------------------------------------------- */

#define E(id) {wlan_peer_wmi_dispatch, (id), 0, 0}
static const wmi_dispatch_entry wlan_peer_wmi_entries[WLAN_PEER_WMI_CMDS] = {
    E(WMI_PEER_CREATE_CMDID),
    E(WMI_PEER_DELETE_CMDID),
    E(WMI_PEER_FLUSH_TIDS_CMDID),
    E(WMI_PEER_SET_PARAM_CMDID),
    E(WMI_PEER_ASSOC_CMDID),
    E(WMI_PEER_ADD_WDS_ENTRY_CMDID),
    E(WMI_PEER_REMOVE_WDS_ENTRY_CMDID),
    E(WMI_PEER_MCAST_GROUP_CMDID),
    E(WMI_PEER_6009_CMDID),
    E(WMI_PEER_QUERY_CMDID),
    E(WMI_PEER_600B_CMDID),
    E(WMI_PEER_UPDATE_WDS_ENTRY_CMDID),
    E(WMI_PEER_SILENT_CREATE_CMDID),
    E(WMI_PEER_SA_TX_ANTENNA_CMDID),
    E(WMI_PEER_SA_TRAINING_CMDID),
    E(WMI_PEER_SA_CONFIG_CMDID),
    E(WMI_PEER_TID_DEBUG_CMDID),
    E(WMI_PEER_CFR_CAPTURE_CMDID),
    E(WMI_PEER_CHAN_WIDTH_SWITCH_CMDID),
    E(WMI_PEER_TX_PN_REQUEST_CMDID),
    E(WMI_PEER_UNMAP_RESPONSE_CMDID),
    E(WMI_PEER_WAL_SETTING_CMDID),
    E(WMI_PEER_PPE_DS_CMDID),
    E(WMI_PEER_WAL_VALUE_CMDID),
    E(WMI_PEER_RX_PN_REQUEST_CMDID),
    E(WMI_PEER_TWT_FLUSH_POLICY_CMDID),
    E(WMI_PEER_SCHED_MODE_DISABLE_CMDID),
    E(WMI_PEER_BULK_SET_CMDID),
};
#undef E

static wmi_dispatch_tbl wlan_peer_wmi_tbl = {
    nullptr, 0, 0xFFFF, WLAN_PEER_WMI_CMDS, wlan_peer_wmi_entries, WMI_EXEC_MODE_INLINE,
};

wmi_dispatch_tbl *wlan_peer_wmi_tbl_get(void)
{
    return &wlan_peer_wmi_tbl;
}

void wlan_peer_wmi_register(wlan_ctx *dev)
{
    (void)dev;
    wmi_register_dispatch_table(&wlan_peer_wmi_tbl);
}

void wlan_peer_init(wlan_ctx *dev)
{
    static const uint32_t services[] = {79, 92, 396};
    for (uint32_t svc : services)
        wlan_wmi_service_set(dev, svc);
    cmnos_thread_msg_handler_set(WAL_PEER_DEL_CONF_MSG, wlan_peer_delete_conf_msg_hdlr, nullptr);
    cmnos_thread_msg_data_handler_set(WLAN_PEER_ASSOC_CONF_MSG_ID, wlan_peer_assoc_conf_msg_hdlr, nullptr);
    cmnos_thread_msg_data_handler_set(WLAN_PEER_MSG_DEAUTH_UNKNOWN, wlan_peer_deauth_unknown_hdr_msg, nullptr);
    wlan_peer_wmi_register(dev);
}

void wlan_peer_wmi_dispatch(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx;
    if (cmd_id < 0x6001u || cmd_id > 0x6025u)
        return;
    WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_INFO, "PEER_BULK_SET_CMDID received CMDID:%d", cmd_id);
    switch (cmd_id) {
    case WMI_PEER_CREATE_CMDID: wlan_peer_create_cmd_hdlr(tlvs, len); return;
    case WMI_PEER_DELETE_CMDID: wlan_peer_delete_cmd_hdlr(tlvs, len); return;
    case WMI_PEER_FLUSH_TIDS_CMDID: wlan_peer_flush_tids_cmd(tlvs); return;
    case WMI_PEER_SET_PARAM_CMDID: wlan_peer_set_param_cmd(tlvs); return;
    case WMI_PEER_ASSOC_CMDID: wlan_peer_assoc(tlvs, len); return;
    case WMI_PEER_ADD_WDS_ENTRY_CMDID:
    case WMI_PEER_UPDATE_WDS_ENTRY_CMDID: wlan_peer_wds_cmd(tlvs, cmd_id); return;
    case WMI_PEER_REMOVE_WDS_ENTRY_CMDID: wlan_peer_remove_wds_cmd(tlvs); return;
    case WMI_PEER_MCAST_GROUP_CMDID: wlan_peer_mcast_group_cmd(tlvs); return;
    case WMI_PEER_QUERY_CMDID: wlan_peer_query_cmd(tlvs); return;
    case WMI_PEER_SILENT_CREATE_CMDID: wlan_peer_silent_create_cmd(tlvs); return;
    case WMI_PEER_SA_TX_ANTENNA_CMDID:
    case WMI_PEER_SA_TRAINING_CMDID:
    case WMI_PEER_SA_CONFIG_CMDID: wlan_peer_sa_cmd(tlvs, cmd_id); return;
    case WMI_PEER_TID_DEBUG_CMDID: wlan_peer_tid_debug_dump(tlvs); return;
    case WMI_PEER_CFR_CAPTURE_CMDID: (void)wlan_peer_cfr_capture_cmd(tlvs); return;
    case WMI_PEER_CHAN_WIDTH_SWITCH_CMDID: wlan_peer_chan_width_switch_cmd(tlvs); return;
    case WMI_PEER_TX_PN_REQUEST_CMDID: wlan_peer_tx_pn_request_hdlr(tlvs); return;
    case WMI_PEER_UNMAP_RESPONSE_CMDID: wlan_peer_unmap_response_cmd(tlvs); return;
    case WMI_PEER_WAL_SETTING_CMDID:
    case WMI_PEER_PPE_DS_CMDID:
    case WMI_PEER_WAL_VALUE_CMDID: wlan_peer_wal_cmd(tlvs, cmd_id); return;
    case WMI_PEER_RX_PN_REQUEST_CMDID: wlan_peer_rx_pn_request_hdlr(tlvs); return;
    case WMI_PEER_TWT_FLUSH_POLICY_CMDID: wlan_peer_twt_flush_policy_cmd(tlvs); return;
    case WMI_PEER_SCHED_MODE_DISABLE_CMDID: wlan_peer_sched_mode_disable_hdlr(tlvs); return;
    case WMI_PEER_BULK_SET_CMDID: wlan_peer_bulk_set_cmd(tlvs); return;
    /* 0x6009 and 0x600b carry nothing that is read; the capture
     * parameters (0x601a) have no capture engine to go to in this image. */
    default: return;
    }
}

/* ---- command fields ------------------------------------------------------------------ */

/* The fixed part of a command: its header and the bytes the host sent. */
struct peer_cmd_view {
    const uint8_t *p;
    uint32_t bytes;
};

static bool peer_cmd_view_get(const wmi_parsed_ent *tlvs, peer_cmd_view *v)
{
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return false;
    v->p = static_cast<const uint8_t *>(tlvs[0].value);
    v->bytes = (uint32_t)v->p[0] | (uint32_t)v->p[1] << 8;
    return true;
}

/* The word at off after the header; 0 past what the host sent. */
static uint32_t peer_cmd_word(const peer_cmd_view *v, uint32_t off)
{
    return off + 4 <= v->bytes ? wmi_le32_get(v->p + 4 + off) : 0;
}

/* Whether the parser fills a second entry for the command: the parsed
 * table is cleared only up to the definition's field count, so an entry
 * past it may still describe an earlier command. */
static bool peer_cmd_has_ml_field(uint32_t cmd_id)
{
    wmi_tlv_field_desc d;
    return wmi_tlv_def_find(WMI_TLV_DEFS_CMDS, cmd_id, &d) == 0 && d.field_count > 1;
}

/* The word at off after the header of the first multi-link record, if any. */
static bool peer_cmd_ml_word(const wmi_parsed_ent *tlvs, uint32_t off, uint32_t *out)
{
    *out = 0;
    if (tlvs[1].value == nullptr || tlvs[1].count == 0)
        return false;
    const uint8_t *e = static_cast<const uint8_t *>(tlvs[1].value);
    const uint32_t bytes = wmi_le32_get(e) & 0xFFFFu;
    if (off + 4 > bytes)
        return true;
    *out = wmi_le32_get(e + 4 + off);
    return true;
}

/* The first word of the first multi-link record that follows the fixed
 * part in the command's TLV stream (len bytes from the fixed part's
 * header on); the create definition has no entry for it.  0 when there is
 * none or it is cut short. */
static uint32_t peer_cmd_stream_ml_word(const peer_cmd_view *v, uint32_t len)
{
    const uint32_t at = 4 + v->bytes;
    if (len < at + 4)
        return 0;
    const uint32_t hdr = wmi_le32_get(v->p + at);
    const uint32_t alen = hdr & 0xFFFFu;
    if ((hdr >> 16) != WMI_TLV_TAG_ARRAY_STRUC || alen > len - at - 4 || alen < 8)
        return 0;
    const uint32_t rec_len = wmi_le32_get(v->p + at + 4) & 0xFFFFu;
    if (rec_len < 4)
        return 0;
    return wmi_le32_get(v->p + at + 8);
}

static void words_to_mac(uint32_t lo, uint32_t hi, uint8_t mac[6])
{
    for (int i = 0; i < 4; i++)
        mac[i] = (uint8_t)(lo >> (8 * i));
    mac[4] = (uint8_t)hi;
    mac[5] = (uint8_t)(hi >> 8);
}

/* ---- events ---------------------------------------------------------------------------- */

static void send_resp(uint32_t evt_id, uint32_t tag, uint32_t vdev_id, const uint32_t w[2], uint32_t status)
{
    wmi_evt_buf *e = wlan_vdev_event_alloc(WLAN_PEER_RESP_EVT_LEN);
    if (e == nullptr) {
        if (evt_id == WMI_PEER_DELETE_RESP_EVENTID)
            WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_ERR,
                     "WMI_EVENT_ALLOC_FAILURE: WMI_PEER_DELETE_RESP_EVENTID buffer failure");
        wlan_peer_counters_bump()->evt_alloc_fail++;
        cmnos_error_trace_record();
        return;
    }
    wmi_le32_put(e->payload, tag << 16 | (WLAN_PEER_RESP_EVT_LEN - 4));
    wmi_le32_put(e->payload + 4, vdev_id);
    wmi_le32_put(e->payload + 8, w[0]);
    wmi_le32_put(e->payload + 12, w[1]);
    wmi_le32_put(e->payload + 16, status);
    wmi_event_send(e, evt_id, WLAN_PEER_RESP_EVT_LEN);
}

static void send_create_resp(uint32_t vdev_id, const uint32_t w[2], uint32_t status)
{
    send_resp(WMI_PEER_CREATE_RESP_EVENTID, WMI_TLV_TAG_PEER_CREATE_RESP_EVT, vdev_id, w, status);
    WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_INFO,
             "VDEV EVT:WMI_PEER_CREATE_RESP_EVENTID send vdevId=%d time=%d peer_macaddr31to0 =0x%x "
             "peer_macaddr47to32 =0x%x status = %d",
             vdev_id, (uint32_t)cmnos_time_ms(), w[0], w[1], status);
}

void wlan_peer_send_delete_resp(wlan_vdev *vdev, const uint8_t mac[6])
{
    if (vdev == nullptr)
        return;
    const uint32_t w[2] = {(uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24,
                           (uint32_t)mac[4] | (uint32_t)mac[5] << 8};
    WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_INFO,
             "VDEV EVT:WMI_PEER_DELETE_RESP_EVENTID send vdevId=%d time=%d peer_macaddr31to0 =0x%x "
             "peer_macaddr47to32 =0x%x",
             vdev->vdev_id, (uint32_t)cmnos_time_ms(), w[0], w[1]);
    send_resp(WMI_PEER_DELETE_RESP_EVENTID, WMI_TLV_TAG_PEER_DELETE_RESP_EVT, vdev->vdev_id, w, 0);
}

/* ---- create ------------------------------------------------------------------------------ */

static bool vdev_delete_all_running(const wlan_vdev *v)
{
    return v->wal_vdev_ptr != nullptr && v->wal_vdev_ptr->peer_bk != nullptr &&
           (v->wal_vdev_ptr->peer_bk->flags & 0x1u) != 0;
}

void wlan_peer_create_cmd_hdlr(wmi_parsed_ent *tlvs, uint32_t len)
{
    peer_cmd_view c;
    if (!peer_cmd_view_get(tlvs, &c) || c.bytes < 12) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t vdev_id = peer_cmd_word(&c, 0);
    const uint32_t w[2] = {peer_cmd_word(&c, 4), peer_cmd_word(&c, 8) & 0xFFFFu};
    const uint32_t host_type = peer_cmd_word(&c, 12);
    uint8_t mac[6];
    words_to_mac(w[0], w[1], mac);
    uint32_t ml_flags = 0;
    if (peer_cmd_has_ml_field(WMI_PEER_CREATE_CMDID))
        (void)peer_cmd_ml_word(tlvs, 0, &ml_flags);
    else
        ml_flags = peer_cmd_stream_ml_word(&c, len);
    wlan_peer_counters_bump()->create_cmds++;

    /* A vdev id the table does not hold, or a free slot: nothing is
     * allocated, and the host still gets its one answer. */
    wlan_vdev *vdev = vdev_id < WLAN_VDEV_TBL_SLOTS ? wlan_vdev_get(vdev_id) : nullptr;
    if (vdev != nullptr && (vdev->vdev_state & WLAN_VDEV_STATE_FREE))
        vdev = nullptr;
    wlan_peer_history_add(WLAN_PEER_HIST_CREATE, mac, host_type, vdev);
    if (vdev == nullptr) {
        cmnos_error_trace_record();
        send_create_resp(vdev_id, w, WLAN_PEER_CREATE_FAIL);
        return;
    }

    const bool zero = w[0] == 0 && w[1] == 0;
    uint32_t status = WLAN_PEER_CREATE_FAIL;
    if (zero) {
        wlan_peer_counters_bump()->create_refused++;
        WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_ERR,
                 "peer create cmd ingored vdev_id =%d mac_addr31to0 = 0x%x mac_addr47to32 = 0x%x \n", vdev_id, w[0],
                 w[1]);
    } else if (vdev->ic_opmode == WLAN_IC_OPMODE_AP && (ml_flags & WLAN_PEER_CREATE_ML_PEER) &&
               mlomgr_wlan_ml_peer_avail() == 0) {
        wlan_peer_counters_bump()->create_refused++;
        WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_ERR,
                 "peer create cmd ingored as we have reached max ML PEER allocation vdev_id =%d mac_addr31to0 = 0x%x "
                 "mac_addr47to32 = 0x%x \n ",
                 vdev_id, w[0], w[1]);
    } else if (host_type >= WLAN_PEER_HOST_TYPE_LIMIT) {
        wlan_peer_counters_bump()->create_refused++;
        /* The firmware's own peer types are never the host's to create:
         * delete-all would never remove them. */
        WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_ERR,
                 "peer create cmd ingored invalid peer_type vdev_id =%d mac_addr31to0 = 0x%x mac_addr47to32 = 0x%x "
                 "peer_type = 0x%x",
                 vdev_id, w[0], w[1], host_type);
    } else if (vdev_delete_all_running(vdev)) {
        wlan_peer_counters_bump()->create_refused++;
        WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_ERR,
                 "peer create cmd ingored as delete all peer is in progress  vdev_id =%d mac_addr31to0 = 0x%x "
                 "mac_addr47to32 = 0x%x \n",
                 vdev_id, w[0], w[1]);
    } else if ((host_type == WLAN_PEER_TYPE_BRIDGE || (ml_flags & WLAN_PEER_CREATE_ML_BRIDGE)) &&
               wlan_peer_find_by_macaddr_all(vdev->dev, mac) != nullptr) {
        wlan_peer_counters_bump()->create_refused++;
        WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_ERR,
                 "peer_create for bridge peer failed mac_addr31to0 = 0x%x mac_addr47to32 = 0x%x vdev  = %d "
                 "p_cmd->peer_type =%d peer is = 0x%X\n is_mlo_bridge_peer = %d ",
                 w[0], w[1], vdev_id, host_type,
                 (uint32_t)(uintptr_t)wlan_peer_find_by_macaddr_all(vdev->dev, mac),
                 (ml_flags & WLAN_PEER_CREATE_ML_BRIDGE) ? 1u : 0u);
    } else {
        uint32_t type = host_type;
        if (vdev->ic_opmode == WLAN_IC_OPMODE_AP && type == WLAN_PEER_TYPE_DEFAULT &&
            memcmp(mac, vdev->mac_addr, 6) == 0)
            type = WLAN_PEER_TYPE_BSS;
        WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_INFO,
                 "peer create command for mac_addr31to0 = 0x%x mac_addr47to32 = 0x%x \n", w[0], w[1]);
        uint32_t st = 0;
        wlan_peer *p = wlan_peer_alloc(vdev, mac, type, &st);
        if (p == nullptr)
            wlan_peer_counters_bump()->create_refused++;
        status = p != nullptr ? WLAN_PEER_CREATE_OK
                              : (st == WLAN_PEER_WAL_STATUS_AST_FULL ? WLAN_PEER_CREATE_AST_FULL : WLAN_PEER_CREATE_FAIL);
    }
    send_create_resp(vdev_id, w, status);
}

/* ---- delete ------------------------------------------------------------------------------ */

void wlan_peer_delete_cmd_hdlr(wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)len;
    peer_cmd_view c;
    if (!peer_cmd_view_get(tlvs, &c) || c.bytes < 12) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t vdev_id = peer_cmd_word(&c, 0);
    const uint32_t w[2] = {peer_cmd_word(&c, 4), peer_cmd_word(&c, 8) & 0xFFFFu};
    uint8_t mac[6];
    words_to_mac(w[0], w[1], mac);
    WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_INFO,
             "peer delete command for vdev_id %d mac_addr31to0 = 0x%x mac_addr47to32 = 0x%x", vdev_id, w[0], w[1]);
    wlan_peer_counters_bump()->delete_cmds++;
    if (vdev_id >= WLAN_VDEV_TBL_SLOTS) {
        wlan_peer_counters_bump()->delete_no_vdev++;
        return;
    }
    wlan_vdev *vdev = wlan_vdev_get(vdev_id);
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE)) {
        wlan_peer_counters_bump()->delete_no_vdev++;
        WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_ERR, "PEER_DELETE null vdev");
        return;
    }
    if (vdev->wal_vdev_ptr == nullptr) {
        WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_ERR, "PEER_DELETE null wal_vdev");
        return;
    }
    if (vdev_delete_all_running(vdev)) {
        WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_ERR, "PEER_DELETE parent vdev delete_all_peer_in_progress");
        return;
    }
    wlan_peer *p = wlan_find_peer(vdev, mac);
    if (p == nullptr) {
        wlan_peer_history_add(WLAN_PEER_HIST_DELETE, mac, WLAN_PEER_HIST_NO_PEER, vdev);
        WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_ERR,
                 "PEER_DELETE peer not exist, still generating PEER_DELETE_RESP_EVENTID");
        wlan_peer_send_delete_resp(vdev, mac);
        return;
    }
    wlan_peer_history_add(WLAN_PEER_HIST_DELETE, mac, p->peer_type, vdev);
    p->ml_del_flag &= (uint16_t)~WLAN_PEER_ML_DEL_FLAG;
    uint32_t ml_word = 0;
    if (p->ml_peer != nullptr && peer_cmd_has_ml_field(WMI_PEER_DELETE_CMDID) && peer_cmd_ml_word(tlvs, 0, &ml_word)) {
        p->ml_del_dbg = ml_word;
        uint32_t flags = 0;
        (void)peer_cmd_ml_word(tlvs, 4, &flags);
        if (flags & WLAN_PEER_DELETE_ML_FLAG)
            p->ml_del_flag |= WLAN_PEER_ML_DEL_FLAG;
    }
    wlan_peer_pending_delete_mark(p);
    wlan_peer_delete(p, 0);
    wlan_peer_ibss_recompute(vdev);
}

/* ---- unknown senders ------------------------------------------------------------- */

int32_t wlan_peer_deauth_unknown_sender(wlan_vdev *vdev, const uint8_t addr[6])
{
    if (vdev == nullptr || addr == nullptr || (addr[0] & 1u) != 0)
        return -1;
    return wlan_mgmt_send_deauth(vdev, addr, WLAN_REASON_CLASS3_FROM_NONASSOC);
}

void wlan_peer_deauth_unknown_sender_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    const uint8_t addr[6] = {
        (uint8_t)p2, (uint8_t)(p2 >> 8), (uint8_t)(p2 >> 16), (uint8_t)(p2 >> 24), (uint8_t)p3, (uint8_t)(p3 >> 8)};
    (void)wlan_peer_deauth_unknown_sender(wlan_vdev_get((uint32_t)p1), addr);
}

void wlan_peer_deauth_unknown_hdr_msg(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    if (payload == nullptr || length < WLAN_PEER_UNKNOWN_HDR_LEN)
        return;
    const uint8_t *hdr = (const uint8_t *)payload;
    /* the vdev the frame was addressed to (address 1) answers the sender (address 2) */
    for (uint32_t id = 0; id < WLAN_PEER_UNKNOWN_VDEV_IDS; id++) {
        wlan_vdev *vdev = wlan_vdev_get(id);
        if (vdev != nullptr && memcmp(vdev->mac_addr, hdr + 4, 6) == 0) {
            (void)wlan_peer_deauth_unknown_sender(vdev, hdr + 10);
            return;
        }
    }
}
