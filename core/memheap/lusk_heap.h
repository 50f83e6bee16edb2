/*
 * The default heap of the protection domain ("lusk_mem_heap") and its
 * diagnostics.  Image code allocates through the front end of malloc.h;
 * this header is for the diagnostics, the crash dump and tests.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/memheap/mem_heap.h"

enum { LUSK_HEAP_NONE = 0, LUSK_HEAP_CREATING = 1, LUSK_HEAP_READY = 2 };
#define LUSK_HEAP_SNAPSHOTS 2u
#define LUSK_HEAP_SNAPSHOT_WORDS 20u

extern mem_heap_type lusk_mem_heap;
extern uint32_t lusk_heap_state;
extern uint8_t lusk_heap_lock_created;
extern uint16_t lusk_heap_lock_failures;
extern memheap_task_stats_type lusk_heap_task_table[MEMHEAP_TASK_MAX];
/* Words: 0 heap, 1 size, 2 total_bytes, 3 total_blocks, 4 blocks in use,
 * 6 used_bytes, 7 free bytes, 9 largest free block, 10 max_used,
 * 11 max_request, 12..19 the first eight free blocks from bin 31 down. */
extern uint32_t lusk_heap_fail_snapshot[LUSK_HEAP_SNAPSHOTS][LUSK_HEAP_SNAPSHOT_WORDS];
extern uint32_t lusk_heap_fail_count;

/* The default heap's failure function: runs under its lock before the
 * one retry of a failed allocation. */
void lusk_heap_alloc_fail(mem_heap_type *heap, size_t size);

/* fw_malloc, then caller_tag = caller. */
void *malloc_tagged(size_t size, uint32_t caller);

void lusk_heap_add_section(void *memory, uint32_t size);
uint32_t lusk_heap_get_size(void *ptr);
uint32_t lusk_heap_used_bytes(void);
uint32_t lusk_heap_used_blocks(void);
void lusk_heap_sections(mem_heap_section_type **out);
void lusk_heap_section_info(mem_heap_section_type *out);
/* 0 and *out = the thread's record; 2 bad argument or slot, 3 no index,
 * 4 no accounting. */
int lusk_heap_task_stats(uint32_t thread_id, memheap_task_stats_type **out);
