/*
 * Ranging (RTT): the FTM session of the initiator (see
 * wlan_rtt_ftm_init.h).
 *
 * What the responder sends is not trusted: its FTM Parameters element is
 * read only at its full length, its burst duration is taken only from
 * 2 to 11, and parameters the request cannot live with end the session
 * with a stop request.  Burst times are kept in 64 bits.
 */
#include "wlan/rtt/wlan_rtt_ftm_init.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rtt_frames.h"
#include "wal/wal_tx.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/rtt/wlan_rtt_chan.h"
#include "wlan/rtt/wlan_rtt_init.h"
#include "wlan/rtt/wlan_rtt_report.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

#define RTT_LOG_MODULE 5u
#define RTT_LOG_INFO 3u
#define RTT_LOG_ERR 5u

/* The host's measurement parameters of an FTM peer: bit 1 LCI request,
 * bit 2 civic request, bit 3 partial TSF without preference. */
#define RTT_REQ_LCI 0x1u
#define RTT_REQ_CIVIC 0x2u
#define RTT_REQ_PTSF_NO_PREF 0x4u

#define RTT_EID_MEAS_REQ 38u
#define RTT_EID_VENDOR 221u
#define RTT_ACK_SETTING_NONE 128u
#define RTT_PTSF_LEAD_ASAP 10u
#define RTT_PTSF_LEAD 2500u
#define RTT_FTM_STATUS_SUCCESS 1u

/* ---- the FTM Parameters element ------------------------------------------------------------- */

void rtt_ftm_params_write(const rtt_ftm_params *f, uint8_t *p)
{
    p[0] = RTT_EID_FTM_PARAMS;
    p[1] = RTT_FTM_PARAMS_LEN;
    p[2] = (uint8_t)((f->status & 3u) | (f->value & 0x1Fu) << 2);
    p[3] = (uint8_t)((f->num_burst_exp & 0xFu) | (f->burst_duration & 0xFu) << 4);
    p[4] = f->min_delta_ftm;
    p[5] = (uint8_t)f->partial_tsf;
    p[6] = (uint8_t)(f->partial_tsf >> 8);
    p[7] = (uint8_t)((f->ptsf_no_pref & 1u) | (f->asap_capable & 1u) << 1 | (f->asap & 1u) << 2 |
                     (f->ftm_per_burst & 0x1Fu) << 3);
    p[8] = (uint8_t)((f->chnl_format & 0x3Fu) << 2);
    p[9] = (uint8_t)f->burst_period;
    p[10] = (uint8_t)(f->burst_period >> 8);
}

int32_t rtt_ftm_params_read(const uint8_t *p, uint32_t len, rtt_ftm_params *f)
{
    if (p == nullptr || len < RTT_FTM_PARAMS_BYTES || p[0] != RTT_EID_FTM_PARAMS || p[1] != RTT_FTM_PARAMS_LEN)
        return -1;
    f->status = p[2] & 3u;
    f->value = (uint8_t)(p[2] >> 2);
    f->num_burst_exp = p[3] & 0xFu;
    f->burst_duration = (uint8_t)(p[3] >> 4);
    f->min_delta_ftm = p[4];
    f->partial_tsf = (uint16_t)(p[5] | p[6] << 8);
    f->ptsf_no_pref = p[7] & 1u;
    f->asap_capable = (uint8_t)((p[7] >> 1) & 1u);
    f->asap = (uint8_t)((p[7] >> 2) & 1u);
    f->ftm_per_burst = (uint8_t)(p[7] >> 3);
    f->chnl_format = (uint8_t)(p[8] >> 2);
    f->burst_period = (uint16_t)(p[9] | p[10] << 8);
    return 0;
}

uint32_t rtt_ftm_burst_duration_us(uint32_t code)
{
    if (code < RTT_FTM_BD_MIN || code > RTT_FTM_BD_MAX)
        return 0;
    return 250u << (code - RTT_FTM_BD_MIN);
}

uint64_t rtt_ftm_ptsf_start(uint64_t now_tsf, uint16_t partial_tsf)
{
    const uint64_t low_mask = RTT_PTSF_SPAN_US - 1u;
    uint64_t start = (now_tsf & ~low_mask) | ((uint64_t)partial_tsf << RTT_PTSF_SHIFT);
    if (start <= now_tsf)
        start += RTT_PTSF_SPAN_US;
    return start;
}

uint64_t rtt_ftm_ptsf_wait_us(uint64_t now_tsf, uint16_t partial_tsf, uint32_t burst_duration_us)
{
    const uint64_t start = rtt_ftm_ptsf_start(now_tsf, partial_tsf);
    uint64_t wait = (start - now_tsf) & (RTT_PTSF_SPAN_US - 1u);
    if (burst_duration_us > 1000u)
        wait += 1000u;
    return wait + wait / 5000u;
}

uint64_t rtt_ftm_burst_period_us(uint16_t burst_period) { return (uint64_t)burst_period * 100000u; }

/* ---- helpers --------------------------------------------------------------------------------- */

