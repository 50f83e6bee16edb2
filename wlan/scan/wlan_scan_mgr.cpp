/*
 * The scan manager.
 *
 * The WLAN module init calls wlan_scan_mgr_init once on "WLAN RT0": it
 * makes the scheduler, the manager and one engine handle per MAC (the
 * model's device has one) with its state machine.  The scheduler then
 * calls wlan_scan_mgr_start and wlan_scan_mgr_cancel for its active
 * request; the state machines report each step through
 * wlan_scan_mgr_event; the offload manager hands the beacons and probe
 * responses it receives to wlan_scan_mgr_bcn_recv.  Every start runs
 * under policy 0: one engine scans every channel.  A policy recompute
 * (wlan_scan_mgr_policy_recompute, wlan_scan_mgr_ch_mode_change) notes the
 * bands of the vdevs up; a scan running when that selection is not 0 is
 * preempted silently and restarts at its next channel under policy 0,
 * with the engine's parameters adjusted anew to the vdevs up.
 */
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/scan/wlan_scan_mgr_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log.h"
#include "wlan/scan/wlan_scan_6g.h"
#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"

// Turns a request handed over by the scheduler into an engine run, and the engine's reports back
// into scheduler events. The request's own mgr context holds one pending bit per engine and the
// resume positions, while cur and start_pending tell a cancel whether an engine must be stopped or
// the request can be ended right here. Passing a completion to the scheduler can start the next
// request before that call returns, so cur is cleared first. Policy changes and received frames
// work on the same current request.
#define SCAN_LOG_MODULE 24u
#define SCAN_LOG_INFO 3u
#define SCAN_LOG_ERR 1u

static wlan_scan_mgr *g_mgr;

wlan_scan_mgr *wlan_scan_mgr_get(void) { return g_mgr; }

void wlan_scan_mgr_forget(void) { g_mgr = nullptr; }

// The scheduler starts and cancels runs through this table, which wlan_scan_sch_init stores in the
// scheduler.
static const wlan_scan_sch_mgr_ops k_ops = {wlan_scan_mgr_start, wlan_scan_mgr_cancel};

// The scheduler is set up before the engine handle because the handle is given a pointer to it.
// The loops over handles are bounded by num_engines, so the count is raised after handles[0] is
// filled in.
void *wlan_scan_mgr_init(wlan_ctx *dev)
{
    auto *m = static_cast<wlan_scan_mgr *>(cmnos_allocram_soc_arena(sizeof(wlan_scan_mgr)));
    auto *sch = static_cast<wlan_scan_sch *>(cmnos_allocram_soc_arena(sizeof(wlan_scan_sch)));
    auto *h = static_cast<wlan_scan_handle *>(cmnos_allocram_soc_arena(sizeof(wlan_scan_handle)));
    if (m == nullptr || sch == nullptr || h == nullptr)
        return m;
    memset(m, 0, sizeof(*m));
    m->dev = dev;
    wlan_scan_sch_init(sch, m, &k_ops);
    m->sch = sch;
    wlan_scan_eng_init(h, m, sch, 0);
    wlan_scan_sm_create(h);
    m->handles[0] = h;
    m->num_engines = 1;
    (void)wlan_scan_sch_register(sch, WLAN_SCAN_CC_REQUESTER, wlan_scan_chan_stats_evt_hdlr, m);
    g_mgr = m;
    return m;
}

// Under policy 0 the index is ignored and engine 0 serves every MAC; under another policy the
// index must be below num_engines. With one engine, index 1 gives handle 0 under policy 0 and null
// under policy 2.
wlan_scan_handle *wlan_scan_mgr_get_handle(wlan_scan_mgr *mgr, uint32_t mac_index)
{
    if (mgr == nullptr || mgr->num_engines == 0)
        return nullptr;
    if (mgr->policy == 0)
        return mgr->handles[0];
    return mac_index < mgr->num_engines ? mgr->handles[mac_index] : nullptr;
}

void wlan_scan_mgr_set_probe_cfg(wlan_scan_mgr *mgr, uint32_t flags)
{
    if (mgr == nullptr)
        return;
    for (uint32_t i = 0; i < mgr->num_engines; i++)
        mgr->handles[i]->probe_cfg_flags = flags;
}

