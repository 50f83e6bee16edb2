/*
 * Station beacon tracking: trimmed averages of the beacon RSSI history
 * (table of sample sets), -128 skipped, the ring's eleventh sample, the
 * smoothed average, the chain preference with its margin and its event,
 * the beacon-miss delay and its expiry event, and the vdev TSF readers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_bcn_track.h"
#include "wal/wal_vdev_bcn_track_testing.h"
#include "whal/whal_tsf.h"

namespace {

using namespace wal_test;

const uint8_t kMacSta[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x31};
const uint8_t kMacSta2[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x32};
const uint8_t kMacAp[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x33};

void cb(wal_vdev *, wal_vdev_event *, void *) {}

class WalBcnTrack : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{1}, {2}, {6}}; }
    void SetUp() override
    {
        WalSocTest::SetUp();
        wal_vdev_bcn_track_reset();
        sta = attach(1, WAL_VDEV_TYPE_STA, kMacSta);
        sta->flags |= WAL_VDEV_FLAG_STARTED;
    }
    wal_vdev *attach(uint32_t id, uint32_t type, const uint8_t *mac)
    {
        wal_vdev *v = nullptr;
        EXPECT_EQ(wal_vdev_attach_ex(pdev, &v, mac, type, id, 0, 1), 0u);
        return v;
    }
    /* Message-15 deliveries of event bit to thread 1. */
    uint32_t delivered(uint32_t bit, const wal_vdev *to = nullptr)
    {
        uint32_t n = 0;
        for (const msg &m : take(1)) {
            uint32_t vdev = 0, b = 0;
            if (m.id != 15 || m.payload.size() < 8)
                continue;
            memcpy(&vdev, m.payload.data(), 4);
            memcpy(&b, m.payload.data() + 4, 4);
            if (b == bit && (to == nullptr || vdev == (uint32_t)(uintptr_t)to))
                n++;
        }
        return n;
    }
    wal_vdev *sta = nullptr;
};

