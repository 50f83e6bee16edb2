/*
 * The checked heap on heaps of the tests' own: block sizes and headers,
 * bins against walking, allocation, release and merging, resize, aligned
 * and zeroed allocation, sections, statistics, a randomised run checked
 * against the heap's own totals, and the fatal stops of corrupt headers
 * (in children, read back from their exit records).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "core/memheap/mem_heap.h"
#include "tests/core/heap_test_util.h"

using namespace heap_test;

namespace {

// The two sizes sit on either side of the 131072-byte limit that BinsAboveTheThresholdOnly checks:
// 1048576 bytes gives a heap with bins, 65536 a heap that finds free blocks by walking.
constexpr uint32_t kBinned = 1u << 20;
constexpr uint32_t kWalking = 64u << 10;
// Shared by nearly all tests, one heap at a time. The 64-byte alignment fixes where blocks fall,
// so offsets such as "64-aligned + 32" in the memalign test hold on every run.
alignas(64) uint8_t g_mem_a[kBinned];
alignas(64) uint8_t g_mem_b[64u << 10];

/* A heap over one of the static areas, given back at the end of the test
 * when everything was freed. */
struct test_heap {
    // Has to stay the first member: record_fail turns the heap pointer it is given back into a
    // test_heap pointer.
    mem_heap_type h{};
    std::vector<uint32_t> fails; /* sizes the failure function saw */

    test_heap(uint8_t *mem, uint32_t size, mem_allocator_failed_proc_type fail = nullptr)
    {
        // The area still holds the previous test's blocks. Filling it with a non-zero byte gives
        // every heap the same start and keeps code that counts on zeroed memory from passing by
        // luck.
        memset(mem, 0x5A, size);
        mem_init_heap(&h, mem, size, fail);
    }
    ~test_heap()
    {
        // Deinit with bytes in use is a fatal stop (see DeinitWithBytesInUse), so a test that
        // ended early with live blocks skips it and reports its own failure instead of ending the
        // whole process.
        if (h.used_bytes == 0 && h.magic_num != 0)
            mem_deinit_heap(&h);
    }
    mem_heap_totals_type totals()
    {
        // Zeroed first, so a field the call leaves alone reads as 0 and not as stack contents.
        mem_heap_totals_type t{};
        mem_heap_get_totals(&h, &t);
        return t;
    }
};

/* Heap objects equal but for their lock word, which a lock round trip
 * may leave in another (free) state. */
bool same_heap(mem_heap_type a, mem_heap_type b)
{
    // Both heaps arrive by value, so clearing the lock word here touches only the copies and not a
    // heap in use.
    memset(&a.memheap_crit_sect, 0, sizeof(a.memheap_crit_sect));
    memset(&b.memheap_crit_sect, 0, sizeof(b.memheap_crit_sect));
    return memcmp(&a, &b, sizeof(a)) == 0;
}

struct heap_kind {
    const char *name;
    uint32_t size;
    // Expected state of bit 1 of heap_flags, which BlockSizesAndExtra compares with what init
    // chose for this size.
    bool binned;
};
const heap_kind kKinds[] = {{"binned", kBinned, true}, {"walking", kWalking, false}};

class HeapKind : public ::testing::TestWithParam<heap_kind> {};
INSTANTIATE_TEST_SUITE_P(Heaps, HeapKind, ::testing::ValuesIn(kKinds),
                         [](const auto &info) { return std::string(info.param.name); });

/* ---- block sizes and headers ------------------------------------------------------------ */

TEST_P(HeapKind, BlockSizesAndExtra)
{
    test_heap t(g_mem_a, GetParam().size);
    // Checked first because the rest of the suite relies on the two kinds really taking the two
    // different search paths.
    EXPECT_EQ((t.h.heap_flags & 2) != 0, GetParam().binned);

    void *one = mem_malloc(&t.h, 1);
    ASSERT_NE(one, nullptr);
    // Block size is the request plus a 16-byte header, rounded up to 16: 1 + 16 = 17 gives 32, and
    // extra holds the unused rest, 32 - 16 - 1 = 15. For 17 bytes it is 33, so 48, again with 15
    // over.
    EXPECT_EQ(hdr(one)->forw_offset, 32u);
    EXPECT_EQ(hdr(one)->extra, 15u);
    void *seventeen = mem_malloc(&t.h, 17);
    ASSERT_NE(seventeen, nullptr);
    EXPECT_EQ(hdr(seventeen)->forw_offset, 48u);
    EXPECT_EQ(hdr(seventeen)->extra, 15u);
    EXPECT_EQ(mem_get_size(&t.h, seventeen), 17u);

    /* A free 64-byte block between blocks in use serves 17 bytes whole. */
    void *sixty_four = mem_malloc(&t.h, 48);
    // Keeps the freed block from merging with the large free rest above it; without the guard
    // there would be no free block of exactly 64 bytes to reuse.
    void *guard = mem_malloc(&t.h, 1);
    ASSERT_EQ(hdr(sixty_four)->forw_offset, 64u);
    mem_free(&t.h, sixty_four);
    uint32_t blocks = t.h.total_blocks;
    void *again = mem_malloc(&t.h, 17);
    EXPECT_EQ(again, sixty_four);
    EXPECT_EQ(hdr(again)->forw_offset, 64u);
    // 17 bytes need a block of 48, which would leave 16 of the 64. That is below the 32-byte
    // minimum block, so nothing is split off, total_blocks stays the same and the remainder shows
    // up in extra: 64 - 16 - 17 = 31.
    EXPECT_EQ(hdr(again)->extra, 31u);
    EXPECT_EQ(t.h.total_blocks, blocks);
    EXPECT_TRUE(used_identity_holds(again, t.h.magic_num_used));

    for (void *p : {one, seventeen, again, guard})
        mem_free(&t.h, p);
    EXPECT_EQ(t.h.used_bytes, 0u);
}

