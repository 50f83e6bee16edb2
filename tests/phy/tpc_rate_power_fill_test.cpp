/*
 * The rate power tables a transmit-power set-up fills: every rate group's
 * target from the channel's target row of the board (2.4 GHz, 5 and 6 GHz
 * normal and extension rows), bounded by the regulatory limit (the channel
 * power the host set, the channel's regulatory power, that power less the
 * board's antenna gain), as the transceiver's target power (0x11675) and TPC information
 * (0x11617) answers read them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/bdf_image.h"
#include "phy/ctl/phyrf_tpc_setup.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_reset.h"
#include "platform/platform_init.h"
#include "tests/support/bdf_board_rig.h"
#include "tests/support/lpi_rig.h"
#include "tests/support/tpc_rig.h"
#include "tests/support/tpc_target_rows.h"

namespace {

using tpc_target_rows::k_layout;
using tpc_target_rows::k_row_2g;
using tpc_target_rows::k_row_5g;
using tpc_target_rows::k_row_5g_ext;
using tpc_target_rows::k_row_6g;
using tpc_target_rows::k_row_6g_ext;
using tpc_target_rows::row_id;
uint8_t row_value(uint32_t r, uint32_t i) { return tpc_target_rows::value(r, i); }
host::bdf_builder board_with_rows(uint8_t bands) { return tpc_target_rows::board(bands); }

constexpr uint8_t k_all_bands = bdf_board_rig::k_2g | bdf_board_rig::k_5g | bdf_board_rig::k_6g;

class TpcRatePowerFill : public bdf_board_rig::BoardData {
protected:
    phyrf_phy_ctx *phy = nullptr;
    uint8_t saved_mode_ = 0;
    void SetUp() override
    {
        BoardData::SetUp();
        saved_mode_ = platform_get_fw_mode();
        platform_set_fw_mode(0);
        phy = tpc_rig::lay(5180);
        lpi_rig::state::optimisation(false);
        phyrf_tpc_setup_forget();
    }
    void TearDown() override
    {
        phyrf_tpc_setup_forget();
        lpi_rig::state::optimisation(true);
        tpc_rig::lay(5180);
        phyrf_bdf_reset();
        platform_set_fw_mode(saved_mode_);
        BoardData::TearDown();
    }
    static wal_channel on(uint16_t mhz, uint8_t mode)
    {
        wal_channel &c = phyrf_cs_state_get()->cur_chan;
        c = wal_channel{};
        c.mhz = c.band_center_freq1 = mhz;
        c.phy_mode = mode;
        return c;
    }
    /* The transceiver's target power of rix for a packet on chain 0 alone
     * at bandwidth code bw, both outputs. */
    std::vector<int16_t> target(uint32_t rix, uint32_t bw = 0)
    {
        int16_t out[2] = {-1, -1};
        (void)hcaTrxCmd_11675(hcaPtrWord(phy), rix, 1u | bw << 21, 0, hcaPtrWord(out), 2);
        return {out[0], out[1]};
    }
};

