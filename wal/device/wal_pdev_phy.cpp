/*
 * The pdev's PHY state (see wal_pdev_phy.h).
 */
#include "wal/wal_pdev_phy.h"

#include "wal/wal_pdev.h"

uint32_t wal_pdev_is_phy_active(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->phy != nullptr && pdev->mac_active != 0 ? 1u : 0u;
}
