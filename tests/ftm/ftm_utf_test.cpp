// The factory test's unit-test, PHY debug and PHY/RF mode commands driven
// as the host drives them: the generic command's sub-command 9 reaches the
// PHY debug dispatcher with at most 31 arguments, the mode switch moves the
// soc, the second capture dump streams its chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_utf.h"
#include "phy/phyrf_crash.h"
#include "phy/phyrf_init.h"
#include "tests/support/ftm_rig.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"
#include "wal/wal_soc_cfg.h"

namespace {

using ftm_rig::cmd;
using ftm_rig::parm;

const char *const k_rtt_count_log = "RTT_11AZ: invalid test arguments. input num_args is %d required args is 7 for "
                                    "updating global<0/1/2> and 3 - Program Vreg<3>";
const char *const k_dispatch_log = "HALPHY DUMP: RADIOTOOL issued with subcommand ID %d";

/* A component that answers every frame with `answer` and, for a frame of
 * four argument words (the capture dump), writes the capture size into
 * bytes 1 and 2 of the buffer word 3 names. */
class capture_component final : public HcaHwComponent {
public:
    uint32_t answer = 0;
    uint32_t capture_bytes = 0;
    uint32_t dumps = 0;
    std::vector<std::vector<uint32_t>> frames;
    /* The record a two-word frame (the capture trigger) names, as it was. */
    std::vector<uint8_t> record;
    uint32_t processCmd(hcaCmdFrame *f) override
    {
        if (f->args != nullptr)
            frames.emplace_back(f->args, f->args + f->argBytes / 4);
        if (f->args != nullptr && f->argBytes == 8) {
            const uint8_t *rec = hcaWordPtr<const uint8_t>(f->args[1]);
            if (rec != nullptr)
                record.assign(rec, rec + ftm_rig::layout_bytes(FTM_CMD_CAPTURE_TRIG));
        }
        /* The debug read: words i * 3 + what into the buffer word 2 names. */
        if (f->args != nullptr && f->argBytes == 12) {
            uint32_t *out = hcaWordPtr<uint32_t>(f->args[2]);
            for (uint32_t i = 0; out != nullptr && i < FTM_READ_WORDS; i++)
                out[i] = i * 3 + f->args[1];
        }
        if (f->args != nullptr && f->argBytes == 16) {
            uint8_t *buf = hcaWordPtr<uint8_t>(f->args[3]);
            if (buf != nullptr) {
                buf[1] = (uint8_t)(capture_bytes >> 8);
                buf[2] = (uint8_t)(capture_bytes >> 16);
                dumps++;
            }
        }
        return answer;
    }
    uint32_t queryPair(uint32_t, uint32_t *, uint32_t *) override { return 1; }
};

class FtmUtf : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        FtmRig::SetUp();
        pdev_.mac_active = 1;
        init();
        saved_mode_ = phyRfMode;
        phyRfMode = 0;
        wal_soc_switch_mode(0, nullptr, 0);
    }
    void TearDown() override
    {
        phyRfMode = saved_mode_;
        wal_soc_switch_mode(0, nullptr, 0);
        FtmRig::TearDown();
    }
    /* Command 78 with a sub-command and its argument words. */
    static host::tlv2_msg utf(uint32_t sub, std::vector<uint32_t> args)
    {
        args.resize(FTM_UTF_WORDS);
        return cmd(FTM_CMD_GENERIC_UTF, {parm(FTM_P_UTF_CMD, {sub}), parm(FTM_P_UTF_ARGS, args)});
    }
    std::vector<std::string> ask_fresh(const host::tlv2_msg &m)
    {
        clear_events();
        next_evt_ = 0;
        return ask(m);
    }
    uint32_t saved_mode_ = 0;
};

