/*
 * The pdev's per-AC station statistics and its ESP report (see
 * wal_pdev_ac_stats.h).
 */
#include "wal/wal_pdev_ac_stats.h"

#include <cstring>

#include "kora/kora.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

namespace {

/* Per MAC: the beacons of a MAC read its pdev's last report. */
wal_pdev_esp_info g_esp[WAL_SOC_MAX_PDEVS];

uint16_t sat16(uint32_t v) { return v > 0x7FFFu ? (uint16_t)0x7FFFu : (uint16_t)v; }

}  // namespace

uint32_t wal_pdev_get_ac_sta_stats(wal_pdev *pdev, uint32_t ac, wal_ac_sta_stats *out)
{
    if (pdev == nullptr || out == nullptr || ac >= WAL_AC_STATS_ACS)
        return 3;
    uint32_t trig = 0, legacy = 0;
    for (auto *v = static_cast<wal_vdev *>(pdev->vdev_list_head); v != nullptr; v = v->next) {
        if (v->vdev_type != WAL_VDEV_TYPE_AP)
            continue;
        kora_mutex_lock(&v->peer_list_lock);
        for (wal_peer *p = v->peer_head; p != nullptr; p = p->next) {
            if (p == v->bss_peer)
                continue;
            const qcache_peer *e = _wal_get_qcache_peer(p->sw_peer_id);
            if (e == nullptr || (e->type_flags & QPEER_T_SELF))
                continue;
            if (e->type_flags & (QPEER_T_HE | QPEER_T_EHT))
                trig++;
            else
                legacy++;
        }
        kora_mutex_unlock(&v->peer_list_lock);
    }
    memset(out, 0, sizeof *out);
    out->trig_capable_user_count = sat16(trig);
    out->non_trig_capable_user_count = sat16(legacy);
    out->num_legacy_sta = (int16_t)sat16(legacy);
    out->num_sta = sat16(trig + legacy);
    return 0;
}

uint32_t wal_pdev_set_esp_info(wal_pdev *pdev, uint32_t packed, uint32_t include)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return 3;
    wal_pdev_esp_info &e = g_esp[pdev->mac_id];
    e.packed = packed;
    e.include = include & 1u;
    e.reports++;
    return 0;
}

const wal_pdev_esp_info *wal_pdev_esp_info_get(uint32_t mac) { return mac < WAL_SOC_MAX_PDEVS ? &g_esp[mac] : nullptr; }

void wal_pdev_esp_info_clear(uint32_t mac)
{
    if (mac < WAL_SOC_MAX_PDEVS)
        g_esp[mac] = wal_pdev_esp_info{};
}
