/*
 * The coex engine's WLAN side: vdev events into coex records and the
 * WLAN-state word, the system update and its monitor, weights, PTA and
 * the algorithm, sleep votes, power and hardware-mode changes, and the
 * small WLAN-side operations.  Each runs in place on the test thread, as
 * on the coex owner thread.
 */
#include <gtest/gtest.h>

#include "kora/kora_sim.h"
#include "tests/support/wal_coex_policy_fixture.h"

namespace {

using namespace wal_coex_test;

// The tests use kAccErrVdev as a mask on the first argument of the vdev log, so other error bits
// may stand beside it. kMissing is compared for equality instead: a dropped event has to report
// exactly 0x6.
constexpr uint32_t kAccErrVdev = 0x2000u;
constexpr uint32_t kMissing = 0x6u;

/* ---- vdev events ------------------------------------------------------------------------------ */

class CoexVdev : public CoexPolicyFixture {};

// Band 0 ends below 3000 MHz and band 1 covers 4900 to 5920. What lies between or above them is
// band 2, so 4899 gives 2, 4900 gives 1 and 5921 gives 2 again. Both neighbours of each limit are
// in the table.
TEST_F(CoexVdev, TheBandFollowsTheStartChannelsFrequency)
{
    struct row {
        uint32_t mhz, band;
    };
    const row rows[] = {{2412, 0}, {2999, 0}, {3000, 2}, {4899, 2}, {4900, 1}, {5920, 1}, {5921, 2}, {6115, 2}};
    uint32_t idx = 0;
    for (const row r : rows) {
        // Each row starts its own record, so a band left by the row before cannot satisfy the
        // check. The eight rows take records 0 to 7, and further rows would need further records.
        vdev_event(idx, WAL_COEX_VE_START, 1, 0, r.mhz);
        EXPECT_EQ(dev->vdev[idx].band, r.band) << r.mhz;
        EXPECT_EQ(dev->vdev[idx].chan, r.mhz);
        EXPECT_EQ(dev->vdev[idx].vdev_state, WAL_COEX_VS_STARTING);
        idx++;
    }
}

// The channel list holds four different 2.4 GHz channels. A start that finds it full still runs
// and logs, and reports the lack of room as bit 0x2000 in its log record.
TEST_F(CoexVdev, AFifthTwoGigahertzChannelIsNotListedAndSetsError2000)
{
    const uint32_t chans[] = {2412, 2417, 2422, 2427, 2432};
    for (uint32_t i = 0; i < 5; i++) {
        // A new log window for each event: the checks below expect exactly one vdev record, which
        // would fail from the second pass on if earlier records still counted.
        mark();
        vdev_event(i, WAL_COEX_VE_START, 1, 0, chans[i]);
        const auto l = vdev_logs();
        ASSERT_EQ(l.size(), 1u);
        // 2412, 2417, 2422 and 2427 fill the list, so the bit is clear for i = 0 to 3. 2432 comes
        // at i = 4 and gets 0x2000.
        EXPECT_EQ(l[0].args[0] & kAccErrVdev, i < 4 ? 0u : kAccErrVdev) << chans[i];
    }
    EXPECT_EQ(dev->chan_count, 4u);
    // The last entry is still the fourth channel, so the refused fifth one replaced nothing.
    EXPECT_EQ(dev->chan_list[3], 2427u);
    /* The same channel again needs no room. */
    mark();
    vdev_event(5, WAL_COEX_VE_START, 1, 0, 2412);
    EXPECT_EQ(vdev_logs()[0].args[0] & kAccErrVdev, 0u);
    /* A stop frees its entry for the next channel. */
    vdev_event(1, WAL_COEX_VE_DOWN, 1, 0, 2417);
    // 2417 belonged to record 1 alone, so its stop takes the count from 4 to 3. Channel 2412,
    // which records 0 and 5 share, stays listed.
    EXPECT_EQ(dev->chan_count, 3u);
    mark();
    vdev_event(6, WAL_COEX_VE_START, 1, 0, 2462);
    EXPECT_EQ(vdev_logs()[0].args[0] & kAccErrVdev, 0u);
    // The freed entry goes to 2462. The refused 2432 of record 4 does not move in on its own, or
    // there would have been no room left here.
    EXPECT_EQ(dev->chan_count, 4u);
}

// A connection event stores its value whether or not it differs, but the reassessment runs on a
// difference alone: 1 to 1 gives none, 1 to 2 gives one.
TEST_F(CoexVdev, OnlyAChangedConnectionStateReassesses)
{
    struct row {
        uint32_t before, after, reassess;
    };
    const row rows[] = {{0, 0, 0}, {0, 1, 1}, {1, 1, 0}, {1, 2, 1}, {2, 2, 0}, {2, 0, 1}};
    vdev_event(0, WAL_COEX_VE_START, 1, 0, 2437);
    for (const row r : rows) {
        // The earlier state is written straight into the record, not reached through events, so a
        // row does not depend on the result of the row before it.
        dev->vdev[0].conn = (uint8_t)r.before;
        mark();
        // The event takes its new state through a pointer, and r.after has to stay alive for the
        // length of the call.
        vdev_word(0, WAL_COEX_VE_CONN, &r.after);
        EXPECT_EQ(reassess_logs(), r.reassess) << r.before << "->" << r.after;
        EXPECT_EQ(dev->vdev[0].conn, r.after);
    }
}

// Three ranges meet here. Events 27 and 28 leave the record alone but reassess; 29, 30 and 200 do
// neither. All five are still logged with their number.
TEST_F(CoexVdev, EventsAbove26OnlyReassessUpTo28AndDoNothingFrom29)
{
    vdev_event(0, WAL_COEX_VE_START, 0, 0, 2437);
    // A copy, not a reference: the checks compare the record after each event with how it stood
    // before the loop.
    const wal_coex_vdev_rec before = dev->vdev[0];
    for (uint32_t e : {27u, 28u, 29u, 30u, 200u}) {
        mark();
        vdev_word(0, e, nullptr);
        EXPECT_EQ(reassess_logs(), e <= 28 ? 1u : 0u) << e;
        EXPECT_EQ(dev->vdev[0].vdev_state, before.vdev_state);
        EXPECT_EQ(dev->vdev[0].flags, before.flags);
        ASSERT_EQ(vdev_logs().size(), 1u);
        EXPECT_EQ(vdev_logs()[0].args[2], e);
    }
}

// Events differ in the arguments they need, and the check has to come before any state is touched.
// Otherwise an event with half its data would leave the record partly changed.
TEST_F(CoexVdev, AMissingArgumentDropsTheEventWithErrorSixAndNoReassessment)
{
    // The value is of no interest, since the word merely stands for an argument that is present. A
    // row passes it or nullptr.
    const uint32_t w = 1;
    struct row {
        uint32_t event;
        bool give_d, give_d2;
    };
    // The first nine rows pass neither argument. Events 4 and 14 get the first without the second,
    // and 5 and 23 the second without the first, so one argument alone does not satisfy these
    // four.
    const row rows[] = {
        {0, false, false},
        {1, false, false},
        {2, false, false},
        {8, false, false},
        {12, false, false},
        {18, false, false},
        {20, false, false},
        {15, false, false},
        {17, false, false},
        {4, true, false},
        {5, false, true},
        {14, true, false},
        {23, false, true},
    };
    vdev_event(0, WAL_COEX_VE_START, 1, 0, 2437);
    const wal_coex_vdev_rec before = dev->vdev[0];
    for (const row r : rows) {
        mark();
        vdev_word(0, r.event, r.give_d ? &w : nullptr, r.give_d2 ? &w : nullptr);
        const auto l = vdev_logs();
        ASSERT_EQ(l.size(), 1u) << r.event;
        EXPECT_EQ(l[0].args[0], kMissing) << r.event;
        EXPECT_EQ(reassess_logs(), 0u) << r.event;
        // State and connection are compared because a start, an up or a connection event would
        // have changed one of them had it been carried out.
        EXPECT_EQ(dev->vdev[0].vdev_state, before.vdev_state) << r.event;
        EXPECT_EQ(dev->vdev[0].conn, before.conn) << r.event;
    }
    /* A record index past the table is dropped the same way. */
    mark();
    // WAL_COEX_VDEV_RECS is the first index behind the last record. The index has to be refused
    // before it is used, or the start would write past the table.
    vdev_event(WAL_COEX_VDEV_RECS, WAL_COEX_VE_START, 1, 0, 2437);
    ASSERT_EQ(vdev_logs().size(), 1u);
    EXPECT_EQ(vdev_logs()[0].args[0], kMissing);
}

// A row changes a default record, which is valid, on MAC 0 and in state UP, and then names the
// full word of both MACs. Comparing whole words also catches a bit set in excess: off channel
// alone is 0x50, that is 0x10 and 0x40 together.
TEST_F(CoexVdev, TheWlanStateWordHasABitPerRecordCondition)
{
    struct row {
        const char *what;
        // A plain function pointer, which a lambda converts to only while it captures nothing.
        // That is why the device comes in as a parameter.
        void (*set)(wal_coex_dev *d);
        uint32_t mac0, mac1;
    };
    const row rows[] = {
        {"up marker",
         [](wal_coex_dev *d) {
             d->vdev[0].flags = WAL_COEX_VF_UP;
             // The state is moved away from the default UP, which would add 0x8 to the word and
             // hide whether the flag alone gives 0x1.
             d->vdev[0].vdev_state = WAL_COEX_VS_STARTING;
         },
         0x1,
         0},
        {"up with peers", [](wal_coex_dev *d) { d->vdev[0].vdev_state = WAL_COEX_VS_UP_PEERS; }, 0x2, 0},
        {"scanning",
         [](wal_coex_dev *d) {
             d->vdev[0].flags = WAL_COEX_VF_SCAN;
             d->vdev[0].vdev_state = WAL_COEX_VS_SCAN;
         },
         0x4,
         0},
        {"scan type 4 on every MAC",
         [](wal_coex_dev *d) {
             d->vdev[0].vdev_state = WAL_COEX_VS_SCAN;
             // With scan type 4 the scan bit appears in the word of MAC 1 as well, although the
             // one record belongs to MAC 0. Hardware mode 6 has the same effect in the next row.
             d->scan_type = 4;
         },
         0x4,
         0x4},
        {"hardware mode 6",
         [](wal_coex_dev *d) {
             d->vdev[0].vdev_state = WAL_COEX_VS_SCAN;
             d->wlan_hw_mode = 6;
         },
         0x4,
         0x4},
        {"up without peers", [](wal_coex_dev *) {}, 0x8, 0},
        {"off channel alone", [](wal_coex_dev *d) { d->vdev[0].vdev_state = WAL_COEX_VS_OFFCHAN; }, 0x50, 0},
        {"off channel beside an up record",
         [](wal_coex_dev *d) {
             d->vdev[0].vdev_state = WAL_COEX_VS_OFFCHAN;
             // The second record is a copy of the first and then goes to UP. It adds 0x8, and 0x40
             // disappears because the off-channel record is no longer alone: 0x10 + 0x8 = 0x18.
             d->vdev[1] = d->vdev[0];
             d->vdev[1].vdev_state = WAL_COEX_VS_UP;
             d->num_vdev_recs = 2;
         },
         0x18,
         0},
        {"connecting 2.4 GHz station with peers",
         [](wal_coex_dev *d) {
             d->vdev[0].vdev_state = WAL_COEX_VS_STARTING;
             d->vdev[0].num_peers = 1;
             d->vdev[0].conn = 1;
         },
         0x20,
         0},
        {"connecting but off channel",
         [](wal_coex_dev *d) {
             d->vdev[0].vdev_state = WAL_COEX_VS_STARTING;
             d->vdev[0].num_peers = 1;
             d->vdev[0].conn = 1;
             // This is the one difference from the row above: the same connecting station loses
             // its 0x20 bit once the record is off channel.
             d->vdev[0].offchan = 1;
         },
         0,
         0},
        {"traffic",
         [](wal_coex_dev *d) {
             d->vdev[0].vdev_state = WAL_COEX_VS_STARTING;
             d->vdev[0].flags = WAL_COEX_VF_TRAFFIC;
         },
         0x80,
         0},
        {"MAC move on the op 4/6 list",
         [](wal_coex_dev *d) {
             d->vdev[0].vdev_state = WAL_COEX_VS_MAC_MOVE;
             d->vdev[0].flags = WAL_COEX_VF_MAC_MOVE;
             // The MAC-move bit needs the record on this list too. The next row has the same state
             // and flag without the list entry and gets 0.
             d->list[WAL_COEX_LIST_OP46].idx[0] = 0;
             d->list[WAL_COEX_LIST_OP46].count = 1;
         },
         0x100,
         0},
        {"MAC move off the list",
         [](wal_coex_dev *d) {
             d->vdev[0].vdev_state = WAL_COEX_VS_MAC_MOVE;
             d->vdev[0].flags = WAL_COEX_VF_MAC_MOVE;
         },
         0,
         0},
        {"a record of MAC 1",
         [](wal_coex_dev *d) {
             // The up marker of a MAC 1 record must not show in the word of MAC 0. The word of MAC
             // 1 stays 0 here as well, since the reassessment is asked for MAC 0.
             d->vdev[0].mac_id = 1;
             d->vdev[0].flags = WAL_COEX_VF_UP;
         },
         0,
         0},
    };
    for (const row &r : rows) {
        // Without this the list entry of the row "MAC move on the op 4/6 list" would survive into
        // the next row, which expects 0 just because the list is empty.
        for (auto &l : dev->list)
            l = wal_coex_vdev_list{};
        // Scan type and hardware mode live in the device, not in the record. If scan type 4 were
        // left standing, the hardware mode 6 row would pass without testing the mode.
        dev->scan_type = 0;
        dev->wlan_hw_mode = 0;
        dev->num_vdev_recs = 1;
        dev->vdev[0] = wal_coex_vdev_rec{};
        dev->vdev[0].valid = 1;
        dev->vdev[0].mac_id = 0;
        dev->vdev[0].vdev_state = WAL_COEX_VS_UP;
        dev->mac[0].wlan_state = dev->mac[1].wlan_state = 0;
        // The row's change has to come after the defaults, since it overrides some of them, and
        // before the reassessment, which reads the result.
        r.set(dev);
        wal_coex_reassess_wlanstate(0);
        EXPECT_EQ(dev->mac[0].wlan_state, r.mac0) << r.what;
        EXPECT_EQ(dev->mac[1].wlan_state, r.mac1) << r.what;
    }
}

// The mode follows how many vdevs run and where: 1 for a single vdev, 2 for two channels on one
// MAC, 3 for a shared channel. Vdevs on different MACs give 3 as well, or 4 in hardware mode 2.
TEST_F(CoexVdev, TheConcurrencyEvaluationSetsTheBandCoexMode)
{
    struct row {
        const char *what;
        uint32_t chans[2]; /* 0: none */
        uint32_t hw_mode;
        uint32_t mode;
    };
    const row rows[] = {
        {"one access point", {2437, 0}, 0, 1},
        {"two vdevs on two channels of one MAC", {2412, 2462}, 0, 2},
        {"two vdevs on one channel", {2437, 2437}, 0, 3},
    };
    for (const row &r : rows) {
        // Vdevs of the row before are taken down through events, not wiped, so the channel list
        // and the concurrency state shrink with them.
        for (uint32_t i = 0; i < 2; i++)
            if (dev->vdev[i].valid)
                vdev_event(i, WAL_COEX_VE_DOWN, 0, 0, 0);
        // The hardware mode is set before the vdevs come up, because the evaluation runs from
        // their events and nothing triggers it again before the check.
        dev->wlan_hw_mode = (uint8_t)r.hw_mode;
        for (uint32_t i = 0; i < 2; i++)
            if (r.chans[i] != 0)
                ap_up(i, r.chans[i], 1);
        EXPECT_EQ(dev->mac[0].band_mode, r.mode) << r.what;
    }
    /* A second coex vdev on the other MAC: mode 3, or 4 in DBS mode 2. */
    for (uint32_t hw : {0u, 2u}) {
        for (uint32_t i = 0; i < 2; i++)
            if (dev->vdev[i].valid)
                vdev_event(i, WAL_COEX_VE_DOWN, 0, 0, 0);
        dev->wlan_hw_mode = (uint8_t)hw;
        ap_up(0, 2437, 1);
        wal_pdev p1{};
        p1.mac_id = 1;
        // The second vdev needs a handle whose pdev names MAC 1, so the events are raised directly
        // here. p1 has to outlive both calls, as the handle holds its address.
        wal_coex_vdev_handle h{1, 1, &p1};
        wal_coex_vdev_data d{};
        d.num_peers = 1;
        // The frequency is stored low byte first: 5180 is 0x143C, so byte 0 gets 0x3C and byte 1
        // gets 0x14.
        d.chan_desc[0] = (uint8_t)5180u;
        d.chan_desc[1] = (uint8_t)(5180u >> 8);
        // Start comes before up, the order in which a vdev goes through STARTING to UP.
        WAL_COEX_VDEV_STATE(&h, WAL_COEX_VE_START, &d, nullptr);
        WAL_COEX_VDEV_STATE(&h, WAL_COEX_VE_UP, &d, nullptr);
        EXPECT_EQ(dev->mac[1].band_mode, hw == 2 ? 4u : 3u) << "hardware mode " << hw;
    }
}

TEST_F(CoexVdev, AnAccessPointsStartAndUpAreLoggedAndRaiseTheManager)
{
    // This switch governs more than the log. With it at 0 a beamformee is refused and sleep votes
    // take effect for a few override pairs alone, as tests further down show.
    whal_coex_set_log_enable(1);
    mark();
    ap_up(0, 2437);
    const auto l = vdev_logs();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].args[2], WAL_COEX_VE_START);
    EXPECT_EQ(l[0].args[3], WAL_COEX_VS_STARTING);
    EXPECT_EQ(l[1].args[2], WAL_COEX_VE_UP);
    EXPECT_EQ(l[1].args[3], WAL_COEX_VS_UP);
    EXPECT_EQ(l[1].args[7], 2437u);
    EXPECT_EQ(l[1].args[8], 0x00u) << "op 0, subop 0";
    // 0x8 is the bit for up without peers, which fits the state UP in the second record; with
    // peers the state would be UP_PEERS and the bit 0x2.
    EXPECT_EQ(dev->mac[0].wlan_state, 0x8u);
    const auto m = logs("WAL_COEX_MNGR: Error(0x%x)");
    // Start and up each raise the manager once. The second record, the one of the up event, is the
    // one whose stimulus and reason are checked.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].args[2], 2u) << "stimulus";
    EXPECT_EQ(m[1].args[3], 33u) << "reason";
}

