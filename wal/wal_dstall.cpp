/*
 * The pdev's data-stall monitor configuration, as pdev parameter 58 gives
 * it on "WLAN BE".  The configuration word is kept per pdev and counted;
 * the once-a-second monitor that would read it does not run here.
 */
#include "wal/wal_dstall.h"
#include "wal/wal_dev.h"
#include "wal/wal_soc.h"

static wal_dstall_cfg_rec g_wal_dstall_cfg[WAL_SOC_MAX_PDEVS];

void wal_dstall_config(wal_pdev *wp, uint32_t value)
{
    if (wp == nullptr || wp->mac_id >= WAL_SOC_MAX_PDEVS)
        return;
    g_wal_dstall_cfg[wp->mac_id].count++;
    g_wal_dstall_cfg[wp->mac_id].value = value;
}

const wal_dstall_cfg_rec *wal_dstall_cfg_get(uint32_t mac_id)
{
    return mac_id < WAL_SOC_MAX_PDEVS ? &g_wal_dstall_cfg[mac_id] : nullptr;
}