TEST_F(TpcRatePowerFill, EveryRateGroupTakesItsChannelsRowBoundedByTheRegulatoryLimit)
{
    const struct {
        const char *name;
        uint16_t mhz;
        uint8_t mode;
        row_id row;
        uint16_t host_power; /* dBm, the channel power the host set (0: none) */
        int8_t reg_power;    /* the channel's regulatory power, dBm */
        uint8_t antenna;     /* the board's antenna gain at the channel (half dB) */
        int32_t limit;       /* half dB */
    } cases[] = {
        {"2.4 GHz", 2412, 3, k_row_2g, 0, 126, 0, PHYRF_TPC_USER_MAX_X2_DEFAULT},
        {"5 GHz", 5180, 8, k_row_5g, 0, 126, 0, PHYRF_TPC_USER_MAX_X2_DEFAULT},
        {"5 GHz at 5845 MHz is still normal", 5845, 8, k_row_5g, 0, 126, 0, PHYRF_TPC_USER_MAX_X2_DEFAULT},
        {"5 GHz above 5845 MHz: extension", 5865, 8, k_row_5g_ext, 0, 126, 0, PHYRF_TPC_USER_MAX_X2_DEFAULT},
        {"6 GHz", 6115, 8, k_row_6g, 0, 126, 0, PHYRF_TPC_USER_MAX_X2_DEFAULT},
        {"6 GHz above 6425 MHz: extension", 6455, 8, k_row_6g_ext, 0, 126, 0, PHYRF_TPC_USER_MAX_X2_DEFAULT},
        {"the channel power the host set", 5180, 8, k_row_5g, 20, 126, 0, 40},
        {"the regulatory power less the antenna gain", 2412, 3, k_row_2g, 0, 30, 10, 50},
        {"a limit below the floor", 2412, 3, k_row_2g, 0, 0, 100, PHYRF_TPC_MAX_FLOOR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const wal_channel ch = on(c.mhz, c.mode);
        host::bdf_builder b = board_with_rows(k_all_bands);
        /* The board's antenna gain entry at the channel's frequency. */
        if (c.antenna != 0)
            b.antenna_gain(c.mhz <= 4800 ? host::bdf_band::b2g : host::bdf_band::b5g, 0, c.mhz, c.antenna, c.antenna);
        std::vector<uint8_t> img = b.build();
        use(img);
        phyrf_reset_SetMaxRegPower(c.reg_power);
        phyrf_reset_struct_get()->forcedTxPower = c.host_power;
        phyrf_tpc_HdsSetTransmitPower(&ch, 0);
        for (const auto &l : k_layout) {
            const int16_t want = (int16_t)std::min<int32_t>(row_value(c.row, l.byte), c.limit);
            EXPECT_EQ(target(l.rix), (std::vector<int16_t>{want, want})) << "rix " << l.rix;
        }
    }
}

TEST_F(TpcRatePowerFill, TheShiftedRatesReadTheirBandwidthsFullRatesAndAMissingSectionHasNoTarget)
{
    use(board_with_rows(k_all_bands).build());
    const wal_channel ch = on(5180, 8);
    phyrf_tpc_HdsSetTransmitPower(&ch, 0);
    /* Rates 460-475 by bandwidth code: 20 (and codes past 320 MHz), 40,
     * 80, 160 and 320 MHz full-bandwidth rates, whose MCS 14 bytes they
     * read. */
    const struct {
        uint32_t bw;
        uint16_t byte;
    } shifted[] = {{0, 146}, {1, 162}, {2, 178}, {3, 194}, {4, 210}, {5, 146}, {7, 146}};
    for (const auto &c : shifted) {
        const int16_t want = row_value(k_row_5g, c.byte);
        EXPECT_EQ(target(460, c.bw), (std::vector<int16_t>{want, want})) << "bandwidth code " << c.bw;
    }
    /* The TPC information of each chain reads the same tables. */
    int16_t pair[2] = {0, 0};
    ASSERT_EQ(phyrf_bdf_GetTpcInfo(phy, nullptr, 44, pair, 2), 0);
    EXPECT_EQ(pair[0], row_value(k_row_5g, 28));
    EXPECT_EQ(pair[1], row_value(k_row_5g, 28));
    /* A 5 GHz channel on a board of 2.4 GHz alone: no target anywhere. */
    use(board_with_rows(bdf_board_rig::k_2g).build());
    phyrf_tpc_HdsSetTransmitPower(&ch, 0);
    for (const auto &l : k_layout)
        EXPECT_EQ(target(l.rix), (std::vector<int16_t>{0, 0})) << "rix " << l.rix;
    /* A chain's target written on its own keeps until the next set-up
     * fills both chains again. */
    phyrf_bdf_SetTpcTarget(phy, 44, 1, 30);
    EXPECT_EQ(target(44), (std::vector<int16_t>{0, 30}));
    use(board_with_rows(k_all_bands).build());
    phyrf_tpc_HdsSetTransmitPower(&ch, 0);
    EXPECT_EQ(target(44)[1], row_value(k_row_5g, 28));
}

TEST_F(TpcRatePowerFill, TheForcedSetUpPutsEveryRateAtTwiceTheChannelsMaximumPowerNotTheHostsValue)
{
    /* The host's power taken as given (power option bit 4) forces the
     * set-up: every entry of both tables, in both bytes, and the four
     * maximum-power entries become twice the channel's maximum power, the
     * lower of its regulatory power and its class's limit (on 6 GHz the
     * 5/6 GHz limit), at most the channel power the host set. */
    const struct {
        const char *name;
        uint16_t mhz;
        uint8_t mode;
        uint32_t g2;         /* the host's value is the 2.4 GHz limit */
        uint32_t value;      /* the host's power, dBm */
        int8_t reg_power;    /* the channel's regulatory power, dBm */
        uint16_t host_power; /* the channel power the host set (0: none) */
        uint16_t want_x2;
    } cases[] = {
        {"5 GHz under the regulatory power", 5180, 8, 0, 30, 126, 0, 60},
        {"5 GHz above the regulatory power", 5180, 8, 0, 50, 20, 0, 40},
        {"2.4 GHz above the regulatory power", 2412, 3, 1, 40, 15, 0, 30},
        {"6 GHz takes the 5/6 GHz limit over the regulatory power", 6115, 8, 0, 22, 10, 0, 44},
        {"the channel power the host set", 5180, 8, 0, 30, 126, 12, 24},
        {"the highest power taken as given", 5180, 8, 0, 125, 127, 0, 250},
    };
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    const uint32_t saved_flags = rs->powerFlags;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        on(c.mhz, c.mode);
        use(board_with_rows(k_all_bands).build());
        phyrf_tpc_setup_forget();
        rs->limit2[PHYRF_TPC_CLASS_2G] = rs->limit2[PHYRF_TPC_CLASS_5G6G] = 126;
        rs->powerFlags = PHYRF_TPC_USER_AS_GIVEN;
        rs->forcedTxPower = c.host_power;
        phyrf_reset_SetMaxRegPower(c.reg_power);
        const phyrf_pdev_param p{nullptr, PHYRF_PDEV_PARAM_WAL_KIND0, c.value, c.g2, phy};
        ASSERT_EQ(phyrf_bdf_ApplyPdevParam(&p), 0);
        const phyrf_tpc_setup_ctx *s = phyrf_tpc_setup_get();
        EXPECT_EQ(s->table_state, PHYRF_TPC_TABLES_FORCED);
        EXPECT_EQ(s->chan_max_power_x2, c.want_x2);
        for (const auto &t : s->rate_power)
            for (uint32_t rix = 0; rix < PHYRF_TPC_RATE_ENTRIES; rix++)
                ASSERT_EQ(t[rix], (uint16_t)(c.want_x2 | c.want_x2 << 8)) << "rix " << rix;
        for (uint16_t m : s->max_power)
            EXPECT_EQ(m, c.want_x2);
        /* A packet on one chain reads it. */
        EXPECT_EQ(target(44)[0], (int16_t)c.want_x2);
    }
    rs->powerFlags = saved_flags;
    rs->forcedTxPower = 0;
}

