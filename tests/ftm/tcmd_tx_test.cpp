// The transmit engine on its own: a request's defaults and chain
// restriction, refused modes with the coexistence state they restore, the
// payload fill of every type within the buffer, the queue parameters of
// the duty-cycle modes and the stop that restores them, the completion
// count that stops a counted run, the rate words of test rate codes, the
// frame set-up's chains and the chain masks it hands rate control, the
// continuous-wave tone, and the payload a duration percentage bounds.
#include <gtest/gtest.h>

#include <algorithm>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_tone_plan.h"
#include "ftm/ftm_util.h"
#include "ftm/tcmd_tx.h"
#include "kora/kora_sim.h"
#include "phy/hca_ProcessCmd.h"
#include "phy/phyrf_mc_paprd.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_steps.h"
#include "phy/wal_rate.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/ftm_rig.h"
#include "tests/support/hca_rig.h"
#include "tests/support/timer_thread.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/pktgen.h"
#include "wal/wal_phy.h"
#include "wal/wal_rc_pdev.h"

namespace {

std::vector<std::pair<uint32_t, uint32_t>> g_coex;
void coex_rec(uint32_t state, uint32_t mhz) { g_coex.push_back({state, mhz}); }
int g_stops;
void stop_rec(void) { g_stops++; }

class TcmdTx : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        FtmRig::SetUp();
        pdev_.mac_active = 1;
        saved_caps_ = tcmdBoardCaps;
        saved_hook_ = tcmd_coex_state_hook;
        tcmd_coex_state_hook = coex_rec;
        g_coex.clear();
        g_stops = 0;
        init();
    }
    void TearDown() override
    {
        tcmdBoardCaps = saved_caps_;
        tcmd_coex_state_hook = saved_hook_;
        FtmRig::TearDown();
    }
    /* A request whose channel fails (WLAN mode 20 on either band), so the
     * engine stops before the radio. */
    static TCMD_CONT_TX unplaced()
    {
        TCMD_CONT_TX r{};
        r.mode = 2;
        r.wlanMode = 20;
        r.chainMask = 1;
        return r;
    }
    tcmd_board_caps saved_caps_{};
    void (*saved_hook_)(uint32_t, uint32_t) = nullptr;
};

TEST_F(TcmdTx, ZeroSizeAndFrequencyTakeTheDefaultsAndChainsTheBoards)
{
    struct row {
        uint8_t band_2g;
        uint32_t chain, board;
        uint32_t want_freq, want_chain;
        bool restricted;
    };
    const row rows[] = {
        {1, 0x1, 0x3, 2412, 0x1, false}, {0, 0x7, 0x3, 5500, 0x3, true}, {1, 0xF, 0x1, 2412, 0x1, true}};
    for (const row &w : rows) {
        tcmdBoardCaps.band_2g = w.band_2g;
        tcmdBoardCaps.tx_chainmask = (uint8_t)w.board;
        tcmd_tx_init();
        TCMD_CONT_TX r = unplaced();
        r.chainMask = w.chain;
        const uint32_t seq = wlan_log_mem_written();
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r);
        EXPECT_EQ(tcmdContTx[0].pktSz, TCMD_PKT_SZ_DEFAULT);
        EXPECT_EQ(tcmdContTx[0].freq, w.want_freq);
        EXPECT_EQ(tcmdContTx[0].chainMask, w.want_chain);
        EXPECT_EQ(wlan_test::logs_since(seq, "tcmd_cont_tx_cmd: Restricting chainmask").size(), w.restricted ? 1u : 0u);
        EXPECT_EQ(wlan_test::logs_since(seq, "TCMD: Setup chan failed").size(), 1u);
        EXPECT_EQ(tcmd_state[0].tcmdTxGo, 0u);
    }
}

TEST_F(TcmdTx, ATransmissionWhileAReceptionRunsStartsAfterTheStartDelay)
{
    kora_sim::set_virtual_clock(true);
    timer_thread_support::timer_thread tt{WLAN_THREAD_ID_BE};
    tcmd_state[0].tcmdRxGo = 1;
    TCMD_CONT_TX r = unplaced();
    r.freq = 2437;
    uint32_t seq = wlan_log_mem_written();
    tt.run([&] { tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r); });
    EXPECT_EQ(tcmd_state[0].tcmdRxGo, 0u);
    EXPECT_EQ(wlan_test::logs_since(seq, "tcmd_cont_tx_cmd: phyId %d tcmdRxGo %d ... stop Rx").size(), 1u);
    EXPECT_TRUE(wlan_test::logs_since(seq, "TCMD: Setup chan failed").empty());
    /* The request given is changed afterwards; the copy runs, after the
     * start delay and not before. */
    r.freq = 5180;
    tt.advance(tcmdStartDelayUs - 1000);
    EXPECT_TRUE(wlan_test::logs_since(seq, "TCMD: Setup chan failed").empty());
    tt.advance(2000);
    const auto logs = wlan_test::logs_since(seq, "TCMD: Setup chan failed");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[0], 2437u);
    tt.run([] { tcmd_tx_init(); });
    kora_sim::set_virtual_clock(false);
}

/* A request while the generator still sends, the run it stops or one
 * stopped before, waits for the generator's end (not for an end while it
 * runs again), or for the time-out, before it sets up its channel; a stop
 * drops it. */
TEST_F(TcmdTx, ARequestWaitsForTheEndOfTheRunItStops)
{
    struct row {
        const char *name;
        int how; /* 0 the generator's end, 1 the time-out, 2 a stop */
        size_t setups, timeouts;
        uint8_t go = 2; /* the transmit state before: 0 a run stopped before, still ending */
    };
    const row rows[] = {{"its end", 0, 1, 0},
                        {"the time-out", 1, 1, 1},
                        {"a stop", 2, 0, 0},
                        {"a run stopped before ends", 0, 1, 0, 0},
                        {"a run stopped before times out", 1, 1, 1, 0}};
    kora_sim::set_virtual_clock(true);
    timer_thread_support::timer_thread tt{WLAN_THREAD_ID_BE};
    for (const row &w : rows) {
        SCOPED_TRACE(w.name);
        tcmd_state[0].tcmdTxGo = w.go;
        pktgen_dev_get(0)->running = 1;
        TCMD_CONT_TX r = unplaced();
        r.freq = 2437;
        const uint32_t seq = wlan_log_mem_written();
        tt.run([&] { tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r); });
        EXPECT_EQ(tcmd_state[0].tcmdTxGo, 0u) << "the run was stopped";
        EXPECT_EQ(wlan_test::logs_since(seq, "tcmd_cont_tx_cmd: phyId %d waits for the packet generator's end").size(),
                  1u);
        /* The request given is changed afterwards: its copy runs. */
        r.freq = 5180;
        tt.run([] { tcmd_tx_gen_done(0); });
        tt.advance(1000);
        EXPECT_TRUE(wlan_test::logs_since(seq, "TCMD: Setup chan failed").empty()) << "frames of the run still leave";
        if (w.how == 2) {
            TCMD_CONT_TX stop{};
            tt.run([&] { tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop); });
        }
        if (w.how != 1) {
            pktgen_dev_get(0)->running = 0;
            tt.run([] { tcmd_tx_gen_done(0); });
        }
        tt.advance((uint64_t)TCMD_TX_WAIT_MS * 1000u);
        const auto setups = wlan_test::logs_since(seq, "TCMD: Setup chan failed");
        ASSERT_EQ(setups.size(), w.setups);
        if (w.setups != 0)
            EXPECT_EQ(setups[0].args[0], 2437u);
        EXPECT_EQ(
            wlan_test::logs_since(seq, "tcmd_cont_tx_cmd: phyId %d the packet generator did not end in %d ms").size(),
            w.timeouts);
        pktgen_dev_get(0)->running = 0;
        tt.run([] { tcmd_tx_gen_done(0); });
        EXPECT_EQ(wlan_test::logs_since(seq, "TCMD: Setup chan failed").size(), w.setups) << "a late end runs nothing";
    }
    tt.run([] { tcmd_tx_init(); });
    kora_sim::set_virtual_clock(false);
}

TEST_F(TcmdTx, UnsupportedModesEndTheCoexistenceStateAndSendNothing)
{
    for (uint32_t mode : {5u, 6u, 9u, 10u, 12u, 255u}) {
        g_coex.clear();
        tcmdTxCoexState = TCMD_TX_COEX_RUN;
        TCMD_CONT_TX r = unplaced();
        r.mode = mode;
        r.freq = 2437;
        const uint32_t seq = wlan_log_mem_written();
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r);
        EXPECT_EQ(wlan_test::logs_since(seq, "Error tcmd_cont_txunsupport mode! ").size(), 1u) << mode;
        EXPECT_EQ(tcmdCoexWeight, 2u);
        EXPECT_EQ(tcmdTxCoexState, TCMD_TX_COEX_IDLE);
        EXPECT_EQ(g_coex, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 2437}})) << mode;
        EXPECT_EQ(tcmd_state[0].tcmdTxGo, 0u);
    }
    /* A null request or a PHY without a pdev does nothing. */
    tcmd_cont_tx_cmd(&tcmdCtx.phys[0], nullptr);
    ftm_phy_rec none{};
    TCMD_CONT_TX r = unplaced();
    tcmd_cont_tx_cmd(&none, &r);
    EXPECT_EQ(tcmd_state[0].tcmdTxGo, 0u);
}

