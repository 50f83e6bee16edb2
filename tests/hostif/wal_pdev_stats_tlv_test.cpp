/*
 * The pdev's statistics TLVs through the HTT dispatch: a type-37 request
 * (PHY counters, PHY reset and calibration statistics) and a type-38
 * request (the pdev's counters and one TLV per reported vdev) arrive as
 * H2T 16 frames; the confirmations are decoded by the host peer's
 * decoder.  Covers the order and sizes of the TLVs, the word layout of
 * the PHY counter TLV and the vdev TLV, the calibration value conversion,
 * a buffer that holds only the first TLV, a pdev without a PHY handle,
 * which vdevs are reported and the reset pass, and the vdevs' airtime
 * totals refreshed from the MAC's per-vdev counters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/htt_host.h"
#include "hostif/htt/wal_htt_stats.h"
#include "hostif/htt/wal_htt_stats_testing.h"
#include "hw/hw_mac_airtime.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_stats.h"
#include "tests/support/htt_link.h"
#include "tests/support/htt_stats_fixture.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_stats_tlv.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_stats.h"
#include "whal/whal_dev.h"

namespace {

class PdevStatsTlv : public htt_stats_test::HttStatsPdevTest {
protected:
    void SetUp() override
    {
        HttStatsPdevTest::SetUp();
        pdev.phy = phyrf_GetPhyCtx(0);
        for (uint32_t i = 0; i < PHYRF_PHY_COUNTERS; i++)
            phyrf_phy_counter_set(i, 0x1000u + i);
        for (uint32_t i = 0; i < PHYRF_UCODE_COUNTERS; i++)
            phyrf_ucode_counter_set(i, 0x2000u + i);
    }
    void TearDown() override
    {
        HttStatsPdevTest::TearDown();
        for (uint32_t i = 0; i < PHYRF_PHY_COUNTERS; i++)
            phyrf_phy_counter_set(i, 0);
        for (uint32_t i = 0; i < PHYRF_UCODE_COUNTERS; i++)
            phyrf_ucode_counter_set(i, 0);
        *phyrf_stats_store_get() = phyrf_stats_store{};
    }

    static std::vector<host::htt_stats_tlv> all_tlvs(const std::vector<host::htt_stats_conf> &cs)
    {
        std::vector<host::htt_stats_tlv> t;
        for (const auto &c : cs)
            t.insert(t.end(), c.tlvs.begin(), c.tlvs.end());
        return t;
    }
    /* Word n of a TLV as the layouts count it (word 0 the header). */
    static uint32_t word(const host::htt_stats_tlv &t, size_t n)
    {
        uint32_t v = 0;
        if (n >= 1 && 4 * n <= t.value.size())
            memcpy(&v, t.value.data() + 4 * (n - 1), 4);
        return v;
    }
    wal_vdev *vdev_at(uint32_t slot, uint32_t id, uint32_t type, uint32_t flags)
    {
        wal_vdev *v = &vdev_objs[slot];
        v->vdev_id = (uint8_t)id;
        v->vdev_type = type;
        v->flags = flags;
        vdev_slots[slot] = v;
        return v;
    }
};

struct tag_len {
    uint16_t tag;
    uint32_t len;
    bool operator==(const tag_len &o) const { return tag == o.tag && len == o.len; }
};
std::ostream &operator<<(std::ostream &o, const tag_len &t) { return o << t.tag << "/" << t.len; }

std::vector<tag_len> tags_of(const std::vector<host::htt_stats_tlv> &t)
{
    std::vector<tag_len> out;
    for (const auto &x : t)
        out.push_back({x.tag, (uint32_t)x.value.size()});
    return out;
}

TEST_F(PdevStatsTlv, PhyRequestWritesItsFiveTlvsInOrderAndCommitsComplete)
{
    const auto cs = ask(WAL_HTT_STATS_TYPE_PHY);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].status, 0u);
    EXPECT_TRUE(cs[0].done);
    /* Payload lengths: the TLV's bytes less its header. */
    EXPECT_EQ(tags_of(cs[0].tlvs), (std::vector<tag_len>{{122, 120}, {121, 404}, {124, 168}, {123, 28}, {157, 632}}));
}

