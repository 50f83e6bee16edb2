/*
 * AWGN and OBSS interference detection: passes of the check over the
 * hardware model's segment busy, cycle, transmit and receive counters on a
 * 5 GHz 80 MHz home channel, 100 ms apart on the virtual clock; the
 * mitigations the WHAL is asked for and the reports the check logs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "hw/hw_mac_cca.h"
#include "hw/hw_model.h"
#include "kora/kora_sim.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_channel_change.h"
#include "wal/wal_pdev.h"
#include "wal/wal_phy.h"
#include "wal/wal_phy_dev_hw.h"
#include "wal/wal_soc.h"
#include "whal/whal_cca.h"
#include "whal/whal_dev.h"

namespace {

constexpr uint32_t kWindow = 0xE5A80000u;
constexpr uint32_t kMode80 = 10; /* a phy mode of bandwidth class 2 */
constexpr uint32_t kCycle = 100000;

using wal_test::logs_since;

const char kReport[] = "AWGN_INT_DBG : Sending WMI Event cca_seg =0x%xcca_int = %d  pkt_drop = %d bw_drop = %d "
                       "obss_cca_int = %dobss_cca_seg = 0x%x cur_time = %u\n";

class WalIntf : public ::testing::Test {
protected:
    void SetUp() override
    {
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        soc_.reset(new wal_soc());
        pdev_.reset(new wal_pdev());
        whal_ = whal_dev{};
        whal_.regs = kWindow;
        pdev_->whal = &whal_;
        pdev_->soc = soc_.get();
        pdev_->mac_id = 0;
        chan(5180, kMode80, WAL_CHAN_FLAG_HOME);
        memcpy(pdev_->awgn_cfg, g_wal_awgn_det_cfg, sizeof(pdev_->awgn_cfg));
        wal_pdev_intf_reset(pdev_.get());
        s()->obss_det_enabled = 1;
        s()->cca_puncture_bitmap = 0;
        s()->test_bitmap = 0;
        s()->bw_drop = 15;
        s()->pkt_drop = 0;
        s()->passes = 0;
        /* The counters outlive a detection reset; each test counts afresh. */
        s()->obss_not_dup = s()->obss_dup = s()->ack_restores = s()->bw_restores = 0;
        s()->reports = s()->skipped = 0;
        *whal_chan_mitig_of(0) = whal_chan_mitig{};
        for (uint32_t i = 0; i < hw_mac_cca::SEG_COUNT; i++)
            hw_mac_cca::set_seg_busy(kWindow, i, 0xFFF00u + i); /* near the 20-bit wrap */
        hw_mac_cca::add_cycle_tx_rx(kWindow, 12345, 111, 222);
        pass(); /* the first pass only stores the counters */
    }
    void chan(uint32_t mhz, uint32_t mode, uint32_t flags)
    {
        pdev_->cur_chan = wal_channel{(uint16_t)mhz, 0, 0, 0, (uint8_t)mode, flags};
        pdev_->home_chan = pdev_->cur_chan;
    }
    /* 100 ms later: the segments busy busy[i] percent, the own transmit
     * and receive tx and rx per mille of the cycles. */
    void pass(std::vector<uint32_t> busy = {}, uint32_t tx = 10, uint32_t rx = 10, bool advance = true)
    {
        if (advance)
            kora_sim::advance_ticks(19200ull * 100);
        for (uint32_t i = 0; i < busy.size(); i++)
            hw_mac_cca::add_seg_busy(kWindow, i, busy[i] * 1000);
        hw_mac_cca::add_cycle_tx_rx(kWindow, advance ? kCycle : 0, tx * 100, rx * 100);
        wal_pdev_interference_check(nullptr, (uint32_t)(uintptr_t)pdev_.get());
    }
    /* The OBSS history entry of the last pass. */
    uint32_t last_obss() const { return s()->obss_int_check[(s()->cur_idx + WAL_INTF_HIST - 1) % WAL_INTF_HIST]; }
    uint32_t last_awgn() const { return s()->awgn_hist[(s()->awgn_idx + WAL_INTF_HIST - 1) % WAL_INTF_HIST]; }
    wal_pdev_intf_state *s() const { return wal_pdev_intf(pdev_.get()); }
    whal_chan_mitig *mitig() const { return whal_chan_mitig_of(0); }

    void TearDown() override { kora_sim::set_virtual_clock(was_virtual_); }

    std::unique_ptr<wal_soc> soc_;
    std::unique_ptr<wal_pdev> pdev_;
    whal_dev whal_;
    bool was_virtual_ = false;
};

