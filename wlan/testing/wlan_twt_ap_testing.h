/*
 * Test hook of the host's TWT commands: gives a vdev id a TWT context (on
 * 1) or takes it away, without the vdev event handler.
 */
#pragma once

#include <cstdint>

void wlan_twt_ap_vdev_mark(uint32_t vdev_id, uint32_t on);
