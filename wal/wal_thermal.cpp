/*
 * Thermal throttling.  The pdev attach creates the MAC's context (soc
 * arena, published by MAC id) and asks the MAC's thermal thread ("WLAN
 * RT0") for the thermal init.
 *
 * It counts the init request in the context instead of posting message
 * 82: there is no thermal work, no handler and no throttling.
 */
#include "wal/wal_thermal.h"

#include "wal/wal_soc.h"

#define WAL_THERMAL_MACS 3u

static wal_thermal_ctx *wal_thermal_ctxs[WAL_THERMAL_MACS];

wal_thermal_ctx *wal_thermal_ctx_create(wal_pdev *pdev)
{
    wal_thermal_ctx *t = (wal_thermal_ctx *)wal_alloc_soc_mem(sizeof(*t));
    t->pdev = pdev;
    for (uint32_t i = 0; i < WAL_THERMAL_LEVELS; i++)
        t->level_stats[i] = 0;
    if (pdev->mac_id < WAL_THERMAL_MACS)
        wal_thermal_ctxs[pdev->mac_id] = t;
    return t;
}

wal_thermal_ctx *wal_thermal_ctx_get(uint32_t mac_id)
{
    return mac_id < WAL_THERMAL_MACS ? wal_thermal_ctxs[mac_id] : nullptr;
}

/* Counted only: the thermal init message follows with its handler. */
void wal_thermal_init_request(wal_pdev *pdev)
{
    if (pdev->thermal_ctx != nullptr)
        pdev->thermal_ctx->init_requests++;
}
