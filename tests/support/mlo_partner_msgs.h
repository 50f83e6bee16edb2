/*
 * Partner-chip messages of the MLO manager as a partner image writes
 * them (kind 1 of the multi-link IPC), for the tests that play the
 * partner through the soc's receive hook.  Each builder gives the whole
 * 68-byte slot; fields beyond those a case sets stay zero.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace mlo_partner {

using msg = std::vector<uint8_t>;

inline void put16(msg &m, size_t at, uint32_t v)
{
    m[at] = (uint8_t)v;
    m[at + 1] = (uint8_t)(v >> 8);
}
inline void put32(msg &m, size_t at, uint32_t v)
{
    put16(m, at, v);
    put16(m, at + 2, v >> 16);
}

/* A slot of type from hardware link src to dest. */
inline msg header(uint8_t type, uint32_t src, uint32_t dest)
{
    msg m(68, 0);
    m[0] = type;
    m[1] = (uint8_t)(1u << (dest & 7u));
    m[2] = (uint8_t)(src & 7u);
    return m;
}

struct vdev_start {
    uint8_t vdev_id = 0;
    uint8_t opmode = 2; /* access point */
    uint8_t hw_link_id = 1;
    uint8_t flags = 0;
    uint8_t mld[6] = {};
    uint8_t link_addr[6] = {};
    uint16_t bcn_intval = 100;
    uint8_t csa_count = 0, quiet_count = 0;
    uint16_t removal_count = 0;
};
inline msg vdev_start_msg(const vdev_start &v, uint32_t src, uint32_t dest)
{
    msg m = header(31, src, dest);
    m[4] = v.vdev_id;
    m[5] = v.opmode;
    m[6] = v.hw_link_id;
    m[7] = v.flags;
    memcpy(&m[8], v.mld, 6);
    memcpy(&m[14], v.link_addr, 6);
    put16(m, 30, v.bcn_intval);
    m[32] = v.csa_count;
    m[33] = v.quiet_count;
    put16(m, 34, v.removal_count);
    return m;
}

inline msg link_delete_msg(uint32_t hw_link, uint32_t primary, const uint8_t mld[6], uint32_t src, uint32_t dest)
{
    msg m = header(32, src, dest);
    m[4] = (uint8_t)hw_link;
    m[5] = (uint8_t)primary;
    memcpy(&m[8], mld, 6);
    return m;
}

struct assoc {
    uint8_t mld[6] = {};
    uint32_t ml_peer_id = 0;
    uint32_t sender_sw_peer_id = 0;
    uint32_t src_idx = 0;
    uint32_t num_links = 2;
    uint32_t dest_vdev = 0;
    bool anchor = false;
    uint32_t sender_vdev = 0;
};
inline msg assoc_msg(const assoc &a, uint32_t src, uint32_t dest)
{
    msg m = header(33, src, dest);
    memcpy(&m[4], a.mld, 6);
    put32(m, 12, (a.ml_peer_id & 0xFFFu) | a.sender_sw_peer_id << 16);
    put32(m, 16, (a.src_idx & 3u) | (a.num_links & 3u) << 5 | (a.dest_vdev & 0xFFu) << 7);
    put32(m, 20, (a.anchor ? 1u << 19 : 0u) | (a.sender_vdev & 0xFFu) << 20);
    return m;
}

inline msg peer_delete_msg(uint32_t ml_peer_id, uint32_t src_idx, uint32_t src, uint32_t dest)
{
    msg m = header(34, src, dest);
    put16(m, 4, ml_peer_id);
    m[6] = (uint8_t)src_idx;
    m[7] = (uint8_t)dest;
    return m;
}

struct cu {
    uint8_t vdev_id = 0;
    uint8_t flags = 0;
    uint8_t csa_count = 0, quiet_count = 0;
    uint16_t removal_count = 0;
    uint16_t bcn_intval = 100;
};
inline msg cu_msg(const cu &c, uint32_t src, uint32_t dest)
{
    msg m = header(45, src, dest);
    m[4] = c.vdev_id;
    m[5] = c.flags;
    m[6] = c.csa_count;
    m[7] = c.quiet_count;
    put16(m, 8, c.removal_count);
    put16(m, 10, c.bcn_intval);
    return m;
}

inline msg emlsr_msg(uint32_t ml_peer_id, uint32_t mode, uint32_t src_idx, uint32_t pad, uint32_t trans, uint32_t src,
                     uint32_t dest)
{
    msg m = header(46, src, dest);
    put16(m, 4, ml_peer_id);
    m[6] = (uint8_t)mode;
    m[7] = (uint8_t)src_idx;
    put32(m, 8, pad);
    put32(m, 12, trans);
    return m;
}

/* One element {control, switch time, duration, maps, size} of a map. */
inline msg t2lm_msg(uint32_t dest_vdev, uint32_t idx, uint32_t count, uint32_t control, uint32_t exp_dur, uint32_t src,
                    uint32_t dest)
{
    msg m = header(48, src, dest);
    m[4] = (uint8_t)dest_vdev;
    m[5] = (uint8_t)idx;
    m[6] = (uint8_t)count;
    put32(m, 12, control);
    put32(m, 20, exp_dur);
    return m;
}

}  // namespace mlo_partner
