/*
 * The pdev monitor's channel-utilisation statistics: readings of the CCA
 * counters taken pass by pass, the windows they close and the scheduler
 * inputs those store; and the segment-bitmap bandwidth choice.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "hw/hw_mac_cca.h"
#include "sched/sched_obss_edca.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_hw.h"
#include "wal/wal_phy.h"
#include "whal/whal_cca.h"
#include "whal/whal_dev.h"

namespace {

/* Counters that advance pass by pass by given deltas, as the MAC's do. */
struct CcaCounters {
    wal_cu_sample now{};
    // Adds the given deltas to the running counters and returns a copy of the whole reading. Words
    // without a parameter, such as WAL_CU_PRE_RX, keep whatever a test wrote into now, so their
    // next delta is 0 unless the test changes them by hand.
    wal_cu_sample advance(uint32_t cycle, uint32_t busy, uint32_t tx, uint32_t rx, uint32_t my_rx)
    {
        now.w[WAL_CU_CYCLE] += cycle;
        now.w[WAL_CU_BUSY] += busy;
        now.w[WAL_CU_TX] += tx;
        now.w[WAL_CU_RX] += rx;
        now.w[WAL_CU_MY_RX] += my_rx;
        return now;
    }
};

// Feeds hand-made readings straight to wal_pdev_cu_sample, with no hardware model in between. The
// pdev is MAC 1, so slot 1 of the global tables takes the results and slot 0 can be checked for
// stray writes.
class WalPdevCuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pdev_.reset(new wal_pdev());
        pdev_->mac_id = 1;
        wal_pdev_cu_init(cu());
        memset(g_sched_obss_edca, 0, sizeof(g_sched_obss_edca));
        memset(&soc_stats_, 0, sizeof(soc_stats_));
        // Closed windows are stored through this global pointer into a member of the fixture.
        // TearDown has to clear it, or it would dangle once the fixture is destroyed.
        g_wal_soc_cu_stats[1] = &soc_stats_;
        /* A first reading far from zero: its delta to the cleared previous
         * reading is discarded, and the next passes measure from it. */
        cnt_.now.w[WAL_CU_RX] = 0xFFFF0000u;
        // This is 4096 short of the wrap, so a first pass of 100000 cycles already carries the
        // counter past 2^32. Receive starts 65536 short and, at 25000 a pass, wraps in the third
        // pass.
        cnt_.now.w[WAL_CU_CYCLE] = 0xFFFFF000u;
        EXPECT_EQ(0u, sample(cnt_.now));
    }
    void TearDown() override { g_wal_soc_cu_stats[1] = nullptr; }

    // Returns 1 when the reading's deltas enter the history and 0 when they are discarded.
    uint32_t sample(const wal_cu_sample &s) { return wal_pdev_cu_sample(pdev_.get(), &s); }
    // New records enter at the end of the history, so the last index is the newest. The reference
    // follows the array, so a caller that compares across a sample must copy it first.
    const wal_cu_sample &newest() const { return cu()->hist[WAL_CU_HIST - 1]; }

    wal_pdev_cu_state *cu() const { return wal_pdev_cu(pdev_.get()); }
    std::unique_ptr<wal_pdev> pdev_;
    wal_cu_sample soc_stats_;
    CcaCounters cnt_;
};

// Ten passes add up to 1000000 cycles, 500000 busy, 200000 transmit, 250000 receive and 100000 own
// receive. In whole percent that gives 25 - 10 = 15 for foreign receive, 100 - 50 = 50 free, 50 -
// 20 = 30 busy without transmit, 20 + 10 = 30 in the own BSS and 50 - 20 - 25 = 5 for neither
// transmit nor receive; own receive, transmit and receive follow as 10, 20 and 25.
TEST_F(WalPdevCuTest, TenAcceptedPassesStoreTheWindowSharesInOrder)
{
    for (int i = 0; i < 9; i++)
        ASSERT_EQ(1u, sample(cnt_.advance(100000, 50000, 20000, 25000, 10000)));
    const sched_obss_edca_inputs zero{};
    EXPECT_EQ(0, memcmp(&zero, &g_sched_obss_edca[1], sizeof(zero))) << "nine passes close no window";
    ASSERT_EQ(1u, sample(cnt_.advance(100000, 50000, 20000, 25000, 10000)));

    /* The counters wrapped past 2^32 during the passes: deltas still hold. */
    const uint32_t want[8] = {15, 50, 30, 30, 5, 10, 20, 25};
    uint32_t got[8];
    // Reading the structure as eight plain words checks the order of its fields as well as their
    // values, so inserting or moving a field in sched_obss_edca_inputs fails here.
    memcpy(got, &g_sched_obss_edca[1], sizeof(got));
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(want[i], got[i]) << "field " << i;
    EXPECT_EQ(0, memcmp(&zero, &g_sched_obss_edca[0], sizeof(zero))) << "another MAC's inputs stay";

    const wal_cu_sample &win = cu()->win_hist[WAL_CU_HIST - 1];
    EXPECT_EQ(1000000u, win.w[WAL_CU_CYCLE]);
    EXPECT_EQ(250000u, win.w[WAL_CU_RX]);
    EXPECT_EQ(0, memcmp(&win, &soc_stats_, sizeof(win)));
    // Closing a window empties the accumulator for the next one, while the totals keep running.
    EXPECT_EQ(0u, cu()->acc.w[WAL_CU_CYCLE]);
    EXPECT_EQ(1000000u, cu()->totals.w[WAL_CU_CYCLE]);
    /* The owners' sums over the ten-sample history. */
    EXPECT_EQ(250000u, cu()->txctx_rx_sum);
    EXPECT_EQ(500000u, cu()->txctx_busy_sum);
    EXPECT_EQ(200000u, cu()->rc_tx_sum);
}

