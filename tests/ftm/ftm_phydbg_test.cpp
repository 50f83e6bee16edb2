// The factory test's PHY debug request commands driven as the host drives
// them: the bit width, the two debug kinds, the fixed transmit gain (kind
// 9) and the debug mode reach the pdev's PHY debug router with their words
// (which refuses a kind past the last and a short kind 9), the capture configurations
// reach the PHY/RF layer whole, and an unusable PHY gets the reply each
// command gives it (73, or none) with nothing handed on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftm/ftm_cal_test.h"
#include "ftm/ftm_frame.h"
#include "ftm/ftm_phydbg.h"
#include "phy/phyrf/phyrf_cal_sm_v3.h"
#include "phy/phyrf_debug.h"
#include "phy/phyrf_hds_engine.h"
#include "tests/support/ftm_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/wal_pdev_phy_debug_call_double.h"
#include "wal/wal_pdev_phy.h"

namespace {

using ftm_rig::cmd;
using ftm_rig::parm;

// Works with two recorders: the double behind the PHY debug router, read through
// wal_phy_debug_asked_get(), and the capture record kept by the PHY/RF layer. Tests compare their
// counters before and after a command to tell a request that was handed on from one that was
// refused.
class FtmPhyDbg : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        FtmRig::SetUp();
        // Tests clear this flag to make PHY 0 unusable, so it has to start out set.
        pdev_.mac_active = 1;
        init();
    }
    // For tests that send several commands: without the reset of both the events and the read
    // position, replies to an earlier command could be mixed into the result.
    std::vector<std::string> ask_fresh(const host::tlv2_msg &m)
    {
        clear_events();
        next_evt_ = 0;
        return ask(m);
    }
    static uint32_t requests() { return wal_phy_debug_asked_get().count; }
    // The count comes back through the out parameter; the returned record is not needed here.
    static uint32_t captures()
    {
        uint32_t n = 0;
        (void)phyrf_debug_CaptureCfg(&n);
        return n;
    }
};

TEST_F(FtmPhyDbg, BitWidthIsRefusedForSelectorOneOnBothChainsAndOtherwiseHandedOn)
{
    struct row {
        const char *what;
        uint32_t phy, select, mask, width;
        uint8_t mac_active;
        std::string reply;
        std::vector<uint32_t> words; /* empty: no request */
    };
    // The words handed on are chain mask, selector, 0 and width: selector 0 on chains 3 with width
    // 10 gives {3, 0, 0, 10}. Selector 1 is accepted for chain 1 but answered 73 for chains 3,
    // although the PHY is active in both rows.
    const row rows[] = {
        {"selector 1, chains 3", 0, 1, 3, 9, 1, "60: 166=0 41=73", {}},
        {"selector 1, chain 1", 0, 1, 1, 12, 1, "60: 166=0 41=0", {1, 1, 0, 12}},
        {"selector 0, chains 3", 0, 0, 3, 10, 1, "60: 166=0 41=0", {3, 0, 0, 10}},
        {"inactive PHY", 0, 0, 1, 10, 0, "60: 166=0 41=73", {}},
        {"PHY 1", 1, 0, 1, 10, 1, "60: 166=1 41=73", {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Set anew for each row, so the inactive row does not spill over into the PHY 1 row after
        // it.
        pdev_.mac_active = r.mac_active;
        // The counter and the log position are taken before the command, since requests and log
        // lines of earlier rows are still there.
        const uint32_t before = requests();
        const uint32_t seq = log_records::mark();
        const auto got = ask_fresh(cmd(FTM_CMD_BIT_WIDTH,
                                       {parm(FTM_P_PHY, {r.phy}),
                                        parm(FTM_P_BW_SELECT, {r.select}),
                                        parm(FTM_P_CHAIN_MASK, {r.mask}),
                                        parm(FTM_P_BIT_WIDTH, {r.width})}));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], r.reply);
        const auto logs = log_records::of(seq, "FTM bitWidth: %d \n");
        // A refusal has to leave no trace: neither a request nor the width's log line.
        if (r.words.empty()) {
            EXPECT_EQ(requests(), before);
            EXPECT_TRUE(logs.empty());
            continue;
        }
        // The count is asserted first, because the record would otherwise still show the previous
        // row's request and the checks below would judge old words.
        ASSERT_EQ(requests(), before + 1);
        const wal_phy_debug_asked a = wal_phy_debug_asked_get();
        const wal_phy_debug_asked *q = &a;
        EXPECT_EQ(q->kind, (uint32_t)FTM_PHYDBG_KIND_BIT_WIDTH);
        EXPECT_EQ(std::vector<uint32_t>(q->words, q->words + q->n), r.words);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0][0], r.width);
    }
}

