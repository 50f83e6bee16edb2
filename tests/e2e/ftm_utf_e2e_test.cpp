// The factory test's generic unit-test command and PHY/RF mode switch as
// wlanhost drives them: each generic command, sub-command 9 among them,
// is answered with reply 79; the mode
// switch answers its status; the acknowledgement and the loopback answer.
// (What the dispatcher does with the arguments is shown through the host
// peer in process, tests/ftm/ftm_utf_test.cpp, where the log is read.)
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;

TEST(FtmUtfE2e, GenericCommandsAndTheModeSwitchAnswerTheHost)
{
    struct row {
        std::string cmd;
        std::string reply;
    };
    const row rows[] = {
        /* 40 words asked: the dispatcher gets 31 (the count it logs). */
        {"ftm utf cmd=9 args=40,138,0,9", "== ftm reply utf 79: phy=0"},
        {"ftm utf cmd=9 args=5,138,0,9,1,2", "== ftm reply utf 79: phy=0"},
        /* A negative count hands no argument on. */
        {"ftm utf cmd=9 args=0xffffffff,138", "== ftm reply utf 79: phy=0"},
        /* The FCS enable of item 2 of group 1 through the dispatcher. */
        {"ftm utf cmd=9 args=4,103,1,2,1", "== ftm reply utf 79: phy=0"},
        {"ftm utf cmd=10", "== ftm reply utf 79: phy=0"},
        {"ftm phy-rf-mode mode=7", "== ftm reply cmd-status 13: cmd=69 phy=0 status=0"},
        {"ftm phy-rf-mode mode=7", "== ftm reply cmd-status 13: cmd=69 phy=0 status=0"},
        {"ftm phy-rf-mode mode=8", "== ftm reply cmd-status 13: cmd=69 phy=0 status=73"},
        {"ftm phy-rf-mode mode=0xff", "== ftm reply cmd-status 13: cmd=69 phy=0 status=73"},
        {"ftm phy-ack value=1", "== ftm reply cmd-status 13: cmd=63 phy=0 status=0"},
        {"ftm phy-ack phy=1", "== ftm reply cmd-status 13: cmd=63 phy=1 status=73"},
        {"ftm loopback v0=7 v10=9", "== ftm reply loopback 10006: 10019=7"},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = wlanhost_lines::run_ftm_rows("ftm_utf", rows, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
    /* Every generic command is answered once, its result area cleared. */
    EXPECT_EQ(count_of(r.out, "== ftm reply utf 79: phy=0 utf-status=0 result-len=0 words=0,0,0,0,"), 5u) << r.out;
    EXPECT_EQ(count_of(r.out, "done=1"), 5u) << r.out;
}

}  // namespace
