/*
 * Software beacon-miss detection of one station vdev: the counts from the
 * total miss time and the host's overrides, the timer's timeout and where
 * it lands on the thread's clock, the stages a silent access point walks
 * the station through (pre-miss, first miss with its probe, a probe every
 * fifth count, the final stage), what an acknowledged or failed probe and
 * a beacon of the access point do, the disable bitmap, and the beacon
 * RSSI average.
 *
 * The test plays "WLAN RT0" with a timer list on a virtual clock.  The
 * detector's neighbours (elapsed beacons, TSF, the QoS-null probe, the BSS
 * peer's activity) are stand-ins of its ops table; the vdev manager's own
 * client (registered at attach) runs for real, so a final miss runs the
 * station kickout path.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/log/wlan_log_mem.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/wlan_dev_env.h"
#include "wlan/offldmgr.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"

namespace {

using wlan_test::WlanDevTest;

const uint8_t kAp[6] = {0x02, 0x0A, 0xF5, 0x00, 0x00, 0x01};
const uint8_t kOther[6] = {0x02, 0x0A, 0xF5, 0x00, 0x00, 0x09};

/* ---- the neighbours ---------------------------------------------------------------------- */

uint32_t g_elapsed = 1;
uint64_t g_tsf = 0;
uint32_t g_last_txrx = 0, g_now = 0;
std::vector<void *> g_probes; /* the completion context of each probe sent */
std::vector<uint32_t> g_probe_rates;

uint32_t fake_elapsed(wlan_vdev *) { return g_elapsed; }
uint64_t fake_tsf(wlan_vdev *) { return g_tsf; }
int32_t fake_qos_null(wlan_vdev *, wlan_peer *, uint32_t rate1, void *ctx)
{
    g_probes.push_back(ctx);
    g_probe_rates.push_back(rate1);
    return 0;
}
uint32_t fake_last_txrx(wlan_vdev *, uint32_t *now)
{
    *now = g_now;
    return g_last_txrx;
}
const wlan_swbmiss_ops k_ops = {fake_elapsed, fake_tsf, fake_qos_null, fake_last_txrx};

/* What the clients received, in order. */
struct got {
    char who;
    wlan_swbmiss_evt e;
};
std::vector<got> g_got;
void client_a(wlan_vdev *, const wlan_swbmiss_evt *e, void *) { g_got.push_back({'a', *e}); }
void client_b(wlan_vdev *, const wlan_swbmiss_evt *e, void *) { g_got.push_back({'b', *e}); }

std::vector<uint32_t> types_of(char who)
{
    std::vector<uint32_t> t;
    for (const got &g : g_got)
        if (g.who == who)
            t.push_back(g.e.evt_type);
    return t;
}

/* The arguments of each record of fmt since seq. */
std::vector<std::vector<uint32_t>> logged(uint32_t seq, const char *fmt)
{
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && std::string(wlan_log_desc_at(r.desc_index)->fmt) == fmt)
            out.emplace_back(r.args, r.args + r.nargs);
    }
    return out;
}

const char kTimerSet[] = "SWBMISS_TIMER_SET: vdev_id=%d, timeout_val=%d";
const char kKickout[] = "STA_KICKOUT: Reason=%d";

class Swbmiss : public WlanDevTest<2> {
protected:
    virtual_rt0::Thread rt_;
    wlan_bss_info bss_{};
    wlan_peer peer_{};
    wlan_vdev *v_ = nullptr;
    wlan_swbmiss_vdev *c_ = nullptr;

