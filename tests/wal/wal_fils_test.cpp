/*
 * FILS discovery timing of a pdev: one vdev holds the pdev's FILS timer,
 * another is refused with the log line while it holds it, period 0 or the
 * holder leaving the pdev's table frees it, and the timer's expiry raises
 * the discovery alert only for an up access point; a MAC carries FILS
 * discovery when it serves the 6 GHz band.
 *
 * One hand-made pdev (MAC 0) with hand-made vdevs; the test thread keeps
 * no timer list, so the expiry is run by calling the handler.
 */
#include <gtest/gtest.h>

#include "platform/log/wlan_log_mem.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_dev.h"
#include "wal/wal_fils.h"
#include "wal/wal_fils_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"

namespace {

constexpr uint32_t kVdevs = 4;
constexpr const char *kRefused =
    "Fils is already enabled on some other vdev. fils_period %d vdev_id %d old_fils_period %d old_vdev_id %d";

class WalFils : public ::testing::Test, protected wal_test::hand_pdev<kVdevs> {
protected:
    void SetUp() override
    {
        hand_pdev_install();
        wal_fils_reset();
    }
    void TearDown() override
    {
        wal_fils_reset();
        hand_pdev_restore();
    }
    wal_vdev *vdev(uint32_t id, uint32_t type, uint32_t flags)
    {
        wal_vdev *v = &v_[id];
        v->vdev_id = id;
        v->pdev = pdev_;
        v->vdev_type = type;
        v->flags = flags;
        table_[id] = v;
        return v;
    }
    const wal_fils_pdev &fils() { return *wal_fils_get(pdev_); }
};

TEST_F(WalFils, OneVdevOfThePdevHoldsTheTimerUntilItsPeriodIsZeroOrItLeaves)
{
    wal_vdev *a = vdev(1, WAL_VDEV_TYPE_AP, WAL_VDEV_FLAG_UP);
    wal_vdev *b = vdev(2, WAL_VDEV_TYPE_AP, WAL_VDEV_FLAG_UP);
    ASSERT_EQ(wal_vdev_set_fils_period(a, 20480), 0);
    EXPECT_EQ(fils().vdev_id, 1u);
    EXPECT_EQ(fils().period_us, 20480u);
    EXPECT_EQ(fils().armed, 0u) << "a thread without a timer list arms nothing";

    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(wal_vdev_set_fils_period(b, 10240), -1);
    const auto logs = wal_test::logs_since(seq, kRefused);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].nargs, 4u);
    EXPECT_EQ(logs[0].args[0], 10240u);
    EXPECT_EQ(logs[0].args[1], 2u);
    EXPECT_EQ(logs[0].args[2], 20480u);
    EXPECT_EQ(logs[0].args[3], 1u);
    EXPECT_EQ(fils().vdev_id, 1u) << "the holder keeps it";
    EXPECT_EQ(fils().period_us, 20480u);
    EXPECT_EQ(fils().refused, 1u);
    EXPECT_EQ(wal_vdev_set_fils_period(b, 0), 0) << "switching off what it does not hold";
    EXPECT_EQ(fils().vdev_id, 1u);

    /* The holder changes its own period, then gives it up. */
    EXPECT_EQ(wal_vdev_set_fils_period(a, 30720), 0);
    EXPECT_EQ(fils().period_us, 30720u);
    EXPECT_EQ(wal_vdev_set_fils_period(a, 0), 0);
    EXPECT_EQ(fils().vdev_id, WAL_FILS_NO_VDEV);
    ASSERT_EQ(wal_vdev_set_fils_period(b, 10240), 0);
    EXPECT_EQ(fils().vdev_id, 2u);

    /* A holder gone from the pdev's table holds nothing. */
    table_[2] = nullptr;
    EXPECT_EQ(wal_vdev_set_fils_period(a, 20480), 0);
    EXPECT_EQ(fils().vdev_id, 1u);
    EXPECT_EQ(wal_test::log_count(seq, kRefused), 1u);
    EXPECT_EQ(wal_vdev_set_fils_period(nullptr, 20480), -1);
}

TEST_F(WalFils, TheTimersExpiryAlertsOnlyForAnUpAccessPoint)
{
    const struct {
        uint32_t type, flags, alerts;
    } cases[] = {
        {WAL_VDEV_TYPE_AP, WAL_VDEV_FLAG_UP, 1},
        {WAL_VDEV_TYPE_AP, 0, 0},
        {WAL_VDEV_TYPE_AP + 1, WAL_VDEV_FLAG_UP, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type * 100 + c.flags);
        wal_fils_reset();
        wal_vdev *v = vdev(3, c.type, c.flags);
        ASSERT_EQ(wal_vdev_set_fils_period(v, 20480), 0);
        EXPECT_EQ(wal_fils_timer_intr(pdev_), 0u);
        EXPECT_EQ(fils().alerts, c.alerts);
        EXPECT_EQ(fils().vdev_id, 3u) << "the vdev keeps its period";
    }
    /* The holder left: the expiry gives the timer up. */
    table_[3] = nullptr;
    EXPECT_EQ(wal_fils_timer_intr(pdev_), 0u);
    EXPECT_EQ(fils().vdev_id, WAL_FILS_NO_VDEV);
    EXPECT_EQ(fils().period_us, 0u);
    EXPECT_EQ(wal_fils_timer_intr(nullptr), 0u);
}

// A MAC carries FILS discovery when its capability block names the 6 GHz
// band or its channel lies on it (5925-7125 MHz).
TEST_F(WalFils, AMacCarriesFilsDiscoveryWhenItServesThe6GhzBand)
{
    wal_mac_hw_caps *caps = wal_mac_hw_caps_get(pdev_->mac_id);
    ASSERT_NE(caps, nullptr);
    const uint32_t saved_bands = caps->supported_bands, saved_mhz = pdev_->cur_chan.mhz;
    const struct {
        uint32_t bands, mhz, want;
    } cases[] = {
        {WAL_MAC_BAND_2G | WAL_MAC_BAND_5G, 5180, 0},
        {WAL_MAC_BAND_2G, 2412, 0},
        {WAL_MAC_BAND_5G | WAL_MAC_BAND_6G, 5180, 1},
        {WAL_MAC_BAND_6G, 0, 1},
        {0, 5924, 0},
        {0, 5925, 1},
        {0, 5955, 1},
        {0, 7125, 1},
        {0, 7126, 0},
    };
    for (const auto &c : cases) {
        caps->supported_bands = c.bands;
        pdev_->cur_chan.mhz = c.mhz;
        EXPECT_EQ(wal_pdev_fils_supported(pdev_), c.want)
            << "bands 0x" << std::hex << c.bands << std::dec << " on " << c.mhz;
    }
    caps->supported_bands = saved_bands;
    pdev_->cur_chan.mhz = saved_mhz;
    EXPECT_EQ(wal_pdev_fils_supported(nullptr), 0u);
}

}  // namespace
