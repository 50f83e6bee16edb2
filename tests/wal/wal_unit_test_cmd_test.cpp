// The WAL debug module's unit-test commands (module 0x48) on an attached
// soc with an access-point vdev and a station vdev: the register read
// logs the model's value and reads nothing outside the MAC's window, the
// reset test asks for the reset its selector names, the data-stall,
// fake-sleep and debug settings take what their rows say, and a vdev id
// that names no vdev does nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chips/int/lmac.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/support/log_records.h"
#include "tests/support/timer_thread.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_peer.h"
#include "wal/wal_rc_vdev.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_selfgen_dbg.h"
#include "wal/wal_unit_test_cmd.h"
#include "wal/wal_vdev.h"

using namespace wal_test;

namespace {

constexpr const char *kRead = "read addr: 0x%x, value = 0x%x";
constexpr uint32_t kRt0 = WAL_DEV_GLOBAL_RESET_THREAD;

/* Word 0 of module m's command c. */
constexpr uint32_t word0(uint32_t m, uint32_t c) { return m << 8 | c; }

class WalUtCmd : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{kRt0, "rt0"}, {WLAN_THREAD_ID_TAC0, "tac0"}};
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        static const uint8_t ap_mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        static const uint8_t sta_mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x56};
        ASSERT_EQ(wal_vdev_attach(pdev, &ap, ap_mac, WAL_VDEV_TYPE_AP, 0, 0), 0u);
        ASSERT_EQ(wal_vdev_attach(pdev, &sta, sta_mac, WAL_VDEV_TYPE_STA, 1, 0), 0u);
        wal_ut_cmd_state_reset();
    }
    void TearDown() override
    {
        wal_ut_cmd_state_reset();
        for (wal_vdev *v : {sta, ap})
            if (v != nullptr)
                (void)wal_vdev_detach(v);
        WalSocTest::TearDown();
    }
    static void run(std::vector<uint32_t> w, uint32_t vdev_id) { unit_test_cmd((uint32_t)w.size(), w.data(), vdev_id); }
    void run_ap(std::vector<uint32_t> w) const { run(std::move(w), ap->vdev_id); }
    void run_sta(std::vector<uint32_t> w) const { run(std::move(w), sta->vdev_id); }
    wal_ut_cmd_state &st() const { return *wal_ut_cmd_state_get(); }

    wal_vdev *ap = nullptr, *sta = nullptr;
};

TEST_F(WalUtCmd, RegisterReadLogsTheModelsValueOnlyInsideTheMacWindow)
{
    hwio_write(DMAC_REG_10018, 0x5A5A1234u);
    uint32_t seq = log_records::mark();
    run_ap({word0(0, 107), DMAC_REG_10018});
    auto r = log_records::of(seq, kRead);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], (std::vector<uint32_t>{DMAC_REG_10018, 0x5A5A1234u}));

    for (uint32_t addr : {0x10u, DMAC_REG_10018 + 2u, 0xFFFFFFFCu}) {
        SCOPED_TRACE(addr);
        seq = log_records::mark();
        run_ap({word0(0, 107), addr});
        EXPECT_TRUE(log_records::of(seq, kRead).empty());
    }
    seq = log_records::mark();
    run_ap({word0(0, 107)});
    run_ap({word0(0, 107), DMAC_REG_10018, 0});
    EXPECT_TRUE(log_records::formats(seq).empty());
}

struct reset_case {
    uint32_t sel;
    bool pdev_reset;
    uint32_t mode, reason;
};

