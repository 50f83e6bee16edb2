/*
 * Ranging (RTT): the events to the host (see wlan_rtt_report.h).
 *
 * Called on the thread that runs ranging.  An event that cannot be
 * allocated is logged and dropped; the ranging state does not depend on
 * any event having gone out.  Reports point into the WAL's report area;
 * they are copied into the event, so the area is the WAL's again as soon
 * as the send returns.
 */
#include "wlan/rtt/wlan_rtt_report.h"

#include <cstring>

#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_dev.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rtt_frames.h"
#include "wlan/rtt/wlan_rtt_11az_ista.h"
#include "wlan/rtt/wlan_rtt_ctxt.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_wmi.h"
#include "wlan/wlan_vdev.h"

#define RTT_LOG_MODULE 5u
#define RTT_LOG_INFO 3u
#define RTT_LOG_ERR 5u

#define RTT_CANCEL_EVT_BYTES 40u
#define RTT_RESP_EVT_BYTES 68u
#define RTT_CAP_EVT_BYTES 76u
#define RTT_DDMA_EVT_BYTES 28u
#define RTT_VER_WORD 0x00010001u
#define RTT_REV_WORD 3u
#define RTT_CAP_WORD0 0x1F0A0B03u
#define RTT_CAP_BW_BASE 0x0F070001u
#define RTT_CAP_WORD2 0xCA010203u
#define RTT_CAP_FEATURES 0x1Fu
#define RTT_WAIT_SLACK_US 50000u
#define RTT_FTM_BURST_DEFAULT_US 178000u
#define RTT_TOKEN_MASK 0x1Fu

static inline void put32(uint8_t *p, uint32_t v) { wmi_le32_put(p, v); }

uint32_t wlan_rtt_is_wmi_event_to_send(uint32_t client, uint32_t *event)
{
    switch (client) {
    case 0: *event = RTT_WMI_EVT_ID; return 1;
    case 1: *event = RTT_WMI_EVT_ID | RTT_WMI_EVT_CLIENT1_BIT; return 1;
    case 2: return 0;
    default:
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_is_wmi_event_to_send: invalid client_id (%d)", client);
        return 0;
    }
}

static wmi_evt_buf *rtt_evt_alloc(uint32_t len)
{
    return len <= WMI_EVT_PAYLOAD_MAX ? wlan_dev_wmi_event_alloc(len) : wmi_event_alloc_large(len);
}

/* The byte-array header and the head at p. */
static void rtt_put_head(uint8_t *p, uint32_t msg_len, uint32_t sub_type, uint32_t req_id, uint32_t status,
                         uint32_t last, uint32_t frag, uint32_t pmac, uint32_t wait)
{
    put32(p, (WMI_TLV_TAG_ARRAY_BYTE << 16) | msg_len);
    put32(p + 4, RTT_TLV_HDR(RTT_TLV_TAG_RSP_HEAD, RTT_RSP_HEAD_BYTES));
    put32(p + 8, sub_type);
    put32(p + 12, (req_id & 0xFFFFu) | (status & 0xFFu) << 16 | (last & 1u) << 24);
    put32(p + 16, frag);
    put32(p + 20, pmac);
    put32(p + 24, wait);
}

/* The peer TLV's bits of an 802.11mc session's last FTM after its first:
 * a capture error, a follow-up token mismatch, the responder's end of the
 * session and a restart of the exchanges. */
uint32_t wlan_rtt_peer_ftm_bits(const init_ctxt *ic)
{
    if (ic == nullptr || ic->frame_type != RTT_FRAME_FTM || ic->tmr_subtype != RTT_11AZ_SUB_NONE)
        return 0;
    const uint32_t st = ic->last_status;
    return ((st & WAL_RTT_RXS_RATE) ? RTT_PEER_INFO_CAPTURE_ERROR : 0u) |
           ((st & WAL_RTT_RXS_FOLLOW_MISMATCH) ? RTT_PEER_INFO_TOKEN_MISMATCH : 0u) |
           ((st & WAL_RTT_RXS_LAST) ? RTT_PEER_INFO_SESSION_ENDED : 0u) |
           ((st & WAL_RTT_RXS_NO_T2T3) ? RTT_PEER_INFO_SEQUENCE_RESTART : 0u);
}

