/*
 * Ranging (RTT): the 802.11mc FTM responder (see wlan_rtt_ftm_resp.h).
 */
#include "wlan/rtt/wlan_rtt_ftm_resp.h"

#include "wlan/rtt/wlan_rtt_11az_rsta.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "types/wlan_phymode.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rtt_frames.h"
#include "wal/wal_tx.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/rtt/wlan_rtt_11az_api.h"
#include "wlan/rtt/wlan_rtt_chan.h"
#include "wlan/rtt/wlan_rtt_ftm_init.h"
#include "wlan/rtt/wlan_rtt_init.h"
#include "wlan/rtt/wlan_rtt_report.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

#define RTT_LOG_MODULE 5u
#define RTT_LOG_INFO 3u
#define RTT_LOG_ERR 5u

#define RTT_HDR 24u
#define RTT_EID_MEAS_REQ 38u
#define RTT_EID_VENDOR 221u
#define RTT_MEAS_LCI 8u
#define RTT_MEAS_CIVIC 11u
#define RTT_VENDOR_ACK_TYPE 0x1Du
#define RTT_FC1_RETRY 0x08u
// The lead is added to the current time before a start is chosen, so the first burst of a session
// at a partial TSF begins at least 20 ms after its request is answered. That leaves time for the
// first FTM to be acknowledged.
#define RTT_RESP_LEAD_US 20000u
#define RTT_RESP_PERIOD_DEFAULT 10u
// Burst periods count units of 100 ms. With this step and the default of 10, a request that names
// no period ends up with 9, which is 900 ms.
#define RTT_RESP_PERIOD_STEP 9u

static inline uint32_t ptr_word(const void *p) { return (uint32_t)(uintptr_t)p; }
static inline uint32_t mac_hi(const uint8_t *m) { return (uint32_t)m[0] << 24 | m[1] << 16 | m[2] << 8 | m[3]; }

// Burst times, staleness and the answered partial TSF are all reckoned on this microsecond clock.
// The in-slot check compares them with the rx_tsf of a received trigger, so that value has to
// share the same time base.
uint64_t wlan_rtt_resp_now_tsf(void) { return cmnos_time_us(); }

// Gives the first start of the slot that is not before now plus the lead, by rounding the distance
// up to whole cycles. Supposing a cycle of 100, ref 0, a slot offset of 30 and an earliest time of
// 250, k is (250 - 30 + 99) / 100 = 3 and the result is 330; the start before it, 230, would be
// too early.
uint64_t wlan_rtt_resp_slot_start(uint64_t ref, uint64_t now, uint32_t slot, uint64_t lead_us)
{
    const uint64_t off = (uint64_t)slot * RTT_RESP_SLOT_US;
    const uint64_t earliest = now + lead_us;
    // The comparison comes first because the subtraction is unsigned: when the slot's first start
    // is already far enough ahead, earliest - ref - off would wrap to a huge count of cycles.
    uint64_t k = earliest > ref + off ? (earliest - ref - off + RTT_RESP_CYCLE_US - 1u) / RTT_RESP_CYCLE_US : 0u;
    return ref + k * RTT_RESP_CYCLE_US + off;
}

// Null when the context has no RTT owner, device or vdev, or the vdev's MAC has no pdev.
// wlan_rtt_send_tm_frame turns that into a send failure, and the clean-up skips its frame
// recovery.
static wal_pdev *resp_wal_pdev(const resp_ctxt *rc)
{
    if (rc->rtt == nullptr || rc->rtt->dev == nullptr || rc->vdev == nullptr)
        return nullptr;
    const wlan_pdev *pd = wlan_get_pdev(rc->rtt->dev, rc->vdev->mac_id);
    return pd != nullptr ? pd->wal_dev : nullptr;
}

// The index and rtt fields are set once, in wlan_rtt_resp_timers_init, and are used again after a
// wipe, for instance when the spare context sends its refusal. The wipe therefore has to leave
// them in place.
static void resp_wipe(resp_ctxt *rc) { wlan_rtt_11az_resp_wipe(rc); }

// Counts the sessions in progress. The loop stops short of the spare context, so a refusal on its
// way out neither holds the responder role nor keeps the radio awake.
static uint32_t resp_active(const wlan_rtt_ctxt *rtt)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < RTT_MAX_RESP_CTXT; i++)
        if (rtt->resp[i].ftm_state != RTT_RESP_ST_FREE)
            n++;
    return n;
}

/* ---- elements ------------------------------------------------------------------------------- */

const uint8_t *wlan_rtt_get_ie(const uint8_t *ie, uint32_t len, uint32_t id, uint32_t subtype)
{
    const uint8_t *p = ie, *end = ie + len;
    while (ie != nullptr && end - p >= 2) {
        const uint32_t n = p[1];
        if ((uint32_t)(end - p) < n + 2u)
            return nullptr;
        if (p[0] == id) {
            switch (id) {
            case RTT_EID_MEAS_REQ:
                // Each length test guarantees that the subtype byte lies inside the element. Byte
                // 4 follows two header bytes and two body bytes, so it exists only from a length
                // of 3 on.
                if (n >= 3 && p[4] == subtype)
                    return p;
                break;
            case RTT_EID_EXT:
                if (n >= 1 && p[2] == subtype)
                    return p;
                break;
            case RTT_EID_VENDOR:
                if (n >= 4 && p[5] == subtype)
                    return p;
                break;
            default: return p;
            }
        }
        p += n + 2u;
    }
    return nullptr;
}

