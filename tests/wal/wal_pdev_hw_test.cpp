/*
 * The pdev monitor's channel-utilisation statistics: readings of the CCA
 * counters taken pass by pass, the windows they close and the scheduler
 * inputs those store; and the segment-bitmap bandwidth choice.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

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

class WalPdevCuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pdev_.reset(new wal_pdev());
        pdev_->mac_id = 1;
        wal_pdev_cu_init(cu());
        memset(g_sched_obss_edca, 0, sizeof(g_sched_obss_edca));
        memset(&soc_stats_, 0, sizeof(soc_stats_));
        g_wal_soc_cu_stats[1] = &soc_stats_;
        /* A first reading far from zero: its delta to the cleared previous
         * reading is discarded, and the next passes measure from it. */
        cnt_.now.w[WAL_CU_RX] = 0xFFFF0000u;
        cnt_.now.w[WAL_CU_CYCLE] = 0xFFFFF000u;
        EXPECT_EQ(0u, sample(cnt_.now));
    }
    void TearDown() override { g_wal_soc_cu_stats[1] = nullptr; }

    uint32_t sample(const wal_cu_sample &s) { return wal_pdev_cu_sample(pdev_.get(), &s); }
    const wal_cu_sample &newest() const { return cu()->hist[WAL_CU_HIST - 1]; }

    wal_pdev_cu_state *cu() const { return wal_pdev_cu(pdev_.get()); }
    std::unique_ptr<wal_pdev> pdev_;
    wal_cu_sample soc_stats_;
    CcaCounters cnt_;
};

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
    memcpy(got, &g_sched_obss_edca[1], sizeof(got));
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(want[i], got[i]) << "field " << i;
    EXPECT_EQ(0, memcmp(&zero, &g_sched_obss_edca[0], sizeof(zero))) << "another MAC's inputs stay";

    const wal_cu_sample &win = cu()->win_hist[WAL_CU_HIST - 1];
    EXPECT_EQ(1000000u, win.w[WAL_CU_CYCLE]);
    EXPECT_EQ(250000u, win.w[WAL_CU_RX]);
    EXPECT_EQ(0, memcmp(&win, &soc_stats_, sizeof(win)));
    EXPECT_EQ(0u, cu()->acc.w[WAL_CU_CYCLE]);
    EXPECT_EQ(1000000u, cu()->totals.w[WAL_CU_CYCLE]);
    /* The owners' sums over the ten-sample history. */
    EXPECT_EQ(250000u, cu()->txctx_rx_sum);
    EXPECT_EQ(500000u, cu()->txctx_busy_sum);
    EXPECT_EQ(200000u, cu()->rc_tx_sum);
}

TEST_F(WalPdevCuTest, HighLoadFlagAndDiscardedSamples)
{
    struct Case {
        uint32_t tx, rx;
        uint32_t accepted, high_load;
    };
    const Case cases[] = {
        {0, 75001, 1, 1},
        {0, 75000, 1, 0},
        {0, 75001, 1, 1},
        {200001, 1000, 0, 1}, /* discarded: the flag keeps its value */
        {1000, 200001, 0, 1},
        {200000, 1000, 1, 0},
    };
    for (const Case &c : cases) {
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
    cnt_.now.w[WAL_CU_BUSY] = 5000;
    cnt_.now.w[WAL_CU_PRE_RX] = 5000;
    cnt_.now.w[4] = 9;
    cnt_.now.w[6] = 9;
    ASSERT_EQ(1u, sample(cnt_.advance(100000, 0, 0, 0, 0)));
    cnt_.now.w[WAL_CU_BUSY] = 10;
    cnt_.now.w[WAL_CU_PRE_RX] = 20;
    cnt_.now.w[WAL_CU_VIRT_CCA] -= 3; /* words other than busy and pre_rx wrap */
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
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(1u, sample(cnt_.advance(0, 500, 10, 10, 0)));
    EXPECT_EQ(0, memcmp(&before, &g_sched_obss_edca[1], sizeof(before)));
    EXPECT_EQ(1u, cu()->windows_skipped);
    EXPECT_EQ(5000u, cu()->win_hist[WAL_CU_HIST - 1].w[WAL_CU_BUSY]);
}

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
        uint32_t bw = 99;
        wal_pdev_seg_bitmap_to_bw(c.bitmap, &bw);
        EXPECT_EQ(c.bw, bw) << std::hex << c.bitmap;
    }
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
        for (uint32_t i = 0; i < hw_mac_cca::CCA_COUNT; i++)
            hw_mac_cca::set_cca(kWindow, i, 0xFFFF0000u + i);
        /* The busy counter must not wrap: going backwards reads as 0. */
        hw_mac_cca::set_cca(kWindow, 2, 0x10000000u);
    }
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
    advance(100000, 0, 0, 100000, 0);
    pass();
    EXPECT_EQ(11u, cu()->passes);
    EXPECT_EQ(0u, cu()->high_load);
    pdev_->mac_active = 1;
    pass();
    EXPECT_EQ(1u, cu()->high_load);
}

TEST_F(WalPdevMonitorPass, TimerFollowsTheActiveSet)
{
    wal_pdev_periodic_timer_set(pdev_.get(), 1);
    EXPECT_EQ(WAL_MON_TIMER_ACTIVE, cu()->timer_flags) << "an unregistered timer is not armed";
    wal_pdev_periodic_timer_register(pdev_.get());
    EXPECT_EQ((cmnos_timer_fn_t)wal_pdev_ucode_stats_hdlr, cu()->timer.handler);
    EXPECT_EQ((uint32_t)(uintptr_t)pdev_.get(), cu()->timer.arg);
    wal_pdev_periodic_timer_set(pdev_.get(), 1);
    EXPECT_EQ(WAL_MON_TIMER_REGISTERED | WAL_MON_TIMER_ACTIVE | WAL_MON_TIMER_ARMED, cu()->timer_flags);
    wal_pdev_periodic_timer_set(pdev_.get(), 0);
    EXPECT_EQ(WAL_MON_TIMER_REGISTERED, cu()->timer_flags);
    wal_pdev_periodic_timer_set(nullptr, 1);
}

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