    void prepare() override
    {
        wlan_swbmiss_reset();
        g_elapsed = 1;
        g_tsf = 0;
        g_last_txrx = g_now = 0;
        g_probes.clear();
        g_probe_rates.clear();
        g_got.clear();
    }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt_.enter());
        virtual_rt0::now_us() = 0;
        bind_wal_vdevs();
        v_ = created(0, WLAN_IC_OPMODE_STA);
        bss_.bcn_intval = 100;
        bss_.chan_mhz = 5180;
        memcpy(bss_.bssid, kAp, 6);
        v_->bss_info = &bss_;
        memcpy(peer_.mac, kAp, 6);
        peer_.vdev = v_;
        v_->bss_peer = &peer_;
        wlan_swbmiss_init(dev_);
        c_ = wlan_swbmiss_vdev_attach(v_);
        ASSERT_NE(c_, nullptr);
        wlan_swbmiss_ops_set(&k_ops);
        ASSERT_EQ(wlan_swbmiss_register_client(c_, client_a, nullptr, WLAN_SWBMISS_EVT_ALL), 0u);
        ASSERT_EQ(wlan_swbmiss_register_client(c_, client_b, nullptr, WLAN_SWBMISS_EVT_ALL), 0u);
    }
    void TearDown() override
    {
        if (c_ != nullptr)
            wlan_swbmiss_vdev_free(c_);
        wlan_swbmiss_reset();
        rt_.leave();
        WlanDevTest::TearDown();
    }
    /* The vdev up and associated: the detector counts. */
    void up()
    {
        v_->vdev_state |= WLAN_VDEV_STATE_UP;
        wlan_vdev_event ev{};
        ev.code = WLAN_VDEV_EVT_UP;
        wlan_vdev_event_notify(v_, &ev);
    }
    /* Up to n runs of the miss timer at its expiries, each with one beacon
     * elapsed; none once it is no longer armed. */
    void runs(uint32_t n)
    {
        for (uint32_t i = 0; i < n && armed(); i++) {
            virtual_rt0::now_us() = c_->timer.expiry;
            rt_.run();
        }
    }
    /* A management frame of subtype fc0 from bssid, heard on MAC mac. */
    void frame_from(const uint8_t bssid[6], uint8_t fc0 = 0x80, uint32_t mac = 0, int8_t rssi = -62)
    {
        uint8_t f[36] = {};
        f[0] = fc0;
        memset(f + 4, 0xFF, 6);
        memcpy(f + 10, bssid, 6);
        memcpy(f + 16, bssid, 6);
        offldmgr_rxbuf b{};
        b.frame = f;
        b.len = sizeof f;
        b.buf_flags = mac << 14;
        b.rssi_chain[0] = rssi;
        b.rssi_chain[1] = b.rssi_chain[2] = b.rssi_chain[3] = -128;
        b.chan_mhz = 5180;
        (void)wlan_swbmiss_offload_handler(nullptr, nullptr, &b);
    }
    /* The miss timer (not the statistics timer) is listed. */
    bool armed() const { return c_->timer.next != CMNOS_TIMER_NOT_LISTED; }
};

/* ---- the counts ----------------------------------------------------------------------------- */

struct counts_case {
    uint16_t bi_tu;
    uint32_t total_sec;
    uint32_t first, final;
};

TEST_F(Swbmiss, CountsFromTheTotalMissTime)
{
    const counts_case cases[] = {
        {100, 10, 32, 66},    /* 102 ms: 98 beacons */
        {98, 2, 8, 12},       /* 100 ms: 20 beacons, a third is below 8 */
        {100, 1, 8, 1},       /* 9 beacons */
        {10, 1000, 255, 255}, /* 10 ms: 100000 beacons, both counts saturate */
    };
    for (const counts_case &k : cases) {
        SCOPED_TRACE(k.bi_tu * 1000 + k.total_sec);
        bss_.bcn_intval = k.bi_tu;
        ASSERT_EQ(wlan_swbmiss_set_config(c_, WLAN_SWBMISS_CFG_TOTAL_SEC_WOW, k.total_sec, 0), 0u);
        ASSERT_EQ(wlan_swbmiss_set_config(c_, WLAN_SWBMISS_CFG_TOTAL_SEC, k.total_sec, 0), 0u);
        EXPECT_EQ(wlan_swbmiss_first_cnt(c_), k.first);
        EXPECT_EQ(wlan_swbmiss_final_cnt(c_), k.final);
    }
    /* Times are never overridden; an unknown id is refused. */
    EXPECT_NE(wlan_swbmiss_set_config(c_, WLAN_SWBMISS_CFG_TOTAL_SEC, 5, 1), 0u);
    EXPECT_NE(wlan_swbmiss_set_config(c_, 3, 5, 0), 0u);
}

