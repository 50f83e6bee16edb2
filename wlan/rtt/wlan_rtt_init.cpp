/*
 * Ranging (RTT): measurement requests and the initiator (see
 * wlan_rtt_init.h).
 *
 * Runs on the thread that serves the ranging commands; the initiator's
 * timers and the frames' completions arrive on it too.  curr_init is the
 * only context with frames in flight.  Every slot a request takes is
 * freed by the initiator when its instance is done, by a cancel or by
 * the failure of the request that took it; a request the host sends is
 * never trusted: its peers are read only where the check listed them.
 */
#include "wlan/rtt/wlan_rtt_init.h"

#include "wlan/rtt/wlan_rtt_11az_ista.h"

#include <cstring>

#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "types/offldmgr_rxbuf.h"
#include "wal/wal_cfir.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_dev.h"
#include "wal/wal_direct_dma.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rtt_frames.h"
#include "wal/wal_tx.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/rtt/wlan_rtt_chan.h"
#include "wlan/rtt/wlan_rtt_ftm_init.h"
#include "wlan/rtt/wlan_rtt_ftm_resp.h"
#include "wlan/rtt/wlan_rtt_report.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

#define RTT_LOG_MODULE 5u
#define RTT_LOG_INFO 3u
#define RTT_LOG_ERR 5u

// Upper limit of ic->ftm_per_burst, which rtt_admit_peer derives from the eight-bit measurement
// count: a request for 40 measurements gives 31 FTMs per burst, a request for 8 gives 8.
#define RTT_MAX_FTM_PER_BURST 31u
// Report tokens count up to this value and then start again at 1: after 30 comes 31, and after 31
// comes 1.
#define RTT_REPORT_TOKEN_MAX 31u
// Counted across the requests held at the same time, not per request:
// wlan_rtt_ctxt.multi_burst_peers goes up in rtt_admit_peer and comes down in
// wlan_rtt_free_init_ctxt.
#define RTT_MAX_MULTI_BURST_PEERS 2u
#define RTT_NAN_VDEV_TYPE 3u
#define RTT_6G_LOW_MHZ 5925u
#define RTT_6G_HIGH_MHZ 7125u
#define RTT_CF_FRAME_TYPE 0x7u
#define RTT_CF_CTX_FLAG (1u << 11)
#define RTT_CF_BW_PLUS4 (1u << 30)
#define RTT_CF_FORCE_LEGACY_ACK (1u << 29)
/* The vdev notifications ranging acts on. */
#define RTT_VDEV_NOTIF_PEER_CREATED 4u
#define RTT_VDEV_NOTIF_DOWN 2u
#define RTT_VDEV_NOTIF_PEER_UPDATED 6u
#define RTT_VDEV_NOTIF_PEER_DELETED 7u
#define RTT_VDEV_NOTIF_LTF_KEYSEED 29u
/* The access-point sub-mode whose channel changes leave the station
 * responder alone. */
#define RTT_VDEV_AP_SUBMODE_KEEP 2u
#define RTT_VDEV_NOTIF_STOP 3u
#define RTT_VDEV_NOTIF_PAUSE 8u
#define RTT_VDEV_NOTIF_MIGRATE_START 18u
#define RTT_VDEV_NOTIF_MIGRATE_END 19u

static inline uint32_t rd32(const uint8_t *p) { return wmi_le32_get(p); }

/* ---- vdevs ------------------------------------------------------------------------------- */

uint32_t wlan_rtt_vdev_type_mode(uint32_t vdev_type, uint8_t *mode, uint8_t *submode)
{
    // Indexed by vdev_type - 1, with the mode first and the sub-mode second: type 4 reads {2, 3},
    // so mode 2 and sub-mode 3. A type outside 1 to 5 returns 1 and leaves both outputs untouched,
    // so a caller must test the result before using them.
    static const uint8_t modes[5][2] = {{2, 0}, {1, 0}, {4, 0}, {2, 3}, {1, 2}};
    if (vdev_type < 1 || vdev_type > 5)
        return 1;
    *mode = modes[vdev_type - 1][0];
    *submode = modes[vdev_type - 1][1];
    return 0;
}

// The lowest table index that matches wins, so with two vdevs of the same mode and sub-mode on
// different radios a caller that passes mac_id 0xFF gets the first one. Entries marked free are
// skipped although their pointer is still in the table.
wlan_vdev *wlan_rtt_find_vdev(wlan_ctx *dev, uint32_t mode, uint32_t submode, uint32_t mac_id)
{
    if (dev == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < WLAN_MAX_VDEVS; i++) {
        wlan_vdev *v = dev->vdev_tbl[i];
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE))
            continue;
        if (v->ic_opmode == mode && v->sub_opmode == submode && (mac_id == 0xFFu || v->mac_id == mac_id))
            return v;
    }
    return nullptr;
}

/* ---- the session arbiter -------------------------------------------------------------------- */

static void rtt_arb_evaluate(wlan_rtt_ctxt *rtt)
{
    // Works in two passes: pending roles whose deadline has passed are dropped, then one pending
    // role is granted if nobody is active. Bit r of both masks stands for role r. The loops leave
    // out bit 0, which is the responder's and is set directly in wlan_rtt_arb_request without ever
    // pending.
    const uint64_t now = cmnos_time_ms();
    for (uint32_t r = 1; r < RTT_ROLES; r++) {
        rtt_arb_role &ro = rtt->roles[r];
        // An expiry of 0 means that the role has no deadline.
        if ((rtt->arb_pending & (1u << r)) && ro.expiry_ms != 0 && ro.expiry_ms <= now) {
            // The pending bit goes before stop runs because stop can come back here:
            // wlan_rtt_exit_clean ends with another evaluation. With the bit still set, that inner
            // call could find the same expired role and stop it again.
            rtt->arb_pending &= (uint16_t) ~(1u << r);
            if (ro.stop != nullptr)
                ro.stop(rtt);
        }
    }
    // The responder's bit counts here too. An initiator request that arrives while the responder
    // is active therefore stays pending, and starts when the release of the active role evaluates
    // again.
    if (rtt->arb_active != 0)
        return;
    // Role 2 goes before role 1 when both are pending. The pending bit is not cleared by the
    // grant; it stays set beside the active bit until the role is released or cleaned up.
    for (uint32_t r : {2u, 1u})
        if (rtt->arb_pending & (1u << r)) {
            // Set before start is called, since start may run a whole instance at once and even
            // end in wlan_rtt_exit_clean, which clears this bit and evaluates again. Setting it
            // afterwards would mark a role active that has already finished.
            rtt->arb_active |= (uint16_t)(1u << r);
            if (rtt->roles[r].start != nullptr)
                rtt->roles[r].start(rtt);
            // One grant per evaluation. After start returns the masks may have changed, so the
            // loop must not go on with what it read before.
            return;
        }
}

// Returns 1 when the request is accepted and 0 when it is refused. Accepted does not mean started:
// behind an active role the request waits as pending. When the radio is free, start runs inside
// this call, so the caller must have finished setting up its contexts before asking.
uint32_t wlan_rtt_arb_request(wlan_rtt_ctxt *rtt, uint32_t role, void (*start)(wlan_rtt_ctxt *),
                              void (*stop)(wlan_rtt_ctxt *), uint32_t grant_responder)
{
    if (role >= RTT_ROLES)
        return 0;
    // The responder is granted at once or not at all. Without NAN requests it needs an empty
    // pending mask and roles 1 and 2 inactive (0x6 is bits 1 and 2). An active mask of 0x2 refuses
    // it, while 0x1, its own earlier grant, does not. With NAN requests held, grant_responder
    // decides.
    if (role == RTT_ROLE_RESPONDER) {
        if (rtt->nan_reqs != 0) {
            if (!grant_responder)
                return 0;
        } else if (rtt->arb_pending != 0 || (rtt->arb_active & 0x6u)) {
            return 0;
        }
        rtt->arb_active |= 1u;
        return 1;
    }
    // Because the pending bit outlives the grant, a second measurement request during a running
    // one ends here with 0 and the stored callbacks stay as they are. Its new slots are not lost:
    // wlan_oem_rtt_measreq_hdl kicks the scheduler for them, or the running instance does so when
    // it ends.
    if ((rtt->arb_pending & (1u << role)) && rtt->nan_reqs == 0)
        return 0;
    rtt->arb_pending |= (uint16_t)(1u << role);
    if (rtt->nan_reqs != 0) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_nan_init_scheduler: init_ctxt_usage_flag 0x%x num_nan_req %d discovery_termination_pending "
                 "%d",
                 rtt->init_ctxt_usage_flags,
                 rtt->nan_reqs,
                 0);
        return 1;
    }
    rtt->roles[role] = rtt_arb_role{start, stop, 0};
    rtt_arb_evaluate(rtt);
    return 1;
}

// Clears both bits, so a role that was still waiting is withdrawn as well. The evaluation that
// follows can call the start of another pending role before this method returns; a caller should
// have put its own state in order first.
void wlan_rtt_arb_release(wlan_rtt_ctxt *rtt, uint32_t role)
{
    if (role >= RTT_ROLES)
        return;
    rtt->arb_active &= (uint16_t) ~(1u << role);
    rtt->arb_pending &= (uint16_t) ~(1u << role);
    rtt_arb_evaluate(rtt);
}

/* ---- the page log --------------------------------------------------------------------------- */

static bool rtt_arb_idle(const wlan_rtt_ctxt *rtt) { return rtt->arb_active == 0 && rtt->arb_pending == 0; }

void wlan_rtt_page_log_reentrancy(wlan_rtt_ctxt *rtt, uint32_t dir, uint32_t caller)
{
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_page_log_reentrancy: %c%c caller 0x%08x entry_count %4d",
             dir,
             dir,
             caller,
             rtt->page_log_entries);
}

// Entry and exit calls must come in pairs, because the depth kept in page_log_entries decides what
// is logged. Two nested handlers give: outer entry 0 to 1 with the full line, inner entry to 2 and
// inner exit back to 1 with the short line, outer exit to 0 with the full line.
void wlan_rtt_page_log(wlan_rtt_ctxt *rtt, uint32_t dir, uint32_t caller)
{
    if (rtt == nullptr)
        return;
    const bool entry = dir == '>';
    // An exit without an entry leaves a trace record and changes nothing; counting down from 0
    // would wrap the depth and upset the pairs that follow.
    if (!entry && rtt->page_log_entries == 0) {
        cmnos_error_trace_record();
        return;
    }
    /* A handler inside another: only its depth (the entry counted first,
     * the exit after). */
    if (entry ? rtt->page_log_entries != 0 : rtt->page_log_entries > 1) {
        // The depth stops at its maximum instead of wrapping to 0, which would make the next entry
        // look like an outermost one.
        if (entry && rtt->page_log_entries != UINT8_MAX)
            rtt->page_log_entries++;
        wlan_rtt_page_log_reentrancy(rtt, dir, caller);
        if (!entry)
            rtt->page_log_entries--;
        return;
    }
    rtt->page_log_entries = entry ? 1u : 0u;
    const bool idle = rtt_arb_idle(rtt);
    // Counts the outermost exits that leave the arbiter with no active and no pending role, that
    // is, how often ranging came to rest.
    if (!entry && idle)
        rtt->page_log_stops++;
    /* The image keeps no page-fault count: both fault words are 0. */
    if (rtt->page_log_debug || idle)
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_page_log: %c caller 0x%08x stop_count %5u fault_counter %10d fault_delta %10d",
                 dir,
                 caller,
                 rtt->page_log_stops,
                 0,
                 0);
}

/* ---- slots ---------------------------------------------------------------------------------- */

static uint32_t rtt_slot_used(const wlan_rtt_ctxt *rtt, uint32_t i) { return rtt->init_ctxt_usage_flags & (1u << i); }

static uint32_t rtt_any_slot(const wlan_rtt_ctxt *rtt) { return rtt->init_ctxt_usage_flags != 0; }

/* The scheduler runs next on the thread's timer list. */
static void rtt_sched_kick(wlan_rtt_ctxt *rtt)
{
    // Going through a timer of delay 0 keeps the scheduler off the caller's stack.
    // wlan_rtt_burst_instance_done ends here, and a direct call would nest one instance in the
    // next when several slots fail in a row. The disarm also replaces a longer wait set for a
    // running burst, so several kicks make one run.
    cmnos_timer_disarm(&rtt->sched_timer);
    cmnos_timer_arm(&rtt->sched_timer, 0, 0);
}

