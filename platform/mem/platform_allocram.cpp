/*
 * Address translation through the memory-region table.
 *
 * Called on every DMA hand-over, from any thread, without a lock: the rows
 * and the two multi-link windows are written on the platform thread before
 * the layers that translate start (platform_mem_region.cpp fills them).
 * A search is linear over at most 19 ranges, windows first, then the rows
 * in slot order; the first range that holds the address wins.  Ranges are
 * end-exclusive and a row of size 0 never matches.
 *
 * What must never fail: a bus address from outside (the host, a DMA
 * descriptor) in no region answers PLAT_PHYS_TO_VIRT_NONE, never a stop.
 * A virtual address in no region is the image's own mistake and stops it.
 */
#include "platform/mem/platform_allocram.h"

#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"

#ifndef FALSE
#define FALSE 0
#endif

mem_region mem_region_tbl[MEM_REGION_TBL_ROWS];
plat_mlo_window plat_mlo_windows[PLAT_MLO_WINDOWS];

namespace {

/* Bumped by every change of a window or a row. */
uint32_t g_map_gen = 1;

/* Bus-map ids: the windows first, then the rows in slot order, so that the
 * map's first match is the translations' first match. */
constexpr uint32_t k_bus_id_window0 = 0;
constexpr uint32_t k_bus_id_row0 = PLAT_MLO_WINDOWS;
static_assert(k_bus_id_row0 + MEM_REGION_TBL_ROWS <= KORA_BUS_MAP_RANGES, "every range has a bus-map id");

void bus_announce(uint32_t id, uint64_t paddr, uint32_t vaddr, uint32_t size)
{
    int rc = kora_bus_map_set(id, paddr, vaddr, size);
    A_ASSERT(rc == KORA_EOK);
}

bool virt_in(uint32_t base, uint32_t size, uint32_t a)
{
    return a >= base && a - base < size;
}

bool phys_in(uint64_t base, uint32_t size, uint64_t a)
{
    return a >= base && a - base < size;
}

}  // namespace

bool platform_virt_to_phys_ok(uint32_t vaddr, uint64_t *paddr)
{
    for (const plat_mlo_window &w : plat_mlo_windows) {
        if (virt_in(w.vaddr, w.size, vaddr)) {
            *paddr = w.paddr + (vaddr - w.vaddr);
            return true;
        }
    }
    for (const mem_region &r : mem_region_tbl) {
        if (virt_in(r.vaddr, r.size, vaddr)) {
            *paddr = r.paddr + (vaddr - r.vaddr);
            return true;
        }
    }
    return false;
}

uint64_t platform_virt_to_phys(uint32_t vaddr)
{
    uint64_t pa = 0;
    if (!platform_virt_to_phys_ok(vaddr, &pa))
        A_ASSERT(FALSE);
    return pa;
}

uint32_t platform_region_lookup(uint64_t paddr)
{
    for (const plat_mlo_window &w : plat_mlo_windows) {
        if (phys_in(w.paddr, w.size, paddr))
            return w.vaddr + (uint32_t)(paddr - w.paddr);
    }
    return 0;
}

uint32_t platform_phys_to_virt(uint64_t paddr)
{
    uint32_t v = platform_region_lookup(paddr);
    if (v != 0)
        return v;
    for (const mem_region &r : mem_region_tbl) {
        if (phys_in(r.paddr, r.size, paddr))
            return r.vaddr + (uint32_t)(paddr - r.paddr);
    }
    return PLAT_PHYS_TO_VIRT_NONE;
}

uint32_t platform_mem_map_gen(void) { return __atomic_load_n(&g_map_gen, __ATOMIC_ACQUIRE); }

void platform_mlo_window_set(uint32_t idx, uint64_t paddr, uint32_t vaddr, uint32_t size)
{
    if (idx >= PLAT_MLO_WINDOWS)
        return;
    plat_mlo_windows[idx] = plat_mlo_window{paddr, vaddr, size};
    __atomic_fetch_add(&g_map_gen, 1u, __ATOMIC_RELEASE);
    bus_announce(k_bus_id_window0 + idx, paddr, vaddr, size);
}

void platform_mem_region_row_set(uint32_t slot, const mem_region &row)
{
    if (slot >= MEM_REGION_TBL_ROWS)
        return;
    mem_region_tbl[slot] = row;
    __atomic_fetch_add(&g_map_gen, 1u, __ATOMIC_RELEASE);
    bus_announce(k_bus_id_row0 + slot, row.paddr, row.vaddr, row.size);
}
