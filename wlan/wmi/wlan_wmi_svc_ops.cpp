/*
 * The WLAN layer's calls the WMI service makes (wmi_svc_wlan_ops): the
 * device's record of the attached service, the offload manager's event
 * hook, the recovery test's RSSI monitor clients on the station vdevs and
 * the multi-link recovery mode the WAL soc keeps.  Each runs on the
 * caller's thread: the attach on the WLAN main init path, the recovery
 * test's entries on the thread of its command ("WLAN RT0").
 */
#include "hostif/wmi/wmi_svc_wlan_ops.h"

#include "wal/wal_soc.h"
#include "wlan/offldmgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_rssi_monitor.h"

namespace {

void wlan_wmi_svc_attach(void *dev, void *owner)
{
    if (dev == nullptr)
        return;
    wlan_ctx *w = static_cast<wlan_ctx *>(dev);
    w->flags |= 1u;
    w->wmi_owner = owner;
}

/* A crossing of the host's recovery-test threshold on a station vdev: one
 * shot, that side is disarmed in every client of the vdev's monitor and
 * in the recovery test's own list. */
void wlan_wmi_recovery_rssi_crossed(void *arg, uint32_t type, int32_t rssi)
{
    (void)rssi;
    const uint32_t side = type == RSSI_MON_LOW ? WMI_RECOVERY_RSSI_LOW : WMI_RECOVERY_RSSI_HIGH;
    wmi_recovery_rssi_disarm(side);
    rssi_monitor_disable_all(static_cast<wlan_vdev *>(arg),
                             side == WMI_RECOVERY_RSSI_LOW ? RSSI_MON_EN_LOW : RSSI_MON_EN_HIGH);
}

void wlan_wmi_recovery_rssi_monitor_arm(uint32_t side, uint8_t value)
{
    uint8_t req[12] = {};
    req[0] = side == WMI_RECOVERY_RSSI_LOW ? (uint8_t)RSSI_MON_EN_LOW : (uint8_t)RSSI_MON_EN_HIGH;
    req[2] = (uint8_t)RSSI_MON_CLIENT_HOST;
    req[side == WMI_RECOVERY_RSSI_LOW ? 8 : 9] = value;
    for (rssi_monitor_ctx *c = rssi_monitor_first(); c != nullptr; c = c->next)
        (void)rssi_monitor_enable_thresholds(c->vdev, req, wlan_wmi_recovery_rssi_crossed, c->vdev);
}

void wlan_wmi_mlo_recovery_mode_set(uint32_t type)
{
    uint32_t mode = WAL_MLO_RECOVERY_CRASH_ALL;
    if (type == WMI_RECOVERY_TEST_MLO_MODE1 || type == WMI_RECOVERY_TEST_MLO_MODE1_ALT)
        mode = WAL_MLO_RECOVERY_MODE1;
    else if (type == WMI_RECOVERY_TEST_MLO_MODE2)
        mode = WAL_MLO_RECOVERY_MODE2;
    wal_soc_get()->mlo_recovery_mode = mode;
}

}  // namespace

const wmi_svc_wlan_ops g_wmi_svc_wlan_ops = {
    wlan_wmi_svc_attach,
    offldmgr_register_wmi_hook,
    wlan_wmi_recovery_rssi_monitor_arm,
    wlan_wmi_mlo_recovery_mode_set,
};
