/*
 * Per-user TLVs: the TQM command (one MPDU, two commands, the stop byte
 * count, a new MPDU queue), the MPDU-scheduler TLV in its two positions,
 * the peer TLVs, the multi-link slot search, and the RU TLVs in and out of
 * RU mode.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform_mlo.h"
#include "tests/support/whal_xmit_fixture.h"
#include "whal/whal_xmit_txpower.h"

namespace {

using namespace whal_xmit_test;

constexpr uint32_t bit(uint32_t n) { return 1u << n; }

class XmitUser : public XmitFixture {
protected:
    void TearDown() override
    {
        platform_mlo_chip_state_set(2, PLAT_MLO_CHIP_STATE_NONE);
        XmitFixture::TearDown();
    }
};

/* ---- TQM command ------------------------------------------------------------------ */

TEST_F(XmitUser, TqmCommandOfAMultiLinkPeer)
{
    uint8_t *d = lay_out(3, 1);
    uint8_t *q = dma(64);
    ASSERT_EQ(platform_mlo_chip_state_set(2, PLAT_MLO_CHIP_STATE_CONFIGURED), 0);
    const whal_xmit_link_rec link = {1u | 2u << 20 | 5u << 29, 0x5};
    const whal_xmit_user params = {&link, 0};
    whal_xmit_setup_tqm_cmd(&dev, d, &params, 0, q, 16, 64, nullptr, bit(1) | bit(2) | bit(6), 0);
    const uint8_t *t = tlv(d, whal_ppdu_desc_tqm_cmd_part1_offset);
    EXPECT_EQ(hdr(t), whal_tlv_hdr(0x091, 40, kIdLink, 0) | 1u << 19 | bit(25));
    const uint32_t want[8] = {
        kIdWord & 0xFFFFFFu,
        0x5, /* the link record's flags */
        static_cast<uint32_t>(bus_of(q)),
        bit(8) | 1u << 9 | bit(21), /* pmac 1, user 0 */
        0,
        bit(29),                             /* multi-link peer */
        15u | 64u << 10 | bit(24) | bit(26), /* window - 1, max_mpdu_cnt, options 6 and 2 */
        0,
    };
    for (uint32_t w = 0; w < 8; w++)
        EXPECT_EQ(pw(t, w), want[w]) << "payload word " << w;
}

/* Options 0 and 8 with start 0: one MPDU, window field 0, word 5 bits 8-28
 * left as they were. */
TEST_F(XmitUser, OneMpduCommand)
{
    uint8_t *d = lay_out(3, 1);
    uint8_t *t = tlv(d, whal_ppdu_desc_tqm_cmd_part1_offset);
    set_pw(t, 5, 0x1ABCDE00u);
    ASSERT_EQ(whal_xmit_txpower_cfg(0, 2), 0u);
    whal_xmit_setup_tqm_cmd(&dev, d, nullptr, 0, dma(64), 32, 64, nullptr, bit(0) | bit(8), 0);
    EXPECT_EQ(bits(pw(t, 6), 0, 10), 0u);
    EXPECT_EQ(bits(pw(t, 6), 10, 11), 1u);
    EXPECT_EQ(pw(t, 6) & bit(25), bit(25));
    EXPECT_EQ(pw(t, 5), 0x1ABCDE00u);
    /* A start value goes to word 5. */
    whal_xmit_setup_tqm_cmd(&dev, d, nullptr, 0, dma(64), 32, 64, nullptr, bit(0) | bit(8), 0x1234);
    EXPECT_EQ(bits(pw(t, 5), 8, 21), 1u | 0x1234u << 1);
}

/* The MSDU queue of a queue-manager user: word 5 bit 8 and the 20-bit
 * queue number in bits 9-28 of both commands of a user that has two, the
 * other bits of word 5 kept; a number wider than 20 bits changes nothing. */