/* A context cleared with its timers kept set up. */
static void rtt_ctxt_wipe(init_ctxt *ic)
{
    // The timers are set up elsewhere and must survive the memset, so each is copied out and back.
    // A timer added to init_ctxt has to be added to both lists. The copies keep whatever state the
    // timers had, which is why wlan_rtt_free_init_ctxt disarms them before it wipes.
    const cmnos_timer peer_timer = ic->peer_timer, dfs_timer = ic->dfs_timer;
    const cmnos_timer ftm1 = ic->ftm1_timer, ptsf = ic->ptsf_timer, burst = ic->burst_timer, bp = ic->bp_timer;
    const cmnos_timer lmr = ic->az_lmr_timer, pasn = ic->az_pasn_timer, meas = ic->az_meas_timer;
    const cmnos_timer session = ic->az_session_timer, ftmr = ic->az_ftmr_timer;
    memset(ic, 0, sizeof *ic);
    ic->az_lmr_timer = lmr;
    ic->az_pasn_timer = pasn;
    ic->az_meas_timer = meas;
    ic->az_session_timer = session;
    ic->az_ftmr_timer = ftmr;
    ic->peer_timer = peer_timer;
    ic->dfs_timer = dfs_timer;
    ic->ftm1_timer = ftm1;
    ic->ptsf_timer = ptsf;
    ic->burst_timer = burst;
    ic->bp_timer = bp;
}

// The search begins after the slot taken last and wraps: with free_search_start 9 and slot 9 in
// use, slot 0 is looked at next. The bit in init_ctxt_usage_flags is what marks a slot as owned;
// the other methods test it before they touch the context. Null means that the ten slots are in
// use.
static init_ctxt *rtt_slot_take(wlan_rtt_ctxt *rtt)
{
    /* Every one of the ten slots is looked at. */
    uint32_t i = rtt->free_search_start % RTT_MAX_INIT_CTXT;
    for (uint32_t step = 0; step < RTT_MAX_INIT_CTXT; step++, i = (i + 1) % RTT_MAX_INIT_CTXT) {
        if (rtt_slot_used(rtt, i))
            continue;
        init_ctxt *ic = &rtt->init[i];
        rtt->init_ctxt_usage_flags |= (uint16_t)(1u << i);
        // Wiped after its bit is set and before its fields are written, so nothing of the slot's
        // last session, such as the flag a free keeps, reaches the new one.
        rtt_ctxt_wipe(ic);
        ic->index = (uint8_t)i;
        ic->in_use = 1;
        ic->rtt = rtt;
        ic->pm_state = RTT_PM_RELEASED;
        rtt->free_search_start = (uint8_t)((i + 1) % RTT_MAX_INIT_CTXT);
        return ic;
    }
    return nullptr;
}

// The init handler calls this for each context it starts, and the status is only logged there: a
// vdev that cannot be registered still ranges, but its events do not reach
// wlan_rtt_vdev_notify_handler.
uint32_t wlan_rtt_vdev_notify_register(wlan_rtt_ctxt *rtt, wlan_vdev *v)
{
    /* A vdev whose event list was never set up tells nobody. */
    if (v == nullptr || v->evt_tail == nullptr)
        return WLAN_VDEV_INVALID;
    return wlan_vdev_event_handler_register(v, wlan_rtt_vdev_notify_handler, rtt);
}

// Called while ic's usage bit is still set, hence the test that leaves ic itself out. With two
// contexts on one vdev the first free returns in the loop, and the second one unregisters the
// handler.
void wlan_rtt_vdev_notify_release(wlan_rtt_ctxt *rtt, const init_ctxt *ic, wlan_vdev *v)
{
    /* The vdev keeps telling ranging while another context or the
     * station responder uses it. */
    for (uint32_t i = 0; i < RTT_MAX_INIT_CTXT; i++)
        if (rtt_slot_used(rtt, i) && &rtt->init[i] != ic && rtt->init[i].vdev == v)
            return;
    if ((rtt->flags & RTT_F_STA_RESP) && rtt->sta_resp.vdev == v)
        return;
    const uint32_t st =
        v->evt_tail != nullptr ? wlan_vdev_event_handler_unregister(v, wlan_rtt_vdev_notify_handler, rtt) : 0u;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "Unregistered wlan_rtt_vdev_notify_handler() for init context vdev = 0x%08x status = 0x%x",
             (uint32_t)(uintptr_t)v,
             st);
}

/* Every ranging operation on the vdev ends: the contexts of its vdev types
 * (with stop frames and error reports) and the station responder. */
static void wlan_rtt_cancel_all_rtt_operation(wlan_rtt_ctxt *rtt, wlan_vdev *v)
{
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_cancel_all_rtt_operation attached to vdev_id: %d p_pdev_rtt_ctxt: 0x%08x",
             v->vdev_id,
             (uint32_t)(uintptr_t)rtt);
    // The vdev types are gathered before anything is cancelled, because a cancel frees and wipes
    // slots. Types 1 and 4 on this vdev give the mask 0x12 and so two cancels. A cancel selects by
    // type, not by vdev, so a context of the same type on another vdev ends with them.
    uint32_t types = 0;
    for (uint32_t i = 0; i < RTT_MAX_INIT_CTXT; i++)
        if (rtt_slot_used(rtt, i) && rtt->init[i].vdev == v && rtt->init[i].vdev_type < 32)
            types |= 1u << rtt->init[i].vdev_type;
    for (uint32_t t = 0; t < 32; t++)
        if (types & (1u << t))
            (void)cancel_measurement_req(rtt, t, RTT_REQ_ID_ANY, nullptr, 1, 1);
    if ((rtt->flags & RTT_F_STA_RESP) && rtt->sta_resp.vdev == v)
        wlan_internal_disable_responder(rtt);
}

static bool rtt_is_11az(const init_ctxt *ic)
{
    return ic->frame_type == RTT_FRAME_FTM && (ic->tmr_subtype == 1 || ic->tmr_subtype == 2);
}

/* A peer that is deleted: the contexts that measure it forget it and the
 * 802.11az ones on it end, without frames or reports. */
static void rtt_peer_deleted(wlan_rtt_ctxt *rtt, const wlan_peer *peer)
{
    // The usage bit is tested anew for each slot, since the cancel below can free later slots of
    // the same request and address along with this one.
    for (uint32_t i = 0; i < RTT_MAX_INIT_CTXT; i++) {
        init_ctxt *ic = &rtt->init[i];
        if (!rtt_slot_used(rtt, i))
            continue;
        // The address is compared as well as the pointer, because a context that has not sent to
        // its peer yet may hold no peer pointer.
        const bool on_peer = ic->peer == peer || memcmp(ic->dest_mac, peer->mac, 6) == 0;
        if (!on_peer)
            continue;
        // The peer object is going away, so a pointer to it must not stay behind in a context that
        // lives on, such as a one-sided or 802.11mc one.
        if (ic->peer == peer)
            ic->peer = nullptr;
        if (rtt_is_11az(ic) && rtt_slot_used(rtt, i)) {
            // The address is copied because the cancel compares it with slot after slot while it
            // frees the ones that match. Passing ic->dest_mac itself would leave the comparison
            // reading zeros as soon as this slot is wiped.
            uint8_t mac[6];
            memcpy(mac, ic->dest_mac, 6);
            (void)cancel_measurement_req(rtt, RTT_VDEV_TYPE_ANY, ic->req_id, mac, 0, 0);
        }
    }
}

/* An access point that is now on a channel other than the ranging
 * channel takes the radio from the station responder. */
static void rtt_ap_chan_check(wlan_rtt_ctxt *rtt, const wlan_vdev *vdev)
{
    // Applies to an access point that has its channel information, and only while the station
    // responder is on; otherwise there is nothing to take away.
    if (vdev->ic_opmode != WLAN_IC_OPMODE_AP || vdev->sub_opmode == RTT_VDEV_AP_SUBMODE_KEEP ||
        vdev->bss_info == nullptr || !(rtt->flags & RTT_F_STA_RESP))
        return;
    if (vdev->bss_info->chan_mhz != rtt->chan.mhz)
        wlan_internal_disable_responder(rtt);
}

// Registered per vdev with the ranging context as arg. Stop-like events end the work of the vdev,
// migration ends the work of the radio, and peer events go to the 802.11az part. Contexts may be
// freed in here, so code that raises a vdev event must not rely on one afterwards.
void wlan_rtt_vdev_notify_handler(wlan_vdev *vdev, void *evt, void *arg)
{
    wlan_rtt_ctxt *rtt = static_cast<wlan_rtt_ctxt *>(arg);
    const wlan_vdev_event *e = static_cast<const wlan_vdev_event *>(evt);
    if (rtt == nullptr || e == nullptr || vdev == nullptr)
        return;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_vdev_notify_handler() vdev = 0x%08x vdev_id = %d notification type = %d",
             (uint32_t)(uintptr_t)vdev,
             vdev->vdev_id,
             e->code);
    /* The peer events carry their peer. */
    wlan_peer *peer = reinterpret_cast<wlan_peer *>(e->data);
    // The event data is used as a peer in the four peer cases alone, each after a null test; the
    // other events do not look at it.
    switch (e->code) {
    case RTT_VDEV_NOTIF_DOWN:
    case RTT_VDEV_NOTIF_STOP: wlan_rtt_cancel_all_rtt_operation(rtt, vdev); break;
    case RTT_VDEV_NOTIF_PAUSE:
        /* A pause of the vdev while the ranging channel is held takes it. */
        if (rtt->chan_state == RTT_CHAN_GRANTED)
            wlan_rtt_cancel_all_rtt_operation(rtt, vdev);
        break;
    case RTT_VDEV_NOTIF_MIGRATE_START:
        /* Everything ends; the station responder stops but stays enabled. */
        (void)cancel_measurement_req(rtt, RTT_VDEV_TYPE_ANY, RTT_REQ_ID_ANY, nullptr, 1, 1);
        wlan_rtt_terminate_all_ftm_resp_context(rtt);
        wlan_rtt_sta_resp_hold(rtt, false);
        break;
    case RTT_VDEV_NOTIF_MIGRATE_END: wlan_rtt_sta_resp_hold(rtt, true); break;
    case RTT_VDEV_NOTIF_PEER_CREATED:
        if (peer != nullptr)
            wlan_rtt_11az_ista_peer_create(rtt, peer);
        break;
    case RTT_VDEV_NOTIF_PEER_UPDATED:
        // The channel check depends on the vdev alone, so it runs even when the event names no
        // peer.
        rtt_ap_chan_check(rtt, vdev);
        if (peer != nullptr)
            wlan_rtt_11az_ista_peer_update(rtt, peer);
        break;
    case RTT_VDEV_NOTIF_PEER_DELETED:
        if (peer != nullptr)
            rtt_peer_deleted(rtt, peer);
        break;
    case RTT_VDEV_NOTIF_LTF_KEYSEED:
        if (peer != nullptr)
            wlan_rtt_11az_ista_peer_set_ltf_keyseed(rtt, peer);
        break;
    default: break;
    }
}

// Undoes what admission and the running instance took, in an order that matters: whatever needs
// the vdev, the self address or the flags comes before the wipe, and the usage bit goes after it.
// It sends no report, so a caller that owes the host an answer sends it first.
void wlan_rtt_free_init_ctxt(wlan_rtt_ctxt *rtt, init_ctxt *ic)
{
    // The context must be the very slot its index names. A stale or foreign pointer would
    // otherwise clear the usage bit of somebody else's session.
    if (rtt == nullptr || ic == nullptr || ic->index >= RTT_MAX_INIT_CTXT || &rtt->init[ic->index] != ic) {
        cmnos_error_trace_record();
        return;
    }
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_free_init_ctxt() usage flags = 0x%x ", rtt->init_ctxt_usage_flags);
    cmnos_timer_disarm(&ic->peer_timer);
    cmnos_timer_disarm(&ic->dfs_timer);
    /* A context freed within its instance gives its self address back. */
    wlan_rtt_self_addr_deregister(ic);
    // multi_burst is set in rtt_admit_peer together with the count, after the limit was tested. A
    // third multi-burst peer that is refused has the flag at 0, so freeing it leaves the count at
    // 2.
    if (ic->multi_burst && rtt->multi_burst_peers != 0)
        rtt->multi_burst_peers--;
    // The flag and the counter are set together at admission, so each NAN context gives back
    // exactly one.
    if ((ic->dfs_flags & RTT_DFS_NAN) && rtt->nan_reqs != 0)
        rtt->nan_reqs--;
    // Before the usage bit is cleared and while ic->vdev is still known; after the wipe the vdev
    // could no longer be told apart from one that other contexts use.
    if (ic->vdev != nullptr)
        wlan_rtt_vdev_notify_release(rtt, ic, ic->vdev);
    wlan_rtt_11az_free_init_ctxt(rtt, ic);
    // The index is saved because the wipe zeroes it, and the guard at the top relies on it when
    // the slot is freed next time.
    const uint32_t idx = ic->index;
    const uint8_t keep = ic->state_flags & RTT_IF_REPETITIVE;
    wlan_rtt_ftm_timers_disarm(ic);
    rtt_ctxt_wipe(ic);
    ic->index = (uint8_t)idx;
    ic->state_flags = keep;
    rtt->init_ctxt_usage_flags &= (uint16_t) ~(1u << idx);
    // These three pointers may name the slot that was just freed. Left in place they would tie a
    // late ring answer, a channel event or the scheduler to whichever session takes the slot next.
    if (rtt->curr_init == ic)
        rtt->curr_init = nullptr;
    /* A capture-ring answer still to come is for a context that has gone. */
    if (rtt->ring_wait == ic)
        rtt->ring_wait = nullptr;
    /* The channel request's events no longer belong to it. */
    if (rtt->chreq_owner == ic)
        rtt->chreq_owner = nullptr;
}

