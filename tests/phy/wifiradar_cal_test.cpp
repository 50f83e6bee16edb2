// The WiFi-radar calibration's state machine over a recording packet
// sender and a capture engine whose per-chain variance follows the
// capture's receive gain: full runs that search each receive chain's gain,
// the channel list of calibrated channels, recalibration refusal, the
// training-packet limit, a failed final interval, firmware mode 1 and the
// completion report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "phy/dbg/phyrf_debug_table.h"
#include "phy/phydev_testing.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_trx.h"
#include "phy/phyrf_wifiradar.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "tests/support/log_records.h"
#include "tests/support/paprd_rig.h"

namespace {

constexpr uint16_t k_home = 0x8;
constexpr uint32_t k_mode_5g_20 = 0;

struct report {
    uint32_t mac, result, not_tx_gain;
};

std::vector<phyrf_wr_training_pkt> g_sent;
std::vector<report> g_reports;
/* The capture engine's variance of a chain at a receive gain (tx: the
 * training packet's transmit gain). */
std::function<double(uint32_t chain, uint32_t rx_gain, int32_t tx_gain)> g_model;
uint32_t g_captures;

void rec_send(uint32_t mac, const phyrf_wr_training_pkt *pkt)
{
    (void)mac;
    g_sent.push_back(*pkt);
}
void rec_complete(uint32_t mac, uint32_t result, uint32_t not_tx) { g_reports.push_back({mac, result, not_tx}); }
uint32_t rec_active(uint32_t) { return 1; }
const phyrf_wifiradar_ops k_rec_ops = {rec_send, rec_complete, rec_active};

/* Capture engine: byte 18 set reads the variances of the chains in the
 * mask (word 0) at their receive gains (bytes 20, 21). */
uint32_t capture_op(void *, void *a1, void *a2)
{
    const uint8_t *b = (const uint8_t *)a1;
    if (b == nullptr || b[18] == 0 || a2 == nullptr)
        return 1;
    g_captures++;
    double *var = (double *)a2;
    const uint32_t mask = phyRd32(b);
    for (uint32_t c = 0; c < 2; c++)
        if (mask & (1u << c))
            var[c] = g_model(c, b[20 + c], (int8_t)b[15]);
    return 1;
}

class WifiRadarCal : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ctx_ = *phyrf_wifiradar_Ctx(0);
        saved_ops_ = phyrf_wifiradar_GetOps();
        ops_ = *phydev_ops_build();
        ops_.op[231] = capture_op;
        phydev_ops_install(&ops_);
        /* The capture buffer's arena, on memory of its own where no arena
         * is laid (the buffer is allocated once and kept). */
        alignas(64) static uint8_t arena[64u << 10];
        if (cmnos_allocram_arena_get(0)->start == 0)
            cmnos_allocram_arena_set(0, arena, sizeof arena, 8, 0);
        /* The channel allows no transmit power, so no entry of the
         * transmit gain table bounds a chain and each chain's transmit gain
         * keeps its whole range (a power an earlier test leaves in the
         * reset state and the rate targets would bound every chain at
         * gain 0). */
        saved_reg_power_ = phyrf_reset_MaxRegPower();
        phyrf_reset_SetMaxRegPower(0);
        phyrf_wifiradar_Init();
        ctx()->cfg.enabled = 1;
        ctx()->cfg.ap_vap_exists = 1;
        phyrf_wifiradar_SetOps(&k_rec_ops);
        g_sent.clear();
        g_reports.clear();
        g_captures = 0;
        /* A signal whose variance grows by 1 dB per receive gain step and
         * per transmit gain step. */
        g_model = [](uint32_t, uint32_t g, int32_t tx) { return 2000.0 * std::pow(10.0, (g + tx) / 10.0); };
        paprd_rig::rig::channel(5180, k_mode_5g_20, k_home, 3, 3);
    }
    void TearDown() override
    {
        phydev_ops_install(nullptr);
        phyrf_wifiradar_SetOps(saved_ops_);
        *phyrf_wifiradar_Ctx(0) = saved_ctx_;
        phyrf_reset_SetMaxRegPower(saved_reg_power_);
        g_model = nullptr;
    }
    static phyrf_wr_ctx *ctx() { return phyrf_wifiradar_Ctx(0); }
    /* Completes each packet sent (transmit, then capture) until the run
     * stops sending; the count of packets completed. */
    static uint32_t complete_all()
    {
        uint32_t done = 0;
        while (done < g_sent.size() && done < 1000u) {
            done++;
            phyrf_sdbc_WiFiRadarCalEvent(0, PHYRF_WR_EVENT_TX_COMPLETE);
            phyrf_sdbc_WiFiRadarCalEvent(0, PHYRF_WR_EVENT_CAPTURE_COMPLETE);
        }
        return done;
    }
    static void on(uint16_t mhz, uint16_t rx = 3) { paprd_rig::rig::channel(mhz, k_mode_5g_20, k_home, 3, rx); }

    paprd_rig::rig rig_;
    phyrf_wr_ctx saved_ctx_{};
    const phyrf_wifiradar_ops *saved_ops_ = nullptr;
    int8_t saved_reg_power_ = 0;
    phyDevOpTable ops_{};
};

