// Noise immunity seen from the host: with an access point up at 2437 MHz,
// PHY 0's OFDM error counter counting errors at a rate whose weighted
// error rate passes the threshold makes the image's ANI polls step the
// OFDM level up, which the host's level query shows; once the errors
// stop, quiet polls step it back down with the hold-off.  The decoded
// binary log carries the polls' "ANI_LOG" lines.
//
// The image runs on the virtual clock and the clock stands while the
// errors count: the host moves it by whole beacon intervals, so the polls
// and the errors they read are the same however busy the machine is.  The
// access point's start changes the channel, whose reset switches ANI off
// and on again, whether the host's receive rings are set up before it or
// only after: the host waits for that second enable's level restore
// before it reads the level.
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
    return wlanhost_lines::numbers_after(out, "ofdm ani level pdev 1: ");
}

/* The host's receive ring set-up comes with its WMI init, or only once
 * the access point is up: the vdev's start and its channel change then
 * meet an image whose receive does not run yet. */
struct ring_order {
    const char *name;
    const char *init;
    const char *after_up;
};
const ring_order k_orders[] = {
    {"ani", "wmi init vdevs=16 peers=512\n", ""},
    {"ani_rings_late", "wmi init vdevs=16 peers=512 rings=0\n", "htt rx-rings\n"},
};

TEST(AniE2e, OfdmErrorsStepTheLevelUpAndQuietStepsItBackDown)
{
    for (const ring_order &o : k_orders) {
        SCOPED_TRACE(o.name);
        const std::string script = test_support::run_path(std::string(o.name) + ".wlh");
        std::ofstream(script) << "wlan up\n"
                              << o.init
                              << "vdev create 0 ap mac=02:0a:f5:10:20:41\n"
                                 "vdev start 0 freq=2437 width=20\n"
                                 "vdev up 0 bssid=02:0a:f5:10:20:41\n"
                              << o.after_up
                              << "log grep RESTORE and=DL count=2\n"
                                 "clock stop\n"
                                 "clock step 0 count=2\n"
                                 "pdev ani-level\n"
                                 "air phy-errors 5\n"
                                 "clock step 0 count=6\n"
                                 "pdev ani-level\n"
                                 "air phy-errors 0\n"
                                 "clock step 0 count=20\n"
                                 "pdev ani-level\n"
                                 "clock run\n"
                                 "vdev down 0\n"
                                 "log wait\n";
        const wlanhost_lines::run_result r = wlanhost_lines::run(o.name, {"--virtual-clock", "--script", script});
        const std::string out = r.out + r.err;
        ASSERT_EQ(r.code, 0) << out;
        const std::vector<int> v = levels(out);
        ASSERT_EQ(v.size(), 3u) << out;
        EXPECT_EQ(v[0], -5) << "quiet polls keep the lowest level";
        EXPECT_GT(v[1], v[0]) << "the noisy polls stepped the level up";
        EXPECT_LT(v[2], v[1]) << "the quiet polls stepped it back down";

        const std::string text = read_text(test_support::run_path(std::string(o.name) + ".log"));
        const size_t off = text.find("ANI ENABLE=0");
        ASSERT_NE(off, std::string::npos) << "the channel change's reset switches ANI off";
        EXPECT_NE(text.find("ANI ENABLE=1", off), std::string::npos) << "and its resume switches it on again";
        EXPECT_GE(count_of(text, "ANI_LOG PHY0 POLL"), 5u) << text.substr(0, 4000);
        EXPECT_GE(count_of(text, "CONSECUTIVE ERROR, INCREMENTING DESENSE LEVEL"), 1u);
        EXPECT_GE(count_of(text, "CONSECUTIVE LESS ERROR, DECREMENTING DESENSE LEVEL"), 1u);
    }
}

}  // namespace
