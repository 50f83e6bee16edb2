// The PCIe-radio image's WLAN device: where a service id's bit lies and
// which ids the device offers for what the PHY model and the PHY/RF
// queries answer, the MAC capability records of the hardware modes, and
// what HTC's set-up complete sends with the extension services clear,
// set, and set without the extension's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/wlan/wlan_main.h"
#include "tests/support/pcie_wlan_dev.h"

namespace {

struct PcieWlanDev : ::testing::Test {
    void SetUp() override { pcie_dev::fresh(); }
    void TearDown() override { pcie_dev::fresh(); }
};

std::vector<uint32_t> bitmap_words(const wlan_dev *d)
{
    std::vector<uint32_t> w(d->svc_legacy, d->svc_legacy + WMI_SVC_LEGACY_WORDS);
    for (const uint32_t *g : {d->svc_ext1, d->svc_ext2, d->svc_ext3})
        w.insert(w.end(), g, g + WMI_SVC_GROUP_WORDS);
    return w;
}

TEST_F(PcieWlanDev, AServiceIdSetsExactlyItsWordAndBitAndIdsAbove426NoneAtAll)
{
    struct row {
        uint32_t svc;
        size_t word; /* into legacy, then the three groups */
        uint32_t bit;
    };
    const row rows[] = {{0, 0, 0},
                        {77, 19, 1},
                        {127, 31, 3},
                        {128, 32, 0},
                        {255, 35, 31},
                        {256, 36, 0},
                        {383, 39, 31},
                        {384, 40, 0},
                        {426, 41, 10}};
    wlan_dev *d = pcie_dev::made();
    for (const row &r : rows) {
        SCOPED_TRACE(r.svc);
        memset(d->svc_legacy, 0, sizeof d->svc_legacy);
        memset(d->svc_ext1, 0, sizeof d->svc_ext1);
        memset(d->svc_ext2, 0, sizeof d->svc_ext2);
        memset(d->svc_ext3, 0, sizeof d->svc_ext3);
        wlan_wmi_service_set(d, r.svc);
        std::vector<uint32_t> want(WMI_SVC_LEGACY_WORDS + 3 * WMI_SVC_GROUP_WORDS, 0);
        want[r.word] = 1u << r.bit;
        EXPECT_EQ(bitmap_words(d), want);
        EXPECT_TRUE(wlan_wmi_service_is_set(d, r.svc));
    }
    const std::vector<uint32_t> before = bitmap_words(d);
    for (uint32_t svc : {427u, 428u, 511u, 0xFFFFFFFFu}) {
        wlan_wmi_service_set(d, svc);
        EXPECT_FALSE(wlan_wmi_service_is_set(d, svc));
    }
    EXPECT_EQ(bitmap_words(d), before);
}

TEST_F(PcieWlanDev, ConditionalServicesFollowTheQueriesTheFrequencyLimitsAndTheMode)
{
    struct row {
        const char *what;
        std::function<void()> set;
        std::vector<uint32_t> on, off;
    };
    const auto limits = [](uint32_t low, uint32_t high) {
        return [=] {
            wal_phy_dev_model.mac[1].low_mhz = low;
            wal_phy_dev_model.mac[1].high_mhz = high;
        };
    };
    const row rows[] = {
        {"nothing answers", [] {}, {}, {43, 229, 242, 247, 325, 346, 283, 284, 146, 219}},
        {"coexistence flag bit 1", [] { ftmIf_caps.bdf_coex_flags = 0x2; }, {43}, {}},
        {"coexistence flag bit 0 only", [] { ftmIf_caps.bdf_coex_flags = 0x1; }, {}, {43}},
        {"reset query 7", [] { ftmIf_caps.reset_505_q7 = 1; }, {229}, {242}},
        {"reset selection 6", [] { ftmIf_caps.reset_sel6 = 1; }, {242}, {229}},
        {"board-data dump query 7", [] { ftmIf_caps.bdf_dump_q7 = 1; }, {247}, {}},
        {"DFS query with 0", [] { ftmIf_caps.dfs_190b[0] = 1; }, {325}, {346}},
        {"DFS query with 1", [] { ftmIf_caps.dfs_190b[1] = 1; }, {346}, {325}},
        {"PHY feature bit 0", [] { wal_phy_dev_model.feature_word = 1; }, {283}, {284}},
        {"PHY feature bit 1", [] { wal_phy_dev_model.feature_word = 2; }, {284}, {283}},
        {"upper limit exactly 6180", limits(5925, 6180), {}, {224, 286, 402}},
        {"upper limit 6181", limits(5925, 6181), {224, 286}, {402}},
        {"upper limit above 6180, lower in the 5 GHz range", limits(5150, 7125), {224, 286}, {402}},
        {"upper limit 5920", limits(5000, 5920), {402}, {224, 286}},
        {"lower limit 4900", limits(4900, 6000), {402}, {224, 286}},
        {"both limits outside", limits(4800, 4899), {}, {224, 286, 402}},
        {"factory-test mode", [] { plat_ctx.fw_mode = 1; }, {146, 219}, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        pcie_dev::fresh();
        /* MAC 0 stays a 2 GHz MAC, which gives none of the three. */
        limits(5925, 6180)();
        r.set();
        wlan_dev *d = pcie_dev::made();
        for (uint32_t s : r.on)
            EXPECT_TRUE(wlan_wmi_service_is_set(d, s)) << s;
        for (uint32_t s : r.off)
            EXPECT_FALSE(wlan_wmi_service_is_set(d, s)) << s;
    }
}

const wlan_mac_cap_rec *rec_of(const wlan_dev *d, uint32_t mode, uint32_t phy)
{
    for (uint32_t i = 0; i < d->cap_rec_count; i++)
        if (d->cap_recs[i].hw_mode_id == mode && d->cap_recs[i].phy_id == phy)
            return &d->cap_recs[i];
    return nullptr;
}

TEST_F(PcieWlanDev, CapabilityRecordsOneForEachMacOfEachHardwareModeInModeOrder)
{
    wal_phy_dev_model.hw_modes[7].mac_mask = 0x3;
    wlan_dev *d = pcie_dev::made();
    std::vector<std::pair<uint32_t, uint32_t>> got; /* {mode, pdev id} */
    for (uint32_t i = 0; i < d->cap_rec_count; i++)
        got.push_back({d->cap_recs[i].hw_mode_id, d->cap_recs[i].pdev_id});
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 1}, {1, 2}, {7, 2}, {7, 2}}));
    const wlan_mac_cap_rec *r = rec_of(d, 1, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->bands, (wal_phy_dev_model.mac[1].band_flags & 0x3Fu) | 2u << 28);
    EXPECT_EQ(d->band_bits, 0x3u);
}