static inline uint32_t rd32(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

static wal_pdev *ftm_wal_pdev(const init_ctxt *ic)
{
    const wlan_rtt_ctxt *rtt = ic->rtt;
    if (rtt == nullptr || rtt->dev == nullptr || ic->vdev == nullptr)
        return nullptr;
    const wlan_pdev *pd = wlan_get_pdev(rtt->dev, ic->vdev->mac_id);
    return pd != nullptr ? pd->wal_dev : nullptr;
}

static inline bool ftm_is_curr(const init_ctxt *ic)
{
    return ic != nullptr && ic->rtt != nullptr && ic->rtt->curr_init == ic && ic->frame_type == RTT_FRAME_FTM;
}

/* The peer timeout covers the time the session waits for its responder
 * on the air: it runs from the session's start to its first FTM and from
 * each burst's start, and not across a wait for a burst's start the
 * responder named, which may be longer than the timeout itself. */
static void ftm_arm_peer_timer(init_ctxt *ic)
{
    cmnos_timer_disarm(&ic->peer_timer);
    cmnos_timer_arm(&ic->peer_timer, (uint64_t)ic->timeout_ms * 1000u, 0);
}

static void ftm_arm_burst_timer(init_ctxt *ic)
{
    const uint32_t us = rtt_ftm_burst_duration_us(ic->burst_duration);
    cmnos_timer_disarm(&ic->burst_timer);
    if (us != 0)
        cmnos_timer_arm(&ic->burst_timer, us, 0);
}

static void ftm_start_burst_period_timer(init_ctxt *ic)
{
    const uint64_t us = rtt_ftm_burst_period_us(ic->burst_period);
    WLAN_LOG(
        RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_start_burst_periodic_timer: timeout_ms:%dms", (uint32_t)(us / 1000u));
    cmnos_timer_disarm(&ic->bp_timer);
    if (us != 0)
        cmnos_timer_arm(&ic->bp_timer, us, 0);
}

uint64_t wlan_rtt_resp_tsf(const init_ctxt *ic) { return (uint64_t)((int64_t)cmnos_time_us() - ic->tsf_delta_us); }

/* The instance ends with reason (RTT_REPORT_ERR_NONE: none). */
static void ftm_done(init_ctxt *ic, uint32_t reason)
{
    if (reason != RTT_REPORT_ERR_NONE)
        ic->rtt->report_err = (uint8_t)reason;
    wlan_rtt_burst_instance_done(ic);
}

/* A stop request ends the session: the context is freed with the
 * instance. */
static void ftm_stop(init_ctxt *ic)
{
    (void)wlan_rtt_send_tmr_frame(ic, RTT_TMR_STOP);
    wlan_rtt_burst_instance_done(ic);
}

/* ---- start ----------------------------------------------------------------------------------- */

void wlan_rtt_tmr_post_ch_switch_handler(wlan_rtt_ctxt *rtt)
{
    init_ctxt *ic = rtt != nullptr ? rtt->curr_init : nullptr;
    if (ic == nullptr)
        return;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_tmr_post_ch_switch_handler: init_ctxt:%p, req_id:%d, frame_type:%d, tmr_subtype:%d",
             (uint32_t)(uintptr_t)ic,
             ic->req_id,
             ic->frame_type,
             ic->tmr_subtype);
    if (!wlan_rtt_self_addr_register(ic))
        return wlan_rtt_burst_instance_done(ic);
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_tmr_post_ch_switch_handler: call wal_rtt_ctxt_init");
    if (wal_pdev *wp = ftm_wal_pdev(ic)) {
        /* A later burst of the session goes on from the burst before:
         * its first FTM follows up that burst's last FTM and is measured
         * with that FTM's arrival and its acknowledgement's departure.
         * The WAL still holds them, with the dialog token, unless another
         * session ranged since (the burst's FTMs that came after its end
         * among them): they are kept across the context's set-up for the
         * burst.  Otherwise the burst goes on from the dialog token its
         * end kept, and its first FTM measures nothing. */
        rtt_ctxt *c = wal_rtt_ctxt_get(wp);
        const bool later = ic->curr_state == RTT_FTM_ST_WAIT_BURST && ic->ftm1_done && ic->num_burst_done != 0;
        uint32_t slot = 0;
        const bool held = later && c != nullptr && memcmp(c->peer_mac, ic->dest_mac, 6) == 0;
        if (held)
            ic->expect_token = c->expect_token;
        const bool kept = held && wal_rtt_save_burst_params(wp, &slot) == 0;
        _wal_rtt_ctxt_init(wp,
                           ic->dest_mac,
                           ic->self_mac,
                           ic->report_type,
                           rtt->chan.mhz,
                           (ic->state_flags & RTT_IF_CTX_FLAG) ? 1u : 0u,
                           ic->ack_mode,
                           ic->ftm_per_burst);
        if (kept)
            wal_rtt_restore_burst_params(wp, slot);
        else if (later && c != nullptr)
            c->expect_token = ic->expect_token;
    }
    if (ic->multi_burst && !ic->asap && ic->ftm1_done && ic->num_burst_done == 0)
        ftm_start_burst_period_timer(ic);
    ic->burst_start_us = cmnos_time_us();
    if (ic->curr_state == RTT_FTM_ST_WAIT_BURST) {
        ftm_arm_burst_timer(ic);
        if (wlan_rtt_send_tmr_frame(ic, RTT_TMR_TRIGGER) != 0)
            wlan_rtt_burst_instance_done(ic);
        return;
    }
    if (wlan_rtt_send_tmr_frame(ic, RTT_TMR_INITIAL) != 0)
        wlan_rtt_burst_instance_done(ic);
}

/* ---- the FTM request ------------------------------------------------------------------------- */

/* The request's acknowledgement record (one request in flight). */
static wal_rtt_ack_rec g_rtt_tmr_ack;

uint32_t wlan_rtt_send_tmr_frame(init_ctxt *ic, uint32_t kind)
{
    if (ic == nullptr || ic->rtt == nullptr || ic->vdev == nullptr)
        return 1;
    wlan_rtt_ctxt *rtt = ic->rtt;
    wlan_vdev *v = ic->vdev;
    if (kind == RTT_TMR_INITIAL && ic->curr_state != RTT_FTM_ST_NEW && ic->curr_state != RTT_FTM_ST_WAIT_FTM1)
        kind = RTT_TMR_STOP;
    if (kind == RTT_TMR_TRIGGER && ic->curr_state != RTT_FTM_ST_WAIT_BURST)
        kind = RTT_TMR_STOP;
    uint8_t params[RTT_FTM_PARAMS_BYTES];
    static const uint8_t lci_req[6] = {RTT_EID_MEAS_REQ, 4, 1, 0, 8, 1};
    static const uint8_t civic_req[10] = {RTT_EID_MEAS_REQ, 8, 2, 0, 11, 1, 0, 0, 0, 0};
    static const uint8_t ack_vendor[8] = {RTT_EID_VENDOR, 6, 0x00, 0x03, 0x7F, 0x1D, 0x01, 0x01};
    wlan_frmgen_ftm_ies ies{};
    if (kind == RTT_TMR_INITIAL) {
        ic->curr_state = RTT_FTM_ST_REQ_SENT;
        if (ic->req_bits & RTT_REQ_LCI) {
            ies.ptr[0] = lci_req;
            ies.len[0] = sizeof lci_req;
        }
        if (ic->req_bits & RTT_REQ_CIVIC) {
            ies.ptr[1] = civic_req;
            ies.len[1] = sizeof civic_req;
        }
        rtt_ftm_params f{};
        f.num_burst_exp = ic->num_burst_exp;
        f.burst_duration =
            rtt_ftm_burst_duration_us(ic->burst_duration) != 0 ? ic->burst_duration : (uint8_t)RTT_FTM_BD_NO_PREF;
        f.min_delta_ftm = ic->min_delta_ftm;
        if (ic->req_bits & RTT_REQ_PTSF_NO_PREF) {
            f.ptsf_no_pref = 1;
        } else {
            const uint64_t tsf = wlan_rtt_resp_tsf(ic) >> RTT_PTSF_SHIFT;
            f.partial_tsf = (uint16_t)(tsf + (ic->asap ? RTT_PTSF_LEAD_ASAP : RTT_PTSF_LEAD));
        }
        f.asap = ic->asap;
        f.ftm_per_burst = ic->ftm_per_burst;
        f.chnl_format = ic->chnl_format;
        f.burst_period = ic->burst_period;
        rtt_ftm_params_write(&f, params);
        ies.ptr[2] = params;
        ies.len[2] = sizeof params;
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "RTT_FTM_PARAM_INFO  arg1 = 0x%x arg2 = 0x%x arg3 = 0x%x arg4 = 0x%x arg5 = 0x%x",
                 rd32(params),
                 rd32(params + 4),
                 (uint32_t)params[8] | (uint32_t)params[9] << 8 | (uint32_t)params[10] << 16,
                 ic->req_bits,
                 ic->ack_mode);
        if (rtt->ftm_ack_setting < RTT_ACK_SETTING_NONE && ic->ack_mode != WAL_RTT_ACK_FORCE_LEGACY) {
            ies.ptr[3] = ack_vendor;
            ies.len[3] = sizeof ack_vendor;
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_INFO,
                     "RTT_CALL_FLOW: WLAN_RTT_SET_VENDOR_IE_HT_VHT_ACK ts = %u",
                     (uint32_t)cmnos_time_us());
        }
    } else if (kind == RTT_TMR_TRIGGER) {
        ic->burst_start_us = cmnos_time_us();
        const uint64_t tsf = wlan_rtt_resp_tsf(ic);
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "Sending RTT Trigger frame resp_tsf_h = 0x%x resp_tsf_l = 0x%x",
                 (uint32_t)(tsf >> 32),
                 (uint32_t)tsf);
    }
    wlan_peer *peer = wlan_find_peer(v, ic->dest_mac);
    if (peer == nullptr && v->bss_peer != nullptr && memcmp(v->bss_peer->mac, ic->dest_mac, 6) == 0)
        peer = v->bss_peer;
    ic->peer = peer;
    wal_pdev *wp = ftm_wal_pdev(ic);
    const bool spoofed = memcmp(ic->self_mac, v->mac_addr, 6) != 0;
    kbf *b = nullptr;
    if (wp != nullptr && peer != nullptr && peer->wal_peer_ptr != nullptr)
        b = wlan_frmgen_get_action_tmr(v,
                                       peer,
                                       kind == RTT_TMR_STOP ? 0u : 1u,
                                       ic->dest_mac,
                                       ic->self_mac,
                                       spoofed ? &ic->spoofed_seq : nullptr,
                                       0,
                                       &ies);
    uint32_t r = WAL_LOCAL_ST_REFUSED;
    if (b == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTT_ERROR_REPORT :ALLOCATE_FRAME_BUFFER_ERROR");
    } else {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_send_tmr_frame: channel: %x pmac = 0x%08x spoofed_seqno = %d",
                 rtt->chan.mhz,
                 rtt->pmac_id,
                 spoofed ? ic->spoofed_seq : 0u);
        if (kind == RTT_TMR_STOP) {
            r = _wal_rtt_local_frame_send_with_rate(wp,
                                                    peer->wal_peer_ptr,
                                                    WLAN_MGMT_TID_DEFAULT,
                                                    b,
                                                    wlan_rtt_tx_rate_word(wp, ic->rate_info),
                                                    0,
                                                    nullptr,
                                                    nullptr);
        } else {
            g_rtt_tmr_ack =
                wal_rtt_ack_rec{wlan_rtt_tmr_tx_status, ic, nullptr, ic->report_type, 0, nullptr, nullptr, 1};
            const wal_rtt_report_req req = {1, ic->report_type, 0, 0};
            r = _wal_rtt_local_frame_send_with_rate(wp,
                                                    peer->wal_peer_ptr,
                                                    WLAN_MGMT_TID_DEFAULT,
                                                    b,
                                                    wlan_rtt_tx_rate_word(wp, ic->rate_info),
                                                    WAL_RTT_TXF_TM,
                                                    &req,
                                                    &g_rtt_tmr_ack);
        }
        if (r != WAL_LOCAL_ST_OK)
            wlan_mgmt_buf_free(b);
    }
    if (kind != RTT_TMR_STOP && r == WAL_LOCAL_ST_OK) {
        if (ic->curr_state != RTT_FTM_ST_WAIT_BURST)
            ic->curr_state = RTT_FTM_ST_REQ_SENT;
        ic->ftmr_send_us = cmnos_time_us();
        return 0;
    }
    if (kind != RTT_TMR_STOP) {
        /* An initial or trigger request that did not go: the instance
         * ends, and the host learns the request was not delivered. */
        rtt->ftmr_tx_fail++;
        rtt->report_err = RTT_ERR_FTMR_TX;
        ic->curr_state = RTT_FTM_ST_FAILED;
        return 1;
    }
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "RTT_TIMER_STOP");
    if (ic->curr_state != RTT_FTM_ST_TIMED_OUT)
        cmnos_timer_disarm(&ic->peer_timer);
    if (ic->curr_state == RTT_FTM_ST_BURST)
        cmnos_timer_disarm(&ic->burst_timer);
    ic->done = 1;
    ic->curr_state = RTT_FTM_ST_STOPPED;
    return r == WAL_LOCAL_ST_OK ? 0u : 1u;
}

