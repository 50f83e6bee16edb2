// The receive test handlers driven through the host peer with a recording
// receive engine: command 17's request as the engine gets it (the WiFi
// standard's misc-flag bits, the agile bits, the 165 MHz bits of the packet
// types that take them), the replies 21 of a busy or absent PHY, and
// command 18's stop with its level and report.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_rate_stats.h"
#include "ftm/ftm_rx_test.h"
#include "ftm/ftm_test_rec.h"
#include "ftm/ftm_testing.h"
#include "ftm/tcmd_cont_rx.h"
#include "ftm/tcmd_tx.h"
#include "phy/phyrf_reset.h"
#include "phy/wal_rate.h"
#include "tests/support/ftm_rig.h"
#include "wal/wal_rx_evm.h"

namespace {

using ftm_rig::parm;

std::vector<TCMD_CONT_RX> g_reqs;
uint8_t g_rssi;
uint32_t g_good = 90, g_bad = 10;
uint8_t g_rssi20[TCMD_RX_CHAINS][TCMD_RX_SUBBANDS];
int32_t record(ftm_phy_rec *, TCMD_CONT_RX *r)
{
    g_reqs.push_back(*r);
    if (r->act == TCMD_RX_ACT_STOP) {
        r->count1 = g_good, r->count2 = g_bad, r->rssi = g_rssi, r->word4 = g_good;
        memcpy(r->rssi20, g_rssi20, sizeof g_rssi20);
    }
    return 0;
}

/* The rates of the air's PPDUs as the receive path names them. */
const uint16_t k_ofdm_6m = wal_rc_make(WAL_RATE_PREAMBLE_OFDM, 0, 3);
const uint16_t k_cck_5m5_short = wal_rc_make(WAL_RATE_PREAMBLE_CCK, 0, 1 | 4);
const uint16_t k_ofdm_54m = wal_rc_make(WAL_RATE_PREAMBLE_OFDM, 0, 4);

/* n good single-MPDU PPDUs at rate on 20 MHz, handed to the receive
 * path's tap as the receive path does. */
void air_ppdus(uint16_t rate, uint32_t n, int8_t rssi, int8_t rssi1 = WAL_RX_TEST_RSSI_NONE)
{
    wal_rx_test_ppdu p{};
    p.rate_code = rate;
    p.rssi = rssi;
    p.chain_rssi[0] = rssi;
    p.chain_rssi[1] = rssi1;
    p.mpdus = 1;
    for (uint32_t i = 0; i < n; i++)
        wal_rx_test_tap_call(&p);
}

/* n single-MPDU PPDUs at rate whose MPDU failed its FCS. */
void failed_ppdus(uint16_t rate, uint32_t n)
{
    wal_rx_test_ppdu p{};
    p.rate_code = rate;
    p.rssi = -52;
    p.chain_rssi[0] = -52;
    p.chain_rssi[1] = WAL_RX_TEST_RSSI_NONE;
    p.mpdus = 0;
    p.failed = 1;
    for (uint32_t i = 0; i < n; i++)
        wal_rx_test_tap_call(&p);
}

class FtmRxHandler : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        FtmRig::SetUp();
        pdev_.mac_active = 1;
        init();
        g_reqs.clear();
        ftm_rx_testing_engine(record);
    }
    void TearDown() override
    {
        wal_rx_test_tap_set(nullptr);
        ftm_rx_testing_engine(nullptr);
        g_reqs.clear();
        FtmRig::TearDown();
    }
    std::vector<std::string> send(uint32_t code, std::vector<host::tlv2_parm> parms)
    {
        clear_events();
        next_evt_ = 0;
        return ask(ftm_rig::cmd(code, std::move(parms)));
    }
};

TEST_F(FtmRxHandler, TheRequestCarriesTheStandardsAgileAndWideChannelFlags)
{
    struct row {
        const char *what;
        std::vector<host::tlv2_parm> parms;
        uint32_t misc;
    };
    const row rows[] = {
        {"plain", {}, 0},
        {"standard 2", {parm(350, {2})}, 0x40},
        {"standard 3: OFDMA", {parm(350, {3})}, 0x140},
        {"agile 1", {parm(562, {1}), parm(66, {1u << 16})}, 1u << 14},
        {"agile 2", {parm(562, {2}), parm(66, {1u << 14})}, 1u << 16},
        {"agile 0 clears both", {parm(66, {(1u << 14) | (1u << 16) | 1u})}, 1},
        {"165 MHz bits for packet type 19", {parm(146, {7}), parm(44, {19})}, 3u << 12},
        {"no 165 MHz bits for packet type 4", {parm(146, {3}), parm(44, {4})}, 0},
    };
    for (const row &w : rows) {
        g_reqs.clear();
        ftmPhyBusyMask = 0;
        EXPECT_EQ(send(FTM_CMD_RX, w.parms), std::vector<std::string>{"21: 166=0 41=0 112=1"}) << w.what;
        ASSERT_EQ(g_reqs.size(), 1u) << w.what;
        EXPECT_EQ(g_reqs[0].miscFlags, w.misc) << w.what;
        EXPECT_EQ(g_reqs[0].act, TCMD_RX_ACT_START) << w.what;
        EXPECT_EQ(ftmPhyBusyMask, 1u) << w.what;
    }
}

