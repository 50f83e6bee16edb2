/*
 * The coex scheduler (see wal_coex_sched_ops.h): each pass takes the algorithm
 * the selection chose, leaves the previous mode when it changed, works out
 * the next BT or WLAN interval (free run, PSP, CTS-to-self, OCS shaping or
 * interval weighting), tells BT the new policy and starts the interval in
 * the coex hardware with its timer.  The interval timer's expiry raises
 * the manager's interval stimulus, which runs the next pass.
 *
 * T2BT and the BT busy time read the BT schedule entries that the MAC
 * coex layer's scheduling interrupt leaves in its buffer; an entry is used
 * only when its start lies within 40 ms of now, before its end, and its end
 * is still to come, so a stale or garbled entry is never a wait.
 *
 * Coex owner thread only.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_coex_sched"

#include "wlan/coex/wal_coex_sched_ops.h"

#include <cstring>

#include "chips/int/coex.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_bt.h"
#include "wlan/coex/wal_coex_gpm.h"
#include "wlan/coex/wal_coex_le.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"

#define WAL_COEX_REASON_BT 3u
#define WAL_COEX_REASON_WLAN 4u
#define WAL_COEX_REASON_FIXED 5u
#define WAL_COEX_REASON_KIND5 11u
#define WAL_COEX_FIXED_WLAN_US 15000u
#define WAL_COEX_OCS_FAIL_BT_US 10000u
// The limit itself belongs to the short side: a wait of exactly 310 us takes the CTS-to-self
// branch of psp_step, and only 311 us or more takes the other.
#define WAL_COEX_PSP_T2BT_MIN_US 310u
#define WAL_COEX_PSP_CTS2S_BASE_US 2000u
#define WAL_COEX_PSP_CTS2S_MAX_US 32000u
#define WAL_COEX_PSP_SPAN_US 5000u
#define WAL_COEX_FTM_WLAN_US 30000u
#define WAL_COEX_FTM_BT_RUN_US 970000u
#define WAL_COEX_WEIGHT_IDLE_US 7500u
#define WAL_COEX_P2P_SHIFT_US 15000u
#define WAL_COEX_PAUSE_LESS_US 5000u
#define WAL_COEX_SLOT_GUARD_WINDOW_US 2500u
#define WAL_COEX_SLOT_GUARD_EN2_US 1500u
#define WAL_COEX_SLOT_GUARD_GAP_US 625u
#define WAL_COEX_SLOT_GUARD_MAX_US 4999u
#define WAL_COEX_SLOT_GUARD_CLASS 4u
#define WAL_COEX_TRAF_BUSY_PCT 10u
#define WAL_COEX_TRAF_PERIOD_US 100000u
#define WAL_COEX_OCS_VOICE_CAP_US 30000u
#define WAL_COEX_OCS_KIND23_CAP_US 80000u
#define WAL_COEX_OCS_DEFAULT_MS 30u
#define WAL_COEX_BT_SCHED_MAX 16u

namespace {

/* The BT priority threshold of each traffic class. */
constexpr uint8_t k_class_thr[8] = {2, 54, 66, 92, 108, 125, 220, 254};

// Rows are keyed by kind and level. Lengths are whole milliseconds in a byte, so no row can hold
// more than 255 ms; shape() turns them into microseconds.
struct ocs_row {
    uint8_t kind, level;
    int8_t max_load;
    uint8_t dur_ms, wlan_ms;
};
// The first row that matches is used, and a pair with no row gets the 30 ms default for both
// lengths. Kind 2 at level 3 reads 85 ms and 22 ms; shape() then cuts the 85 ms to its 80 ms cap,
// so without forced values the interval becomes 80000 + 22000 = 102000 us.
constexpr ocs_row k_ocs_rows[] = {
    {1, 0, 100, 30, 40},
    {1, 1, 100, 30, 40},
    {1, 2, 100, 30, 40},
    {1, 3, 100, 30, 40},
    {2, 0, 100, 30, 40},
    {2, 1, 100, 30, 70},
    {2, 2, 100, 40, 30},
    {2, 3, 100, 85, 22},
};

// Counts every call of the pass, including those that return early because some state is not there
// yet.
uint32_t g_requests;
/* The BT link priority switch: the last zero-ness of the kind-16 count and
 * the last link-activity flag. */
uint8_t g_kind16_nz, g_link_act;

uint32_t now_us(void) { return (uint32_t)plat_get_time_us(); }
uint32_t tsf_now(void) { return hwio_read(CXC_TSF); }
uint32_t min_u(uint32_t a, uint32_t b) { return a < b ? a : b; }

bool is_ocs(uint32_t a) { return a == 4 || a == 7 || a == 10; }

/* The valid entries of the MAC coex layer's schedule buffer (0 when MCI
 * scheduling information is off). */
uint32_t sched_entries(wal_coex_bt_sched *out)
{
    const whal_mci_state *st = whal_mci_state_get();
    if (st == nullptr || st->sched_buf == nullptr)
        return 0;
    // The callers' arrays hold 16 entries, so the count reported by the MCI state is cut to that
    // before anything is copied.
    const uint32_t n = min_u(st->sched_valid, WAL_COEX_BT_SCHED_MAX);
    for (uint32_t i = 0; i < n; i++) {
        // Each entry is four little-endian words, put together byte by byte, so neither the
        // buffer's alignment nor the CPU's byte order matters.
        const uint8_t *e = st->sched_buf + 16u * i;
        uint32_t w[4];
        for (uint32_t k = 0; k < 4; k++)
            w[k] = e[4 * k] | (uint32_t)e[4 * k + 1] << 8 | (uint32_t)e[4 * k + 2] << 16 | (uint32_t)e[4 * k + 3] << 24;
        // The words fill the entry in member order, so the order of members in wal_coex_bt_sched
        // has to follow the layout of the buffer.
        out[i] = {w[0], w[1], w[2], w[3]};
    }
    return n;
}

bool sched_info_on(void)
{
    const whal_mci_state *st = whal_mci_state_get();
    return st != nullptr && st->sched_buf != nullptr;
}

/* An entry counts when it ends after now, starts within the window either
 * side of now, starts before it ends and is above the threshold.  Times
 * are TSF words: differences are taken modulo 2^32. */
bool qualifies(const wal_coex_bt_sched &e, uint32_t now, uint32_t thr)
{
    // The signed view of the difference keeps the order right across a wrap of the clock: with now
    // at 0xFFFFFF00 and an end at 0x00000100 the difference is 0x200, so the end is still 512 us
    // ahead.
    const int32_t to_end = (int32_t)(e.end_us - now);
    const int32_t to_start = (int32_t)(e.start_us - now);
    const int32_t len = (int32_t)(e.end_us - e.start_us);
    if (to_end <= 0 || len <= 0)
        return false;
    // Both edges of the window are inclusive. An entry that has already begun passes with a
    // negative distance, which is how the callers see that BT is on the air now.
    if (to_start > (int32_t)WAL_COEX_T2BT_WINDOW_US || to_start < -(int32_t)WAL_COEX_T2BT_WINDOW_US)
        return false;
    // The priority must be strictly above the threshold, so even a threshold of 0, as classes of 8
    // and more get, drops entries of priority 0.
    return WAL_COEX_BT_SCHED_PRIO(e.info) > thr;
}

