/*
 * The checked memory heap: set-up, sections, allocation, release, resize
 * and aligned allocation.
 *
 * Callers: the default heap's front end (malloc.cpp) on every thread of
 * the image, and modules that run heaps of their own.  Heap set-up and
 * release happen once per heap, usually at start-up.
 *
 * Locking rule: every public operation runs between the heap's lock_fnc
 * and unlock_fnc (a recursive critical section), so mem_memalign and
 * mem_realloc call the allocation and release paths while holding it, and
 * the failure function runs under it.  mem_free checks the header before
 * taking the lock.  Heap registration (index stack, count) is guarded by
 * mem_init_lock; mem_deinit_heap takes no lock.  A heap whose lock
 * functions were cleared is for one thread only.
 *
 * Every header that is read is checked first: a broken checksum, a block
 * outside its section or a counter that cannot be stops the protection
 * domain (mem_heap_internal.h).  Nothing is repaired.
 */
#include "core/memheap/mem_heap.h"

#include <cstdio>
#include <cstring>

#include "core/diag/diag_msg.h"
#include "core/err/cmnos_callers.h"
#include "core/memheap/mem_heap_internal.h"

// The largest request served is 0xFFFFFFCF. With a 16-byte header and 16-byte granules, rounding
// it adds 31 and gives 0xFFFFFFEE, so mem_block_size_for cannot wrap for a size that passed this
// limit.
#define MEM_SIZE_LIMIT 0xFFFFFFD0u /* requests at or above cannot be served */
#define MEM_FREE_BLOCK_LIST_SIZE 12u
#define MEM_SPLIT_MIN (2u * kMinChunkSize) /* a remainder must hold a whole block */

uint32_t mem_magic_table[MAX_HEAP_INIT] = {
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
// Used as a stack with mem_heap_count as its top: entries from mem_heap_count upward are the free
// slot indices. Three heaps take 0, 1 and 2; releasing the one in slot 1 drops the count to 2 and
// stores 1 at position 2, so the next heap gets slot 1 again.
uint16_t mem_free_index_stack[MAX_HEAP_INIT] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                22, 23, 24, 25, 26, 27, 28, 29, 30};
uint16_t mem_heap_count;
// Indexed by the same slot number as mem_magic_table. An entry is set by mem_init_heap and goes
// back to null in mem_deinit_heap.
mem_heap_type *mem_heap_registry[MAX_HEAP_INIT + 1];

static osal_crit_sect_t mem_init_lock;
static uint32_t mem_init_lock_state; /* 0 never made, 1 made */

// Inclusive upper block sizes, header counted, in rising order because mem_bin_index searches them
// by halving. A block of 112 bytes belongs to bin 5, whose bound is 128; a block above 131072
// bytes falls into the last bin, which has no bound.
static const uint32_t mem_bin_bounds[MEM_HEAP_BINS - 1] = {
    32,   48,   64,   80,    96,    128,   144,   192,   224,   256,   288,
    336,  384,  512,  592,   768,   1024,  1536,  2048,  3072,  4096,  6144,
    8192, 12288, 16384, 24576, 32768, 49152, 65536, 98304, 131072};

/* ---- checksums and checks ------------------------------------------------------------ */

/* XOR of the terms both checks share: address low half, halfwords 1..3
 * (extra and flags, forw_offset) and the magic. */
static uint16_t mem_check_terms(uint16_t magic, const mem_block_header_type *b)
{
    // The header's own address is part of the sum, so a header copied to another place fails its
    // check. For a used block at 0x20001000 with extra 4, flags 0, size 0x20 and magic 0xABCD the
    // terms give 0xBBE9; folding in the high address half 0x2000 gives a stored check of 0x9BE9.
    uint32_t a = mem_addr(b);
    uint16_t x = (uint16_t)(a & 0xFFFF);
    x ^= (uint16_t)(b->extra | (b->flags << 8));
    x ^= (uint16_t)(b->forw_offset & 0xFFFF);
    x ^= (uint16_t)(b->forw_offset >> 16);
    return x ^ magic;
}

// Only free headers include these terms, so changing nextPtr means writing the free check again. A
// null link contributes 0.
static uint16_t mem_link_terms(const mem_block_header_type *b)
{
    uint32_t link = mem_addr(b->nextPtr);
    return (uint16_t)((link & 0xFFFF) ^ (link >> 16));
}

// Returns nonzero when the header is broken, which is why callers negate it. caller_tag and
// task_index are not covered, so they can be changed without a new check.
int INTEGRITY_CHECK_ON_USED_HEADER(uint16_t magic_used, const mem_block_header_type *block)
{
    uint16_t x = mem_check_terms(magic_used, block) ^ block->check;
    return x != (uint16_t)(mem_addr(block) >> 16);
}

int INTEGRITY_CHECK_ON_FREE_HEADER(uint16_t magic_free, const mem_block_header_type *block)
{
    uint16_t x = mem_check_terms(magic_free, block) ^ mem_link_terms(block) ^ block->check;
    return x != (uint16_t)(mem_addr(block) >> 16);
}

void mem_write_used_check(uint16_t magic_used, mem_block_header_type *block)
{
    block->check = mem_check_terms(magic_used, block) ^ (uint16_t)(mem_addr(block) >> 16);
}

void mem_write_free_check(uint16_t magic_free, mem_block_header_type *block)
{
    block->check = mem_check_terms(magic_free, block) ^ mem_link_terms(block) ^
                   (uint16_t)(mem_addr(block) >> 16);
}

// The section index comes from the block's own flags and is range-tested before it indexes the
// table. An unused slot has size 0 and is refused. Testing start <= a first keeps the subtraction
// from wrapping.
bool mem_boundary_ok(const mem_heap_type *h, const mem_block_header_type *b)
{
    uint32_t idx = b->flags & MEM_BLK_SECTION_MASK;
    if (idx >= MEM_HEAP_SECTIONS_MAX)
        return false;
    const mem_heap_section_type *s = &h->sections[idx];
    uint32_t a = mem_addr(b);
    return s->size != 0 && s->start <= a && a - s->start < s->size;
}

// The signed test refuses a size of 0 and sizes from 0x80000000 up. The end is computed in 64 bits
// so that a huge size cannot wrap round to an address inside the section; an end equal to the
// section's end is accepted, since the last block reaches exactly that far.
bool mem_frd_offset_ok(const mem_heap_type *h, const mem_block_header_type *b)
{
    uint32_t idx = b->flags & MEM_BLK_SECTION_MASK;
    if (idx >= MEM_HEAP_SECTIONS_MAX || (int32_t)b->forw_offset <= 0)
        return false;
    const mem_heap_section_type *s = &h->sections[idx];
    uint64_t end = (uint64_t)mem_addr(b) + b->forw_offset;
    return end <= (uint64_t)s->start + s->size;
}

static void mem_check_header(const mem_heap_type *h, const mem_block_header_type *b)
{
    if (b->flags & MEM_BLK_FREE)
        MEMHEAP_ASSERT(!INTEGRITY_CHECK_ON_FREE_HEADER(h->magic_num_free, b),
                       "!INTEGRITY_CHECK_ON_FREE_HEADER(heap_ptr->magic_num_free, pblk)");
    else
        MEMHEAP_ASSERT(!INTEGRITY_CHECK_ON_USED_HEADER(h->magic_num_used, b),
                       "!INTEGRITY_CHECK_ON_USED_HEADER(heap_ptr->magic_num_used, pblk)");
}

static void mem_check_free(const mem_heap_type *h, const mem_block_header_type *b)
{
    MEMHEAP_ASSERT(!INTEGRITY_CHECK_ON_FREE_HEADER(h->magic_num_free, b),
                   "!INTEGRITY_CHECK_ON_FREE_HEADER(heap_ptr->magic_num_free, pblk)");
}

/* ---- block formatting ---------------------------------------------------------------- */

