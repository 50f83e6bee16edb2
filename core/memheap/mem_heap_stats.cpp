/*
 * Heap statistics and walks, for any heap: the block iterator, the totals
 * that cross-check the heap's own counters, the largest free runs, and the
 * small counters that diagnostics and the crash dump print.
 *
 * Callers: diagnostics and tests, on any thread.  The iterator keeps the
 * number of sections passed in one process-wide word, so one walk can be
 * under way at a time; the totals and the largest-runs walk hold the heap
 * lock for the whole walk.  A walk that meets a broken header or counters
 * that disagree stops the protection domain like the heap itself does.
 */
#include <cstring>

#include "core/memheap/mem_heap_internal.h"

static uint32_t mem_heap_iter_sections_passed;

void mem_heap_iter_init(mem_heap_iter_type *iter, mem_heap_type *heap)
{
    MEMHEAP_ASSERT(iter != nullptr, "block_iter_ptr");
    MEMHEAP_ASSERT(heap != nullptr, "heap_ptr");
    iter->heap = heap;
    iter->current = nullptr;
}

void mem_heap_iter_reset(mem_heap_iter_type *iter)
{
    MEMHEAP_ASSERT(iter != nullptr, "block_iter_ptr");
    iter->current = nullptr;
}

/* With merge, the free blocks after a free block in the same section are
 * reported with it as one run, and the walk goes on after the last. */
static void mem_heap_iter_merge(mem_heap_iter_type *iter, mem_block_header_type *out)
{
    mem_block_header_type *b = iter->current;
    while (!(b->flags & MEM_BLK_LAST)) {
        mem_block_header_type *n = mem_get_next_block(iter->heap, b, 0);
        if (!(n->flags & MEM_BLK_FREE))
            break;
        out->forw_offset += n->forw_offset;
        b = n;
    }
    out->flags = (uint8_t)((out->flags & ~MEM_BLK_LAST) | (b->flags & MEM_BLK_LAST));
    iter->current = b;
}

int mem_heap_iter_next(mem_heap_iter_type *iter, mem_block_header_type *out, int merge)
{
    MEMHEAP_ASSERT(iter != nullptr, "block_iter_ptr");
    MEMHEAP_ASSERT(out != nullptr, "out_block_ptr");
    mem_heap_type *h = iter->heap;
    if (iter->current == nullptr) {
        mem_heap_iter_sections_passed = 0;
        if (h->first_block == nullptr) {
            memset(out, 0, sizeof(*out));
            return 0;
        }
        iter->current = h->first_block;
    } else {
        if (iter->current->flags & MEM_BLK_LAST) {
            mem_heap_iter_sections_passed++;
            if (mem_heap_iter_sections_passed >= h->number_of_sections) {
                memset(out, 0, sizeof(*out));
                return 0;
            }
        }
        iter->current = mem_get_next_block(h, iter->current, 1);
    }
    memcpy(out, iter->current, sizeof(*out));
    if (merge && (iter->current->flags & MEM_BLK_FREE))
        mem_heap_iter_merge(iter, out);
    return 1;
}

static void mem_check_run(const mem_block_header_type *block_hdr_ptr)
{
    MEMHEAP_ASSERT(block_hdr_ptr->forw_offset != 0, "block_hdr_ptr->forw_offset != 0");
    MEMHEAP_ASSERT(!((block_hdr_ptr->forw_offset) % kMinChunkSize),
                   "!((block_hdr_ptr->forw_offset)%kMinChunkSize)");
}

