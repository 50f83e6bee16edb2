/*
 * Ranging (RTT): the ranging channel, the power votes and the host's
 * configuration sub-types (see wlan_rtt_chan.h).
 *
 * On the thread that serves the ranging commands.  The ranging channel is
 * asked of the MAC's off-channel scheduler; a vdev that already runs on
 * the ranging channel has it at once.  Power votes go through one arbiter
 * client per MAC, shared by the initiator and the station responder: a
 * client's release keeps the radio awake while the other holds it.  The
 * configuration TLVs come from the host and are bounded before use.
 */
#include "wlan/rtt/wlan_rtt_chan.h"

#include <cstring>

#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "types/wlan_phymode.h"
#include "wal/wal_cfir.h"
#include "wal/wal_direct_dma.h"
#include "wal/wal_rtt_frames.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/resmgr/resmgr_vcm.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/rtt/wlan_rtt_11az_rsta.h"
#include "wlan/rtt/wlan_rtt_ftm_init.h"
#include "wlan/rtt/wlan_rtt_ftm_resp.h"
#include "wlan/rtt/wlan_rtt_init.h"
#include "wlan/rtt/wlan_rtt_report.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

#define RTT_LOG_MODULE 5u
#define RTT_LOG_INFO 3u
#define RTT_LOG_ERR 5u

// The initiator's request, the PASN request and the station responder's windows are all entered at
// this priority, so a change here moves the three together.
#define RTT_CHREQ_PRIO_INIT 4u
#define RTT_CHREQ_MODULE_PASN 3u
/* Configuration parameter 3: the 802.11az responder's session end carried
 * with the LMR of the value's sequence (0 off). */
#define RTT_CFG_FTM_STOP_AGG 3u
#define RTT_CHREQ_PRIO_STA_RESP 4u
// One value serves as the longest duration of an initiator's request, as the offset of its end
// from its start and as the lateness it tolerates.
#define RTT_CHREQ_SLACK_US 2048000u
/* The initiator's request flags: from now, or from a later start. */
#define RTT_CHREQ_FLAGS_NOW 4u
// The two flag values go only into the log line. What the scheduler acts on is the options word
// built in wlan_rtt_chan_request_at.
#define RTT_CHREQ_FLAGS_DELAYED 3u
/* The station responder asks for its channel in windows of 30 ms, one
 * after the other, at the initiator's priority. */
#define RTT_STA_RESP_CHREQ_US 30000u
#define RTT_STA_RESP_MODULE 0u
#define RTT_STA_RESP_CHAN_US 30000u
#define RTT_CIVIC_PAYLOAD_MAX 259u
#define RTT_CIVIC_ELEM_MAX 255u
#define RTT_DDMA_MODE_MAX 2u
#define RTT_VDEV_STATE_UP_ANSWER 2u

// The handlers below pass offsets counted from the start of a TLV, so its first field is read at
// offset 4, after the header word.
static inline uint32_t rd32(const uint8_t *p) { return wmi_le32_get(p); }

/* ---- power votes ---------------------------------------------------------------------- */

uint32_t wlan_rtt_pm_arb_req(wlan_rtt_ctxt *rtt, uint32_t mac_id, uint32_t state, uint32_t client)
{
    // mac_id indexes the per-MAC arrays and client becomes a shift count, so both are checked
    // before either is used.
    if (rtt == nullptr || mac_id >= RTT_NUM_MACS || client > RTT_PM_CLIENT_PASN) {
        cmnos_error_trace_record();
        return RTT_PM_NOT_VOTED;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_pm_arb_req(): mac_id: %d state: %d client: %d client_bitmap: 0x%x",
             mac_id,
             state,
             client,
             rtt->pm_client_bitmap[mac_id]);
    // These two states take the client's bit; every other state gives it back. The bit is no
    // counter, so one release undoes any number of holds by the same client on that MAC.
    if (state == RTT_PM_STATE_HOLD || state == RTT_PM_STATE_STRONG_WAKE) {
        rtt->pm_client_bitmap[mac_id] |= (uint8_t)(1u << client);
    } else {
        // With bits 0 and 1 set (0x3), a release by client 0 leaves 0x2. That is not zero, so the
        // function returns RTT_PM_NOT_VOTED and the arbiter keeps the vote that holds the radio
        // awake. The release of client 1 then leaves 0 and goes through.
        rtt->pm_client_bitmap[mac_id] &= (uint8_t) ~(1u << client);
        if (rtt->pm_client_bitmap[mac_id] != 0)
            return RTT_PM_NOT_VOTED;
    }
    // The vote is noted before the arbiter is looked up, so it is on record even on a MAC that has
    // no arbiter or no registered client, where the call still returns 0.
    rtt->pm_last_vote[mac_id] = (uint8_t)state;
    const wlan_pdev *pd = rtt->dev != nullptr ? wlan_get_pdev(rtt->dev, mac_id) : nullptr;
    if (pd == nullptr || pd->pm_arb == nullptr || rtt->pm_client[mac_id] == nullptr)
        return 0;
    // The arbiter sees one client per MAC, whichever ranging client asked, and its result is
    // handed back unchanged.
    return wlan_pm_arb_vote(pd->pm_arb, rtt->pm_client[mac_id], state);
}

// pm_state is the index of the MAC on which the context holds its vote, or RTT_PM_RELEASED. With a
// value outside the MAC range no vote is sent, and the mark is simply written again.
void wlan_rtt_chan_pm_release(wlan_rtt_ctxt *rtt, init_ctxt *ic)
{
    if (ic->pm_state < RTT_NUM_MACS)
        (void)wlan_rtt_pm_arb_req(rtt, ic->pm_state, RTT_PM_STATE_RELEASE, RTT_PM_CLIENT_INIT);
    ic->pm_state = RTT_PM_RELEASED;
}

// Moves or renews the context's vote so that it stands on one MAC at a time. The grant handler
// calls it when the channel came on another MAC than the one held awake.
void wlan_rtt_chan_pm_hold(wlan_rtt_ctxt *rtt, init_ctxt *ic, uint32_t mac_id)
{
    /* A vote held on another MAC is given back first. */
    if (ic->pm_state < RTT_NUM_MACS && ic->pm_state != mac_id) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "pm arbibtration mac id(%d) not same as channel granted pmac mac id(%d)",
                 ic->pm_state,
                 mac_id);
        // The release must come before pm_state is overwritten below, since pm_state is the only
        // record in the context of which MAC to give back.
        wlan_rtt_chan_pm_release(rtt, ic);
    }
    (void)wlan_rtt_pm_arb_req(rtt, mac_id, RTT_PM_STATE_STRONG_WAKE, RTT_PM_CLIENT_INIT);
    // An out-of-range MAC was turned down by wlan_rtt_pm_arb_req, so the context is marked as
    // holding nothing and a later release sends no vote.
    ic->pm_state = mac_id < RTT_NUM_MACS ? (uint8_t)mac_id : (uint8_t)RTT_PM_RELEASED;
}

/* ---- the ranging channel -------------------------------------------------------------- */

static void rtt_chreq_cb(resmgr_chreq *chreq, uint32_t event, void *arg)
{
    (void)chreq;
    wlan_rtt_ctxt *rtt = static_cast<wlan_rtt_ctxt *>(arg);
    // The choice matches the one in rtt_chan_grant_run: the current context first, then the one
    // that asked for the channel, which covers a request planned while no context is current.
    const init_ctxt *ic = rtt == nullptr ? nullptr : rtt->curr_init != nullptr ? rtt->curr_init : rtt->chreq_owner;
    // The MAC handed on is that of the context's vdev, because the callback has no MAC argument of
    // its own; without a context or vdev it is 0.
    RTT_CHANNEL_SWITCH_GRANT(rtt, event, ic != nullptr && ic->vdev != nullptr ? ic->vdev->mac_id : 0u);
}

/* A temporary link of the radio on channel c. */
static resmgr_vc_link *rtt_vc_link_create(wlan_rtt_ctxt *rtt, wal_pdev *wp, const wlan_vdev *v, const rtt_chan_rec &c)
{
    resmgr *rm = resmgr_get();
    resmgr_vcm *vcm = rm != nullptr ? resmgr_vcm_get(rm) : nullptr;
    // A null link is a failure to both callers: they return -1 and create no channel request.
    if (vcm == nullptr)
        return nullptr;
    resmgr_vc_chan_param chan;
    memset(&chan, 0, sizeof(chan));
    chan.chan_mhz = c.mhz;
    // A record without a centre frequency is taken as centred on its own channel: 5180 with a
    // centre of 0 gives 5180.
    chan.band_center_freq1 = c.center_freq1 != 0 ? c.center_freq1 : c.mhz;
    chan.band_center_freq2 = c.center_freq2;
    chan.phy_mode = c.phy_mode;
    // Only the DFS mark of the record's flags is carried over to the link; the other bits are
    // dropped here.
    chan.chan_flags = (c.flags & RTT_CHAN_REC_DFS) ? RESMGR_VC_CHAN_F_DFS : 0u;
    const resmgr_vc_link_param param = {wp, nullptr, nullptr, v != nullptr ? v->vdev_id : 0u};
    resmgr_vc_link_attr attr;
    memset(&attr, 0, sizeof(attr));
    // The link is meant to live as long as one request. It is deleted by wlan_rtt_chan_req_stop
    // for the initiator and by wlan_rtt_chan_hold_release for a PASN hold.
    attr.options = RESMGR_VC_ATTR_EPHEMERAL;
    attr.chan = &chan;
    return resmgr_vc_link_create(vcm, param.owner_word, &param, rtt, &attr);
}

