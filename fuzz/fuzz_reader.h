// The fuzz input read as a stream: bytes and little-endian words, 0 once
// the input is used up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz_support {

struct reader {
    const uint8_t *p;
    size_t n;
    uint32_t u8()
    {
        if (n == 0)
            return 0;
        n--;
        return *p++;
    }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++)
            v |= u8() << (8 * i);
        return v;
    }
};

}  // namespace fuzz_support
