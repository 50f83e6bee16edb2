// AFC transmit control of the soc's pdev: suspend and resume change the
// hardware queues only between the two states (module 23), a failed abort
// resets the MAC and still suspends, and a power grant reaches the PHY.
#include <gtest/gtest.h>

#include <vector>

#include "phy/phyrf_ctx.h"
#include "phy/phyrf_dfs.h"
#include "tests/support/wal_tx_abort_double.h"
#include "tests/support/whal_reset_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_afc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_vdev_ctrl.h"

using namespace wal_test;

namespace {

// The log search uses these texts, so they must match the format strings that the suspend and
// resume code logs.
constexpr char kSuspendLog[] = "AFC TX suspend Status=%d";
constexpr char kResumeLog[] = "AFC TX resume Status=%d";

class WalAfc : public WalSocTest {
protected:
    void SetUp() override
    {
        WalSocTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it must be checked
        // here before pdev is used.
        if (HasFatalFailure())
            return;
        *wal_tx_abort_script_get() = wal_tx_abort_script{1, 0, 0, 0, 0, 0};
        // Brings the pdev to the resumed state whatever came before. The script is set again
        // afterwards, so a resume counted here does not show up in the test's own counts.
        wal_afc_tx_resume(pdev);
        *wal_tx_abort_script_get() = wal_tx_abort_script{1, 0, 0, 0, 0, 0};
    }
    void TearDown() override
    {
        // Leaves no suspension behind for the next test, and runs before the base class takes the
        // soc down.
        wal_afc_tx_resume(pdev);
        WalSocTest::TearDown();
    }
};

TEST_F(WalAfc, SuspendAndResumeActOnlyOnAChangeOfState)
{
    const wal_tx_abort_script *tx = wal_tx_abort_script_get();
    struct step {
        const char *what;
        bool suspend;
        // The expected counts are running totals since the start of the test, not per step, so a
        // step that does nothing repeats the row before it.
        uint32_t aborts, resumes, suspended;
        size_t suspend_logs, resume_logs;
    };
    const step steps[] = {
        {"a resume without a suspend does nothing", false, 0, 0, 0, 0, 0},
        {"the suspend aborts for module 23", true, 1, 0, 1, 1, 0},
        {"a second suspend aborts nothing and logs nothing", true, 1, 0, 1, 1, 0},
        {"the resume", false, 1, 1, 0, 1, 1},
        {"a second resume does nothing", false, 1, 1, 0, 1, 1},
    };
    // Taken once before the loop, which makes the log counts cumulative as well.
    const uint32_t seq = wlan_log_mem_written();
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.suspend)
            wal_afc_tx_suspend(pdev);
        else
            wal_afc_tx_resume(pdev);
        EXPECT_EQ(tx->abort_calls, s.aborts);
        EXPECT_EQ(tx->resume_calls, s.resumes);
        EXPECT_EQ(wal_afc_tx_suspended(pdev), s.suspended);
        EXPECT_EQ(logs_since(seq, kSuspendLog).size(), s.suspend_logs);
        EXPECT_EQ(logs_since(seq, kResumeLog).size(), s.resume_logs);
    }
    EXPECT_EQ(tx->last_abort_module, WAL_AFC_TX_MODULE);
    EXPECT_EQ(tx->last_resume_module, WAL_AFC_TX_MODULE);
    const auto sl = logs_since(seq, kSuspendLog);
    const auto rl = logs_since(seq, kResumeLog);
    ASSERT_EQ(sl.size(), 1u);
    ASSERT_EQ(rl.size(), 1u);
    // The logged status is the state after the change: 1 when suspended, 0 when resumed.
    EXPECT_EQ(sl[0].args[0], 1u);
    EXPECT_EQ(rl[0].args[0], 0u);
}

TEST_F(WalAfc, AFailedAbortResetsTheMacAndLeavesThePdevSuspended)
{
    // An abort result of 0 is the failure case; the suspend must still take effect.
    wal_tx_abort_script_get()->abort_result = 0;
    // Resets and abort failures are compared with their values beforehand, so the test does not
    // depend on either counter starting at zero.
    const uint32_t resets = whal_reset_last()->count;
    const uint32_t failures = wal_afc_abort_failures(pdev);
    const uint32_t seq = wlan_log_mem_written();
    wal_afc_tx_suspend(pdev);
    /* The MAC's reset, and the PHY's with the abort's reason. */
    const whal_reset_rec *r = whal_reset_last();
    EXPECT_EQ(r->count, resets + 1);
    EXPECT_EQ(r->whal, pdev->whal);
    // Only this one bit is required; other reset flags may be set along with it.
    EXPECT_NE(r->flags & WAL_AFC_ABORT_RESET_FLAG, 0u);
    const auto hds = logs_since(seq, "phyrf_reset_HdsReset: resetCause: %d reset_reason %d\n");
    ASSERT_EQ(hds.size(), 1u);
    // The second argument is the reset reason. The first, the reset cause, is left unchecked.
    EXPECT_EQ(hds[0].args[1], WAL_AFC_ABORT_RESET_REASON);
    EXPECT_EQ(wal_afc_tx_suspended(pdev), 1u);
    EXPECT_EQ(wal_afc_abort_failures(pdev), failures + 1);
}

TEST_F(WalAfc, NullPdevsAreIgnored)
{
    wal_afc_tx_suspend(nullptr);
    wal_afc_tx_resume(nullptr);
    EXPECT_EQ(wal_tx_abort_script_get()->abort_calls, 0u);
    // The power update reports a null pdev with -1, while suspend and resume have no result and
    // are checked through the abort count.
    EXPECT_EQ(wal_afc_power_update(nullptr, nullptr), -1);
}

TEST_F(WalAfc, APowerGrantReachesThePhy)
{
    // The grant is passed on through pdev->phy, so the test attaches PHY context 0 itself.
    pdev->phy = phyrf_GetPhyCtx(0);
    ASSERT_NE(pdev->phy, nullptr);
    wal_afc_power_rec rec{};
    rec.n_words = 3;
    rec.words[0] = 0x11;
    rec.words[1] = 0x2222;
    rec.words[2] = 0x333333;
    const uint32_t before = phyrf_afc_grant_get()->updates;
    EXPECT_EQ(wal_afc_power_update(pdev, &rec), 0);
    const phyrf_afc_grant *g = phyrf_afc_grant_get();
    EXPECT_EQ(g->updates, before + 1);
    // Building the vector from n_words checks the number of words as well as their values and
    // order.
    EXPECT_EQ(std::vector<uint32_t>(g->words, g->words + g->n_words), (std::vector<uint32_t>{0x11, 0x2222, 0x333333}));
    /* A record claiming more words than a grant holds is refused. */
    rec.n_words = WAL_AFC_WORDS + 1;
    // One word over the limit is the smallest oversized record, so this pins the exact bound.
    EXPECT_EQ(wal_afc_power_update(pdev, &rec), -1);
    // The unchanged update count shows that the refused record did not register as a new grant.
    EXPECT_EQ(phyrf_afc_grant_get()->updates, before + 1);
}

}  // namespace
