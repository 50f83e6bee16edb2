// Rate control by bandwidth class: which classes a peer's schedule fills
// by its preamble and the static puncture switch, the flags and rows of
// each filled class, the series list's bandwidths, the class of a series
// from its flags, the cap that leaves the 320 MHz classes alone and the
// fallback of EHT MCS 14.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ext_radio/ftm/tcmd_static_punct_ext.h"
#include "ext_radio/wal/wal_rc_class_ext.h"

namespace ext_rc_class {

std::vector<uint32_t> classes_of(const wal_rc_class_sched &rs)
{
    std::vector<uint32_t> v;
    for (uint32_t c = 0; c < BW_CLASS_CNT; c++)
        if (rs.class_mask >> c & 1u)
            v.push_back(c);
    return v;
}

struct RcClass : ::testing::Test {
    void SetUp() override { tcmd_static_punct_forget(); }
    void TearDown() override { tcmd_static_punct_forget(); }
};

TEST_F(RcClass, PeersFillTheirClassesByPreambleAndStaticPuncture)
{
    const std::vector<uint32_t> unpunctured = {0, 1, 3, 6, 10};
    std::vector<uint32_t> all;
    for (uint32_t c = 0; c < BW_CLASS_CNT; c++)
        all.push_back(c);
    struct row {
        const char *name;
        uint16_t code;
        uint16_t pattern; /* the factory test's static puncture, 0: none */
        uint32_t lo, hi;
        std::vector<uint32_t> want;
    };
    const row rows[] = {
        {"EHT, no static puncture", wal_rc_make(WAL_RATE_PREAMBLE_EHT, 1, 7), 0, 0, 4, unpunctured},
        {"EHT, static puncture", wal_rc_make(WAL_RATE_PREAMBLE_EHT, 1, 7), 0x0003, 0, 4, all},
        {"HE, static puncture", wal_rc_make(WAL_RATE_PREAMBLE_HE, 1, 7), 0x0003, 0, 3, {0, 1, 3, 6}},
        {"HE up to 320 MHz", wal_rc_make(WAL_RATE_PREAMBLE_HE, 0, 7), 0x0003, 0, 4, {0, 1, 3, 6}},
        /* From the unpunctured class of the lowest bandwidth: 80 MHz
         * starts at class 3, above its punctured class 2. */
        {"EHT 80 to 160 MHz, static puncture", wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, 3), 0x0003, 2, 3, {3, 4, 5, 6}},
        {"EHT, highest past 320 MHz", wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, 3), 0, 1, 9, {1, 3, 6, 10}},
        {"lowest above highest", wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, 3), 0, 3, 1, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        tcmd_static_puncture_config(r.pattern, 0x21);
        wal_rc_class_sched rs{};
        const uint32_t flags = 0x3u | WAL_RC_FLAG_BW_PUNCT_BITS; /* chainmask and stale bandwidth bits */
        EXPECT_EQ(wal_rc_peer_sched_class_fill(&rs, r.code, r.lo, r.hi, flags, 9), r.want.size());
        EXPECT_EQ(classes_of(rs), r.want);
        if (r.want.empty())
            continue;
        EXPECT_EQ(rs.cur_class, r.want.back());
        for (uint32_t c : r.want) {
            uint32_t bw, punct;
            wal_rate_bw_class_split(c, &bw, &punct);
            EXPECT_EQ(wal_rc_flags_bw(rs.rc_flags[c]), bw) << c;
            EXPECT_EQ(wal_rc_flags_punct(rs.rc_flags[c]), punct) << c;
            EXPECT_EQ(rs.rc_flags[c] & WAL_RC_FLAG_CHAINMASK_MASK, 0x3u) << c;
            EXPECT_EQ(wal_rc_class_of_flags(rs.rc_flags[c]), c) << c;
            EXPECT_EQ(rs.rix[c], wal_rate_lookup_by_bw(r.code, bw, punct)) << c;
            EXPECT_EQ(rs.power[c], 9u) << c;
        }
    }
}