// Returns 1 when the element list of a request is acceptable and 0 when the whole request must be
// dropped. Unknown elements are skipped and an empty list passes, so the presence of FTM
// parameters is checked later, by rtt_tmr_rx_hdl.
uint32_t wlan_rtt_check_iftmr_ie(const uint8_t *ie, uint32_t len)
{
    const uint8_t *p = ie, *end = ie + len;
    bool mc = false, az = false;
    uint32_t sub = 0;
    while (end - p >= 2) {
        const uint32_t n = p[1];
        if ((uint32_t)(end - p) < n + 2u) {
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_ERR,
                     "wlan_rtt_check_iftmr_ie: received invalid FTMR frame ie_len %d len %d",
                     n,
                     (uint32_t)(end - p));
            return 0;
        }
        switch (p[0]) {
        case RTT_EID_MEAS_REQ:
            // Only LCI with a length of 4 and civic with a length of 8 are accepted, and any other
            // measurement type fails the request. The receive path depends on these exact lengths:
            // it reads byte 6 of the civic element without a check of its own.
            if (n < 3 || p[3] >= 32 || !((p[4] == RTT_MEAS_LCI && n == 4) || (p[4] == RTT_MEAS_CIVIC && n == 8)))
                return 0;
            break;
        case RTT_EID_FTM_PARAMS:
            if (n != RTT_FTM_PARAMS_LEN)
                return 0;
            mc = true;
            break;
        case RTT_EID_EXT:
            if (n >= 1 && p[2] == RTT_EXT_RANGING_PARAMS) {
                // Byte 10 exists only when the length is at least 9, since two header bytes
                // precede the body. The value serves the log messages alone.
                sub = n >= 9 ? p[10] : 0u;
                if (n + 2u <= 7u + 2u || n + 2u <= RTT_RP_FIXED_BYTES) {
                    WLAN_LOG(RTT_LOG_MODULE,
                             RTT_LOG_ERR,
                             "wlan_rtt_check_iftmr_ie: ERR: IE len (%d), len(%d), subelemId:%d",
                             n,
                             len,
                             sub);
                    return 0;
                }
                if (!wlan_rtt_11az_check_ranging_param_sub_ie_len(p)) {
                    WLAN_LOG(RTT_LOG_MODULE,
                             RTT_LOG_ERR,
                             "wlan_rtt_check_iftmr_ie: ERR: ranging param ie_len (%d) does not match subelem payload",
                             n);
                    return 0;
                }
                az = true;
            }
            break;
        default: break;
        }
        p += n + 2u;
    }
    // The two parameter sets belong to different protocols, so a request that carries both is
    // refused whatever their order in the frame. This is why the verdict waits until the whole
    // list has been walked.
    if (mc && az) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "wlan_rtt_check_iftmr_ie: ERR: 11mc and 11az both IEs present together, sub_elemId:%d",
                 sub);
        return 0;
    }
    return 1;
}

/* ---- sending -------------------------------------------------------------------------------- */

static wal_rtt_ack_rec g_rtt_tm_ack[RTT_MAX_RESP_CTXT + 1];

// Maps 20, 40, 80 and 160 MHz to 0, 1, 2 and 3. A width in between takes the code below it, and
// anything under 40 gives 0.
static uint32_t resp_bw_code(uint32_t mhz) { return mhz >= 160 ? 3u : mhz >= 80 ? 2u : mhz >= 40 ? 1u : 0u; }

/* Whether the wider channel rc's session asked for is granted to it. */
static bool resp_on_wide(const resp_ctxt *rc)
{
    const wlan_rtt_ctxt *rtt = rc->rtt;
    return rtt != nullptr && rtt->resp_chan_state == RTT_CHAN_GRANTED && rtt->resp_chan_ctxt == rc->index;
}

/* The WAL rate word of a context's next FTM: its chosen format and
 * width; a session bound for a wider channel sends at the vdev's channel
 * width until that channel is granted to it. */
static uint64_t resp_rate_word(const resp_ctxt *rc)
{
    uint64_t rate = rc->tx_rate;
    if (rc->req_higher_bw && !resp_on_wide(rc)) {
        const wlan_vdev *v = rc->vdev;
        const uint32_t phy = v != nullptr && v->bss_info != nullptr ? v->bss_info->phymode : 0u;
        // Only the width field, bits 12 to 15, is replaced, and only in this local copy. A tx_rate
        // of 0x3200 on an 80 MHz channel goes out as 0x2200, while the stored rate keeps its width
        // for the time after the grant.
        rate = (rate & ~(0xFull << 12)) | (uint64_t)resp_bw_code(wlan_phymode_to_bw_mhz(phy, 0)) << 12;
    }
    return wlan_rtt_tx_rate_word(resp_wal_pdev(rc), rate);
}

// Builds and sends the context's next FTM from its dialog, follow, tod and toa. Once past the vdev
// check, a failure is reported by calling the completion handler directly with status 1, which may
// send again or end the session and wipe rc. A caller must therefore not rely on the context's
// state after this returns.
uint32_t wlan_rtt_send_tm_frame(resp_ctxt *rc)
{
    if (rc->vdev == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_send_tm_frame: vdev is seen as NULL in resp_ctxt");
        return 1;
    }
    wlan_rtt_ctxt *rtt = rc->rtt;
    wlan_vdev *v = rc->vdev;
    wlan_peer *peer = wlan_find_peer(v, rc->peer_mac);
    // A requester that is not associated has no peer entry of its own, so the frame goes out
    // through the BSS peer. The destination address is still the requester's, as peer_mac is
    // passed to the frame builder separately.
    if (peer == nullptr)
        peer = v->bss_peer;
    rc->peer = peer;
    wlan_frmgen_ftm_fields f{};
    f.dialog_token = rc->dialog;
    f.follow_up = rc->follow;
    f.tod = rc->tod;
    f.toa = rc->toa;
    wlan_frmgen_ftm_ies ies{};
    uint8_t sync[RTT_FTM_SYNC_IE_BYTES];
    // Only the first FTM, or the refusal in its place, carries the answered parameters and the
    // location elements. Bit 0 of flags says that LCI was asked for and bit 1 civic; each is left
    // out when no element is configured.
    const bool first = rc->ftm_state == RTT_RESP_ST_REFUSING || rc->ftm_state == RTT_RESP_ST_FTM1;
    if (first) {
        ies.ptr[0] = rc->params;
        ies.len[0] = sizeof rc->params;
        if ((rc->flags & 1u) && rtt->lci_len != 0) {
            ies.ptr[1] = rtt->lci_elem;
            ies.len[1] = rtt->lci_len;
        }
        if ((rc->flags & 2u) && rtt->civic_len != 0) {
            ies.ptr[2] = rtt->civic_elem;
            ies.len[2] = rtt->civic_len;
        }
    }
    // Zero means there is nothing to report. A trigger sets tsf_sync and the first delivered FTM
    // of the burst clears it, so retries of that FTM carry the element again. The element is built
    // on this stack and its pointer is valid only until the function returns.
    if (rc->tsf_sync != 0) {
        (void)wlan_rtt_11az_build_ftm_sync_ie(sync, rc->tsf_sync);
        ies.ptr[3] = sync;
        ies.len[3] = sizeof sync;
    }
    wal_pdev *wp = resp_wal_pdev(rc);
    kbf *b = nullptr;
    if (wp != nullptr && peer != nullptr && peer->wal_peer_ptr != nullptr)
        b = wlan_frmgen_get_action_tm(v, peer, 0, &f, rc->peer_mac, 0, &ies);
    if (b == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTT_ERROR_REPORT :ALLOCATE_FRAME_BUFFER_ERROR");
        wlan_rtt_tm_ack_handle_completion(rc, 1, 0, 0, 0);
        return 1;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_send_tm_frame: kbf: 0x%08x freq: %d pmac = 0x%08x resp_ctxt: 0x%08x tkn = %d follow_tkn = %d "
             "tx_bw = %d resp_ctxt ftm state = %d chan_flags = 0x%04x",
             ptr_word(b),
             rtt->chan.mhz,
             v->mac_id,
             ptr_word(rc),
             rc->dialog,
             rc->follow,
             0,
             rc->ftm_state,
             0);
    // The record is filled before the send because the completion may arrive at any time after it.
    // Each FTM of the context reuses the same record.
    wal_rtt_ack_rec *ack = &g_rtt_tm_ack[rc->index];
    *ack = wal_rtt_ack_rec{wlan_rtt_tm_ack_handle_completion, rc, nullptr, 1, 0, nullptr, nullptr};
    const wal_rtt_report_req req = {1, 1, 0, 0};
    const uint32_t r = _wal_rtt_local_frame_send_with_rate(
        wp, peer->wal_peer_ptr, WLAN_MGMT_TID_DEFAULT, b, resp_rate_word(rc), WAL_RTT_TXF_TM, &req, ack);
    rc->last_tx_us = cmnos_time_us();
    if (r != WAL_LOCAL_ST_OK) {
        // The buffer still belongs to this function when the send is not accepted, so it is freed
        // here. After an accepted send it must not be touched.
        wlan_mgmt_buf_free(b);
        wlan_rtt_tm_ack_handle_completion(rc, 1, 0, 0, 0);
        return 1;
    }
    return 0;
}