TEST_F(XmitUser, TheMsduQueueOfAUserGoesToWordFiveOfEachOfItsCommands)
{
    uint8_t *d = lay_out(21, 2);
    wr32(user_rec(d, 1) + 28, bit(14));
    whal_xmit_setup_tqm_cmd(&dev, d, nullptr, 1, dma(64), 8, 9, nullptr, 0, 0);
    uint8_t *t1 = tlv(d, whal_ppdu_desc_tqm_cmd_part1_offset, 48);
    uint8_t *t2 = tlv(d, whal_ppdu_desc_tqm_cmd_part2_offset, 48);
    set_pw(t1, 5, 0xE00000A5u);
    set_pw(t2, 5, 0xE000005Au);
    whal_xmit_set_tqm_msduq(d, 1, 0x80730u); /* peer 7, TID 3, type 0 */
    EXPECT_EQ(pw(t1, 5), 0xF00E61A5u);
    EXPECT_EQ(pw(t2, 5), 0xF00E615Au);
    whal_xmit_set_tqm_msduq(d, 1, 0x100000u);
    EXPECT_EQ(pw(t1, 5), 0xF00E61A5u);
    /* User 0 has one command: only it is written. */
    whal_xmit_setup_tqm_cmd(&dev, d, nullptr, 0, dma(64), 8, 9, nullptr, 0, 0);
    whal_xmit_set_tqm_msduq(d, 0, 0x80010u);
    EXPECT_EQ(bits(pw(tlv(d, whal_ppdu_desc_tqm_cmd_part1_offset), 5), 8, 21), 1u | 0x80010u << 1);
    EXPECT_EQ(pw(tlv(d, whal_ppdu_desc_tqm_cmd_part2_offset), 5), 0u);
}

TEST_F(XmitUser, SecondCommandOfTypes21And22)
{
    for (uint32_t type : {21u, 22u}) {
        SCOPED_TRACE("type " + std::to_string(type));
        uint8_t *d = lay_out(type, 2);
        wr32(user_rec(d, 1) + 28, bit(14));
        const uint32_t opts = bit(2) | bit(3) | bit(4);
        whal_xmit_setup_tqm_cmd(&dev, d, nullptr, 1, dma(64), 8, 9, nullptr, opts, 0);
        uint8_t *t1 = tlv(d, whal_ppdu_desc_tqm_cmd_part1_offset, 48);
        uint8_t *t2 = tlv(d, whal_ppdu_desc_tqm_cmd_part2_offset, 48);
        EXPECT_EQ(bits(pw(t1, 6), 26, 3), 0u);
        EXPECT_EQ(bits(pw(t2, 6), 26, 3), 7u);
        EXPECT_EQ(bits(pw(t2, 3), 15, 6), 1u);
        EXPECT_EQ(pw(t1, 2), pw(t2, 2));
        /* User 0 has no second command. */
        whal_xmit_setup_tqm_cmd(&dev, d, nullptr, 0, dma(64), 8, 9, nullptr, opts, 0);
        EXPECT_EQ(bits(pw(tlv(d, whal_ppdu_desc_tqm_cmd_part1_offset), 6), 26, 3), 7u);
        EXPECT_EQ(pw(tlv(d, whal_ppdu_desc_tqm_cmd_part2_offset), 0), 0u);

        set_pw(t1, 7, 0xA5000000u);
        set_pw(t2, 7, 0x5A000000u);
        whal_xmit_set_tqm_stop_byte_cnt(&dev, d, 1, 0x123456);
        EXPECT_EQ(pw(t1, 7), 0xA5123456u);
        EXPECT_EQ(pw(t2, 7), 0x5A123456u);
    }
}

TEST_F(XmitUser, NewMpduQueue)
{
    uint8_t *d = lay_out(19, 4);
    uint8_t *q = dma(64);
    const whal_xmit_link_rec link = {1u, 0};
    const whal_xmit_user params = {&link, 0};
    uint8_t *t = tlv(d, whal_ppdu_desc_tqm_cmd_part1_offset, 2 * 48);
    set_pw(t, 3, 0x7E00u);
    whal_xmit_set_tqm_mpduq(d, &params, 19, 2, q, 0xABC);
    EXPECT_EQ(tag(tlv(d, whal_ppdu_desc_tlv115_offset)), WHAL_TLV_TAG_PAD);
    EXPECT_EQ(pw(t, 6), bit(29));
    EXPECT_EQ(pw(t, 2), static_cast<uint32_t>(bus_of(q)));
    EXPECT_EQ(pw(t, 3), bit(8) | 2u << 15);
    EXPECT_EQ(bits(hdr(t), 19, 3), kIdLink);
    EXPECT_EQ(hdr(t) & bit(25), bit(25));
    const uint8_t *x = tlv(d, whal_ppdu_desc_tlv10a_offset, 2 * 64);
    EXPECT_EQ(pw(x, 10), bit(31));
    EXPECT_EQ(pw(x, 11), 0xABCu);
}

/* ---- MPDU-scheduler TLV ------------------------------------------------------------------- */