// Brings the initiator back to rest, whatever state it was in: timers, slots, channel request,
// arbiter bits and running client. It is the stop callback of the initiator's role, and also what
// the other paths call once no slot is left. A repeated call finds no slots and does no harm.
void wlan_rtt_exit_clean(wlan_rtt_ctxt *rtt)
{
    if (rtt == nullptr)
        return;
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_exit_clean");
    cmnos_timer_disarm(&rtt->sched_timer);
    cmnos_timer_disarm(&rtt->sps_timer);
    rtt->flags &= (uint16_t)~RTT_F_SPS;
    for (uint32_t i = 0; i < RTT_MAX_INIT_CTXT; i++)
        if (rtt_slot_used(rtt, i))
            wlan_rtt_free_init_ctxt(rtt, &rtt->init[i]);
    rtt->curr_init = nullptr;
    rtt->ring_wait = nullptr;
    rtt->flags &= (uint16_t)~RTT_F_AGG_REPORT_RUNNING;
    /* The round robin of the next request starts at slot 0. */
    rtt->curr_index = RTT_MAX_INIT_CTXT - 1;
    wlan_rtt_chan_req_stop(rtt);
    rtt->chan_state = RTT_CHAN_NONE;
    rtt->flags &= (uint16_t)~RTT_F_PM_VDEV_CHANGED;
    rtt->pm_arb_vdev = nullptr;
    rtt->pmac_id = RTT_PMAC_NONE;
    // The bits are cleared here directly rather than through wlan_rtt_arb_release, which would
    // evaluate at once, before the client and the NAN count are reset.
    rtt->arb_active &= (uint16_t) ~(1u << RTT_ROLE_INITIATOR);
    rtt->arb_pending &= (uint16_t) ~(1u << RTT_ROLE_INITIATOR);
    if (rtt->running_client < 8)
        rtt->client_mask &= (uint8_t) ~(1u << rtt->running_client);
    // Without this the next request of another client would be judged against a client that has
    // nothing running, and might be refused.
    rtt->running_client = RTT_CLIENT_NONE;
    rtt->nan_reqs = 0;
    // Must stay last: the evaluation can start another role inside this call, and that role should
    // find the state fully reset.
    rtt_arb_evaluate(rtt);
}

/* ---- admission ------------------------------------------------------------------------------ */

uint32_t wlan_rtt_chnl_format(uint32_t preamble, uint32_t bw)
{
    // Rows are the request's preamble and columns its bandwidth, so HE at 80 MHz reads
    // codes[3][2], which is 19. A 0 marks a combination that does not exist;
    // wlan_rtt_init_update_channel turns it into RTT_ERR_UNSUPPORTED.
    static const uint8_t codes[4][4] = {
        {8, 0, 0, 0},     /* legacy: 20 MHz only */
        {9, 11, 0, 0},    /* HT 20, 40 */
        {10, 12, 13, 15}, /* VHT 20, 40, 80, 160 */
        {17, 18, 19, 21}, /* HE 20, 40, 80, 160 */
    };
    if (preamble > 3 || bw > 3)
        return 0;
    return codes[preamble][bw];
}

// Unpacks the word that wlan_rtt_init_update_channel packs, four bits per field with the preamble
// at bit 8 and the bandwidth at bit 12. Both sides must keep the same layout. Preamble 0, the
// legacy one, takes the default rate and ignores the other fields.
uint64_t wlan_rtt_tx_rate_word(wal_pdev *wp, uint64_t rate_info)
{
    const uint32_t preamble = (uint32_t)(rate_info >> 8) & 0xFu;
    if (preamble == 0)
        return WAL_RATE_DEFAULT;
    uint32_t tx_chains = 0, rx_chains = 0;
    if (wp != nullptr)
        wal_get_hw_chainmask(wp, &tx_chains, &rx_chains);
    return wal_rate_word_chains(wal_rate_word(preamble,
                                              (uint32_t)rate_info & 0xFu,
                                              (uint32_t)(rate_info >> 4) & 0xFu,
                                              (uint32_t)(rate_info >> 12) & 0xFu),
                                tx_chains);
}

/* The preamble, bandwidth and rate of a peer: 0, or 8 when they do not
 * fit the channel. */
static uint32_t wlan_rtt_init_update_channel(wlan_rtt_ctxt *rtt, init_ctxt *ic, uint32_t cf)
{
    // Reads the control flags after the host's value went through the clear and force masks. The
    // fields of ic are filled in even when the settings are refused; that does no harm, because
    // the caller then frees the slot.
    const uint32_t preamble = (cf >> 12) & 7u;
    uint32_t bw = (cf >> 15) & 3u;
    if (cf & RTT_CF_BW_PLUS4)
        bw += 4;
    uint32_t err = 0;
    uint32_t fmt = 0;
    if (bw > 4 || preamble > 3) {
        err = RTT_ERR_UNSUPPORTED;
    } else {
        fmt = wlan_rtt_chnl_format(preamble, bw);
        if (fmt == 0)
            err = RTT_ERR_UNSUPPORTED;
    }
    // Maps the request's preamble numbers 0 to 3 to the numbers 0, 2, 3 and 4 that the rate word
    // carries.
    static const uint8_t radio_preamble[4] = {0, 2, 3, 4};
    ic->bw = (uint8_t)bw;
    ic->preamble = preamble <= 3 ? radio_preamble[preamble] : 0;
    ic->chnl_format = (uint8_t)fmt;
    // An example: rate field 5, the field at bit 17 zero (stored plus one), preamble 2 (mapped to
    // 3) and bandwidth 2 give 5 | 1 << 4 | 3 << 8 | 2 << 12, which is 0x2315.
    ic->rate_info = (uint64_t)((cf >> 3) & 0xFu) | (uint64_t)(((cf >> 17) & 0xFu) + 1u) << 4 |
                    (uint64_t)ic->preamble << 8 | (uint64_t)bw << 12;
    const uint32_t mhz = rtt->chan.mhz;
    // Depends on rtt->chan, so the channel must be stored before peers are admitted, as
    // wlan_oem_rtt_measreq_hdl does. At 5955 MHz the mode is 1; at 5180 MHz it is 0 unless the
    // force flag is set. Both band limits are included.
    ic->ack_mode = (mhz >= RTT_6G_LOW_MHZ && mhz <= RTT_6G_HIGH_MHZ) || (cf & RTT_CF_FORCE_LEGACY_ACK) ? 1u : 0u;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_init_update_channel mhz=%d bw=%d preamble=%d rate_info=0x%x chnl_format=%d tmr_subtype:%d, "
             "error_code=%d",
             mhz,
             bw,
             preamble,
             (uint32_t)ic->rate_info,
             fmt,
             ic->tmr_subtype,
             err);
    return err;
}

static void rtt_chan_from_tlv(const uint8_t *t, rtt_chan_rec *c)
{
    // The handler compares two of these records with memcmp, so whatever the fields below do not
    // set has to be zero in both; otherwise equal channels would look different.
    memset(c, 0, sizeof *c);
    c->mhz = (uint16_t)rd32(t + 4);
    c->center_freq1 = (uint16_t)rd32(t + 8);
    c->center_freq2 = (uint16_t)rd32(t + 12);
    const uint32_t info = rd32(t + 16);
    c->phy_mode = info & 0x3Fu;
    c->flags = (info & (1u << 10)) ? 4u : 0u;
    c->max_reg_power = (uint8_t)(rd32(t + 20) >> 16);
    const uint32_t reg2 = rd32(t + 24);
    c->antenna_max = (uint8_t)reg2;
    // A seven-bit field, doubled: 20 is stored as 40. The largest value, 127, gives 254 and still
    // fits the byte.
    c->max_tx_power = (uint8_t)(((reg2 >> 8) & 0x7Fu) * 2u);
}

/* Admits one peer TLV into a new slot: 0, or the error reason. */
static uint32_t rtt_admit_peer(wlan_rtt_ctxt *rtt, const uint8_t *t, uint32_t req_id)
{
    // The slot is taken before most checks are made, and an error return leaves it taken. The
    // caller must then run rtt_measreq_fail, which finds the slots by request id and frees them
    // together with what they counted.
    const uint32_t meas_inf = rd32(t + 8);
    const uint32_t report_type = (meas_inf >> 20) & 0xFu;
    // The first peer of an empty table sets what holds for the whole run: the report type that
    // later peers are compared with, the vdev type and a fresh report error. The aggregated types
    // 2 and 3 also ask for a report buffer to be opened.
    if (!rtt_any_slot(rtt)) {
        rtt->free_search_start = 0;
        rtt->report_err = RTT_REPORT_ERR_NONE;
        rtt->req_report_type = (uint8_t)report_type;
        rtt->req_vdev_type = (uint8_t)(meas_inf & 0xFu);
        rtt->flags |= RTT_F_CTX_STARTED;
        if (report_type == 2 || report_type == 3)
            rtt->flags |= RTT_F_AGG_REPORT_SETUP;
    }
    init_ctxt *ic = rtt_slot_take(rtt);
    if (ic == nullptr)
        return RTT_ERR_TOO_MANY_PEERS;
    // Written before the first check that can fail, since the failure path frees by this id; a
    // slot without it would stay in use.
    ic->req_id = (uint16_t)req_id;
    memcpy(ic->dest_mac, t + 12, 4);
    memcpy(ic->dest_mac + 4, t + 16, 2);
    memcpy(ic->spoof_bssid, t + 20, 4);
    memcpy(ic->spoof_bssid + 4, t + 24, 2);
    uint32_t cf = rd32(t + 4);
    const uint32_t mp1 = rd32(t + 28);
    const uint32_t mp2 = rd32(t + 32);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RTT_MEAS_REQ_BODY:1 idx = %d dest_mac_0to31 = 0x%x dest_mac_32to47 = 0x%x sppof_bssid_0to31 = 0x%x "
             "spoof_bssid_32to47 = 0x%x control_flag = 0x%x meas_inf = 0x%x meas_params1 = 0x%x meas_params2 = 0x%x",
             ic->index,
             rd32(t + 12),
             rd32(t + 16),
             rd32(t + 20),
             rd32(t + 24),
             cf,
             meas_inf,
             mp1,
             mp2);
    // Clear comes first and force second, so a bit in both masks ends up set. The fields derived
    // from here on see the adjusted word, while the line logged above shows what the host sent.
    cf = (cf & ~rtt->cf_clear_mask) | rtt->cf_force_mask;
    ic->frame_type = (uint8_t)(cf & RTT_CF_FRAME_TYPE);
    ic->tmr_subtype = (uint8_t)(mp2 & 3u);
    if (cf & RTT_CF_CTX_FLAG)
        ic->state_flags |= RTT_IF_CTX_FLAG;
    const uint32_t vdev_type = meas_inf & 0xFu;
    ic->vdev_type = (uint8_t)vdev_type;
    if (wlan_rtt_vdev_type_mode(vdev_type, &ic->vdev_mode, &ic->vdev_submode) != 0)
        return RTT_ERR_VDEV;
    // The flag and the count go together, and come before the vdev lookup; if that lookup fails,
    // the free finds the flag and takes the count back.
    if (vdev_type == RTT_NAN_VDEV_TYPE) {
        ic->dfs_flags |= RTT_DFS_NAN;
        rtt->nan_reqs++;
    }
    wlan_vdev *v = wlan_rtt_find_vdev(rtt->dev, ic->vdev_mode, ic->vdev_submode, 0xFFu);
    if (v == nullptr)
        return RTT_ERR_VDEV;
    if (v->bss_info == nullptr)
        return RTT_ERR_CANCELLED;
    ic->vdev = v;
    // The self address is the vdev's own, unless the vdev is not a station and its BSS peer has a
    // non-zero address, which is then used. An address that differs from the vdev's must be
    // registered with the MAC before one-sided frames go out, see wlan_rtt_self_addr_register.
    const uint8_t *self = v->mac_addr;
    if (v->bss_peer != nullptr) {
        static const uint8_t zero[6] = {};
        if (memcmp(v->bss_peer->mac, zero, 6) != 0 && v->ic_opmode != WLAN_IC_OPMODE_STA)
            self = v->bss_peer->mac;
    }
    memcpy(ic->self_mac, self, 6);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_init_set_self_sta_address vdev_type %d random %d self_sta_macaddr:%08x%04x "
             "vdev_myaddr:%08x%04x",
             vdev_type,
             0,
             rd32(ic->self_mac),
             (uint32_t)ic->self_mac[4] << 8 | ic->self_mac[5],
             rd32(v->mac_addr),
             (uint32_t)v->mac_addr[4] << 8 | v->mac_addr[5]);
    // An example of the word: 0x232081 is vdev type 1 in the low four bits, 8 measurements in the
    // next eight, a timeout of 0x32 or 50 ms in the eight after that, and report type 2 on top.
    ic->num_meas = (uint8_t)((meas_inf >> 4) & 0xFFu);
    ic->timeout_ms = (meas_inf >> 12) & 0xFFu;
    ic->report_type = (uint8_t)report_type;
    if (ic->frame_type == RTT_FRAME_FTM) {
        // The first parameter word holds ASAP in bit 0, the request bits in 1 to 3, the burst
        // exponent in 4 to 7, the burst duration code in 8 to 11 and the burst period in 12 to 27.
        ic->req_bits = (uint8_t)((mp1 >> 1) & 7u);
        ic->asap = (uint8_t)(mp1 & 1u);
        ic->num_burst_exp = (uint8_t)((mp1 >> 4) & 0xFu);
        ic->burst_duration = (uint8_t)((mp1 >> 8) & 0xFu);
        ic->burst_period = (uint16_t)((mp1 >> 12) & 0xFFFFu);
        ic->ftm_per_burst = (uint8_t)(ic->num_meas < RTT_MAX_FTM_PER_BURST ? ic->num_meas : RTT_MAX_FTM_PER_BURST);
        // An exponent above 0 means more than one burst. The limit is tested before the flag is
        // set, and the report type after the count has gone up: a peer refused for its type
        // carries the flag, so its free lowers the count again.
        if (ic->num_burst_exp > 0) {
            if (rtt->multi_burst_peers >= RTT_MAX_MULTI_BURST_PEERS)
                return RTT_ERR_MULTI_BURST_PEERS;
            ic->multi_burst = 1;
            rtt->multi_burst_peers++;
            if (rtt->req_report_type != 3)
                return RTT_ERR_MULTI_BURST_TYPE;
        }
    }
    /* The chain settings, words 13 and 14: the initiator's and the
     * responder's {transmit chain, receive chain, iteration mode}. */
    ic->init_tx_chain = t[52];
    ic->init_rx_chain = t[53];
    ic->init_iter = t[54];
    ic->resp_tx_chain = t[56];
    ic->resp_rx_chain = t[57];
    ic->resp_iter = t[58];
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_process_wmi_measreq_peer_info:init iter = %d,tx = %d,rx = %d, resp iter = %d,tx = %d,rx =%d",
             ic->init_iter,
             ic->init_tx_chain,
             ic->init_rx_chain,
             ic->resp_iter,
             ic->resp_tx_chain,
             ic->resp_rx_chain);
    // An initiator iteration count takes precedence. With only the responder's count set the state
    // is fixed, and with neither it is disabled; in both cases wlan_rtt_init_chain_iter stays on
    // the requested chain.
    ic->chain_iter_state = ic->init_iter != 0   ? (uint8_t)RTT_CHAIN_ITER_EN
                           : ic->resp_iter != 0 ? (uint8_t)RTT_CHAIN_ITER_FIXED
                                                : (uint8_t)RTT_CHAIN_ITER_DISABLE;
    ic->init_tx_chain_idx = ic->init_tx_chain;
    ic->init_tmp_iter = 0;
    // Types 2 and 3 each stand alone: a table begun with type 2 refuses type 0, and one begun with
    // type 0 refuses type 2. The remaining types may be mixed with one another. The comparison
    // spans requests, since req_report_type lasts until the table is empty.
    if (report_type == 2 && rtt->req_report_type != 2)
        return RTT_ERR_MIX_TYPE2;
    if (report_type == 3 && rtt->req_report_type != 3)
        return RTT_ERR_MIX_TYPE3;
    if (report_type != 2 && report_type != 3) {
        if (rtt->req_report_type == 2)
            return RTT_ERR_MIX_TYPE2;
        if (rtt->req_report_type == 3)
            return RTT_ERR_MIX_TYPE3;
    }
    if (wlan_rtt_init_update_channel(rtt, ic, cf) != 0)
        return RTT_ERR_UNSUPPORTED;
    if (ic->frame_type == RTT_FRAME_FTM && (ic->tmr_subtype == 1 || ic->tmr_subtype == 2))
        return wlan_rtt_update_11az_init_contex(rtt, ic, t, RTT_AZ_PEER_TLV_BYTES, v);
    return 0;
}