TEST_F(FtmUtf, PhyDebugSubCommandHandsAtMost31ArgumentsToTheDispatcher)
{
    /* Sub-command 138 with a choice other than 3 logs the count it got. */
    struct row {
        uint32_t count_word;
        int32_t want_n; /* -1: the dispatcher sees no argument */
    };
    const row rows[] = {{40, 31}, {31, 31}, {5, 5}, {2, 2}, {0xFFFFFFFFu, -1}, {0x80000000u, -1}, {0, -1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.count_word);
        const uint32_t seq = log_records::mark();
        const auto got = ask_fresh(utf(FTM_UTF_PHY_DEBUG, {r.count_word, 138, 0, 9}));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].rfind("79: ", 0), 0u) << got[0];
        const auto counts = log_records::of(seq, k_rtt_count_log);
        const auto entries = log_records::of(seq, k_dispatch_log);
        ASSERT_EQ(entries.size(), 1u);
        if (r.want_n < 0) {
            EXPECT_TRUE(counts.empty());
            EXPECT_EQ(entries[0][0], 0u);
        } else {
            ASSERT_EQ(counts.size(), 1u);
            EXPECT_EQ(counts[0][0], (uint32_t)r.want_n);
        }
    }
}

TEST_F(FtmUtf, GenericCommandAnswers79EvenForAnInvalidSubCommand)
{
    const uint32_t seq = log_records::mark();
    const auto p = ask_one(utf(10, {}), FTM_RSP_GENERIC_UTF);
    EXPECT_EQ(log_records::of(seq, "### genericUtfCmdHandler: InValid CmdID####").size(), 1u);
    ASSERT_TRUE(p.count(FTM_P_UTF_DONE));
    EXPECT_EQ(p.at(FTM_P_UTF_DONE).values, std::vector<uint32_t>{1});
    ASSERT_TRUE(p.count(FTM_P_UTF_RESULT));
    EXPECT_EQ(p.at(FTM_P_UTF_RESULT).values, std::vector<uint32_t>(FTM_UTF_WORDS, 0));
}

TEST_F(FtmUtf, SubCommandsSetTheTestState)
{
    struct row {
        uint32_t sub;
        uint32_t arg0;
        uint32_t special, seq_id, mask;
        const char *log;
    };
    const row rows[] = {
        {FTM_UTF_CHANGE_CHAINMASK,
         0,
         2,
         0,
         0,
         "UTFCMD: UTF_CMD_CHANGECHAINMASK phyId=%d tcmd_state[phyId].specialCmds=%d"},
        {FTM_UTF_WARM_RESET, 0, 1, 0, 0, "UTFCMD: UTF_CMD_WARM_RESET phid %d"},
        {FTM_UTF_SET_MM_SEQID, 77, 0, 77, 0, "UTFCMD: UTF_CMD_SET_MM_CMD_SEQID phid %d MMSeqID %d"},
        {FTM_UTF_MCC_LITE,
         0x6,
         5,
         0,
         0x6,
         "FTM MCC-Lite: genericUtfCmdHandler: ERROR: Invalid FtmMccLiteUnitTestConfig 0x%x"},
        {FTM_UTF_MCC_LITE, 0x2, 5, 0, 0x2, "genericUtfCmdHandler: FTM MCC-Lite Unit Test is NOT enabled"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.sub);
        ftm_utf_testing_reset();
        const uint32_t seq = log_records::mark();
        const auto got = ask_fresh(utf(r.sub, {r.arg0}));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(ftm_utf_state_get()->specialCmds, r.special);
        EXPECT_EQ(ftm_utf_state_get()->mmSeqId, r.seq_id);
        EXPECT_EQ(ftm_utf_state_get()->mccLiteMask, r.mask);
        EXPECT_EQ(log_records::of(seq, r.log).size(), 1u);
    }
    /* The same sequence id again logs nothing. */
    const uint32_t seq = log_records::mark();
    ask_fresh(utf(FTM_UTF_SET_MM_SEQID, {77}));
    ask_fresh(utf(FTM_UTF_SET_MM_SEQID, {77}));
    EXPECT_EQ(log_records::of(seq, "UTFCMD: UTF_CMD_SET_MM_CMD_SEQID phid %d MMSeqID %d").size(), 1u);
}

