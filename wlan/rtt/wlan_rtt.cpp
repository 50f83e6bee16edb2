/*
 * Ranging (RTT): the module's attach, its WMI commands and the dispatch
 * of the host's ranging messages.
 *
 * The WLAN start-up registers the command table (wlan_rtt_wmi_tbl_register)
 * and then announces the ranging services (wlan_rtt_wmi_register), once,
 * on the platform thread; the WLAN module init makes the radio's ranging
 * context (wlan_rtt_init).  The commands run in place on "WLAN RT0", the
 * thread of the ranging timers and completions: each carries
 * one ranging message in a byte array, which is copied into the context's
 * command buffer (room for the largest message the attribute table allows,
 * after its padding), checked and padded there, and dispatched by
 * sub-type.  A message that does not fit, or fails the check, is answered
 * with reason 0.  The 802.11az PASN commands (0x14003, 0x14004) go to
 * the PASN sessions (wlan_rtt_pasn.h).
 */
#include "wlan/rtt/wlan_rtt.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_rtt_ctxt.h"
#include "wlan/offldmgr.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/rtt/wlan_rtt_11az_api.h"
#include "wlan/rtt/wlan_rtt_chan.h"
#include "wlan/rtt/wlan_rtt_ctxt.h"
#include "wlan/rtt/wlan_rtt_ftm_init.h"
#include "wlan/rtt/wlan_rtt_ftm_resp.h"
#include "wlan/rtt/wlan_rtt_init.h"
#include "wlan/rtt/wlan_rtt_pasn.h"
#include "wlan/rtt/wlan_rtt_report.h"
#include "wlan/rtt/wlan_rtt_ut.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

#define RTT_LOG_MODULE 5u
#define RTT_LOG_INFO 3u
#define RTT_LOG_ERR 5u

#define RTT_PM_MODULE 0x2Cu
#define RTT_PM_NO_VDEV 0xFFu
#define RTT_CTX_TYPE 3u
#define RTT_PASN_GROUP 0x14000u
#define RTT_PASN_LOW_A 3u
#define RTT_PASN_LOW_B 4u

// Zero until wlan_rtt_cfg_word_set runs. wlan_rtt_wmi_register reads it while announcing, so a
// word set after the announcement does not add the two optional services.
static uint32_t wlan_rtt_cfg_word;

void wlan_rtt_cfg_word_set(uint32_t word)
{
    wlan_rtt_cfg_word = word;
}

uint32_t wlan_rtt_cfg_word_get(void)
{
    return wlan_rtt_cfg_word;
}

/* The first and the last command of the ranging table. */
const uint32_t wlan_rtt_wmi_cmds[WLAN_RTT_WMI_CMDS] = {WLAN_RTT_CMD_PASN_A, WLAN_RTT_CMD_OEM_REQ_CLIENT1};

// Announces four services unconditionally and two more when the configuration word equals 1 as a
// whole: a word of 3 leaves 313 and 356 out. The calls pass the same command pair, 0x14003 and
// 0x27003, so the command table has to be registered first.
void wlan_rtt_wmi_register(wlan_ctx *dev)
{
    static const uint32_t services[] = {12, 312, 314, 315};
    for (uint32_t svc : services)
        wlan_wmi_service_set_served(dev, svc, wlan_rtt_wmi_cmds, WLAN_RTT_WMI_CMDS);
    if (wlan_rtt_cfg_word != WLAN_RTT_CFG_11AZ)
        return;
    wlan_wmi_service_set_served(dev, 313, wlan_rtt_wmi_cmds, WLAN_RTT_WMI_CMDS);
    wlan_wmi_service_set_served(dev, 356, wlan_rtt_wmi_cmds, WLAN_RTT_WMI_CMDS);
}

// The rows share one handler, which tells the commands apart by id. A new row needs its own branch
// in dispatch_wlan_rtt_cmds: an id outside the PASN group would otherwise run as a ranging message
// of client 0.
static const wmi_dispatch_entry wlan_rtt_entries[] = {
    {dispatch_wlan_rtt_cmds, WLAN_RTT_CMD_OEM_REQ, 0, 0},
    {dispatch_wlan_rtt_cmds, WLAN_RTT_CMD_OEM_REQ_CLIENT1, 0, 0},
    {dispatch_wlan_rtt_cmds, WLAN_RTT_CMD_PASN_A, 0, 0},
    {dispatch_wlan_rtt_cmds, WLAN_RTT_CMD_PASN_B, 0, 0},
};