/* The qualifying entries sorted by start (insertion). */
uint32_t gather(uint32_t now, uint32_t thr, wal_coex_bt_sched *q)
{
    // The caller's q needs room for the same 16 entries, since all of them may qualify.
    wal_coex_bt_sched all[WAL_COEX_BT_SCHED_MAX];
    const uint32_t n = sched_entries(all);
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (!qualifies(all[i], now, thr))
            continue;
        uint32_t j = m++;
        // Signed differences order the starts correctly here because every qualifying start lies
        // within the window around now. The strict comparison leaves entries with equal starts in
        // buffer order.
        while (j > 0 && (int32_t)(q[j - 1].start_us - all[i].start_us) > 0) {
            q[j] = q[j - 1];
            j--;
        }
        q[j] = all[i];
    }
    return m;
}

// While this holds, classes 0 and 1 bypass the schedule entries in COEX_GET_T2BT and
// wal_coex_bt_busy_remaining. It tests a different LE mode from the streaming one that
// le_audio_served looks for.
bool le_audio_setup(void)
{
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    return bt != nullptr && bt->le_mode == 1;
}

// A time that has passed, or is exactly now, gives 0 rather than a huge unsigned number.
uint32_t until(uint32_t t, uint32_t now)
{
    const int32_t d = (int32_t)(t - now);
    return d > 0 ? (uint32_t)d : 0u;
}

void group_prio(std::initializer_list<uint8_t> ids, std::initializer_list<uint8_t> prios)
{
    // Ids and priorities pair up by position and the count comes from ids alone, so both lists
    // must have the same length. The arrays behind the lists live only until the caller's
    // statement ends.
    wal_coex_send_group_prio_n((uint32_t)ids.size(), ids.begin(), prios.begin());
}

/* ---- mode changes ------------------------------------------------------------------------ */

void leave_old_mode(wal_coex_dev *d, wal_coex_intvl_state *ivl, uint32_t algo)
{
    // The policy state still names the algorithm of the previous full pass here, because the pass
    // overwrites it only after the new algorithm's step has run.
    const uint8_t ps = d->coex_policy_state;
    // This follows the reported CTS-to-self state and not a change of algorithm, so a period that
    // went idle is started again by the next full pass under algorithm 3 or 5.
    if (d->ops.cts2s_is_idle != nullptr) {
        const bool idle = d->ops.cts2s_is_idle() != 0;
        if ((algo == 3 || algo == 5) && idle)
            wal_coex_cts2s_period_start();
        else if (algo != 3 && algo != 5 && !idle)
            wal_coex_cts2s_period_end(0);
    }
    // PSP too is compared with its reported state on every full pass. Without the hook it counts
    // as inactive, so algorithm 2 then goes through the entry steps each time.
    const bool psp_active = d->ops.psp_get_state != nullptr && d->ops.psp_get_state() != 0;
    if (psp_active && algo != 2) {
        WAL_COEX_EXIT_PSP(algo);
    } else if (algo == 2 && !psp_active) {
        if (d->ops.register_txrx_cbs != nullptr)
            d->ops.register_txrx_cbs(1);
        // A peer found earlier is kept; a candidate is looked up only when none is recorded, and
        // its vdev is enabled just at that moment.
        if (d->psp_peer == WAL_COEX_ID_NONE) {
            d->psp_peer = (uint8_t)wal_coex_psp_candidate();
            if (d->psp_peer != WAL_COEX_ID_NONE && d->ops.psp_vdev_enable != nullptr)
                d->ops.psp_vdev_enable(d->psp_peer, 1);
        }
        // Having no peer is recorded as an error but does not stop the entry. The error is set
        // before the log line below so that the line reports it.
        if (d->psp_peer == WAL_COEX_ID_NONE)
            wal_coex_err_set(WAL_COEX_ACC_MNGR, WAL_COEX_ERR_PSP_FULL);
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WAL_COEX_ENTER_PSP: Error(0x%x) TX_SEND_BURST disabled (0x%x)",
                 wal_coex_err_take(WAL_COEX_ACC_MNGR, 0),
                 0u);
        d->coex_flags &= ~0x8u;
        WAL_COEX_PSP();
    }
    // What follows undoes the old mode once, on a real change of algorithm; the steps above have
    // to run even when the algorithm stays the same.
    if (algo == ps)
        return;
    if (ps == WAL_COEX_POLICY_OCS) {
        COEX_EXIT_OCS(algo, 0);
        // Clearing the remembered pair keeps the values of the OCS run just left from being taken
        // for a running one when ocs_step compares pairs later.
        ivl->ocs_dur_us = ivl->ocs_intvl_us = 0;
    } else if (ps == WAL_COEX_POLICY_DYN_OCS) {
        wal_coex_exit_dyn_ocs();
    } else if (ps == WAL_COEX_POLICY_CRIT_OCS) {
        COEX_EXIT_CRITICAL_OCS();
        ivl->ocs_dur_us = ivl->ocs_intvl_us = 0;
    } else if (ps == 0 && algo != 0) {
        // Leaving the free run puts ids 32 and 28 back to 96 and 76, the values
        // le_audio_prio_switch uses when it lowers them, while id 44 takes its value from the
        // weight lookup.
        group_prio({44, 32, 28}, {(uint8_t)wal_coex_wght_prio(44, 0), 96, 76});
    }
}

/* ---- per-algorithm steps ------------------------------------------------------------------ */

uint32_t freerun_ftm(wal_coex_intvl_state *ivl)
{
    // The lengths start at zero because the call returns without writing them when the device or
    // interval state is absent.
    uint32_t wlan = 0, btl = 0;
    const uint32_t kind = COEX_TRF_FREERUN_FTM(1, 1, &wlan, &btl);
    ivl->next_wlan_us = wlan;
    ivl->next_bt_us = btl;
    return kind;
}

/* LE audio streaming is served in the free run: the request asks for it,
 * the LE-audio mode is 3 and BT's LE state streams. */
bool le_audio_served(const wal_coex_dev *d, const wal_coex_mac_state *ms)
{
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    return bt != nullptr && (ms->req_flags & WAL_COEX_REQ_LE_AUDIO) != 0 && d->le_audio_mode == 3 &&
           bt->le_mode == WAL_COEX_LE_MODE_STREAM;
}

/* The free run alternates: a WLAN interval after a BT interval, else a
 * BT interval.  Inside the base interval WLAN keeps its share (the BT
 * interval is the rest); without a share each interval is the base.
 * Served LE audio takes its lengths from BT's budget value. */
uint32_t freerun(const wal_coex_dev *d, const wal_coex_mac_state *ms, wal_coex_intvl_state *ivl)
{
    const uint32_t base = ivl->base_intvl_us;
    uint32_t wlan = base, btl = base;
    if (le_audio_served(d, ms)) {
        // Both lengths come from the budget table here, so the base interval and the WLAN share
        // play no part while LE audio is served.
        wal_coex_freerun_budget(wal_coex_bt_query(WAL_COEX_PROF_A2DP, 13, 0), &wlan, &btl);
    } else if (ivl->wlan_share != 0 && ivl->wlan_share < base) {
        // With a base of 100000 us and a share of 40000 us, WLAN gets 40000 and BT 60000. A share
        // equal to or above the base is ignored, which keeps the subtraction below from reaching
        // zero or wrapping.
        wlan = ivl->wlan_share;
        btl = base - ivl->wlan_share;
    }
    ivl->next_wlan_us = wlan;
    ivl->next_bt_us = btl;
    // State 1 is set by start_bt, so it means that a BT interval came last. Any other state,
    // including the 0 that ocs_step leaves, makes the free run begin with BT.
    const uint32_t kind = ivl->btsm_state == 1 ? WAL_COEX_KIND_WLAN : WAL_COEX_KIND_BT;
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_TRF_FREERUN: NextIntvl(%u) SchedIntvl(%u) AllocatedBtIntervals(%u) BtIntervalCnt(%u) "
             "AllocatedWlanIntervals(%u) WlanIntervalCnt(%u)",
             kind,
             kind == WAL_COEX_KIND_BT ? btl : wlan,
             1u,
             (uint32_t)ivl->bt_count,
             1u,
             (uint32_t)ivl->wlan_count);
    return kind;
}

