/*
 * The WAL's MAC power-management hook.
 */
#pragma once

#include <cstdint>

/* Runs around accesses that need the MAC awake; 0. */
int wal_wmac_pm_hook(void);