void wlan_rtt_tmr_tx_status(void *arg, uint32_t status, uint32_t len, uint64_t tx_ts, uint64_t t4)
{
    (void)len, (void)t4;
    init_ctxt *ic = static_cast<init_ctxt *>(arg);
    if (ic == nullptr)
        return;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RTT TMR frame Tx status: %d curr_state: %d ftmr_tx_ts: %u",
             status,
             ic->curr_state,
             (uint32_t)tx_ts);
    if ((status == 0 || status == 1) && ic->curr_state == RTT_FTM_ST_REQ_SENT)
        ic->ftmr_tx_ts = tx_ts;
    if (!ftm_is_curr(ic) || (ic->curr_state != RTT_FTM_ST_REQ_SENT && ic->curr_state != RTT_FTM_ST_WAIT_BURST))
        return;
    if (status != 0) {
        ic->curr_state = RTT_FTM_ST_FAILED;
        return ftm_done(ic, RTT_ERR_FTMR_TX);
    }
    ic->ftmr_cmpl_us = cmnos_time_us();
    if (!ic->ftm1_done) {
        cmnos_timer_disarm(&ic->ftm1_timer);
        cmnos_timer_arm(&ic->ftm1_timer, (uint64_t)RTT_FTM1_WAIT_MS * 1000u, 0);
        ic->curr_state = RTT_FTM_ST_WAIT_FTM1;
        return;
    }
    if (ic->curr_state == RTT_FTM_ST_REQ_SENT && ic->asap) {
        ftm_arm_burst_timer(ic);
        ic->curr_state = RTT_FTM_ST_BURST;
    } else if (ic->curr_state == RTT_FTM_ST_WAIT_BURST) {
        ic->curr_state = RTT_FTM_ST_BURST;
    }
}

