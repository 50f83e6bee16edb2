// MPDU lists, buffer entries and PDG bypass: trimming and numbering MPDU
// lists, entries that point into the buffer area, the single-MPDU list,
// the retry list of a type-6 descriptor (full, partial, continuing, and
// every failure restoring the initialiser's layout byte for byte), and the
// PDG-bypass class blocks.  Each finished descriptor is walked by the MAC
// model's descriptor reader, so a chain the MAC could not execute fails.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_ppdu_desc.h"
#include "phy/phyrf_ctx.h"
#include "tests/support/whal_xmit_fixture.h"
#include "tests/wlan/wlan_log_capture.h"
#include "whal/whal_xmit.h"

namespace whal_xmit_test {
namespace {

class XmitMpdu : public XmitFixture {
protected:
    /* MPDU entry idx of list l (32 bytes apart, a list of E entries). */
    uint8_t *entry(uint8_t *d, uint32_t l, uint32_t idx)
    {
        const uint32_t type = type_of(d);
        return tlv_at(d, whal_ppdu_desc_tlv0a9_offset[type] + 32 * (l * whal_ppdu_desc_mpdu_entries[type] + idx));
    }
    uint8_t *buf_area(uint8_t *d, uint32_t user) { return d + whal_xmit_word_table_get(type_of(d)) + 128 * user; }
    static hw_ppdu_desc::chain walk(uint8_t *d) { return hw_ppdu_desc::read_block(bus_of(d)); }
    static uint32_t seq(const uint8_t *e) { return bits(pw(e, 2), 18, 12); }
};

TEST_F(XmitMpdu, TrimPadsTheRestOfAList)
{
    uint8_t *d = lay_out(1, 1);
    whal_xmit_trim_mpdu_list(d, 6, 0);
    EXPECT_EQ(tag(entry(d, 0, 6)), WHAL_TLV_TAG_PAD);
    EXPECT_EQ(len(entry(d, 0, 6)), 24u);
    EXPECT_EQ(bits(hdr(entry(d, 0, 6)), 22, 3), kIdLink);
    EXPECT_EQ(tag(entry(d, 0, 5)), 0x0A9u);

    d = lay_out(1, 1);
    whal_xmit_trim_mpdu_list(d, 0, 0);
    EXPECT_EQ(tag(entry(d, 0, 0)), WHAL_TLV_TAG_PAD);
    EXPECT_EQ(len(entry(d, 0, 0)), 216u);
    for (uint32_t i = 1; i < 7; i++) {
        EXPECT_EQ(tag(entry(d, 0, i)), WHAL_TLV_TAG_PAD);
        EXPECT_EQ(len(entry(d, 0, i)), 24u);
    }
    /* The MAC walks one padding TLV over the list. */
    hw_ppdu_desc::chain c = walk(d);
    ASSERT_EQ(c.st, hw_ppdu_desc::status::ok);
    uint32_t entries = 0;
    for (const auto &t : c.tlvs)
        entries += t.tag == 0x0A9u;
    EXPECT_EQ(entries, 0u);

    /* Nothing for n at or beyond the list, or a type without entries. */
    d = lay_out(1, 1);
    std::vector<uint8_t> laid(d, d + whal_xmit_word_table_get(1));
    whal_xmit_trim_mpdu_list(d, 7, 0);
    whal_xmit_trim_mpdu_list(d, 3, 1);
    EXPECT_EQ(memcmp(laid.data(), d, laid.size()), 0);

    /* Type 4: user 1's list is the second list, 7 entries after the first;
     * the 0x108 markers after the lists stay in place. */
    d = lay_out(4, 2);
    whal_xmit_trim_mpdu_list(d, 2, 1);
    EXPECT_EQ(tag(entry(d, 1, 2)), WHAL_TLV_TAG_PAD);
    EXPECT_EQ(len(entry(d, 1, 2)), 32u * 5 - 8);
    EXPECT_EQ(tag(entry(d, 0, 2)), 0x0A9u);
    EXPECT_EQ(tag(tlv(d, whal_ppdu_desc_tlv108_offset)), 0x108u);
    EXPECT_EQ(walk(d).st, hw_ppdu_desc::status::ok);
}

TEST_F(XmitMpdu, ListInformationNumbersTheEntries)
{
    uint8_t *d = lay_out(1, 1);
    whal_xmit_setup_mpdu_list(d, 100, 0b1011, 0, 0);
    uint8_t *t109 = tlv(d, whal_ppdu_desc_tlv109_offset);
    EXPECT_EQ(pw(t109, 1), 0b1011u);
    EXPECT_EQ(bits(pw(t109, 0), 0, 12), 100u);
    const uint32_t want[7] = {100, 101, 103, 107, 108, 109, 110};
    for (uint32_t i = 0; i < 7; i++)
        EXPECT_EQ(seq(entry(d, 0, i)), want[i]) << "entry " << i;

    /* Numbering stops at the first padding entry and wraps at 4096. */
    d = lay_out(1, 1);
    whal_xmit_trim_mpdu_list(d, 2, 0);
    whal_xmit_setup_mpdu_list(d, 4095, 0b110, 0, 0);
    EXPECT_EQ(seq(entry(d, 0, 0)), 0u);
    EXPECT_EQ(seq(entry(d, 0, 1)), 1u);
    EXPECT_EQ(pw(entry(d, 0, 2), 2), 0u);

    /* The uplink user id 1 belongs to types 7 and 8 only. */
    d = lay_out(7, 1);
    whal_xmit_setup_mpdu_list(d, 5, 1, 0, 1);
    EXPECT_EQ(bits(hdr(tlv(d, whal_ppdu_desc_tlv109_offset)), 26, 6), 1u);
    EXPECT_XMIT_STOPS_AT(
        whal_xmit_setup_mpdu_list(lay_out(1, 1), 0, 1, 0, 1),
        21291,
        "Assertion \\(userid == 0 \\|\\| \\(userid == 1 && \\(desc_type == "
        "WHAL_PPDU_DESC_SU_UL_MUEDCA \\|\\| desc_type == WHAL_PPDU_DESC_SU_UL_MUEDCA_AUX_EMLSR\\)\\)\\) "
        "failed");
    EXPECT_XMIT_STOPS(whal_xmit_setup_mpdu_list(lay_out(5, 1), 0, 1, 0, 0), "Assertion \\(0\\) failed");
}

TEST_F(XmitMpdu, EntriesPointIntoTheBufferArea)
{
    uint8_t *d = lay_out(7, 1);
    whal_xmit_set_mpdu_entry(d, 3, 9, 0);
    const uint64_t second = bus_of(buf_area(d, 0) + 8 + 128);
    EXPECT_EQ(pw(entry(d, 0, 3), 0), static_cast<uint32_t>(second));
    EXPECT_EQ(bits(pw(entry(d, 0, 3), 1), 0, 8), static_cast<uint32_t>(second >> 32));
    EXPECT_EQ(bits(pw(entry(d, 0, 3), 2), 0, 3), 2u);
    whal_xmit_set_mpdu_entry(d, 0, 6, 0);
    EXPECT_EQ(pw(entry(d, 0, 0), 0), static_cast<uint32_t>(bus_of(buf_area(d, 0) + 8)));
    EXPECT_EQ(bits(pw(entry(d, 0, 0), 2), 0, 3), 6u);

    /* A buffer entry of the second list. */
    uint8_t *buf = dma(2048);
    whal_xmit_set_buf_entry(d, buf, 1400, 0, 1, 2, 0x7FFFF, 1);
    const uint8_t *be = buf_area(d, 0) + 128 + 16 * 2 + 8;
    EXPECT_EQ(rd32(be), static_cast<uint32_t>(bus_of(buf)));
    EXPECT_EQ(bits(rd32(be + 4), 12, 19), 0x7FFFFu);
    EXPECT_EQ(rd32(be + 4) >> 31, 1u);
    EXPECT_EQ(bits(rd32(be + 12), 1, 1), 1u);
    EXPECT_EQ(bits(rd32(be + 12), 3, 14), 1400u);
    EXPECT_EQ(whal_xmit_get_buf_entry(d, 0, 2), buf_area(d, 0) + 16 * 2 + 8);
    EXPECT_EQ(whal_xmit_buf_area_len(7), 256u);
    EXPECT_EQ(whal_xmit_buf_area_len(5), 0u);

    struct misuse {
        const char *name;
        uint32_t type, idx, last;
        int line; /* the type and list check, or the entry check */
    };
    for (const misuse &m : {misuse{"a second list in type 1", 1, 0, 9, 16062},
                            misuse{"type 5 has no entries", 5, 0, 0, 16062},
                            misuse{"entry 7", 7, 7, 0, 16067},
                            misuse{"last above 13", 7, 0, 14, 16062}}) {
        SCOPED_TRACE(m.name);
        EXPECT_XMIT_STOPS_AT(
            whal_xmit_set_mpdu_entry(lay_out(m.type, 1), m.idx, m.last, 0), m.line, "Assertion 0 failed");
    }
    EXPECT_XMIT_STOPS_AT(whal_xmit_get_buf_entry(lay_out(7, 1), 0, 7), 15971, "Assertion 0 failed");
    EXPECT_XMIT_STOPS_AT(whal_xmit_get_buf_entry(lay_out(5, 1), 0, 0), 15971, "Assertion 0 failed");
}

TEST_F(XmitMpdu, SingleMpduList)
{
    uint8_t *d = lay_out(1, 1);
    whal_xmit_setup_single_mpdu(d, 0, 1500);
    uint8_t *e0 = entry(d, 0, 0);
    EXPECT_EQ(tag(e0), 0x0A9u);
    EXPECT_EQ(pw(e0, 0), static_cast<uint32_t>(bus_of(buf_area(d, 0) + 8)));
    EXPECT_EQ(bits(pw(e0, 2), 0, 3), 0u);
    EXPECT_EQ(bits(pw(e0, 2), 4, 14), 1504u);
    EXPECT_EQ(bits(pw(e0, 4), 16, 7), 1u);
    uint8_t *e1 = entry(d, 0, 1);
    EXPECT_EQ(tag(e1), WHAL_TLV_TAG_PAD);
    EXPECT_EQ(len(e1), 184u);
    EXPECT_EQ(bits(hdr(e1), 22, 3), kIdLink);
    hw_ppdu_desc::chain c = walk(d);
    ASSERT_EQ(c.st, hw_ppdu_desc::status::ok);
    uint32_t entries = 0;
    for (const auto &t : c.tlvs)
        entries += t.tag == 0x0A9u;
    EXPECT_EQ(entries, 1u);

    EXPECT_EQ(whal_xmit_set_single_mpdu_entry(lay_out(1, 1), 1), nullptr);
    EXPECT_XMIT_STOPS_AT(
        whal_xmit_setup_single_mpdu(lay_out(5, 1), 0, 100), 23945, "Assertion hw_mpdu_details != NULL failed");
}

/* ---- the retry list of type 6 ------------------------------------------------------------ */

constexpr uint32_t kT6Entries = 1672; /* block offsets */
constexpr uint32_t kT6List = 3728;

class XmitRetry : public XmitMpdu {
protected:
    /* The previous transmission in DMA memory: one 0x0A9 entry per
     * position (sequence start + position), then a 0x1B9 TLV with the
     * start and the bitmap of the positions. */
    uint8_t *prev_list(uint32_t start, const std::vector<uint32_t> &positions)
    {
        if (prev_ == nullptr)
            prev_ = dma(kPrevBytes);
        uint8_t *p = prev_;
        memset(p, 0, kPrevBytes);
        for (size_t i = 0; i < positions.size(); i++) {
            uint8_t *e = p + 32 * i;
            wr32(e, whal_tlv_hdr(0x0A9, 24, 1, 0));
            set_pw(e, 0, 0xB0000000u + static_cast<uint32_t>(i));
            set_pw(e, 2, ((start + positions[i]) & 0xFFFu) << 18 | 5u << 4);
        }
        uint8_t *t = p + 32 * positions.size();
        wr32(t, whal_tlv_hdr(0x1B9, 136, 1, 0));
        set_pw(t, 0, start);
        for (uint32_t q : positions)
            set_pw(t, 1 + q / 32, pw(t, 1 + q / 32) | 1u << (q % 32));
        return p;
    }
    static whal_xmit_retry_state new_state(uint32_t start, uint32_t n)
    {
        whal_xmit_retry_state s{};
        s.w[0] = start | n << 12;
        return s;
    }
    uint8_t *placed(uint8_t *d, uint32_t m) { return d + kT6Entries + 32 * m; }

private:
    static constexpr uint32_t kPrevBytes = 32 * 64 + 160;
    uint8_t *prev_ = nullptr; /* one previous list in DMA memory, rewritten per call */
};

TEST_F(XmitRetry, AFullRetryListLeavesNoPaddingAmongItsEntries)
{
    uint8_t *d = lay_out(6, 1);
    std::vector<uint32_t> pos(64);
    for (uint32_t i = 0; i < 64; i++)
        pos[i] = i;
    const uint8_t *prev = prev_list(100, pos);
    whal_xmit_retry_state s = new_state(100, 64);
    const uint32_t lists = whal_xmit_state_get(0)->retry_lists;

    EXPECT_EQ(whal_xmit_pdg_bypass_build_retry_list(0, d, prev, &s), 0);
    for (uint32_t m = 0; m < 64; m++) {
        EXPECT_EQ(tag(placed(d, m)), 0x0A9u) << "entry " << m;
        EXPECT_EQ(seq(placed(d, m)), 100 + m);
        EXPECT_EQ(pw(placed(d, m), 0), 0xB0000000u + m);
    }
    uint8_t *t = d + kT6List;
    EXPECT_EQ(tag(t), 0x1B9u);
    EXPECT_EQ(len(t), 136u);
    EXPECT_EQ(pw(t, 0), 100u);
    EXPECT_EQ(pw(t, 1), 0xFFFFFFFFu);
    EXPECT_EQ(pw(t, 2), 0xFFFFFFFFu);
    EXPECT_EQ(s.w[0] >> 31, 1u);
    EXPECT_EQ(bits(s.w[1], 12, 10), 63u);
    EXPECT_EQ(whal_xmit_state_get(0)->retry_lists, lists + 1);
    hw_ppdu_desc::chain c = walk(d);
    ASSERT_EQ(c.st, hw_ppdu_desc::status::ok);
    uint32_t entries = 0, pads_between = 0;
    bool in_list = false;
    for (const auto &tv : c.tlvs) {
        if (tv.tag == 0x0A9u) {
            entries++;
            in_list = true;
        } else if (in_list && tv.tag == 0x1B9u) {
            in_list = false;
        } else if (in_list && tv.tag == WHAL_TLV_TAG_PAD) {
            pads_between++;
        }
    }
    EXPECT_EQ(entries, 64u);
    EXPECT_EQ(pads_between, 0u);
}

TEST_F(XmitRetry, APartialListEndsWithOnePaddingTlvAndContinues)
{
    uint8_t *d = lay_out(6, 1);
    const std::vector<uint32_t> pos = {0, 2, 4, 6, 40, 41};
    const uint8_t *prev = prev_list(4090, pos);
    whal_xmit_retry_state s = new_state(4090, static_cast<uint32_t>(pos.size()));
    /* Positions 2 and 41 were already retried in an earlier list. */
    s.w[0] |= 1u << 31;
    s.w[1] = ((4090 + 41) & 0xFFFu) | 1u << 12 | 6u << 22;
    s.w[3] = 1u << 2;
    s.w[4] = 1u << 9;

    EXPECT_EQ(whal_xmit_pdg_bypass_build_retry_list(0, d, prev, &s), 0);
    const uint32_t want[] = {4, 6, 40};
    for (uint32_t m = 0; m < 3; m++)
        EXPECT_EQ(seq(placed(d, m)), (4090 + want[m]) & 0xFFFu) << m;
    EXPECT_EQ(tag(placed(d, 3)), WHAL_TLV_TAG_PAD);
    EXPECT_EQ(len(placed(d, 3)), 32u * 61 - 8);
    EXPECT_EQ(pw(d + kT6List, 1), 1u << 2 | 1u << 4 | 1u << 6);
    EXPECT_EQ(pw(d + kT6List, 2), 1u << 8 | 1u << 9);
    EXPECT_EQ(walk(d).st, hw_ppdu_desc::status::ok);
}

TEST_F(XmitRetry, AFailedBuildRestoresTheInitialisersLayoutByteForByte)
{
    uint8_t *d = lay_out(6, 1);
    const std::vector<uint8_t> golden(d, d + whal_xmit_word_table_get(6));

    struct fail_case {
        const char *name;
        uint32_t n;
        std::vector<uint32_t> pos;
        void (*spoil)(uint8_t *prev, whal_xmit_retry_state *s);
    };
    const fail_case cases[] = {
        {"no previous entries", 0, {0}, nullptr},
        {"more previous entries than a list holds", 65, {0}, nullptr},
        {"no list information after the entries",
         3,
         {0, 1, 2},
         [](uint8_t *p, whal_xmit_retry_state *) { wr32(p + 96, whal_tlv_hdr(0x081, 136, 1, 0)); }},
        {"the third copied entry is not an MPDU entry",
         5,
         {0, 1, 2, 3, 4},
         [](uint8_t *p, whal_xmit_retry_state *) { wr32(p + 64, whal_tlv_hdr(0x081, 24, 1, 0)); }},
        {"the second copied entry is an MPDU entry of another length",
         5,
         {0, 1, 2, 3, 4},
         [](uint8_t *p, whal_xmit_retry_state *) { wr32(p + 32, whal_tlv_hdr(0x0A9, 1560, 1, 0)); }},
        {"the fourth copied entry has another sequence number",
         5,
         {0, 1, 2, 3, 4},
         [](uint8_t *p, whal_xmit_retry_state *) { set_pw(p + 96, 2, 7u << 18); }},
        {"the list information names no MPDU",
         3,
         {0, 1, 2},
         [](uint8_t *p, whal_xmit_retry_state *) { set_pw(p + 96, 1, 0); }},
        {"a continuing list already at the end of its window",
         3,
         {0, 1, 2},
         [](uint8_t *, whal_xmit_retry_state *s) {
             s->w[0] |= 1u << 31;
             s->w[1] = 2u | 2u << 12 | 3u << 22;
         }},
        {"nothing left to retry",
         3,
         {0, 1, 2},
         [](uint8_t *, whal_xmit_retry_state *s) {
             s->w[0] |= 1u << 31;
             s->w[1] = 2u | 0u << 12 | 3u << 22;
             s->w[3] = 0x7;
         }},
    };
    for (const fail_case &c : cases) {
        SCOPED_TRACE(c.name);
        /* A successful build first, so the failure has entries to undo. */
        std::vector<uint32_t> ok_pos = {0, 1, 2, 3};
        whal_xmit_retry_state ok = new_state(0, 4);
        ASSERT_EQ(whal_xmit_pdg_bypass_build_retry_list(0, d, prev_list(0, ok_pos), &ok), 0);
        ASSERT_NE(memcmp(golden.data(), d, golden.size()), 0);

        uint8_t *prev = prev_list(0, c.pos);
        whal_xmit_retry_state s = new_state(0, c.n);
        if (c.spoil != nullptr)
            c.spoil(prev, &s);
        const uint32_t traces = wlan_test::trace_idx();
        EXPECT_EQ(whal_xmit_pdg_bypass_build_retry_list(0, d, prev, &s), -1);
        EXPECT_EQ(memcmp(golden.data(), d, golden.size()), 0);
        EXPECT_GE(wlan_test::traces_since(traces), 1u);
        EXPECT_EQ(walk(d).st, hw_ppdu_desc::status::ok);
    }
}

/* ---- PDG bypass -------------------------------------------------------------------------- */

/* The VHT-SIG-A CRC by long division: the 34 message bits (bit 0 first, as
 * the highest power), the ones of the initial register added above them,
 * divided by x^8 + x^2 + x + 1; the remainder complemented. */
uint32_t sig_crc_by_division(uint32_t w0, uint32_t w1)
{
    uint64_t msg = 0;
    for (uint32_t i = 0; i < 34; i++) {
        const uint32_t b = i < 24 ? (w0 >> i) & 1u : (w1 >> (i - 24)) & 1u;
        msg |= static_cast<uint64_t>(b) << (33 - i);
    }
    uint64_t v = (msg << 8) ^ (0xFFull << 34);
    for (int32_t deg = 41; deg >= 8; deg--)
        if ((v >> deg) & 1u)
            v ^= 0x107ull << (deg - 8);
    return ~static_cast<uint32_t>(v) & 0xFFu;
}

class XmitPdg : public XmitMpdu {
protected:
    whal_xmit_pdg_in in{};
    whal_resp_list list{};
    void SetUp() override
    {
        XmitMpdu::SetUp();
        in.list = &list;
        in.sig[0][0] = 0x123456;
        in.sig[0][1] = 0xFFFFFFFF;
        in.sig[2][0] = 0xABCDEF;
        in.sig[2][1] = 0x3;
    }
    static uint8_t *block(uint8_t *d, uint32_t c) { return tlv_at(d, 632 + 440 * c); }
};

TEST_F(XmitPdg, ClassBlocksCarryTheirTlvsAndSignal)
{
    for (uint32_t c = 0; c < 4; c++) {
        SCOPED_TRACE(c);
        uint8_t *d = lay_out(0, 1);
        list.b[12 + 1] = static_cast<uint8_t>(c);
        in.resp_kind = 1;
        in.stored_mask = 2;
        const uint32_t traces = wlan_test::trace_idx();
        whal_xmit_setup_pdg_bypass(&dev, d, &in);
        EXPECT_EQ(wlan_test::traces_since(traces), 0u);
        uint8_t *b = block(d, c);
        const uint32_t stamps[][2] = {{0, 0x13B},
                                      {16, 0x089},
                                      {56, 0x048},
                                      {80, 0x13E},
                                      {96, 0x049},
                                      {112, 0x13E},
                                      {128, 0x03F},
                                      {352, 0x0D1},
                                      {376, 0x087},
                                      {416, 0x086},
                                      {424, 0x15E},
                                      {432, 0x13C}};
        for (const auto &s : stamps)
            EXPECT_EQ(tag(b + s[0]), s[1]) << "+" << s[0];
        EXPECT_EQ(bits(pw(b, 0), 0, 3), c);
        uint8_t *sig = b + 248;
        EXPECT_EQ(tag(sig), 0x04Cu);
        const uint32_t s0 = pw(sig, 0), s1 = pw(sig, 1);
        EXPECT_EQ(s0 & (1u << 2 | 1u << 22 | 1u << 23), 1u << 2 | 1u << 22 | 1u << 23);
        EXPECT_EQ(s1 & (0xFu << 4 | 0x3Fu << 25), 0u);
        EXPECT_EQ(s1 & (1u << 9 | 1u << 24), 1u << 9 | 1u << 24);
        EXPECT_EQ(bits(s1, 10, 8), sig_crc_by_division(s0, s1));
        const uint32_t want_tag[4] = {0x04D, 0x04E, 0x04F, 0x050};
        EXPECT_EQ(tag(b + 280), want_tag[c]);
        /* Header word 8 bits 16-29, the 0x0A4 halfword and the 0x09D fields. */
        EXPECT_EQ(bits(hw(d, 8), 16, 14), 0x3FFFu);
        EXPECT_EQ(rd32(tlv(d, whal_ppdu_desc_tlv0a4_offset) + 8 + 4) >> 16, 0x3FFFu);
        uint8_t *t9d = tlv(d, whal_ppdu_desc_tlv09d_offset);
        EXPECT_EQ(bits(pw(t9d, 2), 4, 2), 1u);
        EXPECT_EQ(pw(t9d, 3) & (3u << 16 | 3u << 28), 1u << 28);
        /* The MAC still walks the whole chain. */
        EXPECT_EQ(walk(d).st, hw_ppdu_desc::status::ok);
    }

    /* A mask that differs from the schedule's stored mask is traced. */
    uint8_t *d = lay_out(0, 1);
    in.resp_kind = 6;
    in.sched_mask = 0x3;
    in.stored_mask = 0x1;
    list.b[12] = 0;
    list.b[13] = 2;
    const uint32_t traces = wlan_test::trace_idx();
    whal_xmit_setup_pdg_bypass(&dev, d, &in);
    EXPECT_EQ(wlan_test::traces_since(traces), 1u);
    EXPECT_EQ(tag(block(d, 0) + 280), 0x04Du);
    EXPECT_EQ(tag(block(d, 2) + 280), 0x04Fu);

    EXPECT_XMIT_STOPS_AT(whal_xmit_setup_pdg_bypass(&dev, lay_out(1, 1), &in),
                         10858,
                         "Assertion \\(desc_type == WHAL_PPDU_DESC_SU_PDG_BYPASS\\) failed");
    list.b[12] = 4;
    EXPECT_XMIT_STOPS_AT(whal_xmit_setup_pdg_bypass(&dev, lay_out(0, 1), &in), 10961, "Assertion \\(0\\) failed");
}

}  // namespace
}  // namespace whal_xmit_test
