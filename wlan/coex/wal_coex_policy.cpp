/*
 * The coex policy modes' operations (see wal_coex_sched_ops.h): leaving OCS,
 * dynamic and critical OCS, the OCS update, PSP enter and exit with the
 * WLAN coex policy's PSP manager, the critical-OCS toggle and sync-OCS
 * timers that alternate the weight groups inside a mode, the WSI
 * watchdog, the pause-reason bits, beacon-miss counts and the
 * WLAN-activity bit of the coex block.
 *
 * The scheduler enters the modes; these leave or update them.  Each leave
 * runs only while no OCS transition is in progress (the first leave sets
 * the transition flag, the policy's OCS manager clears it).  The policy's
 * callbacks are optional: a missing one skips its step.  Coex owner
 * thread; the timers re-post themselves there (deferred calls 14 and 20).
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_coex_policy"

#include "chips/int/coex.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_coex.h"
#include "whal/whal_coex_reg.h"
#include "wlan/coex/wal_coex_bt.h"
#include "wlan/coex/wal_coex_gpm.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"
#include "wlan/coex/wal_coex_sched_ops.h"

// These two defaults go out together: WAL_COEX_PSP uses both as soon as either of BT's own values
// is zero.
#define WAL_COEX_PSP_MIN_DEFAULT_US 7500u
#define WAL_COEX_PSP_IDLE_DEFAULT_US 5000u
// Both ends belong to the range: levels 129 and 180 still select group 4 in wal_coex_psp_hook, 128
// and 181 do not.
#define WAL_COEX_PSP_LEVEL_LO 129u
#define WAL_COEX_PSP_LEVEL_HI 180u
#define WAL_COEX_WSI_PERIOD_US 1000000u
#define WAL_COEX_WSI_MODE_NONE 2u
#define WAL_COEX_HOLD_US 13000u
#define WAL_COEX_WLAN_ACT_BIT 5u

namespace {

// The cast keeps the low 32 bits, so the value wraps about every 71.6 minutes. Compare two stamps
// by unsigned subtraction, not by order.
uint32_t now_us(void) { return (uint32_t)plat_get_time_us(); }

// Pairs ids and priorities by position. The count comes from ids alone, so both lists must have
// the same length, and one call carries at most five pairs; longer sets are split over several
// calls.
void group_prio(std::initializer_list<uint8_t> ids, std::initializer_list<uint8_t> prios)
{
    wal_coex_send_group_prio_n((uint32_t)ids.size(), ids.begin(), prios.begin());
}

// The cast is needed where the result stands in a braced uint8_t list: the language rejects a
// narrowing from a run-time uint32_t there.
uint8_t p44(void) { return (uint8_t)wal_coex_wght_prio(44, 0); }
uint8_t p65(void) { return (uint8_t)wal_coex_wght_prio(65, 0); }

void rearm(cmnos_timer *t, uint32_t us) { (void)wal_coex_timer_start(t, us, 0); }

// Counts the valid vdev records with coex_prot set. Its callers only ask whether the count is
// zero.
uint32_t coex_prot_count(const wal_coex_dev *d)
{
    uint32_t n = 0;
    // The second bound keeps the index inside the record array even if num_vdev_recs were larger.
    for (uint32_t i = 0; i < d->num_vdev_recs && i < WAL_COEX_VDEV_RECS; i++)
        n += d->vdev[i].valid && d->vdev[i].coex_prot ? 1u : 0u;
    return n;
}

// The timer callbacks carry no state: each handler fetches the coex blocks again and checks
// whether its mode still holds, so an expiry that arrives late finds the current state.
void crit_toggle_cb(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    wal_coex_crit_ocs_toggle();
}

void syncocs_cb(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    WAL_COEX_SYNCOCS_TIMER();
}

void wsi_cb(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    WAL_COEX_WSI();
}

void ocs_hold_cb(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    wal_coex_ocs_hold_step(1);
}

}  // namespace

// Must run before any of these timers is armed or disarmed, since it gives each one its callback.
void wal_coex_policy_timers_init(void)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return;
    plat_timer_init(&d->crit_toggle_timer, crit_toggle_cb, 0);
    plat_timer_init(&d->syncocs_timer, syncocs_cb, 0);
    plat_timer_init(&d->wsi_timer, wsi_cb, 0);
    plat_timer_init(&d->ocs_hold_timer, ocs_hold_cb, 0);
    wal_coex_ocs_timer_init();
    d->ocs_hold_ms = WAL_COEX_OCS_HOLD_MS_DEFAULT;
    d->wsi_period_us = WAL_COEX_WSI_PERIOD_US;
    // WAL_COEX_EXIT_PSP takes every value other than this one, 0 included, as an entered peer, so
    // a zeroed field would not do.
    d->psp_peer = WAL_COEX_ID_NONE;
    wal_coex_cts2s_attach();
}

/* ---- leaving the OCS modes ----------------------------------------------------------------------- */

