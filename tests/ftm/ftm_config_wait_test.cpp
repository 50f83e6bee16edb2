// The channel set-up (command 44) through the host on a virtual clock: with
// the packet generator idle it sets up the channel and answers at once;
// while the generator still sends after the stop, the channel stays and the
// reply waits for the generator's end or for the 3 s time-out, and only
// the end of this PHY's generator, once it no longer runs, lets it go on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_util.h"
#include "ftm/tcmd_tx.h"
#include "tests/support/ftm_lm_rig.h"
#include "tests/support/log_records.h"
#include "wal/pktgen.h"

namespace {

using ftm_rig::cmd;
using ftm_rig::parm;
using strings = std::vector<std::string>;

constexpr const char *kOk = "13: 52=44 166=0 41=0";
constexpr const char *kTimeoutLog = "tcmdConfigHandler: phyId %d the packet generator did not end in %d ms";

class FtmConfigWait : public ftm_lm_rig::FtmLmRig {
protected:
    void SetUp() override
    {
        FtmLmRig::SetUp();
        tcmd_state[0].freq = 2437;
    }
    void TearDown() override
    {
        generator_runs(false);
        tcmd_state[0].tcmdTxGo = 0;
        FtmLmRig::TearDown();
    }
    /* The generator of PHY 0 runs (it has not reported its end). */
    static void generator_runs(bool on) { pktgen_dev_get(0)->running = on ? 1u : 0u; }
    std::vector<std::string> config(uint32_t freq) { return send(cmd(FTM_CMD_CONFIG, {parm(54, {freq})})); }
};

TEST_F(FtmConfigWait, AnIdleGeneratorSetsUpAtOnce)
{
    tcmd_state[0].tcmdTxGo = 2;
    EXPECT_EQ(config(2462), strings({kOk}));
    EXPECT_EQ(tcmd_state[0].freq, 2462u);
    EXPECT_EQ(tcmd_state[0].tcmdTxGo, 0u) << "the transmission was stopped";
    EXPECT_EQ(rt_.next_expiry(), UINT64_MAX) << "nothing waits";
}

TEST_F(FtmConfigWait, ARunningGeneratorDefersTheSetUpToItsEndOrTheTimeOut)
{
    struct row {
        const char *name;
        bool ends; /* the generator reports its end at 1 s */
        size_t timeouts;
    };
    const row rows[] = {{"its end", true, 0}, {"the time-out", false, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        tcmd_state[0].freq = 2437;
        tcmd_state[0].tcmdTxGo = 2;
        generator_runs(true);
        const uint32_t seq = log_records::mark();
        const uint64_t t0 = virtual_rt0::now_us();
        EXPECT_TRUE(config(2462).empty()) << "no reply yet";
        EXPECT_EQ(tcmd_state[0].tcmdTxGo, 0u) << "the transmission was stopped";
        rt_.run_to(t0 + 1'000'000);
        EXPECT_TRUE(replies().empty());
        /* An end reported while the generator still runs is an earlier
         * run's, or another PHY's: the set-up goes on waiting. */
        tcmd_config_resume(0);
        tcmd_config_resume(1);
        EXPECT_TRUE(replies().empty());
        EXPECT_EQ(tcmd_state[0].freq, 2437u) << "the channel stays while frames still leave";
        if (r.ends) {
            generator_runs(false);
            tcmd_config_resume(0);
            EXPECT_EQ(replies(), strings({kOk}));
            EXPECT_EQ(tcmd_state[0].freq, 2462u);
        }
        rt_.run_to(t0 + 3'000'000 - 1);
        EXPECT_EQ(replies().size(), r.ends ? 1u : 0u);
        rt_.run_to(t0 + 3'000'000);
        EXPECT_EQ(replies(), strings({kOk})) << "one reply, once";
        EXPECT_EQ(tcmd_state[0].freq, 2462u);
        const auto logs = log_records::of(seq, kTimeoutLog);
        ASSERT_EQ(logs.size(), r.timeouts);
        if (r.timeouts != 0)
            EXPECT_EQ(logs[0], std::vector<uint32_t>({0u, FTM_CONFIG_WAIT_MS}));
        /* A late end sends nothing more. */
        generator_runs(false);
        tcmd_config_resume(0);
        EXPECT_EQ(replies().size(), 1u);
    }
}

/* A second set-up while one waits answers the first and takes its place:
 * the channel stays until the generator's end, then becomes the later
 * one. */
TEST_F(FtmConfigWait, ASecondSetUpReplacesTheWaitingOne)
{
    tcmd_state[0].tcmdTxGo = 2;
    generator_runs(true);
    EXPECT_TRUE(config(2462).empty());
    EXPECT_EQ(config(2412), strings({kOk}));
    EXPECT_EQ(tcmd_state[0].freq, 2437u);
    generator_runs(false);
    tcmd_config_resume(0);
    EXPECT_EQ(replies(), strings({kOk, kOk})) << "the first's answer, then the second's";
    EXPECT_EQ(tcmd_state[0].freq, 2412u);
}

}  // namespace
