/*
 * The multicast link of a multi-link peer.
 */
#include "wal/wal_ml_peer_mcast.h"

#include "wal/wal_ml_peer_control.h"
#include "wal/wal_peer.h"

uint32_t wal_ml_peer_mcast_link_update(uint32_t current, uint32_t next, wal_peer *peer)
{
    const qcache_peer *q = peer != nullptr ? wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    wal_ml_peer *ml = q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
    if (ml == nullptr)
        return WAL_ML_MCAST_REFUSED;
    wal_ml_link *to = nullptr;
    for (wal_ml_link &l : ml->links)
        if ((l.link_word & WAL_ML_LINK_VALID) && wal_ml_link_hw(&l) == next)
            to = &l;
    if (to == nullptr)
        return WAL_ML_MCAST_REFUSED;
    kora_mutex_lock(&ml->mutex);
    for (wal_ml_link &l : ml->links)
        if ((l.link_word & WAL_ML_LINK_VALID) && wal_ml_link_hw(&l) == current)
            l.link_word &= ~WAL_ML_LINK_MCAST;
    to->link_word |= WAL_ML_LINK_MCAST;
    kora_mutex_unlock(&ml->mutex);
    return WAL_ML_MCAST_OK;
}
