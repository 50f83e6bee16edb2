/*
 * Access-point quiet intervals (see wlan_quiet_ie_ap.h).
 *
 * The requester (the host's quiet setting, a test command) calls in on
 * "WLAN RT0".  The start time follows the vdev's next beacon: the first
 * beacon after now, count beacon intervals on, then the configured offset
 * (10 ms when the setting is not enabled).  The quiet timer runs the
 * interval: state 2 waits for the start, state 3 for the end.
 */
#include "wlan/beacon/wlan_quiet_ie_ap.h"
#include "wlan/beacon/wlan_quiet_ie_ap_testing.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_event_handler.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_peer_ps.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_up.h"

#define QUIET_AP_LOG_MODULE 20u
#define QUIET_AP_LOG_INFO 3u
#define QUIET_AP_MODULE_ID 2u
#define QUIET_AP_DEFAULT_OFFSET_US 10000u

namespace {
wlan_quiet_ap_cfg g_cfg[WLAN_VDEV_TBL_SLOTS];
wlan_quiet_ap g_ctx[WLAN_VDEV_TBL_SLOTS];

uint64_t (*g_now)(void);

uint64_t now_us(void) { return g_now != nullptr ? g_now() : cmnos_time_us(); }

wal_vdev *wal_of(const wlan_vdev *v) { return v != nullptr ? v->wal_vdev_ptr : nullptr; }

/* Halts or releases the MAC's transmission for an interval; a halt that
 * took sets the pdev's quiet bit with it, a release clears it. */
uint32_t quiet_halt(wal_pdev *pdev, uint32_t on)
{
    const uint32_t r = wal_pdev_tx_halt(pdev, on);
    if (r == 0 || on == 0)
        wal_pdev_quiet_tx_set(pdev, on);
    return r;
}

/* The kind-5 answer: µs to the scheduled start, or -1. */
int64_t quiet_start_query(void *arg, void *)
{
    const wlan_quiet_ap *q = static_cast<const wlan_quiet_ap *>(arg);
    if (q->state != WLAN_QUIET_AP_WAIT || !(q->flags & WLAN_QUIET_AP_F_SCHEDULED))
        return -1;
    const uint64_t t = now_us();
    return q->start_us > t ? (int64_t)(q->start_us - t) : 0;
}

/* Releases the MAC's halt and the vdev's pause that the interval holds. */
void quiet_release(wlan_vdev *vdev, wlan_quiet_ap *q)
{
    wal_vdev *wv = wal_of(vdev);
    if (q->flags & WLAN_QUIET_AP_F_HALTED) {
        q->flags &= (uint8_t)~WLAN_QUIET_AP_F_HALTED;
        if (q->halted_pdev != nullptr)
            (void)quiet_halt(q->halted_pdev, 0);
        q->halted_pdev = nullptr;
    }
    if (q->flags & WLAN_QUIET_AP_F_PAUSED) {
        q->flags &= (uint8_t)~WLAN_QUIET_AP_F_PAUSED;
        if (wv != nullptr)
            (void)wal_vdev_tx_unpause(wv, WLAN_QUIET_AP_PAUSE_MODULE, nullptr);
    }
}

void quiet_timer(cmnos_timer *, uint32_t arg);

/* No schedule remains. */
void schedule_end(wlan_vdev *vdev, wlan_quiet_ap *q)
{
    q->flags = 0;
    q->state = WLAN_QUIET_AP_IDLE;
    q->cb = nullptr;
    if (vdev->evt_tail != nullptr)
        (void)wlan_vdev_event_handler_unregister(vdev, wlan_quiet_ie_ap_post_migration, q);
}

/* Computes the start, arms the timer and registers the query. */
uint64_t quiet_arm(wlan_vdev *vdev, wlan_quiet_ap *q, uint32_t duration_us, uint32_t count)
{
    const wlan_quiet_ap_cfg &c = g_cfg[vdev->vdev_id];
    const uint64_t now = now_us();
    const uint64_t bi_us = (uint64_t)wlan_vdev_get_beacon_interval(vdev) * 1024u;
    /* The next beacon: the vdev's beacons are aligned on its interval. */
    const uint64_t diff = bi_us != 0 ? bi_us - now % bi_us : 0;
    const uint64_t offset =
        (c.configured && (c.flags & 1u)) ? (uint64_t)c.offset_ms * 1000u : QUIET_AP_DEFAULT_OFFSET_US;
    uint64_t start = now + diff + bi_us * count + offset;
    if (diff < QUIET_AP_DEFAULT_OFFSET_US)
        start += bi_us;
    WLAN_LOG(QUIET_AP_LOG_MODULE,
             QUIET_AP_LOG_INFO,
             "QUIET IE AP: bi_us=%d diff=%d curr_wal_time=0x%x",
             (uint32_t)bi_us,
             (uint32_t)diff,
             (uint32_t)now);
    if (!q->timer_ready) {
        cmnos_timer_init(&q->timer);
        q->timer_ready = 1;
    }
    cmnos_timer_setfn(&q->timer, quiet_timer, (uint32_t)(uintptr_t)q);
    q->vdev_id = vdev->vdev_id;
    q->state = WLAN_QUIET_AP_WAIT;
    q->flags = WLAN_QUIET_AP_F_SCHEDULED;
    q->duration_us = duration_us;
    q->start_us = start;
    cmnos_timer_arm(&q->timer, start - now, 0);
    (void)wal_event_handler_register(WAL_EVENT_KIND_QUIET_START, quiet_start_query, q);
    if (vdev->evt_tail != nullptr)
        (void)wlan_vdev_event_handler_register(vdev, wlan_quiet_ie_ap_post_migration, q);
    WLAN_LOG(QUIET_AP_LOG_MODULE,
             QUIET_AP_LOG_INFO,
             "QUIET IE AP: quiet IE Start time=0x%x Curr_time=0x%x timeout=0x%x",
             (uint32_t)start,
             (uint32_t)now,
             (uint32_t)(start - now));
    return start;
}

void quiet_timer(cmnos_timer *, uint32_t arg)
{
    wlan_quiet_ap *q = reinterpret_cast<wlan_quiet_ap *>((uintptr_t)arg);
    if (q == nullptr || !(q->flags & WLAN_QUIET_AP_F_SCHEDULED))
        return;
    wlan_vdev *vdev = wlan_vdev_get(q->vdev_id);
    WLAN_LOG(QUIET_AP_LOG_MODULE,
             QUIET_AP_LOG_INFO,
             "QUIET IE AP: timer cb-next evt:%d, cac:%d, paused:%d",
             (uint32_t)q->state,
             0u,
             (uint32_t)((q->flags & WLAN_QUIET_AP_F_PAUSED) != 0));
    if (vdev == nullptr) {
        q->flags = 0;
        q->state = WLAN_QUIET_AP_IDLE;
        (void)wal_event_handler_unregister(WAL_EVENT_KIND_QUIET_START, quiet_start_query, q);
        return;
    }
    wal_vdev *wv = wal_of(vdev);
    if (q->state == WLAN_QUIET_AP_WAIT) {
        if (wv != nullptr && quiet_halt(wv->pdev, 1) == 0) {
            q->flags |= WLAN_QUIET_AP_F_HALTED;
            q->halted_pdev = wv->pdev;
        }
        if (!(q->flags & WLAN_QUIET_AP_F_PAUSED) && wv != nullptr) {
            (void)wal_vdev_tx_pause(wv, WLAN_QUIET_AP_PAUSE_MODULE, nullptr, 0);
            q->flags |= WLAN_QUIET_AP_F_PAUSED;
        }
        (void)wal_event_handler_unregister(WAL_EVENT_KIND_QUIET_START, quiet_start_query, q);
        q->state = WLAN_QUIET_AP_QUIET;
        if (q->cb != nullptr)
            q->cb(vdev, WLAN_QUIET_AP_CB_START);
        WLAN_LOG(QUIET_AP_LOG_MODULE, QUIET_AP_LOG_INFO, "QUIET IE AP: quiet duration time-usec:0x%x", q->duration_us);
        /* The callback may have cancelled the interval. */
        if (q->state == WLAN_QUIET_AP_QUIET && (q->flags & WLAN_QUIET_AP_F_SCHEDULED))
            cmnos_timer_arm(&q->timer, q->duration_us, 0);
        return;
    }
    quiet_release(vdev, q);
    if (q->cb != nullptr)
        q->cb(vdev, WLAN_QUIET_AP_CB_END);
    const wlan_quiet_ap_cfg &c = g_cfg[vdev->vdev_id];
    /* Periodic: enabled with flag bits 0..1 equal to 1. */
    if (c.configured && (c.flags & 3u) == 1u && c.duration_ms <= WLAN_QUIET_AP_MAX_US / 1000u &&
        c.period <= WLAN_QUIET_AP_MAX_COUNT) {
        (void)quiet_arm(vdev, q, c.duration_ms * 1000u, c.period);
        return;
    }
    schedule_end(vdev, q);
}

}  // namespace

