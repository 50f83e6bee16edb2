/*
 * Small peer operations.  The soc's hardware debug set-up allocates the
 * debug transmit peer on "WLAN BE" during the soc attach; this first form
 * allocates its record only (no queue-cache entry or TIDs yet).
 */
#include "wal/wal_peer_mgmt.h"

#include "wal/wal_soc.h"

static wal_peer_dbg_special *wal_peer_dbg_special_rec;

uint32_t wal_peer_dbg_special_alloc(wal_soc *soc)
{
    wal_peer_dbg_special *p = (wal_peer_dbg_special *)wal_alloc_soc_mem(sizeof(*p));
    p->soc = soc;
    wal_peer_dbg_special_rec = p;
    return 0;
}

wal_peer_dbg_special *wal_peer_dbg_special_get(void)
{
    return wal_peer_dbg_special_rec;
}