// With 100000 cycles a pass, a receive delta of 75000 clears the high-load flag and 75001 sets it.
// A transmit or receive delta of 200000 is still accepted and 200001 discards the whole sample.
TEST_F(WalPdevCuTest, HighLoadFlagAndDiscardedSamples)
{
    struct Case {
        uint32_t tx, rx;
        uint32_t accepted, high_load;
    };
    // The rows run in order on one state, so each expected flag depends on the rows before it. The
    // last row also shows that a discarded reading becomes the previous one: measured from the
    // last accepted reading, its transmit delta would be 200001 + 1000 + 200000 = 401001 and it
    // would be refused.
    const Case cases[] = {
        {0, 75001, 1, 1},
        {0, 75000, 1, 0},
        {0, 75001, 1, 1},
        {200001, 1000, 0, 1}, /* discarded: the flag keeps its value */
        {1000, 200001, 0, 1},
        {200000, 1000, 1, 0},
    };
    for (const Case &c : cases) {
        // This must be a copy: a reference would be compared with itself after the sample and
        // could not show a change.
        const wal_cu_sample before = newest();
        EXPECT_EQ(c.accepted, sample(cnt_.advance(100000, 0, c.tx, c.rx, 0))) << c.tx << "/" << c.rx;
        EXPECT_EQ(c.high_load, cu()->high_load) << c.tx << "/" << c.rx;
        if (!c.accepted) {
            EXPECT_EQ(0, memcmp(&before, &newest(), sizeof(before))) << "history unchanged";
        }
    }
    /* The discarded reading became the previous one: the next delta is
     * measured from it. */
    ASSERT_EQ(1u, sample(cnt_.advance(100000, 0, 5, 7, 0)));
    EXPECT_EQ(7u, newest().w[WAL_CU_RX]);
    EXPECT_EQ(5u, newest().w[WAL_CU_TX]);
}

TEST_F(WalPdevCuTest, BackwardsCountersAndUnusedWordsGiveZero)
{
    // SetUp left these words at 0, so the first sample takes 5000 as an ordinary forward delta and
    // makes it the previous value that the second sample falls below.
    cnt_.now.w[WAL_CU_BUSY] = 5000;
    cnt_.now.w[WAL_CU_PRE_RX] = 5000;
    cnt_.now.w[4] = 9;
    cnt_.now.w[6] = 9;
    ASSERT_EQ(1u, sample(cnt_.advance(100000, 0, 0, 0, 0)));
    // Busy goes from 5000 to 10. Taken modulo 2^32 that would be a delta of almost 2^32, so a
    // backwards step of this word is stored as 0 instead.
    cnt_.now.w[WAL_CU_BUSY] = 10;
    cnt_.now.w[WAL_CU_PRE_RX] = 20;
    cnt_.now.w[WAL_CU_VIRT_CCA] -= 3; /* words other than busy and pre_rx wrap */
    // Word 4 really advances by 3 here, yet its delta in the history is expected to be 0: it is
    // one of the unused words.
    cnt_.now.w[4] += 3;
    ASSERT_EQ(1u, sample(cnt_.advance(100000, 0, 0, 0, 0)));
    EXPECT_EQ(0u, newest().w[WAL_CU_BUSY]);
    EXPECT_EQ(0u, newest().w[WAL_CU_PRE_RX]);
    EXPECT_EQ(0xFFFFFFFDu, newest().w[WAL_CU_VIRT_CCA]);
    EXPECT_EQ(0u, newest().w[4]);
}

TEST_F(WalPdevCuTest, SharesNeverWrapAndZeroCycleWindowsStoreNothing)
{
    /* Transmit plus receive exceed busy, and transmit alone exceeds it. */
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(1u, sample(cnt_.advance(100000, 30000, 40000, 30000, 0)));
    // Per 100000 cycles, busy is 30000, transmit 40000 and receive 30000. Both 30 - 40 - 30 and 30
    // - 40 are negative and must stop at 0; unsigned arithmetic would otherwise give huge
    // percentages.
    EXPECT_EQ(0u, g_sched_obss_edca[1].non_wifi_cu);
    EXPECT_EQ(0u, g_sched_obss_edca[1].busy_not_tx);
    EXPECT_EQ(70u, g_sched_obss_edca[1].free_channel);
    EXPECT_EQ(30u, g_sched_obss_edca[1].obss_rx_airtime);

    /* Busy beyond the cycle count stays within 100 %. */
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(1u, sample(cnt_.advance(1000, 4000000, 0, 0, 0)));
    EXPECT_EQ(0u, g_sched_obss_edca[1].free_channel);
    EXPECT_EQ(100u, g_sched_obss_edca[1].busy_not_tx);

    /* A window with no cycles leaves the last inputs and still closes. */
    const sched_obss_edca_inputs before = g_sched_obss_edca[1];
    // Each sample is accepted although its cycle delta is 0, so ten of them still fill a window.
    // The shares would need a division by zero cycles, so that step is skipped and counted in
    // windows_skipped, while the raw sums, 10 x 500 = 5000 busy, still enter the window history.
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(1u, sample(cnt_.advance(0, 500, 10, 10, 0)));
    EXPECT_EQ(0, memcmp(&before, &g_sched_obss_edca[1], sizeof(before)));
    EXPECT_EQ(1u, cu()->windows_skipped);
    EXPECT_EQ(5000u, cu()->win_hist[WAL_CU_HIST - 1].w[WAL_CU_BUSY]);
}