TEST_F(WalUtCmd, ResetTestAsksForTheResetItsSelectorNames)
{
    const std::vector<reset_case> cases = {
        {3, true, 3, 0x25},
        {0, true, 0, 0x22},
        {12, true, 13, 0x2B},
        {16, true, 16, 0x2D},
        {7, false, 0, 0},
        {13, false, 0, 0},
        {20, false, 0, 0},
    };
    for (const reset_case &c : cases) {
        SCOPED_TRACE(c.sel);
        wal_dev_reset_repeat_clear(pdev);
        const uint32_t before = wal_dev_reset_last_req()->count;
        run_ap({word0(0, 1), c.sel});
        const wal_dev_reset_req *q = wal_dev_reset_last_req();
        EXPECT_EQ(q->count - before, c.pdev_reset ? 1u : 0u);
        if (c.pdev_reset) {
            EXPECT_EQ(q->pdev, pdev);
            EXPECT_EQ(q->mode, c.mode);
            EXPECT_EQ(q->reason, c.reason);
        }
        (void)take(kRt0);
    }
}

TEST_F(WalUtCmd, ResetSelector17AsksForAGlobalResetOfCauseZero)
{
    const uint32_t before = wal_dev_reset_last_req()->count;
    (void)take(kRt0);
    run_ap({word0(0, 1), 17});
    EXPECT_EQ(wal_dev_reset_last_req()->count, before);
    std::vector<msg> m = take(kRt0);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WAL_DEV_GLOBAL_RESET_MSG_ID);
    ASSERT_GE(m[0].payload.size(), 8u);
    uint64_t mode = ~0ull;
    memcpy(&mode, m[0].payload.data(), sizeof(mode));
    EXPECT_EQ(mode, 0u);
}

struct stall_case {
    const char *what;
    uint32_t sub, value;
    uint8_t mode;
    uint32_t thresh, cnt;
};

TEST_F(WalUtCmd, DataStallCommandSetsTheStationPdevsMode)
{
    const uint32_t s = pdev->mac_id;
    ASSERT_LT(s, WAL_UT_PDEVS);
    const uint32_t def = st().dstall_thresh;
    const std::vector<stall_case> cases = {
        {"3 on", 3, 1, 3, def, 0},
        {"4 on", 4, 9, 4, def, 0},
        {"4 off", 4, 0, 0, def, 0},
        {"threshold", 1, 777, 1, 777, 0},
        {"threshold back", 1, 0, 0, WAL_UT_DSTALL_THRESH_DEFAULT, 0},
        {"counter raised", 6, 1, 0, def, WAL_UT_DSTALL_CNT_STEP},
        {"counter kept", 6, 0, 0, def, 0},
        {"2 does nothing", 2, 5, 0, def, 0},
        {"7 does nothing", 7, 5, 0, def, 0},
    };
    run_sta({word0(0, 239), 5});
    for (const stall_case &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t cnt0 = st().dstall_cnt[s];
        st().dstall_mode[s] = 0;
        if (c.sub != 1)
            st().dstall_thresh = def;
        run_sta({word0(0, 241), c.sub, c.value});
        EXPECT_EQ(st().dstall_mode[s], c.mode);
        EXPECT_EQ(st().dstall_thresh, c.thresh);
        EXPECT_EQ(st().dstall_cnt[s] - cnt0, c.cnt);
    }
}

TEST_F(WalUtCmd, DataStallCommandNeedsTheDebugSwitchAndAStationVdev)
{
    const uint32_t s = pdev->mac_id;
    run_sta({word0(0, 241), 3, 1});
    EXPECT_EQ(st().dstall_mode[s], 0u) << "debugging not allowed yet";
    run_sta({word0(0, 239), 5});
    uint32_t seq = log_records::mark();
    run_ap({word0(0, 241), 3, 1});
    EXPECT_EQ(st().dstall_mode[s], 0u);
    EXPECT_EQ(log_records::of(seq, "data_stall_dbg: allowed only on station vdevs, pdev %d vdev %d").size(), 1u);
    run_sta({word0(0, 239), 4});
    run_sta({word0(0, 241), 3, 1});
    EXPECT_EQ(st().dstall_mode[s], 0u) << "debugging forbidden again";
}