TEST_F(Swbmiss, OverridesAndTheirDefaults)
{
    EXPECT_EQ(wlan_swbmiss_first_cnt(c_), 15u);
    EXPECT_EQ(wlan_swbmiss_final_cnt(c_), 45u);
    wlan_swbmiss_set_config(c_, WLAN_SWBMISS_CFG_FIRST, 30, 1);
    wlan_swbmiss_set_config(c_, WLAN_SWBMISS_CFG_FINAL, 70, 1);
    EXPECT_EQ(wlan_swbmiss_first_cnt(c_), 30u);
    EXPECT_EQ(wlan_swbmiss_final_cnt(c_), 70u);
    wlan_swbmiss_set_config(c_, WLAN_SWBMISS_CFG_FIRST, 0, 1);
    wlan_swbmiss_set_config(c_, WLAN_SWBMISS_CFG_FINAL, 0, 1);
    EXPECT_EQ(wlan_swbmiss_first_cnt(c_), 15u);
    EXPECT_EQ(wlan_swbmiss_final_cnt(c_), 45u);
    /* A value set without override is the default an override of 0 restores. */
    wlan_swbmiss_set_config(c_, WLAN_SWBMISS_CFG_FIRST, 20, 0);
    wlan_swbmiss_set_config(c_, WLAN_SWBMISS_CFG_FIRST, 40, 1);
    wlan_swbmiss_set_config(c_, WLAN_SWBMISS_CFG_FIRST, 0, 1);
    EXPECT_EQ(wlan_swbmiss_first_cnt(c_), 20u);
    /* A count above a byte saturates. */
    wlan_swbmiss_set_config(c_, WLAN_SWBMISS_CFG_FINAL, 100000, 1);
    EXPECT_EQ(wlan_swbmiss_final_cnt(c_), 255u);
}

TEST_F(Swbmiss, ANewFirstCountRescalesTheCountWhileCounting)
{
    up();
    runs(6);
    ASSERT_EQ(wlan_swbmiss_cur_cnt(c_), 6u);
    wlan_swbmiss_set_config(c_, WLAN_SWBMISS_CFG_FIRST, 30, 1); /* 15 -> 30 */
    EXPECT_EQ(wlan_swbmiss_cur_cnt(c_), 12u);
    wlan_swbmiss_set_config(c_, WLAN_SWBMISS_CFG_FIRST, 10, 1); /* 30 -> 10 */
    EXPECT_EQ(wlan_swbmiss_cur_cnt(c_), 4u);
    /* An old count of 0 has no share: the count is kept. */
    c_->state &= ~WLAN_SWBMISS_ST_FIRST_MASK;
    wlan_swbmiss_set_config(c_, WLAN_SWBMISS_CFG_FIRST, 40, 1);
    EXPECT_EQ(wlan_swbmiss_cur_cnt(c_), 4u);
    EXPECT_EQ(wlan_swbmiss_first_cnt(c_), 40u);
}

TEST_F(Swbmiss, VdevParametersSetTheCountsAndTimes)
{
    wlan_vdev_set_param(v_, 0x12, 20);
    wlan_vdev_set_param(v_, 0x13, 0xFFFFFFFFu);
    EXPECT_EQ(wlan_swbmiss_first_cnt(c_), 20u);
    EXPECT_EQ(wlan_swbmiss_final_cnt(c_), 255u);
    wlan_vdev_set_param(v_, 0x12, 0); /* 0: the count's default */
    EXPECT_EQ(wlan_swbmiss_first_cnt(c_), 15u);
    wlan_vdev_set_param(v_, 0xB8, 10);
    wlan_vdev_set_param(v_, 0xB7, 10);
    EXPECT_EQ(wlan_swbmiss_first_cnt(c_), 32u);
    EXPECT_EQ(wlan_swbmiss_final_cnt(c_), 66u);
    wlan_vdev_set_param(v_, 0xB7, 0xFFFFFFFFu);
    EXPECT_EQ(wlan_swbmiss_first_cnt(c_), 255u);
    EXPECT_EQ(wlan_swbmiss_final_cnt(c_), 255u);
    /* An access point has no detector: nothing changes, nothing breaks. */
    wlan_vdev *ap = created(1, WLAN_IC_OPMODE_AP);
    wlan_vdev_set_param(ap, 0x12, 5);
    EXPECT_EQ(ap->swbmiss, nullptr);
}

/* ---- the timer ------------------------------------------------------------------------------ */

struct timeout_case {
    uint32_t bi_tu;
    uint64_t tsf;
    uint32_t elapsed;
    uint32_t ms;
};

