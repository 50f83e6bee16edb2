// The radar tests' builders: a PHY-error buffer as the PCSS writes one for
// a pulse (radar summary and first FFT report, little-endian words), and
// pulse trains of the published regulatory test waveforms.
#pragma once

#include <cstdint>
#include <vector>

namespace dfs_pulses {

struct pulse {
    uint32_t ts = 0;
    uint16_t dur = 1; /* 10 bits */
    uint8_t rssi = 40;
    int16_t sidx = 0; /* signed 11 bits */
    bool chirp = false;
    uint8_t tag = 250;
    uint8_t fft_count = 0;
    uint8_t delta_peak = 0;
    uint8_t delta_diff = 0;
    int16_t fft_peak_sidx = 0;
};

inline void put32(std::vector<uint8_t> &b, uint32_t off, uint32_t v)
{
    for (uint32_t i = 0; i < 4; i++)
        b[off + i] = (uint8_t)(v >> (8 * i));
}

/* The summary's six words and the first FFT report's five, in a buffer of
 * size bytes (the rest zero). */
inline std::vector<uint8_t> buffer(const pulse &p, uint32_t size = 2096)
{
    std::vector<uint8_t> b(size < 44 ? 44 : size, 0);
    put32(b, 0, p.ts);
    put32(b, 4, (uint32_t)p.tag << 24 | 24u);
    put32(b, 8, (uint32_t)(p.fft_count & 7u) << 2 | (p.chirp ? 3u << 15 : 0u) | (uint32_t)p.rssi << 22);
    put32(b, 12, ((uint32_t)p.sidx & 0x7FFu) << 12);
    put32(b,
          16,
          (uint32_t)(p.delta_peak & 0x3Fu) << 10 | (uint32_t)(p.delta_diff & 0xFu) << 16 |
              (uint32_t)(p.dur & 0x3FFu) << 22);
    put32(b, 24, p.ts);
    put32(b, 28, 0xFBu << 24);
    put32(b, 32, ((uint32_t)p.fft_peak_sidx & 0x7FFu) << 19);
    b.resize(size);
    return b;
}

/* A train: count pulses of dur, PRI µs apart, from t0. */
struct train {
    uint32_t dur, pri, count;
    uint8_t rssi = 40;
    int16_t sidx = 0;
    bool chirp = false;
};
inline std::vector<pulse> pulses(const train &t, uint32_t t0 = 1000000)
{
    std::vector<pulse> out;
    for (uint32_t i = 0; i < t.count; i++) {
        pulse p;
        p.ts = t0 + i * t.pri;
        p.dur = (uint16_t)t.dur;
        p.rssi = t.rssi;
        p.sidx = t.sidx;
        p.chirp = t.chirp;
        out.push_back(p);
    }
    return out;
}

}  // namespace dfs_pulses
