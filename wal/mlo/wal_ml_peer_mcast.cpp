/*
 * The multicast link of a multi-link BSS peer (see wal_ml_peer_mcast.h),
 * and the partner-chip mask its transmit descriptors carry.
 *
 * Called by the MLO manager (a T2LM mapping that leaves the primary link,
 * a primary migration on a station vdev) on its thread.  The link marks
 * change under the multi-link peer's mutex; the address entry is written
 * and synchronised with the hardware as one step of this thread.
 */
#include "wal/wal_ml_peer_mcast.h"

#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"

#define WAL_ML_MCAST_LOG_MODULE 5u
#define WAL_ML_MCAST_LOG_ERR 1u
#define WAL_ML_MCAST_LOG_INFO 3u
/* The sync of an entry: commit, flush and the reorder cache's command. */
#define WAL_ML_MCAST_SYNC (WAL_AST_SYNC_COMMIT | WAL_AST_SYNC_FLUSH | WAL_AST_SYNC_REO)

uint32_t wal_ml_peer_mcast_link_update(uint32_t current, uint32_t next, wal_peer *peer)
{
    if (peer == nullptr || peer->vdev == nullptr || peer->pdev == nullptr)
        return WAL_ML_MCAST_REFUSED;
    const wal_vdev *vdev = peer->vdev;
    if (vdev->vdev_type != WAL_VDEV_TYPE_STA && !(vdev->flags & (WAL_VDEV_FLAG_BIT20 | WAL_VDEV_FLAG_BIT25)))
        return WAL_ML_MCAST_REFUSED;
    const qcache_peer *q = wal_get_qcache_peer(peer->sw_peer_id);
    wal_ml_peer *ml = q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
    uint8_t mac[6];
    wal_peer_copy_mac_addr(peer->pdev, peer->ast_index, mac);
    uint16_t idx = WAL_AST_INDEX_NONE;
    void *key = wal_ast_find_peer_key(peer->pdev, mac, 1, &idx, 0);
    wal_ast_entry *ent = key != nullptr ? wal_ast_get_entry(0, idx) : nullptr;
    if (ml == nullptr || ent == nullptr) {
        WLAN_LOG(WAL_ML_MCAST_LOG_MODULE,
                 WAL_ML_MCAST_LOG_ERR,
                 "mcast_link: Invalid pointer ml_peer:%p mcast_sw_peer_key:%p",
                 (uint32_t)(uintptr_t)ml,
                 (uint32_t)(uintptr_t)key);
        return WAL_ML_MCAST_REFUSED;
    }
    kora_mutex_lock(&ml->mutex);
    for (wal_ml_link &l : ml->links) {
        l.link_word &= ~WAL_ML_LINK_MCAST;
        if ((l.link_word & WAL_ML_LINK_VALID) && wal_ml_link_hw(&l) == next)
            l.link_word |= WAL_ML_LINK_MCAST;
    }
    kora_mutex_unlock(&ml->mutex);
    WLAN_LOG(WAL_ML_MCAST_LOG_MODULE, WAL_ML_MCAST_LOG_INFO, "mcast_link: cur_link_id:%d new_link:%d", current, next);
    uint32_t w2 = ent->w[2] & ~WAL_ML_MCAST_W2_CLEAR;
    if (next != current)
        w2 |= WAL_ML_MCAST_W2_FWD;
    ent->w[2] = w2 & ~WAL_ML_MCAST_W2_CLEAR_AFTER;
    wal_ast_entry_sync(peer, idx, WAL_ML_MCAST_SYNC);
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
