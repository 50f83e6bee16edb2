/*
 * A peer's address-entry operations for its callers (see
 * wal_peer_ml_ops.h).
 */
#include "wal/wal_peer_ml_ops.h"

#include "wal/data_rx_reorder.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_vdev.h"

void wal_peer_set_tidq_flag(wal_peer *peer, uint32_t on)
{
    if (peer == nullptr)
        return;
    if (on)
        __atomic_fetch_or(&peer->rx_flags, WAL_PEER_RX_F_TIDQ, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(&peer->rx_flags, ~WAL_PEER_RX_F_TIDQ, __ATOMIC_SEQ_CST);
    wal_ast_peer_set_tidq_flag(peer, on);
}

namespace {
wal_peer_rx_id_encoder g_rx_id_enc[2];
}  // namespace

void wal_peer_rx_id_encoders_set(wal_peer_rx_id_encoder first, wal_peer_rx_id_encoder second)
{
    g_rx_id_enc[0] = first;
    g_rx_id_enc[1] = second;
}

void wal_peer_rx_tid_ids_init(wal_peer *peer)
{
    data_rx_peer_state *st = peer != nullptr ? peer->rx_dup_state : nullptr;
    if (st == nullptr)
        return;
    uint32_t id = peer->sw_peer_id;
    const wal_ml_peer *ml = wal_qcache_peer_get_ml_peer(peer->sw_peer_id);
    if (ml != nullptr) {
        id = wal_ml_peer_get_ml_id(ml);
        for (wal_peer_rx_id_encoder e : g_rx_id_enc)
            if (e != nullptr)
                id = e(id);
    }
    for (uint32_t t = 0; t < DATA_RX_ID_SLOTS; t++) {
        st->tid_id[t][0] = id;
        st->tid_id[t][1] = t << 8;
    }
}

uint32_t wal_ast_rtt_peer_key_add(wal_pdev *pdev, const uint8_t mac[6], void *sw_peer_key, uint16_t *out_index,
                                  uint16_t sw_peer_id, uint32_t ast_flags)
{
    if (pdev == nullptr || mac == nullptr || out_index == nullptr)
        return WAL_AST_EINVAL;
    (void)wal_ast_rtt_del_entry(pdev, mac);
    return wal_ast_alloc_peer(pdev, mac, sw_peer_key, out_index, sw_peer_id, ast_flags);
}

void wal_peer_ast_announce(wal_peer *peer, uint32_t flag)
{
    if (peer == nullptr || peer->vdev == nullptr || peer->pdev == nullptr)
        return;
    const wal_vdev *v = peer->vdev;
    if (v->vdev_type != WAL_VDEV_TYPE_AP || !(v->de.type_word & WAL_VDEV_DE_T_ML))
        return;
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr || (q->type_flags & (QPEER_T_TYPE1 | QPEER_T_SELF)))
        return;
    wal_ast_handle *h = peer->pdev->ast;
    const uint16_t idx = peer->ast_index;
    if (h == nullptr || h->entry_state == nullptr || !wal_ast_entry_valid(h, idx))
        return;
    h->entry_state[idx] |= WAL_AST_STATE_ANNOUNCED;
    wal_ast_ml_entry_announce(
        peer->pdev, idx, WAL_AST_ML_OP_ADD, WAL_AST_ML_F_OWN_PEER | (flag ? WAL_AST_ML_F_OWN_PEER_EXTRA : 0u));
}