/* The failure reply of a refused request: one FTM of the spare context
 * with status indication 2 (incapable), then nothing. */
static void resp_send_failure(wlan_rtt_ctxt *rtt, wlan_vdev *v, const uint8_t *mac)
{
    resp_ctxt *rc = &rtt->resp[RTT_RESP_SPARE];
    // The spare context is the only one used for refusals. While one is still waiting for its
    // completion, a further refused request gets no reply.
    if (rc->ftm_state != RTT_RESP_ST_FREE)
        return;
    resp_wipe(rc);
    memcpy(rc->peer_mac, mac, 6);
    rc->vdev = v;
    // This state makes the completion handler clean the context up whatever the transmit status
    // was, so a refusal is tried once.
    rc->ftm_state = RTT_RESP_ST_REFUSING;
    rtt_ftm_params f{};
    f.status = 2;
    rtt_ftm_params_write(&f, rc->params);
    (void)wlan_rtt_send_tm_frame(rc);
}

/* ---- the end of a session ----------------------------------------------------------------- */

void wlan_rtt_resp_exit_clean(resp_ctxt *rc)
{
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_resp_exit_clean() resp_ctxt %p ftm_state %d",
             ptr_word(rc),
             rc->ftm_state);
    if (rc->vdev == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wlan_rtt_ctxt *rtt = rc->rtt;
    // The timers go first, so that none is left armed for a context that is about to be wiped and
    // perhaps taken by another requester.
    cmnos_timer_disarm(&rc->delta_timer);
    cmnos_timer_disarm(&rc->burst_timer);
    cmnos_timer_disarm(&rc->ftm1_timer);
    if (wal_pdev *wp = resp_wal_pdev(rc))
        wal_rtt_resp_frame_recover(wp);
    // ASAP sessions, and those that found every slot taken, hold no slot and skip this. The bitmap
    // bit is cleared only when the slot's count is down to zero, and the test for zero keeps the
    // count from wrapping.
    if (rc->slot < RTT_RESP_SLOTS) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_resp_free_existing_slot 0x%x 0x%x 0x%x dest_mac:%08x%02x",
                 rc->slot,
                 rtt->resp_slot_bitmap,
                 rtt->resp_slot_count[rc->slot],
                 mac_hi(rc->peer_mac),
                 (uint32_t)rc->peer_mac[4] << 8 | rc->peer_mac[5]);
        if (rtt->resp_slot_count[rc->slot] != 0)
            rtt->resp_slot_count[rc->slot]--;
        if (rtt->resp_slot_count[rc->slot] == 0)
            rtt->resp_slot_bitmap &= (uint8_t) ~(1u << rc->slot);
    }
    if (rtt->resp_chan_state != RTT_CHAN_NONE && rtt->resp_chan_ctxt == rc->index)
        wlan_rtt_resp_chan_req_stop(rtt);
    // Both values are read before the wipe because the release below still needs them.
    const bool spare = rc->index == RTT_RESP_SPARE;
    const uint32_t mac = rc->vdev->mac_id;
    resp_wipe(rc);
    rc->freed = 1;
    // The count is taken after the wipe so that it covers the sessions that remain. The spare is
    // left out because a refusal acquires neither the role nor the wake request. The wake request
    // is released under the same RTT_F_STA_RESP condition under which rtt_tmr_rx_hdl makes it.
    if (!spare && resp_active(rtt) == 0) {
        if (!(rtt->flags & RTT_F_STA_RESP))
            (void)wlan_rtt_pm_arb_req(rtt, mac, RTT_PM_STATE_RELEASE, RTT_PM_CLIENT_STA_RESP);
        wlan_rtt_arb_release(rtt, RTT_ROLE_RESPONDER);
    }
}

void wlan_rtt_terminate_resp_context(resp_ctxt *rc)
{
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_terminate_resp_context() state: %d busrt_exp: %d burst_count: %d",
             rc->ftm_state,
             rc->num_burst_exp,
             rc->no_burst_count);
    wlan_rtt_resp_exit_clean(rc);
}

void wlan_rtt_terminate_all_ftm_resp_context(wlan_rtt_ctxt *rtt)
{
    // The bound is inclusive so that a refusal still in flight on the spare context is ended too.
    for (uint32_t i = 0; i <= RTT_MAX_RESP_CTXT; i++) {
        resp_ctxt *rc = &rtt->resp[i];
        if (rc->ftm_state == RTT_RESP_ST_FREE)
            continue;
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_terminate_all_ftm_resp_context() idx: %d resp_ctxt = 0x%08x vdev = 0x%08x ftm_state = %d",
                 i,
                 ptr_word(rc),
                 ptr_word(rc->vdev),
                 rc->ftm_state);
        wlan_rtt_terminate_resp_context(rc);
    }
}

// Ends the waiting sessions whose initiator has gone quiet, then asks for the channel of the one
// whose burst is due soonest. It may free any waiting session, so a caller that holds a context
// must look at its state again afterwards.
void wlan_rtt_resp_house_keeping(wlan_rtt_ctxt *rtt)
{
    const uint64_t now = wlan_rtt_resp_now_tsf();
    uint32_t nearest = RTT_RESP_SLOT_NONE;
    for (uint32_t i = 0; i < RTT_MAX_RESP_CTXT; i++) {
        resp_ctxt *rc = &rtt->resp[i];
        const bool waiting = rc->ftm_state == RTT_RESP_ST_WAIT_SLOT || rc->ftm_state == RTT_RESP_ST_BETWEEN;
        /* A waiting session goes stale once its burst is overdue by the
         * limit: counted from its last burst, or from when its next burst
         * is due when that is later (a slot or a burst period ahead). */
        const int64_t since_last = (int64_t)(now - rc->last_burst_tsf), since_due = (int64_t)(now - rc->next_burst_tsf);
        if (waiting && since_last >= (int64_t)RTT_RESP_STALE_US && since_due >= (int64_t)RTT_RESP_STALE_US) {
            wlan_rtt_terminate_resp_context(rc);
            continue;
        }
        if (waiting && (nearest == RTT_RESP_SLOT_NONE || rc->next_burst_tsf < rtt->resp[nearest].next_burst_tsf))
            nearest = i;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_resp_house_keeping: channel_mhz: %d nearest_sched_resp_tsf_ctxt_index: %d",
             rtt->chan.mhz,
             nearest);
    if (nearest != RTT_RESP_SLOT_NONE)
        (void)wlan_rtt_resp_chan_switch(&rtt->resp[nearest]);
}

