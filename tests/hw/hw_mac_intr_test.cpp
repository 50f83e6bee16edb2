/*
 * The model's MAC interrupt families: write-one-to-clear statuses,
 * summaries computed from status AND enable, and the per-MAC family's line
 * following its summary AND summary enable.
 */
#include <gtest/gtest.h>

#include "hw/hw_mac_intr.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace {

using namespace hw_model;

constexpr uint32_t kLine = 250;

// The fixture installs the SOC-wide families and the per-MAC family of MAC 0. Of the two installs
// only the per-MAC one takes an interrupt line, so the common families are checked through their
// summary registers alone.
class HwMacIntr : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(soc_intr_install());
        ASSERT_TRUE(mac_intr_install(0, kLine));
    }
    void TearDown() override
    {
        mac_intr_remove(0);
        soc_intr_remove();
    }
};

TEST_F(HwMacIntr, PerMacSummaryDrivesTheLineUntilAcknowledged)
{
    // The addresses are spelled out so that the lookup is checked against fixed numbers: block n
    // has its status at 0xE5A89000 + 4 * n, so block 3 gives 0x0C and block 20 gives 0x50.
    const uint32_t txpcu0 = 0xE5A8900Cu, hwmlo = 0xE5A89050u, summary = 0xE5A89200u, summary_en = 0xE5A89204u;
    EXPECT_EQ(mac_intr_blk_status(0, 3), txpcu0);
    EXPECT_EQ(mac_intr_blk_status(0, 20), hwmlo);
    hwio_write(txpcu0 + 0x100, 0x3u);
    // The enable word sits 0x100 above its status. Raising 0x5 against enable 0x3 leaves 0x1 in
    // common, which is enough to set the block's summary bit; bit 2 latches without counting.
    ASSERT_TRUE(raise(txpcu0, 0x5u));
    EXPECT_EQ(hwio_read(summary), 1u << 3) << "bit 0 passes the enable";
    EXPECT_FALSE(line_asserted(kLine)) << "summary enable still 0";
    // The line follows levels, not events: opening the summary enable asserts it for a source
    // raised earlier.
    hwio_write(summary_en, 1u << 3);
    EXPECT_TRUE(line_asserted(kLine));
    hwio_write(summary, 0xFFFFFFFFu); /* computed: a write changes nothing */
    EXPECT_EQ(hwio_read(summary), 1u << 3);
    hwio_write(txpcu0, 0x1u); /* acknowledge the enabled bit */
    EXPECT_EQ(hwio_read(txpcu0), 0x4u) << "only written bits clear";
    EXPECT_EQ(hwio_read(summary), 0u);
    EXPECT_FALSE(line_asserted(kLine));
    hwio_write(txpcu0, 0x4u);
    hwio_write(summary_en, 0);
}

TEST_F(HwMacIntr, CommonFamiliesSummariseTheirSources)
{
    struct row {
        const char *name;
        uint32_t status, enable, summary, bit;
    };
    // The bit needs its own column because it does not follow from the address everywhere: the
    // UMAC statuses at 0x38 and 0x4C are five words apart, yet seven bits.
    const row rows[] = {
        {"umac apb", 0xE5A40038u, 0xE5A40080u, 0xE5A40034u, 0},
        {"umac reo0", 0xE5A4004Cu, 0xE5A40094u, 0xE5A40034u, 7},
        {"umac gxi", 0xE5A40074u, 0xE5A400BCu, 0xE5A40034u, 17},
        {"dmcmn rxmon", 0xE590303Cu, 0xE590307Cu, 0xE5903080u, 15},
        {"dmac0 txdma", 0xE5906024u, 0xE5906048u, 0xE590606Cu, 0},
        {"dmac1 dst ring", 0xE590903Cu, 0xE5909060u, 0xE590906Cu, 6},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // The source is raised before it is enabled, so the summary must pick up an already
        // latched status.
        ASSERT_TRUE(raise(r.status, 0x10u));
        EXPECT_EQ(hwio_read(r.summary), 0u) << "not enabled";
        hwio_write(r.enable, 0x10u);
        EXPECT_EQ(hwio_read(r.summary), 1u << r.bit);
        hwio_write(r.status, 0x10u);
        EXPECT_EQ(hwio_read(r.status), 0u);
        EXPECT_EQ(hwio_read(r.summary), 0u);
        // Rows of one family share a summary register that is compared as a whole, so a source
        // left pending and enabled would fail the next row.
        hwio_write(r.enable, 0);
    }
    /* A DMAC instance's +0x74 word is write-one-to-clear without a summary
     * bit; the summary register itself and plain words are no statuses. */
    ASSERT_TRUE(raise(0xE5906074u, 0x54u));
    // Clearing 0x14 out of 0x54 must leave 0x40.
    hwio_write(0xE5906074u, 0x14u);
    EXPECT_EQ(hwio_read(0xE5906074u), 0x40u);
    hwio_write(0xE5906074u, 0x40u);
    EXPECT_FALSE(raise(0xE590606Cu, 1));
    EXPECT_FALSE(raise(0xE5906078u, 1));
    // A plain word keeps the 0x54 written to it.
    hwio_write(0xE5906078u, 0x54u);
    EXPECT_EQ(hwio_read(0xE5906078u), 0x54u);
    hwio_write(0xE5906078u, 0);
}

}  // namespace
