// The host's CFR filter command on a soc with its pdev, through the WMI
// parser: the MAC it names, the filter groups it carries reaching the
// MAC's capture engine, the capture request on the WAL's list and the
// CFR client's arbiter state, and the TLVs too short or too large to
// name groups or a MAC.
#include <gtest/gtest.h>

#include <vector>

#include "host/wmi_host_cfr.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/wal_soc_env.h"
#include "tests/support/wmi_cmd_parse.h"
#include "types/wmi_ids.h"
#include "whal/whal_cfir.h"
#include "wlan/rtt/wlan_cfr.h"

namespace wlan_cfr_filter_test {

class CfrFilter : public ::testing::Test, protected wal_test::soc_env {
protected:
    void SetUp() override
    {
        for (uint32_t id = 0; id < CMNOS_ALLOCRAM_ARENAS; id++)
            saved_arenas[id] = *cmnos_allocram_arena_get(id);
        soc_prepare();
        saved_row = mem_region_tbl[MEM_REGION_SLOT8];
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)wal_test::g_arena, sizeof(wal_test::g_arena));
        cmnos_thread_register_foreign(1, "WLAN RT0");
        ASSERT_EQ(soc_attach(), 0u);
        ASSERT_NE(pdev, nullptr);
        cfir = whal_cfir_state_get(0);
        ASSERT_NE(cfir, nullptr);
        saved_cfir = *cfir;
        for (whal_cfir_group &g : cfir->groups)
            g = whal_cfir_group{};
    }
    void TearDown() override
    {
        wlan_cfr_reset();
        *cfir = saved_cfir;
        soc_restore();
        mem_region_tbl[MEM_REGION_SLOT8] = saved_row;
        for (uint32_t id = 0; id < CMNOS_ALLOCRAM_ARENAS; id++) {
            const cmnos_allocram_arena &a = saved_arenas[id];
            cmnos_allocram_arena_set(id, (void *)(uintptr_t)a.start, a.size, a.align, a.fallback);
        }
    }
    static bool send(const std::vector<uint8_t> &tlvs)
    {
        return test_support::wmi_parse_and_run(
            WMI_PEER_CFR_CAPTURE_FILTER_CMDID, tlvs, wlan_peer_cfr_capture_cmd_handler);
    }
    static host::wmi_cfr_group group(uint32_t id, uint32_t mask)
    {
        host::wmi_cfr_group g;
        g.id = id;
        g.valid_mask = mask;
        g.ta = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        g.ta_mask = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        g.ra = {0x02, 0x66, 0x77, 0x88, 0x99, 0xAA};
        g.bw_nss = 0x00A5003Fu | 0xC0u; /* bits 6-7 and 24-31 lie outside both fields */
        g.mgmt = 0x10;
        g.ctrl = 0x20;
        g.data = 0x30;
        return g;
    }
    static std::vector<uint8_t> filter(uint32_t pdev_id, uint32_t type, std::vector<host::wmi_cfr_group> groups)
    {
        host::wmi_cfr_filter f;
        f.pdev_id = pdev_id;
        f.filter_type = type;
        f.interval = 100;
        f.duration = 20;
        f.group_bitmap = 1;
        f.groups = std::move(groups);
        return host::wmi_cfr_filter_tlvs(f);
    }
    uint32_t programmed_groups() const
    {
        uint32_t n = 0;
        for (const whal_cfir_group &g : cfir->groups)
            n += g.valid_mask != 0 ? 1u : 0u;
        return n;
    }
    cmnos_allocram_arena saved_arenas[CMNOS_ALLOCRAM_ARENAS] = {};
    mem_region saved_row = {};
    whal_cfir_state *cfir = nullptr;
    whal_cfir_state saved_cfir = {};
};

/* A filter TLV of 100 bytes holds one group, whose marked fields (and no
 * others) reach the engine's group of that id; the MAC is kept awake and
 * its capture request queued until filter type 0 withdraws both. */