// In these cases the highest set bit among the low eight decides: bit 0 gives 0, bit 1 gives 1,
// bits 2 and 3 give 2, bits 4 and 7 give 3. So 0x81 gives 3 in spite of its bit 0. Bits from 8 up
// are ignored, and with no low bit set the result is 5.
TEST(WalSegBitmapToBw, WidestBandwidthAvoidingTheHitSegments)
{
    const struct {
        uint32_t bitmap, bw;
    } cases[] = {{0x01, 0},
                 {0x02, 1},
                 {0x03, 1},
                 {0x04, 2},
                 {0x08, 2},
                 {0x10, 3},
                 {0x81, 3},
                 {0x100, 5},
                 {0x0, 5},
                 {0xFFFF0000u, 5}};
    for (const auto &c : cases) {
        // 99 is none of the expected results, so a call that leaves bw unwritten fails the
        // comparison.
        uint32_t bw = 99;
        wal_pdev_seg_bitmap_to_bw(c.bitmap, &bw);
        EXPECT_EQ(c.bw, bw) << std::hex << c.bitmap;
    }
    // A null result pointer must be tolerated; the check is that the call returns at all.
    wal_pdev_seg_bitmap_to_bw(1, nullptr);
}

}  // namespace

namespace {

/* The monitor's pass reading the hardware model's counters through the
 * WHAL, as its timer runs it on the pdev's thread. */
constexpr uint32_t kWindow = 0xE5A80000u;

class WalPdevMonitorPass : public ::testing::Test {
protected:
    void SetUp() override
    {
        pdev_.reset(new wal_pdev());
        whal_ = whal_dev{};
        whal_.regs = kWindow;
        pdev_->whal = &whal_;
        pdev_->mac_id = 0;
        pdev_->mac_active = 1;
        wal_pdev_cu_init(cu());
        memset(g_sched_obss_edca, 0, sizeof(g_sched_obss_edca));
        // The model's counters are global and keep their values between tests, so each test starts
        // by setting them all. Values near 2^32 make the first pass see a huge delta and discard
        // it. The busy counter is set after this loop because the loop writes index 2 as well.
        for (uint32_t i = 0; i < hw_mac_cca::CCA_COUNT; i++)
            hw_mac_cca::set_cca(kWindow, i, 0xFFFF0000u + i);
        /* The busy counter must not wrap: going backwards reads as 0. */
        hw_mac_cca::set_cca(kWindow, 2, 0x10000000u);
    }
    // Calls the timer handler directly, with the pdev in the timer's 32-bit argument, so the
    // address of the pdev has to fit in 32 bits.
    void pass() { wal_pdev_ucode_stats_hdlr(&cu()->timer, (uint32_t)(uintptr_t)pdev_.get()); }
    /* Counter positions of the MAC: 0 tx, 1 rx, 2 busy, 3 own rx, 8 cycles. */
    void advance(uint32_t cycle, uint32_t busy, uint32_t tx, uint32_t rx, uint32_t my_rx)
    {
        hw_mac_cca::add_cca(kWindow, 0, tx);
        hw_mac_cca::add_cca(kWindow, 1, rx);
        hw_mac_cca::add_cca(kWindow, 2, busy);
        hw_mac_cca::add_cca(kWindow, 3, my_rx);
        hw_mac_cca::add_cca(kWindow, 8, cycle);
    }