TEST_F(TcmdTx, PayloadsFillWithinTheBuffer)
{
    struct row {
        uint32_t type, size, patlen;
        uint32_t want_len;
    };
    const row rows[] = {
        {0, 100, 0, 100},
        {1, 100, 0, 100},
        {2, 5000, 0, 4096}, /* fixed bytes, at most the buffer */
        {3, 40, 0, 32},
        {3, 8, 0, 16},
        {4, 100, 0, 64}, /* whole periods, at least one */
        {5, 3000, 0, 4096},
        {5, 9000, 0, 4096},
        {6, 100, 3, 100}, /* PN15's period is the buffer */
        {6, 50, 200, 50},
        {6, 5000, 40, 4096},
        {6, 10, 0, 0}, /* pattern clamped to 40 bytes */
    };
    for (const row &w : rows) {
        TCMD_CONT_TX r{};
        r.payloadType = w.type;
        r.pktSz = w.size;
        r.patternLen = w.patlen;
        for (uint32_t i = 0; i < TCMD_PATTERN_BYTES; i++)
            r.pattern[i] = (uint8_t)(0x30 + i);
        tcmd_payload_fill(r);
        uint32_t len = 0;
        const uint8_t *p = tcmd_tx_payload(&len);
        EXPECT_EQ(len, w.want_len) << w.type << "/" << w.size;
        if (w.type == 6 && len != 0) {
            const uint32_t n = w.patlen < TCMD_PATTERN_BYTES ? w.patlen : TCMD_PATTERN_BYTES;
            for (uint32_t i = 0; i < len; i++)
                ASSERT_EQ(p[i], 0x30 + i % n) << i;
        }
        if (w.type >= 3 && w.type <= 5) {
            /* Each period repeats the first one, which is the sequence. */
            const uint32_t period = 1u << (w.type == 3 ? 4 : w.type == 4 ? 6 : 12);
            std::vector<uint8_t> seq(period + 8, 0);
            const uint32_t order = w.type == 3 ? 7 : w.type == 4 ? 9 : 15;
            ftm_pnSeqGen((1u << order) - 1u, order, seq.data(), period * 8);
            for (uint32_t i = 0; i < len; i++)
                ASSERT_EQ(p[i], seq[i % period]) << w.type << " byte " << i;
        }
    }
}

TEST_F(TcmdTx, DutyCycleQueuesStayInRangeAndAStopRestoresTheDefaults)
{
    struct row {
        uint32_t mode, aifs_value, duty;
        uint32_t aifs, cw;
    };
    const row rows[] = {
        {2, 0, 0, 11, 0},
        {2, 0, 50, 5, 0},
        {2, 0, 100, 0, 0},
        {2, 0, 150, 0, 0},
        {2, 0, 0xFFFFFFFFu, 0, 0},
        {1, 7, 0, 7, 0},
        {0, 7, 0, 7, 1},
    };
    for (const row &w : rows) {
        ftm_txq_update(w.mode, w.aifs_value, w.duty, 0);
        for (const tcmd_txq_params &q : tcmdTxqParams) {
            EXPECT_EQ(q.aifs, w.aifs) << w.mode << "/" << w.duty;
            EXPECT_EQ(q.cw_min, w.cw) << w.mode;
            EXPECT_EQ(q.cw_max, w.cw) << w.mode;
            EXPECT_EQ(q.skip, 0u);
        }
    }
    TCMD_CONT_TX stop{};
    stop.miscFlags = 0x100;
    tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop);
    for (const tcmd_txq_params &q : tcmdTxqParams) {
        EXPECT_EQ(q.cw_max, 1023u);
        EXPECT_EQ(q.cw_min, 15u);
        EXPECT_EQ(q.aifs, 3u);
    }
}

/* A set-up programs the pdev's channel only when the request or a force
 * condition asks for it: the pdev's channel is cleared before each step,
 * so a step that programs shows the channel again. */
TEST_F(TcmdTx, ARepeatedSetUpKeepsTheChannelUnlessAForceConditionHolds)
{
    ftm_phy_rec *phy = &tcmdCtx.phys[0];
    tcmd_state_rec &s = tcmd_state[0];
    const tcmd_chan_req wide = {5210, 5530, 13, 0, 0x1, 0, 0, 0};
    struct row {
        const char *what;
        void (*prepare)(tcmd_chan_req &q, tcmd_state_rec &s, ftm_phy_rec *phy);
        bool programs;
        uint32_t same_logs;
    };
    const row rows[] = {
        {"first set-up", [](tcmd_chan_req &, tcmd_state_rec &, ftm_phy_rec *) {}, true, 0},
        {"the same WLAN-13 request", [](tcmd_chan_req &, tcmd_state_rec &, ftm_phy_rec *) {}, false, 1},
        {"no power-control mode",
         [](tcmd_chan_req &q, tcmd_state_rec &, ftm_phy_rec *) { q.tpcm = TCMD_TPCM_NONE; },
         false,
         1},
        {"another power-control mode", [](tcmd_chan_req &q, tcmd_state_rec &, ftm_phy_rec *) { q.tpcm = 4; }, true, 0},
        {"that mode again", [](tcmd_chan_req &q, tcmd_state_rec &, ftm_phy_rec *) { q.tpcm = 4; }, false, 1},
        {"another baseband option word",
         [](tcmd_chan_req &, tcmd_state_rec &st, ftm_phy_rec *) { st.bbOption = 1; },
         true,
         0},
        {"the one-shot flag with the word 1",
         [](tcmd_chan_req &, tcmd_state_rec &st, ftm_phy_rec *) {
             st.bbOption = 1;
             st.forceOnce = 1;
         },
         false,
         1},
        {"word 0 (a change of the word)",
         [](tcmd_chan_req &, tcmd_state_rec &st, ftm_phy_rec *) { st.bbOption = 0; },
         true,
         0},
        {"the one-shot flag with the word 0",
         [](tcmd_chan_req &, tcmd_state_rec &st, ftm_phy_rec *) {
             st.bbOption = 0;
             st.forceOnce = 1;
         },
         true,
         0},
        {"the flag was taken", [](tcmd_chan_req &, tcmd_state_rec &st, ftm_phy_rec *) { st.bbOption = 0; }, false, 1},
        {"the debug count",
         [](tcmd_chan_req &, tcmd_state_rec &st, ftm_phy_rec *) {
             st.bbOption = 0;
             tcmdChanDbgForce = 1;
         },
         true,
         0},
        {"another chain mask",
         [](tcmd_chan_req &q, tcmd_state_rec &st, ftm_phy_rec *) {
             st.bbOption = 0;
             tcmdChanDbgForce = 0;
             q.chainMask = 0x3;
         },
         true,
         0},
        {"another second frequency",
         [](tcmd_chan_req &q, tcmd_state_rec &st, ftm_phy_rec *) {
             st.bbOption = 0;
             q.chainMask = 0x3;
             q.freq2 = 5690;
         },
         true,
         0},
        {"the 165 MHz flags",
         [](tcmd_chan_req &q, tcmd_state_rec &st, ftm_phy_rec *) {
             st.bbOption = 0;
             q.chainMask = 0x3;
             q.freq2 = 5690;
             q.miscFlags = 1u << 14;
         },
         true,
         0},
        {"a channel programmed by another command",
         [](tcmd_chan_req &q, tcmd_state_rec &st, ftm_phy_rec *p) {
             st.bbOption = 0;
             q.chainMask = 0x3;
             q.freq2 = 5690;
             q.miscFlags = 1u << 14;
             tcmd_channel c;
             tcmd_get_channel(2412, 0, 0, &c, 0, 0);
             tcmd_chan_program(p, c, 1);
         },
         true,
         0},
    };
    for (const row &w : rows) {
        tcmd_chan_req q = wide;
        w.prepare(q, s, phy);
        pdev_.cur_chan = {};
        const uint32_t seq = wlan_log_mem_written();
        tcmd_channel ch{};
        EXPECT_EQ(tcmd_setup_channel_req(phy, q, &ch), 0) << w.what;
        EXPECT_EQ(ch.band_center_freq1, 5210u) << w.what;
        EXPECT_EQ(pdev_.cur_chan.mhz != 0, w.programs) << w.what;
        if (w.programs)
            EXPECT_EQ(pdev_.cur_chan.mhz, ch.mhz) << w.what;
        EXPECT_EQ(wlan_test::logs_since(seq,
                                        "tcmd_setup_channel_real: VHT 160/80P80/165: wlanMode %d, same channel, "
                                        "no need to do set channel... return")
                      .size(),
                  w.same_logs)
            << w.what;
    }
    tcmdChanDbgForce = 0;
    /* Other WLAN modes compare without the second frequency and keep the
     * channel silently; a PHY-mode class or frequency change programs. */
    struct other {
        uint32_t freq, freq2, wlan;
        bool programs;
    };
    const other others[] = {
        {5180, 0, 1, true}, {5180, 5500, 1, false}, {5180, 0, 3, true}, {5200, 0, 3, true}, {5200, 0, 3, false}};
    for (const other &o : others) {
        const tcmd_chan_req q = {o.freq, o.freq2, o.wlan, 0, 0x3, 0, 0, 0};
        pdev_.cur_chan = {};
        const uint32_t seq = wlan_log_mem_written();
        tcmd_channel ch{};
        EXPECT_EQ(tcmd_setup_channel_req(phy, q, &ch), 0) << o.freq << "/" << o.wlan;
        EXPECT_EQ(pdev_.cur_chan.mhz != 0, o.programs) << o.freq << "/" << o.freq2 << "/" << o.wlan;
        EXPECT_TRUE(wlan_test::logs_since(seq, "tcmd_setup_channel_real: VHT").empty());
    }
    /* An unknown channel programs nothing and answers -1. */
    pdev_.cur_chan = {};
    tcmd_channel ch{};
    EXPECT_EQ(tcmd_setup_channel_req(phy, {2440, 0, 0, 0, 1, 0, 0, 0}, &ch), -1);
    EXPECT_EQ(pdev_.cur_chan.mhz, 0u);
}

