/*
 * The data-stall monitor on an attached soc: the tick's detectors, the
 * stall record the host receives (WMI event 0x1D013, caught where it
 * leaves for HTC), the reset requests and their guards, the pause, and
 * the pdev events that arm and disarm the timer.  Station vdevs are
 * attached and marked up by hand; their beacon RSSI is the MAC's average
 * register.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_svc.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_beacon.h"
#include "wal/wal_dev.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_dstall.h"
#include "wal/wal_dstall_testing.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "whal/whal_beacon.h"

namespace {

using namespace wal_test;
using wmi_capture::g_sent;

constexpr uint32_t kRt0 = 1;
const char *const kTimeoutLog = "DATA_STALL monitor: TIMEOUT, pdev_id:%d pause_countdown:%d active_vdev_cnt:%d";
const char *const kEdcaLog = "DATA_STALL_EDCA_PARAM:  cw_min = 0x%x cw_max = 0x%x aifs_n = 0x%x";
const char *const kHistLog = "DATA_STALL: Type=%d FAIL_CNT[%d]=%d";
constexpr uint64_t kS = 1000000;

class WalDstall : public WalSocTest {
protected:
    wlan_ctx dev_{};
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{kRt0, "WLAN RT0"}}; }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        wal_dstall_reset_all();
        htc_reset();
        wmi_dispatch_reset();
        wmi_svc_reset();
        wmi_evt_ops_set(&wmi_capture::k_evt_ops);
        g_sent.clear();
        g_pdev_p = &dev_;
        wmi_svc_init(&dev_);
        wmi_svc_ctx_get()->ep_ctrl = 1;
        pdev->reset_inprog = 0;
        pdev->reset_stats.completed = 0;
        c = wal_dstall_ctx_get(pdev->mac_id);
        /* the MAC's register window, where the beacon RSSI average lives */
        saved_regs_ = pdev->whal->regs;
        if (pdev->whal->regs == 0)
            pdev->whal->regs = WHAL_PMAC0_REGS;
        wal_dstall_config(pdev, 0x3FFu);
        take(kRt0);
    }
    void TearDown() override
    {
        wmi_capture::complete_all();
        wmi_evt_ops_set(nullptr);
        g_pdev_p = nullptr;
        wmi_svc_reset();
        wal_dstall_reset_all();
        pdev->whal->regs = saved_regs_;
        WalSocTest::TearDown();
    }
    /* An up station (or another type) vdev whose beacons arrive at rssi. */
    wal_vdev *up_vdev(uint32_t id, uint32_t type, int32_t rssi)
    {
        static const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x50};
        uint8_t m[6];
        memcpy(m, mac, 6);
        m[5] = (uint8_t)(m[5] + id);
        wal_vdev *v = nullptr;
        EXPECT_EQ(wal_vdev_attach(pdev, &v, m, type, id, 0), 0u);
        if (v == nullptr)
            return nullptr;
        v->flags |= WAL_VDEV_FLAG_UP;
        v->bss_id[pdev->mac_id] = 0;
        pdev->vdev_up_total++;
        whal_beacon_set_rssi_avg(pdev->whal, 0, rssi);
        EXPECT_EQ(wal_vdev_get_bcn_rssi(v), rssi);
        return v;
    }
    /* The stall records sent since the last call. */
    std::vector<std::vector<uint32_t>> records()
    {
        std::vector<std::vector<uint32_t>> out;
        for (const auto &e : g_sent) {
            if (e.id() != WMI_DEBUG_MESG_FLUSH_COMPLETE_EVENTID)
                continue;
            const auto p = e.payload();
            std::vector<uint32_t> w;
            for (size_t i = 16; i + 4 <= p.size(); i += 4)
                w.push_back(wmi_capture::rd32(&p[i]));
            out.push_back(w);
        }
        wmi_capture::complete_all();
        g_sent.clear();
        return out;
    }
    uint32_t reset_requests() { return wal_dev_reset_last_req()->count; }
    wal_dstall_ctx *c = nullptr;
    uintptr_t saved_regs_ = 0;
};

TEST_F(WalDstall, TicksWithoutAnActiveVdevOnlyLogAndDropTheBaseline)
{
    c->type4_count = 5;
    c->type5_count = 5000;
    c->hw_err[0] = 100;
    const uint32_t seq = wlan_log_mem_written(), resets = reset_requests();
    const uint32_t checks = wal_tx_stall_check_count(pdev->mac_id);
    wal_dstall_tick(pdev);
    EXPECT_EQ(log_count(seq, kTimeoutLog), 1u);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(reset_requests(), resets);
    EXPECT_EQ(c->active_vdev_cnt, 0u);
    EXPECT_EQ(c->pause_countdown, 0u);
    EXPECT_EQ(c->snapshot[0], 0u) << "no baseline taken";
    EXPECT_EQ(wal_tx_stall_check_count(pdev->mac_id), checks);

    /* The first active tick takes the baseline before the detectors. */
    c->type4_count = 0;
    up_vdev(0, WAL_VDEV_TYPE_STA, -50);
    wal_dstall_tick(pdev);
    EXPECT_EQ(c->snapshot[0], 100u);
    EXPECT_EQ(c->type5_prev, 5000u);
    EXPECT_EQ(c->active_vdev_cnt, 1u);
    EXPECT_TRUE(records().empty()) << "no growth since the baseline";
    EXPECT_EQ(wal_tx_stall_check_count(pdev->mac_id), checks + 1);
}

