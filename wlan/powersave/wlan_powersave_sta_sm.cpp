/*
 * The station power-save state machine (wlan_powersave_sta_sm.h): the row
 * table, each state's entry, exit and event handlers, the null-frame send
 * and its completion, the inactivity check, the vote and the timers.
 *
 * Everything runs on the vdev manager's thread.  A state handler changes
 * state through sm_state_change; events it raises on its own instance are
 * queued by the framework and run right after it.  A null frame's
 * completion names the vdev and the frame's sequence number, so that a
 * completion that outlives its handle (vdev deleted) or its frame (a newer
 * one was sent) changes nothing.
 */
#include "wlan/powersave/wlan_powersave_sta_sm.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/util/sm.h"
#include "wal/wal_peer.h"
#include "wal/wal_powersave_sta.h"
#include "wal/wal_tx_peer_ps.h"
#include "wal/wal_vdev.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/powersave/wlan_powersave_sta.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_vdev.h"

#define PS_LOG_MODULE 8u
#define PS_LOG_INFO 1u
#define PS_LOG_ERR 3u
/* Event pool of the machine's object and the longest event payload. */
#define PS_SM_POOL 64u
#define PS_SM_MAX_PAYLOAD 8u
/* Access categories of the null frames. */
#define PS_NULL_AC_SLEEP 3u
// The two category values split the null frames: 3 goes out from PS_STA_STATE_SLEEP_PENDING, while
// 5 is used by the other pending states and by the keep-alive. The U-APSD trigger uses neither and
// takes its category from null_ctrl.
#define PS_NULL_AC_OTHER 5u
/* Requests of the vote. */
#define PS_VOTE_SLEEP 0u
#define PS_VOTE_WAKE 3u
/* WAL vdev parameter cleared when the station is found inactive. */
#define PS_WAL_VDEV_PARAM_49 49u

namespace {

// One hook table shared by all handles. wlan_ps_sta_ops_set copies the caller's table in, and a
// null entry makes the matching op_ wrapper below fall back to its default, so a zeroed table is a
// valid setting.
wlan_ps_sta_ops g_ops;
// Created on first use by wlan_ps_sta_sm_obj. change() passes this pointer directly without
// creating it, so a handle must have gone through wlan_ps_sta_sm_init or wlan_ps_sta_sm_post
// before any state change.
sm_obj *g_sm;

uint64_t now_us(void) { return g_ops.now_us != nullptr ? g_ops.now_us() : cmnos_time_us(); }

// True when at least one of the bits is set, not when all are. Tests such as PS_STA_F_COEX |
// PS_STA_F_BIT21 rely on this "either" meaning.
bool has(const wlan_ps_sta_handle *h, uint32_t bits) { return (h->flags & bits) != 0; }
bool ps_conditions(const wlan_ps_sta_handle *h) { return has(h, PS_STA_F_PS_CONDITIONS); }
bool connected(const wlan_ps_sta_handle *h) { return has(h, PS_STA_F_CONNECTED); }

void set_outcome(wlan_ps_sta_handle *h, uint32_t o)
{
    // The outcome is two bits inside null_ctrl, which also holds the U-APSD delivery and trigger
    // masks and the trigger category, so the old bits are cleared and the rest of the word is
    // kept.
    h->null_ctrl = (h->null_ctrl & ~PS_STA_NULL_OUTCOME_MASK) | (o & 3u) << PS_STA_NULL_OUTCOME_SHIFT;
}

// The inactivity timeout that applies now. Zero has its own meaning: evt_eval then skips the
// active state and starts the sleep handshake at once, and an unpause during the pause handshake
// does likewise.
uint32_t inact_in_use(const wlan_ps_sta_handle *h)
{
    return has(h, PS_STA_F_ALT_INACT) ? h->param[PS_STA_PARAM_ALT_INACT] : h->param[PS_STA_PARAM_INACT];
}

// Scheduled power management counts only while enabled and not paused by a client. It replaces the
// first inactivity check with a fixed timer, suppresses the keep-alive null while active, and
// stops received frames from breaking off a sleep handshake.
bool sched_active(const wlan_ps_sta_handle *h)
{
    return (h->sched_flags & PS_STA_SCHED_ENABLED) && !(h->sched_flags & PS_STA_SCHED_PAUSED);
}

void owner_doze(wlan_ps_sta_handle *h, uint32_t dozing)
{
    if (h->owner.doze != nullptr)
        h->owner.doze(h->owner.ctx, dozing);
}

void timer_arm(wlan_ps_sta_handle *h, uint32_t t, uint32_t us, uint32_t periodic)
{
    // Disarming first makes every arm a restart measured from now, whether or not the timer was
    // already running.
    cmnos_timer_disarm(&h->timers[t]);
    plat_timer_arm(&h->timers[t], us, periodic);
}
void timer_stop(wlan_ps_sta_handle *h, uint32_t t) { cmnos_timer_disarm(&h->timers[t]); }
uint32_t long_inact_us(const wlan_ps_sta_handle *h)
{
    // The product is formed in 64 bits and clamped, because it can exceed a 32-bit microsecond
    // count: 5000000 ms gives 5000000000 us, above 4294967295, and becomes 0xFFFFFFFF rather than
    // a short wrapped period.
    const uint64_t us = (uint64_t)h->long_inact_period_ms * 1000u;
    return us > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)us;
}

void change(wlan_ps_sta_handle *h, uint32_t s) { sm_state_change(g_sm, &h->sm_hdr, h, (uint8_t)s); }

/* ---- neighbours: defaults ----------------------------------------------------------------- */

int32_t default_null_send(wlan_ps_sta_handle *h, uint32_t ac, uint32_t pwr_mgt, wlan_ps_sta_cmpl_fn cmpl, void *ctx)
{
    wlan_vdev *v = h->vdev;
    wlan_peer *p = h->peer;
    // Any nonzero return tells null_send that the frame was refused and that it must report the
    // failure itself, since no completion will be accepted for it.
    if (v == nullptr || p == nullptr)
        return -1;
    kbf *b = wlan_frmgen_build_null_frame(v,
                                          ac,
                                          WLAN_FRMGEN_NULL_F_QOS | (pwr_mgt ? WLAN_FRMGEN_NULL_F_PWR_MGT : 0u),
                                          p,
                                          nullptr,
                                          v->mac_addr,
                                          nullptr,
                                          0,
                                          nullptr);
    if (b == nullptr)
        return -1;
    const wlan_mgmt_txrx_cmpl c = {cmpl, ctx};
    return wlan_mgmt_txrx_send_from_local(
        v, p, wlan_mgmt_null_frame_tid(p), b, WLAN_MGMT_RATE_DEFAULT, WLAN_MGMT_RATE_DEFAULT, 0, &c, nullptr);
}

int32_t default_ps_poll(wlan_ps_sta_handle *h, uint32_t kind) { return wlan_mgmt_send_ps_poll(h->vdev, kind); }
uint32_t default_tx_blocked(wlan_ps_sta_handle *) { return 0; }
uint32_t default_peer_queued(wlan_ps_sta_handle *h)
{
    return h->bss_wal_peer != nullptr ? wal_peer_pending_frames(h->bss_wal_peer) : 0u;
}
uint32_t default_null_buf(wlan_ps_sta_handle *) { return 1; }
// Without a hook the BSS and vdev clocks are the same clock, so the lag test in entry_sleep finds
// no lead and stores 2 in parameter 12.
uint64_t default_tsf_us(wlan_ps_sta_handle *, uint32_t) { return now_us(); }
uint64_t default_ac_last_us(wlan_ps_sta_handle *h, uint32_t) { return h->last_txrx_us; }
// State 2 means authorised. wlan_ps_sta_health_monitor_timeout keeps retrying until it sees this
// value.
uint32_t default_peer_state(wlan_ps_sta_handle *h)
{
    return h->peer != nullptr && (h->peer->peer_flags & WLAN_PEER_F_AUTH) ? 2u : 1u;
}
uint32_t default_tx_activity(wlan_ps_sta_handle *h)
{
    return h->bss_wal_peer != nullptr ? h->bss_wal_peer->last_tx_tsf : 0u;
}

int32_t op_null_send(wlan_ps_sta_handle *h, uint32_t ac, uint32_t pm, wlan_ps_sta_cmpl_fn f, void *ctx)
{
    return (g_ops.null_send ? g_ops.null_send : default_null_send)(h, ac, pm, f, ctx);
}
uint32_t op_tx_blocked(wlan_ps_sta_handle *h) { return (g_ops.tx_blocked ? g_ops.tx_blocked : default_tx_blocked)(h); }
uint32_t op_peer_queued(wlan_ps_sta_handle *h)
{
    return (g_ops.peer_queued ? g_ops.peer_queued : default_peer_queued)(h);
}
// Falls back to the peer's queue. PS_STA_INACTIVITY_INFO has already returned for a non-empty peer
// queue before it asks here, so its second queue test adds something mainly when a mac_queued hook
// is set.
uint32_t op_mac_queued(wlan_ps_sta_handle *h) { return (g_ops.mac_queued ? g_ops.mac_queued : op_peer_queued)(h); }
uint32_t op_null_buf(wlan_ps_sta_handle *h) { return (g_ops.null_buf ? g_ops.null_buf : default_null_buf)(h); }
int32_t op_ps_poll(wlan_ps_sta_handle *h, uint32_t kind)
{
    return (g_ops.ps_poll ? g_ops.ps_poll : default_ps_poll)(h, kind);
}
uint64_t op_tsf_us(wlan_ps_sta_handle *h, uint32_t bss)
{
    return (g_ops.tsf_us ? g_ops.tsf_us : default_tsf_us)(h, bss);
}
uint64_t op_ac_last_us(wlan_ps_sta_handle *h, uint32_t ac)
{
    return (g_ops.ac_last_us ? g_ops.ac_last_us : default_ac_last_us)(h, ac);
}
// Without a hook the whole peer queue stands in for the category, so one queued frame makes every
// category look busy to wlan_ps_sta_uapsd_trigger.
uint32_t op_ac_queued(wlan_ps_sta_handle *h, uint32_t ac)
{
    return g_ops.ac_queued ? g_ops.ac_queued(h, ac) : op_peer_queued(h);
}
uint32_t op_peer_state(wlan_ps_sta_handle *h) { return (g_ops.peer_state ? g_ops.peer_state : default_peer_state)(h); }
uint32_t op_tx_activity(wlan_ps_sta_handle *h)
{
    return (g_ops.tx_activity ? g_ops.tx_activity : default_tx_activity)(h);
}

