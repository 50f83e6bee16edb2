/*
 * The pdev's statistics sources of the HTT statistics producers: created
 * zeroed on first use from the soc arena and kept for the life of the
 * image.  Runs on the thread that first asks (the producers' "WLAN_HIF");
 * the soc arena stops the image when it is exhausted, as every attach-time
 * allocation does.
 */
#include "wal/wal_htt_stats_src.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "wal/wal_pdev.h"

wal_pdev_htt_src *wal_pdev_htt_src_get(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return nullptr;
    if (pdev->htt_src != nullptr)
        return pdev->htt_src;
    auto *s = static_cast<wal_pdev_htt_src *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(wal_pdev_htt_src), 0));
    memset(s, 0, sizeof(*s));
    s->hist_entries = WAL_HTT_SRC_HIST;
    s->vdevs = pdev->max_vdevs;
    if (s->vdevs != 0) {
        s->vdev_a = static_cast<uint8_t *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, s->vdevs * WAL_HTT_SRC_VDEV_A, 0));
        s->vdev_b = static_cast<uint8_t *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, s->vdevs * WAL_HTT_SRC_VDEV_B, 0));
        memset(s->vdev_a, 0, s->vdevs * WAL_HTT_SRC_VDEV_A);
        memset(s->vdev_b, 0, s->vdevs * WAL_HTT_SRC_VDEV_B);
    }
    pdev->htt_src = s;
    return s;
}

void wal_htt_vdev_stats_pdev_fill(wal_pdev *pdev, uint8_t *payload)
{
    const uint32_t w[2] = {pdev->mac_id, pdev->max_vdevs};
    memcpy(payload, w, sizeof(w));
}

void wal_htt_vdev_stats_vdev_fill(wal_pdev *pdev, uint32_t vdev_id, uint8_t *payload)
{
    (void)pdev;
    memset(payload, 0, 100);
    memcpy(payload, &vdev_id, 4);
}

void wal_pdev_vdev_stats_cfg(wal_pdev *pdev, uint32_t w1, uint32_t w2)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (s == nullptr)
        return;
    s->vdev_stats_cfg[0] = w1;
    s->vdev_stats_cfg[1] = w2;
}
