// The scheduler's unit-test command as the dispatcher calls it: the entry
// line comes first, a command of no words does nothing, and the setter
// cases store the host's value at the width of the setting they name, an
// array setting at the index given, and nothing with a count or an index
// they do not take.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sched/sched_algo_run.h"
#include "sched/sched_algo_unit_test.h"
#include "sched/sched_atf.h"
#include "tests/support/log_records.h"

namespace {

constexpr const char *kEntry = "sched_algo_unit_test, case=%u,num_args=%u,args=0x%x 0x%x 0x%x 0x%x 0x%x 0x%x";

// The settings are process-wide globals, so they are reset on both sides of each test: before it
// for a known start, and after it so that no stored value reaches a later test.
class SchedUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sched_atf_cfg_reset();
        sched_algo_round_cfg_reset();
    }
    void TearDown() override
    {
        sched_atf_cfg_reset();
        sched_algo_round_cfg_reset();
    }
    static void run(std::vector<uint32_t> w) { sched_algo_unit_test((uint32_t)w.size(), w.data()); }
};

TEST_F(SchedUnitTest, EveryCommandLogsItsWordsFirstAndNoWordsDoNothing)
{
    // The setter's case number is looked up by the setting's name. Zero means that the name is
    // unknown, so it is ruled out before the number is used.
    const uint32_t id = sched_algo_ut_setter_case("g_sched_atf_cfg.recent_us");
    ASSERT_NE(id, 0u);
    uint32_t seq = log_records::mark();
    // Eight words are given but the entry line has room for only six arguments. The count still
    // reads 8, and the last word, 7, is not printed.
    run({id, 1, 2, 3, 4, 5, 6, 7});
    const auto e = log_records::of(seq, kEntry);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0], (std::vector<uint32_t>{id, 8, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(log_records::formats(seq).front(), kEntry);

    seq = log_records::mark();
    sched_algo_unit_test(0, nullptr);
    const uint32_t w = id;
    // The pointer is valid and names a real case, so it is the zero count that must stop the
    // command, before even the entry line.
    sched_algo_unit_test(0, &w);
    EXPECT_TRUE(log_records::formats(seq).empty());
}

struct setter_case {
    const char *what;
    const char *name;
    std::vector<uint32_t> args; /* after the case word */
    // Called after the command has run, so it sees the stored value.
    std::function<bool()> holds;
};

TEST_F(SchedUnitTest, SettersStoreAtTheSettingsWidthOnlyWithTheirCount)
{
    // These copies are taken right after SetUp's reset and so hold the default values. The loop
    // resets before each case, which makes them the right reference for every row.
    const sched_atf_cfg atf0 = g_sched_atf_cfg;
    const sched_algo_round_cfg round0 = g_sched_round_cfg;
    // Values wider than the setting show the truncation: 0x12345 stored in 16 bits leaves 0x2345,
    // and 0x101 in a byte leaves 1. The refused rows mostly compare the whole block, so a write to
    // a neighbouring field would show as well.
    const std::vector<setter_case> cases = {
        {"16-bit setting keeps the low half",
         "g_sched_atf_cfg.recent_us",
         {0x12345},
         [] { return g_sched_atf_cfg.recent_us == 0x2345; }},
        {"byte setting keeps the low byte",
         "g_sched_atf_cfg.grp_pri_en",
         {0x101},
         [] { return g_sched_atf_cfg.grp_pri_en == 1; }},
        {"float setting takes the integer value",
         "g_sched_atf_cfg.grp_pri_ac_pct",
         {40},
         [] { return g_sched_atf_cfg.grp_pri_ac_pct == 40.0f; }},
        {"32-bit setting of another block",
         "g_sched_round_cfg.delim_fixed_us",
         {0xDEADBEEF},
         [] { return g_sched_round_cfg.delim_fixed_us == 0xDEADBEEFu; }},
        {"array setting at its index, its neighbours kept",
         "g_sched_atf_cfg.idle_pattern",
         {2, 7},
         [&] {
             // The arguments are the index first and then the value, so {2, 7} must change element
             // 2 and leave elements 1 and 3 alone.
             return g_sched_atf_cfg.idle_pattern[2] == 7 && g_sched_atf_cfg.idle_pattern[1] == atf0.idle_pattern[1] &&
                    g_sched_atf_cfg.idle_pattern[3] == atf0.idle_pattern[3];
         }},
        {"array index past the end",
         "g_sched_atf_cfg.idle_pattern",
         {4, 7},
         [&] { return memcmp(&g_sched_atf_cfg, &atf0, sizeof(atf0)) == 0; }},
        {"array setting without its index",
         "g_sched_atf_cfg.idle_pattern",
         {7},
         [&] { return memcmp(&g_sched_atf_cfg, &atf0, sizeof(atf0)) == 0; }},
        {"scalar setting with one word too many",
         "g_sched_atf_cfg.recent_us",
         {9, 9},
         [&] { return memcmp(&g_sched_atf_cfg, &atf0, sizeof(atf0)) == 0; }},
        {"scalar setting without its value",
         "g_sched_round_cfg.delim_fixed_us",
         {},
         [&] { return g_sched_round_cfg.delim_fixed_us == round0.delim_fixed_us; }},
    };
    for (const setter_case &c : cases) {
        SCOPED_TRACE(c.what);
        sched_atf_cfg_reset();
        sched_algo_round_cfg_reset();
        const uint32_t id = sched_algo_ut_setter_case(c.name);
        ASSERT_NE(id, 0u);
        // The case word goes first. A row with no arguments therefore sends one word, which is a
        // setter without its value.
        std::vector<uint32_t> w = {id};
        w.insert(w.end(), c.args.begin(), c.args.end());
        run(w);
        EXPECT_TRUE(c.holds());
    }
}

TEST_F(SchedUnitTest, SetterCasesAreDistinctAndPastTheLastSetterNothingIsStored)
{
    const uint32_t a = sched_algo_ut_setter_case("g_sched_atf_cfg.recent_us");
    const uint32_t b = sched_algo_ut_setter_case("g_sched_atf_cfg.min_consumed_us");
    EXPECT_NE(a, b);
    EXPECT_EQ(sched_algo_ut_setter_case("g_sched_atf_cfg.no_such_setting"), 0u);
    const sched_atf_cfg atf0 = g_sched_atf_cfg;
    const sched_algo_round_cfg round0 = g_sched_round_cfg;
    // Setter cases run from the first number up to first + count - 1, so these two commands lie
    // just outside either end. Both carry one value, as a scalar setter would, so the count is no
    // reason to refuse them.
    run({SCHED_UT_SETTER_FIRST + sched_algo_ut_setter_count(), 5});
    run({SCHED_UT_SETTER_FIRST - 1, 5});
    EXPECT_EQ(memcmp(&g_sched_atf_cfg, &atf0, sizeof(atf0)), 0);
    EXPECT_EQ(memcmp(&g_sched_round_cfg, &round0, sizeof(round0)), 0);
}

}  // namespace
