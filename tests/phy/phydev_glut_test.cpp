// The transmit gain tables: GLUT entries and their index registers by
// power range or from the list, the RAM copy's powers, the ALUT steps with
// both chains changing GLUT range at the same step, and the PLUT halves.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "phy/phydev_glut.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace {

constexpr uint32_t B = PHY0_BASE;
constexpr uint32_t GLUT0 = 0x290640, IDX0 = 0x290288;

struct glut_list {
    uint8_t b[GLUT_LIST_BYTES] = {};
    glut_list(uint8_t n, uint8_t chains, int8_t table = 0)
    {
        b[GLUT_LIST_NUM] = n;
        b[GLUT_LIST_CHAINS] = chains;
        b[GLUT_LIST_TABLE] = (uint8_t)table;
    }
    glut_list &entry(uint32_t i, uint16_t pwr, uint8_t gain, uint8_t dac, int8_t err)
    {
        b[2 * i] = (uint8_t)pwr, b[2 * i + 1] = (uint8_t)(pwr >> 8);
        b[32 + i] = gain, b[48 + i] = dac, b[64 + i] = (uint8_t)err;
        return *this;
    }
};

class PhyGlut : public phydev_rig::fixture {
protected:
    phydev_rig::input in_;
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        phy_glut_forget();
    }
    void TearDown() override
    {
        phy_glut_forget();
        phydev_rig::fixture::TearDown();
    }
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
    static uint32_t idx_field(uint32_t reg, uint32_t k) { return (peek(IDX0 + 8 * reg) >> (8 * k)) & 0xFu; }
};

struct range_case {
    uint8_t n;
    uint32_t r4; /* the 4-bit range the odd registers take */
    uint32_t gain_max;
};

TEST_F(PhyGlut, EntryCountsGiveThePowerRangeAndTableMax)
{
    for (const range_case &c : {range_case{16, 7, 8}, range_case{1, 0, 1}, range_case{0, 15, 0}, range_case{6, 2, 3}}) {
        SCOPED_TRACE((int)c.n);
        hw_model::reset();
        ASSERT_TRUE(hw_phy_regs::install());
        glut_list l(c.n, 3);
        l.entry(0, 0x1F0, 40, 7, 1);
        phyGLUTReadWrite_ravelx(in_.p(), l.b);
        /* without the board flag every field of the odd registers takes the
         * range and the even registers 0 */
        for (uint32_t k = 0; k < 4; k++)
            for (uint32_t reg = 0; reg < 8; reg++)
                EXPECT_EQ(idx_field(reg, k), reg % 2 == 1 ? c.r4 : 0u) << reg << "/" << k;
        EXPECT_EQ((peek(0x290220) >> 9) & 0x3Fu, c.gain_max);
        EXPECT_EQ(peek(GLUT0) & 0x1FFu, 0x1F0u) << "entry 0 is written";
        EXPECT_EQ(peek(GLUT0 + 0x80) & 0x1FFu, 0x1F0u) << "for both chains";
    }
}

TEST_F(PhyGlut, EntryWordsAndTheTables)
{
    glut_list l(2, 1, 2);
    l.entry(0, 0x1FF, 63, 200, -3).entry(1, 12, 5, 1, 4);
    phyGLUTReadWrite_ravelx(in_.p(), l.b);
    const uint32_t t2 = GLUT0 + 2 * 0x100;
    EXPECT_EQ(peek(t2), 0x1FFu | 200u << 9 | 63u << 17);
    EXPECT_EQ(peek(t2 + 4), 0x3FDu) << "clpcError -3";
    EXPECT_EQ(peek(t2 + 12), 4u);
    EXPECT_EQ(peek(t2 + 0x80), 0u) << "chain 1 not selected";
    /* an out-of-range table byte programs table 0, slot 0 */
    for (const int8_t t : {int8_t{3}, int8_t{-1}}) {
        glut_list o(1, 1, t);
        o.entry(0, 77, 9, 0, 0);
        phyGLUTReadWrite_ravelx(in_.p(), o.b);
        EXPECT_EQ(peek(GLUT0) & 0x1FFu, 77u);
        EXPECT_EQ(phyGetGlutEntryPower_ravelx(in_.p(), 0, 0), 77);
    }
    /* more than 16 entries: nothing programmed, the index registers still */
    const uint32_t seq = log_records::mark();
    glut_list big(17, 1);
    big.entry(0, 99, 1, 1, 1);
    phyGLUTReadWrite_ravelx(in_.p(), big.b);
    EXPECT_EQ(log_records::of(seq, "Invalid GLUT numEntries!\n").size(), 1u);
    EXPECT_EQ(peek(GLUT0) & 0x1FFu, 77u);
    EXPECT_EQ(log_records::of(seq, "In ProgramGLUTIndicesByRange: powerRange = %d\n").size(), 1u);
}