static void rtt_put_peer(uint8_t *p, const init_ctxt *ic)
{
    memset(p, 0, RTT_PEER_RSP_BYTES);
    put32(p, RTT_TLV_HDR(RTT_TLV_TAG_PEER_RSP, RTT_PEER_RSP_BYTES));
    if (ic == nullptr)
        return;
    put32(p + 4, ic->report_type | (uint32_t)(ic->frame_type & 0xFu) << 10 | wlan_rtt_peer_ftm_bits(ic));
    memcpy(p + 8, ic->dest_mac, 4);
    memcpy(p + 12, ic->dest_mac + 4, 2);
}

uint32_t wlan_rtt_req_id_in_use(const wlan_rtt_ctxt *rtt, uint32_t req_id, const init_ctxt *skip)
{
    for (uint32_t i = 0; i < RTT_MAX_INIT_CTXT; i++)
        if ((rtt->init_ctxt_usage_flags & (1u << i)) && &rtt->init[i] != skip && rtt->init[i].req_id == req_id)
            return 1;
    return 0;
}

static uint64_t rtt_slot_duration_us(const init_ctxt *ic)
{
    if (ic->frame_type != RTT_FRAME_FTM)
        return (uint64_t)ic->timeout_ms * 1000u;
    uint64_t burst = ic->burst_duration >= 2 && ic->burst_duration <= 11 ? 250ull << (ic->burst_duration - 2)
                                                                         : RTT_FTM_BURST_DEFAULT_US;
    /* A multi-burst session waits for the bursts still to come. */
    if (ic->multi_burst) {
        const uint64_t bursts = 1ull << (ic->num_burst_exp & 0xFu);
        burst *= bursts > ic->num_burst_done ? bursts - ic->num_burst_done : 0u;
    }
    return burst;
}

uint64_t wlan_rtt_slots_duration_us(const wlan_rtt_ctxt *rtt)
{
    uint64_t sum = 0;
    for (uint32_t i = 0; i < RTT_MAX_INIT_CTXT; i++)
        if (rtt->init_ctxt_usage_flags & (1u << i))
            sum += rtt_slot_duration_us(&rtt->init[i]);
    return sum;
}

uint32_t wlan_rtt_expected_wait_us(const wlan_rtt_ctxt *rtt)
{
    uint64_t sum = wlan_rtt_slots_duration_us(rtt);
    if (rtt->curr_init != nullptr && rtt->curr_init->run_start_us != 0) {
        const uint64_t ran = cmnos_time_us() - rtt->curr_init->run_start_us;
        sum = ran < sum ? sum - ran : 0;
    }
    sum += RTT_WAIT_SLACK_US;
    return sum > 0xFFFFFFFEull ? 0xFFFFFFFEu : (uint32_t)sum;
}

uint32_t wlan_rtt_sta_resp_wait_us(const wlan_rtt_ctxt *rtt)
{
    /* A stopped responder has the rest of its duration still to run. */
    const uint64_t end = rtt->sta_resp.start_us + rtt->sta_resp.duration_us;
    const uint64_t now = cmnos_time_us();
    const uint64_t left = rtt->sta_resp.stopped ? rtt->sta_resp.duration_us : end > now ? end - now : 0;
    return left > 0xFFFFFFFEull ? 0xFFFFFFFEu : (uint32_t)left;
}