    wal_pdev_cu_state *cu() const { return wal_pdev_cu(pdev_.get()); }
    std::unique_ptr<wal_pdev> pdev_;
    whal_dev whal_;
};

TEST_F(WalPdevMonitorPass, PassesOverTheMacCountersStoreTheWindowShares)
{
    pass(); /* the first reading: counters far from zero, discarded */
    EXPECT_EQ(0u, cu()->hist[WAL_CU_HIST - 1].w[WAL_CU_CYCLE]);
    for (int i = 0; i < 10; i++) {
        advance(100000, 50000, 20000, 25000, 10000);
        hw_mac_cca::add_cca(kWindow, 12, 7); /* virt_cca */
        pass();
    }
    // The discarded first reading counts as a pass too: 1 + 10 = 11.
    EXPECT_EQ(11u, cu()->passes);
    const sched_obss_edca_inputs &in = g_sched_obss_edca[0];
    EXPECT_EQ(15u, in.obss_rx_airtime);
    EXPECT_EQ(50u, in.free_channel);
    EXPECT_EQ(30u, in.busy_not_tx);
    EXPECT_EQ(30u, in.in_bss_airtime);
    EXPECT_EQ(5u, in.non_wifi_cu);
    EXPECT_EQ(25u, in.total_rx);
    EXPECT_EQ(7u, cu()->hist[WAL_CU_HIST - 1].w[WAL_CU_VIRT_CCA]);

    /* An inactive MAC is not sampled. */
    pdev_->mac_active = 0;
    // The counters move while the MAC is inactive, but the pass takes no reading. The next active
    // pass therefore measures from the old one, sees 100000 receive in 100000 cycles, below the
    // discard limit, and raises the high-load flag.
    advance(100000, 0, 0, 100000, 0);
    pass();
    EXPECT_EQ(11u, cu()->passes);
    EXPECT_EQ(0u, cu()->high_load);
    pdev_->mac_active = 1;
    pass();
    EXPECT_EQ(1u, cu()->high_load);
}

/* The pass hands an active MAC to the channel statistics' hook once every
 * WAL_CHAN_STATS_HOOK_PASSES counted passes; an inactive MAC's passes
 * neither count nor call it. */
std::vector<wal_pdev *> g_hooked;
// The hook is handed nothing but the pdev, so what it saw has to go to a global, which the test
// clears before and after use.
void record_hook(wal_pdev *pdev) { g_hooked.push_back(pdev); }

TEST_F(WalPdevMonitorPass, ThePassCallsTheChannelStatisticsHookOncePerPeriod)
{
    g_hooked.clear();
    const wal_pdev_chan_stats_hook_t saved = wal_pdev_chan_stats_hook_set(record_hook);
    // Runs one pass fewer than the period. The inactive pass that follows must not complete it;
    // the active one after that must.
    for (uint32_t i = 0; i + 1 < WAL_CHAN_STATS_HOOK_PASSES; i++)
        pass();
    EXPECT_TRUE(g_hooked.empty());
    pdev_->mac_active = 0;
    pass();
    EXPECT_TRUE(g_hooked.empty()) << "an inactive MAC";
    pdev_->mac_active = 1;
    pass();
    EXPECT_EQ(g_hooked, std::vector<wal_pdev *>{pdev_.get()});
    for (uint32_t i = 0; i < WAL_CHAN_STATS_HOOK_PASSES; i++)
        pass();
    EXPECT_EQ(g_hooked.size(), 2u);
    // Setting a hook returns the one it replaces. This puts the earlier hook back, so that later
    // tests do not call record_hook.
    EXPECT_EQ(wal_pdev_chan_stats_hook_set(saved), record_hook);
    g_hooked.clear();
}

TEST_F(WalPdevMonitorPass, TimerFollowsTheActiveSet)
{
    // The wish to run is remembered before registration, but nothing is armed. Registering fills
    // in handler and argument, and a further set call then arms the timer.
    wal_pdev_periodic_timer_set(pdev_.get(), 1);
    EXPECT_EQ(WAL_MON_TIMER_ACTIVE, cu()->timer_flags) << "an unregistered timer is not armed";
    wal_pdev_periodic_timer_register(pdev_.get());
    EXPECT_EQ((cmnos_timer_fn_t)wal_pdev_ucode_stats_hdlr, cu()->timer.handler);
    EXPECT_EQ((uint32_t)(uintptr_t)pdev_.get(), cu()->timer.arg);
    wal_pdev_periodic_timer_set(pdev_.get(), 1);
    EXPECT_EQ(WAL_MON_TIMER_REGISTERED | WAL_MON_TIMER_ACTIVE | WAL_MON_TIMER_ARMED, cu()->timer_flags);
    // Stopping clears the active and armed bits and keeps the registration. It also leaves no
    // armed timer whose argument is the pdev that the fixture is about to free.
    wal_pdev_periodic_timer_set(pdev_.get(), 0);
    EXPECT_EQ(WAL_MON_TIMER_REGISTERED, cu()->timer_flags);
    wal_pdev_periodic_timer_set(nullptr, 1);
}

// 0xFFFF0 + 0x20 = 0x100010, and keeping 20 bits leaves 0x10. An index of 16 or a null device
// reads as 0, while the counter read on a null device returns status 3.
TEST(HwMacCca, SegmentBusyCountersWrapAtTwentyBits)
{
    hw_mac_cca::set_seg_busy(kWindow, 3, 0xFFFF0u);
    hw_mac_cca::add_seg_busy(kWindow, 3, 0x20u);
    whal_dev w{};
    w.regs = kWindow;
    EXPECT_EQ(0x10u, whal_get_seg_busy(&w, 3));
    EXPECT_EQ(0u, whal_get_seg_busy(&w, 16));
    EXPECT_EQ(0u, whal_get_seg_busy(nullptr, 0));
    uint32_t out[WHAL_CCA_COUNTERS];
    EXPECT_EQ(3u, whalGetCCACounters_itr(nullptr, out));
}

}  // namespace

/* ---- the pass's watches, the dynamic CCA and the per-peer report ------------------------------ */

#include "kora/kora_sim.h"
#include "phy/phy_dev.h"
#include "phy/phy_dev_testing.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/hw_write_log.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_soc.h"