TEST_F(FtmUtf, UnusablePhyGetsNoReplyFromTheGenericCommand)
{
    pdev_.mac_active = 0;
    EXPECT_TRUE(ask_fresh(utf(FTM_UTF_PHY_DEBUG, {3, 138, 0})).empty());
    /* Sub-command 8 does not need the PHY. */
    EXPECT_EQ(ask_fresh(utf(FTM_UTF_SET_MM_SEQID, {4})).size(), 1u);
}

TEST_F(FtmUtf, ModeSwitchMovesTheSocToTheModesValue)
{
    capture_component trx;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    struct row {
        int32_t mode;
        uint32_t efuse;
        uint32_t want_status;
        uint32_t want_soc; /* the soc mode after the command */
    };
    const row rows[] = {
        /* Mode 7's soc mode is beyond the soc's eight: the soc refuses it
         * and stays in mode 0. */
        {7, 0, 0, 0},
        {0, 0, 0, 0},
        {8, 0, 73, 0},
        {-1, 0, 73, 0},
        {-128, 0, 73, 0},
        /* Mode 3 needs the eFuse's DBS support and then runs as mode 1. */
        {3, 0, 81, 0},
        {3, 1, 0, 2},
        /* DBS switches, then answers 81 where the eFuse says no. */
        {1, 1, 81, 2},
        {2, 0, 0, 3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.mode);
        phyRfMode = 0;
        wal_soc_switch_mode(0, nullptr, 0);
        trx.answer = r.efuse;
        const auto got = ask_fresh(cmd(FTM_CMD_PHY_RF_MODE, {parm(FTM_P_PHY_RF_MODE, {(uint32_t)r.mode & 0xFFu})}));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], "13: 52=69 166=0 41=" + std::to_string(r.want_status));
        EXPECT_EQ(wal_soc_current_mode(), r.want_soc);
    }
}

TEST_F(FtmUtf, SecondDumpStreamsTheCaptureInChunks)
{
    capture_component bb;
    hca_rig::slot_swap swap(HCA_COMP_BB, &bb);
    uint32_t region_bytes = 0;
    uint8_t *region = phyrf_debug_CaptureRegion(&region_bytes);
    for (uint32_t i = 0; i < region_bytes; i++)
        region[i] = (uint8_t)(i / FTM_DUMP_CHUNK_BYTES * 16 + i % 7);
    struct row {
        uint32_t capture_bytes;
        std::vector<uint32_t> statuses;
    };
    const row rows[] = {
        {3 * FTM_DUMP_CHUNK_BYTES, {80, 80, 0}},
        {2 * FTM_DUMP_CHUNK_BYTES, {80, 0}},
        {0, {0}},
        /* Larger than the capture region: the stream ends with the region. */
        {0xFFFF00u, std::vector<uint32_t>(region_bytes / FTM_DUMP_CHUNK_BYTES - 1, 80)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.capture_bytes);
        bb.capture_bytes = r.capture_bytes;
        bb.dumps = 0;
        std::vector<uint32_t> want = r.statuses;
        if (r.capture_bytes > region_bytes)
            want.push_back(0);
        const uint32_t seq = log_records::mark();
        for (uint32_t i = 0; i < want.size(); i++) {
            SCOPED_TRACE(i);
            clear_events();
            next_evt_ = 0;
            const auto p = ask_one(cmd(FTM_CMD_PHYDBG_DUMP2, {parm(FTM_P_CAPTURE_BANK, {1})}), FTM_RSP_PHYDBG_DUMP2);
            ASSERT_TRUE(p.count(FTM_P_STATUS));
            EXPECT_EQ(p.at(FTM_P_STATUS).values, std::vector<uint32_t>{want[i]});
            ASSERT_TRUE(p.count(FTM_P_DUMP_DATA));
            const std::vector<uint8_t> chunk(region + i * FTM_DUMP_CHUNK_BYTES,
                                             region + (i + 1) * FTM_DUMP_CHUNK_BYTES);
            EXPECT_EQ(p.at(FTM_P_DUMP_DATA).blob, chunk);
        }
        EXPECT_EQ(bb.dumps, 1u);
        EXPECT_EQ(log_records::of(seq, "### Data buffer stream ended\n").size(), want.size() > 1 ? 1u : 0u);
    }
}

