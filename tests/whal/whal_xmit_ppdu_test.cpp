/*
 * PPDU set-up: the header control words and the 0x09D TLV against values
 * worked out by hand from a fixture request, the clamp of header word 13,
 * the types without a PHY TLV set-up, protection, the register writes
 * (the set-up's own pair, the per-PPDU entries and the per-link lists),
 * the TQM-command reset, the PHY TLV's frame code and response entries,
 * and the misuse that stops the image.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform_mlo.h"
#include "tests/support/whal_xmit_fixture.h"

namespace {

using namespace whal_xmit_test;

constexpr uint32_t bit(uint32_t n) { return 1u << n; }

class XmitPpdu : public XmitFixture {
protected:
    void SetUp() override
    {
        XmitFixture::SetUp();
        req = whal_xmit_req{};
        sp = whal_xmit_sp{};
        frame = whal_xmit_frame{};
        in = whal_xmit_ppdu_in{};
        in.req = &req;
        in.sp = &sp;
        in.frame = &frame;
    }
    void sp16(uint32_t off, uint32_t v)
    {
        sp.b[off] = static_cast<uint8_t>(v);
        sp.b[off + 1] = static_cast<uint8_t>(v >> 8);
    }
    void sp32(uint32_t off, uint32_t v) { wr32(sp.b + off, v); }

    whal_xmit_req req{};
    whal_xmit_sp sp{};
    whal_xmit_frame frame{};
    whal_xmit_ppdu_in in{};
};

/* ---- control words -------------------------------------------------------------- */

TEST_F(XmitPpdu, CtrlWordsFollowTheUplinkTypes)
{
    struct row {
        uint32_t type, users, w14, w7_01;
    };
    const row rows[] = {{1, 1, 0x110011, 1}, {19, 4, 0x110011, 1}, {7, 2, 0x10001, 2}, {8, 2, 0x10001, 2}};
    for (const row &r : rows) {
        SCOPED_TRACE("type " + std::to_string(r.type));
        uint8_t *d = lay_out(r.type, r.users);
        wr32(d + 4 * 15, 0xFFFFFFF0u);
        wr32(d + 4 * 7, 0xFFFFFFFCu);
        whal_xmit_set_ctrl_words(d);
        EXPECT_EQ(hw(d, 15), 0xFFFFFFF3u);
        EXPECT_EQ(hw(d, 14), r.w14);
        EXPECT_EQ(hw(d, 7), 0xFFFFFFFCu | r.w7_01);
    }
}

/* The header and the 0x09D and 0x1F3 TLVs of a type-1 PPDU, worked out by
 * hand from the fixture request (see the comments for each word). */
TEST_F(XmitPpdu, HeaderAnd09dGoldenWords)
{
    uint8_t *d = lay_out(1, 1);
    req.w[0] = bit(0) | bit(9) | bit(14);
    req.w[1] = bit(1) | bit(2) | bit(6) | bit(17) | bit(18) | bit(22) | bit(26);
    req.w[2] = bit(8);
    req.w[3] = bit(0) | bit(1) | bit(2) | bit(16) | bit(19);
    sp16(70, 9);
    sp.b[68] = 0x2C;
    sp32(32, 0xABCC);
    sp.b[156] = 1;
    sp.b[16] = 5, sp.b[17] = 1;
    sp.b[5] = 0xA5, sp.b[6] = 6, sp.b[7] = 5, sp.b[8] = 3, sp.b[9] = 1, sp.b[12] = 1;
    frame.w[0] = 42;
    frame.w[10] = 0x12345;
    whal_xmit_setup_ppdu(&dev, d, &in);

    std::vector<uint32_t> want(32, 0);
    want[2] = 0x0101; /* type 1, one user */
    want[6] = kIdWord;
    /* word 7: bits 0-1 = 1 (request 1 bit 2), 2-3 = 1 and 4 (request 0 bit 9 with
     * request 1 bit 6), 5-6 = 1 (request 0 bit 0, no override), 24 (request 1
     * bits 17 and 18), 29 (not request 0 bit 29), 30 (request 1 bit 26), 31
     * (request 3 bits 1 and 2). */
    want[7] = 0xE1000035u;
    /* word 8: bits 16-29 = bits 2-15 of 0xABCC, bit 4, bit 9 (request 3 bits 0
     * and 1), bit 30 (request 0 bit 9). */
    want[8] = 0x6AF30210u;
    want[13] = 5u << 14 | 0x2Cu << 8; /* 9 lowered to 5; byte 68 */
    want[14] = 0x110011u;
    want[15] = 3;
    want[18] = 2;
    for (uint32_t w = 0; w < 32; w++)
        EXPECT_EQ(hw(d, w), want[w]) << "header word " << w;

    const uint8_t *t = tlv(d, whal_ppdu_desc_tlv09d_offset);
    const uint32_t want_09d[7] = {
        kIdWord,
        0x2A0061u,   /* bit 0; bits 5-6 = 3 (request 3 bits 16, 19); 16-20 = 10; 21-22 = 1 */
        0x1700u,     /* bits 7-8 = 2; bit 9; bits 10-12 = byte 16 */
        0xAEB000A5u, /* bytes 5, 6, 7, 9; bit 26 = byte 156 bit 0; bit 27; bits 28-29 = 2 */
        0xB00u,      /* bits 8-10 = byte 8; bit 11 */
        0x55555555u,
        0x2000u, /* frame kind 42 */
    };
    for (uint32_t w = 0; w < 7; w++)
        EXPECT_EQ(pw(t, w), want_09d[w]) << "0x09D payload word " << w;

    const uint8_t *f = tlv(d, whal_ppdu_desc_tlv1f3_offset);
    EXPECT_EQ(hdr(f), whal_tlv_hdr(0x1F3, 16, kLink, 0));
    const uint32_t want_1f3[4] = {0, 0, kIdWord, 0x12345};
    for (uint32_t w = 0; w < 4; w++)
        EXPECT_EQ(pw(f, w), want_1f3[w]) << "0x1F3 payload word " << w;
}

