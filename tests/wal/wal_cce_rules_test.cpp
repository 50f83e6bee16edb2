// The pdev's receive classification super rules, read back from the rule
// set the CCE model last committed: the default rule of the attach, the
// compilation of each match kind into rule words, sharing and release of
// hardware rules, full tables, replacement by request id, refusal of
// malformed requests and the quiesce around every change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hw/hw_mac_cce.h"
#include "hw/hw_model.h"
#include "tests/support/cce_block.h"
#include "tests/support/cce_request.h"
#include "tests/support/dev_reset_seen.h"
#include "tests/support/wal_rx_suspend_double.h"
#include "tests/support/wal_tx_abort_double.h"
#include "tests/support/whal_reset_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_cce_init.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_soc_dev_hw.h"
#include "whal/whal_dev.h"

using namespace wal_test;

namespace {

using cce_request::request;
using cce_request::spec;

// Fixture whose expectations mostly compare three views of one change: the pdev's super-rule table
// and rule bitmap, the rule set last committed to the CCE model, and the call counters of the
// transmit-abort and receive-suspend doubles.
class WalCceRules : public WalSocTest {
protected:
    void configure() override { ASSERT_TRUE(cce_block::fresh()); }
    void SetUp() override
    {
        WalSocTest::SetUp();
        // A fatal assertion inside the base SetUp only returns from that function, so without this
        // check the doubles would be scripted on top of a failed setup.
        if (HasFatalFailure())
            return;
        script(1, 1);
    }
    void TearDown() override
    {
        // A test may end with a failing script still in place, as the last row of the quiesce
        // table does with tx 0. Teardown therefore starts from doubles that report success again.
        script(1, 1);
        cce_block::leave();
        WalSocTest::TearDown();
    }
    // Sets the results that the next transmit abort and receive suspend report. Both structs are
    // replaced whole, so their call counters and last-module fields go back to zero too. Tests
    // that compare absolute call counts depend on this and call it right before the change they
    // measure.
    static void script(uint32_t tx, uint32_t rx)
    {
        *wal_tx_abort_script_get() = wal_tx_abort_script{tx, 0, 0, 0, 0, 0};
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{rx, 0, 0, 0, 0, 0, 0};
    }
    /* The committed, valid rules of a super rule's mask, lowest first. */
    static std::vector<hw_mac_cce::rule> committed_rules(const wal_cce_super_rule *r)
    {
        // A null super rule gives an empty list. The words come from the engine's active set and
        // not from the table entry, so a rule that was compiled but never committed would show up
        // as a mismatch. The order is that of the hardware rule numbers, which may differ from the
        // order of the specifications.
        std::vector<hw_mac_cce::rule> out;
        for (uint32_t n = 0; r != nullptr && n < WAL_CCE_HW_RULES; n++)
            if ((r->rule_mask >> n & 1u) != 0)
                out.push_back(hw_mac_cce::active(n));
        return out;
    }
    // The shift binds tighter than the mask, so this tests bit i. The index has to be below 32: a
    // failed add's -1 cast to unsigned would make the shift undefined, which is why callers assert
    // the index first.
    static bool group_committed(uint32_t i) { return (hw_mac_cce::active_groups() >> i & 1u) != 0; }
};

TEST_F(WalCceRules, TheAttachCommitsTheDefaultRuleAndSwitchesTheEngineOn)
{
    // A null owner selects the built-in owner, and the default rule is filed under request id 0. A
    // result of -1 means not found.
    const int32_t at = wal_cce_super_rule_find(nullptr, pdev, 0);
    ASSERT_GE(at, 0);
    const wal_cce_super_rule *r = wal_cce_super_rule_get(pdev, (uint32_t)at);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->owner, WAL_CCE_OWNER_BUILTIN);
    EXPECT_EQ(r->n_rules, 1u);
    /* One rule: the 0xAA match under a 16-bit mask, field 6 at offset
     * code 2. */
    EXPECT_EQ(committed_rules(r), (std::vector<hw_mac_cce::rule>{{0xFFFFAAAAu, 0x3002u, true}}));
    EXPECT_TRUE(group_committed((uint32_t)at));
    /* Its super-rule words: mask, priority, {ring 2, tag bits, request
     * word bits 8-15, destination 255}, tag, ids, rule count. */
    EXPECT_EQ(hw_mac_cce::active_super_rule((uint32_t)at),
              (hw_mac_cce::super_rule{1u, 0u, 2u, 0x00FF011Au, 0xDEAD0006u, 0x00FF0000u, 1u}));
    EXPECT_EQ(hw_model::peek(cce_block::kEnableWord), 0x2000000u);
    // Only bit 0 is looked at, so the other bits of the start word are free to hold anything.
    EXPECT_EQ(hw_model::peek(cce_block::kStart) & 1u, 1u);
    EXPECT_TRUE(wal_cce_present());
    EXPECT_EQ(wal_tx_abort_script_get()->abort_calls, 0u) << "the attach does not quiesce";
}