TEST_P(HeapKind, ZeroAndHugeRequestsGiveNullAndChangeNothing)
{
    test_heap t(g_mem_a, GetParam().size);
    void *keep = mem_malloc(&t.h, 100);
    // Taken after the first allocation, so the comparison covers a heap with one used and one free
    // block. The copy of the first 4096 bytes also catches a header written by a request that then
    // failed.
    mem_heap_type before = t.h;
    std::vector<uint8_t> mem_before(g_mem_a, g_mem_a + 4096);
    // Header and rounding add up to 31 bytes. 0xFFFFFFD0 + 31 = 0xFFFFFFEF still fits in 32 bits
    // and has to fail for want of space, while 0xFFFFFFE5 + 31 = 0x100000004 would wrap to a tiny
    // block if the sum were not guarded.
    for (size_t n : {size_t(0), size_t(0xFFFFFFD0u), size_t(0xFFFFFFE5u), size_t(0xFFFFFFFFu)}) {
        EXPECT_EQ(mem_malloc(&t.h, n), nullptr) << n;
        EXPECT_EQ(mem_memalign(&t.h, 64, n), nullptr) << n;
    }
    EXPECT_TRUE(same_heap(before, t.h));
    EXPECT_EQ(memcmp(mem_before.data(), g_mem_a, mem_before.size()), 0);
    mem_free(&t.h, keep);
}

/* (A & 0xFFFF) ^ h0 ^ h1 ^ h2 ^ h3 ^ magic_used == A >> 16 for every
 * block in use, whatever its size. */
TEST_P(HeapKind, UsedHeaderChecksumIdentity)
{
    test_heap t(g_mem_a, GetParam().size);
    std::vector<void *> live;
    for (size_t n : {1, 15, 16, 17, 100, 1000, 4000})
        live.push_back(mem_malloc(&t.h, n));
    for (void *p : live) {
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(used_identity_holds(p, t.h.magic_num_used));
        // Flipping one bit of the magic must break the identity; this shows that the check depends
        // on the magic and does not hold for just any value.
        EXPECT_FALSE(used_identity_holds(p, t.h.magic_num_used ^ 1));
        EXPECT_EQ(INTEGRITY_CHECK_ON_USED_HEADER(t.h.magic_num_used, hdr(p)), 0);
    }
    for (void *p : live)
        mem_free(&t.h, p);
}

TEST(MemHeap, BinsAboveTheThresholdOnly)
{
    struct row {
        uint32_t size;
        uint8_t flags;
    };
    // 63 is the smallest size accepted (62 stops, see SixtyTwoBytesIsTooSmall). It rounds down to
    // a single block of 48; the 16-byte request below needs 32 of it, and as the other 16 are too
    // small for a block, it gets all 48.
    for (row r : {row{63, 0}, row{131071, 0}, row{131072, 2}, row{kBinned, 2}}) {
        test_heap t(g_mem_a, r.size);
        EXPECT_EQ(t.h.heap_flags, r.flags) << r.size;
        EXPECT_EQ(t.h.total_blocks, 1u);
        EXPECT_EQ(t.h.total_bytes, r.size & ~15u) << r.size;
        void *p = mem_malloc(&t.h, 16);
        EXPECT_NE(p, nullptr) << r.size;
        mem_free(&t.h, p);
    }
}

/* ---- release and merging ------------------------------------------------------------------ */

