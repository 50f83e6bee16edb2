/*
 * Leaf helpers of the common OS layer: cache maintenance on line-widened
 * ranges (read back from the RTOS stand-in's cache record), short delays
 * against long sleeps (on the virtual clock, with the timer client's driver
 * calls as the witness of a sleep), bit searches, the mutex-synchronising
 * signal handler, and the request callback's refusal of unknown
 * connections.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/timer/timer_client.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_bits.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_sync.h"
#include "platform/service/zeph_platform.h"
#include "rootpd/timers.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kSetMethod = 273; /* the timer driver's "set" */

/* ---- cache maintenance ---------------------------------------------------------- */

alignas(64) uint8_t g_lines[256];

uint32_t addr_of(const void *p) { return (uint32_t)(uintptr_t)p; }

/* Cache operations logged on g_lines since the last clear. */
std::vector<kora_sim::cache_op> ops_on_lines()
{
    // The log is shared by the whole process, so operations that start outside g_lines are left
    // out and cannot upset the counts.
    std::vector<kora_sim::cache_op> out;
    for (const kora_sim::cache_op &op : kora_sim::cache_log())
        if (op.addr >= addr_of(g_lines) && op.addr < addr_of(g_lines) + sizeof(g_lines))
            out.push_back(op);
    return out;
}

// offset and length describe the range handed in, and the want fields the widened range, with its
// start relative to g_lines and its length in cache lines.
struct CacheCase {
    uint32_t offset, length;
    uint32_t want_start_off, want_lines; /* want_lines 0: nothing is done */
};

class CmnosCache : public ::testing::TestWithParam<CacheCase> {};

TEST_P(CmnosCache, EachOperationWorksOnTheWholeLinesTheRangeTouches)
{
    const CacheCase c = GetParam();
    const void *p = g_lines + c.offset;
    struct {
        int op;
        // The three functions are called through one pointer type. The clean function returns a
        // value, so a captureless lambda drops it to fit.
        void (*call)(const void *, uint32_t);
    } calls[] = {
        {KORA_CACHE_CLEAN, [](const void *a, uint32_t n) { (void)cmnos_cache_clean_range(a, n); }},
        {KORA_CACHE_FLUSH, cmnos_cache_flush_inval_range},
        {KORA_CACHE_INVALIDATE, cmnos_cache_inval_range},
    };
    for (const auto &k : calls) {
        // Clearing before the call makes ops[0] the work of this operation and not of the one
        // before.
        kora_sim::cache_log_clear();
        k.call(p, c.length);
        auto ops = ops_on_lines();
        if (c.want_lines == 0) {
            EXPECT_TRUE(ops.empty()) << "op " << k.op;
            continue;
        }
        // A range over several lines has to appear as one logged operation of the full widened
        // size, not as one per line.
        ASSERT_EQ(ops.size(), 1u) << "op " << k.op;
        EXPECT_EQ(ops[0].op, k.op);
        EXPECT_EQ(ops[0].addr, addr_of(g_lines) + c.want_start_off) << "op " << k.op;
        EXPECT_EQ(ops[0].size, c.want_lines * CMNOS_CACHE_LINE) << "op " << k.op;
    }
    // Clean also returns the start address rounded down to a line, and does so even when the
    // length is 0 and nothing is cleaned: offset 0x1F gives the start of g_lines.
    EXPECT_EQ(cmnos_cache_clean_range(p, c.length), addr_of(g_lines) + c.want_start_off);
}

// With 32-byte lines, offset 0x1F and length 2 touch bytes 0x1F and 0x20, hence two lines. Offset
// 0x3F and length 65 run up to 0x7F and touch the lines at 0x20, 0x40 and 0x60, hence three lines
// from 0x20.
INSTANTIATE_TEST_SUITE_P(Ranges, CmnosCache,
                         ::testing::Values(CacheCase{0x1F, 1, 0x00, 1}, CacheCase{0x1F, 2, 0x00, 2},
                                           CacheCase{0x20, 32, 0x20, 1}, CacheCase{0x21, 32, 0x20, 2},
                                           CacheCase{0x00, 33, 0x00, 2}, CacheCase{0x3F, 65, 0x20, 3},
                                           CacheCase{0x00, 0, 0x00, 0}, CacheCase{0x1F, 0, 0x00, 0}));

/* ---- delays ------------------------------------------------------------------------ */

/* The sleeps that went through the timer client: the microseconds of each
 * "set" in T_USEC. */
std::vector<uint64_t> usec_sets()
{
    // Reads the driver log and keeps the "set" calls of six words whose last word is T_USEC. The
    // time is split over two words, the high half in words[1] and the low half in words[2].
    std::vector<uint64_t> out;
    for (const rootpd_timers_call &c : rootpd_timers_log())
        if (c.method == kSetMethod && c.words.size() == 6 && c.words[5] == T_USEC)
            out.push_back(((uint64_t)c.words[1] << 32) | c.words[2]);
    return out;
}

