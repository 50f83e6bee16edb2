// The attached radio's OFDMA tone plan driven from wlanhost --ext A by
// name: a punctured EHT plan is accepted within the baseband's user limit,
// a plan over the limit is refused with 81, a plan whose user counts run
// past its bytes is refused with 81, and a PHY the image does not have is
// answered 73.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

TEST(ExtTonePlanE2E, PlansAreAnsweredWithStatusAndLimit)
{
    /* EHT plan of kind 1, b 3: codes 5, 26, 5, 26 (16-bit), then twelve
     * empty codes; counts 1, 1, 1, 1; users 0, 7, 1, 7. */
    const std::string eht = "1,3,5,0,26,0,5,0,26,0,0*24,1,1,1,1,0*12,0,7,1,7";
    /* Non-EHT plan with 17 users in entry 0. */
    const std::string many = "0,3,5,0*7,17,0*7,0*17";
    /* An EHT plan whose counts need 4080 bytes. */
    const std::string past = "1,3,0*32,255*16";
    const std::string script = test_support::run_path("ext_tone_plan.wlh");
    std::ofstream(script) << "wlan up mode=ftm\n"
                             "wmi init vdevs=16 peers=512\n"
                             "ftm tone-plan phy=0 plan="
                          << eht
                          << "\n"
                             "ftm tone-plan phy=0 plan="
                          << many
                          << "\n"
                             "ftm tone-plan phy=0 plan="
                          << past
                          << "\n"
                             "ftm tone-plan phy=1 plan="
                          << eht
                          << "\n"
                             "wlan down\n";
    auto r = wlanhost_lines::run_ext("ext_tone_plan", "A", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"== WLAN is up in mode 1",
                                          "== ftm reply tone-plan 130: status=0 limit=16",
                                          "== ftm reply tone-plan 130: status=81 limit=16",
                                          "== ftm reply tone-plan 130: status=81 limit=16",
                                          "== ftm reply tone-plan 130: status=73 limit=0",
                                          "== WLAN is down"}))
        << r.out;
}

// The same host's plans and test channels, with the image's log: a
// punctured EHT plan logs its mask and allowed subchannels; after a plan of
// kind 200 the limit is eight, a plan over it is refused and still replaces
// the stored plan; the test channel command's puncture pattern on its
// bandwidth code is recorded as rate control reads it.
TEST(ExtTonePlanE2E, PunctureOfPlansAndChannelsReachesTheLog)
{
    struct row {
        std::string cmd, reply;
    };
    const std::string ok44 = "== ftm reply cmd-status 13: cmd=44 phy=0 status=0";
    const row rows[] = {
        /* Codes 26 in entries 1 and 3 of an 80 MHz EHT plan. */
        {"ftm tone-plan phy=0 plan=1,3,5,0,26,0,5,0,26,0,0*24,1,1,1,1,0*12,0,7,1,7",
         "== ftm reply tone-plan 130: status=0 limit=16"},
        /* Kind 200, no users: the stored kind before it was 1. */
        {"ftm tone-plan phy=0 plan=200,3,0*16", "== ftm reply tone-plan 130: status=0 limit=16"},
        /* Nine users against the kind's limit of eight. */
        {"ftm tone-plan phy=0 plan=0,3,5,0*7,9,0*7,0*9", "== ftm reply tone-plan 130: status=81 limit=8"},
        /* The refused plan stands: the baseband's limit again. */
        {"ftm tone-plan phy=0 plan=200,3,5,0*7,6,0*7,0*6", "== ftm reply tone-plan 130: status=0 limit=16"},
        {"ftm tone-plan phy=0 plan=0,3,5,0*7,6,0*7,0*6", "== ftm reply tone-plan 130: status=0 limit=8"},
        {"ftm config freq=5180 wlanmode=8 bw=0x21 punct=0x0003", ok44},
        {"ftm config freq=5180 wlanmode=8 bw=0x21 punct=0x0007", ok44},
        {"ftm config freq=5180 wlanmode=8 bw=0x23 punct=0x0007", ok44},
    };
    const std::string script = test_support::run_path("ext_punct_log.wlh");
    std::ofstream s(script);
    s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n";
    std::vector<std::string> want = {"== WLAN is up in mode 1"};
    for (const row &r : rows) {
        s << r.cmd << "\n";
        want.push_back(r.reply);
    }
    /* A vdev going down flushes the image's binary log. */
    s << "vdev create 0 ap mac=02:0a:f5:10:20:43\nvdev start 0 freq=5180 width=20 streams=1\nvdev stop 0\n"
         "vdev down 0\nlog wait\nlog write\nwlan down\n";
    s.close();
    want.push_back("== WLAN is down");
    auto r = wlanhost_lines::run_ext("ext_punct_log", "A", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
    const std::string log = test_support::shell_output("cat " + test_support::run_path("ext_punct_log.log"));
    EXPECT_TRUE(wlanhost_lines::in_order(log,
                                         {"OFDMA TonePlan puncture: mask 0xa enabled 1 bw_idx 2 allowed 0x5",
                                          "OFDMA TonePlan puncture: mask 0x0 enabled 0 bw_idx 2 allowed 0x5",
                                          "OFDMA TonePlan puncture: mask 0x0 enabled 0 bw_idx 2 allowed 0x5",
                                          "static puncture: pattern 0x3 allowed 0xfc class code 2",
                                          "static puncture record: active 1 count 1 mask 0xfc mode 3 class 4",
                                          "static puncture: pattern 0x7 allowed 0xf8 class code 0",
                                          "static puncture record: active 1 count 1 mask 0xf8 mode 3 class 6",
                                          "static puncture record: active 0 count 0 mask 0x0 mode 0 class 0"}))
        << log;
    EXPECT_EQ(wlanhost_lines::count_of(log, "OFDMA TonePlan EHT codes"), 2u) << log;
}

}  // namespace