// The flag has its effect at the end of a scan: wlan_scan_mgr_event copies it into the completion
// event, and the scheduler then does not start the next request from that event.
void wlan_scan_mgr_chlist_update(wlan_scan_mgr *mgr, uint32_t on)
{
    if (mgr == nullptr)
        return;
    for (uint32_t i = 0; i < mgr->num_engines; i++) {
        wlan_scan_handle *h = mgr->handles[i];
        h->stop_flags =
            on ? h->stop_flags | WLAN_SCAN_STOP_CHLIST_UPDATE : h->stop_flags & ~WLAN_SCAN_STOP_CHLIST_UPDATE;
    }
}

// A handle with a scan in progress is skipped and keeps the record count it had.
void wlan_scan_mgr_chan_count_set(wlan_scan_mgr *mgr, uint16_t count)
{
    if (mgr == nullptr)
        return;
    for (uint32_t i = 0; i < mgr->num_engines; i++)
        if (!(mgr->handles[i]->flags & WLAN_SCAN_H_IN_PROGRESS))
            mgr->handles[i]->num_recs = count;
}

static void pm_withdraw(wlan_scan_mgr *mgr) { mgr->pm_withdrawals++; }

// Forgets on which passive channels a beacon was heard, so that the next scan begins without those
// marks. Channels without the passive flag are left as they are.
static void bcn_marks_clear(wlan_scan_mgr *mgr)
{
    wlan_scan_sch *sch = mgr->sch;
    for (uint32_t i = 0; i < sch->num_chans; i++)
        if (sch->chans[i].flags & WLAN_SCAN_CHAN_PASSIVE)
            sch->chans[i].flags &= (uint16_t)~WLAN_SCAN_CHAN_BCN_HEARD;
}

/* ---- start and cancel ----------------------------------------------------------------- */

int32_t wlan_scan_mgr_start(wlan_scan_mgr *mgr, wlan_scan_req *req)
{
    if (mgr == nullptr || req == nullptr || mgr->num_engines == 0)
        return -1;
    // A reference into the request, not a copy: the positions and pending bits must outlive this
    // call, since a preempted request comes back here with them.
    wlan_scan_mgr_req_ctx &c = req->mgr;
    // A request counts as resumed when an earlier run left a position in either band. This is
    // worked out before the first-time setup below, which sets both positions to none.
    const bool resumed = c.valid && (c.pos_2g != WLAN_SCAN_POS_NONE || c.pos_5g != WLAN_SCAN_POS_NONE);
    if (!c.valid) {
        c.pos_2g = c.pos_5g = WLAN_SCAN_POS_NONE;
        c.valid = 1;
    }
    // Set before the engine is started, because both the engine's reports and a cancel find the
    // request through cur.
    mgr->cur = req;
    mgr->policy = 0;
    mgr->scan_count = 0;
    // Stays 1 until the engine has accepted the request. The scheduler answers a failed start with
    // a cancel, which reads this flag to learn that there is no engine run to stop.
    mgr->start_pending = 1;
    const uint32_t cca = (req->params->scan_flags2 & WLAN_SCAN_F2_CCA) ? 1u : 0u;
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_MGR_SCAN_START_NON_DBS scan_id=0x%x, cur_scan_policy=%d, scan_for_cca_measure=%d",
             req->scan_id,
             mgr->policy,
             cca);
    mgr->pm_votes++;
    mgr->pm_vote_mode = cca ? 4u : 3u;
    wlan_scan_handle *h = mgr->handles[0];
    // Returning here leaves cur and start_pending set, so the cancel that follows ends the request
    // without touching the engine's running scan.
    if (h->flags & WLAN_SCAN_H_IN_PROGRESS)
        return WLAN_SCAN_SCH_BUSY;
    mgr->start_pending = 0;
    if (resumed) {
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_INFO,
                 "SCAN_MGR_RESUME_EVENT 2g_chan_idx[cur:next]=%d:%d, 5g_chan_idx[cur:next]=%d:%d, "
                 "band_5g_low(high)_num_chan_indices=%d(%d), band_5g_low(high)_num_chan_indices=%d(%d)",
                 c.pos_2g,
                 c.pos_2g + 1,
                 c.pos_5g,
                 c.pos_5g + 1,
                 0,
                 0,
                 0,
                 0);
        // The handle takes over the last positions visited, and the engine goes on from there: a
        // saved 2.4 GHz position of 4 means that index 5 is next, as the log line shows.
        h->pos_2g = c.pos_2g;
        h->pos_5g = c.pos_5g;
    } else {
        h->pos_2g = h->pos_5g = WLAN_SCAN_POS_NONE;
    }
    // Bit 0 stands for engine 0. Both bits are set before the engine is called because its start
    // and completion reports clear them.
    c.start_pending = 1;
    c.compl_pending = 1;
    // The engine gets the address of a local copy, so the id stored in the request cannot be
    // changed through it.
    uint32_t scan_id = req->scan_id;
    const int32_t st =
        wlan_scan_eng_start(h, req->params, req->requestor, req->req_sub_id, req->priority, &scan_id, req->created_ms);
    // No report is expected after a refused start, so the pending bits are dropped and
    // start_pending is raised again for the scheduler's cancel.
    if (st != 0) {
        c.start_pending = c.compl_pending = 0;
        mgr->start_pending = 1;
    }
    return st;
}

