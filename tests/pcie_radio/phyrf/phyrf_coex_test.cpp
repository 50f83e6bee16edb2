// The radio component's coexistence commands as the MAC layer reaches
// them: the id each selector of the command and the query picks, the
// command-on-value pair, the divider command, the trace word's flag, and
// the lookup's validity answer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pcie_radio/phyrf/phyrf_coex.h"

namespace {

struct PhyrfCoex : ::testing::Test {
    void SetUp() override
    {
        memset(&c, 0, sizeof c);
        phyrf_coex_component = &c;
    }
    void TearDown() override { phyrf_coex_component = nullptr; }
    uint32_t last_id() const { return c.count == 0 ? 0 : c.rec[c.count - 1].id; }
    hca_radio_component c{};
};

TEST_F(PhyrfCoex, EachSelectorPicksItsCommand)
{
    struct kase {
        uint32_t selector, id;
    };
    const kase cases[] = {{1, 0x10212},
                          {2, 0x10211},
                          {3, 0x10210},
                          {4, 0x1020F},
                          {5, 0x1020D},
                          {6, 0x1020B},
                          {7, 0x10209},
                          {8, 0x10207},
                          {9, 0x10202},
                          {10, 0x10201},
                          {0, 0x10200},
                          {11, 0x10200},
                          {0xFFFFFFFF, 0x10200}};
    for (const kase &k : cases) {
        SCOPED_TRACE(k.selector);
        ftmIf_BtcoexCmd_10200(&c, 0x55 + k.selector, k.selector);
        EXPECT_EQ(last_id(), k.id);
        EXPECT_EQ(c.rec[c.count - 1].value, 0x55 + k.selector);
    }
}

TEST_F(PhyrfCoex, QueriesAnswerFromTheComponent)
{
    c.valid = 1;
    c.query_10219 = 0x77;
    c.uart_clock = 38400000;
    struct kase {
        uint32_t selector, want;
    };
    for (const kase &k : {kase{1, 1}, kase{2, 0x77}, kase{3, 38400000}, kase{4, 0}, kase{0, 0}}) {
        SCOPED_TRACE(k.selector);
        EXPECT_EQ(ftmIf_BtcoexCmd_10208(&c, k.selector), k.want);
    }
    EXPECT_EQ(ftmIf_BtcoexCmd_10208(nullptr, 3), 0u) << "no component: unknown";
    EXPECT_EQ(c.count, 0u) << "queries send nothing";
}

TEST_F(PhyrfCoex, OnOffDividerTraceAndLookup)
{
    ftmIf_BtcoexCmd_10204(&c, 1);
    EXPECT_EQ(last_id(), 0x10204u);
    ftmIf_BtcoexCmd_10204(&c, 0);
    EXPECT_EQ(last_id(), 0x10203u);
    ftmIf_BtcoexCmd_10204(&c, 2);
    EXPECT_EQ(last_id(), 0x10203u) << "only 1 is on";
    ftmIf_BtcoexCmd_10206(&c, 8192);
    EXPECT_EQ(last_id(), 0x10206u);
    EXPECT_EQ(c.rec[c.count - 1].value, 8192u);
    ftmIf_ResetCmd_53A(&c, 1, 0xDEA0BEADu);
    ftmIf_ResetCmd_53A(&c, 0, 0xDE000001u);
    EXPECT_NE(c.rec[c.count - 2].id, c.rec[c.count - 1].id) << "the flag is carried";
    EXPECT_EQ(c.rec[c.count - 2].value, 0xDEA0BEADu);

    uint32_t valid = 7;
    EXPECT_EQ(hca_radio_component_get(255, &valid), &c);
    EXPECT_EQ(valid, 0u);
    c.valid = 1;
    hca_radio_component_get(0, &valid);
    EXPECT_EQ(valid, 1u);
    phyrf_coex_component = nullptr;
    EXPECT_EQ(hca_radio_component_get(255, &valid), nullptr);
    EXPECT_EQ(valid, 0u);
    ftmIf_BtcoexCmd_10200(nullptr, 1, 1); /* no component: nothing */
}

TEST_F(PhyrfCoex, TheRecordHoldsItsFirstCommandsAndCountsTheRest)
{
    for (uint32_t i = 0; i < PHYRF_COEX_RECS + 5; i++)
        ftmIf_BtcoexCmd_10206(&c, i);
    EXPECT_EQ(c.count, PHYRF_COEX_RECS + 5);
    EXPECT_EQ(c.rec[PHYRF_COEX_RECS - 1].value, PHYRF_COEX_RECS - 1);
}

TEST_F(PhyrfCoex, BasebandResetAnswersWithTheComponentsAnswer)
{
    c.bb_reset_answer = 1;
    EXPECT_EQ(hca_radio_bb_reset(&c, 16), 1u);
    EXPECT_EQ(c.bb_reset_param, 16u);
    EXPECT_EQ(hca_radio_bb_reset(nullptr, 16), 0u);
    EXPECT_EQ(hca_radio_coex_cmd(&c, 9), 0u);
    EXPECT_EQ(last_id(), 12u);
}

}  // namespace
