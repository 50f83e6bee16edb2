/*
 * The management buffers' context of the PCIe-radio image (source
 * wlan_buf): each WLAN main init takes it from the soc arena and keeps
 * the device's pdev count in it.
 */
#pragma once

#include <cstdint>

struct wlan_buf_ctx {
    uint32_t pdev_count;
};

void wlan_buf_init(uint32_t pdev_count);
/* The context, or null before the first wlan_buf_init. */
wlan_buf_ctx *wlan_buf_ctx_get(void);
