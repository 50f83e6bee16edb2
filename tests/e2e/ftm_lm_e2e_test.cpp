// The factory test's LM transmit cycle end to end on the virtual clock:
// wlanhost loads a list of three entries, sets the base request's
// addresses and starts the cycle with periods 0 and 0 (1000 and 50 ms);
// the device then transmits on each entry in turn without a host command,
// and tshark reads the air's capture: each entry's frames on its channel
// with the base request's addresses for its on-period, silence between,
// nothing after the last; a query after the cycle finds it ended.  The
// receive walk receives on each entry while the air plays a capture during
// the first, answers none of its steps, and the results readout gives each
// entry's counts and level.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/image_proc.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/rx_capture.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char *kBss = "02:0a:f5:00:00:01";
constexpr const char *kDa = "02:0a:f5:00:00:02";

/* One entry's stretch of the air: its channel, its first and last frame
 * (ms), its frames and whether every one carries the base addresses. */
struct stretch {
    std::string freq;
    double first_ms = 0, last_ms = 0;
    size_t frames = 0;
    bool addrs = true;
};

std::vector<stretch> stretches(const std::string &pcap)
{
    std::vector<stretch> v;
    const std::string out = test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fc.type==2' -T fields -E 'separator=|' -e frame.time_relative -e radiotap.channel.freq "
        "-e wlan.bssid -e wlan.da 2>/dev/null");
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        std::vector<std::string> f;
        std::istringstream ls(l);
        for (std::string x; std::getline(ls, x, '|');)
            f.push_back(x);
        if (f.size() != 4)
            continue;
        const double ms = std::stod(f[0]) * 1000.0;
        if (v.empty() || v.back().freq != f[1]) {
            v.push_back({f[1], ms, ms, 0, true});
        }
        stretch &s = v.back();
        s.last_ms = ms;
        s.frames++;
        s.addrs = s.addrs && f[2] == kBss && f[3] == kDa;
    }
    return v;
}

TEST(FtmLmE2e, TheTransmitCycleWalksTheListOnItsOwn)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    const std::string script = test_support::run_path("ftm_lm.wlh");
    const std::string pcap = test_support::run_path("ftm_lm.pcap");
    std::ofstream(script) << "wlan up mode=ftm\n"
                          << "wmi init vdevs=16 peers=512\n"
                          << "ftm lm-load first=1 count=3 freq=2412,2437,2462 chainmask=1,1,1 rate=4,4,4\n"
                          << "ftm lm-tx-base bss=" << kBss << " da=" << kDa << "\n"
                          << "ftm lm-start action=0 on=0 off=0\n"
                          << "ftm lm-query action=0\n"
                          << "sleep 3500ms\n"
                          << "ftm lm-query action=0\n"
                          << "wlan down\n";
    auto p = wlanhost_run::start(
        {"--virtual-clock", "--script", script, "--pcap", pcap, "--timeout", "60", WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    const int code = p->wait_exit(std::chrono::seconds(180)).value_or(-1);
    ASSERT_EQ(code, 0) << p->out() << p->err();
    EXPECT_TRUE(wlanhost_lines::in_order(p->out(),
                                         {"== ftm reply lm-load 71: status=0 237=0 loaded=3 192=0",
                                          "== ftm reply lm-tx-base 73: cmd=72 status=0",
                                          "== ftm reply lm-start 75: action=0 status=0 on=1000 off=0",
                                          "== ftm reply lm-query 77: action=0 status=1",
                                          "== ftm reply lm-query 77: action=0 status=0"}))
        << p->out();
    const std::vector<stretch> s = stretches(pcap);
    ASSERT_EQ(s.size(), 3u);
    const char *freqs[3] = {"2412", "2437", "2462"};
    /* The image's timers run at the steps of wlanhost's clock, which it
     * moves at about the pace of real time (20 ms steps), and the frames
     * of a loaded machine reach the air in bursts: the on-period of 995 ms
     * and the gap of 55 ms are checked to that grain (their exact times
     * on the image's clock are the unit tests'). */
    for (size_t k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(s[k].freq, freqs[k]);
        EXPECT_TRUE(s[k].addrs);
        EXPECT_GT(s[k].frames, 100u);
        const double on = s[k].last_ms - s[k].first_ms;
        EXPECT_GE(on, 900.0);
        EXPECT_LT(on, 1100.0);
        if (k > 0) {
            const double gap = s[k].first_ms - s[k - 1].last_ms;
            EXPECT_GE(gap, 20.0);
            EXPECT_LT(gap, 200.0);
        }
    }
}

/* Entries of 2 s: the capture plays well inside the first's receive.  The
 * start's reply comes before the walk's first step has tuned the MAC to
 * the first entry's channel: that step is a timer due at once, which runs
 * on the clock's next step.  The sleep lasts 100 ms of the image's clock,
 * so it ends on the image's answer to a later step, and the image answers
 * a step only once it has settled: the tune is done before the capture
 * plays. */
TEST(FtmLmE2e, TheReceiveWalkKeepsEachEntrysCountsForTheReadout)
{
    const uint8_t ta[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x51};
    const std::string in = test_support::run_path("ftm_lm_rx_in.pcap");
    ASSERT_TRUE(test_support::rx_cap_write(in, test_support::rx_cap_data_run(ta, 2437, 100, 10, -52)));
    const std::string script = test_support::run_path("ftm_lm_rx.wlh");
    std::ofstream(script) << "wlan up mode=ftm\n"
                          << "wmi init vdevs=16 peers=512\n"
                          << "ftm lm-load first=1 count=3 freq=2437,2412,2437 chainmask=1,1,1\n"
                          << "ftm lm-rx-base action=1\n"
                          << "ftm lm-start action=2 on=2000 off=0\n"
                          << "sleep 100ms\n"
                          << "air rx-pcap\n"
                          << "sleep 6500ms\n"
                          << "ftm lm-query action=3\n"
                          << "ftm lm-results first=0 count=3\n"
                          << "ftm lm-results first=90 count=20\n"
                          << "wlan down\n";
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("ftm_lm_rx", {"--virtual-clock", "--script", script, "--rx-pcap", in});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"== ftm reply lm-start 75: action=2 status=0 on=2000 off=0",
                                          "== ftm reply lm-query 77: action=3 status=0",
                                          "== ftm reply lm-results 117: 235=0,0,0 ok=90,0,0 fail=10,0,0 ",
                                          " level=-52,-128,-128\n",
                                          "== ftm reply lm-results 117: 235= ok= fail="}))
        << r.out;
    EXPECT_EQ(r.out.find("== ftm reply rx 21"), std::string::npos) << "the steps answer nothing";
    EXPECT_EQ(r.out.find("== ftm reply rx-status 19"), std::string::npos);
}

}  // namespace