/* The bandwidth code (0 20 MHz to 3 160 MHz) of a channel width in MHz. */

void wlan_rtt_resp_init_rate(resp_ctxt *rc, uint32_t chnl_format)
{
    const wlan_vdev *v = rc->vdev;
    const uint32_t phy = v->bss_info != nullptr ? v->bss_info->phymode : 0u;
    const uint32_t mhz = v->bss_info != nullptr ? v->bss_info->chan_mhz : 0u;
    const uint32_t chan_bw = resp_bw_code(wlan_phymode_to_bw_mhz(phy, 0));
    /* The requested preamble (0 legacy to 3 HE) and bandwidth; a format
     * of no preference or unknown takes the channel's. */
    uint32_t pre = phy >= 16 ? 3u : phy >= 8 ? 2u : 1u, bw = chan_bw;
    bool valid = false;
    // Tries every preamble and width pair until one encodes to the requested format. Format 0 is
    // excluded explicitly, so it keeps the channel's values even if some pair were to encode to 0.
    for (uint32_t p = 0; p < 4 && !valid; p++)
        for (uint32_t b = 0; b < 4 && !valid; b++)
            if (chnl_format != 0 && wlan_rtt_chnl_format(p, b) == chnl_format) {
                pre = p;
                bw = b;
                valid = true;
            }
    rc->req_higher_bw = 0;
    if (bw > chan_bw) {
        rtt_chan_rec wide{};
        // An ASAP session starts its first burst with its very first FTM, before any move of
        // channel, so it is held to the current width. So is a session for which no wider channel
        // is found. The requested preamble is kept in both cases.
        if (!rc->asap && wlan_rtt_resp_wider_chan(v, bw, &wide)) {
            rc->req_higher_bw = 1;
            rc->hbw_chan = wide;
        } else {
            bw = chan_bw;
        }
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_resp_init_rate: req_higher_bw: %d orig.tx_bw: %d chan.bw: %d PTSF no pref:%d",
             rc->req_higher_bw,
             bw,
             chan_bw,
             0u);
    static const uint8_t radio_preamble[4] = {0, 2, 3, 4};
    rc->tx_bw = (uint8_t)bw;
    // The preamble code goes into bits 8 and up and the width into bits 12 and up. Preamble 2 at
    // 80 MHz, for example, gives 3 << 8 | 2 << 12, which is 0x2300.
    rc->tx_rate = (uint64_t)radio_preamble[pre] << 8 | (uint64_t)bw << 12;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_resp_init_rate: vdev_id: %d phy_mode: %d mhz: %d ftm_chnl_format: %d param_ie_valid: %d tx_bw: "
             "%d tx_preamble: %d mcs: %d",
             v->vdev_id,
             phy,
             mhz,
             chnl_format,
             valid ? 1u : 0u,
             bw,
             pre,
             0u);
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_resp_init_rate: rate_info:%u", (uint32_t)rc->tx_rate);
}

/* ---- bursts ----------------------------------------------------------------------------------- */

static void resp_burst_end(resp_ctxt *rc)
{
    cmnos_timer_disarm(&rc->burst_timer);
    cmnos_timer_disarm(&rc->delta_timer);
    rc->no_burst_count++;
    // A session has 2 to the power num_burst_exp bursts, and the shift stays 0 while some remain.
    // With an exponent of 2, counts 1 to 3 give 0 and the session goes on; count 4 gives 1 and
    // ends it.
    if ((rc->no_burst_count >> rc->num_burst_exp) == 0) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_tm_ack_success: ftm_state: %d num_burst_exp: %d no_burst_count: %d",
                 rc->ftm_state,
                 rc->num_burst_exp,
                 rc->no_burst_count);
        rc->ftm_state = RTT_RESP_ST_BETWEEN;
        rc->last_burst_tsf = wlan_rtt_resp_now_tsf();
        return;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_tm_ack_success:Don't continue burst: ftm_state: %d num_burst_exp: %d no_burst_count: %d ",
             rc->ftm_state,
             rc->num_burst_exp,
             rc->no_burst_count);
    // Reaching this point with a count of 1 implies an exponent of 0. The count is kept, so the
    // extra burst brings it to 2 and, together with second_chance, rules out a third.
    if (!rc->asap && rc->no_burst_count == 1 && rc->delivered == 0 && !rc->second_chance) {
        /* The only burst of a session at a partial TSF failed before
         * anything was acknowledged: its next trigger gets another. */
        rc->second_chance = 1;
        rc->tsf_sync = 0;
        rc->retries = 0;
        rc->ftm_state = RTT_RESP_ST_WAIT_SLOT;
        rc->last_burst_tsf = wlan_rtt_resp_now_tsf();
        return;
    }
    rc->dialog = 0;
    wlan_rtt_terminate_resp_context(rc);
}

// no_burst_count holds the finished bursts, so one is added for the burst in progress. With an
// exponent of 1 the first burst gives 1 >> 1 = 0 and the second 2 >> 1 = 1.
static bool resp_last_burst(const resp_ctxt *rc) { return ((rc->no_burst_count + 1u) >> rc->num_burst_exp) != 0; }

/* A burst begins: all its FTMs are due, its timer runs, and an ASAP
 * session's next burst falls due a burst period from now (a session at a
 * partial TSF moves its own on in its slot). */
static void resp_burst_open(resp_ctxt *rc)
{
    rc->burst_on_grant = 0;
    rc->ftm_state = RTT_RESP_ST_BURST;
    rc->ftms_left = rc->ftm_per_burst;
    rc->retries = 0;
    rc->delivered = 0;
    // The period counts 100 ms units: a value of 9 puts the next burst 900000 us from now.
    if (rc->asap)
        rc->next_burst_tsf = wlan_rtt_resp_now_tsf() + (uint64_t)rc->burst_period * 100000u;
    const uint32_t us = rtt_ftm_burst_duration_us(rc->burst_duration);
    cmnos_timer_disarm(&rc->burst_timer);
    if (us != 0)
        cmnos_timer_arm(&rc->burst_timer, us, 0);
}

