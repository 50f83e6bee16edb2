/*
 * Receive-path configuration through the chip layer's API: deafening and
 * its saved state, heavy clipping from board data (the packed table built
 * once, the thresholds, the per-packet entries), the spectral record both
 * ways, the DC-notch coefficient memory and the CFO fractions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "phy/phydev_chip.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace {

constexpr uint32_t B = PHY0_BASE;

/* A band board-data record large enough for the heavy-clip block. */
struct hc_board {
    std::vector<uint8_t> band = std::vector<uint8_t>(12288, 0);
    std::vector<uint8_t> image = std::vector<uint8_t>(64, 0);
    hc_board &word(uint32_t off, uint32_t v)
    {
        phyWr32(&band[off], v);
        return *this;
    }
    hc_board &half(uint32_t off, uint32_t v)
    {
        band[off] = (uint8_t)v, band[off + 1] = (uint8_t)(v >> 8);
        return *this;
    }
    void attach(phyInput *in)
    {
        phyWr32(in->bandBdf, (uint32_t)(uintptr_t)band.data());
        phyWr32(in->bdfImage, (uint32_t)(uintptr_t)image.data());
    }
};

class RxCfgTest : public phydev_rig::fixture {
protected:
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        /* The window of PHY 0 from the device descriptor's WLAN base. */
        uint8_t wlan[4];
        phyWr32(wlan, PHY0_BASE - 0x300000u);
        ASSERT_EQ(phyDevApiCall(nullptr, (void *)1, wlan, 365), 1u);
        hw_model::write_log_clear();
    }
    uint32_t call(uint32_t id, void *a1, void *a2 = nullptr) { return phyDevApiCall(in_.p(), a1, a2, id); }
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
    static void poke(uint32_t off, uint32_t v) { hw_model::poke(B + off, v); }
    static std::vector<uint32_t> writes(uint32_t off) { return hw_write_log::writes_to(B + off); }
    static std::vector<uint32_t> range(uint32_t off, uint32_t n)
    {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; i++)
            v.push_back(peek(off + 4u * i));
        return v;
    }
    void pri20(uint32_t f)
    {
        in_.in.pri20_freq[0] = (uint8_t)f;
        in_.in.pri20_freq[1] = (uint8_t)(f >> 8);
    }
    phydev_rig::input in_;
};

TEST_F(RxCfgTest, SecondDeafeningKeepsTheFirstSavedValuesAndUndeafenRestoresThem)
{
    poke(0x200308u, 0x11223344u), poke(0x10D0u, 0x55667788u);
    uint8_t on[4] = {1}, off[4] = {0};
    EXPECT_EQ(call(260, on), 1u);
    EXPECT_EQ(peek(0x10D0u), 0x7F7F7F7Fu);
    EXPECT_EQ(peek(0x200308u), 0x1122339Cu);
    EXPECT_EQ(peek(0x290090u), 0x07FE07FEu);
    EXPECT_EQ(peek(0x2A9518u) & 0x100u, 0u);
    EXPECT_EQ(call(260, on), 1u);
    EXPECT_EQ(call(260, off), 1u);
    EXPECT_EQ(peek(0x200308u), 0x11223344u);
    EXPECT_EQ(peek(0x10D0u), 0x55667788u);
    /* A second undeafening has nothing to restore. */
    poke(0x10D0u, 0x1u);
    EXPECT_EQ(call(260, off), 1u);
    EXPECT_EQ(peek(0x10D0u), 0x1u);
}

TEST_F(RxCfgTest, UndeafenWithoutDeafeningStillEnablesTheChainsAndProgramsTheThresholds)
{
    struct row {
        uint8_t mode;
        uint32_t want;
    };
    for (const row r : {row{0, 0x00320001u}, row{1, 0x00240004u}, row{2, 0x00240004u}, row{3, 0x00320001u}}) {
        SCOPED_TRACE(r.mode);
        in_.in.phy_mode = r.mode;
        poke(0x290090u, 0xF800F800u);
        poke(0x2A9518u, 0), poke(0x2B9518u, 0), poke(0x10D0u, 0xABu);
        hw_model::write_log_clear();
        uint8_t off[4] = {0};
        EXPECT_EQ(call(260, off), 1u);
        EXPECT_EQ(peek(0x290090u), 0xF800F800u | r.want);
        EXPECT_EQ(peek(0x2A9518u), 0x100u);
        EXPECT_EQ(peek(0x2B9518u), 0x100u);
        EXPECT_TRUE(writes(0x10D0u).empty());
    }
}

