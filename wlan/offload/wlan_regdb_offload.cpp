/*
 * The regulatory database offload.
 *
 * The WLAN start-up calls wlan_regdb_register once on the platform thread.
 * In this form it only announces the services: the regulatory command
 * table (0x3a001, 0x3a004, 0x3a005) joins the dispatch list together with
 * its handlers.
 */
#include "wlan/offload/wlan_regdb_offload.h"

#include "platform/wlan_log.h"
#include "wlan/wlan_dev.h"

#define WLAN_REGDB_LOG_MODULE 6u
#define WLAN_REGDB_LOG_INFO 3u

void wlan_regdb_register(wlan_ctx *dev)
{
    WLAN_LOG(WLAN_REGDB_LOG_MODULE, WLAN_REGDB_LOG_INFO, " register - WMI_SERVICE_REGULATORY_DB ");
    static const uint32_t services[] = {117, 295, 323, 336, 352, 393};
    for (uint32_t svc : services)
        wlan_wmi_service_set(dev, svc);
}
