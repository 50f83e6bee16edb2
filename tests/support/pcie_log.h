// The PCIe-radio image's in-memory log as tests read it: the records
// written since a mark, found by their format text, and a record's text
// formatted as a reader of the log would print it.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pcie_radio/platform/cmnos/cmnos_log.h"

namespace pcie_log {

struct rec {
    std::string fmt;
    std::vector<uint32_t> args;
    uint32_t level;
    uint32_t thread_id;
};

inline uint32_t mark() { return cmnos_log_written(); }

/* Records written since from, oldest first. */
inline std::vector<rec> since(uint32_t from)
{
    std::vector<rec> out;
    for (uint32_t s = from; s < cmnos_log_written(); s++) {
        cmnos_log_rec r;
        if (!cmnos_log_read(s, &r))
            continue;
        const wlan_log_desc *d = wlan_log_desc_at(r.desc_index);
        out.push_back({d->fmt, std::vector<uint32_t>(r.args, r.args + r.nargs), (r.code >> 4) & 0x1F, r.thread_id});
    }
    return out;
}

/* The records since from whose format is fmt. */
inline std::vector<rec> find(uint32_t from, const std::string &fmt)
{
    std::vector<rec> out;
    for (const rec &r : since(from))
        if (r.fmt == fmt)
            out.push_back(r);
    return out;
}

/* The record's text: %s arguments are addresses of strings in this
 * process. */
inline std::string text(const rec &r)
{
    std::string out;
    size_t a = 0;
    for (size_t i = 0; i < r.fmt.size(); i++) {
        if (r.fmt[i] != '%' || i + 1 >= r.fmt.size()) {
            out += r.fmt[i];
            continue;
        }
        char c = r.fmt[++i];
        uint32_t v = a < r.args.size() ? r.args[a++] : 0;
        char buf[32];
        if (c == 's')
            out += reinterpret_cast<const char *>(static_cast<uintptr_t>(v));
        else if (c == 'x')
            out += (snprintf(buf, sizeof buf, "%x", v), buf);
        else if (c == 'd')
            out += (snprintf(buf, sizeof buf, "%d", static_cast<int>(v)), buf);
        else
            out += c;
    }
    return out;
}

}  // namespace pcie_log
