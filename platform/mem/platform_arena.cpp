/*
 * The arenas of the WLAN allocator, set up from the image's own memory.
 *
 * cmnos_allocram serves every allocation that lives as long as the image
 * (thread blocks and stacks, FIFOs, pools, state machines) from 17 arenas,
 * and an arena that was never set up cannot serve anything.  The platform
 * thread sets them all up at its start, before the first WLAN allocation:
 * one region of "WLAN_USER_POOL" is carved into the arenas of the table
 * below.  Every arena falls back to the soc arena (3) when it runs out;
 * arenas that no layer uses much get only a small front.
 *
 * The arenas are also the image's DMA memory: the host interface's buffers
 * (HTC control and receive buffers, WMI event and command buffers) come
 * from them and the copy engines read and write them by bus address.  So
 * the carved region is entered in the memory-region table's general row
 * (row 8, bus address = its physical address), through which every layer
 * translates before handing a buffer to hardware.
 *
 * Runs once, on the platform thread; a pool or region the RTOS refuses
 * leaves the image without its allocator and stops it.
 */
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/mem/platform_allocram.h"

namespace {

struct arena_row {
    uint32_t id;
    uint32_t size;
    uint32_t align_code;  /* 1: 4 bytes, 2: 8 bytes, else 64 */
};

constexpr uint32_t KiB = 1024, MiB = 1024 * KiB;
constexpr uint32_t k_small = 64 * KiB;

constexpr arena_row k_arenas[CMNOS_ALLOCRAM_ARENAS] = {
    {0, 2 * MiB, 2},  {1, 2 * MiB, 2},  {2, k_small, 2}, {3, 8 * MiB, 2},
    {4, k_small, 2},  {5, k_small, 2},  {6, k_small, 2}, {7, k_small, 2},
    {8, k_small, 2},  {9, k_small, 2},  {10, k_small, 2}, {11, k_small, 2},
    {12, k_small, 2}, {13, k_small, 2}, {14, 512 * KiB, 2}, {15, k_small, 2},
    {16, k_small, 2},
};

/* Every arena starts on a 64-byte boundary: leave room to round up. */
constexpr uint32_t total_size()
{
    uint32_t n = 0;
    for (const arena_row &r : k_arenas)
        n += r.size + 64;
    return n;
}

bool g_arenas_ready;

}  // namespace

void platform_arenas_setup(void)
{
    if (g_arenas_ready)
        return;
    kora_pool_t pool = 0;
    kora_region_t region = 0;
    uint32_t vaddr = 0, paddr = 0, size = 0;
    A_ASSERT(kora_physpool_attach("WLAN_USER_POOL", &pool) == KORA_EOK);
    A_ASSERT(kora_mem_region_create(&region, total_size(), pool, KORA_REGION_PHYSICAL) == KORA_EOK);
    A_ASSERT(kora_mem_region_get_info(region, &vaddr, &paddr, &size) == KORA_EOK);

    uint32_t next = vaddr;
    for (const arena_row &r : k_arenas) {
        uint32_t id = r.id | (r.align_code << CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT);
        if (r.id != CMNOS_ALLOCRAM_SOC_ARENA)
            id |= CMNOS_ALLOCRAM_INIT_HAS_PARENT | (CMNOS_ALLOCRAM_SOC_ARENA << CMNOS_ALLOCRAM_INIT_PARENT_SHIFT);
        cmnos_allocram_arena_init((void *)(uintptr_t)next, r.size + 64, id);
        next += r.size + 64;
    }
    platform_mem_region_set(MEM_REGION_SLOT8, paddr, size);
    g_arenas_ready = true;
}
