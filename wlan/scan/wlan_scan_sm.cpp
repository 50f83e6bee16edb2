/*
 * "SCAN SM": the scan state machine of an engine handle.
 *
 * IDLE -REQ-> WAIT_FOREIGN_CHAN (asks the off-channel scheduler for the
 * next channel) -FOREIGN_CHAN-> FOREIGN_CHAN (dwells, sends probe
 * requests) -> BSSCHAN (rests at home) or WAIT_FOREIGN_CHAN (within a
 * burst) ... until no channel is left: STOP -> IDLE, which reports the
 * completion.  A cancel goes through TERMINATING, which releases the
 * channel request and waits for its callback or the 1 s stop timer.
 *
 * Events come on "WLAN RT0" from the engine, the handle's timers and the
 * channel-request callback; the framework queues an event raised while
 * another is handled.  Policy 0 only: the 2.4 GHz list first, then the
 * 5/6 GHz list.  Software beacon-miss detection of the MAC's stations is
 * suspended for the scan module on a foreign channel and resumed when the
 * radio leaves it, and enabled again on every vdev of the MAC when the scan
 * ends; each call is also counted on the handle.  The home vdevs' receive
 * filters are not touched.
 */
#include <cstring>

#include "platform/log/wlan_log.h"
#include "platform/util/sm.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/coex/wlan_coex_chan_band.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/resmgr/resmgr_vcm.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_keepalive.h"

// Walks a handle's channel positions, alternating rests at home with granted foreign channels, and
// sends the probe requests of each dwell. Entry functions start work such as a channel request or
// a timer, while timer expiries and channel-request callbacks come back as machine events that
// pick the next state. The handle carries all shared state: list positions, burst budget, the
// request with its virtual-channel link, and stop_flags, which hold the cause of an ending until
// idle_entry turns it into the reported reason. wlan_scan_sm_create must run before any dispatch.
// Probe results never move the machine; a failed probe at most arms a retry.
#define SCAN_LOG_MODULE 24u
#define SCAN_LOG_INFO 3u
#define SCAN_LOG_ERR 1u
#define SCAN_SM_MODULE 24u
#define SCAN_SM_POOL 16u

/* Time of a beacon interval (µs) in the channel request's end time. */
#define SCAN_CHREQ_END_EXTRA_US (102400u + 1024000u)
/* Home rest cap on a 6 GHz home channel (ms). */
#define SCAN_REST_CAP_6G_MS 35u