TEST_F(WalUtCmd, FakeSleepSettingsAreStoredAtTheirWidthsAndPrinted)
{
    run_ap({word0(4, 12), 0x12345});
    run_ap({word0(4, 13), 0x1FF});
    run_ap({word0(4, 14), 0x2AB});
    run_ap({word0(4, 15), 0x3CDEF});
    run_ap({word0(4, 15), 1, 2});
    const uint32_t seq = log_records::mark();
    run_ap({word0(4, 76)});
    const auto r = log_records::of(seq,
                                   "pdev_id %d vdev_id %d, mhz %d continuous_retry_cnt_threshold %d "
                                   "fake_sleep_entry_threshold %d fake_sleep_threshold %d spacing_delay_time %d");
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].size(), 7u);
    EXPECT_EQ(r[0][0], pdev->mac_id);
    EXPECT_EQ(r[0][1], ap->vdev_id);
    EXPECT_EQ(std::vector<uint32_t>(r[0].begin() + 3, r[0].end()), (std::vector<uint32_t>{0x2345, 0xFF, 0xAB, 0xCDEF}));
}

TEST_F(WalUtCmd, DebugSettingsTakeOnlyTheirCountAndAMissingVdevDoesNothing)
{
    run_ap({word0(7, 208), 1, 2, 3});
    EXPECT_EQ(std::vector<uint32_t>(st().dbg_208, st().dbg_208 + 3), (std::vector<uint32_t>{1, 2, 3}));
    run_ap({word0(7, 208), 4, 5});
    EXPECT_EQ(st().dbg_208[0], 1u);
    run_ap({word0(3, 232), 6, 3, 0x18001, 0xFFFF, 0xCAFE});
    EXPECT_EQ(st().tx_dbg_en, 1u);
    EXPECT_EQ(st().tx_dbg_v1, 1u);
    EXPECT_EQ(st().tx_dbg_v2, 0x7FFFu);
    EXPECT_EQ(st().tx_dbg_word, 0xCAFEu);
    run_ap({word0(3, 232), 7, 1});
    EXPECT_EQ(st().dbg_word, 1u << 22);
    run_ap({word0(3, 232), 7, 2});
    EXPECT_EQ(st().dbg_word, 0u);

    const uint32_t seq = log_records::mark();
    for (uint32_t vdev_id : {5u, 0xFFu, 0x1FFu})
        run({word0(4, 9), 7}, vdev_id);
    run({word0(5, 0)}, ap->vdev_id);
    run({word0(0, 0)}, ap->vdev_id);
    unit_test_cmd(0, nullptr, ap->vdev_id);
    EXPECT_TRUE(log_records::formats(seq).empty());
    EXPECT_EQ(st().tlt_discard_timeout, 0u);
}

TEST_F(WalUtCmd, FlushMaskGoesToTheTransmitThreadOnlyBelowQueueSixteen)
{
    (void)take(WLAN_THREAD_ID_TAC0);
    run_ap({word0(0, 69), 0x6});
    std::vector<msg> m = take(WLAN_THREAD_ID_TAC0);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, TX_SEND_PAUSE_RINGS_MSG_ID);
    ASSERT_GE(m[0].payload.size(), 8u);
    uint64_t mask = 0;
    memcpy(&mask, m[0].payload.data(), sizeof(mask));
    EXPECT_EQ(mask, 0x6u);
    for (const std::vector<uint32_t> &w : {std::vector<uint32_t>{word0(0, 69), 0x10001u},
                                           std::vector<uint32_t>{word0(0, 69), 0x80000000u},
                                           std::vector<uint32_t>{word0(0, 69), 0u},
                                           std::vector<uint32_t>{word0(0, 69), 0x6u, 1u},
                                           std::vector<uint32_t>{word0(0, 69)}}) {
        SCOPED_TRACE(w.size() > 1 ? w[1] : 0u);
        run_ap(w);
        EXPECT_TRUE(take(WLAN_THREAD_ID_TAC0).empty());
    }
}

/* 1/5 and 1/7 set the vdev's uplink and data rate codes through the rate
 * module's checks: a code the module refuses, or a count other than two,
 * keeps the code it had; 0xFFFF lifts it. */