/* ---- null frames --------------------------------------------------------------------------- */

uintptr_t null_ctx(const wlan_ps_sta_handle *h) { return (uintptr_t)h->vdev_id << 24 | (h->null_seq & 0xFFFFFFu); }

// Writes the next slot of a ring, overwriting the oldest record once it is full. hist_idx always
// points past the newest record, so the completion finds its record at hist_idx - 1. A cmpl_ms of
// 0 marks a frame not yet completed.
void hist_add(wlan_ps_sta_handle *h, uint32_t kind, uint32_t ac, uint32_t pm)
{
    wlan_ps_sta_null_rec &r = h->hist[h->hist_idx];
    h->hist_idx = (uint8_t)((h->hist_idx + 1u) % PS_STA_NULL_HIST);
    r.state = wlan_ps_sta_sm_state(h);
    r.kind = (uint8_t)kind;
    r.ac = (uint8_t)ac;
    r.pwr_mgt = (uint8_t)pm;
    r.send_ms = (uint32_t)(now_us() / 1000u);
    r.status = 0;
    r.cmpl_ms = 0;
}

/* Sends the machine's null frame: Power Management as force-PS says. */
void null_send(wlan_ps_sta_handle *h, uint32_t ac)
{
    if (h->vdev == nullptr || h->peer == nullptr)
        return;
    // A blocked transmit path is reported as a failed frame through the same event a completion
    // would raise. Without it a pending state would wait for a completion that cannot come.
    if (op_tx_blocked(h)) {
        set_outcome(h, PS_STA_NULL_FAILED);
        wlan_ps_sta_sm_post(h, PS_STA_EVT_NULL_DONE, 0);
        return;
    }
    const uint32_t pm = has(h, PS_STA_F_FORCE_PS) ? 1u : 0u;
    // The sequence number, send time and history record are all in place before the send, so a
    // completion that runs inside the send call already finds matching data.
    h->null_seq++;
    h->null_sent_us = (uint32_t)now_us();
    // hist_add moves hist_idx on, so the slot is remembered here to let a refusal correct the kind
    // of this same record.
    const uint8_t at = h->hist_idx;
    hist_add(h, PS_STA_NULL_KIND_SENT, ac, pm);
    if (op_null_send(h, ac, pm, wlan_ps_sta_null_cmpl, reinterpret_cast<void *>(null_ctx(h))) != 0) {
        h->hist[at].kind = PS_STA_NULL_KIND_REFUSED;
        h->mon_flags |= PS_STA_MON_NULL_REFUSED;
        h->null_seq++; /* no completion belongs to it */
        set_outcome(h, PS_STA_NULL_FAILED);
        wlan_ps_sta_sm_post(h, PS_STA_EVT_NULL_DONE, 0);
        return;
    }
    h->mon_flags &= ~PS_STA_MON_NULL_REFUSED;
}

/* Entry of a pending state: the retry counter restarts unless the state
 * came from its twin, which already sent the null frame. */
void pending_entry(wlan_ps_sta_handle *h, uint32_t twin, uint32_t ac)
{
    // The frame already in flight serves the new state too: a pause that arrives in
    // PS_STA_STATE_SLEEP_PENDING moves to the ALT twin, which waits for the first frame's
    // completion with the retry count kept. The test depends on record_prev having run earlier in
    // the entry.
    if (h->prev_state == twin)
        return;
    h->null_retry = 0;
    null_send(h, ac);
}

/* ---- entries and exits ------------------------------------------------------------------- */

void complete_unpause(wlan_ps_sta_handle *h)
{
    // The flag is a one-time latch. Whichever of the evaluate, active or sleep states is entered
    // first answers the pending unpause, and later entries tell the owner nothing more.
    if (!has(h, PS_STA_F_UNPAUSE_PENDING))
        return;
    h->flags &= ~PS_STA_F_UNPAUSE_PENDING;
    owner_doze(h, 0);
}

void wal_doze(wlan_ps_sta_handle *h, uint32_t on) { wal_ps_sta_set_ps_state(h->wal_ctx, on); }

// Must run before anything in an entry reads the previous states. Going ACTIVE, SLEEP_PENDING,
// SLEEP leaves prev_state = SLEEP_PENDING and prev2_state = ACTIVE when entry_sleep looks at them.
void record_prev(void *arg)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    h->prev2_state = h->prev_state;
    h->prev_state = sm_hdr_prev(h->sm_hdr);
}

void entry_eval(void *arg)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    record_prev(h);
    h->flags &= ~PS_STA_F_FORCE_PS;
    timer_stop(h, PS_STA_TMR_REEVAL);
    complete_unpause(h);
    h->flags &= ~PS_STA_F_WAKE_REQ;
    // The vote comes last because it posts PS_OK or STAY_AWAKE to this very state. The machine
    // therefore decides again right after entry, with the force-PS and wake-request flags already
    // cleared.
    wlan_ps_sta_vote(h);
}

void entry_active(void *arg)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    record_prev(h);
    h->flags &= ~PS_STA_F_FORCE_PS;
    // exit_sleep leaves this timer running, so the sampling can span a poll exchange or a wake
    // handshake. Reaching the active state stops it, and entry_sleep starts its period afresh.
    timer_stop(h, PS_STA_TMR_LONG_INACT);
    // Stamped before the inactivity check below, which counts from this moment when no traffic has
    // been recorded yet. Together with the exit stamp it also gives entry_sleep the length of the
    // active period.
    h->active_entry_us = now_us();
    complete_unpause(h);
    if (sched_active(h))
        timer_arm(h, PS_STA_TMR_INACT, h->param[PS_STA_PARAM_SCHED_INACT], 0);
    else
        PS_STA_INACTIVITY_INFO(h);
}
void exit_active(void *arg)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    timer_stop(h, PS_STA_TMR_INACT);
    h->active_exit_us = now_us();
}

void entry_sleep_pending(void *arg)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    record_prev(h);
    // Set before pending_entry because null_send copies this flag into the frame's Power
    // Management bit. The wake entries clear it at the same point for the same reason.
    h->flags |= PS_STA_F_FORCE_PS;
    pending_entry(h, PS_STA_STATE_SLEEP_PENDING_ALT, PS_NULL_AC_SLEEP);
}
void exit_sleep_pending(void *arg)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    if (h->wal_ctx != nullptr)
        wal_ps_sta_rx_hook_register(h->wal_ctx, 0);
}

void entry_paused(void *arg)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    record_prev(h);
    h->flags |= PS_STA_F_FORCE_PS;
    h->paused_rx = 0;
    wal_doze(h, 1);
    owner_doze(h, 1);
    // A duration of zero means no timer. When the timer does run out, evt_paused merely clears its
    // flag: the pause itself lasts until an unpause or the loss of the connection.
    if (h->param[PS_STA_PARAM_PAUSE_DUR] != 0) {
        timer_arm(h, PS_STA_TMR_PAUSE, h->param[PS_STA_PARAM_PAUSE_DUR], 0);
        h->flags |= PS_STA_F_PAUSE_TIMER;
    }
}
void exit_paused(void *arg)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    timer_stop(h, PS_STA_TMR_PAUSE);
    h->flags &= ~PS_STA_F_PAUSE_TIMER;
    wal_doze(h, 0);
    owner_doze(h, 0);
}

/* The speculative PS-poll timer of PS_STA_STATE_SLEEP. */
void spec_timer_start(wlan_ps_sta_handle *h)
{
    /* Coexistence, or speculative polling given up for a wake. */
    if (has(h, PS_STA_F_COEX | PS_STA_F_MUST_WAKE))
        return;
    // The first matching source wins: PS_STA_F_SPEC or bit 23 takes the speculative period, then
    // the user-defined period, then the speculative mode's period. A result of zero, from no match
    // or a zero parameter, leaves the timer off.
    uint32_t us = 0;
    if (has(h, PS_STA_F_SPEC | PS_STA_F_BIT23)) {
        us = h->param[PS_STA_PARAM_SPEC_PERIOD];
        if (has(h, PS_STA_F_SPEC))
            WLAN_LOG(PS_LOG_MODULE,
                     PS_LOG_INFO,
                     "PS_STA_SPECPOLL_TIMER_STARTED vdev_id = %d SpecPsPollNoDataCnt = %d",
                     h->vdev_id,
                     h->spec_nodata);
    } else if (h->mon_flags & PS_STA_MON_USER_SPEC) {
        us = h->param[PS_STA_PARAM_USER_SPEC];
        WLAN_LOG(PS_LOG_MODULE, PS_LOG_INFO, "WLAN_PS_STA_F3_USER_DEF_SPEC_WAKE  =%d", us);
    } else if (has(h, PS_STA_F_SPEC_MODE)) {
        us = h->param[PS_STA_PARAM_SPEC_PERIOD];
    }
    if (us != 0)
        timer_arm(h, PS_STA_TMR_SPEC, us, 0);
}

