// The factory test's utility commands end to end: the device reset of
// command 20 by its type, its list of types and its repetitions; the
// channel set-up of command 44, which stops a running reception first;
// the pattern check of command 10003, whose 4,220-byte reply goes out in
// segments the host fetches with command 57 and joins; the echo of
// command 56.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

/* A 1024-byte block of byte b, with byte at replaced by v. */
std::string block(const char *b, int at = -1, const char *v = "00")
{
    if (at < 0)
        return std::string(b) + "*1024";
    return std::string(b) + "*" + std::to_string(at) + "," + v + "," + b + "*" + std::to_string(1023 - at);
}

TEST(FtmUtilE2e, ResetsChannelSetUpPatternCheckAndEcho)
{
    struct row {
        std::string cmd;
        std::string reply;
    };
    const std::string good = "block1=" + block("aa") + " block3=" + block("a5") + " block4=" + block("5a");
    /* The four blocks come back whole: the reply of more than one segment
     * was fetched to its end. */
    const std::string k_blocks = "10014=<1024 bytes> 10015=<1024 bytes> 10016=<1024 bytes> 10017=<1024 bytes>";
    const row rows[] = {
        {"ftm reset type=0", "== ftm reply cmd-status 13: cmd=20 phy=0 status=0"},
        {"ftm reset type=2", "== ftm reply cmd-status 13: cmd=20 phy=0 status=64"},
        {"ftm reset type=2 reps=3", "== ftm reply cmd-status 13: cmd=20 phy=0 status=64"},
        /* The list stops at its first failure (before the reset of type 1);
         * a zero ends it. */
        {"ftm reset type=0 types=2,1", "== ftm reply cmd-status 13: cmd=20 phy=0 status=64"},
        {"ftm reset type=0 types=1,0,2", "== ftm reply cmd-status 13: cmd=20 phy=0 status=0"},
        {"ftm reset type=2 reps=0", "== ftm reply cmd-status 13: cmd=20 phy=0 status=0"},
        {"ftm reset phy=1", "== ftm reply cmd-status 13: cmd=20 phy=1 status=73"},
        {"ftm rx freq=2437 chainmask=1", "== ftm reply rx 21: phy=0 status=0 mode=1"},
        {"ftm config freq=2462", "== ftm reply cmd-status 13: cmd=44 phy=0 status=0"},
        /* The set-up stopped the reception: nothing to report. */
        {"ftm rx-status", "== ftm reply rx-status 19: phy=0 report=0"},
        {"ftm config phy=2", "== ftm reply cmd-status 13: cmd=44 phy=2 status=73"},
        {"ftm rx phy=1", "== ftm reply rx 21: phy=1 status=73 mode=1"},
        {"ftm pattern " + good + " block2=" + block("55"), "== ftm reply pattern 10004: result=0 " + k_blocks},
        /* Block 2's byte 5 is 0: index 5, block 2, the byte. */
        {"ftm pattern " + good + " block2=" + block("55", 5), "== ftm reply pattern 10004: result=328192 " + k_blocks},
        {"ftm seg-ack cmd=0x1234", "== ftm reply ack 57: cmd=4660"},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = wlanhost_lines::run_ftm_rows("ftm_util", rows, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
}

}  // namespace