// Chooses between two ways of serving BT by the wait until its next entry. A wait above 310 us
// yields a BT interval as long as the coming busy stretch; a shorter wait, or no entry at all,
// yields a CTS-to-self request and no interval.
uint32_t psp_step(wal_coex_dev *d, wal_coex_intvl_state *ivl, uint32_t cls)
{
    const uint32_t now = tsf_now();
    const uint32_t t2bt = COEX_GET_T2BT(now, cls, nullptr);
    uint32_t kind = WAL_COEX_KIND_NONE;
    uint32_t len = 0;
    if (t2bt != WAL_COEX_NONE_US && t2bt > WAL_COEX_PSP_T2BT_MIN_US) {
        const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
        const uint32_t win = bt != nullptr ? bt->period_us : 0u;
        // Idle gaps up to the BT period less 310 us are bridged, so neighbouring entries count as
        // one busy stretch. A period of 2500 us bridges gaps up to 2190 us; a period of 310 us or
        // less bridges none, and the test avoids an unsigned wrap.
        const uint32_t gap = win > WAL_COEX_PSP_T2BT_MIN_US ? win - WAL_COEX_PSP_T2BT_MIN_US : 0u;
        // The base interval caps the stretch, so a dense BT schedule cannot stretch one interval
        // beyond it.
        len = min_u(wal_coex_bt_busy_remaining(now, cls, gap), ivl->base_intvl_us);
        if (d->ops.psp_stop != nullptr)
            d->ops.psp_stop(len);
        ivl->next_bt_us = len;
        // A length of zero must not start a BT interval, since its timer would be armed with zero.
        kind = len != 0 ? WAL_COEX_KIND_BT : WAL_COEX_KIND_NONE;
    } else {
        const uint32_t rem = wal_coex_bt_busy_remaining(now, cls, 0);
        // The request ends 2000 us after the remaining busy time, and at most 32000 us from now:
        // 3000 us still busy gives now + 5000, while 31000 us gives now + 32000.
        len = min_u(WAL_COEX_PSP_CTS2S_BASE_US + rem, WAL_COEX_PSP_CTS2S_MAX_US);
        // Any nonzero answer counts as failure, also the 3 returned when no hook is installed. It
        // is only recorded, and the step still returns no interval.
        if (wal_coex_cts2s_schedule_req(WAL_COEX_PSP_SPAN_US, now + len) != 0)
            wal_coex_err_set(WAL_COEX_ACC_MNGR, WAL_COEX_ERR_PSP_CTS2S);
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_TRF_SHAPE_PSP: Error(0x%x) NextInterval(%u) wght(%u) IntrvalDur(%u) BtTriggerRecieved(%u) "
             "IS_PSP_ALG_WLAN_CRITICAL(%u)",
             0u,
             kind,
             (uint32_t)wal_coex_wght_get()->cur_group,
             len,
             0u,
             0u);
    return kind;
}

uint32_t cts2_step(wal_coex_intvl_state *ivl)
{
    // The kind goes in and comes back through the same variable, so the value stored after the
    // call is what the next pass hands in.
    uint32_t kind = ivl->bt_kind, delay = 0, wlan = 0, btl = 0;
    const uint32_t r = WAL_COEX_TRF_CTS2(&kind, ivl->prev_bt_kind, &delay, &wlan, &btl);
    ivl->bt_kind = (uint8_t)kind;
    if (r == 1) {
        /* A CTS-to-self protects the next BT period: the WLAN interval
         * runs to that period's end, whose expiry plans the next one. */
        ivl->cts2_us = delay;
        // Without a WLAN length there is nothing to time, so no interval is started and the
        // current timer is left as it is.
        if (wlan == 0)
            return WAL_COEX_KIND_NONE;
        ivl->next_wlan_us = wlan;
        ivl->next_bt_us = 0;
        return WAL_COEX_KIND_WLAN;
    }
    ivl->next_wlan_us = wlan != 0 ? wlan : ivl->base_intvl_us;
    ivl->next_bt_us = btl;
    // BT is chosen only with a nonzero length, so this step cannot start a BT interval whose timer
    // is armed with zero. Every other result falls back to WLAN, which has at least the base
    // interval as its length.
    return r == 2 && btl != 0 ? WAL_COEX_KIND_BT : WAL_COEX_KIND_WLAN;
}

// Works out the duration and interval pair, then either refreshes a running OCS whose pair is
// unchanged or starts OCS anew. Success returns no interval, as OCS then does the timing; a failed
// update or start returns a short BT interval instead.
uint32_t ocs_step(wal_coex_dev *d, wal_coex_mac_state *ms, wal_coex_intvl_state *ivl, uint32_t algo, bool new_algo)
{
    // shape() leaves its outputs untouched when state is absent, so they need defined values here.
    uint32_t dur = 0, intvl = 0;
    if (algo == 4)
        wal_coex_traffic_shape_ocs(ms, &dur, &intvl);
    else
        wal_coex_traffic_shape_ocs_pause(ms, &dur, &intvl);
    ivl->new_ocs_dur_us = dur;
    ivl->new_ocs_intvl_us = intvl;
    const bool new_pair = dur != ivl->ocs_dur_us || intvl != ivl->ocs_intvl_us;
    // A pair that differs in either value, or a change of algorithm, goes on to a full start
    // below.
    if (!new_pair && !new_algo) {
        // Only algorithm 4 refreshes the running OCS. When the refresh is refused, OCS is left and
        // BT gets 10 ms, after which the timer leads to another pass.
        if (algo == 4 && COEX_UPDATE_OCS(dur, intvl, 0) != 0) {
            COEX_EXIT_OCS(0, 0);
            ivl->next_bt_us = WAL_COEX_OCS_FAIL_BT_US;
            return WAL_COEX_KIND_BT;
        }
        return WAL_COEX_KIND_NONE;
    }
    // Remembered so that the next pass with the same pair and algorithm takes the short path above
    // instead of starting OCS again.
    ivl->ocs_intvl_us = intvl;
    ivl->ocs_dur_us = dur;
    uint32_t status = 0;
    uint32_t kind = WAL_COEX_KIND_NONE;
    // The unsigned difference stays correct when the microsecond clock wraps between the exit and
    // now.
    const uint32_t since = now_us() - d->ocs_exit_us;
    // The valid flag keeps an exit time that was never recorded from blocking the first entry. An
    // entry too soon after an exit is turned down with status 1, and no interval is started for
    // it.
    if (d->ocs_exit_valid && since < WAL_COEX_OCS_REENTER_US) {
        wal_coex_err_set(WAL_COEX_ACC_MNGR, WAL_COEX_ERR_OCS_REENTER);
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_ERR_FREQ_OCS_ENTER: ERROR: Time since since OCS exit = %u",
                 since);
        status = 1;
    } else {
        // The pending mark is set before the request goes out and taken back when it fails. A
        // missing start hook counts as success, since its result is then 0.
        d->ocs_pending = 1;
        // Neither BT nor fixed WLAN is current any more, so a free run that finds this state
        // begins with a BT interval.
        ivl->btsm_state = 0;
        const int32_t r = d->ops.ocs_req_start != nullptr ? d->ops.ocs_req_start(dur, intvl) : 0;
        if (r != 0) {
            wal_coex_err_set(WAL_COEX_ACC_MNGR, WAL_COEX_ERR_OCS_START);
            d->ocs_pending = 0;
            // After a refused start BT still gets 10 ms of service, and that interval's timer
            // brings the scheduler back.
            ivl->next_bt_us = WAL_COEX_OCS_FAIL_BT_US;
            kind = WAL_COEX_KIND_BT;
            wal_coex_err_set(WAL_COEX_ACC_MNGR, WAL_COEX_ERR_OCS_FORCED_BT);
            status = 2;
        }
        d->ocs_trans = 0;
    }
    // Algorithm 7 also switches the weight group and raises the priorities of ten ids, whatever
    // the start returned.
    if (algo == 7) {
        wal_coex_weight_group_apply(6, 18);
        group_prio({19, 22, 4, 3, 24}, {95, 254, 221, 254, 254});
        group_prio({44, 32, 28, 29, 7}, {236, 234, 240, 238, 240});
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_ENTER_CRITICAL_OCS: Error(0x%x) Dur(%u) Intrvl(%u) TransState(0x%x) Status(%u)  a2dphi(%u)",
                 0u,
                 dur,
                 intvl,
                 (uint32_t)d->ocs_trans,
                 status,
                 0u);
    } else {
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_ENTER_OCS: Error(0x%x) Dur(%u) Intrvl(%u) TranState(0x%x) Status(%u)",
                 0u,
                 dur,
                 intvl,
                 (uint32_t)d->ocs_trans,
                 status);
    }
    return kind;
}