/* ---- system update --------------------------------------------------------------------------- */

class CoexSys : public CoexPolicyFixture {
protected:
    void SetUp() override
    {
        CoexPolicyFixture::SetUp();
        whal_coex_set_log_enable(1);
        dev->cfg_state.state = WAL_COEX_CFG_ON_CHAINS;
        // A round period makes the shares easy to read: the 10 % asked for in the idle-time test
        // is 10000.
        wal_coex_intvl_get()->period = 100000;
        bt->wlan_offset[0] = 40;
    }
    uint32_t last_share() const
    {
        // The share is taken from the last write to its register. Without a write the result is
        // 0xFFFFFFFF, so a missing write cannot pass for the valid share 0.
        const auto w = writes_to(WHAL_CXC(0x594u));
        return w.empty() ? 0xFFFFFFFFu : w.back();
    }
};

/* The PSP transition of the system update (algorithm 2 forced): for WLAN
 * (stimulus 2) a PSP peer that is not the best candidate is left with the
 * PSP-change flag; for BT (stimulus 1) BT's PSP enable applies the PSP
 * parameters.  Another algorithm does neither. */
TEST_F(CoexSys, ThePspTransitionLeavesAPeerThatIsNoLongerTheBestCandidate)
{
    // Two stations run, and vdev 1 alone is made eligible, which fixes the best candidate at 1. A
    // row then picks the current peer: 0 is not the candidate, 1 is, and 0xFF means there is none.
    vdev_event(0, WAL_COEX_VE_START, 1, 0, 2437);
    vdev_event(0, WAL_COEX_VE_UP, 1, 0, 2437);
    vdev_event(1, WAL_COEX_VE_START, 1, 0, 2412);
    vdev_event(1, WAL_COEX_VE_UP, 1, 0, 2412);
    dev->vdev[1].psp_eligible = 1;
    bt_profile(WAL_COEX_PROF_A2DP, 1);
    struct row {
        const char *what;
        uint32_t algo, stimulus;
        uint8_t peer, psp_enable;
        uint32_t exits, psp_applies, change;
    };
    const row rows[] = {
        {"WLAN: peer 0 is not the candidate (1)", 2, 2, 0, 0, 1, 0, 1},
        {"WLAN: the peer is the candidate", 2, 2, 1, 0, 0, 0, 0},
        {"WLAN: no peer", 2, 2, 0xFF, 0, 0, 0, 0},
        {"BT asks for PSP", 2, 1, 1, 1, 0, 1, 0},
        {"BT does not ask", 2, 1, 1, 0, 0, 0, 0},
        {"algorithm 0", 0, 2, 0, 1, 0, 0, 0},
    };
    // Checks the premise of the table. If the candidate were another vdev, the exits expected
    // below would be wrong for a reason unrelated to the transition.
    EXPECT_EQ(wal_coex_psp_candidate(), 1u);
    for (const row &r : rows) {
        wal_coex_policy_get()->forced_policy = r.algo;
        // Peer, flag and PSP enable are set again for each row, since the update itself may change
        // them. A change flag left by the first row would fail the second, which expects 0.
        dev->psp_peer = r.peer;
        dev->psp_change = 0;
        bt->psp_enable = r.psp_enable;
        dev->mac[0].wlan_state = 0x1;
        mark();
        (void)COEX_SYSTEM_UPDATE(&dev->mac[0], r.stimulus);
        EXPECT_EQ(logs("WAL_COEX_EXIT_PSP: Error(0x%x)").size(), r.exits) << r.what;
        EXPECT_EQ(logs("WAL_COEX_PSP: MinInterval(%u)").size(), r.psp_applies) << r.what;
        EXPECT_EQ(dev->psp_change, r.change) << r.what;
    }
    // The forced policy is taken back together with the peer and the flags, so the forced
    // algorithm does not outlast the table.
    wal_coex_policy_get()->forced_policy = WAL_COEX_POLICY_NONE;
    dev->psp_peer = WAL_COEX_ID_NONE;
    dev->psp_change = 0;
    bt->psp_enable = 0;
}