TEST_F(RxCfgTest, PackedHeavyClipTableIsBuiltOnceFromTheFirstBoardData)
{
    hc_board bd;
    bd.half(11880, 0xFFFF).half(11882, 0);
    bd.attach(in_.p());
    EXPECT_EQ(call(244, nullptr), 1u);
    EXPECT_EQ(range(0x1C31A0u, 16), std::vector<uint32_t>(16, 0xFu));
    /* Other board data: the table of the first call again. */
    bd.half(11880, 0x0001).half(11882, 0xE);
    bd.band[11884] = 2;
    for (uint32_t i = 0; i < 16; i++)
        poke(0x1C31A0u + 4u * i, 0);
    EXPECT_EQ(call(244, nullptr), 1u);
    EXPECT_EQ(range(0x1C31A0u, 16), std::vector<uint32_t>(16, 0xFu));
}

TEST_F(RxCfgTest, PackedHeavyClipTableFollowsThePacketTypesAndNssThreshold)
{
    /* Bit 0 of perMcs set: entry 0 (not in the order list) takes bit 8 for
     * j 0; packet types 1-3 are on, so entry 0 takes the NSS bits. */
    hc_board bd;
    bd.half(11880, 0x0801).half(11882, 0x6);
    bd.band[11884] = 1;
    bd.attach(in_.p());
    EXPECT_EQ(call(244, nullptr), 1u);
    const std::vector<uint32_t> t = range(0x1C31A0u, 16);
    /* Entry 0: j 0 from bit 8 (0), j 3 from bit 0 of its type (clear) -> bit
     * q(0) = bit 8 (0); j 1, 2 with bit 0 of perMcs set: NSS above 0 -> 1. */
    EXPECT_EQ(t[0], 0x6u);
    /* Entry 11: q = 0, bit 0 set -> j 0 and 3; j 1, 2: bit 11 set -> 1. */
    EXPECT_EQ(t[11], 0xFu);
    /* Entry 15: q = 1 (clear); j 1, 2: bit 15 clear -> 0. */
    EXPECT_EQ(t[15], 0x0u);
}

TEST_F(RxCfgTest, ThresholdsTakeTheBoardWordsOfTheClassAtOrBelow4900Mhz)
{
    const std::vector<uint32_t> defaults = {0x22211000u, 0x222222u, 0x32211000u, 0x444433u};
    struct row {
        uint32_t mhz;
        uint8_t bw;
        std::vector<uint32_t> want;
    };
    const row rows[] = {{5180, 0, defaults},
                        {2412, 0, {0xA0u, 0x222222u, 0xA2u, 0xA3u}},
                        {2412, 1, {0xB0u, 0xB1u, 0x32211000u, 0xB3u}},
                        {2412, 2, defaults}};
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.mhz) + "/" + std::to_string(r.bw));
        phydev_rxcfg_forget();
        hc_board bd;
        bd.word(11840, 0xA0).word(11844, 0).word(11856, 0xA2).word(11860, 0xA3);
        bd.word(11848, 0xB0).word(11852, 0xB1).word(11864, 0).word(11868, 0xB3);
        bd.half(11880, 0xFFFF);
        bd.attach(in_.p());
        in_.freq1(r.mhz);
        in_.in.bwCode = r.bw;
        const uint32_t m = log_records::mark();
        EXPECT_EQ(call(244, nullptr), 1u);
        EXPECT_EQ(range(0x2401B0u, 4), r.want);
        const uint32_t mcs = r.mhz > 4900 ? 0u : 0xFFFFu;
        EXPECT_EQ(log_records::of(m, "heavyClipPerMcs:%d, heavyClipEnablePktType:%d, heavyClipNssThreshold:%d"),
                  (std::vector<std::vector<uint32_t>>{{mcs, 0, 0}}));
        if (r.mhz > 4900)
            EXPECT_EQ(range(0x1C31A0u, 16), std::vector<uint32_t>(16, 0u)) << "an all-zero packed table";
    }
}

