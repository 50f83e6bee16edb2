// The pdev's reports on an attached soc: the uplink traffic load's windows
// (threshold, busy-window steps, the PPDU minimum, first and later PPDUs
// of a peer, refused activity, the summary), the AoA event's bytes, the
// MLO mesh node table and the DFS programming of a channel.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/phyrf_bdf.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_dfs.h"
#include "tests/support/log_records.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev_reports.h"

using namespace wal_test;

namespace {

// These strings are the keys handed to log_records::of, which gives back the argument lists of the
// matching records. A change to a logged text has to be made here too, or the lookups find
// nothing.
constexpr char kLogFirst[] =
    "UL_TRAFFIC_LOAD_DBG - First time peer activity in observation window - aid = %u , ac = %u";
constexpr char kLogAoaNull[] = "DISPLAY_AOA_EVT: returned null";
constexpr char kLogMeshAdd[] = "MLO_MESH add node idx:%u idx1:%u";
constexpr char kLogMeshRemove[] = "MLO_MESH remove_node idx:%u idx1:%u idx2:%u";
constexpr char kLogDfs[] = "PROG_DFS: operating bw:%d";

/* TID 0 is best effort (AC 0). */
constexpr uint32_t kBeTid = 0x1u;

// The load configuration sits behind a getter that takes no pdev, so a test's changes to it would
// reach the next test. The fixture copies it after the attach and writes the copy back before the
// soc is taken down.
class WalPdevReports : public WalSocTest {
protected:
    void SetUp() override
    {
        WalSocTest::SetUp();
        // A fatal failure in the base set-up returns from that function alone, so it has to be
        // checked here before pdev is used.
        if (HasFatalFailure())
            return;
        saved_cfg = *wal_ul_load_cfg_get();
        // Starts from empty windows with a heavy threshold of 100. Tests that loop over cases call
        // it again, as counts and the window index carry over from one window to the next.
        wal_pdev_ul_traffic_init(pdev);
    }
    void TearDown() override
    {
        *wal_ul_load_cfg_get() = saved_cfg;
        // Removes the series AoaEventBytes stores. It is not part of the pdev, and the test that
        // expects no series must pass in whatever order the tests run.
        phyrf_bdf_aoa_set(0, 0, nullptr, nullptr, 0);
        WalSocTest::TearDown();
    }
    /* ppdus PPDUs of AC 0 spread over users users (AIDs 1..users), then
     * the window's close; the AC's record after it. */
    wal_ul_ac_load window(uint32_t users, uint32_t ppdus, uint32_t flags = WAL_UL_ACT_TRIG)
    {
        // The PPDUs are dealt out in turn: 10 over 3 users give AIDs 1, 2 and 3 the counts 4, 3
        // and 3. users must not be 0 because of the modulo, and must not exceed ppdus, or some
        // AIDs never appear.
        for (uint32_t i = 0; i < ppdus; i++)
            wal_pdev_ul_traffic_peer_activity(pdev, nullptr, kBeTid, 10, 1 + i % users, flags);
        // The close turns the running counts into the last_ fields and the new threshold, so the
        // record is read after it.
        wal_pdev_ul_traffic_load_update(pdev, 0);
        return get(0);
    }
    wal_ul_ac_load get(uint32_t ac)
    {
        // Zeroed first, so a refused read fails the expectation below and hands the caller zeros,
        // not stack contents.
        wal_ul_ac_load l{};
        EXPECT_EQ(wal_pdev_ul_traffic_get(pdev, ac, &l), 0u);
        return l;
    }
    wal_ul_load_cfg saved_cfg{};
};

/* ---- uplink traffic load -------------------------------------------------------------------- */

TEST_F(WalPdevReports, WindowThresholdIsPpdusPerUserLessTheBusyStep)
{
    // The threshold is the whole-number quotient of PPDUs and users, less a step chosen by the
    // window's total and not by the share per user. With 2 users and 2600 PPDUs the share is 1300,
    // the total picks step 15 and the result is 1285. For 3 users and 10 PPDUs the quotient is 3,
    // with no step.
    const struct {
        uint32_t users, ppdus, threshold;
    } cases[] = {
        {1, 2400, 2390}, /* busy, below 2500: less 10 */
        {1, 2000, 2000}, /* exactly 2000 is not busy */
        {1, 2001, 1991},
        {2, 2600, 1285}, /* 2500 and more: 15 */
        {1, 3200, 3180}, /* 3000 and more: 20 */
        {3, 3600, 1175}, /* 3500 and more: 25 */
        {4, 1000, 250},
        {3, 10, 3},
    };
    for (const auto &c : cases) {
        // Brings the window index back to 0, which is why each case can expect 1 after its single
        // close.
        wal_pdev_ul_traffic_init(pdev);
        const wal_ul_ac_load l = window(c.users, c.ppdus);
        EXPECT_EQ(l.heavy_threshold, c.threshold) << c.users << " users, " << c.ppdus << " PPDUs";
        EXPECT_EQ(l.last_rx_ppdus, c.ppdus);
        EXPECT_EQ(l.last_users_trig, c.users);
        EXPECT_EQ(l.window_idx, 1u);
    }
}

TEST_F(WalPdevReports, AWindowWithoutUsersSetsTheDefaultAndTheOverrideWins)
{
    (void)window(1, 40);
    // 40 PPDUs of one user give 40 / 1, far below the busy limit. The next close has no users to
    // divide by and falls back to the default, 100.
    EXPECT_EQ(get(0).heavy_threshold, 40u);
    wal_pdev_ul_traffic_load_update(pdev, 0);
    EXPECT_EQ(get(0).heavy_threshold, 100u);
    // With the flag set the given value takes the place of the quotient: 900 PPDUs over 2 users
    // would give 450, yet 77 is expected.
    wal_ul_load_cfg_get()->override = 1;
    wal_ul_load_cfg_get()->override_threshold = 77;
    EXPECT_EQ(window(2, 900).heavy_threshold, 77u);
    /* The override is lowered by a busy window's step too. */
    EXPECT_EQ(window(2, 2400).heavy_threshold, 67u);
}

TEST_F(WalPdevReports, HeavyAndLightCountsNeedTheMinimumOfPpdus)
{
    // AID 1 sends more than the threshold of 100 in every row, even the first, so the zeros of the
    // first two rows come from the total alone. The pair 498 and 499 sits on both sides of the
    // limit, since AID 2's PPDU brings the totals to 499 and 500.
    const struct {
        uint32_t ppdus_heavy_user; /* AID 1; AID 2 sends one */
        uint32_t heavy, light;
    } cases[] = {
        {150, 0, 0}, /* 151 PPDUs: below the 500 minimum */
        {498, 0, 0}, /* 499 */
        {499, 1, 1}, /* 500 */
        {900, 1, 1},
    };
    for (const auto &c : cases) {
        wal_pdev_ul_traffic_init(pdev); /* threshold 100 */
        for (uint32_t i = 0; i < c.ppdus_heavy_user; i++)
            wal_pdev_ul_traffic_peer_activity(pdev, nullptr, kBeTid, 10, 1, WAL_UL_ACT_TRIG | WAL_UL_ACT_TCP);
        // Sent without flags, so AID 2 counts as a user without trigger and adds nothing to the
        // TCP count. Its single PPDU makes it the light user.
        wal_pdev_ul_traffic_peer_activity(pdev, nullptr, kBeTid, 10, 2, 0);
        wal_pdev_ul_traffic_load_update(pdev, 0);
        const wal_ul_ac_load l = get(0);
        EXPECT_EQ(l.heavy, c.heavy) << c.ppdus_heavy_user;
        EXPECT_EQ(l.light, c.light) << c.ppdus_heavy_user;
        // The one heavy user sends with the TCP flag, so both counts have to agree.
        EXPECT_EQ(l.heavy_tcp, c.heavy) << c.ppdus_heavy_user;
        EXPECT_EQ(l.last_users_trig, 1u);
        EXPECT_EQ(l.last_users_non_trig, 1u);
    }
}

TEST_F(WalPdevReports, APeersFirstPpduInAWindowIsLoggedWithItsCategory)
{
    // tids is a bit mask, and with several bits set the highest category wins, not the highest
    // TID. 0x0F holds TIDs 0 to 3: TID 3 belongs to AC 0, but TIDs 1 and 2 belong to AC 1, so the
    // PPDU is charged to AC 1.
    const struct {
        uint32_t tids, ac;
    } cases[] = {{0x01, 0},
                 {0x08, 0},
                 {0x02, 1},
                 {0x04, 1},
                 {0x10, 2},
                 {0x20, 2},
                 {0x40, 3},
                 {0x80, 3},
                 {0x81, 3},
                 {0x13, 2},
                 {0x0F, 1}};
    for (const auto &c : cases) {
        wal_pdev_ul_traffic_init(pdev);
        // Marked after the init and before the activity, so records of earlier cases stay out of
        // the comparison.
        const uint32_t seq = log_records::mark();
        for (int i = 0; i < 3; i++)
            wal_pdev_ul_traffic_peer_activity(pdev, nullptr, c.tids, 10, 42, WAL_UL_ACT_TRIG);
        // Three PPDUs leave one record, holding the AID and the category, while all three are
        // counted.
        EXPECT_EQ(log_records::of(seq, kLogFirst), (std::vector<std::vector<uint32_t>>{{42, c.ac}})) << c.tids;
        EXPECT_EQ(get(c.ac).rx_ppdus, 3u) << c.tids;
        /* The next window logs the peer's first PPDU again. */
        wal_pdev_ul_traffic_load_update(pdev, c.ac);
        const uint32_t seq2 = log_records::mark();
        wal_pdev_ul_traffic_peer_activity(pdev, nullptr, c.tids, 10, 42, WAL_UL_ACT_TRIG);
        EXPECT_EQ(log_records::of(seq2, kLogFirst).size(), 1u) << c.tids;
    }
}

TEST_F(WalPdevReports, ActivityWithoutATidOrWithABadAidIsIgnored)
{
    // Masks 0 and 0xFF00 name none of TIDs 0 to 7. The AIDs cover zero, the first value past the
    // 802.11 limit of 2007 and the largest 32-bit number.
    const struct {
        uint32_t tids, aid;
    } cases[] = {{0, 5}, {0xFF00u, 5}, {kBeTid, 0}, {kBeTid, 2008}, {kBeTid, 0xFFFFFFFFu}};
    for (const auto &c : cases)
        wal_pdev_ul_traffic_peer_activity(pdev, nullptr, c.tids, 10, c.aid, WAL_UL_ACT_TRIG);
    // Looks at all categories, so a refused PPDU charged to some other category would show up as
    // well.
    for (uint32_t ac = 0; ac < WAL_UL_LOAD_ACS; ac++) {
        EXPECT_EQ(get(ac).rx_ppdus, 0u) << ac;
        EXPECT_EQ(get(ac).num_users, 0u) << ac;
    }
    wal_ul_ac_load l{};
    // The getter returns 0 on success and 1 on refusal, here for the first category index past the
    // end and for a null pdev.
    EXPECT_EQ(wal_pdev_ul_traffic_get(pdev, WAL_UL_LOAD_ACS, &l), 1u);
    EXPECT_EQ(wal_pdev_ul_traffic_get(nullptr, 0, &l), 1u);
    /* A window tracks its first users; later ones add PPDUs only. */
    for (uint32_t aid = 1; aid <= WAL_UL_LOAD_USERS + 3; aid++)
        wal_pdev_ul_traffic_peer_activity(pdev, nullptr, kBeTid, 10, aid, 0);
    // Three more AIDs than there are user slots were sent, so the user counts stop at the slots
    // while the PPDU count goes on.
    EXPECT_EQ(get(0).num_users, WAL_UL_LOAD_USERS);
    EXPECT_EQ(get(0).users_non_trig, WAL_UL_LOAD_USERS);
    EXPECT_EQ(get(0).rx_ppdus, WAL_UL_LOAD_USERS + 3);
}

TEST_F(WalPdevReports, SummaryGivesTheBusiestCategoryAndTheSum)
{
    // The largest entry, 5, and the sum, 8, are what the summary must return. AC 1 has no users
    // and its window is closed all the same.
    const uint32_t users_by_ac[WAL_UL_LOAD_ACS] = {2, 0, 5, 1};
    const uint32_t tid_of_ac[WAL_UL_LOAD_ACS] = {0x01, 0x02, 0x10, 0x40};
    for (uint32_t ac = 0; ac < WAL_UL_LOAD_ACS; ac++) {
        // Users alternate between triggered and not. AC 2 gets 3 without and 2 with the trigger
        // flag, so a result of 5 needs both kinds added together.
        for (uint32_t u = 0; u < users_by_ac[ac]; u++)
            wal_pdev_ul_traffic_peer_activity(pdev, nullptr, tid_of_ac[ac], 10, 100 + u, u % 2 ? WAL_UL_ACT_TRIG : 0);
        wal_pdev_ul_traffic_load_update(pdev, ac);
    }
    uint32_t mx = 0, total = 0;
    // Called after the windows of all categories are closed, so it reports finished windows.
    wal_pdev_ul_traffic_summary(pdev, &mx, &total);
    EXPECT_EQ(mx, 5u);
    EXPECT_EQ(total, 8u);
}

TEST_F(WalPdevReports, ActivePercentageOfTheWindow)
{
    // Four PPDUs of 250000 microseconds make 1 second of activity, which is 50 percent of a 2
    // second window.
    wal_ul_load_cfg_get()->window_s = 2;
    for (int i = 0; i < 4; i++)
        wal_pdev_ul_traffic_peer_activity(pdev, nullptr, kBeTid, 250000, 1, WAL_UL_ACT_TRIG);
    wal_pdev_ul_traffic_load_update(pdev, 0);
    EXPECT_EQ(get(0).last_active_pct, 50u);
}

/* ---- angle-of-arrival event ----------------------------------------------------------------- */

TEST_F(WalPdevReports, AoaEventWithoutASeriesLogsAndFillsNothing)
{
    uint8_t buf[64];
    // The fill pattern makes a write to the start of the buffer visible, as a buffer of zeros
    // might not.
    memset(buf, 0xA5, sizeof buf);
    // The sizes are small and fit the buffer, so the missing series is what makes the call return
    // 0.
    const wal_pdev_aoa_sizes sz = {{0, 0}, 8, 8};
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(wal_pdev_fill_aoa_event(0, buf, sizeof buf, &sz), 0u);
    EXPECT_EQ(log_records::of(seq, kLogAoaNull).size(), 1u);
    EXPECT_EQ(buf[0], 0xA5);
}

TEST_F(WalPdevReports, AoaEventBytes)
{
    const uint16_t phase[3] = {0x1122, 0x3344, 0x5566};
    const uint16_t gain[3] = {0x0102, 0x0304, 0x0506};
    // This setter returns 1 on success, the opposite of the traffic getter's 0.
    ASSERT_EQ(phyrf_bdf_aoa_set(0, 0, phase, gain, 3), 1u);
    /* 6 phase bytes pad to 8; 16 gain bytes hold the 3 values and 0xFF. */
    const wal_pdev_aoa_sizes sz = {{0, 0}, 6, 16};
    uint8_t buf[64];
    memset(buf, 0, sizeof buf);
    // The 48 bytes are a 4-byte header, two 8-byte index blocks, another 4-byte header, 8 phase
    // bytes and 16 gain bytes.
    ASSERT_EQ(wal_pdev_fill_aoa_event(0, buf, sizeof buf, &sz), 48u);
    // Values are little-endian, so phase 0x1122 appears as 22 11. A header holds the length in its
    // low half and the tag in its high half, and the length leaves out the header itself: 16
    // covers the two index blocks, 24 the padded phase and gain bytes.
    const uint8_t want[48] = {
        0x10, 0x00, 0x12, 0x00,                         /* header 16, 18 */
        0x04, 0x00, 0xAF, 0x04, 0x00, 0x01, 0x03, 0x00, /* index 0, 8 / 8, count 3 */
        0x04, 0x00, 0xAF, 0x04, 0x01, 0x02, 0x03, 0x00, /* index 1, 16 / 8, count 3 */
        0x18, 0x00, 0x10, 0x00,                         /* 24 bytes of words */
        0x22, 0x11, 0x44, 0x33, 0x66, 0x55, 0xFF, 0xFF, /* phase */
        0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    };
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 48), std::vector<uint8_t>(want, want + 48));
    /* A buffer one byte short, or sizes past the TLV fields, get nothing. */
    EXPECT_EQ(wal_pdev_fill_aoa_event(0, buf, 47, &sz), 0u);
    // 0xFFFFFFF0 plus 16 is 0 in 32 bits, so a plain sum of the sizes would seem to fit the
    // buffer. The call must still return 0.
    const wal_pdev_aoa_sizes huge = {{0, 0}, 0xFFFFFFF0u, 16};
    EXPECT_EQ(wal_pdev_fill_aoa_event(0, buf, sizeof buf, &huge), 0u);
    EXPECT_EQ(wal_pdev_fill_aoa_event(0, nullptr, sizeof buf, &sz), 0u);
}

