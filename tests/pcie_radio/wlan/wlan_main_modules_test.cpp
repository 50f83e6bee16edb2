// What the PCIe-radio image's WLAN main init registers after the pdev
// tables: each module's commands reach a handler through the dispatcher
// (ids that follow on and ids of other groups in one table, the gaps of
// a table left out, a command two tables could hold going to the first),
// a second registration of the same tables changing nothing, the
// thread-comm rows of the vdev stop-down-delete steps, the beacon
// offload's module id with the offload manager; and the small contexts
// main init takes: the WAL's globals, the local frames' pool and the
// offload manager's module table.
#include <gtest/gtest.h>

#include <vector>

#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/wal/wal_init_mem.h"
#include "pcie_radio/wal/wal_local_frames.h"
#include "pcie_radio/wal/wlan_buf.h"
#include "pcie_radio/wlan/wlan_main.h"
#include "pcie_radio/wlan/wlan_main_modules.h"
#include "pcie_radio/wlan/wlan_wmi_attach.h"
#include "tests/support/pcie_soc_arena.h"
#include "tests/support/pcie_wlan_dev.h"
#include "tests/support/pcie_wmi_routes.h"

namespace {

struct PcieMainModules : ::testing::Test {
    wlan_dev *dev = nullptr;
    void SetUp() override
    {
        pcie_dev::fresh();
        pcie_test::soc_arena_lay();
        dev = pcie_dev::made();
    }
    void TearDown() override { pcie_dev::fresh(); }
};

/* Whether the dispatcher hands id to a handler (a command of 4 bytes). */
bool routed(uint32_t id)
{
    const uint8_t data[4] = {1, 2, 3, 4};
    return wmi_dispatch_cmd(id, data, sizeof data) == 1;
}

TEST_F(PcieMainModules, EachModulesCommandsReachAHandlerAndTheGapsNone)
{
    pcie_dev::wmi_on_rig rig;
    htc_rig::thread_as rt(1);
    (void)wlan_wmi_attach(dev);
    wlan_pdev_wmi_register();
    wlan_main_modules_register(dev);
    const auto check = [&] {
        for (const pcie_wmi_routes::row &r : pcie_wmi_routes::rows) {
            SCOPED_TRACE(r.id);
            EXPECT_EQ(routed(r.id), r.routed);
        }
    };
    check();
    /* A second round over the same tables finds each in the list. */
    wlan_pdev_wmi_register();
    wlan_main_modules_register(dev);
    uint32_t tables = 0;
    for (const wmi_pcie_dispatch_tbl *t = wmi_ctx.head; t != nullptr && tables < 1000; t = t->next)
        tables++;
    const uint32_t first_round = tables;
    wlan_main_modules_register(dev);
    tables = 0;
    for (const wmi_pcie_dispatch_tbl *t = wmi_ctx.head; t != nullptr && tables < 1000; t = t->next)
        tables++;
    EXPECT_EQ(tables, first_round);
    EXPECT_LT(tables, 1000u) << "the list ends";
    check();
}

TEST_F(PcieMainModules, TheVdevStepsTheBeaconModuleAndTheManagementHooksAreInPlace)
{
    pcie_dev::wmi_on_rig rig;
    wlan_offldmgr *m = wlan_wmi_attach(dev)->offldmgr;
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(wlan_offldmgr_module_registered(WLAN_OFFLD_MODULE_BEACON));
    dev->flags = 0x7;
    wlan_main_modules_register(dev);
    EXPECT_EQ(dev->flags, 0x5u) << "bit 1 cleared, the others kept";
    EXPECT_TRUE(wlan_offldmgr_module_registered(WLAN_OFFLD_MODULE_BEACON));
    EXPECT_NE(m->rx_hook, nullptr);
    EXPECT_NE(m->txcomp_hook, nullptr);
    EXPECT_EQ(m->rx_hook(nullptr, nullptr, 0), 0u) << "no offload takes a frame yet";
    /* The stop-down-delete steps run from their thread-comm rows. */
    const uint32_t before[2] = {wlan_vdev_stop_down_del_calls[0], wlan_vdev_stop_down_del_calls[1]};
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t msg = i == 0 ? WLAN_MSG_VDEV_OFFLOAD_STOP_DOWN_DEL : WLAN_MSG_VDEV_RT_STOP_DOWN_DEL;
        ASSERT_NE(cmnos_comm_fn_tbl[msg].handler, nullptr);
        reinterpret_cast<cmnos_msg_call_fn_t>(cmnos_comm_fn_tbl[msg].handler)(nullptr, 0, 0, 0);
        EXPECT_EQ(wlan_vdev_stop_down_del_calls[i], before[i] + 1);
        EXPECT_EQ(wlan_vdev_stop_down_del_calls[1 - i], before[1 - i] + i);
    }
}