TEST_F(XmitPpdu, Word13FieldTakesHalfword70AndTheClamp)
{
    static const int marker = 0;
    struct row {
        uint32_t h70;
        bool bit0;
        bool override_set;
        uint32_t want;
    };
    const row rows[] = {{9, true, false, 5},
                        {9, true, true, 9},
                        {3, true, false, 3},
                        {9, false, false, 9},
                        {0x1FF, false, false, 0x1FF}};
    for (const row &r : rows) {
        SCOPED_TRACE("h70 " + std::to_string(r.h70));
        uint8_t *d = lay_out(3, 1);
        req.w[0] = r.bit0 ? 1u : 0u;
        sp16(70, r.h70);
        g_whal_xmit_dbg.override = r.override_set ? &marker : nullptr;
        whal_xmit_setup_ppdu(&dev, d, &in);
        EXPECT_EQ(bits(hw(d, 13), 14, 9), r.want);
        EXPECT_EQ(bits(hw(d, 7), 5, 2), r.bit0 && !r.override_set ? 1u : 0u);
    }
}

/* Types 0 and 12 carry no 0x09D rate field and no PHY TLV set-up: the 0x088
 * frame code stays 0 where type 1 gets its default 5. */
TEST_F(XmitPpdu, TypesWithoutPhySetupKeepTheirFields)
{
    for (uint32_t type : {0u, 12u, 1u}) {
        SCOPED_TRACE("type " + std::to_string(type));
        uint8_t *d = lay_out(type, 1);
        whal_xmit_setup_ppdu(&dev, d, &in);
        const uint8_t *t = tlv(d, whal_ppdu_desc_tlv09d_offset);
        const uint8_t *y = tlv(d, whal_ppdu_desc_tlv088_offset);
        const bool phy = type == 1;
        EXPECT_EQ(bits(pw(t, 1), 21, 2), phy ? 1u : 0u);
        EXPECT_EQ(bits(pw(y, 0), 3, 5), phy ? 5u : 0u);
        EXPECT_EQ(pw(y, 0) & bit(8), bit(8)); /* the set-up's last stamp, every type */
        if (phy) {
            EXPECT_EQ(pw(tlv(d, whal_ppdu_desc_tlv08a_offset), 135), 0x30001u);
        }
    }
}

TEST_F(XmitPpdu, NoProtectionLeavesTheProtectionPositionsPadding)
{
    for (uint32_t type : {1u, 4u, 5u}) {
        SCOPED_TRACE("type " + std::to_string(type));
        uint8_t *d = lay_out(type, 1);
        req.w[3] = bit(16); /* would take the 0x1CA position with a buffer */
        sp.b[156] = 2;
        whal_xmit_setup_ppdu(&dev, d, &in);
        for (const uint16_t *tbl : {whal_ppdu_desc_tlv1e7_offset, whal_ppdu_desc_tlv1ca_offset}) {
            if (tbl[type] == 0)
                continue;
            EXPECT_EQ(tag(tlv(d, tbl)), WHAL_TLV_TAG_PAD);
        }
        if (type == 5) {
            EXPECT_EQ(tag(tlv_at(d, 0)), WHAL_TLV_TAG_PAD);
        }
    }
}

