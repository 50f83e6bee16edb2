/*
 * The channel centre-frequency tables (against the IEEE 802.11 channel
 * sets and the exceptions the firmware keeps), the phy-mode lookup, and
 * the transmit credit tree as a table of scenarios (reserve grants, the
 * parent walk, the root and level caps, the batch pre-grant, the cap
 * entries and refused indexes).
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/wal/wal_test_env.h"
#include "wal/wal_channel_change_hw.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tx_credit.h"

namespace {

/* ---- centre frequencies ------------------------------------------------------------------- */

uint32_t ch5(uint32_t ch) { return 5000 + 5 * ch; }
// 6 GHz numbering starts from 5950 MHz, so channel 1 is 5955 and the 80 MHz centre 7 is 5985.
uint32_t ch6(uint32_t ch) { return 5950 + 5 * ch; }

/* Every primary of a channel of width w MHz centred on c maps to c. */
void expect_set(uint32_t (*fn)(uint32_t), uint32_t c, uint32_t w)
{
    // Primaries are 20 MHz wide, so the first centre sits 10 MHz above the lower edge. For 80 MHz
    // at 5210 the loop visits 5180, 5200, 5220 and 5240.
    for (uint32_t p = c - w / 2 + 10; p < c + w / 2; p += 20)
        EXPECT_EQ(fn(p), c) << "primary " << p << " of the " << w << " MHz channel at " << c;
}

TEST(WalChanTables, EightyMhzMatchesTheChannelSets)
{
    for (uint32_t c : {42u, 58u, 106u, 122u, 138u, 155u, 171u})
        expect_set(wal_chan_center_freq_80, ch5(c), 80);
    // The loop ends at 215 (7025 MHz) because the next centre, 231 (7105 MHz), is only partly in
    // the table: its primary 7115 maps but 7135 gives 0, so expect_set would fail on it.
    for (uint32_t c = 7; c <= 215; c += 16)
        expect_set(wal_chan_center_freq_80, ch6(c), 80);
    EXPECT_EQ(wal_chan_center_freq_80(5180), 5210u);
    EXPECT_EQ(wal_chan_center_freq_80(5240), 5210u);
    EXPECT_EQ(wal_chan_center_freq_80(5745), 5775u);
    EXPECT_EQ(wal_chan_center_freq_80(5955), 5985u);
    EXPECT_EQ(wal_chan_center_freq_80(5845), 5855u);
    /* The last, partial block of the table. */
    EXPECT_EQ(wal_chan_center_freq_80(7115), 7105u);
    EXPECT_EQ(wal_chan_center_freq_80(7135), 0u);
}

TEST(WalChanTables, OneSixtyMhzMatchesTheChannelSetsWithItsExceptions)
{
    for (uint32_t c : {50u, 114u})
        expect_set(wal_chan_center_freq_160, ch5(c), 160);
    for (uint32_t c = 15; c <= 207; c += 32)
        expect_set(wal_chan_center_freq_160, ch6(c), 160);
    EXPECT_EQ(wal_chan_center_freq_160(5180), 5250u);
    // An answer equal to the input differs from 0: 5660, 5720 and 7115 are known but have no
    // offset to a wider centre, while 5745 is not known at all.
    EXPECT_EQ(wal_chan_center_freq_160(5660), 5660u) << "in the table with offset 0";
    EXPECT_EQ(wal_chan_center_freq_160(5720), 5720u);
    EXPECT_EQ(wal_chan_center_freq_160(7115), 7115u);
    EXPECT_EQ(wal_chan_center_freq_160(5745), 0u) << "not in the table";
}

