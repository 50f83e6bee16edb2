/*
 * The DFS PHY-error offload.
 *
 * The WLAN start-up calls wlan_dfs_phyerr_offload_register once on the
 * platform thread.  It announces the service and hands the radar
 * callback to the WAL; the DFS command table (0xa005-0xa008) is not
 * registered, and the radar event itself is only counted: no
 * radar-detection event goes to the host.
 */
#include "wlan/offload/wlan_dfs_phyerr_offload.h"

#include "platform/log/wlan_log.h"
#include "wal/wal_rx.h"
#include "wlan/wlan_dev.h"

#define WLAN_DFS_LOG_MODULE 6u
#define WLAN_DFS_LOG_INFO 3u
#define WMI_SERVICE_DFS_PHYERR_OFFLOAD 113u

static volatile uint32_t wlan_phyerr_radar_events;

void wlan_dfs_phyerr_offload_register(wlan_ctx *dev)
{
    WLAN_LOG(WLAN_DFS_LOG_MODULE, WLAN_DFS_LOG_INFO, " register - WMI_SERVICE_DFS_PHYERR_OFFLOAD ");
    wlan_wmi_service_set(dev, WMI_SERVICE_DFS_PHYERR_OFFLOAD);
    wal_dfs_ctx_get(wlan_phyerr_radar_event);
}

/* Counted only: no radar-detection event goes to the host. */
void wlan_phyerr_radar_event(void *radar_info)
{
    (void)radar_info;
    wlan_phyerr_radar_events = wlan_phyerr_radar_events + 1;
}

uint32_t wlan_phyerr_radar_event_count(void)
{
    return wlan_phyerr_radar_events;
}
