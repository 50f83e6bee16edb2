/*
 * WHAL debug controls: the tracer stop that sends nothing while stopped,
 * the trace configuration table's additions (first masks kept, empty masks
 * and a full table ignored), and the transmit pending check of a
 * completed PPDU against a pending register whose bit the test makes
 * appear at a chosen read (or never), with the abort word, the test byte
 * and the armed panic check (a child that must stop with the record's
 * file and line).
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/timer/timer_client.h"
#include "hw/hw_model.h"
#include "platform/debug/hw_tracer_platform.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/whal_mac_fixture.h"
#include "whal/whal_debug.h"
#include "whal/whal_dev.h"
#include "whal/whal_hwsch.h"

namespace {

using whal_mac_test::MacFixture;
using u32s = std::vector<uint32_t>;

// Resets the trace table before a test, since additions stay in it until a reset. The reset leaves
// a count of 1, with entry 0 taken, so additions land from entry 1 on.
class WhalDebugTrace : public MacFixture {
protected:
    void SetUp() override
    {
        MacFixture::SetUp();
        whal_hw_trace_cfg_reset();
    }
};

/* The tracer words the mailbox got: block number and value of each. */
std::vector<std::pair<uint32_t, uint32_t>> tracer_words()
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    // The block number sits in bits 20 to 25 and the value in the 20 bits below, so 0x00300000
    // decodes to {3, 0}.
    for (uint32_t w : hw_write_log::writes_to(HW_TRACER_MAILBOX))
        out.push_back({(w >> 20) & 0x3Fu, w & 0xFFFFFu});
    return out;
}

TEST_F(WhalDebugTrace, AStartSendsBlockThreeOnceAndAStopBlockTwoTwice)
{
    using words = std::vector<std::pair<uint32_t, uint32_t>>;
    // The start sends its word only from the stopped state, so a tracer left running would make
    // the next check fail for the wrong reason.
    ASSERT_EQ(whal_hw_trace_state(), 0u);
    whal_hw_trace_start();
    whal_hw_trace_start();
    EXPECT_EQ(tracer_words(), (words{{3, 0}})) << "a second start while running sends nothing";
    EXPECT_EQ(whal_hw_trace_state(), 1u);
    hw_model::write_log_clear();
    whal_hw_trace_stop();
    EXPECT_EQ(tracer_words(), (words{{2, 0}, {2, 0}}));
    EXPECT_EQ(whal_hw_trace_state(), 0u);
}

TEST_F(WhalDebugTrace, AStopWithTheTracerStoppedSendsNothing)
{
    whal_hw_trace_start();
    whal_hw_trace_stop();
    // Shows that a stop does reach the log when the tracer runs; without this, the silence checked
    // below could come from a log that records nothing.
    EXPECT_FALSE(writes().empty()) << "a running tracer's stop is sent";
    ASSERT_EQ(whal_hw_trace_state(), 0u);
    hw_model::write_log_clear();
    whal_hw_trace_stop();
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(whal_hw_trace_state(), 0u);
}

struct add {
    uint32_t key_a, key_b, m[4];
};