TEST_F(Swbmiss, TimeoutFallsHalfAnIntervalAfterTheExpectedBeacon)
{
    const timeout_case cases[] = {
        {100, 0, 1, 153},     /* 153.6 ms */
        {100, 50000, 1, 103}, /* 50 ms into the interval */
        {100, 102400 * 7 + 1400, 1, 152},
        {100, 0, 3, 358},     /* two more beacons elapse */
        {0, 0, 1, 153},       /* no interval: 100 TU */
        {200, 10000, 2, 502}, /* (307200 - 10000 + 204800) / 1000 */
    };
    for (const timeout_case &k : cases)
        EXPECT_EQ(wlan_swbmiss_timeout_ms(k.bi_tu, k.tsf, k.elapsed), k.ms) << k.bi_tu << " " << k.tsf;

    /* Armed on the thread's clock, logged with the vdev and the timeout. */
    virtual_rt0::now_us() = 5000000;
    g_tsf = 102400 * 40 + 30000;
    const uint32_t seq = wlan_log_mem_written();
    up();
    ASSERT_TRUE(armed());
    EXPECT_EQ(c_->timer.expiry, 5000000u + 123u * 1000u);
    const auto l = logged(seq, kTimerSet);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back(), (std::vector<uint32_t>{0, 123}));
    /* Its run rearms it from the TSF of then. */
    virtual_rt0::now_us() = c_->timer.expiry;
    g_tsf += 123000; /* 50.6 ms past the next TBTT */
    rt_.run();
    EXPECT_EQ(wlan_swbmiss_cur_cnt(c_), 1u);
    EXPECT_EQ(c_->timer.expiry, virtual_rt0::now_us() + 103u * 1000u);
}

/* ---- the stages ----------------------------------------------------------------------------- */

TEST_F(Swbmiss, ASilentAccessPointWalksTheStationThroughTheStages)
{
    up();
    runs(10);
    EXPECT_TRUE(g_got.empty());
    runs(1); /* 11: within max(15 / 4, 4) of the first-miss count */
    ASSERT_EQ(types_of('a'), (std::vector<uint32_t>{WLAN_SWBMISS_EVT_PRE}));
    ASSERT_EQ(g_got.size(), 2u);
    EXPECT_EQ(g_got[0].who, 'a');
    EXPECT_EQ(g_got[1].who, 'b');
    const wlan_swbmiss_evt &pre = g_got[0].e;
    EXPECT_EQ(pre.vdev, v_);
    EXPECT_EQ(pre.arg, 0u);
    EXPECT_EQ(pre.bcn_rssi_avg, WLAN_RSSI_NONE);
    EXPECT_EQ(pre.bcn_rssi_last, 128u);
    EXPECT_EQ(pre.cons_bmiss_cnt, 11u);
    EXPECT_EQ(pre.below_limit, 1u);
    EXPECT_EQ(v_->if_out_of_sync, 1u); /* the vdev manager's client heard it */
    EXPECT_TRUE(g_probes.empty());

    runs(4); /* 15: first miss, and the first probe */
    EXPECT_EQ(types_of('a'), (std::vector<uint32_t>{WLAN_SWBMISS_EVT_PRE, WLAN_SWBMISS_EVT_FIRST}));
    EXPECT_EQ(types_of('b'), types_of('a'));
    ASSERT_EQ(g_probes.size(), 1u);
    EXPECT_EQ(g_probes[0], c_);
    EXPECT_EQ(g_probe_rates[0] & 0xFF00FFFFu, 0x78000003u); /* the 5 GHz rate */
    /* Failed probes keep it counting. */
    wlan_swbmiss_null_send_cmplt(c_, 1);
    runs(5); /* 20: a probe at every fifth count */
    EXPECT_EQ(g_probes.size(), 2u);
    wlan_swbmiss_null_send_cmplt(c_, 1);
    runs(39); /* 59: 25 ... 55 probed */
    EXPECT_EQ(g_probes.size(), 9u);
    for (int i = 2; i < 9; i++)
        wlan_swbmiss_null_send_cmplt(c_, 1);
    EXPECT_EQ(types_of('a').size(), 2u);

    const uint32_t seq = wlan_log_mem_written();
    runs(1); /* 60 = 15 + 45: the final stage and its probe */
    ASSERT_EQ(g_probes.size(), 10u);
    EXPECT_EQ(types_of('a').size(), 2u);
    wlan_swbmiss_null_send_cmplt(c_, 1); /* it fails: the miss is final */
    EXPECT_EQ(types_of('a'),
              (std::vector<uint32_t>{WLAN_SWBMISS_EVT_PRE, WLAN_SWBMISS_EVT_FIRST, WLAN_SWBMISS_EVT_FINAL}));
    EXPECT_EQ(types_of('b'), types_of('a'));
    EXPECT_EQ(g_got.back().e.arg, 0u);
    EXPECT_EQ(g_got.back().e.cons_bmiss_cnt, 60u);
    /* The station kickout path ran for the BSS peer (a station's own BSS
     * is not reported to the host). */
    EXPECT_EQ(logged(seq, kKickout), (std::vector<std::vector<uint32_t>>{{0}}));
    EXPECT_EQ(peer_.kickout_reason, 1u);
    EXPECT_FALSE(armed());
    EXPECT_EQ(wlan_swbmiss_cur_cnt(c_), 0u);
    /* Nothing more until the access point is heard again. */
    runs(20);
    EXPECT_EQ(types_of('a').size(), 3u);
}

