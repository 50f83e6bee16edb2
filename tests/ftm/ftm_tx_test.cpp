// The transmit test handler through the host with a recording engine: the
// rate-mask and rate-list paths, the modes that stop or are refused, the
// chain-mask and busy checks, and a transmit list that runs its steps and
// ends; every command answers reply 13 with its status.
#include <gtest/gtest.h>

#include "ftm/ftm_test_rec.h"
#include "ftm/ftm_testing.h"
#include "ftm/ftm_tx_status.h"
#include "tests/support/ftm_tx_rig.h"
#include "tests/support/hca_rig.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/pktgen.h"

namespace {

using ftm_rig::parm;
using ftm_tx_rig::g_reqs;

class FtmTx : public ftm_tx_rig::FtmTxRig {};

const std::string ok = "13: 52=14 166=0 41=0";

/* The rate word of the command's i-th transmit record (little-endian). */
uint32_t rate_word_of(size_t i)
{
    const uint8_t *p = ftmTestStats.txSlot[i] + FTM_REC_RATE_BIT_AT;
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
const std::string refused = "13: 52=14 166=0 41=81";

TEST_F(FtmTx, RateMasksSelectTheRequestsHandedToTheEngine)
{
    struct row {
        const char *what;
        std::vector<host::tlv2_parm> parms;
        std::vector<uint32_t> rates;
        uint32_t mode;
        /* The rate word of each request's record: the rate code on the
         * rate-mask path and with misc-flags bit 6, group x 32 + bit on
         * the rate list. */
        std::vector<uint32_t> words;
    };
    const row rows[] = {
        {"defaults", {}, {11}, 0x102, {11}},
        {"group 0 mask 0x6, counted", {parm(82, {0x6, 0, 0}), parm(70, {5})}, {1, 150}, 0x102, {1, 150}},
        {"group 0 mask 0x6, endless", {parm(82, {0x6, 0, 0}), parm(70, {0})}, {1}, 0x102, {1}},
        {"group 8 from word 2", {parm(82, {0, 0, 0x10001}), parm(70, {3})}, {203}, 0x102, {203}},
        {"group 6 from the rate code", {parm(82, {0, 0, 0}), parm(229, {195})}, {156}, 0x102, {156}},
        {"mode 3", {parm(53, {3})}, {11}, 3, {11}},
        {"nothing selected", {parm(82, {0, 0, 0})}, {}, 0, {}},
        {"rate list, mode 2", {parm(66, {0x8}), parm(229, {13})}, {9}, 0x102, {13}},
        {"rate list, even code", {parm(66, {0x8}), parm(229, {2})}, {150}, 0x102, {2}},
        {"rate list, group 1", {parm(66, {0x8}), parm(229, {32 + 13})}, {ftm_RateBitCode(1, 13)}, 0x102, {45}},
        {"rate list with bit 6", {parm(66, {0x48}), parm(229, {27})}, {27}, 0x102, {27}},
    };
    for (const row &r : rows) {
        g_reqs.clear();
        EXPECT_EQ(tx(r.parms), std::vector<std::string>{ok}) << r.what;
        ASSERT_EQ(g_reqs.size(), r.rates.size()) << r.what;
        for (size_t i = 0; i < r.rates.size(); i++) {
            ASSERT_NE(ftmTestStats.txSlot[i], nullptr) << r.what;
            EXPECT_EQ(rate_word_of(i), r.words[i]) << r.what << " " << i;
            EXPECT_EQ(g_reqs[i].dataRate, r.rates[i]) << r.what;
            EXPECT_EQ(g_reqs[i].mode, r.mode) << r.what;
            EXPECT_EQ(g_reqs[i].freq, 2412u) << r.what;
            EXPECT_EQ(g_reqs[i].chainMask, 3u) << r.what;
        }
    }
    /* The defaults: power 0 on the rate-mask path, the request's addresses. */
    g_reqs.clear();
    tx({});
    ASSERT_EQ(g_reqs.size(), 1u);
    EXPECT_EQ(g_reqs[0].txPwr, 0u);
    EXPECT_EQ(std::vector<uint8_t>(g_reqs[0].da_addr, g_reqs[0].da_addr + 6), std::vector<uint8_t>(6, 2));
    const uint8_t a3[] = {0x01, 0x00, 0x00, 0xca, 0xff, 0xee};
    EXPECT_EQ(memcmp(g_reqs[0].addr3, a3, 6), 0);
}

TEST_F(FtmTx, ModeZeroStopsOnTheRateListPath)
{
    /* Also when it names a transmit list or no chains. */
    for (const auto &extra : {std::vector<host::tlv2_parm>{}, std::vector{parm(576, {2}), parm(55, {0})}}) {
        g_reqs.clear();
        std::vector<host::tlv2_parm> p = extra;
        p.push_back(parm(53, {0}));
        EXPECT_EQ(tx(p), std::vector<std::string>{ok});
        ASSERT_EQ(g_reqs.size(), 1u);
        EXPECT_EQ(g_reqs[0].mode, 0u);
        EXPECT_EQ(g_reqs[0].miscFlags, 0x18u);
        EXPECT_EQ(ftmPhyBusyMask, 0u);
    }
}

/* The generator of PHY 0 ends after a given number of the stop's waits
 * (-1: never); each wait is noted with its length, and whether the reply
 * (which closes the command's timing entry) had gone before it. */
int32_t g_ends_after;
std::vector<uint32_t> g_waits;
uint16_t g_ts_index;
bool g_replied_before_wait;
void counting_wait(uint32_t us)
{
    g_waits.push_back(us);
    if (ftmTsDbg.ctrl.index != g_ts_index)
        g_replied_before_wait = true;
    if (g_ends_after >= 0 && g_waits.size() >= (size_t)g_ends_after)
        pktgen_dev_get(0)->running = 0;
}

/* A stop answers once the generator has ended: it polls the generator up
 * to 100 times, 2000 us apart, and logs the callers that asked, the last
 * answer and the polls left (-1 when it still ran); a generator that is
 * idle, or a request that is not a stop, polls nothing. */
TEST_F(FtmTx, AStopWaitsForTheGeneratorsEndBeforeItAnswers)
{
    const char *callers = "FTM :: txHandler: ret:0x%x, ret1:0x%x, ret2:0x%x, ret3:0x%x";
    const char *flushed = "FTM :: txHandler dev running state=%d iterations_taken_to_flush=%d";
    struct row {
        const char *what;
        uint32_t mode;
        bool running;
        int32_t ends_after;
        size_t waits;
        std::vector<uint32_t> log; /* state, polls left; empty: no log */
    };
    const row rows[] = {
        {"idle generator", 0, false, 0, 0, {}},
        {"ends after one wait", 0, true, 1, 1, {0, 99}},
        {"ends after three waits", 0, true, 3, 3, {0, 97}},
        {"never ends", 0, true, -1, 100, {1, 0xFFFFFFFFu}},
        {"not a stop", 2, true, -1, 0, {}},
    };
    ftm_tx_testing_flush_wait(counting_wait);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        g_reqs.clear();
        g_waits.clear();
        g_ends_after = r.ends_after;
        pktgen_dev_get(0)->running = r.running ? 1u : 0u;
        memset(ftmTxStopCallers, 0, sizeof ftmTxStopCallers);
        g_ts_index = ftmTsDbg.ctrl.index;
        g_replied_before_wait = false;
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(tx({parm(53, {r.mode})}), std::vector<std::string>{ok});
        EXPECT_FALSE(g_replied_before_wait);
        ASSERT_EQ(g_reqs.size(), 1u);
        EXPECT_EQ(g_reqs[0].mode & 0xFFu, r.mode);
        EXPECT_EQ(g_waits, std::vector<uint32_t>(r.waits, FTM_TX_FLUSH_WAIT_US));
        const auto logged = wlan_test::logs_since(seq, flushed);
        const auto asked = wlan_test::logs_since(seq, callers);
        if (r.log.empty()) {
            EXPECT_TRUE(logged.empty());
            EXPECT_TRUE(asked.empty());
            continue;
        }
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].args, r.log);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].args[0], 0u) << "the return into the handler";
        EXPECT_EQ(asked[0].args, std::vector<uint32_t>(ftmTxStopCallers, ftmTxStopCallers + FTM_TX_STOP_CALLERS));
    }
    pktgen_dev_get(0)->running = 0;
    ftm_tx_testing_flush_wait(nullptr);
}