struct order_case {
    const char *name;
    std::array<int, 3> order;
};
// Covers each way a block can meet free neighbours: "abc" frees upwards, so the free neighbour
// lies below; "cba" has it above; and "acb" and "cab" free the middle block last, between two free
// ones.
const order_case kOrders[] = {{"abc", {0, 1, 2}}, {"acb", {0, 2, 1}}, {"bac", {1, 0, 2}},
                              {"bca", {1, 2, 0}}, {"cab", {2, 0, 1}}, {"cba", {2, 1, 0}}};

class ThreeAdjacent : public ::testing::TestWithParam<std::tuple<heap_kind, order_case>> {};
INSTANTIATE_TEST_SUITE_P(Orders, ThreeAdjacent,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kOrders)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

TEST_P(ThreeAdjacent, LeaveOneFreeBlockTwoBlocksFewer)
{
    test_heap t(g_mem_a, std::get<0>(GetParam()).size);
    // low and high stay in use on both sides of the three blocks, so merging has to end at their
    // borders and the span can be checked exactly.
    void *low = mem_malloc(&t.h, 64);
    void *p[3] = {mem_malloc(&t.h, 100), mem_malloc(&t.h, 200), mem_malloc(&t.h, 300)};
    void *high = mem_malloc(&t.h, 64);
    // Read before any free, since merging rewrites forw_offset. The blocks are 128, 224 and 320
    // bytes, so the merged one must span 672.
    uint32_t span = hdr(p[0])->forw_offset + hdr(p[1])->forw_offset + hdr(p[2])->forw_offset;
    uint32_t blocks = t.h.total_blocks;
    for (int i : std::get<1>(GetParam()).order)
        mem_free(&t.h, p[i]);
    EXPECT_EQ(t.h.total_blocks, blocks - 2);
    // Whatever the order, the merged block is described by the header of its lowest part, which is
    // p[0].
    const mem_block_header_type *merged = hdr(p[0]);
    EXPECT_TRUE(merged->flags & MEM_BLK_FREE);
    EXPECT_EQ(merged->forw_offset, span);
    EXPECT_EQ(INTEGRITY_CHECK_ON_FREE_HEADER(t.h.magic_num_free, merged), 0);
    mem_heap_totals_type tot = t.totals();
    EXPECT_EQ(tot.total_physical_bytes, t.h.total_bytes);
    mem_free(&t.h, low);
    mem_free(&t.h, high);
}

TEST_P(HeapKind, FreeNullIsLoggedAndChangesNothing)
{
    test_heap t(g_mem_a, GetParam().size);
    void *keep = mem_malloc(&t.h, 10);
    uint32_t idx = memheap_free_null_index;
    mem_heap_type before = t.h;
    mem_free(&t.h, nullptr);
    EXPECT_EQ(memheap_free_null_index, (idx + 1) % MEMHEAP_FREE_NULL_LOG);
    // Freeing null may write last_freed, so the copy is set to the null expected there; every
    // other field has to match the state before the call.
    before.last_freed = nullptr;
    EXPECT_TRUE(same_heap(before, t.h));
    // The slot the next free will fill, so it has to be read before that free moves the index on.
    uint32_t hist = memheap_free_history_index;
    mem_free(&t.h, keep);
    const memheap_free_record_type &r = memheap_free_history[hist];
    EXPECT_EQ(r.heap, &t.h);
    EXPECT_EQ(r.block, hdr(keep));
    // The record holds the size of the whole block, not of the request: 10 + 16 = 26, rounded up
    // to 32.
    EXPECT_EQ(r.size, 32u);
    EXPECT_EQ(r.thread_id, (uint32_t)kora_thread_get_id());
    EXPECT_NE(r.caller, 0u);
    // Reading the payload after the free works here because the memory is the static test area and
    // nothing has been allocated since.
    EXPECT_EQ(*static_cast<uint32_t *>(keep), r.caller) << "first payload word names who freed";
}

/* ---- zeroed and aligned allocation ---------------------------------------------------------- */

void record_fail(mem_heap_type *heap, size_t size)
{
    test_heap *t = reinterpret_cast<test_heap *>(heap); /* h is the first member */
    t->fails.push_back((uint32_t)size);
}

