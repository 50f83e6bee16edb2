/*
 * The multi-link key messages a partner link writes (kind 1 of the
 * inter-chip messages), laid out field by field for the tests that play
 * the partner: the key handed to the master (type 42), the key aspects
 * and the master's "key in effect" notice (type 39), the key report to
 * the master (type 40).  Each builder gives the whole 68-byte slot.
 */
#pragma once

#include <cstdint>

#include "tests/support/mlo_partner_msgs.h"

namespace ml_key_msg {

using mlo_partner::msg;
using mlo_partner::put16;
using mlo_partner::put32;

struct set_key {
    uint32_t rx_sw_peer_id = 0xFFFF;
    uint32_t set_key_type = 0; /* 0 pairwise, 1 group */
    uint32_t key_id = 0;
    uint32_t key_id_flag = 1;
    uint32_t peer_key = 0;
    uint32_t key_type = 6;
    uint32_t ml_peer_id = 0;
};
inline msg set_key_msg(const set_key &k, uint32_t src, uint32_t dest)
{
    msg m = mlo_partner::header(42, src, dest);
    put32(m,
          4,
          (k.rx_sw_peer_id & 0xFFFFu) | (k.set_key_type & 7u) << 16 | (k.key_id & 0xFFu) << 19 |
              (k.key_id_flag & 1u) << 27);
    put32(m, 8, k.peer_key);
    put16(m, 12, k.key_type);
    put16(m, 14, k.ml_peer_id);
    return m;
}

inline msg aspects_msg(uint32_t ml_peer_id, uint32_t sender_idx, uint32_t receiver_idx, uint32_t flags, bool keys,
                       uint32_t key_flags, uint32_t src, uint32_t dest)
{
    msg m = mlo_partner::header(39, src, dest);
    put32(m,
          4,
          (ml_peer_id & 0xFFFFu) | (sender_idx & 3u) << 16 | (receiver_idx & 3u) << 18 | (flags & 7u) << 20 |
              (keys ? 1u << 23 : 0u));
    put32(m, 8, key_flags);
    return m;
}

inline msg report_msg(uint32_t ml_peer_id, uint32_t sender_idx, uint32_t master_idx, uint32_t kind, uint32_t src,
                      uint32_t dest)
{
    msg m = mlo_partner::header(40, src, dest);
    put32(m, 4, (ml_peer_id & 0xFFFu) | (sender_idx & 3u) << 16 | (master_idx & 3u) << 18);
    put32(m, 8, kind);
    return m;
}

}  // namespace ml_key_msg