namespace {

wlan_scan_handle *hdl(void *arg) { return static_cast<wlan_scan_handle *>(arg); }

void timer_arm(wlan_scan_handle *h, uint32_t t, uint32_t ms)
{
    cmnos_timer_disarm(&h->timers[t]);
    // The widening comes before the multiplication, so a long time does not wrap: 5000000 ms is
    // 5000000000 µs, which is more than 32 bits hold.
    cmnos_timer_arm(&h->timers[t], (uint64_t)ms * 1000u, 0);
}

void timer_arm_us(wlan_scan_handle *h, uint32_t t, uint32_t us)
{
    cmnos_timer_disarm(&h->timers[t]);
    cmnos_timer_arm(&h->timers[t], us, 0);
}

void timer_off(wlan_scan_handle *h, uint32_t t) { cmnos_timer_disarm(&h->timers[t]); }

// The scanning vdev's own channel, whether or not the vdev is up, or 0 when it has no BSS record.
// mac_home_mhz differs: it requires an up vdev and falls back to others on the MAC.
uint32_t home_mhz(const wlan_scan_handle *h)
{
    return h->vdev != nullptr && h->vdev->bss_info != nullptr ? h->vdev->bss_info->chan_mhz : 0u;
}

/* The MAC's home channel: the scanning vdev's when it is up, else the
 * channel of the first up vdev of the MAC (mode 6 aside), else 0. */
uint32_t mac_home_mhz(const wlan_scan_handle *h)
{
    if (h->vdev != nullptr && h->vdev->is_up && h->vdev->bss_info != nullptr)
        return h->vdev->bss_info->chan_mhz;
    for (uint32_t id = 0; id < 32; id++) {
        const wlan_vdev *v = wlan_vdev_get(id);
        if (v != nullptr && !(v->vdev_state & WLAN_VDEV_STATE_FREE) && v->is_up && v->mac_id == h->mac_id &&
            v->ic_opmode != 6u && v->bss_info != nullptr)
            return v->bss_info->chan_mhz;
    }
    return 0;
}

// Decides for bss_entry whether there is a home channel to rest on. Unlike mac_home_mhz it does
// not ask for a BSS record, so it can be true while that function returns 0.
bool vdev_up_on_mac(const wlan_scan_handle *h)
{
    for (uint32_t id = 0; id < 32; id++) {
        const wlan_vdev *v = wlan_vdev_get(id);
        if (v != nullptr && !(v->vdev_state & WLAN_VDEV_STATE_FREE) && v->is_up && v->mac_id == h->mac_id &&
            v->ic_opmode != 6u)
            return true;
    }
    return false;
}

/* The stations of the MAC stop counting missed beacons while the radio is
 * away (enable 0), and count again (1). */
void swbmiss_switch(wlan_scan_handle *h, uint32_t enable)
{
    if (enable)
        h->swbmiss_enable_calls++;
    else
        h->swbmiss_suspend_calls++;
    wlan_vdev_swbmiss_set_all(enable, WLAN_VDEV_SWBMISS_ANY_CHAN, WLAN_SWBMISS_MOD_SCAN, h->mac_id);
}

/* The scan is over: every vdev of the MAC counts again. */
void swbmiss_enable_mac(wlan_scan_handle *h)
{
    // Counted once for the whole pass, not per vdev. foreign_exit has already counted one enable
    // per foreign channel, so a scan that visited three channels adds 3 suspends and 4 enables;
    // the two counters are not meant to match.
    h->swbmiss_enable_calls++;
    for (uint32_t id = 0; id < 32; id++) {
        wlan_vdev *v = wlan_vdev_get(id);
        if (v != nullptr && !(v->vdev_state & WLAN_VDEV_STATE_FREE) && v->mac_id == h->mac_id && v->swbmiss != nullptr)
            wlan_swbmiss_enable(v->swbmiss, WLAN_SWBMISS_MOD_SCAN);
    }
}

/* The record of the current channel. */
uint32_t cur_rec(const wlan_scan_handle *h)
{
    // cur_from_5g is set by next_chan together with the position, so this is the channel last
    // taken, not the one to come. Callers must test for 0xFFFF before indexing recs.
    return h->cur_from_5g ? wlan_scan_eng_rec_at(h, 1, h->pos_5g) : wlan_scan_eng_rec_at(h, 0, h->pos_2g);
}

void report(wlan_scan_handle *h, uint32_t type, uint32_t reason, uint32_t freq, uint32_t arg, uint32_t dwell)
{
    wlan_scan_mgr_event(h, type, reason, freq, arg, dwell);
}

/* ---- channel requests ----------------------------------------------------------------- */

void chreq_release(wlan_scan_handle *h)
{
    resmgr *rm = resmgr_get();
    // h->chreq stays set on purpose: wlan_scan_chreq_cb accepts a callback only when its request
    // matches this pointer, and it is that callback which drops the request and moves the machine
    // on.
    if (h->chreq != nullptr && rm != nullptr)
        resmgr_chreq_stop_delete(rm, h->chreq, RESMGR_CHREQ_STOP);
}

/* Deletes the channel request and the virtual-channel link of its channel. */
void chreq_drop(wlan_scan_handle *h)
{
    resmgr *rm = resmgr_get();
    if (h->chreq != nullptr && rm != nullptr)
        resmgr_chreq_stop_delete(rm, h->chreq, 0);
    // Cleared even without a resource manager, so a second drop does nothing and a late callback
    // for the old request fails the pointer test in wlan_scan_chreq_cb.
    h->chreq = nullptr;
    if (h->vc_link != nullptr && rm != nullptr)
        resmgr_vc_link_delete(rm, h->vc_link);
    h->vc_link = nullptr;
}

/* The scan's link on the channel's virtual channel: the channel manager
 * moves the MAC only to a channel that has one.  Flagged busy when the
 * channel is the scanning vdev's home channel. */
resmgr_vc_link *vc_link_create(wlan_scan_handle *h, const wlan_scan_chan &c, wal_pdev *pdev)
{
    resmgr *rm = resmgr_get();
    resmgr_vcm *vcm = rm != nullptr ? resmgr_vcm_get(rm) : nullptr;
    if (vcm == nullptr)
        return nullptr;
    resmgr_vc_chan_param chan;
    memset(&chan, 0, sizeof(chan));
    chan.chan_mhz = c.mhz;
    // A record without a centre frequency is taken as centred on its primary one: 2412 with cf1 0
    // gives 2412.
    chan.band_center_freq1 = c.cf1 != 0 ? c.cf1 : c.mhz;
    chan.band_center_freq2 = c.cf2;
    chan.phy_mode = c.phy_mode;
    chan.chan_flags = (c.flags & WLAN_SCAN_CHAN_DFS) ? RESMGR_VC_CHAN_F_DFS : 0u;
    const resmgr_vc_link_param param = {pdev, nullptr, nullptr, h->vdev != nullptr ? h->vdev->vdev_id : 0u};
    resmgr_vc_link_attr attr;
    memset(&attr, 0, sizeof(attr));
    attr.options = RESMGR_VC_ATTR_SCAN | (home_mhz(h) == c.mhz ? RESMGR_VC_ATTR_BUSY : 0u);
    attr.chan = &chan;
    return resmgr_vc_link_create(vcm, param.owner_word, &param, h, &attr);
}

/* Next channel of policy 0: the 2.4 GHz list, then the 5/6 GHz list.
 * Sets the position and returns the record, or 0xFFFF when none is left. */
uint32_t next_chan(wlan_scan_handle *h)
{
    // A position names the channel last taken and is -1 before the first, hence the signed compare
    // on position plus one. With two 2.4 GHz entries the calls yield index 0, then 1, then move on
    // to the 5/6 GHz list.
    if (h->pos_2g + 1 < (int32_t)h->num_2g) {
        h->pos_2g++;
        h->cur_from_5g = 0;
        return h->idx_2g[h->pos_2g];
    }
    // Parks the position one past the end, so 2 of 3 becomes 3. The selection does not depend on
    // it, as both values fail the test above, but from here pos_2g no longer indexes a valid
    // entry.
    if (h->pos_2g < (int32_t)h->num_2g)
        h->pos_2g = h->num_2g;
    if (h->pos_5g + 1 < (int32_t)h->num_5g) {
        h->pos_5g++;
        h->cur_from_5g = 1;
        return h->idx_5g[h->pos_5g];
    }
    return 0xFFFFu;
}

/* The dwell of the channel after the current one, or 0 when none is left. */
uint32_t peek_next_dwell(const wlan_scan_handle *h)
{
    // Must follow the same order as next_chan, without moving the positions, because
    // foreign_next_step uses the answer to decide whether the channel next_chan will return still
    // fits the burst.
    if (h->pos_2g + 1 < (int32_t)h->num_2g)
        return wlan_scan_chan_dwell(h, h->idx_2g[h->pos_2g + 1]);
    if (h->pos_5g + 1 < (int32_t)h->num_5g)
        return wlan_scan_chan_dwell(h, h->idx_5g[h->pos_5g + 1]);
    return 0;
}

// Uses the same bounds as next_chan. If the two disagreed, foreign_next_step would rest at home
// after the last channel, or skip the rest before another one.
bool chans_left(const wlan_scan_handle *h)
{
    return h->pos_2g + 1 < (int32_t)h->num_2g || h->pos_5g + 1 < (int32_t)h->num_5g;
}

/* The record of a channel the request asked for at a wide-band phy mode,
 * with its centre frequencies fitted to the regulatory list. */
wlan_scan_chan wide_band_chan(const wlan_scan_handle *h, const wlan_scan_chan &rec)
{
    // Works on a copy, so the handle's record keeps its own width. The copy is returned unchanged
    // when the request has no wide-band entry for this frequency or when the fitting fails.
    wlan_scan_chan c = rec;
    const wlan_scan_params &p = h->params;
    for (uint32_t i = 0; i < p.num_chan && i < WLAN_SCAN_MAX_CHANS; i++) {
        if (p.chan_list[i] != rec.mhz || p.wide_band[i] == 0)
            continue;
        // wide_band holds the phy mode plus one, which leaves 0 free to mean that no wide-band
        // mode was asked for: a stored 1 asks for phy mode 0.
        wlan_chan_band_rec b = {(int16_t)rec.mhz, rec.cf1, rec.cf2, p.wide_band[i] - 1u};
        if (wlan_coex_chan_band(&b) == 0)
            return c;
        c.cf1 = b.cf1;
        c.cf2 = b.cf2;
        c.phy_mode = b.phy_mode;
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_INFO,
                 "wlan_scan_update_chan_info of channel freq %d to wideband phymode %d having centre freq1: %d",
                 c.mhz,
                 c.phy_mode,
                 c.cf1);
        return c;
    }
    return c;
}

