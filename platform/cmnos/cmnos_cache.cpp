/*
 * Data-cache maintenance on address ranges.
 *
 * Called from any thread by code that shares memory with DMA or with the
 * other image: buffers are cleaned after writing and invalidated before
 * reading.  The cache works on whole 32-byte lines, so a range is widened to
 * the lines it touches; a partial line at either end is maintained whole
 * (which is why such buffers are line-aligned and line-padded: invalidating a
 * shared partial line would drop a neighbour's unwritten bytes).  The work
 * itself is the RTOS cache call.  Never fails; reentrant.
 */
#include "platform/cmnos/cmnos_cache.h"

#include "kora/kora.h"

namespace {

uint32_t cache_line_start(uint32_t a)
{
    return a & ~(CMNOS_CACHE_LINE - 1);
}

/* A range whose lines would reach past the top of the address space is cut
 * to the largest whole-line span rather than wrapping to a span of
 * nothing. */
uint32_t cache_line_span(uint32_t a, uint32_t length)
{
    uint32_t head = a & (CMNOS_CACHE_LINE - 1);
    if (__builtin_expect(length > 0xFFFFFFE0u - head, 0))
        return 0xFFFFFFE0u;
    return (length + head + CMNOS_CACHE_LINE - 1) & ~(CMNOS_CACHE_LINE - 1);
}

uint32_t cache_op(const void *addr, uint32_t length, int op)
{
    uint32_t a = (uint32_t)(uintptr_t)addr;
    uint32_t start = cache_line_start(a);
    /* An empty range has no line to maintain, even at an unaligned address. */
    if (length != 0)
        kora_mem_cache_clean(start, cache_line_span(a, length), op);
    return start;
}

}  // namespace

uint32_t cmnos_cache_clean_range(const void *addr, uint32_t length)
{
    uint32_t start = cache_op(addr, length, KORA_CACHE_CLEAN);
    /* The other side reads memory only after it sees our next write. */
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    return start;
}

void cmnos_cache_flush_inval_range(const void *addr, uint32_t length)
{
    cache_op(addr, length, KORA_CACHE_FLUSH);
}

void cmnos_cache_inval_range(const void *addr, uint32_t length)
{
    cache_op(addr, length, KORA_CACHE_INVALIDATE);
}