/* The write takes at most 512 bytes (256 for PHY 1, which this image
 * does not have) and hands exactly length bytes of the data block on. */
TEST_F(FtmPhyDbg, DebugWriteHandsOnItsLengthWithinTheLimit)
{
    host::tlv2_parm data;
    data.id = FTM_P_WRITE_DATA;
    // The block holds 3, 10, 17 and so on. As 7 is odd, 256 bytes in a row are all different, so
    // data taken from a slightly wrong offset does not compare equal.
    for (uint32_t i = 0; i < FTM_PHYDBG_WRITE_MAX; i++)
        data.blob.push_back((uint8_t)(i * 7 + 3));
    struct row {
        const char *what;
        uint32_t phy, length;
        uint8_t mac_active;
        std::string reply;
        bool handed;
    };
    // A length of 0 is a valid write and is still handed on. The limit itself passes and one more
    // is refused. Both PHY 1 rows end in 73, one with a length past its smaller limit and one with
    // a length within it.
    const row rows[] = {
        {"16 bytes", 0, 16, 1, "85: 166=0 41=0", true},
        {"the whole block", 0, FTM_PHYDBG_WRITE_MAX, 1, "85: 166=0 41=0", true},
        {"nothing", 0, 0, 1, "85: 166=0 41=0", true},
        {"one past the block", 0, FTM_PHYDBG_WRITE_MAX + 1, 1, "85: 166=0 41=73", false},
        {"the longest length", 0, 0xFFFF, 1, "85: 166=0 41=73", false},
        {"PHY 1 past its limit", 1, FTM_PHYDBG_WRITE_MAX_PHY1 + 1, 1, "85: 166=1 41=73", false},
        {"PHY 1 within it, but absent", 1, 8, 1, "85: 166=1 41=73", false},
        {"inactive PHY", 0, 16, 0, "85: 166=0 41=73", false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        pdev_.mac_active = r.mac_active;
        const uint32_t before = wal_phy_debug_write_asked_get().count;
        // The full block goes along whatever the length says, so it is the length parameter, not
        // the size of the data, that decides how much is handed on.
        const auto got =
            ask_fresh(cmd(FTM_CMD_PHYDBG_WRITE, {parm(FTM_P_PHY, {r.phy}), parm(FTM_P_WRITE_LEN, {r.length}), data}));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], r.reply);
        const wal_phy_debug_write_asked wa = wal_phy_debug_write_asked_get();
        const wal_phy_debug_write_asked *w = &wa;
        if (!r.handed) {
            EXPECT_EQ(w->count, before);
            continue;
        }
        ASSERT_EQ(w->count, before + 1);
        EXPECT_EQ(w->limit, (uint32_t)FTM_PHYDBG_WRITE_MAX);
        ASSERT_EQ(w->length, r.length);
        // The whole buffer is compared, not just the length. For 16 bytes, entries 0 to 15 match
        // the block and entry 16 onwards must be 0, even though the host sent more.
        for (uint32_t i = 0; i < WAL_PHY_DEBUG_WRITE_MAX; i++)
            ASSERT_EQ(w->data[i], i < r.length ? data.blob[i] : 0u) << i;
    }
}

/* The calibration run keeps its whole record for the layer, runs the
 * state machine in the factory test's context and echoes its sixteen
 * words; an unusable PHY gets 73 and runs nothing. */
