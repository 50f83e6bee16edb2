/*
 * The station side of the quiet element (see wlan_quiet_ie_sta.h).
 */
#include "wlan/beacon/wlan_quiet_ie_sta.h"
#include "wlan/beacon/wlan_quiet_ie_sta_testing.h"

#include <cstring>

#include "hostif/wmi/wmi_evt.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_event_handler.h"
#include "wlan/wlan_vdev.h"

#define QUIET_LOG_MODULE 20u
#define QUIET_LOG_INFO 3u

namespace {

wlan_quiet_sta g_quiet[WLAN_VDEV_TBL_SLOTS];

uint64_t (*g_now)(void);

uint64_t now_us(void) { return g_now != nullptr ? g_now() : cmnos_time_us(); }

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

wlan_quiet_sta *ctx_of(const wlan_vdev *v)
{
    return v != nullptr && v->vdev_id < WLAN_VDEV_TBL_SLOTS ? &g_quiet[v->vdev_id] : nullptr;
}

int64_t quiet_start_query(void *arg, void *)
{
    const wlan_quiet_sta *q = static_cast<const wlan_quiet_sta *>(arg);
    if (!q->in_use || !(q->flags & WLAN_QUIET_STA_F_ENABLED) || (q->flags & WLAN_QUIET_STA_F_ALL_TIDS_BLOCKED))
        return -1;
    const uint64_t t = now_us();
    return q->start_abs_us > t ? (int64_t)(q->start_abs_us - t) : 0;
}

void report(const wlan_quiet_sta *q)
{
    wmi_evt_buf *e = wlan_vdev_event_alloc(WLAN_QUIET_STA_REPORT_LEN);
    if (e == nullptr)
        return;
    const uint32_t w[WLAN_QUIET_STA_REPORT_LEN / 4] = {
        WLAN_QUIET_STA_TLV_TAG << 16 | (WLAN_QUIET_STA_REPORT_LEN - 4u),
        q->vdev_id,
        q->enabled,
        (uint32_t)q->next_start_us,
        (uint32_t)q->period_us,
        (uint32_t)q->duration_us,
        q->count,
        q->flags,
    };
    for (uint32_t i = 0; i < WLAN_QUIET_STA_REPORT_LEN / 4; i++)
        put32(e->payload + 4 * i, w[i]);
    wmi_event_send(e, WLAN_QUIET_STA_EVENTID, WLAN_QUIET_STA_REPORT_LEN);
}

void release(wlan_quiet_sta *q)
{
    if (!(q->flags & WLAN_QUIET_STA_F_ALL_TIDS_BLOCKED))
        return;
    q->flags &= (uint8_t)~WLAN_QUIET_STA_F_ALL_TIDS_BLOCKED;
    wlan_vdev *v = wlan_vdev_get(q->vdev_id);
    if (v != nullptr && v->wal_vdev_ptr != nullptr)
        (void)wal_vdev_tx_unpause(v->wal_vdev_ptr, WLAN_QUIET_STA_PAUSE_MODULE, nullptr);
}

void stop(wlan_quiet_sta *q)
{
    cmnos_timer_disarm(&q->quiet_timer);
    cmnos_timer_disarm(&q->guard_timer);
    release(q);
    (void)wal_event_handler_unregister(WAL_EVENT_KIND_QUIET_START, quiet_start_query, q);
}

void quiet_timer(cmnos_timer *, uint32_t arg)
{
    /* The timer's argument is the slot: a 32-bit word cannot carry an
     * address of the 64-bit build. */
    wlan_quiet_sta *q = arg < WLAN_VDEV_TBL_SLOTS ? &g_quiet[arg] : nullptr;
    if (q == nullptr || !q->in_use || !(q->flags & WLAN_QUIET_STA_F_ENABLED))
        return;
    wlan_vdev *v = wlan_vdev_get(q->vdev_id);
    const uint64_t t = now_us();
    const uint32_t starting = (q->flags & WLAN_QUIET_STA_F_ALL_TIDS_BLOCKED) ? 0u : 1u;
    WLAN_LOG(QUIET_LOG_MODULE,
             QUIET_LOG_INFO,
             "QUIET IE STA, time-usec:0x%x, vdevId=%d, evt:%d,all_tids_tx_blocked:%d, supend_alwd:%d, period:0x%x",
             (uint32_t)t,
             q->vdev_id,
             starting,
             (uint32_t)((q->flags & WLAN_QUIET_STA_F_ALL_TIDS_BLOCKED) != 0),
             (uint32_t)((q->flags & WLAN_QUIET_STA_F_SUSPEND_ALLOWED) != 0),
             (uint32_t)q->period_us);
    if (starting) {
        q->flags |= WLAN_QUIET_STA_F_ALL_TIDS_BLOCKED;
        if (v != nullptr && v->wal_vdev_ptr != nullptr)
            (void)wal_vdev_tx_pause(v->wal_vdev_ptr, WLAN_QUIET_STA_PAUSE_MODULE, nullptr, 0);
        cmnos_timer_arm(&q->quiet_timer, q->duration_us, 0);
        return;
    }
    release(q);
    if (q->period_us == 0 || q->period_us <= q->duration_us) {
        (void)wal_event_handler_unregister(WAL_EVENT_KIND_QUIET_START, quiet_start_query, q);
        return;
    }
    const uint64_t ref = q->start_abs_us;
    q->start_abs_us = ref + q->period_us;
    const uint64_t diff = q->start_abs_us > t ? q->start_abs_us - t : 0;
    WLAN_LOG(QUIET_LOG_MODULE,
             QUIET_LOG_INFO,
             "QUIET IE STA:time_diff_us = 0x%x,current_quite_ie =0x%x,sum =0x%x, ref_time = 0x%x, curr_ts=0x%x",
             (uint32_t)diff,
             (uint32_t)q->period_us,
             (uint32_t)q->start_abs_us,
             (uint32_t)ref,
             (uint32_t)t);
    cmnos_timer_arm(&q->quiet_timer, diff, 0);
}

/* A fresh context: zeroed, its two timers initialised and idle. */
void take(wlan_quiet_sta *q, uint32_t vdev_id)
{
    memset(q, 0, sizeof(*q));
    q->in_use = 1;
    q->vdev_id = vdev_id;
    cmnos_timer_init(&q->quiet_timer);
    cmnos_timer_setfn(&q->quiet_timer, quiet_timer, (uint32_t)(q - g_quiet));
    cmnos_timer_init(&q->guard_timer);
}

}  // namespace

