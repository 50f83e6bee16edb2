// The uplink power-control tables: per-MCS backoffs, per-RU limits by
// band edge, the rate-flag power step and the target power's minimum.

#include <gtest/gtest.h>

#include <cmath>

#include "phy/phyrf_hca.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx_ul_tpc.h"

namespace {

wal_pdev *pdev_on(uint16_t mhz, uint8_t phy_mode)
{
    static wal_pdev p;
    p.cur_chan = wal_channel{};
    p.cur_chan.mhz = mhz;
    p.cur_chan.phy_mode = phy_mode;
    return &p;
}

/* A phy mode whose bit the default channel mask sets, and one it clears. */
uint8_t mode_in_mask(bool in)
{
    for (uint8_t m = 0; m < 64; m++)
        if (((g_wal_rx_ul_tpc_cfg.chan_mask >> m) & 1u) == (in ? 1u : 0u))
            return m;
    return 0;
}

TEST(WalRxUlTpc, BackoffOfAnMcsAgainstMcsZero)
{
    struct row {
        const char *what;
        uint16_t mhz;
        bool in_mask;
        uint32_t bw, mcs, want;
    };
    const row rows[] = {
        {"MCS 11 at 160 MHz in 5 GHz", 5180, true, 3, 11, 850},
        {"MCS 0 backs off nothing", 5180, true, 3, 0, 0},
        {"a 2.4 GHz table has no 80 MHz row", 2412, false, 2, 3, WAL_UL_TPC_NAN},
        {"MCS past the rows", 5180, true, 0, 14, WAL_UL_TPC_NAN},
        {"bandwidth past the rows", 5180, true, 5, 1, WAL_UL_TPC_NAN},
    };
    for (const row &r : rows)
        EXPECT_EQ(wal_rx_ul_tpc_calc(pdev_on(r.mhz, mode_in_mask(r.in_mask)), r.bw, r.mcs), r.want) << r.what;
    EXPECT_EQ(wal_rx_ul_tpc_calc(nullptr, 0, 1), WAL_UL_TPC_NAN) << "no pdev";
}

TEST(WalRxUlTpc, BackoffTableFollowsTheMaskAndTheSixGhzRange)
{
    /* The 6 GHz and 5 GHz tables differ at MCS 12 of 320 MHz (the 5 GHz
     * table's top row has the 160 MHz figures); the 2.4 GHz table is taken
     * by a mode whose mask bit is clear whatever the frequency. */
    const uint8_t in = mode_in_mask(true), out = mode_in_mask(false);
    const uint32_t six = wal_rx_ul_tpc_calc(pdev_on(6115, in), 1, 12);
    const uint32_t five = wal_rx_ul_tpc_calc(pdev_on(5180, in), 1, 12);
    const uint32_t two = wal_rx_ul_tpc_calc(pdev_on(2412, out), 1, 12);
    EXPECT_NE(six, five);
    EXPECT_EQ(wal_rx_ul_tpc_calc(pdev_on(7125, in), 1, 12), six) << "7125 MHz is still 6 GHz";
    EXPECT_EQ(wal_rx_ul_tpc_calc(pdev_on(7126, in), 1, 12), five) << "above 7125: the 5 GHz table";
    EXPECT_EQ(wal_rx_ul_tpc_calc(pdev_on(6115, out), 1, 12), two) << "a clear mask bit: 2.4 GHz";
    EXPECT_EQ(wal_rx_ul_tpc_calc(pdev_on(6115, 64), 1, 12), two) << "a mode past the mask";
}

TEST(WalRxUlTpc, PerRuLimitsByBandEdge)
{
    struct row {
        const char *what;
        uint32_t mhz, same_as_mhz;
        bool open; /* the 30.0 row */
    };
    const row rows[] = {
        {"2499 MHz", 2499, 2412, true},
        {"2500 MHz: the 5 GHz row", 2500, 5180, false},
        {"5724 MHz: the 5 GHz row", 5724, 5180, false},
        {"5725 MHz", 5725, 2412, true},
        {"5849 MHz", 5849, 2412, true},
        {"5850 MHz: the 6 GHz row", 5850, 6115, false},
        {"7124 MHz: the 6 GHz row", 7124, 6115, false},
        {"7125 MHz", 7125, 2412, true},
    };
    for (const row &r : rows) {
        EXPECT_FLOAT_EQ(wal_rx_ul_ru_power_limit(0, r.mhz), wal_rx_ul_ru_power_limit(0, r.same_as_mhz)) << r.what;
        EXPECT_EQ(wal_rx_ul_ru_power_limit(0, r.mhz) == 30.0f, r.open) << r.what;
    }
    EXPECT_TRUE(std::isnan(wal_rx_ul_ru_power_limit(16, 5180))) << "a size past the table";
    const float lp = wal_rx_ul_ru_power_limit(0, 6115);
    g_wal_rx_ul_tpc_cfg.six_g_sp = 1;
    const float sp = wal_rx_ul_ru_power_limit(0, 6115);
    g_wal_rx_ul_tpc_cfg.six_g_sp = 0;
    EXPECT_GT(sp, lp) << "standard power allows more than low power";
}

TEST(WalRxUlTpc, RateFlagFieldStepsTheTargetPower)
{
    struct row {
        uint32_t field;
        float db_vs_one;
    };
    const row rows[] = {{0, -3.0f}, {1, 0.0f}, {2, 3.0f}, {7, 18.0f}};
    const float base = wal_rx_ul_mcs_power(4, 0, 5180, 1u << 6);
    for (const row &r : rows)
        EXPECT_FLOAT_EQ(wal_rx_ul_mcs_power(4, 0, 5180, r.field << 6) - base, r.db_vs_one) << r.field;
    /* Only bits 6-8 of the flags count. */
    EXPECT_FLOAT_EQ(wal_rx_ul_mcs_power(4, 0, 5180, 1u << 6 | 0x3Fu | 1u << 9), base);
    EXPECT_TRUE(std::isnan(wal_rx_ul_mcs_power(14, 0, 5180, 0)));
    EXPECT_TRUE(std::isnan(wal_rx_ul_mcs_power(0, 2, 2412, 0))) << "2.4 GHz holds 20 and 40 MHz";
}

TEST(WalRxUlTpc, TargetPowerTakesTheLowerOfMcsPowerAndLimitLessTheSize)
{
    /* 26-tone RU in low-power 6 GHz: the limit is far below any MCS power. */
    const float lim = wal_rx_ul_ru_power_limit(0, 6115);
    ASSERT_LT(lim, wal_rx_ul_mcs_power(0, 0, 6115, 1u << 6));
    EXPECT_FLOAT_EQ(wal_rx_ul_target_power(0, 0, 0, 6115, 1u << 6), lim) << "size 0: log10(1) = 0";
    /* 30.0 row at 2.4 GHz: the MCS power is lower; size 9 takes 10 dB. */
    const float p = wal_rx_ul_mcs_power(0, 0, 2412, 1u << 6);
    ASSERT_LT(p, wal_rx_ul_ru_power_limit(9, 2412));
    EXPECT_NEAR(wal_rx_ul_target_power(9, 0, 0, 2412, 1u << 6), p - 10.0f, 1e-4);
    /* An MCS the table lacks leaves the limit (minNum). */
    EXPECT_NEAR(wal_rx_ul_target_power(1, 20, 0, 2412, 0), 30.0f - 10.0f * std::log10(2.0f), 1e-3);
    EXPECT_TRUE(std::isnan(wal_rx_ul_target_power(16, 0, 0, 2412, 0)));
}

TEST(WalRxUlTpc, BoardDataFieldAndRateBandwidth)
{
    phyrf_trx_bdf_fields_clear();
    EXPECT_EQ(wal_rx_trx_bdf_field8(3), 0u);
    ASSERT_EQ(phyrf_trx_bdf_field_set(8, 3, 0x55), 1u);
    ASSERT_EQ(phyrf_trx_bdf_field_set(7, 3, 0x66), 1u);
    EXPECT_EQ(wal_rx_trx_bdf_field8(3), 0x55u) << "kind 8 only";
    for (uint32_t i = 0; i < PHYRF_TRX_BDF_FIELDS; i++)
        phyrf_trx_bdf_field_set(9, 100 + i, i);
    EXPECT_EQ(phyrf_trx_bdf_field_set(9, 999, 1), 0u) << "a full table refuses";
    EXPECT_EQ(wal_rx_trx_bdf_field8(3), 0x55u);
    phyrf_trx_bdf_fields_clear();
    EXPECT_EQ(wal_rx_trx_bdf_field8(3), 0u);
    EXPECT_EQ(wal_rx_ul_rate_bw(0xFFFFu), 0u) << "a rix past the table";
}

}  // namespace