static void mem_init_block(mem_block_header_type *b, uint32_t size)
{
    // Leaves the block free, unlinked, in section 0 and without first or last marks. The caller
    // must add the flags that apply and only then write the check, because flags and size both
    // enter the checksum.
    MEMHEAP_ASSERT(size >= MEM_FREE_BLOCK_LIST_SIZE, "size >= sizeof(freeBlockList)");
    memset(b, 0, MEM_FREE_BLOCK_LIST_SIZE);
    b->flags = MEM_BLK_FREE;
    b->forw_offset = size;
}

// The footer sits in the last bytes of a free block so that the block above can find where it
// begins. A free block at 0x1000 of 0x40 bytes ends at 0x1040; the block there reads 0x40 from
// just below itself and steps back to 0x1000.
static void mem_write_footer(const mem_heap_type *h, mem_block_header_type *b)
{
    block_footer *f = (block_footer *)(uintptr_t)(mem_addr(b) + b->forw_offset - sizeof(block_footer));
    f->magic = mem_magic_table[h->magic_num_index];
    f->forw_offset = b->forw_offset;
}

// Works from forw_offset, so the block's final size must be set before the call. Without this, a
// footer left over in a block now in use would look to mem_merge_prev like the end of a free
// block.
static void mem_clear_footer(mem_block_header_type *b)
{
    memset((void *)(uintptr_t)(mem_addr(b) + b->forw_offset - sizeof(block_footer)), 0,
           sizeof(block_footer));
}

/* A block absorbed into its neighbour loses its check and size, so that a
 * stale pointer to it can never pass as a header again. */
static void mem_clear_absorbed(mem_block_header_type *b) { memset(b, 0, 8); }

/* Header + request rounded up to whole granules, 32 bytes at least. */
static uint32_t mem_block_size_for(uint32_t size) { return (size + sizeBlockHeader + kMinChunkSize - 1) & ~(kMinChunkSize - 1); }

/* ---- bins ------------------------------------------------------------------------------ */