static wmi_dispatch_tbl wlan_rtt_tbl = {
    nullptr,
    0,
    0,
    sizeof wlan_rtt_entries / sizeof wlan_rtt_entries[0],
    wlan_rtt_entries,
    WMI_EXEC_MODE_INLINE,
};

void wlan_rtt_wmi_tbl_register(void)
{
    wmi_register_dispatch_table(&wlan_rtt_tbl);
    wlan_rtt_unit_test_register();
}
const wmi_dispatch_tbl *wlan_rtt_wmi_tbl_get(void) { return &wlan_rtt_tbl; }

/* ---- the context ------------------------------------------------------------------------ */

static wlan_rtt_ctxt g_wlan_rtt;
// Null until wlan_rtt_init has finished and again after wlan_rtt_deinit. The storage of g_wlan_rtt
// exists the whole time, so this pointer tells whether ranging is up.
static wlan_rtt_ctxt *g_wlan_rtt_cur;

wlan_rtt_ctxt *wlan_rtt_ctxt_get(void) { return g_wlan_rtt_cur; }

// Clears the whole context, timers included, then fills in what must not be zero. Running it on a
// live context would wipe timers that may still be armed, so wlan_rtt_deinit comes first. The
// context is static, and the returned pointer must not be freed.
void *wlan_rtt_init(wlan_ctx *dev)
{
    wlan_rtt_ctxt *rtt = &g_wlan_rtt;
    memset(rtt, 0, sizeof *rtt);
    rtt->type = RTT_CTX_TYPE;
    rtt->dev = dev;
    // The "none" markers have to follow the memset: zero is a real client number, so a cleared
    // field would read as belonging to client 0.
    rtt->running_client = RTT_CLIENT_NONE;
    rtt->report_err = RTT_REPORT_ERR_NONE;
    rtt->pmac_id = RTT_PMAC_NONE;
    rtt->ddma.owner = RTT_CLIENT_NONE;
    rtt->curr_index = RTT_MAX_INIT_CTXT - 1;
    cmnos_timer_init(&rtt->sched_timer);
    cmnos_timer_setfn(&rtt->sched_timer, wlan_rtt_sched_timer_fn, 0);
    cmnos_timer_init(&rtt->sps_timer);
    cmnos_timer_setfn(&rtt->sps_timer, wlan_rtt_sps_timer_fn, 0);
    cmnos_timer_init(&rtt->sta_resp.timer);
    cmnos_timer_setfn(&rtt->sta_resp.timer, wlan_rtt_sta_resp_timer_fn, 0);
    for (uint32_t i = 0; i < RTT_MAX_INIT_CTXT; i++) {
        init_ctxt *ic = &rtt->init[i];
        ic->index = (uint8_t)i;
        cmnos_timer_init(&ic->peer_timer);
        cmnos_timer_setfn(&ic->peer_timer, wlan_rtt_peer_timeout, i);
        cmnos_timer_init(&ic->dfs_timer);
        cmnos_timer_setfn(&ic->dfs_timer, wlan_rtt_dfs_timeout, i);
    }
    wlan_rtt_ftm_timers_init(rtt);
    wlan_rtt_resp_timers_init(rtt);
    // The loop runs one past RTT_MAX_RESP_CTXT because the array has a further slot.
    // wlan_rtt_11az_find_resp does not search that slot, but it gets the same no-window default.
    for (uint32_t i = 0; i < RTT_MAX_RESP_CTXT + 1; i++)
        rtt->resp[i].az_aw_offset = RTT_11AZ_AW_NONE;
    // No handler is set for these timers here. Initialising them up front lets wlan_rtt_deinit
    // disarm them even when no 802.11az session has used them.
    for (init_ctxt &ic : rtt->init) {
        cmnos_timer_init(&ic.az_lmr_timer);
        cmnos_timer_init(&ic.az_pasn_timer);
        cmnos_timer_init(&ic.az_meas_timer);
        cmnos_timer_init(&ic.az_session_timer);
        cmnos_timer_init(&ic.az_ftmr_timer);
    }
    for (resp_ctxt &rc : rtt->resp) {
        cmnos_timer_init(&rc.az_session_timer);
        cmnos_timer_init(&rc.az_pasn_timer);
    }
    wlan_rtt_pasn_init();
    // This record lives outside the context, so the memset does not reach it. Clearing it drops an
    // owner pointer left from an earlier run, which tsf_sync_rx would otherwise follow.
    rtt_11az_tsf_sync_rec() = {};
    rtt->ftm_ack_setting = RTT_FTM_ACK_SETTING;
    if (dev != nullptr)
        for (uint32_t m = 0; m < RTT_NUM_MACS && m < WLAN_NUM_MACS; m++) {
            wlan_pdev *pd = dev->pdevs[m];
            if (pd == nullptr)
                continue;
            if (pd->pm_arb != nullptr)
                rtt->pm_client[m] = wlan_pm_arb_client_create(pd->pm_arb, RTT_PM_MODULE, RTT_PM_NO_VDEV);
            if (pd->wal_dev != nullptr)
                _wal_rtt_init(pd->wal_dev,
                              wlan_rtt_wal_tm_ind,
                              wlan_rtt_send_measurement_report_hdl,
                              rtt,
                              nullptr,
                              wlan_rtt_11az_wal_seq_status);
        }
    g_wlan_rtt_cur = rtt;
    return rtt;
}