/* ---- FTMs ------------------------------------------------------------------------------------ */

/* The first FTM with the responder's parameters: 1 when the session goes
 * on. */
static uint32_t ftm_first(init_ctxt *ic, const rtt_ftm_params &f, uint32_t tsf_sync)
{
    wlan_rtt_ctxt *rtt = ic->rtt;
    const uint64_t now = cmnos_time_us();
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "state = %d tsf_sync_info = 0x%x resp_tsf = 0x%x Diff: %d ftm_req_start_time = 0x%x "
             "ftm_req_complete_time = 0x%x current_tsf = 0x%x",
             ic->curr_state,
             tsf_sync,
             (uint32_t)wlan_rtt_resp_tsf(ic),
             (uint32_t)(ic->ftmr_cmpl_us - ic->ftmr_send_us),
             (uint32_t)ic->ftmr_send_us,
             (uint32_t)ic->ftmr_cmpl_us,
             (uint32_t)now);
    if (tsf_sync != 0 && ic->ftmr_send_us != 0) {
        const uint64_t base = ic->ftmr_cmpl_us != 0 ? ic->ftmr_cmpl_us : ic->ftmr_send_us;
        const int64_t delta = (int64_t)base - (int64_t)tsf_sync;
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "RTT TM FTM curr_tsf_delta = 0x%x new_tsf_delta = 0x%x",
                 (uint32_t)ic->tsf_delta_us,
                 (uint32_t)delta);
        ic->tsf_delta_us = delta;
        ic->ftmr_send_us = ic->ftmr_cmpl_us = 0;
    }
    if (ic->curr_state == RTT_FTM_ST_WAIT_FTM1 || ic->curr_state == RTT_FTM_ST_REQ_SENT) {
        if (ic->curr_state == RTT_FTM_ST_WAIT_FTM1)
            cmnos_timer_disarm(&ic->ftm1_timer);
        ic->ftm1_done = 1;
    }
    const bool nan = (ic->dfs_flags & RTT_DFS_NAN) != 0;
    if (f.status != RTT_FTM_STATUS_SUCCESS || (!ic->asap && f.asap) || (nan && ic->asap && !f.asap) ||
        (ic->num_burst_exp == 0 && f.num_burst_exp != 0)) {
        /* An answer the session cannot live with is a failed negotiation:
         * the host is told at once, with the stop request. */
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "RTT_ERROR_REPORT :FTM_PARAMS_REFUSED status:%d asap:%d/%d num_burst_exp:%d/%d",
                 f.status,
                 ic->asap,
                 f.asap,
                 ic->num_burst_exp,
                 f.num_burst_exp);
        ic->rtt->report_err = (uint8_t)RTT_ERR_NEGOTIATION;
        ftm_stop(ic);
        return 0;
    }
    if (ic->multi_burst && f.num_burst_exp == 0) {
        ic->multi_burst = 0;
        if (rtt->multi_burst_peers != 0)
            rtt->multi_burst_peers--;
    }
    ic->min_delta_ftm = f.min_delta_ftm;
    ic->num_burst_exp = f.num_burst_exp;
    ic->burst_duration = rtt_ftm_burst_duration_us(f.burst_duration) != 0 ? f.burst_duration : (uint8_t)RTT_FTM_BD_MAX;
    ic->chnl_format = f.chnl_format;
    ic->ftm_per_burst = f.ftm_per_burst;
    ic->num_meas = f.ftm_per_burst;
    ic->burst_period = f.burst_period;
    ic->partial_tsf = f.partial_tsf;
    ic->asap = f.asap;
    if (ic->asap) {
        ic->curr_state = RTT_FTM_ST_BURST;
        if (!(ic->state_flags & RTT_IF_REPETITIVE))
            ic->burst_start_us = now;
        if (ic->multi_burst)
            ftm_start_burst_period_timer(ic);
        ftm_arm_burst_timer(ic);
        return 1;
    }
    const uint64_t now_tsf = wlan_rtt_resp_tsf(ic);
    ic->num_meas++;
    ic->curr_state = RTT_FTM_ST_WAIT_BURST;
    cmnos_timer_disarm(&ic->peer_timer);
    const uint64_t wait = rtt_ftm_ptsf_wait_us(now_tsf, ic->partial_tsf, rtt_ftm_burst_duration_us(ic->burst_duration));
    cmnos_timer_disarm(&ic->ptsf_timer);
    cmnos_timer_arm(&ic->ptsf_timer, wait, 0);
    return 1;
}

