/*
 * The model's TSF block: counters that follow the global TSF and their
 * loaded offsets, a load select that only 0 and 1 act on, read-only
 * counters and offsets in force, and next-TBTT targets that step by whole
 * periods.
 */
#include <gtest/gtest.h>

#include "hw/hw_mac_tsf.h"
#include "hw/hw_mac_xmit.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace {

constexpr uint32_t W = hw_mac_tsf::MAC_WINDOW;

class HwMacTsf : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(hw_mac_tsf::install()); }
    void TearDown() override
    {
        hw_mac_tsf::uninstall();
        hw_mac_xmit::reset();
    }
    static uint64_t read64(uint32_t off)
    {
        hw_mac_xmit::set_tsf_read_step(0);
        const uint32_t hi = hwio_read(W + off + 4);
        return (uint64_t)hi << 32 | hwio_read(W + off);
    }
};

TEST_F(HwMacTsf, OffsetLoadSelectsItsTsfAndShowsInForce)
{
    hwio_write(W + 0x17634, 0x00000010u);
    hwio_write(W + 0x17630, 0x00000000u);
    hwio_write(W + 0x17640, 2); /* no TSF 2: nothing loads */
    EXPECT_EQ(hw_mac_tsf::offset(0), 0u);
    hwio_write(W + 0x17640, 0);
    EXPECT_EQ(hw_mac_tsf::offset(0), 0x1000000000ull);
    EXPECT_EQ(read64(0x17668), 0x1000000000ull);
    EXPECT_EQ(read64(0x17670), 0u);
    const uint64_t g = hw_mac_xmit::global_tsf();
    const uint64_t t0 = read64(0x17650);
    EXPECT_GE(t0, g + 0x1000000000ull);
    EXPECT_LT(t0 - g - 0x1000000000ull, 1000000u);
    /* Counters and offsets in force ignore writes. */
    hwio_write(W + 0x17650, 0);
    hwio_write(W + 0x17668, 0);
    EXPECT_GE(read64(0x17650), t0);
    EXPECT_EQ(read64(0x17668), 0x1000000000ull);
}

TEST_F(HwMacTsf, NextTbttStepsPastTheTsfByWholePeriods)
{
    hw_mac_tsf::set_tsf(1, 5000000);
    hwio_write(W + 0x175EC, 1000000);
    hwio_write(W + 0x175F0, 0);
    hwio_write(W + 0x175F4, 300000);
    hwio_write(W + 0x175F8, 0);
    const uint64_t next = read64(0x175EC);
    EXPECT_EQ((next - 1000000) % 300000, 0u);
    EXPECT_GT(next, 5000000u);
    EXPECT_LE(next, read64(0x17658) + 300000);
    /* A zero period leaves the target in the past. */
    hwio_write(W + 0x175F4, 0);
    hwio_write(W + 0x175EC, 7);
    EXPECT_EQ(read64(0x175EC), 7u);
}

}  // namespace