// Takes the record next_chan chose, settles its dwell, and starts a channel request for it. True
// means only that the request was started; the grant or refusal comes later through
// wlan_scan_chreq_cb. On false both the request and the link are already dropped.
bool request_chan(wlan_scan_handle *h, uint32_t rec)
{
    const wlan_scan_chan c = wide_band_chan(h, h->recs[rec]);
    uint32_t dwell = wlan_scan_chan_dwell(h, rec);
    if (h->params.burst_duration != 0) {
        const bool dfs = (c.flags & WLAN_SCAN_CHAN_DFS) != 0;
        // A dwell longer than the rest of the burst is cut to it: 40 ms with 30 ms left becomes
        // 30. A DFS channel keeps its full dwell and the budget is clamped instead: 120 ms with 30
        // left gives -90, then 0. Since foreign_next_step continues a burst only with a dwell that
        // fits, the cut mainly concerns the channel that opens a burst.
        if ((int32_t)dwell > h->burst_left && !dfs) {
            dwell = h->burst_left > 0 ? (uint32_t)h->burst_left : 0u;
            h->burst_left = 0;
        } else {
            h->burst_left -= (int32_t)dwell;
            if (h->burst_left < 0)
                h->burst_left = 0;
        }
    }
    // Stored before the request starts, because foreign_entry arms the dwell timer from cur_dwell
    // once the grant arrives, and the reports, the probes and the skip log read cur_mhz.
    h->cur_dwell = (uint16_t)dwell;
    h->cur_mhz = c.mhz;
    resmgr *rm = resmgr_get();
    wal_pdev *pdev = rm != nullptr ? resmgr_mac_pdev(rm, h->mac_id) : nullptr;
    resmgr_chan chan = {c.mhz, c.cf2, (c.flags & WLAN_SCAN_CHAN_DFS) ? RESMGR_CHAN_F_DFS : 0u};
    resmgr_chreq_params pr;
    memset(&pr, 0, sizeof(pr));
    pr.priority = (uint8_t)wlan_scan_chreq_priority(h->priority);
    // Only the requested duration is raised to the minimum, not cur_dwell. After a shorter dwell
    // the dwell timer fires first and chreq_release gives the remaining time back.
    pr.duration_us = dwell * 1000u > WLAN_SCAN_MIN_CHREQ_US ? dwell * 1000u : WLAN_SCAN_MIN_CHREQ_US;
    pr.start_tsf = resmgr_ocs_time();
    pr.options = RESMGR_CHREQ_OPT_END_VALID;
    // The end lies 1126400 µs beyond the duration: a request for 40000 µs ends 1166400 µs after
    // its start time.
    pr.end_tsf = pr.start_tsf + pr.duration_us + SCAN_CHREQ_END_EXTRA_US;
    // Counts attempts: it is raised before the creation, so requests that fail to be created or
    // started are included.
    h->chreq_created++;
    h->chreq_last_duration_us = pr.duration_us;
    h->chreq_last_priority = pr.priority;
    h->chreq_last_mhz = c.mhz;
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_SM_REQ_NEXT_CHAN scan_id=0x%x cur_policy(8)|hdl_id(8)=0x%x 2g_idx(16)|tot(16)=0x%x "
             "5g_idx(8)|tot(E8_H8_L8)=0x%x dwell=%dms dur=%dus freq_pri=%d freq_sec=%d",
             h->scan_id,
             h->mac_id,
             (uint32_t)(h->pos_2g & 0xFFFF) << 16 | h->num_2g,
             (uint32_t)(h->pos_5g & 0xFF) << 24 | (h->num_5g & 0xFFFFFFu),
             dwell,
             pr.duration_us,
             c.mhz,
             0);
    // The link has to exist before the request is started below, because the radio is moved only
    // to a channel that has one.
    h->vc_link = vc_link_create(h, c, pdev);
    h->chreq = rm != nullptr ? resmgr_chreq_create(rm, pdev, &chan, &pr, wlan_scan_chreq_cb, h) : nullptr;
    // One of the two may exist without the other; chreq_drop tests each pointer, so it cleans up
    // either half.
    if (h->chreq == nullptr || h->vc_link == nullptr) {
        chreq_drop(h);
        return false;
    }
    if (resmgr_chreq_start(rm, h->chreq) != 0) {
        chreq_drop(h);
        return false;
    }
    return true;
}

/* ---- IDLE ----------------------------------------------------------------------------- */

void idle_entry(void *arg)
{
    wlan_scan_handle *h = hdl(arg);
    // Only a running scan has something to finish. As the flags are cleared further down, entering
    // IDLE again cannot report a second completion.
    if (!(h->flags & WLAN_SCAN_H_IN_PROGRESS))
        return;
    uint32_t reason = WLAN_SCAN_REASON_NONE;
    // Several causes can be set at once and the first match wins: a scan that was cancelled and
    // also failed is reported as cancelled. With none set, the list simply ran out and the reason
    // stays NONE.
    if (h->stop_flags & WLAN_SCAN_STOP_REQUESTED)
        reason = WLAN_SCAN_REASON_CANCELLED;
    else if (h->stop_flags & WLAN_SCAN_STOP_OTHER)
        reason = WLAN_SCAN_REASON_TIMEDOUT;
    else if (h->stop_flags & WLAN_SCAN_STOP_FAILED)
        reason = WLAN_SCAN_REASON_INTERNAL_FAILURE;
    h->stop_flags &=
        ~(WLAN_SCAN_STOP_REQUESTED | WLAN_SCAN_STOP_OTHER | WLAN_SCAN_STOP_NO_HOME | WLAN_SCAN_STOP_FAILED);
    // The request is still held here when the stop timer, not the callback, ended TERMINATING.
    // Dropping it also makes a callback that arrives afterwards be ignored.
    chreq_drop(h);
    for (auto &t : h->timers)
        cmnos_timer_disarm(&t);
    cmnos_timer_disarm(&h->scan_timer);
    swbmiss_enable_mac(h);
    h->flags = 0;
    // Reported last, when the request, timers and flags are already cleared, so that nothing the
    // manager does with the handle in response is undone by the cleanup above.
    report(h, WLAN_SCAN_EVT_COMPLETED, reason, home_mhz(h), 0, 0);
}

int idle_event(void *arg, uint16_t event, uint16_t length, void *data)
{
    (void)length;
    (void)data;
    wlan_scan_handle *h = hdl(arg);
    if (event != WLAN_SCAN_SM_EV_REQ)
        return 0;
    // Goes out before the transition, since entering WAIT_FOREIGN_CHAN already asks for a channel;
    // the started event thus precedes every channel event of the scan.
    report(h, WLAN_SCAN_EVT_STARTED, WLAN_SCAN_REASON_MAX, home_mhz(h), 0, 0);
    wlan_scan_sm_trans(h, WLAN_SCAN_SM_WAIT_FOREIGN_CHAN);
    return 1;
}

