// Receive status TLV helpers on fixture streams: the search with and without
// a container's index, its bounds against damaged streams, the per-user
// search, RSSI extraction and power sums, the PPDU-level TLV checks, and the
// ring descriptor and status buffer accessors (golden bytes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "hw/hw_model.h"
#include "tests/support/recv_status_stream.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv_tlv.h"

namespace {

using recv_status::header;
using recv_status::Stream;

uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

/* A container of length l at the stream's position whose index TLV (tag 313)
 * sets the word at payload offset ofs to word; returns the container's offset. */
uint32_t add_container(Stream &s, uint32_t l, uint32_t ofs, uint32_t word)
{
    const uint32_t at = s.add(193, l);
    s.put32(at + l - 112, header(313, 104));
    s.put32(at + l - 104 + ofs, word);
    return at;
}

TEST(WhalRecvTlv, ContainerIndexGivesThePositionWithoutReadingOn)
{
    Stream s;
    const uint32_t c = add_container(s, 200, 0x48, 5); /* tag 111: bits 0-6 */
    const uint32_t after = s.add(111, 16);
    EXPECT_EQ(whal_recv_tlv_find(s.buf, 111, WHAL_RECV_TLV_ANY_LEN), s.buf + c + 36);
    EXPECT_NE(whal_recv_tlv_find(s.buf, 111, 16), s.buf + after + 8);

    /* Tag 102 has no index entry and tag 112 a zero field: both walk on. */
    Stream t;
    add_container(t, 200, 0x48, 5);
    const uint32_t a102 = t.add(102, 24);
    const uint32_t a112 = t.add(112, 8);
    EXPECT_EQ(whal_recv_tlv_find(t.buf, 102, 24), t.buf + a102 + 8);
    EXPECT_EQ(whal_recv_tlv_find(t.buf, 112, 8), t.buf + a112 + 8);

    /* A byte-wide field (tag 427 at byte 0x5B) and a high field (tag 456). */
    Stream u;
    const uint32_t cu = add_container(u, 240, 0x58, 7u << 24 | 9u << 16);
    EXPECT_EQ(whal_recv_tlv_find(u.buf, 427, WHAL_RECV_TLV_ANY_LEN), u.buf + cu + 16 + 28);
    EXPECT_EQ(whal_recv_tlv_find(u.buf, 456, WHAL_RECV_TLV_ANY_LEN), u.buf + cu + 16 + 36);
}

TEST(WhalRecvTlv, SearchMatchesTagAndLengthAndStopsAtEnds)
{
    Stream s;
    s.add(50, 12);
    const uint32_t a = s.add(60, 20);
    s.add(129, 0);
    s.add(70, 4);
    EXPECT_EQ(whal_recv_tlv_find(s.buf, 60, 20), s.buf + a + 8);
    EXPECT_EQ(whal_recv_tlv_find(s.buf, 60, WHAL_RECV_TLV_ANY_LEN), s.buf + a + 8);
    EXPECT_EQ(whal_recv_tlv_find(s.buf, 60, 21), nullptr);
    EXPECT_EQ(whal_recv_tlv_find(s.buf, 70, 4), nullptr) << "tag 129 ends the search";
    EXPECT_EQ(whal_recv_tlv_find(nullptr, 60, 20), nullptr);

    Stream z; /* an all-zero header ends it; a tag-0 header with a length does not */
    z.add_raw(header(0, 16), 16);
    const uint32_t b = z.add(80, 8);
    EXPECT_EQ(whal_recv_tlv_find(z.buf, 80, 8), z.buf + b + 8);
    Stream e;
    e.add(0, 0);
    e.add(80, 8);
    EXPECT_EQ(whal_recv_tlv_find(e.buf, 80, 8), nullptr);
}

/* A container shorter than its index span, or whose index points past its
 * own end, is walked over as a container without an index. */
TEST(WhalRecvTlv, ContainerIndexOutsideTheContainerIsIgnored)
{
    Stream s;
    s.add(40, 128);
    /* Fake index 104 bytes before a 48-byte container's payload end. */
    const uint32_t c = s.pos;
    s.put32(c + 48 - 112, header(313, 104));
    s.put32(c + 48 - 104 + 0x48, 5);
    s.add(193, 48);
    const uint32_t real = s.add(111, 16);
    EXPECT_EQ(whal_recv_tlv_find(s.buf, 111, 16), s.buf + real + 8);

    Stream t; /* field 0x7F: 16 + 508 bytes, past a 200-byte container */
    add_container(t, 200, 0x48, 0x7F);
    const uint32_t r2 = t.add(111, 16);
    EXPECT_EQ(whal_recv_tlv_find(t.buf, 111, 16), t.buf + r2 + 8);

    /* The RSSI TLV the index places 28 bytes into the container: its 168
     * bytes fit a 200-byte container, not a 150-byte one at the buffer's
     * end, whose walk then runs out. */
    Stream fit;
    const uint32_t cf = add_container(fit, 200, 0x40, 3);
    EXPECT_EQ(whal_recv_find_rssi_tlv(fit.buf), fit.buf + cf + 28);
    Stream end;
    end.add(40, 2048 - 8 - 8 - 8 - 152);
    const uint32_t ce = add_container(end, 150, 0x40, 3);
    ASSERT_GT(ce + 28 + 168, 2048u);
    EXPECT_EQ(whal_recv_find_rssi_tlv(end.buf), nullptr);
    EXPECT_EQ(whal_recv_tlv_find(end.buf, 100, WHAL_RECV_TLV_ANY_LEN), end.buf + ce + 28);
}

// A length asked for must fit in the container after the indexed position:
// the RSSI TLV's 168 bytes are read from what the search returns.
TEST(WhalRecvTlv, IndexedPayloadWithoutRoomForItsLengthIsNotTaken)
{
    /* Tag 100 at field 3: 16 + 12 bytes after the container's header,
     * whose payload of 188 bytes ends just after the 168. */
    Stream fits;
    const uint32_t c = add_container(fits, 188, 0x40, 3);
    EXPECT_EQ(whal_recv_find_rssi_tlv(fits.buf), fits.buf + c + 28);

    Stream short_one; /* four bytes short of the 168 */
    add_container(short_one, 184, 0x40, 3);
    const uint32_t real = short_one.add(100, WHAL_RECV_TLV_RSSI_LEN);
    EXPECT_EQ(whal_recv_find_rssi_tlv(short_one.buf), short_one.buf + real + 8);
    /* Any length still finds the indexed position. */
    EXPECT_NE(whal_recv_tlv_find(short_one.buf, 100, WHAL_RECV_TLV_ANY_LEN), short_one.buf + real + 8);
}

TEST(WhalRecvTlv, WalkStaysInsideTheStatusBuffer)
{
    struct Case {
        const char *what;
        std::vector<uint32_t> lens; /* filler TLVs of tag 40 before the sought one */
        uint32_t sought_len;
    };
    const Case cases[] = {
        {"lengths add past 2048 before the tag", {700, 700, 700}, 8},
        {"sought payload runs past the buffer", {1000, 1000, 16}, 64},
        {"sought header at the buffer's end", {1000, 1000, 24}, 8},
        {"one TLV of the largest length", {0xFFF}, 8},
    };
    for (const Case &c : cases) {
        Stream s;
        for (uint32_t l : c.lens)
            s.add(40, l);
        s.add(90, c.sought_len); /* may land in the padding after the buffer */
        EXPECT_EQ(whal_recv_tlv_find(s.buf, 90, WHAL_RECV_TLV_ANY_LEN), nullptr) << c.what;
        EXPECT_EQ(whal_recv_find_user_tlv(s.buf, 0), nullptr) << c.what;
    }
    /* Lengths above 0x800 never match, even when the tag does. */
    Stream big;
    big.add(90, 0x900);
    EXPECT_EQ(whal_recv_tlv_find(big.buf, 90, WHAL_RECV_TLV_ANY_LEN), nullptr);
    /* A TLV ending exactly at the buffer's end is found. */
    Stream edge;
    edge.add(40, 2048 - 8 - 8 - 32);
    const uint32_t last = edge.add(90, 32);
    ASSERT_EQ(last + 8 + 32, 2048u);
    EXPECT_EQ(whal_recv_tlv_find(edge.buf, 90, 32), edge.buf + last + 8);
}

TEST(WhalRecvTlv, UserTlvIsTheLastMatchBeforeTheEnd)
{
    Stream s;
    s.add(279, 16, 1);
    s.add(279, 16, 2);
    const uint32_t last = s.add(279, 24, 1);
    s.add(279, 16, 3);
    s.add(293, 0);
    s.add(279, 16, 1);
    EXPECT_EQ(whal_recv_find_user_tlv(s.buf, 1), s.buf + last + 8);
    EXPECT_EQ(whal_recv_find_user_tlv(s.buf, 4), nullptr);
    EXPECT_EQ(whal_recv_find_user_tlv(nullptr, 1), nullptr);

    Stream t; /* tag 0 ends with null even after a match */
    t.add(279, 16, 1);
    t.add_raw(header(0, 8), 8);
    t.add(293, 0);
    EXPECT_EQ(whal_recv_find_user_tlv(t.buf, 1), nullptr);
}

TEST(WhalRecvTlv, ChainRssiCopiesTheChainsSixteenBytes)
{
    Stream s;
    std::vector<uint8_t> p(168);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<uint8_t>(i);
    s.add(20, 40);
    const uint32_t at = s.add(100, 168, 0, p);
    const uint8_t *pl = whal_recv_find_rssi_tlv(s.buf);
    ASSERT_EQ(pl, s.buf + at + 8);
    EXPECT_EQ(whal_recv_rssi_block(s.buf), pl + 96);
    const struct {
        uint32_t bit;
        int first; /* -1: nothing copied */
    } cases[] = {{1, 96}, {2, 112}, {4, 128}, {8, 144}, {0, -1}, {3, -1}, {16, -1}};
    for (const auto &c : cases) {
        uint8_t out[16];
        memset(out, 0xEE, sizeof(out));
        whal_recv_get_chain_rssi(pl, out, c.bit);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(out[i], c.first < 0 ? 0xEE : c.first + i) << "chain bit " << c.bit;
    }
    Stream w; /* a tag-100 TLV of another length is not the RSSI TLV */
    w.add(100, 160);
    EXPECT_EQ(whal_recv_find_rssi_tlv(w.buf), nullptr);
    EXPECT_EQ(whal_recv_rssi_block(w.buf), nullptr);
}

/* 16 x 10 log10(10^(a/160) + 10^(b/160)), the exact power sum. */
double power_sum(double a, double b)
{
    return 160.0 * std::log10(std::pow(10.0, a / 160.0) + std::pow(10.0, b / 160.0));
}

TEST(WhalRecvTlv, DbAddIsThePowerSumWithinAStep)
{
    EXPECT_EQ(whal_recv_db_add(800, 800), 848);
    EXPECT_EQ(whal_recv_db_add(800, 600), 800);
    EXPECT_EQ(whal_recv_db_add(600, 800), 800);
    for (uint16_t a = 400; a <= 960; a += 8)
        for (uint16_t b = 400; b <= 960; b += 24) {
            const uint16_t got = whal_recv_db_add(a, b);
            const uint16_t m = a > b ? a : b;
            if (std::abs((int)a - (int)b) > 160) {
                EXPECT_EQ(got, m);
                continue;
            }
            EXPECT_NEAR(got, power_sum(a, b), 5.0) << a << " " << b;
            EXPECT_GE(got, m);
        }
}

TEST(WhalRecvTlv, SubbandRssiCombinesByBandwidthClass)
{
    uint8_t bytes[16];
    memset(bytes, 40, sizeof(bytes));
    bytes[2] = 70; /* only seen from class 2 on */
    EXPECT_EQ(whal_recv_combine_subband_rssi(0u << 5, bytes), 0u);
    EXPECT_EQ(whal_recv_combine_subband_rssi(5u << 5, bytes), 0u);
    EXPECT_EQ(whal_recv_combine_subband_rssi(1u << 5, bytes), 43u); /* two equal: +3 dB */
    EXPECT_EQ(whal_recv_combine_subband_rssi(2u << 5 | 0x1F, bytes), 70u);
    bytes[2] = 40;
    /* 8 equal subchannels: +9 dB, within the table's rounding.  With 16 the
     * running sum passes 10 dB above each further subchannel, which then
     * adds nothing: 50, not the exact 52. */
    EXPECT_EQ(whal_recv_combine_subband_rssi(4u << 5, bytes), 50u);
    EXPECT_NEAR(whal_recv_combine_subband_rssi(3u << 5, bytes), 49.0, 1.0);
}

TEST(WhalRecvTlv, FdRssiCombinesValidChainsPerStream)
{
    uint8_t out[WHAL_RECV_FD_RSSI_OUT_LEN];
    whal_recv_fd_rssi_rec rec{};
    rec.ctrl = 1u << 8 | 0xFu << 24; /* streams 0-1; chain 2 unusable */
    rec.chain[0] = 0x00003228;
    rec.chain[1] = 0x00003228;
    rec.chain[2] = 0x00005050;
    memset(out, 0xEE, sizeof(out));
    whal_recv_combine_fd_rssi(&rec, 2, out);
    EXPECT_EQ(out[216 + 8], 0x28 + 3);
    EXPECT_EQ(out[216 + 9], 0x32 + 3);
    EXPECT_EQ(out[216 + 10], 0xEE);

    rec.chain[1] = 0x00000028; /* stream 1 byte 0 on the second chain: no output */
    memset(out, 0xEE, sizeof(out));
    whal_recv_combine_fd_rssi(&rec, 0, out);
    for (uint8_t b : out)
        ASSERT_EQ(b, 0xEE);
    whal_recv_combine_fd_rssi(&rec, WHAL_RECV_FD_RSSI_SLOTS, out);
    for (uint8_t b : out)
        ASSERT_EQ(b, 0xEE);

    whal_recv_fd_rssi_rec one{}; /* a single valid chain is stored as it is */
    one.ctrl = 7u << 8;
    one.chain[3] = 0x44332211;
    whal_recv_combine_fd_rssi(&one, 1, out);
    EXPECT_EQ(rd32(out + 220), 0x44332211u);
}

TEST(WhalRecvTlv, PpduTlvChecks)
{
    alignas(8) uint8_t tlv[64] = {};
    auto put = [&](uint32_t at, uint32_t v) { memcpy(tlv + at, &v, 4); };
    whal_recv_tlv_rec rec{};
    rec.status = 0x0101;
    put(0, header(295, 40));
    EXPECT_EQ(whal_recv_check_tlv_294(tlv, &rec), -1);
    EXPECT_EQ(rec.flags, 0u);
    put(0, header(294, 40));
    put(8, 1u << 23);
    /* A filler from offset 48 that ends at the buffer's end: 8 header
     * bytes and 1992 value bytes (bits 1-21 decide). */
    put(48, header(129, 1992) | 1u | 0xC0000000u);
    EXPECT_EQ(whal_recv_check_tlv_294(tlv, &rec), 0);
    EXPECT_EQ(rec.flags, 0x41u);
    EXPECT_EQ(rec.status, 0x0901);
    put(48, header(129, 2000)); /* would run 8 bytes past the buffer */
    rec = whal_recv_tlv_rec{};
    EXPECT_EQ(whal_recv_check_tlv_294(tlv, &rec), 0);
    EXPECT_EQ(rec.flags, 0x01u);
    put(8, 0);
    put(48, header(129, 1992) & ~0x3FEu);
    rec = whal_recv_tlv_rec{};
    rec.status = 0xFFFF;
    EXPECT_EQ(whal_recv_check_tlv_294(tlv, &rec), 0);
    EXPECT_EQ(rec.flags, 0x01u);
    EXPECT_EQ(rec.status, 0xF7FF);
    EXPECT_EQ(whal_recv_check_tlv_294(tlv, nullptr), 0);

    const struct {
        uint32_t kind;
        uint32_t bit9;
        uint16_t id;
        int want;
    } cases[] = {{23, 1, 7, 0}, {24, 1, 7, 0}, {242, 1, 7, 0}, {25, 1, 7, -1}, {23, 0, 7, -1}, {23, 1, 8, -1}};
    for (const auto &c : cases) {
        put(16, c.kind << 1 | c.bit9 << 9);
        memcpy(tlv + 26, &c.id, 2);
        EXPECT_EQ(whal_recv_match_tlv_294(tlv, 7), c.want) << c.kind << " " << c.bit9 << " " << c.id;
    }

    memset(tlv, 0, sizeof(tlv));
    put(0, header(294, 40));
    put(16, header(191, 24));
    rec = whal_recv_tlv_rec{};
    EXPECT_EQ(whal_recv_check_tlv_192(tlv, &rec), -1);
    EXPECT_EQ(rec.flags, 1u);
    put(16, header(192, 24));
    for (uint32_t i = 0; i < 5; ++i)
        put(24 + 4 * i, 0xA0 + i);
    EXPECT_EQ(whal_recv_check_tlv_192(tlv, &rec), 0);
    EXPECT_EQ(rec.flags, 3u);
    EXPECT_EQ(rec.dst[0], 0xA0u);
    EXPECT_EQ(rec.dst[1], 0xA2u);
    EXPECT_EQ(rec.dst[2], 0xA3u);
    EXPECT_EQ(rec.dst[3], 0xA4u);
}

TEST(WhalRecvTlv, RingDescriptorGoldenBytes)
{
    alignas(8) uint8_t d[128];
    memset(d, 0xAA, sizeof(d));
    whal_recv_ring_desc_init(d, 7, 0);
    uint8_t want[128];
    memset(want, 0xAA, sizeof(want));
    want[0] = 0x61;
    for (int i = 0; i < 5; ++i) {
        want[34 + 16 * i] = 0x34;
        want[35 + 16 * i] = 0x12;
    }
    EXPECT_EQ(memcmp(d, want, sizeof(d)), 0);
    memset(d, 0, sizeof(d));
    whal_recv_ring_desc_init(d, 2, 0);
    EXPECT_EQ(d[34 + 32], 0);
    EXPECT_EQ(d[34 + 16], 0x34);

    alignas(8) uint8_t r[16] = {0x23, 0x05, 0, 0, 0x5A, 0xF3, 0x0F, 0x9F};
    whal_recv_ring_desc_set(r, 3);
    const uint8_t set_want[4] = {0x5A, 0xF4, 0xDF, 0xFF}; /* 0xFFDFF45A */
    EXPECT_EQ(memcmp(r + 4, set_want, 4), 0) << std::hex << rd32(r + 4);
    whal_recv_ring_desc_set(nullptr, 3);

    const uint8_t g[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x80, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12};
    uint32_t word = 0, flag = 0;
    uint16_t half = 0;
    whal_recv_ring_desc_get(g, &word, &half, &flag);
    EXPECT_EQ(word, 0x12345678u);
    EXPECT_EQ(half, 0x1234);
    EXPECT_EQ(flag, 1u);

    const struct {
        uint32_t w0;
        uint8_t b6;
        uint32_t want;
    } valid[] = {{4u << 2, 0, 1},
                 {19u << 2 | 3, 0, 1},
                 {3u << 2, 0, 0},
                 {20u << 2, 0, 0},
                 {4u << 2 | 1, 0, 0},
                 {4u << 2 | 2, 0, 0},
                 {4u << 2, 0x08, 0},
                 {4u << 2, 0xF7, 1}};
    for (const auto &c : valid) {
        uint8_t v[8] = {};
        memcpy(v, &c.w0, 4);
        v[6] = c.b6;
        EXPECT_EQ(whal_recv_ring_desc_valid(v), c.want) << std::hex << c.w0 << " " << int(c.b6);
    }
    EXPECT_EQ(whal_recv_ring_desc_valid(nullptr), 0u);

    uint8_t st[20] = {};
    st[19] = 0xA7;
    EXPECT_EQ(whal_recv_status_nibble(st), 255u);
    st[0] = 1;
    EXPECT_EQ(whal_recv_status_nibble(st), 7u);
}

TEST(WhalRecvTlv, ReclaimClearsTheHeaderWordsAndKeepsACopy)
{
    alignas(8) uint8_t b[32];
    for (int i = 0; i < 32; ++i)
        b[i] = static_cast<uint8_t>(i + 1);
    uint8_t before[24];
    memcpy(before, b, 24);
    whal_recv_status_reclaim(b);
    EXPECT_EQ(memcmp(whal_recv_last_reclaimed(), before, 24), 0);
    for (int i = 0; i < 32; ++i) {
        const bool cleared = i < 8 || (i >= 16 && i < 24);
        EXPECT_EQ(b[i], cleared ? 0 : i + 1) << i;
    }
}

class WhalRecvRegs : public ::testing::Test {
protected:
    void SetUp() override { hw_model::reset(); }
    void TearDown() override { hw_model::reset(); }
};

TEST_F(WhalRecvRegs, RingHeadTailOnlyForSetUpRings)
{
    for (uint32_t ring = 1; ring <= 4; ++ring) {
        hw_model::poke(0xE5A3B048u + 8 * (ring - 1), 0xFFF00000u | (0x100 + ring));
        hw_model::poke(0xE5A3B04Cu + 8 * (ring - 1), 0xABC00000u | (0x200 + ring));
    }
    hw_model::poke(0xE5A3857Cu, 0x00000100u); /* ring 2 set up */
    hw_model::poke(0xE5A385F4u, 0xF00000FFu); /* ring 3: bits outside 8-27 only */
    for (uint32_t ring = 0; ring <= 5; ++ring) {
        uint32_t hp = 0xDEAD, tp = 0xBEEF;
        whal_recv_ring_hp_tp(ring, &hp, &tp);
        if (ring == 2) {
            EXPECT_EQ(hp, 0x102u);
            EXPECT_EQ(tp, 0x202u);
        } else {
            EXPECT_EQ(hp, 0xDEADu) << ring;
            EXPECT_EQ(tp, 0xBEEFu) << ring;
        }
    }
}

TEST_F(WhalRecvRegs, ControlBitAndAddressSlotZero)
{
    hw_model::poke(0xE5A38000u, 0xF0u);
    whal_recv_set_ctrl_bit(3);
    EXPECT_EQ(hw_model::peek(0xE5A38000u), 0xF1u);
    whal_recv_set_ctrl_bit(2);
    EXPECT_EQ(hw_model::peek(0xE5A38000u), 0xF0u);

    whal_dev dev{};
    dev.regs = WHAL_PMAC0_REGS;
    hw_model::poke(WHAL_PMAC0_REGS + 0x9210u, 0xFFFFFFFFu);
    const uint8_t a[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    whal_recv_set_addr_slot0(&dev, a);
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + 0x920Cu), 0x33221102u);
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + 0x9210u), 0x000F5544u);
}

}  // namespace
