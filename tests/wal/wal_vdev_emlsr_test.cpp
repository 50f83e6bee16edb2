/*
 * EMLSR beacon protection of a multi-link station: the fixture's peer is
 * link 0 (the anchor) of multi-link peer 3 on the access-point vdev.  The
 * cycle runs on a timer thread on the virtual clock: the start timer's
 * expiry is the abort, the defer timer's the association-id step that
 * starts the next cycle.
 */
#include <gtest/gtest.h>

#include "kora/kora_sim.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/timer_thread.h"
#include "tests/support/wal_rx_suspend_double.h"
#include "tests/support/wal_tx_abort_double.h"
#include "tests/support/whal_reset_double.h"
#include "wal/wal_ml_peer_anchor.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_bcn_track.h"
#include "wal/wal_vdev_emlsr.h"
#include "whal/whal_dev.h"

namespace conn_pause_test {
namespace {

using timer_thread_support::timer_thread;

constexpr uint32_t kMlId = 3;
const char kStartLog[] = "EMLSR_BCN_PROT START_TIMER Time_till_tbtt_ms %u cur_time %u\n";
const char kAbortStart[] = "EMLSR_BCN_PROT START_TX_RX_ABORT curr_sys_time %u\n";
const char kAbortEnd[] = "EMLSR_BCN_PROT END_TX_RX_ABORT time %u, config AID timeout %d\n";
const char kAbortFail[] = "EMLSR_BCN_PROT TX_RX ABORT FAIL %u\n";
const char kEnableAid[] = "EMLSR_BCN_PROT ENABLE_AID Tstamp %u, tsf:%08x/%08x, bmiss:%d, resume:%d\n";
const char kBmiss[] = "EMLSR_BCN_PROT Bmiss defer timer, timeout %d\n";

class EmlsrBcnProt : public ConnPause {
protected:
    timer_thread tt{kRt0};
    wal_ml_peer *ml = nullptr;