void entry_sleep(void *arg)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    record_prev(h);
    h->flags |= PS_STA_F_FORCE_PS;
    if (!has(h, PS_STA_F_NO_DOZE))
        wal_doze(h, 1);
    // Returning from a poll exchange keeps the earlier verdict on the clocks; the two TSFs are
    // compared again only when sleep is entered from another state.
    if (h->prev_state != PS_STA_STATE_POLL) {
        /* The BSS's TSF well ahead of the vdev's: the vdev's clock lags. */
        const uint64_t bss = op_tsf_us(h, 1), own = op_tsf_us(h, 0);
        h->param[PS_STA_PARAM_12] = bss > own + PS_STA_TSF_AHEAD_US ? 3u : 2u;
    }
    // Resets the period at each sleep entry in this mode, ahead of spec_timer_start, which reads
    // it a few steps later.
    if (has(h, PS_STA_F_SPEC_MODE) && !has(h, PS_STA_F_COEX))
        h->param[PS_STA_PARAM_SPEC_PERIOD] = PS_STA_SPEC_PERIOD_US;
    /* A long active period that just ended in the sleep handshake: the
     * access point has had its chance to deliver, no speculative poll. */
    const bool after_long_active = h->prev_state == PS_STA_STATE_SLEEP_PENDING &&
                                   h->prev2_state == PS_STA_STATE_ACTIVE &&
                                   h->active_exit_us - h->active_entry_us >= PS_STA_UC_INACT_FLOOR_US;
    if (!after_long_active)
        spec_timer_start(h);
    if (h->param[PS_STA_PARAM_PAUSE_WAIT] != 0 && connected(h))
        timer_arm(h, PS_STA_TMR_PAUSE, h->param[PS_STA_PARAM_PAUSE_WAIT], 0);
    // Expiry leads evt_sleep into a poll exchange whose opening move is the U-APSD trigger check
    // instead of a PS-Poll.
    if (has(h, PS_STA_F_AUTO_TRIG) && h->param[PS_STA_PARAM_TRIG_INTVL] != 0)
        timer_arm(h, PS_STA_TMR_DELIVERY, h->param[PS_STA_PARAM_TRIG_INTVL], 0);
    complete_unpause(h);
    owner_doze(h, 1);
    if (h->mon_flags & PS_STA_MON_ENABLED && h->long_inact_period_ms != 0)
        timer_arm(h, PS_STA_TMR_LONG_INACT, long_inact_us(h), 0);
}
void exit_sleep(void *arg)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    // Undoes the doze for both the owner and the WAL and stops the timers that only make sense
    // asleep, so that a late speculative or delivery expiry does not start a poll from another
    // state.
    owner_doze(h, 0);
    wal_doze(h, 0);
    timer_stop(h, PS_STA_TMR_WAKE_WIN);
    timer_stop(h, PS_STA_TMR_DELIVERY);
    timer_stop(h, PS_STA_TMR_SPEC);
    timer_stop(h, PS_STA_TMR_PAUSE);
}

void entry_poll(void *arg)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    record_prev(h);
    // These counters cover one exchange. must_wake compares poll_count with the PS-Poll limit,
    // sleep_awake_event_rx compares rx_count with the wake threshold, and wake_window_end compares
    // ratio_count with the ratio, so carrying them over would end the next exchange early.
    h->poll_count = 0;
    h->rx_count = 0;
    h->ratio_count = 0;
    h->poll_entry_us = (uint32_t)now_us();
    timer_arm(h, PS_STA_TMR_POLL, PS_STA_POLL_PERIOD_US, 1);
}
void exit_poll(void *arg)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    timer_stop(h, PS_STA_TMR_POLL);
    timer_stop(h, PS_STA_TMR_DELIVERY);
    timer_stop(h, PS_STA_TMR_SPEC);
    /* The wake window belongs to this exchange's poll. */
    timer_stop(h, PS_STA_TMR_WAKE_WIN);
    // PS_STA_F_WAKE_REQ is left alone on purpose of the pause path: if a timeout cuts the exchange
    // short into PS_STA_STATE_PAUSED, unpause_leave still sees that traffic was waiting and polls
    // for it.
    h->flags &= ~(PS_STA_F_POLL_OUT | PS_STA_F_TRIG_ARMED);
    h->spec_out = 0;
}

void entry_wake_pending(void *arg)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    record_prev(h);
    h->flags &= ~PS_STA_F_FORCE_PS;
    pending_entry(h, PS_STA_STATE_WAKE_PENDING_ALT, PS_NULL_AC_OTHER);
}
void entry_sleep_pending_alt(void *arg)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    record_prev(h);
    h->flags |= PS_STA_F_FORCE_PS;
    pending_entry(h, PS_STA_STATE_SLEEP_PENDING, PS_NULL_AC_OTHER);
}
void entry_wake_pending_alt(void *arg)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    record_prev(h);
    h->flags &= ~PS_STA_F_FORCE_PS;
    pending_entry(h, PS_STA_STATE_WAKE_PENDING, PS_NULL_AC_OTHER);
}

/* ---- event handlers ---------------------------------------------------------------------- */

uint32_t word_of(uint16_t length, const void *data)
{
    // A missing or short payload reads as 0, so handlers that test for word 0 take that branch for
    // an event without data. The copy avoids any alignment demand on the payload.
    uint32_t w = 0;
    if (data != nullptr && length >= 4)
        memcpy(&w, data, 4);
    return w;
}

void keepalive_null(wlan_ps_sta_handle *h)
{
    // The evaluate and active states take no PS_STA_EVT_NULL_DONE, so a keep-alive that goes
    // unacknowledged is counted by the completion but not sent again.
    h->null_retry = 0;
    null_send(h, PS_NULL_AC_OTHER);
}

/* The U-APSD trigger frame: a QoS Null with Power Management on the
 * trigger access category; the access point answers with the delivery-
 * enabled frames it holds, so the exchange waits one wake window. */
void trigger_send(wlan_ps_sta_handle *h)
{
    h->flags &= ~(PS_STA_F_TRIG_ARMED | (1u << 7));
    const uint32_t f = h->flags;
    // null_send takes the Power Management bit from this flag, so it is raised just for the
    // trigger and then put back to the value saved in f.
    h->flags |= PS_STA_F_FORCE_PS;
    h->null_retry = 0;
    null_send(h, (h->null_ctrl >> PS_STA_NULL_TRIG_AC_SHIFT) & 3u);
    h->flags = (h->flags & ~PS_STA_F_FORCE_PS) | (f & PS_STA_F_FORCE_PS);
    // Marks the trigger as an outstanding poll, so that a received frame closes it in
    // sleep_awake_event_rx and silence closes it in wake_window_end. evt_poll takes no NULL_DONE,
    // so a trigger that fails to go out also ends with the wake window.
    h->flags |= PS_STA_F_POLL_OUT;
    h->seq = wlan_ps_sta_pspoll_seq{};
    h->seq.queue_us = (uint32_t)now_us();
    timer_arm(h, PS_STA_TMR_WAKE_WIN, PS_STA_SPEC_WAKE_WIN_US, 0);
}

void tim_count_err(wlan_ps_sta_handle *h, uint16_t event)
{
    // The callers share one branch for TIM and keep-alive events, and only a TIM that arrives
    // while the station is awake is counted as an error.
    if (event != PS_STA_EVT_TIM)
        return;
    h->tim_bcn_err++;
    WLAN_LOG(PS_LOG_MODULE,
             PS_LOG_INFO,
             "wlan_ps_sta_update_tim_bcn_stats: type=%u, tot_tim_bcn=%u, tot_err_tim_bcn=%u",
             1u,
             h->tim_bcn_total,
             h->tim_bcn_err);
}

int evt_eval(void *arg, uint16_t event, uint16_t, void *)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    switch (event) {
    // With a zero timeout there is no active dwell: the null frame announcing sleep goes out at
    // once.
    case PS_STA_EVT_PS_OK: change(h, inact_in_use(h) != 0 ? PS_STA_STATE_ACTIVE : PS_STA_STATE_SLEEP_PENDING); return 1;
    // This is the usual answer to entry_eval's own vote. Entering the same state again here would
    // vote again and post the event again without end.
    case PS_STA_EVT_STAY_AWAKE: return 1;
    case PS_STA_EVT_PAUSE: change(h, PS_STA_STATE_SLEEP_PENDING_ALT); return 1;
    case PS_STA_EVT_TIM:
    case PS_STA_EVT_KEEPALIVE:
        tim_count_err(h, event);
        keepalive_null(h);
        return 1;
    default: return 0;
    }
}

int evt_active(void *arg, uint16_t event, uint16_t length, void *data)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    switch (event) {
    case PS_STA_EVT_STAY_AWAKE: change(h, PS_STA_STATE_EVAL); return 1;
    case PS_STA_EVT_PAUSE: change(h, PS_STA_STATE_SLEEP_PENDING_ALT); return 1;
    case PS_STA_EVT_INACTIVE:
    case PS_STA_EVT_LEAVE_ACTIVE:
        if (!(h->mon_flags & PS_STA_MON_STAY_AWAKE))
            change(h, PS_STA_STATE_SLEEP_PENDING);
        return 1;
    case PS_STA_EVT_WAKE_REQ:
        if (word_of(length, data) == 0) {
            // The posted event is queued, so it is handled by evt_sleep after the change below.
            // There it becomes a poll or a wake, exactly as a real TIM would.
            wlan_ps_sta_sm_post(h, PS_STA_EVT_TIM, PS_STA_TIM_BUFFERED);
            change(h, PS_STA_STATE_SLEEP);
        }
        return 1;
    case PS_STA_EVT_TIM:
    case PS_STA_EVT_KEEPALIVE:
        tim_count_err(h, event);
        if (!sched_active(h))
            keepalive_null(h);
        return 1;
    // The inactivity timer is not restarted for each frame. The next PS_STA_INACTIVITY_INFO reads
    // these stamps and arms the timer for what is left.
    case PS_STA_EVT_RX_DATA: h->last_txrx_us = h->last_uc_txrx_us = now_us(); return 1;
    case PS_STA_EVT_WAKE_REQ_B: return 1;
    default: return 0;
    }
}

/* The outcome of the null frame in a pending state: 0 done, 1 resent, 2
 * failed. */
