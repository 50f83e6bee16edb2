/*
 * The default heap and the image's front end: creation by the first
 * allocation from the runtime's whole heap region, caller tags, the
 * failure snapshots, per-thread indexes and the default heap's stops.
 *
 * Creation, snapshots and the thread-index wrap need a process whose
 * default heap is fresh, so they run in children (with a small heap
 * region) and report through their exit code; the rest runs here on the
 * process's own default heap and compares before with after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/err/coredump.h"
#include "core/err/err_kvi_client.h"
#include "core/memheap/lusk_heap.h"
#include "core/memheap/malloc.h"
#include "tests/core/heap_test_util.h"

using namespace heap_test;

namespace {

constexpr uint32_t kRegion = 0x100000;

void small_region_child()
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("KORA_HEAP_SIZE", "0x100000", 1);
}

/* Ends a child: code 0 when every check held, else the first failed one. */
#define CHILD_CHECK(cond, code) \
    do {                        \
        if (!(cond))            \
            _exit(code);        \
    } while (0)

__attribute__((noinline)) void *alloc_here(size_t n)
{
    void *p = fw_malloc(n);
    asm volatile("" ::: "memory"); /* keeps the call a call, not a jump */
    return p;
}

bool tag_inside(const void *p, const void *fn)
{
    uint32_t tag = hdr(p)->caller_tag;
    return tag > addr(fn) && tag < addr(fn) + 256;
}