    void SetUp() override
    {
        ConnPause::SetUp();
        if (HasFatalFailure())
            return;
        kora_sim::set_virtual_clock(true);
        ml_links(kMlId);
        ASSERT_FALSE(HasFatalFailure());
        ml = wal_get_ml_peer_noassert(kMlId);
        ASSERT_NE(ml, nullptr);
        ml->id_word &= ~(3u << WAL_ML_ID_ANCHOR_SHIFT);
        ap->emlsr = wal_vdev_emlsr_ctx{};
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{1, 0, 0, 0, 0, 0, 0, 0};
    }
    void TearDown() override
    {
        if (ml != nullptr && ml->mlo != nullptr && (ml->mlo->bcn_prot_status & WAL_ML_BCN_PROT_BOUND))
            tt.run([&] {
                (void)cmnos_timer_disarm(&ml->mlo->bcn_prot_timer);
                (void)cmnos_timer_disarm(&ml->mlo->bcn_prot_defer_timer);
            });
        ConnPause::TearDown();
    }
    /* The TBTT dist_us ahead of the vdev's TSF. */
    void tbtt_in(uint32_t dist_us) { ap->emlsr.next_tbtt = wal_vdev_get_tsf32(ap) + dist_us; }
    void enable(uint32_t on)
    {
        tt.run([&] {
            wal_ml_peer_emlsr_enable(ml, on);
            wal_ml_peer_emlsr_bcn_protection_enable(ml, on);
        });
    }
    /* Microseconds until the timer fires, or -1 when it is not armed. */
    static int64_t left_us(const cmnos_timer &t)
    {
        if (t.next == CMNOS_TIMER_NOT_LISTED)
            return -1;
        const uint64_t now = kora_timer_get_ticks();
        return t.expiry >= now ? (int64_t)((t.expiry - now) * 1000000u / kora_us_to_ticks(1000000u)) : 0;
    }
    wal_ml_peer_mlo *ctx() { return ml->mlo; }
};

struct arm_case {
    const char *name;
    bool protection;
    uint32_t tbtt_us;
    int64_t armed_us;
    int32_t logged_ms; /* -1: no START_TIMER line */
};

class EmlsrArm : public EmlsrBcnProt, public ::testing::WithParamInterface<arm_case> {};

TEST_P(EmlsrArm, TheStartTimerEndsFiveMillisecondsBeforeTheTbtt)
{
    const arm_case &c = GetParam();
    ctx()->bcn_prot_ml_id = kMlId;
    plat_timer_init(&ctx()->bcn_prot_timer, wal_vdev_emlsr_bcn_prot_start_expiry, kMlId);
    plat_timer_init(&ctx()->bcn_prot_defer_timer, wal_vdev_emlsr_bcn_prot_defer_expiry, kMlId);
    ctx()->bcn_prot_status = WAL_ML_BCN_PROT_BOUND;
    ap->emlsr.flags = c.protection ? WAL_VDEV_EMLSR_PROT_EN : 0;
    tbtt_in(c.tbtt_us);
    const uint32_t seq = wlan_log_mem_written();
    tt.run([&] { wal_vdev_emlsr_bcn_prot_start_timer(ap, ctx()); });
    EXPECT_EQ(left_us(ctx()->bcn_prot_timer), c.armed_us);
    const auto logs = logs_since(seq, kStartLog);
    ASSERT_EQ(logs.size(), c.logged_ms < 0 ? 0u : 1u);
    if (c.logged_ms >= 0)
        EXPECT_EQ(logs[0].args[0], (uint32_t)c.logged_ms);
    EXPECT_EQ(ap->emlsr.start_cnt, 1u);
    EXPECT_TRUE(ctx()->bcn_prot_status & WAL_ML_BCN_PROT_RUNNING);
}

const arm_case k_arms[] = {
    {"TbttIn4000usArmsThe97msPeriod", true, 4000, 97000, -1},
    {"TbttIn20000usArms15ms", true, 20000, 15000, 15},
    {"WholeMillisecondsOnly", true, 20999, 15000, 15},
    {"TbttExactlyAtTheGuard", true, 5000, 0, 0},
    {"ProtectionOffArmsThePeriod", false, 20000, 97000, -1},
    {"TbttPassedArmsThePeriod", true, 0xFFFFF000u, 97000, -1},
};
INSTANTIATE_TEST_SUITE_P(Cases, EmlsrArm, ::testing::ValuesIn(k_arms),
                         [](const ::testing::TestParamInfo<arm_case> &i) { return std::string(i.param.name); });

/* A whole cycle: start, abort at the timer, the association ids after
 * the 10 ms timeout and the next start. */
struct cycle_case {
    const char *name;
    uint32_t abort_result, suspend_result;
    bool failed;
};

class EmlsrCycle : public EmlsrBcnProt, public ::testing::WithParamInterface<cycle_case> {};

TEST_P(EmlsrCycle, AbortsBeforeTheBeaconAndReArmsAfterTheAidTimeout)
{
    const cycle_case &c = GetParam();
    wal_tx_abort_script_get()->abort_result = c.abort_result;
    wal_rx_suspend_script_get()->suspend_result = c.suspend_result;
    ml->links[0].link_word |= WAL_ML_LINK_ACTIVE;
    tbtt_in(20000);
    const uint32_t resets = whal_reset_last()->count;
    const uint32_t seq = wlan_log_mem_written();
    enable(1);
    EXPECT_TRUE(ap->emlsr.flags & WAL_VDEV_EMLSR_PROT_EN);
    EXPECT_EQ(left_us(ctx()->bcn_prot_timer), 15000);
    tt.advance(14000);
    EXPECT_EQ(logs_since(seq, kAbortStart).size(), 0u) << "not before its time";
    tt.advance(1000);
    EXPECT_EQ(logs_since(seq, kAbortStart).size(), 1u);
    const auto end = logs_since(seq, kAbortEnd);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].args[1], 10u);
    EXPECT_EQ(ap->emlsr.abort_cnt, 1u);
    EXPECT_TRUE(ap->emlsr.flag_word & WAL_VDEV_EMLSR_F_ABORT) << "the abort holds until the ids are back";
    EXPECT_EQ(ap->emlsr.active_link, 0u) << "on the anchor";
    EXPECT_EQ(logs_since(seq, kAbortFail).size(), c.failed ? 1u : 0u);
    EXPECT_EQ(whal_reset_last()->count - resets, c.failed ? 1u : 0u) << "a failed abort resets the MAC";
    EXPECT_EQ(ap->emlsr.fail_cnt, c.failed ? 1u : 0u);
    EXPECT_EQ(ap->emlsr.ok_cnt, c.failed ? 0u : 1u);
    EXPECT_EQ(left_us(ctx()->bcn_prot_defer_timer), 10000);
    /* The ids come back and the next cycle starts. */
    tbtt_in(30000);
    tt.advance(10000);
    const auto aid = logs_since(seq, kEnableAid);
    ASSERT_EQ(aid.size(), 1u);
    EXPECT_EQ(aid[0].args[4], 1u) << "transmission was held";
    EXPECT_FALSE(ap->emlsr.flag_word & WAL_VDEV_EMLSR_F_ABORT);
    EXPECT_EQ(ap->emlsr.end_cnt[WAL_VDEV_EMLSR_END_AID], 1u);
    EXPECT_EQ(ap->emlsr.end_cnt[WAL_VDEV_EMLSR_END_FAILED], c.failed ? 1u : 0u);
    EXPECT_EQ(ap->emlsr.start_cnt, 2u);
    EXPECT_EQ(left_us(ctx()->bcn_prot_timer), 25000);
}

