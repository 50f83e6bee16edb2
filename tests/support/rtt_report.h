/*
 * Measurement reports as the ranging offload layer receives them: a
 * recorder for the report and indication callbacks that keeps a copy of
 * every half handed over, and a reader of the TLV stream (header word
 * (tag << 16) | length, the length counting the header).
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace rtt_report {

struct half {
    uint32_t more;
    const uint8_t *addr;
    uint32_t len;
    std::vector<uint8_t> bytes; /* offset 0 up to 12 + len */
};

struct ind {
    uint32_t len, flags, ext, rx_word;
    bool has_params;
};

struct recorder {
    std::vector<half> halves;
    std::vector<ind> inds;
    uint8_t *desc = nullptr;

    static void on_report(void *arg, uint32_t more, uint8_t *h, uint32_t len)
    {
        recorder *r = static_cast<recorder *>(arg);
        half x{more, h, len, {}};
        if (len <= 2048 - 12)
            x.bytes.assign(h, h + 12 + len);
        r->halves.push_back(x);
    }
    static void on_ind(void *arg, uint32_t len, uint32_t flags, const uint8_t *params, uint32_t ext, uint32_t rx_word)
    {
        static_cast<recorder *>(arg)->inds.push_back({len, flags, ext, rx_word, params != nullptr});
    }
};

inline uint32_t word(const std::vector<uint8_t> &b, uint32_t ofs)
{
    uint32_t v = 0;
    if (ofs + 4 <= b.size())
        memcpy(&v, b.data() + ofs, 4);
    return v;
}

struct tlv {
    uint32_t ofs;
    uint32_t tag;
    uint32_t len;
};

/* The TLVs from ofs to the end of the bytes, stepping over each whole
 * TLV; the fixed and report TLVs hold further TLVs and are stepped into
 * (their own length is only their first words). */
inline std::vector<tlv> walk(const std::vector<uint8_t> &b, uint32_t ofs)
{
    std::vector<tlv> out;
    while (ofs + 4 <= b.size()) {
        const uint32_t w = word(b, ofs);
        const uint32_t len = w & 0xFFFFu;
        if (len < 4 || ofs + len > b.size())
            break;
        out.push_back({ofs, w >> 16, len});
        ofs += len;
    }
    return out;
}

inline uint32_t count_tag(const std::vector<tlv> &v, uint32_t tag)
{
    uint32_t n = 0;
    for (const tlv &t : v)
        n += t.tag == tag ? 1u : 0u;
    return n;
}

}  // namespace rtt_report