TEST_F(XmitUser, MpduSchedTlvInBothPositions)
{
    uint8_t rec[WHAL_MPDU_SCHED_REC_LEN];
    for (uint32_t i = 0; i < sizeof(rec); i++)
        rec[i] = static_cast<uint8_t>(0x40 + i);
    const whal_xmit_user params = {nullptr, 0x6}; /* link flags 3 */

    /* part_num 0 on type 25: an 8-byte padding TLV, then 0x093 16 bytes in. */
    uint8_t *d = lay_out(25, 4);
    whal_xmit_setup_mpdu_sched(&dev, d, &params, 1, 0, rec);
    uint8_t *pos = tlv(d, whal_ppdu_desc_tlv093_offset, 80);
    EXPECT_EQ(hdr(pos), whal_tlv_hdr(WHAL_TLV_TAG_PAD, 8, kIdLink, 1)); /* user bits kept */
    EXPECT_EQ(bits(pw(pos, 0), 0, 14), 80u);
    uint8_t *t = pos + 16;
    EXPECT_EQ(hdr(t), whal_tlv_hdr(0x093, 56, kIdLink, 0));
    EXPECT_EQ(rec[45], 41u); /* four users */
    EXPECT_EQ(pw(t, 0), (rd32(rec) & 0xFF000000u) | (kIdWord & 0xFFFFFFu));
    EXPECT_EQ(pw(t, 1), (rd32(rec + 4) & ~0x300Fu) | 0x3u);
    EXPECT_EQ(0, memcmp(t + 8 + 8, rec + 8, 48));
    EXPECT_EQ(hdr(tlv(d, whal_ppdu_desc_tlv14a_offset)), whal_tlv_hdr(0x14A, 0, kIdLink, 0));

    /* part_num 2 on type 1: the 56-byte position itself. */
    d = lay_out(1, 1);
    whal_xmit_setup_mpdu_sched(&dev, d, &params, 0, 2, rec);
    t = tlv(d, whal_ppdu_desc_tlv093_part2_offset);
    EXPECT_EQ(hdr(t), whal_tlv_hdr(0x093, 56, kIdLink, 0));
    /* part_num 0 of a one-user descriptor. */
    d = lay_out(23, 1);
    whal_xmit_setup_mpdu_sched(&dev, d, &params, 0, 0, rec);
    EXPECT_EQ(rec[45], 7u);
}

/* ---- peer TLVs ---------------------------------------------------------------------------------- */

TEST_F(XmitUser, PeerTlvsOfOneUser)
{
    uint8_t *d = lay_out(17, 2);
    uint8_t hw_peer[72];
    for (uint32_t i = 0; i < 72; i++)
        hw_peer[i] = static_cast<uint8_t>(i);
    uint8_t addrs[12] = {1, 2, 3, 4, 5, 6, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF};
    whal_xmit_sp sp{};
    const whal_xmit_user params = {nullptr, 0};
    whal_xmit_user_in in{};
    in.sp = &sp;
    in.params = &params;
    in.peer[0] = bit(13) | bit(30);
    in.peer[2] = bit(8) | 3u << 10 | 4u << 14;
    in.hw_peer = hw_peer;
    in.flags = 0x1230;
    in.value16 = 0x0055;
    in.value32 = 0xDEADBEEF;
    in.code = 0x9;
    in.arg11 = 0x3FF;
    in.i = 1;
    in.addrs = addrs;
    in.key = 0x12345678ABull;
    whal_xmit_setup_user_tlvs(d, &in);
    whal_xmit_fill_0db(d, &in);

    const uint8_t *ae = tlv(d, whal_ppdu_desc_tlv0ae_offset, 16);
    /* 0x1A4C7 with bits 3, 5, 11, 12 (word 2 bit 8), bits 21-22 (flags bit 12);
     * the trigger-based type: bits 0-1 = 3, bit 12, bits 17-18 clear. */
    EXPECT_EQ(pw(ae, 0), (0x1A4C7u | bit(3) | bit(5) | bit(11) | bit(12) | bit(21) | bit(22)) & ~(3u << 17));
    EXPECT_EQ(pw(ae, 1), 1u | 2u << 2); /* value bit 4; bits 5-6 */
    const uint8_t *x = tlv(d, whal_ppdu_desc_tlv10a_offset, 64);
    EXPECT_EQ(pw(x, 0), 0x0055u << 16 | 0x1230u);
    EXPECT_EQ(pw(x, 5), 0xDEADBEEFu);
    EXPECT_EQ(pw(x, 12), 0xDEADBEEFu);
    EXPECT_EQ(pw(x, 1), bit(0) | 0x9u << 10 | bit(21) | ((4u + 15) % 16) << 22);
    EXPECT_EQ(pw(x, 9), 0xFFFFFFFFu);
    EXPECT_EQ(bits(pw(x, 2), 0, 6), 5u);
    const uint8_t *a = tlv(d, whal_ppdu_desc_tlv0ad_offset, 192);
    EXPECT_EQ(pw(a, 4), ~rd32(hw_peer + 16)); /* inverted: word 0 bit 30 */
    EXPECT_EQ(bits(pw(a, 3), 4, 4), 7u);
    EXPECT_EQ(bits(pw(a, 12), 0, 11), 0x3FFu);
    EXPECT_EQ(rd32(d + 36) >> 16, rd32(hw_peer + 68) >> 16); /* header halfword 19 */

    const uint8_t *db = tlv(d, whal_ppdu_desc_tlv0db_offset, 48);
    EXPECT_EQ(0, memcmp(db + 8, addrs + 6, 6)); /* every user of a trigger-based type */
    EXPECT_EQ(pw(db, 4), 0x345678ABu);
    EXPECT_EQ(bits(pw(db, 5), 0, 8), 0x12u);
    EXPECT_EQ(bits(pw(db, 5), 18, 6), 1u);
    EXPECT_EQ(bits(pw(db, 5), 9, 5), 1u | 0x9u << 1);
    EXPECT_EQ(pw(db, 1) & (bit(18) | bit(19)), bit(18) | bit(19));
    EXPECT_EQ(bits(pw(db, 8), 0, 24), kIdWord & 0xFFFFFFu);
}

