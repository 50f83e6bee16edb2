/*
 * Helpers of the device-framework tests: finding the framework's error
 * records in the DALSYS log ring.
 *
 * The ring is global; a test reads the write counter before its calls and
 * looks only at the records written after it.
 */
#pragma once

#include <cstring>
#include <string>

#include "core/dal/dalsys_log.h"

namespace dal_test {

inline uint32_t log_mark(void) { return g_dalsys_log_count.load(); }

/* The first record written since mark with this format text, or null. */
inline const DALSYSLogRecord *logged_since(uint32_t mark, const char *format)
{
    uint32_t now = g_dalsys_log_count.load();
    if (now - mark > DALSYS_LOG_RECORDS)
        mark = now - DALSYS_LOG_RECORDS;
    for (uint32_t i = mark; i != now; i++) {
        const DALSYSLogRecord &r = g_dalsys_log[i % DALSYS_LOG_RECORDS];
        if (r.format != nullptr && std::strcmp(r.format, format) == 0)
            return &r;
    }
    return nullptr;
}

/* Argument word i of a record, read as the string it points at. */
inline std::string arg_string(const DALSYSLogRecord *r, uint32_t i)
{
    const char *s = (const char *)(uintptr_t)r->args[i];
    return s != nullptr ? std::string(s) : std::string();
}

}  // namespace dal_test
