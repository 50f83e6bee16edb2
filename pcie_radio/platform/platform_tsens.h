/*
 * The platform's thermal client of the PCIe-radio image (source
 * platform_tsens): the default limits set at the platform thread's start
 * and the temperature timer's work on the platform thread's signal bit 17.
 *
 * Neither reads a temperature nor sets a limit: the defaults and the timer
 * runs are only counted.
 */
#pragma once

#include <cstdint>

void plat_tsens_set_default_thresholds(void);
void plat_tsens_timer_handler(void);
/* Signal bit 17: progress 31 and 32 around plat_tsens_timer_handler. */
uint32_t plat_tsens_timer_sig(void *arg);
/* Calls since start: the defaults, the timer handler. */
uint32_t plat_tsens_default_calls(void);
uint32_t plat_tsens_timer_calls(void);