TEST_F(FtmRxHandler, ABusyOrAbsentPhyStartsNothing)
{
    ftmPhyBusyMask = 2;
    EXPECT_EQ(send(FTM_CMD_RX, {}), std::vector<std::string>{"21: 166=0 41=81 112=1"});
    ftmPhyBusyMask = 0;
    EXPECT_EQ(send(FTM_CMD_RX, {parm(166, {1}), parm(112, {2})}), std::vector<std::string>{"21: 166=1 41=73 112=2"});
    EXPECT_TRUE(g_reqs.empty());
    /* A status for another PHY stops nothing and gets no reply. */
    EXPECT_TRUE(send(FTM_CMD_RX_STATUS, {parm(166, {1})}).empty());
    EXPECT_TRUE(g_reqs.empty());
}

TEST_F(FtmRxHandler, TheStatusStopsTheReceiveAndConvertsItsLevel)
{
    struct row {
        uint8_t rssi;
        const char *level;
    };
    const row rows[] = {{0x80, "-128"}, {0xCC, "-52"}, {0x05, "5"}};
    for (const row &w : rows) {
        g_reqs.clear();
        g_rssi = w.rssi;
        tcmd_state[0].tcmdRxGo = 1;
        tcmd_state[0].chainMask = 1;
        const std::vector<std::string> r = send(FTM_CMD_RX_STATUS, {parm(350, {3}), parm(396, {1}), parm(134, {1})});
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].rfind("19: 166=0 93=1 97=90 98=10 109=" + std::string(w.level) + " ", 0), 0u) << r[0];
        ASSERT_EQ(g_reqs.size(), 1u);
        EXPECT_EQ(g_reqs[0].act, TCMD_RX_ACT_STOP);
        EXPECT_EQ(g_reqs[0].miscFlags, 0x500u);
    }
}

/* The report carries each chain of the receive mask, chain 0 first, with
 * one level per 20 MHz sub-band of the channel: 80 MHz on chains 0 and 1
 * gives two chains of four sub-bands, eight levels; a sub-band without a
 * reading reports -128. */
TEST_F(FtmRxHandler, TheStatusReportsEachChainsLevelPerSubBand)
{
    for (uint32_t c = 0; c < TCMD_RX_CHAINS; c++)
        for (uint32_t k = 0; k < TCMD_RX_SUBBANDS; k++)
            g_rssi20[c][k] = (uint8_t)(int8_t)(-40 - 10 * (int32_t)c - (int32_t)k);
    g_rssi20[1][2] = TCMD_RX_RSSI_NONE;
    struct row {
        uint32_t phy_mode, chain_mask;
        const char *tail;
    };
    const row rows[] = {
        {0, 1, "6=1 558=1 559=-40"},
        {13, 3, "6=2 558=4 559=-40,-41,-42,-43,-50,-51,-128,-53"},
        {13, 2, "6=1 558=4 559=-50,-51,-128,-53"},
        {6, 3, "6=2 558=2 559=-40,-41,-50,-51"},
        {0, 4, "6=0 558=1"},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.tail);
        g_rssi = 0xCC;
        tcmd_state[0].tcmdRxGo = 1;
        tcmd_state[0].chainMask = w.chain_mask;
        tcmd_state[0].chan.phy_mode = w.phy_mode;
        tcmd_state[0].chan.flags = 0;
        const std::vector<std::string> r = send(FTM_CMD_RX_STATUS, {parm(134, {1})});
        ASSERT_EQ(r.size(), 1u);
        const std::string bw = " 45=" + std::to_string(ftm_bw_index(w.phy_mode, 0)) + " ";
        EXPECT_NE(r[0].find(bw + w.tail), std::string::npos) << r[0];
    }
    memset(g_rssi20, 0, sizeof g_rssi20);
}

