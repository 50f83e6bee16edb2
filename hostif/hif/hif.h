/*
 * The host interface's operations that the platform calls.
 */
#pragma once

#include <cstdint>

/* Stops the host interface when the WLAN mode goes off (platform_deinit,
 * after the WLAN threads are gone); the argument is the stop kind. */
void hif_stop(uint32_t arg);