TEST_F(PdevStatsTlv, PhyCounterTlvPlacesEachCounterGroupAtItsWords)
{
    const auto t = all_tlvs(ask(WAL_HTT_STATS_TYPE_PHY));
    ASSERT_GE(t.size(), 2u);
    const host::htt_stats_tlv &c = t[1];
    ASSERT_EQ(c.tag, 121u);
    /* {first word, count, 'p' PHY counter or 'u' microcode counter or '0', first id}. */
    struct run {
        uint32_t word, n;
        char kind;
        uint32_t id;
    };
    const run runs[] = {
        {1, 15, 'p', 0},  {16, 1, 'u', 12},  {17, 1, '0', 0},  {18, 6, 'p', 15},  {24, 1, 'u', 21},
        {25, 1, '0', 0},  {26, 16, 'p', 21}, {42, 4, '0', 0},  {46, 10, 'p', 37}, {56, 4, '0', 0},
        {60, 2, 'u', 13}, {62, 2, '0', 0},   {64, 2, 'u', 22}, {66, 2, '0', 0},   {68, 12, 'u', 37},
        {80, 2, '0', 0},  {82, 9, 'u', 24},  {91, 1, '0', 0},  {92, 8, 'u', 49},  {100, 2, '0', 0},
    };
    uint32_t next = 1;
    for (const run &r : runs) {
        ASSERT_EQ(r.word, next) << "the runs cover every word";
        for (uint32_t i = 0; i < r.n; i++) {
            const uint32_t expect = r.kind == 'p' ? 0x1000u + r.id + i : r.kind == 'u' ? 0x2000u + r.id + i : 0u;
            EXPECT_EQ(word(c, r.word + i), expect) << "word " << r.word + i;
        }
        next = r.word + r.n;
    }
    EXPECT_EQ(next, 102u);
}

TEST_F(PdevStatsTlv, ResetStatisticsCarryConvertedCalibrationValuesAndTheGlobalWord)
{
    struct cal_case {
        uint32_t raw;
        int32_t value;
    } cases[] = {{0, 1}, {1030, 3}, {1000, -12}, {1024, 0}, {2047, 511}, {1, -511}, {1025, 0}, {3000, 988}};
    for (uint32_t i = 0; i < 8; i++) {
        phyrf_cal_raw_set(PHYRF_CAL_ITEM_A, i, cases[i].raw);
        phyrf_cal_raw_set(PHYRF_CAL_ITEM_B, 7 - i, cases[i].raw);
    }
    wal_phy_stats_global = 0xABCD;
    phyrf_stats_store_get()->reset_rec[0] = 0x77;
    const auto t = all_tlvs(ask(WAL_HTT_STATS_TYPE_PHY));
    ASSERT_FALSE(t.empty());
    ASSERT_EQ(t[0].tag, 122u);
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ((int32_t)word(t[0], 1 + i), cases[i].value) << "item 528 value " << i;
        EXPECT_EQ((int32_t)word(t[0], 13 + 7 - i), cases[i].value) << "item 576 value " << 7 - i;
    }
    EXPECT_EQ(word(t[0], 10), 0xABCDu);
    EXPECT_EQ(word(t[0], 11), 0x77u);
    for (uint32_t i = 0; i < 8; i++) {
        phyrf_cal_raw_set(PHYRF_CAL_ITEM_A, i, 0);
        phyrf_cal_raw_set(PHYRF_CAL_ITEM_B, i, 0);
    }
    wal_phy_stats_global = 0;
}

