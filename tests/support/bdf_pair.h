// Board data and calibration data image pairs as a host builds them: a
// byte pattern from a seed over the length of a band mask, the fields the
// merge reads set by name, and the checksum half-word (bytes 12-13) that
// makes the 16-bit XOR of all half-words 0xFFFF.
#pragma once

#include <cstdint>
#include <vector>

namespace bdf_pair {

constexpr uint32_t kBandMaskAt = 402;

inline uint32_t length(uint32_t mask)
{
    if ((mask & 7u) == 0)
        return 0;
    return 40960u + ((mask & 1u) ? 22528u : 0u) + ((mask & 2u) ? 59392u : 0u) + ((mask & 4u) ? 68608u : 0u);
}

struct image {
    std::vector<uint8_t> b;

    image(uint32_t mask, uint8_t seed, uint32_t len = 0)
    {
        b.resize(len != 0 ? len : (length(mask) != 0 ? length(mask) : 1024u));
        for (size_t i = 0; i < b.size(); i++)
            b[i] = (uint8_t)(i * 13 + seed * 7 + (i >> 9));
        b[kBandMaskAt] = (uint8_t)mask;
        seal();
    }
    image &u8(uint32_t at, uint32_t v)
    {
        b[at] = (uint8_t)v;
        return seal();
    }
    image &u16(uint32_t at, uint32_t v)
    {
        b[at] = (uint8_t)v;
        b[at + 1] = (uint8_t)(v >> 8);
        return seal();
    }
    image &u32(uint32_t at, uint32_t v)
    {
        u16(at, v & 0xFFFFu);
        return u16(at + 2, v >> 16);
    }
    /* The checksum over the band mask's length (the whole image when the
     * mask lays out none or more than the image holds). */
    image &seal()
    {
        uint32_t n = length(b[kBandMaskAt]);
        if (n == 0 || n > b.size())
            n = (uint32_t)b.size() & ~1u;
        b[12] = b[13] = 0;
        uint16_t x = 0;
        for (uint32_t i = 0; i + 1 < n; i += 2)
            x ^= (uint16_t)(b[i] | (b[i + 1] << 8));
        x = (uint16_t)~x;
        b[12] = (uint8_t)x;
        b[13] = (uint8_t)(x >> 8);
        return *this;
    }
};

}  // namespace bdf_pair