TEST(MemHeap, CallocOverflowEdge)
{
    test_heap t(g_mem_a, kBinned, record_fail);
    // 1024 * 4194304 is exactly 2^32, which a 32-bit product turns into 0. The pair below, 1023 *
    // 4194303 = 4290771969, still fits; it fails only because the heap has 1 MiB, so the failure
    // function runs and sees the full product.
    EXPECT_EQ(mem_calloc(&t.h, 1024, 4194304), nullptr);
    EXPECT_TRUE(t.fails.empty()) << "an overflowing product is refused before any attempt";
    EXPECT_EQ(mem_calloc(&t.h, 1023, 4194303), nullptr);
    ASSERT_EQ(t.fails.size(), 1u) << "a product that fits is attempted";
    EXPECT_EQ(t.fails[0], 1023u * 4194303u);

    // Leaves 0xEE bytes behind; the rest of the area holds 0x5A. Whichever block calloc picks, its
    // zeros must have been written by calloc.
    void *dirty = mem_malloc(&t.h, 256);
    memset(dirty, 0xEE, 256);
    mem_free(&t.h, dirty);
    auto *z = static_cast<uint8_t *>(mem_calloc(&t.h, 16, 16));
    ASSERT_NE(z, nullptr);
    EXPECT_TRUE(std::all_of(z, z + 256, [](uint8_t b) { return b == 0; }));
    mem_free(&t.h, z);
}

TEST_P(HeapKind, MemalignRefusesBadAlignmentAndCountsOnlyTheRequest)
{
    test_heap t(g_mem_a, GetParam().size);
    // Puts the next plain payload at offset 32 + 16 = 48, which none of the alignments below
    // divides, so each memalign really has to move its block.
    void *first = mem_malloc(&t.h, 1); /* the next block starts 64-aligned + 32 */
    // 3 and 0 are not powers of two. 0x80000000 is one, but twice that value is 2^32 and no longer
    // fits in 32 bits.
    EXPECT_EQ(mem_memalign(&t.h, 3, 100), nullptr);
    EXPECT_EQ(mem_memalign(&t.h, 0, 100), nullptr);
    EXPECT_EQ(mem_memalign(&t.h, 0x80000000u, 100), nullptr);

    for (uint32_t align : {64u, 128u, 256u}) {
        uint32_t used = t.h.used_bytes;
        void *p = mem_memalign(&t.h, align, 100);
        ASSERT_NE(p, nullptr) << align;
        EXPECT_EQ(addr(p) % align, 0u) << align;
        // What is cut off to reach the alignment is not charged to the caller. This exact count
        // holds for blocks that had to be moved; one that comes aligned by itself can count more,
        // as the randomised test allows for.
        EXPECT_EQ(t.h.used_bytes, used + 100) << align;
        EXPECT_EQ(mem_get_size(&t.h, p), 100u);
        EXPECT_TRUE(used_identity_holds(p, t.h.magic_num_used));
        mem_heap_totals_type tot = t.totals();
        EXPECT_EQ(tot.total_physical_bytes, t.h.total_bytes);
        mem_free(&t.h, p);
        EXPECT_EQ(t.h.used_bytes, used);
    }
    /* Any 16-byte block is 8-aligned: it comes back unmoved. */
    void *p8 = mem_memalign(&t.h, 8, 40);
    ASSERT_NE(p8, nullptr);
    EXPECT_EQ(addr(p8) % 16, 0u);
    EXPECT_TRUE(used_identity_holds(p8, t.h.magic_num_used));
    mem_free(&t.h, p8);
    mem_free(&t.h, first);
}

TEST(MemHeap, MallocGroupChainsSeparateBlocks)
{
    test_heap t(g_mem_a, kBinned);
    // In and out: the number of elements wanted on entry, the number delivered on return.
    size_t count = 4;
    auto *p = static_cast<uint8_t *>(mem_malloc_group(&t.h, 64, 40, &count));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(count, 4u);
    std::vector<void *> elems;
    // The first payload word of each element holds the 32-bit address of the next, and 0 ends the
    // chain. The elements are collected before any is freed because mem_free overwrites that same
    // word with its caller's address.
    for (uint8_t *e = p; e != nullptr; e = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(*(uint32_t *)e))) {
        EXPECT_EQ(addr(e) % 64, 0u);
        EXPECT_TRUE(used_identity_holds(e, t.h.magic_num_used));
        elems.push_back(e);
    }
    EXPECT_EQ(elems.size(), 4u);
    mem_heap_totals_type tot = t.totals();
    EXPECT_EQ(tot.used_block_count, 4u);
    for (void *e : elems)
        mem_free(&t.h, e);
    EXPECT_EQ(t.h.used_bytes, 0u);
    size_t zero = 0;
    EXPECT_EQ(mem_malloc_group(&t.h, 64, 40, &zero), nullptr);
    size_t bad = 2;
    // 48 is a multiple of 16 but not a power of two. The refusal also sets the count to 0, so a
    // caller looking only at the count sees that nothing was delivered.
    EXPECT_EQ(mem_malloc_group(&t.h, 48, 40, &bad), nullptr);
    EXPECT_EQ(bad, 0u);
}

/* ---- resize ------------------------------------------------------------------------------------ */

