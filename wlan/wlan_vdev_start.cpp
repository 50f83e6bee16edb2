/*
 * vdev start and restart.
 *
 * The vdev command table calls wlan_vdev_start_cmd_hdlr on "WLAN RT0" for
 * commands 0x5003 (start) and 0x5004 (restart).  For now the handler only
 * finds the vdev through the checked lookup: the channel request, the
 * virtual-channel link and the start response come with the start itself.
 */
#include "hostif/wmi/wmi_dispatch.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"

void wlan_vdev_start_cmd_hdlr(const wmi_parsed_ent *cmd, uint32_t len, uint32_t is_restart)
{
    (void)len, (void)is_restart;
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 4);
    if (f == nullptr)
        return;
    const uint32_t id = (uint32_t)f[0] | (uint32_t)f[1] << 8 | (uint32_t)f[2] << 16 | (uint32_t)f[3] << 24;
    (void)wlan_vdev_find_vdev(g_pdev_p, id);
}

/* The HE operation word has the layout of the HE Operation element's
 * parameters: bits 0-2 default PE duration, 4-13 TXOP duration RTS
 * threshold, 24-29 BSS colour, 31 BSS colour disabled.  Each goes to its
 * vdev parameter, in this order. */
void wlan_vdev_set_he_ops(wlan_vdev *vdev, uint32_t he_ops)
{
    wlan_vdev_set_param(vdev, 0x1a, he_ops >> 31);
    wlan_vdev_set_param(vdev, 0x17, (he_ops >> 24) & 0x3Fu);
    wlan_vdev_set_param(vdev, 0x18, he_ops & 0x7u);
    wlan_vdev_set_param(vdev, 0x19, (he_ops >> 4) & 0x3FFu);
}
