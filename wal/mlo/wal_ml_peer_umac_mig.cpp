/*
 * Primary UMAC migration requests of the host: each entry is checked
 * against the multi-link peers and the group's hardware links and kept as
 * the station's pending migration.
 */
#include "wal/wal_ml_peer_umac_mig.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wal/wal_ml_peer_control.h"

#define WAL_MIG_LOG_MODULE 9u
#define WAL_MIG_LOG_INFO 3u
#define WAL_MIG_E_REFUSED 3u

namespace {
wal_ml_umac_mig_rec g_rec;
}

uint32_t wal_ml_peer_pri_umac_mig_cmd(uint32_t hw_link_id, const uint8_t *entry)
{
    if (entry == nullptr) {
        g_rec.refused++;
        return WAL_MIG_E_REFUSED;
    }
    const uint32_t id = (uint32_t)entry[0] | (uint32_t)entry[1] << 8;
    const uint32_t new_primary = (uint32_t)entry[2] | (uint32_t)entry[3] << 8;
    if (new_primary >= WAL_ML_HW_LINK_MAX || hw_link_id >= WAL_ML_HW_LINK_MAX ||
        wal_get_ml_peer_noassert(id) == nullptr) {
        g_rec.refused++;
        return WAL_MIG_E_REFUSED;
    }
    g_rec.accepted++;
    g_rec.last_ml_peer_id = id;
    g_rec.last_new_primary = new_primary;
    g_rec.last_hw_link_id = hw_link_id;
    WLAN_LOG(WAL_MIG_LOG_MODULE,
             WAL_MIG_LOG_INFO,
             "PRI_UMAC_MIG : WMI_CMD : ml_peer_id %d new_pri_hw_link_id %d hw_link_id %d",
             id,
             new_primary,
             hw_link_id);
    return 0;
}

const wal_ml_umac_mig_rec *wal_ml_umac_mig_rec_get(void) { return &g_rec; }

void wal_ml_umac_mig_reset(void) { memset(&g_rec, 0, sizeof(g_rec)); }
