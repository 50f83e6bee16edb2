/*
 * vdev stop and down: the first form.
 *
 * Stop clears the vdev's started state (ifActive, the active count and its
 * transmitting MBSSID count); down clears ifUp and then stops.  The queue
 * drain, the stopped event, the resource-manager link release and the WAL
 * vdev stop come with the stop and down sequences themselves.  Both run on
 * "WLAN RT0" and do nothing on a vdev that is not in that state.
 */
#include "wlan/wlan_vdev_stop.h"

#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_start.h"

static wlan_vdev_stop_calls g_stop_calls;

void wlan_vdev_stop(wlan_vdev *vdev)
{
    g_stop_calls.stops++;
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_ACTIVE) == 0)
        return;
    g_stop_calls.stops_active++;
    wlan_vdev_start_deactivate(vdev);
}

void wlan_vdev_down(wlan_vdev *vdev)
{
    g_stop_calls.downs++;
    if (vdev == nullptr)
        return;
    vdev->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_UP;
    vdev->is_up = 0;
    wlan_vdev_stop(vdev);
}

const wlan_vdev_stop_calls *wlan_vdev_stop_calls_get(void)
{
    return &g_stop_calls;
}

void wlan_vdev_stop_calls_reset(void)
{
    g_stop_calls = wlan_vdev_stop_calls{};
}