// A start of 0 means from now on, so a planned start can never be the time 0 itself.
int32_t wlan_rtt_chan_request(wlan_rtt_ctxt *rtt, init_ctxt *ic) { return wlan_rtt_chan_request_at(rtt, ic, 0); }

// Gets the ranging channel in one of two ways: a grant made on the spot when the vdev already runs
// on it, or a request to the off-channel scheduler whose grant arrives through rtt_chreq_cb. Both
// return 0, so the caller looks at chan_state to tell a channel that is granted from one still
// awaited. -1 means that no request is running.
int32_t wlan_rtt_chan_request_at(wlan_rtt_ctxt *rtt, init_ctxt *ic, uint64_t start_us)
{
    wlan_vdev *v = ic->vdev;
    const uint64_t duration = wlan_rtt_slots_duration_us(rtt);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RTT_CHANNEL_SWITCH_REQ  module_id %d duration = %d channel = %d priority = %d, fn:%p, start_tsf:0x%x, "
             "flags:%d",
             1,
             (uint32_t)duration,
             rtt->chan.mhz,
             RTT_CHREQ_PRIO_INIT,
             0,
             (uint32_t)start_us,
             start_us != 0 ? RTT_CHREQ_FLAGS_DELAYED : RTT_CHREQ_FLAGS_NOW);
    // The owner is stored before either path, because the grant handler falls back to it when no
    // context is current.
    rtt->chreq_owner = ic;
    /* The radio already serves the ranging channel for this vdev. */
    if (v != nullptr && v->bss_info != nullptr && v->bss_info->chan_mhz == rtt->chan.mhz) {
        // The state passes through REQUESTED here too, as it does on the scheduler's path, and the
        // grant handler then sets GRANTED.
        rtt->chan_state = RTT_CHAN_REQUESTED;
        // While this is set, the grant handler does not run wlan_rtt_init_handler_pt2: the caller
        // goes on with the context itself once this returns, and it would otherwise be continued
        // twice.
        rtt->chan_req_sync = 1;
        RTT_CHANNEL_SWITCH_GRANT(rtt, RESMGR_CHREQ_EV_GRANT, v->mac_id);
        rtt->chan_req_sync = 0;
        return 0;
    }
    resmgr *rm = resmgr_get();
    const wlan_pdev *pd = v != nullptr && rtt->dev != nullptr ? wlan_get_pdev(rtt->dev, v->mac_id) : nullptr;
    resmgr_ocs *ocs = rm != nullptr && pd != nullptr ? resmgr_ocs_get(rm, pd->wal_dev) : nullptr;
    // A non-null ocs implies that the vdev, the resource manager and the pdev were all found, so
    // pd is used below without another check.
    if (ocs == nullptr) {
        cmnos_error_trace_record();
        return -1;
    }
    /* The channel manager moves the MAC only to a channel one of its
     * virtual channels has a link on: the ranging channel gets one. */
    if (rtt->vc_link == nullptr)
        rtt->vc_link = rtt_vc_link_create(rtt, pd->wal_dev, v, rtt->chan);
    if (rtt->vc_link == nullptr) {
        cmnos_error_trace_record();
        return -1;
    }
    const resmgr_chan ch = {rtt->chan.mhz, rtt->chan.center_freq2, 0};
    resmgr_chreq_params p{};
    /* From the start (now when none is given) on, ending by the start +
     * the slack; a later start is kept, so the channel is not taken
     * before it. */
    const uint32_t from = start_us != 0 ? (uint32_t)start_us : (uint32_t)plat_get_time_us();
    // The end is enforced on each request made here; the start is kept only when the caller named
    // one, since a start of now has nothing to wait for.
    p.options = RESMGR_CHREQ_OPT_END_VALID | (start_us != 0 ? RESMGR_CHREQ_OPT_KEEP_FUTURE : 0u);
    p.priority = RTT_CHREQ_PRIO_INIT;
    // The cap keeps the duration inside the window between start and end: 3000000 us of slots
    // would be asked as 2048000 us.
    p.duration_us = duration > RTT_CHREQ_SLACK_US ? RTT_CHREQ_SLACK_US : (uint32_t)duration;
    p.start_tsf = from;
    // Times are the low 32 bits of the microsecond clock and the sum may wrap: 0xFFFFF000 +
    // 2048000 gives 0x001F3000. Compare such values by difference, not by size.
    p.end_tsf = from + RTT_CHREQ_SLACK_US;
    p.max_lateness_us = RTT_CHREQ_SLACK_US;
    // A request that still exists is started again as it is; the channel and parameters built
    // above count only when a new one is created. Call wlan_rtt_chan_req_stop first when the
    // channel or timing has to change.
    if (rtt->chreq == nullptr)
        rtt->chreq = resmgr_ocs_chreq_create(ocs, &ch, &p, rtt_chreq_cb, rtt);
    if (rtt->chreq == nullptr) {
        cmnos_error_trace_record();
        return -1;
    }
    // Stored before the start, because wlan_rtt_chan_req_stop needs both the scheduler and the
    // request to take a failed start down again.
    rtt->chreq_ocs = ocs;
    // Set before the start, so that a grant delivered from within it is not overwritten with
    // REQUESTED.
    rtt->chan_state = RTT_CHAN_REQUESTED;
    if (resmgr_ocs_chreq_start(ocs, rtt->chreq) != 0) {
        wlan_rtt_chan_req_stop(rtt);
        return -1;
    }
    return 0;
}

// Gives back the request and the temporary link and forgets the owner. It may be called with
// nothing held: each part is skipped when its pointer is null. chan_state is left to the caller.
void wlan_rtt_chan_req_stop(wlan_rtt_ctxt *rtt)
{
    // The request is deleted by the scheduler that created it, which is why the two pointers are
    // kept and cleared as a pair.
    if (rtt->chreq != nullptr && rtt->chreq_ocs != nullptr) {
        resmgr_ocs_chreq_stop(rtt->chreq_ocs, rtt->chreq);
        resmgr_ocs_chreq_delete(rtt->chreq_ocs, rtt->chreq);
    }
    rtt->chreq = nullptr;
    rtt->chreq_ocs = nullptr;
    // With no owner and no current context, a grant event that still arrives finds no session and
    // is dropped.
    rtt->chreq_owner = nullptr;
    // The link goes after the request, as the request is for the channel that this link makes
    // reachable.
    if (rtt->vc_link != nullptr)
        if (resmgr *rm = resmgr_get())
            resmgr_vc_link_delete(rm, rtt->vc_link);
    rtt->vc_link = nullptr;
}

/* ---- the PASN sessions' channel ------------------------------------------------------- */

int32_t wlan_rtt_pasn_chan_request(wlan_rtt_ctxt *rtt, wlan_vdev *v, const rtt_chan_rec *chan, uint32_t duration_us,
                                   rtt_chan_cb cb, void *arg, rtt_chan_hold *out)
{
    // out must hold nothing on entry: its link, scheduler and request are overwritten below
    // without being released.
    if (rtt == nullptr || v == nullptr || chan == nullptr || out == nullptr)
        return -1;
    // This one reading of the clock gives both the start and the end of the request, so the window
    // is exactly the slack long.
    const uint32_t now = (uint32_t)plat_get_time_us();
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RTT_CHANNEL_SWITCH_REQ  module_id %d duration = %d channel = %d priority = %d, fn:%p, start_tsf:0x%x, "
             "flags:%d",
             RTT_CHREQ_MODULE_PASN,
             duration_us,
             chan->mhz,
             RTT_CHREQ_PRIO_INIT,
             0,
             now,
             0);
    resmgr *rm = resmgr_get();
    const wlan_pdev *pd = rtt->dev != nullptr ? wlan_get_pdev(rtt->dev, v->mac_id) : nullptr;
    resmgr_ocs *ocs = rm != nullptr && pd != nullptr ? resmgr_ocs_get(rm, pd->wal_dev) : nullptr;
    if (ocs == nullptr)
        return -1;
    /* The channel manager moves the MAC only to a channel one of its
     * virtual channels has a link on. */
    out->link = rtt_vc_link_create(rtt, pd->wal_dev, v, *chan);
    if (out->link == nullptr) {
        cmnos_error_trace_record();
        return -1;
    }
    const resmgr_chan ch = {chan->mhz, chan->center_freq2, 0};
    resmgr_chreq_params p{};
    p.options = RESMGR_CHREQ_OPT_END_VALID;
    p.priority = RTT_CHREQ_PRIO_INIT;
    p.duration_us = duration_us;
    p.start_tsf = now;
    p.end_tsf = now + RTT_CHREQ_SLACK_US;
    p.max_lateness_us = RTT_CHREQ_SLACK_US;
    // Filled in before the request is created, so that the release on the failure path has the
    // scheduler it needs to stop and delete the request.
    out->ocs = ocs;
    // The caller's callback is registered directly, so the events of a PASN hold do not pass
    // through RTT_CHANNEL_SWITCH_GRANT and leave chan_state as it is.
    out->chreq = resmgr_ocs_chreq_create(ocs, &ch, &p, cb, arg);
    // The start is tried only on a request that exists. If either step fails, the release below
    // also deletes the link made above, and out is empty again.
    if (out->chreq == nullptr || resmgr_ocs_chreq_start(ocs, out->chreq) != 0) {
        cmnos_error_trace_record();
        wlan_rtt_chan_hold_release(out);
        return -1;
    }
    return 0;
}