TEST_F(PcieWlanDev, BandGroupsChainmasksAndTheMultiChainBit)
{
    struct row {
        const char *what;
        std::function<void(wal_phy_mac_caps &)> set;
        bool group1, svc8, group0_zero, bit17_g0;
    };
    const row rows[] = {
        {"both groups, two chains", [](wal_phy_mac_caps &) {}, true, true, false, true},
        {"no band flag bit 4",
         [](wal_phy_mac_caps &m) { m.band_flags &= ~WAL_PHY_BAND_GROUP1; },
         false,
         false,
         false,
         true},
        {"group 0 without chains",
         [](wal_phy_mac_caps &m) { m.grp[0].tx_chainmask = m.grp[0].rx_chainmask = 0; },
         true,
         true,
         true,
         false},
        {"one chain",
         [](wal_phy_mac_caps &m) { m.grp[0].tx_chainmask = m.grp[0].rx_chainmask = 0x1; },
         true,
         true,
         false,
         false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        pcie_dev::fresh();
        /* Only MAC 1 may set service 8. */
        wal_phy_dev_model.mac[0].band_flags &= ~WAL_PHY_BAND_GROUP1;
        r.set(wal_phy_dev_model.mac[1]);
        wlan_dev *d = pcie_dev::made();
        const wlan_mac_cap_rec *c = rec_of(d, 1, 1);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->grp[1].tx_chainmask != 0, r.group1);
        if (!r.group1)
            EXPECT_EQ(c->grp[1].max_bw | c->grp[1].cap[0] | c->grp[1].rx_chainmask | c->grp[1].he_phy & ~0x1Cu, 0u);
        EXPECT_EQ(wlan_wmi_service_is_set(d, 8), r.svc8);
        if (r.group0_zero)
            EXPECT_EQ(c->grp[0].max_bw | c->grp[0].cap[0] | c->grp[0].he_phy, 0u);
        EXPECT_EQ((c->grp[0].he_phy >> 17 & 1u) != 0, r.bit17_g0);
    }
}

