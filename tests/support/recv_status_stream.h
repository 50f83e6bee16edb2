// Builds receive status streams as the MAC writes them: 64-bit TLV headers
// (tag bits 1-9, length bits 10-21, user bits 26-31), each TLV 8-byte
// aligned, into a 2048-byte status buffer; raw headers allow damaged
// streams (any length, tag or index).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace recv_status {

constexpr uint32_t kBufLen = 2048;

inline uint32_t header(uint32_t tag, uint32_t len, uint32_t user = 0)
{
    return (tag & 0x1FFu) << 1 | (len & 0xFFFu) << 10 | (user & 0x3Fu) << 26;
}

struct Stream {
    alignas(8) uint8_t buf[kBufLen + 64] = {};
    uint32_t pos = 0;

    /* Appends a TLV; returns the offset of its header. */
    uint32_t add(uint32_t tag, uint32_t len, uint32_t user = 0, const std::vector<uint8_t> &payload = {})
    {
        return add_raw(header(tag, len, user), len, payload);
    }
    /* Appends a header word as given, advancing by adv bytes of payload. */
    uint32_t add_raw(uint32_t hdr, uint32_t adv, const std::vector<uint8_t> &payload = {})
    {
        const uint32_t at = pos;
        put32(at, hdr);
        put32(at + 4, 0);
        for (size_t i = 0; i < payload.size() && at + 8 + i < sizeof(buf); ++i)
            buf[at + 8 + i] = payload[i];
        pos = (at + adv + 15u) & ~7u;
        return at;
    }
    void put32(uint32_t at, uint32_t v)
    {
        if (at + 4 <= sizeof(buf))
            memcpy(buf + at, &v, 4);
    }
    void fill(uint32_t at, uint8_t v, uint32_t n) { memset(buf + at, v, n); }
};

}  // namespace recv_status
