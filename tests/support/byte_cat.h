// Byte strings of tests: several parts joined into one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace test_bytes {

inline std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> b;
    for (const std::vector<uint8_t> &p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

}  // namespace test_bytes
