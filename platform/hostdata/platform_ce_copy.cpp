/*
 * The platform copy engine's memory-to-memory transfer (see the header).
 * Any thread; no state of its own.
 */
#include "platform/hostdata/platform_ce_copy.h"

#include <cstring>

#include "platform/mem/platform_allocram.h"

platform_ce_copy_fn platform_ce_copy = platform_ce_copy_mem;

namespace {

/* Virtual address of a bus range that one region holds, or 0. */
uint32_t range_va(uint64_t bus, uint32_t len)
{
    const uint32_t first = platform_phys_to_virt(bus);
    const uint32_t last = platform_phys_to_virt(bus + len - 1);
    if (first == PLAT_PHYS_TO_VIRT_NONE || last == PLAT_PHYS_TO_VIRT_NONE || last - first != len - 1)
        return 0;
    return first;
}

}  // namespace

uint32_t platform_ce_copy_mem(uint64_t dst, uint64_t src, uint32_t len, uint32_t mode,
                              const platform_ce_compl *compl_rec)
{
    (void)mode;
    if (len == 0 || len > PLATFORM_CE_COPY_MAX)
        return 1;
    const uint32_t d = range_va(dst, len);
    const uint32_t s = range_va(src, len);
    if (d == 0 || s == 0)
        return 1;
    memmove(reinterpret_cast<void *>(static_cast<uintptr_t>(d)),
            reinterpret_cast<const void *>(static_cast<uintptr_t>(s)),
            len);
    if (compl_rec != nullptr && compl_rec->callback != nullptr)
        compl_rec->callback(compl_rec->arg);
    return 0;
}
