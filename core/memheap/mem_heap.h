/*
 * The checked memory heap (memheap).
 *
 * A heap object owns up to fifteen memory sections and cuts them into
 * blocks of 16-byte granules.  Every block starts with a header whose
 * 16-bit checksum mixes the heap's magic values with the header's own
 * address, so a stray write, a double free or a pointer that is not a block
 * start is caught on the next operation that touches the block.  A heap of
 * more than 131071 bytes keeps its free blocks in 32 size classes (bins)
 * and allocates best fit; a smaller heap walks its blocks from a rover.
 *
 * Callers: the default heap and the image's front end (malloc.cpp), and
 * any module that makes a heap of its own with mem_init_heap.  Any thread;
 * each heap serialises its operations with its own recursive lock.
 *
 * What must never fail: a detected inconsistency never returns to the
 * caller; it stops the protection domain through the error-fatal path with
 * a descriptor of file "memheap".  Running out of memory is not an error:
 * the allocation calls return null and change nothing.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/osal/osal.h"

#define sizeBlockHeader 16u
#define kMinChunkSize 16u
#define kMinBlockSize 32u
#define MEMHEAP_MAX_EXTRA 31u
#define MAX_HEAP_INIT 31u
#define MEM_HEAP_SECTIONS_MAX 16u
#define MEM_HEAP_BINS 32u
#define MEM_HEAP_BIN_THRESHOLD 0x1FFFFu /* bins are used above this size */
#define MEM_HEAP_MAGIC 0xABCDDCBAu
#define MEM_HEAP_FLAG_BINS 0x02u

/* Bits of a block header's flags byte. */
#define MEM_BLK_SECTION_MASK 0x1Fu
#define MEM_BLK_FIRST 0x20u
#define MEM_BLK_FREE 0x40u
#define MEM_BLK_LAST 0x80u

/* A block header as it lies in heap memory; the caller's pointer is the
 * header's address + 16.  A free block uses the third word as the link to
 * the next block of its bin (the 12 bytes of "freeBlockList"). */
struct mem_block_header_type {
    uint16_t check;
    uint8_t extra;
    uint8_t flags;
    uint32_t forw_offset;
    union {
        uint32_t caller_tag;
        mem_block_header_type *nextPtr;
    };
    uint32_t task_index;
};
static_assert(sizeof(mem_block_header_type) == 16);
static_assert(offsetof(mem_block_header_type, extra) == 2);
static_assert(offsetof(mem_block_header_type, flags) == 3);
static_assert(offsetof(mem_block_header_type, forw_offset) == 4);
static_assert(offsetof(mem_block_header_type, caller_tag) == 8);
static_assert(offsetof(mem_block_header_type, nextPtr) == 8);
static_assert(offsetof(mem_block_header_type, task_index) == 12);

/* The last 8 bytes of every free block that is not its section's initial
 * block: lets mem_free find a free block below the one it releases. */
struct block_footer {
    uint32_t magic;
    uint32_t forw_offset;
};
static_assert(sizeof(block_footer) == 8);

struct mem_heap_type;
typedef void (*mem_allocator_failed_proc_type)(mem_heap_type *heap, size_t size);
typedef void (*mem_lock_fnc_type)(mem_heap_type *heap);
typedef uint32_t (*mem_limit_fnc_type)(void);
typedef void (*mem_over_limit_fnc_type)(mem_heap_type *heap, uint32_t thread_id, uint32_t peak);

struct mem_heap_bin_type {
    mem_block_header_type *head; /* smallest block */
    mem_block_header_type *tail; /* largest block */
    uint16_t next_nonempty;
    uint32_t count;
};

struct mem_heap_section_type {
    uint32_t start;
    uint32_t size;
};
static_assert(sizeof(mem_heap_section_type) == 8);

/* Per-thread accounting record, indexed by a block's task_index. */
struct memheap_task_stats_type {
    uint32_t current;
    uint32_t peak;
    uint32_t limit; /* 0: none */
};
static_assert(sizeof(memheap_task_stats_type) == 12);
#define MEMHEAP_TASK_MAX 128u