void COEX_EXIT_OCS(uint32_t reason, uint32_t arg)
{
    wal_coex_dev *d = wal_coex_dev_get();
    wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    if (d == nullptr || ivl == nullptr)
        return;
    int32_t status = 0;
    // Only the first exit of a transition stops OCS and stamps the time. A repeated call skips to
    // the priorities and the hold timer below, which are set again with the same result.
    if (d->ocs_trans == 0) {
        // Set ahead of the callback, so that a nested exit finds the transition under way and a
        // clear made during the callback is not overwritten afterwards.
        d->ocs_trans = 1;
        status = d->ops.ocs_stop != nullptr ? d->ops.ocs_stop(reason, arg) : 0;
        d->ocs_exit_us = now_us();
        d->ocs_exit_valid = 1;
        // Clears bits 0 and 2 and keeps the rest: 0x07 becomes 0x02.
        d->reason_bits = (uint8_t)(d->reason_bits & ~0x5u);
        wal_coex_cts2s_seq_reset();
    }
    // Ids 65 and 44 get their priority from the weight code's lookup instead of a constant, so
    // these two follow whatever it holds at the time of the exit.
    group_prio({26, 22, 65}, {72, 62, p65()});
    group_prio({44, 32, 28, 29}, {p44(), 96, 76, 78});
    wal_coex_ocs_hold_stop();
    ivl->ocs_dur_us = ivl->ocs_intvl_us = 0;
    if (whal_coex_log_enable_get() != 0)
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_EXIT_OCS: TranState(%u) Status(%u) Exit Reason(%u)",
                 (uint32_t)d->ocs_trans,
                 (uint32_t)status,
                 reason);
}

// Leaves dynamic OCS through the policy's OCS manager events instead of ocs_stop. It neither
// stamps the exit time nor clears the interval block's OCS duration and interval, as COEX_EXIT_OCS
// does.
void wal_coex_exit_dyn_ocs(void)
{
    wal_coex_dev *d = wal_coex_dev_get();
    wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    if (d == nullptr || ivl == nullptr)
        return;
    // Event 4 goes out before the transition flag is set and event 6 after it. Keep this order: a
    // clear of the flag made while event 6 is handled must not be overwritten. The status logged
    // below is that of event 4.
    const int32_t status = d->ops.ocs_mgr_event != nullptr ? d->ops.ocs_mgr_event(4, 0) : 0;
    d->ocs_trans = 1;
    if (d->ops.ocs_mgr_event != nullptr)
        (void)d->ops.ocs_mgr_event(6, 0);
    d->reason_bits = (uint8_t)(d->reason_bits & ~0x5u);
    group_prio({4, 62, 3}, {12, 62, 10});
    group_prio({44, 32, 28, 29, 7}, {94, 96, 76, 78, 64});
    group_prio({5, 45}, {14, 107});
    d->dyn_ocs_step = 0;
    // The weight block is no precondition here, unlike in COEX_EXIT_CRITICAL_OCS: without it only
    // the hold flag is left alone and the exit goes on.
    if (wal_coex_wght_get() != nullptr)
        wal_coex_wght_get()->hold = 0;
    wal_coex_ocs_hold_stop();
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_EXIT_OCS: OCSTransitionState(0x%x) DynOCSStatus(%u)",
             (uint32_t)d->ocs_trans,
             (uint32_t)status);
}

