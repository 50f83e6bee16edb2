/*
 * The default heap ("lusk_mem_heap") and the image's allocation front end.
 *
 * All image code allocates through fw_malloc, fw_calloc, fw_realloc,
 * fw_free and fw_memalign; the process's own malloc stays the C
 * library's, so the stand-ins, the C++ library and the sanitizers keep
 * theirs.  The first fw_malloc, fw_calloc or fw_memalign creates the
 * default heap over the whole heap region that the runtime hands out with
 * sys_sbrk(1), with bins, its own magic values, a failure function that
 * snapshots the heap's state for the first two failures, and per-thread
 * accounting.  Every block is stamped with the call site that asked for
 * it (caller_tag).
 *
 * Locking rule: the front end takes no lock of its own; the heap's
 * critical section serialises every operation.  Creation is made once
 * even when two threads allocate first at the same moment: the winner
 * creates, the others wait for it (the target relies on start-up
 * allocating first; tests here need not).
 *
 * What must never fail: an allocation failure is never fatal here (the
 * caller gets null); a corrupt heap stops the domain in mem_heap.
 */
#include "core/memheap/malloc.h"

#include <cstring>

#include "core/diag/diag_msg.h"
#include "core/memheap/lusk_heap.h"
#include "core/memheap/mem_heap_internal.h"

#define LUSK_FATAL(text) ERR_FATAL_SRC_AT("luskheap", __LINE__, text, 0, 0, 0)

mem_heap_type lusk_mem_heap;
uint32_t lusk_heap_state;
uint8_t lusk_heap_lock_created;
uint16_t lusk_heap_lock_failures;
memheap_task_stats_type lusk_heap_task_table[MEMHEAP_TASK_MAX];
uint32_t lusk_heap_fail_snapshot[LUSK_HEAP_SNAPSHOTS][LUSK_HEAP_SNAPSHOT_WORDS];
uint32_t lusk_heap_fail_count;

/* 0 not made, 1 being made, 2 made: orders concurrent first callers. */
static volatile uint32_t lusk_heap_once;

static uint32_t lusk_heap_no_limit(void) { return 0; }

static void lusk_heap_register(mem_heap_type *h)
{
    h->magic_num_free = 0xCCCC;
    h->magic_num_used = 0xAAAA;
    h->magic_num = MEM_HEAP_MAGIC;
    uint16_t idx = mem_free_index_stack[mem_heap_count];
    mem_magic_table[idx] = MEM_HEAP_MAGIC;
    h->magic_num_index = idx;
    mem_heap_count++;
    mem_heap_registry[idx] = h;
}

static void lusk_heap_init(uint8_t *region, uint32_t size)
{
    mem_heap_type *h = &lusk_mem_heap;
    uint32_t start = (mem_addr(region) + kMinChunkSize - 1) & ~(kMinChunkSize - 1);
    uint32_t total = (mem_addr(region) + size - start) & ~(kMinChunkSize - 1);
    h->first_block = h->next_block = mem_blk(start);
    h->total_blocks = 1;
    h->total_bytes = total;
    h->fail_fnc = lusk_heap_alloc_fail;
    h->heap_flags = MEM_HEAP_FLAG_BINS;

    h->sections[h->number_of_sections].start = start;
    h->sections[h->number_of_sections].size = total;
    mem_block_header_type *b = h->first_block;
    b->flags = (uint8_t)(MEM_BLK_FREE | MEM_BLK_FIRST | MEM_BLK_LAST | h->number_of_sections);
    b->forw_offset = total;
    h->number_of_sections++;

    lusk_heap_register(h);
    mem_write_free_check(h->magic_num_free, b);
    mem_bin_insert(h, b);

    kora_tls_key_t key;
    if (kora_tls_create_key(&key, nullptr) != KORA_EOK) {
        memheap_acct_flags |= MEMHEAP_ACCT_NO_KEY;
    } else {
        memheap_tls_key = (uint32_t)key;
        h->task_stats = lusk_heap_task_table;
    }
    h->limit_fnc = lusk_heap_no_limit;
    strncpy(h->heap_name, "lusk_mem_heap", sizeof(h->heap_name));
}

