// The channel change driven by the host, two processes: wlanhost brings
// WLAN up, creates an access point and starts it on 5180 MHz; the channel
// manager's start changes the channel by the fast switch.  With the
// simulation's trace on, the MAC's status register is seen read by the
// receive stop and by the switch, its idle register once, all ready; the decoded binary log holds the
// change's log line in its fast-switch form (not the forced-reset form)
// and the three timing lines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/image_proc.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

TEST(ChanChangeE2E, VdevStartOn5180MhzChangesTheChannelByTheFastSwitch)
{
    const std::string script = test_support::run_path("chan_change.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=80 streams=2\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const std::string log = test_support::run_path("chan_change.log");
    unlink(log.c_str());
    auto p = wlanhost_run::start(
        {"--seconds", "0", "--timeout", "60", "--trace", "--script", script, "--log", log, WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    const auto code = p->wait_exit(180s);
    const std::string out = p->out();
    ASSERT_EQ(code.value_or(-1), 0) << out << p->err();
    EXPECT_NE(out.find("== vdev 0: started"), std::string::npos) << out;

    // Receive runs once the host's rings are set up: the change's receive
    // stop read the MAC's status register, then the switch read both state
    // registers, all ready; nothing else read them.
    EXPECT_EQ(count_of(out, "mac state read 0xe5a89288 = 0x01800000"), 2u) << out;
    EXPECT_EQ(count_of(out, "mac state read 0xe5a95440 = 0x001fffff"), 1u) << out;
    EXPECT_EQ(count_of(out, "mac state read "), 3u) << out;

    const std::string l = read_text(log);
    EXPECT_EQ(count_of(l, "WAL_DBGID_CHANNEL_CHANGE: mhz = 5180 cfreq1 = "), 1u) << l;
    const size_t at = l.find("WAL_DBGID_CHANNEL_CHANGE: mhz = 5180 cfreq1 = ");
    ASSERT_NE(at, std::string::npos);
    const std::string line = l.substr(at, l.find('\n', at) - at);
    EXPECT_NE(line.find(" pf_cnt = "), std::string::npos) << line;
    EXPECT_EQ(line.find(" pf_cnt = 65535"), std::string::npos) << "the fast switch's profile, not a reset's: " << line;
    EXPECT_EQ(l.find("rx_stop|tx_stop"), std::string::npos) << l;
    EXPECT_EQ(count_of(l, "wal_channel_change: DPD_AbortSpectral = "), 1u) << l;
    EXPECT_EQ(count_of(l, "wal_channel_change: COEX = "), 1u) << l;
    EXPECT_EQ(count_of(l, "wal_channel_change: mac_ticks = "), 1u) << l;
    EXPECT_EQ(count_of(l, "channelSwitch: HalphyChannelSwitchTime = "), 1u) << l;
}

}  // namespace
