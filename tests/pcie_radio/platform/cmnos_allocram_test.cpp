// The PCIe-radio image's arena allocator and assertion path: allocations
// from arenas the test sets up, the fallbacks, the record ring, the
// resumable writer of "allocram.txt" and its offer to the host, and the
// stops (an arena that cannot serve, concurrent fatal texts) as children's
// records.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_assert_testing.h"
#include "pcie_radio/platform/platform_file.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_chip.h"

namespace {

alignas(64) uint8_t g_mem[4][0x4000];

/* Arenas 1 to 4 on the test's memory, each its own fallback. */
void fresh_arenas(uint32_t bytes = 0x4000)
{
    cmnos_allocram_reset();
    for (uint32_t i = 0; i < 4; i++)
        cmnos_allocram_arena_init(g_mem[i], bytes, i + 1);
}

struct CmnosAllocram : ::testing::Test {
    void SetUp() override
    {
        fresh_arenas();
        plat_file_save_done();
    }
};

uint32_t addr(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

TEST_F(CmnosAllocram, CarvesAlignedClearedBlocksAndRecordsThem)
{
    memset(g_mem[2], 0xAB, sizeof g_mem[2]);
    void *a = cmnos_allocram_default(10);
    void *b = cmnos_allocram_base_with_alignment_recurse(3 | CMNOS_ALLOCRAM_NO_CLEAR, 8, 128);
    EXPECT_EQ(addr(a), addr(g_mem[2]));
    EXPECT_EQ(static_cast<uint8_t *>(a)[9], 0) << "cleared";
    EXPECT_EQ(addr(b) % 128, 0u);
    EXPECT_EQ(static_cast<uint8_t *>(b)[0], 0xAB) << "bit 23 leaves the contents";
    const cmnos_allocram_arena &ar = cmnos_allocram_arenas[3];
    EXPECT_EQ(ar.num_allocs, 2u);
    EXPECT_EQ(ar.used + ar.remaining, 0x4000u);
    EXPECT_EQ(cmnos_allocram_recs.count, 2u);
    EXPECT_EQ(cmnos_allocram_recs.rec[0].addr, addr(a));
    EXPECT_EQ(cmnos_allocram_recs.rec[0].bytes, 10u);
    EXPECT_EQ((cmnos_allocram_recs.rec[1].packed >> 8) & 0xFF, 3u);
    EXPECT_NE(cmnos_allocram_recs.rec[0].caller, 0u);
    EXPECT_EQ(cmnos_allocram_class(16, 3), nullptr);
    EXPECT_EQ(addr(cmnos_allocram_class(16, 2)), addr(g_mem[0]));
}

TEST_F(CmnosAllocram, Bit6TriesArena3OnceWhenTheArenaIsFull)
{
    void *big = cmnos_allocram_base_with_alignment_recurse(2, 0x4000, 0);
    EXPECT_EQ(addr(big), addr(g_mem[1]));
    void *spill = cmnos_allocram_base_with_alignment_recurse(2 | CMNOS_ALLOCRAM_TRY_ARENA3, 64, 0);
    EXPECT_EQ(addr(spill), addr(g_mem[2]));
    EXPECT_EQ(cmnos_allocram_arenas[2].shortfall, 64u);
}

TEST_F(CmnosAllocram, The5501stAllocationOverwritesTheFirstRecord)
{
    fresh_arenas(0x4000);
    cmnos_allocram_arena_init(nullptr, 0, 5);
    for (uint32_t i = 0; i < CMNOS_ALLOCRAM_RECS; i++)
        cmnos_allocram_base_with_alignment_recurse(4 | CMNOS_ALLOCRAM_NO_CLEAR, 0, 0);
    EXPECT_EQ(cmnos_allocram_recs.index, 0u);
    EXPECT_EQ(cmnos_allocram_recs.rec[0].bytes, 0u);
    cmnos_allocram_base_with_alignment_recurse(4, 12, 0);
    EXPECT_EQ(cmnos_allocram_recs.rec[0].bytes, 12u);
    EXPECT_EQ(cmnos_allocram_recs.index, 1u);
    EXPECT_EQ(cmnos_allocram_recs.count, CMNOS_ALLOCRAM_RECS + 1);
}

TEST_F(CmnosAllocram, TheWriterResumesInsideALineAndTheWholeFileIsOfferedOnce)
{
    cmnos_allocram_default(24);
    ASSERT_EQ(cmnos_allocram_file_save(), 0);
    const plat_file_pending *p = plat_file_save_pending();
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "allocram.txt");
    EXPECT_EQ(cmnos_allocram_file_save(), 2) << "one offer at a time";

    std::string whole;
    char buf[10];
    uint32_t n = 0;
    ASSERT_EQ(p->writer(buf, &n, sizeof buf), 1);
    EXPECT_EQ(n, 10u);
    whole.append(buf, n);
    EXPECT_EQ(whole, "arena: , s") << "the first line, cut at 10 bytes";
    int r;
    while ((r = p->writer(buf, &n, sizeof buf)) == 1) {
        EXPECT_EQ(n, 10u);
        whole.append(buf, n);
    }
    EXPECT_EQ(r, 0);
    whole.append(buf, n);
    EXPECT_EQ(whole.size(), p->size);
    EXPECT_EQ(whole.rfind("arena: , start: 0x0, current: 0x0, used: 0, remaining: 0, allocs: 0\n", 0), 0u);
    char rec_line[64];
    snprintf(rec_line, sizeof rec_line, "%08lX%08lX%01X%01X", static_cast<unsigned long>(addr(g_mem[2])), 24ul, 3u, 0u);
    EXPECT_NE(whole.find(std::string("\n") + rec_line), std::string::npos) << whole;
    EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 16);
    uint32_t none = 0;
    EXPECT_EQ(p->writer(nullptr, &none, 100), 0) << "no buffer with a capacity only clears";
}

