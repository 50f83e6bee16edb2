/*
 * CCE receive classification rules: the pdev attach installs the default
 * rules on "WLAN BE".  This first form only allocates the pdev's rule
 * context; the rules themselves come with the classification code.
 */
#include "wal/wal_cce_init.h"

#include "wal/wal_soc.h"

void wal_cce_init(wal_pdev *pdev)
{
    if (pdev->cce_ctx == nullptr)
        pdev->cce_ctx = wal_alloc_soc_mem(64);
}