TEST_F(PcieMainModules, TheOffloadManagerKeepsEachModuleOnceUpToItsTable)
{
    (void)wlan_wmi_attach(dev);
    EXPECT_EQ(wlan_offldmgr_module_register(5), 0);
    EXPECT_EQ(wlan_offldmgr_module_register(5), 0);
    EXPECT_EQ(wlan_offldmgr_get()->module_count, 1u) << "once";
    uint32_t id = 100;
    while (wlan_offldmgr_module_register(id) == 0)
        id++;
    EXPECT_EQ(wlan_offldmgr_get()->module_count, WLAN_OFFLDMGR_MODULES);
    EXPECT_TRUE(wlan_offldmgr_module_registered(id - 1));
    EXPECT_FALSE(wlan_offldmgr_module_registered(id)) << "a full table refuses";
    /* A new attach empties it. */
    (void)wlan_wmi_attach(dev);
    EXPECT_FALSE(wlan_offldmgr_module_registered(5));
    EXPECT_EQ(wlan_wmi_attach(dev)->dev, dev);
}

TEST_F(PcieMainModules, TheWalGlobalsAndTheChannelChangeContextComeFromTheSocArena)
{
    wal_main_globals_init();
    EXPECT_TRUE(pcie_test::in_soc_arena(wal_globals.a, 12));
    EXPECT_TRUE(pcie_test::in_soc_arena(wal_globals.rec, 12));
    EXPECT_TRUE(pcie_test::in_soc_arena(wal_globals.b, sizeof(uint8_t *)));
    EXPECT_EQ(*wal_globals.b, wal_globals.rec);
    EXPECT_EQ(wal_globals.constant, 1640u);
    wal_chan_change_hw_ctx *c = wal_channel_change_hw_init();
    EXPECT_TRUE(pcie_test::in_soc_arena(c, sizeof *c));
    EXPECT_EQ(wal_channel_change_hw_ctx_get(), c);
    EXPECT_EQ(c->in_progress, 0u);
    wlan_buf_init(2);
    ASSERT_NE(wlan_buf_ctx_get(), nullptr);
    EXPECT_TRUE(pcie_test::in_soc_arena(wlan_buf_ctx_get(), sizeof(wlan_buf_ctx)));
    EXPECT_EQ(wlan_buf_ctx_get()->pdev_count, 2u);
}

TEST_F(PcieMainModules, LocalFramesAreTakenUntilNoneIsLeftAndGivenBackOnce)
{
    wal_local_frames_init();
    std::vector<lframe_desc *> taken;
    for (lframe_desc *d; (d = wal_local_frame_alloc()) != nullptr;)
        taken.push_back(d);
    ASSERT_EQ(taken.size(), WAL_LOCAL_FRAMES);
    EXPECT_EQ(wal_local_frames_free_count(), 0u);
    for (lframe_desc *d : taken)
        EXPECT_TRUE(pcie_test::in_soc_arena(d, sizeof *d));
    /* Back once: a second give-back, a foreign or misaligned pointer and
     * null change nothing. */
    wal_local_frame_free(taken[3]);
    wal_local_frame_free(taken[3]);
    lframe_desc foreign{};
    wal_local_frame_free(&foreign);
    wal_local_frame_free(reinterpret_cast<lframe_desc *>(reinterpret_cast<uint8_t *>(taken[5]) + 1));
    wal_local_frame_free(nullptr);
    EXPECT_EQ(wal_local_frames_free_count(), 1u);
    EXPECT_EQ(wal_local_frame_alloc(), taken[3]);
    EXPECT_EQ(wal_local_frame_alloc(), nullptr);
    /* A new init gives every descriptor back. */
    wal_local_frames_init();
    EXPECT_EQ(wal_local_frames_free_count(), WAL_LOCAL_FRAMES);
}

}  // namespace