TEST_F(PdevStatsTlv, ChainTlvEndsWithThePhyStatisticsArrays)
{
    for (uint32_t i = 0; i < WAL_PHY_STATS_A_WORDS; i++)
        wal_phy_stats_rec.a[i] = 0xA00u + i;
    for (uint32_t i = 0; i < WAL_PHY_STATS_B_WORDS; i++)
        wal_phy_stats_rec.b[i] = 0xB00u + i;
    for (uint32_t i = 0; i < WAL_PHY_STATS_C_WORDS; i++)
        wal_phy_stats_rec.c[i] = 0xC00u + i;
    const auto t = all_tlvs(ask(WAL_HTT_STATS_TYPE_PHY));
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(word(t[4], 108), 0u);
    EXPECT_EQ(word(t[4], 109), 0xA00u);
    EXPECT_EQ(word(t[4], 116), 0xA07u);
    EXPECT_EQ(word(t[4], 117), 0xB00u);
    EXPECT_EQ(word(t[4], 148), 0xB1Fu);
    EXPECT_EQ(word(t[4], 149), 0xC00u);
    EXPECT_EQ(word(t[4], 158), 0xC09u);
    wal_pdev_phy_stats_clear(&pdev);
}

TEST_F(PdevStatsTlv, ABufferForTheFirstTlvOnlyGivesOneTlvAndAPartialCommit)
{
    wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + 124);
    const auto cs = ask(WAL_HTT_STATS_TYPE_PHY);
    ASSERT_FALSE(cs.empty());
    EXPECT_EQ(tags_of(all_tlvs(cs)), (std::vector<tag_len>{{122, 120}}));
    EXPECT_EQ(cs.back().status, 1u);
    EXPECT_TRUE(cs.back().done);
}

TEST_F(PdevStatsTlv, APdevWithoutAPhyWritesNoPhyTlvAndCommitsPartial)
{
    pdev.phy = nullptr;
    const auto cs = ask(WAL_HTT_STATS_TYPE_PHY);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_TRUE(cs[0].tlvs.empty());
    EXPECT_EQ(cs[0].status, 1u);
    EXPECT_TRUE(cs[0].done);
}

TEST_F(PdevStatsTlv, ResetPassClearsThePhyStatisticsAndSendsNothing)
{
    wal_phy_stats_global = 5;
    wal_phy_stats_rec.b[3] = 9;
    /* Type 0: parameter 0 the first type, parameter 1 the mask from it. */
    const auto cs = ask(0, {WAL_HTT_STATS_TYPE_PHY, 1});
    EXPECT_TRUE(cs.empty());
    EXPECT_EQ(wal_phy_stats_global, 0u);
    EXPECT_EQ(wal_phy_stats_rec.b[3], 0u);
}

TEST_F(PdevStatsTlv, PdevRequestReportsStartedNonMonitorVdevsUpToMacIndex47)
{
    uint32_t *dbg = wal_mac_dbg_stats_get(0);
    ASSERT_NE(dbg, nullptr);
    dbg[0] = 0x11, dbg[1] = 0x22;
    wal_vdev *ap = vdev_at(0, 0, WAL_VDEV_TYPE_AP, WAL_VDEV_FLAG_STARTED);
    vdev_at(1, 1, 3, WAL_VDEV_FLAG_STARTED);                 /* monitor */
    vdev_at(2, 2, WAL_VDEV_TYPE_STA, WAL_VDEV_FLAG_UP);      /* not started */
    vdev_at(3, 48, WAL_VDEV_TYPE_AP, WAL_VDEV_FLAG_STARTED); /* past the MAC's vdevs */
    vdev_at(4, 47, WAL_VDEV_TYPE_STA, WAL_VDEV_FLAG_STARTED);
    wal_vdev_stat_rec *r = wal_vdev_stat_rec_get(ap);
    ASSERT_NE(r, nullptr);
    r->airtime[0] = 0x0000000F12345678ull;
    r->airtime[1] = 0x0ABCDEF0ull;
    for (uint32_t i = 0; i < WAL_VDEV_STAT_CTRS; i++)
        r->ctr[i] = (uint64_t)i << 32 | (0x100u + i);

    const auto cs = ask(WAL_HTT_STATS_TYPE_PDEV_VDEVS);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].status, 0u);
    EXPECT_TRUE(cs[0].done);
    const auto &t = cs[0].tlvs;
    ASSERT_EQ(tags_of(t), (std::vector<tag_len>{{125, 8}, {126, 100}, {126, 100}}));
    EXPECT_EQ(word(t[0], 1), 0x11u);
    EXPECT_EQ(word(t[0], 2), 0x22u);
    EXPECT_EQ(word(t[2], 1), 47u);
    /* The AP's TLV, golden: id, the two airtime totals, then c0, c1, c3,
     * c5, c7, c2, c4, c6, c8, c9, each low word first. */
    const std::vector<uint32_t> golden = {0,     0x12345678, 0xF,   0x0ABCDEF0, 0,     0x100, 0,     0x101, 1,
                                          0x103, 3,          0x105, 5,          0x107, 7,     0x102, 2,     0x104,
                                          4,     0x106,      6,     0x108,      8,     0x109, 9};
    std::vector<uint32_t> got;
    for (uint32_t w = 1; w <= 25; w++)
        got.push_back(word(t[1], w));
    EXPECT_EQ(got, golden);
    *r = wal_vdev_stat_rec{};
    dbg[0] = dbg[1] = 0;
}

