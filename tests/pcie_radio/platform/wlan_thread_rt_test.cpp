// The real-time thread's timed dispatch stub: the hooked row's handler of
// the calling thread's context runs with its argument and its result comes
// back; a call that lasts at least the slow-dispatch threshold (2,000,001
// ticks at start) leaves a record {start, duration, index}, a shorter one
// none, and the sixth record overwrites the first (on the virtual clock, a
// dispatch of exactly the threshold is slow, one tick less is not).  Other
// threads' stubs keep no history.
#include <gtest/gtest.h>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread_testing.h"
#include "tests/support/htc_pipe_rig.h"

namespace {

uint64_t g_busy_ticks;
uint32_t g_calls;

/* Runs for at least g_busy_ticks by the RTOS tick; returns its argument. */
uint32_t busy(void *arg)
{
    const uint64_t start = kora_timer_get_ticks();
    while (kora_timer_get_ticks() - start < g_busy_ticks) {
    }
    g_calls++;
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
}

struct PcieRtStub : ::testing::Test {
    void SetUp() override
    {
        wlan_thread_tbl_reset();
        g_calls = 0;
    }
    void TearDown() override { wlan_thread_tbl_reset(); }
};

TEST_F(PcieRtStub, SlowDispatchesAreRecordedAndTheSixthOverwritesTheFirst)
{
    htc_rig::thread_as rt(1);
    wlan_thread_sig_ctx *ctx = &wlan_thread_sig_ctxs[1];
    for (uint32_t s = 0; s < 6; s++)
        cmnos_sig_tbl_add_hooked(
            ctx, 20 + s, busy, reinterpret_cast<void *>(uintptr_t{100 + s}), wlan_thread_sig_stub(1));
    ASSERT_EQ(wlan_thread_sig_stub(1), wlan_thread_sig_dispatch_timed);

    g_busy_ticks = 0;
    EXPECT_EQ(ctx->rows[0].handler(ctx->rows[0].arg), 100u);
    EXPECT_EQ(wlan_thread_slow_hist[0].duration, 0u);
    EXPECT_EQ(wlan_thread_slow_idx, 0u);

    // A call of the threshold's length (by the default threshold) is slow.
    g_busy_ticks = wlan_thread_slow_dispatch_ticks;
    ASSERT_EQ(g_busy_ticks, 2000001u);
    const uint64_t before = kora_timer_get_ticks();
    EXPECT_EQ(ctx->rows[1].handler(ctx->rows[1].arg), 101u);
    EXPECT_EQ(wlan_thread_slow_idx, 1u);
    EXPECT_GE(wlan_thread_slow_hist[0].duration, 2000001u);
    EXPECT_EQ(wlan_thread_slow_hist[0].index, 1u);
    EXPECT_GE(wlan_thread_slow_hist[0].start, static_cast<uint32_t>(before));

    // Five more (a lower threshold keeps them short): the sixth lands on
    // the first record.
    wlan_thread_slow_dispatch_ticks = 2000;
    g_busy_ticks = 2000;
    for (uint32_t i = 2; i < 6; i++)
        ctx->rows[i].handler(ctx->rows[i].arg);
    EXPECT_EQ(wlan_thread_slow_idx, 0u);
    EXPECT_EQ(wlan_thread_slow_hist[4].index, 5u);
    ctx->rows[0].handler(ctx->rows[0].arg);
    EXPECT_EQ(wlan_thread_slow_hist[0].index, 0u);
    EXPECT_EQ(wlan_thread_slow_idx, 1u);
    EXPECT_EQ(g_calls, 7u);

    // Another thread's stub runs its own context and keeps no history.
    htc_rig::thread_as be(2);
    wlan_thread_sig_ctx *c2 = &wlan_thread_sig_ctxs[2];
    cmnos_sig_tbl_add_hooked(c2, 20, busy, reinterpret_cast<void *>(uintptr_t{7}), wlan_thread_sig_stub(2));
    EXPECT_EQ(c2->rows[0].handler(c2->rows[0].arg), 7u);
    EXPECT_EQ(wlan_thread_slow_idx, 1u);
}

uint64_t g_advance;
/* Takes exactly g_advance ticks of the virtual clock. */
uint32_t takes_exactly(void *arg)
{
    kora_sim::advance_ticks(g_advance);
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
}

/* On the virtual clock: one tick below the threshold keeps no record; the
 * threshold's own length (2,000,001 ticks at start) is recorded with its
 * start (the tick's low word), duration and row index; a threshold set
 * higher lets the same length pass. */
TEST_F(PcieRtStub, ADispatchOfExactlyTheThresholdIsSlowAndOneTickLessIsNot)
{
    const bool was_virtual = kora_sim::virtual_clock();
    kora_sim::set_virtual_clock(true);
    htc_rig::thread_as rt(1);
    wlan_thread_sig_ctx *ctx = &wlan_thread_sig_ctxs[1];
    cmnos_sig_tbl_add_hooked(ctx, 30, takes_exactly, reinterpret_cast<void *>(uintptr_t{30}), wlan_thread_sig_stub(1));
    cmnos_sig_tbl_add_hooked(ctx, 31, takes_exactly, reinterpret_cast<void *>(uintptr_t{31}), wlan_thread_sig_stub(1));
    struct dcase {
        uint32_t row;
        uint64_t ticks, threshold;
        bool slow;
    };
    const dcase cases[] = {
        {0, 2000000, 2000001, false}, {1, 2000001, 2000001, true}, {0, 2000001, 2000002, false}, {0, 5, 5, true}};
    uint32_t records = 0;
    for (const dcase &c : cases) {
        SCOPED_TRACE(c.ticks * 10 + c.row);
        wlan_thread_slow_dispatch_ticks = c.threshold;
        g_advance = c.ticks;
        const uint32_t idx = wlan_thread_slow_idx;
        const uint64_t start = kora_timer_get_ticks();
        EXPECT_EQ(ctx->rows[c.row].handler(ctx->rows[c.row].arg), 30u + c.row);
        EXPECT_EQ(wlan_thread_slow_idx, c.slow ? idx + 1 : idx);
        if (!c.slow)
            continue;
        records++;
        EXPECT_EQ(wlan_thread_slow_hist[idx].start, static_cast<uint32_t>(start));
        EXPECT_EQ(wlan_thread_slow_hist[idx].duration, c.ticks);
        EXPECT_EQ(wlan_thread_slow_hist[idx].index, c.row);
    }
    EXPECT_EQ(records, 2u);
    kora_sim::set_virtual_clock(was_virtual);
}

}  // namespace
