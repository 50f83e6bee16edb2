/*
 * The latency-profile report through the HTT statistics dispatch: types 25
 * (profiles 0-86) and 67 (profiles 87-102) answer the configuration TLV,
 * one entry per enabled profile of their part and the summary with the
 * entries' number, decoded by the host peer.  Covers the first-entry
 * word, the copied counters and the average (0 for a zero count), a
 * buffer that runs out, and the reset pass, which resets every profile
 * and answers nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/debug/latency_profile.h"
#include "tests/support/htt_stats_fixture.h"
#include "wal/wal_ctrl_path_stats.h"

namespace {

class LatencyProfReport : public htt_stats_test::HttStatsPdevTest {
protected:
    void SetUp() override
    {
        HttStatsPdevTest::SetUp();
        for (uint32_t id = 0; id < PROF_MAX_ID; id++) {
            saved_[id] = *latency_profile_rec_get(id);
            latency_profile_rec_get(id)->enabled = 0;
        }
    }
    void TearDown() override
    {
        for (uint32_t id = 0; id < PROF_MAX_ID; id++)
            *latency_profile_rec_get(id) = saved_[id];
        HttStatsPdevTest::TearDown();
    }
    /* Enables profile id with a count, a total and distinct other figures. */
    static void enable(uint32_t id, uint32_t count, uint32_t total)
    {
        latency_profile_rec *r = latency_profile_rec_get(id);
        r->enabled = 1;
        r->entries = count;
        r->min = 3 + id;
        r->max = 900 + id;
        r->total = 0x500000000ull | total; /* only the low word is reported */
        r->threshold = 40;
        r->hist[0] = 1, r->hist[1] = 2, r->hist[2] = 3;
        r->discarded = 6;
    }
    static uint32_t word(const host::htt_stats_tlv &t, size_t n)
    {
        uint32_t v = 0;
        if (n >= 1 && 4 * n <= t.value.size())
            memcpy(&v, t.value.data() + 4 * (n - 1), 4);
        return v;
    }
    static std::string name(const host::htt_stats_tlv &t)
    {
        return std::string(reinterpret_cast<const char *>(t.value.data() + 4),
                           strnlen((const char *)t.value.data() + 4, 32));
    }
    static std::vector<host::htt_stats_tlv> tlvs(const std::vector<host::htt_stats_conf> &cs)
    {
        std::vector<host::htt_stats_tlv> t;
        for (const auto &c : cs)
            t.insert(t.end(), c.tlvs.begin(), c.tlvs.end());
        return t;
    }
    latency_profile_rec saved_[PROF_MAX_ID];
};

struct part_case {
    const char *what;
    uint8_t type;
    std::vector<uint32_t> reported; /* of the enabled 5, 40, 86, 87, 99, 102 */
};

TEST_F(LatencyProfReport, EachTypeReportsTheEnabledProfilesOfItsPart)
{
    for (uint32_t id : {5u, 40u, 86u, 87u, 99u, 102u})
        enable(id, 4, 1000 + id);
    const part_case cases[] = {
        {"type 25: profiles 0 to 86", WAL_HTT_STATS_TYPE_LATENCY, {5, 40, 86}},
        {"type 67: profiles 87 to 102", WAL_HTT_STATS_TYPE_LATENCY_HIGH, {87, 99, 102}},
    };
    for (const part_case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto cs = ask(c.type);
        ASSERT_FALSE(cs.empty());
        EXPECT_EQ(cs.back().status, 0u);
        EXPECT_TRUE(cs.back().done);
        const auto t = tlvs(cs);
        ASSERT_EQ(t.size(), c.reported.size() + 2);
        EXPECT_EQ(t.front().tag, WAL_LPROF_TAG_CFG);
        EXPECT_EQ(t.front().value.size(), 24u);
        EXPECT_EQ(t.back().tag, WAL_LPROF_TAG_SUMMARY);
        EXPECT_EQ(t.back().value.size(), 4u);
        EXPECT_EQ(word(t.back(), 1), c.reported.size());
        for (size_t i = 0; i < c.reported.size(); i++) {
            const host::htt_stats_tlv &e = t[1 + i];
            const uint32_t id = c.reported[i];
            SCOPED_TRACE("profile " + std::to_string(id));
            EXPECT_EQ(e.tag, WAL_LPROF_TAG_ENTRY);
            EXPECT_EQ(e.value.size(), 120u);
            EXPECT_EQ(word(e, 1), i == 0 ? 1u : 0u) << "the first-entry word only in the first";
            EXPECT_EQ(name(e), "prof_" + std::to_string(id));
            /* Count, minimum, maximum, 0, total, average, threshold, buckets. */
            const uint32_t total = 1000 + id;
            const std::vector<uint32_t> want = {4, 3 + id, 900 + id, 0, total, total / 4, 40, 1, 2, 3};
            std::vector<uint32_t> got;
            for (size_t w = 10; w < 20; w++)
                got.push_back(word(e, w));
            EXPECT_EQ(got, want);
            EXPECT_EQ(word(e, 22), 6u) << "too-short count, after the two further words";
        }
    }
}