TEST_F(WalDstall, Detector4FiresOnANonZeroMultipleOf5WithoutAReset)
{
    up_vdev(3, WAL_VDEV_TYPE_STA, -50);
    struct row {
        uint32_t count;
        bool fires;
    };
    const row rows[] = {{0, false}, {4, false}, {5, true}, {7, false}, {10, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.count);
        c->pause_countdown = 0;
        c->type4_count = r.count;
        c->type4_value = 0x77;
        const uint32_t resets = reset_requests();
        wal_dstall_tick(pdev);
        const auto recs = records();
        if (r.fires) {
            ASSERT_EQ(recs.size(), 1u);
            EXPECT_EQ(recs[0], (std::vector<uint32_t>{1u << 3, 4, 0, 0x77, 0}));
            EXPECT_EQ(c->pause_countdown, WAL_DSTALL_PAUSE_TICKS);
        } else {
            EXPECT_TRUE(recs.empty());
            EXPECT_EQ(c->pause_countdown, 0u);
        }
        EXPECT_EQ(reset_requests(), resets) << "detector 4 never resets";
    }
    EXPECT_EQ(*wal_dstall_type_count(c, 4), 2u);
}

TEST_F(WalDstall, StalledQueueIsType3WithItsEdcaAndHistoryLogs)
{
    up_vdev(1, WAL_VDEV_TYPE_STA, -40);
    wal_dstall_tick(pdev); /* baseline */
    records();
    const uint32_t p = 4, q = 6;
    c->queue_idx[p] = q;
    c->t_us[0][q] = 2 * kS; /* activity test by queue index */
    c->n_fail[0][q] = 256;
    c->t_us[0][p] = 10 * kS; /* type test by record position */
    c->hist_len = 3;
    c->hist[0] = 11;
    c->hist[1] = 12;
    c->hist[2] = 13;
    pdev->reset_stats.completed = 1;
    pdev->reset_stats.last_complete_ms = (uint32_t)cmnos_time_ms() - 1000;
    const uint32_t seq = wlan_log_mem_written(), resets = reset_requests();
    wal_dstall_tick(pdev);
    const auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0], (std::vector<uint32_t>{1u << 1, 3, pdev->mac_id, q, 0}));
    EXPECT_EQ(log_count(seq, kEdcaLog), 1u);
    const auto hist = logs_since(seq, kHistLog);
    ASSERT_EQ(hist.size(), 3u);
    EXPECT_EQ(hist[2].args[0], 3u);
    EXPECT_EQ(hist[2].args[1], 2u);
    EXPECT_EQ(hist[2].args[2], 13u);
    EXPECT_EQ(c->pause_countdown, WAL_DSTALL_PAUSE_TICKS);
    EXPECT_EQ(*wal_dstall_type_count(c, 3), 1u);
    /* the stalled-active queue forced a mode-2 reset, reason 1 */
    ASSERT_EQ(reset_requests(), resets + 1);
    EXPECT_EQ(wal_dev_reset_last_req()->mode, 2u);
    EXPECT_EQ(wal_dev_reset_last_req()->reason, 1u);
    EXPECT_EQ(c->t_us[0][q], 0u) << "time arrays cleared after a forced reset";

    /* During the pause the queue detectors run and send nothing. */
    c->t_us[0][q] = 2 * kS;
    c->t_us[0][p] = 10 * kS;
    pdev->reset_inprog = 0;
    wal_dstall_tick(pdev);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(c->pause_countdown, WAL_DSTALL_PAUSE_TICKS - 1);
}

TEST_F(WalDstall, ForcedResetNeedsAStrongStationAndFourHundredMsSinceTheLastReset)
{
    struct row {
        int32_t rssi;
        uint32_t since_ms;
        bool reset;
    };
    const row rows[] = {{-69, 1000, true}, {-70, 1000, false}, {-80, 1000, false}, {-40, 300, false}, {-40, 500, true}};
    wal_vdev *v = up_vdev(2, WAL_VDEV_TYPE_STA, -40);
    ASSERT_NE(v, nullptr);
    wal_dstall_tick(pdev);
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.rssi << " dBm, " << r.since_ms << " ms");
        whal_beacon_set_rssi_avg(pdev->whal, 0, r.rssi);
        ASSERT_EQ(wal_vdev_get_bcn_rssi(v), r.rssi);
        pdev->reset_inprog = 0;
        pdev->reset_stats.completed = 1;
        pdev->reset_stats.last_complete_ms = (uint32_t)cmnos_time_ms() - r.since_ms;
        c->pause_countdown = 5; /* queue detectors only */
        c->t_us[3][0] = kS;     /* activity (d): T4 of 1 s and 20 failures */
        c->n_fail[3][0] = 20;
        const uint32_t resets = reset_requests();
        wal_dstall_tick(pdev);
        EXPECT_EQ(reset_requests() - resets, r.reset ? 1u : 0u);
        records();
    }
}