/* The WAL's status bits that describe an FTM itself. */
#define RTT_FTM_FRAME_BITS                                                                                             \
    (WAL_RTT_RXS_NONE | WAL_RTT_RXS_FOLLOW_MISMATCH | WAL_RTT_RXS_RATE | WAL_RTT_RXS_NO_T2T3 | WAL_RTT_RXS_PARAMS)

/* 1 when the FTM now coming is its burst's first after the session's first
 * FTM: a later burst's, or the first burst's of a session at a partial TSF. */
static bool ftm_burst_first(const init_ctxt *ic)
{
    return ic->ftm1_done && ic->num_meas == ic->ftm_per_burst && (!ic->asap || ic->num_burst_done != 0);
}

void wlan_rtt_tm_rx_hdl(wlan_rtt_ctxt *rtt, uint32_t dialog_token, uint32_t status, const uint8_t *params,
                        uint32_t tsf_sync, uint32_t rx_ts, uint32_t report_len)
{
    init_ctxt *ic = rtt != nullptr ? rtt->curr_init : nullptr;
    if (!ftm_is_curr(ic))
        return;
    const uint32_t st = ic->curr_state;
    if ((ic->state_flags & RTT_IF_DONE_HANDLED) ||
        (st != RTT_FTM_ST_WAIT_FTM1 && (st < RTT_FTM_ST_REQ_SENT || st > RTT_FTM_ST_BURST))) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTT_ERROR_REPORT :RTT_GET_TM_NOTWAIT_TM");
        return;
    }
    const bool streamed = ic->report_type == 2 || ic->report_type == 3;
    if (!streamed) {
        /* A per-frame FTM comes twice: its own indication with the WAL's
         * status bits, then the hand-over of its one-frame report.  The
         * hand-over is judged, counted and reported by the bits of its
         * FTM. */
        if (!(status & WAL_RTT_RXS_STREAMED)) {
            ic->ftm_rx_bits = (uint8_t)(status & RTT_FTM_FRAME_BITS);
        } else {
            status |= ic->ftm_rx_bits;
            ic->ftm_rx_bits = 0;
        }
    }
    rtt_ftm_params f{};
    if ((status & WAL_RTT_RXS_PARAMS) && !ic->ftm1_done) {
        if (rtt_ftm_params_read(params, RTT_FTM_PARAMS_BYTES, &f) != 0) {
            /* A first FTM must carry the responder's parameters. */
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTT_ERROR_REPORT :RTT_GET_TM_NOTWAIT_TM");
            return;
        }
        if (ftm_first(ic, f, tsf_sync) == 0)
            return;
        if (!ic->asap) {
            /* The answer of a session at a partial TSF counts against the
             * one its adoption added; a streamed FTM's indication is its
             * counted one (a per-frame FTM's is the hand-over). */
            if ((status & WAL_RTT_RXS_STREAMED) && ic->num_meas != 0)
                ic->num_meas--;
            return;
        }
    } else if (ic->curr_state < RTT_FTM_ST_REQ_SENT || ic->curr_state > RTT_FTM_ST_BURST || !ic->ftm1_done) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTT_ERROR_REPORT :RTT_GET_TM_NOTWAIT_TM");
        return;
    }
    bool bad = false;
    /* A burst's first FTM may follow up nothing this session measured:
     * its follow-up token mismatch is no fault. */
    const bool burst_first = ftm_burst_first(ic);
    if ((status & (WAL_RTT_RXS_LAST | WAL_RTT_RXS_STREAMED)) && !(status & WAL_RTT_RXS_PARAMS)) {
        ic->last_status = (uint8_t)status;
        if (status & WAL_RTT_RXS_FOLLOW_MISMATCH)
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTT_ERROR_REPORT :TM_TOKEN_MISMATCH");
        if (status & WAL_RTT_RXS_RATE)
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTT_ERROR_REPORT :TM_CFR_CAPTURE_ERROR");
        if ((status & WAL_RTT_RXS_NO_T2T3) && !(status & WAL_RTT_RXS_NONE))
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTT_ERROR_REPORT :TM_SEQUENCE_RESTART");
        if (!streamed) {
            if (status & (WAL_RTT_RXS_RATE | WAL_RTT_RXS_NO_T2T3)) {
                bad = true;
                (void)RTT_ERROR_WMI_EVENT(rtt->running_client, rtt, RTT_ERR_TM_BAD, ic->req_id, ic);
            } else if ((status & WAL_RTT_RXS_FOLLOW_MISMATCH) && !burst_first) {
                bad = true;
                (void)RTT_ERROR_WMI_EVENT(rtt->running_client, rtt, RTT_ERR_TM_TOKEN, ic->req_id, ic);
            }
        }
    }
    /* A per-frame report goes with the FTM's counted indication; it is
     * sent once the FTM is counted, so the one that ends the session goes
     * marked last. */
    const bool per_frame_report =
        !bad && !streamed && report_len != 0 && (status & (WAL_RTT_RXS_LAST | WAL_RTT_RXS_STREAMED)) != 0;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_tm_rx_hdl: status: 0x%x RTT_TWOSIDED_RESP_CNT  number = %2d recv_state: %d init_ftmr_tx_ts: "
             "%10u ftm_rx_ts: %10u init_ftmr_offset: %6u delta_ftm_act: %6u",
             status,
             ic->num_meas,
             ic->curr_state,
             (uint32_t)ic->ftmr_tx_ts,
             rx_ts,
             rx_ts - (uint32_t)ic->ftmr_tx_ts,
             rx_ts - ic->last_ftm_rx_ts);
    ic->last_ftm_rx_ts = rx_ts;
    (void)dialog_token;
    /* A streamed report holds the burst's frames: it goes to the host when
     * the burst ends, with the responder's last FTM or the last FTM the
     * request asked for. */
    const bool last_meas = (status & WAL_RTT_RXS_STREAMED) && ic->num_meas <= 1u;
    if (streamed && report_len != 0 && ((status & WAL_RTT_RXS_LAST) || last_meas))
        if (wal_pdev *wp = ftm_wal_pdev(ic)) {
            _wal_report_type2_buffer_done(wp);
            /* The next burst's frames go in a report of their own, opened
             * as the first burst's was. */
            rtt->flags |= RTT_F_AGG_REPORT_SETUP;
        }
    if (status & WAL_RTT_RXS_LAST) {
        cmnos_timer_disarm(&ic->peer_timer);
        if (ic->curr_state == RTT_FTM_ST_BURST)
            cmnos_timer_disarm(&ic->burst_timer);
        if ((status & WAL_RTT_RXS_NONE) && !(status & WAL_RTT_RXS_PARAMS) && ic->num_meas != 0)
            ic->num_meas--;
        ic->curr_state = RTT_FTM_ST_RESP_ENDED;
        if (per_frame_report)
            wlan_rtt_measurement_report_last(ic, report_len, wlan_rtt_req_id_in_use(rtt, ic->req_id, ic) ? 0u : 1u);
        return wlan_rtt_burst_instance_done(ic);
    }
    if (status & WAL_RTT_RXS_STREAMED) {
        bool counts = true;
        /* A mismatched follow-up counts as the burst's first FTM: the first
         * burst's of a non-ASAP session, or a later burst's, whose FTM
         * follows up the burst before's last after another session may have
         * taken the ranging state; it measures nothing. */
        if ((status & WAL_RTT_RXS_FOLLOW_MISMATCH) && !(status & (WAL_RTT_RXS_NONE | WAL_RTT_RXS_PARAMS)))
            counts = !(status & WAL_RTT_RXS_RATE) && burst_first;
        if (counts && ic->num_meas != 0) {
            ic->num_meas--;
            /* Each FTM counted, an ASAP session's first among them, moves
             * the chain iteration on for the exchange it answers. */
            wlan_rtt_init_chain_iter(ftm_wal_pdev(ic), ic);
        }
        if (per_frame_report) {
            /* the burst's last FTM ends a session whose bursts are done */
            const bool ends = ic->num_meas == 0 && ((ic->num_burst_done + 1u) >> ic->num_burst_exp) != 0;
            wlan_rtt_measurement_report_last(
                ic, report_len, ends && !wlan_rtt_req_id_in_use(rtt, ic->req_id, ic) ? 1u : 0u);
        }
        if (ic->num_meas == 0)
            wlan_rtt_burst_instance_done(ic);
    }
}

