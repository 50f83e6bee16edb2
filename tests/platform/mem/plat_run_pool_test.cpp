/*
 * Run allocator: rounding at creation, runs of whole units found first fit
 * from the rotating position, frees by address, and several kora threads
 * allocating and freeing at once without ever sharing a unit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/mem/plat_run_pool.h"
#include "tests/platform/util/util_arena_test_util.h"
#include "tests/support/test_support.h"

namespace {

util_test::soc_arena<8192> g_arena;

class PlatRunPool : public ::testing::Test {
protected:
    void SetUp() override { g_arena.take(8); }
};

TEST_F(PlatRunPool, CreationRoundsTheCountsTo32AndFreesEveryUnit)
{
    // 100 is rounded up to 128 and 50 to 64, the next multiples of 32. The map needs 128 / 32 = 4
    // words, one bit for each unit.
    plat_run_pool *p = plat_run_pool_create(100, 50);
    EXPECT_EQ(p->unit_size, 128u);
    EXPECT_EQ(p->units, 128u);
    EXPECT_EQ(p->size2, 64u);
    EXPECT_EQ(p->units2, 128u);
    EXPECT_EQ(p->map_words, 4u);
    EXPECT_EQ(p->next_fit, 0u);
    EXPECT_EQ(p->base, 0u);
    EXPECT_EQ(plat_run_pool_free_units(p), 128u);
    for (uint32_t u = 0; u < 128; u++)
        EXPECT_EQ(p->run_len[u], 0) << u;
}

TEST_F(PlatRunPool, ThreeHundredBytesTakeThreeUnitsAndFreeingGivesThemBack)
{
    plat_run_pool *p = plat_run_pool_create(32, 0);
    // 300 bytes round up to three units of 128. A set bit in the map means free, so units 0 to 2
    // clear the low three bits, and the next search starts at unit 3.
    uint32_t a = plat_run_pool_alloc(p, 300);
    EXPECT_EQ(a, 0u) << "offset 0 is a run, not a failure";
    EXPECT_EQ(plat_run_pool_free_units(p), 29u);
    EXPECT_EQ(p->run_len[0], 3);
    EXPECT_EQ(p->free_map[0], 0xFFFFFFF8u);
    EXPECT_EQ(p->next_fit, 3u);
    // Only the address is passed; the length of 3 stored for the run's first unit tells how much
    // to give back, and is then cleared.
    plat_run_pool_free(p, a);
    EXPECT_EQ(plat_run_pool_free_units(p), 32u);
    EXPECT_EQ(p->free_map[0], 0xFFFFFFFFu);
    EXPECT_EQ(p->run_len[0], 0);
}

TEST_F(PlatRunPool, SearchStartsAfterTheLastRunAndWrapsOnce)
{
    // With just 32 units the rows can fill the pool completely, which forces the search to wrap.
    plat_run_pool *p = plat_run_pool_create(32, 0);
    /* Each row: bytes to allocate (0: free the address of row `free_row`), and the
     * offset expected. */
    struct row {
        uint32_t bytes;
        int free_row;
        uint32_t want;
    } rows[] = {
        {128, -1, 0},                     /* 0: unit 0 */
        {129, -1, 128},                   /* 1: units 1-2 */
        {0, 0, 0},                        /* free unit 0 */
        {128, -1, 3 * 128},               /* 3: not unit 0: the search goes on from 3 */
        {28 * 128, -1, 4 * 128},          /* 4: units 4-31 */
        {256, -1, PLAT_RUN_POOL_NONE},    /* only unit 0 is free */
        {128, -1, 0},                     /* 6: wraps to unit 0 */
        {0, 1, 0},                        /* free units 1-2 */
        {384, -1, PLAT_RUN_POOL_NONE},    /* two free, three wanted */
        {256, -1, 128},                   /* 9 */
    };
    // Holds one entry for each row, frees included, so that free_row can index it by row number.
    std::vector<uint32_t> got;
    for (const row &r : rows) {
        if (r.bytes == 0) {
            plat_run_pool_free(p, got[r.free_row]);
            // A placeholder that keeps the later entries aligned with their rows.
            got.push_back(0);
            continue;
        }
        got.push_back(plat_run_pool_alloc(p, r.bytes));
        EXPECT_EQ(got.back(), r.want) << "row " << got.size() - 1;
    }
    // The runs held at the end cover unit 0, units 1-2, unit 3 and units 4-31, which is all 32.
    EXPECT_EQ(plat_run_pool_free_units(p), 0u);
}

