/*
 * The model's MAC reset pulses and latched counters: the PMAC pulse returns
 * the MAC window's plain registers to 0 on its rising edge only, keeping the
 * TSF counters and offsets; the DMAC pulse does the same for the receive
 * DMA ring registers; a latch bit clears at once unless held; the
 * buffer-return status reads every buffer back unless some are held
 * missing.
 */
#include <gtest/gtest.h>

#include "hw/hw_mac_reset.h"
#include "hw/hw_mac_xmit.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace {

using namespace hw_mac_reset;

class HwMacReset : public ::testing::Test {
protected:
    void SetUp() override
    {
        hw_model::reset();
        ASSERT_TRUE(install());
    }
    void TearDown() override
    {
        uninstall();
        hw_mac_xmit::hold_buf_return_missing(0);
        hw_model::reset();
    }
};

TEST_F(HwMacReset, PmacPulseClearsTheWindowButTheTsf)
{
    const uint32_t cleared[] = {0x0, 0xC050, 0x175AC, 0x1762C, 0x3FFFC};
    const uint32_t kept[] = {0x17630, 0x1763C, 0x17650, 0x1765C, 0x17668, 0x17674};
    for (uint32_t off : cleared)
        hwio_write(MAC_WINDOW + off, 0x11u);
    for (uint32_t off : kept)
        hwio_write(MAC_WINDOW + off, 0x22u);
    hwio_write(MAC_WINDOW + MAC_WINDOW_SIZE, 0x33u);
    hwio_write(RXDMA_RINGS, 0x44u);
    hwio_write(SOC_RESET_CTRL, PMAC_RESET_BIT);
    for (uint32_t off : cleared)
        EXPECT_EQ(hwio_read(MAC_WINDOW + off), 0u) << std::hex << off;
    for (uint32_t off : kept)
        EXPECT_EQ(hwio_read(MAC_WINDOW + off), 0x22u) << std::hex << off;
    EXPECT_EQ(hwio_read(MAC_WINDOW + MAC_WINDOW_SIZE), 0x33u) << "outside the window";
    EXPECT_EQ(hwio_read(RXDMA_RINGS), 0x44u) << "the DMAC pulse's registers";
    EXPECT_EQ(pmac_pulses(), 1u);
    /* Only the rising edge pulses: writing the bit again while set does not. */
    hwio_write(MAC_WINDOW, 0x11u);
    hwio_write(SOC_RESET_CTRL, PMAC_RESET_BIT);
    EXPECT_EQ(hwio_read(MAC_WINDOW), 0x11u);
    EXPECT_EQ(pmac_pulses(), 1u);
    EXPECT_EQ(hwio_read(SOC_RESET_CTRL), PMAC_RESET_BIT) << "the control register reads back";
}

TEST_F(HwMacReset, DmacPulseClearsTheReceiveDmaRingRegisters)
{
    hwio_write(RXDMA_RINGS + 0x1018, 0x55u);
    hwio_write(RXDMA_RINGS + RXDMA_RINGS_SIZE, 0x66u);
    hwio_write(MAC_WINDOW + 0xC050, 0x77u);
    hwio_write(SOC_RESET_CTRL, DMAC_RESET_BIT);
    EXPECT_EQ(hwio_read(RXDMA_RINGS + 0x1018), 0u);
    EXPECT_EQ(hwio_read(RXDMA_RINGS + RXDMA_RINGS_SIZE), 0x66u);
    EXPECT_EQ(hwio_read(MAC_WINDOW + 0xC050), 0x77u);
    EXPECT_EQ(dmac_pulses(), 1u);
}

TEST_F(HwMacReset, LatchBitsClearUnlessHeld)
{
    const uint32_t latch = MAC_WINDOW + LATCH_CTRL;
    hwio_write(latch, LATCH_PN | LATCH_CNT12 | 0x100u);
    EXPECT_EQ(hwio_read(latch), 0x100u) << "other bits are kept";
    hold_latch(LATCH_PN, true);
    hwio_write(latch, LATCH_PN | LATCH_CNT12);
    EXPECT_EQ(hwio_read(latch), LATCH_PN);
    hold_latch(LATCH_PN, false);
    hwio_write(latch, LATCH_PN);
    EXPECT_EQ(hwio_read(latch), 0u);
}

TEST_F(HwMacReset, BufferReturnStatusByGroup)
{
    hwio_write(hw_mac_xmit::BUF_RETURN_SEL, 0x24u);
    EXPECT_EQ(hwio_read(hw_mac_xmit::BUF_RETURN_STATUS), 0x1Fu);
    hwio_write(hw_mac_xmit::BUF_RETURN_SEL, 0x2Fu);
    EXPECT_EQ(hwio_read(hw_mac_xmit::BUF_RETURN_STATUS), 0x3u);
    hw_mac_xmit::hold_buf_return_missing(1u << 2 | 1u << 6);
    EXPECT_EQ(hwio_read(hw_mac_xmit::BUF_RETURN_STATUS), 0x1u);
    hwio_write(hw_mac_xmit::BUF_RETURN_SEL, 0x24u);
    EXPECT_EQ(hwio_read(hw_mac_xmit::BUF_RETURN_STATUS), 0x1Bu);
}

}  // namespace
