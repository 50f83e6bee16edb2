// The attached chip's MSIs reach the image's interrupt engine over MHI:
// after the bring-up's MSI configuration the driver routes every MSI the
// chip writes to the doorbell, and an engine interrupt with a handler,
// bound by ie_intr_register, runs through IE_ServiceInterrupt on the
// driver's delivery, whether a ring endpoint or a summary source raised
// it.  A source without a handler, or an MSI the engine does not know,
// reaches no handler and moves no count.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "chips/int/window.h"
#include "ext_radio/whal/whal_ring_msi.h"
#include "hw/hwio.h"
#include "tests/support/ext_chip_rig.h"

namespace ext_msi_delivery {

namespace {

std::mutex g_lock;
std::vector<uint32_t> g_ran;

void note(uint32_t n)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_ran.push_back(n);
}

std::vector<uint32_t> ran()
{
    rootpd_mhi_flush();
    std::lock_guard<std::mutex> l(g_lock);
    return g_ran;
}

uint32_t bound_slots()
{
    uint32_t n = 0;
    for (const mhi_msi_slot &s : mhi_kvi_cb_table.msi)
        n += s.in_use;
    return n;
}

struct MsiDelivery : ext_rig::fixture {
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        memset(ie_intr_tbl, 0, sizeof ie_intr_tbl);
        ASSERT_EQ(mhi_bringup_and_image_transfer(), 0);
        std::lock_guard<std::mutex> l(g_lock);
        g_ran.clear();
    }
    void TearDown() override
    {
        rootpd_mhi_flush();
        memset(ie_intr_tbl, 0, sizeof ie_intr_tbl);
        ext_rig::fixture::TearDown();
    }
};

}  // namespace

TEST_F(MsiDelivery, EachSummarySourceRunsItsOwnHandlerOnce)
{
    const uint32_t sources[] = {EXT_IE_PMAC0, EXT_IE_PMAC1, EXT_IE_DMCMN, EXT_IE_COEX, EXT_IE_WSI};
    for (uint32_t n : sources)
        ASSERT_EQ(ie_intr_register(n, note, 1), 0);
    EXPECT_EQ(bound_slots(), 5u);
    for (uint32_t n : sources) {
        SCOPED_TRACE(n);
        const uint32_t before = ie_intr_tbl[n].count;
        ASSERT_TRUE(hw_ext::engine_raise(n));
        ASSERT_FALSE(ran().empty());
        EXPECT_EQ(ran().back(), n);
        EXPECT_EQ(ie_intr_tbl[n].count, before + 1);
    }
    EXPECT_EQ(ran(), std::vector<uint32_t>(std::begin(sources), std::end(sources)));
    EXPECT_EQ(hw_ext::msis_delivered(), 5u);
    /* The MSIs carry the driver's base vector plus the source. */
    for (size_t i = 0; i < 5; i++)
        EXPECT_EQ(hw_ext::msis()[i].data, ROOTPD_MHI_MSI_BASE + sources[i]);
}

TEST_F(MsiDelivery, ARingEndpointSignalsTheEngineInterruptOfItsIndex)
{
    constexpr uint32_t k_group = 0xA3C304u;
    for (uint8_t id : {3, 4, 7, 13, 18}) {
        SCOPED_TRACE(static_cast<int>(id));
        const uint32_t n = IE_MsiRemap(whal_sring_msi_index[id - 1]);
        ASSERT_EQ(ie_intr_register(n, note, 0), 0);
        whal_sring r;
        memset(&r, 0, sizeof r);
        whal_sring_record_init(&r, id, 0, 16, 8, 0);
        whal_ring_params_init(&r.ep[0], WLSX_BASE_ADDR + k_group);
        whal_umac_sring_msi_config(&r, 0);
        const uint32_t before = ie_intr_tbl[n].count;
        ASSERT_TRUE(hw_ext::ring_msi(k_group));
        ASSERT_FALSE(ran().empty());
        EXPECT_EQ(ran().back(), n);
        EXPECT_EQ(ie_intr_tbl[n].count, before + 1);
    }
}

TEST_F(MsiDelivery, NothingUnboundOrUnknownReachesAHandler)
{
    ASSERT_EQ(ie_intr_register(EXT_IE_DMCMN, note, 1), 0);
    struct row {
        const char *name;
        uint32_t n;
        void (*handler)(uint32_t);
    };
    const row refused[] = {
        {"past the table", IE_INTR_COUNT, note},
        {"no handler", EXT_IE_COEX, nullptr},
        {"bound already", EXT_IE_DMCMN, note},
    };
    for (const row &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ie_intr_register(c.n, c.handler, 1), -1);
        EXPECT_EQ(bound_slots(), 1u);
    }
    /* A source nobody bound, one past the engine's sources, and an MSI
     * the engine does not know: no delivery, no count. */
    EXPECT_FALSE(hw_ext::engine_raise(EXT_IE_COEX));
    EXPECT_FALSE(hw_ext::engine_raise(EXT_IE_SOURCES));
    ie_msi_isr(ie_msi_cfg.data_base + IE_INTR_COUNT, nullptr);
    ie_msi_isr(ie_msi_cfg.data_base - 1, nullptr);
    EXPECT_TRUE(ran().empty());
    for (const ie_intr_rec &r : ie_intr_tbl)
        EXPECT_EQ(r.count, 0u);
}

TEST_F(MsiDelivery, TheWsiStatusRaisesItsSourceOnlyForAnEnabledNewBit)
{
    ASSERT_EQ(ie_intr_register(EXT_IE_WSI, note, 1), 0);
    hwio_write(ext_rig::k_v + EXT_WSI_S1_ENABLE, 0x2u);
    hwio_write(ext_rig::k_v + EXT_WSI_P_ENABLE, 0x2u);
    struct row {
        uint32_t s1, p;
        size_t runs; /* handler runs after the row */
    };
    const row rows[] = {
        {0x1, 0, 0}, /* not enabled */
        {0x2, 0, 1}, /* S1 bit 1 */
        {0x2, 0, 1}, /* already set: no new MSI */
        {0, 0x2, 2}, /* P bit 1 */
    };
    for (const row &c : rows) {
        hw_ext::wsi_raise(c.s1, c.p);
        EXPECT_EQ(ran().size(), c.runs) << c.s1 << " " << c.p;
    }
    /* Cleared by writing ones, the bit raises again. */
    hwio_write(ext_rig::k_v + EXT_WSI_S1_STATUS, 0x2u);
    hw_ext::wsi_raise(0x2, 0);
    EXPECT_EQ(ran().size(), 3u);
}

}  // namespace ext_msi_delivery