TEST_F(WalUtCmd, VdevRateCodesPassTheRateModulesChecks)
{
    wal_vdev_rate *r = wal_vdev_rate_get(ap);
    ASSERT_NE(r, nullptr);
    run_ap({word0(1, 5), 0x207});
    EXPECT_EQ(r->ul_data_rc, 0x207u);
    run_ap({word0(1, 5), 0x2C7});
    EXPECT_EQ(r->ul_data_rc, 0x207u) << "bits 6-7 set: refused";
    run_ap({word0(1, 5), 0x10207});
    EXPECT_EQ(r->ul_data_rc, 0x207u) << "above 16 bits: refused";
    run_ap({word0(1, 5), 0xFFFF, 1});
    EXPECT_EQ(r->ul_data_rc, 0x207u) << "wrong count";
    run_ap({word0(1, 5), 0xFFFF});
    EXPECT_EQ(r->ul_data_rc, 0xFFFFu);

    run_ap({word0(1, 7), 0x203});
    EXPECT_EQ(r->data_rc, 0x203u);
    run_ap({word0(1, 7), 0x213});
    EXPECT_EQ(r->data_rc, 0x203u) << "bit 4 set: refused";
    run_ap({word0(1, 7)});
    EXPECT_EQ(r->data_rc, 0x203u) << "wrong count";
    run_ap({word0(1, 7), 0xFFFF});
    EXPECT_EQ(r->data_rc, 0xFFFFu);
}

/* 0/239 3 prints the pdev's self-generated frame counters per direction
 * (successes, the failures of every failing status, tries past the
 * limit) and 2 clears them. */
TEST_F(WalUtCmd, SelfGeneratedFrameStatisticsArePrintedAndCleared)
{
    whal_dbg_selfgen_block *b = whal_dbg_selfgen_block_get(pdev);
    ASSERT_NE(b, nullptr);
    b->status[1].status[0] = 7;
    b->status[1].status[2] = 2;
    b->status[1].status[4] = 3;
    b->status[1].retry_excess = 4;
    b->fail_count = 9;
    const char *line = "selfgen_stats: pdev %d dir %d success %u failed %u retry_excess %u";
    uint32_t seq = log_records::mark();
    run_ap({word0(0, 239), 3});
    auto r = log_records::of(seq, line);
    ASSERT_EQ(r.size(), WHAL_SELFGEN_DIRS);
    EXPECT_EQ(r[1], (std::vector<uint32_t>{pdev->mac_id, 1, 7, 5, 4}));
    EXPECT_EQ(r[0], (std::vector<uint32_t>{pdev->mac_id, 0, 0, 0, 0}));
    EXPECT_EQ(log_records::of(seq, "selfgen_stats: pdev %d fail_count %u")[0],
              (std::vector<uint32_t>{pdev->mac_id, 9}));

    run_ap({word0(0, 239), 2, 0});
    EXPECT_EQ(b->status[1].status[0], 7u) << "wrong count";
    run_ap({word0(0, 239), 2});
    EXPECT_EQ(b->status[1].status[0], 0u);
    EXPECT_EQ(b->fail_count, 0u);
    seq = log_records::mark();
    run_ap({word0(0, 239), 3});
    r = log_records::of(seq, line);
    ASSERT_EQ(r.size(), WHAL_SELFGEN_DIRS);
    EXPECT_EQ(r[1], (std::vector<uint32_t>{pdev->mac_id, 1, 0, 0, 0}));
}

struct setter_case {
    const char *what;
    std::vector<uint32_t> words;
    uint32_t (*read)(const wal_ut_cmd_state &s, uint32_t pdev);
    uint32_t expect;
};

