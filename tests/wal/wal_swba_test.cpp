/*
 * Software beacon alert: interval arithmetic, slot assignment, timer
 * programming, the alert handler's maps, drift correction and the
 * refusal of unusable slot periods.
 *
 * Each test builds one pdev (MAC 0) with hand-made access-point vdevs on
 * a fresh register model; TSFs are register values the model holds and
 * the TBTT timer is read back from the MAC beacon block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hw/hw_model.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_beacon.h"
#include "wal/wal_beacon_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_swba.h"
#include "wal/wal_swba_testing.h"
#include "wal/wal_vdev.h"
#include "whal/whal_beacon.h"
#include "whal/whal_beacon_testing.h"
#include "whal/whal_intr.h"
#include "whal/whal_tsf.h"

namespace {

constexpr uint32_t kVdevs = 8;
constexpr uint32_t kSwbaIntr = 1u << WHAL_INTR_SWBA_BIT;
constexpr uint32_t TU = 1024;

class WalSwba : public ::testing::Test, protected wal_test::hand_pdev<kVdevs> {
protected:
    void SetUp() override
    {
        hw_model::reset();
        whal_beacon_reset();
        wal_vdev_bcn_state_reset();
        wal_swba_ctx_reset();
        hand_pdev_install();
        wal_test::arenas_install();
        whal_intr_forget();
        whal_intr_attach();
    }

    void TearDown() override
    {
        whal_intr_forget();
        wal_vdev_bcn_state_reset();
        wal_swba_ctx_reset();
        hand_pdev_restore();
    }

    /* An up, beaconing access point on TSF 0 with the interval in µs. */
    wal_vdev *ap(uint32_t id, uint32_t intval)
    {
        wal_vdev *v = &v_[id];
        v->vdev_id = id;
        v->pdev = pdev_;
        v->vdev_type = WAL_VDEV_TYPE_AP;
        v->flags = WAL_VDEV_FLAG_UP;
        v->tsf_id = 0;
        table_[id] = v;
        wal_vdev_bcn_state_get(v)->beaconing = 1;
        wal_vdev_beacon_intval_set(v, intval);
        return v;
    }

    void set_tsf(uint64_t tsf)
    {
        hw_model::poke(WHAL_PMAC0_REGS + WHAL_TSF_LO_OFS(0), (uint32_t)tsf);
        hw_model::poke(WHAL_PMAC0_REGS + WHAL_TSF_HI_OFS(0), (uint32_t)(tsf >> 32));
    }

    void fire(wal_vdev *v, uint32_t mode, uint32_t param = 0)
    {
        wal_swba_cfg cfg = {};
        cfg.mode = mode;
        cfg.param = param;
        wal_swba_set_and_fire(v, &cfg, 0);
    }

    /* Two access points of one 102400 µs interval, staggered: their slots
     * lie 51200 µs apart. */
    void two_staggered()
    {
        set_tsf(0);
        wal_vdev *a = ap(0, 102400);
        ap(1, 102400);
        fire(a, WAL_SWBA_MODE_STAGGERED);
        ASSERT_EQ(ctx()->slot_period, 51200u);
    }

    /* The SWBA interrupt at tsf with the hardware's next TBTT at tbtt (the
     * slot period apart); true when it published an alert. */
    bool interrupt_at(uint64_t tsf, uint64_t tbtt)
    {
        set_tsf(tsf);
        const whal_tbtt_timer_rec rec = {tbtt, 51200, 0, WHAL_TBTT_PRE_ALERT_US, WHAL_TBTT_KIND_AP};
        whal_tbtt_timer_program(&h_, 0, &rec);
        const uint32_t before = ctx()->swba_evts;
        swba_intr(pdev_);
        return ctx()->swba_evts != before;
    }

    uint32_t intr_mask() { return whal_mac_int_state_get(0)->requested; }
    wal_swba_ctx *ctx() { return wal_swba_ctx_get(pdev_); }
    wal_vdev_bcn_state *st(uint32_t id) { return wal_vdev_bcn_state_get(&v_[id]); }
};