TEST_F(FtmTx, RefusedRequestsLeaveTheRunningTransmissionAlone)
{
    ASSERT_EQ(tx({parm(54, {2437})}), std::vector<std::string>{ok});
    const TCMD_CONT_TX running = tcmdContTx[0];
    struct row {
        const char *what;
        std::vector<host::tlv2_parm> parms;
        std::string reply;
        const char *log;
    };
    tcmdBoardCaps.tx_chainmask = 0x3;
    const row rows[] = {
        {"mode 10", {parm(53, {10})}, refused, nullptr},
        {"parameter 583", {parm(583, {1})}, refused, nullptr},
        {"nine steps", {parm(576, {9})}, refused, nullptr},
        {"chains outside the board's",
         {parm(55, {0x4})},
         "13: 52=14 166=0 41=73",
         "FTM:: txHandler: Invalid pParms chainMask %d,txChainMask_translate %d BDF txChainMask %d"},
        {"PHY 1",
         {parm(166, {1})},
         "13: 52=14 166=1 41=73",
         " FATAL ERROR!! Trying to access phy %d which is not present"},
    };
    for (const row &r : rows) {
        g_reqs.clear();
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(tx(r.parms), std::vector<std::string>{r.reply}) << r.what;
        EXPECT_TRUE(g_reqs.empty()) << r.what;
        EXPECT_EQ(memcmp(&tcmdContTx[0], &running, sizeof running), 0) << r.what;
        if (r.log != nullptr)
            EXPECT_EQ(wlan_test::logs_since(seq, r.log).size(), 1u) << r.what;
    }
    /* Another PHY's operation makes the baseband busy. */
    ftmPhyBusyMask = 0x2;
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(tx({}), std::vector<std::string>{refused});
    EXPECT_EQ(wlan_test::logs_since(seq, "FTM :: txHandler: TX operation not allowed on phyID %d one operation ongoing")
                  .size(),
              1u);
}