// Cancels whatever request is current: the scan_id argument is just logged, and the engine is
// given the request's own id. A request whose engine never started is completed at once; otherwise
// the end comes later as a completion report. The preempt, suspend or cancel flag that the
// scheduler set on the request beforehand decides what that completion turns into.
int32_t wlan_scan_mgr_cancel(wlan_scan_mgr *mgr, uint32_t requestor, uint32_t scan_id)
{
    if (mgr == nullptr)
        return -1;
    wlan_scan_req *r = mgr->cur;
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_MGR_CANCEL scan_id=0x%x, requstor=0x%x, stop_mode=%d, scan_eng_start_pending=%d",
             scan_id,
             requestor,
             0,
             mgr->start_pending);
    if (r == nullptr)
        return WLAN_SCAN_SCH_ERR_STATUS;
    if (mgr->start_pending) {
        /* The engine never started: the request ends here. */
        mgr->start_pending = 0;
        pm_withdraw(mgr);
        bcn_marks_clear(mgr);
        r->mgr.restart_silent = 0;
        // Cleared before the events below, since the completion can make the scheduler start
        // another request, which sets cur anew.
        mgr->cur = nullptr;
        wlan_scan_event e;
        memset(&e, 0, sizeof(e));
        e.requestor = r->requestor;
        e.req_sub_id = r->req_sub_id;
        e.scan_id = r->scan_id;
        e.vdev_id = r->vdev != nullptr ? r->vdev->vdev_id : 0u;
        // Listeners are given a start before the completion. A request that was started in an
        // earlier run has had its start event already and gets just the completion.
        if (!(r->flags & WLAN_SCAN_REQ_F_STARTED)) {
            e.type = WLAN_SCAN_EVT_STARTED;
            e.reason = WLAN_SCAN_REASON_MAX;
            wlan_scan_sch_event(mgr->sch, &e);
        }
        // Type and reason are both written again because the scheduler's fix-up may have changed
        // them in the start event.
        e.type = WLAN_SCAN_EVT_COMPLETED;
        e.reason = WLAN_SCAN_REASON_CANCELLED;
        // With this flag the scheduler keeps the event a completion and frees the request; without
        // it a preempted or suspended request would be put back into the queue.
        r->flags |= WLAN_SCAN_REQ_F_CANCELLED;
        wlan_scan_sch_event(mgr->sch, &e);
        return 0;
    }
    // Engines that still owe a completion are the ones to cancel. The bits also keep a policy
    // recompute from cancelling the same run a second time.
    r->mgr.cancel_pending = r->mgr.compl_pending;
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_MGR_CANCEL comp_pending=0x%x cancel_pending=0x%x",
             r->mgr.compl_pending,
             r->mgr.cancel_pending);
    int32_t st = 0;
    for (uint32_t i = 0; i < mgr->num_engines; i++)
        if (r->mgr.cancel_pending & (1u << i))
            st |= wlan_scan_eng_cancel(mgr->handles[i], requestor, r->scan_id);
    return st;
}

/* ---- scan policy ----------------------------------------------------------------------- */

#define WLAN_SCAN_POLICY_MAX 3u
#define WLAN_SCAN_MAX_VDEVS 32u