TEST_F(FtmPhyDbg, CalibrationRunKeepsItsRecordAndRunsTheFactoryContext)
{
    // Must match the state machine's own format string exactly, as the records are looked up by
    // it. The calling context is the second argument, index 1 below.
    const char *const start_log = "CALSM: %p,  callingContext=%d, dB size = %d, masterCalDbExist()=%d, isSBS=%d\n";
    std::vector<uint32_t> words(FTM_P_CAL_WORD_COUNT);
    for (uint32_t i = 0; i < words.size(); i++)
        words[i] = 0x1000 * i + 7;
    // Drops any record an earlier test left, so that the bytes compared below can only come from
    // this run.
    phyrf_cal_SetFtmRunRecord(nullptr, 0);
    uint32_t seq = log_records::mark();
    // Parameters 288, 264, 261 and 266 are left out on purpose: the record then shows their
    // defaults 0, 3, 1 and 0.
    auto p = ask_one(cmd(FTM_CMD_CAL_RUN,
                         {parm(FTM_P_CAL_WORDS, words),
                          parm(259, {0x11}),
                          parm(260, {0x22}),
                          parm(54, {5180}),
                          parm(263, {0x0304}),
                          parm(169, {0x55}),
                          parm(265, {0x01020304})}),
                     FTM_RSP_CAL_RUN);
    EXPECT_EQ(p.at(FTM_P_STATUS).values, std::vector<uint32_t>{0});
    EXPECT_EQ(p.at(FTM_P_CAL_WORDS).values, words);
    const auto starts = log_records::of(seq, start_log);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0][1], (uint32_t)PHYRF_CAL_CTX_FTM);
    // The context is set for the run only. If it stayed at the factory test's value, later
    // calibrations would run under it.
    EXPECT_EQ(phyrf_curCallingCtx, (uint8_t)PHYRF_CAL_CTX_NONE);
    /* The kept record, byte for byte: 288, PHY, 259, 260, the frequency,
     * 263, 264 (default 3), 261 (default 1), 169, 265, 266, then the
     * sixteen words. */
    std::vector<uint8_t> want = {0,    0,    0x11, 0x22, 0x3C, 0x14, 0x04, 0x03, 0x03, 0x00,
                                 0x01, 0x55, 0x04, 0x03, 0x02, 0x01, 0,    0,    0,    0};
    // Sixteen words of four bytes follow the 20 byte head, 84 bytes in all. Word 1 is 0x1007 and
    // is stored as 0x07, 0x10, 0, 0.
    for (uint32_t w : words)
        for (int k = 0; k < 4; k++)
            want.push_back((uint8_t)(w >> (8 * k)));
    ASSERT_EQ(want.size(), (size_t)PHYRF_CAL_FTM_RUN_BYTES);
    const uint8_t *rec = phyrf_cal_FtmRunRecord();
    EXPECT_EQ(std::vector<uint8_t>(rec, rec + PHYRF_CAL_FTM_RUN_BYTES), want);

    pdev_.mac_active = 0;
    // The record of the run above has to go first, or the check for nothing kept would find that
    // run's bytes.
    phyrf_cal_SetFtmRunRecord(nullptr, 0);
    seq = log_records::mark();
    clear_events();
    next_evt_ = 0;
    p = ask_one(cmd(FTM_CMD_CAL_RUN, {parm(FTM_P_CAL_WORDS, words)}), FTM_RSP_CAL_RUN);
    EXPECT_EQ(p.at(FTM_P_STATUS).values, std::vector<uint32_t>{73});
    EXPECT_TRUE(log_records::of(seq, start_log).empty());
    // Byte 20 is the low byte of word 0, which is 7 in the words sent, so a record kept in spite
    // of the refusal would be seen here.
    EXPECT_EQ(phyrf_cal_FtmRunRecord()[20], 0u) << "nothing kept";
}

TEST_F(FtmPhyDbg, CombinedCalibrationGroupMarksItsResultForAUsablePhyOnly)
{
    std::vector<uint32_t> given(FTM_P_COMB_RESULT_COUNT);
    // The results are signed 16-bit values carried in 32-bit words, so the expected ones are sign
    // extended: entry 0 is -40, or 0xFFFFFFD8.
    for (uint32_t i = 0; i < given.size(); i++)
        given[i] = (uint32_t)(int32_t)(int16_t)(i * 3 - 40);
    uint32_t seq = log_records::mark();
    auto p = ask_one(cmd(FTM_CMD_COMB_CAL_GROUP, {parm(FTM_P_COMB_CMD, {5}), parm(FTM_P_COMB_RESULT, given)}),
                     FTM_RSP_COMB_CAL_GROUP);
    EXPECT_EQ(p.at(FTM_P_STATUS).values, std::vector<uint32_t>{0});
    std::vector<uint32_t> want = given;
    // Entry 1 alone is replaced by the mark; the other entries come back as they were sent. The
    // mark is widened through int16_t like the rest.
    want[1] = (uint32_t)(int32_t)(int16_t)FTM_COMB_RESULT_MARK;
    EXPECT_EQ(p.at(FTM_P_COMB_RESULT).values, want);
    const auto logs = log_records::of(seq, "combCalGroupHandler(): phyId = %d; cmdid = %d");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0][1], 5u);

    pdev_.mac_active = 0;
    seq = log_records::mark();
    clear_events();
    next_evt_ = 0;
    p = ask_one(cmd(FTM_CMD_COMB_CAL_GROUP, {parm(FTM_P_COMB_RESULT, given)}), FTM_RSP_COMB_CAL_GROUP);
    EXPECT_EQ(p.at(FTM_P_STATUS).values, std::vector<uint32_t>{73});
    // For an unusable PHY the results are echoed with entry 1 untouched, so the mark tells the
    // host that the handler really ran.
    EXPECT_EQ(p.at(FTM_P_COMB_RESULT).values, given);
    EXPECT_TRUE(log_records::of(seq, "combCalGroupHandler(): phyId = %d; cmdid = %d").empty());
}