TEST_P(HeapKind, ReallocInPlaceMovedAndRefused)
{
    // Three neighbouring blocks of 128 bytes each (100 + 16, rounded up to 16). c above b ensures
    // that the space b gives up and takes back is its own.
    test_heap t(g_mem_a, GetParam().size);
    auto *a = static_cast<uint8_t *>(mem_malloc(&t.h, 100));
    void *b = mem_malloc(&t.h, 100);
    void *c = mem_malloc(&t.h, 100);
    for (int i = 0; i < 100; i++)
        a[i] = (uint8_t)i;
    EXPECT_EQ(mem_realloc(&t.h, a, 100), a) << "same size: same block";

    /* Shrink: the tail becomes a free block of its own. */
    uint32_t blocks = t.h.total_blocks;
    EXPECT_EQ(mem_realloc(&t.h, b, 40), b);
    // 40 + 16 = 56 rounds up to 64, and the other 64 bytes of the old 128 become the free block
    // that the next step takes back whole.
    EXPECT_EQ(hdr(b)->forw_offset, 64u);
    EXPECT_EQ(t.h.total_blocks, blocks + 1);
    EXPECT_EQ(mem_get_size(&t.h, b), 40u);

    /* Grow into the free blocks above: b's own tail. */
    EXPECT_EQ(mem_realloc(&t.h, b, 100), b);
    EXPECT_EQ(mem_get_size(&t.h, b), 100u);

    /* a cannot grow in place (b is in use above it): it moves. */
    auto *moved = static_cast<uint8_t *>(mem_realloc(&t.h, a, 500));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(moved[i], (uint8_t)i);
    // a was the lowest block and b above it is in use, so no merge can have absorbed this header
    // and it can still be read.
    EXPECT_TRUE(hdr(a)->flags & MEM_BLK_FREE) << "the old block is released";
    EXPECT_EQ(t.h.used_bytes, 500u + 100 + 100);

    /* Documented: a size above what is left is refused, even a shrink. */
    uint32_t left = t.h.total_bytes - 16 - t.h.used_bytes;
    void *before = c;
    EXPECT_EQ(mem_realloc(&t.h, c, left + 1), nullptr);
    EXPECT_EQ(mem_get_size(&t.h, before), 100u) << "the block stays as it was";

    // Null comes back here as it does for a refusal, so the return value alone does not tell
    // whether the block is gone. The used count below shows that it is: only moved and b remain.
    EXPECT_EQ(mem_realloc(&t.h, c, 0), nullptr) << "size 0 frees";
    mem_heap_totals_type tot = t.totals();
    EXPECT_EQ(tot.used_block_count, 2u);
    mem_free(&t.h, moved);
    mem_free(&t.h, b);
}

TEST(MemHeap, ReallocRefusesAShrinkWhenTheHeapIsNearlyFull)
{
    test_heap t(g_mem_a, 4096);
    void *big = mem_malloc(&t.h, 3000);
    ASSERT_NE(big, nullptr);
    // 4096 - 16 - 3000 = 1080. The limit is applied to the whole new size and not to the growth,
    // so 2000 is refused although it is less than the 3000 already held, while 1080 is accepted.
    uint32_t left = t.h.total_bytes - 16 - t.h.used_bytes;
    ASSERT_LT(left, 2000u);
    EXPECT_EQ(mem_realloc(&t.h, big, 2000), nullptr);
    EXPECT_EQ(mem_get_size(&t.h, big), 3000u);
    EXPECT_NE(mem_realloc(&t.h, big, left), nullptr);
    // Frees through the old pointer, which is still right because a shrink keeps the block where
    // it is.
    mem_free(&t.h, big);
}

/* ---- sections --------------------------------------------------------------------------------- */

TEST_P(HeapKind, AddedSectionServesWhatTheFirstCannot)
{
    // 200000 is over the bin limit and 4096 under it, so each heap kind gets its section added to
    // its own kind of free-block search.
    uint32_t first = GetParam().binned ? 200000 : 4096;
    test_heap t(g_mem_a, first);
    memset(g_mem_b, 0, sizeof(g_mem_b));
    // Starts off alignment on purpose: the section must begin at the next multiple of 16, here
    // g_mem_b + 16.
    mem_heap_add_section(&t.h, g_mem_b + 3, 40000);
    EXPECT_EQ(t.h.number_of_sections, 2u);
    EXPECT_EQ(t.h.sections[1].start, (addr(g_mem_b + 3) + 15) & ~15u);
    // Too large for the first section in either case. With bins, fill takes a block of 199824 out
    // of 200000 and leaves 176; when walking, 8000 exceeds the section's 4096 outright.
    uint32_t want = GetParam().binned ? 30000 : 8000;
    void *fill = mem_malloc(&t.h, first - 200);
    void *p = mem_malloc(&t.h, want);
    ASSERT_NE(p, nullptr) << "the added section is reachable";
    EXPECT_GE(addr(p), addr(g_mem_b));
    EXPECT_LT(addr(p), addr(g_mem_b) + sizeof(g_mem_b));
    mem_heap_section_type info[16] = {};
    mem_heap_get_section_info(&t.h, info);
    EXPECT_EQ(info[1].start, t.h.sections[1].start);
    EXPECT_EQ(info[2].start, 0u);
    mem_heap_totals_type tot = t.totals();
    EXPECT_EQ(tot.total_physical_bytes, t.h.total_bytes);
    mem_free(&t.h, p);
    mem_free(&t.h, fill);
}