TEST_F(FtmTx, RateCodesPastTheTableAreSkippedOnTheRateList)
{
    /* Group 9 and above lies past the nine-row table. */
    for (uint32_t code : {288u, 300u, 8191u}) {
        g_reqs.clear();
        EXPECT_EQ(tx({parm(66, {0x8}), parm(229, {code})}), std::vector<std::string>{ok}) << code;
        EXPECT_TRUE(g_reqs.empty()) << code;
    }
}

TEST_F(FtmTx, ARemappedWlanModeIndexesWithTheCheckedMode)
{
    /* Standard 2 with misc bit 4 remaps the step's WLAN mode; parameter
     * 56 above 13 is not remapped and cannot index past the table. */
    struct row {
        uint32_t wlan, want;
    };
    const row rows[] = {{1, 7}, {3, 6}, {13, 13}, {14, 14}, {255, 255}};
    for (const row &r : rows) {
        g_reqs.clear();
        EXPECT_EQ(tx({parm(350, {2}), parm(66, {0x10 | 0x8}), parm(56, {r.wlan})}), std::vector<std::string>{ok});
        ASSERT_EQ(g_reqs.size(), 1u) << r.wlan;
        EXPECT_EQ(g_reqs[0].wlanMode, r.want) << r.wlan;
        EXPECT_NE(g_reqs[0].miscFlags & 0x40u, 0u);
    }
}

TEST_F(FtmTx, AListOfTwoStepsRunsStepsZeroOneZeroAndEnds)
{
    EXPECT_EQ(tx({parm(576, {2}), parm(70, {1}), parm(580, {4, 6, 0, 0, 0, 0, 0, 0}), parm(66, {0x8})}),
              std::vector<std::string>{ok});
    ASSERT_NE(tcmd_stop_cb, nullptr);
    /* Each stop of the generator runs the next step. */
    for (int i = 0; i < 3 && tcmd_stop_cb != nullptr; i++)
        tcmd_stop_cb();
    ASSERT_EQ(g_reqs.size(), 3u);
    const uint32_t want[] = {151, 152, 151}; /* codes 4 and 6: row 0, even columns */
    /* Each step's record carries the step's own rate word (group 0: the
     * code itself), not the rate value it is sent at. */
    const uint32_t words[] = {4, 6, 4};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(g_reqs[i].dataRate, want[i]) << i;
        EXPECT_EQ(g_reqs[i].mode, 11u) << i;
        ASSERT_NE(ftmTestStats.txSlot[i], nullptr) << i;
        EXPECT_EQ(rate_word_of(i), words[i]) << i;
    }
    EXPECT_EQ(ftmTxListActive, 0u);
    EXPECT_EQ(tcmd_stop_cb, nullptr);
    size_t replies = 0;
    for (const auto &r : responses())
        replies += host::tlv2_describe(r.msg) == ok;
    EXPECT_EQ(replies, 3u);
}

