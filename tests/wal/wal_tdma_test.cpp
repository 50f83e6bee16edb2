/*
 * TDMA schedules of a pdev: the table's limit of 10, duplicate ids and
 * an interval of 0 refused, slots ordered by start (equal starts in
 * arrival order), gap slots between EDCA slots 201 µs or more apart, the
 * catch-up of a start in the past by whole intervals, and a repeat count
 * that ends the schedule after its last occurrence.  Schedules are added
 * on a WLAN thread, which owns the slot timer; the slot timer's runs are
 * called with explicit TSF values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/log/wlan_log_mem.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/timer_thread.h"
#include "tests/support/wal_local_composite_call_double.h"
#include "wal/wal_dev.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_tdma.h"

namespace {

using namespace conn_pause_test;

class Tdma : public ConnPause {
protected:
    /* The slot timer does not run by itself: the clock stands still. */
    void SetUp() override
    {
        kora_sim::set_virtual_clock(true);
        ConnPause::SetUp();
    }
    /* A WLAN thread with a timer list: it owns the slot timer. */
    timer_thread_support::timer_thread tt{9};
    void on_owner(const std::function<void()> &fn) { tt.run(fn); }
    void TearDown() override
    {
        on_owner([&] { wal_tdma_reset(pdev); });
        ConnPause::TearDown();
    }
    wal_tdma_sched *add(uint32_t edca, uint8_t id, uint64_t start, uint32_t repeat, uint32_t dur, uint32_t ivl,
                        uint64_t now = 0)
    {
        wal_tdma_sched *e = nullptr;
        on_owner([&] { e = wal_tdma_schedule_add_at(pdev, edca, id, start, repeat, dur, ivl, nullptr, now); });
        return e;
    }
    /* The list as [start, end, gap] triples. */
    std::vector<std::vector<uint64_t>> slots()
    {
        std::vector<std::vector<uint64_t>> v;
        for (const wal_tdma_slot *s = wal_tdma_list_get(pdev)->head; s != nullptr; s = s->next)
            v.push_back({s->start, s->end, s->kind == WAL_TDMA_SLOT_GAP ? 1u : 0u});
        return v;
    }
    static uint32_t log_count(uint32_t from, const char *fmt)
    {
        uint32_t n = 0;
        for (uint32_t i = from; i < wlan_log_mem_written(); i++) {
            wlan_log_mem_rec r;
            if (wlan_log_mem_read(i, &r) && std::string(wlan_log_desc_at(r.desc_index)->fmt) == fmt)
                n++;
        }
        return n;
    }
};

TEST_F(Tdma, AnEleventhScheduleIsRefusedAndSoAreDuplicatesAndIntervalZero)
{
    for (uint8_t id = 0; id < 10; id++)
        ASSERT_NE(add(0, id, 100000u + id * 10000u, 0, 1, 100), nullptr) << (int)id;
    const uint32_t from = wlan_log_mem_written();
    EXPECT_EQ(add(0, 10, 500000, 0, 1, 100), nullptr);
    EXPECT_EQ(log_count(from, "TDMA: Cannot add beyond a maximum of 10 active schedules"), 1u);
    EXPECT_EQ(add(0, 3, 500000, 0, 1, 100), nullptr);
    EXPECT_EQ(log_count(from, "TDMA: Updating an existing schedule, ID: %d, is not supported"), 1u);
    on_owner([&] { wal_tdma_reset(pdev); });
    EXPECT_EQ(add(0, 1, 500000, 0, 1, 0), nullptr) << "an interval of 0 is refused";
    EXPECT_EQ(wal_tdma_list_get(pdev)->cnt.added, 0u);
}