TEST_F(FtmPhyDbg, DebugKindsAndTheDebugModeHandTheirWordsToThePhy)
{
    struct row {
        const char *what;
        host::tlv2_msg m;
        std::string reply;
        int32_t kind; /* -1: no request */
        std::vector<uint32_t> words;
    };
    // Modes 2 and 3 both become kind 2 and differ in the word: mode 2 sends 0 whatever the host
    // gave, mode 3 sends the host's 44. Mode 1 becomes kind 1 without words. The mode reply echoes
    // the parameters as received, so mode 2 still answers 44. In the last gain row, 0xF6 is 246,
    // which as a signed byte is -10.
    const row rows[] = {
        {"kind 6", cmd(FTM_CMD_PHYDBG_KIND6, {parm(FTM_P_KIND6_VALUE, {0x5A})}), "91: 166=0 41=0", 6, {0x5A}},
        {"kind 8",
         cmd(FTM_CMD_PHYDBG_KIND8,
             {parm(FTM_P_KIND8_A, {1}),
              parm(FTM_P_KIND8_B, {2}),
              parm(FTM_P_KIND8_C, {3}),
              parm(FTM_P_KIND8_D, {15}),
              parm(FTM_P_KIND8_E, {200})}),
         "95: 166=0 41=0",
         8,
         {1, 2, 3, 15, 200}},
        {"mode 1",
         cmd(FTM_CMD_PHYDBG_MODE, {parm(FTM_P_DBG_MODE, {1}), parm(FTM_P_DBG_MODE_WORD1, {44})}),
         "10008: 10030=1 10031=44 10032=0 10033=0 10034=0 166=0",
         1,
         {}},
        {"mode 2 takes 0",
         cmd(FTM_CMD_PHYDBG_MODE, {parm(FTM_P_DBG_MODE, {2}), parm(FTM_P_DBG_MODE_WORD1, {44})}),
         "10008: 10030=2 10031=44 10032=0 10033=0 10034=0 166=0",
         2,
         {0}},
        {"mode 3 takes its word",
         cmd(FTM_CMD_PHYDBG_MODE, {parm(FTM_P_DBG_MODE, {3}), parm(FTM_P_DBG_MODE_WORD1, {44})}),
         "10008: 10030=3 10031=44 10032=0 10033=0 10034=0 166=0",
         2,
         {44}},
        {"fixed transmit gain",
         cmd(FTM_CMD_TX_GAIN_CTRL, {parm(55, {2}), parm(74, {40}), parm(75, {5}), parm(343, {1})}),
         "114: 166=0 41=0",
         9,
         {2, 40, 5, 1}},
        /* The gain is 15 unless given; the DAC gain is a signed byte. */
        {"fixed transmit gain, default gain, negative DAC gain",
         cmd(FTM_CMD_TX_GAIN_CTRL, {parm(55, {1}), parm(75, {0xF6})}),
         "114: 166=0 41=0",
         9,
         {1, 15, (uint32_t)-10, 0}},
        {"mode 4 asks nothing",
         cmd(FTM_CMD_PHYDBG_MODE, {parm(FTM_P_DBG_MODE, {4}), parm(10034, {9})}),
         "10008: 10030=4 10031=0 10032=0 10033=0 10034=9 166=0",
         -1,
         {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t before = requests();
        const auto got = ask_fresh(r.m);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], r.reply);
        // Mode 4 is answered but must not reach the router, so here an unchanged counter is the
        // expected result.
        if (r.kind < 0) {
            EXPECT_EQ(requests(), before);
            continue;
        }
        ASSERT_EQ(requests(), before + 1);
        const wal_phy_debug_asked a = wal_phy_debug_asked_get();
        const wal_phy_debug_asked *q = &a;
        EXPECT_EQ(q->kind, (uint32_t)r.kind);
        EXPECT_EQ(std::vector<uint32_t>(q->words, q->words + q->n), r.words);
    }
}