// Releases whatever part of a hold exists, so it serves both a complete hold and one whose setup
// stopped halfway. A second call finds an empty hold and does nothing.
void wlan_rtt_chan_hold_release(rtt_chan_hold *h)
{
    if (h == nullptr)
        return;
    /* Cleared first: the stop's callback finds nothing held. */
    const rtt_chan_hold held = *h;
    *h = rtt_chan_hold{};
    if (held.chreq != nullptr && held.ocs != nullptr) {
        resmgr_ocs_chreq_stop(held.ocs, held.chreq);
        resmgr_ocs_chreq_delete(held.ocs, held.chreq);
    }
    if (held.link != nullptr)
        if (resmgr *rm = resmgr_get())
            resmgr_vc_link_delete(rm, held.link);
}

/* The bandwidth code (0 20 MHz to 3 160 MHz) of a channel width in MHz. */
static uint32_t rtt_bw_code_of_mhz(uint32_t mhz) { return mhz >= 160 ? 3u : mhz >= 80 ? 2u : mhz >= 40 ? 1u : 0u; }

// Brings the context's bandwidth, channel format and rate word down to what the granted vdev can
// carry, keeping the three in step. It only narrows: a vdev as wide as the request or wider
// changes nothing.
void wlan_rtt_grant_bw_downgrade(init_ctxt *ic, const wlan_vdev *v)
{
    // The bandwidth codes run from 0 to 3; a context with a larger value is left untouched, as is
    // one whose vdev has no BSS to compare with.
    if (v == nullptr || v->bss_info == nullptr || ic->bw > 3)
        return;
    // A vdev at 80 MHz gives code 2. A request of code 3 is then narrowed to 2, while one of code
    // 1 stays as it is.
    const uint32_t granted = rtt_bw_code_of_mhz(wlan_phymode_to_bw_mhz(v->bss_info->phymode, 0));
    if (granted >= ic->bw)
        return;
    /* The preamble code back to the request's (0 legacy to 3 HE). */
    const uint32_t pre = ic->preamble >= 2 ? ic->preamble - 1u : 0u;
    // The search starts at the granted width and steps down until the preamble has a format there.
    // With a grant of code 2 it tries 2, then 1, then 0, and stops at 0 whatever the format lookup
    // gives.
    uint32_t bw = granted;
    uint32_t fmt = wlan_rtt_chnl_format(pre, bw);
    /* A preamble without the narrower width keeps its 20 MHz code. */
    while (fmt == 0 && bw > 0)
        fmt = wlan_rtt_chnl_format(pre, --bw);
    ic->bw = (uint8_t)bw;
    ic->chnl_format = (uint8_t)fmt;
    // Bits 12 to 15 of the rate word carry the bandwidth code, so they are cleared before the new
    // one is put in: going from code 3 to 2 turns 0x3000 in that field into 0x2000, and the other
    // bits stay.
    ic->rate_info = (ic->rate_info & ~(0xFull << 12)) | (uint64_t)bw << 12;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "Downgraded the BW: New bw: %d chnl_format: %u rate_info: %u, tmr_subtype:%d",
             bw,
             fmt,
             (uint32_t)ic->rate_info,
             ic->tmr_subtype);
}

static void rtt_chan_grant_run(wlan_rtt_ctxt *rtt, uint32_t event, uint32_t mac_id);

// Reached from the scheduler's callback and directly from wlan_rtt_chan_request_at. The work sits
// in a function of its own because that one returns from many places, and the closing log mark has
// to follow each of them.
void RTT_CHANNEL_SWITCH_GRANT(wlan_rtt_ctxt *rtt, uint32_t event, uint32_t mac_id)
{
    wlan_rtt_page_log(rtt, '>', RTT_PAGE_LOG_CALLER(RTT_CHANNEL_SWITCH_GRANT));
    rtt_chan_grant_run(rtt, event, mac_id);
    wlan_rtt_page_log(rtt, '<', RTT_PAGE_LOG_CALLER(RTT_CHANNEL_SWITCH_GRANT));
}

/* The end or refusal of a request planned for a multi-burst session's
 * next burst while no context is current: it leaves the channel to be
 * asked again when the burst starts. */
static void rtt_chan_planned_event(wlan_rtt_ctxt *rtt, uint32_t event)
{
    // Other events leave the planned request standing. No error is reported for these either,
    // since no burst is running that could have lost its channel.
    if (event == RESMGR_CHREQ_EV_COMPLETE || event == 3 || event == RESMGR_CHREQ_EV_TERMINATED) {
        rtt->chan_state = RTT_CHAN_NONE;
        if (!rtt->chan_req_sync)
            wlan_rtt_chan_req_stop(rtt);
    }
}

static void rtt_chan_grant_run(wlan_rtt_ctxt *rtt, uint32_t event, uint32_t mac_id)
{
    init_ctxt *ic = rtt != nullptr ? rtt->curr_init : nullptr;
    init_ctxt *owner = rtt != nullptr ? rtt->chreq_owner : nullptr;
    // The owner counts only while its bit in the usage flags is set; a context released since the
    // request was made must not be brought back by a late event. A current context takes
    // precedence over the owner.
    const bool planned = ic == nullptr && owner != nullptr && (rtt->init_ctxt_usage_flags & (1u << owner->index));
    if (planned)
        ic = owner;
    if (ic == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "RTT_CHANNEL_SWITCH_GRANT  NULL values, return ");
        return;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RTT_CHANNEL_SWITCH_GRANT  ev_id = %d p_pdev_rtt_ctxt = 0x%x p_owner = 0x%x p_rtt_ctxt = 0x%x, index:%d, "
             "req_id:%d, ts_ms = %u",
             event,
             0,
             (uint32_t)(uintptr_t)ic,
             (uint32_t)(uintptr_t)rtt,
             ic->index,
             ic->req_id,
             (uint32_t)cmnos_time_ms());
    // The loss branch below would set an error and end a burst instance, which is wrong for a
    // session that is merely waiting for its next burst.
    if (planned && event != RESMGR_CHREQ_EV_GRANT)
        return rtt_chan_planned_event(rtt, event);
    switch (event) {
    case RESMGR_CHREQ_EV_GRANT: {
        rtt->chan_state = RTT_CHAN_GRANTED;
        // The MAC is recorded before the vdev is looked up, because the grant may come on another
        // MAC than the one the context was set up on.
        rtt->pmac_id = (uint8_t)mac_id;
        wlan_vdev *v = wlan_rtt_find_vdev(rtt->dev, ic->vdev_mode, ic->vdev_submode, mac_id);
        /* A session between its bursts keeps the channel granted for its
         * next burst; the burst's own start finds the vdev missing. */
        if (v == nullptr && planned)
            return;
        // For a running burst a grant on a MAC without a matching vdev is of no use, so the
        // instance ends as cancelled. The error is set first, then the instance is closed.
        if (v == nullptr) {
            rtt->report_err = RTT_ERR_CANCELLED;
            wlan_rtt_burst_instance_done(ic);
            return;
        }
        // A context keeps its notification registration on one vdev at a time; the old one has to
        // be released while ic->vdev still points to it.
        if (ic->vdev != v) {
            /* The notifications follow the context to the granted MAC's vdev. */
            if (ic->vdev != nullptr)
                wlan_rtt_vdev_notify_release(rtt, ic, ic->vdev);
            (void)wlan_rtt_vdev_notify_register(rtt, v);
        }
        ic->vdev = v;
        // The vdev kept for the power arbiter follows the grant together with the context's own,
        // so both name the same one from here on.
        rtt->pm_arb_vdev = v;
        /* The radio stays awake on the MAC that was granted. */
        if (ic->pm_state < RTT_NUM_MACS && ic->pm_state != mac_id)
            wlan_rtt_chan_pm_hold(rtt, ic, mac_id);
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "Channel Granted(Initiator): RTT requested freq: %d phymode: %d Grant came on freq: %d phymode: %d "
                 "chan_flags: 0x%04x",
                 rtt->chan.mhz,
                 rtt->chan.phy_mode,
                 v->bss_info != nullptr ? v->bss_info->chan_mhz : 0u,
                 v->bss_info != nullptr ? v->bss_info->phymode : 0u,
                 rtt->chan.flags);
        // Done before the context is continued, so that the frames of the burst are built with the
        // width that was granted.
        wlan_rtt_grant_bw_downgrade(ic, v);
        /* A session between its bursts is taken on by its burst-period
         * timer, which makes it current and starts the burst on this
         * grant. */
        if (planned)
            return;
        /* A grant that comes later than the request continues the
         * context; one given within the request returns to it. */
        if (!(ic->dfs_flags & RTT_DFS_RUNNING) && !rtt->chan_req_sync)
            wlan_rtt_init_handler_pt2(rtt);
        return;
    }
    case RESMGR_CHREQ_EV_COMPLETE:
    case 3:
    case RESMGR_CHREQ_EV_TERMINATED:
        // The loss is recorded before the two flags are tested, so chan_state is NONE even when
        // the context ignores the event.
        rtt->chan_state = RTT_CHAN_NONE;
        if (ic->dfs_flags & RTT_DFS_IGNORE_CHAN_LOSS)
            return;
        if (ic->dfs_flags & RTT_DFS_NO_CHAN_LOSS_REPORT)
            return;
        // The request is taken down before the instance ends, so that ending it starts from a
        // clean state. This clears chreq_owner, but ic is a local copy and stays usable below.
        wlan_rtt_chan_req_stop(rtt);
        // The reason reported depends on what the context was sending: no channel for FTM, a
        // failed transmission for the other frame types.
        rtt->report_err = ic->frame_type == RTT_FRAME_FTM ? RTT_ERR_NO_CHAN_FTM : RTT_ERR_NULL_TX;
        wlan_rtt_burst_instance_done(ic);
        return;
    default: return;
    }
}

