/*
 * The in-memory log as tests read it: the records of one format written
 * since a mark, with their arguments, and the formats written since it.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"

namespace log_records {

/* The mark to read from: the records written so far. */
inline uint32_t mark() { return wlan_log_mem_written(); }

/* The argument lists of the records of format fmt written from seq on. */
inline std::vector<std::vector<uint32_t>> of(uint32_t seq, const char *fmt)
{
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t s = seq; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(s, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            out.emplace_back(r.args, r.args + r.nargs);
    }
    return out;
}

/* The formats of the records written from seq on, in order. */
inline std::vector<std::string> formats(uint32_t seq)
{
    std::vector<std::string> out;
    for (uint32_t s = seq; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(s, &r))
            out.emplace_back(wlan_log_desc_at(r.desc_index)->fmt);
    }
    return out;
}

}  // namespace log_records
