// libFuzzer target of the binary log decoder: any bytes as a log buffer
// (with a small descriptor table, so the checks against it run too), and
// the same bytes as a format text with word arguments.  The decoder must
// refuse or decode, never read outside the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/dbglog_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static host::log_desc_table table = [] {
        host::log_desc_table t;
        for (uint32_t i = 0; i < 16; i++) {
            host::log_desc_row r;
            r.resolved = true;
            r.fmt = "v %d %u %x %s %p %c %5.3d %-*d %%";
            r.nargs = i % 10;
            r.file = "f";
            t.rows.push_back(r);
        }
        return t;
    }();
    std::vector<uint8_t> copy(data, data + size);  // exact-size heap block
    host::log_buffer buf;
    host::log_decode_error err;
    if (host::decode_log_buffer(copy.data(), copy.size(), &table, &buf, &err))
        for (const auto &r : buf.records)
            (void)host::format_log_record(table, buf, r);
    std::string fmt(data, data + size);
    std::vector<uint32_t> args = {1, 2, 3};
    (void)host::format_log_message(fmt, args);
    return 0;
}
