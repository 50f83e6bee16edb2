// Noise immunity that the host turned off, or that the factory test's mode
// keeps off, stays off across a channel change.  A channel change (here
// the start of a second access point on another channel) suspends
// receive, resets the PHY and resumes; the resume's PHY settings ask to
// switch ANI on again, which only the host's setting (WMI device
// parameter 37) and, in the factory test's mode, the factory test may
// allow.  With ANI off, OFDM errors above the threshold leave the level
// the host's query reads where it was, and the decoded log shows no poll
// of the loop; once the host turns ANI on again the same errors step the
// level up.
//
// In the factory test's mode the factory ANI command (233) switches ANI on,
// starts its timer and stops it; the poll timer they arm and disarm is the
// one the channel changes arm and disarm, on the PHY's thread, so that a
// channel change after the factory test's switch finds the timer on its
// own thread's list and the polls go on after it.
//
// The image runs on the virtual clock and the clock stands while the
// errors count, as in the noise immunity's own end-to-end test.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

/* The levels the host printed, in order. */
std::vector<int> levels(const std::string &out)
{
    return wlanhost_lines::numbers_after(out, "ofdm ani level pdev 1: ");
}

/* The access point on 2437 MHz, then a second one on 5180 MHz: the
 * second start changes the channel. */
const char k_channel_change[] = "vdev create 1 ap mac=02:0a:f5:10:20:42\n"
                                "vdev start 1 freq=5180 width=20\n";
/* Noisy polls on a standing clock, then the level. */
const char k_noisy_polls[] = "clock stop\n"
                             "air phy-errors 5\n"
                             "clock step 0 count=8\n"
                             "pdev ani-level\n"
                             "clock run\n";

TEST(AniSwitchE2e, AniTheHostTurnedOffStaysOffAcrossAChannelChangeUntilTheHostTurnsItOn)
{
    const std::string name = "ani_host_off";
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:41\n"
                             "vdev start 0 freq=2437 width=20\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:41\n"
                             "log grep RESTORE and=DL count=2\n"
                             "pdev param 37 0\n"
                          << k_channel_change
                          << "log grep Profile:39 count=2\n"
                             "pdev ani-level\n"
                          << k_noisy_polls
                          << "pdev param 37 1\n"
                             "log grep ENABLED and=ENABLED=1 count=3\n"
                          << k_noisy_polls
                          << "air phy-errors 0\n"
                             "vdev down 0\n"
                             "log wait\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--virtual-clock", "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    const std::vector<int> v = levels(out);
    ASSERT_EQ(v.size(), 3u) << out;
    EXPECT_EQ(v[0], -5);
    EXPECT_EQ(v[1], v[0]) << "with ANI off the noisy polls change no level";
    EXPECT_GT(v[2], v[1]) << "once the host turns ANI on the noise steps the level up";

    const std::string text = read_text(test_support::run_path(name + ".log"));
    const size_t refused = text.find("HOST DISABLED=1");
    ASSERT_NE(refused, std::string::npos) << "the channel change's resume asked for ANI";
    const size_t back_on = text.find("ENABLED=1", refused);
    ASSERT_NE(back_on, std::string::npos) << "the host's enable";
    const std::string off = text.substr(refused, back_on - refused);
    EXPECT_EQ(count_of(off, "ANI_LOG PHY0 POLL"), 0u) << off.substr(0, 4000);
    EXPECT_GE(count_of(text.substr(back_on), "ANI_LOG PHY0 POLL"), 5u);
}