TEST_F(WalSwba, IntervalMinimumAndGcdOverBeaconingVdevs)
{
    wal_swba_bcn_intval_update(pdev_);
    EXPECT_EQ(ctx()->bcn_intval_min, 0u);
    EXPECT_EQ(ctx()->bcn_intval_gcd, 0u);
    wal_vdev *a = ap(0, 100 * TU);
    ap(1, 150 * TU);
    wal_swba_bcn_intval_update(pdev_);
    EXPECT_EQ(ctx()->bcn_intval_min, 102400u);
    EXPECT_EQ(ctx()->bcn_intval_gcd, 51200u);
    fire(a, WAL_SWBA_MODE_STAGGERED);
    EXPECT_EQ(ctx()->slot_period, 51200u);
    EXPECT_EQ(intr_mask() & kSwbaIntr, kSwbaIntr);
}

TEST_F(WalSwba, NoBeaconingVdevLeavesTheInterruptDisabled)
{
    wal_vdev *a = ap(0, 100 * TU);
    wal_vdev_bcn_state_get(a)->beaconing = 0;
    whal_intr_enable(&h_, kSwbaIntr);
    fire(a, WAL_SWBA_MODE_STAGGERED);
    EXPECT_EQ(ctx()->bcn_intval_min, 0u);
    EXPECT_EQ(ctx()->bcn_intval_gcd, 0u);
    EXPECT_EQ(intr_mask() & kSwbaIntr, 0u);
    EXPECT_EQ(ctx()->prog_evts, 0u);
    /* An alert with nothing to serve publishes nothing. */
    swba_intr(pdev_);
    EXPECT_EQ(ctx()->swba_evts, 0u);
}

TEST_F(WalSwba, ThreeVdevsOfOneIntervalGetThirdSlots)
{
    set_tsf(1000);
    wal_vdev *a = ap(0, 102400);
    ap(1, 102400);
    ap(2, 102400);
    wal_swba_cfg cfg = {WAL_SWBA_MODE_STAGGERED, 0, 0, 2000, 0};
    wal_swba_set_and_fire(a, &cfg, 0);
    EXPECT_EQ(cfg.num_bcn_vdevs, 3u);
    EXPECT_EQ(ctx()->slot_period, 102400u / 3);
    const uint64_t next = 1000 + 2000 + (102400 - 1000);
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(st(i)->countdown, i + 1);
        EXPECT_EQ(st(i)->reload, 3u);
        EXPECT_EQ(st(i)->swba_flags >> WAL_SWBA_VF_SLOT_SHIFT, i);
        EXPECT_EQ(st(i)->next_beacon_tsf, next + i * (102400u / 3));
        EXPECT_EQ(ctx()->last_prog.first_time[i], 2000 + (102400u / 3) * i);
    }
    EXPECT_EQ(ctx()->last_prog.map[0], 7u);
    uint32_t running = 0;
    const whal_tbtt_timer_rec *r = whal_tbtt_timer_get(&h_, 0, &running);
    EXPECT_EQ(running, 1u);
    EXPECT_EQ(r->next_tbtt, next);
    EXPECT_EQ(r->period, 102400u / 3);
    EXPECT_EQ(r->kind, (uint32_t)WHAL_TBTT_KIND_AP);
}

TEST_F(WalSwba, NearTbttIsPushedOneInterval)
{
    set_tsf(102400 - 5000);
    wal_vdev *a = ap(0, 102400);
    fire(a, WAL_SWBA_MODE_STAGGERED);
    uint32_t running = 0;
    EXPECT_EQ(whal_tbtt_timer_get(&h_, 0, &running)->next_tbtt, 2u * 102400);
}

TEST_F(WalSwba, TwoVdevsAlternateInTheAlertMaps)
{
    two_staggered();
    std::vector<uint32_t> maps;
    uint64_t tbtt = 102400;
    for (int k = 0; k < 4; k++) {
        /* The alert comes 5120 µs before each slot; the hardware agrees. */
        ASSERT_TRUE(interrupt_at(tbtt - 5120, tbtt)) << k;
        maps.push_back(ctx()->last_evt.map0);
        EXPECT_EQ(ctx()->last_evt.pdev_idx, 0u);
        tbtt += 51200;
    }
    EXPECT_EQ(maps, (std::vector<uint32_t>{1, 2, 1, 2}));
    EXPECT_EQ(st(0)->cur_beacon_tsf, 102400u + 2 * 51200);
}

