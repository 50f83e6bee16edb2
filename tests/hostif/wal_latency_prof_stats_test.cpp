/*
 * The latency-profile report through the HTT dispatch: statistics types
 * 25 (profiles 0-86) and 67 (profiles 87-102) arrive as H2T 16 frames and
 * the confirmations are decoded by the host peer's decoder.  Covers the
 * TLV order, the first-entry word, the average of a profile that never
 * ran, the summary's count, buffers too small for an entry and the reset
 * pass,
 * which resets every profile and sends nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/htt_host.h"
#include "hostif/htt/wal_htt_stats.h"
#include "hostif/htt/wal_htt_stats_testing.h"
#include "platform/debug/latency_profile.h"
#include "tests/support/htt_link.h"
#include "wal/wal_ctrl_path_stats.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

namespace {

class LatencyProfStats : public ::testing::Test, protected htt_link::rig {
protected:
    wal_soc saved_soc{};
    wal_pdev pdev{};
    std::vector<uint32_t> saved_enabled;

    void SetUp() override
    {
        saved_soc = *wal_soc_get();
        start();
        connect();
        wal_htt_stats_reset_state();
        wal_htt_stats_handlers_init();
        wal_soc *s = wal_soc_get();
        s->num_pdevs = 1;
        for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++)
            s->pdevs[i] = i == 0 ? &pdev : nullptr;
        for (uint32_t id = 0; id < PROF_MAX_ID; id++) {
            latency_profile_rec *r = latency_profile_rec_get(id);
            saved_enabled.push_back(r->enabled);
            r->enabled = 0;
        }
    }
    void TearDown() override
    {
        for (uint32_t id = 0; id < PROF_MAX_ID; id++) {
            latency_profile_reset(id);
            latency_profile_rec_get(id)->enabled = saved_enabled[id];
        }
        wal_htt_stats_reset_state();
        stop();
        *wal_soc_get() = saved_soc;
    }
    std::vector<host::htt_stats_conf> ask(uint8_t type, std::vector<uint32_t> params = {})
    {
        host::htt_ext_stats_fields f;
        f.type = type;
        f.pdev_bitmap = 0x02;
        for (size_t i = 0; i < params.size() && i < 4; i++)
            f.param[i] = params[i];
        settle();
        h2t(host::htt_ext_stats_req_msg(f));
        std::vector<host::htt_stats_conf> out;
        for (const auto &m : t2h()) {
            host::htt_stats_conf c;
            EXPECT_TRUE(host::htt_stats_conf_decode(m.data(), m.size(), c));
            out.push_back(c);
        }
        settle();
        return out;
    }
    static uint32_t pw(const host::htt_stats_tlv &t, size_t i)
    {
        uint32_t v = 0;
        if (4 * i + 4 <= t.value.size())
            memcpy(&v, t.value.data() + 4 * i, 4);
        return v;
    }
    static void ran(uint32_t id, uint32_t count, uint64_t total)
    {
        latency_profile_rec *r = latency_profile_rec_get(id);
        r->enabled = 1;
        r->entries = count;
        r->total = total;
        r->min = count != 0 ? 1 : ~0ull;
        r->max = total;
    }
};

struct part_case {
    const char *what;
    uint8_t type;
    std::vector<uint32_t> reported; /* ids, in order */
};

TEST_F(LatencyProfStats, EachPartReportsItsEnabledProfilesBetweenConfigurationAndSummary)
{
    ran(3, 4, 100);
    ran(86, 0, 0);
    ran(87, 2, 7);
    ran(102, 3, 0x100000009ull);
    const part_case cases[] = {
        {"type 25: profiles 0-86", WAL_HTT_STATS_TYPE_LATENCY, {3, 86}},
        {"type 67: profiles 87-102", WAL_HTT_STATS_TYPE_LATENCY_HIGH, {87, 102}},
    };
    for (const part_case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto cs = ask(c.type);
        ASSERT_EQ(cs.size(), 1u);
        EXPECT_EQ(cs[0].status, 0u);
        EXPECT_TRUE(cs[0].done);
        const auto &t = cs[0].tlvs;
        ASSERT_EQ(t.size(), c.reported.size() + 2);
        EXPECT_EQ(t[0].tag, WAL_LPROF_TAG_CFG);
        EXPECT_EQ(t[0].value.size(), 24u);
        for (size_t i = 0; i < c.reported.size(); i++) {
            const auto &e = t[1 + i];
            const uint32_t id = c.reported[i];
            const latency_profile_rec *r = latency_profile_rec_get(id);
            EXPECT_EQ(e.tag, WAL_LPROF_TAG_ENTRY);
            EXPECT_EQ(e.value.size(), 120u);
            EXPECT_EQ(pw(e, 0), i == 0 ? 1u : 0u) << "the first-entry word";
            EXPECT_EQ(std::string((const char *)e.value.data() + 4), "prof_" + std::to_string(id));
            EXPECT_EQ(pw(e, 9), r->entries);
            EXPECT_EQ(pw(e, 13), (uint32_t)r->total) << "the total's low word";
            EXPECT_EQ(pw(e, 14), r->entries != 0 ? (uint32_t)r->total / r->entries : 0u) << "the average";
            EXPECT_EQ(pw(e, 15), r->threshold);
        }
        EXPECT_EQ(t.back().tag, WAL_LPROF_TAG_SUMMARY);
        EXPECT_EQ(t.back().value.size(), 4u);
        EXPECT_EQ(pw(t.back(), 0), c.reported.size());
    }
}

TEST_F(LatencyProfStats, AProfileThatNeverRanAveragesZero)
{
    ran(10, 0, 0);
    const auto cs = ask(WAL_HTT_STATS_TYPE_LATENCY);
    ASSERT_EQ(cs.size(), 1u);
    ASSERT_EQ(cs[0].tlvs.size(), 3u);
    EXPECT_EQ(pw(cs[0].tlvs[1], 9), 0u);
    EXPECT_EQ(pw(cs[0].tlvs[1], 14), 0u);
}

TEST_F(LatencyProfStats, BuffersTooSmallForAnEntryEndTheReportPartialAfterTheConfiguration)
{
    ran(1, 1, 5);
    ran(2, 1, 5);
    /* Every buffer holds the configuration TLV, none an entry. */
    wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + 28 + 64);
    const auto cs = ask(WAL_HTT_STATS_TYPE_LATENCY);
    ASSERT_FALSE(cs.empty());
    std::vector<uint16_t> tags;
    for (const auto &c : cs)
        for (const auto &t : c.tlvs)
            tags.push_back(t.tag);
    EXPECT_EQ(tags, (std::vector<uint16_t>{WAL_LPROF_TAG_CFG}));
    EXPECT_EQ(cs.back().status, 1u);
    EXPECT_TRUE(cs.back().done);
}

TEST_F(LatencyProfStats, ResetRequestResetsEveryProfileAndSendsNothing)
{
    ran(5, 9, 90);
    ran(100, 9, 90);
    const auto cs = ask(0, {WAL_HTT_STATS_TYPE_LATENCY, 1});
    EXPECT_TRUE(cs.empty());
    EXPECT_EQ(latency_profile_rec_get(5)->entries, 0u);
    EXPECT_EQ(latency_profile_rec_get(100)->entries, 0u) << "all 103, not only the part's";
    EXPECT_EQ(latency_profile_rec_get(5)->enabled, 1u) << "enabled profiles stay enabled";
    EXPECT_EQ(latency_profile_on(), 1u);
}

}  // namespace