TEST_F(TpcRatePowerFill, APacketOnTwoChainsTakesTheRegulatoryLimitLessTheMultiChainGain)
{
    /* Every target at 100 half dB, above every limit: the rate power
     * tables hold the one-chain limit, and the per-packet regulatory step
     * lowers a packet on two chains by their 3 dB of combining gain, a
     * packet on one chain of either not at all, however many powers the
     * caller asks for. */
    const struct {
        const char *name;
        uint16_t mhz;
        uint8_t mode;
        int8_t reg_power; /* dBm */
        uint8_t antenna;  /* the board's antenna gain at the channel, half dB */
        uint32_t mask;    /* the packet's chains */
        int16_t want[2];  /* half dB, per output */
    } cases[] = {
        {"5 GHz, chain 0", 5180, 8, 20, 0, 0x1, {40, 40}},
        {"5 GHz, chain 1", 5180, 8, 20, 0, 0x2, {40, 40}},
        {"5 GHz, both chains", 5180, 8, 20, 0, 0x3, {34, 34}},
        {"2.4 GHz less the antenna gain, chain 0", 2412, 3, 30, 10, 0x1, {50, 50}},
        {"2.4 GHz less the antenna gain, both chains", 2412, 3, 30, 10, 0x3, {44, 44}},
        {"6 GHz, chain 0", 6115, 8, 20, 0, 0x1, {40, 40}},
        {"6 GHz, both chains", 6115, 8, 20, 0, 0x3, {34, 34}},
        {"both chains never below the lowest power", 2412, 3, 0, 100, 0x3, {-40, -40}},
    };
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        phy = tpc_rig::lay(c.mhz);
        lpi_rig::state::optimisation(false);
        const wal_channel ch = on(c.mhz, c.mode);
        host::bdf_builder b(k_all_bands);
        b.target_powers(host::bdf_band::b2g, 100)
            .target_powers(host::bdf_band::b5g, 100)
            .target_powers(host::bdf_band::b6g, 100);
        if (c.antenna != 0)
            b.antenna_gain(host::bdf_band::b2g, 0, c.mhz, c.antenna, c.antenna);
        use(b.build());
        rs->limit2[PHYRF_TPC_CLASS_2G] = rs->limit2[PHYRF_TPC_CLASS_5G6G] = 126;
        phyrf_reset_SetMaxRegPower(c.reg_power);
        phyrf_tpc_HdsSetTransmitPower(&ch, 0);
        int16_t p[2] = {};
        (void)GetRateTPCPerChain(phy, &wal_rate_table, 44, c.mask, 0, p, 2, 0);
        EXPECT_EQ(p[0], c.want[0]);
        EXPECT_EQ(p[1], c.want[1]);
    }
}

}  // namespace