// Shares the base interval between WLAN and BT. With a base of 100000 us and BT active, WLAN gets
// 92500; an op_count_2g[2] above zero moves 15000 to BT, giving 77500 and 115000; a pause reason
// after a BT interval leaves WLAN 72500.
uint32_t weighting_step(wal_coex_dev *d, wal_coex_mac_state *ms, wal_coex_intvl_state *ivl)
{
    const bool idle = !wal_coex_bt_active();
    const uint32_t base = ivl->base_intvl_us;
    // A base below 7500 us is left whole, as taking the 7500 us off it would wrap.
    uint32_t wlan = idle || base < WAL_COEX_WEIGHT_IDLE_US ? base : base - WAL_COEX_WEIGHT_IDLE_US;
    uint32_t btl = base;
    // The strict comparison means WLAN keeps more than zero after the shift.
    if (d->op_count_2g[2] != 0 && wlan > WAL_COEX_P2P_SHIFT_US) {
        wlan -= WAL_COEX_P2P_SHIFT_US;
        btl += WAL_COEX_P2P_SHIFT_US;
    }
    uint32_t kind;
    if (ivl->btsm_state == 1) {
        kind = WAL_COEX_KIND_WLAN;
        if (d->pause_reason != 0 && wlan > WAL_COEX_PAUSE_LESS_US)
            wlan -= WAL_COEX_PAUSE_LESS_US;
    } else {
        // With BT active and no BT interval just finished, the fixed kind is used; start_wlan then
        // replaces the WLAN length computed above with 15000 us.
        kind = idle ? WAL_COEX_KIND_BT : WAL_COEX_KIND_WLAN_FIXED;
    }
    ivl->next_wlan_us = wlan;
    ivl->next_bt_us = btl;
    if (!idle && ms != nullptr && ms->mac_id < WAL_COEX_NUM_MACS)
        whal_coex_aggr_lim_set(ms->mac_id, kind == WAL_COEX_KIND_BT ? 500u : 1000u);
    return kind;
}

/* The tail's LE-audio priority switch: BT's audio ids are raised while
 * LE audio runs in the free run, and lowered again once it stops. */
void le_audio_prio_switch(wal_coex_dev *d, const wal_coex_mac_state *ms, uint32_t algo)
{
    // Needs the free run, so a change to another algorithm makes this false and the lowering below
    // runs in that same pass.
    const bool on = algo == 0 && (ms->req_flags & WAL_COEX_REQ_LE_AUDIO) != 0 && d->le_audio_mode == 3 &&
                    wal_coex_le_audio_active() != 0;
    // The flag remembers what was sent last, so the messages go out on a change and not on every
    // pass.
    const bool was = (d->coex_flags & WAL_COEX_CF_LE_AUDIO) != 0;
    if (on && !was) {
        d->coex_flags |= WAL_COEX_CF_LE_AUDIO;
        group_prio({44, 32, 28, 29, 7}, {(uint8_t)wal_coex_wght_prio(44, 0), 234, 236, 238, 240});
    } else if (!on && was) {
        d->coex_flags &= ~WAL_COEX_CF_LE_AUDIO;
        group_prio({44, 32, 28, 29, 7}, {(uint8_t)wal_coex_wght_prio(44, 0), 96, 76, 78, 64});
    }
}

/* The tail's BT link priority switch. */
void link_prio_switch(void)
{
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (bt == nullptr)
        return;
    // Both states are reduced to 0 or 1 before they are compared, so a count going from 1 to 2
    // sends nothing.
    const uint8_t nz = bt->count[WAL_COEX_PROF_LE] != 0 ? 1u : 0u;
    const uint8_t act = wal_coex_bt_any_active() ? 1u : 0u;
    if (nz != g_kind16_nz) {
        g_kind16_nz = nz;
        if (nz)
            group_prio({60, 61, 62}, {1, 1, 1});
        else
            group_prio({60, 61, 62}, {122, 122, 110});
    }
    // This comes after the count's switch, so when both change in one pass the activity decides
    // ids 60 and 62, while 61 keeps the count's value. A count turning nonzero as activity stops
    // ends with 122, 1 and 110.
    if (act != g_link_act) {
        g_link_act = act;
        if (act)
            group_prio({60, 62}, {1, 1});
        else
            group_prio({60, 62}, {122, 110});
    }
}

/* ---- interval starts ----------------------------------------------------------------------- */

void start_bt(wal_coex_intvl_state *ivl)
{
    // This state is what makes the next free-run or weighting pass pick WLAN.
    ivl->btsm_state = 1;
    ivl->wlan_count = 0;
    ivl->cur_len = ivl->next_bt_us;
    // The old timer is stopped before the hardware changes over, so its expiry cannot cut the new
    // interval short. It also clears the armed mark, without which arming below would raise a
    // warning.
    wal_coex_timer_cancel();
    WAL_COEX_SCHED_INTERVAL(1);
    // Armed after the hardware has been switched, so the length is counted from the start of the
    // interval and not from the decision.
    wal_coex_timer_arm(ivl->next_bt_us);
    WLAN_LOG(
        WAL_COEX_LOG_MODULE,
        WAL_COEX_LOG_INFO,
        "COEX_BT_INTERVAL_START: Error(0x%x) Warn(0x%x) bt_intrvl_cnt(%u) duration(%u) enable_bt_bw_lim(%u),mac_id %d",
        wal_coex_err_take(WAL_COEX_ACC_MNGR, 0),
        wal_coex_err_take(WAL_COEX_ACC_MNGR, 1),
        (uint32_t)ivl->bt_count,
        ivl->next_bt_us,
        (uint32_t)ivl->bt_bw_lim,
        wal_coex_mac());
}