TEST_F(WalCceRules, EachKindCompilesIntoItsRuleWords)
{
    // The arguments of spec are kind, sub-kind, level, value and match bytes. In each expected
    // rule the first word holds the match and the second the field number from bit 11 up with the
    // offset code below it: field 6 at code 2 is 6 << 11 | 2 = 0x3002. Option 1 adds bit 2,
    // turning 0x5002 into 0x5006. Bytes are packed lowest first, so {1, 2, 3, 4, 5} becomes 0x0201
    // in the first rule and 0x050403 in the low three bytes of the second.
    struct {
        const char *what;
        wal_cce_spec s;
        uint32_t option;
        std::vector<hw_mac_cce::rule> rules;
    } cases[] = {
        {"kind 1", spec(1, 1, 1, 0, {0x05}), 0, {{0x07000005u, 0x380Bu, true}}},
        {"kind 2 value", spec(2, 1, 1, 0x1234), 0, {{0x1234u, 0x5800u, true}}},
        {"kind 9 as kind 2", spec(9, 2, 1, 0x99), 0, {{0x99u, 0x5800u, true}}},
        {"kind 4 level 1 value 6", spec(4, 1, 1, 6), 0, {{6u, 0xA802u, true}}},
        {"kind 5 level 1", spec(5, 1, 1, 17), 0, {{17u, 0x4802u, true}}},
        {"kind 4 level 2 sub-kind 1", spec(4, 1, 2, 0, {0x11, 0x22}), 0, {{0xFFFF2211u, 0x6802u, true}}},
        {"kind 4 level 2 sub-kind 2", spec(4, 2, 2, 0, {0x11, 0x22}), 0, {{0x2211u, 0x6802u, true}}},
        {"kind 4 level 3 sub-kind 3", spec(4, 3, 3), 0, {{0x00070000u, 0xA803u, true}}},
        {"kind 4 level 4", spec(4, 1, 4), 0, {{0u, 0x6000u, true}}},
        {"kind 5 level 4", spec(5, 1, 4), 0, {{0u, 0x6800u, true}}},
        {"kind 6 sub-kind 2 low level drops the value", spec(6, 2, 1, 53, {0x35}), 0, {{0x35u, 0x8002u, true}}},
        {"kind 7 sub-kind 1", spec(7, 1, 3, 80), 0, {{0xFFFF0050u, 0x7802u, true}}},
        {"kind 8 sub-kind 1", spec(8, 1, 3), 0, {{0xFFFF0014u, 0x7003u, true}}},
        {"kind 8 sub-kind 2 low level", spec(8, 2, 1), 0, {{0u, 0x7002u, true}}},
        {"kind 10", spec(10, 1, 1), 0, {{0xFFFF0000u, 0x7002u, true}}},
        {"kind 11", spec(11, 1, 1), 0, {{0u, 0xF80Au, true}}},
        {"kind 12 level 1", spec(12, 1, 1, 0x40), 0, {{0x00C30040u, 0xC802u, true}}},
        {"kind 12 level 2", spec(12, 1, 2, 0x40), 0, {{0xFFFF0040u, 0xC801u, true}}},
        {"kind 12 level 3", spec(12, 1, 3, 5), 0, {{0x07000005u, 0xC80Bu, true}}},
        {"kind 13", spec(13, 1, 1), 0, {{0xFFFF0000u, 0x5002u, true}}},
        {"option bit", spec(13, 1, 1), 1, {{0xFFFF0000u, 0x5006u, true}}},
        {"level 5 takes a second rule for the next bytes",
         spec(3, 1, 5, 0, {1, 2, 3, 4, 5}),
         0,
         {{0xFFFF0201u, 0x3002u, true}, {0x03050403u, 0x300Bu, true}}},
    };
    uint16_t id = 100;
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        cce_request::built b = request(id, {c.s}, c.option);
        const int32_t at = wal_cce_super_rule_add(pdev, b.get(), 0);
        // A fatal check, because the index is used below as a table index and a shift count.
        ASSERT_GE(at, 0);
        EXPECT_EQ(committed_rules(wal_cce_super_rule_get(pdev, (uint32_t)at)), c.rules);
        EXPECT_TRUE(group_committed((uint32_t)at));
        // Removing the super rule before the next row means that no row can share a rule with the
        // one before it or find its slot taken.
        EXPECT_EQ(wal_cce_super_rule_del(pdev, id), 0);
        EXPECT_FALSE(group_committed((uint32_t)at));
        id++;
    }
}

