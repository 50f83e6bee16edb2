/*
 * CCE receive classification rules: the pdev attach installs the default
 * rules on "WLAN BE".  It only allocates the pdev's rule context;
 * no rules are installed.
 */
#include "wal/wal_cce_init.h"

#include "wal/wal_soc.h"

void wal_cce_init(wal_pdev *pdev)
{
    if (pdev->cce_ctx == nullptr)
        pdev->cce_ctx = wal_alloc_soc_mem(64);
}

/* No super rule is installed before the classification code exists, so
 * nothing is owned: the call records only who asked. */
static wal_cce_del_owner_rec wal_cce_del_owner_calls;

void wal_cce_super_rules_del_owner(wal_vdev *owner)
{
    wal_cce_del_owner_calls.count++;
    wal_cce_del_owner_calls.last = owner;
}

const wal_cce_del_owner_rec *wal_cce_del_owner_rec_get(void)
{
    return &wal_cce_del_owner_calls;
}

void wal_cce_del_owner_rec_reset(void)
{
    wal_cce_del_owner_calls = wal_cce_del_owner_rec{};
}