TEST_F(WalBcnTrack, TrimmedAveragesOfTheHistory)
{
    const struct {
        const char *what;
        std::vector<int32_t> samples;
        int32_t avg;
    } rows[] = {
        {"four samples drop both extremes", {40, 50, 60, 70}, 55},
        {"two samples are a plain mean", {40, 50}, 45},
        {"none", {}, -1},
        {"-128 is no sample", {-128, 40, -128, 50}, 45},
        {"the eleventh overwrites the first", {90, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 10},
        {"negative values", {-60, -70, -50}, -60},
    };
    for (const auto &r : rows) {
        wal_vdev_rssi_history_reset(sta);
        for (int32_t x : r.samples)
            wal_vdev_record_beacon_rssi(sta, 0, x, 0);
        EXPECT_EQ(wal_vdev_beacon_rssi_avg(sta, 0), r.avg) << r.what;
    }
    /* Per chain: no samples give 255. */
    wal_vdev_rssi_history_reset(sta);
    uint8_t chains[2] = {0, 0};
    EXPECT_EQ(wal_vdev_beacon_rssi_avg_ex(sta, 1, chains, 1), -1);
    EXPECT_EQ(chains[0], 255u);
    EXPECT_EQ(chains[1], 255u);
    const int8_t c[2] = {-40, -128};
    wal_vdev_record_chain_rssi(sta, 1, c);
    wal_vdev_beacon_rssi_avg_ex(sta, 1, chains, 1);
    EXPECT_EQ((int8_t)chains[0], -40);
    EXPECT_EQ(chains[1], 255u);
    /* Only a started station is averaged; sources above 1 are nothing. */
    wal_vdev_record_beacon_rssi(sta, 0, 40, 0);
    wal_vdev_record_beacon_rssi(sta, 2, 40, 0);
    sta->flags &= ~WAL_VDEV_FLAG_STARTED;
    EXPECT_EQ(wal_vdev_beacon_rssi_avg(sta, 0), 0);
    EXPECT_EQ(wal_vdev_beacon_rssi_avg(sta, 2), 0);
}

TEST_F(WalBcnTrack, SmoothingAndTheChainPreference)
{
    wal_vdev_record_beacon_rssi(sta, 0, -60, 0);
    EXPECT_EQ(wal_vdev_rssi_smooth_get(sta, 0)->rssi, -60);
    wal_vdev_record_beacon_rssi(sta, 0, -40, 0);
    EXPECT_EQ(wal_vdev_rssi_smooth_get(sta, 0)->rssi, -54);

    /* An access point with one peer and the preference on, margin 3 dB. */
    wal_vdev *ap = attach(2, WAL_VDEV_TYPE_AP, kMacAp);
    ap->peer_bk->peer_count = 1;
    ap->txcfg->txcfg_flags = (ap->txcfg->txcfg_flags & ~(0x3Fu << 3)) | 1u << 3 | 3u << 6;
    on_thread(1, [&] { EXPECT_EQ(wal_vdev_register_event_handler(ap, cb, nullptr, WAL_VDEV_EVT_CHAIN_PREF), 0u); });
    take(1);
    const struct {
        int8_t c0, c1;
        uint32_t choice;
        uint32_t events;
    } steps[] = {
        {-50, -50, 1, 1}, /* undecided: chain 0 when not below chain 1 */
        {-50, -47, 1, 0}, /* chain 1 ahead by 3: not more than the margin */
        {-50, -30, 2, 1}, /* smoothed chain 1 well ahead: switch */
        {-50, -30, 2, 0},
    };
    for (const auto &s : steps) {
        const int8_t c[2] = {s.c0, s.c1};
        wal_vdev_rssi_smooth_get(ap, 0)->src[1].has_chain[0] = 0;
        wal_vdev_rssi_smooth_get(ap, 0)->src[1].has_chain[1] = 0;
        wal_vdev_record_chain_rssi(ap, 1, c);
        EXPECT_EQ(ap->txcfg->txcfg_flags >> 4 & 3u, s.choice) << (int)s.c0 << " " << (int)s.c1;
        EXPECT_EQ(delivered(WAL_VDEV_EVT_CHAIN_PREF, ap), s.events) << (int)s.c0 << " " << (int)s.c1;
    }
    /* A chain without a value makes the choice undecided. */
    const int8_t half[2] = {-50, -128};
    wal_vdev_record_chain_rssi(ap, 1, half);
    EXPECT_EQ(ap->txcfg->txcfg_flags >> 4 & 3u, 0u);
}

TEST_F(WalBcnTrack, BeaconMissDelayAndItsExpiry)
{
    wal_vdev *sta2 = attach(3, WAL_VDEV_TYPE_STA, kMacSta2);
    sta2->flags |= WAL_VDEV_FLAG_STARTED;
    sta2->bss_id[pdev->mac_id] = sta->bss_id[pdev->mac_id];
    on_thread(1, [&] {
        EXPECT_EQ(wal_vdev_register_event_handler(sta, cb, nullptr, WAL_VDEV_EVT_BMISS_DELAY_END), 0u);
        EXPECT_EQ(wal_vdev_register_event_handler(sta2, cb, nullptr, WAL_VDEV_EVT_BMISS_DELAY_END), 0u);
    });
    take(1);
    const uint32_t seq = wlan_log_mem_written();
    /* On a thread with a timer list, as the interrupt thread is: the delay
     * arms both stations' timers, which run at once (the delay is 0). */
    uint64_t expiry = 0;
    bool armed_both = false;
    test_support::task t;
    t.start(
        [&] {
            virtual_rt0::Thread rt;
            if (!rt.enter())
                return;
            wal_vdev_sta_hwbmiss_delay(pdev, sta->bss_id[pdev->mac_id]);
            armed_both = (sta->flags2 & WAL_VDEV_FLAGS2_DELAY_WAKE_ARMED) != 0 &&
                         (sta2->flags2 & WAL_VDEV_FLAGS2_DELAY_WAKE_ARMED) != 0;
            expiry = rt.next_expiry();
            rt.run();
            rt.leave();
        },
        "rt0");
    t.join();
    EXPECT_TRUE(armed_both);
    EXPECT_EQ(expiry, virtual_rt0::now_us());
    uint32_t logs = 0;
    for (uint32_t s = seq; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(s, &r) &&
            strcmp(wlan_log_desc_at(r.desc_index)->fmt, "start hwbmiss delay wake tmr, timeout:%d") == 0) {
            logs++;
            /* Both TSFs read the same registers here: the difference is 0,
             * below 20480, so the delay is 0. */
            EXPECT_EQ(r.args[0], 0u);
        }
    }
    EXPECT_EQ(logs, 2u);
    /* Each expiry ends the armed state and tells both stations of the slot. */
    EXPECT_EQ(sta->flags2 & WAL_VDEV_FLAGS2_DELAY_WAKE_ARMED, 0u);
    EXPECT_EQ(sta2->flags2 & WAL_VDEV_FLAGS2_DELAY_WAKE_ARMED, 0u);
    EXPECT_EQ(delivered(WAL_VDEV_EVT_BMISS_DELAY_END), 4u);
}