namespace {

using wal_test::logs_since;

// The tests find log records by these format texts, so each must match the monitor's own string
// exactly. The arguments are checked by position: in the first dynamic_cca_algo line, args[3] is
// rx and args[7] the accuracy.
const char kTxTimeout[] = "WAL_DBGID_DEV_TX_TIMEOUT  0x%x";
const char kDccaLine1[] = "dynamic_cca_algo: pdev_id=%u, tx= %u, my_rx=%u, rx=%u, pre_rx=%u, cycle_cnt=%u,cca_busy=%u, "
                          "rx_frame_det_accuracy=%u, virt_cca=%u";
const char kDccaLine2[] = "dynamic_cca_algo: num_gi_corr_toggle=%u, num_pre_rx_toggle=%u, a_ms=%u, durxrssi=%d, "
                          "dur=%u, rssi=%d, ed_cca_thr_p20=%d";
const char kDccaLine3[] = "dynamic_cca_algo: pre_rx_bkoff=%d, lt_exp_pre_rx_dis=%d, rx_det_pre_rx_en=%d, "
                          "consec_lt_exp=%04d, time_since_last_lt_exp_us=%08X:%08X, trig_phy_reset=%d";

// Adds what the watches need to the monitor pass: a virtual clock that the tests move by hand, a
// soc to reset, and a saved configuration. Time stands still between staging a hang and running
// the pass, so ages such as 700 ms are exact.
class WalPdevMonitorWatch : public WalPdevMonitorPass {
protected:
    void SetUp() override
    {
        WalPdevMonitorPass::SetUp();
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        // At 19200 ticks per millisecond this moves the clock 5000 ms on. The tests set stamps up
        // to 5000 ms in the past, and without the head start now() - 5000 could fall below zero.
        kora_sim::advance_ticks(19200ull * 5000);
        soc_.reset(new wal_soc());
        soc_->num_pdevs = 1;
        pdev_->soc = soc_.get();
        saved_cfg_ = g_wal_mon_cfg;
        const uint32_t idle[WAL_PDEV_UCODE_STATS_WORDS] = {};
        wal_pdev_ucode_stats_store(0, idle);
    }
    void TearDown() override
    {
        // The configuration and the microcode statistics are global, so a threshold changed or a
        // hang staged here would otherwise reach later tests.
        g_wal_mon_cfg = saved_cfg_;
        const uint32_t idle[WAL_PDEV_UCODE_STATS_WORDS] = {};
        wal_pdev_ucode_stats_store(0, idle);
        kora_sim::set_virtual_clock(was_virtual_);
    }
    uint32_t now() const { return (uint32_t)cmnos_time_ms(); }
    /* A transmit pending for 700 ms, the last completion 1500 ms ago and
     * microcode counter 2 at c2. */
    void hang(uint32_t c2)
    {
        kora_sim::advance_ticks(19200ull * 100); /* the monitor's period */
        m()->tx_pending = 1;
        m()->last_tx_ms = now() - 700;
        m()->last_compl_ms = now() - 1500;
        // The value under test is the second word, index 1; the others stay 0.
        const uint32_t u[WAL_PDEV_UCODE_STATS_WORDS] = {0, c2, 0, 0, 0, 0, 0, 0};
        wal_pdev_ucode_stats_store(0, u);
    }
    wal_pdev_mon_state *m() const { return wal_pdev_mon(pdev_.get()); }
    // The count is global and runs on across tests, so compare it with a value taken earlier in
    // the same test, not with a fixed number.
    uint32_t resets() const { return wal_dev_reset_last_req()->count; }

