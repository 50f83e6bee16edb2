/*
 * The regulatory database offload.
 *
 * The WLAN start-up calls wlan_regdb_register once on the platform thread.
 * It only announces the services: the regulatory command table
 * (0x3a001, 0x3a004, 0x3a005) is not registered.  The host's WMI init runs wlan_regdb_init per MAC on
 * "WLAN RT0".
 */
#include "wlan/offload/wlan_regdb_offload.h"

#include "platform/log/wlan_log.h"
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

/* Regulatory inits per MAC and the last variant; the regulatory database
 * itself is not built. */
static uint32_t wlan_regdb_inits[2];
static uint32_t wlan_regdb_last_variant[2];

/* Records the init and its variant only. */
void wlan_regdb_init(wlan_ctx *dev, uint32_t mac_id, uint32_t chan_prio)
{
    (void)dev;
    if (mac_id >= 2)
        return;
    wlan_regdb_inits[mac_id]++;
    wlan_regdb_last_variant[mac_id] = chan_prio ? 1 : 0;
}

uint32_t wlan_regdb_init_count(uint32_t mac_id, uint32_t *last_variant)
{
    if (mac_id >= 2)
        return 0;
    if (last_variant)
        *last_variant = wlan_regdb_last_variant[mac_id];
    return wlan_regdb_inits[mac_id];
}