struct mem_heap_type {
    uint32_t magic_num;
    mem_block_header_type *first_block;
    mem_block_header_type *next_block;
    uint32_t total_blocks;
    uint32_t total_bytes;
    uint32_t used_bytes;
    uint32_t used_block_bytes;
    uint32_t max_used;
    uint32_t max_request;
    mem_allocator_failed_proc_type fail_fnc;
    mem_lock_fnc_type lock_fnc;
    mem_lock_fnc_type unlock_fnc;
    mem_limit_fnc_type limit_fnc;
    mem_over_limit_fnc_type over_limit_fnc;
    osal_crit_sect_t memheap_crit_sect;
    mem_heap_bin_type bins[MEM_HEAP_BINS];
    uint8_t heap_flags;
    uint16_t magic_num_free;
    uint16_t magic_num_used;
    uint16_t magic_num_index;
    mem_heap_section_type sections[MEM_HEAP_SECTIONS_MAX];
    uint16_t number_of_sections;
    memheap_task_stats_type *task_stats;
    void *last_freed;
    char heap_name[20];
};

/* Registration state shared by all heaps. */
extern uint32_t mem_magic_table[MAX_HEAP_INIT];
extern uint16_t mem_free_index_stack[MAX_HEAP_INIT];
extern uint16_t mem_heap_count;
extern mem_heap_type *mem_heap_registry[MAX_HEAP_INIT + 1];

/* ---- heap objects ------------------------------------------------------------ */

void mem_init_heap(mem_heap_type *heap, void *memory, unsigned long size,
                   mem_allocator_failed_proc_type fail_fnc);
void mem_deinit_heap(mem_heap_type *heap);
void mem_heap_add_section(mem_heap_type *heap, void *memory, unsigned long size);
void memheap_set_lock_fns(mem_heap_type *heap);
int mem_heap_lock_off(mem_heap_type *heap);
void memheap_lock(mem_heap_type *heap);
void memheap_unlock(mem_heap_type *heap);

/* ---- allocation ----------------------------------------------------------------- */

void *mem_malloc(mem_heap_type *heap, size_t size);
void *mem_calloc(mem_heap_type *heap, size_t count, size_t size);
void mem_free(mem_heap_type *heap, void *ptr);
void *mem_realloc(mem_heap_type *heap, void *ptr, size_t size);
void *mem_memalign(mem_heap_type *heap, size_t alignment, size_t size);
void *mem_malloc_group(mem_heap_type *heap, size_t alignment, size_t size, size_t *count);

/* The same, with the caller tag given: for front ends that stamp the
 * blocks with their own caller. */
void *mem_malloc_tagged(mem_heap_type *heap, size_t size, uint32_t tag);
void *mem_memalign_tagged(mem_heap_type *heap, size_t alignment, size_t size, uint32_t tag);
void *mem_realloc_tagged(mem_heap_type *heap, void *ptr, size_t size, uint32_t tag);
void *mem_calloc_tagged(mem_heap_type *heap, size_t count, size_t size, uint32_t tag);
void mem_free_tagged(mem_heap_type *heap, void *ptr, uint32_t caller);

uint32_t mem_get_size(mem_heap_type *heap, void *ptr);
uint32_t mem_get_block_logical_size(const mem_block_header_type *block);
uint32_t mem_block_header_size(void);

/* ---- integrity checks (non-zero when the header is broken) ----------------------- */

int INTEGRITY_CHECK_ON_USED_HEADER(uint16_t magic_used, const mem_block_header_type *block);
int INTEGRITY_CHECK_ON_FREE_HEADER(uint16_t magic_free, const mem_block_header_type *block);
void mem_write_used_check(uint16_t magic_used, mem_block_header_type *block);
void mem_write_free_check(uint16_t magic_free, mem_block_header_type *block);
uint32_t mem_bin_index(uint32_t block_size);
/* Inserts a formatted free block into its bin (the caller holds the lock). */
void mem_bin_insert(mem_heap_type *heap, mem_block_header_type *block);
/* Next block of a walk: mode 0 stays in the block's section, mode 1 goes
 * on to the next section. */