    std::unique_ptr<wal_soc> soc_;
    wal_mon_cfg saved_cfg_;
    bool was_virtual_ = false;
};

TEST_F(WalPdevMonitorWatch, TransmitHangResetsThePdevAboveTheBusyLimit)
{
    const uint32_t seq = wlan_log_mem_written();
    hang(990000);
    uint32_t before = resets();
    pass();
    EXPECT_EQ(before, resets()) << "990000 is not above the limit";
    EXPECT_EQ(0u, m()->tx_timeouts);

    // The stored value rises by just 1 between the two passes and still fires, so the limit
    // applies to the value itself and not to its change since the last pass.
    hang(990001);
    pass();
    EXPECT_EQ(before + 1, resets());
    EXPECT_EQ(9u, wal_dev_reset_last_req()->mode);
    EXPECT_EQ(15u, wal_dev_reset_last_req()->reason);
    const auto logs = logs_since(seq, kTxTimeout);
    ASSERT_EQ(1u, logs.size());
    EXPECT_EQ(700u, logs[0].args[0]);

    /* The no-recovery bit: counted and logged, no reset. */
    m()->no_recovery = 1;
    before = resets();
    hang(990001);
    pass();
    EXPECT_EQ(before, resets());
    EXPECT_EQ(2u, m()->tx_timeouts);
    EXPECT_EQ(2u, logs_since(seq, kTxTimeout).size());
    m()->no_recovery = 0;

    /* A threshold of 0 turns the watch off. */
    g_wal_mon_cfg.tx_timeout_ms = 0;
    hang(990001);
    pass();
    EXPECT_EQ(2u, m()->tx_timeouts);
}

// The count runs from 1 to 20 while the trace ring's index stays put. The 21st timeout moves the
// index and leaves the count at 0 instead of 21.
TEST_F(WalPdevMonitorWatch, TheTwentyFirstTimeoutRecordsAnErrorTraceAndRestartsTheCount)
{
    const cmnos_error_trace_ring *ring = cmnos_error_trace_get();
    for (int i = 1; i <= 20; i++) {
        hang(990001);
        // ring points at the live ring, so the index has to be copied before the pass runs.
        const int8_t idx = ring->index;
        pass();
        EXPECT_EQ(idx, ring->index) << "timeout " << i;
        EXPECT_EQ((uint32_t)i, m()->timeout_cnt);
    }
    hang(990001);
    const int8_t idx = ring->index;
    pass();
    EXPECT_NE(idx, ring->index);
    EXPECT_EQ(0u, m()->timeout_cnt);
}

TEST_F(WalPdevMonitorWatch, StuckQueueSlotResetsButQueuesSevenAndTwelveAreNeverExamined)
{
    // Both slots are 5000 ms old, far past the threshold, so without the exemption for these two
    // queues the pass would ask for a reset.
    for (uint32_t q : {7u, 12u}) {
        m()->q_idx[q] = (uint8_t)q;
        m()->slot[q][1] = wal_mon_q_slot{1, now() - 5000};
    }
    const uint32_t before = resets();
    pass();
    EXPECT_EQ(before, resets());

    wal_test::arenas_install();
    // The trace is initialised before its write count is taken; from here on, records tr up to
    // wr_cnt are the ones the next pass wrote.
    wlan_dbg_trace_init();
    const uint32_t tr = wlan_dbg_trace_ctl_get()->wr_cnt;
    // q_idx maps a queue to its row in the slot table: queue 3 uses row 20. The q_stuck counter
    // below is indexed by the row, 20, while the trace record names the queue, 3.
    m()->q_idx[3] = 20;
    // 601 ms is the first age past the threshold; the case at the end of the test shows that 600
    // ms is still left alone.
    m()->slot[20][0] = wal_mon_q_slot{1, now() - 601};
    pass();
    EXPECT_EQ(before + 1, resets());
    EXPECT_EQ(6u, wal_dev_reset_last_req()->mode);
    EXPECT_EQ(16u, wal_dev_reset_last_req()->reason);
    EXPECT_EQ(1u, m()->q_stuck[20]);
    /* The 24-byte record 0x10014 of the stuck slot. */
    const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
    std::vector<const uint8_t *> recs;
    for (uint32_t n = tr; n < c->wr_cnt; n++) {
        // The write count keeps growing while the records form a ring, so the position is the
        // count modulo WLAN_DBG_TRACE_NUM_RECS.
        const uint8_t *r = c->recs + (n % WLAN_DBG_TRACE_NUM_RECS) * WLAN_DBG_TRACE_REC_SIZE;
        uint32_t w1;
        memcpy(&w1, r + 4, 4);
        // The mask compares bits 0 to 7 and 16 to 19 of the record's second word with those of
        // 0x10014 and ignores the rest of the word.
        if ((w1 & 0xF00FFu) == 0x10014u)
            recs.push_back(r);
    }
    ASSERT_EQ(1u, recs.size());
    uint32_t qs[3];
    memcpy(qs, recs[0] + 8, sizeof(qs));
    EXPECT_EQ(3u, qs[0]) << "queue";
    EXPECT_EQ(0u, qs[1]) << "slot";
    EXPECT_EQ(now() - 601, qs[2]) << "stamp";

    /* A slot within the threshold, or an index beyond the table, is left. */
    m()->slot[20][0] = wal_mon_q_slot{1, now() - 600};
    m()->q_idx[4] = 200;
    pass();
    EXPECT_EQ(before + 1, resets());
}

TEST_F(WalPdevMonitorWatch, DynamicCcaSwitchesThePreReceiveBackOffOnTheFifthPass)
{
    whal_pre_rx_entry *t = whal_pre_rx_table(0);
    t[2] = whal_pre_rx_entry{1, 0, 0x100};
    t[9] = whal_pre_rx_entry{1, 1, 0x200};
    m()->dcca_enable = 1;
    // Entry i of the table has its register at offset 0x17738 + 4 * i, so entry 2 is at 0x17740
    // and entry 9 at 0x1775C.
    const uint32_t r2 = kWindow + 0x17738u + 4 * 2, r9 = kWindow + 0x17738u + 4 * 9;
    // This reading serves as the baseline and does not count towards the five passes: the first
    // register write is expected at i = 5 below.
    pass(); /* the first reading */
    hw_model::write_log_clear();
    /* Share = (tx + my_rx) / cycles: 69 %, below the threshold of 70.  The
     * fifth pass's sample is discarded (transmit delta 200001): the dynamic
     * CCA runs on the newest record it kept. */
    for (int i = 1; i <= 5; i++) {
        if (i < 5)
            advance(100000, 0, 40000, 0, 29000);
        else
            advance(100000, 0, 200001, 0, 0);
        pass();
        EXPECT_EQ(i < 5, hw_write_log::writes_to(r2).empty()) << "pass " << i;
    }
    // The newest kept record is that of the fourth pass. Had the fifth been used, its share would
    // be 200001 / 100000, about 200 %, and the back-off would not have been switched.
    EXPECT_EQ(29000u, cu()->hist[WAL_CU_HIST - 1].w[WAL_CU_MY_RX]);
    EXPECT_EQ(0u, m()->rx_det_pre_rx_en);
    EXPECT_EQ(0u, m()->pre_rx_bkoff);
    EXPECT_EQ(1u, m()->num_pre_rx_toggle);
    EXPECT_EQ(std::vector<uint32_t>{0x100u}, hw_write_log::writes_to(r2));
    EXPECT_EQ(std::vector<uint32_t>{0x200u}, hw_write_log::writes_to(r9));
    // The range from the first register up to r2 covers entries 0 and 1, which the test left
    // disabled.
    EXPECT_FALSE(hw_write_log::wrote_in(kWindow + 0x17738u, r2)) << "disabled entries are not written";

    /* Exactly 70 % is at or above the threshold: five passes switch back. */
    hw_model::write_log_clear();
    for (int i = 1; i <= 5; i++) {
        advance(100000, 0, 40000, 0, 30000);
        pass();
    }
    EXPECT_EQ(1u, m()->rx_det_pre_rx_en);
    EXPECT_EQ(1u, m()->pre_rx_bkoff);
    EXPECT_EQ(std::vector<uint32_t>{0x101u}, hw_write_log::writes_to(r2));
    // The table is reached through a global accessor and not owned by the fixture, so the entries
    // are cleared for later tests.
    t[2] = whal_pre_rx_entry{};
    t[9] = whal_pre_rx_entry{};
}

TEST_F(WalPdevMonitorWatch, FeatureToggleSwitchesOnWhenAskedAndOffWhenIdle)
{
    phy_dev_feature_reset();
    m()->feature = WAL_MON_FEATURE_EN | WAL_MON_FEATURE_START;
    pass();
    // The start bit is used up by the pass that acts on it, while the enable bit stays. The two
    // calls are the switch on and the switch off in that same pass.
    EXPECT_EQ(WAL_MON_FEATURE_EN, m()->feature) << "on, then off at once: the channel is idle";
    EXPECT_EQ(2u, phy_dev_feature_last()->calls);
    EXPECT_EQ(0u, phy_dev_feature_last()->on);
    for (int i = 0; i < 9; i++)
        pass();
    EXPECT_EQ(2u, phy_dev_feature_last()->calls) << "the next switch-off check is ten passes on";
    // This is the eleventh pass. The switch-off check ran on the first one and runs again ten
    // passes later, repeating the off call although the feature is already off.
    pass();
    EXPECT_EQ(3u, phy_dev_feature_last()->calls);
}

}  // namespace

