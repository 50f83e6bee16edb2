/*
 * Ranging (RTT): the 802.11az initiating station (see wlan_rtt_11az_ista.h).
 */
#include "wlan/rtt/wlan_rtt_11az_ista.h"

#include <cstring>

#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_rtt_11az.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rtt_frames.h"
#include "wal/wal_tx.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/rtt/wlan_rtt_11az_api.h"
#include "wlan/rtt/wlan_rtt_11az_tb.h"
#include "wlan/rtt/wlan_rtt_chan.h"
#include "wlan/rtt/wlan_rtt_ctxt.h"
#include "wlan/rtt/wlan_rtt_init.h"
#include "wlan/rtt/wlan_rtt_pasn.h"
#include "wlan/rtt/wlan_rtt_report.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_wmi.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

#define RTT_LOG_MODULE 5u
#define RTT_LOG_INFO 3u
#define RTT_LOG_ERR 5u

namespace {

constexpr uint32_t k_hdr = RTT_FRAME_HDR_BYTES;
/* The FTM's header and fixed fields; the elements span the rest (the
 * receive path's lengths count no frame check sequence). */
constexpr uint32_t k_ftm_min = k_hdr + RTT_FTM_FIXED_BYTES;
constexpr uint32_t k_ftm_trailer = 0;
constexpr uint32_t k_eid_meas_req = 38;
constexpr uint32_t k_eid_meas_rep = 39;
constexpr uint32_t k_meas_lci = 8;
constexpr uint32_t k_meas_civic = 11;

uint32_t rd_le(const uint8_t *p, uint32_t n)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; i++)
        v |= (uint32_t)p[i] << (8 * i);
    return v;
}

uint32_t mac_hi(const uint8_t *m) { return (uint32_t)m[0] << 24 | m[1] << 16 | m[2] << 8 | m[3]; }
uint32_t mac_lo(const uint8_t *m) { return (uint32_t)m[4] << 8 | m[5]; }

wal_pdev *ista_pdev(const init_ctxt *ic)
{
    const wlan_rtt_ctxt *rtt = ic->rtt;
    if (rtt == nullptr || rtt->dev == nullptr || ic->vdev == nullptr)
        return nullptr;
    const wlan_pdev *pd = wlan_get_pdev(rtt->dev, ic->vdev->mac_id);
    return pd != nullptr ? pd->wal_dev : nullptr;
}

uint32_t sec_mode(const init_ctxt *ic) { return ic->az_rng_flags & RTT_AZ_RF_SEC_MASK; }

bool is_az(const init_ctxt *ic) { return ic->tmr_subtype == RTT_11AZ_SUB_NTB || ic->tmr_subtype == RTT_11AZ_SUB_TB; }

void ista_fail(init_ctxt *ic, uint32_t err)
{
    if (ic->rtt != nullptr)
        ic->rtt->report_err = (uint8_t)err;
    wlan_rtt_11az_ranging_instance_done(ic);
}

init_ctxt *ctxt_of_timer(uint32_t arg)
{
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    if (rtt == nullptr || arg >= RTT_MAX_INIT_CTXT || (rtt->init_ctxt_usage_flags & (1u << arg)) == 0)
        return nullptr;
    return &rtt->init[arg];
}

/* The transmit completion of an FTM request (arg: its context's index),
 * on the thread that built it.  Only the context's last queued request
 * reaches the completion handler, once: a completion of an earlier
 * request, or one that outlived its context, is dropped. */
void ftmr_tx_done(void *arg, wal_peer *, kbf *buf, uint32_t status, const void *)
{
    init_ctxt *ic = ctxt_of_timer((uint32_t)(uintptr_t)arg);
    if (ic == nullptr || buf == nullptr || ic->az_ftmr_buf != buf) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_11az_ftmr_ack_hdl: stale completion, index:%d status:%d",
                 (uint32_t)(uintptr_t)arg,
                 status);
        return;
    }
    ic->az_ftmr_buf = nullptr;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_11az_ftmr_ack_hdl: index:%d state:%d tx_status:%d",
             ic->index,
             ic->curr_state,
             status);
    wlan_rtt_11az_ftmr_ack_hdl(ic, status);
}

void timers_init(init_ctxt *ic)
{
    wlan_rtt_11az_init_timer(&ic->az_pasn_timer, wlan_rtt_11az_pasn_resource_timer_handler, ic->index);
    wlan_rtt_11az_init_timer(&ic->az_meas_timer, rtt_11az_measurement_start_timer_handler, ic->index);
    wlan_rtt_11az_init_timer(&ic->az_session_timer, rtt_11az_max_time_bw_meas_timeout_handler, ic->index);
    wlan_rtt_11az_init_timer(&ic->az_ftmr_timer, wlan_rtt_11az_ftmr_resp_timer_handler, ic->index);
    wlan_rtt_11az_init_timer(&ic->az_lmr_timer, wlan_rtt_11az_wait_for_lmr_timeout_hdlr, ic->index);
}

uint32_t cap_field(uint32_t cap, uint32_t shift, uint32_t bits) { return (cap >> shift) & ((1u << bits) - 1u); }
uint32_t min3(uint32_t a, uint32_t b, uint32_t c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }

uint32_t session_ms(const init_ctxt *ic)
{
    if (ic->tmr_subtype == RTT_11AZ_SUB_TB)
        return 256u << ((ic->az_tb_word >> RTT_AZ_TB_EXP_SHIFT) & 0xFu);
    return ic->az_max_time * 10u;
}

}  // namespace

uint32_t wlan_rtt_11az_rate_code(uint32_t mhz)
{
    uint32_t code = mhz <= 2999 ? RTT_AZ_RATE_2G : (mhz >= 5925 && mhz <= 7125) ? RTT_AZ_RATE_6G : RTT_AZ_RATE_5G;
    if (((code >> 8) & 7u) == 1u && mhz > 2999)
        code = RTT_AZ_RATE_5G;
    return code;
}

uint32_t wlan_rtt_11az_tid(const wlan_peer *peer)
{
    return peer != nullptr && peer->peer_type == WLAN_PEER_TYPE_PASN ? RTT_AZ_TID_RANGING_PEER : RTT_AZ_TID_ASSOC;
}

uint32_t wlan_rtt_11az_fmt_to_bw(uint32_t code)
{
    if (code >= RTT_11AZ_FMT_HE80P80 && code <= RTT_11AZ_FMT_HE160_ONE_LO)
        return 4;
    return code == RTT_11AZ_FMT_HE80 ? 3u : code == RTT_11AZ_FMT_HE40 ? 2u : 1u;
}

/* ---- request intake ----------------------------------------------------------------------- */