/* The transceiver as the GLUT-to-gain query finds it: each chain's gain
 * index of a GLUT index is 3 x the index + 20 x the chain + 1. */
class glut_trx final : public HcaHwComponent {
public:
    std::vector<std::pair<uint32_t, uint32_t>> asked; /* chain, GLUT index */
    uint32_t processCmd(hcaCmdFrame *f) override
    {
        if (f->cmdId != 0x1120Au)
            return HCA_CMD_UNKNOWN;
        uint32_t a[HCA_OP_ARGS];
        (void)hcaLoadArgs(f, a);
        asked.push_back({a[1], a[2]});
        *hcaWordPtr<uint16_t>(a[3]) = (uint16_t)(3u * a[2] + 20u * a[1] + 1u);
        return 0;
    }
    uint32_t queryPair(uint32_t, uint32_t *, uint32_t *) override { return 1; }
};

/* The power step by power-control mode: the value, the rewritten mode
 * and gain index, the pdev's transmit-power limit of the band (126 when a
 * hook takes the value) and the hook. */
TEST_F(TcmdTx, ThePowerControlModeChoosesTheValueTheLimitAndTheHook)
{
    /* The GLUT query reaches the PAPRD interface's slot 13. */
    EXPECT_EQ(hcaMethodOp(HCA_IF_PAPRD, 0x1120Au - hcaIfaceBase(HCA_IF_PAPRD)) + 1u, 13u);
    glut_trx trx;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    struct row {
        uint32_t tpcm, chains, mhz;
        uint16_t gain;
        int8_t offset;
        uint32_t value, tpcm_after, gain_after, limit;
        uint8_t hook;
        const char *chain_log; /* chain and GLUT index asked */
    };
    const row rows[] = {
        {0, 0x1, 2412, 9, 0, 40, 0, 9, 40, TCMD_PWR_HOOK_NONE, nullptr},
        {3, 0x1, 5180, 9, 0, 40, 3, 9, 40, TCMD_PWR_HOOK_NONE, nullptr},
        {5, 0x1, 2412, 9, 0, 126, 5, 9, 126, TCMD_PWR_HOOK_IDLE, nullptr},
        {1, 0x1, 2412, 9, 0, 40, 1, 9, 126, TCMD_PWR_HOOK_IDLE, nullptr},
        {4, 0x1, 2412, 9, -2, 9 * 256 + 0xFE, 4, 9, 126, TCMD_PWR_HOOK_GAIN, nullptr},
        {6, 0x1, 2412, 5, 3, 16 * 256 + 3, 4, 16, 126, TCMD_PWR_HOOK_GAIN, "0/5"},
        {6, 0x6, 5180, 5, 0, 36 * 256, 4, 36, 126, TCMD_PWR_HOOK_GAIN, "1/5"},
        {6, 0x4, 2412, 7, 1, 62 * 256 + 1, 4, 62, 126, TCMD_PWR_HOOK_GAIN, "2/7"},
    };
    for (const row &w : rows) {
        trx.asked.clear();
        pdev_.cur_chan = {};
        pdev_.cur_chan.mhz = (uint16_t)w.mhz;
        pdev_.tuning.txpower_limit_2g = 0xBEEF;
        pdev_.tuning.txpower_limit_5g = 0xBEEF;
        TCMD_CONT_TX r{};
        r.tpcm = w.tpcm;
        r.chainMask = w.chains;
        r.txPwr = 40;
        r.gainIdx = w.gain;
        r.pwrOffset = w.offset;
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(tcmd_tx_power(&tcmdCtx.phys[0], r), w.value) << w.tpcm << "/" << w.chains;
        EXPECT_EQ(r.tpcm, w.tpcm_after) << w.tpcm;
        EXPECT_EQ(r.gainIdx, w.gain_after) << w.tpcm;
        EXPECT_EQ(w.mhz >= 3000 ? pdev_.tuning.txpower_limit_5g : pdev_.tuning.txpower_limit_2g, w.limit) << w.tpcm;
        EXPECT_EQ(w.mhz >= 3000 ? pdev_.tuning.txpower_limit_2g : pdev_.tuning.txpower_limit_5g, 0xBEEF) << w.tpcm;
        EXPECT_EQ(tcmd_state[0].pwrHook, w.hook) << w.tpcm;
        EXPECT_EQ(tcmd_state[0].pwrHookValue, w.hook != TCMD_PWR_HOOK_NONE ? w.value : 0u) << w.tpcm;
        const auto logs = wlan_test::logs_since(seq, "PAPRD TCMD: Chain %d Glut Idx %d Gain Idx %d\n");
        if (w.chain_log == nullptr) {
            EXPECT_TRUE(trx.asked.empty()) << w.tpcm;
            EXPECT_TRUE(logs.empty()) << w.tpcm;
            continue;
        }
        ASSERT_EQ(trx.asked.size(), 1u) << w.chain_log;
        EXPECT_EQ(std::to_string(trx.asked[0].first) + "/" + std::to_string(trx.asked[0].second), w.chain_log);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{trx.asked[0].first, w.gain, w.gain_after}));
    }
    /* A transceiver that does not answer leaves gain index 0. */
    hca_rig::slot_swap none(HCA_COMP_TRX, nullptr);
    TCMD_CONT_TX r{};
    r.tpcm = 6;
    r.chainMask = 1;
    r.gainIdx = 5;
    r.pwrOffset = 2;
    EXPECT_EQ(tcmd_tx_power(&tcmdCtx.phys[0], r), 2u);
    EXPECT_EQ(r.tpcm, 4u);
    EXPECT_EQ(r.gainIdx, 0u);
}

/* The duty-cycle times: one frame's airtime at its rate within 500 and
 * 4343 us (a longer frame cut to what fits), the duty cycle within 5 and
 * 95 %, the off time less the pdev's parameter. */
TEST_F(TcmdTx, DutyCycleTimesStayWithinTheirLimits)
{
    struct row {
        uint32_t rate, size, duty, param;
        uint32_t tx, d, off, len;
        bool cut;
    };
    /* Rate code 4 is 6 Mbit/s, code 11 54 Mbit/s. */
    const row rows[] = {
        {4, 1500, 50, 0, 2000, 50, 2000, 1500, false},
        {4, 1500, 100, 0, 2000, 95, 105, 1500, false},
        {4, 1500, 0, 0, 2000, 5, 38000, 1500, false},
        {4, 1500, 0xFFFFFFFFu, 0, 2000, 95, 105, 1500, false},
        {11, 100, 50, 0, 500, 50, 500, 100, false},
        {4, 4000, 50, 0, 4342, 50, 4342, 3257, true},
        {4, 0xFFFFFFFFu, 50, 0, 4342, 50, 4342, 3257, true},
        {4, 1500, 50, 1500, 2000, 50, 500, 1500, false},
        {4, 1500, 50, 3000, 2000, 50, 0, 1500, false},
    };
    for (const row &w : rows) {
        TCMD_CONT_TX r{};
        r.dataRate = w.rate;
        r.pktSz = w.size;
        r.dutyCycle = w.duty;
        const uint32_t seq = wlan_log_mem_written();
        const tcmd_duty_rec d = ftm_txoff_dur_calc(r, w.param);
        EXPECT_EQ(d.txTime, w.tx) << w.size << "/" << w.duty;
        EXPECT_EQ(d.duty, w.d) << w.duty;
        EXPECT_EQ(d.offTime, w.off) << w.size << "/" << w.duty << "/" << w.param;
        EXPECT_EQ(d.pktLen, w.len) << w.size;
        EXPECT_EQ(wlan_test::logs_since(seq, "ftm_txoff_dur_calc: txtime = %d->%d").size(), w.cut ? 1u : 0u);
    }
    /* In duty-cycle mode the queues run without back-off. */
    ftm_txq_update(3, 7, 50, 0);
    for (const tcmd_txq_params &q : tcmdTxqParams) {
        EXPECT_EQ(q.aifs, 0u);
        EXPECT_EQ(q.cw_min, 0u);
        EXPECT_EQ(q.cw_max, 0u);
    }
}