void start_wlan(wal_coex_intvl_state *ivl, bool fixed)
{
    // A fixed interval ignores the length worked out by the step and clears both counts; an
    // ordinary one clears only the BT count.
    if (fixed) {
        ivl->bt_count = ivl->wlan_count = 0;
        ivl->next_wlan_us = WAL_COEX_FIXED_WLAN_US;
    } else {
        ivl->bt_count = 0;
    }
    ivl->cur_len = ivl->next_wlan_us;
    wal_coex_timer_cancel();
    WAL_COEX_SCHED_INTERVAL(0);
    if (fixed) {
        // State 4 is not the BT state, so while BT stays active the next weighting pass picks the
        // fixed interval again.
        ivl->btsm_state = 4;
        // A fixed interval applies the requested group, whereas the fallback at the end of the
        // pass applies the device's own selected group.
        wal_coex_weight_group_apply(wal_coex_wght_get()->req_group, WAL_COEX_REASON_FIXED);
    }
    wal_coex_timer_arm(ivl->next_wlan_us);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_WLAN_INTERVAL_START: Error(0x%x) Warn(0x%x) wlan_intrvl_cnt(%u) duration(%u)",
             wal_coex_err_take(WAL_COEX_ACC_MNGR, 0),
             wal_coex_err_take(WAL_COEX_ACC_MNGR, 1),
             (uint32_t)ivl->wlan_count,
             ivl->next_wlan_us);
}

void start_kind(wal_coex_intvl_state *ivl, uint32_t kind)
{
    switch (kind) {
    case WAL_COEX_KIND_BT: start_bt(ivl); break;
    case WAL_COEX_KIND_WLAN: start_wlan(ivl, false); break;
    case WAL_COEX_KIND_WLAN_FIXED: start_wlan(ivl, true); break;
    // Kind 5 changes weights alone: no interval begins, and the timer and the interval state stay
    // as they were.
    case 5: wal_coex_weight_group_apply(wal_coex_dev_get()->wght_group, WAL_COEX_REASON_KIND5); break;
    // No interval to start means the current timer is not touched, so one that is still armed goes
    // on to its expiry.
    default: break;
    }
}

}  // namespace

/* ---- the pass ---------------------------------------------------------------------------------- */

uint32_t wal_coex_sched_pass(wal_coex_mac_state *ms, uint32_t sched_req, uint32_t next_us)
{
    g_requests++;
    wal_coex_dev *d = wal_coex_dev_get();
    wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    if (ms == nullptr || d == nullptr || ivl == nullptr || wal_coex_wght_get() == nullptr)
        return 0;
    uint32_t status = 0;
    const uint32_t algo = WAL_COEX_ALGO(ms);
    // Kept because the field is overwritten further down, while the test for leaving the policy
    // needs the old value.
    const uint8_t prev_state = d->coex_policy_state;
    // These are defaults: the algorithm's step or next_us may replace them before an interval is
    // started.
    ivl->next_wlan_us = ivl->base_intvl_us;
    ivl->next_bt_us = algo == WAL_COEX_POLICY_DYN_OCS ? 1u : 0u;
    ivl->flags &= ~(0x8u | 0x100000u);
    uint32_t kind = WAL_COEX_KIND_NONE;
    bool run = true;
    // A changed algorithm or the dynamic OCS policy forces the full pass even if the caller asked
    // for one particular interval, because the old mode has to be left first.
    if (algo == WAL_COEX_POLICY_DYN_OCS || algo != d->coex_policy_state || sched_req == WAL_COEX_SCHED_NORMAL ||
        sched_req == WAL_COEX_SCHED_RERUN) {
        // A given length fills both intervals, but the step chosen below may still overwrite it.
        // In a normal request with an unchanged algorithm next_us has no effect.
        if (next_us != WAL_COEX_NONE_US && (algo == WAL_COEX_POLICY_DYN_OCS || algo != d->coex_policy_state))
            ivl->next_wlan_us = ivl->next_bt_us = next_us;
    } else if (sched_req == WAL_COEX_SCHED_BT || sched_req == WAL_COEX_SCHED_WLAN) {
        if (next_us != WAL_COEX_NONE_US) {
            if (sched_req == WAL_COEX_SCHED_BT)
                ivl->next_bt_us = next_us;
            else
                ivl->next_wlan_us = next_us;
        }
        // An explicit BT or WLAN request starts its interval directly, without running the
        // algorithm, the priority switches or the policy message.
        kind = sched_req == WAL_COEX_SCHED_BT ? WAL_COEX_KIND_BT : WAL_COEX_KIND_WLAN;
        run = false;
    } else {
        // A nonzero status blocks every later start, exit and weight change, so an unknown request
        // only produces the log line.
        status = WAL_COEX_SCHED_BAD_REQ;
        run = false;
    }
    if (run) {
        const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
        // Needs both profile counts nonzero at once, and the mark keeps the message from being
        // repeated on later passes.
        if (bt != nullptr && bt->count[1] != 0 && bt->count[4] != 0 && ivl->prio_cfg_sent == 0) {
            wal_mci_send_prio_config(27, 244);
            ivl->prio_cfg_sent = 1;
        }
        // Has to be taken before the policy state is updated below; the OCS step and the message
        // to BT both depend on it.
        const bool new_algo = algo != d->coex_policy_state;
        // The old mode is left before the new step runs, so OCS values are cleared and PSP or
        // CTS-to-self is switched before the step uses them.
        leave_old_mode(d, ivl, algo);
        switch (algo) {
        case 0: kind = d->ftm_mode ? freerun_ftm(ivl) : freerun(d, ms, ivl); break;
        case 2: kind = psp_step(d, ivl, 0); break;
        case 3: kind = cts2_step(ivl); break;
        case 4:
        case 7: kind = ocs_step(d, ms, ivl, algo, new_algo); break;
        case 5: kind = weighting_step(d, ms, ivl); break;
        case 10:
            // Algorithm 10 starts no interval here. If the OCS manager refuses the event, the
            // dynamic OCS mode is left at once.
            if (d->ops.ocs_mgr_event != nullptr && d->ops.ocs_mgr_event(4, 0) != 0) {
                wal_coex_err_set(WAL_COEX_ACC_MNGR, WAL_COEX_ERR_OCS_MGR);
                wal_coex_exit_dyn_ocs();
            }
            break;
        default: break;
        }
        le_audio_prio_switch(d, ms, algo);
        link_prio_switch();
        if (new_algo) {
            if (algo <= 0xFFu)
                wal_mci_send_coex_policy_ind(algo, 0, 0, 0);
            // Only crossing between the OCS algorithms and the others is reported: going from 4 to
            // 7 sends nothing, going from 0 to 4 sends 1, and going back sends 0.
            if (is_ocs(algo) != is_ocs(d->coex_policy_state) && d->ops.concurrency_notify != nullptr)
                d->ops.concurrency_notify(is_ocs(algo) ? 1u : 0u);
        }
        // Written after all comparisons with the old policy; set any earlier, the change would be
        // missed by the message and the notification above.
        d->coex_policy_state = (uint8_t)algo;
        d->last_policy = (uint8_t)algo;
        wal_coex_wlan_act_reg_update();
    }
    if (algo != WAL_COEX_POLICY_NONE && status == 0)
        start_kind(ivl, kind);
    /* No algorithm: the policy it ran is left, with its interval. */
    if (algo == WAL_COEX_POLICY_NONE && status == 0 && prev_state != WAL_COEX_POLICY_NONE)
        wal_coex_policy_exit();
    /* Where no interval starts and no mode of the WLAN coex policy holds
     * the medium (PSP, CTS-to-self, OCS), the group the system update
     * selected holds as a fixed interval's does. */
    if (status == 0 && kind == WAL_COEX_KIND_NONE && algo != 2 && algo != 3 && algo != 4 && algo != 7 &&
        d->wght_group < WAL_COEX_WGHT_GROUPS)
        wal_coex_weight_group_apply(d->wght_group, WAL_COEX_REASON_FIXED);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_SCHEDULER: Error(0x%x) status(%u) sched_req(%u) mngr_policy(%u) next_intrvl(%u) coex_mac(%u) "
             "sched_algo(%u)",
             wal_coex_err_take(WAL_COEX_ACC_MNGR, 0),
             status,
             sched_req,
             (uint32_t)d->coex_policy_state,
             kind,
             wal_coex_mac(),
             algo);
    return status;
}

