/*
 * Multi-link peer control: queries on a multi-link peer record by the
 * link peers' TID and flow code, on any thread.  The record changes only
 * under the soc's multi-link peer lock; these reads take none.
 */
#include "wal/wal_ml_peer_control.h"

uint32_t wal_ml_peer_is_primary_link(const wal_ml_peer *ml, uint32_t link_idx)
{
    return ml != nullptr && ml->primary_link_idx == link_idx ? 1u : 0u;
}
