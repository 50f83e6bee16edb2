// The RU allocation decoder against the RU Allocation subfield layout of
// 802.11ax and 802.11be: the 26-tone positions of each 20 MHz subchannel,
// the centre 26-tone RU of each 80 MHz, the RU sizes and user-field counts
// of each arrangement per content channel, large RUs covering later
// subchannels, the requested selection and its order, and requests beyond
// what the response holds.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tests/support/ext_phy_rig.h"
#include "tests/support/ru_alloc_req.h"

namespace ext_phy_ru {

using ru_req::request;
using ru_req::response;

/* 802.11ax/be: the first 26-tone RU (0-based) of each 20 MHz subchannel
 * of 160 MHz, the centre 26-tone RU between them in each 80 MHz. */
const uint32_t k_sub_start[8] = {0, 9, 19, 28, 37, 46, 56, 65};
const uint32_t k_centre[2] = {18, 55};
/* Tones of each RU type the decoder reports. */
const std::map<uint32_t, uint32_t> k_tones = {{0, 26}, {1, 52}, {2, 106}, {3, 242}, {4, 484}, {5, 996}};

/* 802.11ax arrangements of one 20 MHz: each RU's first 26-tone offset and
 * size, and the number of user fields (one user per RU). */
struct arrangement {
    uint32_t code;
    std::vector<std::pair<uint32_t, uint32_t>> rus;
    uint32_t fields;
};
const std::vector<arrangement> k_he = {
    {0, {{0, 26}, {1, 26}, {2, 26}, {3, 26}, {4, 26}, {5, 26}, {6, 26}, {7, 26}, {8, 26}}, 9},
    {1, {{0, 26}, {1, 26}, {2, 26}, {3, 26}, {4, 26}, {5, 26}, {6, 26}, {7, 52}}, 8},
    {3, {{0, 26}, {1, 26}, {2, 26}, {3, 26}, {4, 26}, {5, 52}, {7, 52}}, 7},
    {8, {{0, 52}, {2, 26}, {3, 26}, {4, 26}, {5, 26}, {6, 26}, {7, 26}, {8, 26}}, 8},
    {15, {{0, 52}, {2, 52}, {4, 26}, {5, 52}, {7, 52}}, 5},
    {16, {{0, 52}, {2, 52}, {5, 106}}, 3},
    {24, {{0, 106}, {5, 52}, {7, 52}}, 3},
    {32, {{0, 26}, {1, 26}, {2, 26}, {3, 26}, {4, 26}, {5, 106}}, 6},
    {64, {{0, 106}, {4, 26}, {5, 26}, {6, 26}, {7, 26}, {8, 26}}, 6},
    {96, {{0, 106}, {5, 106}}, 2},
    {112, {{0, 52}, {2, 52}, {5, 52}, {7, 52}}, 4},
    {128, {{0, 106}, {4, 26}, {5, 106}}, 3},
    {192, {{0, 242}}, 1},
};

struct PhyRu : ext_phy_rig::fixture {
    static response decode(request &q)
    {
        response r;
        ctx_ = ext_phy_rig::ctx();
        EXPECT_EQ(phyDevChipApi_lumox(ctx_.p(), q.b, r.b, 4), 1u);
        return r;
    }
    static inline ext_phy_rig::ctx ctx_;
};

TEST_F(PhyRu, EachArrangementGivesTheStandardsRusInEverySubchannel)
{
    for (const arrangement &a : k_he)
        for (uint32_t log2n : {0u, 1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << "code " << a.code << ", " << (20u << log2n) << " MHz");
            const uint32_t n = 1u << log2n;
            request q(log2n, {});
            for (uint32_t i = 0; i < n; i++)
                q.code(i, a.code);
            const response r = decode(q);
            EXPECT_EQ(r.subchannels(), n);
            /* The entries run subchannel by subchannel, content channel 1
             * on the even ones; the response holds 37 at most. */
            const auto e = r.entries();
            uint32_t k = 0;
            for (uint32_t i = 0; i < n && k < 37; i++)
                for (const auto &ru : a.rus) {
                    if (k >= 37)
                        break;
                    ASSERT_LT(k, e.size());
                    EXPECT_EQ(e[k].pos, k_sub_start[i] + ru.first);
                    EXPECT_EQ(k_tones.at(e[k].type), ru.second);
                    EXPECT_EQ(e[k].cc, i % 2 + 1);
                    k++;
                }
            const uint32_t per_cc = a.fields * (n == 1 ? 1 : n / 2);
            EXPECT_EQ(r.users(1), per_cc);
            EXPECT_EQ(r.users(2), n == 1 ? 0u : per_cc);
            EXPECT_EQ(r.total(), r.users(1) + r.users(2));
            for (uint32_t i = 0; i < n; i++)
                EXPECT_EQ(r.code_of(i), a.code);
        }
}

TEST_F(PhyRu, CentreRusOfEach80MhzCarryTheirChannelsFinalUserIndex)
{
    /* 80 MHz of 26-tone RUs with the first centre RU reported. */
    request q(2, {0, 0, 0, 0});
    q.centre(1, 0);
    const response r = decode(q);
    EXPECT_EQ(r.users(1), 19u);
    EXPECT_EQ(r.users(2), 18u);
    const auto e = r.entries();
    ASSERT_EQ(e.size(), 37u);
    /* It comes before subchannel 2's RUs, with channel 1's final counter. */
    EXPECT_EQ(e[18].pos, k_centre[0]);
    EXPECT_EQ(e[18].cc, 1u);
    EXPECT_EQ(e[18].type, 0u);
    EXPECT_EQ(e[18].user, 18);
    EXPECT_EQ(e[19].pos, k_sub_start[2]);
    /* A centre word of 2 adds the RU but no user field. */
    request q2(2, {0, 0, 0, 0});
    q2.centre(2, 0);
    const response r2 = decode(q2);
    EXPECT_EQ(r2.users(1), 18u);
    /* 160 MHz of 242-tone RUs: both centre RUs. */
    request q3(3, {192, 192, 192, 192, 192, 192, 192, 192});
    q3.centre(1, 1);
    const response r3 = decode(q3);
    std::vector<uint32_t> centres;
    for (const auto &x : r3.entries())
        if (x.type == 0)
            centres.push_back(x.pos);
    EXPECT_EQ(centres, (std::vector<uint32_t>{k_centre[0], k_centre[1]}));
    EXPECT_EQ(r3.users(1), 5u);
    EXPECT_EQ(r3.users(2), 5u);
    /* 20 MHz decodes subchannel 0 only and never adds a centre RU. */
    request q4(0, {0, 15, 15});
    q4.centre(1, 1);
    const response r4 = decode(q4);
    EXPECT_EQ(r4.entries().size(), 9u);
    for (const auto &x : r4.entries())
        EXPECT_NE(x.pos, k_centre[0]);
    EXPECT_EQ(r4.code_of(1), 0u);
}

TEST_F(PhyRu, EmptyArrangementsAddNoRuButAreCopied)
{
    request q(1, {0, 113});
    const response r = decode(q);
    EXPECT_EQ(r.entries().size(), 9u);
    EXPECT_EQ(r.users(2), 0u);
    EXPECT_EQ(ru_req::get32(r.b + 932), 113u);
    for (uint32_t code : {26u, 27u, 28u, 29u, 30u, 114u}) {
        request e(0, {code}, 6);
        EXPECT_TRUE(decode(e).entries().empty()) << code;
    }
}

TEST_F(PhyRu, ALargeRuCoversTheSubchannelsAfterIt)
{
    /* A 996-tone RU from subchannel 0: in the 802.11ax format by its 996
     * arrangement, in the 802.11be format as a large-RU code. */
    struct row {
        const char *name;
        uint32_t format, code;
    };
    for (const row &x : {row{"format 4, 996 arrangement", 4, 208}, row{"format 6, large code", 6, 80}}) {
        SCOPED_TRACE(x.name);
        request q(2, {x.code, 0, 0, 0}, x.format);
        const response r = decode(q);
        const auto e = r.entries();
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].pos, 0u);
        EXPECT_EQ(k_tones.at(e[0].type), 996u);
        EXPECT_EQ(e[0].bitmap, 0xFu);
        EXPECT_EQ(r.users(1), 1u);
        EXPECT_EQ(r.users(2), 0u);
        for (uint32_t i = 1; i < 4; i++)
            EXPECT_EQ(r.code_of(i), 0u);
    }
    /* A 484-tone RU placed from subchannel 3 starts at subchannel 2. */
    request q(2, {0, 0, 0, 200}, 4);
    const response r = decode(q);
    const auto e = r.entries();
    ASSERT_EQ(e.size(), 28u);
    EXPECT_EQ(e[27].pos, k_sub_start[2]);
    EXPECT_EQ(e[27].bitmap, 0xCu);
}

