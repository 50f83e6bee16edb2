/*
 * The WAL pdev's operations the MAC abstraction calls (whal_pdev_ops.h).
 */
#include "whal/whal_pdev_ops.h"

#include "whal/whal_dev.h"

// Holds one callback table, null until registered, and finds a pdev's WHAL handle through it.
static const whal_pdev_ops *whal_pdev_ops_table;

void whal_pdev_ops_register(const whal_pdev_ops *ops) { whal_pdev_ops_table = ops; }

const whal_pdev_ops *whal_pdev_ops_get(void) { return whal_pdev_ops_table; }

// A null pdev, or a call before registration, yields null without reaching the callback.
whal_dev *whal_pdev_whal(const wal_pdev *pdev)
{
    const whal_pdev_ops *ops = whal_pdev_ops_table;
    return pdev != nullptr && ops != nullptr ? ops->pdev_whal(pdev) : nullptr;
}