void COEX_EXIT_CRITICAL_OCS(void)
{
    wal_coex_dev *d = wal_coex_dev_get();
    wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    wal_coex_wght_block *wb = wal_coex_wght_get();
    if (d == nullptr || ivl == nullptr || wb == nullptr)
        return;
    int32_t status = 0;
    // As in COEX_EXIT_OCS, a transition already in progress skips the stop and the time stamp,
    // while the priorities and the requested group below are still written.
    if (d->ocs_trans == 0) {
        d->ocs_trans = 1;
        status = d->ops.ocs_stop != nullptr ? d->ops.ocs_stop(wal_coex_mac(), 0) : 0;
        d->ocs_exit_us = now_us();
        d->ocs_exit_valid = 1;
        d->reason_bits = (uint8_t)(d->reason_bits & ~0x5u);
        wal_coex_cts2s_seq_reset();
        // Ends the alternation of weight groups that wal_coex_crit_ocs_toggle keeps going by
        // re-arming this timer.
        cmnos_timer_disarm(&d->crit_toggle_timer);
        ivl->ocs_dur_us = ivl->ocs_intvl_us = 0;
    }
    if (wal_coex_mac() == 0) {
        wal_coex_mac_state *m0 = wal_coex_mac_state_get(0);
        if (m0 != nullptr)
            m0->alt_chm_req = 0;
    }
    group_prio({19, 62, 26, 65, 24}, {56, 62, 72, p65(), 194});
    group_prio({44, 32, 28, 29, 7}, {p44(), 96, 76, 78, 64});
    // Only stores the request; nothing here applies it. The toggle timers and wal_coex_psp_hook
    // apply req_group when they next hand the turn back.
    wb->req_group = 3;
    wal_mci_send_prio_config(17, 50);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_EXIT_CRITICAL_OCS: TransState(%u) Status(%u)",
             (uint32_t)d->ocs_trans,
             (uint32_t)status);
}

// Passes new OCS times to the policy and returns the low byte of its status. 0xFF means that the
// coex block is missing, a transition blocked the update or the callback itself gave -1; a missing
// callback counts as 0.
uint32_t COEX_UPDATE_OCS(uint32_t dur_us, uint32_t intvl_us, uint32_t critical)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return 0xFFu;
    int32_t status = -1;
    if (d->ocs_trans == 0)
        status = d->ops.ocs_req_update != nullptr ? d->ops.ocs_req_update(dur_us, intvl_us) : 0;
    if (whal_coex_log_enable_get() != 0) {
        if (critical)
            WLAN_LOG(WAL_COEX_LOG_MODULE,
                     WAL_COEX_LOG_INFO,
                     "COEX_UPDATE_CRITICAL_OCS: Dur(%u) Intrvl(%u) TransState(0x%x) Status(%u)",
                     dur_us,
                     intvl_us,
                     (uint32_t)d->ocs_trans,
                     (uint32_t)status);
        else
            WLAN_LOG(WAL_COEX_LOG_MODULE,
                     WAL_COEX_LOG_INFO,
                     "COEX_UPDATE_OCS: Dur(%u) Intrvl(%u) TransState(0x%x) Status(%u)",
                     dur_us,
                     intvl_us,
                     (uint32_t)d->ocs_trans,
                     (uint32_t)status);
    }
    // The mask turns the -1 of a blocked update into 0xFF, the same value the null check returns.
    return (uint32_t)status & 0xFFu;
}

/* ---- PSP ------------------------------------------------------------------------------------- */

