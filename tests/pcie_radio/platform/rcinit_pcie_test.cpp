// Start-up of the PCIe-radio image: the runner calls its groups' steps in
// list order (16, 5, 4 and 1), each named in rcinit_current_step while it
// runs, with rcinit_stage 1, 2, 3, 8 after the groups and 9 at the end; a
// step that never returns leaves its address; and the real start-up runs
// to its end in protection domains 3 and 2, the second without a call to
// the PCIe or MHI driver.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/diag/diag_lsm.h"
#include "core/startup/init_fns.h"
#include "hw/hw_chip_bhi.h"
#include "pcie_radio/platform/startup/pcie_steps.h"
#include "pcie_radio/platform/startup/rcinit_pcie.h"
#include "pcie_radio/platform/startup/rcinit_pcie_testing.h"
#include "tests/support/pcie_chip.h"

namespace {

template <class F>
uint32_t addr(F *fn)
{
    return (uint32_t)(uintptr_t)fn;
}

struct step_seen {
    uint32_t entry;
    uint32_t current;
    uint8_t stage;
};
std::vector<step_seen> g_steps;
bool g_run_steps;

bool record_step(uint32_t entry)
{
    g_steps.push_back({entry, rcinit_current_step, rcinit_stage});
    return g_run_steps;
}

TEST(RcinitPcie, GroupsRunTheirStepsInListOrderBetweenTheirStages)
{
    g_steps.clear();
    g_run_steps = false;
    rcinit_stage = 0;
    rcinit_step_hook = record_step;
    initGroupsRun();
    rcinit_step_hook = nullptr;

    ASSERT_EQ(g_steps.size(), 16u + 5u + 4u + 1u);
    size_t per_stage[4] = {};
    for (const step_seen &s : g_steps) {
        EXPECT_EQ(s.current, s.entry) << "the step is named while it runs";
        ASSERT_LT(s.stage, 4u);
        per_stage[s.stage]++;
    }
    EXPECT_EQ(per_stage[0], 16u);
    EXPECT_EQ(per_stage[1], 5u);
    EXPECT_EQ(per_stage[2], 4u);
    EXPECT_EQ(per_stage[3], 1u);
    // The order the later steps rely on.
    EXPECT_EQ(g_steps[0].entry, addr(DALSYS_InitMod));
    EXPECT_EQ(g_steps[1].entry, addr(pcie_osal_init));
    EXPECT_EQ(g_steps[2].entry, addr(mhi_kvi_open));
    EXPECT_EQ(g_steps[3].entry, addr(timer_client_user_init));
    EXPECT_EQ(g_steps[11].entry, addr(Diag_LSM_Init));
    EXPECT_EQ(g_steps[13].entry, addr(mhi_bringup_and_image_transfer));
    EXPECT_EQ(g_steps[14].entry, addr(gsli_init));
    EXPECT_EQ(g_steps[15].entry, addr(IE_InitMHI));
    EXPECT_EQ(g_steps[16].entry, addr(wlsx_pd_user_init));
    EXPECT_EQ(g_steps[17].entry, addr(tsens_loader_init));
    EXPECT_EQ(g_steps[21].entry, addr(chipinfo_init));
    EXPECT_EQ(g_steps[24].entry, addr(ce_drvinit));
    EXPECT_EQ(g_steps[25].entry, addr(platform_thread_init));
    EXPECT_EQ(rcinit_current_step, 0u);
    EXPECT_EQ(rcinit_stage, 9u);

    // The platform step alone leaves stage 8.
    rcinit_step_hook = record_step;
    rcinit_group_platform();
    rcinit_step_hook = nullptr;
    EXPECT_EQ(rcinit_stage, 8u);
}

std::atomic<bool> g_stuck_entered;
std::atomic<bool> g_release;
bool hang_in_tsens(uint32_t entry)
{
    if (entry == addr(tsens_loader_init)) {
        g_stuck_entered = true;
        while (!g_release)
            std::this_thread::yield();
    }
    return false;
}

TEST(RcinitPcie, AStepThatDoesNotReturnLeavesItsAddressAndTheLastStage)
{
    g_stuck_entered = false;
    g_release = false;
    rcinit_stage = 0;
    rcinit_step_hook = hang_in_tsens;
    std::thread t([] { initGroupsRun(); });
    while (!g_stuck_entered)
        std::this_thread::yield();
    EXPECT_EQ(rcinit_current_step, addr(tsens_loader_init));
    EXPECT_EQ(rcinit_stage, 1u) << "group 0 completed";
    g_release = true;
    t.join();
    rcinit_step_hook = nullptr;
    EXPECT_EQ(rcinit_stage, 9u);
}

bool run_and_record(uint32_t entry)
{
    g_steps.push_back({entry, rcinit_current_step, rcinit_stage});
    return true;
}

/* In a child: the whole real start-up of protection domain pid.  The child
 * exits 0 when what the test asks of it holds, and says what did not. */
void real_start_up(int pid)
{
    pcie_test::reset_chip(pid);
    g_steps.clear();
    rcinit_step_hook = run_and_record;
    rcinit_lite_init();
    bool ok = true;
    auto fail = [&](const char *what) {
        fprintf(stderr, "start-up in domain %d: %s\n", pid, what);
        ok = false;
    };
    if (g_steps.size() != 26)
        fail("not every step ran");
    if (rcinit_stage != 9 || rcinit_current_step != 0)
        fail("the runner did not finish");
    bool pcie_calls = false;
    for (const auto &c : rootpd_pcie_calls())
        pcie_calls |= c.dev == "pcie_host" || c.dev == "mhi";
    if (pid == 2) {
        if (pcie_calls)
            fail("a call reached the PCIe or MHI driver");
        if (pcie_axi_base != 0)
            fail("a window was mapped");
    } else {
        if (!pcie_calls)
            fail("no call reached the PCIe or MHI driver");
        if (pcie_axi_base != 0x20000000u)
            fail("root port 0's window is not the main window");
        if (!mhi_kvi_opened)
            fail("the MHI driver is not open");
    }
    /* The start-up's threads run on: leave without the process's
     * destructors, which they might still use, but not without stopping
     * the always-on core the start-up loaded. */
    hw_chip::bhi_reset();
    fflush(stderr);
    _exit(ok ? 0 : 1);
}

TEST(RcinitPcieStartUp, RunsToItsEndInDomain3)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(real_start_up(3), ::testing::ExitedWithCode(0), "");
}

TEST(RcinitPcieStartUp, RunsToItsEndInDomain2WithoutThePcieAndMhiDrivers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(real_start_up(2), ::testing::ExitedWithCode(0), "");
}

}  // namespace