/* ---- BSSCHAN -------------------------------------------------------------------------- */

void bss_entry(void *arg)
{
    wlan_scan_handle *h = hdl(arg);
    const wlan_scan_params *p = &h->params;
    // Each visit home refills the burst budget that request_chan spends. With a burst duration of
    // 0 it stays 0, and foreign_next_step then goes home between any two channels.
    h->burst_left = p->burst_duration;
    h->rest_extended = 0;
    if (!vdev_up_on_mac(h)) {
        // Without an up vdev there is nothing to rest for. The expiry is raised at once instead of
        // by the timer, and the flag keeps bss_event from extending the rest. The home-channel
        // report is still made, with a rest time of 0.
        h->stop_flags |= WLAN_SCAN_STOP_NO_HOME;
        report(h, WLAN_SCAN_EVT_BSS_CHAN, WLAN_SCAN_REASON_MAX, home_mhz(h), 0, 0);
        wlan_scan_sm_dispatch(h, WLAN_SCAN_SM_EV_REST_TIME_EXPIRE);
        return;
    }
    h->stop_flags &= ~WLAN_SCAN_STOP_NO_HOME;
    report(h, WLAN_SCAN_EVT_BSS_CHAN, WLAN_SCAN_REASON_MAX, home_mhz(h), 0, p->max_rest_time);
    uint32_t rest = p->min_rest_time;
    // Caps only the minimum rest armed here: 50 ms becomes 35 on a 6 GHz home channel. The
    // extension in bss_event is still computed from the uncapped minimum.
    if (wlan_scan_is_6g(mac_home_mhz(h)) && rest > SCAN_REST_CAP_6G_MS)
        rest = SCAN_REST_CAP_6G_MS;
    timer_arm(h, WLAN_SCAN_T_REST, rest);
}

void bss_exit(void *arg)
{
    wlan_scan_handle *h = hdl(arg);
    timer_off(h, WLAN_SCAN_T_ACTIVITY);
    timer_off(h, WLAN_SCAN_T_REST);
}

int bss_event(void *arg, uint16_t event, uint16_t length, void *data)
{
    (void)length;
    (void)data;
    wlan_scan_handle *h = hdl(arg);
    const wlan_scan_params *p = &h->params;
    switch (event) {
    case WLAN_SCAN_SM_EV_STOP: wlan_scan_sm_trans(h, WLAN_SCAN_SM_IDLE); return 1;
    case WLAN_SCAN_SM_EV_REST_TIME_EXPIRE:
        // The first expiry arms the remainder, for example 150 ms for a minimum of 50 and a
        // maximum of 200, and raises an activity check. That check leaves the state and bss_exit
        // disarms the timer, so the remainder does not run its course. rest_extended limits this
        // to once per visit.
        if (!h->rest_extended && !(h->stop_flags & WLAN_SCAN_STOP_NO_HOME) && p->max_rest_time > p->min_rest_time) {
            h->rest_extended = 1;
            timer_arm(h, WLAN_SCAN_T_REST, (uint32_t)(p->max_rest_time - p->min_rest_time));
            wlan_scan_sm_dispatch(h, WLAN_SCAN_SM_EV_CHECK_ACTIVITY);
            return 1;
        }
        wlan_scan_sm_trans(h, WLAN_SCAN_SM_WAIT_FOREIGN_CHAN);
        return 1;
    case WLAN_SCAN_SM_EV_CHECK_ACTIVITY:
        /* No home-channel activity record exists: the home channel counts
         * as idle and the scan moves on. */
        wlan_scan_sm_trans(h, WLAN_SCAN_SM_WAIT_FOREIGN_CHAN);
        return 1;
    default: return 0;
    }
}

/* ---- WAIT_FOREIGN_CHAN ---------------------------------------------------------------- */

void wait_entry(void *arg)
{
    wlan_scan_handle *h = hdl(arg);
    const uint32_t rec = next_chan(h);
    // An exhausted list ends through the same STOP event as a cancel. No request is held and no
    // stop flag is set then, so wait_event goes straight to IDLE and the completion carries no
    // failure reason.
    if (rec == 0xFFFFu) {
        wlan_scan_sm_dispatch(h, WLAN_SCAN_SM_EV_STOP);
        return;
    }
    if (!request_chan(h, rec)) {
        /* No request record or scheduler: the scan ends with an internal
         * failure rather than asking again for ever. */
        WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_ERR, "SCAN_SM_REQ_NEXT_CHAN chreq failed freq=%d", h->recs[rec].mhz);
        h->stop_flags |= WLAN_SCAN_STOP_FAILED;
        wlan_scan_sm_dispatch(h, WLAN_SCAN_SM_EV_STOP);
    }
}

int wait_event(void *arg, uint16_t event, uint16_t length, void *data)
{
    (void)length;
    (void)data;
    wlan_scan_handle *h = hdl(arg);
    switch (event) {
    case WLAN_SCAN_SM_EV_STOP:
        // A cancelled or timed-out scan that still holds a channel request must wait in
        // TERMINATING for the request's callback. With no request, or after a failed one, there is
        // nothing to wait for.
        wlan_scan_sm_trans(h,
                           h->chreq != nullptr && (h->stop_flags & (WLAN_SCAN_STOP_REQUESTED | WLAN_SCAN_STOP_OTHER))
                               ? WLAN_SCAN_SM_TERMINATING
                               : WLAN_SCAN_SM_IDLE);
        return 1;
    case WLAN_SCAN_SM_EV_BSSCHAN:
        /* The radio never reached the channel: it is asked for again after
         * the rest, up to WLAN_SCAN_MAX_REFUSALS times in a row; then the
         * scan moves on rather than asking without end. */
        if (++h->refusals >= WLAN_SCAN_MAX_REFUSALS) {
            WLAN_LOG(
                SCAN_LOG_MODULE, SCAN_LOG_ERR, "SCAN_SM_CHAN_SKIPPED freq=%d refusals=%d", h->cur_mhz, h->refusals);
            h->refusals = 0;
        } else if (h->cur_from_5g) {
            if (h->pos_5g >= 0)
                h->pos_5g--;
        } else if (h->pos_2g >= 0) {
            h->pos_2g--;
        }
        wlan_scan_sm_trans(h, WLAN_SCAN_SM_BSSCHAN);
        return 1;
    case WLAN_SCAN_SM_EV_FOREIGN_CHAN:
        h->refusals = 0;
        wlan_scan_sm_trans(h, WLAN_SCAN_SM_FOREIGN_CHAN);
        return 1;
    default: return 0;
    }
}

/* ---- FOREIGN_CHAN --------------------------------------------------------------------- */