TEST_F(Swbmiss, AnAcknowledgedFinalProbePostsNoFinalEvent)
{
    up();
    runs(60);
    ASSERT_EQ(g_probes.size(), 10u); /* 15, 20, ..., 55, and the final stage's */
    ASSERT_EQ(types_of('a').size(), 2u);
    const uint32_t seq = wlan_log_mem_written();
    wlan_swbmiss_null_send_cmplt(c_, 0);
    EXPECT_EQ(types_of('a').size(), 2u);
    EXPECT_TRUE(logged(seq, kKickout).empty());
    EXPECT_EQ(wlan_swbmiss_cur_cnt(c_), 0u);
    EXPECT_EQ(c_->state & (WLAN_SWBMISS_ST_PRE_DET | WLAN_SWBMISS_ST_FIRST_DET | WLAN_SWBMISS_ST_FINAL_DET), 0u);
    EXPECT_TRUE(armed());
    /* The count starts again: the next pre-miss comes 11 runs later. */
    runs(10);
    EXPECT_EQ(types_of('a').size(), 2u);
    runs(1);
    EXPECT_EQ(types_of('a').back(), WLAN_SWBMISS_EVT_PRE);
}

TEST_F(Swbmiss, AFinalProbeWithoutAnswerMakesTheNextRunFinal)
{
    up();
    runs(60);
    ASSERT_EQ(types_of('a').size(), 2u);
    runs(1);
    EXPECT_EQ(types_of('a').back(), WLAN_SWBMISS_EVT_FINAL);
    EXPECT_FALSE(armed());
    /* Its late completion changes nothing. */
    wlan_swbmiss_null_send_cmplt(c_, 1);
    EXPECT_EQ(types_of('a').size(), 3u);
}

TEST_F(Swbmiss, ABeaconOfTheAccessPointClearsTheStageAndTheCount)
{
    up();
    runs(16);
    ASSERT_EQ(types_of('a').size(), 2u); /* pre-miss and first miss */
    /* Beacons of another BSS, or heard on another MAC, change nothing. */
    frame_from(kOther);
    frame_from(kAp, 0x80, 1);
    frame_from(kAp, 0x40); /* a probe request */
    EXPECT_EQ(wlan_swbmiss_cur_cnt(c_), 16u);
    EXPECT_EQ(types_of('a').size(), 2u);
    frame_from(kAp, 0x50); /* its probe response counts as a beacon */
    EXPECT_EQ(wlan_swbmiss_cur_cnt(c_), 0u);
    EXPECT_EQ(c_->state & (WLAN_SWBMISS_ST_PRE_DET | WLAN_SWBMISS_ST_FIRST_DET), 0u);
    EXPECT_EQ(types_of('a').back(), WLAN_SWBMISS_EVT_BCN);
    EXPECT_EQ(g_got.back().e.bcn_rssi_last, 34u); /* -62 dBm, 34 dB above -96 */
    EXPECT_EQ(v_->bcn_rssi_avg, -62);
    EXPECT_TRUE(armed());
    /* The next run starts from the pre-miss check. */
    const size_t n = g_got.size();
    runs(10);
    EXPECT_EQ(g_got.size(), n);
    runs(1);
    EXPECT_EQ(types_of('a').back(), WLAN_SWBMISS_EVT_PRE);
    /* A second beacon averages in. */
    frame_from(kAp, 0x80, 0, -70);
    EXPECT_EQ(v_->bcn_rssi_avg, -63);
}