int32_t wmi_send_rtt_error_report_event(uint32_t client, wlan_rtt_ctxt *rtt, uint32_t reason, uint32_t req_id,
                                        init_ctxt *ic)
{
    if (ic != nullptr && (ic->dfs_flags & RTT_DFS_NAN)) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wmi_send_rtt_error_report_event: req_id: %d reason: %d init_ctxt: 0x%08x vdev_type: %d "
                 "nan_req_active: %d",
                 req_id,
                 reason,
                 (uint32_t)(uintptr_t)ic,
                 ic->vdev_type,
                 rtt != nullptr ? rtt->nan_reqs : 0);
        if (rtt != nullptr)
            rtt->report_err = (uint8_t)reason;
        return -1;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RTT_ERROR_WMI_EVENT: ERROR: client_id: %d req_id:%d reason:%d init_ctxt: 0x%08x",
             client,
             req_id,
             reason,
             (uint32_t)(uintptr_t)ic);
    uint32_t evt_id;
    if (!wlan_rtt_is_wmi_event_to_send(client, &evt_id))
        return -1;
    wmi_evt_buf *e = rtt_evt_alloc(RTT_ERR_EVT_BYTES);
    if (e == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "Event buffer allocation for send_rtt_error_report failed");
        return -1;
    }
    uint32_t last = 1;
    if (ic != nullptr) {
        const bool agg = ic->report_type == 2 || ic->report_type == 3;
        /* A streamed report whose buffer never opened, and that no other
         * slot or running report of its request continues, sends no last
         * fragment: this answer is the request's last. */
        const bool stream =
            (ic->state_flags & RTT_IF_REPORT_BUF) != 0 ||
            (ic->az_req_flags & (RTT_AZ_REQ_RPT_BUF | RTT_AZ_REQ_RPT_OPENED)) != 0 ||
            (rtt != nullptr && ((rtt->flags & RTT_F_AGG_REPORT_RUNNING) && rtt->agg_req_id == req_id)) ||
            (rtt != nullptr && wlan_rtt_req_id_in_use(rtt, req_id, ic) != 0);
        last = ic->done && (!agg || !stream) ? 1u : 0u;
        /* An error about the FTM that ended the session is the request's
         * last event for a per-frame host: no report of it follows. */
        if ((wlan_rtt_peer_ftm_bits(ic) & RTT_PEER_INFO_SESSION_ENDED) && !agg &&
            (rtt == nullptr || wlan_rtt_req_id_in_use(rtt, req_id, ic) == 0))
            last = 1;
    }
    const uint32_t wait = reason == RTT_ERR_OTHER_CLIENT       ? (rtt != nullptr ? wlan_rtt_expected_wait_us(rtt) : 0u)
                          : reason == RTT_ERR_STA_RESP_RUNNING ? (rtt != nullptr ? wlan_rtt_sta_resp_wait_us(rtt) : 0u)
                                                               : RTT_WAIT_NONE;
    const uint32_t pmac = rtt != nullptr ? rtt->pmac_id : RTT_PMAC_NONE;
    uint8_t *p = e->payload;
    memset(p, 0, RTT_ERR_EVT_BYTES);
    rtt_put_head(
        p, RTT_ERR_EVT_BYTES - RTT_BYTE_ARRAY_HDR_BYTES, RTT_SUB_ERROR_REPORT, req_id, reason, last, 0, pmac, wait);
    rtt_put_peer(p + RTT_FRAG_HDR_BYTES, ic);
    wmi_event_send(e, evt_id, RTT_ERR_EVT_BYTES);
    return 0;
}

int32_t RTT_ERROR_WMI_EVENT(uint32_t client, wlan_rtt_ctxt *rtt, uint32_t reason, uint32_t req_id, init_ctxt *ic)
{
    return wmi_send_rtt_error_report_event(client, rtt, reason, req_id, ic);
}