namespace {

/* The dynamic CCA's debug lines and stuck-receive check on a pdev whose
 * access-point vdev has peer 7 laid by hand. */
class WalPdevMonitorPeers : public wal_test::WalHandPeerTest {
protected:
    void SetUp() override
    {
        wal_test::WalHandPeerTest::SetUp();
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        whal_ = whal_dev{};
        whal_.regs = kWindow;
        pdev_.whal = &whal_;
        pdev_.mac_active = 1;
        soc_.reset(new wal_soc());
        pdev_.soc = soc_.get();
        wal_pdev_cu_init(wal_pdev_cu(&pdev_));
        vdev_.vdev_peer_bitmap = bitmap_;
        // Bit 7 stands for peer 7; the check finds a vdev's peers through this bitmap.
        bitmap_[0] = 1ull << 7;
        saved_cfg_ = g_wal_mon_cfg;
        // With a period of 1 each pass runs the debug report and the stuck-receive check, so a
        // single stuck_period() is enough to trigger them.
        g_wal_mon_cfg.dcca_dbg_period = 1;
        for (uint32_t i = 0; i < hw_mac_cca::CCA_COUNT; i++)
            hw_mac_cca::set_cca(kWindow, i, 0);
        pass();
    }
    void TearDown() override
    {
        g_wal_mon_cfg = saved_cfg_;
        kora_sim::set_virtual_clock(was_virtual_);
        wal_test::WalHandPeerTest::TearDown();
    }
    void pass() { wal_pdev_ucode_stats_hdlr(nullptr, (uint32_t)(uintptr_t)&pdev_); }
    /* A period whose receive time equals its pre-receive time, 99001. */
    void stuck_period()
    {
        // Receive and pre-receive grow by the same amount, which gives the accuracy of 100 that
        // the log reports. 99001 also stays below the discard limit of 200000, so the sample is
        // kept.
        hw_mac_cca::add_cca(kWindow, 1, 99001);
        hw_mac_cca::add_cca(kWindow, 4, 99001);
        hw_mac_cca::add_cca(kWindow, 8, 100000);
        pass();
    }
    uint32_t resets() const { return wal_dev_reset_last_req()->count; }

    whal_dev whal_{};
    std::unique_ptr<wal_soc> soc_;
    uint64_t bitmap_[2] = {};
    wal_mon_cfg saved_cfg_{};
    bool was_virtual_ = false;
};

TEST_F(WalPdevMonitorPeers, StuckReceiveResetsOnlyWithAQualifyingPeer)
{
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t before = resets();
    stuck_period();
    EXPECT_EQ(before, resets()) << "the pdev lists no vdev";
    EXPECT_TRUE(logs_since(seq, kDccaLine1).empty());

    pdev_.vdev_list_head = &vdev_;
    q_.type_flags = QPEER_T_SELF;
    stuck_period();
    EXPECT_EQ(before, resets()) << "the vdev's own peer does not qualify";

    q_.type_flags = QPEER_T_QOS;
    stuck_period();
    EXPECT_EQ(before + 1, resets());
    EXPECT_EQ(9u, wal_dev_reset_last_req()->mode);
    EXPECT_EQ(0x5Cu, wal_dev_reset_last_req()->reason);
    EXPECT_EQ(1u, wal_pdev_mon(&pdev_)->stuck_rx);
    // seq was taken before all three periods, so a single line also proves that the periods
    // without a qualifying peer logged nothing.
    const auto l1 = logs_since(seq, kDccaLine1);
    ASSERT_EQ(1u, l1.size());
    EXPECT_EQ(99001u, l1[0].args[3]);
    EXPECT_EQ(100u, l1[0].args[7]) << "rx_frame_det_accuracy";
    EXPECT_EQ(1u, logs_since(seq, kDccaLine2).size());
    const auto l3 = logs_since(seq, kDccaLine3);
    ASSERT_EQ(1u, l3.size());
    EXPECT_EQ(1u, l3[0].args[6]) << "trig_phy_reset";

    /* A station vdev qualifies only type 1 peers; the period gates it. */
    vdev_.vdev_type = WAL_VDEV_TYPE_STA;
    stuck_period();
    EXPECT_EQ(before + 1, resets());
    // The peer now qualifies, so the period of 0 is the one thing that holds the reset back;
    // setting it to 1 again lets the next period through.
    q_.type_flags = QPEER_T_TYPE1;
    g_wal_mon_cfg.dcca_dbg_period = 0;
    stuck_period();
    EXPECT_EQ(before + 1, resets());
    g_wal_mon_cfg.dcca_dbg_period = 1;
    stuck_period();
    EXPECT_EQ(before + 2, resets());

    /* A peer whose entry is gone is skipped. */
    wal_soc_peer_state_get()->slots[7].entry = nullptr;
    stuck_period();
    EXPECT_EQ(before + 2, resets());
    pdev_.vdev_list_head = nullptr;
}

}  // namespace

