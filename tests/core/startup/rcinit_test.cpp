// Start-up: the init groups run in table order, each init function sees its
// own address in rcinit_current_init, rcinit_state steps 0, 1, 2, 3, 8, 9,
// and "initgroups" is signalled in all three families only at the end.
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/rcinit/rcevt.h"
#include "core/startup/init_fns.h"
#include "core/startup/rcinit_lite.h"
#include "tests/core/startup/init_doubles.h"

namespace {

uint32_t addr(void (*fn)(void)) { return (uint32_t)(uintptr_t)fn; }

// What a callback registered on "initgroups" before start-up saw.
int g_cb_runs;
size_t g_cb_seen_inits;
uint8_t g_cb_state;

void on_initgroups(void)
{
    g_cb_runs++;
    g_cb_seen_inits = g_init_seen.size();
    g_cb_state = rcinit_state;
}

// Start-up runs once per process: every test reads what that run left.
void start_once()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    rcevt_init();
    rcecb_register_cb0("initgroups", on_initgroups);
    rcinit_lite_init();
}

}  // namespace

TEST(Rcinit, GroupTablesHoldTheInitFunctionsInCallingOrder)
{
    const rcinit_fn group0[] = {
        core_global_lock_init, smp2p_init, timer_client_user_init, DALSYS_InitMod_group,
        tms_utils_msg_init, dog_vir_task_init, dog_hb_init, gen_cb_init,
        ipc_router_client_init, zeph_csi_xport_ipc_init, smem_init, procinfo_init,
        gsli_init, image_version_set_own, image_build_id_copy, osal_init,
    };
    for (unsigned i = 0; i < RCINIT_GROUP0_COUNT; i++)
        EXPECT_EQ(rcinit_group0[i], group0[i]) << "group 0, entry " << i;
    EXPECT_EQ(rcinit_group1[0], wlsx_pd_user_init);
    const rcinit_fn group2[] = {chipinfo_init, eic_init, ulog_diag_init, ce_drvinit};
    for (unsigned i = 0; i < RCINIT_GROUP2_COUNT; i++)
        EXPECT_EQ(rcinit_group2[i], group2[i]) << "group 2, entry " << i;
    EXPECT_EQ(rcinit_group7[0], platform_thread_start);
}

TEST(Rcinit, EachInitSeesItsAddressAndTheStateOfTheGroupsBefore)
{
    start_once();
    struct want { void (*fn)(void); uint8_t state; };
    const want order[] = {
        {smp2p_init, 0}, {wlsx_pd_user_init, 1}, {ce_drvinit, 2}, {platform_thread_start, 3}};
    ASSERT_EQ(g_init_seen.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(g_init_seen[i].fn, addr(order[i].fn)) << i;
        EXPECT_EQ(g_init_seen[i].current, addr(order[i].fn)) << i;
        EXPECT_EQ(g_init_seen[i].state, order[i].state) << i;
    }
    EXPECT_EQ(rcinit_state, 9);
    EXPECT_EQ(rcinit_current_init, 0u);
}

TEST(Rcinit, LastGroupLeavesState8BeforeTheRunnerFinishes)
{
    start_once();
    // Running group 7 again on its own shows the state it leaves.
    size_t before = g_init_seen.size();
    initGroup7();
    EXPECT_EQ(rcinit_state, 8);
    EXPECT_EQ(g_init_seen.size(), before + 1);
    EXPECT_EQ(g_init_seen.back().fn, addr(platform_thread_start));
    initGroupsRun();
    EXPECT_EQ(rcinit_state, 9);
    EXPECT_EQ(rcinit_current_init, 0u);
    // The other tests read what the one start-up run saw.
    g_init_seen.resize(before);
}

TEST(Rcinit, InitgroupsIsSignalledOnceInAllFamiliesAfterTheLastGroup)
{
    start_once();
    EXPECT_EQ(g_cb_runs, 1);
    EXPECT_EQ(g_cb_seen_inits, 4u) << "the callback ran after the platform thread start";
    EXPECT_EQ(g_cb_state, 9);

    // One event object behind the three families.
    EXPECT_EQ(rcinit_rcecb_initgroups, rcinit_rcevt_initgroups);
    EXPECT_EQ(rcinit_rcesn_initgroups, rcinit_rcevt_initgroups);
    EXPECT_EQ(rcesn_getstate(rcinit_rcesn_initgroups), 1);
    EXPECT_EQ(rcevt_getcount_handle(rcinit_rcevt_initgroups), 1u);
    // A counted waiter with threshold 1 that comes after the signal returns at once.
    rcevt_wait_handle(rcinit_rcevt_initgroups, 1);
}

TEST(Rcinit, AnInitThatNeverReturnsLeavesItsAddress)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_hang_ce = true;
            kora_signal_init(&g_hang_release);
            static uint8_t stack[16384] __attribute__((aligned(8)));
            kora_thread_attr a;
            kora_thread_attr_init(&a);
            kora_thread_attr_set_name(&a, "starter");
            kora_thread_attr_set_stack(&a, stack, sizeof stack);
            kora_thread_t t;
            kora_thread_create(&t, &a, [](void *) { rcinit_lite_init(); }, nullptr);
            while (!__atomic_load_n(&g_hang_entered, __ATOMIC_ACQUIRE))
                kora_sleep_ticks(kora_us_to_ticks(1000));
            // Groups 0 and 1 completed: the state is the last one plus one.
            bool ok = rcinit_current_init == addr(ce_drvinit) && rcinit_state == 2;
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