const cycle_case k_cycles[] = {
    {"BothStop", 1, 1, false},
    {"ReceiveNotRunningIsNoFailure", 1, 2, false},
    {"TransmitAbortFails", 0, 1, true},
    {"ThePhyDoesNotGoOff", 1, 7, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, EmlsrCycle, ::testing::ValuesIn(k_cycles),
                         [](const ::testing::TestParamInfo<cycle_case> &i) { return std::string(i.param.name); });

TEST_F(EmlsrBcnProt, WithoutAValidAnchorTheIdsWaitAnotherTimeout)
{
    ml->links[0].link_word &= ~WAL_ML_LINK_ACTIVE;
    tbtt_in(20000);
    const uint32_t seq = wlan_log_mem_written();
    enable(1);
    tt.advance(15000);
    tt.advance(10000);
    const auto b = logs_since(seq, kBmiss);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].args[0], 10u);
    EXPECT_EQ(logs_since(seq, kEnableAid).size(), 0u);
    EXPECT_EQ(ap->emlsr.end_cnt[WAL_VDEV_EMLSR_END_BMISS], 1u);
    EXPECT_EQ(left_us(ctx()->bcn_prot_defer_timer), 10000);
    EXPECT_EQ(ap->emlsr.start_cnt, 1u) << "no new cycle";
}

/* Disabling while the start timer runs: the defer bit, one defer step,
 * and both timers disarmed. */
TEST_F(EmlsrBcnProt, DisablingWhileTheStartTimerRunsDefersAndDisarmsBoth)
{
    ml->links[0].link_word |= WAL_ML_LINK_ACTIVE;
    tbtt_in(20000);
    enable(1);
    ASSERT_TRUE(ctx()->bcn_prot_status & WAL_ML_BCN_PROT_RUNNING);
    const uint32_t seq = wlan_log_mem_written();
    tt.run([&] { wal_ml_peer_emlsr_bcn_protection_enable(ml, 0); });
    EXPECT_EQ(logs_since(seq, kEnableAid).size(), 1u) << "the defer step ran once";
    EXPECT_EQ(ap->emlsr.end_cnt[WAL_VDEV_EMLSR_END_DISABLED], 1u);
    EXPECT_FALSE(ctx()->bcn_prot_status & WAL_ML_BCN_PROT_DEFER) << "taken by the defer step";
    EXPECT_EQ(left_us(ctx()->bcn_prot_timer), -1);
    EXPECT_EQ(left_us(ctx()->bcn_prot_defer_timer), -1);
    EXPECT_FALSE(ap->emlsr.flags & WAL_VDEV_EMLSR_PROT_EN);
    tt.advance(200000);
    EXPECT_EQ(logs_since(seq, kAbortStart).size(), 0u) << "nothing fires afterwards";
}

/* A station that never had the protection disables without touching its
 * (cleared) timers. */
TEST_F(EmlsrBcnProt, DisablingWhatWasNeverEnabledDisarmsNothing)
{
    ASSERT_FALSE(ctx()->bcn_prot_status & WAL_ML_BCN_PROT_BOUND);
    tt.run([&] { wal_ml_peer_emlsr_bcn_protection_enable(ml, 0); });
    EXPECT_EQ(ctx()->bcn_prot_status, 0u);
}

/* With EMLSR off on the station, a disable runs no defer step. */
TEST_F(EmlsrBcnProt, TheSwitchOffTurnsEmlsrOffFirst)
{
    ml->links[0].link_word |= WAL_ML_LINK_ACTIVE;
    tbtt_in(20000);
    tt.run([&] { wal_ml_peer_emlsr_set(peer, 1); });
    EXPECT_TRUE(ml->id_word & WAL_ML_ID_EMLSR);
    EXPECT_EQ(ap->emlsr.start_cnt, 1u);
    const uint32_t seq = wlan_log_mem_written();
    tt.run([&] { wal_ml_peer_emlsr_set(peer, 0); });
    EXPECT_FALSE(ml->id_word & WAL_ML_ID_EMLSR);
    EXPECT_EQ(logs_since(seq, kEnableAid).size(), 0u);
    EXPECT_EQ(left_us(ctx()->bcn_prot_timer), -1);
    const int8_t t = trace_index();
    wal_peer *lone = create(sta, kMonMac);
    ASSERT_NE(lone, nullptr);
    wal_ml_peer_emlsr_set(lone, 1);
    EXPECT_NE(trace_index(), t) << "no multi-link peer";
}

/* The MAC reset of the abort's failure picks the pdev's MAC entry. */
TEST_F(EmlsrBcnProt, TheResetOperationTakesTheMacsEntry)
{
    const whal_reset_mlo_entry tbl[2] = {{6, 0x402}, {2, 0x202}};
    const uint32_t before = whal_reset_last()->count;
    EXPECT_EQ(wal_pdev_emlsr_reset_op(pdev, 1, tbl), 0u);
    EXPECT_EQ(whal_reset_last()->count, before + 1);
    EXPECT_EQ(whal_reset_last()->cause, tbl[pdev->mac_id].cause);
    EXPECT_EQ(wal_pdev_emlsr_reset_op(pdev, 0, tbl), 0u);
    EXPECT_EQ(whal_reset_last()->count, before + 1) << "value 0 resets nothing";
    const whal_reset_mlo_entry none[2] = {{2, 0}, {2, 0}};
    EXPECT_EQ(wal_pdev_emlsr_reset_op(pdev, 1, none), 1u);
    EXPECT_EQ(wal_pdev_emlsr_reset_op(pdev, 1, nullptr), 1u);
    EXPECT_EQ(whal_reset_last()->count, before + 1);
}

}  // namespace
}  // namespace conn_pause_test
