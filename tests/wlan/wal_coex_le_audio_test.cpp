// LE audio in the coex scheduler: when BT counts as reporting LE-audio
// activity, the free run's priority switch that raises BT's audio
// priority ids once and lowers them once audio stops (as the group
// priority messages Bluetooth receives show), and the free run's BT and
// WLAN lengths taken from BT's budget value while LE audio streams.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/wal_coex_sched_fixture.h"
#include "wlan/coex/wal_coex_le.h"

namespace {

using namespace wal_coex_test;

// Tests of how the scheduler treats LE audio. The setup fixes the WLAN side to what LE audio
// needs: algorithm 0, which is the free run, the LE-audio request on MAC 0, and mode 3. A test
// then moves only BT's side, mostly through le_adv(), runs the scheduler with pass(), and reads
// what came out from the group-priority messages or the interval logs. Those readings cover what
// was sent since the last mark(), so mark() has to come before the pass under test.
class CoexLeAudio : public CoexSchedFixture {
protected:
    void SetUp() override
    {
        CoexSchedFixture::SetUp();
        force_algo(0);
        dev->mac[0].req_flags = WAL_COEX_REQ_LE_AUDIO;
        dev->le_audio_mode = 3;
    }
    /* BT schedule entry 2 (LE scan and advertising) with a duty of pct. */
    void le_adv(uint32_t pct)
    {
        // The period is 100, so the length is the duty in percent itself. A pct of 0 also clears
        // valid, which is how a test makes the advertising go away.
        wal_coex_sched_entry &e = bt->sched[WAL_COEX_LE_SCHED_ADV];
        e.valid = pct != 0 ? 1u : 0u;
        e.length = (uint16_t)pct;
        e.period = 100;
    }
    void pass()
    {
        tt.run([this] { wal_coex_sched_req(&dev->mac[0], WAL_COEX_SCHED_NORMAL); });
    }
    /* The (id, priority) pairs of each group-priority message sent since mark(). */
    std::vector<std::vector<std::pair<uint8_t, uint8_t>>> group_prios() const
    {
        std::vector<std::vector<std::pair<uint8_t, uint8_t>>> v;
        for (const auto &m : sent()) {
            if (m[5] != MCI_GPM_GROUP_PRIO)
                continue;
            std::vector<std::pair<uint8_t, uint8_t>> pairs;
            // Up to five pairs follow from byte 6, pair i at bytes 6 + 2i and 7 + 2i, so the last
            // one uses bytes 14 and 15. An id of 0xFF ends a shorter list.
            for (uint32_t i = 0; i < 5 && m[6 + 2 * i] != 0xFF; i++)
                pairs.emplace_back(m[6 + 2 * i], m[7 + 2 * i]);
            v.push_back(pairs);
        }
        return v;
    }
    /* The group-priority messages that carry BT's audio id 29. */
    std::vector<std::vector<std::pair<uint8_t, uint8_t>>> audio_prios() const
    {
        std::vector<std::vector<std::pair<uint8_t, uint8_t>>> v;
        for (const auto &p : group_prios())
            for (const auto &e : p)
                if (e.first == 29) {
                    v.push_back(p);
                    // One match is enough: the message goes in once and whole, so a test can
                    // compare its complete pair list.
                    break;
                }
        return v;
    }
};

using prios = std::vector<std::pair<uint8_t, uint8_t>>;
// The comparison is by vector, so the order of the ids counts as well as their priorities. Both
// lists carry the same five ids in the same order.
const prios k_raised = {{44, 232}, {32, 234}, {28, 236}, {29, 238}, {7, 240}};
const prios k_lowered = {{44, 94}, {32, 96}, {28, 76}, {29, 78}, {7, 64}};

TEST_F(CoexLeAudio, LeAudioActivityIsAdvertisingWithoutLinksOrShortA2dpLinksBesideLeActivity)
{
    struct row {
        const char *what;
        uint8_t active_links, a2dp, a2dp_long, le_mode, soc_flags;
        uint32_t duty;
        uint32_t want;
    };
    // Two ways lead to activity. Without links, a duty of 30 is enough. With links, the A2DP count
    // less the long ones must equal the active links, le_mode must not be 0, and the duty must be
    // high: 60 counts, 40 does not. For the long-link row that is 2 - 1 = 1, equal to the one
    // active link. The NO_LE_AUDIO flag overrides both ways.
    const row rows[] = {
        {"nothing", 0, 0, 0, 0, 0, 0, 0},
        {"advertising alone", 0, 0, 0, 0, 0, 30, 1},
        {"advertising, audio held off", 0, 0, 0, 0, WAL_COEX_SOC_NO_LE_AUDIO, 30, 0},
        {"one short a2dp link, busy le", 1, 1, 0, 1, 0, 60, 1},
        {"one short a2dp link, le streaming", 1, 1, 0, 2, 0, 60, 1},
        {"one short a2dp link, le off", 1, 1, 0, 0, 0, 60, 0},
        {"one short a2dp link, le idle", 1, 1, 0, 1, 0, 40, 0},
        {"short a2dp count differs from the links", 1, 2, 0, 1, 0, 60, 0},
        {"the long a2dp link does not count", 1, 2, 1, 1, 0, 60, 1},
        {"short a2dp link, audio held off", 1, 1, 0, 1, WAL_COEX_SOC_NO_LE_AUDIO, 60, 0},
    };
    for (const row &r : rows) {
        bt->active_count = r.active_links;
        bt->count[WAL_COEX_PROF_A2DP] = r.a2dp;
        bt->high[WAL_COEX_PROF_A2DP] = r.a2dp_long;
        bt->le_mode = r.le_mode;
        bt->soc_flags = r.soc_flags;
        le_adv(r.duty);
        EXPECT_EQ(wal_coex_le_audio_active(), r.want) << r.what;
    }
    bt->active_count = 0;
    bt->count[WAL_COEX_PROF_A2DP] = bt->high[WAL_COEX_PROF_A2DP] = 0;
}

TEST_F(CoexLeAudio, TheFreeRunRaisesBtsAudioPrioritiesOnceAndLowersThemWhenAudioStops)
{
    // No link is active here, so a duty of 30 alone counts as LE-audio activity, as in the
    // "advertising alone" row above.
    le_adv(30);
    pass();
    EXPECT_EQ(audio_prios(), std::vector<prios>{k_raised});
    // Starts a new window, so the empty result after the second pass means that pass sent nothing,
    // though the activity still holds.
    mark();
    pass();
    EXPECT_TRUE(audio_prios().empty()) << "sent once";
    le_adv(0);
    mark();
    pass();
    EXPECT_EQ(audio_prios(), std::vector<prios>{k_lowered});
    mark();
    pass();
    EXPECT_TRUE(audio_prios().empty());
}

TEST_F(CoexLeAudio, WithoutEachConditionThePrioritiesStayLow)
{
    struct row {
        const char *what;
        uint32_t algo, req_flags, mode, soc_flags;
    };
    // Each row breaks one condition and keeps the other three at values that would raise the
    // priorities, so a row that fails names the condition the scheduler ignored.
    const row rows[] = {
        {"not the free run", 5, WAL_COEX_REQ_LE_AUDIO, 3, 0},
        {"no LE-audio request", 0, 0, 3, 0},
        {"another LE-audio mode", 0, WAL_COEX_REQ_LE_AUDIO, 2, 0},
        {"no LE-audio activity", 0, WAL_COEX_REQ_LE_AUDIO, 3, WAL_COEX_SOC_NO_LE_AUDIO},
    };
    le_adv(30);
    for (const row &r : rows) {
        force_algo(r.algo);
        dev->mac[0].req_flags = r.req_flags;
        dev->le_audio_mode = (uint8_t)r.mode;
        bt->soc_flags = (uint8_t)r.soc_flags;
        mark();
        pass();
        // Neither a raising nor a lowering message may appear: the priorities were never raised,
        // so there is nothing to take back.
        EXPECT_TRUE(audio_prios().empty()) << r.what;
        EXPECT_EQ(dev->coex_flags & WAL_COEX_CF_LE_AUDIO, 0u) << r.what;
    }
}

TEST_F(CoexLeAudio, TheBudgetTableGivesTheFreeRunsLengthsByBtsBudgetValue)
{
    struct row {
        uint32_t value, wlan_us, bt_us;
    };
    // The rows stand at both edges of each step, such as 60 and 61, where BT's length goes from
    // 45000 to 70000. WLAN's length changes only once, between 44 and 45. Values past 100 stay on
    // the last step.
    const row rows[] = {
        {0, 40000, 30000},
        {44, 40000, 30000},
        {45, 30000, 30000},
        {50, 30000, 30000},
        {51, 30000, 45000},
        {60, 30000, 45000},
        {61, 30000, 70000},
        {70, 30000, 70000},
        {71, 30000, 120000},
        {80, 30000, 120000},
        {81, 30000, 160000},
        {90, 30000, 160000},
        {91, 30000, 260000},
        {99, 30000, 260000},
        {100, 30000, 260000},
        {255, 30000, 260000},
    };
    for (const row &r : rows) {
        uint32_t wlan = 0, btl = 0;
        wal_coex_freerun_budget(r.value, &wlan, &btl);
        EXPECT_EQ(wlan, r.wlan_us) << r.value;
        EXPECT_EQ(btl, r.bt_us) << r.value;
    }
}

TEST_F(CoexLeAudio, StreamingLeAudioTakesTheFreeRunsIntervalsFromTheBudgetValue)
{
    from_bt(link_update(1, WAL_COEX_PROF_A2DP, 2, 10));
    const wal_coex_bt_link *l = wal_coex_bt_link_of(1);
    ASSERT_NE(l, nullptr);
    // The LE record shares its index with the link record, hence the pointer difference. A level
    // of 70 is the upper edge of the 61 to 70 step, which gives BT 70000 and WLAN 30000.
    bt->le[l - bt->link].level = 70;
    ivl->wlan_share = 12000; /* the share that applies without LE audio */
    struct row {
        uint32_t le_mode, bt_us, wlan_us;
    };
    const row rows[] = {
        {WAL_COEX_LE_MODE_STREAM, 70000, 30000}, {1, 18000, 12000}, /* LE-audio setup: the share */
    };
    for (const row &r : rows) {
        bt->le_mode = r.le_mode;
        // Both rows begin from state 0, so the second does not inherit the state the first one
        // ended in.
        ivl->btsm_state = 0;
        mark();
        pass();
        const auto b = logs("COEX_BT_INTERVAL_START:");
        ASSERT_EQ(b.size(), 1u) << r.le_mode;
        EXPECT_EQ(b[0].args[3], r.bt_us) << r.le_mode;
        mark();
        // Moves the clock by exactly BT's length. If the BT interval were longer than logged, the
        // WLAN start would be missing from the log here.
        tt.advance(r.bt_us);
        const auto w = logs("COEX_WLAN_INTERVAL_START:");
        ASSERT_EQ(w.size(), 1u) << r.le_mode;
        EXPECT_EQ(w[0].args[3], r.wlan_us) << r.le_mode;
        // Drops the timer this row armed, so it can't expire during the next row.
        tt.run([] { wal_coex_timer_cancel(); });
    }
}

}  // namespace
