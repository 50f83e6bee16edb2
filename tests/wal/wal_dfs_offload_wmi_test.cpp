// The DFS PHY-error offload's rules on a soc with its pdev: the host's
// filter and offload commands through the WMI parser, the receive modes
// and their filters, the per-channel count of DFS receive users, and the
// CAC timer's end; and the beamforming configuration's baseband value on
// the same soc's first pdev.
#include <gtest/gtest.h>

#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_ba.h"
#include "host/wmi_host_dfs.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/hca_rig.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wal_soc_env.h"
#include "tests/support/wmi_cmd_parse.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wlan/wlan_dev_env.h"
#include "types/wmi_ids.h"
#include "wal/wal_rx_control.h"
#include "whal/whal_recv.h"
#include "wlan/offload/wlan_dfs_phyerr_offload.h"
#include "wlan/wlan_txbf.h"

namespace wlan_dfs_offload_test {

using namespace wmi_capture;

class DfsOffload : public ::testing::Test, protected wal_test::soc_env {
protected:
    void SetUp() override
    {
        /* The soc's arenas replace the ones the WLAN tests lay; the
         * tear-down puts the records back as they were. */
        for (uint32_t id = 0; id < CMNOS_ALLOCRAM_ARENAS; id++)
            saved_arenas[id] = *cmnos_allocram_arena_get(id);
        soc_prepare();
        /* The soc's rings are found by bus address: its arena is a region
         * of the table (the row is put back in the tear-down). */
        saved_row = mem_region_tbl[MEM_REGION_SLOT8];
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)wal_test::g_arena, sizeof(wal_test::g_arena));
        /* The WMI parser runs on "WLAN RT0", which the test plays. */
        cmnos_thread_register_foreign(1, "WLAN RT0");
        ASSERT_EQ(soc_attach(), 0u);
        ASSERT_NE(pdev, nullptr);
        wlan_dfs_phyerr_offload_reset();
        st = wlan_dfs_pdev_state_get(0);
        ASSERT_NE(st, nullptr);
    }
    void TearDown() override
    {
        wlan_dfs_phyerr_offload_reset();
        soc_restore();
        mem_region_tbl[MEM_REGION_SLOT8] = saved_row;
        for (uint32_t id = 0; id < CMNOS_ALLOCRAM_ARENAS; id++) {
            const cmnos_allocram_arena &a = saved_arenas[id];
            cmnos_allocram_arena_set(id, (void *)(uintptr_t)a.start, a.size, a.align, a.fallback);
        }
    }
    cmnos_allocram_arena saved_arenas[CMNOS_ALLOCRAM_ARENAS] = {};
    mem_region saved_row = {};
    uint32_t mac_filter() const { return whal_recv_get_rx_filter(pdev->whal); }
    uint32_t rx_flags() const { return wal_rx_ctx_of(pdev)->rx_filter_flags; }
    static bool cmd(uint32_t id, const std::vector<uint8_t> &tlvs)
    {
        return test_support::wmi_parse_and_run(id,
                                               tlvs,
                                               id == host::WMI_HOST_CMD_DFS_PHYERR_OFFLOAD || id > 0xA004u
                                                   ? wlan_dfs_phyerr_offload_cmd
                                                   : wlan_dfs_phyerr_filter_cmd);
    }
    wlan_dfs_pdev_state *st = nullptr;
};

/* Configuration id 21 hands its low byte to the first pdev's baseband as
 * the reset interface's selector 14; the neighbouring ids send nothing. */
TEST_F(DfsOffload, TheBeamformingBasebandValueReachesTheFirstPdevsPhyOnly)
{
    ASSERT_NE(pdev->phy, nullptr);
    struct row {
        uint32_t id, value;
        bool sent;
    };
    const row rows[] = {{21, 0x1234, true}, {21, 0xFF, true}, {20, 0x34, false}, {22, 0x34, false}, {0, 1, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.id);
        hca_rig::frame_keeper bb;
        {
            hca_rig::slot_swap in_slot(HCA_COMP_BB, &bb);
            ASSERT_TRUE(test_support::wmi_parse_and_run(
                host::WMI_HOST_CMD_TXBF_CONFIG, host::wmi_txbf_config_tlvs(r.id, r.value), wlan_txbf_host_config_cmd));
        }
        ASSERT_EQ(bb.frames.size(), r.sent ? 1u : 0u);
        if (!r.sent)
            continue;
        EXPECT_EQ(std::vector<uint8_t>(bb.frames[0].frame.begin(), bb.frames[0].frame.begin() + 8),
                  hca_rig::le_words({0x50E, 8}))
            << "selector 14 of the reset interface, two argument words";
        EXPECT_EQ(bb.frames[0].args, hca_rig::le_words({hcaPtrWord(pdev->phy), r.value & 0xFFu}));
    }
}

