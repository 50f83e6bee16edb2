/*
 * The WLAN side of CTS-to-self protection (see wlan_coex_main.h): the coex
 * scheduler asks for a CTS-to-self that ends at a BT period's end; the
 * request arms the timeout timer so that the frame leaves the minimum
 * lead plus the guard before the period, and the timer sends it through
 * wlan_send_cts_to_self with a NAV that covers the rest of the period.
 * A request while a CTS is in flight is deferred and sent after the
 * completion when there is still time for it.  The guard adapts to how
 * late the timer fired (0 to 300 µs).
 *
 * Coex owner thread; a completion that arrives on another WLAN thread is
 * posted there first.  The time base is the coex TSF, which the schedule's
 * end times use.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wlan_coex_cts2s"

#include <cstring>

#include "chips/int/coex.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "wlan/coex/wal_coex_dev.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_sched_ops.h"
#include "wlan/coex/wlan_coex_main.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_vdev.h"

// The shortest distance from now to the period's end that a new request may have; 1000 µs is
// accepted, 999 µs is not.
#define WLAN_COEX_CTS2S_TOO_LATE_US 1000u
#define WLAN_COEX_CTS2S_DEFER_SLACK_US 100u
#define WLAN_COEX_CTS2S_GUARD_MAX_US 300u
// Time that must remain before a deferred start for the request to be scheduled again after a
// completion.
#define WLAN_COEX_CTS2S_RESEND_MIN_US 651u
#define WLAN_COEX_CF_CTS_BUSY 0x2u
#define WLAN_COEX_CF_STA_CTS 0x4u

namespace {

// Shared by the request, timer and completion paths. The state flags follow the request, while
// in_flight and pending_end_us follow the frame handed to the transmit path.
wlan_coex_cts2s_state g_cts;

// Reads the running hardware clock, so two calls can differ. Callers that compare several times
// against one moment keep a single reading.
uint32_t now_tsf(void) { return hwio_read(CXC_TSF); }

/* t lies after ref (wrapping 32-bit time). */
bool after(uint32_t t, uint32_t ref) { return (int32_t)(t - ref) > 0; }

void arm_timeout(uint32_t us)
{
    if (cmnos_timer_is_armed(&g_cts.timeout_timer))
        cmnos_timer_disarm(&g_cts.timeout_timer);
    if (cmnos_thread_has_timers(cmnos_thread_get_current()))
        plat_timer_arm(&g_cts.timeout_timer, us, 0);
}

void spare_timer(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
}

/* The vdev the CTS protects: an access point, or a connected station
 * whose MAC allows it, up on 2.4 GHz on the coex MAC. */
wlan_vdev *cts_vdev(void)
{
    const wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return nullptr;
    // The record's index is also the vdev id. The first record that passes the tests and still has
    // a vdev wins.
    for (uint32_t i = 0; i < d->num_vdev_recs && i < WAL_COEX_VDEV_RECS; i++) {
        const wal_coex_vdev_rec &v = d->vdev[i];
        if (!v.valid || v.band != 0 || (v.vdev_state != WAL_COEX_VS_UP && v.vdev_state != WAL_COEX_VS_UP_PEERS))
            continue;
        const bool sta_ok = v.opmode == 1 && ((d->coex_flags & WLAN_COEX_CF_STA_CTS) != 0 || v.start_complete != 0);
        if (v.opmode != 0 && !sta_ok)
            continue;
        wlan_vdev *w = wlan_vdev_get(i);
        if (w != nullptr)
            return w;
    }
    return nullptr;
}

void cts_cmpl(void *ctx, int32_t status)
{
    // The context carries the vdev id, not a pointer. The vdev is looked up again on completion,
    // and wlan_coex_cts2s_done accepts a null result if it has gone.
    const uint32_t vdev_id = (uint32_t)(uintptr_t)ctx;
    // True means the completion was posted to the coex thread and must not be handled here too, or
    // it would be counted twice.
    if (wlan_coex_defer_cts2s_done(vdev_id, status))
        return;
    wlan_coex_cts2s_done(wlan_vdev_get(vdev_id), status);
}

void try_send(void)
{
    const uint32_t now = now_tsf();
    if (!after(g_cts.end_us, now) || (g_cts.state & WLAN_COEX_CTS2S_F_IN_FLIGHT) != 0)
        return;
    wlan_vdev *v = cts_vdev();
    if (v == nullptr)
        return;
    // The NAV starts at the planned start, or now if that has passed. With end 10000 and start
    // 8000, sending at 7400 gives 2000 µs and sending at 8200 gives 1800 µs.
    const uint32_t from = after(g_cts.sched_us, now) ? g_cts.sched_us : now;
    // Set before the send, because the completion clears this flag: if it ran before the call
    // returned, setting the flag afterwards would leave it stuck.
    g_cts.state |= WLAN_COEX_CTS2S_F_IN_FLIGHT;
    if (wlan_coex_cts2s_send(v, g_cts.end_us, g_cts.end_us - from) != 0)
        g_cts.state &= ~WLAN_COEX_CTS2S_F_IN_FLIGHT;
}

}  // namespace

