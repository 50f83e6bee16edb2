// The event history recorder: ring behaviour with and without overwrite,
// the statistics of a slot, and the "timers" history a timer run writes.
#include <gtest/gtest.h>

#include <vector>

#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_hist.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"

namespace {

alignas(64) uint8_t g_arena[0x40000];

class CmnosHist : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The arena is handed over afresh for each test, so a history created in one test must not
        // be used in a later one.
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 4, 0);
    }
    // Lists the values from the oldest to the newest: cmnos_hist_index turns the age k into a
    // position in the ring.
    static std::vector<uint64_t> held(const cmnos_hist *h)
    {
        std::vector<uint64_t> v;
        for (uint32_t k = 0; k < cmnos_hist_count(h); k++)
            v.push_back(h->values[cmnos_hist_index(h, k)]);
        return v;
    }
};

// One entry fewer than the size is held, so four entries hold three records. Of the values 1 to 6
// the enabled history keeps the last three. The other one is not enabled, still records, but stops
// when full and keeps the first three.
TEST_F(CmnosHist, FourEntriesHoldThreeRecordsOverwrittenOrKept)
{
    cmnos_hist *over = cmnos_hist_create(4, 0, 0, "over");
    ASSERT_NE(over, nullptr);
    cmnos_hist_enable(over);
    cmnos_hist *keep = cmnos_hist_create(4, 0, 0, "keep");
    ASSERT_NE(keep, nullptr);
    // A new history goes to the head of the list, so the one created last comes first.
    EXPECT_EQ(cmnos_hist_list, keep);
    EXPECT_EQ(keep->next, over);
    for (uint64_t r = 1; r <= 6; r++) {
        cmnos_hist_record(over, 7, 0, r);
        cmnos_hist_record(keep, 7, 0, r);
    }
    EXPECT_EQ(held(over), (std::vector<uint64_t>{4, 5, 6}));
    EXPECT_EQ(over->values[over->oldest], 4u);
    EXPECT_EQ(held(keep), (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(keep->ids[keep->oldest], 7u);
}

TEST_F(CmnosHist, SlotStatistics)
{
    cmnos_hist *h = cmnos_hist_create(8, 0, 2, "stats");
    ASSERT_NE(h, nullptr);
    cmnos_hist_enable(h);
    cmnos_hist_record(h, 1, 1, 100);
    cmnos_hist_record(h, 1, 1, 200);
    const cmnos_hist_stats &s = h->slots[1];
    EXPECT_EQ(s.count, 2u);
    EXPECT_EQ(s.min, 100u);
    EXPECT_EQ(s.max, 200u);
    EXPECT_EQ(s.sum, 300u);
    // 100 squared plus 200 squared is 10000 + 40000.
    EXPECT_EQ(s.sum_sq, 50000u);
    // The first sample becomes the average as it is. Later ones count 51/1024 against 973/1024 for
    // the old average, and 512 rounds to nearest: 108012 / 1024 gives 105.
    EXPECT_EQ(s.avg, (51u * 200 + 973u * 100 + 512) / 1024);
    EXPECT_EQ(h->slots[0].count, 0u);
    // A slot the history does not have records the event and no statistics.
    cmnos_hist_record(h, 1, 2, 5);
    EXPECT_EQ(cmnos_hist_count(h), 3u);
    // Keeping no records: statistics only when asked for every event.
    h->rec_flags |= CMNOS_HIST_REC_NONE;
    cmnos_hist_record(h, 1, 0, 9);
    EXPECT_EQ(h->slots[0].count, 1u);
    // With this flag an event that is not recorded is not counted either, so slot 0 stays at 1
    // below.
    h->stat_flags |= CMNOS_HIST_STAT_RECORDED_ONLY;
    cmnos_hist_record(h, 1, 0, 9);
    EXPECT_EQ(h->slots[0].count, 1u);
    EXPECT_EQ(cmnos_hist_count(h), 3u);
}

void nothing(cmnos_timer *, uint32_t) {}
// Does nothing, so no wake-up is ever scheduled and the test has to call cmnos_timer_run itself.
void wake_at(cmnos_thread_blk *, uint64_t) {}
void stop(cmnos_thread_blk *) {}

TEST_F(CmnosHist, TimerRunsRecordEachExpiryInTheTimersHistory)
{
    cmnos_timer_module_init();
    cmnos_hist *h = cmnos_timer_events;
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->name, "timers");
    EXPECT_EQ(h->entries, 64u);
    EXPECT_EQ(h->n_slots, 4u);
    kora_sim::set_virtual_clock(true);
    cmnos_thread_blk blk{};
    blk.thread_id = 5;
    blk.timers.head = nullptr;
    blk.timers.wake_at = wake_at;
    blk.timers.now = kora_timer_get_ticks;
    blk.timers.stop = stop;
    blk.timers.us_to_ticks = kora_us_to_ticks;
    cmnos_timer a, b;
    cmnos_timer_setfn(&a, nothing, 0);
    cmnos_timer_setfn(&b, nothing, 0);
    cmnos_timer_arm_on(&blk, &a, 100, 0);
    cmnos_timer_arm_on(&blk, &b, 200, 0);
    // 300 us lies past both deadlines, so the single run below expires both timers.
    kora_sim::advance_ticks(kora_us_to_ticks(300));
    cmnos_timer_run(&blk);
    // Switched off before the checks, so that a failed ASSERT can't leave the virtual clock on for
    // later tests.
    kora_sim::set_virtual_clock(false);
    ASSERT_EQ(cmnos_hist_count(h), 2u);
    // Thread 5 gives 5 * 4 = 20, which the mask 0x7C leaves unchanged, and the low bit makes it
    // 21.
    EXPECT_EQ(h->ids[cmnos_hist_index(h, 0)], ((5u * 4) & 0x7C) | 1);
    EXPECT_EQ(h->values[cmnos_hist_index(h, 0)], (uint32_t)(uintptr_t)&a);
    EXPECT_EQ(h->values[cmnos_hist_index(h, 1)], (uint32_t)(uintptr_t)&b);
    EXPECT_EQ(h->slots[1].count, 2u);
    // The history lies in the arena that the next test hands out again, so the global pointer must
    // not outlive this test.
    cmnos_timer_events = nullptr;
}

}  // namespace
