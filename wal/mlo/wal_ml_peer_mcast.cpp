/*
 * The multicast link of a multi-link peer, and the partner-chip mask its
 * transmit descriptors carry.
 */
#include "wal/wal_ml_peer_mcast.h"

#include "platform/platform_mlo.h"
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

void wal_ml_peer_partner_chip_mask(wal_ml_peer *ml)
{
    if (ml == nullptr)
        return;
    const uint32_t chips = ml->chip_bitmap & 0xFu;
    const uint32_t primary = (ml->id_word >> WAL_ML_ID_PRIMARY_CHIP_SHIFT) & 3u;
    const int row = platform_mlo_chip_row_index(primary);
    const platform_mlo_chip_row *r = row >= 0 ? platform_mlo_chip_row_get((uint32_t)row) : nullptr;
    uint32_t mask = chips;
    if (r != nullptr && r->chip_count > 1) {
        mask = chips != 0 ? 1u : 0u;
        for (uint32_t c = 0; c < 4; c++) {
            if (!((chips >> c) & 1u) || c == primary)
                continue;
            for (uint32_t j = 0; j < PLAT_MLO_MAX_PARTNERS; j++)
                if (r->partner[j].chip_id == (int8_t)c)
                    mask |= 1u << (1 + j);
        }
    }
    ml->chip_bitmap = (uint8_t)(chips | (mask & 0xFu) << 4);
}