void WAL_COEX_EXIT_PSP(uint32_t reason)
{
    wal_coex_dev *d = wal_coex_dev_get();
    wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    if (d == nullptr || ivl == nullptr)
        return;
    // Done ahead of the peer check, so the callbacks are given 0 even when no peer is entered or
    // an exit is already running.
    if (d->ops.register_txrx_cbs != nullptr)
        d->ops.register_txrx_cbs(0);
    if (d->psp_peer != WAL_COEX_ID_NONE) {
        if ((d->wlan_flags & WAL_COEX_WF_PSP_EXIT) == 0) {
            // Must be set before psp_vdev_enable: a nested call then takes the log-only branch
            // instead of calling the policy again without end.
            d->wlan_flags |= WAL_COEX_WF_PSP_EXIT;
            group_prio({44, 32}, {94, 96});
            /* The policy may re-enter here (its PSP manager reports the
             * exit): the in-progress bit answers that call. */
            if (d->ops.psp_vdev_enable != nullptr)
                d->ops.psp_vdev_enable(d->psp_peer, 0);
            // The peer is forgotten before the in-progress bit drops, so there is no moment with
            // the bit clear and the old peer still set. A later exit then reports
            // WAL_COEX_ERR_PSP_NO_PEER.
            d->psp_peer = WAL_COEX_ID_NONE;
            ivl->flags &= ~0x1u;
            d->wlan_flags &= ~WAL_COEX_WF_PSP_EXIT;
        } else {
            WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "WAL_COEX_EXIT_PSP: Exit PSP is already in progress");
        }
    } else {
        wal_coex_err_set(WAL_COEX_ACC_MNGR, WAL_COEX_ERR_PSP_NO_PEER);
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_EXIT_PSP: Error(0x%x) TX_SEND_BURST enabled (0x%x), reason:%u",
             wal_coex_err_take(WAL_COEX_ACC_MNGR, 0),
             0u,
             reason);
}

// Refreshes the PSP manager's parameters from BT's timing, and only while the policy reports a
// nonzero PSP state. Without either callback it just logs.
void WAL_COEX_PSP(void)
{
    wal_coex_dev *d = wal_coex_dev_get();
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (d == nullptr || bt == nullptr)
        return;
    if (d->ops.psp_get_state != nullptr && d->ops.psp_get_state() != 0 && d->ops.psp_set_params != nullptr) {
        // Both values must be known, as they are used as a pair: a minimum interval of 20000 with
        // an idle time of 0 yields 7500 and 5000, not 20000 and 5000.
        if (bt->min_interval != 0 && bt->bt_idle_us != 0) {
            d->ops.psp_set_params(bt->min_interval, bt->bt_idle_us, 1);
        } else {
            wal_coex_err_set(WAL_COEX_ACC_MNGR, WAL_COEX_ERR_PSP_DEFAULTS);
            d->ops.psp_set_params(WAL_COEX_PSP_MIN_DEFAULT_US, WAL_COEX_PSP_IDLE_DEFAULT_US, 1);
        }
    }
    if (whal_coex_log_enable_get() != 0)
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WAL_COEX_PSP: MinInterval(%u) BtIdleTime(%u)",
                 bt->min_interval,
                 bt->bt_idle_us);
}

// Kind 0 only stores a value; kind 1 switches the weights for PSP on or off by bit 0 of value;
// other kinds change nothing.
void wal_coex_psp_hook(uint32_t kind, uint32_t value)
{
    wal_coex_dev *d = wal_coex_dev_get();
    const wal_coex_wght_block *wb = wal_coex_wght_get();
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (d == nullptr || wb == nullptr || bt == nullptr)
        return;
    if (kind == 0) {
        d->psp_value = value;
        return;
    }
    if (kind != 1)
        return;
    // Only bit 0 is replaced, the other bits of psp_word stay: a word of 6 with value 3 becomes 7.
    d->psp_word = (d->psp_word & ~1u) | (value & 1u);
    // Switching off returns to the group requested outside PSP, which the on path below leaves
    // untouched in req_group.
    if ((value & 1u) == 0) {
        wal_coex_weight_group_apply(wb->req_group, 12);
        return;
    }
    uint32_t group;
    // The level is tested first, so level 150 gives group 4 even when count[8] is nonzero. Outside
    // the range that count decides between groups 6 and 7.
    if (d->psp_level >= WAL_COEX_PSP_LEVEL_LO && d->psp_level <= WAL_COEX_PSP_LEVEL_HI)
        group = 4;
    else if (bt->count[8] != 0)
        group = 6;
    else
        group = 7;
    wal_coex_weight_group_apply(group, 11);
}

