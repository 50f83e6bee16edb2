// The baseband phy sub-component through the baseband object: the
// fixed-point normalisation, the flag byte and the ids it names no
// operation for.
#include <gtest/gtest.h>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb.h"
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
