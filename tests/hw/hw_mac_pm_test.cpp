/*
 * The model's MAC power-management block: its presence word, the two
 * state bytes of its status word, its eight activity words, and its two
 * interrupt sources, which reach the MAC's line only while the image
 * enables them.
 */
#include <gtest/gtest.h>

#include "hw/hw_mac_intr.h"
#include "hw/hw_mac_pm.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace {

using namespace hw_model;

constexpr uint32_t kLine = 251;

class HwMacPm : public ::testing::Test {
protected:
    // The interrupt families go in before the block, whose sources latch in MAC 0's status words,
    // and TearDown removes them in the opposite order.
    void SetUp() override
    {
        ASSERT_TRUE(soc_intr_install());
        ASSERT_TRUE(mac_intr_install(0, kLine));
        hw_mac_pm::install();
    }
    void TearDown() override
    {
        hw_mac_pm::uninstall();
        mac_intr_remove(0);
        soc_intr_remove();
    }
};

TEST_F(HwMacPm, TheBlockReadsItsStateBytesAndActivityWordsPerMac)
{
    for (uint32_t mac = 0; mac < hw_mac_pm::MACS; mac++) {
        SCOPED_TRACE(mac);
        EXPECT_TRUE(hw_mac_pm::present(mac));
        EXPECT_NE(hwio_read(hw_mac_pm::reg(mac, MAC_PM_CAP_OFF)) & MAC_PM_CAP_PRESENT, 0u);
        // The two bytes get different values, 0xA0 and 0x05 for MAC 0, so that swapped shifts or
        // state shared between MACs would show.
        hw_mac_pm::set_state(mac, (uint8_t)(0xA0 + mac), (uint8_t)(0x05 + mac));
        const uint32_t status = hwio_read(hw_mac_pm::reg(mac, MAC_PM_STATUS_OFF));
        EXPECT_EQ((status >> MAC_PM_STATE_A_SHIFT) & 0xFFu, 0xA0u + mac);
        EXPECT_EQ((status >> MAC_PM_STATE_B_SHIFT) & 0xFFu, 0x05u + mac);
        EXPECT_EQ(status & ~(0xFFu << MAC_PM_STATE_A_SHIFT | 0xFFu << MAC_PM_STATE_B_SHIFT), 0u)
            << "nothing else in the word";
        // Each word gets a value naming its MAC and index, such as 0x1002 for word 2 of MAC 0. All
        // writes, including the one past the end, come before the reads, so an index that wrapped
        // onto another word would be caught.
        for (uint32_t i = 0; i < MAC_PM_ACT_WORDS; i++)
            hw_mac_pm::set_activity(mac, i, 0x1000u * (mac + 1) + i);
        /* A word past the eight is not the block's. */
        hw_mac_pm::set_activity(mac, MAC_PM_ACT_WORDS, 0xDEADu);
        for (uint32_t i = 0; i < MAC_PM_ACT_WORDS; i++)
            EXPECT_EQ(hwio_read(hw_mac_pm::reg(mac, MAC_PM_ACT0_OFF + 4 * i)), 0x1000u * (mac + 1) + i) << i;
    }
    /* A MAC outside the model has no block and takes no state. */
    EXPECT_FALSE(hw_mac_pm::present(hw_mac_pm::MACS));
    // Nothing is read back here; the call only has to return for an index one past the last MAC.
    hw_mac_pm::set_state(hw_mac_pm::MACS, 1, 1);
    // TearDown uninstalls again after this, so removing a block that is already gone has to be
    // harmless.
    hw_mac_pm::uninstall();
    for (uint32_t mac = 0; mac < hw_mac_pm::MACS; mac++)
        EXPECT_FALSE(hw_mac_pm::present(mac)) << mac;
}

TEST_F(HwMacPm, ItsSourcesReachTheLineOnlyWhileEnabled)
{
    const uint32_t status = mac_intr_blk_status(0, hw_mac_pm::INTR_BLOCK);
    const uint32_t enable = mac_intr_blk_enable(0, hw_mac_pm::INTR_BLOCK);
    // The block's bit in the top enable stays set for the whole table, leaving the block's own
    // enable word as the only gate that changes between rows.
    hwio_write(mac_intr_reg(0, MAC_INTR_TOP_ENABLE), 1u << hw_mac_pm::INTR_BLOCK);
    struct row {
        const char *name;
        uint32_t enabled, raised;
        // The last row enables every bit, so there the line can stay low only if raise() itself
        // drops bits other than the two sources; in the other false rows it is the enable word
        // that holds the line back.
        bool line;
    } const rows[] = {
        {"the idle source, idle enabled", hw_mac_pm::INTR_IDLE_BIT, hw_mac_pm::INTR_IDLE_BIT, true},
        {"the active source while only idle is enabled", hw_mac_pm::INTR_IDLE_BIT, hw_mac_pm::INTR_ACTIVE_BIT, false},
        {"the active source, active enabled", hw_mac_pm::INTR_ACTIVE_BIT, hw_mac_pm::INTR_ACTIVE_BIT, true},
        {"the idle source while only active is enabled", hw_mac_pm::INTR_ACTIVE_BIT, hw_mac_pm::INTR_IDLE_BIT, false},
        {"bits that are not the block's are not raised",
         0xFFFFFFFFu,
         ~(hw_mac_pm::INTR_IDLE_BIT | hw_mac_pm::INTR_ACTIVE_BIT),
         false},
    };
    for (const row &x : rows) {
        SCOPED_TRACE(x.name);
        hwio_write(enable, x.enabled);
        hw_mac_pm::raise(0, x.raised);
        EXPECT_EQ(line_asserted(kLine), x.line);
        EXPECT_EQ(hwio_read(status) & ~(hw_mac_pm::INTR_IDLE_BIT | hw_mac_pm::INTR_ACTIVE_BIT), 0u);
        // Acknowledging all bits also clears a source that latched while disabled. Without this,
        // the active bit raised in the third row would still be pending in the fourth, where
        // active is enabled, and would assert the line against the expected false.
        hwio_write(status, 0xFFFFFFFFu);
        EXPECT_FALSE(line_asserted(kLine));
    }
    // Both enables are closed again before TearDown takes the families away.
    hwio_write(enable, 0);
    hwio_write(mac_intr_reg(0, MAC_INTR_TOP_ENABLE), 0);
}

}  // namespace