class CmnosDelay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock mode is global, so the earlier mode is kept and TearDown puts it back.
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        timer_client_user_init();
        // Cleared after the client's init, so that driver calls made by the init are not taken for
        // sleeps.
        rootpd_timers_log_clear();
    }
    void TearDown() override { kora_sim::set_virtual_clock(was_virtual_); }

    /* Runs fn on a thread of its own; it must block (no driver call seen
     * yet counts as not yet asleep) until the clock moves us on. */
    void expect_sleeps(const std::function<void()> &fn, uint64_t us)
    {
        volatile bool back = false;
        test_support::task t;
        t.start([&] {
            fn();
            __atomic_store_n(&back, true, __ATOMIC_RELEASE);
        });
        // Waits up to about five seconds of real time for the other thread to reach the driver.
        // Virtual time has to stand still meanwhile, or the sleep could end before it is checked.
        for (int i = 0; i < 5000 && usec_sets().empty(); i++)
            test_support::real_sleep_ms(1);
        ASSERT_EQ(usec_sets(), std::vector<uint64_t>{us});
        // The clock has not moved since the sleep was set, so a return at this point would mean
        // that fn did not block.
        EXPECT_FALSE(__atomic_load_n(&back, __ATOMIC_ACQUIRE)) << "returned before its time";
        // Moves the clock by exactly the requested time, which has to be enough to let fn return.
        // If it were not, the join below would not finish.
        kora_sim::advance_ticks(kora_us_to_ticks(us));
        t.join();
        EXPECT_TRUE(back);
    }

private:
    bool was_virtual_ = false;
};

// want_us differs from us for negative lengths, which count as no delay.
struct BusyCase {
    int32_t us;
    uint64_t want_us;
};

class CmnosDelayBusy : public CmnosDelay, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(CmnosDelayBusy, AtMost200UsBusyWaitsWithoutTheTimerClient)
{
    const BusyCase c = GetParam();
    uint64_t t0 = kora_timer_get_ticks();
    cmnos_delay_us(c.us);
    /* On the virtual clock a busy-wait moves the clock by exactly its length. */
    EXPECT_EQ(kora_timer_get_ticks() - t0, kora_us_to_ticks(c.want_us));
    // An empty list proves that the delay did not go through the timer client.
    EXPECT_TRUE(usec_sets().empty());
}

// 200 is the longest delay that still busy-waits, and 201 is tested below as a sleep. INT32_MIN is
// the most negative input and has to give 0 like -5, not a huge wait after conversion to unsigned.
INSTANTIATE_TEST_SUITE_P(Lengths, CmnosDelayBusy,
                         ::testing::Values(BusyCase{200, 200}, BusyCase{1, 1}, BusyCase{0, 0}, BusyCase{-5, 0},
                                           BusyCase{INT32_MIN, 0}));

TEST_F(CmnosDelay, Above200UsSleepsThroughTheTimerClient)
{
    expect_sleeps([] { cmnos_delay_us(201); }, 201);
}

TEST_F(CmnosDelay, SleepAlwaysGoesThroughTheTimerClient)
{
    // cmnos_delay_us would busy-wait for 50 us, so the "set" seen here shows that cmnos_sleep_us
    // has no short path.
    expect_sleeps([] { cmnos_sleep_us(50); }, 50);
}

/* ---- bit searches -------------------------------------------------------------------- */

struct NthCase {
    // lo and hi are the two halves of a 64-bit map, n counts from 1, and want is the bit's index
    // plus one. That leaves 0 free to mean "no such bit".
    uint32_t lo, hi, n, want;
};

class CmnosNthSet : public ::testing::TestWithParam<NthCase> {};

TEST_P(CmnosNthSet, GivesOnePastTheNthSetBit)
{
    const NthCase c = GetParam();
    EXPECT_EQ(cmnos_bitmap_nth_set_end(c.lo, c.hi, c.n), c.want);
}

// 0xB has bits 0, 1 and 3 set, so n of 1, 2 and 3 gives 1, 2 and 4, while n of 4 or 0 gives 0.
// With 0xC0000000 below 0x3 the set bits are 30 to 33, and the third is bit 32 of the pair, giving
// 33.
INSTANTIATE_TEST_SUITE_P(
    Maps, CmnosNthSet,
    ::testing::Values(NthCase{0xB, 0, 1, 1}, NthCase{0xB, 0, 2, 2}, NthCase{0xB, 0, 3, 4}, NthCase{0xB, 0, 4, 0},
                      NthCase{0xB, 0, 0, 0}, NthCase{0, 0, 1, 0},
                      /* runs that cross into the high word */
                      NthCase{0xC0000000u, 0x3u, 3, 33}, NthCase{0xC0000000u, 0x3u, 4, 34},
                      NthCase{0, 0x80000000u, 1, 64}, NthCase{0xFFFFFFFFu, 0xFFFFFFFFu, 64, 64},
                      NthCase{0xFFFFFFFFu, 0xFFFFFFFFu, 65, 0}, NthCase{0xFFFFFFFFu, 0xFFFFFFFFu, 33, 33},
                      NthCase{0x80000001u, 0x1u, 3, 33}));

