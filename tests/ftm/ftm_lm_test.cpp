// The LM entry list through the host: loads and their limits, the start's
// refusals, the transmit cycle and the receive walk on the virtual clock
// (each entry's request at its time, the stops, the end of the walk), the
// replies the receive steps leave out, and the results readout's range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftm/ftm_lm.h"
#include "tests/support/ftm_lm_rig.h"

namespace {

using ftm_lm_rig::entries;
using ftm_lm_rig::entry;
using ftm_lm_rig::g_rx;
using ftm_lm_rig::g_tx;
using ftm_lm_rig::load_cmd;
using ftm_rig::cmd;
using ftm_rig::parm;
using strings = std::vector<std::string>;

class FtmLm : public ftm_lm_rig::FtmLmRig {};

std::string load_rsp(uint32_t status, uint32_t loaded)
{
    return "71: 41=" + std::to_string(status) + " 237=0 238=" + std::to_string(loaded) + " 192=0";
}

/* Segments and what each answers; then the list's count and what it
 * holds. */
TEST_F(FtmLm, LoadsAppendWhatFitsAndCountEveryEntry)
{
    struct seg {
        bool first;
        uint32_t n;
        uint32_t status, loaded;
    };
    struct row {
        const char *name;
        std::vector<seg> segs;
        uint32_t list_count;
    };
    const row rows[] = {
        {"three", {{true, 3, 0, 3}}, 3},
        {"60 then 50: the second does not fit", {{true, 60, 0, 60}, {false, 50, 0, 110}}, 60},
        {"30 then 20 then 0", {{true, 30, 0, 30}, {false, 20, 0, 50}, {false, 0, 0, 50}}, 50},
        {"a first segment above 100", {{true, 101, 3, 0}}, 0},
        {"a later segment above 100", {{true, 5, 0, 5}, {false, 101, 3, 5}}, 5},
        {"a new first segment starts again", {{true, 40, 0, 40}, {true, 2, 0, 2}}, 2},
        {"the total stops at 1001",
         {{true, 100, 0, 100},
          {false, 100, 0, 200},
          {false, 100, 0, 300},
          {false, 100, 0, 400},
          {false, 100, 0, 500},
          {false, 100, 0, 600},
          {false, 100, 0, 700},
          {false, 100, 0, 800},
          {false, 100, 0, 900},
          {false, 100, 0, 1000},
          {false, 100, 3, 1001},
          {false, 1, 3, 1001}},
         100},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        uint32_t k = 0;
        for (const seg &s : r.segs) {
            std::vector<entry> v;
            for (uint32_t i = 0; i < s.n && i < 100; i++)
                v.push_back({1000 + k + i, 1 + (k + i) % 3});
            EXPECT_EQ(send(load_cmd(s.first, v, s.n)), strings({load_rsp(s.status, s.loaded)}));
            k += 1000;
        }
        EXPECT_EQ(lmList.count, r.list_count);
    }
    /* What a fitting later segment appends: its entries after the list's. */
    (void)send(load_cmd(true, {{5180, 1}, {5200, 2}}, 2));
    (void)send(load_cmd(false, {{2412, 3, 7, 11, 4}}, 1));
    EXPECT_EQ(lmList.count, 3u);
    EXPECT_EQ(lmList.freq[1], 5200u);
    EXPECT_EQ(lmList.freq[2], 2412u);
    EXPECT_EQ(lmList.chainMask[2], 3u);
    EXPECT_EQ(lmList.wlanMode[2], 7u);
    EXPECT_EQ(lmList.rate[2], 11u);
    EXPECT_EQ(lmList.pktType[2], 4u);
    EXPECT_EQ(lmList.freq[3], 0u) << "nothing past the count";
}

TEST_F(FtmLm, AStartIsRefusedWithoutAListForAnotherActionAndWhileAWalkRuns)
{
    EXPECT_EQ(start(0, 0, 0), strings({"75: 239=0 41=5 240=1000 241=0"})) << "no list";
    (void)send(load_cmd(true, {}, 0));
    EXPECT_EQ(start(2, 300, 0), strings({"75: 239=2 41=5 240=300 241=0"})) << "an empty list";
    (void)send(load_cmd(true, entries(2), 2));
    for (uint32_t action : {1u, 3u, 4u})
        EXPECT_EQ(start(action, 300, 0), strings({"75: 239=" + std::to_string(action) + " 41=5 240=1000 241=0"}));
    EXPECT_EQ(start(0, 300, 20), strings({"75: 239=0 41=0 240=300 241=0"}));
    EXPECT_EQ(query(0), strings({"77: 239=0 41=1"}));
    EXPECT_EQ(query(3), strings({"77: 239=3 41=0"}));
    EXPECT_EQ(start(0, 300, 20), strings({"75: 239=0 41=5 240=1000 241=0"})) << "a walk runs";
    EXPECT_EQ(start(2, 300, 20), strings({"75: 239=2 41=5 240=1000 241=0"})) << "a walk runs";
}

/* On-periods shorter than what a step takes off them are raised to it
 * instead of wrapping into a timer of weeks: each walk still ends. */
TEST_F(FtmLm, ShortOnPeriodsAreRaisedAndTheWalksEnd)
{
    (void)send(load_cmd(true, entries(2), 2));
    const struct {
        uint32_t action, on;
        const char *reply;
    } rows[] = {{0, 3, "75: 239=0 41=0 240=5 241=0"}, {2, 10, "75: 239=2 41=0 240=50 241=0"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.action);
        EXPECT_EQ(start(r.action, r.on, 1), strings({r.reply}));
        rt_.run_to(virtual_rt0::now_us() + 1'000'000);
        EXPECT_EQ(lmState.lmActive, 0u);
        EXPECT_EQ(rt_.next_expiry(), UINT64_MAX);
    }
}

/* Three entries, periods 0 and 0 (1000 and 50 ms): each entry transmits
 * 995 ms, then 55 ms of silence; after the last the cycle stops the
 * transmission and ends. */
TEST_F(FtmLm, TheTransmitCycleTransmitsOnEachEntryForItsOnPeriod)
{
    const std::vector<entry> v = {{2412, 1, 0, 4, 0}, {2437, 3, 7, 30, 2}, {5180, 2, 12, 29, 4}};
    ASSERT_EQ(send(load_cmd(true, v, 3)), strings({load_rsp(0, 3)}));
    ASSERT_EQ(send(cmd(FTM_CMD_LM_TX_BASE,
                       {parm(66, {0x1000}), parm(91, {2, 10, 245, 0, 0, 1}), parm(92, {2, 10, 245, 0, 0, 2})})),
              strings({"73: 52=72 41=0"}));
    ASSERT_EQ(start(0, 0, 0), strings({"75: 239=0 41=0 240=1000 241=0"}));
    rt_.run_to(10'000'000);
    struct want {
        uint64_t at;
        uint32_t mode, freq, chainMask, misc;
    };
    /* Entry 1's packet type 2 with rate 30 and entry 2's type 4 with rate
     * 29 add misc bit 1 to the base flags and bit 6. */
    const want w[] = {
        {0, 3, 2412, 1, 0x1040},
        {995'000, 0, 0, 0, 0},
        {1'050'000, 3, 2437, 3, 0x1042},
        {2'045'000, 0, 0, 0, 0},
        {2'100'000, 3, 5180, 2, 0x1042},
        {3'095'000, 0, 0, 0, 0},
        {3'150'000, 0, 0, 0, 0},
    };
    ASSERT_EQ(g_tx.size(), sizeof w / sizeof w[0]);
    for (size_t i = 0; i < g_tx.size(); i++) {
        SCOPED_TRACE(i);
        const TCMD_CONT_TX &r = g_tx[i].req;
        EXPECT_EQ(g_tx[i].at, w[i].at);
        EXPECT_EQ(r.mode, w[i].mode);
        if (r.mode == 0)
            continue;
        EXPECT_EQ(r.freq, w[i].freq);
        EXPECT_EQ(r.chainMask, w[i].chainMask);
        EXPECT_EQ(r.miscFlags, w[i].misc);
        EXPECT_EQ(r.numPkt, 0u) << "endless";
        EXPECT_EQ(r.pktSz, 1500u);
        EXPECT_EQ(r.bss_addr[5], 1u);
        EXPECT_EQ(r.da_addr[5], 2u);
    }
    EXPECT_EQ(g_tx[0].req.wlanMode, 0u);
    EXPECT_EQ(g_tx[2].req.wlanMode, 8u) << "WLAN mode 7 remapped";
    EXPECT_EQ(g_tx[4].req.wlanMode, 12u) << "above 11 as it is";
    EXPECT_EQ(lmState.lmActive, 0u);
    EXPECT_EQ(rt_.next_expiry(), UINT64_MAX) << "the timer is idle";
    EXPECT_EQ(query(0), strings({"77: 239=0 41=0"}));
    EXPECT_EQ(start(0, 0, 0), strings({"75: 239=0 41=0 240=1000 241=0"})) << "a new walk may start";
}

/* The receive walk on three entries: each receives for the on-period less
 * 50 ms, its status 50 ms later stores its counts and level; the host
 * hears none of the steps' replies and reads the results back. */
TEST_F(FtmLm, TheReceiveWalkStoresEachEntrysResultsForTheReadout)
{
    ASSERT_EQ(send(load_cmd(true, {{2412, 1}, {2437, 3}, {2462, 1}}, 3)), strings({load_rsp(0, 3)}));
    ASSERT_EQ(send(cmd(FTM_CMD_LM_RX_BASE, {parm(112, {1}), parm(121, {0x55}), parm(123, {2, 0, 0, 0, 0, 9})})),
              strings({"81: 52=80 41=0"}));
    ASSERT_EQ(start(2, 200, 0), strings({"75: 239=2 41=0 240=200 241=0"}));
    EXPECT_EQ(query(3), strings({"77: 239=3 41=1"}));
    clear_events();
    rt_.run_to(10'000'000);
    EXPECT_TRUE(responses().empty()) << "the steps answer nothing";
    ASSERT_EQ(g_rx.size(), 6u);
    const uint32_t freqs[3] = {2412, 2437, 2462};
    for (uint32_t k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        const ftm_lm_rig::rx_seen &on = g_rx[2 * k], &off = g_rx[2 * k + 1];
        EXPECT_EQ(on.at, k * 200'000u);
        EXPECT_EQ(on.req.act, 1u);
        EXPECT_EQ(on.req.freq, freqs[k]);
        EXPECT_EQ(on.req.bssid[5], 9u) << "the base receive address";
        EXPECT_EQ(off.at, k * 200'000u + 150'000u);
        EXPECT_EQ(off.req.act, TCMD_RX_ACT_STOP);
    }
    EXPECT_EQ(lmState.lmActive, 0u);
    EXPECT_EQ(query(3), strings({"77: 239=3 41=0"}));
    const strings r = results(0, 3);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NE(r[0].find(" 352=10,20,30 353=1,2,3 "), std::string::npos) << r[0];
    EXPECT_NE(r[0].find(" 362=-41,-42,-43"), std::string::npos) << r[0];
    EXPECT_EQ(results(1, 1),
              strings({"117: 235=0 352=20 353=2 354=0 355=0 356=0 357=0 358=0 359=0 360=0 361=0 362=-42"}));
    /* The whole table is a reply of several segments. */
    const strings all = results(0, 100);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].rfind("117: 235=0,0,", 0), 0u) << all[0];
    EXPECT_NE(all[0].find(" 352=10,20,30,0,"), std::string::npos) << all[0];
    EXPECT_NE(all[0].find(",... (100) 353="), std::string::npos) << all[0];
    /* Outside the table: nothing. */
    for (uint32_t first : {0u, 90u, 99u, 100u, 0xFFFFFFF0u})
        for (uint32_t count : {0u, 20u, 255u}) {
            if (first == 0 && count == 20)
                continue;
            if (first == 99 && count == 0)
                continue;
            SCOPED_TRACE(std::to_string(first) + "+" + std::to_string(count));
            EXPECT_EQ(results(first, count),
                      strings({"117: 235= 352= 353= 354= 355= 356= 357= 358= 359= 360= 361= 362="}));
        }
    EXPECT_NE(results(99, 1)[0].find(" 352=0 "), std::string::npos) << "the last record";
    /* A new first segment clears the results. */
    (void)send(load_cmd(true, entries(1), 1));
    EXPECT_NE(results(0, 1)[0].find(" 352=0 "), std::string::npos);
}

}  // namespace