/* A transmission of a PHY whose coexistence is active tells WLAN
 * coexistence it starts (2) on its frequency with weight 255, and its stop
 * that it ended (3); without the active flag coexistence hears nothing. */
TEST_F(TcmdTx, ARunningTransmissionHoldsTheCoexistenceStateUntilItsStop)
{
    for (uint32_t active : {1u, 0u}) {
        g_coex.clear();
        tcmdCoexActive = active;
        tcmdCoexWeight = 0;
        TCMD_CONT_TX r{};
        r.mode = 2;
        r.freq = 2437;
        r.chainMask = 1;
        r.dataRate = 11;
        r.numPkt = 0;
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r);
        EXPECT_EQ(tcmd_state[0].tcmdTxGo, 2u);
        EXPECT_EQ(tcmdTxCoexState, active ? TCMD_TX_COEX_RUN : TCMD_TX_COEX_IDLE);
        EXPECT_EQ(tcmdCoexWeight, active ? 255u : 0u);
        using heard = std::vector<std::pair<uint32_t, uint32_t>>;
        const heard started = active ? heard{{2, 2437}} : heard{};
        EXPECT_EQ(g_coex, started);
        TCMD_CONT_TX stop{};
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop);
        EXPECT_EQ(tcmd_state[0].tcmdTxGo, 0u);
        EXPECT_EQ(tcmdTxCoexState, TCMD_TX_COEX_IDLE);
        EXPECT_EQ(tcmdCoexWeight, 255u);
        EXPECT_EQ(tcmdCoexActive, 0u);
        const heard ended = active ? heard{{2, 2437}, {3, 2437}} : heard{};
        EXPECT_EQ(g_coex, ended);
    }
}

/* With misc-flags bit 6 the packet type names the rate class and the
 * bandwidth, the request's NSS the streams and the code less 20 the MCS;
 * codes the class cannot carry take MCS 0 with a log line. */
TEST(TcmdRate, PacketTypesNameTheClassAndBandwidthOfTheirRateCodes)
{
    struct row {
        uint32_t type, code, nss, freq;
        uint32_t preamble, streams, mcs, bw;
        bool refused;
    };
    const row rows[] = {
        {8, 27, 1, 2437, WAL_RATE_PREAMBLE_HE, 0, 7, 0, false},
        {9, 31, 2, 5180, WAL_RATE_PREAMBLE_HE, 1, 11, 1, false},
        {10, 20, 0, 5180, WAL_RATE_PREAMBLE_HE, 0, 0, 2, false},
        {17, 29, 4, 5180, WAL_RATE_PREAMBLE_HE, 3, 9, 3, false},
        {4, 29, 1, 5180, WAL_RATE_PREAMBLE_VHT, 0, 9, 0, false},
        {7, 25, 3, 5180, WAL_RATE_PREAMBLE_VHT, 2, 5, 3, false},
        {3, 23, 2, 2437, WAL_RATE_PREAMBLE_HT, 1, 3, 1, false},
        {34, 35, 2, 5180, WAL_RATE_PREAMBLE_EHT, 1, 15, 4, false},
        {1, 10, 2, 5180, WAL_RATE_PREAMBLE_OFDM, 0, 3, 0, false},
        {1, 17, 1, 5180, WAL_RATE_PREAMBLE_OFDM, 0, 4, 0, false},
        {51, 13, 1, 5180, WAL_RATE_PREAMBLE_OFDM, 0, 6, 2, false},
        {0, 0, 1, 2412, WAL_RATE_PREAMBLE_CCK, 0, 3, 0, false},
        {0, 6, 1, 2412, WAL_RATE_PREAMBLE_CCK, 0, 4, 0, false},
        {50, 3, 1, 2484, WAL_RATE_PREAMBLE_CCK, 0, 0, 1, false},
        /* Past the class's MCS, below 20, or more than eight streams. */
        {8, 34, 1, 2437, WAL_RATE_PREAMBLE_HE, 0, 0, 0, true},
        {2, 28, 1, 2437, WAL_RATE_PREAMBLE_HT, 0, 0, 0, true},
        {8, 5, 1, 2437, WAL_RATE_PREAMBLE_HE, 0, 0, 0, true},
        {8, 25, 9, 2437, WAL_RATE_PREAMBLE_HE, 0, 0, 0, true},
        {0, 7, 1, 2412, WAL_RATE_PREAMBLE_CCK, 0, 0, 0, true},
        {0xFF, 0xFFFFFFFFu, 0xFF, 0xFFFFFFFFu, WAL_RATE_PREAMBLE_OFDM, 0, 0, 0, true},
    };
    for (const row &w : rows) {
        TCMD_CONT_TX r{};
        r.miscFlags = 0x40;
        r.pktType = (uint8_t)w.type;
        r.dataRate = w.code;
        r.NSS = (uint8_t)w.nss;
        r.freq = w.freq;
        uint32_t bw = 99;
        const uint32_t seq = wlan_log_mem_written();
        const uint16_t rc = tcmd_rate_word_req(r, &bw);
        EXPECT_EQ(wal_rc_preamble(rc), w.preamble) << w.type << "/" << w.code;
        EXPECT_EQ(wal_rc_nss(rc), w.streams) << w.type << "/" << w.code;
        EXPECT_EQ(wal_rc_mcs(rc), w.mcs) << w.type << "/" << w.code;
        EXPECT_EQ(bw, w.bw) << w.type;
        EXPECT_EQ(wlan_test::logs_since(seq, "TX_TCMD: tcmd_wal_setup_data_rate: rc %d pktType %d nss %d out of range")
                      .size(),
                  w.refused ? 1u : 0u)
            << w.type << "/" << w.code;
    }
    /* A CCK rate above 2499 MHz is logged and kept; without bit 6 the rate
     * code alone decides. */
    TCMD_CONT_TX r{};
    r.miscFlags = 0x40;
    r.freq = 5180;
    r.pktType = 50;
    r.dataRate = 2;
    uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(wal_rc_preamble(tcmd_rate_word_req(r, nullptr)), (uint32_t)WAL_RATE_PREAMBLE_CCK);
    EXPECT_EQ(wlan_test::logs_since(seq, "TX_TCMD: tcmd_wal_setup_data_rate: rc %d invalid for freq %d").size(), 1u);
    r.miscFlags = 0;
    r.dataRate = 11;
    uint32_t bw = 99;
    EXPECT_EQ(tcmd_rate_word_req(r, &bw), tcmd_rate_word(11, nullptr));
    EXPECT_EQ(bw, 0u);
}

/* A request with DPD training (misc-flags bit 2) asks the transceiver
 * for the single-table option, marks the PHY's DPD running and tells the
 * PHY/RF layer DPD is on for its frequency (off without the bit); a stop
 * with the bit ends the training in the transceiver once. */
TEST_F(TcmdTx, ATransmissionWithDpdMarksItAndItsStopEndsIt)
{
    hca_rig::frame_keeper trx;
    trx.answer = 1;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    const auto dpd_frames = [&] {
        std::vector<std::vector<uint32_t>> v;
        for (const auto &k : trx.frames) {
            uint32_t id = 0;
            memcpy(&id, k.frame.data(), 4);
            if (id != 0x1125Eu)
                continue;
            std::vector<uint32_t> a(k.args.size() / 4);
            memcpy(a.data(), k.args.data(), a.size() * 4);
            v.push_back(a);
        }
        return v;
    };
    const uint32_t phy_word = hcaPtrWord(tcmdCtx.phys[0].phy_handle);
    struct row {
        uint32_t misc;
        bool dpd;
    };
    for (const row &w : {row{0x4, true}, row{0x0, false}}) {
        trx.frames.clear();
        tcmd_state[0].dpdRunning = 0;
        TCMD_CONT_TX r = unplaced(); /* its channel fails after the DPD step */
        r.freq = 2437;
        r.miscFlags = w.misc;
        const uint32_t seq = wlan_log_mem_written();
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r);
        EXPECT_EQ(tcmd_state[0].dpdRunning, w.dpd ? 1u : 0u);
        const auto one = wlan_test::logs_since(seq, "eDPDOneTableEn %x");
        ASSERT_EQ(one.size(), w.dpd ? 1u : 0u);
        if (w.dpd) {
            EXPECT_EQ(one[0].args, std::vector<uint32_t>{1u});
            EXPECT_EQ(dpd_frames(), (std::vector<std::vector<uint32_t>>{{phy_word, 2}}));
        }
        std::vector<std::vector<uint32_t>> told;
        for (const auto &l : wlan_test::logs_since(seq, "PAPRD: Channel = %d, dpd_enable = %d"))
            told.push_back(l.args);
        EXPECT_EQ(told, (std::vector<std::vector<uint32_t>>{{2437, w.dpd ? 1u : 0u}})) << w.misc;
    }
    /* The stop: with the bit and the mark once; without the bit nothing. */
    tcmd_state[0].dpdRunning = 1;
    trx.frames.clear();
    TCMD_CONT_TX stop{};
    tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop);
    EXPECT_TRUE(dpd_frames().empty());
    EXPECT_EQ(tcmd_state[0].dpdRunning, 1u);
    stop.miscFlags = 0x4;
    tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop);
    tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop);
    EXPECT_EQ(dpd_frames(), (std::vector<std::vector<uint32_t>>{{phy_word, 0}}));
    EXPECT_EQ(tcmd_state[0].dpdRunning, 0u);
}

