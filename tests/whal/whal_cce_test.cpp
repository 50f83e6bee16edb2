/*
 * The CCE rule block as the register write log and the hardware model see
 * it: the rule count that only grows (from the rule write and from the
 * valid bits), the registers that only MAC 0 owns, the group bits with
 * the highest valid group and the commit that ends each group change (and
 * puts the held rule writes in force in the model), the enable's pulse and
 * per-MAC bits, and the PPDU stop against receive OLEs and PPDU ends the
 * test holds busy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/timer/timer_client.h"
#include "tests/support/cce_block.h"
#include "tests/support/hw_write_log.h"
#include "tests/wlan/wlan_log_capture.h"
#include "whal/whal_cce.h"
#include "whal/whal_dev.h"

namespace {

using hw_write_log::writes_to;
using u32s = std::vector<uint32_t>;

class WhalCce : public ::testing::Test {
protected:
    whal_dev mac_[2]{};
    void SetUp() override
    {
        for (uint32_t m = 0; m < 2; m++)
            mac_[m].mac_id = (uint8_t)m;
        ASSERT_TRUE(cce_block::fresh());
    }
    void TearDown() override { cce_block::leave(); }
    whal_dev *dev(int m) { return m < 0 ? nullptr : &mac_[m]; }
};

/* One call of a register-log case: a rule write (lsb, msb from the rule
 * number) or a valid change, on MAC mac (-1: a null handle). */
struct step {
    enum { write, valid } op;
    int mac;
    uint32_t rule;
    uint32_t action;
};

TEST_F(WhalCce, TheRuleCountOnlyGrowsAndOnlyMacZeroOwnsItAndTheValidBits)
{
    struct tcase {
        const char *what;
        std::vector<step> steps;
        u32s count, valid_lo, valid_hi;
        uint32_t cached;
    };
    const tcase cases[] = {
        {"rule 5 with the count at 0, then rule 3", {{step::write, 0, 5, 0}, {step::write, 0, 3, 0}}, {5}, {}, {}, 5},
        {"rule 40 valid beside rule 0, then cleared",
         {{step::valid, 0, 0, 1}, {step::valid, 0, 40, 1}, {step::valid, 0, 40, 0}},
         {1, 41},
         {0x1},
         {0x100, 0},
         41},
        {"every valid bit cleared again", {{step::valid, 0, 3, 1}, {step::valid, 0, 3, 0}}, {4}, {0x8, 0}, {}, 4},
        {"rule 63 valid counts all 64", {{step::valid, 0, 63, 1}}, {64}, {}, {0x80000000u}, 64},
        {"MAC 1 writes the rule words only", {{step::write, 1, 7, 0}, {step::valid, 1, 7, 1}}, {}, {}, {}, 0},
        {"a rule number past the block changes no bit", {{step::valid, 0, 64, 1}}, {0}, {}, {}, 0},
        {"null handles write nothing", {{step::write, -1, 2, 0}, {step::valid, -1, 2, 1}}, {}, {}, {}, 0},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(cce_block::fresh());
        for (const step &s : c.steps) {
            if (s.op == step::write)
                whal_cce_set_rule_config(dev(s.mac), 0x100u + s.rule, 0x200u + s.rule, s.rule);
            else
                whal_program_rule_valid(dev(s.mac), s.rule, s.action);
        }
        EXPECT_EQ(writes_to(cce_block::kRuleCount), c.count);
        EXPECT_EQ(writes_to(cce_block::kValidLo), c.valid_lo);
        EXPECT_EQ(writes_to(cce_block::kValidHi), c.valid_hi);
        EXPECT_EQ(whal_cce_rule_count_cached(0), c.cached);
        for (const step &s : c.steps)
            if (s.op == step::write && s.mac >= 0)
                EXPECT_EQ(writes_to(cce_block::lsb_addr(s.rule)), u32s{0x100u + s.rule});
    }
}

TEST_F(WhalCce, ARuleWriteHoldsTheBlockWritesBothWordsAndSetsTheFiveStrobes)
{
    whal_cce_set_rule_config(dev(0), 0xAABBCCDDu, 0x11223344u, 5);
    const std::vector<hw_model::hw_write> want = {
        {0xE5930000u, 0x1},
        {0xE5930128u, 0xAABBCCDDu},
        {0xE593012Cu, 0x11223344u},
        {0xE5930018u, 5},
        {0xE591F038u, 1},
        {0xE591F03Cu, 1},
        {0xE591F040u, 1},
        {0xE591F044u, 1},
        {0xE591F048u, 1},
    };
    EXPECT_EQ(hw_model::write_log(), want);
}

TEST_F(WhalCce, ARuleNumberPastTheBlockWritesNothing)
{
    /* Rule 96's words would land on the common MAC's timer control. */
    whal_cce_set_rule_config(dev(0), 1, 2, 96);
    whal_cce_set_rule_config(dev(1), 1, 2, 64);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(WhalCce, ANullHandleIsLogged)
{
    const uint32_t mark = wlan_log_mem_written();
    whal_cce_set_rule_config(nullptr, 0x12, 0x34, 9);
    whal_program_rule_valid(nullptr, 9, 1);
    auto w = wlan_test::logs_since(mark, "whal_cce_set_rule_config: rule no=");
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].args, (u32s{9, 0x12, 0x34}));
    auto v = wlan_test::logs_since(mark, "whal_program_rule_valid: rule no=");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].args, (u32s{9, 1}));
}