TEST_F(XmitPpdu, ProtectionFlagsStampTheProtectionTlv)
{
    struct row {
        uint32_t flags;
        uint32_t b156;
        uint32_t w6_0_4; /* 0x09D payload word 6 bits 0-4 */
        uint32_t e7_0_8; /* 0x1E7 payload word 0 bits 0-8 (0: left padding) */
    };
    const row rows[] = {
        {bit(0), 0, 1, 0},                       /* no 0x1E7 */
        {bit(1), 0, 3, bit(8) | 0x11u << 3},     /* value 3 */
        {bit(1), 2, 5, bit(8) | 0x11u << 3 | 1}, /* value 5, bit 0 from byte 156 */
        {bit(5), 0, 7, bit(8) | 0x11u << 3 | 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE("flags " + std::to_string(r.flags) + " b156 " + std::to_string(r.b156));
        uint8_t *d = lay_out(1, 1);
        sp.b[0] = 0x11;
        sp.b[156] = static_cast<uint8_t>(r.b156);
        whal_xmit_fill_1e7_16f(d, r.flags, &sp);
        const uint8_t *t = tlv(d, whal_ppdu_desc_tlv09d_offset);
        const uint8_t *e = tlv(d, whal_ppdu_desc_tlv1e7_offset);
        EXPECT_EQ(bits(pw(t, 6), 0, 5), r.w6_0_4);
        EXPECT_EQ(bits(pw(t, 1), 5, 2), 1u);
        EXPECT_EQ(tag(e), r.e7_0_8 != 0 ? 0x1E7u : WHAL_TLV_TAG_PAD);
        EXPECT_EQ(len(e), 48u);
        EXPECT_EQ(bits(pw(e, 0), 0, 9), r.e7_0_8);
    }
}

/* ---- register writes ---------------------------------------------------------- */

TEST_F(XmitPpdu, OwnRegisterWritesAddressTheMacWindow)
{
    struct row {
        uint32_t b118;
        uint32_t v0, v1;
    };
    const row rows[] = {{bit(0) | bit(2), 0xEC00, 0xC000},
                        {bit(0) | bit(1), 0xAC00, 0x8000},
                        {bit(0) | bit(1) | bit(2), 0xEC00, 0xC000}};
    for (const row &r : rows) {
        SCOPED_TRACE("byte 118 = " + std::to_string(r.b118));
        uint8_t *d = lay_out(1, 1);
        sp.b[118] = static_cast<uint8_t>(r.b118);
        whal_xmit_setup_ppdu(&dev, d, &in);
        const uint64_t reg[2] = {WHAL_PMAC0_REGS_BUS + 0x94B0AC, WHAL_PMAC0_REGS_BUS + 0x94B0B0};
        const uint32_t val[2] = {r.v0, r.v1};
        for (uint32_t e = 0; e < 2; e++) {
            const uint8_t *t = tlv(d, whal_ppdu_desc_reg_write_list_offset, 32 * e);
            EXPECT_EQ(hdr(t), 0x09Au << 1 | 24u << 10 | kIdLink << 19 | kIdLink << 22 | bit(25));
            EXPECT_EQ(pw(t, 2), static_cast<uint32_t>(reg[e]));
            EXPECT_EQ(pw(t, 3), static_cast<uint32_t>(reg[e] >> 32));
            EXPECT_EQ(pw(t, 4), val[e]);
        }
    }
    /* Without byte 118 bit 0 the list stays padding. */
    uint8_t *d = lay_out(1, 1);
    sp.b[118] = 0x6;
    whal_xmit_setup_ppdu(&dev, d, &in);
    EXPECT_EQ(tag(tlv(d, whal_ppdu_desc_reg_write_list_offset)), WHAL_TLV_TAG_PAD);
}

TEST_F(XmitPpdu, RegWriteEntriesOfThePpdu)
{
    struct row {
        uint32_t which;
        uint32_t flags;
        uint32_t want_hdr;
        uint32_t want_pw4;
    };
    const uint32_t base = 0x09Au << 1 | 24u << 10;
    const row rows[] = {
        {1, 0, base | kIdLink << 22, 0x22Au | kIdLink << 19 | kIdLink << 22},
        {0, 0, base | kIdLink << 22, 0x29Au | kIdLink << 19 | kIdLink << 22},
        {1, bit(10), base | 6u << 19 | kIdLink << 22 | bit(25), 0x22Au | kIdLink << 19 | 6u << 22 | bit(25)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE("which " + std::to_string(r.which) + " flags " + std::to_string(r.flags));
        uint8_t *d = lay_out(3, 1);
        uint8_t *t = tlv(d, r.which ? whal_ppdu_desc_reg_write0_offset : whal_ppdu_desc_reg_write1_offset);
        wr32(t, rd32(t) | 0xFC000001u); /* bit 0 kept; bits 26-31 cleared only with flags bit 10 */
        set_pw(t, 1, 0xFFFFFFFFu);
        whal_xmit_set_reg_write_entry(&dev, d, r.flags, r.which, 6, 0);
        EXPECT_EQ(hdr(t), r.want_hdr | 1u | (r.flags ? 0u : 0xFC000000u));
        EXPECT_EQ(pw(t, 0), kIdWord & 0xFFFFFFu);
        EXPECT_EQ(pw(t, 1), ~(0x30u | 0x3000u));
        EXPECT_EQ(pw(t, 3), 0x900u | 1u << 9);
        EXPECT_EQ(pw(t, 4), r.want_pw4);
    }
}

/* Link mask 0b000101 sent on link 0 (the chip state of chip 0): only entry
 * 2 of each per-link list is written, with the list's payload word 4. */
TEST_F(XmitPpdu, PerLinkListsWriteOnlyTheOtherLinks)
{
    ASSERT_EQ(platform_mlo_chip_state(0) & 7u, 0u);
    uint8_t *d = lay_out(25, 4);
    std::vector<uint8_t> before(d, d + 6512);
    req.w[3] = bit(10);
    sp16(114, bit(10) | 0x05);
    whal_xmit_setup_ppdu(&dev, d, &in);
    const uint32_t value[2] = {0x200029Au, 0x200022Au};
    const uint16_t *lists[2] = {whal_ppdu_desc_link_reg_write0_offset, whal_ppdu_desc_link_reg_write1_offset};
    for (uint32_t li = 0; li < 2; li++) {
        SCOPED_TRACE("list " + std::to_string(li));
        for (uint32_t e = 0; e < WHAL_PPDU_DESC_LINK_ENTRIES; e++) {
            const uint32_t off = 128 + lists[li][25] + 32 * e;
            if (e != 2) {
                EXPECT_TRUE(std::equal(d + off, d + off + 32, before.begin() + off)) << "entry " << e;
                continue;
            }
            const uint8_t *t = d + off;
            EXPECT_EQ(tag(t), 0x14Du);
            EXPECT_EQ(bits(hdr(t), 10, 9), 24u);
            EXPECT_EQ(bits(hdr(t), 19, 3), 2u);
            EXPECT_EQ(bits(hdr(t), 22, 3), kIdLink);
            EXPECT_EQ(hdr(t) & bit(25), bit(25));
            EXPECT_EQ(pw(t, 0), kIdWord & 0xFFFFFFu);
            EXPECT_EQ(pw(t, 3), 0x900u | 1u << 9);
            EXPECT_EQ(pw(t, 4), value[li] | kIdLink << 19 | 2u << 22);
        }
    }
}

TEST_F(XmitPpdu, ClearTqmCmds)
{
    struct row {
        int16_t n;
        bool rewrites; /* word 7 bits 18-19 cleared and the first n commands padding */
    };
    const row rows[] = {{0, true}, {2, true}, {5, false}, {-1, true}};
    for (const row &r : rows) {
        SCOPED_TRACE("n " + std::to_string(r.n));
        uint8_t *d = lay_out(19, 4);
        for (const uint16_t *rw : {whal_ppdu_desc_reg_write0_offset, whal_ppdu_desc_reg_write1_offset})
            whal_xmit_set_reg_write_entry(&dev, d, 0, rw == whal_ppdu_desc_reg_write0_offset, 0, 0);
        wr32(d + 4 * 7, 0xFFFFFFFFu);
        whal_xmit_clear_tqm_cmds(d, 19, r.n);
        for (const uint16_t *rw : {whal_ppdu_desc_reg_write0_offset, whal_ppdu_desc_reg_write1_offset}) {
            EXPECT_EQ(tag(tlv(d, rw)), WHAL_TLV_TAG_PAD);
            EXPECT_EQ(len(tlv(d, rw)), 24u);
        }
        EXPECT_EQ(hw(d, 7), r.rewrites ? ~(3u << 18) : 0xFFFFFFFFu);
        for (uint32_t u = 0; u < 4; u++) {
            const uint8_t *t = tlv(d, whal_ppdu_desc_tqm_cmd_part1_offset, 48 * u);
            const bool pad = r.rewrites && static_cast<int32_t>(u) < r.n;
            EXPECT_EQ(tag(t), pad ? WHAL_TLV_TAG_PAD : 0x091u) << "user " << u;
            EXPECT_EQ(len(t), 40u);
        }
    }
}

/* ---- PHY TLV ----------------------------------------------------------------------------- */

TEST_F(XmitPpdu, FrameCodeFollowsTheFirstRequestBit)
{
    struct row {
        uint32_t w[5];
        uint32_t code;
    };
    const row rows[] = {
        {{bit(1), 0, 0, 0, bit(5)}, 0},
        {{0, 0, 0, 0, bit(5) | bit(0)}, 25},
        {{0, 0, 0, 0, bit(1)}, 24},
        {{0, 0, 0, 0, bit(0)}, 23},
        {{0, 0, bit(5), 0, 0}, 16},
        {{0, 0, bit(2), 0, 0}, 15},
        {{0, bit(20), 0, 0, 0}, 6},
        {{bit(13), bit(1), 0, 0, 0}, 5},
        {{0, bit(1), 0, 0, 0}, 4},
        {{0, 0, 0, bit(13), 0}, 18},
        {{0, 0, 0, 0, 0}, 5},
    };
    for (const row &r : rows) {
        uint8_t *d = lay_out(3, 1);
        memcpy(req.w, r.w, sizeof(req.w));
        whal_xmit_setup_phy_tlv(d, 3, &in, 0);
        EXPECT_EQ(bits(pw(tlv(d, whal_ppdu_desc_tlv088_offset), 0), 3, 5), r.code) << "want " << r.code;
    }
    /* The configuration byte's bit 3 turns every code into 0. */
    uint8_t *d = lay_out(3, 1);
    req = whal_xmit_req{};
    g_whal_xmit_dbg.cfg_byte = 0x8;
    whal_xmit_setup_phy_tlv(d, 3, &in, 0);
    EXPECT_EQ(bits(pw(tlv(d, whal_ppdu_desc_tlv088_offset), 0), 3, 5), 0u);
}

TEST_F(XmitPpdu, PhyTlvRetryFieldsAndRepeat)
{
    uint8_t *d = lay_out(15, 1);
    sp16(66, 7);
    wr32(sp.b + 24, 1); /* non-zero: halfword 3 from the state word */
    sp16(32, 0x1234);   /* the 64-bit word at 32 */
    sp16(56, 40);
    req.w[1] = bit(30);
    g_whal_xmit_dbg.limit = 20;
    whal_xmit_setup_phy_tlv(d, 15, &in, 0x0009);
    const uint8_t *x = tlv(d, whal_ppdu_desc_tlv08a_offset);
    const uint8_t *p = x + 8;
    auto h = [&](uint32_t n) { return static_cast<uint32_t>(p[2 * n] | p[2 * n + 1] << 8); };
    EXPECT_EQ(h(2), 0xFFFFu);
    EXPECT_EQ(h(3), 33u); /* max(limit 20, 9), raised to 33 */
    EXPECT_EQ(h(4), 33u); /* limit - 1 = 19, raised to 33 */
    for (uint32_t n = 5; n <= 9; n++)
        EXPECT_EQ(h(n), 0x1234u);
    EXPECT_EQ(h(10), 0x1234u);
    EXPECT_EQ(h(11), 40u);
    EXPECT_EQ(h(14), 40u);
    EXPECT_EQ(pw(x, 6), 40u | 40u << 16);
    EXPECT_EQ(pw(x, 8) & (bit(16) | bit(17) | bit(18)), bit(18));
    EXPECT_EQ(pw(x, 0) & bit(23), bit(23)); /* a trigger-based type */
    EXPECT_EQ(h(270), 1u);
    EXPECT_EQ(pw(x, 136), 0xFF000Fu);
    EXPECT_EQ(pw(x, 137), 0xFFFF0FFFu);
}

TEST_F(XmitPpdu, ResponseEntriesCarryTheirSymbolCounts)
{
    EXPECT_EQ(whal_xmit_resp_symbol_count(2, 3, 52), 3u);
    EXPECT_EQ(whal_xmit_resp_symbol_count(4, 255, 13), 31u); /* capped */
    EXPECT_EQ(whal_xmit_resp_symbol_count(7, 0, 26), 0u);    /* no class offset */

    whal_resp_rec rec{};
    uint8_t target[576] = {};
    /* Format 0, entry 1: bytes 30 and 12 (M = 30), mode 2 (unit 78), class 1
     * (offset 18): floor((52 x 15 + 0 + 78 + 18 - 1) / 78) - 1 = 10. */
    rec.b[10] = 30, rec.b[11] = 12, rec.b[29] = 2;
    whal_xmit_calc_resp_symbols(target, 1, 1, 3, &rec);
    EXPECT_EQ(rd32(target + 4 * (98 + 3)), 30u | 12u << 8 | 10u << 16 | 2u << 22);
    /* Format 1, entry 0: bytes 3 and 1 (M = 3), code 1 (unit 52, 0x400000),
     * class 2: the count of the example above. */
    wr32(rec.b, 1);
    rec.b[164] = 3, rec.b[165] = 1, rec.b[184] = 1;
    wr32(target + 4 * 98, 0xFE000000u);
    whal_xmit_calc_resp_symbols(target, 2, 0, 0, &rec);
    EXPECT_EQ(rd32(target + 4 * 98), 0xFE000000u | 3u | 1u << 8 | 3u << 16 | 0x400000u);
    /* Kind above 5: nothing. */
    std::vector<uint8_t> was(target, target + sizeof(target));
    whal_xmit_calc_resp_symbols(target, 2, 0, 6, &rec);
    EXPECT_TRUE(std::equal(was.begin(), was.end(), target));
}

/* The response walk stops at the first kind above 5; each entry before it
 * gets its symbols and, unless the list runs indexes, its encoded values
 * in payload words 104 and 105 by its mode. */
TEST_F(XmitPpdu, ResponseParamsWalkAndEncode)
{
    whal_resp_list list{};
    whal_resp_rec rec{};
    list.b[22] = 3;
    list.b[12] = 0, list.b[13] = 1, list.b[14] = 0;
    rec.b[24] = 2, rec.b[25] = 9, rec.b[26] = 4; /* entry 1's kind ends the walk */
    rec.b[8] = 0x12, rec.b[9] = 0x05;            /* entry 0: mode 0 */
    rec.b[28] = 0;
    uint8_t target[576] = {};
    whal_xmit_setup_resp_params(target, &list, 0x7, &rec);
    EXPECT_EQ(bits(rd32(target + 4 * (98 + 2)), 0, 16), 0x0512u);
    EXPECT_EQ(rd32(target + 4 * (98 + 4)), 0u); /* not reached */
    EXPECT_EQ(bits(rd32(target + 4 * 104), 0, 9), 0x12u);
    EXPECT_EQ(bits(rd32(target + 4 * 105), 0, 4), 2u);

    /* Mode 1 writes two values; a running-index list encodes nothing. */
    memset(target, 0, sizeof(target));
    rec.b[25] = 3;
    rec.b[29] = 1;
    rec.b[10] = 0x33, rec.b[11] = 0x44;
    whal_xmit_setup_resp_params(target, &list, 0x2, &rec);
    EXPECT_EQ(bits(rd32(target + 4 * 104), 9, 9), 0x33u);
    EXPECT_EQ(bits(rd32(target + 4 * 104), 18, 9), 0x44u);
    EXPECT_EQ(bits(rd32(target + 4 * 105), 4, 5), 3u);
    memset(target, 0, sizeof(target));
    list.b[26] = 1;
    whal_xmit_setup_resp_params(target, &list, 0x2, &rec);
    EXPECT_NE(rd32(target + 4 * (98 + 3)), 0u);
    EXPECT_EQ(rd32(target + 4 * 104), 0u);
}

TEST_F(XmitPpdu, PreparedResponseKindsFollowTheClassTable)
{
    whal_resp_list list{};
    whal_resp_rec rec{};
    list.b[22] = 5;
    const uint8_t classes[5] = {0, 4, 6, 7, 9};
    memcpy(list.b + 12, classes, 5);
    rec.b[20] = 0x1D; /* entries 0, 2, 3, 4 */
    whal_xmit_prepare_resp_kinds(&list, &rec);
    EXPECT_EQ(rec.b[24], 0u);
    EXPECT_EQ(rec.b[25], 0u); /* not in the mask: untouched */
    EXPECT_EQ(rec.b[26], 16u);
    EXPECT_EQ(rec.b[27], 14u);
    EXPECT_EQ(rec.b[28], 0xFFu); /* a class outside the table has no kind */
    EXPECT_EQ(rec.b[30] | rec.b[31] << 8, 0x1Du);
    list.b[26] = 1; /* running index instead */
    whal_xmit_prepare_resp_kinds(&list, &rec);
    EXPECT_EQ(rec.b[24], 0u);
    EXPECT_EQ(rec.b[26], 1u);
    EXPECT_EQ(rec.b[27], 2u);
    EXPECT_EQ(rec.b[28], 3u);
}

/* ---- header helpers ---------------------------------------------------------------------- */

TEST_F(XmitPpdu, ModeCodesAndHeaderWords)
{
    uint8_t *d = lay_out(1, 1);
    uint8_t rec[56] = {};
    wr32(rec + 40, 0xAAAA); /* word 10 */
    wr32(rec + 48, 1000);   /* words 12-13 */
    whal_xmit_state_get(0)->time_base = 100;
    /* flags_b bits 8 (code A 2) and 11 (code B 3): time from the record with
     * flags_a bit 4. */
    whal_xmit_set_mode_codes(0, d, bit(4), bit(8) | bit(11), rec);
    EXPECT_EQ(bits(hw(d, 8), 10, 3), 2u);
    EXPECT_EQ(bits(hw(d, 8), 13, 3), 3u);
    EXPECT_EQ(hw(d, 8) & 1u, 1u);
    EXPECT_EQ(hw(d, 11), 1000u - 100u + 5u);
    EXPECT_EQ(hw(d, 10), 0xAAAAu);
    /* flags_b bit 5 without a time: code A 3, bit 1 cleared, word 11 = word 12. */
    wr32(d + 32, 0x6002); /* code B 3, bit 1 */
    whal_xmit_set_mode_codes(0, d, 0, bit(5), rec);
    EXPECT_EQ(bits(hw(d, 8), 10, 3), 3u);
    EXPECT_EQ(hw(d, 8) & 3u, 1u);
    EXPECT_EQ(hw(d, 11), 1000u);

    whal_xmit_lower_hdr_word10(d, 5); /* code B 3 */
    EXPECT_EQ(hw(d, 10), 5u);
    whal_xmit_lower_hdr_word10(d, 9);
    EXPECT_EQ(hw(d, 10), 5u);
    whal_xmit_set_hdr_word8(d, 77, 6);
    EXPECT_EQ(hw(d, 11), 77u);
    EXPECT_EQ(bits(hw(d, 8), 10, 3), 6u);
    EXPECT_EQ(hw(d, 8) & 3u, 1u);
}

/* A PPDU's start time in its header, byte for byte: the time word at byte
 * 44 and, in the control word at byte 32, bit 0 and the kind in bits
 * 10-12; the control word's other bits stay. */
TEST_F(XmitPpdu, AStartTimeGoesIntoHeaderWords8And11)
{
    uint8_t *d = lay_out(1, 1);
    wr32(d + 32, 0x80006002u); /* code B 3, bit 1 and bit 31 */
    whal_xmit_desc_set_start_time(d, 0x11223344u, 3);
    const uint8_t ctl[4] = {0x03, 0x6C, 0x00, 0x80}, time[4] = {0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(std::vector<uint8_t>(d + 32, d + 36), std::vector<uint8_t>(ctl, ctl + 4));
    EXPECT_EQ(std::vector<uint8_t>(d + 44, d + 48), std::vector<uint8_t>(time, time + 4));
    whal_xmit_desc_set_start_time(d, 5, 0);
    const uint8_t ctl0[4] = {0x03, 0x60, 0x00, 0x80};
    EXPECT_EQ(std::vector<uint8_t>(d + 32, d + 36), std::vector<uint8_t>(ctl0, ctl0 + 4)) << "the kind replaced";
}

TEST_F(XmitPpdu, ProtectionBufferAndResponseTlvs)
{
    uint8_t *d = lay_out(1, 1);
    uint8_t *buf = dma(256);
    req.w[3] = bit(10) | bit(16);
    sp32(152, static_cast<uint32_t>(bus_of(buf)));
    sp.b[156] = 2;
    sp.b[4] = 9;
    sp32(116, 0xCAFE);
    whal_xmit_state_get(0)->switch_word = bit(20) | bit(4);
    whal_xmit_state_get(0)->setting16 = 0x1234;
    sp.b[90] = bit(6);
    whal_xmit_setup_ppdu(&dev, d, &in);

    const uint8_t *c = tlv(d, whal_ppdu_desc_tlv1ca_offset);
    EXPECT_EQ(hdr(c), whal_tlv_hdr(0x1CA, 16, kLink, 9));
    EXPECT_EQ(pw(c, 0), static_cast<uint32_t>(bus_of(buf) + 64));
    EXPECT_EQ(pw(c, 1) >> 16, static_cast<uint32_t>(bus_of(buf) + 128) & 0xFFFFu);

    const uint8_t *b6 = tlv(d, whal_ppdu_desc_tlv1b6_offset);
    EXPECT_EQ(tag(b6), 0x1B6u);
    EXPECT_EQ(pw(b6, 0) & bit(19), bit(19));
    EXPECT_EQ(pw(b6, 2) & 0xFFFF0000u, kIdWord << 16);
    EXPECT_EQ(pw(b6, 3) & 0x1Fu, bits(kIdWord, 8, 5));
    const uint8_t *b7 = tlv(d, whal_ppdu_desc_tlv1b7_offset);
    EXPECT_EQ(tag(b7), 0x1B7u);
    EXPECT_EQ(pw(b7, 1), kIdWord);
    EXPECT_EQ(pw(b7, 2), 0xCAFEu);
    const uint8_t *e = tlv(d, whal_ppdu_desc_tlv08d_offset);
    EXPECT_EQ(tag(e), 0x08Du);
    EXPECT_EQ(pw(e, 0), (0x1234u >> 2) & 0x3FCu);
    EXPECT_EQ(bits(pw(tlv(d, whal_ppdu_desc_tlv08a_offset), 142), 16, 8), 0xFFu);
}

TEST_F(XmitPpdu, Fill1c9And1a2)
{
    uint8_t *d = lay_out(0, 1);
    uint8_t data[56];
    for (uint32_t i = 0; i < 56; i++)
        data[i] = static_cast<uint8_t>(i + 1);
    whal_xmit_fill_1c9_1a2(d, bit(18), bit(1), 0xA1B2C3D4u, 1, 1, 0x3F, data, 0x77, 0, 0x2A);
    const uint8_t *t = tlv(d, whal_ppdu_desc_tlv1c9_offset);
    EXPECT_EQ(tag(t), 0x1C9u);
    EXPECT_EQ(hdr(t) >> 26, 0x2Au);
    EXPECT_EQ(pw(t, 0), 0xFC00u | 0x77u << 16 | 5u);
    EXPECT_EQ(pw(t, 1) >> 16, 0xC3D4u);
    EXPECT_EQ(pw(t, 2) & 0xFFFFu, 0xA1B2u);
    EXPECT_EQ(pw(t, 3), 0x6200000u | bit(24));
    const uint8_t *a = tlv(d, whal_ppdu_desc_tlv1a2_offset);
    EXPECT_EQ(hdr(a), whal_tlv_hdr(0x1A2, 56, kLink, 0));
    EXPECT_EQ(0, memcmp(a + 8, data, 56));
}

/* ---- misuse -------------------------------------------------------------------------------- */

TEST_F(XmitPpdu, MisuseStops)
{
    /* Type 2 has no 0x09D TLV. */
    EXPECT_XMIT_STOPS_AT(
        {
            uint8_t *d = lay_out(2, 1);
            whal_xmit_setup_ppdu(&dev, d, &in);
        },
        15584,
        "Assertion \\(0\\) failed");
    /* A PPDU index the type does not lay out. */
    EXPECT_XMIT_STOPS_AT(
        {
            uint8_t *d = lay_out(7, 2);
            in.p = 1;
            whal_xmit_setup_ppdu(&dev, d, &in);
        },
        15584,
        "Assertion \\(0\\) failed");
    /* A register-write entry of a type without the list. */
    EXPECT_XMIT_STOPS_AT(
        {
            uint8_t *d = lay_out(6, 1);
            whal_xmit_set_reg_write_entry(&dev, d, 0, 1, 0, 0);
        },
        21197,
        "Assertion \\(0\\) failed");
    /* A link beyond the per-link lists. */
    EXPECT_XMIT_STOPS_AT(
        {
            uint8_t *d = lay_out(22, 4);
            req.w[3] = bit(10);
            sp16(114, bit(10) | bit(4));
            whal_xmit_setup_ppdu(&dev, d, &in);
        },
        15311,
        "Assertion \\(0\\) failed");
    /* The PHY TLV set-up of a type without the 0x08A TLV. */
    EXPECT_XMIT_STOPS_AT(
        {
            uint8_t *d = lay_out(12, 1);
            whal_xmit_setup_phy_tlv(d, 12, &in, 0);
        },
        13193,
        "Assertion \\(0\\) failed");
}

}  // namespace