TEST_F(RxCfgTest, PerPacketHeavyClipPicksTheChannelEntryAndTheFilterWords)
{
    hc_board bd;
    /* Selector: 2484 MHz bits 26-27 = 3, 2412 MHz bits 0-1 = 2. */
    bd.word(11900, (3u << 26) | 2u);
    for (uint32_t w = 0; w < 6; w++) {
        bd.word(11928 + 4 * w, 0x200 + w);
        bd.word(11952 + 4 * w, 0x300 + w);
    }
    bd.image[30] = 0x7;
    bd.attach(in_.p());
    uint8_t on[4] = {0, 1};
    struct row {
        uint32_t f;
        uint32_t entry_base; /* 0: the defaults */
        bool f2484;
    };
    for (const row r : {row{2484, 0x300, true}, row{2412, 0x200, false}, row{2407, 0, false}}) {
        SCOPED_TRACE(r.f);
        pri20(r.f);
        EXPECT_EQ(call(243, on), 1u);
        const std::vector<uint32_t> got = range(0x1C3080u, 6);
        if (r.entry_base != 0) {
            for (uint32_t w = 0; w < 6; w++)
                EXPECT_EQ(got[w], r.entry_base + w);
        } else {
            EXPECT_EQ(got[0], 0x20000u) << "below 2412 MHz no selector bits: the defaults";
        }
        const std::vector<uint32_t> filt = range(0x1C2FB0u, 6);
        EXPECT_EQ(filt[0] == 0xF9FB0104u, r.f2484);
        EXPECT_EQ(filt[0] == filt[3], r.f2484) << "the 2484 MHz words repeat";
        EXPECT_EQ(peek(0x1C3380u) & 0x100u, 0x100u);
        EXPECT_EQ(peek(0x240928u), 179u);
        EXPECT_EQ(peek(0x1C2FC8u) & 0xFu, 0x7u);
    }
    /* Another band: nothing written. */
    in_.in.bandCode = 2;
    hw_model::write_log_clear();
    EXPECT_EQ(call(243, on), 1u);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(RxCfgTest, SpectralReadGivesTheFftSizeInByteZeroWhileTheWriteTakesItFromByteThree)
{
    uint8_t w[24] = {};
    w[0] = 1, w[3] = 0x9, w[4] = 2, w[6] = 0xF6, w[12] = 0xB0;
    w[18] = 0x34, w[19] = 0x02, w[20] = 0x21, w[21] = 0x03;
    poke(0x12A0u, 0xC000000Eu);
    const uint32_t m = log_records::mark();
    EXPECT_EQ(call(141, w), 1u);
    EXPECT_EQ(peek(0x12A0u) & 0xC000000Eu, 0u) << "bits 30-31 and 1-3 cleared";
    EXPECT_EQ(log_records::of(m, "SSCAN strBinThr %d nbToneThr %d rssiThr %d")[0][2], (uint32_t)(int32_t)(int8_t)0xB0);
    uint8_t rq[24] = {};
    rq[1] = 1;
    uint8_t r[40];
    memset(r, 0xEE, sizeof r);
    EXPECT_EQ(call(141, rq, r), 1u);
    EXPECT_EQ(r[0], 0x9u);
    EXPECT_EQ(r[1], 2u);
    EXPECT_EQ(r[3], 0xF6u);
    EXPECT_EQ(r[9], 0xB0u);
    EXPECT_EQ(phyRd16(r + 15), 0x234u);
    EXPECT_EQ(phyRd16(r + 17), 0x321u);
    EXPECT_EQ(phyRd32(r + 21), peek(0x12A4u));
    EXPECT_EQ(r[19], 0xEEu) << "bytes outside the read layout stay";
}

TEST_F(RxCfgTest, DcNotchMemoryHoldsTheTableForwardsThenBackwards)
{
    struct row {
        uint8_t bw;
        uint32_t adc_sel;
        const char *log;
        uint32_t table, n, step;
    };
    const row rows[] = {{1, 0, "DCN_COMP_BWOSR : 40MOSR3", 0, 256, 4},
                        {0, 2, "DCN_COMP_BWOSR : 20MOSR6", 0, 256, 8},
                        {0, 0, "DCN_COMP_BWOSR : 20MOSR3", 1, 128, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.log);
        in_.in.bwCode = r.bw;
        poke(0x48000u, r.adc_sel << 5);
        hw_model::write_log_clear();
        const uint32_t m = log_records::mark();
        InitDCNCompCoeffMem(in_.p());
        EXPECT_EQ(log_records::of(m, r.log).size(), 1u);
        EXPECT_EQ(log_records::of(m, "new r_mem_addr_neg = 0x%x")[0][0], 8192u - 4u * r.n);
        EXPECT_EQ(writes(0x100D68u), (std::vector<uint32_t>{0u, 8192u - 4u * r.n}));
        const std::vector<uint32_t> port = writes(0x100D90u);
        ASSERT_EQ(port.size(), r.n);
        std::vector<uint32_t> want;
        for (uint32_t k = 0; k < r.n; k += 4) {
            uint16_t l[4];
            for (uint32_t i = 0; i < 4; i++)
                l[i] = phyDcnCoeff(r.table, (k + i) * r.step);
            want.push_back(l[0] | (uint32_t)l[1] << 16);
            want.push_back(l[2] | (uint32_t)l[3] << 16);
        }
        for (uint32_t k = r.n; k >= 4; k -= 4) {
            /* Lanes k mod 4: k -> 0, k-1 -> 3, k-2 -> 2, k-3 -> 1. */
            const uint16_t l0 = phyDcnCoeff(r.table, k * r.step), l3 = phyDcnCoeff(r.table, (k - 1) * r.step),
                           l2 = phyDcnCoeff(r.table, (k - 2) * r.step), l1 = phyDcnCoeff(r.table, (k - 3) * r.step);
            want.push_back(l0 | (uint32_t)l1 << 16);
            want.push_back(l2 | (uint32_t)l3 << 16);
        }
        EXPECT_EQ(port, want);
        EXPECT_EQ(peek(0x48000u) & 0x400u, 0u) << "bit 10 held only while programming";
        EXPECT_EQ(writes(0x48000u).size(), 2u);
    }
    /* The 80 MHz class and above: refused, nothing programmed. */
    in_.in.bwCode = 2;
    hw_model::write_log_clear();
    InitDCNCompCoeffMem(in_.p());
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(phyDcnCoeff(0, 0), 4095u);
    EXPECT_EQ(phyDcnCoeff(0, 2048), 132u);
    EXPECT_EQ(phyDcnCoeff(1, 128), 137u);
}

TEST(CfoCorrFrac, MatchesTheDoubleComputationAndGuardsAZeroFrequency)
{
    struct row {
        uint32_t bw;
        double p20, fc;
        uint32_t in160, sec80;
    };
    const row rows[] = {{0, 2412, 2412, 0, 0},
                        {1, 2412, 2422, 0, 0},
                        {1, 2432, 2422, 0, 0},
                        {3, 5180, 5210, 0, 0},
                        {3, 5180, 5250, 1, 0},
                        {7, 5300, 5250, 1, 0},
                        {3, 5300, 5250, 0, 1},
                        {7, 5180, 5250, 0, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.bw) + "/" + std::to_string(r.fc));
        double shift = 0;
        if (r.bw > 2 && r.in160)
            shift = r.p20 - r.fc > 0 ? (r.bw == 7 ? 45 : 40) : -40;
        else if (r.bw > 2 && r.sec80)
            shift = r.p20 - r.fc > 0 ? -40 : (r.bw == 7 ? 45 : 40);
        const double f = r.bw > 2 ? ((r.fc + shift) / r.p20 - 1) * 2048 : (r.p20 - r.fc) / r.p20 * -2048;
        EXPECT_EQ(calcCfoCorrFrac(r.bw, r.p20, r.fc, r.in160, r.sec80), (int32_t)std::round(f));
    }
    EXPECT_EQ(calcCfoCorrFrac(0, 2412, 2412, 0, 0), 0);
    EXPECT_EQ(calcCfoCorrFrac(1, 0, 2422, 0, 0), 0);
}

TEST_F(RxCfgTest, CfoCsrProgramsTheFractionAndTheVsrcFactor)
{
    for (const uint32_t f : {2412u, 2422u, 2484u, 0u}) {
        SCOPED_TRACE(f);
        in_.in.bwCode = 1;
        pri20(2412);
        in_.freq1(f);
        poke(0x200AECu, 0xEEu);
        poke(0x100A10u, 0xFFFFFFFFu);
        initCfoCsr(in_.p());
        if (f != 0)
            EXPECT_EQ(peek(0x200AECu), (uint32_t)std::floor(4294967296.0 / f));
        else
            EXPECT_EQ(peek(0x200AECu), 0xEEu) << "no centre frequency: no factor";
        const int32_t frac = f != 0 ? (int32_t)std::round((2412.0 - f) / 2412.0 * -2048) : 2048;
        EXPECT_EQ((peek(0x200360u) >> 13) & 0xFFFu, (uint32_t)frac & 0xFFFu);
        EXPECT_EQ(peek(0x200360u) & 1u, 1u);
        EXPECT_EQ(peek(0x100A10u), 0xFC000000u);
    }
}

}  // namespace
