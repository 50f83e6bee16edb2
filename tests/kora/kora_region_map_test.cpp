// The root domain's named physical regions as the stand-in maps them: the
// temporary heaps "USER_PD_HEAP" mapped by offset, translated to physical
// addresses and read by physical address as a bus master reads them; and
// the hooks that run when the domain ends.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <string>
#include <vector>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/test_support.h"

namespace {

// Length of one domain's part of the region. The tests use parts at offsets 0, 0x30000 and
// 0x60000.
constexpr uint32_t k_heap = 0x30000;

/* An address where nothing is mapped now, for bytes bytes. */
uint32_t free_va(uint32_t bytes)
{
    // The kernel picks a free range, which is given back at once. Nothing holds the address
    // afterwards, so a caller should map there before other code maps memory.
    void *p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(p, MAP_FAILED);
    munmap(p, bytes);
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

struct KoraUserPdHeap : ::testing::Test {
    // Runs even after a failed ASSERT, so mappings of one test do not leak into the next.
    void TearDown() override { kora_sim::fixed_map_reset(); }
};

TEST_F(KoraUserPdHeap, EachDomainsHeapIsItsPartOfTheRegionAtItsPhysicalAddress)
{
    for (uint32_t part = 0; part < 3; part++) {
        SCOPED_TRACE(part);
        uint32_t va = free_va(k_heap);
        uint64_t off = part * k_heap;
        ASSERT_EQ(kora_mem_region_map_fixed("USER_PD_HEAP", va, k_heap, 0x10003, 0x14, off), va);
        uint32_t pa = 0, size = 0;
        // Queries inside the mapping, not at its start, so both results must account for the
        // 0x100: for part 1, pa is the region's base + 0x30100 and size is the 0x2FF00 bytes left.
        ASSERT_EQ(kora_mem_mapping_query(va + 0x100, &pa, &size), KORA_EOK);
        EXPECT_EQ(pa, kora_sim::USER_PD_HEAP_PHYS + off + 0x100);
        EXPECT_EQ(size, k_heap - 0x100);

        // What the domain writes there, a bus master reads at the physical
        // address.
        auto *mem = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(va));
        // Part 0 writes 0 to 63, part 1 64 to 127, part 2 128 to 191, so a read that lands in
        // another part's bytes cannot match.
        for (uint32_t i = 0; i < 64; i++)
            mem[k_heap - 64 + i] = static_cast<uint8_t>(part * 64 + i);
        uint8_t back[64] = {};
        ASSERT_TRUE(kora_sim::phys_read(kora_sim::USER_PD_HEAP_PHYS + off + k_heap - 64, 64, back));
        EXPECT_EQ(memcmp(back, mem + k_heap - 64, 64), 0);
    }
    // All three mappings share one name; the lookup must give the last one, at offset 0x60000.
    kora_sim::fixed_mapping m;
    ASSERT_TRUE(kora_sim::fixed_mapping_find("USER_PD_HEAP", &m));
    EXPECT_EQ(m.attr, 0x10003u);
    EXPECT_EQ(m.perm, 0x14u);
    EXPECT_EQ(m.offset, 2u * k_heap);
}

TEST_F(KoraUserPdHeap, WhatLiesOutsideTheRegionIsRefused)
{
    uint32_t va = free_va(k_heap);
    EXPECT_EQ(kora_mem_region_map_fixed("USER_PD_HEAP", va, k_heap, 0x10003, 0x14, kora_sim::USER_PD_HEAP_SIZE),
              0xFFFFFFFFu)
        << "a fourth domain's part";
    // Starts inside the region, but 0x80000 + 0x30000 reaches 0xB0000.
    EXPECT_EQ(kora_mem_region_map_fixed("USER_PD_HEAP", va, k_heap, 0x10003, 0x14, 0x80000), 0xFFFFFFFFu)
        << "running past the end";
    uint8_t b[16];
    const uint64_t end = kora_sim::USER_PD_HEAP_PHYS + kora_sim::USER_PD_HEAP_SIZE;
    // The last 16 bytes are readable although both map calls were refused; one byte further on,
    // the whole read fails.
    EXPECT_TRUE(kora_sim::phys_read(end - 16, 16, b));
    EXPECT_FALSE(kora_sim::phys_read(end - 15, 16, b)) << "across the region's end";
    EXPECT_FALSE(kora_sim::phys_read(kora_sim::USER_PD_HEAP_PHYS - 1, 2, b)) << "before it";
    EXPECT_FALSE(kora_sim::phys_read(0x1000, 4, b)) << "memory nobody provides";
    uint32_t pa = 0, size = 0;
    EXPECT_EQ(kora_mem_mapping_query(va, &pa, &size), KORA_ENOTFOUND) << "nothing mapped there";
}

void end_hook_a(void) { fprintf(stderr, "end hook a\n"); }
void end_hook_b(void) { fprintf(stderr, "end hook b\n"); }

TEST(KoraEndHooks, RunInOrderHoweverTheDomainEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The matcher reads the child's stderr and expects both lines in the order the hooks were
    // added.
    EXPECT_EXIT(
        {
            kora_sim::add_end_hook(end_hook_a);
            kora_sim::add_end_hook(end_hook_b);
            kora_process_exit(5);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        "end hook a\nend hook b\n");
    EXPECT_EXIT(
        {
            kora_sim::add_end_hook(end_hook_a);
            kora_fatal_stop(7);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        "end hook a\n");
    // An uncaught SIGILL would kill the child by signal and fail ExitedWithCode, so the fault must
    // go through the exit path.
    EXPECT_EXIT(
        {
            kora_sim::reserve_windows();
            kora_sim::add_end_hook(end_hook_b);
            asm volatile("ud2");
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        "end hook b\n");
    // Exits with 0 only if exactly END_HOOKS hooks are accepted and the next one is refused.
    EXPECT_EXIT(
        {
            for (size_t i = 0; i < kora_sim::END_HOOKS; i++)
                if (!kora_sim::add_end_hook(end_hook_a))
                    _exit(1);
            _exit(kora_sim::add_end_hook(end_hook_b) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0),
        "")
        << "no more than END_HOOKS";
}

}  // namespace