/* ---- HTC set-up complete ---- */

struct PcieSetupComplete : PcieWlanDev {
    pcie_dev::wmi_on_rig rig;
    uint8_t ext_buf[WLAN_DEV_EXT_BUF_BYTES];
    wlan_dev *dev = nullptr;
    void SetUp() override
    {
        PcieWlanDev::SetUp();
        dev = pcie_dev::made();
        dev->ext_svc_buf = ext_buf;
        wlan_wmi_ready = 0;
    }
};

TEST_F(PcieSetupComplete, TheEventsFollowServices77And220AndAMissingBufferKeepsWmiNotReady)
{
    struct row {
        const char *what;
        bool s77, s220, buf;
        std::vector<uint32_t> ids;
        uint32_t ready;
        bool trace;
    };
    const row rows[] = {
        {"77 and 220 clear", false, false, true, {3, 1}, 1, false},
        {"77 set", true, false, true, {3, 1, 0x4009}, 1, false},
        {"both set", true, true, true, {3, 1, 0x4009, 0x4022}, 1, false},
        {"220 alone", false, true, true, {3, 1, 0x4022}, 1, false},
        {"77 set, no extension buffer", true, true, false, {3, 1}, 0, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        dev->svc_legacy[19] &= ~0x2u;
        dev->svc_ext1[(220 - 128) / 32] &= ~(1u << (220 - 128) % 32);
        if (r.s77)
            wlan_wmi_service_set(dev, 77);
        if (r.s220)
            wlan_wmi_service_set(dev, 220);
        dev->ext_svc_buf = r.buf ? ext_buf : nullptr;
        wlan_wmi_ready = 0;
        const uint32_t traces = cmnos_error_trace.index;
        wlan_htc_setup_complete(dev);
        EXPECT_EQ(pcie_dev::event_ids(), r.ids);
        EXPECT_EQ(static_cast<uint32_t>(wlan_wmi_ready), r.ready);
        EXPECT_EQ(cmnos_error_trace.index != traces, r.trace);
        rig.complete();
    }
}

}  // namespace

namespace {

int g_route_handler_calls;
void route_handler(void) { g_route_handler_calls++; }

TEST(PcieWlanRoutes, OnlyTheFiveRoutedInterruptsBindThroughTheHandlerSet)
{
    wlan_intr_routes_init();
    struct row {
        uint32_t intr, thread, bit;
    };
    const row routed[] = {{0, 1, 3}, {10, 3, 1}, {14, 2, 0}, {16, 1, 0}, {42, 2, 3}};
    for (uint32_t id = 0; id < CMNOS_INTR_MAP_ENTRIES + 2; id++) {
        SCOPED_TRACE(id);
        const row *want = nullptr;
        for (const row &r : routed)
            if (r.intr == id)
                want = &r;
        cmnos_intr_handler_store(id, nullptr);
        const int rc = cmnos_intr_handler_set(id, reinterpret_cast<void *>(route_handler), nullptr);
        EXPECT_EQ(rc, want != nullptr ? 0 : -1);
        if (id >= CMNOS_INTR_MAP_ENTRIES)
            continue;
        EXPECT_EQ(cmnos_intr_handler_get(id), want != nullptr ? reinterpret_cast<void *>(route_handler) : nullptr);
        if (want != nullptr)
            EXPECT_EQ(cmnos_intr_route_tbl[id], want->thread << 16 | want->bit);
        else
            EXPECT_EQ(cmnos_intr_route_tbl[id] & 0xFFu, 0xFFu);
    }
    cmnos_intr_routes_clear();
    EXPECT_EQ(cmnos_intr_handler_set(0, reinterpret_cast<void *>(route_handler), nullptr), -1);
    for (uint32_t id = 0; id < CMNOS_INTR_MAP_ENTRIES; id++)
        cmnos_intr_handler_store(id, nullptr);
}

}  // namespace