TEST_F(PdevStatsTlv, PdevRequestWithRoomForTheFirstTlvCommitsPartial)
{
    vdev_at(0, 0, WAL_VDEV_TYPE_AP, WAL_VDEV_FLAG_STARTED);
    wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + 12);
    const auto cs = ask(WAL_HTT_STATS_TYPE_PDEV_VDEVS);
    ASSERT_FALSE(cs.empty());
    EXPECT_EQ(tags_of(all_tlvs(cs)), (std::vector<tag_len>{{125, 8}}));
    EXPECT_EQ(cs.back().status, 1u);
}

struct vdev_req_case {
    const char *what;
    uint32_t param0, param1;
    std::vector<tag_len> tlvs;
    uint8_t status;
};

TEST_F(PdevStatsTlv, VdevStatisticsTakeTheVdevIndexFromTheRequestAndBoundIt)
{
    wal_vdev *v = vdev_at(5, 5, WAL_VDEV_TYPE_AP, WAL_VDEV_FLAG_STARTED);
    wal_vdev_stat_rec *r = wal_vdev_stat_rec_get(v);
    ASSERT_NE(r, nullptr);
    for (uint32_t i = 0; i < WAL_VDEV_STAT_GROUP9; i++)
        r->group9[i] = 0x90u + i;
    r->pair[0] = 0x61, r->pair[1] = 0x62;
    const vdev_req_case cases[] = {
        {"long form", 5u << 1, 0, {{118, 40}}, 0},
        {"short form", 5u << 1, 1, {{127, 28}}, 0},
        {"an empty slot", 4u << 1, 0, {}, 1},
        {"past the table", 200u << 1, 1, {}, 1},
        {"index 255", 0x1FEu, 0, {}, 1},
    };
    for (const vdev_req_case &c : cases) {
        SCOPED_TRACE(c.what);
        wal_htt_stats_req req{};
        req.param[0] = c.param0;
        req.param[1] = c.param1;
        req.pending = 1;
        ASSERT_TRUE(wal_htt_stats_buf_open(&req, 512));
        wal_htt_stats_vdev(&pdev, &req);
        std::vector<host::htt_stats_conf> cs;
        for (const auto &m : t2h()) {
            host::htt_stats_conf conf;
            ASSERT_TRUE(host::htt_stats_conf_decode(m.data(), m.size(), conf));
            cs.push_back(conf);
        }
        settle();
        ASSERT_EQ(cs.size(), 1u);
        EXPECT_EQ(tags_of(cs[0].tlvs), c.tlvs);
        EXPECT_EQ(cs[0].status, c.status);
        if (!c.tlvs.empty() && c.tlvs[0].tag == 118) {
            const uint32_t src[] = {0, 1, 2, 5, 6, 7, 8, 3, 4};
            for (uint32_t i = 0; i < 9; i++)
                EXPECT_EQ(word(cs[0].tlvs[0], 1 + i), 0x90u + src[i]);
        }
        if (!c.tlvs.empty() && c.tlvs[0].tag == 127) {
            EXPECT_EQ(word(cs[0].tlvs[0], 6), 0x61u);
            EXPECT_EQ(word(cs[0].tlvs[0], 7), 0x62u);
        }
    }
    *r = wal_vdev_stat_rec{};
}

}  // namespace