/* ---- the channel statistics for the host ------------------------------------------------------ */

#include "hw/hw_model.h"

namespace {

/* The MAC's channel counters as the pdev's 64-bit totals: the first
 * reading takes all the MAC counted since it started, later readings add
 * each counter's delta modulo 2^32 (a wrap adds what was counted), and
 * after a completed reset, which restarted the counters from 0, all they
 * hold is new.  Each total follows its own counter. */
class WalPdevChanStats : public ::testing::Test {
protected:
    static constexpr uint32_t kWin = 0xE5A80000u;
    void SetUp() override
    {
        pdev_.reset(new wal_pdev());
        whal_ = whal_dev{};
        whal_.regs = kWin;
        pdev_->whal = &whal_;
        set_all({});
    }
    void TearDown() override { set_all({}); }
    /* Counter values in the totals' order: busy, cycles, tx, rx, own-BSS rx. */
    using counts = std::array<uint32_t, WAL_CHAN_STATS_COUNTERS>;
    // Busy and own receive are set through the CCA model and the other three by writing their
    // registers. Indexing by the WHAL_CHAN_ names keeps the order of counts tied to that of the
    // totals.
    static void set_all(const counts &c)
    {
        hw_mac_cca::set_cca(kWin, MAC_CCA_BUSY_IDX, c[WHAL_CHAN_BUSY]);
        hw_mac_cca::set_cca(kWin, MAC_CCA_OWN_RX_IDX, c[WHAL_CHAN_RX_BSS]);
        hw_model::poke(kWin + MAC_CYCLE_CNT_OFF, c[WHAL_CHAN_CYCLE]);
        hw_model::poke(kWin + MAC_TX_CNT_OFF, c[WHAL_CHAN_TX]);
        hw_model::poke(kWin + MAC_RX_CNT_OFF, c[WHAL_CHAN_RX]);
    }
    std::unique_ptr<wal_pdev> pdev_;
    whal_dev whal_;
};

TEST_F(WalPdevChanStats, TotalsAddEachCountersDeltaAcrossWrapsAndResets)
{
    struct step {
        const char *what;
        counts now;
        bool reset;
        std::array<uint64_t, WAL_CHAN_STATS_COUNTERS> want;
    };
    // Busy shows the wrap: from 0xFFFFFF00 to 0x100 is a delta of 0x200, so the total becomes
    // 0x100000100. After the reset the reading of 5 is added whole, giving 0x100000105; the next
    // reading, 15, adds 15 - 5 = 10 and gives 0x10000010F.
    const step steps[] = {
        {"first reading",
         {0xFFFFFF00u, 0xFFFFF000u, 0x100u, 0x200u, 0x30u},
         false,
         {0xFFFFFF00u, 0xFFFFF000u, 0x100u, 0x200u, 0x30u}},
        {"busy and cycles wrap",
         {0x100u, 0x1000u, 0x180u, 0x280u, 0x31u},
         false,
         {0x100000100ull, 0x100001000ull, 0x180u, 0x280u, 0x31u}},
        {"nothing counted",
         {0x100u, 0x1000u, 0x180u, 0x280u, 0x31u},
         false,
         {0x100000100ull, 0x100001000ull, 0x180u, 0x280u, 0x31u}},
        {"after a reset", {5u, 6u, 7u, 8u, 9u}, true, {0x100000105ull, 0x100001006ull, 0x187u, 0x288u, 0x3Au}},
        {"then deltas again",
         {15u, 26u, 37u, 48u, 59u},
         false,
         {0x10000010Full, 0x10000101Aull, 0x1A5u, 0x2B0u, 0x6Cu}},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        set_all(s.now);
        // What matters is the change of this count since the last update, not its value: it stays
        // at 1 in the last step, where plain deltas apply again. Without it, transmit going from
        // 0x180 to 7 would be taken for a wrap and add almost 2^32.
        if (s.reset)
            pdev_->reset_stats.completed++;
        uint64_t out[WAL_CHAN_STATS_COUNTERS] = {};
        ASSERT_EQ(wal_pdev_chan_stats_update(pdev_.get(), out), 0u);
        for (uint32_t i = 0; i < WAL_CHAN_STATS_COUNTERS; i++) {
            EXPECT_EQ(out[i], s.want[i]) << "counter " << i;
            EXPECT_EQ(pdev_->chan_stats.total[i], s.want[i]) << "counter " << i;
        }
    }
    /* No WHAL handle: refused, the totals and out untouched. */
    pdev_->whal = nullptr;
    set_all({1000u, 1000u, 1000u, 1000u, 1000u});
    uint64_t out[WAL_CHAN_STATS_COUNTERS] = {7, 7, 7, 7, 7};
    EXPECT_EQ(wal_pdev_chan_stats_update(pdev_.get(), out), 3u);
    EXPECT_EQ(wal_pdev_chan_stats_update(nullptr, out), 3u);
    EXPECT_EQ(out[0], 7u);
    EXPECT_EQ(pdev_->chan_stats.total[WHAL_CHAN_TX], 0x1A5u);
    /* Without an out buffer the totals still move. */
    pdev_->whal = &whal_;
    EXPECT_EQ(wal_pdev_chan_stats_update(pdev_.get(), nullptr), 0u);
    // The refused calls did not take 1000 as the previous reading, so the delta is still measured
    // from 37: 1000 - 37 = 963 is added to 0x1A5.
    EXPECT_EQ(pdev_->chan_stats.total[WHAL_CHAN_TX], 0x1A5u + (1000u - 37u));
}

}  // namespace