TEST_F(Swbmiss, TwoModulesDisabledAndOneEnabledLeaveDetectionOff)
{
    up();
    ASSERT_TRUE(armed());
    wlan_swbmiss_disable(c_, WLAN_SWBMISS_MOD_SCAN);
    EXPECT_FALSE(armed());
    wlan_swbmiss_disable(c_, WLAN_SWBMISS_MOD_VDEV);
    wlan_swbmiss_enable(c_, WLAN_SWBMISS_MOD_SCAN);
    EXPECT_FALSE(wlan_swbmiss_allowed(c_));
    EXPECT_FALSE(armed());
    /* A run while disabled counts nothing. */
    runs(30);
    EXPECT_EQ(wlan_swbmiss_cur_cnt(c_), 0u);
    EXPECT_TRUE(g_got.empty());
    wlan_swbmiss_enable(c_, WLAN_SWBMISS_MOD_VDEV);
    EXPECT_TRUE(wlan_swbmiss_allowed(c_));
    EXPECT_TRUE(armed());
    /* Module ids beyond the bitmap are ignored. */
    wlan_swbmiss_disable(c_, 32);
    EXPECT_TRUE(wlan_swbmiss_allowed(c_));
}

TEST_F(Swbmiss, ClientsRegisterOnceAndRunOutOfRecords)
{
    /* The same callback and argument again changes nothing. */
    EXPECT_EQ(wlan_swbmiss_register_client(c_, client_a, nullptr, WLAN_SWBMISS_EVT_FIRST), 0u);
    up();
    runs(11);
    EXPECT_EQ(types_of('a'), (std::vector<uint32_t>{WLAN_SWBMISS_EVT_PRE}));
    /* Once the device's records are used up, a registration gets 2. */
    int dummy[64];
    uint32_t st = 0;
    int n = 0;
    while (n < 64 && (st = wlan_swbmiss_register_client(c_, client_b, &dummy[n], WLAN_SWBMISS_EVT_ALL)) == 0)
        n++;
    EXPECT_EQ(st, 2u);
    EXPECT_LT(n, 64);
    /* The clients registered still hear every event, the refused one not. */
    frame_from(kAp);
    EXPECT_EQ(g_got.size(), 2u /* the pre-miss */ + 2u + (size_t)n);
}

/* ---- the beacon RSSI average ----------------------------------------------------------------- */

TEST_F(Swbmiss, BeaconRssiAverage)
{
    const struct {
        int32_t avg, in, out;
    } cases[] = {
        {-70, -62, -69},
        {WLAN_RSSI_NONE, -62, -62},
        {-62, -70, -63},
        {-70, WLAN_RSSI_NONE, -70},
        {WLAN_RSSI_NONE, WLAN_RSSI_NONE, WLAN_RSSI_NONE},
    };
    for (const auto &k : cases)
        EXPECT_EQ(wlan_rssi_avg(k.avg, k.in), k.out) << k.avg << " " << k.in;
}

}  // namespace

TEST_F(Swbmiss, EnableAndDisableAreRecordedInTheEventRing)
{
    const uint16_t first = c_->evt_ring.next;
    wlan_swbmiss_disable(c_, WLAN_SWBMISS_MOD_SCAN);
    wlan_swbmiss_disable(c_, WLAN_SWBMISS_MOD_SCAN); /* no change: not recorded */
    wlan_swbmiss_enable(c_, WLAN_SWBMISS_MOD_SCAN);
    const uint16_t n = WLAN_SWBMISS_EVT_RECS;
    ASSERT_EQ(c_->evt_ring.next, (first + 2) % n);
    const wlan_swbmiss_evt_rec &d = c_->evt_recs[first];
    const wlan_swbmiss_evt_rec &e = c_->evt_recs[(first + 1) % n];
    EXPECT_EQ(d.code, WLAN_SWBMISS_EVT_CODE_DISABLE);
    EXPECT_EQ(d.value_a, WLAN_SWBMISS_MOD_SCAN);
    EXPECT_NE(d.value_b & (1u << WLAN_SWBMISS_MOD_SCAN), 0u);
    EXPECT_EQ(e.code, WLAN_SWBMISS_EVT_CODE_ENABLE);
    EXPECT_EQ(e.value_b & (1u << WLAN_SWBMISS_MOD_SCAN), 0u);
    EXPECT_GE(e.time, d.time);
    uint32_t w3;
    memcpy(&w3, reinterpret_cast<const uint8_t *>(v_) + 12, 4);
    EXPECT_EQ(d.vdev_word, w3 & 0x3FFFFFFFu);
}
