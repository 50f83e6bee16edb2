/*
 * DCS interference detection, as the device commands reach it.
 *
 * The device dispatcher calls wlan_dcs_wmi_cmd (command 0x4021, once per
 * device or once) and the device parameters call wlan_dcs_enable_set
 * (parameter 36), both on "WLAN RT0".  Each call is recorded; there is no
 * interference measurement, no timer and no event to the host.
 */
#include "wlan/scan/wlan_dcs.h"

static wlan_dcs_calls g_wlan_dcs_calls;

void wlan_dcs_wmi_cmd(wlan_ctx *dev, uint32_t pdev_id, uint32_t word2)
{
    (void)dev;
    g_wlan_dcs_calls.cmds++;
    if (pdev_id < 32u)
        g_wlan_dcs_calls.cmd_pdev_ids |= 1u << pdev_id;
    g_wlan_dcs_calls.last_word2 = word2;
}

void wlan_dcs_enable_set(wlan_ctx *dev, uint32_t value, uint32_t pdev_idx)
{
    (void)dev;
    g_wlan_dcs_calls.enables++;
    g_wlan_dcs_calls.last_enable = value;
    g_wlan_dcs_calls.last_enable_idx = pdev_idx;
}

const wlan_dcs_calls *wlan_dcs_calls_get(void) { return &g_wlan_dcs_calls; }

void wlan_dcs_calls_reset(void) { g_wlan_dcs_calls = wlan_dcs_calls{}; }
