/*
 * The WAL monitor's decisions: the cycle period by peer count, the
 * update-flow command flags and thresholds of an MSDU queue, the
 * firmware-control drop threshold (without dequeues and with counts whose
 * product passes 32 bits), the pdev-level congestion value, a TID's
 * service-class flags after the pass and the strict idle test.
 */
#include <gtest/gtest.h>

#include "wal/sawf.h"
#include "wal/wal_monitor.h"

namespace {

TEST(WalMonitor, PeriodGrowsWithThePeers)
{
    EXPECT_EQ(wal_monitor_period_ms(150, 0), 2500u);
    EXPECT_EQ(wal_monitor_period_ms(100, 0), 1500u);
    EXPECT_EQ(wal_monitor_period_ms(64, 0), 1000u);
    EXPECT_EQ(wal_monitor_period_ms(150, 300), 300u);
}

TEST(WalMonitor, HostPairIsSentOnceWhenItChanges)
{
    uint16_t last = 0;
    uint32_t qf = 0;
    wal_monitor_q_update u = wal_monitor_queue_update(0, 300, &last, &qf, 1000, true);
    EXPECT_EQ(u.flags, WAL_MONITOR_CMD_HOST_PAIR);
    EXPECT_EQ(u.threshold_1, 100u);
    EXPECT_EQ(u.threshold_2, 200u);
    EXPECT_EQ(wal_monitor_queue_update(0, 300, &last, &qf, 1000, true).flags, 0u) << "nothing while it stays";
    /* A TID without dequeues gets 256. */
    u = wal_monitor_queue_update(0, WAL_MONITOR_IDLE_HOST_PAIR, &last, &qf, 1000, true);
    EXPECT_EQ(u.flags, WAL_MONITOR_CMD_HOST_PAIR);
    EXPECT_EQ(u.threshold_1, 85u);
    EXPECT_EQ(u.threshold_2, 170u);
    /* With the switch off nothing is sent. */
    EXPECT_EQ(wal_monitor_queue_update(0, 7, &last, &qf, 1000, false).flags, 0u);
}

TEST(WalMonitor, AFirmwareThresholdChangeIsSentOnlyForQueueTypeFour)
{
    uint16_t last = 5;
    for (uint32_t qtype = 0; qtype < 5; qtype++) {
        SCOPED_TRACE(qtype);
        uint32_t qf = WAL_MONITOR_QF_UPDATE;
        const wal_monitor_q_update u = wal_monitor_queue_update(qtype, 5, &last, &qf, 2000, true);
        EXPECT_EQ(u.flags, qtype == 4 ? WAL_MONITOR_CMD_FW_THRESH : 0u);
        EXPECT_EQ(qf & WAL_MONITOR_QF_UPDATE, 0u);
    }
    uint32_t qf = WAL_MONITOR_QF_HOST_THRESH;
    EXPECT_EQ(wal_monitor_queue_update(2, 5, &last, &qf, 2000, true).flags, WAL_MONITOR_CMD_HOST_THRESH);
    EXPECT_EQ(qf, 0u);
}

TEST(WalMonitor, FirmwareThresholdHasNoDivisionByZeroOrOverflow)
{
    /* No dequeues at all: base 32; one TID: extra min(max / 3, 5000);
     * many small TIDs: the floor of 1000. */
    EXPECT_EQ(wal_monitor_fw_threshold(15000, 0, 0, 15000, 1, 0, false), 32u + 5000u);
    EXPECT_EQ(wal_monitor_fw_threshold(15000, 0, 0, 15000, 9, 0, false), 1000u);
    /* 15000 x 400000 passes 32 bits: the share is 15000 x 400000 / 800000. */
    EXPECT_EQ(wal_monitor_fw_threshold(15000, 400000, 800000, 15000, 3, 0, false), 7500u + 2500u);
    /* Two TIDs: extra = max(base / 2, min(max / 3, 5000)). */
    EXPECT_EQ(wal_monitor_fw_threshold(15000, 1, 1, 15000, 2, 0, false), 15000u + 7500u);
    /* The rate allowance caps the base; a VI floor raises the extra. */
    EXPECT_EQ(wal_monitor_fw_threshold(15000, 1, 1, 2000, 12, 6000, true), 2000u + 4000u);
}

TEST(WalMonitor, PdevLevelValueOfTheMetric)
{
    EXPECT_EQ(wal_monitor_pdev_level_value(12, 10, 5), 1000u);
    EXPECT_EQ(wal_monitor_pdev_level_value(7, 10, 5), 1600u);
    EXPECT_EQ(wal_monitor_pdev_level_value(5, 10, 5), 0u);
    EXPECT_EQ(wal_monitor_pdev_level_value(7, 0, 5), 0u);
}

TEST(WalMonitor, ServiceClassFlagsAfterThePass)
{
    /* No queue through the class step: (byte & 0x08) | 0x80. */
    EXPECT_EQ(wal_monitor_sawf_flags_cleanup(0x5F, false, 0, 4), 0x88u);
    EXPECT_EQ(wal_monitor_sawf_flags_cleanup(0x17, false, 0, 4), 0x80u);
    /* A delay bound takes the smallest tier; without low latency or a
     * minimum throughput those bits go. */
    EXPECT_EQ(wal_monitor_sawf_flags_cleanup(0x97, true, SAWF_OUT_DELAY_BOUND, 1), 0x23u);
    /* Neither a delay bound nor untiered: tier 4, bit 1 cleared. */
    EXPECT_EQ(wal_monitor_sawf_flags_cleanup(0x17, true, SAWF_OUT_LOW_LATENCY | SAWF_OUT_MIN_THRUPUT, 0), 0x95u);
}

TEST(WalMonitor, IdleIsStrictOnWholeSeconds)
{
    EXPECT_TRUE(wal_monitor_peer_idle(161000, 100000, 60));
    EXPECT_FALSE(wal_monitor_peer_idle(160000, 100000, 60));
    EXPECT_FALSE(wal_monitor_peer_idle(160999, 100000, 60)) << "60.999 s is 60 whole seconds";
}

}  // namespace
