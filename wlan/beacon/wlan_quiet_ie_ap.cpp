/*
 * Access-point quiet intervals (see wlan_quiet_ie_ap.h).
 *
 * The requester (the host's quiet setting, a test command) calls in on
 * "WLAN RT0".  The start time follows the vdev's next beacon: the first
 * beacon after now, count beacon intervals on, then the configured offset
 * (10 ms when the setting is not enabled).
 */
#include "wlan/beacon/wlan_quiet_ie_ap.h"
#include "wlan/beacon/wlan_quiet_ie_ap_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_up.h"

#define QUIET_AP_LOG_MODULE 20u
#define QUIET_AP_LOG_INFO 3u
#define QUIET_AP_MODULE_ID 2u
#define QUIET_AP_DEFAULT_OFFSET_US 10000u

namespace {
wlan_quiet_ap_cfg g_cfg[WLAN_VDEV_TBL_SLOTS];
wlan_quiet_ap g_ctx[WLAN_VDEV_TBL_SLOTS];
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
    if (!(q->flags & 1u))
        return;
    WLAN_LOG(QUIET_AP_LOG_MODULE, QUIET_AP_LOG_INFO, "QUIET IE AP: cancel current quiet IE config");
    q->flags = 0;
    q->state = WLAN_QUIET_AP_IDLE;
    if (q->cb != nullptr)
        q->cb(vdev, 1);
    q->cb = nullptr;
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
    const wlan_quiet_ap_cfg &c = g_cfg[vdev->vdev_id];
    const uint64_t now = cmnos_time_us();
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
    wlan_quiet_ap *q = &g_ctx[vdev->vdev_id];
    q->state = WLAN_QUIET_AP_WAIT;
    q->flags = 1;
    q->cb = cb;
    q->duration_us = duration_us;
    q->start_us = start;
    WLAN_LOG(QUIET_AP_LOG_MODULE,
             QUIET_AP_LOG_INFO,
             "QUIET IE AP: quiet IE Start time=0x%x Curr_time=0x%x timeout=0x%x",
             (uint32_t)start,
             (uint32_t)now,
             (uint32_t)(start - now));
    if (start_us != nullptr)
        *start_us = start;
    return 1;
}

void wlan_quiet_ie_ap_reset(void)
{
    memset(g_cfg, 0, sizeof(g_cfg));
    memset(g_ctx, 0, sizeof(g_ctx));
}
