// The chip layer's register operations of the component layer, field by
// field: what each writer takes from its record's bytes and what each
// read-back puts into its answer, read from the hardware model; the
// chain-mask field, the home-channel flag and the PCSS hold.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/int/phy.h"
#include "hw/hw_model.h"
#include "hw/hw_phy_regs.h"
#include "hw/hwio.h"
#include "phy/phydev.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/phydev_rig.h"

using phydev_rig::input;

namespace {

constexpr uint32_t B = PHY0_BASE;
constexpr uint32_t EXT = PHY0_BASE + 0x100000u; /* a second window */
uint32_t A(const void *p) { return (uint32_t)(uintptr_t)p; }

}  // namespace

namespace {

class PhyDevRegFields : public phydev_rig::fixture {
protected:
    input in;
    uint8_t a1[160] = {}, a2[160] = {};
    uint32_t call(uint32_t id) { return phyDevCall(id, in.p(), a1, a2); }
    static uint32_t reg(uint32_t off) { return hw_model::peek(B + off); }
    static void set(uint32_t off, uint32_t v) { hw_model::poke(B + off, v); }
    static std::vector<uint32_t> wrote(uint32_t off) { return hw_write_log::writes_to(B + off); }
};

/* The operations that program fields from their record. */
TEST_F(PhyDevRegFields, WritersTakeEachFieldFromItsBytes)
{
    /* 118: the enable word's fields, or bit 24 cleared alone. */
    a1[8] = 1;
    a1[6] = 0x5A;
    EXPECT_EQ(call(118), 1u);
    EXPECT_EQ(reg(0x18), (1u << 24) | (0x5Au << 16) | (1u << 12) | (1u << 8));
    EXPECT_EQ(reg(0x0C), 6u);
    set(0x18, 0xFFFFFFFFu);
    a1[8] = 0;
    call(118);
    EXPECT_EQ(reg(0x18), ~(1u << 24));

    /* 119: both chains' command, value and trigger, the value's 24 bits shifted by 10. */
    a1[128] = 0x12;
    a1[129] = 0x34;
    a1[130] = 0x05;
    hw_model::write_log_clear();
    call(119);
    for (uint32_t c : {0u, 0x10000u}) {
        EXPECT_EQ(wrote(0x2A9528 + c), (std::vector<uint32_t>{9, 8}));
        EXPECT_EQ(wrote(0x2A9530 + c), (std::vector<uint32_t>{1024, 0x053412u << 10}));
        EXPECT_EQ(wrote(0x2A9538 + c), (std::vector<uint32_t>{1, 1}));
    }

    /* 122: two words and one assembled from five fields. */
    phyWr32(a1 + 88, 0x11223344);
    phyWr32(a1 + 96, 0x55667788);
    a1[92] = 0x01;
    a1[93] = 0x02;
    a1[94] = 0x03;
    a1[80] = 0x40;
    a1[84] = 0x10;
    a1[85] = 0x20;
    a1[86] = 0x80;
    call(122);
    EXPECT_EQ(reg(0x291BA8), 0x11223344u);
    EXPECT_EQ(reg(0x291BAC), 0x55667788u);
    EXPECT_EQ(reg(0x291BB0), 0x40030201u | 0x00802010u);

    /* 125 by mode: 4 stops, 2 starts with its fields, 1 sets the trigger word, 3 nothing. */
    struct cap {
        uint32_t mode, reg;
        std::vector<uint32_t> want;
    };
    memset(a1, 0, sizeof a1);
    a1[36] = 0x12;
    a1[37] = 0xFF;
    a1[44] = 0x03;
    a1[24] = 0xCD;
    a1[25] = 0xAB;
    a1[40] = 1;
    a1[48] = 3;
    a1[52] = 7;
    a1[56] = 0xFF;
    for (const cap &k : {cap{4, 0x291BCC, {0}},
                         cap{2, 0x291BCC, {0x12u | (0x3Fu << 8) | 0x4000u | (3u << 15)}},
                         cap{1, 0x291BC8, {(0xABCDu << 16) | (1u << 15) | (3u << 13) | (7u << 7) | 0xFu}},
                         cap{3, 0x291BCC, {}}}) {
        phyWr32(a1 + 12, k.mode);
        hw_model::write_log_clear();
        call(125);
        EXPECT_EQ(wrote(k.reg), k.want) << k.mode;
        if (k.want.empty())
            EXPECT_TRUE(hw_model::write_log().empty());
    }

    /* 137: only the chains of the mask, each its command byte, value and trigger. */
    memset(a1, 0, sizeof a1);
    a1[0] = 0x5;
    a1[2] = 0x7F;
    set(0x2A9528, 0xFFFFFF00u);
    hw_model::write_log_clear();
    call(137);
    for (uint32_t c = 0; c < 4; c++) {
        const uint32_t o = c * 0x10000u;
        const bool on = (0x5u >> c) & 1u;
        EXPECT_EQ(wrote(0x2A9528 + o).size(), on ? 1u : 0u) << c;
        if (!on)
            continue;
        EXPECT_EQ(reg(0x2A9528 + o) & 0xFFu, 8u);
        EXPECT_EQ(reg(0x2A9530 + o) & 0x3FFFFu, 0x7Fu << 10);
        EXPECT_EQ(reg(0x2A9538 + o) & 1u, 1u);
    }
    EXPECT_EQ(reg(0x2A9528) >> 8, 0xFFFFFFu) << "the command register's other bits stay";

    /* 149: enable bit, 20-bit field, byte field and the two-bit mode by the enable word. */
    memset(a1, 0, sizeof a1);
    a1[40] = 1;
    a1[44] = 0xDE;
    a1[45] = 0xBC;
    a1[46] = 0x0A;
    a1[48] = 0x77;
    set(0x200120, 0x18);
    call(149);
    EXPECT_EQ(reg(0x200120) & 0x38u, 1u << 5);
    EXPECT_EQ((reg(0x200128) >> 8) & 0xFFFFFu, 0xABCDEu);
    EXPECT_EQ((reg(0x200124) >> 16) & 0xFFu, 0x77u);
    a1[40] = 0;
    call(149);
    EXPECT_EQ(reg(0x200120) & 0x38u, 1u << 3);

    /* 153: one field per selector. */
    struct sel {
        uint32_t s, reg, mask, shift;
    };
    for (sel k : {sel{7, 0x200120, 0xFFFFFFFFu, 0},
                  sel{9, 0x200128, 0xFFFFFFFFu, 0},
                  sel{14, 0x200120, 1u << 5, 5},
                  sel{15, 0x200128, 0x0FFFFF00u, 8},
                  sel{16, 0x200124, 0x00FF0000u, 16}}) {
        set(0x200120, 0);
        set(0x200124, 0);
        set(0x200128, 0);
        phyWr32(a1 + 12, k.s);
        phyWr32(a1 + 16, 0xFFFFFFFFu);
        call(153);
        EXPECT_EQ(reg(k.reg), k.mask) << k.s;
    }
    phyWr32(a1 + 12, 3);
    hw_model::write_log_clear();
    call(153);
    EXPECT_TRUE(hw_model::write_log().empty());

    /* 155: the gain word and the low bits, or all four low bits set. */
    memset(a1, 0, sizeof a1);
    phyWr32(a1 + 32, 0xC0FFEE);
    a1[36] = 3;
    set(0x200104, 0xF0);
    call(155);
    EXPECT_EQ(reg(0x10D0), 0xC0FFEEu);
    EXPECT_EQ(reg(0x200104), 0xF1u);
    a1[4] = 1;
    call(155);
    EXPECT_EQ(reg(0x200104), 0xFFu);

    /* 204 by kind: the 16-bit word, one bit, or the byte field. */
    memset(a1, 0, sizeof a1);
    a1[4] = 0x34;
    a1[5] = 0x12;
    set(0x10C4, 0xABCD0000u);
    phyWr32(a1 + 8, 2);
    call(204);
    EXPECT_EQ(reg(0x10C4), 0xABCD1234u);
    phyWr32(a1 + 8, 1);
    call(204);
    EXPECT_EQ(reg(0x10E0), 2u);
    phyWr32(a1 + 8, 0);
    call(204);
    EXPECT_EQ(reg(0x1130), 0x3400u);

    /* 206: the answer and the bit by item 0x40's two forms. */
    memset(a1, 0, sizeof a1);
    a1[13] = 0x40;
    a1[12] = 1;
    call(206);
    EXPECT_EQ(phyRd32(a2), 1u);
    EXPECT_EQ(reg(0x10DC), 1u << 5);
    a1[14] = 1;
    set(0x4F6F0, 0);
    call(206);
    EXPECT_EQ(phyRd32(a2), 0u);
    set(0x4F6F0, 1u << 5);
    call(206);
    EXPECT_EQ(phyRd32(a2), 1u);
    a1[13] = 0x41;
    call(206);
    EXPECT_EQ(phyRd32(a2), 0u);
}

/* The operations that read registers back into their answer record. */
TEST_F(PhyDevRegFields, ReadBacksFillTheirAnswerBytes)
{
    /* 117: the read-back record's words, narrowed fields with zero bytes after. */
    set(0x1C2FB0, 0xA1A2A3A4);
    set(0x240960, 0xFFFFFFFE);
    set(0x200158, 0xB1B2B3B4);
    set(0x10C4, 0xC1C2C3C4);
    set(0x10D0, 0xD1D2D3D4);
    set(0x200100, 0xE1E2E3E4);
    set(0x2901A0, 0x2);
    memset(a2, 0xEE, sizeof a2);
    call(117);
    EXPECT_EQ(phyRd32(a2 + 68), 0xA1A2A3A4u);
    EXPECT_EQ(phyRd32(a2 + 72), 6u);
    EXPECT_EQ(phyRd32(a2 + 76), 0xB1B2B3B4u);
    EXPECT_EQ(phyRd32(a2 + 80), 0xC3C4u);
    EXPECT_EQ(phyRd32(a2 + 84), 0xD1D2D3D4u);
    EXPECT_EQ(phyRd32(a2 + 88), 0xE1E2E3E4u);
    EXPECT_EQ(phyRd32(a2 + 92), 1u);
    EXPECT_EQ(a2[67], 0xEE) << "nothing before the record's words";

    /* 129: eleven words into the array a1 points to, the fifth 0. */
    const uint32_t order[11] = {
        0x291BCC, 0x291BC8, 0x291BC0, 0x291BC4, 0, 0x291CC8, 0x2900C8, 0x291BA0, 0x291BA8, 0x291BAC, 0x291BB0};
    for (uint32_t i = 0; i < 11; i++)
        if (order[i] != 0 && order[i] != 0x291BCC && order[i] != 0x2900C8)
            set(order[i], 0x100u + i);
    uint8_t words[48];
    memset(words, 0xEE, sizeof words);
    phyWr32(a1 + 16, A(words));
    call(129);
    for (uint32_t i = 0; i < 11; i++) {
        if (order[i] == 0x291BCC || order[i] == 0x2900C8)
            EXPECT_EQ(phyRd32(words + 4 * i), hwio_read(B + order[i])) << i;
        else
            EXPECT_EQ(phyRd32(words + 4 * i), order[i] != 0 ? 0x100u + i : 0u) << i;
    }
    EXPECT_EQ(words[44], 0xEE) << "eleven words only";

    /* 150 on the base a1 names; 151 writes the block unless byte 64 is 1, then reads it. */
    const uint32_t blk[6] = {0x200158, 0x200160, 0x200168, 0x20015C, 0x200164, 0x20016C};
    const uint32_t outs[6] = {4, 8, 12, 24, 28, 32};
    const uint32_t ins[6] = {20, 24, 28, 52, 56, 60};
    for (uint32_t i = 0; i < 6; i++)
        set(blk[i], 0x700u + i);
    memset(a1, 0, sizeof a1);
    phyWr32(a1, B);
    call(150);
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_EQ(phyRd32(a2 + outs[i]), 0x700u + i) << i;
    for (uint32_t i = 0; i < 6; i++)
        phyWr32(a1 + ins[i], 0x900u + i);
    a1[64] = 1;
    hw_model::write_log_clear();
    call(151);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(phyRd32(a2 + 4), 0x700u);
    a1[64] = 0;
    call(151);
    for (uint32_t i = 0; i < 6; i++) {
        EXPECT_EQ(reg(blk[i]), 0x900u + i) << i;
        EXPECT_EQ(phyRd32(a2 + outs[i]), 0x900u + i) << i;
    }

    /* 154 by selector. */
    set(0x2003E8, 0x3E8);
    set(0x200104, 0xFFFFFFE7u);
    set(0x200124, 0x00AB0000u);
    struct sel {
        uint32_t s, want;
    };
    for (sel k : {sel{0, 0x3E8}, sel{4, 0x3E8}, sel{2, 0xFFFFFFE7u}, sel{17, 0xAB}, sel{5, 0}}) {
        memset(a2, 0, sizeof a2);
        phyWr32(a1 + 12, k.s);
        call(154);
        EXPECT_EQ(phyRd32(a2), k.want) << k.s;
        EXPECT_EQ(phyRd32(a2 + 36), k.s == 0 ? 0x3E8u : 0u) << k.s;
        EXPECT_EQ(phyRd32(a2 + 40), k.s == 2 ? 7u : 0u) << k.s;
        EXPECT_EQ(a2[44], k.s == 2 ? (uint8_t)(0xFFFFFFE7u >> 5) : 0u) << k.s;
    }

    /* 208 and 215: the status word; the latched bit read and cleared. */
    set(0x4F6E4, 0x12345678);
    call(208);
    EXPECT_EQ(phyRd32(a2 + 8), 0x12345678u);
    set(0xC60, 0x3);
    memset(a2, 0xEE, sizeof a2);
    call(215);
    EXPECT_EQ(phyRd32(a2 + 4), 1u);
    EXPECT_EQ(reg(0xC60), 0u);
    call(215);
    EXPECT_EQ(phyRd32(a2 + 4), 0u);

    /* 135: per chain of the mask the packed fields of its two registers;
     * the five words of the first window, and of the second for PHY 0 with
     * bits 4-7 of the mask. */
    for (uint32_t c = 0; c < 2; c++) {
        set(0x2A7C50 + c * 0x10000, (0x9u << 26) | (0x5u << 22) | (0x2Au << 16) | (0xC3u << 8) | (0x11u + c));
        set(0x2A7C58 + c * 0x10000, (0x2AAu << 19) | (0x155u << 9) | (0x100u + c));
    }
    const uint32_t wregs[5] = {0x290220, 0x290224, 0x290228, 0x29022C, 0x290238};
    for (uint32_t k = 0; k < 5; k++) {
        set(wregs[k], 0xA0u + k);
        hw_model::poke(EXT + wregs[k], 0xB0u + k);
    }
    uint8_t bytes[5][2] = {}, halves[3][4] = {}, wds[5][8] = {};
    memset(a2, 0, sizeof a2);
    for (uint32_t k = 0; k < 5; k++)
        phyWr32(a2 + 4 + 4 * k, A(bytes[k]));
    for (uint32_t k = 0; k < 3; k++)
        phyWr32(a2 + 24 + 4 * k, A(halves[k]));
    for (uint32_t k = 0; k < 5; k++)
        phyWr32(a2 + 36 + 4 * k, A(wds[k]));
    memset(a1, 0, sizeof a1);
    a1[0] = 0x13; /* chains 0 and 1, and bit 4 */
    in.ext(EXT);
    call(135);
    const uint8_t want_b[5] = {0x9, 0x5, 0x2A, 0xC3, 0x11};
    for (uint32_t k = 0; k < 5; k++) {
        EXPECT_EQ(bytes[k][0], want_b[k]) << k;
        EXPECT_EQ(bytes[k][1], k == 4 ? 0x12 : want_b[k]) << k;
    }
    const uint16_t want_h[3] = {0x2AA, 0x155, 0x100};
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(phyRd16(halves[k]), want_h[k]) << k;
        EXPECT_EQ(phyRd16(halves[k] + 2), k == 2 ? 0x101 : want_h[k]) << k;
    }
    for (uint32_t k = 0; k < 5; k++) {
        EXPECT_EQ(phyRd32(wds[k]), 0xA0u + k) << k;
        EXPECT_EQ(phyRd32(wds[k] + 4), 0xB0u + k) << k;
    }
}

}  // namespace