/* The failure path: the reason, reason 0 for the request, every slot of
 * req_id freed. */
static void rtt_measreq_fail(wlan_rtt_ctxt *rtt, uint32_t client, uint32_t reason, uint32_t req_id)
{
    // The host gets up to two events, first the specific reason and then the one that closes the
    // request. For a malformed request both would be the same, so the first is left out.
    if (reason != RTT_ERR_MALFORMED)
        (void)RTT_ERROR_WMI_EVENT(client, rtt, reason, req_id, nullptr);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_ERR,
             "wlan_oem_rtt_measreq_hdl: Request with id %d won't be served because of an error",
             req_id);
    (void)RTT_ERROR_WMI_EVENT(client, rtt, RTT_ERR_MALFORMED, req_id, nullptr);
    // Frees the peers admitted before the one that failed: a request is served whole or not at
    // all. Peers of other requests stay, and a full clean-up follows only when none are left.
    for (uint32_t i = 0; i < RTT_MAX_INIT_CTXT; i++)
        if (rtt_slot_used(rtt, i) && rtt->init[i].req_id == req_id && &rtt->init[i] != rtt->curr_init)
            wlan_rtt_free_init_ctxt(rtt, &rtt->init[i]);
    if (!rtt_any_slot(rtt))
        wlan_rtt_exit_clean(rtt);
}

// Decides first whether this client may ask at all, then reads the TLVs, admits the peers and
// finally asks the arbiter for the radio. Up to the point where running_client is set, a refusal
// sends one error and leaves the running work alone; after it, errors go through rtt_measreq_fail.
void wlan_oem_rtt_measreq_hdl(rtt_tlv_list *list, wlan_rtt_ctxt *rtt, uint32_t client)
{
    if (list == nullptr || rtt == nullptr || list->ent[RTT_MEASREQ_HEAD].tlv == nullptr)
        return;
    const uint8_t *head = list->ent[RTT_MEASREQ_HEAD].tlv;
    // One word carries the 16-bit request id in its low half and the single-peer interval flag in
    // bit 16.
    const uint32_t req_id = rd32(head + 8) & 0xFFFFu;
    const uint32_t sps = (rd32(head + 8) >> 16) & 1u;
    if (client < 8)
        rtt->client_mask |= (uint8_t)(1u << client);
    const uint32_t running = rtt->running_client;
    if (running != RTT_CLIENT_NONE && running != client) {
        // Client 2 gives way to any other client, and client 1 gives way to client 0. So client 0
        // displaces a running 1, while 1 asking during 0 is refused. The cancel empties the table,
        // which also resets the running client through wlan_rtt_exit_clean.
        if (running == 2 || (running == 1 && client == 0)) {
            (void)cancel_measurement_req(rtt, RTT_VDEV_TYPE_ANY, RTT_REQ_ID_ANY, nullptr, 1, 1);
        } else {
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_ERR,
                     "wlan_oem_rtt_measreq_hdl: client %d running. cannot new req from client: %d. So Dropping req_id: "
                     "%d",
                     running,
                     client,
                     req_id);
            (void)RTT_ERROR_WMI_EVENT(client, rtt, RTT_ERR_OTHER_CLIENT, req_id, nullptr);
            return;
        }
    }
    // Ids must be unique among the held slots, because cancel, report completion and the failure
    // path all select by id. A duplicate let through would let the failure of the new request free
    // the peers of the old one.
    if (wlan_rtt_req_id_in_use(rtt, req_id, nullptr)) {
        (void)RTT_ERROR_WMI_EVENT(client, rtt, RTT_ERR_DUP_REQ_ID, req_id, nullptr);
        return;
    }
    if (rtt->flags & RTT_F_STA_RESP) {
        (void)RTT_ERROR_WMI_EVENT(client, rtt, RTT_ERR_STA_RESP_RUNNING, req_id, nullptr);
        return;
    }
    rtt->running_client = (uint8_t)client;
    const uint8_t *cnt = list->ent[RTT_MEASREQ_CHAN_CNT].tlv;
    if (cnt == nullptr)
        return rtt_measreq_fail(rtt, client, RTT_ERR_MALFORMED, req_id);
    const uint32_t num_chan = cnt[4];
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RTT_MEAS_REQ_HEAD  req_id = %d num_chan = %d sps = %d client: %d",
             req_id,
             num_chan,
             sps,
             client);
    if (num_chan > 1)
        return rtt_measreq_fail(rtt, client, RTT_ERR_CHANNEL, req_id);
    // Nothing to measure is not an error. The clean-up takes back running_client, set above, so
    // that an empty request does not lock out other clients; with slots in use the running work
    // simply goes on.
    if (num_chan == 0) {
        if (!rtt_any_slot(rtt))
            wlan_rtt_exit_clean(rtt);
        return;
    }
    const uint8_t *ch = list->ent[RTT_MEASREQ_CHAN].tlv;
    const uint8_t *sta = list->ent[RTT_MEASREQ_STA_CNT].tlv;
    if (ch == nullptr || sta == nullptr)
        return rtt_measreq_fail(rtt, client, RTT_ERR_MALFORMED, req_id);
    rtt_chan_rec c;
    rtt_chan_from_tlv(ch, &c);
    // The low byte counts the peers, and for a single-peer interval request the bits above hold
    // the interval in ms: 0x6401 means one peer after 100 ms.
    const uint32_t sta_word = rd32(sta + 4);
    const uint32_t sta_num = sta_word & 0xFFu;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RTT_MEAS_REQ_HEAD ch_mhz = %d, center_freq1 = %d ch_mode = %d sta_num:%d, max_reg_power: %d antenna_max: "
             "%d, max_tx_power: %d, ch_flags: 0x%04x",
             c.mhz,
             c.center_freq1,
             c.phy_mode,
             sta_num,
             c.max_reg_power,
             c.antenna_max,
             c.max_tx_power,
             c.flags);
    // Read ahead of admission because the channel rule depends on it: while other slots are in use
    // a request must name the same channel, unless its first peer is of the NAN type.
    const uint8_t *p0 = list->ent[RTT_MEASREQ_PEER0].tlv;
    const uint32_t first_vdev_type = p0 != nullptr ? (rd32(p0 + 8) & 0xFu) : 0u;
    if (!rtt_any_slot(rtt))
        rtt->chan = c;
    else if (memcmp(&rtt->chan, &c, sizeof c) != 0 && first_vdev_type != RTT_NAN_VDEV_TYPE)
        return rtt_measreq_fail(rtt, client, RTT_ERR_CHANNEL, req_id);
    if (sps) {
        // The interval is a single value of the radio, with one timer, so such a request needs an
        // empty table and no more than one peer.
        if (rtt_any_slot(rtt) || sta_num > 1)
            return rtt_measreq_fail(rtt, client, RTT_ERR_TOO_MANY_PEERS, req_id);
        rtt->flags |= RTT_F_SPS;
        rtt->sps_interval_ms = (uint16_t)(sta_word >> 8);
    } else if (sta_num > RTT_MEASREQ_MAX_PEERS) {
        return rtt_measreq_fail(rtt, client, RTT_ERR_TOO_MANY_PEERS, req_id);
    }
    if (sta_num == 0) {
        if (!rtt_any_slot(rtt))
            wlan_rtt_exit_clean(rtt);
        return;
    }
    /* Only the peers the message holds are read: a count above them is a
     * malformed request. */
    uint32_t present = 0;
    // Stops at the first empty entry, so TLVs behind a gap do not count. With entries 0, 1 and 3
    // filled, present is 2 and a request for three peers fails.
    while (present < RTT_MEASREQ_MAX_PEERS && list->ent[RTT_MEASREQ_PEER0 + present].tlv != nullptr)
        present++;
    if (sta_num > present)
        return rtt_measreq_fail(rtt, client, RTT_ERR_MALFORMED, req_id);
    // Nothing runs while peers are being admitted; the arbiter is asked once they have all passed,
    // so a late failure has no frames in flight to undo for this request.
    for (uint32_t i = 0; i < sta_num; i++) {
        const uint32_t err = rtt_admit_peer(rtt, list->ent[RTT_MEASREQ_PEER0 + i].tlv, req_id);
        if (err != 0)
            return rtt_measreq_fail(rtt, client, err, req_id);
    }
    wlan_rtt_11az_ista_req_peer_sec_params(rtt);
    (void)wlan_rtt_arb_request(rtt, RTT_ROLE_INITIATOR, wlan_rtt_init_handler, wlan_rtt_exit_clean, 0);
    /* The initiator already holds the radio: the new slots wait for the
     * scheduler. */
    if (rtt->curr_init == nullptr && (rtt->arb_active & (1u << RTT_ROLE_INITIATOR)))
        rtt_sched_kick(rtt);
}