bool chan_active(const wlan_scan_handle *h, uint32_t rec)
{
    if (!wlan_scan_chan_is_passive(h, rec))
        return true;
    // A passive channel may be probed once a beacon was heard on it, unless the request forbids
    // that. The flag can be set during the dwell, so the answer may change between two calls.
    return (h->recs[rec].flags & WLAN_SCAN_CHAN_BCN_HEARD) && !(h->params.scan_flags & WLAN_SCAN_F_NO_PROBE_ON_HEARD);
}

void foreign_entry(void *arg)
{
    wlan_scan_handle *h = hdl(arg);
    const uint32_t rec = cur_rec(h);
    swbmiss_switch(h, 0);
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_SM_FOREIGN_CH actual_probe_delay = %d, scan_sch_handle->cancel_probe_req_defer = %d, "
             "params.cancel_probe_req_defer = %d",
             h->params.probe_delay,
             0,
             0);
    timer_arm(h, WLAN_SCAN_T_DWELL, h->cur_dwell);
    h->probe_rounds = 0;
    h->probes_sent = 0;
    const bool active = rec != 0xFFFFu && chan_active(h, rec);
    /* 6 GHz: the hints of the channel go into its 20 TU slots; a channel
     * without a hint is left at the minimum dwell when nothing is heard. */
    memset(h->rx_6g, 0, sizeof h->rx_6g);
    // Has to run before the test below, which reads the num_slot_ents it leaves. rx_6g is cleared
    // first because handle_timer_fn reads it at the minimum dwell, and old bits would keep an
    // empty channel for its full dwell.
    wlan_scan_6g_slots_fill(h);
    const uint32_t min_dt = h->params.min_dtime;
    if (wlan_scan_is_6g(h->cur_mhz) && h->num_slot_ents == 0 && min_dt != 0 && min_dt < h->cur_dwell)
        timer_arm(h, WLAN_SCAN_T_MIN_DWELL_6G, min_dt);
    report(h, WLAN_SCAN_EVT_FOREIGN_CHAN, WLAN_SCAN_REASON_MAX, h->cur_mhz, active ? 1u : 0u, h->cur_dwell);
    // Armed on passive channels too, whatever the value of active: wlan_scan_send_probes decides
    // at expiry, so a beacon heard in the meantime can still open the channel. Only a wholly
    // passive scan needs no probe timer.
    if (!(h->params.scan_flags & WLAN_SCAN_F_PASSIVE))
        timer_arm(h, WLAN_SCAN_T_PROBE, h->params.probe_delay);
}

void foreign_exit(void *arg)
{
    wlan_scan_handle *h = hdl(arg);
    swbmiss_switch(h, 1);
    // These timers belong to this dwell. One left running could fire during the next foreign
    // channel and cut its dwell short or add a probe round.
    timer_off(h, WLAN_SCAN_T_DWELL);
    timer_off(h, WLAN_SCAN_T_PROBE);
    timer_off(h, WLAN_SCAN_T_LOCAL_PROBE);
    timer_off(h, WLAN_SCAN_T_DWELL2);
    timer_off(h, WLAN_SCAN_T_MIN_DWELL_6G);
    report(h, WLAN_SCAN_EVT_FOREIGN_CHAN_EXIT, WLAN_SCAN_REASON_MAX, h->cur_mhz, 0, 0);
}

/* After a foreign channel: another within the burst, else home. */
void foreign_next_step(wlan_scan_handle *h)
{
    // With 50 ms of burst left, a next dwell of 40 ms goes straight to that channel, while one of
    // 60 ms goes home first. A dwell of 0 counts as no channel.
    if (h->burst_left > 0) {
        const uint32_t d = peek_next_dwell(h);
        if (d != 0 && (int32_t)d <= h->burst_left) {
            wlan_scan_sm_trans(h, WLAN_SCAN_SM_WAIT_FOREIGN_CHAN);
            return;
        }
    }
    // After the last channel the machine goes to WAIT_FOREIGN_CHAN instead of home: wait_entry
    // finds nothing left and ends the scan without a needless rest.
    wlan_scan_sm_trans(h, chans_left(h) ? WLAN_SCAN_SM_BSSCHAN : WLAN_SCAN_SM_WAIT_FOREIGN_CHAN);
}

int foreign_event(void *arg, uint16_t event, uint16_t length, void *data)
{
    (void)length;
    (void)data;
    wlan_scan_handle *h = hdl(arg);
    switch (event) {
    case WLAN_SCAN_SM_EV_STOP: wlan_scan_sm_trans(h, WLAN_SCAN_SM_TERMINATING); return 1;
    case WLAN_SCAN_SM_EV_BSSCHAN: foreign_next_step(h); return 1;
    // Does not change state by itself. The release leads to the request's callback, which raises
    // BSSCHAN, and only then does foreign_next_step choose where to go.
    case WLAN_SCAN_SM_EV_DWELL_TIME_EXPIRE: chreq_release(h); return 1;
    case WLAN_SCAN_SM_EV_PROBE_TIME_EXPIRE: (void)wlan_scan_send_probes(h, 1); return 1;
    // The 0 marks a retry within the current round, so it does not use up one of the rounds the
    // request allows.
    case WLAN_SCAN_SM_EV_LOCAL_PROBE_TIME_EXPIRE: (void)wlan_scan_send_probes(h, 0); return 1;
    default: return 0;
    }
}

/* ---- TERMINATING ---------------------------------------------------------------------- */

void term_entry(void *arg)
{
    wlan_scan_handle *h = hdl(arg);
    if (h->chreq == nullptr)
        return;
    // Armed before the release, because the callback that disarms it could come from within the
    // release; in the reverse order the timer would be left running.
    timer_arm_us(h, WLAN_SCAN_T_STOP, WLAN_SCAN_STOP_TIMEOUT_US);
    chreq_release(h);
}

int term_event(void *arg, uint16_t event, uint16_t length, void *data)
{
    (void)length;
    (void)data;
    wlan_scan_handle *h = hdl(arg);
    // BSSCHAN means the callback came, and STOP means the timer gave up waiting or another stop
    // was raised. Anything else, such as a grant that was already on its way, is left unhandled so
    // that it cannot revive the scan.
    if (event != WLAN_SCAN_SM_EV_STOP && event != WLAN_SCAN_SM_EV_BSSCHAN)
        return 0;
    timer_off(h, WLAN_SCAN_T_STOP);
    wlan_scan_sm_trans(h, WLAN_SCAN_SM_IDLE);
    return 1;
}