TEST_F(WalIntf, ObssCandidatesByBusyShareAndOwnShare)
{
    const struct {
        uint32_t busy, tx, rx; /* percent, per mille, per mille */
        bool obss;
    } cases[] = {
        {97, 50, 50, true},  /* own share 10 */
        {98, 50, 50, false}, /* not below thres2 */
        {97, 50, 60, false}, /* own share 11 */
        {81, 0, 100, true},  /* just above thres1 */
        {80, 0, 100, false},
    };
    for (const auto &c : cases) {
        pass({0, c.busy}, c.tx, c.rx);
        EXPECT_EQ(c.obss, (last_obss() & 0x2u) != 0) << c.busy << "% " << c.tx << "+" << c.rx;
    }
    /* Every segment of the 80 MHz channel is examined, no more. */
    pass({90, 90, 90, 90, 90}, 10, 10);
    EXPECT_EQ(0xFu, last_obss());
}

TEST_F(WalIntf, AwgnAndObssConfirmOnTheSeventhPassAndAwgnEndRestores)
{
    const uint32_t seq = wlan_log_mem_written();
    /* Segment 1: noise (AWGN, too busy for OBSS); segment 2: OBSS. */
    for (int i = 1; i <= 6; i++) {
        pass({0, 99, 90});
        EXPECT_EQ(0u, s()->awgn_bitmap) << "pass " << i;
        EXPECT_EQ(0u, s()->obss_prv_int_seg) << "pass " << i;
    }
    EXPECT_EQ(0u, mitig()->bw_calls);
    pass({0, 99, 90});
    EXPECT_EQ(0x2u, s()->awgn_bitmap);
    EXPECT_EQ(0x4u, s()->obss_prv_int_seg);
    EXPECT_EQ(1u, mitig()->bw_calls);
    EXPECT_EQ(0u, mitig()->bw_code) << "segment 1 alone: 20 MHz";
    EXPECT_EQ(1u, logs_since(seq, "AWGN_INT_DBG : cca_int reduce BW 20Mhz\n").size());
    auto reports = logs_since(seq, kReport);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(0x2u, reports[0].args[0]); /* segment bitmap */
    EXPECT_EQ(1u, reports[0].args[1]);   /* AWGN */
    EXPECT_EQ(1u, reports[0].args[3]);   /* bandwidth dropped */
    EXPECT_EQ(1u, reports[0].args[4]);   /* OBSS */
    EXPECT_EQ(0x4u, reports[0].args[5]); /* OBSS bitmap */

    /* The same OBSS bitmap again: a duplicate, nothing published. */
    const uint32_t dups = s()->obss_dup;
    pass({0, 99, 90});
    EXPECT_EQ(dups + 1, s()->obss_dup);
    EXPECT_EQ(1u, logs_since(seq, kReport).size());
    EXPECT_GE(logs_since(seq,
                         "OBSS_INT_DBG BREL_CAP_DCS_OBSSIM Skip Duplicate DCS Event cur_obss_int = 0x%x "
                         "prv_obss_int = 0x%x")
                  .size(),
              1u);

    /* The noise ends: the next pass reports it and restores 80 MHz. */
    pass({0, 0, 90});
    EXPECT_EQ(0u, s()->awgn_bitmap);
    EXPECT_EQ(2u, mitig()->bw_code);
    EXPECT_EQ(1u, s()->bw_restores);
    reports = logs_since(seq, kReport);
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ(0u, reports[1].args[0]);
    EXPECT_EQ(0u, reports[1].args[3]);
}

TEST_F(WalIntf, AwgnOnThePrimaryBlocksAcksUntilItEnds)
{
    for (int i = 0; i < 7; i++)
        pass({99});
    EXPECT_EQ(0x1u, s()->awgn_bitmap);
    EXPECT_EQ(1u, mitig()->ack_blk);
    EXPECT_EQ(0u, mitig()->bw_calls);
    pass({0});
    EXPECT_EQ(0u, mitig()->ack_blk);
    EXPECT_EQ(1u, s()->ack_restores);
}

TEST_F(WalIntf, BandwidthChoiceOfTheAwgnBitmap)
{
    const struct {
        uint32_t bitmap, code;
    } cases[] = {{0x30, 2}, {0x300, 2} /* channel's own 80 MHz */, {0x6, 1}, {0x2, 0}};
    for (const auto &c : cases) {
        s()->test_bitmap = c.bitmap;
        pass();
        EXPECT_EQ(c.code, mitig()->bw_code) << std::hex << c.bitmap;
    }
}