/* The burst's first FTM after a trigger. */
static void resp_burst_start(resp_ctxt *rc)
{
    resp_burst_open(rc);
    // Dialog token 0 tells the initiator that this is the last FTM of the session, so it is used
    // only when a single FTM remains in the last burst. Otherwise the token steps on, and 255 is
    // followed by 1 to keep clear of 0.
    rc->dialog = (uint8_t)(rc->ftms_left == 1 && resp_last_burst(rc) ? 0u : (rc->dialog == 255 ? 1u : rc->dialog + 1u));
    (void)wlan_rtt_send_tm_frame(rc);
}

// Starts the burst whose trigger arrived before the wider channel was available. Without such a
// trigger burst_on_grant is clear and nothing is sent; the session bursts when its next trigger
// comes.
void wlan_rtt_resp_wide_chan_granted(resp_ctxt *rc)
{
    if (rc != nullptr && rc->burst_on_grant &&
        (rc->ftm_state == RTT_RESP_ST_WAIT_SLOT || rc->ftm_state == RTT_RESP_ST_BETWEEN))
        resp_burst_start(rc);
}

// Drives the session from one FTM to the next: each transmit result either sends another, arms the
// delta timer, ends the burst or ends the session. It also runs inside wlan_rtt_send_tm_frame when
// a send fails, so it can nest, with the retry limit bounding the depth for a burst that keeps
// failing.
void wlan_rtt_tm_ack_handle_completion(void *arg, uint32_t status, uint32_t len, uint64_t tod, uint64_t toa)
{
    (void)len;
    resp_ctxt *rc = static_cast<resp_ctxt *>(arg);
    if (rc == nullptr || rc->rtt == nullptr)
        return;
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "RTT TM frame Tx status: %d", status);
    if (status == 0 || status == 1) {
        rc->tod = tod;
        rc->toa = toa;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_tm_ack_handle_completion: init_ftmr_rx_ts: %10u completion_status: %d ftm_tx_ts: %10u "
             "init_ftmr_offset: %6u delta_ftm_act: %6u",
             (uint32_t)rc->ftmr_rx_us,
             status,
             (uint32_t)rc->last_tx_us,
             (uint32_t)(rc->last_tx_us - rc->ftmr_rx_us),
             0u);
    // The result may come after the session was ended by a stop request or a timer, and is then of
    // no interest.
    if (rc->ftm_state == RTT_RESP_ST_FREE)
        return;
    if (rc->ftm_state == RTT_RESP_ST_REFUSING)
        return wlan_rtt_resp_exit_clean(rc);
    // Statuses 0 and 4 both count as delivered, but only 0 brings new timestamps with it; after 4
    // the stored tod and toa stay as they were.
    const bool delivered = status == 0 || status == 4;
    if (rc->ftm_state == RTT_RESP_ST_FTM1) {
        // The first FTM is not retried here. If it was not delivered the session ends at once, and
        // the initiator has to ask again.
        if (!delivered)
            return wlan_rtt_terminate_resp_context(rc);
        cmnos_timer_disarm(&rc->ftm1_timer);
        if (rc->asap) {
            /* An ASAP session's first FTM is the first of its first
             * burst's FTMs: it counts below, and the rest of the burst
             * follows it. */
            resp_burst_open(rc);
        } else {
            rc->follow = rc->dialog;
            rc->ftm_state = RTT_RESP_ST_WAIT_SLOT;
            rc->last_burst_tsf = wlan_rtt_resp_now_tsf();
            /* A session that asked for a wider channel moves there for
             * its bursts. */
            if (rc->req_higher_bw)
                (void)wlan_rtt_resp_chan_switch(rc);
            return;
        }
    }
    // A burst timer that ran out while the FTM was in flight has already moved the session on, and
    // a late result must not count towards the next burst.
    if (rc->ftm_state != RTT_RESP_ST_BURST)
        return;
    if (!delivered) {
        // The retry repeats the same dialog token. The budget belongs to the burst rather than to
        // the single FTM: a delivery does not reset retries, resp_burst_open does. Status 2 ends
        // the burst without a retry.
        if (status != 2 && rc->retries < RTT_RESP_RETRIES) {
            rc->retries++;
            (void)wlan_rtt_send_tm_frame(rc);
            return;
        }
        return resp_burst_end(rc);
    }
    // The next FTM names this one as the exchange its timestamps describe, so the token is saved
    // before dialog moves on. In an ASAP session of one burst with three FTMs the tokens sent are
    // 1, 2 and 0, with follow-up values 0, 1 and 2.
    rc->follow = rc->dialog;
    rc->delivered++;
    /* The burst's first delivered FTM carried the trigger's TSF sync
     * information; the rest of the burst goes without it. */
    rc->tsf_sync = 0;
    if (rc->ftms_left != 0)
        rc->ftms_left--;
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "RTT_TWOSIDED_RESP_CNT  number = %d", rc->ftms_left);
    if (rc->ftms_left == 0)
        return resp_burst_end(rc);
    if (rc->ftms_left == 1 && resp_last_burst(rc))
        rc->dialog = 0;
    else
        rc->dialog = (uint8_t)(rc->dialog == 255 ? 1u : rc->dialog + 1u);
    if (rc->min_delta == 0) {
        (void)wlan_rtt_send_tm_frame(rc);
        return;
    }
    cmnos_timer_disarm(&rc->delta_timer);
    // min_delta counts units of 100 us, so a value of 2 leaves 200 us between this completion and
    // the next FTM.
    cmnos_timer_arm(&rc->delta_timer, (uint64_t)rc->min_delta * 100u, 0);
}

/* ---- timers ----------------------------------------------------------------------------------- */

static resp_ctxt *resp_of(uint32_t arg)
{
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    return rtt != nullptr && arg <= RTT_MAX_RESP_CTXT ? &rtt->resp[arg] : nullptr;
}

static void wlan_rtt_ftm_delta_timeout(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    resp_ctxt *rc = resp_of(arg);
    if (rc == nullptr || rc->ftm_state != RTT_RESP_ST_BURST) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_ftm_delta_timeout() Ignore ctxt freed %p", ptr_word(rc));
        return;
    }
    // Without the responder role nothing may be transmitted. No further FTM is scheduled then, and
    // the burst timer brings the burst to its end.
    if (rc->rtt->arb_active & (1u << RTT_ROLE_RESPONDER))
        (void)wlan_rtt_send_tm_frame(rc);
}

static void wlan_rtt_ftm_resp_burst_timeout(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    resp_ctxt *rc = resp_of(arg);
    if (rc == nullptr)
        return;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_ftm_resp_burst_timeout: ftm_state: %d num_burst_exp: %d no_burst_count: %d",
             rc->ftm_state,
             rc->num_burst_exp,
             rc->no_burst_count);
    if (rc->ftm_state != RTT_RESP_ST_BURST)
        return;
    // The session may be terminated by this call. House-keeping follows because the next waiting
    // session may need the radio on its own channel.
    resp_burst_end(rc);
    wlan_rtt_resp_house_keeping(rc->rtt);
}