TEST(WalChanTables, FortyMhzMatchesTheChannelSetsWithItsExceptions)
{
    for (uint32_t c : {38u, 46u, 54u, 62u, 102u, 110u, 118u, 126u, 134u, 142u, 151u, 159u})
        expect_set(wal_chan_center_freq_40, ch5(c), 40);
    for (uint32_t c = 3; c <= 227; c += 8)
        expect_set(wal_chan_center_freq_40, ch6(c), 40);
    EXPECT_EQ(wal_chan_center_freq_40(5825), 5835u);
    // 5845 would be the upper half of a pair centred on 5835, yet it takes 10 MHz up like 5825
    // does. These primaries therefore can't go through expect_set, which needs both halves to
    // share one centre.
    EXPECT_EQ(wal_chan_center_freq_40(5845), 5855u) << "upper primaries all take the channel above";
    EXPECT_EQ(wal_chan_center_freq_40(5885), 5895u);
    // 5190 is itself a 40 MHz centre and not a primary. The 40 MHz lookup hands back what it
    // doesn't know, where the 80 and 160 MHz ones answer 0.
    EXPECT_EQ(wal_chan_center_freq_40(5190), 5190u) << "unknown: itself";
    EXPECT_EQ(wal_chan_center_freq_40(0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST(WalChanTables, UnknownFrequenciesGiveZeroOrThemselves)
{
    // 5865 is the odd one out: it is a primary of the 80 MHz channel at 5855 but has no 160 MHz
    // entry. 5181 shows that a frequency must match exactly and isn't rounded to the nearest
    // primary.
    for (uint32_t mhz : {0u, 2412u, 5170u, 5181u, 5340u, 5865u, 7135u, 0xFFFFFFFFu}) {
        EXPECT_EQ(wal_chan_center_freq_80(mhz), mhz == 5865u ? 5855u : 0u) << mhz;
        EXPECT_EQ(wal_chan_center_freq_160(mhz), 0u) << mhz;
    }
}

TEST(WalChanTables, TwoGhzFortyMhz)
{
    // The centre lies 10 MHz above the primary up to 2457. From 2462 on, and for a value off the
    // channel grid such as 2413, the input comes back unchanged.
    const struct {
        uint32_t mhz, centre;
    } cases[] = {{2412, 2422}, {2442, 2452}, {2457, 2467}, {2462, 2462}, {2484, 2484}, {2413, 2413}, {0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(wal_chan_center_freq_40_2g(c.mhz), c.centre) << c.mhz;
}

TEST(WalChanTables, PhyModeLookup)
{
    // 33 is the answer when nothing matches, be it the pair of arguments, values far out of range
    // or a null channel. The same pair (4, 3) gives 23 or 18 depending on the band, which is taken
    // from mhz alone.
    wal_channel g2{};
    g2.mhz = 2437;
    wal_channel g5{};
    g5.mhz = 5180;
    wal_channel g6{};
    g6.mhz = 5955;
    wal_channel edge{};
    edge.mhz = 2999;
    EXPECT_EQ(wal_phy_mode_lookup(&g2, 4, 3), 23u);
    EXPECT_EQ(wal_phy_mode_lookup(&g5, 2, 3), 33u);
    EXPECT_EQ(wal_phy_mode_lookup(&g5, 4, 3), 18u);
    EXPECT_EQ(wal_phy_mode_lookup(&g6, 4, 3), 18u) << "5955 MHz counts as 5/6 GHz";
    EXPECT_EQ(wal_phy_mode_lookup(&edge, 4, 3), 23u) << "2999 MHz is still 2.4 GHz";
    for (const wal_channel *c : {&g2, &g5}) {
        EXPECT_EQ(wal_phy_mode_lookup(c, 6, 1), 33u);
        EXPECT_EQ(wal_phy_mode_lookup(c, 1, 5), 33u);
        EXPECT_EQ(wal_phy_mode_lookup(c, 0xFFFFFFFFu, 0xFFFFFFFFu), 33u);
    }
    EXPECT_EQ(wal_phy_mode_lookup(nullptr, 4, 3), 33u);
}

/* ---- credit tree ---------------------------------------------------------------------------- */

class WalCredit : public ::testing::Test {
protected:
    wal_credit_ctx ctx{};
    // wal_dbg_word is global and outlives the fixture, so a test that flips its bits would
    // otherwise affect the tests after it.
    uint32_t saved_dbg = 0;
    void SetUp() override
    {
        wal_test::arenas_install();
        saved_dbg = wal_dbg_word;
        wal_credit_tree_init(&ctx);
    }
    void TearDown() override { wal_dbg_word = saved_dbg; }
    // Parent 0 means no parent, and the first such node becomes the root. The check is an EXPECT
    // because gtest's ASSERT macros can't be used in a function that returns a value.
    uint8_t node(uint16_t reserve, uint16_t limit, uint8_t prio, uint8_t parent)
    {
        uint8_t i = 0xEE;
        EXPECT_EQ(wal_credit_node_alloc(&ctx, reserve, limit, prio, parent, &i), WAL_CREDIT_OK);
        return i;
    }
    // Gives direct access to a node, so tests can set used without going through a request. The
    // index isn't checked.
    wal_credit_node &n(uint8_t i) { return ctx.nodes[i]; }
};

TEST_F(WalCredit, NodeZeroIsNeverHandedOutAndTheTwentiethGivesZero)
{
    std::vector<uint8_t> got;
    for (uint32_t k = 0; k < WAL_CREDIT_NODES - 1; k++)
        got.push_back(node(1, 2, 0, 0));
    for (uint32_t k = 0; k < got.size(); k++)
        EXPECT_EQ(got[k], k + 1);
    // Preset to a non-zero value to prove that a failed allocation writes 0 to the index and
    // doesn't just leave it alone.
    uint8_t i = 0xEE;
    EXPECT_EQ(wal_credit_node_alloc(&ctx, 1, 2, 0, 0, &i), WAL_CREDIT_ENOMEM);
    EXPECT_EQ(i, 0u);
    EXPECT_EQ(ctx.root, 1u) << "the first parentless node is the root";
}

TEST_F(WalCredit, RootAndParents)
{
    // Added before there is a root, to show that the entry is lost when the root is made. Caps
    // have to be added after the root.
    wal_credit_cap_add(&ctx, 5);
    const uint8_t child = node(1, 2, 0, 0);
    EXPECT_EQ(ctx.root, child);
    EXPECT_EQ(ctx.num_caps, 0u) << "becoming root clears the caps";
    const uint8_t other = node(1, 2, 0, 0);
    EXPECT_EQ(ctx.root, child) << "only the first parentless node";
    uint8_t i = 0xEE;
    EXPECT_EQ(wal_credit_node_alloc(&ctx, 1, 2, 0, 17, &i), WAL_CREDIT_EINVAL) << "parent not in use";
    EXPECT_EQ(wal_credit_node_alloc(&ctx, 1, 2, 0, 200, &i), WAL_CREDIT_EINVAL);
    EXPECT_EQ(i, 0u);
    EXPECT_EQ(node(1, 2, 0, other), 3u) << "a refused allocation takes no node";
}

/* One scenario: root, parent (a child of the root; none when its limit is
 * 0) and node (a child of the parent, or of the root) as {reserve, limit,
 * used}; the node's priority and the cap entries; the request's answer,
 * the node's and the root's used counts afterwards and the node's
 * pre-grant. */
struct counts {
    uint16_t reserve, limit, used;
};
struct scenario {
    const char *name;
    counts root, par, node;
    uint8_t prio;
    std::vector<wal_credit_cap> caps;
    uint32_t answer;
    uint16_t node_after, root_after;
    // Frames booked beyond the one the request itself used: a booking of 4 leaves 3. A refused
    // request leaves 0 here.
    uint8_t pregrant;
};

TEST_F(WalCredit, RequestScenarios)
{
    // Below its reserve a node gets the smallest of its missing reserve, the batch of 10 and what
    // the root has left: reserve 8 with the root at 10 of 12 books 2. At its reserve it draws on
    // the parent's spare: 7 - 2 = 5, taking the node from 4 to 9. A cap entry binds priorities
    // below its level: cap 8 with the root at 5 leaves 3 for priority 0, while priority 1 still
    // gets 10.
    const scenario cases[] = {
        {"below reserve: batch books 4", {100, 1000, 0}, {0, 100, 0}, {4, 50, 0}, 0, {}, 1, 4, 4, 3},
        {"below reserve, parent at its limit", {100, 1000, 0}, {5, 5, 5}, {4, 50, 0}, 0, {}, 1, 4, 4, 3},
        {"below reserve, capped by the root", {10, 12, 10}, {0, 0, 0}, {8, 50, 0}, 0, {}, 1, 2, 12, 1},
        {"at reserve, parent at its limit", {100, 1000, 0}, {5, 5, 5}, {4, 50, 4}, 0, {}, 0, 4, 0, 0},
        {"at reserve, parent's spare reserve", {100, 1000, 0}, {7, 20, 2}, {4, 50, 4}, 0, {}, 1, 9, 5, 4},
        {"at its limit", {100, 1000, 0}, {7, 20, 2}, {4, 4, 4}, 0, {}, 0, 4, 0, 0},
        {"stop at the root: its limit", {100, 30, 20}, {0, 0, 0}, {0, 50, 0}, 0, {}, 1, 10, 30, 9},
        {"cap above the priority", {100, 1000, 5}, {0, 0, 0}, {0, 50, 0}, 0, {{1, 0, 8}}, 1, 3, 8, 2},
        {"cap at the priority", {100, 1000, 5}, {0, 0, 0}, {0, 50, 0}, 1, {{1, 0, 8}}, 1, 10, 15, 9},
        {"cap not above the root's used", {100, 1000, 8}, {0, 0, 0}, {0, 50, 0}, 0, {{2, 0, 8}}, 0, 0, 8, 0},
        {"walk to a root above its reserve", {10, 1000, 20}, {0, 100, 5}, {0, 50, 0}, 0, {}, 0, 0, 20, 0},
        {"batch 10, grant 20", {100, 1000, 0}, {0, 100, 0}, {20, 50, 0}, 0, {}, 1, 10, 10, 9},
    };
    for (const scenario &s : cases) {
        SCOPED_TRACE(s.name);
        // Starts each scenario from an empty tree, so that the first node made below becomes the
        // root again.
        wal_credit_tree_init(&ctx);
        const uint8_t root = node(s.root.reserve, s.root.limit, 0, 0);
        // Set by hand, so the counts need not add up along the tree: a leaf may hold 4 while its
        // root shows 0.
        n(root).used = s.root.used;
        const bool has_parent = s.par.limit != 0;
        uint8_t up = root;
        uint8_t par = 0;
        if (has_parent) {
            par = node(s.par.reserve, s.par.limit, 0, root);
            n(par).used = s.par.used;
            up = par;
        }
        const uint8_t leaf = node(s.node.reserve, s.node.limit, s.prio, up);
        n(leaf).used = s.node.used;
        // Filled after the root exists, since making the root clears the caps, and written
        // directly because wal_credit_cap_add makes level 1 entries while one scenario needs level
        // 2.
        for (const wal_credit_cap &c : s.caps)
            ctx.caps[ctx.num_caps++] = c;
        EXPECT_EQ(wal_credit_request(&ctx, leaf), s.answer);
        EXPECT_EQ(n(leaf).used, s.node_after);
        EXPECT_EQ(n(leaf).pregrant, s.pregrant);
        EXPECT_EQ(n(root).used, s.root_after);
        if (has_parent) {
            // Compared as a difference because the start values are independent. A parent at its
            // limit of 5 still ends at 9 when a leaf below its reserve books 4.
            EXPECT_EQ(n(par).used, s.par.used + s.node_after - s.node.used) << "every ancestor books the same";
        }
    }
}

TEST_F(WalCredit, PreGrantServesTheNextRequests)
{
    const uint8_t root = node(100, 1000, 0, 0);
    const uint8_t leaf = node(20, 50, 0, root);
    ASSERT_EQ(wal_credit_request(&ctx, leaf), 1u);
    EXPECT_EQ(n(leaf).used, 10u);
    EXPECT_EQ(n(root).used, 10u);
    // The first request booked 10 and used one, so nine are left to be served from the pre-grant
    // before anything is booked again.
    for (uint32_t k = 0; k < 9; k++)
        ASSERT_EQ(wal_credit_request(&ctx, leaf), 1u) << k;
    EXPECT_EQ(n(leaf).used, 10u) << "pre-granted frames book nothing more";
    EXPECT_EQ(n(leaf).pregrant, 0u);
    ASSERT_EQ(wal_credit_request(&ctx, leaf), 1u);
    EXPECT_EQ(n(leaf).used, 20u) << "the eleventh books the next batch";

    // Changed on a live tree; the new size applies from the next booking. With the old batch this
    // node would have booked its whole reserve of 5.
    ctx.batch = 1;
    const uint8_t other = node(5, 50, 0, root);
    ASSERT_EQ(wal_credit_request(&ctx, other), 1u);
    EXPECT_EQ(n(other).used, 1u) << "batch 1: one frame, no pre-grant";
    EXPECT_EQ(n(other).pregrant, 0u);
}

TEST_F(WalCredit, NoRootNoRootCap)
{
    /* Only parented nodes under a parent that is not a root: a tree whose
     * root was never made (the parentless node below is not the root
     * once another took that place, so clear it). */
    const uint8_t top = node(100, 100, 0, 0);
    ctx.root = WAL_CREDIT_NONE;
    // Leaves 1 under the limit of 100. Were this node still the root, the request below would book
    // 1; without a root it books the full reserve of 8 and takes the node to 107.
    n(top).used = 99;
    const uint8_t leaf = node(8, 50, 0, top);
    ASSERT_EQ(wal_credit_request(&ctx, leaf), 1u);
    EXPECT_EQ(n(leaf).used, 8u) << "granted as the node allows, no root cap";
    EXPECT_EQ(n(top).used, 107u);
}

TEST_F(WalCredit, CapAddOverwritesLevelOneAndAppendsAtMostFour)
{
    wal_credit_cap_add(&ctx, 7);
    wal_credit_cap_add(&ctx, 9);
    ASSERT_EQ(ctx.num_caps, 1u);
    EXPECT_EQ(ctx.caps[0].level, 1u);
    EXPECT_EQ(ctx.caps[0].cap, 9u);
    // With the entry moved to level 2 there is no level 1 entry to overwrite, so the next add has
    // to append.
    ctx.caps[0].level = 2;
    ctx.caps[1] = {3, 0, 1};
    ctx.caps[2] = {4, 0, 1};
    ctx.num_caps = 3;
    wal_credit_cap_add(&ctx, 11);
    ASSERT_EQ(ctx.num_caps, 4u);
    EXPECT_EQ(ctx.caps[3].level, 1u);
    EXPECT_EQ(ctx.caps[3].cap, 11u);
    // Again leaves no level 1 entry, now with all four in use, so the add has neither an entry to
    // overwrite nor room to append and is dropped.
    ctx.caps[3].level = 5;
    wal_credit_cap_add(&ctx, 13);
    EXPECT_EQ(ctx.num_caps, 4u) << "no fifth entry";
    for (const wal_credit_cap &c : ctx.caps)
        EXPECT_NE(c.cap, 13u);
}

TEST_F(WalCredit, AnyIndexIsRefused)
{
    const uint8_t root = node(1, 5, 0, 0);
    // 0 is the index that is never handed out; 2 and 19 are not allocated in this tree, where the
    // root took 1.
    for (uint32_t idx : {0u, 2u, 19u, 20u, 255u, 0xFFFFFFFFu})
        EXPECT_EQ(wal_credit_request(&ctx, idx), 0u) << idx;
    EXPECT_EQ(wal_credit_request(nullptr, root), 0u);
    EXPECT_EQ(n(root).used, 0u);
}

TEST_F(WalCredit, DebugFlagKeepsStatistics)
{
    const uint8_t root = node(100, 1000, 0, 0);
    const uint8_t leaf = node(3, 4, 0, root);
    // This request books the reserve of 3 uncounted and leaves a pre-grant of 2.
    wal_dbg_word &= ~WAL_CREDIT_DBG_BIT;
    ASSERT_EQ(wal_credit_request(&ctx, leaf), 1u);
    EXPECT_EQ(ctx.stats[WAL_CREDIT_ST_CALLS][leaf], 0u) << "no statistics without the flag";
    wal_dbg_word |= WAL_CREDIT_DBG_BIT;
    // The first two calls use up the pre-grant, the third books one frame over the reserve and
    // reaches the limit of 4, and the fourth is denied. That gives 4 calls, 1 booked, 1 over the
    // reserve and 1 denied.
    for (uint32_t k = 0; k < 4; k++)
        (void)wal_credit_request(&ctx, leaf);
    EXPECT_EQ(ctx.stats[WAL_CREDIT_ST_CALLS][leaf], 4u);
    EXPECT_EQ(ctx.stats[WAL_CREDIT_ST_BOOKED][leaf], 1u) << "one frame over the reserve";
    EXPECT_EQ(ctx.stats[WAL_CREDIT_ST_MAX][leaf], 4u);
    EXPECT_EQ(ctx.stats[WAL_CREDIT_ST_OVER_RESERVE][leaf], 1u);
    EXPECT_EQ(ctx.stats[WAL_CREDIT_ST_DENIED][leaf], 1u);
}

}  // namespace