TEST_F(CfrFilter, AGroupReachesTheEnginesGroupOfItsIdWithTheFieldsItsMaskMarks)
{
    const std::vector<uint8_t> cmd = filter(1, 0x10, {group(5, 0x1F5)});
    ASSERT_EQ(cmd.size(), 104u);
    EXPECT_EQ(wlan_cfr_filter_group_count((uint32_t)cmd.size() - 4u), 1u);
    ASSERT_TRUE(send(cmd));
    const whal_cfir_group &g = cfir->groups[5];
    EXPECT_EQ(g.valid_mask, 0x1F5u);
    EXPECT_EQ(g.ta_lo, 0x33221102u);
    EXPECT_EQ(g.ta_hi, 0x5544u);
    EXPECT_EQ(g.ta_mask_lo, 0u) << "bit 1 is not in the mask";
    EXPECT_EQ(g.ra_lo, 0x88776602u);
    EXPECT_EQ(g.bw_filter, 0x3Fu);
    EXPECT_EQ(g.nss_filter, 0xA5u);
    EXPECT_EQ(g.mgmt_subtype_filter, 0x10u);
    EXPECT_EQ(g.ctrl_subtype_filter, 0x20u);
    EXPECT_EQ(g.data_subtype_filter, 0x30u);
    EXPECT_EQ(programmed_groups(), 1u);
    EXPECT_TRUE(wlan_cfr_capture_queued(0));
    EXPECT_EQ(wlan_cfr_pm_state(0), WLAN_CFR_PM_AWAKE);

    /* A second filter keeps the one request. */
    ASSERT_TRUE(send(filter(1, 0x10, {})));
    EXPECT_TRUE(wlan_cfr_capture_queued(0));

    ASSERT_TRUE(send(filter(1, 0, {})));
    EXPECT_FALSE(wlan_cfr_capture_queued(0));
    EXPECT_EQ(wlan_cfr_pm_state(0), WLAN_CFR_PM_RELEASE);
}

/* Group ids above the engine's last group are skipped; the others of the
 * same command are programmed. */
TEST_F(CfrFilter, GroupIdsAboveTheEnginesLastAreSkipped)
{
    ASSERT_TRUE(send(filter(1, 0x10, {group(16, 0x1), group(WHAL_CFIR_GROUPS + 100, 0x1), group(0, 0x4)})));
    EXPECT_EQ(programmed_groups(), 1u);
    EXPECT_EQ(cfir->groups[0].valid_mask, 0x4u);
    EXPECT_EQ(cfir->groups[0].ta_lo, 0u);
}

/* The group count of a TLV by its length: none below the fixed part and
 * only whole groups above it. */
TEST_F(CfrFilter, TheGroupCountTakesOnlyWholeGroupsAfterTheFixedPart)
{
    const struct {
        uint32_t len, groups;
    } cases[] = {{0, 0}, {4, 0}, {36, 0}, {39, 0}, {40, 0}, {99, 0}, {100, 1}, {159, 1}, {160, 2}, {0xFFFF, 1091}};
    for (const auto &c : cases)
        EXPECT_EQ(wlan_cfr_filter_group_count(c.len), c.groups) << c.len;
}

/* A TLV shorter than the fixed part programs the filter with no group and
 * reads nothing past its end. */
TEST_F(CfrFilter, ATlvShorterThanTheFixedPartNamesNoGroup)
{
    std::vector<uint8_t> cmd = filter(1, 0x10, {});
    cmd.resize(4 + 36);
    cmd[0] = 36; /* the header's length */
    ASSERT_TRUE(send(cmd));
    EXPECT_EQ(programmed_groups(), 0u);
    EXPECT_TRUE(wlan_cfr_capture_queued(0));
}

/* Pdev ids naming no MAC of the soc, and id 0 while no MAC is active or
 * without a group naming a known peer, change nothing. */
TEST_F(CfrFilter, IdsNamingNoMacChangeNothing)
{
    const struct {
        uint32_t pdev_id, type;
    } cases[] = {{0, 0}, {0, 0x10}, {wal_soc_pdev_count() + 1, 0x10}, {3, 0x10}, {0xFFFFFFFFu, 0x10}};
    for (const auto &c : cases) {
        ASSERT_TRUE(send(filter(c.pdev_id, c.type, {group(2, 0x1)}))) << c.pdev_id;
        EXPECT_EQ(programmed_groups(), 0u) << c.pdev_id;
        EXPECT_FALSE(wlan_cfr_capture_queued(0)) << c.pdev_id;
        EXPECT_EQ(wlan_cfr_pm_state(0), 0u) << c.pdev_id;
    }
    EXPECT_FALSE(wlan_cfr_pm_arb_req(wal_soc_pdev_count(), WLAN_CFR_PM_AWAKE));
    EXPECT_TRUE(wlan_cfr_pm_arb_req(0, WLAN_CFR_PM_RELEASE));
}

}  // namespace wlan_cfr_filter_test