TEST_F(PhyRu, EhtTypesAboveTwoAreReportedByTheirFamily)
{
    /* Index 2 is 996 (type 5, reported 10); index 5, three subchannels, is
     * 484+242 (type 8, reported 11). */
    request q(2, {80, 0, 0, 0}, 6);
    const response r = decode(q);
    ASSERT_EQ(r.entries().size(), 1u);
    EXPECT_EQ(r.entries()[0].reported, 10u);
    request q2(2, {104, 0, 0, 0}, 6);
    const response r2 = decode(q2);
    /* It covers subchannels 0-2; subchannel 3 decodes its own code. */
    ASSERT_EQ(r2.entries().size(), 10u);
    EXPECT_EQ(r2.entries()[1].pos, k_sub_start[3]);
    EXPECT_EQ(r2.entries()[0].type, 8u);
    EXPECT_EQ(r2.entries()[0].reported, 11u);
    EXPECT_EQ(r2.entries()[0].bitmap, 0x7u);
    /* Small RUs keep their type. */
    request q3(0, {15}, 6);
    for (const auto &x : decode(q3).entries())
        EXPECT_EQ(x.reported, x.type);
}

TEST_F(PhyRu, UnknownCodesDecodeAsTheFirstRowAfterALog)
{
    request q(0, {250});
    const uint32_t seq = log_records::mark();
    const response r = decode(q);
    EXPECT_EQ(log_records::of(seq, "phyRuAllocDecode_lumox: code %d unknown, decoded as row 0").size(), 1u);
    EXPECT_EQ(r.entries().size(), 9u);
    /* A large-RU index past the table adds nothing. */
    request big(0, {64 + 8 * 30}, 6);
    EXPECT_TRUE(decode(big).entries().empty());
    EXPECT_EQ(phyRuTypeWidth_lumox(17), 0u);
}