static void lusk_heap_make_lock(void)
{
    static const msg_const desc = {(uint16_t)__LINE__, 0, 0x4,
                                   "luskheap: Failed:osal_init_crit_sect ret_value = %d "};
    int ret_value = osal_init_crit_sect(&lusk_mem_heap.memheap_crit_sect);
    if (ret_value != OSAL_SUCCESS) {
        diag_msg_send_n(&desc, 1, (uint32_t)ret_value);
        ret_value = osal_init_crit_sect(&lusk_mem_heap.memheap_crit_sect);
    }
    if (ret_value != OSAL_SUCCESS) {
        lusk_heap_lock_failures++;
        return;
    }
    lusk_heap_state = LUSK_HEAP_READY;
    lusk_heap_lock_created = 1;
}

static void lusk_heap_lazy_init(void)
{
    uint8_t *region = (uint8_t *)sys_sbrk(1);
    if (region == (uint8_t *)-1)
        LUSK_FATAL("Assertion heap_header_ptr != (void *)-1 failed");
    /* A runtime without a region leaves nothing to allocate from. */
    if (region == nullptr)
        LUSK_FATAL("Assertion heap_header_ptr != NULL failed");
    uint32_t size = *(uint32_t *)region;
    if (size < 2 * kMinBlockSize - 1)
        LUSK_FATAL("Assertion heap_size >= (2*kMinBlockSize-1) failed");
    memset(region, 0, size);
    memset(&lusk_mem_heap, 0, sizeof(lusk_mem_heap));
    lusk_heap_state = LUSK_HEAP_CREATING;
    lusk_heap_init(region, size);
    lusk_heap_make_lock();
    memheap_set_lock_fns(&lusk_mem_heap);
}

