/*
 * Platform init: the WLAN-mode side of the platform layer.
 *
 * The firmware service's mode request derives the internal firmware mode
 * and stores it here, on the platform thread, before platform_init runs;
 * the MAC core work-loop init reads it to decide whether the packet
 * generator's thread starts.  The mode is a single byte written by one
 * thread before the readers exist, so no lock is needed.
 *
 * This first form keeps only the firmware mode; the platform layer
 * completes this module with platform_init and platform_deinit.
 */
#include "platform/platform_init.h"

namespace {
uint8_t g_plat_fw_mode;
}

uint8_t platform_get_fw_mode(void)
{
    return g_plat_fw_mode;
}

void platform_set_fw_mode(uint8_t mode)
{
    g_plat_fw_mode = mode;
}
