/*
 * A feature bitmap as the host builds one: 32-bit words, bit n in bit
 * n % 32 of word n / 32, with fields of n bits set at any bit offset.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace test_support {

struct feature_bits {
    std::vector<uint32_t> w;

    explicit feature_bits(size_t words = 4) : w(words, 0u) {}
    /* The n-bit field at bit off holds v (bits past the words are dropped). */
    feature_bits &set(uint32_t off, uint32_t n, uint32_t v)
    {
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t b = off + i;
            if (b / 32 >= w.size())
                continue;
            const uint32_t m = 1u << (b % 32);
            w[b / 32] = ((v >> i) & 1u) ? (w[b / 32] | m) : (w[b / 32] & ~m);
        }
        return *this;
    }
    feature_bits &bit(uint32_t n) { return set(n, 1, 1); }
};

}  // namespace test_support