TEST(AniSwitchE2e, TheFactoryTestsModeKeepsAniOffAcrossChannelChanges)
{
    const std::string name = "ani_factory";
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << "wlan up mode=ftm\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:41\n"
                             "vdev start 0 freq=2437 width=20\n"
                          << k_channel_change
                          << "log grep Profile:39 count=2\n"
                             "pdev ani-level\n"
                          << k_noisy_polls
                          << "air phy-errors 0\n"
                             "log wait\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--virtual-clock", "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    const std::vector<int> v = levels(out);
    ASSERT_EQ(v.size(), 2u) << out;
    EXPECT_EQ(v[0], -5);
    EXPECT_EQ(v[1], v[0]) << "ANI stays off: the noisy polls change no level";

    const std::string text = read_text(test_support::run_path(name + ".log"));
    EXPECT_GE(count_of(text, "ANI ENABLE=1"), 2u) << "each channel change's resume asked for ANI";
    EXPECT_EQ(count_of(text, "ENABLED=1"), 0u) << "and got nothing";
    EXPECT_EQ(count_of(text, "ANI_LOG PHY0 POLL"), 0u);
}

/* The factory test's ANI commands before the channel change and after the
 * noisy polls that follow it. */
struct factory_ani_case {
    const char *name;
    const char *before;
    const char *after;
    const char *reply; /* the stop's answer, or null */
    bool ftm_polls;    /* the stop's answer counts polls */
};

void PrintTo(const factory_ani_case &c, std::ostream *os) { *os << c.name; }

const char k_ftm_on[] = "ftm raw 233 166=0 668=1\n";
const char k_ftm_start[] = "ftm raw 233 166=0 668=2 669=100\n";
const char k_ftm_stop[] = "ftm raw 233 166=0 668=3 669=100\n";

class FactoryAniAcrossAChannelChange : public ::testing::TestWithParam<factory_ani_case> {};

TEST_P(FactoryAniAcrossAChannelChange, PollsGoOnAfterTheChannelChangeAndTheStopEndsThem)
{
    const factory_ani_case &c = GetParam();
    const std::string name = std::string("ani_factory_") + c.name;
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << "wlan up mode=ftm\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:41\n"
                             "vdev start 0 freq=2437 width=20\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:41\n"
                          << c.before << k_channel_change << "log grep Profile:39 count=2\n"
                          << k_noisy_polls << c.after
                          << "air phy-errors 0\n"
                             "log wait\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--virtual-clock", "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out.substr(out.size() > 6000 ? out.size() - 6000 : 0);
    EXPECT_EQ(out.find("== ftm response 234: 166=0 41=1 "), out.find("== ftm response 234:")) << "ANI on answers 1";
    if (c.reply != nullptr) {
        const size_t at = out.find(c.reply);
        ASSERT_NE(at, std::string::npos) << out;
        const size_t polls = out.find("670=", at);
        ASSERT_NE(polls, std::string::npos) << out;
        EXPECT_EQ(out.compare(polls, 6, "670=0 ") != 0, c.ftm_polls) << out.substr(at, 200);
    }

    const std::string text = read_text(test_support::run_path(name + ".log"));
    const size_t on = text.find("ANI_FTM : ani_mode =1");
    ASSERT_NE(on, std::string::npos);
    const size_t change = text.find("Profile:39", on);
    ASSERT_NE(change, std::string::npos) << "the channel change after ANI on";
    const size_t stop = text.find("ANI_FTM : ani_mode =3", change);
    EXPECT_GE(count_of(text.substr(change, stop == std::string::npos ? std::string::npos : stop - change),
                       "ANI_LOG PHY0 POLL"),
              3u);
    if (stop != std::string::npos)
        EXPECT_EQ(count_of(text.substr(stop), "ANI_LOG PHY0 POLL"), 0u) << "the stop ends the polls";
}

std::string factory_case_name(const ::testing::TestParamInfo<factory_ani_case> &i) { return i.param.name; }

INSTANTIATE_TEST_SUITE_P(
    AniSwitchE2e, FactoryAniAcrossAChannelChange,
    ::testing::Values(factory_ani_case{"on", k_ftm_on, "", nullptr, false},
                      factory_ani_case{"on_stop", k_ftm_on, k_ftm_stop, "== ftm response 234: 166=0 41=3 ", false},
                      factory_ani_case{"on_start_stop",
                                       "ftm raw 233 166=0 668=1\nftm raw 233 166=0 668=2 669=100\n",
                                       k_ftm_stop,
                                       "== ftm response 234: 166=0 41=3 ",
                                       true}),
    factory_case_name);

}  // namespace