TEST_F(WalCceRules, MalformedRequestsAreRefusedAndChangeNothing)
{
    // One more specification than a request may carry, all of them identical. Equal matches share
    // one hardware rule, so this request could not run out of rules and its refusal has to come
    // from the count.
    std::vector<wal_cce_spec> too_many(WAL_CCE_SPECS_MAX + 1, spec(13, 1, 1));
    struct {
        const char *what;
        std::vector<wal_cce_spec> specs;
        bool null_specs;
    } cases[] = {
        {"kind 0", {spec(0, 1, 1)}, false},
        {"kind 14", {spec(14, 1, 1)}, false},
        {"sub-kind 0", {spec(13, 0, 1)}, false},
        {"sub-kind 5", {spec(13, 5, 1)}, false},
        {"kind 4 level 0", {spec(4, 1, 0)}, false},
        {"kind 12 level 4", {spec(12, 1, 4)}, false},
        {"a good specification before a bad one", {spec(2, 1, 1, 0x77), spec(0, 1, 1)}, false},
        {"too many specifications", too_many, false},
        {"no specification array", {spec(13, 1, 1)}, true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each row, so that one leaking row does not make the later ones fail as
        // well. The row with a good specification before a bad one matters most here: a rule may
        // already be taken when the second specification is refused.
        const uint32_t supers = wal_cce_super_rule_bitmap(pdev);
        const uint64_t rules = wal_cce_rule_bitmap(pdev);
        const uint32_t commits = hw_mac_cce::commits();
        cce_request::built b = request(9, c.specs);
        // A shallow copy whose specs pointer still refers to the storage behind b, so b has to
        // outlive it. Clearing the pointer in the copy keeps the specification count at one, which
        // gives a request that promises a specification and has no array.
        wal_cce_request req = *b.get();
        if (c.null_specs)
            req.specs = nullptr;
        EXPECT_EQ(wal_cce_super_rule_add(pdev, &req, 0), -1);
        EXPECT_EQ(wal_cce_super_rule_bitmap(pdev), supers);
        EXPECT_EQ(wal_cce_rule_bitmap(pdev), rules) << "the rules it took are released";
        EXPECT_EQ(hw_mac_cce::commits(), commits);
        // A refused request must not leave its id behind either, or a later removal by that id
        // would act on a half-built entry.
        EXPECT_EQ(wal_cce_super_rule_find(nullptr, pdev, 9), -1);
    }
    // A null request and a null pdev are refused with the same -1 as a malformed specification.
    EXPECT_EQ(wal_cce_super_rule_add(pdev, nullptr, 0), -1);
    EXPECT_EQ(wal_cce_super_rule_add(nullptr, request(9, {spec(13, 1, 1)}).get(), 0), -1);
}

TEST_F(WalCceRules, AFullSuperRuleTableRefusesTheNextAndItsLastSlotIsFoundAndRemoved)
{
    // The loop fills what the attach left free. With the default rule alone in the table, used is
    // 1 and 31 requests follow, with ids 200 to 230.
    const uint32_t used = (uint32_t)__builtin_popcount(wal_cce_super_rule_bitmap(pdev));
    uint16_t id = 200;
    int32_t last = -1;
    for (uint32_t i = used; i < WAL_CCE_SUPER_RULES; i++) {
        // Each value is different, so each request needs a hardware rule of its own. Even with the
        // table full that is about half of the 64 rules, so the refusal below comes from the
        // super-rule table and not from a lack of rules.
        cce_request::built b = request(id++, {spec(2, 1, 1, 0x100 + i)});
        last = wal_cce_super_rule_add(pdev, b.get(), 0);
        ASSERT_GE(last, 0);
    }
    EXPECT_EQ(wal_cce_super_rule_bitmap(pdev), 0xFFFFFFFFu);
    // Marks the log before the refused add, so that only the slot search of that one call is
    // counted.
    const uint32_t seq = wlan_log_mem_written();
    const uint64_t rules = wal_cce_rule_bitmap(pdev);
    EXPECT_EQ(wal_cce_super_rule_add(pdev, request(999, {spec(2, 1, 1, 0x999)}).get(), 0), -1);
    std::vector<wlan_log_mem_rec> pos = wal_test::logs_since(seq, "_wpm_cce_get_super_rule_free_slot: position:%d\n");
    ASSERT_EQ(pos.size(), 1u);
    // The search reports one past the last index, here 32, when no slot is free.
    EXPECT_EQ(pos[0].args[0], WAL_CCE_SUPER_RULES);
    EXPECT_EQ(wal_cce_rule_bitmap(pdev), rules);

    /* The last slot handed out is found and removed like any other. */
    ASSERT_EQ(last, (int32_t)WAL_CCE_SUPER_RULES - 1);
    // id was advanced past the last request in the loop, so id - 1 is the one that got the last
    // slot.
    EXPECT_EQ(wal_cce_super_rule_find(nullptr, pdev, id - 1), last);
    EXPECT_EQ(wal_cce_super_rule_del(pdev, id - 1), 0);
    EXPECT_FALSE(group_committed((uint32_t)last));
    // The request that was refused above now succeeds. It has to get this very index, since no
    // other slot is free.
    EXPECT_EQ(wal_cce_super_rule_add(pdev, request(999, {spec(2, 1, 1, 0x999)}).get(), 0), last);
}

TEST_F(WalCceRules, TooFewHardwareRulesFailTheAddAndReleaseWhatItTook)
{
    /* Sixteen distinct rules per request until fewer than sixteen are
     * left. */
    uint32_t value = 0x1000;
    // The counter is captured by reference and runs on across calls, so no value repeats in the
    // whole test. Without that, equal matches would share a rule and the arithmetic on free rules
    // below would no longer hold.
    auto distinct = [&](uint32_t n) {
        std::vector<wal_cce_spec> v;
        for (uint32_t i = 0; i < n; i++)
            v.push_back(spec(2, 1, 1, value++));
        return v;
    };
    uint16_t id = 300;
    // Leaves between 1 and 15 rules free. Starting with one rule in use, 63 are free, three
    // requests of sixteen take 48, and 15 remain. The next request of left + 1 is then at most
    // sixteen specifications, within the limit of a request, so only the shortage of rules can
    // refuse it.
    while (WAL_CCE_HW_RULES - (uint32_t)__builtin_popcountll(wal_cce_rule_bitmap(pdev)) >= WAL_CCE_SPECS_MAX)
        ASSERT_GE(wal_cce_super_rule_add(pdev, request(id++, distinct(WAL_CCE_SPECS_MAX)).get(), 0), 0);
    const uint32_t left = WAL_CCE_HW_RULES - (uint32_t)__builtin_popcountll(wal_cce_rule_bitmap(pdev));
    // With no rule left the add below would fail on its first specification and would not show
    // that rules already taken are given back.
    ASSERT_GT(left, 0u);
    const uint64_t rules = wal_cce_rule_bitmap(pdev);
    const uint32_t supers = wal_cce_super_rule_bitmap(pdev);
    EXPECT_EQ(wal_cce_super_rule_add(pdev, request(id, distinct(left + 1)).get(), 0), -1);
    EXPECT_EQ(wal_cce_rule_bitmap(pdev), rules);
    EXPECT_EQ(wal_cce_super_rule_bitmap(pdev), supers);
    EXPECT_EQ(wal_cce_super_rule_find(nullptr, pdev, id), -1);
    // The same id with exactly as many rules as are free fits, which shows that the failed attempt
    // kept none of them. The bitmap then has all 64 bits set.
    const int32_t at = wal_cce_super_rule_add(pdev, request(id, distinct(left)).get(), 0);
    ASSERT_GE(at, 0);
    EXPECT_EQ(wal_cce_rule_bitmap(pdev), ~0ull);
    EXPECT_EQ(committed_rules(wal_cce_super_rule_get(pdev, (uint32_t)at)).size(), left);
}

TEST_F(WalCceRules, IdenticalMatchesShareOneRuleUntilTheLastUserGoes)
{
    // Both requests contain the same kind 7 match, and the second adds a kind 11 match of its own.
    // Sharing is decided by the match, not by the request id.
    const int32_t a = wal_cce_super_rule_add(pdev, request(20, {spec(7, 1, 3, 443)}).get(), 0);
    const int32_t b = wal_cce_super_rule_add(pdev, request(21, {spec(7, 1, 3, 443), spec(11, 1, 1)}).get(), 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const uint64_t shared = wal_cce_super_rule_get(pdev, (uint32_t)a)->rule_mask;
    // Exactly one bit is required here, both to prove that one rule was taken and because counting
    // trailing zeros is undefined for a zero mask.
    ASSERT_EQ(__builtin_popcountll(shared), 1);
    EXPECT_EQ(wal_cce_super_rule_get(pdev, (uint32_t)b)->rule_mask & shared, shared);
    const uint32_t n = (uint32_t)__builtin_ctzll(shared);
    // The usage word has one bit for each super rule index that refers to the hardware rule. The
    // rule may leave the engine only when this word reaches zero.
    EXPECT_EQ(wal_cce_rule_usage(pdev, n), 1u << a | 1u << b);

    EXPECT_EQ(wal_cce_super_rule_del(pdev, 20), 0);
    EXPECT_TRUE(hw_mac_cce::active(n).valid) << "still used by the second";
    EXPECT_EQ(wal_cce_rule_usage(pdev, n), 1u << b);
    EXPECT_FALSE(group_committed((uint32_t)a));
    EXPECT_TRUE(group_committed((uint32_t)b));

    EXPECT_EQ(wal_cce_super_rule_del(pdev, 21), 0);
    // The whole rule is compared with an empty one, so the match words have to be cleared as well
    // as the valid flag.
    EXPECT_EQ(hw_mac_cce::active(n), hw_mac_cce::rule{}) << "the last user takes it out of the engine";
    EXPECT_EQ(wal_cce_rule_bitmap(pdev) & shared, 0u);
}

TEST_F(WalCceRules, AnUnknownRequestIdRemovesNothingAndAKnownOneIsReplaced)
{
    const uint32_t commits = hw_mac_cce::commits();
    const uint32_t supers = wal_cce_super_rule_bitmap(pdev);
    // An unknown id is settled by the lookup alone: nothing is committed, the table stays as it
    // was and traffic is not stopped for it.
    EXPECT_EQ(wal_cce_super_rule_del(pdev, 4242), -1);
    EXPECT_EQ(hw_mac_cce::commits(), commits);
    EXPECT_EQ(wal_cce_super_rule_bitmap(pdev), supers);
    EXPECT_EQ(wal_tx_abort_script_get()->abort_calls, 0u);

    const int32_t first = wal_cce_super_rule_add(pdev, request(30, {spec(6, 1, 3, 53)}).get(), 0);
    ASSERT_GE(first, 0);
    const uint64_t old_rules = wal_cce_super_rule_get(pdev, (uint32_t)first)->rule_mask;
    // The same id with another value replaces the first request: 67 is 0x43, hence the low half of
    // 0xFFFF0043 below. The table grows by one entry over both adds, not by two.
    const int32_t second = wal_cce_super_rule_add(pdev, request(30, {spec(6, 1, 3, 67)}).get(), 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(wal_cce_super_rule_find(nullptr, pdev, 30), second);
    EXPECT_EQ(__builtin_popcount(wal_cce_super_rule_bitmap(pdev)), __builtin_popcount(supers) + 1);
    EXPECT_EQ(committed_rules(wal_cce_super_rule_get(pdev, (uint32_t)second)),
              (std::vector<hw_mac_cce::rule>{{0xFFFF0043u, 0x8002u, true}}));
    // The replacement may be given the very hardware rule that the old one released. That rule is
    // then valid with the new words, so the old number can be checked for absence only when the
    // two masks do not overlap.
    if ((wal_cce_super_rule_get(pdev, (uint32_t)second)->rule_mask & old_rules) == 0) {
        const uint32_t n = (uint32_t)__builtin_ctzll(old_rules);
        EXPECT_FALSE(hw_mac_cce::active(n).valid) << "the replaced rule left the engine";
    }
    /* A vdev's rule with the same id is another owner's. */
    EXPECT_EQ(wal_cce_super_rule_find(nullptr, pdev, 31), -1);
}

TEST_F(WalCceRules, AnOwnersRemovalTakesExactlyItsSuperRulesUnderOneQuiesce)
{
    // These vdevs are bare structs with just an id and a pdev. Ownership goes by the vdev id, so
    // the same request id 80 can exist once for each owner.
    wal_vdev owner{};
    owner.vdev_id = 5;
    owner.pdev = pdev;
    wal_vdev other{};
    other.vdev_id = 6;
    other.pdev = pdev;
    /* The owner's two super rules; the other vdev and the built-in owner
     * each have one under the same request id, and one of the owner's
     * rules is shared with the other vdev's. */
    const int32_t a = wal_cce_super_rule_add_owned(&owner, request(80, {spec(7, 1, 3, 443), spec(13, 1, 1)}).get(), 1);
    const int32_t b = wal_cce_super_rule_add_owned(&owner, request(81, {spec(2, 1, 1, 0x4321)}).get(), 1);
    const int32_t theirs = wal_cce_super_rule_add_owned(&other, request(80, {spec(7, 1, 3, 443)}).get(), 1);
    const int32_t builtin = wal_cce_super_rule_add(pdev, request(80, {spec(10, 1, 1)}).get(), 1);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(theirs, 0);
    ASSERT_GE(builtin, 0);
    const uint64_t shared = wal_cce_super_rule_get(pdev, (uint32_t)theirs)->rule_mask;
    // The rules that must disappear with the owner: everything its two super rules use, less the
    // one the other vdev also refers to.
    const uint64_t only_owner =
        (wal_cce_super_rule_get(pdev, (uint32_t)a)->rule_mask | wal_cce_super_rule_get(pdev, (uint32_t)b)->rule_mask) &
        ~shared;
    // Checks the setup itself. If the match were not shared, the later check that the rule
    // survives would prove nothing about counting users.
    ASSERT_EQ(wal_cce_super_rule_get(pdev, (uint32_t)a)->rule_mask & shared, shared);
    ASSERT_NE(only_owner, 0u);
    const uint32_t supers = wal_cce_super_rule_bitmap(pdev);

    wal_vdev none{};
    none.vdev_id = 9;
    none.pdev = pdev;
    // The order of the rows matters: the last one repeats the removal after the owner's entries
    // are gone and must behave like the first, where there was nothing to remove.
    const struct {
        const char *what;
        wal_vdev *who;
        uint32_t gone;
    } cases[] = {
        {"an owner without super rules", &none, 0},
        {"the owner", &owner, 1u << a | 1u << b},
        {"the owner again", &owner, 0},
    };
    uint32_t expect = supers;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        script(1, 1);
        // A marker for the quiesce: it clears the pending word, so the value 3 survives exactly
        // when no quiesce ran.
        hw_model::poke(cce_block::kPending, 0x3u);
        const uint32_t commits = hw_mac_cce::commits();
        wal_cce_super_rules_del_owner(c.who);
        expect &= ~c.gone;
        EXPECT_EQ(wal_cce_super_rule_bitmap(pdev), expect);
        // The doubles are called once for each pdev in a quiesce. The owner has two super rules,
        // so a quiesce for each of them would double this count.
        const uint32_t quiesces = c.gone != 0 ? wal_soc_pdev_count() : 0u;
        EXPECT_EQ(wal_tx_abort_script_get()->abort_calls, quiesces) << "one quiesce for all of them";
        EXPECT_EQ(wal_rx_suspend_script_get()->suspend_calls, quiesces);
        if (c.gone != 0) {
            EXPECT_EQ(wal_tx_abort_script_get()->last_abort_module, 24u);
            EXPECT_EQ(wal_rx_suspend_script_get()->resume_calls, quiesces);
            EXPECT_EQ(hw_model::peek(cce_block::kPending), 0u);
        } else {
            EXPECT_EQ(hw_mac_cce::commits(), commits) << "nothing reaches the engine";
            EXPECT_EQ(hw_model::peek(cce_block::kPending), 0x3u);
        }
    }
    EXPECT_EQ(wal_cce_super_rule_find(&owner, pdev, 80), -1);
    EXPECT_EQ(wal_cce_super_rule_find(&owner, pdev, 81), -1);
    EXPECT_EQ(wal_cce_super_rule_find(&other, pdev, 80), theirs);
    EXPECT_EQ(wal_cce_super_rule_find(nullptr, pdev, 80), builtin);
    EXPECT_FALSE(group_committed((uint32_t)a));
    EXPECT_FALSE(group_committed((uint32_t)b));
    EXPECT_TRUE(group_committed((uint32_t)theirs));
    EXPECT_TRUE(group_committed((uint32_t)builtin));
    // Walks the hardware rules to check the two masks separately: the shared rule stays with the
    // other vdev as its only user, and the owner's own rules are both invalid in the engine and
    // free in the bitmap.
    for (uint32_t n = 0; n < WAL_CCE_HW_RULES; n++) {
        if ((shared >> n & 1u) != 0) {
            EXPECT_TRUE(hw_mac_cce::active(n).valid) << "the other vdev still uses rule " << n;
            EXPECT_EQ(wal_cce_rule_usage(pdev, n), 1u << theirs);
        }
        if ((only_owner >> n & 1u) != 0) {
            EXPECT_FALSE(hw_mac_cce::active(n).valid) << n;
            EXPECT_EQ(wal_cce_rule_bitmap(pdev) >> n & 1u, 0u) << n;
        }
    }
    // In the lookups a null owner stands for the built-in one, but here it removes nothing, so the
    // default rule and the built-in request 80 stay.
    wal_cce_super_rules_del_owner(nullptr);
    EXPECT_EQ(wal_cce_super_rule_bitmap(pdev), expect);
}

TEST_F(WalCceRules, EveryChangeQuiescesEachPdevAndClearsThePendingWord)
{
    // Receive results 1 and 2 both count as stopped. Result 7 leads to a reset with flags 2, while
    // another receive failure or a failed transmit abort leads to flags 10 and cause 2.
    struct {
        const char *what;
        uint32_t tx, rx;
        bool reset;
        uint32_t flags, cause;
        bool phy; /* the PHY is reset too (flags 10 reset the MAC alone) */
    } cases[] = {
        {"both stop", 1, 1, false, 0, 0, false},
        {"receive not running", 1, 2, false, 0, 0, false},
        {"phy does not go off", 1, 7, true, 2, 0x800002, true},
        {"another receive failure", 1, 3, true, 10, 2, false},
        {"transmit abort fails", 0, 1, true, 10, 2, false},
    };
    /* The PHY behind the MAC is up: each reset writes its PHY reset line. */
    const dev_reset_seen::phy_up up(pdev->whal->phy_ctx);
    ASSERT_TRUE(up.up());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The first pass adds request 50 and the second deletes it, so each row covers both kinds
        // of change and leaves the table as it found it for the next row.
        for (int del = 0; del < 2; del++) {
            script(c.tx, c.rx);
            hw_model::poke(cce_block::kPending, 0x5u);
            // The reset count runs on across rows and is not cleared by the script, so it is
            // compared as a difference. Both marks have to be taken before the change.
            const uint32_t resets = whal_reset_last()->count;
            const uint32_t seq = dev_reset_seen::mark();
            if (del == 0)
                ASSERT_GE(wal_cce_super_rule_add(pdev, request(50, {spec(13, 1, 1)}).get(), 0), 0);
            else
                ASSERT_EQ(wal_cce_super_rule_del(pdev, 50), 0);
            const wal_tx_abort_script *tx = wal_tx_abort_script_get();
            const wal_rx_suspend_script *rx = wal_rx_suspend_script_get();
            // These counts are the same in each row. A failed abort does not skip the receive
            // suspend, and a reset does not replace the resume, so neither direction is left
            // stopped after an error.
            EXPECT_EQ(tx->abort_calls, wal_soc_pdev_count());
            EXPECT_EQ(tx->last_abort_module, 24u);
            EXPECT_EQ(rx->suspend_calls, wal_soc_pdev_count());
            EXPECT_EQ(rx->last_suspend_module, 24u);
            EXPECT_EQ(rx->resume_calls, wal_soc_pdev_count());
            EXPECT_EQ(tx->resume_calls, wal_soc_pdev_count());
            EXPECT_EQ(hw_model::peek(cce_block::kPending), 0u);
            /* Each pdev's MAC reset with the flags and cause, and with
             * flags 2 its PHY's with the cause and reason 79. */
            EXPECT_EQ(whal_reset_last()->count, resets + (c.reset ? wal_soc_pdev_count() : 0u));
            if (c.reset) {
                EXPECT_EQ(whal_reset_last()->flags, c.flags);
                EXPECT_EQ(whal_reset_last()->cause, c.cause);
            }
            // Without a PHY reset the expected list has zero entries, so this also proves that
            // rows with flags 10 or no reset at all leave the PHY alone.
            EXPECT_EQ(dev_reset_seen::since(seq),
                      std::vector<dev_reset_seen::phy_reset>(c.phy ? wal_soc_pdev_count() : 0u, {c.cause, 79u}));
        }
    }
}

}  // namespace

