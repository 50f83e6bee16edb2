/*
 * The scheduler's packet-log records as the packet-log stand-in keeps
 * them: the records of one type and subtype, and a record's
 * little-endian words.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/pktlog_info_sink.h"

namespace sched_pktlog_records {

inline std::vector<pktlog_info_sink::record> of(uint32_t type, uint32_t subtype)
{
    std::vector<pktlog_info_sink::record> v;
    for (const auto &r : pktlog_info_sink::g().records)
        if (r.type == type && r.meta == subtype)
            v.push_back(r);
    return v;
}

inline uint32_t word(const pktlog_info_sink::record &r, uint32_t i)
{
    const uint32_t o = 4 * i;
    if (o + 4 > r.bytes.size())
        return 0xDEADBEEFu;
    return (uint32_t)r.bytes[o] | (uint32_t)r.bytes[o + 1] << 8 | (uint32_t)r.bytes[o + 2] << 16 |
           (uint32_t)r.bytes[o + 3] << 24;
}

}  // namespace sched_pktlog_records