void wlan_rtt_wal_tm_ind(void *arg, uint32_t len, uint32_t flags, const uint8_t *params, uint32_t ext, uint32_t rx_word)
{
    wlan_rtt_ctxt *rtt = static_cast<wlan_rtt_ctxt *>(arg);
    init_ctxt *ic = rtt != nullptr ? rtt->curr_init : nullptr;
    if (ic == nullptr)
        return;
    const rtt_ctxt *c = wal_rtt_ctxt_get(ftm_wal_pdev(ic));
    wlan_rtt_tm_rx_hdl(rtt, c != nullptr ? c->last_dialog_token : 0u, flags, params, ext, rx_word, len);
}

/* ---- timers ---------------------------------------------------------------------------------- */

static init_ctxt *ftm_timer_ctxt(uint32_t arg)
{
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    if (rtt == nullptr || arg >= RTT_MAX_INIT_CTXT)
        return nullptr;
    return &rtt->init[arg];
}

void wlan_rtt_ftm1_timeout(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    init_ctxt *ic = ftm_timer_ctxt(arg);
    if (!ftm_is_curr(ic))
        return;
    ic->curr_state = RTT_FTM_ST_TIMED_OUT;
    ftm_done(ic, RTT_ERR_NO_FTM);
}

void wlan_rtt_ptsf_timeout(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    init_ctxt *ic = ftm_timer_ctxt(arg);
    if (!ftm_is_curr(ic) || !(ic->rtt->arb_active & (1u << RTT_ROLE_INITIATOR)))
        return;
    const uint64_t tsf = wlan_rtt_resp_tsf(ic);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "Init PTSF fired resp_tsf_h = 0x%x resp_tsf_l = 0x%x",
             (uint32_t)(tsf >> 32),
             (uint32_t)tsf);
    if (ic->multi_burst)
        ftm_start_burst_period_timer(ic);
    ftm_arm_peer_timer(ic);
    ftm_arm_burst_timer(ic);
    if (wlan_rtt_send_tmr_frame(ic, RTT_TMR_TRIGGER) != 0)
        wlan_rtt_burst_instance_done(ic);
}