TEST_F(PlatRunPool, RequestsThatCannotBeARunFail)
{
    // 512 units, so that a request for 256 fails because of the run length limit and not for lack
    // of space.
    plat_run_pool *p = plat_run_pool_create(512, 0);
    struct {
        uint32_t bytes;
        // The last size is a trap for the rounding: adding 127 to 0xFFFFFFFF in 32 bits wraps to
        // 126, which would look like a request for zero units.
        uint32_t want;
    } cases[] = {{0, PLAT_RUN_POOL_NONE},
                 {255 * 128, 0},                  /* the longest run a byte records */
                 {255 * 128 + 1, PLAT_RUN_POOL_NONE},
                 {0xFFFFFFFFu, PLAT_RUN_POOL_NONE}};
    for (const auto &c : cases) {
        uint32_t a = plat_run_pool_alloc(p, c.bytes);
        EXPECT_EQ(a, c.want) << c.bytes;
        // Given back at once, so each case starts with all units free.
        if (a != PLAT_RUN_POOL_NONE)
            plat_run_pool_free(p, a);
    }
    EXPECT_EQ(plat_run_pool_free_units(p), 512u);
    EXPECT_EQ(plat_run_pool_alloc(nullptr, 128), PLAT_RUN_POOL_NONE);
}

TEST_F(PlatRunPool, FreeOfAnAddressThatStartsNoRunChangesNothing)
{
    plat_run_pool *p = plat_run_pool_create(32, 0);
    uint32_t a = plat_run_pool_alloc(p, 3 * 128);
    ASSERT_EQ(a, 0u);
    // In turn: a unit inside the run, an address that is no multiple of 128, a free unit, the
    // first address past the pool, and one far beyond it.
    for (uint32_t bad : {128u, 64u, 5u * 128, 32u * 128, 0xFFFFFF80u})
        plat_run_pool_free(p, bad);
    plat_run_pool_free(nullptr, 0);
    EXPECT_EQ(plat_run_pool_free_units(p), 29u);
    plat_run_pool_free(p, a);
    plat_run_pool_free(p, a); /* twice: the second finds no run */
    EXPECT_EQ(plat_run_pool_free_units(p), 32u);
}

TEST_F(PlatRunPool, ThreadsAllocatingAtOnceNeverShareAUnit)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    plat_run_pool *p = plat_run_pool_create(128, 0);
    // A record kept beside the pool of which thread holds each unit, with -1 for nobody. Atomic,
    // because all threads update it without a lock of their own.
    std::atomic<int> owner[128];
    for (auto &o : owner)
        o = -1;
    std::atomic<uint32_t> clashes{0};
    test_support::task t[kThreads];
    for (int id = 0; id < kThreads; id++) {
        // The thread number is captured by value because the loop changes it; the rest is captured
        // by reference and stays alive until the joins below.
        t[id].start(
            [&, id] {
                std::vector<std::pair<uint32_t, uint32_t>> mine;
                for (int i = 0; i < kRounds; i++) {
                    uint32_t units = 1 + (uint32_t)((i * 7 + id) % 9);
                    // Takes off at most 99 bytes, less than a unit, so the request still rounds up
                    // to the same number of units: 8 units less 1 byte is 1023 bytes, again 8.
                    uint32_t a = plat_run_pool_alloc(p, units * 128 - (uint32_t)(i % 100));
                    if (a != PLAT_RUN_POOL_NONE) {
                        for (uint32_t u = a / 128; u < a / 128 + units; u++) {
                            int expect = -1;
                            // Succeeds only if the unit is marked as nobody's, so a unit handed to
                            // two threads at once counts as a clash.
                            if (!owner[u].compare_exchange_strong(expect, id))
                                clashes.fetch_add(1);
                        }
                        mine.push_back({a, units});
                    }
                    // Keeps up to three runs between rounds so that the threads' runs overlap in
                    // time. When the pool is exhausted, the oldest run goes back to make room.
                    if (mine.size() > 3 || (a == PLAT_RUN_POOL_NONE && !mine.empty())) {
                        auto [fa, fn] = mine.front();
                        mine.erase(mine.begin());
                        // The marks must be cleared before the free. Once freed, the units may go
                        // to another thread at once, and stale marks would count as clashes.
                        for (uint32_t u = fa / 128; u < fa / 128 + fn; u++)
                            owner[u] = -1;
                        plat_run_pool_free(p, fa);
                    }
                }
                // Returns what is still held, so that the final count of 128 shows that no unit
                // was lost.
                for (auto [fa, fn] : mine) {
                    for (uint32_t u = fa / 128; u < fa / 128 + fn; u++)
                        owner[u] = -1;
                    plat_run_pool_free(p, fa);
                }
            },
            "run_pool_user");
    }
    for (auto &x : t)
        x.join();
    EXPECT_EQ(clashes.load(), 0u);
    EXPECT_EQ(plat_run_pool_free_units(p), 128u);
}

}  // namespace
