/*
 * The M3 boot region and the per-core M3 dump step.
 */
#pragma once

#include <cstdint>

/* Hands the PHY's M3 processor its memory region; platform_init, once. */
void platform_iu_secboot(void);
/* The M3 dump step of one core (platform thread signal 5). */
void platform_m3_dump_step(uint32_t core);
