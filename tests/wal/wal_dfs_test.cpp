// The WAL's DFS on an attached soc: the radar mapping onto 20 MHz
// sub-channels, the NOL it fills (one entry per frequency, 30 minutes, a
// pool of 24), the scheduler suspend on "WLAN_SCHED0", the channel-switch
// timeout's suspend and resume, the NOL queries and their bad input, and
// the USE_NOL test mode.
#include <gtest/gtest.h>

#include <vector>

#include "hw/hw_air.h"
#include "hw/hw_phy_radar.h"
#include "hw/hwio.h"
#include "phy/dfs/phyrf_dfs_config.h"
#include "phy/dfs/phyrf_dfs_radar.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_dfs.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/platform_init.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_trigger.h"
#include "tests/support/dfs_radar.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/wal_tx_abort_double.h"
#include "tests/support/wal_vdev_tx_pause_double.h"
#include "tests/support/whal_reset_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_dfs.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_vdev.h"

using namespace wal_test;
using dfs_radar::chan;
using dfs_radar::event;
using dfs_radar::nol;
using dfs_radar::set_chan;

namespace {

/* PHY modes by width, as the host names them. */
constexpr uint32_t kMode20 = 0, kMode40 = 6, kMode80 = 10, kMode8080 = 14, kMode160 = 15, kMode320 = 29;
constexpr uint32_t kSched = WLAN_THREAD_ID_SCHED0;

// The callback is a plain function with no context argument, so what it receives lands in a
// global. SetUp empties the vector, and tests that loop over rows clear it again when they count
// per row.
std::vector<wal_dfs_radar_event> g_cb_events;
// Stores a copy, because the event belongs to the caller and is usually a local of the test. The
// copy shows the event as it was at the callback, after any segment correction, and can be fed on
// to the NOL update.
void radar_cb(void *info) { g_cb_events.push_back(*static_cast<wal_dfs_radar_event *>(info)); }

// Fixture for a soc whose pdev has a DFS context, with the callback hooked up and a default 80 MHz
// channel. Tests call the DFS entry points directly and read the results from three places: the
// context `d`, the messages queued for the scheduler thread, and the log.
class WalDfs : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{kSched, "WLAN_SCHED0"}}; }
    void SetUp() override
    {
        WalSocTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the lines below would use a pdev that may not be attached.
        if (HasFatalFailure())
            return;
        g_cb_events.clear();
        phyrf_dfs_cmd_reset();
        *wal_tx_abort_script_get() = wal_tx_abort_script{1, 0, 0, 0, 0, 0};
        d = wal_dfs_pdev_ctx_get(pdev);
        ASSERT_NE(d, nullptr) << "the pdev attach creates the DFS context";
        d->radar_cb = radar_cb;
        // The fields are PHY mode, primary frequency, first centre and second centre. This default
        // channel spans 5250 to 5330 MHz with sub-channels 5260, 5280, 5300 and 5320. Tests that
        // set no channel of their own rely on it: offset +5 is 5295 MHz and so falls in 5300.
        set_chan(pdev, {kMode80, 5260, 5290, 0});
    }
    void TearDown() override
    {
        phyrf_dfs_cmd_reset();
        /* The soc's USE_NOL window and its pdev mask are the firmware's
         * globals: a window a test started ends with it. */
        wal_dfs_calls_reset();
        // The firmware mode is set without naming a pdev, so it is put back to 0 here for the
        // tests that follow.
        platform_set_fw_mode(0);
        WalSocTest::TearDown();
    }
    /* The message-128 posts queued for the scheduler thread. */
    uint32_t suspend_msgs()
    {
        uint32_t n = 0;
        for (const msg &m : take(kSched))
            n += m.id == WAL_DFS_SUSPEND_MSG_ID ? 1u : 0u;
        return n;
    }
    // Borrowed from the pdev and fetched anew for each test; the fixture never frees it.
    wal_dfs_pdev_ctx *d = nullptr;
};

/* ---- the radar mapping --------------------------------------------------------------------- */