uint32_t pending_outcome(wlan_ps_sta_handle *h, uint32_t ac)
{
    // The result is taken from null_ctrl, which the completion updates before it posts its event.
    // A resend is handled here, so callers change state only for a final success or failure.
    const uint32_t o = wlan_ps_sta_null_outcome(h);
    if (o == PS_STA_NULL_RESEND)
        null_send(h, ac);
    return o;
}

int evt_sleep_pending(void *arg, uint16_t event, uint16_t, void *)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    switch (event) {
    case PS_STA_EVT_STAY_AWAKE:
        // In coexistence mode a connected station finishes the sleep handshake even though the
        // vote asks it to stay awake.
        if (!(connected(h) && has(h, PS_STA_F_COEX)))
            change(h, PS_STA_STATE_EVAL);
        return 1;
    case PS_STA_EVT_PAUSE: change(h, PS_STA_STATE_SLEEP_PENDING_ALT); return 1;
    case PS_STA_EVT_NULL_DONE:
    case PS_STA_EVT_RX_DATA:
        switch (pending_outcome(h, PS_NULL_AC_SLEEP)) {
        case PS_STA_NULL_OK: change(h, PS_STA_STATE_SLEEP); break;
        case PS_STA_NULL_FAILED:
            // Set before the change because entry_active may run the inactivity check at once, and
            // that check must already see the backoff or it would start the handshake again
            // immediately.
            h->fail_backoff = 1;
            change(h, ps_conditions(h) ? PS_STA_STATE_ACTIVE : PS_STA_STATE_EVAL);
            break;
        default: break;
        }
        return 1;
    case PS_STA_EVT_RX_QUEUE:
    case PS_STA_EVT_RX_FRAME:
        // The access point is still delivering, so the handshake is broken off with a new null
        // frame that clears Power Management.
        if (!sched_active(h))
            change(h, PS_STA_STATE_WAKE_PENDING);
        return 1;
    default: return 0;
    }
}

int evt_wake_pending(void *arg, uint16_t event, uint16_t length, void *data)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    switch (event) {
    case PS_STA_EVT_STAY_AWAKE: change(h, connected(h) ? PS_STA_STATE_WAKE_PENDING_ALT : PS_STA_STATE_EVAL); return 1;
    case PS_STA_EVT_PAUSE: change(h, PS_STA_STATE_SLEEP_PENDING_ALT); return 1;
    case PS_STA_EVT_WAKE_REQ:
        if (word_of(length, data) == 0) {
            wlan_ps_sta_sm_post(h, PS_STA_EVT_TIM, PS_STA_TIM_BUFFERED);
            change(h, PS_STA_STATE_SLEEP);
        }
        return 1;
    case PS_STA_EVT_RX_DATA:
    case PS_STA_EVT_RX_QUEUE:
    case PS_STA_EVT_NULL_DONE:
        switch (pending_outcome(h, PS_NULL_AC_OTHER)) {
        case PS_STA_NULL_OK: change(h, PS_STA_STATE_ACTIVE); break;
        // While the power-save conditions hold, a failed wake announcement still ends in the
        // active state, since the station must be able to receive either way. Unlike a failed
        // sleep handshake it sets no backoff.
        case PS_STA_NULL_FAILED: change(h, ps_conditions(h) ? PS_STA_STATE_ACTIVE : PS_STA_STATE_EVAL); break;
        default: break;
        }
        return 1;
    default: return 0;
    }
}

/* Sleep-allowed test on a TIM: 1 the station polls, 0 it leaves power
 * save to receive. */
bool can_poll(const wlan_ps_sta_handle *h)
{
    if (has(h, PS_STA_F_COEX | PS_STA_F_BIT21) || h->param[PS_STA_PARAM_RX_WAKE_POLICY] == 1)
        return true;
    return false;
}

/* Must-wake test of a poll exchange. */
bool must_wake(const wlan_ps_sta_handle *h)
{
    // The order gives the priorities: the wake latch beats coexistence, coexistence and bit 21
    // beat the receive policy, and the poll limit comes last. In the alternate inactivity mode
    // with a limit of 3, the answer to the third poll wakes the station; a limit of 0 never does.
    if (has(h, PS_STA_F_MUST_WAKE))
        return true;
    if (has(h, PS_STA_F_COEX | PS_STA_F_BIT21))
        return false;
    if (!has(h, PS_STA_F_ALT_INACT) && h->param[PS_STA_PARAM_RX_WAKE_POLICY] != 1)
        return true;
    const uint32_t limit =
        has(h, PS_STA_F_ALT_INACT) ? h->param[PS_STA_PARAM_PSPOLL_LIMIT_ALT] : h->param[PS_STA_PARAM_PSPOLL_LIMIT];
    return limit != 0 && h->poll_count >= limit;
}

void leave_sleep_for_data(wlan_ps_sta_handle *h)
{
    if (can_poll(h)) {
        wlan_ps_sta_sm_post(h, PS_STA_EVT_TIM, PS_STA_TIM_BUFFERED);
        change(h, PS_STA_STATE_POLL);
    } else {
        change(h, PS_STA_STATE_WAKE_PENDING);
    }
}

int evt_sleep(void *arg, uint16_t event, uint16_t length, void *data)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    switch (event) {
    case PS_STA_EVT_STAY_AWAKE:
        if (!connected(h))
            change(h, PS_STA_STATE_EVAL);
        else
            change(h, ps_conditions(h) ? PS_STA_STATE_WAKE_PENDING : PS_STA_STATE_WAKE_PENDING_ALT);
        return 1;
    case PS_STA_EVT_PAUSE:
        h->tim_wake_reason = 0;
        change(h, PS_STA_STATE_PAUSED);
        return 1;
    case PS_STA_EVT_TIM:
        /* A TIM without traffic for the station changes nothing. */
        if (word_of(length, data) != PS_STA_TIM_BUFFERED)
            return 1;
        // The traffic is remembered instead of fetched, so that a later step can poll for it once
        // the block is gone.
        if (has(h, PS_STA_F_BLOCKED)) {
            h->flags |= PS_STA_F_WAKE_REQ;
            return 1;
        }
        if (!can_poll(h)) {
            if (h->owner.params_changed != nullptr)
                h->owner.params_changed(h->owner.ctx);
            change(h, PS_STA_STATE_WAKE_PENDING);
            return 1;
        }
        if (has(h, PS_STA_F_DATA_PAUSED) && h->param[PS_STA_PARAM_PSPOLL_LIMIT] != 0) {
            /* The wake waits for the owner's resume. */
            h->flags |= PS_STA_F_WAKE_REQ;
            if (h->owner.params_changed != nullptr)
                h->owner.params_changed(h->owner.ctx);
            return 1;
        }
        wlan_ps_sta_sm_post(h, PS_STA_EVT_TIM, PS_STA_TIM_BUFFERED);
        change(h, PS_STA_STATE_POLL);
        return 1;
    case PS_STA_EVT_RX_DATA: leave_sleep_for_data(h); return 1;
    case PS_STA_EVT_DELIVERY_TMO:
        /* With U-APSD auto trigger the exchange is a trigger frame. */
        if (has(h, PS_STA_F_AUTO_TRIG)) {
            // Word 1 tells evt_poll to go through wlan_ps_sta_uapsd_trigger, which skips the
            // trigger when recent traffic has already served as one. The timer's own expiry
            // carries word 0.
            wlan_ps_sta_sm_post(h, PS_STA_EVT_DELIVERY_TMO, 1);
            change(h, PS_STA_STATE_POLL);
        } else {
            leave_sleep_for_data(h);
        }
        return 1;
    case PS_STA_EVT_SPEC_TMO:
    case PS_STA_EVT_SPEC_TMO_B:
        /* A speculative PS-Poll: asked without a TIM. */
        h->spec_polls++;
        if (h->spec_total == UINT32_MAX) {
            WLAN_LOG(PS_LOG_MODULE, PS_LOG_INFO, "total_spec_pspoll_count reaches MAX: reset it");
            h->spec_total = 0;
        }
        h->spec_total++;
        // Both speculative timeouts are passed on as one event, and word 1 marks the poll as
        // speculative so that its answer or silence enters the speculative statistics.
        wlan_ps_sta_sm_post(h, PS_STA_EVT_SPEC_TMO, 1);
        change(h, PS_STA_STATE_POLL);
        return 1;
    case PS_STA_EVT_RESUME_B:
        /* The owner resumed data with a wake requested: poll for it. */
        wlan_ps_sta_sm_post(h, PS_STA_EVT_RESUME_B, 0);
        change(h, PS_STA_STATE_POLL);
        return 1;
    case PS_STA_EVT_PAUSE_TMO: return 1;
    default: return 0;
    }
}

