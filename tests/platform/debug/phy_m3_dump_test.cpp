/*
 * PHY M3 dump: the region's layout byte for byte, the names per mode, the
 * upload indication, the size check, the dump mode of the park tag, and
 * the PCSS crash injection's conditions.
 */
#include "platform/debug/phy_m3_dump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/tms/image_version.h"
#include "hw/hw_model.h"
#include "phy/phyrf_crash.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/service/wlfw_service_v01.h"
#include "platform/service/zeph_platform.h"
#include "tests/support/dump_layers.h"
#include "wal/wal_soc.h"

namespace {

constexpr uint32_t kFull = PHY_M3_DUMP_PHY_OFF + PHYRF_DEBUG_CAPTURE_SIZE;
alignas(64) uint8_t g_region[kFull + 0x100];

uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint64_t le64(const uint8_t *p) { return le32(p) | (uint64_t)le32(p + 4) << 32; }

std::vector<const wlfw_sent_rec *> sent_inds(uint32_t msg_id)
{
    std::vector<const wlfw_sent_rec *> v;
    for (uint32_t i = 0; i < wlfw_sent_count(); i++)
        if (wlfw_sent_get(i)->msg_id == msg_id && !wlfw_sent_get(i)->is_resp)
            v.push_back(wlfw_sent_get(i));
    return v;
}

class PhyM3Dump : public ::testing::Test {
protected:
    test_support::dump_layers layers_;