uint32_t wlan_rtt_update_11az_init_contex(wlan_rtt_ctxt *rtt, init_ctxt *ic, const uint8_t *tlv, uint32_t tlv_len,
                                          wlan_vdev *vdev)
{
    if (rtt == nullptr || ic == nullptr || tlv == nullptr || vdev == nullptr || tlv_len < RTT_AZ_PEER_TLV_BYTES)
        return RTT_AZ_ERR_FRAME;
    const uint32_t mp2 = rd_le(tlv + 32, 4);
    const uint32_t w_min = rd_le(tlv + RTT_AZ_PEER_W_MIN, 4), w_max = rd_le(tlv + RTT_AZ_PEER_W_MAX, 4);
    const uint32_t tb_period = rd_le(tlv + RTT_AZ_PEER_W_TB_PERIOD, 4);
    const uint32_t tb_duration = rd_le(tlv + RTT_AZ_PEER_W_TB_DURATION, 4);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RTT_MEAS_REQ_BODY:2 MinTBMeas:%d, MaxTBMeas:%d, tb_period:%d, tb_duration:%d",
             w_min,
             w_max,
             tb_period,
             tb_duration);
    ic->az_subtype = ic->tmr_subtype;
    ic->rtt = rtt;
    timers_init(ic);
    if (ic->tmr_subtype == RTT_11AZ_SUB_TB && tb_period > RTT_AZ_TB_PERIOD_MAX) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "wlan_rtt_update_11az_init_contex: ERR: tb_period:%d > max supported:%d",
                 tb_period,
                 RTT_AZ_TB_PERIOD_MAX);
        return RTT_AZ_ERR_FRAME;
    }
    const uint32_t cap = rtt->az.cap;
    uint8_t rf = (uint8_t)((mp2 >> 2) & 3u);
    rf = (uint8_t)(rf | ((mp2 >> 4) & 3u) << RTT_AZ_RF_PRIO_SHIFT);
    if ((mp2 & 0x40u) != 0 && (cap & RTT_AZ_CAP_ISTA_I2R_LMR) != 0)
        rf |= RTT_AZ_RF_I2R_LMR_FB;
    if (ic->req_bits & 1u)
        ic->az_req_flags |= RTT_AZ_REQ_LCI;
    if (ic->req_bits & 2u)
        ic->az_req_flags |= RTT_AZ_REQ_CIVIC;
    ic->az_tb_word = 0;
    if (ic->tmr_subtype == RTT_11AZ_SUB_TB) {
        ic->az_min_time = tb_period;
        ic->az_max_time = tb_duration;
        ic->az_tb_word = (uint16_t)(RTT_AZ_TB_BSS_REG_NONE << RTT_AZ_TB_BSS_REG_SHIFT);
    } else {
        ic->az_min_time = w_min & 0x7FFFFFu;
        ic->az_max_time = w_max & 0xFFFFFu;
    }
    ic->az_vreg_index = 0xFF;
    ic->az_bss_color = 0;
    ic->az_ftmr_retry = 0;
    ic->az_last_pn = 0;
    /* The secure/repetition word from the capability. */
    uint32_t sr = (rf & RTT_AZ_RF_SEC_MASK) == 2u ? 1u : 0u;
    sr |= (cap & RTT_AZ_CAP_RX_WINDOW) ? 2u : 0u;
    sr |= (cap & RTT_AZ_CAP_TX_WINDOW) ? 4u : 0u;
    sr |= cap_field(cap, RTT_AZ_CAP_TX_REP_SHIFT, 3) << 8;
    sr |= cap_field(cap, RTT_AZ_CAP_RX_REP_SHIFT, 3) << 11;
    sr |= (cap & RTT_AZ_CAP_R2I_TXP) ? 1u << 14 : 0u;
    sr |= (cap & RTT_AZ_CAP_I2R_TXP) ? 1u << 15 : 0u;
    sr |= cap_field(cap, RTT_AZ_CAP_RX_SHIFT, 8) << 16;
    sr |= cap_field(cap, RTT_AZ_CAP_TX_SHIFT, 8) << 24;
    ic->az_sec_rep = sr;
    /* Immediate feedback: the first two requests under a nonzero radio
     * setting go without immediate I2R feedback. */
    if (rtt->az.pdev_setting != 0 && rtt->az.pdev_setting_cnt <= 1) {
        rtt->az.pdev_setting_cnt++;
    } else if (cap & RTT_AZ_CAP_IMM_I2R) {
        rf |= RTT_AZ_RF_IMM_I2R;
    }
    ic->az_rng_flags = rf;
    ic->vdev = vdev;
    /* The vdev tells ranging of its peers from now on: a context waiting
     * for its ranging peer or its keys hears of them before it is served. */
    const uint32_t reg = wlan_rtt_vdev_notify_register(rtt, vdev);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "Registered wlan_rtt_vdev_notify_handler() for init context : vdev = %p vdevid = %d status = 0x%x",
             (uint32_t)(uintptr_t)vdev,
             vdev->vdev_id,
             reg);
    if (rtt_11az_vdev *vr = wlan_rtt_11az_vdev_rec(rtt, vdev))
        vr->active_ranging++;
    wlan_peer *peer = wlan_find_peer(vdev, ic->dest_mac);
    if (peer == nullptr && vdev->bss_peer != nullptr && memcmp(vdev->bss_peer->mac, ic->dest_mac, 6) == 0)
        peer = vdev->bss_peer;
    ic->peer = peer;
    const uint32_t secured = sec_mode(ic) != 0;
    if (peer == nullptr) {
        ic->curr_state = RTT_AZ_ST_WAIT_PEER;
    } else {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_update_11az_init_contex: peer_type %d ni_flags 0x%x",
                 peer->peer_type,
                 peer->peer_flags);
        const bool prot = (peer->peer_flags & RTT_AZ_NODE_PROTECTED) != 0;
        if (peer->peer_type == WLAN_PEER_TYPE_PASN) {
            ic->curr_state = !secured ? RTT_AZ_ST_READY : prot ? RTT_AZ_ST_READY_SEC : RTT_AZ_ST_PASN;
        } else if (peer->peer_type == WLAN_PEER_TYPE_BSS || peer->peer_type == WLAN_PEER_TYPE_DEFAULT) {
            /* An associated peer: a station's BSS peer, or a station the
             * host added to an access point. */
            if (!secured) {
                ic->curr_state = RTT_AZ_ST_READY;
            } else if (!prot) {
                rtt->az.ista_err42++;
                return RTT_AZ_ERR_NOT_SECURABLE;
            } else if (peer->wal_peer_ptr != nullptr && wal_peer_get_iv_len(peer->wal_peer_ptr->sw_peer_id) != 0) {
                ic->curr_state = RTT_AZ_ST_READY_SEC;
            } else if (peer->wal_peer_ptr != nullptr) {
                /* Protected frames agreed, the pairwise key still to come. */
                ic->curr_state = RTT_AZ_ST_PASN;
                wlan_rtt_11az_start_timer(&ic->az_pasn_timer, RTT_AZ_PASN_ASSOC_MS);
            } else {
                return RTT_AZ_ERR_NOT_SECURABLE;
            }
        } else {
            return RTT_AZ_ERR_FRAME;
        }
    }
    if (secured && vdev->ic_opmode == WLAN_IC_OPMODE_AP &&
        (ic->curr_state == RTT_AZ_ST_WAIT_PEER || ic->curr_state == RTT_AZ_ST_PASN)) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "discarding the request in case of AP initiatorif peer is not created or key is not installed");
        return RTT_AZ_ERR_NOT_SECURABLE;
    }
    return 0;
}

void wlan_rtt_11az_ista_req_peer_sec_params(wlan_rtt_ctxt *rtt)
{
    if (rtt == nullptr)
        return;
    init_ctxt *list[RTT_MAX_INIT_CTXT];
    uint32_t n = 0;
    for (uint32_t i = 0; i < RTT_MAX_INIT_CTXT; i++) {
        init_ctxt *ic = &rtt->init[i];
        if ((rtt->init_ctxt_usage_flags & (1u << i)) == 0 || !is_az(ic) || (ic->az_req_flags & RTT_AZ_REQ_SEC_ASKED))
            continue;
        if (ic->curr_state == RTT_AZ_ST_WAIT_PEER || ic->curr_state == RTT_AZ_ST_PASN)
            list[n++] = ic;
    }
    if (n == 0)
        return;
    const uint32_t bytes = 12u + 24u * n;
    wmi_evt_buf *e = wlan_dev_wmi_event_alloc(bytes);
    if (e != nullptr) {
        uint8_t *p = e->payload;
        memset(p, 0, bytes);
        wmi_le32_put(p, 0x41Cu << 16 | 4u);
        wmi_le32_put(p + 4, list[0]->vdev != nullptr ? list[0]->vdev->vdev_id : 0u);
        wmi_le32_put(p + 8, 18u << 16 | 24u * n);
        for (uint32_t k = 0; k < n; k++) {
            uint8_t *q = p + 12 + 24u * k;
            wmi_le32_put(q, 0x41Du << 16 | 20u);
            memcpy(q + 4, list[k]->self_mac, 6);
            memcpy(q + 12, list[k]->dest_mac, 6);
            wmi_le32_put(q + 20, sec_mode(list[k]));
        }
        wmi_event_send(e, 0x14004u, bytes);
    } else {
        cmnos_error_trace_record();
    }
    for (uint32_t k = 0; k < n; k++) {
        list[k]->az_req_flags |= RTT_AZ_REQ_SEC_ASKED;
        /* An associated peer waiting for its key keeps its shorter wait. */
        if (list[k]->peer == nullptr || list[k]->peer->peer_type == WLAN_PEER_TYPE_PASN)
            wlan_rtt_11az_start_timer(&list[k]->az_pasn_timer, RTT_AZ_PASN_HOST_MS);
    }
}

uint32_t wlan_rtt_11az_ready(const init_ctxt *ic)
{
    if (ic == nullptr || !is_az(ic))
        return 1;
    return (ic->curr_state == RTT_AZ_ST_READY && sec_mode(ic) == 0) ||
                   (ic->curr_state == RTT_AZ_ST_READY_SEC && sec_mode(ic) != 0)
               ? 1u
               : 0u;
}

void wlan_rtt_11az_init_scheduler(wlan_rtt_ctxt *rtt)
{
    if (rtt != nullptr) {
        rtt->report_err = RTT_REPORT_ERR_NONE;
        wlan_rtt_init_scheduler(rtt);
    }
}

/* ---- the start after the channel grant and the FTM request ---------------------------------- */

void wlan_rtt_11az_tmr_post_ch_switch_handler(wlan_rtt_ctxt *rtt)
{
    init_ctxt *ic = rtt != nullptr ? rtt->curr_init : nullptr;
    if (ic == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_11az_tmr_post_ch_switch_handler: ERR: null curr_init");
        return;
    }
    ic->az_req_flags |= RTT_AZ_REQ_SELF_REG;
    if (wal_pdev *wp = ista_pdev(ic)) {
        _wal_rtt_ctxt_init(wp, ic->dest_mac, ic->self_mac, ic->report_type, rtt->chan.mhz, 0, 0, ic->num_meas);
        ic->az_req_flags |= RTT_AZ_REQ_WAL_CTX;
    }
    ic->run_start_us = cmnos_time_us();
    if (ic->curr_state <= RTT_AZ_ST_FTMR_SENT) {
        if (ic->tmr_subtype == RTT_11AZ_SUB_TB) {
            ic->az_peer_tsf = 0;
            ic->az_sync_local_us = 0;
            /* An associated station knows its BSS's TSF: it negotiates at once. */
            (void)wlan_rtt_11az_negotiate_tb_ranging(ic);
        } else {
            (void)wlan_rtt_send_11az_ftmr(ic, RTT_11AZ_SUB_NTB, 1);
        }
    } else if (ic->tmr_subtype == RTT_11AZ_SUB_TB) {
        /* The last grant's window ends, this one's is prepared. */
        rtt_11az_process_chan_grant_completion(ic);
        if (ic->curr_state == RTT_AZ_ST_TB_RUNNING)
            (void)prepare_tb_ranging_session(ic);
    }
}

uint32_t wlan_rtt_11az_negotiate_tb_ranging(init_ctxt *ic)
{
    if (ic == nullptr)
        return RTT_11AZ_DROP;
    return (uint32_t)wlan_rtt_send_11az_ftmr(ic, RTT_11AZ_SUB_TB, 1);
}