TEST_F(Tdma, EdcaSlotsGetAGapSlotOnlyWhenTheyAreFarEnoughApart)
{
    /* [1000, 3000] and [4000, 5000], interval 10 ms: a gap [3100, 3900]
     * between them and one after the second up to 11000. */
    ASSERT_NE(add(0, 1, 1000, 0, 2, 10), nullptr);
    ASSERT_NE(add(0, 2, 4000, 0, 1, 10), nullptr);
    EXPECT_EQ(slots().size(), 2u) << "plain schedules get no gaps";
    on_owner([&] { wal_tdma_reset(pdev); });
    ASSERT_NE(add(1, 1, 1000, 0, 2, 10), nullptr);
    ASSERT_NE(add(1, 2, 4000, 0, 1, 10), nullptr);
    EXPECT_EQ(
        slots(),
        (std::vector<std::vector<uint64_t>>{{1000, 3000, 0}, {3100, 3900, 1}, {4000, 5000, 0}, {5100, 10900, 1}}));
    on_owner([&] { wal_tdma_reset(pdev); });
    /* [1000, 3000] and [3150, 5000]: 150 µs is under 201, no gap. */
    ASSERT_NE(add(1, 1, 1000, 0, 2, 10), nullptr);
    wal_tdma_sched *b = add(1, 2, 3150, 0, 1, 10);
    ASSERT_NE(b, nullptr);
    b->slot->end = 5000;
    on_owner([&] { wal_tdma_slot_timer_run(pdev, 0); });
    const auto v = slots();
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(v[0], (std::vector<uint64_t>{1000, 3000, 0}));
    EXPECT_EQ(v[1], (std::vector<uint64_t>{3150, 5000, 0}));
}

TEST_F(Tdma, ASlotStartingWithAnotherIsLinkedAfterItAndPastStartsCatchUp)
{
    wal_tdma_sched *a = add(0, 1, 2000, 0, 1, 10);
    wal_tdma_sched *b = add(0, 2, 2000, 0, 1, 10);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const wal_tdma_list *l = wal_tdma_list_get(pdev);
    EXPECT_EQ(l->head, a->slot);
    EXPECT_EQ(l->head->next, b->slot);
    /* A start 25 ms in the past with a 10 ms interval moves to the first
     * occurrence after now. */
    wal_tdma_sched *c = add(0, 3, 5000, 0, 1, 10, 30000);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->start, 35000u);
    EXPECT_EQ(c->slot->start, 35000u);
}

TEST_F(Tdma, ARepeatCountOfThreeEndsAfterTheThirdOccurrence)
{
    wal_tdma_sched *e = add(0, 7, 10000, 3, 2, 10);
    ASSERT_NE(e, nullptr);
    const wal_tdma_list *l = wal_tdma_list_get(pdev);
    for (uint64_t occ = 0; occ < 3; occ++) {
        const uint64_t at = 10000 + occ * 10000;
        on_owner([&] { wal_tdma_slot_timer_run(pdev, at - 1); });
        EXPECT_EQ(l->cnt.switches, occ) << "not before its start";
        on_owner([&] { wal_tdma_slot_timer_run(pdev, at); });
        EXPECT_EQ(l->cnt.switches, occ + 1);
    }
    EXPECT_EQ(l->head, nullptr) << "the slot ended";
    EXPECT_EQ(e->start, 0u) << "and its table entry is free";
    EXPECT_EQ(l->active, 0u);
    on_owner([&] { wal_tdma_slot_timer_run(pdev, 50000); });
    EXPECT_EQ(l->cnt.switches, 3u);
}

/* The alternation: the enable queues a switch to transmit a receive
 * period after now; each completion queues the next switch a guard plus
 * the period after the last one, receive and transmit in turn, while
 * bit 19 of the WAL-wide flags is set.  A single switch uses the 200 µs
 * guard and a stop request ends it in state 3. */