/* ---- MLO mesh nodes --------------------------------------------------------------------------- */

TEST_F(WalPdevReports, MeshTableKeepsTenNodes)
{
    // One vdev more than the table has slots, with ids 20 to 30. An id that differs from its index
    // shows which of the two the table stores.
    std::vector<wal_vdev> vdevs(WAL_PDEV_MESH_NODES + 1);
    for (uint32_t i = 0; i < vdevs.size(); i++)
        vdevs[i].vdev_id = 20 + i;
    const uint32_t seq = log_records::mark();
    for (uint32_t i = 0; i < WAL_PDEV_MESH_NODES; i++)
        EXPECT_EQ(wal_pdev_mlo_mesh_add_node(&vdevs[i], pdev), i);
    EXPECT_EQ(wal_pdev_mlo_mesh_add_node(&vdevs[WAL_PDEV_MESH_NODES], pdev), WAL_PDEV_MESH_NONE);
    /* A node already there keeps its slot without a new line. */
    EXPECT_EQ(wal_pdev_mlo_mesh_add_node(&vdevs[3], pdev), 3u);
    const auto adds = log_records::of(seq, kLogMeshAdd);
    // The refused eleventh node and the repeated one add no record, so the count equals the number
    // of slots. A record holds the slot and then the vdev id.
    ASSERT_EQ(adds.size(), WAL_PDEV_MESH_NODES);
    EXPECT_EQ(adds[4], (std::vector<uint32_t>{4, 24}));

    // Removal is given a queue cache entry and finds the node through the entry's peer and that
    // peer's vdev. The software peer id is not used to find the slot and shows up as the last
    // number of the log record.
    wal_peer peer{};
    peer.vdev = &vdevs[4];
    qcache_peer entry{};
    entry.peer = &peer;
    entry.sw_peer_id = 7;
    EXPECT_EQ(wal_pdev_mlo_mesh_remove_node(&entry, pdev), 4u);
    EXPECT_EQ(log_records::of(seq, kLogMeshRemove), (std::vector<std::vector<uint32_t>>{{4, 24, 7}}));
    EXPECT_EQ(wal_pdev_mlo_mesh_node(pdev, 4), WAL_PDEV_MESH_NONE);
    EXPECT_EQ(wal_pdev_mlo_mesh_remove_node(&entry, pdev), WAL_PDEV_MESH_NONE);
    /* The freed slot takes the eleventh node. */
    EXPECT_EQ(wal_pdev_mlo_mesh_add_node(&vdevs[WAL_PDEV_MESH_NODES], pdev), 4u);
    EXPECT_EQ(wal_pdev_mlo_mesh_node(pdev, 4), 20u + WAL_PDEV_MESH_NODES);
    // Empties the table again. Slot 4 now belongs to the eleventh vdev, while the other nodes must
    // still be in the slots they were first given.
    for (uint32_t i = 0; i < WAL_PDEV_MESH_NODES; i++) {
        peer.vdev = &vdevs[i == 4 ? WAL_PDEV_MESH_NODES : i];
        EXPECT_EQ(wal_pdev_mlo_mesh_remove_node(&entry, pdev), i);
    }
}

