/*
 * The resource manager's WMI commands (dynamic scheduling, channel-time
 * quotas and latencies, 0x21001-0x21003).
 *
 * The WLAN start-up calls resmgr_wmi_init once on the platform thread.  In
 * this form it only announces the service: the command table joins the
 * dispatch list together with its handler.
 */
#include "wlan/resmgr/resmgr_wmi.h"

#include "wlan/wlan_dev.h"

#define WMI_SERVICE_RESMGR 39u

void resmgr_wmi_init(wlan_ctx *dev)
{
    wlan_wmi_service_set(dev, WMI_SERVICE_RESMGR);
}
