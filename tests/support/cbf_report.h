// A compressed-beamforming report as the baseband leaves it in a CV
// buffer: the 24-byte header (peer, preamble, NC index, store mark,
// feedback word, ASNR, marker) built field by field, and the bytes the MAC
// hands to the CBF ring.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace cbf_report_test {

struct cbf_report {
    uint16_t sw_peer_id = 0;
    uint8_t preamble = 1; /* 0 VHT, 1 HE, 2 EHT */
    uint8_t nc_idx = 0;
    bool store = true;
    uint32_t punc = 0;
    uint8_t nc = 0, nr = 1, bw = 0, ng = 0, cb = 0, fb_type = 0;
    uint16_t fb_high = 0;
    uint32_t word2 = 0, asnr = 0;
    uint32_t marker = 0x000D0CBFu; /* the baseband's validity marker */

    uint32_t fb_word() const
    {
        return (uint32_t)(nc & 0xF) | (uint32_t)(nr & 0xF) << 4 | (uint32_t)(bw & 7) << 8 | (uint32_t)(ng & 3) << 11 |
               (uint32_t)(cb & 1) << 13 | (uint32_t)(fb_type & 3) << 14 | (uint32_t)fb_high << 16;
    }
    std::vector<uint8_t> header() const
    {
        std::vector<uint8_t> h(24, 0);
        auto put = [&](uint32_t off, uint32_t v, uint32_t n) {
            for (uint32_t i = 0; i < n; i++)
                h[off + i] = (uint8_t)(v >> (8 * i));
        };
        put(0, sw_peer_id, 2);
        h[2] = (uint8_t)((preamble & 3) << 2 | (nc_idx & 7) << 5);
        h[3] = store ? 1 : 0;
        put(4, punc, 4);
        put(8, fb_word(), 4);
        put(12, word2, 4);
        put(16, asnr, 4);
        put(20, marker, 4);
        return h;
    }
    /* The header and a CV pattern, as the MAC hands them to the ring. */
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> b = header();
        for (uint32_t i = 24; i < 64; i++)
            b.push_back((uint8_t)i);
        return b;
    }
};

}  // namespace cbf_report_test