/* ---- multi-link slots ------------------------------------------------------------------------- */

struct slot_rec {
    uint8_t b[WHAL_XMIT_SLOT_REC_LEN] = {};
    void w(uint32_t n, uint32_t v) { wr32(b + 4 * n, v); }
};

TEST_F(XmitUser, MloLinkSlotSearch)
{
    whal_xmit_sp sp{};
    whal_xmit_links links{};
    slot_rec s1, s2;
    s1.w(7, 0x01000000u);
    s1.b[4] = 0x44;
    s1.w(0, 0x11111111u);
    s1.w(17, 0x00ABCDEFu);
    s1.b[31] = 0x99;
    s2.w(7, 0x00FFFFFFu); /* not above 0xFFFFFF: never the 0x1E2 slot */
    links.b[1] = 1;
    links.slot[0][1] = s1.b;
    links.slot[0][2] = s2.b;

    uint8_t *d = lay_out(25, 4);
    whal_xmit_fill_mlo_link_tlvs(d, 25, &links, &sp, 1, 2, 0x7, nullptr, 1);
    const uint8_t *c = tlv_at(d, 0);
    EXPECT_EQ(tag(c), 0x164u);
    EXPECT_EQ(pw(c, 0), 1u | 1u << 16 | bit(10));
    const uint8_t *e2 = tlv(d, whal_ppdu_desc_tlv1e2_offset, 64);
    EXPECT_EQ(tag(e2), 0x1E2u);
    EXPECT_EQ(bits(pw(e2, 0), 0, 8), 0x44u);
    EXPECT_EQ(pw(e2, 1), 0x11111111u);
    EXPECT_EQ(bits(pw(e2, 4), 16, 5), 0x6u); /* slots 2 and 1 tested */
    const uint8_t *e3 = tlv(d, whal_ppdu_desc_tlv1e3_offset, 112);
    EXPECT_EQ(tag(e3), 0x1E3u); /* slot 2: the highest in the mask */
    EXPECT_EQ(pw(e3, 0), 0u);

    /* No slot qualifies: the search ends at slot 0 and the entries stay
     * padding. */
    d = lay_out(25, 4);
    links.slot[0][1] = nullptr;
    links.slot[0][2] = nullptr;
    std::vector<uint8_t> before(d, d + 6512);
    whal_xmit_fill_mlo_link_tlvs(d, 25, &links, &sp, 1, 2, 0x7, nullptr, 0);
    EXPECT_EQ(tag(tlv(d, whal_ppdu_desc_tlv1e2_offset, 64)), WHAL_TLV_TAG_PAD);
    EXPECT_EQ(tag(tlv(d, whal_ppdu_desc_tlv1e3_offset, 112)), WHAL_TLV_TAG_PAD);
    EXPECT_TRUE(std::equal(d + 128 + 16, d + 128 + 720, before.begin() + 128 + 16));
}