TEST_F(WifiRadarCal, AFullRunSearchesEachReceiveChainToTheGainAroundTheTarget)
{
    const uint32_t mark = log_records::mark();
    phyrf_sdbc_StartWiFiRadarCal(0);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].tx_chain_mask, 1u);
    complete_all();
    const phyrf_wr_ctx *c = ctx();
    EXPECT_EQ(c->cfg.in_progress, 0u);
    EXPECT_EQ(c->cfg.success, 1u);
    EXPECT_EQ(c->cfg.failed, 0u);
    /* Chain 0 transmits to chain 1, then chain 1 to chain 0. */
    EXPECT_EQ(g_sent.back().tx_chain_mask, 2u);
    EXPECT_EQ(c->cfg.cal_done[0], 2u);
    EXPECT_EQ(c->cfg.cal_done[1], 1u);
    /* The chosen gains bracket the target: one step lower is below it, the
     * chosen one not. */
    for (const auto &tr : {std::pair<uint32_t, uint32_t>{0, 1}, {1, 0}}) {
        const uint8_t g = c->cal_data[tr.first * 4 + tr.second];
        const int32_t tx = c->tx_gain[tr.first];
        SCOPED_TRACE(g);
        EXPECT_LT(g_model(tr.second, g - 1u, tx), c->st.target);
        EXPECT_GE(g_model(tr.second, g + 1u, tx), c->st.target);
    }
    EXPECT_EQ(c->cfg.last_channel, 5180u);
    EXPECT_EQ(c->cfg.list[0].band_center_freq1, 5180u);
    EXPECT_EQ(c->cfg.list[0].valid, 1u);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].result, 1u);
    EXPECT_EQ(g_reports[0].not_tx_gain, 1u);
    EXPECT_EQ(log_records::of(mark, "wifiradar_dbg: Calibration Success").size(), 1u);
    EXPECT_EQ(log_records::of(mark, "wifiradar: Sm exited phyrf_sdbc_setupWiFiRadarPkt send Tx").size(), g_sent.size());
    /* The capture request of the channel carries the chosen gains. */
    phyrf_wr_capture_req req{};
    ASSERT_EQ(phyrf_wifiradar_CalRequest(0, 5180, &req), 1u);
    EXPECT_EQ(req.calGains[1], c->cal_data[0 * 4 + 1]);
    EXPECT_EQ(req.calGains[0], c->cal_data[1 * 4 + 0]);
    EXPECT_EQ(phyrf_wifiradar_CalRequest(0, 5200, &req), 0u);
    /* The same channel again is not calibrated anew. */
    phyrf_sdbc_StartWiFiRadarCal(0);
    EXPECT_EQ(log_records::of(mark, "wifiradar: BS recal not allowed directly").size(), 1u);
    EXPECT_EQ(g_reports.size(), 2u);
}

TEST_F(WifiRadarCal, OneReceiveChainEndsTheRunAtOnce)
{
    on(5180, 1);
    const uint32_t mark = log_records::mark();
    phyrf_sdbc_StartWiFiRadarCal(0);
    EXPECT_EQ(log_records::of(mark, "wifiradar: exit Reason number of chains < 2").size(), 1u);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(ctx()->cfg.in_progress, 0u);
    EXPECT_EQ(ctx()->cfg.failed, 1u);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].result, 0u);
}