TEST_F(RcClass, SeriesListAndClassOfASeries)
{
    tcmd_static_puncture_config(0x0003, 0x21);
    wal_rc_class_sched rs{};
    wal_rc_peer_sched_class_fill(&rs, wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, 5), 0, 4, 0, 1);
    wal_rc_class_series_list list{};
    memset(&list, 0xEE, sizeof list);
    wal_rc_sched_series_compact(&rs, &list);
    /* Eleven series, each carrying its class's entry and its bandwidth. */
    ASSERT_EQ(list.count, BW_CLASS_CNT);
    EXPECT_EQ(rs.series_count, BW_CLASS_CNT);
    EXPECT_EQ(rs.series_mask, (1u << BW_CLASS_CNT) - 1u);
    for (uint32_t k = 0; k < BW_CLASS_CNT; k++) {
        EXPECT_EQ(list.bw[k], wal_rate_bw_class_to_bw(k)) << k;
        EXPECT_EQ(rs.series_rix[k], rs.rix[k]) << k;
        EXPECT_EQ(wal_rc_class_of_flags(rs.series_rc_flags[k]), k) << k;
    }
    EXPECT_EQ(list.bw[2], WAL_RATE_BW_80);
    EXPECT_EQ(list.bw[3], WAL_RATE_BW_80);
    /* Bandwidth 4 with punctured mode 3 is class 8; a bandwidth field past
     * 320 MHz has no class. */
    EXPECT_EQ(wal_rc_class_of_flags(wal_rc_flags_set_bw_punct(0, WAL_RATE_BW_320, WAL_PUNCT_80)), 8u);
    EXPECT_EQ(wal_rc_class_of_flags(wal_rc_flags_set_bw_punct(0, 6, 0)), WAL_BW_CLASS_NONE);
    /* Fewer classes leave the list's later bytes alone. */
    wal_rc_class_sched one{};
    wal_rc_class_mark(&one, 5, 300, 0, 0);
    wal_rc_class_mark(&one, BW_CLASS_CNT, 300, 0, 0);
    memset(&list, 0xEE, sizeof list);
    wal_rc_sched_series_compact(&one, &list);
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(list.bw[0], WAL_RATE_BW_160);
    EXPECT_EQ(list.bw[1], 0xEEu);
}

TEST_F(RcClass, CapLeavesThe320MhzClassesAlone)
{
    tcmd_static_puncture_config(0x0003, 0x21);
    wal_rc_class_sched rs{};
    const uint16_t code = wal_rc_make(WAL_RATE_PREAMBLE_EHT, 1, 13);
    wal_rc_peer_sched_class_fill(&rs, code, 0, 4, 0, 0);
    const wal_rc_class_sched before = rs;
    EXPECT_EQ(wal_rc_peer_rate_cap_apply(&rs, 1, 9), 1u);
    for (uint32_t c = 0; c < BW_CLASS_CNT; c++) {
        uint32_t bw, punct;
        wal_rate_bw_class_split(c, &bw, &punct);
        if (c > WAL_BW_CLASS_LAST_160)
            EXPECT_EQ(rs.rix[c], before.rix[c]) << c;
        else
            EXPECT_EQ(rs.rix[c], wal_rate_lookup_by_bw(wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, 9), bw, punct)) << c;
    }
    /* Within the caps nothing changes. */
    EXPECT_EQ(wal_rc_peer_rate_cap_apply(&rs, 2, 13), 0u);
}

TEST_F(RcClass, EhtMcs14FallsBackOnNarrowOrPuncturedClasses)
{
    for (uint32_t c = 0; c < BW_CLASS_CNT; c++) {
        SCOPED_TRACE(c);
        const uint16_t got = wal_rc_eht_fixed_code_adjust(c, wal_rc_make(WAL_RATE_PREAMBLE_EHT, 1, 14));
        const bool keeps = c > 2 && wal_rate_bw_class_to_punct(c) == WAL_PUNCT_NONE;
        EXPECT_EQ(got, wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, keeps ? 14 : 0));
        /* MCS 15 takes one stream; other MCS and other preambles stay. */
        EXPECT_EQ(wal_rc_eht_fixed_code_adjust(c, wal_rc_make(WAL_RATE_PREAMBLE_EHT, 1, 15)),
                  wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, 15));
        EXPECT_EQ(wal_rc_eht_fixed_code_adjust(c, wal_rc_make(WAL_RATE_PREAMBLE_EHT, 1, 9)),
                  wal_rc_make(WAL_RATE_PREAMBLE_EHT, 1, 9));
        EXPECT_EQ(wal_rc_eht_fixed_code_adjust(c, wal_rc_make(WAL_RATE_PREAMBLE_HE, 1, 14)),
                  wal_rc_make(WAL_RATE_PREAMBLE_HE, 1, 14));
    }
}

}  // namespace ext_rc_class