namespace {

/* The host-interface copies give the airtime totals and the ten counters
 * low word first; the clear by mask clears only the vdevs it names, both
 * forms of their counters. */
TEST_F(PdevStatsTlv, VdevCountersAreCopiedByWordAndClearedByIdMask)
{
    wal_vdev *a = vdev_at(1, 3, WAL_VDEV_TYPE_AP, WAL_VDEV_FLAG_STARTED);
    wal_vdev *b = vdev_at(2, 6, WAL_VDEV_TYPE_STA, 0);
    wal_vdev_stat_rec *ra = wal_vdev_stat_rec_get(a), *rb = wal_vdev_stat_rec_get(b);
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rb, nullptr);
    for (wal_vdev_stat_rec *r : {ra, rb}) {
        r->airtime[0] = 0x1111222233334444ull;
        r->airtime[1] = 0x0000000F00000005ull;
        for (uint32_t i = 0; i < WAL_VDEV_STAT_CTRS; i++)
            r->ctr[i] = (uint64_t)(0x100 + i) << 32 | (0x10 + i);
        r->group9[4] = 9;
        r->pair[1] = 2;
    }
    uint32_t four[WAL_VDEV_STATS_COPY4_WORDS] = {};
    EXPECT_EQ(wal_vdev_stats_copy4(a, four), 0u);
    EXPECT_EQ(std::vector<uint32_t>(four, four + 4), (std::vector<uint32_t>{0x33334444u, 0x11112222u, 5u, 0xFu}));
    uint32_t twenty[WAL_VDEV_STATS_COPY20_WORDS] = {};
    EXPECT_EQ(wal_vdev_stats_copy20(a, twenty), 0u);
    for (uint32_t i = 0; i < WAL_VDEV_STAT_CTRS; i++) {
        EXPECT_EQ(twenty[2 * i], 0x10u + i) << "c" << i;
        EXPECT_EQ(twenty[2 * i + 1], 0x100u + i) << "c" << i;
    }
    four[0] = 7;
    EXPECT_EQ(wal_vdev_stats_copy4(nullptr, four), 3u);
    EXPECT_EQ(wal_vdev_stats_copy20(a, nullptr), 3u);
    EXPECT_EQ(four[0], 7u);

    EXPECT_EQ(wal_vdev_stats_clear(&pdev, 1u << 6 | 1u << 30), 1u) << "vdev 6 only; no vdev 30";
    EXPECT_EQ(rb->airtime[0] | rb->ctr[9] | rb->group9[4] | rb->pair[1], 0u);
    EXPECT_EQ(ra->airtime[0], 0x1111222233334444ull);
    EXPECT_EQ(ra->group9[4], 9u);
    EXPECT_EQ(ra->pair[1], 2u);
    EXPECT_EQ(wal_vdev_stats_clear(&pdev, 0), 0u);
    EXPECT_EQ(wal_vdev_stats_clear(nullptr, ~0u), 0u);
    EXPECT_EQ(wal_vdev_stats_clear(&pdev, ~0u), 2u);
    EXPECT_EQ(ra->ctr[0], 0u);
}

/* The MAC's counters as a vdev's airtime totals: each refresh adds the
 * counters' deltas modulo their widths, so a counter that wrapped still
 * adds what it counted; another vdev's counters are not taken. */
