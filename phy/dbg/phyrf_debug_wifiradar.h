/*
 * The PHY debug command of the WiFi-radar calibration: runs, dumps and
 * single training packets from the host's configuration tool.
 */
#pragma once

#include <cstdint>

void phyrf_debug_WifiRadarCmd(uint32_t n, const uint32_t *a);
