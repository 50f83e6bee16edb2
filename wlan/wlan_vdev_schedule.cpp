/*
 * vdev channel-time requests and schedule events: the first form.
 *
 * The HP request of a started vdev reports its grants and endings here on
 * "WLAN RT0".  Until the schedule's own work lands (the first-beacon and
 * authorisation steps, the link-ready path and the start response), the
 * callback only counts what it was told, per event.
 */
#include "wlan/wlan_vdev.h"

#include "wlan/resmgr/resmgr_types.h"

static uint32_t g_hp_cb_events[8];

void wlan_vdev_hp_start_chreq_cb(resmgr_chreq *chreq, uint32_t event, void *arg)
{
    (void)chreq, (void)arg;
    g_hp_cb_events[event & 7u]++;
}