void wlan_rtt_ftm_burst_timeout(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    init_ctxt *ic = ftm_timer_ctxt(arg);
    if (!ftm_is_curr(ic) || ic->curr_state != RTT_FTM_ST_BURST)
        return;
    ftm_done(ic, RTT_ERR_NO_FTM);
}

/* A multi-burst context's burst starts: it becomes the current context. */
static void ftm_burst_begin(init_ctxt *ic)
{
    wlan_rtt_ctxt *rtt = ic->rtt;
    ic->state_flags &= (uint8_t) ~(RTT_IF_WAIT_BURST | RTT_IF_DONE_HANDLED | RTT_IF_BURST_DUE);
    ic->state_flags |= RTT_IF_CTX_FLAG;
    ic->done = 0;
    rtt->report_err = RTT_REPORT_ERR_NONE;
    rtt->curr_init = ic;
    rtt->curr_index = ic->index;
    if ((ic->state_flags & RTT_IF_REPETITIVE) || ic->curr_state == RTT_FTM_ST_NEW ||
        ic->curr_state == RTT_FTM_ST_WAIT_BURST)
        wlan_rtt_init_handler(rtt);
}

void wlan_rtt_ftm_init_burst_periodic_timeout(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    init_ctxt *ic = ftm_timer_ctxt(arg);
    if (ic == nullptr || ic->rtt == nullptr || !(ic->rtt->init_ctxt_usage_flags & (1u << ic->index)))
        return;
    wlan_rtt_ctxt *rtt = ic->rtt;
    const uint32_t total = 1u << (ic->num_burst_exp & 0xFu);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_ftm_init_burst_periodic_timeout: dest_mac:%x%x is_multiburst(%d) is_repetitive_ss(%d) "
             "current_burst:%d total_bursts:%d curr_state: %d",
             rd32(ic->dest_mac),
             (uint32_t)ic->dest_mac[4] << 8 | ic->dest_mac[5],
             ic->multi_burst,
             (ic->state_flags & RTT_IF_REPETITIVE) ? 1u : 0u,
             ic->num_burst_done,
             total,
             ic->curr_state);
    if (ic->multi_burst && ((ic->num_burst_done + 1u) >> (ic->num_burst_exp & 0xFu)) == 0)
        ftm_start_burst_period_timer(ic);
    if (rtt->curr_init != nullptr && rtt->curr_init != ic) {
        if (!(ic->state_flags & RTT_IF_BURST_DUE)) {
            /* The burst waits for the running one: it starts when that
             * instance ends and the scheduler runs. */
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_INFO,
                     "wlan_rtt_ftm_init_burst_periodic_timeout: Some other request is in progress; defer current "
                     "burst %d for dest_mac:%x%x",
                     ic->num_burst_done,
                     rd32(ic->dest_mac),
                     (uint32_t)ic->dest_mac[4] << 8 | ic->dest_mac[5]);
            ic->state_flags |= RTT_IF_BURST_DUE;
            return;
        }
        /* A whole period passed with the deferred burst still waiting:
         * that burst is given up, the one falling due now waits. */
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_ftm_init_burst_periodic_timeout: ERR: Some other request is in progress; skip current "
                 "burst %d for dest_mac:%x%x",
                 ic->num_burst_done,
                 rd32(ic->dest_mac),
                 (uint32_t)ic->dest_mac[4] << 8 | ic->dest_mac[5]);
        ic->num_burst_done++;
        if (ic->num_burst_done >= total) {
            /* The skipped burst was the last: the context has nothing
             * left to measure. */
            cmnos_timer_disarm(&ic->bp_timer);
            ic->state_flags &= (uint8_t) ~(RTT_IF_WAIT_BURST | RTT_IF_BURST_DUE);
            wlan_rtt_free_init_ctxt(rtt, ic);
        }
        return;
    }
    if (rtt->curr_init == ic) {
        if (ic->curr_state != RTT_FTM_ST_NEW)
            wlan_rtt_burst_instance_done(ic);
        return;
    }
    ftm_burst_begin(ic);
}

