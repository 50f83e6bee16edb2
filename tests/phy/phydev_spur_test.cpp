/*
 * Spur mitigation through the chip layer's API (337): the notches of both
 * paths and chains, the tone word, and the board's 20 MHz special case.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "phy/phydev_spur.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"
#include "tests/support/rfa_rig.h"

namespace {

constexpr uint32_t B = PHY0_BASE;
constexpr uint32_t API_SPUR = 337;
constexpr uint32_t DATA[5] = {0xC040u, 0xC048u, 0xC030u, 0xC010u, 0xC014u};
constexpr uint32_t DET[5] = {0xC078u, 0xC080u, 0xC068u, 0xC058u, 0xC05Cu};

class SpurTest : public phydev_rig::fixture {
protected:
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        board_.attach(in_.p());
    }
    uint32_t call(rfa_rig::spur_rec &r) { return phyDevApiCall(in_.p(), r.p(), nullptr, API_SPUR); }
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
    static std::vector<uint32_t> path(uint32_t chain, const uint32_t (&regs)[5])
    {
        std::vector<uint32_t> v;
        for (uint32_t r : regs)
            v.push_back(peek(0x200000u + chain * 0x1000u + r));
        v.back() &= 3u;
        return v;
    }
    phydev_rig::input in_;
    rfa_rig::board board_;
};

TEST(SpurToneIndex, RoundsHalfUpAndWrapsNegativeOffsetsInSixteenBits)
{
    struct row {
        int32_t x10;
        uint32_t want;
    };
    /* Past +-107 MHz the hertz no longer fit 32 bits; the board limit is 159.5 MHz. */
    for (const row r : {row{0, 0},
                        row{-25, 0xFFE0},
                        row{25, 32},
                        row{1, 1},
                        row{-1, 0xFFFF},
                        row{1595, 2042},
                        row{-1595, 0x10000 - 2042},
                        row{1200, 1536}})
        EXPECT_EQ(phySpurToneIndex(r.x10) & 0xFFFFu, r.want) << r.x10;
}

TEST_F(SpurTest, CoefficientsGoToTheChosenPathAndDefaultsToTheOther)
{
    struct row {
        const char *name;
        uint8_t mask;
        bool det;
        uint32_t c2;
    };
    const row rows[] = {{"data path", 3, false, 0x333},
                        {"detection path", 1, true, 0x333},
                        {"no coefficient 2", 3, false, 0},
                        {"chain mask 0", 0, false, 0x333}};
    const std::vector<uint32_t> defaults = {1024, 1075, 1024, 0, 0};
    const std::vector<uint32_t> coeffs = {0x111, 0x222, 0x333, 0x444, 1};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        hw_model::poke(B + 0x2001F8u, 0);
        rfa_rig::spur_rec rec;
        rec.mask(r.mask).det(r.det).offset(-25).coeff(0x111, 0x222, r.c2, 0x444);
        const uint32_t m = log_records::mark();
        EXPECT_EQ(call(rec), 1u);
        const bool on = r.c2 != 0;
        for (uint32_t c = 0; c < 2; c++) {
            EXPECT_EQ(path(c, r.det ? DET : DATA), on ? coeffs : defaults);
            EXPECT_EQ(path(c, r.det ? DATA : DET), defaults);
        }
        EXPECT_EQ(peek(0x100000u + 0xB50u), on ? 0x8000FFE0u : 0x80008000u);
        EXPECT_EQ(peek(0x100000u + 0xB38u) & 1u, on ? 1u : 0u);
        const uint32_t mode = on ? (r.det ? 3u : 4u) : 0u;
        EXPECT_EQ((peek(0x2001F8u) >> 10) & 0xFu, mode);
        EXPECT_EQ((peek(0x2001F8u) >> 2) & 0xFu, mode);
        EXPECT_EQ(log_records::of(m, "spurNotchChainMask is 0 for now.").size(), r.mask == 0 ? 1u : 0u);
        EXPECT_EQ(log_records::of(m, "WFAX_RXTD_NOTCH_CNTL_1_L = 0x%lx")[0][0], peek(0x2001F8u));
    }
}

TEST_F(SpurTest, BoardSpecialCaseAt20MhzFollowsChannelAndChainMask)
{
    struct row {
        uint8_t amp, bw;
        uint32_t freq;
        uint8_t rxMask;
        uint32_t reg1cb8, lo_mode, ec, e8;
        bool alpha;
    };
    const row rows[] = {
        {2, 0, 2452, 1, 10, 5, 0x28, 8, true},
        {2, 0, 2447, 3, 4, 4, 0x20, 4, false},
        {2, 0, 2452, 2, 4, 4, 0x28, 8, false},
        {2, 0, 2412, 1, 4, 4, 0, 0, false},
        {2, 1, 2452, 1, 0, 0, 0, 0, false},
        {0, 0, 2452, 1, 0, 0, 0, 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.freq) + "/" + std::to_string(r.rxMask) + "/" + std::to_string(r.amp));
        for (uint32_t a : {0x1CB8u, 0x2001F8u, 0x2003ECu, 0x2003E8u, 0x2003E0u})
            hw_model::poke(B + a, 0);
        board_.amp(r.amp);
        in_.in.bwCode = r.bw;
        in_.in.rxChMask = r.rxMask;
        in_.freq1(r.freq);
        rfa_rig::spur_rec rec;
        const uint32_t m = log_records::mark();
        call(rec.mask(1));
        EXPECT_EQ(peek(0x1CB8u), r.reg1cb8);
        EXPECT_EQ((peek(0x2001F8u) >> 2) & 0xFu, r.lo_mode);
        EXPECT_EQ(peek(0x2003ECu) & 0xFFu, r.ec);
        EXPECT_EQ(peek(0x2003E8u) & 0x1FFu, r.e8);
        EXPECT_EQ(log_records::of(
                      m, "=================================ALPHA_SPUR1= 0x4======================================")
                      .size(),
                  r.alpha ? 2u : 0u);
    }
}

}  // namespace