TEST(CmnosBits, NthSetAgreesWithABitByBitWalk)
{
    uint64_t maps[] = {0x0123456789ABCDEFull, 0xF0F0F0F00F0F0F0Full, 0x8000000000000001ull, 0x00FFFF0000FFFF00ull};
    for (uint64_t m : maps) {
        // Counts the set bits met so far, which makes it the n of the current bit. For
        // 0x8000000000000001 the walk expects 1 for n = 1 and 64 for n = 2.
        uint32_t seen = 0;
        for (uint32_t bit = 0; bit < 64; bit++) {
            if (!((m >> bit) & 1))
                continue;
            seen++;
            EXPECT_EQ(cmnos_bitmap_nth_set_end((uint32_t)m, (uint32_t)(m >> 32), seen), bit + 1)
                << std::hex << m << " n=" << seen;
        }
        // After the walk seen is the number of set bits, so asking for one more has to give 0.
        EXPECT_EQ(cmnos_bitmap_nth_set_end((uint32_t)m, (uint32_t)(m >> 32), seen + 1), 0u);
    }
}

// For zero the answer is the width, 32 or 64, which can't be confused with a bit index.
TEST(CmnosBits, LowestSetBitAndItsAnswerForZero)
{
    struct {
        uint64_t v;
        uint32_t want32, want64;
    } cases[] = {{0, 32, 64}, {1, 0, 0}, {0x80000000u, 31, 31}, {0x100000000ull, 32, 32},
                 {0x8000000000000000ull, 32, 63}, {0x50, 4, 4}};
    for (const auto &c : cases) {
        // The cast drops the high word, so 0x100000000 is zero to the 32-bit search and gives 32
        // as its "none" answer. The 64-bit search also gives 32, there as the index of the bit.
        EXPECT_EQ(cmnos_lowest_set_bit((uint32_t)c.v), c.want32) << std::hex << c.v;
        EXPECT_EQ(cmnos_lowest_set_bit64(c.v), c.want64) << std::hex << c.v;
    }
}

/* ---- the synchronising signal handler --------------------------------------------- */

TEST(CmnosSyncSignal, WaitsForTheMutexHolderThenReturnsZero)
{
    kora_mutex_t m;
    kora_mutex_init(&m);
    kora_mutex_lock(&m);
    // Starts nonzero so that the 0 checked at the end has to come from the handler.
    volatile uint32_t result = 7;
    volatile bool back = false;
    test_support::task t;
    t.start([&] {
        result = cmnos_sync_signal_hdlr(&m);
        __atomic_store_n(&back, true, __ATOMIC_RELEASE);
    });
    // Gives the thread real time to run past the lock if it were going to. A slow start can't make
    // the next check fail, as the mutex is still held.
    test_support::real_sleep_ms(20);
    EXPECT_FALSE(__atomic_load_n(&back, __ATOMIC_ACQUIRE)) << "ran past a held mutex";
    kora_mutex_unlock(&m);
    t.join();
    EXPECT_TRUE(back);
    EXPECT_EQ(result, 0u);
    /* It let the mutex go again. */
    EXPECT_EQ(kora_mutex_try_lock(&m), KORA_EOK);
    kora_mutex_unlock(&m);
    // A null argument is accepted: there is nothing to wait for, and the answer is 0 as well.
    EXPECT_EQ(cmnos_sync_signal_hdlr(nullptr), 0u);
}

/* ---- the firmware service's request callback ------------------------------------------ */

TEST(WlfwProcessReqCb, UnknownOrNullConnectionIsRefusedWithResult3AndAHistoryEntry)
{
    // The address of a local that was never registered stands for an unknown connection.
    int unknown = 0;
    uint32_t msg_id = 0x10024; /* only the low 16 bits are kept */
    for (void *conn : {(void *)nullptr, (void *)&unknown}) {
        EXPECT_EQ(wlfw_process_req_cb(conn, 0, msg_id, nullptr, 0, nullptr), 3);
        uint8_t next = 0;
        const zeph_event_hist_ent *h = zeph_event_history(&next);
        // next is the position to be written next, so the newest entry is the one before it.
        // Adding the length first keeps the sum from going below zero: next 0 gives the last
        // entry.
        const zeph_event_hist_ent &e = h[(next + ZEPH_EVENT_HISTORY_LEN - 1) % ZEPH_EVENT_HISTORY_LEN];
        EXPECT_EQ(e.msg_id, 0x0024);
        EXPECT_EQ(e.event, ZEPH_HIST_REQ_IN);
        // The history holds 8 while the caller gets 3, so the two results must not be taken for
        // one value.
        EXPECT_EQ(e.result, 8);
    }
}

}  // namespace
