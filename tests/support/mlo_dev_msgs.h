// Builders the multi-link device's tests and fuzz targets share: the
// partner messages of the WSI ping (types 11 and 12) and of the timer
// offsets (type 47) as a partner image lays them, and a partner link's
// time-sync record in the device area of the shared region.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "wal/wal_mlo_dev.h"

namespace mlo_dev_test {

inline void put32(std::vector<uint8_t> &v, size_t at, uint32_t w)
{
    for (int i = 0; i < 4; i++)
        v[at + i] = (uint8_t)(w >> (8 * i));
}

inline void put64(std::vector<uint8_t> &v, size_t at, uint64_t w)
{
    put32(v, at, (uint32_t)w);
    put32(v, at + 4, (uint32_t)(w >> 32));
}

inline uint64_t get64(const uint8_t *p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}

/* A ping request from link src to link dest (a kind-0 slot of 44 bytes). */
inline std::vector<uint8_t> ping_req(uint32_t src, uint32_t dest, uint32_t seq, uint64_t sent_at)
{
    std::vector<uint8_t> m(44, 0);
    m[0] = 11;
    m[1] = (uint8_t)(1u << dest);
    m[2] = (uint8_t)src;
    put32(m, 4, seq);
    put64(m, 12, sent_at);
    return m;
}

/* The reply of link src to a request of link dest. */
inline std::vector<uint8_t> ping_resp(uint32_t src, uint32_t dest, uint32_t seq, uint64_t req_at, uint64_t reply_at)
{
    std::vector<uint8_t> m(44, 0);
    m[0] = 12;
    m[1] = (uint8_t)(1u << dest);
    m[2] = (uint8_t)src;
    put32(m, 4, seq);
    put64(m, 12, req_at);
    put64(m, 20, reply_at);
    return m;
}

/* A timer-offset message of link src (16 bits in bytes 2-3) carrying a
 * 40-byte record whose byte i is fill + i (a kind-1 slot of 68 bytes). */
inline std::vector<uint8_t> timer_offset(uint32_t src, uint32_t dest, uint8_t fill)
{
    std::vector<uint8_t> m(68, 0);
    m[0] = 47;
    m[1] = (uint8_t)(1u << (dest & 7u));
    m[2] = (uint8_t)src;
    m[3] = (uint8_t)(src >> 8);
    for (uint32_t i = 0; i < WAL_MLO_TIME_REC_BYTES; i++)
        m[4 + i] = (uint8_t)(fill + i);
    return m;
}

/* A partner link's record as its image writes it. */
inline void partner_ts_rec(wal_mlo_dev_area *a, uint32_t link, uint32_t flags, uint32_t period)
{
    wal_mlo_ts_rec &r = a->link_ts[link];
    memset(&r, 0, sizeof(r));
    r.flags = flags;
    r.period_us = period;
}

}  // namespace mlo_dev_test
