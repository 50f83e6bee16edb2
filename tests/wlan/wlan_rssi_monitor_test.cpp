/*
 * The RSSI monitor on a station vdev of the test device: client requests,
 * the arbiter's programming of the MAC (through the monitor's ops table),
 * the crossing events, the per-chain check and the vdev events.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostif/wmi/wmi_svc.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wmi_cmd_parse.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/wlan_rssi_monitor.h"
#include "wlan/wlan_rssi_monitor_testing.h"
#include "wlan/wlan_swbmiss_offload.h"

namespace {

using namespace wlan_test;

struct delivered {
    uint32_t client, type;
    int32_t rssi;
    bool operator==(const delivered &o) const { return client == o.client && type == o.type && rssi == o.rssi; }
};
std::ostream &operator<<(std::ostream &os, const delivered &d)
{
    return os << "{" << d.client << ", " << d.type << ", " << d.rssi << "}";
}
std::vector<delivered> g_calls;
int32_t g_chain[2];
int32_t g_mac_avg; /* the MAC's running average the ops report */

void record(void *arg, uint32_t type, int32_t rssi) { g_calls.push_back({(uint32_t)(uintptr_t)arg, type, rssi}); }
int32_t chain_rssi(rssi_monitor_ctx *, uint32_t ch) { return g_chain[ch & 1]; }
int32_t mac_avg(rssi_monitor_ctx *) { return g_mac_avg; }
void keep_program(rssi_monitor_ctx *c, uint32_t w, int32_t lo, int32_t hi)
{
    c->hw.weight = (uint8_t)w;
    c->hw.low = (int8_t)lo;
    c->hw.high = (int8_t)hi;
}
void keep_intr(rssi_monitor_ctx *c, uint32_t l, uint32_t h)
{
    c->hw.low_en = (uint8_t)l;
    c->hw.high_en = (uint8_t)h;
}
const rssi_monitor_ops k_ops = {keep_program, keep_intr, chain_rssi, mac_avg};

class RssiMon : public WlanDevTest<4> {
protected:
    wlan_vdev *sta_ = nullptr;
    rssi_monitor_ctx *ctx_ = nullptr;
    uint32_t seq_ = 0;
    virtual_rt0::Thread rt0_; /* the per-chain timer's list */

    void prepare() override { rssi_monitor_reset(); }
    void restore() override { rssi_monitor_reset(); }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        ASSERT_TRUE(rt0_.enter());
        sta_ = created(1, WLAN_IC_OPMODE_STA);
        sta_->bcn_rssi_avg = WLAN_RSSI_NONE;
        ctx_ = rssi_monitor_attach(sta_);
        ASSERT_NE(ctx_, nullptr);
        rssi_monitor_ops_set(&k_ops);
        g_calls.clear();
        g_chain[0] = g_chain[1] = WLAN_RSSI_NONE;
        g_mac_avg = 0;
        seq_ = wlan_log_mem_written();
    }
    void TearDown() override
    {
        rssi_monitor_free(sta_);
        rt0_.leave();
        WlanDevTest::TearDown();
    }
    int enable(uint32_t client, uint8_t bits, uint8_t low, uint8_t high, uint8_t chain = 0, uint8_t clow = 0,
               uint8_t chigh = 0, uint32_t word = 0)
    {
        const uint8_t req[12] = {bits,
                                 chain,
                                 (uint8_t)client,
                                 0,
                                 (uint8_t)word,
                                 (uint8_t)(word >> 8),
                                 (uint8_t)(word >> 16),
                                 (uint8_t)(word >> 24),
                                 low,
                                 high,
                                 clow,
                                 chigh};
        return rssi_monitor_enable_thresholds(sta_, req, record, (void *)(uintptr_t)client);
    }
};

/* The host's recovery test (type, threshold byte) through the WMI parser
 * to the service's handler. */
bool recovery_test(uint32_t type, uint32_t value)
{
    std::vector<uint8_t> m(16, 0);
    const uint32_t words[4] = {WMI_TLV_TAG_RECOVERY_TEST_CMD << 16 | 12u, type, value, 0};
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t b = 0; b < 4; b++)
            m[4 * i + b] = (uint8_t)(words[i] >> (8 * b));
    return test_support::wmi_parse_and_run(WMI_RECOVERY_TEST_CMDID, m, _wmi_set_recovery_test_params);
}