    void SetUp() override
    {
        hw_model::reset();
        wlfw_sent_clear();
        memset(g_region, 0xEE, sizeof(g_region));
        plat_phy_dump_region = {(uint32_t)(uintptr_t)g_region, kFull, 0};
    }
    void TearDown() override
    {
        plat_phy_dump_region = {};
        wlfw_sent_clear();
    }
    static void expect_entry(uint32_t i, uint64_t off, uint64_t size, const char *name)
    {
        const uint8_t *e = g_region + PHY_M3_DUMP_ENTRY_OFF + 40 * i;
        EXPECT_EQ(le64(e), off) << i;
        EXPECT_EQ(le64(e + 8), size) << i;
        EXPECT_STREQ((const char *)e + 16, name) << i;
    }
};

TEST_F(PhyM3Dump, Mode0RegionLayoutAndIndication)
{
    hw_model::poke(PHY_M3_WINDOW_A, 0x11223344);
    hw_model::poke(PHY_M3_WINDOW_A + PHY_M3_DUMP_M3_BYTES - 4, 0xCAFEF00D);
    ASSERT_EQ(plat_phy_m3_dump_fill(0), 0);
    EXPECT_EQ(le32(g_region), 0x20190210u);
    EXPECT_EQ(le32(g_region + 4), kFull);
    EXPECT_EQ(le32(g_region + 8), 0x1E0u);
    EXPECT_EQ(le32(g_region + 12), 3u);
    EXPECT_EQ(strncmp((const char *)g_region + 0x10, image_version_string, 127), 0);
    EXPECT_EQ(strncmp((const char *)g_region + 0x90, image_variant_string, 127), 0);
    expect_entry(0, 0x1E0, 0x48000, "PHYA-M3.3.bin");
    expect_entry(1, 0x481E8, PHYRF_DEBUG_CAPTURE_SIZE, "phya0.bin");
    expect_entry(2, kFull, 0, "phy_regdump.bin");
    EXPECT_EQ(le32(g_region + 0x1E0), 0x11223344u);
    EXPECT_EQ(le32(g_region + 0x1E0 + 0x48000 - 4), 0xCAFEF00Du);
    EXPECT_EQ(g_region[kFull], 0xEE) << "nothing past the PHY dump";

    auto inds = sent_inds(ZEPH_WLFW_M3_DUMP_UPLOAD_REQ_IND_V01);
    ASSERT_EQ(inds.size(), 1u);
    wlfw_m3_dump_upload_req_ind_msg ind;
    memcpy(&ind, inds[0]->head, sizeof(ind));
    EXPECT_EQ(ind.pdev_id, 0u);
    EXPECT_EQ(ind.addr, (uint64_t)(uintptr_t)g_region);
    EXPECT_EQ(ind.size, (uint64_t)kFull);
    EXPECT_EQ(phy_m3_dump_pending_get(), 1u);
    phy_m3_dump_upload_done(0);
    EXPECT_EQ(phy_m3_dump_pending_get(), 0u);
}

TEST_F(PhyM3Dump, OtherModesUseTheBNamesAndTheWlsxWindow)
{
    hw_model::poke(PHY_M3_WINDOW_B, 0x55667788);
    for (uint32_t mode : {1u, 2u, 4u}) {
        ASSERT_EQ(plat_phy_m3_dump_fill(mode), 0);
        expect_entry(0, 0x1E0, 0x48000, "PHYB-M3.3.bin");
        expect_entry(1, 0x481E8, PHYRF_DEBUG_CAPTURE_SIZE, "phya1.bin");
        EXPECT_EQ(le32(g_region + 0x1E0), 0x55667788u) << mode;
    }
}

TEST_F(PhyM3Dump, NoRegionOrTooSmallWritesNothing)
{
    struct {
        uint32_t addr, size;
    } cases[] = {{0, kFull}, {(uint32_t)(uintptr_t)g_region, kFull - 1}, {(uint32_t)(uintptr_t)g_region, 0x1000}};
    for (const auto &c : cases) {
        plat_phy_dump_region = {c.addr, c.size, 0};
        uint32_t mark = wlan_log_mem_written();
        EXPECT_EQ(plat_phy_m3_dump_fill(0), -1);
        EXPECT_EQ(g_region[0], 0xEE);
        EXPECT_EQ(g_region[c.size > 0x1000 ? kFull - 2 : 0x500], 0xEE);
        EXPECT_TRUE(sent_inds(ZEPH_WLFW_M3_DUMP_UPLOAD_REQ_IND_V01).empty());
        EXPECT_EQ(wlan_log_mem_written() - mark, c.addr == 0 ? 0u : 1u) << "a skipped region is logged";
    }
}

TEST_F(PhyM3Dump, DumpModeOfTheParkTag)
{
    struct {
        uint8_t tag;
        uint32_t mode;
    } cases[] = {{'%', 0}, {')', 1}, {'-', 2}, {0, 4}, {'x', 4}};
    for (const auto &c : cases)
        EXPECT_EQ(plat_phy_m3_dump_mode(c.tag), c.mode) << (int)c.tag;
}

TEST_F(PhyM3Dump, SequenceRunsToProgress4)
{
    plat_phy_m3_dump();
    EXPECT_EQ(plat_phy_m3_dump_progress, 4u);
    EXPECT_EQ(sent_inds(ZEPH_WLFW_M3_DUMP_UPLOAD_REQ_IND_V01).size(), 1u);
}

TEST_F(PhyM3Dump, CrashInjectionNeedsFlag0AndDevice0)
{
    wal_soc *s = wal_soc_get();
    wal_soc saved_num = *s;
    wal_pdev fake{};
    auto crash_writes = [] {
        uint32_t n = 0;
        for (const auto &w : hw_model::write_log())
            n += w.addr == PHY_PCSS_CRASH_REG && w.value == PHY_PCSS_CRASH_VALUE;
        return n;
    };
    s->num_pdevs = 0;
    EXPECT_EQ(plat_phy_pcss_inject_crash(0), 0u);
    EXPECT_EQ(crash_writes(), 0u) << "no WAL device 0";
    s->num_pdevs = 1;
    s->pdevs[0] = &fake;
    s->attach_failed = 0;
    EXPECT_EQ(plat_phy_pcss_inject_crash(1), 1u);
    EXPECT_EQ(crash_writes(), 0u) << "flag 1";
    /* The MAC is woken before the crash write and again after it: the
     * WAL's debug table as registered, with a wake that notes how many
     * crash writes it found. */
    static std::vector<uint32_t> wakes;
    wakes.clear();
    plat_dump_wal_ops ops = *plat_dump_wal_ops_get();
    ops.mac_wake = [] {
        uint32_t n = 0;
        for (const auto &w : hw_model::write_log())
            n += w.addr == PHY_PCSS_CRASH_REG && w.value == PHY_PCSS_CRASH_VALUE;
        wakes.push_back(n);
    };
    plat_dump_wal_ops_register(&ops);
    EXPECT_EQ(plat_phy_pcss_inject_crash(0), 0u);
    EXPECT_EQ(crash_writes(), 1u);
    EXPECT_EQ(wakes, (std::vector<uint32_t>{0, 1}));
    wal_dump_ops_register();
    *s = saved_num;
}

}  // namespace