TEST_F(WalDfs, RadarMapsOntoTheSubChannelsTheRulesName)
{
    struct row {
        const char *what;
        chan c;
        wal_dfs_radar_event ev;
        // Expected frequencies in the order the mapping reports them, with repeats kept. Removing
        // repeats is left to the NOL.
        std::vector<uint32_t> hits;
    };
    // On the 80 MHz rows the centre is 5290. Offset +5 with chirp probes 5295, 5285 and 5305 MHz,
    // which lie in 5300, 5280 and 5300. Offset 40 is 5330, the upper edge, so only the probe below
    // it lands, in 5320. On 320 MHz the offset counts from the second centre: 6105 + 25 = 6130
    // lies in 6125 to 6145, sub-channel 6135, and 6105 - 25 = 6080 lies in 6075.
    const row rows[] = {
        {"80 MHz, +5 without chirp: sidx 16 does not widen", {kMode80, 5260, 5290, 0}, event(0, 5), {5300, 5300, 5300}},
        {"80 MHz, +5 with chirp: +5, -5, +15", {kMode80, 5260, 5290, 0}, event(0, 5, 1), {5300, 5280, 5300}},
        {"80 MHz, -25: third sub-channel from the top", {kMode80, 5260, 5290, 0}, event(0, -25), {5260, 5260, 5260}},
        {"80 MHz, offset 40: no sub-channel, its neighbours by widening",
         {kMode80, 5260, 5290, 0},
         event(0, 40),
         {5320}},
        {"80 MHz, far outside the channel", {kMode80, 5260, 5290, 0}, event(0, 200), {}},
        {"80 MHz, an offset beyond any arithmetic", {kMode80, 5260, 5290, 0}, event(0, INT32_MIN), {}},
        {"40 MHz, offset 0: both sub-channels", {kMode40, 5260, 5270, 0}, event(0, 0), {5260, 5280}},
        {"40 MHz, -20 with chirp: only -10 lands", {kMode40, 5260, 5270, 0}, event(0, -20, 1), {5260}},
        {"20 MHz, offset 0: no widening", {kMode20, 5260, 5260, 0}, event(0, 0), {5260, 5260, 5260}},
        {"20 MHz, +12: the next channel up is not ours", {kMode20, 5260, 5260, 0}, event(0, 12), {}},
        {"160 MHz, +5 on segment 0 moves 40 MHz down", {kMode160, 5260, 5290, 5250}, event(0, 5), {5260, 5260, 5260}},
        {"160 MHz, -5 with the primary above the centre: segment 1",
         {kMode160, 5260, 5290, 5250},
         event(0, -5),
         {5240, 5240, 5240}},
        {"160 MHz with 80+80 flags, |offset| above 40: segment 1 and 85 MHz",
         {kMode160, 5180, 5210, 5250, 0x1000},
         event(0, 90),
         {5260, 5260, 5260}},
        {"320 MHz, +25: the sub-channel containing it", {kMode320, 5975, 6025, 6105}, event(0, 25), {6135, 6135, 6135}},
        {"320 MHz, -25: floor toward minus", {kMode320, 5975, 6025, 6105}, event(0, -25), {6075, 6075, 6075}},
        {"320 MHz, +30: a multiple of 10 is the centre plus the offset",
         {kMode320, 5975, 6025, 6105},
         event(0, 30),
         {6135}},
        {"detector 1 on 160 MHz: no segment correction", {kMode160, 5260, 5290, 5250}, event(0, 5, 0, 0, 1), {}},
        {"an unknown PHY mode", {40, 5260, 5290, 0}, event(0, 5), {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        set_chan(pdev, r.c);
        // The correction rewrites the event in place, so it works on a copy of the constant row.
        wal_dfs_radar_event ev = r.ev;
        // The correction has to come before the mapping, which takes the segment and offset as it
        // finds them. For primary 5260 and centres 5290 and 5250, offset +5 means 5255 MHz. It
        // becomes segment 0 with -35, and 5290 - 35 = 5255 falls in sub-channel 5260.
        wal_dfs_adjust_segment(&pdev->cur_chan, pdev->cur_chan.flags, &ev);
        uint32_t out[WAL_DFS_HITS_MAX] = {};
        // The return value is the number of entries filled in, and only that many are compared.
        // The rest of the array keeps its zeros.
        const uint32_t n = wal_dfs_radar_subchans(pdev, &ev, out);
        EXPECT_EQ(std::vector<uint32_t>(out, out + n), r.hits);
    }
}

// On 160 MHz the reported offset counts from the middle of the whole channel, and the correction
// turns it into a segment plus an offset from that 80 MHz half's own centre. Segment 0 is the half
// holding the primary, segment 1 the other one.
TEST_F(WalDfs, SegmentCorrectionOf160And80Plus80)
{
    struct row {
        const char *what;
        chan c;
        int32_t offset;
        uint8_t seg_after;
        int32_t offset_after;
    };
    // With primary 5180 the halves are centred on 5210 and 5290. Offset +5 from 5250 is 5255, in
    // the upper half, hence segment 1 and 5255 - 5290 = -35. With primary 5300 the same radar is
    // in the primary's own half, so the segment stays 0. With the 80+80 flags, 90 first loses 85
    // and the remaining 5 is treated in the same way, giving -35 again.
    const row rows[] = {
        {"positive offset, primary at or below the centre", {kMode160, 5180, 5210, 5250}, 5, 1, -35},
        {"positive offset, primary above the centre", {kMode160, 5300, 5290, 5250}, 5, 0, -35},
        {"zero offset, primary above the centre", {kMode160, 5300, 5290, 5250}, 0, 1, 40},
        {"80+80 flags, offset 90 above: segment 1, -85", {kMode160, 5180, 5210, 5250, 0x1000}, 90, 1, -35},
        {"80+80 flags, offset -90, primary above: +85", {kMode160, 5300, 5290, 5250, 0x2000}, -90, 1, 35},
        {"80 MHz: nothing", {kMode80, 5260, 5290, 0}, 5, 0, 5},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        set_chan(pdev, r.c);
        wal_dfs_radar_event ev = event(0, r.offset);
        wal_dfs_adjust_segment(&pdev->cur_chan, pdev->cur_chan.flags, &ev);
        EXPECT_EQ(ev.seg_id, r.seg_after);
        EXPECT_EQ(ev.freq_offset, r.offset_after);
    }
}

// The list holds the 20 MHz centres in rising order. For 80 MHz around 5290 it starts at 5290 - 30
// = 5260. For 80+80 the segment selects which centre is used, so segment 1 gives the four around
// 5530. For 160 MHz segment 0 already covers both halves, eight entries around 5250.
TEST_F(WalDfs, SubChannelListsByWidth)
{
    struct row {
        const char *what;
        chan c;
        uint32_t seg;
        std::vector<uint32_t> subs;
    };
    const row rows[] = {
        {"20 MHz", {kMode20, 5260, 5260, 0}, 0, {5260}},
        {"40 MHz", {kMode40, 5260, 5270, 0}, 0, {5260, 5280}},
        {"80 MHz", {kMode80, 5260, 5290, 0}, 0, {5260, 5280, 5300, 5320}},
        {"80+80, segment 1", {kMode8080, 5260, 5290, 5530}, 1, {5500, 5520, 5540, 5560}},
        {"160 MHz", {kMode160, 5260, 5290, 5250}, 0, {5180, 5200, 5220, 5240, 5260, 5280, 5300, 5320}},
        {"320 MHz counts 12",
         {kMode320, 5975, 6025, 6105},
         0,
         {5955, 5975, 5995, 6015, 6035, 6055, 6075, 6095, 6115, 6135, 6155, 6175}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        set_chan(pdev, r.c);
        uint32_t out[WAL_DFS_MAX_SUBCHANS] = {};
        const uint32_t n = wal_dfs_chan_subchans(pdev, r.seg, 0, out);
        EXPECT_EQ(std::vector<uint32_t>(out, out + n), r.subs);
    }
}

/* ---- radar detection ------------------------------------------------------------------------ */

TEST_F(WalDfs, HitOnTheOperatingChannelSuspendsTheSchedulerAndCallsTheWlanLayerOnce)
{
    // Offset +5 maps to 5300 three times over, yet the detection must post one message and make
    // one callback: the count goes by event, not by hit.
    wal_dfs_radar_event ev = event(0, 5);
    wal_dfs_radar_ind(&ev);
    EXPECT_EQ(suspend_msgs(), 1u);
    ASSERT_EQ(g_cb_events.size(), 1u);
    EXPECT_EQ(d->radar_in_progress, 1u);

    /* The scheduler thread's handler suspends the pdev's scheduling: its
     * active queues of 0-3 and 8-11. */
    sched_pdev_ctxt *sc = sched_pdev_ctxt_get(pdev);
    ASSERT_NE(sc, nullptr);
    // A copy by value, because `sc` points at the live counters that the handler is about to
    // change.
    const sched_compl_stats before = sc->compl_stats;
    // The handler is run under the scheduler's thread identity, as when it takes the message from
    // its queue. The pdev travels as a 32-bit message word, so its address has to fit in one.
    on_thread(kSched, [&] { wal_dfs_suspend_msg_hdlr(nullptr, 0, (uint32_t)(uintptr_t)pdev, 0); });
    EXPECT_EQ(d->stats.suspend_msgs, 1u);
    EXPECT_EQ(sc->compl_stats.suspends, before.suspends + 1);
    // The expected mask is built from the queue states and not written as a constant, since it
    // depends on which queues the attach activated. 0xF0F has bits 0 to 3 and 8 to 11 set.
    uint32_t active = 0;
    for (const sched_txq_ctxt &q : sc->txq)
        if (q.state != SCHED_TXQ_INACTIVE)
            active |= 1u << q.txq_id;
    ASSERT_NE(active & 0xF0Fu, 0u) << "the attach activates queues of the mask";
    // Queues that were already suspended are removed from both sides, so only the bits this call
    // added are compared.
    EXPECT_EQ(sc->compl_stats.suspended_mask & ~before.suspended_mask, active & 0xF0Fu & ~before.suspended_mask);
    EXPECT_EQ(sc->compl_stats.suspended_mask & ~0xF0Fu, before.suspended_mask & ~0xF0Fu) << "no other queue";
    (void)sched_algo_pdev_resume(pdev);
}

// Each row sets up one reason to leave the scheduler alone. In each of them the WLAN layer must
// still hear of the radar, so the callback count stays 1 while the message count is 0.
TEST_F(WalDfs, WhatKeepsTheSchedulerRunning)
{
    struct row {
        const char *what;
        uint32_t flags;
        // Bit n stands for the n-th sub-channel from the bottom. 0xFFFB clears bit 2, which on the
        // default channel is 5300 MHz, the one that offset +5 hits.
        uint16_t enabled; /* the channel's sub-channels in use */
        chan dbw;         /* the DBW channel on the same primary */
        uint32_t fw_mode;
        uint32_t msgs, cbs;
        const char *log;
    };
    const row rows[] = {
        {"event bit 8", WAL_DFS_EVT_F_NO_SUSPEND, 0xFFFF, {0, 0, 0, 0}, 0, 0, 1, nullptr},
        {"a punctured sub-channel", 0, 0xFFFB, {0, 0, 0, 0}, 0, 0, 1, "Skip DFS Entry add chan"},
        {"outside the operating bandwidth", 0, 0xFFFF, {kMode40, 5260, 5270, 0}, 0, 0, 1, nullptr},
        {"factory-test mode", 0, 0xFFFF, {0, 0, 0, 0}, 5, 0, 1, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        g_cb_events.clear();
        set_chan(pdev, {kMode80, 5260, 5290, 0});
        // A zero frequency means the row does not touch the DBW channel. The row that sets it
        // gives 40 MHz around 5270, which is 5250 to 5290 MHz, so the hit on 5300 lies outside.
        if (r.dbw.mhz != 0) {
            pdev->tuning.dbw_chan.mhz = r.dbw.mhz;
            pdev->tuning.dbw_chan.band_center_freq1 = r.dbw.cf1;
            pdev->tuning.dbw_chan.phy_mode = (uint8_t)r.dbw.phy_mode;
        }
        d->enabled_subchans = r.enabled;
        platform_set_fw_mode((uint8_t)r.fw_mode);
        // Marks the current position in the log, so that records of earlier rows are not counted
        // in the search below.
        const uint32_t seq = wlan_log_mem_written();
        wal_dfs_radar_event ev = event(0, 5, 0, 0, 0, r.flags);
        wal_dfs_radar_ind(&ev);
        EXPECT_EQ(suspend_msgs(), r.msgs);
        EXPECT_EQ(g_cb_events.size(), r.cbs);
        if (!g_cb_events.empty())
            EXPECT_EQ(g_cb_events[0].flags & WAL_DFS_EVT_F_NO_SUSPEND, 0u) << "bit 8 is cleared before the callback";
        if (r.log != nullptr)
            EXPECT_EQ(logs_since(seq, r.log).size(), 1u);
        // Both settings go back to their defaults, so the next row is decided by its own condition
        // alone.
        platform_set_fw_mode(0);
        d->enabled_subchans = 0xFFFF;
    }
}

TEST_F(WalDfs, BadRadarRecordsEndQuietly)
{
    // The soc's second pdev has no DFS context, WAL_SOC_MAX_PDEVS is the first index past the
    // table, and the last value would go wrong in any arithmetic on the index.
    const uint32_t idx[] = {1, 2, WAL_SOC_MAX_PDEVS, 0xFFFFFFFFu};
    for (uint32_t i : idx) {
        SCOPED_TRACE(i);
        wal_dfs_radar_event ev = event(i, 5);
        wal_dfs_radar_ind(&ev);
    }
    wal_dfs_radar_ind(nullptr);
    EXPECT_TRUE(g_cb_events.empty());
    EXPECT_EQ(suspend_msgs(), 0u);
    // The refused records must not be counted on pdev 0 either.
    EXPECT_EQ(d->stats.radar_inds, 0u);
}

TEST_F(WalDfs, TheDetectorsRecordsReachTheRadarPathFromSignal16)
{
    pdev->phy = phyrf_GetPhyCtx(0);
    ASSERT_NE(pdev->phy, nullptr);
    // The record names pdev 0 and carries offset 5. Its no-suspend flag keeps the scheduler out of
    // this test, which counts callbacks only.
    const phyrf_dfs_radar_rec r{0, WAL_DFS_EVT_F_NO_SUSPEND, 0, 0, 0, 0, 5};
    ASSERT_EQ(phyrf_dfs_radar_push(&r), 1u);
    ASSERT_EQ(phyrf_dfs_radar_push(&r), 1u);
    // One run of the handler must empty the queue: two records were pushed and both reach the
    // callback. The second signal's handler then finds nothing to deliver.
    EXPECT_EQ(wal_dfs_radar_sig_hdlr(nullptr), 0u);
    EXPECT_EQ(g_cb_events.size(), 2u);
    EXPECT_EQ(wal_dfs_radar_sig2_hdlr(nullptr), 0u);
    EXPECT_EQ(g_cb_events.size(), 2u) << "nothing left";
}

TEST_F(WalDfs, ThePhysRadarReportReachesTheRadarPathAndTheNolFromSignal16)
{
    ASSERT_TRUE(hw_air::install());
    hw_air::reset();
    ASSERT_TRUE(hw_phy_radar::install());
    // The modelled air is tuned to the frequency on which the radars below are played.
    hwio_write(hw_air::BASE + hw_air::REG_CHAN, 5260);
    pdev->phy = phyrf_GetPhyCtx(0);
    ASSERT_NE(pdev->phy, nullptr);
    ASSERT_TRUE(hw_phy_radar::radar(5260, 5, 0, 0));
    ASSERT_TRUE(hw_phy_radar::radar(5260, -25, 0, 0));
    EXPECT_EQ(wal_dfs_radar_sig_hdlr(nullptr), 0u);
    ASSERT_EQ(g_cb_events.size(), 2u);
    EXPECT_EQ(g_cb_events[0].freq_offset, 5);
    EXPECT_EQ(g_cb_events[1].freq_offset, -25);
    EXPECT_EQ(suspend_msgs(), 2u) << "each hit on the operating channel suspends the scheduler";
    // 5290 + 5 = 5295 gives 5300 and 5290 - 25 = 5265 gives 5260, listed in order of arrival. The
    // test makes no NOL update itself, so the entries come from the report path alone.
    EXPECT_EQ(nol(pdev), (std::vector<uint32_t>{5300, 5260}));
    EXPECT_EQ(hw_phy_radar::waiting(0), 0u) << "the command pops what it read";
    hw_phy_radar::uninstall();
    hw_air::reset();
}

TEST_F(WalDfs, TheDetectorsReportFillsTheNolOfItsPdevOnly)
{
    struct row {
        const char *what;
        uint32_t pdev_word;
        int32_t offset;
        std::vector<uint32_t> nol;
    };
    const row rows[] = {
        {"pdev 0, +5", 0, 5, {5300}},
        {"the pdev id is the low byte", 0x100, -25, {5260}},
        {"a pdev without a DFS context", 1, 5, {}},
        {"a pdev index beyond the soc", WAL_SOC_MAX_PDEVS, 5, {}},
        {"an offset beyond any channel", 0, INT32_MAX, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Rows share one pdev, so the list is emptied first; otherwise a row that expects no entry
        // would see the previous row's.
        wal_dfs_nol_clear(pdev);
        // Word 0 holds the pdev id, word 2 the primary frequency and word 9 the offset, whose sign
        // survives the cast as a bit pattern. In the second row 0x100 has a low byte of 0, so the
        // entry goes to pdev 0: 5290 - 25 = 5265, sub-channel 5260.
        const uint32_t rec[WAL_DFS_NOL_REC_WORDS] = {r.pdev_word, 0, 5260, 0, 0, 0, 0, 0, 0, (uint32_t)r.offset, 0};
        wal_dfs_nol_add_chan(rec);
        EXPECT_EQ(nol(pdev), r.nol);
    }
    // There is no result to compare: the call passes by returning without reading the record.
    wal_dfs_nol_add_chan(nullptr);
}

TEST_F(WalDfs, ThePdevIdOfAPhyHandleIsFoundAmongTheSocsPdevsOnly)
{
    wal_soc *soc = g_wal_soc;
    ASSERT_NE(soc, nullptr);
    // The test links objects from its own stack into the soc, so the count, the second slot and
    // the PHY pointer are saved here and must be back in place before the tear-down walks the soc.
    const uint32_t saved_count = soc->num_pdevs;
    wal_pdev *const saved_second = soc->pdevs[1];
    phyrf_phy_ctx *const saved_phy = pdev->phy;
    // Only the addresses of these contexts matter. The `stranger` is never linked to a pdev, so
    // looking it up must fail even when the count claims far more pdevs than the table holds.
    phyrf_phy_ctx phy_a{}, phy_b{}, stranger{};
    wal_pdev second{};
    second.mac_id = 1;
    second.phy = &phy_b;
    pdev->phy = &phy_a;
    soc->pdevs[1] = &second;
    struct row {
        const char *what;
        uint32_t num_pdevs;
        const void *handle;
        int32_t id;
    };
    const row rows[] = {
        {"the image's pdev", 2, &phy_a, 0},
        {"the second pdev", 2, &phy_b, 1},
        {"a second pdev beyond the count", 1, &phy_b, -1},
        {"a count of 0 walks one pdev", 0, &phy_a, 0},
        {"a count of 0 walks no second one", 0, &phy_b, -1},
        {"a count beyond the table stops at its end", 0xFFFFFFFFu, &stranger, -1},
        {"a handle no pdev has", 2, &stranger, -1},
        {"a null handle", 2, nullptr, -1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        soc->num_pdevs = r.num_pdevs;
        EXPECT_EQ(wal_dfs_nol_timer_check(r.handle), r.id);
    }
    // The lookup goes through the global soc pointer, so it is cleared for one call and restored
    // straight after, before anything else needs it.
    g_wal_soc = nullptr;
    EXPECT_EQ(wal_dfs_nol_timer_check(&phy_a), -1) << "no soc";
    g_wal_soc = soc;
    soc->num_pdevs = saved_count;
    soc->pdevs[1] = saved_second;
    pdev->phy = saved_phy;
}

/* The host's DFS dump command: with the detector configured for the
 * pdev's channel by the domain setter, a simulated radar goes through the
 * detector's report to the radar path and the NOL, and the NOL check of the
 * channel fails; a dump sub-command only switches the PHY's debug flags. */
TEST_F(WalDfs, ASimulatedRadarOfTheDumpCommandFillsTheNolAndTheChannelsCheckFails)
{
    hca_rig::components_lay(); /* the baseband names the DFS instances */
    pdev->phy = phyrf_GetPhyCtx(0);
    ASSERT_NE(pdev->phy, nullptr);
    phyrf_dfs_radar_reset();
    phyrf_dfs_report_set(wal_dfs_radar_report);
    set_chan(pdev, {kMode20, 5260, 5260, 0});
    wal_dfs_set_domain(pdev, DFS_DOMAIN_FCC, 52, 0);
    wal_dfs_nol_clear(pdev);
    const uint32_t freqs[] = {5260};
    EXPECT_EQ(wal_dfs_nol_check(pdev, freqs, 1, nullptr), 0u);
    const uint32_t before = phyrf_dfs_debug_get();
    // With bit 15 set the word is a sub-command taken from the low bits. Sub-command 8 toggles a
    // debug flag, which is why sending it twice brings back the first value.
    EXPECT_EQ(wal_dfs_debug_cmd(pdev, 0x8008), 1u);
    EXPECT_NE(phyrf_dfs_debug_get(), before);
    EXPECT_EQ(wal_dfs_debug_cmd(pdev, 0x8008), 1u);
    EXPECT_EQ(phyrf_dfs_debug_get(), before);
    EXPECT_TRUE(g_cb_events.empty()) << "a sub-command is no radar";
    /* A radar 3 MHz below the centre, chirped (bit 2). */
    EXPECT_EQ(wal_dfs_debug_cmd(pdev, ((uint32_t)(uint8_t)-3 << 3) | 0x4u), 1u);
    ASSERT_EQ(g_cb_events.size(), 1u);
    EXPECT_EQ(g_cb_events[0].freq_offset, -3);
    EXPECT_EQ(g_cb_events[0].chirp, 1u);
    EXPECT_EQ(nol(pdev), (std::vector<uint32_t>{5260}));
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(wal_dfs_nol_check(pdev, freqs, 1, nullptr), 1u);
    EXPECT_EQ(log_records::of(seq, "NOL check Failed").size(), 1u);
    EXPECT_EQ(wal_dfs_debug_cmd(pdev, 0x8009), 1u);
    EXPECT_EQ(g_cb_events.size(), 2u) << "a sub-command above 8 is a simulated radar";
    phyrf_dfs_radar_reset();
}

/* ---- the NOL -------------------------------------------------------------------------------- */

TEST_F(WalDfs, RadarHitsFillTheNolOncePerFrequency)
{
    struct row {
        const char *what;
        chan c;
        wal_dfs_radar_event ev;
        std::vector<uint32_t> nol;
    };
    const row rows[] = {
        {"+5 on 80 MHz", {kMode80, 5260, 5290, 0}, event(0, 5), {5300}},
        {"+5 on 80 MHz with chirp: each frequency once", {kMode80, 5260, 5290, 0}, event(0, 5, 1), {5300, 5280}},
        {"offset 0 on 40 MHz", {kMode40, 5260, 5270, 0}, event(0, 0), {5260, 5280}},
        {"not a DFS channel", {kMode80, 5180, 5210, 0}, event(0, 5), {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        wal_dfs_calls_reset();
        // The callback is hooked up again after the reset, which may have dropped it.
        d->radar_cb = radar_cb;
        set_chan(pdev, r.c);
        const uint32_t seq = wlan_log_mem_written();
        wal_dfs_radar_event ev = r.ev;
        wal_dfs_process_radar_ind(pdev, &ev);
        EXPECT_EQ(nol(pdev), r.nol);
        EXPECT_EQ(wal_dfs_nol_count(pdev), r.nol.size());
        EXPECT_EQ(logs_since(seq, "new NOL channel %d MHz / %d MHz, %llu, threadid = %d").size(), r.nol.size());
    }
}

/* The radar detection hands its corrected event to the WLAN layer, which
 * hands the same event to the NOL update: the 160 MHz correction must not
 * move it twice. */
TEST_F(WalDfs, TheNolUpdateOfADetectedEventCorrectsItsSegmentOnce)
{
    // The first correction turns +5 into segment 0 with -35, which is 5255 MHz and sub-channel
    // 5260. A second one would take -35 as a fresh offset and give segment 1 with +5, that is 5210
    // + 5 = 5215 MHz, so 5220 would be listed instead.
    set_chan(pdev, {kMode160, 5260, 5290, 5250});
    wal_dfs_radar_event ev = event(0, 5, 0, 0, 0, WAL_DFS_EVT_F_NO_SUSPEND);
    wal_dfs_radar_ind(&ev);
    ASSERT_EQ(g_cb_events.size(), 1u);
    wal_dfs_process_radar_ind(pdev, &g_cb_events[0]);
    EXPECT_EQ(nol(pdev), std::vector<uint32_t>{5260});
}

TEST_F(WalDfs, ASecondRadarRestartsTheThirtyMinutesWithoutANewEntry)
{
    d->nol_count = 0;
    ASSERT_EQ(wal_dfs_nol_add(pdev, 5300), 0u);
    // Times that no real entry would have, so the check below can tell that both were rewritten
    // and not just carried over.
    d->head->start_ms = 1;
    d->head->expiry_ms = 2;
    const uint32_t seq = wlan_log_mem_written();
    wal_dfs_radar_event ev = event(0, 5);
    wal_dfs_process_radar_ind(pdev, &ev);
    EXPECT_EQ(nol(pdev), std::vector<uint32_t>{5300});
    EXPECT_EQ(logs_since(seq, "update NOL %d MHz / %d MHz").size(), 1u);
    // Start and expiry are renewed together, so their distance is again the full period.
    EXPECT_EQ(d->head->expiry_ms - d->head->start_ms, (uint64_t)WAL_DFS_NOL_PERIOD_MS);
    EXPECT_NE(d->head->expiry_ms, 2u);
}

TEST_F(WalDfs, TheTwentyFifthEntryIsDropped)
{
    // Fills the pool with 24 different frequencies, 5000 to 5460 MHz. They must differ, because a
    // repeated one would only renew its entry and use no slot.
    for (uint32_t i = 0; i < WAL_DFS_NOL_POOL; i++)
        ASSERT_EQ(wal_dfs_nol_add(pdev, 5000 + 20 * i), 0u);
    const uint32_t seq = wlan_log_mem_written();
    // The result 2 means the pool is exhausted. The list stays as it was; no older entry makes
    // room for the new one.
    EXPECT_EQ(wal_dfs_nol_add(pdev, 5900), 2u);
    EXPECT_EQ(logs_since(seq, "failed to allocate memory for nol entry").size(), 1u);
    EXPECT_EQ(wal_dfs_nol_count(pdev), WAL_DFS_NOL_POOL);
    /* A freed entry is taken again. */
    wal_dfs_nol_del_freq(pdev, 5020);
    EXPECT_EQ(wal_dfs_nol_add(pdev, 5900), 0u);
    // The freed entry was second in the list, but the new one goes to the end: order follows time
    // of adding, not the pool slot.
    EXPECT_EQ(nol(pdev).back(), 5900u);
    EXPECT_EQ(wal_dfs_nol_count(pdev), WAL_DFS_NOL_POOL);
}

TEST_F(WalDfs, AHitOutsideTheOperatingBandArmsNoChannelSwitch)
{
    pdev->tuning.dbw_chan.mhz = 5260;
    pdev->tuning.dbw_chan.band_center_freq1 = 5270;
    pdev->tuning.dbw_chan.phy_mode = (uint8_t)kMode40;
    // 5290 + 25 = 5315 MHz falls in sub-channel 5320, while the 40 MHz around 5270 end at 5290.
    wal_dfs_radar_event ev = event(0, 25); /* 5320 MHz: in the 80, not the 40 */
    wal_dfs_radar_ind(&ev);
    EXPECT_EQ(d->radar_in_progress, 0u);
    const uint32_t seq = wlan_log_mem_written();
    wal_dfs_process_radar_ind(pdev, &ev);
    EXPECT_EQ(logs_since(seq, "Radar is in non-operating band").size(), 1u);
    EXPECT_EQ(d->csa_pending, 0u);
}

TEST_F(WalDfs, APuncturedHitAddsNoEntry)
{
    // Bit 2 is clear, the third sub-channel from the bottom.
    d->enabled_subchans = 0xFFFB; /* 5300 MHz punctured */
    wal_dfs_radar_event ev = event(0, 5);
    wal_dfs_radar_ind(&ev);
    const uint32_t seq = wlan_log_mem_written();
    wal_dfs_process_radar_ind(pdev, &ev);
    EXPECT_TRUE(nol(pdev).empty());
    EXPECT_EQ(logs_since(seq, "Skip DFS Entry add chan\n").size(), 1u);
}

TEST_F(WalDfs, NolCheckLooksAtEveryChannelOfAnyLength)
{
    ASSERT_EQ(wal_dfs_nol_add(pdev, 5500), 0u);
    std::vector<uint32_t> list;
    // The sixty values run from 5180 to 5475 MHz, so none of them equals the listed 5500 and only
    // the value appended last can hit.
    for (uint32_t i = 0; i < 60; i++)
        list.push_back(5180 + 5 * i);
    struct row {
        const char *what;
        uint32_t n;
        bool with_skip;
        uint32_t want;
    };
    /* 5500 MHz is the list's 61st value */
    list.push_back(5500);
    const uint32_t n = (uint32_t)list.size();
    // The skip array runs parallel to the frequency list. A nonzero element leaves out the channel
    // at the same index, here the only one that would hit.
    std::vector<uint32_t> skip(n, 0);
    skip[n - 1] = 1;
    const row rows[] = {
        {"49 channels and more, the hit last", n, false, 1},
        {"the hit skipped", n, true, 0},
        {"no channels", 0, false, 0},
        {"the first 48 only", 48, false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(wal_dfs_nol_check(pdev, list.data(), r.n, r.with_skip ? skip.data() : nullptr), r.want);
    }
    EXPECT_EQ(wal_dfs_nol_check(nullptr, list.data(), n, nullptr), 0u);
    EXPECT_EQ(wal_dfs_nol_check(pdev, nullptr, n, nullptr), 0u);
    // With `dfs_use_nol` at 0 the check finds nothing, although the entry is still in the list.
    d->dfs_use_nol = 0;
    EXPECT_EQ(wal_dfs_nol_check(pdev, list.data(), n, nullptr), 0u);
}

TEST_F(WalDfs, EntriesExpireAfterThirtyMinutes)
{
    ASSERT_EQ(wal_dfs_nol_add(pdev, 5300), 0u);
    ASSERT_EQ(wal_dfs_nol_add(pdev, 5320), 0u);
    d->head->expiry_ms -= 1000; /* 5300 went in a second earlier */
    const uint64_t t5300 = d->head->expiry_ms;
    const uint32_t f = 5300;
    // An entry goes only when the given time is past its expiry. At exactly `t5300` both stay; one
    // millisecond later 5300 is removed, while 5320, due about a second later, remains.
    wal_dfs_nol_expire(pdev, t5300);
    EXPECT_EQ(nol(pdev), (std::vector<uint32_t>{5300, 5320})) << "not before its expiry";
    wal_dfs_nol_expire(pdev, t5300 + 1);
    EXPECT_EQ(nol(pdev), std::vector<uint32_t>{5320});
    EXPECT_EQ(wal_dfs_nol_check(pdev, &f, 1, nullptr), 0u);
    /* The check itself does not count an expired entry the timer has not
     * taken yet. */
    d->head->expiry_ms = 1;
    // The head is now 5320, given an expiry long past but not yet removed. The check compares the
    // times itself and must not report it.
    const uint32_t g = 5320;
    EXPECT_EQ(wal_dfs_nol_check(pdev, &g, 1, nullptr), 0u);
}

TEST_F(WalDfs, ClearEmptiesTheListExceptOn2GHz)
{
    ASSERT_EQ(wal_dfs_nol_add(pdev, 5300), 0u);
    // On a 2.4 GHz channel the clear is refused with a log record and the entry survives. The same
    // call succeeds once the pdev is back on 5 GHz.
    set_chan(pdev, {kMode20, 2412, 2412, 0});
    uint32_t seq = wlan_log_mem_written();
    wal_dfs_nol_clear(pdev);
    EXPECT_EQ(logs_since(seq, "2G band : NOL is invalid").size(), 1u);
    EXPECT_EQ(nol(pdev).size(), 1u);
    set_chan(pdev, {kMode80, 5260, 5290, 0});
    seq = wlan_log_mem_written();
    wal_dfs_nol_clear(pdev);
    EXPECT_TRUE(nol(pdev).empty());
    EXPECT_EQ(logs_since(seq, "removing NOL %d MHz / %d MHz").size(), 1u);
    EXPECT_EQ(wal_dfs_nol_count(pdev), 0u);
}

/* ---- transmission around the channel switch ----------------------------------------------- */

TEST_F(WalDfs, ChannelSwitchTimeoutSuspendsAndResumesOnce)
{
    // The no-suspend flag keeps the detection from posting a suspend message, so the timeout finds
    // the scheduler still running and has something to do.
    wal_dfs_radar_event ev = event(0, 5, 0, 0, 0, WAL_DFS_EVT_F_NO_SUSPEND);
    wal_dfs_radar_ind(&ev);
    wal_dfs_process_radar_ind(pdev, &ev);
    ASSERT_EQ(d->csa_pending, 1u);
    const wal_tx_abort_script *tx = wal_tx_abort_script_get();
    /* Before the deadline the timeout does nothing. */
    d->csa_deadline_ms = ~0ull;
    wal_dfs_csa_timeout_hdlr(&d->csa_timer, (uint32_t)(uintptr_t)pdev);
    EXPECT_EQ(tx->abort_calls, 0u);
    d->csa_deadline_ms = 0;
    const uint32_t seq = wlan_log_mem_written();
    wal_dfs_csa_timeout_hdlr(&d->csa_timer, (uint32_t)(uintptr_t)pdev);
    EXPECT_EQ(logs_since(seq, "DFS_DBG csa_timeout_hdlr pdev_id %d sched_suspend_status %d dfs_use_nol %d").size(), 1u);
    // One expiry does the whole round: it aborts under the DFS module, then resumes, leaving
    // `tx_suspended` at 0. `sched_suspend_status` stays at 1, and this mark is what stops the
    // second expiry from aborting again.
    EXPECT_EQ(tx->abort_calls, 1u);
    EXPECT_EQ(tx->last_abort_module, WAL_DFS_TX_MODULE);
    EXPECT_EQ(tx->resume_calls, 1u);
    EXPECT_EQ(d->tx_suspended, 0u);
    EXPECT_EQ(d->sched_suspend_status, 1u);
    /* A second expiry finds the scheduler marked suspended. */
    d->csa_pending = 1;
    wal_dfs_csa_timeout_hdlr(&d->csa_timer, (uint32_t)(uintptr_t)pdev);
    EXPECT_EQ(tx->abort_calls, 1u);
}

TEST_F(WalDfs, AFailedAbortResetsTheMacAndStillSuspends)
{
    // A result of 0 makes the scripted abort fail. The suspend must then reset the MAC of this
    // pdev once, count the failure and still mark transmission as suspended, so that a later
    // resume has its counterpart.
    wal_tx_abort_script_get()->abort_result = 0;
    const uint32_t resets = whal_reset_last()->count;
    wal_dfs_suspend_tx(pdev);
    EXPECT_EQ(whal_reset_last()->count, resets + 1);
    EXPECT_EQ(whal_reset_last()->whal, pdev->whal);
    EXPECT_EQ(d->tx_suspended, 1u);
    EXPECT_EQ(d->stats.abort_failures, 1u);
    /* suspended already: no second abort */
    wal_dfs_suspend_tx(pdev);
    EXPECT_EQ(wal_tx_abort_script_get()->abort_calls, 1u);
    wal_dfs_resume_tx(pdev);
    EXPECT_EQ(d->tx_suspended, 0u);
    EXPECT_EQ(wal_tx_abort_script_get()->resume_calls, 1u);
}

TEST_F(WalDfs, WithoutUseNolNothingIsListedOrSuspended)
{
    d->dfs_use_nol = 0;
    wal_dfs_radar_event ev = event(0, 5);
    const uint32_t seq = wlan_log_mem_written();
    wal_dfs_process_radar_ind(pdev, &ev);
    EXPECT_EQ(logs_since(seq, "wal_dfs_process_radar_ind Skip segment Id %d offset %d").size(), 1u);
    EXPECT_TRUE(nol(pdev).empty());
    // The suspend is bound to `dfs_use_nol` too: at 0 it returns before asking for an abort.
    wal_dfs_suspend_tx(pdev);
    EXPECT_EQ(wal_tx_abort_script_get()->abort_calls, 0u);
}

/* ---- USE_NOL --------------------------------------------------------------------------------- */

TEST_F(WalDfs, UseNolStartsItsWindowOnce)
{
    const uint32_t seq = wlan_log_mem_written();
    // The second call comes while the window is open and must not start it again, hence the single
    // log record for two calls.
    on_thread(2, [&] {
        wal_dfs_set_use_nol(pdev, 1);
        wal_dfs_set_use_nol(pdev, 1);
    });
    EXPECT_EQ(logs_since(seq, " DFS WAL_PDEV_PARAM_SET_USE_NOL command received, Triggered Timer").size(), 1u);
    // The timer's handler is called directly, so the test need not wait for the window to end.
    wal_dfs_disable_nol_tx_timeout_hdlr(nullptr, 0);
    EXPECT_EQ(logs_since(seq,
                         " DFS wal_dfs_disable_nol_tx_timeout_hdlr Blocking all tx activity Timer Triggered "
                         "for 1 min ")
                  .size(),
              1u);
}

/* Three AP vdevs of the pdev: which stays unpaused for module 43. */
TEST_F(WalDfs, UseNolKeepsOneUpAccessPointTransmittingAndLaterBlocksEveryVdev)
{
    struct row {
        const char *what;
        uint32_t flags[3];
        uint32_t pauses, unpauses;
        const char *log;
    };
    // A vdev counts as up only with both flags. In the second row one vdev has only UP and another
    // only STARTED, so none qualifies.
    constexpr uint32_t up = WAL_VDEV_FLAG_STARTED | WAL_VDEV_FLAG_UP;
    // In the first row the second vdev is the first one up and keeps transmitting. The other two
    // are paused, even the third, which is up as well: 2 pauses and no unpause. In the second row
    // all 3 are paused and then the first is released, which gives the 1 unpause.
    const row rows[] = {
        {"the second is up",
         {WAL_VDEV_FLAG_STARTED, up, up},
         2,
         0,
         " DFS WAL_PDEV_PARAM_SET_USE_NOL select AP vdev id %d to be unpaused & rest all paused"},
        {"none is up: all paused, the first unpaused",
         {0, WAL_VDEV_FLAG_UP, WAL_VDEV_FLAG_STARTED},
         3,
         1,
         " DFS WAL_PDEV_PARAM_SET_USE_NOL use first vdev id %d to be unpaused as all AP vdev are down"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        wal_dfs_calls_reset();
        std::vector<wal_vdev> v(3);
        // The vdevs live only for one pass of the loop, so the pdev's own list head is kept and
        // put back at the end of the pass.
        void *saved_head = pdev->vdev_list_head;
        for (uint32_t i = 0; i < 3; i++) {
            v[i].vdev_id = 40 + i;
            v[i].pdev = pdev;
            v[i].vdev_type = WAL_VDEV_TYPE_AP;
            v[i].flags = r.flags[i];
            v[i].next = i + 1 < 3 ? &v[i + 1] : nullptr;
        }
        pdev->vdev_list_head = &v[0];
        // Copied by value, whereas `rec` below points at the running counters. Each row can
        // therefore be judged by differences, whatever earlier rows added.
        const wal_vdev_tx_pause_asked before = *wal_vdev_tx_pause_asked_get();
        const uint32_t seq = wlan_log_mem_written();
        on_thread(2, [&] { wal_dfs_set_use_nol(pdev, 1); });
        const wal_vdev_tx_pause_asked *rec = wal_vdev_tx_pause_asked_get();
        EXPECT_EQ(rec->pauses - before.pauses, r.pauses);
        EXPECT_EQ(rec->unpauses - before.unpauses, r.unpauses);
        EXPECT_EQ(rec->last_module, WAL_DFS_USE_NOL_MODULE);
        const auto l = logs_since(seq, r.log);
        ASSERT_EQ(l.size(), 1u);
        /* 20 minutes later every vdev of the pdev is paused */
        const uint32_t pauses = rec->pauses;
        pdev->vdev_list_head = &v[0];
        wal_dfs_disable_nol_tx_timeout_hdlr(nullptr, 0);
        // The vdev that was allowed to transmit is paused too, so the call makes one pause for
        // each of the three.
        EXPECT_EQ(rec->pauses - pauses, 3u);
        /* and the blocked minute's end lets none transmit again */
        const uint32_t unpauses = rec->unpauses;
        wal_dfs_block_all_timeout_hdlr(nullptr, 0);
        EXPECT_EQ(rec->unpauses, unpauses);
        (void)take(kSched);
        pdev->vdev_list_head = saved_head;
    }
}

}  // namespace