/* Modes 2 and 3 size packet type 1 by the duration percentage and bound
 * type 0 at rate code 0; the PPDU duration follows the percentage. */
TEST_F(TcmdTx, TheDurationPercentageSizesTheFramesOfModesTwoAndThree)
{
    struct row {
        uint32_t mode, type, rate, size, p;
        uint16_t bw;
        uint32_t want_size, dur, max;
        bool further_kept;
    };
    const row rows[] = {
        {2, 1, 4, 100, 50, 0, 1500, 2742, 5429, false},
        {3, 1, 4, 100, 99, 0, 2970, 5429, 5429, false},
        {2, 1, 10, 2000, 99, 0, 1410, 5429, 5429, false},
        {2, 1, 10, 1000, 99, 0, 1000, 5429, 5429, false},
        {2, 1, 10, 2000, 98, 0, 2940, 5374, 5429, false},
        {2, 1, 4, 100, 250, 50, 3000, 5484, 5429, true}, /* at most 100 % */
        {2, 0, 0, 3000, 40, 0, 2170, 2193, 5429, true},
        {2, 0, 0, 2000, 40, 0, 2000, 2193, 5429, true},
        {2, 0, 4, 3000, 40, 0, 3000, 2193, 5429, true},
        {4, 1, 4, 100, 50, 0, 100, 0, 0, true},
        {11, 0, 0, 3000, 50, 0, 3000, 0, 0, true},
    };
    for (const row &w : rows) {
        TCMD_CONT_TX r{};
        r.mode = w.mode;
        r.pktType = (uint8_t)w.type;
        r.dataRate = w.rate;
        r.pktSz = w.size;
        r.dutyCycle = w.p;
        r.bw = w.bw;
        r.further = 7;
        tcmd_pkt_duration(0, r);
        EXPECT_EQ(r.pktSz, w.want_size) << w.mode << "/" << w.type << "/" << w.p;
        EXPECT_EQ(tcmd_state[0].ppduDur, w.dur) << w.mode << "/" << w.p;
        EXPECT_EQ(tcmd_state[0].maxPpduDur, w.max) << w.mode;
        EXPECT_EQ(r.further, w.further_kept ? 7u : 0u) << w.mode << "/" << w.type;
    }
}

TEST_F(TcmdTx, AStopRunsTheRegisteredAfterStopOperationOnce)
{
    tpcCal_afterTxStop = stop_rec;
    TCMD_CONT_TX stop{};
    tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop);
    EXPECT_EQ(g_stops, 1);
    EXPECT_EQ(tpcCal_afterTxStop, nullptr);
    tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop);
    EXPECT_EQ(g_stops, 1) << "run once";
}

TEST_F(TcmdTx, ACountedRunStopsAtItsLastCompletion)
{
    ftm_phy_rec *phy = &tcmdCtx.phys[0];
    EXPECT_EQ(tcmd_tx_complete_handler(nullptr), -1);
    EXPECT_EQ(tcmd_tx_complete_handler(phy), -1); /* nothing runs */
    tcmd_stop_cb = stop_rec;
    tcmd_state[0].tcmdTxGo = 2;
    tcmd_state[0].numTxPkts = 5;
    tcmd_state[0].stopOnCount = 1;
    tcmd_state[0].freq = 2437;
    tcmdTxCoexState = TCMD_TX_COEX_RUN;
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(tcmd_tx_complete_handler(phy), 1) << i;
    EXPECT_EQ(tcmdTxStat[0].totalPkt, 4u);
    EXPECT_EQ(tcmd_tx_complete_handler(phy), 0);
    EXPECT_EQ(tcmd_state[0].tcmdTxGo, 0u);
    EXPECT_EQ(tcmdTxStat[0].totalPkt, 0u);
    /* The stop callback runs at the generator's end, on the thread of the
     * test commands, once for the count's stop. */
    EXPECT_EQ(g_stops, 0) << "not on the completion's thread";
    tcmd_tx_gen_done(0);
    EXPECT_EQ(g_stops, 1);
    tcmd_tx_gen_done(0);
    EXPECT_EQ(g_stops, 1) << "an end without a count's stop runs none";
    EXPECT_EQ(tcmdTxCoexState, TCMD_TX_COEX_IDLE);
    EXPECT_EQ(g_coex, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 2437}}));
    /* An endless run only counts. */
    tcmd_state[0].tcmdTxGo = 3;
    tcmd_state[0].numTxPkts = 0xFFFFFFFFu;
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(tcmd_tx_complete_handler(phy), 1);
}

/* A stop or a channel set-up between a counted step's last completion and
 * its generator's end ends a transmit list there: that end runs no stop
 * callback. */
TEST_F(TcmdTx, AStopOrASetUpBeforeTheEndOfACountedStepStartsNoOther)
{
    struct row {
        const char *name;
        void (*between)(ftm_phy_rec *);
        int stops;
    };
    const row rows[] = {
        {"nothing", [](ftm_phy_rec *) {}, 1},
        {"a stop", utfTxStop, 0},
        {"a channel set-up", tcmd_pre_config, 0},
    };
    ftm_phy_rec *phy = &tcmdCtx.phys[0];
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        g_stops = 0;
        tcmd_stop_cb = stop_rec;
        tcmd_state[0].tcmdTxGo = 2;
        tcmd_state[0].numTxPkts = 1;
        tcmd_state[0].stopOnCount = 1;
        EXPECT_EQ(tcmd_tx_complete_handler(phy), 0);
        r.between(phy);
        tcmd_tx_gen_done(0);
        EXPECT_EQ(g_stops, r.stops);
    }
    tcmd_stop_cb = nullptr;
}

TEST(TcmdRate, TestRateCodesBecomeWalRateCodes)
{
    struct row {
        uint32_t code;
        uint32_t preamble, nss, mcs, bw;
    };
    const row rows[] = {
        {0, WAL_RATE_PREAMBLE_CCK, 0, 3, 0},
        {150, WAL_RATE_PREAMBLE_CCK, 0, 6, 0},
        {4, WAL_RATE_PREAMBLE_OFDM, 0, 3, 0},
        {11, WAL_RATE_PREAMBLE_OFDM, 0, 4, 0},
        {20, WAL_RATE_PREAMBLE_HT, 1, 0, 0},
        {59, WAL_RATE_PREAMBLE_HT, 2, 7, 1},
        {75, WAL_RATE_PREAMBLE_VHT, 1, 5, 0},
        {149, WAL_RATE_PREAMBLE_VHT, 2, 9, 2},
        {165, WAL_RATE_PREAMBLE_VHT, 3, 2, 1},
        {202, WAL_RATE_PREAMBLE_VHT, 1, 9, 3},
        {218, WAL_RATE_PREAMBLE_HT, 3, 7, 1},
        {9999, WAL_RATE_PREAMBLE_OFDM, 0, 0, 0},
    };
    for (const row &r : rows) {
        uint32_t bw = 99;
        const uint16_t rc = tcmd_rate_word(r.code, &bw);
        EXPECT_EQ(wal_rc_preamble(rc), r.preamble) << r.code;
        EXPECT_EQ(wal_rc_nss(rc), r.nss) << r.code;
        EXPECT_EQ(wal_rc_mcs(rc), r.mcs) << r.code;
        EXPECT_EQ(bw, r.bw) << r.code;
    }
}

}  // namespace

namespace {

/* The receiver and option frames (ids 0x10C03, 0x10C02, 0x10808, 0x10809)
 * a transceiver kept, in order: the id, then the argument bytes. */
std::vector<std::vector<uint32_t>> trx_option_frames(const hca_rig::frame_keeper &trx)
{
    std::vector<std::vector<uint32_t>> v;
    for (const auto &k : trx.frames) {
        uint32_t id = 0;
        memcpy(&id, k.frame.data(), 4);
        if (id != 0x10C03u && id != 0x10C02u && id != 0x10808u && id != 0x10809u)
            continue;
        std::vector<uint32_t> f = {id};
        for (uint8_t b : k.args)
            f.push_back(b);
        v.push_back(f);
    }
    return v;
}

}  // namespace

/* A start deafens the receiver before the channel and again after it,
 * then sets the transceiver's test option from the request's option word,
 * deafens it with 4, names the band (2.4 GHz: 1) with the band option byte
 * and runs the two power-control steps (2, then 0); the stop undeafens. */