int32_t wlan_rtt_send_11az_ftmr(init_ctxt *ic, uint32_t tmr_subtype, uint32_t trigger)
{
    (void)tmr_subtype;
    if (ic == nullptr || ic->rtt == nullptr || ic->vdev == nullptr)
        return 14;
    wlan_rtt_ctxt *rtt = ic->rtt;
    wlan_frmgen_ftm_ies ies{};
    static const uint8_t lci_req[6] = {k_eid_meas_req, 4, 1, 0, k_meas_lci, 1};
    static const uint8_t civic_req[10] = {k_eid_meas_req, 8, 2, 0, k_meas_civic, 1, 0, 0, 0, 0};
    uint8_t rp[2 + 8 + 32] = {};
    if (trigger == 0) {
        ic->curr_state = RTT_AZ_ST_ENDING;
        ic->done = 1;
    } else {
        ic->curr_state = RTT_AZ_ST_FTMR_BUILD;
        if (ic->az_req_flags & RTT_AZ_REQ_LCI) {
            ies.ptr[0] = lci_req;
            ies.len[0] = sizeof lci_req;
        }
        if (ic->az_req_flags & RTT_AZ_REQ_CIVIC) {
            ies.ptr[1] = civic_req;
            ies.len[1] = sizeof civic_req;
        }
        const uint32_t cap = rtt->az.cap, sr = ic->az_sec_rep;
        const uint32_t rx_chains = rtt->az.rx_chains != 0 ? rtt->az.rx_chains : 1u;
        const uint32_t tx_chains = rtt->az.tx_chains != 0 ? rtt->az.tx_chains : 1u;
        rp[0] = RTT_EID_EXT;
        rp[2] = RTT_EXT_RANGING_PARAMS;
        rp[3] = (ic->az_rng_flags & RTT_AZ_RF_I2R_LMR_FB) ? 0x80u : 0u;
        rp[4] = (uint8_t)(((ic->az_rng_flags >> RTT_AZ_RF_PRIO_SHIFT) & 3u) << 2);
        rp[5] = (uint8_t)((ic->az_fmt_bw & 0x3Fu) | ((ic->az_rng_flags & RTT_AZ_RF_IMM_R2I) ? 0x40u : 0u) |
                          ((ic->az_rng_flags & RTT_AZ_RF_IMM_I2R) ? 0x80u : 0u));
        rp[6] = (uint8_t)((sr >> 8) & 0x3Fu);
        const uint32_t r2i_le = min3((sr >> 16) & 7u, rx_chains - 1u, 3),
                       r2i_gt = min3((sr >> 19) & 7u, rx_chains - 1u, 3);
        const uint32_t r2i_ltf = (sr >> 22) & 3u, i2r_ltf = (sr >> 30) & 3u;
        const uint32_t i2r_le = min3((sr >> 24) & 7u, tx_chains - 1u, 7),
                       i2r_gt = min3((sr >> 27) & 7u, tx_chains - 1u, 7);
        rp[7] = (uint8_t)(r2i_le | r2i_gt << 3 | r2i_ltf << 6);
        rp[8] = (uint8_t)(i2r_ltf | i2r_le << 2 | i2r_gt << 5);
        rp[9] = ic->az_bss_color;
        (void)cap;
        uint32_t n = RTT_RP_FIXED_BYTES;
        if (ic->tmr_subtype == RTT_11AZ_SUB_TB) {
            uint8_t *tb = rp + n;
            tb[0] = RTT_SUB_TB;
            tb[2] = 0;
            tb[3] = 0;
            tb[4] = 0x01u | 0x02u; /* device class 1, full-bandwidth UL MU-MIMO */
            tb[5] = (uint8_t)(((ic->az_tb_word >> RTT_AZ_TB_EXP_SHIFT) & 0xFu) << 2);
            const uint32_t count = ic->az_min_time != 0 ? ic->az_min_time : 1u;
            const uint32_t wl = wlan_rtt_11az_ista_aw_elem(rtt, ic, count, tb + 6);
            tb[1] = (uint8_t)(4u + wl);
            n += 6u + wl;
        } else {
            n += wlan_rtt_11az_build_ntb_sub_elem(
                rp + n, ic->az_min_time, ic->az_max_time, (sr >> 14) & 1u, (sr >> 15) & 1u);
        }
        if (sr & 1u) {
            rp[n] = RTT_SUB_SEC_LTF;
            rp[n + 1] = 1;
            rp[n + 2] = (uint8_t)(0x08u | ((sr >> 1) & 1u) << 4 | ((sr >> 2) & 1u) << 5);
            n += RTT_SEC_LTF_SUB_BYTES;
        }
        rp[1] = (uint8_t)(n - 2u);
        ies.ptr[2] = rp;
        ies.len[2] = n;
    }
    wlan_peer *peer = ic->peer;
    wal_pdev *wp = ista_pdev(ic);
    const bool spoofed = memcmp(ic->self_mac, ic->vdev->mac_addr, 6) != 0;
    kbf *b = nullptr;
    if (peer != nullptr && peer->wal_peer_ptr != nullptr)
        b = wlan_frmgen_get_action_tmr(ic->vdev,
                                       peer,
                                       trigger,
                                       ic->dest_mac,
                                       ic->self_mac,
                                       spoofed ? &ic->spoofed_seq : nullptr,
                                       sec_mode(ic) != 0 ? 1u : 0u,
                                       &ies);
    if (b == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_send_11az_ftmr: get_action_tmr failed");
        if (trigger != 0) {
            rtt->az.ista_nego_fail++;
            ista_fail(ic, RTT_AZ_ERR_FRAME);
        }
        return 2;
    }
    const uint64_t rate =
        (uint64_t)RTT_AZ_RATE_WORD << 32 | wlan_rtt_11az_rate_code(rtt->chan.mhz != 0 ? rtt->chan.mhz : 5180u);
    /* The request's transmit completion ends its wait for the MAC: it
     * starts the wait for the answer, or ends the context when the
     * request did not go. */
    const wal_local_cb cb = {(void *)(uintptr_t)ic->index, ftmr_tx_done};
    ic->az_ftmr_buf = b;
    const uint32_t st =
        wp != nullptr
            ? wal_rtt_11az_local_frame_send_with_rate(wp, peer->wal_peer_ptr, wlan_rtt_11az_tid(peer), b, &cb, rate)
            : WAL_LOCAL_ST_REFUSED;
    if (st != WAL_LOCAL_ST_OK) {
        ic->az_ftmr_buf = nullptr;
        wlan_mgmt_buf_free(b);
    }
    if (trigger == 0) {
        rtt->az.ista_ftmr_sent++;
        return st == WAL_LOCAL_ST_OK ? 0 : -1;
    }
    if (st != WAL_LOCAL_ST_OK) {
        ic->done = 1;
        rtt->az.ista_nego_fail++;
        ista_fail(ic, RTT_AZ_ERR_FTMR_TX);
        return -1;
    }
    ic->curr_state = RTT_AZ_ST_FTMR_SENT;
    ic->az_ftmr_start_us = (uint32_t)cmnos_time_us();
    ic->az_ftmr_cmpl_us = 0;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "Sending 11az FTMR frame: trigger:%d, resp_tsf_h:0x%x, resp_tsf_l:0x%x, ftmr_tx_start_time_l:0x%x",
             trigger,
             0,
             0,
             ic->az_ftmr_start_us);
    rtt->az.ista_ftmr_sent++;
    return 0;
}

void wlan_rtt_11az_ftmr_ack_hdl(init_ctxt *ic, uint32_t status)
{
    if (ic == nullptr || ic->rtt == nullptr)
        return;
    if (status <= 1)
        ic->az_ftmr_ack_us = (uint32_t)cmnos_time_us();
    if (ic->rtt->curr_init != ic || ic->curr_state != RTT_AZ_ST_FTMR_SENT)
        return;
    wlan_rtt_11az_start_timer(&ic->az_ftmr_timer, RTT_AZ_FTMR_RESP_MS);
    if (status == 1 || status == 2 || status == 3 || status == 6) {
        ic->curr_state = RTT_AZ_ST_ENDING;
        ista_fail(ic, RTT_AZ_ERR_FTMR_TX);
        return;
    }
    if (status == 0)
        ic->az_ftmr_cmpl_us = (uint32_t)cmnos_time_us();
}

void wlan_rtt_11az_ftmr_resp_timer_handler(cmnos_timer *, uint32_t arg)
{
    init_ctxt *ic = ctxt_of_timer(arg);
    if (ic == nullptr || ic->curr_state != RTT_AZ_ST_FTMR_SENT)
        return;
    if (ic->az_ftmr_retry < RTT_AZ_FTMR_RETRIES) {
        ic->az_ftmr_retry++;
        (void)wlan_rtt_send_11az_ftmr(ic, ic->tmr_subtype, 1);
        return;
    }
    ic->rtt->az.ista_ftmr_retry_exhausted++;
    if (sec_mode(ic) == 0) {
        /* An unsecured request nobody answers ends: the responder is not
         * there, and the initiator must not wait for it for ever. */
        ic->rtt->az.ista_nego_fail++;
        ista_fail(ic, RTT_AZ_ERR_NEGOTIATION);
        return;
    }
    pasn_ctxt *pc = wlan_rtt_pasn_ctxt(ic->vdev != nullptr ? ic->vdev->mac_id : 0u);
    if (pasn_session *s = wlan_rtt_pasn_find_session(pc, ic->dest_mac)) {
        wlan_rtt_pasn_delete_req(s, 0);
        return;
    }
    /* A secured request whose peer holds its keys without a PASN session
     * has no PASN to redo: it ends as an unsecured one does. */
    ic->rtt->az.ista_nego_fail++;
    ista_fail(ic, RTT_AZ_ERR_NEGOTIATION);
}

/* ---- the FTM ------------------------------------------------------------------------------ */