TEST_F(PhyRu, TheSelectionKeepsTheRequestedPositionsInTheirOrder)
{
    request q(1, {0, 0});
    q.select({9, 0, 12});
    const response r = decode(q);
    const auto e = r.entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].pos, 9u);
    EXPECT_EQ(e[1].pos, 0u);
    EXPECT_EQ(e[2].pos, 12u);
    EXPECT_EQ(e[0].cc, 2u);
    EXPECT_EQ(e[1].cc, 1u);
    /* Every RU but the requested ones is masked out. */
    uint64_t kept = 0;
    for (uint32_t j : {0u, 9u, 12u})
        kept |= 1ull << j;
    EXPECT_EQ(q.mask(), ((1ull << 18) - 1) & ~kept);
    /* With no requested position nothing stays. */
    request none(0, {0});
    none.select({});
    EXPECT_TRUE(decode(none).entries().empty());
}

TEST_F(PhyRu, TheResponseLayoutIsGolden)
{
    request q(1, {15, 96});
    response r = decode(q);
    /* Entries: 52 52 26 52 52 on channel 1, 106 106 on channel 2. */
    const uint32_t pos[7] = {0, 2, 4, 5, 7, 9, 14};
    const uint32_t type[7] = {1, 1, 0, 1, 1, 2, 2};
    const uint32_t cc[7] = {1, 1, 1, 1, 1, 2, 2};
    const uint32_t user[7] = {0, 1, 2, 3, 4, 0, 1};
    uint8_t want[968] = {};
    auto w32 = [&](uint32_t at, uint32_t v) { ru_req::put32(want + at, v); };
    for (uint32_t k = 0; k < 7; k++) {
        w32(0 + 4 * k, pos[k]);
        w32(148 + 4 * k, type[k]);
        w32(296 + 4 * k, type[k]);
        w32(444 + 4 * k, cc[k]);
        w32(740 + 4 * k, user[k]);
    }
    w32(888, 7);
    w32(892, 5);
    w32(896, 2);
    w32(900, 15);
    w32(932, 96);
    w32(964, 2);
    for (uint32_t i = 0; i < sizeof want; i++)
        ASSERT_EQ(r.b[i], want[i]) << "byte " << i;
}