void mem_heap_get_totals(mem_heap_type *heap_ptr, mem_heap_totals_type *totals)
{
    MEMHEAP_ASSERT(heap_ptr != nullptr, "heap_ptr");
    MEMHEAP_ASSERT(totals != nullptr, "totals");
    mem_heap_enter(heap_ptr);
    memset(totals, 0, sizeof(*totals));
    totals->max_used = heap_ptr->max_used;
    totals->max_request = heap_ptr->max_request;
    mem_heap_iter_type it;
    mem_block_header_type blk;
    mem_heap_iter_init(&it, heap_ptr);
    while (mem_heap_iter_next(&it, &blk, 1)) {
        mem_check_run(&blk);
        totals->current_block_count++;
        totals->header_bytes += sizeBlockHeader;
        if (blk.flags & MEM_BLK_FREE) {
            uint32_t payload = blk.forw_offset - sizeBlockHeader;
            totals->free_bytes += payload;
            if (payload > totals->largest_free_block)
                totals->largest_free_block = payload;
        } else {
            totals->used_block_count++;
            totals->used_bytes += blk.forw_offset - sizeBlockHeader - blk.extra;
            totals->wasted_bytes += blk.extra;
        }
    }
    totals->total_physical_bytes =
        totals->header_bytes + totals->used_bytes + totals->free_bytes + totals->wasted_bytes;
    MEMHEAP_ASSERT(totals->used_bytes == heap_ptr->used_bytes, "totals->used_bytes == heap_ptr->used_bytes");
    MEMHEAP_ASSERT(totals->current_block_count >= 1, "totals->current_block_count >= 1");
    MEMHEAP_ASSERT(totals->current_block_count <= heap_ptr->total_blocks,
                   "totals->current_block_count <= heap_ptr->total_blocks");
    MEMHEAP_ASSERT(totals->total_physical_bytes == heap_ptr->total_bytes,
                   "totals->total_physical_bytes == heap_ptr->total_bytes");
    mem_heap_leave(heap_ptr);
}

void mem_heap_get_largest_free(mem_heap_type *heap_ptr, uint32_t num_blocks, uint32_t *buf)
{
    MEMHEAP_ASSERT(heap_ptr != nullptr, "heap_ptr");
    MEMHEAP_ASSERT(buf != nullptr, "buf");
    MEMHEAP_ASSERT(num_blocks >= 1, "num_blocks >= 1");
    mem_heap_enter(heap_ptr);
    memset(buf, 0, num_blocks * sizeof(uint32_t));
    mem_heap_iter_type it;
    mem_block_header_type blk;
    mem_heap_iter_init(&it, heap_ptr);
    while (mem_heap_iter_next(&it, &blk, 1)) {
        mem_check_run(&blk);
        if (!(blk.flags & MEM_BLK_FREE))
            continue;
        uint32_t smallest = 0;
        for (uint32_t i = 1; i < num_blocks; i++)
            if (buf[i] < buf[smallest])
                smallest = i;
        uint32_t payload = blk.forw_offset - sizeBlockHeader;
        if (payload > buf[smallest])
            buf[smallest] = payload;
    }
    mem_heap_leave(heap_ptr);
}

uint32_t mem_heap_largest_free_block(mem_heap_type *heap)
{
    if (heap == nullptr)
        return 0xFFFFFFFFu;
    for (int k = MEM_HEAP_BINS - 1; k >= 0; k--)
        if (heap->bins[k].tail != nullptr)
            return heap->bins[k].tail->forw_offset;
    return 0;
}

uint32_t mem_heap_used_blocks(mem_heap_type *heap)
{
    uint32_t in_bins = 0;
    for (uint32_t k = 0; k < MEM_HEAP_BINS; k++)
        in_bins += heap->bins[k].count;
    return heap->total_blocks - in_bins;
}

uint32_t mem_heap_used_bytes(mem_heap_type *heap) { return heap->used_bytes; }

uint32_t mem_heap_used_with_headers(mem_heap_type *heap)
{
    if (heap == nullptr)
        return 0;
    return heap->used_bytes + sizeBlockHeader * heap->total_blocks;
}

int mem_heap_set_name(mem_heap_type *heap, const char *name, uint32_t length)
{
    if (heap == nullptr || name == nullptr)
        return 2;
    /* Never read past a shorter name's terminator: its rest is zero. */
    uint32_t n = length < sizeof(heap->heap_name) ? length : sizeof(heap->heap_name);
    size_t k = strnlen(name, n);
    memcpy(heap->heap_name, name, k);
    memset(heap->heap_name + k, 0, n - k);
    return 0;
}

void mem_heap_get_section_info(mem_heap_type *heap, mem_heap_section_type *out)
{
    if (out == nullptr)
        return;
    mem_heap_enter(heap);
    for (uint32_t i = 0; i < MEM_HEAP_SECTIONS_MAX && heap->sections[i].start != 0; i++)
        out[i] = heap->sections[i];
    mem_heap_leave(heap);
}