/* The transmit command arms the temperature timer once: each period it
 * asks the transceiver for its open-loop power control set-up of the
 * pdev's PHY while the PHY is up, logs a sleeping MAC otherwise, and the
 * transmit status stops it. */
TEST_F(FtmTx, TheTemperatureTimerRefreshesPowerControlUntilTheTransmitStatus)
{
    /* On a thread without a timer list the command arms nothing. */
    EXPECT_EQ(tx({}), std::vector<std::string>{ok});
    EXPECT_EQ(ftmTempTimerIdle[0], 1u);
    virtual_rt0::Thread rt;
    virtual_rt0::now_us() = 0;
    ASSERT_TRUE(rt.enter());
    hca_rig::frame_keeper trx;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    const auto olpc = [&] {
        size_t n = 0;
        for (const auto &k : trx.frames) {
            uint32_t id = 0, phy = 0;
            memcpy(&id, k.frame.data(), 4);
            if (id != 0x10815u)
                continue;
            EXPECT_GE(k.args.size(), 4u);
            if (k.args.size() >= 4)
                memcpy(&phy, k.args.data(), 4);
            EXPECT_EQ(phy, hcaPtrWord(pdev_.phy));
            n++;
        }
        return n;
    };
    EXPECT_EQ(tx({}), std::vector<std::string>{ok});
    EXPECT_EQ(ftmTempTimerIdle[0], 0u);
    rt.advance(ftmTempTimerPeriodUs - 1000);
    EXPECT_EQ(olpc(), 0u);
    rt.advance(2000);
    EXPECT_EQ(olpc(), 1u);
    /* A second command keeps the one timer. */
    EXPECT_EQ(tx({}), std::vector<std::string>{ok});
    rt.advance(ftmTempTimerPeriodUs);
    EXPECT_EQ(olpc(), 2u);
    pdev_.mac_active = 0;
    const uint32_t seq = wlan_log_mem_written();
    rt.advance(ftmTempTimerPeriodUs);
    EXPECT_EQ(olpc(), 2u);
    EXPECT_EQ(wlan_test::logs_since(seq, "ftm_termperature_timer_handler::MAC sleeping").size(), 1u);
    pdev_.mac_active = 1;
    clear_events();
    next_evt_ = 0;
    (void)ask(ftm_rig::cmd(FTM_CMD_TX_STATUS, {parm(166, {0}), parm(132, {1}), parm(133, {0})}));
    EXPECT_EQ(ftmTempTimerIdle[0], 1u);
    rt.advance(3 * ftmTempTimerPeriodUs);
    EXPECT_EQ(olpc(), 2u);
    ftm_tx_testing_reset();
    rt.leave();
}

/* Command 53 stops the transmission and tells the PHY/RF layer DPD is on
 * and then off for the last transmission's frequency; it answers nothing. */
TEST_F(FtmTx, TheDpdResetStopsAndTogglesDpdOnTheLastFrequency)
{
    ASSERT_EQ(tx({parm(54, {2437})}), std::vector<std::string>{ok});
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_TRUE(ask(ftm_rig::cmd(53, {})).empty());
    EXPECT_EQ(ftmPhyBusyMask, 0u);
    EXPECT_EQ(wlan_test::logs_since(seq, "utfTxStop: phyId %d").size(), 1u);
    std::vector<std::vector<uint32_t>> dpd;
    for (const auto &l : wlan_test::logs_since(seq, "PAPRD: Channel = %d, dpd_enable = %d"))
        dpd.push_back(l.args);
    EXPECT_EQ(dpd, (std::vector<std::vector<uint32_t>>{{2437, 1}, {2437, 0}}));
}

}  // namespace