/* The router takes the kinds it knows only, and the fixed transmit gain
 * only with its four words; what it refuses is not handed on. */
TEST_F(FtmPhyDbg, TheRouterRefusesAKindPastTheLastAndAShortTransmitGain)
{
    // The third word is -5 as a signed value. The same array serves as the accepted request and,
    // cut to three words, as a refused one.
    const uint32_t gain[] = {3, 20, 0xFFFFFFFBu, 1};
    // This accepted request is the baseline: the refusals below are proved by the recorder still
    // holding exactly this one.
    ASSERT_EQ(wal_pdev_phy_debug_cmd(&pdev_, 9, gain, 4), 0u);
    struct row {
        const char *what;
        uint32_t kind;
        const uint32_t *words;
        uint32_t n;
    };
    const uint32_t one[] = {7};
    // 10 is the first kind past the last, and 0xFFFFFFFF would pass a signed comparison as -1. The
    // last row claims four words but has no pointer, so the count alone must not be enough.
    const row refused[] = {
        {"kind 10", 10, one, 1},
        {"kind 0xFFFFFFFF", 0xFFFFFFFFu, one, 1},
        {"kind 9 with three words", 9, gain, 3},
        {"kind 9 without words", 9, nullptr, 4},
    };
    for (const row &r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(wal_pdev_phy_debug_cmd(&pdev_, r.kind, r.words, r.n), 1u);
        const wal_phy_debug_asked a = wal_phy_debug_asked_get();
        const wal_phy_debug_asked *q = &a;
        // Still 1 after each refusal: neither the count nor the kind and words of the accepted
        // request may change.
        EXPECT_EQ(q->count, 1u);
        EXPECT_EQ(q->kind, 9u);
        EXPECT_EQ(std::vector<uint32_t>(q->words, q->words + q->n), std::vector<uint32_t>(gain, gain + 4));
    }
}

TEST_F(FtmPhyDbg, AnUnusablePhyGetsNoCaptureConfigurationOrModeReplyAndStatus73FromTheKinds)
{
    pdev_.mac_active = 0;
    // The capture count is compared with its value at the start, whereas the request count is
    // expected to be 0 outright.
    const uint32_t captures_before = captures();
    // These commands have no status to report for an unusable PHY, so the host gets silence
    // instead of a 73.
    const host::tlv2_msg silent[] = {
        cmd(FTM_CMD_CAPTURE_CFG, {parm(501, {7})}),
        cmd(FTM_CMD_CAPTURE_CFG2, {parm(529, {7})}),
        cmd(FTM_CMD_PHYDBG_MODE, {parm(FTM_P_DBG_MODE, {1})}),
        /* A PHY the image does not have. */
        cmd(FTM_CMD_PHYDBG_MODE, {parm(FTM_P_DBG_MODE, {1}), parm(FTM_P_DBG_MODE_PHY, {1})}),
    };
    // An empty result passes too: the loop only rejects strings that do not begin with "!".
    for (const host::tlv2_msg &m : silent) {
        SCOPED_TRACE(m.code);
        for (const std::string &s : ask_fresh(m))
            EXPECT_EQ(s.rfind("!", 0), 0u) << "no reply expected: " << s;
    }
    EXPECT_EQ(ask_fresh(cmd(FTM_CMD_PHYDBG_KIND6, {})), std::vector<std::string>{"91: 166=0 41=73"});
    EXPECT_EQ(ask_fresh(cmd(FTM_CMD_PHYDBG_KIND8, {})), std::vector<std::string>{"95: 166=0 41=73"});
    EXPECT_EQ(ask_fresh(cmd(FTM_CMD_TX_GAIN_CTRL, {})), std::vector<std::string>{"114: 166=0 41=73"});
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(captures(), captures_before);
}