// Derives the selection from the bands of the vdevs that are up and, when it is not 0, stops the
// running scan so that it starts again. The policy set here does not last into a scan, as each
// start puts it back to 0.
uint32_t wlan_scan_mgr_policy_recompute(wlan_scan_mgr *mgr, uint32_t caller)
{
    if (mgr == nullptr || mgr->sch == nullptr)
        return 0;
    wlan_scan_sch *sch = mgr->sch;
    wlan_scan_req *a = sch->active;
    const uint32_t chlist =
        mgr->num_engines != 0 && (mgr->handles[0]->stop_flags & WLAN_SCAN_STOP_CHLIST_UPDATE) ? 1u : 0u;
    const uint32_t susp = a != nullptr && (a->flags & WLAN_SCAN_REQ_F_SUSPEND) ? 1u : 0u;
    const uint32_t pre = a != nullptr && (a->flags & WLAN_SCAN_REQ_F_PREEMPT) ? 1u : 0u;
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_MGR_SCAN_POLICY_RECOMPUTE_START suppress mode bitmap=0x%x, is_scan_start=%d, "
             "ch_list_mode(2)|suspend(2)|preempted(2)=%06d",
             sch->suppress_req_or[0],
             0,
             chlist * 10000u + susp * 100u + pre);
    // The loop collects the bands; vdev_index and chan keep the last vdev that counted and serve
    // the log alone. Vdevs without a usable home channel are passed over.
    bool on_2g = false, on_5g = false;
    uint32_t vdev_index = 0xFF, chan = 0;
    for (uint32_t id = 0; id < WLAN_SCAN_MAX_VDEVS; id++) {
        const wlan_vdev *v = wlan_vdev_get(id);
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || !v->is_up)
            continue;
        if (wlan_vdev_is_mlo(v) && wlan_vdev_mlo_test_flag2(v))
            continue;
        const uint32_t mhz = v->bss_info != nullptr ? v->bss_info->chan_mhz : 0u;
        if (wlan_scan_is_2g(mhz))
            on_2g = true;
        else if (wlan_scan_is_5g(mhz) || wlan_scan_is_6g(mhz))
            on_5g = true;
        else
            continue;
        vdev_index = id;
        chan = mhz;
    }
    // One bit per band: vdevs up on 2412 and 5180 MHz give 1 | 2 = 3, a single one on 5180 MHz
    // gives 2.
    const uint32_t sel = (on_2g ? 1u : 0u) | (on_5g ? 2u : 0u);
    const uint32_t cur = mgr->policy;
    const uint32_t next = sel < WLAN_SCAN_POLICY_MAX ? sel : WLAN_SCAN_POLICY_MAX;
    mgr->policy_sel = sel;
    mgr->scan_count = 0;
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_MGR_SCAN_POLICY_RECOMPUTE_END vdev_index=%d, chan_index=%d, policy_sel=%d, new_scan_policy=%d, "
             "cur_scan_policy=%d, scan_policy_max=%d, suppress_vdev_id_bitmap=0x%x, caller_id=0x%x",
             vdev_index,
             chan,
             sel,
             next,
             cur,
             WLAN_SCAN_POLICY_MAX,
             sch->suppress_vdev_or,
             caller);
    mgr->policy = (uint16_t)next;
    if (a == nullptr || mgr->policy == 0)
        return 0;
    // The engine has not accepted this request yet, so there is no run to restart and the policy
    // goes back to 0.
    if (mgr->start_pending) {
        mgr->policy = 0;
        return 0;
    }
    /* A cancel already under way (stop, preemption, suspension) ends the
     * run by itself. */
    if (mgr->cur != a || (a->flags & (WLAN_SCAN_REQ_F_CANCELLED | WLAN_SCAN_REQ_F_PREEMPT | WLAN_SCAN_REQ_F_SUSPEND)) ||
        a->mgr.cancel_pending != 0)
        return 0;
    // The completion report reads both marks, so they are set before the cancel: the first puts
    // the request back into the queue, the second hides the preemption and the restart from
    // requesters and host.
    a->flags |= WLAN_SCAN_REQ_F_PREEMPT;
    a->mgr.restart_silent = 1;
    (void)wlan_scan_mgr_cancel(mgr, a->requestor, a->scan_id);
    return 1;
}

uint32_t wlan_scan_mgr_ch_mode_change(wlan_scan_mgr *mgr, uint32_t caller)
{
    const uint32_t cancelled = wlan_scan_mgr_policy_recompute(mgr, (caller & 15u) | 32u);
    if (cancelled)
        WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_INFO, "SCAN_MGR_CH_MODE_CHANGE scan cancelled");
    return cancelled;
}

/* ---- reports of the state machines ---------------------------------------------------- */

