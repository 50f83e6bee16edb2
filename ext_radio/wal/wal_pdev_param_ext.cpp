/*
 * The attached build's pdev parameter get (wal_pdev_param_ext.h).  Read on
 * the WAL's threads; the eFuse read takes no lock.
 */
#include "ext_radio/wal/wal_pdev_param_ext.h"

#include "ext_radio/whal/whal_umac_ext.h"
#include "wal/wal_dev.h"

uint32_t wal_pdev_get_param_by_id_ext(wal_pdev *wp, uint32_t id)
{
    if (wp == nullptr)
        return 0;
    if (id != WAL_PDEV_PARAM_USER_CAP)
        return wal_pdev_get_param_by_id_base(wp, id);
    uint32_t cap = 0;
    return whal_efuse_get_cap(WAL_PDEV_USER_CAP_EFUSE_CAP, &cap) == 0 ? cap : WAL_PDEV_USER_CAP_NO_FUSE;
}

void ext_pdev_param_hooks_install(void) { wal_pdev_get_param_build = wal_pdev_get_param_by_id_ext; }