uint32_t mem_bin_index(uint32_t block_size)
{
    // Finds the first bound that is not below block_size. If none qualifies, lo ends at
    // MEM_HEAP_BINS - 1, the bin for everything larger.
    uint32_t lo = 0, hi = MEM_HEAP_BINS - 1;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (block_size <= mem_bin_bounds[mid])
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Keeps each bin sorted by rising size, so the head is the smallest block and the tail the
// largest; mem_bin_take_fit depends on both. A block goes in front of others of equal size. Its
// forw_offset and flags must be final on entry, as they choose the bin and enter the check.
void mem_bin_insert(mem_heap_type *h, mem_block_header_type *b)
{
    uint32_t k = mem_bin_index(b->forw_offset);
    mem_heap_bin_type *bin = &h->bins[k];
    if (bin->head == nullptr) {
        bin->head = bin->tail = b;
        b->nextPtr = nullptr;
        bin->count = 1;
        bin->next_nonempty = (uint16_t)k;
        // Empty bins carry the number of the nearest filled bin above them. The walk down stops at
        // the first filled bin, because the bins below that one already point to it or lower. With
        // bin 2 filled and bin 6 filling up, bins 5, 4 and 3 change to 6 while 2 and below stay.
        for (int i = (int)k - 1; i >= 0 && h->bins[i].head == nullptr; i--)
            h->bins[i].next_nonempty = (uint16_t)k;
        mem_write_free_check(h->magic_num_free, b);
        return;
    }
    mem_block_header_type *prev = nullptr;
    mem_block_header_type *cur = bin->head;
    while (cur != nullptr && cur->forw_offset < b->forw_offset) {
        MEMHEAP_ASSERT(mem_boundary_ok(h, cur), "BOUNDARY_CHECK_SECTIONS(pblk, heap_ptr)");
        prev = cur;
        cur = cur->nextPtr;
    }
    b->nextPtr = cur;
    if (prev != nullptr) {
        // The predecessor is verified before its link changes, since the new check written
        // afterwards would make earlier damage look valid.
        mem_check_free(h, prev);
        prev->nextPtr = b;
        mem_write_free_check(h->magic_num_free, prev);
    } else {
        bin->head = b;
    }
    if (cur == nullptr)
        bin->tail = b;
    bin->count++;
    mem_write_free_check(h->magic_num_free, b);
}

/* Bins that skipped to j skip on to the next non-empty bin above it. */
static void mem_bin_emptied(mem_heap_type *h, uint32_t j)
{
    // The top bin has no bin above it to skip to. Bins that named it go on naming it while it is
    // empty, and the search finds its head null and gives up.
    if (j > MEM_HEAP_BINS - 2)
        return;
    uint16_t next = h->bins[j + 1].next_nonempty;
    for (int i = (int)j; i >= 0 && h->bins[i].next_nonempty == j; i--)
        h->bins[i].next_nonempty = next;
}

// prev must be the block directly before b in bin j, or null when b is the head. The tail moves
// back to prev when b was last, and b leaves with a null link and a matching check, so it can be
// examined or resized outside the bin.
static void mem_bin_unlink(mem_heap_type *h, uint32_t j, mem_block_header_type *prev,
                           mem_block_header_type *b)
{
    mem_heap_bin_type *bin = &h->bins[j];
    if (prev != nullptr) {
        prev->nextPtr = b->nextPtr;
        mem_write_free_check(h->magic_num_free, prev);
    } else {
        bin->head = b->nextPtr;
    }
    if (bin->tail == b)
        bin->tail = prev;
    bin->count--;
    b->nextPtr = nullptr;
    mem_write_free_check(h->magic_num_free, b);
    if (bin->head == nullptr)
        mem_bin_emptied(h, j);
}

/* Best fit: the smallest free block of at least s bytes, out of its bin. */
static mem_block_header_type *mem_bin_take_fit(mem_heap_type *h, uint32_t s)
{
    // next_nonempty is a hint, not a guarantee: with nothing filled above, it can name an empty
    // bin or a bin of smaller blocks. The tests of the head, of the tail's size and of each block
    // on the way turn those cases into a null result.
    uint32_t j = h->bins[mem_bin_index(s)].next_nonempty;
    if (h->bins[j].head == nullptr)
        return nullptr;
    MEMHEAP_ASSERT(!INTEGRITY_CHECK_ON_FREE_HEADER(h->magic_num_free, h->bins[j].tail),
                   "!INTEGRITY_CHECK_ON_FREE_HEADER(heap_ptr->magic_num_free, pblk)");
    // The tail is the bin's largest block, so when it is too small the whole bin is. A need of 128
    // bytes maps to bin 5, but if that bin holds only blocks of 112 the search moves to the next
    // filled bin, where the head already fits and is the smallest that does.
    if (s > h->bins[j].tail->forw_offset) {
        if (j > MEM_HEAP_BINS - 2)
            return nullptr;
        j = h->bins[j + 1].next_nonempty;
        if (h->bins[j].head == nullptr)
            return nullptr;
    }
    mem_block_header_type *prev = nullptr;
    mem_block_header_type *cur = h->bins[j].head;
    while (cur != nullptr && cur->forw_offset < s) {
        MEMHEAP_ASSERT(mem_boundary_ok(h, cur), "BOUNDARY_CHECK_SECTIONS(pblk, heap_ptr)");
        prev = cur;
        cur = cur->nextPtr;
    }
    if (cur == nullptr)
        return nullptr;
    // The chosen block is verified before its link is used to rebuild the list and before its
    // check is overwritten.
    mem_check_free(h, cur);
    mem_bin_unlink(h, j, prev, cur);
    return cur;
}

/* Takes a given free block out of its bin; it must be there. */
static void mem_bin_take_block(mem_heap_type *h, mem_block_header_type *b)
{
    // The bin is worked out from the block's present size, so a block must be taken out before its
    // forw_offset changes. Afterwards the search would look in the wrong bin, or leave the bin out
    // of order. A block that is not found stops the domain.
    uint32_t j = mem_bin_index(b->forw_offset);
    mem_block_header_type *prev = nullptr;
    mem_block_header_type *cur = h->bins[j].head;
    while (cur != nullptr && cur != b) {
        prev = cur;
        cur = cur->nextPtr;
    }
    MEMHEAP_ASSERT(cur != nullptr, "0");
    mem_check_free(h, b);
    mem_bin_unlink(h, j, prev, b);
}

/* ---- walking ---------------------------------------------------------------------------- */

mem_block_header_type *mem_get_next_block(mem_heap_type *h, mem_block_header_type *b, int mode)
{
    // The size is proved non-zero, inside the section and a whole number of granules before it is
    // used to step, so the step cannot land outside the section or between granules.
    MEMHEAP_ASSERT(h != nullptr, "heap_ptr != NULL");
    MEMHEAP_ASSERT(b != nullptr, "block_ptr != NULL");
    MEMHEAP_ASSERT(b->forw_offset != 0, "block_ptr->forw_offset != 0");
    MEMHEAP_ASSERT(mem_frd_offset_ok(h, b), "FRD_OFFSET_CHECK_SECTIONS(block_ptr, heap_ptr)");
    MEMHEAP_ASSERT(!((b->forw_offset) % kMinChunkSize), "!((block_ptr->forw_offset)%kMinChunkSize)");
    mem_block_header_type *next;
    uint32_t idx = b->flags & MEM_BLK_SECTION_MASK;
    // Below the last block the next header is simply forw_offset bytes on. From the last block of
    // a heap with several sections, mode 1 goes to the following section if that slot is filled;
    // otherwise the step returns to the start of the block's own section. The block returned has
    // had its checksum verified.
    if (!(b->flags & MEM_BLK_LAST))
        next = mem_blk_after(b);
    else if (h->number_of_sections <= 1)
        next = h->first_block;
    else if (mode == 1 && idx < MEM_HEAP_SECTIONS_MAX - 1 && h->sections[idx + 1].start != 0)
        next = mem_blk(h->sections[idx + 1].start);
    else
        next = mem_blk(h->sections[idx].start);
    mem_check_header(h, next);
    return next;
}

/*
 * One step of the small heap's search.  Inside a section this is the
 * plain next block; from the last block of a section it goes on to the
 * next filled section and from the last section back to the first, so
 * that one lap over total_blocks sees every section.  (A step that wrapped
 * to its own section's start would leave added sections unreachable.)
 */
static mem_block_header_type *mem_walk_step(mem_heap_type *h, mem_block_header_type *b)
{
    if (!(b->flags & MEM_BLK_LAST) || h->number_of_sections <= 1)
        return mem_get_next_block(h, b, 0);
    mem_block_header_type *next = mem_get_next_block(h, b, 1);
    uint32_t idx = b->flags & MEM_BLK_SECTION_MASK;
    // Landing on the start of its own section means there was no later section to go to, so the
    // lap continues at the first block. In section 0 that start already is the first block.
    if (mem_addr(next) != h->sections[idx].start || idx == 0)
        return next;
    next = h->first_block;
    mem_check_header(h, next);
    return next;
}

/* A free block too small for s absorbs the free blocks right above it. */
static void mem_grow_free(mem_heap_type *h, mem_block_header_type *b, uint32_t s)
{
    // Each turn adds one neighbour and stops once s is reached, at a block in use or at the
    // section's end. A block of 48 bytes followed by free blocks of 32 and 64 grows to 80 and
    // stops there if s is 80. No bin is updated, as the only caller is the search of heaps without
    // bins.
    while (b->forw_offset < s && !(b->flags & MEM_BLK_LAST)) {
        mem_block_header_type *n = mem_get_next_block(h, b, 0);
        MEMHEAP_ASSERT((int32_t)n->forw_offset > 0, "followingBlock->forw_offset > 0");
        if (!(n->flags & MEM_BLK_FREE) || n <= b)
            return;
        b->forw_offset += n->forw_offset;
        // The joined block ends where the absorbed one did, so it takes over that block's last
        // mark. Losing the mark would make the next step run past the end of the section.
        b->flags = (uint8_t)((b->flags & ~MEM_BLK_LAST) | (n->flags & MEM_BLK_LAST));
        mem_clear_absorbed(n);
        h->total_blocks--;
        mem_write_free_check(h->magic_num_free, b);
        mem_write_footer(h, b);
    }
}

/* Next fit from the rover, one lap at most. */
static mem_block_header_type *mem_walk_find(mem_heap_type *h, uint32_t s)
{
    MEMHEAP_ASSERT(h->first_block != nullptr, "heap_ptr->first_block");
    mem_block_header_type *b = h->next_block;
    mem_check_header(h, b);
    // total_blocks is read again on every turn because joining lowers it. The rover follows b at
    // each step, so it stands on the block returned and never on a header that mem_grow_free has
    // absorbed.
    for (uint32_t i = 0; i < h->total_blocks; i++) {
        MEMHEAP_ASSERT((int32_t)b->forw_offset > 0, "heap_ptr->next_block->forw_offset > 0");
        if (b->flags & MEM_BLK_FREE) {
            mem_grow_free(h, b, s);
            if (b->forw_offset >= s)
                return b;
        }
        b = mem_walk_step(h, b);
        h->next_block = b;
    }
    return nullptr;
}

/* ---- set-up --------------------------------------------------------------------------------- */

void memheap_lock(mem_heap_type *heap)
{
    int ret_value = osal_enter_crit_sect(&heap->memheap_crit_sect);
    MEMHEAP_ASSERT(ret_value == OSAL_SUCCESS, "ret_value == OSAL_SUCCESS");
}

void memheap_unlock(mem_heap_type *heap)
{
    int ret_value = osal_exit_crit_sect(&heap->memheap_crit_sect);
    MEMHEAP_ASSERT(ret_value == OSAL_SUCCESS, "ret_value == OSAL_SUCCESS");
}

void memheap_set_lock_fns(mem_heap_type *heap)
{
    heap->lock_fnc = memheap_lock;
    heap->unlock_fnc = memheap_unlock;
}

int mem_heap_lock_off(mem_heap_type *heap)
{
    MEMHEAP_ASSERT(heap != nullptr, "heap_ptr != NULL");
    // Only the function pointers are cleared. The critical section itself still exists, so
    // mem_deinit_heap can delete it as for any other heap.
    heap->lock_fnc = nullptr;
    heap->unlock_fnc = nullptr;
    return 1;
}

static uint16_t mem_take_heap_index(void)
{
    uint32_t expected = 0;
    if (__atomic_compare_exchange_n(&mem_init_lock_state, &expected, 1u, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
        int ret_value = osal_init_crit_sect(&mem_init_lock);
        MEMHEAP_ASSERT(ret_value == OSAL_SUCCESS, "ret_value == OSAL_SUCCESS");
    }
    osal_enter_crit_sect(&mem_init_lock);
    // The index is read before the count goes up, since the entry at the old count is the topmost
    // free slot. Both steps happen under the lock so that two heaps cannot receive the same slot.
    uint16_t magic_num_index = mem_free_index_stack[mem_heap_count];
    mem_heap_count++;
    osal_exit_crit_sect(&mem_init_lock);
    return magic_num_index;
}

void mem_init_heap(mem_heap_type *heap, void *memory, unsigned long size,
                   mem_allocator_failed_proc_type fail_fnc)
{
    MEMHEAP_ASSERT(heap != nullptr, "heap_ptr != NULL");
    MEMHEAP_ASSERT(mem_heap_count < MAX_HEAP_INIT, "magic_num_index < MAX_HEAP_INIT");
    // A second set-up of a live heap does nothing: the new memory, size and failure function are
    // ignored and existing allocations survive. The control block is read here before it is
    // cleared.
    if (heap->magic_num != 0 && mem_heap_valid(heap))
        return;
    memset(heap, 0, sizeof(*heap));
    // The size given here decides between bins and the block walk for as long as the heap lives;
    // sections added later do not change the choice.
    heap->heap_flags = size > MEM_HEAP_BIN_THRESHOLD ? MEM_HEAP_FLAG_BINS : 0;
    MEMHEAP_ASSERT(memory != nullptr, "heap_mem_ptr != NULL");
    uint32_t heap_mem_size = (uint32_t)size;
    MEMHEAP_ASSERT(heap_mem_size >= (2 * kMinBlockSize - 1), "heap_mem_size >= (2*kMinBlockSize-1)");

    int ret_value = osal_init_crit_sect(&heap->memheap_crit_sect);
    MEMHEAP_ASSERT(ret_value == OSAL_SUCCESS, "ret_value == OSAL_SUCCESS");
    memheap_set_lock_fns(heap);

    // The start is rounded up and the total further down is rounded down, so both ends lie on
    // granules. Memory at 0x1004 of 0x100 bytes with 16-byte granules starts at 0x1010, and the
    // 0xF4 bytes left become 0xF0.
    uint32_t start = (mem_addr(memory) + kMinChunkSize - 1) & ~(kMinChunkSize - 1);
    heap->first_block = heap->next_block = mem_blk(start);

    uint16_t idx = mem_take_heap_index();
    mem_magic_table[idx] = MEM_HEAP_MAGIC;
    heap->magic_num = MEM_HEAP_MAGIC;
    heap->magic_num_index = idx;
    mem_heap_registry[idx] = heap;
    // Both kinds of header share one value, so a free check differs from a used check only through
    // the free flag and the link terms.
    heap->magic_num_free = heap->magic_num_used = 0xABCD;

    uint32_t total = (mem_addr(memory) + heap_mem_size - start) & ~(kMinChunkSize - 1);
    mem_block_header_type *b = heap->first_block;
    mem_init_block(b, total);
    b->flags |= MEM_BLK_FIRST | MEM_BLK_LAST;
    heap->total_blocks = 1;
    heap->total_bytes = total;
    heap->fail_fnc = fail_fnc;
    heap->sections[0].start = start;
    heap->sections[0].size = total;
    // number_of_sections is still 0 here, so the block is marked as part of section 0. This has to
    // come before mem_bin_insert, whose checksum covers the flags.
    b->flags |= (uint8_t)heap->number_of_sections;
    heap->number_of_sections++;
    if (mem_heap_binned(heap))
        mem_bin_insert(heap, b);
    mem_write_free_check(heap->magic_num_free, b);
    snprintf(heap->heap_name, sizeof(heap->heap_name), "heap_%u", (unsigned)idx);
}

void mem_deinit_heap(mem_heap_type *heap)
{
    MEMHEAP_ASSERT(heap != nullptr, "heap_ptr != NULL");
    /* A heap given back twice would hand its index out twice. */
    MEMHEAP_ASSERT(mem_heap_valid(heap), "heap_ptr->magic_num == magic_num[heap_ptr->magic_num_index]");
    // Lowering the count first makes it the position of the entry to refill, the reverse of the
    // order in mem_take_heap_index.
    mem_heap_count--;
    if (mem_heap_count < MAX_HEAP_INIT) {
        mem_free_index_stack[mem_heap_count] = heap->magic_num_index;
        mem_heap_registry[heap->magic_num_index] = nullptr;
    }
    if (heap->used_bytes != 0)
        ERR_FATAL_SRC_AT("memheap",
                         __LINE__,
                         "Heap 0x%x Deinit Unsuccessful, used bytes is %d",
                         mem_addr(heap),
                         heap->used_bytes,
                         0);
    int ret_value = osal_delete_crit_sect(&heap->memheap_crit_sect);
    MEMHEAP_ASSERT(ret_value == OSAL_SUCCESS, "ret_value == OSAL_SUCCESS");
    // Clearing the magic lets mem_init_heap set the same control block up again instead of
    // returning early.
    memset(heap, 0, sizeof(*heap));
}

void mem_heap_add_section(mem_heap_type *heap, void *memory, unsigned long size)
{
    MEMHEAP_ASSERT(heap != nullptr, "heap_ptr != NULL");
    MEMHEAP_ASSERT(mem_heap_valid(heap), "heap_ptr->magic_num == magic_num[heap_ptr->magic_num_index]");
    MEMHEAP_ASSERT(heap->number_of_sections < MEM_HEAP_SECTIONS_MAX,
                   "heap_ptr->number_of_sections < MEM_HEAP_SECTIONS_MAX");
    mem_heap_enter(heap);
    // Slot 0 belongs to the memory given at set-up, so 0 can stand for no free slot found.
    uint32_t sect_index = 0;
    for (uint32_t i = 1; i < MEM_HEAP_SECTIONS_MAX - 1; i++) {
        if (heap->sections[i].start == 0) {
            sect_index = i;
            break;
        }
    }
    MEMHEAP_ASSERT(sect_index, "sect_index");
    uint32_t start = (mem_addr(memory) + kMinChunkSize - 1) & ~(kMinChunkSize - 1);
    /* Signed: an area smaller than its own alignment gap has no bytes. */
    int64_t bytes = ((int64_t)mem_addr(memory) + (int64_t)size - start) & ~(int64_t)(kMinChunkSize - 1);
    int64_t chunks = bytes / kMinChunkSize;
    MEMHEAP_ASSERT(memory != nullptr && (chunks * kMinChunkSize) >= (2 * kMinChunkSize - 1),
                   "(chunks*kMinChunkSize) >= (2*kMinChunkSize-1)");
    heap->sections[sect_index].start = start;
    heap->sections[sect_index].size = (uint32_t)bytes;
    heap->total_bytes += (uint32_t)bytes;
    heap->total_blocks++;
    mem_block_header_type *b = mem_blk(start);
    mem_init_block(b, (uint32_t)bytes);
    // The block is both first and last of its section. Those marks stop joins in either direction
    // at the section's edges, so blocks of two sections are not merged even when their memory
    // happens to touch.
    b->flags |= (uint8_t)(MEM_BLK_FIRST | MEM_BLK_LAST | sect_index);
    /* Only a binned heap searches its bins; a walking heap reaches the
     * section through mem_walk_step, and a block left in a bin it never
     * maintains would be a stale link. */
    if (mem_heap_binned(heap))
        mem_bin_insert(heap, b);
    mem_write_free_check(heap->magic_num_free, b);
    heap->number_of_sections++;
    mem_heap_leave(heap);
}

/* ---- allocation ---------------------------------------------------------------------------- */

static void mem_reformat_single(mem_heap_type *h)
{
    // Runs only with one block and nothing requested, which means a single section that is
    // entirely free. In a binned heap the block can stay in its bin, because the size and null
    // link written here are the ones it already had.
    mem_block_header_type *b = h->first_block;
    mem_init_block(b, h->total_bytes);
    b->flags |= MEM_BLK_FIRST | MEM_BLK_LAST;
    mem_write_free_check(h->magic_num_free, b);
    h->next_block = b;
}

/* Cuts the found free block b to s bytes and hands it out. */
static void *mem_hand_out(mem_heap_type *h, mem_block_header_type *b, uint32_t size, uint32_t s,
                          uint32_t tag)
{
    MEMHEAP_ASSERT(b->forw_offset > 0, "freeBlock->forw_offset > 0");
    // A free block of 128 bytes asked for 20 needs s = 48 and leaves 80, so it is split. A block
    // of 64 would leave 16, less than a whole block, so it is handed out entire and the surplus
    // goes into extra, here 64 - 16 - 20 = 28.
    if (b->forw_offset >= s + MEM_SPLIT_MIN) {
        mem_block_header_type *r = mem_blk(mem_addr(b) + s);
        mem_init_block(r, b->forw_offset - s);
        // The remainder keeps the section number and takes over the last mark, while the first
        // mark stays with b, which still begins at the same address.
        r->flags |= (uint8_t)(b->flags & (MEM_BLK_SECTION_MASK | MEM_BLK_LAST));
        b->flags &= (uint8_t)~MEM_BLK_LAST;
        b->forw_offset = s;
        h->total_blocks++;
        if (mem_heap_binned(h))
            mem_bin_insert(h, r);
        mem_write_free_check(h->magic_num_free, r);
        mem_write_footer(h, r);
    }
    b->extra = (uint8_t)(b->forw_offset - sizeBlockHeader - size);
    b->flags &= (uint8_t)~MEM_BLK_FREE;
    mem_write_used_check(h->magic_num_used, b);
    // The used check must already be written: when b fills the whole heap, the step comes back to
    // b itself and verifies its header. In a split, the remainder's check is needed for the same
    // reason.
    h->next_block = mem_heap_binned(h) ? b : mem_walk_step(h, b);

    h->used_bytes += size;
    MEMHEAP_ASSERT(h->total_bytes >= h->used_bytes, "heap_ptr->total_bytes >= heap_ptr->used_bytes");
    // used_bytes counts what callers asked for; used_block_bytes counts whole blocks with header
    // and padding. A request of 20 served by a 48-byte block adds 20 to the first and 48 to the
    // second.
    h->used_block_bytes += b->forw_offset;
    if (h->used_bytes > h->max_used)
        h->max_used = h->used_bytes;
    if (size > h->max_request)
        h->max_request = size;
    mem_clear_footer(b);

    uint16_t idx = 0;
    // The index left in idx is stored in the block so that mem_free_tagged can book the release
    // against the same accounting entry, whichever thread frees it.
    memheap_task_acct(h, b->forw_offset, MEMHEAP_ACCT_ALLOC, &idx);
    b->caller_tag = tag;
    b->task_index = idx;
    return (uint8_t *)b + sizeBlockHeader;
}

void *mem_malloc_tagged(mem_heap_type *heap, size_t size, uint32_t tag)
{
    MEMHEAP_ASSERT(heap != nullptr, "heap_ptr != NULL");
    // Zero and oversized requests return null at once, without calling the failure function.
    if (size == 0 || size >= MEM_SIZE_LIMIT)
        return nullptr;
    MEMHEAP_ASSERT(mem_heap_valid(heap), "heap_ptr->magic_num == magic_num[heap_ptr->magic_num_index]");
    uint32_t s = mem_block_size_for((uint32_t)size);
    // The second pass happens only when the first found nothing. It calls the failure function,
    // which may release memory to this heap, and then searches once more; without such a function
    // the result is null.
    for (int attempt = 0; attempt < 2; attempt++) {
        mem_heap_enter(heap);
        if (attempt == 0 && heap->total_blocks == 1 && heap->used_bytes == 0)
            mem_reformat_single(heap);
        if (attempt == 1) {
            if (heap->fail_fnc == nullptr) {
                mem_heap_leave(heap);
                return nullptr;
            }
            heap->fail_fnc(heap, size);
        }
        mem_block_header_type *b = mem_heap_binned(heap) ? mem_bin_take_fit(heap, s) : mem_walk_find(heap, s);
        if (b != nullptr) {
            void *p = mem_hand_out(heap, b, (uint32_t)size, s, tag);
            mem_heap_leave(heap);
            return p;
        }
        mem_heap_leave(heap);
    }
    return nullptr;
}

/* The tag is the address the caller of mem_malloc will itself return to. */
__attribute__((noinline)) void *mem_malloc(mem_heap_type *heap, size_t size)
{
    // noinline matters here: __builtin_frame_address(0) gives the frame of whatever function the
    // code ends up in, so inlining would shift the recorded address to a different caller.
    uint32_t callers[2];
    cmnos_callers_get(__builtin_frame_address(0), callers, 2);
    return mem_malloc_tagged(heap, size, callers[1]);
}

void *mem_calloc_tagged(mem_heap_type *heap, size_t count, size_t size, uint32_t tag)
{
    uint64_t total = (uint64_t)count * size;
    // With count at most 1023 and size at most 0x3FFFFF the product is at most 4290771969, below
    // 2^32, so the high half needs testing only beyond those bounds. A zero count or size passes
    // through and gets null from mem_malloc_tagged.
    if ((count > 1023 || size > 0x3FFFFF) && (total >> 32) != 0) {
        static const msg_const desc = {(uint16_t)__LINE__, 0, 0x4,
                                       "memheap: mem_calloc_debug() Integer overflow elt_count = %d elt_size =%d"};
        diag_msg_send_n(&desc, 2, (uint32_t)count, (uint32_t)size);
        return nullptr;
    }
    void *p = mem_malloc_tagged(heap, (size_t)total, tag);
    if (p != nullptr)
        memset(p, 0, (size_t)total);
    return p;
}

void *mem_calloc(mem_heap_type *heap, size_t count, size_t size)
{
    return mem_calloc_tagged(heap, count, size, mem_addr(__builtin_return_address(0)));
}

/* ---- release --------------------------------------------------------------------------------- */

/* Joins b to a free block right below it; returns the joined block. */
static mem_block_header_type *mem_merge_prev(mem_heap_type *h, mem_block_header_type *b)
{
    // The first block of a section has nothing of this heap right below it, so no footer may be
    // read there.
    if (b->flags & MEM_BLK_FIRST)
        return b;
    block_footer *f = (block_footer *)(uintptr_t)(mem_addr(b) - sizeof(block_footer));
    // If the block below is in use, these bytes are its caller's data and can hold anything. They
    // serve only as a hint: the size, the magic, the distance to the section's start and then the
    // header they lead to must all agree, and any mismatch means no join instead of a stop.
    uint32_t psize = f->forw_offset;
    if (psize == 0 || psize % kMinChunkSize != 0 || f->magic != mem_magic_table[h->magic_num_index])
        return b;
    const mem_heap_section_type *sect = &h->sections[b->flags & MEM_BLK_SECTION_MASK];
    if (mem_addr(b) - sect->start < psize)
        return b;
    mem_block_header_type *p = mem_blk(mem_addr(b) - psize);
    if (p->forw_offset != psize || !mem_boundary_ok(h, p) || !mem_frd_offset_ok(h, p) ||
        INTEGRITY_CHECK_ON_FREE_HEADER(h->magic_num_free, p) || !(p->flags & MEM_BLK_FREE))
        return b;
    // The lower block leaves its bin while it still has its old size. It is not put back here and
    // its check is stale after the join, so the caller has to insert it and write check and
    // footer.
    if (mem_heap_binned(h))
        mem_bin_take_block(h, p);
    // This footer now lies in the middle of the joined block and would otherwise remain as a
    // plausible but wrong boundary mark.
    memset(f, 0, sizeof(*f));
    h->total_blocks--;
    p->forw_offset += b->forw_offset;
    p->flags = (uint8_t)((p->flags & ~MEM_BLK_LAST) | (b->flags & MEM_BLK_LAST));
    mem_clear_absorbed(b);
    return p;
}

static void mem_merge_next(mem_heap_type *h, mem_block_header_type *b)
{
    if (b->flags & MEM_BLK_LAST)
        return;
    mem_block_header_type *n = mem_blk_after(b);
    // A neighbour in use cannot be joined, but its header is still verified, so writes that ran
    // past the end of b are noticed when b is released.
    if (!(n->flags & MEM_BLK_FREE)) {
        MEMHEAP_ASSERT(!INTEGRITY_CHECK_ON_USED_HEADER(h->magic_num_used, n),
                       "!INTEGRITY_CHECK_ON_USED_HEADER(heap_ptr->magic_num_used, pblk)");
        return;
    }
    mem_check_free(h, n);
    MEMHEAP_ASSERT(mem_boundary_ok(h, n), "BOUNDARY_CHECK_SECTIONS(nextFreeBlock, heap_ptr)");
    MEMHEAP_ASSERT(mem_frd_offset_ok(h, n), "FRD_OFFSET_CHECK_SECTIONS(pblk,heap_ptr)");
    if (mem_heap_binned(h))
        mem_bin_take_block(h, n);
    // The check of b is left stale, as in mem_merge_prev; mem_free_tagged writes it once both
    // joins are done.
    b->forw_offset += n->forw_offset;
    b->flags = (uint8_t)((b->flags & ~MEM_BLK_LAST) | (n->flags & MEM_BLK_LAST));
    mem_clear_absorbed(n);
    h->total_blocks--;
}

/* The checks that come before the lock: the header must be one this heap
 * wrote.  The checksum goes first, so any flipped bit of the first eight
 * bytes is named as what it is rather than as a bad section or size. */
static void mem_check_used_block(mem_heap_type *h, mem_block_header_type *b)
{
    MEMHEAP_ASSERT(h->first_block != nullptr, "heap_ptr->first_block");
    MEMHEAP_ASSERT(!INTEGRITY_CHECK_ON_USED_HEADER(h->magic_num_used, b),
                   "!INTEGRITY_CHECK_ON_USED_HEADER(heap_ptr->magic_num_used, pblk)");
    MEMHEAP_ASSERT(mem_boundary_ok(h, b), "BOUNDARY_CHECK_SECTIONS(theBlock, heap_ptr)");
    MEMHEAP_ASSERT(mem_frd_offset_ok(h, b), "FRD_OFFSET_CHECK_SECTIONS(theBlock, heap_ptr)");
}

void mem_free_tagged(mem_heap_type *heap, void *ptr, uint32_t caller)
{
    MEMHEAP_ASSERT(heap != nullptr, "heap_ptr != NULL");
    // Recorded before any check, so the heap still names the pointer in question if one of the
    // tests below stops the domain.
    heap->last_freed = ptr;
    MEMHEAP_ASSERT(mem_heap_valid(heap), "heap_ptr->magic_num == magic_num[heap_ptr->magic_num_index]");
    if (ptr == nullptr) {
        /* The thread is looked up before the heap's lock: a first look-up
         * starts the OS layer, whose timer start allocates from the heap on
         * the thread that began it. */
        uint32_t tcb = mem_addr(osal_thread_self());
        mem_heap_enter(heap);
        memheap_free_null_add(tcb);
        mem_heap_leave(heap);
        return;
    }
    mem_block_header_type *b = (mem_block_header_type *)((uint8_t *)ptr - sizeBlockHeader);
    mem_check_used_block(heap, b);
    MEMHEAP_ASSERT(b->forw_offset >= MEM_FREE_BLOCK_LIST_SIZE, "theBlock->forw_offset >= sizeof(freeBlockList)");
    MEMHEAP_ASSERT(b->extra <= MEMHEAP_MAX_EXTRA, "theBlock->extra <= MEMHEAP_MAX_EXTRA");

    mem_heap_enter(heap);
    // Catches a block released twice. A free header with a null link also passes the used check,
    // because both share one magic and a null link adds nothing, so this flag has to be tested
    // separately.
    MEMHEAP_ASSERT(!(b->flags & MEM_BLK_FREE), "!theBlock->free_flag");
    memheap_free_history_add(heap, b, caller);
    // Recovers the size the caller asked for: a 48-byte block with extra 12 gives 48 - 16 - 12 =
    // 20, the same amount mem_hand_out added to used_bytes.
    uint32_t requested = b->forw_offset - sizeBlockHeader - b->extra;
    MEMHEAP_ASSERT(requested <= heap->used_bytes,
                   "(theBlock->forw_offset - sizeBlockHeader - theBlock->extra) <= heap_ptr->used_bytes");
    heap->used_bytes -= requested;
    MEMHEAP_ASSERT(heap->total_bytes >= heap->used_bytes, "heap_ptr->total_bytes >= heap_ptr->used_bytes");
    heap->used_block_bytes -= b->forw_offset;
    uint16_t idx = (uint16_t)b->task_index;
    memheap_task_acct(heap, b->forw_offset, MEMHEAP_ACCT_FREE, &idx);
    b->flags |= MEM_BLK_FREE;

    // Downward first, since this join may move b to a lower address, and the upward join must then
    // extend that block. Three free neighbours of 32, 48 and 64 bytes end as one block of 144 and
    // lower total_blocks by two.
    b = mem_merge_prev(heap, b);
    mem_merge_next(heap, b);
    b->nextPtr = nullptr;
    // In a heap without bins the rover moves to the joined block, because it may have pointed at a
    // header that was just absorbed and wiped.
    if (mem_heap_binned(heap))
        mem_bin_insert(heap, b);
    else
        heap->next_block = b;
    mem_write_free_check(heap->magic_num_free, b);
    mem_write_footer(heap, b);
    *(uint32_t *)((uint8_t *)b + sizeBlockHeader) = caller;
    if (heap->used_bytes == 0)
        heap->next_block = heap->first_block;
    mem_heap_leave(heap);
}

void mem_free(mem_heap_type *heap, void *ptr)
{
    mem_free_tagged(heap, ptr, mem_addr(__builtin_return_address(0)));
}

/* ---- resize ------------------------------------------------------------------------------------ */

/* Cuts a block in use down to s bytes when the rest makes a block. */
static void mem_shrink_in_place(mem_heap_type *h, mem_block_header_type *b, uint32_t s, uint32_t tag)
{
    // A rest too small for a block of its own stays with b and is counted in extra by the caller.
    // When this returns after a cut, the check of b is stale; mem_realloc_tagged writes it
    // together with extra.
    if (b->forw_offset < s + MEM_SPLIT_MIN)
        return;
    uint16_t idx = (uint16_t)b->task_index;
    memheap_task_acct(h, b->forw_offset, MEMHEAP_ACCT_FREE, &idx);
    bool was_last = (b->flags & MEM_BLK_LAST) != 0;
    // The old neighbour and the remainder's size both depend on the old forw_offset, so they are
    // taken before it is set to s.
    mem_block_header_type *old_next = mem_blk_after(b);
    mem_block_header_type *r = mem_blk(mem_addr(b) + s);
    mem_init_block(r, b->forw_offset - s);
    r->flags |= (uint8_t)(b->flags & (MEM_BLK_SECTION_MASK | MEM_BLK_LAST));
    b->flags &= (uint8_t)~MEM_BLK_LAST;
    b->forw_offset = s;
    h->total_blocks++;
    if (mem_heap_binned(h))
        mem_bin_insert(h, r);
    mem_write_free_check(h->magic_num_free, r);
    mem_write_footer(h, r);
    // If the rover stood on the block above, it moves down to the remainder so that the new space
    // is tried first. The remainder is not joined to a free block above it here, so free blocks
    // can lie side by side until a later search, release or resize joins them.
    if (!mem_heap_binned(h) && !was_last && h->next_block == old_next)
        h->next_block = r;
    memheap_task_acct(h, s, MEMHEAP_ACCT_ALLOC, &idx);
    b->caller_tag = tag;
    b->task_index = idx;
}

/* Grows b in place to s bytes from the free blocks right above it;
 * false (and nothing changed) when they are not enough. */
static bool mem_grow_in_place(mem_heap_type *h, mem_block_header_type *b, uint32_t s, uint32_t tag)
{
    // The caller guarantees that s is larger than the block, so this is above zero.
    uint32_t missing = s - b->forw_offset;
    if (b->flags & MEM_BLK_LAST)
        return false;
    mem_block_header_type *n = mem_get_next_block(h, b, 0);
    if (n <= b || !(n->flags & MEM_BLK_FREE))
        return false;
    bool binned = mem_heap_binned(h);
    // The neighbour must leave its bin before the loop below changes its size.
    if (binned)
        mem_bin_take_block(h, n);
    while (n->forw_offset < missing && !(n->flags & MEM_BLK_LAST)) {
        mem_block_header_type *m = mem_get_next_block(h, n, 0);
        if (m <= n || !(m->flags & MEM_BLK_FREE))
            break;
        if (binned)
            mem_bin_take_block(h, m);
        n->forw_offset += m->forw_offset;
        n->flags = (uint8_t)((n->flags & ~MEM_BLK_LAST) | (m->flags & MEM_BLK_LAST));
        mem_clear_absorbed(m);
        h->total_blocks--;
    }
    // Not enough was gathered. The block in use is untouched, but the free blocks joined so far
    // stay one block, which goes back to its bin or, without bins, becomes the rover's position,
    // since the rover may have stood on an absorbed header.
    if (n->forw_offset < missing) {
        n->nextPtr = nullptr;
        if (binned)
            mem_bin_insert(h, n);
        mem_write_free_check(h->magic_num_free, n);
        mem_write_footer(h, n);
        if (!binned)
            h->next_block = n;
        return false;
    }
    uint32_t old_forw = b->forw_offset;
    // The last mark and the size are saved because clearing the absorbed header wipes both.
    uint8_t end_flag = n->flags & MEM_BLK_LAST;
    uint32_t gathered = n->forw_offset;
    mem_clear_absorbed(n);
    // Growing 48 bytes to s = 112 misses 64. A free neighbour of 128 leaves 64, which becomes a
    // new free block, and the block count is unchanged. A neighbour of 80 would leave only 16, so
    // b takes all of it, ends at 128 bytes, and there is one block fewer.
    if (gathered - missing >= MEM_SPLIT_MIN) {
        mem_block_header_type *r = mem_blk(mem_addr(b) + s);
        mem_init_block(r, gathered - missing);
        r->flags |= (uint8_t)((b->flags & MEM_BLK_SECTION_MASK) | end_flag);
        b->forw_offset = s;
        if (binned)
            mem_bin_insert(h, r);
        mem_write_free_check(h->magic_num_free, r);
        mem_write_footer(h, r);
    } else {
        b->forw_offset += gathered;
        b->flags |= end_flag;
        h->total_blocks--;
    }
    mem_clear_footer(b);
    // The rover may have pointed into the space b has just taken over, so it is set to a header
    // that certainly exists.
    if (!binned)
        h->next_block = (b->flags & MEM_BLK_LAST) ? h->first_block : mem_blk_after(b);
    uint16_t idx = (uint16_t)b->task_index;
    // Books the old block size out and the new one in, so the account ends up with exactly the
    // bytes b now covers.
    memheap_task_acct(h, old_forw, MEMHEAP_ACCT_FREE, &idx);
    memheap_task_acct(h, b->forw_offset, MEMHEAP_ACCT_ALLOC, &idx);
    b->caller_tag = tag;
    b->task_index = idx;
    return true;
}

void *mem_realloc_tagged(mem_heap_type *heap, void *ptr, size_t size, uint32_t tag)
{
    MEMHEAP_ASSERT(heap != nullptr, "heap_ptr != NULL");
    MEMHEAP_ASSERT(mem_heap_valid(heap), "heap_ptr->magic_num == magic_num[heap_ptr->magic_num_index]");
    /*
     * A size above what the heap has left is refused even when it would
     * shrink ptr: this heap has always answered a nearly full heap with
     * null here, and callers rely on keeping their block unchanged then.
     */
    if ((uint64_t)size + sizeBlockHeader + heap->used_bytes > heap->total_bytes)
        return nullptr;
    // A null ptr makes this an allocation, and a size of 0 makes it a release that returns null.
    if (ptr == nullptr)
        return mem_malloc_tagged(heap, size, tag);
    if (size == 0) {
        mem_free_tagged(heap, ptr, tag);
        return nullptr;
    }
    mem_block_header_type *b = (mem_block_header_type *)((uint8_t *)ptr - sizeBlockHeader);
    MEMHEAP_ASSERT(heap->first_block != nullptr, "heap_ptr->first_block");
    MEMHEAP_ASSERT(!INTEGRITY_CHECK_ON_USED_HEADER(heap->magic_num_used, b),
                   "!INTEGRITY_CHECK_ON_USED_HEADER(heap_ptr->magic_num_used, pblk)");
    MEMHEAP_ASSERT(mem_boundary_ok(heap, b), "BOUNDARY_CHECK_SECTIONS(theBlock, heap_ptr)");
    MEMHEAP_ASSERT(!(b->flags & MEM_BLK_FREE), "!theBlock->free_flag");
    uint32_t old_size = b->forw_offset - sizeBlockHeader - b->extra;
    // An unchanged size returns without taking the lock, and the block keeps the caller tag it
    // had.
    if (old_size == size)
        return ptr;

    uint32_t s = mem_block_size_for((uint32_t)size);
    mem_heap_enter(heap);
    uint32_t old_forw = b->forw_offset;
    // This branch also serves growth that fits the padding: 20 bytes in a 48-byte block can become
    // 30, since 30 still rounds to 48. Only extra changes then, from 12 to 2.
    if (s <= old_forw) {
        mem_shrink_in_place(heap, b, s, tag);
    } else if (!mem_grow_in_place(heap, b, s, tag)) {
        mem_heap_leave(heap);
        // The old block is released only after the new one has been filled, so when this returns
        // null the caller still owns ptr with its contents intact.
        void *p = mem_malloc_tagged(heap, size, tag);
        if (p == nullptr)
            return nullptr;
        memcpy(p, ptr, old_size < size ? old_size : size);
        mem_free_tagged(heap, ptr, tag);
        return p;
    }
    // Unsigned wrap-around makes this right in both directions: going from 100 to 40 adds 2^32 -
    // 60, which lowers the count by 60.
    heap->used_bytes += (uint32_t)size - old_size;
    MEMHEAP_ASSERT(heap->total_bytes >= heap->used_bytes, "heap_ptr->total_bytes >= heap_ptr->used_bytes");
    heap->used_block_bytes += b->forw_offset - old_forw;
    // Written last, once the size and flags of b are final, because extra and the check both
    // depend on them.
    b->extra = (uint8_t)(b->forw_offset - sizeBlockHeader - size);
    mem_write_used_check(heap->magic_num_used, b);
    if (heap->used_bytes > heap->max_used)
        heap->max_used = heap->used_bytes;
    if (size > heap->max_request)
        heap->max_request = (uint32_t)size;
    mem_heap_leave(heap);
    return ptr;
}

void *mem_realloc(mem_heap_type *heap, void *ptr, size_t size)
{
    return mem_realloc_tagged(heap, ptr, size, mem_addr(__builtin_return_address(0)));
}

/* ---- aligned allocation ------------------------------------------------------------------------- */

/* Formats a block in use inside an allocation being cut up. */
static void mem_format_used(mem_heap_type *h, mem_block_header_type *b, uint32_t forw, uint8_t flags,
                            uint8_t extra, const mem_block_header_type *from)
{
    // Writes the header alone; counters, bins and footers are the caller's concern. The tag and
    // task index are copied so that each piece is later released against the account that was
    // charged for the whole. from may be b itself.
    b->forw_offset = forw;
    b->flags = flags;
    b->extra = extra;
    b->caller_tag = from->caller_tag;
    b->task_index = from->task_index;
    mem_write_used_check(h->magic_num_used, b);
}

void *mem_memalign_tagged(mem_heap_type *heap, size_t alignment, size_t size, uint32_t tag)
{
    MEMHEAP_ASSERT(heap != nullptr, "heap_ptr != NULL");
    MEMHEAP_ASSERT(mem_heap_valid(heap), "heap_ptr->magic_num == magic_num[heap_ptr->magic_num_index]");
    mem_heap_enter(heap);
    // Two alignments give room to move the start up and still leave whole blocks on both sides.
    // For alignment 64 and size 100, the aligned block needs 128 bytes, so 128 + 128 + 16 = 272
    // are requested.
    uint64_t whole = 2 * (uint64_t)alignment + mem_block_size_for((uint32_t)size) + sizeBlockHeader;
    /* Sizes whose padded request would wrap are refused, not cut short. */
    if (size == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0 || size >= MEM_SIZE_LIMIT ||
        whole >= MEM_SIZE_LIMIT) {
        mem_heap_leave(heap);
        return nullptr;
    }
    uint32_t s = mem_block_size_for((uint32_t)size);
    uint32_t used_before = heap->used_bytes;
    uint32_t block_bytes_before = heap->used_block_bytes;
    uint8_t *p = (uint8_t *)mem_malloc_tagged(heap, (size_t)whole, tag);
    // A result that is already aligned is returned uncut with its padding, so mem_get_size reports
    // the padded size for it.
    if (p == nullptr || mem_addr(p) % alignment == 0) {
        mem_heap_leave(heap);
        return p;
    }
    uint32_t a = (mem_addr(p) + (uint32_t)alignment - 1) & ~((uint32_t)alignment - 1);
    // A gap of one header or less could not hold a front block with any payload, so the next
    // aligned address is taken. With alignment 64, p = 0x1030 would give 0x1040, only 16 bytes on,
    // and a becomes 0x1080.
    if (a - mem_addr(p) <= sizeBlockHeader)
        a += (uint32_t)alignment;
    mem_block_header_type *front = (mem_block_header_type *)(p - sizeBlockHeader);
    uint32_t end = mem_addr(front) + front->forw_offset;
    uint8_t sect = front->flags & MEM_BLK_SECTION_MASK;
    uint8_t first = front->flags & MEM_BLK_FIRST;
    uint8_t last = front->flags & MEM_BLK_LAST;
    mem_block_header_type *mid = mem_blk(a - sizeBlockHeader);
    mem_block_header_type *tail = mem_blk(a - sizeBlockHeader + s);
    // With the 272-byte request above and p = 0x1010, a is 0x1040. The 288-byte block from 0x1000
    // to 0x1120 is cut into a front of 48, an aligned block of 128 at 0x1030 and a tail of 112 at
    // 0x10B0.
    uint32_t front_bytes = a - mem_addr(p);
    uint32_t tail_bytes = end - mem_addr(tail);

    mem_format_used(heap, mid, s, sect, (uint8_t)(s - sizeBlockHeader - size), front);
    // Releasing the tail makes mem_merge_prev read the bytes just below it, which are the end of
    // this block, so no old footer may remain there.
    mem_clear_footer(mid);
    mem_format_used(heap, tail, tail_bytes, sect | last, 0, front);
    mem_format_used(heap, front, front_bytes, sect | first, 0, front);
    heap->total_blocks += 2;
    /* Counters as if front and tail were requested in full, so that
     * releasing them leaves exactly the aligned block counted. */
    heap->used_bytes = used_before + (uint32_t)size + (front_bytes - sizeBlockHeader) +
                       (tail_bytes - sizeBlockHeader);
    heap->used_block_bytes = block_bytes_before + front_bytes + s + tail_bytes;
    // All three headers must be complete by now: this release verifies the aligned block as the
    // upper neighbour, and both pieces may join free blocks on their outer sides.
    mem_free_tagged(heap, p, tag);
    mem_free_tagged(heap, (uint8_t *)tail + sizeBlockHeader, tag);
    heap->used_bytes = used_before + (uint32_t)size;
    heap->used_block_bytes = block_bytes_before + s;
    mem_heap_leave(heap);
    return (void *)(uintptr_t)a;
}

void *mem_memalign(mem_heap_type *heap, size_t alignment, size_t size)
{
    return mem_memalign_tagged(heap, alignment, size, mem_addr(__builtin_return_address(0)));
}

/*
 * count elements carved out of one aligned allocation, each its own block
 * in use, chained through their first payload words.  The last element
 * takes what the allocation has beyond the others.  A block's extra cannot
 * pass 31, so where alignment pads an element by more, the block counts
 * the padding as requested bytes.
 */
void *mem_malloc_group(mem_heap_type *heap, size_t alignment, size_t size, size_t *count)
{
    // *count is both the request and the result. It is set to 0 before the arguments are examined
    // and gets n back only on success, so a null return with a valid count pointer leaves 0 in it.
    if (count == nullptr)
        return nullptr;
    size_t n = *count;
    *count = 0;
    if (n == 0 || size == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    MEMHEAP_ASSERT(heap != nullptr, "heap_ptr != NULL");
    uint64_t a = alignment < kMinChunkSize ? kMinChunkSize : alignment;
    // Each element spans a multiple of the alignment, so if the first payload is aligned, all are.
    // With alignment 32 and size 20 the stride is (16 + 20 + 31) rounded down to 64.
    uint64_t stride = (sizeBlockHeader + (uint64_t)size + a - 1) & ~(a - 1);
    uint64_t whole = stride * n;
    if (whole - sizeBlockHeader >= MEM_SIZE_LIMIT)
        return nullptr;
    mem_heap_enter(heap);
    // One header is subtracted because the first element uses the header that mem_memalign_tagged
    // puts in front of p; the strides then fill the block from that header on.
    uint8_t *p = (uint8_t *)mem_memalign_tagged(heap, (size_t)a, (size_t)(whole - sizeBlockHeader),
                                                mem_addr(__builtin_return_address(0)));
    if (p == nullptr) {
        mem_heap_leave(heap);
        return nullptr;
    }
    mem_block_header_type *b0 = (mem_block_header_type *)(p - sizeBlockHeader);
    // A copy is needed because the loop rewrites the first header straight away, while later
    // elements still take their flags, tag and task index from it.
    mem_block_header_type from = *b0;
    uint32_t forw0 = b0->forw_offset;
    // Takes the single large request out of the count; the loop adds each element's share back.
    // used_block_bytes stays as it is, since the elements together cover the same bytes.
    heap->used_bytes -= forw0 - sizeBlockHeader - b0->extra;
    for (size_t i = 0; i < n; i++) {
        mem_block_header_type *b = mem_blk(mem_addr(b0) + (uint32_t)(i * stride));
        bool is_last = i + 1 == n;
        uint32_t forw = is_last ? forw0 - (uint32_t)(i * stride) : (uint32_t)stride;
        // Alignment 128 with size 20 gives a 128-byte element and a pad of 92. extra is held at
        // 31, so the element counts as 128 - 16 - 31 = 81 requested bytes, and its release
        // subtracts the same 81.
        uint32_t pad = forw - sizeBlockHeader - (uint32_t)size;
        uint8_t extra = (uint8_t)(pad > MEMHEAP_MAX_EXTRA ? MEMHEAP_MAX_EXTRA : pad);
        uint8_t flags = (uint8_t)((from.flags & MEM_BLK_SECTION_MASK) | (i == 0 ? from.flags & MEM_BLK_FIRST : 0) |
                                  (is_last ? from.flags & MEM_BLK_LAST : 0));
        mem_format_used(heap, b, forw, flags, extra, &from);
        heap->used_bytes += forw - sizeBlockHeader - extra;
        // The link holds the address of the next payload, not of its header, and 0 ends the chain.
        uint32_t next = is_last ? 0 : mem_addr(b) + (uint32_t)stride + sizeBlockHeader;
        *(uint32_t *)((uint8_t *)b + sizeBlockHeader) = next;
    }
    heap->total_blocks += (uint32_t)n - 1;
    if (heap->used_bytes > heap->max_used)
        heap->max_used = heap->used_bytes;
    mem_heap_leave(heap);
    *count = n;
    return p;
}

/* ---- sizes --------------------------------------------------------------------------------------- */

uint32_t mem_get_size(mem_heap_type *heap, void *ptr)
{
    (void)heap;
    if (ptr == nullptr)
        return 0;
    // Reads the header without verifying it or taking the lock, so ptr must be a live allocation
    // of the caller.
    const mem_block_header_type *b = (const mem_block_header_type *)((uint8_t *)ptr - sizeBlockHeader);
    return b->forw_offset - sizeBlockHeader - b->extra;
}

uint32_t mem_get_block_logical_size(const mem_block_header_type *block)
{
    // A released block keeps the extra of its last use, so that field counts only while the block
    // is in use; for a free block the result is everything after the header.
    uint32_t extra = (block->flags & MEM_BLK_FREE) ? 0 : block->extra;
    return block->forw_offset - sizeBlockHeader - extra;
}

uint32_t mem_block_header_size(void) { return sizeBlockHeader; }
