/*
 * The soc arena of the pool, ring and map tests: each test points arena 3
 * at a buffer of its file, as the other platform tests do, so that what one
 * test allocated never meets another's.
 */
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"

namespace util_test {

template <uint32_t N> struct soc_arena {
    alignas(64) uint8_t bytes[N];
    void take(uint32_t align = 8)
    {
        memset(bytes, 0xA5, sizeof(bytes)); /* the allocator must zero what it hands out */
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, bytes, sizeof(bytes), align,
                                 CMNOS_ALLOCRAM_SOC_ARENA);
    }
};

}  // namespace util_test