/* ---- the responder's channel ---------------------------------------------------------- */

/* The responder's request: priority, a wider channel's hold, and the
 * start's slack. */
#define RTT_CHREQ_PRIO_RESP 4u
// This is a lower limit: a burst longer than 30 ms extends the hold in wlan_rtt_resp_chan_switch.
#define RTT_RESP_WIDE_CHAN_US 30000u
#define RTT_RESP_CHREQ_SLACK_US 10000u

bool wlan_rtt_resp_wider_chan(const wlan_vdev *v, uint32_t bw, rtt_chan_rec *out)
{
    /* The phy modes of each family by bandwidth code. */
    static const uint8_t vht[4] = {8, 9, 10, 14}, he[4] = {16, 17, 18, 19};
    // Code 0 is refused along with codes above 3: 20 MHz is never a wider channel, and the code
    // indexes four-entry tables.
    if (v == nullptr || v->bss_info == nullptr || bw < 1 || bw > 3)
        return false;
    const uint32_t pm = v->bss_info->phymode;
    const uint8_t *fam = nullptr;
    // The vdev's phy mode selects the family and bw selects the entry in it: mode 17 is in the HE
    // table, so with bw 2 the result is 18. A mode found in neither table has no wider channel
    // here. The vdev's present width is not compared with bw.
    for (uint32_t i = 0; i < 4; i++) {
        if (vht[i] == pm)
            fam = vht;
        if (he[i] == pm)
            fam = he;
    }
    if (fam == nullptr)
        return false;
    rtt_chan_rec c{};
    // The primary channel and its flags stay those of the vdev; only the phy mode and the centre
    // change. Fields not set here stay 0.
    c.mhz = v->bss_info->chan_mhz;
    c.flags = v->bss_info->flags;
    c.phy_mode = fam[bw];
    c.center_freq1 = (uint16_t)wlan_rtt_get_band_center_freq(&c, bw);
    // No centre means that the channel does not exist at this width. out is written only on
    // success, so a refused call leaves the caller's record as it was.
    if (c.center_freq1 == 0)
        return false;
    *out = c;
    return true;
}

static void rtt_resp_chreq_cb(resmgr_chreq *chreq, uint32_t event, void *arg)
{
    wlan_rtt_ctxt *rtt = static_cast<wlan_rtt_ctxt *>(arg);
    /* A request the responder stopped or replaced reports its end on the
     * scheduler's next pass, after a newer request may stand in its place:
     * that end belongs to no session, and taken for the newer request's
     * refusal it would end the session that asked again. */
    if (rtt == nullptr || chreq != rtt->resp_chreq)
        return;
    wlan_rtt_resp_chan_switch_hdl(rtt, event);
}

void wlan_rtt_resp_chan_req_stop(wlan_rtt_ctxt *rtt)
{
    /* Cleared first: a stop's callback finds no request to end a session
     * for. */
    resmgr_chreq *chreq = rtt->resp_chreq;
    resmgr_ocs *ocs = rtt->resp_chreq_ocs;
    rtt->resp_chreq = nullptr;
    rtt->resp_chreq_ocs = nullptr;
    // With the state at NONE, wlan_rtt_resp_chan_switch_hdl ignores events, the second guard
    // beside the cleared request pointer.
    rtt->resp_chan_state = RTT_CHAN_NONE;
    if (chreq != nullptr && ocs != nullptr) {
        resmgr_ocs_chreq_stop(ocs, chreq);
        resmgr_ocs_chreq_delete(ocs, chreq);
    }
}

// Gives a responder session its channel for a burst: the vdev's own channel is granted on the
// spot, a wider one is asked of the scheduler. A return of 0 means granted or awaited.
int32_t wlan_rtt_resp_chan_switch(resp_ctxt *rc)
{
    wlan_rtt_ctxt *rtt = rc != nullptr ? rc->rtt : nullptr;
    wlan_vdev *v = rc != nullptr ? rc->vdev : nullptr;
    // This early -1 leaves the session as it was, unlike the failures further down, which go
    // through the event handler.
    if (rtt == nullptr || v == nullptr || v->bss_info == nullptr) {
        cmnos_error_trace_record();
        return -1;
    }
    // The radio has one responder request at a time, so an earlier one is given up before its slot
    // and the session index are reused.
    wlan_rtt_resp_chan_req_stop(rtt);
    // The event handler finds the session through this index alone, so it must be set before any
    // event can be delivered.
    rtt->resp_chan_ctxt = rc->index;
    rtt_chan_rec ch{};
    resmgr_chreq_params p{};
    p.priority = RTT_CHREQ_PRIO_RESP;
    p.max_lateness_us = RTT_RESP_CHREQ_SLACK_US;
    if (rc->req_higher_bw) {
        ch = rc->hbw_chan;
        /* Held for the whole burst, so that no FTM of it goes back to the
         * vdev's width. */
        const uint32_t burst_us = rtt_ftm_burst_duration_us(rc->burst_duration);
        // A burst of 16000 us is held for 30000 us, one of 40000 us for its full 40000 us.
        p.duration_us = burst_us > RTT_RESP_WIDE_CHAN_US ? burst_us : RTT_RESP_WIDE_CHAN_US;
        WLAN_LOG(
            RTT_LOG_MODULE,
            RTT_LOG_INFO,
            "wlan_rtt_resp_chan_switch (req_higher_bw): chan.dump: mhz: %d band_center_freq1: %dband_center_freq2: "
            "%d max_reg_power:%d max_tx_power:%d",
            ch.mhz,
            ch.center_freq1,
            ch.center_freq2,
            ch.max_reg_power,
            ch.max_tx_power);
        WLAN_LOG(
            RTT_LOG_MODULE,
            RTT_LOG_INFO,
            "wlan_rtt_resp_chan_switch (req_higher_bw): phy_mode: %u flags:0x%X antenna_max:%dpuncture_bitmap:0x%X "
            "ext_flags:0x%X",
            ch.phy_mode,
            ch.flags,
            ch.antenna_max,
            0u,
            0u);
    } else {
        // On this path ch and p only describe the burst, and the scheduler is not involved.
        ch.mhz = v->bss_info->chan_mhz;
        ch.center_freq1 = v->bss_info->band_center_freq1;
        ch.phy_mode = v->bss_info->phymode;
        ch.flags = v->bss_info->flags;
        p.options = RESMGR_CHREQ_OPT_KEEP_FUTURE;
        p.start_tsf = (uint32_t)rc->next_burst_tsf;
        p.duration_us = rtt_ftm_burst_duration_us(rc->burst_duration);
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_resp_chan_switch: start_tsf: 0x%x duration:%d",
                 p.start_tsf,
                 p.duration_us);
        /* The vdev serves its own channel: the grant is at hand. */
        rtt->resp_chan_state = RTT_CHAN_REQUESTED;
        // The handler drops events while the state is NONE, and the stop above has just set that,
        // so REQUESTED has to be in place before this call.
        wlan_rtt_resp_chan_switch_hdl(rtt, RESMGR_CHREQ_EV_GRANT);
        return 0;
    }
    resmgr *rm = resmgr_get();
    const wlan_pdev *pd = rtt->dev != nullptr ? wlan_get_pdev(rtt->dev, v->mac_id) : nullptr;
    resmgr_ocs *ocs = rm != nullptr && pd != nullptr ? resmgr_ocs_get(rm, pd->wal_dev) : nullptr;
    const resmgr_chan rch = {ch.mhz, ch.center_freq2, 0};
    // Set before the creation is tried, because the handler tells a refusal from a later loss by
    // this state; the two failure paths below rely on it to end the session.
    rtt->resp_chan_state = RTT_CHAN_REQUESTED;
    rtt->resp_chreq = ocs != nullptr ? resmgr_ocs_chreq_create(ocs, &rch, &p, rtt_resp_chreq_cb, rtt) : nullptr;
    if (rtt->resp_chreq == nullptr) {
        cmnos_error_trace_record();
        // Feeding a TERMINATED event to the handler ends the session. After this -1 the caller
        // must not treat rc as a running session.
        wlan_rtt_resp_chan_switch_hdl(rtt, RESMGR_CHREQ_EV_TERMINATED);
        return -1;
    }
    // Stored before the start, so that the handler can delete the request if the start fails.
    rtt->resp_chreq_ocs = ocs;
    if (resmgr_ocs_chreq_start(ocs, rtt->resp_chreq) != 0) {
        wlan_rtt_resp_chan_switch_hdl(rtt, RESMGR_CHREQ_EV_TERMINATED);
        return -1;
    }
    return 0;
}