/* Leaving PS_STA_STATE_PAUSED on an unpause (event 3, or 42 forced). */
void unpause_leave(wlan_ps_sta_handle *h, uint16_t event)
{
    const bool forced = event == PS_STA_EVT_FORCE_UNPAUSE;
    const bool psc = ps_conditions(h);
    const uint8_t prev = h->prev_state;
    const bool was_asleep = prev == PS_STA_STATE_SLEEP || prev == PS_STA_STATE_POLL;
    const bool queued = op_peer_queued(h) != 0;
    // Traffic announced during the pause was latched by evt_paused as a wake request. In that case
    // sleep is skipped and the queued TIM makes evt_poll send the first PS-Poll.
    auto to_sleep = [h]() {
        if (has(h, PS_STA_F_WAKE_REQ)) {
            wlan_ps_sta_sm_post(h, PS_STA_EVT_TIM, PS_STA_TIM_BUFFERED);
            change(h, PS_STA_STATE_POLL);
        } else {
            change(h, PS_STA_STATE_SLEEP);
        }
    };
    if (has(h, PS_STA_F_BLOCKED)) {
        const bool trig = (h->null_ctrl & 0xFF00u) != 0;
        if (was_asleep || (prev == PS_STA_STATE_SLEEP_PENDING_ALT && !trig))
            change(h, PS_STA_STATE_SLEEP);
        else if (psc && has(h, PS_STA_F_AUTH))
            change(h, PS_STA_STATE_ACTIVE);
        else
            change(h, PS_STA_STATE_EVAL);
        return;
    }
    const uint8_t r = h->tim_wake_reason;
    // Reason 0 means the pause began with the sleep announcement acknowledged, from sleep, or
    // after a finished exchange, so the station may go straight back to sleep when nothing is
    // queued. Reasons 2 and 5 record a failed or timed-out announcement, and 4 an exchange cut
    // short.
    if (r == 0 || r == 3) {
        if (!psc)
            change(h, forced ? PS_STA_STATE_EVAL : PS_STA_STATE_WAKE_PENDING_ALT);
        else if (queued)
            change(h, forced ? PS_STA_STATE_ACTIVE : PS_STA_STATE_WAKE_PENDING);
        else
            to_sleep();
        return;
    }
    if (!was_asleep) {
        // The access point may not have taken in the last null frame, so an ordinary unpause
        // announces the wake with a new one. Reason 5 and a forced unpause skip that handshake and
        // go directly to the awake state.
        if (psc)
            change(h, r == 5 || forced ? PS_STA_STATE_ACTIVE : PS_STA_STATE_WAKE_PENDING);
        else
            change(h, r == 5 || forced ? PS_STA_STATE_EVAL : PS_STA_STATE_WAKE_PENDING_ALT);
        return;
    }
    if (queued)
        change(h, forced ? PS_STA_STATE_ACTIVE : PS_STA_STATE_WAKE_PENDING);
    else
        to_sleep();
}

int evt_paused(void *arg, uint16_t event, uint16_t, void *)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    switch (event) {
    case PS_STA_EVT_STAY_AWAKE:
        if (!connected(h))
            change(h, PS_STA_STATE_EVAL);
        return 1;
    case PS_STA_EVT_TIM:
    // Nothing is fetched while paused; the request waits for unpause_leave to act on it.
    case PS_STA_EVT_KEEPALIVE: h->flags |= PS_STA_F_WAKE_REQ; return 1;
    case PS_STA_EVT_REEVAL_TMO:
    case PS_STA_EVT_PAUSE_TMO:
        // The expiry only clears the timer's state. Leaving the pause is left to the unpause
        // events, so the owner keeps control of when it ends.
        timer_stop(h, PS_STA_TMR_PAUSE);
        h->flags &= ~PS_STA_F_PAUSE_TIMER;
        return 1;
    case PS_STA_EVT_RX_DATA: h->paused_rx++; return 1;
    case PS_STA_EVT_UNPAUSE:
    case PS_STA_EVT_FORCE_UNPAUSE: unpause_leave(h, event); return 1;
    default: return 0;
    }
}

/* Sends a PS-Poll when the owner allows it and no pause, poll in flight
 * or wake latch blocks it; the answer is awaited for one wake window. */
void pspoll_send(wlan_ps_sta_handle *h, bool spec)
{
    // PS_STA_F_POLL_OUT keeps at most one poll outstanding. A deferred pause also stops new polls
    // here, which lets the current exchange run dry and the pause take effect.
    if (h->flags & (PS_STA_F_PAUSE_REQ | PS_STA_F_POLL_OUT | PS_STA_F_MUST_WAKE))
        return;
    if (h->owner.sleep_allowed != nullptr && !h->owner.sleep_allowed(h->owner.ctx))
        return;
    // The flag, counters and a fresh sequence record are set before the send, so that an answer is
    // matched to this poll. The send's result is not used: a poll that never left is closed by the
    // wake window timer like one that got no answer.
    h->flags |= PS_STA_F_POLL_OUT;
    h->poll_count++;
    h->pspolls_sent++;
    h->spec_out = spec ? 1u : 0u;
    h->seq = wlan_ps_sta_pspoll_seq{};
    h->seq.queue_us = (uint32_t)now_us();
    (void)op_ps_poll(h, has(h, PS_STA_F_COEX) ? WLAN_PS_POLL_KIND_FIXED_RATE : 0u);
    timer_arm(h, PS_STA_TMR_WAKE_WIN, PS_STA_SPEC_WAKE_WIN_US, 0);
}

/* Closes the PS-poll sequence: logged and told to the owner. */
void pspoll_seq_done(wlan_ps_sta_handle *h, uint32_t outcome)
{
    h->seq.complete_us = (uint32_t)now_us();
    WLAN_LOG(PS_LOG_MODULE,
             PS_LOG_INFO,
             "PS_STA_PSPOLL_SEQ_DONE vdev_id = %d QueueTime = %d CompleteTime = %d ResponseTime = %d "
             "ResponseDuration = %d ResponseFrameCtrl/QosCtrl = 0x%x",
             h->vdev_id,
             h->seq.queue_us,
             h->seq.complete_us,
             h->seq.resp_us,
             h->seq.resp_dur_us,
             h->seq.resp_ctrl);
    if (h->owner.pspoll_done != nullptr)
        h->owner.pspoll_done(h->owner.ctx, &h->seq, outcome);
}

void log_spec_timeout(const wlan_ps_sta_handle *h)
{
    WLAN_LOG(PS_LOG_MODULE,
             PS_LOG_INFO,
             "SPEC_PSPOLL_TIMEOUT: vdevid=%d, spec=%d, timeout=%d",
             h->vdev_id,
             h->spec_polls,
             h->spec_timeouts);
}

/* The wake window of a poll ended without an answer. */
bool wake_window_end(wlan_ps_sta_handle *h)
{
    // Kept to detect whether the steps and the owner's callback below changed any flag besides
    // PS_STA_F_POLL_OUT, because polling again is only right when nothing else has changed.
    const uint32_t before = h->flags;
    // Counts unanswered windows while traffic is known to wait. With a ratio of 3, the third such
    // window latches the wake and drops coexistence mode; a ratio of 0 turns this off, and in the
    // alternate inactivity mode the count rises without latching.
    if (has(h, PS_STA_F_WAKE_REQ) && h->ratio != 0 && ++h->ratio_count >= h->ratio && !has(h, PS_STA_F_ALT_INACT)) {
        h->flags = (h->flags | PS_STA_F_MUST_WAKE) & ~PS_STA_F_COEX;
        if (h->owner.params_changed != nullptr)
            h->owner.params_changed(h->owner.ctx);
    }
    if (h->spec_out || has(h, PS_STA_F_SPEC | PS_STA_F_SPEC30)) {
        // Giving up takes at least ten speculative polls and more than half of them timed out: 6
        // of 10 gives 12 > 10 and latches the wake, while 5 of 10 gives 10 > 10 and does not.
        h->spec_timeouts++;
        log_spec_timeout(h);
        /* Most speculative polls go unanswered: stop guessing, wake. */
        if (h->spec_polls > 9 && h->spec_timeouts * 2u > h->spec_polls) {
            h->flags |= PS_STA_F_MUST_WAKE;
            if (h->vdev != nullptr)
                PS_STA_RESYNC(h->vdev->mac_id);
        }
    }
    const bool had_poll = has(h, PS_STA_F_POLL_OUT);
    h->flags &= ~PS_STA_F_POLL_OUT;
    h->spec_out = 0;
    if (had_poll)
        pspoll_seq_done(h, PS_STA_PSPOLL_TIMEOUT);
    if (has(h, PS_STA_F_MUST_WAKE))
        return true;
    if ((h->flags & ~PS_STA_F_POLL_OUT) == (before & ~PS_STA_F_POLL_OUT) &&
        has(h, PS_STA_F_WAKE_REQ | PS_STA_F_SPEC | PS_STA_F_SPEC30))
        pspoll_send(h, false);
    else
        h->flags &= ~PS_STA_F_WAKE_REQ;
    return false;
}

int evt_poll(void *arg, uint16_t event, uint16_t length, void *data)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    const uint32_t word = word_of(length, data);
    bool wake = false;
    switch (event) {
    case PS_STA_EVT_STAY_AWAKE:
        if (!connected(h))
            change(h, PS_STA_STATE_EVAL);
        else if (has(h, PS_STA_F_PAUSE_REQ)) {
            h->tim_wake_reason = 0;
            change(h, PS_STA_STATE_PAUSED);
        } else
            change(h, ps_conditions(h) ? PS_STA_STATE_WAKE_PENDING : PS_STA_STATE_WAKE_PENDING_ALT);
        return 1;
    // The pause is only noted here. The test at the end of the handler carries it out once no
    // poll, trigger, buffered traffic or queued frame remains, so an exchange is not cut in the
    // middle.
    case PS_STA_EVT_PAUSE: h->flags |= PS_STA_F_PAUSE_REQ; break;
    case PS_STA_EVT_UNPAUSE:
    case PS_STA_EVT_FORCE_UNPAUSE: h->flags &= ~PS_STA_F_PAUSE_REQ; break;
    case PS_STA_EVT_REEVAL_TMO:
        if (has(h, PS_STA_F_PAUSE_REQ)) {
            h->tim_wake_reason = 4;
            change(h, PS_STA_STATE_PAUSED);
            return 1;
        }
        break;
    case PS_STA_EVT_TIM:
        h->flags |= PS_STA_F_WAKE_REQ;
        // Buffered traffic is waiting but the owner does not let the station poll for it from
        // sleep, so the exchange ends in a full wake to receive it.
        if (h->owner.sleep_allowed != nullptr && !h->owner.sleep_allowed(h->owner.ctx)) {
            h->flags |= PS_STA_F_POLL_REFUSED;
            wake = true;
            break;
        }
        pspoll_send(h, false);
        break;
    case PS_STA_EVT_RX_DATA:
    case PS_STA_EVT_RX_QUEUE:
    case PS_STA_EVT_RX_FRAME: {
        // Read before the call below, which clears PS_STA_F_POLL_OUT; afterwards it could no
        // longer be told whether this frame answered a poll.
        const bool answered = has(h, PS_STA_F_POLL_OUT);
        wake = sleep_awake_event_rx(h, event, word);
        /* More Data: the access point holds more, poll again. */
        if (!wake && h->last_more_data)
            pspoll_send(h, false);
        else if (answered && !h->last_more_data)
            pspoll_seq_done(h, PS_STA_PSPOLL_ANSWERED);
        break;
    }
    // In this state the event comes from the periodic poll timer. It does nothing itself but
    // reaches the test below, so the end of an exchange is noticed even when the queue drains
    // without a further event.
    case PS_STA_EVT_INACTIVE: break;
    case PS_STA_EVT_WAKE_WIN_TMO: wake = wake_window_end(h); break;
    case PS_STA_EVT_DELIVERY_TMO:
        // A reposted event with word 1, or an expiry of the wait armed by
        // wlan_ps_sta_uapsd_trigger, checks the recent traffic first. A plain expiry sends the
        // trigger at once.
        if (word != 0 || has(h, PS_STA_F_TRIG_ARMED))
            wlan_ps_sta_uapsd_trigger(h);
        else
            trigger_send(h);
        break;
    case PS_STA_EVT_RESUME_B:
    case PS_STA_EVT_SPEC_TMO:
    case PS_STA_EVT_SPEC_TMO_B: pspoll_send(h, event != PS_STA_EVT_RESUME_B && word != 0); break;
    case PS_STA_EVT_COEX_OFF: wake = h->param[PS_STA_PARAM_RX_WAKE_THRESH] != 0; break;
    default: return 0;
    }
    // If the state has already been left by this point, the decisions below no longer apply and a
    // second change must not follow.
    if (wlan_ps_sta_sm_state(h) != PS_STA_STATE_POLL)
        return 1;
    // The order below matters: a pause wins over a wake once the exchange is finished, and a wake
    // wins over going back to sleep. When neither applies and work is left, the state simply waits
    // for the next frame or timer.
    const bool finished =
        !has(h, PS_STA_F_POLL_OUT | PS_STA_F_WAKE_REQ | PS_STA_F_TRIG_ARMED) && op_peer_queued(h) == 0;
    if (has(h, PS_STA_F_PAUSE_REQ) && finished) {
        h->tim_wake_reason = 0;
        change(h, PS_STA_STATE_PAUSED);
    } else if (wake) {
        change(h, PS_STA_STATE_WAKE_PENDING);
    } else if (finished) {
        change(h, PS_STA_STATE_SLEEP);
    }
    return 1;
}