uint32_t WAL_COEX_SCHEDULER(wal_coex_mac_state *ms, uint32_t sched_req, uint32_t next_us)
{
    return wal_coex_sched_pass(ms, sched_req, next_us);
}

// Passing no length leaves the interval lengths to the algorithm and its defaults.
void wal_coex_sched_req(wal_coex_mac_state *ms, uint32_t request) { WAL_COEX_SCHEDULER(ms, request, WAL_COEX_NONE_US); }

void wal_coex_scheduler_kick(wal_coex_mac_state *ms) { wal_coex_sched_req(ms, WAL_COEX_SCHED_NORMAL); }

uint32_t wal_coex_sched_requests(void) { return g_requests; }

// Besides the counter this clears the memory of the link priority switch, so the next full pass
// that finds a nonzero LE count or an active link sends those priorities again.
void wal_coex_sched_forget(void)
{
    g_requests = 0;
    g_kind16_nz = g_link_act = 0;
}

/* ---- T2BT and the BT busy time ------------------------------------------------------------------ */

uint32_t wal_coex_class_threshold(uint32_t cls) { return cls < 8 ? k_class_thr[cls] : 0u; }

// Returns the time until the earliest qualifying BT entry, 0 when that entry has already begun, or
// WAL_COEX_NONE_US when there is none. At now = 1000 a start at 1200 gives 200, and an entry from
// 800 to 1500 gives 0. The priority is written only when an entry was found, so the caller must
// preset it.
uint32_t COEX_GET_T2BT(uint32_t now, uint32_t cls, uint32_t *prio)
{
    const wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    int32_t status = 0;
    uint32_t t2bt = WAL_COEX_NONE_US, start = 0;
    // During LE audio setup classes 0 and 1 see BT as due at once, until the BT interval count
    // reaches 10; from then on the schedule entries decide.
    if (le_audio_setup() && cls <= 1 && ivl != nullptr && ivl->bt_count < 10) {
        t2bt = 0;
    } else if (sched_info_on()) {
        wal_coex_bt_sched q[WAL_COEX_BT_SCHED_MAX];
        const uint32_t n = gather(now, wal_coex_class_threshold(cls), q);
        if (n != 0) {
            // The entries are sorted, so the first one has the earliest start.
            start = q[0].start_us;
            t2bt = until(start, now);
            if (prio != nullptr)
                *prio = WAL_COEX_BT_SCHED_PRIO(q[0].info);
            status = 1;
        }
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_GET_T2BT: status(%d) t2bt(%u) sched_time(%u) curr_time(%u) duration(%d)",
             (uint32_t)status,
             t2bt,
             start,
             now,
             0u);
    return t2bt;
}

// Measures from now to the end of the first busy stretch, joining entries whose idle gap is at
// most min_gap. At now = 1000, entries 900 to 1400 and 1600 to 2000 give 1000 with a min_gap of
// 300, but 400 with a min_gap of 0.
uint32_t wal_coex_bt_busy_remaining(uint32_t now, uint32_t cls, uint32_t min_gap)
{
    const wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    // Setup claims the whole base interval for classes 0 and 1; unlike in COEX_GET_T2BT, the BT
    // interval count does not limit this.
    if (le_audio_setup() && cls <= 1)
        return ivl != nullptr ? ivl->base_intvl_us : 0u;
    wal_coex_bt_sched q[WAL_COEX_BT_SCHED_MAX];
    const uint32_t n = gather(now, wal_coex_class_threshold(cls), q);
    if (n == 0)
        return 0;
    // If the first entry is still ahead, the wait before it is part of the result, because the
    // time is counted from now.
    uint32_t end = q[0].end_us;
    for (uint32_t i = 1; i < n; i++) {
        // Overlapping entries give a negative gap, which is why the comparison has to be signed.
        const int32_t gap = (int32_t)(q[i].start_us - end);
        if (gap > (int32_t)min_gap)
            return until(end, now);
        // An entry that lies inside an earlier, longer one must not pull the end back.
        if ((int32_t)(q[i].end_us - end) > 0)
            end = q[i].end_us;
    }
    return until(end, now);
}

/* ---- factory test, OCS shaping, traffic status ------------------------------------------------ */

uint32_t COEX_TRF_FREERUN_FTM(uint32_t bt_max, uint32_t wlan_max, uint32_t *wlan_us, uint32_t *bt_us)
{
    const wal_coex_dev *d = wal_coex_dev_get();
    const wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    if (d == nullptr || ivl == nullptr)
        return WAL_COEX_KIND_NONE;
    uint32_t kind = (ivl->bt_count > bt_max || (ivl->wlan_count != 0 && ivl->wlan_count < wlan_max))
                        ? WAL_COEX_KIND_BT
                        : WAL_COEX_KIND_WLAN;
    const uint32_t wlan = WAL_COEX_FTM_WLAN_US;
    // While the test runs, 970 ms of BT and 30 ms of WLAN add up to one second; otherwise both
    // sides get 30 ms.
    const uint32_t btl = d->ftm_running ? WAL_COEX_FTM_BT_RUN_US : WAL_COEX_FTM_WLAN_US;
    if (wlan_us != nullptr)
        *wlan_us = wlan;
    if (bt_us != nullptr)
        *bt_us = btl;
    // When the chosen side is the one already current, no interval is returned, so the running one
    // is not restarted with a fresh timer.
    if ((kind == WAL_COEX_KIND_BT && ivl->btsm_state == 1) || (kind == WAL_COEX_KIND_WLAN && ivl->btsm_state == 2))
        kind = WAL_COEX_KIND_NONE;
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_TRF_FREERUN_FTM: NextIntvl(%u) SchedIntvl(%u) BtIntervalCnt(%u) WlanIntervalCnt(%u)",
             kind,
             kind == WAL_COEX_KIND_BT ? btl : wlan,
             (uint32_t)ivl->bt_count,
             (uint32_t)ivl->wlan_count);
    return kind;
}

void wal_coex_ocs_table(uint32_t kind, uint32_t level, uint32_t *dur_ms, uint32_t *wlan_ms)
{
    uint32_t dur = WAL_COEX_OCS_DEFAULT_MS, wlan = WAL_COEX_OCS_DEFAULT_MS;
    for (const ocs_row &r : k_ocs_rows) {
        if (r.kind == kind && r.level == level) {
            dur = r.dur_ms;
            wlan = r.wlan_ms;
            break;
        }
    }
    if (dur_ms != nullptr)
        *dur_ms = dur;
    if (wlan_ms != nullptr)
        *wlan_ms = wlan;
}