static void wlan_rtt_resp_ftm1_timeout(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    resp_ctxt *rc = resp_of(arg);
    if (rc == nullptr || rc->ftm_state == RTT_RESP_ST_FREE)
        return;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_resp_ftm1_timeout: ftm_state: %d asap: %d resp_ctxt: 0x%08x",
             rc->ftm_state,
             rc->asap,
             ptr_word(rc));
    wlan_rtt_terminate_resp_context(rc);
}

// Binds each context, the spare included, to its index, its owner and its three timers. It has to
// run before any request is received, since the rest of the code takes index and rtt as given.
void wlan_rtt_resp_timers_init(wlan_rtt_ctxt *rtt)
{
    for (uint32_t i = 0; i <= RTT_MAX_RESP_CTXT; i++) {
        resp_ctxt *rc = &rtt->resp[i];
        rc->index = (uint8_t)i;
        rc->rtt = rtt;
        rc->slot = RTT_RESP_SLOT_NONE;
        cmnos_timer_init(&rc->delta_timer);
        cmnos_timer_setfn(&rc->delta_timer, wlan_rtt_ftm_delta_timeout, i);
        cmnos_timer_init(&rc->burst_timer);
        cmnos_timer_setfn(&rc->burst_timer, wlan_rtt_ftm_resp_burst_timeout, i);
        cmnos_timer_init(&rc->ftm1_timer);
        cmnos_timer_setfn(&rc->ftm1_timer, wlan_rtt_resp_ftm1_timeout, i);
    }
}

void wlan_rtt_resp_timers_stop(wlan_rtt_ctxt *rtt)
{
    for (resp_ctxt &rc : rtt->resp) {
        cmnos_timer_disarm(&rc.delta_timer);
        cmnos_timer_disarm(&rc.burst_timer);
        cmnos_timer_disarm(&rc.ftm1_timer);
    }
}

void wlan_rtt_resp_role_set(wlan_rtt_ctxt *rtt, uint32_t vdev_id, uint32_t on)
{
    // The roles are kept as one bit per vdev in a 32 bit word, so a larger id cannot be stored and
    // would make the shift undefined.
    if (rtt == nullptr || vdev_id >= 32)
        return;
    if (on)
        rtt->resp_role_vdevs |= 1u << vdev_id;
    else
        rtt->resp_role_vdevs &= ~(1u << vdev_id);
}

/* ---- receiving -------------------------------------------------------------------------------- */

static wlan_vdev *resp_find_vdev(wlan_rtt_ctxt *rtt, const uint8_t *a1, uint32_t mac_id)
{
    if (rtt->dev == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < WLAN_MAX_VDEVS; i++) {
        wlan_vdev *v = rtt->dev->vdev_tbl[i];
        if (v != nullptr && !(v->vdev_state & WLAN_VDEV_STATE_FREE) && v->mac_id == mac_id &&
            memcmp(v->mac_addr, a1, 6) == 0)
            return v;
    }
    return nullptr;
}

// An AP vdev may always respond. A station may do so when its bit was set through
// wlan_rtt_resp_role_set, or when it is the vdev of the station responder while that is enabled.
static bool resp_role_allowed(const wlan_rtt_ctxt *rtt, const wlan_vdev *v)
{
    if (v->ic_opmode == WLAN_IC_OPMODE_AP)
        return true;
    if (v->ic_opmode == WLAN_IC_OPMODE_STA && v->vdev_id < 32 && (rtt->resp_role_vdevs & (1u << v->vdev_id)))
        return true;
    return v->ic_opmode == WLAN_IC_OPMODE_STA && (rtt->flags & RTT_F_STA_RESP) && rtt->sta_resp.vdev == v;
}

/* The answer's parameters of a new session: false when the request is
 * refused. */
static bool resp_populate_params(resp_ctxt *rc, const rtt_ftm_params &req)
{
    wlan_rtt_ctxt *rtt = rc->rtt;
    /* An initiator's request carries 0 (reserved, what this firmware's own
     * initiator sends) or 1; any other indication is refused. */
    if (req.status > 1) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "END_FTM_INVALID_REQUEST: ftm_state: %d asap: %d resp_ctxt: 0x%08x",
                 rc->ftm_state,
                 req.asap,
                 ptr_word(rc));
        return false;
    }
    // Starting from the request means that every field not changed below is echoed back to the
    // initiator as asked.
    rtt_ftm_params a = req;
    a.status = 1;
    a.value = 0;
    a.min_delta_ftm = req.min_delta_ftm == 0 ? 2u : req.min_delta_ftm;
    // Zero FTMs per burst states no preference. The shortest burst duration has room for one only,
    // and longer ones get the default number.
    if (a.ftm_per_burst == 0)
        a.ftm_per_burst = req.burst_duration == RTT_FTM_BD_MIN ? 1u : RTT_RESP_DEFAULT_FTMS;
    // An exponent of 15 also means no preference and becomes 0, a single burst. Taken literally it
    // would stand for 32768 bursts.
    if (a.num_burst_exp == 15)
        a.num_burst_exp = 0;
    if (rtt_ftm_burst_duration_us(a.burst_duration) == 0)
        a.burst_duration = RTT_FTM_BD_MAX;
    if (a.num_burst_exp != 0) {
        uint32_t bp = a.burst_period == 0 ? RTT_RESP_PERIOD_DEFAULT : a.burst_period;
        // Rounds the period down to a multiple of the step, but never below one step: 25 becomes
        // 18, and 5 becomes 0 and is then raised to 9.
        bp -= bp % RTT_RESP_PERIOD_STEP;
        a.burst_period = (uint16_t)(bp < RTT_RESP_PERIOD_STEP ? RTT_RESP_PERIOD_STEP : bp);
    } else {
        a.burst_period = 0;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_populate_resp_ftm_param: ftm_param.burst_period: %u resp_param_info.burst_period: %u",
             req.burst_period,
             a.burst_period);
    a.ptsf_no_pref = 0;
    a.asap_capable = 1;
    const uint64_t now = wlan_rtt_resp_now_tsf();
    if (!a.asap) {
        // When all slots are taken the session is scheduled as if it had slot 0, but rc->slot
        // stays unset, so its later triggers are not checked against the slot.
        const uint32_t slot = rc->slot < RTT_RESP_SLOTS ? rc->slot : 0u;
        const uint64_t start = wlan_rtt_resp_slot_start(rtt->resp_ref_tsf, now, slot, RTT_RESP_LEAD_US);
        // The initiator gets only 16 bits of the shifted start time, while next_burst_tsf keeps
        // the full value for the in-slot check of its triggers.
        a.partial_tsf = (uint16_t)(start >> RTT_PTSF_SHIFT);
        rc->next_burst_tsf = start;
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_populate_resp_ftm_param: next_sched_tsf: %u diff_tsf: %u nearest_tsf: %u resp_partial_tsf: "
                 "%u next_burst_tsf: 0x%08x%08x",
                 (uint32_t)start,
                 (uint32_t)(start - now),
                 (uint32_t)start,
                 a.partial_tsf,
                 (uint32_t)(start >> 32),
                 (uint32_t)start);
    } else {
        a.partial_tsf = 0;
        rc->next_burst_tsf = now;
    }
    rtt_ftm_params_write(&a, rc->params);
    rc->num_burst_exp = a.num_burst_exp;
    rc->ftm_per_burst = a.ftm_per_burst;
    rc->min_delta = a.min_delta_ftm;
    rc->burst_duration = a.burst_duration;
    rc->burst_period = a.burst_period;
    rc->asap = a.asap;
    return true;
}

