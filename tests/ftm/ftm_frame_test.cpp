// The handler frame of the factory test: the selector commands answer
// through the host with their fixed replies; the PHY check answers 73
// for a missing or inactive PHY (PHY 0 in the reply when it is inactive)
// and logs why; a command whose handler slot is empty is consumed without
// a reply; the PN generator's sequences have the periods of their
// polynomials; the timing record wraps and reserves the entry after a
// transmit command's status reply.
#include <gtest/gtest.h>

#include <set>

#include "ftm/ftm_frame.h"
#include "phy/phyrf_debug.h"
#include "tests/support/ftm_rig.h"
#include "tests/support/log_records.h"
#include "tests/wlan/wlan_log_capture.h"

namespace {

using ftm_rig::cmd;
using ftm_rig::parm;

class FtmFrame : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        FtmRig::SetUp();
        pdev_.mac_active = 1;
        init();
        log_seq_ = wlan_log_mem_written();
    }
    uint32_t log_seq_ = 0;
};

TEST_F(FtmFrame, SelectorCommandsAnswerTheirFixedReplies)
{
    struct row {
        uint32_t code;
        const char *reply;
    };
    const row rows[] = {
        {171, "172: 486=0 487=0 489=0 490=0 491=0"},
        {65, "66: 201=10000 41=0"},
        {61, "62: 41=0"},
    };
    for (const row &r : rows) {
        clear_events();
        next_evt_ = 0;
        EXPECT_EQ(ask(cmd(r.code, r.code == 171 ? std::vector<host::tlv2_parm>{} : std::vector{parm(166, {0})})),
                  std::vector<std::string>{r.reply})
            << r.code;
    }
}

TEST_F(FtmFrame, ThePhyCheckAnswers73ForAMissingOrInactivePhy)
{
    struct row {
        uint32_t phy;
        uint32_t mac_active;
        uint32_t want;
        const char *reply;
        const char *log;
    };
    const row rows[] = {
        {0, 1, 1, nullptr, nullptr},
        {1, 1, 0, "13: 52=14 166=1 41=73", " FATAL ERROR!! Trying to access phy %d which is not present"},
        {0, 0, 0, "13: 52=14 166=0 41=73", " FATAL ERROR!! Trying to access phy %d which is inactive"},
        {200, 1, 0, "13: 52=14 166=200 41=73", " FATAL ERROR!! Trying to access phy %d which is not present"},
    };
    for (const row &r : rows) {
        clear_events();
        pdev_.mac_active = r.mac_active;
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(ftm_check_phy_active(r.phy, 14, 1), r.want) << r.phy;
        const auto rsps = responses();
        if (r.reply == nullptr) {
            EXPECT_TRUE(rsps.empty());
            EXPECT_EQ(tcmdCtx.cur_phy, &tcmdCtx.phys[0]);
            continue;
        }
        ASSERT_EQ(rsps.size(), 1u) << r.phy;
        EXPECT_EQ(host::tlv2_describe(rsps[0].msg), r.reply);
        const auto logs = wlan_test::logs_since(seq, " FATAL ERROR!!");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].fmt, r.log);
        EXPECT_EQ(logs[0].args, std::vector<uint32_t>{r.phy});
    }
    /* Without the status flag nothing is answered. */
    clear_events();
    EXPECT_EQ(ftm_check_phy_active(3, 14, 0), 0u);
    EXPECT_TRUE(responses().empty());
}

TEST_F(FtmFrame, ACommandWithAnEmptySlotIsConsumedWithoutReply)
{
    ftm_handlers.ftmCmd9Handler = nullptr;
    EXPECT_EQ(ask(cmd(9, {parm(50, {0})})), std::vector<std::string>{});
    /* The image goes on answering. */
    EXPECT_EQ(ask(cmd(61, {parm(166, {0})})), std::vector<std::string>{"62: 41=0"});
}

/* Two generator runs joined: the second seeded with the last window of
 * the first, so it continues the sequence; the joined bits are longer
 * than one period. */
std::vector<uint8_t> pn_bits(uint32_t seed, uint32_t order)
{
    const uint32_t n = 1u << order;
    std::vector<uint8_t> a(n / 8 + 8, 0), b(n / 8 + 8, 0);
    ftm_pnSeqGen(seed, order, a.data(), n);
    const uint32_t k = n - order;
    uint32_t w = 0;
    for (uint32_t j = 0; j < order; j++)
        w |= ftm_bitGet(a.data(), k + j) << j;
    ftm_pnSeqGen(w, order, b.data(), n);
    std::vector<uint8_t> bits;
    for (uint32_t i = 0; i < k; i++)
        bits.push_back((uint8_t)ftm_bitGet(a.data(), i));
    for (uint32_t i = 0; i < n; i++)
        bits.push_back((uint8_t)ftm_bitGet(b.data(), i));
    return bits;
}

