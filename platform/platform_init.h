/*
 * Platform init and the platform's firmware mode.
 */
#pragma once

#include <cstdint>

/* The internal firmware mode derived from the host's WLAN mode request
 * (5: cold-boot calibration; 1: packet-generator mode, which also starts the
 * "PKTGEN" WLAN thread). */
uint8_t platform_get_fw_mode(void);
void platform_set_fw_mode(uint8_t mode);