void wal_coex_psp_wait(uint32_t flag)
{
    wal_coex_wght_block *wb = wal_coex_wght_get();
    if (wb == nullptr)
        return;
    // Stored before the apply, so the current group is applied with the new flag in place. The
    // apply runs on each call, even when the flag does not change.
    wb->psp_wait = (uint8_t)(flag != 0);
    wal_coex_weight_group_apply(wb->cur_group, 10);
}

/* ---- toggle timers ------------------------------------------------------------------------------ */

void wal_coex_crit_ocs_toggle(void)
{
    wal_coex_dev *d = wal_coex_dev_get();
    const wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    const wal_coex_wght_block *wb = wal_coex_wght_get();
    // The defer test stands last, so nothing is posted while a block is missing. When it returns
    // true the call has been handed to the owner thread, and going on here would run the toggle
    // twice.
    if (d == nullptr || ivl == nullptr || wb == nullptr || wal_coex_defer(WAL_COEX_DC_CRIT_TOGGLE, 0, 0, 0))
        return;
    // Returning without re-arming is what ends the alternation once the policy has left critical
    // OCS or btsm_state is neither 0 nor 2.
    if (d->coex_policy_state != WAL_COEX_POLICY_CRIT_OCS || (ivl->btsm_state != 0 && ivl->btsm_state != 2))
        return;
    // The current group tells whose turn it is: up to group2 is WLAN's, above it BT's. No separate
    // turn flag exists, so a group applied elsewhere also changes the next step.
    if (wb->cur_group <= wb->group2) {
        /* WLAN's turn ends: BT's requested group for the rest. */
        wal_coex_weight_group_apply(wb->req_group, 28);
        // toggle1_us is the whole cycle and toggle2_us WLAN's part; BT gets the difference in
        // whole milliseconds: 60500 and 20000 leave 40500, armed as 40000. The test also prevents
        // an unsigned wrap; when it fails the timer is not armed and BT's group stays.
        if (ivl->toggle1_us > ivl->toggle2_us)
            rearm(&d->crit_toggle_timer, (ivl->toggle1_us - ivl->toggle2_us) / 1000u * 1000u);
    } else {
        // With a protected vdev present, reason bit 0 is dropped before WLAN's group is applied,
        // so that the apply already runs without it.
        if (coex_prot_count(d) != 0 && (d->reason_bits & 1u) != 0)
            d->reason_bits = (uint8_t)(d->reason_bits & ~1u);
        wal_coex_weight_group_apply(wb->group2, 27);
        rearm(&d->crit_toggle_timer, ivl->toggle2_us / 1000u * 1000u);
    }
}

// One switch per arming: it hands the turn over in one direction and never re-arms, unlike the
// critical-OCS toggle. syncocs_result keeps the direction taken, 1 for group2 and 2 for the
// requested group.
void WAL_COEX_SYNCOCS_TIMER(void)
{
    wal_coex_dev *d = wal_coex_dev_get();
    wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    const wal_coex_wght_block *wb = wal_coex_wght_get();
    if (d == nullptr || ivl == nullptr || wb == nullptr || wal_coex_defer(WAL_COEX_DC_SYNCOCS, 0, 0, 0))
        return;
    if (d->coex_policy_state != WAL_COEX_POLICY_PSP_SYNC || (ivl->btsm_state != 0 && ivl->btsm_state != 2))
        return;
    if (wb->cur_group > wb->group2) {
        wal_coex_weight_group_apply(wb->group2, 27);
        cmnos_timer_disarm(&d->syncocs_timer);
        WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "WAL_COEX_SYNCOCS_TIMER: Incorrect bt_dur %d", 0u);
        ivl->syncocs_result = 1;
    } else {
        wal_coex_weight_group_apply(wb->req_group, 28);
        cmnos_timer_disarm(&d->syncocs_timer);
        ivl->syncocs_result = 2;
    }
}

/* ---- WSI ---------------------------------------------------------------------------------------- */