TEST_F(PhyGlut, IndicesFromTheList)
{
    glut_list l(5, 3);
    l.b[GLUT_LIST_MODE] = 1;
    l.b[120] = 0x11, l.b[122] = 0x22, l.b[124] = 0x33;
    for (uint32_t i = 0; i < 16; i++)
        l.b[126 + i] = (uint8_t)(i | (15 - i) << 4);
    phyGLUTReadWrite_ravelx(in_.p(), l.b);
    EXPECT_EQ(peek(0x2902d8), 0x112233u);
    /* bytes 126-129 go to registers 4 and 5, 130-133 to 2 and 3 */
    EXPECT_EQ(peek(IDX0 + 8 * 4), 0x03020100u);
    EXPECT_EQ(peek(IDX0 + 8 * 5), 0x0C0D0E0Fu);
    EXPECT_EQ(peek(IDX0 + 8 * 2), 0x07060504u);
    EXPECT_EQ(peek(0x2902c8) & 0xFu, 8u);
    EXPECT_EQ((peek(0x290220) >> 9) & 0x3Fu, 5u);
}

TEST_F(PhyGlut, PowersFromTheCopy)
{
    glut_list l(3, 1);
    l.entry(0, 100, 21, 0, 0).entry(1, 60, 22, 0, 0).entry(2, 10, 23, 0, 0);
    phyGLUTReadWrite_ravelx(in_.p(), l.b);
    hw_model::poke(B + 0x2902d0, 4);                             /* D */
    hw_model::poke(B + 0x2a7c58, (uint32_t)(-10 & 0x3FF) << 19); /* E */
    /* maxQAM 48 everywhere, minQAM 16 and 22 at entries 0 and 5 */
    hw_model::poke(B + 0x290260, 0x30303030), hw_model::poke(B + 0x290264, 0x303030);
    hw_model::poke(B + 0x290268, 16), hw_model::poke(B + 0x29026c, 22u << 8);
    int16_t mn[20], nom[20], mx[20];
    uint8_t gi[20];
    for (auto &v : nom)
        v = 0x7777;
    getGlutMinTxPower_ravelx(in_.p(), 0, 0, 3, mn, nom, mx, gi);
    /* G = 100 - 4 + (-10 / 4) = 94 */
    EXPECT_EQ(nom[0], 47);
    EXPECT_EQ(mn[0], (94 - 72) / 2);
    EXPECT_EQ(mx[0], (94 + 120 - 4 * 16) / 2);
    EXPECT_EQ(gi[2], 23);
    /* a count past the copy's entries stops at its end */
    getGlutMinTxPower_ravelx(in_.p(), 0, 0, 200, mn, nom, mx, gi);
    EXPECT_EQ(nom[16], 0x7777);
    EXPECT_EQ(phyGetGlutEntryPower_ravelx(in_.p(), 0, 0), -2 - 4 + 100);
    EXPECT_EQ(phyGetGlutEntryPower_ravelx(in_.p(), 16, 0), -2 - 4 + 255);
}

struct alut_case {
    uint32_t hi0, hi1;
    uint32_t from, to, src;
};