uint32_t wlan_rtt_ftm_run_due_burst(wlan_rtt_ctxt *rtt)
{
    if (rtt == nullptr || rtt->curr_init != nullptr)
        return 0;
    for (uint32_t step = 1; step <= RTT_MAX_INIT_CTXT; step++) {
        init_ctxt *ic = &rtt->init[(rtt->curr_index + step) % RTT_MAX_INIT_CTXT];
        if (!(rtt->init_ctxt_usage_flags & (1u << ic->index)) || !(ic->state_flags & RTT_IF_BURST_DUE))
            continue;
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_ftm_run_due_burst: burst %d for dest_mac:%x%x",
                 ic->num_burst_done,
                 rd32(ic->dest_mac),
                 (uint32_t)ic->dest_mac[4] << 8 | ic->dest_mac[5]);
        ftm_burst_begin(ic);
        return 1;
    }
    return 0;
}

void wlan_rtt_ftm_timers_init(wlan_rtt_ctxt *rtt)
{
    for (uint32_t i = 0; i < RTT_MAX_INIT_CTXT; i++) {
        init_ctxt *ic = &rtt->init[i];
        cmnos_timer_init(&ic->ftm1_timer);
        cmnos_timer_setfn(&ic->ftm1_timer, wlan_rtt_ftm1_timeout, i);
        cmnos_timer_init(&ic->ptsf_timer);
        cmnos_timer_setfn(&ic->ptsf_timer, wlan_rtt_ptsf_timeout, i);
        cmnos_timer_init(&ic->burst_timer);
        cmnos_timer_setfn(&ic->burst_timer, wlan_rtt_ftm_burst_timeout, i);
        cmnos_timer_init(&ic->bp_timer);
        cmnos_timer_setfn(&ic->bp_timer, wlan_rtt_ftm_init_burst_periodic_timeout, i);
    }
}

void wlan_rtt_ftm_timers_disarm(init_ctxt *ic)
{
    cmnos_timer_disarm(&ic->ftm1_timer);
    cmnos_timer_disarm(&ic->ptsf_timer);
    cmnos_timer_disarm(&ic->burst_timer);
    cmnos_timer_disarm(&ic->bp_timer);
}

void wlan_rtt_ftm_timers_stop(wlan_rtt_ctxt *rtt)
{
    for (init_ctxt &ic : rtt->init)
        wlan_rtt_ftm_timers_disarm(&ic);
}

/* ---- the end of a burst ------------------------------------------------------------------------ */

uint32_t wlan_rtt_ftm_burst_end(init_ctxt *ic)
{
    cmnos_timer_disarm(&ic->ftm1_timer);
    cmnos_timer_disarm(&ic->burst_timer);
    cmnos_timer_disarm(&ic->ptsf_timer);
    ic->num_burst_done++;
    const uint32_t total = 1u << (ic->num_burst_exp & 0xFu);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_burst_instance_done: num_burst_done:%d total_bursts:%d curr_state:%d burst_duration:%d, "
             "index:%d ftm1_done:%d num_meas:%d ftm_per_burst:%d",
             ic->num_burst_done,
             total,
             ic->curr_state,
             ic->burst_duration,
             ic->index,
             ic->ftm1_done,
             ic->num_meas,
             ic->ftm_per_burst);
    const uint32_t st = ic->curr_state;
    if (st == RTT_FTM_ST_RESP_ENDED || st == RTT_FTM_ST_STOPPED)
        return 0;
    const bool ended = st == RTT_FTM_ST_FAILED || st == RTT_FTM_ST_TIMED_OUT;
    if (ic->num_burst_done < total && !ended) {
        if (!ic->ftm1_done)
            return 0;
        if (ic->num_meas != ic->ftm_per_burst && ic->multi_burst) {
            ic->curr_state = RTT_FTM_ST_WAIT_BURST;
            ic->num_meas = ic->ftm_per_burst;
            const rtt_ctxt *c = wal_rtt_ctxt_get(ftm_wal_pdev(ic));
            ic->expect_token = c != nullptr ? c->expect_token : 0u;
            return 1;
        }
        (void)wlan_rtt_send_tmr_frame(ic, RTT_TMR_STOP);
        return 0;
    }
    if (ic->ftm1_done)
        (void)wlan_rtt_send_tmr_frame(ic, RTT_TMR_STOP);
    return 0;
}
