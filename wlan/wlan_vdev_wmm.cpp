/*
 * vdev WMM parameters, traffic streams, key installation and information
 * elements.
 *
 * The vdev command table calls these on "WLAN RT0" (0x5009 install key,
 * 0x500b and 0x500c traffic streams, 0x500d WMM parameters, 0x5013 set
 * IE).  Each only finds its vdev through the checked lookup.
 */
#include "hostif/wmi/wmi_dispatch.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"

static wlan_vdev *wlan_vdev_wmm_cmd_vdev(const wmi_parsed_ent *cmd)
{
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 4);
    if (f == nullptr)
        return nullptr;
    const uint32_t id = (uint32_t)f[0] | (uint32_t)f[1] << 8 | (uint32_t)f[2] << 16 | (uint32_t)f[3] << 24;
    return wlan_vdev_find_vdev(g_pdev_p, id);
}

void wlan_vdev_install_key_cmd(const wmi_parsed_ent *cmd, uint32_t len, uint32_t from_host)
{
    (void)len, (void)from_host;
    (void)wlan_vdev_wmm_cmd_vdev(cmd);
}

void wlan_vdev_wmm_addts_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    (void)wlan_vdev_wmm_cmd_vdev(cmd);
}

void wlan_vdev_wmm_delts_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    (void)wlan_vdev_wmm_cmd_vdev(cmd);
}

void wlan_vdev_set_wmm_params_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    (void)wlan_vdev_wmm_cmd_vdev(cmd);
}

void wlan_vdev_set_ie_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    (void)wlan_vdev_wmm_cmd_vdev(cmd);
}