uint32_t wlan_quiet_ie_sta_init(wlan_vdev *vdev)
{
    wlan_quiet_sta *q = ctx_of(vdev);
    if (q == nullptr || vdev->ic_opmode != WLAN_IC_OPMODE_STA)
        return 14;
    if (!q->in_use)
        take(q, vdev->vdev_id);
    return 0;
}

void wlan_quiet_ie_sta_set(wlan_vdev *vdev, uint64_t next_start_us, uint64_t period_us, uint64_t duration_us,
                           uint32_t enabled, wlan_vdev *owner, uint16_t count)
{
    wlan_quiet_sta *q = ctx_of(vdev);
    if (q == nullptr || vdev->ic_opmode != WLAN_IC_OPMODE_STA)
        return;
    WLAN_LOG(QUIET_LOG_MODULE,
             QUIET_LOG_INFO,
             "QUIET IE STA:vdevId=%d,next_start=%d,period=%d,duration=%d,quiet_enabled=%d",
             vdev->vdev_id,
             (uint32_t)next_start_us,
             (uint32_t)period_us,
             (uint32_t)duration_us,
             enabled);
    if (!q->in_use)
        take(q, vdev->vdev_id);
    else
        stop(q);
    q->vdev_id = vdev->vdev_id;
    (void)owner;
    q->next_start_us = next_start_us;
    q->period_us = period_us;
    q->duration_us = duration_us;
    q->enabled = enabled;
    q->count = count;
    q->flags = 0;
    if (enabled != 0 && duration_us != 0) {
        q->flags = WLAN_QUIET_STA_F_ENABLED;
        q->start_abs_us = now_us() + next_start_us;
        (void)wal_event_handler_register(WAL_EVENT_KIND_QUIET_START, quiet_start_query, q);
        WLAN_LOG(QUIET_LOG_MODULE,
                 QUIET_LOG_INFO,
                 "QUIET IE STA: Quiet period starts in=0x%x, vdevId=%d",
                 (uint32_t)next_start_us,
                 vdev->vdev_id);
        cmnos_timer_arm(&q->quiet_timer, next_start_us, 0);
    }
    report(q);
}

const wlan_quiet_sta *wlan_quiet_ie_sta_get(const wlan_vdev *vdev)
{
    const wlan_quiet_sta *q = ctx_of(vdev);
    return q != nullptr && q->in_use ? q : nullptr;
}

void wlan_quiet_ie_sta_free(wlan_vdev *vdev)
{
    wlan_quiet_sta *q = ctx_of(vdev);
    if (q == nullptr || !q->in_use)
        return;
    stop(q);
    memset(q, 0, sizeof(*q));
}

void wlan_quiet_ie_sta_unit_test(uint32_t num_args, uint32_t *args, uint32_t)
{
    if (args == nullptr || num_args < 4u)
        return;
    const uint32_t vdev_id = args[1], dur = args[2], per = args[3];
    WLAN_LOG(QUIET_LOG_MODULE,
             QUIET_LOG_INFO,
             "QUIET IE STA: test input num_args=%d vdevId=%d dur=%d per=%d",
             num_args,
             vdev_id,
             dur,
             per);
    wlan_vdev *vdev = vdev_id < WLAN_VDEV_TBL_SLOTS ? wlan_vdev_get(vdev_id) : nullptr;
    if (vdev == nullptr) {
        WLAN_LOG(QUIET_LOG_MODULE, QUIET_LOG_INFO, "QUIET IE STA: test cfg, vdev is NULL");
        return;
    }
    if (vdev->ic_opmode != WLAN_IC_OPMODE_STA || !(vdev->vdev_state & WLAN_VDEV_STATE_UP)) {
        WLAN_LOG(QUIET_LOG_MODULE, QUIET_LOG_INFO, "QUIET IE STA: test cfg, vdev not up or incorrect mode");
        return;
    }
    wlan_quiet_ie_sta_set(vdev, per, per, dur, 1, vdev, 0);
    const wlan_quiet_sta *q = wlan_quiet_ie_sta_get(vdev);
    if (q != nullptr && (q->flags & WLAN_QUIET_STA_F_ENABLED))
        WLAN_LOG(QUIET_LOG_MODULE, QUIET_LOG_INFO, "QUIET IE STA: test cfg success");
    else
        WLAN_LOG(QUIET_LOG_MODULE, QUIET_LOG_INFO, "QUIET IE STA: test cfg fail");
}

void wlan_quiet_ie_sta_clock_set(uint64_t (*now_us_fn)(void)) { g_now = now_us_fn; }

void wlan_quiet_ie_sta_reset(void)
{
    for (wlan_quiet_sta &q : g_quiet)
        if (q.in_use) {
            cmnos_timer_disarm(&q.quiet_timer);
            (void)wal_event_handler_unregister(WAL_EVENT_KIND_QUIET_START, quiet_start_query, &q);
        }
    memset(g_quiet, 0, sizeof(g_quiet));
}
