/*
 * The trace fabric's TMCs and the AHB time-out blocks of the hardware
 * model: the status bits the firmware waits for, the RAM read-data port,
 * and the registers a test sets.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace {

using namespace hw_model;

class HwQdss : public ::testing::Test {
protected:
    void SetUp() override { hw_model::reset(); }
    void TearDown() override
    {
        for (uint32_t t : {QDSS_ETF, QDSS_ETR, QDSS_CX_TMC}) {
            qdss_tmc_hold_busy(t, false);
            qdss_tmc_ram_load(t, {});
        }
        for (uint32_t b = 0; b < ABT_BLOCKS; b++)
            abt_block_id_set(b, ABT_ID_VALUE);
        hw_model::reset();
    }
};

TEST_F(HwQdss, ReadyFollowsEnableAndFlush)
{
    ASSERT_TRUE(qdss_installed());
    for (uint32_t t : {QDSS_ETF, QDSS_ETR, QDSS_CX_TMC}) {
        hwio_write(t + TMC_CTL, 1);
        EXPECT_EQ(hwio_read(t + TMC_STS) & TMC_STS_READY, 0u) << std::hex << t;
        hwio_write(t + TMC_FFCR, 0x1040);
        EXPECT_EQ(hwio_read(t + TMC_STS) & TMC_STS_READY, TMC_STS_READY);
        hwio_write(t + TMC_CTL, 1);
        hwio_write(t + TMC_CTL, 0);
        EXPECT_EQ(hwio_read(t + TMC_STS) & TMC_STS_READY, TMC_STS_READY);
        /* STS is read-only to the firmware. */
        hwio_write(t + TMC_STS, 0);
        EXPECT_EQ(hwio_read(t + TMC_STS) & TMC_STS_READY, TMC_STS_READY);
    }
}

TEST_F(HwQdss, HeldBusyTmcNeverReportsReadyAndFullIsSettable)
{
    ASSERT_TRUE(qdss_tmc_hold_busy(QDSS_ETR, true));
    hwio_write(QDSS_ETR + TMC_FFCR, 0x1040);
    EXPECT_EQ(hwio_read(QDSS_ETR + TMC_STS) & TMC_STS_READY, 0u);
    ASSERT_TRUE(qdss_tmc_set_full(QDSS_ETR, true));
    EXPECT_EQ(hwio_read(QDSS_ETR + TMC_STS) & TMC_STS_FULL, TMC_STS_FULL);
    EXPECT_FALSE(qdss_tmc_set_full(0x1234, true));
}

TEST_F(HwQdss, RamReadDataGivesTheWordsThenAllOnes)
{
    ASSERT_TRUE(qdss_tmc_ram_load(QDSS_ETF, {1, 2, 3}));
    std::vector<uint32_t> got;
    for (int i = 0; i < 5; i++)
        got.push_back(hwio_read(QDSS_ETF + TMC_RRD));
    EXPECT_EQ(got, (std::vector<uint32_t>{1, 2, 3, 0xFFFFFFFFu, 0xFFFFFFFFu}));
}

TEST_F(HwQdss, TimeoutBlocksIdentifyAndClear)
{
    const uint32_t b2 = ABT_BLOCK_BASE + 0x2000;
    EXPECT_EQ(hwio_read(b2), ABT_ID_VALUE);
    hwio_write(b2, 0);
    EXPECT_EQ(hwio_read(b2), ABT_ID_VALUE) << "identification is read-only";
    ASSERT_TRUE(abt_block_id_set(2, 7));
    EXPECT_EQ(hwio_read(b2), 7u);
    ASSERT_TRUE(abt_block_timeout(2, 2));
    EXPECT_EQ(hwio_read(b2 + 0x20), 1u);
    EXPECT_EQ(hwio_read(ABT_STATUS0), 1u << 2);
    hwio_write(b2 + 0x24, 1);
    EXPECT_EQ(hwio_read(b2 + 0x20), 0u);
    EXPECT_EQ(hwio_read(ABT_MON_ENABLE) & 1u, 1u);
    EXPECT_EQ(hwio_read(QDSS_MAILBOX + 8), 0u) << "the mailbox takes every command at once";
}

}  // namespace