// The limit itself still counts as short: at 2500 us the share is 0 with group 4, at 2501 us it is
// 10000 with group 3. The rows at 1 and 20000 us show that nothing else changes on either side.
TEST_F(CoexSys, TheBtIdleTimeSetsTheWlanPercentageAndTheRequestedGroup)
{
    struct row {
        uint32_t idle, share, group;
    };
    /* A2DP alone, a station up: percentage 0 (share 0) and group 4 up to
     * 2500 us; 10 % of the period and group 3 above. */
    const row rows[] = {{1, 0, 4}, {2500, 0, 4}, {2501, 10000, 3}, {20000, 10000, 3}};
    bt_profile(WAL_COEX_PROF_A2DP, 1);
    for (const row r : rows) {
        dev->mac[0].wlan_state = 0x1;
        bt->bt_idle_us = r.idle;
        // The register log is emptied so that last_share reads the write of this update and not
        // one of an earlier row.
        hw_model::write_log_clear();
        // Result 3 is the one that kicks the scheduler and passes the aggregation limit on; the
        // table of update results below shows what follows from it.
        EXPECT_EQ(COEX_SYSTEM_UPDATE(&dev->mac[0], 2), 3u) << r.idle;
        EXPECT_EQ(last_share(), r.share) << r.idle;
        EXPECT_EQ(wal_coex_wght_get()->req_group, r.group) << r.idle;
    }
}

// For one profile the limit is computed: 3750 * 2 / 5 = 1500. Algorithm 10 uses fixed steps
// instead, 2000 up to 7500 us and 4000 from 7501 us, and algorithm 0 with three profiles stays at
// 1000 despite the same long idle time.
TEST_F(CoexSys, TheAggregationLimitFollowsProfilesIdleTimeAndAlgorithm)
{
    struct row {
        const char *what;
        uint8_t a2dp, le;
        uint32_t idle, forced_algo, lim;
    };
    const row rows[] = {
        {"one profile: two fifths of the idle time", 1, 0, 3750, 255, 1500},
        {"algorithm 10 at 7500 us", 1, 2, 7500, 10, 2000},
        {"algorithm 10 at 7501 us", 1, 2, 7501, 10, 4000},
        {"algorithm 0 with three profiles", 1, 2, 7501, 0, 1000},
    };
    for (const row &r : rows) {
        // The values are counts of links, so one A2DP and two LE make the three profiles of the
        // last rows.
        bt_profile(WAL_COEX_PROF_A2DP, r.a2dp);
        bt_profile(WAL_COEX_PROF_LE, r.le);
        bt->bt_idle_us = r.idle;
        wal_coex_policy_get()->forced_policy = r.forced_algo;
        dev->mac[0].wlan_state = 0x1;
        (void)COEX_SYSTEM_UPDATE(&dev->mac[0], 2);
        EXPECT_EQ(dev->aggr_lim[0], r.lim) << r.what;
        const auto l = logs("COEX_SYSTEM_UPDATE: status(%u)");
        ASSERT_FALSE(l.empty());
        // The limit is checked in the device state and in the log, and the ASSERT before it is
        // needed because back() on an empty vector is undefined.
        EXPECT_EQ(l.back().args[4], r.lim) << r.what;
    }
}

// Results 0 to 2 leave the policy and release the sleep vote, 5 and 6 leave the policy but keep
// the vote, 3 kicks the scheduler, and 4 and 7 change nothing that is checked here.
TEST_F(CoexSys, EachUpdateResultIsActedOnAsTheManagerLists)
{
    install_callbacks();
    struct row {
        uint32_t result;
        bool leaves, releases, kicks;
    };
    const row rows[] = {
        {0, true, true, false},
        {1, true, true, false},
        {2, true, true, false},
        {3, false, false, true},
        {4, false, false, false},
        {5, true, false, false},
        {6, true, false, false},
        {7, false, false, false},
    };
    for (const row r : rows) {
        // The state is put up so that each action is visible: a policy to leave, reason bits to
        // clear, a limit to hand down and a vote to release.
        dev->coex_policy_state = WAL_COEX_POLICY_OCS;
        dev->active_reasons = 0x3;
        dev->aggr_lim[0] = 1234;
        // The lower layer starts at 0, so finding 1234 there afterwards proves that the limit was
        // passed down. That happens for result 3 alone.
        whal_coex_aggr_lim_set(0, 0);
        ASSERT_EQ(WAL_COEX_SLEEP(1, 0, 11, 16), 0);
        // The request counter runs on across the rows, so the check uses the difference from this
        // value.
        const uint32_t kicks = wal_coex_sched_requests();
        wal_coex_apply_update_result(&dev->mac[0], r.result);
        /* A kick runs the pass, which takes the algorithm it chose. */
        const uint32_t want_state = r.leaves ? WAL_COEX_POLICY_NONE : r.kicks ? dev->algo_cache : WAL_COEX_POLICY_OCS;
        EXPECT_EQ(dev->coex_policy_state, want_state) << r.result;
        EXPECT_EQ(wal_coex_sleep_vote_get(0), r.releases ? 0u : 1u) << r.result;
        // Only bit 0 of the reasons is looked at. Results 0 and 2 clear it, while result 1 keeps
        // it although it also leaves the policy.
        EXPECT_EQ(dev->active_reasons & 1u, r.result == 0 || r.result == 2 ? 0u : 1u) << r.result;
        EXPECT_EQ(wal_coex_sched_requests() - kicks, r.kicks ? 1u : 0u) << r.result;
        EXPECT_EQ(whal_coex_aggr_lim_get(0), r.kicks ? 1234u : 0u) << r.result;
        // Withdraws the vote for the results that did not release it, so the next row starts
        // without one.
        WAL_COEX_SLEEP(0, 0, 11, 16);
    }
}

// There is one mask per stream count, up to the number of chains. Three chains without sharing on
// band 0 give 4, 6 and 7, that is one, two and three chains counted from the highest; sharing
// makes all of them 7. On bands 1 and 2 the three entries are 3.
TEST_F(CoexSys, TheRateControlChainMasksFollowChainsAndSharing)
{
    struct row {
        uint32_t chains, share, band;
        std::vector<uint8_t> masks;
    };
    const row rows[] = {
        {1, 0, 0, {1}},
        {1, 1, 0, {1}},
        {2, 0, 0, {3, 3}},
        {2, 1, 0, {3, 3}},
        {3, 0, 0, {4, 6, 7}},
        {3, 1, 0, {7, 7, 7}},
        {3, 0, 1, {3, 3, 3}},
        {3, 1, 2, {3, 3, 3}},
    };
    for (const row &r : rows) {
        dev->num_chains = (uint8_t)r.chains;
        dev->mac[0].band = (uint8_t)r.band;
        // The entry count is cleared first, so masks left by the row before cannot be taken for a
        // result.
        dev->rc_entries = 0;
        WAL_COEX_RC_CHAINMASK(&pdev0, r.share);
        // The vector is built from rc_entries masks, so one comparison covers both their number
        // and their values.
        const std::vector<uint8_t> got(dev->rc_masks, dev->rc_masks + dev->rc_entries);
        EXPECT_EQ(got, r.masks) << r.chains << " chains, share " << r.share << ", band " << r.band;
    }
    /* Four chains set nothing; without a pdev the log names pdev 255. */
    dev->num_chains = 4;
    dev->rc_entries = 0;
    mark();
    WAL_COEX_RC_CHAINMASK(&pdev0, 0);
    EXPECT_EQ(dev->rc_entries, 0u);
    WAL_COEX_RC_CHAINMASK(nullptr, 0);
    const auto l = logs("WAL_COEX_RC_CHAINMASK:");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].args[0], 255u);
}

// Bit 0x08 turns the transmit mask from 3 to 2 and bit 0x10 does the same for self-generated
// frames, so 0x18 turns both. At 5180 MHz the bits have no effect, and an enable of 1 gives 1 for
// both despite them.
TEST_F(CoexSys, TheAlternateChainMaskAsksForTwoWhereTheChainBitIsSet)
{
    struct row {
        uint32_t mhz, bits, active;
        uint8_t enable;
        uint8_t tx, selfgen, pending;
    };
    const row rows[] = {
        {2437, 0x00, 1, 3, 3, 3, 0},
        {2437, 0x08, 1, 3, 2, 3, 0},
        {2437, 0x18, 1, 3, 2, 2, 0},
        {5180, 0x18, 1, 3, 3, 3, 0},
        {2437, 0x18, 1, 1, 1, 1, 0},
        {2437, 0x08, 0, 3, 0, 0, 1},
    };
    for (const row r : rows) {
        // The applied masks are reset because the row with the inactive MAC expects 0: the request
        // is then marked as pending and not applied.
        wc->alt_applied[0][0] = wc->alt_applied[0][1] = 0;
        wc->alt_pending[0] = 0;
        pdev0.cur_chan.mhz = (uint16_t)r.mhz;
        wc->chain_bits[0] = (uint8_t)r.bits;
        wc->mac_active[0] = (uint8_t)r.active;
        WAL_COEX_ALT_CHM(&pdev0, r.enable);
        EXPECT_EQ(wc->alt_applied[0][0], r.tx) << r.mhz << " bits " << r.bits;
        EXPECT_EQ(wc->alt_applied[0][1], r.selfgen) << r.mhz << " bits " << r.bits;
        EXPECT_EQ(wc->alt_pending[0], r.pending);
    }
    // The error word collects bits, so it is emptied to show that the missing pdev sets bit 0 and
    // nothing else.
    wc->err0 = 0;
    WAL_COEX_ALT_CHM(nullptr, 3);
    EXPECT_EQ(wc->err0, 0x1u);
}

