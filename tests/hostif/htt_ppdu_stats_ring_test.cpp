/*
 * The PPDU-statistics copy rings: 16-byte entries the transmit path
 * reserves and commits towards the host.  The ring is marked full when
 * the last free entry is taken, and the mark clears (a recovery) only
 * once more than one entry is free again.  The host side is played by
 * reading the ring's committed entries.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hostif/htt/wal_htt_ppdu_stats.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/util/ring_if.h"

namespace {

/* One arena for the whole run: rings of earlier tests stay where they are. */
alignas(64) uint8_t g_arena[8192];
bool g_arena_set;

class CopyRing : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_arena_set)
            cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        g_arena_set = true;
        ring_if_params p{};
        p.entry_size = 16;
        p.entries = 4;
        p.arena = CMNOS_ALLOCRAM_SOC_ARENA;
        ring_ = ring_if_init(&p);
        htt_ppdu_stats_ring_attach(kId, ring_);
    }
    void TearDown() override { htt_ppdu_stats_ring_attach(kId, nullptr); }
    bool put(uint32_t v)
    {
        uint8_t *e = htt_ppdu_stats_ring_reserve(kId);
        if (e == nullptr)
            return false;
        memset(e, 0, 16);
        memcpy(e, &v, 4);
        htt_ppdu_stats_ring_commit(kId);
        return true;
    }
    /* The host takes one committed entry. */
    uint32_t take()
    {
        uint32_t n = 1;
        auto *e = static_cast<const uint8_t *>(ring_if_peek(ring_, &n));
        if (e == nullptr || n == 0)
            return 0xFFFFFFFFu;
        uint32_t v;
        memcpy(&v, e, 4);
        ring_if_advance(ring_, 1, 0);
        return v;
    }
    static constexpr uint32_t kId = 1;
    ring_if *ring_ = nullptr;
};

TEST_F(CopyRing, TheLastFreeEntryMarksTheRingFullAndTwoFreeEntriesClearIt)
{
    uint32_t full = 0, rec = 0;
    const uint32_t room = ring_if_num_free(ring_);
    ASSERT_GE(room, 3u);
    for (uint32_t i = 0; i + 1 < room; i++) {
        ASSERT_TRUE(put(10 + i));
        EXPECT_EQ(htt_ppdu_stats_ring_full(kId), 0u) << i;
    }
    ASSERT_TRUE(put(99)); /* the last free entry */
    EXPECT_NE(htt_ppdu_stats_ring_full(kId), 0u);
    EXPECT_FALSE(put(100));
    htt_ppdu_stats_ring_counts(kId, &full, &rec);
    EXPECT_EQ(full, 2u);
    EXPECT_EQ(rec, 0u);
    /* The host reads in order what was committed; one free entry keeps the mark. */
    EXPECT_EQ(take(), 10u);
    EXPECT_NE(htt_ppdu_stats_ring_full(kId), 0u);
    EXPECT_EQ(take(), 11u);
    EXPECT_EQ(htt_ppdu_stats_ring_full(kId), 0u);
    htt_ppdu_stats_ring_counts(kId, &full, &rec);
    EXPECT_EQ(rec, 1u);
    EXPECT_TRUE(put(7));
}

TEST_F(CopyRing, AnUnknownOrForgottenRingTakesNothing)
{
    EXPECT_EQ(htt_ppdu_stats_ring_reserve(HTT_PPDU_STATS_COPY_RINGS), nullptr);
    EXPECT_EQ(htt_ppdu_stats_ring_full(HTT_PPDU_STATS_COPY_RINGS), 0u);
    htt_ppdu_stats_ring_commit(HTT_PPDU_STATS_COPY_RINGS);
    htt_ppdu_stats_ring_attach(kId, nullptr);
    EXPECT_EQ(htt_ppdu_stats_ring_reserve(kId), nullptr);
    EXPECT_EQ(htt_ppdu_stats_ring_full(kId), 0u);
}

}  // namespace
