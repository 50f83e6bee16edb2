/*
 * Helpers the block-ack files share (blockack.cpp, blockack_rx.cpp,
 * mlo_blockack.cpp): the queue-cache entry of a peer and the fields of it
 * the machines read, the peer's address word of the logs, the TID's
 * access category and the 2-bit recipient state.
 */
#pragma once

#include <cstdint>

#include "wal/blockack.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_mgmt.h"

inline uint32_t ba_w(const void *p) { return (uint32_t)(uintptr_t)p; }
inline qcache_peer *ba_qp(const wal_peer *peer)
{
    return peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
}
inline uint32_t ba_conn_st(const qcache_peer *q)
{
    return q != nullptr ? (q->type_flags >> QPEER_T_ASSOC_SHIFT) & 3u : 0u;
}
inline uint32_t ba_qos_en(const qcache_peer *q) { return q != nullptr && (q->type_flags & QPEER_T_QOS) ? 1u : 0u; }
inline uint32_t ba_aggr(const wal_peer *peer) { return (peer->flags & WAL_PEER_F_AGGR_MASK) != 0 ? 1u : 0u; }
inline bool ba_is_ml(const qcache_peer *q)
{
    return q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK) && q->ml_peer != nullptr;
}
/* The last four bytes of the peer's address as one word. */
inline uint32_t ba_mac_word(wal_peer *peer)
{
    uint8_t m[6] = {};
    (void)wal_peer_get_mac_addr_dbg(peer, m);
    return (uint32_t)m[2] << 24 | (uint32_t)m[3] << 16 | (uint32_t)m[4] << 8 | m[5];
}
/* Access category of a TID: 0 and 3 BE, 1 and 2 BK, 4 and 5 VI, 6 and 7
 * VO; above 7 none (4). */
inline uint32_t ba_tid_ac(uint32_t tid)
{
    static const uint8_t k_ac[8] = {0, 1, 1, 0, 2, 2, 3, 3};
    return tid < 8 ? k_ac[tid] : 4u;
}
inline uint32_t ba_rx_state(const ba_peer_handle *ba, uint32_t tid) { return (ba->rx_st_bmap >> (2 * tid)) & 3u; }