namespace {

struct ftm_elems {
    const uint8_t *sync = nullptr;
    const uint8_t *sec_ltf = nullptr;
    const uint8_t *rp = nullptr;
    const uint8_t *lci = nullptr;
    uint32_t lci_len = 0;
    const uint8_t *civic = nullptr;
    uint32_t civic_len = 0;
};

/* Walks the elements in [p, p + span); each read lies inside an element
 * that lies inside the span. */
void walk_ftm(const uint8_t *p, uint32_t span, ftm_elems *e)
{
    const uint8_t *end = p + span;
    while (end - p >= 2) {
        const uint32_t len = p[1];
        if ((uint32_t)(end - p) < len + 2u)
            break;
        const uint32_t left = (uint32_t)(end - p) - 2u;
        if (p[0] == RTT_EID_EXT && len >= 1) {
            if (p[2] == RTT_EXT_FTM_SYNC && len + 2u >= RTT_FTM_SYNC_IE_BYTES)
                e->sync = p;
            else if (p[2] == RTT_EXT_SEC_LTF && len + 2u >= RTT_SEC_LTF_IE_BYTES)
                e->sec_ltf = p;
            else if (p[2] == RTT_EXT_RANGING_PARAMS)
                e->rp = p;
        } else if (p[0] == k_eid_meas_rep && len >= 3) {
            const uint32_t type = p[4];
            uint32_t n = len + 2u < left ? len + 2u : left;
            if (type == k_meas_lci) {
                e->lci = p;
                e->lci_len = n < RTT_AZ_LCI_MAX ? n : RTT_AZ_LCI_MAX;
            } else if (type == k_meas_civic) {
                e->civic = p;
                e->civic_len = n < RTT_AZ_CIVIC_MAX ? n : RTT_AZ_CIVIC_MAX;
            }
        }
        p += len + 2u;
    }
}

/* Ends the negotiation with error 7. */
bool nego_fail(init_ctxt *ic)
{
    ic->rtt->az.ista_nego_fail++;
    ista_fail(ic, RTT_AZ_ERR_NEGOTIATION);
    return false;
}
#define NEGO_FAIL(ic, text)                                                                                            \
    do {                                                                                                               \
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, text);                                                                   \
        return nego_fail(ic);                                                                                          \
    } while (0)

/* The RSTA's window element inside the TB subelement: its windows go
 * into the context's storage, as many as it holds, each read at the
 * element's stride. */
bool copy_rsta_windows(init_ctxt *ic, const uint8_t *tb, uint32_t tb_len)
{
    if (tb_len < 4u + 4u) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "check_and_update_ranging_params: rSTA awail window parse ERR: elem_id:%u, elem_id_extn:%u, len:%u",
                 0,
                 0,
                 tb_len);
        return false;
    }
    const uint8_t *w = tb + 6;
    const uint32_t wlen = w[1];
    if (w[0] != RTT_EID_EXT || w[2] != RTT_EXT_RSTA_AWE || wlen + 2u > tb_len - 4u) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "check_and_update_ranging_params: rSTA awail window parse ERR: elem_id:%u, elem_id_extn:%u, len:%u",
                 w[0],
                 wlen >= 1 ? w[2] : 0u,
                 wlen);
        return false;
    }
    const uint32_t bcast = (w[3] & 0x80u) ? 1u : 0u, count = w[3] & 0x7Fu, each = bcast ? 5u : 4u;
    if (wlen != 2u + count * each) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "check_and_update_ranging_params: avail window len ERR: rsta_elem_len:%u, is_bcast_fmt:%u, cnt:%u",
                 wlen,
                 bcast,
                 count);
        return false;
    }
    const uint32_t keep = count < RTT_AZ_RSTA_AW_MAX ? count : RTT_AZ_RSTA_AW_MAX;
    for (uint32_t i = 0; i < keep; i++)
        memcpy(ic->az_rsta_aw + 4u * i, w + 4u + i * each, 4);
    ic->az_rsta_aw_count = (uint8_t)keep;
    return true;
}

bool check_and_update_ranging_params(init_ctxt *ic, const ftm_elems &e)
{
    const uint8_t *rp = e.rp;
    wlan_rtt_ctxt *rtt = ic->rtt;
    const uint32_t status = rp[3] & 3u;
    if (status == 3) {
        log_ranging_param(rp, 1);
        NEGO_FAIL(ic, "check_and_update_ranging_params: ERR: rSTA refused the request");
    }
    if (ic->curr_state != RTT_AZ_ST_FTMR_SENT || status != 1) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "wlan_rtt_11az_recv_ftm: WARN received FTM frame in state: %d",
                 ic->curr_state);
        return false;
    }
    cmnos_timer_disarm(&ic->az_ftmr_timer);
    /* I2R LMR feedback. */
    const uint32_t rsta_fb = rp[3] >> 7, own_fb = (ic->az_rng_flags & RTT_AZ_RF_I2R_LMR_FB) ? 1u : 0u;
    if (rsta_fb != own_fb) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "check_and_update_ranging_params: i2r_lmr_fb differs: rsta:%u ista:%u CFG_i2r_lmr_policy:%u",
                 rsta_fb,
                 own_fb,
                 rtt->az.i2r_lmr_policy);
        if (rtt->az.i2r_lmr_policy == 2)
            NEGO_FAIL(ic, "check_and_update_ranging_params: ERR: i2r_lmr_fb mismatch");
        if (rtt->az.i2r_lmr_policy == 1 || rsta_fb != 0)
            ic->az_rng_flags =
                (uint8_t)((ic->az_rng_flags & ~RTT_AZ_RF_I2R_LMR_FB) | (rsta_fb ? RTT_AZ_RF_I2R_LMR_FB : 0u));
        else
            ic->az_rng_flags &= (uint8_t)~RTT_AZ_RF_I2R_LMR_FB;
    }
    /* Secure LTF. */
    uint32_t sl_len = 0;
    const uint8_t *sl = wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(rp, RTT_SUB_SEC_LTF, &sl_len);
    const uint32_t want = ic->az_sec_rep & 1u;
    if (want != 0 && sl == nullptr)
        NEGO_FAIL(ic, "check_and_update_ranging_params: ERR: secure LTF subelement missing");
    if (want == 0 && sl != nullptr)
        NEGO_FAIL(ic, "check_and_update_ranging_params: ERR: secure LTF subelement not requested");
    if (sl != nullptr) {
        if (sl_len < 1 || ((sl[2] >> 3) & 1u) != want)
            NEGO_FAIL(ic, "check_and_update_ranging_params: ERR: secure LTF required bit mismatch");
        if (e.sec_ltf == nullptr)
            NEGO_FAIL(ic, "check_and_update_ranging_params: ERR: Secure LTF Parameters element missing");
        ic->az_sec_rep = (ic->az_sec_rep & ~6u) | ((sl[2] >> 4) & 1u) << 1 | ((sl[2] >> 5) & 1u) << 2;
    }
    ic->az_rng_flags =
        (uint8_t)((ic->az_rng_flags & ~(3u << RTT_AZ_RF_PRIO_SHIFT)) | ((rp[4] >> 2) & 3u) << RTT_AZ_RF_PRIO_SHIFT);
    const uint32_t fmt = rp[5] & 0x3Fu;
    if (fmt != ic->az_fmt_bw)
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "check_and_update_ranging_params: WARN: format_bw adopted: req:%u rsta:%u",
                 ic->az_fmt_bw,
                 fmt);
    ic->az_fmt_bw = (uint8_t)fmt;
    ic->az_bw = (uint8_t)wlan_rtt_11az_fmt_to_bw(fmt);
    const uint8_t imm = (uint8_t)(((rp[5] >> 6) & 1u) ? RTT_AZ_RF_IMM_R2I : 0u) |
                        (uint8_t)(((rp[5] >> 7) & 1u) ? RTT_AZ_RF_IMM_I2R : 0u);
    if ((ic->az_rng_flags & (RTT_AZ_RF_IMM_R2I | RTT_AZ_RF_IMM_I2R)) != imm)
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "check_and_update_ranging_params: WARN: immediate feedback adopted: 0x%x",
                 imm);
    ic->az_rng_flags = (uint8_t)((ic->az_rng_flags & ~(RTT_AZ_RF_IMM_R2I | RTT_AZ_RF_IMM_I2R)) | imm);
    memcpy(ic->az_rp, rp + 3, sizeof ic->az_rp);
    ic->az_bss_color = rp[9];
    if (ic->tmr_subtype == RTT_11AZ_SUB_TB) {
        uint32_t tb_len = 0;
        const uint8_t *tb = wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(rp, RTT_SUB_TB, &tb_len);
        if (tb == nullptr || tb_len < 4)
            NEGO_FAIL(ic, "wlan_rtt_11az_parse_ftm: ERR: ntb/tb subelem not present");
        ic->az_aid_rsid = (uint16_t)(tb[2] | (tb[3] & 0x0Fu) << 8);
        ic->az_tb_word = (uint16_t)((ic->az_tb_word & ~(0xFu << RTT_AZ_TB_EXP_SHIFT)) | ((tb[5] >> 2) & 0xFu)
                                                                                            << RTT_AZ_TB_EXP_SHIFT);
        if (!copy_rsta_windows(ic, tb, tb_len)) {
            rtt->az.ista_nego_fail++;
            ista_fail(ic, RTT_AZ_ERR_NEGOTIATION);
            return false;
        }
    } else {
        uint32_t ntb_len = 0;
        const uint8_t *ntb = wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(rp, RTT_SUB_NTB, &ntb_len);
        if (ntb == nullptr || ntb_len < 6)
            NEGO_FAIL(ic, "wlan_rtt_11az_parse_ftm: ERR: ntb/tb subelem not present");
        uint64_t v = 0;
        for (uint32_t i = 0; i < 6; i++)
            v |= (uint64_t)ntb[2 + i] << (8 * i);
        ic->az_min_time = (uint32_t)(v >> 1) & 0x7FFFFFu;
        ic->az_max_time = (uint32_t)(v >> 24) & 0xFFFFFu;
    }
    return true;
}

}  // namespace

