/*
 * Data-cache maintenance on address ranges.
 *
 * Called from any thread by code that hands memory to DMA or to the other
 * image: buffers are cleaned after writing.  The cache works on whole
 * 32-byte lines, so a range is widened to the lines it touches; a partial
 * line at either end is cleaned whole.  Never fails.
 */
#include "platform/cmnos/cmnos_cache.h"

#include "kora/kora.h"

uint32_t cmnos_cache_clean_range(const void *addr, uint32_t length)
{
    uint32_t a = (uint32_t)(uintptr_t)addr;
    uint32_t start = a & ~(CMNOS_CACHE_LINE - 1);
    uint32_t span = (length + (a & (CMNOS_CACHE_LINE - 1)) + CMNOS_CACHE_LINE - 1) &
                    ~(CMNOS_CACHE_LINE - 1);
    kora_mem_cache_clean(start, span, KORA_CACHE_CLEAN);
    /* The other side reads memory only after it sees our next write. */
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    return start;
}
