/*
 * Builds the configuration block of a multi-link association
 * (wal_ml_peer_cfg) word by word, as the WLAN layer and partner chips lay
 * it out: word 0 num_links, ml_peer_id, the calling link's index and the
 * partner-parameters flag; word 1 the sender's sw_peer_id and link index;
 * one link-info word per link index; the two MLD addresses; the EMLSR word.
 */
#pragma once

#include <cstdint>
#include <cstring>

#include "wal/wal_ml_peer_control.h"

namespace wal_test {

/* One link of the block. */
struct ml_link {
    uint32_t chip = 0;
    uint32_t hw = 0;
    uint32_t vdev = 0;
    bool active = true, primary = false, assoc = false, master = false, anchor = false, disabled = false;
    uint32_t cfg_bits = 0; /* the eight bits copied unchanged */
};

struct ml_cfg {
    wal_ml_peer_cfg c{};

    ml_cfg(uint32_t num_links, uint32_t ml_peer_id, uint32_t own_idx)
    {
        c.w0 = (num_links & 3u) | (ml_peer_id & 0xFFFu) << 2 | (own_idx & 3u) << 14;
    }
    ml_cfg &link(uint32_t idx, const ml_link &l)
    {
        c.link_info[idx] = 1u | (l.active ? 1u << 1 : 0) | (l.primary ? 1u << 2 : 0) | (l.assoc ? 1u << 3 : 0) |
                           (l.chip & 7u) << 4 | (l.cfg_bits & 0xFFu) << 7 | (l.hw & 7u) << 15 |
                           (l.master ? 1u << 18 : 0) | (l.anchor ? 1u << 19 : 0) | (l.vdev & 0xFFu) << 20 |
                           (l.disabled ? 1u << 28 : 0);
        return *this;
    }
    /* A partner's parameters: the sender's sw_peer_id and link index. */
    ml_cfg &partner(uint32_t sender_sw_peer_id, uint32_t sender_idx)
    {
        c.w0 |= 1u << 16;
        c.w1 = (sender_sw_peer_id & 0xFFFFu) << 3 | (sender_idx & 3u) << 19;
        return *this;
    }
    ml_cfg &mld(const uint8_t peer[6], const uint8_t own[6])
    {
        memcpy(c.peer_mld, peer, 6);
        memcpy(c.own_mld, own, 6);
        return *this;
    }
    ml_cfg &emlsr(uint32_t w)
    {
        c.emlsr = w;
        return *this;
    }
    const wal_ml_peer_cfg *get() const { return &c; }
};

}  // namespace wal_test