/* Each receive mode on the state flags and the MAC's filters. */
TEST_F(DfsOffload, ReceiveModesSetTheirFlagsAndFilters)
{
    struct row {
        uint32_t mode;
        uint32_t flags_before, flags_after;
        bool bit15;      /* MAC filter bit 15 afterwards (mode 2 clears it, 3 sets it) */
        bool radar_flag; /* receive flag 0x2 afterwards (modes 6 and 7) */
        uint32_t result;
    };
    const row rows[] = {
        {WLAN_DFS_RX_ON, 0, WLAN_DFS_F_RX_ON, true, false, 0},
        {WLAN_DFS_RX_OFF, WLAN_DFS_F_RX_ON | WLAN_DFS_F_OFFLOAD, WLAN_DFS_F_OFFLOAD, false, false, 0},
        {WLAN_DFS_RX_PHYERR_ON, WLAN_DFS_F_RX_ON, WLAN_DFS_F_RX_ON | WLAN_DFS_F_PHYERR_FILTER, false, false, 0},
        {WLAN_DFS_RX_PHYERR_OFF, WLAN_DFS_F_PHYERR_FILTER, 0, false, false, 0},
        {WLAN_DFS_RX_RADAR_ON, 0, WLAN_DFS_F_RADAR_FILTER, false, true, 0},
        {WLAN_DFS_RX_RADAR_OFF, WLAN_DFS_F_RADAR_FILTER, 0, false, false, 0},
        {8, WLAN_DFS_F_RX_ON, WLAN_DFS_F_RX_ON, false, false, WLAN_DFS_RX_BAD_MODE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.mode);
        whal_recv_update_rx_filter(pdev->whal, r.mode == WLAN_DFS_RX_OFF ? 1u << 15 : 0u);
        wal_rx_filter_clear(pdev, WLAN_DFS_RADAR_RX_FILTER);
        if (r.mode == WLAN_DFS_RX_RADAR_OFF)
            wal_rx_filter_set(pdev, WLAN_DFS_RADAR_RX_FILTER);
        st->flags = r.flags_before;
        EXPECT_EQ(wlan_dfs_set_rx_mode(st, r.mode, pdev), r.result);
        EXPECT_EQ(st->flags, r.flags_after);
        EXPECT_EQ((mac_filter() & (1u << 15)) != 0, r.bit15);
        EXPECT_EQ((rx_flags() & WLAN_DFS_RADAR_RX_FILTER) != 0, r.radar_flag);
    }
}

/* The filter commands apply modes 3, 2, 4, 5 in the order of their ids;
 * 0xA006 is refused with its log, 0xA007 and 0xA008 change nothing. */
TEST_F(DfsOffload, TheFilterCommandsApplyTheirModesInTheOrderOfTheirIds)
{
    const uint32_t expect[] = {WLAN_DFS_F_RX_ON, 0, WLAN_DFS_F_PHYERR_FILTER, 0};
    const uint32_t before[] = {0, WLAN_DFS_F_RX_ON, 0, WLAN_DFS_F_PHYERR_FILTER};
    for (uint32_t i = 0; i < 4; i++) {
        st->flags = before[i];
        ASSERT_TRUE(cmd(host::WMI_HOST_CMD_DFS_FILTER_FIRST + i, host::wmi_dfs_filter_tlvs(0)));
        EXPECT_EQ(st->flags, expect[i]) << "0xA00" << i + 1;
    }
    st->flags = 0;
    EXPECT_TRUE(cmd(0xA006u, host::wmi_dfs_phyerr_offload_tlvs(0)));
    EXPECT_EQ(st->flags, 0u);
    /* Commands without TLVs reach the handler with none. */
    for (uint32_t id : {0xA007u, 0xA008u}) {
        wlan_dfs_phyerr_offload_cmd(nullptr, id, nullptr, 0);
        EXPECT_EQ(st->flags, 0u);
    }
}

/* Pdev id 0 takes every pdev, n the n-th; ids past the soc's pdevs are
 * refused. */
