// The factory test driven from wlanhost against the integrated-radio
// image, as an engineer drives it: command 56 naming a code is answered
// with response 57 carrying it, with the pdev in the segment header or,
// when the command names its pdev, in the trailing TLV; command 129's
// 2,122 elements travel as six test messages, each but the last
// acknowledged with response 57 carrying 129, and the tone plan they carry
// (eight groups held to four users each, more than the baseband serves)
// is answered with response 130 and status 81; commands no handler serves
// (code 0 without a row, command 2) get no response, and the image goes
// on answering.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

TEST(WlanhostFtm, TestCommandsAreAnsweredAcknowledgedOrRefusedThroughTheImage)
{
    const std::string script = test_support::run_path("ftm.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "ftm raw 56 52=7\n"
                             "ftm raw 56 52=9 pdev=1\n"
                             /* The answers' segments by their fields. */
                             "expect event 0x1d002 ref=1 seg=0 segs=1 total=52 pdev=1 len=52\n"
                             "expect event 0x1d002 ref=3 pdev=1 total=52\n"
                             "ftm raw 129 166=0 394=90*2122\n"
                             "ftm raw 0\n"
                             "ftm raw 2 166=0 3=1,6,11\n"
                             "ftm raw 56 52=11\n"
                             "wlan down\n";
    auto r = wlanhost_lines::run("ftm", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"utf ref 1 seg 0/1 total 52 pdev 1: 52 bytes",
                                          "== ftm response 57: 52=7 (1 segment, 24 bytes)",
                                          "== ftm response 57: 52=9 (1 segment, 24 bytes)",
                                          "== ftm ack 57: 52=129",
                                          "== ftm response 130: 41=81 ",
                                          "== ftm 0: no response",
                                          "== ftm 2: no response",
                                          "== ftm response 57: 52=11 (1 segment, 24 bytes)"}));
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "== ftm ack 57: 52=129"), 5u) << r.out;
    /* The pdev named by the command comes back in the trailing TLV. */
    EXPECT_NE(r.out.find("PDEV_UTF_EVENTID len 80 tlvs [0x11:68 0x4bf:4]"), std::string::npos) << r.out;
}

TEST(WlanhostFtm, CommandsByNameReachRegistersAndAnswerTheirReplies)
{
    const std::string script = test_support::run_path("ftm_named.wlh");
    std::ofstream(script) << "wlan up mode=ftm\n"
                             "wmi init vdevs=16 peers=512\n"
                             "ftm reg-write addr=0x100 value=0x1234abcd\n"
                             "ftm reg-read addr=0x100\n"
                             "ftm reg-read addr=0x0C000100\n"
                             "ftm reg-write addr=0x102 value=7\n"
                             "ftm reg-read addr=0x102\n"
                             "ftm mem-read addr=0x3F000000 len=4\n"
                             "ftm status3\n"
                             "ftm status2 phy=0\n"
                             "ftm status phy=0\n"
                             "ftm 9 50=0x104\n"
                             "ftm tx phy=1\n"
                             "ftm tx mode=10\n"
                             "ftm tx chainmask=4\n"
                             "ftm status phy=0\n"
                             "wlan down\n";
    auto r = wlanhost_lines::run("ftm_named", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"== WLAN is up in mode 1",
                                          "== ftm reply reg-write 12: status=0",
                                          "== ftm reply reg-read 10: status=0 value=0x1234abcd",
                                          "== ftm reply reg-read 10: status=0 value=0x1234abcd",
                                          "== ftm reply reg-write 12: status=4",
                                          "== ftm reply reg-read 10: status=4 value=0xdeadbeef",
                                          "== ftm reply mem-read 43: width=1 addr=0x3f000000 len=0 status=4",
                                          "== ftm reply status 172: 486=0 487=0 489=0 490=0 491=0",
                                          "== ftm reply status 66: rate=10000 status=0",
                                          "== ftm reply status 62: status=0",
                                          "== ftm reply reg-read 10: status=0",
                                          "== ftm reply cmd-status 13: cmd=14 phy=1 status=73",
                                          "== ftm reply cmd-status 13: cmd=14 phy=0 status=81",
                                          "== ftm reply cmd-status 13: cmd=14 phy=0 status=73",
                                          "== ftm reply status 62: status=0"}))
        << r.out;
}

TEST(WlanhostFtm, UnknownNamesAndFieldsAreRefusedBeforeAnythingIsSent)
{
    struct row {
        const char *line;
        const char *why;
    };
    const row rows[] = {
        {"ftm reg-peek addr=1", "unknown factory-test command \"reg-peek\""},
        {"ftm reg-read address=1", "command 9 has no field \"address\""},
        {"ftm reg-read 51=1", "command 9 has no field \"51\""},
        {"ftm reg-read addr=0x100000000", ""},
    };
    for (const row &w : rows) {
        const std::string script = test_support::run_path("ftm_bad.wlh");
        std::ofstream(script) << w.line << "\n";
        auto r = wlanhost_lines::run("ftm_bad", {"--script", script});
        EXPECT_NE(r.code, 0) << w.line;
        EXPECT_NE((r.out + r.err).find(w.why), std::string::npos) << w.line << r.out << r.err;
    }
}

}  // namespace