namespace {

/* The secure-LTF keys of a Secure LTF Parameters element's counter into
 * the MAC for the RSTA: the key records with the derived SAC.  The SAC
 * (0 when no keys could be derived). */
uint32_t ista_program_sltf(init_ctxt *ic, wlan_peer *peer, const uint8_t *elem)
{
    if (peer == nullptr || peer->wal_peer_ptr == nullptr || ic->vdev == nullptr)
        return 0;
    uint64_t ctr = 0;
    for (int i = 5; i >= 0; i--)
        ctr = ctr << 8 | elem[3 + i];
    uint8_t keys[RTT_SEC_LTF_KEY_BUF];
    const uint32_t sac =
        wlan_rtt_11az_get_ista_rsta_tlf_keys(ic->vdev, peer, (uint32_t)ctr, (uint32_t)(ctr >> 32), keys);
    uint8_t ctr_be[6];
    for (int i = 0; i < 6; i++)
        ctr_be[i] = (uint8_t)(ctr >> (8 * (5 - i)));
    uint8_t rec1[RTT_SEC_LTF_REC_BYTES], rec2[RTT_SEC_LTF_REC_BYTES];
    wlan_rtt_11az_build_sec_ltf_records(rec1, ic->self_mac, rec2, ic->dest_mac, ctr_be, keys);
    memset(keys, 0, sizeof keys);
    if (sac != 0 && wal_rtt_11az_hw_info_of(peer->wal_peer_ptr) != nullptr)
        (void)wal_rtt_11az_install_ltf_params(peer->wal_peer_ptr, (uint16_t)sac, rec1, rec2);
    memset(rec1, 0, sizeof rec1);
    memset(rec2, 0, sizeof rec2);
    return sac;
}

/* The RSTA's Secure LTF Parameters of the FTM: its validation SAC must be
 * the SAC of its counter.  false after a mismatch ended the instance. */
bool ista_check_ftm_sltf(init_ctxt *ic, wlan_peer *peer)
{
    if (sec_mode(ic) != 2 || !ic->az_has_sec_ltf_ie)
        return true;
    const uint8_t *e = ic->az_sec_ltf_ie;
    const uint32_t val = (uint32_t)(e[9] | e[10] << 8);
    const uint32_t sac = ista_program_sltf(ic, peer, e);
    if (sac == 0 || sac != val) {
        WLAN_LOG(
            RTT_LOG_MODULE,
            RTT_LOG_ERR,
            "11az_update_peer_ranging_info:SAC mismatch terminating the session sac 0x%x, 11az.validation_sac 0x%x ",
            sac,
            val);
        ic->rtt->az.ista_sac_mismatch++;
        pasn_ctxt *pc = wlan_rtt_pasn_ctxt(ic->vdev != nullptr ? ic->vdev->mac_id : 0u);
        pasn_session *s = wlan_rtt_pasn_find_session(pc, ic->dest_mac);
        ista_fail(ic, RTT_AZ_ERR_PASN_FAIL);
        if (s != nullptr)
            wlan_rtt_pasn_delete_req(s, 0);
        return false;
    }
    if (peer->wal_peer_ptr != nullptr && wal_rtt_11az_hw_info_of(peer->wal_peer_ptr) != nullptr)
        (void)wal_rtt_11az_set_sltf_params(peer->wal_peer_ptr->sw_peer_id, e);
    return true;
}

}  // namespace

uint32_t wlan_rtt_11az_recv_ftm(init_ctxt *ic, wlan_peer *peer, const uint8_t *frame, uint32_t len,
                                uint32_t is_protected, uint32_t iv_len)
{
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    if (peer == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_11az_recv_ftmr: ERR: null wlan_peer");
        return RTT_11AZ_DROP;
    }
    if (ic == nullptr || rtt == nullptr || rtt->curr_init != ic) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_11az_recv_ftmr: ERR: curr init context is null");
        return RTT_11AZ_DROP;
    }
    if (frame == nullptr || len < k_ftm_min || len < k_hdr + iv_len + RTT_FTM_FIXED_BYTES) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "wlan_rtt_11az_recv_ftmr: ERROR: rxbuf->totalLen:%d, min_frm_len(wh+tm):%d",
                 len,
                 k_ftm_min);
        return RTT_11AZ_DROP;
    }
    /* The elements span the frame less its header, IV, fixed fields and
     * check sequence; a frame without room for them has none. */
    const int64_t span_signed = (int64_t)len - (int64_t)(k_ftm_min + k_ftm_trailer) - (int64_t)iv_len;
    const uint32_t span = span_signed > 0 ? (uint32_t)span_signed : 0u;
    if (memcmp(frame + 4, ic->self_mac, 6) != 0 || memcmp(frame + 10, ic->dest_mac, 6) != 0) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_11az_recv_ftm: TM frame not directed to me. Don't process");
        return RTT_11AZ_DROP;
    }
    (void)is_protected;
    const uint8_t *body = frame + k_hdr + iv_len;
    if (body[2] == 0) {
        /* The end may overtake the LMR of the sequence under way (the FTM
         * comes through the receive FIFO, the LMR through the slower
         * receive ring): that sequence finishes (its LMR or its wait) and
         * ends the session.  The responder sent that LMR before its end:
         * the wait for it runs from the end's arrival. */
        if (ic->curr_state == RTT_AZ_ST_SEQ || ic->curr_state == RTT_AZ_ST_WAIT_LMR) {
            ic->az_req_flags |= RTT_AZ_REQ_ENDED_BY_RSTA;
            ic->num_meas = 0;
            if (ic->curr_state == RTT_AZ_ST_WAIT_LMR)
                wlan_rtt_11az_start_timer(&ic->az_lmr_timer, RTT_11AZ_LMR_TIMER_MS);
            return 0;
        }
        /* Between sequences, after a sequence whose LMR wait ran out: that
         * LMR may still be on its way ahead of the end, and the session's
         * end waits for it (or for its wait from the end's arrival). */
        if (ic->curr_state == RTT_AZ_ST_NEGOTIATED && (ic->az_req_flags & RTT_AZ_REQ_LMR_LATE) != 0) {
            cmnos_timer_disarm(&ic->az_meas_timer);
            ic->az_req_flags = (uint16_t)((ic->az_req_flags & ~RTT_AZ_REQ_LMR_LATE) | RTT_AZ_REQ_ENDED_BY_RSTA);
            ic->num_meas = 0;
            ic->curr_state = RTT_AZ_ST_WAIT_LMR;
            wlan_rtt_11az_start_timer(&ic->az_lmr_timer, RTT_11AZ_LMR_TIMER_MS);
            return 0;
        }
        ic->curr_state = RTT_AZ_ST_ENDED_BY_RSTA;
        wlan_rtt_11az_ranging_instance_done(ic);
        return 0;
    }
    ftm_elems e;
    walk_ftm(body + RTT_FTM_FIXED_BYTES, span, &e);
    if (e.rp == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_11az_parse_ftm: ERR: Mandatory ranging param IE missing");
        if (ic->curr_state != RTT_AZ_ST_FTMR_SENT)
            return 0;
        rtt->az.ista_nego_fail++;
        ista_fail(ic, RTT_AZ_ERR_NEGOTIATION);
        return 0;
    }
    if (e.rp[1] + 2u <= RTT_RP_FIXED_BYTES || !wlan_rtt_11az_check_ranging_param_sub_ie_len(e.rp)) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "wlan_rtt_11az_parse_ftm: ERR: ntb/tb subelem not present: ie_len:%d, min_ranging_param_len: %d",
                 e.rp[1],
                 RTT_RP_FIXED_BYTES);
        if (ic->curr_state != RTT_AZ_ST_FTMR_SENT)
            return 0;
        rtt->az.ista_nego_fail++;
        ista_fail(ic, RTT_AZ_ERR_NEGOTIATION);
        return 0;
    }
    if (e.sync != nullptr)
        ic->az_tsf_sync_info = rd_le(e.sync + 3, 4);
    if (!check_and_update_ranging_params(ic, e))
        return 0;
    if (e.sec_ltf != nullptr) {
        memcpy(ic->az_sec_ltf_ie, e.sec_ltf, RTT_SEC_LTF_IE_BYTES);
        ic->az_has_sec_ltf_ie = 1;
        log_sec_ltf_IE(e.sec_ltf);
    }
    if (e.lci != nullptr) {
        memcpy(ic->az_lci, e.lci, e.lci_len);
        ic->az_lci_len = (uint8_t)e.lci_len;
    }
    if (e.civic != nullptr) {
        memcpy(ic->az_civic, e.civic, e.civic_len);
        ic->az_civic_len = (uint8_t)e.civic_len;
    }
    ic->peer = peer;
    if (peer->wal_peer_ptr != nullptr && (ic->az_tb_word & RTT_AZ_TB_ACTIVE) == 0) {
        rtt_11az_update_session_status(ista_pdev(ic), 1);
        ic->az_tb_word |= RTT_AZ_TB_ACTIVE;
    }
    if ((sec_mode(ic) == 1 || ic->tmr_subtype == RTT_11AZ_SUB_TB) && ic->az_vreg_index == 0xFF &&
        rtt_11az_alloc_vreg_index(rtt, &ic->az_vreg_index) != 0)
        ic->az_vreg_index = 0xFF;
    if (!ista_check_ftm_sltf(ic, peer))
        return 0;
    /* A streamed report (types 2 and 3) gets the peer's part, which each
     * sequence's measurement joins. */
    if ((ic->report_type == 2 || ic->report_type == 3) && (ic->az_req_flags & RTT_AZ_REQ_RPT_BUF) == 0) {
        if (wal_pdev *wp = ista_pdev(ic)) {
            wal_report_type2_per_peer_report_buff_init(wp, ic->dest_mac, WAL_RTT_PEER_A_TWO_SIDED, 0, 0);
            ic->az_req_flags |= RTT_AZ_REQ_RPT_BUF | RTT_AZ_REQ_RPT_OPENED;
            ic->state_flags |= RTT_IF_REPORT_BUF;
        } else {
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_ERR,
                     "11az_measurement_report_params: ERROR: NULL pdev_rtt_ctxt/pmac: pdev_rtt_ctxt:%p",
                     0u);
        }
    }
    const char kind = ic->tmr_subtype == RTT_11AZ_SUB_NTB ? 'N' : ' ';
    ic->curr_state = RTT_AZ_ST_NEGOTIATED;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_11az_recv_ftm: ******* 11az %cTB negotiation completed successfuly state:%d *******",
             (uint32_t)kind,
             ic->curr_state);
    rtt->az.ista_nego_ok++;
    if (ic->tmr_subtype == RTT_11AZ_SUB_NTB) {
        wlan_rtt_11az_start_ranging(ic, 1u + ic->az_min_time * 100u / 1000u);
        return 0;
    }
    /* TB: the handshake completes against the RSTA's TSF. */
    const uint32_t old = ic->az_tsf_delta;
    uint32_t delta = 0;
    if (ic->az_tsf_sync_info != 0 && ic->az_ftmr_start_us != 0)
        delta = (ic->az_ftmr_cmpl_us != 0 ? ic->az_ftmr_cmpl_us : ic->az_ftmr_start_us) - ic->az_tsf_sync_info;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "rtt_11az_tb_handshake_completion: curr_tsf_delta:0x%x, new_tsf_delta:0x%x",
             old,
             delta);
    ic->az_tsf_delta = delta;
    ic->az_ftmr_start_us = 0;
    ic->curr_state = RTT_AZ_ST_TB_RUNNING;
    ic->az_first_aw_us = cmnos_time_us();
    wlan_rtt_11az_start_timer(&ic->az_session_timer, session_ms(ic));
    return 0;
}