wlan_coex_cts2s_state *wlan_coex_cts2s_get(void) { return &g_cts; }

void wlan_coex_cts2s_init(void)
{
    // The timers are members of g_cts, so an armed one must be taken off before the assignment
    // below wipes it.
    if (cmnos_timer_is_armed(&g_cts.timeout_timer))
        cmnos_timer_disarm(&g_cts.timeout_timer);
    g_cts = wlan_coex_cts2s_state{};
    g_cts.min_lead_us = WLAN_COEX_CTS2S_MIN_LEAD_US;
    g_cts.guard_us = WLAN_COEX_CTS2S_GUARD_US;
    plat_timer_init(&g_cts.timeout_timer, WLAN_COEX_CTS2S_TIMEOUT, 0);
    plat_timer_init(&g_cts.spare_timer, spare_timer, 0);
}

void wlan_coex_cts2s_event(uint32_t event)
{
    switch (event) {
    case 0: g_cts.state |= WLAN_COEX_CTS2S_F_ENABLED; return;
    case 1:
        if ((g_cts.state & WLAN_COEX_CTS2S_F_ENABLED) == 0)
            return;
        if (cmnos_timer_is_armed(&g_cts.timeout_timer))
            cmnos_timer_disarm(&g_cts.timeout_timer);
        // Drops the enabled, timer and deferred flags together. in_flight and pending_end_us are
        // left alone, so a frame still on its way is closed by wlan_coex_cts2s_done, which then
        // finds nothing deferred.
        g_cts.state = 0;
        g_cts.min_lead_us = WLAN_COEX_CTS2S_MIN_LEAD_US;
        g_cts.timer_delay_us = g_cts.prepare_us = 0;
        g_cts.bytes[0] = g_cts.bytes[1] = 0;
        g_cts.last_timeout_us = g_cts.sched_us = g_cts.end_us = 0;
        g_cts.guard_us = WLAN_COEX_CTS2S_GUARD_US;
        return;
    case 2: try_send(); return;
    case 3: g_cts.state &= ~WLAN_COEX_CTS2S_F_TIMER; return;
    case 4:
        g_cts.state |= WLAN_COEX_CTS2S_F_TIMER;
        arm_timeout(g_cts.timer_delay_us);
        return;
    // Completion events; wlan_coex_cts2s_done raises 5 for success and 6 for failure, and both are
    // handled alike.
    case 5:
    case 6:
    case 7:
        g_cts.state &= ~WLAN_COEX_CTS2S_F_IN_FLIGHT;
        if (after(g_cts.wal_result, g_cts.last_timeout_us))
            g_cts.min_lead_us = WLAN_COEX_CTS2S_MIN_LEAD_US;
        return;
    default: return;
    }
}

void wlan_coex_cts2s_cb(uint32_t event, uint32_t reason)
{
    (void)reason;
    wlan_coex_cts2s_event(event == 1 ? 0u : 1u);
}

uint32_t wlan_coex_cts2s_is_idle(void) { return (g_cts.state & WLAN_COEX_CTS2S_F_ENABLED) == 0 ? 1u : 0u; }

// Returns 0 when the request is taken, 1 when it is deferred and 2 when the end is too near.
// delay_us counts from now, end_us is an absolute TSF time.
uint32_t wlan_coex_cts2s_schedule(uint32_t delay_us, uint32_t end_us, void *coex_dev)
{
    (void)coex_dev;
    const uint32_t now = now_tsf();
    const uint32_t t = now + delay_us;
    // There is one deferred slot, so a later request replaces an earlier one. While the timer
    // runs, a start up to 100 µs past the current end is merged instead: with end 5000, a start at
    // 5100 merges and one at 5101 is deferred.
    if ((g_cts.state & WLAN_COEX_CTS2S_F_IN_FLIGHT) != 0 ||
        ((g_cts.state & WLAN_COEX_CTS2S_F_TIMER) != 0 && after(t, g_cts.end_us + WLAN_COEX_CTS2S_DEFER_SLACK_US))) {
        g_cts.state |= WLAN_COEX_CTS2S_F_DEFERRED;
        g_cts.deferred_us = t;
        g_cts.deferred_end_us = end_us;
        return 1;
    }
    // Merging moves only the end. The timer and the planned start stay, and the NAV is worked out
    // from the new end when the timer fires.
    if ((g_cts.state & WLAN_COEX_CTS2S_F_TIMER) != 0) {
        g_cts.end_us = end_us;
        return 0;
    }
    g_cts.end_us = end_us;
    g_cts.sched_us = t;
    if (!after(end_us, now + WLAN_COEX_CTS2S_TOO_LATE_US - 1u))
        return 2;
    g_cts.prepare_us = now;
    const uint32_t lead = g_cts.min_lead_us + g_cts.guard_us;
    // Fires early by the lead, or at once when the start is nearer than that. With a lead of 400,
    // a delay of 1500 arms 1100 and a delay of 300 arms 0.
    g_cts.timer_delay_us = delay_us > lead ? delay_us - lead : 0u;
    wlan_coex_cts2s_event(4);
    return 0;
}

