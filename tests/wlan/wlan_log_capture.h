/*
 * The WLAN tests' view of the log memory and the error trace: the log
 * records since a sequence number whose format starts with a prefix, and
 * how many error traces were written since an index.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/log/wlan_log_mem.h"

namespace wlan_test {

struct log_rec {
    std::string fmt;
    std::vector<uint32_t> args;
};

inline std::vector<log_rec> logs_since(uint32_t seq, const std::string &prefix)
{
    std::vector<log_rec> out;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (!wlan_log_mem_read(i, &r))
            continue;
        std::string fmt = wlan_log_desc_at(r.desc_index)->fmt;
        if (fmt.compare(0, prefix.size(), prefix) == 0)
            out.push_back({fmt, std::vector<uint32_t>(r.args, r.args + r.nargs)});
    }
    return out;
}

inline uint32_t trace_idx() { return (uint32_t)cmnos_error_trace_get()->index; }
inline uint32_t traces_since(uint32_t idx)
{
    return (trace_idx() + CMNOS_ERROR_TRACE_ENTRIES - idx) % CMNOS_ERROR_TRACE_ENTRIES;
}

}  // namespace wlan_test
