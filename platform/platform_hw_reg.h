/*
 * WLAN hardware register initialisation.
 */
#pragma once

#include <cstdint>

/* Writes the WLAN hardware's register defaults; returns 1.  The platform
 * thread's start (unless the platform kind is 3). */
uint32_t platform_hw_reg_init(void);

/* The clock, reset and power-control sequence on the register window at
 * base (the WLSX window, 0xE5000000); returns 1.  Never fails: every wait
 * gives up at its bound and the sequence goes on. */
uint32_t wlan_hw_reg_init(uint32_t base);
