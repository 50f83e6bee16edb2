/*
 * The multi-link peer statistics TLVs (see wal_ml_peer_stats.h).
 */
#include "wal/wal_ml_peer_stats.h"

#include "hostif/htt/wal_htt_stats.h"
#include "types/le_bytes.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_mcast.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"

using le::wr32;

namespace {

uint32_t peer_word3(const wal_ml_peer *ml, const wal_pdev *pdev)
{
    const uint32_t id = ml->id_word;
    uint32_t w = id & WAL_ML_STATS_ID_LOW_MASK;
    if (wal_ml_peer_pdev_link_emlsr(ml, pdev))
        w |= WAL_ML_STATS_EMLSR_ON_PDEV;
    w |= ((id >> 23) & 1u) << WAL_ML_STATS_ID_BIT23_SHIFT;
    w |= wal_ml_peer_local_links(ml) << WAL_ML_STATS_LOCAL_SHIFT;
    if (id & WAL_ML_ID_IN_USE)
        w |= WAL_ML_STATS_IN_USE;
    if (ml->emlsr & 1u)
        w |= WAL_ML_STATS_EMLSR_PARAM;
    return w;
}

/* The three kinds of TLV of one record; false when one found no room. */
bool upload_one(const wal_ml_peer *ml, const wal_pdev *pdev, wal_htt_stats_req *req)
{
    const wal_ml_peer_mlo *mlo = ml->mlo;
    uint8_t *p = wal_htt_stats_buf_reserve(req, 4 + WAL_ML_STATS_PEER_LEN);
    if (p == nullptr)
        return false;
    wr32(p, wal_htt_stats_tlv_hdr(WAL_ML_STATS_TAG_PEER, WAL_ML_STATS_PEER_LEN));
    if (mlo != nullptr)
        for (uint32_t i = 0; i < 6; i++)
            p[4 + i] = mlo->mld_mac[i];
    wr32(p + 12, peer_word3(ml, pdev));
    wr32(p + 16, ml->chip_bitmap & 0xFu);
    wr32(p + 20, __atomic_load_n(&ml->flags, __ATOMIC_RELAXED));

    p = wal_htt_stats_buf_reserve(req, 4 + WAL_ML_STATS_PEER_EXT_LEN);
    if (p == nullptr)
        return false;
    wr32(p, wal_htt_stats_tlv_hdr(WAL_ML_STATS_TAG_PEER_EXT, WAL_ML_STATS_PEER_EXT_LEN));
    if (mlo != nullptr)
        wr32(p + 4,
             (mlo->assoc_ipc & WAL_ML_IPC_RCVD_MASK) | (mlo->prio_word & 0x3Fu) << WAL_ML_STATS_EXT_PRIO_SHIFT |
                 (uint32_t)mlo->mld_ast_index << WAL_ML_STATS_EXT_AST_SHIFT);

    for (const wal_ml_link &l : ml->links) {
        if (!(l.link_word & WAL_ML_LINK_VALID))
            continue;
        p = wal_htt_stats_buf_reserve(req, 4 + WAL_ML_STATS_LINK_LEN);
        if (p == nullptr)
            return false;
        wr32(p, wal_htt_stats_tlv_hdr(WAL_ML_STATS_TAG_LINK, WAL_ML_STATS_LINK_LEN));
        wr32(p + 4, l.link_word & WAL_ML_STATS_LINK_WORD_MASK);
        wr32(p + 8, l.peer_word & WAL_ML_STATS_LINK_PEER_MASK);
        wr32(p + 12, l.link_state);
    }
    return true;
}

}  // namespace

void wal_ml_peer_stats_upload(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (pdev == nullptr || req == nullptr || req->reset)
        return;
    for (wal_vdev *v = (wal_vdev *)pdev->vdev_list_head; v != nullptr; v = v->next) {
        for (wal_peer *p = v->peer_head; p != nullptr; p = p->next) {
            const qcache_peer *q = _wal_get_qcache_peer(p->sw_peer_id);
            if (q == nullptr || q->ml_peer == nullptr || !(q->qpeer_flags & QPEER_F_ML_LINK) ||
                (q->qpeer_flags & QPEER_F_DELETING) || (q->type_flags & WAL_ML_STATS_T_SKIP))
                continue;
            if (!upload_one(q->ml_peer, pdev, req)) {
                wal_htt_stats_buf_commit(req, WAL_HTT_STATS_PARTIAL, 1);
                return;
            }
        }
    }
    wal_htt_stats_buf_commit(req, WAL_HTT_STATS_COMPLETE, 1);
}