TEST_F(WalBcnTrack, AStopOnAnotherThreadLeavesTheDelayWakeTimerToTheThreadThatArmedIt)
{
    on_thread(1,
              [&] { EXPECT_EQ(wal_vdev_register_event_handler(sta, cb, nullptr, WAL_VDEV_EVT_BMISS_DELAY_END), 0u); });
    take(1);
    sta->tsf_id = 0;
    bool listed_after_stop = false, armed_after_expiry = true, taken_off = false;
    test_support::task t;
    t.start(
        [&] {
            virtual_rt0::Thread rt;
            if (!rt.enter())
                return;
            /* The interrupt thread arms the timer; the host's stop runs on
             * the command thread while the timer is still listed here. */
            wal_vdev_sta_hwbmiss_delay(pdev, sta->bss_id[pdev->mac_id]);
            on_thread(0, [&] { (void)wal_vdev_stop(sta); });
            listed_after_stop = rt.next_expiry() != UINT64_MAX;
            rt.run();
            armed_after_expiry = (sta->flags2 & WAL_VDEV_FLAGS2_DELAY_WAKE_ARMED) != 0;
            /* Armed again and taken off on its own thread: at once. */
            sta->flags |= WAL_VDEV_FLAG_STARTED;
            wal_vdev_sta_hwbmiss_delay(pdev, sta->bss_id[pdev->mac_id]);
            taken_off = wal_vdev_delay_wake_disarm(sta) && rt.next_expiry() == UINT64_MAX;
            rt.leave();
        },
        "rt0");
    t.join();
    /* The stop left the timer on the list it was on; its expiry ended the
     * armed state there and told the stopped station nothing. */
    EXPECT_TRUE(listed_after_stop);
    EXPECT_FALSE(armed_after_expiry);
    EXPECT_EQ(delivered(WAL_VDEV_EVT_BMISS_DELAY_END), 0u);
    EXPECT_TRUE(taken_off);
    EXPECT_EQ(sta->flags2 & WAL_VDEV_FLAGS2_DELAY_WAKE_ARMED, 0u);
}

TEST_F(WalBcnTrack, TsfOfMonitorAndOfAnAccessPointNotUp)
{
    /* The MAC's registers in the model's window, TSF 0 and TSF 1 with
     * distinct values. */
    const auto regs_before = pdev->whal->regs;
    pdev->whal->regs = 0xE5A80000u;
    hw_model::poke(0xE5A80000u + WHAL_TSF_LO_OFS(0), 0x1000);
    hw_model::poke(0xE5A80000u + WHAL_TSF_LO_OFS(0) + 4, 0);
    hw_model::poke(0xE5A80000u + WHAL_TSF_LO_OFS(1), 0x2000);
    hw_model::poke(0xE5A80000u + WHAL_TSF_LO_OFS(1) + 4, 0);
    wal_vdev *ap = attach(2, WAL_VDEV_TYPE_AP, kMacAp);
    ap->tsf_id = 0;
    ap->flags &= ~WAL_VDEV_FLAG_UP;
    EXPECT_EQ(wal_vdev_get_tsf64(ap), 0x2000u) << "an access point not up reads TSF 1";
    ap->flags |= WAL_VDEV_FLAG_UP;
    EXPECT_EQ(wal_vdev_get_tsf64(ap), 0x1000u);
    EXPECT_EQ(wal_vdev_get_tsf32(ap), 0x1000u);
    ap->vdev_type = WAL_VDEV_TYPE_MONITOR;
    EXPECT_EQ(wal_vdev_get_tsf64(ap), 0u) << "a monitor reads 0";
    ap->vdev_type = WAL_VDEV_TYPE_AP;
    EXPECT_EQ(wal_vdev_get_tsf64(nullptr), 0u);
    pdev->whal->regs = regs_before;
    for (uint32_t off = 0; off < 16; off += 4)
        hw_model::poke(0xE5A80000u + WHAL_TSF_LO_OFS(0) + off, 0);
}

}  // namespace
