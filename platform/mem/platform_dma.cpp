/*
 * The platform's DMA copy service slot (see platform_dma.h).
 */
#include "platform/mem/platform_dma.h"

#include "platform/mem/platform_allocram.h"

namespace {
platform_dma_copy_fn_t g_copy;
}

platform_dma_copy_fn_t platform_dma_copy_install(platform_dma_copy_fn_t fn)
{
    return __atomic_exchange_n(&g_copy, fn, __ATOMIC_ACQ_REL);
}

int platform_dma_copy(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags, platform_dma_compl *rec)
{
    platform_dma_copy_fn_t fn = __atomic_load_n(&g_copy, __ATOMIC_ACQUIRE);
    if (fn == nullptr)
        return PLATFORM_DMA_ENODEV;
    return fn(dst, src, len, flags, rec);
}

bool platform_host_mem_contains(uint64_t addr, uint64_t len)
{
    if (len == 0 || addr + len < addr)
        return false;
    if (len <= 0xFFFFFFFFu && platform_host_mem_to_virt(addr, (uint32_t)len) != PLAT_PHYS_TO_VIRT_NONE)
        return true;
    for (const mem_region &r : mem_region_tbl) {
        if (!(r.flags & (MEM_REGION_F_HRAM | MEM_REGION_F_HCRAM)) || r.size == 0)
            continue;
        if (addr >= r.paddr && addr - r.paddr <= r.size && len <= r.size - (addr - r.paddr))
            return true;
    }
    return false;
}
