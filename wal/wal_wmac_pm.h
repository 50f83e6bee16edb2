/*
 * The WAL's MAC power-management hook.
 */
#pragma once

#include <cstdint>

/* Runs around accesses that need the MAC awake; 0. */
int wal_wmac_pm_hook(void);
/* Calls so far (tests). */
uint32_t wal_wmac_pm_hook_calls(void);
