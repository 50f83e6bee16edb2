// BT's priority budget as the coex engine recomputes it after each link
// update Bluetooth sends: the low- and high-priority percentages (WLAN
// offsets 1 and 2), BT's idle time and its shortest link interval, for
// each kind of link alone and in the combinations whose order matters,
// with hostile intervals that must neither divide by zero nor wrap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/wal_coex_engine_fixture.h"
#include "wlan/coex/wal_coex_sched_ops.h"

namespace {

using namespace wal_coex_test;

/* A link as Bluetooth reports it. */
struct bt_link {
    uint8_t profile;
    uint16_t interval; /* BT slots */
    uint8_t role;
    uint8_t link_type;
    uint8_t ver_class;
};

/* What the budget leaves. */
struct budget {
    uint32_t low, high, idle_us, min_us;
};

class CoexBudget : public CoexEngineFixture {
protected:
    void SetUp() override
    {
        CoexEngineFixture::SetUp();
        coex_on();
        bt->bt_major = 7; /* a matching link has version class 1 */
        bt->ivl_threshold = 20;
        dev->coex_enabled = 1;
    }
    /* Bluetooth reports the links on remote ids 1, 2, ... in order. */
    void report(const std::vector<bt_link> &links)
    {
        uint8_t remote = 1;
        for (const bt_link &l : links)
            from_bt(link_update(remote++, l.profile, 2, l.interval, l.role, l.link_type, l.ver_class));
    }
    budget got() const { return {bt->wlan_offset[0], bt->wlan_offset[1], bt->bt_idle_us, bt->min_interval}; }
    /* Takes the links down again and forgets the accumulated errors. */
    void release(size_t n)
    {
        for (uint8_t remote = 1; remote <= n; remote++) {
            const wal_coex_bt_link *l = wal_coex_bt_link_of(remote);
            if (l != nullptr && l->state != 0)
                from_bt(link_update(remote, l->profile, 0, 0));
        }
        wal_coex_err_take(WAL_COEX_ACC_BT, 0);
    }
};

std::string show(const budget &b)
{
    return "low " + std::to_string(b.low) + " high " + std::to_string(b.high) + " idle " + std::to_string(b.idle_us) +
           " min " + std::to_string(b.min_us);
}

TEST_F(CoexBudget, EachLinkKindGivesItsPercentagesIdleTimeAndShortestInterval)
{
    struct row {
        const char *what;
        std::vector<bt_link> links;
        budget want;
    };
    const row rows[] = {
        /* A2DP with a long interval: 2 x 3 busy slots of 40. */
        {"a2dp long", {{2, 40, 1, 3, 1}}, {35, 15, 34 * 625, 40 * 625}},
        {"a2dp long, no slots", {{2, 40, 1, 0, 1}}, {28, 22, 40 * 625, 40 * 625}},
        /* The first short A2DP link: 35 for role 0, 10 more matching. */
        {"a2dp short, role 0, matching", {{2, 10, 0, 0, 1}}, {15, 45, 0, 0}},
        {"a2dp short, role 1", {{2, 10, 1, 0, 0}}, {25, 25, 0, 0}},
        {"a2dp short twice: only the first counts", {{2, 10, 1, 0, 0}, {2, 10, 0, 0, 1}}, {25, 25, 0, 0}},
        /* SCO: link type + 2 busy slots of 12; low stays clear. */
        {"sco", {{5, 12, 0, 1, 0}}, {0, 25, 9 * 625, 12 * 625}},
        {"esco type 6", {{6, 12, 0, 1, 0}}, {0, 25, 9 * 625, 12 * 625}},
        {"sco without interval", {{5, 0, 0, 1, 0}}, {17, 33, 0, 0}},
        {"sco, a2dp long", {{5, 12, 0, 1, 0}, {2, 40, 1, 3, 1}}, {0, 40, 9 * 625, 12 * 625}},
        /* A short type-1 link beside SCO: 40 (50 for the first matching)
         * plus the SCO interval. */
        {"sco, type 1 short matching", {{5, 12, 0, 1, 0}, {1, 10, 0, 0, 1}}, {62, 25, 9 * 625, 12 * 625}},
        {"sco, type 4 short", {{5, 12, 0, 1, 0}, {4, 10, 0, 0, 0}}, {52, 25, 9 * 625, 12 * 625}},
        {"sco, two type 1 short matching",
         {{5, 12, 0, 1, 0}, {1, 10, 0, 0, 1}, {1, 10, 0, 0, 1}},
         {52, 25, 9 * 625, 12 * 625}},
        {"type 1 long: as a2dp", {{1, 40, 1, 3, 1}}, {35, 15, 34 * 625, 40 * 625}},
        {"type 3 long", {{3, 40, 1, 3, 0}}, {35, 15, 34 * 625, 40 * 625}},
        {"type 3 long, no slots", {{3, 40, 1, 0, 0}}, {50, 0, 40 * 625, 40 * 625}},
        {"type 3 without interval", {{3, 0, 0, 0, 0}}, {28, 22, 0, 0}},
        {"type 8 matching", {{8, 30, 0, 0, 1}}, {20, 30, 0, 30 * 625}},
        {"type 8", {{8, 30, 0, 0, 0}}, {30, 20, 0, 30 * 625}},
        {"type 8 twice, first matching", {{8, 30, 0, 0, 1}, {8, 24, 0, 0, 1}}, {15, 50, 0, 24 * 625}},
        {"le", {{16, 50, 0, 5, 0}}, {30, 20, 40 * 625, 50 * 625}},
        {"le without interval", {{16, 0, 0, 5, 0}}, {28, 22, 0, 0}},
        {"le audio", {{18, 8, 0, 0, 0}}, {28, 22, 8 * 625, 8 * 625}},
        /* The shortest of several, the smallest gap of several. */
        {"le 50, sco 12", {{16, 50, 0, 5, 0}, {5, 12, 0, 1, 0}}, {0, 45, 9 * 625, 12 * 625}},
        {"other types count for nothing", {{11, 30, 0, 4, 1}}, {50, 0, 0, 0}},
    };
    for (const row &r : rows) {
        report(r.links);
        const budget b = got();
        EXPECT_EQ(show(b), show(r.want)) << r.what;
        release(r.links.size());
    }
}

TEST_F(CoexBudget, TheLinkTypeSelectorsSetTheScoBusySlots)
{
    struct row {
        uint8_t sel0, sel1, link_type;
        uint32_t high, idle_us;
    };
    const row rows[] = {
        {8, 0xFF, 8, 100 * 2 / 12, 10 * 625}, /* the first selector: 2 busy slots */
        {0xFF, 4, 4, 100 * 2 / 12, 10 * 625}, /* the second: 2 */
        {8, 4, 1, 100 * 3 / 12, 9 * 625},     /* neither: 3 */
        {3, 0xFF, 3, 0, 12 * 625},            /* below the first selector's 6 slots: none busy */
    };
    for (const row &r : rows) {
        bt->link_sel[0] = r.sel0;
        bt->link_sel[1] = r.sel1;
        report({{5, 12, 0, r.link_type, 0}});
        EXPECT_EQ(bt->wlan_offset[1], r.high) << (int)r.link_type;
        EXPECT_EQ(bt->bt_idle_us, r.idle_us) << (int)r.link_type;
        EXPECT_EQ(bt->wlan_offset[0], 0u);
        release(1);
    }
}

TEST_F(CoexBudget, HostileIntervalsCapAtAHundredAndLeaveNoNegativeIdleTime)
{
    struct row {
        const char *what;
        std::vector<bt_link> links;
        budget want;
    };
    const row rows[] = {
        /* 2 x 20 busy slots of 21: more than the interval. */
        {"a2dp busier than its interval", {{2, 21, 1, 20, 0}}, {15, 100, 0, 21 * 625}},
        {"two sco links of 4 fully busy", {{5, 4, 0, 2, 0}, {5, 4, 0, 2, 0}}, {0, 100, 0, 4 * 625}},
        {"le of 255 slots in 1", {{16, 1, 0, 255, 0}}, {15, 100, 0, 625}},
        {"the longest interval", {{2, 0xFFFF, 1, 0xFF, 0}}, {28, 22, (0xFFFF - 2 * 0xFF) * 625u, 0xFFFFu * 625u}},
    };
    for (const row &r : rows) {
        report(r.links);
        EXPECT_EQ(show(got()), show(r.want)) << r.what;
        release(r.links.size());
    }
}

TEST_F(CoexBudget, AVoiceLinkWithoutIntervalSetsItsErrorAndALongOneCountsForNothing)
{
    struct row {
        uint16_t interval;
        budget want;
        uint32_t error;
    };
    /* A voice link's own interval byte is its busy time. */
    const row rows[] = {
        {0, {28, 22, 0, 0}, WAL_COEX_ERR_VOICE_IV},
        {40, {15, 100, 0, 40 * 625}, 0},
        {1500, {50, 0, 0, 0}, 0},
    };
    for (const uint8_t type : {7, 10})
        for (const row &r : rows) {
            wal_coex_err_take(WAL_COEX_ACC_BT, 0);
            report({{type, r.interval, 0, 0, 0}});
            EXPECT_EQ(show(got()), show(r.want)) << (int)type << " " << r.interval;
            EXPECT_EQ(wal_coex_err_take(WAL_COEX_ACC_BT, 0) & WAL_COEX_ERR_VOICE_IV, r.error) << r.interval;
            release(1);
        }
}

TEST_F(CoexBudget, EachLinkUpdateRecomputesAndLogsAndNoLinkLeavesNothing)
{
    report({{2, 40, 1, 3, 1}});
    const auto l = logs("COEX_BT_PRIO_BUDGET:");
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back().args[0], 34u * 625u);
    EXPECT_EQ(l.back().args[1], 35u);
    EXPECT_EQ(l.back().args[2], 15u);
    EXPECT_EQ(bt->min_link, (uint32_t)(wal_coex_bt_link_of(1) - bt->link));
    /* A second link changes the result at once. */
    from_bt(link_update(2, 5, 2, 12, 0, 1, 0));
    EXPECT_EQ(show(got()), show({0, 40, 9 * 625, 12 * 625}));
    EXPECT_EQ(bt->min_link, (uint32_t)(wal_coex_bt_link_of(2) - bt->link));
    /* Both down: no budget, no idle time, no shortest interval. */
    release(2);
    EXPECT_EQ(show(got()), show({0, 0, 0, 0}));
    EXPECT_EQ(bt->min_link, WAL_COEX_ID_NONE);
    /* Without coex enabled the budget is kept but not logged. */
    dev->coex_enabled = 0;
    mark();
    report({{2, 40, 1, 3, 1}});
    EXPECT_EQ(show(got()), show({35, 15, 34 * 625, 40 * 625}));
    EXPECT_TRUE(logs("COEX_BT_PRIO_BUDGET:").empty());
}

TEST_F(CoexBudget, WithoutLinkCapacityOnlyTheLowBudgetIsSet)
{
    report({{2, 40, 1, 3, 1}});
    bt->link_cap = 0;
    COEX_BT_PRIO_BUDGET();
    EXPECT_EQ(show(got()), show({50, 0, 0, 0}));
}

}  // namespace