/* The stop of command 17 answers reply 21 with the per-rate report: each
 * good frame and each failed one counted into the record of its own rate
 * as it came; a rate's code sits in the first mask with its good frames,
 * or, with failed frames only, in both masks with the failed count; the
 * count sits in the 16-bit half of words 139/140 that the mask bit's code
 * names.  The run's own counts are the MAC's. */
TEST_F(FtmRxHandler, AStopAnswersThePerRateReport)
{
    struct row {
        const char *name;
        uint32_t mask0;
        uint16_t rate; /* of the air's good frames */
        uint32_t good;
        uint16_t fail_rate; /* of the air's failed frames */
        uint32_t bad;
        uint32_t codes_a, codes_b, count;
    };
    const row rows[] = {
        {"good and failed frames", 0x100, k_ofdm_6m, 90, k_ofdm_6m, 10, 1, 0, 90},
        {"failed frames only", 0x100, k_ofdm_6m, 0, k_ofdm_6m, 100, 1, 1, 100},
        {"another rate", 0x10, k_cck_5m5_short, 7, k_cck_5m5_short, 3, 1, 0, 7},
        {"two rates: the good and the failed frames count at their own", 0x300, k_ofdm_6m, 90, k_ofdm_6m, 10, 1, 0, 90},
        {"the good frames at a rate not selected, the failed at the selected one",
         0x8000,
         k_ofdm_6m,
         90,
         k_ofdm_54m,
         10,
         1,
         1,
         10},
        {"failed frames only, at a rate not selected", 0x100, k_ofdm_6m, 0, k_ofdm_54m, 10, 0, 0, 0},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.name);
        g_good = w.good;
        g_bad = w.bad;
        ASSERT_EQ(send(FTM_CMD_RX, {parm(112, {TCMD_RX_ACT_START}), parm(82, {w.mask0, 0, 0})}).size(), 1u);
        tcmd_state[0].tcmdRxGo = 1;
        air_ppdus(w.rate, w.good, -52);
        failed_ppdus(w.fail_rate, w.bad);
        const std::vector<std::string> r = send(FTM_CMD_RX, {parm(112, {TCMD_RX_ACT_STOP})});
        ASSERT_EQ(r.size(), 1u);
        std::map<uint32_t, std::vector<int64_t>> v;
        for (const host::tlv2_rsp &x : responses())
            if (x.msg.code == 21)
                for (const host::tlv2_parm &pm : x.msg.parms)
                    for (uint32_t e : pm.values)
                        v[pm.id].push_back((int64_t)e);
        EXPECT_EQ(v[41], std::vector<int64_t>({0}));
        EXPECT_EQ(v[112], std::vector<int64_t>({2}));
        EXPECT_EQ(v[97], std::vector<int64_t>({w.good}));
        EXPECT_EQ(v[125], std::vector<int64_t>({w.bad}));
        ASSERT_EQ(v[82].size(), 2u);
        ASSERT_EQ(v[83].size(), 5u);
        ASSERT_EQ(v[170].size(), 2u);
        ASSERT_EQ(v[171].size(), 5u);
        ASSERT_EQ(v[139].size(), 32u);
        ASSERT_EQ(v[140].size(), 69u);
        /* The codes of the first mask's bits (codes 0-223 are one each). */
        std::vector<uint32_t> codes_a, codes_b;
        for (uint32_t k = 0; k < 7; k++)
            for (uint32_t b = 0; b < 32; b++) {
                const int64_t wa = k < 2 ? v[82][k] : v[83][k - 2], wb = k < 2 ? v[170][k] : v[171][k - 2];
                if ((wa >> b & 1) != 0)
                    codes_a.push_back(32 * k + b);
                if ((wb >> b & 1) != 0)
                    codes_b.push_back(32 * k + b);
            }
        EXPECT_EQ(codes_a.size(), w.codes_a);
        EXPECT_EQ(codes_b.size(), w.codes_b);
        if (w.codes_b != 0)
            EXPECT_EQ(codes_b, codes_a);
        uint64_t total = 0;
        for (int64_t x : v[139])
            total += (uint64_t)(x & 0xFFFF) + ((uint64_t)x >> 16);
        for (int64_t x : v[140])
            total += (uint64_t)(x & 0xFFFF) + ((uint64_t)x >> 16);
        EXPECT_EQ(total, w.count);
        if (codes_a.size() == 1 && codes_a[0] < 172) {
            const uint32_t c = codes_a[0];
            const int64_t word = c < 64 ? v[139][c / 2] : v[140][(c - 64) / 2];
            EXPECT_EQ((c & 1) != 0 ? word >> 16 : word & 0xFFFF, (int64_t)w.count) << c;
        }
    }
    g_good = 90;
    g_bad = 10;
}

