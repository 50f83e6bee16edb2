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
 * deleted, and in power save too when the access point's power save
 * recorded the station asleep on that link (wal_ml_peer_mlo.ps_link_pm);
 * a partner chip's link answers with the attribute table's
 * power-management attribute, known when the table can be read, else
 * with the record when it holds the link's state.
 */
#include "wal/wal_ps.h"

#include "platform/platform_mlo.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_mlo_shmem.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"

namespace {

uint32_t ml_record(const wal_ml_peer *ml)
{
    return ml->mlo != nullptr ? __atomic_load_n(&ml->mlo->ps_link_pm, __ATOMIC_RELAXED) : 0u;
}

bool ml_known(const wal_ml_peer *ml, const wal_ml_link *link)
{
    const uint32_t i = (uint32_t)(link - ml->links);
    return (ml_record(ml) >> (WAL_ML_PS_LINK_KNOWN_SHIFT + i) & 1u) != 0;
}

bool ml_asleep(const wal_ml_peer *ml, const wal_ml_link *link)
{
    const uint32_t i = (uint32_t)(link - ml->links);
    return ml_known(ml, link) && (ml_record(ml) >> i & 1u) != 0;
}

}  // namespace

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
        if (ml_asleep(ml, link))
            *state = WAL_PS_STATE_PS;
        return 1;
    }
    uint32_t v = 0;
    if (wal_soc_peer_attr_query(ml, (uint32_t)(link - ml->links), WAL_PEER_ATTR_PM_STATE, &v) != WAL_SOC_ACC_OK) {
        if (!ml_known(ml, link))
            return 0;
        v = ml_asleep(ml, link) ? WAL_PS_STATE_PS : 0u;
    }
    *state = v;
    return 1;
}