// Four updates lead to two callbacks. The first update without BT passes 12 and its repeat is
// silent; with A2DP present the third passes 11 and the fourth is silent again.
TEST_F(CoexSys, TheBtPresenceSyncAppliesCckTwelveThenElevenNeverTwice)
{
    install_callbacks();
    dev->mac[0].wlan_state = 0x1;
    (void)COEX_SYSTEM_UPDATE(&dev->mac[0], 2);
    (void)COEX_SYSTEM_UPDATE(&dev->mac[0], 2);
    bt_profile(WAL_COEX_PROF_A2DP, 1);
    (void)COEX_SYSTEM_UPDATE(&dev->mac[0], 2);
    (void)COEX_SYSTEM_UPDATE(&dev->mac[0], 2);
    // The size is asserted before the entries are read, and it also proves that neither value was
    // sent twice.
    ASSERT_EQ(pcalls().cck.size(), 2u);
    EXPECT_EQ(pcalls().cck[0], (std::vector<uint32_t>{0, 1, 12}));
    EXPECT_EQ(pcalls().cck[1], (std::vector<uint32_t>{0, 1, 11}));
}

// The selected weight goes into register 0x100 with its value in bits 16 to 23 and its mode in
// bits 8 to 15. Group 1 writes 90 with mode 1; once A2DP is gone, group 4 writes 54.
TEST_F(CoexSys, TheWeightSelectionWritesValueAndModeAndGroupFourComesBackWhenBtGoesIdle)
{
    dev->mac[0].wlan_state = 0x8;
    bt_profile(WAL_COEX_PROF_A2DP, 1);
    hw_model::write_log_clear();
    (void)COEX_SYSTEM_UPDATE(&dev->mac[0], 2);
    auto w = writes_to(WHAL_CXC(0x100u));
    ASSERT_FALSE(w.empty());
    EXPECT_EQ((w.back() >> 16) & 0xFFu, 90u) << "group 1's value";
    EXPECT_EQ((w.back() >> 8) & 0xFFu, 1u);
    EXPECT_EQ(dev->wght_group, 1u);
    bt_profile(WAL_COEX_PROF_A2DP, 0);
    // Zeroed by hand, so the 40 found below can come only from the update and not from SetUp,
    // which stored the same number.
    bt->wlan_offset[0] = 0;
    hw_model::write_log_clear();
    (void)COEX_SYSTEM_UPDATE(&dev->mac[0], 2);
    EXPECT_EQ(dev->wght_group, 4u);
    EXPECT_EQ(bt->wlan_offset[0], 40u);
    EXPECT_EQ(dev->aggr_lim[0], 4000u);
    w = writes_to(WHAL_CXC(0x100u));
    ASSERT_FALSE(w.empty());
    EXPECT_EQ((w.back() >> 16) & 0xFFu, 54u) << "group 4 without an active BT link";
}

/* ---- system monitor --------------------------------------------------------------------------- */

class CoexMon : public CoexPolicyFixture {
protected:
    void SetUp() override
    {
        // The clock is made virtual before the base SetUp and before the time is read. It then
        // stands still, so an age built from now is still exact when the monitor runs.
        kora_sim::set_virtual_clock(true);
        CoexPolicyFixture::SetUp();
        now = (uint32_t)plat_get_time_us();
    }
    void TearDown() override
    {
        // The fixture is torn down while the clock is still virtual, the reverse of the order in
        // SetUp.
        CoexPolicyFixture::TearDown();
        kora_sim::set_virtual_clock(false);
    }
    uint32_t now = 0;
};

// Two conditions are needed: an age above 10 s and a profile count in the indication. 0x1000
// carries a count and goes at 10000001 us but stays at 10000000; 0x0030 carries none and stays at
// either age.
TEST_F(CoexMon, AnOldIndicationIsClearedOnlyWhenItReportsProfiles)
{
    struct row {
        uint32_t ind, age_us, left;
    };
    const row rows[] = {
        {0x0000u, 10000001u, 0x0000u},
        {0x0030u, 10000001u, 0x0030u},
        {0x1000u, 10000001u, 0x0000u},
        {0x1000u, 10000000u, 0x1000u},
    };
    for (const row r : rows) {
        bt->ps_prof_ind = r.ind;
        // The subtraction is unsigned and wraps around, so the age also holds when the clock reads
        // less than 10 s, as long as the reader takes the difference in 32 bits too.
        bt->ps_ind_us = now - r.age_us;
        bt->mon_start[0] = now - r.age_us;
        bt->mon_len[0] = 0;
        bt->mon_start[1] = now;
        COEX_MON_BT_PS_PROF_IND();
        EXPECT_EQ(bt->ps_prof_ind, r.left) << std::hex << r.ind << std::dec << " age " << r.age_us;
    }
}

// The wait has to be exceeded, not just reached: 500000 us after the stop nothing happens, and at
// 500001 us the update runs once and the stop time is cleared.
TEST_F(CoexMon, AProfileStopTriggersTheUpdateOnlyAfterHalfASecond)
{
    bt_profile(WAL_COEX_PROF_A2DP, 1);
    struct row {
        uint32_t age_us, updates;
        bool cleared;
    };
    const row rows[] = {{499999, 0, false}, {500000, 0, false}, {500001, 1, true}};
    for (const row r : rows) {
        // Acknowledgement, counter and stop time are set for each row, because a matching
        // acknowledgement would clear the stop whatever its age.
        bt->ps_prof_ack = 0;
        bt->ps_updates = 0;
        bt->prof_stop_us = now - r.age_us;
        mark();
        COEX_MON_BT_PS_PROF_IND();
        EXPECT_EQ(bt->ps_updates, r.updates) << r.age_us;
        EXPECT_EQ(bt->prof_stop_us == 0, r.cleared) << r.age_us;
        const auto l = logs("COEX_MON_BT_PS_PROF_IND: curtime(%u)");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args[0], now);
        EXPECT_EQ(l[0].args[2], 1u) << "bt_prof_count";
        EXPECT_EQ(l[0].args[4], 500000u);
    }
    /* The acknowledged count equal to BT's clears the stop at once. */
    bt->ps_prof_ack = 0x1000u;
    // With an age of 1 us the half second cannot have passed, so the match of the counts is the
    // one thing that can clear the stop.
    bt->prof_stop_us = now - 1;
    COEX_MON_BT_PS_PROF_IND();
    EXPECT_EQ(bt->prof_stop_us, 0u);
}

/* ---- weights, PTA and algorithm --------------------------------------------------------------- */

class CoexWght : public CoexPolicyFixture {
protected:
    void SetUp() override
    {
        CoexPolicyFixture::SetUp();
        whal_coex_set_log_enable(1);
        // The writes made during setup are dropped, so the tests see just those of their own
        // calls.
        hw_model::write_log_clear();
    }
    // Returns the last value written to each of the eleven consecutive weight registers. A
    // register without a write shows as 0xDEAD, so a gap is visible in the comparison with the
    // golden row.
    static std::vector<uint32_t> weight_regs()
    {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < 11; i++) {
            const auto w = writes_to(WHAL_CXC(0x28u) + 4u * i);
            v.push_back(w.empty() ? 0xDEADu : w.back());
        }
        return v;
    }
};

TEST_F(CoexWght, TheSameGroupUnderTheSameConditionsIsProgrammedOnce)
{
    const uint32_t before = whal_coex_weights_programs();
    wal_coex_set_weights(1, 5);
    wal_coex_set_weights(1, 5);
    EXPECT_EQ(whal_coex_weights_programs() - before, 1u);
    // Counter and register log must agree. If the second call were dropped from the count alone,
    // the first register would have been written twice.
    EXPECT_EQ(writes_to(WHAL_CXC(0x28u)).size(), 1u);
    /* Group 1 (level 54): the row's static words, the per-type floors. */
    const std::vector<uint32_t> golden = {0x0202FE02u,
                                          0x37363602u,
                                          0x6C6C6C6Cu,
                                          0x366C366Cu,
                                          0x3636366Cu,
                                          0x36363636u,
                                          0x6C6C6C6Cu,
                                          0x366C366Cu,
                                          0x3636366Cu,
                                          0x36363636u,
                                          0x00363636u};
    // The bytes show the level: 54 is 0x36, and the 0x6C in many of them is twice that.
    EXPECT_EQ(weight_regs(), golden);
    // The six weight lines come from the one programming, while the request is logged for each
    // call, also for the one that was skipped.
    EXPECT_EQ(logs("WAL_COEX_WGHTS:").size(), 6u);
    EXPECT_EQ(logs("COEX_SET_COEX_WEIGHT:").size(), 2u);
    /* Another group programs again. */
    wal_coex_set_weights(6, 5);
    EXPECT_EQ(whal_coex_weights_programs() - before, 2u);
    // Group 6 differs from group 1 in the lowest byte of this word, 0xDC in place of 0x02.
    EXPECT_EQ(weight_regs()[0], 0x0202FEDCu);
}

// The first frame-control byte is split as in 802.11, type in bits 2 and 3 and subtype in bits 4
// to 7. 0x80 is a beacon and becomes type 0; 0x40 and 0x50, probe request and response, share type
// 2. With forced priorities QoS data is typed by its access category, so category 0 gives 11 and
// category 2 gives 7.
TEST_F(CoexWght, SelfGeneratedFramesAreTypedByTheClassificationTable)
{
    struct row {
        uint8_t fc0, ac;
        uint32_t forced, type;
    };
    const row rows[] = {
        {0x80, 0, 0, 0},  {0x50, 0, 0, 2},  {0x40, 0, 0, 2},  {0x00, 0, 0, 1},  {0xD0, 0, 0, 12}, {0xB4, 0, 0, 15},
        {0xC4, 0, 0, 6},  {0xD4, 0, 0, 15}, {0x84, 0, 0, 5},  {0x94, 0, 0, 15}, {0x08, 0, 0, 9},  {0x48, 0, 0, 8},
        {0x88, 2, 0, 10}, {0xC8, 0, 0, 8},  {0x0C, 0, 0, 16}, {0x88, 0, 1, 11}, {0x88, 1, 1, 9},  {0x88, 2, 1, 7},
        {0x88, 3, 1, 10}, {0x88, 4, 1, 10}, {0x08, 0, 1, 9},
    };
    wal_coex_set_weights(4, 5);
    for (const row r : rows) {
        wc->forced.en_force_pkt_prio = r.forced;
        // 0xEE marks the priority as untouched. Type 16, the answer for 0x0C, lies outside the
        // sixteen transmit weights, so the descriptor must keep 0xEE and no weight may be looked
        // up.
        wal_coex_frame_desc d{r.fc0, r.ac, 0xEE};
        EXPECT_EQ(wal_coex_selfgen_prio(&d), r.type) << std::hex << (int)r.fc0 << " ac " << (int)r.ac;
        EXPECT_EQ(d.bt_prio, r.type < 16 ? wc->wght_set[WAL_COEX_WGHT_TX + r.type] : 0xEEu);
    }
}