TEST_F(WalDstall, DetectorsWithoutAnUpStationSendAndResetNothing)
{
    up_vdev(0, WAL_VDEV_TYPE_AP, -40);
    wal_dstall_tick(pdev);
    const uint32_t resets = reset_requests();
    c->type5_count = c->type5_prev + 513;
    c->type7_count = c->type7_prev + 15;
    c->hw_err[4] = c->snapshot[4] + 25;
    wal_dstall_tick(pdev);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(reset_requests(), resets);
    EXPECT_EQ(c->pause_countdown, 0u);
}

TEST_F(WalDstall, CounterDetectorsFireJustAboveTheirThresholds)
{
    up_vdev(1, WAL_VDEV_TYPE_STA, -40);
    wal_dstall_tick(pdev);
    records();
    struct row {
        const char *what;
        uint32_t type5, type7, word, grow;
        std::vector<uint32_t> rec; /* empty: nothing */
        uint32_t reason;
    };
    const uint32_t m = pdev->mac_id, bm = 1u << 1;
    const row rows[] = {
        {"det5 at 512", 512, 0, 0, 0, {}, 0},
        {"det5 at 513", 513, 0, 0, 0, {bm, 5, m, 0, 0}, 93},
        {"det6 word 4 by 24", 0, 0, 4, 24, {}, 0},
        {"det6 word 4 by 25", 0, 0, 4, 25, {bm, 6, 1, 0, 0}, 94},
        {"det6 word 6 by 25", 0, 0, 6, 25, {bm, 6, 2, 0, 0}, 94},
        {"det6 word 10 by 25", 0, 0, 10, 25, {bm, 6, 3, 0, 0}, 94},
        {"det7 at 15", 0, 15, 0, 0, {bm, 7, m, 0, 0}, 95},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        c->pause_countdown = 0;
        pdev->reset_inprog = 0;
        c->type5_count = c->type5_prev + r.type5;
        c->type7_count = c->type7_prev + r.type7;
        memcpy(c->hw_err, c->snapshot, sizeof(c->hw_err));
        c->hw_err[r.word] += r.grow;
        const uint32_t resets = reset_requests();
        wal_dstall_tick(pdev);
        const auto recs = records();
        if (r.rec.empty()) {
            EXPECT_TRUE(recs.empty());
            EXPECT_EQ(reset_requests(), resets);
        } else {
            ASSERT_EQ(recs.size(), 1u);
            EXPECT_EQ(recs[0], r.rec);
            ASSERT_EQ(reset_requests(), resets + 1);
            EXPECT_EQ(wal_dev_reset_last_req()->mode, 2u);
            EXPECT_EQ(wal_dev_reset_last_req()->reason, r.reason);
        }
    }
}

TEST_F(WalDstall, PowerEventsArmAndDisarmTheTimer)
{
    auto event = [&](uint32_t id, uint32_t state) {
        wal_pdev_event e{};
        e.event_id = id;
        memcpy(e.payload + 4, &state, 4);
        wal_dstall_event_cb(pdev, &e, nullptr);
    };
    EXPECT_EQ(c->armed, 0u);
    event(WAL_PDEV_EVT_POWER_UP, 2);
    EXPECT_EQ(c->armed, 1u);
    event(WAL_PDEV_EVT_POWER_DOWN, 2);
    EXPECT_EQ(c->armed, 1u) << "state 2 does not disarm";
    event(WAL_PDEV_EVT_POWER_DOWN, 1);
    EXPECT_EQ(c->armed, 0u);
    event(WAL_PDEV_EVT_POWER_UP, 1);
    EXPECT_EQ(c->armed, 0u) << "state 1 does not arm";
    event(WAL_PDEV_EVT_POWER_UP, 2);
    event(WAL_PDEV_EVT_POWER_DOWN, 3);
    EXPECT_EQ(c->armed, 0u);
    event(WAL_PDEV_EVT_CHAN_CHANGE, 2);
    EXPECT_EQ(c->armed, 0u);

    /* Configuration arms at once while the pdev is up. */
    pdev->power_state_done = WAL_PDEV_POWER_UP;
    wal_dstall_config(pdev, 0x80000002u);
    EXPECT_EQ(c->armed, 1u);
    EXPECT_EQ(c->dstall_cfg, WAL_DSTALL_CFG_ON | WAL_DSTALL_CFG_DET4 | WAL_DSTALL_CFG_HOST31);
}

TEST_F(WalDstall, StallRecordReachesTheHostAs0x1D013Of36Bytes)
{
    up_vdev(2, WAL_VDEV_TYPE_STA, -40);
    wal_dstall_tick(pdev);
    records();
    c->type4_count = 5;
    c->type4_value = 9;
    wal_dstall_tick(pdev);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].id(), 0x1D013u);
    EXPECT_EQ(g_sent[0].payload(),
              wmi_capture::le_words({0x01900004, 0x1006, 0x00120018, 0x02A90014, 1u << 2, 4, 0, 9, 0}));
}

}  // namespace