/* ---- statistics -------------------------------------------------------------------------------- */

TEST(MemHeap, WalkCountsAdjacentFreeBlocksAsOneRun)
{
    // Block sizes to follow through this test: a 1024, b 2016, guard 32, and a free rest of
    // 1045504. Shrinking a to 100 leaves it 128 and splits off a tail of 896 right below the freed
    // b.
    test_heap t(g_mem_a, kBinned);
    void *a = mem_malloc(&t.h, 1000);
    void *b = mem_malloc(&t.h, 2000);
    void *guard = mem_malloc(&t.h, 10);
    /* A split-off tail is not merged with its free neighbour: two free
     * blocks side by side, which the walk reports as one run. */
    mem_free(&t.h, b);
    ASSERT_EQ(mem_realloc(&t.h, a, 100), a);
    uint32_t tail = addr(hdr(a)) + hdr(a)->forw_offset;
    const auto *tail_hdr = reinterpret_cast<const mem_block_header_type *>(static_cast<uintptr_t>(tail));
    ASSERT_TRUE(tail_hdr->flags & MEM_BLK_FREE);
    const auto *after_tail = reinterpret_cast<const mem_block_header_type *>(
        static_cast<uintptr_t>(tail + tail_hdr->forw_offset));
    ASSERT_TRUE(after_tail->flags & MEM_BLK_FREE);

    mem_heap_totals_type tot = t.totals();
    // The walk and the heap's own counter differ by one here, because total_blocks counts the tail
    // and the freed b separately.
    EXPECT_EQ(tot.current_block_count, 4u) << "a, one free run, guard, the rest";
    EXPECT_EQ(t.h.total_blocks, 5u);
    EXPECT_EQ(tot.total_physical_bytes, t.h.total_bytes);
    EXPECT_EQ(tot.used_block_count, 2u);
    EXPECT_EQ(tot.used_bytes, 110u);
    // One 16-byte header for each of the four blocks the walk reports, not for the five that
    // exist.
    EXPECT_EQ(tot.header_bytes, 64u);

    uint32_t runs[2];
    mem_heap_get_largest_free(&t.h, 2, runs);
    // Sorted so that the check does not depend on the order in which the runs are returned.
    std::sort(runs, runs + 2);
    // A run counts as one block with a single header: 896 + 2016 - 16 = 2896 usable bytes.
    EXPECT_EQ(runs[0], tail_hdr->forw_offset + after_tail->forw_offset - 16);
    EXPECT_EQ(runs[1], tot.largest_free_block);
    // This function includes the header in its size and the totals do not, hence the 16. Likewise,
    // the figure with headers below goes by total_blocks: 110 + 16 * 5 = 190.
    EXPECT_EQ(mem_heap_largest_free_block(&t.h), tot.largest_free_block + 16);
    EXPECT_EQ(mem_heap_used_blocks(&t.h), 2u);
    EXPECT_EQ(mem_heap_used_with_headers(&t.h), 110u + 16 * 5);
    EXPECT_EQ(mem_heap_largest_free_block(nullptr), 0xFFFFFFFFu);

    EXPECT_EQ(mem_heap_set_name(&t.h, "short", 20), 0);
    EXPECT_STREQ(t.h.heap_name, "short");
    EXPECT_EQ(mem_heap_set_name(nullptr, "x", 1), 2);
    mem_free(&t.h, a);
    mem_free(&t.h, guard);
}

TEST(MemHeap, DeinitGivesTheIndexBack)
{
    mem_heap_type a{}, b{};
    mem_init_heap(&a, g_mem_a, 4096, nullptr);
    uint16_t idx = a.magic_num_index;
    uint16_t count = mem_heap_count;
    EXPECT_EQ(mem_heap_registry[idx], &a);
    mem_init_heap(&a, g_mem_a, 4096, nullptr);
    EXPECT_EQ(mem_heap_count, count) << "a second init of a live heap changes nothing";
    // The registry holds a pointer to this local object, so the heap has to leave it before the
    // object goes out of scope.
    mem_deinit_heap(&a);
    EXPECT_EQ(mem_heap_count, count - 1);
    EXPECT_EQ(mem_heap_registry[idx], nullptr);
    mem_init_heap(&b, g_mem_b, 4096, nullptr);
    // The freed index is handed out again, and the default name follows the index, so b takes the
    // name a had.
    EXPECT_EQ(b.magic_num_index, idx);
    EXPECT_EQ(std::string(b.heap_name), "heap_" + std::to_string(idx));
    mem_deinit_heap(&b);
}