int evt_sleep_pending_alt(void *arg, uint16_t event, uint16_t, void *)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    const bool forced = event == PS_STA_EVT_FORCE_UNPAUSE;
    switch (event) {
    case PS_STA_EVT_STAY_AWAKE:
        if (!connected(h))
            change(h, PS_STA_STATE_EVAL);
        return 1;
    case PS_STA_EVT_UNPAUSE:
    case PS_STA_EVT_FORCE_UNPAUSE:
        // The unpause overtook the pause handshake. With a zero inactivity timeout the station
        // goes to PS_STA_STATE_SLEEP_PENDING, the twin state, which keeps waiting for the null
        // frame already sent instead of sending another.
        if (!ps_conditions(h) || !has(h, PS_STA_F_AUTH))
            change(h, forced ? PS_STA_STATE_EVAL : PS_STA_STATE_WAKE_PENDING_ALT);
        else if (inact_in_use(h) == 0)
            change(h, PS_STA_STATE_SLEEP_PENDING);
        else
            change(h, forced ? PS_STA_STATE_ACTIVE : PS_STA_STATE_WAKE_PENDING);
        return 1;
    case PS_STA_EVT_REEVAL_TMO:
        h->tim_wake_reason = has(h, PS_STA_F_BLOCKED) ? 5 : 2;
        change(h, PS_STA_STATE_PAUSED);
        return 1;
    case PS_STA_EVT_NULL_DONE:
    case PS_STA_EVT_RX_DATA:
        switch (pending_outcome(h, PS_NULL_AC_OTHER)) {
        case PS_STA_NULL_OK:
            h->tim_wake_reason = 0;
            change(h, PS_STA_STATE_PAUSED);
            break;
        case PS_STA_NULL_FAILED:
            // The pause takes effect even though the announcement failed, because its requester
            // waits for it. The reason, 5 when blocked and 2 otherwise, makes unpause_leave choose
            // a path that does not assume the access point knows.
            h->tim_wake_reason = has(h, PS_STA_F_BLOCKED) ? 5 : 2;
            change(h, PS_STA_STATE_PAUSED);
            break;
        default: break;
        }
        return 1;
    default: return 0;
    }
}

int evt_wake_pending_alt(void *arg, uint16_t event, uint16_t, void *)
{
    auto *h = static_cast<wlan_ps_sta_handle *>(arg);
    switch (event) {
    case PS_STA_EVT_PS_OK: change(h, PS_STA_STATE_WAKE_PENDING); return 1;
    case PS_STA_EVT_STAY_AWAKE:
        if (!connected(h))
            change(h, PS_STA_STATE_EVAL);
        return 1;
    case PS_STA_EVT_PAUSE: change(h, PS_STA_STATE_SLEEP_PENDING_ALT); return 1;
    case PS_STA_EVT_NULL_DONE:
    case PS_STA_EVT_RX_DATA:
        // Success and final failure lead to the same place, where entry_eval votes again and picks
        // the next state.
        if (pending_outcome(h, PS_NULL_AC_OTHER) != PS_STA_NULL_RESEND)
            change(h, PS_STA_STATE_EVAL);
        return 1;
    default: return 0;
    }
}

// Rows are indexed by state number, so the unused numbers 2, 7, 9 and 11 keep empty rows; removing
// one would shift the handlers after it. wlan_ps_sta_sm_state_handler also relies on this position
// and returns null for those numbers.
const sm_state_row k_rows[PS_STA_NUM_STATES] = {
    {PS_STA_STATE_EVAL, entry_eval, nullptr, evt_eval},
    {PS_STA_STATE_ACTIVE, entry_active, exit_active, evt_active},
    {2, nullptr, nullptr, nullptr},
    {PS_STA_STATE_SLEEP_PENDING, entry_sleep_pending, exit_sleep_pending, evt_sleep_pending},
    {PS_STA_STATE_PAUSED, entry_paused, exit_paused, evt_paused},
    {PS_STA_STATE_SLEEP, entry_sleep, exit_sleep, evt_sleep},
    {PS_STA_STATE_POLL, entry_poll, exit_poll, evt_poll},
    {7, nullptr, nullptr, nullptr},
    {PS_STA_STATE_WAKE_PENDING, entry_wake_pending, nullptr, evt_wake_pending},
    {9, nullptr, nullptr, nullptr},
    {PS_STA_STATE_SLEEP_PENDING_ALT, entry_sleep_pending_alt, nullptr, evt_sleep_pending_alt},
    {11, nullptr, nullptr, nullptr},
    {PS_STA_STATE_WAKE_PENDING_ALT, entry_wake_pending_alt, nullptr, evt_wake_pending_alt},
};
const sm_desc k_desc = {PS_STA_STATE_EVAL, PS_STA_NUM_STATES, k_rows};

/* The diagnostic record: vdev id in the low four bits, monitor flags
 * above; the flags words and the null-frame control word. */
void trace_info(void *arg, sm_trace_rec *rec)
{
    const auto *h = static_cast<const wlan_ps_sta_handle *>(arg);
    // For example vdev 2 with monitor flags 0x5 is recorded as 0x52.
    rec->vdev_id = (int32_t)((h->vdev_id & 0xFu) | h->mon_flags << 4);
    rec->extra = h->flags;
    rec->extra2 = h->flags2;
    rec->extra3 = h->null_ctrl;
}

/* ---- timers ------------------------------------------------------------------------------ */

const uint16_t k_timer_event[PS_STA_TIMERS] = {
    PS_STA_EVT_REEVAL_TMO,
    SM_EVENT_INVALID,
    PS_STA_EVT_WAKE_WIN_TMO,
    PS_STA_EVT_DELIVERY_TMO,
    PS_STA_EVT_PAUSE_TMO,
    PS_STA_EVT_SPEC_TMO,
    PS_STA_EVT_INACTIVE,
    SM_EVENT_INVALID,
    SM_EVENT_INVALID,
};

void timer_fired(cmnos_timer *timer, uint32_t arg)
{
    auto *h = reinterpret_cast<wlan_ps_sta_handle *>((uintptr_t)arg);
    // An expiry that arrives after the handle was given back is dropped here.
    if (h == nullptr || !h->in_use)
        return;
    // The timer is identified by its place in the handle's array, so the k_timer_event entries
    // must stay in the order of the PS_STA_TMR_ indices. The entries marked invalid belong to
    // timers that the switch handles itself.
    const uint32_t t = (uint32_t)(timer - h->timers);
    if (t >= PS_STA_TIMERS)
        return;
    switch (t) {
    case PS_STA_TMR_INACT:
        if (wlan_ps_sta_sm_state(h) == PS_STA_STATE_ACTIVE)
            PS_STA_INACTIVITY_INFO(h);
        return;
    case PS_STA_TMR_HEALTH: wlan_ps_sta_health_monitor_timeout(h); return;
    case PS_STA_TMR_LONG_INACT: wlan_ps_sta_long_inactive_monitor_timeout(h); return;
    case PS_STA_TMR_SPEC:
        log_spec_timeout(h);
        wlan_ps_sta_sm_post(h,
                            has(h, PS_STA_F_BIT23) || (h->mon_flags & PS_STA_MON_USER_SPEC) ? PS_STA_EVT_SPEC_TMO_B
                                                                                            : PS_STA_EVT_SPEC_TMO,
                            0);
        return;
    default: wlan_ps_sta_sm_post(h, k_timer_event[t], 0); return;
    }
}

}  // namespace

/* ---- the machine's interface --------------------------------------------------------------- */

void wlan_ps_sta_ops_set(const wlan_ps_sta_ops *ops) { g_ops = ops != nullptr ? *ops : wlan_ps_sta_ops{}; }