static void lusk_heap_ensure(void)
{
    if (__atomic_load_n(&lusk_heap_once, __ATOMIC_ACQUIRE) == 2)
        return;
    uint32_t expected = 0;
    if (__atomic_compare_exchange_n(&lusk_heap_once, &expected, 1u, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
        lusk_heap_lazy_init();
        __atomic_store_n(&lusk_heap_once, 2u, __ATOMIC_RELEASE);
        kora_futex_wake(&lusk_heap_once, 0x7FFFFFFF);
        return;
    }
    while (__atomic_load_n(&lusk_heap_once, __ATOMIC_ACQUIRE) == 1)
        kora_futex_wait(&lusk_heap_once, 1);
}

/* ---- failure function ------------------------------------------------------------------ */

/* The heap's state at a failure, from its bins (heap lock held). */
static void lusk_heap_snapshot(mem_heap_type *heap_ptr, size_t size, uint32_t *rec)
{
    uint32_t in_bins = 0, free_sum = 0, largest = 0, listed = 0;
    for (int k = MEM_HEAP_BINS - 1; k >= 0; k--) {
        mem_block_header_type *pblk = heap_ptr->bins[k].head;
        if (pblk == nullptr)
            continue;
        if (INTEGRITY_CHECK_ON_FREE_HEADER(heap_ptr->magic_num_free, pblk))
            LUSK_FATAL("Assertion !(INTEGRITY_CHECK_ON_FREE_HEADER(heap_ptr->magic_num_free, pblk)) failed");
        if (largest == 0) {
            mem_block_header_type *pblk2 = heap_ptr->bins[k].tail;
            if (INTEGRITY_CHECK_ON_FREE_HEADER(heap_ptr->magic_num_free, pblk2))
                LUSK_FATAL("Assertion !(INTEGRITY_CHECK_ON_FREE_HEADER(heap_ptr->magic_num_free, pblk2)) failed");
            largest = pblk2->forw_offset;
        }
        for (; pblk != nullptr; pblk = pblk->nextPtr) {
            if (INTEGRITY_CHECK_ON_FREE_HEADER(heap_ptr->magic_num_free, pblk))
                LUSK_FATAL("Assertion !(INTEGRITY_CHECK_ON_FREE_HEADER(heap_ptr->magic_num_free, pblk)) failed");
            free_sum += pblk->forw_offset;
            if (listed < 8)
                rec[12 + listed++] = pblk->forw_offset;
        }
        in_bins += heap_ptr->bins[k].count;
    }
    rec[0] = mem_addr(heap_ptr);
    rec[1] = (uint32_t)size;
    rec[2] = heap_ptr->total_bytes;
    rec[3] = heap_ptr->total_blocks;
    rec[4] = heap_ptr->total_blocks - in_bins;
    rec[6] = heap_ptr->used_bytes;
    rec[7] = free_sum;
    rec[9] = largest;
    rec[10] = heap_ptr->max_used;
    rec[11] = heap_ptr->max_request;
}

void lusk_heap_alloc_fail(mem_heap_type *heap, size_t size)
{
    static const msg_const desc = {(uint16_t)__LINE__, 0, 0x8,
                                   "luskheap:LUSK heap failed to allocate %d bytes (failure %d)"};
    if (lusk_heap_fail_count < LUSK_HEAP_SNAPSHOTS)
        lusk_heap_snapshot(heap, size, lusk_heap_fail_snapshot[lusk_heap_fail_count]);
    diag_msg_send_n(&desc, 2, (uint32_t)size, lusk_heap_fail_count + 1);
    lusk_heap_fail_count++;
}

/* ---- front end ---------------------------------------------------------------------------- */

static void lusk_tag(void *p, uint32_t caller)
{
    if (p != nullptr)
        ((mem_block_header_type *)((uint8_t *)p - sizeBlockHeader))->caller_tag = caller;
}

#define FRONT_CALLER mem_addr(__builtin_return_address(0))

void *fw_malloc(size_t size)
{
    lusk_heap_ensure();
    return mem_malloc_tagged(&lusk_mem_heap, size, FRONT_CALLER);
}

void *fw_calloc(size_t n, size_t size)
{
    lusk_heap_ensure();
    return mem_calloc_tagged(&lusk_mem_heap, n, size, FRONT_CALLER);
}

/* Before any allocation the default heap does not exist, and a realloc
 * stops on its magic check like a free does. */
void *fw_realloc(void *ptr, size_t size)
{
    uint32_t caller = FRONT_CALLER;
    void *p = mem_realloc_tagged(&lusk_mem_heap, ptr, size, caller);
    lusk_tag(p, caller);
    return p;
}

/* Freeing nothing before the heap exists is no corruption: it returns.
 * Any other pointer then stops on the heap's magic check. */
void fw_free(void *ptr)
{
    if (ptr == nullptr && __atomic_load_n(&lusk_heap_once, __ATOMIC_ACQUIRE) != 2)
        return;
    mem_free_tagged(&lusk_mem_heap, ptr, FRONT_CALLER);
}

/* Creates the heap too: start-up code may first ask for an aligned stack
 * block, and that is no corruption to stop on.  The tag stays the one the
 * allocation wrote. */
void *fw_memalign(size_t align, size_t size)
{
    lusk_heap_ensure();
    return mem_memalign(&lusk_mem_heap, align, size);
}

void *malloc_tagged(size_t size, uint32_t caller)
{
    lusk_heap_ensure();
    void *p = mem_malloc_tagged(&lusk_mem_heap, size, caller);
    lusk_tag(p, caller);
    return p;
}

/* ---- default-heap diagnostics ---------------------------------------------------------------- */

void lusk_heap_add_section(void *memory, uint32_t size) { mem_heap_add_section(&lusk_mem_heap, memory, size); }

uint32_t lusk_heap_get_size(void *ptr) { return mem_get_size(&lusk_mem_heap, ptr); }

uint32_t lusk_heap_used_bytes(void) { return lusk_mem_heap.used_bytes; }

uint32_t lusk_heap_used_blocks(void) { return mem_heap_used_blocks(&lusk_mem_heap); }

void lusk_heap_sections(mem_heap_section_type **out)
{
    if (out != nullptr)
        *out = lusk_mem_heap.sections;
}

void lusk_heap_section_info(mem_heap_section_type *out) { mem_heap_get_section_info(&lusk_mem_heap, out); }

int lusk_heap_task_stats(uint32_t thread_id, memheap_task_stats_type **out)
{
    if (out == nullptr)
        return 2;
    if (lusk_mem_heap.task_stats == nullptr)
        return 4;
    uint32_t slot = thread_id & 0xFFFu;
    if (slot > 255)
        return 2;
    uint32_t index = memheap_task_slot_table[slot];
    if (index > MEMHEAP_TASK_MAX - 1)
        return 3;
    *out = &lusk_mem_heap.task_stats[index];
    return 0;
}