// Reason 3 is the BT interval: data frames of type 9 then carry weight 2, and with reasons 4 and 5
// they carry 92. The beacon weight stays at 254 for all three.
TEST_F(CoexWght, ForcedPacketPrioritiesTakeTheBtWeightDuringABtInterval)
{
    // The fifth word switches the forcing on. The class mask in the first word is 0, so the pairs
    // stay as they are and the weights come from those already stored.
    const uint32_t en[5] = {0, 0, 0, 0, 1};
    wal_coex_config_set(5, en, 5);
    struct row {
        uint32_t reason, be, bcn;
    };
    for (const row r : {row{3, 2, 254}, row{4, 92, 254}, row{5, 92, 254}}) {
        wal_coex_set_weights(0, r.reason);
        EXPECT_EQ(wal_coex_wght_get()->last_set[WAL_COEX_WGHT_TX + 9], r.be) << r.reason;
        EXPECT_EQ(wal_coex_wght_get()->last_set[WAL_COEX_WGHT_TX + 0], r.bcn) << r.reason;
    }
}

// The rows run as a sequence on one state, and their effects are checked together afterwards. The
// later part then shows what a disable undoes and which malformed requests are refused.
TEST_F(CoexWght, TheConfigurationIdsActAsListed)
{
    struct row {
        uint32_t id;
        std::vector<uint32_t> p;
        const char *log;
    };
    // Id 1 enables coex, which fails with an error while the controller is unpowered, so the power
    // bit of MAC 0 has to be set first.
    whal_coex_cfg_get()->mac_state |= WHAL_COEX_MAC_POWERED(0);
    const row rows[] = {
        {1, {1, 1}, "COEX_PTA_ENABLE: [AP] coex enable.. en_coex = %d, dis_bttx_concurrency = %d"},
        {5, {0x3, 0, 120, 7, 1}, "COEX_FORCED_WGHT: en_force_pkt_prio:%d"},
        {2, {100000, 40000}, "COEX_FORCE_OCS: wlan_dur(%u) bt_dur(%u)"},
    };
    for (const row &r : rows) {
        mark();
        wal_coex_config_set(r.id, r.p.data(), (uint32_t)r.p.size());
        EXPECT_EQ(logs(r.log).size(), 1u) << r.id;
    }
    EXPECT_EQ(dev->pta.en_coex, 1u);
    EXPECT_EQ(dev->pta.dis_bttx_concurrency, 1u);
    // The mask 0x3 selects classes 0 and 1, which take the pair 120 and 7. Class 2 keeps its 92.
    EXPECT_EQ(wc->forced.pair[0][0], 120u);
    EXPECT_EQ(wc->forced.pair[1][1], 7u);
    EXPECT_EQ(wc->forced.pair[2][0], 92u) << "class 2 not in the mask";
    EXPECT_EQ(wc->forced.en_force_pkt_prio, 1u);
    // The BT part is what the second value leaves of the first: 100000 - 40000 = 60000 us.
    EXPECT_EQ(wc->forced.bt_us, 60000u);
    EXPECT_EQ(wal_coex_policy_get()->forced_policy, WAL_COEX_POLICY_NONE) << "no force flag";
    const uint32_t v4[1] = {77};
    wal_coex_config_set(4, v4, 1);
    EXPECT_EQ(wc->forced.cfg_value, 77u);
    const uint32_t v6[2] = {5, 6};
    wal_coex_config_set(6, v6, 2);
    EXPECT_EQ(dev->sched_w6[0], 5u);
    EXPECT_EQ(dev->sched_w6[1], 6u);
    const uint32_t v25[1] = {9};
    wal_coex_config_set(25, v25, 1);
    EXPECT_EQ(dev->sched_b25, 9u);
    /* Disabling keeps no BT-transmit concurrency, stops both PTAs and
     * leaves the policy (reason 37). */
    const uint32_t off[2] = {0, 1};
    // A policy is put in place so that leaving it can be seen; otherwise the state would be NONE
    // before and after.
    dev->coex_policy_state = WAL_COEX_POLICY_OCS;
    mark();
    wal_coex_config_set(1, off, 2);
    EXPECT_EQ(dev->coex_policy_state, WAL_COEX_POLICY_NONE);
    const auto m = logs("WAL_COEX_MNGR: Error(0x%x)");
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back().args[3], 37u);
    EXPECT_EQ(whal_coex_log_enable_get(), 0u);
    EXPECT_EQ(dev->pta.en_coex, 0u);
    // The request passed 1 for this field along with the disable, and the field is 0 all the same.
    EXPECT_EQ(dev->pta.dis_bttx_concurrency, 0u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x14Cu)) & 1u, 0u);
    /* Unknown ids, short lists and weights past a byte change nothing. */
    const wal_coex_forced_wght f = wc->forced;
    // The weight 300 does not fit into a byte, so none of the other values may be stored either,
    // not even the valid mask and enable.
    const uint32_t big[5] = {0x1F, 0, 300, 2, 1};
    wal_coex_config_set(5, big, 5);
    wal_coex_config_set(5, big, 2);
    wal_coex_config_set(7, big, 5);
    wal_coex_config_set(1, nullptr, 2);
    EXPECT_EQ(memcmp(&f, &wc->forced, sizeof(f)), 0);
}

// Index 0 selects algorithm 255, 1 selects 0 and 2 selects 4. A higher index keeps what the record
// holds, so the rows depend on their order: index 3 finds the 4 of the row before it, and index 9
// on the second record finds 0.
TEST_F(CoexWght, APtaRecordProgramsItsInterfaceAndAnIndexPastTwoKeepsTheAlgorithm)
{
    struct row {
        uint32_t pta, algo_index, want_algo;
    };
    const row rows[] = {{0, 0, 255}, {0, 1, 0}, {0, 2, 4}, {0, 3, 4}, {1, 1, 0}, {1, 9, 0}};
    for (const row r : rows) {
        // The words are the PTA number, mode, first slot time, BT priority time, algorithm index
        // and priority. The register checks below look for 0x5A, 12 and 0x33 in their fields.
        const uint32_t p[6] = {r.pta, 1, 0x5A, 12, r.algo_index, 0x33};
        wal_coex_config_set(3, p, 6);
        EXPECT_EQ(dev->pta.rec[r.pta].pta_algo, r.want_algo) << r.pta << " index " << r.algo_index;
    }
    const uint32_t ctrl0 = hwio_read(WHAL_CXC(0x14Cu));
    EXPECT_EQ(ctrl0 >> 24, 0x5Au) << "first slot time";
    EXPECT_EQ((ctrl0 >> 1) & 3u, 1u) << "mode";
    EXPECT_EQ((ctrl0 >> 3) & 1u, 1u) << "mode enabled";
    EXPECT_EQ((hwio_read(WHAL_CXC(0x15Cu)) >> 18) & 0x3Fu, 12u) << "BT priority time";
    EXPECT_EQ(hwio_read(WHAL_CXC(0x160u)) & 0xFFu, 0x33u) << "priority";
    /* Mode 3 disables the interface's mode. */
    const uint32_t p3[6] = {1, 3, 1, 1, 1, 1};
    wal_coex_config_set(3, p3, 6);
    // The second interface has its own control word at 0x174, in which bit 3 also says whether the
    // mode is enabled.
    EXPECT_EQ((hwio_read(WHAL_CXC(0x174u)) >> 3) & 1u, 0u);
    /* A PTA number past the two records writes nothing. */
    const wal_coex_pta_ctx before = dev->pta;
    // With the log emptied, the check at the end can demand that no register at all was written,
    // besides the records being unchanged.
    hw_model::write_log_clear();
    const uint32_t bad[6] = {2, 1, 0x11, 1, 1, 1};
    wal_coex_config_set(3, bad, 6);
    EXPECT_EQ(memcmp(&before, &dev->pta, sizeof(before)), 0);
    EXPECT_TRUE(write_addrs().empty());
}

// The refusal has to leave both the software flag and the enable bit in the register at 0. The
// same call then succeeds once the power bit is set, so a refused attempt does not block a later
// one.
TEST_F(CoexWght, EnablingWithTheControllerUnpoweredFails)
{
    whal_coex_cfg_get()->mac_state = 0;
    mark();
    wal_coex_enable_check(1);
    EXPECT_EQ(logs("COEX_GENERIC_ERROR: Failed To Enable Coex. CXC HW Module not Powered Up").size(), 1u);
    EXPECT_EQ(dev->pta.en_coex, 0u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x14Cu)) & 1u, 0u);
    whal_coex_cfg_get()->mac_state = WHAL_COEX_MAC_POWERED(0);
    mark();
    wal_coex_enable_check(1);
    EXPECT_TRUE(logs("COEX_GENERIC_ERROR: Failed To Enable Coex").empty());
    EXPECT_EQ(dev->pta.en_coex, 1u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x14Cu)) & 1u, 1u);
}

TEST_F(CoexWght, TheAlgorithmLogIsNotRepeatedWithinHalfASecond)
{
    // With the virtual clock both calls fall on the same instant, so the second is certain to lie
    // within the half second.
    kora_sim::set_virtual_clock(true);
    bt_profile(WAL_COEX_PROF_A2DP, 1);
    mark();
    (void)WAL_COEX_ALGO(&dev->mac[0]);
    (void)WAL_COEX_ALGO(&dev->mac[0]);
    EXPECT_EQ(logs("WAL_COEX_ALGO: algo(%u)").size(), 1u);
    // 19200 ticks make a millisecond, so this is 500 ms and one tick more, just past the limit.
    kora_sim::advance_ticks(19200ull * 500ull + 1ull);
    (void)WAL_COEX_ALGO(&dev->mac[0]);
    EXPECT_EQ(logs("WAL_COEX_ALGO: algo(%u)").size(), 2u);
    /* A changed algorithm logs at once. */
    wal_coex_policy_get()->forced_policy = 7;
    (void)WAL_COEX_ALGO(&dev->mac[0]);
    const auto l = logs("WAL_COEX_ALGO: algo(%u)");
    // No time has passed since the second record, so the third can only come from the change of
    // algorithm.
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[2].args[0], 7u);
    kora_sim::set_virtual_clock(false);
}

/* The type-8 rule: a low-latency audio link (profile type 8) with no
 * active BT link beside a connected vdev gets CTS-to-self protection (3)
 * when BT's RSSI level of it lies above 60 and a station runs, PS-poll
 * protection (2) beside an access point only, the free run (0) at a lower
 * level; an active link leaves the rule for the OCS choice. */
