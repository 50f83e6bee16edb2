// Transmit monitor configuration: the upload registers from the TLV
// selection, length codes and their fields, the word-mask fields under
// compaction, and the switch off on a PMAC that never goes idle.
#include <gtest/gtest.h>

#include "tests/support/whal_umac_fixture.h"
#include "whal/whal_tx_mon.h"

namespace {

using namespace whal_umac_test;

class TxMon : public UmacFixture {
protected:
    uint32_t bank() const { return WHAL_TX_MON_PMAC0; }
};

TEST_F(TxMon, NoSelectionBitsWriteNoUploadRegister)
{
    whal_tx_mon_upload_cfg cfg = {};
    cfg.w[0] = 0x3Fu << 17; /* dma and mpdu_start bits, no TLV selection */
    hw_model::write_log_clear();
    whalProgTxMonUploadCfg(dev, &cfg);
    for (uint32_t off : {0x18u, 0x24u, 0x28u, 0x2Cu, 0x30u})
        EXPECT_TRUE(writes_to(bank() + off).empty()) << std::hex << off;
    EXPECT_EQ(hwio_read(bank() + 0x10) & (1u << 3), 1u << 3); /* management dma bit */
}

TEST_F(TxMon, SelectionTranslatesIntoTheFiveUploadRegisters)
{
    whal_tx_mon_upload_cfg cfg = {};
    cfg.w[1] = 0xABCD00A5u; /* bits 0, 2, 5, 7 -> register bits 0, 16, 26, 28 */
    cfg.w[2] = 0xC0000003u;
    cfg.w[3] = 0xF8000001u;
    cfg.w[4] = 0x00200001u;
    whalProgTxMonUploadCfg(dev, &cfg);
    EXPECT_EQ(hwio_read(bank() + 0x18), 1u << 0 | 1u << 16 | 1u << 26 | 1u << 28);
    EXPECT_EQ(hwio_read(bank() + 0x24), 0xABCD00u);
    EXPECT_EQ(hwio_read(bank() + 0x28), 3u);
    EXPECT_EQ(hwio_read(bank() + 0x2C), 1u << 2 | 3u);
    EXPECT_EQ(hwio_read(bank() + 0x30), (0x00200001u << 5) | 0x1Fu);
}

TEST_F(TxMon, LengthCodesSetFieldsAAndB)
{
    const struct {
        uint32_t code, want; /* bits 1-2 and 4-5 of the class register */
    } rows[] = {{0, 0},
                {1, 1u << 4},
                {2, 1u << 1 | 1u << 4},
                {4, 2u << 1 | 1u << 4},
                {7, 3u << 1 | 2u << 4},
                {3, 0x36u},
                {5, 0x36u},
                {6, 0x36u}};
    for (const auto &r : rows) {
        hwio_write(bank() + 0x10, 0x36u); /* management; fields start all ones */
        whal_tx_mon_upload_cfg cfg = {};
        cfg.w[0] = r.code;
        whalProgTxMonUploadCfg(dev, &cfg);
        EXPECT_EQ(hwio_read(bank() + 0x10) & 0x36u, r.want) << r.code;
    }
}

TEST_F(TxMon, CompactionWritesTheWordMaskFieldsAndSwapBitsStay)
{
    whal_tx_mon_upload_cfg cfg = {};
    cfg.w[0] = 1u << 9;
    cfg.w[5] = 0x12000034u;
    cfg.w[6] = 0xDEADBEEFu;
    cfg.w[7] = 1u << 28 | 0x7FFu << 17 | 0x5566u;
    cfg.w[8] = 0xABC123u;
    cfg.w[9] = 0xFFFFu << 10;
    cfg.w[10] = 0x8001u;
    whalProgTxMonUploadCfg(dev, &cfg);
    EXPECT_EQ(hwio_read(WHAL_TX_MON_CMN + 0x34) & 3u, 2u);
    EXPECT_EQ(hwio_read(WHAL_TX_MON_CMN + 0x04) & (1u << 7), 1u << 7);
    const struct {
        uint32_t off, want;
    } rows[] = {{0x34, 0xFFFF},
                {0x38, 0x7FF},
                {0x3C, 0x8001},
                {0x40, 0x123},
                {0x44, 0xABC},
                {0x48, 0x34},
                {0x4C, 0x12},
                {0x50, 0x66},
                {0x54, 0x55},
                {0x58, 0xDEADBEEF}};
    for (const auto &r : rows)
        EXPECT_EQ(hwio_read(bank() + r.off), r.want) << std::hex << r.off;
    /* pktSwap clear does not clear the bit once set. */
    cfg = {};
    whalProgTxMonUploadCfg(dev, &cfg);
    EXPECT_EQ(hwio_read(WHAL_TX_MON_CMN + 0x34) & 2u, 2u);
    EXPECT_EQ(hwio_read(WHAL_TX_MON_CMN + 0x04) & (1u << 7), 0u);
}

TEST_F(TxMon, SwitchOffOnAPmacThatNeverIdlesGivesUpAndStillClearsTheEnable)
{
    whal_tx_mon_enable(dev, 1);
    EXPECT_EQ(hwio_read(WHAL_TX_MON_CMN + 0x04) & (1u << 6), 1u << 6);
    EXPECT_EQ(hwio_read(WHAL_TX_MON_CMN + 0x1C), 8u);
    EXPECT_EQ(hwio_read(bank() + 0x8C), 0xA00Fu | 1u << 25);
    EXPECT_EQ(hwio_read(bank() + 0x7C) & 0x117u, 0x17u);

    hw_wbm::hold_busy(hw_wbm::idle::tx_mon, true);
    const uint32_t forced = whal_tx_mon_forced_stops(0);
    const uint64_t t0 = cmnos_time_us();
    whal_tx_mon_enable(dev, 0);
    const uint64_t took = cmnos_time_us() - t0;
    EXPECT_GE(took, 5100u);
    EXPECT_LT(took, 1000000u);
    EXPECT_EQ(hwio_read(WHAL_TX_MON_CMN + 0x04) & (1u << 6), 0u);
    EXPECT_EQ(whal_tx_mon_forced_stops(0), forced);
    EXPECT_EQ(hwio_read(WHAL_TX_MON_CMN + 0x1C), 0u);
    EXPECT_EQ(hwio_read(bank() + 0x8C), 0xA00Fu);

    /* Idle at once: no wait, no forced stop. */
    hw_wbm::hold_busy(hw_wbm::idle::tx_mon, false);
    const uint64_t t1 = cmnos_time_us();
    whal_tx_mon_enable(dev, 0);
    EXPECT_LT(cmnos_time_us() - t1, 5100u);
}

}  // namespace
