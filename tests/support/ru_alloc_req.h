// The RU allocation decoder's request and response records as tests,
// benchmarks and fuzz targets build and read them: allocation codes per
// 20 MHz subchannel, the log2 subchannel count, format, centre-RU words,
// the selection and the requested positions; the response's per-entry
// fields and counts.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace ru_req {

inline void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}
inline uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

struct request {
    uint8_t b[244] = {};
    request(uint8_t log2n, std::initializer_list<uint32_t> codes, uint32_t format = 0)
    {
        b[220] = log2n;
        put32(b + 224, format);
        uint32_t i = 0;
        for (uint32_t c : codes)
            put32(b + 4 * i++, c);
    }
    request &code(uint32_t i, uint32_t c)
    {
        put32(b + 4 * i, c);
        return *this;
    }
    request &centre(uint32_t first, uint32_t second)
    {
        put32(b + 228, first);
        put32(b + 232, second);
        return *this;
    }
    request &select(std::initializer_list<uint32_t> positions)
    {
        put32(b + 236, 1);
        uint32_t k = 0;
        for (uint32_t p : positions)
            put32(b + 72 + 4 * k++, p);
        put32(b + 240, k);
        return *this;
    }
    uint64_t mask() const { return (uint64_t)get32(b + 64) | ((uint64_t)get32(b + 68) << 32); }
};

struct entry {
    uint32_t pos, type, reported, cc, bitmap;
    int32_t user;
};

struct response {
    uint8_t b[968];
    response() { memset(b, 0, sizeof b); }
    uint32_t total() const { return get32(b + 888); }
    uint32_t users(uint32_t cc) const { return get32(b + (cc == 1 ? 892 : 896)); }
    uint32_t subchannels() const { return get32(b + 964); }
    /* The code copied for subchannel i. */
    uint32_t code_of(uint32_t i) const { return get32(b + (i % 2 == 0 ? 900 + 2 * i : 932 + 2 * (i - 1))); }
    entry at(uint32_t k) const
    {
        return {get32(b + 4 * k),
                get32(b + 148 + 4 * k),
                get32(b + 296 + 4 * k),
                get32(b + 444 + 4 * k),
                get32(b + 592 + 4 * k),
                (int32_t)get32(b + 740 + 4 * k)};
    }
    /* Entries until the first untouched one (a zero type and channel). */
    std::vector<entry> entries(uint32_t max = 37) const
    {
        std::vector<entry> out;
        for (uint32_t k = 0; k < max; k++) {
            entry e = at(k);
            if (e.cc == 0)
                break;
            out.push_back(e);
        }
        return out;
    }
};

}  // namespace ru_req
