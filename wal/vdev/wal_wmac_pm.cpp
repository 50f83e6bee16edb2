/*
 * The WAL's MAC power-management hook: the platform calls it before and
 * after it touches PHY registers that need the MAC awake.  It has nothing
 * to do yet (the MAC stays awake) and only counts its calls.
 */
#include "wal/wal_wmac_pm.h"

static uint32_t g_wmac_pm_hook_calls;

int wal_wmac_pm_hook(void)
{
    g_wmac_pm_hook_calls++;
    return 0;
}

uint32_t wal_wmac_pm_hook_calls(void)
{
    return g_wmac_pm_hook_calls;
}

uint32_t wal_wmac_pm_vdev_is_awake(const wal_vdev *vdev)
{
    (void)vdev;
    return 1;
}