TEST_F(CoexWght, ALowLatencyAudioLinkGetsCtsToSelfByItsRssiLevelBesideAStation)
{
    struct row {
        const char *what;
        uint8_t level;
        uint8_t op; /* the vdev record's: 1 a connected station, 0 an access point */
        bool active;
        uint32_t algo;
    };
    const row rows[] = {
        {"above 60 beside a station", 61, 1, false, 3},
        {"60 is not above it", 60, 1, false, 0},
        {"beside an access point only", 70, 0, false, 2},
        {"with an active BT link: the OCS choice", 70, 1, true, 4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        wal_coex_vdev_rec &v = dev->vdev[0];
        // The record is built by hand from zero, since the rule depends on its role, connection
        // and state, and nothing of the row before may remain.
        v = wal_coex_vdev_rec{};
        v.valid = 1;
        v.opmode = r.op;
        v.conn = r.op == 1 ? 2 : 0;
        v.vdev_state = WAL_COEX_VS_UP_PEERS;
        dev->num_vdev_recs = 1;
        // The rule asks whether a station runs, which this list answers. For the access-point row
        // the count has to go back to 0.
        dev->list[WAL_COEX_LIST_STA].count = r.op == 1 ? 1 : 0;
        dev->list[WAL_COEX_LIST_STA].idx[0] = 0;
        from_bt(link_update(1, 8, 2, 12));
        // The level is reported after the link update and is the value the rule compares: 61 gives
        // algorithm 3, and 60 still gives 0.
        from_bt(bt_gpm(51, {1, r.level}));
        if (r.active)
            from_bt(bt_gpm(6, {0, 1, 1, 2}));
        EXPECT_EQ(WAL_COEX_ALGO(&dev->mac[0]), r.algo);
        if (r.active)
            from_bt(bt_gpm(6, {0, 1, 0, 2}));
        // Link and activity are taken back through the same kind of messages that set them, so
        // BT's own counts follow.
        from_bt(link_update(1, 8, 0, 0));
        // Takes the BT error word at the end of the row, so that what these messages left in it
        // does not carry over.
        wal_coex_err_take(WAL_COEX_ACC_BT, 0);
    }
    // The record came from no start event, so there is no stop event to remove it, and it is
    // cleared by hand.
    dev->vdev[0] = wal_coex_vdev_rec{};
    dev->list[WAL_COEX_LIST_STA].count = 0;
    dev->num_vdev_recs = 0;
}

// For id 65 the result depends on state and level decision together: state 4 at level 0 gives 67,
// state 7 at level 1 gives 221, and levels 2 and 4 give 0. For id 44, state 7 gives 232, and flag
// 0x8000 gives the same in states 255 and 0 but not in state 4.
TEST_F(CoexWght, TheBtPriorityIdsFollowThePolicyState)
{
    struct row {
        uint32_t id, state, flags, level, prio;
    };
    const row rows[] = {
        {65, 255, 0, 0, 0},
        {65, 4, 0, 0, 67},
        {65, 7, 0, 1, 221},
        {65, 4, 0, 2, 0},
        {65, 7, 0, 4, 0},
        {44, 255, 0, 0, 94},
        {44, 7, 0, 0, 232},
        {44, 255, 0x8000, 0, 232},
        {44, 0, 0x8000, 0, 232}, /* the free run */
        {44, 0, 0, 0, 94},
        {44, 4, 0x8000, 0, 94},
        {43, 7, 0, 0, 0},
    };
    for (const row r : rows) {
        dev->coex_policy_state = (uint8_t)r.state;
        dev->coex_flags = r.flags;
        bt->level_decision = (uint8_t)r.level;
        EXPECT_EQ(wal_coex_wght_prio(r.id, 1), r.prio) << r.id << " state " << r.state;
    }
}

/* ---- sleep votes, power and hardware mode ----------------------------------------------------- */

class CoexSleep : public CoexPolicyFixture {
protected:
    void SetUp() override
    {
        CoexPolicyFixture::SetUp();
        whal_coex_set_log_enable(1);
        install_callbacks();
    }
};

// The votes are bits by reason, and the MAC stays awake while one is left. Reason 3 wakes it, 5
// changes nothing, withdrawing 3 leaves 5 in force, and withdrawing 5 lets it sleep: four votes,
// two callbacks.
TEST_F(CoexSleep, VotesAggregateAndOnlyAChangeReachesTheCallback)
{
    struct step {
        uint32_t vote, mac, reason;
        int32_t status;
        uint32_t awake, calls;
    };
    // The last three steps return 0 as well but have no effect: MAC 1 is not the coex MAC, and
    // reasons 17 and 40 lie past 16, the highest reason these tests see take effect.
    const step steps[] = {
        {1, 0, 3, 0, 1, 1},
        {1, 0, 5, 0, 1, 1},
        {0, 0, 3, 0, 1, 1},
        {0, 0, 5, 0, 0, 2},
        {1, 1, 3, 0, 0, 2},
        {1, 0, 17, 0, 0, 2},
        {0, 0, 40, 0, 0, 2},
    };
    for (const step s : steps) {
        mark();
        EXPECT_EQ(WAL_COEX_SLEEP(s.vote, s.mac, s.reason, 9), s.status);
        EXPECT_EQ(wal_coex_sleep_vote_get(0), s.awake) << s.vote << " reason " << s.reason;
        EXPECT_EQ(pcalls().sleep_vote.size(), s.calls);
        // Each request is logged once, including the ignored ones and those that change nothing.
        EXPECT_EQ(logs("WAL_COEX_SLEEP: status(%u) bm_0(0x%08x)").size(), 1u);
    }
    EXPECT_EQ(pcalls().sleep_vote[0], (std::vector<uint32_t>{0, 0, 9})) << "awake: sleep not allowed";
    EXPECT_EQ(pcalls().sleep_vote[1], (std::vector<uint32_t>{1, 0, 9}));
    EXPECT_EQ(wal_coex_vote_get(1)->reason_bm, 0u) << "MAC 1 is not the coex MAC";
}

// A refusal by the callback and a missing callback both return -1 and add to the same counter. The
// second vote fails in its own right, so one failure does not silence the next.
TEST_F(CoexSleep, ARefusedOrMissingCallbackCountsAFailure)
{
    pcalls().sleep_answer = 0;
    EXPECT_EQ(WAL_COEX_SLEEP(1, 0, 2, 0), -1);
    EXPECT_EQ(wal_coex_vote_get(0)->failures, 1u);
    dev->ops.sleep_vote = nullptr;
    EXPECT_EQ(WAL_COEX_SLEEP(1, 0, 4, 0), -1);
    EXPECT_EQ(wal_coex_vote_get(0)->failures, 2u);
    const auto l = logs("WAL_COEX_SLEEP: status(%u)");
    ASSERT_EQ(l.size(), 2u);
    // The status is logged as an unsigned word, so -1 appears as 0xFFFFFFFF.
    EXPECT_EQ(l[1].args[0], 0xFFFFFFFFu);
}

// It is the pair of reason and argument that counts, not either part: 21 passes with reason 8 but
// not with 3, and reason 12 passes with 28 but not with 27.
TEST_F(CoexSleep, WithoutSchedulingInformationOnlyTheOverridePairsApply)
{
    whal_coex_set_log_enable(0);
    struct row {
        uint32_t reason, arg, applied;
    };
    const row rows[] = {{3, 21, 0}, {8, 21, 1}, {12, 27, 0}, {12, 28, 1}, {16, 99, 1}, {10, 25, 1}, {10, 8, 0}};
    for (const row r : rows) {
        // The callback list grows over the whole test, so each row measures from its own starting
        // size: one more entry after the vote and two after the withdrawal, or none at all.
        const size_t before = pcalls().sleep_vote.size();
        WAL_COEX_SLEEP(1, 0, r.reason, r.arg);
        EXPECT_EQ(pcalls().sleep_vote.size() - before, r.applied) << r.reason << "/" << r.arg;
        WAL_COEX_SLEEP(0, 0, r.reason, r.arg);
        /* The withdrawal of an applied pair is applied too. */
        EXPECT_EQ(pcalls().sleep_vote.size() - before, 2u * r.applied) << r.reason << "/" << r.arg;
        // Resets the applied mark by hand, so the next pair is judged without the history of this
        // one.
        wal_coex_vote_get(0)->applied = 0;
    }
}

// The row for MAC 1 comes first, while the power state of MAC 0 is still 0, which shows that a
// foreign event leaves it alone. Sleep then gives state 1 with reason 26, and wake gives state 2
// with reason 27.
TEST_F(CoexSleep, PowerEventsOfMacZeroRaiseTheManagerAndOthersOnlyLog)
{
    struct row {
        wal_coex_power_rec r;
        uint32_t state, reason;
        const char *log;
    };
    const row rows[] = {
        {{1, 2, WAL_COEX_PWR_WAKE, 0}, 0, 0, "WAL_COEX_POWER_CHANGE: Invalid wlan_id from power event, wlan_id=%d"},
        {{0, 1, WAL_COEX_PWR_SLEEP, 0}, 1, 26, "WAL_COEX_POWER_CHANGE: Error(0x%x)"},
        {{0, 2, WAL_COEX_PWR_WAKE, 1}, 2, 27, "WAL_COEX_POWER_CHANGE: Error(0x%x)"},
    };
    for (const row &r : rows) {
        mark();
        WAL_COEX_POWER_CHANGE(&r.r);
        EXPECT_EQ(logs(r.log).size(), 1u) << r.r.mac;
        EXPECT_EQ(dev->mac[0].coex_pwr_state, r.state);
        const auto m = logs("WAL_COEX_MNGR: Error(0x%x)");
        EXPECT_EQ(m.size(), r.reason != 0 ? 1u : 0u);
        if (!m.empty())
            EXPECT_EQ(m[0].args[3], r.reason);
    }
}

// The settings are worked out for each MAC, and the hardware is written only when they differ from
// the last ones. The repeated call therefore leaves the counter at one.
TEST_F(CoexSleep, AModeChangeProgramsOnlyChangedSettings)
{
    const uint32_t before = whal_coex_hw_mode_get()->programs;
    const uint8_t chains[2] = {2, 2};
    WAL_COEX_MODE_CHANGE(1, 0x011, chains);
    EXPECT_EQ(dev->mac[0].settings, 5u);
    EXPECT_EQ(dev->mac[1].settings, 0u);
    EXPECT_EQ(whal_coex_hw_mode_get()->programs - before, 1u);
    // The low byte of the register carries the 5 of MAC 0, so the setting reached the hardware and
    // not just the device state.
    EXPECT_EQ(hwio_read(WHAL_CXC(0x64u)) & 0xFFu, 5u);
    WAL_COEX_MODE_CHANGE(1, 0x011, chains);
    EXPECT_EQ(whal_coex_hw_mode_get()->programs - before, 1u) << "the same settings";
    struct row {
        uint32_t mode, map;
        uint8_t c0, c1;
        uint32_t s0, s1;
    };
    // The order matters little here, as both MACs are computed anew for each row. In the last row
    // MAC 0 gets 7, which is the 5 of map bit 0 and 2 more for its three chains.
    const row rows[] = {
        {2, 0x021, 2, 2, 5, 12},
        {4, 0x003, 2, 2, 0, 0},
        {1, 0x010, 2, 2, 12, 0},
        {1, 0x200, 2, 2, 0, 4},
        {1, 0x001, 3, 2, 7, 2},
    };
    for (const row r : rows) {
        const uint8_t c[2] = {r.c0, r.c1};
        WAL_COEX_MODE_CHANGE(r.mode, r.map, c);
        EXPECT_EQ(dev->mac[0].settings, r.s0) << r.mode << " map " << std::hex << r.map;
        EXPECT_EQ(dev->mac[1].settings, r.s1) << r.mode << " map " << std::hex << r.map;
    }
    const uint32_t n = whal_coex_hw_mode_get()->programs;
    WAL_COEX_MODE_CHANGE(10, 0x002, chains);
    EXPECT_EQ(whal_coex_hw_mode_get()->programs, n) << "mode 10 only logs";
}

/* One three-antenna flag per MAC: the channel change's transmit chain
 * mask and the hardware-mode change's chain count set the same flag, and
 * the mode change's settings add 2 while it is set. */
TEST_F(CoexSleep, TheThreeAntennaFlagFollowsTheChainCountOfEitherPath)
{
    struct row {
        uint32_t mask, two_chain, three_ant;
    };
    // The two-chain flag needs chains 0 and 1 together, so 0x5 with two other chains gives 0. The
    // three-antenna flag counts bits: 0xD has three and sets it, although its two-chain flag is 0.
    const row rows[] = {{0x1, 0, 0}, {0x3, 1, 0}, {0x5, 0, 0}, {0x7, 1, 1}, {0xD, 0, 1}, {0xF, 1, 1}, {0x0, 0, 0}};
    for (const row r : rows) {
        wal_coex_update_mac_3ant(0, r.mask);
        EXPECT_EQ(wal_coex_ctx_get()->band[0].two_chain, r.two_chain) << std::hex << r.mask;
        EXPECT_EQ(wal_coex_mac_3ant(0), r.three_ant) << std::hex << r.mask;
    }
    // An index past the last MAC is ignored on writing and answered with 0 on reading, so the
    // table is not left in either direction.
    wal_coex_update_mac_3ant(WAL_COEX_MACS, 0x7);
    EXPECT_EQ(wal_coex_mac_3ant(WAL_COEX_MACS), 0u);
    // Three chains come first, because the last mask above left the flag at 0. The count of 2 then
    // shows that the mode change also clears it.
    for (const uint8_t c0 : {3, 2}) {
        const uint8_t c[2] = {c0, 1};
        WAL_COEX_MODE_CHANGE(1, 0x001, c);
        EXPECT_EQ(wal_coex_mac_3ant(0), c0 >= 3 ? 1u : 0u);
        EXPECT_EQ(dev->mac[0].three_ant, c0 >= 3 ? 1u : 0u);
        EXPECT_EQ(dev->mac[0].settings, c0 >= 3 ? 7u : 5u) << "5, and 2 more with three antennas";
    }
}

/* ---- WLAN-side operations --------------------------------------------------------------------- */

std::vector<std::pair<uint32_t, uint32_t>> &nss_calls()
{
    // The callbacks are lambdas without captures and cannot reach a test's locals, so they record
    // into this static. It outlives a test, and a test that uses it has to clear it first.
    static std::vector<std::pair<uint32_t, uint32_t>> c;
    return c;
}
std::vector<uint32_t> &nop_calls()
{
    // Static for the same reason as the list above, and cleared by its user in the same way.
    static std::vector<uint32_t> c;
    return c;
}

/* The stream count reaches each vdev with peers on a 2.4 GHz MAC; a vdev
 * without peers, a 5 GHz record or a MAC whose band is not 2.4 GHz gets
 * none.  Without the callback only the log remains. */
TEST_F(CoexVdev, TheStreamCountReachesTheVdevsWithPeersOnTwoGigahertz)
{
    whal_coex_set_log_enable(1);
    nss_calls().clear();
    ap_up(0, 2437, 2);
    ap_up(1, 2412, 0);
    ap_up(2, 5180, 1);
    // Installed after the vdevs are up, so calls made while they start cannot enter the list.
    dev->ops.set_nss = [](uint32_t v, uint32_t n) { nss_calls().emplace_back(v, n); };
    dev->mac[0].band = 0;
    COEX_SET_NSS(1);
    EXPECT_EQ(nss_calls(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}}));
    auto l = logs("COEX_SET_NSS: VdevId(%u) NumStreams(%u)");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, 1}));
    // Now the band of the MAC excludes vdev 0, although its record is still on 2.4 GHz and has
    // peers.
    dev->mac[0].band = 1;
    nss_calls().clear();
    COEX_SET_NSS(2);
    EXPECT_TRUE(nss_calls().empty()) << "MAC 0 is not on 2.4 GHz";
    dev->mac[0].band = 0;
    dev->ops.set_nss = nullptr;
    mark();
    COEX_SET_NSS(2);
    EXPECT_EQ(logs("COEX_SET_NSS:").size(), 1u);
}