TEST(RssiMonitorAvg, SevenEighthsOfTheOldAverage)
{
    EXPECT_EQ(wlan_rssi_avg(-70, -62), -69);
    EXPECT_EQ(wlan_rssi_avg(WLAN_RSSI_NONE, -62), -62);
}

TEST(RssiMonitorBytes, ThresholdBytesAboveTheNoiseFloorAreConverted)
{
    EXPECT_EQ(rssi_monitor_thresh_of(30), -66);
    EXPECT_EQ(rssi_monitor_thresh_of(0xB0), -80);
    EXPECT_EQ(rssi_monitor_thresh_of(1), -95);
    EXPECT_EQ(rssi_monitor_thresh_of(126), 30);
    EXPECT_EQ(rssi_monitor_thresh_of(127), 127);
    EXPECT_EQ(rssi_monitor_thresh_of(0), 0);
}

TEST_F(RssiMon, TheMacGetsTheHighestLowAndTheLowestHigh)
{
    ASSERT_EQ(enable(3, RSSI_MON_EN_LOW, 0xB5, 0), 0);                       /* -75 */
    ASSERT_EQ(enable(4, RSSI_MON_EN_LOW | RSSI_MON_EN_HIGH, 0xB0, 0xC8), 0); /* -80, -56 */
    ASSERT_EQ(enable(5, RSSI_MON_EN_HIGH, 0, 0xCE), 0);                      /* -50 */
    EXPECT_EQ(ctx_->hw.low, -75);
    EXPECT_EQ(ctx_->hw.high, -56);
    EXPECT_EQ(ctx_->hw.low_en, 1u);
    EXPECT_EQ(ctx_->hw.high_en, 1u);
    EXPECT_EQ(ctx_->hw.weight, RSSI_MON_DEFAULT_WEIGHT);
    /* Client 0's argument is the weight. */
    ASSERT_EQ(enable(0, 0, 0, 0, 0, 0, 0, 9), 0);
    EXPECT_EQ(ctx_->hw.weight, 9u);
    EXPECT_EQ(logs_since(seq_, "RSSI_MONITOR_ARBITER_CONFIG_HW: vdevid=%d").size(), 4u);
    /* No side active: the MAC's thresholds and weight are 0. */
    rssi_monitor_disable_thresholds(sta_, 3, RSSI_MON_EN_LOW);
    rssi_monitor_disable_thresholds(sta_, 4, RSSI_MON_EN_LOW | RSSI_MON_EN_HIGH);
    rssi_monitor_disable_thresholds(sta_, 5, RSSI_MON_EN_HIGH);
    EXPECT_EQ(ctx_->hw.weight, 0u);
    EXPECT_EQ(ctx_->hw.low_en, 0u);
    EXPECT_EQ(ctx_->hw.high_en, 0u);
}

TEST_F(RssiMon, LowCrossingsCallClientTenFirst)
{
    ASSERT_EQ(enable(3, RSSI_MON_EN_LOW, 0xBA, 0), 0);  /* -70 */
    ASSERT_EQ(enable(10, RSSI_MON_EN_LOW, 0xBA, 0), 0); /* -70 */
    ASSERT_EQ(enable(4, RSSI_MON_EN_LOW, 0xB0, 0), 0);  /* -80: not crossed */
    ASSERT_EQ(enable(6, RSSI_MON_EN_HIGH, 0, 0xC4), 0); /* -60 */
    sta_->bcn_rssi_avg = -72;
    rssi_monitor_hw_event(ctx_, RSSI_MON_HW_EVT_LOW);
    EXPECT_EQ(g_calls, (std::vector<delivered>{{10, RSSI_MON_LOW, -72}, {3, RSSI_MON_LOW, -72}}));
    g_calls.clear();
    sta_->bcn_rssi_avg = -55;
    rssi_monitor_hw_event(ctx_, RSSI_MON_HW_EVT_HIGH);
    EXPECT_EQ(g_calls, (std::vector<delivered>{{6, RSSI_MON_HIGH, -55}}));
    EXPECT_EQ(logs_since(seq_, "RSSI_MONITOR_HW_EVENT: vdevid=%d, event_type=%x").size(), 2u);
}

/* The host's recovery test reaches the station vdevs' monitors through the
 * WLAN layer's part of the WMI service: each request makes the host a
 * client on its side, and a crossing disarms that side in the monitor and
 * in the test's own list, once. */