TEST_F(PhyGlut, BothChainsChangeGlutRangeAtTheSameAlutStep)
{
    for (const alut_case &c : {alut_case{5, 8, 6, 8, 9}, alut_case{8, 5, 6, 8, 5}}) {
        SCOPED_TRACE(c.hi0);
        phy_glut_forget();
        uint8_t l[ALUT_LIST_BYTES] = {};
        for (uint32_t s = 0; s < 32; s++)
            l[s] = (uint8_t)(s <= c.hi0 ? 0x10 | (s & 0xF) : s & 0xF), l[32 + s] = (uint8_t)(100 + s);
        l[ALUT_LIST_CHAINS] = 1;
        phyTpcLutProgram_ravelx(in_.p(), l, 0);
        for (uint32_t s = 0; s < 32; s++)
            l[s] = (uint8_t)(s <= c.hi1 ? 0x10 | (s & 0xF) : s & 0xF);
        l[ALUT_LIST_CHAINS] = 2;
        phyTpcLutProgram_ravelx(in_.p(), l, 0);
        EXPECT_EQ(l[ALUT_LIST_CHAINS], 2) << "the mask byte stays";
        auto step = [](uint32_t s) {
            const uint32_t w = hw_model::peek(B + 0x290340 + 0x40 + 4 * (s / 2));
            return s % 2 == 0 ? w & 0x1FFFu : w >> 16 & 0x1FFFu;
        };
        const uint32_t src_val = 100 + c.src;
        for (uint32_t s = 0; s < 32; s++) {
            if (s >= c.from && s <= c.to)
                EXPECT_EQ(step(s) & 0xFFu, src_val) << s;
            else
                EXPECT_EQ(step(s) & 0xFFu, 100 + s) << s;
        }
    }
}

TEST_F(PhyGlut, PlutTypesSelectTheTableAndHalf)
{
    struct row {
        uint8_t type;
        uint32_t at;
    };
    for (const row r : {row{0x31, 0x290c40 + 16 * 8},
                        row{0x01, 0x290c40 + 0x200},
                        row{0x11, 0x290c40},
                        row{0x30, 0x290c40 + 16 * 8}}) {
        SCOPED_TRACE(r.type);
        hw_model::reset();
        ASSERT_TRUE(hw_phy_regs::install());
        uint8_t l[PLUT_LIST_BYTES] = {};
        for (uint32_t i = 0; i < 128; i++)
            l[i] = (uint8_t)(i + 1);
        l[PLUT_LIST_CHAINS] = 1;
        l[PLUT_LIST_TYPE] = r.type;
        phyTpcLutProgram_ravelx(in_.p(), l, 1);
        EXPECT_EQ(peek(r.at), 0x04030201u);
        EXPECT_EQ(peek(r.at + 15 * 8 + 4), 0x807F7E7Du);
    }
}

TEST_F(PhyGlut, AZeroBaseProgramsNothing)
{
    phyWr32(in_.in.phyBase, 0);
    hw_model::write_log_clear();
    glut_list l(4, 3);
    phyGLUTReadWrite_ravelx(in_.p(), l.b);
    uint8_t a[ALUT_LIST_BYTES] = {}, p[PLUT_LIST_BYTES] = {};
    a[ALUT_LIST_CHAINS] = p[PLUT_LIST_CHAINS] = 3;
    phyTpcLutProgram_ravelx(in_.p(), a, 0);
    phyTpcLutProgram_ravelx(in_.p(), p, 1);
    EXPECT_TRUE(hw_model::write_log().empty());
}

}  // namespace

namespace {

TEST_F(PhyGlut, ThePowerTableFillsEachChainsBlockWithinTheTotal)
{
    glut_list l(2, 3);
    l.entry(0, 40, 11, 0, 0).entry(1, 20, 12, 0, 0);
    phyGLUTReadWrite_ravelx(in_.p(), l.b);
    uint8_t gain[5];
    int16_t nom[5], mn[5], mx[5];
    uint8_t out[16];
    phyWr32(out, (uint32_t)(uintptr_t)gain), phyWr32(out + 4, (uint32_t)(uintptr_t)nom);
    phyWr32(out + 8, (uint32_t)(uintptr_t)mn), phyWr32(out + 12, (uint32_t)(uintptr_t)mx);
    for (auto &g : gain)
        g = 0xAA;
    phyGetGlutTxPowerTable_ravelx(in_.p(), 3, 5, 2, out);
    EXPECT_EQ(gain[0], 11);
    EXPECT_EQ(gain[3], 12) << "chain 1's block follows chain 0's";
    EXPECT_EQ(gain[4], 0) << "zeroed, outside both blocks";
    EXPECT_EQ(nom[1], 10);
    /* a chain whose block would end past the total is skipped */
    phyGetGlutTxPowerTable_ravelx(in_.p(), 3, 3, 2, out);
    EXPECT_EQ(gain[2], 0);
    phyWr32(in_.in.phyBase, 0);
    phyGetGlutTxPowerTable_ravelx(in_.p(), 3, 5, 2, out);
    EXPECT_EQ(gain[0], 0) << "zeroed without a window";
}

}  // namespace