void wlan_scan_mgr_event(wlan_scan_handle *h, uint32_t type, uint32_t reason, uint32_t freq, uint32_t arg,
                         uint32_t dwell)
{
    // A report without a handle, a manager or a current request has nobody to go to and is dropped
    // with a log line.
    wlan_scan_mgr *mgr = h != nullptr ? h->mgr : nullptr;
    wlan_scan_req *r = mgr != nullptr ? mgr->cur : nullptr;
    if (r == nullptr) {
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_ERR,
                 "SCAN_MGR_EVENT_FAIL: Invalid input - scan_handler_id=%d, current_scan_sch_req=0x%x",
                 h != nullptr ? h->mac_id : 0xFFu,
                 r);
        return;
    }
    wlan_scan_event e;
    memset(&e, 0, sizeof(e));
    e.type = type;
    e.reason = reason;
    e.freq = freq;
    e.requestor = r->requestor;
    e.req_sub_id = r->req_sub_id;
    e.scan_id = r->scan_id;
    e.vdev_id = r->vdev != nullptr ? r->vdev->vdev_id : 0u;
    e.num_chan = r->params->num_chan;
    e.chan_list = r->params->chan_list;
    e.flags = r->params->scan_flags & (WLAN_SCAN_F_EVT_BIT13 | WLAN_SCAN_F_EVT_BIT14);
    // The meaning of arg and dwell depends on the type: they are used for a foreign channel, while
    // a BSS channel event takes its dwell from the request's rest time.
    if (type == WLAN_SCAN_EVT_FOREIGN_CHAN) {
        e.active = arg;
        e.dwell = dwell;
    } else if (type == WLAN_SCAN_EVT_BSS_CHAN) {
        e.dwell = r->params->max_rest_time;
    }
    // The handle's bit in the pending masks: mac_id 0 gives 1, mac_id 1 would give 2.
    const uint8_t bit = (uint8_t)(1u << h->mac_id);
    if (type == WLAN_SCAN_EVT_STARTED) {
        r->mgr.start_pending &= (uint8_t)~bit;
        // While another engine has yet to start, the report is held back, so the scheduler sees
        // one start per run.
        if (r->mgr.start_pending != 0)
            return;
        /* The silent restart is over once its start is reported. */
        wlan_scan_sch_event(mgr->sch, &e);
        r->mgr.restart_silent = 0;
        return;
    } else if (type == WLAN_SCAN_EVT_COMPLETED) {
        r->mgr.compl_pending &= (uint8_t)~bit;
        r->mgr.cancel_pending &= (uint8_t)~bit;
        const bool drop = r->mgr.compl_pending != 0;
        // The request keeps its progress because the handle is about to serve another request. The
        // 2.4 GHz position is capped at the channel count, so 13 with 11 channels is stored as 11.
        if (r->flags & (WLAN_SCAN_REQ_F_PREEMPT | WLAN_SCAN_REQ_F_SUSPEND)) {
            /* The next start continues after the last channel visited. */
            r->mgr.pos_2g = h->pos_2g < (int32_t)h->num_2g ? h->pos_2g : (int32_t)h->num_2g;
            r->mgr.pos_5g = h->pos_5g;
            WLAN_LOG(SCAN_LOG_MODULE,
                     SCAN_LOG_INFO,
                     "SCAN_MGR_EVENT_PREEMPTED scan_id=0x%x, cur_chan_index=0x%x, 2g_next_idx=%d, 2g_curr=%d, "
                     "5g_next_idx=%d, 5g_curr=%d reason=0x%x, cur_scan_policy=%d, drop_event=%d",
                     r->scan_id,
                     h->cur_from_5g ? h->pos_5g : h->pos_2g,
                     r->mgr.pos_2g + 1,
                     r->mgr.pos_2g,
                     r->mgr.pos_5g + 1,
                     r->mgr.pos_5g,
                     reason,
                     mgr->policy,
                     drop);
        }
        // A silent restart continues the same scan, so the beacons heard so far still count; any
        // other end clears them.
        if (!r->mgr.restart_silent)
            bcn_marks_clear(mgr);
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_INFO,
                 "SCAN_MGR_EVENT_COMPLETED eng_id=%d, scan_id=0x%x, num_ssid=%d, num_bssid=%d, num_chan=%d, "
                 "is_drop=%d",
                 h->mac_id,
                 r->scan_id,
                 r->params->num_ssids,
                 r->params->num_bssid,
                 r->params->num_chan,
                 drop);
        if (drop)
            return;
        if (h->stop_flags & WLAN_SCAN_STOP_CHLIST_UPDATE)
            e.flags |= WLAN_SCAN_EVT_F_CHLIST_UPDATE;
        // Must come before the event: the scheduler may start the next request inside that call,
        // and clearing cur afterwards would wipe out the new one.
        mgr->cur = nullptr;
        wlan_scan_sch_event(mgr->sch, &e);
        // If the event started another request, the power vote is still needed and no withdrawal
        // is counted.
        if (mgr->sch->active == nullptr)
            pm_withdraw(mgr);
        return;
    }
    wlan_scan_sch_event(mgr->sch, &e);
}