void wlan_rtt_cancel_rsp_send(uint32_t client, uint32_t req_id, uint32_t cancel_req_id, uint32_t cancelled)
{
    uint32_t evt_id;
    if (!wlan_rtt_is_wmi_event_to_send(client, &evt_id))
        return;
    wmi_evt_buf *e = rtt_evt_alloc(RTT_CANCEL_EVT_BYTES);
    if (e == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "Event buffer allocation for cancel measurement response failed");
        return;
    }
    uint8_t *p = e->payload;
    rtt_put_head(p,
                 RTT_CANCEL_EVT_BYTES - RTT_BYTE_ARRAY_HDR_BYTES,
                 RTT_SUB_CANCEL_RSP,
                 req_id,
                 cancelled ? RTT_STATUS_SUCCESS : RTT_ST_NOTHING_CANCELLED,
                 1,
                 0,
                 RTT_PMAC_NONE,
                 RTT_WAIT_NONE);
    put32(p + 28, RTT_TLV_HDR(RTT_TLV_TAG_CANCEL_RSP, 12));
    put32(p + 32, cancel_req_id);
    put32(p + 36, cancelled ? 0u : 1u);
    wmi_event_send(e, evt_id, RTT_CANCEL_EVT_BYTES);
}

static void rtt_put_chan(uint8_t *p, const rtt_chan_rec *c)
{
    memset(p, 0, 28);
    put32(p, RTT_TLV_HDR(RTT_TLV_TAG_CHAN, 28));
    if (c == nullptr)
        return;
    put32(p + 4, c->mhz);
    put32(p + 8, c->center_freq1);
    put32(p + 12, c->center_freq2);
    put32(p + 16, c->phy_mode);
    put32(p + 20, (uint32_t)c->max_reg_power << 16);
    put32(p + 24, c->antenna_max | (uint32_t)(c->max_tx_power & 0x7Fu) << 8);
}

void wlan_rtt_resp_cfg_rsp_send(uint32_t client, const wlan_rtt_ctxt *rtt, uint32_t sub_type, uint32_t req_id,
                                uint32_t status, uint32_t wait_us)
{
    uint32_t evt_id;
    if (!wlan_rtt_is_wmi_event_to_send(client, &evt_id))
        return;
    wmi_evt_buf *e = rtt_evt_alloc(RTT_RESP_EVT_BYTES);
    if (e == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "Event buffer allocation for send_responder_cfg_info response failed");
        return;
    }
    uint8_t *p = e->payload;
    rtt_put_head(p,
                 RTT_RESP_EVT_BYTES - RTT_BYTE_ARRAY_HDR_BYTES,
                 sub_type,
                 req_id,
                 status,
                 1,
                 0,
                 RTT_PMAC_NONE,
                 status == RTT_ERR_OTHER_CLIENT ? wait_us : RTT_WAIT_NONE);
    put32(p + 28,
          RTT_TLV_HDR(sub_type == RTT_SUB_RESP_CHAN_RSP ? RTT_TLV_TAG_RESP_CHAN : RTT_TLV_TAG_STA_RESP_RSP, 12));
    put32(p + 32, RTT_VER_WORD);
    put32(p + 36, RTT_REV_WORD);
    const bool with_chan = status == RTT_STATUS_SUCCESS || status == RTT_ST_STA_RESP_ENABLED;
    rtt_put_chan(p + 40, with_chan && rtt != nullptr ? &rtt->chan : nullptr);
    wmi_event_send(e, evt_id, RTT_RESP_EVT_BYTES);
}

uint32_t wlan_rtt_cap_bw_code(const wlan_rtt_ctxt *rtt)
{
    /* The widest channel the radio's MACs support; a width outside the
     * known codes, and a radio without a MAC, report 80 MHz (code 2). */
    uint32_t widest = 0;
    bool any = false;
    if (rtt != nullptr && rtt->dev != nullptr)
        for (uint32_t m = 0; m < WLAN_NUM_MACS; m++)
            if (rtt->dev->pdevs[m] != nullptr) {
                const wal_mac_hw_caps *caps = wal_mac_hw_caps_get(rtt->dev->pdevs[m]->mac_id);
                if (caps == nullptr)
                    continue;
                any = true;
                if (caps->max_bw_code > widest)
                    widest = caps->max_bw_code;
            }
    if (!any)
        return 2;
    switch (widest) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3:
    case 4:
    case 8:
    case 9: return 3;
    default: return 2;
    }
}

