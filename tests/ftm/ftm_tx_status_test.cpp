// The transmit status through the host: its reply at once when the packet
// generator is idle, or deferred until the generator's end or the 3 s
// time-out, the order of the reply and the stop without a report, and the
// end of a running transmit list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_rate_stats.h"
#include "ftm/ftm_test_rec.h"
#include "ftm/ftm_tx.h"
#include "ftm/ftm_tx_status.h"
#include "tests/support/ftm_lm_rig.h"
#include "tests/support/log_records.h"
#include "wal/pktgen.h"

namespace {

using ftm_rig::cmd;
using ftm_rig::parm;
using strings = std::vector<std::string>;

constexpr const char *kTimeoutLog =
    "FTM :: pktgen_complete_timer_handler:  pktgen_complete_timer_handler: Pktgen Tx STOP completion callback "
    "failure for phyId %d g_pktgen_done_assert_count %d";

/* Reply 16 with a report of ok frames at rate word rate and bytes bytes,
 * the record's other fields 0. */
std::string report16(uint32_t ok, uint32_t rate, uint32_t bytes)
{
    return "16: 166=0 41=0 93=1 97=" + std::to_string(ok) + " 98=" + std::to_string(ok) +
           " 99=0 100=0 101=0 229=" + std::to_string(rate) + " 103=0 104=0 105=0 106=0 107=" + std::to_string(bytes) +
           " 108=0 109=0 110=0,0 111=0,0";
}

class FtmTxStatus : public ftm_lm_rig::FtmLmRig {
protected:
    void TearDown() override
    {
        generator_runs(false);
        FtmLmRig::TearDown();
    }
    /* The generator of PHY 0 runs (it has not reported its end). */
    static void generator_runs(bool on) { pktgen_dev_get(0)->running = on ? 1u : 0u; }
    std::vector<std::string> status(uint32_t phy, uint32_t stop, uint32_t report)
    {
        return send(cmd(FTM_CMD_TX_STATUS, {parm(166, {phy}), parm(132, {stop}), parm(133, {report})}));
    }
};

TEST_F(FtmTxStatus, AnIdleGeneratorIsAnsweredAtOnce)
{
    struct row {
        const char *name;
        uint32_t phy, stop, report, counted;
        std::string reply;
        uint32_t busy_after;
    };
    const row rows[] = {
        {"a report of the counted completions", 0, 1, 1, 5, report16(5, 11, 500), 0},
        {"nothing counted: no report", 0, 1, 1, 0, "16: 166=0 41=0 93=0", 0},
        {"no report wanted", 0, 1, 0, 5, "16: 166=0 41=0 93=0", 0},
        {"no stop: the PHY stays busy", 0, 0, 1, 2, report16(2, 11, 200), 1},
        {"another PHY", 1, 1, 1, 5, "16: 166=1 41=0 93=0", 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        tcmdTxStat[0].totalPkt = tcmdTxStat[0].pkts = r.counted;
        tcmdContTx[0].dataRate = 11;
        tcmdContTx[0].pktSz = 100;
        ftmPhyBusyMask = 1;
        EXPECT_EQ(status(r.phy, r.stop, r.report), strings({r.reply}));
        EXPECT_EQ(ftmPhyBusyMask, r.busy_after);
    }
}

/* A command's transmissions report through their rate records, one a
 * status in sending order, each with its own frames, bytes and rate; the
 * engine's counts are then not reported, and once every record is out a
 * status has no report.  A counted run keeps its completions' counts,
 * whether it ended on its count or a stop ended it before; an endless one
 * takes what the generator sent, for its frames and its bytes alike. */
TEST_F(FtmTxStatus, EachStatusReportsTheNextRatesRecord)
{
    struct row {
        const char *name;
        uint32_t stopOnCount, going, sent;
        std::string first, second;
    };
    const row rows[] = {
        {"counted runs that ended on their counts", 1, 0, 50, report16(3, 4, 300), report16(1, 11, 100)},
        {"a counted run the status stops before its count", 1, 2, 50, report16(3, 4, 300), report16(1, 11, 100)},
        {"an endless run", 0, 2, 50, report16(50, 4, 5000), report16(50, 11, 5000)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ftm_TxRecBegin();
        ftm_TxRecAdd(4);
        ftm_TxRecAdd(11);
        tcmd_state[0].stopOnCount = r.stopOnCount;
        tcmd_state[0].tcmdTxGo = (uint8_t)r.going;
        tcmdContTx[0].pktSz = 100;
        pktgen_dev_get(0)->result.tx_mpdu = r.sent;
        for (uint32_t n = 1; n <= 3; n++)
            ftm_TxRecUpdate(100, n, n);
        ftm_TxRecNext();
        ftm_TxRecUpdate(100, 1, 1);
        tcmdTxStat[0].totalPkt = tcmdTxStat[0].pkts = 77;
        EXPECT_EQ(status(0, 1, 1), strings({r.first}));
        EXPECT_EQ(status(0, 1, 1), strings({r.second}));
        EXPECT_EQ(status(0, 1, 1), strings({"16: 166=0 41=0 93=0"}));
        EXPECT_EQ(ftm_TestRecTaken(), 0u) << "the records went back";
    }
    tcmd_state[0].tcmdTxGo = 0;
    tcmd_state[0].stopOnCount = 0;
    pktgen_dev_get(0)->result.tx_mpdu = 0;
}

/* The report carries the finalised record's fields from their places:
 * each word of the record in the record's order, the rate word's low
 * halfword, and the first two words of each per-chain array; the sums
 * are averaged over the completion count.  Byte i of the record is i
 * (the completion count 2), so each value names its place. */
TEST_F(FtmTxStatus, TheReportCarriesTheRecordsFieldsFromTheirPlaces)
{
    ftm_TxRecBegin();
    ftm_TxRecAdd(0);
    uint8_t *rec = ftmTestStats.txSlot[0];
    ASSERT_NE(rec, nullptr);
    for (uint32_t i = 0; i < FTM_TX_REPORT_BYTES; i++)
        rec[i] = (uint8_t)i;
    const uint8_t two[4] = {2, 0, 0, 0};
    memcpy(rec + 180, two, sizeof two);
    tcmd_state[0].stopOnCount = 1;
    EXPECT_EQ(status(0, 1, 1),
              strings({"16: 166=0 41=0 93=1 97=50462976 98=117835012 99=185207048 100=252579084 101=319951120 "
                       "229=5396 103=454695192 104=522067228 105=589439264 106=656811300 107=724183336 "
                       "108=791555372 109=429463704 110=463149722,496835740 111=1002126010,1035812028"}));
    tcmd_state[0].stopOnCount = 0;
}

/* needReport 0 with stopTx 1 answers first, then stops: the reply goes out
 * while the generator still runs, and the PHY is released. */
TEST_F(FtmTxStatus, WithoutAReportTheReplyComesBeforeTheStop)
{
    generator_runs(true);
    ftmPhyBusyMask = 1;
    EXPECT_EQ(status(0, 1, 0), strings({"16: 166=0 41=0 93=0"}));
    EXPECT_EQ(ftmPhyBusyMask, 0u);
    EXPECT_EQ(rt_.next_expiry(), UINT64_MAX) << "nothing waits";
}

TEST_F(FtmTxStatus, ARunningGeneratorDefersTheReplyToItsEndOrTheTimeOut)
{
    struct row {
        const char *name;
        bool ends; /* the generator reports its end at 1 s */
        uint32_t failures;
    };
    const row rows[] = {{"its end", true, 0}, {"the time-out", false, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        tcmdTxStat[0].totalPkt = tcmdTxStat[0].pkts = 7;
        tcmdContTx[0].dataRate = 11;
        tcmdContTx[0].pktSz = 100;
        generator_runs(true);
        const uint32_t failed0 = g_pktgen_done_assert_count;
        const uint32_t seq = log_records::mark();
        const uint64_t t0 = virtual_rt0::now_us();
        EXPECT_TRUE(status(0, 1, 1).empty()) << "no reply yet";
        rt_.run_to(t0 + 1'000'000);
        EXPECT_TRUE(replies().empty());
        /* Completions that come while the reply waits are in it. */
        tcmdTxStat[0].totalPkt = tcmdTxStat[0].pkts = 9;
        if (r.ends) {
            generator_runs(false);
            tcmd_tx_comp_cb(0);
            EXPECT_EQ(replies(), strings({report16(9, 11, 900)}));
        }
        rt_.run_to(t0 + 3'000'000 - 1);
        EXPECT_EQ(replies().size(), r.ends ? 1u : 0u);
        rt_.run_to(t0 + 3'000'000);
        EXPECT_EQ(replies(), strings({report16(9, 11, 900)})) << "one reply, once";
        EXPECT_EQ(g_pktgen_done_assert_count, failed0 + r.failures);
        const auto logs = log_records::of(seq, kTimeoutLog);
        ASSERT_EQ(logs.size(), r.failures);
        if (r.failures != 0)
            EXPECT_EQ(logs[0], std::vector<uint32_t>({0u, failed0 + 1}));
        /* A late end after the time-out sends nothing more. */
        tcmd_tx_comp_cb(0);
        EXPECT_EQ(replies().size(), 1u);
        generator_runs(false);
    }
}

/* The status ends a running transmit list: the stop callback that would
 * start the next step is gone. */
TEST_F(FtmTxStatus, TheStatusEndsARunningTransmitList)
{
    ASSERT_EQ(send(cmd(FTM_CMD_TX,
                       {parm(53, {2}),
                        parm(54, {2437}),
                        parm(55, {1}),
                        parm(70, {10}),
                        parm(576, {2}),
                        parm(580, {4, 5}),
                        parm(582, {100, 200})})),
              strings({"13: 52=14 166=0 41=0"}));
    ASSERT_NE(tcmd_stop_cb, nullptr) << "the list runs";
    (void)status(0, 1, 1);
    EXPECT_EQ(tcmd_stop_cb, nullptr);
    EXPECT_EQ(ftmTxListIdx, 0u);
    EXPECT_EQ(ftmTxListActive, 0u);
}

}  // namespace
