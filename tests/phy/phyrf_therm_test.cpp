// The PHY's latest thermal readings by chain, as the WAL hands them to
// the factory test's calibrations: the transceiver reads the sensors of
// the hardware model's status block and answers one entry per chain of
// the transmit chain mask, and each chain's byte holds the reading of
// that chain, 0 for a chain outside the mask or without a reading.
#include <gtest/gtest.h>

#include <cstdint>

#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_stats.h"
#include "tests/support/trx_temp.h"

namespace {

class PhyrfTherm : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_tx_ = phyrf_reset_struct_get()->curTxMask;
        saved_rx_ = phyrf_reset_struct_get()->curRxMask;
    }
    void TearDown() override
    {
        phyrf_reset_struct_get()->curTxMask = saved_tx_;
        phyrf_reset_struct_get()->curRxMask = saved_rx_;
    }
    uint16_t saved_tx_ = 0, saved_rx_ = 0;
};

TEST_F(PhyrfTherm, EachChainOfTheTransmitMaskHoldsItsOwnReading)
{
    struct row {
        const char *what;
        uint16_t tx_mask;
        int32_t deg;
        uint32_t want;
    };
    const row rows[] = {
        {"chain 0 alone", 1, 41, 41},
        {"chain 1 alone", 2, 41, 41u << 8},
        {"both chains", 3, 37, 37u | 37u << 8},
        {"below zero, as a byte", 2, -5, 0xFBu << 8},
        {"no chain", 0, 41, 0},
    };
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    ASSERT_NE(phy, nullptr);
    trx_temp::scope temp(0);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        phyrf_reset_struct_get()->curTxMask = r.tx_mask;
        phyrf_reset_struct_get()->curRxMask = r.tx_mask;
        trx_temp::reading(r.deg);
        EXPECT_EQ(phyrf_therm_by_chain(phy), r.want);
    }
    /* The sensors hold no reading: no chain has one. */
    phyrf_reset_struct_get()->curTxMask = 3;
    trx_temp::none();
    EXPECT_EQ(phyrf_therm_by_chain(phy), 0u);
    EXPECT_EQ(phyrf_therm_by_chain(nullptr), 0u);
}

}  // namespace