TEST_F(DfsOffload, TheOffloadCommandEnablesTheNamedPdevsOnly)
{
    const uint32_t n = wal_soc_pdev_count();
    ASSERT_GE(n, 1u);
    struct row {
        uint32_t pdev_id;
        bool mac0;
    };
    const row rows[] = {{n + 1, false}, {0xFFFFFFFFu, false}, {1, true}, {0, true}};
    for (const row &r : rows) {
        wlan_dfs_phyerr_offload_reset();
        ASSERT_TRUE(cmd(host::WMI_HOST_CMD_DFS_PHYERR_OFFLOAD, host::wmi_dfs_phyerr_offload_tlvs(r.pdev_id)));
        EXPECT_EQ(wlan_dfs_phyerr_offload_enabled(0), r.mac0 ? 1u : 0u) << r.pdev_id;
    }
    /* A short command (no pdev word) is refused by the parser. */
    EXPECT_FALSE(cmd(host::WMI_HOST_CMD_DFS_PHYERR_OFFLOAD, host::wmi_tlv_u32(0x425, {})));
}

/* Two starts and a stop keep the receive on, the second stop switches it
 * off; a start on another channel takes the record over, a stop on a
 * channel the record does not hold switches it off. */
TEST_F(DfsOffload, TheDfsReceiveFollowsItsUsersPerChannel)
{
    struct step {
        uint32_t chan, start;
        bool on;
        uint16_t users;
    };
    const step steps[] = {
        {5260, 1, true, 1},
        {5260, 1, true, 2},
        {5260, 0, true, 1},
        {5260, 0, false, 0},
        {5260, 1, true, 1},
        {5500, 1, true, 1},
        {5260, 0, false, 1},
    };
    for (const step &s : steps) {
        wlan_dfs_rx_ref_update(s.chan, s.start, st, pdev);
        ASSERT_NE(st->ref, nullptr);
        EXPECT_EQ((st->flags & WLAN_DFS_F_RX_ON) != 0, s.on) << s.chan << " " << s.start;
        EXPECT_EQ(st->ref->users, s.users);
    }
    EXPECT_EQ(st->ref->chan, 5500u);
}

}  // namespace wlan_dfs_offload_test

namespace wlan_dfs_cac_test {

using namespace wmi_capture;

/* An access point and a station of the device, "WLAN RT0" on a virtual
 * clock. */
class DfsCac : public wlan_test::WlanDevTest<4> {
protected:
    virtual_rt0::Thread rt_;
    void prepare() override { wlan_dfs_phyerr_offload_reset(); }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt_.enter());
        virtual_rt0::now_us() = 0;
        created(0, WLAN_IC_OPMODE_AP)->mac_id = 0;
        created(1, WLAN_IC_OPMODE_MONITOR)->mac_id = 0;
    }
    void TearDown() override
    {
        for (uint32_t id = 0; id < 2; id++)
            wlan_dfs_cac_vdev_detach(vdev(id));
        rt_.leave();
        wlan_dfs_phyerr_offload_reset();
        WlanDevTest::TearDown();
    }
};

/* The check ends after its time with 0xA002 {vdev id}, once; a vdev
 * going down before stops it; only access points and stations have one. */
TEST_F(DfsCac, TheCheckEndsAfterItsTimeWithTheCompleteEventUnlessTheVdevGoesDown)
{
    ASSERT_EQ(wlan_dfs_cac_start(vdev(0), 60), 0u);
    EXPECT_NE(wlan_dfs_cac_start(vdev(1), 60), 0u);
    rt_.advance(59000);
    EXPECT_TRUE(events(WMI_DFS_CAC_COMPLETE_EVENTID).empty());
    EXPECT_EQ(wlan_dfs_cac_ctx_get(vdev(0))->running & 1u, 1u);
    rt_.advance(2000);
    const auto done = events(WMI_DFS_CAC_COMPLETE_EVENTID);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].payload(), le_words({0x256u << 16 | 4, 0}));
    EXPECT_EQ(wlan_dfs_cac_ctx_get(vdev(0))->running & 1u, 0u);
    complete_all();

    ASSERT_EQ(wlan_dfs_cac_start(vdev(0), 60), 0u);
    wlan_vdev_event down{WLAN_VDEV_EVT_DOWN, 0, {}};
    wlan_vdev_event_notify(vdev(0), &down);
    rt_.advance(120000);
    EXPECT_TRUE(events(WMI_DFS_CAC_COMPLETE_EVENTID).empty());
    EXPECT_EQ(wlan_dfs_cac_ctx_get(vdev(0))->running & 1u, 0u);
    /* New parameters stop a running check as well. */
    ASSERT_EQ(wlan_dfs_cac_start(vdev(0), 60), 0u);
    wlan_dfs_cac_params_set(vdev(0), 1, 2);
    rt_.advance(120000);
    EXPECT_TRUE(events(WMI_DFS_CAC_COMPLETE_EVENTID).empty());
    EXPECT_EQ(wlan_dfs_cac_ctx_get(vdev(0))->param_b, 2u);
}

}  // namespace wlan_dfs_cac_test