/* ---- cancel --------------------------------------------------------------------------------- */

static void rtt_report_close_orphan(wlan_rtt_ctxt *rtt);

// Selects by vdev type, request id and address together; the two ANY values and a null address
// leave a filter out. Returns 1 when at least one slot matched. The contexts, the current one
// included, are freed on return, so a caller must not use its pointer to one afterwards.
uint32_t cancel_measurement_req(wlan_rtt_ctxt *rtt, uint32_t vdev_type, uint32_t req_id, const uint8_t *mac,
                                uint32_t stop_frames, uint32_t send_err)
{
    (void)stop_frames;
    if (rtt == nullptr)
        return 0;
    uint32_t cancelled = 0;
    uint32_t free_curr = 0;
    init_ctxt *curr = rtt->curr_init;
    // Chosen once before the loop, so that the contexts of one cancel are reported with the same
    // reason, which tells the host whether something was running at the time.
    const uint32_t reason = curr == nullptr ? RTT_ERR_CANCEL_IDLE : RTT_ERR_CANCELLED;
    const uint32_t client = rtt->running_client;
    for (uint32_t i = 0; i < RTT_MAX_INIT_CTXT; i++) {
        init_ctxt *ic = &rtt->init[i];
        if (!rtt_slot_used(rtt, i))
            continue;
        if (vdev_type != RTT_VDEV_TYPE_ANY && ic->vdev_type != vdev_type)
            continue;
        if (req_id != RTT_REQ_ID_ANY && ic->req_id != req_id)
            continue;
        if (mac != nullptr && memcmp(ic->dest_mac, mac, 6) != 0)
            continue;
        cancelled = 1;
        // The current context is put off until the loop is over, since it holds the channel and
        // perhaps an open report and needs the longer ending below.
        if (ic == curr) {
            free_curr = 1;
            continue;
        }
        if (send_err) {
            ic->done = 1;
            (void)RTT_ERROR_WMI_EVENT(client, rtt, reason, ic->req_id, ic);
        }
        wlan_rtt_free_init_ctxt(rtt, ic);
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "cancel_measurement_req: vdev_type: %d, req_id: %d, curr_state:%d, free_curr_init: %d, is_cancelled: %d "
             "frame_type_handler_called %d",
             vdev_type,
             req_id,
             curr != nullptr ? curr->curr_state : 0u,
             free_curr,
             cancelled,
             0);
    if (free_curr) {
        curr->done = 1;
        if (send_err)
            (void)RTT_ERROR_WMI_EVENT(client, rtt, reason, curr->req_id, curr);
        // Marks the instance as ended, so that a later wlan_rtt_burst_instance_done on it returns
        // at once instead of ending and reporting it a second time. The steps below still need its
        // vdev and flags, hence the free at the very end.
        curr->state_flags |= RTT_IF_DONE_HANDLED;
        cmnos_timer_disarm(&curr->peer_timer);
        wlan_rtt_chan_pm_release(rtt, curr);
        /* Told of the end, the host also gets what the streamed report
         * holds; cancelled without a word, it gets nothing more. */
        if (send_err)
            wlan_rtt_process_report_buffer(rtt, curr);
        wlan_rtt_free_init_ctxt(rtt, curr);
        rtt->curr_init = nullptr;
    }
    // The cancel may have removed the last slot of a request whose streamed report is still open.
    // With reports wanted it is delivered; otherwise the flags are just turned back, so that the
    // next streamed context opens a new buffer.
    if (send_err)
        rtt_report_close_orphan(rtt);
    else if ((rtt->flags & RTT_F_AGG_REPORT_RUNNING) && !wlan_rtt_req_id_in_use(rtt, rtt->agg_req_id, nullptr)) {
        rtt->flags &= (uint16_t)~RTT_F_AGG_REPORT_RUNNING;
        rtt->flags |= RTT_F_AGG_REPORT_SETUP;
    }
    // Other requests go on after the current one is gone, but only a kick makes them: no instance
    // is left whose end would do it.
    if (!rtt_any_slot(rtt))
        wlan_rtt_exit_clean(rtt);
    else if (free_curr)
        rtt_sched_kick(rtt);
    return cancelled;
}

/* ---- the scheduler and the init handler --------------------------------------------------- */

void wlan_rtt_sched_timer_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t, (void)arg;
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    wlan_rtt_page_log(rtt, '>', RTT_PAGE_LOG_CALLER(wlan_rtt_sched_timer_fn));
    wlan_rtt_init_scheduler(rtt);
    wlan_rtt_page_log(rtt, '<', RTT_PAGE_LOG_CALLER(wlan_rtt_sched_timer_fn));
}

// True once a multi-burst 802.11mc session has finished a burst and kept its slot, as
// wlan_rtt_burst_instance_done marks it. Before the first burst such a session is scheduled like
// any other context.
bool wlan_rtt_mb_begun(const init_ctxt *ic)
{
    return ic->multi_burst && ic->frame_type == RTT_FRAME_FTM && ic->tmr_subtype == 0 &&
           (ic->state_flags & RTT_IF_WAIT_BURST);
}

// Looks at the sessions between or in their bursts and finds the earliest next start and the
// longest time still to run. A next_slot of RTT_MAX_INIT_CTXT means that there is no such session.
// Multi-burst peers are admitted under report type 3 alone, so other types return at once.
rtt_mb_plan wlan_rtt_mb_plan(const wlan_rtt_ctxt *rtt, uint64_t now_us)
{
    rtt_mb_plan p{RTT_MAX_INIT_CTXT, 0, 0, 0};
    if (rtt == nullptr || rtt->req_report_type != 3)
        return p;
    for (uint32_t i = 0; i < RTT_MAX_INIT_CTXT; i++) {
        const init_ctxt *ic = &rtt->init[i];
        if (!rtt_slot_used(rtt, i) || !wlan_rtt_mb_begun(ic))
            continue;
        // An example at 1,000,000 us: a burst begun at 980,000 with a period of 100,000 and a
        // duration of 32,000 is due again at 1,080,000 and ends at 1,012,000, which leaves 12,000
        // us to run.
        const uint64_t next = ic->burst_start_us + rtt_ftm_burst_period_us(ic->burst_period);
        const uint64_t end = ic->burst_start_us + rtt_ftm_burst_duration_us(ic->burst_duration);
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_init_scheduler => diff1:%d diff2:%d",
                 (uint32_t)(int32_t)((int64_t)next - (int64_t)now_us),
                 (uint32_t)(int32_t)((int64_t)end - (int64_t)now_us));
        if (p.next_slot == RTT_MAX_INIT_CTXT || next < p.next_start_us) {
            p.next_slot = i;
            p.next_start_us = next;
        }
        // The test also guards the unsigned subtraction below; for a burst that is already over,
        // the difference would wrap to a huge wait.
        if (end > now_us) {
            p.burst_running = 1;
            const uint64_t left = end - now_us;
            if (left > p.running_left_us)
                p.running_left_us = (uint32_t)left;
        }
    }
    if (p.next_slot != RTT_MAX_INIT_CTXT)
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_init_scheduler => next_mb_slot_index:%d ", p.next_slot);
    return p;
}

/* The most the scheduler waits for a running burst, and what it adds. */
#define RTT_SCHED_TIMEOUT_MAX_US 128000u
// The wait is cut down to whole milliseconds, and the pad more than makes up for what that loses,
// so the scheduler wakes after the burst and not just before its end.
#define RTT_SCHED_TIMEOUT_PAD_US 5000u

// Picks one slot and hands it to wlan_rtt_init_handler, or arranges to be called again. It can be
// called at any time: with a current context or an empty table it does nothing, which is what
// keeps to one context in flight.
void wlan_rtt_init_scheduler(wlan_rtt_ctxt *rtt)
{
    if (rtt == nullptr)
        return;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_init_scheduler => curr_init:0x%x init_ctxt_usage_flags:0x%x",
             (uint32_t)(uintptr_t)rtt->curr_init,
             rtt->init_ctxt_usage_flags);
    if (rtt->curr_init != nullptr || !rtt_any_slot(rtt))
        return;
    /* A burst that fell due while the instance before ran goes first. */
    if (wlan_rtt_ftm_run_due_burst(rtt) != 0)
        return;
    const uint64_t now = cmnos_time_us();
    const rtt_mb_plan plan = wlan_rtt_mb_plan(rtt, now);
    uint32_t chosen = RTT_MAX_INIT_CTXT;
    uint32_t timeout = 0;
    /* Round robin from the slot served last. */
    for (uint32_t step = 1; step <= RTT_MAX_INIT_CTXT; step++) {
        // With curr_index 3 the order is 4 to 9 and then 0 to 3, so the slot served last comes
        // last and one with more work cannot starve the others.
        const uint32_t i = (rtt->curr_index + step) % RTT_MAX_INIT_CTXT;
        if (!rtt_slot_used(rtt, i))
            continue;
        init_ctxt *ic = &rtt->init[i];
        /* An 802.11az context waits for its peer and its security. */
        if (!wlan_rtt_11az_ready(ic))
            continue;
        if (rtt->req_report_type == 3) {
            /* A multi-burst session between its bursts waits for its
             * period; its running burst sets how long to wait. */
            if (wlan_rtt_mb_begun(ic)) {
                if (plan.burst_running)
                    timeout = plan.running_left_us;
                continue;
            }
            // A new context must not overrun the next burst of a session under way. At 1,000,000
            // us with a duration of 32,000 it ends at 1,032,000: a next start of 1,020,000 skips
            // it, one of exactly 1,032,000 lets it run. Contexts flagged repetitive are not held
            // back.
            if (!(ic->state_flags & RTT_IF_REPETITIVE) && plan.next_slot != RTT_MAX_INIT_CTXT &&
                now + rtt_ftm_burst_duration_us(ic->burst_duration) > plan.next_start_us) {
                WLAN_LOG(RTT_LOG_MODULE,
                         RTT_LOG_INFO,
                         "wlan_rtt_init_scheduler: Skipping initiator with index %d as it may creep into next "
                         "multiburst start time",
                         i);
                continue;
            }
        } else if ((rtt->flags & RTT_F_AGG_REPORT_RUNNING) && ic->req_id != rtt->agg_req_id) {
            continue;
        }
        chosen = i;
        break;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_init_scheduler => index:%d curr_index:%d schedule_timeout:%d next_mb_slot_index: %d",
             chosen,
             rtt->curr_index,
             timeout,
             plan.next_slot == RTT_MAX_INIT_CTXT ? 0xFFu : plan.next_slot);
    if (chosen == RTT_MAX_INIT_CTXT) {
        /* With a running burst the scheduler looks again once it has
         * ended.  Without one, the multi-burst session whose next burst
         * comes first asks for the channel from that burst's start, in
         * place of any request still pending; its period timer then starts
         * the burst. */
        if (timeout != 0) {
            // 12,345 us left gives 5,000 + 12,000, a wait of 17,000 us. 200,000 us left is first
            // cut to 128,000 and gives 133,000; if the burst still runs then, the scheduler finds
            // that out and waits again.
            const uint32_t t = timeout < RTT_SCHED_TIMEOUT_MAX_US ? timeout : RTT_SCHED_TIMEOUT_MAX_US;
            cmnos_timer_disarm(&rtt->sched_timer);
            cmnos_timer_arm(&rtt->sched_timer, RTT_SCHED_TIMEOUT_PAD_US + t / 1000u * 1000u, 0);
        } else if (plan.next_slot != RTT_MAX_INIT_CTXT) {
            wlan_rtt_chan_req_stop(rtt);
            rtt->chan_state = RTT_CHAN_NONE;
            if (wlan_rtt_chan_request_at(rtt, &rtt->init[plan.next_slot], plan.next_start_us) != 0)
                rtt->chan_state = RTT_CHAN_NONE;
        }
        return;
    }
    rtt->curr_index = (uint8_t)chosen;
    rtt->report_err = RTT_REPORT_ERR_NONE;
    // Tells the init handler that this is a fresh start, so it opens the peer's part of a streamed
    // report. The handler clears the flag, and a second pass does not open the part twice.
    rtt->flags |= RTT_F_CTX_STARTED;
    rtt->curr_init = &rtt->init[chosen];
    wlan_rtt_init_handler(rtt);
}

// Leaves the reason in the radio-wide report_err, from which wlan_rtt_burst_instance_done takes
// the error it sends. ic may be freed on return.
static void rtt_instance_fail(init_ctxt *ic, uint32_t reason)
{
    wlan_rtt_ctxt *rtt = ic->rtt;
    rtt->report_err = (uint8_t)reason;
    wlan_rtt_burst_instance_done(ic);
}

