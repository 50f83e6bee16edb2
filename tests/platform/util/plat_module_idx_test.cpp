/*
 * Module index map: the preassigned rows, first-come assignment of the rest,
 * and many kora threads asking for the same new modules at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/util/plat_module_idx.h"
#include "platform/util/plat_module_idx_testing.h"
#include "tests/platform/util/util_arena_test_util.h"
#include "tests/support/test_support.h"

namespace {

util_test::soc_arena<4096> g_arena;

class PlatModuleIdx : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_arena.take(8);
        plat_module_idx_reset();
    }
    void TearDown() override { plat_module_idx_reset(); }
};

TEST_F(PlatModuleIdx, InitCreatesTheMapWithTheTwentyFixedIndexes)
{
    EXPECT_EQ(plat_module_idx_map_get(), nullptr);
    plat_module_idx_init();
    const plat_module_idx_map *m = plat_module_idx_map_get();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->next_free, 20);
    EXPECT_EQ(m->count, 151);
    const uint8_t fixed[][2] = {{6, 0},   {8, 1},   {11, 2},  {12, 3},  {13, 4},  {16, 5},   {17, 6},
                                {32, 7},  {33, 8},  {7, 9},   {20, 10}, {42, 11}, {68, 12},  {19, 13},
                                {87, 14}, {88, 15}, {90, 16}, {100, 17}, {103, 18}, {114, 19}};
    std::set<uint32_t> fixed_mods;
    for (const auto &f : fixed) {
        EXPECT_EQ(m->idx[f[0]], f[1]) << "module " << (int)f[0];
        fixed_mods.insert(f[0]);
    }
    for (uint32_t mod = 0; mod < 151; mod++) {
        if (!fixed_mods.count(mod)) {
            EXPECT_EQ(m->idx[mod], 0xFF) << "module " << mod;
        }
    }
    plat_module_idx_init();
    EXPECT_EQ(plat_module_idx_map_get(), m) << "created once";
}

TEST_F(PlatModuleIdx, NewModulesTakeTheNextFreeIndexOnceAndKeepIt)
{
    struct {
        uint32_t module;
        uint8_t want;
    } steps[] = {{21, 20}, {22, 21}, {21, 20}, {6, 0}, {114, 19}, {150, 22}, {0, 23}, {22, 21},
                 {151, 0xFF}, {1000, 0xFF}};
    for (const auto &s : steps)
        EXPECT_EQ(plat_module_idx_get(s.module), s.want) << "module " << s.module;
    EXPECT_EQ(plat_module_idx_map_get()->next_free, 24);
}

TEST_F(PlatModuleIdx, SetStoresTheIndexGiven)
{
    plat_module_idx_set(40, 77);
    plat_module_idx_set(6, 3);
    plat_module_idx_set(151, 5); /* ignored */
    EXPECT_EQ(plat_module_idx_get(40), 77);
    EXPECT_EQ(plat_module_idx_get(6), 3);
    EXPECT_EQ(plat_module_idx_get(41), 20) << "set does not move the next free index";
}

TEST_F(PlatModuleIdx, ThreadsAskingAtOnceAgreeOnEveryIndex)
{
    constexpr int kThreads = 4;
    std::vector<uint8_t> seen[kThreads];
    std::atomic<int> go{0};
    test_support::task t[kThreads];
    for (int id = 0; id < kThreads; id++) {
        t[id].start(
            [&, id] {
                go.fetch_add(1);
                while (go.load() < kThreads)
                    std::this_thread::yield();
                seen[id].assign(151, 0);
                /* Different orders, so that first askers differ. */
                for (uint32_t k = 0; k < 151; k++) {
                    uint32_t mod = id % 2 == 0 ? k : 150 - k;
                    seen[id][mod] = plat_module_idx_get(mod);
                }
            },
            "mod_idx_user");
    }
    for (auto &x : t)
        x.join();
    std::set<uint8_t> distinct;
    for (uint32_t mod = 0; mod < 151; mod++) {
        for (int id = 1; id < kThreads; id++)
            EXPECT_EQ(seen[id][mod], seen[0][mod]) << "module " << mod;
        distinct.insert(seen[0][mod]);
    }
    EXPECT_EQ(distinct.size(), 151u) << "no index given twice";
    EXPECT_EQ(*distinct.rbegin(), 150);
    EXPECT_EQ(plat_module_idx_map_get()->next_free, 151);
}

}  // namespace