/* Bit 16 also carries the multi-link time-sync interrupt.  One that
 * comes after an alert and before its TBTT publishes nothing and steps no
 * countdown, so the two vdevs still alternate; one after the TBTT is
 * served as before. */
TEST_F(WalSwba, AnInterruptBeforeTheAlertedTbttIsNoSecondAlert)
{
    two_staggered();
    struct row {
        int64_t tsf_from_tbtt; /* when the interrupt comes */
        bool alert;
        uint32_t map;
    } const rows[] = {{-5120, true, 1},
                      {-5120, false, 0},
                      {-1, false, 0},
                      {51200 - 5120, true, 2},
                      {51200 - 4000, false, 0},
                      {102400 - 5120, true, 1}};
    const uint64_t tbtt0 = 102400;
    uint32_t not_due = 0;
    for (const row &r : rows) {
        const uint64_t tsf = (uint64_t)((int64_t)tbtt0 + r.tsf_from_tbtt);
        SCOPED_TRACE(tsf);
        const uint64_t tbtt = tsf - tsf % 51200 + 51200; /* the hardware's next TBTT */
        const bool alerted = interrupt_at(tsf, tbtt);
        ASSERT_EQ(alerted, r.alert);
        if (r.alert)
            EXPECT_EQ(ctx()->last_evt.map0, r.map);
        else
            not_due++;
        EXPECT_EQ(ctx()->not_due, not_due);
    }
}

TEST_F(WalSwba, ALateFirstAlertLeavesEachVdevInItsOwnSlot)
{
    two_staggered();
    /* The first alert comes after slot 0's TBTT (102400): the next TBTT is
     * slot 1's, and the map follows it.  From then on every alert comes
     * 5120 µs before its slot, and the vdev whose turn it is beacons. */
    struct row {
        uint64_t tsf, tbtt;
        uint32_t map;
    } const rows[] = {{102400 + 20000, 153600, 2},
                      {204800 - 5120, 204800, 1},
                      {256000 - 5120, 256000, 2},
                      {307200 - 5120, 307200, 1}};
    const uint32_t seq = wlan_log_mem_written();
    for (const row &r : rows) {
        SCOPED_TRACE(r.tsf);
        ASSERT_TRUE(interrupt_at(r.tsf, r.tbtt));
        EXPECT_EQ(ctx()->last_evt.map0, r.map);
        EXPECT_EQ(st(r.map == 1 ? 0 : 1)->cur_beacon_tsf, r.tbtt);
    }
    EXPECT_EQ(wal_test::log_count(seq, "next beacon tsf slot is not proper"), 0u);
}

TEST_F(WalSwba, StaggeredDriftIsLoggedAndTheTimerReprogrammed)
{
    set_tsf(0);
    wal_vdev *a = ap(0, 102400);
    fire(a, WAL_SWBA_MODE_STAGGERED);
    struct row {
        int64_t off;
        bool drift;
    } const rows[] = {{0, false}, {5120, false}, {5121, true}, {20000, true}};
    uint64_t tbtt = 102400;
    for (const row &r : rows) {
        SCOPED_TRACE(r.off);
        set_tsf(tbtt - 5120);
        const whal_tbtt_timer_rec rec = {tbtt + r.off, 102400, 0, WHAL_TBTT_PRE_ALERT_US, WHAL_TBTT_KIND_AP};
        whal_tbtt_timer_program(&h_, 0, &rec);
        const uint32_t seq = wlan_log_mem_written();
        const uint32_t evts = ctx()->swba_evts;
        swba_intr(pdev_);
        EXPECT_EQ(wal_test::log_count(seq,
                                      "Staggered beacon drift: next_beacon = %u, next_hw_tbtt = %u, "
                                      "time_until_next_tbtt = %u"),
                  r.drift ? 1u : 0u);
        EXPECT_EQ(wal_test::log_count(seq, "cur_tsf %u"), r.drift ? 0u : 1u);
        EXPECT_EQ(ctx()->swba_evts, evts + (r.drift ? 0u : 1u));
        uint32_t running = 0;
        EXPECT_EQ(whal_tbtt_timer_get(&h_, 0, &running)->next_tbtt, r.drift ? tbtt : tbtt + r.off);
        EXPECT_EQ(intr_mask() & kSwbaIntr, kSwbaIntr);
        tbtt += 102400;
    }
}