TEST_F(PdevStatsTlv, AirtimeUpdateAddsTheMacCountersDeltasModuloTheirWidths)
{
    ASSERT_TRUE(hw_mac_airtime::install(WHAL_PMAC0_REGS));
    wal_vdev *v = vdev_at(3, 3, WAL_VDEV_TYPE_AP, WAL_VDEV_FLAG_STARTED);
    v->pdev = &pdev;
    wal_vdev_stat_rec *r = wal_vdev_stat_rec_get(v);
    ASSERT_NE(r, nullptr);
    r->airtime[0] = 100;
    r->airtime[1] = 200;
    struct step {
        uint32_t d28;
        uint64_t d36;
    };
    const step steps[] = {{0x0FFFFFF0u, 0xFFFFFFFF0ull}, {0x20, 0x20}, {0, 0}, {7, 0x100000000ull}};
    uint64_t want36 = 100, want28 = 200;
    for (const step &st : steps) {
        hw_mac_airtime::add(3, st.d28, st.d36);
        hw_mac_airtime::add(4, 999, 999);
        want36 += st.d36;
        want28 += st.d28;
        uint32_t out[WAL_VDEV_STATS_COPY4_WORDS] = {};
        ASSERT_EQ(wal_vdev_airtime_update(v, out), 0u);
        EXPECT_EQ(r->airtime[0], want36);
        EXPECT_EQ(r->airtime[1], want28);
        EXPECT_EQ(out[0], (uint32_t)want36);
        EXPECT_EQ(out[1], (uint32_t)(want36 >> 32));
        EXPECT_EQ(out[2], (uint32_t)want28);
        EXPECT_EQ(out[3], (uint32_t)(want28 >> 32));
    }
    /* Refused: nothing read or changed. */
    const uint32_t reads = hw_mac_airtime::reads();
    wal_vdev *far = vdev_at(4, 48, WAL_VDEV_TYPE_AP, WAL_VDEV_FLAG_STARTED);
    far->pdev = &pdev;
    wal_vdev *lone = vdev_at(5, 5, WAL_VDEV_TYPE_AP, WAL_VDEV_FLAG_STARTED);
    uint32_t out[WAL_VDEV_STATS_COPY4_WORDS] = {1, 2, 3, 4};
    EXPECT_EQ(wal_vdev_airtime_update(far, out), 3u) << "past the MAC's vdevs";
    EXPECT_EQ(wal_vdev_airtime_update(lone, out), 3u) << "a vdev without a pdev";
    EXPECT_EQ(wal_vdev_airtime_update(nullptr, out), 3u);
    EXPECT_EQ(out[0], 1u);
    EXPECT_EQ(hw_mac_airtime::reads(), reads);
    *r = wal_vdev_stat_rec{};
    hw_mac_airtime::uninstall();
}

TEST_F(PdevStatsTlv, PdevRequestReportsTheAirtimeTheMacCountedSinceTheLastRequest)
{
    ASSERT_TRUE(hw_mac_airtime::install(WHAL_PMAC0_REGS));
    wal_vdev *ap = vdev_at(0, 0, WAL_VDEV_TYPE_AP, WAL_VDEV_FLAG_STARTED);
    ap->pdev = &pdev;
    wal_vdev_stat_rec *r = wal_vdev_stat_rec_get(ap);
    ASSERT_NE(r, nullptr);
    *r = wal_vdev_stat_rec{};
    const struct {
        uint32_t d28;
        uint64_t d36;
        std::vector<uint32_t> words; /* TLV 126 words 2 to 5 */
    } rows[] = {
        {5, 7, {7, 0, 5, 0}},
        {0x0FFFFFFFu, 0xF00000000ull, {7, 0xF, 0x10000004u, 0}},
    };
    for (const auto &row : rows) {
        hw_mac_airtime::add(0, row.d28, row.d36);
        const auto cs = ask(WAL_HTT_STATS_TYPE_PDEV_VDEVS);
        ASSERT_EQ(cs.size(), 1u);
        ASSERT_EQ(tags_of(cs[0].tlvs), (std::vector<tag_len>{{125, 8}, {126, 100}}));
        std::vector<uint32_t> got;
        for (uint32_t w = 2; w <= 5; w++)
            got.push_back(word(cs[0].tlvs[1], w));
        EXPECT_EQ(got, row.words);
    }
    *r = wal_vdev_stat_rec{};
    hw_mac_airtime::uninstall();
}

}  // namespace