void wlan_rtt_resp_chan_switch_hdl(wlan_rtt_ctxt *rtt, uint32_t event)
{
    // The index is checked because it selects an element of the fixed array of responder contexts.
    if (rtt == nullptr || rtt->resp_chan_ctxt >= RTT_MAX_RESP_CTXT)
        return;
    resp_ctxt *rc = &rtt->resp[rtt->resp_chan_ctxt];
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_resp_chan_switch_hdl()  ev_id = %d ftm_state:%d is_ftmr_pending:%d, ts_ms = %u",
             event,
             rc->ftm_state,
             0u,
             (uint32_t)cmnos_time_ms());
    // An event for a context already freed, or for a channel already given up, must not touch the
    // session.
    if (rc->ftm_state == RTT_RESP_ST_FREE || rtt->resp_chan_state == RTT_CHAN_NONE)
        return;
    if (event == RESMGR_CHREQ_EV_GRANT) {
        rtt->resp_chan_state = RTT_CHAN_GRANTED;
        const wlan_vdev *v = rc->vdev;
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "Channel Granted(Responder): Responder operating freq = 0x%x pmac = 0x%08x Granted on freq: 0x%x "
                 "phymode: %d",
                 v != nullptr && v->bss_info != nullptr ? v->bss_info->chan_mhz : 0u,
                 v != nullptr ? v->mac_id : 0u,
                 rc->req_higher_bw ? rc->hbw_chan.mhz : (v != nullptr && v->bss_info ? v->bss_info->chan_mhz : 0u),
                 rc->req_higher_bw ? rc->hbw_chan.phy_mode : (v != nullptr && v->bss_info ? v->bss_info->phymode : 0u));
        // Only the wider channel has work waiting for its grant; on the vdev's own channel the
        // session goes on once wlan_rtt_resp_chan_switch returns.
        if (rc->req_higher_bw)
            wlan_rtt_resp_wide_chan_granted(rc);
        return;
    }
    if (event == RESMGR_CHREQ_EV_COMPLETE || event == RESMGR_CHREQ_EV_STOPPED || event == RESMGR_CHREQ_EV_TERMINATED) {
        // Taken before the state is reset below. It tells a channel that never came, which ends
        // the session, from one that was granted and has now run out, which does not.
        const bool refused = rtt->resp_chan_state == RTT_CHAN_REQUESTED;
        // The request has ended by itself or was never started, so it is deleted without a stop.
        if (rtt->resp_chreq != nullptr && rtt->resp_chreq_ocs != nullptr)
            resmgr_ocs_chreq_delete(rtt->resp_chreq_ocs, rtt->resp_chreq);
        rtt->resp_chreq = nullptr;
        rtt->resp_chreq_ocs = nullptr;
        // The slot and the state are cleared before any session is ended, so that the clean-up
        // finds no channel left to give back and does not delete the request twice.
        rtt->resp_chan_state = RTT_CHAN_NONE;
        /* A channel that never came ends its session; an 802.11az
         * initiator is told with an FTM of token 0. */
        if (refused && rc->az_subtype != RTT_11AZ_SUB_NONE) {
            (void)wlan_rtt_11az_send_ftm_frame(rc, 0);
            // Sending the last frame may already have freed the context; the second check keeps it
            // from being cleaned up again.
            if (rc->ftm_state != RTT_RESP_ST_FREE)
                (void)rtt_11az_resp_exit_clean(rc);
        } else if (refused) {
            wlan_rtt_terminate_resp_context(rc);
        }
    }
}

/* The 802.11az responder's hold of its vdev's channel: 300 ms at
 * priority 3, from now. */
#define RTT_CHREQ_PRIO_AZ_RESP 3u
#define RTT_AZ_RESP_CHREQ_US 300000u
#define RTT_AZ_RESP_MODULE 0u

// Returns 0 when the channel is granted, asked for, or held by the station responder, and -1 when
// no request runs. It does not end the session on failure.
int32_t wlan_rtt_11az_resp_chan_request(resp_ctxt *rc)
{
    wlan_rtt_ctxt *rtt = rc != nullptr ? rc->rtt : nullptr;
    wlan_vdev *v = rc != nullptr ? rc->vdev : nullptr;
    // The index is stored in resp_chan_ctxt below and later selects an array element, so it is
    // checked here.
    if (rtt == nullptr || v == nullptr || rc->index >= RTT_MAX_RESP_CTXT)
        return -1;
    /* The station responder holds the channel already. */
    if (rtt->flags & RTT_F_STA_RESP)
        return 0;
    // From here on any earlier responder request of this radio is gone, also when the function
    // returns -1 right after.
    wlan_rtt_resp_chan_req_stop(rtt);
    if (v->bss_info == nullptr || v->bss_info->chan_mhz == 0)
        return -1;
    const uint32_t now = (uint32_t)plat_get_time_us();
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RTT_CHANNEL_SWITCH_REQ  module_id %d duration = %d channel = %d priority = %d, fn:%p, start_tsf:0x%x, "
             "flags:%d",
             RTT_AZ_RESP_MODULE,
             RTT_AZ_RESP_CHREQ_US,
             v->bss_info->chan_mhz,
             RTT_CHREQ_PRIO_AZ_RESP,
             0,
             now,
             3);
    // Set before both paths below, since the direct grant and the scheduler's callback look the
    // session up through it.
    rtt->resp_chan_ctxt = rc->index;
    resmgr *rm = resmgr_get();
    const wlan_pdev *pd = rtt->dev != nullptr ? wlan_get_pdev(rtt->dev, v->mac_id) : nullptr;
    resmgr_ocs *ocs = rm != nullptr && pd != nullptr ? resmgr_ocs_get(rm, pd->wal_dev) : nullptr;
    if (ocs == nullptr) {
        /* No scheduler shares this radio: the vdev's channel is at hand. */
        rtt->resp_chan_state = RTT_CHAN_REQUESTED;
        wlan_rtt_resp_chan_switch_hdl(rtt, RESMGR_CHREQ_EV_GRANT);
        return 0;
    }
    const resmgr_chan ch = {v->bss_info->chan_mhz, 0, 0};
    resmgr_chreq_params p{};
    p.priority = RTT_CHREQ_PRIO_AZ_RESP;
    p.start_tsf = now;
    p.duration_us = RTT_AZ_RESP_CHREQ_US;
    resmgr_chreq *r = resmgr_ocs_chreq_create(ocs, &ch, &p, rtt_resp_chreq_cb, rtt);
    if (r == nullptr) {
        cmnos_error_trace_record();
        return -1;
    }
    // The callback compares its request with resp_chreq and drops events for any other, so the
    // pointer must be stored before the start.
    rtt->resp_chreq = r;
    rtt->resp_chreq_ocs = ocs;
    rtt->resp_chan_state = RTT_CHAN_REQUESTED;
    /* A request the scheduler will not take leaves the session on the
     * vdev's channel as it is. */
    if (resmgr_ocs_chreq_start(ocs, r) != 0) {
        // The plain stop is used here and not the TERMINATED event that wlan_rtt_resp_chan_switch
        // sends: the event would end the session.
        wlan_rtt_resp_chan_req_stop(rtt);
        return -1;
    }
    return 0;
}