TEST_F(LatencyProfReport, AProfileThatNeverRanReportsAnAverageOfZero)
{
    enable(10, 0, 777);
    const auto t = tlvs(ask(WAL_HTT_STATS_TYPE_LATENCY));
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(word(t[1], 10), 0u) << "count";
    EXPECT_EQ(word(t[1], 11), 0u) << "minimum of no run";
    EXPECT_EQ(word(t[1], 14), 777u) << "total";
    EXPECT_EQ(word(t[1], 15), 0u) << "average";
}

/* A report larger than one message goes on in the next; an entry that no
 * message can hold ends the report with status partial, the TLVs before
 * it kept and no summary. */
TEST_F(LatencyProfReport, AnEntryNoMessageHoldsEndsTheReportPartial)
{
    for (uint32_t id : {1u, 2u, 3u})
        enable(id, 2, 10);
    wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + 28 + 124);
    auto cs = ask(WAL_HTT_STATS_TYPE_LATENCY);
    ASSERT_GE(cs.size(), 2u);
    std::vector<uint16_t> tags;
    for (const auto &t : tlvs(cs))
        tags.push_back(t.tag);
    EXPECT_EQ(
        tags,
        (std::vector<uint16_t>{
            WAL_LPROF_TAG_CFG, WAL_LPROF_TAG_ENTRY, WAL_LPROF_TAG_ENTRY, WAL_LPROF_TAG_ENTRY, WAL_LPROF_TAG_SUMMARY}));
    EXPECT_EQ(cs.back().status, 0u);
    EXPECT_TRUE(cs.back().done);

    wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + 100);
    cs = ask(WAL_HTT_STATS_TYPE_LATENCY);
    ASSERT_FALSE(cs.empty());
    tags.clear();
    for (const auto &t : tlvs(cs))
        tags.push_back(t.tag);
    EXPECT_EQ(tags, (std::vector<uint16_t>{WAL_LPROF_TAG_CFG}));
    EXPECT_EQ(cs.back().status, 1u);
    EXPECT_TRUE(cs.back().done);
}

TEST_F(LatencyProfReport, AResetRequestResetsEveryProfileAndAnswersNothing)
{
    for (uint32_t id : {0u, 50u, 102u})
        enable(id, 9, 99);
    /* Type 0: parameter 0 the first type, parameter 1 the mask from it. */
    const auto cs = ask(0, {WAL_HTT_STATS_TYPE_LATENCY_HIGH, 1});
    EXPECT_TRUE(cs.empty());
    for (uint32_t id : {0u, 50u, 102u}) {
        SCOPED_TRACE(id);
        const latency_profile_rec *r = latency_profile_rec_get(id);
        EXPECT_EQ(r->entries, 0u);
        EXPECT_EQ(r->total, 0u);
        EXPECT_EQ(r->hist[0] + r->hist[1] + r->hist[2], 0u);
    }
    uint32_t cfg[LATENCY_PROFILE_CFG_WORDS];
    latency_profile_cfg_words(cfg);
    EXPECT_EQ(cfg[0], 1u) << "profiling is on after a reset";
}

}  // namespace
