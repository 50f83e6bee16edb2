/*
 * The platform context's storage and its progress-word writer.
 *
 * Progress words are read from a crash dump: each store is followed by a
 * clean of the record's first cache line, so that the dump sees the step
 * even when the image stops before the line would have been written back.
 */
#include "platform/platform_ctx.h"

plat_ctx_t plat_ctx;

void plat_progress_set(uint32_t *word, uint32_t step)
{
    __atomic_store_n(word, step, __ATOMIC_RELEASE);
    kora_mem_cache_clean((uint32_t)(uintptr_t)&plat_ctx.progress, 32, KORA_CACHE_CLEAN);
}

uint8_t platform_whal_cfg_pmac(void) { return plat_ctx.whal_pmac; }

void platform_whal_cfg_pmac_set(uint8_t pmac) { plat_ctx.whal_pmac = pmac; }
