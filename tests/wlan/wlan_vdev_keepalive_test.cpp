/*
 * The station keep-alive of one vdev: when a keep-alive is due and for how
 * long the timer is re-armed (mode 0), an interval too large for 32-bit
 * microseconds, a failed send, the AP pass's batch, and
 * the keep-alive report the host reads back (golden bytes).
 *
 * The test plays "WLAN RT0" with a timer list on a virtual clock.  The
 * MAC's TSF and the BSS peer's activity are stand-ins of the keep-alive's
 * ops table.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/wlan_dev_env.h"
#include "wal/wal_peer.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_keepalive.h"
#include "wlan/wlan_vdev_misc.h"

namespace {

using wlan_test::WlanDevTest;
using wmi_capture::bytes;
using wmi_capture::le_words;

uint32_t g_now = 0, g_last = 0;
uint32_t fake_now(wal_pdev *) { return g_now; }
uint32_t fake_last(wal_peer *) { return g_last; }
uint32_t no_buffered(wal_peer *) { return 0; }
int no_kickout(wlan_peer *) { return 0; }
int32_t no_null(wlan_vdev *, wlan_peer *) { return 0; }
const wlan_vdev_ka_ops k_ops = {fake_now, fake_last, no_buffered, no_kickout, no_null};

class StaKeepalive : public WlanDevTest<2> {
protected:
    virtual_rt0::Thread rt_;
    wal_pdev *wal_pdev_ = nullptr;
    wal_peer wal_peer_{};
    wlan_peer peer_{};
    wlan_vdev *v_ = nullptr;

    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt_.enter());
        virtual_rt0::now_us() = 1000000;
        alignas(8) static uint8_t pdev_mem[sizeof(wal_pdev)];
        wal_pdev_ = reinterpret_cast<wal_pdev *>(pdev_mem);
        pdev_->wal_dev = wal_pdev_;
        v_ = created(0, WLAN_IC_OPMODE_STA);
        wlan_vdev_keepalive_create(v_);
        v_->vdev_state |= WLAN_VDEV_STATE_UP;
        peer_.vdev = v_;
        peer_.wal_peer_ptr = &wal_peer_;
        v_->bss_peer = &peer_;
        wlan_vdev_ka_ops_set(&k_ops);
        g_now = 50000000;
        g_last = 0;
    }
    void TearDown() override
    {
        if (v_ != nullptr)
            wlan_vdev_keepalive_delete(v_);
        wlan_vdev_ka_ops_set(nullptr);
        pdev_->wal_dev = nullptr;
        rt_.leave();
        WlanDevTest::TearDown();
    }
    /* The keep-alive timer's expiry from now (µs), or -1 when not armed. */
    int64_t armed_for() const
    {
        if (v_->keepalive_timer.next == CMNOS_TIMER_NOT_LISTED)
            return -1;
        return (int64_t)(v_->keepalive_timer.expiry - virtual_rt0::now_us());
    }
};

TEST_F(StaKeepalive, ModeZeroIsDueAfterAnIntervalOfSilenceElseWaitsTheRest)
{
    v_->keepalive_interval = 10;
    v_->keepalive_mode = 0;
    struct {
        uint32_t idle_ms;
        uint32_t due;
        int64_t rearm_us;
    } cases[] = {
        {9600, 1, 10000000},  /* within 500 ms of the interval: now, then a full one */
        {3000, 0, 7000000},   /* the rest of the interval */
        {9499, 0, 501000},
        {60000, 1, 10000000}, /* idle beyond the interval counts as the interval */
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.idle_ms);
        g_last = g_now - k.idle_ms * 1000u;
        EXPECT_EQ(wlan_vdev_sta_keepalive_check(v_, 1), k.due);
        EXPECT_EQ(armed_for(), k.rearm_us);
        EXPECT_EQ(v_->keepalive_start_tsf, g_now);
    }
    /* An activity time in the future counts as a whole interval idle. */
    g_last = g_now + 5000;
    EXPECT_EQ(wlan_vdev_sta_keepalive_check(v_, 0), 1u);
}

