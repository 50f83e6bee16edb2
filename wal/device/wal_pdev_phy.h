/*
 * The pdev's view of its PHY for the layers above the WAL (the factory
 * test's handlers and engines): whether the PHY is up.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

/* Non-zero when the pdev has its PHY object and its MAC is active. */
uint32_t wal_pdev_is_phy_active(const wal_pdev *pdev);