TEST_F(PhyRu, RequestsBeyondTheResponseAreRefusedOrCut)
{
    /* Subchannel counts above 16 and more than 37 requested positions are
     * refused: the response stays as it was. */
    for (uint8_t log2n : {5, 16, 0x40, 0x7F, 0xFF}) {
        request q(log2n, {0});
        response r;
        memset(r.b, 0xEE, sizeof r.b);
        ctx_ = ext_phy_rig::ctx();
        EXPECT_EQ(phyDevChipApi_lumox(ctx_.p(), q.b, r.b, 4), 1u);
        for (uint8_t b : r.b)
            ASSERT_EQ(b, 0xEE) << (int)log2n;
    }
    request many(0, {0});
    ru_req::put32(many.b + 236, 1);
    ru_req::put32(many.b + 240, 38);
    response r;
    memset(r.b, 0xEE, sizeof r.b);
    ctx_ = ext_phy_rig::ctx();
    (void)phyDevChipApi_lumox(ctx_.p(), many.b, r.b, 4);
    for (uint8_t b : r.b)
        ASSERT_EQ(b, 0xEE);
    /* 320 MHz of 26-tone RUs: 144 RUs, kept to 74 and written to 37. */
    request full(4, {});
    const uint32_t seq = log_records::mark();
    const response rf = decode(full);
    EXPECT_EQ(rf.entries(37).size(), 37u);
    EXPECT_EQ(log_records::of(seq, "phyRuAllocDecode_lumox: more than %d RUs, the rest is dropped").size(), 1u);
    EXPECT_EQ(log_records::of(seq, "phyRuAllocDecode_lumox: more than %d entries, the rest is dropped").size(), 1u);
    EXPECT_EQ(rf.subchannels(), 16u);
    EXPECT_EQ(rf.code_of(15), 0u);
    /* The decoder refuses missing records through the switch. */
    EXPECT_EQ(phyDevChipApi_lumox(ctx_.p(), nullptr, r.b, 4), 1u);
    EXPECT_EQ(phyDevChipApi_lumox(ctx_.p(), full.b, nullptr, 4), 1u);
}

TEST(PhyRuPlace, LargeRusAlignByTheirSize)
{
    struct row {
        uint32_t bitmap, s;
        int32_t start;
    };
    const row rows[] = {{0x1, 5, 5}, {0x3, 5, 4}, {0xF, 6, 4}, {0xFF, 6, 0}, {0xFFFF, 9, 0}, {0x7, 3, 0}, {0, 3, 0}};
    for (const row &r : rows)
        EXPECT_EQ(phyRuPlaceLarge_lumox(r.bitmap, r.s), r.start) << r.bitmap << " " << r.s;
    EXPECT_EQ(phyPopcount16_lumox(0x1FFFF), 16u);
}

}  // namespace ext_phy_ru