sm_obj *wlan_ps_sta_sm_obj(void)
{
    // If creation fails the pointer stays null and the next call tries again.
    if (g_sm == nullptr)
        g_sm = sm_create(PS_SM_POOL, PS_SM_MAX_PAYLOAD, PS_STA_SM_MODULE, &k_desc, nullptr, trace_info);
    return g_sm;
}

uint64_t wlan_ps_sta_now_us(void) { return now_us(); }

// Drops the pointer without freeing anything; the next wlan_ps_sta_sm_obj call creates a new
// object.
void wlan_ps_sta_sm_forget(void) { g_sm = nullptr; }

void wlan_ps_sta_sm_init(wlan_ps_sta_handle *h)
{
    sm_event_hdr_init(wlan_ps_sta_sm_obj(), &h->sm_hdr);
    // Gives the previous-state tests in pending_entry and entry_sleep a defined value before the
    // first transition has been recorded.
    h->prev_state = h->prev2_state = PS_STA_STATE_EVAL;
    for (uint32_t t = 0; t < PS_STA_TIMERS; t++) {
        cmnos_timer_init(&h->timers[t]);
        // The callback argument is 32 bits wide and carries the handle itself, so the handle must
        // lie at an address that fits. This setup has to precede any arming of the timers.
        cmnos_timer_setfn(&h->timers[t], timer_fired, (uint32_t)(uintptr_t)h);
    }
}

void wlan_ps_sta_timer_arm(wlan_ps_sta_handle *h, uint32_t t, uint32_t us, uint32_t periodic)
{
    if (h != nullptr && t < PS_STA_TIMERS)
        timer_arm(h, t, us, periodic);
}

void wlan_ps_sta_sm_stop_timers(wlan_ps_sta_handle *h)
{
    for (uint32_t t = 0; t < PS_STA_TIMERS; t++)
        cmnos_timer_disarm(&h->timers[t]);
}

uint8_t wlan_ps_sta_sm_state(const wlan_ps_sta_handle *h) { return sm_hdr_cur(h->sm_hdr); }

uint8_t wlan_ps_sta_sm_target(const wlan_ps_sta_handle *h)
{
    // While a change is in progress this names the state being entered, where wlan_ps_sta_sm_state
    // still reads the header's current state.
    return (h->sm_hdr & SM_HDR_CHANGING) ? sm_hdr_next(h->sm_hdr) : sm_hdr_cur(h->sm_hdr);
}

void wlan_ps_sta_sm_post(wlan_ps_sta_handle *h, uint32_t event, uint32_t word)
{
    if (h == nullptr || !h->in_use)
        return;
    sm_dispatch(wlan_ps_sta_sm_obj(), &h->sm_hdr, h, (uint16_t)event, sizeof word, &word);
}

void wlan_ps_sta_vote(wlan_ps_sta_handle *h)
{
    if (h == nullptr)
        return;
    // Sleep is the default for an unconnected station. A connected one votes to stay awake only
    // when it is authorised and power save is either not allowed or overridden by keep-awake;
    // before authorisation it votes for sleep in both cases.
    uint32_t req = PS_VOTE_SLEEP;
    if (connected(h)) {
        const bool keep_awake = has(h, PS_STA_F_KEEP_AWAKE);
        if (has(h, PS_STA_F_PS_ALLOWED) && !keep_awake)
            req = PS_VOTE_SLEEP;
        else
            req = has(h, PS_STA_F_AUTH) ? PS_VOTE_WAKE : PS_VOTE_SLEEP;
    }
    h->vote = (uint8_t)req;
    if (h->pm_client != nullptr)
        (void)wlan_pm_arb_vote(h->pm_client->owner, h->pm_client, req);
    // The machine's event is decided separately from the arbiter's request. Keep-awake alone
    // changes the request to 3, while the event follows the conditions, connected and authorised
    // flags. It is posted on each call, and states it does not concern ignore it.
    const bool go = ps_conditions(h) && has(h, PS_STA_F_CONNECTED) && has(h, PS_STA_F_AUTH);
    wlan_ps_sta_sm_post(h, go ? PS_STA_EVT_PS_OK : PS_STA_EVT_STAY_AWAKE, 0);
}

uint32_t wlan_ps_sta_null_outcome(const wlan_ps_sta_handle *h)
{
    return (h->null_ctrl & PS_STA_NULL_OUTCOME_MASK) >> PS_STA_NULL_OUTCOME_SHIFT;
}

void wlan_ps_sta_null_cmpl(void *ctx, uint32_t status)
{
    // The context packs the vdev id above a 24-bit sequence number: vdev 2 with sequence
    // 0x01000005 gives 0x02000005. Carrying numbers instead of the handle's address lets a late
    // completion be looked up and rejected without touching a handle that is gone.
    const uintptr_t c = reinterpret_cast<uintptr_t>(ctx);
    wlan_ps_sta_handle *h = wlan_ps_sta_handle_by_id((uint32_t)(c >> 24));
    if (h == nullptr || (h->null_seq & 0xFFFFFFu) != (c & 0xFFFFFFu))
        return;
    const uint32_t now = (uint32_t)now_us();
    // Unsigned subtraction stays right across a clock wrap: sent at 0xFFFFFF00 and completed at
    // 0x100 gives 0x200, that is 512 us.
    h->null_delay_us = now - h->null_sent_us;
    // The sequence check above has shown that this is the latest frame, so its record is the
    // newest one. Adding the ring size before subtracting makes index 0 step back to the last
    // slot.
    wlan_ps_sta_null_rec &r = h->hist[(h->hist_idx + PS_STA_NULL_HIST - 1u) % PS_STA_NULL_HIST];
    r.status = status;
    r.cmpl_ms = now / 1000u;
    // Zero is reserved for a frame still without completion, so a completion in the first
    // millisecond is stored as 1.
    if (r.cmpl_ms == 0)
        r.cmpl_ms = 1;
    const uint32_t acked = status == 0 || status == 1 || status == 3 ? 1u : 0u;
    /* The BSS peer's null-frame statistics count every completion. */
    if (h->bss_wal_peer != nullptr) {
        wal_peer_wow_null_per_stats_update(h->bss_wal_peer, 0, acked);
        wal_peer_null_fail_count_update(h->bss_wal_peer, acked);
    }
    if (acked) {
        set_outcome(h, PS_STA_NULL_OK);
        h->last_txrx_us = now_us();
    } else if (h->null_retry < h->param[PS_STA_PARAM_NULL_RETRY]) {
        // The parameter counts resends, not sends: with a value of 2 the first and second failures
        // ask for a resend and the third is final, three frames in all.
        h->null_retry++;
        set_outcome(h, PS_STA_NULL_RESEND);
    } else {
        set_outcome(h, PS_STA_NULL_FAILED);
    }
    // Posted after the outcome is stored, since the pending states decide from null_ctrl and not
    // from the status carried here.
    wlan_ps_sta_sm_post(h, PS_STA_EVT_NULL_DONE, status);
}

uint32_t wlan_ps_sta_get_inactive_time_us(wlan_ps_sta_handle *h, uint32_t kind)
{
    uint64_t last = kind == 1 ? h->last_uc_txrx_us : h->last_txrx_us;
    // With this flag the entry into the active state counts as activity, which postpones sleep
    // after a wake that brought no traffic. The unicast kind is not affected.
    if (kind != 1 && (h->flags2 & (1u << 4)) && h->active_entry_us > last)
        last = h->active_entry_us;
    const uint64_t now = now_us();
    // Returns 0 both when nothing was ever recorded and when the stamp lies ahead of the clock, so
    // a caller cannot tell "just active" from "no record". PS_STA_INACTIVITY_INFO handles the
    // latter itself.
    const uint32_t t = last == 0 || now < last ? 0u : (uint32_t)(now - last);
    WLAN_LOG(PS_LOG_MODULE,
             PS_LOG_INFO,
             "wlan_ps_sta_get_inactive_time_us: inactive_time_us=%u, now_ts_us=%u, last_txrx_ts_us=%u, tof=%d",
             t,
             (uint32_t)now,
             (uint32_t)last,
             kind);
    return t;
}

void PS_STA_INACTIVITY_INFO(wlan_ps_sta_handle *h)
{
    const uint32_t ito = inact_in_use(h);
    uint32_t inact = wlan_ps_sta_get_inactive_time_us(h, 2);
    const uint32_t uc = wlan_ps_sta_get_inactive_time_us(h, 1);
    /* No activity recorded yet counts from the active state's entry. */
    if (h->last_txrx_us == 0 && h->active_entry_us != 0)
        inact = (uint32_t)(now_us() - h->active_entry_us);
    if (h->flags2 & PS_STA_F2_DBG_LOGS)
        WLAN_LOG(
            PS_LOG_MODULE, PS_LOG_INFO, "PS_STA_INACTIVITY_INFO ITO picked = %d us, current ITO = %d, ", ito, inact);
    // Frames waiting for the peer rule out sleep whatever the idle time is, so the check only
    // comes back after the pending period.
    if (op_peer_queued(h) != 0) {
        timer_arm(h, PS_STA_TMR_INACT, h->param[PS_STA_PARAM_PENDING_PERIOD], 0);
        return;
    }
    // The sleep handshake needs a null frame, so it is not started without a buffer for one.
    if (!op_null_buf(h)) {
        WLAN_LOG(PS_LOG_MODULE, PS_LOG_ERR, "STA PS vdev_id = %d, No buffers available for null frames", h->vdev_id);
        timer_arm(h, PS_STA_TMR_INACT, PS_STA_NO_BUF_RETRY_US, 0);
        return;
    }
    /* After a failed sleep handshake the station stays awake one retry
     * period before it tries again, so that an access point that never
     * acknowledges (or a send that is always refused) does not turn the
     * check and the handshake into a loop. */
    if (h->fail_backoff) {
        // The backoff is used up by one check; the next expiry is free to start the handshake.
        h->fail_backoff = 0;
        timer_arm(h, PS_STA_TMR_INACT, PS_STA_NO_BUF_RETRY_US, 0);
        return;
    }
    // Coexistence mode counts as inactive at once, without waiting for the timeout.
    bool inactive = has(h, PS_STA_F_COEX);
    if (!inactive && inact >= ito) {
        if (uc >= PS_STA_UC_INACT_FLOOR_US && op_mac_queued(h) != 0 && ito != 0) {
            timer_arm(h, PS_STA_TMR_INACT, PS_STA_NO_BUF_RETRY_US, 0);
            return;
        }
        inactive = true;
    }
    if (inactive) {
        if (h->vdev != nullptr && h->vdev->wal_vdev_ptr != nullptr)
            (void)wal_vdev_set_param(h->vdev->wal_vdev_ptr, PS_WAL_VDEV_PARAM_49, 0);
        wlan_ps_sta_sm_post(h, PS_STA_EVT_INACTIVE, 0);
        return;
    }
    // Cannot underflow, because an idle time at or above the timeout has returned by now. The wait
    // is the longer of the two remainders: with a timeout of 50000, both idle times 20000 and a
    // floor of, say, 100000, the 30000 left is raised to 80000. The floor lengthens this wait but
    // does not veto sleep once the timeout has passed.
    uint32_t rest = ito - inact;
    if (uc < PS_STA_UC_INACT_FLOOR_US && rest < PS_STA_UC_INACT_FLOOR_US - uc)
        rest = PS_STA_UC_INACT_FLOOR_US - uc;
    timer_arm(h, PS_STA_TMR_INACT, rest, 0);
}

