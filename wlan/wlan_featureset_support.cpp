/*
 * The supported feature set.
 *
 * The device dispatcher calls wlan_send_supported_feature_set_event on
 * "WLAN RT0" for command 0x404d.  The request is counted; the
 * feature-set records are not built and no event goes to the host.
 */
#include "wlan/wlan_featureset_support.h"

static uint32_t g_featureset_requests;

void wlan_send_supported_feature_set_event(wlan_ctx *dev, uint32_t pdev_id)
{
    (void)dev, (void)pdev_id;
    g_featureset_requests++;
}

uint32_t wlan_featureset_requests(void) { return g_featureset_requests; }