/* An AP's index leaves all three AP-state bitmaps; the others keep their
 * bits. */
TEST_F(CoexVdev, TheSpecificApStateClearsOnlyThatVdevsBits)
{
    for (uint32_t &bm : dev->ap_state_bm)
        bm = 0x16u;
    mark();
    // 0x16 has bits 1, 2 and 4 set. Index 2 takes out 0x4, which leaves 0x12 in each bitmap.
    UPDATE_SPECIFIC_AP_STATE(2);
    for (const uint32_t bm : dev->ap_state_bm)
        EXPECT_EQ(bm, 0x12u);
    // A shift by 40 is undefined for a 32-bit word, so the index has to be checked before the mask
    // is built. The call is logged nevertheless, which makes two records.
    UPDATE_SPECIFIC_AP_STATE(40);
    for (const uint32_t bm : dev->ap_state_bm)
        EXPECT_EQ(bm, 0x12u) << "an index past the bitmaps changes nothing";
    const auto l = logs("UPDATE_SPECIFIC_AP_STATE: connected:%u, behaviour:%u");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, 0}));
    for (uint32_t &bm : dev->ap_state_bm)
        bm = 0;
}

/* Only station vdevs get the coex NOP (a P2P client, an access point and
 * a group owner do not), and coex flag bit 14 is set. */
TEST_F(CoexVdev, TheCoexNopReachesEveryStationVdev)
{
    nop_calls().clear();
    // The third and fourth arguments are the op and subop of the vdev: 1 and 0 make a station, 1
    // and 2 a P2P client, 0 and 0 an access point, 0 and 3 a group owner. Vdev 4 is a station on 5
    // GHz and shows that the band does not matter.
    vdev_event(0, WAL_COEX_VE_START, 1, 0, 2437);
    vdev_event(1, WAL_COEX_VE_START, 1, 2, 2437);
    vdev_event(2, WAL_COEX_VE_START, 0, 0, 2412);
    vdev_event(3, WAL_COEX_VE_START, 0, 3, 2412);
    vdev_event(4, WAL_COEX_VE_START, 1, 0, 5180);
    dev->ops.coex_nop = [](uint32_t v) { nop_calls().push_back(v); };
    // The flags are saved to show that exactly one bit is added, and they are put back at the end.
    const uint32_t flags = dev->coex_flags;
    wal_coex_vdev_nop_all();
    EXPECT_EQ(nop_calls(), (std::vector<uint32_t>{0, 4}));
    EXPECT_EQ(dev->coex_flags, flags | WAL_COEX_CF_NOP);
    dev->coex_flags = flags;
}

class CoexWlanOps : public CoexPolicyFixture {
protected:
    void SetUp() override
    {
        CoexPolicyFixture::SetUp();
        whal_coex_set_log_enable(1);
    }
};

// With the feature off the check passes even though the vdev with a peer is not paused. With it
// on, the answer is the paused state of that vdev.
TEST_F(CoexWlanOps, ThePauseCheckPassesWithTheFeatureOff)
{
    ap_up(0, 2437, 1);
    struct row {
        uint8_t feature, paused;
        uint32_t ok;
    };
    for (const row r : {row{0, 0, 1}, row{1, 0, 0}, row{1, 1, 1}}) {
        dev->vdev_pause_feature = r.feature;
        dev->vdev[0].paused = r.paused;
        EXPECT_EQ(wal_coex_pause_check(), r.ok) << (int)r.feature << (int)r.paused;
    }
}

TEST_F(CoexWlanOps, ParameterAccessGivesTheSpareWordOutOfRange)
{
    ap_up(0, 2437);
    ap_up(1, 2412);
    // An unknown id yields the address of the spare word. The pointer is kept as the reference by
    // which the rows tell a real field from a refusal.
    const void *spare = wal_coex_param(9999, 0);
    struct row {
        uint32_t id, index;
        bool field;
    };
    // The index is judged by the kind of field. Id 18 is held per record, so 1 is valid and 16 is
    // not; id 7 accepts 0 alone; id 3 ignores the index, so even 77 gives the field.
    const row rows[] = {
        {7, 0, true},    {7, 1, false},    {7, 200, false}, {9, 1, false},  {27, 0, true},
        {27, 1, false},  {4, 0, true},     {5, 0, true},    {17, 0, true},  {175, 0, true},
        {176, 0, true},  {178, 0, false},  {2, 1, true},    {2, 2, false},  {18, 1, true},
        {18, 16, false}, {18, 255, false}, {3, 77, true},   {15, 0, false},
    };
    for (const row r : rows) {
        void *p = wal_coex_param(r.id, r.index);
        // A refused request still returns a usable address, so a caller may write through it
        // without a null check.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p != spare, r.field) << r.id << " index " << r.index;
    }
    EXPECT_EQ(wal_coex_param(7, 0), &dev->mac[0].wlan_state);
    EXPECT_EQ(wal_coex_param(18, 1), &dev->vdev[1].vdev_state);
    /* Writing through the spare word leaves coex state as it was. */
    const wal_coex_vdev_rec r1 = dev->vdev[1];
    *(uint32_t *)wal_coex_param(18, 16) = 0xFFFFFFFFu;
    EXPECT_EQ(memcmp(&r1, &dev->vdev[1], sizeof(r1)), 0);
}