void WAL_COEX_WSI_TMR(uint32_t enable)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return;
    // Enabling an enabled timer starts it again with the stored period, while a disable touches
    // the timer only if it was enabled.
    if (enable != 0) {
        (void)wal_coex_timer_start(&d->wsi_timer, d->wsi_period_us, 1);
    } else if (d->wsi_enabled != 0) {
        cmnos_timer_disarm(&d->wsi_timer);
    }
    d->wsi_enabled = (uint8_t)(enable != 0);
    WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "WAL_COEX_WSI_TMR: enable(%u)", (uint32_t)d->wsi_enabled);
}

void WAL_COEX_WSI(void)
{
    const uint32_t mode = whal_coex_wsi_mode_get();
    if (mode != WAL_COEX_WSI_MODE_NONE && wal_coex_mac() == 0) {
        // The vote keeps the coex MAC awake during the check and must be withdrawn with the same
        // MAC and reason afterwards, or the MAC could not sleep. A refused vote does not stop the
        // check; mode 1 is told through its argument.
        const int32_t vote = WAL_COEX_SLEEP(1, 0, 8, 21);
        if (mode == 0) {
            // Set before the check and regardless of its outcome: the bit in the log tells which
            // check ran, not that it failed.
            wal_coex_err_set(WAL_COEX_ACC_MNGR, WAL_COEX_ERR_WSI0);
            (void)whal_coex_wsi_check_mode0();
        } else {
            wal_coex_err_set(WAL_COEX_ACC_MNGR, WAL_COEX_ERR_WSI1);
            (void)whal_coex_wsi_check_mode1(vote == 0 ? 1u : 0u);
        }
        (void)WAL_COEX_SLEEP(0, 0, 8, 21);
    }
    WLAN_LOG(
        WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "WAL_COEX_WSI: Error(0x%x)", wal_coex_err_take(WAL_COEX_ACC_MNGR, 0));
}

/* ---- small state operations ----------------------------------------------------------------------- */

void wal_coex_pause_reason_set(uint32_t set, uint32_t bits)
{
    wal_coex_dev *d = wal_coex_dev_get();
    const wal_coex_wght_block *wb = wal_coex_wght_get();
    if (d == nullptr || wb == nullptr)
        return;
    const uint8_t old = d->pause_reason;
    // With old 0x05 and bits 0x04, a clear gives 0x01 and the weights are applied again; a set
    // gives 0x05 once more and nothing is applied.
    d->pause_reason = set != 0 ? (uint8_t)(old | bits) : (uint8_t)(old & ~bits);
    if (d->pause_reason != old)
        wal_coex_weight_group_apply(wb->cur_group, 19);
}

// Returns 13000 microseconds or all ones for no hold value. The index test comes before the record
// is read, so an out-of-range vdev is answered with all ones as well.
uint32_t wal_coex_vdev_hold_duration(uint32_t vdev)
{
    const wal_coex_dev *d = wal_coex_dev_get();
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (d == nullptr || bt == nullptr || vdev >= WAL_COEX_VDEV_RECS || wal_coex_mac() != 0 ||
        d->vdev[vdev].mac_id != 0 || d->coex_policy_state != WAL_COEX_POLICY_CRIT_OCS)
        return 0xFFFFFFFFu;
    // Equal A2DP counts, such as 1 and 1, give all ones; 2 against a high count of 1 gives 13000.
    return bt->count[WAL_COEX_PROF_A2DP] == bt->high[WAL_COEX_PROF_A2DP] ? 0xFFFFFFFFu : WAL_COEX_HOLD_US;
}

void wal_coex_bmiss_count_set(uint32_t opmode, uint32_t count1, uint32_t count2)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return;
    for (uint32_t i = 0; i < d->num_vdev_recs && i < WAL_COEX_VDEV_RECS; i++) {
        const wal_coex_vdev_rec &v = d->vdev[i];
        // Two zero counts lift the opmode filter, so a reset reaches every valid band 0 record,
        // whichever opmode the counts were set for.
        if (!v.valid || v.band != 0 || (v.opmode != opmode && (count1 != 0 || count2 != 0)))
            continue;
        if (d->ops.set_bmiss_count != nullptr) {
            d->ops.set_bmiss_count(v.vdev_byte, 1, count1);
            d->ops.set_bmiss_count(v.vdev_byte, 2, count2);
        }
    }
    // Tells whether the last request was nonzero, not whether a vdev matched or the callback was
    // there.
    d->bmiss_applied = (uint8_t)(count1 != 0 || count2 != 0);
}