uint32_t wal_coex_bt_profile_level(void)
{
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    // A level above 0 needs link kind 2, the coex MAC being 0 and, below, that MAC's mode being 0.
    if (bt == nullptr || bt->link_kind != 2 || wal_coex_mac() != 0)
        return 0;
    const wal_coex_mac_state *m0 = wal_coex_mac_state_get(0);
    if (m0 == nullptr || m0->mode != 0)
        return 0;
    // Larger decisions count as 3, the highest level the OCS table has rows for.
    return bt->level_decision <= 3 ? bt->level_decision : 3u;
}

uint32_t wal_coex_bt_traffic_level(void)
{
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (bt == nullptr)
        return 0;
    uint32_t lvl = 0;
    for (const wal_coex_le_rec &le : bt->le)
        if (le.level > lvl && le.level <= 3)
            lvl = le.level;
    const wal_coex_mac_state *m0 = wal_coex_mac_state_get(0);
    // Band mode 2 on MAC 0 lowers the level by one, so level 1 becomes 0 and shape() goes back to
    // the table's duration.
    if (lvl != 0 && m0 != nullptr && m0->band_mode == 2)
        lvl--;
    return lvl;
}

namespace {

// Later sources override earlier ones: first the traffic level or the table, then the caps and the
// extra WLAN time, then the policy block's forced lengths, and last the pair from
// WAL_COEX_SET_INTERVAL.
void shape(wal_coex_mac_state *ms, uint32_t *dur_out, uint32_t *intvl_out, uint32_t extra_wlan, bool pause)
{
    const wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    const wal_coex_policy_block *pb = wal_coex_policy_get();
    const wal_coex_dev *d = wal_coex_dev_get();
    // The outputs are not written on this path, so callers have to initialise them.
    if (ivl == nullptr || bt == nullptr || d == nullptr)
        return;
    const uint32_t base = ivl->base_intvl_us;
    const uint32_t k = wal_coex_bt_traffic_level();
    const uint32_t level = wal_coex_bt_profile_level();
    uint32_t tdur = 0, twlan = 0;
    wal_coex_ocs_table(bt->link_kind, level, &tdur, &twlan);
    uint32_t dur;
    uint32_t wlan = twlan * 1000u;
    if (k != 0) {
        // The duration grows by one base interval per level: a base of 20000 us at level 2 gives
        // 60000 us, which active voice together with a connected station cuts to 30000.
        dur = base + base * k;
        if (d->conn_sta != 0 && bt->voice.active != 0)
            dur = min_u(dur, WAL_COEX_OCS_VOICE_CAP_US);
    } else {
        dur = tdur * 1000u;
    }
    if (bt->link_kind == 2 || bt->link_kind == 3)
        dur = min_u(dur, WAL_COEX_OCS_KIND23_CAP_US);
    wlan += extra_wlan;
    // Both lengths must be nonzero to take effect. They replace the computed values whole, so the
    // caps and the extra WLAN time no longer count.
    if (pb != nullptr && pb->forced_policy != WAL_COEX_POLICY_NONE && pb->forced_bt_us != 0 &&
        pb->forced_wlan_us != 0) {
        dur = pb->forced_bt_us;
        wlan = pb->forced_wlan_us;
    }
    if (ivl->forced_ocs_dur_us != 0 && ivl->forced_ocs_intvl_us != 0) {
        dur = ivl->forced_ocs_dur_us;
        // The forced interval is the total, so WLAN gets what the duration leaves: 30000 in 50000
        // gives 20000. If the duration is as long as the interval or longer, WLAN gets 0 and the
        // interval becomes the duration.
        wlan = ivl->forced_ocs_intvl_us > dur ? ivl->forced_ocs_intvl_us - dur : 0u;
    }
    const uint32_t intvl = wlan + dur;
    if (dur_out != nullptr)
        *dur_out = dur;
    if (intvl_out != nullptr)
        *intvl_out = intvl;
    (void)ms;
    if (pause)
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_TRF_SHAPE_OCS: interval(%u) Dur(%u) Latency(%u) VdevPauseDelay(%u) ConcurrState(0x%x)",
                 intvl,
                 dur,
                 0u,
                 extra_wlan,
                 (uint32_t)d->mcc);
    else
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_TRF_SHAPE_OCS: interval(%u) Dur(%u) Latency(%u) ConcurrState(0x%x) is_le_scan_heavy(%u) "
                 "le_wifi_dur(%u) le_bt_dur(%u)",
                 intvl,
                 dur,
                 0u,
                 (uint32_t)d->mcc,
                 0u,
                 0u,
                 0u);
}

}  // namespace

void wal_coex_traffic_shape_ocs(wal_coex_mac_state *ms, uint32_t *dur_us, uint32_t *intvl_us)
{
    shape(ms, dur_us, intvl_us, 0, false);
}

void wal_coex_traffic_shape_ocs_pause(wal_coex_mac_state *ms, uint32_t *dur_us, uint32_t *intvl_us)
{
    const wal_coex_dev *d = wal_coex_dev_get();
    // A pause reason adds 12 ms of WLAN time to the interval and leaves the BT duration alone;
    // lengths forced inside shape() override the addition.
    shape(ms, dur_us, intvl_us, d != nullptr && d->pause_reason != 0 ? 12000u : 0u, true);
}

// Collects busy time over intervals until a full period has passed, then judges it and starts
// over. Returns 1 only when the caller's status byte was changed, and 0 while the period is still
// filling.
uint32_t WAL_COEX_TRAF_STAT(uint32_t interval_us, uint8_t *status)
{
    wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    if (ivl == nullptr || status == nullptr)
        return 0;
    /* The counters count on: the interval adds what they counted since
     * its start was marked (unsigned differences across a wrap); an
     * interval without a mark adds nothing. */
    if (ivl->traf_seen == 0)
        return 0;
    // The mark is used up here, so the same stretch of the counters cannot be added twice;
    // wal_coex_traf_mark has to run again before the next interval counts.
    ivl->traf_seen = 0;
    ivl->traf_tx += hwio_read(CXC_TX_BUSY) - ivl->traf_tx_seen;
    ivl->traf_rx += hwio_read(CXC_RX_BUSY) - ivl->traf_rx_seen;
    ivl->traf_elapsed += interval_us;
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    // The BT period sets how long to collect, with 100 ms in its place when BT reports none.
    const uint32_t period = bt != nullptr && bt->period_us != 0 ? bt->period_us : WAL_COEX_TRAF_PERIOD_US;
    if (ivl->traf_elapsed < period)
        return 0;
    /* 64-bit products: the sums of a long period do not wrap. */
    const uint64_t busy = ((uint64_t)ivl->traf_tx + ivl->traf_rx) * 100u;
    // Exactly 10 percent already counts as busy: over 100000 us, tx and rx sums of 10000 together
    // give 1000000 on both sides and a status of 1.
    const uint8_t s = busy >= (uint64_t)ivl->traf_elapsed * WAL_COEX_TRAF_BUSY_PCT ? 1u : 0u;
    uint32_t changed = 0;
    if (s != *status) {
        *status = s;
        changed = 1;
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WAL_COEX_TRAF_STAT: traf_status(%d). TxBW(0x%08x), RxBW(0x%08x), intvl(0x%08x)",
                 (uint32_t)s,
                 ivl->traf_tx,
                 ivl->traf_rx,
                 ivl->traf_elapsed);
    }
    // The sums are cleared even when the status stays the same, so each period is judged on its
    // own traffic.
    ivl->traf_tx = ivl->traf_rx = ivl->traf_elapsed = 0;
    return changed;
}