int32_t word_at(const uint8_t *p)
{
    int32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

/* The receive test's rates get records, and its start begins the EVM
 * collection and the counting of the good frames by rate; the status
 * finalises the first record: the RSSI sums over the good frames become
 * their means, the captured pilots (one chain) become -10 x their dB,
 * and the reply carries the record's frames, rate bit, mean RSSI, the
 * chains' mean RSSI and EVM and the 64 pilots.  The release option
 * decides whether the record stays on its slot; with two rates selected
 * the frames count at their own and the other record stays. */
TEST_F(FtmRxHandler, TheStatusFinalisesTheSelectedRatesRecord)
{
    struct row {
        const char *what;
        std::vector<host::tlv2_parm> sel;
        uint32_t release;
        uint32_t kept;
    };
    const row rows[] = {
        {"one rate, released", {parm(82, {0x100, 0, 0})}, 1, 0},
        {"one rate, kept", {parm(82, {0x100, 0, 0})}, 0, 1},
        {"two rates: the other record stays", {parm(82, {0x300, 0, 0})}, 1, 1},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.what);
        ftmPhyBusyMask = 0;
        ASSERT_EQ(send(FTM_CMD_RX, w.sel), std::vector<std::string>{"21: 166=0 41=0 112=1"});
        const uint8_t pilots[WAL_EVM_PILOTS] = {20, 20, 20, 20};
        for (uint32_t f = 0; f < 30; f++)
            wal_rx_evm_capture(1, 4, pilots);
        EXPECT_EQ(walRxEvmCap.nFrames, 30u) << "the start began the collection";
        g_rssi = 0xCC;
        tcmd_state[0].tcmdRxGo = 1;
        tcmd_state[0].chainMask = 1;
        air_ppdus(k_ofdm_6m, 60, -50, -60);
        air_ppdus(k_ofdm_6m, 30, -56, -66);
        /* The captured chain's EVM mean sits at the first chain of the
         * current channel's receive chain mask (as the PHY/RF layer holds
         * it, which this rig does not set). */
        uint16_t tx_mask = 0, rx_mask = 0;
        phyrf_reset_GetCurChanParams(static_cast<phyrf_phy_ctx *>(tcmdCtx.phys[0].phy_handle), &tx_mask, &rx_mask);
        const std::string evm = (rx_mask & 1u) != 0 ? "-200,0" : (rx_mask & 2u) != 0 ? "0,-200" : "0,0";
        const std::vector<std::string> r = send(FTM_CMD_RX_STATUS, {parm(134, {w.release})});
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NE(r[0].find(" 727=90 728=8 127=-52 128=-52,-62 226=" + evm + " 227=-200,-200,-200,-200,0,"),
                  std::string::npos)
            << r[0];
        /* The reply is built where the report was; a kept record shows
         * its finalised fields on its slot. */
        const uint8_t *rec = ftmTestStats.rxSlot[ftm_RateBitSlot(0, 8)];
        EXPECT_EQ(rec != nullptr, w.release == 0);
        if (rec != nullptr) {
            EXPECT_EQ(word_at(rec + FTM_RXREC_COUNT1_AT), 90);
            EXPECT_EQ(word_at(rec + FTM_RXREC_SUM2_AT), -52);
            EXPECT_EQ(word_at(rec + FTM_RXREC_EVM_PILOT_AT), -200);
            EXPECT_EQ(word_at(rec + FTM_RXREC_EVM_PILOT_AT + 4 * 3), -200);
            EXPECT_EQ(rec[FTM_RXREC_EVM_SCALE_AT], FTM_EVM_SCALE_TENTHS);
        }
        EXPECT_EQ(walRxEvmCap.flags[WAL_EVM_COLLECTING], 0u) << "the status ends the collection";
        EXPECT_EQ(ftm_TestRecTaken(), w.kept);
    }
    /* Only a start begins the records afresh: an address change keeps the
     * running test's record. */
    ftmPhyBusyMask = 0;
    ASSERT_EQ(send(FTM_CMD_RX, {parm(82, {0x100, 0, 0})}).size(), 1u);
    ASSERT_EQ(send(FTM_CMD_RX, {parm(112, {TCMD_RX_ACT_ADDR})}).size(), 1u);
    EXPECT_NE(ftmTestStats.rxSlot[ftm_RateBitSlot(0, 8)], nullptr);
    ftm_RxRecReleaseAll();
    wal_rx_evm_reset();
}

}  // namespace