/* ---- the measurement loop ------------------------------------------------------------------ */

void wlan_rtt_11az_start_ranging(init_ctxt *ic, uint32_t timeout_ms)
{
    if (ic == nullptr)
        return;
    ic->curr_state = RTT_AZ_ST_NEGOTIATED;
    if (timeout_ms == 0) {
        if (wal_pdev *wp = ista_pdev(ic))
            wal_rtt_set_start_ts(wal_rtt_ctxt_get(wp));
    }
    wlan_rtt_11az_start_timer(&ic->az_meas_timer, timeout_ms);
}

void rtt_11az_measurement_start_timer_handler(cmnos_timer *, uint32_t arg)
{
    init_ctxt *ic = ctxt_of_timer(arg);
    if (ic == nullptr)
        return;
    wlan_rtt_ctxt *rtt = ic->rtt;
    ic->az_req_flags &= (uint16_t) ~(RTT_AZ_REQ_LMR_LATE | RTT_AZ_REQ_SOUND_LATE);
    const uint8_t token = rtt->az.dialog_token;
    rtt->az.dialog_token = (uint8_t)((token + 1u) & 0x3Fu);
    if (ic->curr_state != RTT_AZ_ST_NEGOTIATED || ic->peer == nullptr || ic->peer->wal_peer_ptr == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    if (wal_rtt_11az_trigger_ntb_ranging(ic->peer->wal_peer_ptr, token, (uint8_t)wlan_rtt_11az_tid(ic->peer)) == 0) {
        ic->curr_state = RTT_AZ_ST_SEQ;
        rtt->az.ista_ntb_trig++;
        /* The wait covers the sounding too: a sequence whose status never
         * comes ends like a lost report, so the instance always ends. */
        wlan_rtt_11az_start_timer(&ic->az_lmr_timer, RTT_11AZ_SEQ_WAIT_MS);
    } else {
        rtt->az.ista_ntb_trig_fail++;
        /* A sequence that could not start failed: the loop goes on. */
        wlan_rtt_11az_ista_sequence_completion(ic, 1);
    }
}

void wlan_rtt_11az_wait_for_lmr_timeout_hdlr(cmnos_timer *, uint32_t arg)
{
    init_ctxt *ic = ctxt_of_timer(arg);
    if (ic == nullptr || (ic->curr_state != RTT_AZ_ST_WAIT_LMR && ic->curr_state != RTT_AZ_ST_SEQ))
        return;
    if (ic->curr_state == RTT_AZ_ST_SEQ)
        WLAN_LOG(
            RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_11az_wait_for_lmr_timeout_hdlr: sequence status is not received");
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_11az_wait_for_lmr_timeout_hdlr: LMR is not received");
    /* A sounding that reported its end keeps its times until the next
     * trigger: its LMR may still come. */
    if (ic->curr_state == RTT_AZ_ST_WAIT_LMR)
        ic->az_req_flags |= RTT_AZ_REQ_LMR_LATE;
    /* A sounding that has not reported may still be waiting for the air
     * (a transmit queue's delay): it may yet go out. */
    if (ic->curr_state == RTT_AZ_ST_SEQ)
        ic->az_req_flags |= RTT_AZ_REQ_SOUND_LATE;
    ic->curr_state = RTT_AZ_ST_NEGOTIATED;
    ic->rtt->az.ista_lmr_timeouts++;
    wlan_rtt_11az_ista_sequence_completion(ic, 10);
}

void wlan_rtt_11az_ista_late_sounding(init_ctxt *ic, uint32_t status)
{
    if (ic == nullptr || ic->curr_state != RTT_AZ_ST_NEGOTIATED || (ic->az_req_flags & RTT_AZ_REQ_SOUND_LATE) == 0)
        return;
    ic->az_req_flags &= (uint16_t)~RTT_AZ_REQ_SOUND_LATE;
    /* Its sequence has ended already: the status ends none again.  A
     * sounding that went out keeps its times for its LMR, and the next
     * sequence starts no sooner than the negotiated minimum after it, as
     * the minimum counts between soundings on the air. */
    if (status == 0)
        ic->az_req_flags |= RTT_AZ_REQ_LMR_LATE;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_11az_ista_late_sounding: status:%d after its sequence's wait, num_meas:%d",
             status,
             ic->num_meas);
    if (ic->num_meas != 0 && !ic->done)
        wlan_rtt_11az_start_ranging(ic, 1u + ic->az_min_time * 100u / 1000u);
}

void wlan_rtt_11az_ista_sequence_completion(init_ctxt *ic, uint32_t status)
{
    if (ic == nullptr)
        return;
    ic->curr_state = RTT_AZ_ST_NEGOTIATED;
    cmnos_timer_disarm(&ic->az_lmr_timer);
    /* An LMR held for a sounding that failed or never reported measures
     * nothing. */
    ic->az_lmr_held_len = 0;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_11az_process_ntb_sequence_completion: status:%d num_meas:%d",
             status,
             ic->num_meas);
    ic->last_status = (uint8_t)status;
    if (ic->num_meas != 0)
        ic->num_meas--;
    if (ic->num_meas == 0) {
        ic->done = 1;
        if (ic->az_req_flags & RTT_AZ_REQ_ENDED_BY_RSTA)
            ic->curr_state = RTT_AZ_ST_ENDED_BY_RSTA;
        wlan_rtt_11az_ranging_instance_done(ic);
        return;
    }
    wlan_rtt_11az_start_ranging(ic, 1u + ic->az_min_time * 100u / 1000u);
}

uint32_t wlan_rtt_11az_process_ntb_sequence_completion(wlan_rtt_ctxt *rtt, uint32_t status)
{
    init_ctxt *ic = rtt != nullptr ? rtt->curr_init : nullptr;
    if (ic == nullptr || !is_az(ic))
        return RTT_11AZ_NO_CTXT;
    wlan_rtt_11az_ista_sequence_completion(ic, status);
    return 0;
}

void rtt_11az_max_time_bw_meas_timeout_handler(cmnos_timer *, uint32_t arg)
{
    init_ctxt *ic = ctxt_of_timer(arg);
    if (ic == nullptr)
        return;
    if (ic->tmr_subtype == RTT_11AZ_SUB_TB)
        wlan_rtt_chan_req_stop(ic->rtt);
    ic->rtt->az.ista_session_timeouts++;
    ista_fail(ic, RTT_AZ_ERR_SESSION_TIME);
}

void rtt_11az_process_chan_grant_completion(init_ctxt *ic)
{
    if (ic == nullptr)
        return;
    if (ic->curr_state < RTT_AZ_ST_NEGOTIATED) {
        ista_fail(ic, RTT_AZ_ERR_STATE);
        return;
    }
    if (ic->curr_state == RTT_AZ_ST_TB_PREPARE) {
        ic->curr_state = RTT_AZ_ST_TB_RUNNING;
        rtt_11az_tb_release_session(ic);
    }
    const uint32_t now = (uint32_t)cmnos_time_us();
    const uint32_t diff = now - ic->az_ftmr_cmpl_us;
    const uint64_t limit = (uint64_t)ic->az_max_time * 100000u;
    if (diff > limit) {
        ic->az_req_flags |= RTT_AZ_REQ_TB_DUR_EXPIRED;
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "rtt_11az_process_chan_grant_completion: tb_meas_duration expired. ftmr_tx_complete_time:%u, "
                 "current_tsf:%u, tb_meas_duration:%u, diff:%u",
                 ic->az_ftmr_cmpl_us,
                 now,
                 ic->az_max_time,
                 diff);
        wlan_rtt_11az_start_timer(&ic->az_session_timer, 0);
    }
}

/* ---- the end of an instance ---------------------------------------------------------------- */