TEST_F(WalSwba, UnusableBurstSlotPeriodIsRefused)
{
    for (uint32_t param : {0u, 102401u}) {
        SCOPED_TRACE(param);
        wal_swba_ctx_reset();
        whal_beacon_reset();
        wal_vdev *a = ap(0, 102400);
        const uint32_t seq = wlan_log_mem_written();
        fire(a, WAL_SWBA_MODE_BURST, param);
        EXPECT_EQ(wal_test::log_count(seq, "wal_swba_set_and_fire: slot period %u refused, interval %u"), 1u);
        uint32_t running = 0;
        whal_tbtt_timer_get(&h_, 0, &running);
        EXPECT_EQ(running, 0u);
        EXPECT_EQ(intr_mask() & kSwbaIntr, 0u);
        EXPECT_EQ(st(0)->reload, 0u);
    }
    /* A period that fits is programmed and every vdev beacons at once. */
    wal_vdev *a = ap(0, 102400);
    fire(a, WAL_SWBA_MODE_BURST, 51200);
    EXPECT_EQ(st(0)->countdown, 1u);
    EXPECT_EQ(intr_mask() & kSwbaIntr, kSwbaIntr);
}

TEST_F(WalSwba, TrackOnlyPublishesAnEmptyMapAndAnEmptyPassNothing)
{
    set_tsf(0);
    wal_vdev *a = ap(0, 102400);
    ap(1, 102400);
    fire(a, WAL_SWBA_MODE_STAGGERED);
    ctx()->tbtt_track_only = 1;
    swba_intr(pdev_);
    EXPECT_EQ(ctx()->swba_evts, 1u);
    EXPECT_EQ(ctx()->last_evt.map0, 0u);
    ctx()->tbtt_track_only = 0;
    /* Neither vdev is due at this pass. */
    st(0)->countdown = 3;
    st(1)->countdown = 3;
    const uint32_t seq = wlan_log_mem_written();
    swba_intr(pdev_);
    EXPECT_EQ(wal_test::log_count(seq, "no vaps to send beacon. swba_map is empty"), 1u);
    EXPECT_EQ(ctx()->swba_evts, 1u);
}

}  // namespace

/* Beacon intervals at the ends of what a host's vdev start gives (1 TU and
 * 65535 TU, as parameter 60 stores them) in every mode: the timer is
 * programmed with the interval and the alerts serve the vdev; nothing
 * divides by zero. */
TEST_F(WalSwba, ExtremeHostBeaconIntervalsInEveryMode)
{
    const uint32_t intervals[] = {1 * TU, 65535 * TU};
    const uint32_t modes[] = {WAL_SWBA_MODE_STAGGERED, WAL_SWBA_MODE_BURST, WAL_SWBA_MODE_SINGLE};
    for (uint32_t iv : intervals)
        for (uint32_t mode : modes) {
            SCOPED_TRACE(std::to_string(iv) + " mode " + std::to_string(mode));
            wal_swba_ctx_reset();
            wal_vdev_bcn_state_reset();
            set_tsf(5000);
            wal_vdev *a = ap(0, iv);
            fire(a, mode, iv);
            EXPECT_EQ(ctx()->bcn_intval_min, iv);
            EXPECT_EQ(ctx()->slot_period, iv);
            EXPECT_EQ(intr_mask() & kSwbaIntr, kSwbaIntr);
            for (uint32_t k = 0; k < 3; k++)
                swba_intr(pdev_);
            EXPECT_EQ(ctx()->intr_count, 3u);
        }
}
