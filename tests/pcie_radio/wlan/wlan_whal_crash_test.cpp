// The MAC layer's crash set-up of a WLAN start, run as a crash runs it:
// the debug ring holds the three MAC hooks once however often WLAN starts,
// and running the ring marks the platform's dump object, stops the beacon
// engine, takes the capture to its last stage and has the register command
// engine's model run every register-dump program built at platform start.
#include <gtest/gtest.h>

#include "chips/pcie/mac.h"
#include "hw/hw_chip_mac.h"
#include "hw/hw_chip_rri.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_assert_testing.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/whal/whal_beacon_ctrl.h"
#include "pcie_radio/whal/whal_dbg_dump.h"
#include "pcie_radio/whal/whal_dbg_hooks.h"
#include "pcie_radio/whal/whal_regdump.h"
#include "pcie_radio/wlan/wlan_whal_crash.h"
#include "tests/support/pcie_rri_regions.h"

namespace {

uint32_t other_hook(uint32_t prev) { return prev; }

struct WlanWhalCrash : ::testing::Test {
    void SetUp() override
    {
        pcie_test::fresh_rri_regions();
        cmnos_assert_reset();
        whal_regdump_forget();
        wlan_whal_crash_reset();
        dbg_full_dump_on_fatal = 0;
        plat_ctx.fw_mode = 0; /* MAC 0's window over the common one */
    }
    void TearDown() override
    {
        whal_dump_init(nullptr);
        whal_regdump_forget();
        wlan_whal_crash_reset();
        cmnos_assert_reset();
        pcie_test::forget_rri_regions();
    }
};

TEST_F(WlanWhalCrash, RepeatedStartsPutEachHookInTheRingOnce)
{
    for (int i = 0; i < 3; i++)
        wlan_whal_crash_init();
    for (cmnos_assert_hook_fn h : {whal_dbg_fatal_hook, whal_dbg_dump_hook, whal_dbg_stamp_hook})
        EXPECT_EQ(cmnos_assert_hook_has(h), 1);
    uint32_t taken = 0;
    for (int i = 0; i < 4; i++)
        taken += static_cast<uint32_t>(cmnos_dbg_ring_push(other_hook));
    EXPECT_EQ(taken, 1u) << "three of the four slots are the MAC's";
}

TEST_F(WlanWhalCrash, TheRingMarksStopsCapturesAndRunsEveryProgram)
{
    const uint32_t built = whal_regdump_build_all();
    ASSERT_GT(built, 0u);
    wlan_whal_crash_init();
    EXPECT_EQ(wlan_whal_dump_object()->marker, 0u) << "nothing marked before the crash";
    whal_beacon_ctrl_op(WHAL_BEACON_OP_START);
    ASSERT_EQ(whal_beacon_engine_get()->trace_running, 1u);

    (void)cmnos_assert_hook_call();
    EXPECT_EQ(wlan_whal_dump_object()->marker, WHAL_DUMP_MARKER);
    EXPECT_EQ(wlan_whal_dump_object()->flag, 1u);
    EXPECT_GE(wlan_whal_beacon_ctrl_calls(), 1u);
    EXPECT_EQ(wlan_whal_beacon_ctrl_last(), WHAL_BEACON_CTRL_STOP);
    EXPECT_EQ(whal_beacon_engine_get()->running, 0u) << "the beacon engine stopped";
    EXPECT_EQ(whal_beacon_engine_get()->trace_running, 0u) << "with its trace";
    EXPECT_EQ(whal_dump_progress_get()->stage, WHAL_DUMP_STAGE_LAST);
    EXPECT_EQ(wlan_whal_dump_hook_calls(), 1u) << "the platform's dump hook, once";
    EXPECT_EQ(hw_chip::rri_runs(), built) << "the capture ran every program once";
    for (uint32_t id = 0; id < WHAL_REGDUMP_PROGS; id++)
        EXPECT_EQ(whal_regdump_ctx_get()->prog[id].result, 0) << id;
    /* The capture copied the UMAC table into the platform's buffer. */
    for (uint32_t e : {0u, 77u, UMAC_TBL_ENTRIES - 1}) {
        const uint32_t *row = wlan_whal_umac_table() + e * UMAC_TBL_WORDS;
        EXPECT_EQ(row[0], hw_chip::mac_dbg_bus_word(UMAC_TBL_DATA, e) & UMAC_TBL_FIRST_MASK) << e;
        EXPECT_EQ(row[UMAC_TBL_WORDS - 1], hw_chip::mac_dbg_bus_word(UMAC_TBL_DATA + 4 * (UMAC_TBL_WORDS - 1), e)) << e;
    }

    /* A second crash-time pass captures nothing more. */
    (void)cmnos_assert_hook_call();
    EXPECT_EQ(hw_chip::rri_runs(), built);
    EXPECT_EQ(wlan_whal_dump_hook_calls(), 1u);
}

}  // namespace