TEST_F(WifiRadarCal, AThirdCalibratedChannelOverwritesTheFirstEntry)
{
    const uint32_t mark = log_records::mark();
    for (uint16_t f : {5180, 5200, 5220}) {
        on(f);
        g_sent.clear();
        phyrf_sdbc_StartWiFiRadarCal(0);
        complete_all();
        EXPECT_EQ(ctx()->cfg.success, 1u) << f;
    }
    EXPECT_EQ(ctx()->cfg.list[0].band_center_freq1, 5220u);
    EXPECT_EQ(ctx()->cfg.list[1].band_center_freq1, 5200u);
    EXPECT_EQ(ctx()->cfg.list[0].valid, 1u);
    EXPECT_EQ(log_records::of(mark, "wifiradar: Exceeding %d channel count hence writing over oldest data").size(), 1u);
}

TEST_F(WifiRadarCal, ARecalibrationOfAChannelNeverCalibratedIsRefusedAndOfACalibratedOneRuns)
{
    const uint32_t mark = log_records::mark();
    phyrf_wr_training_pkt req{};
    req.n_rep = 2;
    req.skip_ltf = 3;
    phyrf_wifiradar_DbgRecal(paprd_rig::rig::phy0(), &req);
    EXPECT_EQ(log_records::of(mark,
                              "wifiradar_dbg: cal_type %d, cal_channel %u, band_center_freq1 %u: Recal not allowed "
                              "without full cal atleast ran once")
                  .size(),
              1u);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(ctx()->cfg.in_progress, 0u);
    /* After a full run the recalibration searches every chain pair again
     * with the packet parameters given. */
    phyrf_sdbc_StartWiFiRadarCal(0);
    complete_all();
    g_sent.clear();
    phyrf_wifiradar_DbgRecal(paprd_rig::rig::phy0(), &req);
    ASSERT_FALSE(g_sent.empty());
    EXPECT_EQ(g_sent[0].n_rep, 2u);
    EXPECT_EQ(g_sent[0].skip_ltf, 3u);
    complete_all();
    EXPECT_EQ(ctx()->st.type, (uint32_t)PHYRF_WR_CAL_BS_RECAL);
    EXPECT_EQ(ctx()->cfg.success, 1u);
    EXPECT_EQ(ctx()->cfg.recal_mask, 0u);
    EXPECT_EQ(log_records::of(mark, "wifiradar_recal: refill").size(), 1u);
}

TEST_F(WifiRadarCal, TheHundredAndFirstTrainingPacketEndsTheRunWithFailure)
{
    /* Nothing is captured: every gain reads too weak a signal. */
    g_model = [](uint32_t, uint32_t, int32_t) { return 0.0; };
    const uint32_t mark = log_records::mark();
    phyrf_sdbc_StartWiFiRadarCal(0);
    complete_all();
    EXPECT_EQ(g_sent.size(), (size_t)PHYRF_WR_MAX_PACKETS);
    EXPECT_EQ(log_records::of(mark, "wifiradar: transmitted_training_packets >100 exit").size(), 1u);
    EXPECT_EQ(ctx()->cfg.failed, 1u);
    EXPECT_EQ(ctx()->cfg.in_progress, 0u);
    EXPECT_EQ(ctx()->cfg.gain_clamped, 1u);
    EXPECT_GE(log_records::of(mark, "wifiradar: activating tx gain iterator since very weak signal").size(), 1u);
    /* The iterator raised the transmit gain up to the top of its range. */
    EXPECT_GT(g_sent.back().tx_gain[0], g_sent.front().tx_gain[0]);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].result, 0u);
}