TEST_F(WhalDebugTrace, AdditionsFillFreeEntriesOnceAndAFullTableIgnoresMore)
{
    struct want_entry {
        uint32_t idx, key_a, key_b, m[4];
    };
    struct tcase {
        const char *what;
        std::vector<add> adds;
        // Entry 0 is included, so a single accepted addition gives 2 and a refused one leaves 1.
        uint32_t count;
        std::vector<want_entry> entries; /* entries then in use */
    };
    const tcase cases[] = {
        {"one addition", {{0xA, 0xB, {1, 2, 3, 4}}}, 2, {{1, 0xA, 0xB, {1, 2, 3, 4}}}},
        {"the same key pair twice keeps the first masks",
         {{0xA, 0xB, {0xF, 0, 0, 0}}, {0xA, 0xB, {0xF0, 0xF0, 0, 0}}},
         2,
         {{1, 0xA, 0xB, {0xF, 0, 0, 0}}}},
        {"pairs that share one key are distinct",
         {{0xA, 0xB, {1, 0, 0, 0}}, {0xA, 0xC, {0, 0, 0, 2}}},
         3,
         {{1, 0xA, 0xB, {1, 0, 0, 0}}, {2, 0xA, 0xC, {0, 0, 0, 2}}}},
        {"all-zero masks add nothing", {{0xA, 0xB, {0, 0, 0, 0}}}, 1, {}},
        {"the free marker as second key adds nothing", {{0xA, WHAL_HW_TRACE_KEY_FREE, {1, 0, 0, 0}}}, 1, {}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        whal_hw_trace_cfg_reset();
        for (const add &a : c.adds)
            whal_hw_trace_cfg_add(a.key_a, a.key_b, a.m[0], a.m[1], a.m[2], a.m[3]);
        const whal_hw_trace_cfg_tbl *t = whal_hw_trace_cfg_get();
        EXPECT_EQ(t->count, c.count);
        uint32_t used = 0;
        // Counts the occupied entries across the whole table, so an addition that landed somewhere
        // other than the listed indexes is noticed too.
        for (uint32_t i = 1; i < WHAL_HW_TRACE_CFG_ENTRIES; i++)
            used += t->entry[i].key_b != WHAL_HW_TRACE_KEY_FREE ? 1u : 0u;
        EXPECT_EQ(used, c.entries.size());
        for (const want_entry &w : c.entries) {
            const whal_hw_trace_cfg_entry &e = t->entry[w.idx];
            EXPECT_EQ(e.key_a, w.key_a);
            EXPECT_EQ(e.key_b, w.key_b);
            EXPECT_EQ(e.index, w.idx);
            // The masks are copied into vectors because comparing the arrays directly would
            // compare their addresses.
            EXPECT_EQ(u32s(e.mask, e.mask + 4), u32s(w.m, w.m + 4));
            // The second key is also kept in a separate key array, which has to stay in step with
            // the table at the same index.
            EXPECT_EQ(whal_hw_trace_keys_get()[w.idx], w.key_b);
        }
    }
}

TEST_F(WhalDebugTrace, ASixteenthAdditionChangesNothingNotEvenTheCount)
{
    // Fifteen additions take entries 1 to 15 and bring the count to 16. The last has second key
    // 0x100 + 15 = 0x10F, which is checked again after the refused addition.
    for (uint32_t i = 1; i <= 15; i++)
        whal_hw_trace_cfg_add(i, 0x100 + i, i, 0, 0, 0);
    // A copy by value: holding the pointer would compare the table with itself.
    const whal_hw_trace_cfg_tbl before = *whal_hw_trace_cfg_get();
    ASSERT_EQ(before.count, 16u);
    whal_hw_trace_cfg_add(99, 0x199, 1, 1, 1, 1);
    const whal_hw_trace_cfg_tbl *t = whal_hw_trace_cfg_get();
    EXPECT_EQ(t->count, 16u);
    EXPECT_EQ(memcmp(t, &before, sizeof(before)), 0);
    EXPECT_EQ(whal_hw_trace_keys_get()[15], 0x10Fu);
    /* After a reset the table takes additions again. */
    whal_hw_trace_cfg_reset();
    // The same addition that was refused above now goes into entry 1, so the refusal came from the
    // full table and not from its arguments.
    whal_hw_trace_cfg_add(99, 0x199, 1, 1, 1, 1);
    EXPECT_EQ(whal_hw_trace_cfg_get()->entry[1].key_a, 99u);
}

/* ---- the pending check ---------------------------------------------------------- */

/* A MAC window of its own whose two pending registers (0x15440, 0x15444)
 * read the queue's bit from read number `seen_at` on (never when -1),
 * counting the reads of each; the abort word is raised after read
 * `abort_after` when that is not -1. */
constexpr uint32_t kWin = 0xE5AC0000u;
constexpr uint32_t kPending = kWin + 0x15440u;
// Shared between a test, which sets the scenario, and the read hook, which counts. The read counts
// run on until a test zeroes them, and seen_at and abort_after are measured against them.
struct pending_model {
    std::atomic<int> seen_at{-1}, abort_after{-1};
    std::atomic<uint32_t> queue{0}, reads[2]{};
    whal_dev *dev = nullptr;
};
pending_model g_pend;

bool pending_read(uint32_t addr, uint32_t *value, void *)
{
    // The word offset picks the sub-ring: 0x15440 gives 0 and 0x15444 gives 1.
    const uint32_t sub = (addr - kPending) / 4;
    // fetch_add returns the count before this read, so reads are numbered from 0 and a bit first
    // seen at read 10 takes 11 reads.
    const uint32_t n = g_pend.reads[sub].fetch_add(1);
    const int at = g_pend.seen_at.load();
    *value = at >= 0 && n >= (uint32_t)at ? 1u << g_pend.queue.load() : 0u;
    // The abort word goes up while this read is still being answered. With abort_after 3, the
    // check therefore finds it after its fourth read.
    if (g_pend.abort_after.load() >= 0 && n >= (uint32_t)g_pend.abort_after.load())
        g_pend.dev->tx_abort = 1;
    return true;
}

/* Status words of a PPDU of queue r: request fields in word 1, the queue
 * masks of words 12 and 13 (sub-ring 1 when sub is 1). */
std::vector<uint32_t> ppdu_status(uint32_t r, uint32_t sub, uint32_t kind = 0, uint32_t mask = 0)
{
    // Fourteen words, so that word 13, the mask word of sub-ring 1, exists for both sub-rings.
    std::vector<uint32_t> w(14, 0);
    // The queue number goes in from bit 17; the request field is bit 24 for sub-ring 0 and bit 28
    // for sub-ring 1. The row with neither bit set is written out by hand in the table.
    w[1] = r << 17 | (sub == 0 ? 1u << 24 : 1u << 28);
    w[2] = kind;
    if (sub == 0)
        w[12] = mask;
    else
        w[13] = 1u << 31 | mask;
    return w;
}
// With this kind the check also consults the queue mask: queue 5 is polled when bit 5 is set and
// skipped when it is clear. Kind 7/5 is polled even with an empty mask.
constexpr uint32_t kind_7_6 = 7u << 27 | 6u << 18;

// Builds a bare handle on its own register window instead of using MacFixture, so the pending
// registers are answered by the test's read hook.
class WhalPendingCheck : public ::testing::Test {
protected:
    whal_dev dev_{};
    void SetUp() override
    {
        timer_client_user_init();
        dev_.mac_id = 0;
        dev_.regs = kWin;
        // The hook writes tx_abort through this pointer, so it has to be set before a check can
        // read the registers.
        g_pend.dev = &dev_;
        // Eight bytes cover exactly the two pending registers.
        ASSERT_TRUE(hw_model::add_block({"test_pending", kPending, 8, pending_read, nullptr, nullptr, nullptr}));
        whal_debug_panic_check_set(0);
        whal_debug_test_byte_set(0);
        // Shortens the pause between reads, since a bit that never comes takes 1000 of them.
        // TearDown sets 100000 again.
        whal_debug_pending_sleep_set(1);
    }
    void TearDown() override
    {
        // SetUp adds the block anew for the next test, and the hook must not outlive the handle
        // that g_pend.dev points to.
        hw_model::remove_block(kPending);
        whal_debug_pending_sleep_set(100000);
        whal_debug_test_byte_set(0);
    }
};

TEST_F(WhalPendingCheck, TheRecordAndTheCountersTellWhenTheQueueBitCame)
{
    struct tcase {
        const char *what;
        std::vector<uint32_t> status;
        uint32_t flag;
        uint32_t rec_flags;
        int16_t value;
        int seen_at, abort_after;
        uint8_t test_byte;
        // In want_flags, 0x8 marks a PPDU the check took on and 0x4000 is added when the bit was
        // not found. The remaining fields are reads per sub-ring and the increase of each counter.
        uint32_t want_flags, reads0, reads1, waits, long_waits, failures, aborts;
        uint8_t test_byte_after;
    };
    // A record that arrives with bit 19 set gets 0x8 without a single register read, as does one
    // with a negative value.
    const uint32_t f19 = 1u << 19;
    // The rows at 995 and 996 pin the limit for a long wait: 996 reads count as a plain wait, 997
    // also as a long one. A bit that never shows stops the poll after 1000 reads and counts as
    // wait, long wait and failure. An abort counts only as an abort. Test byte 0x3 fails a poll
    // whose bit was there at once and comes back as 0x1, so the forcing bit is used up.
    const tcase cases[] = {
        {"seen at read 0", ppdu_status(5, 0), 0, 0, 0, 0, -1, 0, 0x8, 1, 0, 0, 0, 0, 0, 0},
        {"first seen at read 10", ppdu_status(5, 0), 0, 0, 0, 10, -1, 0, 0x8, 11, 0, 1, 0, 0, 0, 0},
        {"first seen at read 995", ppdu_status(5, 0), 0, 0, 0, 995, -1, 0, 0x8, 996, 0, 1, 0, 0, 0, 0},
        {"first seen at read 996", ppdu_status(5, 0), 0, 0, 0, 996, -1, 0, 0x8, 997, 0, 1, 1, 0, 0, 0},
        {"never seen", ppdu_status(5, 0), 0, 0, 0, -1, -1, 0, 0x4008, 1000, 0, 1, 1, 1, 0, 0},
        {"a negative value", ppdu_status(5, 0), 0, 0, -1, 0, -1, 0, 0x8, 0, 0, 0, 0, 0, 0, 0},
        {"flag bit 19", ppdu_status(5, 0), 0, f19, 0, 0, -1, 0, f19 | 0x8, 0, 0, 0, 0, 0, 0, 0},
        {"the abort word", ppdu_status(5, 0), 0, 0, 0, -1, 3, 0, 0x4008, 4, 0, 0, 0, 0, 1, 0},
        {"the test byte forces one failure", ppdu_status(5, 0), 0, 0, 0, 0, -1, 0x3, 0x4008, 1, 0, 0, 0, 1, 0, 0x1},
        {"sub-ring 1 with the flag", ppdu_status(9, 1), 1, 0, 0, 2, -1, 0, 0x8, 0, 3, 1, 0, 0, 0, 0},
        {"sub-ring 1 without the flag", ppdu_status(9, 1), 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"no request field",
         {0, 5u << 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         1,
         0,
         0,
         0,
         -1,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0},
        {"kind 7/6 with the queue's mask bit",
         ppdu_status(5, 0, kind_7_6, 1u << 5),
         0,
         0,
         0,
         0,
         -1,
         0,
         0x8,
         1,
         0,
         0,
         0,
         0,
         0,
         0},
        {"kind 7/6 without it", ppdu_status(5, 0, kind_7_6, ~(1u << 5)), 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"kind 7/6, queue 21 past the mask's bits",
         ppdu_status(21, 0, kind_7_6, ~0u),
         0,
         0,
         0,
         0,
         -1,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0},
        {"kind 7/5 checks without the mask",
         ppdu_status(5, 0, 7u << 27 | 5u << 18, 0),
         0,
         0,
         0,
         0,
         -1,
         0,
         0x8,
         1,
         0,
         0,
         0,
         0,
         0,
         0},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        // The queue is taken from the status words themselves, so the bit the model raises can't
        // disagree with the PPDU under test.
        const uint32_t r = (c.status[1] >> 17) & 0x1Fu;
        g_pend.queue = r;
        g_pend.seen_at = c.seen_at;
        g_pend.abort_after = c.abort_after;
        g_pend.reads[0] = 0;
        g_pend.reads[1] = 0;
        // The abort row leaves this word raised, and it would cut short the polls of the rows
        // after it.
        dev_.tx_abort = 0;
        whal_debug_test_byte_set(c.test_byte);
        whal_hwsch_stats *st = whal_hwsch_stats_get(0);
        // The counters run on from row to row, so a copy is kept and the differences are compared.
        const whal_hwsch_stats before = *st;
        whal_tx_pending_rec rec{c.rec_flags, c.value};

        whal_debug_tx_pending_check(&dev_, &rec, c.status.data(), c.flag);

        EXPECT_EQ(rec.flags, c.want_flags);
        EXPECT_EQ(g_pend.reads[0].load(), c.reads0);
        EXPECT_EQ(g_pend.reads[1].load(), c.reads1);
        EXPECT_EQ(st->pending_waits - before.pending_waits, c.waits);
        EXPECT_EQ(st->pending_long_waits - before.pending_long_waits, c.long_waits);
        EXPECT_EQ(st->pending_failures - before.pending_failures, c.failures);
        EXPECT_EQ(st->pending_aborts - before.pending_aborts, c.aborts);
        EXPECT_EQ(whal_debug_test_byte(), c.test_byte_after);
    }
}

TEST_F(WhalPendingCheck, ANeverSeenBitWithThePanicCheckArmedStopsTheImage)
{
    g_pend.queue = 5;
    g_pend.seen_at = -1;
    g_pend.abort_after = -1;
    dev_.tx_abort = 0;
    // The panic check is armed inside the lambda, so it is set in the child that is meant to stop
    // and the parent keeps it off.
    auto check = [this] {
        whal_debug_panic_check_set(1);
        const std::vector<uint32_t> st = ppdu_status(5, 0);
        whal_tx_pending_rec rec{0, 0};
        whal_debug_tx_pending_check(&dev_, &rec, st.data(), 0);
    };
    // The poll has to run out first: the assertion belongs to the failure path, which needs a bit
    // that never comes and no abort.
    PLAT_EXPECT_STOP(check(), "desc line=1535 msg=<Assertion panic_check failed> file=<whal_debug>\n");
}

}  // namespace
