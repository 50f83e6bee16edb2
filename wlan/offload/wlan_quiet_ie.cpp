/*
 * The quiet element offload (see wlan_quiet_ie.h).
 */
#include "wlan/offload/wlan_quiet_ie.h"

#include "platform/log/wlan_log.h"
#include "wlan/wlan_vdev.h"

static wlan_quiet_sta g_quiet[WLAN_VDEV_TBL_SLOTS];

void wlan_quiet_ie_sta_set(wlan_vdev *vdev, uint32_t next_start_us, uint32_t period_us, uint32_t duration_us,
                           uint32_t enabled, wlan_vdev *owner, uint16_t count)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return;
    WLAN_LOG(20u,
             3u,
             "QUIET IE STA:vdevId=%d,next_start=%d,period=%d,duration=%d,quiet_enabled=%d",
             vdev->vdev_id,
             next_start_us,
             period_us,
             duration_us,
             enabled);
    wlan_quiet_sta &q = g_quiet[vdev->vdev_id];
    q.next_start_us = next_start_us;
    q.period_us = period_us;
    q.duration_us = duration_us;
    q.enabled = enabled;
    q.vdev_id = owner != nullptr ? owner->vdev_id : vdev->vdev_id;
    q.count = count;
}

const wlan_quiet_sta *wlan_quiet_ie_sta_get(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS ? &g_quiet[vdev->vdev_id] : nullptr;
}