/* ---- received beacons and probe responses --------------------------------------------- */

static uint32_t chan_to_mhz(uint32_t chan, uint32_t freq)
{
    // Channel numbers repeat between bands, so the receive frequency picks the formula: channel 1
    // is 2412 MHz at 2.4 GHz but 5955 MHz at 6 GHz, and channel 36 at 5 GHz is 5180 MHz. Channel
    // 14 lies off the 5 MHz grid.
    if (wlan_scan_is_6g(freq))
        return 5950u + 5u * chan;
    if (wlan_scan_is_2g(freq))
        return chan == 14 ? 2484u : 2407u + 5u * chan;
    return 5000u + 5u * chan;
}

uint32_t wlan_scan_frame_chan_freq(const uint8_t *frame, uint32_t len, uint32_t freq)
{
    /* Elements follow the 24-byte header and 12 fixed bytes. */
    uint32_t ds = 0, ht = 0;
    // Walks the id, length, data triples. An element that runs past the frame ends the walk, and
    // what was found before it still counts. The bytes 3, 1, 6 at offset 36 with freq 2437 give ds
    // = 6 and so 2407 + 30 = 2437.
    for (uint32_t off = 36; off + 2 <= len;) {
        const uint8_t id = frame[off], n = frame[off + 1];
        if (off + 2u + n > len)
            break;
        if (id == 3 && n >= 1 && ds == 0)
            ds = frame[off + 2];
        else if (id == 61 && n >= 1 && ht == 0)
            ht = frame[off + 2];
        off += 2u + n;
    }
    // The DS parameter wins over HT operation when both are present; a channel number of 0 is
    // treated as absent.
    if (ds != 0)
        return chan_to_mhz(ds, freq);
    return ht != 0 ? chan_to_mhz(ht, freq) : 0u;
}

// Checks that the frame belongs to the running scan and to the channel it was received on, then
// feeds it to the engine. Frames of other types that pass the checks also return 0 but change
// nothing.
uint32_t wlan_scan_mgr_bcn_recv(wlan_scan_mgr *mgr, uint32_t freq, const uint8_t *frame, uint32_t len)
{
    wlan_scan_handle *h = wlan_scan_mgr_get_handle(mgr, 0);
    uint32_t err = 0, ch = 0;
    const uint32_t cur = h != nullptr ? h->cur_mhz : 0u;
    if (h == nullptr)
        err = 1;
    else if (mgr->cur == nullptr || !(h->flags & WLAN_SCAN_H_IN_PROGRESS))
        err = 2;
    else if (frame == nullptr || len < 24)
        err = 3;
    if (err == 0) {
        ch = wlan_scan_frame_chan_freq(frame, len, freq);
        // A frame from a neighbouring channel can be heard too: received on 2437 but announcing
        // channel 1, it gives 2412 and is refused. A frame that names no channel is accepted only
        // while the engine is tuned to freq.
        if ((ch != 0 && ch != freq) || (ch == 0 && cur != freq))
            err = 3;
    }
    if (err != 0) {
        if (mgr != nullptr)
            mgr->bcn_fail[err]++;
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_INFO,
                 "SCAN_MGR_BCN_RECV_FAIL err_code=%d (1:macid_invalid 2:cur_sch_scan_req_null 3:bcn_recv_wrong_ch), "
                 "mac_id=%d, freq=%d, ch_freq=%d, cur_freq=%d, get_ch_freq_code=%d",
                 err,
                 0,
                 freq,
                 ch,
                 cur,
                 ch != 0 ? 0u : 1u);
        return err;
    }
    // The first byte of the frame control field is 0x80 for a beacon and 0x50 for a probe
    // response. Only a beacon is reported to the engine as heard.
    if (frame[0] == 0x80)
        wlan_scan_eng_bcn_recvd(h, freq);
    if (frame[0] == 0x80 || frame[0] == 0x50) {
        if (wlan_scan_is_6g(freq) && freq == cur)
            h->rx_6g[frame[0] == 0x80 ? 0 : 1] = 1;
        // While a hold-off is set, the neighbour report and multi-link parsing are skipped, though
        // the beacon itself has been counted above.
        if (h->bcn_holdoff_us == 0) {
            (void)wlan_scan_6g_rnr_rx(h, frame, len);
            (void)wlan_scan_bcn_mlo_hdlr(h, frame, len);
        }
    }
    return 0;
}