TEST_F(TcmdTx, AStartDeafensTheReceiverAndSetsTheTransceiversOptionsAndTheStopUndeafens)
{
    hca_rig::frame_keeper trx;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    const uint32_t w = hcaPtrWord(tcmdCtx.phys[0].phy_handle);
    const auto word = [](uint32_t v) {
        return std::vector<uint32_t>{v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24};
    };
    const auto frame = [&](uint32_t id, std::initializer_list<uint32_t> vals) {
        std::vector<uint32_t> f = {id};
        for (uint32_t x : word(w))
            f.push_back(x);
        for (uint32_t v : vals)
            for (uint32_t x : word(v))
                f.push_back(x);
        return f;
    };
    struct row {
        uint32_t freq, option;
        uint8_t bandOption;
        uint32_t on, band;
    };
    for (const row &c : {row{2437, 0, 0, 0, 1}, row{5180, 0x100, 3, 1, 0}}) {
        trx.frames.clear();
        TCMD_CONT_TX r{};
        r.mode = 2;
        r.freq = c.freq;
        r.chainMask = 1;
        r.dataRate = 11;
        r.option = c.option;
        r.bandOption = c.bandOption;
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r);
        ASSERT_EQ(tcmd_state[0].tcmdTxGo, 2u) << c.freq;
        const std::vector<std::vector<uint32_t>> want = {frame(0x10C03, {1}),
                                                         frame(0x10C03, {1}),
                                                         frame(0x10C02, {c.on}),
                                                         frame(0x10C03, {4}),
                                                         frame(0x10808, {c.band, c.bandOption}),
                                                         frame(0x10809, {2, 0}),
                                                         frame(0x10809, {0, 0})};
        EXPECT_EQ(trx_option_frames(trx), want) << c.freq;
        trx.frames.clear();
        TCMD_CONT_TX stop{};
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop);
        EXPECT_EQ(trx_option_frames(trx), (std::vector<std::vector<uint32_t>>{frame(0x10C03, {0})})) << c.freq;
    }
}

/* With DPD training on a baseband whose reset-interface query answers 0,
 * the start hands the baseband option word to the baseband in place of
 * deafening the receiver; the transceiver options deafen it all the same,
 * so the stop hands the word again and undeafens the receiver too. */
TEST_F(TcmdTx, ADpdStartOnABasebandThatTakesTheOptionWordStillEndsListening)
{
    hca_rig::frame_keeper trx, bb;
    hca_rig::slot_swap swap_trx(HCA_COMP_TRX, &trx);
    hca_rig::slot_swap swap_bb(HCA_COMP_BB, &bb);
    const auto option_words = [&] {
        std::vector<uint32_t> v;
        for (const auto &k : bb.frames) {
            uint32_t id = 0, word = 0;
            memcpy(&id, k.frame.data(), 4);
            if (id != 0x51Eu || k.args.size() < 8)
                continue;
            memcpy(&word, k.args.data() + 4, 4);
            v.push_back(word);
        }
        return v;
    };
    const auto deaf_values = [&] {
        std::vector<uint32_t> v;
        for (const auto &f : trx_option_frames(trx))
            if (f[0] == 0x10C03u)
                v.push_back(f[5]);
        return v;
    };
    TCMD_CONT_TX r{};
    r.mode = 2;
    r.freq = 2437;
    r.chainMask = 1;
    r.dataRate = 11;
    r.miscFlags = TCMD_MISC_DPD | 0x80u;
    tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r);
    ASSERT_EQ(tcmd_state[0].tcmdTxGo, 2u);
    EXPECT_EQ(option_words(), std::vector<uint32_t>{1u});
    EXPECT_EQ(deaf_values(), std::vector<uint32_t>{TCMD_RX_DEAF_OPTIONS});
    trx.frames.clear();
    bb.frames.clear();
    TCMD_CONT_TX stop{};
    tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop);
    EXPECT_EQ(option_words(), std::vector<uint32_t>{1u});
    EXPECT_EQ(deaf_values(), std::vector<uint32_t>{0u});
}

namespace {

/* The queue parameters of access category 0 as {cw_max, cw_min, aifs}. */
std::vector<uint32_t> txq0() { return {tcmdTxqParams[0].cw_max, tcmdTxqParams[0].cw_min, tcmdTxqParams[0].aifs}; }

}  // namespace

/* A transmission with DPD training arms the DPD check at its start; the
 * check comes back every 100 ms while the PHY's training has not completed,
 * at most 26 times.  At its end a TX99 run takes SIFS bursting (burst
 * option 10, mode 2), and the queue parameters saved at the start come back
 * where the run needs them: TX99 with OFDMA (which ran the OFDMA DPD
 * parameters meanwhile) and OFDMA in the other modes; TX99 without OFDMA
 * keeps its own.  Without DPD nothing is armed. */
TEST_F(TcmdTx, TheDpdCheckInterleavesTrainingWithTx99UntilItCompletes)
{
    const char *enabled = "Enabled SIFS bursting for Tx99 (dpd_tx_counter=%d)";
    const char *restored = "Restoring back TX99 configuration after DPD";
    struct row {
        const char *what;
        uint32_t mode, misc;
        int32_t trained_after;               /* checks before the training completes; -1 never */
        uint32_t counter;                    /* the count the end logs */
        std::vector<uint32_t> during, after; /* queue 0 while the check runs and after its end */
        bool restore, sifs;
    };
    const std::vector<uint32_t> tx99 = {0, 0, 5}, ofdma_dpd = {1023, 15, 3}, clobbered = {7, 7, 7};
    const row rows[] = {
        {"TX99, trained after two checks", 3, 0x4, 2, 2, tx99, tx99, false, true},
        {"TX99, never trained", 3, 0x4, -1, 26, tx99, tx99, false, true},
        {"TX99 with OFDMA", 3, 0x104, 1, 1, ofdma_dpd, tx99, true, true},
        {"mode 2 with OFDMA", 2, 0x104, 0, 0, clobbered, tx99, false, false},
        {"mode 2 without OFDMA", 2, 0x4, 0, 0, clobbered, clobbered, false, false},
    };
    kora_sim::set_virtual_clock(true);
    timer_thread_support::timer_thread tt{WLAN_THREAD_ID_BE};
    for (const row &w : rows) {
        SCOPED_TRACE(w.what);
        tt.run([] { tcmd_tx_init(); });
        *phyrf_mc_DpdDoneStatus(0) = w.trained_after == 0 ? 1u : 0u;
        TCMD_CONT_TX r{};
        r.mode = w.mode;
        r.freq = 2437;
        r.chainMask = 1;
        r.dataRate = 11;
        r.miscFlags = w.misc;
        r.aifs = 5;
        const uint32_t seq = wlan_log_mem_written();
        tt.run([&] { tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r); });
        ASSERT_EQ(tcmd_state[0].tcmdTxGo, w.mode);
        EXPECT_EQ(tcmd_tx99_dpd_armed(0), 1u);
        EXPECT_EQ(tcmdTxBurst[0].opt, 1u);
        EXPECT_EQ(tcmdTxBurst[0].mode, 1u);
        if (w.mode != 3)
            for (tcmd_txq_params &q : tcmdTxqParams)
                q.cw_max = q.cw_min = q.aifs = 7; /* to see the restore */
        EXPECT_EQ(txq0(), w.during);
        for (uint32_t k = 0; k < w.counter; k++) {
            tt.advance(tcmdDpdDelayUs);
            EXPECT_EQ(tcmd_tx99_dpd_armed(0), 1u) << k;
            EXPECT_TRUE(wlan_test::logs_since(seq, enabled).empty()) << k;
        }
        if (w.trained_after > 0)
            *phyrf_mc_DpdDoneStatus(0) = 1;
        tt.advance(tcmdDpdDelayUs);
        EXPECT_EQ(tcmd_tx99_dpd_armed(0), 0u);
        const auto end = wlan_test::logs_since(seq, enabled);
        ASSERT_EQ(end.size(), 1u);
        EXPECT_EQ(end[0].args, std::vector<uint32_t>{w.counter});
        EXPECT_EQ(wlan_test::logs_since(seq, restored).size(), w.restore ? 1u : 0u);
        EXPECT_EQ(txq0(), w.after);
        EXPECT_EQ(tcmdTxBurst[0].sifs, w.sifs ? 1u : 0u);
        EXPECT_EQ(tcmdTxBurst[0].opt, w.sifs ? 10u : 1u);
        EXPECT_EQ(tcmdTxBurst[0].mode, w.sifs ? 2u : 1u);
        /* Nothing more comes. */
        tt.advance(10 * tcmdDpdDelayUs);
        EXPECT_EQ(wlan_test::logs_since(seq, enabled).size(), 1u);
    }
    /* Without DPD nothing is armed. */
    tt.run([] { tcmd_tx_init(); });
    TCMD_CONT_TX r{};
    r.mode = 3;
    r.freq = 2437;
    r.chainMask = 1;
    r.dataRate = 11;
    tt.run([&] { tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r); });
    ASSERT_EQ(tcmd_state[0].tcmdTxGo, 3u);
    EXPECT_EQ(tcmd_tx99_dpd_armed(0), 0u);
    *phyrf_mc_DpdDoneStatus(0) = 1;
    tt.run([] { tcmd_tx_init(); });
    kora_sim::set_virtual_clock(false);
}