// Undoes the attach in steps: vdev notifications first, then the timers, then the PASN sessions,
// and the context pointer last. A second call finds the pointer null and returns.
void wlan_rtt_deinit(void)
{
    if (g_wlan_rtt_cur == nullptr)
        return;
    wlan_rtt_ctxt *rtt = g_wlan_rtt_cur;
    /* The vdevs stop telling the context that goes. */
    for (uint32_t i = 0; i < RTT_MAX_INIT_CTXT; i++)
        if ((rtt->init_ctxt_usage_flags & (1u << i)) && rtt->init[i].vdev != nullptr &&
            rtt->init[i].vdev->evt_tail != nullptr)
            (void)wlan_vdev_event_handler_unregister(rtt->init[i].vdev, wlan_rtt_vdev_notify_handler, rtt);
    if (rtt->sta_resp.vdev != nullptr && rtt->sta_resp.vdev->evt_tail != nullptr)
        (void)wlan_vdev_event_handler_unregister(rtt->sta_resp.vdev, wlan_rtt_vdev_notify_handler, rtt);
    cmnos_timer_disarm(&rtt->sched_timer);
    cmnos_timer_disarm(&rtt->sps_timer);
    cmnos_timer_disarm(&rtt->sta_resp.timer);
    wlan_rtt_sta_resp_chan_stop(rtt);
    for (init_ctxt &ic : rtt->init) {
        cmnos_timer_disarm(&ic.peer_timer);
        cmnos_timer_disarm(&ic.dfs_timer);
    }
    wlan_rtt_ftm_timers_stop(rtt);
    wlan_rtt_resp_timers_stop(rtt);
    for (init_ctxt &ic : rtt->init) {
        cmnos_timer_disarm(&ic.az_lmr_timer);
        cmnos_timer_disarm(&ic.az_pasn_timer);
        cmnos_timer_disarm(&ic.az_meas_timer);
        cmnos_timer_disarm(&ic.az_session_timer);
        cmnos_timer_disarm(&ic.az_ftmr_timer);
    }
    for (resp_ctxt &rc : rtt->resp) {
        cmnos_timer_disarm(&rc.az_session_timer);
        cmnos_timer_disarm(&rc.az_pasn_timer);
    }
    wlan_rtt_pasn_deinit();
    g_wlan_rtt_cur = nullptr;
}

/* ---- the host's messages -------------------------------------------------------------- */

static void wlan_rtt_cancel_req_hdl(wlan_rtt_ctxt *rtt, rtt_tlv_list *list, uint32_t client)
{
    const uint32_t req_id = wmi_le32_get(list->ent[0].tlv + 8) & 0xFFFFu;
    const uint8_t *t = list->ent[1].tlv;
    if (t == nullptr)
        return wlan_rtt_cancel_rsp_send(client, req_id, 0, 0);
    // The id is little-endian and sits right behind the four-byte TLV header: bytes 0x34, 0x12
    // give 0x1234.
    const uint32_t cancel_id = (uint32_t)t[4] | (uint32_t)t[5] << 8;
    const uint32_t cancelled = cancel_measurement_req(rtt, RTT_VDEV_TYPE_ANY, cancel_id, nullptr, 1, 0);
    wlan_rtt_cancel_rsp_send(client, req_id, cancel_id, cancelled);
}