TEST_F(Tdma, TheAlternationQueuesEachSwitchAGuardAndAPeriodAfterTheLast)
{
    wal_local_composite_asked *rec = wal_local_composite_asked_get();
    auto last = [&] {
        wal_tdma_switch_params p = {};
        memcpy(&p, rec->last.params, sizeof(p));
        return p;
    };
    const uint64_t now = wal_pdev_get_global_tsf64(pdev);
    uint32_t st = 1;
    on_owner([&] { st = wal_tdma_txrx_start(pdev, 0, 30, 20, 50); });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(rec->sent, 0u) << "without enable only the values are kept";
    EXPECT_EQ(wal_tdma_flags() & WAL_TDMA_WAL_FLAG, 0u);
    const uint32_t from = wlan_log_mem_written();
    on_owner([&] { st = wal_tdma_txrx_start(pdev, 1, 30, 20, 50); });
    ASSERT_EQ(rec->sent, 1u);
    EXPECT_EQ(rec->last.kind, WAL_LOCAL_COMPOSITE_SEQ_TDMA_TXRX_SWITCH);
    EXPECT_EQ(rec->last.ctx, pdev);
    EXPECT_EQ(last().flags, WAL_TDMA_SWITCH_TO_TX);
    EXPECT_GE(last().at, now + 20000);
    EXPECT_NE(wal_tdma_flags() & WAL_TDMA_WAL_FLAG, 0u);
    uint64_t t = last().at;

    /* Switched to transmit: the switch to receive a guard and 30 ms on. */
    on_owner([&] { rec->last.completion(rec->last.ctx, WAL_TDMA_SWITCH_TO_TX); });
    EXPECT_EQ(wal_tdma_list_get(pdev)->txrx.state, WAL_TDMA_STATE_TX);
    EXPECT_EQ(last().flags, WAL_TDMA_SWITCH_TO_RX);
    EXPECT_EQ(last().at, t + 50 + 30000);
    t = last().at;
    /* Switched to receive: the switch to transmit 20 ms on. */
    on_owner([&] { rec->last.completion(rec->last.ctx, WAL_TDMA_SWITCH_TO_RX); });
    EXPECT_EQ(wal_tdma_list_get(pdev)->txrx.state, WAL_TDMA_STATE_RX);
    EXPECT_EQ(last().flags, WAL_TDMA_SWITCH_TO_TX);
    EXPECT_EQ(last().at, t + 50 + 20000);
    EXPECT_EQ(rec->sent, 3u);
    EXPECT_EQ(log_count(from, "TDMA : Queueing a switch to TX at 0x%llx"), 1u);
    EXPECT_EQ(log_count(from, "TDMA : Switched to TX. Queueing a switch to RX at 0x%llx"), 1u);
    EXPECT_EQ(log_count(from, "TDMA : Switched to RX. Queueing a switch to TX at 0x%llx"), 1u);

    /* A single switch to transmit, then one that the stop ends in state 3. */
    on_owner([&] { st = wal_tdma_single_switch(pdev, WAL_TDMA_STATE_TX, 5); });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(wal_tdma_list_get(pdev)->txrx.guard_us, WAL_TDMA_SINGLE_GUARD_US);
    on_owner([&] { rec->last.completion(rec->last.ctx, last().flags); });
    EXPECT_EQ(wal_tdma_list_get(pdev)->txrx.state, WAL_TDMA_STATE_TX);
    on_owner([&] {
        (void)wal_tdma_single_switch(pdev, WAL_TDMA_STATE_RX, 5);
        wal_tdma_stop_request(pdev);
        rec->last.completion(rec->last.ctx, last().flags);
    });
    EXPECT_EQ(wal_tdma_list_get(pdev)->txrx.state, WAL_TDMA_STATE_NONE);
    EXPECT_EQ(wal_tdma_list_get(pdev)->txrx.stop, 0u);
    EXPECT_EQ(log_count(from, "TDMA : Switched to NOTXRX."), 1u);
    /* Kinds outside 1-3 and a refused queueing. */
    on_owner([&] { st = wal_tdma_single_switch(pdev, 4, 5); });
    EXPECT_EQ(st, 3u);
    rec->refuse_next = 1;
    on_owner([&] { st = wal_tdma_single_switch(pdev, WAL_TDMA_STATE_TX, 5); });
    EXPECT_EQ(st, 2u);
    on_owner([&] { wal_tdma_reset(pdev); });
    EXPECT_EQ(wal_tdma_flags() & WAL_TDMA_WAL_FLAG, 0u);
}

}  // namespace