/* The smallest p with bit i == bit i + p over the joined bits. */
uint32_t period_of(const std::vector<uint8_t> &bits, uint32_t order)
{
    for (uint32_t p = 1; p + order + 64 <= bits.size(); p++) {
        bool same = true;
        for (size_t i = order; i + p < bits.size() && same; i++)
            same = bits[i] == bits[i + p];
        if (same)
            return p;
    }
    return 0;
}

TEST(FtmPnSeq, SequencesRepeatAfterThePeriodsOfTheirPolynomials)
{
    struct row {
        uint32_t seed, order, period;
    };
    const row rows[] = {{0x1FF, 9, 511}, {1, 7, 93}, {0x7FFF, 15, 32767}, {0x1, 15, 32767}};
    for (const row &r : rows)
        EXPECT_EQ(period_of(pn_bits(r.seed, r.order), r.order), r.period) << r.order;
}

TEST(FtmPnSeq, FewBitsWriteOnlyTheSeedAndOtherOrdersWriteOnes)
{
    std::vector<uint8_t> a(8, 0xAA);
    ftm_pnSeqGen(0x1234, 15, a.data(), 15);
    EXPECT_EQ(a, (std::vector<uint8_t>{0x34, 0x12, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));
    std::vector<uint8_t> b(8, 0);
    ftm_pnSeqGen(0x1, 3, b.data(), 8);
    EXPECT_EQ(b[0], 0xF9); /* the seed's bits 0-2, then ones */
}

TEST(FtmBits, BitAccessReadsAndWritesOneBit)
{
    uint8_t a[3] = {0, 0, 0};
    ftm_bitSet(a, 0, 1);
    ftm_bitSet(a, 9, 1);
    ftm_bitSet(a, 23, 1);
    EXPECT_EQ(a[0], 0x01);
    EXPECT_EQ(a[1], 0x02);
    EXPECT_EQ(a[2], 0x80);
    ftm_bitSet(a, 9, 0);
    EXPECT_EQ(a[1], 0x00);
    EXPECT_EQ(ftm_bitGet(a, 23), 1u);
    EXPECT_EQ(ftm_bitGet(a, 22), 0u);
}

/* A word pair's bit: the low 32 in the second word, the high in the
 * first; 64 and above (which would shift a word by 32 or more) change
 * nothing. */
TEST(FtmBits, AWordPairsBitLandsInItsWordAndPast63NothingChanges)
{
    struct row {
        uint32_t n;
        uint32_t taken, first, second;
    };
    const row rows[] = {{0, 1, 0, 0x1},
                        {31, 1, 0, 0x80000000u},
                        {32, 1, 0x1, 0},
                        {63, 1, 0x80000000u, 0},
                        {64, 0, 0, 0},
                        {65, 0, 0, 0},
                        {0xFFFFFFFFu, 0, 0, 0}};
    for (const row &r : rows) {
        uint32_t w[2] = {0, 0};
        EXPECT_EQ(ftm_bit_set(w, r.n), r.taken) << r.n;
        EXPECT_EQ(w[0], r.first) << r.n;
        EXPECT_EQ(w[1], r.second) << r.n;
    }
}

class FtmTiming : public ftm_rig::FtmRig {};

TEST_F(FtmTiming, TheIndexWrapsAndAStatusExitReservesTheNextEntry)
{
    init();
    ftmTsDbg.ctrl.index = FTM_TS_ENTRIES - 1;
    ftmTsDebugCmdEntry(0, 14);
    ftmTsDebugCmdExit(0, 8, 14);
    EXPECT_EQ(ftmTsDbg.ctrl.index, 0u);
    EXPECT_EQ(ftmTsDbg.entries[FTM_TS_ENTRIES - 1].cmdId, 14u);
    EXPECT_EQ(ftmTsDbg.entries[FTM_TS_ENTRIES - 1].exitPoint, 8u);
    /* Exit point 32 of command 13 marks the next entry reserved. */
    ftmTsDebugCmdEntry(0, 14);
    ftmTsDebugCmdExit(0, 32, 13);
    EXPECT_EQ(ftmTsDbg.ctrl.index, 1u);
    EXPECT_EQ(ftmTsDbg.entries[1].cmdId, FTM_TS_RESERVED);
    /* The next status exit reuses the reserved entry: the index steps
     * back onto the entry before and advances again. */
    ftmTsDebugCmdExit(0, 32, 13);
    EXPECT_EQ(ftmTsDbg.ctrl.index, 1u);
    /* Other PHYs leave the record alone. */
    ftmTsDebugCmdEntry(1, 14);
    ftmTsDebugCmdExit(1, 1, 14);
    EXPECT_EQ(ftmTsDbg.ctrl.index, 1u);
    /* A transmit command's status reply closes the record with 32. */
    pdev_.mac_active = 1;
    ftm_send_cmd_ok(14, 0);
    EXPECT_EQ(ftmTsDbg.ctrl.index, 1u);
    EXPECT_EQ(ftmTsDbg.entries[1].cmdId, FTM_TS_RESERVED);
}

}  // namespace

