/*
 * Software beacon alert (SWBA).
 *
 * It keeps each pdev's beacon configuration, counts the beaconing vdevs
 * and switches the SWBA interrupt; there is no slot assignment, no timer
 * programming and no alert handler.  Everything runs on the
 * pdev's owning thread, so nothing is locked.
 */
#include "wal/wal_swba.h"

#include <cstring>

#include "wal/wal_beacon.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"

static wal_swba_ctx g_swba_ctx[WAL_SOC_MAX_PDEVS];

wal_swba_ctx *wal_swba_ctx_get(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    return &g_swba_ctx[pdev->mac_id];
}

void wal_swba_ctx_reset(void)
{
    memset(g_swba_ctx, 0, sizeof(g_swba_ctx));
}

static uint32_t beaconing_vdevs(wal_pdev *pdev)
{
    uint32_t n = 0;
    for (uint32_t i = 0; pdev->vdev_table != nullptr && i < pdev->max_vdevs; i++) {
        const wal_vdev *v = (const wal_vdev *)pdev->vdev_table[i];
        if (v != nullptr && wal_vdev_is_beaconing(v))
            n++;
    }
    return n;
}

/* Records the request and switches the SWBA interrupt. */
void wal_swba_set_and_fire(wal_vdev *vdev, wal_swba_cfg *cfg, uint32_t tbtt_offset)
{
    if (vdev == nullptr || cfg == nullptr)
        return;
    wal_swba_ctx *ctx = wal_swba_ctx_get(vdev->pdev);
    if (ctx == nullptr)
        return;
    whal_dev *h = vdev->pdev->whal;
    ctx->cfg = *cfg;
    ctx->runs++;
    ctx->last_vdev = vdev;
    ctx->last_tbtt_offset = tbtt_offset;
    const uint32_t n = beaconing_vdevs(vdev->pdev);
    cfg->num_bcn_vdevs = n;
    ctx->cfg.num_bcn_vdevs = n;
    whal_intr_disable(h, 1u << WHAL_INTR_SWBA_BIT);
    if (n != 0)
        whal_intr_enable(h, 1u << WHAL_INTR_SWBA_BIT);
}
