/*
 * The supported feature set the host asks for with device command 0x404d.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

/* The host's request for the supported-feature-set event (pdev id). */
void wlan_send_supported_feature_set_event(wlan_ctx *dev, uint32_t pdev_id);