TEST_F(WifiRadarCal, AFinalIntervalWithoutASignChangeFailsTheChainAndTheRunGoesOn)
{
    /* Chain 1's variance meets the target exactly at the lowest gain and
     * lies above it everywhere else: its final interval has no sign
     * change.  Chain 0 sees the ordinary signal. */
    g_model = [](uint32_t chain, uint32_t g, int32_t tx) {
        const double t = phyrf_wifiradar_Ctx(0)->st.target;
        if (chain == 1)
            return g == 0 ? t : 4 * t;
        return 2000.0 * std::pow(10.0, (g + tx) / 10.0);
    };
    const uint32_t mark = log_records::mark();
    phyrf_sdbc_StartWiFiRadarCal(0);
    complete_all();
    EXPECT_EQ(log_records::of(mark, "wifiradar:case failed tx_chain%u,chainItr%u  \n").size(), 1u);
    EXPECT_EQ(ctx()->cfg.cal_done[0], 0u);
    /* The second transmit chain still ran and calibrated chain 0. */
    EXPECT_EQ(g_sent.back().tx_chain_mask, 2u);
    EXPECT_EQ(ctx()->cfg.cal_done[1], 1u);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].result, 1u);
}

TEST_F(WifiRadarCal, AnAbortEndsTheRunAndLateCompletionsAreIgnored)
{
    struct row {
        const char *what;
        void (*abort)();
    } rows[] = {
        {"abort", [] { phyrf_sdbc_AbortWiFiRadarCal(0); }},
        {"device reset", [] { phyrf_wifiradar_abort_cal(paprd_rig::rig::phy0()); }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ctx()->cfg.aborts = 0;
        g_sent.clear();
        g_reports.clear();
        const uint32_t mark = log_records::mark();
        phyrf_sdbc_StartWiFiRadarCal(0);
        ASSERT_EQ(g_sent.size(), 1u);
        r.abort();
        EXPECT_EQ(ctx()->cfg.in_progress, 0u);
        EXPECT_EQ(ctx()->cfg.status, PHYRF_WR_STATUS_ABORTED);
        EXPECT_EQ(ctx()->cfg.aborts, 1u);
        EXPECT_EQ(log_records::of(mark, "wifiradar: cal aborted for %d home channel %d").size(), 1u);
        complete_all();
        EXPECT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(g_reports.size(), 1u);
        /* Nothing in progress: a further abort does nothing. */
        r.abort();
        EXPECT_EQ(ctx()->cfg.aborts, 1u);
        /* An aborted run leaves its channel entry empty. */
        EXPECT_EQ(ctx()->cfg.list[0].valid, 0u);
    }
}

TEST_F(WifiRadarCal, ARunInProgressOnAnotherChannelGivesWayAndOnItsOwnIsKept)
{
    const uint32_t mark = log_records::mark();
    phyrf_sdbc_StartWiFiRadarCal(0);
    ASSERT_EQ(ctx()->cfg.in_progress, 1u);
    /* A second request on the same channel leaves the run alone. */
    phyrf_sdbc_StartWiFiRadarCal(0);
    EXPECT_EQ(
        log_records::of(mark, "wifiradar: Previous main cal session hasn't ended hence ignoring new recal requests")
            .size(),
        1u);
    EXPECT_EQ(g_sent.size(), 1u);
    /* On another channel the old run is dropped and a new one starts; the
     * old run's completions no longer belong to it. */
    on(5200);
    phyrf_sdbc_StartWiFiRadarCal(0);
    EXPECT_EQ(ctx()->cfg.cal_channel, 5200u);
    EXPECT_EQ(g_sent.size(), 2u);
    complete_all();
    EXPECT_EQ(ctx()->cfg.success, 1u);
    /* The dropped run never filled its entry: the new channel takes it. */
    EXPECT_EQ(ctx()->cfg.list[0].band_center_freq1, 5200u);
    EXPECT_EQ(ctx()->cfg.list[1].band_center_freq1, 0u);
}

TEST_F(WifiRadarCal, AStrongSignalLowersTheTransmitGainToTheBottomOfItsRangeNotToItsTop)
{
    /* Too strong at every receive gain: the iterator takes the transmit
     * gain down by 4 a packet; below 0 it stays at 0. */
    g_model = [](uint32_t, uint32_t, int32_t) { return 1e12; };
    const uint32_t mark = log_records::mark();
    phyrf_sdbc_StartWiFiRadarCal(0);
    complete_all();
    EXPECT_GE(log_records::of(mark, "wifiradar: Reducing Tx gain by 4").size(), 1u);
    EXPECT_EQ(ctx()->cfg.gain_clamped, 1u);
    int8_t prev = g_sent.front().tx_gain[0];
    for (const phyrf_wr_training_pkt &p : g_sent) {
        EXPECT_LE(p.tx_gain[0], prev);
        EXPECT_GE(p.tx_gain[0], 0);
        prev = p.tx_gain[0];
    }
    EXPECT_EQ(g_sent.back().tx_gain[0], 0);
    EXPECT_EQ(ctx()->cfg.failed, 1u);
}

TEST_F(WifiRadarCal, TheStartTimerStartsOnlyOnItsOwnHomeChannel)
{
    phyrf_wr_start_timer *s = phyrf_wifiradar_StartTimer(0);
    const phyrf_wr_start_timer saved = *s;
    s->channel = 5200;
    s->armed = 1;
    const uint32_t mark = log_records::mark();
    phyrf_wifiradar_timer_hdlr(nullptr, 0);
    EXPECT_EQ(log_records::of(mark,
                              "wifiradar:  Timer Handler %d  current channel context is different from timer channel "
                              "context [%d %d]")
                  .size(),
              1u);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(s->armed, 0u) << "the expiry leaves the timer unarmed";
    s->channel = 5180;
    phyrf_wifiradar_timer_hdlr(nullptr, 0);
    EXPECT_EQ(log_records::of(mark, "wifiradar: Start Calibration : %d ms Timer expired ").size(), 1u);
    EXPECT_EQ(g_sent.size(), 1u);
    EXPECT_TRUE(log_records::of(mark, "wifiradar: passed null pointer").empty());
    phyrf_wifiradar_timer_hdlr(nullptr, PHYRF_MAX_PHYS);
    EXPECT_EQ(log_records::of(mark, "wifiradar: passed null pointer").size(), 1u) << "a PHY the image lacks";
    *s = saved;
}

TEST_F(WifiRadarCal, TheChecksBeforeARunEachEndTheRequest)
{
    struct row {
        const char *what;
        std::function<void()> set;
        const char *log;
    } rows[] = {
        {"disabled", [] { ctx()->cfg.enabled = 0; }, "wifiradar: Not Enabled"},
        {"no AP vap", [] { ctx()->cfg.ap_vap_exists = 0; }, "wifiradar: AP vap doesn't exist hence trigger failed"},
        {"foreign channel",
         [] { paprd_rig::rig::channel(5180, k_mode_5g_20, 0, 3, 3); },
         "wifiradar: foreign channel is not supported "},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ctx()->cfg.enabled = 1;
        ctx()->cfg.ap_vap_exists = 1;
        on(5180);
        r.set();
        const uint32_t mark = log_records::mark();
        phyrf_sdbc_StartWiFiRadarCal(0);
        EXPECT_EQ(log_records::of(mark, r.log).size(), 1u);
        EXPECT_TRUE(g_sent.empty());
        EXPECT_EQ(ctx()->cfg.in_progress, 0u);
    }
}

TEST_F(WifiRadarCal, FirmwareMode1MakesEveryEntryReturnAtOnce)
{
    platform_set_fw_mode(1);
    const uint32_t mark = log_records::mark();
    phyrf_sdbc_StartWiFiRadarCal(0);
    phyrf_sdbc_TriggerWiFiRadarCal(0);
    phyrf_sdbc_WiFiRadarCalibrationSM(0);
    phyrf_sdbc_WiFiRadarCalEvent(0, PHYRF_WR_EVENT_CAPTURE_COMPLETE);
    phyrf_sdbc_AbortWiFiRadarCal(0);
    phyrf_sdbc_WiFiRadarVdevNotify(0, 1);
    phyrf_wifiradar_timer_hdlr(nullptr, 0);
    phyrf_wifiradar_Dbg(paprd_rig::rig::phy0());
    phyrf_wr_training_pkt pkt{};
    phyrf_wifiradar_DbgRecal(paprd_rig::rig::phy0(), &pkt);
    phyrf_wifiradar_SendPkt(0, &pkt);
    EXPECT_EQ(phyrf_wifiradar_IsEnabled(paprd_rig::rig::phy0()), 0u);
    EXPECT_TRUE(log_records::formats(mark).empty());
    EXPECT_TRUE(g_sent.empty());
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(ctx()->st.capture_complete, 0u);
    platform_set_fw_mode(0);
}

TEST_F(WifiRadarCal, ATransmitGainRunFindsTheGainWhoseMeanMeetsTheTarget)
{
    const uint32_t mark = log_records::mark();
    phyrf_wifiradar_Dbg(paprd_rig::rig::phy0());
    complete_all();
    EXPECT_EQ(ctx()->cfg.success, 1u);
    EXPECT_EQ(log_records::of(mark, "wifiradar: fix Rx gain as %d").size(), g_sent.size());
    const int32_t g = ctx()->init_tx_gain;
    EXPECT_LT(g_model(1, PHYRF_WR_FIXED_RX_GAIN, g), ctx()->st.target);
    EXPECT_GE(g_model(1, PHYRF_WR_FIXED_RX_GAIN, g + 1), ctx()->st.target);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].not_tx_gain, 0u);
    /* A transmit-gain run does not make the channel a calibrated one. */
    EXPECT_EQ(ctx()->cfg.last_channel, 0u);
}

}  // namespace