TEST_F(WalUtCmd, SettersStoreTheirWidthOnlyWithTheirCount)
{
    const std::vector<setter_case> cases = {
        {"sifs burst on",
         {word0(0, 149), 5},
         [](const wal_ut_cmd_state &s, uint32_t p) -> uint32_t { return s.sifs_burst[p]; },
         1},
        {"sifs burst long",
         {word0(0, 149), 0, 1},
         [](const wal_ut_cmd_state &s, uint32_t p) -> uint32_t { return s.sifs_burst[p]; },
         1},
        {"sifs burst off",
         {word0(0, 149), 0},
         [](const wal_ut_cmd_state &s, uint32_t p) -> uint32_t { return s.sifs_burst[p]; },
         0},
        {"seed 7 bits",
         {word0(2, 11), 0x1FF},
         [](const wal_ut_cmd_state &s, uint32_t p) -> uint32_t { return s.scrambler_seed[p]; },
         0x7F},
        {"seed short",
         {word0(2, 11)},
         [](const wal_ut_cmd_state &s, uint32_t p) -> uint32_t { return s.scrambler_seed[p]; },
         0x7F},
        {"arp assert",
         {word0(1, 135), 9},
         [](const wal_ut_cmd_state &s, uint32_t) -> uint32_t { return s.arp_assert; },
         1},
        {"mlo threshold 8 bits",
         {word0(2, 100), 0x1234},
         [](const wal_ut_cmd_state &s, uint32_t) -> uint32_t { return s.mlo_tx_fail_thresh; },
         0x34},
        {"mlo threshold long",
         {word0(2, 100), 1, 2},
         [](const wal_ut_cmd_state &s, uint32_t) -> uint32_t { return s.mlo_tx_fail_thresh; },
         0x34},
        {"watchdog count",
         {word0(2, 205), 0xABCDEF01},
         [](const wal_ut_cmd_state &s, uint32_t) -> uint32_t { return s.rxpcu_wdog_war2_cnt; },
         0xABCDEF01},
        {"msdu drop without peer",
         {word0(2, 9), 1, 7},
         [](const wal_ut_cmd_state &s, uint32_t) -> uint32_t { return s.msdu_drop_peer; },
         0},
        {"fake ps without peer",
         {word0(2, 148), 7},
         [](const wal_ut_cmd_state &s, uint32_t) -> uint32_t { return s.fake_ps_peer; },
         0},
        {"ranging without peer",
         {word0(3, 74), 7, 1},
         [](const wal_ut_cmd_state &s, uint32_t) -> uint32_t { return s.radar_peer; },
         0},
        {"ranging past the ids",
         {word0(3, 74), 0xFFFF, 1},
         [](const wal_ut_cmd_state &s, uint32_t) -> uint32_t { return s.radar_peer; },
         0},
    };
    const uint32_t p = pdev->mac_id;
    ASSERT_LT(p, WAL_UT_PDEVS);
    for (const setter_case &c : cases) {
        SCOPED_TRACE(c.what);
        run_ap(c.words);
        EXPECT_EQ(c.read(st(), p), c.expect);
    }
    const uint32_t seq = log_records::mark();
    run_ap({word0(3, 74), 7, 1});
    EXPECT_EQ(log_records::of(seq, "WIFI_RADAR_DBG invalid sw peer id").size(), 1u);
}

/* The soc's peer bitmap with the given ids set for the test's span. */
class SnapPeers {
public:
    explicit SnapPeers(std::vector<uint32_t> ids) : ids_(std::move(ids))
    {
        wal_soc_peer_state *ps = wal_soc_peer_state_get();
        map_ = ps->soc_peer_bitmap;
        for (uint32_t id : ids_)
            map_[id / 64] |= 1ull << (id % 64);
    }
    ~SnapPeers()
    {
        for (uint32_t id : ids_)
            map_[id / 64] &= ~(1ull << (id % 64));
    }

private:
    std::vector<uint32_t> ids_;
    uint64_t *map_;
};