mem_block_header_type *mem_get_next_block(mem_heap_type *heap, mem_block_header_type *block,
                                          int mode);

/* ---- statistics and walks (any heap) ----------------------------------------------- */

struct mem_heap_iter_type {
    mem_heap_type *heap;
    mem_block_header_type *current;
};

struct mem_heap_totals_type {
    uint32_t total_physical_bytes;
    uint32_t current_block_count;
    uint32_t used_block_count;
    uint32_t header_bytes;
    uint32_t used_bytes;
    uint32_t free_bytes;
    uint32_t wasted_bytes;
    uint32_t largest_free_block;
    uint32_t max_used;
    uint32_t max_request;
};
static_assert(sizeof(mem_heap_totals_type) == 40);

void mem_heap_iter_init(mem_heap_iter_type *iter, mem_heap_type *heap);
void mem_heap_iter_reset(mem_heap_iter_type *iter);
int mem_heap_iter_next(mem_heap_iter_type *iter, mem_block_header_type *out, int merge);
void mem_heap_get_totals(mem_heap_type *heap, mem_heap_totals_type *totals);
void mem_heap_get_largest_free(mem_heap_type *heap, uint32_t n, uint32_t *buf);
uint32_t mem_heap_largest_free_block(mem_heap_type *heap);
uint32_t mem_heap_used_blocks(mem_heap_type *heap);
uint32_t mem_heap_used_bytes(mem_heap_type *heap);
uint32_t mem_heap_used_with_headers(mem_heap_type *heap);
int mem_heap_set_name(mem_heap_type *heap, const char *name, uint32_t length);
void mem_heap_get_section_info(mem_heap_type *heap, mem_heap_section_type *out);

/* ---- per-thread accounting, free history, null-free log ----------------------------- */

enum { MEMHEAP_ACCT_ALLOC = 0, MEMHEAP_ACCT_FREE = 1 };
#define MEMHEAP_TLS_KEY_UNSET 0xDEADDEADu
#define MEMHEAP_ACCT_NO_KEY 0x1u
#define MEMHEAP_ACCT_SET_FAILED 0x2u
#define MEMHEAP_ACCT_ASSIGNED 0x4u
#define MEMHEAP_FREE_HISTORY 512u
#define MEMHEAP_FREE_NULL_LOG 20u

struct memheap_free_record_type {
    mem_heap_type *heap;
    mem_block_header_type *block;
    uint32_t thread_id;
    uint32_t caller;
    uint32_t size;
};
static_assert(sizeof(memheap_free_record_type) == 20);

extern uint32_t memheap_tls_key;
extern uint32_t memheap_task_slot_table[256];
extern char memheap_task_names[MEMHEAP_TASK_MAX][16];
extern int16_t memheap_task_count;
extern uint32_t memheap_acct_flags;
extern memheap_free_record_type memheap_free_history[MEMHEAP_FREE_HISTORY];
extern uint32_t memheap_free_history_index;
extern uint32_t memheap_free_null_log[MEMHEAP_FREE_NULL_LOG];
extern uint32_t memheap_free_null_index;

void memheap_task_acct(mem_heap_type *heap, uint32_t bytes, int operation, uint16_t *index);
uint16_t memheap_get_task_index(mem_heap_type *heap);
int memheap_task_stats_enable(mem_heap_type *heap);
int memheap_task_name(uint32_t thread_id, char **out);
void memheap_free_null_dump(void);
/* Called by mem_free (heap lock held). */
void memheap_free_history_add(mem_heap_type *heap, mem_block_header_type *block, uint32_t caller);
void memheap_free_null_add(uint32_t tcb);