TEST(DefaultHeap, FirstMallocCreatesItFromTheWholeRegion)
{
    small_region_child();
    EXPECT_EXIT(
        {
            CHILD_CHECK(lusk_heap_state == LUSK_HEAP_NONE, 1);
            fw_free(nullptr); /* nothing to free: no heap needed */
            CHILD_CHECK(lusk_heap_state == LUSK_HEAP_NONE && sys_sbrk(0) != (void *)-1, 14);
            void *p = alloc_here(100);
            CHILD_CHECK(p != nullptr, 2);
            mem_heap_type &h = lusk_mem_heap;
            CHILD_CHECK(lusk_heap_state == LUSK_HEAP_READY && lusk_heap_lock_created == 1, 3);
            CHILD_CHECK(h.magic_num_free == 0xCCCC && h.magic_num_used == 0xAAAA, 4);
            CHILD_CHECK(h.magic_num == 0xABCDDCBAu && std::string(h.heap_name) == "lusk_mem_heap", 5);
            CHILD_CHECK(h.heap_flags == 2 && h.fail_fnc == lusk_heap_alloc_fail, 6);
            /* The whole region went to the heap in one hand-out. */
            uint32_t start = h.sections[0].start;
            CHILD_CHECK(addr(sys_sbrk(0)) == start + kRegion, 7);
            CHILD_CHECK(h.total_bytes == kRegion && h.number_of_sections == 1, 8);
            CHILD_CHECK(addr(p) == start + 16 && used_identity_holds(p, 0xAAAA), 9);
            CHILD_CHECK(tag_inside(p, reinterpret_cast<const void *>(&alloc_here)), 10);
            CHILD_CHECK(h.task_stats == lusk_heap_task_table && memheap_tls_key != MEMHEAP_TLS_KEY_UNSET, 11);
            CHILD_CHECK(hdr(p)->task_index == 1 && lusk_heap_used_bytes() == 100, 12);
            fw_free(p);
            CHILD_CHECK(lusk_heap_used_bytes() == 0 && lusk_heap_used_blocks() == 0, 13);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DefaultHeap, FirstThreeFailuresFillTwoSnapshots)
{
    small_region_child();
    EXPECT_EXIT(
        {
            void *keep = fw_malloc(1000);
            CHILD_CHECK(keep != nullptr && lusk_heap_fail_count == 0, 1);
            CHILD_CHECK(fw_malloc(2 * kRegion) == nullptr, 2);
            CHILD_CHECK(fw_calloc(1, 3 * kRegion) == nullptr, 3);
            uint32_t rec1[LUSK_HEAP_SNAPSHOT_WORDS];
            memcpy(rec1, lusk_heap_fail_snapshot[1], sizeof(rec1));
            CHILD_CHECK(fw_malloc(4 * kRegion) == nullptr, 4);
            CHILD_CHECK(lusk_heap_fail_count == 3, 5);
            const mem_heap_type &h = lusk_mem_heap;
            const uint32_t *r0 = lusk_heap_fail_snapshot[0];
            const uint32_t *r1 = lusk_heap_fail_snapshot[1];
            CHILD_CHECK(r0[0] == addr(&lusk_mem_heap) && r0[1] == 2 * kRegion && r1[1] == 3 * kRegion, 6);
            CHILD_CHECK(r0[2] == h.total_bytes && r0[3] == 2 && r0[4] == 1, 7);
            uint32_t free_block = h.total_bytes - hdr(keep)->forw_offset;
            CHILD_CHECK(r0[6] == 1000 && r0[7] == free_block && r0[9] == free_block, 8);
            CHILD_CHECK(r0[10] == 1000 && r0[11] == 1000 && r0[12] == free_block && r0[13] == 0, 9);
            CHILD_CHECK(r0[5] == 0 && r0[8] == 0, 10);
            CHILD_CHECK(memcmp(rec1, r1, sizeof(rec1)) == 0, 11); /* the third only counts */
            CHILD_CHECK(h.used_bytes == 1000 && h.total_blocks == 2, 12);
            fw_free(keep);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

/* Threads get indexes 1, 2, ...; the 128th distinct thread gets 0 and is
 * not accounted. */
struct index_probe {
    uint32_t index = 0xFFFF;
    uint32_t live_current = 0;
};

void probe_entry(void *arg)
{
    auto *probe = static_cast<index_probe *>(arg);
    void *p = fw_malloc(40);
    probe->index = hdr(p)->task_index;
    memheap_task_stats_type *rec = nullptr;
    if (lusk_heap_task_stats((uint32_t)kora_thread_get_id(), &rec) == 0)
        probe->live_current = rec->current;
    fw_free(p);
}

uint32_t probe_thread()
{
    alignas(8) static uint8_t stack[4096];
    index_probe probe;
    kora_thread_attr a;
    kora_thread_attr_init(&a);
    kora_thread_attr_set_name(&a, "heap_probe");
    kora_thread_attr_set_stack(&a, stack, sizeof(stack));
    kora_thread_t tid;
    if (kora_thread_create(&tid, &a, probe_entry, &probe) != KORA_EOK)
        return 0xFFFF;
    kora_thread_join(tid, nullptr);
    return probe.index;
}

TEST(DefaultHeap, The128thThreadGetsIndexZero)
{
    small_region_child();
    EXPECT_EXIT(
        {
            void *mine = fw_malloc(8);
            CHILD_CHECK(hdr(mine)->task_index == 1, 1);
            for (uint32_t want = 2; want <= 127; want++)
                CHILD_CHECK(probe_thread() == want, 2);
            CHILD_CHECK(memheap_task_count == 127, 3);
            CHILD_CHECK(probe_thread() == 0, 4);
            CHILD_CHECK(probe_thread() == 0, 5);
            CHILD_CHECK(std::string(memheap_task_names[2]) == "heap_probe", 6);
            fw_free(mine);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

/* ---- stops of the default heap ----------------------------------------------------------------- */

TEST(DefaultHeapFatal, FreeBeforeAnyAllocationStopsOnTheMagic)
{
    std::string rec = err_test::arm_exit_record();
    std::string note = err_test::path("note");
    setenv("KORA_HEAP_SIZE", "0x100000", 1);
    static uint32_t not_a_block[8];
    EXPECT_EXIT(
        {
            kora_sim::set_exit_dump(&coredump, sizeof(coredump));
            note_child(note);
            fw_free(&not_a_block[4]);
            _exit(0);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    expect_heap_stop(read_stop(rec, note), "heap_ptr->magic_num == magic_num[heap_ptr->magic_num_index]");
}

TEST(DefaultHeapFatal, DoubleFreeStopsOnTheUsedHeaderCheck)
{
    std::string rec = err_test::arm_exit_record();
    std::string note = err_test::path("note");
    setenv("KORA_HEAP_SIZE", "0x100000", 1);
    EXPECT_EXIT(
        {
            errPdInit();
            note_child(note);
            void *p = fw_malloc(40);
            fw_malloc(40);
            fw_free(p);
            fw_free(p);
            _exit(0);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    /* The free and used magics differ, so the released header no longer
     * passes as a used one. */
    expect_heap_stop(read_stop(rec, note), "!INTEGRITY_CHECK_ON_USED_HEADER(heap_ptr->magic_num_used, pblk)");
}

/* ---- the front end on this process's default heap ---------------------------------------------- */

TEST(FrontEnd, TagsNameTheCallSite)
{
    void *p = alloc_here(24);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(tag_inside(p, reinterpret_cast<const void *>(&alloc_here)));
    EXPECT_EQ(lusk_heap_get_size(p), 24u);

    void *q = fw_realloc(p, 4000); /* moved or grown: tagged by realloc's caller */
    ASSERT_NE(q, nullptr);
    EXPECT_NE(hdr(q)->caller_tag, 0u);
    EXPECT_FALSE(tag_inside(q, reinterpret_cast<const void *>(&alloc_here)));
    void *t = malloc_tagged(10, 0x1234);
    EXPECT_EQ(hdr(t)->caller_tag, 0x1234u);

    uint32_t hist = memheap_free_history_index;
    fw_free(q);
    EXPECT_EQ(memheap_free_history[hist].heap, &lusk_mem_heap);
    EXPECT_EQ(memheap_free_history[hist].block, hdr(q));
    fw_free(t);
}

TEST(FrontEnd, PairsLeaveTheCountersAsTheyWere)
{
    void *warm = fw_malloc(1);
    /* Logging a free of null starts the OS layer (and its timer client) on
     * first use; that belongs to no pair below. */
    fw_free(nullptr);
    uint32_t used = lusk_heap_used_bytes();
    uint32_t blocks = lusk_mem_heap.total_blocks - mem_heap_used_blocks(&lusk_mem_heap);
    std::vector<void *> live;
    for (size_t n = 1; n < 5000; n = n * 3 + 1)
        live.push_back(fw_malloc(n));
    void *z = fw_calloc(10, 10);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(lusk_heap_get_size(z), 100u);
    EXPECT_EQ(fw_calloc(1024, 4194304), nullptr);
    void *aligned = fw_memalign(64, 300);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(addr(aligned) % 64, 0u);
    EXPECT_EQ(fw_memalign(3, 300), nullptr);
    for (void *p : live)
        fw_free(p);
    fw_free(z);
    fw_free(aligned);
    fw_free(nullptr);
    EXPECT_EQ(lusk_heap_used_bytes(), used);
    EXPECT_EQ(lusk_mem_heap.total_blocks - mem_heap_used_blocks(&lusk_mem_heap), blocks);
    mem_heap_totals_type tot{};
    mem_heap_get_totals(&lusk_mem_heap, &tot);
    EXPECT_EQ(tot.total_physical_bytes, lusk_mem_heap.total_bytes);
    EXPECT_EQ(tot.used_bytes, lusk_mem_heap.used_bytes);
    fw_free(warm);
}

TEST(FrontEnd, TaskStatsLookups)
{
    void *p = fw_malloc(100);
    memheap_task_stats_type *rec = nullptr;
    uint32_t self = (uint32_t)kora_thread_get_id();
    EXPECT_EQ(lusk_heap_task_stats(self, nullptr), 2);
    EXPECT_EQ(lusk_heap_task_stats(0x1100, &rec), 2);
    if (self < 256) {
        ASSERT_EQ(lusk_heap_task_stats(self | 0x1000, &rec), 0) << "only the low 12 bits count";
        EXPECT_EQ(rec, &lusk_mem_heap.task_stats[hdr(p)->task_index]);
        EXPECT_GE(rec->current, hdr(p)->forw_offset);
        EXPECT_GE(rec->peak, rec->current);
        char *name = nullptr;
        EXPECT_EQ(memheap_task_name(self, &name), 0);
        EXPECT_EQ(name, memheap_task_names[hdr(p)->task_index]);
    }
    fw_free(p);
}

}  // namespace