namespace {

TEST_F(WalCceRules, AnotherMacsRulesStayInItsContextAndLeaveMacZerosEngineAlone)
{
    /* A second pdev on MAC 1 beside the attached one. */
    whal_dev mac1{};
    mac1.mac_id = 1;
    wal_pdev second{};
    second.mac_id = 1;
    second.whal = &mac1;
    // Gives the second pdev a context with its own table and its own default rule under request id
    // 0, the same id that MAC 0 uses.
    wal_cce_init(&second);
    ASSERT_NE(second.cce_ctx, nullptr);
    ASSERT_NE(wal_cce_super_rule_find(nullptr, &second, 0), -1) << "its own default rule";

    // Snapshot of all hardware rules and not only the valid ones, so that a write to an unused
    // rule would be noticed too.
    std::vector<hw_mac_cce::rule> before;
    for (uint32_t n = 0; n < WAL_CCE_HW_RULES; n++)
        before.push_back(hw_mac_cce::active(n));
    const uint32_t groups = hw_mac_cce::active_groups();
    const hw_mac_cce::super_rule first = hw_mac_cce::active_super_rule(0);

    const int32_t at = wal_cce_super_rule_add(&second, request(60, {spec(2, 1, 1, 0xBEEF)}).get(), 1);
    ASSERT_GE(at, 0);
    // Removes the second pdev's default rule. Request ids are looked up within one pdev's context,
    // so MAC 0's entry with the same id must survive.
    EXPECT_EQ(wal_cce_super_rule_del(&second, 0), 0);
    std::vector<hw_mac_cce::rule> after;
    for (uint32_t n = 0; n < WAL_CCE_HW_RULES; n++)
        after.push_back(hw_mac_cce::active(n));
    EXPECT_EQ(after, before);
    EXPECT_EQ(hw_mac_cce::active_groups(), groups);
    EXPECT_EQ(hw_mac_cce::active_super_rule(0), first);
    EXPECT_NE(wal_cce_super_rule_find(nullptr, pdev, 0), -1) << "MAC 0's default rule stays";
}

TEST_F(WalCceRules, AVdevsSuperRuleMovesToAnotherMacsContextAndBackOntoTheEngine)
{
    whal_dev mac1{};
    mac1.mac_id = 1;
    wal_pdev second{};
    second.mac_id = 1;
    second.whal = &mac1;
    wal_cce_init(&second);
    ASSERT_NE(second.cce_ctx, nullptr);
    wal_vdev owner{};
    owner.vdev_id = 5;
    owner.pdev = pdev;
    wal_vdev other{};
    other.vdev_id = 6;
    other.pdev = pdev;
    // The 0xBEEF match will be shared with the other vdev, while the kind 11 match belongs to this
    // super rule alone. The trailing arguments are option 1, destination 4, ring 1 and tag 0x77,
    // values that can be recognized after the move.
    const int32_t at = wal_cce_super_rule_add_owned(
        &owner, request(70, {spec(2, 1, 1, 0xBEEF), spec(11, 1, 1)}, 1, 4, 1, 0x77).get(), 1);
    const int32_t theirs = wal_cce_super_rule_add_owned(&other, request(71, {spec(2, 1, 1, 0xBEEF)}, 1).get(), 1);
    ASSERT_GE(at, 0);
    ASSERT_GE(theirs, 0);
    // A copy and not a pointer, because the move releases the table entry and the old rule mask is
    // still needed afterwards. The committed words are read here for the same reason.
    const wal_cce_super_rule before = *wal_cce_super_rule_get(pdev, (uint32_t)at);
    const std::vector<hw_mac_cce::rule> rules = committed_rules(&before);
    const hw_mac_cce::super_rule words = hw_mac_cce::active_super_rule((uint32_t)at);
    const uint32_t quiesces = wal_tx_abort_script_get()->abort_calls;

    /* Refused: nothing moves. */
    struct {
        const char *what;
        wal_vdev *owner;
        wal_pdev *from, *to;
        uint32_t index;
    } refused[] = {{"the same pdev", &owner, pdev, pdev, (uint32_t)at},
                   {"another owner's super rule", &owner, pdev, &second, (uint32_t)theirs},
                   {"a free index", &owner, pdev, &second, 30},
                   {"an index past the table", &owner, pdev, &second, WAL_CCE_SUPER_RULES},
                   {"no owner", nullptr, pdev, &second, (uint32_t)at},
                   {"a pdev without context", &owner, pdev, nullptr, (uint32_t)at}};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wal_cce_super_rule_migrate(c.owner, c.from, c.to, c.index), -1);
        // A refusal has to leave the entry at its source and must not leave a copy at the target.
        EXPECT_EQ(wal_cce_super_rule_find(&owner, pdev, 70), at);
        EXPECT_EQ(wal_cce_super_rule_find(&owner, &second, 70), -1);
    }

    /* To MAC 1: MAC 0's engine releases the group and the rule only this
     * super rule used; the one shared with the other vdev stays valid. */
    const int32_t moved = wal_cce_super_rule_migrate(&owner, pdev, &second, (uint32_t)at);
    EXPECT_EQ(moved, at) << "its number is free on MAC 1";
    EXPECT_EQ(wal_cce_super_rule_find(&owner, pdev, 70), -1);
    EXPECT_FALSE(group_committed((uint32_t)at));
    // Counts how many of the two rules used before the move are still valid on MAC 0. The kind 11
    // rule lost its only user and the 0xBEEF rule still has the other vdev, which leaves 1.
    uint32_t valid = 0;
    for (uint32_t n = 0; n < WAL_CCE_HW_RULES; n++)
        if ((before.rule_mask >> n & 1u) != 0)
            valid += hw_mac_cce::active(n).valid ? 1u : 0u;
    EXPECT_EQ(valid, 1u);
    const wal_cce_super_rule *there = wal_cce_super_rule_get(&second, (uint32_t)moved);
    ASSERT_NE(there, nullptr);
    EXPECT_EQ(there->owner, 5u);
    EXPECT_EQ(there->req_id, 70u);
    EXPECT_EQ(there->n_rules, 2u);
    EXPECT_EQ(there->dest, 4u);
    EXPECT_EQ(there->ring, 1u);
    EXPECT_EQ(there->tag, 0x77u);
    EXPECT_EQ(there->option, before.option);

    /* And back: MAC 0's classification has it as before. */
    owner.pdev = &second;
    EXPECT_EQ(wal_cce_super_rule_migrate(&owner, &second, pdev, (uint32_t)moved), at);
    EXPECT_EQ(wal_cce_super_rule_find(&owner, &second, 70), -1);
    const wal_cce_super_rule *back = wal_cce_super_rule_get(pdev, (uint32_t)at);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(committed_rules(back), rules);
    EXPECT_TRUE(group_committed((uint32_t)at));
    // The first of these words is the rule mask, so equality also requires that the super rule got
    // back the same hardware rule numbers and not merely equal matches.
    EXPECT_EQ(hw_mac_cce::active_super_rule((uint32_t)at), words);
    EXPECT_EQ(wal_tx_abort_script_get()->abort_calls, quiesces) << "the migration holds the MACs itself";
}

}  // namespace
