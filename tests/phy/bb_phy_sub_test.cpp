// The baseband phy sub-component through the baseband object: the
// fixed-point normalisation, the flag byte and the ids it names no
// operation for.
#include <gtest/gtest.h>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/phyrf_ctx.h"
#include "tests/support/hca_rig.h"
#include "tests/support/phydev_rig.h"

namespace {

class BbPhySub : public phydev_rig::fixture {
protected:
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        hca_rig::components_lay();
    }
    void TearDown() override
    {
        hca_rig::components_lay();
        phydev_rig::fixture::TearDown();
    }
};

TEST_F(BbPhySub, NormaliseMovesTheHighestBitToBitFourteen)
{
    const struct {
        uint32_t value;
        int32_t top;
        uint32_t shift, mantissa;
        int32_t exponent;
    } rows[] = {
        {1, 24, 0, 0x4000u, 22},
        {0, 24, 0, 0, 22},
        {0x80000000u, 24, 0, 0x4000u, -9},
        {0x12345u, 20, 0, 0x48D1u, 2},
        {3, 10, 2, 0x1800u, 5},
        {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0, -97},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << r.value << " shift " << r.shift);
        uint32_t m = 0xAAAA;
        int32_t e = 0x5555;
        uint32_t a[5] = {r.value, (uint32_t)r.top, r.shift, hcaPtrWord(&m), hcaPtrWord(&e)};
        EXPECT_EQ(hcaBbSend(0x902, a, 5), 0u);
        EXPECT_EQ(m, r.mantissa);
        EXPECT_EQ(e, r.exponent);
    }
    /* Without output words nothing is written. */
    uint32_t a[5] = {1, 24, 0, 0, 0};
    EXPECT_EQ(hcaBbSend(0x902, a, 5), 0u);
}

TEST_F(BbPhySub, TheFlagByteAndUnnamedIds)
{
    uint32_t v = 0x1A5;
    EXPECT_EQ(hcaBbSend(0x90B, &v, 1), 0u);
    EXPECT_EQ(hcaBbSend(0x90C, nullptr, 0), 0xA5u) << "one byte is kept";
    EXPECT_EQ(hcaBbSend(0x916, nullptr, 0), HCA_CMD_UNKNOWN);
    EXPECT_EQ(hcaBbSend(0x912, nullptr, 0), 0u);
}

}  // namespace

namespace {

/* The operations that reach the chip layer, on PHY 0's window. */
class BbPhySubChip : public BbPhySub {
protected:
    void SetUp() override
    {
        BbPhySub::SetUp();
        saved_ = *phyDevGetGlobalInput();
        phyWr32(phyDevGetGlobalInput()->phyBase, PHY0_BASE);
    }
    void TearDown() override
    {
        *phyDevGetGlobalInput() = saved_;
        BbPhySub::TearDown();
    }
    static uint32_t handle() { return hcaPtrWord(phyrf_GetPhyCtx(0)); }
    static uint32_t peek(uint32_t off) { return hw_model::peek(PHY0_BASE + off); }
    phyInput saved_{};
};

TEST_F(BbPhySubChip, TheAssociationIdAndTheFrequencyOffsetReachTheirRegisters)
{
    hw_model::poke(PHY0_BASE + 0x1110u, 0xAB000000u);
    hw_model::poke(PHY0_BASE + 0x1208u, 0x00123456u);
    uint32_t assoc[2] = {handle(), 0x1234};
    EXPECT_EQ(hcaBbSend(0x907, assoc, 2), 1u);
    EXPECT_EQ(peek(0x1110u), 0xAB001234u);
    uint32_t cfo[4] = {handle(), 1, 0xFFFFFFF6u /* -10 */, 32};
    EXPECT_EQ(hcaBbSend(0x90A, cfo, 4), 1u);
    EXPECT_EQ(peek(0x10ECu) & 0xFFFFu, 32u);
    EXPECT_EQ(peek(0x1208u), 0x01123456u) << "the mode in the top byte";
    EXPECT_EQ(peek(0x120Cu), 0xFFFFFFF6u);
    EXPECT_EQ(peek(0x123Cu), 4u);

    /* The CFO average programs its value through 0x90A. */
    hcaBbCfoAvgReset();
    const bool was_virtual = kora_sim::virtual_clock();
    kora_sim::set_virtual_clock(true);
    kora_sim::advance_ticks(kora_us_to_ticks(600000));
    uint32_t sample[2] = {handle(), 100};
    EXPECT_EQ(hcaBbSend(0x54F, sample, 2), 1u);
    EXPECT_EQ(peek(0x120Cu), 100u) << "a 600 ms old first sample is taken whole";
    hcaBbCfoAvgReset();
    kora_sim::set_virtual_clock(was_virtual);

    uint32_t stranger[2] = {0x1234, 0x55};
    EXPECT_EQ(hcaBbSend(0x907, stranger, 2), 0u);
    EXPECT_EQ(peek(0x1110u), 0xAB001234u) << "no PHY, nothing written";
}

}  // namespace