// Takes the lowest free slot and marks it used, or returns RTT_RESP_SLOT_NONE when every bit is
// set. wlan_rtt_resp_exit_clean undoes both the bit and the count.
static uint8_t resp_take_slot(wlan_rtt_ctxt *rtt, const uint8_t *mac)
{
    uint8_t slot = RTT_RESP_SLOT_NONE;
    for (uint32_t s = 0; s < RTT_RESP_SLOTS; s++)
        if (!(rtt->resp_slot_bitmap & (1u << s))) {
            slot = (uint8_t)s;
            break;
        }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_resp_get_free_slot 0x%x 0x%x 0x%x 0x%x 0x%x 0x%x dest_mac:%08x%02x",
             slot,
             rtt->resp_slot_bitmap,
             0u,
             0u,
             0u,
             0u,
             mac_hi(mac),
             (uint32_t)mac[4] << 8 | mac[5]);
    if (slot != RTT_RESP_SLOT_NONE) {
        rtt->resp_slot_bitmap |= (uint8_t)(1u << slot);
        rtt->resp_slot_count[slot]++;
    }
    return slot;
}

// Handles one received FTM request. Trigger 0 stops a session; any other request either triggers
// the next burst of the sender's existing session or sets up a new one, which is answered with its
// first FTM or with a refusal. A session is identified by vdev and sender address together.
void rtt_tmr_rx_hdl(const rtt_ftmr_rx *rx, const uint8_t *frame, uint32_t len)
{
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    if (rtt == nullptr || rx == nullptr || frame == nullptr || len < RTT_RESP_MIN_FRAME)
        return;
    const uint8_t *body = frame + RTT_HDR;
    // Category 4 is a public action frame and action 32 the FTM request.
    if (body[0] != 4 || body[1] != 32)
        return;
    const uint32_t trigger = body[2];
    const uint8_t *ta = frame + 10;
    wlan_vdev *v = resp_find_vdev(rtt, frame + 4, rx->mac_id);
    if (v == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "rtt_tmr_rx_hdl() vdev not found");
        return;
    }
    rtt->resp_ftmr_count++;
    if (!resp_role_allowed(rtt, v)) {
        rtt->resp_role_refused++;
        const uint32_t client = rtt->running_client != RTT_CLIENT_NONE ? rtt->running_client : 0u;
        (void)RTT_ERROR_WMI_EVENT(client, rtt, RTT_ERR_NO_RESP_ROLE, 0, nullptr);
        return;
    }
    const uint8_t *ie = body + 3;
    const uint32_t ie_len = len - RTT_HDR - 3u;
    resp_ctxt *rc = nullptr;
    for (uint32_t i = 0; i < RTT_MAX_RESP_CTXT; i++)
        if (rtt->resp[i].ftm_state != RTT_RESP_ST_FREE && rtt->resp[i].vdev == v &&
            memcmp(rtt->resp[i].peer_mac, ta, 6) == 0)
            rc = &rtt->resp[i];
    if (trigger == 0) {
        if (rc == nullptr) {
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTT_ERROR_REPORT :RTT_GET_INVALID_TMR_STOP");
            return;
        }
        return wlan_rtt_terminate_resp_context(rc);
    }
    if (!wlan_rtt_check_iftmr_ie(ie, ie_len))
        return;
    wlan_rtt_resp_house_keeping(rtt);
    // House-keeping has just run and may have ended this very session as stale. The request is
    // then treated as the start of a new one.
    if (rc != nullptr && rc->ftm_state == RTT_RESP_ST_FREE)
        rc = nullptr;
    const uint16_t seq = (uint16_t)(frame[22] | frame[23] << 8);
    if (rc != nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "RTT_RESP_CTXT_EXIST");
        // The acknowledgement of the first copy was lost if the retry bit is set and the sequence
        // number is unchanged. Dropping the repeat keeps one trigger from starting two bursts.
        if ((frame[1] & RTT_FC1_RETRY) && rc->have_seq && rc->last_seq == seq) {
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "Duplicate FTM frame received, drop!!");
            return;
        }
        rc->last_seq = seq;
        rc->have_seq = 1;
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_resp_init_body: asap: %d ftm_state: %d session_active: %d",
                 rc->asap,
                 rc->ftm_state,
                 1u);
        // A trigger counts only between bursts. While the first FTM or a burst is in progress it
        // is ignored, though its sequence number has been noted.
        if (rc->ftm_state != RTT_RESP_ST_WAIT_SLOT && rc->ftm_state != RTT_RESP_ST_BETWEEN) {
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_INFO,
                     "wlan_rtt_resp_init:current session is active: session_index: %d slot: %d",
                     rc->index,
                     rc->slot);
            return;
        }
        if (rc->burst_on_grant) {
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_INFO,
                     "wlan_rtt_resp_init: burst waits for its channel: session_index: %d",
                     rc->index);
            return;
        }
        if (!rc->asap && rc->slot < RTT_RESP_SLOTS) {
            const uint64_t now = rx->rx_tsf;
            // The distance is taken in both directions, so a trigger may come up to one slot
            // length before or after the scheduled start.
            const uint64_t diff = now > rc->next_burst_tsf ? now - rc->next_burst_tsf : rc->next_burst_tsf - now;
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_INFO,
                     "wlan_rtt_is_burst_in_slot: diff_tesf: %u next_burst_tsf: %u cur_tsf: %u",
                     (uint32_t)diff,
                     (uint32_t)rc->next_burst_tsf,
                     (uint32_t)now);
            if (diff > RTT_RESP_SLOT_US) {
                WLAN_LOG(RTT_LOG_MODULE,
                         RTT_LOG_INFO,
                         "wlan_rtt_resp_init: Received a frame which we are not in slot send FTM stop frame. "
                         "session_index: %d slot: %d",
                         rc->index,
                         rc->slot);
                // Token 0 announces the end of the session. With one FTM left and an exponent of
                // 0, its delivery runs through the normal completion path, finishes the burst and
                // terminates the session.
                rc->dialog = 0;
                rc->ftm_state = RTT_RESP_ST_BURST;
                rc->ftms_left = 1;
                rc->num_burst_exp = 0;
                (void)wlan_rtt_send_tm_frame(rc);
                return;
            }
            // The due time moves on from the scheduled start and not from the trigger's arrival,
            // so that late triggers do not shift the slot over the course of a session.
            rc->next_burst_tsf += (uint64_t)rc->burst_period * 100000u;
        }
        rc->tsf_sync = (uint32_t)rx->rx_tsf;
        rc->ftmr_rx_us = cmnos_time_us();
        if (!rc->asap && rc->ftm_state == RTT_RESP_ST_WAIT_SLOT && rc->no_burst_count == 0) {
            /* The first burst of a session at a partial TSF follows up no
             * exchange: the first FTM's lies outside the burst. */
            rc->follow = 0;
            rc->tod = 0;
            rc->toa = 0;
        }
        if (rc->req_higher_bw && !resp_on_wide(rc)) {
            /* A session bound for a wider channel bursts there only: its
             * burst starts when the channel is granted. */
            rc->burst_on_grant = 1;
            // The channel is requested only if this session has no request outstanding; otherwise
            // the grant already on its way will start the burst.
            if (rtt->resp_chan_ctxt != rc->index || rtt->resp_chan_state == RTT_CHAN_NONE)
                (void)wlan_rtt_resp_chan_switch(rc);
            return;
        }
        return resp_burst_start(rc);
    }
    for (uint32_t i = 0; i < RTT_MAX_RESP_CTXT && rc == nullptr; i++)
        if (rtt->resp[i].ftm_state == RTT_RESP_ST_FREE)
            rc = &rtt->resp[i];
    if (rc == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTT_RESP_BUSY");
        return resp_send_failure(rtt, v, ta);
    }
    // The responder role is requested for the first session only and is shared by those that join
    // later. The last one to end gives it back.
    if (resp_active(rtt) == 0 && !(rtt->arb_active & (1u << RTT_ROLE_RESPONDER))) {
        if (!wlan_rtt_arb_request(rtt, RTT_ROLE_RESPONDER, nullptr, nullptr, 0))
            return resp_send_failure(rtt, v, ta);
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "RTT_RESP_REQ_ACCEPT");
    }
    const uint8_t *pie = wlan_rtt_get_ie(ie, ie_len, RTT_EID_FTM_PARAMS, 0);
    rtt_ftm_params req{};
    if (pie == nullptr || rtt_ftm_params_read(pie, RTT_FTM_PARAMS_BYTES, &req) != 0) {
        /* An 802.11mc request names its parameters. */
        if (resp_active(rtt) == 0)
            wlan_rtt_arb_release(rtt, RTT_ROLE_RESPONDER);
        return resp_send_failure(rtt, v, ta);
    }
    resp_wipe(rc);
    memcpy(rc->peer_mac, ta, 6);
    rc->vdev = v;
    rc->ftm_state = RTT_RESP_ST_FTM1;
    rc->have_seq = 1;
    rc->last_seq = seq;
    rc->ftmr_rx_us = cmnos_time_us();
    rc->last_burst_tsf = wlan_rtt_resp_now_tsf();
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "Registered wlan_rtt_vdev_notify_handler() for resp context vdev: 0x%08x vdev_type: %d pmac: 0x%08x "
             "status: 0x%x",
             ptr_word(v),
             v->ic_opmode,
             v->mac_id,
             0u);
    bool refuse = false;
    if (const uint8_t *lci = wlan_rtt_get_ie(ie, ie_len, RTT_EID_MEAS_REQ, RTT_MEAS_LCI)) {
        // A measurement token of 0 cannot be matched to a reply, so the whole request is refused.
        // The refusal waits until the slot step is over and one clean-up can undo everything.
        if (lci[2] == 0)
            refuse = true;
        rc->flags |= 1u;
        rc->lci_token = lci[2];
    }
    if (const uint8_t *civ = wlan_rtt_get_ie(ie, ie_len, RTT_EID_MEAS_REQ, RTT_MEAS_CIVIC))
        if (civ[6] == 0 && civ[2] != 0) {
            rc->flags |= 2u;
            rc->civic_token = civ[2];
        }
    // A length of at least 6 is what makes byte 7 part of the element, counted from its two header
    // bytes.
    if (const uint8_t *ven = wlan_rtt_get_ie(ie, ie_len, RTT_EID_VENDOR, RTT_VENDOR_ACK_TYPE))
        if (ven[1] >= 6 && ven[7] == 1)
            rc->ack_flags |= 1u;
    // The slot has to be known before the parameters are worked out, because the answered partial
    // TSF is the start of that slot.
    if (!req.asap)
        rc->slot = resp_take_slot(rtt, ta);
    if (refuse || !resp_populate_params(rc, req)) {
        // The real context is cleaned up first, which returns its slot and perhaps the role. The
        // reply then goes out from the spare context, so a refusal never occupies a session.
        rc->ftm_state = RTT_RESP_ST_REFUSING;
        wlan_rtt_resp_exit_clean(rc);
        return resp_send_failure(rtt, v, ta);
    }
    wlan_rtt_resp_init_rate(rc, req.chnl_format);
    if (rc->req_higher_bw)
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_resp_init_new_session(req_higher_bw): resp_ftm_sync_ptsf: 0x%x",
                 (uint32_t)(rc->next_burst_tsf >> 10));
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_resp_init_new_session: slot: %d param_info.status: %d",
             rc->slot,
             req.status);
    if (!(rtt->flags & RTT_F_STA_RESP))
        (void)wlan_rtt_pm_arb_req(rtt, v->mac_id, RTT_PM_STATE_STRONG_WAKE, RTT_PM_CLIENT_STA_RESP);
    cmnos_timer_disarm(&rc->ftm1_timer);
    // Armed before the FTM is sent, because a failing send completes within the call and ends the
    // session. Arming afterwards would leave a timer running on a wiped context.
    cmnos_timer_arm(&rc->ftm1_timer, (uint64_t)RTT_FTM1_WAIT_MS * 1000u, 0);
    /* An ASAP session of one burst of one FTM ends with its first. */
    rc->dialog = (uint8_t)(rc->asap && rc->ftm_per_burst == 1 && resp_last_burst(rc) ? 0u : 1u);
    rc->follow = 0;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "rtt_tmr_rx_hdl() ftmr_rx_ts: %10u begin_tsf_sap_resp: %10u",
             (uint32_t)rx->rx_tsf,
             (uint32_t)rc->last_burst_tsf);
    (void)wlan_rtt_send_tm_frame(rc);
}