namespace {

uint32_t g_processed;
uint32_t count_processor(uint8_t *, uint32_t) { return ++g_processed; }

TEST_F(FtmTiming, ThePhyDebugCommandSetsDumpsAndClearsTheTimingRecord)
{
    init();
    const auto cmd = [](std::vector<uint32_t> w) { phyrf_debug_HalphyDebugDispatch((uint32_t)w.size(), w.data()); };
    const uint32_t m = log_records::mark();
    cmd({104, 0, 3, 0x7F});
    cmd({104, 0, 4, 9});
    EXPECT_EQ(ftmTsDbg.ctrl.printMask, 0x7Fu);
    EXPECT_EQ(ftmTsDbg.ctrl.printCount, 9);
    ftmTsDebugCmdEntry(0, 14);
    ftmTsDebugCmdExit(0, 8, 14);
    ftmTsDebugCmdEntry(0, 16);
    ftmTsDebugCmdExit(0, 16, 16);
    cmd({104, 0, 2});
    const auto rows = log_records::of(m, "ftmTsDebugHandler idx %d cmd entry %d ts %d type %d");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], 0u);
    EXPECT_EQ(rows[0][1], 14u);
    EXPECT_EQ(rows[0][3], 8u);
    EXPECT_EQ(rows[1][1], 16u);
    EXPECT_EQ(rows[1][3], 16u);
    cmd({104, 0, 1});
    EXPECT_EQ(log_records::of(m, "ftmTsDebugHandler ts_index %d"), (std::vector<std::vector<uint32_t>>{{2}, {2}}));
    /* Another PHY, or a value form without its value, changes nothing. */
    cmd({104, 1, 0});
    cmd({104, 0, 4});
    EXPECT_EQ(ftmTsDbg.ctrl.index, 2u);
    EXPECT_EQ(ftmTsDbg.ctrl.printCount, 7); /* two exits printed */
    cmd({104, 0, 0});
    EXPECT_EQ(ftmTsDbg.ctrl.index, 0u);
    EXPECT_EQ(ftmTsDbg.ctrl.printMask, 0u);
    EXPECT_EQ(ftmTsDbg.totals.nfCal, 0u);
    EXPECT_EQ(log_records::of(m, "ftmTsDebugHandler globals reset").size(), 1u);
    EXPECT_EQ(log_records::of(m, "ftmTsDebugHandler opt %d phyId %d print_mask %d print_cnt %d").size(), 5u);
}

class FtmIssue : public ftm_rig::FtmRig {};

TEST_F(FtmIssue, OnlyModeTwoReachesTheTlv2Processor)
{
    init();
    struct row {
        uint32_t mode;
        bool processed;
    };
    const row rows[] = {{0, false}, {1, false}, {2, true}, {3, false}, {4, false}, {0xFFFFFFFFu, false}};
    for (const row &r : rows) {
        uint8_t *buf = ftm_unified_cmd_buf();
        memset(buf, 0, 64);
        buf[0] = 5;
        for (int i = 0; i < 4; i++)
            buf[4 + i] = (uint8_t)(r.mode >> (8 * i));
        const uint32_t seq = wlan_log_mem_written();
        clear_events();
        tcmd_testing_processor(TCMD_MODE_TLV2, count_processor);
        g_processed = 0;
        tcmdIssueCommand(64);
        EXPECT_EQ(g_processed, r.processed ? 1u : 0u) << r.mode;
        EXPECT_EQ(wlan_test::logs_since(seq, "A: NEW COMMAND ISSUED").size(), 1u) << r.mode;
        EXPECT_TRUE(utf_events().empty()) << r.mode;
    }
}

}  // namespace