/* The capture rings' answer for rtt->ring_wait: ready, the context goes
 * on; not ready, the host is told of every request it holds (reason 13)
 * and the radio's ranging work ends. */
static void rtt_report_rings_ready(void *arg, int status)
{
    wlan_rtt_ctxt *rtt = static_cast<wlan_rtt_ctxt *>(arg);
    if (rtt == nullptr)
        return;
    // Taken out and cleared first, so one answer serves one wait, and the work below can set up a
    // new wait without losing it.
    init_ctxt *ic = rtt->ring_wait;
    rtt->ring_wait = nullptr;
    /* An answer for a context that has gone meanwhile changes nothing. */
    if (ic == nullptr || ic != rtt->curr_init)
        return;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_init_handler: capture rings of init_idx %d status %d",
             ic->index,
             (uint32_t)status);
    if (status == 0)
        return wlan_rtt_init_handler_pt2(rtt);
    // One event per request rather than per slot: slots with ids 5, 5 and 7 give two events. There
    // is at most one new id per slot, so the array cannot overflow.
    uint16_t told[RTT_MAX_INIT_CTXT];
    uint32_t n = 0;
    for (uint32_t i = 0; i < RTT_MAX_INIT_CTXT; i++) {
        if (!rtt_slot_used(rtt, i))
            continue;
        const uint16_t id = rtt->init[i].req_id;
        bool seen = false;
        for (uint32_t k = 0; k < n; k++)
            seen = seen || told[k] == id;
        if (seen)
            continue;
        told[n++] = id;
        (void)RTT_ERROR_WMI_EVENT(rtt->running_client, rtt, RTT_ERR_CAPTURE, id, nullptr);
    }
    wlan_rtt_exit_clean(rtt);
}

/* Makes the channel-capture ring of the MAC of ic's vdev ready; a MAC
 * without a WAL device has no rings to make ready. */
static void rtt_report_rings_prepare(wlan_rtt_ctxt *rtt, init_ctxt *ic)
{
    const wlan_pdev *pd = rtt->dev != nullptr ? wlan_get_pdev(rtt->dev, ic->vdev->mac_id) : nullptr;
    if (pd == nullptr || pd->wal_dev == nullptr)
        return wlan_rtt_init_handler_pt2(rtt);
    direct_dma_config *ring = wal_rtt_get_cfr_ring(pd->wal_dev);
    // Set before the preparation is asked for, so that an answer finds the waiting context however
    // soon it comes.
    rtt->ring_wait = ic;
    /* A preparation still pending from an earlier context answers this one. */
    if (ring != nullptr && ring->prep_cb == rtt_report_rings_ready)
        return;
    dma_prepare(ring, rtt_report_rings_ready, rtt);
}

/* The part of the init handler after the waits of the DFS dwell and the
 * sps interval: one-sided per-frame reports with channel captures need
 * the capture rings ready first; other report types, and the two-sided
 * sessions, which capture through their own frames, go on at once. */
static void rtt_init_handler_tail(wlan_rtt_ctxt *rtt, init_ctxt *ic)
{
    // Report types 0 and 4 are the ones reported frame by frame with captures; type 2 or 3 on the
    // same frames goes straight on.
    if (ic->frame_type <= RTT_FRAME_QOS_NULL && (ic->report_type == 0 || ic->report_type == 4))
        return rtt_report_rings_prepare(rtt, ic);
    wlan_rtt_init_handler_pt2(rtt);
}

static void rtt_init_handler_after_dwell(wlan_rtt_ctxt *rtt, init_ctxt *ic);

// Called by the arbiter when the radio is granted and by the scheduler once a slot is chosen. The
// first call normally finds no current context and goes to the scheduler, which comes back here
// with one. It prepares the report and the waits; the channel and the frames follow in
// wlan_rtt_init_handler_pt2.
void wlan_rtt_init_handler(wlan_rtt_ctxt *rtt)
{
    if (rtt == nullptr)
        return;
    init_ctxt *ic = rtt->curr_init;
    if (ic == nullptr) {
        if (!rtt_any_slot(rtt))
            wlan_rtt_exit_clean(rtt);
        else if (!(rtt->flags & RTT_F_CTX_STARTED) || rtt->curr_init == nullptr)
            wlan_rtt_init_scheduler(rtt);
        return;
    }
    // Looked up again by the mode and sub-mode kept at admission, for a context that holds no
    // vdev. If none exists now either, the instance fails with the vdev reason.
    if (ic->vdev == nullptr)
        ic->vdev = wlan_rtt_find_vdev(rtt->dev, ic->vdev_mode, ic->vdev_submode, 0xFFu);
    if (ic->vdev == nullptr)
        return rtt_instance_fail(ic, RTT_ERR_VDEV);
    const uint8_t *m = ic->dest_mac;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_init_handler: Starting initiator with mac_addr = %08x%04x  init_idx = %d init_ctxt_usage_flags "
             "= 0x%x pmac: %p mac_id: %d vdev: %p rate_info: 0x%x",
             rd32(m),
             (uint32_t)m[4] << 8 | m[5],
             ic->index,
             rtt->init_ctxt_usage_flags,
             rtt->pmac_id,
             ic->vdev->mac_id,
             (uint32_t)(uintptr_t)ic->vdev,
             (uint32_t)ic->rate_info);
    /* The radio holds the channel for another vdev's context: this vdev
     * takes its place. */
    if (rtt->pmac_id != RTT_PMAC_NONE && rtt->pm_arb_vdev != nullptr && rtt->pm_arb_vdev != ic->vdev) {
        WLAN_LOG(
            RTT_LOG_MODULE, RTT_LOG_INFO, "RTT request on a different vdev than the one set during channel change");
        // Another vdev on the same radio is only a change of owner; a change of radio is flagged
        // as well.
        if (rtt->pm_arb_vdev->mac_id != ic->vdev->mac_id)
            rtt->flags |= RTT_F_PM_VDEV_CHANGED;
        rtt->pm_arb_vdev = ic->vdev;
    }
    const uint32_t reg = wlan_rtt_vdev_notify_register(rtt, ic->vdev);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "Registered wlan_rtt_vdev_notify_handler() for init context : vdev = %p vdevid = %d status = 0x%x",
             (uint32_t)(uintptr_t)ic->vdev,
             ic->vdev->vdev_id,
             reg);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_buffer_init() p_pdev_rtt_ctxt:0x%p mac_is:%d init_ctxt:0x%p, ctxt->index:%d",
             (uint32_t)(uintptr_t)rtt,
             ic->vdev->mac_id,
             (uint32_t)(uintptr_t)ic,
             ic->index);
    // The buffer for the whole report is opened before the peer's part below, which is added to
    // it. Later peers of the same report find the setup flag cleared and add their part alone.
    if (rtt->flags & RTT_F_AGG_REPORT_SETUP)
        wlan_rtt_report_buffer_open(rtt, ic);
    /* A one-sided context of a streamed report opens its peer's part of
     * the report; its frames' records join it. */
    if ((rtt->flags & RTT_F_CTX_STARTED) && ic->frame_type <= RTT_FRAME_QOS_NULL &&
        (ic->report_type == 2 || ic->report_type == 3)) {
        const wlan_pdev *pd = rtt->dev != nullptr ? wlan_get_pdev(rtt->dev, ic->vdev->mac_id) : nullptr;
        if (pd != nullptr && pd->wal_dev != nullptr) {
            wal_report_type2_per_peer_report_buff_init(
                pd->wal_dev, ic->dest_mac, ic->frame_type, ic->tmr_subtype, ic->ack_mode);
            // Set only when the part was really opened. wlan_rtt_process_report_buffer relies on
            // it to tell a context with records of its own from one that has none.
            ic->state_flags |= RTT_IF_REPORT_BUF;
        }
    }
    rtt->flags &= (uint16_t) ~(RTT_F_AGG_REPORT_SETUP | RTT_F_CTX_STARTED);
    // On a channel flagged for DFS nothing is sent until a beacon has been heard there. The dwell
    // ends in one of two ways: wlan_rtt_dfs_beacon_rx goes on with the instance, or
    // wlan_rtt_dfs_timeout fails it.
    if (rtt->chan.flags & RTT_CHAN_REC_DFS) {
        ic->dfs_flags |= RTT_DFS_DWELL;
        ic->dfs_dwell_ms = RTT_DFS_DWELL_MS;
        ic->dfs_flags |= RTT_DFS_DWELL_ARMED;
        cmnos_timer_disarm(&ic->dfs_timer);
        cmnos_timer_arm(&ic->dfs_timer, (uint64_t)RTT_DFS_DWELL_MS * 1000u, 0);
        return;
    }
    rtt_init_handler_after_dwell(rtt, ic);
}

void wlan_rtt_dfs_beacon_rx(wlan_rtt_ctxt *rtt, const offldmgr_rxbuf *buf)
{
    init_ctxt *ic = rtt != nullptr ? rtt->curr_init : nullptr;
    // The beacon has to arrive on the ranging channel itself while the dwell is armed; one heard
    // elsewhere says nothing about this channel.
    if (ic == nullptr || buf == nullptr || !(ic->dfs_flags & RTT_DFS_DWELL_ARMED) || buf->chan_mhz != rtt->chan.mhz)
        return;
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "RTT_CALL_FLOW: WLAN_RTT_BEACON_RX");
    cmnos_timer_disarm(&ic->dfs_timer);
    // Without clearing this, the next beacon would start the same instance a second time.
    ic->dfs_flags &= (uint8_t)~RTT_DFS_DWELL_ARMED;
    rtt_init_handler_after_dwell(rtt, ic);
}

/* The init handler after the DFS dwell. */
static void rtt_init_handler_after_dwell(wlan_rtt_ctxt *rtt, init_ctxt *ic)
{
    /* A single-peer request starts after its interval. */
    if (rtt->flags & RTT_F_SPS) {
        // The interval is waited for once: the flag goes before the timer is armed, and
        // rtt_sps_timer_run continues behind this point. Later contexts start without a delay.
        rtt->flags &= (uint16_t)~RTT_F_SPS;
        cmnos_timer_disarm(&rtt->sps_timer);
        cmnos_timer_arm(&rtt->sps_timer, (uint64_t)rtt->sps_interval_ms * 1000u, 0);
        return;
    }
    rtt_init_handler_tail(rtt, ic);
}

static void rtt_sps_timer_run(wlan_rtt_ctxt *rtt)
{
    if (rtt == nullptr || rtt->curr_init == nullptr)
        return;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_sps_timer_fn: init_idx %d after %d ms",
             rtt->curr_init->index,
             rtt->sps_interval_ms);
    rtt_init_handler_tail(rtt, rtt->curr_init);
}

void wlan_rtt_sps_timer_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t, (void)arg;
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    wlan_rtt_page_log(rtt, '>', RTT_PAGE_LOG_CALLER(wlan_rtt_sps_timer_fn));
    rtt_sps_timer_run(rtt);
    wlan_rtt_page_log(rtt, '<', RTT_PAGE_LOG_CALLER(wlan_rtt_sps_timer_fn));
}

/* Sends the next one-sided frame of curr_init: 0 sent. */
static uint32_t wlan_rtt_send_null_frame(wlan_rtt_ctxt *rtt, init_ctxt *ic);

// Takes the radio and starts the exchange that fits the frame type. It reads curr_init anew
// because it is also reached from timers and ring answers, by which time the context may have
// gone.
void wlan_rtt_init_handler_pt2(wlan_rtt_ctxt *rtt)
{
    init_ctxt *ic = rtt->curr_init;
    if (ic == nullptr)
        return;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_init_handler_pt2: curr_init_ctxt:%p, frame_type:%d, tmr_subtype:%d",
             (uint32_t)(uintptr_t)ic,
             ic->frame_type,
             ic->tmr_subtype);
    /* One-sided frames, 802.11mc FTM sessions and 802.11az FTM sessions
     * (sub-types 1 and 2) are measured; any other frame type or sub-type,
     * and an 802.11az sub-type on a one-sided frame, is refused as an
     * unsupported setting. */
    if (ic->frame_type > RTT_FRAME_FTM || ic->tmr_subtype > 2 ||
        (ic->tmr_subtype != 0 && ic->frame_type != RTT_FRAME_FTM))
        return rtt_instance_fail(ic, RTT_ERR_UNSUPPORTED);
    const bool az = ic->tmr_subtype != 0;
    wlan_rtt_chan_pm_hold(rtt, ic, ic->vdev->mac_id);
    if (rtt->chan_state != RTT_CHAN_GRANTED) {
        // A request already on its way is not repeated. After a new one the state is looked at
        // again: a channel granted within the call lets the instance go on here, otherwise the
        // method returns and waits.
        if (rtt->chan_state == RTT_CHAN_REQUESTED)
            return;
        if (wlan_rtt_chan_request(rtt, ic) != 0)
            return rtt_instance_fail(ic, RTT_ERR_NULL_TX);
        if (rtt->chan_state != RTT_CHAN_GRANTED)
            return;
    }
    // From here completions count: rtt_null_ack_run ignores a context without this flag, and the
    // end of the instance clears it.
    ic->dfs_flags |= RTT_DFS_RUNNING;
    ic->run_start_us = cmnos_time_us();
    cmnos_timer_disarm(&ic->peer_timer);
    // The 802.11az sessions leave before the timer below is armed, so the peer's timeout_ms is not
    // applied to them here. The others have it covering the whole instance, from 0 to 255 ms.
    if (az)
        return wlan_rtt_11az_tmr_post_ch_switch_handler(rtt);
    cmnos_timer_arm(&ic->peer_timer, (uint64_t)ic->timeout_ms * 1000u, 0);
    if (ic->frame_type == RTT_FRAME_FTM)
        return wlan_rtt_tmr_post_ch_switch_handler(rtt);
    // A failure here or in the first send sets no reason of its own. wlan_rtt_burst_instance_done
    // sees the frames still owed and reports them as not acknowledged.
    if (!wlan_rtt_self_addr_register(ic))
        return wlan_rtt_burst_instance_done(ic);
    {
        const wlan_pdev *pd = rtt->dev != nullptr ? wlan_get_pdev(rtt->dev, ic->vdev->mac_id) : nullptr;
        if (pd != nullptr && pd->wal_dev != nullptr)
            _wal_rtt_ctxt_init(
                pd->wal_dev, ic->dest_mac, ic->self_mac, ic->report_type, rtt->chan.mhz, 0, ic->ack_mode, ic->num_meas);
    }
    if (wlan_rtt_send_null_frame(rtt, ic) != 0)
        wlan_rtt_burst_instance_done(ic);
}