/* ---- RU TLVs -------------------------------------------------------------------------------------- */

class XmitRu : public XmitUser {
protected:
    void SetUp() override
    {
        XmitUser::SetUp();
        wr32(sched.b + 208, 2); /* max_slot */
        /* Entry 0's rate index: HT MCS 5, flags bits 0-2 = 5. */
        const uint32_t ht5 = rt_code_to_index(0x0205, WAL_RATE_BW_20);
        sched.b[80] = static_cast<uint8_t>(ht5);
        sched.b[81] = static_cast<uint8_t>(ht5 >> 8);
        list.b[22] = 1;
        list.b[12] = 2;   /* class 2 */
        series.b[20] = 1; /* entry 0 in the mask */
        series.b[24] = 0; /* kind 0 */
        links.b[0] = 1;
        links.b[3] = 5;
        wr32(links.b + 12, 0xBEEF); /* halfword 6 */
    }
    void call(uint8_t *d, uint32_t n_users, uint32_t user, uint32_t slot_mask = 1)
    {
        whal_xmit_fill_user_ru_tlvs(
            &dev, d, &links, &sp, &sched, &wal_rate_table, &ru, n_users, user, &list, &series, slot_mask, 0);
    }

    whal_xmit_sp sp{};
    whal_rate_sched sched{};
    whal_resp_list list{};
    whal_resp_rec series{};
    whal_ru_rec ru{};
    whal_xmit_links links{};
};

TEST_F(XmitRu, MaxSlotAboveFourWritesNothing)
{
    uint8_t *d = lay_out(1, 1);
    wr32(user_rec(d, 0) + 16, bit(1) | bit(21) | bit(22));
    std::vector<uint8_t> before(d, d + 2824);
    wr32(sched.b + 208, 5);
    call(d, 1, 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), d));
}

