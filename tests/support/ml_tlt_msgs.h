/*
 * The TID-to-link messages of a multi-link station as a partner link
 * writes them (kind 0 of the multi-link IPC, and the kind-1 link delete),
 * for the tests that play the partner.  Each builder gives the header and
 * the type's payload words in a 44-byte slot; fields a case does not name
 * stay zero.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/mlo_partner_msgs.h"

namespace ml_tlt {

using msg = std::vector<uint8_t>;

inline msg slot(uint8_t type, uint32_t src, uint32_t dest)
{
    msg m = mlo_partner::header(type, src, dest);
    m.resize(44);
    return m;
}

/* Type 16: the master's new bitmap of a TID to a non-master link. */
inline msg status(uint32_t src, uint32_t dest, uint32_t sender_idx, uint32_t tid, uint32_t recv_sw_peer_id,
                  uint32_t bitmap, uint32_t hw0, uint32_t hw1)
{
    msg m = slot(16, src, dest);
    mlo_partner::put32(
        m, 4, (sender_idx & 3u) | (tid & 0x1Fu) << 2 | (recv_sw_peer_id & 0xFFFFu) << 7 | (bitmap & 7u) << 23);
    mlo_partner::put32(m, 8, (hw0 & 7u) | (hw1 & 7u) << 3);
    return m;
}

/* Type 17: the master asks a link to block a TID. */
inline msg block(uint32_t src, uint32_t dest, uint32_t master_idx, uint32_t recv_idx, uint32_t tid,
                 uint32_t recv_sw_peer_id)
{
    msg m = slot(17, src, dest);
    mlo_partner::put32(
        m, 4, (master_idx & 3u) | (recv_idx & 3u) << 2 | (tid & 0x1Fu) << 4 | (recv_sw_peer_id & 0xFFFFu) << 9);
    return m;
}

/* Type 18: a link confirms the block to the master. */
inline msg block_conf(uint32_t src, uint32_t dest, uint32_t sender_idx, uint32_t master_idx, uint32_t tid,
                      uint32_t master_sw_peer_id)
{
    msg m = slot(18, src, dest);
    mlo_partner::put32(
        m, 4, (sender_idx & 3u) | (master_idx & 3u) << 2 | (tid & 0x1Fu) << 4 | (master_sw_peer_id & 0xFFFFu) << 9);
    return m;
}

/* Type 20: a link asks the master for a selection. */
inline msg trigger(uint32_t src, uint32_t dest, uint32_t sender_idx, uint32_t master_idx, uint32_t master_sw_peer_id)
{
    msg m = slot(20, src, dest);
    mlo_partner::put32(m, 4, (sender_idx & 3u) | (master_idx & 3u) << 2 | (master_sw_peer_id & 0xFFFFu) << 4);
    return m;
}

/* Type 36 (kind 1): a link of the station was deleted. */
inline msg link_delete(uint32_t src, uint32_t dest, uint32_t ml_peer_id, uint32_t deleted_idx, uint32_t react_idx)
{
    msg m = slot(36, src, dest);
    mlo_partner::put32(m, 4, (ml_peer_id & 0xFFFFu) | (deleted_idx & 3u) << 16 | (react_idx & 3u) << 18);
    return m;
}

}  // namespace ml_tlt