/* A stop disarms the DPD check: the queue parameters of the stop (the
 * defaults an OFDMA stop restores) stay, and no end of the check follows. */
TEST_F(TcmdTx, AStopEndsTheDpdCheckAndKeepsTheStopsQueueParameters)
{
    kora_sim::set_virtual_clock(true);
    timer_thread_support::timer_thread tt{WLAN_THREAD_ID_BE};
    tt.run([] { tcmd_tx_init(); });
    *phyrf_mc_DpdDoneStatus(0) = 0;
    TCMD_CONT_TX r{};
    r.mode = 2;
    r.freq = 2437;
    r.chainMask = 1;
    r.dataRate = 11;
    r.miscFlags = 0x104;
    r.aifs = 5;
    const uint32_t seq = wlan_log_mem_written();
    tt.run([&] { tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r); });
    ASSERT_EQ(tcmd_tx99_dpd_armed(0), 1u);
    tt.advance(tcmdDpdDelayUs);
    TCMD_CONT_TX stop{};
    stop.miscFlags = 0x100;
    tt.run([&] { tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop); });
    EXPECT_EQ(tcmd_tx99_dpd_armed(0), 0u);
    EXPECT_EQ(txq0(), (std::vector<uint32_t>{1023, 15, 3}));
    *phyrf_mc_DpdDoneStatus(0) = 1;
    tt.advance(30 * tcmdDpdDelayUs);
    EXPECT_TRUE(wlan_test::logs_since(seq, "Enabled SIFS bursting for Tx99").empty());
    EXPECT_EQ(txq0(), (std::vector<uint32_t>{1023, 15, 3}));
    tt.run([] { tcmd_tx_init(); });
    kora_sim::set_virtual_clock(false);
}

/* A start turns the OBSS interference option on for an OFDMA request
 * (misc-flags bit 8) while the PHY holds a tone plan that names HE/EHT or
 * a bandwidth, and off otherwise. */
TEST_F(TcmdTx, AnOfdmaStartWithAToneplanTurnsObssDetectionOn)
{
    struct row {
        const char *what;
        std::vector<uint32_t> plan; /* empty: none sent */
        uint32_t misc;
        uint8_t want;
    };
    const row rows[] = {
        {"no plan, OFDMA", {}, 0x100, 0},
        {"HE/EHT flag, OFDMA", {1, 0}, 0x100, 1},
        {"HE/EHT flag, no OFDMA", {1, 0}, 0, 0},
        {"bandwidth, OFDMA", {0, 2}, 0x100, 1},
        {"neither, OFDMA", {0, 0}, 0x100, 0},
    };
    wal_pdev_attr_rec *a = wal_pdev_attr_rec_get(tcmdCtx.phys[0].pdev);
    ASSERT_NE(a, nullptr);
    for (const row &w : rows) {
        SCOPED_TRACE(w.what);
        ftm_tone_plan_init();
        if (!w.plan.empty()) {
            std::vector<uint32_t> plan = w.plan;
            plan.resize(FTM_TONE_PLAN_LEN, 0);
            clear_events();
            next_evt_ = 0;
            (void)ask(ftm_rig::cmd(FTM_CMD_TONE_PLAN, {ftm_rig::parm(166, {0}), ftm_rig::parm(394, plan)}));
            ASSERT_EQ(ftm_tone_plan_get()->plan[0], w.plan[0]);
            ASSERT_EQ(ftm_tone_plan_get()->plan[1], w.plan[1]);
        }
        a->mac_byte5 = 0xAA;
        TCMD_CONT_TX r{};
        r.mode = 2;
        r.freq = 2437;
        r.chainMask = 1;
        r.dataRate = 11;
        r.miscFlags = w.misc;
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r);
        EXPECT_EQ(a->mac_byte5, w.want);
        TCMD_CONT_TX stop{};
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop);
    }
    ftm_tone_plan_init();
}

/* A start has the PHY/RF layer check the request's stream count against
 * the chains of its mask the board supports: a count above them is
 * logged with the count, the chains and the mask. */
TEST_F(TcmdTx, AStartChecksItsStreamCountAgainstItsChains)
{
    struct row {
        uint32_t chainMask;
        uint8_t nss;
        std::vector<uint32_t> log; /* empty: none */
    };
    /* A baseband whose board transmits on chains 0 and 1 (0x509). */
    class bb_chains final : public HcaHwComponent {
    public:
        uint32_t processCmd(hcaCmdFrame *f) override
        {
            uint32_t id = 0;
            memcpy(&id, f, 4);
            return id == 0x509u ? 0x3u : 0u;
        }
        uint32_t queryPair(uint32_t, uint32_t *, uint32_t *) override { return 1; }
    } bb;
    hca_rig::slot_swap swap(HCA_COMP_BB, &bb);
    tcmdBoardCaps.tx_chainmask = 0x3;
    const row rows[] = {
        {0x1, 1, {}}, {0x1, 2, {2, 1, 0x1}}, {0x3, 2, {}}, {0x3, 3, {3, 2, 0x3}}, {0x5, 2, {2, 1, 0x1}}};
    for (const row &w : rows) {
        TCMD_CONT_TX r{};
        r.mode = 2;
        r.freq = 2437;
        r.chainMask = w.chainMask;
        r.dataRate = 11;
        r.NSS = w.nss;
        const uint32_t seq = wlan_log_mem_written();
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r);
        const auto logs = wlan_test::logs_since(seq, "CheckTestChains: nss %d above the %d chains of mask 0x%x");
        ASSERT_EQ(logs.size(), w.log.empty() ? 0u : 1u) << w.chainMask << " " << (int)w.nss;
        if (!w.log.empty())
            EXPECT_EQ(logs[0].args, w.log);
        TCMD_CONT_TX stop{};
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop);
    }
}

/* The frame set-up takes the request's chains 0..3 for its frames: at
 * least the streams of its rate and at most two, handed to rate control
 * as both transmit chain masks; any other mask is refused with its log,
 * ends the request as a stop does and leaves rate control alone. */
TEST_F(TcmdTx, TheFrameSetUpTakesTwoChainsAtMostAndAtLeastTheRatesStreams)
{
    struct row {
        const char *what;
        uint32_t chainMask, rate, misc;
        uint8_t pktType, nss;
        uint32_t chains, streams; /* the refusal log's counts */
        bool refused;
    };
    const row rows[] = {
        {"one chain, one stream", 0x1, 11, 0, 0, 0, 1, 1, false},
        {"two chains, one stream", 0x3, 11, 0, 0, 0, 2, 1, false},
        {"two chains, two streams", 0x3, 20, 0, 0, 0, 2, 2, false},
        {"chains 0 and 2, two streams", 0x5, 20, 0, 0, 0, 2, 2, false},
        {"one chain, two streams", 0x1, 20, 0, 0, 0, 1, 2, true},
        {"three chains", 0x7, 11, 0, 0, 0, 3, 1, true},
        {"four chains, three streams", 0xF, 28, 0, 0, 0, 4, 3, true},
        {"chain 4 is not a transmit chain", 0x13, 11, 0, 0, 0, 2, 1, false},
        {"no chain among 0..3", 0x10, 11, 0, 0, 0, 0, 1, true},
        {"HE, two streams by NSS, one chain", 0x2, 27, 0x40, 8, 2, 1, 2, true},
        {"HE, two streams by NSS, two chains", 0x6, 27, 0x40, 8, 2, 2, 2, false},
    };
    tcmdBoardCaps.tx_chainmask = 0xFF;
    wal_pdev *pdev = tcmdCtx.phys[0].pdev;
    for (const row &w : rows) {
        SCOPED_TRACE(w.what);
        const uint8_t before[WAL_RC_TX_CHAIN_MASKS] = {0x8, 0x8};
        wal_rc_set_tx_chainmask(pdev, 3, before);
        TCMD_CONT_TX r{};
        r.mode = 2;
        r.freq = 2437;
        r.chainMask = w.chainMask;
        r.dataRate = w.rate;
        r.miscFlags = w.misc;
        r.pktType = w.pktType;
        r.NSS = w.nss;
        const uint32_t seq = wlan_log_mem_written();
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r);
        const auto logs = wlan_test::logs_since(
            seq, "tcmd_tx_setup: chainMask 0x%x has %d chains, rate 0x%x needs %d, at most %d... no Tx");
        EXPECT_EQ(tcmd_tx_chain_refused(0), w.refused ? 1u : 0u);
        const uint8_t chains = (uint8_t)(w.chainMask & 0xF);
        EXPECT_EQ(tcmd_state[0].txChains, chains);
        EXPECT_EQ(tcmd_state[0].rxChains, chains);
        if (w.refused) {
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_EQ(logs[0].args[0], w.chainMask);
            EXPECT_EQ(logs[0].args[1], w.chains);
            EXPECT_EQ(logs[0].args[3], w.streams);
            EXPECT_EQ(logs[0].args[4], 2u);
            EXPECT_EQ(tcmd_state[0].tcmdTxGo, 0u);
            EXPECT_EQ(wal_rc_tx_chain_mask(pdev, 0), 0x8u);
            EXPECT_EQ(wal_rc_tx_chain_mask(pdev, 1), 0x8u);
        } else {
            EXPECT_TRUE(logs.empty());
            EXPECT_EQ(tcmd_state[0].tcmdTxGo, 2u);
            EXPECT_EQ(wal_rc_tx_chain_mask(pdev, 0), chains);
            EXPECT_EQ(wal_rc_tx_chain_mask(pdev, 1), chains);
            EXPECT_EQ(wal_rc_tx_num_streams(pdev), w.chains);
        }
        TCMD_CONT_TX stop{};
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop);
    }
}