TEST_F(FtmPhyDbg, CaptureConfigurationsReachTheLayerWithEverySettingInItsPlace)
{
    uint32_t before = captures();
    // Every entry has its own value, 0x100 plus its index, so a shifted or shortened copy of the
    // list is noticed.
    std::vector<uint32_t> list(PHYRF_CAPTURE_CFG_LIST_LEN);
    for (uint32_t i = 0; i < list.size(); i++)
        list[i] = 0x100 + i;
    // Parameters 511 and 688 are left out and list 528 is given two entries only, to see what the
    // layer finds in places the host did not fill.
    auto got = ask_fresh(cmd(FTM_CMD_CAPTURE_CFG,
                             {parm(501, {7}),
                              parm(513, {13}),
                              parm(514, list),
                              parm(528, {9, 8}),
                              parm(687, {0x687}),
                              parm(689, {0x689}),
                              parm(FTM_P_BIT_WIDTH, {12}),
                              parm(FTM_P_CAPTURE_OPT2, {3})}));
    EXPECT_EQ(got, std::vector<std::string>{"13: 52=181 166=0 41=0"});
    ASSERT_EQ(captures(), before + 1);
    // Passing null skips the count and returns just the record.
    const phyrf_debug_capture_cfg *c = phyrf_debug_CaptureCfg(nullptr);
    EXPECT_EQ(c->source_cmd, (uint32_t)FTM_CMD_CAPTURE_CFG);
    EXPECT_EQ(c->settings[501 - PHYRF_CAPTURE_CFG_FIRST], 7u);
    EXPECT_EQ(c->settings[513 - PHYRF_CAPTURE_CFG_FIRST], 13u);
    /* Setting 511 takes its default when the host leaves it out. */
    EXPECT_EQ(c->settings[511 - PHYRF_CAPTURE_CFG_FIRST], 1u);
    // List 514 is the first of the lists, so it sits at index 0; the others are found by
    // subtracting the first list's parameter number.
    EXPECT_EQ(std::vector<uint32_t>(c->lists[0], c->lists[0] + PHYRF_CAPTURE_CFG_LIST_LEN), list);
    EXPECT_EQ(c->lists[528 - PHYRF_CAPTURE_CFG_LIST_FIRST][0], 9u);
    EXPECT_EQ(c->lists[528 - PHYRF_CAPTURE_CFG_LIST_FIRST][1], 8u);
    // The entries behind the two that were sent are 0.
    EXPECT_EQ(c->lists[528 - PHYRF_CAPTURE_CFG_LIST_FIRST][2], 0u);
    EXPECT_EQ(c->extra[0], 0x687u);
    // The slot between 687 and 689 stays 0, which shows that 689 keeps its own position instead of
    // moving up.
    EXPECT_EQ(c->extra[1], 0u);
    EXPECT_EQ(c->extra[2], 0x689u);
    EXPECT_EQ(c->options[1], 12u);
    EXPECT_EQ(c->options[2], 3u);

    // Read again, because the first configuration has already raised the count.
    before = captures();
    got =
        ask_fresh(cmd(FTM_CMD_CAPTURE_CFG2, {parm(529, {0x529}), parm(532, {0x532}), parm(501, {5}), parm(520, {4})}));
    EXPECT_EQ(got, std::vector<std::string>{"13: 52=182 166=0 41=0"});
    ASSERT_EQ(captures(), before + 1);
    c = phyrf_debug_CaptureCfg(nullptr);
    EXPECT_EQ(c->source_cmd, (uint32_t)FTM_CMD_CAPTURE_CFG2);
    EXPECT_EQ(c->settings[529 - PHYRF_CAPTURE_CFG_FIRST], 0x529u);
    EXPECT_EQ(c->settings[532 - PHYRF_CAPTURE_CFG_FIRST], 0x532u);
    EXPECT_EQ(c->settings[501 - PHYRF_CAPTURE_CFG_FIRST], 5u);
    /* 182 has no setting 511: the word stays clear. */
    EXPECT_EQ(c->settings[511 - PHYRF_CAPTURE_CFG_FIRST], 0u);
    EXPECT_EQ(c->lists[520 - PHYRF_CAPTURE_CFG_LIST_FIRST][0], 4u);
}

}  // namespace
