/*
 * Debug statistics of self-generated frames (error classes, directions,
 * the counting families by frame kind, retry limits, the debug switches)
 * and the release of a PPDU user slot's buffers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/mem/pool_mgr_api.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_pdev.h"
#include "wal/wal_tx_selfgen_dbg.h"

namespace {

class SelfgenDbg : public ::testing::Test {
protected:
    wal_pdev pdev{};
    whal_dbg_selfgen_block *b = nullptr;
    void SetUp() override
    {
        whal_dbg_selfgen_reset();
        b = whal_dbg_selfgen_block_get(&pdev);
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override { whal_dbg_selfgen_reset(); }
    static whal_selfgen_compl rec(uint8_t status, uint32_t flags = 0, uint8_t tries = 1, uint32_t limit = 0)
    {
        whal_selfgen_compl r{};
        r.status = status;
        r.flags = flags;
        r.tries = tries;
        r.desc_word = (limit & 0x3Fu) << 12;
        return r;
    }
};

TEST(SelfgenDbgClass, TheFirstFlagBitOfTheOrderGivesTheClass)
{
    struct row {
        uint32_t flags;
        int32_t tx, rx;
    };
    const row rows[] = {
        {1u << 5 | 1u << 10, 2, -1}, /* bit 10 before bit 5 */
        {1u << 5 | 1u << 8, 1, -1},  /* bit 8 before bit 5 */
        {1u << 1 | 1u << 15, 5, -1}, /* bit 15 before bit 1 */
        {1u << 1, 7, -1},
        {1u << 16 | 1u << 12, 4, 2}, /* bit 12 first; receive: bit 12 is class 2 */
        {1u << 16, 6, -1},
        {1u << 11 | 1u << 14, 3, 4},
        {1u << 13, -1, 3},
        {1u << 9 | 1u << 11, 3, 0}, /* receive: bit 9 before bit 11 */
        {0, -1, -1},
        {1u << 0 | 1u << 31, -1, -1},
    };
    for (const row &r : rows) {
        EXPECT_EQ(wal_tx_selfgen_err_class(r.flags), r.tx) << std::hex << r.flags;
        EXPECT_EQ(wal_tx_selfgen_rx_err_class(r.flags), r.rx) << std::hex << r.flags;
    }
}

TEST(SelfgenDbgDir, KindsMapToTheirDirections)
{
    struct row {
        std::vector<uint32_t> kinds;
        uint32_t dir;
    };
    const row rows[] = {
        {{0, 1, 2, 3, 4, 5}, 0},
        {{6, 11, 12, 13}, 3},
        {{7, 8, 14, 16, 18, 20, 22}, 1},
        {{9, 10, 15, 17, 19, 21, 23}, 2},
        {{24, 33, 255}, 3},
    };
    for (const row &r : rows)
        for (uint32_t k : r.kinds)
            EXPECT_EQ(whal_dbg_selfgen_dir(k), r.dir) << k;
}

TEST_F(SelfgenDbg, AFailedCompletionWithBitsFiveAndTenCountsAsClassTwo)
{
    const whal_selfgen_compl r = rec(3, 1u << 5 | 1u << 10);
    whal_dbg_selfgen_stats(&pdev, 0, 14, &r); /* direction 1 */
    EXPECT_EQ(b->err[0].status[3], 1u);
    EXPECT_EQ(b->err[0].err_class[2], 1u);
    EXPECT_EQ(b->err[0].err_class[0], 0u);
}

TEST_F(SelfgenDbg, EachKindCountsInItsFamily)
{
    const whal_selfgen_compl r = rec(1, 1u << 8);
    struct bank_row {
        const char *what;
        uint32_t kind, target;
        whal_selfgen_dir_cnt *bank;
        uint32_t dir;
        bool counted;
        bool with_class;
    };
    const bank_row rows[] = {
        {"status family, target 0", 7, 0, b->status, 1, true, false},
        {"status family, target 16", 9, 16, b->status, 2, true, false},
        {"status family, other targets", 0, 3, b->status, 0, false, false},
        {"status ext, flag 0", 8, 0, b->status_ext, 1, true, true},
        {"status ext, flag set", 10, 1, b->status_ext, 2, false, false},
        {"error family", 15, 0, b->err, 2, true, true},
        {"error family skips targets 9 and 10", 14, 9, b->err, 1, false, false},
        {"error ext", 17, 0, b->err_ext, 2, true, true},
        {"counted in place", 18, 0, b->in_place, 1, true, true},
    };
    for (const bank_row &x : rows) {
        whal_dbg_selfgen_reset();
        whal_dbg_selfgen_stats(&pdev, x.target, x.kind, &r);
        const uint32_t d = x.dir != 0 ? x.dir - 1 : 0;
        EXPECT_EQ(x.bank[d].status[1], x.counted ? 1u : 0u) << x.what;
        EXPECT_EQ(x.bank[d].err_class[1], x.counted && x.with_class ? 1u : 0u) << x.what;
    }
    whal_dbg_selfgen_reset();
    whal_selfgen_compl bad = r;
    bad.status = 5;
    for (uint32_t k = 0; k < 40; k++)
        whal_dbg_selfgen_stats(&pdev, 0, k, &bad);
    const auto *raw = reinterpret_cast<const uint8_t *>(b);
    for (size_t i = 0; i < offsetof(whal_dbg_selfgen_block, desc_bins); i++)
        ASSERT_EQ(raw[i], 0u) << "a status past 4 counts nothing, byte " << i;
}

