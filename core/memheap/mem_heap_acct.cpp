/*
 * Per-thread heap accounting, the free history and the null-free log.
 *
 * The heap calls in here on every allocation and release, under the lock
 * of the heap concerned: a thread gets a small index (1 to 127) on its
 * first allocation, kept in a thread-local slot so later lookups take no
 * lock, and each heap with a task table counts the block bytes every
 * index holds.  mem_free leaves a record of every release in a 512-entry
 * ring and of every null release in a 20-entry ring, for post-mortem
 * reading of the crash dump.
 *
 * Locking rule: the heap lock of the calling heap is held.  The index
 * counter, the slot table and the name rows are shared by all heaps
 * without a lock of their own (as the rings are): a lost update costs a
 * diagnostic row, never a heap block.  Nothing here may fail: an index
 * that cannot be given is 0, which is simply not accounted.
 */
#include <cstring>

#include "core/diag/diag_msg.h"
#include "core/memheap/malloc.h"
#include "core/memheap/mem_heap_internal.h"

#define MEMHEAP_SLOT_MASK 0xFFFu
#define MEMHEAP_SLOTS 256u

uint32_t memheap_tls_key = MEMHEAP_TLS_KEY_UNSET;
uint32_t memheap_task_slot_table[MEMHEAP_SLOTS];
char memheap_task_names[MEMHEAP_TASK_MAX][16];
int16_t memheap_task_count;
uint32_t memheap_acct_flags;
memheap_free_record_type memheap_free_history[MEMHEAP_FREE_HISTORY];
uint32_t memheap_free_history_index;
uint32_t memheap_free_null_log[MEMHEAP_FREE_NULL_LOG];
uint32_t memheap_free_null_index;

/* A new index for the calling thread, or 0 when none can be given. */
static uint16_t memheap_assign_task_index(void)
{
    memheap_acct_flags |= MEMHEAP_ACCT_ASSIGNED;
    uint32_t slot = (uint32_t)kora_thread_get_id() & MEMHEAP_SLOT_MASK;
    uint32_t index;
    if (slot < MEMHEAP_SLOTS && memheap_task_slot_table[slot] != 0) {
        index = memheap_task_slot_table[slot];
    } else {
        if (memheap_task_count >= (int16_t)(MEMHEAP_TASK_MAX - 1))
            return 0;
        index = (uint32_t)++memheap_task_count;
    }
    if (kora_tls_set_specific((kora_tls_key_t)memheap_tls_key, (const void *)(uintptr_t)index) != KORA_EOK) {
        memheap_acct_flags |= MEMHEAP_ACCT_SET_FAILED;
        return 0;
    }
    kora_thread_get_name(memheap_task_names[index], sizeof(memheap_task_names[index]));
    if (slot < MEMHEAP_SLOTS)
        memheap_task_slot_table[slot] = index;
    return (uint16_t)index;
}

uint16_t memheap_get_task_index(mem_heap_type *heap)
{
    uint16_t index = 0;
    if (memheap_tls_key != MEMHEAP_TLS_KEY_UNSET)
        index = (uint16_t)(uintptr_t)kora_tls_get_specific((kora_tls_key_t)memheap_tls_key);
    if (index == 0) {
        index = memheap_assign_task_index();
        if (index == 0)
            return 0;
    }
    if (heap->task_stats != nullptr) {
        memheap_task_stats_type *rec = &heap->task_stats[index];
        if (rec->peak == 0 && rec->limit == 0 && heap->limit_fnc != nullptr)
            rec->limit = heap->limit_fnc();
    }
    return index;
}

void memheap_task_acct(mem_heap_type *heap, uint32_t bytes, int operation, uint16_t *index)
{
    if (heap == nullptr || heap->task_stats == nullptr || index == nullptr)
        return;
    if (operation == MEMHEAP_ACCT_ALLOC) {
        uint16_t i = memheap_get_task_index(heap);
        *index = i;
        if (i < 1 || i >= MEMHEAP_TASK_MAX)
            return;
        memheap_task_stats_type *rec = &heap->task_stats[i];
        rec->current += bytes;
        if (rec->current > rec->peak)
            rec->peak = rec->current;
        if (heap->over_limit_fnc != nullptr && rec->limit != 0 && rec->current > rec->limit)
            heap->over_limit_fnc(heap, (uint32_t)kora_thread_get_id(), rec->peak);
        return;
    }
    if (operation == MEMHEAP_ACCT_FREE && *index >= 1 && *index < MEMHEAP_TASK_MAX)
        heap->task_stats[*index].current -= bytes;
}

int memheap_task_stats_enable(mem_heap_type *heap)
{
    if (heap == nullptr)
        return 2;
    if (heap->task_stats != nullptr)
        return 0;
    if (memheap_tls_key == MEMHEAP_TLS_KEY_UNSET || memheap_acct_flags == MEMHEAP_ACCT_NO_KEY)
        return 4;
    size_t bytes = MEMHEAP_TASK_MAX * sizeof(memheap_task_stats_type);
    void *table = fw_malloc(bytes);
    if (table == nullptr)
        return 1;
    memset(table, 0, bytes);
    heap->task_stats = (memheap_task_stats_type *)table;
    return 0;
}

int memheap_task_name(uint32_t thread_id, char **out)
{
    uint32_t slot = thread_id & MEMHEAP_SLOT_MASK;
    if (out == nullptr || slot >= MEMHEAP_SLOTS)
        return 2;
    *out = memheap_task_names[memheap_task_slot_table[slot] % MEMHEAP_TASK_MAX];
    return 0;
}

void memheap_free_history_add(mem_heap_type *heap, mem_block_header_type *block, uint32_t caller)
{
    uint32_t i = memheap_free_history_index % MEMHEAP_FREE_HISTORY;
    memheap_free_record_type *r = &memheap_free_history[i];
    r->heap = heap;
    r->block = block;
    r->thread_id = (uint32_t)kora_thread_get_id();
    r->caller = caller;
    r->size = block->forw_offset;
    memheap_free_history_index = (i + 1) % MEMHEAP_FREE_HISTORY;
}

void memheap_free_null_add(uint32_t tcb)
{
    uint32_t i = memheap_free_null_index % MEMHEAP_FREE_NULL_LOG;
    memheap_free_null_log[i] = tcb;
    memheap_free_null_index = (i + 1) % MEMHEAP_FREE_NULL_LOG;
}

void memheap_free_null_dump(void)
{
    static const msg_const head = {(uint16_t)__LINE__, 0, 0x4, "memheap:memheap2-Free Error Log"};
    static const msg_const row = {(uint16_t)__LINE__, 0, 0x4, "memheap:Memheap_free:tcb = 0x%x"};
    diag_msg_send_n(&head, 0);
    for (uint32_t i = 0; i < MEMHEAP_FREE_NULL_LOG; i++)
        if (memheap_free_null_log[i] != 0)
            diag_msg_send_n(&row, 1, memheap_free_null_log[i]);
}