const sm_state_row k_rows[WLAN_SCAN_SM_NUM_STATES] = {
    {WLAN_SCAN_SM_IDLE, idle_entry, nullptr, idle_event},
    {WLAN_SCAN_SM_BSSCHAN, bss_entry, bss_exit, bss_event},
    {WLAN_SCAN_SM_WAIT_FOREIGN_CHAN, wait_entry, nullptr, wait_event},
    {WLAN_SCAN_SM_FOREIGN_CHAN, foreign_entry, foreign_exit, foreign_event},
    {WLAN_SCAN_SM_TERMINATING, term_entry, nullptr, term_event},
};
const sm_desc k_desc = {WLAN_SCAN_SM_IDLE, WLAN_SCAN_SM_NUM_STATES, k_rows};

void trace_info(void *arg, sm_trace_rec *rec)
{
    const wlan_scan_handle *h = hdl(arg);
    rec->vdev_id = h != nullptr && h->vdev != nullptr ? h->vdev->vdev_id : -1;
    rec->extra = h != nullptr ? h->mac_id : 0u;
}

/* ---- timers --------------------------------------------------------------------------- */

const uint8_t k_timer_event[WLAN_SCAN_TIMERS] = {
    WLAN_SCAN_SM_EV_PROBE_TIME_EXPIRE,
    WLAN_SCAN_SM_EV_CHECK_ACTIVITY,
    WLAN_SCAN_SM_EV_DWELL_TIME_EXPIRE,
    WLAN_SCAN_SM_EV_REST_TIME_EXPIRE,
    WLAN_SCAN_SM_EV_LOCAL_PROBE_TIME_EXPIRE,
    WLAN_SCAN_SM_EV_DWELL_TIME_EXPIRE,
    WLAN_SCAN_SM_EV_STOP,
    WLAN_SCAN_SM_EV_DWELL_TIME_EXPIRE,
};

void handle_timer_fn(cmnos_timer *t, uint32_t arg)
{
    auto *h = reinterpret_cast<wlan_scan_handle *>((uintptr_t)arg);
    // The index comes from the timer's place in h->timers, so this function serves only timers of
    // that array. The handle travels as a 32-bit argument, so its address must fit in 32 bits.
    const uint32_t i = (uint32_t)(t - h->timers);
    if (i >= WLAN_SCAN_TIMERS)
        return;
    if (i == WLAN_SCAN_T_STOP)
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_ERR,
                 "SCAN_SM_OCS_TIMEOUT scan_id 0x%x, requestor = %d, curr_index = %d, curr_policy = %d",
                 h->scan_id,
                 h->requestor,
                 h->cur_from_5g ? h->pos_5g : h->pos_2g,
                 0);
    // The dwell is over, so the other timers that could end it are turned off; they would
    // otherwise raise a second expiry while the request is being released.
    if (i == WLAN_SCAN_T_DWELL) {
        timer_off(h, WLAN_SCAN_T_DWELL2);
        timer_off(h, WLAN_SCAN_T_MIN_DWELL_6G);
    }
    /* Something heard on the 6 GHz channel: it keeps its whole dwell. */
    if (i == WLAN_SCAN_T_MIN_DWELL_6G && (h->rx_6g[0] | h->rx_6g[1] | h->rx_6g[2]) != 0)
        return;
    wlan_scan_sm_dispatch(h, k_timer_event[i]);
}

}  // namespace

/* ---- the machine's entry points ------------------------------------------------------- */

uint32_t wlan_scan_chreq_priority(uint32_t scan_priority)
{
    // Scan priorities 1 and 2 share request priority 1, and 4 maps to 9. A value of 5 or more
    // yields 0 instead of reading past the table.
    static const uint8_t k_prio[5] = {0, 1, 1, 3, 9};
    return scan_priority < 5 ? k_prio[scan_priority] : 0u;
}

uint32_t wlan_scan_sm_state(const wlan_scan_handle *h) { return sm_hdr_cur(h->sm_hdr); }

void wlan_scan_sm_dispatch(wlan_scan_handle *h, uint32_t event)
{
    WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_INFO, "SCAN_SM_DISPATCH_%d %d < %d", h->mac_id, sm_hdr_cur(h->sm_hdr), event);
    sm_dispatch(h->sm, &h->sm_hdr, h, (uint16_t)event, 0, nullptr);
}

void wlan_scan_sm_trans(wlan_scan_handle *h, uint32_t state)
{
    WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_INFO, "SCAN_SM_TRANS_%d %d => %d", h->mac_id, sm_hdr_cur(h->sm_hdr), state);
    sm_state_change(h->sm, &h->sm_hdr, h, (uint8_t)state);
}

// The caller sets the stop flag first: wait_event reads it to choose TERMINATING and idle_entry
// reads it for the reported reason. Resting at home, the STOP leads directly to IDLE; in IDLE it
// is ignored.
void wlan_scan_sm_cancel(wlan_scan_handle *h)
{
    WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_INFO, "SCAN_SM_CANCEL scan_stop = 0x%x scan_timeout = %d", h->stop_flags, 0);
    chreq_release(h);
    wlan_scan_sm_dispatch(h, WLAN_SCAN_SM_EV_STOP);
}

void wlan_scan_chreq_cb(resmgr_chreq *chreq, uint32_t event, void *arg)
{
    wlan_scan_handle *h = hdl(arg);
    // Discards callbacks of a request the handle has already dropped or replaced, which would
    // otherwise move the machine on behalf of the wrong channel.
    if (h == nullptr || chreq != h->chreq)
        return;
    if (event == RESMGR_CHREQ_EV_GRANT) {
        wlan_scan_sm_dispatch(h, WLAN_SCAN_SM_EV_FOREIGN_CHAN);
        return;
    }
    if (event < 1 || event > 4)
        return;
    // Dropped before the event is raised, so the handlers find no request held, and the next
    // request_chan does not overwrite a live pointer.
    chreq_drop(h);
    if (event == RESMGR_CHREQ_EV_STOPPED)
        timer_off(h, WLAN_SCAN_T_STOP);
    // The state gives this event its meaning: in WAIT_FOREIGN_CHAN the channel was refused, in
    // FOREIGN_CHAN the visit is over, and in TERMINATING the stop is complete.
    wlan_scan_sm_dispatch(h, WLAN_SCAN_SM_EV_BSSCHAN);
}

// Makes the machine and binds the timers of h->timers to the handle's address, so the handle must
// not move afterwards. scan_timer lies outside that array and is not set up here.
void wlan_scan_sm_create(wlan_scan_handle *h)
{
    h->sm = sm_create(SCAN_SM_POOL, 0, SCAN_SM_MODULE, &k_desc, nullptr, trace_info);
    sm_event_hdr_init(h->sm, &h->sm_hdr);
    for (auto &t : h->timers) {
        cmnos_timer_init(&t);
        cmnos_timer_setfn(&t, handle_timer_fn, (uint32_t)(uintptr_t)h);
    }
}

/* ---- probe requests ------------------------------------------------------------------- */

