// A fresh soc arena (3) for the PCIe-radio image's tests that create WLAN
// threads: their blocks, stacks and statistics pools come from it.  Room
// for several starts of the seven WLAN threads of the main init and their
// pools in one test.
#pragma once

#include <cstdint>
#include <cstring>

#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"

namespace pcie_test {

constexpr uint32_t k_soc_arena_bytes = 0x60000;
alignas(64) inline uint8_t g_soc_arena[k_soc_arena_bytes];

/* All arenas forgotten, arena 3 laid afresh (8-byte alignment). */
inline void soc_arena_lay()
{
    cmnos_allocram_reset();
    memset(g_soc_arena, 0, sizeof g_soc_arena);
    cmnos_allocram_arena_init(g_soc_arena, sizeof g_soc_arena, 3 | (2u << CMNOS_ALLOCRAM_ATTR_CLASS_SHIFT));
}

/* Whether p lies in the soc arena laid by soc_arena_lay. */
inline bool in_soc_arena(const void *p, uint32_t bytes)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(g_soc_arena);
    return a >= b && a + bytes <= b + sizeof g_soc_arena;
}

}  // namespace pcie_test
