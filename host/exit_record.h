/*
 * The exit record an image leaves when it stops on a fatal error: read by
 * the tests, wlanhost and anyone debugging a stop.  Layout (little-endian):
 * u32 status word, u32 kind, u32 length n, then n bytes of the crash record.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct exit_record {
    uint32_t status = 0;
    uint32_t kind = 0;             /* 1 process exit, 2 fatal stop, 3 unhandled exception */
    std::vector<uint8_t> coredump; /* the crash record as the image left it */

    uint32_t u32(size_t off) const;
    uint8_t u8(size_t off) const { return off < coredump.size() ? coredump[off] : 0; }
    /* The terminated text at off, at most max bytes. */
    std::string text(size_t off, size_t max) const;
};

std::optional<exit_record> parse_exit_record(const std::vector<uint8_t> &bytes);
std::optional<exit_record> read_exit_record(const std::string &path);

}  // namespace host