void wal_coex_wlan_act_reg_update(void)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return;
    const bool on = d->last_policy == 2 && d->mac[0].wlan_state != 0;
    // Compares with the bit last written, so the register and the configuration copy are touched
    // only on a change.
    if ((d->wlan_act_bit != 0) == on)
        return;
    d->wlan_act_bit = on ? 1u : 0u;
    /* The register is BMH's secondary enable: its copy in the MAC coex
     * layer's configuration follows, so that a later restore keeps it. */
    whal_coex_reg_put(WHAL_BMH_SEC_EN, WAL_COEX_WLAN_ACT_BIT, on);
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    if (cfg != nullptr)
        cfg->bmh_mask[WHAL_COEX_BMH_SEC] =
            on ? cfg->bmh_mask[WHAL_COEX_BMH_SEC] | whal_coex_bit(WAL_COEX_WLAN_ACT_BIT)
               : cfg->bmh_mask[WHAL_COEX_BMH_SEC] & ~whal_coex_bit(WAL_COEX_WLAN_ACT_BIT);
}

/* ---- OCS-hold timer ----------------------------------------------------------------------------- */

void wal_coex_ocs_hold_start(void)
{
    wal_coex_dev *d = wal_coex_dev_get();
    // A running hold is not extended: a second start leaves its remaining time as it is.
    if (d == nullptr || d->ocs_hold_running)
        return;
    // Must precede the step, which arms the timer only while this is set. If the step is posted to
    // the owner thread and a stop comes first, the flag is clear again and the posted step arms
    // nothing.
    d->ocs_hold_running = 1;
    d->ocs_hold_done = 0;
    wal_coex_ocs_hold_step(0);
}

void wal_coex_ocs_hold_step(uint32_t expiry)
{
    wal_coex_dev *d = wal_coex_dev_get();
    // The expiry argument is posted along, reduced to 0 or 1, so that the owner thread takes the
    // same branch as this call would have.
    if (d == nullptr || wal_coex_defer(WAL_COEX_DC_OCS_HOLD, expiry != 0 ? 1u : 0u, 0, 0))
        return;
    if (expiry != 0)
        wal_coex_ocs_hold_expiry();
    else if (d->ocs_hold_running)
        rearm(&d->ocs_hold_timer, d->ocs_hold_ms * 1000u);
}

// May be called with no hold running, as the OCS exits do. It also clears the done flag, so the
// result of an earlier hold is lost.
void wal_coex_ocs_hold_stop(void)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return;
    cmnos_timer_disarm(&d->ocs_hold_timer);
    d->ocs_hold_running = 0;
    d->ocs_hold_done = 0;
}

void wal_coex_ocs_hold_expiry(void)
{
    wal_coex_dev *d = wal_coex_dev_get();
    wal_coex_wght_block *wb = wal_coex_wght_get();
    if (d == nullptr || wb == nullptr)
        return;
    // The hold has an effect only if group 6 is still in force: it moves to group 3 and reports
    // done. With another group the expiry just ends the hold and ocs_hold_done stays 0.
    if (wb->cur_group == 6) {
        // Released before group 3 is applied below, so that the apply runs with the hold already
        // off.
        wb->hold = 0;
        if (coex_prot_count(d) != 0 && (d->reason_bits & 1u) != 0)
            d->reason_bits = (uint8_t)(d->reason_bits & ~1u);
        d->ocs_hold_running = 0;
        wal_coex_err_set(WAL_COEX_ACC_MNGR, WAL_COEX_ERR_OCS_HOLD);
        wal_coex_weight_group_apply(3, 24);
        d->ocs_hold_done = 1;
    }
    d->ocs_hold_running = 0;
}
