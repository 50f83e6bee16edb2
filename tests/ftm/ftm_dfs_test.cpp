// The radar-pulse capture through the host: pulses the WAL's DFS hands
// over while the capture runs are recorded (the first 1000), the capture
// timer answers the count, and a readout answers only ranges inside the
// recorded pulses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftm/ftm_dfs.h"
#include "tests/support/ftm_lm_rig.h"
#include "wal/wal_dfs.h"

namespace {

using ftm_rig::cmd;
using ftm_rig::parm;
using strings = std::vector<std::string>;

class FtmDfs : public ftm_lm_rig::FtmLmRig {
protected:
    /* Pulse k's report: word 0 the pulse's index, word j + 1 = 1000 j + k. */
    static void feed(uint32_t n)
    {
        for (uint32_t k = 0; k < n; k++) {
            uint32_t rep[WAL_DFS_PULSE_WORDS] = {k};
            for (uint32_t j = 0; j < FTM_DFS_COLS; j++)
                rep[j + 1] = 1000 * j + k;
            wal_dfs_pulse_ind(rep);
        }
    }
    strings capture(uint32_t ms)
    {
        return send(cmd(FTM_CMD_DFS_TEST, {parm(54, {5500}), parm(400, {ms}), parm(166, {0}), parm(45, {0})}));
    }
    strings read(uint32_t start, uint32_t count)
    {
        return send(cmd(FTM_CMD_DFS_READ, {parm(332, {start}), parm(232, {count}), parm(166, {0})}));
    }
    /* A capture of ms with n pulses fed while it runs, until its end. */
    strings run_capture(uint32_t ms, uint32_t n)
    {
        const uint64_t t0 = virtual_rt0::now_us();
        EXPECT_TRUE(replies_of(capture(ms)).empty()) << "the answer comes with the timer";
        feed(n);
        rt_.run_to(t0 + (uint64_t)ms * 1000 - 1);
        EXPECT_TRUE(replies().empty());
        rt_.run_to(t0 + (uint64_t)ms * 1000);
        return replies();
    }
    static strings replies_of(const strings &got)
    {
        strings out;
        for (const std::string &s : got)
            if (s.rfind("57:", 0) != 0)
                out.push_back(s);
        return out;
    }
};

TEST_F(FtmDfs, TheCaptureKeepsTheFirst1000PulsesAndAnswersTheCountAtItsEnd)
{
    struct row {
        uint32_t ms, fed, kept;
    };
    const row rows[] = {{100, 1500, 1000}, {400, 7, 7}, {50, 0, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.fed);
        EXPECT_EQ(run_capture(r.ms, r.fed), strings({"138: 449=" + std::to_string(r.kept)}));
        EXPECT_EQ(ftm_dfs_test_running(), 0u);
        ASSERT_NE(ftm_dfs_log_get(), nullptr);
        EXPECT_EQ(ftm_dfs_log_get()->count, r.kept);
        /* After the end the WAL's pulses go nowhere. */
        feed(3);
        EXPECT_EQ(ftm_dfs_log_get()->count, r.kept);
    }
    EXPECT_EQ(wal_dfs_ctx_get(nullptr)->pulse_record, nullptr);
}

TEST_F(FtmDfs, AReadoutAnswersTheTenColumnsFromItsStart)
{
    run_capture(100, 30);
    EXPECT_EQ(replies_of(read(5, 2)),
              strings({"146: 450=1 402=5,6 403=1005,1006 404=2005,2006 405=3005,3006 406=4005,4006 407=5005,5006 "
                       "408=6005,6006 409=7005,7006 410=8005,8006 411=9005,9006"}));
    /* The longest readout, up to the last pulse: every column whole. */
    read(10, 20);
    std::vector<host::tlv2_rsp> got = responses();
    ASSERT_FALSE(got.empty());
    const host::tlv2_msg &m = got[0].msg;
    ASSERT_EQ(m.code, FTM_RSP_DFS_READ);
    ASSERT_EQ(m.parms.size(), 1u + FTM_DFS_COLS);
    for (uint32_t j = 0; j < FTM_DFS_COLS; j++) {
        std::vector<uint32_t> want;
        for (uint32_t k = 10; k < 30; k++)
            want.push_back(1000 * j + k);
        EXPECT_EQ(m.parms[1 + j].id, FTM_P_DFS_COL0 + j);
        EXPECT_EQ(m.parms[1 + j].values, want) << "column " << j;
    }
}

TEST_F(FtmDfs, AReadoutOutsideTheRecordedPulsesAnswersWithoutData)
{
    const std::string none = "146: 450=0";
    EXPECT_EQ(replies_of(read(0, 1)), strings({none})) << "before any capture";
    run_capture(100, 30);
    struct row {
        uint32_t start, count;
    };
    const row rows[] = {
        {0, 21},          /* more than one readout carries */
        {30, 1},          /* start at the count */
        {29, 2},          /* reaches past the last pulse */
        {11, 20},         /* the last pulse is 29 */
        {0xFFFFFFFFu, 2}, /* a start that wraps */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.start);
        EXPECT_EQ(replies_of(read(r.start, r.count)), strings({none}));
    }
    EXPECT_EQ(replies_of(read(29, 1)).at(0).substr(0, 16), "146: 450=1 402=2");
}

}  // namespace