/* ---- band centre ---------------------------------------------------------------------- */

uint32_t wlan_rtt_get_band_center_freq(const rtt_chan_rec *chan, uint32_t bw)
{
    const uint32_t mhz = chan->mhz;
    uint32_t centre = 0;
    // At 2.4 GHz only a 40 MHz channel has a centre here. Up to 2452 the second half is taken
    // above the primary, beyond that below it: 2437 gives 2447 and 2462 gives 2452.
    if (bw == 1 && mhz >= 2412 && mhz <= 2484) {
        centre = mhz <= 2452 ? mhz + 10 : mhz - 10;
    } else if (bw >= 1 && bw <= 3 && ((mhz >= 4900 && mhz <= 5920) || (mhz >= 5925 && mhz <= 7125))) {
        // The width in MHz from the code: 1 gives 40, 2 gives 80 and 3 gives 160.
        const uint32_t span = 20u << bw;
        const uint32_t base = mhz >= 5925 ? 5955u : 5180u;
        // The lower edge of the first 20 MHz channel is its centre minus 10. A frequency below it
        // has no block to fall into and is reported as invalid; the test also keeps the unsigned
        // subtraction below from wrapping.
        if (mhz >= base - 10) {
            // Blocks of the given width are counted from that edge and the centre is the middle of
            // the one that holds the primary: 5200 with code 2 is (5200 - 5170) / 80 = block 0,
            // centre 5170 + 40 = 5210; with code 3 it is 5170 + 80 = 5250.
            const uint32_t idx = (mhz - (base - 10)) / span;
            centre = base - 10 + idx * span + span / 2;
        }
    }
    // 0 stands for no centre, also when the code itself is out of range. The caller has to test
    // for it, as wlan_rtt_resp_wider_chan does.
    if (centre == 0) {
        if (bw == 1)
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_ERR,
                     "wlan_rtt_get_band_center_freq: Invalid band/bandwidth combination - chan.mhz: %u, bw: VHT40",
                     mhz);
        else if (bw == 2)
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_ERR,
                     "wlan_rtt_get_band_center_freq: Invalid band/bandwidth combination - chan.mhz: %u, bw: VHT80",
                     mhz);
        else
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_ERR,
                     "wlan_rtt_get_band_center_freq: Invalid band/bandwidth combination - chan.mhz: %u, bw: VHT160",
                     mhz);
        return 0;
    }
    WLAN_LOG(
        RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_get_band_center_freq: chan.mhz: %u, chan.center_freq: %d", mhz, centre);
    return centre;
}

/* ---- configuration sub-types ---------------------------------------------------------- */

static uint32_t rtt_req_id_of(const rtt_tlv_list *list) { return rd32(list->ent[0].tlv + 8) & 0xFFFFu; }

void wlan_rtt_cap_msg_req_hdl(wlan_rtt_ctxt *rtt, rtt_tlv_list *list, uint32_t client)
{
    const uint8_t *t = list->ent[1].tlv;
    // The request ID is the low 16 bits of a word in the first TLV of the list. That TLV has to be
    // present for each of these handlers; the second one is checked.
    const uint32_t req_id = rtt_req_id_of(list);
    // The low half of the word is the major version and the high half the minor: 0x00020001 is
    // logged as major 1, minor 2. A request without the version TLV is logged with zeros and still
    // answered.
    const uint32_t ver = t != nullptr ? rd32(t + 4) : 0u;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_cap_msg_req_hdl: client_id: %d Req:%d Reqid:%d Major:%d Minor:%d Revision:%d",
             client,
             RTT_SUB_CAP_REQ,
             req_id,
             ver & 0xFFFFu,
             ver >> 16,
             t != nullptr ? rd32(t + 8) : 0u);
    uint32_t evt;
    // A client that takes no events gets no answer. The event code that the call fills in is not
    // needed here.
    if (!wlan_rtt_is_wmi_event_to_send(client, &evt))
        return;
    wlan_rtt_cap_rsp_send(client, rtt, req_id);
}

void wlan_rtt_civic_cfg_hdl(wlan_rtt_ctxt *rtt, rtt_tlv_list *list, uint32_t client)
{
    (void)client;
    const uint8_t *t = list->ent[1].tlv;
    // Without the TLV the civic report configured before stays in force.
    if (t == nullptr)
        return;
    /* The length is the host's: it is bounded by the TLV's payload and by
     * what one element can carry. */
    uint32_t n = t[4];
    if (n > RTT_CIVIC_PAYLOAD_MAX)
        n = RTT_CIVIC_PAYLOAD_MAX;
    if (n > RTT_CIVIC_ELEM_MAX)
        n = RTT_CIVIC_ELEM_MAX;
    wal_rtt_civic_rec rec{};
    rec.len = (uint8_t)n;
    // The length is one byte at offset 4 and the data follow right after it, so the copy starts at
    // offset 5.
    memcpy(rec.data, t + 5, n);
    // The element is built once, when it is configured, and kept ready in the context with its
    // length; a new configuration replaces it whole.
    rtt->civic_len = (uint16_t)wal_rtt_build_civic_report(&rec, rtt->civic_elem);
}

void wlan_rtt_lci_cfg_hdl(wlan_rtt_ctxt *rtt, rtt_tlv_list *list, uint32_t client)
{
    (void)client;
    const uint8_t *t = list->ent[1].tlv;
    if (t == nullptr)
        return;
    wal_rtt_lci_rec rec{};
    // 64-bit coordinates arrive as two little-endian words, the low one first.
    rec.latitude = (uint64_t)rd32(t + 4) | (uint64_t)rd32(t + 8) << 32;
    rec.longitude = (uint64_t)rd32(t + 12) | (uint64_t)rd32(t + 16) << 32;
    rec.altitude = rd32(t + 20);
    // Four fields share this word, one per byte, each masked to its width: 0x01020304 gives a
    // latitude uncertainty of 4, a longitude uncertainty of 3, an altitude uncertainty of 2 and
    // altitude type 1.
    const uint32_t unc = rd32(t + 24);
    rec.lat_unc = (uint8_t)(unc & 0x3Fu);
    rec.lon_unc = (uint8_t)((unc >> 8) & 0x3Fu);
    rec.alt_unc = (uint8_t)((unc >> 16) & 0x3Fu);
    rec.alt_type = (uint8_t)((unc >> 24) & 0xFu);
    rec.flags = (uint8_t)rd32(t + 28);
    rec.retention_expires = (uint16_t)rd32(t + 32);
    // The floor is cut to 14 bits and the height above it to 24, so that excess bits from the host
    // cannot spill over into neighbouring fields of the report.
    rec.floor = (uint16_t)(rd32(t + 36) & 0x3FFFu);
    rec.height_above_floor = rd32(t + 40) & 0xFFFFFFu;
    const uint32_t w = rd32(t + 44);
    rec.height_unc = (uint8_t)w;
    rec.expected_to_move = (uint8_t)((w >> 8) & 3u);
    uint8_t scratch[256];
    rtt->lci_len = (uint8_t)wal_rtt_build_lci_report(&rec, rtt->lci_elem, scratch);
}

void wlan_rtt_resp_query_hdl(wlan_rtt_ctxt *rtt, rtt_tlv_list *list, uint32_t client)
{
    const uint32_t req_id = rtt_req_id_of(list);
    wlan_vdev *v = wlan_rtt_find_vdev(rtt->dev, WLAN_IC_OPMODE_STA, 0, 0xFFu);
    // The answer is a failure unless a station vdev is found that is up and has a BSS; only then
    // is there a channel to report.
    uint32_t status = RTT_ERR_CFG_FAILED;
    if (v != nullptr && v->is_up && v->bss_info != nullptr) {
        status = RTT_STATUS_SUCCESS;
        // The query writes the context's shared channel record, the same one the initiator's
        // request and the station responder read, so it is more than a lookup.
        rtt->chan.mhz = v->bss_info->chan_mhz;
        rtt->chan.center_freq1 = v->bss_info->band_center_freq1;
        rtt->chan.phy_mode = v->bss_info->phymode;
    }
    wlan_rtt_resp_cfg_rsp_send(client, rtt, RTT_SUB_RESP_CHAN_RSP, req_id, status, RTT_WAIT_NONE);
}