namespace {

/* The chain-mask field, the home-channel flag, the PCSS hold of API 300
 * and the hold bit's set sequence. */
TEST_F(PhyDevRegFields, ChainFieldHomeFlagAndPcssHold)
{
    set(0x2900A4, 0xFF00FFFFu);
    a1[2] = 0x0B;
    call(374);
    EXPECT_EQ(reg(0x2900A4), 0xFF0BFFFFu);
    struct home {
        uint8_t b;
        uint32_t bit;
    };
    for (home h : {home{1, 1}, home{2, 0}, home{3, 1}, home{0, 0}}) {
        in.in.bhomechan = h.b;
        set(0x2901A0, 0xFFFFFFFDu);
        call(242);
        EXPECT_EQ(reg(0x2901A0), 0xFFFFFFFDu | (h.bit << 1)) << (int)h.b;
    }
    /* API 300: a zero byte wakes and holds (hold bit 1, then the request);
     * any other releases. */
    set(hw_phy_regs::PCSS_HOLD - B, 0);
    set(hw_phy_regs::PCSS_REQ - B, 0);
    a1[0] = 0;
    hw_model::write_log_clear();
    EXPECT_EQ(call(300), 1u);
    const auto log = hw_model::write_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].addr, hw_phy_regs::PCSS_HOLD);
    EXPECT_EQ(log[0].value & 2u, 2u);
    EXPECT_EQ(log[1].addr, hw_phy_regs::PCSS_REQ);
    EXPECT_EQ(log[1].value & 1u, 1u);
    a1[0] = 1;
    hw_phy_regs::release_rounds(0);
    hw_model::write_log_clear();
    EXPECT_EQ(call(300), 1u);
    EXPECT_EQ(hw_write_log::writes_to(hw_phy_regs::PCSS_REQ).size(), 2u);
    EXPECT_EQ(hw_model::peek(hw_phy_regs::PCSS_HOLD) & 1u, 0u);

    /* The hold bit: complement, then the value, until bit 10 of the hold
     * register follows, at most 200 rounds. */
    struct hold {
        uint32_t value, hold_bit10;
        size_t writes;
    };
    for (hold h : {hold{1, 1, 2}, hold{0, 0, 2}, hold{1, 0, 400}}) {
        set(hw_phy_regs::PCSS_HOLD - B, h.hold_bit10 << 10);
        set(0x48000, 0xFFFFFBFFu);
        hw_model::write_log_clear();
        EXPECT_EQ(phyPcssSetHoldBit(B, h.value), 1u);
        const auto w = wrote(0x48000);
        ASSERT_EQ(w.size(), h.writes) << h.value << "/" << h.hold_bit10;
        EXPECT_EQ((w[0] >> 10) & 1u, h.value ^ 1u);
        EXPECT_EQ((w.back() >> 10) & 1u, h.value);
        EXPECT_EQ(w.back() | (1u << 10), 0xFFFFFFFFu) << "the other bits stay";
    }
}

}  // namespace
