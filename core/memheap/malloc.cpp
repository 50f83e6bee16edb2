/*
 * Allocation front end, first form: a bump allocator on the heap region.
 *
 * Start-up needs memory before the checked heap exists; this form hands out
 * 16-byte aligned blocks from sys_sbrk, each behind a 16-byte header that
 * keeps its size, and never reuses freed blocks.  The checked heap replaces
 * it behind the same names.
 */
#include "core/memheap/malloc.h"

#include <cstdint>
#include <cstring>

#include "kora/kora.h"

namespace {

constexpr size_t kHeader = 16;

kora_mutex_t g_lock;
volatile uint32_t g_lock_ready;

void lock()
{
    if (__atomic_exchange_n(&g_lock_ready, 1u, __ATOMIC_ACQ_REL) == 0)
        kora_mutex_init(&g_lock);
    kora_mutex_lock(&g_lock);
}

size_t block_size(void *p) { return *(size_t *)((uint8_t *)p - kHeader); }

}  // namespace

void *fw_memalign(size_t align, size_t size)
{
    if (size == 0 || size > 0x7FFF0000u || align == 0 || (align & (align - 1)))
        return nullptr;
    if (align < kHeader)
        align = kHeader;
    lock();
    uintptr_t end = (uintptr_t)sys_sbrk(0);
    uintptr_t user = (end + kHeader + align - 1) & ~(uintptr_t)(align - 1);
    size_t rounded = (size + 15) & ~(size_t)15;
    void *got = sys_sbrk((intptr_t)(user + rounded - end));
    kora_mutex_unlock(&g_lock);
    if (got == (void *)-1)
        return nullptr;
    *(size_t *)(user - kHeader) = size;
    return (void *)user;
}

void *fw_malloc(size_t size) { return fw_memalign(kHeader, size); }

void *fw_calloc(size_t n, size_t size)
{
    if (n != 0 && size > 0xFFFFFFFFu / n)
        return nullptr;
    void *p = fw_malloc(n * size);
    if (p)
        memset(p, 0, n * size);
    return p;
}

void *fw_realloc(void *ptr, size_t size)
{
    if (!ptr)
        return fw_malloc(size);
    if (size == 0) {
        fw_free(ptr);
        return nullptr;
    }
    void *n = fw_malloc(size);
    if (n) {
        size_t old = block_size(ptr);
        memcpy(n, ptr, old < size ? old : size);
    }
    return n;
}

void fw_free(void *) {}