/* Each id names one field: what the pdev configuration sets through
 * wal_coex_set_param is what wal_coex_param reads, and a write through
 * wal_coex_param reaches the behaviour that reads it. */
TEST_F(CoexWlanOps, AParameterSetByTheHostIsTheFieldItsIdAnswers)
{
    vdev_event(0, WAL_COEX_VE_START, 1, 0, 2437);
    // The role matches the link number 3 in the notification below. Without that match the beacon
    // override would stay off in each row, suspended or not.
    dev->vdev[0].bt_role[0] = 3;
    wal_coex_set_weights(2, 5);
    const wal_coex_data_note n{0x0800, 3, 0, 0x1};
    struct row {
        bool via_param;
        uint8_t suspend;
        uint32_t selfgen;
    };
    // Both ways of setting the field are tried with both values, so a way that reached a different
    // field would show up in the behaviour.
    for (const row r : {row{false, 1, 0}, row{false, 0, 1}, row{true, 1, 0}, row{true, 0, 1}}) {
        if (r.via_param)
            *(uint8_t *)wal_coex_param(27, 0) = r.suspend;
        else
            wal_coex_set_param(27, 0, r.suspend);
        EXPECT_EQ(*(const uint8_t *)wal_coex_param(27, 0), r.suspend);
        EXPECT_EQ(wal_coex_get_param(27, 0), r.suspend);
        // Cleared before each notification, since a 1 left by an unsuspended row would look like
        // an effect in the suspended one.
        wal_coex_wght_get()->bcn_selfgen = 0;
        wal_coex_data_notify(&n);
        EXPECT_EQ(wal_coex_wght_get()->bcn_selfgen, r.selfgen) << "suspended " << (int)r.suspend;
    }
    /* A MAC past the MAC count is neither set nor handed out. */
    wal_coex_set_param(27, 2, 1);
    EXPECT_EQ(wal_coex_get_param(27, 2), 0u);
    EXPECT_EQ(wal_coex_param(27, 2), wal_coex_param(9999, 0));
    /* The ids 8, 11 and 16 of the pdev configuration read back. */
    for (const uint32_t id : {8u, 11u, 16u}) {
        wal_coex_set_param(id, 0, 0x5Au);
        const void *p = wal_coex_param(id, 0);
        // Id 8 is a single byte and the other two are words. Reading it as a word would take in
        // the bytes next to it.
        EXPECT_EQ(id == 8 ? *(const uint8_t *)p : *(const uint32_t *)p, 0x5Au) << id;
    }
}

/* Whether a vdev may act as beamformee: coex on, the record up and not
 * stopping, and then TXBF-always, BT idle, a BT voice link or an OCS mode
 * (4, 7, 10). */
TEST_F(CoexWlanOps, ABeamformeeIsAllowedByTheRecordTheBtStateAndThePolicy)
{
    // Vdev 0 is the one the rows change. Vdev 1 stays up without peers, so the question about all
    // vdevs has more than one record to consider.
    ap_up(0, 2437, 1);
    ap_up(1, 2412, 0);
    struct row {
        const char *what;
        uint32_t log_on;
        uint16_t state;
        uint8_t always, a2dp, voice;
        uint32_t policy, allowed;
    };
    // The first conditions cannot be bought off: with TXBF-always set, coex off, starting and
    // stopping still give 0. The rest are alternatives, each tried with BT busy except for the
    // idle row, and the PSP state 2 is not among the allowed modes.
    const row rows[] = {
        {"BT idle", 1, WAL_COEX_VS_UP_PEERS, 0, 0, 0, WAL_COEX_POLICY_NONE, 1},
        {"coex off", 0, WAL_COEX_VS_UP_PEERS, 1, 0, 0, WAL_COEX_POLICY_NONE, 0},
        {"starting", 1, WAL_COEX_VS_STARTING, 1, 0, 0, WAL_COEX_POLICY_NONE, 0},
        {"stopping", 1, WAL_COEX_VS_STOPPING, 1, 0, 0, WAL_COEX_POLICY_NONE, 0},
        {"BT busy", 1, WAL_COEX_VS_UP_PEERS, 0, 1, 0, WAL_COEX_POLICY_NONE, 0},
        {"BT busy, TXBF-always", 1, WAL_COEX_VS_UP_PEERS, 1, 1, 0, WAL_COEX_POLICY_NONE, 1},
        {"BT busy with voice", 1, WAL_COEX_VS_UP_PEERS, 0, 1, 1, WAL_COEX_POLICY_NONE, 1},
        {"OCS", 1, WAL_COEX_VS_UP_PEERS, 0, 1, 0, WAL_COEX_POLICY_OCS, 1},
        {"critical OCS", 1, WAL_COEX_VS_UP_PEERS, 0, 1, 0, WAL_COEX_POLICY_CRIT_OCS, 1},
        {"dynamic OCS", 1, WAL_COEX_VS_UP_PEERS, 0, 1, 0, WAL_COEX_POLICY_DYN_OCS, 1},
        {"PSP", 1, WAL_COEX_VS_UP_PEERS, 0, 1, 0, 2, 0},
    };
    for (const row &r : rows) {
        whal_coex_set_log_enable(r.log_on);
        dev->vdev[0].vdev_state = r.state;
        dev->txbf_always = r.always;
        bt_profile(WAL_COEX_PROF_A2DP, r.a2dp);
        bt_profile(WAL_COEX_PROF_VOICE, r.voice);
        dev->coex_policy_state = (uint8_t)r.policy;
        EXPECT_EQ(wal_coex_txbf_vdev_allowed(&dev->vdev[0]), r.allowed) << r.what;
        EXPECT_EQ(wal_coex_txbf_all_allowed(), r.allowed && r.log_on ? 1u : 0u) << r.what;
    }
    /* A flag past 1 is ignored; 0 and 1 set their bytes. */
    wal_coex_txbf_flags(2, 1);
    EXPECT_EQ(dev->txbf_always, 0u);
    EXPECT_EQ(dev->txbf2, 0u);
    // The value is reduced to 0 or 1, so 7 is stored as 1.
    wal_coex_txbf_flags(1, 7);
    EXPECT_EQ(dev->txbf2, 1u);
    wal_coex_txbf_flags(0, 1);
    EXPECT_EQ(dev->txbf_always, 1u);
    dev->txbf_always = dev->txbf2 = 0;
    dev->coex_policy_state = WAL_COEX_POLICY_NONE;
    bt_profile(WAL_COEX_PROF_A2DP, 0);
    bt_profile(WAL_COEX_PROF_VOICE, 0);
    whal_coex_set_log_enable(1);
}

TEST_F(CoexWlanOps, OnlyIpv4DataNotificationsApplyTheBeaconSelfgenOverride)
{
    vdev_event(0, WAL_COEX_VE_START, 1, 0, 2437);
    dev->vdev[0].bt_role[0] = 3;
    wal_coex_set_weights(2, 5);
    struct row {
        uint16_t ethertype;
        uint8_t link;
        uint32_t bm, selfgen;
    };
    // The first three rows each break one condition: ARP instead of IPv4, link 4 instead of the
    // vdev's 3, and a bitmap without vdev 0. The last row meets all three and gets the override.
    const row rows[] = {{0x0806, 3, 0x1, 0}, {0x0800, 4, 0x1, 0}, {0x0800, 3, 0x2, 0}, {0x0800, 3, 0x1, 1}};
    for (const row r : rows) {
        wal_coex_wght_get()->bcn_selfgen = 0;
        // The count of weight programmings is kept because an ignored notification must not cause
        // one either, besides leaving the override at 0.
        const uint32_t programs = wal_coex_wght_get()->programs;
        const wal_coex_data_note n{r.ethertype, r.link, 0, r.bm};
        wal_coex_data_notify(&n);
        EXPECT_EQ(wal_coex_wght_get()->bcn_selfgen, r.selfgen) << std::hex << r.ethertype;
        if (r.selfgen == 0)
            EXPECT_EQ(wal_coex_wght_get()->programs, programs) << std::hex << r.ethertype;
    }
}

TEST_F(CoexWlanOps, DhcpExpiryKeepsTheFlagWhileDhcpIsDetected)
{
    vdev_event(0, WAL_COEX_VE_START, 0, 0, 2437, 1);
    dev->dhcp_vdev = 0;
    struct row {
        uint8_t dhcp;
        uint32_t flag, detected;
    };
    // Bit 0 is the flag and 0x8 means detected. 0x9 has both and keeps the flag, 0x1 loses it, and
    // 0x8 reports a detection without a flag to keep.
    for (const row r : {row{0x9, 1, 1}, row{0x1, 0, 0}, row{0x8, 0, 1}}) {
        dev->vdev[0].dhcp = r.dhcp;
        mark();
        COEX_DHCP_TMR_EXPIRED();
        EXPECT_EQ(dev->vdev[0].dhcp & 1u, r.flag) << (int)r.dhcp;
        const auto l = logs("COEX_DHCP_TMR_EXPIRED: DHCP tmr expired: DHCP flag (%d), DHCP Detected (%d) vdev_id(%d)");
        ASSERT_EQ(l.size(), 1u);
        // The log carries the flag as it stands after the expiry, not before it: for 0x1 it
        // already shows 0.
        EXPECT_EQ(l[0].args, (std::vector<uint32_t>{r.flag, r.detected, 0}));
    }
    /* Without a DHCP vdev the expiry only reassesses. */
    dev->dhcp_vdev = 0xFF;
    mark();
    COEX_DHCP_TMR_EXPIRED();
    EXPECT_TRUE(logs("COEX_DHCP_TMR_EXPIRED:").empty());
    // The reassessment does not depend on a DHCP vdev, so it still has to run once while the log
    // line stays away.
    EXPECT_EQ(reassess_logs(), 1u);
}

TEST_F(CoexWlanOps, TheBeaconSelfgenOverrideReappliesTheWeightsWithReasonTen)
{
    wal_coex_set_weights(3, 5);
    // The weight before the override, taken so that the test need not know its value: it has to
    // change with the override on and come back with it off.
    const uint8_t plain = wal_coex_wght_get()->last_set[7];
    mark();
    wal_coex_bcn_selfgen(1);
    const auto l = logs("COEX_SET_COEX_WEIGHT: wght_grp(%u) reason(%u)");
    ASSERT_EQ(l.size(), 1u);
    // The group stays 3; it is the reason that changes from 5 to 10. The override thus reapplies
    // the current group and does not choose a new one.
    EXPECT_EQ(l[0].args[0], 3u);
    EXPECT_EQ(l[0].args[1], 10u);
    EXPECT_NE(wal_coex_wght_get()->last_set[7], plain) << "the configured selfgen weight";
    wal_coex_bcn_selfgen(0);
    EXPECT_EQ(wal_coex_wght_get()->last_set[7], plain);
}

}  // namespace