TEST_F(StaKeepalive, IntervalZeroIsOffAndAHugeOneIsBounded)
{
    v_->keepalive_interval = 0;
    wlan_vdev_keepalive_restart(v_);
    EXPECT_EQ(armed_for(), -1);
    g_last = g_now - 100000000u;
    EXPECT_EQ(wlan_vdev_sta_keepalive_check(v_, 1), 0u);
    EXPECT_EQ(armed_for(), -1);
    /* Seconds x 1,000,000 would wrap 32 bits: the timer is bounded to
     * what the TSF differences measure. */
    v_->keepalive_interval = 0xFFFFFFFFu;
    wlan_vdev_keepalive_restart(v_);
    EXPECT_EQ(armed_for(), (int64_t)WLAN_KA_INTERVAL_MAX_S * 1000000);
    v_->keepalive_interval = 5000;
    EXPECT_EQ(wlan_vdev_keepalive_interval_ms(v_), (uint64_t)WLAN_KA_INTERVAL_MAX_S * 1000u);
    v_->keepalive_interval = 4295;
    wlan_vdev_keepalive_restart(v_);
    EXPECT_GT(armed_for(), (int64_t)4000000000LL / 2);
}

TEST_F(StaKeepalive, AVdevThatIsNotUpArmsNothing)
{
    v_->keepalive_interval = 10;
    v_->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_UP;
    wlan_vdev_keepalive_restart(v_);
    EXPECT_EQ(armed_for(), -1);
}

TEST_F(StaKeepalive, AFailedSendThatCannotBeRepeatedMarksTheKeepaliveFailedUntilOneSucceeds)
{
    v_->keepalive_interval = 10;
    v_->keepalive_method = 7; /* no frame of that method: the resend fails at once */
    wlan_vdev_sta_keepalive_comp(v_, 1);
    EXPECT_EQ(v_->keepalive_retry, 1u);
    EXPECT_NE(v_->keepalive_flags & WLAN_VDEV_KA_F_FAILED, 0u);
    wlan_vdev_sta_keepalive_comp(v_, 0);
    EXPECT_EQ(v_->keepalive_flags & WLAN_VDEV_KA_F_FAILED, 0u);
    EXPECT_EQ(v_->keepalive_retry, 0u);
}

TEST(ApKeepalive, BatchOfAPass)
{
    const struct {
        uint32_t set, batch;
    } cases[] = {{0, 100}, {150, 100}, {1, 1}, {99, 99}, {100, 100}, {0xFFFFFFFFu, 100}};
    for (const auto &k : cases)
        EXPECT_EQ(wlan_vdev_ap_keepalive_batch(k.set), k.batch) << k.set;
}

class KeepaliveReport : public WlanDevTest<2> {};

TEST_F(KeepaliveReport, AnswersWithTheIntervalAndAZeroThirdWord)
{
    wlan_vdev *v = created(1, WLAN_IC_OPMODE_STA);
    v->keepalive_interval = 10;
    bytes cmd = le_words({(0x6Fu << 16) | 4u, 1});
    wmi_parsed_ent ent[2] = {{cmd.data(), 1, 0}, {nullptr, 0, 0}};
    wlan_vdev_get_keepalive_cmd(ent, (uint32_t)cmd.size());
    const auto ev = events(0x1D00B);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload(), le_words({(56u << 16) | 12u, 1, 10, 0}));
    /* A vdev that does not exist gets no answer. */
    complete_all();
    bytes none = le_words({(0x6Fu << 16) | 4u, 7});
    wmi_parsed_ent ent2[2] = {{none.data(), 1, 0}, {nullptr, 0, 0}};
    wlan_vdev_get_keepalive_cmd(ent2, (uint32_t)none.size());
    EXPECT_TRUE(events(0x1D00B).empty());
}

}  // namespace
