/*
 * The TWT state the transmit path keeps of a peer in its queue-cache
 * entry: its TWT pause bit and its in-SP mark.  The TWT adaptor sets both on
 * the pdev's scheduler thread at every change of the peer's SP state; the
 * scheduler's TWT policy reads them.  Both are changed atomically; a peer
 * without an entry changes nothing.
 */
#include "wal/wal_peer.h"

void wal_peer_twt_pause_set(wal_peer *peer, uint32_t resume)
{
    qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (q == nullptr)
        return;
    if (resume)
        __atomic_fetch_and(&q->twt_word, ~QPEER_TWT_PAUSED, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_or(&q->twt_word, QPEER_TWT_PAUSED, __ATOMIC_SEQ_CST);
}

void wal_peer_twt_sp_set(wal_pdev *pdev, wal_peer *peer, uint32_t out_of_sp)
{
    (void)pdev;
    qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (q == nullptr)
        return;
    if (out_of_sp)
        __atomic_fetch_and(&q->qpeer_flags, ~QPEER_F_TWT_IN_SP, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_or(&q->qpeer_flags, QPEER_F_TWT_IN_SP, __ATOMIC_SEQ_CST);
}