namespace {

const uint8_t k_bcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

/* Whether a passive record may be probed. */
bool probe_allowed(const wlan_scan_handle *h, uint32_t rec)
{
    const wlan_scan_chan &c = h->recs[rec];
    // The bar works only together with the passive flag. It overrides a heard beacon, for which
    // chan_active alone would allow probing, but leaves a channel without the passive flag open to
    // probes.
    if ((c.flags & WLAN_SCAN_CHAN_PROBE_BAR) && (c.flags & WLAN_SCAN_CHAN_PASSIVE))
        return false;
    return chan_active(h, rec);
}

/* The elements of a probe on mhz: the SSID, the rates of the band, the
 * band's capabilities and, in 6 GHz, the FILS request parameters; the
 * scan's own sequence counter. */
uint32_t probe_flags(uint32_t mhz)
{
    uint32_t f = WLAN_FRMGEN_PRQ_SSID | WLAN_FRMGEN_PRQ_RATES_11AG | WLAN_FRMGEN_PRQ_HT | WLAN_FRMGEN_PRQ_EXT_CAP |
                 WLAN_FRMGEN_PRQ_VHT | WLAN_FRMGEN_PRQ_HE | WLAN_FRMGEN_PRQ_SEQ;
    if (wlan_scan_is_2g(mhz))
        f |= WLAN_FRMGEN_PRQ_RATES_11B;
    if (wlan_scan_is_6g(mhz))
        f |= WLAN_FRMGEN_PRQ_FILS;
    return f;
}

// Builds one probe request and hands it to the management send path. True means it was accepted
// there, and only then do the counters rise; callers add up the results to enforce limits or to
// detect a round that needs a retry.
bool send_one(wlan_scan_handle *h, const wlan_scan_ssid &ssid, const uint8_t bssid[6], uint32_t mhz,
              uint32_t short_ssid = 0)
{
    const wlan_scan_params *p = &h->params;
    wlan_frmgen_probe_req_params req = {};
    req.freq = mhz;
    req.max_chan_time = p->dwell_time_active;
    req.seq_counter = &h->seq;
    req.random_addr = (p->scan_flags & WLAN_SCAN_F_RANDOM_ADDR) ? h->spoof_full : nullptr;
    req.mld_id = 255;
    req.max_time_off = -1;
    // Compared by content, not by pointer, since the request's own BSSID list may hold the
    // broadcast address, and such a probe must not be marked as directed.
    const bool bcast = memcmp(bssid, k_bcast, 6) == 0;
    const uint32_t flags = probe_flags(mhz) | (bcast ? 0u : WLAN_FRMGEN_PRQ_DIRECTED) |
                           (short_ssid != 0 ? WLAN_FRMGEN_PRQ_SHORT_SSID : 0u);
    kbf *b = wlan_frmgen_get_probe_req(h->vdev,
                                       bssid,
                                       p->ie_data,
                                       p->ie_data != nullptr ? p->ie_len : 0u,
                                       ssid.ssid,
                                       ssid.len,
                                       short_ssid,
                                       flags,
                                       &req);
    if (b == nullptr) {
        WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_ERR, "SCAN_SM_PROBE_REQ_FRAME_GEN_FAILED scanhandler_id = %d", h->mac_id);
        return false;
    }
    const int32_t st = wlan_mgmt_local_send_default_rate(h->vdev, nullptr, WLAN_MGMT_TID_DEFAULT, b, 0);
    if (st != 0)
        return false;
    h->probes_sent++;
    h->probes_total++;
    return true;
}

}  // namespace

uint32_t wlan_scan_6g_entry_probe(wlan_scan_handle *h, wlan_scan_6g_slot *e)
{
    if (h->vdev == nullptr || (h->vdev->vdev_state & WLAN_VDEV_STATE_FREE))
        return 0;
    wlan_scan_ssid ssid = {};
    ssid.len = e->ssid_len < sizeof e->ssid ? e->ssid_len : (uint8_t)sizeof e->ssid;
    memcpy(ssid.ssid, e->ssid, ssid.len);
    bool ok;
    // A hint with a BSSID is probed directly and its short SSID is not used; otherwise the probe
    // is broadcast and carries the short SSID when it is not 0. The entry is marked as probed only
    // if the send was accepted.
    if (e->flags & WLAN_SCAN_HINT_BSSID)
        ok = send_one(h, ssid, e->bssid, h->cur_mhz);
    else
        ok = send_one(h, ssid, k_bcast, h->cur_mhz, e->short_ssid);
    if (ok)
        e->probed = 1;
    return ok ? 1u : 0u;
}

// Sends a directed multi-link probe on the current channel with no SSID and without the request's
// extra elements. Only the low 16 bits of link_bitmap are used. It counts as a sent probe but not
// as a probe round; 1 means accepted, 0 not sent.
uint32_t wlan_scan_send_ml_probe(wlan_scan_handle *h, const uint8_t *bssid, uint32_t link_bitmap)
{
    if (h->vdev == nullptr || (h->vdev->vdev_state & WLAN_VDEV_STATE_FREE))
        return 0;
    const wlan_scan_params *p = &h->params;
    wlan_frmgen_probe_req_params req = {};
    req.freq = h->cur_mhz;
    req.max_chan_time = p->dwell_time_active;
    req.seq_counter = &h->seq;
    req.random_addr = (p->scan_flags & WLAN_SCAN_F_RANDOM_ADDR) ? h->spoof_full : nullptr;
    req.link_bitmap = (uint16_t)link_bitmap;
    req.mld_id = 255;
    req.max_time_off = -1;
    const uint32_t flags = probe_flags(h->cur_mhz) | WLAN_FRMGEN_PRQ_DIRECTED | WLAN_FRMGEN_PRQ_ML;
    kbf *b = wlan_frmgen_get_probe_req(h->vdev, bssid, nullptr, 0, nullptr, 0, 0, flags, &req);
    if (b == nullptr)
        return 0;
    if (wlan_mgmt_local_send_default_rate(h->vdev, nullptr, WLAN_MGMT_TID_DEFAULT, b, 0) != 0)
        return 0;
    h->probes_sent++;
    h->probes_total++;
    return 1;
}