/* The first dump (82) keeps a stream of its own: a 184 stream left open
 * goes on where it stopped after a whole 82 stream, whose replies carry
 * the PHY id; an unusable PHY gets status 73 and opens nothing. */
TEST_F(FtmUtf, FirstDumpStreamsItsOwnChunksBesideTheSecond)
{
    capture_component bb;
    hca_rig::slot_swap swap(HCA_COMP_BB, &bb);
    uint32_t region_bytes = 0;
    uint8_t *region = phyrf_debug_CaptureRegion(&region_bytes);
    for (uint32_t i = 0; i < region_bytes; i++)
        region[i] = (uint8_t)(i / FTM_DUMP_CHUNK_BYTES * 16 + i % 5);
    auto chunk = [&](uint32_t i) {
        return std::vector<uint8_t>(region + i * FTM_DUMP_CHUNK_BYTES, region + (i + 1) * FTM_DUMP_CHUNK_BYTES);
    };
    auto step = [&](uint32_t code, uint32_t rsp) {
        clear_events();
        next_evt_ = 0;
        return ask_one(cmd(code, {parm(code == FTM_CMD_PHYDBG_DUMP ? FTM_P_DUMP_OPTION : FTM_P_CAPTURE_BANK, {2})}),
                       rsp);
    };
    bb.capture_bytes = 3 * FTM_DUMP_CHUNK_BYTES;
    auto p = step(FTM_CMD_PHYDBG_DUMP2, FTM_RSP_PHYDBG_DUMP2);
    EXPECT_EQ(p.at(FTM_P_STATUS).values, std::vector<uint32_t>{80});
    EXPECT_FALSE(p.count(FTM_P_PHY));

    const uint32_t seq = log_records::mark();
    const uint32_t want[] = {80, 80, 0};
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        p = step(FTM_CMD_PHYDBG_DUMP, FTM_RSP_PHYDBG_DUMP);
        ASSERT_TRUE(p.count(FTM_P_PHY));
        EXPECT_EQ(p.at(FTM_P_PHY).values, std::vector<uint32_t>{0});
        EXPECT_EQ(p.at(FTM_P_STATUS).values, std::vector<uint32_t>{want[i]});
        ASSERT_TRUE(p.count(FTM_P_DUMP_DATA));
        EXPECT_EQ(p.at(FTM_P_DUMP_DATA).blob, chunk(i));
    }
    EXPECT_EQ(bb.dumps, 2u) << "each stream asked the baseband once";
    EXPECT_EQ(log_records::of(seq, "PHYDBGdumpHandler(Phy:%d, Option:%d)\n").size(), 3u);
    EXPECT_EQ(log_records::of(seq, "### Data buffer stream ended\n").size(), 1u);

    /* The second dump's stream goes on with its chunk 1. */
    p = step(FTM_CMD_PHYDBG_DUMP2, FTM_RSP_PHYDBG_DUMP2);
    EXPECT_EQ(p.at(FTM_P_STATUS).values, std::vector<uint32_t>{80});
    EXPECT_EQ(p.at(FTM_P_DUMP_DATA).blob, chunk(1));

    pdev_.mac_active = 0;
    clear_events();
    next_evt_ = 0;
    EXPECT_EQ(ask(cmd(FTM_CMD_PHYDBG_DUMP, {})), std::vector<std::string>{"83: 166=0 41=73"});
    EXPECT_EQ(bb.dumps, 2u);
}