TEST_F(WalIntf, PuncturedChannelNeverMarksAwgn)
{
    s()->cca_puncture_bitmap = 0x8;
    for (int i = 0; i < 9; i++)
        pass({99, 99});
    EXPECT_EQ(0u, s()->awgn_bitmap);
    for (uint32_t h : s()->awgn_hist)
        EXPECT_EQ(0u, h);
}

TEST_F(WalIntf, OnlyTheHomeChannelOnFiveAndSixGhzIsExamined)
{
    const struct {
        uint32_t mhz, flags;
        bool examined;
    } cases[] = {{2437, WAL_CHAN_FLAG_HOME, false},
                 {5180, 0, false},
                 {5920, WAL_CHAN_FLAG_HOME, true},
                 {5922, WAL_CHAN_FLAG_HOME, false},
                 {6115, WAL_CHAN_FLAG_HOME, true}};
    for (const auto &c : cases) {
        chan(c.mhz, kMode80, c.flags);
        const uint32_t before = s()->passes;
        pass({99});
        EXPECT_EQ(c.examined ? before + 1 : before, s()->passes) << c.mhz;
    }
}

TEST_F(WalIntf, NoTimeOrNoCyclesSkipsThePass)
{
    const uint32_t skipped = s()->skipped;
    pass({99}, 10, 10, false); /* the same millisecond */
    EXPECT_EQ(skipped + 1, s()->skipped);
    /* Time passes but the cycle counter stands still. */
    kora_sim::advance_ticks(19200ull * 100);
    hw_mac_cca::add_cycle_tx_rx(kWindow, 0, 5, 5);
    wal_pdev_interference_check(nullptr, (uint32_t)(uintptr_t)pdev_.get());
    EXPECT_EQ(skipped + 2, s()->skipped);
    /* Counters reading 0 give invalid shares: nothing is marked. */
    hw_model::poke(kWindow + MAC_TX_CNT_OFF, 0);
    pass({99, 90}, 0, 10);
    EXPECT_EQ(0u, last_awgn());
    EXPECT_EQ(0u, last_obss());
}

TEST_F(WalIntf, HistoryDepthsFromConfigurationAreClamped)
{
    const struct {
        uint8_t bmap, rest;
        int passes_to_confirm;
    } cases[] = {{0, 0, 1}, {1, 200, 1}, {200, 7, 7}, {3, 3, 3}};
    for (const auto &c : cases) {
        wal_pdev_intf_reset(pdev_.get());
        pdev_->awgn_cfg[WAL_INTF_CFG_BMAP_MAX_CNT] = c.bmap;
        pdev_->awgn_cfg[WAL_INTF_CFG_REST_MAX_CNT] = c.rest;
        pass(); /* stores */
        int n = 0;
        while (s()->obss_prv_int_seg == 0 && n < 20) {
            pass({0, 0, 90});
            n++;
        }
        EXPECT_EQ(c.passes_to_confirm, n) << (int)c.bmap << "/" << (int)c.rest;
        EXPECT_LT(s()->obss_rest_cur_cnt, WAL_INTF_HIST);
    }
    memcpy(pdev_->awgn_cfg, g_wal_awgn_det_cfg, sizeof(pdev_->awgn_cfg));
}

TEST_F(WalIntf, TimerControl)
{
    pdev_->awgn_timer_armed = 0;
    EXPECT_EQ(0u, wal_pdev_awgn_timer_ctl(pdev_.get(), 0, 1, 0));
    EXPECT_EQ(1u, wal_pdev_awgn_timer_ctl(pdev_.get(), 1, 0, 0));
    EXPECT_EQ(100u, pdev_->awgn_period_ms) << "a period of 0 arms 100 ms";
    EXPECT_EQ(14u, wal_pdev_awgn_timer_ctl(pdev_.get(), 0, 1, 250));
    EXPECT_EQ(0u, wal_pdev_awgn_timer_ctl(pdev_.get(), 0, 0, 0));
    EXPECT_EQ(0u, wal_pdev_awgn_timer_ctl(pdev_.get(), 1, 0, 0));
    EXPECT_EQ(0u, wal_pdev_awgn_timer_ctl(pdev_.get(), 0, 1, 250));
    EXPECT_EQ(250u, pdev_->awgn_period_ms);
    EXPECT_EQ(0u, wal_pdev_awgn_timer_ctl(pdev_.get(), 0, 0, 0));
    EXPECT_EQ(0u, wal_pdev_awgn_timer_ctl(nullptr, 0, 1, 0));
}

}  // namespace
