/*
 * What the heap's own files share: the fatal stop with a "memheap"
 * descriptor, header checks and the lock calls.  Not for other modules.
 */
#pragma once

#include <cstdint>

#include "core/err/err.h"
#include "core/memheap/mem_heap.h"
#include "kora/kora.h"

/* Every failed check stops with "In task 0x%x, Assertion <expr> failed"
 * and the calling thread's id as the one parameter; the text stays in the
 * descriptor, unformatted, as the error-fatal path wants it. */
#define MEMHEAP_FAIL(expr_text)                                                                                        \
    ERR_FATAL_SRC_AT("memheap", __LINE__, "In task 0x%x, Assertion " expr_text " failed", kora_thread_get_id(), 0, 0)

#define MEMHEAP_ASSERT(cond, expr_text)       \
    do {                                      \
        if (__builtin_expect(!(cond), 0))     \
            MEMHEAP_FAIL(expr_text);          \
    } while (0)

inline uint32_t mem_addr(const void *p) { return (uint32_t)(uintptr_t)p; }
inline mem_block_header_type *mem_blk(uint32_t a) { return (mem_block_header_type *)(uintptr_t)a; }
inline mem_block_header_type *mem_blk_after(const mem_block_header_type *b)
{
    return mem_blk(mem_addr(b) + b->forw_offset);
}
inline bool mem_heap_binned(const mem_heap_type *h) { return (h->heap_flags & MEM_HEAP_FLAG_BINS) != 0; }

inline bool mem_heap_valid(const mem_heap_type *h)
{
    return h->magic_num_index < MAX_HEAP_INIT && h->magic_num == mem_magic_table[h->magic_num_index];
}

inline void mem_heap_enter(mem_heap_type *h)
{
    if (h->lock_fnc != nullptr)
        h->lock_fnc(h);
}

inline void mem_heap_leave(mem_heap_type *h)
{
    if (h->unlock_fnc != nullptr)
        h->unlock_fnc(h);
}

/* BOUNDARY_CHECK_SECTIONS and FRD_OFFSET_CHECK_SECTIONS: true when intact. */
bool mem_boundary_ok(const mem_heap_type *h, const mem_block_header_type *b);
bool mem_frd_offset_ok(const mem_heap_type *h, const mem_block_header_type *b);
