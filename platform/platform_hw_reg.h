/*
 * WLAN hardware register initialisation.
 */
#pragma once

#include <cstdint>

/* Writes the WLAN hardware's register defaults; returns 1.  The platform
 * thread's start (unless the platform kind is 3). */
uint32_t platform_hw_reg_init(void);