namespace {

/* One 20 TU tick of a 6 GHz channel with slots: the slot's entries, and
 * in the first slot of a channel without entries the request's own
 * probes; at most six probes a slot.  The tick re-arms while slots are
 * left. */
uint32_t send_6g_tick(wlan_scan_handle *h, uint32_t timer_round)
{
    if (timer_round)
        h->probe_rounds++;
    // Rounds count from 1 and slots from 0, so the first timer round serves slot 0. A call with
    // timer_round 0 does not advance the count and serves the current slot again.
    const uint32_t slot = h->probe_rounds != 0 ? h->probe_rounds - 1u : 0u;
    uint32_t sent = wlan_scan_6g_slot_probes(h, slot);
    const wlan_scan_params *p = &h->params;
    if (slot == 0 && h->num_slot_ents == 0) {
        static const wlan_scan_ssid k_wild = {0, {0}};
        const uint32_t nss = p->num_ssids != 0 ? p->num_ssids : 1u, nbs = p->num_bssid != 0 ? p->num_bssid : 1u;
        // Only accepted probes count towards the limit, and the slot's own entries share it. With
        // 3 SSIDs and 4 BSSIDs and nothing sent before, the first SSID goes to all four BSSIDs and
        // the second to two; the other pairs are left out.
        for (uint32_t s = 0; s < nss && sent < WLAN_SCAN_6G_PROBES_PER_SLOT; s++)
            for (uint32_t b = 0; b < nbs && sent < WLAN_SCAN_6G_PROBES_PER_SLOT; b++)
                sent += send_one(h,
                                 p->num_ssids != 0 ? p->ssid[s] : k_wild,
                                 p->num_bssid != 0 ? p->bssid[b] : k_bcast,
                                 h->cur_mhz)
                            ? 1u
                            : 0u;
    }
    // With 4 slots, rounds 1 to 3 re-arm and round 4 does not. A call that is not a timer round
    // leaves the running tick alone.
    if (timer_round && h->probe_rounds < h->num_slots)
        timer_arm_us(h, WLAN_SCAN_T_PROBE, WLAN_SCAN_6G_SLOT_US);
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_SEND_PROBE_REQ_INFO scan_id = 0x%x band_2G_info = 0x%x band_5G_info = 0x%x probe_time = %d "
             "last_sent_probes|last_bssid_idx|last_ssid_idx = %x increase_probe_cnt:%d",
             h->scan_id,
             0u,
             h->cur_mhz,
             WLAN_SCAN_6G_SLOT_MS,
             sent,
             timer_round);
    return 0;
}

}  // namespace

// Serves both probe timers. Returns 0 when the round was handled, even if some sends failed;
// otherwise 1 for no usable vdev, 3 for a passive scan and 5 when the current channel may not be
// probed.
uint32_t wlan_scan_send_probes(wlan_scan_handle *h, uint32_t timer_round)
{
    const wlan_scan_params *p = &h->params;
    uint32_t err = 0;
    const uint32_t rec = cur_rec(h);
    if (h->vdev == nullptr || (h->vdev->vdev_state & WLAN_VDEV_STATE_FREE))
        err = 1;
    else if (p->scan_flags & WLAN_SCAN_F_PASSIVE)
        err = 3;
    else if (rec == 0xFFFFu || !probe_allowed(h, rec))
        err = 5;
    if (err != 0) {
        WLAN_LOG(
            SCAN_LOG_MODULE, SCAN_LOG_INFO, "SCAN_SEND_PROBE_REQ_RET err_ret = %d scan_id = 0x%x", err, h->scan_id);
        // A barred or passive channel may open up during the dwell, so the check is repeated as
        // long as no round has been counted. probe_rounds is not raised on this path, and
        // foreign_exit ends the repetition.
        if (err == 5 && h->probe_rounds == 0 && p->probe_spacing_time == 0 && p->repeat_probe_time != 0) {
            const uint32_t fl = rec != 0xFFFFu ? h->recs[rec].flags : 0u;
            if (wlan_scan_is_2g(h->cur_mhz))
                WLAN_LOG(SCAN_LOG_MODULE,
                         SCAN_LOG_INFO,
                         "SCAN_SEND_PROBE_REQ_2G_RET scan_id = 0x%x freq = %d cur_index = %d flags = 0x%02x",
                         h->scan_id,
                         h->cur_mhz,
                         rec,
                         fl);
            else
                WLAN_LOG(SCAN_LOG_MODULE,
                         SCAN_LOG_INFO,
                         "SCAN_SEND_PROBE_REQ_5G_RET scan_id = 0x%x freq = %d cur_index = %d flags = 0x%02x",
                         h->scan_id,
                         h->cur_mhz,
                         rec,
                         fl);
            timer_arm(h, WLAN_SCAN_T_PROBE, p->repeat_probe_time);
        }
        return err;
    }
    if (wlan_scan_is_6g(h->cur_mhz) && h->num_slots != 0)
        return send_6g_tick(h, timer_round);
    const uint32_t cap = wlan_scan_is_2g(h->cur_mhz) ? p->n_probes_2g : p->n_probes;
    if (timer_round)
        h->probe_rounds++;
    // A cap of 0 still permits one round. With a cap of 2, rounds 1 and 2 send and a third returns
    // here.
    if (h->probe_rounds > (cap != 0 ? cap : 1u))
        return 0;
    /* No SSID or BSSID given: the wildcard SSID to the broadcast BSSID. */
    static const wlan_scan_ssid k_wild = {0, {0}};
    const uint32_t nss = p->num_ssids != 0 ? p->num_ssids : 1u, nbs = p->num_bssid != 0 ? p->num_bssid : 1u;
    uint32_t sent = 0;
    for (uint32_t s = 0; s < nss; s++)
        for (uint32_t b = 0; b < nbs; b++)
            sent +=
                send_one(
                    h, p->num_ssids != 0 ? p->ssid[s] : k_wild, p->num_bssid != 0 ? p->bssid[b] : k_bcast, h->cur_mhz)
                    ? 1u
                    : 0u;
    // If one probe of the set fails, the whole set is sent again after a short delay: with 2 SSIDs
    // and 3 BSSIDs, 5 accepted out of 6 repeats all six. The retry belongs to the same round, so
    // the cap does not count it.
    if (sent < nss * nbs)
        timer_arm_us(h, WLAN_SCAN_T_LOCAL_PROBE, WLAN_SCAN_LOCAL_PROBE_US);
    // A retry does not touch the repeat timer, which its timer round has already armed if another
    // round is due. With a cap of 2, round 1 arms it and round 2 does not.
    if (timer_round && p->repeat_probe_time != 0 && h->probe_rounds < cap)
        timer_arm(h, WLAN_SCAN_T_PROBE, p->repeat_probe_time);
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_SEND_PROBE_REQ_INFO scan_id = 0x%x band_2G_info = 0x%x band_5G_info = 0x%x probe_time = %d "
             "last_sent_probes|last_bssid_idx|last_ssid_idx = %x increase_probe_cnt:%d",
             h->scan_id,
             wlan_scan_is_2g(h->cur_mhz) ? h->cur_mhz : 0u,
             wlan_scan_is_2g(h->cur_mhz) ? 0u : h->cur_mhz,
             p->repeat_probe_time,
             sent,
             timer_round);
    return 0;
}