// Returns 1 when the MAC will answer to self, which includes the vdev's own address, for which
// nothing is registered. A vdev without a WAL vdev counts as a failure for other addresses.
uint32_t wlan_rtt_register_mac_addr(wlan_vdev *vdev, uint32_t pmac, const uint8_t *self)
{
    (void)pmac;
    if (vdev == nullptr || self == nullptr)
        return 0;
    /* The vdev's own address is the MAC's already. */
    if (memcmp(self, vdev->mac_addr, 6) == 0)
        return 1;
    const uint32_t st =
        vdev->wal_vdev_ptr != nullptr ? wal_vdev_update_random_mac_addr(self, vdev->wal_vdev_ptr, 0) : 1u;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_register_mac_addr: mac_addr_registered:%d self_mac_addr:%08x%04x vdev->ic_myaddr:%08x%04x",
             st == 0 ? 1u : 0u,
             rd32(self),
             (uint32_t)self[4] << 8 | self[5],
             rd32(vdev->mac_addr),
             (uint32_t)vdev->mac_addr[4] << 8 | vdev->mac_addr[5]);
    if (st != 0) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTT wlan_rtt_register_mac_addr failed");
        return 0;
    }
    return 1;
}

// The flag records a real registration. For the vdev's own address it stays clear, so that the
// deregistration later does not try to remove an address that was not added here.
uint32_t wlan_rtt_self_addr_register(init_ctxt *ic)
{
    if (ic == nullptr || ic->vdev == nullptr)
        return 0;
    if (memcmp(ic->self_mac, ic->vdev->mac_addr, 6) == 0)
        return 1;
    if (!wlan_rtt_register_mac_addr(ic->vdev, ic->vdev->mac_id, ic->self_mac))
        return 0;
    ic->state_flags |= RTT_IF_SELF_ADDR_REG;
    return 1;
}

// Both the end of an instance and the free of its slot call this. The flag is cleared with the
// first call, so the second does nothing. It needs ic->vdev and self_mac, and so must run before
// the context is wiped.
void wlan_rtt_self_addr_deregister(init_ctxt *ic)
{
    if (ic == nullptr || !(ic->state_flags & RTT_IF_SELF_ADDR_REG))
        return;
    ic->state_flags &= (uint8_t)~RTT_IF_SELF_ADDR_REG;
    wlan_rtt_deregister_mac_addr(ic->vdev, ic->self_mac);
}

void wlan_rtt_deregister_mac_addr(wlan_vdev *vdev, const uint8_t *self)
{
    if (vdev != nullptr && vdev->wal_vdev_ptr != nullptr && self != nullptr)
        (void)wal_vdev_update_random_mac_addr(self, vdev->wal_vdev_ptr, 1);
}

/* The one-sided frames' acknowledgement record (one frame in flight). */
static wal_rtt_ack_rec g_rtt_null_ack;

// Returns 0 once the frame is handed over, and wlan_rtt_null_ack_cb then carries on; on 1 no
// completion follows and the caller must end the instance itself. The peer is looked up for each
// frame, since it may have been deleted since the last one.
static uint32_t wlan_rtt_send_null_frame(wlan_rtt_ctxt *rtt, init_ctxt *ic)
{
    wlan_vdev *v = ic->vdev;
    wlan_pdev *pd = rtt->dev != nullptr ? wlan_get_pdev(rtt->dev, v->mac_id) : nullptr;
    wal_pdev *wp = pd != nullptr ? pd->wal_dev : nullptr;
    /* A frame goes only to a peer the vdev knows. */
    wlan_peer *peer = wlan_find_peer(v, ic->dest_mac);
    if (peer == nullptr && v->bss_peer != nullptr && memcmp(v->bss_peer->mac, ic->dest_mac, 6) == 0)
        peer = v->bss_peer;
    if (wp == nullptr || peer == nullptr || peer->wal_peer_ptr == nullptr) {
        WLAN_LOG(
            RTT_LOG_MODULE, RTT_LOG_ERR, "RTT NULL frame Tx failed: kbf: 0x%08x ret: %d", 0, WAL_LOCAL_ST_PEER_GONE);
        return 1;
    }
    ic->peer = peer;
    /* The frame's exchange is on the chain the iteration gives it. */
    wlan_rtt_init_chain_iter(wp, ic);
    const uint32_t flags =
        WLAN_FRMGEN_NULL_F_ADDR3 | (ic->frame_type == RTT_FRAME_QOS_NULL ? WLAN_FRMGEN_NULL_F_QOS : 0u);
    // Address 3 is the BSSID: for a station that is the access point it sends to, for other vdevs
    // the session's self address.
    const uint8_t *a3 = v->ic_opmode == WLAN_IC_OPMODE_STA ? ic->dest_mac : ic->self_mac;
    kbf *b = wlan_frmgen_build_null_frame(v, 0, flags, peer, ic->dest_mac, ic->self_mac, a3, 0, nullptr);
    if (b == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTT NULL frame Tx failed: kbf: 0x%08x ret: %d", 0, 1);
        return 1;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_send_null_frame: kbf: 0x%08x channel: %x pmac = 0x%08x spoofed_seqno = %d",
             (uint32_t)(uintptr_t)b,
             rtt->chan.mhz,
             rtt->pmac_id,
             ic->spoofed_seq);
    // Filled in before the send, because the completion reads it. A single record is enough: the
    // next frame is sent from the completion of the one before.
    g_rtt_null_ack = wal_rtt_ack_rec{wlan_rtt_null_ack_cb, ic, nullptr, ic->report_type, 0, nullptr, nullptr};
    const wal_rtt_report_req req = {1, ic->report_type, 0, 0};
    const uint32_t r = _wal_rtt_local_frame_send_with_rate(wp,
                                                           peer->wal_peer_ptr,
                                                           wlan_mgmt_null_frame_tid(peer),
                                                           b,
                                                           WAL_RATE_DEFAULT,
                                                           WAL_RTT_TXF_NULL_MASK,
                                                           &req,
                                                           &g_rtt_null_ack);
    if (r != WAL_LOCAL_ST_OK) {
        WLAN_LOG(
            RTT_LOG_MODULE, RTT_LOG_ERR, "RTT NULL frame Tx failed: kbf: 0x%08x ret: %d", (uint32_t)(uintptr_t)b, r);
        // A refused frame was not taken over, so its buffer is freed here; after a successful send
        // it must not be touched.
        wlan_mgmt_buf_free(b);
        return 1;
    }
    return 0;
}

// The engine of the one-sided exchange: each completion sends the next frame until none are owed.
// With num_meas 3 and the second frame failing, four frames go out, tx_fail_count ends at 1 and
// the instance ends normally.
static void rtt_null_ack_run(void *arg, uint32_t status, uint32_t len)
{
    init_ctxt *ic = static_cast<init_ctxt *>(arg);
    wlan_rtt_ctxt *rtt = ic != nullptr ? ic->rtt : nullptr;
    // Drops late completions. A freed slot has been wiped, so its rtt is null; one taken by a new
    // session is not current, or not yet running.
    if (rtt == nullptr || rtt->curr_init != ic || !(ic->dfs_flags & RTT_DFS_RUNNING))
        return;
    // A failure leaves num_meas alone, so the measurement is tried again with another frame.
    if (status == 1 || status == 2 || status == 3 || status == 6) {
        ic->tx_fail_count++;
    } else if (status == 0) {
        if (ic->num_meas != 0)
            ic->num_meas--;
        // Types 2 and 3 gather their records in the streamed report and are delivered at the end;
        // the others are reported frame by frame.
        if (ic->report_type != 2 && ic->report_type != 3)
            wlan_rtt_measurement_report(ic, len);
    } else {
        cmnos_error_trace_record();
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RTT Null frame Tx status: %d tx_fail_count: %d num_meas: %d terminate: %d",
             status,
             ic->tx_fail_count,
             ic->num_meas,
             ic->done);
    // Status 2 ends the instance at once, even with frames still owed and few failures counted.
    // For the other failures RTT_NULL_TX_FAIL_MAX are tolerated, and the next one ends it.
    if (ic->num_meas != 0 && status != 2 && ic->tx_fail_count <= RTT_NULL_TX_FAIL_MAX && !ic->done) {
        if (wlan_rtt_send_null_frame(rtt, ic) == 0)
            return;
    } else {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "Null frame ack handler: tx_fail_count: %d, num_meas:%d, Tx fail thresold:%d",
                 ic->tx_fail_count,
                 ic->num_meas,
                 RTT_NULL_TX_FAIL_MAX);
        if (ic->tx_fail_count > RTT_NULL_TX_FAIL_MAX)
            rtt->report_err = RTT_ERR_NULL_TX;
    }
    wlan_rtt_burst_instance_done(ic);
}

void wlan_rtt_null_ack_cb(void *arg, uint32_t status, uint32_t len, uint64_t t1, uint64_t t4)
{
    (void)t1, (void)t4;
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    wlan_rtt_page_log(rtt, '>', RTT_PAGE_LOG_CALLER(wlan_rtt_null_ack_cb));
    rtt_null_ack_run(arg, status, len);
    wlan_rtt_page_log(rtt, '<', RTT_PAGE_LOG_CALLER(wlan_rtt_null_ack_cb));
}

// arg is the slot index. A timeout that fires for a slot that is no longer current, or whose
// instance is already done, changes nothing.
static void rtt_peer_timeout_run(wlan_rtt_ctxt *rtt, uint32_t arg)
{
    if (rtt == nullptr || arg >= RTT_MAX_INIT_CTXT || rtt->curr_init != &rtt->init[arg])
        return;
    init_ctxt *ic = rtt->curr_init;
    if (ic->done)
        return;
    rtt->report_err = (ic->dfs_flags & RTT_DFS_NO_CHAN_LOSS_REPORT) ? 33u : RTT_ERR_NO_CHAN_FTM;
    /* An FTM session waiting for its responder has timed out. */
    const uint32_t st = ic->curr_state;
    // The state must change before the instance is ended, because wlan_rtt_ftm_burst_end runs in
    // there and acts on the session as it finds it.
    if (ic->frame_type == RTT_FRAME_FTM && (st == RTT_FTM_ST_WAIT_FTM1 || st == RTT_FTM_ST_REQ_SENT ||
                                            st == RTT_FTM_ST_WAIT_BURST || st == RTT_FTM_ST_BURST))
        ic->curr_state = RTT_FTM_ST_TIMED_OUT;
    wlan_rtt_burst_instance_done(ic);
}

void wlan_rtt_peer_timeout(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    wlan_rtt_page_log(rtt, '>', RTT_PAGE_LOG_CALLER(wlan_rtt_peer_timeout));
    rtt_peer_timeout_run(rtt, arg);
    wlan_rtt_page_log(rtt, '<', RTT_PAGE_LOG_CALLER(wlan_rtt_peer_timeout));
}

static void rtt_dfs_timeout_run(wlan_rtt_ctxt *rtt, uint32_t arg)
{
    if (rtt == nullptr || arg >= RTT_MAX_INIT_CTXT || rtt->curr_init != &rtt->init[arg])
        return;
    init_ctxt *ic = rtt->curr_init;
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "RTT_CALL_FLOW: WLAN_RTT_DFS_TIMEOUT_HANDLER");
    // Cleared before the failure is handled, so that a beacon arriving late no longer starts the
    // context.
    ic->dfs_flags &= (uint8_t)~RTT_DFS_DWELL_ARMED;
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "RTT_CALL_FLOW: WLAN_RTT_DFS_EXIT");
    rtt_instance_fail(ic, RTT_ERR_DFS_NO_BEACON);
}

