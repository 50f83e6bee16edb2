// The memory of a receive-status rig outside the test fixtures (the walk's
// fuzz target and benchmark): one block that lays the soc arena, the DMA
// arena 1 and arenas 0, 2, 3 and 5 end to end, and that the address
// translation knows as region row 8 (the rings and buffers lie in it).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"

namespace rx_status_mem {

constexpr uint32_t kSocBytes = 2u << 20, kDmaBytes = 2u << 20, kArenaBytes = 1u << 20;
constexpr uint32_t kBytes = kSocBytes + kDmaBytes + 4 * kArenaBytes;
alignas(64) inline uint8_t g_mem[kBytes];

/* Lays the arenas afresh over the block. */
inline void arenas_lay()
{
    uint8_t *p = g_mem;
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, p, kSocBytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    p += kSocBytes;
    cmnos_allocram_arena_set(1, p, kDmaBytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    p += kDmaBytes;
    for (uint32_t id : {0u, 2u, 3u, 5u}) {
        cmnos_allocram_arena_set(id, p, kArenaBytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        p += kArenaBytes;
    }
}

/* The block as region row 8. */
inline void region_set() { platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_mem, sizeof(g_mem)); }

}  // namespace rx_status_mem
