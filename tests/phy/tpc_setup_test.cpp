/*
 * The board-data object's transmit-power data over images built with the
 * host's board-data builder: the per-rate power adjustment, the TPC
 * calibration piers, the one-point offsets, the calibration-done mask, the
 * chain gain, the TPC flag and the ANI setting bytes, reached through the
 * transceiver's commands where they have one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/bdf_image.h"
#include "phy/ctl/phyrf_tpc_setup.h"
#include "phy/hca_HwComponentTrx_bdf.h"
#include "phy/phyrf_bdf_view.h"
#include "tests/support/bdf_board_rig.h"
#include "tests/support/log_records.h"

namespace {

using bdf_board_rig::BoardData;
using host::bdf_band;

constexpr uint8_t k_all = bdf_board_rig::k_2g | bdf_board_rig::k_5g | bdf_board_rig::k_6g;

class TpcSetup : public BoardData {
protected:
    /* Field at of band b's section in the image in use. */
    uint32_t band8(bdf_band b, size_t at) const { return img_[host::bdf_band_offset(k_all, b) + at]; }
    uint32_t common32(size_t at) const
    {
        return img_[at] | img_[at + 1] << 8 | img_[at + 2] << 16 | (uint32_t)img_[at + 3] << 24;
    }
};

TEST_F(TpcSetup, RateAdjustmentAddsTheBandsOffsetsAndNeverPassesTheCap)
{
    /* 5 GHz offsets: 3 on every HT/VHT 20 MHz MCS 5 entry, 4 on its HE
     * extra, 100 on VHT 80 MCS 0. */
    host::bdf_builder b(k_all);
    b.band8(bdf_band::b5g, 12542 + 5, 3).band8(bdf_band::b5g, 12542 + 56 + 5, 4);
    b.band8(bdf_band::b5g, 12542 + 28, 100);
    b.band8(bdf_band::b2g, 5324 + 5, 9);
    use(b.build());
    struct {
        const char *name;
        uint16_t mhz;
        uint32_t rate, rix;
        int32_t in, want;
    } cases[] = {
        {"HT 20 MCS 5", 5180, 0x5, 17, 40, 43},
        {"HE 20 MCS 5 takes the extra too", 5180, 0x5, 145, 40, 47},
        {"VHT 80 MCS 0 is capped", 5180, 0x0, 92, 40, PHYRF_TPC_POWER_CAP},
        {"a power above the cap is capped", 5180, 0x1, 13, 200, PHYRF_TPC_POWER_CAP},
        {"a rate word of kind 1 is left alone", 5180, 0x105, 17, 40, 40},
        {"2.4 GHz offsets on a 2.4 GHz channel", 2412, 0x5, 17, 40, 49},
        {"a rate without board offsets", 5180, 0x5, 470, 40, 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        on_channel(c.mhz);
        int32_t p = c.in;
        phyrf_tpc_GetRateTPCWithHWAdjustment(c.rate, c.rix, &p);
        EXPECT_EQ(p, c.want);
    }
    /* Without the band's section the power only takes the cap. */
    use(host::bdf_builder(bdf_board_rig::k_2g).build());
    on_channel(5180);
    int32_t p = 130;
    phyrf_tpc_GetRateTPCWithHWAdjustment(0x5, 17, &p);
    EXPECT_EQ(p, PHYRF_TPC_POWER_CAP);
}

TEST_F(TpcSetup, CalibrationPiersAreWrittenWithinTheirLists)
{
    use(host::bdf_builder(k_all).build());
    struct {
        uint32_t g2, index, value, scheme, ok;
        bdf_band band;
        size_t at;
        uint32_t max; /* 0: no out-of-bound log */
    } cases[] = {
        {1, 13, 2484, 0, 1, bdf_band::b2g, 664 + 26, 0},
        {1, 14, 2484, 0, 0, bdf_band::b2g, 0, 14},
        {0, 23, 5825, 0, 1, bdf_band::b5g, 1594 + 46, 0},
        {0, 24, 5825, 0, 0, bdf_band::b5g, 0, 24},
        {0, 39, 7115, 0, 1, bdf_band::b6g, 1518 + 78, 0},
        {0, 40, 7115, 0, 0, bdf_band::b6g, 0, 40},
        {0, 0, 5180, 1, 0, bdf_band::b5g, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(phyrf_tpc_SetTpcCalFreq(c.g2, c.index, c.value, c.scheme), c.ok);
        if (c.ok != 0)
            EXPECT_EQ(band8(c.band, c.at) | band8(c.band, c.at + 1) << 8, c.value);
        const auto oob = log_records::of(seq, "Index Out of Bound, Index=%d, MAX_INDEX=%d");
        if (c.max != 0)
            EXPECT_EQ(oob, (std::vector<std::vector<uint32_t>>{{c.index, c.max}}));
        else
            EXPECT_TRUE(oob.empty());
    }
}

TEST_F(TpcSetup, OnePointOffsetOfTheNearestCalibrationChannel)
{
    host::bdf_builder b(k_all);
    const uint16_t chans[] = {5180, 5200, 5500, 255};
    for (size_t i = 0; i < 4; i++)
        b.band16(bdf_band::b5g, 6730 + 2 * i, chans[i]);
    const int8_t off0[] = {-8, 16, 24}, off1[] = {2, 5, 7};
    for (size_t i = 0; i < 3; i++) {
        b.band8(bdf_band::b5g, 6754 + i, (uint8_t)off0[i]);
        b.band8(bdf_band::b5g, 6754 + 12 + i, (uint8_t)off1[i]);
    }
    b.band8(bdf_band::b5g, 6778, 3);
    use(b.build());
    struct {
        uint32_t mhz, chain;
        int8_t want;
    } cases[] = {
        {5190, 0, -8}, /* a tie takes the lower channel */
        {5191, 0, 16},
        {5100, 0, -8},
        {5900, 0, 24},
        {5180, 1, 0}, /* below the threshold */
        {5500, 1, 7},
        {5500, 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mhz);
        EXPECT_EQ(phyrf_tpc_GetOnePointTpcOffset(c.mhz, c.chain, PHYRF_BDF_BAND_5G), c.want);
    }
    /* Through the transceiver's command. */
    EXPECT_EQ((int32_t)send(HCA_BDF_GET_ONE_POINT_TPC_OFFSET, {0, 5190, 0, PHYRF_BDF_BAND_5G}), -8);
    /* A band without its section. */
    use(host::bdf_builder(bdf_board_rig::k_2g).build());
    EXPECT_EQ(phyrf_tpc_GetOnePointTpcOffset(5190, 0, PHYRF_BDF_BAND_5G), 0);
}

TEST_F(TpcSetup, CalibrationDoneMaskChainGainAndTpcFlag)
{
    use(host::bdf_builder(k_all).build());
    on_channel(5180);
    phyrf_tpc_UpdateCalDone(1);
    phyrf_tpc_UpdateCalDone(5);
    const uint32_t mask = common32(393);
    EXPECT_EQ(mask, (1u << (PHYRF_BDF_BAND_5G + 6)) | 1u << 31);
    /* Types past the mask's width are refused. */
    for (uint32_t t : {6u, 31u, 0xFFFFFFFFu})
        phyrf_tpc_UpdateCalDone(t);
    EXPECT_EQ(common32(393), mask);
    /* Chain gain: more chains add more; counts past the table leave the
     * output. */
    int32_t one = 0, two = 0, eight = 0, past = -1;
    phyrf_tpc_AddChainGain(40, 1, &one);
    phyrf_tpc_AddChainGain(40, 2, &two);
    phyrf_tpc_AddChainGain(40, 8, &eight);
    phyrf_tpc_AddChainGain(40, 9, &past);
    EXPECT_EQ(one, 40);
    EXPECT_GT(two, one);
    EXPECT_GT(eight, two);
    EXPECT_EQ(past, -1);
    /* The TPC flag: 0-5 stored, 255 read back, others refused. */
    const struct {
        uint32_t v, stored;
        const char *log;
    } flags[] = {
        {3, 3, "tpc_flag:: set to value:  %d phy_id %d"},
        {255, 3, "tpc_flag:: read value:  %d phy_id %d"},
        {6, 3, "tpc_flag:: Invalid Input values"},
        {254, 3, "tpc_flag:: Invalid Input values"},
        {5, 5, "tpc_flag:: set to value:  %d phy_id %d"},
        {0, 0, "tpc_flag:: set to value:  %d phy_id %d"},
    };
    for (const auto &f : flags) {
        SCOPED_TRACE(f.v);
        const uint32_t seq = log_records::mark();
        send(HCA_BDF_SET_TPC_FLAG, {0, f.v});
        EXPECT_EQ(send(HCA_BDF_GET_TPC_FLAG, {0}), f.stored);
        EXPECT_EQ(log_records::of(seq, f.log).size(), 1u);
    }
}

TEST_F(TpcSetup, AniSettingBytesByKind)
{
    host::bdf_builder b(k_all);
    for (uint8_t i = 0; i < 9; i++) {
        b.band8(bdf_band::b2g, 228 + i, (uint8_t)(10 + i));
        b.band8(bdf_band::b5g, 676 + i, (uint8_t)(40 + i));
        b.band8(bdf_band::b6g, 676 + i, (uint8_t)(70 + i));
    }
    use(b.build());
    const struct {
        uint32_t id, kind;
    } ids[] = {{HCA_BDF_GET_ANI_SETTING_KIND0, 0},
               {HCA_BDF_GET_ANI_SETTING_KIND1, 1},
               {HCA_BDF_GET_ANI_SETTING_KIND2, 2},
               {HCA_BDF_GET_ANI_SETTING_KIND3, 3},
               {HCA_BDF_GET_ANI_SETTING_KIND4, 4},
               {HCA_BDF_GET_ANI_SETTING_KIND5, 5},
               {HCA_BDF_GET_ANI_SETTING_KIND6, 6},
               {HCA_BDF_GET_ANI_SETTING_KIND7, 7}};
    /* Each kind reads its own byte of the band; kind 0 and kinds above 7
     * read byte 231 (2.4 GHz) or 679. */
    for (uint16_t mhz : {2412, 5180, 6115}) {
        SCOPED_TRACE(mhz);
        on_channel(mhz);
        const uint32_t first = mhz < 3000 ? 10 : mhz < 5925 ? 40 : 70;
        std::vector<uint32_t> seen;
        for (const auto &k : ids) {
            const uint32_t v = send(k.id, {0}) & 0xFFu;
            EXPECT_EQ(v, (uint32_t)(uint8_t)phyrf_bdf_GetAniSettingByte(k.kind));
            EXPECT_GE(v, first);
            EXPECT_LE(v, first + 8);
            seen.push_back(v);
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
        EXPECT_EQ((uint32_t)phyrf_bdf_GetAniSettingByte(0), first + 3);
        EXPECT_EQ((uint32_t)phyrf_bdf_GetAniSettingByte(8), first + 3);
        EXPECT_EQ((uint32_t)phyrf_bdf_GetAniSettingByte(0xFFFFFFFFu), first + 3);
    }
}

}  // namespace