/* ---- randomised run against the totals ------------------------------------------------------------ */

struct live_block {
    uint8_t *p;
    // For a memalign block this can be more than was asked for. Summing these sizes gives the
    // used_bytes expected of the heap, and the fill covers all of them.
    uint32_t size;  /* what the heap counts for it */
    uint8_t fill;
};

void fill_block(live_block &b)
{
    memset(b.p, b.fill, b.size);
}

// n is separate from b.size so that a realloc can check just the part that must survive it.
bool block_intact(const live_block &b, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        if (b.p[i] != b.fill)
            return false;
    return true;
}

TEST_P(HeapKind, RandomOperationsKeepTheTotalsConsistent)
{
    test_heap t(g_mem_a, GetParam().size);
    // A fixed seed, with plain remainders and no library distribution, gives the same sequence of
    // operations everywhere, so a failing step number can be reproduced.
    std::mt19937 rng(20240611);
    std::vector<live_block> live;
    uint32_t max_size = GetParam().binned ? 20000 : 2000;
    auto rnd = [&](uint32_t n) { return (uint32_t)(rng() % n); };
    // One request in four may be large and the rest stay within 200 bytes, which mixes splitting
    // of big blocks with reuse of small ones. The result is at least 1, so a null from mem_realloc
    // below is a refusal and not a free by size 0.
    auto pick_size = [&]() { return rnd(4) == 0 ? 1 + rnd(max_size) : 1 + rnd(200); };
    uint8_t next_fill = 1;

    for (int step = 0; step < 3000; step++) {
        uint32_t op = rnd(10);
        // Allocating whenever the list is empty also keeps rnd(live.size()) in the later branches
        // from dividing by zero.
        if (live.empty() || op < 4) {
            uint32_t n = pick_size();
            auto *p = static_cast<uint8_t *>(mem_malloc(&t.h, n));
            if (p != nullptr) {
                live.push_back({p, n, next_fill++});
                fill_block(live.back());
            }
        } else if (op < 5) {
            uint32_t align = 16u << rnd(5);
            uint32_t n = pick_size();
            auto *p = static_cast<uint8_t *>(mem_memalign(&t.h, align, n));
            if (p != nullptr) {
                ASSERT_EQ(addr(p) % align, 0u);
                /* An allocation that came aligned stays whole in use. */
                uint32_t counted = mem_get_size(&t.h, p);
                // The padded size of such a block. For align 64 and n 100: 128 + 128 + 16 = 272.
                // Recording the counted size and not n keeps the sum of live sizes equal to
                // used_bytes.
                uint32_t whole = 2 * align + ((n + 31) & ~15u) + 16;
                ASSERT_TRUE(counted == n || counted == whole) << counted;
                live.push_back({p, counted, next_fill++});
                fill_block(live.back());
            }
        } else if (op < 7) {
            size_t i = rnd((uint32_t)live.size());
            uint32_t n = pick_size();
            auto *p = static_cast<uint8_t *>(mem_realloc(&t.h, live[i].p, n));
            if (p != nullptr) {
                // The contents must survive up to the smaller of the old and new sizes. The 0 is
                // only a filler, since the length to check is passed separately.
                ASSERT_TRUE(block_intact({p, 0, live[i].fill}, std::min(n, live[i].size)));
                live[i].p = p;
                live[i].size = n;
                live[i].fill = next_fill++;
                fill_block(live[i]);
            } else {
                ASSERT_TRUE(block_intact(live[i], live[i].size)) << "a refused realloc keeps the block";
            }
        } else {
            size_t i = rnd((uint32_t)live.size());
            ASSERT_TRUE(block_intact(live[i], live[i].size)) << "step " << step;
            mem_free(&t.h, live[i].p);
            live.erase(live.begin() + (long)i);
        }
        // The byte counter wraps after 255. Zero is left out as a pattern because a block that was
        // wrongly cleared would then still look intact; a step advances the counter at most once,
        // so one test per step is enough.
        if (next_fill == 0)
            next_fill = 1;

        uint32_t expected = 0;
        for (const auto &b : live)
            expected += b.size;
        ASSERT_EQ(t.h.used_bytes, expected) << "step " << step;
        // The counter is compared after every step; the full walk of the heap and of all contents
        // runs on every 25th, 120 times in all.
        if (step % 25 != 0)
            continue;
        mem_heap_totals_type tot = t.totals();
        ASSERT_EQ(tot.total_physical_bytes, t.h.total_bytes);
        ASSERT_EQ(tot.used_bytes, expected);
        ASSERT_EQ(tot.used_block_count, live.size());
        // At most, not equal: the walk reports neighbouring free blocks as one run, while
        // total_blocks counts each of them.
        ASSERT_LE(tot.current_block_count, t.h.total_blocks);
        for (const auto &b : live)
            ASSERT_TRUE(block_intact(b, b.size)) << "step " << step;
    }
    for (const auto &b : live)
        mem_free(&t.h, b.p);
    mem_heap_totals_type tot = t.totals();
    EXPECT_EQ(tot.used_block_count, 0u);
    EXPECT_EQ(tot.total_physical_bytes, t.h.total_bytes);
    EXPECT_EQ(t.h.used_bytes, 0u);
    EXPECT_EQ(t.h.used_block_bytes, 0u);
}