void WLAN_COEX_CTS2S_TIMEOUT(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    g_cts.state &= ~WLAN_COEX_CTS2S_F_TIMER;
    const uint32_t now = now_tsf();
    g_cts.last_timeout_us = now;
    if (after(now, g_cts.prepare_us)) {
        // Measures how late the timer ran, for the next request's guard. Prepared at 5000 with a
        // delay of 1100 and fired at 6250: 1250 passed, so the guard becomes 150. If the clock is
        // not past the prepare time, the old guard stays.
        const uint32_t passed = now - g_cts.prepare_us;
        const uint32_t late = passed > g_cts.timer_delay_us ? passed - g_cts.timer_delay_us : 0u;
        g_cts.guard_us = (uint16_t)(late < WLAN_COEX_CTS2S_GUARD_MAX_US ? late : WLAN_COEX_CTS2S_GUARD_MAX_US);
    } else {
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WLAN_COEX_CTS2S_TIMEOUT: Now : %u, WbPrepare: %u",
                 now,
                 g_cts.prepare_us);
    }
    try_send();
}

int32_t wlan_coex_cts2s_send(wlan_vdev *vdev, uint32_t end_us, uint32_t duration_us)
{
    wal_coex_dev *d = wal_coex_dev_get();
    int32_t rc = -1;
    if (vdev != nullptr && g_cts.in_flight == 0 && g_cts.pending_end_us == 0) {
        g_cts.in_flight = 1;
        if (d != nullptr)
            d->coex_flags |= WLAN_COEX_CF_CTS_BUSY;
        const wlan_cts2self_cmpl c = {(void *)(uintptr_t)vdev->vdev_id, cts_cmpl};
        // The NAV is limited to 16 bits, so a duration of 70000 µs is sent as 65535.
        const uint32_t nav = duration_us > 0xFFFFu ? 0xFFFFu : duration_us;
        rc = wlan_send_cts_to_self(vdev, WLAN_CTS2SELF_KIND, nav, WLAN_CTS2SELF_TX_FLAGS, &c);
        if (rc != 0) {
            WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "COEX_CTS2S_SEND: cts send fail");
            g_cts.in_flight = 0;
            if (d != nullptr)
                d->coex_flags &= ~WLAN_COEX_CF_CTS_BUSY;
        } else {
            g_cts.sent++;
        }
    }
    g_cts.pending_end_us = end_us;
    return rc;
}

// Closes the frame, reports the result to the engine, then retries a deferred request. A null vdev
// is only logged: the flags must still be cleared, and the result then goes out for MAC 0.
void wlan_coex_cts2s_done(wlan_vdev *vdev, int32_t status)
{
    wal_coex_dev *d = wal_coex_dev_get();
    g_cts.pending_end_us = 0;
    g_cts.in_flight = 0;
    g_cts.completed++;
    if (d != nullptr)
        d->coex_flags &= ~WLAN_COEX_CF_CTS_BUSY;
    if (vdev == nullptr)
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_GENERIC_ERROR: COEX_ERROR_UNKNOWN_NULLPTR Status(%u)",
                 (uint32_t)status);
    // Success is reported as the TSF with bit 31 set, so it is never 0; a failure is reported as
    // 0.
    WAL_COEX_CTS2S_RESULT(vdev != nullptr ? vdev->mac_id : 0u, status == 0 ? 0x80000000u | now_tsf() : 0u, 0);
    // Must be stored before the event, which compares it with the last timeout. The event also
    // clears the in-flight flag, without which the schedule call below would only defer the
    // request again.
    g_cts.wal_result = now_tsf();
    wlan_coex_cts2s_event(status != 0 ? 6u : 5u);
    if ((g_cts.state & WLAN_COEX_CTS2S_F_DEFERRED) == 0)
        return;
    // Cleared before rescheduling, since wlan_coex_cts2s_schedule may set it again for the same
    // request.
    g_cts.state &= ~WLAN_COEX_CTS2S_F_DEFERRED;
    const uint32_t now = now_tsf();
    // The deferred start is an absolute time, so the delay is worked out afresh. With less than
    // 651 µs left the request is dropped.
    if (after(g_cts.deferred_us, now + WLAN_COEX_CTS2S_RESEND_MIN_US - 1u))
        (void)wlan_coex_cts2s_schedule(g_cts.deferred_us - now, g_cts.deferred_end_us, d);
}