void wlan_rtt_dfs_timeout(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    wlan_rtt_page_log(rtt, '>', RTT_PAGE_LOG_CALLER(wlan_rtt_dfs_timeout));
    rtt_dfs_timeout_run(rtt, arg);
    wlan_rtt_page_log(rtt, '<', RTT_PAGE_LOG_CALLER(wlan_rtt_dfs_timeout));
}

/* The WAL pdev of the radio mac_id, or null. */
static wal_pdev *rtt_wal_of_mac(const wlan_rtt_ctxt *rtt, uint32_t mac_id)
{
    const wlan_pdev *pd = rtt->dev != nullptr ? wlan_get_pdev(rtt->dev, mac_id) : nullptr;
    return pd != nullptr ? pd->wal_dev : nullptr;
}

// Happens once per aggregated report, not per peer. The request id kept here is what ties later
// slots to the report, in the scheduler and when the report is closed.
void wlan_rtt_report_buffer_open(wlan_rtt_ctxt *rtt, init_ctxt *ic)
{
    if (rtt == nullptr || ic == nullptr || ic->vdev == nullptr)
        return;
    /* A new aggregated report: the next token (0 is never used) and
     * fragment 0, in a report buffer the WAL opens for the request. */
    rtt->report_token = (uint8_t)(rtt->report_token >= RTT_REPORT_TOKEN_MAX ? 1u : rtt->report_token + 1u);
    rtt->frag_idx = 0;
    rtt->agg_req_id = ic->req_id;
    if (wal_pdev *wp = rtt_wal_of_mac(rtt, ic->vdev->mac_id))
        _wal_report_type2_buffer_init(wp, ic->req_id, rtt->chan.mhz, ic->report_type);
}

/* Closes the list of peers of the streamed report and hands the report to
 * the host; the next streamed context opens a new one. */
static void rtt_report_deliver(wlan_rtt_ctxt *rtt, wal_pdev *wp)
{
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_process_report_buffer: invoke wal_report_type2_buffer_update_loop_info");
    // The list of peers has to be closed before the report is declared done. Callers clear the
    // running flag first, and the setup flag below makes the next streamed context open a new
    // buffer.
    wal_report_type2_buffer_update_loop_info(wp);
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_process_report_buffer: invoke wal_report_type2_buffer_done");
    _wal_report_type2_buffer_done(wp);
    rtt->flags |= RTT_F_AGG_REPORT_SETUP;
}

/* A request whose running report no slot continues any more: the report
 * goes to the host, its last answer. */
static void rtt_report_close_orphan(wlan_rtt_ctxt *rtt)
{
    if (!(rtt->flags & RTT_F_AGG_REPORT_RUNNING) || wlan_rtt_req_id_in_use(rtt, rtt->agg_req_id, nullptr))
        return;
    // No context of the request is left to ask for its radio, so the one stored in agg_mac_id when
    // the report was left open is used.
    rtt->flags &= (uint16_t)~RTT_F_AGG_REPORT_RUNNING;
    if (wal_pdev *wp = rtt_wal_of_mac(rtt, rtt->agg_mac_id))
        rtt_report_deliver(rtt, wp);
}

/* The end of a context's part of a streamed report: its frame list
 * closes; the report goes to the host when it is of type 3, belongs to a
 * trigger-based 802.11az session or no other slot holds its request, else
 * the scheduler keeps to the request so that its other peers join the same
 * report.  A context without a part of its own leaves a running report of
 * its request to the request's other slots, or, as the request's last,
 * closes it: the report then carries the request's last answer. */
void wlan_rtt_process_report_buffer(wlan_rtt_ctxt *rtt, init_ctxt *ic)
{
    // An example with report type 2 and three peers in request 7: the first two ends leave the
    // report open and marked as running, and the third finds no other slot of the request and
    // delivers it. With type 3, each of the three is delivered by itself.
    if (rtt == nullptr || ic == nullptr)
        return;
    /* A running report of another request stays with its request. */
    const bool running = (rtt->flags & RTT_F_AGG_REPORT_RUNNING) && rtt->agg_req_id == ic->req_id;
    if (running)
        rtt->flags &= (uint16_t)~RTT_F_AGG_REPORT_RUNNING;
    // ic is left out of the search because it still holds its slot here; counted, it would keep
    // its own request from ever being complete.
    const uint32_t complete = wlan_rtt_req_id_in_use(rtt, ic->req_id, ic) ? 0u : 1u;
    if (!(ic->state_flags & RTT_IF_REPORT_BUF)) {
        if (!running)
            return;
        if (!complete) {
            rtt->flags |= RTT_F_AGG_REPORT_RUNNING;
            return;
        }
        if (wal_pdev *wp = rtt_wal_of_mac(rtt, rtt->agg_mac_id))
            rtt_report_deliver(rtt, wp);
        return;
    }
    // The part is closed once; a second call for the same context takes the path for contexts
    // without a part.
    ic->state_flags &= (uint8_t)~RTT_IF_REPORT_BUF;
    wal_pdev *wp = ic->vdev != nullptr ? rtt_wal_of_mac(rtt, ic->vdev->mac_id) : nullptr;
    if (wp == nullptr)
        return;
    wal_report_type2_buffer_update_loop_info(wp);
    WLAN_LOG(
        RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_process_report_buffer: wlan_rtt_is_request_id_complete:%d", complete);
    if (ic->report_type == 3 || complete || ic->tmr_subtype == RTT_11AZ_SUB_TB) {
        rtt_report_deliver(rtt, wp);
        return;
    }
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_process_report_buffer: Else part");
    rtt->flags |= RTT_F_AGG_REPORT_RUNNING;
    rtt->agg_req_id = ic->req_id;
    // Remembered with the request id, since the report may have to be closed after this context
    // and its vdev pointer are gone.
    rtt->agg_mac_id = ic->vdev->mac_id;
}

// Called before each one-sided frame, so the state it keeps in ic moves on by one frame per call.
// An index above the highest transmit chain, or an iteration count above its limit, leaves the
// MAC's chain setting as it is.
void wlan_rtt_init_chain_iter(wal_pdev *mac, init_ctxt *ic)
{
    if (mac == nullptr || ic == nullptr)
        return;
    uint32_t tx = 0, rx = 0;
    wal_get_hw_chainmask(mac, &tx, &rx);
    tx &= 0xFFu;
    uint32_t tx_ch_max = 255;
    // Ends with the highest chain in the mask: 0x3 gives 1. An empty mask keeps 255.
    for (uint32_t c = 0; c < 8; c++)
        if (tx & (1u << c))
            tx_ch_max = c;
    if (ic->init_tx_chain_idx > tx_ch_max || ic->init_iter > RTT_CHAIN_ITER_MAX)
        return;
    switch (ic->chain_iter_state) {
    case RTT_CHAIN_ITER_DISABLE:
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_init_chain_iter: CHAIN_IDX_ITER_DISABLE : %d",
                 ic->init_tx_chain_idx);
        wal_rtt_set_chain(mac, ic->init_tx_chain_idx);
        break;
    case RTT_CHAIN_ITER_FIXED:
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_init_chain_iter: CHAIN_IDX_FIXED : %d", ic->init_tx_chain_idx);
        wal_rtt_set_chain(mac, ic->init_tx_chain_idx);
        break;
    case RTT_CHAIN_ITER_EN:
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_init_chain_iter: CHAIN_IDX_ITER_EN : tx_ch_max:%d, init_tmp_iter: %d,init_tx_chain_idx:%d,"
                 "init_iter:%d",
                 tx_ch_max,
                 ic->init_tmp_iter,
                 ic->init_tx_chain_idx,
                 ic->init_iter);
        wal_rtt_set_chain(mac, ic->init_tx_chain_idx);
        /* After its frames the next chain, the highest wrapping to 0. */
        if (++ic->init_tmp_iter >= ic->init_iter) {
            ic->init_tmp_iter = 0;
            ic->init_tx_chain_idx = ic->init_tx_chain_idx >= tx_ch_max ? 0u : (uint8_t)(ic->init_tx_chain_idx + 1u);
        }
        break;
    default: break;
    }
}

// The common end of an instance, whether it succeeded, failed or timed out. The radio is given
// back first, then the host is told, then the slot is freed or kept for its next burst, and last
// the scheduler is kicked. It acts once per instance, and ic should be taken as gone on return.
void wlan_rtt_burst_instance_done(init_ctxt *ic)
{
    if (ic == nullptr || ic->rtt == nullptr || (ic->state_flags & RTT_IF_DONE_HANDLED))
        return;
    wlan_rtt_ctxt *rtt = ic->rtt;
    // Set before the steps below, so that a path that leads back here while they run returns at
    // once.
    ic->state_flags |= RTT_IF_DONE_HANDLED;
    cmnos_timer_disarm(&ic->peer_timer);
    ic->dfs_flags &= (uint8_t)~RTT_DFS_RUNNING;
    ic->done = 1;
    /* An FTM burst ends with its stop request while the radio is still
     * held. */
    const uint32_t keep = ic->frame_type == RTT_FRAME_FTM && ic->tmr_subtype == 0 ? wlan_rtt_ftm_burst_end(ic) : 0u;
    /* A streamed report's instance has the WAL compute its distance from
     * the instance's RTT samples (mode: the frame type). */
    if (ic->report_type == 2 || ic->report_type == 3) {
        const wlan_pdev *pd =
            ic->vdev != nullptr && rtt->dev != nullptr ? wlan_get_pdev(rtt->dev, ic->vdev->mac_id) : nullptr;
        int32_t distance_cm = 0;
        if (rtt_ctxt *wc = pd != nullptr && pd->wal_dev != nullptr ? wal_rtt_ctxt_get(pd->wal_dev) : nullptr)
            (void)rtt_compute_distance(wc, ic->frame_type, &distance_cm);
    }
    wlan_rtt_self_addr_deregister(ic);
    wlan_rtt_chan_pm_release(rtt, ic);
    /* The MAC chooses its ranging chain again. */
    if (ic->vdev != nullptr)
        if (wal_pdev *wp = rtt_wal_of_mac(rtt, ic->vdev->mac_id)) {
            // Undoes the chain that wlan_rtt_init_chain_iter set for this context, which would
            // otherwise stay in force for whoever uses the MAC next.
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "CHAIN_IDX_ZEROED");
            wal_rtt_set_chain(wp, WAL_RTT_CHAIN_RESET);
        }
    /* A one-sided instance that ends with frames still owed and nothing
     * to tell would leave the host waiting: it is reported as frames not
     * acknowledged. */
    if (ic->frame_type <= RTT_FRAME_QOS_NULL && ic->num_meas != 0 && rtt->report_err == RTT_REPORT_ERR_NONE)
        rtt->report_err = RTT_ERR_NULL_TX;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_process_report_buffer: report_buffer_error:%d, initialized:%d, report_type:%d, "
             "request_id_complete:%d",
             rtt->report_err,
             (ic->state_flags & RTT_IF_REPORT_BUF) ? 1u : 0u,
             ic->report_type,
             wlan_rtt_req_id_in_use(rtt, ic->req_id, ic) ? 0u : 1u);
    // The error goes out before the streamed report, which may be the last answer of the request.
    // It is reset right after, because report_err belongs to the radio and would otherwise be
    // charged to the next context.
    if (rtt->report_err != RTT_REPORT_ERR_NONE)
        (void)wmi_send_rtt_error_report_event(rtt->running_client, rtt, rtt->report_err, ic->req_id, ic);
    rtt->report_err = RTT_REPORT_ERR_NONE;
    wlan_rtt_process_report_buffer(rtt, ic);
    if (rtt->curr_init != ic)
        cmnos_error_trace_record();
    if (keep) {
        /* The context waits for its next burst with its slot kept. */
        ic->state_flags = (uint8_t)((ic->state_flags & ~RTT_IF_DONE_HANDLED) | RTT_IF_WAIT_BURST);
        ic->done = 0;
        if (rtt->curr_init == ic)
            rtt->curr_init = nullptr;
        // While this session waits, other contexts may use the gap between its bursts.
        rtt_sched_kick(rtt);
        return;
    }
    wlan_rtt_free_init_ctxt(rtt, ic);
    rtt->curr_init = nullptr;
    // Tested after the free, so that the slot just finished does not count. With nothing left the
    // clean-up also releases the arbiter role and the client; otherwise the next slot is started
    // from the timer list.
    if (!rtt_any_slot(rtt)) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "All requests done nothing to schedule");
        wlan_rtt_exit_clean(rtt);
        return;
    }
    rtt_sched_kick(rtt);
}
