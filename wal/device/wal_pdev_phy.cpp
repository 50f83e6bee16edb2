/*
 * The pdev's PHY state (see wal_pdev_phy.h).
 */
#include "wal/wal_pdev_phy.h"

#include "phy/phyrf_stats.h"
#include "wal/wal_pdev.h"

uint32_t wal_pdev_is_phy_active(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->phy != nullptr && pdev->mac_active != 0 ? 1u : 0u;
}

uint32_t wal_phy_get_nf(wal_pdev *pdev, uint32_t kind, uint32_t n, uint32_t *out)
{
    (void)kind;
    if (pdev == nullptr || pdev->phy == nullptr || out == nullptr)
        return 1;
    /* One raw reading serves both chains' words. */
    const uint32_t raw = (uint32_t)phyrf_reset_GetHwNf(pdev->phy, 0);
    for (uint32_t i = 0; i < n && i < 2; i++)
        out[i] = raw;
    return 0;
}

uint32_t wal_phy_get_therm(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->phy == nullptr)
        return 0;
    return phyrf_therm_latest(pdev->phy);
}