wlan_ps_sta_evt_fn wlan_ps_sta_sm_state_handler(uint32_t s)
{
    return s < PS_STA_NUM_STATES ? k_rows[s].event : nullptr;
}

bool sleep_awake_event_rx(wlan_ps_sta_handle *h, uint32_t event, uint32_t word)
{
    const uint32_t now = (uint32_t)now_us();
    bool md, qos_null, nodata;
    if (event == PS_STA_EVT_RX_QUEUE) {
        /* The WAL's count of frames queued for the station. */
        md = word > 1;
        qos_null = false;
        nodata = word == 0;
    } else {
        const uint32_t fc = word & 0xFFFFu;
        // For 0x00C8 this gives type 2 and subtype 0xC, a QoS Null without data; 0x0088 gives type
        // 2 and subtype 8, whose bit 2 is clear, so it counts as data.
        const uint32_t type = (fc >> 2) & 3u, sub = (fc >> 4) & 0xFu;
        md = (fc & PS_STA_FC_MORE_DATA) != 0;
        qos_null = type == 2 && sub == 0xC;
        nodata = type == 2 && (sub & 4u) != 0; /* Null, QoS Null and the CF no-data kinds */
    }
    h->last_more_data = md ? 1u : 0u;
    h->last_qos_null = qos_null ? 1u : 0u;
    if (nodata) {
        // Counts frames without data in a row, and any data frame restarts it. Such frames do not
        // refresh the activity stamps, so they cannot hold off the inactivity timeout.
        h->nodata_count++;
        if (h->nodata_count > h->nodata_max)
            h->nodata_max = h->nodata_count;
        if (h->spec_out)
            h->spec_nodata++;
    } else {
        h->nodata_count = 0;
        h->rx_count++;
        h->last_txrx_us = h->last_uc_txrx_us = now_us();
    }
    WLAN_LOG(PS_LOG_MODULE,
             PS_LOG_INFO,
             "sleep_awake_event_rx: MD=%d, pspoll_count=%d, is_qos_null:%d, nodata_count=%d",
             md ? 1u : 0u,
             h->poll_count,
             qos_null ? 1u : 0u,
             h->nodata_count);
    // The first frame after a poll is taken as its answer: the response is timed from the queueing
    // of the poll, and the wake window is stopped so that it does not report a timeout as well.
    if (has(h, PS_STA_F_POLL_OUT)) {
        h->seq.resp_us = now;
        h->seq.resp_dur_us = now - h->seq.queue_us;
        h->seq.resp_ctrl = word;
        h->flags &= ~PS_STA_F_POLL_OUT;
        h->spec_out = 0;
        timer_stop(h, PS_STA_TMR_WAKE_WIN);
    }
    if (!md)
        h->flags &= ~PS_STA_F_WAKE_REQ;
    /* A QoS data frame of a delivery-enabled category is U-APSD delivery:
     * it asks for no wake of its own. */
    const uint32_t tid = (word >> 16) & 7u;
    static const uint8_t k_tid_ac[8] = {0, 1, 1, 0, 2, 2, 3, 3};
    const bool delivery = event != PS_STA_EVT_RX_QUEUE && ((word >> 2) & 3u) == 2 && ((word >> 4) & 0x8u) != 0 &&
                          (h->null_ctrl & (1u << k_tid_ac[tid])) != 0;
    bool wake = false;
    if (!nodata) {
        wake = !delivery && must_wake(h);
        /* The receive wake threshold: this many data frames in one
         * exchange end it in a wake. */
        const uint32_t thr = h->param[PS_STA_PARAM_RX_WAKE_THRESH];
        // Applied after must_wake and able to override it: with a threshold of 2 the second data
        // frame wakes the station even in coexistence mode or for U-APSD delivery. Zero disables
        // the threshold.
        if (thr != 0 && h->rx_count >= thr)
            wake = true;
    }
    if (wake || nodata)
        WLAN_LOG(PS_LOG_MODULE,
                 PS_LOG_INFO,
                 "sleep_awake_event_rx: is_qos_null:%d, wakeup_dur=%d, nodata_cnt=%d, nodata_max_cnt=%d, flags=0x%x, "
                 "pspoll_cnt=%d ",
                 qos_null ? 1u : 0u,
                 now - h->poll_entry_us,
                 h->nodata_count,
                 h->nodata_max,
                 h->flags,
                 h->poll_count);
    return wake;
}

void wlan_ps_sta_uapsd_trigger(wlan_ps_sta_handle *h)
{
    // Bits 8 to 11 of null_ctrl hold the trigger-enabled categories, one bit each; bits 0 to 3
    // hold the delivery-enabled ones.
    const uint32_t trig = (h->null_ctrl >> 8) & 0xFu;
    const uint32_t intvl = h->param[PS_STA_PARAM_TRIG_INTVL];
    uint64_t last = 0;
    bool queued = false;
    for (uint32_t ac = 0; ac < PS_STA_ACS; ac++) {
        if (!(trig & (1u << ac)))
            continue;
        const uint64_t t = op_ac_last_us(h, ac);
        last = t > last ? t : last;
        queued = queued || op_ac_queued(h, ac) != 0;
    }
    const uint64_t now = now_us();
    if (trig != 0 && intvl != 0 && last != 0 && last + intvl > now) {
        /* Traffic on a trigger category is recent enough to have served
         * as the trigger: wait out the rest of the interval. */
        h->flags |= PS_STA_F_TRIG_ARMED | (1u << 7);
        // With an interval of 20000, last traffic at 100000 and the clock at 105000, the timer
        // gets 15000. The armed flag set above keeps evt_poll from ending the exchange meanwhile
        // and brings the expiry back to this function.
        timer_arm(h, PS_STA_TMR_DELIVERY, (uint32_t)(last + intvl - now), 0);
        return;
    }
    h->flags &= ~(PS_STA_F_TRIG_ARMED | (1u << 7));
    // Data queued on a trigger category will itself act as the trigger when sent, so no extra null
    // frame is needed. Without any trigger category nothing is sent either.
    if (trig != 0 && !queued)
        trigger_send(h);
}

void wlan_ps_sta_health_monitor_timeout(wlan_ps_sta_handle *h)
{
    WLAN_LOG(PS_LOG_MODULE,
             PS_LOG_INFO,
             "STA PS: wlan_ps_sta_health_monitor_timeout: vdev_id=%d sta_flags=0x%X",
             h->vdev_id,
             h->flags);
    h->health_done = 1;
    if (has(h, PS_STA_F_NO_DOZE) || h->peer == nullptr)
        return;
    // Checks again at a fixed period until the peer is authorised, so a missed authorisation event
    // does not keep the station out of power save for good.
    if (op_peer_state(h) != 2) {
        timer_arm(h, PS_STA_TMR_HEALTH, PS_STA_HEALTH_US, 0);
        return;
    }
    const uint32_t old = h->flags;
    h->flags |= PS_STA_F_AUTH;
    // The vote is repeated only when the flag was really new, which avoids sending the machine an
    // event that changes nothing.
    if (h->flags != old)
        wlan_ps_sta_vote(h);
}

void wlan_ps_sta_long_inactive_monitor_timeout(wlan_ps_sta_handle *h)
{
    // The timer is armed for one expiry at a time, so returning here without arming it again ends
    // the monitoring.
    if (!(h->mon_flags & PS_STA_MON_ENABLED) || h->long_inact_limit == 0)
        return;
    // An index outside the sample arrays starts again at 0, which keeps both writes below within
    // bounds.
    const uint32_t i = h->long_inact_idx < PS_STA_LONG_INACT_SAMPLES ? h->long_inact_idx : 0u;
    h->long_inact_tsf[i] = op_tsf_us(h, 0);
    h->long_inact_tx[i] = op_tx_activity(h);
    h->long_inact_idx = (uint8_t)(i + 1u);
    // With a limit of 3 the samples fill slots 0, 1 and 2; the third raises the index to 3, which
    // closes the round.
    if (h->long_inact_idx >= h->long_inact_limit) {
        /* A whole round of samples in power save: traced for the error
         * path's records, then the round starts again. */
        h->long_inact_idx = 0;
        cmnos_error_trace_record();
    }
    WLAN_LOG(PS_LOG_MODULE, PS_LOG_INFO, "wlan_ps_sta_long_inactive_monitor_timeout: start timer again");
    timer_arm(h, PS_STA_TMR_LONG_INACT, long_inact_us(h), 0);
}