void wal_coex_traf_mark(void)
{
    wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    if (ivl == nullptr)
        return;
    // These are snapshots of running counters, not resets, and WAL_COEX_TRAF_STAT later subtracts
    // them. Calling this again before that drops the stretch since the earlier mark.
    ivl->traf_tx_seen = hwio_read(CXC_TX_BUSY);
    ivl->traf_rx_seen = hwio_read(CXC_RX_BUSY);
    ivl->traf_seen = 1;
}

void WAL_COEX_SET_INTERVAL(uint32_t dur_us, uint32_t intvl_us)
{
    wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    if (ivl == nullptr)
        return;
    // The pair is only stored here and is read when the OCS lengths are next worked out. A zero in
    // either value hands the choice back to the computed lengths.
    ivl->forced_ocs_dur_us = dur_us;
    ivl->forced_ocs_intvl_us = intvl_us;
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_SET_INTERVAL: SET: OCS_Duration(%u) OCS_Interval(%u)",
             dur_us,
             intvl_us);
}

uint32_t wal_coex_cts2s_schedule_req(uint32_t delay_us, uint32_t end_us)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr || d->ops.cts2s_schedule == nullptr)
        return 3;
    return d->ops.cts2s_schedule(delay_us, end_us, d);
}

/* ---- the interval timer and the slot guard ------------------------------------------------------ */

bool wal_coex_timer_start(cmnos_timer *timer, uint32_t us, uint32_t periodic)
{
    // Disarmed before the thread check, so when this returns false the timer is stopped and not
    // left running with its old setting.
    cmnos_timer_disarm(timer);
    if (!cmnos_thread_has_timers(cmnos_thread_get_current()))
        return false;
    plat_timer_arm(timer, us, periodic);
    return true;
}

void wal_coex_timer_arm_periodic(uint32_t us, uint32_t periodic)
{
    wal_coex_dev *d = wal_coex_dev_get();
    // When wal_coex_defer returns true, this call leaves the timer and the armed mark alone.
    if (d == nullptr || wal_coex_defer(WAL_COEX_DC_TIMER_ARM, us, periodic, 0))
        return;
    // Arming on top of an armed timer is reported as a warning, yet the timer is still restarted
    // with the new length. Callers avoid the warning by cancelling first.
    if (d->intvl_timer_armed)
        wal_coex_warn_set(WAL_COEX_ACC_MNGR, WAL_COEX_WARN_TIMER_ARMED);
    (void)wal_coex_timer_start(&d->intvl_timer, us, periodic);
    d->intvl_timer_armed = 1;
}

void wal_coex_timer_arm(uint32_t us) { wal_coex_timer_arm_periodic(us, 0); }

void wal_coex_timer_cancel(void)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr || wal_coex_defer(WAL_COEX_DC_TIMER_CANCEL, 0, 0, 0))
        return;
    // The mark decides whether there is a timer to stop, so cancelling twice does no harm.
    if (d->intvl_timer_armed)
        cmnos_timer_disarm(&d->intvl_timer);
    d->intvl_timer_armed = 0;
}

void wal_coex_slot_guard_run(uint32_t arg)
{
    (void)arg;
    const wal_coex_dev *d = wal_coex_dev_get();
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (d == nullptr || bt == nullptr)
        return;
    const uint32_t win = bt->period_us;
    const bool en1 = d->slot_guard_en[0] != 0, en2 = d->slot_guard_en[1] != 0;
    // The guard works only for BT periods from 1 to 2500 us, with the chains configuration on and
    // at least one of the two enables set.
    if (win < 1 || win > WAL_COEX_SLOT_GUARD_WINDOW_US || (d->cfg_state.state & WAL_COEX_CFG_ON_CHAINS) == 0 ||
        (!en1 && !en2))
        return;
    const uint32_t now = tsf_now();
    const uint32_t t2bt = COEX_GET_T2BT(now, WAL_COEX_SLOT_GUARD_CLASS, nullptr);
    // The second enable alone shortens the limit to 1500 us; the first one, alone or together with
    // the second, gives 2500 us.
    const uint32_t lim = en2 && !en1 ? WAL_COEX_SLOT_GUARD_EN2_US : WAL_COEX_SLOT_GUARD_WINDOW_US;
    if (t2bt >= lim)
        return;
    // Gaps of up to 625 us between BT entries are bridged, so the end time handed to the hardware
    // covers closely spaced entries as one stretch.
    const uint32_t busy = wal_coex_bt_busy_remaining(now, WAL_COEX_SLOT_GUARD_CLASS, WAL_COEX_SLOT_GUARD_GAP_US);
    // A stretch of 5000 us or more is not cut down to the maximum; the OCS end is simply left
    // unchanged.
    if (busy <= WAL_COEX_SLOT_GUARD_MAX_US)
        whal_coex_ocs_end_set(wal_coex_mac(), busy);
}

/* ---- weight groups, group priorities, sleep-vote reading ----------------------------------------- */

uint32_t wal_coex_sleep_vote_get(uint32_t mac)
{
    const wal_coex_vote_rec *r = wal_coex_vote_get(mac);
    return r != nullptr && r->reason_bm != 0 ? 1u : 0u;
}

void wal_coex_send_group_prio(uint32_t id1, uint32_t p1, uint32_t id2, uint32_t p2)
{
    const uint8_t ids[2] = {(uint8_t)id1, (uint8_t)id2};
    const uint8_t prios[2] = {(uint8_t)p1, (uint8_t)p2};
    wal_coex_send_group_prio_n(2, ids, prios);
}

// Sets the weights and records the group, the reason and the number of applications. The record is
// written here, so weights set around this function would leave cur_group, which psp_step logs,
// out of date.
void wal_coex_weight_group_apply(uint32_t group, uint32_t reason)
{
    wal_coex_wght_block *w = wal_coex_wght_get();
    if (w == nullptr)
        return;
    wal_coex_set_weights(group, reason);
    w->cur_group = (uint8_t)group;
    w->reason = (uint8_t)reason;
    w->applies++;
}

// Picks the first row whose threshold is above the value, so a value equal to a threshold moves
// on: 44 gives 40 ms WLAN and 30 ms BT, while 45 gives 30 and 30.
void wal_coex_freerun_budget(uint32_t value, uint32_t *wlan_us, uint32_t *bt_us)
{
    struct row {
        uint8_t threshold;
        uint16_t wlan_ms, bt_ms;
    };
    static const row k_rows[] = {
        {45, 40, 30},
        {51, 30, 30},
        {61, 30, 45},
        {71, 30, 70},
        {81, 30, 120},
        {91, 30, 160},
        {100, 30, 260},
    };
    const size_t n = sizeof(k_rows) / sizeof(k_rows[0]);
    size_t i = 0;
    // The loop stops at the last row whatever its threshold, so a value of 100 or more still gets
    // 30 ms and 260 ms and never reads past the table.
    while (i + 1 < n && k_rows[i].threshold <= value)
        i++;
    if (wlan_us != nullptr)
        *wlan_us = k_rows[i].wlan_ms * 1000u;
    if (bt_us != nullptr)
        *bt_us = k_rows[i].bt_ms * 1000u;
}