/* ---- DFS ------------------------------------------------------------------------------------------ */

TEST_F(WalPdevReports, ProgDfsLogsTheWidthAndHandsTheChannelOn)
{
    wal_channel c = {};
    c.mhz = 5500;
    c.band_center_freq1 = 5530;
    c.phy_mode = 10;
    // The count runs on from earlier calls, so the test compares with its value before the call
    // and not with 1.
    const uint32_t programs = phyrf_dfs_op_chan_get()->programs;
    const uint32_t seq = log_records::mark();
    wal_pdev_prog_dfs(pdev, &c, 3);
    // The logged number is the channel's phy_mode, 10, and not a width in MHz.
    EXPECT_EQ(log_records::of(seq, kLogDfs), (std::vector<std::vector<uint32_t>>{{10}}));
    const phyrf_dfs_op_chan *op = phyrf_dfs_op_chan_get();
    EXPECT_EQ(op->programs, programs + 1);
    EXPECT_EQ(op->mhz, 5500u);
    EXPECT_EQ(op->cfreq1, 5530u);
    EXPECT_EQ(op->phy_mode, 10u);
    EXPECT_EQ(op->flags, 3u);
    wal_pdev_prog_dfs(pdev, nullptr, 3);
    // A null channel is not handed on, so the count stays where the first call left it.
    EXPECT_EQ(phyrf_dfs_op_chan_get()->programs, programs + 1);
}

}  // namespace
