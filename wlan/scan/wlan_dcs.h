/*
 * DCS interference detection: the device command 0x4021 and device
 * parameter 36 reach it on "WLAN RT0".
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

/* The DCS command for one device (pdev id) with the command's third word. */
void wlan_dcs_wmi_cmd(wlan_ctx *dev, uint32_t pdev_id, uint32_t word2);
/* Device parameter 36: the enable bitmap for device index pdev_idx. */
void wlan_dcs_enable_set(wlan_ctx *dev, uint32_t value, uint32_t pdev_idx);

struct wlan_dcs_calls {
    uint32_t cmds;
    uint32_t cmd_pdev_ids; /* bit n: pdev id n named by a command */
    uint32_t last_word2;
    uint32_t enables;
    uint32_t last_enable;
    uint32_t last_enable_idx;
};
/* What reached the module (tests); the reset forgets it. */
const wlan_dcs_calls *wlan_dcs_calls_get(void);
void wlan_dcs_calls_reset(void);