TEST_F(CmnosAllocram, ErrorHookSlotsAndExitHooks)
{
    cmnos_assert_reset();
    static uint32_t seen;
    auto h = [](uint32_t a, uint32_t b, uint32_t c) { seen = a + b + c; };
    EXPECT_EQ(cmnos_err_hook_register(h, 2), 1);
    EXPECT_EQ(cmnos_err_hook_register(h, 2), 0) << "a taken slot";
    EXPECT_EQ(cmnos_err_hook_register(h, 4), 0);
    cmnos_err_hook_call(2, 1, 2, 3);
    EXPECT_EQ(seen, 6u);
    static std::vector<uint32_t> order;
    order.clear();
    cmnos_pd_exit_hook_add([](uint32_t a, uint32_t) { order.push_back(a); });
    cmnos_pd_exit_hook_add([](uint32_t a, uint32_t) { order.push_back(a + 10); });
    EXPECT_EQ(cmnos_pd_exit_hooks_run(1, 0), 2u);
    EXPECT_EQ(order, std::vector<uint32_t>({1, 11}));
    cmnos_assert_reset();
}

TEST(CmnosAllocramDeath, AnArenaThatCannotServeStopsThroughTheAssertionPath)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct stop_case {
        const char *what;
        void (*body)();
        const char *printed;
    };
    const stop_case cases[] = {
        {"arena 15",
         [] { cmnos_allocram_base_with_alignment_recurse(15, 8, 0); },
         "RAM allocation \\(8 bytes\\) failed! arena :: 15"},
        {"a full arena that is its own fallback",
         [] {
             cmnos_allocram_base_with_alignment_recurse(1, 0x4000, 0);
             cmnos_allocram_base_with_alignment_recurse(1, 4, 0);
         },
         "RAM allocation \\(4 bytes\\) failed! arena :: 1"},
        {"arena 3 tried once, then its own fallback",
         [] {
             cmnos_allocram_base_with_alignment_recurse(3, 0x4000, 0);
             cmnos_allocram_base_with_alignment_recurse(2, 0x4000, 0);
             cmnos_allocram_base_with_alignment_recurse(2 | CMNOS_ALLOCRAM_TRY_ARENA3, 4, 0);
         },
         "RAM allocation \\(4 bytes\\) failed! arena :: 3"},
    };
    for (const stop_case &c : cases) {
        SCOPED_TRACE(c.what);
        auto s = pcie_test::fatal_child(
            [&] {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                fresh_arenas();
                pcie_assert::print_on_assert();
                c.body();
            },
            std::string(c.printed) + ".*" +
                pcie_assert::asserted("cmnos_allocram", "cmnos_allocram_base_with_alignment_recurse", 553));
        pcie_assert::expect_assert_stop(s, 553);
    }
}

/* Two threads in cmnos_fatal_text at once, the second once the first has
 * recorded its text: whichever reaches the hooks first waits until both
 * texts are recorded and prints what the records hold; the other waits. */
std::atomic<int> g_entered;
uint32_t report_texts(uint32_t prev)
{
    if (g_entered.fetch_add(1) != 0)
        for (;;)
            test_support::real_sleep_ms(1000);
    while (__atomic_load_n(&cmnos_fatal_text_recs.rec[1].text[0], __ATOMIC_SEQ_CST) == 0)
        test_support::real_sleep_ms(1);
    fprintf(stderr,
            "message [%s] records [%s] [%s] count %u\n",
            cmnos_assert_record.msg,
            cmnos_fatal_text_recs.rec[0].text,
            cmnos_fatal_text_recs.rec[1].text,
            cmnos_fatal_text_recs.count);
    fflush(stderr);
    return prev;
}

TEST(CmnosAssertDeath, ConcurrentFatalTextsAreAllRecordedAndTheFirstIsTheMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto s = pcie_test::fatal_child(
        [] {
            cmnos_assert_hook_register(report_texts);
            std::thread other([] {
                while (__atomic_load_n(&cmnos_fatal_text_recs.rec[0].text[0], __ATOMIC_SEQ_CST) == 0)
                    test_support::real_sleep_ms(1);
                cmnos_fatal_text("second text");
            });
            other.detach();
            cmnos_fatal_text("first text");
        },
        "message \\[first text\\] records \\[first text\\] \\[second text\\] count 2");
    EXPECT_EQ(s.file, "cmnos_assert");
    EXPECT_EQ(s.line, CMNOS_FATAL_TEXT_DESC_LINE);
}

}  // namespace