/* ---- fatal stops ------------------------------------------------------------------------------------ */

/* A heap stop in a child: body runs after the record is attached and the
 * child's note is written. */
template <typename F>
fatal_stop stop_in_child(F body)
{
    // Record, heap size and note path are set up before the child starts, so that it inherits them
    // and the parent knows where to read afterwards.
    std::string rec = err_test::arm_exit_record();
    setenv("KORA_HEAP_SIZE", "0x400000", 1); /* the child's default heap */
    std::string note = err_test::path("note");
    // A body that returns without a stop ends in _exit(0), which does not match the fatal exit
    // code and fails the test.
    EXPECT_EXIT(
        {
            errPdInit();
            note_child(note);
            body();
            _exit(0);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    return read_stop(rec, note);
}

// With a minimum block of 32 the limit is 2 * 32 - 1 = 63, so 62 is the largest size that must
// stop.
TEST(MemHeapFatal, SixtyTwoBytesIsTooSmall)
{
    fatal_stop s = stop_in_child([] {
        mem_heap_type h{};
        mem_init_heap(&h, g_mem_a, 62, nullptr);
    });
    expect_heap_stop(s, "heap_mem_size >= (2*kMinBlockSize-1)");
}

class FlippedBit : public ::testing::TestWithParam<int> {};
// All of these lie in the first 8 of the 16 header bytes: bits 0 to 31 in the first word, 32 to 63
// in the second.
INSTANTIATE_TEST_SUITE_P(HeaderBits, FlippedBit, ::testing::Values(0, 9, 17, 24, 29, 30, 31, 32, 36, 63));

TEST_P(FlippedBit, StopsTheNextFreeOnTheUsedHeaderCheck)
{
    int bit = GetParam();
    fatal_stop s = stop_in_child([bit] {
        static mem_heap_type h;
        mem_init_heap(&h, g_mem_a, kBinned, nullptr);
        void *p = mem_malloc(&h, 40);
        mem_malloc(&h, 40);
        // The header starts 16 bytes below the payload. Bit 29, for example, is in byte 29 / 8 = 3
        // and has the mask 1 << 5.
        static_cast<uint8_t *>(p)[-16 + bit / 8] ^= (uint8_t)(1u << (bit % 8));
        mem_free(&h, p);
    });
    expect_heap_stop(s, "!INTEGRITY_CHECK_ON_USED_HEADER(heap_ptr->magic_num_used, pblk)");
}

TEST(MemHeapFatal, DoubleFreeStopsOnTheFreeFlag)
{
    fatal_stop s = stop_in_child([] {
        static mem_heap_type h;
        mem_init_heap(&h, g_mem_a, kWalking, nullptr);
        // Used blocks on both sides keep p from merging when it is freed, so the second free finds
        // p's own header, now marked free. The stop then comes from the free flag and not from the
        // used-header check, as it does on the default heap.
        mem_malloc(&h, 40);
        void *p = mem_malloc(&h, 40);
        mem_malloc(&h, 40);
        mem_free(&h, p);
        mem_free(&h, p);
    });
    expect_heap_stop(s, "!theBlock->free_flag");
}

TEST(MemHeapFatal, DeinitWithBytesInUse)
{
    fatal_stop s = stop_in_child([] {
        static mem_heap_type h;
        mem_init_heap(&h, g_mem_a, kWalking, nullptr);
        mem_malloc(&h, 77);
        mem_deinit_heap(&h);
    });
    EXPECT_EQ(s.msg, "Heap 0x%x Deinit Unsuccessful, used bytes is %d");
    // The count is in requested bytes: 77, not the 96-byte block that holds them.
    EXPECT_EQ(s.param2, 77u);
    EXPECT_NE(s.param1, 0u);
}

}  // namespace