// The windows follow each other without any action per event, so the events are only logged. The
// station responder's life is governed by its timer and by the host's commands.
static void rtt_sta_resp_chreq_cb(resmgr_chreq *chreq, uint32_t event, void *arg)
{
    (void)chreq, (void)arg;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_resp_chan_switch_hdl()  ev_id = %d ftm_state:%d is_ftmr_pending:%d, ts_ms = %u",
             event,
             0,
             0,
             (uint32_t)cmnos_time_ms());
}

// May be called with nothing held. It touches neither the timer, the power vote nor the enabled
// flag, so a pause can use it as well as a full disable.
void wlan_rtt_sta_resp_chan_stop(wlan_rtt_ctxt *rtt)
{
    rtt_sta_resp *sr = &rtt->sta_resp;
    if (sr->chreq != nullptr && sr->chreq_ocs != nullptr) {
        resmgr_ocs_chreq_stop(sr->chreq_ocs, sr->chreq);
        resmgr_ocs_chreq_delete(sr->chreq_ocs, sr->chreq);
    }
    sr->chreq = nullptr;
    sr->chreq_ocs = nullptr;
}

/* The station responder's channel through the off-channel scheduler of
 * its vdev's MAC (mac_id): 30 ms windows repeated from now on,
 * priority 4. */
static void rtt_sta_resp_chan_request(wlan_rtt_ctxt *rtt)
{
    rtt_sta_resp *sr = &rtt->sta_resp;
    // Any earlier request goes first, as its pointers are about to be overwritten.
    wlan_rtt_sta_resp_chan_stop(rtt);
    const uint32_t now = (uint32_t)plat_get_time_us();
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RTT_CHANNEL_SWITCH_REQ  module_id %d duration = %d channel = %d priority = %d, fn:%p, start_tsf:0x%x, "
             "flags:%d",
             RTT_STA_RESP_MODULE,
             RTT_STA_RESP_CHREQ_US,
             rtt->chan.mhz,
             RTT_CHREQ_PRIO_INIT,
             0,
             now,
             3);
    resmgr *rm = resmgr_get();
    /* Without a station vdev, the MAC its vote is held on. */
    const wlan_pdev *pd = rtt->dev != nullptr ? wlan_get_pdev(rtt->dev, sr->mac_id) : nullptr;
    resmgr_ocs *ocs = rm != nullptr && pd != nullptr ? resmgr_ocs_get(rm, pd->wal_dev) : nullptr;
    if (ocs == nullptr || rtt->chan.mhz == 0) {
        cmnos_error_trace_record();
        return;
    }
    const resmgr_chan ch = {rtt->chan.mhz, rtt->chan.center_freq2, 0};
    resmgr_chreq_params p{};
    p.priority = RTT_CHREQ_PRIO_INIT;
    p.start_tsf = now;
    p.duration_us = RTT_STA_RESP_CHREQ_US;
    // The interval equals the duration, so each 30 ms window begins where the one before ends.
    p.interval_us = RTT_STA_RESP_CHREQ_US;
    resmgr_chreq *r = resmgr_ocs_chreq_create(ocs, &ch, &p, rtt_sta_resp_chreq_cb, rtt);
    if (r == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    // Stored before the start, so that a failed start can be undone through
    // wlan_rtt_sta_resp_chan_stop.
    sr->chreq = r;
    sr->chreq_ocs = ocs;
    if (resmgr_ocs_chreq_start(ocs, r) != 0)
        wlan_rtt_sta_resp_chan_stop(rtt);
}

// Takes down everything wlan_rtt_sta_resp_hdl set up: timer, channel windows, power vote, flag and
// vdev notification. It serves the host's disable and the end of the duration, and does nothing
// when the responder is off.
void wlan_internal_disable_responder(wlan_rtt_ctxt *rtt)
{
    if (!(rtt->flags & RTT_F_STA_RESP))
        return;
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_internal_disable_responder");
    const uint64_t now = cmnos_time_us();
    // A paused responder had its time added when it was paused, so it is counted here only while
    // running. The comparison keeps the unsigned difference from wrapping.
    if (!rtt->sta_resp.stopped && now > rtt->sta_resp.start_us)
        rtt->sta_resp.enabled_us += now - rtt->sta_resp.start_us;
    rtt->sta_resp.stopped = 0;
    cmnos_timer_disarm(&rtt->sta_resp.timer);
    wlan_rtt_sta_resp_chan_stop(rtt);
    (void)wlan_rtt_pm_arb_req(rtt, rtt->sta_resp.mac_id, RTT_PM_STATE_RELEASE, RTT_PM_CLIENT_STA_RESP);
    rtt->flags &= (uint16_t)~RTT_F_STA_RESP;
    if (rtt->sta_resp.vdev != nullptr)
        wlan_rtt_vdev_notify_release(rtt, nullptr, rtt->sta_resp.vdev);
    rtt->sta_resp.vdev = nullptr;
}

// Pauses (false) or resumes (true) a responder that stays enabled throughout. The stopped mark
// makes a repeated call in the same direction do nothing, so time is not counted twice.
void wlan_rtt_sta_resp_hold(wlan_rtt_ctxt *rtt, bool on)
{
    if (!(rtt->flags & RTT_F_STA_RESP))
        return;
    const uint64_t now = cmnos_time_us();
    if (!on) {
        /* Stopped, still enabled: its time so far is accounted and the
         * rest of its duration kept. */
        if (rtt->sta_resp.stopped)
            return;
        rtt->sta_resp.stopped = 1;
        const uint64_t ran = now > rtt->sta_resp.start_us ? now - rtt->sta_resp.start_us : 0u;
        rtt->sta_resp.enabled_us += ran;
        // Of a duration of 60 s with 20 s run, 40 s are left for the resume. The rest is floored
        // at 0 when the time has already run out.
        rtt->sta_resp.duration_us = ran < rtt->sta_resp.duration_us ? rtt->sta_resp.duration_us - ran : 0u;
        cmnos_timer_disarm(&rtt->sta_resp.timer);
        wlan_rtt_sta_resp_chan_stop(rtt);
        (void)wlan_rtt_pm_arb_req(rtt, rtt->sta_resp.mac_id, RTT_PM_STATE_RELEASE, RTT_PM_CLIENT_STA_RESP);
        return;
    }
    if (!rtt->sta_resp.stopped)
        return;
    rtt->sta_resp.stopped = 0;
    /* Restarted on the vdev's channel for the rest of its duration. */
    const wlan_vdev *v = rtt->sta_resp.vdev;
    // The BSS may have changed channel during the pause, so the channel is read afresh; without a
    // vdev the one stored before is used again.
    if (v != nullptr && v->bss_info != nullptr) {
        rtt->chan.mhz = v->bss_info->chan_mhz;
        rtt->chan.center_freq1 = v->bss_info->band_center_freq1;
        rtt->chan.phy_mode = v->bss_info->phymode;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_sta_resp_chan_switch: channel.mhz: %d band_center_freq1: %d phy_mode: %d",
             rtt->chan.mhz,
             rtt->chan.center_freq1,
             rtt->chan.phy_mode);
    // Counting starts anew here: the time before the pause is already in enabled_us and has been
    // taken off the duration.
    rtt->sta_resp.start_us = now;
    (void)wlan_rtt_pm_arb_req(rtt, rtt->sta_resp.mac_id, RTT_PM_STATE_STRONG_WAKE, RTT_PM_CLIENT_STA_RESP);
    cmnos_timer_arm(&rtt->sta_resp.timer, rtt->sta_resp.duration_us, 0);
    rtt_sta_resp_chan_request(rtt);
}

void wlan_rtt_sta_resp_timer_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t, (void)arg;
    // The context comes from the global getter; the timer's argument is not used.
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    if (rtt == nullptr)
        return;
    wlan_rtt_page_log(rtt, '>', RTT_PAGE_LOG_CALLER(wlan_rtt_sta_resp_timer_fn));
    wlan_internal_disable_responder(rtt);
    wlan_rtt_page_log(rtt, '<', RTT_PAGE_LOG_CALLER(wlan_rtt_sta_resp_timer_fn));
}