// Takes one message from raw bytes to its sub-type handler. A message too short for a TLV header,
// one with another head tag, or one that arrives without a context gets no answer; failures of
// size or TLV format further down are answered.
static void rtt_oem_req_run(uint32_t client, const uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len < RTT_TLV_HDR_BYTES)
        return;
    const uint32_t hdr = wmi_le32_get(msg);
    if (RTT_TLV_TAG(hdr) != RTT_TLV_TAG_REQ_HEAD) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "_wlan_wmi_oem_req: Non TLV format msg received; tlv_head: %d",
                 RTT_TLV_TAG(hdr));
        return;
    }
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    if (rtt == nullptr)
        return;
    // Both fields fall back to 0 when the message ends before them: a 10-byte message has a
    // sub-type but request id 0. The id is read ahead of the TLV check so that the error answer
    // can carry it.
    const uint32_t sub_type = len >= 8 ? wmi_le32_get(msg + 4) : 0u;
    const uint32_t req_id = len >= 12 ? (wmi_le32_get(msg + 8) & 0xFFFFu) : 0u;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_wmi_oem_req: INFO: OEM Req received with sub_type:%d, req_id:%d client: %d, pdev_id: %d",
             sub_type,
             req_id,
             client,
             0);
    /* The message is checked where its padding has room. */
    if (len > sizeof rtt->msg_buf) {
        (void)RTT_ERROR_WMI_EVENT(client, rtt, RTT_ERR_MALFORMED, req_id, nullptr);
        return;
    }
    // One buffer serves both clients and the next message overwrites it, so a handler that needs
    // message data after it returns has to copy it.
    memcpy(rtt->msg_buf, msg, len);
    uint32_t n = len;
    // Once the test below has passed, ent[0].tlv is non-null and handlers may read the head TLV
    // directly. Later entries can be null, which is why wlan_rtt_cancel_req_hdl tests ent[1].
    rtt_tlv_list list;
    if (RTTTLV_CHECK_AND_PAD_TLVS(rtt->msg_buf, &n, sizeof rtt->msg_buf, sub_type, 0, &list) != 0 ||
        list.ent[0].tlv == nullptr) {
        (void)RTT_ERROR_WMI_EVENT(client, rtt, RTT_ERR_MALFORMED, req_id, nullptr);
        return;
    }
    // A sub-type that passes the TLV check but has no case here is dropped without an answer.
    switch (sub_type) {
    case RTT_SUB_CAP_REQ: wlan_rtt_cap_msg_req_hdl(rtt, &list, client); break;
    case RTT_SUB_MEAS_REQ: wlan_oem_rtt_measreq_hdl(&list, rtt, client); break;
    case RTT_SUB_CIVIC_CFG: wlan_rtt_civic_cfg_hdl(rtt, &list, client); break;
    case RTT_SUB_LCI_CFG: wlan_rtt_lci_cfg_hdl(rtt, &list, client); break;
    case RTT_SUB_RESP_QUERY: wlan_rtt_resp_query_hdl(rtt, &list, client); break;
    case RTT_SUB_STA_RESP: wlan_rtt_sta_resp_hdl(rtt, &list, client); break;
    case RTT_SUB_CANCEL: wlan_rtt_cancel_req_hdl(rtt, &list, client); break;
    case RTT_SUB_DDMA_CFG: wlan_rtt_ddma_cfg_hdl(rtt, &list, client); break;
    case RTT_SUB_CFG_PARAM: rtt_set_config_param_req_hdl(rtt, &list, client); break;
    default: break;
    }
}

// The log marks sit outside rtt_oem_req_run so that its early returns still get their closing
// mark.
void wlan_wmi_oem_req(uint32_t client, const uint8_t *msg, uint32_t len)
{
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    wlan_rtt_page_log(rtt, '>', RTT_PAGE_LOG_CALLER(wlan_wmi_oem_req));
    rtt_oem_req_run(client, msg, len);
    wlan_rtt_page_log(rtt, '<', RTT_PAGE_LOG_CALLER(wlan_wmi_oem_req));
}

void dispatch_wlan_rtt_cmds(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)len;
    // Clearing the low 12 bits picks the group: 0x14003 becomes 0x14000, while 0x27001 becomes
    // 0x27000 and goes on to the ranging path.
    if ((cmd_id & ~0xFFFu) == RTT_PASN_GROUP) {
        const uint32_t low = cmd_id & 0xFFu;
        if (low == RTT_PASN_LOW_A)
            wlan_rtt_pasn_auth_status_cmd_hdlr(tlvs, tlvs != nullptr ? 1u : 0u);
        else if (low == RTT_PASN_LOW_B)
            wlan_rtt_pasn_deauth_cmd_hdlr(tlvs, tlvs != nullptr ? 1u : 0u);
        else
            cmnos_error_trace_record();
        return;
    }
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return;
    // The command id alone selects the client: 0x27003 is client 1, 0x27001 is client 0. The
    // element count of the TLV serves as the message length because its elements are bytes.
    const uint32_t client = cmd_id == WLAN_RTT_CMD_OEM_REQ_CLIENT1 ? 1u : 0u;
    wlan_wmi_oem_req(client, static_cast<const uint8_t *>(tlvs[0].value), tlvs[0].count);
}