TEST_F(RssiMon, TheHostsRecoveryTestIsAOneShotClientOfEveryStationMonitor)
{
    wmi_recovery_rssi_reset();
    ASSERT_TRUE(recovery_test(WMI_RECOVERY_TEST_RSSI_LOW, 0xBA));  /* -70 */
    ASSERT_TRUE(recovery_test(WMI_RECOVERY_TEST_RSSI_HIGH, 0xC4)); /* -60 */
    EXPECT_EQ(ctx_->hw.low, -70);
    EXPECT_EQ(ctx_->hw.high, -60);
    EXPECT_EQ(ctx_->hw.low_en, 1u);
    EXPECT_EQ(ctx_->hw.high_en, 1u);
    const wmi_recovery_rssi *mon = wmi_recovery_rssi_get();
    ASSERT_EQ(mon->count, 2u);
    sta_->bcn_rssi_avg = -72;
    rssi_monitor_hw_event(ctx_, RSSI_MON_HW_EVT_LOW);
    EXPECT_EQ(mon->clients[0].flags, 0u);
    EXPECT_EQ(mon->clients[1].flags, WMI_RECOVERY_RSSI_HIGH);
    EXPECT_EQ(ctx_->low_active, 0u);
    EXPECT_EQ(ctx_->high_active, 1u);
    EXPECT_EQ(ctx_->hw.high, -60);
    /* One shot: the next low crossing reaches no client. */
    rssi_monitor_hw_event(ctx_, RSSI_MON_HW_EVT_LOW);
    EXPECT_EQ(mon->clients[1].flags, WMI_RECOVERY_RSSI_HIGH);
    wmi_recovery_rssi_reset();
}

TEST_F(RssiMon, ALowCrossingAfterTheLowClientWentOnlyReenablesHigh)
{
    ASSERT_EQ(enable(3, RSSI_MON_EN_LOW, 0xBA, 0), 0);
    ASSERT_EQ(enable(6, RSSI_MON_EN_HIGH, 0, 0xC4), 0);
    rssi_monitor_disable_thresholds(sta_, 3, RSSI_MON_EN_LOW);
    ctx_->hw.high_en = 0; /* the MAC masked it on the crossing */
    ctx_->hw.low = 5;
    sta_->bcn_rssi_avg = -90;
    rssi_monitor_hw_event(ctx_, RSSI_MON_HW_EVT_LOW);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(ctx_->hw.high_en, 1u);
    EXPECT_EQ(ctx_->hw.low_en, 0u);
    EXPECT_EQ(ctx_->hw.low, 5); /* nothing reprogrammed */
}

TEST_F(RssiMon, ThePerChainCheckReadsChainsZeroAndOne)
{
    ASSERT_EQ(enable(7, RSSI_MON_EN_CHAIN_LOW, 0, 0, 0, 0xBA, 0), 0);  /* chain 0 at or below -70 */
    ASSERT_EQ(enable(8, RSSI_MON_EN_CHAIN_HIGH, 0, 0, 1, 0, 0xC4), 0); /* chain 1 at or above -60 */
    ASSERT_EQ(enable(9, RSSI_MON_EN_CHAIN_LOW, 0, 0, 5, 0xFF, 0), 0);  /* no such chain */
    EXPECT_EQ(ctx_->chain_flags, 3u);
    /* The per-chain timer runs the check every second. */
    EXPECT_EQ(rt0_.next_expiry(), virtual_rt0::now_us() + RSSI_MON_CHAIN_PERIOD_MS * 1000ull);
    g_chain[0] = -75;
    g_chain[1] = -50;
    rssi_monitor_check_per_chain(ctx_);
    EXPECT_EQ(g_calls, (std::vector<delivered>{{7, RSSI_MON_CHAIN_LOW, -75}, {8, RSSI_MON_CHAIN_HIGH, -50}}));
    /* Chain 0 unknown: the combined average stands in for the low side. */
    g_calls.clear();
    g_chain[0] = WLAN_RSSI_NONE;
    g_chain[1] = WLAN_RSSI_NONE;
    sta_->bcn_rssi_avg = -71;
    rssi_monitor_check_per_chain(ctx_);
    EXPECT_EQ(g_calls, (std::vector<delivered>{{7, RSSI_MON_CHAIN_LOW, -71}}));
    (void)cmnos_timer_disarm(&ctx_->chain_timer);
}