void wlan_rtt_cap_rsp_send(uint32_t client, const wlan_rtt_ctxt *rtt, uint32_t req_id)
{
    uint32_t evt_id;
    if (!wlan_rtt_is_wmi_event_to_send(client, &evt_id))
        return;
    wmi_evt_buf *e = rtt_evt_alloc(RTT_CAP_EVT_BYTES);
    if (e == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "Event buffer allocation for wlan_rtt_cap_msg_req response failed");
        return;
    }
    uint8_t *p = e->payload;
    memset(p, 0, RTT_CAP_EVT_BYTES);
    rtt_put_head(p,
                 RTT_CAP_EVT_BYTES - RTT_BYTE_ARRAY_HDR_BYTES,
                 RTT_SUB_CAP_RSP,
                 req_id,
                 RTT_STATUS_SUCCESS,
                 1,
                 0,
                 RTT_PMAC_NONE,
                 RTT_WAIT_NONE);
    put32(p + 28, RTT_TLV_HDR(RTT_TLV_TAG_CAP_VER, 28));
    put32(p + 32, RTT_VER_WORD);
    put32(p + 36, RTT_REV_WORD);
    put32(p + 56, RTT_TLV_HDR(RTT_TLV_TAG_CAP_INFO, 20));
    put32(p + 60, RTT_CAP_WORD0);
    put32(p + 64, RTT_CAP_BW_BASE | wlan_rtt_cap_bw_code(rtt) << 8);
    put32(p + 68, RTT_CAP_WORD2);
    put32(p + 72, RTT_CAP_FEATURES);
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "capability_req_hdl:Capability event sent to host");
    wmi_event_send(e, evt_id, RTT_CAP_EVT_BYTES);
}

void wlan_rtt_ddma_cfg_rsp_send(uint32_t client, uint32_t req_id, uint32_t status, uint32_t echo)
{
    uint32_t evt_id;
    if (!wlan_rtt_is_wmi_event_to_send(client, &evt_id))
        return;
    wmi_evt_buf *e = rtt_evt_alloc(RTT_DDMA_EVT_BYTES);
    if (e == nullptr)
        return;
    rtt_put_head(e->payload,
                 RTT_DDMA_EVT_BYTES - RTT_BYTE_ARRAY_HDR_BYTES,
                 RTT_SUB_DDMA_CFG_RSP,
                 req_id,
                 status,
                 1,
                 0,
                 RTT_PMAC_NONE,
                 echo);
    wmi_event_send(e, evt_id, RTT_DDMA_EVT_BYTES);
}

/* Sends len bytes of a message that starts with room for the byte-array
 * header and the head (the head filled by the caller). */
static void rtt_send_copy(uint32_t client, const uint8_t *msg, uint32_t len)
{
    uint32_t evt_id;
    if (!wlan_rtt_is_wmi_event_to_send(client, &evt_id))
        return;
    wmi_evt_buf *e = rtt_evt_alloc(len);
    if (e == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_measurement_report: event of %d bytes not allocated", len);
        return;
    }
    /* A large event's bytes are the data of the descriptors it spans. */
    memcpy(len <= WMI_EVT_PAYLOAD_MAX ? e->payload : e->data, msg, len);
    wmi_event_send(e, evt_id, len);
}

void wlan_rtt_measurement_report(init_ctxt *ic, uint32_t len)
{
    if (ic == nullptr || ic->rtt == nullptr)
        return;
    wlan_rtt_measurement_report_last(
        ic, len, wlan_rtt_req_id_in_use(ic->rtt, ic->req_id, ic) || ic->num_meas != 0 ? 0u : 1u);
}