wlan_quiet_ap_cfg *wlan_quiet_ie_ap_cfg(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS ? &g_cfg[vdev->vdev_id] : nullptr;
}

const wlan_quiet_ap *wlan_quiet_ie_ap_get(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS ? &g_ctx[vdev->vdev_id] : nullptr;
}

void wlan_quiet_ie_ap_cancel(wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return;
    wlan_quiet_ap *q = &g_ctx[vdev->vdev_id];
    if (!(q->flags & WLAN_QUIET_AP_F_SCHEDULED))
        return;
    WLAN_LOG(QUIET_AP_LOG_MODULE, QUIET_AP_LOG_INFO, "QUIET IE AP: cancel current quiet IE config");
    if (q->timer_ready)
        (void)cmnos_timer_disarm(&q->timer);
    (void)wal_event_handler_unregister(WAL_EVENT_KIND_QUIET_START, quiet_start_query, q);
    quiet_release(vdev, q);
    void (*cb)(wlan_vdev *, uint32_t) = q->cb;
    schedule_end(vdev, q);
    if (cb != nullptr)
        cb(vdev, WLAN_QUIET_AP_CB_CANCELLED);
}

uint32_t wlan_quiet_ie_ap_schedule(wlan_vdev *vdev, uint32_t duration_us, uint32_t count, uint64_t *start_us,
                                   void (*cb)(wlan_vdev *vdev, uint32_t status))
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return 0;
    WLAN_LOG(QUIET_AP_LOG_MODULE,
             QUIET_AP_LOG_INFO,
             "QUIET IE AP: start quiet IE: module id=%d, vdev id=%d, dur=%d, beaconing_cnt=%d",
             QUIET_AP_MODULE_ID,
             vdev->vdev_id,
             duration_us,
             count);
    if (vdev->ic_opmode != WLAN_IC_OPMODE_AP)
        return 0;
    if (duration_us > WLAN_QUIET_AP_MAX_US) {
        WLAN_LOG(QUIET_AP_LOG_MODULE,
                 QUIET_AP_LOG_INFO,
                 "QUIET IE AP: start quiet IE: input duration out of range, duration_us = %d",
                 duration_us);
        return 0;
    }
    if (count > WLAN_QUIET_AP_MAX_COUNT)
        return 0;
    wlan_quiet_ie_ap_cancel(vdev);
    wlan_quiet_ap *q = &g_ctx[vdev->vdev_id];
    q->cb = cb;
    const uint64_t start = quiet_arm(vdev, q, duration_us, count);
    if (start_us != nullptr)
        *start_us = start;
    return 1;
}