namespace {

void debug131(std::vector<uint32_t> a) { phyrf_debug_cmd_handler(131)((uint32_t)a.size(), a.data()); }

TEST_F(WifiRadarCal, DebugCommand131RunsDumpsAndChecksItsArguments)
{
    ASSERT_NE(phyrf_debug_cmd_handler(131), nullptr);
    uint32_t mark = log_records::mark();
    /* A recalibration with eight words sets the type and stops there. */
    debug131({131, 0, 0, 0, PHYRF_WR_CAL_RECAL, 1, 0, 1});
    EXPECT_EQ(log_records::of(mark, "wifiradar: requires 9 args").size(), 1u);
    EXPECT_EQ(ctx()->st.type, (uint32_t)PHYRF_WR_CAL_RECAL);
    EXPECT_TRUE(g_sent.empty());
    /* With the no-transmit flag a full run sets its packet up and sends
     * nothing. */
    debug131({131, 0, 0, 1, PHYRF_WR_CAL_FULL});
    EXPECT_EQ(log_records::of(mark, "wifiradar: Invoking SM").size(), 2u);
    EXPECT_EQ(ctx()->cfg.in_progress, 1u);
    EXPECT_TRUE(g_sent.empty());
    phyrf_sdbc_AbortWiFiRadarCal(0);
    /* Then a full run that transmits, and its status. */
    debug131({131, 0, 0, 0, PHYRF_WR_CAL_FULL});
    complete_all();
    mark = log_records::mark();
    debug131({131, 0, 5});
    const auto st = log_records::of(mark, "wifiradar_dbg: Calibration packet success count %u");
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(st[0], std::vector<uint32_t>{(uint32_t)g_sent.size()});
    debug131({131, 0, 5, 1});
    EXPECT_EQ(log_records::of(mark, "wifiradar: requires 3 args").size(), 1u);
    /* One packet by hand: repetitions, bandwidth, chain mask, gains. */
    const size_t before = g_sent.size();
    debug131({131, 0, 3, 2, 1, 2, 0x0000FB05u});
    ASSERT_EQ(g_sent.size(), before + 1);
    EXPECT_EQ(g_sent.back().n_rep, 2u);
    EXPECT_EQ(g_sent.back().pkt_bw, 1u);
    EXPECT_EQ(g_sent.back().tx_chain_mask, 2u);
    EXPECT_EQ(g_sent.back().tx_gain[0], 5);
    EXPECT_EQ(g_sent.back().tx_gain[1], -5);
    debug131({131, 0, 3, 2});
    EXPECT_EQ(log_records::of(mark, "wifiradar: requires 7 args").size(), 1u);
    EXPECT_EQ(g_sent.size(), before + 1);
    /* Above 5 nothing. */
    const uint32_t quiet = log_records::mark();
    debug131({131, 0, 6});
    EXPECT_TRUE(log_records::formats(quiet).empty());
}

}  // namespace