TEST_F(WalUtCmd, PeerCounterSnapshotCopiesValidSubEntriesOfAllocatedPeersEverySecond)
{
    ASSERT_NE(wal_soc_peer_state_get()->soc_peer_bitmap, nullptr);
    ASSERT_GT(wal_soc_peer_state_get()->max_sw_peer_id, 6u);
    const SnapPeers peers({3, 5});
    wal_dbg_peer_snap *p3 = wal_dbg_peer_snap_get(3), *p4 = wal_dbg_peer_snap_get(4), *p5 = wal_dbg_peer_snap_get(5);
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(wal_dbg_peer_snap_get(WAL_DBG_SNAP_PEERS), nullptr);
    /* Peer 3: two sub-entries counted, the first and third valid (the
     * third lies past the count); peer 4 not allocated; peer 5 counts none. */
    p3->word0 = 2;
    p3->sub[0] = {1, 0x1234, 0, 0x56, 0};
    p3->sub[1] = {0, 0x1111, 7, 0x22, 8};
    p3->sub[2] = {1, 0x3333, 9, 0x44, 10};
    p4->word0 = 1;
    p4->sub[0] = {1, 0x4444, 0, 0x55, 0};
    p5->word0 = 0;
    p5->sub[0] = {1, 0x5555, 0, 0x66, 0};

    struct virtual_clock {
        virtual_clock() { kora_sim::set_virtual_clock(true); }
        ~virtual_clock() { kora_sim::set_virtual_clock(false); }
    } clock;
    timer_thread_support::timer_thread t(7);
    t.run([] { wal_dbg_peer_counter_snapshot_arm(); });
    EXPECT_TRUE(wal_dbg_peer_counter_snapshot_armed());
    t.advance(WAL_DBG_SNAP_PERIOD_US - 100);
    EXPECT_EQ(p3->sub[0].saved32, 0u) << "not due yet";
    t.advance(100);
    EXPECT_EQ(p3->sub[0].saved32, 0x1234u);
    EXPECT_EQ(p3->sub[0].saved16, 0x56u);
    EXPECT_EQ(p3->sub[1].saved32, 7u) << "invalid sub-entry";
    EXPECT_EQ(p3->sub[2].saved32, 9u) << "past the count";
    EXPECT_EQ(p4->sub[0].saved32, 0u) << "peer not allocated";
    EXPECT_EQ(p5->sub[0].saved32, 0u) << "no sub-entries counted";
    EXPECT_TRUE(wal_dbg_peer_counter_snapshot_armed()) << "re-armed";

    p3->sub[0].live16 = 0xBEEF;
    t.advance(WAL_DBG_SNAP_PERIOD_US - 100);
    EXPECT_EQ(p3->sub[0].saved32, 0x1234u);
    t.advance(100);
    EXPECT_EQ(p3->sub[0].saved32, 0xBEEFu) << "the next period";
    t.run([] { wal_dbg_peer_counter_snapshot_stop(); });
    EXPECT_FALSE(wal_dbg_peer_counter_snapshot_armed());
    EXPECT_EQ(p3->word0, 0u) << "the table is cleared";
}

struct window_case {
    const char *what;
    uint64_t now, start;
    uint32_t limit;
    uint64_t total;
    uint32_t count;
};

TEST(WalDbgTimeWindow, AGapIsAddedOnlyWhenNowIsAfterStartWithinTheLimit)
{
    const std::vector<window_case> cases = {
        {"inside", 1500, 1000, 600, 100 + 500, 4},
        {"at the limit", 1600, 1000, 600, 100 + 600, 4},
        {"above the limit", 1601, 1000, 600, 100, 3},
        {"now equal to start", 1000, 1000, 600, 100, 3},
        {"now before start", 999, 1000, 600, 100, 3},
        {"past 32 bits", (1ull << 33) + 10, 1ull << 33, 600, 100 + 10, 4},
    };
    for (const window_case &c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t total = 100;
        uint32_t count = 3;
        wal_dbg_time_window_update(&total, &count, c.now, c.start, c.limit);
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(count, c.count);
    }
}

}  // namespace
