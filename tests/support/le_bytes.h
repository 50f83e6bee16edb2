// Little-endian byte strings as the wire and record tests build and read
// them, and exact-size heap copies that let the sanitizer build catch a
// read past a message's end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace le_bytes {

using bytes = std::vector<uint8_t>;

inline uint32_t rd32(const bytes &b, size_t off)
{
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
}

/* Writes v at off, growing b as far as it needs. */
inline void put32(bytes &b, size_t off, uint32_t v)
{
    if (b.size() < off + 4)
        b.resize(off + 4);
    for (int i = 0; i < 4; i++)
        b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

/* The words' bytes, each little-endian. */
inline bytes words(const std::vector<uint32_t> &w)
{
    bytes b;
    for (uint32_t x : w)
        put32(b, b.size(), x);
    return b;
}

/* The first n bytes of b in a heap block of exactly n bytes (one when n
 * is 0). */
inline std::unique_ptr<uint8_t[]> exact(const bytes &b, size_t n)
{
    std::unique_ptr<uint8_t[]> c(new uint8_t[n ? n : 1]);
    std::copy(b.begin(), b.begin() + static_cast<long>(n), c.get());
    return c;
}

}  // namespace le_bytes