TEST_F(WhalCce, AGroupChangeSetsTheHighestValidGroupAndEndsInACommit)
{
    struct tcase {
        const char *what;
        uint32_t before; /* group valid bits already set */
        int mac;
        uint32_t group, on;
        u32s valid, max;
    };
    const tcase cases[] = {
        {"group 31 alone", 0, 0, 31, 1, {0x80000000u}, {31}},
        {"the last group off", 1u << 6, 0, 6, 0, {0}, {0}},
        {"group 0 alone", 0, 0, 0, 1, {0x1}, {0}},
        {"a lower group beside a higher one", 1u << 9, 0, 2, 1, {(1u << 9) | (1u << 2)}, {9}},
        {"a null handle counts as MAC 0", 0, -1, 4, 1, {0x10}, {4}},
        {"MAC 1 writes neither register", 1u << 3, 1, 5, 1, {}, {}},
        {"a group past 31 changes no bit", 1u << 3, 0, 32, 1, {1u << 3}, {3}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(cce_block::fresh());
        hw_model::poke(cce_block::kGroupValid, c.before);
        whal_cce_program_group_valid(dev(c.mac), c.group, c.on);
        EXPECT_EQ(writes_to(cce_block::kGroupValid), c.valid);
        EXPECT_EQ(writes_to(cce_block::kGroupMax), c.max);
        /* hold (bit 1 cleared, bit 0 set), then bit 1 set, then bit 0 cleared */
        EXPECT_EQ(writes_to(cce_block::kCtrl), (u32s{0x1, 0x3, 0x2}));
        EXPECT_EQ(hw_mac_cce::commits(), 1u);
        EXPECT_EQ(hw_mac_cce::active_groups(), hw_model::peek(cce_block::kGroupValid));
    }
}

TEST_F(WhalCce, HeldRuleWritesComeIntoForceAtTheGroupCommit)
{
    whal_cce_set_rule_config(dev(0), 0xA0, 0xA1, 2);
    whal_program_rule_valid(dev(0), 2, 1);
    EXPECT_EQ(cce_block::at(2), (hw_mac_cce::rule{0xA0, 0xA1, true}));
    EXPECT_EQ(hw_mac_cce::active(2), hw_mac_cce::rule{});
    EXPECT_EQ(hw_model::peek(cce_block::kCtrl) & 0x3u, 0x1u) << "held";
    whal_cce_program_group_valid(dev(0), 1, 1);
    EXPECT_EQ(hw_mac_cce::active(2), (hw_mac_cce::rule{0xA0, 0xA1, true}));
    EXPECT_EQ(hw_mac_cce::active_groups(), 1u << 1);
    /* A later change stays out of force until its own commit. */
    whal_cce_set_rule_config(dev(0), 0xB0, 0xB1, 2);
    EXPECT_EQ(hw_mac_cce::active(2), (hw_mac_cce::rule{0xA0, 0xA1, true}));
    EXPECT_EQ(hw_mac_cce::commits(), 1u);
}

TEST_F(WhalCce, TheEnablePulsesTheRecipeControlAndSetsTheMacsBit)
{
    struct tcase {
        uint32_t mac;
        u32s en0, en1;
    };
    const tcase cases[] = {{0, {0x1000}, {}}, {1, {}, {0x1000}}, {2, {}, {}}};
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.mac);
        ASSERT_TRUE(cce_block::fresh());
        whal_cce_enable(c.mac);
        /* bits 0 and 3 set, then bit 3 cleared, then bit 0 */
        EXPECT_EQ(writes_to(cce_block::kRecipe), (u32s{0x9, 0x1, 0x0}));
        EXPECT_EQ(writes_to(cce_block::kCtrl), u32s{0x3});
        EXPECT_EQ(writes_to(cce_block::kMacEnable[0]), c.en0);
        EXPECT_EQ(writes_to(cce_block::kMacEnable[1]), c.en1);
    }
}

TEST_F(WhalCce, ThePpduStopWaitsOnlyWhileAReceiveOleIsBusyAndNoPpduHasEnded)
{
    timer_client_user_init();
    struct tcase {
        const char *what;
        bool busy[2], end_held[2];
        bool logged;
        u32s args; /* pre 0, pre 1, post 0, post 1, then the PPDU-end pair */
    };
    const tcase cases[] = {
        /* With both OLEs idle not even a held PPDU end is waited for. */
        {"both OLEs idle", {false, false}, {true, true}, false, {}},
        {"both busy, instance 1's PPDU ends", {true, true}, {true, false}, false, {}},
        {"both busy, instance 0's PPDU ends", {true, true}, {false, true}, false, {}},
        {"instance 0 busy, no PPDU end", {true, false}, {true, true}, true, {0, 1, 0, 1, 0, 0}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(cce_block::fresh());
        for (uint32_t i = 0; i < 2; i++) {
            hw_mac_cce::hold_ole_busy(i, c.busy[i]);
            hw_mac_cce::hold_ppdu_end(i, c.end_held[i]);
        }
        const uint32_t mark = wlan_log_mem_written();
        whal_cce_stop_ppdu_recipe();
        EXPECT_EQ(writes_to(cce_block::kRecipe), u32s{15});
        auto l = wlan_test::logs_since(mark, "whal_cce_stop_ppdu_recipe :PDDU_END_INT Not received");
        ASSERT_EQ(l.size(), c.logged ? 1u : 0u);
        if (c.logged)
            EXPECT_EQ(l[0].args, c.args);
    }
}

}  // namespace
