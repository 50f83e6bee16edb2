/*
 * vdev up and the host's stop and down commands.
 *
 * The vdev command table calls these on "WLAN RT0" (0x5005 up, 0x5006
 * stop, 0x5007 down), after counting them.  For now each only finds its
 * vdev through the checked lookup: the up sequence and the stop and down
 * sequences come with their own work.
 */
#include "hostif/wmi/wmi_dispatch.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"

static wlan_vdev *wlan_vdev_up_cmd_vdev(const wmi_parsed_ent *cmd)
{
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 4);
    if (f == nullptr)
        return nullptr;
    const uint32_t id = (uint32_t)f[0] | (uint32_t)f[1] << 8 | (uint32_t)f[2] << 16 | (uint32_t)f[3] << 24;
    return wlan_vdev_find_vdev(g_pdev_p, id);
}

void wlan_vdev_up(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    (void)wlan_vdev_up_cmd_vdev(cmd);
}

void wlan_vdev_stop_cmd_hdlr(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    (void)wlan_vdev_up_cmd_vdev(cmd);
}

void wlan_vdev_down_cmd_hdlr(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    (void)wlan_vdev_up_cmd_vdev(cmd);
}
