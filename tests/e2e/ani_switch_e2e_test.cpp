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
// The image runs on the virtual clock and the clock stands while the
// errors count, as in the noise immunity's own end-to-end test.
#include <gtest/gtest.h>

#include <fstream>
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
    std::vector<int> v;
    const std::string key = "ofdm ani level pdev 1: ";
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1))
        v.push_back(std::stoi(out.substr(at + key.size())));
    return v;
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

}  // namespace