TEST_F(FtmUtf, DebugReadAnswersTheBasebandsWords)
{
    capture_component bb;
    hca_rig::slot_swap swap(HCA_COMP_BB, &bb);
    const auto p = ask_one(cmd(FTM_CMD_PHYDBG_READ, {parm(FTM_P_READ_WHAT, {5})}), FTM_RSP_PHYDBG_READ);
    ASSERT_TRUE(p.count(FTM_P_READ_WORDS));
    std::vector<uint32_t> want(FTM_READ_WORDS);
    for (uint32_t i = 0; i < FTM_READ_WORDS; i++)
        want[i] = i * 3 + 5;
    EXPECT_EQ(p.at(FTM_P_READ_WORDS).values, want);
    EXPECT_EQ(p.at(FTM_P_STATUS).values, std::vector<uint32_t>{0});
    /* An unusable PHY reads nothing and answers 73. */
    pdev_.mac_active = 0;
    bb.frames.clear();
    clear_events();
    next_evt_ = 0;
    const auto q = ask_one(cmd(FTM_CMD_PHYDBG_READ, {parm(FTM_P_READ_WHAT, {5})}), FTM_RSP_PHYDBG_READ);
    EXPECT_EQ(q.at(FTM_P_STATUS).values, std::vector<uint32_t>{73});
    EXPECT_EQ(q.at(FTM_P_READ_WORDS).values, std::vector<uint32_t>(FTM_READ_WORDS, 0));
    EXPECT_TRUE(bb.frames.empty());
}

TEST_F(FtmUtf, CaptureTriggerChecksTheLengthAndHandsTheRecordToTheBaseband)
{
    capture_component bb;
    hca_rig::slot_swap swap(HCA_COMP_BB, &bb);
    struct row {
        uint32_t length;
        const char *reply;
    };
    const row rows[] = {{FTM_TRIG_LEN_MAX_PHY0, "13: 52=183 166=0 41=0"},
                        {FTM_TRIG_LEN_MAX_PHY0 + 1, "13: 52=183 166=0 41=1"},
                        {0, "13: 52=183 166=0 41=0"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.length);
        bb.frames.clear();
        EXPECT_EQ(ask_fresh(cmd(FTM_CMD_CAPTURE_TRIG, {parm(FTM_P_TRIG_LENGTH, {r.length})})),
                  std::vector<std::string>{r.reply});
        ASSERT_EQ(bb.frames.size(), 1u);
        ASSERT_EQ(bb.frames[0].size(), 2u);
        ASSERT_FALSE(bb.record.empty());
        EXPECT_EQ((ftm_vocab::field_get<FTM_CMD_CAPTURE_TRIG, FTM_P_TRIG_LENGTH>(bb.record.data())), r.length);
    }
    pdev_.mac_active = 0;
    bb.frames.clear();
    EXPECT_EQ(ask_fresh(cmd(FTM_CMD_CAPTURE_TRIG, {})), std::vector<std::string>{"13: 52=183 166=0 41=73"});
    EXPECT_TRUE(bb.frames.empty());
}

TEST_F(FtmUtf, AcknowledgementAndLoopbackAnswerTheHost)
{
    EXPECT_EQ(ask_fresh(cmd(FTM_CMD_ACK, {parm(FTM_P_ACK_VALUE, {5})})),
              std::vector<std::string>{"13: 52=63 166=0 41=0"});
    std::vector<host::tlv2_parm> vals;
    for (uint32_t i = 0; i < FTM_LOOPBACK_VALUES; i++)
        vals.push_back(parm(FTM_P_LOOPBACK_FIRST + i, {0x1000u * i + 3u}));
    const auto p = ask_one(cmd(FTM_CMD_LOOPBACK, vals), FTM_RSP_LOOPBACK);
    for (uint32_t i = 0; i < FTM_LOOPBACK_VALUES; i++) {
        ASSERT_TRUE(p.count(FTM_P_LOOPBACK_FIRST + i));
        EXPECT_EQ(p.at(FTM_P_LOOPBACK_FIRST + i).values, std::vector<uint32_t>{0x1000u * i + 3u});
    }
    pdev_.mac_active = 0;
    EXPECT_EQ(ask_fresh(cmd(FTM_CMD_ACK, {})), std::vector<std::string>{"13: 52=63 166=0 41=73"});
    EXPECT_EQ(ask_fresh(cmd(FTM_CMD_PHYDBG_DUMP2, {})), std::vector<std::string>{"185: 41=73"});
}

}  // namespace
