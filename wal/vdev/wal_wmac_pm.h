/*
 * The WAL's MAC power-management hook.
 */
#pragma once

#include <cstdint>

/* Runs around accesses that need the MAC awake; 0. */
int wal_wmac_pm_hook(void);

struct wal_vdev;
/* Non-zero when the vdev's MAC is awake.  An access point's MAC does not
 * sleep here, so every vdev is awake. */
uint32_t wal_wmac_pm_vdev_is_awake(const wal_vdev *vdev);