// Enables or disables the station responder for the host. The order of the checks matters: a
// disable is taken first, then a session of another client refuses the enable, and then one
// already enabled does.
void wlan_rtt_sta_resp_hdl(wlan_rtt_ctxt *rtt, rtt_tlv_list *list, uint32_t client)
{
    const uint8_t *t = list->ent[1].tlv;
    if (t == nullptr)
        return;
    const uint32_t req_id = rtt_req_id_of(list);
    const uint32_t disable = t[12];
    // A disable returns without a response message and does not look at which client sent it.
    if (disable) {
        wlan_internal_disable_responder(rtt);
        return;
    }
    // The asking client is told how long the running one is expected to need, so that it can try
    // again later.
    if (rtt->running_client != RTT_CLIENT_NONE && rtt->running_client != client) {
        wlan_rtt_resp_cfg_rsp_send(
            client, rtt, RTT_SUB_STA_RESP_RSP, req_id, RTT_ERR_OTHER_CLIENT, wlan_rtt_expected_wait_us(rtt));
        return;
    }
    if (rtt->flags & RTT_F_STA_RESP) {
        wlan_rtt_resp_cfg_rsp_send(
            client, rtt, RTT_SUB_STA_RESP_RSP, req_id, RTT_ERR_STA_RESP_ENABLED_ALREADY, RTT_WAIT_NONE);
        return;
    }
    wlan_vdev *v = wlan_rtt_find_vdev(rtt->dev, WLAN_IC_OPMODE_STA, 0, 0xFFu);
    // The flag is set before the channel is requested; from here on wlan_rtt_sta_resp_hold and the
    // disable take effect.
    rtt->flags |= RTT_F_STA_RESP;
    /* seconds from the host: microseconds in 64 bits */
    rtt->sta_resp.duration_us = (uint64_t)rd32(t + 16) * 1000u * 1000u;
    rtt->sta_resp.req_id = req_id;
    rtt->sta_resp.vdev = v;
    // A connected station answers on its own channel and the host's is ignored. Without one the
    // host's channel from the TLV is used, with the phy mode cut to 6 bits.
    if (v != nullptr && v->is_up && v->bss_info != nullptr) {
        rtt->chan.mhz = v->bss_info->chan_mhz;
        rtt->chan.center_freq1 = v->bss_info->band_center_freq1;
        rtt->chan.phy_mode = v->bss_info->phymode;
    } else {
        rtt->chan.mhz = (uint16_t)rd32(t + 24);
        rtt->chan.center_freq1 = (uint16_t)rd32(t + 28);
        rtt->chan.center_freq2 = (uint16_t)rd32(t + 32);
        rtt->chan.phy_mode = rd32(t + 36) & 0x3Fu;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_sta_resp_chan_switch: channel.mhz: %d band_center_freq1: %d phy_mode: %d",
             rtt->chan.mhz,
             rtt->chan.center_freq1,
             rtt->chan.phy_mode);
    rtt->sta_resp.start_us = cmnos_time_us();
    rtt->sta_resp.stopped = 0;
    // Kept for the whole time enabled, so that the vote is released on the MAC where it was taken,
    // also when there is no vdev and MAC 0 stands in.
    rtt->sta_resp.mac_id = v != nullptr ? v->mac_id : 0u;
    if (v != nullptr)
        (void)wlan_rtt_vdev_notify_register(rtt, v);
    (void)wlan_rtt_pm_arb_req(rtt, rtt->sta_resp.mac_id, RTT_PM_STATE_STRONG_WAKE, RTT_PM_CLIENT_STA_RESP);
    cmnos_timer_arm(&rtt->sta_resp.timer, rtt->sta_resp.duration_us, 0);
    rtt_sta_resp_chan_request(rtt);
    wlan_rtt_resp_cfg_rsp_send(client, rtt, RTT_SUB_STA_RESP_RSP, req_id, RTT_ST_STA_RESP_ENABLED, RTT_WAIT_NONE);
}

/* The rings of the enable in progress: ready, the configuration holds
 * (19); not, it is forgotten (20).  The owner is told either way. */
static void rtt_ddma_rings_ready(void *arg, int status)
{
    wlan_rtt_ctxt *rtt = static_cast<wlan_rtt_ctxt *>(arg);
    // A disable that came while the rings were being prepared has cleared this mark, so the late
    // completion changes nothing and sends nothing.
    if (rtt == nullptr || !rtt->ddma.preparing)
        return;
    rtt->ddma.preparing = 0;
    // Read before the failure branch clears the owner, since the answer still has to go to that
    // client.
    const uint32_t client = rtt->ddma.owner;
    const uint32_t rsp = status == 0 ? RTT_STATUS_SUCCESS : RTT_ERR_CFG_FAILED;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_ddma_cfg_hdl: rings of mode %d status %d",
             rtt->ddma.mode,
             (uint32_t)status);
    if (status == 0) {
        rtt->ddma.ready = 1;
    } else {
        rtt->ddma.owner = RTT_CLIENT_NONE;
        rtt->ddma.ready = 0;
    }
    // The request ID and echo are those saved with the enable, as the command itself is long gone
    // by now.
    wlan_rtt_ddma_cfg_rsp_send(client, rtt->ddma.req_id, rsp, rtt->ddma.echo);
}

void wlan_rtt_ddma_cfg_hdl(wlan_rtt_ctxt *rtt, rtt_tlv_list *list, uint32_t client)
{
    const uint8_t *t = list->ent[1].tlv;
    const uint32_t req_id = rtt_req_id_of(list);
    const uint32_t echo = rd32(list->ent[0].tlv + 12);
    if (t == nullptr)
        return;
    // The low 4 bits are the mode and bit 4 is the enable: 0x12 enables mode 2, 0x02 disables.
    const uint32_t w = rd32(t + 4);
    const uint32_t mode = w & 0xFu;
    const uint32_t enable = (w >> 4) & 1u;
    const wlan_pdev *pd = rtt->dev != nullptr ? rtt->dev->pdevs[0] : nullptr;
    uint32_t status;
    if (pd == nullptr)
        status = RTT_ERR_DDMA_NO_RADIO;
    else if (mode > RTT_DDMA_MODE_MAX || (mode != 0 && client != 0))
        status = RTT_ERR_CFG_FAILED;
    else if (rtt->ddma.owner != RTT_CLIENT_NONE && rtt->ddma.owner != client)
        status = RTT_ERR_DDMA_BUSY;
    else if (!enable) {
        // Reached by the owner, or by any client when there is no owner, so disabling what is not
        // enabled also succeeds. Clearing preparing makes an outstanding ring completion go
        // unanswered.
        rtt->ddma.owner = RTT_CLIENT_NONE;
        rtt->ddma.preparing = 0;
        rtt->ddma.ready = 0;
        status = RTT_STATUS_SUCCESS;
    } else if (rtt->ddma.preparing) {
        /* The enable in progress answers for itself when its rings are. */
        return;
    } else {
        // The request is saved because the answer may have to wait for the rings;
        // rtt_ddma_rings_ready reads all of it from here.
        rtt->ddma.owner = (uint8_t)client;
        rtt->ddma.req_id = (uint16_t)req_id;
        rtt->ddma.value = w;
        rtt->ddma.mode = (uint8_t)mode;
        rtt->ddma.echo = echo;
        rtt->ddma.ready = 0;
        /* A MAC without a WAL device has no rings to make ready. */
        if (pd->wal_dev == nullptr) {
            rtt->ddma.ready = 1;
            status = RTT_STATUS_SUCCESS;
        } else {
            // Set before the preparation begins, because the completion ignores a call that finds
            // it clear, and it may come from within dma_prepare.
            rtt->ddma.preparing = 1;
            direct_dma_config *ring = wal_rtt_get_cfr_ring(pd->wal_dev);
            // An enable that was disabled again can leave its preparation running with this
            // callback. That one's completion then answers for the new enable, and no second
            // preparation is started.
            if (ring != nullptr && ring->prep_cb == rtt_ddma_rings_ready)
                return;
            dma_prepare(ring, rtt_ddma_rings_ready, rtt);
            return;
        }
    }
    // Only outcomes known at once are answered here; an enable that waits for its rings has
    // returned above and is answered by the callback.
    wlan_rtt_ddma_cfg_rsp_send(client, req_id, status, echo);
}

void rtt_set_config_param_req_hdl(wlan_rtt_ctxt *rtt, rtt_tlv_list *list, uint32_t client)
{
    (void)client;
    const uint8_t *t = list->ent[1].tlv;
    if (t == nullptr)
        return;
    const uint32_t type = rd32(t + 4), lo = rd32(t + 8), hi = rd32(t + 12), bits = rd32(t + 16);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "rtt_set_config_param_req_hdl: reqId:%u, type:%u, value_31_to_0:0x%x, value_63_to_32:0x%x, bit_len:%u",
             rtt_req_id_of(list),
             type,
             lo,
             hi,
             bits);
    switch (type) {
    case 0:
    // The type is the array index itself, so only the two values 0 and 1 may share this case. The
    // high word is not used.
    case 1: rtt->cfg_param[type] = lo; break;
    case 2:
        rtt->cfg_bit_len = (uint16_t)bits;
        // The widening before the shift keeps the high word: high 1 and low 5 give 0x100000005.
        // The bit length is stored beside the value as sent.
        rtt->cfg_value64 = (uint64_t)hi << 32 | lo;
        break;
    case RTT_CFG_FTM_STOP_AGG: wlan_rtt_11az_set_ftm_stop_aggregation(rtt, lo); break;
    // An unknown type is logged above and otherwise ignored; this handler sends no answer for any
    // type.
    default: break;
    }
}