TEST_F(SelfgenDbg, TriesPastTheRetryLimitCount)
{
    struct row {
        uint8_t tries;
        uint32_t limit;
        uint32_t excess;
    };
    const row rows[] = {{4, 3, 1}, {3, 3, 0}, {60, 0, 0}, {64, 63, 1}};
    for (const row &r : rows) {
        whal_dbg_selfgen_reset();
        const whal_selfgen_compl c = rec(0, 0, r.tries, r.limit);
        whal_dbg_selfgen_stats(&pdev, 0, 16, &c);
        whal_dbg_selfgen_stats(&pdev, 0, 22, &c);
        EXPECT_EQ(b->err_ext[0].retry_excess, r.excess) << (int)r.tries << "/" << r.limit;
        EXPECT_EQ(b->in_place[0].retry_excess, r.excess) << (int)r.tries << "/" << r.limit;
    }
}

TEST_F(SelfgenDbg, DescriptorCountKindsBinTheirFieldByBank)
{
    whal_selfgen_compl c = rec(0);
    c.desc_word = 31u << 27;
    whal_dbg_selfgen_stats(&pdev, 1, 30, &c);
    c.desc_word = 3u << 27;
    whal_dbg_selfgen_stats(&pdev, 2, 33, &c);
    EXPECT_EQ(b->desc_bins[0][2][WHAL_SELFGEN_DESC_BINS - 1], 1u) << "values above 8 count as 8";
    EXPECT_EQ(b->desc_bins[1][5][3], 1u);
}

TEST_F(SelfgenDbg, ReceivedKindsCountTheirReceiveErrorClass)
{
    whal_selfgen_compl c = rec(2);
    c.rx_flags = 1u << 13 | 1u << 9;
    whal_dbg_selfgen_stats_rx(&pdev, 19, &c, 0);
    whal_dbg_selfgen_stats_rx(&pdev, 20, &c, 0); /* past the receive kinds */
    EXPECT_EQ(b->rx[1].status[2], 1u);
    EXPECT_EQ(b->rx[1].err_class[3], 1u);
    EXPECT_EQ(b->rx[0].status[2], 0u);
}

TEST_F(SelfgenDbg, TheFailureThresholdRaisesTheFlagOnce)
{
    whal_dbg_selfgen_cfg_get()->fail_threshold = 3;
    const whal_selfgen_compl ok = rec(0), bad = rec(2);
    for (const whal_selfgen_compl *c : {&bad, &ok, &bad})
        whal_dbg_selfgen_stats(&pdev, 0, 18, c);
    EXPECT_EQ(b->fail_flag, 0u);
    whal_dbg_selfgen_stats(&pdev, 0, 19, &bad);
    EXPECT_EQ(b->fail_flag, 1u);
    EXPECT_EQ(b->fail_count, 3u);
}

/* ---- the per-user buffers ------------------------------------------------------------------------ */

TEST(SelfgenUserBufs, ReleaseFreesTheSlotsBuffersAndClearsASavedPointerInsideThem)
{
    constexpr uint32_t kSize = 64;
    wal_test::peer_pools_prepare();
    pool_mgr_set *set = pool_mgr_pool_set_create(kSize, 4, 0, 0, 0);
    ASSERT_NE(set, nullptr);
    std::vector<uint8_t *> e;
    /* Every element taken: only what a release frees is free again. */
    for (uint32_t i = 0; i < 4; i++)
        e.push_back(static_cast<uint8_t *>(pool_mgr_alloc_by_prio(set, 0)));
    for (uint8_t *p : e)
        ASSERT_NE(p, nullptr);
    const uint32_t free0 = set->single != nullptr ? set->single->free_count : 0u;
    struct row {
        const char *what;
        uint32_t elem;   /* the element the saved pointer is taken from */
        uint32_t offset; /* bytes into it */
        bool cleared;
    };
    const row rows[] = {
        {"at the start", 0, 0, true},
        {"at the last byte", 1, kSize - 1, true},
        {"one byte past the element", 1, kSize, false},
        {"inside a buffer the slot does not hold", 2, 8, false},
    };
    for (const row &r : rows) {
        wal_tx_user_bufs slots[2] = {};
        slots[1].count = 2;
        slots[1].idx[0] = (uint8_t)pool_mgr_buf_to_index(set, e[0]);
        slots[1].idx[1] = (uint8_t)pool_mgr_buf_to_index(set, e[1]);
        whal_selfgen_compl c{};
        c.dir = 1;
        c.saved[1] = e[r.elem] + r.offset;
        c.saved[0] = e[0];
        wal_tx_user_bufs_release(set, slots, 2, 1, &c);
        EXPECT_EQ(c.saved[1] == nullptr, r.cleared) << r.what;
        EXPECT_EQ(c.saved[0], e[0]) << "the other direction's pointer stays";
        EXPECT_EQ(slots[1].count, 0u);
        if (set->single != nullptr)
            EXPECT_EQ(set->single->free_count, free0 + 2u) << r.what;
        /* Take the two elements back for the next row. */
        uint8_t *a = static_cast<uint8_t *>(pool_mgr_alloc_by_prio(set, 0));
        uint8_t *b2 = static_cast<uint8_t *>(pool_mgr_alloc_by_prio(set, 0));
        ASSERT_TRUE((a == e[0] && b2 == e[1]) || (a == e[1] && b2 == e[0]));
    }
    /* A slot without buffers, a user past the slots and no record. */
    wal_tx_user_bufs slots[1] = {};
    slots[0].idx[0] = (uint8_t)pool_mgr_buf_to_index(set, e[0]);
    wal_tx_user_bufs_release(set, slots, 1, 0, nullptr);
    wal_tx_user_bufs_release(set, slots, 1, 1, nullptr);
    if (set->single != nullptr)
        EXPECT_EQ(set->single->free_count, free0);
}

}  // namespace
