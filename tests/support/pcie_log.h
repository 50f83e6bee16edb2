// The PCIe-radio image's in-memory log as tests read it: the records
// written since a mark, found by their format text, and a record's text
// formatted as a reader of the log would print it.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/dbglog_decode.h"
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

/* The descriptor table as the host reads it out of the image, here from
 * this process's rows. */
inline host::log_desc_table desc_table()
{
    host::log_desc_table t;
    for (uint32_t i = 0; i < wlan_log_desc_count(); i++) {
        const wlan_log_desc *d = wlan_log_desc_at(i);
        host::log_desc_row r;
        r.resolved = true;
        r.fmt = d->fmt;
        r.nargs = d->nargs;
        r.module = d->module;
        r.file = d->file;
        r.line = d->line;
        t.rows.push_back(r);
    }
    return t;
}

/* A binary log event's payload decoded by the host's decoder; its records
 * as {format, arguments, level, thread}.  ok is false when the decoder
 * refuses it. */
struct decoded {
    bool ok = false;
    uint32_t dropped = 0;
    std::vector<rec> recs;
};
inline decoded decode(const std::vector<uint8_t> &payload)
{
    static const host::log_desc_table table = desc_table();
    host::log_buffer b;
    host::log_decode_error err;
    decoded out;
    out.ok = host::decode_log_buffer(payload.data(), payload.size(), &table, &b, &err);
    out.dropped = b.dropped;
    for (const host::log_record &r : b.records)
        out.recs.push_back({table.rows[r.desc].fmt, r.args, r.level, r.thread});
    return out;
}

/* Opens the binary log on n (at most 8) buffers of this process laid out
 * as the WLAN layer lays its own (meta records 0 and 1, records from word
 * 12); returns the first record word. */
inline uint32_t open_binary(uint32_t n)
{
    alignas(8) static uint32_t words[8][CMNOS_DBGLOG_WORDS];
    uint32_t *ptrs[8];
    for (uint32_t i = 0; i < n && i < 8; i++) {
        memset(words[i], 0, sizeof words[i]);
        const uint32_t meta[] = {0, 4, 0x140C864Bu, 0, 0x10008u, 0, 0};
        memcpy(words[i] + CMNOS_DBGLOG_HDR_WORDS, meta, sizeof meta);
        ptrs[i] = words[i];
    }
    const uint32_t first = CMNOS_DBGLOG_HDR_WORDS + 7;
    return n <= 8 && cmnos_dbglog_open(ptrs, n, first) ? first : 0;
}

}  // namespace pcie_log
