/*
 * Power-save state of the links of a multi-link peer.
 *
 * The multi-link code (link selection, the power-management bitmap of a
 * multi-link peer) asks on its own thread, without a lock: it reads the
 * link's sw_peer_id entry and the attribute table of the shared
 * multi-link state, both of which their owners change atomically.
 *
 * A link of this chip answers with its pdev's power-management state
 * (wal_pdev.link_pm_state), known while its entry exists and is not being
 * deleted; a partner chip's link answers with the attribute table's
 * power-management attribute, known when the table can be read.  No
 * per-peer power-save record of the access point is kept or consulted.
 */
#include "wal/wal_ps.h"

#include "platform/platform_mlo.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_mlo_shmem.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"

uint32_t wal_ml_ps_link_state(const wal_ml_peer *ml, const wal_ml_link *link, uint32_t *state)
{
    if (ml == nullptr || link == nullptr || state == nullptr || link < ml->links ||
        link >= ml->links + WAL_ML_MAX_LINKS)
        return 0;
    if (wal_ml_link_chip(link) == platform_mlo_this_chip_id()) {
        const uint32_t id = wal_ml_link_sw_peer_id(link);
        const qcache_peer *e = id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)id) : nullptr;
        if (e == nullptr || e->peer == nullptr || e->peer->pdev == nullptr || (e->qpeer_flags & QPEER_F_DELETING))
            return 0;
        *state = e->peer->pdev->link_pm_state;
        return 1;
    }
    uint32_t v = 0;
    if (wal_soc_peer_attr_query(ml, (uint32_t)(link - ml->links), WAL_PEER_ATTR_PM_STATE, &v) != WAL_SOC_ACC_OK)
        return 0;
    *state = v;
    return 1;
}