void wlan_rtt_measurement_report_last(init_ctxt *ic, uint32_t len, uint32_t last)
{
    if (ic == nullptr || ic->rtt == nullptr)
        return;
    wlan_rtt_ctxt *rtt = ic->rtt;
    const wlan_vdev *v = ic->vdev;
    const wlan_pdev *pd = v != nullptr && rtt->dev != nullptr ? wlan_get_pdev(rtt->dev, v->mac_id) : nullptr;
    rtt_ctxt *wc = pd != nullptr && pd->wal_dev != nullptr ? wal_rtt_ctxt_get(pd->wal_dev) : nullptr;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_measurement_report: client_id: %d curr_init_ctxt:0x%08x size: %d freq: %d",
             rtt->running_client,
             (uint32_t)(uintptr_t)ic,
             len,
             rtt->chan.mhz);
    if (wc == nullptr || wc->cur_buf == nullptr || len < RTT_FRAG_HDR_BYTES + RTT_PEER_RSP_BYTES ||
        len > WAL_RTT_REPORT_HALF_BYTES - WAL_RTT_REPORT_START)
        return;
    uint8_t *msg = wc->cur_buf + WAL_RTT_REPORT_START;
    rtt_put_head(msg,
                 len - RTT_BYTE_ARRAY_HDR_BYTES,
                 RTT_SUB_MEAS_REPORT,
                 ic->req_id,
                 RTT_STATUS_SUCCESS,
                 last,
                 wmi_le32_get(msg + 16),
                 rtt->pmac_id,
                 RTT_WAIT_NONE);
    rtt_put_peer(msg + RTT_FRAG_HDR_BYTES, ic);
    rtt_send_copy(rtt->running_client, msg, len);
}

void wlan_rtt_send_measurement_report_hdl(void *arg, uint32_t more, uint8_t *half, uint32_t len)
{
    wlan_rtt_ctxt *rtt = static_cast<wlan_rtt_ctxt *>(arg);
    if (rtt == nullptr || half == nullptr || len < RTT_FRAG_HDR_BYTES ||
        len > WAL_RTT_REPORT_HALF_BYTES - WAL_RTT_REPORT_START)
        return;
    uint8_t *msg = half + WAL_RTT_REPORT_START;
    const init_ctxt *ic = rtt->curr_init;
    const uint32_t req_id = ic != nullptr ? ic->req_id : rtt->agg_req_id;
    /* A trigger-based 802.11az session sends a report with each of its
     * measurements: only the one of the session's end can be the last. */
    const bool session_runs =
        ic != nullptr && ic->frame_type == RTT_FRAME_FTM && ic->tmr_subtype == RTT_11AZ_SUB_TB && ic->done == 0;
    const uint32_t last =
        more || session_runs ? 0u : (ic == nullptr || !wlan_rtt_req_id_in_use(rtt, req_id, ic) ? 1u : 0u);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_send_measurement_report_hdl: client_id: %d curr_init_ctxt: 0x%08x token_id:%d frag_idx:%d "
             "more_frag: %d buf:0x%08x buf_len:%d",
             rtt->running_client,
             (uint32_t)(uintptr_t)ic,
             rtt->report_token,
             rtt->frag_idx,
             more,
             (uint32_t)(uintptr_t)half,
             len);
    const uint32_t frag = (more & 1u) | (uint32_t)(rtt->frag_idx & 0x1Fu) << 1 |
                          ((len - RTT_FRAG_HDR_BYTES) & 0xFFFu) << 6 |
                          (uint32_t)(rtt->report_token & RTT_TOKEN_MASK) << 18;
    rtt_put_head(msg,
                 len - RTT_BYTE_ARRAY_HDR_BYTES,
                 RTT_SUB_MEAS_REPORT,
                 req_id,
                 RTT_STATUS_SUCCESS,
                 last,
                 frag,
                 rtt->pmac_id,
                 RTT_WAIT_NONE);
    rtt_send_copy(rtt->running_client, msg, len);
    if (more)
        rtt->frag_idx++;
    else
        rtt->frag_idx = 0;
}