void wlan_rtt_11az_ranging_instance_done(init_ctxt *ic)
{
    if (ic == nullptr || ic->rtt == nullptr)
        return;
    wlan_rtt_ctxt *rtt = ic->rtt;
    if ((ic->az_req_flags & RTT_AZ_REQ_FREED) != 0 || ic->in_use == 0) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "11az_ranging_instance_done: init_context is freed, init_ctxt:%p, index:%d",
                 (uint32_t)(uintptr_t)ic,
                 ic->index);
        cmnos_error_trace_record();
        return;
    }
    if (ic->curr_state == RTT_AZ_ST_SEQ) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "11az_ranging_instance_done: NTB sequence still in progress !! Wait");
        ic->num_meas = 0;
        return;
    }
    if (!is_az(ic)) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "11az_ranging_instance_done: ERR: legacy ranging type:%d, subtype:%d, Check..",
                 ic->frame_type,
                 ic->tmr_subtype);
        return;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "11az_ranging_instance_done: index:%d state:%d err:%d",
             ic->index,
             ic->curr_state,
             rtt->report_err);
    cmnos_timer_disarm(&ic->az_meas_timer);
    cmnos_timer_disarm(&ic->az_lmr_timer);
    cmnos_timer_disarm(&ic->az_ftmr_timer);
    cmnos_timer_disarm(&ic->az_session_timer);
    cmnos_timer_disarm(&ic->az_pasn_timer);
    rtt_11az_tb_release_session(ic);
    if (ic->az_tb_word & RTT_AZ_TB_ACTIVE) {
        rtt_11az_update_session_status(ista_pdev(ic), 0);
        ic->az_tb_word &= (uint16_t)~RTT_AZ_TB_ACTIVE;
    }
    rtt_11az_tsf_sync &sync = rtt_11az_tsf_sync_rec();
    if (sync.owner == ic)
        sync = rtt_11az_tsf_sync{};
    if (ic->az_vreg_index != 0xFF) {
        wlan_rtt_11az_vreg_index(rtt, ic->az_vreg_index);
        ic->az_vreg_index = 0xFF;
    }
    if ((ic->az_rng_flags & RTT_AZ_RF_IMM_I2R) == 0 && rtt->az.pdev_setting != 0 && rtt->az.pdev_setting_cnt != 0)
        rtt->az.pdev_setting_cnt--;
    if (ic->curr_state > RTT_AZ_ST_FTMR_BUILD) {
        if (ic->curr_state != RTT_AZ_ST_ENDED_BY_RSTA && ic->curr_state != RTT_AZ_ST_ENDING)
            (void)wlan_rtt_send_11az_ftmr(ic, ic->tmr_subtype, 0);
        ic->done = 1;
    }
    if ((ic->state_flags & RTT_IF_REPORT_BUF) && (ic->report_type == 2 || ic->report_type == 3)) {
        /* The peer's part of the streamed report holds its last
         * measurement; the report's processing at the instance's end
         * closes the part and hands the report to the host when the
         * request is done with it. */
        ic->az_req_flags &= (uint16_t)~RTT_AZ_REQ_RPT_BUF;
        if (wal_pdev *wp = ista_pdev(ic)) {
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_INFO,
                     "wlan_rtt_11az_ranging_instance_done: invoke wal_report_type2_buffer_update_loop_info");
            wal_rtt_update_last_meas(wp, 1);
        }
    }
    if (wal_pdev *wp = ista_pdev(ic)) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_11az_ranging_instance_done: invoke wal_rtt_ctxt_clean");
        wal_rtt_11az_ctxt_clean(wal_rtt_ctxt_get(wp), ic->dest_mac);
    }
    if (rtt->curr_init != ic) {
        /* A context not being served (waiting for its peer or PASN)
         * reports and goes without disturbing the one that is. */
        ic->done = 1;
        if (rtt->report_err != RTT_REPORT_ERR_NONE)
            (void)wmi_send_rtt_error_report_event(rtt->running_client, rtt, rtt->report_err, ic->req_id, ic);
        rtt->report_err = RTT_REPORT_ERR_NONE;
        wlan_rtt_process_report_buffer(rtt, ic);
        wlan_rtt_free_init_ctxt(rtt, ic);
        if (rtt->init_ctxt_usage_flags == 0)
            wlan_rtt_exit_clean(rtt);
        return;
    }
    /* A per-frame request whose last peer ends without the report of its
     * last sequence and without an error (a lost LMR, the responder's end)
     * would leave the host waiting: a report of the peer without a
     * measurement is the request's last answer. */
    if (ic->report_type != 2 && ic->report_type != 3 && (ic->az_req_flags & RTT_AZ_REQ_LAST_SENT) == 0 &&
        rtt->report_err == RTT_REPORT_ERR_NONE && wlan_rtt_req_id_in_use(rtt, ic->req_id, ic) == 0) {
        ic->az_req_flags |= RTT_AZ_REQ_LAST_SENT;
        wlan_rtt_measurement_report_last(ic, RTT_FRAG_HDR_BYTES + RTT_PEER_RSP_BYTES, 1);
    }
    wlan_rtt_burst_instance_done(ic);
}

void wlan_rtt_11az_free_init_ctxt(wlan_rtt_ctxt *rtt, init_ctxt *ic)
{
    if (rtt == nullptr || ic == nullptr || !is_az(ic))
        return;
    cmnos_timer_disarm(&ic->az_meas_timer);
    cmnos_timer_disarm(&ic->az_lmr_timer);
    cmnos_timer_disarm(&ic->az_ftmr_timer);
    cmnos_timer_disarm(&ic->az_session_timer);
    cmnos_timer_disarm(&ic->az_pasn_timer);
    if (rtt_11az_vdev *vr = wlan_rtt_11az_vdev_rec(rtt, ic->vdev))
        if (vr->active_ranging != 0)
            vr->active_ranging--;
    ic->az_req_flags |= RTT_AZ_REQ_FREED;
}

/* ---- PASN ------------------------------------------------------------------------------------ */

namespace {

init_ctxt *ctxt_of_peer(wlan_rtt_ctxt *rtt, const wlan_peer *peer)
{
    if (rtt == nullptr || peer == nullptr)
        return nullptr;
    init_ctxt *ic = wlan_rtt_11az_find_init(rtt, peer->mac);
    return ic != nullptr && is_az(ic) ? ic : nullptr;
}

void resume_if_current(init_ctxt *ic)
{
    wlan_rtt_ctxt *rtt = ic->rtt;
    if (rtt->curr_init == ic)
        wlan_rtt_init_handler(rtt);
    else if (rtt->curr_init == nullptr)
        wlan_rtt_11az_init_scheduler(rtt);
}

}  // namespace

void wlan_rtt_11az_ista_peer_create(wlan_rtt_ctxt *rtt, wlan_peer *peer)
{
    init_ctxt *ic = ctxt_of_peer(rtt, peer);
    if (ic == nullptr || ic->curr_state != RTT_AZ_ST_WAIT_PEER)
        return;
    cmnos_timer_disarm(&ic->az_pasn_timer);
    ic->peer = peer;
    if (sec_mode(ic) != 0) {
        (void)wlan_rtt_pasn_add_session(wlan_rtt_pasn_ctxt(ic->vdev != nullptr ? ic->vdev->mac_id : 0u),
                                        ic->vdev,
                                        peer,
                                        ic->self_mac,
                                        ic->dest_mac,
                                        RTT_PASN_ROLE_ISTA,
                                        &rtt->chan);
        ic->curr_state = RTT_AZ_ST_PASN;
        wlan_rtt_11az_start_timer(&ic->az_pasn_timer, RTT_AZ_PASN_HOST_MS);
        return;
    }
    ic->curr_state = RTT_AZ_ST_READY;
    resume_if_current(ic);
}

void wlan_rtt_11az_ista_peer_update(wlan_rtt_ctxt *rtt, wlan_peer *peer)
{
    init_ctxt *ic = ctxt_of_peer(rtt, peer);
    /* Authorized: the host's PASN result, or the ranging peer's pairwise
     * key installed (its protected-frames flag). */
    if (ic == nullptr || ic->curr_state != RTT_AZ_ST_PASN ||
        ((ic->az_req_flags & RTT_AZ_REQ_AUTHORIZED) == 0 &&
         (peer->peer_type != WLAN_PEER_TYPE_PASN || (peer->peer_flags & RTT_AZ_NODE_PROTECTED) == 0)))
        return;
    ic->az_last_pn = 0;
    if (ic->az_sec_rep & 1u) {
        ic->curr_state = RTT_AZ_ST_WAIT_LTF_SEED;
        return;
    }
    ic->curr_state = RTT_AZ_ST_READY_SEC;
    cmnos_timer_disarm(&ic->az_pasn_timer);
    resume_if_current(ic);
}

void wlan_rtt_11az_ista_peer_set_ltf_keyseed(wlan_rtt_ctxt *rtt, wlan_peer *peer)
{
    init_ctxt *ic = ctxt_of_peer(rtt, peer);
    if (ic == nullptr || ic->curr_state != RTT_AZ_ST_WAIT_LTF_SEED)
        return;
    ic->curr_state = RTT_AZ_ST_READY_SEC;
    cmnos_timer_disarm(&ic->az_pasn_timer);
    resume_if_current(ic);
}

void wlan_rtt_11az_ista_set_peer_authorized(init_ctxt *ic, uint32_t authorized)
{
    if (ic == nullptr || !is_az(ic))
        return;
    if (!authorized) {
        ista_fail(ic, RTT_AZ_ERR_PASN_FAIL);
        return;
    }
    ic->az_req_flags |= RTT_AZ_REQ_AUTHORIZED;
    if (ic->curr_state == RTT_AZ_ST_READY_SEC)
        resume_if_current(ic);
}

void wlan_11az_ista_ptk_done(init_ctxt *ic)
{
    if (ic == nullptr || ic->curr_state != RTT_AZ_ST_PASN)
        return;
    ic->curr_state = RTT_AZ_ST_READY_SEC;
    ic->az_req_flags |= RTT_AZ_REQ_AUTHORIZED;
    cmnos_timer_disarm(&ic->az_pasn_timer);
    resume_if_current(ic);
}

void wlan_rtt_11az_pasn_resource_timer_handler(cmnos_timer *, uint32_t arg)
{
    init_ctxt *ic = ctxt_of_timer(arg);
    if (ic == nullptr || ic->done != 0)
        return;
    uint32_t err = 0;
    if (ic->curr_state == RTT_AZ_ST_PASN || ic->curr_state == RTT_AZ_ST_WAIT_LTF_SEED)
        err = RTT_AZ_ERR_PASN_FAIL;
    else if (ic->curr_state == RTT_AZ_ST_WAIT_PEER)
        err = RTT_AZ_ERR_PASN_TIMEOUT;
    else
        return;
    ic->rtt->az.ista_pasn_timeouts++;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_ERR,
             "wlan_rtt_11az_pasn_resource_timer_handler: peer %08x%04x state:%d",
             mac_hi(ic->dest_mac),
             mac_lo(ic->dest_mac),
             ic->curr_state);
    ista_fail(ic, err);
}

/* ---- the LMR ----------------------------------------------------------------------------------- */