TEST_F(XmitRu, SlotRangeOf047)
{
    struct row {
        uint32_t start, end, count;
    };
    const row rows[] = {{4, 7, 4}, {7, 4, 254}, {0, 0, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE("start " + std::to_string(r.start) + " end " + std::to_string(r.end));
        uint8_t *d = lay_out(1, 1);
        wr32(user_rec(d, 0) + 16, bit(1));
        slot_rec s;
        s.w(7, r.start | r.end << 12);
        s.b[24] = bit(5);
        links.slot[0][0] = s.b;
        call(d, 1, 0);
        const uint8_t *t = tlv(d, whal_ppdu_desc_tlv047_offset);
        EXPECT_EQ(tag(t), 0x047u);
        EXPECT_EQ(bits(pw(t, 6), 8, 8), r.start);
        EXPECT_EQ(bits(pw(t, 6), 16, 8), r.count);
        EXPECT_EQ(bits(pw(t, 6), 24, 3), 5u); /* links byte 3 with slot bit 5 */
        EXPECT_EQ(pw(t, 7) & 1u, 1u);
        const uint8_t *f = tlv(d, whal_ppdu_desc_tlv046_offset);
        EXPECT_EQ(hdr(f), whal_tlv_hdr(0x046, 8, kLink, 0));
        EXPECT_EQ(bits(pw(f, 0), 26, 3), 2u); /* max_slot */
    }
}

/* RU mode: the 0x03C count follows the users filled before it, and each call
 * fills the 0x03D entry of its count. */
TEST_F(XmitRu, RuModeCountsTheUsers)
{
    uint8_t *d = lay_out(25, 4);
    for (uint32_t u = 0; u < 4; u++)
        wr32(user_rec(d, u) + 24, bit(22)); /* word 6: RU mode */
    for (uint32_t u = 0; u < 3; u++) {
        wr32(user_rec(d, u) + 16, bit(22)); /* word 4 bit 22 */
        call(d, 4, u);
    }
    const uint8_t *c = tlv(d, whal_ppdu_desc_tlv03c_offset);
    EXPECT_EQ(tag(c), 0x03Cu);
    EXPECT_EQ(bits(pw(c, 0), 0, 8), 3u);
    EXPECT_EQ(pw(c, 0) & bit(8), bit(8));
    EXPECT_EQ(c[8 + 6], 3u); /* class 2's byte: the count */
    for (uint32_t e = 0; e < 4; e++)
        EXPECT_EQ(tag(tlv(d, whal_ppdu_desc_tlv03d_offset, 64 * e)), e < 3 ? 0x03Du : WHAL_TLV_TAG_PAD) << e;
}

TEST_F(XmitRu, ClassTwoEntryOutsideRuMode)
{
    uint8_t *d = lay_out(1, 1);
    wr32(user_rec(d, 0) + 16, bit(22));
    call(d, 1, 0);
    const uint8_t *t = tlv(d, whal_ppdu_desc_tlv03d_offset);
    EXPECT_EQ(tag(t), 0x03Du);
    EXPECT_EQ(bits(pw(t, 6), 24, 8), 37u);
    EXPECT_EQ(bits(pw(t, 6), 0, 8), 0u);
    EXPECT_EQ(bits(pw(t, 6), 8, 3), 5u);
    EXPECT_EQ(bits(pw(t, 6), 16, 3), 5u);
    EXPECT_EQ(bits(pw(t, 11), 16, 4), 0xFu); /* low four bits of 0xBEEF */
    EXPECT_EQ(bits(pw(t, 10), 16, 4), 5u);
    EXPECT_EQ(pw(t, 2) & bit(18), bit(18));
    /* The last user outside RU mode: class 2's byte is the entry value + 1. */
    const uint8_t *c = tlv(d, whal_ppdu_desc_tlv03c_offset);
    EXPECT_EQ(c[8 + 6], 1u);
    EXPECT_EQ(bits(pw(c, 0), 0, 8), 1u);
}

TEST_F(XmitRu, RuModeEntryTakesTheRuGeometry)
{
    uint8_t *d = lay_out(1, 1);
    wr32(user_rec(d, 0) + 16, bit(22));
    wr32(user_rec(d, 0) + 24, bit(22) | bit(12));
    wr32(ru.b + 196, 6); /* RU484 */
    ru.b[188] = 3;       /* the second 484 of the second 80 MHz */
    call(d, 1, 0);
    const uint8_t *t = tlv(d, whal_ppdu_desc_tlv03d_offset);
    EXPECT_EQ(bits(pw(t, 6), 0, 8), 37u + 19u);
    EXPECT_EQ(bits(pw(t, 6), 24, 8), 18u);
    EXPECT_EQ(bits(pw(t, 11), 16, 4), 0u); /* channels 6 and 7: none in bits 0-3 */
    EXPECT_EQ(bits(pw(t, 6), 16, 3), 0u);
}

TEST_F(XmitUser, MisuseStops)
{
    uint8_t rec[WHAL_MPDU_SCHED_REC_LEN] = {};
    EXPECT_XMIT_STOPS_AT(
        {
            uint8_t *d = lay_out(25, 4);
            whal_xmit_setup_mpdu_sched(&dev, d, nullptr, 0, 1, rec);
        },
        20977,
        "Assertion \\(\\(part_num == 0 \\|\\| part_num == 2\\)\\) failed");
    EXPECT_XMIT_STOPS_AT(
        {
            uint8_t *d = lay_out(6, 1);
            whal_xmit_setup_tqm_cmd(&dev, d, nullptr, 0, dma(64), 1, 1, nullptr, 0, 0);
        },
        20636,
        "Assertion \\(\\(\\(\\(const A_DESC_OFFSET \\*\\)\\(&whal_ppdu_desc_tqm_cmd_part1_offset\\)\\)"
        "\\[\\(desc_type\\)\\]\\)\\) failed");
    EXPECT_XMIT_STOPS_AT(
        {
            uint8_t *d = lay_out(3, 1);
            whal_xmit_setup_tqm_cmd(&dev, d, nullptr, 0, nullptr, 1, 1, nullptr, 0, 0);
        },
        20678,
        "Assertion \\(mpdu_queue\\) failed");
    EXPECT_XMIT_STOPS_AT(
        {
            uint8_t *d = lay_out(3, 1);
            whal_xmit_setup_tqm_cmd(&dev, d, nullptr, 0, dma(64), 0, 1, nullptr, 0, 0);
        },
        20718,
        "Assertion target_window failed");
    /* A second user of a one-command type. */
    EXPECT_XMIT_STOPS(
        {
            uint8_t *d = lay_out(7, 2);
            whal_xmit_setup_tqm_cmd(&dev, d, nullptr, 1, dma(64), 1, 1, nullptr, 0, 0);
        },
        "Assertion \\(0\\) failed");
}

}  // namespace