TEST_F(RssiMon, VdevEventsEnableAndDisable)
{
    ASSERT_EQ(enable(3, RSSI_MON_EN_LOW, 0xBA, 0), 0);
    sta_->bcn_rssi_avg = -60;
    for (uint32_t on : {1u, 25u}) {
        SCOPED_TRACE(on);
        ctx_->hw = rssi_monitor_hw{};
        rssi_monitor_vdev_notify(sta_, on);
        EXPECT_EQ(ctx_->enabled, 1u);
        EXPECT_EQ(sta_->bcn_rssi_avg, WLAN_RSSI_NONE);
        EXPECT_EQ(ctx_->hw.low, -70);
        EXPECT_EQ(ctx_->hw.low_en, 1u);
        for (uint32_t off : {2u, 3u, 24u}) {
            rssi_monitor_vdev_notify(sta_, off);
            EXPECT_EQ(ctx_->enabled, 0u) << off;
            EXPECT_EQ(ctx_->hw.low_en, 0u) << off;
            EXPECT_EQ(ctx_->hw.low, 0) << off;
            rssi_monitor_vdev_notify(sta_, on);
        }
    }
    EXPECT_TRUE(g_calls.empty()); /* the average starts again from none */
    /* The vdev manager's events reach the monitor through the handler. */
    wlan_vdev_event ev{};
    ev.code = 2;
    wlan_vdev_event_notify(sta_, &ev);
    EXPECT_EQ(ctx_->enabled, 0u);
}

TEST_F(RssiMon, ThePerChainTimerRunsTheCheckEverySecondWhileAPerChainClientIsEnabled)
{
    ASSERT_EQ(enable(7, RSSI_MON_EN_CHAIN_LOW, 0, 0, 0, 0xBA, 0), 0);  /* chain 0 at or below -70 */
    ASSERT_EQ(enable(8, RSSI_MON_EN_CHAIN_HIGH, 0, 0, 1, 0, 0xC4), 0); /* chain 1 at or above -60 */
    rssi_monitor_vdev_notify(sta_, 1);
    g_calls.clear();
    g_chain[0] = -75;
    g_chain[1] = -50;
    rt0_.advance(RSSI_MON_CHAIN_PERIOD_MS * 1000ull - 1);
    EXPECT_TRUE(g_calls.empty());
    rt0_.advance(1);
    EXPECT_EQ(g_calls, (std::vector<delivered>{{7, RSSI_MON_CHAIN_LOW, -75}, {8, RSSI_MON_CHAIN_HIGH, -50}}));
    EXPECT_EQ(
        logs_since(seq_,
                   "RSSI_MONITOR_CHECK_AND_DELIVER_EVENT_PER_CHAIN: vdevid=%d, rssi avg ch0/ch1:%d/%d comb rssi %d")
            .size(),
        1u);
    /* Again a second later; both chains back between: nothing called. */
    g_calls.clear();
    g_chain[0] = -65;
    g_chain[1] = -65;
    rt0_.advance(RSSI_MON_CHAIN_PERIOD_MS * 1000ull);
    EXPECT_TRUE(g_calls.empty());
    /* The last per-chain client gone: the timer stops. */
    rssi_monitor_disable_thresholds(sta_, 7, RSSI_MON_EN_CHAIN_LOW);
    rssi_monitor_disable_thresholds(sta_, 8, RSSI_MON_EN_CHAIN_HIGH);
    EXPECT_EQ(ctx_->chain_flags, 0u);
    EXPECT_EQ(rt0_.next_expiry(), UINT64_MAX);
}