namespace {

/* The body bytes of an LMR that its measurement reads. */
constexpr uint32_t k_lmr_held_body = RTT_LMR_FIXED_BYTES + RTT_SEC_LTF_IE_BYTES;
static_assert(RTT_AZ_LMR_HELD_MAX == k_hdr + k_lmr_held_body, "a held LMR keeps its header and measured bytes");

wal_pdev *lmr_pdev(wlan_rtt_ctxt *rtt, const wlan_peer *peer)
{
    const wlan_pdev *pd =
        rtt->dev != nullptr && peer->vdev != nullptr ? wlan_get_pdev(rtt->dev, peer->vdev->mac_id) : nullptr;
    return pd != nullptr ? pd->wal_dev : nullptr;
}

uint32_t ista_take_lmr(wlan_rtt_ctxt *rtt, init_ctxt *ic, wlan_peer *peer, wal_pdev *wp, const uint8_t *frame,
                       const uint8_t *body, uint32_t blen, bool late);
void ista_tb_report_measurement(wlan_rtt_ctxt *rtt, init_ctxt *ic, wal_pdev *wp);

}  // namespace

uint32_t wlan_rtt_11az_recv_lmr(wlan_rtt_ctxt *rtt, wlan_peer *peer, const uint8_t *frame, uint32_t len,
                                uint32_t iv_len)
{
    if (rtt == nullptr || frame == nullptr || len < k_hdr)
        return RTT_11AZ_DROP;
    init_ctxt *ic = wlan_rtt_11az_find_init(rtt, frame + 10);
    resp_ctxt *rc = wlan_rtt_11az_find_resp(rtt, frame + 10);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_11az_recv_lmr: init_ctxt:%p resp_ctxt:%p len:%d",
             (uint32_t)(uintptr_t)ic,
             (uint32_t)(uintptr_t)rc,
             len);
    if (len < RTT_LMR_MIN_FRAME + iv_len || peer == nullptr || peer->wal_peer_ptr == nullptr)
        return RTT_11AZ_DROP;
    if (rc != nullptr && rc->az_terminated != 0) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_11az_recv_lmr returning as session is terminated");
        return RTT_11AZ_DROP;
    }
    const uint8_t *body = frame + k_hdr + iv_len;
    const uint32_t blen = len - k_hdr - iv_len;
    (void)wlan_rtt_11az_log_lmr(frame, len);
    wal_pdev *wp = lmr_pdev(rtt, peer);
    if (rc != nullptr && rc->az_subtype != RTT_11AZ_SUB_NONE) {
        /* The responder's side: the initiator's LMR for its report. */
        uint32_t collected = 0;
        const uint32_t st = wal_rtt_11az_lmr_rx_hdl(wp, body, blen, frame, k_hdr, rc->az_i2r_lmr_fb, &collected);
        if (st == 0 && collected != 0)
            (void)wal_rtt_11az_rsta_send_meas_report(wp);
        return 0;
    }
    if (ic == nullptr || !is_az(ic))
        return RTT_11AZ_DROP;
    if (ic->tmr_subtype == RTT_11AZ_SUB_NTB && ic->curr_state == RTT_AZ_ST_SEQ) {
        /* The responder's LMR may overtake the status of the sounding it
         * answers, whose times its measurement needs: it waits for that
         * status.  An LMR of another sounding is not this one's. */
        if (ic->az_lmr_held_len != 0 || body[2] != ((rtt->az.dialog_token + 63u) & 0x3Fu))
            return RTT_11AZ_DROP;
        const uint32_t keep = blen < k_lmr_held_body ? blen : k_lmr_held_body;
        memcpy(ic->az_lmr_held, frame, k_hdr);
        memcpy(ic->az_lmr_held + k_hdr, body, keep);
        ic->az_lmr_held_len = (uint8_t)(k_hdr + keep);
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_11az_recv_lmr: LMR ahead of its sequence status, held: token:%d",
                 body[2]);
        return 0;
    }
    /* An LMR that comes after its sequence's wait ended, before the next
     * sequence starts, still carries that sequence's measurement (the WAL
     * keeps the sounding's times until the next trigger): it joins the
     * report without ending a sequence again. */
    const bool late = ic->tmr_subtype == RTT_11AZ_SUB_NTB && ic->curr_state == RTT_AZ_ST_NEGOTIATED &&
                      (ic->az_req_flags & RTT_AZ_REQ_LMR_LATE) != 0 &&
                      body[2] == ((rtt->az.dialog_token + 63u) & 0x3Fu);
    if (late) {
        ic->az_req_flags &= (uint16_t)~RTT_AZ_REQ_LMR_LATE;
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_11az_recv_lmr: LMR after its sequence's wait, measurement kept: token:%d",
                 body[2]);
    }
    return ista_take_lmr(rtt, ic, peer, wp, frame, body, blen, late);
}

void wlan_rtt_11az_take_held_lmr(wlan_rtt_ctxt *rtt, init_ctxt *ic)
{
    if (rtt == nullptr || ic == nullptr || ic->az_lmr_held_len == 0)
        return;
    uint8_t f[RTT_AZ_LMR_HELD_MAX];
    const uint32_t len = ic->az_lmr_held_len;
    memcpy(f, ic->az_lmr_held, len);
    ic->az_lmr_held_len = 0;
    wlan_peer *peer = ic->peer;
    if (peer == nullptr || peer->wal_peer_ptr == nullptr)
        return;
    (void)ista_take_lmr(rtt, ic, peer, lmr_pdev(rtt, peer), f, f + k_hdr, len - k_hdr, false);
}

namespace {

/* The initiator's side of an LMR: the sequence's measurement and its end
 * (NTB; a late LMR only its measurement), or the session's report (TB). */
uint32_t ista_take_lmr(wlan_rtt_ctxt *rtt, init_ctxt *ic, wlan_peer *peer, wal_pdev *wp, const uint8_t *frame,
                       const uint8_t *body, uint32_t blen, bool late)
{
    if (ic->tmr_subtype == RTT_11AZ_SUB_NTB && !late) {
        if (ic->curr_state != RTT_AZ_ST_WAIT_LMR)
            return RTT_11AZ_DROP;
        cmnos_timer_disarm(&ic->az_lmr_timer);
        ic->curr_state = RTT_AZ_ST_NEGOTIATED;
    }
    /* The RSTA's Secure LTF Parameters: the next sounding's keys, and the
     * element as the peer's measurement parameters. */
    const uint8_t *sec = blen >= RTT_LMR_FIXED_BYTES + RTT_SEC_LTF_IE_BYTES ? body + RTT_LMR_FIXED_BYTES : nullptr;
    if (sec != nullptr && (sec[0] != RTT_EID_EXT || sec[1] != RTT_SEC_LTF_IE_BYTES - 2u || sec[2] != RTT_EXT_SEC_LTF))
        sec = nullptr;
    if (sec != nullptr && sec_mode(ic) != 2) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_11az_recv_lmr: ERROR: sec_ltf_IE received in non PHY sec mode");
    } else if (sec != nullptr) {
        memcpy(ic->az_sec_ltf_ie, sec, RTT_SEC_LTF_IE_BYTES);
        ic->az_has_sec_ltf_ie = 1;
        const uint32_t sac = ista_program_sltf(ic, peer, sec);
        uint8_t *e = ic->az_sec_ltf_ie;
        e[9] = 0;
        e[10] = 0;
        if (ic->az_rng_flags & RTT_AZ_RF_IMM_I2R) {
            e[11] = (uint8_t)sac;
            e[12] = (uint8_t)(sac >> 8);
        }
        if (wal_rtt_11az_hw_info_of(peer->wal_peer_ptr) != nullptr)
            (void)wal_rtt_11az_set_sltf_params(peer->wal_peer_ptr->sw_peer_id, e);
    }
    uint32_t collected = 0;
    const uint32_t st = wal_rtt_11az_lmr_rx_hdl(
        wp, body, blen, frame, k_hdr, (ic->az_rng_flags & RTT_AZ_RF_IMM_R2I) ? 1u : 0u, &collected);
    /* A per-frame report type: the sequence's measurement goes to the host
     * at once, the request's last answer with the last sequence of the
     * request's last peer. */
    if (collected != 0 && ic->report_type != 2 && ic->report_type != 3) {
        const uint32_t n = wal_rtt_11az_frame_report(wp, ic->report_type);
        const bool last = !late && ic->tmr_subtype == RTT_11AZ_SUB_NTB && ic->num_meas <= 1 &&
                          wlan_rtt_req_id_in_use(rtt, ic->req_id, ic) == 0;
        if (n != 0) {
            wlan_rtt_measurement_report_last(ic, n, last ? 1u : 0u);
            if (last)
                ic->az_req_flags |= RTT_AZ_REQ_LAST_SENT;
        }
    }
    if (ic->tmr_subtype == RTT_11AZ_SUB_NTB) {
        if (!late)
            wlan_rtt_11az_ista_sequence_completion(ic, st);
        return 0;
    }
    if (collected != 0) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_11az_send_meas_report: report_buffer_initialized:%d",
                 (ic->az_req_flags & RTT_AZ_REQ_RPT_BUF) ? 1u : 0u);
        if ((ic->az_req_flags & RTT_AZ_REQ_RPT_BUF) && (ic->report_type == 2 || ic->report_type == 3))
            ista_tb_report_measurement(rtt, ic, wp);
    }
    wlan_rtt_11az_start_timer(&ic->az_session_timer, session_ms(ic));
    return 0;
}

/* A trigger-based session's streamed report goes to the host with each
 * LMR that completes a measurement: the peer's part closes and the report
 * is sent, not marked last while the session runs; a new report with the
 * peer's part opens at once for the session's next LMR, and the session's
 * end sends the last. */
void ista_tb_report_measurement(wlan_rtt_ctxt *rtt, init_ctxt *ic, wal_pdev *wp)
{
    if (wp == nullptr)
        return;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_11az_send_meas_report: invoke wal_report_type2_buffer_update_loop_info");
    wal_report_type2_buffer_update_loop_info(wp);
    _wal_report_type2_buffer_done(wp);
    wlan_rtt_report_buffer_open(rtt, ic);
    wal_report_type2_per_peer_report_buff_init(wp, ic->dest_mac, WAL_RTT_PEER_A_TWO_SIDED, 0, 0);
}

}  // namespace