/* Modes 1 and 7 send a continuous-wave tone: the start turns it on with
 * the request's frequency word (its low byte) and gain index, the stop
 * turns it off; mode 7 logs both.  Nothing goes to the generator. */
TEST_F(TcmdTx, ContinuousWaveModesTurnTheToneOnAndTheStopTurnsItOff)
{
    hca_rig::frame_keeper trx;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    const uint32_t w = hcaPtrWord(tcmdCtx.phys[0].phy_handle);
    const auto tone = [&] {
        std::vector<std::vector<uint8_t>> v;
        for (const auto &k : trx.frames) {
            uint32_t id = 0;
            memcpy(&id, k.frame.data(), 4);
            if (id == 0x10A02u)
                v.push_back(k.args);
        }
        return v;
    };
    const auto args = [&](uint8_t freq, uint8_t on, uint16_t gain) {
        return std::vector<uint8_t>{(uint8_t)w,
                                    (uint8_t)(w >> 8),
                                    (uint8_t)(w >> 16),
                                    (uint8_t)(w >> 24),
                                    freq,
                                    on,
                                    (uint8_t)gain,
                                    (uint8_t)(gain >> 8)};
    };
    struct row {
        uint32_t mode, freq;
        uint16_t gain;
        std::vector<std::vector<uint32_t>> logs; /* "CW enable" arguments */
    };
    const row rows[] = {
        {1, 2437, 0x123, {}},
        {7, 5180, 0x45, {{1, 0x45}, {0, 0}}},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.mode);
        trx.frames.clear();
        const uint32_t seq = wlan_log_mem_written();
        TCMD_CONT_TX r{};
        r.mode = c.mode;
        r.freq = c.freq;
        r.chainMask = 1;
        r.dataRate = 11;
        r.gainIdx = c.gain;
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r);
        EXPECT_EQ(tcmd_state[0].tcmdTxGo, c.mode);
        EXPECT_EQ(tcmdContTx[0].dataRate, c.mode == 1 ? 0u : 11u);
        EXPECT_EQ(tone(), (std::vector<std::vector<uint8_t>>{args((uint8_t)c.freq, 1, c.gain)}));
        EXPECT_EQ(phyrf_reset_XtalGainIndex(), (uint8_t)c.gain);
        const pktgen_dev *d = pktgen_dev_get(0);
        EXPECT_TRUE(d == nullptr || wal_pktgen_is_active(d) == 0);
        trx.frames.clear();
        TCMD_CONT_TX stop{};
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop);
        EXPECT_EQ(tcmd_state[0].tcmdTxGo, 0u);
        EXPECT_EQ(tone(), (std::vector<std::vector<uint8_t>>{args(0, 0, 0)}));
        std::vector<std::vector<uint32_t>> got;
        for (const auto &l : wlan_test::logs_since(seq, "CW enable %d, gain idx %d"))
            got.push_back(l.args);
        EXPECT_EQ(got, c.logs);
    }
}

/* Bit 9 of the option word is set for power-control mode 4 outside the
 * calibration tone and cleared otherwise, before the word turns the
 * transceiver's test option on or off. */
TEST_F(TcmdTx, GainIndexPowerTurnsTheTransceiversTestOptionOn)
{
    hca_rig::frame_keeper trx;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    struct row {
        uint32_t option, tpcm, mode;
        uint32_t want_option;
    };
    const row rows[] = {
        {0, 0, 2, 0},
        {0, 4, 2, 0x200},
        {0x200, 0, 2, 0},
        {0x201, 3, 2, 0x1},
        {0x1, 4, 3, 0x201},
        {0x200, 4, 8, 0},
        {0x200, 6, 2, 0},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(testing::Message() << c.option << " tpcm " << c.tpcm << " mode " << c.mode);
        trx.frames.clear();
        TCMD_CONT_TX r{};
        r.mode = c.mode;
        r.freq = 2437;
        r.chainMask = 1;
        r.dataRate = 11;
        r.option = c.option;
        r.tpcm = c.tpcm;
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r);
        EXPECT_EQ(tcmdContTx[0].option, c.want_option);
        std::vector<uint32_t> on;
        for (const auto &k : trx.frames) {
            uint32_t id = 0;
            memcpy(&id, k.frame.data(), 4);
            if (id == 0x10C02u && k.args.size() > 4)
                on.push_back(k.args[4]);
        }
        EXPECT_EQ(on, (std::vector<uint32_t>{c.want_option != 0 ? 1u : 0u}));
        TCMD_CONT_TX stop{};
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop);
    }
}

/* A mode-2 request with a duration percentage sends at least 500 us and
 * at most 5429 us of payload at its rate; other modes, and requests
 * without a percentage, keep their size. */
TEST_F(TcmdTx, AModeTwoDurationRequestSendsBetween500And5429MicrosecondsOfPayload)
{
    struct row {
        const char *what;
        uint32_t mode, duty, rate, pktSz;
        uint32_t want;
    };
    const row rows[] = {
        {"6 Mbit/s, short", 2, 50, 4, 100, 375},
        {"6 Mbit/s, long", 2, 50, 4, 5000, 4071},
        {"6 Mbit/s, within", 2, 50, 4, 1000, 1000},
        {"54 Mbit/s, short", 2, 50, 11, 1000, 3375},
        {"no percentage", 2, 0, 4, 100, 100},
        {"mode 4", 4, 50, 4, 100, 100},
        {"mode 3", 3, 50, 4, 100, 100},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.what);
        TCMD_CONT_TX r{};
        r.mode = w.mode;
        r.freq = 2437;
        r.chainMask = 1;
        r.dataRate = w.rate;
        r.dutyCycle = w.duty;
        r.pktSz = w.pktSz;
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r);
        EXPECT_EQ(tcmdContTx[0].pktSz, w.want);
        uint32_t len = 0;
        (void)tcmd_tx_payload(&len);
        EXPECT_EQ(len, std::min(w.want, TCMD_PAYLOAD_BUF_BYTES));
        TCMD_CONT_TX stop{};
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop);
    }
}

/* After the power step a start has the transceiver apply it (query 0x1121A
 * kind 7, 0x1122D) just before the transceiver options; with DPD training
 * (misc-flags bit 2) too, and the start itself runs no DPD calibration:
 * the channel change's DPD timer runs the training. */
TEST_F(TcmdTx, AStartHasTheTransceiverApplyItsPowerBeforeItsOptions)
{
    hca_rig::frame_keeper trx;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    phyrf_step_journal *j = phyrf_step_journal_get();
    const phyrf_step_journal saved = *j;
    struct row {
        uint32_t misc;
        std::vector<uint32_t> before_option; /* the transceiver commands before its test option */
    };
    const row rows[] = {{0, {0x1122Du}}, {TCMD_MISC_DPD, {0x1122Du}}};
    for (const row &w : rows) {
        const uint32_t misc = w.misc;
        SCOPED_TRACE(misc);
        trx.frames.clear();
        j->n = 0;
        TCMD_CONT_TX r{};
        r.mode = 2;
        r.freq = 2437;
        r.chainMask = 1;
        r.dataRate = 11;
        r.miscFlags = misc;
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r);
        /* The transceiver's command just before its test option. */
        std::vector<uint32_t> ids;
        for (const auto &k : trx.frames) {
            uint32_t id = 0;
            memcpy(&id, k.frame.data(), 4);
            ids.push_back(id);
        }
        const auto opt = std::find(ids.begin(), ids.end(), 0x10C02u);
        ASSERT_NE(opt, ids.end());
        const size_t n = w.before_option.size();
        ASSERT_GE((size_t)(opt - ids.begin()), n);
        EXPECT_EQ(std::vector<uint32_t>(opt - (std::ptrdiff_t)n, opt), w.before_option);
        uint32_t dpd_runs = 0;
        for (uint32_t i = 0; i < j->n && i < PHYRF_STEP_JOURNAL; i++)
            dpd_runs += j->c[i].kind == PHYRF_STEP_CAL_DPD ? 1u : 0u;
        EXPECT_EQ(dpd_runs, 0u);
        TCMD_CONT_TX stop{};
        stop.miscFlags = misc;
        tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &stop);
    }
    *j = saved;
}