uint32_t wlan_quiet_ie_ap_bcn_ie(const wlan_vdev *vdev, uint8_t out[WLAN_QUIET_IE_LEN])
{
    if (vdev == nullptr || out == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return 0;
    wlan_quiet_ap *q = &g_ctx[vdev->vdev_id];
    const uint64_t now = now_us();
    const uint64_t bi_us = (uint64_t)wlan_vdev_get_beacon_interval(vdev) * 1024u;
    /* The beacon goes out at the next TBTT, as the schedule counts them. */
    const uint64_t to_bcn = bi_us != 0 ? bi_us - now % bi_us : 0;
    const uint64_t to_start = q->start_us > now ? q->start_us - now : 0;
    const bool scheduled = (q->flags & WLAN_QUIET_AP_F_SCHEDULED) && q->state == WLAN_QUIET_AP_WAIT;
    if (!scheduled || to_start <= to_bcn || bi_us == 0) {
        WLAN_LOG(QUIET_AP_LOG_MODULE,
                 QUIET_AP_LOG_INFO,
                 "QUIET IE AP: not appending quiet IE. time_to_quite_period_start = 0x%x, time_to_bcn_tx = 0x%x",
                 (uint32_t)to_start,
                 (uint32_t)to_bcn);
        return 0;
    }
    const uint64_t count = (to_start - to_bcn) / bi_us;
    const wlan_quiet_ap_cfg &c = g_cfg[vdev->vdev_id];
    uint32_t period = 0, duration = 0, offset = 0;
    if (c.configured && (c.flags & 3u) == 1u) {
        period = (c.flags & 2u) ? 0u : c.period;
        duration = (uint32_t)((uint64_t)c.duration_ms * 1000u / 1024u);
        offset = (uint32_t)((uint64_t)c.offset_ms * 1000u / 1024u);
    } else {
        /* The remainder of the division is below one TU: offset 0. */
        duration = q->duration_us / 1024u;
    }
    q->ie_count = (uint8_t)(count < 0xFFu ? count : 0xFFu);
    q->ie_period = (uint8_t)(period < 0xFFu ? period : 0xFFu);
    q->ie_duration = (uint16_t)(duration < 0xFFFFu ? duration : 0xFFFFu);
    q->ie_offset = (uint16_t)(offset < 0xFFFFu ? offset : 0xFFFFu);
    if (q->ie_count == 0)
        return 0;
    out[0] = 40;
    out[1] = 6;
    out[2] = q->ie_count;
    out[3] = q->ie_period;
    out[4] = (uint8_t)q->ie_duration;
    out[5] = (uint8_t)(q->ie_duration >> 8);
    out[6] = (uint8_t)q->ie_offset;
    out[7] = (uint8_t)(q->ie_offset >> 8);
    return WLAN_QUIET_IE_LEN;
}

void wlan_quiet_ie_ap_post_migration(wlan_vdev *vdev, void *evt, void *arg)
{
    wlan_quiet_ap *q = static_cast<wlan_quiet_ap *>(arg);
    if (vdev == nullptr || evt == nullptr || q == nullptr ||
        static_cast<const wlan_vdev_event *>(evt)->code != WLAN_QUIET_AP_EVT_POST_MIGRATE)
        return;
    WLAN_LOG(QUIET_AP_LOG_MODULE,
             QUIET_AP_LOG_INFO,
             "QUIET IE AP: post migration,vdevId:%d, cac:%d, vdevPaused:%d",
             (uint32_t)vdev->vdev_id,
             0u,
             (uint32_t)((q->flags & WLAN_QUIET_AP_F_PAUSED) != 0));
    wal_vdev *wv = wal_of(vdev);
    if (q->state != WLAN_QUIET_AP_QUIET || !(q->flags & WLAN_QUIET_AP_F_HALTED) || wv == nullptr ||
        wv->pdev == q->halted_pdev)
        return;
    if (q->halted_pdev != nullptr)
        (void)quiet_halt(q->halted_pdev, 0);
    q->halted_pdev = nullptr;
    q->flags &= (uint8_t)~WLAN_QUIET_AP_F_HALTED;
    if (quiet_halt(wv->pdev, 1) == 0) {
        q->flags |= WLAN_QUIET_AP_F_HALTED;
        q->halted_pdev = wv->pdev;
    }
}

namespace {
void test_cb(wlan_vdev *, uint32_t status)
{
    WLAN_LOG(QUIET_AP_LOG_MODULE, QUIET_AP_LOG_INFO, "QUIET IE AP: test cb status=%d", status);
}
}  // namespace

void wlan_quiet_ie_ap_unit_test(uint32_t num_args, uint32_t *args, uint32_t)
{
    if (args == nullptr || num_args < 4u)
        return;
    const uint32_t vdev_id = args[1], dur = args[2], cnt = args[3];
    WLAN_LOG(QUIET_AP_LOG_MODULE,
             QUIET_AP_LOG_INFO,
             "QUIET IE AP: test input num_args=%d vdevId=%d dur=%d cnt=%d",
             num_args,
             vdev_id,
             dur,
             cnt);
    wlan_vdev *vdev = vdev_id < WLAN_VDEV_TBL_SLOTS ? wlan_vdev_get(vdev_id) : nullptr;
    uint64_t start = 0;
    if (vdev == nullptr || wlan_quiet_ie_ap_schedule(vdev, dur, cnt, &start, test_cb) == 0) {
        WLAN_LOG(QUIET_AP_LOG_MODULE, QUIET_AP_LOG_INFO, "QUIET IE AP: test cfg fail");
        return;
    }
    WLAN_LOG(QUIET_AP_LOG_MODULE, QUIET_AP_LOG_INFO, "QUIET IE AP: test cfg success start_time=0x%x", (uint32_t)start);
}

void wlan_quiet_ie_ap_reset(void)
{
    for (wlan_quiet_ap &q : g_ctx) {
        if (q.timer_ready)
            (void)cmnos_timer_disarm(&q.timer);
        (void)wal_event_handler_unregister(WAL_EVENT_KIND_QUIET_START, quiet_start_query, &q);
    }
    memset(g_cfg, 0, sizeof(g_cfg));
    memset(g_ctx, 0, sizeof(g_ctx));
}

void wlan_quiet_ie_ap_clock_set(uint64_t (*now_us_fn)(void)) { g_now = now_us_fn; }