TEST_F(RssiMon, ConnectedAndLinkResumedDeliverOnceWithTheMacsAverage)
{
    ASSERT_EQ(enable(3, RSSI_MON_EN_LOW, 0xBA, 0), 0);  /* -70 */
    ASSERT_EQ(enable(6, RSSI_MON_EN_HIGH, 0, 0xC4), 0); /* -60 */
    sta_->bcn_rssi_avg = -50;
    g_mac_avg = -75;
    rssi_monitor_vdev_notify(sta_, 1);
    EXPECT_EQ(g_calls, (std::vector<delivered>{{3, RSSI_MON_LOW, -75}}));
    EXPECT_EQ(sta_->bcn_rssi_avg, WLAN_RSSI_NONE);
    g_calls.clear();
    g_mac_avg = -55;
    rssi_monitor_vdev_notify(sta_, 25);
    EXPECT_EQ(g_calls, (std::vector<delivered>{{6, RSSI_MON_HIGH, -55}}));
    /* The MAC without an average (0 or none): the stored average, none
     * after the event, delivers nothing. */
    for (int32_t none : {0, (int32_t)WLAN_RSSI_NONE}) {
        g_calls.clear();
        g_mac_avg = none;
        sta_->bcn_rssi_avg = -80;
        rssi_monitor_vdev_notify(sta_, 1);
        EXPECT_TRUE(g_calls.empty()) << none;
        EXPECT_EQ(ctx_->enabled, 1u);
    }
    /* A vdev in the excluded state is enabled without a delivery. */
    g_calls.clear();
    g_mac_avg = -75;
    sta_->sub_opmode = 4;
    rssi_monitor_vdev_notify(sta_, 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(ctx_->enabled, 1u);
    EXPECT_EQ(ctx_->hw.low_en, 1u);
    sta_->sub_opmode = 0;
}

TEST_F(RssiMon, TheMacsRunningAverageStandsForTheStoredOneWhenItHasOne)
{
    sta_->has_rssi_mon = 1;
    sta_->bcn_rssi_avg = -70;
    const struct {
        int32_t mac, reported;
    } cases[] = {{0, -70}, {(int32_t)WLAN_RSSI_NONE, -70}, {-62, -62}, {-96, -96}};
    for (const auto &c : cases) {
        g_mac_avg = c.mac;
        EXPECT_EQ(rssi_monitor_get_beacon_rssi_avg(sta_), c.reported) << c.mac;
    }
    /* The delivery on a crossing takes the same average. */
    ASSERT_EQ(enable(3, RSSI_MON_EN_LOW, 0xBA, 0), 0);
    g_mac_avg = -71;
    rssi_monitor_hw_event(ctx_, RSSI_MON_HW_EVT_LOW);
    EXPECT_EQ(g_calls, (std::vector<delivered>{{3, RSSI_MON_LOW, -71}}));
    /* No monitor context: the stored average. */
    rssi_monitor_free(sta_);
    g_mac_avg = -62;
    EXPECT_EQ(rssi_monitor_get_beacon_rssi_avg(sta_), -70);
    ctx_ = rssi_monitor_attach(sta_);
    ASSERT_NE(ctx_, nullptr);
    sta_->has_rssi_mon = 0;
}

TEST_F(RssiMon, OnlyTheDeletionOfTheVdevsOwnPeerDisables)
{
    alignas(8) static char own[8], other[8];
    ASSERT_EQ(enable(3, RSSI_MON_EN_LOW, 0xBA, 0), 0);
    rssi_monitor_vdev_notify(sta_, 1);
    sta_->bss_peer = reinterpret_cast<wlan_peer *>(own);
    wlan_vdev_event ev{};
    ev.code = 7;
    ev.data = (uintptr_t)other;
    wlan_vdev_event_notify(sta_, &ev);
    EXPECT_EQ(ctx_->enabled, 1u);
    EXPECT_EQ(ctx_->hw.low_en, 1u);
    ev.data = (uintptr_t)own;
    wlan_vdev_event_notify(sta_, &ev);
    EXPECT_EQ(ctx_->enabled, 0u);
    EXPECT_EQ(ctx_->hw.low_en, 0u);
    EXPECT_EQ(ctx_->hw.low, 0);
    sta_->bss_peer = nullptr;
}

TEST_F(RssiMon, AFullClientPoolIsRefusedWithItsLog)
{
    uint32_t ok = 0;
    for (uint32_t i = 0; i < RSSI_MON_CLIENTS + 2; i++)
        ok += enable(20 + i, RSSI_MON_EN_LOW, 0xBA, 0) == 0;
    EXPECT_EQ(ok, RSSI_MON_CLIENTS);
    const auto l =
        logs_since(seq_, "RSSI_MONITOR_ENABLE_THRESHOLDS_CLIENT_REQ_ERR(!client_data): vdevid=%d, client=%u");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].args[0], 1u);
    EXPECT_EQ(l[0].args[1], 20u + RSSI_MON_CLIENTS);
    /* The host's client with the same bits and argument is updated in
     * place; no vdev without a context takes a request. */
    rssi_monitor_free(sta_);
    EXPECT_EQ(enable(1, RSSI_MON_EN_LOW, 0xBA, 0), -1);
    ctx_ = rssi_monitor_attach(sta_);
    ASSERT_NE(ctx_, nullptr);
    ASSERT_EQ(enable(1, RSSI_MON_EN_LOW, 0xBA, 0), 0);
    ASSERT_EQ(enable(1, RSSI_MON_EN_LOW, 0xB0, 0), 0);
    EXPECT_EQ(ctx_->head, ctx_->tail);
    EXPECT_EQ(ctx_->hw.low, -80);
}

}  // namespace
